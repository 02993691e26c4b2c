// The screen items' texts: the text build behind the text by key and by
// string, the text release, and the attach to an anchor.
#include "guest/ui/screens/screens.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/text/exports.h"

namespace {

bool show(uint32_t text, uint32_t on, uint32_t fn, uint32_t site) {
    return psp_call_site(ui_text::SET_SHOWN, fn, site, {text, on, 0, 0, 0});
}

} // namespace

// Text build: a0 page, a1 item index, a2 kind, a3 string key, t0 string or
// 0. A layout resource or text object that cannot be found leaves the item
// without a text.
void psp_func_00044210() {
    constexpr uint32_t fn = 0x44210;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t page = r[PSP_A0], i = psp_s16(r[PSP_A1]), kind = r[PSP_A2], key = r[PSP_A3];
    const uint32_t string = r[PSP_T0];
    const uint32_t ra = r[PSP_RA];
    const uint32_t item = scr_item(page, i);
    if (item == 0) {
        psp_return();
        return;
    }
    const bool fresh = psp_read32(item + ITEM_TEXT) == 0;
    if (!fresh) {
        if (psp_call_fn_site(psp_func_00043DE0, fn, 1, {page, i, 0, 0, 0})) return;
    }
    psp_write32(item + ITEM_TABLE_KEY, psp_read32(shell::globals::BOOT_HANDLES));
    psp_write32(item + ITEM_LAYOUT_KEY, psp_read32(shell::globals::BOOT_GROUP));
    uint32_t base = psp_read32(page + ui_windows::menu_page::OWNER);
    if (base == 0) base = SCR_DEFAULT_KEY_BASE;
    psp_write32(item + ITEM_TEXT_KEY, base + i);
    psp_write32(item + ITEM_STRING_KEY, key);
    psp_write32(item + ITEM_KIND, kind);
    if (psp_call_fn_site(psp_func_00043B14, fn, 2, {page, i, 0, 0, 0})) return;
    if (psp_v0() == 0) {
        psp_return_to(ra);
        return;
    }
    if (string == 0) {
        if (psp_call_site(ui_dialogs::PLACE_TEXT_BY_NAME, fn, 3,
                          {ui_dialogs::globals::RESOURCE_CACHE, item + ITEM_SPEC, 0, 0, 0}))
            return;
    } else {
        if (psp_call_site(ui_dialogs::PLACE_TEXT, fn, 4,
                          {ui_dialogs::globals::RESOURCE_CACHE, item + ITEM_SPEC, string, 0, 0}))
            return;
    }
    uint32_t res = psp_read32(item + ITEM_RESOURCE);
    if (res == 0) {
        psp_set_arg_list({ui_dialogs::globals::RESOURCE_CACHE, psp_read32(item + ITEM_LAYOUT_KEY), 0, 0, 0});
        if (psp_call_site(ui_dialogs::CACHE_FIND_FONT, fn, 5)) return;
        res = psp_v0();
        psp_write32(item + ITEM_RESOURCE, res);
    }
    if (res == 0) {
        scr_guard(SCR_GUARD_NO_RESOURCE, "an item text without its text-layout resource");
        psp_return_to(ra);
        return;
    }
    if (psp_call_site(ui_dialogs::FIND_TEXT_OBJECT, fn, 6, {res, psp_read32(item + ITEM_TEXT_KEY), 0, 0, 0})) return;
    const uint32_t text = psp_v0();
    psp_write32(item + ITEM_TEXT, text);
    if (text == 0) {
        scr_guard(SCR_GUARD_NO_RESOURCE, "an item text whose text object was not created");
        psp_return_to(ra);
        return;
    }
    if (psp_call_site(ui_text::SET_DISPLAY_SWITCH, fn, 7, {text, (int32_t)kind >= 5 ? 1u : 0u, 0, 0, 0})) return;
    if ((int16_t)psp_read16(item + ITEM_ANCHOR) < 0) {
        if (show(text, 0, fn, 8)) return;
    } else if (fresh) {
        if (psp_call_site(ui_text::HIDE_UNTIL_SHOWN, fn, 9, {text, 0, 0, 0, 0})) return;
    } else {
        if (psp_call_fn_site(psp_func_00043E2C, fn, 10, {page, i, 0, 0, 0})) return;
    }
    psp_return_to(ra);
}

// Item text by key: a0 page, a1 item, a2 kind, a3 string key.
void psp_func_000443C4() {
    psp_cpu.gpr[PSP_T0] = 0;
    psp_func_00044210();
}

// Item text by string: a0 page, a1 item, a2 kind, a3 string.
void psp_func_000443E8() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_T0] = r[PSP_A3];
    r[PSP_A3] = 0;
    psp_func_00044210();
}

// Text release: a0 page, a1 item index.
void psp_func_00043DE0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t page = r[PSP_A0];
    const uint32_t ra = r[PSP_RA];
    const uint32_t item = scr_item(page, psp_s16(r[PSP_A1]));
    if (item == 0 || psp_read32(item + ITEM_TEXT) == 0) {
        psp_return();
        return;
    }
    const uint32_t res = psp_read32(item + ITEM_RESOURCE);
    if (res == 0) {
        scr_guard(SCR_GUARD_NO_RESOURCE, "an item text released without its text-layout resource");
    } else {
        if (psp_call_site(ui_dialogs::DISCARD_TEXT_OBJECT, 0x43DE0, 1,
                          {res, psp_read32(item + ITEM_TEXT_KEY), 0, 0, 0})) return;
    }
    psp_write32(item + ITEM_TEXT, 0);
    psp_return_to(ra);
}

// Attach: a0 page, a1 item index, a2 anchor index (negative = detach). An
// anchor the page does not hold is not attached: the item stays as it was.
void psp_func_00043D60() {
    constexpr uint32_t fn = 0x43D60;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t page = r[PSP_A0], i = psp_s16(r[PSP_A1]), k = psp_s16(r[PSP_A2]);
    const uint32_t ra = r[PSP_RA];
    const uint32_t item = scr_item(page, i);
    if (item == 0 || ((int32_t)k >= 0 && scr_anchor(page, k) == 0)) {
        psp_return();
        return;
    }
    if ((int32_t)k >= 0) {
        psp_write16(item + ITEM_ANCHOR, k);
        if (psp_call_fn_site(psp_func_00043B14, fn, 1, {page, i, 0, 0, 0})) return;
        const uint32_t text = psp_read32(item + ITEM_TEXT);
        if (text != 0 && show(text, 1, fn, 2)) return;
    } else {
        psp_write16(item + ITEM_ANCHOR, 0xFFFF);
        const uint32_t text = psp_read32(item + ITEM_TEXT);
        if (text != 0 && show(text, 0, fn, 3)) return;
    }
    psp_return_to(ra);
}
