// The row view around the cursor, the entry step and the description scroll.
#include "screen1_kit.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/text/exports.h"

using namespace s1;

namespace {
// Checks the routine at 0x485B8, which redraws the ten rows around the cursor, the entry step at
// 0x488FC and the description scroll at 0x48984. SetUp gives the row elements, the marker and the
// three scroll indicators distinct numbers, so a logged call can be traced to its target. Because
// a restart acts on whatever was focused before it, shown() replays the log in order to pair the
// two. Tests that redraw repeatedly clear the log between rounds.
struct MenuScreen1Rows : ::testing::Test {
    void SetUp() override {
        s1::setup();
        for (uint32_t i = 0; i < M1_ROWS; ++i) {
            const uint32_t row = kScreen + S1_ROWS + ROW_SIZE * i;
            psp_write32(row + ROW_NEW, 0x100 + i);
            psp_write32(row + ROW_MARK, 0x200 + i);
            psp_write32(row + ROW_SLOT, 0x300 + i);
        }
        psp_write32(kScreen + S1_MARKER, 0x400);
        psp_write16(kScreen + S1_TOP, 21);
        psp_write16(kScreen + S1_MIDDLE, 22);
        psp_write16(kScreen + S1_BOTTOM, 23);
    }
    // The animation each element was restarted on, by the focus before it.
    std::map<uint32_t, uint32_t> shown() {
        std::map<uint32_t, uint32_t> out;
        uint32_t focused = 0;
        for (const Call& c : g_log) {
            // A restart names no element itself, so the last focus seen is kept as the key. A
            // later restart of the same element replaces the earlier one.
            if (c.addr == ui_layers::FOCUS) focused = c.args[1];
            if (c.addr == ui_layers::RESTART_CURRENT_FRAME_GROUP) {
                EXPECT_EQ(c.args[2], 1u);
                EXPECT_EQ(c.args[3], 0u);
                EXPECT_EQ(c.args[4], 1u);
                out[focused] = c.args[1];
            }
        }
        return out;
    }
};
} // namespace

TEST_F(MenuScreen1Rows, RingSlotsFollowTheRingIndex) {
    make_list(S1_LIST_A, {{1}});
    for (uint32_t ring : {0u, 4u, 9u}) {
        g_log.clear();
        psp_write32(kScreen + S1_RING, ring);
        call(0x485B8, {kScreen});
        const auto s = shown();
        // Row 4 is the cursor row, and its slot shows the ring index itself: (ring + 4 + 6) mod 10
        // = ring. For ring 9, row 0 shows 15 mod 10 = 5.
        for (uint32_t i = 0; i < M1_ROWS; ++i) EXPECT_EQ(s.at(0x300 + i), (ring + i + 6) % 10) << ring << " " << i;
    }
}

TEST_F(MenuScreen1Rows, RowsShowTheMarksAndFeedTheSources) {
    // Three entries, the current one at position 1: rows -4..5 wrap round them.
    const auto n = make_list(S1_LIST_A, {{10, 1010, 0, 0, MARK_PRESET | MARK_PICKED, 2, 1},
                                         {11, 1011, 0, 0, MARK_PICKED},
                                         {12, 1012, 0, 0, MARK_NEW}});
    psp_write32(kScreen + S1_LIST_A + EL_POS, 1);
    call(0x485B8, {kScreen});
    const auto s = shown();
    // Row i shows the entry at offset i - 4 from the cursor. Row 0 is 1 - 4 = -3, which wraps to
    // entry 0, and row 4 is entry 1, the current one.
    const int at[M1_ROWS] = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0};
    // Entry 0 has both marks and shows 2, so the preset mark wins over the picked one, which shows
    // 1.
    const uint32_t sel[3] = {2, 1, 0}, fresh[3] = {0, 0, 1};
    for (uint32_t i = 0; i < M1_ROWS; ++i) {
        EXPECT_EQ(s.at(0x200 + i), sel[at[i]]) << i;
        EXPECT_EQ(s.at(0x100 + i), fresh[at[i]]) << i;
    }
    const auto src1 = of(ui_list_sources::SOURCE1_SHOW), src2 = of(ui_list_sources::SOURCE2_SHOW),
    src3 = of(ui_list_sources::SOURCE3_SHOW);
    ASSERT_EQ(src1.size(), 1u);
    EXPECT_EQ(src1[0].args[1], 0u);
    EXPECT_EQ(src1[0].args[2], 11u); // variant 0 of the current entry
    ASSERT_EQ(src2.size(), 1u);
    EXPECT_EQ(src2[0].args[2], 10u);
    // Entry 0 was planted with variant 1 selected, so its second id, 1010, goes to the source. The
    // others are on variant 0 and send their first id.
    const uint32_t ids[3] = {1010, 11, 12};
    for (uint32_t i = 0; i < M1_ROWS; ++i) EXPECT_EQ(w(src2[0].args[1] + 4 * i), ids[at[i]]) << i;
    ASSERT_EQ(src3.size(), 1u);
    // The third source gets a list of one, the current entry's id, where the second gets ten.
    EXPECT_EQ(src3[0].args[2], 1u);
    EXPECT_EQ(w(src3[0].args[1]), 11u);
    EXPECT_EQ(sw(S1_LIST_A + EL_CURRENT), n[1]);
}

