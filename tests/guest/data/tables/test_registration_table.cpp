// Every start and entry of the data-table directory resolves.
#include "guest/register.h"
#include "data_kit.h"

#include <cstdio>

namespace {

TEST(DataTablesTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_data_tables_table();
    kit::expect_table_resolves(t.rows, t.count);
}

} // namespace

namespace {

// The pieces that the code before them falls into end the run with the
// dispatcher's report when anything else reaches them.
TEST(DataTablesTable, FallThroughPiecesEndTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (uint32_t e : {0x8E1E0u, 0x8E524u, 0x8E6F4u, 0x8EB40u, 0x8EC94u, 0x8F440u}) {
        char want[32];
        std::snprintf(want, sizeof want, "0x%08X", e);
        EXPECT_DEATH(
            {
                dk::setup();
                kit::call(e, {dk::kDb});
            },
            want)
            << std::hex << e;
    }
}

} // namespace
