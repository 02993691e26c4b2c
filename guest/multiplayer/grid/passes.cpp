// The actor step's passes over its probes: wall codes under the targets,
// the crossing of those walls, the correction sum and the probe cell scan.
// They run in the actor step's frame (sp) and keep their cursors in the
// registers the step hands them.
#include "guest/multiplayer/grid/grid.h"

namespace {

uint32_t owner(uint32_t sp) { return psp_read32(sp + ST_OWNER); }
uint32_t dir_index(uint32_t sp) { return (uint32_t)(int32_t)(int8_t)psp_read8(sp + ST_DIR_INDEX); }
int32_t cell_at(uint32_t cursor) { return (int16_t)psp_read16(cursor + ST_CELLS); }

// One-step lookup from the target copy t toward the probe copy p with the
// direction copy v; no step pair.
void one_step(uint32_t t, uint32_t p, uint32_t v, uint32_t ret) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    grid_copy_point(t, r[PSP_T9]);
    grid_copy_point(p, r[PSP_S0]);
    grid_copy_pair(v, psp_read32(sp + ST_DIR_ADDR));
    r[PSP_A0] = owner(sp);
    r[PSP_A1] = t;
    r[PSP_A2] = p;
    r[PSP_A3] = v;
    r[PSP_T0] = dir_index(sp);
    r[PSP_T1] = 0;
    psp_call_fn_at(psp_func_000A81F0, ret);
}

} // namespace

// Wall probe pass. s3 probe index, t9 target cursor, s0 probe cursor, t8
// cell cursor (2 per probe), s1 flag cursor (4 per probe), s2 = 1, fp/s7 and
// s6/s5/s4 the copies for the lookups of a 2 and a 1.
void psp_body_000AA9EC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        switch (entry) {
        case 0x000AA9EC: {
            const uint32_t sp = r[PSP_SP];
            psp_write32(r[PSP_S1] + ST_FLAGS, 0);
            grid_copy_point(sp + ST_LOOKUP, r[PSP_T9]);
            r[PSP_A0] = owner(sp);
            r[PSP_A1] = sp + ST_LOOKUP;
            psp_call_fn_at(psp_func_000A7E10, 0x000AAA18);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        }
        case 0x000AAA18:
            psp_write16(r[PSP_T8] + ST_CELLS, r[PSP_V0]);
            if (cell_at(r[PSP_T8]) == 2) {
                one_step(r[PSP_SP] + ST_TWO_T, r[PSP_FP], r[PSP_S7], 0x000AAA8C);
                if (psp_cpu.unwind) return;
                goto after_two;
            }
            [[fallthrough]];
        case 0x000AAA98:
            if (cell_at(r[PSP_T8]) == (int32_t)r[PSP_S2]) {
                one_step(r[PSP_S6], r[PSP_S5], r[PSP_S4], 0x000AAB00);
                if (psp_cpu.unwind) return;
                goto after_one;
            }
            goto test;
        case 0x000AAA8C:
        after_two:
            psp_write16(r[PSP_T8] + ST_CELLS, r[PSP_V0]);
            goto test;
        case 0x000AAB00:
        after_one:
            // Only a wall code beside a 1 replaces it.
            if ((int32_t)r[PSP_V0] >= 1000) psp_write16(r[PSP_T8] + ST_CELLS, r[PSP_V0]);
            [[fallthrough]];
        case 0x000AAB18:
        case 0x000AAB1C:
        test:
            if (cell_at(r[PSP_T8]) >= 1000) {
                psp_write32(r[PSP_S1] + ST_FLAGS, r[PSP_S2]);
                psp_write32(r[PSP_SP] + ST_HIT, r[PSP_S2]);
                goto next;
            }
            [[fallthrough]];
        case 0x000AAB30:
        case 0x000AAB44:
        case 0x000AAB48:
        next:
            r[PSP_S3] += 1;
            r[PSP_T9] += 12;
            r[PSP_S0] += 12;
            r[PSP_T8] += 2;
            r[PSP_S1] += 4;
            if ((int32_t)r[PSP_S3] >= (int32_t)psp_read32(r[PSP_SP] + ST_COUNT)) {
                psp_at_000AAB64();
                return;
            }
            psp_preempt_check();
            entry = 0x000AA9EC;
            break;
        default:
            psp_unresumable_entry(entry);
        }
    }
}

