// Opcodes 22, 24, 25, 28, 29, 30, 38 and 39: a random number below a
// bound, a decimal digit, the progress value, a text slot of a cached
// resource, screen fades and the waits for them, and the requests for
// scenes 2 and 4 (the name of the latter cut to what its buffer holds).
#include "guest/script/commands.h"
#include "guest/crt/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace {

// ---- opcode 22: random number modulo the bound (the raw number for a bound of 0) ------------------
void random_below() {
    ScCmd c = sc_cmd(0x00030320);
    uint32_t bound = 0;
    if (!sc_read(c, 12, F_W32, 1, &bound)) return;
    if (psp_call_ret(crt::RAND, c.site())) return;
    psp_div(psp_v0(), bound);
    if (!sc_write(c, 8, 0, psp_cpu.hi)) return;
    sc_finish(c, SS_NEXT);
}

// ---- opcode 29: digit n (1 the units, clamped to 1..9) of the number --------------------------------
void digit() {
    ScCmd c = sc_cmd(0x000305F4);
    uint32_t number = 0, position = 0;
    if (!sc_read(c, 12, F_W32, 1, &number)) return;
    if (!sc_read(c, 16, F_S8, 2, &position)) return;
    int32_t n = (int8_t)position;
    if (n <= 0) n = 1;
    if (n >= 10) n = 9;
    uint32_t p = 10;
    for (int32_t i = 1; i < n; ++i) {
        p *= 10;
        psp_preempt_check();
    }
    psp_div(number, p);
    psp_div(psp_cpu.hi, p / 10);
    if (!sc_write(c, 8, 0, psp_cpu.lo)) return;
    sc_finish(c, SS_NEXT);
}

// ---- opcode 30: the progress value of the current group-----------------------------------------
void progress_value() {
    ScCmd c = sc_cmd(0x000306E4);
    if (psp_call_ret(data_commands::STEP_BEST_VALUE, c.site(),
                     {flow::globals::FLOW_CONTROLLER, 0xFFFFFFFFu, 0, 0, 0, 0}))
        return;
    if (!sc_write(c, 8, 0, psp_v0())) return;
    sc_finish(c, SS_NEXT);
}

// ---- opcode 28: the named layout part into a slot of the resource keyed at 0x1880B8 ----------
void text_slot() {
    ScCmd c = sc_cmd(0x000304F4);
    uint32_t* r = psp_cpu.gpr;
    r[PSP_SP] -= 16; // the slot record, passed by address
    const uint32_t record = r[PSP_SP];
    uint32_t slot = 0, offset = 0, buffer = 0;
    if (!sc_read(c, 8, F_S16, 0, &slot)) return;
    if (!sc_read(c, 10, F_U16, 1, &offset)) return;
    if (!sc_name_take(c, offset & 0xFFFF, &buffer)) return;
    if (buffer != 0) {
        if (psp_call_ret(sys::NAME_HASH, c.site(), {buffer, 0xFFFFFFFFu, 0, 0, 0, 0})) return;
        psp_write32(record + 0, psp_read32(shell::globals::BOOT_HANDLES));
        psp_write32(record + 4, psp_read32(shell::globals::BOOT_GROUP));
        psp_write32(record + 8, psp_v0());
        psp_write32(record + 12, psp_s16(slot));
        if (psp_call_ret(ui_dialogs::BIND_TEXT_SLOT_BY_NAME, c.site(),
                         {ui_dialogs::globals::RESOURCE_CACHE, record, 0, 0, 0, 0}))
            return;
    }
    if (!sc_name_free(c, buffer)) return;
    r[PSP_SP] += 16;
    sc_finish(c, SS_NEXT);
}

// ---- opcode 24: a fade of the mode table; 25: wait while one runs ---------------------------
void fade() {
    ScCmd c = sc_cmd(0x000303A4);
    uint32_t mode = 0, preset = 0;
    if (!sc_read(c, 8, F_S8, 0, &mode)) return;
    if (!sc_read(c, 12, F_W32, 1, &preset)) return;
    mode &= 0xFF;
    if (mode < 4) {
        psp_set_arg_list({sys::globals::FADER, preset, mode >> 1, 0, 0, 0});
        if (psp_call_ret((mode & 1) ? sys::FADE_OUT : sys::FADE_IN, c.site())) return;
    }
    sc_finish(c, SS_NEXT);
}

void wait_fade() { sc_ret((psp_read32(sys::globals::FADER) & sys::fader::STATE_RUNNING) ? SS_WAIT : SS_NEXT); }

// ---- opcodes 38 and 39: fade out, then scene 2, or scene 4 with a name --------------------------
void leave_for(uint32_t fn, uint32_t scene) {
    ScCmd c = sc_cmd(fn);
    if (scene == 4) {
        if (psp_read8(c.insn + 3) == 0) {
            psp_write8(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT, 0);
        } else {
            uint32_t offset = 0;
            if (!sc_read(c, 8, F_U16, 0, &offset)) return;
            if (!sc_scene_name_copy(c, psp_read32(c.R + SR_CODE) + (offset & 0xFFFF))) return;
        }
    }
    if (psp_call_ret(sys::FADE_OUT, c.site(), {sys::globals::FADER, 0, 0, 0, 0, 0})) return;
    if (psp_call_ret(shell::REQUEST_SCENE, c.site(), {shell::globals::SCENE_HOLDER, scene, 0, 0, 0, 0})) return;
    sc_finish(c, SS_NEXT);
}

} // namespace

void psp_func_00030320() { random_below(); }
void psp_func_000303A4() { fade(); }
void psp_func_000304BC() { wait_fade(); }
void psp_func_000304F4() { text_slot(); }
void psp_func_000305F4() { digit(); }
void psp_func_000306E4() { progress_value(); }
void psp_func_00030A98() { leave_for(0x00030A98, 2); }
void psp_func_00030ADC() { leave_for(0x00030ADC, 4); }
