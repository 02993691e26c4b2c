// Life gauge, grade recorders with note tally and combo, score rate and
// charge meter.
#include "judge_kit.h"
#include "guest/play/context/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/lanes/exports.h"

using namespace jk;

namespace {

// Sets the gauge word alone. The segment count keeps its old value until the next update derives
// it again.
void gauge_at(uint32_t p, int32_t g) { psp_write32(res(p, PR_GAUGE), (uint32_t)g); }
int32_t gauge(uint32_t p) { return (int32_t)psp_read32(res(p, PR_GAUGE)); }
int32_t segments(uint32_t p) { return (int32_t)psp_read32(res(p, PR_SEGMENTS)); }
// One byte per player, packed side by side, unlike the per-player records that res() addresses.
uint32_t full(uint32_t p) { return psp_read8(kPsr + play_context::play_state_record::PLAYER_FULL + p); }
// Argument order is delta, player, grade. The delta is passed as a 32-bit word, but the routine
// uses its low 16 bits as a signed number.
void update(uint32_t delta, uint32_t p, uint32_t g) { call(0x84874, {kJ, delta, p, g}); }

} // namespace

// The gauge runs from 0 to 1024 and the segments are gauge / 42, rounded down. Reaching segment 24
// snaps the gauge to 1024: 1000 + 10 = 1010, and 1010 / 42 = 24. At 1007 the quotient is 23 and
// nothing snaps. A loss from the full gauge counts from 1008 = 24 * 42, so -17 leaves 991 and -204
// leaves 804. Results below zero stop at 0.
TEST_F(JudgeTest, GaugeUpdateEdges) {
    const struct { int32_t start; uint32_t delta; uint32_t grade; uint8_t sub; int32_t gauge, seg; uint32_t full; } rows[] = {
        {1024, (uint32_t)-17, 1, 0, 991, 23, 0},
        {1000, 10, 4, 0, 1024, 24, 1},
        {1007, 0, 4, 0, 1007, 23, 0},
        {1008, 0, 4, 0, 1024, 24, 1},
        {30, (uint32_t)-51, 1, 0, 0, 0, 0},
        {100, 0x00012345, 4, 0, 1024, 24, 1},   // +0x2345
        {100, 0x0000FFCD, 1, 0, 49, 1, 0},      // -51
        {1024, 0, 4, 1, 1024, 24, 0},           // sub-state: never full
        {1024, (uint32_t)-204, 0, 0, 804, 19, 0},
        {1100, 0, 4, 0, 1024, 24, 1},
    };
    for (auto row : rows) {
        psp_write8(kPsr + play_context::play_state_record::SUB_STATE, row.sub);
        gauge_at(2, row.start);
        // A value that is neither 0 nor 1, so the check shows that each update writes the flag,
        // also when the result is not full.
        psp_write8(kPsr + play_context::play_state_record::PLAYER_FULL + 2, 0x55);
        update(row.delta, 2, row.grade);
        EXPECT_EQ(gauge(2), row.gauge) << row.start << " " << row.delta;
        EXPECT_EQ(segments(2), row.seg) << row.start << " " << row.delta;
        EXPECT_EQ(full(2), row.full) << row.start << " " << row.delta;
    }
}

