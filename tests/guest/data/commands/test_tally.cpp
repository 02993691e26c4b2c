// The stage results tally: copied fields, base values from the two record
// tables, rates and points with their single-precision worked values, the
// totals of three and four stages with their caps, and the running total.
#include "commands_kit.h"

namespace {

using ck::kFc;

constexpr uint32_t kT132 = 0x08800000, kSet88 = 0x08810000, kSel88 = 0x08820000;

class Tally : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ck::setup());
        // 132-byte table: record 0 the fallback, record 1 + i keyed 10 + i.
        kit::fill(kT132, 132 * 8, 0);
        for (uint32_t i = 0; i < 7; ++i) psp_write32(rec132(1 + i) + 4, 10 + i);
        psp_write32(CM_DB + DB_T132, kT132);
        psp_write16(CM_DB + DB_T132_COUNT, 8);
        psp_write32(CM_DB + DB_SET_COUNT, 0); // no key is in the +360 table
        psp_write32(kFc + flow::flow_controller::STAGE_COUNT, 3);
        for (uint32_t i = 0; i < 4; ++i) stage(i, 10 + i, 0, 0, 12);
    }
    static uint32_t rec132(uint32_t j) { return kT132 + 132 * j; }
    // Stage i: key, column index, result value; its base value planted in
    // the 132-byte record of that key.
    void stage(uint32_t i, uint32_t key, uint32_t column, uint32_t result, uint32_t base) {
        kit::plant32(ck::block(i), {key, column, result});
        psp_write32(rec132(key - 9) + 44 + 4 * column, base);
    }
};

TEST_F(Tally, WorkedRatesAndPoints) {
    struct Row {
        uint32_t result, base, points;
    };
    const Row rows[] = {
        {0, 12, 75}, {500000, 30, 3937}, {975000, 12, 3000},
        {999999, 40, 10249}, {1000000, 40, 10250}, {(uint32_t)-25000, 100, 0},
        {(uint32_t)-21000, 3333, 3333}, {(uint32_t)-35000, 10, (uint32_t)-25},
    };
    for (size_t n = 0; n < std::size(rows); n += 3) {
        for (uint32_t i = 0; i < 3; ++i) {
            const Row& row = rows[std::min(n + i, std::size(rows) - 1)];
            stage(i, 10 + i, i, row.result, row.base);
        }
        ck::call(0x932EC, {kFc});
        for (uint32_t i = 0; i < 3; ++i) {
            const Row& row = rows[std::min(n + i, std::size(rows) - 1)];
            EXPECT_EQ(ck::sg(24 + i), row.points) << row.result;
            EXPECT_EQ(ck::sg(3 * i), row.result);
            EXPECT_EQ(ck::sg(3 * i + 1), row.base);
            EXPECT_EQ(ck::sg(3 * i + 2), i);
        }
    }
}

TEST_F(Tally, CopiedFieldsAndBaseTables) {
    // Stage 1's key is in the +360 table: its base comes from the +444
    // table, from its record or, when none has the key, the last one.
    kit::fill(kSet88, 88 * 3, 0);
    kit::plant32(kSet88 + 88 * 2 + 4, {11});
    psp_write32(CM_DB + DB_SET_T88, kSet88);
    psp_write32(CM_DB + DB_SET_COUNT, 3);
    kit::fill(kSel88, 88 * 3, 0);
    kit::plant32(kSel88 + 88 * 1 + 4, {11});
    psp_write32(kSel88 + 88 * 1 + 32 + 4 * 5, 0x5151);
    psp_write32(kSel88 + 88 * 2 + 32 + 4 * 5, 0x5252);
    psp_write32(CM_DB + DB_SET_RECORDS, kSel88);
    psp_write16(CM_DB + DB_SET_RECORD_COUNT, 3);
    stage(1, 11, 5, 100, 0x7777);
    // Stage 2's key matches no 132-byte record: record 0.
    kit::plant32(ck::block(2), {99, 2, 200});
    psp_write32(rec132(0) + 44 + 8, 0x0F0F);
    for (uint32_t i : {0u, 3u}) psp_write32(kFc + 116 + 36 * i, i == 0 ? 0x80000000 : 1);
    ck::call(0x932EC, {kFc});
    EXPECT_EQ(ck::sg(4), 0x5151u);
    EXPECT_EQ(ck::sg(7), 0x0F0Fu);
    EXPECT_EQ(ck::sg(15), 3u);
    EXPECT_EQ((std::array<uint32_t, 4>{ck::sg(16), ck::sg(17), ck::sg(18), ck::sg(19)}),
              (std::array<uint32_t, 4>{10, 11, 99, 13}));
    EXPECT_EQ((std::array<uint32_t, 4>{ck::sg(20), ck::sg(21), ck::sg(22), ck::sg(23)}),
              (std::array<uint32_t, 4>{1, 0, 0, 1}));
    // The same key no longer in the +444 table's first records: the last.
    psp_write32(kSel88 + 88 * 1 + 4, 0);
    ck::call(0x932EC, {kFc});
    EXPECT_EQ(ck::sg(4), 0x5252u);
}

