// The start-up save scene: the object, the update with its state arms, and
// the states themselves: the save-data read and its recovery through the
// message dialog, the game-data install, the record-set offer and load, the
// save-flag question, and the volume settings with the hand-over to the menus.
//
// Update frame (16 bytes): s0 = scene +0, s1 = the savedata result code of a
// failed read +4, ra +8, the memory-stick check's output word +12. Every
// state arm and every piece of state 1's failure dispatch runs in it and
// leaves through 0x20978.
#include "guest/scenes/hub.h"
#include "guest/data/progress/exports.h"
#include "guest/data/savedata/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace {

// These have to match the frame that psp_func_0001F7DC opens: the saved registers fill +0 to +11,
// which leaves the last word for the stick check.
constexpr uint32_t kFrame = 16, kStickWord = 12;

// Closes the frame opened by the update. A path through an arm ends in one call of this, directly
// or through the arm it hands over to, unless a call helper has returned true.
void leave() { psp_func_00020978(); }
// The update keeps the scene in s0, which the arms can rely on after calls that have overwritten
// a0.
uint32_t self() { return psp_cpu.gpr[PSP_S0]; }

// Stores the new state without running it, so the arm goes on after this call and still has to
// leave; the new state is dispatched by a later update.
bool enter(uint32_t state, uint32_t f, uint32_t site) { return hub_set_state(self(), 0, state, f, site); }
// Calls one of the message dialog's functions with the dialog as its argument. SU_ANSWER also uses
// it to read the chosen button, so v0 can matter afterwards.
bool show(uint32_t message, uint32_t f, uint32_t site) {
    psp_set_args(ui_dialogs::globals::MESSAGE_DIALOG);
    return psp_call_site(message, f, site);
}
// The message dialog's status (site), non-zero while one is open or closing.
bool dialog_status(uint32_t f, uint32_t site) { return psp_call_site(ui_dialogs::MSG_DIALOG_STATUS, f, site); }
// Advances the running save-data request by one step. The callers read v0 as 0 for still busy,
// above 0 for done and below 0 for failed; the install passes 1 as the argument, the others 0.
bool save_step(uint32_t arg, uint32_t f, uint32_t site) {
    return psp_call_site(data_savedata::DRIVE_REQUEST, f, site, {shell::globals::GAME_APP, arg, 0, 0});
}
// Makes stick_changed false until the arrival word is set again, so an insertion already dealt
// with is not counted twice.
void clear_inserted() { psp_write32(data_savedata::globals::INSTALL_MANAGER_ARRIVAL, 0); }
bool stick_changed() {
    return psp_read32(data_savedata::globals::INSTALL_MANAGER_ARRIVAL) != 0 &&
        psp_read32(data_savedata::globals::INSTALL_MANAGER_STICK) != 0;
}

// True means only that the arm must stop. The handle goes to SU_ARCHIVE, where the next states
// poll it and fill_new_block closes it.
bool open_archive(uint32_t f, uint32_t site) {
    psp_set_args(files_manager::globals::FILE_MANAGER, SU_ARCHIVE_NAME, 0xFFFF);
    if (psp_call_site(files_manager::OPEN_PLAIN_IN_PLACE, f, site)) return true;
    psp_write32(self() + SU_ARCHIVE, psp_v0());
    return false;
}

// A new save block from the data archive (five sites from `site`).
bool fill_new_block(bool unsaved, uint32_t f, uint32_t site) {
    // The reset comes first, since the defaults are written over the block it leaves, and the
    // close comes last, since the party map defaults are taken from the archive. The caller must
    // have seen a non-zero file status before.
    if (psp_call_site(data_progress::RESET_SAVE_BLOCK, f, site, {data_progress::globals::PROGRESS_MODEL, 0, 0, 0}))
        return true;
    if (psp_call_site(shell::COPY_PARTY_MAP_DEFAULTS, f, site + 1,
                      {shell::globals::GAME_APP, psp_read32(self() + SU_ARCHIVE), 0, 0}))
        return true;
    if (psp_call_site(shell::WRITE_SAVE_DEFAULTS, f, site + 2, {shell::globals::GAME_APP, 0, 0, 0})) return true;
    // The flag is set after the reset, which works on the same progress model. Skipping it leaves
    // its site number unused: with site 2 the close is 6 either way and the caller goes on at 7.
    if (unsaved &&
        psp_call_site(data_progress::SET_FLAG, f, site + 3,
                      {data_progress::globals::PROGRESS_MODEL, FLAG_UNSAVED, 0, 0}))
        return true;
    return psp_call_site(files_manager::CLOSE, f, site + 4,
                         {files_manager::globals::FILE_MANAGER, psp_read32(self() + SU_ARCHIVE), 0, 0});
}

