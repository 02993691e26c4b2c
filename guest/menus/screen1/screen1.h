// Menu screen 1, the catalogue screen of factory slot 1: its object and
// entry lists, the cursor walk, choice persistence, the detail panel and
// description scroll, the initialisation with the entry lists, the element
// build and the per-frame update with its input step. Every callee outside
// this directory is reached at its guest address.
#pragma once

#include "runtime/guest.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/flow/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

// ---- globals and module data ------------------------------------------------------
constexpr uint32_t M1_MASK_A = 0xE8170, M1_MASK_B = 0xE8178, M1_MASK_REF = 0xE81B8;
constexpr uint32_t M1_FMT_SPECIAL = 0xE8180, M1_FMT_SMALL = 0xE818C, M1_FMT_LARGE = 0xE8198;
constexpr uint32_t M1_BUNDLE_NAME = 0xE81A4;
constexpr uint32_t M1_PART_ROOT = 0xE81C0, M1_PART_MARKS = 0xE81CC, M1_PART_MARKER = 0xE81DC,
                   M1_PART_COUNTER = 0xE81EC, M1_PART_INDICATOR = 0xE81F8, M1_PART_SOURCE3 = 0xE820C,
                   M1_PART_CURSOR_MULTI = 0xE8218, M1_PART_CURSOR = 0xE8228, M1_PART_ROWS = 0xE8238,
                   M1_PART_MULTI_BOX = 0xE8248, M1_PART_TEXT_BOX = 0xE8254, M1_PART_CLOSING = 0xE8260,
                   M1_PART_LIST_ROW = 0xE826C, M1_PART_ROW_NEW = 0xE827C, M1_PART_ROW_MARK = 0xE8288,
                   M1_PART_ROW_SLOT = 0xE8294, M1_PART_COUNT_ROW = 0xE82A0, M1_PART_CLOSE_NODE = 0xE82B0;
constexpr uint32_t M1_VTABLE = 0xF7018;
constexpr uint32_t M1_NO_ARENA = 0xFFFF;
constexpr uint32_t M1_SINGLE_VARIANT_KEY = 0x0C2805EA;

// ---- records (offsets) ---------------------------------------------------------------
// MenuScreen1 (0x1DC bytes)
constexpr uint32_t M1_SIZE = 0x1DC;
constexpr uint32_t S1_REDRAW = 36, S1_MODE = 40, S1_ROOT = 44, S1_SLOT0 = 48, S1_SLOT1 = 50, S1_SLOT2 = 52,
                   S1_SLOT3 = 54, S1_MARKS = 56, S1_SLOT4 = 60, S1_SLOT5 = 62, S1_SLOT6 = 64, S1_MARKER = 68,
                   S1_COUNTER = 72, S1_COUNTER_SLOT = 76, S1_INDICATOR = 80, S1_IND_B = 84, S1_IND_A = 86,
                   S1_SOURCE3 = 88, S1_CURSOR = 92, S1_CURSOR_A = 96, S1_CURSOR_B = 98, S1_ROWS_NODE = 100,
                   S1_STEP_SLOT0 = 104, S1_STEP_SLOT1 = 106, S1_STEP_SLOT2 = 108, S1_STEP_SLOT3 = 110, S1_ROWS = 112,
                   S1_PICK_MARK = 196, S1_MULTI_BOX = 312, S1_MULTI_A = 316, S1_MULTI_B = 318, S1_TEXT_BOX = 320,
                   S1_TOP = 326, S1_MIDDLE = 328, S1_BOTTOM = 330, S1_TEXT_SLOT = 332, S1_TEXT_S0 = 324,
                   S1_CLOSING = 336, S1_CLOSE_A = 340, S1_CLOSE_B = 342, S1_RING = 344, S1_DELAY = 348, S1_LOCK = 352,
                   S1_SAVED_BALANCE = 356, S1_PICKS_LEFT = 360, S1_PICKS_MAX = 362, S1_LIST_A = 364, S1_LIST_B = 384,
                   S1_ACTIVE = 404, S1_HAS_B = 408, S1_ON_B = 412, S1_DEFERRED = 416, S1_SCROLL = 420, S1_BOX_W = 424,
                   S1_BOX_H = 428, S1_TEXT_W = 432, S1_TEXT_H = 436, S1_TEXT = 440, S1_PAIR1 = 444, S1_PAIR2 = 452,
                   S1_BASE_POS = 460, S1_LOCKED_CUE = 472;