TEST_F(MenuScreen1Rows, ModesDecideThePanelAndTheMarker) {
    // mode, flagged, panel rebuilt, marker shown with (1,0,1), highlighted
    const struct { int32_t mode; uint32_t marks; bool panel; int show; int highlight; } rows[] = {
        {0, MARK_FLAGGED, true, 0, 0}, {1, 0, false, 0, 0}, {2, MARK_FLAGGED, true, 1, 0}, {2, 0, true, 0, 1}};
    for (const auto& r : rows) {
        g_log.clear();
        make_list(S1_LIST_A, {{5, 1005, 0, 0, r.marks}});
        psp_write32(kScreen + S1_MODE, (uint32_t)r.mode);
        // A scroll of -16 is planted so that a panel rebuild, which resets it to 0, can be told
        // from mode 1, which keeps it.
        psp_write32(kScreen + S1_SCROLL, 0xFFFFFFF0u);
        call(0x485B8, {kScreen});
        EXPECT_EQ(of(ui_screens::ITEM_TEXT_BY_KEY).size(), r.panel ? 1u : 0u) << r.mode;
        EXPECT_EQ(sw(S1_SCROLL), r.panel ? 0u : 0xFFFFFFF0u) << r.mode;
        EXPECT_EQ((int)of(ui_layers::RESTART_CURRENT).size(), r.show) << r.mode;
        EXPECT_EQ((int)of(ui_layers::HIDE_AND_REWIND_CURRENT).size(), r.highlight) << r.mode;
        const auto top = of(ui_layers::RESTART_ELEMENT);
        ASSERT_EQ(top.size(), r.panel ? 1u : 0u);
        if (r.panel) {
            EXPECT_EQ(top[0].args[1], 21u);
            EXPECT_EQ(top[0].args[2], 0u);
        }
    }
    // The top indicator waits while selection record 3 is busy.
    g_log.clear();
    g_busy[3] = 1;
    // Mode 0 rebuilds the panel and would restart the top indicator, so its absence here is due to
    // the busy record.
    psp_write32(kScreen + S1_MODE, 0);
    call(0x485B8, {kScreen});
    EXPECT_TRUE(of(ui_layers::RESTART_ELEMENT).empty());
}

TEST_F(MenuScreen1Rows, AnEmptyListShowsNoEntry) {
    make_list(S1_LIST_B, {});
    psp_write32(kScreen + S1_ACTIVE, kScreen + S1_LIST_B);
    call(0x485B8, {kScreen});
    // The ring slots do not depend on entries, so they are still drawn; mark elements, sources and
    // panel are left alone.
    EXPECT_EQ(of(ui_layers::RESTART_CURRENT_FRAME_GROUP).size(), 10u); // only the ring slots
    EXPECT_TRUE(of(ui_list_sources::SOURCE1_SHOW).empty());
    EXPECT_TRUE(of(ui_screens::ITEM_TEXT_BY_KEY).empty());
}

