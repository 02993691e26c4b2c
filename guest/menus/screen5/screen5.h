// Menu screen 5: the player picks one record of the 436-byte data table for
// each of three groups, browsing six categories per group, and leaves with
// the three picks (exit code 1) or without (exit codes 2 and 3). Every
// callee outside this directory is reached at its guest address.
#pragma once

#include "runtime/guest.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/flow/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

// ---- globals and module data -------------------------------------------------------
constexpr uint32_t MS5_VTABLE = 0xF7198;
constexpr uint32_t MS5_BUNDLE_NAME = 0xEB178;
constexpr uint32_t MS5_BLANK_TEXT = 0xEB188;
constexpr uint32_t MS5_TRACE_FORMAT = 0xEB18C;
constexpr uint32_t MS5_SETUP_FORMAT = 0xEB294;
// Part names of the bundle.
constexpr uint32_t MS5_P_FRAME = 0xEB19C, MS5_P_BASE = 0xEB1A8, MS5_P_LIST = 0xEB1B4, MS5_P_CATEGORY = 0xEB1C0,
                   MS5_P_TOGGLE_A = 0xEB1D0, MS5_P_TOGGLE_B = 0xEB1E4, MS5_P_TOGGLE_C = 0xEB1F8,
                   MS5_P_DETAIL = 0xEB20C, MS5_P_ROW = 0xEB21C, MS5_P_MARKS = 0xEB228, MS5_P_TAB0 = 0xEB238,
                   MS5_P_TAB1 = 0xEB248, MS5_P_TAB2 = 0xEB258, MS5_P_DETAIL_GROUP = 0xEB268,
                   MS5_P_ROW_GROUP = 0xEB280;

// ---- the screen's own functions ----------------------------------------------------
constexpr uint32_t MS5_CTOR = 0x58234, MS5_DTOR = 0x582EC, MS5_INIT = 0x58328, MS5_EMPTY = 0x5843C,
                   MS5_ROW_REFRESH = 0x58444, MS5_CATEGORY = 0x584D8, MS5_BUILD_LISTS = 0x58564,
                   MS5_SORT = 0x587E4, MS5_PICK = 0x5898C, MS5_SHOW = 0x58C88, MS5_TABS = 0x58DB4,
                   MS5_TABS_LOOP = 0x58DE0, MS5_TABS_AFTER_RESTART = 0x58E10, MS5_VIEW = 0x58E3C,
                   MS5_VIEW_LOOP = 0x58F00, MS5_VIEW_ROW = 0x58F38, MS5_VIEW_AFTER_RECORD = 0x58F50,
                   MS5_VIEW_LAST_RETURN = 0x59238, MS5_VIEW_RESET = 0x59278, MS5_SETUP = 0x59298,
                   MS5_UPDATE = 0x59D84, MS5_UPDATE_FIRST_RETURN = 0x59DC0, MS5_TRACE_LOOP = 0x59E08,
                   MS5_UPDATE_LAST_RETURN = 0x5A5F8, MS5_TIMERS = 0x5A5FC, MS5_LEAVING = 0x5A708,
                   MS5_LEAVING_FIRST_RETURN = 0x5A718, MS5_LEAVING_LAST_RETURN = 0x5A79C,
                   MS5_EXIT_PICKS = 0x5A7C8, MS5_EXIT_PICKS_R1 = 0x5A81C, MS5_EXIT_PICKS_R2 = 0x5A82C,
                   MS5_UPDATE_RETURN = 0x5A83C;

// The set-up's pieces, one per loop or run of steps, in the order they run.
#define MS5_SETUP_PIECES(X)                                                                   \
    X(00059454) X(00059564) X(00059634) X(0005969C) X(000596C0) X(0005973C) X(000597D4)      \
    X(00059A14) X(00059A78) X(00059AF0) X(00059C78) X(00059C80) X(00059CA4)

// ---- the object (offsets) -----------------------------------------------------------
constexpr uint32_t MS5_SIZE = 0x640;
constexpr uint32_t SCR5_STEPS = 8, SCR5_COUNTDOWN = 28, SCR5_BASE_PART = 36, SCR5_BASE_ELEMENTS = 40, SCR5_SLOTS = 52,
                   SCR5_TOGGLE_A = 800, SCR5_TOGGLE_B = 808, SCR5_TOGGLE_C = 816, SCR5_CATEGORY_PART = 824,
                   SCR5_CATEGORY_MARKS = 828, SCR5_LIST_PART = 852, SCR5_BANNER = 856, SCR5_TITLE_ITEM = 858,
                   SCR5_TABS = 864, SCR5_PANELS = 900, SCR5_FRAME_PART = 948, SCR5_FRAME_ELEMENTS = 952,
                   SCR5_PICKED = 960, SCR5_GROUP = 966, SCR5_OVERLAY = 967, SCR5_CATEGORY_NOW = 968, SCR5_CURSOR = 970,
                   SCR5_CATEGORY_BUSY = 972, SCR5_REDRAW_TIMER = 973, SCR5_CANDIDATES = 974, SCR5_COUNTS = 1514,
                   SCR5_LEAVE_KIND = 1588, SCR5_REDRAW_PENDING = 1592, SCR5_STEP_TIMER = 1596, SCR5_LIST_COUNT = 1598;
