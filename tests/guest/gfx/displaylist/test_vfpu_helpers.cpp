// The vector-unit helpers bit for bit against host references computed in
// the same single-precision steps: sums of products from term 0 up, angles
// turned into quarter turns by the unit's 2/pi and evaluated as the unit
// does. Matrices sit at 4-byte but not 16-byte aligned addresses, and every
// routine also runs with its output on top of an input.
#include "guest/gfx/displaylist/list_kit.h"

#include <array>
#include <cmath>

namespace {

using Mat = std::array<float, 16>;
using Vec = std::array<float, 4>;

// The blocks lie 0x100 bytes apart and a matrix takes 64, so filler remains on both sides of the
// output to reveal a stray write.
constexpr uint32_t kOut = 0x08800004, kA = 0x08800104, kB = 0x08800204, kV = 0x08800304;
// Both constants are given as bit patterns, since a differently rounded value would break the
// exact comparisons.
const float kTwoOverPi = std::bit_cast<float>(0x3F22F983u);
const float kQuarterTurn = std::bit_cast<float>(0x3FC90FDBu);

// Elements 3, 7 and 11 are not all zero in either matrix, so a routine that assumed a plain affine
// matrix would give different results.
const Mat kM1 = {0.5f, -1.25f, 3.0f, 0.125f, 2.5f, 0.75f, -0.3f, 1.0f,
                 -4.0f, 0.1f, 1.5f, -0.2f, 10.0f, -20.5f, 30.25f, 1.0f};
const Mat kM2 = {1.1f, 0.2f, -0.3f, 0.0f, -0.7f, 2.2f, 0.9f, 0.4f,
                 0.33f, -1.9f, 0.8f, 0.05f, 7.0f, 0.6f, -5.5f, 0.9f};
// The fourth component is 0.7 and not 1, which shows whether it really takes part.
const Vec kV1 = {1.5f, -2.25f, 3.125f, 0.7f};

Mat identity() {
    Mat m{};
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    return m;
}
// Float addition is not associative, so summing in another order can change the last bit and fail
// the comparison.
float dot4(const float* row_terms, const float* v) { // terms in index order
    float s = 0.0f;
    for (int k = 0; k < 4; ++k) s = s + row_terms[k] * v[k];
    return s;
}
// Matrices are stored by columns, so row i is made of elements i, 4 + i, 8 + i and 12 + i.
Vec ref_transform(const Mat& a, const Vec& v) {
    Vec out;
    for (int i = 0; i < 4; ++i) {
        const float row[4] = {a[i], a[4 + i], a[8 + i], a[12 + i]};
        out[i] = dot4(row, v.data());
    }
    return out;
}
// Each column of b is transformed by a, so the product applies b first and a second.
Mat ref_product(const Mat& a, const Mat& b) {
    Mat out;
    for (int j = 0; j < 4; ++j) {
        const Vec col = {b[4 * j], b[4 * j + 1], b[4 * j + 2], b[4 * j + 3]};
        const Vec t = ref_transform(a, col);
        for (int i = 0; i < 4; ++i) out[4 * j + i] = t[i];
    }
    return out;
}
Mat ref_rotation(float angle) {
    // The angle is scaled to quarter turns and back again, rounding each time. Calling cosf on the
    // angle directly could differ in the last bit.
    const float q = angle * kTwoOverPi;
    const float c = cosf(q * kQuarterTurn), s = sinf(q * kQuarterTurn);
    Mat r = identity();
    r[0] = c, r[1] = s, r[4] = -s, r[5] = c;
    return r;
}

void put(uint32_t at, const float* f, size_t n) {
    for (size_t i = 0; i < n; ++i) psp_write_f32(at + 4 * (uint32_t)i, f[i]);
}
// Results are compared as raw words, which allows no tolerance and tells -0 from 0.
template <size_t N>
std::array<uint32_t, N> bits_at(uint32_t at) {
    std::array<uint32_t, N> out;
    for (size_t i = 0; i < N; ++i) out[i] = psp_read32(at + 4 * (uint32_t)i);
    return out;
}
template <size_t N>
std::array<uint32_t, N> bits(const std::array<float, N>& f) {
    std::array<uint32_t, N> out;
    for (size_t i = 0; i < N; ++i) out[i] = std::bit_cast<uint32_t>(f[i]);
    return out;
}

class VfpuHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        kit::setup();
        ASSERT_EQ(list_kit::register_displaylist(), 0);
        // The fill spans the inputs as well as the output, so it has to come before the three
        // puts.
        kit::fill(kOut - 4, 0x400, 0xA5);
        put(kA, kM1.data(), 16);
        put(kB, kM2.data(), 16);
        put(kV, kV1.data(), 4);
    }
    // Calls with a0 = output and checks v0 and the registers callers keep.
    void run(uint32_t fn, uint32_t out, uint32_t a1, uint32_t a2, float f12 = 0.0f) {
        psp_cpu.fpr[12] = f12;
        const kit::Preserved before = kit::preserved();
        EXPECT_EQ(kit::call(fn, {out, a1, a2}), out);
        EXPECT_TRUE(kit::preserved() == before);
    }
};

