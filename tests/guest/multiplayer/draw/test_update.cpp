// The player actor's per-frame update over several frames: loading, the
// build, the scene's move to state 2, walking by the pad, by behaviours and
// toward a linked destination, and the pose choice.
#include "draw_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/grid/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

using namespace dk;

namespace {

struct MpdUpdateTest : MpdTest {
    // A walking actor in state 2 without a companion (id 20).
    void ready(uint32_t flags = 1) {
        make_actor(20, flags, 0, 100);
        kit::plant32(kActor, {2, 0, 0, 0});
        psp_write32(kActor + MPA_ELEMENT, 0x5550);
        kit::plant_f32(kActor + MPA_POS, {200, 200, 0});
        kit::plant_f32(kOrigin, {-32, 0, 0});
        psp_write8(kActor + MPA_FACING, 2);
        psp_write16(kActor + MPA_SHOWN, 102);
        clear_log();
    }
    void pad(uint32_t held) { psp_write32(sys::globals::PAD_HELD, held); }
};

} // namespace

TEST_F(MpdUpdateTest, LoadBuildAndWalkByThePad) {
    make_actor(0, 1, 1, 100);
    kit::plant_f32(kOrigin, {-32, 0, 0});
    // Still loading: nothing but the loading step.
    g_answer[ui_layers::LOADING] = 1;
    clear_log();
    EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{ui_layers::LOADING}));
    EXPECT_EQ(psp_read32(kActor), 0u);
    // Loaded: the element, 38 pose elements, facing down at (416, 136), state 1.
    g_answer[ui_layers::LOADING] = 0;
    g_answer[ui_layers::CREATE_IN_LAYER] = 0x5550;
    clear_log();
    EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(psp_read32(kActor + MPA_ELEMENT), 0x5550u);
    const auto create = calls(ui_layers::CREATE_IN_LAYER);
    ASSERT_EQ(create.size(), 1u);
    EXPECT_EQ(create[0].args[1], 34u);
    EXPECT_EQ(create[0].args[2], 0xF1014u); // part name of id 0 (table planted backwards)
    EXPECT_EQ(create[0].args[4], 1u);
    const auto plays = calls(ui_layers::BIND_ELEMENT);
    ASSERT_EQ(plays.size(), 38u);
    for (uint32_t i = 0; i < 38; ++i) {
        EXPECT_EQ(plays[i].args[1], 100 + i);
        EXPECT_EQ(plays[i].args[2], psp_read8(kActor + 16 + 2 * i));
        EXPECT_EQ(plays[i].args[3], 1u);
        EXPECT_EQ(plays[i].args[4], 0u);
    }
    EXPECT_EQ(psp_read32(kActor), 1u);
    EXPECT_EQ(psp_read8(kActor + MPA_FACING), 4u);
    EXPECT_EQ(r16(kActor + MPA_SHOWN), 104);
    EXPECT_EQ(rf(kActor + MPA_POS), 416.0f);
    EXPECT_EQ(rf(kActor + MPA_POS + 4), 137.5f); // one step down
    EXPECT_EQ(restarts(), (std::vector<int16_t>{104}));
    // The companion is stepped and shown in state 1 (it is still loading).
    EXPECT_EQ(calls(files_manager::STATUS).size(), 1u);
    // State 1: no movement; the scene's start loop moves it to 2.
    clear_log();
    frame();
    EXPECT_TRUE(calls(multiplayer_grid::ACTOR_STEP).empty());
    rk::call(inlined::STEP2_ADVANCE, {kActor, 0});
    ASSERT_EQ(psp_read32(kActor), 2u);
    // Right held: the walking pose once, then steps of 2 without restarts.
    pad(0x20 | 0x2000);
    clear_log();
    frame();
    EXPECT_EQ(restarts(), (std::vector<int16_t>{110}));
    EXPECT_EQ(psp_read32(kActor + MPA_MOVING), 1u);
    EXPECT_EQ(rf(kActor + MPA_POS), 418.0f);
    EXPECT_EQ(calls(multiplayer_view::BOARD_ACTIVATE_ZONE).size(), 1u);
    EXPECT_EQ(calls(multiplayer_view::BOARD_ACTIVATE_ZONE)[0].args[0], kBoard);
    EXPECT_EQ(calls(multiplayer_view::BOARD_ACTIVATE_ZONE)[0].args[3], 4u); // facing before the input
    clear_log();
    frame();
    frame();
    EXPECT_TRUE(restarts().empty());
    EXPECT_EQ(rf(kActor + MPA_POS), 422.0f);
    // Released: the default pose of the last facing, then settled once the
    // pose shown before the walk has ended.
    pad(0);
    clear_log();
    frame();
    EXPECT_EQ(restarts(), (std::vector<int16_t>{102}));
    plant_element(104, true);
    clear_log();
    frame();
    EXPECT_EQ(restarts(), (std::vector<int16_t>{102}));
    EXPECT_EQ(r16(kActor + MPA_SHOWN), 102);
    // A zone that starts ends the update with its code before any input.
    pad(0x20);
    g_answer[multiplayer_view::BOARD_ACTIVATE_ZONE] = 3;
    clear_log();
    EXPECT_EQ(frame(), 3u);
    EXPECT_TRUE(calls(multiplayer_grid::ACTOR_STEP).empty());
    EXPECT_TRUE(calls(files_manager::STATUS).empty());
}

