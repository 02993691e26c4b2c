// Every start and piece of the menu screen 3 directory resolves.
#include "screen3_kit.h"

namespace {

TEST(MenusScreen3Table, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_menus_screen3_table();
    kit::expect_table_resolves(t.rows, t.count);
}

} // namespace
