// The exports into the script globals: the play selection with its
// lookups and reset, the record flags with the host flag, the held-copy
// fields and the flag clear, the player slots and the stage participant
// results.
#include "commands_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/multiplayer/adhoc/exports.h"

#include <set>

namespace {

using ck::kFc;
using ck::kPm;

// Start of the 32-byte play selection that the tests plant and compare.
constexpr uint32_t kSel = CM_SAVE_BLOCK + 0x688; // 0x1342F8
uint32_t hash(const std::string& s) { return kit::name_hash(s); }

class Exports : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ck::setup());
        // With this format item 94 becomes "N94", and the script variable receives the hash of
        // that name.
        kit::plant_str(CM_ITEM_FORMAT, "N%d");
        g_missing.clear();
        // The answer travels through the status word in memory: 0xFFFFFFFF for a missing key, 0
        // for a found one. v0 is 0 either way, so the code under test has to read the status.
        ck::answer(data_tables::QUERY_RECORD_SET, [](const ck::Call& c) {
            psp_write32(CM_DB + DB_Q_STATUS, g_missing.count(c.args[2]) ? 0xFFFFFFFF : 0);
            return 0u;
        });
    }
    // Static so that the fake can reach it without a capture. It outlives a test, which is why
    // SetUp empties it.
    static inline std::set<uint32_t> g_missing;
};

// ---- play selection --------------------------------------------------------------

TEST_F(Exports, PlaySelectionLookups) {
    // id goes to +0 and id2 to +4 of the selection; count is the number of entries in the set. The
    // rest is the expected outcome: the lookups in order, whether the selection is reset, and id2
    // afterwards.
    struct Row {
        uint32_t id, id2, count;
        std::set<uint32_t> missing;
        std::vector<std::pair<uint32_t, uint32_t>> queries; // column, key
        bool reset;
        uint32_t id2_after;
    };
    // The rows sit on the limits: id is looked up from 87 on, id2 from 3001 on, in column 0x13 up
    // to 4000 and 0x14 from 4001. A missing id resets the selection, a missing id2 becomes 101. A
    // count of 0 or 0xFFFFFFFF counts as missing without a query. id 0xFFFFFFFF is looked up but
    // id2 0xFFFF is not, which fits an unsigned id and a signed id2.
    const Row rows[] = {
        {86, 3000, 5, {}, {}, false, 3000},
        {87, 3000, 0, {}, {}, true, 3000},
        {87, 3000, 5, {}, {{1, 87}}, false, 3000},
        {87, 3000, 5, {87}, {{1, 87}}, true, 3000},
        {0xFFFFFFFF, 0xFFFF, 5, {}, {{1, 0xFFFFFFFF}}, false, 0xFFFF},
        {5, 3001, 5, {}, {{0x13, 3001}}, false, 3001},
        {5, 4000, 5, {4000}, {{0x13, 4000}}, false, 101},
        {5, 4001, 5, {}, {{0x14, 4001}}, false, 4001},
        {5, 4001, 0xFFFFFFFF, {}, {}, false, 101},
        {90, 5000, 5, {90, 5000}, {{1, 90}, {0x14, 5000}}, true, 101},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.id << " " << row.id2);
        // 0x77 in the whole block makes fields that the reset must not touch visible in the
        // comparison below.
        kit::fill(kSel, 32, 0x77);
        psp_write32(kSel, row.id);
        psp_write16(kSel + 4, row.id2);
        psp_write32(CM_DB + DB_SET_ENTRY_COUNT, row.count);
        g_missing = row.missing;
        ck::set_sgs({{215, 5}, {216, 6}, {217, 7}});
        ck::g_log.clear();
        ck::call(0x95228, {kFc});
        std::vector<std::pair<uint32_t, uint32_t>> q;
        for (const ck::Call& c : ck::calls_to(data_tables::QUERY_RECORD_SET)) {
            EXPECT_EQ(c.args[0], CM_DB);
            q.push_back({c.args[1], c.args[2]});
        }
        EXPECT_EQ(q, row.queries);
        EXPECT_EQ(psp_read16(kSel + 4), row.id2_after);
        EXPECT_EQ(ck::sg(18), (uint32_t)(int32_t)(int16_t)row.id2_after);
        std::vector<uint8_t> want(32, 0x77);
        // Writes the low byte first, as guest memory holds it: 101 in two bytes is 65 00.
        auto put = [&](uint32_t off, uint32_t v, uint32_t n) {
            for (uint32_t j = 0; j < n; ++j) want[off + j] = (v >> (8 * j)) & 0xFF;
        };
        put(0, row.id, 4);
        put(4, row.id2_after, 2);
        // The reset replaces id with 1 and sets the fields from +8 to +0x17. id2 at +4 is not part
        // of it, and +6 and +0x18 onwards keep 0x77.
        if (row.reset) {
            put(0x00, 1, 4);
            put(0x08, 1, 4);
            put(0x0C, 0, 2);
            put(0x0E, 0, 2);
            put(0x10, 94, 2);
            put(0x12, 94, 2);
            put(0x14, 2, 2);
            put(0x16, 2, 2);
        }
        EXPECT_EQ(kit::bytes(kSel, 32), want);
        EXPECT_EQ(ck::sg(215), row.reset ? 0u : 5u);
        EXPECT_EQ(ck::sg(217), row.reset ? 0u : 7u);
        if (row.reset) {
            // Both names come from the 94 that the reset has just stored, so the export must read
            // the block after the reset.
            EXPECT_EQ(ck::sg(7), hash("N94"));
            EXPECT_EQ(ck::sg(8), hash("N94"));
            // Variable 14 is the id, 1 after a reset.
            EXPECT_EQ(ck::sg(14), 1u);
        }
    }
}

