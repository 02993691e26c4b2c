// The progress model's rank list (a bounded list of 32-bit entries sorted
// by a guest comparator), the peer-record state byte, and the rankings of
// the profile slots by one entry before and after its change, with the
// rank-change marks they leave in every slot's copy of that entry.
//
// Frame of the two rankings: the 31 RankPairs at +0, ra at +252.
#include "guest/data/tables/tables.h"
#include "guest/data/progress/exports.h"

namespace {

constexpr uint32_t kPairs = 0, kSaveRa = 252, kFrame = 256;
static_assert(kPairs + 8 * data_progress::profile_record::SLOTS <= kSaveRa);

} // namespace

void psp_func_0008E63C() {
    psp_cpu.gpr[PSP_V0] = psp_read8(psp_cpu.gpr[PSP_A0] + PM_PEER_STATE);
    psp_return();
}

void psp_func_0008E644() {
    psp_write8(psp_cpu.gpr[PSP_A0] + PM_PEER_STATE, psp_cpu.gpr[PSP_A1] & 0xFF);
    psp_return();
}

// Clear: the count, then all 128 entries; the capacity stays.
void psp_func_0008E650() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], pm = r[PSP_A0];
    psp_write32(pm + PM_RANK_COUNT, 0);
    psp_set_arg_list({pm + data_progress::progress_model::RANK_LIST, 0, 4 * RANK_LIST_ENTRIES, 0, 0});
    if (psp_call_fn_site(psp_import_000E4838, 0x0008E650, 1)) return;
    psp_return_to(ra);
}

// Append while count < capacity (signed); never past the entry area.
void psp_func_0008E678() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t pm = r[PSP_A0];
    const int32_t count = (int32_t)psp_read32(pm + PM_RANK_COUNT);
    if (count < (int32_t)psp_read32(pm + PM_RANK_CAPACITY)) {
        if ((uint32_t)count >= RANK_LIST_ENTRIES) {
            dt_guard(DT_GUARD_RANK_FULL, "a rank list append past its 128 entries");
        } else {
            psp_write32(pm + data_progress::progress_model::RANK_LIST + 4 * (uint32_t)count, r[PSP_A1]);
            psp_write32(pm + PM_RANK_COUNT, (uint32_t)count + 1);
        }
    }
    psp_return();
}

// Quicksort of entries lo..hi: a1 = entry 0, a2 = lo, a3 = hi, t0 = the
// comparator; the left part by recursion, the right part by the loop.
void psp_func_0008E6AC() {
    constexpr uint32_t fn = 0x0008E6AC;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], pm = r[PSP_A0], array = r[PSP_A1], compare = r[PSP_T0];
    int32_t lo = (int32_t)r[PSP_A2];
    const int32_t hi = (int32_t)r[PSP_A3];
    auto at = [array](int32_t i) { return array + 4 * (uint32_t)i; };
    while (lo < hi) {
        const uint32_t pivot = psp_read32(at((int32_t)(((int64_t)lo + hi) / 2)));
        int32_t i = lo, j = hi;
        do {
            for (;;) {
                if (psp_call_site(compare, fn, 1, {psp_read32(at(i)), pivot, 0, 0, 0})) return;
                if ((int32_t)psp_v0() >= 0) break;
                // A comparator that ranks the pivot before itself would
                // walk off the range; the sort stops there.
                if (++i > hi) goto refused;
                psp_preempt_check();
            }
            for (;;) {
                if (psp_call_site(compare, fn, 2, {psp_read32(at(j)), pivot, 0, 0, 0})) return;
                if ((int32_t)psp_v0() <= 0) break;
                if (--j < lo) goto refused;
                psp_preempt_check();
            }
            if (i <= j) {
                const uint32_t a = psp_read32(at(i)), b = psp_read32(at(j));
                psp_write32(at(i), b);
                psp_write32(at(j), a);
                ++i;
                --j;
            }
            psp_preempt_check();
        } while (i <= j);
        if (lo < j) {
            if (psp_call_fn_site(psp_func_0008E6AC, fn, 3, {pm, array, (uint32_t)lo, (uint32_t)j, compare})) return;
        }
        if (i >= hi) break;
        lo = i;
        psp_preempt_check();
    }
    return psp_return_to(ra);
refused:
    dt_guard(DT_GUARD_RANK_SORT, "a rank comparator that walks past its range");
    psp_return_to(ra);
}

