// The input of a frame: the pad for the local player, the behaviour arms of
// the mode table otherwise, with their timers.
#include "draw_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/system/exports.h"

using namespace dk;

namespace {

// Drives the input routine at 0xAF2C4 on one actor in guest memory and checks the direction mask
// it returns together with the timer, step and mode it leaves behind. A test plants the actor's
// mode and fields, feeds draws through g_random and flag answers through g_answer, then calls
// input() once per frame. The actor keeps its state between calls, so a loop of input() shows how
// long a choice lasts. computer() makes a new actor and clears the call log, so later log checks
// cover just the calls made after it.
struct MpdBehaviourTest : MpdTest {
    void computer(int16_t mode) {
        make_actor(20, 0, 0, 100);
        psp_write16(kActor + MPA_MODE, (uint16_t)mode);
        clear_log();
    }
    uint32_t input() { return rk::call(0xAF2C4, {kActor}); }
    int32_t timer() { return (int32_t)psp_read32(kActor + MPA_TIMER); }
};

} // namespace

TEST_F(MpdBehaviourTest, LocalPlayerGetsThePadUnlessQuiet) {
    make_actor(20, 1, 0, 100);
    psp_write32(sys::globals::PAD_HELD, 0x2035);
    psp_write16(kActor + MPA_MODE, 0xFFFF);
    // With mode -1 the actor walks to this target, and from 0 that means right, 0x20. The pad
    // value 0x2035 has direction bits 0x30, so an answer of 0x20 can't be the pad, whole or
    // masked.
    kit::plant_f32(kActor + MPA_TARGET, {10, 0});
    EXPECT_EQ(input(), 0x2035u);
    EXPECT_EQ(timer(), -1);
    g_answer[data_progress::TEST_FLAG] = 1; // quiet: the mode's behaviour (walk right, from 0)
    EXPECT_EQ(input(), 0x20u);
    g_answer[data_progress::TEST_FLAG] = 0;
    // The flag answers 0 again, so the requested scene change alone has to keep the pad out.
    kit::plant32(shell::globals::SCENE_HOLDER_REQUESTED, {6}); // a change requested
    EXPECT_EQ(input(), 0x20u);
    // Computer actors never ask for the flag.
    computer(0xFFFF);
    input();
    EXPECT_TRUE(calls(data_progress::TEST_FLAG).empty());
}

TEST_F(MpdBehaviourTest, WanderDrawsAndHolds) {
    struct Row { uint32_t r, mask; int32_t t; };
    // Draws below 8000 pick one of eight directions, a thousand values each: 999 still gives 0x10
    // and 1000 gives 0x30. From 8000 on the actor stands, and for 90 frames instead of 30.
    const Row rows[] = {{0, 0x10, 30},    {999, 0x10, 30},  {1000, 0x30, 30}, {2000, 0x20, 30},
                        {3000, 0x60, 30}, {4000, 0x40, 30}, {5000, 0xC0, 30}, {6000, 0x80, 30},
                        {7999, 0x90, 30}, {8000, 0, 90},    {13000, 0, 90}};
    for (const Row& r : rows) {
        computer(0);
        g_random = {r.r};
        EXPECT_EQ(input(), r.mask) << r.r;
        EXPECT_EQ(timer(), r.t);
        EXPECT_EQ(calls(sys::RANDOM_RANGE)[0].args[0], sys::globals::RANDOM);
        EXPECT_EQ(calls(sys::RANDOM_RANGE)[0].args[2], 13000u);
    }
    // A choice lasts 30 calls; the 31st decides again.
    computer(0);
    // The first draw gives 0x20 and the second 0x80. The deciding call counts as the first of the
    // 30, and exactly two draws in the log show that the held calls don't draw.
    g_random = {2000, 6000};
    for (int i = 0; i < 30; ++i) { EXPECT_EQ(input(), 0x20u) << i; }
    EXPECT_EQ(input(), 0x80u);
    EXPECT_EQ(calls(sys::RANDOM_RANGE).size(), 2u);
}

