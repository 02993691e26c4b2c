// The scroll-direction variants: after the window origin moved one tile,
// every window cell slides one place against the move, the edge that
// leaves is released, the event objects on moved cells learn their new
// window position, cells off the map are released and the edge that comes
// into view is filled. One definition serves the four directions; each
// is three translated parts (entry, outer-loop head, inner loop with the
// edge fill) whose entries resume from s0-s7, fp, f20-f24 and the frame.
// Also the fill's shared exit, which sits just before them.
#include "guest/partymap/view/view.h"

using namespace mv;

namespace {

struct Variant {
    uint32_t entry, head, head_ret, inner;
    // The inner part's entries: the clear's return, the release test, the
    // release's return, the step to the next cell, the loop test, the edge
    // fill and the fill's return.
    uint32_t clear_ret, test, release_ret, advance, loop_test, edge, fill_ret;
    bool rows;       // walks rows (moves cells along a row)
    bool descending; // the inner counter runs down
};

constexpr Variant kVariants[4] = {
    {0x9FBDC, 0x9FC30, 0x9FC58, 0x9FC6C, 0x9FC98, 0x9FCC4, 0x9FD0C, 0x9FD10, 0x9FD1C, 0x9FD20, 0x9FD68, true, false},
    {0x9FDB4, 0x9FDF0, 0x9FE18, 0x9FE2C, 0x9FE58, 0x9FE84, 0x9FECC, 0x9FED0, 0x9FEDC, 0x9FEE0, 0x9FF1C, true, true},
    {0x9FF60, 0x9FFB4, 0x9FFDC, 0x9FFF0, 0xA001C, 0xA0048, 0xA0094, 0xA0098, 0xA00A4, 0xA00A8, 0xA00F0, false, false},
    {0xA013C, 0xA0178, 0xA01A0, 0xA01B8, 0xA01E4, 0xA0210, 0xA025C, 0xA0260, 0xA026C, 0xA0270, 0xA02AC, false, true},
};

float& f(int n) { return psp_cpu.fpr[n]; }

// Frames: ascending 64 bytes (f20 +0, f22 +4, f24 +8, s0-s7 +12, fp +44,
// ra +48); descending 48 bytes (f20 +0, s0-s7 +4, fp +36, ra +40).
void enter(const Variant& v) {
    uint32_t* r = psp_cpu.gpr;
    if (!v.descending) {
        psp_frame_enter(64, 8, 12, 48);
        const uint32_t sp = r[PSP_SP];
        psp_write32(sp + 44, r[PSP_FP]);
        psp_write_f32(sp + 0, f(20));
        psp_write_f32(sp + 4, f(22));
        psp_write_f32(sp + 8, f(24));
    } else {
        psp_frame_enter(48, 8, 4, 40);
        psp_write32(r[PSP_SP] + 36, r[PSP_FP]);
        psp_write_f32(r[PSP_SP] + 0, f(20));
    }
}
void leave(const Variant& v) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    if (!v.descending) {
        r[PSP_FP] = psp_read32(sp + 44);
        f(20) = psp_read_f32(sp + 0);
        f(22) = psp_read_f32(sp + 4);
        f(24) = psp_read_f32(sp + 8);
        psp_frame_leave(64, 8, 12, 48);
    } else {
        r[PSP_FP] = psp_read32(sp + 36);
        f(20) = psp_read_f32(sp + 0);
        psp_frame_leave(48, 8, 4, 40);
    }
    psp_return();
}

int32_t trunc_map(float v) { return (int32_t)psp_trunc_w_s(v); }