TEST_F(VfpuHelpers, IdentityTransformAndProduct) {
    run(0x000CD5E0, kOut, 0, 0);
    EXPECT_EQ(bits_at<16>(kOut), bits(identity()));
    EXPECT_EQ(psp_read32(kOut - 4), 0xA5A5A5A5u);
    // The words just before and just after the 64 output bytes must still hold the filler.
    EXPECT_EQ(psp_read32(kOut + 64), 0xA5A5A5A5u);

    run(0x000CD6B4, kOut, kA, kV);
    EXPECT_EQ(bits_at<4>(kOut), bits(ref_transform(kM1, kV1)));

    run(0x000CD72C, kOut, kA, kB);
    EXPECT_EQ(bits_at<16>(kOut), bits(ref_product(kM1, kM2)));

    // A translation applied to (1, 2, 3, 1).
    Mat t = identity();
    // The translation sits in elements 12 to 14, so x becomes 1 + 10, y 2 + 20 and z 3 + 30.
    t[12] = 10, t[13] = 20, t[14] = 30;
    const Vec v = {1, 2, 3, 1};
    put(kA, t.data(), 16);
    put(kV, v.data(), 4);
    run(0x000CD6B4, kOut, kA, kV);
    EXPECT_EQ(bits_at<4>(kOut), bits(Vec{11, 22, 33, 1}));
}

TEST_F(VfpuHelpers, ScaleAndTranslation) {
    run(0x000CD76C, kOut, kA, 0, 2.5f);
    Mat scaled;
    // The scale reaches all sixteen elements, including the last row and the translation.
    for (int i = 0; i < 16; ++i) scaled[i] = kM1[i] * 2.5f;
    EXPECT_EQ(bits_at<16>(kOut), bits(scaled));
    EXPECT_EQ(psp_cpu.gpr[PSP_T0], std::bit_cast<uint32_t>(2.5f));

    run(0x000CD808, kOut, kA, kV);
    Mat moved = kM1;
    // The vector is added to the translation column: 10 + 1.5 gives 11.5 and -20.5 - 2.25 gives
    // -22.75.
    for (int r = 0; r < 3; ++r) moved[12 + r] = kM1[12 + r] + kV1[r];
    moved[15] = kV1[3]; // replaced, not added
    EXPECT_EQ(bits_at<16>(kOut), bits(moved));
}

