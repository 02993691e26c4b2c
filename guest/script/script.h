// The script interpreter: the ScriptRunner with its execution record, the
// operand reader and variable writer, the opcode dispatcher and its 234 case
// bodies, the control-flow, expression and script-image commands, the
// script holder with its four runner slots, the frame cycle and run loop,
// the script file's opening and release, and the runners' drawing.
#pragma once

#include "runtime/guest.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

// ---- ScriptRunner (offsets from its start) ---------------------------------
inline constexpr uint32_t
    SR_CODE_COPY = 0, SR_THREAD = 4, SR_CODE = 32, SR_SIZE = 36, SR_RUN = 40, SR_STATUS = 44,
    SR_ARENA = 48, SR_SCRATCH = 52, SR_KEY = 56, SR_FLAGS = 60, SR_UI = 64, SR_REC_BLOCK = 68,
    SR_REC_SPRITE = 72, SR_WINDOW = 76, SR_PAGE = 80, SR_H84 = 84, SR_H86 = 86, SR_B88 = 88,
    SR_BANK = 92, SR_W96 = 96, SR_BUNDLES = 100, SR_REQ_A = 292, SR_REQ_B = 296,
    SR_BUNDLE_COUNT = 300, SR_CACHE_KEYS = 304, SR_VTABLE = 320, SR_BYTES = 324,
    SR_BUNDLE_STRIDE = 12, SR_BUNDLE_SLOTS = 16, SB_BYTE = 0, SB_BUNDLE = 4, SB_OBJECT = 8,
    SR_CLASS = 0xF7008, RUN_IDLE = 0, RUN_RUNNING = 1, RUN_ENDED = 2, SRF_ACTIVE = 1,
    SRF_LOADING = 2, SRF_LOADED = 4;
// ScriptThread (offsets from the record, which lies at runner + 4).
inline constexpr uint32_t
    ST_GLOBALS = 0, ST_LOCALS = 4, ST_ARGS = 8, ST_STACK = 12, ST_DEPTH = 16, ST_PC = 20,
    ST_INSN = 24, LOCAL_WORDS = 31, LOCAL_BYTES = 0x7C, ARG_WORDS = 16, ARG_BYTES = 0x40,
    STACK_WORDS = 64, STACK_BYTES = 0x100, INSN_HEADER = 8;
// Command statuses.
inline constexpr uint32_t
    SS_NEXT = 0, SS_YIELD = 1, SS_WAIT = 2, SS_AGAIN = 3, SS_END = 4;

// ---- ScriptHolder ------------------------------------------------------------
inline constexpr uint32_t
    SH_ADDR = 0x1328CC, SH_ARENA = 0, SH_SLOTS = 4, SH_PENDING = 20, SH_HASH = 24, SH_QUEUED = 28,
    SH_QUEUED_BYTES = 64, SH_SLOT_COUNT = 4, SH_NO_ARENA = 0xFFFF;

// ---- fixed objects and module data ----------------------------------------
inline constexpr uint32_t SC_DISPATCH_TABLE = 0xE77C8, SC_COMMANDS = 234, SC_OPERATOR_TABLE = 0xE7748, SC_OPERATORS = 8,
                          SC_CASE_BASE = 0x38A30, SC_CASE_STRIDE = 28, SC_CLOSE = 0x3A3BC, SC_CURRENT_ARENA = 0xFFFF,
                          SC_RESOURCE_SCRIPTS = 1;

