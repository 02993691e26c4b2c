// Opcodes 23, 26, 27 and 31 to 56: pacing, jumps on the state of the game,
// starting and waiting for scripts, hand-overs to the game flow controller
// with their notes in the save block, scene 6 with the party-map start
// bytes, and the reset of a saved record. A hand-over ends its script.
#include "guest/script/commands.h"
#include "guest/data/commands/exports.h"
#include "guest/flow/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

namespace {

// ---- one frame, nothing ----------------------------------------------------------------
void status_only(uint32_t status) { sc_ret(status); }

// ---- jumps on the game's state: opcode 31 (not in scene 20 or 21), 37 (no flow state)
void jump_unless_scene() {
    ScCmd c = sc_cmd(0x00030744);
    const uint32_t id = psp_read32(shell::globals::CURRENT_SCENE_ID);
    // The jump is taken in every scene except 20 and 21; in those two the script just runs on to
    // the next command. A false result from sc_jump leaves the handler at once, without sc_finish.
    if (id != 0x14 && id != 0x15 && !sc_jump(c, 8, 0)) return;
    sc_finish(c, SS_NEXT);
}

void jump_unless_flow_state() {
    ScCmd c = sc_cmd(0x00030A34);
    if (psp_call_ret(data_commands::HAS_PREVIOUS_STATE, c.site(), {flow::globals::FLOW_CONTROLLER, 0, 0, 0, 0, 0}))
        return;
    // A result of 0 takes the jump, anything else falls through. The result has to be read here,
    // before another call replaces v0.
    if (psp_v0() == 0 && !sc_jump(c, 8, 0)) return;
    sc_finish(c, SS_NEXT);
}

// ---- scripts named by a string: opcodes 32 and 33 start one, 34 waits for one ---------
void start_script(uint32_t fn, uint32_t status) {
    ScCmd c = sc_cmd(fn);
    uint32_t offset = 0, buffer = 0;
    if (!sc_read(c, 8, F_U16, 0, &offset)) return;
    // Two outcomes differ here: a false result abandons the handler, while a true one with buffer
    // 0 only skips the start. In the second case the command still finishes with its own status,
    // so opcode 32 ends its script even when it started nothing.
    if (!sc_name_take(c, offset & 0xFFFF, &buffer)) return;
    if (buffer != 0) {
        if (psp_call_ret(SC_SCRIPT_START, c.site(), {SH_ADDR, buffer, 0, 0, 0, 0})) return;
    }
    if (!sc_name_free(c, buffer)) return;
    sc_finish(c, status);
}

// Status 2 while a script whose name hash is that of `name` runs, else 0.
bool running(ScCmd& c, uint32_t name, uint32_t* status) {
    if (psp_call_ret(sys::NAME_HASH, c.site(), {name, 0xFFFFFFFFu, 0, 0, 0, 0})) return false;
    // The hash is still in v0 from the call above and is passed on directly; this call then
    // replaces v0 with its own answer.
    if (psp_call_ret(SC_SCRIPT_RUNNING, c.site(), {SH_ADDR, psp_v0(), 0, 0, 0, 0})) return false;
    *status = psp_v0() != 0 ? SS_WAIT : SS_NEXT;
    // The return value only says that both calls came back normally. Whether the script runs is
    // told through `status`.
    return true;
}

void wait_script() {
    ScCmd c = sc_cmd(0x000308DC);
    // The status starts as SS_NEXT, so a command that gets no name buffer goes on instead of
    // waiting.
    uint32_t offset = 0, buffer = 0, status = SS_NEXT;
    if (!sc_read(c, 8, F_U16, 0, &offset)) return;
    if (!sc_name_take(c, offset & 0xFFFF, &buffer)) return;
    if (buffer != 0 && !running(c, buffer, &status)) return;
    // The buffer is given back before the status is returned, also when that is SS_WAIT, so no
    // name buffer stays held while the script waits.
    if (!sc_name_free(c, buffer)) return;
    sc_finish(c, status);
}

// Opcode 55: the name is the module's.
void wait_named_script() {
    ScCmd c = sc_cmd(0x00030F7C);
    uint32_t status = SS_NEXT;
    // The name is passed by its fixed address, so no buffer is taken and none has to be freed.
    if (!running(c, SC_WAIT_NAME, &status)) return;
    sc_finish(c, status);
}

// ---- flow dispatch with an exit code: opcodes 35, 36, 51, 52 ---------------------------
struct DispatchCmd {
    uint32_t handler, code;
    bool operand; // the s16 at +8 goes in a2; else a2 = 0 (opcode 35 has it)
};
// The psp_func_ wrappers at the end of the file pick these rows by index, so the order of the rows
// must match them.
constexpr DispatchCmd k_dispatch[4] = {
    {0x000309C4, 1, true}, {0x00030A08, 2, false}, {0x00030ED0, 3, false}, {0x00030EFC, 4, false},
};

void flow_dispatch(const DispatchCmd& d) {
    ScCmd c = sc_cmd(d.handler);
    uint32_t value = 0;
    if (d.operand && !sc_read(c, 8, F_S16, 0, &value)) return;
    // The operand is sign-extended for a2: a half-word 0xFFFE arrives as 0xFFFFFFFE. Without an
    // operand, value is still 0.
    if (psp_call_ret(flow::DISPATCH, c.site(), {flow::globals::FLOW_CONTROLLER, d.code, psp_s16(value), 0, 0, 0}))
        return;
    sc_finish(c, SS_END);
}

// ---- hand-overs to a flow routine: opcodes 41 to 50, 53 ---------------------------------
// Which registers past a0 the routine gets.
enum HandArgs : uint8_t { H_NONE, H_MINUS1, H_MINUS1_ZEROS };
struct HandCmd {
    uint32_t handler, routine;
    HandArgs args;
    // `restore` copies the scene name into the save block, `note` stores the current scene id
    // there, and `word51` sets script variable 51 to 2.
    bool restore, note, word51, word55; // word55: the operand, and word 56 = 1 (opcode 44)
};
constexpr HandCmd k_hand[11] = {
    {0x00030C58, flow::START_RUN_41, H_MINUS1, false, true, false, false},
    {0x00030C94, flow::START_RUN_42, H_MINUS1_ZEROS, false, true, false, false},
    {0x00030CDC, flow::START_RUN_43, H_MINUS1_ZEROS, true, true, true, false},
    {0x00030D48, flow::START_RUN_44, H_NONE, true, true, false, true},
    {0x00030DD0, flow::ENTER_SECTION_45, H_NONE, false, false, false, false},
    {0x00030DF4, flow::ENTER_SECTION_46, H_NONE, true, false, false, false},
    {0x00030E2C, flow::ENTER_SECTION_47, H_NONE, true, false, false, false},
    {0x00030E64, flow::ENTER_SECTION_48, H_NONE, false, false, false, false},
    {0x00030E88, flow::ENTER_SECTION_49, H_NONE, false, false, false, false},
    {0x00030EAC, flow::ENTER_SECTION_50, H_NONE, false, false, false, false},
    {0x00030F34, flow::RUN_COURSE_53, H_NONE, false, false, false, false},
};

// Carries out one row of k_hand. Opcode 44, for example, reads its operand, copies the scene name,
// sets variable 55 to the operand, notes the scene id, sets variable 56 to 1 and calls its routine
// with a0 alone.
void hand_over(const HandCmd& h) {
    ScCmd c = sc_cmd(h.handler);
    uint32_t value = 0;
    // The operand is read before anything is stored, so a failed read leaves the save block and
    // the script variables as they were.
    if (h.word55 && !sc_read(c, 8, F_S16, 0, &value)) return;
    if (h.restore && !sc_scene_name_copy(c, data_progress::globals::SAVE_LAST_ROOM_SCRIPT)) return;
    if (h.word51) psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 51, 2);
    // Only the low 16 bits are kept, so an operand of -1 is stored as 65535. Variables are 4 bytes
    // each, which puts number 55 at byte 220.
    if (h.word55) psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 55, value & 0xFFFF);
    // The id is noted before the flow routine is called, so it names the scene the script is
    // handing over from.
    if (h.note) psp_write32(data_progress::globals::SAVE_HANDOVER_ID, psp_read32(shell::globals::CURRENT_SCENE_ID));
    if (h.word55) psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 56, 1);
    uint32_t* r = psp_cpu.gpr;
    r[PSP_A0] = flow::globals::FLOW_CONTROLLER;
    // With H_NONE, a1 and the registers after it are not set here and keep whatever the earlier
    // steps left in them.
    if (h.args != H_NONE) r[PSP_A1] = 0xFFFFFFFFu;
    if (h.args == H_MINUS1_ZEROS) r[PSP_A2] = r[PSP_A3] = r[PSP_T0] = 0;
    if (psp_call_ret(h.routine, c.site())) return;
    sc_finish(c, SS_END);
}