// In play mode 3 the gains are fixed: grades 4 and 3 add 2 whatever delta is passed, and grades 2
// and 5 add nothing. Grade 1 costs 35 where 17 was passed, while grade 0 takes its delta of -204
// unchanged.
TEST_F(JudgeTest, GaugeCourseModeAndSuddenLoss) {
    kit::plant32(flow::globals::PLAY_MODE, {3});
    const struct { uint32_t grade; uint32_t delta; int32_t gauge; } course[] = {
        {4, 100, 502}, {3, 100, 502}, {2, 100, 500}, {1, (uint32_t)-17, 465}, {5, 100, 500}, {0, (uint32_t)-204, 296},
    };
    for (auto row : course) {
        gauge_at(0, 500);
        update(row.delta, 0, row.grade);
        EXPECT_EQ(gauge(0), row.gauge) << row.grade;
    }
    // Back to mode 0, because the course amounts would otherwise hide the effect of the flag set
    // next.
    kit::plant32(flow::globals::PLAY_MODE, {0});
    // With this flag grade 1 empties the gauge whatever the delta, even -1. Grade 0 still loses
    // just its delta. The + 4 picks the second flag word and not player 1: the recorder test sets
    // the same word for player 0.
    psp_write32(kPsr + play_context::play_state_record::FLAG_WORDS + 4, 0x400000);
    const struct { int32_t start; uint32_t delta; uint32_t grade; int32_t gauge; } loss[] = {
        {1024, (uint32_t)-1, 1, 0}, {500, (uint32_t)-17, 1, 0}, {500, 20, 4, 520}, {500, (uint32_t)-204, 0, 296},
    };
    for (auto row : loss) {
        gauge_at(1, row.start);
        update(row.delta, 1, row.grade);
        EXPECT_EQ(gauge(1), row.gauge) << row.start << " " << row.grade;
    }
}

// The reset gives each player 256 and 256 / 42 = 6 segments and leaves the full flags as they
// were. In mode 3 player 0 starts full instead, or takes over the values of an earlier record.
TEST_F(JudgeTest, GaugeResetAndCourseCarryOver) {
    for (uint32_t p = 0; p < 4; ++p) gauge_at(p, 77);
    kit::fill(kPsr + play_context::play_state_record::PLAYER_FULL, 4, 9);
    call(0x84EF8, {kJ});
    for (uint32_t p = 0; p < 4; ++p) {
        EXPECT_EQ(gauge(p), 256);
        EXPECT_EQ(segments(p), 6);
    }
    EXPECT_EQ(kit::bytes(kPsr + play_context::play_state_record::PLAYER_FULL, 4), std::vector<uint8_t>(4, 9));
    kit::plant32(flow::globals::PLAY_MODE, {3});
    call(0x84EF8, {kJ});
    EXPECT_EQ(gauge(0), 1024);
    EXPECT_EQ(segments(0), 24);
    EXPECT_EQ(gauge(1), 256);
    kit::plant32(kProgress + 112, {2});
    // The word 2 at kProgress + 112 selects record 1, one less, and records are 40 bytes apart.
    // Gauge and segments are stored as a pair, and 700 / 42 = 16 keeps that pair consistent.
    kit::plant32(play_flow_a::globals::PLAY_RECORD_SLOTS + 40, {700, 16}); // record 1
    call(0x84EF8, {kJ});
    EXPECT_EQ(gauge(0), 700);
    EXPECT_EQ(segments(0), 16);
}

