// The progress model on the save block (flags, fields, the record ring,
// profile slots and entries, the linked-player table, item values), the
// flow controller's set-up with its step score table, the step summary and
// standings, and the notice panel. Shares the progress model's offsets and
// the call helpers of the data tables.
#pragma once

#include "guest/data/tables/tables.h"
#include "guest/files/cache/exports.h"
#include "guest/flow/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

// ---- the progress model and its save block (offsets from the model) -------
inline constexpr uint32_t PM_TIME_FACTOR = 0x0C;
inline constexpr uint32_t PM_PLAY_REQUEST = 0x20;
inline constexpr uint32_t PM_PLAY_READY = 0x54;
inline constexpr uint32_t PM_PAIRS = 0x38;
inline constexpr uint32_t PM_SELECTION = 0x40;
inline constexpr uint32_t PM_SELECTION_BYTES = 0x42;
inline constexpr uint32_t PM_LINK_MODE = 0x102;
inline constexpr uint32_t PM_LINK_SLOTS = 0x68C;
inline constexpr uint32_t PM_LOCAL_SLOT = 0x690;
inline constexpr uint32_t PM_SLOT_RANKS = 0x6A8;
inline constexpr uint32_t PM_SLOT_VALUES = 0x6B0;
inline constexpr uint32_t PM_STEP_BLOCKS = 0x760;
inline constexpr uint32_t STEP_BLOCK_SIZE = 632;
inline constexpr uint32_t STEP_RESULT_SIZE = 156;
inline constexpr uint32_t STEP_COUNT = 4;
inline constexpr uint32_t PM_SAVE_BLOCK = 0x1348;
inline constexpr uint32_t SAVE_BLOCK_SIZE = 343864;
inline constexpr uint32_t SAVE_BLOCK_VERSION = 3;
inline constexpr uint32_t PM_SELECTED_ITEMS = 0x1390;
inline constexpr uint32_t PM_LINKED_PLAYERS = 0x13A0;
inline constexpr uint32_t LINKED_PLAYER_SIZE = 76;
inline constexpr uint32_t LINKED_PLAYERS = 19;
inline constexpr uint32_t PM_EARLIER_ITEMS = 0x194A;
inline constexpr uint32_t PM_ITEM_VALUES = 0x1950;
inline constexpr uint32_t ITEM_VALUES = 126;
inline constexpr uint32_t PM_EXTENDED_GROUPS = 0x46CA4;
inline constexpr uint32_t EXTENDED_KEYS = 1000;
inline constexpr uint32_t LOCAL_KEYS = 87;
inline constexpr uint32_t PROFILE_GROUPS = 106;
inline constexpr uint32_t GROUP_ENTRIES = 7;
inline constexpr uint32_t PM_GLOBALS = 0x54D58;
inline constexpr uint32_t PM_FLAGS = 0x5514C;
inline constexpr uint32_t PROGRESS_FLAGS = 2400;
inline constexpr uint32_t PM_MASK64 = 0x55278;
inline constexpr uint32_t PM_SELECTION_FLAGS = 0x55340;
inline constexpr uint32_t PM_STEP_NUMBER = PM_GLOBALS + 4 * 88;
inline constexpr uint32_t RING_RECORDS = 19;
inline constexpr uint32_t PROGRESS_RECORDS = 20;
inline constexpr uint32_t NO_ITEM = 94;
inline uint32_t pm_global(uint32_t n) { return data_progress::globals::PROGRESS_MODEL + PM_GLOBALS + 4 * n; }
// SaveBlock offset to progress-model offset.
constexpr uint32_t sb(uint32_t off) { return PM_SAVE_BLOCK + off; }

// ---- the flow controller and its step score table ---------------------------
inline constexpr uint32_t STEP_SCORE_TABLE_SIZE = 80;
inline constexpr uint32_t STEP_SCORE_SIZE = 20;

// ---- the notice panel ----------------------------------------------------------
inline constexpr uint32_t NOTICE_PANEL_ADDR = 0x187FDC;
inline constexpr uint32_t NP_STATE = 0x00;
inline constexpr uint32_t NP_FIGURES = 0x04;
inline constexpr uint32_t NP_BOBS = 0x10;
inline constexpr uint32_t NP_SWEEP = 0x1C;
inline constexpr uint32_t NP_HOPS = 0x20;
inline constexpr uint32_t NP_ICON = 0x48;
inline constexpr uint32_t NP_SLOTS = 0x4C;
inline constexpr uint32_t NP_CLASS = 0xCC;
inline constexpr uint32_t NP_SLOT_COUNT = 32;
inline constexpr uint32_t NP_CAPTIONS = 10;
inline constexpr uint32_t NP_CLASS_TABLE = 0x000F7530;
inline constexpr uint32_t NP_PART_TABLE = 0x000F5B28;
inline constexpr uint32_t NP_PART_ROWS = 19;
inline constexpr uint32_t NP_PART_ROW = 12;

