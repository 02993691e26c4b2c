// The map switch and the re-placement step.
#include "control_kit.h"
#include "guest/partymap/objects/exports.h"
#include "guest/partymap/view/exports.h"
#include "guest/ui/layers/exports.h"

using namespace ck;
using namespace pmc;

namespace {

// Runs two controller entries on planted guest memory: 0x9E664, which adopts the pending
// destination, and 0x9E708, which puts party, camera and background in place once the background
// has loaded. The functions they call are logged by rk, so the tests compare the order and
// arguments of those calls as well as the words left in memory. The fixture plants one set of
// camera, window and sprite values, from which the expected numbers of the placement follow. The
// log is cleared before a repeated call, because the lookups by index count from its start.
constexpr uint32_t kSprite = 0x08A03000;

struct MapSwitch : ControlTest {
    void SetUp() override {
        ControlTest::SetUp();
        // The controller and the pending destination both start on map 2, so a test has to plant
        // another number to get a change of map.
        kit::plant8(kCtrl + MAP_ID, {2});
        kit::plant8(kMapObj + partymap_view::map_object::REPORT_MAP, {2});
        kit::plant_f32(kMapObj + partymap_view::map_object::REPORT_X, {6.0f, 1.0f});
        kit::plant32(kBg + partymap_view::map_background::SPRITE, {kSprite});
        // 0x800B carries the 0x8000 bit, which the placement has to clear; the low bits 0x000B are
        // there to show that they survive.
        kit::plant16(kSprite + gfx_display::display_object::FLAGS, {0x800B});
        kit::plant32(kAvatar + partymap_objects::party_avatar::LAYERS, {kUi});
        kit::plant_f32(kMapObj + partymap_view::map_object::CAM_X, {5.0f, 3.0f});
        kit::plant_f32(kMapObj + partymap_view::map_object::WIN_X, {1.5f, 0.25f});
        // The same pair as the step (-1, 0) expected when map flag 0x4 is set. It does not show in
        // the point handed to the avatar.
        kit::plant_f32(kMapObj + partymap_view::map_object::OBJ_OFF_X, {-1.0f, 0.0f});
    }
};

TEST_F(MapSwitch, AdoptsThePendingDestination) {
    struct Row {
        uint8_t pending;
        uint32_t map_id;
        std::vector<uint32_t> calls;
        uint32_t refused;
    };
    // Map 2 is already current, so nothing is released or selected. 0 and 5 are accepted, while 6
    // and 0xFF are refused: that counts one guard and falls back to map 0 instead of keeping map
    // 2.
    for (const Row& row : {Row{2, 2, {partymap_objects::RESET_MAP_VIEW}, 0},
                           Row{5, 5, {partymap_view::BACKGROUND_RELEASE, partymap_view::BACKGROUND_SELECT, partymap_objects::RESET_MAP_VIEW}, 0},

                           Row{0, 0,
                               {partymap_view::BACKGROUND_RELEASE, partymap_view::BACKGROUND_SELECT, partymap_objects::RESET_MAP_VIEW},
                               0},
                           Row{6, 0,
                               {partymap_view::BACKGROUND_RELEASE, partymap_view::BACKGROUND_SELECT, partymap_objects::RESET_MAP_VIEW},
                               1},
                           Row{0xFF, 0,
                               {partymap_view::BACKGROUND_RELEASE, partymap_view::BACKGROUND_SELECT, partymap_objects::RESET_MAP_VIEW},
                               1}}) {
        kit::plant8(kCtrl + MAP_ID, {2});
        kit::plant8(kMapObj + partymap_view::map_object::REPORT_MAP, {row.pending});
        // Zeroed so that the 6 and 1 expected below must come from this row's call and not from
        // the row before.
        kit::plant_f32(kCtrl + POS_X, {0.0f, 0.0f});
        rk::g_log.clear();
        const uint32_t before = guard_count(GUARD_MAP_NUMBER);
        rk::call(0x9E664, {kCtrl});
        EXPECT_EQ(rk::callees(), row.calls) << (int)row.pending;
        EXPECT_EQ(psp_read8(kCtrl + MAP_ID), row.map_id);
        EXPECT_EQ(f32(kCtrl + POS_X), 6.0f);
        EXPECT_EQ(f32(kCtrl + POS_Y), 1.0f);
        EXPECT_EQ(guard_count(GUARD_MAP_NUMBER), before + row.refused);
        const auto reset = rk::calls_to(partymap_objects::RESET_MAP_VIEW)[0];
        EXPECT_EQ(reset.args[0], kMapObj);
        // The view is reset with the adopted number, not the raw byte: a pending 6 arrives here as
        // 0.
        EXPECT_EQ(reset.args[1], row.map_id);
        EXPECT_EQ(reset.args[2], kCtrl + POS_X);
        // Three calls mean the map changed, so the first two log entries are the release and the
        // select, both on the same background.
        if (row.calls.size() == 3) {
            EXPECT_EQ(rk::g_log[0].args[0], kBg);
            EXPECT_EQ(rk::g_log[1].args[0], kBg);
            EXPECT_EQ(rk::g_log[1].args[1], row.map_id);
            EXPECT_EQ(rk::g_log[1].args[2], 0u);
        }
    }
}

TEST_F(MapSwitch, ReplacementWaitsForTheBackground) {
    g_bg_done = 0;
    kit::plant32(kCtrl + FLAGS, {STEPPED | MAP_READY});
    EXPECT_EQ(rk::call(0x9E708, {kCtrl}), 0u);
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{partymap_view::BACKGROUND_LOAD_STEP}));
    // While the load is unfinished, bit 0x4 is on and 0x1 off; the finished placement in the next
    // test leaves 0x1 on and 0x4 off. 0x2 is on in both.
    EXPECT_EQ(psp_read32(kCtrl + FLAGS), 0x4u | 0x2u);
    EXPECT_EQ(psp_read16(kSprite + gfx_display::display_object::FLAGS), 0x800Bu);
}

