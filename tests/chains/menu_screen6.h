// The slot-6 menu screen's module data and disc files, one builder per table
// or file, each saying what it holds.
#pragma once

#include "chains/chain_kit.h"

namespace chain {

// MenuScreen6's class table at 0xF7048: the deleting destructor, init,
// release, per-frame update and draw as entries 1 to 5.
void menu_screen6_class_table(ModuleImage& m);

// Everything the slot-6 screen reads, over the menu-screen path of the hub.
void plant_menu_screen6(ChainHost& host);

} // namespace chain