// The dispatcher picks a recorder from the low bits of the code. The run 4, 4, 3, 1, 2 builds a
// combo of 3, breaks it at grade 1 and ends at 1, so the current and the best combo differ. The
// tally counts the four grades above 1 and skips grade 1 itself.
TEST_F(JudgeTest, DispatcherRecordsCountsTallyAndCombo) {
    g_answer[play_context::NOTE_TOTAL] = 1000;
    gauge_at(1, 500);
    for (uint32_t code : {4u, 4u, 3u, 1u, 2u}) call(0x84D54, {kJ, code, 1});
    // The layouts differ: combo and tally are 8 bytes apart per player, the 16-bit best combo is 2
    // bytes apart. Each offset here is that of player 1.
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::COMBO + 8), 1u);
    EXPECT_EQ(psp_read16(kPsr + play_context::play_state_record::BEST_COMBO16 + 2), 3u);
    EXPECT_EQ(psp_read32(res(1, PR_BEST_COMBO)), 3u);
    EXPECT_EQ(psp_read16(res(1, PR_GRADE4)), 2u);
    EXPECT_EQ(psp_read16(res(1, PR_GRADE3)), 1u);
    EXPECT_EQ(psp_read16(res(1, PR_GRADE2)), 1u);
    EXPECT_EQ(psp_read16(res(1, PR_GRADE1)), 1u);
    EXPECT_EQ(psp_read16(kPsr + play_context::play_state_record::GRADE_COUNTS + 8), 4u);
    // With 1000 notes the grades 4 and 3 give 3 each, grade 2 gives 1 and grade 1 costs 17, so the
    // gauge ends at 493.
    EXPECT_EQ(gauge(1), 500 + 3 + 3 + 3 - 17 + 1);
    EXPECT_EQ(psp_read8(kLanes + 174 + 1), 4u);   // the best grade only rises
    // Codes with other low bits: 0x14 is 4; 0, 7 and 0x25 nothing.
    for (uint32_t code : {0u, 7u, 0x25u}) call(0x84D54, {kJ, code, 1});
    EXPECT_EQ(psp_read16(kPsr + play_context::play_state_record::GRADE_COUNTS + 8), 4u);
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::COMBO + 8), 1u);
    call(0x84D54, {kJ, 0x14, 1});
    EXPECT_EQ(psp_read16(res(1, PR_GRADE4)), 3u);
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::COMBO + 8), 2u);
    // Order of a grade-4 recording: total, gauge flag test, best grade.
    clear_calls();
    call(0x84A4C, {kJ, 1});
    EXPECT_EQ(log_of({play_context::NOTE_TOTAL, play_draw::FLAGS_TEST, play_lanes::LATCH_BEST_GRADE}),
              (std::vector<uint32_t>{play_context::NOTE_TOTAL, play_draw::FLAGS_TEST, play_lanes::LATCH_BEST_GRADE}));
    EXPECT_EQ(arg(play_context::NOTE_TOTAL, 0, 0), kSub1);
}

TEST_F(JudgeTest, RecorderDeltasAndPenalties) {
    // The total note count steers the gains: grade 4 gives 3 at 1000 notes and 2 at 2000, and a
    // total of 0 still gives 2. Losses do not depend on it. Flag 0x100000 triples them, -17 to -51
    // and -51 to -153, and both flag bits together multiply by 27: 17 * 27 = 459.
    const struct { uint32_t fn; uint32_t total; uint32_t flags; int32_t change; uint32_t count_field; } rows[] = {
        {0x84A4C, 1000, 0, 3, PR_GRADE4}, {0x84B10, 1000, 0, 3, PR_GRADE3}, {0x84BD4, 1000, 0, 1, PR_GRADE2},
        {0x84A4C, 2000, 0, 2, PR_GRADE4}, {0x84BD4, 2000, 0, 1, PR_GRADE2}, {0x84A4C, 0, 0, 2, PR_GRADE4},
        {0x84BD4, 100, 0, 15, PR_GRADE2}, {0x84CA4, 0, 0x100000, -51, PR_GRADE1},
        {0x84E3C, 0, 0, -51, PR_MISSES}, {0x84E3C, 0, 0x100000, -153, PR_MISSES},
        {0x84CA4, 0, 0x300000, -459, PR_GRADE1},
    };
    for (auto row : rows) {
        g_answer[play_context::NOTE_TOTAL] = row.total;
        psp_write32(kPsr + play_context::play_state_record::FLAG_WORDS + 4, row.flags);
        gauge_at(0, 600);
        // Cleared for each row, since several rows share a counter and the check expects exactly
        // one increment.
        psp_write16(res(0, row.count_field), 0);
        call(row.fn, {kJ, 0});
        EXPECT_EQ(gauge(0), 600 + row.change) << std::hex << row.fn << " " << row.total;
        EXPECT_EQ(psp_read16(res(0, row.count_field)), 1u) << std::hex << row.fn;
    }
    // The loss of 51 * 27 = 1377 is larger than the whole gauge, so this checks the stop at 0
    // under the strongest penalty.
    psp_write32(kPsr + play_context::play_state_record::FLAG_WORDS + 4, 0x300000);
    gauge_at(0, 1024);
    call(0x84E3C, {kJ, 0});
    EXPECT_EQ(gauge(0), 0);
    // A miss counts in the tally, resets the combo and raises the best grade to 1; grade 1 keeps the tally.
    psp_write32(kPsr + play_context::play_state_record::COMBO, 9);
    psp_write16(kPsr + play_context::play_state_record::GRADE_COUNTS, 0);
    psp_write8(kLanes + 174, 0);
    call(0x84E3C, {kJ, 0});
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::COMBO), 0u);
    EXPECT_EQ(psp_read16(kPsr + play_context::play_state_record::GRADE_COUNTS), 1u);
    EXPECT_EQ(psp_read8(kLanes + 174), 1u);
    psp_write32(kPsr + play_context::play_state_record::COMBO, 9);
    call(0x84CA4, {kJ, 0});
    EXPECT_EQ(psp_read16(kPsr + play_context::play_state_record::GRADE_COUNTS), 1u);
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::COMBO), 0u);
}

