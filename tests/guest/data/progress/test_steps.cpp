// The flow controller's construction, reset and destruction, the step
// score table routines, the link-handler installation, the step summary
// and standings, the score conversion and the item lookup.
#include "progress_kit.h"
#include "guest/crt/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/system/exports.h"

#include <cmath>

namespace {

// ProfileRecord slot s at +0x19AEC + 5,960 s of the progress model; entry e
// of group g at +24 + 56 g + 8 e of its slot.
uint32_t profile_slot_at(uint32_t pm, uint32_t s) { return pm + 0x19AEC + 5960 * s; }
// The tests below use this for slot 0 alone, where summaries with a key under 87 are filed.
uint32_t profile_entry_at(uint32_t slot, uint32_t g, uint32_t e) { return slot + 24 + 56 * g + 8 * e; }

using pk::kFc;
using pk::kPm;

// The step score table lies inside the flow controller: four records of 20 bytes, 80 in all.
constexpr uint32_t kTable = kFc + flow::flow_controller::STEP_SCORES;
constexpr uint32_t kOut = 0x08700000;

// Script global n at 0x187680 + 4n.
void set_global(uint32_t n, uint32_t v) { psp_write32(0x187680 + 4 * n, v); }
// A block opens with two words, the key and the entry of its step. The results of the single slots
// follow from +8.
uint32_t block(uint32_t i) { return 0x133088 + 632 * i; } // StageResult i
uint32_t result(uint32_t i, uint32_t k) { return block(i) + 8 + STEP_RESULT_SIZE * k; }

class Steps : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(pk::setup());
        // Puts the controller, the start of the progress model, the profile tables and the script
        // globals at zero, so each test sets just what it needs and the rest reads as 0.
        kit::fill(kFc, 360, 0);
        kit::fill(kPm, 0x1348, 0);
        kit::fill(kPm + data_progress::progress_model::PROFILES,
                  data_progress::profile_record::SIZE * data_progress::profile_record::SLOTS + 56 * 1000, 0);
        kit::fill(kPm + PM_GLOBALS, 1012, 0);
    }
};

TEST_F(Steps, FlowControllerConstructionResetAndDestruction) {
    // A nonzero fill makes skipped bytes visible, since most of what the constructor writes is
    // zero.
    kit::fill(kFc, 360, 0xAB);
    // Not written: +0x13..+0x3F, +0x4C, +0x10E and +0x111.
    kit::Untouched fc(kFc, 360, {{0, 360}});
    EXPECT_EQ(pk::call(0x91DE4, {kFc}), kFc);
    EXPECT_TRUE(fc.only({{0, 0x13}, {0x40, 12}, {0x50, 0xBE}, {0x110, 1}, {0x112, 0x56}}));
    // The expected image starts from zeros and then puts the fill back wherever the constructor
    // leaves memory alone. Beyond that, the word at +0x40 and the 4 at +0x54 are the values that
    // are not zero.
    std::vector<uint8_t> want(360, 0);
    for (uint32_t i = 0x13; i < 0x40; ++i) want[i] = 0xAB;
    for (uint32_t i = 0x4C; i < 0x50; ++i) want[i] = 0xAB;
    want[0x10E] = want[0x10F] = want[0x111] = 0xAB;
    want[0x40] = 0xE8; want[0x41] = 0xAA; want[0x42] = 0x6D; want[0x43] = 0x66;
    want[0x54] = 4;
    EXPECT_EQ(kit::bytes(kFc, 360), want);
    // The reset: the 15 bytes of the stack's start and the count, nothing more.
    kit::fill(kFc, 360, 0xAB);
    // The tracker is rearmed after the refill so that the reset's writes are judged on their own.
    fc.rearm();
    pk::call(0x91EE4, {kFc});
    EXPECT_TRUE(fc.only({{4, 15}, {0x44, 4}}));
    std::vector<uint8_t> reset(360, 0xAB);
    for (uint32_t i = 4; i < 0x13; ++i) reset[i] = 0;
    for (uint32_t i = 0x44; i < 0x48; ++i) reset[i] = 0;
    EXPECT_EQ(kit::bytes(kFc, 360), reset);

    struct Row {
        uint32_t fc, flags;
        bool frees;
    };
    // Bit 0 of the flags asks for the memory to be freed, so 2 leaves it alone. A null controller
    // ends the call before anything else runs, even with that bit set.
    for (const Row& row : {Row{0, 1, false}, Row{kFc, 2, false}, Row{kFc, 1, true}}) {
        pk::g_log.clear();
        pk::call(0x91E90, {row.fc, row.flags});
        const auto frees = pk::calls_to(sys::HEAP_DELETE);
        // Fatal on a mismatch, because the argument checks below read the first call.
        ASSERT_EQ(frees.size(), row.frees ? 1u : 0u);
        if (row.frees) {
            EXPECT_EQ(frees[0].args[0], sys::globals::HEAP);
            EXPECT_EQ(frees[0].args[1], kFc);
        }
        if (row.fc == 0) {
            EXPECT_TRUE(pk::g_log.empty());
        }
    }
}

