// The pick slot update through the column id maps.
#include "screen3_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"

namespace {

using namespace m3;

class Screen3Picks : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        make_screen();
        // The table leads column c to arm 0x55F58 + 16c.
        for (uint32_t c = 0; c < 8; ++c) psp_write32(M3_MAP_TABLE + 4 * c, 0x55F58 + 16 * c);
        // Each record's name address is 0x700000 + id; form words 0.
        for (uint32_t i = 0; i < 100; ++i) {
            psp_write32(db_record(i) + data_tables::table436_record::NAME, 0x700000 + i);
            psp_write32(db_record(i) + data_tables::table436_record::FORM, 0);
        }
        // Slot b: text item 15 + b, alternative elements 100b + {20, 22, 24}.
        for (uint32_t b = 0; b < 2; ++b) {
            const uint32_t s = kScreen + M3S_SLOT0 + 28 * b;
            psp_write16(s + M3P_TEXT, 15 + b);
            psp_write16(s + M3P_ALT_ON, 100 * b + 20);
            psp_write16(s + M3P_ALT_OFF, 100 * b + 22);
            psp_write16(s + M3P_ALT_PLAIN, 100 * b + 24);
        }
        kit::fill(data_progress::globals::PAIRS, 8, 0xAB);
    }
    // Runs the update; the shown entry id, the restarted element.
    std::pair<uint32_t, uint32_t> update(uint32_t slot, uint32_t column, uint32_t row) {
        g_log.clear();
        call(0x55E64, {kScreen, slot, column, row});
        const std::vector<Call> texts = calls_to(ui_screens::ITEM_TEXT_BY_KEY);
        const std::vector<Call> restarts = calls_to(ui_layers::RESTART_ELEMENT);
        EXPECT_EQ(texts.size(), 1u);
        EXPECT_EQ(restarts.size(), 1u);
        if (texts.empty() || restarts.empty()) return {0, 0};
        EXPECT_EQ(texts[0].args[0], kPage);
        EXPECT_EQ(texts[0].args[1], 15 + (slot & 0xFFFF));
        EXPECT_EQ(texts[0].args[2], 5u);
        EXPECT_EQ(restarts[0].args[0], kLm);
        EXPECT_EQ(restarts[0].args[2], 0u);
        return {texts[0].args[3] - 0x700000, restarts[0].args[1]};
    }
    uint32_t kind(uint32_t p) { return h(data_progress::globals::PAIRS + 4 * p); }
    uint32_t id(uint32_t p) { return h(data_progress::globals::PAIR0_ITEM + 4 * p); }
};

TEST_F(Screen3Picks, EachColumnMapsItsRowsThroughItsArm) {
    for (uint32_t c = 0; c < 8; ++c) {
        const MapSpec m = kMaps[c];
        for (uint32_t row : {1u, m.count, m.count + 1}) {
            SCOPED_TRACE(::testing::Message() << "column " << c << " row " << row);
            const uint32_t want = row <= m.count ? m.first + row - 1 : 94;
            EXPECT_EQ(update(0, c, row), std::make_pair(want, 24u));
            EXPECT_EQ(id(0), want);
            EXPECT_EQ(kind(0), 0u);
            const std::vector<Call> maps = calls_to(M3_ID_MAPS[c]);
            ASSERT_EQ(maps.size(), 1u);
            EXPECT_EQ(maps[0].args[0], flow::globals::FLOW_CONTROLLER);
            EXPECT_EQ(maps[0].args[2], row);
        }
    }
    EXPECT_EQ(h(data_progress::globals::PAIR1_VALUE), 0xABABu); // pair 1 untouched
}

TEST_F(Screen3Picks, RowZeroAndColumnsPastTheGrid) {
    psp_write32(db_record(94) + data_tables::table436_record::FORM, 1);
    psp_write8(kScreen + M3S_TOGGLE, 1);
    // Row 0: (2, 94), entry 94 shown and the plain element, whatever the form.
    EXPECT_EQ(update(1, 3, 0), std::make_pair(94u, 124u));
    EXPECT_EQ(kind(1), 2u);
    EXPECT_EQ(id(1), 94u);
    EXPECT_EQ(calls_to(data_tables::TABLE436_RECORD)[0].args[1], 94u);
    EXPECT_EQ(h(data_progress::globals::PAIRS), 0xABABu);
    // Column 8: no map; the pair's entry is shown as it is.
    psp_write16(data_progress::globals::PAIR0_ITEM, 40);
    psp_write16(data_progress::globals::PAIRS, 7);
    EXPECT_EQ(update(0, 8, 3), std::make_pair(40u, 24u));
    EXPECT_EQ(kind(0), 7u);
    for (uint32_t c = 0; c < 8; ++c) EXPECT_TRUE(calls_to(M3_ID_MAPS[c]).empty());
    // A negative entry id in the pair reaches the record lookup sign-extended.
    psp_write16(data_progress::globals::PAIR0_ITEM, 0xFFFF);
    update(0, 9, 1);
    EXPECT_EQ(calls_to(data_tables::TABLE436_RECORD)[0].args[1], 0xFFFFFFFFu);
}

TEST_F(Screen3Picks, TheFormWordAndToggleChooseTheElement) {
    struct Row { uint32_t form, toggle, element; };
    for (const Row& r : {Row{0, 0, 24}, Row{0, 1, 24}, Row{2, 1, 24}, Row{1, 0, 22}, Row{1, 2, 22}, Row{1, 1, 20}}) {
        SCOPED_TRACE(::testing::Message() << r.form << " " << r.toggle);
        psp_write32(db_record(20) + data_tables::table436_record::FORM, r.form);
        psp_write8(kScreen + M3S_TOGGLE, r.toggle);
        EXPECT_EQ(update(1, 1, 2), std::make_pair(20u, 100 + r.element));
        EXPECT_EQ(id(1), 20u);
    }
}

TEST_F(Screen3Picks, ASlotPastTheTwoPairsIsRefused) {
    call(0x55E64, {kScreen, 2, 0, 0});
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(kit::bytes(data_progress::globals::PAIRS, 8), std::vector<uint8_t>(8, 0xAB));
    EXPECT_EQ(m3_guard_count(M3_GUARD_SLOT), 1u);
    // Slot 1 (the last one) still goes through; a slot's high half is not read.
    EXPECT_EQ(update(0x10001, 0, 0), std::make_pair(94u, 124u));
    EXPECT_EQ(id(1), 94u);
    EXPECT_EQ(m3_guard_count(M3_GUARD_SLOT), 1u);
}

} // namespace
