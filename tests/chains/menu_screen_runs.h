// The run of a menu screen that the records, text roll and sound choice
// chains share: the page noted before the screen opens, the wait for the
// screen to take input, the scripted pad's phases and the checks of a screen
// that leaves to its own page.
#pragma once

#include "chains/chain_kit.h"
#include "chains/menu_hub_extra.h"
#include "chains/screens.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace chain {

// The hub script's page before its screen opens: the page, its layer
// manager (+4) and the manager's element count (+0x3006).
struct PageNote {
    uint32_t page = 0, ui = 0;
    int16_t elements = 0;
};
PageNote note_page();

// Runs until `screen` takes input (its state, +8, is 2) and the hub's
// layout has settled, which frees what the layout it replaced held; false
// when that did not happen by vertical blank `frames`.
bool run_to_screen_input(ChainHost& host, uint32_t screen, uint64_t frames);

// The scripted pad of `phases`, whose every phase has its `moves`
// (phased_pad), left with `leave`.
template <typename Phases>
PhasedPad phased_pad_of(const Phases& phases, uint32_t leave) {
    std::vector<std::vector<uint32_t>> moves;
    for (const auto& p : phases) moves.push_back(p.moves);
    return phased_pad(moves, leave);
}

// Runs to each phase's quiet frames in turn and calls `check` with the
// phase's index there.
void run_phases(ChainHost& host, const PhasedPad& pad, const std::function<void(size_t)>& check);

// After a screen of the title flow (ScreenFlow::title) left: the flow
// shows exit code `code`, and the script's page is the one noted (no code
// starts a new runner there); the close freed the screen's heap block
// (`screen_block` bytes of the page's arena) alone, against the heap
// `running` held while the screen ran, and what it built stays with the
// page's manager: as many elements as before, element `element` still
// bound to `object`. Then the script ends; no fault is logged.
void expect_left_to_page(ChainHost& host, const PageNote& page, const std::vector<ArenaUse>& running,
                         uint32_t screen_block, uint32_t element, uint32_t object, int code);

} // namespace chain
