// The four step tests and the avatar reaction.
#include "objects_kit.h"
#include "guest/data/progress/exports.h"

using namespace pmo;
using ok::kEv;

namespace {

struct Tests : ok::ObjectsTest {};

TEST_F(Tests, CounterGateComparesTheLowHalfWithTheThresholdByte) {
    struct Row { uint32_t param, counter, want; };
    // The threshold is the parameter's low byte and equality passes: 0x0103 needs 3. Counter
    // 0x10000 fails against 1 because its low half is 0, and threshold 0 is met by a counter of 0.
    const Row rows[] = {
        {0x0103, 3, 1}, {0x0103, 2, 0}, {0x0003, 4, 1}, {0x0000, 0, 1},
        {0x0001, 0x10000, 0}, {0x00FF, 0xFF, 1}, {0x00FF, 0xFE, 0},
    };
    for (const Row& row : rows) {
        ok::plant_event(1, row.param);
        kit::plant32(data_progress::globals::SCRIPT_VAR_72, {row.counter});
        EXPECT_EQ(rk::call(0x000A276C, {kEv}), row.want) << std::hex << row.param << " " << row.counter;
    }
    // Entered on its own, this label answers 0; the last row's values, 0xFE against 0xFF, are
    // still planted.
    EXPECT_EQ(rk::call(0x000A2794, {kEv}), 0u);
}

TEST_F(Tests, KeyTestCountsOnlyTheLowHalf) {
    for (auto [word, want] : {std::pair{1u, 1u}, {0u, 0u}, {0x10000u, 0u}, {0x1FFFFu, 1u}}) {
        kit::plant32(data_progress::globals::SCRIPT_VAR_74, {word});
        EXPECT_EQ(rk::call(0x000A27C4), want) << std::hex << word;
        // Asking must not spend the key; the decrement is left to the step that opens the lock.
        EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_74), word);
    }
    kit::plant32(data_progress::globals::SCRIPT_VAR_74, {1});
    // This entry answers 0 even though a key is planted, so it does not look at the word again.
    EXPECT_EQ(rk::call(0x000A27E0), 0u);
}

TEST_F(Tests, OneWayPassageClosesOnlyTheNamedStep) {
    const uint32_t m1 = 0xFFFFFFFFu;
    // The order matters: the first four steps are the ones closed by codes 1 to 4, so code c
    // matches index c - 1. The diagonal, the standstill and 0x10001 are never closed, the last
    // because the step is compared as a full word and not cut to 1.
    const uint32_t steps[][2] = {{0, m1}, {0, 1}, {1, 0}, {m1, 0}, {1, 1}, {0, 0}, {0x10001, 0}};
    for (uint32_t code : {0u, 1u, 2u, 3u, 4u, 5u, 0x103u}) {
        ok::plant_event(22, code);
        for (size_t s = 0; s < 7; ++s) {
            // Only the low byte is the code, so 0x103 closes the same step as 3. Codes 0 and 5
            // close nothing.
            const uint32_t low = code & 0xFF;
            const uint32_t want = (low >= 1 && low <= 4 && s == low - 1) ? 0u : 1u;
            EXPECT_EQ(rk::call(0x000A27E8, {kEv, steps[s][0], steps[s][1]}), want) << code << " " << s;
        }
    }
}

// Each label carries on with the arguments still in a0..a2.
TEST_F(Tests, OneWayPassageLabelsResume) {
    // Code 3 closes the step (1, 0), so entries at or before its comparison answer 0 and later
    // ones answer 1 for the same arguments.
    ok::plant_event(22, 3);
    EXPECT_EQ(rk::call(0x000A2814, {kEv, 1, 0}), 0u); // from the second comparison on
    EXPECT_EQ(rk::call(0x000A2830, {kEv, 1, 0}), 0u);
    EXPECT_EQ(rk::call(0x000A284C, {kEv, 1, 0}), 1u); // past the code-3 comparison
    EXPECT_EQ(rk::call(0x000A2864, {kEv, 1, 0}), 1u);
    // (0, 0) is not the closed step, yet the answer is 0: this label gives the refusal without
    // comparing.
    EXPECT_EQ(rk::call(0x000A286C, {kEv, 0, 0}), 0u);
}

