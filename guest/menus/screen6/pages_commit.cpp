// Settling a page: the page commit, the two page switches with the choice
// read-back, the write-back into a progress record, the row layout for a
// progress record and the rebuild of the choice elements from the board's
// edit block, with the part-name operation that names an item's graphics.
#include "guest/menus/screen6/pages.h"

namespace {

uint32_t choice_value(uint32_t entry) { return psp_read32(psp_read32(entry + CE_DEF) + CD_VALUE); }

bool lookup(uint32_t item, uint32_t e, uint32_t f, uint32_t site) {
    pg_args(psp_read32(SCENE_CURRENT), item, e);
    return pg_call(PN_CHOICE_OF, f, site);
}
bool hide(uint32_t mgr, uint32_t e, uint32_t f, uint32_t site) {
    pg_args(mgr, e);
    if (pg_call(PN_UI_CURRENT, f, site)) return true;
    pg_args(mgr, PG_OFF, PG_OFF);
    return pg_call(PN_UI_POS, f, site + 1);
}

constexpr uint32_t k_commit_arms[7] = {0xAD01C, 0xAD028, 0xAD034, 0xAD03C, 0xAD054, 0xAD06C, 0xAD074};
// The read-back's row actions and the items they look up (7: none).
constexpr uint32_t k_readback_arms[5] = {0xAD2A4, 0xAD2D8, 0xAD30C, 0xAD340, 0xAD370};
constexpr uint32_t k_readback_items[5] = {5, 4, 6, 2, 7};
// The rebuild's row arms: item (3 stands for 3 or 4 by value; 7: skipped)
// and restart animation (-1: the plain restart).
constexpr uint32_t k_rebuild_arms[10] = {0xAD714, 0xAD720, 0xAD73C, 0xAD748, 0xAD760,
                                         0xAD778, 0xAD790, 0xAD7A0, 0xAD7B0, 0xAD7BC};
constexpr uint32_t k_rebuild_items[10] = {5, 3, 6, 6, 6, 6, 6, 6, 2, 7};
constexpr int32_t k_rebuild_anims[10] = {-1, -1, 5, 4, 3, 2, 1, 0, -1, -1};

} // namespace

// ---- page commit -----------------------------------------------------------------------
// Frame (32 bytes): s0 = object +0, ra +4.
void psp_body_000ACFAC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0xACFAC;
    if (entry != f) psp_unresumable_entry(entry);
    psp_frame_enter(32, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    const uint32_t o = r[PSP_S0];
    pg_args(o);
    if (pg_call_fn(psp_func_000ABF34, f, 1)) return;
    if (psp_v0() != 0) {
        const uint32_t p = psp_read32(o + PG_PAGE);
        psp_write32(o + PG_RESULTS + 4 * p, psp_read32(o + PG_PARAMS + 4 * p));
        const int kind = pg_arm(PG_COMMIT_PAGES, p, PG_PAGES, k_commit_arms, 7);
        if (kind >= 0) {
            const uint32_t page = (uint32_t)kind;
            const uint32_t R = pg_binding(o, page);
            const uint32_t shown = psp_read32(R + RB_SHOWN), prev = psp_read32(R + RB_PREV);
            if (pg_list_page(page)) {
                const uint32_t n = page == 6 ? PG_LINES6_N : PG_LINES34_N;
                const uint32_t lines = o + (page == 6 ? PG_LINES6 : PG_LINES34);
                const uint32_t cursor = psp_read32(o + (page == 6 ? PG_CURSOR6 : PG_CURSOR34));
                for (uint32_t j = 0; j < n; ++j) {
                    const uint32_t line = lines + RB_SIZE * j;
                    if (j == cursor || psp_read32(line + RB_SHOWN) != shown) continue;
                    psp_write32(line + RB_SHOWN, 0);
                    psp_write32(o + PG_ROW_SLOTS + 4 * psp_s16(psp_read16(line + RB_SLOT)), 0);
                }
            }
            if (shown != prev && prev != 0) {
                if (lookup(p, prev, f, 2)) return;
                if (psp_v0() != 0) psp_write32(psp_v0() + CE_ELEMENT, 0);
                pg_args(psp_read32(o + PG_MGR), prev);
                if (pg_call(PN_UI_DELETE, f, 3)) return;
            }
            psp_write32(R + RB_PREV, 0);
            psp_write32(pg_slot(o, page, psp_s16(psp_read16(R + RB_SLOT))), shown);
            if (pg_list_page(page)) psp_write32(R + RB_PREV, shown);
        }
    }
    psp_frame_leave(32, 1, 0, 4);
    psp_return();
}
void psp_func_000ACFAC() { psp_body_000ACFAC(0xACFAC); }

