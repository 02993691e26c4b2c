// The game's name hash: sum of the case-folded bytes of a name times powers
// of 31, the key of every file, resource, bundle, script, flow state and
// command. The routine's blocks are entries of their own, so all of them run
// in one loop here: jumping between them must not grow the host stack.
//
// Registers between the blocks: a0 the name, a1 the limit (then the
// character-class table), a2 the count, a3 the space (then the exponent),
// t0 the scan pointer (then 1), t1 the index, t2 the power counter, t3 the
// folded character. Frame word +0 is the sum, +4 the current power.
#include "guest/system/system.h"
#include "guest/crt/exports.h"

namespace {

// 31^n modulo 2^32 by squaring: the same value as n multiplications by 31,
// without the running time that grows with the square of the name's length.
uint32_t pow31(uint32_t n) {
    uint32_t result = 1, base = 31;
    while (n) {
        if (n & 1) result *= base;
        base *= base;
        n >>= 1;
    }
    return result;
}

void name_hash_blocks(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x0000200C: goto start;
    case 0x00002028: goto scan;
    case 0x0000204C: goto after_scan;
    case 0x00002050: goto count_test;
    case 0x0000206C: goto char_setup;
    case 0x00002080: goto power;
    case 0x0000209C: goto accumulate;
    case 0x000020C0: goto add;
    case 0x000020E8: goto epilogue;
    }
start:
    r[PSP_SP] -= 16;
    psp_write32(r[PSP_SP] + 0, 0);
    if (r[PSP_A1] == 0) goto epilogue;
    r[PSP_T0] = r[PSP_A0];
    r[PSP_A2] = 0;
    r[PSP_A3] = 0x20;
scan:
    for (;;) {
        const uint32_t c = (uint32_t)(int32_t)(int8_t)psp_read8(r[PSP_T0]);
        if (c == r[PSP_A3] || c == 0) break;
        r[PSP_A2] += 1;
        r[PSP_T0] += 1;
        if (!(r[PSP_A2] < r[PSP_A1])) break;
        psp_preempt_check();
    }
after_scan:
    r[PSP_T1] = 0;
count_test:
    if (r[PSP_A2] == 0) goto epilogue;
    r[PSP_T0] = 1;
    r[PSP_A3] = r[PSP_A2] - 1;
    r[PSP_A1] = crt::globals::CTYPE;
char_setup:
    r[PSP_T2] = 0;
    psp_write32(r[PSP_SP] + 4, r[PSP_T0]);
    if (r[PSP_A3] == 0) goto accumulate;
power: {
    // The loop multiplies at least once and then while t2 < a3.
    const uint32_t times = r[PSP_T2] < r[PSP_A3] ? r[PSP_A3] - r[PSP_T2] : 1;
    psp_write32(r[PSP_SP] + 4, psp_read32(r[PSP_SP] + 4) * pow31(times));
    r[PSP_T2] += times;
}
accumulate: {
    uint32_t ch = (uint32_t)(int32_t)(int8_t)psp_read8(r[PSP_A0] + r[PSP_T1]);
    if (psp_read8(r[PSP_A1] + ch) & crt::ctype::LOWER) ch -= 32;
    r[PSP_T3] = ch;
}
add:
    psp_write32(r[PSP_SP] + 0, psp_read32(r[PSP_SP] + 0) + psp_read32(r[PSP_SP] + 4) * r[PSP_T3]);
    r[PSP_T1] += 1;
    r[PSP_A3] -= 1;
    if (r[PSP_T1] < r[PSP_A2]) {
        psp_preempt_check();
        goto char_setup;
    }
epilogue:
    r[PSP_V0] = psp_read32(r[PSP_SP] + 0);
    r[PSP_SP] += 16;
    psp_return();
}

} // namespace

void psp_body_00002028(uint32_t entry) { name_hash_blocks(entry); }
void psp_body_0000209C(uint32_t entry) { name_hash_blocks(entry); }

void psp_func_0000200C() { name_hash_blocks(0x0000200C); }
void psp_func_00002028() { psp_body_00002028(0x00002028); }
void psp_at_0000204C() { psp_body_00002028(0x0000204C); }
void psp_func_00002050() { name_hash_blocks(0x00002050); }
void psp_func_0000206C() { name_hash_blocks(0x0000206C); }
void psp_func_00002080() { name_hash_blocks(0x00002080); }
void psp_func_0000209C() { psp_body_0000209C(0x0000209C); }
void psp_at_000020C0() { psp_body_0000209C(0x000020C0); }
void psp_func_000020E8() { name_hash_blocks(0x000020E8); }
