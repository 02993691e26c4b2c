// The name-entry screen's construction, destruction and init, and the start
// of the on-screen keyboard on the initial text of the screen's mode.
#include "guest/menus/name_entry/name_entry.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

// Constructor: a0 the 0x38-byte block; v0 = a0.
void psp_func_00055174() {
    constexpr uint32_t fn = 0x55174;
    uint32_t* r = psp_cpu.gpr;
    // Both values are held in host locals because the calls below may change the guest registers;
    // the return at the end needs the ra found on entry.
    const uint32_t self = r[PSP_A0], ra = r[PSP_RA];
    psp_write32(self + ui_screens::menu_screen::VTABLE, ui_screens::menu_screen::BASE_CLASS_TABLE);
    psp_write16(self + ui_screens::menu_screen::ARENA, 0);
    psp_write32(self + ui_screens::menu_screen::LAYERS, 0);
    psp_set_args(self + ui_screens::menu_screen::STEP, 0, 8);
    // A true result means an unwind is passing through, so the function leaves at once, without
    // setting v0 or returning to ra. The other calls in these functions follow the same rule.
    if (psp_call_fn_site(psp_import_000E4838, fn, 1)) return;
    psp_set_args(self + ui_screens::menu_screen::STEP_COUNT, 0, 8);
    if (psp_call_fn_site(psp_import_000E4838, fn, 2)) return;
    psp_write32(self + ui_screens::menu_screen::PAGE, 0);
    psp_write16(self + ui_screens::menu_screen::SETTLE, 0);
    psp_write32(self + ui_screens::menu_screen::STEP_COUNT, 0);
    // Written last, over the base class table stored at the top: until the fields are set, the
    // object counts as a plain base screen.
    psp_write32(self + ui_screens::menu_screen::VTABLE, NE_VTABLE);
    r[PSP_V0] = self;
    psp_return_to(ra);
}

// Deleting destructor: a0 the screen (0: nothing), a1 flags (bit 0 frees).
void psp_func_000551E4() {
    constexpr uint32_t fn = 0x551E4;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t self = r[PSP_A0], flags = r[PSP_A1], ra = r[PSP_RA];
    if (self != 0) {
        // The reverse of the constructor: the object falls back to the base class table before its
        // memory can be freed.
        psp_write32(self + ui_screens::menu_screen::VTABLE, ui_screens::menu_screen::BASE_CLASS_TABLE);
        if (flags & 1) {
            psp_set_args(sys::globals::HEAP, self);
            if (psp_call_site(sys::HEAP_DELETE, fn, 1)) return;
        }
    }
    // v0 is the address passed in, even when the block has just been freed, so after flags bit 0
    // it must not be used to reach the object.
    r[PSP_V0] = self;
    psp_return_to(ra);
}

// Init: a0 the screen, a1 arena id, a2 layer manager, a3 page. The mode and
// the record index are the script's words as they are now.
void psp_func_00055220() {
    constexpr uint32_t fn = 0x55220;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t self = r[PSP_A0], ra = r[PSP_RA];
    psp_write16(self + ui_screens::menu_screen::ARENA, r[PSP_A1] & 0xFFFF);
    psp_write32(self + ui_screens::menu_screen::LAYERS, r[PSP_A2]);
    psp_write32(self + ui_screens::menu_screen::PAGE, r[PSP_A3]);
    psp_write32(self + NES_COUNTDOWN, 0);
    // Keyboard start reads these two copies, so a later change of the script's words does not
    // switch the text a screen in progress edits.
    psp_write32(self + NES_MODE, psp_read32(data_progress::globals::SCRIPT_VAR_0));
    psp_write32(self + NES_RECORD, psp_read32(data_progress::globals::SCRIPT_VAR_1));
    psp_set_args(self + ui_screens::menu_screen::STEP, 0, NES_LOADING);
    if (psp_call_site(inlined::STEP2_SET, fn, 1)) return;
    psp_return_to(ra);
}

void psp_func_00055274() { psp_return(); }

// Keyboard start: a0 the screen. Modes 1 and any outside 0..4 start nothing.
void psp_func_0005527C() {
    constexpr uint32_t fn = 0x5527C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t self = r[PSP_A0], ra = r[PSP_RA];
    const uint32_t mode = psp_read32(self + NES_MODE);
    if (mode == 4) {
        psp_set_args(ui_dialogs::globals::KEYBOARD, 4, shell::globals::CODE_TEXT);
        if (psp_call_site(ui_dialogs::KEYBOARD_START, fn, 1)) return;
        // Set only in mode 4, and only once the keyboard start has come back without an unwind.
        psp_write32(data_progress::globals::SCRIPT_VAR_208, 3);
    } else if (mode == 3) {
        // The text is edited in the record chosen at init: index 2 gives the address
        // PROGRESS_RECORDS + 2 * SIZE, the third record.
        psp_set_args(ui_dialogs::globals::KEYBOARD, 3,
                     data_progress::globals::PROGRESS_RECORDS +
                         data_progress::progress_record::SIZE * psp_read32(self + NES_RECORD));
        if (psp_call_site(ui_dialogs::KEYBOARD_START, fn, 2)) return;
    } else if (mode == 2) {
        psp_set_args(ui_dialogs::globals::KEYBOARD, 2, data_progress::globals::SAVE_NAME_FIELD);
        if (psp_call_site(ui_dialogs::KEYBOARD_START, fn, 3)) return;
    } else if (mode == 0) {
        // Mode 0 has no fixed address for its text. Three calls are chained through v0: the name's
        // hash, then the text found under that hash, then the keyboard on that text. Each v0 must
        // be read before the next call replaces it.
        psp_set_args(NE_NAME_STRING, 0xFFFFFFFFu);
        if (psp_call_site(sys::NAME_HASH, fn, 4)) return;
        psp_set_args(ui_dialogs::globals::RESOURCE_CACHE, 0, psp_v0());
        if (psp_call_site(ui_dialogs::FIND_TEXT, fn, 5)) return;
        psp_set_args(ui_dialogs::globals::KEYBOARD, 0, psp_v0());
        if (psp_call_site(ui_dialogs::KEYBOARD_START, fn, 6)) return;
    }
    psp_return_to(ra);
}

// Gives each piece address in the list a body that only reports the entry. The same list declares
// the pieces in the header and registers them in the table, so an address added there needs no
// further edit.
#define NE_PIECE_STUB(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }
NE_KEYBOARD_PIECES(NE_PIECE_STUB)
#undef NE_PIECE_STUB
