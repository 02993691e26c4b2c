// Timing windows and grade, the lane-byte reset, and the JudgeContext set-up.
#include "guest/play/judge/judge.h"
#include "guest/play/draw/exports.h"

namespace {
// Grades a hit by the signed difference between two times. The grade function calls the window
// test, which first runs a pre-test against the outermost bounds and then tries the bands from the
// innermost outward; two play flags may lower the result afterwards. Grades run from 0, no hit, to
// 4, the best. The set-up must run first, because the tests reach the bounds, the state and the
// frame limits through the fields it fills.
constexpr uint32_t kWindow = 0x00084508;
constexpr uint32_t kFrame = 16;   // ra at +0

// Pops the frame pushed by the window test, so it may run only while that frame is in place. The
// two small grade exits below depend on the same rule.
void leave_window(uint32_t grade) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V0] = grade;
    psp_frame_leave(kFrame, 0, 0, 0);
    psp_return();
}
} // namespace

// Pre-test: leaves a0 = PlayContext, a1 = Y, a2 = (Y < outer early bound).
void psp_func_00084488() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t pc = psp_read32(r[PSP_A0] + JC_CONTEXT);
    const int32_t y = (int32_t)(r[PSP_A1] - r[PSP_A2]);
    r[PSP_A0] = pc;
    r[PSP_A1] = (uint32_t)y;
    r[PSP_A2] = y < jd_s32(pc + play_context::play_context::TIMING_BOUNDS) ? 1u : 0u;
    if (r[PSP_A2]) { psp_at_000844B8(); return; }
    // Both outer comparisons are strict, so a difference equal to either bound passes. On the late
    // side it still earns grade 1, but on the early side no band includes the bound and the window
    // test ends with 0.
    if (y > jd_s32(pc + play_context::play_context::LAST_TIMING_BOUND)) {
        r[PSP_V0] = 1;
        psp_return();
        return;
    }
    psp_at_000844C0();
}
void psp_at_000844B8() {
    psp_cpu.gpr[PSP_V0] = (uint32_t)-1;
    psp_return();
}
void psp_at_000844C0() {
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}

// Window test: the first band that holds gives the grade.
void psp_func_00084508() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kFrame, 0, 0, 0);
    // The pre-test overwrites a0 with the PlayContext and a1 with the difference, but leaves a3
    // alone, so the JudgeContext survives the call there.
    r[PSP_A3] = r[PSP_A0];
    r[PSP_T0] = r[PSP_A1];
    r[PSP_T1] = r[PSP_A2];
    if (psp_call_fn_site(psp_func_00084488, kWindow, 1)) return;
    // Too early (-1) and too late (1) are treated alike.
    if (r[PSP_V0] != 0) { leave_window(0); return; }
    const uint32_t pc = r[PSP_A0], j = r[PSP_A3];
    const int32_t y = (int32_t)r[PSP_A1];
    const int32_t oe = jd_s32(pc + play_context::play_context::TIMING_BOUNDS),
                  me = jd_s32(pc + play_context::play_context::TIMING_BOUND_1),
                  ie = jd_s32(pc + play_context::play_context::TIMING_BOUND_2),
                  il = jd_s32(pc + play_context::play_context::TIMING_BOUND_3),
                  ml = jd_s32(pc + play_context::play_context::TIMING_BOUND_4),
                  ol = jd_s32(pc + play_context::play_context::LAST_TIMING_BOUND);
    // The inner band reaches 16 units further early than its bound. That stretch also satisfies
    // the grade 2 test below, so this test has to come first.
    if ((int32_t)((uint32_t)ie - 16) < y && y <= il) {
        // Until this byte is set, the whole inner band gives grade 3 and grade 4 cannot occur.
        if (psp_read8(psp_read32(j + JC_STATE) + play_context::play_state_record::FLOW_C_STARTED) == 0) {
            psp_func_0008460C();
            return;
        }
        if (y == 0) { leave_window(4); return; }
        if (y > 0) {
            // Converts a count of sixtieths of a second to thousandths, rounding down: 2 becomes
            // 33, so 1 to 32 earns grade 4 and 33 gets grade 3. On the early side 1 becomes 16,
            // which admits -15 to -1.
            const int32_t limit = psp_quot(psp_read32(j + JC_LATE_FRAMES) * 1000u, 60);
            if (y < limit) { leave_window(4); return; }
            psp_func_0008460C();
            return;
        }
        const int32_t limit = psp_quot(psp_read32(j + JC_EARLY_FRAMES) * 1000u, 60);
        if (y > (int32_t)(0u - (uint32_t)limit)) { leave_window(4); return; }
        psp_func_0008460C();
        return;
    }
    // Each range excludes its lower bound and includes its upper one, so neighbouring bands share
    // no value and leave no gap.
    if ((me < y && y <= ie) || (il < y && y <= ml)) { psp_func_0008467C(); return; }
    if ((oe < y && y <= me) || (ml < y && y <= ol)) { leave_window(1); return; }
    leave_window(0);
}
void psp_func_0008460C() { leave_window(3); }
void psp_func_0008467C() { leave_window(2); }

