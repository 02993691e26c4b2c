// Segment intersection with the tolerance across an axis-parallel first
// segment.
#include "grid_kit.h"

using namespace gk;

namespace {

struct CrossCase {
    float a[2], b[2], p[2], q[2];
    uint32_t v0;
    float x, y; // NAN: out not written (checked by marker)
};

TEST_F(GridTest, IntersectionTable) {
    const CrossCase cases[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, 1, 1, 1},
        {{0, 0}, {1, 1}, {0, 2}, {2, 0}, 1, 1, 1},          // at the first segment's end
        {{0, 0}, {0.5f, 0.5f}, {0, 2}, {2, 0}, 0, 1, 1},    // beyond it: written, 0
        {{0, 0}, {1, 0}, {0, 1}, {1, 1}, 0, NAN, NAN},       // parallel
        {{0, 0}, {0, 0}, {0, 1}, {1, 1}, 0, NAN, NAN},       // no length
        {{1, 0}, {1, 4}, {0, 0}, {2.1f, 2.1f}, 1, 1, 1},
        {{1, 0}, {1, 4}, {0, 0}, {0.5f, 0.5f}, 0, 1, 1},    // beyond the second segment
        // A horizontal first segment and a point on it.
        {{0, 3}, {4, 3}, {1, 0}, {1, 5}, 1, 1, 3},
        {{NAN, 0}, {1, 1}, {0, 1}, {1, 0}, 0, NAN, NAN},
    };
    for (const CrossCase& c : cases) {
        const uint32_t A = kPts, B = kPts + 12, P = kPts + 24, Q = kPts + 36, out = kPts + 48;
        point(A, c.a[0], c.a[1]);
        point(B, c.b[0], c.b[1]);
        point(P, c.p[0], c.p[1]);
        point(Q, c.q[0], c.q[1]);
        kit::fill(out, 8, 0xEE);
        kit::set_args({0, A, B, P, Q, out});
        Sentinels s({PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1}, {});
        EXPECT_EQ(kit::call(0xAA504), c.v0) << c.a[0] << "," << c.b[0];
        if (std::isnan(c.x) && c.v0 == 0 && !std::isnan(c.a[0])) {
            EXPECT_EQ(psp_read32(out), 0xEEEEEEEEu);
        } else if (!std::isnan(c.a[0])) {
            EXPECT_EQ(rf(out), c.x);
            EXPECT_EQ(rf(out + 4), c.y);
        }
        expect_kept(s, {PSP_V0, PSP_A0}, {0, 1, 2, 3, 4, 12, 13, 14, 15, 16, 17, 18, 19});
    }
}

TEST_F(GridTest, ToleranceOnlyAcrossTheFirstSegment) {
    const uint32_t A = kPts, B = kPts + 12, P = kPts + 24, Q = kPts + 36, out = kPts + 48;
    auto cross = [&](float ax, float ay, float bx, float by, float px, float py, float qx, float qy) {
        point(A, ax, ay);
        point(B, bx, by);
        point(P, px, py);
        point(Q, qx, qy);
        return kit::call(0xAA504, {0, A, B, P, Q, out});
    };
    // First segment x = 1 (vertical); the second line crosses y = 2 at x
    // slightly beside it: within 0.1 counts, beyond does not.
    EXPECT_EQ(cross(1, 0, 1, 4, 1.05f, 0, 1.05f, 4), 0u); // parallel
    EXPECT_EQ(cross(1, 0, 1, 4, 0, 2, 1.05f, 2), 1u);     // meets at x = 1, in both
    EXPECT_EQ(cross(1.05f, 0, 1.05f, 4, 0, 2, 1.0f, 2), 0u); // x = 1.05 beyond PQ's exact box
    EXPECT_EQ(cross(1.0f, 0, 1.0f, 4, 0, 2, 2, 2), 1u);
    // Horizontal first segment y = 2: a meeting point 0.05 above still on it.
    EXPECT_EQ(cross(0, 2, 4, 2, 1, 2.05f, 1, 3), 0u);   // second segment misses y = 2 exactly
    EXPECT_EQ(cross(0, 2, 4, 2, 1, 0, 1, 3), 1u);
}

TEST_F(GridTest, IntersectionAtTheNumberedReturn) {
    // The return-0 entry answers 0 and returns like the body.
    psp_cpu.gpr[PSP_V0] = 7;
    EXPECT_EQ(kit::call(0xAA854), 0u);
}

} // namespace
