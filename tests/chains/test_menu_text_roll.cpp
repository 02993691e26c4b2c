// The text roll screen (factory slot 11) from the menu hub: it loads, sets
// its mode flag bits, starts picture 0 and rolls; the skip button does
// nothing while the save locks it and leaves the screen once it does not.
#include "chains/menu_hub_extra.h"
#include "chains/menu_screen_runs.h"
#include "chains/menu_text_roll.h"
#include "chains/screens.h"

#include "runtime/guest.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kCross = 0x4000;

// The screen's record: state +8, root layer object +36, picture elements
// from +40, picture timer +120, picture index +124, roll position +572,
// sequence index +576, line number +580.
constexpr uint32_t kState = 8, kRoot = 36, kPictures = 40, kPictureTimer = 120, kPicture = 124, kRoll = 572,
                   kSequenceIndex = 576, kLineNumber = 580;
constexpr uint32_t kPictureElements = 38;
// The page's cursor record 0: first and follow-up element.
constexpr uint32_t kCue0 = 0x1C;
// The last-event word of the save block (script global 55); 0x55 locks
// the skip.
constexpr uint8_t kLastEventGlobal = 55;
constexpr uint32_t kLastEvent = 0x00187680 + 4 * kLastEventGlobal;
constexpr int16_t kSkipLocked = 0x55;
// The screen's 0x248 bytes as one heap block, with its 16-byte header.
constexpr uint32_t kScreenBlock = 0x250 + 16;

// The roll starts at about frame 55. The locked press comes early in it,
// the skip once the roll has taken the sequence's three empty steps (its
// 60th, 120th and 180th frames) and stands on the end byte; the chain
// reads the record in the quiet frames before each press.
constexpr uint64_t kLockedPress = 120, kFirstRead = 250, kSkipPress = 300;

TEST(MenuScreens, TextRollSkipsOnlyWhenTheSaveDoesNotLockIt) {
    chain::ChainHost host;
    // The hub's script locks the skip before it opens the screen.
    chain::plant_text_roll(host, [](chain::Script& s) { s.set_global(kLastEventGlobal, kSkipLocked); });
    host.pad({{kLockedPress, kCross}, {kSkipPress, kCross}});
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(chain::run_to_menu_page(host));
        const chain::PageNote page = chain::note_page();
        ASSERT_EQ(psp_read32(chain::kModeFlags) & chain::kTextRollModeBit, 0u);
        ASSERT_TRUE(chain::open_screen(host));
        const uint32_t screen = chain::page_screen();

        // Loaded and settled: the root object holds the 38 picture
        // elements, numbered 0 to 37; picture 0 (elements 0 and 1) is on
        // the page's cursor record 0; the mode flag bit is set.
        ASSERT_TRUE(chain::run_to_screen_input(host, screen, kLockedPress - 10));
        const std::vector<chain::ArenaUse> running = chain::heap_use();
        const uint32_t root = psp_read32(screen + kRoot);
        EXPECT_NE(root, 0u);
        for (uint32_t i = 0; i < kPictureElements; ++i)
            EXPECT_EQ((int16_t)psp_read16(screen + kPictures + 2 * i), (int16_t)i) << i;
        EXPECT_EQ((int16_t)psp_read16(page.page + kCue0), 0);
        EXPECT_EQ((int16_t)psp_read16(page.page + kCue0 + 2), 1);
        EXPECT_EQ(psp_read32(chain::kModeFlags) & chain::kTextRollModeBit, chain::kTextRollModeBit);

        // The locked press changed nothing: still rolling, 0.334 a frame,
        // on picture 0, three empty steps taken, no line.
        host.run_until(kFirstRead, {});
        EXPECT_EQ(psp_read32(screen + kState), 2u);
        const uint32_t frames = psp_read32(screen + kPictureTimer);
        EXPECT_GE(frames, 180u);
        EXPECT_NEAR(psp_read_f32(screen + kRoll), 0.334f * (float)frames, 0.01f);
        EXPECT_EQ(psp_read32(screen + kPicture), 0u);
        EXPECT_EQ(psp_read32(screen + kSequenceIndex), 3u);
        EXPECT_EQ(psp_read32(screen + kLineNumber), 0u);

        // Unlocked, the skip leaves with code 2: the flow steps back to the
        // state below and the script's page stays. The close frees the
        // screen object alone; the bundle, the root object and its elements
        // stay with the page's manager. (The roll's end, 9728 frames on,
        // leaves with code 1.)
        // The hub's script only waits for the close while the roll runs, and
        // nothing else of the game writes the word then: the test unlocks
        // the skip.
        psp_write32(kLastEvent, 0);
        ASSERT_TRUE(host.run_until(kSkipPress + 100, [] { return chain::page_screen_closed(); }));
        chain::expect_left_to_page(host, page, running, kScreenBlock, kPictureElements - 1, root, 2);
    });
}

} // namespace
