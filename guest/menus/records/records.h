// The records screen (factory slot 2): a browser of the 31 stored player
// profiles and their per-song results, a top-10 ranking, and the deletion
// of a received profile after a confirmation.
#pragma once

#include "guest/menus/sound_choice/screen_calls.h"
#include "guest/data/progress/exports.h"
#include "guest/scenes/exports.h"

// ---- module data and globals --------------------------------------------------------
constexpr uint32_t RC_VTABLE = 0xF70D8;
constexpr uint32_t RC_BUNDLE_NAME = 0xE8540;
constexpr uint32_t RC_LOG_ADDRESS = 0xE8554, RC_LOG_NAME = 0xE8568; // printf formats of the init
constexpr uint32_t RC_EMPTY_TEXT = 0xE857C;
constexpr uint32_t RC_ASK_NAME_A = 0xE8580, RC_ASK_NAME_B = 0xE858C, RC_ASK_FORMAT_NAME = 0xE8598;
constexpr uint32_t RC_PART_A = 0xE85A8, RC_PART_B = 0xE85B8, RC_PART_4 = 0xE85C4, RC_PART_5 = 0xE85D4,
                   RC_PART_6 = 0xE85E8, RC_PART_30 = 0xE85F8, RC_PART_ROW0 = 0xE8604, RC_PART_ROW = 0xE8610,
                   RC_PART_90 = 0xE861C, RC_PART_31 = 0xE8628, RC_PART_40 = 0xE8634, RC_PART_DIGIT = 0xE863C,
                   RC_PART_ENTRY = 0xE864C, RC_PART_RANK = 0xE865C, RC_PART_ICON = 0xE866C;

// ---- profile records -----------------------------------------------------------------
constexpr uint32_t SONG_LIST = 1;

// ---- the object (offsets) ------------------------------------------------------------
constexpr uint32_t RC_SIZE = 0x2D8;
constexpr uint32_t RC_ROOT_B = 36, RC_E2 = 40, RC_E3 = 42, RC_E4 = 44, RC_E5 = 46, RC_ROOT_A = 48, RC_E0 = 52,
                   RC_E1 = 54, RC_ASK_SLOTS = 56, RC_CHOICE = 62, RC_OBJ4 = 64, RC_OBJ5 = 68, RC_OBJ6 = 72,
                   RC_OBJ30 = 76, RC_E7 = 80, RC_E6 = 82, RC_TITLE_SLOT = 84, RC_OBJ91 = 88, RC_E28 = 92,
                   RC_OBJ90 = 96, RC_E27 = 100, RC_OBJ31 = 104, RC_ENTRY = 108, RC_OBJ41 = 112, RC_E9 = 116,
                   RC_OBJ40 = 120, RC_E8 = 124, RC_ICONS = 128, RC_ENTRY_ROWS = 240, RC_RANK_ROWS = 324,
                   RC_DIGITS = 444, RC_LIST_ROWS = 460, RC_MODE = 580, RC_REBUILD = 588, RC_RETURN_MODE = 592,
                   RC_SORT_KEY = 594, RC_FILLED = 596, RC_TABLE = 600, RC_EXIT = 724;
constexpr uint32_t RC_SONG = RC_LIST_ROWS + 6, RC_PROFILE = RC_LIST_ROWS + 8; // row 0's indices
constexpr uint32_t RC_ICON_SIZE = 16, RC_ROW_SIZE = 12;
constexpr uint32_t ROW_OBJECT = 0, ROW_ELEMENT = 4, ROW_A = 6, ROW_B = 8, ROW_C = 10;
constexpr uint32_t RC_ENTRIES = 7, RC_LIST_LENGTH = 10;

// List modes, update states.
constexpr uint32_t RC_MODE_SONGS = 0, RC_MODE_PROFILES = 1, RC_MODE_ASK = 2;
constexpr uint32_t RC_LOADING = 0, RC_PAUSE = 1, RC_INTERACTIVE = 2, RC_LEAVING = 4, RC_DONE = 8;
constexpr uint32_t RC_EXIT_BACK = 2, RC_EXIT_OTHER = 3;
// The question: 128 units in its buffer.
constexpr uint32_t RC_QUESTION_UNITS = 128;

// ---- refused steps -------------------------------------------------------------------
enum RcGuard : int {
    RC_GUARD_NO_SONG,     // a song lookup that found no item table behind the list
    RC_GUARD_SLOT,        // a profile slot outside 0..30 (open) or 1..30 (delete)
    RC_GUARD_QUESTION,    // a question format that cannot be bounded
    RC_GUARD_KINDS
};
void rc_guard(RcGuard kind, const char* what);
uint32_t rc_guard_count(RcGuard kind);
void rc_guards_reset();

// The data record of the song at `index` of the current scene's list, or
// 0 (refused and counted) when the scene answers none. True on unwind.
bool rc_song(uint32_t index, uint32_t fn, uint32_t site, uint32_t& data);

// ---- functions ---------------------------------------------------------------------------
// Object, list rows (with their loops and exit), entry panel and ranking
// (with their loop heads), element build and update.
#define RC_FUNCS(X) X(0004EB50) X(0004EBEC) X(0004EC28) X(0004ED64) X(0004EE50) X(0004EE58) X(0004EEC8) \
    X(0004EF48) X(0004F004) X(0004F030) X(0004F0A0) X(0004F200) X(0004F274) X(0004F3C4) X(0004FF0C)

#define RC_DECLARE(a) void psp_func_##a();
RC_FUNCS(RC_DECLARE)
#undef RC_DECLARE