void run(const Variant& v, uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    // Geometry of the direction: the inner counter's start and bound, the
    // cell step along the inner axis, the outer step and bound.
    const uint32_t start = v.descending ? (v.rows ? 12 : 11) : 0;
    const int32_t bound = v.rows ? 12 : 11; // ascending: inner < bound; descending: inner > 0
    const uint32_t step = v.rows ? 16 : 208;
    const uint32_t outer_step = v.rows ? 208 : 16, outer_bound = v.rows ? 12 : 13;
    const uint32_t win_outer = v.rows ? WIN_Y : WIN_X, win_inner = v.rows ? WIN_X : WIN_Y;
    auto cell_xy = [&](uint32_t inner, uint32_t outer, uint32_t& x, uint32_t& y) {
        x = v.rows ? inner : outer;
        y = v.rows ? outer : inner;
    };
    if (entry == v.entry) {
        enter(v);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S4] = v.rows ? r[PSP_A0] : 0;
        if (!v.descending) {
            f(22) = v.rows ? 13.0f : 12.0f;
            f(24) = 1.0f;
        }
        r[PSP_S1] = 0;
        goto head;
    }
    if (entry == v.head) goto head;
    if (entry == v.head_ret) goto head_ret;
    if (entry == v.inner || entry == v.loop_test) goto loop_test;
    if (entry == v.clear_ret) goto cleared;
    if (entry == v.test) goto test;
    if (entry == v.release_ret || entry == v.advance) goto advance;
    if (entry == v.edge) goto edge;
    if (entry == v.fill_ret) goto filled;
    psp_unresumable_entry(entry);

head:
    for (;;) {
        {
            f(20) = (float)(int32_t)r[PSP_S1];
            r[PSP_S2] = (uint32_t)trunc_map(psp_read_f32(r[PSP_S0] + win_outer) + f(20));
            uint32_t x, y;
            cell_xy(start, r[PSP_S1], x, y);
            psp_set_args(r[PSP_S0], x, y);
            psp_call_fn_at(psp_func_0009F5FC, v.head_ret);
            if (psp_cpu.unwind) return;
        }
    head_ret: {
        r[PSP_S3] = start;
        r[PSP_FP] = r[PSP_S1] & 0xFFFF;
        uint32_t x, y;
        cell_xy(start, r[PSP_S1], x, y);
        r[PSP_S6] = window_cell(r[PSP_S0], x, y);
        r[PSP_S5] = r[PSP_S6] - 8;
        r[PSP_S7] = r[PSP_S6] + step * (v.descending ? ~0u : 1u);
    }
    loop_test:
        while (v.descending ? (int32_t)r[PSP_S3] > 0 : (int32_t)r[PSP_S3] < bound) {
            for (uint32_t w = 0; w < 16; w += 4) psp_write32(r[PSP_S6] + w, psp_read32(r[PSP_S7] + w));
            psp_set_args(r[PSP_S0], r[PSP_S7]);
            psp_call_fn_at(psp_func_0009F678, v.clear_ret);
            if (psp_cpu.unwind) return;
        cleared:
            if (const uint32_t obj = psp_read32(r[PSP_S6] + 8); obj != 0) {
                uint32_t x, y;
                cell_xy(r[PSP_S3] & 0xFFFF, r[PSP_FP], x, y);
                psp_write_f32(obj + 0, (float)(int32_t)x);
                psp_write_f32(obj + 4, (float)(int32_t)y);
            }
        test: {
            const uint32_t grid = psp_read32(r[PSP_S0] + GRID);
            const int32_t along = trunc_map((float)(int32_t)r[PSP_S3] + psp_read_f32(r[PSP_S0] + win_inner));
            const int32_t col = v.rows ? along : (int32_t)r[PSP_S2], row = v.rows ? (int32_t)r[PSP_S2] : along;
            if (row < 0 || row >= (int32_t)psp_read16(grid + GRID_HEIGHT) || col < 0 ||
                col >= (int32_t)psp_read16(grid + GRID_WIDTH)) {
                uint32_t x, y;
                cell_xy(r[PSP_S3], r[PSP_S1], x, y);
                psp_set_args(r[PSP_S0], x, y);
                psp_call_fn_at(psp_func_0009F5FC, v.release_ret);
                if (psp_cpu.unwind) return;
            }
        }
        advance:
            const uint32_t delta = v.descending ? (uint32_t)-step : step;
            r[PSP_S3] += v.descending ? ~0u : 1u;
            r[PSP_S5] += delta, r[PSP_S6] += delta, r[PSP_S7] += delta;
            if (psp_preempt_req) psp_preempt_point();
        }
    edge: {
        const float inner_origin = psp_read_f32(r[PSP_S0] + win_inner);
        const int32_t far = v.descending ? trunc_map(inner_origin) : trunc_map((inner_origin + f(22)) - f(24));
        const int32_t pass = trunc_map(psp_read_f32(r[PSP_S0] + win_outer) + f(20));
        const uint32_t edge = v.descending ? 0 : (v.rows ? 12 : 11);
        if (v.rows) {
            psp_set_args(r[PSP_S0], (uint32_t)far, (uint32_t)pass, edge);
            r[PSP_T0] = r[PSP_S1];
        } else {
            psp_set_args(r[PSP_S0], (uint32_t)pass, (uint32_t)far, r[PSP_S1]);
            r[PSP_T0] = edge;
        }
        psp_call_fn_at(psp_func_0009FA40, v.fill_ret);
        if (psp_cpu.unwind) return;
    }
    filled:
        r[PSP_S1] += 1;
        r[PSP_S4] += outer_step;
        if ((int32_t)r[PSP_S1] >= (int32_t)outer_bound) break;
    }
    leave(v);
}

} // namespace