TEST_F(Steps, StepScoreTableIndexAndLinkHandler) {
    // Covers 4 bytes on each side of the 80-byte table, so the constructor's clearing can be seen
    // to stop at both ends.
    kit::fill(kTable - 4, 88, 0x11);
    EXPECT_EQ(pk::call(0x91784, {kTable}), kTable);
    EXPECT_EQ(kit::bytes(kTable, 80), std::vector<uint8_t>(80, 0));
    EXPECT_EQ(psp_read32(kTable - 4), 0x11111111u);
    EXPECT_EQ(psp_read32(kTable + 80), 0x11111111u);
    struct Free {
        uint32_t table, flags;
        bool frees;
    };
    // The table's destructor follows the same rule as the controller's: it frees on bit 0 and for
    // a table that is not null.
    for (const Free& row : {Free{0, 1, false}, Free{kTable, 2, false}, Free{kTable, 1, true}}) {
        pk::g_log.clear();
        pk::call(0x917B4, {row.table, row.flags});
        EXPECT_EQ(pk::calls_to(sys::HEAP_DELETE).size(), row.frees ? 1u : 0u);
    }
    struct Index {
        uint32_t step, want;
    };
    // The index is the step less one, but not below 0, with the step read as signed: 0xFFFFFFFD is
    // -3 and gives 0. There is no upper limit here, so step 9 gives 8 and the routines that take
    // an index have to deal with values past 3.
    for (const Index& row : {Index{0xFFFFFFFD, 0}, Index{0, 0}, Index{1, 0}, Index{4, 3}, Index{9, 8}}) {
        set_global(88, row.step);
        EXPECT_EQ(pk::call(0x917E4, {0}), row.want) << (int32_t)row.step;
    }
    // Installing twice must leave the same handler in place.
    for (int i = 0; i < 2; ++i) {
        pk::call(0x90E74, {kPm});
        EXPECT_EQ(psp_read32(0x199228), 0x8ED78u);
    }
    // These three calls only have to return; nothing they might do is checked.
    pk::call(0x91964, {kTable, 2});
    pk::call(0x9196C, {});
    pk::call(0x91F18, {});
}

// Sets the script globals from which the summary builds its record. The last three have nonzero
// upper halves, so the record shows that just the low 16 bits are taken: 5, 3 and 1.
void play(uint32_t score, uint32_t companion, uint32_t grade) {
    set_global(97, score);
    set_global(96, companion);
    set_global(98, grade);
    set_global(95, 0x10005);
    set_global(93, 0x20003);
    set_global(92, 0x30001);
}

