// The orthographic projection and the view matrix: bit for bit against a
// host reference with the same single-precision steps (the runtime's FPU
// square root, the maths library's root where that gives NaN), the game's
// own calls, products from the right, degenerate input, and the view
// matrix resuming after one of its maths calls.
#include "matrix_kit.h"
#include "guest/crt/exports.h"

#include <cmath>
#include <vector>

namespace {

using namespace mtx_kit;

constexpr uint32_t kOrtho = 0x000D97DC, kView = 0x000D9B7C;
constexpr uint32_t kEye = kVector, kCentre = kVector + 16, kUp = kVector + 32;

const Mat kGeneral = {0.5f, -1.25f, 3.0f, 0.125f, 2.0f, 0.75f, -0.5f, -0.25f,
                      -3.5f, 1.5f, 0.25f, 0.5f, 10.0f, -20.0f, 30.0f, 1.0f};

struct Vec3 {
    float x, y, z;
};

// ---- host references ---------------------------------------------------------------

struct Bounds {
    float l, r, b, t, n, f;
};

Mat ref_ortho(const Mat& m, const Bounds& o, float one = 1.0f, float depth_factor = -2.0f) {
    const float dx = one / (o.r - o.l), dy = one / (o.t - o.b), dz = one / (o.f - o.n);
    const float o0 = dx + dx, o5 = dy + dy, o10 = dz * depth_factor;
    const float o12 = (-(o.r + o.l)) * dx, o13 = (-(o.t + o.b)) * dy, o14 = (-(o.f + o.n)) * dz;
    Mat p{};
    for (int i = 0; i < 4; ++i) {
        p[i] = m[i] * o0;
        p[4 + i] = m[4 + i] * o5;
        p[8 + i] = m[8 + i] * o10;
        p[12 + i] = ((m[i] * o12 + m[4 + i] * o13) + m[8 + i] * o14) + m[12 + i];
    }
    return p;
}

struct ViewRef {
    Mat result;
    float d[3], s[3], u_raw[3];  // d and s normalised, u before its scaling
    int fallbacks = 0;           // lengths taken from the maths library
};

// The maths library's square root as the fake at its address answers it.
float maths_root(float q) { return std::sqrt(q); }
float (*g_maths_root)(float) = maths_root;

float length_of(const float v[3], int& fallbacks) {
    const float q = (v[0] * v[0] + v[1] * v[1]) + v[2] * v[2];
    float l = psp_fsqrt(q);
    if (l != l) {
        ++fallbacks;
        l = g_maths_root(q);
    }
    return l;
}

void normalise(float v[3], int& fallbacks) {
    const float k = 1.0f / length_of(v, fallbacks);
    if (k == 0.0f) return;
    for (int i = 0; i < 3; ++i) v[i] = v[i] * k;
}

ViewRef ref_view(const Mat& c, Vec3 eye, Vec3 centre, Vec3 up) {
    ViewRef out;
    float* d = out.d;
    float* s = out.s;
    d[0] = eye.x - centre.x;
    d[1] = eye.y - centre.y;
    d[2] = eye.z - centre.z;
    normalise(d, out.fallbacks);
    s[0] = d[2] * up.y - up.z * d[1];
    s[1] = up.z * d[0] - up.x * d[2];
    s[2] = up.x * d[1] - up.y * d[0];
    float u[3] = {s[2] * d[1] - s[1] * d[2], d[2] * s[0] - d[0] * s[2], d[0] * s[1] - d[1] * s[0]};
    std::memcpy(out.u_raw, u, sizeof u);
    normalise(s, out.fallbacks);
    normalise(u, out.fallbacks);
    const Mat m = {s[0], u[0], d[0], 0, s[1], u[1], d[1], 0, s[2], u[2], d[2], 0, 0, 0, 0, 1};
    Mat p{};
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            const float last = col == 3 ? c[12 + row] : c[12 + row] * m[4 * col + 3];
            p[4 * col + row] =
                ((c[row] * m[4 * col] + c[4 + row] * m[4 * col + 1]) + c[8 + row] * m[4 * col + 2]) + last;
        }
    }
    const float tx = -eye.x, ty = -eye.y, tz = -eye.z;
    for (int row = 0; row < 4; ++row) p[12 + row] = p[12 + row] + ((p[row] * tx + p[4 + row] * ty) + p[8 + row] * tz);
    out.result = p;
    return out;
}

