// What an event object's display object shows: the selection of one part
// of its element, the forced selection that pins it, the offset by variant
// and the apply-by-key walk of the script command.
#include "guest/partymap/objects/objects.h"
#include "guest/gfx/display/exports.h"

using namespace pmo;

// Display selection: a0 = record, a1 = selection n (s16). The part's two
// frames come back in a 4-byte buffer at the frame's bottom.
void psp_func_000A2D44() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t ev = r[PSP_A0];
    const uint32_t n = psp_s16(r[PSP_A1]);
    const uint32_t cur = psp_s16(psp_read16(ev + EV_SELECTION));
    if (cur == n || (int32_t)cur < 0) {
        psp_return();
        return;
    }
    r[PSP_SP] -= 16;
    const uint32_t buffer = r[PSP_SP];
    const uint32_t bundle = psp_read32(ev + EV_BUNDLES + 4 * psp_read32(ev + EV_SLOT));
    const uint32_t object = psp_read32(ev + EV_DISPLAY);
    psp_set_args(bundle, object, 0x200 + n);
    if (psp_call_site(gfx_display::PART_INDEX_OF_LABEL, 0x000A2D44, 1)) return;
    psp_set_args(bundle, object, psp_v0(), buffer);
    if (psp_call_site(gfx_display::PART_FRAME_RANGE, 0x000A2D44, 2)) return;
    psp_set_args(bundle, object, psp_s16(psp_read16(buffer)), psp_s16(psp_read16(buffer + 2)));
    if (psp_call_site(gfx_display::SET_FRAME_RANGE, 0x000A2D44, 3)) return;
    r[PSP_SP] += 16;
    psp_write16(ev + EV_SELECTION, n);
    psp_return_to(ra);
}

// Forced selection: a0 = record, a1 = n (s16); a negative n releases the
// pin, any other applies n and pins it.
void psp_func_000A2DE4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t ev = r[PSP_A0];
    const uint32_t n = psp_s16(r[PSP_A1]);
    psp_write16(ev + EV_SELECTION, 0);
    if ((int32_t)n < 0 || psp_read32(ev + EV_DISPLAY) == 0) {
        psp_return();
        return;
    }
    psp_set_args(ev, n);
    if (psp_call_fn_site(psp_func_000A2D44, 0x000A2DE4, 1)) return;
    psp_write16(ev + EV_SELECTION, 0xFFFF);
    psp_return_to(ra);
}

// Display offset: a0 = record, a1 = variant (param & 0xFF00); v0 = -2 for
// the raised variant.
void psp_func_000A30FC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t h = r[PSP_A1] & 0xFFFF;
    const uint32_t object = psp_read32(r[PSP_A0] + EV_DISPLAY);
    r[PSP_V0] = 0;
    if (h == 0) {
        psp_write16(object + gfx_display::display_object::PLACE_Y,
                    psp_read16(object + gfx_display::display_object::PLACE_Y) + 8);
    } else if (h == 0x100) {
        psp_write16(object + gfx_display::display_object::PLACE_Y,
                    psp_read16(object + gfx_display::display_object::PLACE_Y) + 40);
        r[PSP_V0] = 0xFFFFFFFEu;
    }
    psp_return();
}

// Apply-by-key walk: a0 = MapObject, a1 = key, a2 = selection (s16);
// every in-use record whose parameter is the key, in index order.
void psp_func_000A21BC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t mo = r[PSP_A0];
    const uint32_t key = r[PSP_A1] & 0xFFFF;
    const uint32_t n = psp_s16(r[PSP_A2]);
    for (uint32_t i = 0; i < partymap_view::map_object::SLOT_COUNT; ++i) {
        const uint32_t ev = mo + partymap_view::map_object::SLOTS + EV_SIZE * i;
        if (psp_read8(ev + EV_IN_USE) != 0 && psp_read16(ev + EV_PARAM) == key) {
            psp_set_args(ev, n);
            if (psp_call_fn_site(psp_func_000A2DE4, 0x000A21BC, 1)) return;
        }
        psp_preempt_check();
    }
    psp_return_to(ra);
}