// ---- choice read-back and the page switches ---------------------------------------------
// Frame (32 bytes): s0 = object +0, s1 = row +4, ra +8.
void psp_body_000AD1FC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0xAD1FC;
    if (entry != f) psp_unresumable_entry(entry);
    psp_frame_enter(32, 2, 0, 8);
    r[PSP_S0] = r[PSP_A0];
    const uint32_t o = r[PSP_S0];
    if (lookup(0, psp_read32(o + PG_COL_SLOTS + 4), f, 1)) return;
    psp_write16(o + PG_ITEMS + 64, psp_v0() != 0 ? choice_value(psp_v0()) : 0);
    if (lookup(1, psp_read32(o + PG_COL_SLOTS), f, 2)) return;
    psp_write16(o + PG_ITEMS + 66, psp_v0() != 0 ? choice_value(psp_v0()) : 0);
    const uint32_t n = pg_row_count(o);
    for (r[PSP_S1] = 0; r[PSP_S1] < n; ++r[PSP_S1]) {
        const uint32_t i = r[PSP_S1];
        psp_write16(o + PG_ITEMS + 2 * i, 0);
        const uint32_t e = psp_read32(o + PG_ROW_SLOTS + 4 * i);
        if (e == 0) continue;
        const int arm = pg_arm(PG_READBACK_ROWS, i, PG_ROW_MAX, k_readback_arms, 5);
        if (arm < 0 || k_readback_items[arm] == 7) continue;
        if (lookup(k_readback_items[arm], e, f, 3)) return;
        if (psp_v0() != 0) psp_write16(o + PG_ITEMS + 2 * i, choice_value(psp_v0()));
        psp_preempt_check();
    }
    psp_frame_leave(32, 2, 0, 8);
    psp_return();
}
void psp_func_000AD1FC() { psp_body_000AD1FC(0xAD1FC); }

// Frame (16 bytes): s0 = object +0, ra +4.
void psp_body_000AD3A4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0xAD3A4;
    if (entry != f) psp_unresumable_entry(entry);
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    pg_args(r[PSP_S0]);
    if (pg_call_fn(psp_func_000ACFAC, f, 5)) return;
    pg_args(r[PSP_S0]);
    if (pg_call_fn(psp_func_000AD1FC, f, 7)) return;
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}
void psp_func_000AD3A4() { psp_body_000AD3A4(0xAD3A4); }

void psp_body_000AD3D0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0xAD3D0;
    if (entry != f) psp_unresumable_entry(entry);
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    pg_args(r[PSP_S0], 1, 0);
    if (pg_call_fn(psp_func_000ABFFC, f, 7)) return;
    pg_args(r[PSP_S0]);
    if (pg_call_fn(psp_func_000AD1FC, f, 9)) return;
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}
void psp_func_000AD3D0() { psp_body_000AD3D0(0xAD3D0); }

// ---- progress record write-back ----------------------------------------------------------
// Frame (32 bytes): s0 = object +0, s1 = index +4, ra +8.
void psp_body_000AD404(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0xAD404;
    if (entry != f) psp_unresumable_entry(entry);
    const uint32_t index = psp_s16(r[PSP_A1]);
    if (index >= PG_RECORD_COUNT) {
        pages_guard(PG_GUARD_RECORD, "a progress-record index outside 0..19, nothing written");
        return psp_return();
    }
    psp_frame_enter(32, 2, 0, 8);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = index;
    const uint32_t o = r[PSP_S0];
    struct Copy {
        uint32_t to, from, n;
    };
    static constexpr Copy k_copies[3] = {
        {PR_ROWS1, PG_ITEMS + 2, 34}, {PR_ROWS25, PG_ITEMS + 50, 12}, {PR_ROW31, PG_ITEMS + 62, 6}};
    pg_args(PG_PROGRESS, index);
    if (pg_call(PN_RECORD, f, 1)) return;
    psp_write16(psp_v0() + PR_ROW0, psp_read16(o + PG_ITEMS));
    uint32_t site = 2;
    for (const Copy& c : k_copies) {
        pg_args(PG_PROGRESS, r[PSP_S1]);
        if (pg_call(PN_RECORD, f, site)) return;
        pg_args(psp_v0() + c.to, o + c.from, c.n);
        if (pg_call_fn(psp_import_000E4840, f, site + 1)) return;
        site += 2;
    }
    psp_write8(PG_RECORD_BYTE, r[PSP_S1]);
    psp_frame_leave(32, 2, 0, 8);
    psp_return();
}
void psp_func_000AD404() { psp_body_000AD404(0xAD404); }