// A deterministic spread of values in (-range, range).
struct Spread {
    uint32_t seed;
    float next(float range) {
        seed = seed * 1103515245u + 12345u;
        return ((float)(seed >> 8) / 16777216.0f - 0.5f) * 2.0f * range;
    }
};

class Projection : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        g_maths_root = maths_root;
        sqrt_fake = &kit::fake(crt::SQRTF, 0, [] { psp_cpu.fpr[0] = g_maths_root(psp_cpu.fpr[12]); });
    }

    // Each operation in mode 3 with the other flags at 7; the registers
    // every callee keeps are checked.
    Mat ortho(const Mat& m, const Bounds& o) {
        make_current(m, 3);
        for (uint32_t k : {0u, 1u, 2u}) psp_write32(mtx_changed_addr(k), 7);
        float* f = psp_cpu.fpr;
        f[12] = o.l, f[13] = o.r, f[14] = o.b, f[15] = o.t, f[16] = o.n, f[17] = o.f;
        const Restores regs;
        kit::call(kOrtho);
        regs.check();
        EXPECT_EQ(flags(), (std::array<uint32_t, 4>{7, 7, 7, 1}));
        return read_mat(kMatrix);
    }
    Mat view(const Mat& m, Vec3 eye, Vec3 centre, Vec3 up) {
        make_current(m, 3);
        for (uint32_t k : {0u, 1u, 2u}) psp_write32(mtx_changed_addr(k), 7);
        plant_vec(kEye, eye.x, eye.y, eye.z);
        plant_vec(kCentre, centre.x, centre.y, centre.z);
        plant_vec(kUp, up.x, up.y, up.z);
        const Restores regs;
        kit::call(kView, {kEye, kCentre, kUp});
        regs.check();
        EXPECT_EQ(flags(), (std::array<uint32_t, 4>{7, 7, 7, 1}));
        // The arguments are only read.
        EXPECT_EQ(psp_read_f32(kEye + 8), eye.z);
        EXPECT_EQ(psp_read_f32(kUp + 4), up.y);
        return read_mat(kMatrix);
    }

    kit::Fake* sqrt_fake = nullptr;
};

const Bounds kGameBounds = {-3.75f, 3.75f, -2.13f, 2.13f, -10.0f, 1000.0f};

TEST_F(Projection, OrthoMatchesTheReference) {
    struct OrthoCase {
        const char* name;
        Mat m;
        Bounds o;
    };
    const OrthoCase cases[] = {
        {"game, identity", kIdentity, kGameBounds},
        {"game, general", kGeneral, kGameBounds},
        {"asymmetric", kGeneral, {-1.0f, 7.0f, 3.0f, -2.0f, 0.5f, 9.0f}},
        {"right = left", kGeneral, {2.0f, 2.0f, -1.0f, 1.0f, 0.0f, 1.0f}},
        {"all zero", kIdentity, {0, 0, 0, 0, 0, 0}},
    };
    for (const OrthoCase& c : cases) {
        SCOPED_TRACE(c.name);
        expect_same(ortho(c.m, c.o), ref_ortho(c.m, c.o));
    }
    Spread sp{77};
    for (int i = 0; i < 100 && !HasFailure(); ++i) {
        const Bounds o = {sp.next(50), sp.next(50), sp.next(50), sp.next(50), sp.next(50), sp.next(2000)};
        expect_same(ortho(kGeneral, o), ref_ortho(kGeneral, o));
    }
}

TEST_F(Projection, OrthoOfTheGameOnTheIdentity) {
    const Mat m = ortho(kIdentity, kGameBounds);
    EXPECT_FLOAT_EQ(m[0], 2.0f / 7.5f);
    EXPECT_FLOAT_EQ(m[5], 2.0f / 4.26f);
    EXPECT_FLOAT_EQ(m[10], -2.0f / 1010.0f);
    EXPECT_FLOAT_EQ(m[14], -990.0f / 1010.0f);
    EXPECT_EQ(m[15], 1.0f);
    EXPECT_EQ(m[12], 0.0f);
    EXPECT_EQ(m[13], 0.0f);
    // Symmetric bounds make the x and y translations -0.0, which shows on a
    // translation column of -0.0.
    Mat negative_zero = kIdentity;
    negative_zero[12] = negative_zero[13] = -0.0f;
    const Mat z = ortho(negative_zero, kGameBounds);
    EXPECT_EQ(bits(z[12]), 0x80000000u);
    EXPECT_EQ(bits(z[13]), 0x80000000u);
    for (int e : {1, 2, 3, 4, 6, 7, 8, 9, 11}) EXPECT_EQ(m[e], 0.0f) << e;
    // On another matrix the old translation changes only by the depth term.
    const Mat g = ortho(kGeneral, kGameBounds);
    const float o14 = (-(kGameBounds.f + kGameBounds.n)) * (1.0f / (kGameBounds.f - kGameBounds.n));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g[12 + i], kGeneral[8 + i] * o14 + kGeneral[12 + i]) << i;
}