void psp_func_000AA9EC() { psp_body_000AA9EC(0x000AA9EC); }
#define GRID_PROBE_AT(a) void psp_at_##a() { psp_body_000AA9EC(0x##a); }
GRID_PROBE_PASS_ENTRIES(GRID_PROBE_AT)
#undef GRID_PROBE_AT

// Wall crossing pass. s5 probe index, s4 flag cursor, s0 target cursor, s1
// contact cursor, s3 probe cursor, fp/s7/s6 the copies at +512/+524/+536.
void psp_body_000AABF8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        switch (entry) {
        case 0x000AABF8: {
            const uint32_t sp = r[PSP_SP];
            if (psp_read32(r[PSP_S4] + ST_FLAGS) == 0) goto next;
            psp_write32(sp + ST_SAVE_S6, r[PSP_S6]);
            psp_write32(sp + ST_SAVE_S7, r[PSP_S7]);
            grid_copy_point(sp + 468, r[PSP_S0]);
            grid_copy_point(sp + 480, r[PSP_S3]);
            grid_copy_pair(sp + 492, psp_read32(sp + ST_DIR_ADDR));
            r[PSP_A0] = owner(sp);
            r[PSP_A1] = sp + 456;
            r[PSP_A2] = sp + 468;
            r[PSP_A3] = sp + 480;
            r[PSP_T0] = sp + 492;
            r[PSP_T1] = dir_index(sp);
            r[PSP_T2] = sp + ST_WALL_P;
            r[PSP_T3] = sp + ST_WALL_Q;
            psp_call_fn_at(psp_func_000A9CD8, 0x000AAC7C);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        }
        case 0x000AAC7C: {
            // Does the path from the target back to the probe cross the wall?
            const uint32_t sp = r[PSP_SP];
            grid_copy_point(sp + 480, r[PSP_S0]);
            grid_copy_point(sp + 468, r[PSP_S3]);
            grid_copy_point(sp + 456, sp + ST_WALL_P);
            grid_copy_point(sp + 500, sp + ST_WALL_Q);
            r[PSP_A0] = owner(sp);
            r[PSP_A1] = sp + 480;
            r[PSP_A2] = sp + 468;
            r[PSP_A3] = sp + 456;
            r[PSP_T0] = sp + 500;
            r[PSP_T1] = r[PSP_S1];
            psp_call_fn_at(psp_func_000AA504, 0x000AAD10);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        }
        case 0x000AAD10: {
            const uint32_t sp = r[PSP_SP];
            psp_write32(r[PSP_S4] + ST_FLAGS, r[PSP_V0]);
            if (r[PSP_V0] == 0) goto next;
            r[PSP_S6] = psp_read32(sp + ST_SAVE_S6);
            r[PSP_S7] = psp_read32(sp + ST_SAVE_S7);
            grid_zero_point(sp + ST_PERP0);
            grid_zero_point(sp + ST_PERP1);
            grid_copy_point(r[PSP_FP], r[PSP_S0]);
            grid_copy_point(r[PSP_S7], sp + ST_WALL_P);
            grid_copy_point(r[PSP_S6], sp + ST_WALL_Q);
            r[PSP_A0] = owner(sp);
            r[PSP_A1] = r[PSP_FP];
            r[PSP_A2] = r[PSP_S7];
            r[PSP_A3] = r[PSP_S6];
            r[PSP_T0] = sp + ST_PERP0;
            r[PSP_T1] = sp + ST_PERP1;
            psp_call_fn_at(psp_func_000A7CDC, 0x000AADA4);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        }
        case 0x000AADA4: {
            // The foot of the perpendicular from the target on the wall line.
            const uint32_t sp = r[PSP_SP];
            grid_copy_point(r[PSP_S6], sp + ST_PERP0);
            grid_copy_point(r[PSP_S7], sp + ST_PERP1);
            grid_copy_point(r[PSP_FP], sp + ST_WALL_P);
            grid_copy_point(sp + 548, sp + ST_WALL_Q);
            r[PSP_A0] = owner(sp);
            r[PSP_A1] = r[PSP_S6];
            r[PSP_A2] = r[PSP_S7];
            r[PSP_A3] = r[PSP_FP];
            r[PSP_T0] = sp + 548;
            r[PSP_T1] = r[PSP_S1];
            psp_call_fn_at(psp_func_000AA504, 0x000AAE20);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        }
        case 0x000AAE20:
        case 0x000AAE98:
            psp_write32(r[PSP_SP] + ST_HIT, 1);
            [[fallthrough]];
        case 0x000AAEB4:
        case 0x000AAEB8:
        next:
            r[PSP_A0] = psp_read32(r[PSP_SP] + ST_COUNT);
            r[PSP_S5] += 1;
            r[PSP_S0] += 12;
            r[PSP_S1] += 12;
            r[PSP_S3] += 12;
            r[PSP_S4] += 4;
            if ((int32_t)r[PSP_S5] >= (int32_t)r[PSP_A0]) {
                r[PSP_A1] = psp_read32(r[PSP_SP] + ST_HIT);
                psp_at_000AAEDC();
                return;
            }
            psp_preempt_check();
            entry = 0x000AABF8;
            break;
        default:
            psp_unresumable_entry(entry);
        }
    }
}

