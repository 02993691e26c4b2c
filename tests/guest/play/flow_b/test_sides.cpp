// The computer sides: opponent table lookups and blocks, the per-frame
// driver, the player event slots and the tally rows with their totals.
#include "flow_b_kit.h"
#include "guest/files/manager/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/judge/exports.h"

using namespace fb;

namespace {

// The three tables share one planted region and must not overlap. The index table's 107 rows of
// 214 bytes run from 0x1000 to 0x6972, below the curve at 0x8000, and the curve's 0x400 bytes end
// well below the scale rows at 0xA000.
constexpr uint32_t kIndex = kTables + 0x1000, kCurve = kTables + 0x8000, kScale = kTables + 0xA000;

// Gives each test zeroed lookup tables and mode 2, the mode in which the driver runs. Tests then
// plant just the keys they need, and several call SetUp() again midway to restart from this state.
class FlowBSides : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        id_lookups();
        set_mode(2);
        // The lookups find their tables through these three consecutive words. Tests that do not
        // run the builder depend on them being planted here.
        kit::plant32(kCtrl + FB_INDEX_TABLE, {kIndex, kCurve, kScale});
        kit::fill(kIndex, 214 * 107, 0);
        kit::fill(kCurve, 0x400, 0);
        kit::fill(kScale, 8 * 107, 0);
        kit::plant32(kCtrl + FB_ACTION_TABLE, {kTables});
        kit::fill(kTables, 240, 0);
    }
    // A row is 107 halfwords, so cell (3, 7) lies at byte 3 * 214 + 2 * 7 = 656. The cast keeps
    // the bit pattern: -1 is planted as 0xFFFF.
    void index(uint32_t row, uint32_t col, int16_t v) { kit::plant16(kIndex + 214 * row + 2 * col, {(uint16_t)v}); }
};

// A sparse index table: row keys in column 0, part keys in row 0.
TEST_F(FlowBSides, IndexAndScaleLookups) {
    index(3, 0, 1);
    index(5, 0, -1);
    index(0, 7, 500);
    index(0, 9, 5);
    index(0, 106, 600);
    index(3, 7, 20);
    index(5, 9, 33);
    index(3, 106, 44);
    index(6, 0, 1);        // a later duplicate row key loses
    index(6, 7, 99);
    // A scale row is 8 bytes with its key in the first halfword, so part 500 is found in row 4 and
    // part 5 in row 2. A part with no row gives 106, the number of the last row.
    kit::plant16(kScale + 8 * 4, {500, 7, 0xFFF8, 9});
    kit::plant16(kScale + 8 * 2, {5});
    // Row 0 has word 0 = 0: a miss in column 19 makes the first query's status -1.
    g_rows = {Row{{{19, 999}}, 0}, Row{{{19, 500}}}, Row{{{19, 600}, {20, 601}}}, Row{{{19, 5}}}};
    plant_rows();
    struct Case { uint32_t row_key, part; uint32_t index; uint32_t scale; size_t queries; };
    // Trace of the first case: row key 1 is found in row 3, part 500 in column 7, and cell (3, 7)
    // holds 20. The alias case turns 601 into 600, which heads column 106, and cell (3, 106) holds
    // 44.
    const Case cases[] = {
        {1, 500, 20, 4, 1},                // direct key: one query
        {0xFFFF, 5, 33, 2, 1},             // row key -1
        {1, 601, 44, 106, 2},              // alias: column 20's record gives column 19
        {1, 0x10005, 0, 106, 2},           // no column; the scale row of key 5 is searched by the low half
        {77, 500, 0, 4, 1},                // no row key: 0
    };
    for (const Case& c : cases) {
        // Cleared for each case so that entry 0 is this case's first query. The size is checked
        // before the scale lookup runs, so it counts the index lookup alone.
        g_queries.clear();
        // Both lookups go through the shared game database, so its 476 bytes are compared around
        // the pair to catch any state left behind.
        const auto db = kit::bytes(data_tables::globals::GAME_DATABASE, 476);
        EXPECT_EQ(call(0x7F7CC, {kCtrl, c.row_key, c.part}), c.index) << c.part;
        EXPECT_EQ(g_queries.size(), c.queries) << c.part;
        EXPECT_EQ(g_queries[0], (std::pair<uint32_t, uint32_t>{19, c.part}));
        EXPECT_EQ(call(0x7F8E0, {kCtrl, c.part}), c.scale) << c.part;
        EXPECT_EQ(kit::bytes(data_tables::globals::GAME_DATABASE, 476), db);
    }
    // 0x10005 normalises through row 0 (status -1) to its column 19, 999: no scale row.
    kit::plant16(kScale + 8 * 9, {(uint16_t)999});
    // The same argument gave 106 before row 9 was planted with 999. The 9 shows that the part
    // really was translated to 999 and not just missed.
    EXPECT_EQ(call(0x7F8E0, {kCtrl, 0x10005}), 9u);
    // With a found first query the key stays 0x10005: its low half finds the
    // scale row of key 5, while no column (sign-extended 5) matches it.
    g_rows[0].word0 = 1;
    plant_rows();
    EXPECT_EQ(call(0x7F8E0, {kCtrl, 0x10005}), 2u);
    EXPECT_EQ(call(0x7F7CC, {kCtrl, 0xFFFF, 0x10005}), 0u);
    // The control for the line above: with the same row key, plain 5 matches column 9 and gives
    // 33, so the 0 is due to the high half of 0x10005.
    EXPECT_EQ(call(0x7F7CC, {kCtrl, 0xFFFF, 5}), 33u);
}

