// The save request driver, called once a frame until it answers: it serves
// the request's status through the arm of that status, which polls the job,
// waits for a dialog's answer, retries behind a faded screen, offers to
// overwrite, or ends the request.
#include "guest/data/savedata/savedata.h"
#include "guest/shell/shell.h"
#include "guest/data/progress/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace {

constexpr uint32_t M = INSTALL_MANAGER_ADDR;
constexpr uint32_t D = ui_dialogs::globals::MESSAGE_DIALOG;
constexpr uint32_t kBase = 0x50000; // s3 and s6: the game object + 0x50000

void driver_end(uint32_t v0) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    // fp lies outside the eight s registers that psp_frame_leave restores, so it is reloaded by
    // hand. The arms run in the driver's own frame, and one that ends normally must pass through
    // here once; a second pass would pop the caller's frame as well.
    r[PSP_FP] = psp_read32(sp + DRV_FP);
    psp_frame_leave(DRV_FRAME, 8, DRV_SAVED, DRV_RA);
    sd_set_v0(v0);
    psp_return();
}

// What the arms read of the state the driver left.
uint32_t game() { return psp_cpu.gpr[PSP_S1]; }
uint32_t interactive() { return psp_read32(psp_cpu.gpr[PSP_SP] + DRV_INTERACTIVE); }
// s6 already holds the game object + 0x50000, so SR_KIND, 0x5584D, is reached as s6 + 0x584D. It
// is valid only after the driver has set s6.
uint32_t request(uint32_t off) { return psp_cpu.gpr[PSP_S6] + (off - kBase); }
uint32_t kind() { return sd_s8(request(SR_KIND)); }
void set_kind(uint32_t k) { psp_write8(request(SR_KIND), k); }
// The status is one signed byte: -3 is stored as 0xFD, and the driver reads it back sign-extended.
void set_status(uint32_t s) { psp_write8(request(SR_STATUS), s); }

bool job_result(uint32_t fn, uint32_t site) {
    // As with the other call helpers here, true means an unwind passed through. The arm must then
    // return at once and leave the frame and the request alone.
    return psp_call_fn_site(psp_func_00015920, fn, site, {M, 0, 0, 0, 0, 0});
}
bool power(uint32_t fn, uint32_t site) { return psp_call_site(shell::POWER_EVENT, fn, site); }
// The restart, then the common end with 0.
void restart(uint32_t fn, uint32_t site) {
    // The starter of the recorded kind sets the status to 0, or to -2 when it has to ask about a
    // new stick. So an arm sets the kind before it restarts, and never the status.
    if (psp_call_fn_site(psp_func_0001C25C, fn, site, {game(), 0, 0, 0, 0, 0})) return;
    psp_func_0001CEB4();
}
bool error_question(uint32_t fn, uint32_t site) {
    return psp_call_fn_site(psp_func_0001C31C, fn, site, {game(), 0, 0, 0, 0, 0});
}
bool fade(uint32_t target, uint32_t fn, uint32_t site) {
    return psp_call_site(target, fn, site, {sys::globals::FADER, 0, 0, 0, 0, 0});
}

// The dialog status of the arms that wait for an answer: below 0 the dialog
// is aborted; true in *busy while there is no answer.
bool wait_dialog(uint32_t fn, bool* busy) {
    *busy = true;
    if (psp_call_site(ui_dialogs::MSG_DIALOG_STATUS, fn, 1, {D, 0, 0, 0, 0, 0})) return true;
    const int32_t s = (int32_t)psp_v0();
    if (s < 0) {
        if (psp_call_site(ui_dialogs::MSG_DIALOG_ABORT, fn, 2, {D, 0, 0, 0, 0, 0})) return true;
        // *busy stays true after an abort, so the arm answers 0 with its status unchanged and
        // polls the dialog again on the next call.
        return false;
    }
    *busy = s > 0;
    return false;
}

bool retry_code(uint32_t code, uint32_t k) {
    if (code == SD_RETRY1 || code == SD_RETRY2 || code == SD_RETRY3) return true;
    // For a load, missing data is a real failure that goes on to the error question. For the other
    // kinds that get here the same code leads to the mode-7 job and another try.
    return k != SR_KIND_LOAD && code == SD_NO_DATA;
}

} // namespace

void psp_body_0001CA1C(uint32_t entry) {
    if (entry != 0x0001CA1C) psp_unresumable_entry(entry);
    uint32_t* r = psp_cpu.gpr;
    const uint32_t g = r[PSP_A0];
    psp_frame_enter(DRV_FRAME, 8, DRV_SAVED, DRV_RA);
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + DRV_FP, r[PSP_FP]);
    // The arms are separate functions that see just the registers and this frame, so the flag is
    // parked here for interactive() to find.
    psp_write32(sp + DRV_INTERACTIVE, r[PSP_A1] & 0xFF);
    r[PSP_S1] = g;
    r[PSP_S3] = g + kBase;
    r[PSP_S7] = SR_KIND_NONE;
    // With no request recorded the answer is 1. This is also what later calls get once an arm has
    // set the kind to SR_KIND_NONE.
    if (sd_s8(g + SR_KIND) == SR_KIND_NONE) return driver_end(1);
    r[PSP_S6] = g + kBase;
    // Statuses -3 to 4 map to table entries 0 to 7. A status of -4 wraps to 0xFFFFFFFF, so the one
    // unsigned compare rejects values on both sides.
    const uint32_t index = sd_s8(g + SR_STATUS) + 3;
    if (index >= 8) return driver_end(0);
    psp_dispatch(psp_read32(SR_ARM_TABLE + 4 * index));
}
void psp_func_0001CA1C() { psp_body_0001CA1C(0x0001CA1C); }

