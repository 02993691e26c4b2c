// The link set-up scene from the menu hub, where the network never starts
// in this system: hosting and joining each start the link's connect dialog,
// which ends without a connection, and the scene goes back to its menu;
// cross leaves for scene 23, for which the factory makes no scene.
#include "chains/linked_setup.h"
#include "chains/screens.h"
#include "chains/start_up.h"

#include "guest/multiplayer/adhoc/exports.h"
#include "guest/shell/exports.h"
#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using chain::in_scene;
using chain::scene_state;

constexpr uint32_t kLink = multiplayer_adhoc::globals::ADHOC_LINK;
// The link's job codes: idle, and the connect dialog running.
constexpr uint32_t kJobIdle = 0, kJobConnectDialog = 5;
// The network dialog's block in the link, its action word and its result.
constexpr uint32_t kDialog = kLink + 2868, kDialogAction = 48, kDialogResult = 28, kConnect = 2;
// The scene's first two row descriptors' text keys and its text resource.
constexpr uint32_t kRowKey0 = 44 + 8, kRowKey1 = 44 + 76 + 8, kResource = 1260;
constexpr uint32_t kFirstRowKey = 0xA89C35EB;
constexpr uint32_t kChoice = 0x000F3518;
// The scene's arena, and the boot arena, from which the resource cache
// makes the rows' text objects.
constexpr uint32_t kSceneArena = 0x8001, kBootArena = 0x600;

constexpr uint32_t kDown = 0x40, kCircle = 0x2000, kCross = 0x4000;
constexpr uint64_t kChooseAt = 150, kCircleAt = 190, kCrossAt = 300, kEnd = 420;
// The frames a failed attempt may take to bring the menu back.
constexpr uint64_t kAttemptFrames = 30;

struct Role {
    const char* name;
    bool join; // down moves the choice to the join row first
    std::vector<uint32_t> states; // the scene's states from the circle on
};

class LinkedSetup : public testing::TestWithParam<Role> {};

TEST_P(LinkedSetup, AFailedConnectReturnsToTheMenuAndCrossLeaves) {
    const Role& role = GetParam();
    chain::ChainHost host;
    chain::plant_start_up(host);
    chain::link_setup_data(host.module());
    std::vector<chain::Press> presses = {{kCircleAt, kCircle}, {kCrossAt, kCross}};
    if (role.join) presses.insert(presses.begin(), {kChooseAt, kDown});
    host.pad(presses);
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(host.run_until(900, [] { return in_scene(7) && scene_state() == 2; }));
        host.run_frames(psp_display_vblanks() + 30);
        const std::vector<chain::ArenaUse> hub = chain::heap_use();
        chain::request_link_setup();
        ASSERT_TRUE(host.run_until(kChooseAt - 10, [] { return in_scene(9) && scene_state() == 2; }));
        const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
        // The menu's two rows are placed in the shared text resource.
        EXPECT_EQ(psp_read32(scene + kRowKey0), kFirstRowKey);
        EXPECT_EQ(psp_read32(scene + kRowKey1), kFirstRowKey + 1);
        EXPECT_NE(psp_read32(scene + kResource), 0u);
        host.run_frames(kCircleAt - 5);
        EXPECT_EQ(psp_read8(kChoice), role.join ? 1u : 0u);
        const std::vector<chain::ArenaUse> menu = chain::heap_use();
        host.expect_no_faults();

        std::vector<uint32_t> states;
        bool dialog_ran = false;
        const bool back = host.run_until(kCircleAt + kAttemptFrames, [&] {
            const uint32_t state = scene_state();
            if (states.empty() ? state != 2 : state != states.back()) states.push_back(state);
            dialog_ran |= psp_read32(kLink) == kJobConnectDialog;
            return !states.empty() && state == 2;
        });
        ASSERT_TRUE(back) << "the menu did not come back";
        EXPECT_EQ(states, role.states);
        // The attempt ran the connect dialog, which ended without a
        // connection: the link is idle again.
        EXPECT_TRUE(dialog_ran);
        EXPECT_EQ(psp_read32(kDialog + kDialogAction), kConnect);
        EXPECT_NE(psp_read32(kDialog + kDialogResult), 0u);
        EXPECT_EQ(psp_read32(kLink), kJobIdle);
        EXPECT_EQ(psp_read32(scene + kRowKey0), kFirstRowKey);
        EXPECT_EQ(psp_read32(scene + kRowKey1), kFirstRowKey + 1);
        EXPECT_EQ(chain::heap_use(), menu);
        host.expect_no_faults();

        // Cross asks for scene 23: the scene and its rows go, and no scene
        // follows. The switch has released what the hub kept; the scene's
        // arena holds nothing and the boot arena what it held before the
        // rows were placed.
        ASSERT_TRUE(host.run_until(kEnd, [] { return psp_read32(shell::globals::CURRENT_SCENE_ID) == 23; }));
        host.run_frames(psp_display_vblanks() + 30);
        EXPECT_EQ(psp_read32(shell::globals::CURRENT_SCENE), 0u);
        const std::vector<chain::ArenaUse> after = chain::heap_use();
        ASSERT_EQ(after.size(), hub.size());
        for (size_t i = 0; i < after.size(); ++i) {
            ASSERT_EQ(after[i].id, hub[i].id);
            const uint32_t id = after[i].id;
            const uint32_t expected = id == kSceneArena ? 0u : id == kBootArena ? hub[i].used : menu[i].used;
            EXPECT_EQ(after[i].used, expected) << "arena " << std::hex << id;
        }
        host.expect_no_faults();
    });
}

INSTANTIATE_TEST_SUITE_P(Roles, LinkedSetup,
                         testing::Values(Role{"host", false, {3, 2}}, Role{"guest", true, {4, 1, 2}}),
                         [](const testing::TestParamInfo<Role>& info) { return std::string(info.param.name); });

} // namespace
