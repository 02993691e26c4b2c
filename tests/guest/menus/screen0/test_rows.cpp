// The entry-list refresh in its two forms and the five record rows.
#include "screen0_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/scenes/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"

namespace {

using namespace s0k;

// Plants recognisable handles in the object and element fields, runs the two refresh routines and
// checks which calls followed the focus of which handle. The list refresh at 0x539EC handles ten
// rows, a panel and the five record rows; 0x531D8 does the record rows alone.
class Screen0Rows : public Screen0Test {
protected:
    void SetUp() override {
        Screen0Test::SetUp();
        for (uint32_t r = 0; r < 5; ++r) {
            wr32(kScreen + SC0_ROW_OBJ + 4 * r, 0x0B000000 + r);
            // Four sets of five halfwords lie 10 bytes apart from +144: 100, 110 and 120 upwards
            // for a shown result, 130 upwards for a cleared row. The tens digit tells the set and
            // the last digit the row.
            for (uint32_t a = 0; a < 4; ++a) wr16(kScreen + 144 + 10 * a + 2 * r, 100 + 10 * a + r);
        }
        for (uint32_t i = 0; i < 10; ++i) {
            const uint32_t rec = kScreen + SC0_RECORDS + 36 * i;
            wr16(rec + REC_INDEX, i);
            // The handle encodes row and part: 0x0C000405 is part 5 of row 4.
            for (uint32_t j = 0; j < 6; ++j) wr32(rec + REC_OBJ + 4 * j, 0x0C000000 + 0x100 * i + j);
        }
        for (uint32_t o : {192u, 196u, 224u, 228u, 232u, 236u, 240u, 244u}) wr32(kScreen + o, 0x0D000000 + o);
    }
    // The calls after the last focus of `object`, up to the next focus.
    std::vector<Call> after_focus(uint32_t object) {
        std::vector<Call> out;
        bool in = false;
        for (const Call& c : g_log) {
            if (c.addr == ui_layers::FOCUS) {
                in = c.args[1] == object;
                // Emptying the list at each focus of the object leaves the calls of its last
                // focus, so an object focused more than once yields its final state.
                if (in) out.clear();
                continue;
            }
            if (in && c.addr != 0) out.push_back(c);
        }
        return out;
    }
};

constexpr uint32_t kResults = 0x08C00000;

TEST_F(Screen0Rows, RecordRowsOfTheGroupListShowTheOwnResult) {
    struct Row { uint32_t value; int8_t state; int elem; };  // elem: 0 +144, 1 +154, 2 +164, -1 cleared
    // The state byte is signed: above 0 picks +154, below 0 picks +164 and 0 picks +144, with 127
    // and -128 as the ends. A value of 0 clears the row even with state 1. 0x80000000 is shown, so
    // the value is tested for being non-zero, not positive.
    const Row rows[] = {{5, 1, 1}, {5, 127, 1}, {5, -1, 2}, {5, -128, 2}, {5, 0, 0}, {0, 1, -1}, {0x80000000, 0, 0}};
    wr32(kScreen + SC0_GROUP_ON, 1);
    wr16(kScreen + SC0_GRP + 4, 2);
    wr16(kScreen + SC0_VIEW, 3);
    wr32(item(0, 2), kResults);
    for (const Row& row : rows) {
        g_log.clear();
        // Results are 8 bytes per view mode, so view 3 reads at 8 * 3 = 24, with the state byte 6
        // bytes further on.
        kit::plant32(kResults + 24, {row.value});
        kit::plant8(kResults + 24 + 6, {(uint8_t)row.state});
        call(0x531D8, {kScreen});
        const auto r0 = after_focus(0x0B000000);
        if (row.elem < 0) {
            ASSERT_EQ(r0.size(), 2u);
            EXPECT_EQ(args(r0[0], 3), (std::vector<uint32_t>{kPage, 16, 0xFFFFFFFF}));
            EXPECT_EQ(args(r0[1], 3), (std::vector<uint32_t>{kMgr, 130, 0}));
        } else {
            ASSERT_EQ(r0.size(), 4u);
            EXPECT_EQ(args(r0[0], 3), (std::vector<uint32_t>{kMgr, 100 + 10u * (uint32_t)row.elem, 0})) << (int)row.state;
            EXPECT_EQ(args(r0[1], 3), (std::vector<uint32_t>{kPage, 16, 16}));
            EXPECT_EQ(args(r0[2], 4), (std::vector<uint32_t>{kPage, 16, 5, data_progress::globals::SAVE_PLAYER_NAME}));
            EXPECT_EQ(args(r0[3], 3), (std::vector<uint32_t>{kPage, 0, row.value}));
        }
        // The group list shows one result, the player's own, so rows 1 to 4 are cleared on each
        // refresh whatever row 0 shows.
        for (uint32_t r = 1; r < 5; ++r) {
            const auto rr = after_focus(0x0B000000 + r);
            ASSERT_EQ(rr.size(), 2u);
            EXPECT_EQ(args(rr[0], 3), (std::vector<uint32_t>{kPage, 16 + r, 0xFFFFFFFF}));
            EXPECT_EQ(args(rr[1], 3), (std::vector<uint32_t>{kMgr, 130 + r, 0}));
        }
    }
}

TEST_F(Screen0Rows, RankingRowsFollowTheReorderedProfiles) {
    wr16(kScreen + SC0_VIEW, 2);
    kit::plant32(data(0, 0) + 4, {3}); // entry number
    constexpr uint32_t kProfiles = 0x08C10000;
    for (uint32_t i = 0; i < 31; ++i) wr32(kScreen + SC0_PROFILES + 4 * i, kProfiles + 0x2000 * i);
    // The reorder reverses the table; profile p's result for entry 3, mode 2.
    answer(data_progress::SORT_PROFILES, [](const Call& c) {
        // Reverses the pointers of the inclusive range 0 to 30 in place, so row r must then show
        // profile 30 - r.
        std::vector<uint32_t> w;
        for (uint32_t i = c.args[2]; i <= c.args[3]; ++i) w.push_back(psp_read32(c.args[1] + 4 * i));
        for (uint32_t i = 0; i < w.size(); ++i) psp_write32(c.args[1] + 4 * i, w[w.size() - 1 - i]);
        return 0u;
    });
    for (uint32_t i = 0; i < 31; ++i) {
        // A result sits at 56 * entry + 8 * mode + 24 in its profile, here 168 + 16 + 24 = 208
        // bytes in. The 56 bytes of an entry have room for seven modes of 8.
        const uint32_t e = kProfiles + 0x2000 * i + 56 * 3 + 8 * 2 + 24;
        kit::plant32(e, {i == 28 ? 0u : 1000 + i});
        kit::plant8(e + 6, {(uint8_t)(i % 3 == 0 ? 0 : i % 3 == 1 ? 1 : 0xFF)});
    }
    call(0x531D8, {kScreen});
    EXPECT_EQ(args(nth(data_progress::SORT_PROFILES, 0), 6),
              (std::vector<uint32_t>{data_progress::globals::PROGRESS_MODEL, kScreen + SC0_PROFILES, 0, 30, 3, 2}));
    for (uint32_t r = 0; r < 5; ++r) {
        const uint32_t p = 30 - r;
        const auto rr = after_focus(0x0B000000 + r);
        // Profile 28 has a result of 0 and falls on row 2. That row is cleared where it stands;
        // rows 3 and 4 still show profiles 27 and 26 and do not move up.
        if (p == 28) {
            ASSERT_EQ(rr.size(), 2u);
            EXPECT_EQ(rr[0].addr, (uint32_t)ui_screens::ATTACH_ITEM);
            continue;
        }
        ASSERT_EQ(rr.size(), 4u) << r;
        // Profile 30 has state 0 and gives element 100 on row 0; profile 29 has state -1 and gives
        // 121 on row 1.
        const uint32_t elem = p % 3 == 0 ? 100 : p % 3 == 1 ? 110 : 120;
        EXPECT_EQ(args(rr[0], 3), (std::vector<uint32_t>{kMgr, elem + r, 0}));
        EXPECT_EQ(args(rr[2], 4), (std::vector<uint32_t>{kPage, 16 + r, 5, kProfiles + 0x2000 * p}));
        EXPECT_EQ(args(rr[3], 3), (std::vector<uint32_t>{kPage, r, 1000 + p}));
    }
}

TEST_F(Screen0Rows, GroupFormShowsOffsetsAroundTheCursorAndFillsResultGroups) {
    wr32(kScreen + SC0_GROUP_ON, 1);
    wr16(kScreen + SC0_GRP, 1);
    // The ten rows show positions cursor - 4 to cursor + 5, so cursor 10 gives 6 to 15 and stands
    // on row 4.
    wr16(kScreen + SC0_GRP + 4 + 2, 10);
    wr16(kScreen + SC0_VIEW, 4);
    wr32(kScreen + SC0_SORT, 0);
    wr32(item(1, 8), 0x08C50000); // already filled: kept
    for (uint32_t i = 6; i <= 15; ++i) {
        // View 4 reads the word at +32 + 4 * 4. For position 10 it is 0x1FFFE + 10 = 0x20008, and
        // its low half, 8, is what reaches part 5 of the row.
        kit::plant32(data(1, i) + 32 + 16, {0x1FFFE + i});
        kit::plant32(kTexts + 0x10 * (kPerTab + i), {0x100 + i, 0x200 + i, 0, 0});
    }
    kit::plant32(kTexts + 0x10 * (kPerTab + 10), {0x7001, 0x7002, 0x7003, 0x7004});
    call(0x539EC, {kScreen});
    const auto items = calls_to(scenes::GROUPED_ITEM_AT);
    ASSERT_EQ(items.size(), 11u + 1u); // ten rows, the panel, the record rows' lookup
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(args(items[i], 4), (std::vector<uint32_t>{kScene, 1, 6 + i, 4}));
    EXPECT_EQ(args(items[10], 4), (std::vector<uint32_t>{kScene, 1, 10, 4}));
    // The refresh fills an empty item word with the address of its result group, 56 bytes per key.
    // Position 8 already had a value and keeps it.
    for (uint32_t i = 6; i <= 15; ++i)
        EXPECT_EQ(rd32(item(1, i)),
                  i == 8 ? 0x08C50000u : data_progress::globals::EXTENDED_GROUPS_BASE + 56 * key(1, i))
            << i;
    // Row 4 is the current item: its objects and text.
    const uint32_t rec4 = 0x0C000000 + 0x400;
    EXPECT_EQ(after_focus(rec4 + 4).back().args[1], 4u);                  // animation = view mode
    EXPECT_EQ(args(after_focus(rec4 + 5).front(), 2), (std::vector<uint32_t>{kMgr, 8})); // the data word's low half
    const auto texts = calls_to(ui_screens::ITEM_TEXT_BY_STRING);
    ASSERT_GE(texts.size(), 13u);
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(args(texts[i], 4), (std::vector<uint32_t>{kPage, i, 7, i == 4 ? 0x7002u : 0x206 + i}));
    // The panel takes the second, third and fourth text words of the current item, for page items
    // 13, 14 and 15.
    EXPECT_EQ(args(texts[10], 4), (std::vector<uint32_t>{kPage, 13, 10, 0x7002}));
    EXPECT_EQ(args(texts[11], 4), (std::vector<uint32_t>{kPage, 14, 9, 0x7003}));
    EXPECT_EQ(args(texts[12], 4), (std::vector<uint32_t>{kPage, 15, 8, 0x7004}));
    // The second marker is always hidden in this form.
    const auto mark = after_focus(0x0D000000 + 196);
    ASSERT_EQ(mark.size(), 2u);
    EXPECT_EQ(args(mark[1], 2), (std::vector<uint32_t>{kMgr, 0}));
    EXPECT_EQ(rd32(kScreen + SC0_SHOW), 1u);
    EXPECT_EQ(count(ui_screens::ITEM_TEXT_BY_KEY), 0u);
}

TEST_F(Screen0Rows, CategoryFormKindsFlagsAndTextKeys) {
    // The panel object +196 is shown exactly when progress flag (id + 2103)
    // & 0xFFFF of the current item is set.
    struct Row { int16_t col; uint32_t kind; uint32_t sort; uint32_t id; uint32_t asked; uint32_t set; uint32_t flag; };
    const Row rows[] = {
        {0, 0, 1, 7, 2110, 2110, 1},
        {1, 1, 0, 7, 2110, 2111, 0},        // only the next flag is set
        {2, 2, 1, 0x1F7CC, 3, 3, 1},        // 0x1F7CC + 2103 = 0x20003: flag 3
        {3, 0, 0, 296, 2399, 2399, 1},      // the last flag
        {-1, 0, 1, 296, 2399, 2398, 0},
    };
    for (const Row& row : rows) {
        g_log.clear();
        mrk::clear_flags();
        mrk::plant_flag(row.set);
        wr16(kScreen + SC0_CAT, (uint32_t)row.col);
        // Column -1 puts the cursor at +2, over the tab count. Columns 3 and -1 both read category
        // 0.
        wr16(kScreen + SC0_CAT + 4 + 2 * row.col, 20);
        wr32(kScreen + SC0_SORT, row.sort);
        const uint32_t d = data(row.kind, 20);
        kit::plant32(d + 4, {row.id});
        // A non-zero sort word picks the text key at +112 and zero the one at +116; the keys at
        // +120 and +128 are used either way.
        kit::plant32(d + 112, {0xA112, 0xA116, 0xA120, 0, 0xA128});
        call(0x539EC, {kScreen});
        const auto items = calls_to(scenes::ITEM_LIST_AT);
        ASSERT_GE(items.size(), 11u);
        for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(args(items[i], 3), (std::vector<uint32_t>{kScene, row.kind, 16 + i}));
        EXPECT_EQ(args(items[10], 3), (std::vector<uint32_t>{kScene, row.kind, 20}));
        EXPECT_EQ(args(nth(data_progress::TEST_FLAG, 0), 2),
                  (std::vector<uint32_t>{data_progress::globals::PROGRESS_MODEL, row.asked}));
        const auto mark = after_focus(0x0D000000 + 196);
        ASSERT_GE(mark.size(), 3u);
        EXPECT_EQ(mark.back().addr, (uint32_t)ui_layers::SET_CURRENT_SHOWN);
        EXPECT_EQ(mark.back().args[1], row.flag);
        const auto keys = calls_to(ui_screens::ITEM_TEXT_BY_KEY);
        ASSERT_EQ(keys.size(), 13u);
        EXPECT_EQ(args(keys[4], 4), (std::vector<uint32_t>{kPage, 4, 7, row.sort ? 0xA112u : 0xA116u}));
        EXPECT_EQ(args(keys[10], 4), (std::vector<uint32_t>{kPage, 13, 10, row.sort ? 0xA112u : 0xA116u}));
        EXPECT_EQ(args(keys[11], 4), (std::vector<uint32_t>{kPage, 14, 9, 0xA120}));
        EXPECT_EQ(args(keys[12], 4), (std::vector<uint32_t>{kPage, 15, 8, 0xA128}));
        EXPECT_EQ(count(scenes::GROUPED_ITEM_AT), 0u);
        // The result groups are not filled in this form.
        EXPECT_EQ(rd32(item(row.kind, 16)), 0u);
    }
}

TEST_F(Screen0Rows, ValueMapsAndGroupByteDriveTheRowObjects) {
    wr16(kScreen + SC0_CAT, 0);
    wr16(kScreen + SC0_CAT + 4, 20);
    wr16(kScreen + SC0_VIEW, 5);
    constexpr uint32_t kRes = 0x08C30000;
    wr32(item(0, 20), kRes);
    const uint8_t bytes[7] = {1, 2, 0, 1, 2, 1, 0};
    // Each 8-byte result has its group byte at +7. View 5 reads 8 * 5 + 7 = 47, which holds 1; the
    // views next to it hold 2 and 0, so being one view off would show.
    for (uint32_t g = 0; g < 7; ++g) kit::plant8(kRes + 8 * g + 7, {bytes[g]});
    call(0x539EC, {kScreen});
    const uint32_t rec4 = 0x0C000000 + 0x400;
    // Column 0: key 12 -> 3 + 3; column 1: key 1 -> 3 + 1; column 2: key 210 -> arm 21.
    EXPECT_EQ(after_focus(rec4 + 0).back().args[1], 6u);
    EXPECT_EQ(after_focus(rec4 + 1).back().args[1], 4u);
    EXPECT_EQ(after_focus(rec4 + 2).back().args[1], 21u);
    EXPECT_EQ(after_focus(rec4 + 3).back().args[1], 1u); // group byte 5
}

TEST_F(Screen0Rows, RowsWithoutAnItemAreLeftBlank) {
    wr16(kScreen + SC0_CAT, 0);
    wr16(kScreen + SC0_CAT + 4, 2); // rows 0 and 1 lie before the first item
    call(0x539EC, {kScreen});
    EXPECT_EQ(after_focus(0x0C000000 + 0x000).size(), 0u);
    EXPECT_EQ(after_focus(0x0C000000 + 0x100).size(), 0u);
    // Cursor 2 puts rows 0 and 1 at positions -2 and -1, and each missing item adds one to the
    // guard counter.
    EXPECT_EQ(sc0_guard_count(SC0_GUARD_NO_ITEM), 2u);
    // Row 2 shows item 0, the nearest edge.
    EXPECT_EQ(after_focus(0x0C000000 + 0x200 + 4).back().args[1], 0u);
    // Eight rows are left with a text, and the panel adds its three.
    EXPECT_EQ(calls_to(ui_screens::ITEM_TEXT_BY_KEY).size(), 8u + 3u);
    EXPECT_EQ(rd32(kScreen + SC0_SHOW), 1u);
    // A missing current item leaves the panel blank too; the record rows still run.
    g_log.clear();
    // No position has an item now, so in the group form neither the rows nor the panel may set a
    // text or a shown state.
    g_items = [](uint32_t, int32_t) { return 0u; };
    wr32(kScreen + SC0_GROUP_ON, 1);
    call(0x539EC, {kScreen});
    EXPECT_EQ(count(ui_screens::ITEM_TEXT_BY_STRING), 0u);
    EXPECT_EQ(count(ui_layers::SET_CURRENT_SHOWN), 0u);
}

} // namespace
