// Walking: the input step's priorities, bounds, bump cue and event, its
// continuation entry, the frame step, and the driver frame by frame over an
// 8 x 6 map whose camera arrives some frames after each step.
#include "control_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/inline/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/partymap/view/exports.h"

using namespace ck;
using namespace pmc;

namespace {

struct Walk : ControlTest {
    void SetUp() override {
        ControlTest::SetUp();
        kit::plant_f32(kCtrl + MAP_W, {8.0f, 6.0f});
        kit::plant_f32(kCtrl + POS_X, {3.0f, 2.0f});
        kit::plant_f32(kMapObj + partymap_view::map_object::CAM_X, {3.0f, 2.0f});
        kit::plant32(sys::globals::PAD_HELD, {0, 0});
        kit::plant8(data_progress::globals::LEFT_COL, {0xEE, 0xEE});
        // The start (3, 2) is a stop with a path leaving it each way: paths
        // of low nibble 8 and up run up and down, the others across.
        cell(3, 1, 0x88);
        cell(3, 3, 0x88);
        cell(2, 2, 0x80);
        cell(4, 2, 0x80);
    }
    uint32_t input(uint32_t held, uint32_t pressed = 0) {
        kit::plant32(sys::globals::PAD_HELD, {held, pressed});
        return rk::call(0x9D5D0, {kCtrl});
    }
    void at(float x, float y) {
        kit::plant_f32(kCtrl + POS_X, {x, y});
        kit::plant_f32(kMapObj + partymap_view::map_object::CAM_X, {x, y});
    }
    std::pair<float, float> pos() { return {f32(kCtrl + POS_X), f32(kCtrl + POS_Y)}; }
    std::pair<float, float> facing() {
        return {f32(kAvatar + partymap_objects::party_avatar::FACING_X),
                f32(kAvatar + partymap_objects::party_avatar::FACING_Y)};
    }
};

TEST_F(Walk, InputDirectionPriority) {
    struct Row {
        uint32_t held;
        int32_t dx, dy;
    };
    for (const Row& row : {Row{BTN_UP | BTN_LEFT, 0, -1}, Row{BTN_UP | BTN_DOWN, 0, -1},
                           Row{BTN_DOWN | BTN_RIGHT, 0, 1}, Row{BTN_DOWN | BTN_LEFT, 0, 1},
                           Row{BTN_LEFT | BTN_RIGHT, -1, 0}, Row{BTN_RIGHT, 1, 0}, Row{BTN_UP, 0, -1}}) {
        at(3.0f, 2.0f);
        rk::g_log.clear();
        // The direction and cooldown, then the step start's position, step and flags.
        const kit::Untouched u(kCtrl, CTRL_SIZE, {{0, CTRL_SIZE}});
        EXPECT_EQ(input(row.held), 16u) << row.held;
        EXPECT_TRUE(u.only({{POS_X, 16}, {FLAGS, 4}, {STEP_DX, 8}, {BUMP_COOLDOWN, 4}})) << row.held;
        EXPECT_EQ((int32_t)psp_read32(kCtrl + STEP_DX), row.dx);
        EXPECT_EQ((int32_t)psp_read32(kCtrl + STEP_DY), row.dy);
        EXPECT_EQ(pos(), (std::pair<float, float>{3.0f + (float)row.dx, 2.0f + (float)row.dy}));
        EXPECT_EQ(facing(), (std::pair<float, float>{(float)row.dx, (float)row.dy}));
        // The cell left, before the step.
        EXPECT_EQ(psp_read8(data_progress::globals::LEFT_COL), 3u);
        EXPECT_EQ(psp_read8(data_progress::globals::LEFT_ROW), 2u);
        const auto pass = rk::calls_to(partymap_view::PARTY_STEP_OPEN).at(0);
        EXPECT_EQ(pass.args[1], (uint32_t)row.dx);
        EXPECT_EQ(pass.args[2], (uint32_t)row.dy);
        const auto ev = rk::calls_to(partymap_view::TILE_EVENT_TRIGGER).at(0);
        EXPECT_EQ(ev.args[2], (uint32_t)row.dx);
        EXPECT_EQ(ev.args[3], (uint32_t)row.dy);
    }
}

TEST_F(Walk, CircleExaminesOnlyAndNoButtonDoesNothing) {
    kit::plant32(kCtrl + STEP_DX, {1, 1});
    kit::plant_f32(kAvatar + partymap_objects::party_avatar::FACING_X, {0.5f, 0.5f});
    g_examine_motion = 0x23;
    EXPECT_EQ(input(BTN_RIGHT, BTN_CIRCLE), 0x23u);
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{inlined::STORE_WORD, inlined::STORE_WORD, partymap_view::TILE_EVENT_ACTIVATE}));
    EXPECT_EQ(rk::g_log[2].args[0], kMapObj);
    EXPECT_EQ(psp_read32(kCtrl + STEP_DX), 1u);
    EXPECT_EQ(facing(), (std::pair<float, float>{0.5f, 0.5f}));
    rk::g_log.clear();
    EXPECT_EQ(input(0, BTN_RIGHT), 0u);
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{inlined::STORE_WORD, inlined::STORE_WORD}));
    EXPECT_EQ(psp_read32(kCtrl + STEP_DX), 0u);
    EXPECT_EQ(psp_read32(kCtrl + STEP_DY), 0u);
    EXPECT_EQ(facing(), (std::pair<float, float>{0.5f, 0.5f}));
}

