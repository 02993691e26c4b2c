// The page's picture selection and placement: one of the picture source's
// ten pictures is shown, parked first and then kept on the target element's
// attachment part 0.
#include "guest/ui/screens/screens.h"
#include "guest/ui/layers/exports.h"

namespace {

// Shows one picture of a page's source and keeps it on a target part. Selection hides the previous
// picture, starts the new one at a parking offset and records it in the source; placement then
// reads the part's position and moves the recorded picture there. The two share the source's SHOWN
// and PLACED fields, and both do nothing until its phase is ready. Layer calls that name no
// element follow a focus call, so their order matters.
bool make_current(uint32_t lm, uint32_t element, uint32_t fn, uint32_t site) {
    return psp_call_site(ui_layers::FOCUS, fn, site, {lm, element, 0, 0, 0});
}

} // namespace

// Picture selection: a0 page, a1 picture index. A page without a picture
// source, or an index outside 0..9, selects nothing.
void psp_func_000436D8() {
    constexpr uint32_t fn = 0x436D8;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t page = r[PSP_A0], idx = psp_s16(r[PSP_A1]);
    const uint32_t ra = r[PSP_RA];
    const uint32_t src = psp_read32(page + ui_windows::menu_page::SOURCE5);
    if (src == 0) {
        scr_guard(SCR_GUARD_PICTURE, "a picture selected on a page without a picture source");
        psp_return();
        return;
    }
    // Selecting the picture already shown returns here, so its animation is not restarted.
    if (psp_s16(psp_read16(src + ui_list_sources::list_source5::SHOWN)) == idx ||
        psp_read32(src + ui_list_sources::list_source5::PHASE) != ui_list_sources::list_source5::PHASE_READY) {
        psp_return();
        return;
    }
    // The index was sign-extended into an unsigned word, so -1 becomes 0xFFFFFFFF and this one
    // test refuses negative indexes as well as those past the end.
    if (idx >= ui_list_sources::list_source5::ELEMENT_COUNT) {
        scr_guard(SCR_GUARD_PICTURE, "a picture index outside 0..9");
        psp_return();
        return;
    }
    const uint32_t lm = psp_read32(page + ui_windows::menu_page::MANAGER);
    const uint32_t prev = psp_read32(src + ui_list_sources::list_source5::SHOWN_ELEMENT);
    if (prev != 0) {
        if (make_current(lm, prev, fn, 1)) return;
        if (psp_call_site(ui_layers::HIDE_AND_REWIND_CURRENT, fn, 2, {lm, 0, 0, 0, 0})) return;
    }
    const uint32_t element = psp_read32(src + ui_list_sources::list_source5::ELEMENTS + 4 * idx);
    if (make_current(lm, element, fn, 3)) return;
    // The parking offset holds until placement overwrites it with the part's real position.
    if (psp_call_site(ui_layers::SET_CURRENT_OFFSET, fn, 4, {lm, PIC_PARK, PIC_PARK, 0, 0})) return;
    if (psp_call_site(ui_layers::RESTART_CURRENT, fn, 5, {lm, 1, 0, 0, 0})) return;
    // The record is written only after the layer calls have gone through; SHOWN_ELEMENT is what
    // the next selection hides, and PLACED opens the gate in the placement.
    psp_write16(src + ui_list_sources::list_source5::SHOWN, idx);
    psp_write32(src + ui_list_sources::list_source5::SHOWN_ELEMENT, element);
    psp_write32(src + ui_list_sources::list_source5::PLACED, 1);
    psp_return_to(ra);
}

// Picture placement: a0 page. Runs every frame once a picture is selected.
void psp_func_000437C4() {
    constexpr uint32_t fn = 0x437C4;
    constexpr uint32_t kFrame = 16; // the part position, two s16
    uint32_t* r = psp_cpu.gpr;
    const uint32_t page = r[PSP_A0];
    const uint32_t ra = r[PSP_RA];
    const uint32_t src = psp_read32(page + ui_windows::menu_page::SOURCE5);
    if (src == 0 ||
        psp_read32(src + ui_list_sources::list_source5::PHASE) != ui_list_sources::list_source5::PHASE_READY ||
        psp_read32(src + ui_list_sources::list_source5::PLACED) == 0) {
        psp_return();
        return;
    }
    const uint32_t shown = psp_s16(psp_read16(src + ui_list_sources::list_source5::SHOWN));
    if (shown >= ui_list_sources::list_source5::ELEMENT_COUNT) {
        scr_guard(SCR_GUARD_PICTURE, "a placed picture index outside 0..9");
        psp_return();
        return;
    }
    const uint32_t lm = psp_read32(page + ui_windows::menu_page::MANAGER);
    // The guest stack lends 16 bytes for the position, x at sp+0 and y at sp+2; the pointer goes
    // back up before the normal return.
    r[PSP_SP] -= kFrame;
    const uint32_t sp = r[PSP_SP];
    if (psp_call_site(ui_layers::CREATE_IN_LAYER, fn, 1, {lm, 0, SCR_TARGET_PART_NAME, 0, 1})) return;
    if (psp_call_site(ui_layers::PART_POSITION, fn, 2, {lm, sp, SCR_PART_SELECTOR, 0, 0})) return;
    // Coordinates are signed 16-bit values, so 0xFFF0 becomes -16 rather than 65520.
    const uint32_t x = psp_s16(psp_read16(sp)), y = psp_s16(psp_read16(sp + 2));
    // Focus moves to the picture only after the part's position has been read, because the offset
    // call below names no element. Elements are 4-byte words, so picture 3 is read at ELEMENTS +
    // 12.
    if (make_current(lm, psp_read32(src + ui_list_sources::list_source5::ELEMENTS + 4 * shown), fn, 3)) return;
    if (psp_call_site(ui_layers::SET_CURRENT_OFFSET, fn, 4, {lm, x, y, 0, 0})) return;
    r[PSP_SP] = sp + kFrame;
    psp_return_to(ra);
}