TEST_F(Steps, SummaryFilesTheStepsResult) {
    struct Row {
        int32_t step;
        uint32_t i, key, entry;
        bool from_block;
    };
    // For a step above 0 the key and entry come from the block; for 0 or less they come from the
    // current step key and global 87. The index of the block is passed separately, which is why
    // step -1 can go with index 3.
    for (const Row& row : {Row{2, 1, 86, 3, true}, Row{0, 0, 87, 2, false}, Row{-1, 3, 1086, 6, false},
                           Row{4, 3, 5, 0, true}}) {
        SCOPED_TRACE(row.key);
        kit::fill(kTable, 80, 0xEE);
        kit::fill(kOut, 16, 0xEE);
        set_global(88, (uint32_t)row.step);
        // The source that should not be read gets wrong values: 5 and 77 when the block counts, 99
        // in the block when it does not. Reading the wrong side therefore fails the checks below.
        set_global(87, row.from_block ? 5 : row.entry);
        pk::g_step_key = row.from_block ? 77 : row.key;
        psp_write32(block(row.i), row.from_block ? row.key : 99);
        psp_write32(block(row.i) + 4, row.from_block ? row.entry : 99);
        play(500, 0x12345, 20);
        pk::g_log.clear();
        pk::call(0x91804, {kOut, kTable, row.i});
        const auto keys = pk::calls_to(data_commands::CURRENT_STEP_KEY);
        ASSERT_EQ(keys.size(), row.from_block ? 0u : 1u);
        if (!row.from_block) {
            EXPECT_EQ(keys[0].args[0], kFc);
        }
        std::vector<uint8_t> want(80, 0xEE);
        // The 20 bytes in memory order: score 500, companion 0x12345, then the halfwords 20, 5, 3
        // and 1, and a last word of 0. The other three records of the table must keep their fill.
        const std::vector<uint8_t> rec = {0xF4, 1, 0, 0, 0x45, 0x23, 1, 0, 20, 0, 5, 0, 3, 0, 1, 0, 0, 0, 0, 0};
        std::copy(rec.begin(), rec.end(), want.begin() + 20 * row.i);
        EXPECT_EQ(kit::bytes(kTable, 80), want);
        // Works out the entry independently of the guest, with the same split at key 87 that the
        // filing uses.
        const uint32_t entry = row.key < 87 ? profile_entry_at(profile_slot_at(kPm, 0), row.key, row.entry)
                                            : kPm + PM_EXTENDED_GROUPS + 56 * (row.key - 87) + 8 * row.entry;
        // The four output words are the key, the entry, whether the score was a new best, and the
        // address of the profile entry.
        EXPECT_EQ(psp_read32(kOut), row.key);
        EXPECT_EQ(psp_read32(kOut + 4), row.entry);
        EXPECT_EQ(psp_read32(kOut + 8), 1u);
        EXPECT_EQ(psp_read32(kOut + 12), entry);
        EXPECT_EQ(psp_read32(entry), 500u);
        EXPECT_EQ(psp_read16(entry + 4), 0x2345u);
        // Mark 2 follows from grade 20 with a halfword of 5, above 0, at +10 of the record.
        EXPECT_EQ(psp_read8(entry + 7), 2u);
        // Again: not a new best.
        pk::call(0x91804, {kOut, kTable, row.i});
        // The stored 500 now equals the score, and an equal score is not a new best.
        EXPECT_EQ(psp_read32(kOut + 8), 0u);
    }
    EXPECT_EQ(data_progress_guard_count(PG_GUARD_STEP), 0u);
}

TEST_F(Steps, SummaryForAStepPastTheFourFilesNothing) {
    // Five blocks are cleared, one more than exist, so that index 4 would read zeros rather than
    // leftovers.
    kit::fill(kPm + PM_STEP_BLOCKS, STEP_BLOCK_SIZE * 5, 0);
    // 100 bytes are one record more than the table has, which covers the place where a write for
    // index 4 would land.
    kit::fill(kTable, 100, 0xEE);
    kit::fill(kOut, 16, 0xEE);
    set_global(88, 5);
    play(500, 1, 20);
    const std::vector<uint8_t> profiles = kit::bytes(
        kPm + data_progress::progress_model::PROFILES,
        data_progress::profile_record::SIZE * data_progress::profile_record::SLOTS + 56 * 1000);
    // Index 4 is the first past the end, and 0xFFFFFFFF stands for -1 just before the start.
    for (uint32_t i : {4u, 0xFFFFFFFFu}) pk::call(0x91804, {kOut, kTable, i});
    EXPECT_EQ(kit::bytes(kTable, 100), std::vector<uint8_t>(100, 0xEE));
    EXPECT_EQ(kit::bytes(kPm + data_progress::progress_model::PROFILES,
                         data_progress::profile_record::SIZE * data_progress::profile_record::SLOTS + 56 * 1000),
              profiles);
    EXPECT_EQ(psp_read32(kOut), 0u);
    EXPECT_EQ(psp_read32(kOut + 4), 0u);
    EXPECT_EQ(psp_read32(kOut + 8), 0u);
    // The output is still filled in for a refused step: key 0, entry 0, no best, and the address
    // of the first entry of slot 0. The checks see the output of the second call.
    EXPECT_EQ(psp_read32(kOut + 12), profile_entry_at(profile_slot_at(kPm, 0), 0, 0));
    // Each of the two calls is counted once.
    EXPECT_EQ(data_progress_guard_count(PG_GUARD_STEP), 2u);
}

// What one player brings into the standings; results writes these to +0, +4 and +8 of a step
// result.
struct Slot {
    int32_t score, companion, grade;
};

void results(uint32_t i, const std::vector<Slot>& slots) {
    kit::fill(block(i), STEP_BLOCK_SIZE, 0);
    for (uint32_t k = 0; k < slots.size(); ++k) {
        psp_write32(result(i, k), (uint32_t)slots[k].score);
        psp_write32(result(i, k) + 4, (uint32_t)slots[k].companion);
        psp_write32(result(i, k) + 8, (uint32_t)slots[k].grade);
        // A rank of 0x77 cannot come out of the standings, so it shows which results were left
        // alone.
        psp_write32(result(i, k) + 0x18, 0x77);
    }
}

