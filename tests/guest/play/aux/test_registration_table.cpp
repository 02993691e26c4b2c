// Every row of the directory's table resolves through the dispatcher.
#include "guest/play/aux/aux.h"
#include "guest/register.h"
#include "guest_kit.h"

TEST(PlayAuxTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_play_aux_table();
    kit::expect_table_resolves(t.rows, t.count);
}
