// Shared pieces of the command handlers of opcodes 22 to 87: the operand
// fields, the call sites of one handler, the name buffer that hands a
// script string to another part of the game, and the fixed objects and
// callees those commands reach by address.
#pragma once

#include "guest/script/script.h"

// ---- fixed objects and module data the commands address ------------------------
inline constexpr uint32_t
    SC_FADER = 0x108ABC, FADER_RUNNING = 2, SC_SCENE_HOLDER = 0x132890, SC_SCENE_ID = 0x1328B8,
    SC_FLOW = 0x187E4C, SC_RESOURCE_CACHE = 0x108620, SC_LAYOUT_KEY = 0x1880AC,
    SC_RESOURCE_KEY = 0x1880B8, SC_SCENE_NAME = 0x14C3E8, SC_SAVED_NAME = 0x14C3F8,
    SC_HANDOVER_ID = 0x14C408, SC_RECORDS = 0x133CC8, SC_RECORD_BYTES = 76, SC_RECORD_COUNT = 19,
    SC_WAIT_NAME = 0xE76E8, SC_NAME_BYTES = 0x400, SC_NAME_MAX = 0x3FF, SC_SCENE_NAME_MAX = 15,
    SCENE_SOURCE_ENTRY = 48, SCENE_BUNDLE_ENTRY = 56, UI_BYTES = 0x301C, UI_NAME_HASH = 0x3018;

// ---- callees of other directories, by address -----------------------------------------
inline constexpr uint32_t
    SC_FADE_IN = 0x00002FE0, SC_FADE_OUT = 0x00003018, SC_NEW = 0x0001DC30,
    SC_SCENE_REQUEST = 0x0001D448, SC_TEXT_SLOT = 0x00007C78, SC_RAND = 0x000B444C,
    SC_STRCPY = 0x000B4D14, SC_STRNCPY = 0x000B4DE0, SC_SCRIPT_START = 0x00047880,
    SC_SCRIPT_RUNNING = 0x0004797C, SC_FLOW_DISPATCH = 0x0009945C, SC_FLOW_STATE = 0x00091F20,
    SC_PROGRESS_VALUE = 0x000926B8, SC_NAMED_WAIT = 0x000978AC,
    SC_UI_INIT = 0x0003A8E4, SC_UI_TABLES = 0x0003AD84, SC_UI_FLOW_KEY = 0x0003B190,
    SC_UI_LOAD = 0x0003B1E4, SC_UI_SET_BUNDLE = 0x0003B1BC, SC_UI_LOADING = 0x0003B3A4,
    SC_UI_NODE = 0x0003B708, SC_UI_SUBNODE = 0x0003B7A0, SC_UI_BIND_PART = 0x0003B840,
    SC_UI_BIND_ELEMENT = 0x0003B9EC, SC_UI_BIND_RANGE = 0x0003BB14, SC_UI_RESTART = 0x0003C048,
    SC_UI_FINISHED = 0x0003C144, SC_UI_SHOW = 0x0003C1F4, SC_UI_SHOWN = 0x0003C25C,
    SC_UI_AT_START = 0x0003C294, SC_UI_AT_END = 0x0003C2F4, SC_UI_NODE_RESTART = 0x0003C354,
    SC_UI_NODE_CELL = 0x0003CFC4, SC_UI_NODE_RESET = 0x0003C54C, SC_UI_NODE_FINISHED = 0x0003C42C,
    SC_UI_NODE_LAYER = 0x0003C4FC, SC_UI_NODE_PART = 0x0003C764, SC_UI_NODE_SHOW = 0x0003C81C;

// ---- the handlers ------------------------------------------------------------------------
#define SC_FUNC(a) void psp_func_##a();
#include "guest/script/commands.def"
#undef SC_FUNC

// ---- operand fields ----------------------------------------------------------------------
// How a raw field is loaded and extended to 32 bits before the operand
// reader sees it.
enum ScField : uint8_t { F_U8, F_S8, F_U16, F_S16, F_W32 };
inline uint32_t sc_raw(uint32_t insn, uint32_t offset, ScField f) {
    switch (f) {
    case F_U8: return psp_read8(insn + offset);
    case F_S8: return sc_s8(psp_read8(insn + offset));
    case F_U16: return psp_read16(insn + offset);
    case F_S16: return sc_s16(psp_read16(insn + offset));
    default: return psp_read32(insn + offset);
    }
}

// One running handler: its caller's ra, the runner, the thread, the
// instruction, and its call sites, each with its own return address
// (the handler's address plus 4 times the site's position).
struct ScCmd {
    uint32_t fn, ra, R, T, insn, sites;
    uint32_t site() { return fn + 4 * ++sites; }
};
inline ScCmd sc_cmd(uint32_t fn) {
    const uint32_t* r = psp_cpu.gpr;
    return ScCmd{fn, r[PSP_RA], r[PSP_A0], r[PSP_A1], psp_read32(r[PSP_A1] + ST_INSN), 0};
}
// The running instruction's opcode, as the logs name commands.
inline uint32_t sc_opcode(const ScCmd& c) { return psp_read16(c.insn); }
// Reads operand `ordinal` from its raw field; false when an unwind passes.
inline bool sc_read(ScCmd& c, uint32_t offset, ScField f, uint32_t ordinal, uint32_t* out) {
    return sc_operand(c.R, c.T, c.insn, sc_raw(c.insn, offset, f), ordinal, c.site(), out);
}
// Stores into a destination operand (its raw field an unsigned byte).
inline bool sc_write(ScCmd& c, uint32_t offset, uint32_t ordinal, uint32_t value) {
    sc_args(c.R, c.T, psp_read8(c.insn + offset), psp_read32(c.insn + 4), ordinal, value);
    return !sc_call_fn(psp_func_0002F988, c.site());
}
// A call by address from the handler's next site.
inline bool sc_make(ScCmd& c, uint32_t target) { return !sc_call(target, c.site()); }
// Back to the case body with the status.
inline void sc_finish(const ScCmd& c, uint32_t status) {
    psp_cpu.gpr[PSP_RA] = c.ra;
    sc_ret(status);
}
// The jump of a taken branch: the target operand becomes the program counter.
inline bool sc_jump(ScCmd& c, uint32_t offset, uint32_t ordinal) {
    uint32_t target = 0;
    if (!sc_read(c, offset, F_U16, ordinal, &target)) return false;
    psp_write32(c.T + ST_PC, target);
    return true;
}

// ---- the name buffer ------------------------------------------------------------------------
// A fresh 0x400-byte block from the game heap, cleared, holding the string
// at code base + offset. *buffer = 0 when the heap had no room (nothing is
// written then); a string of 1024 bytes or more is cut to its first 1023.
// False when an unwind passes.
bool sc_name_take(ScCmd& c, uint32_t offset, uint32_t* buffer);
// Frees a buffer that sc_name_take gave (none when 0).
bool sc_name_free(ScCmd& c, uint32_t buffer);
// Copies a NUL-terminated name into the 16-byte scene name buffer, cut to
// 15 characters.
bool sc_scene_name_copy(ScCmd& c, uint32_t source);
// Calls the current scene's virtual operation at `entry` (+48 the
// file-source query, +56 the bundle query) with a1; its v0 in *out.
bool sc_scene_query(ScCmd& c, uint32_t entry, uint32_t a1, uint32_t* out);
// The runner's UI layer manager, or 0 (refused and logged) when it has none.
uint32_t sc_manager(const ScCmd& c);