// The fill's shared exit: its 48-byte frame (s0-s7 +0, fp +32, ra +36).
void psp_func_0009FBAC() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_FP] = psp_read32(r[PSP_SP] + 32);
    psp_frame_leave(48, 8, 0, 36);
    psp_return();
}

#define MV_VARIANT(k, entry, head, inner)                                 \
    void psp_func_##entry() { run(kVariants[k], 0x##entry); }             \
    void psp_body_##head(uint32_t e) { run(kVariants[k], e); }            \
    void psp_func_##head() { run(kVariants[k], 0x##head); }               \
    void psp_body_##inner(uint32_t e) { run(kVariants[k], e); }           \
    void psp_func_##inner() { run(kVariants[k], 0x##inner); }
MV_VARIANT(0, 0009FBDC, 0009FC30, 0009FC6C)
MV_VARIANT(1, 0009FDB4, 0009FDF0, 0009FE2C)
MV_VARIANT(2, 0009FF60, 0009FFB4, 0009FFF0)
MV_VARIANT(3, 000A013C, 000A0178, 000A01B8)
#undef MV_VARIANT

#define MV_SLIDE_AT(k, a) \
    void psp_at_##a() { run(kVariants[k], 0x##a); }
MV_SLIDE_AT(0, 0009FC58) MV_SLIDE_AT(0, 0009FC98) MV_SLIDE_AT(0, 0009FCC4) MV_SLIDE_AT(0, 0009FD0C)
MV_SLIDE_AT(0, 0009FD10) MV_SLIDE_AT(0, 0009FD1C) MV_SLIDE_AT(0, 0009FD20) MV_SLIDE_AT(0, 0009FD68)
MV_SLIDE_AT(1, 0009FE18) MV_SLIDE_AT(1, 0009FE58) MV_SLIDE_AT(1, 0009FE84) MV_SLIDE_AT(1, 0009FECC)
MV_SLIDE_AT(1, 0009FED0) MV_SLIDE_AT(1, 0009FEDC) MV_SLIDE_AT(1, 0009FEE0) MV_SLIDE_AT(1, 0009FF1C)
MV_SLIDE_AT(2, 0009FFDC) MV_SLIDE_AT(2, 000A001C) MV_SLIDE_AT(2, 000A0048) MV_SLIDE_AT(2, 000A0094)
MV_SLIDE_AT(2, 000A0098) MV_SLIDE_AT(2, 000A00A4) MV_SLIDE_AT(2, 000A00A8) MV_SLIDE_AT(2, 000A00F0)
MV_SLIDE_AT(3, 000A01A0) MV_SLIDE_AT(3, 000A01E4) MV_SLIDE_AT(3, 000A0210) MV_SLIDE_AT(3, 000A025C)
MV_SLIDE_AT(3, 000A0260) MV_SLIDE_AT(3, 000A026C) MV_SLIDE_AT(3, 000A0270) MV_SLIDE_AT(3, 000A02AC)
#undef MV_SLIDE_AT
