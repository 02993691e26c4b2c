// VFPU arithmetic, constants, rotation and the matrix library's operations,
// plus the FPU square root. Single precision throughout: every product and
// every sum is rounded before the next step (the build forbids contraction),
// since the game's results must match the unit's bit for bit. A sum of
// products starts with its first product, not with +0.0: the unit's sum of
// negative zeros is -0.0, which an added +0.0 would turn into +0.0.
#include "runtime/guest.h"

#include <bit>

namespace {

// Quarter turns to radians; the product is rounded to single before sinf or
// cosf sees it, which is why cos(1.0) is a tiny negative number, not 0.
constexpr float kQuarterTurn = std::bit_cast<float>(0x3FC90FDBu);

constexpr uint32_t kConstantCount = 20;
const uint32_t kConstants[kConstantCount] = {
    0x00000000, // 0
    0x7F7FFFFF, // largest finite single
    0x3FB504F3, // sqrt(2)
    0x3F3504F3, // sqrt(1/2)
    0x3F906EBB, // 2/sqrt(pi)
    0x3F22F983, // 2/pi
    0x3EA2F984, // 1/pi, one ulp above the nearest single: the unit's own bits
    0x3F490FDB, // pi/4
    0x3FC90FDB, // pi/2
    0x40490FDB, // pi
    0x402DF854, // e
    0x3FB8AA3B, // log2(e)
    0x3EDE5BD9, // log10(e)
    0x3F317218, // ln(2)
    0x40135D8E, // ln(10)
    0x40C90FDB, // 2*pi
    0x3F060A92, // pi/6
    0x3E9A209B, // log10(2)
    0x40549A78, // log2(10)
    0x3F5DB3D7, // sqrt(3)/2
};

constexpr uint32_t kRefusalLogLimit = 8;
uint32_t g_refusals;

// A size outside 1..4 would address elements the operand does not have;
// such a call changes nothing.
bool size_ok(const char* helper, uint32_t n) {
    if (n >= 1 && n <= 4) return true;
    if (g_refusals++ < kRefusalLogLimit) psp_log("corvandel: vfpu %s with size %u ignored\n", helper, n);
    return false;
}

float quarter_sin(float x) { return sinf(x * kQuarterTurn); }
float quarter_cos(float x) { return cosf(x * kQuarterTurn); }

float get(uint32_t index) { return psp_cpu.vfpu[index]; }
void set(uint32_t index, float v) { psp_cpu.vfpu[index] = v; }

void read_vec(uint32_t q, uint32_t n, float out[4]) {
    for (uint32_t i = 0; i < n; ++i) out[i] = get(psp_vfpu_vec(q, n, i));
}
void write_vec(uint32_t q, uint32_t n, const float in[4]) {
    for (uint32_t i = 0; i < n; ++i) set(psp_vfpu_vec(q, n, i), in[i]);
}

// Matrix elements as raw bits, so that copies keep NaN payloads.
void read_mtx(uint32_t q, uint32_t n, uint32_t out[4][4]) {
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < n; ++j) out[i][j] = psp_f2u(get(psp_vfpu_mtx(q, i, j)));
}
void write_mtx(uint32_t q, uint32_t n, const uint32_t in[4][4]) {
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < n; ++j) set(psp_vfpu_mtx(q, i, j), psp_u2f(in[i][j]));
}

template <typename Op>
void elementwise(const char* helper, uint32_t d, uint32_t s, uint32_t t, uint32_t n, Op op) {
    if (!size_ok(helper, n)) return;
    float a[4], b[4], r[4];
    read_vec(s, n, a);
    read_vec(t, n, b);
    for (uint32_t i = 0; i < n; ++i) r[i] = op(a[i], b[i]);
    write_vec(d, n, r);
}

} // namespace

void psp_vadd(uint32_t d, uint32_t s, uint32_t t, uint32_t n) {
    elementwise("vadd", d, s, t, n, [](float a, float b) { return a + b; });
}

void psp_vmul(uint32_t d, uint32_t s, uint32_t t, uint32_t n) {
    elementwise("vmul", d, s, t, n, [](float a, float b) { return a * b; });
}