// The low half of play id 0x30001 is row key 1, and with part 500 that leads to cell (3, 7), so
// each side's curve starts at halfword 20. From there the curve is six runs of eleven entries:
// triggers, thresholds, then one run for each of the four values.
TEST_F(FlowBSides, BuilderFillsOneBlockPerComputerSide) {
    index(3, 0, 1);
    index(0, 7, 500);
    index(3, 7, 20);
    for (int e = 0; e < 66; ++e) kit::plant16(kCurve + 2 * (20 + e), {(uint16_t)(e * 3 - 50)});
    // These overrides test sign and width. Entry 22 becomes the starting value -3 * 10 = -30,
    // while entries 12 and 23 both become 40000, which fits a 32-bit threshold but not a 16-bit
    // change.
    kit::plant16(kCurve + 2 * (20 + 22), {(uint16_t)-3});
    kit::plant16(kCurve + 2 * (20 + 12), {4000});
    kit::plant16(kCurve + 2 * (20 + 23), {4000});
    kit::plant16(kScale + 8 * 4, {500, 7, 0xFFF8, 9});
    g_rows = {Row{{{19, 999}}}, Row{{{19, 500}}}};
    plant_rows();
    set_players(4);
    kit::plant32(kRoster + play_context::play_config_record::PLAY_ID, {0x30001});
    for (uint32_t k = 1; k < 4; ++k) kit::plant32(kRoster + play_context::play_config_record::PLAYERS + 80 * k, {500});
    // The fake returns its second argument plus 0x10, and the words planted at kCtrl + 28 are each
    // 0x10 too low. The table words come out right only if the builder passes those words on and
    // stores what it gets back.
    g_action[files_manager::DATA] = [] { psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A1] + 0x10; };
    kit::plant32(kCtrl + 28, {kIndex - 0x10, kCurve - 0x10, kScale - 0x10});
    const kit::Untouched blocks(kCtrl + FB_BLOCKS, FB_BLOCKS_SIZE);
    const kit::Untouched pool(kCtrl + FB_ACTIONS, 1920);
    call(0x7FB5C, {kCtrl});
    // The blocks, then the three table words right after them; the pool to its last byte.
    blocks.expect_only({{0, FB_BLOCKS_SIZE}, {FB_INDEX_TABLE - FB_BLOCKS, 12}});
    pool.expect_only({{0, 1920}});
    EXPECT_EQ(psp_read32(kCtrl + FB_INDEX_TABLE), kIndex);
    EXPECT_EQ(psp_read32(kCtrl + FB_SCALE_TABLE), kScale);
    EXPECT_EQ(kit::bytes(kCtrl + FB_ACTIONS, 1920), std::vector<uint8_t>(1920, 0));
    // The image of one block.
    std::vector<uint8_t> want(236, 0);
    // Values go in low byte first. In put32 the shift keeps the sign, so -256 gets 0xFFFF as its
    // upper half.
    auto put16 = [&](uint32_t at, int32_t v) { want[at] = (uint8_t)v; want[at + 1] = (uint8_t)(v >> 8); };
    auto put32 = [&](uint32_t at, int32_t v) { put16(at, v); put16(at + 2, v >> 16); };
    // Must mirror the curve planted above, overrides included, or the expected image no longer
    // matches the input.
    auto e = [](int n) { return n == 22 ? -3 : n == 12 || n == 23 ? 4000 : n * 3 - 50; };
    put16(OB_ROW, 1);
    put32(OB_PART, 500);
    put16(OB_CURVE, 20);
    // Entry 0 of each value run, times ten, is the starting value: entries 22, 33, 44 and 55 give
    // -30, 490, 820 and 1150.
    for (int m = 0; m < 4; ++m) put16(OB_VALUES + 2 * m, 10 * e(22 + 11 * m));
    // Step j takes entry j of every run. For j = 1 the trigger is e(1) = -47, unscaled, and the
    // threshold is 10 * e(12) = 40000. Entries 0 and 11, the heads of the trigger and threshold
    // runs, do not appear in the block.
    for (int j = 1; j <= 10; ++j) {
        const uint32_t s = OB_STEPS + 16 * (j - 1);
        put32(s, 10 * e(11 + j));
        put16(s + 4, e(j));
        for (int m = 0; m < 4; ++m) put16(s + 6 + 2 * m, 10 * e(22 + 11 * m + j));
    }
    // The limits are 8 bytes apart with zero words between them. Each is a scale halfword times
    // 32, the amount a timer gains in a frame, so 7 becomes 224, or seven frames.
    put32(OB_LIMITS, 32 * 7);
    put32(OB_LIMITS + 8, 32 * -8);
    put32(OB_LIMITS + 16, 32 * 9);
    for (uint32_t k = 1; k < 4; ++k) EXPECT_EQ(kit::bytes(block(k), 236), want) << k;
    // Literal values guard against a mistake shared by the helper lambdas and the builder. The
    // last one is the 16-bit wrap: 40000 - 65536 = -25536.
    EXPECT_EQ(s16(block(1) + OB_VALUES), -30);
    EXPECT_EQ((int32_t)psp_read32(block(1) + OB_STEPS), 40000);
    EXPECT_EQ(s16(block(1) + OB_STEPS + 6), -25536);
    // Four players use blocks 1 to 3, so the fourth block must stay as cleared.
    EXPECT_EQ(kit::bytes(block(4), 236), std::vector<uint8_t>(236, 0));
    // Count 1: blocks and pool zeroed, no fill.
    SetUp();
    set_players(1);
    const kit::Untouched alone(kCtrl + FB_BLOCKS, FB_BLOCKS_SIZE);
    call(0x7FB5C, {kCtrl});
    alone.expect_only({{0, FB_BLOCKS_SIZE}, {FB_INDEX_TABLE - FB_BLOCKS, 12}});
    EXPECT_EQ(kit::bytes(kCtrl + FB_BLOCKS, 944), std::vector<uint8_t>(944, 0));
    EXPECT_TRUE(g_queries.empty());
}

