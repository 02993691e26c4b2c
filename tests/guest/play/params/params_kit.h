// Shared set-up of the play-parameter tests: fresh guest memory, firmware
// memset real behind a recording fake, and a fixture that retires the
// fakes of earlier cases.
#pragma once

#include "guest/play/params/params.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "runtime/hle/game_handlers.h"

#include <cstdio>
#include <string>
#include <vector>

namespace pk {

constexpr uint32_t kMemsetNid = 0xA089ECA4;

inline uint32_t w(uint32_t a) { return psp_read32(a); }
inline uint32_t h(uint32_t a) { return psp_read16(a); }
inline uint32_t b(uint32_t a) { return psp_read8(a); }

// The calls of one fake, a0..t3 per call.
inline std::vector<std::array<uint32_t, 8>> args_of(const kit::Fake& f) {
    std::vector<std::array<uint32_t, 8>> out;
    for (const kit::FakeCall& c : f.calls) out.push_back(c.args);
    return out;
}

// Formats a guest format string with up to two integer values the way the
// run-time library would for %d, %s-free formats.
inline std::string host_format(uint32_t fmt, uint32_t v1, uint32_t v2) {
    char out[512];
    std::snprintf(out, sizeof out, kit::str(fmt).c_str(), v1, v2);
    return out;
}

struct Fixture : ::testing::Test {
    void SetUp() override {
        kit::setup();
        kit::retire_fakes();
        const GuestTable t = guest_play_params_table();
        psp_register_table(t.rows, t.count);
        kit::fake_nid(kMemsetNid, 0, [] { hle_KernelMemset(); });
    }
};

} // namespace pk
