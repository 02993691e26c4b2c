// The record-group status export: the three slots with their states and
// markers, empty and short groups, the flag count, the name hashes, the
// flag states, the held copy, and the second half entered on its own.
#include "commands_kit.h"

namespace {

using ck::kFc;
using ck::kPm;

// The tests plant a table of ten 212-byte records at this guest address, point the database at it,
// set flag bits, and run the guest procedure at 0x93B24. The results are then read back from the
// numbered variables through ck::sg. The last test enters halfway, at 0x93EA0, so it builds the
// registers and stack frame itself.
constexpr uint32_t kT212 = 0x08800000;

// Flag n is bit n & 31 of word n >> 5, and the other 31 bits of that word are kept. Flag 0x7AC
// (1964) is bit 12 of word 61, which lies 244 bytes into the flags.
void set_flag(uint32_t n, bool on = true) {
    const uint32_t at = kPm + PM_FLAGS + 4 * (n >> 5);
    const uint32_t bit = 1u << (n & 31);
    psp_write32(at, on ? psp_read32(at) | bit : psp_read32(at) & ~bit);
}

class RecordGroup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ck::setup());
        kit::fill(kPm + PM_FLAGS, 300, 0);
        kit::fill(kT212, 212 * 10, 0);
        psp_write32(CM_DB + DB_T212, kT212);
        psp_write16(CM_DB + DB_T212_COUNT, 10);
        // Group 2: records 4, 5, 6.
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t r = rec(4 + k);
            // The four ranges do not overlap for k = 0..2, so a value copied from the wrong column
            // or the wrong record fails the comparison.
            kit::plant32(r + 0xC4, {0xC4 + k, 0xC8 + k, 0xCC + k, 0xD0 + k});
            // With 0 at +0x18, the words at +0x1C and +0x20 are counted from flags 0x7A2 and
            // 0x7C2. Record 5 therefore looks at flags 0x7A2 + 11 and 0x7C2 + 21.
            kit::plant32(r + 0x18, {0, 10 + k, 20 + k});
        }
        // The group's first record holds at +4 how many of its three records are in use.
        psp_write32(rec(4) + 4, 3);
        ck::set_sg(72, 2);
        for (uint32_t n = 0; n < 200; ++n) ck::set_sg(n, 0xEE);
        // The fill runs over variable 72 as well, so the group key has to be set again after it.
        ck::set_sg(72, 2);
    }
    static uint32_t rec(uint32_t j) { return kT212 + 212 * j; }
    // Gathers one slot from three separate runs of variables. For k = 1 these are 159, 160, 138,
    // 4, 5, 161 and 162: the group key, four record words, the state and the marker.
    std::array<uint32_t, 7> slot(uint32_t k) {
        return {ck::sg(155 + 4 * k), ck::sg(156 + 4 * k), ck::sg(137 + k), ck::sg(2 + 2 * k),
                ck::sg(3 + 2 * k),   ck::sg(157 + 4 * k), ck::sg(158 + 4 * k)};
    }
};

TEST_F(RecordGroup, SlotStatesAndMarkers) {
    struct Row {
        bool f1, f2;
        uint32_t top;
        uint32_t state, marker;
    };
    // The second flag counts only when the first is set: neither or only the second gives state 0,
    // only the first 1, both 2. The marker is 1 for state 1 even when the top word matches, and
    // for state 2 it drops to 0 on a match.
    const Row rows[] = {
        {false, false, 0, 0, 0}, {false, true, 0, 0, 0}, {true, false, 0x1E539E71, 1, 1},
        {true, true, 0, 2, 1},   {true, true, 0x1E539E71, 2, 0},
    };
    for (const Row& row : rows) {
        kit::fill(kPm + PM_FLAGS, 300, 0);
        for (uint32_t k = 0; k < 3; ++k) {
            set_flag(0x7A2 + 10 + k, row.f1);
            set_flag(0x7C2 + 20 + k, row.f2);
        }
        // A count of 1 makes the word at +8 the one that is compared.
        psp_write32(kFc + flow::flow_controller::COUNT, 1);
        psp_write32(kFc + 8, row.top);
        ck::call(0x93B24, {kFc});
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(slot(k), (std::array<uint32_t, 7>{2, 0xC4 + k, 0xC8 + k, 0xCC + k, 0xD0 + k, row.state, row.marker}))
                << row.f1 << row.f2 << " " << k;
    }
    // An empty stack compares the word at +4.
    set_flag(0x7A2 + 10);
    set_flag(0x7C2 + 20);
    psp_write32(kFc + flow::flow_controller::COUNT, 0);
    psp_write32(kFc + 4, 0x1E539E71);
    ck::call(0x93B24, {kFc});
    EXPECT_EQ(slot(0)[6], 0u);
}

