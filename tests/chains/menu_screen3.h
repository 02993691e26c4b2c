// Menu screen 3 (screen-factory slot 3) on the menu-screen chain: its class
// table, the jump tables of its pick slots and thresholds, its part names
// and texts, and its graphics bundle in the hub's archive.
#pragma once

#include "chains/chain_kit.h"
#include "chains/disc.h"

namespace chain {

// The screen's class table at 0xF7168.
void screen3_class_table(ModuleImage& m);

// The pick slot's column arms at 0xEB0F8 and the threshold test's arms by
// entry id at 0xEB118.
void screen3_jump_tables(ModuleImage& m);
// The part names the layout build reads (0xEAFC4 to 0xEB0DC), the names of
// the bundle (0xEAF70) and of the list source's picture (0xEAFB8), the
// diagnostic formats (0xEAF8C, 0xEAF9C), entry 94's second text (0xEB0F0)
// and the redraw's row offsets (0xF3D00).
void screen3_texts(ModuleImage& m);
// The screen's graphics bundle file: one package whose parts are named by
// the part names, and the list source's picture.
game_files::Bytes screen3_bundle();

// The display objects' extension handler table at 0xF3D28 and the object
// table word at 0xF3D48, which every element instance set up reads.
void display_extension_table(ModuleImage& m);

// The game database's item-to-record maps: the group dispatch at 0xEE5E0
// and the seven groups' code tables from 0xEE490.
void item_map_tables(ModuleImage& m);

// The flow's pick id maps of groups 0 to 6: their jump tables from
// 0xEF090.
void pick_id_map_tables(ModuleImage& m);

// The flow's step key on the screen's chain, and the count the loading
// step reads for it from the game database's 132-byte table.
constexpr uint32_t kScreen3StepKey = 1, kScreen3Count = 4;

// The screen's graphics bundle in hub_b.bin, the names of list source 0's
// two files at 0xE7F78 and 0xE7F94 and the files in shared.bin, and the
// 132-byte table of the boot archive, on the data folder `data`.
void screen3_files(ModuleImage& m, const fs::path& data);

// Everything the screen reads besides the menu-screen path.
void screen3_data(ModuleImage& m, const fs::path& data);

// The start-up, the hub's first script opening slot 3 `screens` times
// (guarded_menu_script), the factory's slot table and screen3_data.
void plant_screen3(ChainHost& host, int16_t screens);

} // namespace chain
