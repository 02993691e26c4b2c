// Every start and entry of the slot-8 screen resolves.
#include "screen8_kit.h"

namespace {

TEST(Screen8Table, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_menus_screen8_table();
    kit::expect_table_resolves(t.rows, t.count);
}

} // namespace
