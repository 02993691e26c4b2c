// The catalogue screen of factory slot 1, opened from the menu hub on a
// fresh save: mode 0 (script variable 2 is 0), one list (the second table
// holds no record), the catalogue list starting with its fixed entries 101
// and 102.
#include "chains/menu_screen1.h"
#include "chains/menu_shared_data.h"
#include "chains/screens.h"

#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kRight = 0x20, kDown = 0x40, kLeft = 0x80, kR = 0x200, kCircle = 0x2000, kCross = 0x4000;
// The screen: its phase (level 0 of the step state), ring row of the
// cursor, active list; a list's current entry and position; an entry's
// first id, variant count and variant.
constexpr uint32_t kPhase = 8, kRing = 344, kActive = 404, kCurrent = 12, kPosition = 16;
constexpr uint32_t kFirstId = 12, kVariants = 28, kVariant = 29;
// Mode 0's remembered entry while predicate P4 holds (the fresh save's game
// mode words are all 0); the points balance.
constexpr uint32_t kRememberedP4 = 0x00187978, kBalance = 0x001877A4;

struct LeaveCase {
    const char* name;
    uint32_t button;
    int32_t remembered; // the entry id the store leaves, 0 when it does not run
    int code; // the exit code: 1 confirmed, 2 cancelled
};

class MenuScreen1Leave : public ::testing::TestWithParam<LeaveCase> {};

// Right, Right, Left, R, Down, then Circle (confirm) or Cross (cancel): the
// cursor stands on position 1 (entry 102) in ring row 5 with variant 1, the
// screen closes through its exit with code 1 or 2, the store runs only for
// the confirm; the heap and the page's layer manager are as the close
// leaves them.
TEST_P(MenuScreen1Leave, ScriptedPadStepsTheCursorAndLeaves) {
    const LeaveCase c = GetParam();
    chain::ChainHost host;
    chain::plant_menu_screen1(host);
    host.pad({{90, kRight}, {120, kRight}, {150, kLeft}, {180, kR}, {210, kDown}, {240, c.button}});
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(chain::run_to_title_page(host));
        const uint32_t page = chain::menu_page(), mgr = psp_read32(page + 4), arena = psp_read16(page);
        std::vector<chain::ArenaUse> before = chain::heap_use();
        ASSERT_EQ(chain::bound_elements(mgr), 0u);
        const int32_t balance = (int32_t)psp_read32(kBalance);
        ASSERT_TRUE(chain::open_screen(host));
        const uint32_t screen = chain::page_screen();
        ASSERT_TRUE(host.run_until(89, [&] { return psp_read32(screen + kPhase) == 2; }))
            << "the screen is interactive before the first press";
        EXPECT_TRUE(chain::note_title_bank(before)) << "the screen's loading finished the title's bank";
        // Mode 0 with one list binds element ids 0 to 15.
        EXPECT_EQ(chain::bound_elements(mgr), 16u);
        const uint32_t list = psp_read32(screen + kActive);
        EXPECT_EQ(list, screen + 364) << "the catalogue list is active";
        EXPECT_EQ(psp_read32(list + kPosition), 0u);
        EXPECT_EQ((int32_t)psp_read32(screen + kRing), 4);

        // Each press shows before the next one: position and ring row, then
        // the variant of the entry under the cursor (102, the second fixed
        // entry, with two variants).
        auto at = [&](uint32_t position, int32_t ring) {
            return
                [=] { return psp_read32(list + kPosition) == position && (int32_t)psp_read32(screen + kRing) == ring; };
        };
        EXPECT_TRUE(host.run_until(120, at(1, 5))) << "Right";
        EXPECT_TRUE(host.run_until(150, at(2, 6))) << "Right";
        EXPECT_TRUE(host.run_until(180, at(1, 5))) << "Left";
        const uint32_t entry = psp_read32(list + kCurrent);
        ASSERT_NE(entry, 0u);
        EXPECT_EQ((int16_t)psp_read16(entry + kFirstId), 102);
        EXPECT_EQ((int8_t)psp_read8(entry + kVariants), 2);
        EXPECT_TRUE(host.run_until(210, [&] { return (int8_t)psp_read8(entry + kVariant) == 1; })) << "R";
        // Read at the vertical blank before the last press: the host may
        // return from its wait some frames later.
        bool down_moved = true;
        uint32_t nodes = 0, open = 0;
        host.run_until(235, [&] {
            down_moved = !at(1, 5)();
            // The screen and its entry nodes lie in the page's arena.
            nodes = psp_read32(screen + 364 + 8) + psp_read32(screen + 384 + 8);
            open = chain::arena_used(chain::heap_use(), arena);
            return false;
        });
        EXPECT_FALSE(down_moved) << "Down moves no cursor";

        ASSERT_TRUE(host.run_until(400, [] { return chain::page_screen_closed(); }));
        EXPECT_EQ(chain::exit_code_seen(), c.code) << "the exit code, as the flow took it";
        EXPECT_EQ(chain::page_screen(), 0u);
        host.expect_no_faults();
        EXPECT_EQ((int32_t)psp_read32(kRememberedP4), c.remembered);
        EXPECT_EQ((int32_t)psp_read32(kBalance), balance);
        // The close runs the release hook and the destructor: every entry
        // node and the screen go back to the page's arena. The elements stay
        // bound in the page's manager, and the list sources, the bundle and
        // the objects the screen made stay with the page and its manager
        // until the page is released; every other arena but the scene's
        // (0x8001, current while the manager loads and creates) and the list
        // sources' file arena (0x8002) holds what it held before.
        EXPECT_EQ(chain::bound_elements(mgr), 16u);
        const std::vector<chain::ArenaUse> closed = chain::heap_use();
        EXPECT_EQ(open - chain::arena_used(closed, arena), chain::heap_block(0x1DC) + nodes * chain::heap_block(32));
        chain::expect_arenas_as_before(before, closed, {arena, 0x8001, 0x8002});
        chain::let_script_end();
        host.expect_no_faults();
    });
}

INSTANTIATE_TEST_SUITE_P(MenuScreens, MenuScreen1Leave,
                         ::testing::Values(LeaveCase{"Confirm", kCircle, 102, 1}, LeaveCase{"Cancel", kCross, 0, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
