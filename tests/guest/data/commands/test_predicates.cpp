// The mode and progress predicates, the progress-mask pattern test, the
// step key and step best value, and the step table's clear test and reset.
#include "commands_kit.h"

namespace {

using ck::kFc;
using ck::kPm;

// The tests call each routine by its guest address after planting script words, step entries and
// save-block fields, then compare the returned value or the memory it leaves.
class Predicates : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(ck::setup()); }
};

TEST_F(Predicates, ModeWords) {
    struct Row {
        uint32_t v49, v50, v51, v53;
        // 91F7C, 92144, 91FE4, 91FA4, 92024, 92098
        std::array<uint32_t, 6> want;
    };
    // Word 49 equal to 1 decides the first predicate alone, whatever the others hold. The next
    // four need words 49 and 50 at 0 and tell word 51 = 0, 1, 2 and 3 apart. The last needs word
    // 49 = 0, word 50 = 3 and word 53 = 1, and ignores word 51.
    const Row rows[] = {
        {1, 0, 0, 1, {1, 0, 0, 0, 0, 0}},
        {1, 3, 1, 1, {1, 0, 0, 0, 0, 0}},
        {0, 0, 0, 0, {0, 1, 0, 0, 0, 0}},
        {0, 0, 1, 0, {0, 0, 1, 0, 0, 0}},
        {0, 0, 2, 0, {0, 0, 0, 1, 0, 0}},
        {0, 0, 3, 0, {0, 0, 0, 0, 1, 0}},
        {0, 0, 4, 0, {0, 0, 0, 0, 0, 0}},
        {0, 3, 0, 1, {0, 0, 0, 0, 0, 1}},
        {0, 3, 2, 1, {0, 0, 0, 0, 0, 1}},
        {0, 3, 0, 2, {0, 0, 0, 0, 0, 0}},
        {0, 1, 0, 1, {0, 0, 0, 0, 0, 0}},
        {2, 0, 0, 0, {0, 0, 0, 0, 0, 0}},
        {0, 0x100, 0, 0, {0, 0, 0, 0, 0, 0}}, // whole words, not bytes
    };
    const uint32_t fns[6] = {0x91F7C, 0x92144, 0x91FE4, 0x91FA4, 0x92024, 0x92098};
    for (const Row& row : rows) {
        ck::set_sgs({{49, row.v49}, {50, row.v50}, {51, row.v51}, {53, row.v53}});
        for (size_t j = 0; j < 6; ++j)
            EXPECT_EQ(ck::call(fns[j], {kFc}), row.want[j])
                << std::hex << fns[j] << " " << row.v49 << "," << row.v50 << "," << row.v51 << "," << row.v53;
    }
}

TEST_F(Predicates, FlowStackAndLastStep) {
    struct Stack {
        uint32_t count, slot; // the word at +4 x count
        uint32_t want;
    };
    // The result is 1 only if the count is positive as a signed number and the top slot is not 0.
    // A count of 0xFFFFFFFF is -1 and counts as empty.
    for (const Stack& s : {Stack{0, 7, 0}, Stack{0xFFFFFFFF, 7, 0}, Stack{1, 0, 0}, Stack{1, 5, 1}, Stack{2, 9, 1},
                           Stack{2, 0, 0}}) {
        kit::fill(kFc, 0x48, 0);
        psp_write32(kFc + flow::flow_controller::FLAGS, 1); // what an empty stack must not read
        psp_write32(kFc + flow::flow_controller::COUNT, s.count);
        // The top slot is the word at 4 * count, so count 2 reads +8. For an empty stack the value
        // goes to +4 instead, where a non-zero word must not change the answer.
        if ((int32_t)s.count > 0) psp_write32(kFc + 4 * s.count, s.slot);
        else psp_write32(kFc + 4, s.slot);
        EXPECT_EQ(ck::call(0x91F20, {kFc}), s.want) << s.count << " " << s.slot;
    }
    struct Last {
        uint32_t v88, count, want;
    };
    // Word 88 is compared with the stage count as signed: 5 against 4 gives 1, 0xFFFFFFFF (-1)
    // against 4 gives 0, and 2 against -1 gives 1.
    for (const Last& l : {Last{3, 4, 0}, Last{4, 4, 1}, Last{5, 4, 1}, Last{0xFFFFFFFF, 4, 0}, Last{0, 0, 1},
                          Last{2, 0xFFFFFFFF, 1}}) {
        ck::set_sg(88, l.v88);
        psp_write32(kFc + flow::flow_controller::STAGE_COUNT, l.count);
        EXPECT_EQ(ck::call(0x91F50, {kFc}), l.want) << l.v88 << " " << l.count;
    }
}

