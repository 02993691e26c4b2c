// The item anchor sync: an item takes the rectangle of its anchor's part and
// is laid out by its kind.
#include "guest/ui/screens/screens.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/text/exports.h"

namespace {

// Keeps a page item's layout in step with the anchor it is bound to. The sync looks up the
// anchor's part through the layer manager, has scr_capture take the part's state into the item's
// ITEM_CAP_ fields, and then derives the layout fields from those by kind. The text build uses the
// 0 or 1 left in v0 to decide whether to go on, while the attach ignores it.
constexpr float kMinRowHeight = 16.0f;

bool show(uint32_t text, uint32_t on, uint32_t fn, uint32_t site) {
    // No text object counts as a finished call, so the sync carries on; the text build runs it in
    // this state for a fresh item.
    if (text == 0) return false;
    return psp_call_site(ui_text::SET_SHOWN, fn, site, {text, on, 0, 0, 0});
}

void copy_word(uint32_t item, uint32_t to, uint32_t from) { psp_write32(item + to, psp_read32(item + from)); }

void lay_out(uint32_t item) {
    const int32_t kind = (int32_t)psp_read32(item + ITEM_KIND);
    // A kind outside 0..12 keeps its earlier layout fields, yet the sync still reports 1.
    if (kind < 0 || kind > 12) return;
    copy_word(item, ITEM_X, ITEM_CAP_X);
    copy_word(item, ITEM_Y, ITEM_CAP_Y);
    copy_word(item, ITEM_DEPTH, ITEM_CAP_DEPTH);
    if (kind <= 4) {
        copy_word(item, ITEM_BOX_W, ITEM_CAP_W);
        // The box is at least 16 units high times the Y scale: at scale 1, a part 12 high gives a
        // box of 16, and one 40 high stays 40.
        const float least = kMinRowHeight * psp_read_f32(item + ITEM_SCALE_Y);
        if (least > psp_read_f32(item + ITEM_CAP_H)) psp_write_f32(item + ITEM_BOX_H, least);
        else copy_word(item, ITEM_BOX_H, ITEM_CAP_H);
        for (uint32_t off = ITEM_RECT2_X; off <= ITEM_RECT2_H; off += 4) psp_write_f32(item + off, 0.0f);
        return;
    }
    // Kinds 5 to 12 carry the captured rectangle in the second rectangle instead, leaving the box
    // empty except for the width that kinds 6 and 7 add.
    psp_write_f32(item + ITEM_BOX_W, 0.0f);
    psp_write_f32(item + ITEM_BOX_H, 0.0f);
    copy_word(item, ITEM_RECT2_X, ITEM_CAP_X);
    copy_word(item, ITEM_RECT2_Y, ITEM_CAP_Y);
    copy_word(item, ITEM_RECT2_W, ITEM_CAP_W);
    copy_word(item, ITEM_RECT2_H, ITEM_CAP_H);
    if (kind == 6 || kind == 7) copy_word(item, ITEM_BOX_W, ITEM_CAP_W);
}

} // namespace

// Item anchor sync: a0 page, a1 item index; v0 = 1 laid out, 0 hidden. An
// item the page does not hold is left alone (0); an anchor it does not hold
// hides the item as an unbound one does.
void psp_func_00043B14() {
    constexpr uint32_t fn = 0x43B14;
    constexpr uint32_t kFrame = 32; // the rectangle record
    uint32_t* r = psp_cpu.gpr;
    const uint32_t page = r[PSP_A0];
    const uint32_t ra = r[PSP_RA];
    const uint32_t item = scr_item(page, psp_s16(r[PSP_A1]));
    if (item == 0) {
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    r[PSP_SP] -= kFrame;
    const uint32_t sp = r[PSP_SP];
    // Sign extension turns the 0xFFFF stored by a detach into -1, which skips the part lookup and
    // lays the item out from the values captured earlier.
    const uint32_t k = psp_s16(psp_read16(item + ITEM_ANCHOR));
    if ((int32_t)k >= 0) {
        const uint32_t text = psp_read32(item + ITEM_TEXT);
        const uint32_t lm = psp_read32(page + ui_windows::menu_page::MANAGER);
        const uint32_t anchor = scr_anchor(page, k);
        const uint32_t element = anchor != 0 ? psp_read32(anchor + ANCHOR_ELEMENT) : 0;
        uint32_t part = 0;
        if (element != 0) {
            psp_set_arg_list({lm, element, psp_s16(psp_read16(anchor + ANCHOR_PART)), 0, 0});
            if (psp_call_site(ui_layers::OBJECT_PART_ENTRY, fn, 1)) return;
            part = psp_v0();
        }
        if (part == 0) {
            if (show(text, 0, fn, 2)) return;
            r[PSP_SP] = sp + kFrame;
            r[PSP_V0] = 0;
            psp_return_to(ra);
            return;
        }
        if (show(text, 1, fn, 3)) return;
        if (scr_capture(lm, item, part, sp, fn, 4)) return;
    }
    copy_word(item, ITEM_COLOUR, ITEM_CAP_COLOUR);
    // Both scales must be reset before lay_out, which multiplies the minimum height by
    // ITEM_SCALE_Y.
    psp_write_f32(item + ITEM_SCALE_X, 1.0f);
    psp_write_f32(item + ITEM_SCALE_Y, 1.0f);
    lay_out(item);
    r[PSP_SP] = sp + kFrame;
    r[PSP_V0] = 1;
    psp_return_to(ra);
}
