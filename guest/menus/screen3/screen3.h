// Menu screen 3 (screen-factory slot 3): entries laid out in eight columns,
// a first and a second pick under per-entry thresholds and pairing words,
// handed to the game flow. Every callee outside this directory is reached
// at its guest address.
#pragma once

#include "guest/flow/exports.h"
#include "runtime/guest.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/screens/exports.h"

// ---- globals and module data ------------------------------------------------------
constexpr uint32_t M3_PAD_UP = 0x10, M3_PAD_RIGHT = 0x20, M3_PAD_DOWN = 0x40, M3_PAD_LEFT = 0x80,
                   M3_PAD_TRIANGLE = 0x1000, M3_PAD_CIRCLE = 0x2000, M3_PAD_CROSS = 0x4000, M3_PAD_SQUARE = 0x8000;
constexpr uint32_t M3_BUNDLE_NAME = 0xEAF70;
constexpr uint32_t M3_LIST_FILE_NAME = 0xEAFB8;
constexpr uint32_t M3_FORMAT_PROGRESS = 0xEAF8C, M3_FORMAT_SELECTION = 0xEAF9C;
constexpr uint32_t M3_MAP_TABLE = 0xEB0F8;        // the pick slot's eight column arms
constexpr uint32_t M3_THRESHOLD_TABLE = 0xEB118;  // the threshold test's 24 arms
constexpr uint32_t M3_ROW_OFFSETS = 0xF3D00;      // the redraw's twelve s16 row offsets
constexpr uint32_t M3_NO_ENTRY_TEXT = 0xEB0F0;    // second text of entry 94
constexpr uint32_t M3_VTABLE = 0xF7168;

constexpr uint32_t M3_COLUMNS = 8, M3_ROWS = 12, M3_THRESHOLD_IDS = 24;
constexpr uint32_t M3_BUNDLE_VALUE = 2000, M3_LIST_ROWS = 20, M3_TEXT_ITEMS = 17;

// ---- neighbours at their addresses --------------------------------------------------
constexpr uint32_t M3_LAYOUT_BUILD = 0x00056820;

// The column id maps, column 0 to 7.
constexpr uint32_t M3_ID_MAPS[M3_COLUMNS] = {flow::PICK_MAP_0, flow::PICK_MAP_1, flow::PICK_MAP_2, flow::PICK_MAP_3,
                                             flow::PICK_MAP_4, flow::PICK_MAP_5, flow::PICK_MAP_6, flow::PICK_MAP_7};

// ---- MenuScreen3 (0x4D0 bytes) -----------------------------------------------------
constexpr uint32_t M3_SIZE = 0x4D0;
constexpr uint32_t M3S_BASE_OBJECT = 36, M3S_ROW0 = 52, M3S_PANEL = 676, M3S_SLOT0 = 784, M3S_COLUMN = 876,
                   M3S_PICK_STAGE = 878, M3S_TOGGLE = 879, M3S_ROW_CURSOR = 880, M3S_ROW_COUNTS = 882,
                   M3S_COLOURS = 900, M3S_MOVED = 916, M3S_SETTLE = 917, M3S_PICK_IDS = 920, M3S_PICK_KINDS = 928,
                   M3S_PROGRESS = 936, M3S_SELECTION = 940, M3S_LOAD_STEP = 948, M3S_PLAY = 956, M3S_COUNT = 1224;
constexpr uint32_t M3S_CLEAR_FROM = 36, M3S_CLEAR_BYTES = 840;
// Row record (52 bytes) and pick slot record (28 bytes).
constexpr uint32_t M3_ROW_SIZE = 52, M3R_ELEMENT_A = 4, M3R_ELEMENT_B = 6;
constexpr uint32_t M3_SLOT_SIZE = 28, M3P_TEXT = 10, M3P_RECORD = 12, M3P_ALT_ON = 20, M3P_ALT_OFF = 22,
                   M3P_ALT_PLAIN = 24;