bool save_flags(uint32_t on, uint32_t f, uint32_t site) {
    // The 64-bit mask takes the register pair a2 and a3, low half first, so a1 is only filler. The
    // on or off value follows as the next argument in t0.
    psp_set_args(data_progress::globals::PROGRESS_MODEL, 0, psp_read32(SU_MASK_LO), psp_read32(SU_MASK_HI));
    psp_cpu.gpr[PSP_T0] = on;
    return psp_call_site(data_progress::UPDATE_FLAG_WORD64, f, site);
}

// Whether any bit of the mask is set: state 18 then, else state 30.
bool flag_test(uint32_t f, uint32_t site) {
    // This both tests and selects the next state, so a caller only has to leave afterwards. It
    // uses two site numbers, site and site + 1.
    psp_set_args(data_progress::globals::PROGRESS_MODEL, 0, psp_read32(SU_MASK_LO), psp_read32(SU_MASK_HI));
    if (psp_call_site(data_progress::TEST_FLAG_WORD64, f, site)) return true;
    return enter(psp_v0() != 0 ? 18 : 30, f, site + 1);
}

// The memory stick counts as present when the device answers 1.
bool stick_check(bool* present, uint32_t f, uint32_t site) {
    uint32_t* r = psp_cpu.gpr;
    psp_set_args(SU_DEVICE, SU_DEVCTL_CMD, 0, 0);
    // The answer is written into the update's own frame, so this works only from an arm running in
    // that frame. The output length of 4 covers just that word.
    r[PSP_T0] = r[PSP_SP] + kStickWord;
    r[PSP_T1] = 4;
    if (psp_call_fn_site(psp_import_000E4870, f, site)) return true;
    *present = (int32_t)psp_v0() >= 0 && psp_read32(r[PSP_SP] + kStickWord) == 1;
    return false;
}

} // namespace

// Ends the calling arm when a call helper returns true, so it fits void functions only. It expands
// to a bare if: an else placed after it would bind to that inner if, not to an outer one.
#define SU_TRY(x) \
    if (x) return
// Dialog wait: the frame ends while a dialog is open or closing.
#define SU_WAIT(f, site)                  \
    SU_TRY(dialog_status(f, site));       \
    if (psp_v0() != 0) return leave()
// Declares power in the caller's scope, so it can be used once per scope. The arms test it before
// the answer, which lets a power event override whatever button was chosen.
#define SU_POWER(f, site)                 \
    SU_TRY(psp_call_site(shell::POWER_EVENT, f, site));   \
    const bool power = psp_v0() == 1
// Declares yes and counts every button value other than 1 as no. It is used after SU_WAIT, when
// the dialog has finished.
#define SU_ANSWER(f, site)                \
    SU_TRY(show(ui_dialogs::MSG_DIALOG_BUTTON, f, site));  \
    const bool yes = psp_v0() == 1

// ---- object --------------------------------------------------------------------------------------
// Constructor frame (16 bytes): s0 +0, ra +4.
void psp_func_0001F70C() {
    // Only the base and the vtable are set up here. The expected version and size come from
    // psp_func_0001F7B4, and SU_LOADED from the arm that starts the read.
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    if (hub_scene_base(r[PSP_S0], 0x1F70C, 1)) return;
    psp_write32(r[PSP_S0] + shell::scene::VTABLE, SU_VT);
    r[PSP_V0] = r[PSP_S0];
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

void psp_func_0001F778() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_A0], flags = r[PSP_A1];
    if (obj == 0) return psp_return();
    psp_frame_enter(16, 0, 0, 0);
    // The scene has no members that need destroying, so the base table is restored directly. Bit 0
    // of the flags then decides whether the memory goes back to the heap.
    psp_write32(obj + shell::scene::VTABLE, shell::scene::BASE_CLASS);
    if (flags & 1) {
        psp_set_args(sys::globals::HEAP, obj);
        if (psp_call_site(sys::HEAP_DELETE, 0x1F778, 1)) return;
    }
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

void psp_func_0001F7B4() {
    const uint32_t obj = psp_cpu.gpr[PSP_A0];
    // These are the values a loaded block has to match in psp_func_0001FA50, so they must be
    // stored before a read completes.
    psp_write32(obj + SU_VERSION, data_progress::progress_model::SAVE_BLOCK_VERSION);
    psp_write32(obj + SU_SAVE_SIZE, data_progress::progress_model::SAVE_BLOCK_SIZE);
    psp_return();
}

