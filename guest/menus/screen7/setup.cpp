// The one-time element set-up after the bundle has loaded: every part from
// its bundle entry, the seven element ids on the base part, the page's
// list cursor and eight text items, the remembered entry and the first
// wheel refresh. Three bodies that run into each other in one frame: the
// first part, the loop that creates the list rows (counter in s1), and the
// loop over the rows' text items (row in s1) with the rest.
#include "guest/menus/screen7/screen7.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

using namespace screen7;

namespace {

bool create(PspCallSites& c, uint32_t obj, uint32_t tag, uint32_t name, uint32_t occurrence) {
    psp_set_args6(psp_read32(obj + ui_screens::menu_screen::LAYERS), tag, name, occurrence);
    return psp_call_next(ui_layers::CREATE_ATTACHED, c);
}
bool text_item(PspCallSites& c, uint32_t obj, uint32_t item, uint32_t value, uint32_t text) {
    const uint32_t page = psp_read32(obj + ui_screens::menu_screen::PAGE);
    psp_set_args6(page, item, 0);
    if (psp_call_next(ui_screens::BIND_ANCHOR, c)) return true;
    psp_set_args6(page, item, value);
    if (psp_call_next(ui_screens::ATTACH_ITEM, c)) return true;
    psp_set_args6(text, 0xFFFFFFFFu);
    if (psp_call_next(sys::NAME_HASH, c)) return true;
    psp_set_args6(page, item, 5, psp_v0());
    return psp_call_next(ui_screens::ITEM_TEXT_BY_KEY, c);
}
// Focus `part`, its priority and its display flags (a, b, d).
bool place(PspCallSites& c, uint32_t obj, uint32_t part, uint32_t p, uint32_t a, uint32_t b, uint32_t d) {
    if (focus(c, obj, part)) return true;
    if (priority(c, obj, p)) return true;
    return display(c, obj, a, b, d);
}
// Focus `part`, its priority and animation 0 with flags 3 + 8 + 0x1000.
bool picture_part(PspCallSites& c, uint32_t obj, uint32_t field, uint32_t p) {
    if (focus(c, obj, psp_read32(obj + field))) return true;
    if (priority(c, obj, p)) return true;
    psp_set_args6(psp_read32(obj + ui_screens::menu_screen::LAYERS), 0, 1, 0, 1);
    return psp_call_next(ui_layers::RESTART_CURRENT_FRAME_GROUP, c);
}

} // namespace

void psp_func_0005C6E4() { psp_body_0005C6E4(SETUP); }
void psp_body_0005C6E4(uint32_t entry) {
    if (entry != SETUP) psp_unresumable_entry(entry);
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_A0];
    psp_frame_enter(MID_FRAME, 3, MID_SAVE, MID_RA);
    r[PSP_S0] = obj;
    PspCallSites c{SETUP};
    psp_set_args6(psp_read32(obj + ui_screens::menu_screen::LAYERS), 0, P_BASE, 0, 1);
    if (psp_call_next(ui_layers::CREATE_IN_LAYER, c)) return;
    psp_write32(obj + BASE_PART, psp_v0());
    if (priority(c, obj, 50)) return;
    for (uint32_t k = 0; k < 7; ++k) {
        psp_write16(obj + SLOT_IDS + 2 * k, k);
        psp_set_args6(psp_read32(obj + ui_screens::menu_screen::LAYERS), k, k, (k == 1 || k == 4) ? 1 : 0, 1);
        if (psp_call_next(ui_layers::BIND_ELEMENT, c)) return;
    }
    psp_set_args6(psp_read32(obj + ui_screens::menu_screen::PAGE), 0, psp_s16(psp_read16(obj + SLOT_IDS)), 0,
                  psp_s16(psp_read16(obj + SLOT_IDS + 2)), 0);
    if (psp_call_next(ui_windows::START_CUE, c)) return;
    if (focus(c, obj, psp_read32(obj + BASE_PART))) return;
    if (create(c, obj, 10, P_10, 0)) return;
    psp_write32(obj + PART10, psp_v0());
    if (create(c, obj, 11, P_11, 0)) return;
    psp_write32(obj + PART11, psp_v0());
    if (create(c, obj, 12, P_12, 0)) return;
    psp_write32(obj + PART12, psp_v0());
    if (place(c, obj, psp_read32(obj + PART10), 30, 0, 0, 1)) return;
    if (place(c, obj, psp_read32(obj + PART11), 30, 1, 0, 1)) return;
    if (focus(c, obj, psp_read32(obj + BASE_PART))) return;
    if (create(c, obj, 30, P_CAPTION, 0)) return;
    psp_write32(obj + ROWS + ROW_PART, psp_v0());
    r[PSP_S1] = 0;
    psp_func_0005C920();
}

