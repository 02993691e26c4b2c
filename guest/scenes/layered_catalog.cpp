// The item catalog: its build, the group fill from the CatalogRow table and
// the progress flags, the refresh of all seven groups, the group sort, the
// column and id searches and the two wrapped cursor accessors.
#include "guest/scenes/layered.h"
#include "guest/data/progress/exports.h"
#include "guest/system/exports.h"

namespace {
uint32_t catalog_of(uint32_t scene) { return psp_read32(scene + LAY_CATALOG); }
constexpr uint32_t kClearWords[] = {IC_ROWS, IC_FOUND, IC_COLUMN, IC_ASCENDING};
} // namespace

// Build: the record and its 256 CatalogEntries, once per scene.
void psp_func_0002D840() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], p = r[PSP_A0];
    PspCallSites k{0x2D840};
    if (catalog_of(p) != 0) {
        psp_return_to(ra);
        return;
    }
    psp_frame_enter(112, 5, 88, 108);
    if (psp_read16(p + LAY_ARENA) != 0xFFFF &&
        psp_call_next(sys::HEAP_ENTER_ARENA, k, {sys::globals::HEAP, psp_read16(p + LAY_ARENA)}))
        return;
    if (psp_call_next(sys::HEAP_ALLOC, k, {sys::globals::HEAP, IC_SIZE, 0})) return;
    const uint32_t cat = psp_v0();
    if (cat != 0) {
        psp_write16(cat + IC_ROW_COUNT, 0);
        for (uint32_t off : kClearWords) psp_write32(cat + off, 0);
        for (uint32_t g = 0; g < IC_GROUPS; ++g)
            if (psp_call_fn_next(psp_import_000E4838, k, {cat + IC_FIRST[g], 0, 4 * IC_SLOTS[g]})) return;
        for (uint32_t off : {IC_LISTED, IC_FLAGGED, IC_TOTAL})
            if (psp_call_fn_next(psp_import_000E4838, k, {cat + off, 0, 2 * IC_GROUPS})) return;
    }
    psp_write32(p + LAY_CATALOG, cat);
    if (cat == 0) {
        // No record to hold the entries: none is made, and the arena is left.
        lay_guard(LAY_GUARD_NO_TABLE, "an item catalog that could not be allocated");
        if (psp_read16(p + LAY_ARENA) != 0xFFFF && psp_call_next(sys::HEAP_LEAVE_ARENA, k, {sys::globals::HEAP}))
            return;
        psp_frame_leave(112, 5, 88, 108);
        psp_return_to(ra);
        return;
    }
    for (uint32_t g = 0; g < IC_GROUPS; ++g)
        for (uint32_t s = 0; s < IC_SLOTS[g]; ++s) {
            if (psp_call_next(sys::HEAP_ALLOC, k, {sys::globals::HEAP, CE_SIZE, 0})) return;
            const uint32_t e = psp_v0();
            if (e != 0) {
                psp_write32(e, 0);
                psp_write32(e + 4, 0);
                psp_write32(e + 8, 0);
                psp_write16(e + 12, 0);
            }
            psp_write32(catalog_of(p) + IC_FIRST[g] + 4 * s, e);
            psp_preempt_check();
        }
    if (psp_read16(p + LAY_ARENA) != 0xFFFF && psp_call_next(sys::HEAP_LEAVE_ARENA, k, {sys::globals::HEAP})) return;
    psp_write32(catalog_of(p) + IC_ROWS, psp_read32(data_tables::globals::GAME_DATABASE_T60));
    psp_write16(catalog_of(p) + IC_ROW_COUNT, psp_read16(data_tables::globals::GAME_DATABASE_T60_COUNT));
    psp_frame_leave(112, 5, 88, 108);
    psp_return_to(ra);
}
LAY_PIECE(0002D978)
LAY_PIECE(0002D9E4)
LAY_PIECE(0002DA50)
LAY_PIECE(0002DABC)
LAY_PIECE(0002DB28)
LAY_PIECE(0002DB94)
LAY_PIECE(0002DC00)

