// The item list set: its release, the wrapped cursor accessor, the key
// search and re-sort, the build from the ListRecord table and the progress
// flags, the flow's rebuild, and the item mark sweep.
#include "guest/scenes/layered.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/system/exports.h"

// The bounded wrap of a signed cursor into a list of m, in 16-bit or 32-bit
// arithmetic.
int32_t lay_wrap(int32_t v, int32_t m, bool narrow) {
    auto fit = [narrow](int32_t x) { return narrow ? (int32_t)(int16_t)x : x; };
    if (v >= 0 && v < m) return v;
    int32_t t = v;
    for (int32_t k = 1; k <= m; k = fit(k + 1)) {
        t = v < 0 ? fit((int32_t)((uint32_t)t + (uint32_t)m)) : fit((int32_t)((uint32_t)t - (uint32_t)m));
        if (v < 0 ? t >= 0 : t < m) return t;
        psp_preempt_check();
    }
    return 0;
}

namespace {

uint32_t set_of(uint32_t scene) { return psp_read32(scene + LAY_LISTS); }
uint32_t list_at(uint32_t set, uint32_t list) { return set + IL_LIST_BYTES * list; }
uint32_t count_at(uint32_t set, uint32_t list) { return set + IL_COUNTS + 2 * list; }

// The last record index a walk over records 1..86 may read: the table's
// record count bounds it.
uint32_t last_record(uint32_t set) {
    const int32_t n = (int32_t)lay_i16(set + IL_RECORD_COUNT);
    if (n - 1 < (int32_t)LR_LAST) {
        lay_guard(LAY_GUARD_SHORT_TABLE, "a record walk beyond the end of a short table");
        return n < 1 ? 0 : (uint32_t)(n - 1);
    }
    return LR_LAST;
}

} // namespace

// Release: every slot's ListItem, then the set; +0xC104 = 0.
void psp_func_0002B154() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], p = r[PSP_A0];
    PspCallSites k{0x2B154};
    if (set_of(p) == 0) {
        psp_return_to(ra);
        return;
    }
    for (uint32_t list = 0; list < 3; ++list)
        for (uint32_t slot = 0; slot < IL_SLOTS; ++slot) {
            const uint32_t at = list_at(set_of(p), list) + 4 * slot;
            if (psp_call_next(sys::HEAP_DELETE, k, {sys::globals::HEAP, psp_read32(at)})) return;
            psp_write32(list_at(set_of(p), list) + 4 * slot, 0);
            psp_preempt_check();
        }
    if (psp_call_next(sys::HEAP_DELETE, k, {sys::globals::HEAP, set_of(p)})) return;
    psp_write32(p + LAY_LISTS, 0);
    psp_return_to(ra);
}
LAY_PIECE(0002B18C)
LAY_PIECE(0002B1C4)
LAY_PIECE(0002B1FC)

// Cursor access: a1 = list, a2 = cursor (16 bits each); v0 = the ListItem.
void psp_func_0002B258() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t p = r[PSP_A0], list = psp_s16(r[PSP_A1]);
    const int32_t cursor = (int32_t)psp_s16(r[PSP_A2]);
    const uint32_t set = set_of(p);
    r[PSP_V0] = 0;
    if (set != 0 && list < 3) {
        const int32_t pos = lay_wrap(cursor, (int32_t)lay_i16(count_at(set, list)), true);
        r[PSP_V0] = psp_read32(list_at(set, list) + 4 * (uint32_t)pos);
    }
    psp_return();
}
LAY_PIECE(0002B290)
LAY_PIECE(0002B2D4)
LAY_PIECE(0002B304)
LAY_PIECE(0002B320)

// Key search: a1 = list, a2 = item id (16 bits each); v0 = the position of
// the first listed item with that id and a present column, else 0; set
// +0x420 = the item or 0.
void psp_func_0002B580() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t p = r[PSP_A0], list = psp_s16(r[PSP_A1]), id = psp_s16(r[PSP_A2]);
    const uint32_t set = set_of(p);
    r[PSP_V0] = 0;
    if (set == 0) {
        psp_return();
        return;
    }
    if (list < 3) {
        const int32_t count = (int32_t)lay_i16(count_at(set, list));
        for (int32_t pos = 0; pos < count; pos = (int16_t)(pos + 1)) {
            const uint32_t item = psp_read32(list_at(set, list) + 4 * (uint32_t)pos);
            if (item != 0) {
                const uint32_t rec = psp_read32(item + 4);
                if (psp_read32(rec + 4) == id &&
                    psp_read32(rec + 44 + 4 * psp_read32(set + IL_COLUMN)) < LAY_PRESENT_LIMIT) {
                    psp_write32(set + IL_FOUND, item);
                    r[PSP_V0] = (uint32_t)pos;
                    psp_return();
                    return;
                }
            }
            psp_preempt_check();
        }
    }
    psp_write32(set + IL_FOUND, 0);
    psp_return();
}
LAY_PIECE(0002B5F0)
LAY_PIECE(0002B5F4)
LAY_PIECE(0002B604)
LAY_PIECE(0002B654)

