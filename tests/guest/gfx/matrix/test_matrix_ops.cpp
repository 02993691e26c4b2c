// Translation, scaling and rotation of the current matrix: bit for bit
// against a host reference with the same grouping, the local-space order of
// the operations, operands inside the matrix, the changed flag, the
// rotation's maths calls and its resumption after one of them.
#include "matrix_kit.h"
#include "guest/crt/exports.h"

#include <cmath>
#include <vector>

namespace {

using namespace mtx_kit;

constexpr uint32_t kTranslate = 0x000DB90C, kScale = 0x000DBA0C, kRotate = 0x000D8C38;

const Mat kGeneral = {0.5f, -1.25f, 3.0f, 0.125f, 2.0f, 0.75f, -0.5f, -0.25f,
                      -3.5f, 1.5f, 0.25f, 0.5f, 10.0f, -20.0f, 30.0f, 1.0f};

// ---- host references, grouped as the operations are ----------------------------

Mat ref_translate(Mat m, float x, float y, float z) {
    for (int i = 0; i < 4; ++i) m[12 + i] = ((m[i] * x + m[4 + i] * y) + m[8 + i] * z) + m[12 + i];
    return m;
}

// v may point into m: each product reads the component as it stands.
void ref_scale(Mat& m, const float* v) {
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) m[4 * col + row] = m[4 * col + row] * v[col];
}

Mat ref_rotate(const Mat& m, float ax, float ay, float az) {
    const float sx = std::sin(ax), cx = std::cos(ax), sy = std::sin(ay), cy = std::cos(ay);
    const float sz = std::sin(az), cz = std::cos(az);
    float r[12] = {};
    r[0] = cy * cz;
    r[1] = sz * cx + (sy * cz) * sx;
    r[2] = ((-cz) * sy) * cx + sz * sx;
    r[4] = (-sz) * cy;
    r[5] = ((-sz) * sy) * sx + cx * cz;
    r[6] = (sz * sy) * cx + cz * sx;
    r[8] = sy;
    r[9] = (-cy) * sx;
    r[10] = cx * cy;
    Mat out = m;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i)
            out[4 * j + i] = (m[i] * r[4 * j] + m[4 + i] * r[4 * j + 1]) + m[8 + i] * r[4 * j + 2];
    return out;
}

class MatrixOps : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        sine = &kit::fake(crt::SINF, 0, [] { psp_cpu.fpr[0] = std::sin(psp_cpu.fpr[12]); });
        cosine = &kit::fake(crt::COSF, 0, [] { psp_cpu.fpr[0] = std::cos(psp_cpu.fpr[12]); });
    }

    // Runs one operation on `m` in mode 1 with the other flags at 7; checks
    // the registers and that only mode 1's flag changed.
    Mat run(uint32_t fn, const Mat& m, uint32_t vector) {
        make_current(m, 1);
        for (uint32_t k : {0u, 2u, 3u}) psp_write32(mtx_changed_addr(k), 7);
        const Restores regs;
        kit::call(fn, {vector});
        regs.check();
        EXPECT_EQ(flags(), (std::array<uint32_t, 4>{7, 1, 7, 7}));
        EXPECT_EQ(psp_read32(MTX_CURRENT), kMatrix);
        return read_mat(kMatrix);
    }
    Mat run_vec(uint32_t fn, const Mat& m, float x, float y, float z) {
        plant_vec(kVector, x, y, z);
        return run(fn, m, kVector);
    }

    kit::Fake* sine = nullptr;
    kit::Fake* cosine = nullptr;
};

struct VecCase {
    const char* name;
    Mat m;
    float x, y, z;
};

const VecCase k_vec_cases[] = {
    {"identity", kIdentity, 3.0f, -4.0f, 5.5f},
    {"general, elements 3 7 11 set", kGeneral, 0.1f, 7.0f, -2.3f},
    {"no change", kGeneral, 0.0f, 0.0f, 0.0f},
    {"unit scale", kGeneral, 1.0f, 1.0f, 1.0f},
    {"infinite", kIdentity, INFINITY, 1.0f, 0.0f},
};

