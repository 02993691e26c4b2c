// The list pages' registration table resolves, and an inner entry reports
// the miss instead of guessing.
#include "pages_kit.h"

TEST(PagesTable, EveryEntryResolves) {
    kit::setup();
    const GuestTable t = guest_menus_screen6_pages_table();
    kit::expect_table_resolves(t.rows, t.count);
}

TEST(PagesTable, PartNamesByItem) {
    pk::setup();
    const uint32_t names[7] = {0xF051C, 0xF0524, 0xF052C, 0xF0534, 0xF0540, 0xF054C, 0xF0554};
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(rk::call(0xADA9C, {0, i}), names[i]) << i;
    EXPECT_EQ(rk::call(0xADA9C, {0, 7}), 0u);
    EXPECT_EQ(rk::call(0xADA9C, {0, 0xFFFFFFFFu}), 0u);
    // The three accessors that are also arms.
    EXPECT_EQ(rk::call(0xADAF4), 0xF0540u);
    EXPECT_EQ(rk::call(0xADB00), 0xF054Cu);
    EXPECT_EQ(rk::call(0xADB0C), 0xF0554u);
}
