// The grouped item table: its build from the GameDatabase's 88-byte
// records, the slot lookup, the counts, the wrapped get, the key search,
// the list sort request and the release.
#include "guest/scenes/layered.h"
#include "guest/data/tables/exports.h"
#include "guest/system/exports.h"

namespace {
// Zero here means the scene holds no table. Most code below reads the field again after a call
// instead of keeping the address in a local.
uint32_t table_of(uint32_t scene) { return psp_read32(scene + LAY_GROUPED); }
// Byte offsets of the three pointer arrays inside the table. Each is 4000 bytes, so one index
// 0..999 reaches a place in all three.
constexpr uint32_t kListBases[3] = {GT_FLAT0, GT_FLAT1, GT_GROUPS};
} // namespace

// Slot of a list number: a1 (16 bits); v0 = group slot 0..99, -1 for a
// number below 2 or above 101.
void psp_func_0002C720() {
    // The list number counts used slots, not slots: with items only in slots 3, 7 and 12, number 3
    // gives want = 1 and the walk stops at slot 7.
    uint32_t* r = psp_cpu.gpr;
    const int32_t n = (int32_t)psp_s16(r[PSP_A1]);
    const uint32_t t = table_of(r[PSP_A0]);
    // Callers test the sign of v0, so an out-of-range number must leave a negative value here.
    r[PSP_V0] = 0xFFFFFFFF;
    if (n >= 2 && n < (int32_t)GT_LIST_LIMIT) {
        // The 0 returned here is also a valid slot number, so it cannot signal a missing table.
        // The callers in this file test the table themselves first.
        if (t == 0) {
            lay_guard(LAY_GUARD_NO_TABLE, "a grouped item table access without a table");
            r[PSP_V0] = 0;
            psp_return();
            return;
        }
        const int32_t want = n - 2;
        int32_t used = 0;
        // This value stands when the walk ends with too few used slots: number 7 with two used
        // slots gives slot 5.
        r[PSP_V0] = (uint32_t)want;
        for (uint32_t s = 0; s < GT_SLOTS; ++s) {
            if (psp_read8(t + GT_SLOT_COUNT + s) != 0) {
                if (used == want) {
                    r[PSP_V0] = s;
                    break;
                }
                ++used;
            }
        }
    }
    psp_return();
}
LAY_PIECE(0002C774)

namespace {
// First or second count of a list number.
void list_count(uint32_t fn, uint32_t flat_at, uint32_t slot_at) {
    // ra and the arguments are copied out first because the nested lookup takes its own a0 and a1
    // and returns in v0.
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], p = r[PSP_A0], n = psp_s16(r[PSP_A1]);
    PspCallSites k{fn};
    const uint32_t t = table_of(p);
    if (t == 0) {
        lay_guard(LAY_GUARD_NO_TABLE, "a grouped item table count without a table");
        r[PSP_V0] = 0;
    } else if ((int32_t)n < 2) {
        // Lists 0 and 1 hold the same records and so share one count. The signed test sends
        // negative numbers here too.
        r[PSP_V0] = lay_i16(t + flat_at);
    } else {
        if (psp_call_fn_next(psp_func_0002C720, k, {p, n})) return;
        const uint32_t slot = psp_v0();
        // A negative slot must not be added to the offset, so numbers above 101 count as empty.
        r[PSP_V0] = (int32_t)slot < 0 ? 0 : lay_s8(table_of(p) + slot_at + slot);
    }
    psp_return_to(ra);
}
} // namespace

// The first count covers every listed record; the second covers only those whose word +56 is below
// GT_VALUE_LIMIT, as the build tallies them.
void psp_func_0002CC14() { list_count(0x2CC14, GT_COUNT, GT_SLOT_COUNT); }
void psp_func_0002CC84() { list_count(0x2CC84, GT_COUNT2, GT_SLOT_COUNT2); }

