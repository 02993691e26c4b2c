// The list screen of factory slot 0 from the menu hub, with the game's real
// code of every directory.
#include "chains/menu_screen0.h"
#include "chains/screens.h"

#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

namespace {

TEST(MenuScreen0, OpensFromTheHub) {
    chain::ChainHost host;
    chain::plant_screen0(host);
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(chain::run_to_menu_page(host));
                const uint32_t scene = psp_read32(0x1328B0);
        fprintf(stderr, "SEL %u keys %08x %08x %08x %08x %08x\n", psp_read8(0x187F5C), psp_read32(scene + 48),
                psp_read32(scene + 52), psp_read32(scene + 56), psp_read32(scene + 60), psp_read32(scene + 64));
        ASSERT_TRUE(chain::open_screen(host));
        host.run_frames(psp_display_vblanks() + 200);
        host.expect_no_faults();
    });
}

} // namespace
namespace {
TEST(MenuScreen0, DebugHubOnly) {
    chain::ChainHost host;
    chain::plant_screen0(host);
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(chain::run_to_menu_page(host));
        host.run_frames(psp_display_vblanks() + 200);
        host.expect_no_faults();
    });
}
}