// ---- opcode 40: scene 6 with the party-map start bytes ------------------------------------
void party_map() {
    ScCmd c = sc_cmd(0x00030B80);
    uint32_t b[3] = {};
    // All three bytes, at +8, +9 and +10, are read before the fade begins, so a failed read
    // changes nothing.
    for (uint32_t i = 0; i < 3; ++i)
        if (!sc_read(c, 8 + i, F_S8, i, &b[i])) return;
    if (psp_call_ret(sys::FADE_OUT, c.site(), {sys::globals::FADER, 0, 0, 0, 0, 0})) return;
    // The start bytes are in place before scene 6 is requested. Each is stored as a plain byte, so
    // -1 becomes 0xFF.
    for (uint32_t i = 0; i < 3; ++i) psp_write8(data_progress::globals::RESUME_MAP + i, b[i]);
    if (psp_call_ret(shell::REQUEST_SCENE, c.site(), {shell::globals::SCENE_HOLDER, 6, 0, 0, 0, 0})) return;
    // Unlike the flow hand-overs above, this command lets its script continue.
    sc_finish(c, SS_NEXT);
}

// ---- opcode 54: the named command unless its script runs -------------------------------------
void named_wait() {
    ScCmd c = sc_cmd(0x00030F58);
    if (psp_call_ret(flow::RUN_RECORDS_COMMAND, c.site(), {flow::globals::FLOW_CONTROLLER, 0, 0, 0, 0, 0})) return;
    sc_finish(c, SS_NEXT);
}

