// The hierarchical state setters: set starts a step at one level and sends
// every deeper level back to step 0 by calling itself once per deeper level;
// advance and reset are set behind a 16-byte frame. One definition per
// operation, one line per copy in step_state.def.
#include "guest/inline/inline.h"

namespace {

// Frame of set: s0 at sp+0, s1 at sp+4, ra at sp+8.
enum : uint32_t { SET_LOOP = 0x34, SET_RETURN = 0x40, SET_EPILOGUE = 0x50 };

// The return point of the recursive call: true while another level follows.
bool set_next_level(const StepSetCopy& c) {
    uint32_t* const r = psp_cpu.gpr;
    r[PSP_S1] += 1;
    r[PSP_A0] = r[PSP_S0];
    return psp_slt(r[PSP_S1], (uint32_t)c.levels) != 0;
}

void step_set(const StepSetCopy& c, uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry - c.start == SET_EPILOGUE) {
        psp_frame_leave(16, 2, 0, 8);
        psp_return();
        return;
    }
    const int32_t level = (int32_t)r[PSP_A1];
    if (level < 0 || level >= c.levels) {
        // Outside the record lie its owner's other members.
        inline_copy_refuse(INLINE_REFUSE_LEVEL, r[PSP_A0], r[PSP_A1]);
        psp_return();
        return;
    }
    r[PSP_SP] -= 16;
    psp_write32(r[PSP_SP] + 4, r[PSP_S1]);
    r[PSP_A3] = r[PSP_A0] + 4 * r[PSP_A1];
    psp_write32(r[PSP_A3], r[PSP_A2]);
    r[PSP_S1] = r[PSP_A1] + 1;
    psp_write32(r[PSP_A3] + 4 * (uint32_t)c.levels, 0);
    r[PSP_A1] = psp_slt(r[PSP_S1], (uint32_t)c.levels);
    psp_write32(r[PSP_SP] + 0, r[PSP_S0]);
    psp_write32(r[PSP_SP] + 8, r[PSP_RA]);
    r[PSP_S0] = r[PSP_A0];
    if (r[PSP_A1] == 0) {
        psp_frame_leave(16, 2, 0, 8);
        psp_return();
        return;
    }
    c.loop_head();
}

// Loop head: set(s0, s1, 0) for each deeper level, in the frame of set.
void step_set_loop(const StepSetCopy& c) {
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t ret = c.start + SET_RETURN;
    for (;;) {
        r[PSP_A1] = r[PSP_S1];
        r[PSP_A2] = 0;
        psp_call_fn_at(c.func, ret);
        if (psp_cpu.unwind) return;
        if (!set_next_level(c)) break;
        psp_preempt_check();
    }
    c.epilogue();
}

void step_set_return(const StepSetCopy& c) {
    if (set_next_level(c)) {
        psp_preempt_check();
        c.loop_head();
        return;
    }
    c.epilogue();
}

// advance: set(a0, a1, state[a1] + 1); reset: set(a0, 0, 0). ra at sp+0.
void step_call(const StepCallCopy& c, uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t ret = c.start + (c.advance ? 0x1C : 0x14);
    if (entry != ret) {
        r[PSP_SP] -= 16;
        if (c.advance) {
            r[PSP_A2] = psp_read32(r[PSP_A0] + 4 * r[PSP_A1]) + 1;
        } else {
            r[PSP_A1] = 0;
            r[PSP_A2] = 0;
        }
        psp_write32(r[PSP_SP] + 0, r[PSP_RA]);
        psp_call_fn_at(c.set, ret);
        if (psp_cpu.unwind) return;
    }
    psp_frame_leave_packed(16, 0);
    psp_return();
}

} // namespace

#define INL_STEP_SET(n, start, loop, ret, epi)                                                       \
    static_assert(0x##loop - 0x##start == SET_LOOP && 0x##ret - 0x##start == SET_RETURN &&         \
                  0x##epi - 0x##start == SET_EPILOGUE);                                            \
    static const StepSetCopy k_set_##start = {0x##start, n, psp_func_##start, psp_func_##loop,      \
                                              psp_at_##epi};                                       \
    void psp_body_##start(uint32_t entry) { step_set(k_set_##start, entry); }                      \
    void psp_func_##start() { psp_body_##start(0x##start); }                                       \
    void psp_func_##loop() { step_set_loop(k_set_##start); }                                       \
    void psp_at_##ret() { step_set_return(k_set_##start); }                                        \
    void psp_at_##epi() { psp_body_##start(0x##epi); }
#define INL_STEP_CALL(n, advance, start, ret, set)                                                  \
    static_assert(0x##ret - 0x##start == ((advance) ? 0x1C : 0x14));                               \
    static const StepCallCopy k_call_##start = {0x##start, n, advance, psp_func_##set};             \
    void psp_body_##start(uint32_t entry) { step_call(k_call_##start, entry); }                    \
    void psp_func_##start() { psp_body_##start(0x##start); }                                       \
    void psp_at_##ret() { psp_body_##start(0x##ret); }
#include "guest/inline/step_state.def"
