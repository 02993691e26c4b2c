// The member-comparator sort and the three item comparators it is run with
// (item lists, the grouped item table, catalog groups).
#include "guest/scenes/layered.h"

namespace {

// compare(word, pivot) through the scene's current comparator, a
// pointer-to-member read from +0xC110 at each call. False when an unwind
// passes.
bool compare(uint32_t obj, uint32_t word, uint32_t pivot, uint32_t site, int32_t* out) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t self = obj + lay_i16(obj + LAY_COMPARATOR);
    const uint32_t index = lay_i16(obj + LAY_COMPARATOR + 2);
    uint32_t fn = psp_read32(obj + LAY_COMPARATOR + 4);
    if (index != 0) {
        const uint32_t slot = psp_read32(self + fn) + 8 * index;
        self += lay_i16(slot);
        fn = psp_read32(slot + 4);
    }
    r[PSP_A0] = self;
    r[PSP_A1] = word;
    r[PSP_A2] = pivot;
    if (psp_call_site(fn, 0x2B35C, site)) return false;
    *out = (int32_t)psp_v0();
    return true;
}

} // namespace

// Sort: a0 = the object holding the current comparator, a1 = first word,
// a2 = lo, a3 = hi (inclusive), t0 = the comparator record. The frame's
// first 8 bytes hold the copy of the record that the left part's sort
// gets.
void psp_func_0002B35C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0], arr = r[PSP_A1], rec = r[PSP_T0];
    int32_t lo = (int32_t)r[PSP_A2];
    const int32_t hi = (int32_t)r[PSP_A3];
    psp_frame_enter(48, 0, 0, 40);
    const uint32_t copy = r[PSP_SP];
    const uint32_t w0 = psp_read32(rec), w1 = psp_read32(rec + 4);
    psp_write32(copy, w0);
    psp_write32(copy + 4, w1);
    psp_write32(obj + LAY_COMPARATOR, w0);
    psp_write32(obj + LAY_COMPARATOR + 4, w1);
    while (lo < hi) {
        int32_t i = lo, j = hi;
        const int32_t sum = (int32_t)((uint32_t)lo + (uint32_t)hi);
        const uint32_t pivot = psp_read32(arr + 4 * (uint32_t)(sum / 2));
        while (i <= j) {
            int32_t c = 0;
            for (;;) {
                if (!compare(obj, psp_read32(arr + 4 * (uint32_t)i), pivot, 1, &c)) return;
                if (c >= 0) break;
                // An order that is no order could run the scan out of the run.
                if (i == hi) {
                    lay_guard(LAY_GUARD_SORT_BOUND, "a sort scan at the end of its run");
                    break;
                }
                ++i;
                psp_preempt_check();
            }
            for (;;) {
                if (!compare(obj, psp_read32(arr + 4 * (uint32_t)j), pivot, 2, &c)) return;
                if (c <= 0) break;
                if (j == lo) {
                    lay_guard(LAY_GUARD_SORT_BOUND, "a sort scan at the start of its run");
                    break;
                }
                --j;
                psp_preempt_check();
            }
            if (i <= j) {
                const uint32_t a = psp_read32(arr + 4 * (uint32_t)i), b = psp_read32(arr + 4 * (uint32_t)j);
                psp_write32(arr + 4 * (uint32_t)i, b);
                psp_write32(arr + 4 * (uint32_t)j, a);
                ++i;
                --j;
            }
            psp_preempt_check();
        }
        if (lo < j) {
            psp_set_arg_list({obj, arr, (uint32_t)lo, (uint32_t)j, copy});
            if (psp_call_fn_site(psp_func_0002B35C, 0x2B35C, 3)) return;
        }
        if (i >= hi) break;
        lo = i;
        psp_preempt_check();
    }
    psp_frame_leave(48, 0, 0, 40);
    psp_return_to(ra);
}

LAY_PIECE(0002B3D8)
LAY_PIECE(0002B41C)
LAY_PIECE(0002B420)
LAY_PIECE(0002B488)
LAY_PIECE(0002B51C)

namespace {
uint32_t word_of(uint32_t record, uint32_t n) { return psp_read32(record + 4 * n); }
} // namespace