TEST_F(VfpuHelpers, RotationAboutZ) {
    for (float angle : {0.0f, 1.5707964f, -0.6f, 3.14159274f, 12.0f}) {
        SCOPED_TRACE(angle);
        put(kA, kM1.data(), 16);
        run(0x000CD83C, kOut, kA, 0, angle);
        // The rotation stands on the left of the product, so it acts after the input matrix. With
        // address 0 in place of a matrix, the output is the rotation alone.
        EXPECT_EQ(bits_at<16>(kOut), bits(ref_product(ref_rotation(angle), kM1)));
        run(0x000CD83C, kOut, 0, 0, angle);
        EXPECT_EQ(bits_at<16>(kOut), bits(ref_rotation(angle)));
    }
    // A quarter turn of the identity, to single-precision rounding.
    put(kA, identity().data(), 16);
    run(0x000CD83C, kOut, kA, 0, 1.5707964f);
    const Mat expect = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // A tolerance is needed because the rounded angle is not exactly a quarter turn, so its cosine
    // is tiny but not zero.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(psp_read_f32(kOut + 4 * i), expect[i], 1e-6f) << i;
    // Without a matrix the unit keeps the scaled angle and 2/pi.
    run(0x000CD83C, kOut, 0, 0, 0.75f);
    EXPECT_EQ(std::bit_cast<uint32_t>(psp_cpu.vfpu[psp_vfpu_reg(0x04)]), std::bit_cast<uint32_t>(0.75f * kTwoOverPi));
    EXPECT_EQ(std::bit_cast<uint32_t>(psp_cpu.vfpu[psp_vfpu_reg(0x24)]), 0x3F22F983u);
}

TEST_F(VfpuHelpers, CosineAndSine) {
    for (float angle : {0.0f, 0.5f, -2.0f, 3.14159274f, 100.0f}) {
        SCOPED_TRACE(angle);
        // The products are taken from left to right, which repeats the two roundings of
        // ref_rotation.
        const float q = angle * kTwoOverPi * kQuarterTurn;
        psp_cpu.fpr[12] = angle;
        kit::call(0x000CE304);
        EXPECT_EQ(std::bit_cast<uint32_t>(psp_cpu.fpr[0]), std::bit_cast<uint32_t>(cosf(q)));
        // The argument is loaded again so that the sine does not depend on what the cosine routine
        // left in the register.
        psp_cpu.fpr[12] = angle;
        kit::call(0x000CE4CC);
        EXPECT_EQ(std::bit_cast<uint32_t>(psp_cpu.fpr[0]), std::bit_cast<uint32_t>(sinf(q)));
    }
    psp_cpu.fpr[12] = 0.0f;
    kit::call(0x000CE304);
    EXPECT_EQ(psp_cpu.fpr[0], 1.0f);
    psp_cpu.fpr[12] = 3.14159274f;
    kit::call(0x000CE304);
    EXPECT_NEAR(psp_cpu.fpr[0], -1.0f, 1e-6f);
}

// The output on top of either input gives what separate memory gives.
TEST_F(VfpuHelpers, OutputMayAliasAnInput) {
    struct Case {
        uint32_t fn;
        bool on_second; // output = a2 instead of a1
    };
    for (const Case c : {Case{0x000CD6B4, true}, Case{0x000CD72C, false}, Case{0x000CD72C, true},
                         Case{0x000CD76C, false}, Case{0x000CD808, false}, Case{0x000CD808, true},
                         Case{0x000CD83C, false}}) {
        SCOPED_TRACE(c.fn * 2 + c.on_second);
        // The previous case wrote its output over an input, so memory and inputs are restored
        // before each case.
        SetUp();
        const uint32_t a2 = c.fn == 0x000CD72C ? kB : kV;
        // The run with separate output comes first, because the second run destroys one of its
        // inputs. The 0.8 matters only to the routines that take a scale or an angle.
        run(c.fn, kOut, kA, a2, 0.8f);
        const auto separate = bits_at<16>(kOut);
        const uint32_t out = c.on_second ? a2 : kA;
        run(c.fn, out, kA, a2, 0.8f);
        // The transform writes four words, so only those are compared; the other routines write a
        // whole matrix.
        if (c.fn == 0x000CD6B4) {
            EXPECT_EQ(bits_at<4>(out), (std::array<uint32_t, 4>{separate[0], separate[1], separate[2], separate[3]}));
        } else {
            EXPECT_EQ(bits_at<16>(out), separate);
        }
    }
}

} // namespace