// Group fill: a0 = scene, a1 = header row, a2 = group k, a3 = rows to scan,
// t0 = the group's slots, t1 = 0 to list every entry row, else only the
// flagged ones. Its frame of 48 bytes holds s0..s7 at +0, fp at +32, ra at
// +36; the scan runs from s0 = rows, s1 = slots, s2 = switch, s3 = scene +
// 0x10000, s4 = 2k, s5 = rows scanned, s6 = row offset, s7 = 1, fp = the
// ProgressModel.
void psp_func_0002DCB8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t p = r[PSP_A0], header = r[PSP_A1], g = r[PSP_A2];
    psp_frame_enter(48, 8, 0, 36);
    psp_write32(r[PSP_SP] + 32, r[PSP_FP]);
    r[PSP_S0] = r[PSP_A3];
    r[PSP_S1] = r[PSP_T0];
    r[PSP_S2] = r[PSP_T1];
    r[PSP_S3] = p + 0x10000;
    r[PSP_S4] = 2 * g;
    r[PSP_S5] = 0;
    r[PSP_S7] = 1;
    r[PSP_FP] = data_progress::globals::PROGRESS_MODEL;
    const uint32_t cat = catalog_of(p);
    if (cat == 0) {
        lay_guard(LAY_GUARD_NO_TABLE, "a catalog group fill without a catalog");
        psp_at_0002DE7C();
        return;
    }
    for (uint32_t off : {IC_LISTED, IC_FLAGGED, IC_TOTAL}) psp_write16(catalog_of(p) + off + 2 * g, 0);
    const uint32_t table = psp_read32(cat + IC_ROWS);
    const uint32_t rows = psp_read16(cat + IC_ROW_COUNT);
    if (header >= rows || psp_read32(table + data_tables::catalog_row::SIZE * header + 12) >= rows) {
        // The first row lies outside the table: nothing of it is read.
        lay_guard(LAY_GUARD_ROW_OUTSIDE, "a catalog group whose rows lie outside the row table");
        psp_at_0002DE7C();
        return;
    }
    r[PSP_S6] = data_tables::catalog_row::SIZE * psp_read32(table + data_tables::catalog_row::SIZE * header + 12);
    if (r[PSP_S0] == 0) {
        psp_at_0002DE7C();
        return;
    }
    psp_func_0002DD64();
}

namespace {
uint32_t counter(uint32_t scene, uint32_t off) { return catalog_of(scene) + off + psp_cpu.gpr[PSP_S4]; }
void bump(uint32_t at) { psp_write16(at, lay_i16(at) + 1); }
} // namespace

// The scan, one row per pass, from the registers above.
void psp_func_0002DD64() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_S5] < r[PSP_S0]) {
        const uint32_t p = r[PSP_S3] - 0x10000;
        const uint32_t cat = catalog_of(p);
        const uint32_t rows = psp_read16(cat + IC_ROW_COUNT);
        if (r[PSP_S6] >= data_tables::catalog_row::SIZE * rows) {
            lay_guard(LAY_GUARD_ROW_OUTSIDE, "a catalog group scan past the end of the row table");
            break;
        }
        const uint32_t row = psp_read32(cat + IC_ROWS) + r[PSP_S6];
        if (psp_read32(row + 16) == r[PSP_S7]) {
            r[PSP_A0] = r[PSP_FP];
            r[PSP_A1] = (psp_read32(row + 20) + IC_ROW_FLAG_BASE) & 0xFFFF;
            if (psp_call_site(data_progress::TEST_FLAG, 0x2DD64, 1)) return;
            const uint32_t flagged = psp_v0() != 0 ? 1 : 0;
            const uint32_t e = psp_read32(r[PSP_S1] + 4 * lay_i16(counter(p, IC_LISTED)));
            if (e == 0) {
                lay_guard(LAY_GUARD_NO_TABLE, "a catalog row without its entry");
            } else {
                psp_write32(e + 8, flagged);
                if (flagged) bump(counter(p, IC_FLAGGED));
                if (r[PSP_S2] != 0 && psp_read32(e + 8) == 0) {
                    bump(counter(p, IC_TOTAL));
                } else {
                    psp_write32(e, row);
                    bump(counter(p, IC_LISTED));
                    bump(counter(p, IC_TOTAL));
                }
            }
        }
        r[PSP_S6] += data_tables::catalog_row::SIZE;
        r[PSP_S5] += 1;
        psp_preempt_check();
    }
    psp_at_0002DE7C();
}

