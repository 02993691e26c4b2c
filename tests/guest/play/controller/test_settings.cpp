// The settings store through planted layout-variant tables, the record
// column lookup over a synthetic game database, the song callback, and the
// directory's registration table.
#include "controller_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/play/context/exports.h"

#include <cstdio>

namespace {

using cc::call;

constexpr uint32_t kArm2 = 0x0007C078, kArm1 = 0x0007C088, kArm0 = 0x0007C098, kPlain = 0x0007C0A4;

TEST(PlayControllerSettings, StoreThroughVariantTable) {
    // Chart index k reaches word k; each arm and the plain return appear.
    const uint32_t table[7] = {kArm0, kArm1, kArm2, kPlain, kArm2, kArm1, kArm0};
    struct Row { uint32_t chart, want; };
    const Row rows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0x99}, {4, 2}, {5, 1}, {6, 0},
                        {7, 0}, {0xFFFFFFFF, 0}, {0x80000000, 0}};
    for (const Row& c : rows) {
        cc::setup();
        for (uint32_t k = 0; k < 7; ++k) kit::plant32(CTL_VARIANT_TABLE + 4 * k, {table[k]});
        kit::plant32(CTL_VARIANT_TABLE + 4 * 7, {kArm2}); // past the table: never read
        kit::plant32(cc::kSetup + play_context::play_config_record::PLAY_STYLE, {0x99});
        psp_cpu.gpr[PSP_V0] = 0x1234;
        EXPECT_EQ(call(0x0007C03C, {cc::kCtl, 0x4321, c.chart}), 0u) << c.chart;
        EXPECT_EQ(cc::sw(play_context::play_config_record::PLAY_STYLE), c.want) << c.chart;
        EXPECT_EQ(cc::sw(play_context::play_config_record::PLAY_ID), 0x4321u);
        EXPECT_EQ(cc::sw(play_context::play_config_record::CHART_INDEX), c.chart);
    }
}

// A table word past the arms is jumped to with a1 = the settings record.
TEST(PlayControllerSettings, StoreJumpsToOtherTargets) {
    cc::setup();
    const uint32_t other = 0x00A00000;
    uint32_t got_a1 = 0;
    kit::fake(other, 0, [&] { got_a1 = psp_cpu.gpr[PSP_A1]; psp_cpu.gpr[PSP_V0] = 5; });
    kit::plant32(CTL_VARIANT_TABLE + 4 * 6, {other});
    kit::plant32(cc::kSetup + play_context::play_config_record::PLAY_STYLE, {0x99});
    EXPECT_EQ(call(0x0007C03C, {cc::kCtl, 1, 6}), 5u);
    EXPECT_EQ(got_a1, cc::kSetup);
    EXPECT_EQ(cc::sw(play_context::play_config_record::PLAY_STYLE), 0x99u);
}

// The arms entered on their own, as a jump reaches them.
TEST(PlayControllerSettings, ArmsOnTheirOwn) {
    for (auto [arm, want] : std::vector<std::pair<uint32_t, uint32_t>>{
             {kArm2, 2}, {kArm1, 1}, {kArm0, 0}, {kPlain, 0x99}}) {
        cc::setup();
        kit::plant32(cc::kSetup + play_context::play_config_record::PLAY_STYLE, {0x99});
        psp_cpu.gpr[PSP_V0] = 0x1234;
        EXPECT_EQ(call(arm, {0, cc::kSetup}), 0u);
        EXPECT_EQ(cc::sw(play_context::play_config_record::PLAY_STYLE), want) << std::hex << arm;
    }
}

// A three-row database; the query fake positions the copy it is given as
// the real query does (row found: +20 = 0, +28 = the row; else -1).
constexpr uint32_t kRows = 0x09600000;
void plant_database() {
    kit::fill(data_tables::globals::GAME_DATABASE, data_tables::game_database::SIZE, 0x3C);
    kit::plant32(data_tables::globals::GAME_DATABASE, {kRows});
    kit::plant16(data_tables::globals::GAME_DATABASE + data_tables::game_database::T88_COUNT, {3});
    kit::fill(kRows, 3 * 88, 0);
    auto row = [](uint32_t i, uint32_t c2, uint32_t c3, uint32_t c19, uint32_t c20) {
        const uint32_t at = kRows + 88 * i;
        kit::plant32(at + 8, {c2, c3});
        kit::plant32(at + 76, {c19, c20});
    };
    row(0, 10, 11, 0xFFFFFFF0, 7); // key of column 2: 10, column 19: -16
    row(1, 20, 20, 5, 7);          // columns 2 and 3 equal
    row(2, 30, 31, 5, 0);          // column 20 is 0
    cc::g_action[data_tables::QUERY_RECORD] = [] {
        const uint32_t db = psp_cpu.gpr[PSP_A0], col = psp_cpu.gpr[PSP_A1], key = psp_cpu.gpr[PSP_A2];
        psp_write32(db + 20, 0xFFFFFFFF);
        psp_write32(db + 24, 0);
        psp_write32(db + 28, kRows);
        psp_write8(db + 204, 1);
        for (uint32_t i = 0; i < 3 && col < 22; ++i)
            if (psp_read32(kRows + 88 * i + 4 * col) == key) {
                psp_write32(db + 20, 0);
                psp_write32(db + 24, i);
                psp_write32(db + 28, kRows + 88 * i);
                break;
            }
    };
}

