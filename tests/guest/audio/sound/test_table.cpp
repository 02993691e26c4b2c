// The sound layer's registration table: every row resolves through the
// dispatcher, and the further entries whose state nothing records end the
// run with the dispatcher's report.
#include "sound_kit.h"

using namespace sound_kit;

TEST(SoundTable, EveryEntryResolves) {
    ASSERT_NO_FATAL_FAILURE(setup());
    const GuestTable t = guest_audio_sound_table();
    EXPECT_GT(t.count, 300u);
    kit::expect_table_resolves(t.rows, t.count);
}

TEST(SoundTableDeathTest, EntriesWithoutRecordedStateAbort) {
    expect_unresumable({0x00017318, 0x000175CC, 0x000176C0, 0x0009C52C, 0x0009C6B0, 0x000CC818,
                        0x000CCAC4});
}

TEST(SoundTableDeathTest, StreamPlayerReturnPointsAbort) {
    expect_unresumable({0x000159E0, 0x00015C58, 0x00015D9C, 0x00015E30, 0x00015F00, 0x00015F38, 0x00015AC0,
                        0x00015B94, 0x0001609C, 0x000161EC, 0x000162CC});
}

// A wrapper's return point and shared exit resume from the frame: ra at
// +12 of its 16 bytes, v0 as the firmware left it.
TEST(SoundTable, WrapperReturnPointsResumeFromTheirFrame) {
    for (uint32_t entry : {0x000CCD38u, 0x000CCE58u, 0x000CCE48u, 0x000CD1B4u, 0x000CBE74u}) {
        ASSERT_NO_FATAL_FAILURE(setup());
        const uint32_t sp = psp_cpu.gpr[PSP_SP];
        psp_cpu.gpr[PSP_SP] = sp - 16;
        kit::plant32(sp - 16 + 12, {0});
        psp_cpu.gpr[PSP_V0] = 0x42;
        psp_cpu.gpr[PSP_RA] = 0;
        psp_call_from_host(entry);
        EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0x42u) << std::hex << entry;
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp) << std::hex << entry;
    }
}
