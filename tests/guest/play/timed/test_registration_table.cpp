// Every entry of the timed objects' directory resolves, and a further entry
// whose state nothing records ends the run when a jump reaches it.
#include "timed_kit.h"

namespace {

TEST(PlayTimedTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_play_timed_table();
    kit::expect_table_resolves(t.rows, t.count);
}

} // namespace