TEST_F(MpdBehaviourTest, PatternsStepWrapAndShareTheStep) {
    computer(9); // pattern 2
    std::vector<uint32_t> seen;
    for (int i = 0; i < 9; ++i) {
        g_random = {0};
        // A timer of 0 makes every call decide anew, and a draw of 0 moves the pattern on. The
        // ninth call wraps to the first entry, which leaves the step at 1.
        psp_write32(kActor + MPA_TIMER, 0);
        seen.push_back(input());
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x10, 0x10, 0x10, 0x10, 0x40, 0x40, 0x40, 0x40, 0x10}));
    EXPECT_EQ(psp_read32(kActor + MPA_STEP), 1u);
    EXPECT_EQ(timer(), 20);
    // Other draws stand 90 frames without moving the step.
    for (uint32_t r : {1u, 2u, 3u}) {
        psp_write32(kActor + MPA_TIMER, 0);
        g_random = {r};
        EXPECT_EQ(input(), 0u);
        EXPECT_EQ(timer(), 90);
        EXPECT_EQ(psp_read32(kActor + MPA_STEP), 1u);
    }
    // Each row as built in the module's table, and the switch at step 5.
    const uint32_t rows[5][8] = {{0x30, 0x60, 0xC0, 0x90, 0x90, 0xC0, 0x60, 0x30},
                                 {0x30, 0x90, 0xC0, 0x60, 0xC0, 0x60, 0x30, 0x90},
                                 {0x10, 0x10, 0x10, 0x10, 0x40, 0x40, 0x40, 0x40},
                                 {0x80, 0x80, 0x80, 0x80, 0x20, 0x20, 0x20, 0x20},
                                 {0x30, 0x30, 0xC0, 0xC0, 0xC0, 0xC0, 0x30, 0x30}};
    EXPECT_EQ(psp_read32(MPD_PATTERN_GUARD) & 1, 1u);
    for (uint32_t p = 0; p < 5; ++p) {
        // A table row takes 36 bytes: eight masks, then a ninth word that stays 0.
        for (uint32_t s = 0; s < 8; ++s) { EXPECT_EQ(psp_read32(MPD_PATTERNS + 36 * p + 4 * s), rows[p][s]); }
        EXPECT_EQ(psp_read32(MPD_PATTERNS + 36 * p + 32), 0u);
        computer((int16_t)(7 + p));
        // Modes 7 to 11 select patterns 0 to 4, and the step belongs to the actor, not to a
        // pattern. The mask is read at the planted step, so pattern 0 answers its entry 5, 0xC0.
        psp_write32(kActor + MPA_STEP, 5);
        g_random = {0};
        EXPECT_EQ(input(), rows[p][5]) << p;
    }
}

TEST_F(MpdBehaviourTest, WalkToTheTarget) {
    struct Row { float tx, ty; uint32_t mask; };
    // Smaller y is up. From (100, 100) the target (90, 110) needs left 0x80 and down 0x40, so
    // 0xC0; an equal coordinate adds no bit.
    const Row rows[] = {{90, 90, 0x90}, {90, 110, 0xC0}, {90, 100, 0x80}, {110, 90, 0x30}, {110, 110, 0x60},
                        {110, 100, 0x20}, {100, 90, 0x10}, {100, 110, 0x40}};
    for (const Row& r : rows) {
        computer(-1);
        kit::plant_f32(kActor + MPA_POS, {100, 100});
        kit::plant_f32(kActor + MPA_TARGET, {r.tx, r.ty});
        EXPECT_EQ(input(), r.mask) << r.tx << " " << r.ty;
        EXPECT_EQ(r16(kActor + MPA_MODE), -1);
    }
    computer(-1);
    psp_write16(kActor + MPA_HOME, 4);
    kit::plant_f32(kActor + MPA_POS, {100, 100});
    kit::plant_f32(kActor + MPA_TARGET, {100, 100});
    EXPECT_EQ(input(), 0u);
    // On arrival the actor takes the mode stored in MPA_HOME, whereas every row above leaves it at
    // -1.
    EXPECT_EQ(r16(kActor + MPA_MODE), 4);
}

TEST_F(MpdBehaviourTest, RepeatPosesStandsAndUnknownModes) {
    struct Row { int16_t mode; int16_t pose; };
    for (Row r : {Row{2, 124}, Row{3, 127}, Row{4, 126}, Row{5, 129}}) {
        computer(r.mode);
        for (int i = 0; i < 301; ++i) { EXPECT_EQ(input(), 0u); }
        EXPECT_EQ(restarts(), (std::vector<int16_t>(3, r.pose))) << r.mode;
        EXPECT_EQ(timer(), 150); // restarted at calls 1, 151 and 301
    }
    for (int16_t mode : {1, 6, 12, 13, -2, 0x7FFF}) {
        computer(mode);
        // The planted last choice shows that these modes answer 0 themselves and don't repeat the
        // stored mask.
        psp_write32(kActor + MPA_LAST, 0x40);
        EXPECT_EQ(input(), 0u) << mode;
        EXPECT_EQ(timer(), -1);
        EXPECT_TRUE(calls(sys::RANDOM_RANGE).empty());
        EXPECT_TRUE(restarts().empty());
    }
}

// Held in its pose, a wandering actor keeps its last choice for good.
TEST_F(MpdBehaviourTest, HoldStopsDecisions) {
    computer(0);
    // A wandering actor fresh from computer() draws on its first call. Here the stored mask comes
    // back and nothing is drawn, so the hold is what stops the decision.
    psp_write32(kActor + MPA_LAST, 0x60);
    rk::call(0xAE90C, {kActor});
    EXPECT_EQ(input(), 0x60u);
    EXPECT_TRUE(calls(sys::RANDOM_RANGE).empty());
}