void psp_vunary(uint32_t code, uint32_t d, uint32_t s, uint32_t n) {
    float (*f)(float) = nullptr;
    if (code == 8) f = quarter_sin;
    else if (code == 9) f = quarter_cos;
    if (!f) {
        // No other unary operation is translated to this helper; computing
        // something else would silently corrupt the destination.
        if (g_refusals++ < kRefusalLogLimit) psp_log("corvandel: vfpu unary code %u ignored\n", code);
        return;
    }
    if (!size_ok("vunary", n)) return;
    float v[4];
    read_vec(s, n, v);
    for (uint32_t i = 0; i < n; ++i) v[i] = f(v[i]);
    write_vec(d, n, v);
}

void psp_vcst(uint32_t d, uint32_t index, uint32_t n) {
    if (!size_ok("vcst", n)) return;
    const float c = psp_u2f(index < kConstantCount ? kConstants[index] : 0);
    const float v[4] = {c, c, c, c};
    write_vec(d, n, v);
}

void psp_vrot(uint32_t d, uint32_t s, uint32_t code, uint32_t n) {
    if (!size_ok("vrot", n)) return;
    const float a = get(psp_vfpu_reg(s));
    float sine = quarter_sin(a);
    const float cosine = quarter_cos(a);
    if (code & 0x10) sine = psp_u2f(psp_f2u(sine) ^ 0x80000000u);
    const uint32_t p = code & 3, q = (code >> 2) & 3;
    float v[4];
    for (uint32_t i = 0; i < 4; ++i) v[i] = p == q ? sine : 0.0f;
    v[q] = sine;
    v[p] = cosine;
    write_vec(d, n, v);
}

void psp_vidt(uint32_t d, uint32_t n) {
    if (!size_ok("vidt", n)) return;
    const uint32_t one = n == 2 ? (d & 1) : (d & 3);
    float v[4];
    for (uint32_t i = 0; i < 4; ++i) v[i] = i == one ? 1.0f : 0.0f;
    write_vec(d, n, v);
}

void psp_vmidt(uint32_t d, uint32_t n) {
    if (!size_ok("vmidt", n)) return;
    uint32_t m[4][4];
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 4; ++j) m[i][j] = i == j ? 0x3F800000u : 0;
    write_mtx(d, n, m);
}

void psp_vmmov(uint32_t d, uint32_t s, uint32_t n) {
    if (!size_ok("vmmov", n)) return;
    uint32_t m[4][4];
    read_mtx(s, n, m);
    write_mtx(d, n, m);
}

void psp_vmscl(uint32_t d, uint32_t s, uint32_t t, uint32_t n) {
    if (!size_ok("vmscl", n)) return;
    const float scale = get(psp_vfpu_reg(t));
    uint32_t m[4][4];
    read_mtx(s, n, m);
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < n; ++j) m[i][j] = psp_f2u(psp_u2f(m[i][j]) * scale);
    write_mtx(d, n, m);
}

void psp_vmmul(uint32_t d, uint32_t s, uint32_t t, uint32_t n) {
    if (!size_ok("vmmul", n)) return;
    uint32_t a[4][4], b[4][4], r[4][4];
    read_mtx(s, n, a);
    read_mtx(t, n, b);
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = 0; j < n; ++j) {
            float sum = psp_u2f(a[j][0]) * psp_u2f(b[i][0]);
            for (uint32_t k = 1; k < n; ++k) {
                const float product = psp_u2f(a[j][k]) * psp_u2f(b[i][k]);
                sum = sum + product;
            }
            r[i][j] = psp_f2u(sum);
        }
    }
    write_mtx(d, n, r);
}

void psp_vtfm(uint32_t d, uint32_t s, uint32_t t, uint32_t n) {
    if (!size_ok("vtfm", n)) return;
    uint32_t m[4][4];
    float v[4], r[4];
    read_mtx(s, n, m);
    read_vec(t, n, v);
    for (uint32_t i = 0; i < n; ++i) {
        float sum = psp_u2f(m[i][0]) * v[0];
        for (uint32_t j = 1; j < n; ++j) {
            const float product = psp_u2f(m[i][j]) * v[j];
            sum = sum + product;
        }
        r[i] = sum;
    }
    write_vec(d, n, r);
}

float psp_fsqrt(float x) {
    if (x <= 0.0f) return 0.0f;
    if (std::isinf(x) || std::isnan(x)) return std::bit_cast<float>(0x7FC00000u);
    // Fixed step count and no early exit: far from 1 the iteration stops
    // well short of the root, and the game sees exactly that value.
    float b = (1.0f + x) * 0.5f;
    for (int step = 0; step < 23; ++step) b = (x / b + b) * 0.5f;
    return b;
}
