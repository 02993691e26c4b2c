// Translation, scaling and rotation of the current matrix, each applied in
// the matrix's own space (current = current x T): the sprite code places,
// turns and sizes every object this way after a push and an identity load.
#include "guest/gfx/matrix/matrix.h"
#include "guest/crt/exports.h"

namespace {

void flag_current_mode() { psp_write32(mtx_changed_addr(psp_read32(MTX_CURRENT_MODE)), 1); }

} // namespace

// ---- translate: a0 = x, y, z --------------------------------------------------------

// Column 3 gains column 0 x x + column 1 x y + column 2 x z. Everything is
// read before the first write, so a vector inside the matrix is read old.
// The four sums go through a 16-byte frame.
void psp_func_000DB90C() {
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t p = psp_read32(MTX_CURRENT);
    const uint32_t v = r[PSP_A0];
    const float x = psp_read_f32(v), y = psp_read_f32(v + 4), z = psp_read_f32(v + 8);
    float m[16];
    for (uint32_t e = 0; e < 16; ++e) m[e] = psp_read_f32(p + 4 * e);
    r[PSP_SP] -= 16;
    const uint32_t sp = r[PSP_SP];
    for (uint32_t i = 0; i < 4; ++i) {
        const float s = (m[i] * x + m[4 + i] * y) + m[8 + i] * z;
        psp_write_f32(sp + 4 * i, s);
    }
    flag_current_mode();
    if (p == 0) {
        mtx_refuse(MTX_REFUSE_NO_MATRIX, v, p);
    } else {
        static const uint32_t k_order[4] = {3, 0, 1, 2};
        for (uint32_t i : k_order) psp_write_f32(p + 4 * (12 + i), psp_read_f32(sp + 4 * i) + m[12 + i]);
    }
    r[PSP_SP] += 16;
    psp_return();
}

// ---- scale: a0 = x, y, z -----------------------------------------------------------

// The first three entries of columns 0 to 2 times x, y and z; the component
// is read anew for every product. Elements 3, 7, 11 and column 3 stay.
void psp_func_000DBA0C() {
    const uint32_t p = psp_read32(MTX_CURRENT);
    const uint32_t v = psp_cpu.gpr[PSP_A0];
    if (p == 0) {
        mtx_refuse(MTX_REFUSE_NO_MATRIX, v, p);
        flag_current_mode();
        psp_return();
        return;
    }
    for (uint32_t col = 0; col < 3; ++col) {
        for (uint32_t row = 0; row < 3; ++row) {
            const uint32_t at = p + 4 * (4 * col + row);
            psp_write_f32(at, psp_read_f32(at) * psp_read_f32(v + 4 * col));
            if (col == 0 && row == 1) flag_current_mode();
        }
    }
    psp_return();
}

// ---- rotation: a0 = angles about x, y, z (radians) -----------------------------------
//
// Frame of 240 bytes: sines of x, y, z at +64, cosines at +80, the product
// at +96 to +159, s0 at +176, ra at +180, f20 to f31 at +192. s0 keeps the
// angle pointer across the six maths calls.

namespace {

constexpr uint32_t kRotFrame = 240;
constexpr uint32_t kRotSin = 64, kRotCos = 80, kRotProduct = 96;
constexpr uint32_t kRotS0 = 176, kRotRa = 180, kRotF20 = 192;

// The six calls in order: sine and cosine of x, then of y, then of z. Each
// result is stored by the stage that follows its return point.
struct TrigCall {
    uint32_t fn;
    uint32_t angle;   // offset in the angle vector
    uint32_t ret;     // return point: stores f0 into slot
    uint32_t slot;    // frame offset of the result
};

const TrigCall k_trig_calls[6] = {
    {crt::SINF, 0, 0x000D8C80, kRotSin + 0},
    {crt::COSF, 0, 0x000D8C8C, kRotCos + 0},
    {crt::SINF, 4, 0x000D8C98, kRotSin + 4},
    {crt::COSF, 4, 0x000D8CA4, kRotCos + 4},
    {crt::SINF, 8, 0x000D8CB0, kRotSin + 8},
    {crt::COSF, 8, 0x000D8CBC, kRotCos + 8},
};

// R = Rx(x) Ry(y) Rz(z), each entry evaluated left to right as the game's
// code does; the entries of column j at 4j.. 4j+2.
void build_rotation(uint32_t sp, float rot[12]) {
    const float sx = psp_read_f32(sp + kRotSin), sy = psp_read_f32(sp + kRotSin + 4);
    const float sz = psp_read_f32(sp + kRotSin + 8);
    const float cx = psp_read_f32(sp + kRotCos), cy = psp_read_f32(sp + kRotCos + 4);
    const float cz = psp_read_f32(sp + kRotCos + 8);
    rot[0] = cy * cz;
    rot[1] = sz * cx + (sy * cz) * sx;
    rot[2] = ((-cz) * sy) * cx + sz * sx;
    rot[4] = (-sz) * cy;
    rot[5] = ((-sz) * sy) * sx + cx * cz;
    rot[6] = (sz * sy) * cx + cz * sx;
    rot[8] = sy;
    rot[9] = (-cy) * sx;
    rot[10] = cx * cy;
}

} // namespace

