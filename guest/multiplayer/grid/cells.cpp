// Reading the cell grid and cell geometry: the value under a point, the
// corners of a cell, the perpendicular through a point, and two small
// functions reached only through module data.
#include "guest/multiplayer/grid/grid.h"

// Cell value under the pair at a1 in the grid owner a0; 1 outside the grid.
void psp_func_000A7E10() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t p = r[PSP_A1];
    const float x = psp_read_f32(p);
    if (grid_lt(x, 0.0f)) { r[PSP_V0] = 1; psp_return(); return; }
    const float y = psp_read_f32(p + 4);
    if (grid_lt(y, 0.0f)) { r[PSP_V0] = 1; psp_return(); return; }
    const uint32_t col = grid_f2u(x * 0.0625f);
    const uint32_t row = grid_f2u(y * 0.0625f);
    if (col >= multiplayer_view::record_board::COLUMNS || row >= multiplayer_view::record_board::ROWS) {
        r[PSP_V0] = 1;
        psp_return();
        return;
    }
    r[PSP_V0] = (uint32_t)(int32_t)(int16_t)psp_read16(r[PSP_A0] + multiplayer_view::record_board::GRID1 +
                                                       multiplayer_view::record_board::ROW_BYTES * row + 2 * col);
    psp_return();
}

namespace {

// Corners from the top-left (x0, y0): c1 is a copy of c0 moved right, c2 a
// copy of c0 moved down, c3 a copy of c1 moved down; all keep c0's z.
void write_corners(float x0, float y0, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) {
    psp_write_f32(c0, x0);
    psp_write_f32(c0 + 4, y0);
    grid_copy_point(c1, c0);
    psp_write_f32(c1, psp_read_f32(c1) + 16.0f);
    grid_copy_point(c2, c0);
    psp_write_f32(c2 + 4, psp_read_f32(c2 + 4) + 16.0f);
    grid_copy_point(c3, c1);
    psp_write_f32(c3 + 4, psp_read_f32(c3 + 4) + 16.0f);
}

} // namespace

// Corners of cell (a1, a2) into the points a3, t0, t1, t2.
void psp_func_000A837C() {
    const uint32_t* r = psp_cpu.gpr;
    const float x0 = grid_u2f(r[PSP_A1]) * 16.0f;
    const float y0 = grid_u2f(r[PSP_A2]) * 16.0f;
    write_corners(x0, y0, r[PSP_A3], r[PSP_T0], r[PSP_T1], r[PSP_T2]);
    psp_return();
}

// Corners of the cell holding the point a1 into a2, a3, t0, t1. A negative
// coordinate truncates toward the grid, so the corners move one cell back on
// that axis; at -16 and below the conversion answers as the FPU does.
void psp_func_000A8434() {
    const uint32_t* r = psp_cpu.gpr;
    const uint32_t p = r[PSP_A1];
    const uint32_t c[4] = {r[PSP_A2], r[PSP_A3], r[PSP_T0], r[PSP_T1]};
    const uint32_t col = grid_f2u(psp_read_f32(p) * 0.0625f);
    const uint32_t row = grid_f2u(psp_read_f32(p + 4) * 0.0625f);
    write_corners(grid_u2f(col) * 16.0f, grid_u2f(row) * 16.0f, c[0], c[1], c[2], c[3]);
    if (grid_lt(psp_read_f32(p), 0.0f))
        for (uint32_t q : c) psp_write_f32(q, psp_read_f32(q) - 16.0f);
    if (grid_lt(psp_read_f32(p + 4), 0.0f))
        for (uint32_t q : c) psp_write_f32(q + 4, psp_read_f32(q + 4) - 16.0f);
    psp_return();
}

// The piece of the line through R (a1) at right angles to AB (a2, a3) that
// spans AB's x-range (its y-range when AB is vertical): ends into t0, t1.
// An axis-parallel AB divides by zero and gives IEEE infinities or NaN.
void psp_func_000A7CDC() {
    const uint32_t* r = psp_cpu.gpr;
    const uint32_t R = r[PSP_A1], A = r[PSP_A2], B = r[PSP_A3];
    const float ax = psp_read_f32(A), ay = psp_read_f32(A + 4);
    const float bx = psp_read_f32(B), by = psp_read_f32(B + 4);
    const float dx = bx - ax, dy = by - ay;
    const float k = (-(psp_read_f32(R) * dx)) - (psp_read_f32(R + 4) * dy);
    auto Y = [&](float x) { return ((-dx) * x - k) / dy; };
    auto X = [&](float y) { return ((-dy) * y - k) / dx; };
    float lo_x = bx, hi_x = ax, lo_y = by, hi_y = ay;
    if (grid_le(ax, bx)) { lo_x = ax; hi_x = bx; }
    if (grid_le(ay, by)) { lo_y = ay; hi_y = by; }
    float x0, y0, x1, y1;
    if (!grid_eq(hi_x, lo_x)) {
        y0 = Y(lo_x);
        y1 = Y(hi_x);
        x0 = X(y0);
        x1 = X(y1);
    } else {
        x0 = X(lo_y);
        x1 = X(hi_y);
        y0 = Y(x0);
        y1 = Y(x1);
    }
    psp_write_f32(r[PSP_T0], x0);
    psp_write_f32(r[PSP_T0] + 4, y0);
    psp_write_f32(r[PSP_T1], x1);
    psp_write_f32(r[PSP_T1] + 4, y1);
    psp_return();
}

// Record address by index a1: two module records 8 bytes apart, else 0.
void psp_func_000A85F4() {
    const int32_t i = (int32_t)psp_cpu.gpr[PSP_A1];
    psp_cpu.gpr[PSP_V0] = i == 0 ? GRID_RECORD0 : i == 1 ? GRID_RECORD1 : 0;
    psp_return();
}

void psp_func_000A8610() {
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}