TEST_F(Exports, PlaySelectionExport) {
    // id 40 and id2 -2 are below the lookup limits, so nothing is replaced and the export shows
    // the planted fields. Negative values and a set top bit test how each field is widened.
    kit::plant32(kSel, {40});
    kit::plant16(kSel + 4, {0xFFFE, 0xFFFD});
    kit::plant32(kSel + 8, {0x80000000});
    kit::plant16(kSel + 0xC, {0xFFFC, 11, 12, 0xFFF3, 5, 0xFFFF, 0xFFEA, 23, 24});
    kit::plant8(kSel + 0x1E, {0x80, 0x7F});
    // Variables the export must leave alone, marked so that a write to them shows.
    for (uint32_t n : {9u, 10u, 11u, 13u, 19u, 20u}) ck::set_sg(n, 0xABAB);
    ck::call(0x95228, {kFc});
    struct Word {
        uint32_t n, v;
    };
    // Halfwords and bytes arrive sign-extended: 0xFFFC gives 0xFFFFFFFC and 0x80 gives 0xFFFFFF80.
    // The item at +0x18, -22, is named "N-22". Variable 5 is 2 although +0x14 holds 5, and
    // variable 12 is 1 for the nonzero word 0x80000000.
    const Word words[] = {
        {0, 0xFFFFFFFC}, {1, 11}, {2, hash("N-22")}, {3, hash("N23")}, {4, hash("N24")},
        {5, 2}, {6, 0xFFFFFFFF}, {7, hash("N12")}, {8, hash("N-13")}, {12, 1},
        {14, 40}, {15, 0xFFFFFFFD}, {16, 0xFFFFFF80}, {17, 0x7F}, {18, 0xFFFFFFFE},
        {9, 0xABAB}, {10, 0xABAB}, {11, 0xABAB}, {13, 0xABAB}, {19, 0xABAB}, {20, 0xABAB},
    };
    for (const Word& w : words) EXPECT_EQ(ck::sg(w.n), w.v) << w.n;
    EXPECT_EQ(psp_read16(kSel + 0x14), 5u); // the save block keeps 5
    psp_write32(kSel + 8, 0);
    // 3 must come out as 2 in variable 6, where -1 passed unchanged before: the limit works
    // upwards only.
    psp_write16(kSel + 0x16, 3);
    ck::call(0x95228, {kFc});
    EXPECT_EQ(ck::sg(12), 0u);
    EXPECT_EQ(ck::sg(6), 2u);
}

