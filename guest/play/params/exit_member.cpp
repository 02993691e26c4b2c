// The exit menu member of the gameplay scene: construction of its two
// cursors and three text specs, destruction, and the per-play init.
#include "guest/play/params/params.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

// Constructs, destroys and resets the exit menu's state in memory the caller provides. The
// constructor returns the menu in v0, the destructor takes the cursors down in the reverse order,
// and psp_func_00088CE4 puts phase, intro and panels back to 0 before a mode's start handler runs.
void psp_func_00088C38() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t menu = r[PSP_A0];
    uint32_t site = 0;
    for (uint32_t at : {EM_CURSOR2, EM_CURSOR3}) {
        if (psp_call_site(sys::LIST_CURSOR_CTOR, 0x00088C38, ++site, {menu + at})) return;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        if (psp_call_site(inlined::LAYOUT_DRAW_PARAMS_CTOR, 0x00088C38, ++site,
                          {menu + EM_SPECS + ui_dialogs::text_placement::SIZE * i}))
            return;
    }
    r[PSP_V0] = menu;
    psp_return_to(ra);
}

void psp_func_00088C84() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t menu = r[PSP_A0], flags = r[PSP_A1];
    // A null menu is accepted and nothing is done for it.
    if (menu != 0) {
        uint32_t site = 0;
        for (uint32_t at : {EM_CURSOR3, EM_CURSOR2}) {
            if (psp_call_site(sys::LIST_CURSOR_DTOR, 0x00088C84, ++site, {menu + at, 2})) return;
        }
        // Bit 0 of the flags asks for the memory to be given back to the heap as well.
        if (flags & 1) {
            if (psp_call_site(sys::HEAP_DELETE, 0x00088C84, ++site, {sys::globals::HEAP, menu})) return;
        }
    }
    psp_return_to(ra);
}

void psp_func_00088CE4() {
    const uint32_t menu = psp_cpu.gpr[PSP_A0];
    // This keeps the record's address, whereas the controller is read through its pointer.
    psp_write32(menu + EM_MODE_RECORD, data_progress::globals::PLAY_REQUEST);
    psp_write32(menu + EM_INTRO, 0);
    psp_write32(menu + EM_CONTROLLER, psp_read32(play_context::globals::PLAY_CONTROLLER_PTR));
    psp_write32(menu + EM_PANEL3, 0);
    psp_write32(menu + EM_PANEL2, 0);
    psp_write8(menu + EM_PHASE, 0);
    psp_write8(menu + EM_PANEL_STATE, 0);
    psp_return();
}
