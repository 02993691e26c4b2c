// Menu screen 3 (factory slot 3) from the menu hub: the scripted pad moves
// the cursor over the columns and rows, picks and cancels entries and
// leaves; the screen's cursor, pick stage and picks follow the presses,
// and the exit hands the picks to the flow.
#include "chains/menu_checks.h"
#include "chains/menu_screen3.h"
#include "chains/menu_shared_data.h"
#include "chains/screens.h"

#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kUp = 0x10, kRight = 0x20, kDown = 0x40, kLeft = 0x80, kCircle = 0x2000, kCross = 0x4000,
                   kSquare = 0x8000;
// The screen's fields: state, column cursor, pick stage, row cursor and
// the two picks {entry id, kind}.
constexpr uint32_t kState = 8, kColumn = 876, kPickStage = 878, kRow = 880, kPicks = 920, kKinds = 928;
constexpr uint32_t kCount = 1224;
// The game object's two pick pairs {u16 kind, s16 entry id} and the flow
// controller's step entries (36 bytes from +88, by the stage counter,
// script global word 88).
constexpr uint32_t kPairs = 0x00132960, kFlow = 0x00187E4C, kStageCounter = 0x001877E0;
// The screen object's heap block: its 0x4D0 bytes after the block header.
constexpr uint32_t kScreenBlock = 0x4D0 + 16;
// The elements the layout build binds: ids 0 to 75.
constexpr uint32_t kBuiltElements = 76;

