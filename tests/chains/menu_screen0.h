// The module data and disc files of the list screen of factory slot 0, as
// the menu-screen chains need them, one builder per table or file.
#pragma once

#include "chains/chain_kit.h"
#include "chains/screens.h"

namespace chain {

// The items of the screen's category lists: ListRecord `record` of the game
// database's 132-byte table with item id `id`; all are in lists 0 and 1,
// those `in_list2` also in list 2; `order` is the record's sort words 3
// and 4.
struct Screen0Item {
    uint32_t record, id, order;
    bool in_list2;
};
inline constexpr Screen0Item kScreen0Items[] = {{1, 1, 30, false}, {2, 2, 20, false}, {3, 3, 10, true}};

// The screen's class table at 0xF7108.
void screen0_class_table(ModuleImage& m);
// The name of the screen's layout bundle at 0xE8678 and the names of its
// parts from 0xE86B8 to 0xE8820.
void screen0_names(ModuleImage& m);
// The layout bundle, a member of the hub's file hub_b.bin.
void screen0_layout_bundle(const Disc& disc);

// The game database's per-play record files: their names at 0xEE35C and
// 0xEE37C, and the files in the boot archive.
void per_play_files(ChainHost& host);

// The fourth list source's picture archive: its name at 0xE7F94 and the
// archive in the hub's shared file.
void list_source4_file(ChainHost& host);

// The game database's 132-byte table in the boot archive, with the items.
void item_records(ChainHost& host);
// The save on the memory stick: a new block with the items' progress flags.
void screen0_save(ChainHost& host);

// The value maps' jump tables at 0xE8858 and 0xE89D8.
void screen0_value_map_tables(ModuleImage& m);

// The preview tracks: the formats of their names at 0xE86A8 and 0xE8688
// and the category list's track on the disc.
void preview_tracks(ChainHost& host);

// The stream player's class table at 0xF6C68.
void stream_player_class_table(ModuleImage& m);

// Everything the slot-0 screen reads beyond the start-up and the menu-screen
// path; the hub's script runs `before_open` before each open of the screen.
void plant_screen0(ChainHost& host, ScreenFlow flow = ScreenFlow::restart, const ScriptStep& before_open = {});

} // namespace chain
