// Menu screen 8 from the menu hub: the standings over the rounds played.
// The chain gets as far as the entries the game database names: the boot
// tables hold zero records, so the entries the screen opens in step 0 are
// named 0, no archive holds them, and the screen waits in step 1.
#include "chains/menu_close_checks.h"
#include "chains/menu_screen8.h"

#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The round count (GameApp +1832) and the player count (+1836); the
// screen's step.
constexpr uint32_t kRoundCount = 0x00132FB0, kPlayerCount = 0x00132FB4, kStep = 8;

TEST(MenuScreen8, LoadsItsFilesAndWaitsForTheEntriesTheDatabaseNames) {
    chain::ChainHost host;
    chain::plant_screen8(host);
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(chain::run_to_menu_page(host));
        const uint32_t rounds = psp_read32(kRoundCount);
        ASSERT_EQ(rounds, 0u) << "a new save has played no round";
        ASSERT_EQ(psp_read32(kPlayerCount), 0u);
        chain::ScreenStart start;
        ASSERT_TRUE(chain::open_noted_screen(host, 75, &start));
        // The set-up counts the round about to be shown.
        EXPECT_EQ(psp_read32(kRoundCount), 1u);
        // Step 0 waits for the package and the three files, opens the
        // entries and goes on to step 1, which waits for them.
        ASSERT_TRUE(host.run_until(200, [&] { return psp_read32(start.screen + kStep) == 1; }));
        host.run_frames(psp_display_vblanks() + 60);
        EXPECT_EQ(psp_read32(start.screen + kStep), 1u);
        EXPECT_EQ(chain::page_screen(), start.screen);
        const std::string log = host.log();
        EXPECT_NE(log.find("files: member 0x00000000 is not in the directory"), std::string::npos)
            << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    });
}

} // namespace
