// The list pages of menu screen 6: the object that extends the record board
// with seven editing pages, their row bindings, the board placement and
// cursor, the browse / release / display / commit cycle of a page, the
// read-back and write-back of the chosen values, the choice elements and
// the page driver that loads and builds it all. Records, offsets and every
// callee outside this group, reached by address.
#pragma once

#include "runtime/guest.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/scenes/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

// ---- the list pages object (record board base, then its own fields) -------
enum : uint32_t {
    PG_SIZE = 11524,
    PG_CURSOR_SHOWN = 10740,
    PG_CURSOR = 10744,
    PG_CURSOR_SLOT = 10748,
    PG_CURSOR_X = 10750,
    PG_CURSOR_Y = 10752,
    PG_PAGE_COUNTER = 10876,
    PG_SLOT_COUNT = 10880,
    PG_BUTTONS = 10884,
    PG_BUTTON_SLOTS = 10912,
    PG_SPARE = 10928,
    PG_BIND_P0 = 10952,
    PG_BIND_P1 = 10968,
    PG_BIND_P2 = 10984,
    PG_BIND_P5 = 11000,
    PG_LINES34 = 11016,
    PG_LINES6 = 11288,
    PG_LINES34_N = 17,
    PG_LINES6_N = 6,
    PG_PAGE = 11384,
    PG_PARAMS = 11388,
    PG_RESULTS = 11416,
    PG_CURSOR34 = 11444,
    PG_CURSOR6 = 11448,
    PG_ITEMS = 11452,
    PG_ITEMS_SIZE = 68,
    PG_VIEW_ONLY = 11520,
    PG_PAGES = 7,
    // RowBinding
    RB_SIZE = 16,
    RB_ROW = 0,
    RB_PREV = 4,
    RB_SHOWN = 8,
    RB_SLOT = 12,
    // class tables
    PG_VT = 0xF72D0,
    // module data
    PG_FILE_NAMES = 0xF04C8,
    PG_FILE_NAME_STEP = 28,
    PG_PART_NAMES = 0xF08C0,
    PG_READBACK_ROWS = 0xF07C0,
    PG_REBUILD_ROWS = 0xF0840,
    PG_RELEASE_PAGES = 0xF0760,
    PG_DISPLAY_PAGES = 0xF0780,
    PG_COMMIT_PAGES = 0xF07A0,
    PG_NODE_ROWS = 0xF08E0,
    PG_FORMATS = 0xF0960,
    PG_BUTTON_ARMS = 0xF0980,
    PG_BUTTON_BUNDLES = 0xF0658,
    PG_MARKER_PART = 0xF0758,
    // values
    PG_OFF = 1000,
    PG_FIGURE_SPLIT = 138,
    PG_NO_ARENA = 0xFFFF,
    PG_READY = 6,
    PG_BUILDING = 5,
};

// ---- the current scene's choice data ----------------------------------------

// ---- the game's globals ---------------------------------------------------------

// ---- neighbours reached by address ----------------------------------------------

// ---- refused steps -----------------------------------------------------------------
enum PagesGuard : int {
    PG_GUARD_ROW_COUNT,    // a board row count past the 32 rows, clamped
    PG_GUARD_NEG_COUNT,    // a negative choice count, no rows loaded
    PG_GUARD_LAYER_SLOT,   // a layer slot past the manager's layers, not loaded
    PG_GUARD_RECORD,       // a progress-record index outside 0..19, nothing written
    PG_GUARD_NO_CHOICES,   // no item-choice table, or no entry: the step skipped
    PG_GUARD_NO_ELEMENT,   // an element creation that gave 0, nothing stored
    PG_GUARD_ARM,          // a jump-table entry that names none of its arms
    PG_GUARD_COUNT
};
void pages_guard(PagesGuard kind, const char* what);
uint32_t pages_guard_count(PagesGuard kind);

// ---- call helpers -----------------------------------------------------------------------