static void psp_body_000D8C38(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    uint32_t stage = 0;
    if (entry == 0x000D8C38) {
        r[PSP_SP] -= kRotFrame;
        const uint32_t sp = r[PSP_SP];
        psp_write32(sp + kRotRa, r[PSP_RA]);
        psp_write32(sp + kRotS0, r[PSP_S0]);
        r[PSP_S0] = r[PSP_A0];
        mtx_save_f20_f31(sp + kRotF20);
    } else {
        // A return point: store the result of the call it follows.
        while (k_trig_calls[stage].ret != entry) ++stage;
        psp_write_f32(r[PSP_SP] + k_trig_calls[stage].slot, psp_cpu.fpr[0]);
        ++stage;
    }
    for (; stage < 6; ++stage) {
        const TrigCall& c = k_trig_calls[stage];
        psp_cpu.fpr[12] = psp_read_f32(r[PSP_S0] + c.angle);
        r[PSP_RA] = c.ret;
        psp_call_guest_addr(c.fn, c.ret);
        if (psp_cpu.unwind) return;
        psp_write_f32(r[PSP_SP] + c.slot, psp_cpu.fpr[0]);
    }

    const uint32_t sp = r[PSP_SP];
    const uint32_t p = psp_read32(MTX_CURRENT);
    float rot[12];
    build_rotation(sp, rot);
    float m[16];
    for (uint32_t e = 0; e < 16; ++e) m[e] = psp_read_f32(p + 4 * e);
    for (uint32_t j = 0; j < 3; ++j) {
        for (uint32_t i = 0; i < 4; ++i) {
            const float v = (m[i] * rot[4 * j] + m[4 + i] * rot[4 * j + 1]) + m[8 + i] * rot[4 * j + 2];
            psp_write_f32(sp + kRotProduct + 4 * (4 * j + i), v);
        }
    }
    for (uint32_t i = 0; i < 4; ++i) psp_write32(sp + kRotProduct + 4 * (12 + i), psp_read32(p + 4 * (12 + i)));
    r[PSP_A2] = sp + kRotProduct;
    r[PSP_A3] = p;
    r[PSP_T0] = sp + kRotProduct + MTX_MATRIX_SIZE;
    psp_func_000D8FD8();
}

void psp_func_000D8C38() { psp_body_000D8C38(0x000D8C38); }
void psp_at_000D8C80() { psp_body_000D8C38(0x000D8C80); }
void psp_at_000D8C8C() { psp_body_000D8C38(0x000D8C8C); }
void psp_at_000D8C98() { psp_body_000D8C38(0x000D8C98); }
void psp_at_000D8CA4() { psp_body_000D8C38(0x000D8CA4); }
void psp_at_000D8CB0() { psp_body_000D8C38(0x000D8CB0); }
void psp_at_000D8CBC() { psp_body_000D8C38(0x000D8CBC); }

// Tail: a2 = source, a3 = destination, t0 = source end; copies, flags the
// current mode and leaves the rotation's frame.
void psp_func_000D8FD8() {
    uint32_t* const r = psp_cpu.gpr;
    if (mtx_copy_blocks(r[PSP_A2], r[PSP_A3], r[PSP_T0])) {
        r[PSP_A3] += r[PSP_T0] - r[PSP_A2];
        r[PSP_A2] = r[PSP_T0];
    }
    const uint32_t mode = psp_read32(MTX_CURRENT_MODE);
    const uint32_t sp = r[PSP_SP];
    r[PSP_RA] = psp_read32(sp + kRotRa);
    r[PSP_S0] = psp_read32(sp + kRotS0);
    mtx_restore_f20_f31(sp + kRotF20);
    r[PSP_SP] = sp + kRotFrame;
    psp_write32(mtx_changed_addr(mode), 1);
    psp_return();
}