// A roster of five: the fourth block is never filled, nothing past it is written.
TEST_F(FlowBSides, FivePlayersFillOnlyThreeBlocks) {
    set_players(5);
    kit::fill(kCtrl + FB_INDEX_TABLE, 12, 0);
    kit::plant32(kCtrl + FB_INDEX_TABLE, {kIndex, kCurve, kScale});
    // Handles 1 to 3 are answered from the live table words. If clearing the blocks ran on into
    // those words before they were resolved, the builder would be handed 0 and the kIndex check
    // below would fail.
    g_action[files_manager::DATA] = [] { psp_cpu.gpr[PSP_V0] = psp_read32(kCtrl + FB_INDEX_TABLE + 4 * ((psp_cpu.gpr[PSP_A1] - 1))); };
    kit::plant32(kCtrl + 28, {1, 2, 3});
    call(0x7FB5C, {kCtrl});
    EXPECT_EQ(kit::bytes(block(4), 236), std::vector<uint8_t>(236, 0));
    EXPECT_EQ(psp_read32(kCtrl + FB_INDEX_TABLE), kIndex);
    EXPECT_EQ(flow_b_guard_count(FB_GUARD_PLAYERS), 1u);
    // The same count drives sides 1 to 3 and the four event slots only.
    kit::plant32(kSongRecord + 432, {1000, 500});
    call(0x80BFC, {kCtrl});
    // The curve is zero here, so every trigger is 0 and position 50 is past them all; an index of
    // 1 therefore shows that one call takes one step. The zeroed block 4 has the same triggers, so
    // its 0 shows that the driver did not visit it.
    EXPECT_EQ(psp_read32(block(3) + OB_STEP), 1u);
    EXPECT_EQ(psp_read32(block(4) + OB_STEP), 0u);
    // Slots are 8 bytes, so a fifth would begin at byte 32. The marker there shows whether a count
    // of five writes past the four slots.
    kit::fill(FB_EVENT_SLOTS + 32, 4, 0xEE);
    call(0x81200, {kCtrl});
    EXPECT_EQ(kit::bytes(FB_EVENT_SLOTS + 32, 4), std::vector<uint8_t>(4, 0xEE));
}

// ---- the computer-side driver -----------------------------------------------------------------

