// The scenes' registration table: every entry resolves to its function.
#include "guest/register.h"
#include "guest_kit.h"

#include <gtest/gtest.h>

TEST(HubTable, EveryEntryResolves) {
    kit::setup();
    const GuestTable t = register_scenes_hub_table();
    kit::expect_table_resolves(t.rows, t.count);
}
