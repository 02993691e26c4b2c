// The one-cell step toward a target and the value of the cell it reaches.
#include "grid_kit.h"

using namespace gk;

namespace {

constexpr uint32_t kA = kPts, kB = kPts + 12, kThird = kPts + 24, kPair = kPts + 40;

struct StepCase {
    float ax, ay, bx, by;
    uint32_t d;
    int col, row;       // the cell stepped to (-99: A outside, answer 1)
    uint16_t dx, dy;    // the step pair (0xAAAA: not written)
};

TEST_F(GridTest, OneCellStepTable) {
    // Every cell holds its own number, so the answer names the cell.
    for (int j = 0; j < 24; ++j)
        for (int i = 0; i < 34; ++i) set_cell(i, j, (int16_t)(100 * j + i));
    const StepCase cases[] = {
        {8, 8, 8, 40, 0, 0, 1, 0xAAAA, 1},           // vertical, d 0 steps +y
        {8, 8, 8, 40, 4, 0, -1, 0xAAAA, 0xFFFF},     // any other d steps -y: off the grid
        {8, 8, 40, 8, 6, 1, 0, 1, 0xAAAA},           // horizontal, d 6 steps +x
        {8, 8, 40, 8, 2, -1, 0, 0xFFFF, 0xAAAA},     // off the grid on the left
        {536, 8, 536, 200, 4, 33, -1, 0xAAAA, 0xFFFF},
        {536, 8, 100, 8, 6, 34, 0, 1, 0xAAAA},       // column 34 reads 1, not the word beside
        {8, 376, 40, 376, 2, -1, 23, 0xFFFF, 0xAAAA},
        {8, 376, 8, 100, 0, 0, 24, 0xAAAA, 1},       // row 24 reads 1
        {8, 8, 9, 9, 3, 0, 0, 0xAAAA, 0xAAAA},       // same cell: no step
        {4, 12, 40, 40, 3, 0, 1, 0xAAAA, 1},         // (+x, +y): nearer the lower edge
        {12, 4, 40, 40, 3, 1, 0, 1, 0xAAAA},
        {8, 8, 40, 40, 3, 1, 0, 1, 0xAAAA},          // a tie steps on x
        {40, 40, 8, 8, 7, 1, 2, 0xFFFF, 0xAAAA},     // (-x, -y) from (8, 8) in its cell: tie, x
        {36, 44, 8, 8, 7, 1, 2, 0xFFFF, 0xAAAA},     // dist x 4 <= dist y 12: x
        {44, 36, 8, 8, 7, 2, 1, 0xAAAA, 0xFFFF},     // dist x 12 > dist y 4: y
        {40, 40, 8, 72, 5, 1, 2, 0xFFFF, 0xAAAA},    // (-x, +y)
        {40, 40, 72, 8, 1, 3, 2, 1, 0xAAAA},         // (+x, -y)
        {8, 8, -50, -50, 3, 0, 0, 0xAAAA, 0xAAAA},   // B clamps onto cell (0, 0)
        {520, 360, 1000, 1000, 3, 33, 22, 1, 0xAAAA},// B clamps to (33, 23)
        {8, 8, 40, 40, 0xFFFFFFFD, 0, 0, 0xAAAA, 0xAAAA}, // d -3: no diagonal step
        {8, 8, 40, 40, 9, 0, 0, 0xAAAA, 0xAAAA},
        {-1, 5, 40, 40, 3, -99, 0, 0xAAAA, 0xAAAA},  // A outside: 1 at once
        {548, 8, 8, 8, 2, -99, 0, 0xAAAA, 0xAAAA},   // A in column 34 is outside too
        {8, 388, 8, 8, 4, -99, 0, 0xAAAA, 0xAAAA},   // and in row 24
    };
    for (const StepCase& c : cases) {
        point(kA, c.ax, c.ay, 2.0f);
        point(kB, c.bx, c.by, 3.0f);
        point(kThird, 1e9f, -1e9f);
        kit::plant16(kPair, {0xAAAA, 0xAAAA});
        // A, B and the third point stay as they are; only the step pair may change.
        kit::Untouched points(kPts, 44, {{0, 36}, {40, 4}});
        kit::set_args({kOwner, kA, kB, kThird, c.d, kPair});
        Sentinels s({PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1}, {});
        const uint32_t sp = psp_cpu.gpr[PSP_SP];
        const uint32_t v = kit::call(0xA81F0);
        const bool on = c.col >= 0 && c.col < 34 && c.row >= 0 && c.row < 24;
        EXPECT_EQ(v, on ? (uint32_t)(100 * c.row + c.col) : 1u) << c.ax << "," << c.ay << " d " << (int)c.d;
        EXPECT_EQ(psp_read16(kPair), c.dx) << c.ax << "," << c.ay << " d " << (int)c.d;
        EXPECT_EQ(psp_read16(kPair + 2), c.dy) << c.ax << "," << c.ay << " d " << (int)c.d;
        EXPECT_TRUE(points.only({{40, 4}})) << c.ax << "," << c.ay << " d " << (int)c.d;
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp);
        expect_kept(s, {PSP_AT, PSP_V0, PSP_V1, PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1, PSP_T2,
                        PSP_T3, PSP_T4, PSP_T5, PSP_T6},
                    {12, 13, 14, 15, 16});
    }
}

TEST_F(GridTest, StepTableIsReadAtRunTime) {
    // A module whose table sends index 3 to the (-x, -y) body.
    kit::plant32(GRID_STEP_CASES + 12, {0xA80FC});
    for (int j = 0; j < 24; ++j)
        for (int i = 0; i < 34; ++i) set_cell(i, j, (int16_t)(100 * j + i));
    point(kA, 24, 24);
    point(kB, 100, 100);
    EXPECT_EQ(kit::call(0xA81F0, {kOwner, kA, kB, kThird, 3, 0}), 100u * 1 + 0); // column 0
}

TEST_F(GridTest, StepClampsItsOwnCopiesOnly) {
    // The inner step clamps P and Q in place; the outer copies them first.
    point(kA, 8, 8);
    point(kB, -50, -20);
    kit::call(0xA81F0, {kOwner, kA, kB, kThird, 3, 0});
    EXPECT_EQ(rf(kB), -50.0f);
    point(kA, -4, 8);
    point(kB, -50, 40);
    kit::fill(kPair, 8, 0xEE);
    kit::call(0xA7EF0, {0, kPair, kA, kB, 0, 0, 0});
    EXPECT_EQ(bits(rf(kA)), bits(0.0f));
    EXPECT_EQ(rf(kA + 4), 8.0f);
    EXPECT_EQ(bits(rf(kB)), bits(0.0f));
    EXPECT_EQ(psp_read32(kPair), 0u);
    EXPECT_EQ(psp_read32(kPair + 4), 1u);
    // A cell far beyond the grid is stored as the last column and row, the
    // whole word of each.
    point(kA, 2.0e6f, 3.0e6f);
    point(kB, 2.0e6f, 3.0e6f);
    kit::fill(kPair, 8, 0xEE);
    kit::call(0xA7EF0, {0, kPair, kA, kB, 0, 0, 0});
    EXPECT_EQ(psp_read32(kPair), 33u);
    EXPECT_EQ(psp_read32(kPair + 4), 23u);
}

} // namespace