void psp_func_0001CEB4() { driver_end(0); }
void psp_at_0001CEB0() {
    set_status(psp_cpu.gpr[PSP_S2]);
    psp_func_0001CEB4();
}
void psp_at_0001CF3C() {
    set_status(psp_cpu.gpr[PSP_S5]);
    psp_func_0001CEB4();
}
void psp_at_0001CF58() {
    // fp serves as a plain value register here, holding status 2. The caller's fp is not lost,
    // because driver_end reloads it from the frame.
    set_status(psp_cpu.gpr[PSP_FP]);
    psp_func_0001CEB4();
}

// Status -3: a fresh save's probe failed while a suspend was under way.
void psp_func_0001CAD0() {
    constexpr uint32_t fn = 0x0001CAD0;
    if (job_result(fn, 1)) return;
    // 0 means the job is still running. Success and failure alike lead to the restart, since the
    // result of the interrupted save is not used.
    if (psp_v0() == 0) return psp_func_0001CEB4();
    restart(fn, 2);
}

// Status -2: the memory-stick confirmation.
void psp_func_0001CB20() {
    constexpr uint32_t fn = 0x0001CB20;
    if (psp_call_site(ui_dialogs::MSG_DIALOG_STATUS, fn, 1, {D, 0, 0, 0, 0, 0})) return;
    const int32_t s = (int32_t)psp_v0();
    if (s < 0) return restart(fn, 2);
    if (s > 0) return psp_func_0001CEB4();
    if (power(fn, 3)) return;
    // A power event of 1 outranks the answer: the button is not read, and the restart asks again
    // if the stick still needs confirming.
    if (psp_v0() == 1) return restart(fn, 4);
    if (psp_call_site(ui_dialogs::MSG_DIALOG_BUTTON, fn, 5, {D, 0, 0, 0, 0, 0})) return;
    if (psp_v0() == 1) {
        // This must come before the restart: confirm() asks whenever IM_ARRIVAL and IM_STICK are
        // both set, so leaving it set would bring the same question back instead of starting the
        // job.
        psp_write32(M + IM_ARRIVAL, 0);
        return restart(fn, 6);
    }
    set_kind(SR_KIND_NONE);
    driver_end((uint32_t)-1);
}

// Status 0: the job of the kind.
void psp_func_0001CC60() {
    constexpr uint32_t fn = 0x0001CC60;
    uint32_t* r = psp_cpu.gpr;
    if (job_result(fn, 1)) return;
    const int32_t res = (int32_t)psp_v0();
    if (kind() == SR_KIND_FRESH) {
        if (power(fn, 2)) return;
        if (psp_v0() == 1) {
            // Opened read-only and closed again at once: just the success of the open matters. The
            // probe comes before the job's result is looked at, so a failed open parks the request
            // in status -3 whatever the result was.
            if (psp_call_fn_site(psp_import_sceIoOpen, fn, 3, {SR_PROBE, 1, 0x1FF, 0, 0, 0})) return;
            const uint32_t fd = psp_v0();
            if ((int32_t)fd < 0) {
                set_status((uint32_t)-3);
                return psp_func_0001CEB4();
            }
            if (psp_call_fn_site(psp_import_sceIoClose, fn, 4, {fd, 0, 0, 0, 0, 0})) return;
        }
    }
    if (res == -2) {
        const uint32_t k = kind();
        if (k == SR_KIND_DELETE) {
            set_kind(SR_KIND_NONE);
            return driver_end((uint32_t)-2);
        }
        // The install runs as a job object of its own, so its firmware code comes from there. The
        // other kinds keep theirs in the manager. Both calls leave the code in v0.
        if (k == SR_KIND_INSTALL) {
            if (psp_call_fn_site(psp_func_00013820, fn, 5, {psp_read32(M + IM_JOB), 0, 0, 0, 0, 0})) return;
        } else {
            if (psp_call_fn_site(psp_func_00015918, fn, 6, {M, 0, 0, 0, 0, 0})) return;
        }
        const uint32_t code = psp_v0();
        if (retry_code(code, k)) {
            // The screen stays dark while the mode-7 job runs; the arm of status 1 fades it in
            // again on each way out other than still waiting.
            if (fade(sys::FADE_OUT, fn, 7)) return;
            if (psp_call_fn_site(psp_func_000156C0, fn, 8, {M, 0, 0, 0, 0, 0})) return;
            r[PSP_S2] = 1;
            return psp_at_0001CEB0();
        }
        // This test must precede the general error question, or a save with one of these codes
        // would never offer to overwrite.
        if (k == SR_KIND_SAVE && sd_silent(code)) {
            if (psp_call_site(ui_dialogs::QUESTION_E5768, fn, 9, {D, 0, 0, 0, 0, 0})) return;
            r[PSP_S5] = 3;
            return psp_at_0001CF3C();
        }
        if (interactive() != 0) {
            if (error_question(fn, 10)) return;
            r[PSP_FP] = 2;
            return psp_at_0001CF58();
        }
        set_kind(SR_KIND_NONE);
        return driver_end((uint32_t)-2);
    }
    if (res > 0 && kind() == SR_KIND_LOAD) {
        if (psp_call_site(data_progress::CLEAR_FLAG, fn, 11,
                          {data_progress::globals::PROGRESS_MODEL, SR_PROGRESS_FLAG, 0, 0, 0, 0}))
            return;
    }
    // Overwriting comes through here: the save starter set the notify byte to 1, the restart
    // passed it on to the delete, and status 4 then starts the fresh save. A delete with notify 0
    // simply ends below.
    if (psp_read8(request(SR_NOTIFY)) != 0 && res > 0 && kind() == SR_KIND_DELETE) {
        if (psp_call_site(ui_dialogs::NOTICE_E5C28, fn, 12, {D, 0, 0, 0, 0, 0})) return;
        set_status(4);
        return psp_func_0001CEB4();
    }
    // 0 keeps the request for the next call. Any other result ends it and is passed to the caller,
    // for instance 1 for a finished save.
    if (res != 0) set_kind(SR_KIND_NONE);
    driver_end((uint32_t)res);
}