void psp_func_0001F7CC() { psp_return(); }
void psp_func_0001F7D4() { psp_return(); }

// ---- update ------------------------------------------------------------------------------------------
void psp_func_0001F7DC() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kFrame, 2, 0, 8);
    r[PSP_S0] = r[PSP_A0];
    const uint32_t state = psp_read32(r[PSP_S0] + shell::scene::STATE);
    // The state is unsigned, so a negative value also fails this test and never reaches the jump
    // table.
    if (state >= SU_STATE_COUNT) return leave();
    // The table holds one 4-byte address per state, so state 3 is read at SU_JUMPS + 12. The arm
    // takes over the open frame and returns to the update's caller through leave.
    psp_dispatch(psp_read32(SU_JUMPS + 4 * state));
}

void psp_func_00020978() {
    // The numbers have to equal those of the psp_frame_enter in the update, as this restores what
    // that call saved.
    psp_frame_leave(kFrame, 2, 0, 8);
    psp_return();
}

// ---- states 0-14: the read and its recovery ---------------------------------------------------------------
void psp_func_0001F820() {
    constexpr uint32_t f = 0x1F820;
    // A non-zero result means the boot work is still going on; the state stays as it is and the
    // next update tries again.
    SU_TRY(psp_call_site(shell::BOOT_STEP, f, 1, {shell::globals::GAME_APP, 0, 0, 0}));
    if (psp_v0() != 0) return leave();
    SU_TRY(
        psp_call_site(data_progress::CLEAR_FLAG, f, 2, {data_progress::globals::PROGRESS_MODEL, FLAG_UNSAVED, 0, 0}));
    SU_TRY(save_flags(1, f, 3));
    // The read can be restarted many times, so the mark of an earlier success is removed before
    // each attempt.
    psp_write8(self() + SU_LOADED, 0);
    SU_TRY(psp_call_site(data_savedata::START_LOAD, f, 4, {shell::globals::GAME_APP, 1, 0, 0}));
    SU_TRY(enter(1, f, 5));
    leave();
}

void psp_func_0001F884() {
    constexpr uint32_t f = 0x1F884;
    // A result of 0 keeps waiting, a positive one goes to the version check, and a negative one is
    // sorted out below.
    SU_TRY(save_step(0, f, 1));
    const int32_t result = (int32_t)psp_v0();
    if (result == 0) return leave();
    if (result > 0) return psp_func_0001FA50();
    // A changed stick is looked at before the error code, so it leads to its own question whatever
    // the code says.
    if (stick_changed()) {
        SU_TRY(show(ui_dialogs::QUESTION_E5C80, f, 2));
        SU_TRY(enter(3, f, 3));
        return leave();
    }
    SU_TRY(psp_call_site(data_savedata::FIRMWARE_RESULT, f, 4, {data_savedata::globals::INSTALL_MANAGER, 0, 0, 0}));
    const uint32_t code = psp_v0();
    // A request that failed without a firmware error has nothing to report, so the read simply
    // starts over.
    if ((int32_t)code >= 0) {
        clear_inserted();
        SU_TRY(enter(0, f, 5));
        return leave();
    }
    // The dispatch pieces below take the code from s1, which also keeps it for the error dialog in
    // psp_func_0001F994.
    psp_cpu.gpr[PSP_S1] = code;
    psp_at_0001F914();
}

// The failure dispatch, code in s1: the tests in the order the table is
// searched.
void psp_at_0001F914() {
    // All these codes are negative as signed numbers but keep their order. 0x80110322 is not above
    // 0x80110326 and not below 0x80110321, so it goes to psp_func_0001F970 and from there to
    // psp_func_0001FA10.
    const int32_t code = (int32_t)psp_cpu.gpr[PSP_S1];
    if (code > (int32_t)0x80110326u) return psp_func_0001F9B8();
    if (code >= (int32_t)0x80110321u) return psp_func_0001F970();
    if (code == (int32_t)0x80110306u) return psp_func_0001F950();
    psp_func_0001F994();
}

void psp_func_0001F970() {
    // Arrives with 0x80110321 to 0x80110326: the first two share one question, the last has
    // another, and the three between show the plain error code.
    const int32_t code = (int32_t)psp_cpu.gpr[PSP_S1];
    if (code <= (int32_t)0x80110322u) return psp_func_0001FA10();
    if (code == (int32_t)0x80110326u) return psp_func_0001F950();
    psp_func_0001F994();
}