// Variable 21 tells whether the state under the top one is 0x3A88C8AD. With two states that is the
// word at +8; the same key on top, at +0xC, does not count.
TEST_F(Exports, PlaySelectionStateBeneathTheTop) {
    struct Row {
        uint32_t count;
        std::vector<uint32_t> stack; // from the bottom
        uint32_t v21;
    };
    const Row rows[] = {
        {2, {0x3A88C8AD, 0x1234}, 1}, {2, {0x1234, 0x3A88C8AD}, 0}, {1, {0x3A88C8AD}, 0},
        {1, {0x1234}, 0}, {0, {}, 0}, {0xFFFFFFFF, {}, 0},
    };
    for (const Row& row : rows) {
        kit::fill(kFc + 4, 0x40, 0);
        psp_write32(kFc + flow::flow_controller::COUNT, row.count);
        for (size_t j = 0; j < row.stack.size(); ++j) psp_write32(kFc + 8 + 4 * (uint32_t)j, row.stack[j]);
        if (row.count == 1) psp_write32(kFc + 4, row.v21 ? 0x3A88C8AD : 0);
        // Neither result is 9, so a 0 afterwards was really written.
        ck::set_sg(21, 9);
        ck::call(0x95228, {kFc});
        EXPECT_EQ(ck::sg(21), row.v21) << row.count;
    }
    // One state: the word compared is the reserved one at +4.
    psp_write32(kFc + flow::flow_controller::COUNT, 1);
    psp_write32(kFc + 4, 0x3A88C8AD);
    ck::call(0x95228, {kFc});
    EXPECT_EQ(ck::sg(21), 1u);
}

// ---- record flags, held-copy fields, flag clear -----------------------------------------

TEST_F(Exports, RecordFlagsAndHost) {
    // One flag word for each of 19 records, 76 bytes apart. The values run through the
    // combinations of the two low bits, with and without higher bits set.
    const uint32_t values[19] = {0, 1, 2, 3, 0xFFFFFFFC, 0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFF, 5, 6, 7, 0, 0, 0, 0, 0, 0, 3, 1};
    for (uint32_t i = 0; i < 19; ++i) psp_write32(0x133D10 + 76 * i, values[i]);
    for (uint32_t n = 0; n < 60; ++n) ck::set_sg(n, 0xEE);
    struct Host {
        uint32_t v0, v4;
    };
    // Variable 4 is 1 only for the answer 0. The 2 shows that any nonzero answer is taken as yes,
    // not just 1.
    for (const Host& h : {Host{1, 0}, Host{0, 1}, Host{2, 0}}) {
        ck::answer(multiplayer_adhoc::IS_HOST, h.v0);
        ck::g_log.clear();
        ck::call(0x9552C, {kFc, 1});
        EXPECT_EQ(ck::sg(4), h.v4);
        ASSERT_EQ(ck::calls_to(multiplayer_adhoc::IS_HOST).size(), 1u);
        EXPECT_EQ(ck::g_log[0].args[0], multiplayer_adhoc::globals::LINK_LAYER);
    }
    for (uint32_t i = 0; i < 19; ++i) {
        const uint32_t w = values[i];
        // Bit 1 counts only together with bit 0: 3 gives 1, but 2 and 0xFFFFFFFE give 0. The
        // second group, from variable 30, is bit 0 alone.
        EXPECT_EQ(ck::sg(11 + i), (w & 1) ? (w >> 1) & 1 : 0) << i;
        EXPECT_EQ(ck::sg(30 + i), w & 1) << i;
    }
    // The groups end at variables 29 and 48, so 49 and 50 are the first ones behind them.
    for (uint32_t n : {0u, 1u, 2u, 3u, 5u, 10u, 49u, 50u}) EXPECT_EQ(ck::sg(n), 0xEEu) << n;
}

