// The MenuScreen base part, the deleting destructor and init's bundle start
// that the sound choice, text roll and records screens share.
#include "guest/menus/sound_choice/screen_calls.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/windows/exports.h"

// Does the work that the screens' constructors, destructors and inits have in common, on an object
// in guest memory. The caller keeps the count of call sites and passes it by reference, so the
// shared calls and its own later ones are numbered in one run. True means a guest call is
// unwinding and the caller must return at once; false means carry on.
bool ms_base_construct(uint32_t obj, uint32_t fn, uint32_t& site) {
    psp_write32(obj + ui_screens::menu_screen::VTABLE, ui_screens::menu_screen::BASE_CLASS_TABLE);
    psp_write16(obj + ui_screens::menu_screen::ARENA, 0);
    psp_write32(obj + ui_screens::menu_screen::LAYERS, 0);
    for (uint32_t at : {ui_screens::menu_screen::STEP, ui_screens::menu_screen::STEP_COUNT}) {
        psp_set_arg_list({obj + at, 0, 8});
        if (psp_call_fn_site(psp_import_000E4838, fn, ++site)) return true;
    }
    psp_write32(obj + ui_screens::menu_screen::PAGE, 0);
    psp_write16(obj + ui_screens::menu_screen::SETTLE, 0);
    psp_write32(obj + ui_screens::menu_screen::STEP_COUNT, 0);
    return false;
}

bool ms_delete(uint32_t obj, uint32_t flags, uint32_t fn, uint32_t& site) {
    // A null object is accepted: nothing is written and the caller returns as usual.
    if (obj == 0) return false;
    psp_write32(obj + ui_screens::menu_screen::VTABLE, ui_screens::menu_screen::BASE_CLASS_TABLE);
    if (flags & 1) return psp_call_site(sys::HEAP_DELETE, fn, ++site, {sys::globals::HEAP, obj});
    return false;
}

namespace {
// The current scene's class-table entry 6, asked with 0.
bool ask_source(uint32_t fn, uint32_t site) {
    const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
    const uint32_t entry = psp_read32(scene + shell::scene::VTABLE) + shell::scene::VT_ARCHIVE_QUERY;
    // The table entry holds a signed halfword to add to the object address, then the function
    // address at +4. A stored 0xFFF8 is -8, so the call gets scene - 8.
    psp_set_arg_list({scene + psp_s16(psp_read16(entry)), 0});
    return psp_call_site(psp_read32(entry + 4), fn, site);
}
} // namespace

bool ms_init_head(uint32_t obj, uint32_t rows, uint32_t bundle, uint32_t fn, uint32_t& site) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t arena = r[PSP_A1], lm = r[PSP_A2], page = r[PSP_A3], base = site;
    // Five numbers are reserved up front, so the caller's next call is base + 6 whether the bundle
    // comes from a source or by name.
    site += 5;
    psp_write16(obj + ui_screens::menu_screen::ARENA, arena & 0xFFFF);
    psp_write32(obj + ui_screens::menu_screen::LAYERS, lm);
    psp_write32(obj + ui_screens::menu_screen::PAGE, page);
    if (psp_call_site(ui_windows::CREATE_DYNAMIC_CUES, fn, base + 1, {page, rows})) return true;
    if (ask_source(fn, base + 2)) return true;
    if (psp_v0() != 0) {
        // The first answer just picks the path; the source passed on is the second answer.
        if (ask_source(fn, base + 3)) return true;
        return psp_call_site(ui_layers::LOAD_BUNDLE_FROM, fn, base + 4,
                             {lm, psp_v0(), 0, bundle, MS_BUNDLE_PRIORITY, 0});
    }
    return psp_call_site(ui_layers::LOAD_BUNDLE, fn, base + 5, {lm, 0, bundle, MS_BUNDLE_PRIORITY, 0});
}