// Sort with the comparator at a1 (0: none).
void psp_func_0008E80C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], pm = r[PSP_A0], compare = r[PSP_A1];
    if (compare != 0) {
        psp_set_arg_list(
            {pm, pm + data_progress::progress_model::RANK_LIST, 0, psp_read32(pm + PM_RANK_COUNT) - 1, compare});
        if (psp_call_fn_site(psp_func_0008E6AC, 0x0008E80C, 1)) return;
    }
    psp_return_to(ra);
}

namespace {

// Ranks the present slots by entry (g, e) into the table at `table`: a
// slot's rank is its position in the sorted list. True when an unwind passes.
bool rank(uint32_t fn, uint32_t pm, uint32_t g, uint32_t e, uint32_t table) {
    const uint32_t pairs = psp_cpu.gpr[PSP_SP] + kPairs;
    if (psp_call_fn_site(psp_import_000E4838, fn, 1, {pairs, 0, 8 * data_progress::profile_record::SLOTS, 0, 0}))
        return true;
    if (psp_call_fn_site(psp_func_0008E650, fn, 2, {pm, 0, 0, 0, 0})) return true;
    for (uint32_t s = 0; s < data_progress::profile_record::SLOTS; ++s) {
        const uint32_t slot = profile_slot(pm, s);
        bool present = s == 0;
        for (uint32_t b = 0; b < 6 && !present; ++b)
            present = psp_read8(slot + data_progress::profile_record::ADDRESS + b) != 0;
        if (present) {
            psp_write32(pairs + 8 * s, s);
            psp_write32(pairs + 8 * s + 4, profile_entry(slot, g, e));
            if (psp_call_fn_site(psp_func_0008E678, fn, 3, {pm, pairs + 8 * s, 0, 0, 0})) return true;
        }
        psp_preempt_check();
    }
    if (psp_call_fn_site(psp_func_0008E80C, fn, 4, {pm, data_progress::RANK_COMPARE, 0, 0, 0})) return true;
    const int32_t count = (int32_t)psp_read32(pm + PM_RANK_COUNT);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t pair = psp_read32(pm + data_progress::progress_model::RANK_LIST + 4 * (uint32_t)i);
        if (pair != 0) {
            const uint32_t s = psp_read32(pair);
            if (s < data_progress::profile_record::SLOTS)
                psp_write16(table + 2 * s, (uint32_t)i);
            else
                dt_guard(DT_GUARD_RANK_STORE, "a rank for a slot past the 31 profiles");
        }
        psp_preempt_check();
    }
    // The count behind the ranks, kept only while it lies in the table.
    if ((uint32_t)count < data_progress::profile_record::SLOTS)
        psp_write16(table + 2 * (uint32_t)count, (uint32_t)count);
    else
        dt_guard(DT_GUARD_RANK_STORE, "the rank count's store past its table");
    return false;
}

} // namespace

// Ranks before a change of entry (g, e) = (a1, a2) into rank table A.
void psp_func_0008E84C() {
    constexpr uint32_t fn = 0x0008E84C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t pm = r[PSP_A0], g = r[PSP_A1], e = r[PSP_A2];
    psp_frame_enter(kFrame, 0, 0, kSaveRa);
    if (rank(fn, pm, g, e, pm + PM_RANK_A)) return;
    if (psp_call_fn_site(psp_func_0008E650, fn, 5, {pm, 0, 0, 0, 0})) return;
    psp_frame_leave(kFrame, 0, 0, kSaveRa);
    psp_return();
}

// Ranks after the change into table B, then marks every slot's entry:
// 1 when its rank rose, 0xFF when it fell, 0 when it stayed.
void psp_func_0008E9C0() {
    constexpr uint32_t fn = 0x0008E9C0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t pm = r[PSP_A0], g = r[PSP_A1], e = r[PSP_A2];
    psp_frame_enter(kFrame, 0, 0, kSaveRa);
    if (rank(fn, pm, g, e, pm + PM_RANK_B)) return;
    for (uint32_t s = 0; s < data_progress::profile_record::SLOTS; ++s) {
        const uint32_t mark = profile_entry(profile_slot(pm, s), g, e) + 6;
        psp_write8(mark, 0);
        const int16_t a = (int16_t)psp_read16(pm + PM_RANK_A + 2 * s);
        const int16_t b = (int16_t)psp_read16(pm + PM_RANK_B + 2 * s);
        if (b < a)
            psp_write8(mark, 1);
        else if (a < b)
            psp_write8(mark, 0xFF);
        psp_preempt_check();
    }
    if (psp_call_fn_site(psp_func_0008E650, fn, 5, {pm, 0, 0, 0, 0})) return;
    psp_frame_leave(kFrame, 0, 0, kSaveRa);
    psp_return();
}

DT_RANK_PIECES(DT_PIECE)