TEST_F(RecordGroup, EmptyAndShortGroups) {
    const std::array<uint32_t, 7> empty{};
    struct Row {
        uint32_t key, count, valid;
        bool flag352;
        uint32_t slots; // slots filled
    };
    // Group g starts at record 3g - 2, so key 3 covers records 7 to 9 and key 4 starts at record
    // 10, past a table of ten. A used count of 0 still fills one slot, and flag 0x352 empties
    // group 2 altogether.
    const Row rows[] = {
        {0, 10, 3, false, 0}, {2, 10, 3, true, 0}, {2, 10, 3, false, 3}, {2, 10, 2, false, 2},
        {2, 10, 1, false, 1}, {2, 10, 0, false, 1}, {3, 10, 3, false, 3},
        {3, 9, 3, false, 2},  // record 9 is past the table: the data tables refuse it
        {4, 10, 3, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.key << " " << row.count << " " << row.valid);
        for (uint32_t n = 0; n < 200; ++n) ck::set_sg(n, 0xEE);
        ck::set_sg(72, row.key);
        psp_write16(CM_DB + DB_T212_COUNT, row.count);
        psp_write32(rec(3 * row.key - 2) + 4, row.valid);
        kit::fill(kPm + PM_FLAGS, 300, 0);
        if (row.flag352) set_flag(0x352);
        ck::call(0x93B24, {kFc});
        for (uint32_t k = 0; k < 3; ++k) {
            // Unused slots must read as zero and not as the 0xEE fill, which shows that they are
            // cleared and not just skipped.
            if (k < row.slots) EXPECT_EQ(slot(k)[0], row.key) << k;
            else EXPECT_EQ(slot(k), empty) << k;
        }
        // Variables 1 and 8 border the slots' run 2..7 and must keep their fill.
        EXPECT_EQ(ck::sg(1), 0xEEu);
        EXPECT_EQ(ck::sg(8), 0xEEu);
    }
}

TEST_F(RecordGroup, FlagBanksAndWrap) {
    // A nonzero word at +0x18 moves the bases to 0x792 and 0x79A, which is why slot 0 reads flags
    // 0x79C and 0x7AE.
    psp_write32(rec(4) + 0x18, 5);
    psp_write32(rec(5) + 0x1C, 0xFFFF);
    // Record 6's usual number 12 would give 0x7A2 + 12 = 0x7AE, the flag set for record 4 below.
    // 30 gives 0x7C0, which stays clear.
    psp_write32(rec(6) + 0x1C, 30);
    set_flag(0x792 + 10);
    set_flag(0x79A + 20);
    set_flag(0x7A1);
    ck::call(0x93B24, {kFc});
    EXPECT_EQ(slot(0)[5], 2u);
    EXPECT_EQ(slot(1)[5], 1u); // 0xFFFF + 0x7A2 wraps to 0x7A1
    EXPECT_EQ(slot(2)[5], 0u);
}

TEST_F(RecordGroup, FlagCountNamesAndStates) {
    struct Count {
        bool all, skip_set;
        uint32_t want;
    };
    // Flags 0x7E2..0x837 are 86 in number, and 0x81F is not counted. All set gives 85 - 27 = 58;
    // none set, or 0x81F alone, gives -27.
    for (const Count& c : {Count{false, false, (uint32_t)-27}, Count{false, true, (uint32_t)-27}, Count{true, true, 58}}) {
        kit::fill(kPm + PM_FLAGS, 300, 0);
        if (c.all)
            for (uint32_t f = 0x7E2; f <= 0x837; ++f) set_flag(f);
        if (c.skip_set) set_flag(0x81F);
        ck::call(0x93B24, {kFc});
        EXPECT_EQ(ck::sg(167), c.want);
        EXPECT_EQ(ck::sg(168), 58u);
    }
    // The ends of the range count; the neighbours do not.
    kit::fill(kPm + PM_FLAGS, 300, 0);
    for (uint32_t f : {0x7E1u, 0x7E2u, 0x837u, 0x838u}) set_flag(f);
    ck::call(0x93B24, {kFc});
    EXPECT_EQ(ck::sg(167), (uint32_t)(2 - 27));

    // Pairs of string address and result variable, in the order the hashes are asked for. The
    // strings sit 12 bytes apart, which leaves room for ten characters such as "NAME978916" and a
    // terminator. 0xEF080 is hashed twice, for variables 151 and 154.
    const uint32_t names[15][2] = {{0xEEFE4, 140}, {0xEEFF0, 141}, {0xEEFFC, 142}, {0xEF008, 144}, {0xEF014, 145},
                                   {0xEF020, 146}, {0xEF02C, 147}, {0xEF038, 148}, {0xEF044, 143}, {0xEF050, 149},
                                   {0xEF05C, 150}, {0xEF068, 153}, {0xEF074, 152}, {0xEF080, 151}, {0xEF080, 154}};
    for (const auto& n : names) kit::plant_str(n[0], "NAME" + std::to_string(n[0]));
    ck::g_log.clear();
    ck::call(0x93B24, {kFc});
    std::vector<uint32_t> asked;
    for (const ck::Call& c : ck::calls_to(CM_NAME_HASH)) asked.push_back(c.args[0]);
    ASSERT_EQ(asked.size(), 15u);
    for (uint32_t j = 0; j < 15; ++j) {
        EXPECT_EQ(asked[j], names[j][0]) << j;
        EXPECT_EQ(ck::sg(names[j][1]), kit::name_hash("NAME" + std::to_string(names[j][0]))) << names[j][1];
    }

    struct State {
        uint32_t flag, word;
    };
    const State states[] = {{0x71F, 169}, {0x720, 170}, {0x722, 173}, {0x723, 174}, {0x724, 175},
                            {0x725, 176}, {0x726, 177}, {0x727, 178}, {0x728, 179}, {0x729, 182},
                            {0x72A, 181}, {0x72B, 180}};
    for (const State& s : states) {
        kit::fill(kPm + PM_FLAGS, 300, 0);
        set_flag(s.flag);
        ck::call(0x93B24, {kFc});
        // The whole range is checked for each flag, so one that also reaches a neighbour's
        // variable is caught.
        for (uint32_t w = 169; w <= 183; ++w) EXPECT_EQ(ck::sg(w), w == s.word ? 1u : 0u) << std::hex << s.flag << " " << std::dec << w;
    }
    struct Either {
        bool f721, f72c;
        uint32_t v171, v172;
    };
    // Variable 171 is set by either flag, variable 172 by 0x72C alone.
    for (const Either& e : {Either{true, false, 1, 0}, Either{false, true, 1, 1}, Either{false, false, 0, 0}}) {
        kit::fill(kPm + PM_FLAGS, 300, 0);
        set_flag(0x721, e.f721);
        set_flag(0x72C, e.f72c);
        ck::call(0x93B24, {kFc});
        EXPECT_EQ(ck::sg(171), e.v171);
        EXPECT_EQ(ck::sg(172), e.v172);
        EXPECT_EQ(ck::sg(183), 0u);
    }
}

