// Commands 4 to 10: return, jump, call, the conditional jump and call, and
// two that do nothing. Return offsets share the 64-word value stack with
// expressions; a call that finds it full ends the script instead of
// writing past it.
#include "guest/script/script.h"

namespace {

// Pushes the program counter as a return offset; false when the stack is full.
bool push_return(uint32_t thread) { return sc_push(thread, psp_read32(thread + ST_PC)); }

bool holds(uint32_t code, int32_t l, int32_t r) {
    switch (code) {
    case 8: return l == r;
    case 9: return l != r;
    case 10: return l > r;
    case 11: return l >= r;
    case 12: return l < r;
    case 13: return l <= r;
    default: return false;
    }
}

// Commands 7 (jump) and 8 (call) when the comparison holds.
void conditional(uint32_t fn, bool call) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], R = r[PSP_A0], T = r[PSP_A1];
    const uint32_t insn = psp_read32(T + ST_INSN);
    uint32_t left = 0, right = 0, code = 0, target = 0;
    if (!sc_operand(R, T, insn, psp_s16(psp_read16(insn + 8)), 0, fn + 4, &left)) return;
    if (!sc_operand(R, T, insn, psp_s16(psp_read16(insn + 12)), 2, fn + 8, &right)) return;
    if (!sc_operand(R, T, insn, psp_read8(insn + 10), 1, fn + 12, &code)) return;
    r[PSP_RA] = ra;
    if (code - 8u >= 6u || !holds(code, (int32_t)left, (int32_t)right)) {
        sc_ret(SS_NEXT);
        return;
    }
    if (call && !push_return(T)) {
        sc_ret(SS_END);
        return;
    }
    if (!sc_operand(R, T, insn, psp_read16(insn + 14), 3, fn + 16, &target)) return;
    psp_write32(T + ST_PC, target);
    r[PSP_RA] = ra;
    sc_ret(SS_NEXT);
}

// Commands 5 (jump) and 6 (call).
void jump(uint32_t fn, bool call) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], R = r[PSP_A0], T = r[PSP_A1];
    if (call && !push_return(T)) {
        sc_ret(SS_END);
        return;
    }
    const uint32_t insn = psp_read32(T + ST_INSN);
    uint32_t target = 0;
    if (!sc_operand(R, T, insn, psp_read16(insn + 8), 0, fn + 4, &target)) return;
    psp_write32(T + ST_PC, target);
    r[PSP_RA] = ra;
    sc_ret(SS_NEXT);
}

} // namespace

void psp_func_0002FBFC() {
    const uint32_t T = psp_cpu.gpr[PSP_A1];
    const uint32_t depth = psp_read32(T + ST_DEPTH);
    if (depth == 0) {
        sc_ret(SS_END);
        return;
    }
    if (depth > STACK_WORDS || psp_read32(T + ST_STACK) == 0) {
        // A depth past the stack's words: the offset below it is not there.
        sc_refuse(SC_REFUSE_STACK_EMPTY, depth, psp_read32(T + ST_PC));
        sc_ret(SS_END);
        return;
    }
    psp_write32(T + ST_PC, sc_pop(T));
    sc_ret(SS_NEXT);
}

void psp_func_0002FC30() { jump(0x0002FC30, false); }
void psp_func_0002FC68() { jump(0x0002FC68, true); }
void psp_func_0002FCC4() { conditional(0x0002FCC4, false); }
void psp_func_0002FDDC() { conditional(0x0002FDDC, true); }
void psp_func_0002FF18() { sc_ret(SS_NEXT); }
void psp_func_0002FF20() { sc_ret(SS_NEXT); }