// Off the map: refused silently, the avatar still turns.
TEST_F(Walk, InputBoundsRefuseSilently) {
    struct Row {
        float x, y;
        uint32_t held;
        float fx, fy;
    };
    for (const Row& row : {Row{0, 2, BTN_LEFT, -1, 0}, Row{7, 2, BTN_RIGHT, 1, 0}, Row{3, 0, BTN_UP, 0, -1},
                           Row{3, 5, BTN_DOWN, 0, 1}}) {
        at(row.x, row.y);
        rk::g_log.clear();
        EXPECT_EQ(input(row.held), 0u);
        EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{inlined::STORE_WORD, inlined::STORE_WORD})) << row.x << "," << row.y;
        EXPECT_EQ(pos(), (std::pair<float, float>{row.x, row.y}));
        EXPECT_EQ(facing(), (std::pair<float, float>{row.fx, row.fy}));
        EXPECT_EQ(psp_read8(data_progress::globals::LEFT_COL), 0xEEu);
    }
    // Map width 4.0 with the party at 3.0: column 4 is off.
    kit::plant_f32(kCtrl + MAP_W, {4.0f});
    at(3.0f, 2.0f);
    EXPECT_EQ(input(BTN_RIGHT), 0u);
    EXPECT_EQ(pos().first, 3.0f);
    at(2.0f, 2.0f);
    cell(3, 2, 0x80);
    EXPECT_EQ(input(BTN_RIGHT), 16u);
}

TEST_F(Walk, BlockedAndForbiddenSteps) {
    cell(4, 2, 0x0100);
    psp_write32(kCtrl + BUMP_COOLDOWN, 0);
    EXPECT_EQ(input(BTN_RIGHT), 0u);
    EXPECT_EQ(psp_read32(kCtrl + BUMP_COOLDOWN), 60u);
    auto cues = rk::calls_to(audio_sound::PLAY_SYSTEM_SOUND);
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0].args[1], 1030u);
    EXPECT_EQ(rk::calls_to(partymap_view::TILE_EVENT_TRIGGER).size(), 0u);
    EXPECT_EQ(facing(), (std::pair<float, float>{1.0f, 0.0f}));
    rk::g_log.clear();
    psp_write32(kCtrl + BUMP_COOLDOWN, 5);
    input(BTN_RIGHT);
    EXPECT_EQ(rk::calls_to(audio_sound::PLAY_SYSTEM_SOUND).size(), 0u);
    EXPECT_EQ(psp_read32(kCtrl + BUMP_COOLDOWN), 5u);
    // The event forbids: no cue, the event's motion value, the cooldown cleared.
    rk::g_log.clear();
    g_event_ok = 0;
    g_event_motion = 0x31;
    EXPECT_EQ(input(BTN_DOWN), 0x31u);
    EXPECT_EQ(psp_read32(kCtrl + BUMP_COOLDOWN), 0u);
    EXPECT_EQ(pos(), (std::pair<float, float>{3.0f, 2.0f}));
    EXPECT_EQ(rk::calls_to(audio_sound::PLAY_SYSTEM_SOUND).size(), 0u);
    EXPECT_EQ(psp_read8(data_progress::globals::LEFT_COL), 0xEEu);
    // The event allows and writes its value: that value, not 16.
    g_event_ok = 1;
    EXPECT_EQ(input(BTN_DOWN), 0x31u);
    EXPECT_EQ(pos(), (std::pair<float, float>{3.0f, 3.0f}));
    EXPECT_EQ(psp_read8(data_progress::globals::LEFT_ROW), 2u);
}

