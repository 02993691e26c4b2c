// Every start of the progress model's directory resolves, and the pieces
// that only the code before them enters end the run when reached.
#include "progress_kit.h"

#include <cstdio>

namespace {

TEST(DataProgressTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_data_progress_table();
    kit::expect_table_resolves(t.rows, t.count);
}

TEST(DataProgressTable, FallThroughPiecesEndTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (uint32_t e : {0x8FD80u, 0x8FC34u, 0x905F4u, 0x908F4u, 0x90B1Cu, 0x91468u, 0x90E28u, 0x91CB8u, 0x91D94u}) {
        char want[32];
        std::snprintf(want, sizeof want, "0x%08X", e);
        EXPECT_DEATH(
            {
                pk::setup();
                kit::call(e, {pk::kPm});
            },
            want)
            << std::hex << e;
    }
}

} // namespace
