// The actor step: one move of the actor's square by its step, corrected
// against wall codes and clamped to the edges of a blocking cell. The set-up
// and the code between the passes live here; every piece shares the one
// 800-byte frame, which only the epilogue closes.
#include "guest/multiplayer/grid/grid.h"
#include "guest/crt/exports.h"
#include "guest/inline/exports.h"

namespace {

// Adds the scaled direction to a position, then adjusts the result in stages. The set-up collects
// target and probe points, a first pass looks for hits, and only if there are some does a contact
// pass run and its summed correction get added to the output. All of these paths meet at the scan
// of the targets, which either finishes the step or picks the axes for the clamp. Values that must
// outlive a call or a change of piece are kept in the guest frame and in agreed registers, so a
// piece relies on the exact set-up made before it.
uint32_t frame_count(uint32_t sp) { return psp_read32(sp + ST_COUNT); }

// Builds five points of three floats, 60 bytes in all. ret is the address of the case that follows
// the call, and the caller must test for an unwind before going on.
void construct_five(uint32_t array, uint32_t ctor, uint32_t ret) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_A0] = array;
    r[PSP_A1] = 5;
    r[PSP_A2] = 12;
    r[PSP_A3] = ctor;
    psp_call_addr_at(crt::ARRAY_CONSTRUCT, ret);
}

// The clamp needs the direction vector in v1 and the output in t6.
void to_clamp(uint32_t sp) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V1] = psp_read32(sp + ST_DIR_ADDR);
    r[PSP_T6] = psp_read32(sp + ST_OUT);
    // a1 and a2 are left as they are, since they carry the x and y flags into the clamp.
    psp_func_000AB1FC();
}

} // namespace

