// The re-sort, the view-mode follow-up, the selection display, the tab
// step and the row refresh.
#include "screen0_kit.h"
#include "guest/scenes/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

using namespace s0k;

// Covers the calls that change order or position: the re-sort at 0x513D0, the follow-up at 0x51604
// that can sort again, the selection display at 0x5151C, the tab step at 0x51690 and the row
// refresh at 0x51834. For the first four, SC0_GROUP_ON picks between the category and the group
// list.
class Screen0Order : public Screen0Test {};

TEST_F(Screen0Order, CategoryResortKeepsEachCursorOnItsItem) {
    for (int16_t count2 : {5, 0, -1}) {
        g_log.clear();
        wr16(kCatSet + scenes::item_list_set::COUNT_LIST2, (uint32_t)count2);
        kit::plant16(kScreen + SC0_CAT + 4, {3, 4, 0xFFFF});
        wr32(kScreen + SC0_SORT, 0);
        wr16(kScreen + SC0_VIEW, 2);
        // The sort returns the item's new position, faked as cursor + 10 * (category + 1):
        // category 0 goes from 3 to 13, category 1 from 4 to 24, category 2 from -1 to -1 + 30 =
        // 29. Category 2 is sorted just when its item count is above 0.
        answer(scenes::ITEM_LIST_RESORT, [](const Call& c) { return c.args[2] + 10 * (c.args[1] + 1); });
        call(0x513D0, {kScreen});
        const size_t sorted = count2 > 0 ? 3 : 2;
        ASSERT_EQ(count(scenes::ITEM_LIST_RESORT), sorted) << count2;
        EXPECT_EQ(args(nth(scenes::ITEM_LIST_RESORT, 0), 5), (std::vector<uint32_t>{kScene, 0, 3, 0, 2}));
        EXPECT_EQ(args(nth(scenes::ITEM_LIST_RESORT, 1), 5), (std::vector<uint32_t>{kScene, 1, 4, 0, 2}));
        EXPECT_EQ(rd16(kScreen + SC0_CAT + 4), 13);
        EXPECT_EQ(rd16(kScreen + SC0_CAT + 6), 24);
        EXPECT_EQ(rd16(kScreen + SC0_CAT + 8), count2 > 0 ? 29 : -1);
    }
    // No category item set at all: category 2 is left alone too.
    wr32(kScene + scenes::layered_scene::LISTS, 0);
    g_log.clear();
    call(0x513D0, {kScreen});
    EXPECT_EQ(count(scenes::ITEM_LIST_RESORT), 2u);
}

TEST_F(Screen0Order, GroupResortFollowsTheSelectedItemAcrossTheSort) {
    wr32(kScreen + SC0_GROUP_ON, 1);
    wr16(kScreen + SC0_GRP, 1);      // current tab
    wr16(kScreen + SC0_GRP + 2, 3);  // three tabs
    // Tab 1 is current and stands on position 5. The fourth halfword lies past the three tabs in
    // use and must keep its value.
    kit::plant16(kScreen + SC0_GRP + 4, {7, 5, 9, 0x4444});
    wr16(kScreen + SC0_VIEW, 1);
    wr32(kScreen + SC0_SORT, 1);
    // The sort reverses a tab; the search finds a key in tab 1 only.
    answer(scenes::GROUPED_FIND_KEY, [](const Call& c) {
        if (c.args[1] != 1 || c.args[2] != 1) return 0u;
        for (uint32_t i = 0; i < kPerTab; ++i)
            if (key(1, i) == c.args[3]) return kPerTab - 1 - i;
        return 0u;
    });
    call(0x513D0, {kScreen});
    ASSERT_EQ(count(scenes::GROUPED_SORT), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(args(nth(scenes::GROUPED_SORT, (int)i), 4), (std::vector<uint32_t>{kScene, i, 1, 1}));
        // Each tab is searched for the current tab's item, whose key is looked up anew before each
        // sort. Sorting tab 1 moves its cursor from 5 to kPerTab - 1 - 5 = 58, so the pass for tab
        // 2 looks up position 58. The planted items do not really move, hence key(1, 58).
        EXPECT_EQ(args(nth(scenes::GROUPED_FIND_KEY, (int)i), 5),
                  (std::vector<uint32_t>{kScene, i, 1, key(1, i < 2 ? 5 : 58), 1}))
            << i;
    }
    EXPECT_EQ(rd16(kScreen + SC0_GRP + 4), 0);      // tab 0 lacks the key
    EXPECT_EQ(rd16(kScreen + SC0_GRP + 6), 58);     // the item's new position
    EXPECT_EQ(rd16(kScreen + SC0_GRP + 8), 0);
    EXPECT_EQ(psp_read16(kScreen + SC0_GRP + 10), 0x4444u);
    // Order per tab: lookup, sort, search.
    std::vector<uint32_t> steps;
    for (uint32_t a : callees())
        if (a == scenes::GROUPED_ITEM_AT || a == scenes::GROUPED_SORT || a == scenes::GROUPED_FIND_KEY) steps.push_back(a);
    EXPECT_EQ(std::vector<uint32_t>(steps.begin(), steps.begin() + 3),
              (std::vector<uint32_t>{scenes::GROUPED_ITEM_AT, scenes::GROUPED_SORT, scenes::GROUPED_FIND_KEY}));
    g_log.clear();
    // With no tabs the re-sort makes no call at all, not even the key lookup.
    wr16(kScreen + SC0_GRP + 2, 0);
    call(0x513D0, {kScreen});
    EXPECT_TRUE(g_log.empty());
}