// RowSlot (68 bytes): slots 0..9 the rows, slot 10 the detail slot.
constexpr uint32_t SLOT_SIZE = 68, SLOT_DETAIL = 10, SLOT_PART = 0, SLOT_ROW_VALUE = 4, SLOT_ROW_ELEMENT = 6,
                   SLOT_ELEMENT = 8, SLOT_NAME_ITEM = 10, SLOT_INFO_ITEM = 12, SLOT_MARKS_A = 16,
                   SLOT_LEVEL_A = 20, SLOT_MARKS_B = 32, SLOT_LEVEL_B = 36, SLOT_GROUP_A = 48,
                   SLOT_ANIM_A = 52, SLOT_GROUP_B = 56, SLOT_ANIM_B = 60;
// GroupTab (12 bytes) and GroupPanel (16 bytes).
constexpr uint32_t TAB_SIZE = 12, TAB_PART = 0, TAB_ELEMENTS = 4, TAB_STATE = 8;
constexpr uint32_t PANEL_SIZE = 16, PANEL_PART = 0, PANEL_LEVELS = 4;
// Candidate lists: [3 groups][6 categories][15 entries].
constexpr int32_t MS5_GROUPS = 3, MS5_CATEGORIES = 6, MS5_LIST_CAPACITY = 15, MS5_MARKS = 6;
constexpr uint32_t MS5_GROUP_STRIDE = 180, MS5_LIST_STRIDE = 30, MS5_COUNT_STRIDE = 12;
constexpr uint32_t MS5_RANDOM_ENTRY = 95, MS5_FIRST_LISTED = 37;
constexpr uint32_t MS5_FLAG_BASE = 1112;
constexpr int32_t MS5_PICK_CAPACITY = 30, MS5_PICK_ATTEMPTS = 94;
// Screen states.
constexpr uint32_t MS5_LOADING = 0, MS5_OPENING = 1, MS5_BROWSING = 2, MS5_CONFIRMING = 3, MS5_LEAVING_STATE = 4,
                   MS5_CLOSED = 8;
// Pad bits and cues.
constexpr uint32_t PAD_UP = 0x10, PAD_RIGHT = 0x20, PAD_DOWN = 0x40, PAD_LEFT = 0x80, PAD_TRIANGLE = 0x1000,
                   PAD_CIRCLE = 0x2000, PAD_CROSS = 0x4000, PAD_SQUARE = 0x8000;
constexpr uint32_t CUE_CONFIRM = 1001, CUE_CANCEL = 1002, CUE_CATEGORY = 1003, CUE_CURSOR = 1004,
                   CUE_OVERLAY = 1007;

inline uint32_t ms5_slot(uint32_t obj, uint32_t k) { return obj + SCR5_SLOTS + SLOT_SIZE * k; }
inline uint32_t ms5_list(uint32_t obj, uint32_t g, uint32_t n) {
    return obj + SCR5_CANDIDATES + MS5_GROUP_STRIDE * g + MS5_LIST_STRIDE * n;
}
inline uint32_t ms5_count_at(uint32_t obj, uint32_t g, uint32_t n) {
    return obj + SCR5_COUNTS + MS5_COUNT_STRIDE * g + 2 * n;
}

// ---- calls -------------------------------------------------------------------------

// ---- refused steps (logged once per kind, counted) ---------------------------------
enum Ms5Guard : uint32_t {
    MS5_GUARD_LIST_FULL,     // a sixteenth candidate for one list
    MS5_GUARD_PICK_FULL,     // a candidate past the thirtieth of one pick
    MS5_GUARD_MARK,          // a level whose mark index has no mark
    MS5_GUARD_EMPTY_LIST,    // a list view over a list of no entries
    MS5_GUARD_KINDS,
};
void ms5_guard(Ms5Guard kind, const char* what);
uint32_t ms5_guard_count(Ms5Guard kind);
void ms5_guards_reset();

// ---- functions ------------------------------------------------------------------------
#define MS5_DECLARE(a) void psp_func_##a();
#define MS5_FUNCS(X)                                                                              \
    X(00058234) X(000582EC) X(00058328) X(0005843C) X(00058444) X(000584D8) X(00058564) X(000587E4) \
    X(0005898C) X(00058C88) X(00058DB4) X(00058DE0) X(00058E3C) X(00058F00) X(00058F38) X(00059278) \
    X(00059298) MS5_SETUP_PIECES(X) X(00059D84) X(00059E08) X(0005A5FC) X(0005A708) X(0005A7C8)    \
    X(0005A83C)
#define MS5_LABELS(X) \
    X(00058E10) X(00058F50) X(00059238) X(00059DC0) X(0005A5F8) X(0005A718) X(0005A79C) X(0005A81C) X(0005A82C)
MS5_FUNCS(MS5_DECLARE)
#define MS5_DECLARE_AT(a) void psp_at_##a();
MS5_LABELS(MS5_DECLARE_AT)
void psp_body_00058F38(uint32_t entry);
void psp_body_00058DE0(uint32_t entry);
void psp_body_00059298(uint32_t entry);
void psp_body_00059D84(uint32_t entry);
void psp_body_0005A708(uint32_t entry);
void psp_body_0005A7C8(uint32_t entry);
#undef MS5_DECLARE
#undef MS5_DECLARE_AT