// Wrapped get: a1 = list number, a2 = cursor, a3 = view selector (16 bits
// each); v0 = the item at the wrapped position.
void psp_func_0002CA74() {
    // Three steps: pick the length that fits the list and view, wrap the cursor into it, then read
    // the pointer at that position. With length 5, cursor 7 gives 2 and cursor -1 gives 4.
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], p = r[PSP_A0];
    const int32_t mode = (int32_t)psp_s16(r[PSP_A1]), w = (int32_t)psp_s16(r[PSP_A3]);
    int32_t v = (int32_t)psp_s16(r[PSP_A2]);
    PspCallSites k{0x2CA74};
    if (table_of(p) == 0) {
        r[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    int32_t n = 0;
    uint32_t slot = 0;
    if (mode < 2) {
        // Views below 6 wrap over the whole list. Higher views wrap over the second count, so they
        // reach only the first places of the same array.
        n = (int32_t)lay_i16(table_of(p) + (w < 6 ? GT_COUNT : GT_COUNT2));
    } else {
        if (psp_call_fn_next(psp_func_0002C720, k, {p, (uint32_t)mode})) return;
        slot = psp_v0();
        if ((int32_t)slot < 0) {
            r[PSP_V0] = 0;
            psp_return_to(ra);
            return;
        }
        n = (int32_t)lay_s8(table_of(p) + (w < 6 ? GT_SLOT_COUNT : GT_SLOT_COUNT2) + slot);
    }
    // Limits the wrap to m steps, which also ends it for an empty list, where v never changes. A
    // far cursor hits the limit too: length 3 and cursor 40 give 0 after the 11th subtraction, not
    // 1.
    const int32_t m = n >= 11 ? n : 10;
    int32_t steps = 0;
    if (v >= 0) {
        while (v >= n) {
            v = (int16_t)(v - n);
            if (++steps > m) {
                v = 0;
                break;
            }
            psp_preempt_check();
        }
    } else {
        do {
            v = (int16_t)(v + n);
            if (++steps > m) {
                v = 0;
                break;
            }
            psp_preempt_check();
        } while (v < 0);
    }
    const uint32_t t = table_of(p);
    // Negative list numbers match none of the tests below and keep this address, at the start of
    // the group rows.
    uint32_t at = t + GT_GROUPS + 4 * (uint32_t)v;
    if (mode == 0) at = t + GT_FLAT0 + 4 * (uint32_t)v;
    else if (mode == 1) at = t + GT_FLAT1 + 4 * (uint32_t)v;
    else if (mode >= 2) at = t + GT_GROUPS + 40 * slot + 4 * (uint32_t)v;
    // For an empty list this reads position 0. The build puts an item in every place, so a nonzero
    // result does not prove that the list has entries.
    r[PSP_V0] = psp_read32(at);
    psp_return_to(ra);
}
LAY_PIECE(0002CB34)
LAY_PIECE(0002CB78)
LAY_PIECE(0002CBA8)
LAY_PIECE(0002CBBC)

// Key search: a1 = list number, a2 = column, a3 = key; v0 = the position of
// the first item whose record word [column] is the key, else 0; table
// +12412 = that item or 0.
void psp_func_0002C964() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], p = r[PSP_A0], column = r[PSP_A2], key = r[PSP_A3];
    const int32_t mode = (int32_t)psp_s16(r[PSP_A1]);
    PspCallSites k{0x2C964};
    r[PSP_V0] = 0;
    // This exit and the negative slot exit below leave GT_FOUND as the previous search set it.
    if (table_of(p) == 0 || mode < 0) {
        psp_return_to(ra);
        return;
    }
    // The sum equals GT_FLAT1 for list 1 only while GT_FLAT0 is 0.
    uint32_t base = GT_FLAT0 + (mode == 1 ? GT_FLAT1 : 0);
    // The search runs over the full count whatever the view, so it can return a position beyond
    // the second count.
    int32_t n = (int32_t)lay_i16(table_of(p) + GT_COUNT);
    if (mode >= 2) {
        if (psp_call_fn_next(psp_func_0002C720, k, {p, (uint32_t)mode})) return;
        const uint32_t slot = psp_v0();
        if ((int32_t)slot < 0) {
            r[PSP_V0] = 0;
            psp_return_to(ra);
            return;
        }
        base = GT_GROUPS + 40 * slot;
        n = (int32_t)lay_s8(table_of(p) + GT_SLOT_COUNT + slot);
    }
    const uint32_t t = table_of(p);
    for (int32_t i = 0; i < n; i = (int16_t)(i + 1)) {
        const uint32_t item = psp_read32(t + base + 4 * (uint32_t)i);
        // Item word +4 points to the record, and column counts 4-byte words: column 2 compares the
        // word at record + 8.
        if (item != 0 && psp_read32(psp_read32(item + 4) + 4 * column) == key) {
            // Position 0 is returned both for a match in the first place and for no match; only
            // this word tells the two apart.
            psp_write32(t + GT_FOUND, item);
            r[PSP_V0] = (uint32_t)i;
            psp_return_to(ra);
            return;
        }
        psp_preempt_check();
    }
    psp_write32(t + GT_FOUND, 0);
    r[PSP_V0] = 0;
    psp_return_to(ra);
}
LAY_PIECE(0002CA1C)

