// The operand reader and the variable writer every command reads and
// stores through. A local index past the 31-word table reads 0 and stores
// nothing, so no script reaches the heap block behind the table.
#include "guest/script/script.h"

namespace {

uint32_t kind_of(uint32_t kinds, uint32_t ordinal) { return psp_sra(kinds, 2 * ordinal) & 3; }

// Address of the variable word, 0 for an immediate or a refused local.
uint32_t variable_word(uint32_t thread, uint32_t raw, uint32_t kind) {
    const uint32_t index = raw & 0xFF;
    if (kind == 1) return psp_read32(thread + ST_GLOBALS) + 4 * index;
    if (kind != 2) return 0;
    const uint32_t table = psp_read32(thread + ST_LOCALS);
    if (index >= LOCAL_WORDS || table == 0) {
        sc_refuse(SC_REFUSE_LOCAL, index, psp_read32(thread + ST_PC));
        return 0;
    }
    return table + 4 * index;
}

void fetch(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x0002F77C) {
        const uint32_t kind = r[PSP_A3];
        if (kind == 1 || kind == 2) {
            const uint32_t at = variable_word(r[PSP_A1], r[PSP_A2], kind);
            r[PSP_V0] = at ? psp_read32(at) : 0;
            psp_return();
            return;
        }
    }
    r[PSP_V0] = r[PSP_A2];
    psp_return();
}

void store(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x0002F980) {
        if (const uint32_t at = variable_word(r[PSP_A1], r[PSP_A2], r[PSP_A3])) psp_write32(at, r[PSP_T0]);
    }
    psp_return();
}

} // namespace

void psp_func_0002F7A4() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_packed(16, 0);
    r[PSP_A3] = kind_of(r[PSP_A3], r[PSP_T0]);
    if (psp_call_fn_ret(psp_func_0002F74C, 0x0002F7A4 + 4)) return;
    psp_frame_leave_packed(16, 0);
    psp_return();
}

void psp_func_0002F74C() { fetch(0x0002F74C); }
void psp_func_0002F77C() { fetch(0x0002F77C); }
void psp_at_0002F784() { fetch(0x0002F784); }

void psp_func_0002F988() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_packed(16, 0);
    r[PSP_A3] = kind_of(r[PSP_A3], r[PSP_T0]);
    r[PSP_T0] = r[PSP_T1];
    if (psp_call_fn_ret(psp_func_0002F934, 0x0002F988 + 4)) return;
    psp_frame_leave_packed(16, 0);
    psp_return();
}

void psp_func_0002F934() { store(0x0002F934); }
void psp_at_0002F964() { store(0x0002F964); }
void psp_func_0002F980() { store(0x0002F980); }
