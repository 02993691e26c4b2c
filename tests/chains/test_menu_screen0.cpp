// The list screen of factory slot 0 from the menu hub, with the game's real
// code of every directory: its category list browsed with the scripted pad
// and an item confirmed.
#include "chains/menu_screen0.h"
#include "chains/menu_shared_data.h"
#include "chains/screens.h"

#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The controller's bits.
constexpr uint32_t kUp = 0x10, kRight = 0x20, kDown = 0x40, kLeft = 0x80, kR = 0x200, kTriangle = 0x1000,
                   kCircle = 0x2000, kCross = 0x4000, kStart = 0x8;

constexpr uint32_t kCurrentScene = 0x1328B0, kRunnerSlot0 = 0x1328CC + 4;

// The hub's layered scene has settled: its interface and layout are shown
// (states +68 and +76 at 3) and it holds no layout of the switch any more.
bool hub_settled() {
    const uint32_t scene = psp_read32(kCurrentScene);
    return scene != 0 && psp_read32(scene + 68) == 3 && psp_read32(scene + 76) == 3;
}

// What the pad changes on the screen: the category list's tab (+610), the
// cursor of tab 0 (+614), the view mode (+608), the sort flag (+1844) and
// the info panel flag (+112).
struct Seen {
    int16_t tab, cursor0, view;
    uint32_t sort, panel;
    bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Seen& s) {
    return o << "{tab " << s.tab << ", cursor " << s.cursor0 << ", view " << s.view << ", sort " << s.sort << ", panel "
             << s.panel << "}";
}
Seen seen(uint32_t screen) {
    return {(int16_t)psp_read16(screen + 610), (int16_t)psp_read16(screen + 614), (int16_t)psp_read16(screen + 608),
            psp_read32(screen + 1844), psp_read32(screen + 112)};
}

