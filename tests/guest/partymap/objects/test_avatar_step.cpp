// The party avatar's step, sound cue, cue request, shift, place and draw hook.
#include "avatar_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/ui/layers/exports.h"

using namespace pma;
using av::kAv;
using av::kMgr;

namespace {

struct AvatarStep : av::AvatarTest {};

void step(uint32_t flag = 0) { rk::call(0x000A4DC8, {kAv, flag}); }

struct Trace { float ox, oy; int32_t steps, arrived; float tx, ty; int32_t x; };
Trace now() {
    const std::vector<rk::Call> pos = rk::calls_to(ui_layers::SET_CURRENT_OFFSET);
    return {av::f32(AV_OFFSET_X), av::f32(AV_OFFSET_Y), av::s32(AV_STEPS), av::s32(AV_ARRIVED),
            av::f32(AV_TILE_X),   av::f32(AV_TILE_Y),   pos.empty() ? 0 : (int32_t)pos.back().args[1]};
}

// A move tweens 16 steps of (3, 2) pixels toward the target and completes
// on the 17th call, wherever the target lies.
TEST_F(AvatarStep, TweenTrace) {
    struct Row { float gx, gy, dx, dy; };
    const Row rows[] = {{4, 5, 3, 0}, {2, 6, -3, 2}, {3, 4, 0, -2}, {5, 7, 3, 2}, {3.5f, 5, 3, 0}};
    for (const Row& row : rows) {
        av::plant_loaded();
        kit::plant32(kAv + AV_SHOWN, {0, 0}); // nothing to restart
        av::set_tile(3, 5);
        av::set_target(row.gx, row.gy);
        kit::plant32(kAv + AV_ARRIVED, {0x00010001}); // the whole word is cleared
        for (int i = 1; i <= 16; ++i) {
            rk::g_log.clear();
            step();
            const Trace t = now();
            EXPECT_EQ(t.ox, row.dx * i) << row.gx << "," << row.gy << " step " << i;
            EXPECT_EQ(t.oy, row.dy * i) << row.gx << "," << row.gy << " step " << i;
            EXPECT_EQ(t.steps, i);
            EXPECT_EQ(t.arrived, 0);
            EXPECT_EQ(t.tx, 3.0f);
            EXPECT_EQ(t.x, (int32_t)(16 + row.dx * i));
        }
        rk::g_log.clear();
        step();
        const Trace t = now();
        EXPECT_EQ((std::array<float, 4>{t.ox, t.oy, t.tx, t.ty}), (std::array<float, 4>{0, 0, row.gx, row.gy}));
        EXPECT_EQ(t.steps, 0);
        EXPECT_EQ(t.arrived, 1);
        // Laid out from the new tile: for a one-tile move the figure stays
        // where the 16th step left it.
        EXPECT_EQ(t.x, (int32_t)(row.gx * 48 - 128));
        rk::g_log.clear();
        step();
        EXPECT_EQ(now().steps, 0);
        EXPECT_EQ(now().arrived, 1);
    }
}

// The step count is a signed word: one below 0 still advances, by one.
TEST_F(AvatarStep, NegativeStepCountAdvances) {
    for (int32_t count : {-1, -0x10000}) {
        av::plant_loaded();
        av::set_tile(3, 5);
        av::set_target(4, 5);
        kit::plant32(kAv + AV_STEPS, {(uint32_t)count});
        step();
        EXPECT_EQ(av::s32(AV_STEPS), count + 1);
        EXPECT_EQ(av::f32(AV_OFFSET_X), 3.0f);
        EXPECT_EQ(av::s32(AV_ARRIVED), 0);
    }
}

// At rest nothing moves, arrived is set, and the display update and the
// layout still run, in that order.
TEST_F(AvatarStep, AtRestRunsDisplayAndLayout) {
    av::set_tile(3, 5);
    av::set_target(3, 5);
    kit::plant_f32(kAv + AV_OFFSET_X, {6, 4});
    kit::plant32(kAv + AV_STEPS, {2});
    const std::vector<uint8_t> before = kit::bytes(kAv + AV_STEPS, 36);
    step(1);
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{av::kCount, ui_layers::RESTART_ELEMENT, ui_layers::SET_CURRENT_OFFSET, ui_layers::SET_CURRENT_PRIORITY}));
    EXPECT_EQ(kit::bytes(kAv + AV_STEPS, 36), before);
    EXPECT_EQ(av::s32(AV_ARRIVED), 1);
    EXPECT_EQ(av::sway(), 4); // the flag reached the layout
}