TEST_F(Projection, OrthoReadsItsConstantsFromTheModule) {
    kit::plant_f32(MTX_ORTHO_ONE, {0.5f, -3.0f});
    expect_same(ortho(kGeneral, kGameBounds), ref_ortho(kGeneral, kGameBounds, 0.5f, -3.0f));
}

TEST_F(Projection, ViewOfTheGameIsATranslationByMinusFive) {
    const Mat m = view(kIdentity, {0, 0, 5}, {0, 0, 0}, {0, 1, 0});
    expect_same(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5.0f, 1});
    EXPECT_TRUE(sqrt_fake->calls.empty());
}

TEST_F(Projection, ViewMatchesTheWorkedExample) {
    const Mat m = view(kIdentity, {1, 2, 3}, {4, -1, 0.5f}, {0, 1, 0});
    const Mat want = {0.640184f, 0.468006f, -0.609208f, 0, 0, 0.793011f, 0.609208f, 0,
                      0.768221f, -0.390005f, 0.507673f, 0, -2.944848f, -0.884012f, -2.132227f, 1};
    for (int e = 0; e < 16; ++e) EXPECT_NEAR(m[e], want[e], 2e-6f) << e;
    // The length of up and the distance to the centre change nothing beyond
    // rounding.
    const Mat longer = view(kIdentity, {1, 2, 3}, {7, -4, -2}, {0, 7, 0});
    for (int e = 0; e < 16; ++e) EXPECT_NEAR(longer[e], m[e], 2e-6f) << e;
}

TEST_F(Projection, ViewMatchesTheReference) {
    struct ViewCase {
        const char* name;
        Mat m;
        Vec3 eye, centre, up;
        int fallbacks;
    };
    const ViewCase cases[] = {
        {"worked example", kIdentity, {1, 2, 3}, {4, -1, 0.5f}, {0, 1, 0}, 0},
        {"from the right", kGeneral, {1, 2, 3}, {4, -1, 0.5f}, {0.2f, 1, -0.3f}, 0},
        {"eye at the centre", kGeneral, {1, 1, 1}, {1, 1, 1}, {0, 1, 0}, 2},
        {"up along the view", kIdentity, {0, 0, 5}, {0, 0, 0}, {0, 0, 2}, 0},
        {"NaN argument", kIdentity, {NAN, 0, 5}, {0, 0, 0}, {0, 1, 0}, 3},
        {"infinite lengths", kIdentity, {1e20f, 0, 0}, {0, 0, 0}, {0, 1, 0}, 3},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        sqrt_fake->calls.clear();
        const ViewRef want = ref_view(c.m, c.eye, c.centre, c.up);
        EXPECT_EQ(want.fallbacks, c.fallbacks);
        expect_same(view(c.m, c.eye, c.centre, c.up), want.result);
        EXPECT_EQ(sqrt_fake->calls.size(), (size_t)c.fallbacks);
    }
    Spread sp{4242};
    for (int i = 0; i < 200 && !HasFailure(); ++i) {
        const Vec3 eye = {sp.next(20), sp.next(20), sp.next(20)};
        const Vec3 centre = {sp.next(20), sp.next(20), sp.next(20)};
        const Vec3 up = {sp.next(2), sp.next(2), sp.next(2)};
        expect_same(view(kGeneral, eye, centre, up), ref_view(kGeneral, eye, centre, up).result);
    }
}

