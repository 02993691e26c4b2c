// Set-up shared by the inline helpers' tests.
#pragma once

#include "guest/inline/inline.h"
#include "guest/register.h"
#include "guest_kit.h"

namespace inline_kit {

constexpr uint32_t kMemsetNid = 0xA089ECA4;

// Fresh guest memory and CPU, with every row of the directory's table
// resolving.
inline void setup() {
    kit::setup();
    const GuestTable t = guest_inline_table();
    kit::expect_table_resolves(t.rows, t.count);
}

// s0..s7 = 0x5000 + i, so that a function that loses one shows.
inline void mark_saved() {
    for (int i = 0; i < 8; ++i) psp_cpu.gpr[PSP_S0 + i] = 0x5000 + (uint32_t)i;
}

// The firmware's memset: it fills and answers a0.
inline kit::Fake& fake_memset() {
    return kit::fake_nid(kMemsetNid, 0, [] {
        kit::fill(psp_cpu.gpr[PSP_A0], psp_cpu.gpr[PSP_A2], (uint8_t)psp_cpu.gpr[PSP_A1]);
        psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0];
    });
}

} // namespace inline_kit
