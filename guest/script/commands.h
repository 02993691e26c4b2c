// Shared pieces of the command handlers of opcodes 22 to 178: the operand
// fields, the call sites of one handler, the name buffer that hands a
// script string to another part of the game, and the fixed objects and
// callees those commands reach by address.
#pragma once

#include "guest/script/script.h"
#include "guest/data/progress/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"

// ---- fixed objects and module data the commands address ------------------------
inline constexpr uint32_t SC_WAIT_NAME = 0xE76E8, SC_NAME_BYTES = 0x400, SC_NAME_MAX = 0x3FF, SC_SCENE_NAME_MAX = 15;

// ---- callees of other directories, by address -----------------------------------------
inline constexpr uint32_t
    SC_SCRIPT_START = 0x00047880,
    SC_SCRIPT_RUNNING = 0x0004797C;

// ---- the handlers ------------------------------------------------------------------------
#define SC_FUNC(a) void psp_func_##a();
#define SC_RESUME(a) void psp_at_##a();
#include "guest/script/commands.def"
#include "guest/flow/exports.h"
#include "guest/ui/list_sources/exports.h"
#undef SC_FUNC
#undef SC_RESUME

// ---- operand fields ----------------------------------------------------------------------
// How a raw field is loaded and extended to 32 bits before the operand
// reader sees it.
enum ScField : uint8_t { F_U8, F_S8, F_U16, F_S16, F_W32 };
inline uint32_t sc_raw(uint32_t insn, uint32_t offset, ScField f) {
    switch (f) {
    case F_U8: return psp_read8(insn + offset);
    case F_S8: return sc_s8(psp_read8(insn + offset));
    case F_U16: return psp_read16(insn + offset);
    case F_S16: return psp_s16(psp_read16(insn + offset));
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
    psp_set_arg_list({c.R, c.T, psp_read8(c.insn + offset), psp_read32(c.insn + 4), ordinal, value});
    return !psp_call_fn_ret(psp_func_0002F988, c.site());
}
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
// The two halves of sc_name_take, for commands that fill one buffer with
// several names: the allocation (*buffer = 0, refused and logged, when the
// heap had no room) and the clearing and copy of one string.
bool sc_name_alloc(ScCmd& c, uint32_t* buffer);
bool sc_name_fill(ScCmd& c, uint32_t buffer, uint32_t offset);
// Copies the string at code base + offset into the buffer and takes its
// name hash (no length limit).
bool sc_name_key(ScCmd& c, uint32_t buffer, uint32_t offset, uint32_t* key);
// Copies a NUL-terminated name into the 16-byte scene name buffer, cut to
// 15 characters.
bool sc_scene_name_copy(ScCmd& c, uint32_t source);
// Calls the current scene's virtual operation at `entry` (+48 the
// file-source query, +56 the bundle query) with a1; its v0 in *out.
bool sc_scene_query(ScCmd& c, uint32_t entry, uint32_t a1, uint32_t* out);
// The runner's UI layer manager, or 0 (refused and logged) when it has none.
uint32_t sc_manager(const ScCmd& c);

// ==== opcodes 88 to 178: the menu page, the message window, the flow maps ====

inline constexpr uint32_t
    PAGE_BYTES = 0x6E8, PAGE_KEY_BASE = 24, PAGE_SCREEN_CLOSED = 1744, WINDOW_BYTES = 0x33A4,
    SC_ID_MAP_TABLE = 0xE7768, SC_ID_MAPS = 8;

// List sources 1 to 4: create, readiness, bind, show; by source - 1.
inline constexpr uint32_t SC_LIST_OPS[4][4] = {
    {ui_list_sources::SOURCE1_CREATE, ui_list_sources::SOURCE1_LOADING, ui_list_sources::SOURCE1_BIND,
     ui_list_sources::SOURCE1_SHOW},
    {ui_list_sources::SOURCE2_CREATE, ui_list_sources::SOURCE2_LOADING, ui_list_sources::SOURCE2_BIND,
     ui_list_sources::SOURCE2_SHOW},
    {ui_list_sources::SOURCE3_CREATE, ui_list_sources::SOURCE3_LOADING, ui_list_sources::SOURCE3_BIND,
     ui_list_sources::SOURCE3_SHOW},
    {ui_list_sources::SOURCE4_CREATE, ui_list_sources::SOURCE4_LOADING, ui_list_sources::SOURCE4_BIND,
     ui_list_sources::SOURCE4_SHOW},
};
// The eight identifier maps, by map number.
inline constexpr uint32_t SC_ID_MAP[SC_ID_MAPS] = {
    flow::PICK_MAP_0, flow::PICK_MAP_1, flow::PICK_MAP_2, flow::PICK_MAP_3, flow::PICK_MAP_4, flow::PICK_MAP_5,
        flow::PICK_MAP_6, flow::PICK_MAP_7,
};

// The runner's menu page or message window, or 0 (refused and logged) when
// it has none; such a command then does nothing, a wait ends and a branch
// does not jump.
uint32_t sc_page(const ScCmd& c);
uint32_t sc_window(const ScCmd& c);

// How an operand's value is narrowed before it is passed on.
enum ScNarrow : uint8_t { SN_WHOLE, SN_S16, SN_U16, SN_S8 };
inline uint32_t sc_narrow(uint32_t v, ScNarrow n) {
    switch (n) {
    case SN_S16: return psp_s16(v);
    case SN_U16: return v & 0xFFFF;
    case SN_S8: return sc_s8(v);
    default: return v;
    }
}