TEST_F(MpdUpdateTest, OriginTakenOverOnlyWhenXOrYDiffer) {
    ready();
    kit::plant_f32(kActor + MPA_ORIGIN, {-32, 0, 0});
    kit::plant_f32(kOrigin, {-32, 0, 5});
    psp_write32(kActor + MPA_MGR, 0);
    frame();
    EXPECT_EQ(rf(kActor + MPA_ORIGIN + 8), 0.0f);
    kit::plant_f32(kOrigin, {-31, 0, 5});
    EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(rf(kActor + MPA_ORIGIN), -31.0f);
    EXPECT_EQ(rf(kActor + MPA_ORIGIN + 8), 5.0f);
    EXPECT_TRUE(rk::g_log.empty()); // no manager: nothing else
}

TEST_F(MpdUpdateTest, LocalPlayerWithoutZonesWhenQuietOrChanging) {
    ready();
    pad(0x20);
    g_answer[data_progress::TEST_FLAG] = 1;
    frame();
    EXPECT_TRUE(calls(multiplayer_view::BOARD_ACTIVATE_ZONE).empty());
    EXPECT_EQ(calls(data_progress::TEST_FLAG)[0].args[1], 644u);
    EXPECT_EQ(calls(data_progress::TEST_FLAG)[0].args[0], data_progress::globals::PROGRESS_MODEL);
    g_answer[data_progress::TEST_FLAG] = 0;
    kit::plant32(shell::globals::SCENE_HOLDER_LEVEL, {1});
    kit::plant32(shell::globals::SCENE_HOLDER + 4, {3});
    kit::plant32(shell::globals::SCENE_HOLDER_REQUESTED + 4, {4});
    clear_log();
    frame();
    EXPECT_TRUE(calls(multiplayer_view::BOARD_ACTIVATE_ZONE).empty());
    EXPECT_EQ(rf(kActor + MPA_POS), 200.0f); // a behaviour (mode 0 wander, draw 0 = up)
    EXPECT_EQ(rf(kActor + MPA_POS + 4), 197.0f); // two frames of it
}

// The pose rows: W the moving flag before, M after, F against F0.
TEST_F(MpdUpdateTest, PoseChoiceRows) {
    struct Row {
        uint32_t w, mask;
        bool blocked;
        int16_t shown, queued;
        uint32_t ended;
        std::vector<int16_t> restarts;
        int16_t shown_after;
        bool cleared;
    };
    const Row rows[] = {
        {1, 0, false, 102, -1, 0, {102}, 102, true},     // stopping: default pose
        {1, 0x20, false, 102, -1, 0, {}, 102, true},     // walking straight on
        {1, 0x40, false, 102, -1, 0, {112}, 102, true},  // turning while walking
        {0, 0x20, false, 102, -1, 0, {110}, 102, false}, // starting to walk
        {1, 0x20, true, 102, -1, 0, {102}, 102, true},   // blocked: counts as stopping
        {0, 0x20, true, 102, -1, 1, {}, 102, false},     // blocked from rest, default shown
        {0, 0, false, 130, 120, 1, {120}, 120, false},   // ended: the queued pose
        {0, 0, false, 130, -1, 1, {102}, 102, false},    // ended, nothing queued
        {0, 0, false, 130, 120, 0, {}, 130, false},      // still playing
    };
    for (const Row& r : rows) {
        ready();
        pad(r.mask);
        psp_write32(kActor + MPA_MOVING, r.w);
        psp_write16(kActor + MPA_SHOWN, (uint16_t)r.shown);
        psp_write16(kActor + MPA_QUEUED, (uint16_t)r.queued);
        psp_write32(kActor + MPA_3512, 77);
        clear_elements();
        plant_element(r.shown, r.ended != 0);
        g_step_scripted = r.blocked;
        g_step_x = 200;
        g_step_y = 200;
        frame();
        EXPECT_EQ(restarts(), r.restarts) << r.w << " " << r.mask << " " << r.shown;
        EXPECT_EQ(r16(kActor + MPA_SHOWN), r.shown_after) << r.w << " " << r.mask;
        EXPECT_EQ(psp_read32(kActor + MPA_3512), r.cleared ? 0u : 77u) << r.w << " " << r.mask;
        EXPECT_EQ(psp_read32(kActor + MPA_MOVING), (r.mask && !r.blocked) ? 1u : 0u);
    }
}