// a0 grid owner, a1 output position, a2 position, a3 speed vector, t0
// direction vector (x, y), t1 direction index.
void psp_body_000AA85C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    float* f = psp_cpu.fpr;
    // A case can be entered directly at its address, so it reads sp again and takes its inputs
    // from the frame or registers, never from the locals of an earlier case.
    switch (entry) {
    case 0x000AA85C: {
        r[PSP_SP] -= ST_FRAME;
        const uint32_t sp = r[PSP_SP];
        for (int i = 0; i < 4; ++i) psp_write_f32(sp + ST_SAVE_F + 4u * (uint32_t)i, f[20 + 2 * i]);
        for (int i = 0; i < 8; ++i) psp_write32(sp + ST_SAVE_S + 4u * (uint32_t)i, r[PSP_S0 + i]);
        psp_write32(sp + ST_SAVE_S + 32, r[PSP_FP]);
        psp_write32(sp + ST_SAVE_S + 36, r[PSP_RA]);
        psp_write32(sp + ST_OWNER, r[PSP_A0]);
        const uint32_t out = r[PSP_A1];
        psp_write32(sp + ST_OUT, out);
        // This zero stays in f20 for the whole step: it cancels the z movement and is what the
        // direction is compared with much later.
        f[20] = 0.0f;
        // The output is cleared before the position is read, and the position is read again
        // further on, so the two must be separate points.
        grid_zero_point(out);
        psp_write32(sp + ST_DIR_ADDR, r[PSP_T0]);
        psp_write8(sp + ST_DIR_INDEX, r[PSP_T1]);
        const uint32_t dir = r[PSP_T0], speed = r[PSP_A3], pos = r[PSP_A2];
        const float dx = psp_read_f32(dir), dy = psp_read_f32(dir + 4);
        // The step lives in callee-saved registers across the constructions.
        f[22] = psp_read_f32(speed) * dx;
        f[24] = psp_read_f32(speed + 4) * dy;
        f[26] = psp_read_f32(speed + 8) * f[20];
        // With position (100, 50), speed (2, 2) and direction (1, 0) the step is (2, 0) and the
        // output starts at (102, 50). For a finite z speed, z is unchanged.
        psp_write_f32(out, psp_read_f32(pos) + f[22]);
        psp_write_f32(out + 4, psp_read_f32(pos + 4) + f[24]);
        psp_write_f32(out + 8, psp_read_f32(pos + 8) + f[26]);
        // The position's address has to survive both constructions, after which it is copied into
        // the frame.
        r[PSP_S0] = pos;
        psp_write32(sp + ST_CTOR, inlined::CLEAR_FLOAT3);
        construct_five(sp + ST_TARGETS, inlined::CLEAR_FLOAT3, 0x000AA938);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    }
    case 0x000AA938:
        construct_five(r[PSP_SP] + ST_PROBES, inlined::CLEAR_FLOAT3, 0x000AA950);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x000AA950: {
        const uint32_t sp = r[PSP_SP];
        // The count starts at the size of the arrays and is passed by address, so the passes below
        // use whatever it holds after the call.
        psp_write32(sp + ST_COUNT, 5);
        grid_copy_point(sp + ST_POS, r[PSP_S0]);
        psp_write_f32(sp + ST_STEP, f[22]);
        psp_write_f32(sp + ST_STEP + 4, f[24]);
        psp_write_f32(sp + ST_STEP + 8, f[26]);
        grid_copy_pair(sp + ST_DIR, psp_read32(sp + ST_DIR_ADDR));
        r[PSP_A0] = psp_read32(sp + ST_OWNER);
        r[PSP_A1] = sp + ST_POS;
        r[PSP_A2] = sp + ST_STEP;
        r[PSP_A3] = sp + ST_DIR;
        // The index was stored as one byte, so it is sign-extended when it is loaded.
        r[PSP_T0] = (uint32_t)(int32_t)(int8_t)psp_read8(sp + ST_DIR_INDEX);
        r[PSP_T1] = sp + ST_TARGETS;
        r[PSP_T2] = sp + ST_PROBES;
        r[PSP_T3] = sp + ST_COUNT;
        psp_call_fn_at(psp_func_000A9700, 0x000AA9AC);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    }
    case 0x000AA9AC: {
        const uint32_t sp = r[PSP_SP];
        psp_write32(sp + ST_HIT, 0);
        // The test is signed, so a count of zero or less skips the pass and leaves the hit word at
        // 0.
        if ((int32_t)frame_count(sp) > 0) {
            r[PSP_S3] = 0;
            r[PSP_T9] = sp + ST_TARGETS;
            r[PSP_S0] = sp + ST_PROBES;
            r[PSP_T8] = r[PSP_S1] = sp;
            r[PSP_S2] = 1;
            r[PSP_FP] = sp + ST_TWO_P;
            r[PSP_S7] = sp + ST_TWO_V;
            r[PSP_S6] = sp + ST_ONE_T;
            r[PSP_S5] = sp + ST_ONE_P;
            r[PSP_S4] = sp + ST_ONE_V;
            psp_func_000AA9EC();
            return;
        }
        [[fallthrough]];
    }
    case 0x000AAB64: {
        const uint32_t sp = r[PSP_SP];
        // Without a hit the output needs no correction, and the contact and summing stages are
        // skipped.
        if (psp_read32(sp + ST_HIT) == 0) goto scan;
        grid_zero_point(sp + ST_WALL_P);
        grid_zero_point(sp + ST_WALL_Q);
        [[fallthrough]];
    }
    case 0x000AABA0:
        construct_five(r[PSP_SP] + ST_CONTACTS, psp_read32(r[PSP_SP] + ST_CTOR), 0x000AABB4);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x000AABB4: {
        const uint32_t sp = r[PSP_SP];
        // The hit word is cleared again so that it reports on the contact pass alone. Left over
        // from the first pass, it would force a correction.
        psp_write32(sp + ST_HIT, 0);
        if ((int32_t)frame_count(sp) > 0) {
            r[PSP_S5] = 0;
            r[PSP_S4] = sp;
            r[PSP_S0] = sp + ST_TARGETS;
            r[PSP_S1] = sp + ST_CONTACTS;
            r[PSP_S3] = sp + ST_PROBES;
            r[PSP_FP] = sp + 512;
            r[PSP_S7] = sp + 524;
            r[PSP_S6] = sp + 536;
            psp_func_000AABF8();
            return;
        }
        // The next case tests a1, which has to be filled here because the contact pass did not
        // run.
        r[PSP_A1] = psp_read32(sp + ST_HIT);
        [[fallthrough]];
    }
    case 0x000AAEDC: {
        const uint32_t sp = r[PSP_SP];
        if (r[PSP_A1] == 0) goto scan;
        // The sums run in reverse register order: f15 is x, f14 is y and f13 is z.
        f[15] = f[14] = f[13] = 0.0f;
        if ((int32_t)frame_count(sp) > 0) {
            r[PSP_A0] = frame_count(sp);
            r[PSP_A1] = 0;
            r[PSP_A2] = sp;
            r[PSP_A3] = sp + ST_CONTACTS;
            r[PSP_T0] = sp + ST_TARGETS;
            psp_func_000AAF10();
            return;
        }
        [[fallthrough]];
    }
    case 0x000AAF64: {
        // The correction sum writes nothing, so output.x reads as before it.
        const uint32_t out = psp_read32(r[PSP_SP] + ST_OUT);
        // An output of (102, 50) with a summed correction of (-2, 0) becomes (100, 50).
        psp_write_f32(out, psp_read_f32(out) + f[15]);
        psp_write_f32(out + 4, psp_read_f32(out + 4) + f[14]);
        psp_write_f32(out + 8, psp_read_f32(out + 8) + f[13]);
        [[fallthrough]];
    }
    case 0x000AAF8C:
    scan: {
        const uint32_t sp = r[PSP_SP];
        // t0 is the scan's result. If it is still 0 afterwards, the cell corners and the clamp are
        // skipped.
        r[PSP_T0] = 0;
        if ((int32_t)frame_count(sp) > 0) {
            r[PSP_T1] = 0;
            r[PSP_T2] = sp + ST_TARGETS;
            r[PSP_T3] = sp + ST_SCAN;
            r[PSP_V1] = sp;
            r[PSP_T4] = 2;
            r[PSP_T5] = psp_read32(sp + ST_OWNER);
            r[PSP_T6] = psp_read32(sp + ST_OUT);
            psp_func_000AAFB0();
            return;
        }
        [[fallthrough]];
    }
    case 0x000AB014: {
        const uint32_t sp = r[PSP_SP];
        if (r[PSP_T0] == 0) { psp_func_000AB2C8(); return; }
        for (uint32_t c : {ST_TL, ST_TR, ST_BL, ST_BR}) grid_zero_point(sp + c);
        // Only the first target decides which cell gives the corners. A target at (100, 50) lies
        // in column 6, row 3, so the corners run from (96, 48) to (112, 64).
        grid_copy_point(sp + ST_CORNER_IN, sp + ST_TARGETS);
        r[PSP_A0] = psp_read32(sp + ST_OWNER);
        r[PSP_A1] = sp + ST_CORNER_IN;
        r[PSP_A2] = sp + ST_TL;
        r[PSP_A3] = sp + ST_TR;
        r[PSP_T0] = sp + ST_BL;
        r[PSP_T1] = sp + ST_BR;
        psp_call_fn_at(psp_func_000A8434, 0x000AB080);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    }
    case 0x000AB080: {
        const uint32_t sp = r[PSP_SP];
        // a1 and a2 are the flags for clamping x and y, and both start clear.
        r[PSP_A1] = 0;
        r[PSP_A2] = 0;
        // With exactly three points the direction alone sets the flags: an axis is flagged when
        // its component is not zero. The flow then goes straight to the clamp, past the loop
        // below.
        if (frame_count(sp) == 3) {
            const uint32_t dir = psp_read32(sp + ST_DIR_ADDR);
            r[PSP_A1] = grid_eq(psp_read_f32(dir), f[20]) ? 0 : 1;
            f[12] = psp_read_f32(dir + 4);
            r[PSP_V1] = dir;
            r[PSP_T6] = psp_read32(sp + ST_OUT);
            psp_at_000AB0B0();
            return;
        }
        [[fallthrough]];
    }
    case 0x000AB0C8: {
        const uint32_t sp = r[PSP_SP];
        const uint32_t n = frame_count(sp);
        // A single point has nothing for this loop to look at, so both flags stay clear.
        if ((int32_t)n > 1) {
            r[PSP_A0] = n;
            r[PSP_A3] = 3;
            r[PSP_T2] = 1;
            r[PSP_T1] = 1;
            r[PSP_T0] = 2;
            r[PSP_V0] = 4;
            r[PSP_T3] = sp + 2;
            r[PSP_V1] = psp_read32(sp + ST_DIR_ADDR);
            r[PSP_T6] = psp_read32(sp + ST_OUT);
            psp_func_000AB0E8();
            return;
        }
        [[fallthrough]];
    }
    case 0x000AB12C: {
        const uint32_t sp = r[PSP_SP];
        // The corner cases are only for a step that flagged neither axis while its first cell
        // value is not zero.
        if (r[PSP_A1] != 0 || r[PSP_A2] != 0 || psp_read16(sp + ST_CELLS) == 0) { to_clamp(sp); return; }
        f[12] = f[13] = 0.0f;
        r[PSP_V1] = psp_read32(sp + ST_DIR_ADDR);
        r[PSP_T6] = psp_read32(sp + ST_OUT);
        const int32_t t = (int8_t)psp_read8(sp + ST_DIR_INDEX);
        // The table holds code addresses for indexes 1 to 7, so index 3 reads the word at offset
        // 8. Index 0 and values outside the range take the plain path below.
        if (t >= 1 && t <= 7) { psp_dispatch(psp_read32(GRID_CORNER_CASES + 4u * (uint32_t)(t - 1))); return; }
        psp_func_000AB1E4();
        return;
    }
    default:
        psp_unresumable_entry(entry);
    }
}

void psp_func_000AA85C() { psp_body_000AA85C(0x000AA85C); }
// Each generated function passes its own address to the shared body, which selects the case to
// continue from.
#define GRID_STEP_AT(a) void psp_at_##a() { psp_body_000AA85C(0x##a); }
GRID_STEP_ENTRIES(GRID_STEP_AT)
#undef GRID_STEP_AT

// Three probes: the y flag from the direction vector's y in f12, then the
// clamp (a1 the x flag, v1 and t6 set).
void psp_at_000AB0B0() {
    // a2 is set only when y is not equal to the zero held in f20, so a purely horizontal direction
    // leaves y unclamped.
    psp_cpu.gpr[PSP_A2] = grid_eq(psp_cpu.fpr[12], psp_cpu.fpr[20]) ? 0 : 1;
    psp_func_000AB1FC();
}
