// Menu screen 3's construction, destruction and initialisation.
#include "guest/menus/screen3/screen3.h"
#include "guest/crt/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/inline/exports.h"
#include "guest/play/context/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

// Constructor: a0 the 0x4D0-byte block; v0 = a0.
void psp_func_00055B6C() {
    constexpr uint32_t fn = 0x55B6C;
    uint32_t* r = psp_cpu.gpr;
    // Both are held in host locals since the calls below reuse a0 and ra; the method opens no
    // guest frame and returns through this copy.
    const uint32_t self = r[PSP_A0], ra = r[PSP_RA];
    // The base class table is in place while the base fields are set up, and this screen's own
    // table replaces it before its own fields are written.
    psp_write32(self + ui_screens::menu_screen::VTABLE, ui_screens::menu_screen::BASE_CLASS_TABLE);
    psp_write16(self + ui_screens::menu_screen::ARENA, 0);
    psp_write32(self + ui_screens::menu_screen::LAYERS, 0);
    psp_set_args6(self + ui_screens::menu_screen::STEP, 0, 8);
    if (psp_call_fn_site(psp_import_000E4838, fn, 1)) return;
    psp_set_args6(self + ui_screens::menu_screen::STEP_COUNT, 0, 8);
    if (psp_call_fn_site(psp_import_000E4838, fn, 2)) return;
    psp_write32(self + ui_screens::menu_screen::PAGE, 0);
    psp_write16(self + ui_screens::menu_screen::SETTLE, 0);
    psp_write32(self + ui_screens::menu_screen::STEP_COUNT, 0);
    psp_write32(self + ui_screens::menu_screen::VTABLE, M3_VTABLE);
    psp_write16(self + M3S_COLUMN, 0);
    psp_write8(self + M3S_PICK_STAGE, 0);
    psp_write8(self + M3S_TOGGLE, 0);
    psp_write16(self + M3S_ROW_CURSOR, 0);
    psp_write8(self + M3S_MOVED, 0);
    psp_write8(self + M3S_SETTLE, 0xFF);
    psp_set_args6(self + M3S_PLAY);
    if (psp_call_site(play_context::TIMELINE_CTOR, fn, 3)) return;
    // Copies the constant row counts into the object, one halfword per column.
    for (uint32_t c = 0; c < M3_COLUMNS; ++c) psp_write16(self + M3S_ROW_COUNTS + 2 * c, M3_ROW_COUNTS[c]);
    for (uint32_t k = 0; k < 4; ++k) psp_write32(self + M3S_COLOURS + 4 * k, M3_COLOUR_WORDS[k]);
    // The calls above may have changed v0, so the result is set last.
    r[PSP_V0] = self;
    psp_return_to(ra);
}

// Deleting destructor: a0 the screen (0: nothing), a1 flags (bit 0 frees).
void psp_func_00055C70() {
    constexpr uint32_t fn = 0x55C70;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t self = r[PSP_A0], flags = r[PSP_A1], ra = r[PSP_RA];
    if (self != 0) {
        // Teardown runs in the reverse order of construction: own table, embedded timeline, then
        // the base class table.
        psp_write32(self + ui_screens::menu_screen::VTABLE, M3_VTABLE);
        // The timeline lies inside the screen's block, so it gets flags 2, with bit 0 clear; that
        // is the bit which in this destructor asks for the memory to be freed.
        psp_set_args6(self + M3S_PLAY, 2);
        if (psp_call_site(play_context::TIMELINE_DELETE, fn, 1)) return;
        psp_write32(self + ui_screens::menu_screen::VTABLE, ui_screens::menu_screen::BASE_CLASS_TABLE);
        // Flags 3 destroys and frees, flags 2 only destroys, leaving the block to its owner.
        if (flags & 1) {
            psp_set_args6(sys::globals::HEAP, self);
            if (psp_call_site(sys::HEAP_DELETE, fn, 2)) return;
        }
    }
    psp_return_to(ra);
}

// The entries in which this screen does nothing: no register changes.
void psp_func_00055E5C() { psp_return(); }

