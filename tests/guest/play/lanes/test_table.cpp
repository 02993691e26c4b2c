// The directory's registration table: every start, piece and entry resolves.
#include "guest/register.h"
#include "guest_kit.h"

TEST(LanesTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_play_lanes_table();
    EXPECT_STREQ(t.directory, "play/lanes");
    kit::expect_table_resolves(t.rows, t.count);
}
