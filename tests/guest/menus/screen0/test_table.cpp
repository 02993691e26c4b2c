// Every start, entry and arm of menu screen 0 resolves.
#include "screen0_kit.h"

namespace {

TEST(MenuScreen0Table, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_menus_screen0_table();
    kit::expect_table_resolves(t.rows, t.count);
}

} // namespace
