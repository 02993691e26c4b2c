// Every row of flow B's table resolves through the dispatcher.
#include "guest/register.h"
#include "guest_kit.h"

TEST(FlowBTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_play_flow_b_table();
    kit::expect_table_resolves(t.rows, t.count);
}