// ---- opcode 56: reset saved record (number - 1) -----------------------------------------------
void reset_record() {
    ScCmd c = sc_cmd(0x00030FE0);
    uint32_t v = 0;
    if (!sc_read(c, 8, F_S8, 0, &v)) return;
    // Record numbers count from 1: number 1 gives k = 0, and number 0 gives -1, which is refused.
    // The subtraction wraps in 8 bits, so -128 becomes 127 and is left to the upper bound.
    const int32_t k = (int8_t)(v - 1);
    if (k < 0 || k >= (int32_t)data_progress::progress_model::LINKED_PLAYERS_COUNT) {
        // k + 1 turns the index back into a record number for the report. The script then goes on
        // with no record touched.
        sc_refuse(SC_REFUSE_RECORD, (uint32_t)(k + 1), c.R);
        sc_finish(c, SS_NEXT);
        return;
    }
    const uint32_t rec = data_progress::globals::LINKED_PLAYERS +
        data_progress::progress_model::LINKED_PLAYER_SIZE * (uint32_t)k;
    // Offset and length pairs: bytes 0 to 13, 14 to 63 and 66 to 71. The half-word at 64 is
    // written separately below, and the flag word at 72 is left out because most of its bits must
    // survive.
    const uint32_t spans[3][2] = {{0, 14}, {14, 50}, {66, 6}};
    for (const auto& s : spans) {
        if (psp_call_fn_ret(psp_import_000E4838, c.site(), {rec + s[0], 0, s[1], 0, 0, 0})) return;
    }
    psp_write16(rec + 64, 0);
    // Bit 0 is cleared and bit 1 set, while the other bits stay: 0x0D becomes 0x0C with the first
    // write and 0x0E with the second.
    const uint32_t flags = psp_read32(rec + 72) & ~1u;
    psp_write32(rec + 72, flags);
    psp_write32(rec + 72, flags | 2u);
    sc_finish(c, SS_NEXT);
}

} // namespace

void psp_func_0003039C() { status_only(SS_YIELD); }
void psp_func_000304E4() { status_only(SS_NEXT); }
void psp_func_000304EC() { status_only(SS_NEXT); }
void psp_func_00030744() { jump_unless_scene(); }
// This handler and the next share one routine and differ in status: this one ends the calling
// script, the other lets it run on.
void psp_func_0003079C() { start_script(0x0003079C, SS_END); }
void psp_func_0003083C() { start_script(0x0003083C, SS_NEXT); }
void psp_func_000308DC() { wait_script(); }
void psp_func_000309C4() { flow_dispatch(k_dispatch[0]); }
void psp_func_00030A08() { flow_dispatch(k_dispatch[1]); }
void psp_func_00030A34() { jump_unless_flow_state(); }
void psp_func_00030B80() { party_map(); }
void psp_func_00030C58() { hand_over(k_hand[0]); }
void psp_func_00030C94() { hand_over(k_hand[1]); }
void psp_func_00030CDC() { hand_over(k_hand[2]); }
void psp_func_00030D48() { hand_over(k_hand[3]); }
void psp_func_00030DD0() { hand_over(k_hand[4]); }
void psp_func_00030DF4() { hand_over(k_hand[5]); }
void psp_func_00030E2C() { hand_over(k_hand[6]); }
void psp_func_00030E64() { hand_over(k_hand[7]); }
void psp_func_00030E88() { hand_over(k_hand[8]); }
void psp_func_00030EAC() { hand_over(k_hand[9]); }
void psp_func_00030ED0() { flow_dispatch(k_dispatch[2]); }
void psp_func_00030EFC() { flow_dispatch(k_dispatch[3]); }
void psp_func_00030F34() { hand_over(k_hand[10]); }
void psp_func_00030F58() { named_wait(); }
void psp_func_00030F7C() { wait_named_script(); }
void psp_func_00030FE0() { reset_record(); }
