// The screen object: construction, destruction, init, the empty hook and the
// row refresh that re-applies the eleven page list rows from the row slots.
#include "guest/menus/screen5/screen5.h"
#include "guest/menus/scene_package.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

// Sets the base part of the object first and then the screen's own fields. The layers and page
// stay 0 until psp_func_00058328 stores the real ones, so that call has to come before any use of
// them. Returns the object in v0.
void psp_func_00058234() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0];
    psp_write32(obj + ui_screens::menu_screen::VTABLE, ui_screens::menu_screen::BASE_CLASS_TABLE);
    psp_write16(obj + ui_screens::menu_screen::ARENA, 0);
    psp_write32(obj + ui_screens::menu_screen::LAYERS, 0);
    psp_set_args6(obj + SCR5_STEPS, 0, 8);
    if (psp_call_fn_site(psp_import_000E4838, MS5_CTOR, 1)) return;
    psp_set_args6(obj + SCR5_STEPS + 8, 0, 8);
    if (psp_call_fn_site(psp_import_000E4838, MS5_CTOR, 2)) return;
    psp_write32(obj + ui_screens::menu_screen::PAGE, 0);
    psp_write16(obj + SCR5_COUNTDOWN, 0);
    // The class's own table replaces the base table only once the base fields are set, the usual
    // order of a derived constructor.
    psp_write32(obj + ui_screens::menu_screen::VTABLE, MS5_VTABLE);
    psp_write8(obj + SCR5_OVERLAY, 0);
    psp_write16(obj + SCR5_CATEGORY_NOW, 0);
    psp_write16(obj + SCR5_CURSOR, 0);
    psp_write8(obj + SCR5_CATEGORY_BUSY, 0);
    psp_write8(obj + SCR5_REDRAW_TIMER, 0xFF);
    psp_write32(obj + SCR5_REDRAW_PENDING, 0);
    psp_write16(obj + SCR5_STEP_TIMER, 0xFFFF);
    psp_write16(obj + SCR5_LIST_COUNT, 0);
    psp_write8(obj + SCR5_GROUP, 0);
    psp_set_args6(obj + SCR5_CANDIDATES, 0, MS5_GROUPS * MS5_GROUP_STRIDE);
    if (psp_call_fn_site(psp_import_000E4838, MS5_CTOR, 3)) return;
    // The counts have to start at zero because psp_func_00058564 appends behind whatever count it
    // finds.
    psp_set_args6(obj + SCR5_COUNTS, 0, MS5_GROUPS * MS5_COUNT_STRIDE);
    if (psp_call_fn_site(psp_import_000E4838, MS5_CTOR, 4)) return;
    r[PSP_V0] = obj;
    psp_return_to(ra);
}

// Accepts a null object and then does nothing. Otherwise the table goes back to the base class,
// and bit 0 of a1 decides whether the storage is also handed to the heap; with the bit clear, the
// storage stays with the caller.
void psp_func_000582EC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0], flags = r[PSP_A1];
    if (obj != 0) {
        psp_write32(obj + ui_screens::menu_screen::VTABLE, ui_screens::menu_screen::BASE_CLASS_TABLE);
        if (flags & 1) {
            psp_set_args6(sys::globals::HEAP, obj);
            if (psp_call_site(sys::HEAP_DELETE, MS5_DTOR, 1)) return;
        }
    }
    psp_return_to(ra);
}

// Takes the arena in a1, the layers in a2 and the page in a3. They are stored before anything is
// loaded, since the layout load reads the layers back from the object.
void psp_func_00058328() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0], page = r[PSP_A3];
    psp_write16(obj + ui_screens::menu_screen::ARENA, r[PSP_A1]);
    psp_write32(obj + ui_screens::menu_screen::LAYERS, r[PSP_A2]);
    psp_write32(obj + ui_screens::menu_screen::PAGE, page);
    psp_set_args6(page, 20);
    if (psp_call_site(ui_windows::CREATE_DYNAMIC_CUES, MS5_INIT, 1)) return;
    // Site numbers continue from the cue call's 1; the next fixed number is 6, which leaves 2 to 5
    // for the layout load.
    uint32_t site = 1;
    if (menu_load_layout(MS5_INIT, site, psp_read32(obj + ui_screens::menu_screen::LAYERS), MS5_BUNDLE_NAME)) return;
    psp_set_args6(page, 20, 20);
    if (psp_call_site(ui_screens::ITEM_TABLES, MS5_INIT, 6)) return;
    psp_write32(obj + SCR5_LEAVE_KIND, 0);
    psp_set_args6(obj + SCR5_STEPS, 0, 0);
    if (psp_call_site(inlined::STEP2_SET, MS5_INIT, 7)) return;
    psp_return_to(ra);
}

// The class's one empty method: it fills a hook entry of the table.
void psp_func_0005843C() { psp_return(); }

// Starts one cue for each of the page's list rows, passing a1 through unchanged as the flag.
void psp_func_00058444() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], obj = r[PSP_A0], flag = r[PSP_A1];
    for (uint32_t row = 0; row <= 10; ++row) {
        // Row 0 shows the detail slot, so the others are shifted by one: rows 1 to 10 take slots 0
        // to 9.
        const uint32_t slot = ms5_slot(obj, row == 0 ? SLOT_DETAIL : row - 1);
        psp_set_args6(psp_read32(obj + ui_screens::menu_screen::PAGE), row,
                      psp_s16(psp_read16(slot + SLOT_ROW_ELEMENT)), flag, psp_s16(psp_read16(slot + SLOT_ROW_VALUE)),
                      0);
        // Each row has its own site number, 1 to 11, so the calls of one pass stay distinct.
        if (psp_call_site(ui_windows::START_DYNAMIC_CUE, MS5_ROW_REFRESH, 1 + row)) return;
    }
    psp_return_to(ra);
}
