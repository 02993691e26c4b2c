// The exit menu's entries: a frame object on a locator of the panel and a
// text item naming the entry; creation, highlight, text colour, release.
#include "guest/play/params/params.h"
#include "guest/crt/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/text/exports.h"

namespace {

// Creates, changes and releases the exit menu's entries, each a display object on a panel locator
// plus a text object built from the menu's spec of the same index. psp_func_00089198 does the
// creation: it picks the element for the mode, places the object, sets its part, places the text
// and stores the object in EM_ENTRIES last. psp_func_00089328 undoes this and relies on the stored
// object to know whether there is anything to release. Part and text colour can be changed
// separately while the entry stands.
constexpr uint32_t k_locator_base = 0x38A;

uint32_t spec_of(uint32_t menu, uint32_t i) { return menu + EM_SPECS + ui_dialogs::text_placement::SIZE * i; }

// The entry's text object through the resource cache; 0 when its group or
// the object is missing (no display object was placed for the entry).
bool find_text(uint32_t spec, uint32_t fn, uint32_t& site, uint32_t* group, uint32_t* object) {
    // In this helper true means go on and false means return at once. The site counter is passed
    // by reference so that the call numbers continue in the caller's sequence.
    if (psp_call_site(ui_dialogs::CACHE_FIND_FONT, fn, ++site,
                      {ui_dialogs::globals::RESOURCE_CACHE, psp_read32(spec + ui_dialogs::text_placement::FONT)}))
        return false;
    *group = psp_v0();
    *object = 0;
    if (*group == 0) return true;
    if (psp_call_site(ui_dialogs::FIND_TEXT_OBJECT, fn, ++site,
                      {*group, psp_read32(spec + ui_dialogs::text_placement::OBJECT)}))
        return false;
    *object = psp_v0();
    return true;
}

} // namespace

// Gives the element number for the menu's mode in v0. The cases follow the packages in
// exit_modes.cpp: modes 1, 3 and 5 share one package and one number, while 2 and 4 each have their
// own. Any other mode gives 0xFFFFFFFF.
void psp_func_00088EDC() {
    uint32_t e;
    switch (pp_mode(psp_cpu.gpr[PSP_A0])) {
    case 1: case 3: case 5: e = 5; break;
    case 2: e = 2; break;
    case 4: e = 7; break;
    default: e = 0xFFFFFFFF; break;
    }
    psp_cpu.gpr[PSP_V0] = e;
    psp_return();
}

void psp_func_00089198() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t menu = r[PSP_A0], panel = r[PSP_A1], i = r[PSP_A2];
    constexpr uint32_t fn = 0x00089198;
    if (psp_call_fn_site(psp_func_00088EDC, fn, 1)) return;
    if (psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, fn, 2,
                      {gfx_bundles::globals::LAYER_TABLE, 0, PP_MENU_LAYER, psp_v0(), 17, 0, 0}))
        return;
    const uint32_t obj = psp_v0();
    // Without an object the routine stops before a text is placed and before EM_ENTRIES is
    // written.
    if (obj == 0) {
        psp_return_to(ra);
        return;
    }
    psp_write16(obj + gfx_display::display_object::FLAGS, 1);
    // The pivot is the size divided by 32, taken from the quotient in lo: a width of 320 gives 10.
    psp_div(psp_read32(obj + gfx_display::display_object::RECT1_W), 32);
    psp_write16(obj + gfx_display::display_object::PIVOT, psp_cpu.lo);
    psp_div(psp_read32(obj + gfx_display::display_object::RECT1_H), 32);
    psp_write16(obj + gfx_display::display_object::PIVOT + 2, psp_cpu.lo);
    psp_set_arg_list(
        {psp_read32(PP_MENU_BUNDLE), panel, k_locator_base + i, obj + gfx_display::display_object::PLACE, 1});
    if (psp_call_site(gfx_display::LABELLED_CHILD_POSITION, fn, 3)) return;
    // Entry 0 starts as the highlighted one: part 1 here and white text below, while the others
    // get part 0 and keep the black of their spec.
    if (psp_call_fn_site(psp_func_00088F28, fn, 4, {menu, obj, i == 0 ? 1u : 0u})) return;
    // The entry's object rides along in a3 so the text has a position even
    // when the panel has no locator for it.
    if (psp_call_fn_site(psp_func_00088F74, fn, 5, {menu, panel, i, obj})) return;
    if (i == 0) {
        if (psp_call_fn_site(psp_func_00089124, fn, 6, {menu, 0, PP_WHITE})) return;
    }
    psp_write32(menu + EM_ENTRIES + 4 * i, obj);
    psp_return_to(ra);
}

