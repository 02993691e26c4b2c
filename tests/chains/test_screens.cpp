// The menu screens from the menu hub: the flow's first script gives its
// runner a layer manager and a menu page and opens one factory slot's
// screen on it.
#include "chains/screens.h"

#include "runtime/hle/display.h"

#include <gtest/gtest.h>

namespace {

// The script's page is made, and once the gate opens the factory reaches
// the slot's creator:
// with no class table planted for the screen, its init is a call through
// poisoned data, named by the miss report.
TEST(MenuScreens, TheHubsScriptOpensTheSlotsScreenOnItsPage) {
    chain::ChainHost host;
    chain::plant_menu_screen(host, 4);
    const chain::ChildEnd end = chain::run_child([&] {
        host.start();
        if (!chain::run_to_menu_page(host)) _exit(3);
        if (chain::page_screen() != 0) _exit(4); // the script waits for the gate
        chain::open_screen(host);
    });
    EXPECT_EQ(end.signal, SIGABRT);
    const std::string log = host.log();
    EXPECT_EQ(log.find("files: "), std::string::npos) << "every file the hub and the page ask for is there";
    char miss[64];
    std::snprintf(miss, sizeof miss, "indirect call to 0x%08X (ra=0x0004491C", chain::poison_word(0x000F70BC));
    EXPECT_NE(log.find(miss), std::string::npos) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
}

} // namespace
