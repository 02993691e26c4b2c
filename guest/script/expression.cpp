// Commands 1 to 3 (assignment of a postfix expression with 8-, 16- or
// 32-bit token fields), the evaluator and the operator bodies. One
// definition serves the three commands over a table of their token widths.
// Each command keeps its state in its frame, so its token loop and its tail
// continue from the registers alone:
//   s0 runner, s1 thread, s2 instruction, s3 token ordinal, s4 operand count.
// The evaluator likewise: s0 runner, s1 thread, s2 argument buffer,
//   s3 remaining kinds, s4 token number, s5 token count.
// Tokens past the 15 the argument buffer holds read as 0, and the value
// stack keeps within its 64 words.
#include "guest/script/script.h"

namespace {

struct Assign {
    uint32_t handler, loop, tail, width;
};
constexpr Assign k_assign[3] = {
    {0x0002F9B0, 0x0002F9DC, 0x0002FA1C, 1},
    {0x0002FA74, 0x0002FAA0, 0x0002FAE0, 2},
    {0x0002FB38, 0x0002FB64, 0x0002FBA4, 4},
};
constexpr int kAssignSaved = 5, kEvalSaved = 6;

uint32_t token_field(uint32_t at, uint32_t width) {
    if (width == 1) return sc_s8(psp_read8(at));
    if (width == 2) return psp_s16(psp_read16(at));
    return psp_read32(at);
}

void assign_tail(const Assign& c) {
    const uint32_t R = sc_s(0), T = sc_s(1), insn = sc_s(2), n = sc_s(4);
    const uint32_t args = psp_read32(T + ST_ARGS);
    psp_write32(args, n - 1);
    if (psp_call_fn_ret(psp_func_0002F84C, c.tail + 4, {R, T, args, psp_read32(insn + 4) >> 2, 0, 0})) return;
    const uint32_t value = psp_v0();
    psp_set_arg_list({R, T, psp_read8(insn + 8), psp_read32(insn + 4), 0, value});
    if (psp_call_fn_ret(psp_func_0002F988, c.tail + 8)) return;
    psp_cpu.gpr[PSP_V0] = SS_NEXT;
    psp_frame_leave_packed(32, kAssignSaved);
    psp_return();
}

void assign_loop(const Assign& c) {
    const uint32_t R = sc_s(0), T = sc_s(1), insn = sc_s(2);
    if (sc_s(4) > ARG_WORDS) sc_refuse(SC_REFUSE_ARGS, sc_s(4) - 1, psp_read32(T + ST_PC));
    while (sc_s(3) < sc_s(4)) {
        const uint32_t i = sc_s(3);
        if (i < ARG_WORDS) {
            uint32_t v = 0;
            if (!sc_operand(R, T, insn, token_field(insn + 8 + c.width * i, c.width), i, c.loop + 4, &v)) return;
            psp_write32(psp_read32(T + ST_ARGS) + 4 * i, v);
        }
        sc_s(3) = i + 1;
        psp_preempt_check();
    }
    assign_tail(c);
}

void assign(const Assign& c) {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_packed(32, kAssignSaved);
    sc_s(0) = r[PSP_A0];
    sc_s(1) = r[PSP_A1];
    sc_s(2) = psp_read32(r[PSP_A1] + ST_INSN);
    sc_s(3) = 1;
    sc_s(4) = psp_read8(sc_s(2) + 3);
    if (sc_s(4) >= 2) {
        assign_loop(c);
        return;
    }
    assign_tail(c);
}

} // namespace

void psp_func_0002F9B0() { assign(k_assign[0]); }
void psp_func_0002F9DC() { assign_loop(k_assign[0]); }
void psp_at_0002FA1C() { assign_tail(k_assign[0]); }
void psp_func_0002FA74() { assign(k_assign[1]); }
void psp_func_0002FAA0() { assign_loop(k_assign[1]); }
void psp_at_0002FAE0() { assign_tail(k_assign[1]); }
void psp_func_0002FB38() { assign(k_assign[2]); }
void psp_func_0002FB64() { assign_loop(k_assign[2]); }
void psp_at_0002FBA4() { assign_tail(k_assign[2]); }

void psp_func_0002F84C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_packed(32, kEvalSaved);
    sc_s(0) = r[PSP_A0];
    sc_s(1) = r[PSP_A1];
    sc_s(2) = r[PSP_A2];
    sc_s(3) = r[PSP_A3];
    sc_s(4) = 1;
    sc_s(5) = psp_read32(r[PSP_A2]);
    psp_func_0002F87C();
}

// The evaluator's token loop.
void psp_func_0002F87C() {
    const uint32_t R = sc_s(0), T = sc_s(1), args = sc_s(2);
    while ((int32_t)sc_s(4) <= (int32_t)sc_s(5)) {
        const uint32_t t = sc_s(4), kind = sc_s(3) & 3;
        sc_s(3) >>= 2;
        const uint32_t v = t < ARG_WORDS ? psp_read32(args + 4 * t) : 0;
        if (kind != 3) {
            sc_push(T, v);
        } else {
            const uint32_t right = sc_pop(T), left = sc_pop(T);
            if (psp_call_fn_ret(psp_func_0002F7C8, 0x0002F87C + 4, {R, left, right, v, 0, 0})) return;
            sc_push(T, psp_v0());
        }
        sc_s(4) = t + 1;
        psp_preempt_check();
    }
    psp_at_0002F90C();
}

// The evaluator's end: the top value is the result.
void psp_at_0002F90C() {
    psp_cpu.gpr[PSP_V0] = sc_pop(sc_s(1));
    psp_frame_leave_packed(32, kEvalSaved);
    psp_return();
}

void psp_func_0002F7C8() {
    const uint32_t code = psp_cpu.gpr[PSP_A3];
    if (code < SC_OPERATORS) {
        psp_dispatch(psp_read32(SC_OPERATOR_TABLE + 4 * code));
        return;
    }
    sc_ret(0);
}

// The operator bodies: a1 = the value pushed first, a2 = the second.
#define SC_OPERATOR(name, expr)                              \
    void name() {                                            \
        const uint32_t l = psp_cpu.gpr[PSP_A1], r = psp_cpu.gpr[PSP_A2]; \
        (void)l; (void)r;                                    \
        sc_ret(expr);                                        \
    }
SC_OPERATOR(psp_func_0002F7EC, l + r)
SC_OPERATOR(psp_func_0002F7F4, l - r)
SC_OPERATOR(psp_func_0002F7FC, (psp_mult(l, r), psp_cpu.lo))
SC_OPERATOR(psp_func_0002F80C, (psp_div(l, r), psp_cpu.lo))
SC_OPERATOR(psp_func_0002F81C, (psp_div(l, r), psp_cpu.hi))
SC_OPERATOR(psp_func_0002F82C, l & r)
SC_OPERATOR(psp_func_0002F834, l | r)
SC_OPERATOR(psp_func_0002F83C, l ^ r)
SC_OPERATOR(psp_at_0002F844, 0u)
#undef SC_OPERATOR
