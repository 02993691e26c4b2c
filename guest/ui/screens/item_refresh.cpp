// The item refresh: every anchored item's text is put on its anchor's part
// as the layer manager shows it now, with the item's tint and kind step.
#include "guest/ui/screens/screens.h"

namespace {

constexpr float kDepthScale = 256.0f;

bool text_call(uint32_t target, uint32_t text, uint32_t a1, uint32_t a2, uint32_t fn, uint32_t site) {
    scr_args(text, a1, a2);
    return psp_call_site(target, fn, site);
}

// The layer value as the game converts it: signed, then 2^32 added when
// the word is negative (so layer value 0 gives a very large depth).
float unsigned_to_float(uint32_t v) {
    float f = (float)(int32_t)v;
    if ((int32_t)v < 0) f = f + 4294967296.0f;
    return f;
}

uint32_t tinted(uint32_t tint, uint32_t captured) {
    if (tint == 0) return captured;
    const uint32_t alpha = (tint >> 24) * (captured >> 24) / 255u;
    return (alpha << 24) | (tint & 0x00FFFFFF);
}

} // namespace

// Item refresh: a0 page, a1 item index (a negative index refreshes every
// item). Items outside the page's count or in empty slots are skipped; an
// anchor the page does not hold hides the item's text as an unbound one does.
void psp_func_00043E2C() {
    constexpr uint32_t fn = 0x43E2C;
    constexpr uint32_t kFrame = 32; // the rectangle record
    uint32_t* r = psp_cpu.gpr;
    const uint32_t page = r[PSP_A0];
    const int32_t index = (int32_t)r[PSP_A1];
    const uint32_t ra = r[PSP_RA];
    const int32_t count = (int16_t)psp_read16(page + PAGE_ITEM_COUNT);
    int32_t first = 0, end = count;
    if (index >= 0) {
        first = index;
        end = index + 1;
        if (index >= count) {
            scr_guard(SCR_GUARD_ITEM, "a screen item outside the item count, or not allocated");
            psp_return();
            return;
        }
    }
    if (first >= end) {
        psp_return();
        return;
    }
    r[PSP_SP] -= kFrame;
    const uint32_t sp = r[PSP_SP];
    const uint32_t lm = psp_read32(page + PAGE_LAYERS);
    for (int32_t j = first; j < end; ++j) {
        psp_preempt_check();
        const uint32_t item = scr_item(page, (uint32_t)j);
        if (item == 0) continue;
        const uint32_t k = psp_s16(psp_read16(item + ITEM_ANCHOR));
        const uint32_t text = psp_read32(item + ITEM_TEXT);
        if ((int32_t)k < 0 || text == 0) continue;
        const uint32_t anchor = scr_anchor(page, k);
        const uint32_t element = anchor != 0 ? psp_read32(anchor + ANCHOR_ELEMENT) : 0;
        uint32_t part = 0;
        if (element != 0) {
            scr_args(lm, element, psp_s16(psp_read16(anchor + ANCHOR_PART)));
            if (psp_call_site(SCR_LM_PART_RECORD, fn, 1)) return;
            part = psp_v0();
        }
        if (part == 0) {
            if (text_call(SCR_TEXT_SHOW, text, 0, 0, fn, 2)) return;
            continue;
        }
        if (scr_capture(lm, item, part, sp, fn, 3)) return;
        scr_args(lm, element);
        if (psp_call_site(SCR_LM_LAYER_VALUE, fn, 4)) return;
        const float layer = unsigned_to_float(psp_v0() - 1);
        psp_write_f32(item + ITEM_CAP_DEPTH, (psp_read_f32(item + ITEM_CAP_DEPTH) + layer) * kDepthScale);
        if (text_call(SCR_TEXT_POSITION, text, item + ITEM_CAP_X, 0, fn, 5)) return;
        if (text_call(SCR_TEXT_SCALE, text, item + ITEM_CAP_SCALE, 0, fn, 6)) return;
        const uint32_t colour = tinted(psp_read32(item + ITEM_TINT), psp_read32(item + ITEM_CAP_COLOUR));
        if (text_call(SCR_TEXT_COLOUR, text, colour, 0, fn, 7)) return;
        const int32_t kind = (int32_t)psp_read32(item + ITEM_KIND);
        switch (kind) {
        case 1:
        case 7:
            if (text_call(SCR_TEXT_ALIGN_RIGHT, text, 0, 0, fn, 8)) return;
            break;
        case 2:
            if (text_call(SCR_TEXT_CENTRE_X, text, 0, 0, fn, 9)) return;
            break;
        case 3:
            if (text_call(SCR_TEXT_CENTRE_Y, text, 0, 0, fn, 10)) return;
            break;
        case 4:
            if (text_call(SCR_TEXT_CENTRE_X, text, 0, 0, fn, 11)) return;
            if (text_call(SCR_TEXT_CENTRE_Y, text, 0, 0, fn, 12)) return;
            break;
        case 8:
        case 9:
        case 10:
            if (text_call(SCR_TEXT_SCROLL, text, 0, 0, fn, 13)) return;
            break;
        case 11:
            if (text_call(SCR_TEXT_SCROLL_B, text, 0, 0, fn, 14)) return;
            break;
        case 12:
            if (text_call(SCR_TEXT_SCROLL_C, text, 0, 0, fn, 15)) return;
            break;
        default:
            break;
        }
        if (kind >= 5 && kind <= 12 && text_call(SCR_TEXT_BOX, text, item + ITEM_X, item + ITEM_CAP_W, fn, 16))
            return;
        if (text_call(SCR_TEXT_APPLY, text, 0, 0, fn, 17)) return;
        if (text_call(SCR_TEXT_SHOW, text, 1, 0, fn, 18)) return;
    }
    r[PSP_SP] = sp + kFrame;
    psp_return_to(ra);
}
