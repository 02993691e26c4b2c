// The actor step's pieces entered on their own, with the frame and the
// registers their hand-overs describe: the clamp, the side probe loop and
// the probe cell scan.
#include "grid_kit.h"

using namespace gk;

namespace {

struct FrameTest : GridTest {
    uint32_t sp = 0;
    uint32_t out = kPts, dir = kPts + 12;
    void SetUp() override {
        GridTest::SetUp();
        psp_cpu.gpr[PSP_SP] -= ST_FRAME;
        sp = psp_cpu.gpr[PSP_SP];
        kit::fill(sp, ST_FRAME, 0);
        // The saved registers the epilogue puts back; ra 0 returns to the test.
        for (int i = 0; i < 8; ++i) kit::plant32(sp + ST_SAVE_S + 4u * i, {0x5A000000u + (uint32_t)i});
        kit::plant_f32(sp + ST_SAVE_F, {1.5f, 2.5f, 3.5f, 4.5f});
        psp_write32(sp + ST_DIR_ADDR, dir);
        psp_write32(sp + ST_OUT, out);
        point(sp + ST_TL, 112, 96);
        point(sp + ST_BR, 128, 112);
    }
    void expect_epilogue() {
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp + 800);
        EXPECT_EQ(psp_cpu.gpr[PSP_S3], 0x5A000003u);
        EXPECT_EQ(psp_cpu.fpr[26], 4.5f);
        EXPECT_EQ(psp_cpu.fpr[20], 1.5f);
    }
};

struct ClampCase {
    uint32_t x_flag, y_flag;
    float dx, dy, qx, qy;
    float ox, oy;
    const char* what;
};

TEST_F(FrameTest, CellEdgeClamp) {
    const ClampCase cases[] = {
        {1, 0, 1, 0, 104, 100, 97, 100, "right: below the near edge"},
        {1, 0, 1, 0, 90, 100, 90, 100, "right: already clear"},
        {1, 0, -1, 0, 130, 100, 143, 100, "left: past the far edge"},
        {1, 0, -1, 0, 150, 100, 150, 100, "left: already clear"},
        {1, 0, -0.0f, 0, 104, 100, 97, 100, "-0.0 counts as 0 or more"},
        {1, 0, NAN, 0, 104, 100, 97, 100, "NaN direction: the second branch"},
        {1, 0, 1, 0, NAN, 100, 97, 100, "NaN position is replaced"},
        {0, 1, 0, -1, 120, 100, 120, 127, "up"},
        {0, 1, 0, 1, 120, 100, 120, 81, "down"},
        {0, 0, 1, 1, 120, 100, 120, 100, "no flag"},
        {1, 1, 1, 1, 104, 100, 97, 81, "both"},
    };
    for (const ClampCase& c : cases) {
        SetUp();
        kit::plant_f32(dir, {c.dx, c.dy});
        point(out, c.qx, c.qy, 5);
        psp_cpu.gpr[PSP_A1] = c.x_flag;
        psp_cpu.gpr[PSP_A2] = c.y_flag;
        psp_cpu.gpr[PSP_V1] = dir;
        psp_cpu.gpr[PSP_T6] = out;
        psp_cpu.fpr[20] = 0.0f;
        kit::call(0xAB1FC);
        EXPECT_EQ(bits(rf(out)), bits(c.ox)) << c.what;
        EXPECT_EQ(bits(rf(out + 4)), bits(c.oy)) << c.what;
        EXPECT_EQ(rf(out + 8), 5.0f);
        expect_epilogue();
    }
}

TEST_F(FrameTest, ClampResumesAtItsYTest) {
    // At the y test the flag waits in f12 as an integer word.
    kit::plant_f32(dir, {1, 1});
    point(out, 104, 100);
    psp_cpu.gpr[PSP_V1] = dir;
    psp_cpu.gpr[PSP_T6] = out;
    psp_cpu.fpr[20] = 0.0f;
    psp_cpu.fpr[12] = psp_u2f(1);
    kit::call(0xAB260);
    EXPECT_EQ(rf(out), 104.0f);
    EXPECT_EQ(rf(out + 4), 81.0f);
    expect_epilogue();
}

struct SideCase {
    int32_t n;
    int16_t cells[5];
    uint32_t x, y;
};

