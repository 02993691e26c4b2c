// Edge probe points per direction index.
#include "grid_kit.h"

using namespace gk;

namespace {

// Points take 12 bytes and the pair at kV 8, so kT starts at 32. Five points of 60 bytes lead to
// kPr at 92, and five more to the count at 152.
constexpr uint32_t kP = kPts, kS = kPts + 12, kV = kPts + 24, kT = kPts + 32, kPr = kPts + 92,
                   kN = kPts + 152;

// The coordinates leave out the step as well; the test adds it for the kT points and the pull-back
// for the kPr points.
struct ProbeCase {
    uint32_t type;
    int32_t count;
    float probes[5][2]; // before the pull-back
};

// Even types give three probes on one side: its middle, 15 out, then 14 to either hand. Odd types
// give five: the leading corner, the rest of its horizontal side, then the rest of its vertical
// side. The order matters, since results are compared slot by slot.
TEST_F(GridTest, ProbePatternsPerDirection) {
    const float x = 100, y = 200;
    const ProbeCase cases[] = {
        {0, 3, {{x, y - 15}, {x - 14, y - 15}, {x + 14, y - 15}}},
        {4, 3, {{x, y + 15}, {x - 14, y + 15}, {x + 14, y + 15}}},
        {6, 3, {{x - 15, y}, {x - 15, y - 14}, {x - 15, y + 14}}},
        {2, 3, {{x + 15, y}, {x + 15, y - 14}, {x + 15, y + 14}}},
        {1, 5, {{x + 15, y - 15}, {x, y - 15}, {x - 15, y - 15}, {x + 15, y}, {x + 15, y + 15}}},
        {3, 5, {{x + 15, y + 15}, {x, y + 15}, {x - 15, y + 15}, {x + 15, y}, {x + 15, y - 15}}},
        {7, 5, {{x - 15, y - 15}, {x, y - 15}, {x + 15, y - 15}, {x - 15, y}, {x - 15, y + 15}}},
        {5, 5, {{x - 15, y + 15}, {x, y + 15}, {x + 15, y + 15}, {x - 15, y}, {x - 15, y - 15}}},
    };
    for (const ProbeCase& c : cases) {
        point(kP, x, y, 7);
        point(kS, 2, -1, 0.5f);
        kit::plant_f32(kV, {0.5f, -0.25f});
        // 120 bytes cover both five-point arrays and stop just before the count, so unused slots
        // can be recognised later.
        kit::fill(kT, 120, 0xEE);
        // The count starts at 5 so that the three-probe types must really store their 3.
        kit::plant32(kN, {5});
        kit::set_args({0, kP, kS, kV, c.type, kT, kPr, kN});
        Sentinels s({PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1, PSP_T2, PSP_T3}, {});
        kit::call(0xA9700);
        EXPECT_EQ((int32_t)psp_read32(kN), c.count) << c.type;
        // Only the temporaries change; t1-t3 come back as they went in.
        expect_kept(s, {PSP_AT, PSP_V0, PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0}, {12, 13, 14, 15, 16, 17, 18});
        EXPECT_EQ(psp_cpu.gpr[PSP_T1], kT);
        EXPECT_EQ(psp_cpu.gpr[PSP_T2], kPr);
        EXPECT_EQ(psp_cpu.gpr[PSP_T3], kN);
        for (int i = 0; i < 5; ++i) {
            const uint32_t t = kT + 12u * i, p = kPr + 12u * i;
            // Slots past the count must still hold the marker in both arrays.
            if (i >= c.count) {
                EXPECT_EQ(psp_read32(t), 0xEEEEEEEEu) << c.type << " " << i;
                EXPECT_EQ(psp_read32(p), 0xEEEEEEEEu) << c.type << " " << i;
                continue;
            }
            // kT receives the probe plus the step (2, -1, 0.5). For type 0 the first probe (100,
            // 185) becomes (102, 184), with z 7 + 0.5.
            EXPECT_EQ(rf(t), c.probes[i][0] + 2) << c.type << " " << i;
            EXPECT_EQ(rf(t + 4), c.probes[i][1] - 1) << c.type << " " << i;
            EXPECT_EQ(rf(t + 8), 7.5f);
            // kPr receives the probe minus 30 times the direction: -30 * 0.5 = -15 and -30 * -0.25
            // = 7.5. The step plays no part and z stays 7, so type 0 starts at (85, 192.5).
            EXPECT_EQ(rf(p), c.probes[i][0] + -15.0f) << c.type << " " << i;
            EXPECT_EQ(rf(p + 4), c.probes[i][1] + 7.5f) << c.type << " " << i;
            EXPECT_EQ(rf(p + 8), 7.0f);
        }
    }
}

TEST_F(GridTest, ProbeExampleAndRounding) {
    point(kP, 100, 200, 0);
    point(kS, 2, 0, 0);
    kit::plant_f32(kV, {0, -1});
    kit::fill(kT, 120, 0);
    kit::plant32(kN, {5});
    kit::call(0xA9700, {0, kP, kS, kV, 0, kT, kPr, kN});
    // With direction (0, -1) the pull-back adds 30 to y, 185 to 215, while the step of 2 shows
    // only in the x of t.
    const float t[3][2] = {{102, 185}, {88, 185}, {116, 185}}, p[3][2] = {{100, 215}, {86, 215}, {114, 215}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rf(kT + 12u * i), t[i][0]);
        EXPECT_EQ(rf(kT + 12u * i + 4), t[i][1]);
        EXPECT_EQ(rf(kPr + 12u * i), p[i][0]);
        EXPECT_EQ(rf(kPr + 12u * i + 4), p[i][1]);
    }
    // Each stepped coordinate comes from the one before it.
    point(kP, 0.1f, 0, 0);
    point(kS, 0, 0, 0);
    kit::plant_f32(kV, {0, 0});
    kit::call(0xA9700, {0, kP, kS, kV, 1, kT, kPr, kN});
    // 0.1f + 15 rounds away low bits that subtracting 15 cannot restore, so computing this probe
    // directly from x would give different bits.
    EXPECT_EQ(bits(rf(kPr + 12)), bits((0.1f + 15.0f) - 15.0f));
    EXPECT_EQ(bits(rf(kPr + 24)), bits(((0.1f + 15.0f) - 15.0f) - 15.0f));
}