struct StepCase {
    int16_t values[4], changes[4];
    int32_t score, threshold;
    int16_t trigger;
    int16_t want[4];
    uint32_t step_after;
};

// A score below the threshold adds the changes to the first three values and subtracts the last
// change from the fourth; otherwise the signs swap. The results are then scaled to 1000, rounding
// down. In the first case 350, 350, 350, 50 sum to 1100 and give 318, 318, 318, 45; in the second,
// 250, 250, 250, 150 sum to 900 and give 277, 277, 277, 166.
TEST_F(FlowBSides, StepsShiftAndNormaliseTheFourValues) {
    const StepCase cases[] = {
        {{300, 300, 300, 100}, {50, 50, 50, 50}, 10, 20, 49, {318, 318, 318, 45}, 1},
        {{300, 300, 300, 100}, {50, 50, 50, 50}, 20, 20, 49, {277, 277, 277, 166}, 1},
        {{5, 5, 5, 1000}, {0, 0, 0, 0}, 0, 0, 0, {4, 4, 4, 985}, 1},
        {{0, 5, 5, 1000}, {0, 0, 0, 0}, 0, 0, 0, {1, 4, 4, 989}, 1},
        {{1, 1, 1, 3000}, {0, 0, 0, 0}, 0, 0, 0, {1, 1, 1, 999}, 1},
        {{300, 300, 300, 100}, {50, 50, 50, 50}, 10, 20, 50, {300, 300, 300, 100}, 0},
    };
    // The three cases without changes test the floor of 1. A starting 0 counts as 1 in the sum: 1
    // + 5 + 5 + 1000 = 1011 gives 989, where 1010 would give 990. A share that rounds to 0 is
    // raised to 1 again, and the total is not corrected afterwards: the fifth case ends at 1002.
    for (const StepCase& c : cases) {
        SetUp();
        set_players(2);
        // The song's length and position give a percentage, 500 * 100 / 1000. A trigger must be
        // below it: 49 takes the step, 50 does not.
        kit::plant32(kSongRecord + 432, {1000, 500});  // P = 50
        const uint32_t b = block(1);
        kit::plant16(b + OB_VALUES, {(uint16_t)c.values[0], (uint16_t)c.values[1], (uint16_t)c.values[2], (uint16_t)c.values[3]});
        kit::plant32(b + OB_STEPS, {(uint32_t)c.threshold});
        kit::plant16(b + OB_STEPS + 4, {(uint16_t)c.trigger, (uint16_t)c.changes[0], (uint16_t)c.changes[1],
                                        (uint16_t)c.changes[2], (uint16_t)c.changes[3]});
        // Result records are 40 bytes apart, so the extra 40 selects side 1's score.
        kit::plant32(kPsr + 280 + 40, {(uint32_t)c.score});
        // The step index and the four values; the planted step, the empty list and its sums are read only.
        const kit::Untouched side(b, FB_BLOCK_SIZE,
                                  {{OB_STEP, 4}, {OB_VALUES, 8}, {OB_STEPS, 16}, {OB_SUM, FB_BLOCK_SIZE - OB_SUM}});
        call(0x80BFC, {kCtrl});
        side.expect_only({{OB_STEP, 4}, {OB_VALUES, 8}});
        for (int m = 0; m < 4; ++m) EXPECT_EQ(s16(b + OB_VALUES + 2 * (uint32_t)m), c.want[m]) << m;
        EXPECT_EQ(psp_read32(b + OB_STEP), c.step_after);
    }
}

// Each refusal changes one condition and leaves the others valid: mode 1, a single player,
// position 0. The last call restores everything and must step, which shows that the earlier zeros
// came from the refusals.
TEST_F(FlowBSides, DriverRunsOnlyInModeTwoWithASong) {
    set_players(4);
    kit::plant32(kSongRecord + 432, {1000, 500});
    set_mode(1);
    call(0x80BFC, {kCtrl});
    EXPECT_EQ(psp_read32(block(1) + OB_STEP), 0u);
    set_mode(2);
    set_players(1);
    call(0x80BFC, {kCtrl});
    EXPECT_EQ(psp_read32(block(1) + OB_STEP), 0u);
    set_players(4);
    kit::plant32(kSongRecord + 436, {0});
    call(0x80BFC, {kCtrl});
    EXPECT_EQ(psp_read32(block(1) + OB_STEP), 0u);
    kit::plant32(kSongRecord + 436, {500});
    call(0x80BFC, {kCtrl});
    for (uint32_t k = 1; k < 4; ++k) EXPECT_EQ(psp_read32(block(k) + OB_STEP), 1u) << k;
    EXPECT_TRUE(g_ranges.empty());
}