// A linked peer steps onto its destination in one go; the mask comes from
// the signs of the differences.
TEST_F(MpdUpdateTest, LinkedPeerWalksToItsDestination) {
    struct Row { float dx, dy; uint32_t mask; uint8_t facing; };
    const Row rows[] = {{0, -4, 0x10, 0}, {4, -4, 0x30, 1}, {4, 0, 0x20, 2},  {4, 4, 0x60, 3},
                        {0, 4, 0x40, 4},  {-4, 4, 0xC0, 5}, {-4, 0, 0x80, 6}, {-4, -4, 0x90, 7}};
    for (const Row& r : rows) {
        ready(4);
        psp_write8(kActor + MPA_FACING, 2);
        kit::plant_f32(kActor + MPA_POS, {100, 100, 0});
        kit::plant_f32(kActor + MPA_DEST, {100 + r.dx, 100 + r.dy, 9});
        frame();
        EXPECT_EQ(psp_read8(kActor + MPA_FACING), r.facing) << std::hex << r.mask;
        EXPECT_EQ(psp_read32(kActor + MPA_MOVING), 1u);
        EXPECT_EQ(rf(kActor + MPA_POS + 8), 9.0f);
        EXPECT_EQ(rf(kActor + MPA_POS), 100 + r.dx);
        EXPECT_TRUE(calls(data_progress::TEST_FLAG).empty());
        EXPECT_TRUE(calls(multiplayer_grid::ACTOR_STEP).empty());
    }
    // Arrived in x and y (z differs): the position stays; the element is
    // re-placed only for a changed origin.
    ready(4);
    kit::plant_f32(kActor + MPA_POS, {100, 100, 1});
    kit::plant_f32(kActor + MPA_DEST, {100, 100, 9});
    psp_write32(kActor + MPA_MOVING, 1);
    kit::plant_f32(kActor + MPA_ORIGIN, {-32, 0, 0});
    frame();
    EXPECT_EQ(psp_read32(kActor + MPA_MOVING), 0u);
    EXPECT_EQ(rf(kActor + MPA_POS + 8), 1.0f);
    EXPECT_TRUE(calls(ui_layers::SET_CURRENT_OFFSET).empty());
    kit::plant_f32(kOrigin, {-40, 0, 0});
    clear_log();
    frame();
    EXPECT_EQ(calls(ui_layers::SET_CURRENT_OFFSET).size(), 1u);
}

// The companion: skipped for ids 14..22 and without the wanted byte, hidden
// for ids 2 and 3 in pose 33, otherwise stepped at position + origin.
TEST_F(MpdUpdateTest, CompanionStepShowOrHide) {
    struct Row { uint32_t id; uint8_t wanted; int16_t shown; bool step, hide; };
    const Row rows[] = {{5, 1, 133, true, false}, {2, 1, 133, false, true}, {3, 1, 133, false, true},
                        {2, 1, 132, true, false}, {20, 1, 133, false, false}, {14, 1, 0, false, false},
                        {13, 1, 0, true, false},  {22, 1, 0, false, false}, {23, 1, 0, true, false},
                        {5, 0, 0, false, false}};
    for (const Row& r : rows) {
        ready();
        psp_write32(kActor, 1); // state 1: the companion only
        psp_write32(kActor + MPA_ID, r.id);
        psp_write8(kActor + MPA_WANTED, r.wanted);
        psp_write16(kActor + MPA_SHOWN, (uint16_t)r.shown);
        kit::plant32(kActor + MPA_COMPANION + MAC_STATE, {2});
        psp_write32(kActor + MPA_COMPANION + MAC_HANDLE_A, 0x7770);
        psp_write32(kActor + MPA_COMPANION + MAC_FLAGS, 4);
        kit::plant_f32(kOrigin, {-32, 8, 1});
        frame();
        const bool stepped = !calls(gfx_bundles::UPDATE).empty();
        EXPECT_EQ(stepped, r.step) << r.id;
        const bool hidden = !calls(ui_layers::SET_CURRENT_SHOWN).empty() && calls(ui_layers::SET_CURRENT_SHOWN).back().args[1] == 0;
        EXPECT_EQ(hidden, r.hide) << r.id;
        if (r.step) {
            // Follower A trails the point position + origin: (168, 208) side -16.
            EXPECT_EQ(rf(kActor + MPA_COMPANION + MAC_POS_A + 8), 0.2f);
        }
    }
}

// A computer actor wandering with scripted draws: right for 30 frames, then
// standing for 90.
TEST_F(MpdUpdateTest, ComputerActorWandersOverFrames) {
    ready(0);
    psp_write16(kActor + MPA_MODE, 0);
    g_random = {2000, 8000};
    frame();
    EXPECT_EQ(restarts(), (std::vector<int16_t>{110}));
    for (int i = 1; i < 30; ++i) frame();
    EXPECT_EQ(rf(kActor + MPA_POS), 260.0f);
    EXPECT_EQ(restarts(), (std::vector<int16_t>{110}));
    EXPECT_TRUE(calls(data_progress::TEST_FLAG).empty());
    EXPECT_TRUE(calls(multiplayer_view::BOARD_ACTIVATE_ZONE).empty());
    clear_log();
    frame();
    EXPECT_EQ(restarts(), (std::vector<int16_t>{102}));
    EXPECT_EQ(psp_read32(kActor + MPA_MOVING), 0u);
    for (int i = 1; i < 90; ++i) frame();
    EXPECT_EQ(rf(kActor + MPA_POS), 260.0f);
    EXPECT_EQ(calls(sys::RANDOM_RANGE).size(), 1u);
}
