// The directory's registration table resolves through the dispatcher.
#include "guest_kit.h"
#include "guest/register.h"

TEST(ListSourcesTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_ui_list_sources_table();
    kit::expect_table_resolves(t.rows, t.count);
}