TEST_F(FrameTest, SideProbeLoopFlags) {
    const SideCase cases[] = {
        {5, {9, 0, 0, 0, 0}, 0, 0},  {5, {0, 5, 0, 0, 0}, 0, 1},    {5, {0, 0, 2, 0, 0}, 0, 1},
        {5, {0, 0, 0, 1000, 0}, 1, 0}, {5, {0, 0, 0, 0, -1}, 1, 0}, {5, {0, 3, 0, 0, 3}, 1, 1},
        {2, {0, 0, 0, 0, 7}, 0, 0},    // probes past N are not read
    };
    for (const SideCase& c : cases) {
        SetUp();
        for (int i = 0; i < 5; ++i) psp_write16(sp + ST_CELLS + 2u * i, (uint16_t)c.cells[i]);
        psp_write32(sp + ST_COUNT, (uint32_t)c.n);
        // Probe cell 0 is 0 unless the case says so; then the clamp follows
        // with the flags, so watch them through a blocked axis.
        kit::plant_f32(dir, {1, 1});
        point(out, 104, 100);
        uint32_t* r = psp_cpu.gpr;
        r[PSP_A0] = (uint32_t)c.n;
        r[PSP_A1] = r[PSP_A2] = 0;
        r[PSP_A3] = 3;
        r[PSP_T2] = 1;
        r[PSP_T1] = 1;
        r[PSP_T0] = 2;
        r[PSP_V0] = 4;
        r[PSP_T3] = sp + 2;
        r[PSP_V1] = dir;
        r[PSP_T6] = out;
        psp_cpu.fpr[20] = 0.0f;
        kit::call(0xAB0E8);
        const bool corner = c.cells[0] != 0 && !c.x && !c.y;
        if (!corner) {
            EXPECT_EQ(rf(out), c.x ? 97.0f : 104.0f) << c.cells[1] << c.cells[2] << c.cells[3] << c.cells[4];
            EXPECT_EQ(rf(out + 4), c.y ? 81.0f : 100.0f) << c.cells[1] << c.cells[2] << c.cells[3] << c.cells[4];
        }
        expect_epilogue();
    }
}

// The correction after a wall hit: contact minus target over the probes
// whose wall flag is set, added to the new position; then the cell scan of
// the open grid lets the square through to the epilogue.
TEST_F(FrameTest, CorrectionSumsTheFlaggedProbes) {
    psp_write32(sp + ST_COUNT, 3);
    psp_write32(sp + ST_OWNER, kOwner);
    kit::plant32(sp + ST_FLAGS, {1, 0, 7});
    kit::plant_f32(sp + ST_CONTACTS, {10, 20, 1, 99, 99, 99, 30, 50, 2});
    kit::plant_f32(sp + ST_TARGETS, {8, 16, 0, 0, 0, 0, 24, 40, 1});
    point(out, 100, 100, 5);
    kit::plant_f32(dir, {1, 0});
    psp_cpu.gpr[PSP_A1] = 1; // the wall hit flag
    psp_cpu.fpr[20] = 0.0f;
    kit::call(0xAAEDC);
    EXPECT_EQ(rf(out), 108.0f);     // 100 + 2 + 6
    EXPECT_EQ(rf(out + 4), 114.0f); // 100 + 4 + 10
    EXPECT_EQ(rf(out + 8), 7.0f);   // 5 + 1 + 1
    expect_epilogue();
}

struct ScanCase {
    int16_t v;
    bool blocks;
};

TEST_F(FrameTest, ProbeCellScanBlockingValues) {
    const ScanCase cases[] = {{0, false}, {2, false}, {1000, false}, {2045, false}, {1, true},
                              {3, true},  {999, true}, {-1, true},   {(int16_t)0xFFFF, true}};
    for (const ScanCase& c : cases) {
        SetUp();
        psp_write32(sp + ST_COUNT, 3);
        psp_write32(sp + ST_OWNER, kOwner);
        point(sp + ST_TARGETS, 8, 8);
        point(sp + ST_TARGETS + 12, 24, 8);
        point(sp + ST_TARGETS + 24, 40, 8);
        kit::plant16(sp + ST_CELLS + 6, {0x7777, 0x7777});
        set_cell(0, 0, 0);
        set_cell(1, 0, c.v);
        set_cell(2, 0, 2);
        // The scan ends at the blocked test; an unblocked step leaves by the
        // epilogue, a blocked one goes on to the corners and the clamp.
        uint32_t* r = psp_cpu.gpr;
        r[PSP_T1] = 0;
        r[PSP_T0] = 0;
        r[PSP_T2] = sp + ST_TARGETS;
        r[PSP_T3] = sp + ST_SCAN;
        r[PSP_V1] = sp;
        r[PSP_T4] = 2;
        r[PSP_T5] = kOwner;
        r[PSP_T6] = out;
        kit::plant_f32(dir, {1, 0});
        point(out, 200, 200);
        psp_cpu.fpr[20] = 0.0f;
        kit::call(0xAAFB0);
        EXPECT_EQ((int16_t)psp_read16(sp + ST_CELLS + 2), c.v);
        EXPECT_EQ(psp_read16(sp + ST_CELLS + 6), 0x7777u); // N = 3: cells 3 and 4 kept
        // Blocked: the clamp (three probes, x) pulls x to the left of target
        // 0's cell (0, 0): 0 - 15.
        EXPECT_EQ(rf(out), c.blocks ? -15.0f : 200.0f) << c.v;
        expect_epilogue();
    }
}

} // namespace