void psp_at_0002DE7C() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_FP] = psp_read32(r[PSP_SP] + 32);
    psp_frame_leave(48, 8, 0, 36);
    psp_return();
}

// Refresh: a1 = listing switch. Fills and sorts every group, then puts the
// search result on the entry matching the first of group 0.
void psp_func_0002DEAC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], p = r[PSP_A0], sw = r[PSP_A1];
    PspCallSites k{0x2DEAC};
    psp_frame_enter(16, 2, 0, 8);
    r[PSP_S0] = p;
    r[PSP_S1] = sw;
    for (uint32_t g = 0; g < IC_GROUPS; ++g)
        if (psp_call_fn_next(psp_func_0002DCB8, k, {p, g + 1, g, IC_SLOTS[g], catalog_of(p) + IC_FIRST[g], sw})) return;
    for (uint32_t g = 0; g < IC_GROUPS; ++g)
        if (psp_call_fn_next(psp_func_0002CCF4, k, {p, g, IC_SORT_COLUMN})) return;
    if (psp_call_fn_next(psp_func_0002CFC0, k, {p, 0, 0})) return;
    // An unlisted first entry may have no row: the search over an empty
    // group finds nothing whatever value it is given.
    const uint32_t e = psp_v0();
    const uint32_t row = e != 0 ? psp_read32(e) : 0;
    const uint32_t value = row != 0 ? psp_read32(row + 4) : 0;
    if (psp_call_fn_next(psp_func_0002CDBC, k, {p, 0, 1, value})) return;
    psp_frame_leave(16, 2, 0, 8);
    psp_return_to(ra);
}

// Catalog group sort: a1 = group, a2 = column. Its 16-byte frame keeps ra
// at +0; the arms and the tail return through its epilogue.
void psp_func_0002CCF4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t p = r[PSP_A0], g = r[PSP_A1], col = r[PSP_A2];
    psp_frame_enter(16, 0, 0, 0);
    const uint32_t cat = catalog_of(p);
    if (cat == 0 || g >= IC_GROUPS) {
        psp_at_0002CDB0();
        return;
    }
    psp_write32(cat + IC_ASCENDING, 1);
    psp_write32(cat + IC_COLUMN, col);
    psp_set_arg_list({g, p, 0, cat});
    psp_dispatch(psp_read32(LAY_CAT_SORT_JUMPS + 4 * g));
}

namespace {
// Group arm: a0 = group, a1 = scene, a3 = catalog; a2 := the first slot.
void sort_arm(uint32_t g) {
    psp_cpu.gpr[PSP_A2] = psp_cpu.gpr[PSP_A3] + IC_FIRST[g];
    psp_func_0002CD88();
}
} // namespace
#define LAY_SORT_ARM(addr, g) void psp_func_##addr() { sort_arm(g); }
LAY_SORT_ARM(0002CD54, 0)
LAY_SORT_ARM(0002CD5C, 1)
LAY_SORT_ARM(0002CD64, 2)
LAY_SORT_ARM(0002CD6C, 3)
LAY_SORT_ARM(0002CD74, 4)
LAY_SORT_ARM(0002CD7C, 5)
LAY_SORT_ARM(0002CD84, 6)
#undef LAY_SORT_ARM

// Tail: sorts the group's listed entries, then the epilogue.
void psp_func_0002CD88() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t g = r[PSP_A0], p = r[PSP_A1], first = r[PSP_A2], cat = r[PSP_A3];
    PspCallSites k{0x2CD88};
    if (psp_call_fn_next(psp_func_0002B35C, k,
                         {p, first, 0, lay_i16(cat + IC_LISTED + 2 * g) - 1, LAY_CMP_CATALOG})) return;
    psp_at_0002CDB0();
}

