// The directory's registration table: every start, piece and entry resolves.
#include "guest/register.h"
#include "guest_kit.h"

TEST(WindowsTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_ui_windows_table();
    EXPECT_STREQ(t.directory, "ui/windows");
    kit::expect_table_resolves(t.rows, t.count);
}
