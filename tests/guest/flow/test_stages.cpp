// The stage set-up as a decision table over its modes: table rows, key
// lookups through a recording database fake, default fills, the party
// participants, and the bounds on rows and linked-play participants.
#include "flow_kit.h"
#include "guest/data/tables/exports.h"

#include <map>

namespace {

using fk::fw;
using fk::kFc;
using fk::set_gl;

// The word a 0xCC byte fill leaves behind; a word that still equals it was not written by the
// set-up.
constexpr uint32_t kKeep = 0xCCCCCCCC;
constexpr uint32_t kRecords = 0x09200000; // where the database fake's records live
// Planted as global 87 and expected as word 1 of each default-filled entry.
constexpr uint32_t kG87 = 0x57;

// (column, key) -> stage id; a key missing from a column leaves status -1.
std::map<std::pair<uint32_t, uint32_t>, uint32_t> g_keys;
// The two words the SELECT_TABLE132 fake puts at +0x64 and +0x68 of its record. Mode zero carries
// them into words 4 and 6 of entry 0.
uint32_t g_a = 0, g_b = 0;

// Gives each word of the stage table its own value, so a copy from the wrong row or from a shifted
// offset shows: row 2, word 3 is 0xA203.
uint32_t row_word(uint32_t row, uint32_t w) { return 0xA000 + 0x100 * row + w; }

// Puts the whole starting state back and installs both database fakes. Tests also call it halfway
// to wipe earlier results, but it leaves g_keys, g_a, g_b, the call log and the guard counts
// alone.
void plant_world() {
    kit::fill(kFc, 360, 0xCC);
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t w = 0; w < 7; ++w) psp_write32(FL_STAGE_TABLE + 28 * r + 4 * w, row_word(r, w));
    // The table is four rows of 28 bytes, so it ends at +112. A read of a fifth row would bring in
    // 0x99999999, which matches neither a planted row nor kKeep.
    kit::fill(FL_STAGE_TABLE + 112, 256, 0x99); // the song names that follow
    set_gl(87, kG87);
    set_gl(55, 0x55);
    // Mode two looks these keys up, 0x700 to 0x703, one for each entry. Modes zero and one use the
    // value of global 55 instead.
    for (uint32_t i = 0; i < 4; ++i) psp_write32(kFc + FL_STAGE_KEYS + 4 * i, 0x700 + i);
    kit::fill(data_progress::globals::LINK_SLOTS, 4, 0xCC);
    kit::fill(data_progress::globals::SLOT_VALUES, 10, 0xCC);
    kit::fill(data_progress::globals::STEP_BLOCKS, 4 * data_progress::progress_model::STEP_BLOCK_SIZE, 0xCC);
    // The set-up writes 0 to these words on some paths only. The 9 tells a written zero from a
    // word left alone.
    psp_write32(data_progress::globals::STAGE_RUNS, 9);
    psp_write32(data_progress::globals::PLAY_RECORD, 9);
    psp_write32(data_progress::globals::PARTICIPANT_MARK, 9);
    fk::answer(data_tables::QUERY_RECORD, [](const fk::Call& c) {
        const auto it = g_keys.find({c.args[1], c.args[2]});
        psp_write32(data_tables::globals::Q_STATUS, it == g_keys.end() ? 0xFFFFFFFF : 0);
        // A miss answers with the record at kRecords, a hit with one chosen by column: column 0x13
        // gives 20 * 88 = 1760 bytes further on. The missed record holds 0xBAD as its id, so code
        // that ignores the status is caught.
        const uint32_t rec = kRecords + 88 * (uint32_t)(it == g_keys.end() ? 0 : 1 + c.args[1]);
        psp_write32(rec + 4, it == g_keys.end() ? 0xBAD : it->second);
        psp_write32(data_tables::globals::Q_REC88, rec);
    });
    fk::answer(data_tables::SELECT_TABLE132, [](const fk::Call&) {
        // This record lies 0x1000 past kRecords, beyond the records of columns 0x13 and 0x14, so
        // the two fakes do not overwrite each other.
        psp_write32(kRecords + 0x1000 + 0x64, g_a);
        psp_write32(kRecords + 0x1000 + 0x68, g_b);
        psp_write32(data_tables::globals::T132_CUR, kRecords + 0x1000);
    });
}

