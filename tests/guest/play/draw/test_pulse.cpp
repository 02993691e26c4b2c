// The play-field pulse: which animation starts, how its phase runs for held
// and pulsing kinds, when it ends, and the scales it hands to the play
// field (read back from the PlayStateRecord, where the scale setter puts them).
#include "draw_kit.h"
#include "guest/gfx/displaylist/exports.h"

namespace {

using dk::kRd;
using dk::kState;

constexpr float kTwoPi = 6.2831855f;

class Pulse : public ::testing::Test {
protected:
    void SetUp() override {
        dk::setup();
        psp_write32(kState + play_context::play_state_record::FIELD_OBJECTS, dk::object(0x09700000));
        psp_write_f32(kState + play_context::play_state_record::FIELD_SCALE, 7.0f);
        psp_write_f32(kState + play_context::play_state_record::FIELD_SCALE_Y, 7.0f);
    }
    static void word1(uint32_t v) { psp_write32(kState + PSR_FLAG_WORDS + 4, v); }
    static void step(uint32_t s) {
        psp_write32(data_progress::globals::PROGRESS_MODEL + data_progress::progress_model::FRAME_STEP, s);
    }
    static void run() { dk::call(0x00073740, {kRd}); }
    static float sx() { return psp_read_f32(kState + play_context::play_state_record::FIELD_SCALE); }
    static float sy() { return psp_read_f32(kState + play_context::play_state_record::FIELD_SCALE_Y); }
};

float cos_at(uint32_t phase) { return std::cos(std::fmod(((float)phase * kTwoPi) / 7680.0f, kTwoPi)); }
float squeeze(float cs) { return 1.0f - (1.0f - (cs + 1.0f) * 0.5f) * 0.5f; }

TEST_F(Pulse, StartOrderAndNoReplacement) {
    struct Row { uint32_t flags, before, after; };
    for (const Row& c : {Row{0x200 | 0x2000, 0, 1}, Row{0x800 | 0x400, 0, 2}, Row{0x400 | 0x1000, 0, 3}, Row{0x1000, 0, 4},
                         Row{0x2000, 0, 5}, Row{0x200, 5, 5}, Row{0x3E00, 4, 4}, Row{0x100 | 0x4000, 0, 0}}) {
        SetUp();
        psp_write32(kRd + RD_PULSE_STATE, c.before);
        word1(c.flags);
        run();
        EXPECT_EQ(psp_read32(kRd + RD_PULSE_STATE), c.after) << std::hex << c.flags;
    }
    // A state above 5 is left alone and nothing runs.
    SetUp();
    psp_write32(kRd + RD_PULSE_STATE, 6);
    word1(0x200);
    run();
    EXPECT_EQ(psp_read32(kRd + RD_PULSE_STATE), 6u);
    EXPECT_TRUE(dk::g_log.empty());
    EXPECT_EQ(sx(), 7.0f);
}

struct Held {
    uint32_t state, mask;
    float half_x, half_y;
};

TEST_F(Pulse, HeldKindsStopAtTheHalfCycle) {
    for (const Held& c : {Held{1, 0x200, 1.0f, 0.5f}, Held{3, 0x400, 0.5f, 1.0f}, Held{5, 0x2000, 1.0f, -1.0f}}) {
        SCOPED_TRACE(c.state);
        SetUp();
        word1(c.mask);
        psp_write32(kRd + RD_PULSE_PHASE, 3807);
        run();
        EXPECT_EQ(psp_read32(kRd + RD_PULSE_PHASE), 3839u);
        run();
        EXPECT_EQ(psp_read32(kRd + RD_PULSE_PHASE), 3840u);
        EXPECT_EQ(sx(), c.half_x);
        EXPECT_EQ(sy(), c.half_y);
        run();
        EXPECT_EQ(psp_read32(kRd + RD_PULSE_PHASE), 3840u);
        // Released: runs on to the end of the cycle, ends there with the
        // scales of the reduced phase.
        word1(0);
        psp_write32(kRd + RD_PULSE_PHASE, 7668);
        run();
        EXPECT_EQ(psp_read32(kRd + RD_PULSE_STATE), 0u);
        EXPECT_EQ(psp_read32(kRd + RD_PULSE_PHASE), 20u);
        const float cs = cos_at(20);
        if (c.state == 1) {
            EXPECT_EQ(sy(), squeeze(cs));
        } else if (c.state == 3) {
            EXPECT_EQ(sx(), squeeze(cs));
        } else {
            EXPECT_EQ(sy(), cs);
        }
        // Idle: nothing more is called.
        const size_t n = dk::g_log.size();
        run();
        EXPECT_EQ(dk::g_log.size(), n);
    }
    // A held kind starting past the half cycle jumps to it.
    SetUp();
    word1(0x200);
    psp_write32(kRd + RD_PULSE_PHASE, 5000);
    run();
    EXPECT_EQ(psp_read32(kRd + RD_PULSE_PHASE), 3840u);
}

TEST_F(Pulse, PulsingKindsCycleAndEndOnTheFirstClearTest) {
    word1(0x800);
    psp_write32(kRd + RD_PULSE_PHASE, 7660);
    run();
    EXPECT_EQ(psp_read32(kRd + RD_PULSE_PHASE), 12u);
    EXPECT_EQ(psp_read32(kRd + RD_PULSE_STATE), 2u);
    EXPECT_EQ(sy(), squeeze(cos_at(12)));
    EXPECT_EQ(sx(), 1.0f);
    // Past the cycle the flag is not tested: the state stays.
    word1(0);
    psp_write32(kRd + RD_PULSE_PHASE, 7670);
    run();
    EXPECT_EQ(psp_read32(kRd + RD_PULSE_STATE), 2u);
    EXPECT_EQ(psp_read32(kRd + RD_PULSE_PHASE), 22u);
    run();
    EXPECT_EQ(psp_read32(kRd + RD_PULSE_STATE), 0u);
    EXPECT_EQ(psp_read32(kRd + RD_PULSE_PHASE), 54u);
    EXPECT_EQ(sy(), squeeze(cos_at(54)));
    // State 4 squeezes the other axis; a step of 0 repeats the scales.
    SetUp();
    word1(0x1000);
    step(0);
    psp_write32(kRd + RD_PULSE_PHASE, 1000);
    run();
    run();
    EXPECT_EQ(psp_read32(kRd + RD_PULSE_PHASE), 1000u);
    EXPECT_EQ(sx(), squeeze(cos_at(1000)));
    EXPECT_EQ(sy(), 1.0f);
    EXPECT_EQ(dk::calls_to(gfx_displaylist::COS).size(), 2u);
}

TEST_F(Pulse, FlipAvoidsAZeroScale) {
    for (float cs : {0.0f, -0.0f, 1e-8f}) {
        SetUp();
        kit::fake(gfx_displaylist::COS, 0, [cs] { psp_cpu.fpr[0] = cs; });
        word1(0x2000);
        run();
        EXPECT_EQ(sy(), cs == 0.0f ? 0.001f : cs);
    }
}

} // namespace