TEST_F(Screen0Order, ViewModeFollowUp) {
    struct Row { uint32_t group; int16_t view, tab, cursor; int16_t after; size_t sorts; };
    // In the group list in view 6, a cursor of 5 against a second count of 5 goes back to 0, not
    // to the last entry, while 4 stays; view 5 leaves 9 alone. In the category list in view 3, tab
    // 0 is sorted again and moves from 4 to 14, while tabs 1 and 2 are left as they are.
    const Row rows[] = {
        {1, 6, 2, 5, 0, 0}, {1, 6, 2, 4, 4, 0}, {1, 5, 2, 9, 9, 0},
        {0, 3, 0, 4, 14, 1}, {0, 3, 1, 4, 4, 0}, {0, 3, 2, 4, 4, 0},
    };
    for (const Row& row : rows) {
        g_log.clear();
        const uint32_t list = kScreen + (row.group ? SC0_GRP : SC0_CAT);
        wr32(kScreen + SC0_GROUP_ON, row.group);
        wr16(kScreen + SC0_VIEW, (uint32_t)row.view);
        wr16(list, (uint32_t)row.tab);
        wr16(list + 4 + 2 * row.tab, (uint32_t)row.cursor);
        wr16(list + LIST_COUNT_A + 2 * row.tab, 99);
        // The two counts differ so that the result tells which was compared: against 99, a cursor
        // of 5 would not reset.
        wr16(list + LIST_COUNT_B + 2 * row.tab, 5);
        answer(scenes::ITEM_LIST_RESORT, [](const Call& c) { return c.args[2] + 10; });
        call(0x51604, {kScreen});
        EXPECT_EQ(rd16(list + 4 + 2 * row.tab), row.after) << row.group << " " << row.view << " " << row.tab;
        EXPECT_EQ(count(scenes::ITEM_LIST_RESORT), row.sorts);
    }
}

TEST_F(Screen0Order, SelectionDisplayHandsTheKeyOn) {
    struct Row { uint32_t group, flags; int16_t tab; uint32_t shown_key; uint32_t show_after; };
    // A shown_key of 0 marks a row where no call may happen. Tab 3 has no category of its own and
    // shows category 0, as in the item lookup.
    const Row rows[] = {
        {0, 0, 1, key(1, 6), 0}, {0, 0, 0, key(0, 6), 0}, {0, 0, 3, key(0, 6), 0},
        {0, 8, 1, 0, 1},         // the wait-for-idle bit: nothing, +1864 kept
        {1, 8, 2, key(2, 6), 0}, // the bit applies to the category list only
    };
    for (const Row& row : rows) {
        g_log.clear();
        wr32(kScreen + SC0_GROUP_ON, row.group);
        wr32(kScreen + SC0_FLAGS, row.flags);
        wr32(kScreen + SC0_SHOW, 1);
        const uint32_t list = kScreen + (row.group ? SC0_GRP : SC0_CAT);
        wr16(list, (uint32_t)row.tab);
        wr16(list + 4 + 2 * row.tab, 6);
        uint32_t seen = 0, second = 0xDEAD;
        answer(ui_list_sources::SOURCE4_SHOW, [&seen, &second](const Call& c) {
            // The argument points at a pair on the routine's stack, which is gone once it returns,
            // so both words are read during the call.
            seen = psp_read32(c.args[1]);
            second = psp_read32(c.args[1] + 4);
            return 0u;
        });
        // The pair is built on the stack: both its words start at 0 whatever
        // the stack held.
        kit::fill(kit::kStackTop - 64, 64, 0xC5);
        const kit::Untouched u(kScreen, SC0_SIZE, {{0, SC0_SIZE}});
        call(0x5151C, {kScreen});
        // Clearing the show flag at +1864 is the one write allowed to the object. In the waiting
        // row the flag keeps its 1, so the request is still pending afterwards.
        EXPECT_TRUE(u.only({{1864, 4}}));
        if (row.shown_key) {
            ASSERT_EQ(count(ui_list_sources::SOURCE4_SHOW), 1u);
            EXPECT_EQ(nth(ui_list_sources::SOURCE4_SHOW, 0).args[0], kPage);
            EXPECT_EQ(nth(ui_list_sources::SOURCE4_SHOW, 0).args[2], 1u);
            EXPECT_EQ(seen, row.shown_key);
            EXPECT_EQ(second, 0u);
        } else {
            EXPECT_TRUE(g_log.empty());
        }
        EXPECT_EQ(rd32(kScreen + SC0_SHOW), row.show_after);
    }
    // A key of 0 is never handed on, and the show flag is still cleared.
    kit::plant32(data(0, 6) + 4, {0});
    wr32(kScreen + SC0_GROUP_ON, 0);
    wr32(kScreen + SC0_FLAGS, 0);
    wr16(kScreen + SC0_CAT, 0);
    wr32(kScreen + SC0_SHOW, 1);
    g_log.clear();
    call(0x5151C, {kScreen});
    EXPECT_EQ(count(ui_list_sources::SOURCE4_SHOW), 0u);
    EXPECT_EQ(rd32(kScreen + SC0_SHOW), 0u);
}

