// The play-selection setters, the link mode, the current record and the
// ring of 19 progress records.
#include "progress_kit.h"

namespace {

using pk::kPm;

class Fields : public ::testing::Test {
protected:
    // The 0xEE fill keeps a byte that a routine leaves alone apart from one it sets to 0.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(pk::setup());
        kit::fill(kPm, 0x200, 0xEE);
    }
};

TEST_F(Fields, SettersStoreTheirLowBits) {
    struct Row {
        uint32_t fn, value, off, width, want;
    };
    // Each value has bits above its field's width, so the expected result shows the cut: 0x12345
    // into two bytes leaves 0x2345, 0x102 into one byte leaves 2.
    for (const Row& row : {Row{0x9017C, 0x12345, PM_SELECTION, 2, 0x2345}, Row{0x90184, 0x1FF, 0x42, 1, 0xFF},
                           Row{0x9018C, 0x1A5, 0x43, 1, 0xA5}, Row{0x90194, 0x377, 0x44, 1, 0x77},
                           Row{0x90304, 0x102, PM_LINK_MODE, 1, 2}}) {
        kit::fill(kPm, 0x200, 0xEE);
        const kit::Untouched u(kPm, 0x200, {{0, 0x200}});
        pk::call(row.fn, {kPm, row.value});
        EXPECT_TRUE(u.only({{row.off, row.width}})) << std::hex << row.fn;
        std::vector<uint8_t> want(0x200, 0xEE);
        for (uint32_t i = 0; i < row.width; ++i) want[row.off + i] = (uint8_t)(row.want >> (8 * i));
        EXPECT_EQ(kit::bytes(kPm, 0x200), want) << std::hex << row.fn;
    }
    // Reads back the link mode stored by the last row above, so that row has to stay last.
    EXPECT_EQ(pk::call(0x90310, {kPm}), 2u);
    psp_write8(kPm + data_progress::progress_model::RECORD_INDEX, 0xF3);
    // The index comes back zero-extended; with sign extension 0xF3 would read 0xFFFFFFF3.
    EXPECT_EQ(pk::call(0x902B0, {kPm}), 0xF3u);
}

TEST_F(Fields, PairsTakeTheItemThenTheValue) {
    const kit::Untouched u(kPm, 0x200, {{0, 0x200}});
    // Both arguments are cut to 16 bits: 0x1005E becomes 94 at +0x3E and 0x20002 becomes 2 at
    // +0x3C. In each four-byte pair the value is the lower half and the item the upper.
    pk::call(0x9019C, {kPm, 1, 0x1005E, 0x20002});
    EXPECT_TRUE(u.only({{0x3C, 4}}));
    EXPECT_EQ(pk::h(0x3E), 94u);
    EXPECT_EQ(pk::h(0x3C), 2u);
    EXPECT_EQ(pk::w(0x38), 0xEEEEEEEEu);
    pk::call(0x9019C, {kPm, 0, 7, 9});
    EXPECT_EQ(pk::h(0x3A), 7u);
    EXPECT_EQ(pk::h(0x38), 9u);
    EXPECT_EQ(data_progress_guard_count(PG_GUARD_PAIR), 0u);
    // No third pair: the play-selection number behind them stays.
    for (uint32_t k : {2u, 0xFFFFFFFFu}) pk::call(0x9019C, {kPm, k, 1, 1});
    EXPECT_EQ(pk::w(0x40), 0xEEEEEEEEu);
    EXPECT_EQ(data_progress_guard_count(PG_GUARD_PAIR), 2u);
}

TEST_F(Fields, RecordsByIndexAndByRing) {
    EXPECT_EQ(pk::call(0x90204, {kPm, 19}), kPm + 0x54D08);
    EXPECT_EQ(pk::call(0x90204, {kPm, 0}), kPm + data_progress::progress_model::RECORDS);
    struct Row {
        uint32_t base, step, want;
    };
    // Base and step are each cut to signed 16 bits, added at full width and wrapped into 0..18.
    // 0xFFFF is -1 and gives 18; 0x7FFF + 0x7FFF = 65534 gives 3, where a 16-bit sum would be -2;
    // 0x8000 + 0x8000 = -65536 leaves -5, lifted by 19 to 14.
    for (const Row& row : {Row{18, 1, 0}, Row{0, 0xFFFFFFFF, 18}, Row{0, (uint32_t)-19, 0}, Row{40, 0, 2},
                           Row{0x00010005, 0, 5}, Row{0x0000FFFF, 0, 18}, Row{19, 0, 0}, Row{18, 0, 18},
                           Row{0x7FFF, 0x7FFF, 0xFFFE % 19}, Row{0x8000, 0x8000, (uint32_t)(19 - 65536 % 19) % 19},
                           Row{0, 0x10001, 1}, Row{5, 3, 8}}) {
        EXPECT_EQ(pk::call(0x90228, {kPm, row.base, row.step}),
                  kPm + data_progress::progress_model::RECORDS + data_progress::progress_record::SIZE * row.want)
            << row.base << " " << (int32_t)row.step;
    }
    // The pieces carry on from their registers.
    EXPECT_EQ(pk::call(0x90248, {kPm, (uint32_t)-40}),
              kPm + data_progress::progress_model::RECORDS + data_progress::progress_record::SIZE * 17);
    // 45 is two full rings and 7 over.
    EXPECT_EQ(pk::call(0x9025C, {kPm, 45, 0}),
              kPm + data_progress::progress_model::RECORDS + data_progress::progress_record::SIZE * 7);
    EXPECT_EQ(pk::call(0x9025C, {kPm, 4, 1}),
              kPm + data_progress::progress_model::RECORDS + data_progress::progress_record::SIZE * 4);
    // 38 is exactly two rings, so the remainder is record 0.
    EXPECT_EQ(pk::call(0x90268, {kPm, 38}), kPm + data_progress::progress_model::RECORDS);
    EXPECT_EQ(pk::call(0x90278, {kPm, 3, 48}),
              kPm + data_progress::progress_model::RECORDS + data_progress::progress_record::SIZE * 3);
}

} // namespace
