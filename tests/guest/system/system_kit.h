// Pieces the system layer's tests share.
#pragma once

#include "guest/register.h"
#include "guest_kit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>

namespace system_kit {

// Registers every function and entry of the system directory; the number of
// rows the dispatcher refused.
inline int register_system() {
    const GuestTable t = guest_system_table();
    return psp_register_table(t.rows, t.count);
}

// Further entries whose state nothing records: entered with a0 = the object,
// each ends the run with the dispatcher's report for an unregistered address.
inline void expect_unresumable(std::initializer_list<uint32_t> entries, uint32_t a0) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (uint32_t e : entries) {
        char want[96];
        std::snprintf(want, sizeof want, "indirect call to 0x%08X .*which is not a recompiled function", e);
        EXPECT_DEATH(
            {
                kit::setup();
                register_system();
                kit::call(e, {a0});
            },
            want)
            << std::hex << e;
    }
}

} // namespace system_kit