constexpr uint32_t ROW_SIZE = 20, ROW_NEW = 0, ROW_MARK = 4, ROW_SLOT = 8, ROW_HASH = 16, M1_ROWS = 10;
// MenuEntryList (20 bytes) and MenuEntry (32 bytes)
constexpr uint32_t EL_HEAD = 0, EL_TAIL = 4, EL_COUNT = 8, EL_CURRENT = 12, EL_POS = 16;
constexpr uint32_t ME_SIZE = 32, ME_PREV = 0, ME_NEXT = 4, ME_MARKS = 8, ME_IDS = 12, ME_VARIANTS = 28,
                   ME_VARIANT = 29;
constexpr uint32_t MARK_NEW = 1, MARK_PRESET = 2, MARK_PICKED = 4, MARK_FLAGGED = 8;
constexpr uint32_t MARK_LOCKED = 2; // the input step reads the preselected bit as "cannot be picked"

// Modes and pad bits
constexpr int32_t MODE_SINGLE = 0, MODE_MULTI = 1, MODE_SCRIPT = 2;
constexpr uint32_t PAD_UP = 0x10, PAD_RIGHT = 0x20, PAD_DOWN = 0x40, PAD_LEFT = 0x80, PAD_L = 0x100,
                   PAD_R = 0x200, PAD_CIRCLE = 0x2000, PAD_CROSS = 0x4000, PAD_SQUARE = 0x8000;
constexpr int32_t PICK_COST = 200;
constexpr uint32_t M1_LOCKOUT = 10;

// ---- calls -----------------------------------------------------------------------------
// The chosen id of an entry: its variant id at the current variant index.
inline uint32_t m1_chosen_id(uint32_t entry) {
    const int32_t v = (int8_t)psp_read8(entry + ME_VARIANT);
    return psp_s16(psp_read16(entry + ME_IDS + 2 * (uint32_t)v));
}

// ---- refused steps -----------------------------------------------------------------------
enum M1Guard : int {
    M1_GUARD_NO_ENTRY,    // a walk over an empty list, a position past its count, or offset -32768
    M1_GUARD_NO_RECORD,   // a database query that found no record
    M1_GUARD_MARK_LIMIT,  // a ninth marked entry for the eight-id table
    M1_GUARD_ALLOC,       // a node allocation that failed
    M1_GUARD_COUNT,       // a negative record count of the second table
    M1_GUARD_KINDS
};
void m1_guard(M1Guard kind, const char* what);
uint32_t m1_guard_count(M1Guard kind);

// ---- the functions, by file ---------------------------------------------------------------
#define M1_OBJECT_FUNCS(X) X(00047C58) X(00047D4C) X(00047D88) X(00047E38)
#define M1_CHOICE_FUNCS(X) X(00047F18) X(0004822C) X(000482DC)
#define M1_ROW_FUNCS(X) X(000485B8) X(000488FC) X(00048984)
#define M1_INIT_FUNCS(X) X(00048AF0) X(00048ECC) X(0004944C) X(0004952C) X(00049530) X(0004955C) X(000495B4)
#define M1_BUILD_FUNCS(X) X(000495E4) X(00049CDC) X(00049E6C)
#define M1_UPDATE_FUNCS(X) X(0004A1CC) X(0004A6FC) X(0004A764) X(0004A7C8) X(0004AF30)
// Loop heads and inner pieces whose starting state is not laid out: only a
// computed jump could reach them.
#define M1_PIECES(X) X(00047DB8) X(00047DE0) X(00047DF8) X(00047E20) X(00047E8C) X(00047EDC) X(000481A4) \
    X(0004826C) X(00048634)
#define M1_PIECE_LABELS(X) X(0004AE10)

#define M1_PIECE(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }
#define M1_PIECE_LABEL(a) void psp_at_##a() { psp_unresumable_entry(0x##a); }
#define M1_DECLARE(a) void psp_func_##a();
#define M1_DECLARE_AT(a) void psp_at_##a();
M1_OBJECT_FUNCS(M1_DECLARE) M1_CHOICE_FUNCS(M1_DECLARE) M1_ROW_FUNCS(M1_DECLARE) M1_INIT_FUNCS(M1_DECLARE)
M1_BUILD_FUNCS(M1_DECLARE) M1_UPDATE_FUNCS(M1_DECLARE) M1_PIECES(M1_DECLARE) M1_PIECE_LABELS(M1_DECLARE_AT)
#undef M1_DECLARE
#undef M1_DECLARE_AT