// Release: every item of the three arrays, then the table; +0xC108 = 0.
void psp_func_0002C5F0() {
    // The table holds the only list of item addresses, so the items must go before it. Clearing
    // the scene field last makes a second release return at once and lets the build run again.
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], p = r[PSP_A0];
    PspCallSites k{0x2C5F0};
    if (table_of(p) == 0) {
        psp_return_to(ra);
        return;
    }
    for (uint32_t i = 0; i < GT_FLAT_PLACES; ++i) {
        for (uint32_t base : kListBases) {
            const uint32_t at = table_of(p) + base + 4 * i;
            const uint32_t w = psp_read32(at);
            // A build that failed midway leaves zeros in the places it had not reached, and those
            // are skipped.
            if (w == 0) continue;
            if (psp_call_next(sys::HEAP_DELETE, k, {sys::globals::HEAP, w})) return;
            psp_write32(table_of(p) + base + 4 * i, 0);
        }
        psp_preempt_check();
    }
    if (psp_call_next(sys::HEAP_DELETE, k, {sys::globals::HEAP, table_of(p)})) return;
    psp_write32(p + LAY_GROUPED, 0);
    psp_return_to(ra);
}
LAY_PIECE(0002C638)
LAY_PIECE(0002C640)

// Table list sort: a1 = list number (16 bits), a2 = order word, a3 = view
// selector. Its 32-byte frame keeps s0 = scene at +0, s1 = list number at
// +4 and ra at +8; the sort-kind arms and the tail run in it.
void psp_func_0002C7C0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t p = r[PSP_A0], n = psp_s16(r[PSP_A1]), order = r[PSP_A2], view = r[PSP_A3];
    const uint32_t t = table_of(p);
    if (t == 0) {
        lay_guard(LAY_GUARD_NO_TABLE, "a grouped item table sort without a table");
        psp_return();
        return;
    }
    // Entered only after the table test, so the early return has no frame to undo. From here on
    // the tail has to leave it, whichever path leads there.
    psp_frame_enter(32, 2, 0, 8);
    r[PSP_S0] = p;
    r[PSP_S1] = n;
    psp_write32(t + GT_ASCENDING, 1);
    psp_write32(t + GT_ORDER, order);
    psp_write32(t + GT_VIEW, view);
    // The arms and the tail take the table from a0, not from the scene.
    r[PSP_A0] = t;
    // Only list 0 picks its sort kind by view. The others take 3 for a nonzero order word and 4
    // for zero.
    if (n != 0) {
        psp_write32(t + GT_KIND, psp_read32(t + GT_ORDER) != 0 ? 3 : 4);
    } else if (view < 7) {
        psp_dispatch(psp_read32(LAY_KIND_JUMPS + 4 * view));
        return;
    }
    psp_func_0002C8B0();
}

