// The way back from a play to the menu hub.
#include "chains/chain_kit.h"
#include "chains/play_return.h"
#include "chains/play_run.h"
#include "chains/play_setup.h"
#include "chains/start_up.h"

#include "guest/shell/exports.h"
#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using chain::in_scene;
using chain::scene_state;

constexpr uint32_t kHandover = shell::globals::SCENE_HOLDER + 52;

// The play ends and the gameplay scene asks for the hub, which comes back
// up after scene 2 and runs the flow mode switch on it. The shared request
// the first hub adopted (the holder's hand-over word) is dropped on the
// way into the play: the switch into scene 2 calls the release of the
// outgoing set-up scene, the base class's, which keeps the request, and
// clears the holder's word. The new hub adopts nothing, so it opens the
// same file again and holds the same key. (The first request is never
// closed: its record and data lie in arena 0x8002, which the switch into
// the play removes and the switch back makes anew. The new hub's open finds
// the old record still listed and takes it; the hub's next requests then
// get its memory, and the shared archive is gone: a script of it no longer
// loads. The result chain plays once more from the hub: that switch into
// the play clears the holder's word again, and the hub after it opens the
// file anew.)
TEST(PlayReturnChain, AfterThePlayTheHubComesBackWithTheSharedFileOpenedAgain) {
    chain::ChainHost host;
    chain::plant_play(host, chain::chart_file(chain::small_chart(), 3500));
    // Every play mode's arm ends the switch: the hub runs on.
    std::array<uint32_t, 9> arms;
    arms.fill(chain::kFlowEnd);
    chain::play_return_flow_tables(host.module(), arms);
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(host.run_until(900, [] { return in_scene(7) && scene_state() == 2; }));
        const uint32_t key = psp_read32(kHandover);
        ASSERT_NE(key, 0u);
        host.run_frames(psp_display_vblanks() + 30);
        chain::request_play_setup();
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 60, [] { return in_scene(10) && scene_state() == 1; }));
        EXPECT_EQ(psp_read32(kHandover), key) << "no adopt or release on the way into scene 10";
        host.press(0x2000);
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 60, [] { return in_scene(2); }));
        EXPECT_EQ(psp_read32(kHandover), 0u);
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 900, [] { return chain::play_ended(); }));
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 600, [] { return in_scene(7); }));
        EXPECT_EQ(psp_read32(shell::globals::PREVIOUS_ID), 2u);
        EXPECT_EQ(psp_read32(kHandover), key);
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 600, [] { return in_scene(7) && scene_state() == 2; }));
        host.run_frames(psp_display_vblanks() + 30);
        host.expect_no_faults();
    });
}

} // namespace