TEST_F(MenuScreen1Rows, StepMovesOneEntryWhateverTheSize) {
    const auto n = make_list(S1_LIST_A, {{1}, {2}, {3}, {4}, {5}});
    psp_write32(kScreen + S1_LIST_A + EL_POS, 3);
    // Just the sign of the step counts: 7 moves one forward, from position 3 to 4. The calls build
    // on each other, since unlike the cursor walk the step stores the new current entry.
    EXPECT_EQ(call(0x488FC, {kScreen, 7}), n[4]);
    EXPECT_EQ(call(0x488FC, {kScreen, 1}), n[0]);
    // 0xFFFFFFF9 is -7 and moves one back, from the first entry round to the last.
    EXPECT_EQ(call(0x488FC, {kScreen, 0xFFFFFFF9u}), n[4]);
    // The step is read as 16 bits, so 0x10000 is 0 and the entry stays.
    EXPECT_EQ(call(0x488FC, {kScreen, 0x10000}), n[4]); // step 0
    make_list(S1_LIST_A, {{1}, {2}});
    EXPECT_EQ(call(0x488FC, {kScreen, 0}), w(kScreen + S1_LIST_A + EL_HEAD));
    make_list(S1_LIST_A, {});
    EXPECT_EQ(call(0x488FC, {kScreen, 1}), 0u);
    EXPECT_EQ(sw(S1_LIST_A + EL_CURRENT), 0u);
}

TEST_F(MenuScreen1Rows, ScrollClampsAndShowsOneIndicator) {
    psp_write32(kScreen + S1_BOX_H, 100);
    // A text of 230 in a box of 100 can scroll to 100 - 230 = -130. At 5 a call that takes 26
    // calls, and the last one swaps the middle indicator for the bottom one.
    psp_write32(kScreen + S1_TEXT_H, 230);
    psp_write32(kScreen + S1_TEXT, kText);
    psp_write32(kScreen + S1_SCROLL, 0);
    auto last_indicator = [] { return of(ui_layers::RESTART_ELEMENT).back().args[1]; };
    for (int k = 1; k <= 26; ++k) {
        call(0x48984, {kScreen, 1});
        EXPECT_EQ((int32_t)sw(S1_SCROLL), -5 * k);
        EXPECT_EQ(last_indicator(), k == 26 ? 23u : 22u) << k;
    }
    // At the limit the offset stays at -130, but the text and the indicator are still refreshed.
    call(0x48984, {kScreen, 1});
    EXPECT_EQ((int32_t)sw(S1_SCROLL), -130);
    EXPECT_EQ(last_indicator(), 23u);
    call(0x48984, {kScreen, 0x100}); // only the low byte counts: up
    EXPECT_EQ((int32_t)sw(S1_SCROLL), -125);
    EXPECT_EQ(last_indicator(), 22u);
    // 26 calls down, one at the limit and one up make 28, with one indicator restarted per call.
    EXPECT_EQ(of(ui_layers::RESTART_ELEMENT).size(), 28u);
    // The text object gets the offset and the kept box.
    const Call off = of(ui_text::SET_OFFSET).back();
    EXPECT_EQ(off.args[0], kText);
    EXPECT_EQ(psp_read_f32(off.args[1] + 4), -125.0f);
    EXPECT_EQ(psp_read_f32(off.args[1]), 0.0f);
    EXPECT_EQ(of(ui_text::SET_CLIP).size(), 28u);
    EXPECT_EQ(of(ui_text::SET_DISPLAY_SWITCH).back().args[1], 0u);
    EXPECT_EQ(of(ui_text::APPLY).size(), 28u);
    // Scrolling up from -3 by 5 would give 2, so the offset is held at 0 and the top indicator
    // appears.
    psp_write32(kScreen + S1_SCROLL, (uint32_t)-3);
    call(0x48984, {kScreen, 0});
    EXPECT_EQ(sw(S1_SCROLL), 0u);
    EXPECT_EQ(last_indicator(), 21u);
}

TEST_F(MenuScreen1Rows, ScrollDoesNothingWhenTheTextFitsOrInModeOne) {
    psp_write32(kScreen + S1_SCROLL, (uint32_t)-10);
    psp_write32(kScreen + S1_BOX_H, 100);
    // Equal heights count as fitting, so there is nothing to scroll.
    psp_write32(kScreen + S1_TEXT_H, 100);
    call(0x48984, {kScreen, 1});
    psp_write32(kScreen + S1_TEXT_H, 300);
    // The text is now taller than the box, so mode 1 alone is what stops the scroll.
    psp_write32(kScreen + S1_MODE, 1);
    call(0x48984, {kScreen, 1});
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ((int32_t)sw(S1_SCROLL), -10);
}