void psp_func_0001F9B8() {
    // Arrives with codes above 0x80110326. For example, 0x80110387 passes the first test, is not
    // 0x801103C6, and so ends in the error-code dialog.
    const int32_t code = (int32_t)psp_cpu.gpr[PSP_S1];
    if (code >= (int32_t)0x80110387u) {
        if (code == (int32_t)0x801103C6u) return psp_func_0001F950();
        return psp_func_0001F994();
    }
    if (code == (int32_t)0x80110327u) return psp_func_0001FA30();
    if (code == (int32_t)0x80110386u) return psp_func_0001F950();
    psp_func_0001F994();
}

// Pastes the address digits into both the function name and the call-site address, so the two
// cannot differ. Each function opens a question and enters the state that waits for its answer.
#define SU_TAIL(a, message, state)                 \
    void psp_func_##a() {                          \
        SU_TRY(show(message, 0x##a, 1));           \
        SU_TRY(enter(state, 0x##a, 2));            \
        leave();                                   \
    }
// Codes ending in 306, 326, 386 and 3C6 lead to state 5, those ending in 321 and 322 to state 3,
// and the one ending in 327 to state 10.
SU_TAIL(0001F950, ui_dialogs::QUESTION_E5768, 5)
SU_TAIL(0001FA10, ui_dialogs::QUESTION_E57C4, 3)
SU_TAIL(0001FA30, ui_dialogs::QUESTION_E569C, 10)
#undef SU_TAIL

void psp_func_0001F994() {
    // Codes without a question of their own are shown as a number. State 2 then waits for the
    // dialog to finish and reads again.
    SU_TRY(psp_call_site(ui_dialogs::MSG_DIALOG_ERROR_CODE, 0x1F994, 1,
                         {ui_dialogs::globals::MESSAGE_DIALOG, psp_cpu.gpr[PSP_S1], 0, 0}));
    SU_TRY(enter(2, 0x1F994, 2));
    leave();
}

// An accepted read carries the version and size that enter stored.
void psp_func_0001FA50() {
    constexpr uint32_t f = 0x1FA50;
    // A completed read is not enough: version and size must both match. A mismatch goes to state
    // 5, the same state as several read errors.
    const bool same = psp_read32(self() + SU_VERSION) == psp_read32(data_progress::globals::SAVE_BLOCK_VERSION) &&
        psp_read32(self() + SU_SAVE_SIZE) == psp_read32(data_progress::globals::SAVE_BLOCK_SIZE);
    if (same) {
        psp_write8(self() + SU_LOADED, 1);
        SU_TRY(psp_call_site(data_progress::CLEAR_FLAG, f, 1,
                             {data_progress::globals::PROGRESS_MODEL, FLAG_UNSAVED, 0, 0}));
        SU_TRY(show(ui_dialogs::NOTICE_E5870, f, 2));
        SU_TRY(enter(14, f, 3));
    } else {
        SU_TRY(show(ui_dialogs::QUESTION_E56F4, f, 4));
        SU_TRY(enter(5, f, 5));
    }
    leave();
}

void psp_func_0001FAD0() {
    SU_WAIT(0x1FAD0, 1);
    SU_TRY(enter(0, 0x1FAD0, 2));
    leave();
}

// A yes/no question whose power event and answer no both restart the read.
static void ask_then_archive(uint32_t f, uint32_t yes_state) {
    // The wait comes first, as the answer exists only once the dialog has finished. Clearing the
    // arrival word on a power event lets the new read start without an old insertion.
    SU_WAIT(f, 1);
    SU_POWER(f, 2);
    if (power) {
        clear_inserted();
        SU_TRY(enter(0, f, 3));
        return leave();
    }
    SU_ANSWER(f, 4);
    if (yes) {
        // The archive is opened here because the state entered next begins by polling its handle.
        SU_TRY(open_archive(f, 5));
        SU_TRY(enter(yes_state, f, 6));
    } else {
        SU_TRY(enter(0, f, 7));
    }
    leave();
}
// State 4 fills a new block and goes on without writing a save.
void psp_func_0001FD30() { ask_then_archive(0x1FD30, 4); }
// State 11 fills a new block as well but then writes it out as a fresh save.
void psp_func_0001FEB4() { ask_then_archive(0x1FEB4, 11); }

void psp_func_0001FDEC() {
    constexpr uint32_t f = 0x1FDEC;
    SU_TRY(psp_call_site(files_manager::STATUS, f, 1,
                         {files_manager::globals::FILE_MANAGER, psp_read32(self() + SU_ARCHIVE), 0, 0}));
    // Status 0 means the archive is not ready, so the block is filled in a later update. It is
    // marked unsaved here, which makes psp_func_00020080 pass over the install.
    if (psp_v0() == 0) return leave();
    SU_TRY(fill_new_block(true, f, 2));
    SU_TRY(show(ui_dialogs::NOTICE_E5870, f, 7));
    SU_TRY(enter(14, f, 8));
    leave();
}

void psp_func_0001FAFC() {
    constexpr uint32_t f = 0x1FAFC;
    SU_WAIT(f, 1);
    SU_POWER(f, 2);
    if (power) {
        clear_inserted();
        SU_TRY(enter(0, f, 3));
        return leave();
    }
    SU_ANSWER(f, 4);
    // Yes goes on to state 7, which starts the delete. No does not restart the read but opens a
    // second question, answered in state 6.
    if (yes) {
        SU_TRY(enter(7, f, 5));
    } else {
        SU_TRY(show(ui_dialogs::QUESTION_E5C80, f, 6));
        SU_TRY(enter(6, f, 7));
    }
    leave();
}

void psp_func_0001FBA4() {
    constexpr uint32_t f = 0x1FBA4;
    SU_WAIT(f, 1);
    SU_POWER(f, 2);
    // Unlike the question before it, a power event here opens the same question again instead of
    // starting the read over.
    if (power) return psp_func_0001FC18();
    SU_ANSWER(f, 3);
    if (yes) {
        SU_TRY(open_archive(f, 4));
        return psp_func_0001FC00();
    }
    SU_TRY(enter(0, f, 5));
    leave();
}

void psp_func_0001FC00() {
    SU_TRY(enter(4, 0x1FC00, 1));
    leave();
}

void psp_func_0001FC18() {
    // No state is entered, so the next update comes back to the same wait with the reopened
    // question.
    clear_inserted();
    SU_TRY(show(ui_dialogs::QUESTION_E5C80, 0x1FC18, 1));
    leave();
}

void psp_func_0001FC58() {
    // Only starts the delete; state 8 drives it to its end.
    SU_TRY(psp_call_site(data_savedata::START_DELETE, 0x1FC58, 1, {shell::globals::GAME_APP, 0, 0, 0}));
    SU_TRY(enter(8, 0x1FC58, 2));
    leave();
}

void psp_func_0001FC80() {
    constexpr uint32_t f = 0x1FC80;
    SU_TRY(save_step(0, f, 1));
    const int32_t result = (int32_t)psp_v0();
    // A failed delete goes back to the read, which finds out the save's condition again. The power
    // event is looked at only once the delete has succeeded.
    if (result < 0) {
        SU_TRY(enter(0, f, 2));
        return leave();
    }
    if (result == 0) return leave();
    SU_POWER(f, 3);
    if (power) {
        clear_inserted();
        SU_TRY(enter(0, f, 4));
        return leave();
    }
    SU_TRY(show(ui_dialogs::NOTICE_E5C28, f, 5));
    SU_TRY(enter(9, f, 6));
    leave();
}

void psp_func_0001FE6C() {
    constexpr uint32_t f = 0x1FE6C;
    SU_WAIT(f, 1);
    // The archive is opened after the notice has gone, and state 11 then builds the new save from
    // it.
    SU_TRY(open_archive(f, 2));
    SU_TRY(enter(11, f, 3));
    leave();
}

void psp_func_0001FF70() {
    constexpr uint32_t f = 0x1FF70;
    SU_TRY(psp_call_site(files_manager::STATUS, f, 1,
                         {files_manager::globals::FILE_MANAGER, psp_read32(self() + SU_ARCHIVE), 0, 0}));
    if (psp_v0() == 0) return leave();
    // The block is not marked unsaved, because a save is started right after it. The outcome of
    // that save settles the flag in psp_func_0001FFD8.
    SU_TRY(fill_new_block(false, f, 2));
    SU_TRY(psp_call_site(data_savedata::START_FRESH_SAVE, f, 7, {shell::globals::GAME_APP, 0, 0, 0}));
    SU_TRY(enter(12, f, 8));
    leave();
}

void psp_func_0001FFD8() {
    constexpr uint32_t f = 0x1FFD8;
    SU_TRY(save_step(0, f, 1));
    const int32_t result = (int32_t)psp_v0();
    if (result == 0) return leave();
    // A result of -1 is accepted like success, but with the unsaved flag set, so the game goes on
    // without a save. Any other negative result, such as -2, restarts the read.
    if (result > 0 || result == -1) {
        SU_TRY(psp_call_site(result > 0 ? data_progress::CLEAR_FLAG : data_progress::SET_FLAG, f, result > 0 ? 2 : 3,
                             {data_progress::globals::PROGRESS_MODEL, FLAG_UNSAVED, 0, 0}));
        SU_TRY(show(ui_dialogs::NOTICE_E5870, f, 4));
        SU_TRY(enter(14, f, 5));
    } else {
        SU_TRY(enter(0, f, 6));
    }
    leave();
}

void psp_func_00020080() {
    constexpr uint32_t f = 0x20080;
    SU_WAIT(f, 1);
    SU_POWER(f, 2);
    if (power) {
        SU_TRY(show(ui_dialogs::NOTICE_E5870, f, 3));
        return leave();
    }
    // A loaded save or an unsaved block goes straight to state 20. Only a block that was freshly
    // saved in this run reaches the install in state 15.
    if (psp_read8(self() + SU_LOADED) != 0) {
        SU_TRY(enter(20, f, 4));
        return leave();
    }
    SU_TRY(psp_call_site(data_progress::TEST_FLAG, f, 5, {data_progress::globals::PROGRESS_MODEL, FLAG_UNSAVED, 0, 0}));
    SU_TRY(enter(psp_v0() != 0 ? 20 : 15, f, 6));
    leave();
}

// ---- states 15-29: install, record-set offer and the save-flag question -----------------------------------
void psp_func_00020148() {
    constexpr uint32_t f = 0x20148;
    psp_set_args(files_manager::globals::FILE_MANAGER, SU_DATA_DIR_A, SU_DATA_DIR_B);
    SU_TRY(psp_call_site(files_manager::CHECK_DIRECTORY_PAIR, f, 1));
    // A zero result starts the install and state 16 follows it; any other result skips it.
    if (psp_v0() == 0) {
        SU_TRY(psp_call_site(data_savedata::START_INSTALL, f, 2, {shell::globals::GAME_APP, 0, 0, 0}));
        SU_TRY(enter(16, f, 3));
    } else {
        SU_TRY(enter(17, f, 4));
    }
    leave();
}

void psp_func_000201A4() {
    constexpr uint32_t f = 0x201A4;
    SU_TRY(save_step(1, f, 1));
    const int32_t result = (int32_t)psp_v0();
    if (result == 0) return leave();
    // The script variable records a failed install as 1 and a good one as 0. Both go on to state
    // 17, so a failure does not hold up the start.
    psp_write32(data_progress::globals::SCRIPT_VAR_133, result > 0 ? 0 : 1);
    SU_TRY(enter(17, f, 2));
    leave();
}

void psp_func_00020208() {
    SU_TRY(enter(20, 0x20208, 1));
    leave();
}

void psp_func_00020220() {
    constexpr uint32_t f = 0x20220;
    SU_TRY(psp_call_site(files_manager::CHECK_DIRECTORY, f, 1,
                         {files_manager::globals::FILE_MANAGER, SU_RECORD_DIR, 0, 0}));
    // The record-set question is asked only when the directory check gives a non-zero result.
    // Otherwise the save-flag test picks the next state.
    if (psp_v0() != 0) {
        SU_TRY(show(ui_dialogs::QUESTION_YES_E5FC4, f, 2));
        SU_TRY(enter(21, f, 3));
    } else {
        SU_TRY(flag_test(f, 4));
    }
    leave();
}

void psp_func_000202B0() {
    constexpr uint32_t f = 0x202B0;
    SU_WAIT(f, 1);
    SU_POWER(f, 2);
    if (power) {
        SU_TRY(show(ui_dialogs::QUESTION_YES_E5FC4, f, 3));
        return leave();
    }
    SU_ANSWER(f, 4);
    if (!yes) {
        // flag_test uses sites 5 and 6, which is why the next branch begins at 7. A yes after a
        // stick change needs one more confirmation before the load.
        SU_TRY(flag_test(f, 5));
    } else if (stick_changed()) {
        SU_TRY(show(ui_dialogs::QUESTION_E5EA4, f, 7));
        SU_TRY(enter(22, f, 8));
    } else {
        SU_TRY(psp_call_site(data_progress::OPEN_NOTICE, f, 9, {data_progress::globals::NOTICE_PANEL, 0, 0, 0}));
        SU_TRY(enter(23, f, 10));
    }
    leave();
}

void psp_func_000203D0() {
    constexpr uint32_t f = 0x203D0;
    SU_WAIT(f, 1);
    SU_POWER(f, 2);
    if (power) {
        SU_TRY(show(ui_dialogs::QUESTION_E5EA4, f, 3));
        return leave();
    }
    SU_ANSWER(f, 4);
    if (yes) {
        SU_TRY(psp_call_site(data_progress::OPEN_NOTICE, f, 5, {data_progress::globals::NOTICE_PANEL, 0, 0, 0}));
        SU_TRY(enter(23, f, 6));
    } else {
        // Answering no here returns to the first question instead of giving up the record set, and
        // there the player can still decline.
        SU_TRY(show(ui_dialogs::QUESTION_YES_E5FC4, f, 7));
        SU_TRY(enter(21, f, 8));
    }
    leave();
}

void psp_func_00020484() {
    constexpr uint32_t f = 0x20484;
    SU_TRY(psp_call_site(data_tables::PREPARE_RECORD_SET, f, 1, {data_tables::globals::GAME_DATABASE, 0, 0, 0}));
    // Both error flags are cleared before the load begins, so a flag seen later was raised during
    // this load.
    psp_write8(files_manager::globals::FILE_MANAGER_ALT_ERROR_FLAG, 0);
    psp_write8(files_manager::globals::FILE_MANAGER_MISSING_FLAG, 0);
    SU_TRY(psp_call_site(ui_dialogs::NOTICE_E6028, f, 2, {ui_dialogs::globals::MESSAGE_DIALOG, 0, 0, 0}));
    SU_TRY(enter(24, f, 3));
    leave();
}

void psp_func_000204CC() {
    SU_TRY(dialog_status(0x204CC, 1));
    // The other waits look for status 0, this one for 2, so the first load step runs only once the
    // notice has reached that status.
    if (psp_v0() == 2) SU_TRY(enter(25, 0x204CC, 2));
    leave();
}

void psp_func_000204FC() {
    constexpr uint32_t f = 0x204FC;
    SU_TRY(psp_call_site(data_tables::LOAD_RECORD_SET_STEP, f, 1, {data_tables::globals::GAME_DATABASE, 0, 0, 0}));
    // Zero means the load has finished. There is no leave in this block: control runs on to the
    // dialog wait, which ends the frame while the aborted notice is still closing.
    if (psp_v0() == 0) {
        SU_TRY(psp_call_site(data_progress::CLOSE_NOTICE, f, 2, {data_progress::globals::NOTICE_PANEL, 0, 0, 0}));
        SU_TRY(psp_call_site(ui_dialogs::MSG_DIALOG_ABORT, f, 3, {ui_dialogs::globals::MESSAGE_DIALOG, 0, 0, 0}));
        bool present = false;
        SU_TRY(stick_check(&present, f, 4));
        SU_TRY(enter(present ? 26 : 29, f, 5));
    }
    // While the notice is up this ends every update, so the load advances one step at a time. The
    // code below runs once no dialog is left.
    SU_WAIT(f, 6);
    if (psp_read8(files_manager::globals::FILE_MANAGER_ALT_ERROR_FLAG) == 1) {
        bool present = false;
        SU_TRY(stick_check(&present, f, 7));
        // With the error flag set and the stick present the load is tried again under a new
        // notice. In all other cases the failure notice is shown and state 28 releases the set.
        if (present) {
            psp_write8(files_manager::globals::FILE_MANAGER_ALT_ERROR_FLAG, 0);
            psp_write8(files_manager::globals::FILE_MANAGER_MISSING_FLAG, 0);
            SU_TRY(psp_call_site(ui_dialogs::NOTICE_E6028, f, 8, {ui_dialogs::globals::MESSAGE_DIALOG, 0, 0, 0}));
            SU_TRY(enter(25, f, 9));
            return leave();
        }
    }
    SU_TRY(psp_call_site(data_progress::CLOSE_NOTICE, f, 10, {data_progress::globals::NOTICE_PANEL, 0, 0, 0}));
    SU_TRY(show(ui_dialogs::NOTICE_E59D4, f, 11));
    SU_TRY(enter(28, f, 12));
    leave();
}

void psp_func_0002065C() {
    constexpr uint32_t f = 0x2065C;
    SU_WAIT(f, 1);
    SU_TRY(psp_call_site(data_tables::SECOND_RECORD_COUNT, f, 2, {data_tables::globals::GAME_DATABASE, 0, 0, 0}));
    // The extra notice appears only when the count is zero; state 27 waits in either case and
    // passes at once if no dialog is open.
    if (psp_v0() == 0) SU_TRY(show(ui_dialogs::NOTICE_E6150, f, 3));
    SU_TRY(enter(27, f, 4));
    leave();
}

void psp_func_000206A8() {
    SU_WAIT(0x206A8, 1);
    SU_TRY(flag_test(0x206A8, 2));
    leave();
}

void psp_func_0002070C() {
    constexpr uint32_t f = 0x2070C;
    SU_TRY(psp_call_site(data_tables::LOAD_RECORD_SET_STEP, f, 1, {data_tables::globals::GAME_DATABASE, 1, 0, 0}));
    // Copied before the status call overwrites v0. The load step runs even while the dialog is
    // open, and the set is released only when both have reached zero.
    const uint32_t loading = psp_v0();
    SU_TRY(dialog_status(f, 2));
    if (psp_v0() != 0 || loading != 0) return leave();
    SU_TRY(psp_call_site(data_tables::RELEASE_RECORD_SET, f, 3, {data_tables::globals::GAME_DATABASE, 0, 0, 0}));
    SU_TRY(show(ui_dialogs::QUESTION_YES_E5FC4, f, 4));
    SU_TRY(enter(21, f, 5));
    leave();
}

void psp_func_00020770() {
    constexpr uint32_t f = 0x20770;
    SU_WAIT(f, 1);
    // Reached when the load finished but the stick was gone: this tells the player, then state 28
    // releases the set and offers it again.
    SU_TRY(show(ui_dialogs::NOTICE_E6118, f, 2));
    SU_TRY(enter(28, f, 3));
    leave();
}

void psp_func_000207AC() {
    SU_TRY(show(ui_dialogs::QUESTION_E5A40, 0x207AC, 1));
    SU_TRY(enter(19, 0x207AC, 2));
    leave();
}

void psp_func_000207D4() {
    constexpr uint32_t f = 0x207D4;
    SU_WAIT(f, 1);
    SU_POWER(f, 2);
    if (power) {
        // A power event asks the question again in the same state, so the flags change only on a
        // real answer.
        SU_TRY(show(ui_dialogs::QUESTION_E5A40, f, 3));
        return leave();
    }
    SU_ANSWER(f, 4);
    // Yes sets the masked flags and every other answer clears them; both then go to the final
    // state.
    SU_TRY(save_flags(yes ? 1 : 0, f, 5));
    SU_TRY(enter(30, f, 6));
    leave();
}

// ---- state 30: settings and the hand-over ------------------------------------------------------------------
namespace {
uint32_t volume(uint32_t option, uint32_t scale) {
    // Scales an option to a byte, rounding down: with scale 102 the options 0 to 3 give 25, 51, 76
    // and 102, and with 52 they give 13, 26, 39 and 52.
    return (uint32_t)((int32_t)((option + 1) * scale) / 4) & 0xFF;
}
} // namespace

void psp_func_000208A0() {
    constexpr uint32_t f = 0x208A0;
    const bool loaded = psp_read8(self() + SU_LOADED) != 0;
    // The progress flag is made to follow SU_LOADED in both directions, so an old value cannot
    // outlast a start without a loaded save.
    SU_TRY(psp_call_site(loaded ? data_progress::SET_FLAG : data_progress::CLEAR_FLAG, f, loaded ? 2 : 1,
                         {data_progress::globals::PROGRESS_MODEL, FLAG_LOADED, 0, 0}));
    SU_TRY(psp_call_site(shell::SET_SAVE_NAMES, f, 3, {shell::globals::GAME_APP, 0, 0, 0}));
    psp_write8(data_progress::globals::VOLUMES, volume(psp_read32(data_progress::globals::SCRIPT_VAR_134), 102));
    psp_write8(data_progress::globals::SAVE_VOLUME1, volume(psp_read32(data_progress::globals::SCRIPT_VAR_135), 52));
    psp_write8(data_progress::globals::SYSTEM_VOLUME, volume(psp_read32(data_progress::globals::SCRIPT_VAR_136), 102));
    // The request comes last, after the flag, the save names and all three volumes are in place
    // for the next scene.
    SU_TRY(psp_call_site(shell::REQUEST_SCENE, f, 4, {shell::globals::SCENE_HOLDER, 7, 0, 0}));
    leave();
}

#undef SU_TRY
#undef SU_WAIT
#undef SU_POWER
#undef SU_ANSWER
