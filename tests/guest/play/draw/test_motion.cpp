// The shake, dip and stretch effects over frames, with the flags set
// directly: their counters and states, the offsets and scales they leave,
// and the ranges the waves are clamped to.
#include "draw_kit.h"
#include "guest/gfx/displaylist/exports.h"

namespace {

using dk::kRd;
using dk::kState;

constexpr uint32_t kAnchor = 0x09700000, kScaled = 0x09706000;

int16_t s16(uint32_t a) { return (int16_t)psp_read16(a); }
uint32_t rw(uint32_t off) { return psp_read32(kRd + off); }

class Motion : public ::testing::Test {
protected:
    void SetUp() override {
        dk::setup();
        psp_write32(kState + play_context::play_state_record::FIELD_OBJECTS, dk::object(kAnchor));
        psp_write32(kState + play_context::play_state_record::SCALED_OBJECT, dk::object(kScaled));
        psp_write_f32(kState + play_context::play_state_record::FIELD_SCALE, 1.0f);
        psp_write_f32(kState + play_context::play_state_record::FIELD_SCALE_Y, 1.0f);
        psp_write_f32(kState + play_context::play_state_record::SCALED_SCALE, 1.0f);
    }
    static void word1(uint32_t v) { psp_write32(kState + PSR_FLAG_WORDS + 4, v); }
    static void step(int32_t s) {
        psp_write32(data_progress::globals::PROGRESS_MODEL + data_progress::progress_model::FRAME_STEP, (uint32_t)s);
    }
};

// The shake's offsets at some frames of a cycle with the step 32 (22 a
// frame): y = trunc(sin(2 pi p / 1920) x -38), halved when positive, kept in
// -24..10; x = trunc(sin(2 pi (p mod 960) / 960) x 24), kept in -20..20.
struct ShakeAt { int frame; int16_t x, y; };
// Frames 8 and 36 have x = 21 and -21 before the clamp.
constexpr ShakeAt kShake[] = {{1, 3, -2},    {8, 20, -20},  {11, 20, -24}, {20, 6, -24}, {22, 0, -24},
                              {33, -20, -24}, {36, -20, -19}, {40, -11, -9}, {44, 1, 0},  {55, 20, 10},
                              {66, -1, 10},  {77, -20, 10}, {87, 0, 0}};

TEST_F(Motion, ShakeAdvancesByTwoThirdsOfTheStep) {
    struct Row { int32_t step; uint32_t per_frame; };
    for (const Row& c : {Row{3, 2}, Row{1, 1}, Row{32, 22}, Row{0, 0}, Row{-3, (uint32_t)-2}}) {
        SetUp();
        step(c.step);
        word1(0x4000);
        dk::call(0x00072650, {kRd});
        EXPECT_EQ(rw(RD_SHAKE_STATE), 1u);
        const uint32_t want = c.per_frame % 1920;
        EXPECT_EQ(rw(RD_SHAKE_PHASE), want) << c.step;
    }
}

TEST_F(Motion, ShakeRunsItsCycleOutAfterTheFlagClears) {
    word1(0x4000);
    for (int f = 1; f <= 87; ++f) {
        if (f == 40) word1(0);  // cleared half-way: the cycle still runs out
        dk::call(0x00072650, {kRd});
        ASSERT_EQ(rw(RD_SHAKE_PHASE), 22u * (uint32_t)f);
        for (const ShakeAt& k : kShake) {
            if (k.frame != f) continue;
            EXPECT_EQ(s16(kState + play_context::play_state_record::FIELD_OFFSET), k.x) << f;
            EXPECT_EQ(s16(kState + play_context::play_state_record::FIELD_OFFSET_Y), k.y) << f;
            EXPECT_EQ(s16(kAnchor + gfx_display::display_object::PLACE), 240 + k.x) << f;
        }
    }
    // The 88th frame passes 1920 with the flag clear: back to rest, off.
    dk::call(0x00072650, {kRd});
    EXPECT_EQ(rw(RD_SHAKE_STATE), 0u);
    EXPECT_EQ(rw(RD_SHAKE_PHASE), 0u);
    EXPECT_EQ(s16(kState + play_context::play_state_record::FIELD_OFFSET), 0);
    EXPECT_EQ(s16(kState + play_context::play_state_record::FIELD_OFFSET_Y), 0);
    // Off: the next frame writes nothing.
    psp_write16(kState + play_context::play_state_record::FIELD_OFFSET, 5);
    dk::call(0x00072650, {kRd});
    EXPECT_EQ(s16(kState + play_context::play_state_record::FIELD_OFFSET), 5);
    // With the flag held the counter wraps and the shake goes on.
    SetUp();
    word1(0x4000);
    psp_write32(kRd + RD_SHAKE_STATE, 1);
    psp_write32(kRd + RD_SHAKE_PHASE, 1914);
    dk::call(0x00072650, {kRd});
    EXPECT_EQ(rw(RD_SHAKE_STATE), 1u);
    EXPECT_EQ(rw(RD_SHAKE_PHASE), 16u);
}

TEST_F(Motion, ShakeClampsItsWaves) {
    struct Row { float sine; int16_t y, x; };
    for (const Row& c : {Row{0.5f, -19, 12}, Row{-0.5f, 9, -12}, Row{-1.0f, 10, -20}, Row{1.0f, -24, 20}, Row{0.0f, 0, 0},
                         Row{0.6f, -22, 14}, Row{-0.6f, 10, -14}}) {
        SetUp();
        const float v = c.sine;
        kit::fake(gfx_displaylist::SIN, 0, [v] { psp_cpu.fpr[0] = v; });
        word1(0x4000);
        dk::call(0x00072650, {kRd});
        EXPECT_EQ(s16(kState + play_context::play_state_record::FIELD_OFFSET_Y), c.y) << c.sine;
        EXPECT_EQ(s16(kState + play_context::play_state_record::FIELD_OFFSET), c.x) << c.sine;
    }
}

TEST_F(Motion, DipDepthsAndCycle) {
    struct Row { uint32_t flags; int16_t middle; };
    for (const Row& c : {Row{0x8000, -32}, Row{0x10000, -64}, Row{0x18000, -64}}) {
        SetUp();
        word1(c.flags | 0x4000);
        psp_write32(kRd + RD_DIP_PHASE, 1920 - 32);
        dk::call(0x00072824, {kRd});
        EXPECT_EQ(s16(kState + play_context::play_state_record::SCALED_DIP), c.middle) << std::hex << c.flags;
        // The placement follows: the scaled object takes the dip.
        EXPECT_EQ(s16(kScaled + gfx_display::display_object::PLACE_Y), c.middle);
    }
    // With 32 per frame the cycle wraps after exactly 120 frames; with the
    // continuation flag clear the dip ends there, its counter kept.
    SetUp();
    word1(0x8000);
    dk::call(0x00072824, {kRd});
    word1(0);
    for (int f = 2; f < 120; ++f) dk::call(0x00072824, {kRd});
    EXPECT_EQ(rw(RD_DIP_STATE), 1u);
    EXPECT_EQ(rw(RD_DIP_PHASE), 119u * 32u);
    dk::call(0x00072824, {kRd});
    EXPECT_EQ(rw(RD_DIP_STATE), 0u);
    EXPECT_EQ(rw(RD_DIP_PHASE), 0u);
    EXPECT_EQ(s16(kState + play_context::play_state_record::SCALED_DIP), 0);
    // Off: the offset keeps its last value.
    psp_write16(kState + play_context::play_state_record::SCALED_DIP, -9);
    dk::call(0x00072824, {kRd});
    EXPECT_EQ(s16(kState + play_context::play_state_record::SCALED_DIP), -9);
    // No scaled object: nothing at all, not even the counter.
    SetUp();
    psp_write32(kState + play_context::play_state_record::SCALED_OBJECT, 0);
    word1(0x10000);
    dk::call(0x00072824, {kRd});
    EXPECT_EQ(rw(RD_DIP_STATE), 0u);
    EXPECT_EQ(rw(RD_DIP_PHASE), 0u);
    EXPECT_TRUE(dk::g_log.empty());
}

TEST_F(Motion, StretchRisesHoldsAndFalls) {
    word1(0x20000);
    // The scale is (level / 1920) x 4 + 1: a quarter of the way up after 15 frames of 32.
    const std::pair<int, float> marks[] = {{15, 2.0f}, {30, 3.0f}, {45, 4.0f}, {60, 5.0f}};
    for (int f = 1; f <= 60; ++f) {
        dk::call(0x00072990, {kRd});
        for (const auto& [frame, scale] : marks) {
            if (frame == f) {
                EXPECT_EQ(psp_read_f32(kState + play_context::play_state_record::SCALED_SCALE), scale) << f;
            }
        }
    }
    EXPECT_EQ(psp_read_f32(kState + play_context::play_state_record::SCALED_SCALE), 5.0f);
    dk::call(0x00072990, {kRd});
    EXPECT_EQ(rw(RD_STRETCH_LEVEL), 1920u);
    EXPECT_EQ(psp_read_f32(kScaled + gfx_display::display_object::SCALE_Y), 5.0f);
    word1(0);
    step(1000);
    dk::call(0x00072990, {kRd});
    EXPECT_EQ(rw(RD_STRETCH_LEVEL), 920u);
    EXPECT_EQ(rw(RD_STRETCH_STATE), 1u);
    dk::call(0x00072990, {kRd});
    EXPECT_EQ(rw(RD_STRETCH_LEVEL), 0u);
    EXPECT_EQ(rw(RD_STRETCH_STATE), 0u);
    EXPECT_EQ(psp_read_f32(kState + play_context::play_state_record::SCALED_SCALE), 1.0f);
    psp_write_f32(kState + play_context::play_state_record::SCALED_SCALE, 2.0f);
    dk::call(0x00072990, {kRd});
    EXPECT_EQ(psp_read_f32(kState + play_context::play_state_record::SCALED_SCALE), 2.0f);
}

} // namespace
