/*
 * Checks that a reset leaves the whole guest CPU context as zero bytes and that register names
 * agree with their index constants.
 */
#include "guest_kit.h"

TEST(CpuContext, ResetClearsEveryField) {
    // A nonzero filler exposes a byte that the reset skips.
    std::memset(&psp_cpu, 0xA5, sizeof psp_cpu);
    psp_cpu_reset();
    const auto* raw = reinterpret_cast<const unsigned char*>(&psp_cpu);
    for (size_t i = 0; i < sizeof psp_cpu; ++i) ASSERT_EQ(raw[i], 0) << "byte " << i;
    EXPECT_EQ(psp_cpu.frame, nullptr);
    EXPECT_EQ(psp_cpu.unwind, 0u);
}

TEST(CpuContext, RegisterNamesFollowTheAbi) {
    EXPECT_STREQ(psp_reg_names[PSP_ZERO], "zero");
    EXPECT_STREQ(psp_reg_names[PSP_A0], "a0");
    EXPECT_STREQ(psp_reg_names[PSP_T8], "t8");
    EXPECT_STREQ(psp_reg_names[PSP_GP], "gp");
    EXPECT_STREQ(psp_reg_names[PSP_RA], "ra");
    EXPECT_EQ(PSP_RA, 31);
    EXPECT_EQ(PSP_S0, 16);
}
