// Every entry of the bar-range preview's table resolves to its function.
#include "module_kit.h"

TEST(ModuleSceneTable, EveryEntryResolves) {
    kit::setup();
    const GuestTable t = register_scenes_module_table();
    kit::expect_table_resolves(t.rows, t.count);
}
