// The entry wheel refresh: the two thumbnails and the picture of the
// current entry (and the one before it), the caption and seven list rows
// with the labels of the current entry and the six after it. Entry e is
// unlocked by progress flag 1839 + e; a locked entry shows picture 0 and
// the locked label.
#include "guest/menus/screen7/screen7.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/screens/exports.h"

using namespace screen7;

namespace {

bool unlocked(PspCallSites& c, uint32_t entry, bool* out) {
    psp_set_args6(data_progress::globals::PROGRESS_MODEL, (FIRST_FLAG + entry) & 0xFFFF);
    if (psp_call_next(data_progress::TEST_FLAG, c)) return true;
    *out = psp_v0() != 0;
    return false;
}
// Focus `part` and show entry e's picture on it.
bool picture(PspCallSites& c, uint32_t obj, uint32_t part, uint32_t entry) {
    if (focus(c, obj, part)) return true;
    bool open = false;
    if (unlocked(c, entry, &open)) return true;
    return animate(c, obj, open ? entry + 1 : 0);
}
// Entry e's label on page text item `item`, formatted in the frame's buffer.
bool label(PspCallSites& c, uint32_t obj, uint32_t item, uint32_t entry) {
    const uint32_t buffer = psp_cpu.gpr[PSP_SP] + REFRESH_BUFFER;
    bool open = false;
    if (unlocked(c, entry, &open)) return true;
    if (open)
        psp_set_args6(buffer, LABEL_SIZE, LABEL_FORMAT, entry + 1);
    else
        psp_set_args6(buffer, LABEL_SIZE, LOCKED_LABEL);
    if (psp_call_next(crt::SNPRINTF, c)) return true;
    psp_set_args6(buffer, 0xFFFFFFFFu);
    if (psp_call_next(sys::NAME_HASH, c)) return true;
    psp_set_args6(psp_read32(obj + ui_screens::menu_screen::PAGE), item, 5, psp_v0());
    return psp_call_next(ui_screens::ITEM_TEXT_BY_KEY, c);
}

} // namespace

void psp_func_0005C420() { psp_body_0005C420(REFRESH); }
void psp_body_0005C420(uint32_t entry) {
    if (entry != REFRESH) psp_unresumable_entry(entry);
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_A0];
    psp_frame_enter(REFRESH_FRAME, 3, REFRESH_SAVE, REFRESH_RA);
    r[PSP_S0] = obj;
    PspCallSites c{REFRESH};
    const int32_t cursor = (int32_t)psp_read32(obj + CURSOR);
    const uint32_t prev = cursor - 1 < 0 ? 15u : (uint32_t)(cursor - 1);
    if (picture(c, obj, psp_read32(obj + THUMB_PREV), prev)) return;
    if (picture(c, obj, psp_read32(obj + THUMB_CURRENT), psp_read32(obj + CURSOR))) return;
    if (picture(c, obj, psp_read32(obj + PICTURE), psp_read32(obj + CURSOR))) return;
    if (label(c, obj, psp_read16(obj + ROWS + ROW_TEXT), psp_read32(obj + CURSOR))) return;
    r[PSP_S1] = 1;
    r[PSP_S2] = psp_read32(obj + CURSOR);
    psp_func_0005C628();
}

// The row loop: s0 the screen, s1 the row, s2 the entry it shows.
void psp_func_0005C628() { psp_body_0005C628(REFRESH_ROWS); }
void psp_body_0005C628(uint32_t entry) {
    if (entry != REFRESH_ROWS) psp_unresumable_entry(entry);
    uint32_t* r = psp_cpu.gpr;
    PspCallSites c{REFRESH_ROWS};
    while (r[PSP_S1] < ROW_COUNT) {
        const uint32_t obj = r[PSP_S0], row = r[PSP_S1];
        c.site = 0;
        if (label(c, obj, psp_read16(obj + ROWS + ROW_SIZE * row + ROW_TEXT), r[PSP_S2])) return;
        r[PSP_S2] = r[PSP_S2] + 1 >= ENTRIES ? 0 : r[PSP_S2] + 1;
        r[PSP_S1] = row + 1;
        psp_preempt_check();
    }
    psp_frame_leave(REFRESH_FRAME, 3, REFRESH_SAVE, REFRESH_RA);
    psp_return();
}