struct Cursor {
    uint32_t state;
    int16_t column, row;
    int8_t pick;
    bool operator==(const Cursor&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Cursor& c) {
    return o << "{state " << c.state << ", column " << c.column << ", row " << c.row << ", pick " << (int)c.pick << "}";
}

struct Case {
    const char* what;
    std::vector<uint32_t> presses; // one every 20 frames from frame 150
    std::vector<Cursor> trail; // the screen's cursor after each press, from the choice state on
    uint32_t pick0, kind0, pick1; // the picks the screen holds when it leaves
    int code; // the exit code: 1 from state 3, 2 from state 4, 3 from state 5
};

// Cursor moves wrap (LEFT from column 0 to 7, UP from row 0 to the
// column's last row, 5 in column 7 and 8 in column 1); CIRCLE on row 2 of
// column 0 picks entry 2 (the test's threshold table gives it the arm that
// always allows it); CROSS cancels the pick, a second CROSS leaves (state
// 4). Entry 1 (row 1 of column 0) gets the arm that wants a count of 50,
// and the count is 0: no pick; CIRCLE on row 0 with one pick leaves with
// it (state 3); SQUARE leaves at once (state 5).
const Case kCases[] = {
    {"moves, a pick, its cancel and the way back",
     {kLeft, kUp, kRight, kDown, kRight, kUp, kLeft, kDown, kDown, kCircle, kCross, kCross},
     {{2, 0, 0, 0},
      {2, 7, 0, 0},
      {2, 7, 5, 0},
      {2, 0, 0, 0},
      {2, 0, 1, 0},
      {2, 1, 0, 0},
      {2, 1, 8, 0},
      {2, 0, 0, 0},
      {2, 0, 1, 0},
      {2, 0, 2, 0},
      {2, 0, 2, 1},
      {2, 0, 2, 0},
      {4, 0, 2, 0}},
     2,
     2,
     94,
     2},
    {"a locked entry, a pick and the confirmation",
     {kDown, kCircle, kDown, kCircle, kUp, kUp, kCircle},
     {{2, 0, 0, 0}, {2, 0, 1, 0}, {2, 0, 2, 0}, {2, 0, 2, 1}, {2, 0, 1, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}},
     2,
     2,
     94,
     1},
    {"square", {kSquare}, {{2, 0, 0, 0}, {5, 0, 0, 0}}, 94, 2, 94, 3},
};

TEST(MenuScreen3, ThePadMovesPicksAndLeaves) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        chain::ChainHost host;
        chain::plant_screen3(host, 1);
        std::vector<chain::Press> presses;
        for (size_t i = 0; i < c.presses.size(); ++i) presses.push_back({150 + 20 * i, c.presses[i]});
        host.pad(presses);
        host.in_child([&] {
            host.start();
            ASSERT_TRUE(chain::run_to_title_page(host));
            ASSERT_TRUE(host.run_until(psp_display_vblanks() + 600, chain::hub_settled));
            ASSERT_LT(psp_display_vblanks(), 140u) << "the screen must be in its choice state at the first press";
            ASSERT_TRUE(chain::open_screen(host));
            const uint32_t screen = chain::page_screen();
            std::vector<Cursor> trail;
            std::vector<chain::ArenaUse> alive;
            uint32_t picks[3] = {}, count = 0;
            const bool closed = host.run_until(150 + 20 * c.presses.size() + 200, [&] {
                if (chain::page_screen_closed()) return true;
                const Cursor now{psp_read32(screen + kState), (int16_t)psp_read16(screen + kColumn),
                                 (int16_t)psp_read16(screen + kRow), (int8_t)psp_read8(screen + kPickStage)};
                if (now.state >= 2 && (trail.empty() || !(trail.back() == now))) trail.push_back(now);
                picks[0] = psp_read32(screen + kPicks);
                picks[1] = psp_read32(screen + kKinds);
                picks[2] = psp_read32(screen + kPicks + 4);
                count = psp_read32(screen + kCount);
                alive = chain::heap_use();
                return false;
            });
            ASSERT_TRUE(closed) << "the screen did not leave";
            // Every frame is looked at: each cursor the screen held, to the
            // state it left from, is seen.
            EXPECT_EQ(trail, c.trail);
            EXPECT_EQ(picks[0], c.pick0);
            EXPECT_EQ(picks[1], c.kind0);
            EXPECT_EQ(picks[2], c.pick1);
            // The thresholds' count is word 18 of the 132-byte record of the
            // flow's step key, whose neighbours hold other counts.
            EXPECT_EQ(count, chain::kScreen3Count);

            // The state the screen left from gives the exit code, and the
            // flow takes it. The exit has freed the screen and nothing
            // else: the page keeps its layer manager's bundle and elements.
            EXPECT_EQ(chain::exit_code_seen(), c.code) << "the exit code, as the flow took it";
            host.expect_no_faults();
            const uint32_t arena = psp_read16(chain::menu_page());
            std::vector<chain::ArenaUse> freed = alive;
            for (chain::ArenaUse& a : freed)
                if (a.id == arena) a.used -= kScreenBlock;
            EXPECT_EQ(chain::heap_use(), freed);
            EXPECT_EQ(chain::bound_elements(), kBuiltElements);
            if (c.trail.back().state == 3) {
                // Exit code 1: the picks in the game object and in the
                // flow's current step entry (pick 1 none: variant 2).
                EXPECT_EQ(psp_read16(kPairs + 2), c.pick0);
                EXPECT_EQ(psp_read16(kPairs), c.kind0);
                EXPECT_EQ(psp_read16(kPairs + 6), c.pick1);
                const uint32_t entry = kFlow + 88 + 36 * psp_read32(kStageCounter);
                EXPECT_EQ(psp_read32(entry + 16), c.pick0);
                EXPECT_EQ(psp_read32(entry + 12), c.kind0);
                EXPECT_EQ(psp_read32(entry + 24), 94u);
                EXPECT_EQ(psp_read32(entry + 20), 2u);
            } else {
                // Backing out or leaving resets both pairs to no pick.
                EXPECT_EQ(psp_read16(kPairs + 2), 94u);
                EXPECT_EQ(psp_read16(kPairs + 6), 94u);
                EXPECT_EQ(psp_read16(kPairs), 2u);
                EXPECT_EQ(psp_read16(kPairs + 4), 2u);
            }
            chain::let_script_end();
        });
    }
}

} // namespace
