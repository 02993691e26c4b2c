// The directory's registration table resolves through the dispatcher.
#include "guest_kit.h"
#include "guest/register.h"

TEST(MultiplayerDrawTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_multiplayer_draw_table();
    kit::expect_table_resolves(t.rows, t.count);
}
