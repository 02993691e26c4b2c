// Whole actor steps on small grids laid out by the tests.
#include "grid_kit.h"

using namespace gk;

namespace {

constexpr uint32_t kOut = kPts, kPos = kPts + 12, kSpeed = kPts + 24, kDir = kPts + 36;

struct Step {
    float pos[3], speed[3], dir[2];
    uint32_t index;
};

struct Out {
    float x, y, z;
};

Out step(const Step& s) {
    point(kPos, s.pos[0], s.pos[1], s.pos[2]);
    point(kSpeed, s.speed[0], s.speed[1], s.speed[2]);
    kit::plant_f32(kDir, {s.dir[0], s.dir[1]});
    kit::fill(kOut, 12, 0xEE);
    psp_cpu.fpr[20] = 7.0f;
    psp_cpu.fpr[22] = 9.0f;
    psp_cpu.gpr[PSP_S0] = 0x50505050;
    psp_cpu.gpr[PSP_FP] = 0x0F0F0F0F;
    kit::set_args({kOwner, kOut, kPos, kSpeed, kDir, s.index});
    const kit::Preserved before = kit::preserved();
    kit::call(0xAA85C);
    EXPECT_TRUE(kit::preserved() == before);
    return {rf(kOut), rf(kOut + 4), rf(kOut + 8)};
}

void expect_out(const Out& o, float x, float y, float z, const char* what) {
    EXPECT_EQ(bits(o.x), bits(x)) << what;
    EXPECT_EQ(bits(o.y), bits(y)) << what;
    EXPECT_EQ(bits(o.z), bits(z)) << what;
}

TEST_F(GridTest, OpenFieldAddsTheStep) {
    expect_out(step({{100, 100, 0}, {2, 2, 2}, {1, 0}, 2}), 102, 100, 0, "example");
    expect_out(step({{100, 100, 5}, {0, 0, 0}, {1, 0}, 2}), 100, 100, 5, "zero step");
    expect_out(step({{200, 150, 0}, {3, 3, 0}, {0.8761f, 0.8761f}, 3}), 200 + 3 * 0.8761f, 150 + 3 * 0.8761f, 0,
               "diagonal");
}

TEST_F(GridTest, BlockingCellClampsTheLeadingSide) {
    // Moving right into a column of cells holding 3: the square stops 15
    // before the cell's left edge.
    for (int row : {5, 6, 7}) set_cell(7, row, 3);
    expect_out(step({{95, 100, 0}, {4, 4, 0}, {1, 0}, 2}), 97, 100, 0, "right");
    // Moving left off the grid: outside reads 1 and blocks at 0 + 15.
    expect_out(step({{20, 100, 0}, {8, 8, 0}, {-1, 0}, 6}), 15, 100, 0, "grid edge");
    // Moving up off the grid.
    expect_out(step({{300, 20, 0}, {8, 8, 0}, {0, -1}, 0}), 300, 15, 0, "top edge");
    // Cells of 0, 2 and wall codes do not block.
    for (int row : {5, 6, 7}) set_cell(7, row, 2);
    expect_out(step({{95, 100, 0}, {4, 4, 0}, {1, 0}, 2}), 99, 100, 0, "value 2");
}

TEST_F(GridTest, WallCodePushesTheTargetOntoTheWallLine) {
    // A one-cell vertical run at (7, 6): its segment is the diagonal from
    // (96, 80) to (144, 128), the line y = x - 16.
    set_cell(7, 6, 1010);
    // Target (114, 100) has not reached the line (x = 116 at y = 100).
    expect_out(step({{95, 100, 0}, {4, 4, 0}, {1, 0}, 2}), 99, 100, 0, "short of the wall");
    // Target (118, 100) crossed it: the foot of the perpendicular is (117,
    // 101), so the position moves by (-1, +1).
    expect_out(step({{95, 100, 0}, {8, 8, 0}, {1, 0}, 2}), 102, 101, 0, "crossed");
    // The z difference is summed too: a contact point keeps z 0.
    expect_out(step({{95, 100, 2}, {8, 8, 0}, {1, 0}, 2}), 102, 101, 0, "z");
}

TEST_F(GridTest, WallCodeBehindAOneIsFoundByTheOneStep) {
    // The target lies on a 1; the next cell back toward the probe holds the
    // wall code, so the probe is marked. Its cell 1 still blocks the scan.
    set_cell(7, 6, 1);
    set_cell(6, 6, 1010);
    const Out o = step({{95, 100, 0}, {8, 8, 0}, {1, 0}, 2});
    // Crossing at the wall of (6, 6): line y = x, target (118, 100) lies past
    // it, the foot is (109, 109): correction (-9, +9) to (94, 109); the clamp
    // against the cell of 1 (x at most 112 - 15) leaves 94.
    expect_out(o, 94, 109, 0, "one then wall");
}

struct CornerStep {
    float x, y;
    int16_t cells[5]; // under targets 0..4 (cells (6,6) (5,6) (4,6) (6,5) (6,4))
    float ox, oy;
    const char* what;
};

TEST_F(GridTest, DiagonalAxisChoice) {
    // Direction 3 (x+, y+), step (2, 2): target[0] = (x + 17, y + 17).
    const CornerStep cases[] = {
        {83, 82, {5, 0, 0, 0, 0}, 85, 81, "depth x 4 > y 3: y"},
        {82, 83, {5, 0, 0, 0, 0}, 81, 85, "depth x 3 < y 4: x"},
        {83, 83, {5, 0, 0, 0, 0}, 81, 85, "tie: x"},
        {83, 82, {0, 0, 5, 0, 0}, 85, 81, "probe 2: y"},
        {83, 82, {0, 5, 0, 0, 5}, 81, 81, "probes 1 and 4: both"},
        {83, 82, {0, 2, 0, 5, 0}, 81, 81, "probe 3 blocks, probe 1 holds 2: both"},
        {83, 82, {0, 0, 0, 0, 0}, 85, 84, "nothing blocks"},
        {83, 82, {2, 0, 0, 0, 0}, 85, 84, "a 2 under probe 0 does not block"},
    };
    const int cols[5] = {6, 5, 4, 6, 6}, rows[5] = {6, 6, 6, 5, 4};
    for (const CornerStep& c : cases) {
        for (int i = 0; i < 5; ++i) set_cell(cols[i], rows[i], c.cells[i]);
        expect_out(step({{c.x, c.y, 0}, {2, 2, 0}, {1, 1}, 3}), c.ox, c.oy, 0, c.what);
    }
}

TEST_F(GridTest, CornerTableIsReadAtRunTime) {
    // A module that sends index 3 to the common comparison: 0 >= 0 picks x.
    kit::plant32(GRID_CORNER_CASES + 8, {0xAB1E4});
    set_cell(6, 6, 5);
    expect_out(step({{83, 82, 0}, {2, 2, 0}, {1, 1}, 3}), 81, 84, 0, "common");
}

TEST_F(GridTest, DirectionsOtherCorners) {
    // Direction 7 (x-, y-) and 1 (x+, y-) and 5 (x-, y+), each with only the
    // leading corner's target in a blocking cell of its own.
    struct Case {
        uint32_t index;
        float dx, dy, x, y;
        int col, row;
        float ox, oy;
    };
    const Case cases[] = {
        // 7: target[0] = (x - 17, y - 17) = (107, 108) in (6, 6): BR (112,
        // 112): depth x 5, y 4: y, moving up: lo = 112 + 15.
        {7, -1, -1, 124, 125, 6, 6, 122, 127},
        // 1: target[0] = (x + 17, y - 17) = (100, 108): BL (96, 112): depth
        // x 4, y 4: x, moving right: hi = 96 - 15.
        {1, 1, -1, 83, 125, 6, 6, 81, 123},
        // 5: target[0] = (x - 17, y + 17) = (107, 99): TR (112, 96): depth x
        // 5, y 3: y, moving down: hi = 96 - 15.
        {5, -1, 1, 124, 82, 6, 6, 122, 81},
    };
    for (const Case& c : cases) {
        kit::fill(kOwner, 0x800, 0);
        set_cell(c.col, c.row, 5);
        expect_out(step({{c.x, c.y, 0}, {2, 2, 0}, {c.dx, c.dy}, c.index}), c.ox, c.oy, 0, "corner");
    }
}

TEST_F(GridTest, IndexOutsideTheDirectionsUsesTheZeroProbes) {
    // Five targets at the step itself, (100, 100): one cell; a blocking
    // value there sets both side flags, and the clamp holds both axes.
    set_cell(6, 6, 5);
    expect_out(step({{0, 0, 0}, {100, 100, 0}, {1, 1}, 9}), 81, 81, 0, "index 9");
    kit::fill(kOwner, 0x800, 0);
    expect_out(step({{300, 300, 0}, {100, 100, 0}, {1, 1}, 0xFF}), 400, 400, 0, "index -1, open");
}

} // namespace