namespace {
// Sort-kind arm: a0 = the table.
void kind_arm(uint32_t kind) {
    // The arm runs inside the frame of the sort request and passes on to the tail, which closes
    // that frame.
    psp_write32(psp_cpu.gpr[PSP_A0] + GT_KIND, kind);
    psp_func_0002C8B0();
}
} // namespace
#define LAY_KIND_ARM(addr, kind) void psp_func_##addr() { kind_arm(kind); }
LAY_KIND_ARM(0002C828, 8)
LAY_KIND_ARM(0002C838, 9)
LAY_KIND_ARM(0002C848, 10)
LAY_KIND_ARM(0002C858, 11)
LAY_KIND_ARM(0002C868, 12)
LAY_KIND_ARM(0002C878, 13)
LAY_KIND_ARM(0002C888, 14)
#undef LAY_KIND_ARM

// Tail: a0 = the table, s0 = scene, s1 = list number, in the frame above.
void psp_func_0002C8B0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t t = r[PSP_A0], p = r[PSP_S0], n = r[PSP_S1];
    PspCallSites k{0x2C8B0};
    uint32_t first = t + (n == 1 ? GT_FLAT1 : GT_FLAT0);
    uint32_t count = lay_i16(t + GT_COUNT);
    // n is unsigned here, so a negative list number also takes this branch; the lookup then
    // returns -1 and nothing is sorted.
    if (n > 1) {
        if (psp_call_fn_next(psp_func_0002C720, k, {p, n})) return;
        const uint32_t slot = psp_v0();
        if ((int32_t)slot < 0) {
            psp_frame_leave(32, 2, 0, 8);
            psp_return();
            return;
        }
        first = t + GT_GROUPS + 40 * slot;
        count = lay_s8(t + GT_SLOT_COUNT + slot);
    }
    // The bounds are first and last index, both included: ten items are sorted as 0..9, and an
    // empty list passes -1 as its last index.
    if (psp_call_fn_next(psp_func_0002B35C, k, {p, first, 0, count - 1, LAY_CMP_TABLE})) return;
    psp_frame_leave(32, 2, 0, 8);
    psp_return();
}

namespace {
// The scene's table made so far goes back to the heap; result 0.
constexpr uint32_t kMemsets[][2] = {{GT_FLAT0, 4000}, {GT_FLAT1, 4000}, {GT_GROUPS, 4000},
                                    {GT_SLOT_COUNT, 100}, {GT_USED_LIST, 200}, {GT_SLOT_COUNT2, 100}};
} // namespace