// A NaN from the FPU root (here of sums that overflow to +inf: those of d
// and of u) is replaced by whatever the maths library's root answers: an
// answer of 8 scales d by 1/8, which an unscaled or NaN length would not give.
TEST_F(Projection, ANaNLengthTakesTheMathsLibrarysRoot) {
    g_maths_root = [](float q) { return std::isinf(q) ? 8.0f : std::sqrt(q); };
    const Vec3 eye = {1e20f, 0, 0}, centre = {0, 0, 0}, up = {0, 1, 0};
    const ViewRef want = ref_view(kIdentity, eye, centre, up);
    EXPECT_EQ(want.fallbacks, 2);
    EXPECT_EQ(want.d[0], 1.25e19f);
    expect_same(view(kIdentity, eye, centre, up), want.result);
    ASSERT_EQ(sqrt_fake->calls.size(), 2u);
    for (const kit::FakeCall& c : sqrt_fake->calls) EXPECT_TRUE(std::isinf(c.fargs[0]));
}

TEST_F(Projection, DegenerateViewsEndAllNaNAndStillFlag) {
    const Vec3 cases[][3] = {
        {{1, 2, 3}, {1, 2, 3}, {0, 1, 0}},  // eye at the centre
        {{0, 0, 5}, {0, 0, 0}, {0, 0, 1}},  // up parallel to the view
    };
    for (const auto& c : cases) {
        const Mat m = view(kIdentity, c[0], c[1], c[2]);
        for (int e = 0; e < 16; ++e) EXPECT_TRUE(std::isnan(m[e])) << e;
    }
}

TEST_F(Projection, ViewResumesAfterTheLastMathsCall) {
    // Returned from the maths library's root of u's length: the frame
    // holds normalised s and d, u unscaled, f19 at +224 and the caller's
    // registers; s1 = eye, s0 = up, f25 = 1.0.
    const Vec3 eye = {1, 2, 3}, centre = {4, -1, 0.5f}, up = {0.2f, 1, -0.3f};
    const ViewRef want = ref_view(kGeneral, eye, centre, up);
    make_current(kGeneral, 1);
    plant_vec(kEye, eye.x, eye.y, eye.z);
    const uint32_t sp = kit::kStackTop - 304;
    kit::fill(sp, 304, 0xA5);
    kit::plant_f32(sp + 64, {want.s[0], want.s[1], want.s[2]});
    kit::plant_f32(sp + 80, {want.u_raw[0], want.u_raw[1], want.u_raw[2]});
    kit::plant_f32(sp + 96, {want.d[0], want.d[1], want.d[2]});
    kit::plant_f32(sp + 224, {0.0f});
    psp_write32(sp + 240, 0x6E000000);  // s0
    psp_write32(sp + 244, 0x6E000001);  // s1
    psp_write32(sp + 248, 0);           // ra
    for (uint32_t i = 0; i < 12; ++i) kit::plant_f32(sp + 256 + 4 * i, {(float)i});
    psp_cpu.gpr[PSP_SP] = sp;
    psp_cpu.gpr[PSP_S1] = kEye;
    psp_cpu.gpr[PSP_S0] = kUp;
    psp_cpu.fpr[25] = 1.0f;
    psp_cpu.fpr[19] = 123.0f;  // reloaded from the frame
    psp_cpu.fpr[0] = std::sqrt((want.u_raw[0] * want.u_raw[0] + want.u_raw[1] * want.u_raw[1]) +
                               want.u_raw[2] * want.u_raw[2]);
    kit::call(0x000DA1F0);
    // The maths root equals the FPU root for this vector only to rounding,
    // so compare with the reference closely rather than bit for bit.
    const Mat m = read_mat(kMatrix);
    for (int e = 0; e < 16; ++e) EXPECT_NEAR(m[e], want.result[e], 1e-5f) << e;
    EXPECT_EQ(flags()[1], 1u);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
    EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x6E000000u);
    EXPECT_EQ(psp_cpu.gpr[PSP_S1], 0x6E000001u);
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(psp_cpu.fpr[20 + i], (float)i);
}

TEST_F(Projection, WritesThroughANullCurrentMatrixAreRefused) {
    kit::fill(0, 64, 0x5A);
    psp_write32(MTX_CURRENT, 0);
    plant_vec(kEye, 0, 0, 5);
    plant_vec(kCentre, 0, 0, 0);
    plant_vec(kUp, 0, 1, 0);
    psp_cpu.fpr[13] = 1.0f;
    kit::call(kOrtho);
    kit::call(kView, {kEye, kCentre, kUp});
    EXPECT_EQ(kit::bytes(0, 64), std::vector<uint8_t>(64, 0x5A));
    EXPECT_EQ(mtx_refusals(MTX_REFUSE_NO_MATRIX), 3u);  // the ortho copy, the view's copy and translation
}

} // namespace