TEST_F(Tests, FlagBlockReadsTheVariantsFlags) {
    struct Row { uint32_t param; std::set<uint32_t> set; uint32_t want; std::vector<uint32_t> reads; };
    // Bits 4 to 7 choose the flags: 0 reads 1827, 1 reads 1825 and then 1826, 2 and 3 read 1828,
    // and 4 or 15 read none and answer 1. The answer is 1 when no chosen flag is set. A set 1825
    // settles variant 1 at once, so 1826 is not read, and 0x0F0F counts as variant 0.
    const Row rows[] = {
        {0x00, {}, 1, {1827u}},
        {0x00, {1827u}, 0, {1827u}},
        {0x10, {}, 1, {1825u, 1826u}},
        {0x10, {1825u, 1826u}, 0, {1825u}},
        {0x10, {1826u}, 0, {1825u, 1826u}},
        {0x20, {}, 1, {1828u}},
        {0x25, {1828u}, 0, {1828u}},
        {0x30, {1828u}, 0, {1828u}},
        {0x30, {1827u, 1825u}, 1, {1828u}},
        {0x40, {1825u, 1826u, 1827u, 1828u}, 1, {}},
        {0xF0, {1825u, 1826u, 1827u, 1828u}, 1, {}},
        {0x0F0F, {1827u}, 0, {1827u}},
    };
    for (const Row& row : rows) {
        ok::plant_event(23, row.param);
        ok::g_flags = row.set;
        rk::g_log.clear();
        EXPECT_EQ(rk::call(0x000A2874, {kEv}), row.want) << std::hex << row.param;
        std::vector<uint32_t> reads;
        for (const rk::Call& c : rk::calls_to(data_progress::TEST_FLAG)) {
            EXPECT_EQ(c.args[0], data_progress::globals::PROGRESS_MODEL);
            reads.push_back(c.args[1]);
        }
        EXPECT_EQ(reads, row.reads) << std::hex << row.param;
    }
}

// Entered at a return point with the frame the test opened: the flag's
// answer in v0 decides, and the exit closes the frame and gives s0 and ra
// back from it.
TEST_F(Tests, FlagBlockReturnPointsResumeFromTheFrame) {
    struct Row { uint32_t entry, v0, want; std::vector<uint32_t> reads; };
    // At 0x000A28EC the first flag's answer is already in v0: 1 ends with 0, while 0 goes on to
    // read 1826. The last two entries lie before the reads, so they ask for the flags themselves.
    const Row rows[] = {
        {0x000A28BC, 1, 0, {}}, {0x000A28BC, 0, 1, {}},
        {0x000A28EC, 1, 0, {}}, {0x000A28EC, 0, 1, {1826u}},
        {0x000A28FC, 1, 0, {}}, {0x000A28FC, 0, 1, {}},
        {0x000A2920, 1, 0, {}}, {0x000A2920, 0, 1, {}},
        {0x000A28D8, 0, 1, {1825u, 1826u}}, {0x000A290C, 0, 1, {1828u}},
    };
    for (const Row& row : rows) {
        rk::g_log.clear();
        const uint32_t sp = kit::kStackTop - 16;
        // The first word of the 16-byte frame is the saved s0 and the second the saved ra.
        kit::plant32(sp, {0x5A5A0001, 0});
        psp_cpu.gpr[PSP_SP] = sp;
        psp_cpu.gpr[PSP_V0] = row.v0;
        // Differs from the value in the frame, so finding 0x5A5A0001 at the end proves that s0 was
        // reloaded.
        psp_cpu.gpr[PSP_S0] = 0x1234;
        kit::call(row.entry);
        EXPECT_EQ(psp_cpu.gpr[PSP_V0], row.want) << std::hex << row.entry;
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop) << std::hex << row.entry;
        EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x5A5A0001u) << std::hex << row.entry;
        std::vector<uint32_t> reads;
        for (const rk::Call& c : rk::calls_to(data_progress::TEST_FLAG)) reads.push_back(c.args[1]);
        EXPECT_EQ(reads, row.reads) << std::hex << row.entry;
    }
}

TEST_F(Tests, AvatarReactionHandsTheLowHalvesToTheCueRequest) {
    ok::plant_event(1, 0);
    // Each of the three values has noise above its low half, and 0xFFFF0473 must arrive as 0x473
    // with no sign bits. In decimal they are 1138, 1139 and 56, the cue that the step tests expect
    // from an opening gate.
    rk::call(0x000A279C, {kEv, 0x10472, 0xFFFF0473, 0x20038});
    const auto calls = rk::calls_to(AVATAR_CUE);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], ok::kAvatar);
    EXPECT_EQ(calls[0].args[1], 0x472u);
    EXPECT_EQ(calls[0].args[2], 0x473u);
    EXPECT_EQ(calls[0].args[3], 0x38u);
    // The return point closes the frame and returns through the saved ra.
    const uint32_t sp = kit::kStackTop - 16;
    // This frame saves ra in its first word, with no s0 before it, unlike the flag test's frame.
    kit::plant32(sp, {0});
    psp_cpu.gpr[PSP_SP] = sp;
    kit::call(0x000A27B8);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
}

} // namespace
