// The module data and disc files the catalogue screen of factory slot 1
// reads, one builder per table or file.
#pragma once

#include "chains/chain_kit.h"

namespace chain {

// The names of the picture files of the page's list sources 1 to 3 at
// 0xE7F78, 0xE7FA8 and 0xE7FC4; the files, in the hub's shared file.
void page_list_source_files(ChainHost& host);
// The slot-1 screen's class table at 0xF7018.
void menu_screen1_class_table(ModuleImage& m);
// The names of its bundle's parts at 0xE81C0..0xE82B0 and of the bundle
// at 0xE81A4, and the bundle itself in the hub's archive.
void menu_screen1_bundle(ChainHost& host);
// The formats of the entry text names at 0xE8180, 0xE818C and 0xE8198.
void menu_screen1_text_name_formats(ModuleImage& m);

// The start-up, the menu-screen path for slot 1 (plant_menu_screen) and
// everything the slot-1 screen reads.
void plant_menu_screen1(ChainHost& host);

} // namespace chain