// The draw field is the next random number handed out. Drawn, fired and cleared are separate
// because slot id 0 empties the meter without firing anything.
struct SlotCase {
    const char* what;
    uint32_t meter, on, timer, limit1, limit2;
    uint8_t reflect;
    uint32_t draw;
    uint16_t slot_id;
    uint32_t timer_after, level_after;
    bool drawn, fired, cleared;
};

// The level is the meter divided by 1024, and level 0 resets the timer. Otherwise the timer gains
// 32: 10 becomes 42 and waits, while 90 becomes 122, passes the limit of 100, goes back to 0 and
// causes a draw. A set reflect byte stops both the fire and the emptying, even on a draw of 21.
TEST_F(FlowBSides, SlotActionTimerAndFire) {
    const SlotCase cases[] = {
        {"meter 1023", 1023, 1, 50, 100, 100, 0, 0, 12, 0, 0, false, false, false},
        {"below limit", 2048, 1, 10, 100, 100, 0, 0, 12, 42, 2, false, false, false},
        {"draw 19", 1024, 1, 90, 100, 100, 0, 19, 12, 0, 1, true, false, false},
        {"draw 20", 1024, 1, 90, 100, 100, 0, 20, 12, 0, 1, true, true, true},
        {"reflected", 1024, 1, 90, 100, 100, 1, 21, 12, 0, 1, true, false, false},
        {"slot id 0", 2048, 1, 90, 100, 100, 0, 15, 0, 0, 2, true, false, true},
        {"switched off", 2048, 0, 90, 100, 100, 0, 0, 12, 90, 7, false, false, false},
        {"level 3", 3072, 1, 90, 100, 100, 0, 4, 12, 0, 3, true, true, true},
    };
    for (const SlotCase& c : cases) {
        SetUp();
        set_players(3);
        kit::plant32(kSongRecord + 432, {1000, 1});
        const uint32_t b = block(2);
        // A block has ten steps, so index 10 leaves the four values alone and keeps this test to
        // the slot action.
        kit::plant32(b + OB_STEP, {10});
        kit::plant32(kPsr + play_context::play_state_record::SLOT_ACTIONS_ON, {c.on});
        kit::plant32(kPsr + play_context::play_state_record::GAUGE + 8, {c.meter});
        // The level starts at 7, which no meter in the table can produce, so the switched-off case
        // can show that the field was not written.
        kit::plant16(b + OB_TIMER, {(uint16_t)c.timer, 7});
        // One limit for each level, 8 bytes apart. The level 3 limit is 100 in every case.
        kit::plant32(b + OB_LIMITS, {c.limit1, 0, c.limit2, 0, 100});
        kit::plant8(kPsr + FBS_REFLECT2 + 2, {c.reflect});
        kit::plant8(kPsr + play_context::play_state_record::SLOT_NUMBERS, {2, 0});
        // Three equal ids, so the outcome does not depend on which of them the level selects.
        kit::plant16(FB_SLOT_IDS + 12, {c.slot_id, c.slot_id, c.slot_id});
        g_draws = {c.draw};
        // Past its last step the block's timer and level are all the driver writes.
        const kit::Untouched side(b, FB_BLOCK_SIZE,
                                  {{OB_STEP, 4}, {OB_TIMER, 8}, {OB_LIMITS, 20}, {OB_SUM, FB_BLOCK_SIZE - OB_SUM}});
        call(0x80BFC, {kCtrl});
        side.expect_only({{OB_TIMER, 4}});
        EXPECT_EQ(psp_read16(b + OB_TIMER), c.timer_after) << c.what;
        EXPECT_EQ(psp_read16(b + OB_LEVEL), c.level_after) << c.what;
        EXPECT_EQ(g_ranges.size(), c.drawn ? 1u : 0u) << c.what;
        if (c.drawn) {
            // The upper bound shrinks as the level rises. The draws that succeed in the table, 20,
            // 15 and 4, are each one below their bound.
            const int32_t hi = c.meter >= 3072 ? 5 : c.meter >= 2048 ? 16 : 21;
            EXPECT_EQ(g_ranges[0], (std::pair<int32_t, int32_t>{0, hi})) << c.what;
        }
        // A fire lands on side 0 (order: 2 first, so the next one).
        EXPECT_EQ(s16(kPsr + PSR_EFFECT_LIST + AL_COUNT), c.fired ? 1 : 0) << c.what;
        EXPECT_EQ(count(play_judge::CHARGE_METER_EMPTY), c.cleared ? 1u : 0u) << c.what;
        if (c.cleared) {
            EXPECT_EQ(arg(play_judge::CHARGE_METER_EMPTY, 0, 0), kSub4);
            EXPECT_EQ(arg(play_judge::CHARGE_METER_EMPTY, 0, 1), 2u);
        }
        if (c.fired) {
            const uint32_t rec = psp_read32(kPsr + PSR_EFFECT_LIST + AL_FIRST);
            EXPECT_EQ((int8_t)psp_read8(rec + PA_SOURCE), 2);
            EXPECT_EQ(s16(rec + PA_TIME), 13440);
        }
    }
}

