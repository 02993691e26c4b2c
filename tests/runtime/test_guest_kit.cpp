// Small guest functions written the way translated code is, run through the
// kit: data planted in the module, fakes at other directories' addresses.
#include "guest_kit.h"

#include "fresh_runtime.h"

namespace {

// strlen over a0 with a loop back-edge that offers preemption.
void psp_func_00050000() {
    uint32_t p = psp_cpu.gpr[PSP_A0];
    uint32_t n = 0;
    while (psp_read8(p + n) != 0) {
        ++n;
        psp_preempt_check();
    }
    psp_cpu.gpr[PSP_V0] = n;
    psp_return();
}

// Calls a callee of another directory through its address with its own
// frame: v0 = callee(a0 + 1, 7) + strlen(a0) stays in s0 across the calls.
void psp_func_00050100() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    const uint32_t s0 = psp_cpu.gpr[PSP_S0];
    const uint32_t arg = psp_cpu.gpr[PSP_A0];
    psp_cpu.gpr[PSP_SP] -= 16;
    psp_write32(psp_cpu.gpr[PSP_SP] + 12, ra);
    psp_write32(psp_cpu.gpr[PSP_SP] + 8, s0);

    psp_cpu.gpr[PSP_RA] = 0x00050104;
    psp_call_guest_fn(psp_func_00050000, 0x00050104);
    if (psp_cpu.unwind) return;
    psp_cpu.gpr[PSP_S0] = psp_cpu.gpr[PSP_V0];

    psp_cpu.gpr[PSP_A0] = arg + 1;
    psp_cpu.gpr[PSP_A1] = 7;
    psp_cpu.gpr[PSP_RA] = 0x00050108;
    psp_call_guest_addr(0x00600000, 0x00050108);
    if (psp_cpu.unwind) return;
    psp_cpu.gpr[PSP_V0] += psp_cpu.gpr[PSP_S0];

    psp_cpu.gpr[PSP_S0] = psp_read32(psp_cpu.gpr[PSP_SP] + 8);
    psp_cpu.gpr[PSP_RA] = psp_read32(psp_cpu.gpr[PSP_SP] + 12);
    psp_cpu.gpr[PSP_SP] += 16;
    psp_return();
}

// A body with two entries: the start doubles a0, the second entry (a loop
// head reached by a jump table) adds the word at module address 0x1000.
void psp_body_00050200(uint32_t entry) {
    switch (entry) {
    case 0x00050200: goto start;
    case 0x00050210: goto second;
    }
start:
    psp_cpu.gpr[PSP_A0] *= 2;
second:
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0] + psp_read32(0x1000);
    psp_return();
}
void psp_func_00050200() { psp_body_00050200(0x00050200); }
void psp_at_00050210() { psp_body_00050200(0x00050210); }

const PspRecompEntry kTable[] = {
    {0x00050000, psp_func_00050000, false},
    {0x00050100, psp_func_00050100, false},
    {0x00050200, psp_func_00050200, false},
    {0x00050210, psp_at_00050210, true},
};

class GuestKit : public FreshRuntime {
protected:
    void SetUp() override {
        FreshRuntime::SetUp();
        kit::setup();
        kit::expect_table_resolves(kTable, std::size(kTable));
    }
};

TEST_F(GuestKit, PlantedModuleDataIsWhatGuestCodeReads) {
    kit::plant_str(0x000E0000, "tempo");
    EXPECT_EQ(kit::call(0x00050000, {0x000E0000}), 5u);
    kit::plant32(0x1000, {40});
    EXPECT_EQ(kit::call(0x00050200, {1}), 42u);
    EXPECT_EQ(kit::call(0x00050210, {1}), 41u);
}

TEST_F(GuestKit, FakesRecordArgumentsAndKeepCallerRegisters) {
    kit::Fake& callee = kit::fake(0x00600000, 100);
    kit::plant_str(0x000E0000, "abc");
    psp_cpu.gpr[PSP_S0] = 0x5050;
    psp_cpu.fpr[20] = 3.5f;
    const kit::Preserved before = kit::preserved();
    EXPECT_EQ(kit::call(0x00050100, {0x000E0000}), 103u);
    EXPECT_TRUE(kit::preserved() == before);
    ASSERT_EQ(callee.calls.size(), 1u);
    EXPECT_EQ(callee.calls[0].args[0], 0x000E0001u);
    EXPECT_EQ(callee.calls[0].args[1], 7u);
    EXPECT_EQ(callee.calls[0].ra, 0x00050108u);
    EXPECT_EQ(callee.calls[0].sp, kit::kStackTop - 16);
    // The saved registers sit where the frame puts them.
    EXPECT_EQ(psp_read32(kit::kStackTop - 16 + 8), 0x5050u);
}

TEST_F(GuestKit, FakeActionsSetTheirOwnResults) {
    kit::fake(0x00600000, 0, [] { psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A1] * 3; });
    kit::plant_str(0x000E0000, "");
    EXPECT_EQ(kit::call(0x00050100, {0x000E0000}), 21u);
}

TEST_F(GuestKit, MarkerFillShowsUnwrittenBytes) {
    kit::fill(0x08001000, 8, 0xCD);
    psp_write16(0x08001002, 0x1234);
    EXPECT_EQ(kit::bytes(0x08001000, 8),
              (std::vector<uint8_t>{0xCD, 0xCD, 0x34, 0x12, 0xCD, 0xCD, 0xCD, 0xCD}));
}

} // namespace
