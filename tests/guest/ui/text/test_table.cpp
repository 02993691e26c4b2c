// Every registered entry of the text engine resolves through the
// dispatcher, and the entries whose state nothing records end the run with
// the dispatcher's report.
#include "text_kit.h"

#include <cstdio>

namespace {

TEST(UiTextTable, EveryEntryResolves) {
    kit::setup();
    kit::fakes().clear();
    const GuestTable t = guest_ui_text_table();
    EXPECT_STREQ(t.directory, "ui/text");
    kit::expect_table_resolves(t.rows, t.count);
}

TEST(UiTextTable, UnrecordedEntriesEndTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (uint32_t e : {0x8044u, 0x82B0u, 0x98CCu, 0x9868u, 0x9BD4u}) {
        char want[96];
        std::snprintf(want, sizeof want, "indirect call to 0x%08X .*which is not a recompiled function", e);
        EXPECT_DEATH(
            {
                text_kit::setup();
                kit::call(e, {text_kit::kText});
            },
            want)
            << std::hex << e;
    }
}

} // namespace

namespace {

using namespace text_kit;

// A frame of `size` bytes as its function opened it, saved registers and
// ra all 0 (ra 0 returns to the host).
void open_frame(uint32_t size) {
    psp_cpu.gpr[PSP_SP] -= size;
    kit::fill(psp_cpu.gpr[PSP_SP], size, 0);
}

// Walks entered with the registers and frame their bodies keep.
TEST_F(TextTest, WalkEntriesResumeFromTheirRegisters) {
    constexpr uint32_t kPen = kRecs, kBox = kRecs + 0x10, kPos = kRecs + 0x20, kSize = kRecs + 0x30;
    kit::plant_f32(kBox, {8.0f, 16.0f});
    for (int i = 0; i < 3; ++i) kit::call(0x85E4, {kText, 0, kPen, kBox, kPos, kSize});
    const std::vector<uint32_t> e = elements();
    // Show or hide: t0 = the element, t1 = on, in the 16-byte frame.
    open_frame(16);
    psp_cpu.gpr[PSP_T0] = e[1];
    psp_cpu.gpr[PSP_T1] = 0;
    kit::call(0x7FD0, {});
    EXPECT_EQ(u32(e[0] + TXE_FLAGS), 0x2u);
    EXPECT_EQ(u32(e[1] + TXE_FLAGS), 0u);
    EXPECT_EQ(u32(e[2] + TXE_FLAGS), 0u);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
    // Apply: s0 = text, s1 = element, s2 = its index, in the 96-byte frame.
    kit::plant32(kText + TXO_FLAGS, {TXF_COLOUR});
    kit::plant32(kText + TXO_BASE_COLOUR, {0xFF0000EE});
    open_frame(96);
    psp_cpu.gpr[PSP_S0] = kText;
    psp_cpu.gpr[PSP_S1] = e[2];
    psp_cpu.gpr[PSP_S2] = 2;
    kit::call(0x918C, {});
    EXPECT_EQ(u32(e[2] + TXE_COLOUR), 0xFF0000EEu);
    EXPECT_NE(u32(e[1] + TXE_COLOUR), 0xFF0000EEu);
    EXPECT_EQ(flags(), 0u);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
    EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0u);
    // Clearing: s0 = text, s1 = element, s2 = its index, in the 32-byte frame.
    open_frame(32);
    psp_cpu.gpr[PSP_S0] = kText;
    psp_cpu.gpr[PSP_S1] = e[1];
    psp_cpu.gpr[PSP_S2] = 1;
    kit::call(0x7EC0, {});
    EXPECT_EQ(st().heap.freed, (std::vector<uint32_t>{e[1], e[2]}));
    EXPECT_TRUE(st().pool.given.empty());
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
}

} // namespace