// The record must come from the pool and be filled in before the second call puts it on side 1's
// list. Each frame takes 32 from its time: 40 becomes 8, and the next frame uses up the rest and
// removes it.
TEST_F(FlowBSides, DriverAgesNonEmptyListsEvenWhenSwitchedOff) {
    set_players(2);
    kit::plant32(kSongRecord + 432, {1000, 1});
    const uint32_t rec = call(0x7FF14, {kCtrl});
    psp_write16(rec + PA_ID, 12);
    psp_write16(rec + PA_TIME, 40);
    call(0x7FFE8, {kCtrl, rec, 1});
    call(0x80BFC, {kCtrl});
    EXPECT_EQ(s16(rec + PA_TIME), 8);
    call(0x80BFC, {kCtrl});
    EXPECT_EQ(s16(block(1) + OB_LIST + AL_COUNT), 0);
    expect_pool_consistent("aged");
}

// ---- player event slots ------------------------------------------------------------------------

// The meter-full event writes its countdown halfword alone: the count sum
// beside it stays, so an unchanged sum does not clear the new code of an
// affected local player.
TEST_F(FlowBSides, MeterFullKeepsTheCountSumBesideTheCountdown) {
    set_players(2);
    const uint32_t res = kPsr + FBS_RESULTS, e = FB_EVENT_SLOTS;
    g_answer[play_draw::COUNT_SIGN] = 1; // something runs against the local player
    kit::plant32(res, {0x400});
    // The counts 2 and 1 add up to the 3 planted in the slot below, so the sum is unchanged as
    // long as that halfword survives.
    kit::plant16(res + 0x10, {2, 1});
    kit::plant16(e + 6, {3});
    call(0x81200, {kCtrl});
    EXPECT_EQ(psp_read8(e), 2);
    EXPECT_EQ(psp_read8(e + 1), 1);
    EXPECT_EQ(psp_read16(e + 6), 3u);
    EXPECT_EQ(count(sys::RANDOM_RANGE), 0u);
}