// What the standings write back. The last four are flags of 1 or 0, one for each bonus a slot can
// earn.
struct Want {
    int32_t points, rank, best, clear, b24, b17;
};

void expect_slots(uint32_t i, const std::vector<Want>& want) {
    for (uint32_t k = 0; k < want.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ((int32_t)psp_read32(result(i, k) + 0x0C), want[k].points);
        EXPECT_EQ((int32_t)psp_read32(result(i, k) + 0x18), want[k].rank);
        EXPECT_EQ((int32_t)psp_read32(result(i, k) + 0x1C), want[k].best);
        EXPECT_EQ((int32_t)psp_read32(result(i, k) + 0x20), want[k].clear);
        EXPECT_EQ((int32_t)psp_read32(result(i, k) + 0x24), want[k].b24);
        EXPECT_EQ((int32_t)psp_read32(result(i, k) + 0x28), want[k].b17);
        // The rank is stored twice, as a word in the result and as a halfword in the progress
        // model, and both must agree.
        EXPECT_EQ(psp_read16(kPm + PM_SLOT_RANKS + 2 * k), (uint32_t)want[k].rank & 0xFFFF);
    }
}

TEST_F(Steps, StandingsGivePointsBonusesAndRanks) {
    kit::plant16(kPm + PM_SLOT_VALUES, {11, (uint16_t)-2, 33, 44});
    psp_write32(kPm + PM_LOCAL_SLOT, 2);
    // Points are 100 x grade plus bonuses: 3,000 for the highest companion, 5,000 for the clear,
    // and 1,000 each for grades 24 and 17. Slot 0 gets 2,400 + 3,000 + 5,000 + 1,000 = 11,400.
    results(1, {{1000, 5, 24}, {2000, 5, 17}, {500, 3, 20}, {8000, 0, 10}});
    kit::fill(kOut, 40, 0xEE);
    // The second pass must give the same numbers, which shows that points are computed afresh and
    // not added to those already stored.
    for (int pass = 0; pass < 2; ++pass) {
        pk::call(0x91980, {kOut, kTable, 1});
        // Ranks start at 0 and go by score plus points: 12,400, 12,700, 7,500 and 9,000 give 1, 0,
        // 3 and 2.
        expect_slots(1, {{11400, 1, 1, 1, 1, 0}, {10700, 0, 1, 1, 0, 1}, {7000, 3, 0, 1, 0, 0}, {1000, 2, 0, 0, 0, 0}});
        // The output holds the slot count, the local slot, the four slot values and the four grade
        // shares of the points. The second value comes back as -2, so the halfwords are
        // sign-extended.
        const std::vector<uint32_t> out = {4, 2, 11, (uint32_t)-2, 33, 44, 2400, 1700, 2000, 1000};
        for (uint32_t k = 0; k < out.size(); ++k) EXPECT_EQ(psp_read32(kOut + 4 * k), out[k]) << k;
    }
    // Ties share a rank and the next total is two down; without a companion
    // value of 1 or more nobody gets that bonus; grades 18..23 and 25 earn
    // the clear alone.
    results(0, {{100, 0, 25}, {600, 0, 18}, {0, -4, 16}, {100, -1, 23}});
    pk::call(0x91980, {kOut, kTable, 0});
    // The totals are 7,600, 7,400, 1,600 and 7,400. A rank is the number of higher totals, so two
    // slots share 1 and the last one gets 3.
    expect_slots(0, {{7500, 0, 0, 1, 0, 0}, {6800, 1, 0, 1, 0, 0}, {1600, 3, 0, 0, 0, 0}, {7300, 1, 0, 1, 0, 0}});
    results(0, {{700, 2, 16}, {0, 2, 0}, {700, 0, 16}, {0, 1, 4}});
    pk::call(0x91980, {kOut, kTable, 0});
    // Slots 0 and 1 tie at the highest companion, 2, and both get the 3,000, even though slot 1
    // has grade 0 and score 0.
    expect_slots(0, {{4600, 0, 1, 0, 0, 0}, {3000, 1, 1, 0, 0, 0}, {1600, 2, 0, 0, 0, 0}, {400, 3, 0, 0, 0, 0}});
    results(0, {{1000, 0, 0}, {1000, 0, 0}, {1000, 0, 0}, {500, 0, 0}});
    pk::call(0x91980, {kOut, kTable, 0});
    expect_slots(0, {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 3, 0, 0, 0, 0}});
}

