// Every start and piece of the screens directory resolves.
#include "screens_kit.h"

namespace {

TEST(UiScreensTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_ui_screens_table();
    kit::expect_table_resolves(t.rows, t.count);
}

} // namespace
