// The one-cell step from a point's cell toward a target's cell, and the
// value of the cell it lands on.
#include "guest/multiplayer/grid/grid.h"

namespace {

constexpr uint32_t kStepFrame = 64;
constexpr uint32_t kCopyA = 16, kCopyB = 28, kCopyThird = 40, kIndexPair = 48;

// The diagonal bodies: which way each axis steps. A body crosses the edge
// its point is nearer to, a tie stepping on x.
struct DiagonalCase {
    int32_t sx, sy;
};

void diagonal(const DiagonalCase& c) {
    uint32_t* r = psp_cpu.gpr;
    float* f = psp_cpu.fpr;
    f[12] = c.sx > 0 ? f[14] - f[16] : f[16];
    f[13] = c.sy > 0 ? f[14] - f[15] : f[15];
    if (grid_le(f[12], f[13])) {
        r[PSP_A3] += (uint32_t)c.sx;
        psp_write32(r[PSP_A1], r[PSP_A3]);
    } else {
        r[PSP_T0] += (uint32_t)c.sy;
        psp_write32(r[PSP_A1] + 4, r[PSP_T0]);
    }
    r[PSP_T1] = 0;
    psp_at_000A8120();
}

} // namespace

void psp_func_000A8080() { diagonal({+1, +1}); }
void psp_func_000A80AC() { diagonal({-1, +1}); }
void psp_func_000A80D4() { diagonal({+1, -1}); }
void psp_func_000A80FC() { diagonal({-1, -1}); }
void psp_func_000A811C() {
    psp_cpu.gpr[PSP_T1] = 0;
    psp_at_000A8120();
}

// a1 index pair (out), a2 P, a3 Q, t1 direction index, t2 step pair or 0.
// While a diagonal body runs: a3 column, t0 row, a2/a0 the cell before the
// step, f14 16.0, f16/f15 P's offsets inside its cell, v0 the index.
void psp_body_000A7EF0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    float* f = psp_cpu.fpr;
    switch (entry) {
    case 0x000A7EF0: {
        const uint32_t P = r[PSP_A2], Q = r[PSP_A3];
        r[PSP_V0] = (uint32_t)(int32_t)(int8_t)r[PSP_T1];
        if (grid_lt(psp_read_f32(Q), 0.0f)) psp_write_f32(Q, 0.0f);
        if (grid_lt(psp_read_f32(Q + 4), 0.0f)) psp_write_f32(Q + 4, 0.0f);
        if (grid_lt(psp_read_f32(P), 0.0f)) psp_write_f32(P, 0.0f);
        if (grid_lt(psp_read_f32(P + 4), 0.0f)) psp_write_f32(P + 4, 0.0f);
        const float px = psp_read_f32(P), py = psp_read_f32(P + 4);
        int32_t col = (int32_t)psp_trunc_w_s(px * 0.0625f);
        int32_t row = (int32_t)psp_trunc_w_s(py * 0.0625f);
        int32_t col_q = (int32_t)psp_trunc_w_s(psp_read_f32(Q) * 0.0625f);
        int32_t row_q = (int32_t)psp_trunc_w_s(psp_read_f32(Q + 4) * 0.0625f);
        const uint32_t pair = r[PSP_A1];
        psp_write32(pair, (uint32_t)col);
        psp_write32(pair + 4, (uint32_t)row);
        r[PSP_A2] = (uint32_t)col;
        r[PSP_A0] = (uint32_t)row;
        if (col_q > 33) col_q = 33;
        if (row_q > 23) row_q = 23;
        if (col >= 34) { col = 33; psp_write32(pair, 33); }
        if (row >= 24) { row = 23; psp_write32(pair + 4, 23); }
        r[PSP_A3] = (uint32_t)col;
        r[PSP_T0] = (uint32_t)row;
        const int32_t d = (int32_t)r[PSP_V0];
        if (col_q == col && row_q == row) break;
        if (col_q == col) {
            r[PSP_T0] = (uint32_t)(d == 0 ? row + 1 : row - 1);
            psp_write32(pair + 4, r[PSP_T0]);
            break;
        }
        if (row_q == row) {
            r[PSP_A3] = (uint32_t)(d == 6 ? col + 1 : col - 1);
            psp_write32(pair, r[PSP_A3]);
            break;
        }
        f[14] = 16.0f;
        f[16] = px - 16.0f * (float)col;
        f[15] = py - 16.0f * (float)row;
        if ((uint32_t)(d - 1) < 7u) {
            psp_dispatch(psp_read32(GRID_STEP_CASES + 4u * (uint32_t)d));
            return;
        }
        r[PSP_T1] = 0;
        [[fallthrough]];
    }
    case 0x000A8120: {
        const uint32_t pair = r[PSP_A1];
        if ((int32_t)r[PSP_A3] < 0) r[PSP_A3] = 0;
        psp_write32(pair, r[PSP_A3]);
        if ((int32_t)r[PSP_T0] < 0) r[PSP_T0] = 0;
        psp_write32(pair + 4, r[PSP_T0]);
        if ((int32_t)r[PSP_A3] >= 34) { r[PSP_A3] = 33; psp_write32(pair, 33); }
        if ((int32_t)r[PSP_T0] >= 24) { r[PSP_T0] = 23; psp_write32(pair + 4, 23); }
        break;
    }
    default:
        psp_unresumable_entry(entry);
    }
    // The step pair: only an axis that moved is written.
    const uint32_t step = r[PSP_T2];
    if (step != 0) {
        if (r[PSP_A3] != r[PSP_A2]) psp_write16(step, (int32_t)r[PSP_A3] > (int32_t)r[PSP_A2] ? 1u : 0xFFFFu);
        if (r[PSP_T0] != r[PSP_A0]) psp_write16(step + 2, (int32_t)r[PSP_T0] > (int32_t)r[PSP_A0] ? 1u : 0xFFFFu);
    }
    psp_return();
}