TEST_F(Steps, LinkedStandingsHandleTheirSlotCount) {
    psp_write32(kFc, flow::flow_controller::BIT_LINKED);
    // Player k sits in link slot 3 - k.
    pk::answer(multiplayer_adhoc::SLOT_OF_PLAYER, [](const pk::Call& c) { return 3 - c.args[1]; });
    kit::plant16(kPm + PM_SLOT_VALUES, {11, 22, 33, 44});
    // Two slots: the empty ones keep totals 0, so a negative total ranks
    // below them.
    psp_write32(kPm + PM_LINK_SLOTS, 2);
    // Slots 2 and 3 hold good results on purpose. With a count of 2 they must earn nothing and
    // must not affect the other two.
    results(2, {{-9000, 0, 10}, {50, 0, 0}, {7, 7, 24}, {7, 7, 24}});
    kit::fill(kPm + PM_SLOT_RANKS, 8, 0x55);
    kit::fill(kOut, 40, 0xEE);
    pk::call(0x91980, {kOut, kTable, 2});
    // Slot 0 totals -9,000 + 1,000 = -8,000. That is below the 50 of slot 1 and below the two
    // empty totals of 0, so its rank is 3.
    expect_slots(2, {{1000, 3, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}});
    EXPECT_EQ(psp_read32(result(2, 2) + 0x0C), 0u);
    // Results past the slot count keep their old rank, and so do their halfwords in the progress
    // model.
    EXPECT_EQ(psp_read32(result(2, 2) + 0x18), 0x77u);
    EXPECT_EQ(psp_read32(kPm + PM_SLOT_RANKS + 4), 0x55555555u);
    // The slot values go through the link slot of each player: player 0 sits in link slot 3 and
    // shows 44, player 1 in link slot 2 and shows 33.
    const std::vector<uint32_t> two = {2, 0, 44, 33, 0, 0, 1000, 0, 0, 0};
    for (uint32_t k = 0; k < two.size(); ++k) EXPECT_EQ(psp_read32(kOut + 4 * k), two[k]) << k;
    // None: nothing written but the standings.
    psp_write32(kPm + PM_LINK_SLOTS, 0);
    results(2, {{1, 1, 20}});
    const std::vector<uint8_t> before = kit::bytes(block(2), STEP_BLOCK_SIZE);
    pk::call(0x91980, {kOut, kTable, 2});
    EXPECT_EQ(kit::bytes(block(2), STEP_BLOCK_SIZE), before);
    EXPECT_EQ(psp_read32(kPm + PM_SLOT_RANKS + 4), 0x55555555u);
    EXPECT_EQ(psp_read32(kOut), 0u);
    for (uint32_t k = 2; k < 10; ++k) EXPECT_EQ(psp_read32(kOut + 4 * k), 0u) << k;
    EXPECT_EQ(data_progress_guard_count(PG_GUARD_SLOT_COUNT), 0u);
    // More than four: four.
    psp_write32(kPm + PM_LINK_SLOTS, 5);
    results(2, {{0, 0, 17}, {0, 0, 17}, {0, 0, 17}, {0, 0, 17}, {0, 0, 17}});
    pk::call(0x91980, {kOut, kTable, 2});
    EXPECT_EQ(psp_read32(kOut), 4u);
    // The fifth result has the same grade as the others but is not scored, while the fourth gets
    // 1,700 + 5,000 + 1,000 = 7,700.
    EXPECT_EQ(psp_read32(result(2, 4) + 0x0C), 0u);
    EXPECT_EQ(psp_read32(result(2, 3) + 0x0C), 7700u);
    EXPECT_EQ(data_progress_guard_count(PG_GUARD_SLOT_COUNT), 1u);
}

TEST_F(Steps, StandingsForAStepPastTheFourWriteNoBlock) {
    // 0x1140 - 0x760 = 0x9E0 is the size of four blocks of 632 bytes. The further 0x208 bytes
    // cover the place where a fifth block would start.
    kit::fill(kPm + PM_STEP_BLOCKS, 0x1140 - 0x760 + 0x208, 0x31);
    kit::fill(kPm + PM_SLOT_RANKS, 8, 0x55);
    kit::fill(kOut, 40, 0xEE);
    psp_write32(kPm + PM_LOCAL_SLOT, 1);
    pk::call(0x91980, {kOut, kTable, 4});
    EXPECT_EQ(kit::bytes(kPm + PM_STEP_BLOCKS, 0x1140 - 0x760 + 0x208),
              std::vector<uint8_t>(0x1140 - 0x760 + 0x208, 0x31));
    EXPECT_EQ(kit::bytes(kPm + PM_SLOT_RANKS, 8), std::vector<uint8_t>(8, 0x55));
    // The count and the local slot are still reported; the slot values are 0 from the setup and no
    // grade adds anything.
    const std::vector<uint32_t> out = {4, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t k = 0; k < out.size(); ++k) EXPECT_EQ(psp_read32(kOut + 4 * k), out[k]) << k;
    EXPECT_EQ(data_progress_guard_count(PG_GUARD_STEP), 1u);
}

