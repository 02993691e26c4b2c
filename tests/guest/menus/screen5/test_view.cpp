// The record list view: the wrap of the ten rows around the centre, the
// detail slot and the pick of the centre entry, level marks and group looks.
#include "screen5_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"

namespace {

using namespace s5;

// Each slot k owns twenty numbers, set A from 1000 + 20k and set B ten higher, so with q at most 5
// no two marks share a number. For example mark_a(3, 2) is 1062 and mark_b(3, 2) is 1072, and a
// restarted number names its slot, set and mark.
uint32_t mark_a(uint32_t k, uint32_t q) { return 1000 + 20 * k + q; }
uint32_t mark_b(uint32_t k, uint32_t q) { return 1010 + 20 * k + q; }
uint32_t group_part(uint32_t k, uint32_t m) { return 0x08B00000 + 0x10 * k + m; }

struct Screen5View : Screen5 {
    void SetUp() override {
        Screen5::SetUp();
        for (uint32_t k = 0; k <= 10; ++k) {
            const uint32_t s = ms5_slot(kObj, k);
            // Rows 0 to 9 draw their titles on items 4 to 13; slot 10 is the detail slot, with its
            // title on item 0 and a second line on item 1. The 0xEEEE in the rows marks a field
            // that should stay undrawn: a row using it would show up as an odd item number in the
            // log.
            psp_write16(s + SLOT_NAME_ITEM, k == 10 ? 0 : 4 + k);
            psp_write16(s + SLOT_INFO_ITEM, k == 10 ? 1 : 0xEEEE);
            for (uint32_t q = 0; q < 6; ++q) {
                psp_write16(s + SLOT_LEVEL_A + 2 * q, mark_a(k, q));
                psp_write16(s + SLOT_LEVEL_B + 2 * q, mark_b(k, q));
            }
            psp_write32(s + SLOT_GROUP_A, group_part(k, 0));
            psp_write32(s + SLOT_GROUP_B, group_part(k, 1));
        }
        // The three groups start with different picks, 70, 71 and 72, so a test can tell which
        // group was written and that the others kept theirs.
        for (uint32_t g = 0; g < 3; ++g) psp_write16(kObj + SCR5_PICKED + 2 * g, 70 + g);
        for (uint32_t i = 0; i < 128; ++i) level(i, 0);
    }
    // List (g, category 1) of n entries 40 + p, then the view at `centre`.
    void show(uint32_t g, uint32_t n, int16_t centre) {
        psp_write8(kObj + SCR5_GROUP, g);
        psp_write16(kObj + SCR5_CATEGORY_NOW, 1);
        for (uint32_t p = 0; p < n; ++p) psp_write16(ms5_list(kObj, g, 1) + 2 * p, 40 + p);
        psp_write16(ms5_count_at(kObj, g, 1), n);
        // Cleared after the planting and just before the call, so that the log holds this one
        // view's calls. The centre is then sign-extended to a full register, so -7 arrives as
        // 0xFFFFFFF9.
        g_log.clear();
        rk::call(MS5_VIEW, {kObj, (uint32_t)(int32_t)centre});
    }
    // The list positions the ten rows show (their titles, drawing mode 7).
    std::vector<int> rows() {
        std::vector<int> out;
        for (const Call& c : calls_to(ui_screens::ITEM_TEXT_BY_KEY))
            if (c.args[2] == 7) {
                // Rows must be drawn in slot order: out.size() is the count of rows seen so far,
                // so the items run 4, 5, 6 and on. The title key is 0x7000 plus the record and
                // show() plants record 40 + p, so key 0x702B is position 3.
                EXPECT_EQ(c.args[1], 4 + out.size());
                out.push_back((int)c.args[3] - 0x7000 - 40);
            }
        return out;
    }
};

// The centre entry lands in row 5, so row k shows position (centre - 5 + k) modulo n, with the
// remainder kept non-negative. With n = 12 and centre 0, row 0 is -5, which wraps to 7; with n = 3
// and centre -7 it is -12, which wraps to 0.
TEST_F(Screen5View, RowsWrapAroundTheCentre) {
    struct Case {
        uint32_t n;
        int16_t centre;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {12, 0, {7, 8, 9, 10, 11, 0, 1, 2, 3, 4}},
        {12, 20, {3, 4, 5, 6, 7, 8, 9, 10, 11, 0}},
        {3, 0, {1, 2, 0, 1, 2, 0, 1, 2, 0, 1}},
        {3, -7, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0}},
        {1, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {15, 14, {9, 10, 11, 12, 13, 14, 0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        show(1, c.n, c.centre);
        EXPECT_EQ(rows(), c.rows) << c.n << " " << c.centre;
        EXPECT_EQ(h(kObj + SCR5_PICKED + 2), 40u + (uint32_t)c.rows[5]) << c.n;
        EXPECT_EQ(h(kObj + SCR5_PICKED), 70u);
        EXPECT_EQ(h(kObj + SCR5_PICKED + 4), 72u);
    }
}

// No entry to show: nothing is drawn, the pick stays, no division and no
// endless wrap whatever the centre.
TEST_F(Screen5View, AnEmptyListDrawsNothingAndKeepsThePick) {
    for (int16_t centre : {0, -1, 7}) {
        // The guard count adds up across calls, so each centre starts it from zero to make the ten
        // below belong to one view, one hit for each row.
        ms5_guards_reset();
        show(1, 0, centre);
        EXPECT_TRUE(calls_to(ui_screens::ITEM_TEXT_BY_KEY).empty());
        EXPECT_TRUE(calls_to(ui_screens::ITEM_TEXT_BY_STRING).empty());
        EXPECT_TRUE(calls_to(ui_layers::RESTART_ELEMENT).empty());
        EXPECT_TRUE(calls_to(data_tables::TABLE436_RECORD).empty());
        EXPECT_EQ(h(kObj + SCR5_PICKED + 2), 71u);
        EXPECT_EQ(ms5_guard_count(MS5_GUARD_EMPTY_LIST), 10u) << centre;
    }
    // The nearest edge, one entry, draws all rows and the detail slot.
    show(1, 1, -1);
    // Ten row titles plus the detail slot's title and second line. Record 40 draws all twelve by
    // key; with record 94 one of them would go through the by-string call instead.
    EXPECT_EQ(calls_to(ui_screens::ITEM_TEXT_BY_KEY).size(), 12u);
    EXPECT_EQ(h(kObj + SCR5_PICKED + 2), 40u);
}

TEST_F(Screen5View, DetailSlotFollowsTheCentreRowAndNinetyFourGetsTheBlankLine) {
    for (uint32_t record : {40u, 94u}) {
        // The loop needs a fresh set-up for the second record: the test never clears g_log itself,
        // so the count of twelve draws depends on starting with an empty log. It also sets no
        // group and relies on the set-up leaving group 0 current.
        Screen5View::SetUp();
        list(0, 1, {(uint16_t)record});
        psp_write16(kObj + SCR5_CATEGORY_NOW, 1);
        rk::call(MS5_VIEW, {kObj, 0});
        // Slot 5's title, then the detail slot's title and second line, before slot 6.
        std::vector<std::pair<uint32_t, uint32_t>> draws; // {item, mode}
        // The log is walked directly because the order across two different functions matters,
        // which calls_to() for a single address cannot show.
        for (const Call& c : g_log)
            if (c.addr == ui_screens::ITEM_TEXT_BY_KEY || c.addr == ui_screens::ITEM_TEXT_BY_STRING) draws.push_back({c.args[1], c.args[2]});
        ASSERT_EQ(draws.size(), 12u);
        EXPECT_EQ(draws[5], (std::pair<uint32_t, uint32_t>{9, 7}));
        EXPECT_EQ(draws[6], (std::pair<uint32_t, uint32_t>{0, 9}));
        EXPECT_EQ(draws[7], (std::pair<uint32_t, uint32_t>{1, 9}));
        EXPECT_EQ(draws[8], (std::pair<uint32_t, uint32_t>{10, 7}));
        const auto strings = calls_to(ui_screens::ITEM_TEXT_BY_STRING);
        if (record == 94) {
            ASSERT_EQ(strings.size(), 1u);
            EXPECT_EQ(strings[0].args[0], kPage);
            EXPECT_EQ(strings[0].args[3], 0xEB188u);
        } else {
            EXPECT_TRUE(strings.empty());
            // Stays false if item 1 is never drawn by key, so a missing second line fails as well
            // as a wrong one. For record 40 the expected key is 0x8028.
            bool info = false;
            for (const Call& c : calls_to(ui_screens::ITEM_TEXT_BY_KEY))
                if (c.args[1] == 1) info = c.args[3] == 0x8000 + record;
            EXPECT_TRUE(info);
        }
        EXPECT_EQ(nth(data_tables::TABLE436_RECORD, 0).args[0], data_tables::globals::GAME_DATABASE);
        EXPECT_EQ(h(kObj + SCR5_PICKED), record);
    }
}

// The mark each level byte shows in both sets, on every row and on the
// detail slot after row 5; the random entry always shows mark 5.
TEST_F(Screen5View, LevelMarksOfEachLevelByte) {
    struct Case {
        uint16_t record;
        int8_t level;
        int mark; // -1: none
    };
    // The expected marks fit a division by 20 that rounds towards zero: 50 gives 2, 119 gives 5
    // and -1 gives 0. Levels -20 to -39 give -1, which shows mark 5, while -40 gives -2 and 120
    // gives 6, which have no mark. Record 95 shows mark 5 whatever its level.
    for (const Case& c : {Case{40, -1, 0}, Case{40, 0, 0}, Case{40, 19, 0}, Case{40, 50, 2}, Case{40, 100, 5},
                          Case{40, 119, 5}, Case{40, -20, 5}, Case{40, -39, 5}, Case{40, -40, -1}, Case{40, 120, -1},
                          Case{95, 50, 5}, Case{95, -128, 5}}) {
        ms5_guards_reset();
        list(2, 0, {c.record});
        psp_write8(kObj + SCR5_GROUP, 2);
        psp_write16(kObj + SCR5_CATEGORY_NOW, 0);
        level(c.record, c.level);
        g_log.clear();
        rk::call(MS5_VIEW, {kObj, 3});
        std::vector<uint32_t> want;
        if (c.mark >= 0) {
            // The list has one entry, so all eleven slots show the same record and want the same
            // mark. Slot 10 comes between 5 and 6 because the detail slot is drawn right after the
            // centre row.
            for (uint32_t k : {0u, 1u, 2u, 3u, 4u, 5u, 10u, 6u, 7u, 8u, 9u}) {
                want.push_back(mark_a(k, (uint32_t)c.mark));
                want.push_back(mark_b(k, (uint32_t)c.mark));
            }
        }
        EXPECT_EQ(restarted(), want) << c.record << " " << (int)c.level;
        for (const Call& r : calls_to(ui_layers::RESTART_ELEMENT)) EXPECT_EQ(r.args[2], 0u); // the restart flag
        // A level without a mark trips the guard once per slot, not once per set: ten rows and the
        // detail slot make 11.
        EXPECT_EQ(ms5_guard_count(MS5_GUARD_MARK), c.mark < 0 ? 11u : 0u) << (int)c.level;
    }
}

TEST_F(Screen5View, EverySlotPlaysTheCurrentGroupOnBothGroupParts) {
    for (uint32_t g : {0u, 2u}) {
        show(g, 4, 1);
        std::vector<uint32_t> focused, anims;
        for (const Call& c : calls_to(ui_layers::FOCUS)) focused.push_back(c.args[1]);
        for (const Call& c : calls_to(ui_layers::RESTART_CURRENT_FRAME_GROUP)) {
            // Argument 1, the group, is left out here and gathered in anims, where 22 entries
            // stand for eleven slots with two parts each.
            EXPECT_EQ((std::vector<uint32_t>{c.args[0], c.args[2], c.args[3], c.args[4]}),
                      (std::vector<uint32_t>{kUi, 1, 0, 0}));
            anims.push_back(c.args[1]);
        }
        std::vector<uint32_t> want;
        for (uint32_t k : {0u, 1u, 2u, 3u, 4u, 5u, 10u, 6u, 7u, 8u, 9u}) {
            want.push_back(group_part(k, 0));
            want.push_back(group_part(k, 1));
            EXPECT_EQ(h(ms5_slot(kObj, k) + SLOT_ANIM_A), g);
            EXPECT_EQ(h(ms5_slot(kObj, k) + SLOT_ANIM_B), g);
        }
        EXPECT_EQ(focused, want);
        EXPECT_EQ(anims, std::vector<uint32_t>(22, g));
    }
}

// Starting from cursor 2 makes the order visible: a view drawn before the reset would begin its
// rows at position 0 and pick record 42, whereas centre 0 begins them at position 1 and picks 40.
TEST_F(Screen5View, ResetMovesTheCursorToZeroFirst) {
    list(0, 0, {40, 41, 42});
    psp_write16(kObj + SCR5_CURSOR, 2);
    rk::call(MS5_VIEW_RESET, {kObj});
    EXPECT_EQ(h(kObj + SCR5_CURSOR), 0u);
    EXPECT_EQ(rows(), (std::vector<int>{1, 2, 0, 1, 2, 0, 1, 2, 0, 1}));
    EXPECT_EQ(h(kObj + SCR5_PICKED), 40u);
}

} // namespace
