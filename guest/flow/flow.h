// The game flow controller: its state stack, the back-ends through which
// script commands and scenes start a run of play stages or enter a section,
// the stage set-up, the screen-exit steps, the pick maps, the sound cues
// and the steps and restarts of the flow dispatcher.
#pragma once

#include "runtime/guest.h"
#include "guest/data/commands/exports.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

#include <initializer_list>

// ---- the flow controller (offsets from its start) ---------------------------
enum : uint32_t {
    FLOW_ADDR = 0x187E4C,
    FL_FLAGS = 0, FL_STACK = 4, FL_FOLLOW = 64, FL_COUNT = 68, FL_RETURN_KIND = 72,
    FL_ENTRY_KIND = 76, FL_PLAY_MODE = 80, FL_STAGE_COUNT = 84, FL_STEPS = 88,
    FL_MENU1_VALUE = 120, FL_STAGE_KEYS = 232, FL_STAGE_PARAMS = 248, FL_LAYER = 272,
    FL_PENDING_CUE = 356,
    FL_STACK_ENTRIES = 15, FL_RESET_BYTES = 15, FL_STEP_SIZE = 36, FL_STEP_ENTRIES = 4,
    FL_BIT_MAP_MARK = 1, FL_BIT_RELEASED = 2, FL_BIT_LINKED = 4,
    // FlowStepEntry
    ST_KEY = 0, ST_WORD1 = 4, ST_WORD2 = 8, ST_VARIANT0 = 12, ST_PICK0 = 16, ST_VARIANT1 = 20,
    ST_PICK1 = 24, ST_LEVEL = 34,
    NO_PICK = 0x5E,
};

// ---- script globals, GameApp and save-block words ---------------------------
enum : uint32_t {
    FL_STAGE_TABLE = 0xF5C10,
    FL_STAGE_ROW = 28,
    FL_STAGE_ROWS = 4, // the song names follow at 0xF5C80
    FL_MASK_RESTART = 0xEE828,
    FL_EXPECTED_RESTART = 0xEE830,
    FL_MASK_SET = 0xEE838,
    FL_FLAG_RUN_CLEAR = 0x890,
    FL_FLAG_REBUILD = 0x88E,
};
inline uint32_t fl_global(uint32_t k) { return data_progress::globals::SCRIPT_VAR_0 + 4 * k; }

// ---- neighbours reached by address ------------------------------------------

// ---- flow states placed here -------------------------------------------------
enum : uint32_t {
    FS_COURSE_A = 0x45F17FED, FS_COURSE_B = 0x27F106EC, FS_COURSE_C = 0xE61A1AEA,
    FS_COURSE_D = 0x1E584D39, FS_INTERLUDE = 0x720A6DBA, FS_COURSE_END = 0x22DDEEFA,
    FS_RESULTS = 0xAA455C87, FS_STAGE = 0xEED492D5, FS_MAP = 0xC59E0A6F, FS_MENU = 0x0F34ED35,
    FS_SPECIAL = 0x74808859, FS_SCENE3 = 0xF805926E, FS_SCENE5 = 0xF800070E, FS_MAP_COMMAND = 0x319C4155,
    FS_RUN_ONE = 0xC581DB6D, FS_RUN_FOUR = 0xC58FF2EE, FS_SCENE7 = 0xF80326F2,
    FS_SECTION45 = 0x1E539E71, FS_SECTION47 = 0x3A88C8AD, FS_SECTION48 = 0xB4CA1B25,
    FS_SECTION49 = 0x14D6D503, FS_TITLE = 0x666DAAE8, FS_RECORDS = 0x67497648,
    FS_RESTART_MATCH = 0xD45E255B, FS_RESTART_OTHER = 0xC93FBEFC, FS_RESTART_RESULTS = 0x9F31F884,
    FS_NEXT_PLAY = 0x3A96E02E, FS_RUN_END = 0xD78B72F1,
};

// ---- refused steps -------------------------------------------------------------
enum FlGuard : int {
    FL_GUARD_PUSH,          // a push on a full stack (count 14)
    FL_GUARD_PARTICIPANTS,  // a linked-play participant count above 4
    FL_GUARD_STAGE_ROW,     // a stage id past the four rows of the stage table
    FL_GUARD_STEP,          // a stage counter past the four step entries
    FL_GUARD_VARIANT,       // a play variant record at address 0
    FL_GUARD_NAME,          // a play variant name at address 0
    FL_GUARD_NAME_LENGTH,   // a play variant name longer than its 16-byte buffer
    FL_GUARD_COUNT
};
// Logs the first refusal of its kind and counts each.
void fl_guard(FlGuard kind, const char* what);
uint32_t flow_guard_count(FlGuard kind);

void psp_func_000962A8(); // push
void psp_func_00096384(); // restart at the stage state
void psp_func_00096AE8(); // stage set-up
void psp_func_00097424(); // scene-7 test
void psp_func_0009744C(); // scene-5 test
void psp_func_0009874C(); // layered-scene test

