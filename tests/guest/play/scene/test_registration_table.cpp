// Every entry of the gameplay scene's directory resolves, and a return
// point whose state nothing records ends the run when a jump reaches it.
#include "scene_kit.h"

#include <cstdio>

namespace {

TEST(PlaySceneTable, EveryRowResolves) {
    kit::setup();
    const GuestTable t = guest_play_scene_table();
    kit::expect_table_resolves(t.rows, t.count);
}

TEST(PlaySceneTable, UnrecordedReturnPointsEndTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (uint32_t e : {0x2641Cu, 0x26A64u, 0x6A038u, 0x6A23Cu}) {
        char want[32];
        std::snprintf(want, sizeof want, "0x%08X", e);
        EXPECT_DEATH(
            {
                sk::setup();
                kit::call(e, {sk::kScene});
            },
            want)
            << std::hex << e;
    }
}

} // namespace