TEST_F(Screen0Order, CategoryTabStepWrapsAndPlaysTheHeaderBetweenTabs) {
    kit::plant16(kScreen + SC0_TAB_VALUE, {9, 11, 13});
    // The elements are signed halfwords: 0xFFF0 is passed on as 0xFFFFFFF0.
    kit::plant16(kScreen + SC0_TAB_ELEM, {10, 12, 0xFFF0});
    struct Row { int16_t tabs, from; uint32_t dir; int16_t to; uint32_t elem, flag, value; };
    // Direction 0 steps forward; 1 and 7 step back; both ways wrap. Element i belongs to the gap
    // after tab i, so a forward step uses the element of the tab left and a backward step that of
    // the tab reached, with flag 1. The value is that of the tab reached: 0 to 1 plays element 10
    // with value 11, and 1 to 0 plays element 10 with value 9.
    const Row rows[] = {
        {3, 2, 0, 0, 0xFFFFFFF0, 0, 9}, {3, 0, 1, 2, 0xFFFFFFF0, 1, 13}, {3, 0, 0, 1, 10, 0, 11},
        {3, 1, 7, 0, 10, 1, 9},         {2, 1, 0, 0, 12, 0, 9},          {2, 0, 1, 1, 12, 1, 11},
    };
    for (const Row& row : rows) {
        g_log.clear();
        wr16(kScreen + SC0_CAT, (uint32_t)row.from);
        wr16(kScreen + SC0_CAT + 2, (uint32_t)row.tabs);
        // Every field the step does not read holds a pattern.
        const kit::Untouched u(kScreen, SC0_SIZE, {{4, 4}, {24, 4}, {72, 12}, {610, 4}, {1856, 4}});
        call(0x51690, {kScreen, row.dir});
        EXPECT_EQ(rd16(kScreen + SC0_CAT), row.to);
        EXPECT_TRUE(u.only({{610, 2}})); // only the current column
        ASSERT_EQ(callees(), (std::vector<uint32_t>{ui_windows::START_CUE}));
        EXPECT_EQ(args(nth(ui_windows::START_CUE, 0), 6),
                  (std::vector<uint32_t>{kPage, 3, row.elem, row.flag, row.value, 0}))
            << row.from << "->" << row.to;
    }
}

