// The screen object: construction, the deleting destructor, the set-up that
// starts the loads, and the release that has nothing to release.
#include "guest/menus/screen9/screen9.h"
#include "guest/menus/scene_package.h"
#include "guest/data/tables/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

using namespace ms9;

// Takes the memory in a0 and returns the same address in v0. Call sites are numbered in order
// through c.site, by hand for the first two calls and by psp_call_next after them.
void psp_func_0005D664() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0];
    PspCallSites c{F_CTOR};
    psp_write32(obj + ui_screens::menu_screen::VTABLE, ui_screens::menu_screen::BASE_CLASS_TABLE);
    psp_write16(obj + ui_screens::menu_screen::ARENA, 0);
    psp_write32(obj + ui_screens::menu_screen::LAYERS, 0);
    psp_set_arg_list({obj + STEP, 0, 8});
    if (psp_call_fn_site(psp_import_000E4838, F_CTOR, ++c.site)) return;
    psp_set_arg_list({obj + STEP + 8, 0, 8});
    if (psp_call_fn_site(psp_import_000E4838, F_CTOR, ++c.site)) return;
    psp_write32(obj + ui_screens::menu_screen::PAGE, 0);
    psp_write16(obj + DELAY, 0);
    // The screen's own table replaces the base one only after the base fields are set; the
    // destructor goes the other way and puts the base table back.
    psp_write32(obj + ui_screens::menu_screen::VTABLE, VT);
    if (psp_call_next(inlined::STORE_ZERO_WORD, c, {obj + REDRAW_FLAGS})) return;
    for (uint32_t f : {REDRAW_DELAY_A, REDRAW_DELAY_B, STEP_COUNT, REPEAT_BLOCK}) psp_write16(obj + f, 0);
    psp_write8(obj + LIST_PAGE, 0);
    psp_write32(obj + PAGE_REDRAW_TIMER, 0xFFFFFFFFu);
    for (uint32_t f : {ITEM_INDEX, LIST_CURSOR, ITEM_RECORD_ID}) psp_write32(obj + f, 0);
    // With LIST_COUNT at 0, Down and TRIANGLE do nothing on the list page until entries exist.
    for (uint32_t f : {LIST_TOP, LIST_COUNT, PLAY_MODE, PLAYBACK, OPTION_CHOICE}) psp_write16(obj + f, 0);
    psp_write32(obj + SAVED_VALID, 0);
    for (uint32_t f : {SAVED_COUNT, SAVED_CURSOR, SAVED_TOP}) psp_write16(obj + f, 0);
    psp_write32(obj + SNAPSHOT_OFF, 0);
    // Reads back as -1, the idle value that SQUARE checks before it arms the stop countdown.
    psp_write16(obj + STOP_TIMEOUT, 0xFFFF);
    r[PSP_V0] = obj;
    psp_return_to(ra);
}

void psp_func_0005D730() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0], flags = r[PSP_A1];
    // A null object is accepted and skipped. Otherwise bit 0 of a1 decides whether the memory goes
    // back to the heap; without it only the class table is reset and the caller keeps the memory.
    if (obj != 0) {
        psp_write32(obj + ui_screens::menu_screen::VTABLE, ui_screens::menu_screen::BASE_CLASS_TABLE);
        if (flags & 1) {
            psp_set_arg_list({sys::globals::HEAP, obj});
            if (psp_call_site(sys::HEAP_DELETE, F_DTOR, 1)) return;
        }
    }
    psp_return_to(ra);
}

void psp_func_0005D76C() {
    uint32_t* r = psp_cpu.gpr;
    // a3 is copied before the first guest call, because argument registers do not survive calls.
    // a1 and a2 are stored in the object for the same reason, and later steps read the manager and
    // page back from there.
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0], page = r[PSP_A3];
    PspCallSites c{F_INIT};
    psp_write16(obj + ui_screens::menu_screen::ARENA, r[PSP_A1]);
    psp_write32(obj + ui_screens::menu_screen::LAYERS, r[PSP_A2]);
    psp_write32(obj + ui_screens::menu_screen::PAGE, page);
    if (psp_call_next(ui_windows::CREATE_DYNAMIC_CUES, c, {page, 20})) return;
    psp_write32(data_progress::globals::SCRIPT_VAR_189, 0);
    const uint32_t manager = psp_read32(obj + ui_screens::menu_screen::LAYERS);
    // Set on the manager before the layout load below, which is given the same manager.
    psp_write8(manager + ui_layers::ui_layer_manager::LOAD_OPTION, 1);
    if (menu_load_layout(c.fn, c.site, manager, BUNDLE_NAME)) return;
    if (psp_call_next(ui_screens::ITEM_TABLES, c, {psp_read32(obj + ui_screens::menu_screen::PAGE), 39, 39})) return;
    psp_write32(obj + SOUND_EVENTS, play_params::globals::SOUND_EVENTS);
    if (psp_call_next(data_tables::OPEN_PLAY_FILES, c, {data_tables::globals::GAME_DATABASE})) return;
    if (psp_call_next(ui_list_sources::SOURCE4_CREATE, c, {psp_read32(obj + ui_screens::menu_screen::PAGE)})) return;
    // The step is set to state 0 last, after all the loads have been requested. If an earlier call
    // unwinds, this line is not reached.
    if (psp_call_next(inlined::STEP2_SET, c, {obj + STEP, 0, 0})) return;
    psp_return_to(ra);
}

void psp_func_0005D8B4() { psp_return(); }
