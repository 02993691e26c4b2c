// Every address of the directory's table resolves through the dispatcher.
#include "guest/register.h"
#include "guest_kit.h"

TEST(PlayParamsTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_play_params_table();
    kit::expect_table_resolves(t.rows, t.count);
}