TEST_F(RecordGroup, HeldCopyWriteBack) {
    const uint32_t copy[4] = {0x11112222, 0x33334444, 0x55556666, 0x77778888};
    for (uint32_t j = 0; j < 4; ++j) psp_write32(CM_HELD_COPY + 4 * j, copy[j]);
    kit::fill(CM_SAVE_BLOCK + 0x40, 0x20, 0x99);
    psp_write32(CM_HELD_PENDING, 2);
    ck::call(0x93B24, {kFc});
    EXPECT_EQ(kit::bytes(CM_SAVE_BLOCK + 0x40, 0x20), std::vector<uint8_t>(0x20, 0x99));
    EXPECT_EQ(psp_read32(CM_HELD_PENDING), 2u);
    psp_write32(CM_HELD_PENDING, 1);
    ck::call(0x93B24, {kFc});
    std::vector<uint8_t> want(0x20, 0x99);
    const std::vector<uint8_t> held = kit::bytes(CM_HELD_COPY, 16);
    // The copy lands at +0x48, the middle 16 bytes of this window. The 8 bytes on each side must
    // keep 0x99.
    std::copy(held.begin(), held.end(), want.begin() + 8);
    EXPECT_EQ(kit::bytes(CM_SAVE_BLOCK + 0x40, 0x20), want);
    EXPECT_EQ(psp_read32(CM_HELD_PENDING), 0u);
    // The pending word is now 0, so a further run must leave the refilled bytes alone.
    kit::fill(CM_SAVE_BLOCK + 0x48, 16, 0x99);
    ck::call(0x93B24, {kFc});
    EXPECT_EQ(kit::bytes(CM_SAVE_BLOCK + 0x48, 16), std::vector<uint8_t>(16, 0x99));
}

TEST_F(RecordGroup, SecondHalfResumesFromItsRegisters) {
    // Entered as the first half leaves it, here with the loop index at 80:
    // only flags 0x832..0x837 are left to count.
    for (uint32_t f = 0x7E2; f <= 0x837; ++f) set_flag(f);
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = kit::kStackTop - 0x40;
    kit::fill(sp, 0x40, 0);
    // Each saved-register slot holds a value made from its register number, so a restore from the
    // wrong slot shows.
    for (uint32_t j = 0; j < 8; ++j) psp_write32(sp + 0x10 + 4 * j, 0x5A000000u + PSP_S0 + j);
    psp_write32(sp + 0x30, 0xFEFE);
    psp_write32(sp + 0x34, 0);
    r[PSP_SP] = sp;
    r[PSP_S0] = data_progress::globals::SCRIPT_VAR_0;
    r[PSP_S1] = 80;
    r[PSP_S2] = kPm;
    r[PSP_S3] = 0x81F;
    r[PSP_S4] = ck::sg_at(167);
    r[PSP_S5] = shell::globals::GAME_APP;
    r[PSP_S7] = 1;
    ck::set_sg(167, 100);
    kit::call(0x93EA0, {0x7E2});
    // Index 80 stands for flag 0x7E2 + 80 = 0x832. The six flags left add to the 100 already
    // counted, and 27 is taken off at the end: 79.
    EXPECT_EQ(ck::sg(167), 100u + 6 - 27);
    EXPECT_EQ(r[PSP_SP], kit::kStackTop);
    EXPECT_EQ(r[PSP_S1], 0x5A000000u + PSP_S1);
    EXPECT_EQ(r[PSP_FP], 0xFEFEu);
    EXPECT_EQ(ck::sg(183), 0u);
}

} // namespace
