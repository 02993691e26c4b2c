// Every start and piece of menu screen 5 resolves, and the return points
// that only the screen's own calls reach end the run when entered.
#include "screen5_kit.h"

#include <cstdio>

namespace {

TEST(Screen5Table, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_menus_screen5_table();
    kit::expect_table_resolves(t.rows, t.count);
}

TEST(Screen5Table, ReturnPointsWithoutRecordedStateEndTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (uint32_t e : {0x58E10u, 0x58F50u, 0x59238u, 0x59DC0u, 0x5A5F8u, 0x5A718u, 0x5A79Cu, 0x5A81Cu, 0x5A82Cu}) {
        char want[32];
        std::snprintf(want, sizeof want, "0x%08X", e);
        EXPECT_DEATH(
            {
                s5::setup();
                psp_cpu.gpr[PSP_S0] = s5::kObj;
                kit::call(e, {s5::kObj});
            },
            want)
            << std::hex << e;
    }
}

} // namespace
