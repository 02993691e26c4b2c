// Matrix and trigonometry helpers on the vector unit: identity, transform,
// product, uniform scale, translation, rotation about z, cosine and sine.
// Matrices are 16 floats, four per column; every input is loaded into the
// unit before the output is stored, so the output may alias an input.
// Angles are radians, turned into the unit's quarter turns by 2/pi.
#include "guest/gfx/displaylist/displaylist.h"

namespace {

constexpr uint32_t kTwoOverPi = 5; // the unit's constant table

// VFPU register numbers: matrix m in column form, its columns, its rows in
// row form, and single elements.
constexpr uint32_t mtx(uint32_t m) { return m << 2; }
constexpr uint32_t mtx_rows(uint32_t m) { return 0x20 | (m << 2); }
constexpr uint32_t column(uint32_t m, uint32_t c) { return (m << 2) | c; }
constexpr uint32_t single(uint32_t m, uint32_t c, uint32_t row) { return (row << 5) | (m << 2) | c; }

// Matrices need only 4-byte alignment, so columns move element by element.
void load_column(uint32_t m, uint32_t c, uint32_t address) {
    for (uint32_t row = 0; row < 4; ++row) psp_lv_s(single(m, c, row), address + 4 * row);
}
void store_column(uint32_t m, uint32_t c, uint32_t address) {
    for (uint32_t row = 0; row < 4; ++row) psp_sv_s(single(m, c, row), address + 4 * row);
}
void load_matrix(uint32_t m, uint32_t address) {
    for (uint32_t c = 0; c < 4; ++c) load_column(m, c, address + 16 * c);
}
void store_matrix(uint32_t m, uint32_t address) {
    for (uint32_t c = 0; c < 4; ++c) store_column(m, c, address + 16 * c);
}

// The cosine and sine routines differ only in the unit's operation.
constexpr uint32_t k_trig_ops[] = {9, 8}; // cosine, sine

template <size_t I>
void trig() {
    uint32_t* const r = psp_cpu.gpr;
    r[PSP_SP] -= 16;
    const uint32_t sp = r[PSP_SP];
    psp_write_f32(sp + 4, psp_cpu.fpr[12]);
    psp_lv_s(single(0, 0, 0), sp + 4);
    psp_vcst(single(0, 0, 1), kTwoOverPi, 1);
    psp_vmul(single(0, 0, 0), single(0, 0, 0), single(0, 0, 1), 1);
    psp_vunary(k_trig_ops[I], single(0, 0, 0), single(0, 0, 0), 1);
    psp_sv_s(single(0, 0, 0), sp);
    psp_cpu.fpr[0] = psp_read_f32(sp);
    r[PSP_SP] = sp + 16;
    psp_return();
}

} // namespace

// a0 output.
void psp_func_000CD5E0() {
    uint32_t* const r = psp_cpu.gpr;
    psp_vmidt(mtx(0), 4);
    store_matrix(0, r[PSP_A0]);
    r[PSP_V0] = r[PSP_A0];
    psp_return();
}

// a0 output vector, a1 matrix, a2 vector: out = A V.
void psp_func_000CD6B4() {
    uint32_t* const r = psp_cpu.gpr;
    load_matrix(1, r[PSP_A1]);
    load_column(2, 0, r[PSP_A2]);
    psp_vtfm(column(0, 0), mtx_rows(1), column(2, 0), 4);
    store_column(0, 0, r[PSP_A0]);
    r[PSP_V0] = r[PSP_A0];
    psp_return();
}

// a0 output, a1 A, a2 B: out = A B.
void psp_func_000CD72C() {
    uint32_t* const r = psp_cpu.gpr;
    load_matrix(1, r[PSP_A1]);
    load_matrix(2, r[PSP_A2]);
    psp_vmmul(mtx(0), mtx_rows(1), mtx(2), 4);
    store_matrix(0, r[PSP_A0]);
    r[PSP_V0] = r[PSP_A0];
    psp_return();
}

// a0 output, a1 A, f12 factor: every element times the factor.
void psp_func_000CD76C() {
    uint32_t* const r = psp_cpu.gpr;
    r[PSP_T0] = psp_f2u(psp_cpu.fpr[12]);
    psp_mtv(single(2, 0, 0), r[PSP_T0]);
    load_matrix(1, r[PSP_A1]);
    psp_vmscl(mtx(0), mtx(1), single(2, 0, 0), 4);
    store_matrix(0, r[PSP_A0]);
    r[PSP_V0] = r[PSP_A0];
    psp_return();
}

// a0 output, a1 A, a2 vector: V's x, y, z added to the translation, its w
// replacing the matrix's.
void psp_func_000CD808() {
    uint32_t* const r = psp_cpu.gpr;
    load_matrix(0, r[PSP_A1]);
    load_column(1, 0, r[PSP_A2]);
    psp_vadd(column(1, 0), column(0, 3), column(1, 0), 3);
    for (uint32_t c = 0; c < 3; ++c) store_column(0, c, r[PSP_A0] + 16 * c);
    store_column(1, 0, r[PSP_A0] + 48);
    r[PSP_V0] = r[PSP_A0];
    psp_return();
}

// ---- rotation about z: a0 output, a1 matrix or 0, f12 angle ---------------------

static void psp_body_000CD83C(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x000CD83C) {
        r[PSP_SP] -= 16;
        psp_write_f32(r[PSP_SP], psp_cpu.fpr[12]);
        psp_lv_s(single(1, 0, 0), r[PSP_SP]);
        psp_vcst(single(1, 0, 1), kTwoOverPi, 1);
        psp_vmul(single(1, 0, 0), single(1, 0, 0), single(1, 0, 1), 1);
        psp_vmidt(mtx(0), 4);
        psp_vrot(column(0, 0), single(1, 0, 0), 0x04, 4);        // (cos, sin, 0, 0)
        psp_vrot(column(0, 1), single(1, 0, 0), 0x10 | 0x01, 4); // (-sin, cos, 0, 0)
        if (r[PSP_A1] != 0) {
            load_matrix(1, r[PSP_A1]);
            psp_vmmul(mtx(2), mtx_rows(0), mtx(1), 4);
        } else {
            psp_vmmov(mtx(2), mtx(0), 4);
        }
    }
    store_matrix(2, r[PSP_A0]);
    r[PSP_SP] += 16;
    r[PSP_V0] = r[PSP_A0];
    psp_return();
}

void psp_func_000CD83C() { psp_body_000CD83C(0x000CD83C); }
void psp_at_000CD880() { psp_body_000CD83C(0x000CD880); }

// f12 angle; f0 = cosine or sine.
void psp_func_000CE304() { trig<0>(); }
void psp_func_000CE4CC() { trig<1>(); }
