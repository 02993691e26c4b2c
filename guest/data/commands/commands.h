// The named-command dispatcher and the procedures behind it: predicates on
// the play mode and the progress steps, the play request, the step values,
// the step table's clear test and reset, the step set-up and result
// procedures, and the exports that hand play and progress results and the
// key configuration to the next script through the script globals.
#pragma once

#include "guest/data/progress/progress.h"
#include "guest/crt/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/flow/exports.h"
#include "guest/script/exports.h"
#include "guest/shell/exports.h"
#include "guest/ui/dialogs/exports.h"

// ---- fixed objects and fields ------------------------------------------------
inline constexpr uint32_t CM_FC = flow::globals::FLOW_CONTROLLER;
inline constexpr uint32_t CM_PM = data_progress::globals::PROGRESS_MODEL;
inline constexpr uint32_t CM_DB = GAME_DATABASE_ADDR;
inline constexpr uint32_t CM_SAVE_BLOCK = CM_PM + PM_SAVE_BLOCK; // 0x133C70
inline constexpr uint32_t CM_ARM_BASE = 0x130000; // the arms form the holder's address from it
inline constexpr uint32_t CM_STAGE_RESULTS = CM_PM + PM_STEP_BLOCKS; // 0x133088
inline constexpr uint32_t CM_HELD_PENDING = 0x187BD8;
inline constexpr uint32_t CM_HELD_COPY = 0x187BDC;
inline constexpr uint32_t CM_HELD_SOURCE = CM_SAVE_BLOCK + 0x48; // 0x133CB8

inline uint32_t cm_global(uint32_t n) { return data_progress::globals::SCRIPT_VAR_0 + 4 * n; }
inline uint32_t cm_sg(uint32_t n) { return psp_read32(cm_global(n)); }
inline void cm_set_sg(uint32_t n, uint32_t v) { psp_write32(cm_global(n), v); }
inline uint32_t cm_step_entry(uint32_t i) {
    return CM_FC + flow::flow_controller::STEPS + flow::flow_controller::STEP_SIZE * i;
}
inline uint32_t cm_step_block(uint32_t i) { return CM_STAGE_RESULTS + STEP_BLOCK_SIZE * i; }
// The step index of the current step number: number - 1, or 0.
inline uint32_t cm_step_index() {
    const int32_t n = (int32_t)cm_sg(88);
    return n > 0 ? (uint32_t)(n - 1) : 0;
}

// ---- neighbours reached by address -------------------------------------------
inline constexpr uint32_t CM_SNPRINTF = crt::SNPRINTF;
inline constexpr uint32_t CM_NAME_HASH = sys::NAME_HASH;
inline constexpr uint32_t CM_FLAGS32 = inlined::SET_FLAGS32;

// Module data: the item-name format and the names of the step procedures.
inline constexpr uint32_t CM_ITEM_FORMAT = 0x000EE810;
inline constexpr uint32_t CM_NAME_SIZE = 20;

// ---- refused steps ----------------------------------------------------------------
enum CmGuard : int {
    CM_GUARD_STEP,  // a step index, step block or player slot other than 0 to 3
    CM_GUARD_KEY,   // a record key past the extended group table
    CM_GUARD_LANE,  // a lane number other than 0 to 8
    CM_GUARD_COUNT
};
// Logs the first refusal of its kind and counts each.
void cm_guard(CmGuard kind, const char* what);
uint32_t data_commands_guard_count(CmGuard kind);

// A piece of a body that only the code before it enters.
#define CM_PIECE(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }

// ---- the functions, by file (X-macros for declarations and registration) --
#define CM_PREDICATE_FUNCS(X) X(00091F20) X(00091F50) X(00091F7C) X(00092144) X(00091FE4) X(00091FA4) \
    X(00092024) X(00092098) X(000925AC) X(0009262C) X(000926B8) X(00092BE0) X(00092E9C)
#define CM_PREDICATE_PIECES(X) X(000926A8)
#define CM_STEP_FUNCS(X) X(000921B4) X(0009276C) X(00092974) X(00092C80) X(00092F28)
#define CM_REQUEST_PIECES(X) X(00092368) X(0009250C)
#define CM_SETUP_PIECES(X) X(000927F0) X(000927C0) X(0009282C)
#define CM_STEP_PIECES(X) CM_REQUEST_PIECES(X) CM_SETUP_PIECES(X)
#define CM_DISPATCH_FUNCS(X) X(000955CC) X(00095F64) X(00095F84) X(00095FA4) X(00095FC4) X(00095FF0) \
    X(00096010) X(000961B0)
#define CM_EXPORT_FUNCS(X) X(00095228) X(0009552C) X(00094FAC) X(00094FBC) X(00094FE4) X(00095018) \
    X(00093844) X(000932EC) X(00093B24) X(00093EA0)
#define CM_EXPORT_PIECES(X) X(0009555C)
#define CM_KEY_FUNCS(X) X(000941A0) X(00094664)

#define CM_DECLARE(a) void psp_func_##a();
CM_PREDICATE_FUNCS(CM_DECLARE) CM_PREDICATE_PIECES(CM_DECLARE)
CM_STEP_FUNCS(CM_DECLARE) CM_STEP_PIECES(CM_DECLARE)
CM_DISPATCH_FUNCS(CM_DECLARE)
CM_EXPORT_FUNCS(CM_DECLARE) CM_EXPORT_PIECES(CM_DECLARE)
CM_KEY_FUNCS(CM_DECLARE)
#undef CM_DECLARE

// Clears the 20-byte name buffer and formats one value into it, cut to
// its 19 characters, then hashes it; the hash is left in v0. `fn` and
// `site` name the first of the three call sites. True when an unwind passes.
bool cm_format_hash(uint32_t buf, uint32_t format, uint32_t fn, uint32_t site,
                    std::initializer_list<uint32_t> values);