TEST_F(Exports, HeldCopyFieldsAndFlagClear) {
    // The save block is filled with 0x33 and the held copy with 0x44, so the values show which of
    // the two was read, and a write from one to the other would show as well.
    kit::fill(CM_SAVE_BLOCK + 0x48, 16, 0x33);
    psp_write16(CM_SAVE_BLOCK + 0x4E, 0xFFFE);
    psp_write32(CM_SAVE_BLOCK + 0x50, 0x80000000);
    psp_write16(CM_SAVE_BLOCK + 0x56, 0x1234);
    const std::vector<uint8_t> saved = kit::bytes(CM_SAVE_BLOCK + 0x48, 16);
    kit::fill(CM_HELD_COPY, 16, 0x44);
    // The result must be the same with and without a pending copy: the fields come from the save
    // block, the pending mark ends at 0 and the held copy keeps its bytes.
    for (uint32_t pending : {1u, 0u}) {
        psp_write32(CM_HELD_PENDING, pending);
        for (uint32_t n = 0; n < 5; ++n) ck::set_sg(n, 0xEE);
        ck::call(0x94FE4, {kFc});
        // +0x4E is widened with its sign, so 0xFFFE becomes 0xFFFFFFFE; +0x50 is taken as a whole
        // word and +0x56 as a halfword. Variables 3 and 4 stay marked.
        EXPECT_EQ((std::array<uint32_t, 5>{ck::sg(0), ck::sg(1), ck::sg(2), ck::sg(3), ck::sg(4)}),
                  (std::array<uint32_t, 5>{0xFFFFFFFE, 0x80000000, 0x1234, 0xEE, 0xEE}));
        EXPECT_EQ(psp_read32(CM_HELD_PENDING), 0u);
        EXPECT_EQ(kit::bytes(CM_HELD_COPY, 16), std::vector<uint8_t>(16, 0x44));
    }
    // After the drop the record-group export writes nothing back.
    kit::fill(data_progress::globals::SCRIPT_VAR_0 + 4 * 137, 4 * 50, 0);
    ck::call(0x93B24, {kFc});
    EXPECT_EQ(kit::bytes(CM_SAVE_BLOCK + 0x48, 16), saved);

    // The flag clear: flag 0x88E only, set or not.
    for (uint32_t before : {0xFFFFFFFFu, 0u}) {
        // Covers the word that holds the flag and its neighbours on both sides. 0x88E is 2190,
        // which is bit 14 of word 68.
        kit::fill(kPm + PM_FLAGS + 4 * (0x88E >> 5) - 4, 12, before & 0xFF);
        ck::call(0x94FBC, {kFc});
        std::vector<uint8_t> want(12, before & 0xFF);
        // Bit 14 is bit 6 of the word's second byte, so index 4 + 1 = 5 goes from 0xFF to 0xBF.
        // Starting from 0 nothing changes, which rules out a toggle.
        want[4 + ((0x88E & 31) >> 3)] &= (uint8_t)~(1u << (0x88E & 7));
        EXPECT_EQ(kit::bytes(kPm + PM_FLAGS + 4 * (0x88E >> 5) - 4, 12), want);
    }
}

// Enters the shared ending alone, on a frame made by hand. It must restore s0 from the first word,
// raise sp by 16 and leave v0, the result of the code before it, untouched.
TEST_F(Exports, SerialisationEpilogue) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = kit::kStackTop - 16;
    r[PSP_SP] = sp;
    kit::plant32(sp, {0x5050, 0});
    r[PSP_V0] = 0x1234;
    kit::call(0x94FAC, {});
    EXPECT_EQ(r[PSP_SP], sp + 16);
    EXPECT_EQ(r[PSP_S0], 0x5050u);
    EXPECT_EQ(r[PSP_V0], 0x1234u);
}

// ---- player slots ------------------------------------------------------------------

