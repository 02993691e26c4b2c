// Menu screen 8 from the menu hub with fewer than four players, opened
// again each time the hub's script starts anew: what each close leaves in
// the heap.
#include "chains/menu_close_checks.h"
#include "chains/menu_screen8.h"

#include "runtime/guest.h"
#include "runtime/hle/ctrl.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// The screen's step; the page's layer manager.
constexpr uint32_t kStep = 8, kPageManager = 4;
constexpr uint32_t kCross = 0x4000;
// The boot arena, from which the resource cache makes the labels' text
// instances.
constexpr uint32_t kBootArena = 0x600;

std::vector<chain::Screen8Player> players(uint32_t n) {
    std::vector<chain::Screen8Player> out;
    for (uint32_t i = 0; i < n; ++i) {
        std::array<int32_t, 12> points{};
        for (int k = 0; k < 12; ++k) points[k] = 40 * k;
        out.push_back({(int16_t)(i + 1), 400 * (int32_t)(i + 1), 80, 1, points});
    }
    return out;
}

uint32_t used(const std::vector<chain::ArenaUse>& heap, uint32_t id) {
    for (const chain::ArenaUse& a : heap)
        if (a.id == id) return a.used;
    ADD_FAILURE() << "no arena " << std::hex << id;
    return 0;
}

// Runs the open screen to its tally step, then through the rest of its
// course with cross held until it has gone; lets the script end and waits
// for the flow's next runner of it, whose page waits at the closed gate;
// false when the screen or the runner did not go.
bool close_and_restart(chain::ChainHost& host) {
    const uint32_t s = chain::page_screen();
    if (!host.run_until(psp_display_vblanks() + 200, [&] { return psp_read32(s + kStep) == 5; })) return false;
    psp_ctrl_set_ex(kCross, 128, 128, 0, 0);
    const bool gone = host.run_until(psp_display_vblanks() + 300, [&] { return chain::page_screen() != s; });
    psp_ctrl_set_ex(0, 128, 128, 0, 0);
    if (!gone) return false;
    if (!chain::page_screen_closed()) return false;
    const uint32_t ui = psp_read32(chain::menu_page() + kPageManager);
    chain::let_script_end();
    const bool again = host.run_until(psp_display_vblanks() + 120, [&] {
        const uint32_t page = chain::menu_page();
        return page != 0 && psp_read32(page + kPageManager) != ui && chain::page_screen() == 0;
    });
    // What the old page gives back goes within a frame more.
    host.run_frames(psp_display_vblanks() + 2);
    return again;
}

// The set-up renders all nine label instances whatever the player count;
// the release removes the main one and the two of each slot below the
// player count. The two of every slot from the player count on stay in
// the boot arena after the close, and the next set-up finds them by their
// names and renders into them again instead of making new ones: each
// close leaves the boot arena with the instances of the slots its round
// did not have, as many bytes for each such slot as the first close (of
// three players) left for slot 3, and nothing grows from one opening of
// two players to the next. Every other arena holds after a close what it
// held before the first opening.
TEST(MenuScreen8FewerPlayers, LeavesTheLabelsOfTheMissingSlotsWithoutGrowing) {
    const uint32_t openings[] = {3, 2, 2, 2};
    chain::ChainHost host;
    // The hub's script sets script globals 49 to 51 to 0: the exit shows no
    // link message.
    chain::plant_screen8(host, [](chain::Script& s) {
        for (uint8_t g = 49; g <= 51; ++g) s.set_global(g, 0);
    });
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(chain::run_to_menu_page(host));
        chain::ScreenStart start;
        uint32_t slot = 0; // the boot arena's bytes of one slot's two labels
        for (uint32_t k = 0; k < std::size(openings); ++k) {
            const uint32_t n = openings[k];
            chain::plant_screen8_round(players(n));
            if (k == 0) {
                ASSERT_TRUE(chain::open_noted_screen(host, 75, &start));
            } else {
                ASSERT_TRUE(chain::open_screen(host)) << k;
            }
            ASSERT_TRUE(close_and_restart(host)) << k;
            host.expect_no_faults();
            const std::vector<chain::ArenaUse> heap = chain::heap_use();
            ASSERT_EQ(heap.size(), start.heap.size());
            if (k == 0) {
                slot = used(heap, kBootArena) - used(start.heap, kBootArena);
                EXPECT_NE(slot, 0u);
            }
            for (size_t i = 0; i < heap.size(); ++i) {
                ASSERT_EQ(heap[i].id, start.heap[i].id);
                const uint32_t kept = heap[i].id == kBootArena ? (4 - n) * slot : 0;
                EXPECT_EQ(heap[i].used - start.heap[i].used, kept) << k << " arena " << std::hex << heap[i].id;
            }
        }
    });
}

} // namespace
