// The playlist screen of screen-factory slot 9: an item page that browses
// the song items of the current scene and previews the shown song, and a
// list page holding up to 99 song ids that the player edits and plays
// through the background stream. Records, offsets and every callee outside
// this directory, reached by address.
#pragma once

#include "runtime/guest.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/play/params/exports.h"
#include "guest/scenes/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"

#include <initializer_list>

namespace ms9 {

// ---- the screen object -------------------------------------------------------
enum : uint32_t {
    SIZE = 0x3B4,
    VT = 0xF7228,
    STEP = 8,
    DELAY = 28,
    REDRAW_FLAGS = 36,
    REDRAW_DELAY_A = 40,
    REDRAW_DELAY_B = 42,
    STEP_COUNT = 44,
    REPEAT_BLOCK = 46,
    PANEL_OBJ = 48,
    PANEL_ELEMS = 52,
    STATIC_OBJS = 68,
    ITEM_LEAVE_OBJ = 76,
    LIST_LEAVE_OBJ = 80,
    HEADER_OBJ = 84,
    HEADER_ELEM = 90,
    ITEM_ROW_OBJS = 92,
    ITEM_ROW_ELEMS = 98,
    ITEM_ROW_STRIDE = 8,
    LIST_PANEL_OBJ = 156,
    LIST_PANEL_ELEMS = 160,
    LIST_NAME_ELEMS = 164,
    LIST_NUMBER_ELEMS = 186,
    CAPTION_A_OBJ = 208,
    CAPTION_A_ELEM = 212,
    CAPTION_B_OBJ = 216,
    CAPTION_B_ELEM = 220,
    ENTRY_VIEW_OBJ = 224,
    STOP_OBJ = 228,
    STOP_ELEMS = 232,
    PLAYBACK_OBJ = 236,
    PLAYBACK_ICONS = 240,
    MODE_OBJ = 248,
    MODE_ICONS = 252,
    OPTIONS_OBJ = 260,
    OPTION_CURSORS = 264,
    OPTION_LABELS_B = 270,
    OPTION_LABELS_A = 276,
    OPTIONS_STATIC_OBJ = 284,
    OPTIONS_OPEN = 288,
    LIST_PAGE = 292,
    PAGE_REDRAW_TIMER = 296,
    ITEM_INDEX = 300,
    LIST_CURSOR = 304,
    ITEM_RECORD_ID = 308,
    LIST_TOP = 312,
    LIST_COUNT = 314,
    LIST_IDS = 316,
    PLAY_MODE = 514,
    PLAYBACK = 516,
    OPTION_CHOICE = 518,
    SAVED_VALID = 520,
    SAVED_IDS = 524,
    SAVED_COUNT = 722,
    SAVED_CURSOR = 724,
    SAVED_TOP = 726,
    SNAPSHOT_OFF = 728,
    PLAY_START = 732,
    PLAY_POSITION = 734,
    PLAY_ORDER = 736,
    PREVIEW_TIMER = 936,
    STOP_TIMEOUT = 940,
    SOUND_EVENTS = 944,
    LIST_SLOTS = 99,
    LIST_BYTES = 198,
    LIST_ROWS = 11,
    ITEM_ROWS = 8,
    EMPTY_ENTRY = 5000,
};

// ---- guest memory outside the object -------------------------------------------
enum : uint32_t {
    // Module data.
    BUNDLE_NAME = 0xEB510,
    BLANK_TEXT = 0xEB524,
    LABEL_0 = 0xEB528,
    LABEL_1 = 0xEB538,
    LABEL_2 = 0xEB548,
    FMT_SECOND_SET = 0xEB558,
    FMT_SONG = 0xEB578,
    P_OPTIONS = 0xEB588,
    P_OPTIONS_STATIC = 0xEB598,
    P_PANEL = 0xEB5A0,
    P_STATIC0 = 0xEB5AC,
    P_STATIC1 = 0xEB5C4,
    P_LEAVE = 0xEB5DC,
    P_ENTRY_VIEW = 0xEB5F0,
    P_CAPTION_A = 0xEB5FC,
    P_CAPTION_B = 0xEB608,
    P_LIST_PANEL = 0xEB614,
    P_HEADER = 0xEB620,
    P_ITEM_ROW = 0xEB62C,
    P_MODE = 0xEB638,
    P_STOP = 0xEB640,
    P_PLAYBACK = 0xEB650,
    T_CAPTION_A = 0xEB65C,
    T_CAPTION_B = 0xEB66C,
    // Name buffer of the preview and the bounded copy of a song record's name.
    NAME_BUFFER = 264,
    SONG_RECORD = 50,
};

// Pad buttons and sound effects.
enum : uint32_t {
    BTN_UP = 0x10, BTN_RIGHT = 0x20, BTN_DOWN = 0x40, BTN_LEFT = 0x80, BTN_L = 0x100, BTN_R = 0x200,
    BTN_TRIANGLE = 0x1000, BTN_CIRCLE = 0x2000, BTN_CROSS = 0x4000, BTN_SQUARE = 0x8000,
    SFX_CONFIRM = 1001, SFX_CANCEL = 1002, SFX_CURSOR = 1004, SFX_PAGE = 1005, SFX_OPTIONS = 1007,
};

// Screen states and stream states.
enum : uint32_t {
    ST_LOADING = 0, ST_INTRO = 1, ST_ACTIVE = 2, ST_LEAVE1 = 3, ST_LEAVE2 = 4,
    STREAM_OPENING = 1, STREAM_READY = 2, STREAM_HELD = 3, STREAM_PLAYING = 4, STREAM_ENDED = 6,
};

// ---- callees of other directories ------------------------------------------------

// ---- this directory's functions, pieces and entries ----------------------------------
enum : uint32_t {
    F_CTOR = 0x5D664, F_DTOR = 0x5D730, F_INIT = 0x5D76C, F_RELEASE = 0x5D8B4,
    F_ITEM_PAGE = 0x5D8BC, F_ITEM_ROWS = 0x5D928, F_ENTRY_VIEW = 0x5D990, F_LIST_PAGE = 0x5D9F4,
    F_LIST_ROWS = 0x5DA4C, F_REDRAW = 0x5DB8C, F_SNAPSHOT = 0x5DBD4, F_APPEND = 0x5DC18,
    F_REMOVE = 0x5DCA8, F_REMOVE_SHIFT = 0x5DD00, AT_REMOVE_TAIL = 0x5DD20, F_LABELS = 0x5DD8C,
    F_CLEAR = 0x5DF6C, F_CLEAR_LOOP = 0x5DF78, F_FILL = 0x5DF9C, F_FILL_LOOP = 0x5DFFC, F_UNDO = 0x5E058,
    F_PLAY = 0x5E0B8, F_PLAY_CLEAR = 0x5E0F4, F_PLAY_FILL = 0x5E118, F_PLAY_SHUFFLE_TEST = 0x5E140,
    F_PLAY_SHUFFLE = 0x5E16C, F_PLAY_FIRST = 0x5E1D0, F_NEXT = 0x5E22C, F_PLAY_ENTRY = 0x5E27C,
    F_PLAY_ENTRY_AT = 0x5E280, F_MOVE_CURSOR = 0x5E36C, F_MOVE_CURSOR_TAIL = 0x5E374, F_PREVIEW = 0x5E544,
    F_SETUP = 0x5E64C, F_SETUP_CURSORS = 0x5E6D4, F_SETUP_ROW_OBJS = 0x5E98C, F_SETUP_PANEL = 0x5EBF4,
    F_SETUP_PLAYBACK = 0x5ECDC, AT_SETUP_GRID = 0x5EE7C, F_SETUP_GRID = 0x5EE88, F_SETUP_ITEM_ROWS = 0x5EF6C,
    F_UPDATE = 0x5F00C, F_AFTER_INPUT = 0x5FD90, F_LEAVING = 0x600A0, F_SONG_CHECK = 0x60164,
    F_SONG_CHECK_AT = 0x60168, F_UPDATE_RETURN = 0x60198,
};

// The update's 48-byte frame: the pad copies, s0..s5 and ra.
enum : uint32_t { UF_SIZE = 48, UF_REPEAT = 0, UF_PRESSED = 4, UF_SAVE = 12, UF_RA = 36 };
constexpr int UF_SAVED = 6;
// The next-song routine's 16-byte frame, popped by the cursor move.
enum : uint32_t { NF_SIZE = 16, NF_S0 = 0, NF_RA = 4 };

// ---- refused steps ------------------------------------------------------------------
enum Guard : uint32_t {
    G_LIST_SLOT = 0,   // a list position outside the 99 slots where one is written
    G_NO_DIRECTORY,    // a fill over a scene without an item directory or song items
    G_NO_ITEM,         // a directory lookup that yields no item or no record
    G_NO_SONG,         // a preview of a record id that has no song record
    G_ENDLESS_FILL,    // a fill whose directory never returns to its first item
    G_COUNT,
};
void guard(Guard kind, const char* what);
uint32_t guard_count(Guard kind);

// ---- call helpers ---------------------------------------------------------------------
inline uint32_t s16_at(uint32_t a) { return psp_s16(psp_read16(a)); }
inline int32_t i16_at(uint32_t a) { return (int16_t)psp_read16(a); }
inline bool slot_ok(int32_t n) { return n >= 0 && n < (int32_t)LIST_SLOTS; }
// The kind-1 item count of the current scene's directory; 0 without one.
uint32_t item_count();

} // namespace ms9