// Loop head of the list-row parts: s0 the screen, s1 the row index k (0..6).
void psp_func_0005C920() { psp_body_0005C920(SETUP_ROWS); }
void psp_body_0005C920(uint32_t entry) {
    if (entry != SETUP_ROWS) psp_unresumable_entry(entry);
    uint32_t* r = psp_cpu.gpr;
    PspCallSites c{SETUP_ROWS};
    while (r[PSP_S1] < 7) {
        const uint32_t obj = r[PSP_S0], k = r[PSP_S1];
        c.site = 0;
        if (create(c, obj, 20 + k, P_ROW, k)) return;
        psp_write32(obj + ROWS + ROW_SIZE * (k + 1) + ROW_PART, psp_v0());
        r[PSP_S1] = k + 1;
        psp_preempt_check();
    }
    const uint32_t obj = r[PSP_S0];
    c.site = 1;
    if (place(c, obj, psp_read32(obj + ROWS + ROW_PART), 30, 1, 0, 0)) return;
    if (text_item(c, obj, 0, 0, T_CAPTION)) return;
    psp_write16(obj + ROWS + ROW_TEXT, 0);
    r[PSP_S1] = 1;
    psp_func_0005C9D0();
}

// Loop head of the rows' text items: s0 the screen, s1 the row r (1..7);
// then the remaining parts, the remembered entry and the first refresh.
void psp_func_0005C9D0() { psp_body_0005C9D0(SETUP_REST); }
void psp_body_0005C9D0(uint32_t entry) {
    if (entry != SETUP_REST) psp_unresumable_entry(entry);
    uint32_t* r = psp_cpu.gpr;
    PspCallSites c{SETUP_REST};
    while (r[PSP_S1] < ROW_COUNT) {
        const uint32_t obj = r[PSP_S0], row = r[PSP_S1];
        c.site = 0;
        if (place(c, obj, psp_read32(obj + ROWS + ROW_SIZE * row + ROW_PART), 40, 1, 0, 0)) return;
        if (text_item(c, obj, row, row, T_ROW)) return;
        psp_write16(obj + ROWS + ROW_SIZE * row + ROW_TEXT, row);
        r[PSP_S1] = row + 1;
        psp_preempt_check();
    }
    const uint32_t obj = r[PSP_S0];
    c.site = 10;
    if (focus(c, obj, psp_read32(obj + BASE_PART))) return;
    if (create(c, obj, 15, P_15, 0)) return;
    psp_write32(obj + PART15, psp_v0());
    if (place(c, obj, psp_read32(obj + PART15), 40, 1, 0, 1)) return;
    if (create(c, obj, 0, P_PICTURE, 0)) return;
    psp_write32(obj + PICTURE, psp_v0());
    if (picture_part(c, obj, PICTURE, 30)) return;
    if (focus(c, obj, psp_read32(obj + BASE_PART))) return;
    if (create(c, obj, 8, P_THUMB, 1)) return;
    psp_write32(obj + THUMB_PREV, psp_v0());
    if (picture_part(c, obj, THUMB_PREV, 10)) return;
    if (focus(c, obj, psp_read32(obj + BASE_PART))) return;
    if (create(c, obj, 9, P_THUMB, 2)) return;
    psp_write32(obj + THUMB_CURRENT, psp_v0());
    if (picture_part(c, obj, THUMB_CURRENT, 15)) return;
    if (focus(c, obj, psp_read32(obj + BASE_PART))) return;
    if (create(c, obj, 7, P_7, 0)) return;
    psp_write32(obj + PART7, psp_v0());
    if (place(c, obj, psp_read32(obj + PART7), 5, 1, 0, 1)) return;
    if (create(c, obj, 6, P_HINT, 0)) return;
    psp_write32(obj + PART6, psp_v0());
    if (create(c, obj, 7, P_HINT, 1)) return;
    psp_write32(obj + PART7B, psp_v0());
    if (place(c, obj, psp_read32(obj + PART6), 4, 1, 0, 1)) return;
    if (place(c, obj, psp_read32(obj + PART7B), 4, 1, 0, 1)) return;
    psp_write32(obj + CURSOR, psp_read32(data_progress::globals::SCRIPT_VAR_210));
    psp_set_args6(obj);
    if (psp_call_fn_next(psp_func_0005C420, c)) return;
    psp_write32(obj + VIEW_MODE, 0);
    psp_write32(obj + SCROLL_FRAMES, 0);
    psp_write32(obj + SCROLLING, 0);
    psp_frame_leave(MID_FRAME, 3, MID_SAVE, MID_RA);
    psp_return();
}