// Recording is suppressed when SUB_STATE is 5 and CLEARED_BYTE is set, both at once. Each recorder
// and the dispatcher then return without changing the play state and without asking for the note
// total.
TEST_F(JudgeTest, SuppressionStopsRecordingButNotTheBestCombo) {
    psp_write8(kPsr + play_context::play_state_record::SUB_STATE, 5);
    psp_write8(kSetup + play_context::play_config_record::CLEARED_BYTE, 1);
    gauge_at(0, 500);
    // Compares the whole play state and not single fields, so a stray write to a counter this test
    // does not name is caught too.
    const std::vector<uint8_t> before = kit::bytes(kPsr, 880);
    for (uint32_t fn : {0x84A4Cu, 0x84B10u, 0x84BD4u, 0x84CA4u, 0x84E3Cu}) call(fn, {kJ, 0});
    call(0x84D54, {kJ, 4, 0});
    EXPECT_EQ(kit::bytes(kPsr, 880), before);
    EXPECT_EQ(count(play_context::NOTE_TOTAL) + count(play_draw::SCALED_AMOUNT), 0u);
    psp_write32(kPsr + play_context::play_state_record::COMBO, 5);
    // The combo routine stops counting but still copies the current combo into both best-combo
    // fields, so a combo reached before the suppression is not lost.
    call(0x8478C, {kJ, 0});
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::COMBO), 5u);
    EXPECT_EQ(psp_read16(kPsr + play_context::play_state_record::BEST_COMBO16), 5u);
    EXPECT_EQ(psp_read32(res(0, PR_BEST_COMBO)), 5u);
    // Either condition alone does not suppress.
    psp_write8(kSetup + play_context::play_config_record::CLEARED_BYTE, 0);
    call(0x8478C, {kJ, 0});
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::COMBO), 6u);
    psp_write8(kSetup + play_context::play_config_record::CLEARED_BYTE, 1);
    psp_write8(kPsr + play_context::play_state_record::SUB_STATE, 4);
    call(0x8478C, {kJ, 0});
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::COMBO), 7u);
}

// With sw 1 the weights are 100000, 50000 and 10000 for c4, c3 and c2, each divided by the total.
// Every term is rounded down by itself: for 1, 1, 1 out of 3 that is 33333 + 16666 + 3333 = 53332,
// not 53333. With sw 0 the weighting differs, as the sw 1 weights would give 55000 for that row
// and not 75000. A total of 0 yields -1.
TEST_F(JudgeTest, RateFormula) {
    const struct { uint32_t total, c4, c3, c2, sw; int32_t rate; } rows[] = {
        {200, 200, 0, 0, 1, 100000}, {200, 100, 100, 0, 1, 75000}, {200, 0, 0, 200, 1, 10000},
        {3, 1, 1, 1, 1, 53332}, {200, 50, 100, 100, 0, 75000}, {0, 0, 0, 0, 1, -1}, {0, 0, 0, 0, 0, -1},
        {100000, 21475, 0, 0, 1, (int32_t)((uint32_t)(21475u * 100000u)) / 100000},
    };
    for (auto row : rows) {
        // The last row keeps the 32-bit wrap of the product: 21475 * 100000 = 2147500000 is above
        // the signed maximum, turns negative and gives -21474. Its expected value is multiplied
        // unsigned because signed overflow is undefined in C++.
        const uint32_t v = kit::call(0x84FBC, {0, row.total, row.c4, row.c3, row.c2, row.sw});
        EXPECT_EQ((int32_t)v, row.rate) << row.total << " " << row.c4;
    }
}

