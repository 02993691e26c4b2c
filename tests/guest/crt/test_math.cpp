// The maths routines against the host's maths library, bit for bit, and the
// soft-double helpers on their proposed registers.
#include "guest/crt/crt.h"
#include "guest/register.h"
#include "guest_kit.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class CrtMath : public ::testing::Test {
protected:
    void SetUp() override {
        kit::setup();
        const GuestTable t = guest_crt_table();
        kit::expect_table_resolves(t.rows, t.count);
    }
    // f12, f13 in; f0 out; callee-saved registers checked.
    float callf(uint32_t address, float x, float y = 0.0f) {
        psp_cpu.fpr[12] = x;
        psp_cpu.fpr[13] = y;
        // Distinct values go into f20 to f31 before the snapshot is taken, so a routine that loses
        // or swaps one of them fails the comparison.
        for (int i = 20; i < 32; ++i) psp_cpu.fpr[i] = (float)i;
        psp_cpu.gpr[PSP_RA] = 0;
        const kit::Preserved before = kit::preserved();
        kit::call(address);
        EXPECT_TRUE(kit::preserved() == before);
        return psp_cpu.fpr[0];
    }
};

// Same bits, or both NaN (the payload of a NaN result is the library's).
void expect_same(float got, float want, float x) {
    // NaN never compares equal to itself, so it needs its own branch. The others are compared as
    // bits, which also tells -0.0 from 0.0.
    if (std::isnan(want)) EXPECT_TRUE(std::isnan(got)) << x;
    else EXPECT_EQ(psp_f2u(got), psp_f2u(want)) << x << " gave " << got << ", want " << want;
}

TEST_F(CrtMath, CosAndSinMatchTheHostLibrary) {
    // The list covers both zeros, values near multiples of pi/2, large values that need heavy
    // range reduction, a subnormal, and infinities and NaN, which give NaN.
    static const float inputs[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 3.14159265f, 1.5707964f, 6.2831855f,
                                   -12345.678f, 100.0f, 1e6f, 3.0e38f, 1e-40f, kInf, -kInf, kNaN};
    for (float x : inputs) {
        expect_same(callf(0xC1D7C, x), std::cos(x), x);
        expect_same(callf(0xC1E8C, x), std::sin(x), x);
    }
}

TEST_F(CrtMath, FmodfIsExactWithTheSignOfX) {
    constexpr float kTwoPi = 6.2831855f;
    // The pairs include a subnormal remainder, an infinite divisor that returns x unchanged, and
    // an infinite x or zero divisor that gives NaN.
    static const float pairs[][2] = {
        {7.0f, kTwoPi},   {-7.0f, kTwoPi},  {0.5f, kTwoPi},   {-0.0f, kTwoPi},   {kTwoPi, kTwoPi},
        {1e7f, kTwoPi},   {-3.5e9f, kTwoPi}, {12.5f, -3.0f},  {1e-40f, 3e-41f},  {5.0f, kInf},
        {kInf, kTwoPi},   {5.0f, 0.0f},     {kNaN, kTwoPi},   {5.0f, kNaN},
    };
    for (const auto& p : pairs) expect_same(callf(0xC1FA0, p[0], p[1]), std::fmod(p[0], p[1]), p[0]);
    // The remainder is zero here and must keep the sign of x, giving -0.0; a plain comparison with
    // 0.0f would not notice a lost sign.
    EXPECT_TRUE(std::signbit(callf(0xC1FA0, -kTwoPi, kTwoPi)));
}

TEST_F(CrtMath, SqrtfGivesTheStandardFallbackResults) {
    EXPECT_EQ(psp_f2u(callf(0xC2140, kInf)), psp_f2u(kInf));
    EXPECT_TRUE(std::isnan(callf(0xC2140, kNaN)));
    EXPECT_TRUE(std::isnan(callf(0xC2140, -1.0f)));
    EXPECT_EQ(callf(0xC2140, 6.25f), 2.5f);
    // The square root of -0.0 is -0.0, not NaN as for other negative input, and only a bit
    // comparison shows the sign.
    EXPECT_EQ(psp_f2u(callf(0xC2140, -0.0f)), psp_f2u(-0.0f));
}

uint64_t dbits(double d) { return std::bit_cast<uint64_t>(d); }

TEST_F(CrtMath, FloatToDoubleWidensExactlyIntoV0V1) {
    // The literal 16777217.0f already rounds to 16777216 as a float, and the expected value is
    // widened from that same float. 1e-45f is subnormal as a float but normal as a double.
    static const float inputs[] = {1.5f, -0.0f, 0.1f, FLT_MAX, FLT_MIN, 1e-45f, -kInf, 16777217.0f};
    for (float x : inputs) {
        psp_cpu.fpr[12] = x;
        kit::call(0xC4388);
        // v1 holds the high word and v0 the low one: 1.5 comes back as v1 = 0x3FF80000, v0 = 0.
        const uint64_t got = ((uint64_t)kit::reg(PSP_V1) << 32) | kit::reg(PSP_V0);
        EXPECT_EQ(got, dbits((double)x)) << x;
    }
}

TEST_F(CrtMath, DoubleFabsClearsOnlyBit63) {
    // The last two inputs have bits set in the low word, so a routine that changes v0 or rebuilds
    // a NaN would fail.
    static const uint64_t inputs[] = {dbits(-2.5), dbits(2.5), dbits(-0.0), 0xFFF8000000001234ull,
                                      0x8000000000000001ull};
    for (uint64_t v : inputs) {
        kit::call(0xC1D44, {(uint32_t)v, (uint32_t)(v >> 32)});
        EXPECT_EQ(kit::reg(PSP_V0), (uint32_t)v);
        EXPECT_EQ(kit::reg(PSP_V1), (uint32_t)(v >> 32) & 0x7FFFFFFFu);
    }
}

TEST_F(CrtMath, DoubleCompareGivesSignOfTheDifference) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x, y;
        int want;
    };
    // The close cases are the smallest subnormal against zero and two neighbouring doubles at 1.0,
    // where a comparison with any tolerance would answer 0.
    static const Case cases[] = {
        {1.0, 2.0, -1},   {2.0, 1.0, 1},      {3.25, 3.25, 0},          {-0.0, 0.0, 0},
        {-1e300, 1e-300, -1}, {4.9e-324, 0.0, 1}, {1.0000000000000002, 1.0, 1},
        // A distance of NaN is not below any limit.
        {nan, 1.0, 1},    {1.0, nan, 1},
    };
    for (const Case& c : cases) {
        const uint64_t x = dbits(c.x), y = dbits(c.y);
        // Each double takes two argument registers, low word first, so x fills a0 and a1 and y
        // fills a2 and a3.
        const int32_t got = (int32_t)kit::call(
            0xC4D94, {(uint32_t)x, (uint32_t)(x >> 32), (uint32_t)y, (uint32_t)(y >> 32)});
        // Only the sign of the result matters, so any positive value counts as 1 and any negative
        // one as -1.
        EXPECT_EQ((got > 0) - (got < 0), c.want) << c.x << " vs " << c.y;
    }
}

} // namespace
