// The list screen of screen-factory slot 0: its object, cursor memory,
// set-up and close, list order and selection display, tab step and row
// refresh, element build, record value maps, entry-list refresh, per-frame
// method and exit. Records, offsets and every callee outside this
// directory, reached by address.
//
// Names used throughout: the screen keeps two lists, the category list
// (+610) and the group list (+1226); each list has a current tab, a tab
// count, one cursor per tab and two count tables per tab (count A, count B:
// the limit a cursor wraps at is count A below view mode 6, count B from 6).
// The view mode (+608) picks the result within an entry's block; the sort
// flag (+1844) picks the sort order and the first or second name text.
#pragma once

#include "runtime/guest.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/flow/exports.h"
#include "guest/scenes/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

#include <initializer_list>

// ---- the screen object -----------------------------------------------------
enum : uint32_t {
    SC0_SIZE = 0x7E4,
    SC0_VT = 0xF7108,
    SC0_FLAGS = 36,
    SC0_ROOT = 40, // object of layer 0's root (+40)
    SC0_IDS0 = 44, // ids 0..4 at +44..+52
    SC0_OBJ23 = 56,
    SC0_IDS5 = 60,
    SC0_OBJ5 = 68,
    SC0_TAB_VALUE = 72, // s16[3]: value handed with category tab k's header
    SC0_TAB_ELEM = 78, // s16[3]: header element between tab k and k + 1
    SC0_OBJ6 = 84,
    SC0_OBJ27 = 88,
    SC0_IDS_N = 92,
    SC0_GROUP_HEADER = 100,
    SC0_OBJ32 = 104,
    SC0_OBJ24 = 108,
    SC0_PANEL_OPEN = 112,
    SC0_PANEL_IDS = 116,
    SC0_ROW_OBJ = 124, // u32[5]: menu row objects
    SC0_ROW_ID0 = 144,
    SC0_ROW_ID1 = 154,
    SC0_ROW_ID2 = 164,
    SC0_ROW_ID3 = 174,
    SC0_MARK_PARENT = 188,
    SC0_MARK1 = 192,
    SC0_MARK2 = 196,
    SC0_SEL_PARENT = 200,
    SC0_SEL_IDS = 204,
    SC0_SIX_PARENT = 212,
    SC0_ROW0_VALUE = 216,
    SC0_ROW0_ELEM = 220,
    SC0_SIX_OBJ = 224, // u32[6]
    SC0_RECORDS = 248,
    SC0_RECORD_SIZE = 36,
    SC0_RECORD_COUNT = 10,
    REC_BASE = 0,
    REC_ID0 = 4,
    REC_ID1 = 6,
    REC_INDEX = 8,
    REC_OBJ = 12, // u32[6] from +12
    SC0_VIEW = 608,
    SC0_CAT = 610,
    SC0_GRP = 1226,
    LIST_TAB = 0,
    LIST_TABS = 2,
    LIST_CURSOR = 4,
    LIST_COUNT_A = 208,
    LIST_COUNT_B = 412,
    LIST_ARRAY = 204,
    LIST_SLOTS = 102,
    SC0_SORT = 1844,
    SC0_ROW_DIR = 1848,
    SC0_GROUP_OK = 1852,
    SC0_GROUP_ON = 1856,
    SC0_MOVED = 1860,
    SC0_SHOW = 1864,
    SC0_SWITCH = 1868,
    SC0_DEFER = 1872,
    SC0_REFRESH_CD = 1876,
    SC0_STEP_CD = 1880,
    SC0_RATE = 1884,
    SC0_PREVIEW_CD = 1888,
    SC0_PROFILES = 1892,
    SC0_STOP_CD = 2016,
    SC0_BUSY_CD = 2018,
    // Flag bits of +36.
    SC0_F_UP = 0x1,
    SC0_F_DOWN = 0x2,
    SC0_F_UP_HOLD = 0x4,
    SC0_F_WAIT_IDLE = 0x8,
};