// The play kind decides how many players get a rate: four for kind 2, two for kind 3 and one for
// the others, including the unknown kind 9. Player p has 10 * (p + 1) grade-4 notes out of 100,
// hence 10000 * (p + 1).
TEST_F(JudgeTest, RatesPerPlayKind) {
    psp_write32(kPsr + play_context::play_state_record::NOTE_TOTAL, 100);
    psp_write8(kPsr + play_context::play_state_record::FLOW_C_STARTED, 1);
    for (uint32_t p = 0; p < 4; ++p) psp_write16(res(p, PR_GRADE4), 10 * (p + 1));
    const struct { uint8_t kind; uint32_t scored; } rows[] = {{0, 1}, {1, 1}, {2, 4}, {3, 2}, {9, 1}};
    for (auto row : rows) {
        // A marker no rate here can equal, so players outside the count are seen to be left alone
        // and not set to zero.
        for (uint32_t p = 0; p < 4; ++p) psp_write32(res(p, PR_RATE), 0xAAAA);
        psp_write8(kPsr + play_context::play_state_record::PLAY_STATE, row.kind);
        call(0x85084, {kJ});
        for (uint32_t p = 0; p < 4; ++p)
            EXPECT_EQ(psp_read32(res(p, PR_RATE)), p < row.scored ? 10000 * (p + 1) : 0xAAAAu) << (int)row.kind << p;
    }
    psp_write32(res(0, PR_RATE), 0xAAAA);
    // With no notes the routine leaves the old rate in place and does not store the formula's -1.
    psp_write32(kPsr + play_context::play_state_record::NOTE_TOTAL, 0);
    call(0x85084, {kJ});
    EXPECT_EQ(psp_read32(res(0, PR_RATE)), 0xAAAAu);
    psp_write32(kPsr + play_context::play_state_record::NOTE_TOTAL, 100);
    psp_write8(kPsr + play_context::play_state_record::SUB_STATE, 5);
    psp_write8(kSetup + play_context::play_config_record::CLEARED_BYTE, 1);
    call(0x85084, {kJ});
    EXPECT_EQ(psp_read32(res(0, PR_RATE)), 0xAAAAu);
}

// The three steps are the gains for grades 4, 3 and 2. The player's slot byte scales them: 0 gives
// 70 percent (30 to 21), 2 and 4 give 130 percent (30 to 39), and other values leave the step as
// it is. Codes count by their low bits, so 0x12 gains like 2.
TEST_F(JudgeTest, ChargeMeterGain) {
    kit::plant32(kPsr + play_context::play_state_record::GAUGE_STEPS, {30, 20, 10});
    const struct { uint32_t code; uint8_t cls; int32_t gain; } rows[] = {
        {4, 1, 30}, {4, 0, 21}, {4, 2, 39}, {4, 4, 39}, {4, 3, 30}, {4, 9, 30}, {3, 1, 20}, {2, 1, 10},
        {0x12, 1, 10}, {1, 1, 0}, {0, 1, 0}, {0x25, 1, 0}, {0x14, 0, 21},
    };
    for (auto row : rows) {
        psp_write32(kPsr + play_context::play_state_record::GAUGE + 4, 100);
        psp_write8(kPsr + play_context::play_state_record::SLOT_BYTES + 1, row.cls);
        call(0x85134, {kJ, row.code, 1});
        EXPECT_EQ((int32_t)psp_read32(kPsr + play_context::play_state_record::GAUGE + 4), 100 + row.gain)
            << row.code << " " << (int)row.cls;
    }
    psp_write8(kPsr + play_context::play_state_record::SLOT_BYTES + 1, 1);
    // 3060 + 30 would be 3090, but the meter stops at 3072 = 3 * 1024, three full slots.
    psp_write32(kPsr + play_context::play_state_record::GAUGE + 4, 3060);
    call(0x85134, {kJ, 4, 1});
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::GAUGE + 4), 3072u);
    for (uint32_t lock :
         {play_context::play_state_record::BADGE_SWITCHES, play_context::play_state_record::BADGE_SWITCH_B}) {
        psp_write32(kPsr + play_context::play_state_record::GAUGE + 4, 0);
        // Either switch byte of the player freezes the meter by itself. It is cleared again at the
        // end of the pass so that the second switch is tested alone.
        psp_write8(kPsr + lock + 1, 1);
        call(0x85134, {kJ, 4, 1});
        EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::GAUGE + 4), 0u);
        psp_write8(kPsr + lock + 1, 0);
    }
}

