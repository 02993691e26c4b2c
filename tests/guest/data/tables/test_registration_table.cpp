// Every start and entry of the data-table directory resolves.
#include "guest/register.h"
#include "guest_kit.h"

namespace {

TEST(DataTablesTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_data_tables_table();
    kit::expect_table_resolves(t.rows, t.count);
}

} // namespace