// ---- guest memory outside the object ---------------------------------------
enum : uint32_t {
    // SaveBlock words of the cursor memory.
    // value, tab
    SV_MASK1 = 0xE8838,
    SV_MASK_MATCH = 0xE8840,
    SV_MASK2 = 0xE8848,
    SV_MASK3 = 0xE8850,
    // The scene's item sets.
    // Item records: +0 result group, +4 data record, +8 text table.
    // Module data.
    SC0_BUNDLE = 0xE8678,
    SC0_FMT_GROUP = 0xE8688,
    SC0_FMT_NAME = 0xE86A8,
    SC0_LOAD_ARENA = 2000,
    SC0_HOLD = 0xF3CF8,
    SC0_FAST_CD = 0xF3CFA,
    // Page words.
};

// Pad buttons.
enum : uint32_t {
    BTN_START = 0x8, BTN_UP = 0x10, BTN_RIGHT = 0x20, BTN_DOWN = 0x40, BTN_LEFT = 0x80,
    BTN_L = 0x100, BTN_R = 0x200, BTN_TRIANGLE = 0x1000, BTN_CIRCLE = 0x2000, BTN_CROSS = 0x4000,
    BTN_SQUARE = 0x8000,
};

// ---- callees of other directories -------------------------------------------
enum : uint32_t {
    // Layer manager.
    };

// ---- the functions and entries of this directory -----------------------------
// X(start) for every function start; L(address) for every further entry.
#define SC0_FUNCS(X)                                                                          \
    X(00050AF4) X(00050C1C) X(00051170) X(00050C94) X(00050C58) X(00050D10) X(00051178)      \
    X(000512BC) X(000513A8) X(0005137C) X(000513D0) X(0005140C) X(00051500) X(00051604)      \
    X(0005151C) X(00051690) X(00051834) X(0005185C) X(000519A8) X(00051C48) X(00051EE8)      \
    X(00051F08) X(00051F28) X(00052070) X(000518E0) X(00051950) X(000520B0) X(000521D0)      \
    X(00052984) X(00052F38) X(000531D8) X(00053300) X(0005339C) X(00053488) X(000534B0)      \
    X(00053560) X(000539EC) X(00053AB0) X(00053AB4) X(00053B0C) X(00053F30) X(00053F38)      \
    X(00053FE0) X(00054030) X(0005406C) X(00054764) X(00054778) X(00054C54) X(00054DF8)      \
    X(00054FA4) X(00055148)
#define SC0_LABELS(L) L(00053A8C) L(00053AA8)

#define SC0_DECLARE(a) void psp_func_##a();
#define SC0_DECLARE_AT(a) void psp_at_##a();
SC0_FUNCS(SC0_DECLARE)
SC0_LABELS(SC0_DECLARE_AT)
#undef SC0_DECLARE
#undef SC0_DECLARE_AT
void psp_body_00053560(uint32_t entry);
void psp_body_00053B0C(uint32_t entry);
void psp_body_000539EC(uint32_t entry);

// The value-map arms: four groups of two-instruction returns.
enum : uint32_t {
    SC0_ARMS3_A = 0x51A88, SC0_ARMS2_A = 0x51BF8, SC0_ARMS3_B = 0x51D28, SC0_ARMS2_B = 0x51E98,
    SC0_ARMS3_COUNT = 28, SC0_ARMS2_COUNT = 10,
    SC0_MAP_A = 0xE8858, SC0_MAP_B = 0xE89D8, // four 23-word tables each, 0x60 apart
};
// The arm of a group (three-digit or two-digit) at its position k.
psp_fn sc0_arm_fn(bool two_digit, uint32_t k);

// ---- guards -------------------------------------------------------------------
enum Sc0Guard : uint32_t {
    SC0_GUARD_TAB = 0,      // a remembered or current tab outside the 102-entry arrays
    SC0_GUARD_NO_ITEM,      // no item under the cursor where one was read through
    SC0_GUARD_COUNT,
};
void sc0_guard(Sc0Guard kind, const char* what);
uint32_t sc0_guard_count(Sc0Guard kind);

// ---- call helpers ---------------------------------------------------------------
inline uint32_t sc0_s16(uint32_t address) { return psp_s16(psp_read16(address)); }
inline bool sc0_tab_ok(int32_t tab) { return tab >= 0 && tab < (int32_t)LIST_SLOTS; }
