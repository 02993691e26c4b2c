// The return walk to the recorded cell, the script wait and the covering step.
#include "control_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/partymap/view/exports.h"
#include "guest/script/exports.h"
#include "guest/ui/layers/exports.h"

#include <functional>

using namespace ck;
using namespace pmc;

namespace {

// Drives the return walk frame by frame through 0x9D328, which moves the party one cell at a time
// to the recorded cell and returns 1 when the walk is over. The fixture makes a return wanted
// through SCRIPT_VAR_54; at() and recorded() then set the two ends, and frame() or walk() runs the
// entry. Whatever a frame decides, it closes with the same three view calls, which expect_tail()
// checks. The script wait at 0x9D510 shares that tail, while the covering step at 0x9DC38 is
// tested by itself on the background sprite and the figure's layers.
struct ReturnWalk : ControlTest {
    void SetUp() override {
        ControlTest::SetUp();
        kit::plant32(data_progress::globals::SCRIPT_VAR_54, {1});
        kit::plant_f32(kMapObj + partymap_view::map_object::ORG_X, {2.0f, 3.0f});
        kit::plant_f32(kMapObj + partymap_view::map_object::WIN_X, {1.0f, 1.0f});
    }
    // Position and camera are planted together, since the walk starts with the camera on the party
    // and expect_tail() works out the background shift from the camera.
    void at(float x, float y) {
        kit::plant_f32(kCtrl + POS_X, {x, y});
        kit::plant_f32(kMapObj + partymap_view::map_object::CAM_X, {x, y});
    }
    // Column and row are neighbouring bytes, so one plant at LEFT_COL sets both.
    void recorded(uint8_t col, uint8_t row) { kit::plant8(data_progress::globals::LEFT_COL, {col, row}); }
    uint32_t frame() {
        // Clearing first limits the log to a single frame; walk() and the tests rely on that when
        // they ask whether this frame made a step.
        rk::g_log.clear();
        return rk::call(0x9D328, {kCtrl});
    }
    std::pair<float, float> pos() { return {f32(kCtrl + POS_X), f32(kCtrl + POS_Y)}; }
    // The view tail's calls and words after a frame.
    void expect_tail(uint32_t motion) {
        // A frame can make other calls before the tail, such as the script test, so only the last
        // three callees are compared.
        const auto cs = rk::callees();
        ASSERT_GE(cs.size(), 3u);
        EXPECT_EQ(std::vector<uint32_t>(cs.end() - 3, cs.end()),
                  (std::vector<uint32_t>{partymap_view::PARTY_MOVEMENT_STEP, partymap_view::BACKGROUND_SCROLL_STEP,
                                         partymap_objects::AVATAR_STEP_WITH_CUE}));
        const auto move = rk::calls_to(partymap_view::PARTY_MOVEMENT_STEP).back();
        EXPECT_EQ(move.args[1], 0u);
        EXPECT_EQ(move.args[2], 0u);
        EXPECT_EQ(rk::calls_to(partymap_objects::AVATAR_STEP_WITH_CUE).back().args[1], 0u);
        EXPECT_EQ(psp_read32(kAvatar + partymap_objects::party_avatar::MOTION), motion);
        // The shift is the map origin minus the camera: with origin 2 and the camera at column 5
        // it is -3.
        EXPECT_EQ(f32(kBg + partymap_view::map_background::DX), 2.0f - f32(kMapObj + partymap_view::map_object::CAM_X));
        EXPECT_EQ(f32(kBg + partymap_view::map_background::DY), 3.0f - f32(kMapObj + partymap_view::map_object::CAM_Y));
    }

