// Every registered entry of the directory resolves through the dispatcher.
#include "tex_kit.h"

namespace {

TEST(TextureTable, EveryEntryResolves) {
    kit::setup();
    kit::fakes().clear();
    const GuestTable t = guest_gfx_texture_table();
    EXPECT_STREQ(t.directory, "gfx/texture");
    EXPECT_GT(t.count, 0u);
    kit::expect_table_resolves(t.rows, t.count);
}

} // namespace