TEST_F(MapSwitch, ReplacementPlacesAndShows) {
    struct Row {
        uint32_t map_flags;
        float sx, sy;
        uint32_t a2;
    };
    // Bit 0x4 turns the step to (-1, 0) and the avatar's third argument to 1. 0x3 gives the same
    // result as 0x0, so the two low bits do not choose the direction.
    for (const Row& row : {Row{0x0, 0.0f, 1.0f, 0}, Row{0x4, -1.0f, 0.0f, 1}, Row{0x3, 0.0f, 1.0f, 0}}) {
        kit::plant32(kMapObj + partymap_view::map_object::FLAGS, {row.map_flags});
        kit::plant16(kSprite + gfx_display::display_object::FLAGS, {0x800B});
        kit::plant32(kCtrl + FLAGS, {STEPPED | MAP_READY | LOAD_PENDING});
        kit::plant32(kCtrl + STEP_DX, {7, 7});
        rk::g_log.clear();
        // The position, the step, the map size and the flags; the step
        // direction is left as it was.
        const kit::Untouched u(kCtrl, CTRL_SIZE, {{0, CTRL_SIZE}});
        EXPECT_EQ(rk::call(0x9E708, {kCtrl}), 1u);
        // The 24 bytes are six floats from POS_X on. A change elsewhere in the controller fails
        // here, even one to a word that is not checked by name below.
        EXPECT_TRUE(u.only({{POS_X, 24}, {FLAGS, 4}})) << row.map_flags;
        EXPECT_EQ(rk::callees(),
                  (std::vector<uint32_t>{partymap_view::BACKGROUND_LOAD_STEP, partymap_view::CAMERA_MOVE, partymap_view::BACKGROUND_PLACE, partymap_objects::AVATAR_PLACE, ui_layers::SET_CURRENT_SHOWN}));
        EXPECT_EQ(f32(kCtrl + MAP_W), 8.0f);
        EXPECT_EQ(f32(kCtrl + MAP_H), 6.0f);
        EXPECT_EQ(f32(kCtrl + POS_X), 5.0f);
        EXPECT_EQ(f32(kCtrl + POS_Y), 3.0f);
        EXPECT_EQ(f32(kCtrl + STEP_X), row.sx);
        EXPECT_EQ(f32(kCtrl + STEP_Y), row.sy);
        EXPECT_EQ(f32(kAvatar + partymap_objects::party_avatar::FACING_X), row.sx);
        EXPECT_EQ(f32(kAvatar + partymap_objects::party_avatar::FACING_Y), row.sy);
        EXPECT_EQ(psp_read16(kSprite + gfx_display::display_object::FLAGS), 0x000Bu);
        EXPECT_EQ(psp_read32(kCtrl + FLAGS), 0x2u | 0x1u);
        EXPECT_EQ(psp_read32(kCtrl + STEP_DX), 7u);
        const auto bg = rk::calls_to(partymap_view::BACKGROUND_PLACE)[0];
        EXPECT_EQ(bg.args[1], kCtrl + MAP_W);
        EXPECT_EQ(bg.args[2], kCtrl + POS_X);
        const auto place = rk::calls_to(partymap_objects::AVATAR_PLACE)[0];
        EXPECT_EQ(place.args[0], kAvatar);
        EXPECT_EQ(place.args[2], row.a2);
        // The point is a temporary on the guest stack, at or above the stack pointer of the call,
        // so its address is not fixed and has to be taken from the logged argument.
        EXPECT_GE(place.args[1], place.sp);
        // Camera minus window origin: 5.0 - 1.5 = 3.5 for the column and 3.0 - 0.25 = 2.75 for the
        // row.
        EXPECT_EQ(f32(place.args[1]), 3.5f);
        EXPECT_EQ(f32(place.args[1] + 4), 2.75f);
        const auto show = rk::calls_to(ui_layers::SET_CURRENT_SHOWN)[0];
        EXPECT_EQ(show.args[0], kUi);
        EXPECT_EQ(show.args[1], 1u);
    }
    // No sprite: only its step is skipped.
    kit::plant32(kBg + partymap_view::map_background::SPRITE, {0});
    rk::g_log.clear();
    // The controller's flags still hold the 0x3 left by the last row, and the entry goes through
    // the full placement again.
    EXPECT_EQ(rk::call(0x9E708, {kCtrl}), 1u);
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{partymap_view::BACKGROUND_LOAD_STEP, partymap_view::CAMERA_MOVE, partymap_view::BACKGROUND_PLACE, partymap_objects::AVATAR_PLACE, ui_layers::SET_CURRENT_SHOWN}));
}

} // namespace
