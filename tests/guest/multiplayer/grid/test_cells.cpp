// Cell lookup, cell corners, the perpendicular piece and the record index.
#include "grid_kit.h"

using namespace gk;

namespace {

// v0 is the whole 32-bit return register, so a negative cell is expected sign-extended: a stored
// -2 must come back as -2u.
struct LookupCase {
    float x, y;
    uint32_t v0;
};

TEST_F(GridTest, LookupInsideAndOutside) {
    set_cell(0, 0, 7);
    // Cells are 16 units wide and the last one is (33, 23), so 543.99 / 16 = 33.99 and 383.99 / 16
    // = 23.99 must still truncate into it.
    set_cell(33, 23, 9);
    set_cell(1, 1, -2);
    set_cell(33, 0, 5);
    const LookupCase cases[] = {
        {0, 0, 7}, {543.99f, 383.99f, 9}, {16, 16, -2u}, {543.9f, 0, 5}, {-0.0f, 0, 7},
        {544, 0, 1}, {0, 384, 1}, {-0.5f, 10, 1}, {10, -0.5f, 1}, {NAN, 0, 1}, {0, INFINITY, 1},
    };
    // Points off the grid answer 1. With 7 in cell (0, 0), a lookup that merely truncated -0.5 to
    // column 0 would answer 7 and fail here.
    for (const LookupCase& c : cases) {
        point(kPts, c.x, c.y);
        Sentinels s({PSP_A0, PSP_A1}, {});
        EXPECT_EQ(kit::call(0xA7E10, {kOwner, kPts}), c.v0) << c.x << "," << c.y;
        // The first list names the general registers the call may change, the second the float
        // registers; a change to another watched register fails the test.
        expect_kept(s, {PSP_V0, PSP_A0, PSP_A1, PSP_A2, PSP_A3}, {12, 13, 14, 15, 16});
    }
}

TEST_F(GridTest, LookupComparesSetTheFlag) {
    point(kPts, 5, NAN); // NaN y: not below 0, and not below 2^31 in its conversion
    kit::call(0xA7E10, {kOwner, kPts});
    EXPECT_FALSE(cc());
    // Here y really is below 0, so the comparison that rejects the point leaves the flag set.
    point(kPts, 10, -1);
    kit::call(0xA7E10, {kOwner, kPts});
    EXPECT_TRUE(cc());
}

TEST_F(GridTest, CornersByIndexKeepCornerZeroZ) {
    point(kPts, 1, 1, 3.5f);
    // The marker covers corners 1 to 3 (three points of 12 bytes), so their z matches only if the
    // call copies 3.5 from corner 0.
    kit::fill(kPts + 12, 36, 0xEE);
    Sentinels s({PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1, PSP_T2}, {});
    kit::call(0xA837C, {0, 33, 23, kPts, kPts + 12, kPts + 24, kPts + 36});
    // Cell (33, 23) starts at 33 * 16 = 528, 23 * 16 = 368 and ends 16 further on. Corners go left
    // to right, then down a row.
    const float want[4][3] = {{528, 368, 3.5f}, {544, 368, 3.5f}, {528, 384, 3.5f}, {544, 384, 3.5f}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) { EXPECT_EQ(rf(kPts + 12u * i + 4u * k), want[i][k]) << i << k; }
    expect_kept(s, {PSP_A0}, {12, 13, 14, 15});
}

// x0, y0 are the expected corner 0; the other three corners follow from it by adding 16.
struct CornerCase {
    float x, y;
    float x0, y0;
};

// The index is truncated toward zero and negative coordinates then lose 16: -3 / 16 gives 0, and 0
// * 16 - 16 = -16, while 40 / 16 gives 2 and a corner at 32.
TEST_F(GridTest, CornersOfTheCellHoldingAPoint) {
    const CornerCase cases[] = {
        {16, 16, 16, 16}, {-3, 20, -16, 16}, {40, -0.5f, 32, -16}, {543.9f, 0, 528, 0},
        // -16 and below: the negative word converts as unsigned, then 16 off.
        {-16, 0, 4294967296.0f * 16.0f - 16.0f, 0},
        {0, -1e12f, 0, 2147483648.0f * 16.0f - 16.0f},
    };
    for (const CornerCase& c : cases) {
        point(kPts, c.x, c.y);
        point(kPts + 12, 0, 0, -4.0f);
        Sentinels s({PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1}, {});
        kit::call(0xA8434, {0, kPts, kPts + 12, kPts + 24, kPts + 36, kPts + 48});
        // For the huge corners, near 2^35 and 2^36, adding 16 is lost in float rounding, so both
        // sides of the cell are expected to coincide.
        const float xs[4] = {c.x0, c.x0 + 16, c.x0, c.x0 + 16}, ys[4] = {c.y0, c.y0, c.y0 + 16, c.y0 + 16};
        for (int i = 0; i < 4; ++i) {
            const uint32_t p = kPts + 12 + 12u * i;
            EXPECT_EQ(rf(p), xs[i]) << c.x << " corner " << i;
            EXPECT_EQ(rf(p + 4), ys[i]) << c.y << " corner " << i;
            EXPECT_EQ(rf(p + 8), -4.0f);
        }
        expect_kept(s, {PSP_A0, PSP_T2, PSP_T3}, {12, 13, 14, 15, 16});
    }
}

// A and B span the segment and R is the point the perpendicular passes through; the last four
// values are the ends of the resulting piece.
struct PerpCase {
    float ax, ay, bx, by, rx, ry;
    float x0, y0, x1, y1;
};

// Both ends lie on the line through R with slope -dx / dy. For B (32, 16) and R (0, 0) the slope
// is -2, so x = 32 gives y = -64. Swapping A and B keeps the order of the ends and only alters the
// sign of zeros.
TEST_F(GridTest, PerpendicularThroughAPoint) {
    const PerpCase cases[] = {
        {0, 0, 16, 16, 8, 8, 0, 16, 16, 0},
        {16, 16, 0, 0, 8, 8, -0.0f, 16, 16, -0.0f},
        {0, 0, 16, 16, 5, 3, 0, 8, 16, -8},
        {0, 0, 32, 16, 0, 0, 0, 0, 32, -64},
    };
    for (const PerpCase& c : cases) {
        point(kPts, c.rx, c.ry);
        point(kPts + 12, c.ax, c.ay);
        point(kPts + 24, c.bx, c.by);
        Sentinels s({PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1}, {});
        kit::call(0xA7CDC, {0, kPts, kPts + 12, kPts + 24, kPts + 36, kPts + 48});
        // Bits are compared because -0.0 == 0.0 would hide a wrong sign of zero.
        EXPECT_EQ(bits(rf(kPts + 36)), bits(c.x0));
        EXPECT_EQ(bits(rf(kPts + 40)), bits(c.y0));
        EXPECT_EQ(bits(rf(kPts + 48)), bits(c.x1));
        EXPECT_EQ(bits(rf(kPts + 52)), bits(c.y1));
        expect_kept(s, {}, {12, 13, 14, 15, 16, 17, 18, 19});
    }
}

TEST_F(GridTest, PerpendicularOfAxisParallelSegmentsIsIeee) {
    // Horizontal AB divides by dy = 0: infinities; vertical AB by dx = 0.
    point(kPts, 5, 3);
    point(kPts + 12, 0, 0);
    point(kPts + 24, 16, 0);
    kit::call(0xA7CDC, {0, kPts, kPts + 12, kPts + 24, kPts + 36, kPts + 48});
    // Infinity and NaN both pass; what matters is that the division by zero is not replaced by a
    // finite number.
    EXPECT_TRUE(std::isinf(rf(kPts + 40)) || std::isnan(rf(kPts + 40)));
    point(kPts + 24, 0, 16);
    kit::call(0xA7CDC, {0, kPts, kPts + 12, kPts + 24, kPts + 36, kPts + 48});
    EXPECT_TRUE(std::isnan(rf(kPts + 36)) || std::isinf(rf(kPts + 36)));
}

TEST_F(GridTest, RecordByIndexAndZero) {
    // Two records exist, 8 bytes apart. Index 2 and the all-ones index, which is -1 when read as
    // signed, both answer 0.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0xF0170}, {1, 0xF0178}, {2, 0}, {0xFFFFFFFFu, 0}};
    for (auto [i, want] : cases) {
        Sentinels s({PSP_A1}, {});
        EXPECT_EQ(kit::call(0xA85F4, {0, i}), want);
        expect_kept(s, {PSP_V0, PSP_A0}, {});
    }
    Sentinels s({}, {});
    EXPECT_EQ(kit::call(0xA8610), 0u);
    expect_kept(s, {PSP_V0}, {});
    // With both lists empty, this call may not change a single watched register.
    Sentinels e({}, {});
    kit::call(0xA9CD0);
    expect_kept(e, {}, {});
}

} // namespace