// The continuation entry resumes from its registers and the frame.
TEST_F(Walk, ContinuationEntryResumes) {
    at(7.0f, 2.0f);
    cell(6, 2, 0x80);
    kit::plant32(kCtrl + STEP_DX, {0xFFFFFFFFu, 0});
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp0 = r[PSP_SP];
    r[PSP_SP] = sp0 - INPUT_FRAME;
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + IN_MOTION, 0);
    psp_write32(sp + IN_S0, 0x5A5A0001);
    psp_write32(sp + IN_RA, 0);
    r[PSP_S0] = kCtrl;
    kit::set_args({2, 6, 0, 0xFFFFFFFFu});
    r[PSP_RA] = 0;
    psp_call_from_host(0x9D774);
    EXPECT_EQ(r[PSP_V0], 16u);
    EXPECT_EQ(r[PSP_SP], sp0);
    EXPECT_EQ(r[PSP_S0], 0x5A5A0001u);
    EXPECT_EQ(pos(), (std::pair<float, float>{6.0f, 2.0f}));
    EXPECT_EQ(psp_read8(data_progress::globals::LEFT_COL), 7u);
}

TEST_F(Walk, FrameStepMovesBackgroundAndAvatar) {
    struct Row {
        uint32_t map_flags, turns;
        float step_x;
        bool faces;
        float face_x;
        uint32_t av_flag;
    };
    for (const Row& row : {Row{0x6, 0, 1.0f, true, 1.0f, 1}, Row{0x4, 1, 0.0f, true, -1.0f, 1},
                           Row{0x4, 0, 1.0f, false, 0, 1}, Row{0x2, 1, 1.0f, false, 0, 0},
                           Row{0x6, 0, -1.0f, true, -1.0f, 1}}) {
        controller();
        kit::plant32(kMapObj + partymap_view::map_object::FLAGS, {row.map_flags});
        kit::plant32(kAvatar + partymap_objects::party_avatar::ARRIVED, {row.turns});
        kit::plant_f32(kAvatar + partymap_objects::party_avatar::FACING_X, {0.5f, 0.5f});
        kit::plant_f32(kCtrl + STEP_X, {row.step_x});
        kit::plant_f32(kMapObj + partymap_view::map_object::CAM_X, {4.0f, 2.0f});
        kit::plant_f32(kMapObj + partymap_view::map_object::ORG_X, {3.0f, 2.5f});
        kit::plant_f32(kMapObj + partymap_view::map_object::WIN_X, {1.0f, 0.5f});
        kit::plant32(0x08A30000, {0x41});
        kit::plant32(kAvatar + partymap_objects::party_avatar::MOTION, {0xFFFF0000}); // replaced whole
        rk::g_log.clear();
        rk::call(0x9D8C8, {kCtrl, 0x101, 0x08A30000});
        EXPECT_EQ(rk::callees(),
                  (std::vector<uint32_t>{partymap_view::PARTY_MOVEMENT_STEP, partymap_view::BACKGROUND_SCROLL_STEP, partymap_objects::AVATAR_STEP_WITH_CUE}));
        EXPECT_EQ(rk::g_log[0].args[1], 1u);
        EXPECT_EQ(rk::g_log[0].args[2], 0x08A30000u);
        EXPECT_EQ(rk::g_log[1].args[0], kBg);
        EXPECT_EQ(f32(kBg + partymap_view::map_background::DX), -1.0f);
        EXPECT_EQ(f32(kBg + partymap_view::map_background::DY), 0.5f);
        EXPECT_EQ(psp_read32(kAvatar + partymap_objects::party_avatar::MOTION), 0x41u);
        EXPECT_EQ(f32(kAvatar + partymap_objects::party_avatar::TARGET_X), 3.0f);
        EXPECT_EQ(f32(kAvatar + partymap_objects::party_avatar::TARGET_Y), 1.5f);
        if (row.faces) {
            EXPECT_EQ(facing(), (std::pair<float, float>{row.face_x, 0.0f})) << row.map_flags;
        } else {
            EXPECT_EQ(facing(), (std::pair<float, float>{0.5f, 0.5f})) << row.map_flags;
        }
        EXPECT_EQ(rk::g_log[2].args[1], row.av_flag);
    }
}

// One driver call; returns the frame steps it ran.
struct Driver : Walk {
    size_t drive() {
        rk::g_log.clear();
        rk::call(0x9DA0C, {kCtrl});
        return rk::calls_to(partymap_view::PARTY_MOVEMENT_STEP).size();
    }
};

