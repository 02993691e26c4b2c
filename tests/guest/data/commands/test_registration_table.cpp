// Every start of the named-command directory resolves, and the pieces
// that only the code before them enters end the run when reached.
#include "commands_kit.h"

#include <cstdio>

namespace {

TEST(DataCommandsTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_data_commands_table();
    kit::expect_table_resolves(t.rows, t.count);
}

TEST(DataCommandsTable, FallThroughPiecesEndTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (uint32_t e : {0x926A8u, 0x92368u, 0x9250Cu, 0x927F0u, 0x927C0u, 0x9282Cu, 0x9555Cu}) {
        char want[32];
        std::snprintf(want, sizeof want, "0x%08X", e);
        EXPECT_DEATH(
            {
                ck::setup();
                kit::call(e, {ck::kFc});
            },
            want)
            << std::hex << e;
    }
}

} // namespace
