// Entries whose state lives in guest registers and the frame resume from
// there when the dispatcher enters them: the zone cases (board in t1, the
// activation's 48-byte frame) and the view step's pieces (board, item,
// manager and scene flag in s0..s3, its 48-byte frame).
#include "view_kit.h"
#include "guest/ui/layers/exports.h"

using namespace vk;

namespace {

constexpr uint32_t kCallerS = 0x5A5A0000;

// The frame a piece pops: 48 bytes below the current sp, the caller's
// registers saved where the function's prologue puts them.
uint32_t push_frame(uint32_t s_at, int saved, uint32_t ra_at) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_SP] -= 48;
    for (int k = 0; k < saved; ++k) psp_write32(r[PSP_SP] + s_at + 4 * (uint32_t)k, kCallerS + (uint32_t)k);
    psp_write32(r[PSP_SP] + ra_at, 0);
    return r[PSP_SP] + 48;
}

} // namespace

TEST_F(ViewTest, ZoneCaseEntriesResumeFromTheBoardInTOne) {
    set_handle(19, 0x7019);
    psp_write16(kBoard + RB_SWITCHES + 2, 1);
    const uint32_t top = push_frame(36, 1, 40);
    psp_cpu.gpr[PSP_T1] = kBoard;
    EXPECT_EQ(kit::call(0xA74E0), 2u);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], top);
    EXPECT_EQ(psp_cpu.gpr[PSP_S0], kCallerS);
    ASSERT_EQ(calls_to(ui_layers::RESTART_CURRENT_ANIMATION_ID).size(), 1u);
    EXPECT_EQ(calls_to(ui_layers::RESTART_CURRENT_ANIMATION_ID)[0].args[1], 0x203u);
    // The common exit answers 0 and pops the same frame.
    push_frame(36, 1, 40);
    EXPECT_EQ(kit::call(0xA75C8), 0u);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], top);
    EXPECT_EQ(psp_cpu.gpr[PSP_S0], kCallerS);
}

TEST_F(ViewTest, ViewStepPiecesResumeFromTheirRegistersAndFrame) {
    // A sequence arm for item 25 of 26: sequence 0, the item's end (hidden,
    // as it is not present), the end of the build and the refresh.
    psp_write16(kBoard + RB_ITEM_COUNT, 26);
    psp_write32(kBoard + RB_STEP, 5);
    const uint32_t top = push_frame(16, 4, 32);
    psp_cpu.gpr[PSP_S0] = kBoard;
    psp_cpu.gpr[PSP_S1] = 25;
    psp_cpu.gpr[PSP_S2] = kManager;
    psp_cpu.gpr[PSP_S3] = 0;
    kit::call(0xA9244);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], top);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(psp_cpu.gpr[PSP_S0 + k], kCallerS + (uint32_t)k);
    EXPECT_EQ(state0(), 6u);
    const auto seq = calls_to(ui_layers::RESTART_CURRENT_FRAME_GROUP);
    ASSERT_EQ(seq.size(), 1u);
    EXPECT_EQ(seq[0].args[1], 0u);
    EXPECT_EQ(calls_to(ui_layers::SET_CURRENT_SHOWN).size(), 1u);
    // The refresh piece with state[0] in a0.
    set_handle(20, 0x7020);
    g_flags = {381};
    g_settled = {0x7020};
    g_log.clear();
    push_frame(16, 4, 32);
    psp_cpu.gpr[PSP_S0] = kBoard;
    EXPECT_EQ((kit::call(0xA9360, {6}), psp_cpu.gpr[PSP_SP]), top);
    ASSERT_EQ(calls_to(ui_layers::RESTART_CURRENT_ANIMATION_ID).size(), 1u);
    EXPECT_EQ(calls_to(ui_layers::RESTART_CURRENT_ANIMATION_ID)[0].args[1], 0x200u);
    g_log.clear();
    push_frame(16, 4, 32);
    psp_cpu.gpr[PSP_S0] = kBoard;
    kit::call(0xA9360, {5});
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], top);
}