TEST_F(Predicates, PatternTest) {
    struct Row {
        uint64_t value, mask, pattern;
        uint32_t want;
    };
    // The result is 0 when value & mask equals the pattern in both halves, otherwise 1. In the
    // third row the high half gives 1 & 3 = 1 against a pattern of 2, so it is 1 although the low
    // halves agree.
    const Row rows[] = {
        {0x1234567890ABCDEFull, 0, 0, 0},
        {0x00000001000000F0ull, 0x00000003000000F0ull, 0x00000001000000F0ull, 0},
        {0x00000001000000F0ull, 0x00000003000000F0ull, 0x00000002000000F0ull, 1}, // high word differs
        {0x00000001000000E0ull, 0x00000003000000F0ull, 0x00000001000000F0ull, 1}, // low word differs
        {0xFFFFFFFF00000000ull, 0xFFFFFFFF00000000ull, 0xFFFFFFFF00000000ull, 0},
    };
    for (const Row& row : rows) {
        // Guest memory holds the 64-bit values low word first, the pattern at 0xEE830 and the mask
        // 8 bytes after it.
        kit::plant32(0xEE830, {(uint32_t)row.pattern, (uint32_t)(row.pattern >> 32), (uint32_t)row.mask,
                               (uint32_t)(row.mask >> 32)});
        kit::plant32(data_progress::globals::MASK64, {(uint32_t)row.value, (uint32_t)(row.value >> 32)});
        // Starts from 7, which is neither result, so the routine must write word 1 even when the
        // answer is 0.
        ck::set_sg(1, 7);
        ck::call(0x925AC, {kFc});
        EXPECT_EQ(ck::sg(1), row.want) << std::hex << row.value;
        EXPECT_EQ(psp_read32(data_progress::globals::MASK64), (uint32_t)row.value);
        EXPECT_EQ(psp_read32(data_progress::globals::MASK64_HIGH), (uint32_t)(row.value >> 32));
    }
}