// From the hub: the screen's items are ids 1, 2 and 3 in list 0 (three
// tabs, the third for id 3 alone); the pad moves the cursor, steps the tab,
// the view mode, the sort order and the info panel, tries to cancel and
// confirms; the screen hands its choice on and closes, the flow starts the
// hub's first script again in a new runner, and once the first runner ends
// the heap holds what it held before the screen opened.
TEST(MenuScreen0, BrowsesTheCategoryListAndConfirmsAnItem) {
    chain::ChainHost host;
    chain::plant_screen0(host);
    // 30 frames apart: each press passes the screen's rate limit of ten
    // frames and its refreshes before the next.
    host.pad({{100, kDown},
              {130, kUp},
              {160, kRight},
              {190, kR},
              {220, kR},
              {250, kTriangle},
              {280, kStart},
              {310, kStart},
              {340, kLeft},
              {370, kCross},
              {400, kCircle}});
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(chain::run_to_menu_page(host));
        ASSERT_TRUE(host.run_until(90, hub_settled));
        const std::vector<chain::ArenaUse> before = chain::heap_use();
        const uint32_t page = chain::menu_page(), manager = psp_read32(page + 4);
        const int16_t elements = (int16_t)psp_read16(manager + 0x3006);
        EXPECT_EQ(elements, 96);
        ASSERT_TRUE(chain::open_screen(host));
        // The flow's next start of the script waits at the gate.
        psp_write32(chain::kGateWord, 0);
        const uint32_t screen = chain::page_screen();

        std::vector<Seen> trace;
        ASSERT_TRUE(host.run_until(600, [&] {
            if (chain::page_screen_closed()) return true;
            if (psp_read32(screen + 8) == 2 && (trace.empty() || !(trace.back() == seen(screen))))
                trace.push_back(seen(screen));
            return false;
        }));
        // The browse state starts on item id 1: the build put 0 into tab 0's
        // cursor, taken as key 1 and found at position 2 of list 0, which
        // its sort (mode 10, equal columns, then word 3 ascending) orders
        // ids 3, 2, 1. DOWN steps to 3 = the count and wraps to 0; UP wraps
        // back to count - 1; RIGHT steps tab 0 to 1; R steps the view mode
        // twice; TRIANGLE turns the sort flag from 1 to 0 (the re-sort keeps
        // the cursor on its item); START opens the info panel and closes it;
        // LEFT steps back to tab 0. CROSS cancels only when the flow holds a
        // state below its top, and the hub's first script runs on the flow's
        // only state: it changes nothing.
        const std::vector<Seen> expected = {{0, 2, 0, 1, 0}, {0, 0, 0, 1, 0}, {0, 2, 0, 1, 0}, {1, 2, 0, 1, 0},
                                            {1, 2, 1, 1, 0}, {1, 2, 2, 1, 0}, {1, 2, 2, 0, 0}, {1, 2, 2, 0, 1},
                                            {1, 2, 2, 0, 0}, {0, 2, 2, 0, 0}};
        EXPECT_EQ(trace, expected);

        // CIRCLE confirmed item id 1: the cursor memory (slot 0, the
        // game-mode words being 0) holds the view mode, the tab and the
        // item's key; the screen is gone from the page, whose manager keeps
        // its elements.
        EXPECT_EQ(psp_read32(0x1877DC), 2u);
        EXPECT_EQ(psp_read32(0x18798C), 0u);
        EXPECT_EQ(psp_read32(0x187988), 1u);
        EXPECT_EQ(psp_read32(page + 20), 0u);
        EXPECT_EQ((int16_t)psp_read16(manager + 0x3006), elements);
        // Exit code 1: the flow started the hub's state again, a second
        // runner of its script, which waits at the gate.
        EXPECT_EQ(chain::script_runners(), 2u) << "exit code 1 started the hub's script again";
        // The browse state's first frame started the preview track of the
        // item under the cursor: the 50-byte record of key 1 names it.
        EXPECT_NE(host.log().find("/s0songa.at3\" flags 0x1: ok"), std::string::npos);
        host.expect_no_faults();

        // The first runner ends and gives back its page and manager with
        // what the screen left in them; the new runner holds the same.
        chain::let_script_end();
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 60, [] { return psp_read32(kRunnerSlot0) == 0; }));
        EXPECT_EQ(chain::heap_use(), before);
        host.expect_no_faults();
    });
}

// With a state below the flow's top (the title flow), CROSS cancels: the
// screen leaves with exit code 2, which the flow takes as a step back, and
// a cancel saves no cursor memory.
TEST(MenuScreen0, CrossCancelsOnceTheFlowHasAStateBelow) {
    chain::ChainHost host;
    chain::plant_screen0(host, chain::ScreenFlow::title);
    host.pad({{100, kCross}});
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(chain::run_to_title_page(host));
        ASSERT_TRUE(host.run_until(90, hub_settled));
        const uint32_t page = chain::menu_page();
        const uint32_t view = psp_read32(0x1877DC), tab = psp_read32(0x18798C), key = psp_read32(0x187988);
        ASSERT_TRUE(chain::open_screen(host));
        const uint32_t screen = chain::page_screen();
        ASSERT_TRUE(host.run_until(99, [&] { return psp_read32(screen + 8) == 2; })) << "browsing before the press";
        ASSERT_TRUE(host.run_until(400, [] { return chain::page_screen_closed(); }));
        EXPECT_EQ(chain::exit_code_seen(), 2) << "the exit code, as the flow took it";
        EXPECT_EQ(psp_read32(page + 20), 0u);
        EXPECT_EQ(psp_read32(0x1877DC), view);
        EXPECT_EQ(psp_read32(0x18798C), tab);
        EXPECT_EQ(psp_read32(0x187988), key);
        host.expect_no_faults();
        chain::let_script_end();
        host.run_frames(psp_display_vblanks() + 10);
        host.expect_no_faults();
    });
}

} // namespace
