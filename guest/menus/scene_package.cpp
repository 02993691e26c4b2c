/*
 * Finds the layout package through the current scene's class table and starts the bundle load from
 * it, or by name when the query leaves 0 in v0. An unwound call is reported at once, before v0 is
 * looked at.
 */
#include "guest/menus/scene_package.h"

#include "runtime/guest.h"
#include "guest/ui/layers/exports.h"
#include "guest/shell/exports.h"

namespace {

// The load's arguments past a3.
void set_t(uint32_t t0, uint32_t t1) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_T0] = t0;
    r[PSP_T1] = t1;
    r[PSP_T2] = 0;
    r[PSP_T3] = 0;
}
} // namespace

bool menu_scene_package(uint32_t fn, uint32_t site) {
    const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
    const uint32_t entry = psp_read32(scene + shell::scene::VTABLE) + shell::scene::VT_ARCHIVE_QUERY;
    psp_set_args(scene + psp_s16(psp_read16(entry)), 0);
    return psp_call_site(psp_read32(entry + 4), fn, site);
}

bool menu_load_layout(uint32_t fn, uint32_t& site, uint32_t ui, uint32_t bundle_name) {
    if (menu_scene_package(fn, ++site)) return true;
    if (psp_v0() == 0) {
        psp_set_args(ui, 0, bundle_name, 2000);
        set_t(0, 0);
        return psp_call_site(ui_layers::LOAD_BUNDLE, fn, ++site);
    }
    // The query runs again under its own call site, and the load takes this second v0. Starting
    // from site 0, the named load ends at 2 and the package load at 3.
    if (menu_scene_package(fn, ++site)) return true;
    psp_set_args(ui, psp_v0(), 0, bundle_name);
    set_t(2000, 0);
    return psp_call_site(ui_layers::LOAD_BUNDLE_FROM, fn, ++site);
}