// A type past 7 builds no probes and leaves the count alone, but the step and pull-back still run
// over as many probes as the count already says.
TEST_F(GridTest, ProbeTypeOutsideTheTable) {
    for (uint32_t type : {8u, 127u, 0xFFu}) {
        point(kP, 100, 200, 0);
        point(kS, 1, 2, 0);
        kit::plant_f32(kV, {1, 0});
        kit::fill(kT, 120, 0);
        kit::fill(kPr, 120, 0);
        // The count is an input here: two zeroed probes are processed and the third slot stays as
        // it was.
        kit::plant32(kN, {2});
        kit::call(0xA9700, {0, kP, kS, kV, type, kT, kPr, kN});
        EXPECT_EQ(psp_read32(kN), 2u);
        EXPECT_EQ(rf(kT), 1.0f);           // the existing zero probe moved by the step
        EXPECT_EQ(rf(kPr + 12), -30.0f);   // and pulled back
        EXPECT_EQ(psp_read32(kT + 24), 0u); // beyond the count nothing
        // With a count of 0 the loop has nothing to do, so the first target keeps its 0x11 fill.
        kit::plant32(kN, {0});
        kit::fill(kT, 120, 0x11);
        kit::call(0xA9700, {0, kP, kS, kV, type, kT, kPr, kN});
        EXPECT_EQ(psp_read32(kT), 0x11111111u);
    }
}

} // namespace
