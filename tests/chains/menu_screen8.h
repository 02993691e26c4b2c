// The module data and disc files of menu screen 8 (factory slot 8, the
// standings over the rounds played), one builder per table or file.
#pragma once

#include "chains/chain_kit.h"

namespace chain {

// The screen's class table at 0xF7258.
void screen8_class_table(ModuleImage& m);
// The update's and the draw's jump tables by step at 0xEB810 and 0xEB840.
void screen8_step_tables(ModuleImage& m);
// The table of U per round count at 0xEB680, also the fixed UTF-16 text
// the labels are rendered with.
void screen8_unit_table(ModuleImage& m);
// The names the screen passes on: its package at 0xEB694, its three files
// at 0xEB6A8, 0xEB6C4 and 0xEB6E0, the nine label elements at 0xEB6F4 ..
// 0xEB760.
void screen8_names(ModuleImage& m);
// The screen's package (a member of the hub's screen archive) and its
// three files (members of the hub's shared archive).
void screen8_files(ChainHost& host);

// Everything slot 8 reads, on top of plant_menu_screen.
void plant_screen8(ChainHost& host);

} // namespace chain
