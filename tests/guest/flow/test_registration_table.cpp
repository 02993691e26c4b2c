// Every start of the flow controller's directory resolves, and the pieces
// of the stage set-up that only its own code enters end the run when reached.
#include "flow_kit.h"

#include <cstdio>

namespace {

TEST(FlowTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_flow_table();
    kit::expect_table_resolves(t.rows, t.count);
}

TEST(FlowTable, StageSetUpPiecesEndTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (uint32_t e : {0x96D1Cu, 0x96DD4u, 0x96F20u, 0x96F90u, 0x96FC0u}) {
        char want[32];
        std::snprintf(want, sizeof want, "0x%08X", e);
        EXPECT_DEATH(
            {
                fk::setup();
                kit::call(e, {fk::kFc});
            },
            want)
            << std::hex << e;
    }
}

} // namespace
