// Opcodes 233 to 236: the start of the game-data install, the save and the
// load, and the wait for their end with its result. The starts leave their
// marks in the runner (the question bit, the load bit, whether the storage
// script ran) and script global 188; 236 reads them back.
#include "guest/script/commands_ext.h"
#include "guest/data/progress/exports.h"
#include "guest/data/savedata/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/flow/exports.h"
#include "guest/inline/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace {

// Whether the storage script runs now (the storage script named at 0xE7700).
bool storage_script_runs(ScCmd& c, bool* runs) {
    if (psp_call_ret(sys::NAME_HASH, c.site(), {SC_STORAGE_SCRIPT, 0xFFFFFFFFu, 0, 0, 0, 0})) return false;
    if (psp_call_ret(SC_SCRIPT_RUNNING, c.site(), {SH_ADDR, psp_v0(), 0, 0, 0, 0})) return false;
    *runs = psp_v0() != 0;
    return true;
}

bool runner_flag(ScCmd& c, uint32_t mask, uint32_t on) {
    return !psp_call_ret(inlined::SET_FLAGS32, c.site(), {c.R + SR_FLAGS, mask, on, 0, 0, 0});
}

// The steps every start shares; the fetched operand in *v.
bool start_common(ScCmd& c, uint32_t* v) {
    bool runs = false;
    if (!storage_script_runs(c, &runs)) return false;
    psp_write8(c.R + SR_STORAGE_RAN, runs ? 1 : 0);
    psp_write32(data_progress::globals::SCRIPT_VAR_188, 1);
    return sc_read(c, 8, F_S8, 0, v);
}

bool data_present(ScCmd& c, bool* present) {
    if (psp_call_ret(files_manager::CHECK_DIRECTORY_PAIR, c.site(),
                     {files_manager::globals::FILE_MANAGER, SC_DATA_DIR_A, SC_DATA_DIR_B, 0, 0, 0}))
        return false;
    *present = psp_v0() != 0;
    return true;
}

// ---- opcode 233: install the game data ----------------------------------------------------------
void install() {
    ScCmd c = sc_cmd(0x00037FC8);
    uint32_t v = 0;
    bool present = false;
    if (!start_common(c, &v)) return;
    if (!runner_flag(c, SRF_LOAD, 0)) return;
    if ((v & 0xFFFF) == 0) {
        if (!data_present(c, &present)) return;
        if (present) {
            psp_write32(data_savedata::globals::INSTALL_JOB_STATE, 0x15);
            return sc_finish(c, SS_NEXT);
        }
    }
    if (!data_present(c, &present)) return;
    if (present) {
        if (psp_call_ret(ui_dialogs::QUESTION_E5970, c.site(), {ui_dialogs::globals::MESSAGE_DIALOG, 0, 0, 0, 0, 0}))
            return;
        if (!runner_flag(c, SRF_QUESTION, 1)) return;
    } else {
        if (!runner_flag(c, SRF_QUESTION, 0)) return;
        if (psp_call_ret(data_savedata::START_INSTALL, c.site(), {shell::globals::GAME_APP, 0, 0, 0, 0, 0})) return;
    }
    sc_finish(c, SS_NEXT);
}

// ---- opcodes 234 and 235: save and load -------------------------------------------------------------
struct Transfer {
    uint32_t fn, load, flow;
};
constexpr Transfer k_transfers[] = {
    {0x00038124, 0, data_savedata::START_SAVE},
    {0x000381E8, 1, data_savedata::START_LOAD},
};

void transfer(const Transfer& t) {
    ScCmd c = sc_cmd(t.fn);
    uint32_t v = 0;
    if (!start_common(c, &v)) return;
    if (!runner_flag(c, SRF_LOAD, t.load)) return;
    if (psp_call_ret(t.flow, c.site(), {shell::globals::GAME_APP, (v & 0xFF) != 0 ? 1u : 0u, 0, 0, 0, 0})) return;
    sc_finish(c, SS_NEXT);
}

// ---- opcode 236: the wait for the end and its result --------------------------------------------------
// The frame: s0-s5 from sp + 0, ra at +24; s0 = thread, s1 = runner,
// s2 = GameApp, s3 = the script holder.
constexpr int kSaved = 6;

