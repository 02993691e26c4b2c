// The view modes' parts: the three hint parts shown or hidden together,
// and the draw order and display flags of the caption, the rows and the
// framing parts put back when the second view mode returns to the first.
#include "guest/menus/screen7/screen7.h"
#include "guest/ui/layers/exports.h"

using namespace screen7;

void psp_func_0005CCD4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_A0], show = r[PSP_A1];
    psp_frame_enter(SMALL_FRAME, 1, SMALL_S0, SMALL_RA);
    r[PSP_S0] = obj;
    PspCallSites c{HINTS};
    for (uint32_t field : {PART7, PART6, PART7B}) {
        if (focus(c, obj, psp_read32(obj + field))) return;
        if (show != 0) {
            if (display(c, obj, 1, 0, 1)) return;
        } else {
            psp_set_args6(psp_read32(obj + ui_screens::menu_screen::LAYERS));
            if (psp_call_next(ui_layers::HIDE_AND_REWIND_CURRENT, c)) return;
        }
    }
    psp_frame_leave(SMALL_FRAME, 1, SMALL_S0, SMALL_RA);
    psp_return();
}

namespace {
bool place(PspCallSites& c, uint32_t obj, uint32_t part, uint32_t p, uint32_t a, uint32_t b, uint32_t d) {
    if (focus(c, obj, part)) return true;
    if (priority(c, obj, p)) return true;
    return display(c, obj, a, b, d);
}
} // namespace

void psp_func_0005D0D8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_A0];
    psp_frame_enter(MID_FRAME, 3, MID_SAVE, MID_RA);
    r[PSP_S0] = obj;
    PspCallSites c{RESET_PARTS};
    if (place(c, obj, psp_read32(obj + PART11), 30, 1, 0, 1)) return;
    if (place(c, obj, psp_read32(obj + ROWS + ROW_PART), 30, 1, 0, 0)) return;
    r[PSP_S1] = obj + ROWS + ROW_SIZE;
    r[PSP_S2] = 1;
    psp_func_0005D154();
}

// The row loop and the end: s0 the screen, s1 the row's record, s2 the row.
void psp_func_0005D154() {
    uint32_t* r = psp_cpu.gpr;
    PspCallSites c{RESET_ROWS};
    while (r[PSP_S2] < ROW_COUNT) {
        c.site = 0;
        if (place(c, r[PSP_S0], psp_read32(r[PSP_S1] + ROW_PART), 40, 1, 0, 0)) return;
        r[PSP_S1] += ROW_SIZE;
        r[PSP_S2] += 1;
        psp_preempt_check();
    }
    const uint32_t obj = r[PSP_S0];
    c.site = 4;
    if (place(c, obj, psp_read32(obj + PART15), 40, 1, 0, 1)) return;
    psp_frame_leave(MID_FRAME, 3, MID_SAVE, MID_RA);
    psp_return();
}
