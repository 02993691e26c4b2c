// Wall codes to wall segments and slide directions.
#include "grid_kit.h"

using namespace gk;

namespace {

constexpr uint32_t kR = kPts, kA = kPts + 12, kB = kPts + 24, kV = kPts + 36, kP = kPts + 44, kQ = kPts + 56;

struct SegmentCase {
    int16_t cell;           // in the probe's cell (10, 5)
    int16_t below;          // in the cell below it, (10, 6)
    float bx, by;           // B, the path's other point
    float px, py, qx, qy;   // the segment
    float rx, ry;           // the slide direction
};

void run(const SegmentCase& c, float vx = -0.5f, float vy = 0.25f) {
    set_cell(10, 5, c.cell);
    set_cell(10, 6, c.below);
    point(kA, 168, 88, 9);
    point(kB, c.bx, c.by, 4);
    kit::plant_f32(kV, {vx, vy});
    kit::fill(kR, 12, 0xEE);
    kit::fill(kP, 24, 0xEE);
    const kit::Preserved before = kit::preserved();
    kit::call(0xA9CD8, {kOwner, kR, kA, kB, kV, 0, kP, kQ});
    EXPECT_TRUE(kit::preserved() == before) << c.cell;
    EXPECT_EQ(rf(kP), c.px) << c.cell;
    EXPECT_EQ(rf(kP + 4), c.py) << c.cell;
    EXPECT_EQ(bits(rf(kP + 8)), 0u);
    EXPECT_EQ(rf(kQ), c.qx) << c.cell;
    EXPECT_EQ(rf(kQ + 4), c.qy) << c.cell;
    EXPECT_EQ(bits(rf(kQ + 8)), 0u);
    EXPECT_NEAR(rf(kR), c.rx, 2e-7) << c.cell;
    EXPECT_NEAR(rf(kR + 4), c.ry, 2e-7) << c.cell;
    EXPECT_EQ(rf(kR + 8), 0.0f);
}

TEST_F(GridTest, WallCodesToSegments) {
    const float s2 = 0.7071068f;
    const SegmentCase cases[] = {
        {500, 0, 168, 88, 144, 112, 192, 64, -s2, s2},
        {0, 0, 168, 88, 144, 112, 192, 64, -s2, s2},
        {-7, 0, 168, 88, 144, 112, 192, 64, -s2, s2},
        {999, 0, 168, 88, 144, 112, 192, 64, -s2, s2},
        {1000, 0, 168, 88, 144, 112, 192, 64, -s2, s2},
        {1010, 0, 168, 88, 144, 64, 192, 112, -s2, s2},
        {2001, 0, 168, 88, 112, 112, 208, 64, -0.8944272f, 0.4472136f},
        {2101, 0, 168, 88, 112, 64, 208, 112, -0.8944272f, 0.4472136f},
        {2011, 0, 168, 88, 144, 32, 192, 128, -0.4472136f, 0.8944272f},
        {2111, 0, 168, 88, 144, 112, 192, 48, -0.6f, 0.8f},
        {3005, 0, 168, 88, 32, 112, 176, 64, -0.9486833f, 0.3162278f},
        {3105, 0, 168, 88, 32, 64, 176, 112, -0.9486833f, 0.3162278f},
        {3010, 0, 168, 88, 144, 32, 192, 176, -0.3162278f, 0.9486833f},
        {4102, 0, 168, 88, 64, 64, 256, 112, -0.9701425f, 0.2425356f},
        {4003, 0, 168, 88, 48, 112, 240, 64, -0.9701425f, 0.2425356f},
        {4110, 0, 168, 88, 144, 160, 192, 64, -0.4472136f, 0.8944272f},
        // A 1 looks one cell on toward B: a wall code there is used with
        // the step, anything else leaves the probe's own cell.
        {1, 999, 168, 120, 144, 112, 192, 64, -s2, s2},
        {1, 1000, 168, 120, 144, 128, 192, 80, -s2, s2},
        // A 2 takes whatever the next cell holds, and its step.
        {2, 0, 168, 120, 144, 128, 192, 80, -s2, s2},
        {2, 2001, 168, 120, 112, 128, 208, 80, -0.8944272f, 0.4472136f},
        {2, 0, 170, 90, 144, 112, 192, 64, -s2, s2}, // B in the same cell
    };
    for (const SegmentCase& c : cases) run(c);
}

TEST_F(GridTest, WallIndexBeyondTheGridWraps) {
    // 1100: a vertical run 90 rows above row 5; the row wraps as unsigned.
    set_cell(10, 5, 1100);
    point(kA, 168, 88);
    point(kB, 168, 88);
    kit::plant_f32(kV, {-0.5f, 0.25f});
    kit::call(0xA9CD8, {kOwner, kR, kA, kB, kV, 0, kP, kQ});
    // Near 16 * 2^32 the cell's 16 units are below the float's step: P and
    // Q share their y, and the slide runs along x alone.
    EXPECT_EQ(rf(kP + 4), 68719476736.0f);
    EXPECT_EQ(rf(kQ + 4), 68719476736.0f);
    EXPECT_EQ(rf(kR), -1.0f);
    EXPECT_EQ(rf(kR + 4), 0.0f);
    // 5000 and above: length 4 with the flag, index 900: vertical.
    set_cell(10, 5, 5000);
    kit::call(0xA9CD8, {kOwner, kR, kA, kB, kV, 0, kP, kQ});
    EXPECT_EQ(rf(kP), 144.0f); // the vertical case's column box
    EXPECT_EQ(rf(kQ), 192.0f);
    EXPECT_EQ(rf(kR), -1.0f);
}

TEST_F(GridTest, SlideSignsFollowTheDirectionPair) {
    const SegmentCase open{0, 0, 168, 88, 144, 112, 192, 64, 0.7071068f, 0.7071068f};
    run(open, 0.0f, -0.0f); // zero and negative zero count as positive
    SegmentCase nan = open;
    run(nan, NAN, NAN);
    SegmentCase both = open;
    both.rx = both.ry = -0.7071068f;
    run(both, -1.0f, -1.0f);
}

TEST_F(GridTest, ProbeOutsideTheGridUsesItsOwnCell) {
    point(kA, -3, 20);
    point(kB, -3, 60);
    kit::plant_f32(kV, {1, 1});
    kit::call(0xA9CD8, {kOwner, kR, kA, kB, kV, 4, kP, kQ});
    // Truncation puts -0.1875 in column 0: the one-cell run around (0, 1).
    EXPECT_EQ(rf(kP), -16.0f);
    EXPECT_EQ(rf(kP + 4), 48.0f);
    EXPECT_EQ(rf(kQ), 32.0f);
    EXPECT_EQ(rf(kQ + 4), 0.0f);
}

} // namespace