TEST_F(Driver, WaitsAndIdleFlag) {
    kit::plant32(kMapObj + partymap_view::map_object::FLAGS, {partymap_view::map_object::FLAG_INPUT});
    kit::plant32(sys::globals::PAD_HELD, {BTN_RIGHT});
    struct Row {
        const char* what;
        std::function<void()> hold;
        uint32_t idle;
    };
    const Row rows[] = {
        {"scroll", [] { g_scroll_left = 1; }, 0},
        {"glide", [] { g_gliding = 1; }, 0},
        {"no input flag", [] { psp_write32(kMapObj + partymap_view::map_object::FLAGS, 0); }, 1},
        {"script", [] { g_scripts = 1; }, 1},
        {"avatar busy", [] { g_busy = 1; }, 1},
        {"scene change",
         [] {
             kit::plant32(shell::globals::SCENE_HOLDER_LEVEL, {1});
             kit::plant32(shell::globals::SCENE_HOLDER + 4, {3});
         },
         1},
    };
    for (const Row& row : rows) {
        reset_walk();
        kit::plant32(kMapObj + partymap_view::map_object::FLAGS, {partymap_view::map_object::FLAG_INPUT});
        kit::plant32(shell::globals::SCENE_HOLDER_LEVEL, {1});
        kit::plant32(shell::globals::SCENE_HOLDER + 4, {2});
        kit::plant32(shell::globals::SCENE_HOLDER_REQUESTED + 4, {2});
        at(3.0f, 2.0f);
        row.hold();
        EXPECT_EQ(drive(), 1u) << row.what;
        EXPECT_EQ(pos(), (std::pair<float, float>{3.0f, 2.0f})) << row.what;
        EXPECT_EQ(rk::calls_to(inlined::STORE_WORD).size(), 0u) << row.what; // the pad is not read
        EXPECT_EQ(rk::calls_to(partymap_view::PARTY_MOVEMENT_STEP).at(0).args[1], row.idle) << row.what;
        EXPECT_EQ(psp_read32(kAvatar + partymap_objects::party_avatar::MOTION), row.idle ? 0u : 16u) << row.what;
    }
    // None holds: input.
    reset_walk();
    kit::plant32(kMapObj + partymap_view::map_object::FLAGS, {partymap_view::map_object::FLAG_INPUT});
    kit::plant32(shell::globals::SCENE_HOLDER + 4, {2});
    drive();
    EXPECT_EQ(pos(), (std::pair<float, float>{4.0f, 2.0f}));
    EXPECT_EQ(rk::calls_to(partymap_view::PARTY_MOVEMENT_STEP).at(0).args[1], 0u);
}

// The catch-up: a second frame step when the count ran more than one ahead,
// compared unsigned across the wrap; the map flags keep the first step's bits.
TEST_F(Driver, VerticalBlankCatchUp) {
    struct Row {
        uint32_t last, now;
        size_t steps;
    };
    for (const Row& row : {Row{0, 1, 1}, Row{0, 2, 2}, Row{10, 11, 1}, Row{10, 12, 2}, Row{10, 500, 2},
                           Row{10, 10, 1}, Row{0xFFFFFFFFu, 0, 1}, Row{0xFFFFFFFFu, 1, 2},
                           Row{0xFFFFFFFEu, 0, 1}, Row{0xFFFFFFFEu, 0xFFFFFFFFu, 1}}) {
        psp_write32(kCtrl + LAST_VCOUNT, row.last);
        g_vcount = row.now;
        g_vcount_step = 3;
        EXPECT_EQ(drive(), row.steps) << row.last << " " << row.now;
        EXPECT_EQ(psp_read32(kCtrl + LAST_VCOUNT), row.now + 3) << "a fresh read";
    }
    // First step sets 0x10; the second clears it: the OR keeps it.
    psp_write32(kCtrl + LAST_VCOUNT, 0);
    g_vcount = 5;
    g_vcount_step = 0;
    kit::plant32(kMapObj + partymap_view::map_object::FLAGS, {0x01});
    int n = 0;
    rk::answer(partymap_view::PARTY_MOVEMENT_STEP, [&n](const rk::Call& c) {
        psp_write32(c.args[0] + partymap_view::map_object::FLAGS, n++ == 0 ? 0x11u : 0x00u);
        return 0u;
    });
    EXPECT_EQ(drive(), 2u);
    EXPECT_EQ(psp_read32(kMapObj + partymap_view::map_object::FLAGS), 0x11u);
}