void psp_func_000A7EF0() { psp_body_000A7EF0(0x000A7EF0); }
void psp_at_000A8120() { psp_body_000A7EF0(0x000A8120); }

// a0 grid owner, a1 A, a2 B, a3 a third point, t0 direction index, t1 step
// pair or 0: the value of the cell one step from A's cell toward B's, 1
// when A is outside the grid. A step off the grid (the straight steps are
// not clamped) reads 1 as well, never the words around the grid.
void psp_func_000A81F0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], owner = r[PSP_A0];
    const uint32_t A = r[PSP_A1], B = r[PSP_A2], third = r[PSP_A3];
    const float ax = psp_read_f32(A);
    if (grid_lt(ax, 0.0f)) { r[PSP_V0] = 1; psp_return(); return; }
    const float ay = psp_read_f32(A + 4);
    if (grid_lt(ay, 0.0f)) { r[PSP_V0] = 1; psp_return(); return; }
    const uint32_t c = grid_f2u(ax * 0.0625f), w = grid_f2u(ay * 0.0625f);
    if (c >= multiplayer_view::record_board::COLUMNS || w >= multiplayer_view::record_board::ROWS) {
        r[PSP_V0] = 1;
        psp_return();
        return;
    }
    r[PSP_SP] -= kStepFrame;
    const uint32_t sp = r[PSP_SP];
    grid_copy_point(sp + kCopyA, A);
    grid_copy_point(sp + kCopyB, B);
    grid_copy_pair(sp + kCopyThird, third);
    const uint32_t d = r[PSP_T0], step = r[PSP_T1];
    r[PSP_A1] = sp + kIndexPair;
    r[PSP_A2] = sp + kCopyA;
    r[PSP_A3] = sp + kCopyB;
    r[PSP_T0] = sp + kCopyThird;
    r[PSP_T1] = d;
    r[PSP_T2] = step;
    psp_call_fn_at(psp_func_000A7EF0, 0x000A81F4);
    if (psp_cpu.unwind) return;
    const int32_t col = (int32_t)psp_read32(sp + kIndexPair);
    const int32_t row = (int32_t)psp_read32(sp + kIndexPair + 4);
    if (col < 0 || col >= (int32_t)multiplayer_view::record_board::COLUMNS || row < 0 ||
        row >= (int32_t)multiplayer_view::record_board::ROWS)
        r[PSP_V0] = 1;
    else
        r[PSP_V0] = (uint32_t)(int32_t)(int16_t)psp_read16(owner + multiplayer_view::record_board::GRID1 +
                                                           multiplayer_view::record_board::ROW_BYTES * (uint32_t)row +
                                                           2u * (uint32_t)col);
    r[PSP_SP] = sp + kStepFrame;
    r[PSP_RA] = ra;
    psp_return();
}
