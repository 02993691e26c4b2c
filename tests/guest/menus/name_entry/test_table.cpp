// Every start and piece of the name-entry directory resolves.
#include "name_entry_kit.h"

namespace {

TEST(MenusNameEntryTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_menus_name_entry_table();
    kit::expect_table_resolves(t.rows, t.count);
}

} // namespace
