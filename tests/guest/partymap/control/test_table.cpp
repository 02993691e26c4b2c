// The directory's registration table resolves through the dispatcher.
#include "guest_kit.h"
#include "guest/register.h"

TEST(PartymapControlTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_partymap_control_table();
    kit::expect_table_resolves(t.rows, t.count);
}