// Item list comparator: a0 = scene, a1 = word under test, a2 = pivot.
void psp_func_0002E05C() {
    uint32_t* r = psp_cpu.gpr;
    if (r[PSP_A1] == 0 || r[PSP_A2] == 0) {
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    const uint32_t set = psp_read32(r[PSP_A0] + LAY_LISTS);
    const uint32_t mode = psp_read32(set + IL_MODE);
    const uint32_t a = psp_read32(r[PSP_A1] + 4), b = psp_read32(r[PSP_A2] + 4);
    psp_set_arg_list({b, a, set, 0, mode});
    if (mode - 6 < 12) {
        psp_dispatch(psp_read32(LAY_MODE_JUMPS + 4 * (mode - 6)));
        return;
    }
    psp_func_0002E0BC();
}

void psp_func_0002E0B8() {
    psp_cpu.gpr[PSP_A3] = 1;
    psp_func_0002E0BC();
}

// ListRecord compare: a0 = pivot's record B, a1 = tested record A,
// a2 = the set, a3 = tie-break switch, t0 = sort mode.
void psp_func_0002E0BC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t b = r[PSP_A0], a = r[PSP_A1], set = r[PSP_A2], tie = r[PSP_A3], mode = r[PSP_T0];
    const uint32_t n = mode == 10 ? 11 + psp_read32(set + IL_COLUMN) : mode;
    uint32_t d = word_of(a, n) - word_of(b, n);
    if (tie != 0 && d == 0) {
        const uint32_t w = psp_read32(set + IL_TIE) != 0 ? 3 : 4;
        d = word_of(a, w) - word_of(b, w);
        if (d == 0) d = word_of(a, 6) - word_of(b, 6);
    }
    if (psp_read32(set + IL_ASCENDING) == 0) d = 0u - d;
    r[PSP_V0] = d;
    psp_return();
}

// Item table comparator: a0 = scene, a1 = word under test, a2 = pivot.
void psp_func_0002E160() {
    uint32_t* r = psp_cpu.gpr;
    if (r[PSP_A1] == 0 || r[PSP_A2] == 0) {
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    const uint32_t t = psp_read32(r[PSP_A0] + LAY_GROUPED);
    const uint32_t kind = psp_read32(t + GT_KIND);
    const uint32_t a = psp_read32(r[PSP_A1] + 4), b = psp_read32(r[PSP_A2] + 4);
    psp_set_arg_list({psp_read32(t + GT_VIEW), b, a, t, kind, 0});
    if (kind - 8 < 7) {
        psp_dispatch(psp_read32(LAY_KIND_CMP_JUMPS + 4 * (kind - 8)));
        return;
    }
    psp_func_0002E1BC();
}

void psp_func_0002E1B8() {
    psp_cpu.gpr[PSP_T1] = 1;
    psp_func_0002E1BC();
}

// Item record compare: a0 = view selector, a1 = pivot's record B,
// a2 = tested record A, a3 = the table, t0 = sort kind, t1 = tie-break switch.
void psp_func_0002E1BC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t v = r[PSP_A0], b = r[PSP_A1], a = r[PSP_A2], t = r[PSP_A3], kind = r[PSP_T0], tie = r[PSP_T1];
    uint32_t d = word_of(a, kind) - word_of(b, kind);
    if (tie != 0 && d == 0) {
        const uint32_t w = psp_read32(t + GT_ORDER) != 0 ? 3 : 4;
        d = word_of(a, w) - word_of(b, w);
        if (d == 0) d = word_of(a, 8 + v) - word_of(b, 8 + v);
    }
    if (psp_read32(t + GT_ASCENDING) == 0) d = 0u - d;
    if (v == 6) {
        const bool x = word_of(a, 14) < 1001, y = word_of(b, 14) < 1001;
        if (x && !y) d = 0xFFFFFFFF;
        else if (!x && y) d = 1;
        else if (!x && !y) d = 0;
    }
    r[PSP_V0] = d;
    psp_return();
}

// Catalog comparator: a0 = scene, a1 = entry under test, a2 = pivot.
void psp_func_0002E288() {
    uint32_t* r = psp_cpu.gpr;
    if (r[PSP_A1] == 0 || r[PSP_A2] == 0) {
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    const uint32_t g = psp_read32(r[PSP_A0] + LAY_CATALOG);
    const uint32_t col = psp_read32(g + IC_COLUMN);
    const uint32_t a = psp_read32(r[PSP_A1]), b = psp_read32(r[PSP_A2]);
    uint32_t d = word_of(a, col) - word_of(b, col);
    if (d == 0) d = word_of(a, IC_SORT_COLUMN) - word_of(b, IC_SORT_COLUMN);
    if (psp_read32(g + IC_ASCENDING) == 0) d = 0u - d;
    r[PSP_V0] = d;
    psp_return();
}
