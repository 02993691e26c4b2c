// The item refresh: every anchored item's text is put on its anchor's part
// as the layer manager shows it now, with the item's tint and kind step.
#include "guest/ui/screens/screens.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/text/exports.h"

namespace {

constexpr float kDepthScale = 256.0f;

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
    const int32_t count = (int16_t)psp_read16(page + ui_windows::menu_page::ITEM_COUNT);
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
    const uint32_t lm = psp_read32(page + ui_windows::menu_page::MANAGER);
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
            psp_set_arg_list({lm, element, psp_s16(psp_read16(anchor + ANCHOR_PART)), 0, 0});
            if (psp_call_site(ui_layers::OBJECT_PART_ENTRY, fn, 1)) return;
            part = psp_v0();
        }
        if (part == 0) {
            if (psp_call_site(ui_text::SET_SHOWN, fn, 2, {text, 0, 0, 0, 0})) return;
            continue;
        }
        if (scr_capture(lm, item, part, sp, fn, 3)) return;
        if (psp_call_site(ui_layers::OBJECT_DEPTH_BASE, fn, 4, {lm, element, 0, 0, 0})) return;
        const float layer = unsigned_to_float(psp_v0() - 1);
        psp_write_f32(item + ITEM_CAP_DEPTH, (psp_read_f32(item + ITEM_CAP_DEPTH) + layer) * kDepthScale);
        if (psp_call_site(ui_text::SET_POSITION, fn, 5, {text, item + ITEM_CAP_X, 0, 0, 0})) return;
        if (psp_call_site(ui_text::SET_SCALE, fn, 6, {text, item + ITEM_CAP_SCALE, 0, 0, 0})) return;
        const uint32_t colour = tinted(psp_read32(item + ITEM_TINT), psp_read32(item + ITEM_CAP_COLOUR));
        if (psp_call_site(ui_text::SET_COLOUR, fn, 7, {text, colour, 0, 0, 0})) return;
        const int32_t kind = (int32_t)psp_read32(item + ITEM_KIND);
        switch (kind) {
        case 1:
        case 7:
            if (psp_call_site(ui_text::ALIGN_RIGHT, fn, 8, {text, 0, 0, 0, 0})) return;
            break;
        case 2:
            if (psp_call_site(ui_text::CENTRE_X, fn, 9, {text, 0, 0, 0, 0})) return;
            break;
        case 3:
            if (psp_call_site(ui_text::CENTRE_Y, fn, 10, {text, 0, 0, 0, 0})) return;
            break;
        case 4:
            if (psp_call_site(ui_text::CENTRE_X, fn, 11, {text, 0, 0, 0, 0})) return;
            if (psp_call_site(ui_text::CENTRE_Y, fn, 12, {text, 0, 0, 0, 0})) return;
            break;
        case 8:
        case 9:
        case 10:
            if (psp_call_site(ui_text::SCROLL_RIGHT_ALIGNED, fn, 13, {text, 0, 0, 0, 0})) return;
            break;
        case 11:
            if (psp_call_site(ui_text::SCROLL_LEFT_ALIGNED, fn, 14, {text, 0, 0, 0, 0})) return;
            break;
        case 12:
            if (psp_call_site(ui_text::SCROLL_CENTRED, fn, 15, {text, 0, 0, 0, 0})) return;
            break;
        default:
            break;
        }
        if (kind >= 5 && kind <= 12 &&
            psp_call_site(ui_text::SET_CLIP, fn, 16, {text, item + ITEM_X, item + ITEM_CAP_W, 0, 0}))
            return;
        if (psp_call_site(ui_text::APPLY, fn, 17, {text, 0, 0, 0, 0})) return;
        if (psp_call_site(ui_text::SET_SHOWN, fn, 18, {text, 1, 0, 0, 0})) return;
    }
    r[PSP_SP] = sp + kFrame;
    psp_return_to(ra);
}
