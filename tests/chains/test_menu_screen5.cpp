// The record-pick screen of factory slot 5, opened from the menu hub on a
// fresh save, with one record in every list of the three groups and three
// in group 0's category 0 (menu_screen5.h).
#include "chains/menu_shared_data.h"
#include "chains/menu_screen5.h"
#include "chains/screens.h"

#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kUp = 0x10, kRight = 0x20, kDown = 0x40, kLeft = 0x80, kCircle = 0x2000, kCross = 0x4000,
                   kSquare = 0x8000;
// The screen: its state, picks, group, category and list cursor.
constexpr uint32_t kState = 8, kPicked = 960, kGroup = 966, kCategory = 968, kCursor = 970;
// The save block's chosen records (u16 x 3).
constexpr uint32_t kChosen = 0x00134272;

struct LeaveCase {
    const char* name;
    std::vector<uint32_t> leave; // buttons pressed 30 frames apart from frame 270
    bool chosen; // the exit writes the three picks
    int code;
};

class MenuScreen5Leave : public ::testing::TestWithParam<LeaveCase> {};

// Down, Down, Up, Right, Left, Down browse group 0 (its category 0 lists
// three records); then the case's buttons leave: Circle three times
// confirms the groups (exit code 1 writes the picks), Circle then Cross
// twice steps back and leaves (code 2), Square leaves at once (code 3).
TEST_P(MenuScreen5Leave, ScriptedPadBrowsesAndLeaves) {
    const LeaveCase c = GetParam();
    chain::ChainHost host;
    chain::plant_menu_screen5(host);
    std::vector<chain::Press> presses = {{90, kDown},   {120, kDown}, {150, kUp},
                                         {180, kRight}, {210, kLeft}, {240, kDown}};
    for (size_t i = 0; i < c.leave.size(); ++i) presses.push_back({270 + 30 * i, c.leave[i]});
    host.pad(presses);
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(chain::run_to_title_page(host));
        const uint32_t page = chain::menu_page(), mgr = psp_read32(page + 4), arena = psp_read16(page);
        const std::vector<chain::ArenaUse> before = chain::heap_use();
        const uint32_t chosen_before[3] = {psp_read16(kChosen), psp_read16(kChosen + 2), psp_read16(kChosen + 4)};
        ASSERT_TRUE(chain::open_screen(host));
        const uint32_t screen = chain::page_screen();
        // Read at the frame the screen starts browsing: the host may return
        // from its wait some frames later.
        uint32_t bound = 0, picked = 0;
        ASSERT_TRUE(host.run_until(89, [&] {
            bound = chain::bound_elements(mgr);
            picked = psp_read16(screen + kPicked);
            return psp_read32(screen + kState) == 2;
        })) << "the screen is browsing before the first press";
        EXPECT_EQ(bound, (uint32_t)chain::kScreen5Elements);
        EXPECT_EQ(picked, (uint32_t)chain::screen5_record(0, 0, 0));

        struct Step {
            uint64_t before; // the next press
            int16_t category, cursor;
            int picked; // entry of group 0's list (category, k)
        };
        // Each press shows, with the redraw that follows it, before the next.
        const Step steps[] = {{120, 0, 1, chain::screen5_record(0, 0, 1)}, {150, 0, 2, chain::screen5_record(0, 0, 2)},
                              {180, 0, 1, chain::screen5_record(0, 0, 1)}, {210, 1, 0, chain::screen5_record(0, 1, 0)},
                              {240, 0, 0, chain::screen5_record(0, 0, 0)}, {270, 0, 1, chain::screen5_record(0, 0, 1)}};
        uint32_t open = 0; // the page's arena while the screen runs, read at the game's frames
        for (const Step& s : steps) {
            EXPECT_TRUE(host.run_until(s.before,
                                       [&] {
                                           open = chain::arena_used(chain::heap_use(), arena);
                                           return psp_read8(screen + kGroup) == 0 &&
                                               (int16_t)psp_read16(screen + kCategory) == s.category &&
                                               (int16_t)psp_read16(screen + kCursor) == s.cursor &&
                                               (int)psp_read16(screen + kPicked) == s.picked;
                                       }))
                << "before frame " << s.before;
        }

        ASSERT_TRUE(host.run_until(600, [] { return chain::page_screen_closed(); }));
        EXPECT_EQ(chain::exit_code_seen(), c.code) << "the exit code, as the flow took it";
        EXPECT_EQ(chain::page_screen(), 0u);
        host.expect_no_faults();
        // Group 0 was confirmed on its second entry of category 0; groups 1
        // and 2 on the first entry of their category 0.
        const uint32_t picks[3] = {(uint32_t)chain::screen5_record(0, 0, 1), (uint32_t)chain::screen5_record(1, 0, 0),
                                   (uint32_t)chain::screen5_record(2, 0, 0)};
        for (uint32_t g = 0; g < 3; ++g)
            EXPECT_EQ(psp_read16(kChosen + 2 * g), c.chosen ? picks[g] : chosen_before[g]) << "group " << g;
        // The close frees the screen, which owns no other block, back to the
        // page's arena, and leaves the elements bound in the page's manager
        // and the parts and the bundle with the manager; every other arena
        // but the scene's and the list sources' file arena is as before.
        EXPECT_EQ(chain::bound_elements(mgr), (uint32_t)chain::kScreen5Elements);
        const std::vector<chain::ArenaUse> closed = chain::heap_use();
        EXPECT_EQ(open - chain::arena_used(closed, arena), chain::heap_block(0x640)) << "the screen is freed";
        chain::expect_arenas_as_before(before, closed, {arena, 0x8001, 0x8002});
        chain::let_script_end();
    });
}

INSTANTIATE_TEST_SUITE_P(MenuScreens, MenuScreen5Leave,
                         ::testing::Values(LeaveCase{"Confirm", {kCircle, kCircle, kCircle}, true, 1},
                                           LeaveCase{"Cancel", {kCircle, kCross, kCross}, false, 2},
                                           LeaveCase{"Leave", {kSquare}, false, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
