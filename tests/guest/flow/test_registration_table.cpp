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

// Return points after a call and branch targets whose registers no block
// records: reaching one ends the run with the miss report.
TEST(FlowTable, HandlerEntriesWithoutRecordedStateEndTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (uint32_t e : {0x994A8u, 0x9A3A4u, 0x9A60Cu, 0x9B008u, 0x9B6ECu, 0x9B57Cu, 0x98F34u, 0x991C8u,
                       0x98FF8u, 0x9B85Cu, 0x9B8D8u, 0x9BB50u, 0x9B73Cu}) {
        char want[32];
        std::snprintf(want, sizeof want, "0x%08X", e);
        EXPECT_DEATH(
            {
                fk::setup();
                psp_cpu.gpr[PSP_S0] = fk::kFc;
                kit::call(e, {fk::kFc});
            },
            want)
            << std::hex << e;
    }
}

} // namespace
