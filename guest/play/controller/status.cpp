// The play's status objects and the start decoration: placed on their
// layer at an entry of the screen layout; status object 1 is rebuilt when
// the status value changes.
#include "guest/play/controller/controller.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"

namespace {

// Steps 1-6 of placing one object: layer, element, move, flags, attribute,
// anchor and layout position; the object in *obj (0: the move gave no
// object and nothing was written). True when an unwind passes.
bool place(uint32_t ctl, uint32_t replace, uint32_t element_fn, uint32_t layer_word, uint32_t entry,
           bool decoration, uint32_t fn, uint32_t site, uint32_t* obj) {
    uint32_t* r = psp_cpu.gpr;
    // The decoration uses fixed layer 4 and asks no accessor. This must agree with its caller,
    // which passes the table word at +16, the fifth four-byte entry.
    uint32_t layer = 4;
    if (!decoration) {
        psp_set_args(psp_read32(ctl + CTL_SOURCE_A));
        if (psp_call_site(play_aux::THEME_PART0_LAYER, fn, site)) return true;
        layer = psp_v0();
    }
    // The decoration's element function is part of this file and needs the controller to reach the
    // settings; the other element functions take source A.
    psp_set_args(element_fn == 0x0007B474 ? ctl : psp_read32(ctl + CTL_SOURCE_A));
    if (element_fn == 0x0007B474) {
        if (psp_call_fn_site(psp_func_0007B474, fn, site + 1)) return true;
    } else if (psp_call_site(element_fn, fn, site + 1)) {
        return true;
    }
    // The second argument is the object to be replaced, 0 for a new one. The element number is
    // still in v0 from the call above.
    psp_set_args(gfx_bundles::globals::LAYER_TABLE, replace, layer, psp_v0());
    r[PSP_T0] = 44;
    r[PSP_T1] = 0;
    r[PSP_T2] = 0;
    if (psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, fn, site + 2)) return true;
    const uint32_t o = psp_v0();
    *obj = o;
    // The caller sees false with *obj at 0, which differs from an unwind, so it can still store
    // the empty result and go on.
    if (o == 0) {
        ctl_guard(CTL_GUARD_NO_OBJECT, "a status object without a display object");
        return false;
    }
    // The decoration's flags are set as a whole, while a status object keeps those the move gave
    // and gains bit 0.
    if (decoration)
        psp_write16(o + gfx_display::display_object::FLAGS, 0x000B);
    else
        psp_write16(o + gfx_display::display_object::FLAGS,
                    psp_read16(o + gfx_display::display_object::FLAGS) | 0x0001);
    psp_write16(o + gfx_display::display_object::VALUE, 63);
    // The quotient is left in lo and the remainder is dropped: a width of 100 gives 3. The height
    // is treated the same way for the second half of the pivot.
    psp_div(psp_read32(o + gfx_display::display_object::RECT1_W), 32);
    psp_write16(o + gfx_display::display_object::PIVOT, psp_cpu.lo);
    psp_div(psp_read32(o + gfx_display::display_object::RECT1_H), 32);
    psp_write16(o + gfx_display::display_object::PIVOT + 2, psp_cpu.lo);
    // The layer pointer is read through layer_word only now, and the address of the object's place
    // field is passed along with the layout entry.
    psp_set_args(psp_read32(layer_word),
                 psp_read32(psp_read32(ctl + CTL_STATE) + play_context::play_state_record::FRAME_ROOT), entry,
                 o + gfx_display::display_object::PLACE);
    r[PSP_T0] = 1;
    return psp_call_site(gfx_display::LABELLED_CHILD_POSITION, fn, site + 3);
}

// Adds flag 0x0400 before the update call, so the update already sees it. The result is the unwind
// signal, not a success value.
bool show(uint32_t obj, uint32_t fn, uint32_t site) {
    psp_write16(obj + gfx_display::display_object::FLAGS,
                psp_read16(obj + gfx_display::display_object::FLAGS) | 0x0400);
    psp_set_args(psp_read32(gfx_bundles::globals::LAYER_TABLE), obj, 0);
    return psp_call_site(gfx_display::UPDATE_OBJECT, fn, site);
}

} // namespace

