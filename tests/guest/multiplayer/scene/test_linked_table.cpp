// The linked modes' registration table resolves through the dispatcher.
#include "guest_kit.h"
#include "guest/register.h"

TEST(LinkedTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_multiplayer_scene_linked_table();
    kit::expect_table_resolves(t.rows, t.count);
}