// ---- neighbours reached by address ---------------------------------------------
inline constexpr uint32_t PG_LINK_HANDLER_SLOT = multiplayer_adhoc::globals::LINK_LAYER_RECEIVER_B;
inline constexpr uint32_t PG_MASK_LOW = 0x000EE7E8;
inline constexpr uint32_t PG_MASK_HIGH = 0x000EE7EC;
inline constexpr uint32_t PG_RESET_FORMAT = 0x000EE7D0;
inline constexpr uint32_t PG_ITEM_FORMAT = 0x000EE810;
inline constexpr uint32_t PG_ITEM_LOG_FORMAT = 0x000EE7F8;

// ---- refused steps ---------------------------------------------------------------
enum PgGuard : int {
    PG_GUARD_FLAG,        // a flag number past the 2,400 flags
    PG_GUARD_ENTRY,       // a result for a key or entry outside the group tables
    PG_GUARD_SLOT,        // the removal of a slot other than 1 to 30
    PG_GUARD_PAIR,        // a play-selection pair other than 0 and 1
    PG_GUARD_STEP,        // a step index other than 0 to 3
    PG_GUARD_SLOT_COUNT,  // a linked-play slot count above 4
    PG_GUARD_SPRITE,      // a panel sprite the pool had no room for
    PG_GUARD_ITEM,        // an item number past the value array
    PG_GUARD_COUNT
};
// Logs the first refusal of its kind and counts each.
void pg_guard(PgGuard kind, const char* what);
uint32_t data_progress_guard_count(PgGuard kind);

// A piece of a body that only the code before it enters.
#define PG_PIECE(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }

// ---- the functions, by file (X-macros for declarations and registration) --
#define PG_MODEL_FUNCS(X) X(0008FEE4) X(00090010) X(0008FC74) X(00090040) \
    X(0008F698) X(0008FBB0) X(00090048) X(0008F6F8) X(0008FC14) X(0008F4C0) X(000900B0)
#define PG_MODEL_PIECES(X) X(0008FD80) X(0008FDA0) X(0008FDC0) X(0008FE80) X(0008FC34)
#define PG_FIELD_FUNCS(X) X(0009017C) X(00090184) X(0009018C) X(00090194) X(0009019C) X(00090304) \
    X(00090310) X(000902B0) X(00090204) X(00090228) X(00090248) X(0009025C) X(00090268) X(00090278)
#define PG_PROFILE_FUNCS(X) X(00090378) X(00090398) X(000903D0) X(000903FC) X(00090424) X(000905B4) \
    X(00090678) X(000907C0) X(00090318) X(000909D0)
#define PG_PROFILE_PIECES(X) X(000905F4) X(000906C4) X(000906CC) X(00090754) X(0009077C) X(00090798) \
    X(00090880) X(0009088C) X(000908B8) X(000908C4) X(000908F4) X(00090A10) X(00090AF4) X(00090B1C)
#define PG_NOTICE_FUNCS(X) X(00090F28) X(00090F40) X(00090FB4) X(00090F4C) X(00090FDC) X(00091768) X(00091120)
#define PG_NOTICE_PIECES(X) X(00090F74) X(00091468) X(0009148C) X(00091524) X(0009154C) X(00091624) \
    X(00091690) X(0009174C)
#define PG_STEP_FUNCS(X) X(00090C00) X(00091784) X(000917B4) X(000917E4) X(00090E74) X(00091804) \
    X(00091980) X(00091964) X(0009196C) X(00091DE4) X(00091E90) X(00091EE4) X(00091D44) X(00091D78) X(00091F18)
#define PG_STEP_PIECES(X) X(00090C54) X(00090CA0) X(00090CC0) X(00090E28) X(00091A58) X(00091B20) \
    X(00091B80) X(00091C10) X(00091C1C) X(00091C80) X(00091CB8) X(00091D94)

#define PG_DECLARE(a) void psp_func_##a();
PG_MODEL_FUNCS(PG_DECLARE) PG_MODEL_PIECES(PG_DECLARE)
PG_FIELD_FUNCS(PG_DECLARE)
PG_PROFILE_FUNCS(PG_DECLARE) PG_PROFILE_PIECES(PG_DECLARE)
PG_NOTICE_FUNCS(PG_DECLARE) PG_NOTICE_PIECES(PG_DECLARE)
PG_STEP_FUNCS(PG_DECLARE) PG_STEP_PIECES(PG_DECLARE)
#undef PG_DECLARE