TEST_F(MatrixOps, TranslateMatchesTheReference) {
    for (const VecCase& c : k_vec_cases) {
        SCOPED_TRACE(c.name);
        expect_same(run_vec(kTranslate, c.m, c.x, c.y, c.z), ref_translate(c.m, c.x, c.y, c.z));
    }
    // On the identity: the translation itself, element 15 stays 1.
    const Mat t = run_vec(kTranslate, kIdentity, 3.0f, -4.0f, 5.5f);
    expect_same(t, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3.0f, -4.0f, 5.5f, 1});
    // Non-zero fourth entries of columns 0 to 2 reach element 15.
    EXPECT_NE(run_vec(kTranslate, kGeneral, 1.0f, 0.0f, 0.0f)[15], kGeneral[15]);
}

TEST_F(MatrixOps, ScaleMatchesTheReferenceAndKeepsTheRest) {
    for (const VecCase& c : k_vec_cases) {
        SCOPED_TRACE(c.name);
        Mat want = c.m;
        const float v[3] = {c.x, c.y, c.z};
        ref_scale(want, v);
        const Mat got = run_vec(kScale, c.m, c.x, c.y, c.z);
        expect_same(got, want);
        for (int e : {3, 7, 11, 12, 13, 14, 15}) EXPECT_EQ(bits(got[e]), bits(c.m[e])) << e;
    }
    expect_same(run_vec(kScale, kIdentity, 2.0f, 3.0f, 4.0f), {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1});
}

TEST_F(MatrixOps, AVectorInsideTheMatrixIsReadAsEachOperationSays) {
    // Translate reads everything first; the vector is elements 13 to 15.
    expect_same(run(kTranslate, kGeneral, kMatrix + 4 * 13),
                ref_translate(kGeneral, kGeneral[13], kGeneral[14], kGeneral[15]));
    // Scale reads the component anew for each product; the vector is
    // elements 0 to 2, which it changes on the way.
    Mat want = kGeneral;
    ref_scale(want, &want[0]);
    expect_same(run(kScale, kGeneral, kMatrix), want);
}

TEST_F(MatrixOps, OperationsApplyInLocalSpace) {
    plant_vec(kVector, 2.0f, 3.0f, 4.0f);
    plant_vec(kVector + 16, 1.0f, 0.0f, 0.0f);
    make_current(kIdentity);
    kit::call(kScale, {kVector});
    kit::call(kTranslate, {kVector + 16});
    EXPECT_EQ(read_mat(kMatrix)[12], 2.0f);  // the translation is scaled

    make_current(kIdentity);
    plant_vec(kVector + 16, 5.0f, -6.0f, 7.0f);
    kit::call(kTranslate, {kVector + 16});
    kit::call(kScale, {kVector});
    const Mat m = read_mat(kMatrix);
    EXPECT_EQ((std::array<float, 3>{m[12], m[13], m[14]}), (std::array<float, 3>{5.0f, -6.0f, 7.0f}));
}

struct RotCase {
    const char* name;
    Mat m;
    float x, y, z;
};

TEST_F(MatrixOps, RotationMatchesTheReferenceAndCarriesColumnThree) {
    Mat odd_column = kGeneral;
    odd_column[12] = -0.0f;
    std::memcpy(&odd_column[13], "\x01\x00\xC0\x7F", 4);  // a NaN with a payload
    const RotCase cases[] = {
        {"about x", kIdentity, 0.7f, 0.0f, 0.0f},
        {"all three", kGeneral, 0.3f, -1.1f, 2.5f},
        {"odd column 3", odd_column, -2.0f, 0.4f, 0.9f},
        {"large angles", kGeneral, 100.0f, -250.0f, 1e4f},
    };
    for (const RotCase& c : cases) {
        SCOPED_TRACE(c.name);
        kit::call_log().clear();
        sine->calls.clear();
        cosine->calls.clear();
        const Mat got = run_vec(kRotate, c.m, c.x, c.y, c.z);
        expect_same(got, ref_rotate(c.m, c.x, c.y, c.z));
        for (int e = 12; e < 16; ++e) EXPECT_EQ(bits(got[e]), bits(c.m[e])) << e;
        EXPECT_EQ(kit::call_log(), (std::vector<uint32_t>{crt::SINF, crt::COSF, crt::SINF, crt::COSF, crt::SINF,
                                                          crt::COSF}));
        ASSERT_EQ(sine->calls.size(), 3u);
        const float angles[3] = {c.x, c.y, c.z};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(sine->calls[i].fargs[0], angles[i]);
            EXPECT_EQ(cosine->calls[i].fargs[0], angles[i]);
        }
    }
    // About x alone on the identity: the maths library's values in place.
    const float a = 0.7f;
    const Mat x = run_vec(kRotate, kIdentity, a, 0.0f, 0.0f);
    EXPECT_EQ(x[5], std::cos(a));
    EXPECT_EQ(x[10], std::cos(a));
    EXPECT_EQ(x[6], std::sin(a));
    EXPECT_EQ(x[9], -std::sin(a));
    // No turn at all keeps every element's value.
    const Mat same = run_vec(kRotate, kGeneral, 0.0f, 0.0f, 0.0f);
    for (int e = 0; e < 16; ++e) EXPECT_EQ(same[e], kGeneral[e]) << e;
}

