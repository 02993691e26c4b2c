// The sound choice screen (factory slot 4) from the menu hub: the cursor
// moves through the seven entries (or six, with entry 2 not offered), every
// move lands in the choice word of the save block at once, and confirm or
// cancel leaves the screen through the screen exit.
#include "chains/linked_checks.h"
#include "chains/menu_hub_extra.h"
#include "chains/menu_screen_runs.h"
#include "chains/menu_sound_choice.h"
#include "chains/screens.h"

#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kUp = 0x10, kRight = 0x20, kDown = 0x40, kLeft = 0x80, kCircle = 0x2000, kCross = 0x4000;

// The screen's record: state +8, root layer object +36, the opening
// elements from +40, the entry-2 hidden flag +96.
constexpr uint32_t kState = 8, kRoot = 36, kOpening = 40, kHidden = 96;
// The screen's 0x68 bytes as one heap block: rounded to 16 bytes, with the
// block's 16-byte header.
constexpr uint32_t kScreenBlock = 0x70 + 16;

// The sound each entry sound body plays, the bodies in address order.
constexpr uint16_t kBodySound[7] = {1065, 1063, 1069, 1067, 1064, 1066, 1068};

// The cursor moves in phases, and the choice word after each phase.
struct Phase {
    std::vector<uint32_t> moves;
    uint32_t choice;
};
struct Case {
    const char* name;
    bool offered; // entry 2 offered (its mode flag set)
    std::vector<Phase> phases;
    uint32_t leave; // circle or cross
    uint32_t opening3; // entry 3's opening element
    int code; // the exit code: 1 confirmed, 2 cancelled
};

const Case kCases[] = {
    // Down and left next, up previous; with entry 2 offered the cursor
    // stops on it both ways (were it skipped, the cursor would end on 3).
    // Entry 3's four elements start at 12.
    {"OfferedConfirm", true, {{{kDown, kDown, kLeft, kUp}, 2}}, kCircle, 12, 1},
    // Entry 2 hidden: down from 1 gives 3, then 4; right (previous) from 3
    // gives 1; up from 0 wraps to 6. Entry 3's elements move down to 8.
    {"HiddenCancel", false, {{{kDown, kDown, kDown}, 4}, {{kRight, kRight, kUp, kUp}, 6}}, kCross, 8, 2},
};

class SoundChoice : public ::testing::TestWithParam<Case> {};

TEST_P(SoundChoice, MovesConfirmOrCancelAndLeaves) {
    const Case& c = GetParam();
    chain::ChainHost host;
    chain::plant_sound_choice(host);
    const chain::PhasedPad sc = chain::phased_pad_of(c.phases, c.leave);
    const std::vector<chain::Press>& presses = sc.presses;
    host.pad(presses);
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(chain::run_to_menu_page(host));
        const chain::PageNote page = chain::note_page();
        // The game sets the mode flags' bits in the flow's run steps and the
        // party map, by masks of their own that no menu chain runs: the test
        // sets the bit that offers entry 2.
        if (c.offered) psp_write32(chain::kModeFlags, psp_read32(chain::kModeFlags) | chain::kEntry2ModeBit);
        ASSERT_EQ(psp_read32(chain::kModeFlags) & chain::kEntry2ModeBit, c.offered ? chain::kEntry2ModeBit : 0u);
        ASSERT_EQ(psp_read32(chain::kSoundChoiceWord), 0u) << "a new save's choice";
        ASSERT_TRUE(chain::open_screen(host));
        const uint32_t screen = chain::page_screen();

        // Loaded, built and settled: the screen takes input in state 2; the
        // hub's layout has faded in and released the manager it replaced.
        ASSERT_TRUE(chain::run_to_screen_input(host, screen, presses.front().frame));
        EXPECT_EQ(psp_read32(screen + kHidden), c.offered ? 0u : 1u);
        EXPECT_EQ((int16_t)psp_read16(screen + kOpening + 2 * 3), (int16_t)c.opening3);
        const uint32_t root = psp_read32(screen + kRoot);
        EXPECT_NE(root, 0u);
        const std::vector<chain::ArenaUse> running = chain::heap_use();

        chain::run_phases(host, sc, [&](size_t i) {
            EXPECT_EQ(psp_read32(chain::kSoundChoiceWord), c.phases[i].choice) << "after phase " << i;
        });
        const uint32_t chosen = c.phases.back().choice;
        const uint32_t opening = (int16_t)psp_read16(screen + kOpening + 2 * chosen);

        // The leaving press: state 3 (confirmed) or 4 (cancelled), then
        // the exit: its code moves the flow on (a confirm) or back (a
        // cancel), and the script's page stays, its screen closed. The close
        // frees the screen object alone; its bundle, root object and
        // elements stay with the page's manager.
        // A confirm plays the entry sound of the choice, by the sound body
        // its row of the jump table names (the v-th in address order);
        // a cancel plays none of them.
        int heard = -1;
        const auto listen = [&heard] {
            for (uint16_t k = 0; k < 7 && heard < 0; ++k)
                if (chain::cue_voice((uint16_t)(chain::kFirstEntrySound + k)) >= 0) heard = chain::kFirstEntrySound + k;
        };
        ASSERT_TRUE(host.run_until(presses.back().frame + 10, [&] {
            listen();
            return psp_read32(screen + kState) >= 3;
        }));
        EXPECT_EQ(psp_read32(screen + kState), c.leave == kCircle ? 3u : 4u);
        // The exit waits for the entry sound to end, and how many frames its
        // mixing takes rides on the host's scheduling of the sound thread:
        // a bound well past its 15 frames of samples.
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 600, [&] {
            listen();
            return chain::page_screen_closed();
        }));
        EXPECT_EQ(heard, c.leave == kCircle ? (int)kBodySound[chosen] : -1);
        EXPECT_EQ(psp_read32(chain::kSoundChoiceWord), chosen) << "the choice stays in the save block";
        EXPECT_EQ(chain::page_screen(), 0u);
        chain::expect_left_to_page(host, page, running, kScreenBlock, opening, root, c.code);
    });
}

INSTANTIATE_TEST_SUITE_P(MenuScreens, SoundChoice, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

} // namespace