TEST_F(Steps, ScoreConversionInSinglePrecisionSteps) {
    for (float x : {0.0f, 1000000.0f, -25000.0f, 1.0f, 3.3e7f, -1.0e9f}) {
        psp_cpu.fpr[12] = x;
        pk::call(0x91D44, {kTable});
        // The guest rounds to single precision after the addition, the multiplication and the
        // division. The named floats do the same here, and folding them into one factor of 25 /
        // 100,000 could change the last bit, which the bitwise comparison would notice.
        const float s = x + 25000.0f, m = s * 25.0f, want = m / 100000.0f;
        EXPECT_EQ(std::bit_cast<uint32_t>(psp_cpu.fpr[0]), std::bit_cast<uint32_t>(want)) << x;
    }
    psp_cpu.fpr[12] = 0.0f;
    pk::call(0x91D44, {kTable});
    // (0 + 25,000) x 25 / 100,000 = 6.25, a value that does not depend on the host's arithmetic
    // above.
    EXPECT_EQ(psp_cpu.fpr[0], 6.25f);
    psp_cpu.fpr[12] = 1000000.0f;
    pk::call(0x91D44, {kTable});
    EXPECT_EQ(psp_cpu.fpr[0], 256.25f);
}

TEST_F(Steps, ItemLookupByNameHash) {
    kit::plant_str(PG_ITEM_FORMAT, "ITEM%d");
    // ITEM7 hashes like ITEM5: the smaller number wins.
    pk::answer(sys::NAME_HASH, [](const pk::Call& c) {
        const std::string s = kit::str(c.args[0]);
        EXPECT_EQ(c.args[1], 0xFFFFFFFFu);
        // Giving ITEM7 the hash of ITEM5 creates a duplicate, which shows that the search runs
        // upwards and stops at the first match.
        return kit::name_hash(s == "ITEM7" ? "ITEM5" : s);
    });
    struct Row {
        std::string name;
        uint32_t want;
    };
    // Numbers 1 to 95 are searched. ITEM0, ITEM96 and an unknown name give the fallback 94, which
    // the caller cannot tell from a real match on ITEM94.
    for (const Row& row : {Row{"ITEM5", 5}, Row{"ITEM1", 1}, Row{"ITEM95", 95}, Row{"ITEM94", 94},
                           Row{"ITEM0", 94}, Row{"ITEM96", 94}, Row{"NOTHING", 94}}) {
        pk::g_log.clear();
        EXPECT_EQ(pk::call(0x91D78, {kit::name_hash(row.name)}), row.want) << row.name;
        // A match on number n takes n hashes. A miss takes all 95, so the number of calls
        // separates the fallback from a true 94.
        const size_t tried = row.want == 94 && row.name != "ITEM94" ? 95 : row.want;
        EXPECT_EQ(pk::calls_to(sys::NAME_HASH).size(), tried) << row.name;
    }
    // A long name is cut to the 19 characters its buffer holds.
    kit::plant_str(PG_ITEM_FORMAT, "a-rather-long-item-name-%d");
    std::vector<std::string> names;
    pk::answer(sys::NAME_HASH, [&names](const pk::Call& c) {
        names.push_back(kit::str(c.args[0]));
        return 0u;
    });
    // Fills the stack area the call will use, so the 8 bytes behind its 20-byte name buffer can be
    // checked for an overrun afterwards.
    kit::fill(kit::kStackTop - 64, 64, 0x6B);
    // The stub returns 0 for every name and the wanted hash is 1, so nothing matches and all 95
    // names are recorded.
    EXPECT_EQ(pk::call(0x91D78, {1}), 94u);
    ASSERT_EQ(names.size(), 95u);
    EXPECT_EQ(names[0], "a-rather-long-item-");
    EXPECT_EQ(kit::bytes(kit::kStackTop - 32 + 20, 8), std::vector<uint8_t>(8, 0x6B));
}

// ---- item values -----------------------------------------------------------------

constexpr uint32_t kRecords = 0x08800000;