// The colour words the constructor sets: open, not open, open toggled, not open toggled.
constexpr uint32_t M3_COLOUR_WORDS[4] = {0xFFFF0000u, 0xFF7F7F7Fu, 0xFF0000FFu, 0x7F00007Fu};
constexpr uint16_t M3_ROW_COUNTS[M3_COLUMNS] = {19, 9, 11, 13, 14, 12, 10, 6};

// Exit states and their codes.
enum : uint32_t { M3_STATE_LOADING = 0, M3_STATE_INTRO = 1, M3_STATE_CHOICE = 2, M3_STATE_DONE = 3, M3_STATE_CANCEL = 4, M3_STATE_OTHER = 5 };

// ---- functions --------------------------------------------------------------------
void psp_func_00055B6C(); // constructor
void psp_func_00055C70(); // deleting destructor
void psp_func_00055CDC(); // initialisation
void psp_func_00055E5C(); // empty method
void psp_func_00055E64(); // pick slot update: a0 screen, a1 slot, a2 column, a3 row
void psp_func_00055FD4(); // its common tail: a1 entry id
void psp_func_00056068(); // list-row refresh: a0 screen, a1 flag
void psp_func_000560AC(); // its loop: s2 screen, s0 flag
void psp_func_00056100(); // entry colour: a0 screen, a1 entry id
void psp_func_00056258(); // threshold test: a0 screen, a1 entry id
void psp_func_00056460(); // entry-list redraw: a0 screen, a1 row cursor
void psp_func_000564D0(); // its loop head
void psp_func_00056820(); // layout build: a0 screen
void psp_at_00057170();   // its return point after the panel's last call
// The layout build's loop heads and blocks.
#define M3_BUILD_PIECES(X) X(00056984) X(000569E0) X(00056AEC) X(00056D10) X(00056E2C) X(00057180) X(000572BC) X(00057350)
#define M3_DECLARE_PIECE(a) void psp_func_##a();
M3_BUILD_PIECES(M3_DECLARE_PIECE)
#undef M3_DECLARE_PIECE
void psp_func_0005738C(); // per-frame method
void psp_func_00057F58(); // the choice state's tail: s0 screen, a1 byte +916
void psp_func_00058068(); // exit states: s0 screen, a1 state
void psp_func_00058214(); // the per-frame method's return block

// The pick slot's column arms (0x55F58 + 16 * column).
#define M3_MAP_ARMS(X) X(00055F58) X(00055F68) X(00055F78) X(00055F88) X(00055F98) X(00055FA8) X(00055FB8) X(00055FC8)
// The threshold arms and their thresholds (INT32_MIN: always 1, INT32_MAX: always 0).
#define M3_THRESHOLD_ARMS(X)                                                                                  \
    X(00056280, 50) X(0005628C, INT32_MIN) X(00056294, 100) X(000562A8, 150) X(000562BC, 200)                 \
    X(000562D0, 250) X(000562E4, 300) X(000562F8, 400) X(0005630C, 500) X(00056320, 600) X(00056334, 700)    \
    X(00056348, 800) X(0005635C, 900) X(00056370, 1000) X(00056384, 1100) X(00056398, 1200)                  \
    X(000563AC, 1300) X(000563C0, 1400) X(000563D4, 1500) X(000563E8, 100) X(000563FC, 50) X(00056410, 30)   \
    X(00056424, 20) X(00056438, 10) X(0005644C, 5) X(00056458, INT32_MAX)

#define M3_DECLARE(a, ...) void psp_func_##a();
M3_MAP_ARMS(M3_DECLARE)
M3_THRESHOLD_ARMS(M3_DECLARE)
#undef M3_DECLARE

// ---- guards -----------------------------------------------------------------------
enum M3Guard : uint32_t {
    M3_GUARD_SLOT, // a pick slot other than 0 and 1
    M3_GUARD_KINDS
};
void m3_guard(M3Guard kind, const char* what);
uint32_t m3_guard_count(M3Guard kind);

// ---- calls ------------------------------------------------------------------------