void psp_at_0002CDB0() {
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// Column search: a1 = group, a2 = column, a3 = value; v0 = the position of
// the first listed match, else 0; catalog +0x430 = the entry or 0.
void psp_func_0002CDBC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t cat = catalog_of(r[PSP_A0]), g = r[PSP_A1];
    r[PSP_V0] = 0;
    if (cat == 0) {
        psp_return();
        return;
    }
    r[PSP_A0] = cat;
    if (g >= IC_GROUPS) {
        psp_func_0002CE80();
        return;
    }
    psp_dispatch(psp_read32(LAY_CAT_COLUMN_JUMPS + 4 * g));
}

namespace {
// Column arm: a0 = catalog, a1 = group, a2 = column, a3 = value; t0 := slots.
void column_arm(uint32_t g) {
    psp_cpu.gpr[PSP_T0] = psp_cpu.gpr[PSP_A0] + IC_FIRST[g];
    psp_func_0002CE38();
}
// Id arm: a0 = catalog, a2 = id; t0 := slots, t1 := slot count.
void id_arm(uint32_t g) {
    psp_cpu.gpr[PSP_T0] = psp_cpu.gpr[PSP_A0] + IC_FIRST[g];
    psp_cpu.gpr[PSP_T1] = IC_SLOTS[g];
    psp_func_0002CF14();
}
} // namespace
#define LAY_COLUMN_ARM(addr, g) void psp_func_##addr() { column_arm(g); }
LAY_COLUMN_ARM(0002CE04, 0)
LAY_COLUMN_ARM(0002CE0C, 1)
LAY_COLUMN_ARM(0002CE14, 2)
LAY_COLUMN_ARM(0002CE1C, 3)
LAY_COLUMN_ARM(0002CE24, 4)
LAY_COLUMN_ARM(0002CE2C, 5)
LAY_COLUMN_ARM(0002CE34, 6)
#undef LAY_COLUMN_ARM

// Shared tail: t1 := the listed count, t2 := 0.
void psp_func_0002CE38() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_T1] = lay_i16(r[PSP_A0] + IC_LISTED + 2 * r[PSP_A1]);
    r[PSP_T2] = 0;
    psp_func_0002CE4C();
}

// Scan: a0 = catalog, a2 = column, a3 = value, t0 = slots, t1 = count,
// t2 = position.
void psp_func_0002CE4C() {
    uint32_t* r = psp_cpu.gpr;
    while ((int32_t)r[PSP_T2] < (int32_t)r[PSP_T1]) {
        const uint32_t e = psp_read32(r[PSP_T0] + 4 * r[PSP_T2]);
        if (e != 0 && psp_read32(psp_read32(e) + 4 * r[PSP_A2]) == r[PSP_A3]) {
            psp_write32(r[PSP_A0] + IC_FOUND, e);
            r[PSP_V0] = r[PSP_T2];
            psp_return();
            return;
        }
        r[PSP_T2] = psp_s16(r[PSP_T2] + 1);
        psp_preempt_check();
    }
    psp_func_0002CE80();
}

void psp_func_0002CE80() {
    psp_write32(psp_cpu.gpr[PSP_A0] + IC_FOUND, 0);
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}

// Id search in one group: a1 = group, a2 = id; v0 = the entry or 0. Every
// slot is scanned, listed or not.
void psp_func_0002CE94() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t g = r[PSP_A1];
    if (r[PSP_A2] == 0 || g >= IC_GROUPS || catalog_of(r[PSP_A0]) == 0) {
        psp_func_0002CF40();
        return;
    }
    r[PSP_A0] = catalog_of(r[PSP_A0]);
    psp_dispatch(psp_read32(LAY_CAT_ID_JUMPS + 4 * g));
}
#define LAY_ID_ARM(addr, g) void psp_func_##addr() { id_arm(g); }
LAY_ID_ARM(0002CEC8, 0)
LAY_ID_ARM(0002CED0, 1)
LAY_ID_ARM(0002CEDC, 2)
LAY_ID_ARM(0002CEE8, 3)
LAY_ID_ARM(0002CEF4, 4)
LAY_ID_ARM(0002CF00, 5)
LAY_ID_ARM(0002CF0C, 6)
#undef LAY_ID_ARM

