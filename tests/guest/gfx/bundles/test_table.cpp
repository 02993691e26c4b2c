// Every registered entry of the directory resolves through the dispatcher.
#include "bundles_kit.h"

namespace {

TEST(BundlesTable, EveryEntryResolves) {
    kit::setup();
    kit::fakes().clear();
    const GuestTable t = guest_gfx_bundles_table();
    EXPECT_STREQ(t.directory, "gfx/bundles");
    EXPECT_EQ(t.count, 104u);
    kit::expect_table_resolves(t.rows, t.count);
}

} // namespace
