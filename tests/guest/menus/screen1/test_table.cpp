// The directory's table resolves, and the pieces no described state reaches
// are registered.
#include "screen1_kit.h"

TEST(MenuScreen1Table, EveryEntryResolves) {
    kit::setup();
    const GuestTable t = guest_menus_screen1_table();
    kit::expect_table_resolves(t.rows, t.count);
}
