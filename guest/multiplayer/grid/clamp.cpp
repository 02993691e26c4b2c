// The actor step's last phase: which axes to hold back when a target lies
// in a blocking cell, the clamp to that cell's edges, and the epilogue that
// closes the step's frame.
#include "guest/multiplayer/grid/grid.h"

namespace {

constexpr float kHalfSide = 15.0f;

// The depths of target[0] past one corner of its cell: f13 along x, f12
// along y; `sx`/`sy` say which way each is measured.
struct CornerCase {
    uint32_t corner;
    bool x_from_target, y_from_target;
};
void corner_case(const CornerCase& c) {
    float* f = psp_cpu.fpr;
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    const uint32_t p = sp + ST_TARGETS, q = sp + c.corner;
    f[14] = psp_read_f32(p);
    f[15] = psp_read_f32(q);
    f[13] = c.x_from_target ? f[14] - f[15] : f[15] - f[14];
    f[14] = psp_read_f32(p + 4);
    f[15] = psp_read_f32(q + 4);
    f[12] = c.y_from_target ? f[14] - f[15] : f[15] - f[14];
    psp_func_000AB1E4();
}

// One axis of the clamp: moving toward smaller values the position stays
// at least 15 past the far edge, otherwise at least 15 before the near one.
void clamp_below(uint32_t q, uint32_t br) {
    const float lo = kHalfSide + psp_read_f32(br);
    if (grid_lt(psp_read_f32(q), lo)) psp_write_f32(q, lo);
}
void clamp_above(uint32_t q, uint32_t tl) {
    const float hi = psp_read_f32(tl) - kHalfSide;
    if (!grid_le(psp_read_f32(q), hi)) psp_write_f32(q, hi);
}

} // namespace

// Side probe loop. a0 N, t2 probe index, t3 frame + 2 per probe, t1/t0 = 1/2
// (the probes on the side parallel to x), a3/v0 = 3/4 (parallel to y).
void psp_body_000AB0E8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        switch (entry) {
        case 0x000AB0E8:
            if (psp_read16(r[PSP_T3] + ST_CELLS) == 0) goto next;
            if (r[PSP_T2] == r[PSP_T1] || r[PSP_T2] == r[PSP_T0]) r[PSP_A2] = 1;
            [[fallthrough]];
        case 0x000AB108:
            if (r[PSP_T2] == r[PSP_A3] || r[PSP_T2] == r[PSP_V0]) r[PSP_A1] = 1;
            [[fallthrough]];
        case 0x000AB11C:
        next:
            r[PSP_T2] += 1;
            r[PSP_T3] += 2;
            [[fallthrough]];
        case 0x000AB120:
            if ((int32_t)r[PSP_T2] >= (int32_t)r[PSP_A0]) {
                psp_at_000AB12C();
                return;
            }
            psp_preempt_check();
            entry = 0x000AB0E8;
            break;
        default:
            psp_unresumable_entry(entry);
        }
    }
}

void psp_func_000AB0E8() { psp_body_000AB0E8(0x000AB0E8); }
void psp_at_000AB108() { psp_body_000AB0E8(0x000AB108); }
void psp_at_000AB11C() { psp_body_000AB0E8(0x000AB11C); }
void psp_at_000AB120() { psp_body_000AB0E8(0x000AB120); }

void psp_func_000AB178() { corner_case({ST_BL, true, false}); }
void psp_func_000AB194() { corner_case({ST_TL, true, true}); }
void psp_func_000AB1B0() { corner_case({ST_BR, false, false}); }
void psp_func_000AB1CC() { corner_case({ST_TR, false, true}); }

// The deeper penetration along y (or a tie) holds back x.
void psp_func_000AB1E4() {
    const float* f = psp_cpu.fpr;
    if (grid_le(f[13], f[12])) psp_cpu.gpr[PSP_A1] = 1;
    else psp_cpu.gpr[PSP_A2] = 1;
    psp_func_000AB1FC();
}

// a1 x flag, a2 y flag, v1 direction vector, t6 output position.
void psp_body_000AB1FC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    float* f = psp_cpu.fpr;
    const uint32_t sp = r[PSP_SP];
    r[PSP_A0] = psp_f2u(kHalfSide);
    switch (entry) {
    case 0x000AB1FC:
        if (r[PSP_A1] != 0) {
            if (grid_lt(psp_read_f32(r[PSP_V1]), f[20])) {
                clamp_below(r[PSP_T6], sp + ST_BR);
                goto y_part;
            }
            goto x_above;
        }
        goto y_part;
    case 0x000AB240:
    x_above:
        clamp_above(r[PSP_T6], sp + ST_TL);
        [[fallthrough]];
    case 0x000AB25C:
    y_part:
        f[12] = psp_u2f(r[PSP_A2]);
        [[fallthrough]];
    case 0x000AB260:
        if (grid_eq((float)(int32_t)psp_f2u(f[12]), f[20])) break;
        if (grid_lt(psp_read_f32(r[PSP_V1] + 4), f[20])) {
            clamp_below(r[PSP_T6] + 4, sp + ST_BR + 4);
            break;
        }
        [[fallthrough]];
    case 0x000AB2AC:
        clamp_above(r[PSP_T6] + 4, sp + ST_TL + 4);
        break;
    default:
        psp_unresumable_entry(entry);
    }
    psp_func_000AB2C8();
}

void psp_func_000AB1FC() { psp_body_000AB1FC(0x000AB1FC); }
#define GRID_CLAMP_AT(a) void psp_at_##a() { psp_body_000AB1FC(0x##a); }
GRID_CLAMP_ENTRIES(GRID_CLAMP_AT)
#undef GRID_CLAMP_AT

// Epilogue of the actor step: the saved registers back, the frame closed.
void psp_func_000AB2C8() {
    uint32_t* r = psp_cpu.gpr;
    float* f = psp_cpu.fpr;
    const uint32_t sp = r[PSP_SP];
    for (int i = 0; i < 4; ++i) f[20 + 2 * i] = psp_read_f32(sp + ST_SAVE_F + 4u * (uint32_t)i);
    for (int i = 0; i < 8; ++i) r[PSP_S0 + i] = psp_read32(sp + ST_SAVE_S + 4u * (uint32_t)i);
    r[PSP_FP] = psp_read32(sp + ST_SAVE_S + 32);
    r[PSP_RA] = psp_read32(sp + ST_SAVE_S + 36);
    r[PSP_SP] = sp + ST_FRAME;
    psp_return();
}