uint32_t record_at(uint32_t i) { return kRecords + 436 * i; }
// Writes the fields of a 436-byte record that the item values depend on. The upper halves of the
// last two words are filler, so a routine that read more than the low 16 bits would get a very
// different change.
void item_record(uint32_t i, uint32_t item, uint32_t part, uint32_t position, int16_t other, int16_t selected) {
    const uint32_t r = record_at(i);
    kit::fill(r, 436, 0);
    psp_write32(r + 0x00, item);
    psp_write32(r + 0x1C, part);
    psp_write32(r + 0x20, position);
    psp_write32(r + 0x30, 0xABCD0000u | (uint16_t)other);
    psp_write32(r + 0x34, 0xABCD0000u | (uint16_t)selected);
}

class ItemValues : public Steps {
protected:
    void SetUp() override {
        Steps::SetUp();
        kit::fill(kPm + PM_FLAGS, 300, 0);
        // A value of 0xFF, read as -1, means the item has no value yet and takes no part.
        kit::fill(kPm + PM_ITEM_VALUES, ITEM_VALUES, 0xFF);
        kit::plant16(kPm + PM_SELECTED_ITEMS, {20, 21, 22});
        kit::plant16(kPm + PM_EARLIER_ITEMS, {1, 94, 3});
        psp_write32(kPm + PM_LOCAL_SLOT, 1);
        psp_write16(kPm + PM_SLOT_RANKS + 2, 3);
        psp_write32(GAME_DATABASE_ADDR + DB_T436, kRecords);
        // The first 37 records are not used for item values. They would move item 10 by 50, so the
        // exact value expected of it later shows that they are skipped.
        for (uint32_t i = 0; i < 37; ++i) item_record(i, 10, 1, 1, 50, 50);
    }
    static void value(uint32_t item, int8_t v) { psp_write8(kPm + PM_ITEM_VALUES + item, (uint8_t)v); }
    static int8_t value(uint32_t item) { return (int8_t)psp_read8(kPm + PM_ITEM_VALUES + item); }
    static std::vector<std::pair<uint32_t, uint32_t>> draws() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const pk::Call& c : pk::calls_to(sys::RANDOM_RANGE)) {
            EXPECT_EQ(c.args[0], sys::globals::RANDOM);
            out.push_back({c.args[1], c.args[2]});
        }
        return out;
    }
    // Clears the log just before the call, so draws and printed lines belong to this run alone.
    static void run(uint32_t count) {
        psp_write32(GAME_DATABASE_ADDR + DB_T436_COUNT, count);
        pk::g_log.clear();
        pk::call(0x90C00, {kPm});
    }
};

using Draw = std::pair<uint32_t, uint32_t>;
// The first range is the percentage applied to a change, the second the new value that item 91
// gets.
const Draw kShare{100, 120}, kFresh{0, 99};

TEST_F(ItemValues, WithoutValuesNothingIsDrawnButTheLinesArePrinted) {
    kit::plant_str(PG_ITEM_LOG_FORMAT, "%d: %d\n");
    item_record(37, 10, 1, 1, 5, 5);
    item_record(38, 11, 1, 2, 5, 5);
    run(39);
    EXPECT_TRUE(draws().empty());
    const auto lines = pk::calls_to(crt::PRINTF);
    // One line is printed for each of the three selected items, with its position from 1 and its
    // item number, whether or not any value moved.
    ASSERT_EQ(lines.size(), 3u);
    for (uint32_t n = 0; n < 3; ++n) {
        EXPECT_EQ(lines[n].args[0], PG_ITEM_LOG_FORMAT);
        EXPECT_EQ(lines[n].args[1], n + 1);
        EXPECT_EQ(lines[n].args[2], 20 + n);
    }
    EXPECT_EQ(kit::bytes(kPm + PM_ITEM_VALUES, ITEM_VALUES), std::vector<uint8_t>(ITEM_VALUES, 0xFF));
}