// Reads all nine words of an entry (36 bytes) so that a comparison also covers the words that must
// stay untouched.
std::vector<uint32_t> entry(uint32_t i) {
    std::vector<uint32_t> out;
    for (uint32_t w = 0; w < 9; ++w) out.push_back(fw(FL_STEPS + 36 * i + 4 * w));
    return out;
}
std::vector<uint32_t> row(uint32_t r) {
    std::vector<uint32_t> out;
    for (uint32_t w = 0; w < 7; ++w) out.push_back(row_word(r, w));
    // A table row has seven words and an entry nine. The copy must leave the last two as they
    // were.
    out.insert(out.end(), {kKeep, kKeep});
    return out;
}
// The default fill: stage id, global 87, zero, then two pairs of a value and a key. The defaults,
// 2 and 0x5E in both pairs, are what modes one to three give; mode zero takes its keys from the
// table 132 record and has 1 as the second value.
std::vector<uint32_t> fill(uint32_t stage, uint32_t v0 = 2, uint32_t p0 = 0x5E, uint32_t v1 = 2, uint32_t p1 = 0x5E) {
    return {stage, kG87, 0, v0, p0, v1, p1, kKeep, kKeep};
}
const std::vector<uint32_t> kKept(9, kKeep);

// A negative id means "not given". It reaches the guest code as an unsigned word, so -1 arrives as
// 0xFFFFFFFF.
void set_up(uint32_t mode, int32_t id0, int32_t id1 = -1, int32_t id2 = -1, int32_t id3 = -1) {
    fk::call(0x96AE8, {kFc, mode, (uint32_t)id0, (uint32_t)id1, (uint32_t)id2, (uint32_t)id3});
}

class FlowStages : public ::testing::Test {
protected:
    void SetUp() override {
        fk::setup();
        // These are globals and outlive a test, so keys left by one test would answer lookups in
        // the next.
        g_keys.clear();
        g_a = g_b = 0;
        plant_world();
    }
};

// A given id copies that row and asks the database nothing; without one the key in global 55 is
// looked up, first in column 0x13 and then in 0x14.
TEST_F(FlowStages, ModeZeroCopiesARowOrLooksTheKeyUp) {
    set_up(0, 2);
    EXPECT_EQ(entry(0), row(2));
    EXPECT_EQ(entry(1), kKept);
    EXPECT_TRUE(fk::g_log.empty());

    // The pairs differ, yet the values beside them stay 2 and 1, and even 0 and 0xFFFFFFFF pass
    // through unchanged.
    struct Case { uint32_t a, b, va, vb; };
    for (const Case& c : {Case{0x24, 0x25, 2, 1}, Case{0x5E, 0x5D, 2, 1}, Case{0, 0xFFFFFFFF, 2, 1}}) {
        // Without a fresh world, entry 0 would still hold the previous case's result and could
        // hide a missing write.
        plant_world();
        fk::g_log.clear();
        g_keys = {{{0x13, 0x55}, 0x31}};
        g_a = c.a;
        g_b = c.b;
        set_up(0, -1);
        EXPECT_EQ(entry(0), fill(0x31, c.va, c.a, c.vb, c.b)) << c.a;
        EXPECT_EQ(fk::order(), (std::vector<uint32_t>{data_tables::QUERY_RECORD, data_tables::SELECT_TABLE132})); // 0x14 not asked
        EXPECT_EQ(fk::g_log[0].args[0], data_tables::globals::GAME_DATABASE);
        EXPECT_EQ(fk::g_log[1].args[1], 1u);
        // The stage id found by the query selects the record, so the query has to come before the
        // selection.
        EXPECT_EQ(fk::g_log[1].args[2], 0x31u);
        EXPECT_EQ(entry(1), kKept);
    }
    // Found in column 0x14 only.
    fk::g_log.clear();
    // The miss in 0x13 makes the code ask 0x14. Entry 0 still holds 0x31 from the loop, so 0x32
    // shows a new write.
    g_keys = {{{0x14, 0x55}, 0x32}};
    set_up(0, -1);
    EXPECT_EQ(fk::calls_to(data_tables::QUERY_RECORD).size(), 2u);
    EXPECT_EQ(fk::calls_to(data_tables::QUERY_RECORD)[1].args[1], 0x14u);
    EXPECT_EQ(fw(FL_STEPS), 0x32u);
}