    // Frames until the walk ends (at most 40; it must end): the avatar's
    // position after every frame whose step moved the camera. `each` runs
    // after every frame.
    std::vector<std::pair<float, float>> walk(uint32_t* frames, const std::function<void()>& each = {}) {
        std::vector<std::pair<float, float>> path;
        uint32_t done = 0;
        *frames = 0;
        // The limit of 40 turns a walk that does not end into a failure of the check below instead
        // of an endless loop.
        while (*frames < 40 && !done) {
            ++*frames;
            done = frame();
            if (each) each();
            // A call to CAMERA_FOLLOW marks the frame in which a step starts; frames that merely
            // wait for the scroll add nothing to the path.
            if (!rk::calls_to(partymap_view::CAMERA_FOLLOW).empty()) path.push_back(pos());
        }
        EXPECT_EQ(done, 1u);
        return path;
    }
};

TEST_F(ReturnWalk, RowsFirstThenColumnsAndAFinalStill) {
    at(5.0f, 4.0f);
    recorded(7, 2);
    g_scroll_frames = 2;
    uint32_t frames = 0;
    const std::vector<std::pair<float, float>> path = walk(&frames, [this] { expect_tail(31); });
    // Four steps and the closing step start of (0, 0) on the same cell.
    const std::vector<std::pair<float, float>> want = {{5, 3}, {5, 2}, {6, 2}, {7, 2}, {7, 2}};
    EXPECT_EQ(path, want);
    // Each step waits out two frames of scroll.
    EXPECT_EQ(frames, 13u);
    EXPECT_EQ(psp_read32(kCtrl + STEP_DX), 0u);
    EXPECT_EQ(psp_read32(kCtrl + STEP_DY), 0u);
    // The avatar's target is the cell minus the window origin (1, 1), so cell (7, 2) becomes (6,
    // 1).
    EXPECT_EQ(f32(kAvatar + partymap_objects::party_avatar::TARGET_X), 6.0f);
    EXPECT_EQ(f32(kAvatar + partymap_objects::party_avatar::TARGET_Y), 1.0f);
    // The closing (0, 0) step still sounds the cell's cue.
    EXPECT_EQ(rk::calls_to(audio_sound::PLAY_SYSTEM_SOUND).size(), 1u);
}

// Down and left the same way: one cell a step, rows first.
TEST_F(ReturnWalk, DownAndLeftOneCellAStep) {
    at(7.0f, 2.0f);
    recorded(5, 4);
    g_scroll_frames = 2;
    uint32_t frames = 0;
    const std::vector<std::pair<float, float>> path = walk(&frames);
    // The opposite signs of the walk before: rows 3 and 4 at column 7, then columns 6 and 5, with
    // the end cell repeated by the closing step.
    const std::vector<std::pair<float, float>> want = {{7, 3}, {7, 4}, {6, 4}, {5, 4}, {5, 4}};
    EXPECT_EQ(path, want);
}

TEST_F(ReturnWalk, WaitsAndNoReturnWanted) {
    at(5.0f, 4.0f);
    recorded(5, 3);
    struct Row {
        const char* what;
        std::function<void()> hold;
        uint32_t result;
    };
    // A running script holds the walk even when no return is wanted, so the script test decides
    // before SCRIPT_VAR_54 does. Without a script, a cleared variable ends the walk at once with
    // 1.
    const Row rows[] = {
        {"script", [] { g_scripts = 1; }, 0},
        {"script, no return wanted",
         [] {
             g_scripts = 1;
             kit::plant32(data_progress::globals::SCRIPT_VAR_54, {0});
         },
         0},
        {"no return wanted", [] { kit::plant32(data_progress::globals::SCRIPT_VAR_54, {0}); }, 1},
        {"scroll", [] { g_scroll_left = 1; }, 0},
        {"glide", [] { g_gliding = 1; }, 0},
    };
    for (const Row& row : rows) {
        reset_walk();
        // Two of the rows clear this variable, so it is set again before each hold is applied.
        kit::plant32(data_progress::globals::SCRIPT_VAR_54, {1});
        row.hold();
        EXPECT_EQ(frame(), row.result) << row.what;
        EXPECT_EQ(rk::calls_to(partymap_view::CAMERA_FOLLOW).size(), 0u) << row.what;
        // The position is planted once for the whole loop, so a step taken by one row would also
        // fail the rows after it.
        EXPECT_EQ(pos(), (std::pair<float, float>{5.0f, 4.0f}));
        expect_tail(31);
    }
    // With the holds gone, the same position and recorded cell must give a step on the first
    // frame, which shows that the holds alone stopped the walk above.
    reset_walk();
    EXPECT_EQ(frame(), 0u);
    EXPECT_EQ((int32_t)psp_read32(kCtrl + STEP_DY), -1);
    EXPECT_EQ(pos(), (std::pair<float, float>{5.0f, 3.0f}));
}

// A recorded cell off the map (a byte of 0xFF is column -1) ends the walk
// at once; the last cells inside are walked to.
TEST_F(ReturnWalk, RecordedCellOutsideTheMapEnds) {
    struct Row {
        uint8_t col, row;
        uint32_t result;
    };
    // Columns 0 to 7 and rows 0 to 5 are inside. 8 and 6 are the first values past the edges, and
    // 7 and 5 the last ones that still start a step.
    for (const Row& row : {Row{0xFF, 2, 1}, Row{3, 0xFF, 1}, Row{8, 2, 1}, Row{3, 6, 1}, Row{7, 2, 0},
                           Row{3, 5, 0}}) {
        // Planted per row because the two cells inside the map move the party off (3, 2).
        at(3.0f, 2.0f);
        recorded(row.col, row.row);
        const uint32_t before = guard_count(GUARD_CELL);
        EXPECT_EQ(frame(), row.result) << (int)row.col << "," << (int)row.row;
        // The result doubles as the count: a refused cell gives 1 and no camera step, an accepted
        // one gives 0 and one step.
        EXPECT_EQ(rk::calls_to(partymap_view::CAMERA_FOLLOW).size(), 1u - row.result);
        EXPECT_EQ(guard_count(GUARD_CELL), before + row.result);
        expect_tail(31);
    }
}

TEST_F(ReturnWalk, ScriptWaitEndsWhenNoScriptRuns) {
    at(5.0f, 4.0f);
    for (uint32_t scripts : {1u, 0u}) {
        g_scripts = scripts;
        g_scroll_left = 3; // the view still scrolling does not hold it
        rk::g_log.clear();
        EXPECT_EQ(rk::call(0x9D510, {kCtrl}), scripts ? 0u : 1u);
        EXPECT_EQ(rk::callees(),
                  (std::vector<uint32_t>{script::ANY_SCRIPT_RUNNING, partymap_view::PARTY_MOVEMENT_STEP, partymap_view::BACKGROUND_SCROLL_STEP, partymap_objects::AVATAR_STEP_WITH_CUE}));
        EXPECT_EQ(rk::g_log[0].args[0], script::globals::SCRIPT_HOLDER);
        // The wait sets motion 26 where the walk sets 31. The tail runs in both passes, also in
        // the frame that ends the wait.
        expect_tail(26);
        EXPECT_EQ(pos(), (std::pair<float, float>{5.0f, 4.0f}));
    }
}

TEST_F(ReturnWalk, CoveringHidesBackgroundAndFigure) {
    constexpr uint32_t kSprite = 0x08A03000;
    kit::plant32(kBg + partymap_view::map_background::SPRITE, {kSprite});
    kit::plant16(kSprite + gfx_display::display_object::FLAGS, {0x000B});
    // A marker in the byte behind the 16-bit flags; it changes if the flag is written with a wider
    // store that reaches past them.
    kit::plant8(kSprite + gfx_display::display_object::FLAGS + 2, {0x77});
    kit::plant32(kAvatar + partymap_objects::party_avatar::LAYERS, {kUi});
    // The second pass starts with 0x8000 already set and must leave it set, so the bit is switched
    // on and not toggled.
    for (int pass = 0; pass < 2; ++pass) {
        rk::g_log.clear();
        rk::call(0x9DC38, {kCtrl});
        EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{partymap_view::WINDOW_RELEASE, ui_layers::SET_CURRENT_SHOWN}));
        EXPECT_EQ(rk::g_log[0].args[0], kMapObj);
        EXPECT_EQ(rk::g_log[1].args[0], kUi);
        EXPECT_EQ(rk::g_log[1].args[1], 0u);
        EXPECT_EQ(psp_read16(kSprite + gfx_display::display_object::FLAGS), 0x800Bu);
        EXPECT_EQ(psp_read8(kSprite + gfx_display::display_object::FLAGS + 2), 0x77u);
    }
    // No sprite: its step is skipped, the others run.
    kit::plant32(kBg + partymap_view::map_background::SPRITE, {0});
    rk::g_log.clear();
    const uint32_t before = guard_count(GUARD_NO_SPRITE);
    rk::call(0x9DC38, {kCtrl});
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{partymap_view::WINDOW_RELEASE, ui_layers::SET_CURRENT_SHOWN}));
    EXPECT_EQ(guard_count(GUARD_NO_SPRITE), before + 1);
}

} // namespace