void psp_func_0002CF14() {
    psp_cpu.gpr[PSP_T2] = 0;
    psp_func_0002CF24();
}

// Scan: a2 = id, t0 = slots, t1 = slot count, t2 = slot.
void psp_func_0002CF24() {
    uint32_t* r = psp_cpu.gpr;
    while (r[PSP_T2] < r[PSP_T1]) {
        const uint32_t e = psp_read32(r[PSP_T0] + 4 * r[PSP_T2]);
        if (e != 0 && psp_read32(e + 4) == r[PSP_A2]) {
            r[PSP_V0] = e;
            psp_return();
            return;
        }
        r[PSP_T2] += 1;
        psp_preempt_check();
    }
    psp_func_0002CF40();
}

void psp_func_0002CF40() {
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}

// Id search: groups 3 and 4 are searched together, 3 first.
void psp_func_0002CF50() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], p = r[PSP_A0], g = r[PSP_A1], id = r[PSP_A2];
    PspCallSites k{0x2CF50};
    psp_frame_enter(16, 0, 0, 12);
    if (psp_call_fn_next(psp_func_0002CE94, k, {p, g == 3 || g == 4 ? 3 : g, id})) return;
    if ((g == 3 || g == 4) && psp_v0() == 0 && psp_call_fn_next(psp_func_0002CE94, k, {p, 4, id})) return;
    psp_frame_leave(16, 0, 0, 12);
    psp_return_to(ra);
}

namespace {
// Both cursor accessors: the wrap over count + extra positions, then the
// accessor's tail; the end position (when extra is 1) gives 0.
void cursor_access(uint32_t extra) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t cat = catalog_of(r[PSP_A0]), g = r[PSP_A1];
    if (cat == 0 || g >= IC_GROUPS) {
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    const int32_t count = (int32_t)lay_i16(cat + IC_LISTED + 2 * g);
    const int32_t pos = lay_wrap((int32_t)r[PSP_A2], (int32_t)((uint32_t)count + extra), false);
    if (extra != 0 && pos == count) {
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    r[PSP_A0] = cat + 4 * (uint32_t)pos;
    if (extra == 0) psp_func_0002D050();
    else psp_func_0002D148();
}
// Slot read: a0 = catalog + 4 * position.
void slot_read(uint32_t g) {
    psp_cpu.gpr[PSP_V0] = psp_read32(psp_cpu.gpr[PSP_A0] + IC_FIRST[g]);
    psp_return();
}
void return_zero() {
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}
} // namespace

void psp_func_0002CFC0() { cursor_access(0); }
void psp_func_0002D0B8() { cursor_access(1); }
LAY_PIECE(0002CFE8)
LAY_PIECE(0002D024)
LAY_PIECE(0002D04C)
LAY_PIECE(0002D0E4)
LAY_PIECE(0002D120)
// Tails: a0 = catalog + 4 * position, a1 = group; the slot read of the
// group through the jump table.
void psp_func_0002D050() { psp_dispatch(psp_read32(LAY_CAT_CURSOR_JUMPS + 4 * psp_cpu.gpr[PSP_A1])); }
void psp_func_0002D148() { psp_dispatch(psp_read32(LAY_CAT_CURSOR_END_JUMPS + 4 * psp_cpu.gpr[PSP_A1])); }
void psp_func_0002D0A8() { return_zero(); }
void psp_func_0002D1A8() { return_zero(); }
#define LAY_SLOT_READ(a, b, g) void psp_func_##a() { slot_read(g); } void psp_func_##b() { slot_read(g); }
LAY_SLOT_READ(0002D070, 0002D170, 0)
LAY_SLOT_READ(0002D078, 0002D178, 1)
LAY_SLOT_READ(0002D080, 0002D180, 2)
LAY_SLOT_READ(0002D088, 0002D188, 3)
LAY_SLOT_READ(0002D090, 0002D190, 4)
LAY_SLOT_READ(0002D098, 0002D198, 5)
LAY_SLOT_READ(0002D0A0, 0002D1A0, 6)
#undef LAY_SLOT_READ