TEST_F(Exports, PlayerSlots) {
    kit::plant32(data_progress::globals::LINK_SLOTS, {3});
    kit::plant16(data_progress::globals::SLOT_WORDS_A, {0x10, 0x11, 0x12, 0xFF9C});
    kit::plant16(data_progress::globals::SLOT_WORDS_B, {0x20, 0x21, 0x22, 0x23});
    kit::plant16(data_progress::globals::SLOT_VALUES, {0x30, 0x31, 0x32, 0x33});
    kit::plant32(kFc + 232, {0xE8, 0xEC, 0xF0, 0xF4});
    kit::plant32(0x196C00 + 192, {7, 0});
    kit::plant32(0x196C00 + 192 + 20, {8, 0});
    kit::plant32(0x196C00 + 192 + 40, {5, 0}); // player 0 in peer slot 2 when linked
    kit::plant32(0x196C00 + 192 + 60, {6, 0});
    // The ad-hoc link's peer search.
    ck::answer(multiplayer_adhoc::SLOT_OF_PLAYER, [](const ck::Call& c) {
        for (uint32_t i = 0; i < 4; ++i)
            if (psp_read32(0x196C00 + 192 + 20 * i) == c.args[1]) return i;
        return 0u;
    });
    // v51 is script variable 51 and flags the flow controller's word; slot is where each player's
    // values must be read from.
    struct Row {
        uint32_t v51, flags;
        std::array<uint32_t, 4> slot; // slot of players 0..3
    };
    auto s16 = [](uint32_t a) { return (uint32_t)(int32_t)(int16_t)psp_read16(a); };
    for (const Row& row : {Row{0, 0, {0, 1, 2, 3}}, Row{1, 0, {0, 1, 2, 3}}, Row{3, 0, {0, 1, 2, 3}},
                           Row{0, 4, {2, 0, 0, 0}}}) {
        SCOPED_TRACE(::testing::Message() << row.v51 << " " << row.flags);
        psp_write32(kFc + flow::flow_controller::FLAGS, row.flags);
        // The entries now hold 1, 8, 0 and 6. Player 0 is found in slot 2 and player 1 in slot 0,
        // while 2 and 3 are not found and fall back to 0, hence {2, 0, 0, 0}.
        if (row.flags) kit::plant32(0x196C00 + 192, {1}), kit::plant32(0x196C00 + 192 + 40, {0});
        for (uint32_t n = 0; n < 30; ++n) ck::set_sg(n, 0xEE);
        ck::set_sg(51, row.v51);
        ck::call(0x95018, {kFc});
        EXPECT_EQ(ck::sg(0), 3u);
        EXPECT_EQ(ck::sg(1), 0u);
        // Three variables for each player from 2 on: the two slot words and a 0. Player 3 has no
        // third one, as variable 13 must stay marked.
        for (uint32_t p = 0; p < 4; ++p) {
            EXPECT_EQ(ck::sg(2 + 3 * p), s16(data_progress::globals::SLOT_WORDS_A + 2 * row.slot[p])) << p;
            EXPECT_EQ(ck::sg(3 + 3 * p), s16(data_progress::globals::SLOT_WORDS_B + 2 * row.slot[p])) << p;
            if (p < 3) {
                EXPECT_EQ(ck::sg(4 + 3 * p), 0u);
            }
            EXPECT_EQ(ck::sg(20 + p), s16(data_progress::globals::SLOT_VALUES + 2 * row.slot[p])) << p;
        }
        for (uint32_t n = 13; n < 20; ++n) EXPECT_EQ(ck::sg(n), 0xEEu) << n;
    }
    EXPECT_EQ(ck::sg(11), 0x10u); // linked: player 3 in no peer slot reads slot 0
    // Unlinked, element 0xFF9C is -100.
    psp_write32(kFc + flow::flow_controller::FLAGS, 0);
    ck::call(0x95018, {kFc});
    EXPECT_EQ(ck::sg(11), 0xFFFFFF9Cu);
    // Variable 51 == 2: the flow controller's four words, the game object unread.
    for (uint32_t n = 0; n < 30; ++n) ck::set_sg(n, 0xEE);
    ck::set_sg(51, 2);
    ck::g_log.clear();
    // Replaces the real slot function with a recording fake, to prove that it is not called when
    // variable 51 is 2.
    ck::answer(data_tables::PLAYER_LINK_SLOT, 0);
    ck::call(0x95018, {kFc});
    EXPECT_TRUE(ck::calls_to(data_tables::PLAYER_LINK_SLOT).empty());
    // Variable 0 still gets the slot count 3, and 1 to 12 are zeroed and not left with old words.
    for (uint32_t n = 0; n <= 12; ++n) EXPECT_EQ(ck::sg(n), n == 0 ? 3u : 0u) << n;
    for (uint32_t n = 13; n < 20; ++n) EXPECT_EQ(ck::sg(n), 0xEEu) << n;
    EXPECT_EQ((std::array<uint32_t, 4>{ck::sg(20), ck::sg(21), ck::sg(22), ck::sg(23)}),
              (std::array<uint32_t, 4>{0xE8, 0xEC, 0xF0, 0xF4}));
}

