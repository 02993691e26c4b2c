// VFPU register addressing and the moves between the register file, guest
// memory and the general registers. Moves copy bits: a NaN keeps its payload.
#include "runtime/guest.h"

namespace {

// Rows of one column of one matrix are adjacent, the eight matrices follow
// each other within a column, and the columns are blocks of 32.
uint32_t storage(uint32_t col, uint32_t mtx, uint32_t row) {
    return (col & 3) * 32 + (mtx & 7) * 4 + (row & 3);
}

uint32_t col_of(uint32_t q) { return q & 3; }
uint32_t mtx_of(uint32_t q) { return (q >> 2) & 7; }
uint32_t row_of(uint32_t q) { return (q >> 5) & 3; }
bool row_form(uint32_t q) { return (q & 0x20) != 0; }

} // namespace

uint32_t psp_vfpu_reg(uint32_t q) { return storage(col_of(q), mtx_of(q), row_of(q)); }

uint32_t psp_vfpu_vec(uint32_t q, uint32_t n, uint32_t i) {
    if (n == 1) return psp_vfpu_reg(q);
    // Bit 6 picks the starting element: a triple starts at 0 or 1, a pair or
    // quad at 0 or 2. Both wrap past the last row or column.
    const uint32_t high = (q >> 6) & 1;
    const uint32_t at = ((n == 3 ? high : 2 * high) + i) & 3;
    return row_form(q) ? storage(at, mtx_of(q), col_of(q)) : storage(col_of(q), mtx_of(q), at);
}

uint32_t psp_vfpu_mtx(uint32_t q, uint32_t i, uint32_t j) {
    return row_form(q) ? storage(j, mtx_of(q), i) : storage(i, mtx_of(q), j);
}

void psp_lv_s(uint32_t q, uint32_t address) {
    psp_cpu.vfpu[psp_vfpu_reg(q)] = psp_read_f32(address & ~3u);
}

void psp_sv_s(uint32_t q, uint32_t address) {
    psp_write_f32(address & ~3u, psp_cpu.vfpu[psp_vfpu_reg(q)]);
}

void psp_lv_q(uint32_t q, uint32_t address) {
    const uint32_t base = address & ~15u;
    for (uint32_t k = 0; k < 4; ++k) psp_cpu.vfpu[psp_vfpu_vec(q, 4, k)] = psp_read_f32(base + 4 * k);
}

void psp_sv_q(uint32_t q, uint32_t address) {
    const uint32_t base = address & ~15u;
    for (uint32_t k = 0; k < 4; ++k) psp_write_f32(base + 4 * k, psp_cpu.vfpu[psp_vfpu_vec(q, 4, k)]);
}

void psp_mtv(uint32_t q, uint32_t value) { psp_cpu.vfpu[psp_vfpu_reg(q)] = psp_u2f(value); }
