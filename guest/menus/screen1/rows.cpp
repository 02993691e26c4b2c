// The ten rows around the cursor with the list data sources they feed, the
// one-entry step of the current entry, and the description scroll.
#include "guest/menus/screen1/screen1.h"
#include "guest/inline/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/text/exports.h"
#include "guest/ui/windows/exports.h"

namespace {
// Draws a ten-row window centred on the active list's current entry, moves that entry by one
// place, and scrolls the description text. Redraw and step both reach entries through
// psp_func_00047E38, which wraps at the list ends, so they share EL_CURRENT. The step leaves
// S1_RING alone and draws nothing, so its result shows only after a later redraw. Outside
// MODE_MULTI, redraw sets S1_SCROLL to zero, and the scroll routine then moves it between zero and
// a negative limit. The offsets below put the current entry in the fifth row.
constexpr int16_t kRowOffsets[M1_ROWS] = {-4, -3, -2, -1, 0, 1, 2, 3, 4, 5};

// Focus `node` and restart it on `animation`.
bool animate(PspCallSites& s, uint32_t lm, uint32_t node, uint32_t animation) {
    // Focus has to come first: the restart call is given no node, only the layer manager and the
    // animation. A true result means the caller must return at once, without running the rest of
    // its body.
    psp_set_args8(lm, node);
    if (psp_call_next(ui_layers::FOCUS, s)) return true;
    psp_set_args8(lm, animation, 1, 0, 1);
    return psp_call_next(ui_layers::RESTART_CURRENT_FRAME_GROUP, s);
}
} // namespace

// Redraw: a0 screen.
void psp_func_000485B8() {
    // Ten id words fill bytes 16 to 55 of the frame and the single id sits at 56, so adding a row
    // means moving kOne and enlarging kFrame.
    constexpr uint32_t kFrame = 64, kIds = 16, kOne = 56;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], screen = r[PSP_A0];
    const uint32_t lm = psp_read32(screen + ui_screens::menu_screen::LAYERS),
                   page = psp_read32(screen + ui_screens::menu_screen::PAGE);
    const int32_t mode = (int32_t)psp_read32(screen + S1_MODE);
    PspCallSites s{0x485B8};
    r[PSP_SP] -= kFrame;
    const uint32_t sp = r[PSP_SP];
    for (uint32_t i = 0; i < M1_ROWS; ++i) {
        const uint32_t row = screen + S1_ROWS + ROW_SIZE * i;
        // The slot wraps modulo ten: S1_RING 2 with offset -4 gives -2, then 8; S1_RING 8 with
        // offset 5 gives 13, then 3. Each correction is applied once, so S1_RING is expected to
        // stay within 0 to 9.
        int16_t slot = (int16_t)(psp_read32(screen + S1_RING) + (uint32_t)(int32_t)kRowOffsets[i]);
        if (slot < 0) slot = (int16_t)(slot + 10);
        if (slot >= 10) slot = (int16_t)(slot - 10);
        if (animate(s, lm, psp_read32(row + ROW_SLOT), (uint32_t)(int32_t)slot)) return;
        // A list shorter than ten entries repeats in the window, because the walk goes round it.
        // With no entry the row's id stays 0 and its mark and new nodes are not touched.
        psp_set_args8(screen, (uint32_t)(int32_t)kRowOffsets[i]);
        if (psp_call_fn_next(psp_func_00047E38, s)) return;
        const uint32_t node = psp_v0();
        uint32_t id = 0;
        if (node != 0) {
            const uint32_t marks = psp_read32(node + ME_MARKS);
            // MARK_PRESET wins over MARK_PICKED, so marks of 6 select animation 2.
            const uint32_t sel = (marks & MARK_PRESET) ? 2 : (marks & MARK_PICKED) ? 1 : 0;
            if (animate(s, lm, psp_read32(row + ROW_MARK), sel)) return;
            if (animate(s, lm, psp_read32(row + ROW_NEW), (marks & MARK_NEW) ? 1 : 0)) return;
            id = m1_chosen_id(node);
        }
        psp_write32(sp + kIds + 4 * i, id);
        psp_preempt_check();
    }
    // Read after the rows, because the walk may have just filled an empty EL_CURRENT from EL_POS.
    const uint32_t cur = psp_read32(psp_read32(screen + S1_ACTIVE) + EL_CURRENT);
    if (mode == MODE_SCRIPT) {
        psp_set_args8(lm, psp_read32(screen + S1_MARKER));
        if (psp_call_next(ui_layers::FOCUS, s)) return;
        if (cur != 0 && (psp_read32(cur + ME_MARKS) & MARK_FLAGGED)) {
            psp_set_args8(lm, 1, 0, 1);
            if (psp_call_next(ui_layers::RESTART_CURRENT, s)) return;
        } else {
            psp_set_args8(lm);
            if (psp_call_next(ui_layers::HIDE_AND_REWIND_CURRENT, s)) return;
        }
    }
    if (cur != 0) {
        const uint32_t id = m1_chosen_id(cur);
        psp_set_args8(page, 0, id);
        if (psp_call_next(ui_list_sources::SOURCE1_SHOW, s)) return;
        psp_set_args8(page, sp + kIds, 10);
        if (psp_call_next(ui_list_sources::SOURCE2_SHOW, s)) return;
        // The third source takes an address and a count, so the single id has to be placed in
        // guest memory first.
        psp_write32(sp + kOne, id);
        psp_set_args8(page, sp + kOne, 1);
        if (psp_call_next(ui_list_sources::SOURCE3_SHOW, s)) return;
    }
    if (mode != MODE_MULTI) {
        psp_set_args8(screen);
        if (psp_call_fn_next(psp_func_000482DC, s)) return;
        // A redraw puts the description back at its start; S1_TOP is the indicator the scroll
        // routine also uses for offset 0.
        psp_write32(screen + S1_SCROLL, 0);
        psp_set_args8(page, 3);
        if (psp_call_next(ui_windows::CUE_PENDING, s)) return;
        if (psp_v0() == 0) {
            psp_set_args8(lm, psp_s16(psp_read16(screen + S1_TOP)), 0);
            if (psp_call_next(ui_layers::RESTART_ELEMENT, s)) return;
        }
    }
    r[PSP_SP] += kFrame;
    psp_return_to(ra);
}