// Many angles, so that a different grouping of any entry shows in some
// rounding.
TEST_F(MatrixOps, RotationMatchesTheReferenceOverASweepOfAngles) {
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return ((float)(seed >> 8) / 16777216.0f - 0.5f) * 8.0f;
    };
    for (int i = 0; i < 200; ++i) {
        const float x = next(), y = next(), z = next();
        SCOPED_TRACE(testing::Message() << x << " " << y << " " << z);
        expect_same(run_vec(kRotate, kGeneral, x, y, z), ref_rotate(kGeneral, x, y, z));
        if (HasFailure()) break;
    }
}

TEST_F(MatrixOps, RotationsComposeInXYZOrder) {
    make_current(kGeneral);
    plant_vec(kVector, 0.4f, 0.0f, 0.0f);
    plant_vec(kVector + 16, 0.0f, -0.9f, 0.0f);
    plant_vec(kVector + 32, 0.0f, 0.0f, 1.3f);
    for (uint32_t off : {0u, 16u, 32u}) kit::call(kRotate, {kVector + off});
    const Mat steps = read_mat(kMatrix);
    const Mat once = ref_rotate(kGeneral, 0.4f, -0.9f, 1.3f);
    for (int e = 0; e < 16; ++e) EXPECT_NEAR(steps[e], once[e], 1e-5f) << e;
}

TEST_F(MatrixOps, RotationResumesAfterAMathsCall) {
    // Returned from the sine of y: the frame holds sine and cosine of x, f0
    // the sine of y, s0 the angles; the caller's registers are in the frame.
    make_current(kGeneral, 2);
    plant_vec(kVector, 0.3f, -1.1f, 2.5f);
    const uint32_t sp = kit::kStackTop - 240;
    kit::fill(sp, 240, 0xA5);
    kit::plant_f32(sp + 64, {std::sin(0.3f)});
    kit::plant_f32(sp + 80, {std::cos(0.3f)});
    psp_write32(sp + 176, 0x6E000000);  // s0
    psp_write32(sp + 180, 0);           // ra
    for (uint32_t i = 0; i < 12; ++i) kit::plant_f32(sp + 192 + 4 * i, {(float)i});
    psp_cpu.gpr[PSP_SP] = sp;
    psp_cpu.gpr[PSP_S0] = kVector;
    psp_cpu.fpr[0] = std::sin(-1.1f);
    kit::call_log().clear();
    kit::call(0x000D8C98);
    EXPECT_EQ(kit::call_log(), (std::vector<uint32_t>{crt::COSF, crt::SINF, crt::COSF}));
    expect_same(read_mat(kMatrix), ref_rotate(kGeneral, 0.3f, -1.1f, 2.5f));
    EXPECT_EQ(flags()[2], 1u);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
    EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x6E000000u);
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(psp_cpu.fpr[20 + i], (float)i);
}

TEST_F(MatrixOps, WritesThroughANullCurrentMatrixAreRefused) {
    plant_vec(kVector, 1.0f, 2.0f, 3.0f);
    uint32_t refused = 0;
    for (uint32_t fn : {kTranslate, kScale, kRotate}) {
        SCOPED_TRACE(fn);
        kit::fill(0, 64, 0x5A);
        psp_write32(MTX_CURRENT, 0);
        const Restores regs;
        kit::call(fn, {kVector});
        regs.check();
        EXPECT_EQ(kit::bytes(0, 64), std::vector<uint8_t>(64, 0x5A));
        EXPECT_EQ(mtx_refusals(MTX_REFUSE_NO_MATRIX), ++refused);
    }
}

} // namespace
