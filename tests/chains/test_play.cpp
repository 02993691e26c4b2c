// A play from the play set-up scene on: the option menu driven on the pad,
// its settings applied and the gameplay scene started on them.
#include "chains/chain_kit.h"
#include "chains/play_scene.h"
#include "chains/play_setup.h"
#include "chains/start_up.h"

#include "guest/data/progress/exports.h"
#include "guest/shell/exports.h"
#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

namespace {

using chain::in_scene;
using chain::scene_state;

constexpr uint32_t kUp = 0x10, kRight = 0x20, kDown = 0x40, kLeft = 0x80, kCircle = 0x2000;
constexpr uint32_t kModel = data_progress::globals::PROGRESS_MODEL, kRecord = data_progress::globals::PLAY_RECORD;

uint32_t requested_scene() {
    return psp_read32(shell::globals::SCENE_HOLDER_REQUESTED + 4 * psp_read32(shell::globals::SCENE_HOLDER_LEVEL));
}

// The hub idle after its first script, then scene 10 brought up.
void reach_play_setup(chain::ChainHost& host) {
    host.start();
    ASSERT_TRUE(host.run_until(900, [] { return in_scene(7) && scene_state() == 2; }));
    host.run_frames(psp_display_vblanks() + 30);
    chain::request_play_setup();
    ASSERT_TRUE(host.run_until(psp_display_vblanks() + 60, [] { return in_scene(10) && scene_state() == 1; }));
}

// The set-up menu: the cursor steps row 0's value forward twice (3 to 5),
// moves down and steps row 1's value back from 0, which wraps to 2; up and
// down once more leave the cursor on row 1; Circle applies the choices and
// asks for the gameplay scene, whose set-up takes the play mode from them.
//
// The gameplay scene's per-play files are not planted yet: the chain
// holds the set-up scene's whole life to no fault, and from the switch on
// checks what the settings became, not the log.
TEST(PlayChain, TheSetUpMenuAppliesItsChoicesAndStartsTheGameplayScene) {
    chain::ChainHost host;
    chain::plant_start_up(host, chain::StartUpFiles{});
    chain::play_setup_scene_data(host.module());
    chain::player_card_formats(host.module());
    chain::gameplay_data(host.module(), host.disc());
    host.in_child([&] {
        reach_play_setup(host);
        const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
        // The eight texts are placed, keyed in record order, in the boot
        // group's text resource.
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(psp_read32(scene + 464 + 76 * i + 8), 0x34F38DAEu + i) << i;
        EXPECT_NE(psp_read32(scene + 1072), 0u);
        for (uint32_t row = 0; row < 4; ++row)
            EXPECT_EQ(psp_read32(scene + 128 + 84 * row + 12), chain::kPlaySetupInitial[row]) << row;
        for (uint32_t b : {kRight, kRight, kDown, kLeft, kUp, kDown}) host.press(b);
        EXPECT_EQ(psp_read32(scene + 92), 1u) << "cursor row";
        host.expect_no_faults();
        host.press(kCircle);
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 60, [] { return requested_scene() == 2; }));
        EXPECT_EQ(psp_read16(kModel + 64), 6u) << "row 0's value 5, plus one";
        EXPECT_EQ(psp_read8(kModel + 66), 2u);
        EXPECT_EQ(psp_read8(kModel + 67), 1u);
        EXPECT_EQ(psp_read8(kModel + 68), 2u);
        EXPECT_EQ(psp_read8(kModel + 36), 1u);
        EXPECT_EQ(psp_read32(kModel + 44), 1u);
        EXPECT_EQ(psp_read32(kModel + 48), 2u);
        for (uint32_t at : {56u, 60u}) {
            EXPECT_EQ(psp_read16(kModel + at), 2u);
            EXPECT_EQ(psp_read16(kModel + at + 2), 94u);
        }
        EXPECT_EQ(psp_read32(kRecord + 4), 2u);
        const uint16_t ids[4] = {101, 102, 4, 5};
        const uint32_t kinds[4] = {1, 2, 3, 1};
        for (uint32_t p = 0; p < 4; ++p) {
            EXPECT_EQ(psp_read16(kRecord + 40 + 2 * p), ids[p]) << p;
            EXPECT_EQ(psp_read32(kRecord + 216 + 632 * p), kinds[p]) << p;
        }
        EXPECT_EQ(psp_read16(0x134272), 64u);
        EXPECT_EQ(psp_read16(0x134274), 42u);
        EXPECT_EQ(psp_read16(0x134276), 60u);
        // The gameplay scene's set-up: its record pointer is the
        // PlayStateRecord (PlayContext +736), whose play mode is the
        // progress model's byte +36, 1 (linked play); its sub-mode 0.
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 60, [] { return in_scene(2); }));
        const uint32_t play = psp_read32(shell::globals::CURRENT_SCENE), context = psp_read32(0x199230);
        ASSERT_NE(context, 0u);
        EXPECT_EQ(psp_read32(play + 3916), context + 736);
        EXPECT_EQ(psp_read8(context + 736), 1u);
        EXPECT_EQ(psp_read8(context + 737), 0u);
        // Linked play requests no numbered data file.
        EXPECT_EQ(psp_read32(play + 3920), 0u);
        EXPECT_EQ(psp_read32(play + 3924), 0u);
    });
}

} // namespace
