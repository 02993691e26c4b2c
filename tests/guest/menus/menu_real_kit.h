// Entries of other directories that the menu screens' tests run for real
// behind a recording fake, and the state those entries read: the progress
// flags the flag test looks at, and format texts for the run-time library's
// formatters.
#pragma once

#include "guest/recording_kit.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"

#include <initializer_list>
#include <string>

namespace mrk {

// The real entry at `addr`, recorded in rk::g_log like the other fakes.
inline void answer_real(const GuestTable& table, uint32_t addr) {
    const psp_fn real = kit::real_fn(table, addr);
    kit::fake(addr, 0, [addr, real] {
        rk::record(addr);
        real();
    });
}

// The flag test, and the run-time library's formatters, real and recorded.
inline void real_flag_test() { answer_real(guest_data_progress_table(), data_progress::TEST_FLAG); }
inline void real_formatters() {
    for (uint32_t a : {crt::SNPRINTF, crt::SPRINTF}) answer_real(guest_crt_table(), a);
}

// Progress flag n (0 to 2399) is bit n & 31 of the word at the progress
// model +0x5514C + ((n >> 3) & 0x1FFC).
inline uint32_t flag_word(uint32_t n) { return data_progress::globals::PROGRESS_MODEL + 0x5514C + ((n >> 3) & 0x1FFC); }
inline void plant_flag(uint32_t n, bool on = true) {
    const uint32_t word = flag_word(n), bit = 1u << (n & 31);
    psp_write32(word, on ? psp_read32(word) | bit : psp_read32(word) & ~bit);
}
// All 2,400 flags clear (300 bytes).
inline void clear_flags() { kit::fill(flag_word(0), 300, 0); }

// A call as a guest caller makes it: ra a return address whose upper half
// is set, so a saved ra stored or reloaded at the wrong width shows; the
// callee-saved registers (ra among them) must come back. Returns v0.
constexpr uint32_t kCallerRa = 0x08765432;
inline uint32_t call_from_guest(uint32_t address, std::initializer_list<uint32_t> args = {}) {
    kit::set_args(args);
    for (int r = PSP_S0; r <= PSP_S7; ++r) psp_cpu.gpr[r] = 0x5A5A0000u + (uint32_t)r;
    psp_cpu.gpr[PSP_FP] = 0x5A5AF00Du;
    psp_cpu.gpr[PSP_RA] = kCallerRa;
    const kit::Preserved before = kit::preserved();
    psp_call_from_host(address);
    EXPECT_TRUE(kit::preserved() == before) << std::hex << address;
    return psp_cpu.gpr[PSP_V0];
}

} // namespace mrk
