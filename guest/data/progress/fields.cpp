// The working fields of the play being set up, the link-mode byte, the
// current progress record, and the record ring: records 0 to 18 reached
// from a base index and a step.
#include "guest/data/progress/progress.h"

namespace {

void store8(uint32_t off) {
    psp_write8(psp_cpu.gpr[PSP_A0] + off, psp_cpu.gpr[PSP_A1] & 0xFF);
    psp_return();
}

} // namespace

void psp_func_0009017C() {
    psp_write16(psp_cpu.gpr[PSP_A0] + PM_SELECTION, psp_cpu.gpr[PSP_A1] & 0xFFFF);
    psp_return();
}
void psp_func_00090184() { store8(PM_SELECTION_BYTES + 0); }
void psp_func_0009018C() { store8(PM_SELECTION_BYTES + 1); }
void psp_func_00090194() { store8(PM_SELECTION_BYTES + 2); }

// Pair a1: the item number first, then the value.
void psp_func_0009019C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t pm = r[PSP_A0], k = r[PSP_A1];
    if (k > 1) {
        pg_guard(PG_GUARD_PAIR, "a play-selection pair other than 0 and 1");
    } else {
        psp_write16(pm + PM_PAIRS + 2 + 4 * k, r[PSP_A2] & 0xFFFF);
        psp_write16(pm + PM_PAIRS + 4 * k, r[PSP_A3] & 0xFFFF);
    }
    psp_return();
}

void psp_func_00090304() { store8(PM_LINK_MODE); }

void psp_func_00090310() {
    psp_cpu.gpr[PSP_V0] = psp_read8(psp_cpu.gpr[PSP_A0] + PM_LINK_MODE);
    psp_return();
}

void psp_func_000902B0() {
    psp_cpu.gpr[PSP_V0] = psp_read8(psp_cpu.gpr[PSP_A0] + data_progress::progress_model::RECORD_INDEX);
    psp_return();
}

void psp_func_00090204() {
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0] + data_progress::progress_model::RECORDS +
        data_progress::progress_record::SIZE * psp_cpu.gpr[PSP_A1];
    psp_return();
}

// ---- the ring: each piece carries on from its registers ------------------------

void psp_func_00090228() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t n = psp_s16(r[PSP_A1]) + psp_s16(r[PSP_A2]);
    r[PSP_A1] = n;
    if ((int32_t)n < 0) {
        psp_func_00090248();
        return;
    }
    r[PSP_A2] = (int32_t)n < (int32_t)RING_RECORDS ? 1 : 0;
    psp_func_0009025C();
}

// a1 < 0: add 19 until it is not.
void psp_func_00090248() {
    uint32_t* r = psp_cpu.gpr;
    while ((int32_t)r[PSP_A1] < 0) {
        r[PSP_A1] += RING_RECORDS;
        psp_preempt_check();
    }
    r[PSP_A2] = r[PSP_A1] << 4;
    psp_func_00090278();
}

// a1 >= 0, a2 = (a1 < 19).
void psp_func_0009025C() {
    uint32_t* r = psp_cpu.gpr;
    if (r[PSP_A2] == 0) {
        psp_func_00090268();
        return;
    }
    r[PSP_A2] = r[PSP_A1] << 4;
    psp_func_00090278();
}

void psp_func_00090268() {
    uint32_t* r = psp_cpu.gpr;
    while ((int32_t)r[PSP_A1] >= (int32_t)RING_RECORDS) {
        r[PSP_A1] -= RING_RECORDS;
        psp_preempt_check();
    }
    r[PSP_A2] = r[PSP_A1] << 4;
    psp_func_00090278();
}

// a1 = n, a2 = 16 n: record n.
void psp_func_00090278() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V0] = r[PSP_A0] + data_progress::progress_model::RECORDS + 5 * r[PSP_A2] - 4 * r[PSP_A1];
    psp_return();
}
