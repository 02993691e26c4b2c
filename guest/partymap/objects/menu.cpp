// The party-map menu: the counter panel's construction, set-up, visibility
// switch, per-frame step, draw, release and deletion. A menu whose set-up
// did not get both its layer manager and its page is left unbuilt: it is
// never bound, its package is never asked for, and its update, step and
// draw do nothing.
#include "guest/partymap/objects/objects.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/windows/exports.h"

using namespace pmo;

namespace {

// Both owned objects are there: the menu may be bound, updated, stepped
// and drawn.
inline bool complete(uint32_t menu) {
    return psp_read32(menu + mm::LAYERS) != 0 && psp_read32(menu + mm::PAGE) != 0;
}

} // namespace

// Constructor: a0 = menu; v0 = the menu.
void psp_func_000A5278() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t menu = r[PSP_A0];
    psp_write8(menu + mm::OWNER, 0);
    psp_write32(menu + mm::VISIBLE, 1);
    psp_write8(menu + mm::PROGRESS_HIDDEN, 0);
    psp_set_args(menu + mm::LOAD_FLAGS, 0);
    if (psp_call_site(inlined::STORE_WORD, 0x000A5278, 1)) return;
    psp_write32(menu + mm::LAYERS, 0);
    psp_write32(menu + mm::PAGE, 0);
    r[PSP_V0] = menu;
    psp_return_to(ra);
}

// Set-up: a0 = menu, a1 = owner byte, a2 = the package file request key.
void psp_func_000A5358() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t menu = r[PSP_A0];
    psp_write32(menu + mm::PACKAGE, r[PSP_A2]);
    psp_write8(menu + mm::OWNER, r[PSP_A1] & 0xFF);
    psp_write32(menu + mm::RESERVED, 0);
    psp_set_args(menu + mm::LOAD_FLAGS, 1, 1);
    if (psp_call_site(inlined::SET_FLAGS32, 0x000A5358, 1)) return;

    psp_set_args(sys::globals::HEAP, ui_layers::ui_layer_manager::SIZE, 0);
    if (psp_call_site(sys::HEAP_ALLOC, 0x000A5358, 2)) return;
    const uint32_t layers = psp_v0();
    if (layers != 0) {
        psp_set_args(layers);
        if (psp_call_site(ui_layers::INIT, 0x000A5358, 3)) return;
    }
    psp_write32(menu + mm::LAYERS, layers);
    if (layers != 0) {
        psp_set_args(layers, mm::LAYER_COUNT, mm::ELEMENT_SLOTS);
        if (psp_call_site(ui_layers::ALLOC_TABLES, 0x000A5358, 4)) return;
    }

    psp_set_args(sys::globals::HEAP, ui_windows::menu_page::SIZE, 0);
    if (psp_call_site(sys::HEAP_ALLOC, 0x000A5358, 5)) return;
    const uint32_t page = psp_v0();
    if (page != 0) {
        psp_set_args(page, 0);
        if (psp_call_site(ui_windows::PAGE_INIT, 0x000A5358, 6)) return;
    }
    psp_write32(menu + mm::PAGE, page);

    if (complete(menu)) {
        psp_set_args(page, psp_read32(menu + mm::LAYERS));
        if (psp_call_site(ui_windows::PAGE_BIND, 0x000A5358, 7)) return;
    } else {
        // Without both objects there is nothing to load into or build on:
        // the load request is withdrawn, so the build step never starts.
        mm::refuse_unbuilt("map menu set-up without layer manager or page: left unbuilt");
        psp_set_args(menu + mm::LOAD_FLAGS, 1, 0);
        if (psp_call_site(inlined::SET_FLAGS32, 0x000A5358, 8)) return;
    }

    psp_write32(data_progress::globals::SCRIPT_VAR_75,
                psp_read32(shell::globals::CURRENT_SCENE_ID) == shell::scene_holder::SCENE_ID_MULTIPLAYER ? 0 : 1);
    psp_return_to(ra);
}

// Set visible: a0 = menu, a1 = value.
void psp_func_000A5464() {
    const uint32_t* r = psp_cpu.gpr;
    psp_write32(r[PSP_A0] + mm::VISIBLE, r[PSP_A1]);
    psp_return();
}

// Per-frame step: a0 = menu. The rows first, so rolling numbers move
// whether or not the panel is drawn.
void psp_func_000A5768() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t menu = r[PSP_A0];
    if (!complete(menu)) {
        mm::refuse_unbuilt("unbuilt map menu not stepped");
        psp_return();
        return;
    }
    psp_set_args(psp_read32(menu + mm::PAGE));
    if (psp_call_site(ui_list_sources::PAGE_REFRESH, 0x000A5768, 1)) return;
    psp_set_args(psp_read32(menu + mm::LAYERS));
    if (psp_call_site(ui_layers::UPDATE, 0x000A5768, 2)) return;
    psp_return_to(ra);
}

// Draw: a0 = menu; only while visible.
void psp_func_000A5798() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t menu = r[PSP_A0];
    if (!complete(menu)) {
        mm::refuse_unbuilt("unbuilt map menu not drawn");
        psp_return();
        return;
    }
    if (psp_read32(menu + mm::VISIBLE) == 0) {
        psp_return();
        return;
    }
    psp_set_args(psp_read32(menu + mm::LAYERS));
    if (psp_call_site(ui_layers::DRAW, 0x000A5798, 1)) return;
    psp_return_to(ra);
}

// Release of the owned objects: a0 = menu. Null fields are passed over, so
// a second release does nothing.
void psp_func_000A52B8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t menu = r[PSP_A0];
    if (psp_read32(menu + mm::PAGE) != 0) {
        psp_set_args(psp_read32(menu + mm::PAGE), 3);
        if (psp_call_site(ui_windows::PAGE_DESTROY, 0x000A52B8, 1)) return;
        psp_write32(menu + mm::PAGE, 0);
    }
    if (psp_read32(menu + mm::LAYERS) != 0) {
        psp_set_args(psp_read32(menu + mm::LAYERS), 3);
        if (psp_call_site(ui_layers::DESTROY, 0x000A52B8, 2)) return;
        psp_write32(menu + mm::LAYERS, 0);
    }
    psp_return_to(ra);
}

// Deleting destructor: a0 = menu or 0, a1 = flags (bit 0: free the menu).
void psp_func_000A5308() {
    psp_release_and_delete(0x000A5308, psp_func_000A52B8, sys::globals::HEAP, sys::HEAP_DELETE);
}
