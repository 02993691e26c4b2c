// What every menu screen's chain needs of the hub beyond the start-up: the
// hub's layout fades in and settles while a screen runs, the screens'
// packages set up their elements, and the flow restarts on a screen's exit.
#pragma once

#include "chains/chain_kit.h"
#include "chains/disc.h"
#include "game_files.h"

#include <cstdint>
#include <string>
#include <vector>

namespace chain {

// The save block's mode flags: its last eight bytes, low word first.
constexpr uint32_t kModeFlags = 0x00187BA0;

// The hub's item list re-sort: the comparator record at 0xE7340 and the
// item list comparator's jump table at 0xE7698 (sort modes 6 to 17). Read
// once the hub lists two items or more.
void item_list_sort_data(ModuleImage& m);

// A menu screen's class table at `table`: entries 1 to 5 are the deleting
// destructor, init, the page's close hook, its per-frame list step and its
// draw step. Which of 3 to 5 the screen's update takes is the module's:
// the chains give it entry 4, which the page calls once a frame, the empty
// method entry 3, and entry 5 another routine of the module that returns at
// once, so that no two entries hold the same. Entry 0, which nothing calls,
// stays poisoned.
void menu_screen_class_table(ModuleImage& m, uint32_t table, uint32_t destructor, uint32_t init, uint32_t empty,
                             uint32_t update);

// The page's number texts: the digit writer per digit at 0xE8100.
void digit_writer_table(ModuleImage& m);

// plant_menu_screen for `slot` in the title flow, with the builders above
// but the digit writers (for the screens that draw numbers); the hub's
// script runs `before_open` before it opens the screen.
void plant_menu_screen_on_hub(ChainHost& host, int16_t slot, const ScriptStep& before_open = {});

// A package of parts, for the screens' layouts: each part lists one
// element record of no kind (kind 0: no texture, no colour) per label of
// its own; a label 0x200 + n is what an element bound by animation number
// n finds.
struct PartSpec {
    std::string name;
    std::vector<int16_t> labels;
};
game_files::Package parts_package(const std::vector<PartSpec>& parts);
// The labels 0x200 + n of animation numbers `first` to `last`.
std::vector<int16_t> animation_labels(int16_t first, int16_t last);

// The archive a screen's init loads its layout bundle from: the hub's
// request of index 0, which names the request at scene +48 while the
// flow's layer byte is 0 (hub_b.bin). Writes it with these members.
void screen_bundle_archive(const Disc& disc, const std::vector<game_files::Member>& members);

// A scripted pad in phases: each phase's presses kPhaseGap frames apart
// from frame kFirstPhasePress on, then kPhaseQuiet frames without input, in
// which a chain reads the screen's record (a yield of the host thread may
// span many vertical blanks, so only a value that holds that long is read
// safely); the leaving press after the last phase.
constexpr uint64_t kFirstPhasePress = 100, kPhaseGap = 16, kPhaseQuiet = 120;
struct PhasedPad {
    std::vector<Press> presses;
    std::vector<uint64_t> reads; // a frame inside each phase's quiet frames
};
PhasedPad phased_pad(const std::vector<std::vector<uint32_t>>& phases, uint32_t leave);

// The hub's current layout state (scene +76; 3 once it has settled).
uint32_t hub_layout_state();

} // namespace chain
