// The page's tables of screen items and anchors: their set-up, the anchor
// binding, and the checked access that every user of the tables goes
// through.
#include "guest/ui/screens/screens.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/windows/exports.h"

uint32_t scr_item(uint32_t page, uint32_t i) {
    const int32_t index = (int32_t)i;
    const int32_t count = (int16_t)psp_read16(page + ui_windows::menu_page::ITEM_COUNT);
    const uint32_t item = index >= 0 && index < count ? psp_read32(page + ui_windows::menu_page::ITEMS + 4u * i) : 0;
    if (item == 0) scr_guard(SCR_GUARD_ITEM, "a screen item outside the item count, or not allocated");
    return item;
}

uint32_t scr_anchor(uint32_t page, uint32_t k) {
    const int32_t index = (int32_t)k;
    const int32_t count = (int16_t)psp_read16(page + ui_windows::menu_page::ANCHOR_COUNT);
    const uint32_t anchor = index >= 0 && index < count ? psp_read32(page + ui_windows::menu_page::ANCHORS + 4u * k)
                                                        : 0;
    if (anchor == 0) scr_guard(SCR_GUARD_ANCHOR, "a screen anchor outside the anchor count, or not allocated");
    return anchor;
}

bool scr_capture(uint32_t lm, uint32_t item, uint32_t part, uint32_t record, uint32_t fn, uint32_t site) {
    if (psp_call_site(ui_layers::PART_PLACEMENT, fn, site, {lm, record, part, 0, 0})) return true;
    for (uint32_t w = 0; w < ui_layers::part_placement::WORDS; ++w)
        psp_write32(item + ITEM_CAP + 4 * w, psp_read32(record + 4 * w));
    return false;
}

namespace {

constexpr uint32_t F0 = 0x00000000, F1 = 0x3F800000; // 0.0, 1.0

void init_item(uint32_t item) {
    for (uint32_t off = 0; off <= 16; off += 4) psp_write32(item + off, 0);
    psp_write32(item + 20, F0);
    psp_write32(item + 24, F0);
    psp_write32(item + 28, F1);
    psp_write32(item + 32, F0);
    psp_write32(item + 36, F0);
    psp_write32(item + 40, F0);
    psp_write32(item + 44, F1);
    psp_write32(item + 48, F1);
    for (uint32_t off = 52; off <= 72; off += 4) psp_write32(item + off, F0);
    psp_write32(item + 76, 0xFFFFFFFF);
    psp_write32(item + 80, 0);
    psp_write32(item + 84, 0);
    psp_write16(item + ITEM_ANCHOR, 0xFFFF);
    psp_write32(item + 92, 0);
    for (uint32_t off = 96; off <= 120; off += 4) psp_write32(item + off, F0);
    psp_write32(item + 124, 0xFF000000);
}

void init_anchor(uint32_t anchor) {
    psp_write32(anchor + ANCHOR_ELEMENT, 0);
    psp_write16(anchor + ANCHOR_SELECTOR, 0);
    psp_write16(anchor + ANCHOR_PART, 0xFFFF);
}

} // namespace

// Screen table set-up: a0 page, a1 item count, a2 anchor count. A count
// outside the tables' 60 entries refuses the whole set-up: the tables stay
// as they were. A page with anchors but no items keeps its old anchor blocks
// (only a non-zero item count runs the release).
void psp_func_0004386C() {
    constexpr uint32_t fn = 0x4386C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t page = r[PSP_A0];
    const int32_t items = (int16_t)r[PSP_A1], anchors = (int16_t)r[PSP_A2];
    const uint32_t ra = r[PSP_RA];
    const int32_t capacity = (int32_t)ui_windows::menu_page::ITEM_CAPACITY;
    if (items < 0 || items > capacity || anchors < 0 || anchors > capacity) {
        scr_guard(SCR_GUARD_COUNTS, "a screen table set-up with a count outside 0..60");
        psp_return();
        return;
    }
    if (psp_read16(page + ui_windows::menu_page::ITEM_COUNT) != 0) {
        if (psp_call_site(ui_windows::PAGE_RELEASE_ITEMS, fn, 1, {page, 0, 0, 0, 0})) return;
    }
    if (psp_read16(page + ui_windows::menu_page::ARENA) != SCR_NO_ARENA) {
        if (psp_call_site(sys::HEAP_ENTER_ARENA, fn, 2,
                          {sys::globals::HEAP, psp_read16(page + ui_windows::menu_page::ARENA), 0, 0, 0}))
            return;
    }
    psp_write16(page + ui_windows::menu_page::ITEM_COUNT, (uint32_t)items);
    for (int32_t i = 0; i < items; ++i) {
        if (psp_call_site(sys::HEAP_ALLOC, fn, 3, {sys::globals::HEAP, ITEM_SIZE, 0, 0, 0})) return;
        const uint32_t item = psp_v0();
        if (item != 0) init_item(item);
        psp_write32(page + ui_windows::menu_page::ITEMS + 4u * (uint32_t)i, item);
        psp_preempt_check();
    }
    psp_write16(page + ui_windows::menu_page::ANCHOR_COUNT, (uint32_t)anchors);
    for (int32_t j = 0; j < anchors; ++j) {
        if (psp_call_site(sys::HEAP_ALLOC, fn, 4, {sys::globals::HEAP, ANCHOR_SIZE, 0, 0, 0})) return;
        const uint32_t anchor = psp_v0();
        if (anchor != 0) init_anchor(anchor);
        psp_write32(page + ui_windows::menu_page::ANCHORS + 4u * (uint32_t)j, anchor);
        psp_preempt_check();
    }
    if (psp_read16(page + ui_windows::menu_page::ARENA) != SCR_NO_ARENA) {
        if (psp_call_site(sys::HEAP_LEAVE_ARENA, fn, 5,
                          {sys::globals::HEAP, psp_read16(page + ui_windows::menu_page::ARENA), 0, 0, 0}))
            return;
    }
    psp_return_to(ra);
}

// Anchor binding: a0 page, a1 anchor index, a2 selector. Binds the anchor to
// the layer manager's current element and returns the part lookup's answer;
// an anchor the page does not hold binds nothing and answers as a missing
// part (-1).
void psp_func_00043AA4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t page = r[PSP_A0], j = psp_s16(r[PSP_A1]);
    const uint32_t selector = psp_s16(r[PSP_A2]) + SCR_PART_SELECTOR;
    const uint32_t ra = r[PSP_RA];
    const uint32_t anchor = scr_anchor(page, j);
    if (anchor == 0) {
        r[PSP_V0] = 0xFFFFFFFF;
        psp_return();
        return;
    }
    const uint32_t lm = psp_read32(page + ui_windows::menu_page::MANAGER);
    const uint32_t layer = psp_read32(lm + ui_layers::ui_layer_manager::LAYERS +
                                      4u * psp_s16(psp_read16(lm + ui_layers::ui_layer_manager::CURRENT)));
    psp_write32(anchor + ANCHOR_ELEMENT, psp_read32(layer + ui_layers::ui_layer::CURRENT));
    psp_write16(anchor + ANCHOR_SELECTOR, selector);
    if (psp_call_site(ui_layers::CURRENT_PART_INDEX, 0x43AA4, 1, {lm, selector, 0, 0, 0})) return;
    psp_write16(anchor + ANCHOR_PART, psp_v0());
    psp_return_to(ra);
}
