// The party movement step over whole moves: the scroll frames, the
// completion frame and the event-object pass after each.
#include "view_kit.h"

#include <vector>

using namespace mv;
using vk::kMo;

namespace {

constexpr uint32_t kGrid = 0x08B10000;

// Each test starts at rest, with position and target both at (4, 3) and no scroll offset. The
// slides, the reveal and the event pass are answered with 0, so the tests see the step's own
// writes and the order of its calls.
struct Movement : vk::ViewTest {
    void SetUp() override {
        vk::ViewTest::SetUp();
        for (uint32_t a : {SLIDE_RIGHT, SLIDE_LEFT, SLIDE_DOWN, SLIDE_UP, REVEAL, EVENT_PASS})
            rk::answer(a, [](const rk::Call&) { return 0u; });
        // An 8-byte header and 4 bytes for each of the 10 x 8 = 80 cells.
        kit::fill(kGrid, 8 + 4 * 80, 0);
        kit::plant16(kGrid + GRID_WIDTH, {10, 8});
        kit::plant32(kMo + GRID, {kGrid});
        kit::fill(kMo + WINDOW, 12 * 208, 0);
        kit::plant32(kMo + FLAGS, {0});
        kit::plant_f32(kMo + CAM_X, {4, 3, 0, 0, 0, 0});
        kit::plant_f32(kMo + ORG_X, {4, 3});
        kit::plant32(kMo + SCROLL_FRAMES, {0});
    }
    static float fl(uint32_t f) { return psp_read_f32(kMo + f); }
    // Runs one step and returns the flags word as it stands afterwards.
    static uint32_t step(uint32_t trigger = 0, uint32_t pose = 0) {
        rk::call(0xA0F18, {kMo, trigger, pose});
        return psp_read32(kMo + FLAGS);
    }
};

TEST_F(Movement, AtRestOnlyMarksIdle) {
    kit::plant32(kMo + FLAGS, {0x81});
    // 0x81 loses bit 7 because the trigger is 0, gains the idle bit 0x02 and keeps bit 0: 0x03.
    EXPECT_EQ(step(), 0x03u);
    EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{EVENT_PASS}));
    EXPECT_EQ(fl(SCROLL_X), 0.0f);
}

// Right, up and diagonal: 16 scroll frames then the completion frame.
TEST_F(Movement, AMoveTakesSeventeenCalls) {
    struct Row {
        float tx, ty, dx, dy;
        std::vector<uint32_t> slides;
    };
    // The offset grows by 3 across and 2 down per frame, so 16 frames make 48 and 32, one tile
    // each way. The diagonal row also fixes the order of the slides: horizontal first.
    const std::vector<Row> rows = {
        {5, 3, 3.0f, 0.0f, {SLIDE_RIGHT}},
        {4, 2, 0.0f, -2.0f, {SLIDE_UP}},
        {3, 4, -3.0f, 2.0f, {SLIDE_LEFT, SLIDE_DOWN}},
    };
    for (const Row& r : rows) {
        // The row before ended with the position on its own target, so it is put back to (4, 3).
        kit::plant_f32(kMo + CAM_X, {4, 3});
        kit::plant_f32(kMo + ORG_X, {r.tx, r.ty});
        for (int k = 1; k <= 16; ++k) {
            rk::g_log.clear();
            // Taken anew for every frame. The position is not among the words allowed to change:
            // while scrolling, only the offset moves.
            const kit::Untouched frame(kMo, MO_SIZE, {{0, MO_SIZE}});
            EXPECT_EQ(step() & 0x02, 0u) << k;
            EXPECT_TRUE(frame.only({{FLAGS, 4}, {SCROLL_X, 8}, {SCROLL_FRAMES, 4}})) << k;
            EXPECT_EQ(fl(SCROLL_X), r.dx * (float)k) << k;
            EXPECT_EQ(fl(SCROLL_Y), r.dy * (float)k) << k;
            EXPECT_EQ(psp_read32(kMo + SCROLL_FRAMES), (uint32_t)k);
            EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{EVENT_PASS}));
        }
        rk::g_log.clear();
        const kit::Untouched done(kMo, MO_SIZE, {{0, MO_SIZE}});
        EXPECT_EQ(step() & 0x02, 0x02u);
        // map_scroll's window origin too; the target is read only.
        EXPECT_TRUE(done.only({{FLAGS, 4}, {CAM_X, 8}, {SCROLL_X, 8}, {WIN_X, 8}, {SCROLL_FRAMES, 4}}));
        // The position takes the target in the same call that zeroes the offset, so a full tile of
        // offset is traded for one tile of position.
        EXPECT_EQ(fl(CAM_X), r.tx);
        EXPECT_EQ(fl(CAM_Y), r.ty);
        EXPECT_EQ(fl(SCROLL_X), 0.0f);
        EXPECT_EQ(fl(SCROLL_Y), 0.0f);
        EXPECT_EQ(psp_read32(kMo + SCROLL_FRAMES), 0u);
        // The slides come before the reveal, and the event pass is last, as it is in every step.
        std::vector<uint32_t> want = r.slides;
        want.push_back(REVEAL);
        want.push_back(EVENT_PASS);
        EXPECT_EQ(rk::callees(), want);
        const auto rev = rk::calls_to(REVEAL)[0];
        EXPECT_EQ(rev.args[1], (uint32_t)r.tx);
        EXPECT_EQ(rev.args[2], (uint32_t)r.ty);
        // The window origin is the target's, for the slide.
        EXPECT_EQ(fl(WIN_X), r.tx - 6.0f);
        rk::g_log.clear();
        EXPECT_EQ(step() & 0x02, 0x02u); // at rest again
        EXPECT_EQ(rk::callees(), (std::vector<uint32_t>{EVENT_PASS}));
    }
}

// The counter is planted at 40, past the limit, so the step has to test for 16 or more and not for
// 16 exactly. The position takes the whole target, three columns away, in one call.
TEST_F(Movement, ACounterAtSixteenCompletesAtOnce) {
    kit::plant_f32(kMo + ORG_X, {7.0f, 3.0f});
    kit::plant32(kMo + SCROLL_FRAMES, {40});
    step();
    EXPECT_EQ(fl(CAM_X), 7.0f);
    EXPECT_EQ(rk::calls_to(REVEAL).size(), 1u);
}

// Bit 7 goes only with trigger byte 0; the pass gets the byte and the pose word.
TEST_F(Movement, TriggerByteAndThePass) {
    struct Row {
        uint32_t trigger, flags_after;
    };
    // Only the low byte of the trigger counts: 0x100 acts as 0 and clears bit 7, giving 0x02,
    // while 0xFF keeps it, giving 0x82.
    for (Row r : {Row{0, 0x02}, Row{0x100, 0x02}, Row{1, 0x82}, Row{0xFF, 0x82}}) {
        rk::g_log.clear();
        // Set again for each row, because a row with trigger byte 0 clears the bit under test.
        kit::plant32(kMo + FLAGS, {0x80});
        EXPECT_EQ(step(r.trigger, 0x08D00000), r.flags_after) << r.trigger;
        const auto pass = rk::calls_to(EVENT_PASS)[0];
        EXPECT_EQ(pass.args[0], kMo);
        EXPECT_EQ(pass.args[1], r.trigger & 0xFF);
        EXPECT_EQ(pass.args[2], 0x08D00000u);
    }
}

} // namespace