// The first id decides: given, each entry takes its own row or is kept; absent, all four entries
// get the default fill from one lookup key.
TEST_F(FlowStages, ModeOneFinishesFromRowsOrFillsAllFour) {
    set_up(1, 3, -1, 7, -1); // row 7 lies past the table: entry 2 kept
    EXPECT_EQ(entry(0), row(3));
    EXPECT_EQ(entry(1), kKept);
    EXPECT_EQ(entry(2), kKept);
    EXPECT_EQ(entry(3), kKept);
    // Only id 7 counts as refused. The two ids of -1 are absent, not out of range, and leave the
    // guard alone.
    EXPECT_EQ(flow_guard_count(FL_GUARD_STAGE_ROW), 1u);
    set_up(1, 0, 1, 2, 3); // the table's last row is the nearest edge
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(entry(i), row(i));
    EXPECT_EQ(flow_guard_count(FL_GUARD_STAGE_ROW), 1u);
    // Copying rows keeps the 9. The default fill further down is what writes the 0.
    EXPECT_EQ(psp_read32(data_progress::globals::STAGE_RUNS), 9u);

    g_keys = {{{0x13, 0x55}, 0x40}};
    set_up(1, -1, 1, 2, 3); // the other ids are ignored
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(entry(i), fill(0x40));
    EXPECT_EQ(psp_read32(data_progress::globals::STAGE_RUNS), 0u);
    EXPECT_EQ(psp_read32(data_progress::globals::PLAY_RECORD), 9u);
}

TEST_F(FlowStages, ModeZeroRowPastTheTableKeepsEntryZero) {
    // Row 4 is the first one past the table, so this is the nearest id that must be refused.
    set_up(0, 4);
    EXPECT_EQ(entry(0), kKept);
    EXPECT_EQ(flow_guard_count(FL_GUARD_STAGE_ROW), 1u);
    EXPECT_TRUE(fk::g_log.empty());
}

// With id0 absent, each entry is filled from its own stage key. Participant i + 1 receives stage
// key i: i = 0 is added here without an id, i = 1 and 2 only when their id is given.
TEST_F(FlowStages, ModeTwoFillsByStageKeysAndAddsParticipants) {
    for (uint32_t i = 0; i < 4; ++i) g_keys[{0x13, 0x700 + i}] = 0x50 + i;
    set_up(2, -1, -1, 5, -1);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(entry(i), fill(0x50 + i)) << i;
        EXPECT_EQ(psp_read32(data_progress::globals::STEP_BLOCKS + data_progress::progress_model::STEP_BLOCK_SIZE * i),
                  0x50 + i);
        EXPECT_EQ(
            psp_read32(data_progress::globals::STEP_BLOCKS + data_progress::progress_model::STEP_BLOCK_SIZE * i + 4),
            0u);
        // Only the first two words of a step block are written: the stage id and 0.
        EXPECT_EQ(
            psp_read32(data_progress::globals::STEP_BLOCKS + data_progress::progress_model::STEP_BLOCK_SIZE * i + 8),
            kKeep);
    }
    // The starting participant plus i = 0 and i = 2 make 3. Since id1 is -1, i = 1 is left out and
    // does not count.
    EXPECT_EQ(psp_read32(data_progress::globals::LINK_SLOTS), 3u);
    EXPECT_EQ(psp_read16(data_progress::globals::SLOT_VALUES + 0), 0u);
    EXPECT_EQ(psp_read16(data_progress::globals::SLOT_VALUES + 2), 0x700u);
    EXPECT_EQ(psp_read16(data_progress::globals::SLOT_VALUES + 4), 0xCCCCu); // key 2 unchanged
    EXPECT_EQ(psp_read16(data_progress::globals::SLOT_VALUES + 6), 0x702u);
    EXPECT_EQ(psp_read16(data_progress::globals::SLOT_VALUES + 8), 0xCCCCu); // never for i = 3
    const auto d = fk::calls_to(data_tables::SET_PLAYER_KEYS);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].args[0], data_progress::globals::PROGRESS_MODEL);
    EXPECT_EQ(d[0].args[1], 1u);
    EXPECT_EQ(d[0].args[2], 0x700u);
    EXPECT_EQ(d[1].args[1], 3u);
    EXPECT_EQ(d[1].args[2], 0x702u);
    EXPECT_EQ(psp_read32(data_progress::globals::PLAY_RECORD), 0u);
    EXPECT_EQ(psp_read32(data_progress::globals::PARTICIPANT_MARK), 0u);
    EXPECT_EQ(psp_read32(data_progress::globals::STAGE_RUNS), 9u);

    plant_world();
    set_up(2, -1, 0, 0, 0); // id1 given: i = 1 added as well, never i = 3
    EXPECT_EQ(psp_read32(data_progress::globals::LINK_SLOTS), 4u);
    set_up(2, 1, -1, 2, -1); // id0 given: the finish step only
    EXPECT_EQ(entry(0), row(1));
    EXPECT_EQ(entry(2), row(2));
}

