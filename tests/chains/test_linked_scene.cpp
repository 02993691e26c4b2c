// The multiplayer scene in its hosting link mode, where the link never
// started in this system: the field is built and opened, the link watch of
// its first open frame finds the link idle and shows the network message
// dialog, and once the dialog has closed the scene shuts the network down,
// writes the save, leaves the linked mode and asks for scene 4.
#include "chains/linked_checks.h"
#include "chains/linked_scene.h"
#include "chains/screens.h"
#include "chains/start_up.h"

#include "guest/multiplayer/adhoc/exports.h"
#include "guest/shell/exports.h"
#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

using chain::in_scene;
using chain::scene_state;

// The scene's actor count and message window, its actors and their size.
constexpr uint32_t kActorCount = 0x129F0, kMessageWindow = 0x15474, kActors = 0x3108, kActorSize = 3540;
// The link mode byte of the progress model; the message dialog's firmware
// block and the message text in it (512 bytes before its options word).
constexpr uint32_t kLinkMode = 0x00132928 + 258, kDialogText = 0x00108644 + 52 + 60;
// The heap's arenas the scenes lay out anew at every switch: the parent
// and its two children.
constexpr uint32_t kSceneArenas[] = {0x400, 0x8001, 0x8002};
// The file manager's own arena, where it keeps its requests.
constexpr uint32_t kFileManagerArena = 1;
bool scene_arena(uint32_t id) {
    return std::find(std::begin(kSceneArenas), std::end(kSceneArenas), id) != std::end(kSceneArenas);
}
std::vector<chain::OpenRequest> without_scene_arenas(std::vector<chain::OpenRequest> files) {
    std::erase_if(files, [](const chain::OpenRequest& f) { return scene_arena(f.arena); });
    return files;
}
// The frames from the hand-over to scene 4.
constexpr uint64_t kLeaveFrames = 240;

TEST(LinkedScene, AHostWithoutALinkLeavesThroughTheNetworkDialog) {
    chain::ChainHost host;
    chain::plant_multiplayer_scene(host);
    host.in_child([&] {
        host.start();
        chain::register_multiplayer_scene_routines();
        ASSERT_TRUE(host.run_until(900, [] { return in_scene(7) && scene_state() == 2; }));
        host.run_frames(psp_display_vblanks() + 30);
        const std::vector<chain::ArenaUse> hub = chain::heap_use();
        const std::vector<chain::OpenRequest> hub_files = chain::open_requests();
        const uint64_t handed_over = psp_display_vblanks();
        chain::hand_over_as_host();

        // From the field's wait on: the states of the scene, the field as it
        // opened, the dialog's text when the failure was seen.
        std::vector<uint32_t> states;
        uint32_t actors = 0, window = 0, actor_states = 0;
        std::string text;
        const bool left = host.run_until(handed_over + kLeaveFrames, [&] {
            if (in_scene(4)) return true;
            if (!in_scene(3)) return false;
            const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE), state = scene_state();
            if (state < 3 || (!states.empty() && states.back() == state)) return false;
            states.push_back(state);
            if (state == 16) {
                actors = psp_read32(scene + kActorCount);
                window = psp_read32(scene + kMessageWindow);
                for (uint32_t i = 0; i < actors && i < 4; ++i)
                    actor_states += (int32_t)psp_read32(scene + kActors + kActorSize * i) > 0;
                text = chain::guest_text(kDialogText, 512);
            }
            return false;
        });
        ASSERT_TRUE(left) << "scene 4 did not come within " << kLeaveFrames << " frames";
        host.expect_no_faults();
        // The field opened (state 4 and the failure share a frame) with its
        // four loaded actors and its window; the link idle (job code 0)
        // shows network text 1; the dialog's end, the shut-down and the
        // save (state 15 until it has ended) lead to the hand-over, 17.
        EXPECT_EQ(states, (std::vector<uint32_t>{3, 16, 14, 15, 17}));
        EXPECT_EQ(actors, 4u);
        EXPECT_EQ(actor_states, 4u) << "actors loaded";
        EXPECT_NE(window, 0u);
        EXPECT_EQ(text, chain::network_dialog_text(1));
        EXPECT_EQ(psp_read8(kLinkMode), 0u) << "the linked mode is left";
        EXPECT_EQ(psp_read32(multiplayer_adhoc::globals::ADHOC_LINK), 0u) << "no network job";
        EXPECT_EQ(psp_read32(shell::globals::PREVIOUS_ID), 3u);
        // Of the files the hub held open outside the scenes' arenas none is
        // lost and none is added but song 7, which plays on in scene 4: its
        // stream's request is the one record of the file manager's arena
        // that the hub did not hold. Every other arena but the scenes' holds
        // what it held in the hub.
        std::vector<chain::OpenRequest> kept = without_scene_arenas(hub_files);
        kept.push_back({"song07.at3", kFileManagerArena});
        EXPECT_EQ(without_scene_arenas(chain::open_requests()), kept);
        const std::vector<chain::ArenaUse> after = chain::heap_use();
        ASSERT_EQ(after.size(), hub.size());
        for (size_t i = 0; i < after.size(); ++i) {
            ASSERT_EQ(after[i].id, hub[i].id);
            if (!scene_arena(after[i].id) && after[i].id != kFileManagerArena) {
                EXPECT_EQ(after[i].used, hub[i].used) << "arena " << std::hex << after[i].id;
            }
        }
        host.expect_no_faults();
    });
}

} // namespace