// ---- functions ------------------------------------------------------------------------
#define MS9_FUNCS(X)                                                                            \
    X(0005D664) X(0005D730) X(0005D76C) X(0005D8B4) X(0005D8BC) X(0005D928) X(0005D990)          \
    X(0005D9F4) X(0005DA4C) X(0005DB8C) X(0005DBD4) X(0005DC18) X(0005DCA8) X(0005DD00)          \
    X(0005DD8C) X(0005DF6C) X(0005DF78) X(0005DF9C) X(0005DFFC) X(0005E058) X(0005E0B8)          \
    X(0005E0F4) X(0005E118) X(0005E140) X(0005E16C) X(0005E1D0) X(0005E22C) X(0005E27C)          \
    X(0005E280) X(0005E36C) X(0005E374) X(0005E544) X(0005E64C) X(0005E6D4) X(0005E98C)          \
    X(0005EBF4) X(0005ECDC) X(0005EE88) X(0005EF6C) X(0005F00C) X(0005FD90) X(000600A0)          \
    X(00060164) X(00060168) X(00060198)
#define MS9_LABELS(L) L(0005DD20) L(0005EE7C)

#define MS9_DECLARE(a) void psp_func_##a();
#define MS9_DECLARE_AT(a) void psp_at_##a();
MS9_FUNCS(MS9_DECLARE)
MS9_LABELS(MS9_DECLARE_AT)
#undef MS9_DECLARE
#undef MS9_DECLARE_AT
void psp_body_0005DCA8(uint32_t entry);


namespace ms9 {
// How the key handling of an interactive frame ends: an unwind passed, the
// frame ends at once, or the after-input step follows.
enum KeyEnd { K_UNWOUND, K_RETURN, K_CONTINUE };
// One key of the frame, from the pad copies at sp + 0 (repeat) and sp + 4
// (pressed); s0 the object, in the update's frame.
KeyEnd handle_keys(uint32_t obj, uint32_t sp);
// One downward step of the list cursor with its window, shared by the key
// handling and the deferred step of the update.
void list_step_down(uint32_t obj);
// Sound effect n through the voice player.
bool effect(PspCallSites& c, uint32_t n);
} // namespace ms9
