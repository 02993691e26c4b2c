// Set-up and call records shared by the game shell's tests.
#pragma once

#include "guest/register.h"
#include "guest/shell/shell.h"
#include "guest_kit.h"

#include <array>
#include <initializer_list>
#include <vector>

namespace shell_kit {

// Fresh guest memory and CPU, the fakes of earlier cases retired, and the
// shell's table registered so that calls go through the dispatcher. Use
// under ASSERT_NO_FATAL_FAILURE.
inline void setup() {
    kit::setup();
    kit::retire_fakes();
    const GuestTable t = guest_shell_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
}

// One call that a recording fake saw: a0-a3, t0-t3 and ra at the call.
struct Rec {
    uint32_t addr;
    std::array<uint32_t, 8> args;
    uint32_t ra;
};
inline std::vector<Rec> g_log;

inline void record(uint32_t addr) {
    Rec r{addr, {}, psp_cpu.gpr[PSP_RA]};
    for (size_t i = 0; i < 8; ++i) r.args[i] = psp_cpu.gpr[kit::kArgRegs[i]];
    g_log.push_back(r);
}

// Callers may not rely on argument or temporary registers across a call.
inline void clobber() {
    for (int reg : {PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1, PSP_T2, PSP_T3, PSP_T8, PSP_T9})
        psp_cpu.gpr[reg] = 0xDEAD0000u + (uint32_t)reg;
}

// s0..s7 = 0x50505050 + i, so that a function that loses one shows.
inline void mark_saved() {
    for (int i = 0; i < 8; ++i) psp_cpu.gpr[PSP_S0 + i] = 0x50505050u + (uint32_t)i;
}

// A call through the dispatcher with marked callee-saved registers: they
// come back, and no unwind is left behind.
inline uint32_t checked_call(uint32_t address, std::initializer_list<uint32_t> args = {}) {
    for (int r = PSP_S0; r <= PSP_S7; ++r) psp_cpu.gpr[r] = 0x5A000000u + (uint32_t)r;
    const kit::Preserved before = kit::preserved();
    const uint32_t v0 = kit::call(address, args);
    EXPECT_TRUE(kit::preserved() == before);
    EXPECT_EQ(psp_cpu.unwind, 0u);
    return v0;
}

} // namespace shell_kit
