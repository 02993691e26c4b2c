// Every registered entry of the text engine resolves through the
// dispatcher, and the entries whose state nothing records end the run with
// the dispatcher's report.
#include "text_kit.h"

#include <cstdio>

namespace {

TEST(UiTextTable, EveryEntryResolves) {
    kit::setup();
    kit::fakes().clear();
    const GuestTable t = guest_ui_text_table();
    EXPECT_STREQ(t.directory, "ui/text");
    kit::expect_table_resolves(t.rows, t.count);
}

TEST(UiTextTable, UnrecordedEntriesEndTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (uint32_t e : {0x8044u, 0x82B0u, 0x98CCu, 0x9868u, 0x9BD4u}) {
        char want[96];
        std::snprintf(want, sizeof want, "indirect call to 0x%08X .*which is not a recompiled function", e);
        EXPECT_DEATH(
            {
                text_kit::setup();
                kit::call(e, {text_kit::kText});
            },
            want)
            << std::hex << e;
    }
}

} // namespace