// Build: a0 = scene; v0 = the number of lists (used group slots + 2), 0
// when the scene has a table already or an allocation fails.
void psp_func_0002E300() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], p = r[PSP_A0];
    PspCallSites k{0x2E300};
    // The 0 cannot be confused with a list count, since a successful build returns at least 2.
    if (table_of(p) != 0) {
        r[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    psp_frame_enter(96, 8, 44, 80);
    // fp is saved by hand at +76, apart from the registers handled by the frame call.
    psp_write32(r[PSP_SP] + 76, r[PSP_FP]);
    psp_write32(r[PSP_SP], p);
    // Common end for the paths that close the frame. fp is read back first, while sp still points
    // into the frame, and v0 is set last.
    auto finish = [&](uint32_t v0) {
        r[PSP_FP] = psp_read32(r[PSP_SP] + 76);
        psp_frame_leave(96, 8, 44, 80);
        r[PSP_V0] = v0;
        psp_return_to(ra);
    };
    // 0xFFFF means that the scene has no arena. Otherwise the arena is entered for the allocations
    // and must be left again on the failure paths too.
    const bool arena = psp_read16(p + LAY_ARENA) != 0xFFFF;
    if (arena && psp_call_next(sys::HEAP_ENTER_ARENA, k, {sys::globals::HEAP, psp_read16(p + LAY_ARENA)})) return;
    if (psp_call_next(sys::HEAP_ALLOC, k, {sys::globals::HEAP, GT_SIZE, 0})) return;
    const uint32_t t = psp_v0();
    if (t == 0) {
        lay_guard(LAY_GUARD_NO_TABLE, "a grouped item table that could not be allocated");
        if (arena && psp_call_next(sys::HEAP_LEAVE_ARENA, k, {sys::globals::HEAP})) return;
        finish(0);
        return;
    }
    psp_write16(t + GT_USED, 0);
    psp_write16(t + GT_COUNT2, 0);
    for (uint32_t off = GT_RECORDS; off <= GT_VIEW; off += 4) psp_write32(t + off, 0);
    // The pointer arrays must be zero before the first item is made, because the release takes any
    // nonzero word for an item.
    for (const auto& m : kMemsets)
        if (psp_call_fn_next(psp_import_000E4838, k, {t + m[0], 0, m[1]})) return;
    // Stored before the items are made, so that the release can find the partly filled table if an
    // allocation fails.
    psp_write32(p + LAY_GROUPED, t);
    for (uint32_t i = 0; i < GT_FLAT_PLACES; ++i) {
        // The group place for the same index: i = 437 is slot 43, place 7, at 40 * 43 + 4 * 7 =
        // 1748 bytes.
        const uint32_t places[3] = {GT_FLAT0 + 4 * i, GT_FLAT1 + 4 * i,
                                    GT_GROUPS + 40 * (i / GT_PLACES) + 4 * (i % GT_PLACES)};
        for (uint32_t at : places) {
            // Each place gets an item of its own, 3000 in all, so a record in several lists has a
            // separate item in each and sorting one list leaves the others alone.
            if (psp_call_next(sys::HEAP_ALLOC, k, {sys::globals::HEAP, GI_SIZE, 0})) return;
            const uint32_t item = psp_v0();
            if (item == 0) {
                // Give back what was made; the table is rebuilt at the next opening.
                lay_guard(LAY_GUARD_NO_TABLE, "a grouped item that could not be allocated");
                if (psp_call_fn_next(psp_func_0002C5F0, k, {p})) return;
                if (arena && psp_call_next(sys::HEAP_LEAVE_ARENA, k, {sys::globals::HEAP})) return;
                finish(0);
                return;
            }
            psp_write32(item, 0);
            psp_write32(item + 4, 0);
            psp_write32(item + 8, 0);
            psp_write32(table_of(p) + at, item);
        }
        psp_preempt_check();
    }
    if (arena && psp_call_next(sys::HEAP_LEAVE_ARENA, k, {sys::globals::HEAP})) return;
    if (psp_call_next(data_tables::SECOND_RECORDS, k, {data_tables::globals::GAME_DATABASE})) return;
    psp_write32(table_of(p) + GT_RECORDS, psp_v0());
    const uint32_t total = psp_read32(data_tables::globals::DB_SET_COUNT);
    uint32_t count = psp_s16(total);
    // The full word is tested because the 16-bit count can look small: a total of 65538 would pass
    // as 2.
    if (total > GT_FLAT_PLACES || (int32_t)count < 0) {
        // The flat lists hold 1000 records: the rest stay out of every list.
        lay_guard(LAY_GUARD_CAPACITY, "grouped records beyond the flat lists");
        count = GT_FLAT_PLACES;
    }
    psp_write16(table_of(p) + GT_COUNT, count);
    psp_write16(table_of(p) + GT_COUNT2, 0);
    if (psp_call_fn_next(psp_import_000E4838, k, {table_of(p) + GT_SLOT_COUNT, 0, 100})) return;
    for (int32_t i = 0; i < (int32_t)lay_i16(table_of(p) + GT_COUNT); ++i) {
        const uint32_t tt = table_of(p);
        const uint32_t rec = psp_read32(tt + GT_RECORDS) + data_tables::record88::SIZE * (uint32_t)i;
        const uint32_t id = psp_read32(rec + 4);
        const uint32_t grp = data_progress::globals::EXTENDED_GROUPS_BASE + 56 * id;
        const bool low = psp_read32(rec + 56) < GT_VALUE_LIMIT;
        for (uint32_t base : {GT_FLAT0, GT_FLAT1}) {
            if (psp_call_next(data_tables::ENTRY_TEXTS, k, {data_tables::globals::GAME_DATABASE, id})) return;
            const uint32_t item = psp_read32(table_of(p) + base + 4 * (uint32_t)i);
            psp_write32(item, grp);
            psp_write32(item + 4, rec);
            psp_write32(item + 8, psp_v0());
        }
        // Group numbers start at 1, so 1 becomes slot 0 and 100 becomes slot 99. Number 0 shares
        // slot 0 with number 1.
        uint32_t s = psp_read32(rec + 8);
        if (s != 0) s -= 1;
        // The slot's current count is its next free place. A slot outside the table gets
        // GT_PLACES, so it is refused in the same way as a full group.
        const uint32_t place = s < GT_SLOTS ? lay_s8(table_of(p) + GT_SLOT_COUNT + s) : GT_PLACES;
        // An eleventh record of a group stays out of the group row but remains in both flat lists.
        if (place < GT_PLACES) {
            if (psp_call_next(data_tables::ENTRY_TEXTS, k, {data_tables::globals::GAME_DATABASE, id})) return;
            const uint32_t item = psp_read32(table_of(p) + GT_GROUPS + 40 * s + 4 * place);
            psp_write32(item, grp);
            psp_write32(item + 4, rec);
            psp_write32(item + 8, psp_v0());
            if (low) psp_write8(table_of(p) + GT_SLOT_COUNT2 + s, psp_read8(table_of(p) + GT_SLOT_COUNT2 + s) + 1);
            psp_write8(table_of(p) + GT_SLOT_COUNT + s, psp_read8(table_of(p) + GT_SLOT_COUNT + s) + 1);
        } else {
            lay_guard(LAY_GUARD_CAPACITY, "a grouped record beyond its group list");
        }
        // Counted even when the group refused the record, so the slots' second counts can add up
        // to less than this one.
        if (low) psp_write16(table_of(p) + GT_COUNT2, lay_i16(table_of(p) + GT_COUNT2) + 1);
        psp_preempt_check();
    }
    psp_write16(table_of(p) + GT_USED, 0);
    // Lists the used slots in ascending order, whatever the order of the records.
    for (uint32_t s = 0; s < GT_SLOTS; ++s) {
        const uint32_t tt = table_of(p);
        if ((int32_t)lay_s8(tt + GT_SLOT_COUNT + s) > 0) {
            psp_write16(tt + GT_USED_LIST + 2 * lay_i16(tt + GT_USED), s);
            psp_write16(tt + GT_USED, lay_i16(tt + GT_USED) + 1);
        }
    }
    for (uint32_t n : {1u, 0u})
        if (psp_call_fn_next(psp_func_0002C7C0, k, {p, n, 1, 0})) return;
    for (int32_t j = 0; j < (int32_t)lay_i16(table_of(p) + GT_USED); j = (int16_t)(j + 1)) {
        const uint32_t n = psp_s16(psp_read16(table_of(p) + GT_USED_LIST + 2 * (uint32_t)j) + 2);
        if (psp_call_fn_next(psp_func_0002C7C0, k, {p, n, 1, 0})) return;
        psp_preempt_check();
    }
    // The two flat lists come on top of the used slots: with slots 3 and 7 in use the result is 4.
    finish(psp_s16(psp_read16(table_of(p) + GT_USED) + 2));
}
LAY_PIECE(0002E45C)
LAY_PIECE(0002E464)
LAY_PIECE(0002E638)
LAY_PIECE(0002E7F8)
LAY_PIECE(0002E804)
LAY_PIECE(0002E894)
LAY_PIECE(0002E8DC)
