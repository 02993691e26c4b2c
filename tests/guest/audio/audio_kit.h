// What the audio layers' tests share: recording fakes at an address or NID
// that note each call with its arguments and return address, the queries
// over what they saw, a call that checks the registers a guest function
// gives back, and the check of entries only a computed jump could reach.
#pragma once

#include "guest_kit.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <vector>

namespace audio_kit {

// One call a fake saw.
struct Rec {
    uint32_t what; // address or NID
    std::array<uint32_t, 8> args;
    uint32_t ra;
};
inline std::vector<Rec>& log() {
    static std::vector<Rec> l;
    return l;
}
inline void record(uint32_t what) {
    Rec r{what, {}, psp_cpu.gpr[PSP_RA]};
    for (size_t i = 0; i < 8; ++i) r.args[i] = psp_cpu.gpr[kit::kArgRegs[i]];
    log().push_back(r);
}
inline std::vector<Rec> calls_to(uint32_t what) {
    std::vector<Rec> out;
    for (const Rec& r : log())
        if (r.what == what) out.push_back(r);
    return out;
}
inline std::vector<uint32_t> order() {
    std::vector<uint32_t> out;
    for (const Rec& r : log()) out.push_back(r.what);
    return out;
}

// A recording fake at an address or NID answering v0 (or running act).
inline void at(uint32_t address, uint32_t v0 = 0, std::function<void()> act = {}) {
    kit::fake(address, 0, [address, v0, act] {
        record(address);
        if (act) act();
        else psp_cpu.gpr[PSP_V0] = v0;
    });
}
inline void nid(uint32_t n, uint32_t v0 = 0, std::function<void()> act = {}) {
    kit::fake_nid(n, 0, [n, v0, act] {
        record(n);
        if (act) act();
        else psp_cpu.gpr[PSP_V0] = v0;
    });
}

// s0..s7 marked; after the call they, sp, fp, gp and ra are back and no
// unwind is left behind.
inline uint32_t checked_call(uint32_t address, std::initializer_list<uint32_t> args = {}) {
    for (int r = PSP_S0; r <= PSP_S7; ++r) psp_cpu.gpr[r] = 0x5A000000u + (uint32_t)r;
    psp_cpu.gpr[PSP_FP] = 0x5AFF0000u;
    const kit::Preserved before = kit::preserved();
    const uint32_t v0 = kit::call(address, args);
    EXPECT_TRUE(kit::preserved() == before) << std::hex << address;
    EXPECT_EQ(psp_cpu.unwind, 0u);
    return v0;
}

// Each entry, entered on a fresh guest by `enter`, ends the run with the
// dispatcher's report naming it.
inline void expect_unresumable(std::initializer_list<uint32_t> entries, const std::function<void(uint32_t)>& enter) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (uint32_t e : entries) {
        char want[32];
        std::snprintf(want, sizeof want, "0x%08X", e);
        EXPECT_DEATH(enter(e), want) << std::hex << e;
    }
}

} // namespace audio_kit