ScCmd frame_cmd(uint32_t fn) {
    return ScCmd{fn, 0, sc_s(1), sc_s(0), psp_read32(sc_s(0) + ST_INSN), 0};
}
void leave(uint32_t status) {
    psp_frame_leave_packed(32, kSaved);
    sc_ret(status);
}
bool result(ScCmd& c, uint32_t* out) {
    if (psp_call_ret(data_savedata::JOB_RESULT, c.site(), {data_savedata::globals::INSTALL_MANAGER, 0, 0, 0, 0, 0}))
        return false;
    *out = psp_v0();
    return true;
}
// Step 7: the flow's next script when the storage script ran at the start.
bool next_script(ScCmd& c) {
    if (psp_read8(c.R + SR_STORAGE_RAN) == 0) return true;
    return !psp_call_ret(flow::START_TOPIC_SCRIPT, c.site(), {flow::globals::FLOW_CONTROLLER, 0, 0, 0, 0, 0});
}

void wait_storage() {
    const uint32_t runner = psp_cpu.gpr[PSP_A0], thread = psp_cpu.gpr[PSP_A1];
    psp_frame_enter_packed(32, kSaved);
    sc_s(0) = thread;
    sc_s(1) = runner;
    sc_s(2) = shell::globals::GAME_APP;
    sc_s(3) = SH_ADDR;
    ScCmd c = frame_cmd(0x000382AC);
    bool runs = false;
    if (!storage_script_runs(c, &runs)) return;
    if (runs) {
        psp_write32(data_progress::globals::SCRIPT_VAR_188, 1);
        return leave(SS_WAIT);
    }
    if (psp_read32(runner + SR_FLAGS) & SRF_QUESTION) {
        if (psp_call_ret(ui_dialogs::MSG_DIALOG_STATUS, c.site(), {ui_dialogs::globals::MESSAGE_DIALOG, 0, 0, 0, 0, 0}))
            return;
        if (psp_v0() != 0) return leave(SS_WAIT);
        if (psp_call_ret(shell::POWER_EVENT, c.site())) return;
        if (psp_v0() == 1) {
            if (psp_call_ret(ui_dialogs::QUESTION_E5970, c.site(),
                             {ui_dialogs::globals::MESSAGE_DIALOG, 0, 0, 0, 0, 0}))
                return;
            return leave(SS_WAIT);
        }
        if (!runner_flag(c, SRF_QUESTION, 0)) return;
        if (psp_call_ret(ui_dialogs::MSG_DIALOG_BUTTON, c.site(), {ui_dialogs::globals::MESSAGE_DIALOG, 0, 0, 0, 0, 0}))
            return;
        if (psp_v0() == 1) {
            if (psp_call_ret(data_savedata::START_INSTALL, c.site(), {shell::globals::GAME_APP, 0, 0, 0, 0, 0})) return;
            return leave(SS_WAIT);
        }
        if (!sc_write(c, 8, 0, 2)) return;
        if (!next_script(c)) return;
        psp_func_00038518();
        return;
    }
    if (psp_call_ret(data_savedata::DRIVE_REQUEST, c.site(), {shell::globals::GAME_APP, 1, 0, 0, 0, 0})) return;
    if (psp_v0() == 0) return leave(SS_WAIT);
    if (psp_read8(c.insn + 3) != 0) {
        uint32_t res = 0;
        if (!result(c, &res)) return;
        if (!sc_write(c, 8, 0, (int32_t)res < 0 ? 1 : 0)) return;
    }
    psp_cpu.gpr[PSP_A0] = psp_read32(runner + SR_FLAGS);
    psp_func_000384E0();
}

// Steps 6 and 7 with the handler's frame: a0 = the runner's flags word.
void completion() {
    ScCmd c = frame_cmd(0x000384E0);
    if (psp_cpu.gpr[PSP_A0] & SRF_LOAD) {
        uint32_t res = 0;
        if (!result(c, &res)) return;
        if ((int32_t)res >= 0) {
            if (psp_call_ret(
                    data_progress::SET_FLAG, c.site(),
                    {data_progress::globals::PROGRESS_MODEL, data_progress::progress_flags::FLAG_REBUILD, 0, 0, 0, 0}))
                return;
        }
    }
    if (!next_script(c)) return;
    psp_func_00038518();
}

} // namespace

void psp_func_00037FC8() { install(); }
void psp_func_00038124() { transfer(k_transfers[0]); }
void psp_func_000381E8() { transfer(k_transfers[1]); }
void psp_func_000382AC() { wait_storage(); }
void psp_func_000384E0() { completion(); }
void psp_func_00038518() { leave(SS_NEXT); }
