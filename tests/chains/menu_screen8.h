// The module data and disc files of menu screen 8 (factory slot 8, the
// standings over the rounds played), one builder per table or file.
#pragma once

#include "chains/chain_kit.h"

#include <array>
#include <string>
#include <vector>

namespace chain {

// The screen's class table at 0xF7258.
void screen8_class_table(ModuleImage& m);
// The update's and the draw's jump tables by step at 0xEB810 and 0xEB840.
void screen8_step_tables(ModuleImage& m);
// The table of U per round count at 0xEB680, also the fixed UTF-16 text
// the labels are rendered with: U 2, 4, 3, 6 for round counts 1 to 4.
void screen8_unit_table(ModuleImage& m);
// The names the screen passes on: its package at 0xEB694, its three files
// at 0xEB6A8, 0xEB6C4 and 0xEB6E0, the nine label elements at 0xEB6F4 ..
// 0xEB760.
void screen8_names(ModuleImage& m);
// The member of the rounds' archive that record `record` of the game
// database names as its round picture.
std::string screen8_round_picture(uint32_t record);
// The game database's table of 88-byte records (a member of the boot
// archive): the records the screen looks its pictures up in.
game_files::Member screen8_database();
// The screen's package: the animations its display objects are made from,
// its texture all kScreen8PackageColour.
game_files::Bytes screen8_package();
// The colour of every texel of the screen's package (R, G, B, A bytes, red
// lowest): opaque, and none of the players' colours.
inline constexpr uint32_t kScreen8PackageColour = 0xFF80E020;
// The screen's package (a member of the hub's screen archive) and its
// three files (members of the hub's shared archive), with the hub's first
// script (menu_screen_script of slot 8 with `before_open`).
void screen8_files(ChainHost& host, const ScriptStep& before_open = {});

// The canned message text of selector 1 at 0xE5F58.
void screen8_link_message(ModuleImage& m);
// The chart origins by round count and page at 0xEB750 (40 for one
// round; 44 and 64 for two) and the players' colours at 0xEB7B0.
void screen8_chart_table(ModuleImage& m);

// The Sprite class's table at 0xF6C28: its deleting destructor.
void sprite_class_table(ModuleImage& m);

// One player of the round just played: the record key the game keeps for
// the player, and the player's result of the round (base value, added
// value, the flag word whose 0 adds 2000, the twelve chart points).
struct Screen8Player {
    int16_t record_key;
    int32_t base, added, flag;
    std::array<int32_t, 12> points;
};
// In the child, once the game runs: the player count and round record
// `round` as a round of these players leaves them in the game, with the
// round's key (a record key of the database) and its mark value. A linked
// play's result writes them, and no linked play runs here: no link ever
// opens in this system, so the chain writes them itself.
void plant_screen8_round(const std::vector<Screen8Player>& players, uint32_t round = 0, uint32_t key = 0,
                         uint32_t mark = 0);

// Everything slot 8 reads, on top of plant_menu_screen, whose script runs
// `before_open` before each open of the screen.
void plant_screen8(ChainHost& host, const ScriptStep& before_open = {});

} // namespace chain
