// The wall segment and slide direction at a probe point: the run of wall
// cells a cell's code describes, a diagonal of a box around it, and the
// unit vector along it oriented by a direction pair.
#include "guest/multiplayer/grid/grid.h"

namespace {

constexpr uint32_t kFrame = 224;
constexpr uint32_t kCopyA = 12, kStep = 36;
constexpr uint32_t kTwoA = 116, kTwoB = 128, kTwoV = 140;
constexpr uint32_t kOneA = 148, kOneB = 160, kOneV = 172, kScratchStep = 180;
constexpr uint32_t kCorners = 56;
constexpr uint32_t kSaveS = 184, kSaveRa = 216;

// One row per (diagonal flag, axis): the corner of the first cell that
// becomes P, the corner of the last cell that becomes Q, and how far each
// moves, in units of the run length L or the cell size.
struct SegmentCase {
    uint32_t ret_first, ret_second;
    int p_corner, q_corner;
    // +-1 times L (use_l) or times 16, per coordinate of P and Q
    int p_dx, p_dy, q_dx, q_dy;
    bool p_x_by_l, p_y_by_l;
};
constexpr SegmentCase kCases[4] = {
    {0x000AA134, 0x000AA16C, 2, 1, -1, +1, +1, -1, true, false},  // flag 0, horizontal
    {0x000AA1D4, 0x000AA20C, 0, 3, -1, -1, +1, +1, false, true},  // flag 0, vertical
    {0x000AA280, 0x000AA2B8, 0, 3, -1, -1, +1, +1, true, false},  // flag 1, horizontal
    {0x000AA320, 0x000AA358, 2, 1, -1, +1, +1, -1, false, true},  // flag 1, vertical
};

uint32_t corner_addr(int i) { return psp_cpu.gpr[PSP_S4 + i]; }

// The second corner call takes the last cell from v0 and t3, which the
// corner function leaves alone.
void corner_call(uint32_t col, uint32_t row, uint32_t ret) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_A0] = r[PSP_T7];
    r[PSP_A1] = col;
    r[PSP_A2] = row;
    r[PSP_A3] = r[PSP_S4];
    r[PSP_T0] = r[PSP_S5];
    r[PSP_T1] = r[PSP_S6];
    r[PSP_T2] = r[PSP_S7];
    psp_call_fn_at(psp_func_000A837C, ret);
}

void after_first(const SegmentCase& c) { grid_copy_point(psp_cpu.gpr[PSP_T9], corner_addr(c.p_corner)); }

void after_second(const SegmentCase& c) {
    const uint32_t* r = psp_cpu.gpr;
    const float* f = psp_cpu.fpr;
    const uint32_t P = r[PSP_T9], Q = r[PSP_S0];
    grid_copy_point(Q, corner_addr(c.q_corner));
    const float L = f[16], cell = f[19];
    const float pxm = c.p_x_by_l ? L : cell, pym = c.p_y_by_l ? L : cell;
    auto move = [](float v, int sign, float by) { return sign > 0 ? v + by : v - by; };
    psp_write_f32(P, move(psp_read_f32(P), c.p_dx, pxm));
    psp_write_f32(P + 4, move(psp_read_f32(P + 4), c.p_dy, pym));
    psp_write_f32(Q, move(psp_read_f32(Q), c.q_dx, pxm));
    psp_write_f32(Q + 4, move(psp_read_f32(Q + 4), c.q_dy, pym));
}

// R = the unit vector along |Q - P| with the signs of V; a zero length
// leaves the zero vector.
void slide_and_leave() {
    uint32_t* r = psp_cpu.gpr;
    const float* f = psp_cpu.fpr;
    const uint32_t R = r[PSP_T8], P = r[PSP_T9], Q = r[PSP_S0], V = r[PSP_S2];
    psp_write_f32(R + 8, 0.0f);
    psp_write_f32(R + 4, 0.0f);
    psp_write_f32(R, 0.0f);
    psp_write_f32(R, psp_read_f32(Q) - psp_read_f32(P));
    psp_write_f32(R + 4, psp_read_f32(Q + 4) - psp_read_f32(P + 4));
    psp_write_f32(R + 8, psp_read_f32(Q + 8) - psp_read_f32(P + 8));
    float x = psp_read_f32(R), y = psp_read_f32(R + 4);
    const float z0 = psp_read_f32(R + 8);
    if (grid_lt(x, f[18])) x = -x;
    if (grid_lt(y, f[18])) y = -y;
    const float sx = grid_lt(psp_read_f32(V), f[18]) ? -1.0f : 1.0f;
    const float sy = grid_lt(psp_read_f32(V + 4), f[18]) ? -1.0f : 1.0f;
    x = x * sx;
    y = y * sy;
    const float z = z0 * 0.0f;
    psp_write_f32(R, x);
    psp_write_f32(R + 4, y);
    const float len = psp_fsqrt((x * x + y * y) + z * z);
    psp_write_f32(R + 8, z);
    const float inv = grid_eq(len, 0.0f) ? len : 1.0f / len;
    psp_write_f32(R, x * inv);
    psp_write_f32(R + 4, y * inv);
    psp_write_f32(R + 8, z * inv);
    const uint32_t sp = r[PSP_SP];
    for (int i = 0; i < 8; ++i) r[PSP_S0 + i] = psp_read32(sp + kSaveS + 4u * (uint32_t)i);
    r[PSP_RA] = psp_read32(sp + kSaveRa);
    r[PSP_SP] = sp + kFrame;
    psp_return();
}