void psp_func_000AABF8() { psp_body_000AABF8(0x000AABF8); }
#define GRID_CROSS_PASS_AT(a) void psp_at_##a() { psp_body_000AABF8(0x##a); }
GRID_CROSS_PASS_ENTRIES(GRID_CROSS_PASS_AT)
#undef GRID_CROSS_PASS_AT

// Correction sum. a0 N, a1 index, a2 flag cursor, a3 contact cursor, t0
// target cursor; f15/f14/f13 the sums.
void psp_body_000AAF10(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    float* f = psp_cpu.fpr;
    if (entry == 0x000AAF50) goto step;
    for (;;) {
        if (psp_read32(r[PSP_A2] + ST_FLAGS) != 0) {
            const uint32_t c = r[PSP_A3], t = r[PSP_T0];
            const float dx = psp_read_f32(c) - psp_read_f32(t);
            const float dy = psp_read_f32(c + 4) - psp_read_f32(t + 4);
            const float dz = psp_read_f32(c + 8) - psp_read_f32(t + 8);
            f[15] = dx + f[15];
            f[14] = dy + f[14];
            f[13] = dz + f[13];
        }
        r[PSP_A1] += 1;
    step:
        r[PSP_A2] += 4;
        r[PSP_A3] += 12;
        r[PSP_T0] += 12;
        if ((int32_t)r[PSP_A1] >= (int32_t)r[PSP_A0]) break;
        psp_preempt_check();
    }
    psp_at_000AAF64();
}

void psp_func_000AAF10() { psp_body_000AAF10(0x000AAF10); }
void psp_at_000AAF50() { psp_body_000AAF10(0x000AAF50); }

// Probe cell scan. t1 index, t2 target cursor, t3 the copy at +632, v1 cell
// cursor, t5 grid owner, t4 = 2, t0 the blocked flag.
void psp_body_000AAFB0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        switch (entry) {
        case 0x000AAFB0:
            grid_copy_point(r[PSP_T3], r[PSP_T2]);
            r[PSP_A0] = r[PSP_T5];
            r[PSP_A1] = r[PSP_T3];
            psp_call_fn_at(psp_func_000A7E10, 0x000AAFD4);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        case 0x000AAFD4: {
            psp_write16(r[PSP_V1] + ST_CELLS, r[PSP_V0]);
            const int32_t v = cell_at(r[PSP_V1]);
            // 0, 2 and wall codes let the square through; 1 (off the grid)
            // and every other value block it.
            if (v < 1000 && v != (int32_t)r[PSP_T4] && v != 0) r[PSP_T0] = 1;
            [[fallthrough]];
        }
        case 0x000AB000:
            r[PSP_T1] += 1;
            r[PSP_T2] += 12;
            r[PSP_V1] += 2;
            if ((int32_t)r[PSP_T1] >= (int32_t)psp_read32(r[PSP_SP] + ST_COUNT)) {
                psp_at_000AB014();
                return;
            }
            psp_preempt_check();
            entry = 0x000AAFB0;
            break;
        default:
            psp_unresumable_entry(entry);
        }
    }
}

void psp_func_000AAFB0() { psp_body_000AAFB0(0x000AAFB0); }
void psp_at_000AAFD4() { psp_body_000AAFB0(0x000AAFD4); }
void psp_at_000AB000() { psp_body_000AAFB0(0x000AB000); }