// The stage id comes from the step block of player i, but the player's key comes from the slot
// that player sits in. With the slots reversed, player 1 must get 0x802 and not 0x801, which tells
// the two indexes apart.
TEST_F(FlowStages, ModeThreeFollowsTheLinkedParticipantsUpToFour) {
    fk::plant_link_slots({3, 2, 1, 0}); // player i in slot 3 - i
    for (uint32_t i = 0; i < 4; ++i) {
        psp_write32(data_progress::globals::STEP_BLOCKS + data_progress::progress_model::STEP_BLOCK_SIZE * i, 0x60 + i);
        psp_write16(data_progress::globals::SLOT_VALUES + 2 * i, (uint16_t)(0x800 + i));
    }
    // Counts 0, 2 and 4 are in range, 6 is cut to four, and 0xFFFFFFFF is negative as a signed
    // number and fills nothing.
    const uint32_t cases[] = {0, 2, 4, 6, 0xFFFFFFFF};
    for (uint32_t n : cases) {
        kit::fill(kFc + FL_STEPS, 144, 0xCC);
        psp_write32(data_progress::globals::PLAY_RECORD, 9);
        psp_write32(data_progress::globals::PARTICIPANT_MARK, 9);
        fk::g_log.clear();
        psp_write32(data_progress::globals::LINK_SLOTS, n);
        set_up(3, -1);
        const uint32_t filled = (int32_t)n < 0 ? 0 : std::min(n, 4u);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(entry(i), i < filled ? fill(0x60 + i) : kKept) << n << " " << i;
        EXPECT_EQ(fw(FL_STAGE_KEYS), 0x700u); // nothing past the four entries
        // The default card texts are set once for each set-up, even when no participant is linked.
        EXPECT_EQ(fk::calls_to(data_tables::SET_DEFAULT_CARD_TEXTS).size(), 1u);
        const auto d = fk::calls_to(data_tables::SET_PLAYER_KEYS);
        ASSERT_EQ(d.size(), filled) << n;
        for (uint32_t i = 0; i < filled; ++i) {
            EXPECT_EQ(d[i].args[1], i);
            EXPECT_EQ(d[i].args[2], 0x800 + (3 - i));
        }
        EXPECT_EQ(psp_read32(data_progress::globals::PLAY_RECORD), 0u);
        EXPECT_EQ(psp_read32(data_progress::globals::PARTICIPANT_MARK), 0u);
    }
    // Only the count of 6 raises the guard; the negative count fills nothing without being
    // counted.
    EXPECT_EQ(flow_guard_count(FL_GUARD_PARTICIPANTS), 1u);
}

TEST_F(FlowStages, ModesOutsideZeroToThreeChangeNothing) {
    for (uint32_t mode : {4u, 0xFFFFu, 0xFFFFFFFFu, 0x10004u}) {
        // Each mode is tried with the first id absent and given, since the valid modes branch on
        // it.
        set_up(mode, -1);
        set_up(mode, 1, 1, 1, 1);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(entry(i), kKept) << mode;
        EXPECT_TRUE(fk::g_log.empty()) << mode;
        EXPECT_EQ(psp_read32(data_progress::globals::PLAY_RECORD), 9u);
    }
}

} // namespace
