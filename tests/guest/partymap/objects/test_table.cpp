// The directory's registration table resolves through the dispatcher.
#include "guest_kit.h"
#include "guest/register.h"

TEST(PartymapObjectsTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_partymap_objects_table();
    kit::expect_table_resolves(t.rows, t.count);
}
