// The orthographic projection and the view matrix, multiplied into the
// current matrix from the right; the frame set-up loads them every frame
// into modes 0 and 1.
#include "guest/gfx/matrix/matrix.h"
#include "guest/crt/exports.h"

// ---- orthographic projection: f12 to f17 = left, right, bottom, top, near, far ------
//
// Frame of 192 bytes: the product at +64 to +127, f20 to f31 at +144.

namespace {

constexpr uint32_t kOrthoFrame = 192;
constexpr uint32_t kOrthoProduct = 64;
constexpr uint32_t kOrthoF20 = 144;

} // namespace

static void psp_body_000D97DC(uint32_t) {
    uint32_t* const r = psp_cpu.gpr;
    const float* const f = psp_cpu.fpr;
    r[PSP_SP] -= kOrthoFrame;
    const uint32_t sp = r[PSP_SP];
    mtx_save_f20_f31(sp + kOrthoF20);

    const float l = f[12], rt = f[13], b = f[14], t = f[15], n = f[16], fa = f[17];
    const float width = rt - l, height = t - b, depth = fa - n;
    const float depth_sum = fa + n, width_sum = rt + l, height_sum = t + b;
    const float one = psp_read_f32(MTX_ORTHO_ONE);
    const float depth_factor = psp_read_f32(MTX_ORTHO_DEPTH);
    const float dx = one / width, dy = one / height, dz = one / depth;
    const float o0 = dx + dx, o5 = dy + dy, o10 = dz * depth_factor;
    const float o12 = (-width_sum) * dx, o13 = (-height_sum) * dy, o14 = (-depth_sum) * dz;

    const uint32_t p = psp_read32(MTX_CURRENT);
    float m[16];
    for (uint32_t e = 0; e < 16; ++e) m[e] = psp_read_f32(p + 4 * e);
    const uint32_t out = sp + kOrthoProduct;
    for (uint32_t i = 0; i < 4; ++i) {
        psp_write_f32(out + 4 * i, m[i] * o0);
        psp_write_f32(out + 4 * (4 + i), m[4 + i] * o5);
        psp_write_f32(out + 4 * (8 + i), m[8 + i] * o10);
        psp_write_f32(out + 4 * (12 + i), ((m[i] * o12 + m[4 + i] * o13) + m[8 + i] * o14) + m[12 + i]);
    }
    r[PSP_A3] = out;
    r[PSP_A2] = p;
    r[PSP_T0] = out + MTX_MATRIX_SIZE;
    psp_func_000D9AF8();
}

void psp_func_000D97DC() { psp_body_000D97DC(0x000D97DC); }

// Tail: a3 = source, a2 = destination, t0 = source end; copies, flags the
// current mode, restores f20 to f31 and returns to ra.
void psp_func_000D9AF8() {
    uint32_t* const r = psp_cpu.gpr;
    if (mtx_copy_blocks(r[PSP_A3], r[PSP_A2], r[PSP_T0])) {
        r[PSP_A2] += r[PSP_T0] - r[PSP_A3];
        r[PSP_A3] = r[PSP_T0];
    }
    const uint32_t mode = psp_read32(MTX_CURRENT_MODE);
    mtx_restore_f20_f31(r[PSP_SP] + kOrthoF20);
    r[PSP_SP] += kOrthoFrame;
    psp_write32(mtx_changed_addr(mode), 1);
    psp_return();
}

// ---- view matrix: a0 = eye, a1 = centre, a2 = up ----------------------------------------
//
// Frame of 304 bytes, offsets below. s1 = eye and s0 = up throughout; from
// the second piece to the product f25 = 1.0 (the constant) and f19 = 0.0.
// Each length is the FPU square root, or the maths library's root when that
// gives NaN.

namespace {

constexpr uint32_t kViewFrame = 304;
constexpr uint32_t kViewM = 0;          // the view rotation, 16 floats
constexpr uint32_t kViewSide = 64;      // s
constexpr uint32_t kViewUp = 80;        // u
constexpr uint32_t kViewDir = 96;       // d
constexpr uint32_t kViewProduct = 128;  // P = C x M, 16 floats
constexpr uint32_t kViewHeld = 208;     // C[13], C[14] during the product
constexpr uint32_t kViewZero = 224;     // f19 across the maths calls
constexpr uint32_t kViewS0 = 240, kViewS1 = 244, kViewRa = 248, kViewF20 = 256;
constexpr uint32_t kConstHigh = 0x000F0000;

float rd(uint32_t a) { return psp_read_f32(a); }
void wr(uint32_t a, float v) { psp_write_f32(a, v); }

// Length squared of the vector at a, in the game's grouping.
float sum_of_squares(float x, float y, float z) { return (x * x + y * y) + z * z; }

// Scales the vector at a by k unless k is 0.0 (a vector of infinite length
// stays as it was).
void scale_unless_zero(uint32_t a, float k) {
    if (k == psp_cpu.fpr[19]) return;
    wr(a, rd(a) * k);
    wr(a + 4, rd(a + 4) * k);
    wr(a + 8, rd(a + 8) * k);
}

} // namespace