// In play kind 1 the step of 500 is scaled by a factor that depends on the id in the current slot
// and on the save byte stored for that id. For id 5, byte 99 gives 110 percent (550) and byte 0
// gives 75 percent (375); for id 87 the same bytes give 525 and 250.
TEST_F(JudgeTest, ChargeBonusFactorOfTheSlot) {
    kit::plant32(kPsr + play_context::play_state_record::GAUGE_STEPS, {500, 0, 0});
    psp_write8(kPsr + play_context::play_state_record::PLAY_STATE, 1);
    psp_write8(kPsr + play_context::play_state_record::SLOT_BYTES, 1);
    // The position of player 0 is its meter: 1024 units per slot.
    constexpr uint32_t kStartAt = 2 * 1024 + 5;   // slot 2
    const struct { int16_t id; int8_t save; int32_t gain; uint32_t refused; } rows[] = {
        {5, 45, 500, 0}, {5, 99, 550, 0}, {5, 0, 375, 0}, {5, 20, 450, 0}, {5, 60, 525, 0},
        {5, 100, 250, 0}, {5, 127, 350, 0}, {5, -19, 375, 0}, {5, -20, 500, 1},
        {87, 45, 500, 0}, {87, 99, 525, 0}, {87, 0, 250, 0}, {0, 0, 250, 0}, {88, 60, 515, 0}, {94, 20, 350, 0},
        {87, -80, 450, 0}, {87, -119, 375, 0}, {87, -120, 500, 1}, {87, 100, 500, 1},
    };
    for (auto row : rows) {
        // The guard counter keeps growing over the rows, so the check uses the difference. A
        // refused save byte raises it by one and leaves the gain at the plain 500.
        const uint32_t before = judge_guard_count(JG_GUARD_SAVE_BYTE);
        // Ids are halfwords, so + 4 is the entry of slot 2.
        psp_write16(kSetup + play_context::play_config_record::SLOT_IDS + 4, (uint16_t)row.id);
        psp_write8(kProgress + 6480 + (uint32_t)(int32_t)row.id, (uint8_t)row.save);
        psp_write32(kPsr + play_context::play_state_record::GAUGE, kStartAt);
        call(0x85134, {kJ, 4, 0});
        EXPECT_EQ((int32_t)psp_read32(kPsr + play_context::play_state_record::GAUGE), (int32_t)kStartAt + row.gain)
            << row.id << " " << (int)row.save;
        EXPECT_EQ(judge_guard_count(JG_GUARD_SAVE_BYTE) - before, row.refused) << row.id << " " << (int)row.save;
    }
    // Outside linked play no slot counts.
    psp_write8(kPsr + play_context::play_state_record::PLAY_STATE, 0);
    psp_write32(kPsr + play_context::play_state_record::GAUGE, kStartAt);
    call(0x85134, {kJ, 4, 0});
    EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::GAUGE), kStartAt + 500u);
}

// The meters are two rows of four words, and a player owns one word in each. Emptying player 2
// clears words 2 and 6 and no other.
TEST_F(JudgeTest, ChargeEmptyingOnePlayer) {
    kit::plant32(kPsr + play_context::play_state_record::GAUGE, {11, 22, 33, 44, 55, 66, 77, 88});
    call(0x85390, {kJ, 0x10002});   // low 16 bits: player 2
    const uint32_t want[8] = {11, 22, 0, 44, 55, 66, 0, 88};
    for (uint32_t k = 0; k < 8; ++k)
        EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::GAUGE + 4 * k), want[k]) << k;
}
