// The IO error dialog jobs of states 7, 8 and 9: one canned message after
// the other on the game's shared message dialog, each started only while no
// dialog is open, then the request is given up (saved state 13) or falls
// back from the install directory to the disc (any other saved state).
#include "guest/files/manager/manager.h"
#include "guest/inline/exports.h"
#include "guest/shell/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/data/progress/exports.h"

namespace {

constexpr uint32_t kCloseJob = 0x00010844;

// True when the message dialog is free (call site ret); false while one is
// open or on an unwind, *unwound telling them apart.
bool dialog_free(uint32_t ret, bool* unwound) {
    psp_cpu.gpr[PSP_A0] = ui_dialogs::globals::MESSAGE_DIALOG;
    psp_call_addr_at(ui_dialogs::MSG_DIALOG_STATUS, ret);
    *unwound = psp_cpu.unwind != 0;
    return !*unwound && (int32_t)psp_cpu.gpr[PSP_V0] <= 0;
}

} // namespace

// State 7: the first message, chosen by the course.
void psp_func_00011D88() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], req = r[PSP_A1];
    bool unwound;
    if (!dialog_free(0x00011D8C, &unwound)) {
        if (!unwound) psp_return_to(ra);
        return;
    }
    if (psp_read32(req + REQ_SAVED_STATE) == IO_IDLE) {
        if (psp_call_ret(ui_dialogs::NOTICE_E61EC, 0x00011D90, {ui_dialogs::globals::MESSAGE_DIALOG})) return;
    } else if (psp_call_ret(ui_dialogs::NOTICE_E61A8, 0x00011D94, {ui_dialogs::globals::MESSAGE_DIALOG})) {
        return;
    }
    psp_write32(req + REQ_STATE, IO_ERROR_SECOND);
    psp_return_to(ra);
}

// State 8: give the request up, or the install message, the install option
// set and the install names registered again.
void psp_func_00011DFC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], fm = r[PSP_A0], req = r[PSP_A1];
    bool unwound;
    if (!dialog_free(0x00011E00, &unwound)) {
        if (!unwound) psp_return_to(ra);
        return;
    }
    if (psp_read32(req + REQ_SAVED_STATE) == IO_IDLE) {
        if ((int32_t)psp_read32(req + REQ_FD) >= 0) {
            r[PSP_A0] = fm;
            r[PSP_A1] = req;
            psp_call_addr_at(kCloseJob, 0x00011E04);
            if (psp_cpu.unwind) return;
        } else {
            // No file to close: destroyed here without a firmware call.
            if (const uint32_t name = psp_read32(req + REQ_NAME)) {
                fm_free(name, 0x00011E08);
                if (psp_cpu.unwind) return;
                psp_write32(req + REQ_NAME, 0);
            }
            r[PSP_A0] = fm + MGR_REQUESTS;
            r[PSP_A1] = req;
            psp_call_addr_at(inlined::FILE_REQUEST_REMOVE, 0x00011E0C);
            if (psp_cpu.unwind) return;
            fm_free(req, 0x00011E10);
            if (psp_cpu.unwind) return;
        }
        psp_return_to(ra);
        return;
    }
    if (psp_call_ret(ui_dialogs::NOTICE_E5ABC, 0x00011E14, {ui_dialogs::globals::MESSAGE_DIALOG})) return;
    psp_write32(data_progress::globals::SCRIPT_VAR_133, 1);
    r[PSP_A0] = shell::globals::GAME_APP;
    psp_call_addr_at(shell::SET_SAVE_NAMES, 0x00011E18);
    if (psp_cpu.unwind) return;
    psp_write32(req + REQ_STATE, IO_ERROR_RESUME);
    psp_return_to(ra);
}

// State 9: back to the interrupted state once the dialog has closed.
void psp_func_00011EE4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], req = r[PSP_A1];
    bool unwound;
    if (!dialog_free(0x00011EE8, &unwound)) {
        if (!unwound) psp_return_to(ra);
        return;
    }
    psp_write32(req + REQ_STATE, psp_read32(req + REQ_SAVED_STATE));
    psp_return_to(ra);
}
