// The game-data install job: it fills the firmware's install block from
// five texts, starts the install dialog, shuts it down once it has
// finished, and turns the firmware's result into a state that callers read
// as running, installed, failed or ended without installing.
#include "guest/crt/crt.h"
#include "guest/data/savedata/savedata.h"
#include "guest/crt/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace {

// State 1's frame: s0 (the job) at +0, ra at +4.
constexpr uint32_t kFrame = 16, kRaAt = 4;

// Runs one install dialog as a small state machine. Starting a job fills the block, opens the
// dialog and sets the started state; after that the step function has to be called repeatedly.
// Each step first looks after the firmware dialog and then lets the handler of state 1 or 2 return
// the next state, which the dispatcher stores. The remaining states have no handler and stay until
// a new start, and the outcome reader turns the state into a number for callers.
enum : uint32_t { kIdle = 0, kStarted = 1, kMessage = 2, kDeclined = 3, kError = 5, kInstalled = 6 };

// The character count leaves out the closing zero, so a text takes one byte more: the second
// starts at 0x44, keeps 19 characters and has its zero at 0x57, just before the third at 0x58.
struct Text {
    uint32_t at, chars;
};
// Where texts 1 to 5 go in the block and how many characters each keeps.
constexpr Text kTexts[5] = {{0x34, 12}, {0x44, 19}, {0x58, 127}, {0xD8, 127}, {0x158, 1023}};

// The end of state 1: v0 = the new state, s0 and ra back, the frame gone.
void leave_state1(uint32_t state) {
    sd_set_v0(state);
    psp_frame_leave(kFrame, 1, 0, kRaAt);
    psp_return();
}

} // namespace

// Sets only the vtable pointer. Block, arena and state are undefined until psp_func_00013444 has
// run.
void psp_func_000133F4() {
    const uint32_t job = psp_cpu.gpr[PSP_A0];
    psp_write32(job + IJ_VPTR, IJ_VTABLE);
    sd_set_v0(job);
    psp_return();
}