// ---- refused steps -----------------------------------------------------------
enum ScRefusal : uint32_t {
    SC_REFUSE_INIT_ALLOC,   // init: a table did not fit; the runner ends unrun
    SC_REFUSE_LOCAL,        // a local index past the 31-word table
    SC_REFUSE_STACK_FULL,   // a push on the full 64-word value stack
    SC_REFUSE_STACK_EMPTY,  // a pop below this expression's values
    SC_REFUSE_ARGS,         // an expression of more than 15 tokens
    SC_REFUSE_ELEMENT,      // an image element not wholly inside the image
    SC_REFUSE_INSN,         // an instruction or program counter outside the copy
    SC_REFUSE_COPY_ALLOC,   // the script file's copy did not fit
    SC_REFUSE_SLOTS,        // a start while all four slots hold runners
    SC_REFUSE_RUNNER_ALLOC, // the 324-byte runner did not fit
    SC_REFUSE_LONG_NAME,    // a queued name of more than 63 bytes
    SC_REFUSE_SLOT_INDEX,   // a stop of a slot other than 0 to 3
    SC_REFUSE_LONG_STRING,  // a string operand of 1024 bytes or more; cut to 1023
    SC_REFUSE_NAME_ALLOC,   // no room for a command's name buffer; its use skipped
    SC_REFUSE_SCENE_NAME,   // a scene name of 16 bytes or more; cut to 15
    SC_REFUSE_RECORD,       // a saved-record number outside 1 to 19
    SC_REFUSE_UI_ALLOC,     // no room for a UI layer manager; its set-up skipped
    SC_REFUSE_NO_UI,        // a UI command of a runner without a manager
    // opcodes 88 to 178
    SC_REFUSE_PAGE_ALLOC,   // no room for a menu page; none set up
    SC_REFUSE_NO_PAGE,      // a page command of a runner without a page
    SC_REFUSE_WINDOW_ALLOC, // no room for a message window; none set up
    SC_REFUSE_NO_WINDOW,    // a window command of a runner without a window
    // ---- opcodes 179 to 238 ----
    SC_REFUSE_SCENE,        // a scene command while another scene is current
    SC_REFUSE_CHAIN,        // a 0 in the object chain a command follows
    SC_REFUSE_BUNDLE_SLOT,  // a bundle slot outside 0..15 or without its bundle or object
    SC_REFUSE_FILE_SLOT,    // a file slot outside 0..3
    SC_REFUSE_SLOT_COUNT,   // a bundle-slot count above 16; cut to 16
    SC_REFUSE_BUNDLE_ALLOC, // no room for a 0xC60-byte bundle; the slot stays empty
    SC_REFUSE_NEW_OBJECT,   // a bundle that gave no display object
    SC_REFUSE_ANIMATION,    // an animation the object's part lacks
    SC_REFUSE_SPRITE,       // no sprite table, an entry past it, or an empty entry
    SC_REFUSE_TEXT_RECORD,  // no text table, a record past it, or a record without its text
    SC_REFUSE_TEXT_FULL,    // an append past 1,023 bytes of text; cut there
    SC_REFUSE_CELL,         // a party map outside 0..5 or a cell outside its 4,096
    SC_REFUSE_ACTOR,        // an actor or slot number outside the scene's
    SC_REFUSE_MAP_MENU,     // a map-menu command while the scene has no map menu
    SC_REFUSE_MENU_PAGE,    // the list routine of a runner without a menu page
    SC_REFUSE_KINDS,
};
void sc_refuse(ScRefusal kind, uint32_t a, uint32_t b);
uint32_t sc_refusals(ScRefusal kind);

// ---- call helpers --------------------------------------------------------------
inline uint32_t sc_s8(uint32_t v) { return (uint32_t)(int32_t)(int8_t)v; }
// Back to the caller with v0.
inline void sc_ret(uint32_t v0) {
    psp_cpu.gpr[PSP_V0] = v0;
    psp_return();
}

inline uint32_t& sc_s(int i) { return psp_cpu.gpr[PSP_S0 + i]; }

// ---- the value stack and tables, kept inside their blocks -----------------------
// Pushes v on the thread's value stack; false (nothing stored) when full.
bool sc_push(uint32_t thread, uint32_t v);
// Takes the top word off; 0 and no change when the stack is empty.
uint32_t sc_pop(uint32_t thread);