TEST(PlayControllerSettings, RecordColumnLookup) {
    struct Row { uint32_t key, column, flag; int16_t setup_key; uint32_t want; };
    const Row rows[] = {
        {10, 2, 0, -16, 11},             // the column after: all four tests pass
        {10, 2, 1, -16, 10},             // flag set
        {10, 2, 0, 16, 10},              // column 19 differs from the setting
        {0xFFFFFFF0, 19, 0, -16, 7},     // column 19 gives column 20
        {0xFFFFFFF0, 19, 0x100, -16, 0xFFFFFFF0},
        {0xFFFFFFF0, 0x10013, 0, -16, 7}, // the column counts as 16 bits
        {20, 2, 0, 5, 20},               // columns 2 and 3 equal
        {30, 2, 0, 5, 30},               // column 20 is 0
        {31, 3, 0, 5, 31},               // another column: the key
        {99, 2, 0, 5, 99},               // no row
        {99, 19, 0, 5, 99},
    };
    for (const Row& c : rows) {
        cc::setup();
        plant_database();
        kit::plant16(cc::kSetup + play_context::play_config_record::LOOKUP_KEY, {(uint16_t)c.setup_key});
        const auto before = kit::bytes(data_tables::globals::GAME_DATABASE, data_tables::game_database::SIZE);
        EXPECT_EQ(call(0x0007C0AC, {cc::kCtl, c.key, c.column, c.flag}), c.want)
            << c.key << " col " << c.column << " flag " << c.flag;
        EXPECT_EQ(kit::bytes(data_tables::globals::GAME_DATABASE, data_tables::game_database::SIZE), before);
        ASSERT_EQ(cc::g_seen.size(), 1u);
        EXPECT_NE(cc::g_seen[0].a0, data_tables::globals::GAME_DATABASE);
        EXPECT_EQ(cc::g_seen[0].a1, (uint32_t)(int32_t)(int16_t)c.column);
        EXPECT_EQ(cc::g_seen[0].a2, c.key);
    }
}

// The query sees a whole copy of the database on the stack.
TEST(PlayControllerSettings, LookupQueriesAStackCopy) {
    cc::setup();
    plant_database();
    std::vector<uint8_t> seen;
    uint32_t sp = 0, copy = 0;
    cc::g_action[data_tables::QUERY_RECORD] = [&] {
        copy = psp_cpu.gpr[PSP_A0];
        sp = psp_cpu.gpr[PSP_SP];
        seen = kit::bytes(copy, data_tables::game_database::SIZE);
        psp_write32(copy + 20, 0xFFFFFFFF);
    };
    const auto want = kit::bytes(data_tables::globals::GAME_DATABASE, data_tables::game_database::SIZE);
    EXPECT_EQ(call(0x0007C0AC, {cc::kCtl, 5, 2, 0}), 5u);
    EXPECT_EQ(seen, want);
    EXPECT_GE(copy, sp);
    EXPECT_LE(copy + data_tables::game_database::SIZE, kit::kStackTop);
}

TEST(PlayControllerSettings, SongCallbackForwards) {
    cc::setup();
    kit::plant32(play_scene::globals::SUBOBJECT_SLOT_1, {0x09700000});
    call(0x0007C1D4, {0x11, 0x22});
    ASSERT_EQ(cc::g_seen.size(), 1u);
    EXPECT_EQ(cc::g_seen[0].fn, play_context::AUDIO_CLOCK_STEP);
    EXPECT_EQ(cc::g_seen[0].a0, 0x09700000u);
    EXPECT_EQ(cc::g_seen[0].a1, 0x11u);
    EXPECT_EQ(cc::g_seen[0].a2, 0x22u);
}

TEST(PlayControllerTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_play_controller_table();
    kit::expect_table_resolves(t.rows, t.count);
}

TEST(PlayControllerTable, ContinuationsWithoutStateEndTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (uint32_t e : {0x7BE94u, 0x7C0F0u, 0x7B904u, 0x7A348u}) {
        char want[32];
        std::snprintf(want, sizeof want, "0x%08X", e);
        EXPECT_DEATH(
            {
                cc::setup();
                kit::call(e, {cc::kCtl});
            },
            want)
            << std::hex << e;
    }
}

} // namespace