TEST_F(Predicates, StepKey) {
    struct Row {
        uint32_t v88, key0, key1, v50, saved, want;
    };
    // Word 88 counts steps from 1, so 2 reads entry 1, while 0 and -1 fall back to entry 0. A
    // table key below 1 becomes 1. With word 50 = 3 and word 53 = 1 the saved key is used instead;
    // there 0 becomes 1 but 0xFFFFFFFF comes back unchanged.
    const Row rows[] = {
        {0, 40, 50, 0, 9, 40},
        {1, 40, 50, 0, 9, 40},
        {2, 40, 50, 0, 9, 50},
        {0xFFFFFFFF, 40, 50, 0, 9, 40},
        {1, 0, 50, 0, 9, 1},
        {1, 0xFFFFFFFF, 50, 0, 9, 1},
        {1, 40, 50, 3, 9, 9},                   // the saved selection's mode
        {1, 40, 50, 3, 0, 1},
        {1, 40, 50, 3, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    ck::set_sg(53, 1);
    for (const Row& row : rows) {
        ck::set_sgs({{88, row.v88}, {50, row.v50}});
        psp_write32(ck::entry(0), row.key0);
        psp_write32(ck::entry(1), row.key1);
        psp_write32(CM_SAVE_BLOCK + 0x688, row.saved);
        EXPECT_EQ(ck::call(0x9262C, {kFc}), row.want) << row.v88 << " " << row.key0 << " " << row.v50;
    }
}

TEST_F(Predicates, StepBestValue) {
    const uint32_t local = profile_slot(kPm, 0);
    // Each group has seven entries of 8 bytes, hence 56 bytes per group. Keys up to 86 are read
    // from the profile, and 87 to 1086 from this table, indexed by the key itself.
    auto ext = [](uint32_t g, uint32_t e) { return kPm + 0x4599C + 56 * g + 8 * e; };
    // The planted values spell out key and entry, 8603 being key 86, entry 3, so a wrong result
    // shows which cell was read. Keys 86, 87 and 1086 are the edges of the two tables.
    for (uint32_t e = 0; e < 7; ++e) {
        psp_write32(profile_entry(local, 86, e), 8600 + e);
        psp_write32(ext(87, e), 8700 + e);
        psp_write32(ext(1086, e), 10860 + e);
    }
    psp_write32(ext(1087, 0), 0x77); // the progress records behind the table
    psp_write32(ext(1087, 6), 0x77);
    struct Row {
        uint32_t key, a1, v87, v50, saved_entry, want;
    };
    // An a1 from 0 to 6 is the entry itself. Otherwise word 87 supplies it, or the saved entry
    // when word 50 is 3, and the result is clamped as signed to 0..6: 9 gives 6 and 0xFFFFFFFE
    // (-2) gives 0.
    const Row rows[] = {
        {86, 3, 5, 0, 0, 8603},          // a1 in range: used as it is
        {86, 0xFFFFFFFF, 5, 0, 0, 8605}, // the current entry
        {86, 7, 2, 0, 0, 8602},
        {86, 0xFFFFFFFF, 9, 0, 0, 8606},        // clamped to 6
        {86, 0xFFFFFFFF, 0xFFFFFFFE, 0, 0, 8600}, // clamped to 0
        {87, 0xFFFFFFFF, 4, 0, 0, 8704},
        {87, 3, 4, 3, 0xFFFF, 8703},            // in range: the mode is not asked
        {87, 0xFFFFFFFF, 4, 3, 2, 8702},        // the saved selection's entry
        {87, 0xFFFFFFFF, 4, 3, 0xFFFF, 8700},   // -1 clamped to 0
        {1086, 6, 0, 0, 0, 10866},
    };
    ck::set_sgs({{88, 1}, {53, 1}});
    for (const Row& row : rows) {
        ck::set_sgs({{87, row.v87}, {50, row.v50}});
        // The key goes to both the save block and the step entry, so the mode in word 50 can
        // change only which entry is read, not the key.
        psp_write32(CM_SAVE_BLOCK + 0x688, row.key);
        psp_write32(ck::entry(0), row.key);
        psp_write16(CM_SAVE_BLOCK + 0x68E, row.saved_entry);
        EXPECT_EQ(ck::call(0x926B8, {kFc, row.a1}), row.want) << row.key << " " << row.a1;
    }
    EXPECT_EQ(data_commands_guard_count(CM_GUARD_KEY), 0u);
    // A key past the extended groups reads nothing and gives 0.
    for (uint32_t key : {1087u, 0x7FFFFFFFu}) {
        psp_write32(ck::entry(0), key);
        ck::set_sg(87, 0);
        EXPECT_EQ(ck::call(0x926B8, {kFc, 0}), 0u) << key;
    }
    // One count for each of the two bad keys. Key 1087 would otherwise have returned the 0x77
    // planted behind the table.
    EXPECT_EQ(data_commands_guard_count(CM_GUARD_KEY), 2u);
}

TEST_F(Predicates, ClearTest) {
    struct Row {
        uint32_t v98, v49, a, b, v90, v91;
        uint32_t want, v90_after, v91_after;
    };
    // Word 98 must be at least 17 as a signed number. Then A holds if its value is 94 or word 90
    // is already set, and B likewise with word 91. Only when both hold is a 94 recorded as 1: {94,
    // 7} with word 91 = 2 clears and sets word 90 to 1, but with word 91 = 0 nothing is written.
    const Row rows[] = {
        {16, 1, 94, 94, 0, 0, 0, 0, 0},  // the grade is tested first
        {0xFFFFFFFF, 0, 94, 94, 0, 0, 0, 0, 0},
        {17, 1, 7, 7, 0, 0, 1, 0, 0},    // mode 1: cleared, nothing written
        {17, 0, 94, 94, 0, 0, 1, 1, 1},
        {17, 0, 94, 7, 0, 0, 0, 0, 0},
        {17, 0, 94, 7, 0, 2, 1, 1, 2},
        {17, 0, 7, 94, 0, 0, 0, 0, 0},   // A's condition fails: B not recorded
        {17, 0, 7, 94, 5, 0, 1, 5, 1},
        {30, 0, 7, 8, 1, 1, 1, 1, 1},
        {17, 2, 7, 8, 0, 1, 0, 0, 1},
    };
    for (const Row& row : rows) {
        for (uint32_t v88 : {0u, 1u}) { // 0 uses entry 0 like 1
            // Words 90 and 91 are set again on each pass, because a successful test with word 88 =
            // 0 may have changed them before the pass with 1.
            ck::set_sgs({{88, v88}, {98, row.v98}, {49, row.v49}, {90, row.v90}, {91, row.v91}});
            psp_write32(ck::entry(0) + 0x10, row.a);
            psp_write32(ck::entry(0) + 0x18, row.b);
            EXPECT_EQ(ck::call(0x92BE0, {kFc}), row.want) << row.v98 << " " << row.a << " " << row.b;
            EXPECT_EQ(ck::sg(90), row.v90_after) << row.a << " " << row.b;
            EXPECT_EQ(ck::sg(91), row.v91_after) << row.a << " " << row.b;
        }
    }
    // Step 3 reads its own entry.
    ck::set_sgs({{88, 3}, {98, 20}, {49, 0}, {90, 0}, {91, 0}});
    psp_write32(ck::entry(2) + 0x10, 94);
    psp_write32(ck::entry(2) + 0x18, 94);
    EXPECT_EQ(ck::call(0x92BE0, {kFc}), 1u);
}

TEST_F(Predicates, StateReset) {
    kit::plant32(0xEE820, {0x0000FF0F, 0x80000001});
    kit::plant32(data_progress::globals::MASK64, {0x12345678, 0x9ABCDEF1});
    ck::set_sgs({{210, 5}, {211, 6}, {212, 7}});
    // The FlowController's words +256..+264 and the ProgressModel's 16-byte
    // area; nothing around them.
    const kit::Untouched fc(kFc, 0x120, {}, 0);
    const kit::Untouched pm(kPm, 0x30, {}, 0);
    ck::call(0x92E9C, {kFc});
    EXPECT_TRUE(fc.only({{0x100, 12}}));
    EXPECT_TRUE(pm.only({{0x10, 16}}));
    // Bits set in the mask at 0xEE820 are cleared and the rest kept: 0x12345678 becomes
    // 0x12340070, and the high word 0x9ABCDEF1 becomes 0x1ABCDEF0.
    EXPECT_EQ(psp_read32(data_progress::globals::MASK64), 0x12345678u & ~0x0000FF0Fu);
    EXPECT_EQ(psp_read32(data_progress::globals::MASK64_HIGH), 0x9ABCDEF1u & ~0x80000001u);
    EXPECT_EQ(kit::bytes(kPm + 0x10, 16), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(kit::bytes(kFc + 0x100, 12), std::vector<uint8_t>(12, 0));
    // Of the three neighbouring words only 211 is reset; 210 and 212 are planted to catch a clear
    // that is one word off or too wide.
    EXPECT_EQ(ck::sg(210), 5u);
    EXPECT_EQ(ck::sg(211), 0u);
    EXPECT_EQ(ck::sg(212), 7u);
    // A mask of 0 leaves the word as it is.
    kit::plant32(0xEE820, {0, 0});
    ck::call(0x92E9C, {kFc});
    EXPECT_EQ(psp_read32(data_progress::globals::MASK64), 0x12345678u & ~0x0000FF0Fu);
}

} // namespace
