// The sequencer's registration table: every row resolves through the
// dispatcher, and pieces and return points whose state nothing records end
// the run with the dispatcher's report.
#include "seq_kit.h"

using namespace seq_kit;

TEST(SequencerTable, EveryEntryResolves) {
    ASSERT_NO_FATAL_FAILURE(setup());
    const GuestTable t = guest_audio_sequencer_table();
    EXPECT_GT(t.count, 200u);
    kit::expect_table_resolves(t.rows, t.count);
}

TEST(SequencerTableDeathTest, PiecesAndReturnPointsAbort) {
    expect_unresumable({0x000D2018, 0x000D2124, 0x000D2D54, 0x000D31A8, 0x000D40AC, 0x000D4578, 0x000D3D38});
}

// The set-up's record loop after a reset call and the return point after the
// mutex creation resume from their registers and the 32-byte frame.
TEST(SequencerTable, SetUpPiecesResumeFromTheirFrame) {
    struct Row {
        uint32_t entry, v0, want, state;
    } rows[] = {{0x000D2C98, 0, 0, 0}, {0x000D2CE4, 0, 0, 0}, {0x000D2CE4, 0x80020190, 0x80020190, 0xFFFFFFFF}};
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(setup());
        kit::plant32(POOL_COUNT, {3});
        kit::plant32(POOL_STATE, {0xFFFFFFFF});
        kit::plant32(POOL_KEYED_COUNT, {2});
        const uint32_t sp = psp_cpu.gpr[PSP_SP] - 32;
        for (uint32_t i = 0; i < 6; ++i) kit::plant32(sp + 4 * i, {0x5A000010u + i});
        kit::plant32(sp + 28, {0});
        psp_cpu.gpr[PSP_SP] = sp;
        psp_cpu.gpr[PSP_S0] = voice_record(2);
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
            EXPECT_EQ(psp_read8(voice_record(2)), 2u);
            EXPECT_EQ(psp_read32(POOL_FREE_LIST + 8), voice_record(2));
            EXPECT_EQ(psp_read32(POOL_FREE_COUNT), 3u);
            EXPECT_EQ(psp_read32(POOL_KEYED_COUNT), 0u);
            EXPECT_EQ(calls_to(kNidCreate).size(), 1u);
        } else {
            EXPECT_TRUE(calls_to(kNidCreate).empty());
        }
    }
}