// The current scene's item-choice table, or 0.
inline uint32_t pg_choice_table() {
    const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
    return scene != 0 ? psp_read32(scene + scenes::layered_scene::CATALOG) : 0;
}
// The board row count, clamped to the board's rows.
inline uint32_t pg_row_count(uint32_t o) {
    const uint32_t n = psp_read16(o + multiplayer_view::record_board::ITEM_COUNT);
    if (n > multiplayer_view::record_board::MAX_ITEMS) {
        pages_guard(PG_GUARD_ROW_COUNT, "a board row count past its 32 rows, clamped");
        return multiplayer_view::record_board::MAX_ITEMS;
    }
    return n;
}
// The same bound without the report, for a loop head that re-reads it on
// every pass (the report comes from the loop's start).
inline uint32_t pg_row_bound(uint32_t o) {
    const uint32_t n = psp_read16(o + multiplayer_view::record_board::ITEM_COUNT);
    return n > multiplayer_view::record_board::MAX_ITEMS ? multiplayer_view::record_board::MAX_ITEMS : n;
}
inline uint32_t pg_row(uint32_t o, uint32_t i) {
    return o + multiplayer_view::record_board::ITEMS + multiplayer_view::board_item::SIZE * i;
}
// The RowBinding of the current page and whether the page is a list page
// (3, 4, 6) or a column page (0, 1).
inline uint32_t pg_binding(uint32_t o, uint32_t page) {
    switch (page) {
    case 0: return o + PG_BIND_P0;
    case 1: return o + PG_BIND_P1;
    case 2: return o + PG_BIND_P2;
    case 5: return o + PG_BIND_P5;
    case 6: return o + PG_LINES6 + RB_SIZE * psp_read32(o + PG_CURSOR6);
    default: return o + PG_LINES34 + RB_SIZE * psp_read32(o + PG_CURSOR34);
    }
}
inline bool pg_list_page(uint32_t page) { return page == 3 || page == 4 || page == 6; }
inline bool pg_column_page(uint32_t page) { return page < 2; }
// The element word of slot k: a column slot on column pages, else a row slot.
inline uint32_t pg_slot(uint32_t o, uint32_t page, uint32_t k) {
    return pg_column_page(page) ? o + multiplayer_view::record_board::ROOTS + 4 * k
                                : o + multiplayer_view::record_board::HANDLES + 4 * k;
}
// The draw priority of an element on board row k.
inline uint32_t pg_row_priority(uint32_t o, uint32_t k) {
    const uint32_t row = pg_row(o, k);
    if ((int8_t)psp_read8(row + multiplayer_view::board_item::KIND) == 0) return 4000;
    if (k == 1) return 3000;
    const int32_t g = (int16_t)psp_read16(row + multiplayer_view::board_item::ROW);
    const int32_t s = (int16_t)psp_read16(row + multiplayer_view::board_item::DEPTH);
    return (uint32_t)((24 - g) * 16 - s + 3000) & 0xFFFF;
}

// The page that a module jump table's arm serves: the index of the table's
// entry `index` among `arms`, or -1 for an index past the table or a target
// that is none of the arms (refused and logged).
inline int pg_arm(uint32_t table, uint32_t index, uint32_t entries, const uint32_t* arms, int n) {
    if (index < entries) {
        const uint32_t target = psp_read32(table + 4 * index);
        for (int i = 0; i < n; ++i)
            if (arms[i] == target) return i;
    }
    pages_guard(PG_GUARD_ARM, "a jump-table entry that names none of its arms, step skipped");
    return -1;
}

// ---- the functions of this group ------------------------------------------------------
#define PG_FUNC(a) void psp_func_##a();
#define PG_LABEL(a) void psp_at_##a();
#define PG_INNER(a) void psp_func_##a();
#define PG_RESUME(a) void psp_func_##a();
#define PG_RESUME_AT(a) void psp_at_##a();
#define PG_AT(a) void psp_at_##a();
#include "guest/menus/screen6/pages_entries.def"
#undef PG_FUNC
#undef PG_LABEL
#undef PG_INNER
#undef PG_RESUME
#undef PG_RESUME_AT
#undef PG_AT
// The bodies behind the stubs.
void psp_body_000AB718(uint32_t entry);
void psp_body_000AB844(uint32_t entry);
void psp_body_000AB8A4(uint32_t entry);
void psp_body_000ABF34(uint32_t entry);
void psp_body_000AB958(uint32_t entry);
void psp_body_000AB308(uint32_t entry);
void psp_body_000AC9D8(uint32_t entry);
void psp_body_000AC5F0(uint32_t entry);
void psp_body_000AC6F8(uint32_t entry);
void psp_body_000AC7CC(uint32_t entry);
void psp_body_000ACE68(uint32_t entry);
void psp_body_000ACEC0(uint32_t entry);
void psp_body_000ACFAC(uint32_t entry);
void psp_body_000AD1FC(uint32_t entry);
void psp_body_000AD3A4(uint32_t entry);
void psp_body_000AD3D0(uint32_t entry);
void psp_body_000AD404(uint32_t entry);
void psp_body_000AD4C0(uint32_t entry);