TEST_F(Tally, TotalsByStageCount) {
    const uint32_t results[4] = {400000, 400000, 300000, 1000};
    for (uint32_t i = 0; i < 4; ++i) stage(i, 10 + i, 0, results[i], 4);
    struct Row {
        uint32_t count;
        bool three, four;
    };
    for (const Row& row : {Row{3, true, false}, Row{4, false, true}, Row{5, false, false}, Row{0, false, false}}) {
        SCOPED_TRACE(row.count);
        psp_write32(kFc + flow::flow_controller::STAGE_COUNT, row.count);
        for (uint32_t n : {12u, 13u, 24u, 25u, 26u, 27u, 14u, 28u, 72u, 74u}) ck::set_sg(n, 0x55);
        ck::set_sg(73, 100);
        ck::call(0x932EC, {kFc});
        // Stage 3 is processed whatever the count.
        EXPECT_EQ(ck::sg(9), 1000u);
        EXPECT_EQ(ck::sg(10), 4u);
        EXPECT_EQ(ck::sg(19), 13u);
        const uint32_t p012 = psp_trunc_w_s(4.0f * 106.25f);
        if (row.three || row.four) {
            EXPECT_EQ(ck::sg(12), 999999u);
            EXPECT_EQ(ck::sg(24), p012);
            EXPECT_EQ(ck::sg(26), psp_trunc_w_s(4.0f * 81.25f));
            EXPECT_EQ(ck::sg(27), row.four ? (uint32_t)psp_trunc_w_s(4.0f * 6.5f) : 0x55u);
            const uint32_t sum = 2 * p012 + ck::sg(26) + (row.four ? ck::sg(27) : 0);
            EXPECT_EQ(ck::sg(13), sum);
            EXPECT_EQ(ck::sg(73), 100 + sum);
        } else {
            for (uint32_t n : {12u, 13u, 24u, 25u, 26u, 27u}) EXPECT_EQ(ck::sg(n), 0x55u) << n;
            EXPECT_EQ(ck::sg(73), 100u + 0x55u);
        }
        for (uint32_t n : {14u, 28u, 72u, 74u}) EXPECT_EQ(ck::sg(n), 0x55u) << n;
    }
}

TEST_F(Tally, Caps) {
    struct Row {
        std::array<uint32_t, 3> points; // as bases with a rate of 1.0
        uint32_t v73, v13, v73_after;
    };
    const Row rows[] = {
        {{4000, 4000, 2000}, 0, 9999, 9999},
        {{3333, 3333, 3333}, 0, 9999, 9999},
        {{3333, 3333, 3332}, 0, 9998, 9998},
        {{10, 5, 5}, 9990, 20, 9999},
        {{0, 0, 0}, 9999, 0, 9999},
        {{5000, 4999, 0}, 9999, 9999, 9999},
        {{9, 0, 0}, 9990, 9, 9999},
        {{8, 0, 0}, 9990, 8, 9998},
    };
    for (const Row& row : rows) {
        for (uint32_t i = 0; i < 3; ++i) stage(i, 10 + i, 0, (uint32_t)-21000, row.points[i]);
        ck::set_sg(73, row.v73);
        ck::call(0x932EC, {kFc});
        EXPECT_EQ(ck::sg(13), row.v13) << row.points[0];
        EXPECT_EQ(ck::sg(73), row.v73_after) << row.points[0];
    }
    // Result values: capped above 999,999 only.
    for (auto [r0, want] : {std::pair{333333u, 999999u}, {333334u, 999999u}, {333332u, 999998u}}) {
        for (uint32_t i = 0; i < 3; ++i) stage(i, 10 + i, 0, i == 0 ? r0 : 333333, 1);
        ck::call(0x932EC, {kFc});
        EXPECT_EQ(ck::sg(12), want) << r0;
    }
    // A negative sum is not capped; a wrapped one is compared signed.
    for (uint32_t i = 0; i < 3; ++i) stage(i, 10 + i, 0, (uint32_t)-5, 1);
    ck::call(0x932EC, {kFc});
    EXPECT_EQ(ck::sg(12), (uint32_t)-15);
}

} // namespace