TEST_F(Exports, PlayerSlotsCallTheSlotFunctionPerRead) {
    ck::set_sg(51, 0);
    std::vector<uint32_t> asked;
    // Linked play with players 0..3 in link slots 2, 0, 3, 1: the slot
    // function answers each player's slot, the same on every call.
    kit::fake(data_tables::PLAYER_LINK_SLOT, 0, [&] {
        // The fake keeps a reference to the local list, so it must not be called after this test;
        // the next ck::setup clears it.
        asked.push_back(psp_cpu.gpr[PSP_A1]);
        EXPECT_EQ(psp_cpu.gpr[PSP_A0], kPm);
        psp_cpu.gpr[PSP_V0] = std::array<uint32_t, 4>{2, 0, 3, 1}.at(psp_cpu.gpr[PSP_A1]);
    });
    kit::plant16(data_progress::globals::SLOT_WORDS_A, {0x10, 0x11, 0x12, 0x13});
    kit::plant16(data_progress::globals::SLOT_WORDS_B, {0x20, 0x21, 0x22, 0x23});
    kit::plant16(data_progress::globals::SLOT_VALUES, {0x30, 0x31, 0x32, 0x33});
    ck::call(0x95018, {kFc});
    // Two reads for each player, one per slot word array, and then a second pass over the players
    // for the values.
    EXPECT_EQ(asked, (std::vector<uint32_t>{0, 0, 1, 1, 2, 2, 3, 3, 0, 1, 2, 3}));
    // Every array is read at the slot, not at the player number.
    EXPECT_EQ(ck::sg(2), 0x12u);
    EXPECT_EQ(ck::sg(3), 0x22u);
    EXPECT_EQ(ck::sg(5), 0x10u);
    EXPECT_EQ(ck::sg(6), 0x20u);
    EXPECT_EQ(ck::sg(8), 0x13u);
    EXPECT_EQ(ck::sg(12), 0x21u);
    EXPECT_EQ((std::array<uint32_t, 4>{ck::sg(20), ck::sg(21), ck::sg(22), ck::sg(23)}),
              (std::array<uint32_t, 4>{0x32, 0x30, 0x33, 0x31}));
}

// ---- stage participant results ------------------------------------------------------

TEST_F(Exports, ParticipantResults) {
    // The ranking fills the status record and may set flags; a fake that
    // sets one flag shows that the copy follows the ranking.
    std::vector<uint32_t> stages;
    kit::fake(data_progress::FILL_STEP_STANDINGS, 0, [&] {
        const uint32_t out = psp_cpu.gpr[PSP_A0], i = psp_cpu.gpr[PSP_A2];
        stages.push_back(i);
        for (uint32_t j = 0; j < 10; ++j) psp_write32(out + 4 * j, 0x900 + j);
        // Sets the word at +36 of participant 1, planted as 0 below. Its expected 1 in the seventh
        // exported word appears only if the copy is made after the ranking.
        psp_write32(ck::block(i) + 8 + 156 * 1 + 36, 1);
    });
    kit::plant16(data_progress::globals::SLOT_RANKS, {0, 1, 0xFFFF, 3});
    struct Flags {
        // The first four are the words planted at +28 to +40; b6 is the single value expected from
        // the last two: 1 if f36 is set, otherwise 2 if f40 is set, otherwise 0. Participant 1
        // expects 1 because of the fake.
        uint32_t f28, f32, f36, f40, b6;
    };
    const Flags flags[4] = {{1, 1, 0, 1, 2}, {0, 0, 0, 0, 1}, {0, 1, 1, 1, 1}, {0, 0, 0, 0, 0}};
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 4; ++j) {
            // Each block has an 8-byte head and four entries of 156 bytes, which makes 632. The
            // first word carries both indices, so stage 2, participant 1 holds 0x201 and a wrong
            // block is noticed.
            const uint32_t e = ck::block(i) + 8 + 156 * j;
            kit::plant32(e, {0x100 * i + j, 0x200 + j, 17 + j});
            kit::plant32(e + 28, {flags[j].f28, flags[j].f32, flags[j].f36, flags[j].f40});
        }
    struct Row {
        uint32_t v88, count, stage, v17;
    };
    // The stage is variable 88 minus 1, but not below 0. Variable 17 repeats variable 88, except
    // that it becomes 4 when that equals the stage count: 3 of 3 gives 4, 3 of 4 gives 3.
    for (const Row& row : {Row{0, 4, 0, 0}, Row{1, 4, 0, 1}, Row{3, 3, 2, 4}, Row{3, 4, 2, 3}, Row{4, 4, 3, 4}}) {
        SCOPED_TRACE(row.v88);
        stages.clear();
        for (uint32_t n = 0; n < 140; ++n) ck::set_sg(n, 0xEE);
        ck::set_sg(88, row.v88);
        psp_write32(kFc + flow::flow_controller::STAGE_COUNT, row.count);
        ck::call(0x93844, {kFc});
        EXPECT_EQ(stages, std::vector<uint32_t>{row.stage});
        // The first six words of the record are not exported in order: 0 and 1 go to variables 12
        // and 13, 2 to 5 go to 8 to 11.
        EXPECT_EQ((std::array<uint32_t, 6>{ck::sg(12), ck::sg(13), ck::sg(8), ck::sg(9), ck::sg(10), ck::sg(11)}),
                  (std::array<uint32_t, 6>{0x900, 0x901, 0x902, 0x903, 0x904, 0x905}));
        for (uint32_t j = 0; j < 4; ++j) {
            // Eight variables for each participant from 100 on. The fourth is the participant's
            // status word, the seventh the combined flag and the last is 0.
            const uint32_t b = 100 + 8 * j;
            const uint32_t want[8] = {0x100 * row.stage + j, 0x200 + j, 17 + j, 0x906 + j,
                                      flags[j].f28, flags[j].f32, flags[j].b6, 0};
            for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(ck::sg(b + k), want[k]) << j << " " << k;
        }
        EXPECT_EQ((std::array<uint32_t, 4>{ck::sg(0), ck::sg(1), ck::sg(2), ck::sg(3)}),
                  (std::array<uint32_t, 4>{0, 1, 0xFFFFFFFF, 3}));
        EXPECT_EQ(ck::sg(17), row.v17);
        // 99 and 132 lie directly before and behind the 32 participant variables.
        for (uint32_t n : {4u, 7u, 14u, 16u, 18u, 99u, 132u}) EXPECT_EQ(ck::sg(n), 0xEEu) << n;
    }
}