// ---- the runner (constructor, init, release, destructor) --------------------------
void psp_func_0002F31C(); void psp_func_0002F3C8(); void psp_func_0002F6A0();
void psp_func_0002F3F8(); void psp_func_0002F584(); void psp_at_0002F5C0(); void psp_func_0002F5CC();
void psp_func_0002F644();
// ---- operands ------------------------------------------------------------------------
void psp_func_0002F7A4(); void psp_func_0002F74C(); void psp_func_0002F77C(); void psp_at_0002F784();
void psp_func_0002F988(); void psp_func_0002F934(); void psp_at_0002F964(); void psp_func_0002F980();
// ---- dispatch ------------------------------------------------------------------------
void psp_func_000389EC(); void psp_at_0003A3BC(); void psp_func_0002F744();
// ---- control flow ----------------------------------------------------------------------
void psp_func_0002FBFC(); void psp_func_0002FC30(); void psp_func_0002FC68(); void psp_func_0002FCC4();
void psp_func_0002FDDC(); void psp_func_0002FF18(); void psp_func_0002FF20();
// ---- expressions ---------------------------------------------------------------------
void psp_func_0002F9B0(); void psp_func_0002F9DC(); void psp_at_0002FA1C();
void psp_func_0002FA74(); void psp_func_0002FAA0(); void psp_at_0002FAE0();
void psp_func_0002FB38(); void psp_func_0002FB64(); void psp_at_0002FBA4();
void psp_func_0002F84C(); void psp_func_0002F87C(); void psp_at_0002F90C(); void psp_func_0002F7C8();
void psp_func_0002F7EC(); void psp_func_0002F7F4(); void psp_func_0002F7FC(); void psp_func_0002F80C();
void psp_func_0002F81C(); void psp_func_0002F82C(); void psp_func_0002F834(); void psp_func_0002F83C();
void psp_at_0002F844();
// ---- script-image data -----------------------------------------------------------------
void psp_func_0002FF28(); void psp_func_0002FFCC(); void psp_func_00030078(); void psp_func_00030120();
void psp_func_000301D0(); void psp_func_00030278();
// ---- frame cycle, run loop, file, draw ----------------------------------------------------
void psp_func_0003A464(); void psp_func_0003A5A4(); void psp_func_0003A3C8(); void psp_func_0003A3E4();
void psp_func_0003A77C(); void psp_func_0003A738(); void psp_func_0003A690(); void psp_func_0003A6F8();
// ---- holder ------------------------------------------------------------------------------
void psp_func_000476A0(); void psp_func_000476DC(); void psp_func_0004770C(); void psp_func_0004777C();
void psp_func_000477EC(); void psp_func_00047808(); void psp_func_00047850(); void psp_func_00047854();
void psp_func_00047880(); void psp_func_0004797C(); void psp_func_00047980(); void psp_func_000479C8();
void psp_func_00047A78(); void psp_func_00047A94(); void psp_func_00047AC0(); void psp_func_00047AE8();
void psp_func_00047BEC(); void psp_func_00047BF0(); void psp_func_00047B9C(); void psp_func_00047BB4();

// ---- the case bodies and their resume entries ----------------------------------------
#define SC_CASE(i, body, resume, handler) void psp_func_##body(); void psp_at_##resume();
#define SC_LAST_CASE(i, body, resume, handler) void psp_func_##body();
#include "guest/script/cases.def"
#undef SC_CASE
#undef SC_LAST_CASE

// ---- operand access for the command handlers ----------------------------------------
// Reads operand `ordinal` of the running instruction from its raw field
// value through the operand reader; false when an unwind passes.
inline bool sc_operand(uint32_t runner, uint32_t thread, uint32_t insn, uint32_t raw, uint32_t ordinal,
                       uint32_t ret, uint32_t* out) {
    psp_set_arg_list({runner, thread, raw, psp_read32(insn + 4), ordinal, 0});
    if (psp_call_fn_ret(psp_func_0002F7A4, ret)) return false;
    *out = psp_v0();
    return true;
}
