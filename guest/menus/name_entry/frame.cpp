// The name-entry screen's per-frame method: loading, settling after each
// keyboard start, the wait for the keyboard and the table files, the check,
// the confirmation and message dialogs, the stores by mode and the exit.
#include "guest/menus/name_entry/name_entry.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/shell/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/text/exports.h"

namespace {

// The method's 32-byte frame: the network address buffer at sp+16, s0 (the
// screen) at sp+24, ra at sp+28. The dialog-and-exit block and the common
// return run in it.
constexpr uint32_t kFrame = 32, kAddress = 16, kSaveAt = 24, kRaAt = 28;
// Guest addresses that go with each call together with a running site number. The dialog and exit
// block counts its sites afresh under kStates, so the two counters must not be mixed.
constexpr uint32_t kMethod = 0x555F4, kStates = 0x55964, kReturn = 0x55B44;

// site is taken by reference, so the numbering goes on in the caller after this call. Adding or
// reordering calls shifts the numbers of those that follow.
bool set_state(uint32_t self, uint32_t s, uint32_t fn, uint32_t& site) {
    psp_set_args(self + ui_screens::menu_screen::STEP, 0, s);
    return psp_call_site(inlined::STEP2_SET, fn, ++site);
}

// Every retry comes through here: the keyboard is started, the countdown is refilled and the state
// goes back to NES_SETTLING, from which the method reaches the keyboard wait again.
bool restart_keyboard(uint32_t self, uint32_t fn, uint32_t& site) {
    psp_set_args(self);
    if (psp_call_fn_site(psp_func_0005527C, fn, ++site)) return true;
    psp_write32(self + NES_COUNTDOWN, NES_SETTLE_FRAMES);
    return set_state(self, NES_SETTLING, fn, site);
}

// Copies the keyboard's text, its zero unit included, into a field of
// `cap` bytes. A count past the field copies what fits and ends it there.
bool copy_text(uint32_t dst, uint32_t cap, uint32_t fn, uint32_t& site) {
    const int32_t n = (int32_t)psp_read32(ui_dialogs::globals::KEYBOARD_LENGTH);
    // The count is in 16-bit units, so 5 units give 12 bytes with the zero unit. A count of -1
    // gives 0 bytes and passes the check below as an empty copy.
    uint32_t bytes = 2u * (uint32_t)n + 2u;
    bool cut = false;
    // The field keeps its old contents, and false lets the caller carry on with its next state as
    // after a normal copy.
    if (n < -1) {
        ne_guard(NE_GUARD_LONG_TEXT, "a negative keyboard unit count");
        return false;
    }
    // One unit is kept for the end. For a field of 24 bytes the limit is 11 units: a count of 12
    // copies 22 bytes and the zero goes to offset 22.
    if (n > (int32_t)(cap / 2 - 1)) {
        ne_guard(NE_GUARD_LONG_TEXT, "a keyboard text longer than its field");
        bytes = cap - 2;
        cut = true;
    }
    psp_set_args(dst, ui_dialogs::globals::KEYBOARD_OUTPUT, bytes);
    if (psp_call_fn_site(psp_import_000E4840, fn, ++site)) return true;
    if (cut) psp_write16(dst + cap - 2, 0);
    return false;
}

// State 2: the keyboard's outcome, once it and both table files are there.
bool keyboard_state(uint32_t self, uint32_t& site) {
    constexpr uint32_t fn = kMethod;
    psp_set_args(ui_dialogs::globals::KEYBOARD);
    if (psp_call_site(ui_dialogs::KEYBOARD_DONE, fn, ++site)) return true;
    // The keyboard and the two files are polled in turn. The first one not ready ends the step
    // with the state unchanged, so the whole chain is asked again next frame.
    if (psp_v0() == 0) return false;
    psp_set_args(files_manager::globals::FILE_MANAGER, psp_read32(self + NES_REQUEST_A));
    if (psp_call_site(files_manager::STATUS, fn, ++site)) return true;
    if (psp_v0() == 0) return false;
    psp_set_args(files_manager::globals::FILE_MANAGER, psp_read32(self + NES_REQUEST_B));
    if (psp_call_site(files_manager::STATUS, fn, ++site)) return true;
    if (psp_v0() == 0) return false;
    psp_set_args(files_manager::globals::FILE_MANAGER, psp_read32(self + NES_REQUEST_A));
    if (psp_call_site(files_manager::DATA, fn, ++site)) return true;
    // Kept in a local because the next call overwrites v0.
    const uint32_t d1 = psp_v0();
    psp_set_args(files_manager::globals::FILE_MANAGER, psp_read32(self + NES_REQUEST_B));
    if (psp_call_site(files_manager::DATA, fn, ++site)) return true;
    psp_set_args(d1, psp_v0());
    // Both tables are installed before the text is checked, stored or read as a code.
    if (psp_call_site(crt::INSTALL_CONVERSION, fn, ++site)) return true;
    psp_set_args(0);
    if (psp_call_site(shell::POWER_EVENT, fn, ++site)) return true;
    // A result of 1 discards what was typed and starts the keyboard again, before any store is
    // made.
    if (psp_v0() == 1) return restart_keyboard(self, fn, site);
    // An empty text, or a negative count, leaves through NES_EXIT with nothing stored. That exit
    // passes the same code as a completed entry.
    if ((int32_t)psp_read32(ui_dialogs::globals::KEYBOARD_LENGTH) <= 0) return set_state(self, NES_EXIT, fn, site);
    const uint32_t mode = psp_read32(self + NES_MODE);
    // Mode 1 skips the text check; the other modes must pass it before anything is stored or
    // confirmed.
    if (mode != 1) {
        psp_set_args(self, ui_dialogs::globals::KEYBOARD_OUTPUT);
        if (psp_call_fn_site(psp_func_0005539C, fn, ++site)) return true;
        // Zero means the text was refused. The notice is opened here, and NES_REJECTED waits for
        // it to close before restarting the keyboard.
        if (psp_v0() == 0) {
            psp_set_args(ui_dialogs::globals::MESSAGE_DIALOG);
            if (psp_call_site(ui_dialogs::NOTICE_E5F7C, fn, ++site)) return true;
            return set_state(self, NES_REJECTED, fn, site);
        }
    }
    if (mode == 1) {
        if (copy_text(shell::globals::CODE_TEXT, shell::game_object::CODE_TEXT_SIZE, fn, site)) return true;
        psp_set_args(shell::globals::GAME_APP);
        // Runs after the copy, as the code it reads is the text just stored.
        if (psp_call_site(ui_text::READ_CODE, fn, ++site)) return true;
    } else if (mode == 3) {
        const uint32_t i = psp_read32(self + NES_RECORD);
        // The index is used to compute the address of a record, so it must be below COUNT. A bad
        // one skips the store, and the screen still exits.
        if (i >= data_progress::progress_record::COUNT) {
            ne_guard(NE_GUARD_RECORD_INDEX, "a record index outside the progress records");
        } else if (copy_text(data_progress::globals::PROGRESS_RECORDS + data_progress::progress_record::SIZE * i,
                             data_progress::progress_record::NAME_SIZE, fn, site)) {
            return true;
        }
    } else if (mode == 2) {
        if (copy_text(data_progress::globals::SAVE_NAME_FIELD, data_progress::save_block::NAME_FIELD_SIZE, fn, site))
            return true;
    } else if (mode == 0) {
        // Mode 0 stores nothing yet: the name is written in NES_CONFIRM after the question has
        // been answered.
        psp_set_args(ui_dialogs::globals::MESSAGE_DIALOG);
        if (psp_call_site(ui_dialogs::QUESTION_YES_E5FA0, fn, ++site)) return true;
        return set_state(self, NES_CONFIRM, fn, site);
    }
    // Reached by modes 1, 2 and 3 after their store, and by an unlisted mode with nothing stored.
    return set_state(self, NES_EXIT, fn, site);
}

// States 6, 7, 3 and 4 (s0 the screen, state in a1); false when the method
// goes on to its common return.
bool other_states(uint32_t self, uint32_t state) {
    constexpr uint32_t fn = kStates;
    uint32_t site = 0;
    uint32_t* r = psp_cpu.gpr;
    if (state == NES_CONFIRM) {
        psp_set_args(ui_dialogs::globals::MESSAGE_DIALOG);
        if (psp_call_site(ui_dialogs::MSG_DIALOG_STATUS, fn, ++site)) return true;
        // A nonzero status keeps the state as it is, so the dialog is polled once per frame until
        // it reads 0.
        if (psp_v0() != 0) return false;
        psp_set_args(0);
        if (psp_call_site(shell::POWER_EVENT, fn, ++site)) return true;
        if (psp_v0() == 1 && restart_keyboard(self, fn, site)) return true;
        psp_set_args(ui_dialogs::globals::MESSAGE_DIALOG);
        if (psp_call_site(ui_dialogs::MSG_DIALOG_BUTTON, fn, ++site)) return true;
        // Any answer other than button 1 goes back to the keyboard, and the saved name stays as it
        // was.
        if (psp_v0() != 1) return restart_keyboard(self, fn, site);
        if (copy_text(data_progress::globals::SAVE_PLAYER_NAME, data_progress::save_block::PLAYER_NAME_SIZE, fn, site))
            return true;
        // The buffer lies in the method's own frame between sp+16 and the saved s0 at sp+24, which
        // leaves 8 bytes for it.
        const uint32_t buffer = r[PSP_SP] + kAddress;
        psp_set_args(buffer);
        if (psp_call_fn_site(psp_import_000E4588, fn, ++site)) return true;
        psp_set_args(data_progress::globals::PROGRESS_MODEL);
        if (psp_call_site(data_tables::LOCAL_PROFILE, fn, ++site)) return true;
        // Held in a local, since both copies below need the profile and the first one overwrites
        // v0.
        const uint32_t profile = psp_v0();
        psp_set_args(profile + data_progress::profile_record::ADDRESS, buffer,
                     data_progress::profile_record::ADDRESS_SIZE);
        if (psp_call_fn_site(psp_import_000E4840, fn, ++site)) return true;
        // Copies the whole field from the saved name, so it must follow copy_text; the profile and
        // the save then hold the same bytes.
        psp_set_args(profile, data_progress::globals::SAVE_PLAYER_NAME, data_progress::save_block::PLAYER_NAME_SIZE);
        if (psp_call_fn_site(psp_import_000E4840, fn, ++site)) return true;
        return set_state(self, NES_EXIT, fn, site);
    }
    if (state == NES_REJECTED) {
        psp_set_args(ui_dialogs::globals::MESSAGE_DIALOG);
        if (psp_call_site(ui_dialogs::MSG_DIALOG_STATUS, fn, ++site)) return true;
        if (psp_v0() != 0) return false;
        return restart_keyboard(self, fn, site);
    }
    if (state == NES_EXIT || state == NES_EXIT_2) {
        // Read before the exit call, because the screen's fields must not be touched after it.
        const uint32_t page = psp_read32(self + ui_screens::menu_screen::PAGE);
        psp_set_args(files_manager::globals::FILE_MANAGER, psp_read32(self + NES_REQUEST_B));
        if (psp_call_site(files_manager::CLOSE, fn, ++site)) return true;
        psp_set_args(files_manager::globals::FILE_MANAGER, psp_read32(self + NES_REQUEST_A));
        if (psp_call_site(files_manager::CLOSE, fn, ++site)) return true;
        // The two exit states share the file closing and differ in the code passed on: 1 for
        // NES_EXIT, 2 for NES_EXIT_2.
        psp_set_args(page, state == NES_EXIT ? 1 : 2, 0);
        if (psp_call_site(ui_screens::SCREEN_EXIT, fn, ++site)) return true;
        // The screen is gone: nothing of it is read again.
    }
    return false;
}

// Pops the frame pushed at the method's start. It must run exactly once on each path that ends
// normally, and not at all after a call that returned true.
void finish() {
    psp_frame_leave(kFrame, 1, kSaveAt, kRaAt);
    psp_return();
}

} // namespace

