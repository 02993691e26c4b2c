// Every row of flow A's table resolves through the dispatcher.
#include "guest/register.h"
#include "guest_kit.h"

TEST(FlowATable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_play_flow_a_table();
    kit::expect_table_resolves(t.rows, t.count);
}