// A pending cue waits while a bank loads, plays once in the first frame
// after, then the step runs; the cue step does the same without the step.
TEST_F(AvatarStep, CueWaitsForTheBanksAndPlaysOnce) {
    for (uint32_t fn : {0x000A4EECu, 0x000A4F58u}) {
        av::plant_loaded();
        kit::plant32(kAv + AV_SHOWN, {0, 0});
        kit::plant16(kAv + AV_CUE, {1138});
        av::g_banks = {1, 1, 0};
        std::vector<std::vector<uint32_t>> frames;
        for (int f = 0; f < 4; ++f) {
            rk::g_log.clear();
            rk::call(fn, {kAv, 0});
            std::vector<uint32_t> c = rk::callees();
            frames.push_back(c);
            if (f < 2) {
                EXPECT_EQ(psp_read16(kAv + AV_CUE), 1138u) << fn << " " << f;
            }
        }
        EXPECT_EQ(psp_read16(kAv + AV_CUE), 0u);
        const std::vector<uint32_t> tail =
            fn == 0x000A4EEC ? std::vector<uint32_t>{ui_layers::SET_CURRENT_OFFSET,
                                                     ui_layers::SET_CURRENT_PRIORITY} : std::vector<uint32_t>{};
        auto with_tail = [&tail](std::vector<uint32_t> v) {
            v.insert(v.end(), tail.begin(), tail.end());
            return v;
        };
        EXPECT_EQ(frames[0], with_tail({audio_sound::UPDATE_BANKS})) << fn;
        EXPECT_EQ(frames[1], with_tail({audio_sound::UPDATE_BANKS}));
        EXPECT_EQ(frames[2], with_tail({audio_sound::UPDATE_BANKS, audio_sound::PLAY_SYSTEM_SOUND}));
        EXPECT_EQ(frames[3], with_tail({})); // no cue: the sound bank is not even asked
    }
}

TEST_F(AvatarStep, CueCallsNameThePlayers) {
    kit::plant16(kAv + AV_CUE, {1082});
    rk::call(0x000A4F58, {kAv});
    EXPECT_EQ(rk::calls_to(audio_sound::UPDATE_BANKS).at(0).args[0], audio_sound::globals::VOICE_PLAYER);
    EXPECT_EQ(rk::calls_to(audio_sound::PLAY_SYSTEM_SOUND).at(0).args[0], audio_sound::globals::BGM);
    EXPECT_EQ(rk::calls_to(audio_sound::PLAY_SYSTEM_SOUND).at(0).args[1], 1082u);
}

// Script global 63 picks the cue; a pending cue drops a request whole.
TEST_F(AvatarStep, CueRequestPicksByTheAppearanceWord) {
    struct Row { int32_t choice; uint32_t want; };
    for (const Row& row : {Row{0, 1138}, Row{1, 1138}, Row{2, 1139}, Row{3, 1139}, Row{-1, 1139}, Row{0x10000, 1139}}) {
        kit::plant16(kAv + AV_CUE, {0});
        kit::plant32(data_progress::globals::SCRIPT_VAR_63, {(uint32_t)row.choice});
        rk::g_log.clear();
        rk::call(0x000A5200, {kAv, 0x10000u + 1138, 0xFFFF0000u + 1139, 0x30000u + 56});
        EXPECT_EQ(psp_read16(kAv + AV_CUE), row.want) << row.choice;
        ASSERT_EQ(rk::callees(), (std::vector<uint32_t>{audio_sound::BGM_REQUEST_BANK}));
        EXPECT_EQ(rk::calls_to(audio_sound::BGM_REQUEST_BANK)[0].args[0], audio_sound::globals::BGM);
        EXPECT_EQ(rk::calls_to(audio_sound::BGM_REQUEST_BANK)[0].args[1], 56u);
    }
    rk::g_log.clear();
    rk::call(0x000A5200, {kAv, 1, 2, 3});
    EXPECT_TRUE(rk::g_log.empty());
    EXPECT_EQ(psp_read16(kAv + AV_CUE), 1139u);
    // A cue of 0 leaves none pending.
    kit::plant16(kAv + AV_CUE, {0});
    kit::plant32(data_progress::globals::SCRIPT_VAR_63, {0});
    rk::call(0x000A5200, {kAv, 0, 2, 3});
    EXPECT_EQ(psp_read16(kAv + AV_CUE), 0u);
    EXPECT_EQ(rk::calls_to(audio_sound::BGM_REQUEST_BANK).size(), 1u);
}

TEST_F(AvatarStep, ShiftMovesTheOffsetAndLaysOut) {
    av::set_tile(3, 5);
    av::set_target(4, 5);
    kit::plant32(kAv + AV_STEPS, {5});
    kit::plant_f32(kAv + AV_OFFSET_X, {15, 0});
    kit::plant_f32(av::kVec, {0.5f, -0.25f});
    const kit::Untouched u(kAv, AV_SIZE, {{0, AV_SIZE}});
    rk::call(0x000A5114, {kAv, av::kVec, 1});
    EXPECT_TRUE(u.only({{AV_OFFSET_X, 8}, {AV_SWAY, 2}})); // the offset, and the layout's sway
    EXPECT_EQ(av::f32(AV_OFFSET_X), -9.0f);
    EXPECT_EQ(av::f32(AV_OFFSET_Y), 8.0f);
    EXPECT_EQ(av::f32(AV_TILE_X), 3.0f);
    EXPECT_EQ(av::f32(AV_TARGET_X), 4.0f);
    EXPECT_EQ(av::s32(AV_STEPS), 5);
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{ui_layers::SET_CURRENT_OFFSET, ui_layers::SET_CURRENT_PRIORITY}));
    EXPECT_EQ((int32_t)rk::calls_to(ui_layers::SET_CURRENT_OFFSET)[0].args[1], 16 - 9);
    EXPECT_EQ(av::sway(), 4);
}