// A slot holds its code at +0, the full-meter latch at +1, the hundreds taken at +2, the countdown
// at +4 and the count sum at +6. Side 0 uses the slot at e, side 1 the one at e + 8. Each frame
// builds on what the earlier ones left, so the order of the blocks matters.
TEST_F(FlowBSides, EventSlotsFrameByFrame) {
    set_players(2);
    const uint32_t res = kPsr + FBS_RESULTS, e = FB_EVENT_SLOTS;
    kit::plant16(e + 4, {0x100});
    auto frame = [&] { call(0x81200, {kCtrl}); };
    // Meter full: code 2, latch, countdown.
    kit::plant32(res, {0x400});
    frame();
    EXPECT_EQ(psp_read8(e), 2);
    EXPECT_EQ(psp_read8(e + 1), 1);
    // The event comes before the ageing within a frame, so the fresh 0x3C00 has already lost 32.
    EXPECT_EQ(psp_read16(e + 4), 0x3C00 - 32);
    kit::plant8(e, {0});
    frame();                               // still full: latched, nothing
    EXPECT_EQ(psp_read8(e), 0);
    // One below full is enough to release the latch, so the next full meter counts as a new event.
    kit::plant32(res, {0x3FF});
    frame();
    EXPECT_EQ(psp_read8(e + 1), 0);
    kit::plant8(e, {3});
    kit::plant32(res, {0x400});
    frame();                               // code 3 pending: no change, latch stays 0
    EXPECT_EQ(psp_read8(e), 3);
    EXPECT_EQ(psp_read8(e + 1), 0);
    kit::plant8(e, {2});                   // code 2 pending: the same
    kit::plant16(e + 4, {0x100});
    frame();
    EXPECT_EQ(psp_read8(e + 1), 0);
    EXPECT_EQ(psp_read16(e + 4), 0x100 - 32);
    // The latch stayed 0 while a code was pending, so the full meter is not lost: its event comes
    // in the first frame after the code is cleared.
    kit::plant8(e, {0});
    frame();
    EXPECT_EQ(psp_read8(e), 2);
    // Hundreds: 99 -> 100 code 2 and one step; 150 -> 250 with one step taken: code 2.
    kit::plant8(e, {0});
    kit::plant32(res + 40 + 0xC, {99});
    frame();
    EXPECT_EQ(psp_read8(e + 8), 0);
    kit::plant32(res + 40 + 0xC, {100});
    frame();
    EXPECT_EQ(psp_read8(e + 8), 2);
    EXPECT_EQ(psp_read16(e + 8 + 2), 1);
    kit::plant8(e + 8, {0});
    kit::plant32(res + 40 + 0xC, {250});
    frame();
    EXPECT_EQ(psp_read8(e + 8), 2);
    EXPECT_EQ(psp_read16(e + 8 + 2), 2);
    kit::plant8(e + 8, {0});
    // Falling to 5 does not take back the two hundreds already counted. That is why 299 gives
    // nothing and the next code waits for 300.
    kit::plant32(res + 40 + 0xC, {5});
    frame();
    kit::plant32(res + 40 + 0xC, {299});
    frame();
    EXPECT_EQ(psp_read8(e + 8), 0);
    kit::plant32(res + 40 + 0xC, {300});
    frame();
    EXPECT_EQ(psp_read8(e + 8), 2);
    // Count sum with a code pending and not affected: new sum, code stays, no draw.
    kit::plant16(res + 40 + 0x10, {3, 4});
    frame();
    EXPECT_EQ(s16(e + 8 + 6), 7);
    EXPECT_EQ(psp_read8(e + 8), 2);
    EXPECT_TRUE(g_ranges.empty());
    // Affected (actions running against side 1): code 3 whatever is pending, one draw.
    kit::plant16(block(1) + OB_SUM, {5});
    // The second count is still 4, so the sum becomes 8 and differs from the stored 7. The change
    // of sum is what triggers the code.
    kit::plant16(res + 40 + 0x10, {4});
    g_draws = {(uint32_t)-100};
    kit::plant16(e + 8 + 4, {0x200});
    frame();
    EXPECT_EQ(psp_read8(e + 8), 3);
    EXPECT_EQ(g_ranges, (std::vector<std::pair<int32_t, int32_t>>{{-0xF00, 0xF00}}));
    // The countdown restarts at 0x3C00 plus the draw of -100. Unlike the full-meter reload, it is
    // not aged in the frame that sets it.
    EXPECT_EQ(s16(e + 8 + 4), 0x3C00 - 100);
    // Countdown while affected: three steps a frame, never below 0.
    kit::plant16(e + 8 + 4, {100});
    frame();
    // Three steps are 96, so 100 leaves 4, and the next frame stops at 0 instead of going to -92.
    EXPECT_EQ(s16(e + 8 + 4), 4);
    frame();
    EXPECT_EQ(s16(e + 8 + 4), 0);
    // The local player is affected through the drawing object's answer.
    g_answer[play_draw::COUNT_SIGN] = 1;
    kit::plant16(res + 0x10, {9});
    kit::plant8(e, {2});
    frame();
    EXPECT_EQ(psp_read8(e), 3);
    // An answer of -1 does not count as affected. A changed sum with no code pending then gives
    // code 1 instead of 3.
    g_answer[play_draw::COUNT_SIGN] = 0xFFFFFFFF;
    kit::plant16(res + 0x10, {10});
    kit::plant8(e, {0});
    frame();
    EXPECT_EQ(psp_read8(e), 1);
}

TEST_F(FlowBSides, EventSlotsInLinkedPlayOnlyTheLocalOne) {
    set_mode(1);
    set_players(3);
    kit::plant32(kPc + FBC_LOCAL, {2});
    // All three meters are full, so slots 0 and 1 can stay unchanged only because the local index
    // is 2.
    for (uint32_t i = 0; i < 3; ++i) kit::plant32(kPsr + FBS_RESULTS + 40 * i, {0x400});
    const auto before = kit::bytes(FB_EVENT_SLOTS, 16);
    call(0x81200, {kCtrl});
    EXPECT_EQ(kit::bytes(FB_EVENT_SLOTS, 16), before);
    EXPECT_EQ(psp_read8(FB_EVENT_SLOTS + 16), 2);
    // With a count of 0 even the local slot is skipped, although its meter is still full and its
    // code and latch have been cleared.
    set_players(0);
    kit::plant8(FB_EVENT_SLOTS + 16, {0});
    kit::plant8(FB_EVENT_SLOTS + 17, {0});
    call(0x81200, {kCtrl});
    EXPECT_EQ(psp_read8(FB_EVENT_SLOTS + 16), 0);
}

// ---- tally rows and totals ------------------------------------------------------------------

