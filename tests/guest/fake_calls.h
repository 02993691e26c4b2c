// What the guest kit's fakes recorded, looked up by address, and a call
// through the dispatcher that checks the callee-saved registers come back
// and no unwind is left behind. Kits take these into their own namespace.
#pragma once

#include "guest_kit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace fake_calls {

// Calls recorded at one address (none when nothing is faked there).
inline const std::vector<kit::FakeCall>& calls(uint32_t address) {
    for (const kit::Fake& f : kit::fakes())
        if (f.address == address && !f.firmware && !f.retired) return f.calls;
    static const std::vector<kit::FakeCall> none;
    return none;
}
inline size_t count(uint32_t address) { return calls(address).size(); }
inline uint32_t arg(uint32_t address, size_t call, size_t index) { return calls(address).at(call).args[index]; }

inline uint32_t call(uint32_t address, std::initializer_list<uint32_t> args = {}) {
    for (int r = PSP_S0; r <= PSP_S7; ++r) psp_cpu.gpr[r] = 0x5A000000u + (uint32_t)r;
    const kit::Preserved before = kit::preserved();
    const uint32_t v0 = kit::call(address, args);
    EXPECT_TRUE(kit::preserved() == before) << std::hex << address;
    EXPECT_EQ(psp_cpu.unwind, 0u);
    return v0;
}

// The calls of the fakes among `which`, in order.
inline std::vector<uint32_t> log_of(std::initializer_list<uint32_t> which) {
    std::vector<uint32_t> out;
    for (uint32_t a : kit::call_log())
        for (uint32_t w : which)
            if (a == w) out.push_back(a);
    return out;
}

} // namespace fake_calls