static void psp_body_000D9B7C(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    float* const f = psp_cpu.fpr;
    for (;;) {
        const uint32_t sp = r[PSP_SP];
        switch (entry) {
        case 0x000D9B7C: {
            r[PSP_SP] -= kViewFrame;
            const uint32_t fp = r[PSP_SP];
            psp_write32(fp + kViewS1, r[PSP_S1]);
            psp_write32(fp + kViewS0, r[PSP_S0]);
            psp_write32(fp + kViewRa, r[PSP_RA]);
            mtx_save_f20_f31(fp + kViewF20);
            r[PSP_S1] = r[PSP_A0];
            r[PSP_S0] = r[PSP_A2];
            const uint32_t eye = r[PSP_A0], centre = r[PSP_A1];
            for (uint32_t i = 0; i < 3; ++i) wr(fp + kViewDir + 4 * i, rd(eye + 4 * i) - rd(centre + 4 * i));
            const float q = sum_of_squares(rd(fp + kViewDir), rd(fp + kViewDir + 4), rd(fp + kViewDir + 8));
            const float len = psp_fsqrt(q);
            if (len != len) {
                f[12] = q;
                entry = 0x000DA21C;
                continue;
            }
            f[0] = len;
            r[PSP_V1] = kConstHigh;
            entry = 0x000D9C28;
            continue;
        }
        case 0x000DA21C:
            r[PSP_RA] = 0x000DA224;
            psp_call_guest_addr(crt::SQRTF, 0x000DA224);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        case 0x000DA224:
            r[PSP_V1] = kConstHigh;
            entry = 0x000D9C28;
            continue;

        case 0x000D9C28: {
            // f0 = length of d.
            f[25] = rd(r[PSP_V1] + 0x33B8);
            f[19] = 0.0f;
            const float k = f[25] / f[0];
            f[15] = rd(r[PSP_S0] + 8);
            scale_unless_zero(sp + kViewDir, k);
        }
            [[fallthrough]];
        case 0x000D9C6C: {
            // f15 = up.z. s = up x d, then u = d x s from the unscaled s.
            const uint32_t up = r[PSP_S0];
            const float ux = rd(up), uy = rd(up + 4), uz = f[15];
            const float dx = rd(sp + kViewDir), dy = rd(sp + kViewDir + 4), dz = rd(sp + kViewDir + 8);
            const float sx = dz * uy - uz * dy;
            const float sy = uz * dx - ux * dz;
            const float sz = ux * dy - uy * dx;
            wr(sp + kViewSide, sx);
            wr(sp + kViewSide + 4, sy);
            wr(sp + kViewSide + 8, sz);
            wr(sp + kViewUp, sz * dy - sy * dz);
            wr(sp + kViewUp + 4, dz * sx - dx * sz);
            wr(sp + kViewUp + 8, dx * sy - dy * sx);
            const float q = sum_of_squares(sx, sy, sz);
            const float len = psp_fsqrt(q);
            if (len != len) {
                f[3] = q;
                entry = 0x000DA204;
                continue;
            }
            f[4] = len;
            entry = 0x000D9D10;
            continue;
        }
        case 0x000DA204:
            f[12] = f[3];
            wr(sp + kViewZero, f[19]);
            r[PSP_RA] = 0x000DA210;
            psp_call_guest_addr(crt::SQRTF, 0x000DA210);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        case 0x000DA210:
            f[4] = f[0];
            f[19] = rd(sp + kViewZero);
            entry = 0x000D9D10;
            continue;

        case 0x000D9D10: {
            // f4 = length of s.
            const float k = f[25] / f[4];
            f[17] = rd(sp + kViewUp);
            scale_unless_zero(sp + kViewSide, k);
        }
            [[fallthrough]];
        case 0x000D9D4C: {
            // f17 = u.x.
            f[31] = rd(sp + kViewUp + 4);
            f[30] = rd(sp + kViewUp + 8);
            const float q = sum_of_squares(f[17], f[31], f[30]);
            const float len = psp_fsqrt(q);
            if (len != len) {
                f[12] = q;
                entry = 0x000DA1E8;
                continue;
            }
            f[0] = len;
            entry = 0x000D9D84;
            continue;
        }
        case 0x000DA1E8:
            wr(sp + kViewZero, f[19]);
            r[PSP_RA] = 0x000DA1F0;
            psp_call_guest_addr(crt::SQRTF, 0x000DA1F0);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        case 0x000DA1F0:
            f[17] = rd(sp + kViewUp);
            f[31] = rd(sp + kViewUp + 4);
            f[30] = rd(sp + kViewUp + 8);
            f[19] = rd(sp + kViewZero);
            entry = 0x000D9D84;
            continue;

        case 0x000D9D84: {
            // f0 = length of u, f17 f31 f30 = u.
            const float k = f[25] / f[0];
            f[5] = rd(sp + kViewSide);
            if (k != f[19]) {
                f[17] = f[17] * k;
                f[31] = f[31] * k;
                f[30] = f[30] * k;
                wr(sp + kViewUp, f[17]);
                wr(sp + kViewUp + 4, f[31]);
                wr(sp + kViewUp + 8, f[30]);
            }
        }
            [[fallthrough]];
        case 0x000D9DB4: {
            // f5 = s.x. M has the rows s, u, d; P = C x M with column 3 of C
            // carried over (M[15] taken as one).
            const float zero = f[19];
            const float mm[16] = {f[5], rd(sp + kViewUp), rd(sp + kViewDir), zero,
                                  rd(sp + kViewSide + 4), rd(sp + kViewUp + 4), rd(sp + kViewDir + 4), zero,
                                  rd(sp + kViewSide + 8), rd(sp + kViewUp + 8), rd(sp + kViewDir + 8), zero,
                                  zero, zero, zero, f[25]};
            for (uint32_t e = 0; e < 16; ++e) wr(sp + kViewM + 4 * e, mm[e]);
            const uint32_t c = psp_read32(MTX_CURRENT);
            float cm[16];
            for (uint32_t e = 0; e < 16; ++e) cm[e] = rd(c + 4 * e);
            wr(sp + kViewHeld, cm[13]);
            wr(sp + kViewHeld + 4, cm[14]);
            for (uint32_t col = 0; col < 4; ++col) {
                for (uint32_t row = 0; row < 4; ++row) {
                    const float last = col == 3 ? cm[12 + row] : cm[12 + row] * mm[4 * col + 3];
                    const float v = ((cm[row] * mm[4 * col] + cm[4 + row] * mm[4 * col + 1]) +
                                     cm[8 + row] * mm[4 * col + 2]) + last;
                    wr(sp + kViewProduct + 4 * (4 * col + row), v);
                }
            }
            r[PSP_A2] = c;
            r[PSP_A3] = sp + kViewProduct;
            r[PSP_T0] = sp + kViewProduct + MTX_MATRIX_SIZE;
            r[PSP_T1] = MTX_GLOBALS_HIGH;
            entry = 0x000DA070;
            continue;
        }

        default: { // 0x000DA070
            if (mtx_copy_blocks(r[PSP_A3], r[PSP_A2], r[PSP_T0])) {
                r[PSP_A2] += r[PSP_T0] - r[PSP_A3];
                r[PSP_A3] = r[PSP_T0];
            }
            const uint32_t eye = r[PSP_S1];
            const float tx = -rd(eye), ty = -rd(eye + 4), tz = -rd(eye + 8);
            const uint32_t c = psp_read32(MTX_CURRENT);
            if (c == 0) {
                mtx_refuse(MTX_REFUSE_NO_MATRIX, eye, c);
            } else {
                for (uint32_t row = 0; row < 4; ++row) {
                    const float moved = (rd(c + 4 * row) * tx + rd(c + 4 * (4 + row)) * ty) +
                                        rd(c + 4 * (8 + row)) * tz;
                    wr(c + 4 * (12 + row), rd(c + 4 * (12 + row)) + moved);
                }
            }
            psp_write32(mtx_changed_addr(psp_read32(MTX_CURRENT_MODE)), 1);
            r[PSP_RA] = psp_read32(sp + kViewRa);
            r[PSP_S1] = psp_read32(sp + kViewS1);
            r[PSP_S0] = psp_read32(sp + kViewS0);
            mtx_restore_f20_f31(sp + kViewF20);
            r[PSP_SP] = sp + kViewFrame;
            psp_return();
            return;
        }
        }
    }
}

void psp_func_000D9B7C() { psp_body_000D9B7C(0x000D9B7C); }
void psp_at_000DA21C() { psp_body_000D9B7C(0x000DA21C); }
void psp_at_000DA224() { psp_body_000D9B7C(0x000DA224); }
void psp_func_000D9C28() { psp_body_000D9B7C(0x000D9C28); }
void psp_at_000D9C6C() { psp_body_000D9B7C(0x000D9C6C); }
void psp_at_000DA204() { psp_body_000D9B7C(0x000DA204); }
void psp_at_000DA210() { psp_body_000D9B7C(0x000DA210); }
void psp_func_000D9D10() { psp_body_000D9B7C(0x000D9D10); }
void psp_at_000D9D4C() { psp_body_000D9B7C(0x000D9D4C); }
void psp_at_000DA1E8() { psp_body_000D9B7C(0x000DA1E8); }
void psp_at_000DA1F0() { psp_body_000D9B7C(0x000DA1F0); }
void psp_func_000D9D84() { psp_body_000D9B7C(0x000D9D84); }
void psp_at_000D9DB4() { psp_body_000D9B7C(0x000D9DB4); }
void psp_func_000DA070() { psp_body_000D9B7C(0x000DA070); }