// Frame by frame over an 8 x 6 map whose camera arrives 3 frames after each
// step: a held right steps from the stop (2,1) onto the path (3,1), runs
// over the path cells (4,1) and (5,1) without input, stops on (6,1) and
// bumps into the stop (7,1), which no path enters; counting the first
// bump's call as the 1st, the cue sounds again on the 61st, not the 60th.
TEST_F(Driver, WalksAnEightBySixMap) {
    for (uint32_t c : {3u, 4u, 5u}) cell(c, 1, 0x0090);
    cell(7, 1, 0x0100);
    at(2.0f, 1.0f);
    g_scroll_frames = 3;
    g_vcount_step = 1;
    // The movement step as the map has it: a moving frame takes the input
    // flag away, a frame at rest gives it back.
    rk::answer(partymap_view::PARTY_MOVEMENT_STEP, [](const rk::Call& c) {
        const uint32_t f = psp_read32(c.args[0] + partymap_view::map_object::FLAGS);
        psp_write32(c.args[0] + partymap_view::map_object::FLAGS,
                    c.args[1] ? f | partymap_view::map_object::FLAG_INPUT : f & ~partymap_view::map_object::FLAG_INPUT);
        return 0u;
    });
    kit::plant32(sys::globals::PAD_HELD, {BTN_RIGHT});
    std::vector<float> xs;
    std::vector<uint32_t> bumps;
    for (uint32_t frame = 1; frame <= 140; ++frame) {
        drive();
        xs.push_back(pos().first);
        for (const rk::Call& c : rk::calls_to(audio_sound::PLAY_SYSTEM_SOUND))
            if (c.args[1] == 1030) bumps.push_back(frame);
    }
    // Frame 1 at rest gives the input flag back; frame 2 steps; three
    // frames of scroll; the path cells continue as soon as the camera
    // arrives; on the stop a frame at rest, then the bump.
    const std::vector<float> first = {2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6};
    EXPECT_EQ(std::vector<float>(xs.begin(), xs.begin() + 20), first);
    EXPECT_EQ(xs.back(), 6.0f);
    // The first bump's call counts as the 1st: the next cue is on the 61st.
    ASSERT_GE(bumps.size(), 2u);
    EXPECT_EQ(bumps[0], 19u);
    EXPECT_EQ(bumps[1], bumps[0] + 60);
    // The continuation over path cells never tested passability: the one
    // step taken on input left (2,1).
    EXPECT_EQ(psp_read8(data_progress::globals::LEFT_COL), 2u);
}

TEST_F(Driver, CooldownCountsDownToZero) {
    psp_write32(kCtrl + BUMP_COOLDOWN, 2);
    g_gliding = 1;
    for (uint32_t want : {1u, 0u, 0u}) {
        drive();
        EXPECT_EQ(psp_read32(kCtrl + BUMP_COOLDOWN), want);
    }
    // The count is a whole word.
    psp_write32(kCtrl + BUMP_COOLDOWN, 0x10000);
    drive();
    EXPECT_EQ(psp_read32(kCtrl + BUMP_COOLDOWN), 0xFFFFu);
}

// A party on a cell outside the map stands on a stop cell: no continuation.
TEST_F(Driver, CellOutsideTheMapIsAStop) {
    grid(8, 6);
    at(9.0f, 1.0f);
    kit::plant16(data_progress::globals::MAP_RECORDS + 8 + 4 * (1 * 8 + 9),
                 {0x0090}); // what an unguarded read would find
    kit::plant_f32(kCtrl + STEP_X, {1.0f, 0.0f});
    const uint32_t before = guard_count(GUARD_CELL);
    drive();
    EXPECT_EQ(pos(), (std::pair<float, float>{9.0f, 1.0f}));
    EXPECT_EQ(guard_count(GUARD_CELL), before + 1);
    // The last column inside continues.
    at(7.0f, 1.0f);
    cell(7, 1, 0x0090);
    kit::plant_f32(kCtrl + STEP_X, {-1.0f, 0.0f});
    drive();
    EXPECT_EQ(pos(), (std::pair<float, float>{6.0f, 1.0f}));
}

} // namespace

namespace {

// Attribute 128 and up continues the last step; 127 and below takes input.
TEST_F(Driver, PassageCellsFromAttribute128) {
    struct Row {
        uint16_t word;
        float x;
    };
    for (const Row& row : {Row{0x0080, 4.0f}, Row{0x00FF, 4.0f}, Row{0x3F80, 4.0f}, Row{0x007F, 3.0f},
                           Row{0xFF7F, 3.0f}}) {
        controller();
        kit::plant_f32(kCtrl + MAP_W, {8.0f, 6.0f});
        at(3.0f, 2.0f);
        cell(3, 2, row.word);
        kit::plant_f32(kCtrl + STEP_X, {1.0f, 0.0f});
        kit::plant32(sys::globals::PAD_HELD, {0, 0});
        drive();
        EXPECT_EQ(pos().first, row.x) << row.word;
        EXPECT_EQ(psp_read32(kAvatar + partymap_objects::party_avatar::MOTION), row.x == 4.0f ? 16u : 0u);
    }
}

} // namespace