TEST_F(AvatarStep, PlaceSetsTileAndTargetThenLaysOutAndUpdates) {
    kit::plant_f32(kAv + AV_OFFSET_X, {6, 4});
    kit::plant32(kAv + AV_STEPS, {3});
    kit::plant32(kAv + AV_ARRIVED, {0});
    kit::plant_f32(av::kVec, {3.0f, 5.0f});
    const kit::Untouched u(kAv, AV_SIZE, {{0, AV_SIZE}});
    rk::call(0x000A5168, {kAv, av::kVec, 0});
    EXPECT_TRUE(u.only({{AV_TARGET_X, 16}, {AV_SWAY, 2}, {AV_SHOWN, 4}}));
    for (uint32_t f : {AV_TILE_X, AV_TARGET_X}) EXPECT_EQ(av::f32(f), 3.0f);
    for (uint32_t f : {AV_TILE_Y, AV_TARGET_Y}) EXPECT_EQ(av::f32(f), 5.0f);
    EXPECT_EQ(av::f32(AV_OFFSET_X), 6.0f);
    EXPECT_EQ(av::s32(AV_STEPS), 3);
    EXPECT_EQ(av::s32(AV_ARRIVED), 0);
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{ui_layers::SET_CURRENT_OFFSET, ui_layers::SET_CURRENT_PRIORITY, av::kCount, ui_layers::RESTART_ELEMENT}));
    EXPECT_EQ((int32_t)rk::calls_to(ui_layers::SET_CURRENT_OFFSET)[0].args[1], 16 + 6);
    EXPECT_EQ(rk::calls_to(ui_layers::SET_CURRENT_PRIORITY)[0].args[1], 99u);
}

TEST_F(AvatarStep, DrawHookDoesNothing) {
    const std::vector<uint8_t> before = kit::bytes(kAv, AV_SIZE);
    rk::call(0x000A4FA8, {kAv});
    EXPECT_EQ(kit::bytes(kAv, AV_SIZE), before);
    EXPECT_TRUE(rk::g_log.empty());
}

TEST_F(AvatarStep, ReturnPointsResume) {
    kit::plant32(kAv + AV_SHOWN, {0, 0});
    av::set_tile(3, 5);
    av::set_target(4, 5);
    // The step after the query: one tween step and the layout with s1's flag.
    psp_cpu.gpr[PSP_V0] = 1;
    av::resume(0x000A4DD0, 8, {kAv, 1});
    EXPECT_EQ(av::f32(AV_OFFSET_X), 3.0f);
    EXPECT_EQ(av::sway(), 4);
    // The step after the display update: arrived, query, layout.
    rk::g_log.clear();
    av::resume(0x000A4DCC, 8, {kAv, 0});
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{ui_layers::SET_CURRENT_OFFSET, ui_layers::SET_CURRENT_PRIORITY}));
    EXPECT_EQ(av::s32(AV_STEPS), 2);
    // The step with cue after the effect: the cue cleared, the step jumped to.
    rk::g_log.clear();
    kit::plant16(kAv + AV_CUE, {1138});
    av::resume(0x000A4EF4, 8, {kAv, 0});
    EXPECT_EQ(psp_read16(kAv + AV_CUE), 0u);
    EXPECT_EQ(av::s32(AV_STEPS), 3);
    // The cue step after a bank update that still loads: the cue kept.
    kit::plant16(kAv + AV_CUE, {1138});
    psp_cpu.gpr[PSP_V0] = 1;
    av::resume(0x000A4F5C, 4, {kAv});
    EXPECT_EQ(psp_read16(kAv + AV_CUE), 1138u);
    // The cue request after the voice: the cue from s1 or s2.
    kit::plant16(kAv + AV_CUE, {0});
    kit::plant32(data_progress::globals::SCRIPT_VAR_63, {2});
    av::resume(0x000A5204, 12, {kAv, 11, 22});
    EXPECT_EQ(psp_read16(kAv + AV_CUE), 22u);
    // Place after the layout: the display update jumped to.
    rk::g_log.clear();
    kit::plant32(kAv + AV_MOTION, {26});
    av::resume(0x000A516C, 4, {kAv});
    EXPECT_EQ(av::restarts(), (std::vector<int32_t>{36}));
}

} // namespace
