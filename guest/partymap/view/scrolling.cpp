// The window origin, the one-cell slide of the window at the end of a
// move, and the placing of every window cell's two pictures on screen from
// its window position and the scroll pixel offset.
#include "guest/partymap/view/view.h"

using namespace mv;

namespace {

float& f(int n) { return psp_cpu.fpr[n]; }
uint32_t fbits(int n) { return psp_f2u(psp_cpu.fpr[n]); }
void set_fbits(int n, uint32_t v) { psp_cpu.fpr[n] = psp_u2f(v); }

// Window origin: f18 = x, f17 = y, f16/f15 the horizontal and vertical
// results, f13 = width - 3, f12 = height - 3, f14 = 2.0; a0 the map object.
void origin_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x9F520: {
        const uint32_t grid = psp_read32(r[PSP_A0] + GRID);
        f(18) = psp_read_f32(r[PSP_A1]);
        f(17) = psp_read_f32(r[PSP_A1] + 4);
        f(13) = (float)(int32_t)(psp_read16(grid + GRID_WIDTH) - 3u);
        f(12) = (float)(int32_t)(psp_read16(grid + GRID_HEIGHT) - 3u);
        f(14) = 2.0f;
        f(16) = f(18);
        if (f(18) < f(14)) f(16) = f(14);
    }
        [[fallthrough]];
    case 0x9F56C:
        if (f(13) < f(18)) f(16) = f(13);
        f(15) = f(17);
        [[fallthrough]];
    case 0x9F57C:
        if (f(17) < f(14)) f(15) = f(14);
        [[fallthrough]];
    case 0x9F58C:
        if (f(12) < f(17)) f(15) = f(12);
        [[fallthrough]];
    case 0x9F59C:
        psp_write_f32(r[PSP_A0] + WIN_X, f(16) - 6.0f);
        psp_write_f32(r[PSP_A0] + WIN_Y, f(15) - 6.0f);
        break;
    default: psp_unresumable_entry(entry);
    }
    psp_return();
}

constexpr uint32_t kScrollFrame = 16; // s0 +0, ra +4

// map_scroll: s0 the map object.
void scroll_body(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0xA02F0:
        psp_frame_enter(kScrollFrame, 1, 0, 4);
        r[PSP_S0] = r[PSP_A0];
        psp_set_args(r[PSP_S0], r[PSP_S0] + ORG_X);
        psp_call_fn_at(psp_func_0009F520, 0xA0308);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0xA0308:
        if (psp_read_f32(r[PSP_S0] + CAM_X) < psp_read_f32(r[PSP_S0] + ORG_X)) {
            r[PSP_A0] = r[PSP_S0];
            if (psp_call_ret(SLIDE_RIGHT, 0xA0328)) return;
        }
        [[fallthrough]];
    case 0xA0328:
    case 0xA032C:
        if (!(psp_read_f32(r[PSP_S0] + CAM_X) <= psp_read_f32(r[PSP_S0] + ORG_X))) {
            r[PSP_A0] = r[PSP_S0];
            if (psp_call_ret(SLIDE_LEFT, 0xA0348)) return;
        }
        [[fallthrough]];
    case 0xA0348:
    case 0xA034C:
        if (psp_read_f32(r[PSP_S0] + CAM_Y) < psp_read_f32(r[PSP_S0] + ORG_Y)) {
            r[PSP_A0] = r[PSP_S0];
            if (psp_call_ret(SLIDE_DOWN, 0xA0368)) return;
        }
        [[fallthrough]];
    case 0xA0368:
    case 0xA036C:
        if (!(psp_read_f32(r[PSP_S0] + CAM_Y) <= psp_read_f32(r[PSP_S0] + ORG_Y))) {
            r[PSP_A0] = r[PSP_S0];
            if (psp_call_ret(SLIDE_UP, 0xA0388)) return;
        }
        [[fallthrough]];
    case 0xA0388:
        psp_frame_leave(kScrollFrame, 1, 0, 4);
        psp_return();
        return;
    default: psp_unresumable_entry(entry);
    }
}

// One picture of a window cell: its position and its bit 15 from the marks.
void place_picture(uint32_t obj, float x, float y, bool shown) {
    psp_write16(obj + 484, psp_trunc_w_s(x));
    psp_write16(obj + 486, psp_trunc_w_s(y));
    const uint32_t flags = psp_read16(obj + 124);
    psp_write16(obj + 124, shown ? (flags & ~0x8000u) : (flags | 0x8000u));
}

} // namespace

void psp_body_0009F520(uint32_t entry) { origin_body(entry); }
void psp_func_0009F520() { origin_body(0x9F520); }
void psp_at_0009F56C() { origin_body(0x9F56C); }
void psp_at_0009F57C() { origin_body(0x9F57C); }
void psp_at_0009F58C() { origin_body(0x9F58C); }
void psp_at_0009F59C() { origin_body(0x9F59C); }

void psp_body_000A02F0(uint32_t entry) { scroll_body(entry); }
void psp_func_000A02F0() { scroll_body(0xA02F0); }
#define MV_SCROLL_AT(a) \
    void psp_at_##a() { scroll_body(0x##a); }
