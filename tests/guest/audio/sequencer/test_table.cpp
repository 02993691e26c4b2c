// The sequencer's registration table: every row resolves through the
// dispatcher, and pieces and return points whose state nothing records end
// the run with the dispatcher's report.
#include "seq_kit.h"

using namespace seq_kit;

TEST(SequencerTable, EveryEntryResolves) {
    ASSERT_NO_FATAL_FAILURE(setup());
    const GuestTable t = guest_audio_sequencer_table();
    // The floor keeps the row walk from passing on an empty or badly shortened table.
    EXPECT_GT(t.count, 200u);
    kit::expect_table_resolves(t.rows, t.count);
}

TEST(SequencerTableDeathTest, PiecesAndReturnPointsAbort) {
    // 0x000D40AC, for one, lies 0x18 bytes into the list transfer that test_voice_pool.cpp calls
    // at 0x000D4094.
    expect_unresumable({0x000D2018, 0x000D2124, 0x000D2D54, 0x000D31A8, 0x000D40AC, 0x000D4578, 0x000D3EF8});
}

// The set-up's record loop after a reset call and the return point after the
// mutex creation resume from their registers and the 32-byte frame.
TEST(SequencerTable, SetUpPiecesResumeFromTheirFrame) {
    // The last two rows enter at the same return point and differ only in the creation's result in
    // v0: 0 brings the pool up, an error code is passed back and leaves it down.
    struct Row {
        uint32_t entry, v0, want, state;
    } rows[] = {{0x000D2C98, 0, 0, 0}, {0x000D2CE4, 0, 0, 0}, {0x000D2CE4, 0x80020190, 0x80020190, 0xFFFFFFFF}};
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(setup());
        // With a count of 3, index 2 below is the last record, so the loop piece does one pass and
        // goes on to the mutex creation.
        kit::plant32(POOL_COUNT, {3});
        kit::plant32(POOL_STATE, {0xFFFFFFFF});
        kit::plant32(POOL_KEYED_COUNT, {2});
        const uint32_t sp = psp_cpu.gpr[PSP_SP] - 32;
        // Saved s0 to s5 differ from the live registers set below, so the check after the call can
        // tell a restore from a leftover.
        for (uint32_t i = 0; i < 6; ++i) kit::plant32(sp + 4 * i, {0x5A000010u + i});
        kit::plant32(sp + 28, {0});
        psp_cpu.gpr[PSP_SP] = sp;
        psp_cpu.gpr[PSP_S0] = voice_at(2);
        psp_cpu.gpr[PSP_S1] = 2;
        psp_cpu.gpr[PSP_S2] = POOL_FREE_LIST;
        psp_cpu.gpr[PSP_S4] = VOICE_FREE;
        psp_cpu.gpr[PSP_V0] = row.v0;
        psp_cpu.gpr[PSP_RA] = 0;
        psp_call_from_host(row.entry);
        EXPECT_EQ(psp_cpu.gpr[PSP_V0], row.want) << std::hex << row.entry;
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp + 32);
        for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(psp_cpu.gpr[PSP_S0 + i], 0x5A000010u + i);
        EXPECT_EQ(psp_read32(POOL_STATE), row.state);
        if (row.entry == 0x000D2C98) {
            EXPECT_EQ(psp_read8(voice_at(2)), 2u);
            EXPECT_EQ(psp_read32(POOL_FREE_LIST + 8), voice_at(2));
            EXPECT_EQ(psp_read32(POOL_FREE_COUNT), 3u);
            EXPECT_EQ(psp_read32(POOL_KEYED_COUNT), 0u);
            EXPECT_EQ(calls_to(kNidCreate).size(), 1u);
        } else {
            // Entering behind the call must not create the mutex a second time.
            EXPECT_TRUE(calls_to(kNidCreate).empty());
        }
    }
}

// The routines' epilogues and shared returns resume from their frame and
// result register: s0.. at +0 and ra at the frame's top word.
TEST(SequencerTable, EpiloguesResumeFromTheirFrame) {
    // Paired entries four bytes apart, such as 0x000D37BC and 0x000D37C0, differ in want: the
    // earlier one must return 0 although 0x1234 is planted in its result register.
    struct Row {
        uint32_t entry, size;
        int saved, result;
        uint32_t want;
    } rows[] = {
        {0x000D2FB4, 16, 2, PSP_A1, 0x1234}, {0x000D3110, 16, 3, PSP_A3, 0x1234}, {0x000D3374, 16, 3, PSP_A2, 0x1234},
        {0x000D34C0, 16, 3, PSP_A2, 0x1234}, {0x000D36C4, 16, 3, PSP_A3, 0x1234}, {0x000D37C0, 16, 0, PSP_A2, 0x1234},
        {0x000D37BC, 16, 0, PSP_A2, 0},      {0x000D3A84, 32, 4, PSP_A0, 0x1234}, {0x000D2CFC, 32, 6, PSP_A1, 0x1234},
        {0x000D2DD8, 0x90, 0, PSP_V0, 0x1234}, {0x000D2DD4, 0x90, 0, PSP_V0, 0},  {0x000D2EBC, 0xA0, 0, PSP_V0, 0x1234},
        {0x000D2EB8, 0xA0, 0, PSP_V0, 0},    {0x000D3D38, 0, 0, PSP_V0, 0x1234},  {0x000D3DA0, 0, 0, PSP_V0, 0x1234},
        {0x000D3E08, 0, 0, PSP_V0, 0x1234},  {0x000D3E70, 0, 0, PSP_V0, 0x1234},  {0x000D3FA4, 0, 0, PSP_V0, 0x1234},
    };
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(setup());
        const uint32_t top = psp_cpu.gpr[PSP_SP], sp = top - row.size;
        for (int i = 0; i < row.saved; ++i) kit::plant32(sp + 4 * (uint32_t)i, {0x5A000010u + (uint32_t)i});
        // A row without a frame has no slot for ra and returns through the register instead.
        if (row.size != 0) kit::plant32(sp + row.size - 4, {0});
        psp_cpu.gpr[PSP_SP] = sp;
        for (int i = 0; i < 8; ++i) psp_cpu.gpr[PSP_S0 + i] = 0xBAD0 + (uint32_t)i;
        // Must come before the result is planted, or rows whose result register is v0 itself would
        // lose their 0x1234.
        psp_cpu.gpr[PSP_V0] = 0x9999;
        psp_cpu.gpr[row.result] = 0x1234;
        psp_cpu.gpr[PSP_RA] = 0;
        psp_call_from_host(row.entry);
        EXPECT_EQ(psp_cpu.gpr[PSP_V0], row.want) << std::hex << row.entry;
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], top) << std::hex << row.entry;
        for (int i = 0; i < row.saved; ++i) EXPECT_EQ(psp_cpu.gpr[PSP_S0 + i], 0x5A000010u + (uint32_t)i);
        // With two saved registers, s2 to s7 must still hold 0xBAD2 to 0xBAD7.
        for (int i = row.saved; i < 8; ++i) EXPECT_EQ(psp_cpu.gpr[PSP_S0 + i], 0xBAD0 + (uint32_t)i);
    }
}