// Status 1: the mode-7 job after a retry code.
void psp_func_0001CF94() {
    constexpr uint32_t fn = 0x0001CF94;
    if (job_result(fn, 1)) return;
    const int32_t res = (int32_t)psp_v0();
    // -1 counts like success here: either way the recorded operation is tried again from its
    // start, with the screen visible.
    if (res > 0 || res == -1) {
        if (fade(sys::FADE_IN, fn, 2)) return;
        return restart(fn, 3);
    }
    if (res != -2) return psp_func_0001CEB4();
    if (fade(sys::FADE_IN, fn, 4)) return;
    if (interactive() != 0) {
        if (error_question(fn, 5)) return;
        set_status(2);
        return psp_func_0001CEB4();
    }
    set_kind(SR_KIND_NONE);
    driver_end((uint32_t)-2);
}

// Status 2: the error question of the kind.
void psp_func_0001D0B4() {
    constexpr uint32_t fn = 0x0001D0B4;
    bool busy = false;
    if (wait_dialog(fn, &busy)) return;
    if (busy) return psp_func_0001CEB4();
    if (power(fn, 3)) return;
    if (psp_v0() == 1) return restart(fn, 4);
    if (psp_call_site(ui_dialogs::MSG_DIALOG_BUTTON, fn, 5, {D, 0, 0, 0, 0, 0})) return;
    // Yes: go on without the save, on this call and every later one.
    if (psp_v0() == 1) return driver_end(1);
    restart(fn, 6);
}

// Status 3: the overwrite question of a save.
void psp_func_0001D1BC() {
    constexpr uint32_t fn = 0x0001D1BC;
    bool busy = false;
    if (wait_dialog(fn, &busy)) return;
    if (busy) return psp_func_0001CEB4();
    if (power(fn, 3)) return;
    if (psp_v0() == 1) {
        // The question is put up again and the status stays 3, so an answer given during the power
        // event is dropped.
        if (psp_call_site(ui_dialogs::QUESTION_E5768, fn, 4, {D, 0, 0, 0, 0, 0})) return;
        return psp_func_0001CEB4();
    }
    if (psp_call_site(ui_dialogs::MSG_DIALOG_BUTTON, fn, 5, {D, 0, 0, 0, 0, 0})) return;
    if (psp_v0() == 1) {
        // The restart starts whatever kind is recorded, so this turns the save into a delete of
        // the old one. The fresh save follows from status 4.
        set_kind(SR_KIND_DELETE);
        return restart(fn, 6);
    }
    // The kind is still SR_KIND_SAVE, so declining leads to that kind's error question, where
    // button 1 goes on without saving and another answer tries the save again.
    if (error_question(fn, 7)) return;
    set_status(2);
    psp_func_0001CEB4();
}

// Status 4: the message that the delete succeeded.
void psp_func_0001D2D8() {
    constexpr uint32_t fn = 0x0001D2D8;
    bool busy = false;
    if (wait_dialog(fn, &busy)) return;
    if (busy) return psp_func_0001CEB4();
    if (power(fn, 3)) return;
    if (psp_v0() == 1) {
        if (psp_call_site(ui_dialogs::NOTICE_E5C28, fn, 4, {D, 0, 0, 0, 0, 0})) return;
        return psp_func_0001CEB4();
    }
    // No button is read, since the message has nothing to choose. The fresh kind writes the save
    // anew now that the old one is gone.
    set_kind(SR_KIND_FRESH);
    restart(fn, 5);
}
