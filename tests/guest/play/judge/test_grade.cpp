// Timing windows and grade, the lane-byte reset and the JudgeContext set-up.
#include "judge_kit.h"

using namespace jk;

namespace {

// Compares the guest's grading at 0x846E4 with a model in C++ and with hand-picked edges. A test
// plants six bounds in the play context, and grade() then passes two times whose difference is Y,
// negative for early. The bands are tried from the best outwards, and the play flags may lower the
// result afterwards. The pre-test at 0x84488, the lane-byte reset and the filling of the judge
// context are checked on their own.
struct Bounds { int32_t oe, me, ie, il, ml, ol; };

void plant_bounds(const Bounds& b) {
    kit::plant32(kPc + play_context::play_context::TIMING_BOUNDS,
                 {(uint32_t)b.oe, (uint32_t)b.me, (uint32_t)b.ie, (uint32_t)b.il, (uint32_t)b.ml, (uint32_t)b.ol});
}

// The grade the window bands give, before the flags.
int oracle(const Bounds& b, int32_t y, bool grade4) {
    // Y equal to the outer early bound passes this test but still gets 0 at the end, because each
    // band leaves out its lower edge and includes its upper one.
    if (y < b.oe || y > b.ol) return 0;
    // The best band reaches 16 units further to the early side: with an inner bound of -50 it
    // starts above -66, so -65 gives 3. It is tested first, so it wins where bands overlap.
    if (b.ie - 16 < y && y <= b.il) return !grade4 ? 3 : (y >= -15 && y <= 32) ? 4 : 3;
    if ((b.me < y && y <= b.ie) || (b.il < y && y <= b.ml)) return 2;
    if ((b.oe < y && y <= b.me) || (b.ml < y && y <= b.ol)) return 1;
    return 0;
}

// Y is carried as a difference from 10000; for a negative Y the unsigned sum wraps to the right
// value, so -150 gives 9850.
uint32_t grade(int32_t y) { return call(0x846E4, {kJ, 10000u + (uint32_t)y, 10000}); }

} // namespace

TEST_F(JudgeTest, GradeSweepsTheSixBounds) {
    const Bounds b{-150, -100, -50, 50, 100, 150};
    plant_bounds(b);
    for (bool grade4 : {true, false}) {
        // Grade 4 exists only while this byte is set. Without it, the same values of Y give 3.
        psp_write8(kPsr + play_context::play_state_record::FLOW_C_STARTED, grade4 ? 1 : 0);
        for (int32_t y = -170; y <= 170; ++y) EXPECT_EQ((int)grade(y), oracle(b, y, grade4)) << y << " " << grade4;
    }
}

TEST_F(JudgeTest, GradeEdgesOfTheBands) {
    plant_bounds({-150, -100, -50, 50, 100, 150});
    psp_write8(kPsr + play_context::play_state_record::FLOW_C_STARTED, 1);
    // Each edge appears with its neighbour, which pins down on which side the edge itself belongs.
    const struct { int32_t y; uint32_t g; } rows[] = {
        {-150, 0}, {-149, 1}, {-100, 1}, {-99, 2}, {-66, 2}, {-65, 3}, {-16, 3}, {-15, 4}, {0, 4},
        {32, 4}, {33, 3}, {50, 3}, {51, 2}, {100, 2}, {101, 1}, {150, 1}, {151, 0},
    };
    for (auto row : rows) EXPECT_EQ(grade(row.y), row.g) << row.y;
    // Pre-test: -1 early, 1 late, 0 inside; it leaves the PlayContext, Y and the early test.
    EXPECT_EQ(call(0x84488, {kJ, 9849, 10000}), (uint32_t)-1);
    EXPECT_EQ(kit::reg(PSP_A0), kPc);
    EXPECT_EQ(kit::reg(PSP_A1), (uint32_t)-151);
    EXPECT_EQ(kit::reg(PSP_A2), 1u);
    EXPECT_EQ(call(0x84488, {kJ, 10151, 10000}), 1u);
    EXPECT_EQ(kit::reg(PSP_A2), 0u);
    EXPECT_EQ(call(0x84488, {kJ, 10150, 10000}), 0u);
}