// ---- the choice elements -----------------------------------------------------------------
namespace {

// Attaches the choice of `item` that carries `value` (the item's first when
// none does): its element, made when it has none, becomes current with the
// board's scale. *entry = the choice entry, 0 when nothing was attached.
bool attach(uint32_t o, uint32_t item, uint32_t value, uint32_t* entry, uint32_t f, uint32_t site) {
    const uint32_t mgr = psp_read32(o + PG_MGR);
    *entry = 0;
    pg_args(psp_read32(SCENE_CURRENT), item, 1, value);
    if (pg_call(PN_CHOICE_SEARCH, f, site)) return true;
    pg_args(psp_read32(SCENE_CURRENT), item, psp_v0());
    if (pg_call(PN_CHOICE_AT, f, site + 1)) return true;
    const uint32_t e = psp_v0();
    if (e == 0) {
        pages_guard(PG_GUARD_NO_CHOICES, "no choice entry for an item, nothing attached");
        return false;
    }
    if (psp_read32(e + CE_ELEMENT) != 0) {
        pg_args(mgr, psp_read32(e + CE_ELEMENT));
        if (pg_call(PN_UI_CURRENT, f, site + 2)) return true;
    } else {
        const uint32_t vt = psp_read32(o + PG_VTABLE);
        pg_args(o + psp_s16(psp_read16(vt + PG_VT_NAME_ADJ)), item);
        if (pg_call(psp_read32(vt + PG_VT_NAME_FN), f, site + 3)) return true;
        pg_args(mgr, psp_s16(psp_read16(e + CE_LAYER)), psp_v0(), 0, 1);
        if (pg_call(PN_UI_CREATE, f, site + 4)) return true;
        if (psp_v0() == 0) {
            pages_guard(PG_GUARD_NO_ELEMENT, "a choice element that could not be made, nothing attached");
            return false;
        }
        psp_write32(e + CE_ELEMENT, psp_v0());
    }
    pg_args(mgr);
    psp_cpu.fpr[12] = psp_read_f32(o + PG_SCALE_X);
    psp_cpu.fpr[13] = psp_read_f32(o + PG_SCALE_Y);
    if (pg_call(PN_UI_SCALE, f, site + 5)) return true;
    *entry = e;
    return false;
}

} // namespace