// ---- stack idioms ---------------------------------------------------------------
// Reset: the 15 bytes from +4 through sceKernelMemset, then count 0.
inline bool fl_reset(uint32_t fc, uint32_t fn, uint32_t site) {
    if (psp_call_fn_site(psp_import_000E4838, fn, site, {fc + FL_STACK, 0, FL_RESET_BYTES, 0, 0})) return true;
    psp_write32(fc + FL_COUNT, 0);
    return false;
}
inline void fl_set_bottom(uint32_t fc, uint32_t hash) { psp_write32(fc + FL_STACK, hash); }
inline bool fl_push(uint32_t fc, uint32_t hash, uint32_t fn, uint32_t site) {
    psp_cpu.gpr[PSP_A0] = fc;
    psp_cpu.gpr[PSP_A1] = hash;
    return psp_call_fn_site(psp_func_000962A8, fn, site);
}
// Post-store chain: each hash at entry[count], the count raised after all
// but the last, which becomes the top.
inline void fl_chain(uint32_t fc, std::initializer_list<uint32_t> hashes) {
    size_t left = hashes.size();
    for (uint32_t h : hashes) {
        const uint32_t count = psp_read32(fc + FL_COUNT);
        psp_write32(fc + FL_STACK + 4 * count, h);
        if (--left) psp_write32(fc + FL_COUNT, count + 1);
    }
}
// The named-command dispatcher on the top (name 0) or on one name.
inline bool fl_dispatch(uint32_t fc, uint32_t fn, uint32_t site, uint32_t name = 0) {
    psp_cpu.gpr[PSP_A0] = fc;
    psp_cpu.gpr[PSP_A1] = name;
    return psp_call_site(data_commands::DISPATCH_COMMAND, fn, site);
}
inline uint32_t fl_step_index() {
    const int32_t c = (int32_t)psp_read32(fl_global(88));
    return c > 0 ? (uint32_t)(c - 1) : 0;
}
inline uint32_t fl_step(uint32_t fc, uint32_t index) { return fc + FL_STEPS + FL_STEP_SIZE * index; }

// A piece of a body that only the code before it enters.
#define FL_PIECE(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }

// ---- the functions, by file (X-macros for declarations and registration) ----
#define FL_STACK_FUNCS(X) X(000962A8) X(0009676C) X(000967FC) X(00096874) X(00096730) \
    X(0009874C) X(0009877C) X(000987D8) X(00098808) X(00098820)
#define FL_ARM_FUNCS(X) X(00096030) X(0009605C) X(00096088) X(000960B4) X(000960D4) X(00096100) \
    X(00096120) X(00096140) X(00096160) X(00096180) X(0009619C)
#define FL_COURSE_FUNCS(X) X(000964C4) X(000961C0) X(00096384) X(000963D0) X(0009642C) X(00096468) \
    X(000962C4) X(00096AA4)
#define FL_RUN_FUNCS(X) X(00096AE8) X(00097098) X(00097150) X(0009723C) X(00097370)
#define FL_RUN_PIECES(X) X(00096D1C) X(00096DD4) X(00096F20) X(00096F90) X(00096FC0)
#define FL_SECTION_FUNCS(X) X(00097424) X(0009744C) X(0009757C) X(00097634) X(00097684) X(0009774C) \
    X(000977FC) X(00097474) X(000978AC)
#define FL_EXIT_FUNCS(X) X(00097900) X(00097A10) X(00097A94) X(00097B64) X(00097DCC) X(00097BC8) \
    X(00097C54) X(00097D60) X(00097D7C)
#define FL_CUE_FUNCS(X) X(000985C0) X(000985E4) X(0009862C) X(00098650) X(00098674) X(00098698) \
    X(000986BC) X(000986E0) X(00098704)
#define FL_RESTART_FUNCS(X) X(0009885C) X(00098960) X(00098A8C) X(00098AD8) X(00098C7C) \
    X(00098CCC) X(00098D50) X(00098BC4) X(00098B74) X(00098DAC)
// Pick maps: heads, tails, and the arms of each group (group, first arm,
// first value, count).
#define FL_PICK_HEADS(X) X(00097E00) X(00097EFC) X(00097FA8) X(00098064) X(00098130) X(00098204) \
    X(000982C8) X(0009837C)
#define FL_PICK_TAILS(X) X(00097ED0) X(00097F7C) X(00098038) X(00098104) X(000981D8) X(0009829C) \
    X(00098350) X(00098494)

#define FL_DECLARE(a) void psp_func_##a();
FL_STACK_FUNCS(FL_DECLARE)
FL_ARM_FUNCS(FL_DECLARE)
FL_COURSE_FUNCS(FL_DECLARE)
FL_RUN_FUNCS(FL_DECLARE)
FL_RUN_PIECES(FL_DECLARE)
FL_SECTION_FUNCS(FL_DECLARE)
FL_EXIT_FUNCS(FL_DECLARE)
FL_CUE_FUNCS(FL_DECLARE)
FL_RESTART_FUNCS(FL_DECLARE)
FL_PICK_HEADS(FL_DECLARE)
FL_PICK_TAILS(FL_DECLARE)
#undef FL_DECLARE

#define FL_PICK_ARM(a) void psp_func_##a();
#include "guest/flow/pick_arms.def"
#undef FL_PICK_ARM