TEST_F(Screen0Order, GroupTabStepShowsTheGroupNumber) {
    wr32(kScreen + SC0_GROUP_ON, 1);
    wr32(kScreen + SC0_GROUP_HEADER, 0x5150);
    // The first two tabs are not in this list, so tab t uses entry t - 2 and shows it plus one:
    // tab 2 gives 41 + 1 = 42, tab 4 gives 7 + 1 = 8, and tab 3 reads 0xFFFF as -1 and shows 0.
    kit::plant16(kGrpSet + scenes::grouped_item_table::USED_LIST, {41, 0xFFFF, 7});
    struct Row { int16_t from; uint32_t dir; int16_t to; uint32_t anim; int32_t number; };
    // A number of -1 means the counter is not set, as for tabs 0 and 1. Those restart frame groups
    // 0 and 1; the tabs from 2 on share frame group 2.
    for (Row row : {Row{1, 0, 2, 2, 42}, Row{0, 1, 4, 2, 8}, Row{4, 0, 0, 0, -1}, Row{2, 1, 1, 1, -1},
                    Row{2, 0, 3, 2, 0}}) {
        g_log.clear();
        wr16(kScreen + SC0_GRP, (uint32_t)row.from);
        wr16(kScreen + SC0_GRP + 2, 5);
        const kit::Untouched u(kScreen, SC0_SIZE, {{4, 4}, {24, 4}, {100, 4}, {1226, 4}, {1856, 4}});
        call(0x51690, {kScreen, row.dir});
        EXPECT_EQ(rd16(kScreen + SC0_GRP), row.to);
        EXPECT_TRUE(u.only({{1226, 2}}));
        EXPECT_EQ(args(nth(ui_layers::FOCUS, 0), 2), (std::vector<uint32_t>{kMgr, 0x5150}));
        EXPECT_EQ(args(nth(ui_layers::RESTART_CURRENT_FRAME_GROUP, 0), 5),
                  (std::vector<uint32_t>{kMgr, row.anim, 1, 0, 1}));
        if (row.number >= 0) {
            EXPECT_EQ(args(nth(ui_windows::COUNTER_SET, 0), 3),
                      (std::vector<uint32_t>{kPage, 5, (uint32_t)row.number}));
            EXPECT_EQ(callees(),
                      (std::vector<uint32_t>{ui_layers::FOCUS, ui_windows::COUNTER_SET, ui_layers::RESTART_CURRENT_FRAME_GROUP}));
        } else {
            EXPECT_EQ(count(ui_windows::COUNTER_SET), 0u);
        }
    }
}

TEST_F(Screen0Order, RowRefreshRestartsRowsOneToTenThenRowZero) {
    for (uint32_t i = 0; i < 10; ++i) {
        wr16(kScreen + 252 + 36 * i, 100 + i);
        wr16(kScreen + 254 + 36 * i, 200 + i);
    }
    // Both words have bits above the low halfword. Row 0 passes the low half sign-extended, so
    // 0x1FFFF arrives as -1 and 0x30007 as 7.
    wr32(kScreen + SC0_ROW0_VALUE, 0x1FFFF);
    wr32(kScreen + SC0_ROW0_ELEM, 0x30007);
    for (uint32_t flag : {1u, 0u}) {
        g_log.clear();
        // The planted pattern makes the store of flag 0 visible as a write.
        wr32(kScreen + 1848, 0xA5A5A5A5);
        const kit::Untouched u(kScreen, SC0_SIZE, {{0, SC0_SIZE}});
        call(0x51834, {kScreen, flag});
        EXPECT_EQ(rd32(kScreen + 1848), flag);
        EXPECT_TRUE(u.only({{1848, 4}}));
        const auto rows = calls_to(ui_windows::START_DYNAMIC_CUE);
        ASSERT_EQ(rows.size(), 11u);
        for (uint32_t i = 0; i < 10; ++i)
            EXPECT_EQ(args(rows[i], 6), (std::vector<uint32_t>{kPage, i + 1, 200 + i, flag, 100 + i, 0}));
        EXPECT_EQ(args(rows[10], 6), (std::vector<uint32_t>{kPage, 0, 7, flag, 0xFFFFFFFF, 0}));
    }
}

} // namespace

namespace {

using namespace s0k;

// The tab count is read from the list and can exceed the 102 entries of its arrays. A count of 102
// is handled in full with no guard hit; 200 is cut to 102 sorts and counted once.
TEST_F(Screen0Order, GroupResortStopsAtTheTabArrays) {
    wr32(kScreen + SC0_GROUP_ON, 1);
    for (int16_t tabs : {102, 200}) {
        g_log.clear();
        wr16(kScreen + SC0_GRP + 2, (uint32_t)tabs);
        wr32(kScreen + SC0_SORT, 0x5A5A5A5A); // the word after the group list's arrays
        // Each tab gets its own answer, so the cursor of tab 101, the last one, must read 0x100 +
        // 101.
        answer(scenes::GROUPED_FIND_KEY, [](const Call& c) { return 0x100 + c.args[1]; });
        call(0x513D0, {kScreen});
        EXPECT_EQ(count(scenes::GROUPED_SORT), 102u);
        EXPECT_EQ(rd16(kScreen + SC0_GRP + 4 + 2 * 101), 0x100 + 101);
        EXPECT_EQ(rd32(kScreen + SC0_SORT), 0x5A5A5A5Au);
        EXPECT_EQ(sc0_guard_count(SC0_GUARD_TAB), tabs > 102 ? 1u : 0u);
    }
}

} // namespace