namespace {

// The current scene's entry 6 (its bundle source), a1 = 0.
bool scene_source(uint32_t fn, uint32_t site) {
    // A virtual call done by hand. The table pointer is at scene + 40 and entries are 8 bytes, so
    // entry 6 is at 48: a signed 16-bit adjustment added to the scene pointer, then the function
    // address at 52.
    const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
    const uint32_t vtable = psp_read32(scene + 40);
    psp_set_args6(scene + psp_s16(psp_read16(vtable + 48)), 0);
    return psp_call_site(psp_read32(vtable + 52), fn, site);
}

} // namespace

// Initialisation: a0 the screen, a1 arena id, a2 layer manager, a3 page.
void psp_func_00055CDC() {
    constexpr uint32_t fn = 0x55CDC;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t self = r[PSP_A0], ra = r[PSP_RA];
    // Taken out of a2 and a3 before the first call, whose arguments overwrite these registers.
    const uint32_t lm = r[PSP_A2], page = r[PSP_A3];
    psp_write16(self + ui_screens::menu_screen::ARENA, r[PSP_A1] & 0xFFFF);
    psp_write32(self + ui_screens::menu_screen::LAYERS, lm);
    psp_write32(self + ui_screens::menu_screen::PAGE, page);
    psp_set_args6(page, M3_LIST_ROWS);
    if (psp_call_site(ui_windows::CREATE_DYNAMIC_CUES, fn, 1)) return;
    if (scene_source(fn, 2)) return;
    // A scene without a bundle source answers 0 and the bundle is loaded by name alone. Otherwise
    // the scene is asked a second time, and it is that second answer which is passed to the
    // loader.
    if (psp_v0() == 0) {
        psp_set_args6(lm, 0, M3_BUNDLE_NAME, M3_BUNDLE_VALUE, 0);
        if (psp_call_site(ui_layers::LOAD_BUNDLE, fn, 3)) return;
    } else {
        if (scene_source(fn, 4)) return;
        psp_set_args6(lm, psp_v0(), 0, M3_BUNDLE_NAME, M3_BUNDLE_VALUE, 0);
        if (psp_call_site(ui_layers::LOAD_BUNDLE_FROM, fn, 5)) return;
    }
    psp_set_args6(flow::globals::FLOW_CONTROLLER);
    if (psp_call_site(data_commands::CURRENT_STEP_KEY, fn, 6)) return;
    const uint32_t progress = psp_v0();
    psp_write32(self + M3S_PROGRESS, progress);
    // The layout build passes this field to its first call and also reads the layer manager and
    // page stored above, so initialisation has to come before it.
    psp_write32(self + M3S_SELECTION, psp_read32(data_progress::globals::SCRIPT_VAR_87));
    psp_set_args6(M3_FORMAT_PROGRESS, progress);
    if (psp_call_site(crt::PRINTF, fn, 7)) return;
    psp_set_args6(M3_FORMAT_SELECTION, psp_read32(self + M3S_SELECTION));
    if (psp_call_site(crt::PRINTF, fn, 8)) return;
    psp_set_args6(page, M3_TEXT_ITEMS, M3_TEXT_ITEMS);
    if (psp_call_site(ui_screens::ITEM_TABLES, fn, 9)) return;
    psp_set_args6(page);
    if (psp_call_site(ui_list_sources::SOURCE0_CREATE, fn, 10)) return;
    psp_write32(self + M3S_LOAD_STEP, 0);
    // Both pick slots start empty: NO_ITEM as id and PAIR_VALUE_NONE as kind, the same pair of
    // values the slot update writes for row 0.
    psp_write32(self + M3S_PICK_IDS, data_progress::progress_model::NO_ITEM);
    psp_write32(self + M3S_PICK_IDS + 4, data_progress::progress_model::NO_ITEM);
    psp_write32(self + M3S_PICK_KINDS, data_progress::progress_model::PAIR_VALUE_NONE);
    psp_write32(self + M3S_PICK_KINDS + 4, data_progress::progress_model::PAIR_VALUE_NONE);
    // This clear comes after the fields above are set, so a field moved into its range would lose
    // the value given to it earlier in this method.
    psp_set_args6(self + M3S_CLEAR_FROM, 0, M3S_CLEAR_BYTES);
    if (psp_call_site(crt::MEMSET, fn, 11)) return;
    psp_set_args6(self + ui_screens::menu_screen::STEP, 0, 0);
    if (psp_call_site(inlined::STEP2_SET, fn, 12)) return;
    psp_return_to(ra);
}