// Step: a0 screen, a1 step (only its sign counts); v0 = the current entry.
void psp_func_000488FC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], screen = r[PSP_A0];
    const int16_t step = (int16_t)r[PSP_A1];
    const uint32_t list = psp_read32(screen + S1_ACTIVE);
    PspCallSites s{0x488FC};
    // Resolved here as well as in the walk, since a step of 0 never calls the walk yet still
    // returns the current entry. The position compare is unsigned, so a negative position is
    // refused too.
    if (psp_read32(list + EL_CURRENT) == 0) {
        const uint32_t pos = psp_read32(list + EL_POS);
        if (psp_read32(list + EL_HEAD) == 0 || pos >= psp_read32(list + EL_COUNT)) {
            m1_guard(M1_GUARD_NO_ENTRY, "an entry step with no current entry");
            r[PSP_V0] = 0;
            psp_return_to(ra);
            return;
        }
        psp_set_args8(list, pos);
        if (psp_call_next(inlined::COUNTED_LIST_NODE_AT, s)) return;
        psp_write32(list + EL_CURRENT, psp_v0());
    }
    if (step != 0) {
        // Reduced to one place either way: a step of 7 moves by 1, and stepping past the tail
        // lands on the head. EL_POS is not updated.
        psp_set_args8(screen, step > 0 ? 1u : 0xFFFFFFFFu);
        if (psp_call_fn_next(psp_func_00047E38, s)) return;
        psp_write32(list + EL_CURRENT, psp_v0());
    }
    r[PSP_V0] = psp_read32(list + EL_CURRENT);
    psp_return_to(ra);
}

// Description scroll: a0 screen, a1 direction (low byte; 0 up, else down).
void psp_func_00048984() {
    constexpr uint32_t kFrame = 48, kOffset = 16, kPos = 28, kSize = 36;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], screen = r[PSP_A0];
    const bool down = (int8_t)r[PSP_A1] != 0;
    const int32_t box = (int32_t)psp_read32(screen + S1_BOX_H), text = (int32_t)psp_read32(screen + S1_TEXT_H);
    // Text that fits its box does not scroll. Passing this test also guarantees that the limit
    // below is negative.
    if ((int32_t)psp_read32(screen + S1_MODE) == MODE_MULTI || !(box < text)) {
        psp_return_to(ra);
        return;
    }
    // The offset runs from 0 at the top down to this limit. With a box of 40 and text of 52 the
    // limit is -12: scrolling down gives -5, -10, then -12 instead of -15, and scrolling back up
    // gives -7, -2, then 0.
    const int32_t limit = box - text;
    int32_t offset = (int32_t)psp_read32(screen + S1_SCROLL);
    if (!down) {
        offset += 5;
        psp_write32(screen + S1_SCROLL, (uint32_t)offset);
        if (offset >= 0) offset = 0;
    } else {
        offset -= 5;
        psp_write32(screen + S1_SCROLL, (uint32_t)offset);
        if (limit >= offset) offset = limit;
    }
    psp_write32(screen + S1_SCROLL, (uint32_t)offset);
    PspCallSites s{0x48984};
    const uint32_t lm = psp_read32(screen + ui_screens::menu_screen::LAYERS);
    // Because the limit is below zero, the top and bottom cases cannot both match.
    const uint32_t indicator = offset == 0 ? S1_TOP : offset == limit ? S1_BOTTOM : S1_MIDDLE;
    psp_set_args8(lm, psp_s16(psp_read16(screen + indicator)), 0);
    if (psp_call_next(ui_layers::RESTART_ELEMENT, s)) return;
    r[PSP_SP] -= kFrame;
    const uint32_t sp = r[PSP_SP], t = psp_read32(screen + S1_TEXT);
    // Only the second of the three floats carries the scroll; they end at byte 28, where the first
    // clip pair begins.
    psp_write_f32(sp + kOffset, 0.0f);
    psp_write_f32(sp + kOffset + 4, (float)offset);
    psp_write_f32(sp + kOffset + 8, 0.0f);
    psp_set_args8(t, sp + kOffset);
    if (psp_call_next(ui_text::SET_OFFSET, s)) return;
    for (uint32_t k = 0; k < 2; ++k) {
        psp_write32(sp + kPos + 4 * k, psp_read32(screen + S1_PAIR1 + 4 * k));
        psp_write32(sp + kSize + 4 * k, psp_read32(screen + S1_PAIR2 + 4 * k));
    }
    psp_set_args8(t, sp + kPos, sp + kSize);
    if (psp_call_next(ui_text::SET_CLIP, s)) return;
    psp_set_args8(t, 0);
    if (psp_call_next(ui_text::SET_DISPLAY_SWITCH, s)) return;
    psp_set_args8(t);
    if (psp_call_next(ui_text::APPLY, s)) return;
    r[PSP_SP] += kFrame;
    psp_return_to(ra);
}