// Frees the job itself if bit 0 of a1 is set, but not a pool arena it created; psp_func_000134B4
// does that and has to run while the arena id can still be read. Null is ignored.
void psp_func_00013408() {
    constexpr uint32_t fn = 0x00013408;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t job = r[PSP_A0], flags = r[PSP_A1];
    if (job == 0) return psp_return();
    psp_frame_enter(16, 0, 0, 0);
    psp_write32(job + IJ_VPTR, IJ_VTABLE);
    if (flags & 1) {
        if (psp_call_site(sys::HEAP_DELETE, fn, 1, {sys::globals::HEAP, job, 0, 0, 0, 0})) return;
    }
    sd_set_v0(job);
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

void psp_func_00013444() {
    constexpr uint32_t fn = 0x00013444;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t job = r[PSP_A0], arena = r[PSP_A1] & 0xFFFF, size = r[PSP_A2];
    // Clears the install block before anything is filled in, so fields that the start does not
    // write are zero for the first job.
    psp_frame_enter(16, 0, 0, 0);
    if (psp_call_fn_site(psp_import_000E4838, fn, 1, {job + IJ_BLOCK, 0, IJ_BLOCK_SIZE, 0, 0, 0})) return;
    psp_write16(job + IJ_ARENA, arena);
    psp_write32(job + IJ_STATE, kIdle);
    // The special current-arena id means the job shares an existing arena: none is created and the
    // size goes unused. The teardown makes the same test, so the id must not change in between.
    if (psp_read16(job + IJ_ARENA) != SD_CURRENT_ARENA) {
        if (psp_call_site(sys::HEAP_CREATE_POOL_ARENA, fn, 2,
                          {sys::globals::HEAP, psp_read16(job + IJ_ARENA), size, 0, 0, 0}))
            return;
    }
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

void psp_func_000134B4() {
    constexpr uint32_t fn = 0x000134B4;
    const uint32_t job = psp_cpu.gpr[PSP_A0];
    psp_frame_enter(16, 0, 0, 0);
    if (psp_read16(job + IJ_ARENA) != SD_CURRENT_ARENA) {
        if (psp_call_site(sys::HEAP_DELETE_POOL_ARENA, fn, 1,
                          {sys::globals::HEAP, psp_read16(job + IJ_ARENA), 0, 0, 0, 0}))
            return;
    }
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

void psp_func_000134E4() {
    constexpr uint32_t fn = 0x000134E4;
    psp_frame_enter(16, 0, 0, 0);
    if (psp_call_fn_site(psp_import_sceUtilityGamedataInstallGetStatus, fn, 1)) return;
    // Saved at once, since the power tick overwrites v0. The tick is sent on each step, whatever
    // the status, to keep the idle timers from running out during an install.
    const uint32_t status = psp_v0();
    if (psp_call_fn_site(psp_import_sceKernelPowerTick, fn, 2, {6, 0, 0, 0, 0, 0})) return;
    // Status 3 only asks for the shutdown. The state handler waits for status 0, which a later
    // step sees.
    if (status == 3) {
        if (psp_call_fn_site(psp_import_sceUtilityGamedataInstallShutdownStart, fn, 3)) return;
    }
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

void psp_func_00013550() {
    constexpr uint32_t fn = 0x00013550;
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kFrame, 1, 0, kRaAt);
    // The job is kept in s0 because the tail functions below continue in this frame and expect it
    // there; they also remove the frame.
    r[PSP_S0] = r[PSP_A0];
    if (psp_call_fn_site(psp_import_sceUtilityGamedataInstallGetStatus, fn, 1)) return;
    // While the dialog still has a status the old state is returned, so the dispatcher stores it
    // unchanged.
    if (psp_v0() != 0) return leave_state1(psp_read32(r[PSP_S0] + IJ_STATE));
    // Valid only now that the dialog is gone. Negative gives error, 0 installed, 1 declined; 2
    // depends on the word tested below, and larger values count as installed.
    const int32_t result = (int32_t)psp_read32(r[PSP_S0] + IJ_RESULT);
    if (result < 0) return psp_func_000135E8();
    if (result == 0) return psp_at_00013604();
    if (result == 1) return psp_func_00013584();
    if (result == 2) {
        // With this word zero the job ends quietly as declined. Otherwise an error dialog opens
        // and state 2 waits for it to close.
        if (psp_read32(r[PSP_S0] + IJ_WORD588) == 0) return psp_func_00013584();
        if (psp_call_site(ui_dialogs::MSG_DIALOG_ERROR_CODE, fn, 2,
                          {ui_dialogs::globals::MESSAGE_DIALOG, SD_INSTALL_REFUSED, 0, 0, 0, 0}))
            return;
        return leave_state1(kMessage);
    }
    psp_at_00013604();
}

// Entered in state 1's frame with s0 = the job.
void psp_func_00013584() { leave_state1(kDeclined); }
void psp_func_00013590() { psp_unresumable_entry(0x00013590); }

// The first entry tests the result again and can end in the error state; the second skips the test
// and always ends as installed.
void psp_body_000135E8(uint32_t entry) {
    if (entry == 0x000135E8 && (int32_t)psp_read32(psp_cpu.gpr[PSP_S0] + IJ_RESULT) < 0)
        return leave_state1(kError);
    leave_state1(kInstalled);
}
void psp_func_000135E8() { psp_body_000135E8(0x000135E8); }
void psp_at_00013604() { psp_body_000135E8(0x00013604); }

void psp_func_00013618() {
    constexpr uint32_t fn = 0x00013618;
    const uint32_t job = psp_cpu.gpr[PSP_A0];
    psp_frame_enter(16, 0, 0, 0);
    if (psp_call_site(ui_dialogs::MSG_DIALOG_STATUS, fn, 1, {ui_dialogs::globals::MESSAGE_DIALOG, 0, 0, 0, 0, 0}))
        return;
    // The state holds while the message dialog reports a status. Once that is zero the job ends as
    // declined, so callers see -1 and not the hard failure -2.
    sd_set_v0(psp_v0() != 0 ? psp_read32(job + IJ_STATE) : kDeclined);
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

void psp_func_00013668() {
    constexpr uint32_t fn = 0x00013668;
    const uint32_t job = psp_cpu.gpr[PSP_A0];
    const uint32_t state = psp_read32(job + IJ_STATE);
    // Idle and finished states return before a frame is made, so stepping a finished job changes
    // nothing.
    if (state != kStarted && state != kMessage) return psp_return();
    psp_frame_enter(16, 0, 0, 0);
    psp_set_arg_list({job, 0, 0, 0, 0, 0});
    // The state doubles as the call site number, 1 or 2, and so has to keep these values.
    if (psp_call_fn_site(state == kStarted ? psp_func_00013550 : psp_func_00013618, fn, state)) return;
    psp_write32(job + IJ_STATE, psp_v0());
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

void psp_func_000136C4() {
    constexpr uint32_t fn = 0x000136C4;
    const uint32_t job = psp_cpu.gpr[PSP_A0];
    psp_frame_enter(16, 0, 0, 0);
    // The dialog is served before the state is stepped; without this call the shutdown would not
    // be requested and state 1 would not see status 0.
    if (psp_call_fn_site(psp_func_000134E4, fn, 1)) return;
    if (psp_call_fn_site(psp_func_00013668, fn, 2, {job, 0, 0, 0, 0, 0})) return;
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

void psp_func_000136F8() {
    constexpr uint32_t fn = 0x000136F8;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t job = r[PSP_A0];
    // Read before the first call, because the copies below reuse the argument registers.
    const uint32_t texts[5] = {r[PSP_A1], r[PSP_A2], r[PSP_A3], r[PSP_T0], r[PSP_T1]};
    const uint32_t block = job + IJ_BLOCK;
    psp_frame_enter(16, 0, 0, 0);
    constexpr uint32_t kHeader[7] = {IJ_BLOCK_SIZE, 0, 0, 0x11, 0x13, 0x12, 0x10};
    for (uint32_t i = 0; i < 7; ++i) psp_write32(block + 4 * i, kHeader[i]);
    psp_write32(block + 0x30, 1);
    for (uint32_t i = 0; i < 5; ++i) {
        psp_set_arg_list({block + kTexts[i].at, texts[i], kTexts[i].chars, 0, 0, 0});
        if (psp_call_site(crt::STRNCPY, fn, 1 + i)) return;
        // strncpy writes no closing zero when the source fills the count. A text of 200 characters
        // for the block at 0xD8 keeps 127, and the zero goes to 0x157.
        psp_write8(block + kTexts[i].at + kTexts[i].chars, 0);
    }
    psp_write8(block + 0x558, 1);
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

void psp_func_000137E8() {
    constexpr uint32_t fn = 0x000137E8;
    const uint32_t job = psp_cpu.gpr[PSP_A0];
    psp_frame_enter(16, 0, 0, 0);
    // No argument list is set: the job and the five texts pass through in the registers as the
    // caller left them, so nothing may change those before this call.
    if (psp_call_fn_site(psp_func_000136F8, fn, 1)) return;
    if (psp_call_fn_site(psp_import_sceUtilityGamedataInstallInitStart, fn, 2, {job + IJ_BLOCK, 0, 0, 0, 0, 0})) return;
    psp_write32(job + IJ_STATE, kStarted);
    sd_set_v0(0);
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

void psp_func_00013820() {
    sd_set_v0(psp_read32(psp_cpu.gpr[PSP_A0] + IJ_RESULT));
    psp_return();
}

void psp_func_00013828() {
    // Idle and installed read as 1, declined as -1, error as -2, and the two waiting states as 0.
    // A job that was never started therefore looks finished.
    const uint32_t state = psp_read32(psp_cpu.gpr[PSP_A0] + IJ_STATE);
    uint32_t v = 0;
    if (state == kIdle || state == kInstalled) v = 1;
    else if (state == kError) v = (uint32_t)-2;
    else if (state == kDeclined) v = (uint32_t)-1;
    sd_set_v0(v);
    psp_return();
}

void psp_func_00013880() { psp_unresumable_entry(0x00013880); }
