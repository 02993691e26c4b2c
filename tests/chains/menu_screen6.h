// The slot-6 menu screen's module data and disc files, one builder per table
// or file. The screen loads its bundle from the hub's second file, and its
// list pages load the record board's three files, a bundle per catalog row
// and the board buttons' bundles from the hub's menu file; the hub scene
// builds its item catalog from the game database's 60-byte table.
#pragma once

#include "chains/chain_kit.h"
#include "chains/disc.h"
#include "game_files.h"

#include <cstdint>
#include <vector>

namespace chain {

// MenuScreen6's class table at 0xF7048: the deleting destructor, init,
// release, per-frame update and draw as entries 1 to 5.
void menu_screen6_class_table(ModuleImage& m);
// The screen's item-value arms by item at 0xE8480 (modes 2 and 3).
void item_value_arms_table(ModuleImage& m);
// The screen's names: its bundle (0xE82C8), the page builders' parts
// (0xE82DC to 0xE8458), the item number's format and text (0xE82B8,
// 0xE8398) and the texts of no choice and of a locked one (0xE8464,
// 0xE8474).
void menu_screen6_names(ModuleImage& m);
// The screen's bundle file: every part the page builders name, each with
// the animation labels the screen and the board start.
game_files::Bytes menu_screen6_package();

// The game database's 60-byte table (the item catalog's rows): seven
// groups of one entry each, but group 5 of two.
game_files::Bytes menu_screen6_catalog_rows();
// The progress flag of the catalog row of choice id `id` (1 to 7, or 16).
constexpr uint32_t catalog_row_flag(uint32_t id) { return id == 16 ? 1418 : 1410 + id; }

// The item catalog's jump tables by group at 0xE75D0, 0xE75F0, 0xE7610,
// 0xE7630 and 0xE7650, and its groups' comparator record at 0xE7350.
void item_catalog_jump_tables(ModuleImage& m);

// The record board's three files (names at 0xF04C8, 0xF04E4, 0xF0500),
// members of the hub's menu file.
void record_board_files(ModuleImage& m, std::vector<game_files::Member>& menu);
// The row bundles of the list pages: the name formats at 0xF0560, their
// arms at 0xF0960, the item part names at 0xF051C and their arms at 0xF08C0,
// and a bundle per catalog row.
void page_row_bundles(ModuleImage& m, std::vector<game_files::Member>& menu);
// The board buttons' and the marker's bundles (names at 0xF0658 to 0xF0738),
// the marker's part (0xF0758) and the handler table at 0xF0980.
void board_button_bundles(ModuleImage& m, std::vector<game_files::Member>& menu);
// The list pages' jump tables by page (0xF0760, 0xF0780, 0xF07A0) and their
// class table at 0xF72D0.
void list_pages_tables(ModuleImage& m);

// Everything the slot-6 screen reads, over the menu-screen path of the hub,
// whose script runs `before_open` before each open of the screen.
void plant_menu_screen6(ChainHost& host, const ScriptStep& before_open = {});

} // namespace chain