TEST_F(JudgeTest, GradeFourZoneFollowsTheFrameCounts) {
    plant_bounds({-150, -100, -50, 50, 100, 150});
    psp_write8(kPsr + play_context::play_state_record::FLOW_C_STARTED, 1);
    // With no frames allowed on either side, only an exact hit gets 4. Otherwise both limits are
    // exclusive: three frames late make 50, so 49 is inside and 50 is not.
    kit::plant32(kJ + JC_LATE_FRAMES, {0, 0});
    EXPECT_EQ(grade(0), 4u);
    EXPECT_EQ(grade(1), 3u);
    EXPECT_EQ(grade(-1), 3u);
    kit::plant32(kJ + JC_LATE_FRAMES, {3, 2});   // 50 ms late, 33 ms early
    EXPECT_EQ(grade(49), 4u);
    EXPECT_EQ(grade(50), 3u);
    EXPECT_EQ(grade(-32), 4u);
    EXPECT_EQ(grade(-33), 3u);
}

TEST_F(JudgeTest, PlayFlagsLowerGrades) {
    plant_bounds({-150, -100, -50, 50, 100, 150});
    psp_write8(kPsr + play_context::play_state_record::FLOW_C_STARTED, 1);
    const int32_t ys[] = {0, 40, 70, 120, 200};   // grades 4, 3, 2, 1, 0
    // Flag 0x40000 turns grade 2 into 1; 0x80000 turns both 3 and 2 into 1, so adding the other
    // flag changes nothing more. Grade 4 is never lowered.
    const struct { uint32_t flags; uint32_t g[5]; } rows[] = {
        {0, {4, 3, 2, 1, 0}},
        {0x40000, {4, 3, 1, 1, 0}},
        {0x80000, {4, 1, 1, 1, 0}},
        {0xC0000, {4, 1, 1, 1, 0}},
    };
    for (auto row : rows) {
        psp_write32(kPsr + play_context::play_state_record::FLAG_WORDS + 4, row.flags);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(grade(ys[k]), row.g[k]) << std::hex << row.flags << " " << ys[k];
    }
    // Flags of another word do nothing.
    psp_write32(kPsr + play_context::play_state_record::FLAG_WORDS + 4, 0);
    psp_write32(kPsr + play_context::play_state_record::FLAG_WORDS, 0xC0000);
    EXPECT_EQ(grade(70), 2u);
}

TEST_F(JudgeTest, BoundsOutOfOrderTakeTheFirstBand) {
    // The middle early bound above the inner early bound: the best band still wins first.
    plant_bounds({-150, -20, -50, 50, 100, 150});
    psp_write8(kPsr + play_context::play_state_record::FLOW_C_STARTED, 1);
    EXPECT_EQ(grade(-60), 3u);   // best band (-66, 50]
    EXPECT_EQ(grade(-70), 1u);   // no middle band holds; outer early (-150, -20]
    // The inner early bound above the middle late one: Y on it is still the middle early band.
    plant_bounds({-150, -100, 120, 50, 100, 150});
    // The best band would run from above 104 to 50 and is empty, so 120 falls to the middle early
    // band (-100, 120]. 121 is past that and past the middle late bound, which leaves the outer
    // late band.
    EXPECT_EQ(grade(120), 2u);
    EXPECT_EQ(grade(121), 1u);
}

TEST_F(JudgeTest, LaneResetClearsNineBytes) {
    // Three bytes beyond the nine are filled too, to catch a reset that clears whole words.
    kit::fill(kJ + JC_LANE_BYTES, 12, 0x77);
    call(0x84768, {kJ});
    EXPECT_EQ(kit::bytes(kJ + JC_LANE_BYTES, 12),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0x77, 0x77, 0x77}));
}

TEST_F(JudgeTest, SetupFillsElevenWords) {
    constexpr uint32_t j = 0x09150000;
    kit::fill(j, 56, 0xEE);
    kit::plant32(play_scene::globals::SUBOBJECT_TABLE, {0x111, 0x222, 0x333, 0x444, 0x555, 0x666, 0x777});
    // The second pass shows that filling a context again gives the same words and builds on
    // nothing from the first.
    for (int pass = 0; pass < 2; ++pass) {
        call(0x84410, {j});
        // Of the seven planted table entries, those at 1, 6, 3 and 0 are taken, in that order.
        // Eleven words end at offset 44, and the 12 bytes after them must keep their fill.
        const uint32_t want[] = {kPc, kPsr, kSetup, kProgress, 0x222, 0x777, 0x444, kPc, 0x111, 2, 1};
        for (uint32_t k = 0; k < 11; ++k) EXPECT_EQ(psp_read32(j + 4 * k), want[k]) << k;
        EXPECT_EQ(kit::bytes(j + 44, 12), std::vector<uint8_t>(12, 0xEE));
    }
}