// Re-sort: a1 = list, a2 = cursor (16 bits), a3 = flag, t0 = column; v0 =
// the new position of the item that was under the cursor.
void psp_func_0002B664() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], p = r[PSP_A0], list = psp_s16(r[PSP_A1]), cursor = psp_s16(r[PSP_A2]);
    const uint32_t flag = r[PSP_A3], column = r[PSP_T0];
    PspCallSites k{0x2B664};
    const uint32_t set = set_of(p);
    if (set == 0) {
        r[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    psp_write32(set + IL_ASCENDING, 1);
    psp_write32(set + IL_TIE, flag);
    psp_write32(set + IL_COLUMN, column);
    if (psp_call_fn_next(psp_func_0002B258, k, {p, list, cursor})) return;
    const uint32_t item = psp_v0();
    psp_write32(set + IL_MODE, list == 0 ? 10 : psp_read32(set + IL_TIE) != 0 ? 3 : 4);
    if (list >= 3) {
        r[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    const uint32_t count = lay_i16(count_at(set, list));
    if (psp_call_fn_next(psp_func_0002B35C, k, {p, list_at(set, list), 0, count - 1, LAY_CMP_LISTS})) return;
    if (item == 0) {
        // A slot whose ListItem could not be allocated: nothing to find again.
        lay_guard(LAY_GUARD_NO_TABLE, "a re-sort with no item under the cursor");
        psp_write32(set + IL_FOUND, 0);
        r[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    const uint32_t id = psp_s16(psp_read32(psp_read32(item + 4) + 4));
    if (psp_call_fn_next(psp_func_0002B580, k, {p, list, id})) return;
    psp_return_to(ra);
}

// Build: the set and its 261 ListItems, once per scene; the three lists
// filled from the ListRecord table and the progress flags, then re-sorted.
void psp_func_0002B790() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], p = r[PSP_A0];
    PspCallSites k{0x2B790};
    if (set_of(p) != 0) {
        psp_return_to(ra);
        return;
    }
    psp_frame_enter(80, 7, 40, 68);
    if (psp_read16(p + LAY_ARENA) != 0xFFFF &&
        psp_call_next(sys::HEAP_ENTER_ARENA, k, {sys::globals::HEAP, psp_read16(p + LAY_ARENA)}))
        return;
    if (psp_call_next(sys::HEAP_ALLOC, k, {sys::globals::HEAP, IL_SIZE, 0})) return;
    const uint32_t set = psp_v0();
    if (set != 0) {
        psp_write16(set + IL_RECORD_COUNT, 0);
        for (uint32_t off = IL_RECORDS; off <= IL_COLUMN; off += 4) psp_write32(set + off, 0);
        for (uint32_t list = 0; list < 3; ++list)
            if (psp_call_fn_next(psp_import_000E4838, k, {list_at(set, list), 0, IL_LIST_BYTES})) return;
    }
    psp_write32(p + LAY_LISTS, set);
    if (set == 0) {
        // No set to hold the items: none is made, and the arena is left.
        lay_guard(LAY_GUARD_NO_TABLE, "an item list set that could not be allocated");
        if (psp_read16(p + LAY_ARENA) != 0xFFFF && psp_call_next(sys::HEAP_LEAVE_ARENA, k, {sys::globals::HEAP}))
            return;
        psp_frame_leave(80, 7, 40, 68);
        psp_return_to(ra);
        return;
    }
    for (uint32_t list = 0; list < 3; ++list)
        for (uint32_t slot = 0; slot < IL_SLOTS; ++slot) {
            if (psp_call_next(sys::HEAP_ALLOC, k, {sys::globals::HEAP, LAY_ITEM_SIZE, 0})) return;
            const uint32_t item = psp_v0();
            if (item != 0) {
                psp_write32(item, 0);
                psp_write32(item + 4, 0);
                psp_write16(item + 8, 0);
            }
            psp_write32(list_at(set_of(p), list) + 4 * slot, item);
            psp_preempt_check();
        }
    if (psp_read16(p + LAY_ARENA) != 0xFFFF && psp_call_next(sys::HEAP_LEAVE_ARENA, k, {sys::globals::HEAP})) return;
    if (psp_call_next(data_tables::TABLE132_RECORDS, k, {data_tables::globals::GAME_DATABASE})) return;
    psp_write32(set_of(p) + IL_RECORDS, psp_v0());
    if (psp_call_next(data_tables::TABLE132_COUNT, k, {data_tables::globals::GAME_DATABASE})) return;
    psp_write16(set_of(p) + IL_RECORD_COUNT, psp_v0());
    psp_write16(set_of(p) + IL_COUNTS + 4, 0);
    for (uint32_t list : {2u, 1u, 0u}) {
        const uint32_t last = last_record(set_of(p));
        for (uint32_t i = 1; i <= last; ++i) {
            const uint32_t rec = psp_read32(set_of(p) + IL_RECORDS) + LAY_RECORD_SIZE * i;
            psp_preempt_check();
            if (list == 2 && psp_read32(rec + 8) == 0) continue;
            const uint32_t id = psp_read32(rec + 4);
            if (id == LAY_EXCLUDED_ID) continue;
            if (psp_call_next(data_progress::TEST_FLAG, k,
                              {data_progress::globals::PROGRESS_MODEL, (id + LAY_LISTED_FLAG) & 0xFFFF}))
                return;
            if (psp_v0() == 0) continue;
            const uint32_t count = lay_i16(count_at(set_of(p), list));
            const uint32_t item = psp_read32(list_at(set_of(p), list) + 4 * count);
            if (item == 0) {
                lay_guard(LAY_GUARD_NO_TABLE, "a listed record without its item");
                continue;
            }
            psp_write32(item + 4, rec);
            if (psp_call_next(data_progress::LOCAL_ENTRY, k, {data_progress::globals::PROGRESS_MODEL, id, 0})) return;
            psp_write32(item, psp_v0());
            psp_write16(count_at(set_of(p), list), lay_i16(count_at(set_of(p), list)) + 1);
        }
        if (list > 0) psp_write16(count_at(set_of(p), list - 1), 0);
    }
    for (uint32_t list : {1u, 2u, 0u}) {
        if (list == 2 && lay_i16(count_at(set_of(p), 2)) == 0) continue;
        if (psp_call_fn_next(psp_func_0002B664, k, {p, list, 0, 1, 0})) return;
    }
    psp_frame_leave(80, 7, 40, 68);
    psp_return_to(ra);
}
LAY_PIECE(0002B878)
LAY_PIECE(0002B8E0)
LAY_PIECE(0002B948)
LAY_PIECE(0002B9F8)
LAY_PIECE(0002BAA4)
LAY_PIECE(0002BB40)

// Rebuild, which the game flow calls directly on the current scene: only
// a layered scene (or the hub derived from it) has item lists.
void psp_func_0002BC54() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], p = r[PSP_A0];
    PspCallSites k{0x2BC54};
    const uint32_t vt = psp_read32(p + shell::scene::VTABLE);
    if (vt != LAY_VT_LAYERED && vt != LAY_VT_HUB) {
        lay_guard(LAY_GUARD_NOT_LAYERED, "an item list rebuild on a scene of another class");
        psp_return_to(ra);
        return;
    }
    psp_frame_enter(16, 1, 0, 12);
    r[PSP_S0] = p;
    if (psp_call_fn_next(psp_func_0002B154, k, {p})) return;
    if (psp_call_fn_next(psp_func_0002B790, k, {p})) return;
    psp_frame_leave(16, 1, 0, 12);
    psp_return_to(ra);
}

// Item mark sweep: clears flag id + 2103 of every record 1..86 whose word
// +8 is not 0.
void psp_func_0002C548() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], p = r[PSP_A0];
    PspCallSites k{0x2C548};
    if (set_of(p) == 0) {
        lay_guard(LAY_GUARD_NO_TABLE, "an item mark sweep without item lists");
        psp_return_to(ra);
        return;
    }
    const uint32_t last = last_record(set_of(p));
    for (uint32_t i = 1; i <= last; ++i) {
        const uint32_t rec = psp_read32(set_of(p) + IL_RECORDS) + LAY_RECORD_SIZE * i;
        psp_preempt_check();
        if (psp_read32(rec + 8) == 0) continue;
        const uint32_t flag = (psp_read32(rec + 4) + LAY_MARK_FLAG) & 0xFFFF;
        if (psp_call_next(data_progress::TEST_FLAG, k, {data_progress::globals::PROGRESS_MODEL, flag})) return;
        if (psp_v0() != 0 &&
            psp_call_next(data_progress::CLEAR_FLAG, k, {data_progress::globals::PROGRESS_MODEL, flag}))
            return;
    }
    psp_return_to(ra);
}
LAY_PIECE(0002C580)