// a3 = the entry's display object (from the create routine). Frame: the
// name buffer at +0, the locator record at +32.
void psp_func_00088F74() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t menu = r[PSP_A0], panel = r[PSP_A1], i = r[PSP_A2], obj = r[PSP_A3];
    const uint32_t s = spec_of(menu, i);
    constexpr uint32_t fn = 0x00088F74, frame = 48;
    uint32_t site = 0;
    r[PSP_SP] -= frame;
    const uint32_t sp = r[PSP_SP], name = sp, point = sp + 32;
    psp_write32(s + ui_dialogs::text_placement::TABLE, psp_read32(shell::globals::BOOT_HANDLES));
    psp_write32(s + ui_dialogs::text_placement::FONT, psp_read32(shell::globals::BOOT_GROUP));
    // Each entry has its own object key, which find_text and the release use to reach the same
    // text again.
    psp_write32(s + ui_dialogs::text_placement::OBJECT, PP_TEXT_OBJECT_BASE + i);
    psp_write32(s + ui_dialogs::text_placement::COLOUR, PP_BLACK);
    if (psp_call_fn_site(psp_import_000E4838, fn, ++site, {name, 0, 32})) return;
    // The number in the name starts at 1 in phase 3 and at 2 in any other phase, so entry 0 in
    // phase 2 has the name that entry 1 has in phase 3.
    psp_set_arg_list({name, PP_ENTRY_NAME_FORMAT, psp_read8(menu + EM_PHASE) == 3 ? i + 1 : i + 2});
    if (psp_call_site(crt::SPRINTF, fn, ++site)) return;
    if (psp_call_site(sys::NAME_HASH, fn, ++site, {name, 0xFFFFFFFF})) return;
    psp_write32(s + ui_dialogs::text_placement::NAME, psp_v0());
    // Without a locator for the key the text stands where the entry's
    // frame object stands.
    psp_write32(point, obj != 0 ? psp_read32(obj + gfx_display::display_object::PLACE) : 0);
    psp_set_arg_list({psp_read32(PP_MENU_BUNDLE), panel, k_locator_base + i, point, 1});
    if (psp_call_site(gfx_display::LABELLED_CHILD_POSITION, fn, ++site)) return;
    // The offset of -125 and -10 is minus half the box, so the text box is centred on the locator.
    psp_write_f32(s + ui_dialogs::text_placement::BOX, 250.0f);
    psp_write_f32(s + ui_dialogs::text_placement::BOX_H, 20.0f);
    psp_write_f32(s + ui_dialogs::text_placement::OFFSET, -125.0f);
    psp_write_f32(s + ui_dialogs::text_placement::OFFSET_Y, -10.0f);
    // The halfwords are read as signed, so 0xFFF0 becomes -16.0 and a position left of or above
    // zero is kept.
    psp_write_f32(s + ui_dialogs::text_placement::POSITION, (float)(int16_t)psp_read16(point));
    psp_write_f32(s + ui_dialogs::text_placement::POSITION_Y, (float)(int16_t)psp_read16(point + 2));
    psp_write_f32(s + ui_dialogs::text_placement::SCALE, 1.0f);
    psp_write_f32(s + ui_dialogs::text_placement::SCALE_Y, 1.0f);
    if (psp_call_site(ui_dialogs::PLACE_TEXT_BY_NAME, fn, ++site, {ui_dialogs::globals::RESOURCE_CACHE, s})) return;
    uint32_t group = 0, text = 0;
    if (!find_text(s, fn, site, &group, &text)) return;
    if (text != 0) {
        if (psp_call_site(ui_text::CENTRE_X, fn, ++site, {text})) return;
        if (psp_call_site(ui_text::APPLY, fn, ++site, {text})) return;
    }
    r[PSP_SP] += frame;
    psp_return_to(ra);
}

// Shows part a2 of the entry's object and then sets it playing and looping. An object of 0 is
// ignored.
void psp_func_00088F28() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t obj = r[PSP_A1];
    if (obj != 0) {
        if (psp_call_site(gfx_display::SHOW_PART, 0x00088F28, 1, {psp_read32(PP_MENU_BUNDLE), obj, r[PSP_A2]})) return;
        pp_flags_or(obj, gfx_display::display_object::FLAG_PLAYING | gfx_display::display_object::FLAG_LOOP);
    }
    psp_return_to(ra);
}

// An entry that has no text object (none was placed) is skipped.
void psp_func_00089124() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t colour = r[PSP_A2];
    const uint32_t s = spec_of(r[PSP_A0], r[PSP_A1]);
    constexpr uint32_t fn = 0x00089124;
    uint32_t site = 0, group = 0, text = 0;
    if (!find_text(s, fn, site, &group, &text)) return;
    if (text != 0) {
        // Only the placed object changes colour; the spec keeps the one it was created with. APPLY
        // follows, as it does at creation.
        if (psp_call_site(ui_text::SET_COLOUR, fn, ++site, {text, colour})) return;
        if (psp_call_site(ui_text::APPLY, fn, ++site, {text})) return;
    }
    psp_return_to(ra);
}

// Releases entry a1. Clearing EM_ENTRIES makes a repeated release do nothing. The text is released
// only along with an object, because creation places no text without one.
void psp_func_00089328() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t menu = r[PSP_A0], i = r[PSP_A1];
    const uint32_t obj = psp_read32(menu + EM_ENTRIES + 4 * i);
    if (obj != 0) {
        if (psp_call_site(gfx_display::UNLINK_OBJECT, 0x00089328, 1, {psp_read32(PP_MENU_BUNDLE), obj})) return;
        psp_write32(menu + EM_ENTRIES + 4 * i, 0);
        if (psp_call_fn_site(psp_func_000892D8, 0x00089328, 2, {menu, i})) return;
    }
    psp_return_to(ra);
}

// Discards the text by the keys in its spec. The spec is not cleared, so what prevents a second
// discard is the EM_ENTRIES test in psp_func_00089328.
void psp_func_000892D8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t s = spec_of(r[PSP_A0], r[PSP_A1]);
    if (psp_call_site(ui_dialogs::CACHE_FIND_FONT, 0x000892D8, 1,
                      {ui_dialogs::globals::RESOURCE_CACHE, psp_read32(s + ui_dialogs::text_placement::FONT)}))
        return;
    const uint32_t group = psp_v0();
    if (group != 0) {
        if (psp_call_site(ui_dialogs::DISCARD_TEXT_OBJECT, 0x000892D8, 2,
                          {group, psp_read32(s + ui_dialogs::text_placement::OBJECT)}))
            return;
    }
    psp_return_to(ra);
}