// Frame (48 bytes): s0 = object +0, s1 = row +4, ra +8.
void psp_body_000AD4C0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0xAD4C0;
    if (entry != f) psp_unresumable_entry(entry);
    psp_frame_enter(48, 2, 0, 8);
    r[PSP_S0] = r[PSP_A0];
    const uint32_t o = r[PSP_S0];
    const uint32_t mgr = psp_read32(o + PG_MGR);
    pg_args(o + PG_ITEMS, o + PG_EDIT, PG_ITEMS_SIZE);
    if (pg_call_fn(psp_import_000E4840, f, 1)) return;
    struct Column {
        uint32_t item, word, priority, slot;
    };
    static constexpr Column k_columns[2] = {{0, 32, 4200, PG_COL_SLOTS + 4}, {1, 33, 4300, PG_COL_SLOTS}};
    uint32_t site = 2;
    for (const Column& c : k_columns) {
        uint32_t e = 0;
        if (attach(o, c.item, psp_read16(o + PG_EDIT + 2 * c.word), &e, f, site)) return;
        if (e != 0) {
            pg_args(mgr, c.priority);
            if (pg_call(PN_UI_PRIORITY, f, site + 6)) return;
            pg_args(mgr, 1, 0, 0);
            if (pg_call(PN_UI_RESTART, f, site + 7)) return;
            psp_write32(o + c.slot, psp_read32(e + CE_ELEMENT));
            psp_write16(o + PG_ITEMS + 2 * c.word, choice_value(e));
        }
        site += 8;
    }
    const uint32_t n = pg_row_count(o);
    for (r[PSP_S1] = 0; r[PSP_S1] < n; ++r[PSP_S1]) {
        const uint32_t i = r[PSP_S1];
        const uint32_t v = psp_read16(o + PG_EDIT + 2 * i);
        const int arm = pg_arm(PG_REBUILD_ROWS, i, PG_ROW_MAX, k_rebuild_arms, 10);
        if (arm < 0 || k_rebuild_items[arm] == 7) continue;
        uint32_t item = k_rebuild_items[arm];
        if (item == 3 && v >= PG_FIGURE_SPLIT) item = 4;
        psp_write32(o + PG_ROW_SLOTS + 4 * i, 0);
        if (v == 0) continue;
        uint32_t e = 0;
        if (attach(o, item, v, &e, f, 20)) return;
        if (e == 0) continue;
        pg_args(mgr, pg_row_priority(o, i));
        if (pg_call(PN_UI_PRIORITY, f, 26)) return;
        if (k_rebuild_anims[arm] >= 0) {
            pg_args(mgr, (uint32_t)k_rebuild_anims[arm], 1, 0, 0);
            if (pg_call(PN_UI_RESTART_ANIM, f, 27)) return;
        } else {
            pg_args(mgr, 1, 0, 0);
            if (pg_call(PN_UI_RESTART, f, 28)) return;
        }
        psp_write32(o + PG_ROW_SLOTS + 4 * i, psp_read32(e + CE_ELEMENT));
        psp_write16(o + PG_ITEMS + 2 * i, choice_value(e));
        psp_preempt_check();
    }
    psp_frame_leave(48, 2, 0, 8);
    psp_return();
}
void psp_func_000AD4C0() { psp_body_000AD4C0(0xAD4C0); }

// ---- row layout for a progress record --------------------------------------------------------
// Frame (32 bytes): s0 = object +0, s1 = index +4, s2 = row +8, ra +12.
void psp_func_000AD994() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0xAD994;
    psp_frame_enter(32, 3, 0, 12);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = psp_s16(r[PSP_A1]);
    const uint32_t o = r[PSP_S0];
    const uint32_t mgr = psp_read32(o + PG_MGR);
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t e = psp_read32(o + PG_COL_SLOTS + 4 * k);
        if (e != 0 && hide(mgr, e, f, 1)) return;
    }
    const uint32_t n = pg_row_count(o);
    for (r[PSP_S2] = 0; r[PSP_S2] < n; ++r[PSP_S2]) {
        const uint32_t i = r[PSP_S2];
        const uint32_t e = psp_read32(o + PG_ROW_SLOTS + 4 * i);
        if ((i < 18 || i >= 25) && e != 0 && hide(mgr, e, f, 3)) return;
        psp_preempt_check();
    }
    pg_args(o, r[PSP_S1]);
    if (pg_call(PN_BOARD_FILL, f, 5)) return;
    pg_args(o);
    if (pg_call_fn(psp_func_000AD4C0, f, 6)) return;
    psp_frame_leave(32, 3, 0, 12);
    psp_return();
}

// ---- the part-name operation ------------------------------------------------------------------
// v0 = the name of an item's graphics part; items past the table name none.
void psp_func_000ADA9C() {
    const uint32_t item = psp_cpu.gpr[PSP_A1];
    if (item < PG_PAGES) return psp_dispatch(psp_read32(PG_PART_NAMES + 4 * item));
    psp_at_000ADB18();
}
#define PG_NAME_ARM(addr, name)                                                                    \
    void psp_func_##addr() {                                                                       \
        psp_cpu.gpr[PSP_V0] = name;                                                                \
        psp_return();                                                                              \
    }
PG_NAME_ARM(000ADAC4, 0xF051C)
PG_NAME_ARM(000ADAD0, 0xF0524)
PG_NAME_ARM(000ADADC, 0xF052C)
PG_NAME_ARM(000ADAE8, 0xF0534)
PG_NAME_ARM(000ADAF4, 0xF0540)
PG_NAME_ARM(000ADB00, 0xF054C)
PG_NAME_ARM(000ADB0C, 0xF0554)

#undef PG_NAME_ARM

// Items past the part-name table name no part.
void psp_at_000ADB18() {
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}