TEST_F(FlowBSides, TallyRowsFollowTheSongsTwelfths) {
    kit::plant8(kPsr + PSR_RUN_STATE, {1});
    for (uint32_t i = 0; i < 4; ++i) kit::plant32(kPsr + FBS_RESULTS + 40 * i + 8, {1000 + i});
    struct Step { uint32_t pos; uint32_t rows_before, rows_after; };
    // A row is taken when the current twelfth equals the number of rows held: at 6000 of 12000
    // that is 6, so row 6 is filled. At 7000 with six rows the twelfth is already 7 and nothing is
    // taken, so a missed row is not made up. Position 0 and a full set of twelve rows take nothing
    // either.
    const Step steps[] = {{0, 0, 0}, {1, 0, 1}, {999, 1, 1}, {1000, 1, 2}, {6000, 6, 7}, {12000, 12, 12},
                          {7000, 6, 6}};
    for (const Step& s : steps) {
        kit::plant32(kSongRecord + 432, {12000, s.pos});
        kit::plant32(FB_ROWS, {s.rows_before});
        // Taking a row also refreshes the totals, so the first total turns from the marker into
        // 1000. When no row is due the marker must survive.
        kit::fill(FB_TALLY, 4, 0xEE);
        call(0x81150, {kCtrl});
        EXPECT_EQ(psp_read32(FB_ROWS), s.rows_after) << s.pos;
        const bool taken = s.rows_after != s.rows_before;
        if (taken) {
            for (uint32_t i = 0; i < 4; ++i)
                EXPECT_EQ(psp_read32(FB_TALLY + 156 * i + 0x30 + 8 * s.rows_before), 1000 + i);
        }
        EXPECT_EQ(psp_read32(FB_TALLY), taken ? 1000u : 0xEEEEEEEEu) << s.pos;
    }
    // Step byte 0: no row although due.
    kit::plant8(kPsr + PSR_RUN_STATE, {0});
    kit::plant32(kSongRecord + 432, {12000, 1});
    kit::plant32(FB_ROWS, {0});
    call(0x81150, {kCtrl});
    EXPECT_EQ(psp_read32(FB_ROWS), 0u);
}

// Result words +8, +0xC and +4 go to tally words +0, +4 and +8. The five counts are stored as
// three sums: 1 + 2 = 3, 3 + 4 + 5 = 12 and 4 + 5 = 9.
TEST_F(FlowBSides, TotalsImage) {
    const uint32_t res = kPsr + FBS_RESULTS;
    for (uint32_t i = 0; i < 4; ++i) {
        kit::plant32(res + 40 * i, {0, 0x40 + i, 0x80 + i, 0xC0 + i});
        kit::plant16(res + 40 * i + 0x10, {1, 2, 3, 4, 5});
        kit::plant8(kPsr + play_context::play_state_record::SLOT_BYTES + i, {(uint8_t)(3 - i)});
    }
    // The first sum of side 3 becomes 0x7FFF + 1 = 0x8000, which must be stored as it is, without
    // clamping to the signed maximum.
    kit::plant16(res + 40 * 3 + 0x10, {0x7FFF, 1});
    // 628 bytes cover the row count and the four 156-byte tally records behind it.
    kit::fill(FB_ROWS, 628, 0xEE);
    call(0x810C0, {kCtrl});
    for (uint32_t i = 0; i < 4; ++i) {
        // The image starts from the bytes found in memory, so the final comparison says nothing
        // about bytes that no put() covers. The marker loop below checks those.
        std::vector<uint8_t> want = kit::bytes(FB_TALLY + 156 * i, 156);
        auto put = [&](uint32_t at, uint32_t v, int n) { for (int b = 0; b < n; ++b) want[at + b] = (uint8_t)(v >> (8 * b)); };
        put(0x00, 0x80 + i, 4);
        put(0x04, 0xC0 + i, 4);
        put(0x08, 0x40 + i, 4);
        put(0x10, i == 3 ? 0x8000 : 3, 2);
        put(0x12, 12, 2);
        put(0x14, 9, 2);
        put(0x18, 3 - i, 4);
        // Everything else keeps its marker.
        for (uint32_t b = 0; b < 156; ++b) {
            const bool written = b < 0x0C || (b >= 0x10 && b < 0x16) || (b >= 0x18 && b < 0x1C);
            if (!written) {
                EXPECT_EQ(want[b], 0xEE);
            }
        }
        EXPECT_EQ(kit::bytes(FB_TALLY + 156 * i, 156), want) << i;
    }
    EXPECT_EQ(psp_read32(FB_ROWS), 0xEEEEEEEEu);
}

} // namespace