// Grade: the window test, then the two play flags that lower it.
void psp_func_000846E4() {
    constexpr uint32_t kFn = 0x000846E4;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], j = r[PSP_A0];
    psp_set_args(j, r[PSP_A1], r[PSP_A2]);
    if (psp_call_fn_site(psp_func_00084508, kFn, 1)) return;
    uint32_t g = psp_v0();
    // A grade of 0 skips the flags, so they cannot turn a non-hit into grade 1.
    if (g != 0) {
        psp_set_args(psp_read32(j + JC_SUB6), 1, 0x40000);
        if (psp_call_site(play_draw::FLAGS_TEST, kFn, 2)) return;
        // The first flag lowers only grade 2, so grade 3 survives it. The second lowers everything
        // except grade 4.
        if (psp_v0() != 0 && g == 2) g = 1;
        psp_set_args(psp_read32(j + JC_SUB6), 1, 0x80000);
        if (psp_call_site(play_draw::FLAGS_TEST, kFn, 3)) return;
        if (psp_v0() != 0 && g != 4) g = 1;
    }
    r[PSP_V0] = g;
    psp_return_to(ra);
}

// Lane-byte reset: the nine lane bytes through the kernel memset.
void psp_func_00084768() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    psp_set_args(r[PSP_A0] + JC_LANE_BYTES, 0, JC_LANES);
    if (psp_call_fn_site(psp_import_000E4838, 0x00084768, 1)) return;
    psp_return_to(ra);
}

// JudgeContext set-up: the record pointers and the grade-4 frame counts.
void psp_func_00084410() {
    const uint32_t j = psp_cpu.gpr[PSP_A0];
    // These pointers are copies taken now. If the global context or a sub-object slot changes
    // later, the JudgeContext keeps the old address until this runs again.
    const uint32_t pc = psp_read32(PLAY_CONTEXT_PTR);
    psp_write32(j + JC_CONTEXT, pc);
    psp_write32(j + JC_STATE, pc + PC_STATE);
    psp_write32(j + JC_SETUP, psp_read32(PLAY_CONTEXT_PTR) + PC_CONFIG);
    psp_write32(j + JC_PROGRESS, data_progress::globals::PROGRESS_MODEL);
    psp_write32(j + JC_SUB1, psp_read32(play_subobject_slot(1)));
    psp_write32(j + JC_SUB6, psp_read32(play_subobject_slot(6)));
    psp_write32(j + JC_LANE_INPUT, psp_read32(play_subobject_slot(3)));
    psp_write32(j + JC_CONTEXT2, psp_read32(PLAY_CONTEXT_PTR));
    psp_write32(j + JC_POOL, psp_read32(play_subobject_slot(0)));
    // Grade 4 is more lenient late than early: two frames after the mark against one before it.
    psp_write32(j + JC_LATE_FRAMES, 2);
    psp_write32(j + JC_EARLY_FRAMES, 1);
    psp_return();
}