TEST_F(Exports, ParticipantResultsWithTheRealRanking) {
    // Linked play with two participants: the blocks of 2 and 3 are still
    // copied, their status words are 0 and their ranks are those left.
    psp_write32(kFc + flow::flow_controller::FLAGS, flow::flow_controller::BIT_LINKED);
    psp_write32(data_progress::globals::LINK_SLOTS, 2);
    psp_write32(data_progress::globals::LOCAL_SLOT, 0x730);
    kit::plant16(data_progress::globals::SLOT_RANKS, {9, 9, 7, 8});
    // Entries are 20 bytes apart, so the sixth word is the start of the second one: players 0 and
    // 1 sit in slots 0 and 1.
    kit::plant32(0x196C00 + 192, {0, 0, 0, 0, 0, 1});
    ck::answer(multiplayer_adhoc::SLOT_OF_PLAYER, [](const ck::Call& c) {
        for (uint32_t i = 0; i < 4; ++i)
            if (psp_read32(0x196C00 + 192 + 20 * i) == c.args[1]) return i;
        return 0u;
    });
    const uint32_t levels[4] = {24, 17, 30, 5};
    // Participants 2 and 3 get values as well, and participant 2 the highest third value, 30. It
    // must not take the top flag, as only two take part.
    for (uint32_t j = 0; j < 4; ++j) kit::plant32(ck::block(0) + 8 + 156 * j, {1000 * j, 10 + j, levels[j]});
    ck::set_sg(88, 1);
    ck::call(0x93844, {kFc});
    EXPECT_EQ(ck::sg(12), 2u);
    EXPECT_EQ(ck::sg(13), 0x730u);
    EXPECT_EQ(ck::sg(10), 0u);
    EXPECT_EQ(ck::sg(11), 0u);
    EXPECT_EQ(ck::sg(119), 0u);
    EXPECT_EQ(ck::sg(127), 0u);
    EXPECT_EQ(ck::sg(2), 7u);
    EXPECT_EQ(ck::sg(3), 8u);
    // The status word is a hundred times the third value: 24 gives 2400 and 17 gives 1700. Both
    // have the second flag; the combined flag is 1 for participant 0 and 2 for participant 1.
    EXPECT_EQ((std::array<uint32_t, 3>{ck::sg(103), ck::sg(105), ck::sg(106)}), (std::array<uint32_t, 3>{2400, 1, 1}));
    EXPECT_EQ((std::array<uint32_t, 3>{ck::sg(111), ck::sg(113), ck::sg(114)}), (std::array<uint32_t, 3>{1700, 1, 2}));
    EXPECT_EQ(ck::sg(112), 1u); // the top flag of the larger second value
    // Participant 2 shows the copied 2000 and 30, but its combined flag stays 0.
    EXPECT_EQ((std::array<uint32_t, 3>{ck::sg(116), ck::sg(118), ck::sg(122)}), (std::array<uint32_t, 3>{2000, 30, 0}));
    for (uint32_t n : {107u, 115u, 123u, 131u}) EXPECT_EQ(ck::sg(n), 0u);
}

} // namespace
