// Every start and entry of the slot-6 screen resolves.
#include "screen_kit.h"

namespace {

TEST(Screen6Table, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_menus_screen6_screen_table();
    kit::expect_table_resolves(t.rows, t.count);
}

} // namespace
