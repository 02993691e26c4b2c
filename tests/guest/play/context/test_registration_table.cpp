// Every start of the play context's directory resolves, and the pieces that
// only the code before them enters end the run when reached.
#include "context_kit.h"

#include <cstdio>

namespace {

TEST(PlayContextTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_play_context_table();
    kit::expect_table_resolves(t.rows, t.count);
}

TEST(PlayContextTable, FallThroughPiecesEndTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (uint32_t e : {0x6FC48u, 0x6FE14u, 0x6FB34u, 0x70094u, 0x70584u, 0x7065Cu, 0x70EE0u, 0x70A88u}) {
        char want[32];
        std::snprintf(want, sizeof want, "0x%08X", e);
        EXPECT_DEATH(
            {
                ck::setup();
                kit::call(e, {ck::kTl});
            },
            want)
            << std::hex << e;
    }
}

} // namespace
