/*
 * Runs the helpers that stand in for guest multiply, divide, shift and float-conversion
 * instructions on chosen inputs and compares raw 32-bit results. Division and multiplication leave
 * their answers in psp_cpu's lo and hi, which are read back after the call, while shifts, bit
 * counts and conversions return theirs. Negative expectations are written as casts to uint32_t, so
 * the comparison is on bits.
 */
#include "guest_kit.h"

#include <limits>

namespace {

// lo is the expected quotient and hi the expected remainder, both as bit patterns, so one struct
// serves the signed and the unsigned test.
struct DivCase {
    uint32_t a, b, lo, hi;
};

// Dividing by zero or INT_MIN by -1 is undefined in C++, so psp_div has to answer those cases
// itself. The remainder takes the dividend's sign: -7 / 2 gives lo = -3 and hi = -1, since -3 * 2
// - 1 = -7.
TEST(Arith, SignedDivisionNeverTraps) {
    const DivCase cases[] = {
        {7, 2, 3, 1},
        {(uint32_t)-7, 2, (uint32_t)-3, (uint32_t)-1},   // truncates toward zero
        {7, (uint32_t)-2, (uint32_t)-3, 1},
        {5, 0, 0xFFFFFFFFu, 5},                          // dividend >= 0: lo = -1
        {0, 0, 0xFFFFFFFFu, 0},
        {(uint32_t)-5, 0, 1, (uint32_t)-5},              // negative dividend: lo = 1
        {0x80000000u, 0xFFFFFFFFu, 0x80000000u, 0},      // INT_MIN / -1
        {0x80000000u, 1, 0x80000000u, 0},
    };
    for (const auto& c : cases) {
        psp_div(c.a, c.b);
        EXPECT_EQ(psp_cpu.lo, c.lo) << c.a << " / " << c.b;
        EXPECT_EQ(psp_cpu.hi, c.hi) << c.a << " % " << c.b;
    }
}

TEST(Arith, UnsignedDivisionNeverTraps) {
    const DivCase cases[] = {
        {7, 2, 3, 1},
        {0xFFFFFFFFu, 2, 0x7FFFFFFFu, 1},
        {0x80000000u, 0xFFFFFFFFu, 0, 0x80000000u},
        {9, 0, 0xFFFFFFFFu, 9},
    };
    for (const auto& c : cases) {
        psp_divu(c.a, c.b);
        EXPECT_EQ(psp_cpu.lo, c.lo);
        EXPECT_EQ(psp_cpu.hi, c.hi);
    }
}

// The steps from the third product on share one running hi:lo value, so their order matters.
TEST(Arith, MultiplyAndAccumulateUseHiLo) {
    psp_mult(0xFFFFFFFFu, 2); // -1 * 2
    EXPECT_EQ(psp_cpu.hi, 0xFFFFFFFFu);
    EXPECT_EQ(psp_cpu.lo, 0xFFFFFFFEu);
    psp_multu(0xFFFFFFFFu, 2);
    EXPECT_EQ(psp_cpu.hi, 1u);
    EXPECT_EQ(psp_cpu.lo, 0xFFFFFFFEu);
    // (-2^31) squared is 2^62, which puts a single bit in hi and seeds the accumulator for the
    // next two steps.
    psp_mult(0x80000000u, 0x80000000u);
    EXPECT_EQ(psp_hilo(), 0x4000000000000000ull);
    psp_madd(0xFFFFFFFFu, 1); // adds -1
    EXPECT_EQ(psp_hilo(), 0x3FFFFFFFFFFFFFFFull);
    // Taken as unsigned, the product is 0xFFFFFFFF and is subtracted; a signed reading would
    // subtract -1 and give 0x4000000000000000.
    psp_msubu(0xFFFFFFFFu, 1);
    EXPECT_EQ(psp_hilo(), 0x3FFFFFFF00000000ull);
    psp_set_hilo(0);
    psp_msub(1, 1); // wraps below zero
    EXPECT_EQ(psp_hilo(), 0xFFFFFFFFFFFFFFFFull);
    psp_maddu(1, 1);
    EXPECT_EQ(psp_hilo(), 0u);
}

// A C++ shift by 32 or more is undefined, so the count is reduced first: 33 & 31 = 1 and 63 & 31 =
// 31.
TEST(Arith, ShiftCountsAreMaskedToFiveBits) {
    EXPECT_EQ(psp_sll(1, 33), 2u);
    EXPECT_EQ(psp_sll(1, 32), 1u);
    EXPECT_EQ(psp_srl(0x80000000u, 63), 1u);
    EXPECT_EQ(psp_sra(0x80000000u, 31), 0xFFFFFFFFu);
    EXPECT_EQ(psp_sra(0x80000000u, 32), 0x80000000u);
    EXPECT_EQ(psp_rotr(0x12345678u, 8), 0x78123456u);
    EXPECT_EQ(psp_rotr(0x12345678u, 40), 0x78123456u);
    EXPECT_EQ(psp_clz(0), 32u);
    EXPECT_EQ(psp_clz(1), 31u);
    EXPECT_EQ(psp_clo(0xFFFFFFFFu), 32u);
    EXPECT_EQ(psp_clo(0xF0000000u), 4u);
    EXPECT_EQ(psp_slt(0xFFFFFFFFu, 0), 1u);
    EXPECT_EQ(psp_slt(0, 0xFFFFFFFFu), 0u);
}

struct CvtCase {
    float in;
    uint32_t trunc, floor, ceil, round;
};

// Out-of-range input and NaN give 0x7FFFFFFF even on the negative side, while -2^31 itself still
// fits and converts exactly.
TEST(Arith, FloatToIntegerFollowsTheFpu) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const CvtCase cases[] = {
        {1.5f, 1, 1, 2, 2},
        {2.5f, 2, 2, 3, 2}, // ties to even
        {-1.5f, (uint32_t)-1, (uint32_t)-2, (uint32_t)-1, (uint32_t)-2},
        {-2.5f, (uint32_t)-2, (uint32_t)-3, (uint32_t)-2, (uint32_t)-2},
        {-0.4f, 0, (uint32_t)-1, 0, 0},
        {0.5f, 0, 0, 1, 0},
        {-2147483648.0f, 0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u},
        {2147483648.0f, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu},
        {-2147483904.0f, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu},
        {inf, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu},
        {-inf, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu},
        {nan, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu},
        {16777216.0f, 16777216u, 16777216u, 16777216u, 16777216u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(psp_trunc_w_s(c.in), c.trunc) << c.in;
        EXPECT_EQ(psp_floor_w_s(c.in), c.floor) << c.in;
        EXPECT_EQ(psp_ceil_w_s(c.in), c.ceil) << c.in;
        EXPECT_EQ(psp_round_w_s(c.in), c.round) << c.in;
    }
}

TEST(Arith, CvtRoundsAsTheControlWordSays) {
    psp_cpu_reset();
    const uint32_t expected[4] = {2, 1, 2, 1}; // nearest, zero, +inf, -inf for 1.5
    for (uint32_t mode = 0; mode < 4; ++mode) {
        // The condition bit is set beside the mode to show that it does not disturb the choice of
        // rounding.
        psp_cpu.fcr31 = PSP_FCR31_CC | mode;
        EXPECT_EQ(psp_cvt_w_s(1.5f), expected[mode]) << mode;
    }
}

TEST(Arith, BitMovesKeepEveryBit) {
    EXPECT_EQ(psp_f2u(psp_u2f(0x7FC01234u)), 0x7FC01234u); // a NaN payload survives
    EXPECT_EQ(psp_f2u(-0.0f), 0x80000000u);
    EXPECT_EQ(psp_u2f(0x3F800000u), 1.0f);
}

} // namespace