struct WallCode {
    uint32_t n;
    bool flag;
    int32_t index;
};
WallCode decode(int32_t v) {
    struct Band {
        int32_t base, flagged;
        uint32_t n;
    };
    static constexpr Band bands[3] = {{4000, 4100, 4}, {3000, 3100, 3}, {2000, 2100, 2}};
    for (const Band& b : bands) {
        if (v >= b.base) {
            const bool flag = v >= b.flagged;
            return {b.n, flag, (int32_t)(int16_t)(uint16_t)(uint32_t)(v - (flag ? b.flagged : b.base))};
        }
    }
    if (v >= 1000) return {1, false, (int32_t)(int16_t)(uint16_t)(uint32_t)(v - 1000)};
    return {1, false, 0};
}

} // namespace

// a0 grid owner, a1 R (out), a2 A, a3 B, t0 V, t1 direction code, t2 P
// (out), t3 Q (out). Working state: s0 Q, s1 A, s2 V, s3 the cell value then
// the wall code, s4-s7 the corner buffers, t7 owner, t8 R, t9 P, f16 the run
// length in units, f17 2^31, f18 0.0, f19 16.0.
void psp_body_000A9CD8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    float* f = psp_cpu.fpr;
    switch (entry) {
    case 0x000A9CD8: {
        r[PSP_SP] -= kFrame;
        const uint32_t sp = r[PSP_SP];
        psp_write16(sp + kStep + 2, 0);
        psp_write16(sp + kStep, 0);
        for (int i = 0; i < 8; ++i) psp_write32(sp + kSaveS + 4u * (uint32_t)i, r[PSP_S0 + i]);
        psp_write32(sp + kSaveRa, r[PSP_RA]);
        r[PSP_S0] = r[PSP_T3];
        r[PSP_S1] = r[PSP_A2];
        r[PSP_S2] = r[PSP_T0];
        r[PSP_T7] = r[PSP_A0];
        r[PSP_T8] = r[PSP_A1];
        r[PSP_T9] = r[PSP_T2];
        r[PSP_T0] = (uint32_t)(int32_t)(int8_t)r[PSP_T1];
        r[PSP_T1] = r[PSP_A3];
        grid_copy_point(sp + kCopyA, r[PSP_S1]);
        r[PSP_A0] = r[PSP_T7];
        r[PSP_A1] = sp + kCopyA;
        psp_call_fn_at(psp_func_000A7E10, 0x000A9D4C);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    }
    case 0x000A9D4C: {
        const uint32_t sp = r[PSP_SP];
        r[PSP_S3] = r[PSP_V0];
        f[17] = 2147483648.0f;
        f[18] = 0.0f;
        f[19] = 16.0f;
        for (int i = 0; i < 4; ++i) r[PSP_S4 + i] = sp + kCorners + 12u * (uint32_t)i;
        if (r[PSP_S3] == 2) {
            grid_copy_point(sp + kTwoA, r[PSP_S1]);
            grid_copy_point(sp + kTwoB, r[PSP_T1]);
            grid_copy_pair(sp + kTwoV, r[PSP_S2]);
            r[PSP_A0] = r[PSP_T7];
            r[PSP_A1] = sp + kTwoA;
            r[PSP_A2] = sp + kTwoB;
            r[PSP_A3] = sp + kTwoV;
            r[PSP_T1] = sp + kStep;
            psp_call_fn_at(psp_func_000A81F0, 0x000A9DD4);
            if (psp_cpu.unwind) return;
            r[PSP_S3] = r[PSP_V0];
        } else if (r[PSP_S3] == 1) {
            psp_write16(sp + kScratchStep + 2, 0);
            psp_write16(sp + kScratchStep, 0);
            grid_copy_point(sp + kOneA, r[PSP_S1]);
            grid_copy_point(sp + kOneB, r[PSP_T1]);
            grid_copy_pair(sp + kOneV, r[PSP_S2]);
            r[PSP_A0] = r[PSP_T7];
            r[PSP_A1] = sp + kOneA;
            r[PSP_A2] = sp + kOneB;
            r[PSP_A3] = sp + kOneV;
            r[PSP_T1] = sp + kScratchStep;
            psp_call_fn_at(psp_func_000A81F0, 0x000A9E48);
            if (psp_cpu.unwind) return;
            goto after_one;
        }
        goto segment;
    }
    case 0x000A9DD4:
        r[PSP_S3] = r[PSP_V0];
        goto segment;
    case 0x000A9E48:
    after_one:
        // A neighbour without a wall code leaves the cell's own 1 and no step.
        if ((int32_t)r[PSP_V0] >= 1000) {
            const uint32_t sp = r[PSP_SP];
            r[PSP_S3] = r[PSP_V0];
            psp_write16(sp + kStep, psp_read16(sp + kScratchStep));
            psp_write16(sp + kStep + 2, psp_read16(sp + kScratchStep + 2));
        }
    segment: {
        const uint32_t sp = r[PSP_SP];
        const uint32_t A = r[PSP_S1];
        f[12] = psp_read_f32(A) * 0.0625f;
        f[13] = psp_read_f32(A + 4) * 0.0625f;
        r[PSP_A1] = (uint32_t)(int32_t)(int16_t)psp_read16(sp + kStep + 2);
        r[PSP_A2] = (uint32_t)(int32_t)(int16_t)psp_read16(sp + kStep);
        const WallCode w = decode((int32_t)r[PSP_S3]);
        r[PSP_A0] = w.flag ? 1 : 0;
        r[PSP_T0] = w.n - 1;
        r[PSP_T1] = (uint32_t)w.index;
        f[16] = (float)(int32_t)w.n * f[19];
        const uint32_t cx = grid_f2u(f[12]), cy = grid_f2u(f[13]);
        const uint32_t dx = r[PSP_A2], dy = r[PSP_A1], m = r[PSP_T0];
        uint32_t c1, r1;
        if (w.index < 10) {
            r[PSP_A3] = 0;
            c1 = cx + dx - (uint32_t)w.index;
            r1 = cy + dy;
            r[PSP_V0] = c1 + m;
            r[PSP_T3] = r1;
        } else {
            r[PSP_A3] = 1;
            const uint32_t j = (uint32_t)(int32_t)(int16_t)(uint16_t)((uint32_t)w.index - 10u);
            c1 = cx + dx;
            r1 = cy + dy - j;
            r[PSP_V0] = c1;
            r[PSP_T3] = r1 + m;
        }
        for (int i = 0; i < 4; ++i) grid_zero_point(r[PSP_S4 + i]);
        const SegmentCase& c = kCases[r[PSP_A0] * 2 + r[PSP_A3]];
        corner_call(c1, r1, c.ret_first);
        if (psp_cpu.unwind) return;
        after_first(c);
        corner_call(r[PSP_V0], r[PSP_T3], c.ret_second);
        if (psp_cpu.unwind) return;
        after_second(c);
        slide_and_leave();
        return;
    }
    default:
        break;
    }
    for (const SegmentCase& c : kCases) {
        if (entry == c.ret_first) {
            after_first(c);
            corner_call(r[PSP_V0], r[PSP_T3], c.ret_second);
            if (psp_cpu.unwind) return;
            after_second(c);
            slide_and_leave();
            return;
        }
        if (entry == c.ret_second) {
            after_second(c);
            slide_and_leave();
            return;
        }
    }
    // The branch targets inside the body keep their temporaries in
    // registers that no record describes; only a computed jump that play
    // never makes could land there.
    psp_unresumable_entry(entry);
}

void psp_func_000A9CD8() { psp_body_000A9CD8(0x000A9CD8); }
#define GRID_WALL_AT(a) void psp_at_##a() { psp_body_000A9CD8(0x##a); }
GRID_WALL_RETURNS(GRID_WALL_AT)
GRID_WALL_BRANCHES(GRID_WALL_AT)
#undef GRID_WALL_AT