MV_SCROLL_AT(000A0308) MV_SCROLL_AT(000A0328) MV_SCROLL_AT(000A032C) MV_SCROLL_AT(000A0348)
MV_SCROLL_AT(000A034C) MV_SCROLL_AT(000A0368) MV_SCROLL_AT(000A036C) MV_SCROLL_AT(000A0388)
#undef MV_SCROLL_AT

// Place cell: a0 the map object, a1 map column, a2 map row, a3 window
// column, t0 window row. A leaf that keeps v1 and t4-t6 for the window loop.
void psp_body_000A07B0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0xA0950) { // the final return
        psp_return();
        return;
    }
    if (entry != 0xA07B0) psp_unresumable_entry(entry);
    const uint32_t mo = r[PSP_A0];
    const uint32_t w = cell_at(psp_read32(mo + GRID), r[PSP_A1], r[PSP_A2]).tile;
    const bool shown = (w & 0xC000) != 0;
    const uint32_t code = w & 0xFF;
    const uint32_t cell = mo + WINDOW + 208 * r[PSP_T0] + 16 * r[PSP_A3];
    const float x = (float)(int32_t)(48 * r[PSP_A3] - 128) - psp_read_f32(mo + SCROLL_X);
    const float y = (float)(int32_t)(32 * r[PSP_T0] - 112) - psp_read_f32(mo + SCROLL_Y);
    if (const uint32_t base = psp_read32(cell + 4); base != 0) {
        const bool horizontal_path = code >= 128 && (code & 8) == 0;
        place_picture(base, x, horizontal_path ? y + 2.0f : y, shown);
    }
    if (const uint32_t overlay = psp_read32(cell); overlay != 0) place_picture(overlay, x, y, shown);
    psp_return();
}
void psp_func_000A07B0() { psp_body_000A07B0(0xA07B0); }
#define MV_CELL_AT(a) \
    void psp_at_##a() { psp_body_000A07B0(0x##a); }
MV_CELL_AT(000A086C) MV_CELL_AT(000A0880) MV_CELL_AT(000A0898) MV_CELL_AT(000A08B4) MV_CELL_AT(000A08C4)
MV_CELL_AT(000A08C8) MV_CELL_AT(000A093C) MV_CELL_AT(000A094C) MV_CELL_AT(000A0950)
#undef MV_CELL_AT

// Place window: frame of 16 bytes with ra at +0; v1 the map object, t6
// window row, t5 map row, t4 window column, f12 the loop's counter as an
// integer.
namespace {
constexpr uint32_t kPlaceFrame = 16;
} // namespace

void psp_func_000A0958() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kPlaceFrame, 0, 0, 0);
    r[PSP_V1] = r[PSP_A0];
    r[PSP_T6] = 0;
    set_fbits(12, 0);
    psp_func_000A096C();
}

// Row head.
void psp_func_000A096C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t mo = r[PSP_V1];
    const int32_t row = (int32_t)psp_trunc_w_s((float)(int32_t)fbits(12) + psp_read_f32(mo + WIN_Y));
    r[PSP_T5] = (uint32_t)row;
    if (row < 0 || row >= (int32_t)psp_read16(psp_read32(mo + GRID) + GRID_HEIGHT)) {
        psp_func_000A09F4();
        return;
    }
    r[PSP_T4] = 0;
    set_fbits(12, 0);
    psp_func_000A09A0();
}

// Column loop: the back edge is a preemption point.
void psp_body_000A09A0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0xA09A0: break;
    case 0xA09E4: goto next_column;
    case 0xA09E8: goto column_test;
    default: psp_unresumable_entry(entry);
    }
    for (;;) {
        {
            const uint32_t mo = r[PSP_V1];
            const int32_t col = (int32_t)psp_trunc_w_s((float)(int32_t)fbits(12) + psp_read_f32(mo + WIN_X));
            if (col >= 0 && col < (int32_t)psp_read16(psp_read32(mo + GRID) + GRID_WIDTH)) {
                psp_set_args(mo, (uint32_t)col, r[PSP_T5], r[PSP_T4]);
                r[PSP_T0] = r[PSP_T6];
                psp_call_fn_at(psp_func_000A07B0, 0xA09E4);
                if (psp_cpu.unwind) return;
            }
        }
    next_column:
        r[PSP_T4] += 1;
    column_test:
        if ((int32_t)r[PSP_T4] >= 13) break;
        set_fbits(12, r[PSP_T4]);
        if (psp_preempt_req) psp_preempt_point();
    }
    psp_func_000A09F4();
}
void psp_func_000A09A0() { psp_body_000A09A0(0xA09A0); }
void psp_at_000A09E4() { psp_body_000A09A0(0xA09E4); }
void psp_at_000A09E8() { psp_body_000A09A0(0xA09E8); }

void psp_func_000A09F4() {
    psp_cpu.gpr[PSP_T6] += 1;
    psp_func_000A09F8();
}

// Row test: the next row, or the frame's end.
void psp_func_000A09F8() {
    uint32_t* r = psp_cpu.gpr;
    if ((int32_t)r[PSP_T6] < 12) {
        set_fbits(12, r[PSP_T6]);
        psp_func_000A096C();
        return;
    }
    psp_frame_leave(kPlaceFrame, 0, 0, 0);
    psp_return();
}