TEST_F(ItemValues, EachPositionMovesItsRecordsByAShareOfTheirChange) {
    // Newly unlocked items get 50 first (item 60 by flag 1172).
    pk::call(0x8F698, {kPm, 1172});
    item_record(37, 10, 1, 3, 5, 0);    // position 2, not selected: +5 x 100 x r
    item_record(38, 94, 1, 9, 2, 0);    // item 94: every position
    item_record(39, 91, 1, 1, 0, 0);    // position 0: a fresh value
    item_record(40, 20, 1, 1, 0, 4);    // the selected item of position 0, rank 3: f = 80
    item_record(41, 12, 1, 2, -3, 0);   // position 1, earlier selection 94: f = 30
    item_record(42, 13, 0, 1, 9, 9);    // takes no part: no draw
    item_record(43, 200, 1, 1, 9, 9);   // past the value array: no draw
    item_record(44, 14, 1, 1, 6, 0);    // 98 + 6 = 99 at most
    item_record(45, 15, 1, 1, -5, 0);   // 2 - 5 = 0 at least
    item_record(46, 60, 1, 2, 10, 0);   // the unlocked item
    // Giving these items a value is what lets them take part. Item 60 gets none here, because its
    // flag makes the routine start it at 50.
    value(10, 40);
    value(94, 1);
    value(91, 7);
    value(20, 10);
    value(12, 3);
    value(13, 5);
    value(14, 98);
    value(15, 2);
    // Pass 0: records 37..41, 44..46 draw, 91 draws again.
    pk::g_random = {120, 100, 110, 42, 101, 105, 120, 120, 120,
                    // pass 1
                    100, 100, 100, 100, 101, 100, 100, 100,
                    // pass 2
                    120, 119, 100, 100, 100, 100, 100, 100};
    run(47);
    // All eight records that take part draw a share in each pass, including those whose position
    // is not up. The draws must stay in this order, since the planted numbers are handed out one
    // by one.
    const std::vector<Draw> pass = {kShare, kShare, kShare, kShare, kShare, kShare, kShare, kShare};
    std::vector<Draw> want;
    for (int p = 0; p < 3; ++p) {
        want.insert(want.end(), pass.begin(), pass.begin() + 3);
        // The fresh draw comes right after the share draw of record 39, the third to draw, and
        // happens in pass 0 alone because that record has position 1.
        if (p == 0) want.push_back(kFresh);
        want.insert(want.end(), pass.begin() + 3, pass.end());
    }
    EXPECT_EQ(draws(), want);
    // 10: pass 2 only, r = 120: 40 + 5 x 100 x 120 / 10000 = 46.
    EXPECT_EQ(value(10), 46);
    // 94 in every pass with f = 100, 30, 100: +2.4 -> 2, +0.6 -> 0, +2.38 -> 2.
    EXPECT_EQ(value(94), 1 + 2 + 0 + 2);
    // The fresh value, the fourth planted number, replaces the old 7 instead of being added to it.
    EXPECT_EQ(value(91), 42);
    // 20 in pass 0 with r = 101, f = 80: 4 x 80 x 101 / 10000 = 3.
    EXPECT_EQ(value(20), 13);
    // 12 in pass 1 with r = 100, f = 30: -3 x 30 x 100 / 10000 = 0.
    EXPECT_EQ(value(12), 3);
    // Record 42 has 0 at +0x1C, so item 13 keeps its 5 in spite of a change of 9.
    EXPECT_EQ(value(13), 5);
    // The change is 6 x 100 x 120 / 10000 = 7, and 98 + 7 is held at 99.
    EXPECT_EQ(value(14), 99);
    // The change is -5 x 100 x 120 / 10000 = -6, and 2 - 6 is held at 0, so the value cannot fall
    // to the -1 that marks an item without one.
    EXPECT_EQ(value(15), 0);
    // 60 in pass 1 with r = 100, f = 30: 10 x 30 x 100 / 10000 = 3.
    EXPECT_EQ(value(60), 50 + 3);
    // Record 43, with item 200, is turned away once in each of the three passes.
    EXPECT_EQ(data_progress_guard_count(PG_GUARD_ITEM), 3u);
}

TEST_F(ItemValues, TheLastItemOfTheArrayTakesPartAndTheNextIsSkipped) {
    item_record(37, 125, 1, 1, 10, 10);
    item_record(38, 126, 1, 1, 10, 10);
    value(125, 20);
    // A value that would count as valid is planted here, so it is the item number and not the
    // byte's content that keeps item 126 out.
    psp_write8(kPm + PM_ITEM_VALUES + 126, 20); // the byte behind the array
    run(39);
    EXPECT_EQ(draws(), (std::vector<Draw>{kShare, kShare, kShare}));
    // A change of 10 with a factor of 100 and a share of 100 moves the value by exactly 10, in the
    // one pass that matches position 1.
    EXPECT_EQ(value(125), 30);
    EXPECT_EQ(psp_read8(kPm + PM_ITEM_VALUES + 126), 20u);
    EXPECT_EQ(data_progress_guard_count(PG_GUARD_ITEM), 3u);
}

TEST_F(ItemValues, ThirtySevenRecordsOrFewerHaveNothingToMove) {
    value(10, 40);
    // A count of 0 checks that taking the 37 skipped records off does not wrap to a huge number;
    // 37 is the largest count that leaves nothing.
    for (uint32_t count : {0u, 37u}) {
        run(count);
        EXPECT_TRUE(pk::calls_to(data_tables::TABLE436_RECORD).empty());
        EXPECT_TRUE(draws().empty());
    }
    EXPECT_EQ(value(10), 40);
}

} // namespace