// A move that gives no object leaves the slot at 0 and the value recorded,
// so the next frame does not try again.
void psp_func_0007B07C() {
    // Runs cheaply when nothing changed: the value last built is compared with the current
    // setting, and equality ends the call.
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctl = r[PSP_A0];
    constexpr uint32_t fn = 0x0007B07C;
    const uint32_t p = psp_read32(ctl + CTL_STATE), s = psp_read32(ctl + CTL_SETUP);
    if (psp_read16(p + play_context::play_state_record::STATUS_BUILT) ==
        psp_read16(s + play_context::play_config_record::BAND_SPEED)) {
        psp_return_to(ra);
        return;
    }
    uint32_t obj = 0;
    // The old object is passed as the one to replace, so a rebuild takes over its place instead of
    // adding a second object.
    if (place(ctl, psp_read32(p + play_context::play_state_record::PART_OBJECTS), CTL_STATUS_ELEMENTS[0],
              gfx_bundles::globals::LAYER_TABLE, 409, false, fn, 1, &obj))
        return;
    // The new object is stored before the selector update and read back afterwards, so what gets
    // shown is whatever the slot then holds.
    psp_write32(psp_read32(ctl + CTL_STATE) + play_context::play_state_record::PART_OBJECTS, obj);
    if (obj != 0) {
        psp_set_args(psp_read32(ctl + CTL_LANE_ROWS));
        if (psp_call_site(play_aux::SELECTOR_DISPLAY_UPDATE, fn, 5)) return;
        if (show(psp_read32(psp_read32(ctl + CTL_STATE) + play_context::play_state_record::PART_OBJECTS), fn, 6))
            return;
    }
    psp_write16(psp_read32(ctl + CTL_STATE) + play_context::play_state_record::STATUS_BUILT,
                psp_read16(psp_read32(ctl + CTL_SETUP) + play_context::play_config_record::BAND_SPEED));
    psp_return_to(ra);
}

void psp_func_0007B1B4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctl = r[PSP_A0];
    constexpr uint32_t fn = 0x0007B1B4;
    // One more than the current value can never equal it, which forces the call below to build
    // object 1: a setting of 3 records 4, and 4 differs from 3. That call then records the true
    // value.
    psp_write16(psp_read32(ctl + CTL_STATE) + play_context::play_state_record::STATUS_BUILT,
                psp_read16(psp_read32(ctl + CTL_SETUP) + play_context::play_config_record::BAND_SPEED) + 1);
    psp_set_args(ctl);
    if (psp_call_fn_site(psp_func_0007B07C, fn, 1)) return;
    // Objects 2, 3, 4: their speed bytes are +45, +46 and +44.
    constexpr uint32_t speed_at[3] = {1, 2, 0};
    uint32_t site = 1;
    for (uint32_t k = 1; k <= 3; ++k) {
        uint32_t obj = 0;
        // Layout entries 410, 411 and 412 follow the 409 used by object 1. No object is replaced,
        // as the second argument is 0.
        if (place(ctl, 0, CTL_STATUS_ELEMENTS[k], gfx_bundles::globals::LAYER_TABLE, 409 + k, false, fn, site + 1,
                  &obj))
            return;
        // Four sites belong to the placement and the fifth to the update, so the count advances by
        // five even when no object came back. The updates are sites 6, 11 and 16.
        site += 5;
        if (obj != 0) {
            psp_write16(obj + gfx_display::display_object::FLAGS,
                        psp_read16(obj + gfx_display::display_object::FLAGS) | 0x0400);
            // The speed byte times 128 becomes the object's position: a byte of 3 gives 384.
            psp_write32(obj + gfx_display::display_object::POS,
                        psp_read8(psp_read32(ctl + CTL_SETUP) + play_context::play_config_record::SPAWNER_BYTE +
                                  speed_at[k - 1])
                            << 7);
            psp_set_args(psp_read32(gfx_bundles::globals::LAYER_TABLE), obj, 0);
            if (psp_call_site(gfx_display::UPDATE_OBJECT, fn, site)) return;
        }
        // A missing object is stored as 0, so the slot does not keep an older address. Slot 0
        // belongs to the rebuild function above.
        psp_write32(psp_read32(ctl + CTL_STATE) + play_context::play_state_record::PART_OBJECTS + 4 * k, obj);
    }
    psp_return_to(ra);
}

// Fetches the decoration's element number from a table with one byte per chart index, so index 2
// reads the third byte. The settings must hold the chart index before this runs.
void psp_func_0007B474() {
    const uint32_t s = psp_read32(psp_cpu.gpr[PSP_A0] + CTL_SETUP);
    psp_cpu.gpr[PSP_V0] = psp_read8(CTL_DECORATION_TABLE +
                                    psp_read32(s + play_context::play_config_record::CHART_INDEX));
    psp_return();
}

// Places the decoration at layout entry 407. The object's address is not stored in the controller
// or the state record, and a failed move simply returns.
void psp_func_0007B49C() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA], ctl = psp_cpu.gpr[PSP_A0];
    uint32_t obj = 0;
    if (place(ctl, 0, 0x0007B474, gfx_bundles::globals::LAYER_TABLE + 16, 407, true, 0x0007B49C, 1, &obj)) return;
    psp_return_to(ra);
}
