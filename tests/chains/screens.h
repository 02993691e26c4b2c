// What the menu-screen chains share: the hub's first script opens one
// factory slot's screen on its runner's menu page; the queries of the page
// and the heap the chains check.
#pragma once

#include "chains/chain_kit.h"

#include <cstdint>
#include <vector>

namespace chain {

// Plants the start-up, a first script that opens the screen of `slot` on
// a new menu page (menu_screen_script) and the factory's slot table; the
// slot's own tables and files are the caller's.
// `boot` are further members of the boot archive (the game database's
// tables among them).
void plant_menu_screen(ChainHost& host, int16_t slot, const std::vector<game_files::Member>& boot = {});

// Runs the start-up until the hub's script has made its menu page; then
// the screen is not open yet and the heap holds what it holds while the
// page has no screen. False when the page was not made within `frames`.
bool run_to_menu_page(ChainHost& host, uint64_t frames = 1200);
// Lets the script open the screen (gate 1) and runs until the page holds
// it, then closes the gate again; false when it did not within `frames`
// more vertical blanks.
bool open_screen(ChainHost& host, uint64_t frames = 300);
// Lets the script end once the screen has closed (gate 2).
void let_script_end();

// The menu page of the first script runner that has one, or 0; its
// current screen (page +0x14), or 0; whether the screen was closed (page
// +0x6D0 not 0).
uint32_t menu_page();
uint32_t page_screen();
bool page_screen_closed();

// Bytes in use in each arena of the game's heap, by arena id, in the
// order of the arena records.
struct ArenaUse {
    uint32_t id, used;
    bool operator==(const ArenaUse&) const = default;
};
std::vector<ArenaUse> heap_use();

} // namespace chain