// The per-frame method: a0 the screen.
void psp_func_000555F4() {
    constexpr uint32_t fn = kMethod;
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kFrame, 1, kSaveAt, kRaAt);
    const uint32_t self = r[PSP_A0];
    r[PSP_S0] = self;
    const uint32_t layers = psp_read32(self + ui_screens::menu_screen::LAYERS);
    // Without a layer manager the screen has nothing to step, so it just returns.
    if (layers == 0) {
        finish();
        return;
    }
    uint32_t site = 0;
    const uint32_t state = psp_read32(self + ui_screens::menu_screen::STEP);
    if (state == NES_LOADING) {
        psp_set_args(layers);
        if (psp_call_site(ui_layers::LOADING, fn, ++site)) return;
        if (psp_v0() != 0) {
            finish();
            return;
        }
        psp_set_args(self);
        if (psp_call_fn_site(psp_func_0005527C, fn, ++site)) return;
        psp_write32(self + NES_COUNTDOWN, NES_SETTLE_FRAMES);
        // The table files are requested once, here and not in restart_keyboard, so the requests
        // survive each retry and are closed in the exit states.
        psp_set_args(files_manager::globals::FILE_MANAGER, NE_TABLE_PATH_A, 1, 0);
        if (psp_call_site(files_manager::OPEN_PATH, fn, ++site)) return;
        psp_write32(self + NES_REQUEST_A, psp_v0());
        psp_set_args(files_manager::globals::FILE_MANAGER, NE_TABLE_PATH_B, 1, 0);
        if (psp_call_site(files_manager::OPEN_PATH, fn, ++site)) return;
        psp_write32(self + NES_REQUEST_B, psp_v0());
        psp_set_args(self + ui_screens::menu_screen::STEP, 0);
        if (psp_call_site(inlined::STEP2_ADVANCE, fn, ++site)) return;
    } else if (state == NES_SETTLING) {
        // Decrements before testing, so a count of N waits N frames and moves on in the next one.
        // The keyboard is not polled until then.
        const int32_t left = (int32_t)psp_read32(self + NES_COUNTDOWN) - 1;
        psp_write32(self + NES_COUNTDOWN, (uint32_t)left);
        if (left < 0) {
            psp_set_args(layers, 0);
            if (psp_call_site(ui_layers::SET_FLOW_KEY, fn, ++site)) return;
            psp_set_args(self + ui_screens::menu_screen::STEP, 0);
            if (psp_call_site(inlined::STEP2_ADVANCE, fn, ++site)) return;
        }
    } else if (state == NES_KEYBOARD) {
        if (keyboard_state(self, site)) return;
    } else {
        r[PSP_A0] = 6;
        // The block below takes the state from a1 and the screen from s0, so both must be set
        // before it is entered.
        r[PSP_A1] = state;
        // The block runs in the frame pushed above and pops it itself. Calling finish() here as
        // well would pop it twice.
        psp_func_00055964();
        return;
    }
    finish();
}

// The dialog and exit states: s0 the screen, a1 its state, in the method's frame.
void psp_func_00055964() {
    // True means a call ended the step early, so the frame must be left alone.
    if (other_states(psp_cpu.gpr[PSP_S0], psp_cpu.gpr[PSP_A1])) return;
    finish();
}

// The common return: pops the method's frame.
void psp_func_00055B44() { finish(); }

// Each address in NE_FRAME_PIECES gets a function that just reports itself to
// psp_unresumable_entry: these points inside the method cannot be entered on their own.
#define NE_PIECE_STUB(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }
NE_FRAME_PIECES(NE_PIECE_STUB)
#undef NE_PIECE_STUB
