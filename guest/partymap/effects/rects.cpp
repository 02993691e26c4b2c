// Screen and sheet rectangles of the overview's sprites: 24x20 pixels about
// the view centre, 24x20 texels of the sheet chosen by code or kind, the
// animated ones by the vertical-blank clock.
#include "guest/partymap/effects/effects.h"

using namespace ovw;

namespace {

uint32_t arg9() { return psp_read32(psp_cpu.gpr[PSP_SP]); }

// Left and top of a cell about the view centre at `view`; the neighbouring
// columns are 12 pixels apart, the rows 10.
void place(uint32_t view, int32_t column, int32_t row, uint32_t left, uint32_t top) {
    const float l = ((float)column - psp_read_f32(view + VIEW_X)) * 24.0f * 0.5f + 240.0f;
    psp_write16(left, psp_trunc_w_s(l));
    const float t = ((float)row - psp_read_f32(view + VIEW_Y)) * 20.0f * 0.5f + 136.0f;
    psp_write16(top, psp_trunc_w_s(t));
}
void far_corner(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
    psp_write16(right, psp_s16(psp_read16(left)) + 24u);
    psp_write16(bottom, psp_s16(psp_read16(top)) + 20u);
}
// The end texels from the words as they stand, written or not.
void sheet_end(uint32_t u, uint32_t v, uint32_t u_end, uint32_t v_end) {
    psp_write16(u_end, psp_read16(u) + 24u);
    psp_write16(v_end, psp_read16(v) + 20u);
}
void sheet_at(uint32_t u, uint32_t v, uint32_t tu, uint32_t tv) {
    psp_write16(u, tu);
    psp_write16(v, tv);
}
int32_t clock(uint32_t obj) { return (int32_t)psp_read32(obj + VCOUNT); }
// Column of the six-frame cycle, one frame every 8 blanks.
uint32_t cycle_column(uint32_t table, int32_t clk) {
    return 24u * psp_read32(table + 4u * (uint32_t)((clk / 8) % 6));
}
uint32_t four_frames(int32_t clk) { return (uint32_t)((clk / 16) % 4); }

} // namespace

// Cell screen rectangle: a0 = view centre, a1 column, a2 row, a3..t2 the
// left, top, right and bottom words.
void psp_func_000B1548() {
    const uint32_t* r = psp_cpu.gpr;
    place(r[PSP_A0], (int32_t)r[PSP_A1], (int32_t)r[PSP_A2], r[PSP_A3], r[PSP_T0]);
    far_corner(r[PSP_A3], r[PSP_T0], r[PSP_T1], r[PSP_T2]);
    psp_return();
}

// Cell sprite rectangle: a1 flag bits, a2 code (variant = low nibble, type
// above it), a3..t2 the u, v, u end and v end words.
void psp_func_000B15DC() {
    const uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_A0], u = r[PSP_A3], v = r[PSP_T0];
    const uint32_t variant = r[PSP_A2] & 0xF, type = (r[PSP_A2] >> 4) & 0xFF;
    const int32_t clk = clock(obj);
    const bool high = variant >= 8;
    if ((r[PSP_A1] & 0x8000) == 0) {
        sheet_at(u, v, cycle_column(CELL_COLUMNS, clk), high ? 180 : 200);
    } else if (type == 8) {
        sheet_at(u, v, 96, high ? 80 : 100);
    } else if (type == 9) {
        const uint32_t tu = variant == 8 ? 0 : variant == 9 ? 24 : variant == 0 ? 72 : 48;
        sheet_at(u, v, tu, 80 + 20 * four_frames(clk));
    } else if (type == 10) {
        sheet_at(u, v, 96, high ? 180 : 120);
    }
    sheet_end(u, v, r[PSP_T1], r[PSP_T2]);
    psp_return();
}

// Screen rectangle of the second generator: a1 unused, a2 column, a3 row,
// t0..t3 the left, top, right and bottom words.
void psp_func_000B1A94() {
    const uint32_t* r = psp_cpu.gpr;
    place(r[PSP_A0], (int32_t)r[PSP_A2], (int32_t)r[PSP_A3], r[PSP_T0], r[PSP_T1]);
    far_corner(r[PSP_T0], r[PSP_T1], r[PSP_T2], r[PSP_T3]);
    psp_return();
}

// Sheet rectangle of the second generator: a1 flag bits, a2 code, a3..t2
// the u, v, u end and v end words.
void psp_func_000B1B28() {
    const uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_A0], u = r[PSP_A3], v = r[PSP_T0];
    const uint32_t code = r[PSP_A2] & 0xFFFF;
    const int32_t clk = clock(obj);
    if ((r[PSP_A1] & 0x8000) == 0) sheet_at(u, v, cycle_column(CODE_COLUMNS, clk), 220);
    else if (code >= 16 && code <= 22) sheet_at(u, v, 0, 160);
    else if (code == 32) sheet_at(u, v, 72, 240);
    else if (code == 48) sheet_at(u, v, 0, 160);
    else if (code == 49) sheet_at(u, v, 96, 20 * four_frames(clk));
    else if (code == 50) sheet_at(u, v, 96, 160);
    sheet_end(u, v, r[PSP_T1], r[PSP_T2]);
    psp_return();
}

// Object screen rectangle: a1 kind, a3 column, t0 row, t1..t3 the left, top
// and right words, the ninth argument the bottom word. Kinds 1 and 2 stand
// 3 pixels above the cell, the others 6.
void psp_func_000B1E7C() {
    const uint32_t* r = psp_cpu.gpr;
    const uint32_t kind = r[PSP_A1] & 0xFFFF, left = r[PSP_T1], top = r[PSP_T2];
    place(r[PSP_A0], (int32_t)r[PSP_A3], (int32_t)r[PSP_T0], left, top);
    psp_write16(top, psp_s16(psp_read16(top)) - ((kind == 1 || kind == 2) ? 3u : 6u));
    far_corner(left, top, r[PSP_T3], arg9());
    psp_return();
}

// Object sprite rectangle: a1 kind, a2 variant index, a3 class, t0 group,
// t1..t3 the u, v and u end words, the ninth argument the v end word.
// (0, 0) marks a kind without a sprite.
void psp_func_000B1F60() {
    const uint32_t* r = psp_cpu.gpr;
    const uint32_t kind = r[PSP_A1] & 0xFFFF, variant = r[PSP_A2] & 0xFFFF;
    const uint32_t cls = r[PSP_A3] & 0xFFFF, group = r[PSP_T0] & 0xFFFF;
    const uint32_t u = r[PSP_T1], v = r[PSP_T2];
    const uint32_t frame_v = 20 * four_frames(clock(r[PSP_A0]));
    uint32_t tu = 0, tv = 0;
    if (kind == 1) tu = 72, tv = 160;
    else if (kind == 2) tu = 48, tv = 160;
    else if (kind == 3) tu = 48, tv = frame_v;
    else if (kind == 4) {
        const bool one = (int32_t)(int8_t)psp_read8(VARIANT_BYTES + variant) == 1;
        if (cls == 1) tu = one ? 0 : 24, tv = 240;
        else if (cls == 2 && group == 5) tu = one ? 0 : 24, tv = 260;
        else if (cls == 2) tu = one ? 48 : 72, tv = 260;
        else tu = 48, tv = 240;
    } else if (kind >= 6 && kind <= 11) tu = 24, tv = 160;
    else if (kind >= 24 && kind <= 29) tu = 72, tv = frame_v;
    else if (kind == 30) tu = 72, tv = 60;
    sheet_at(u, v, tu, tv);
    sheet_end(u, v, r[PSP_T3], arg9());
    psp_return();
}
