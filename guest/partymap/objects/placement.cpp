// Placement of the counter companions beside their main object, one layer
// in front of it, and the check that frees the selection once the main
// object's animation has ended. A slot the pool could not fill is passed
// over.
#include "guest/partymap/objects/objects.h"

using namespace pmo;

namespace {

inline uint32_t companion_layer(uint32_t ev, uint32_t base) {
    return base + 119 - 4 * psp_trunc_w_s(psp_read_f32(ev + EV_POS_Y));
}

// Flag word, then x, then y, then the layer.
void place(uint32_t object, uint32_t flags, uint32_t x, uint32_t y, uint32_t layer) {
    if (object == 0) {
        guard(GUARD_NO_OBJECT, "counter placement passes over an empty slot");
        return;
    }
    psp_write16(object + gfx_display::display_object::FLAGS, flags);
    psp_write16(object + gfx_display::display_object::PLACE, x);
    psp_write16(object + gfx_display::display_object::PLACE_Y, y);
    psp_write32(object + gfx_display::display_object::LAYER, layer);
}

void hide(uint32_t object) {
    if (object != 0) psp_write16(object + gfx_display::display_object::FLAGS, 0x8000);
}

} // namespace

// Counter gate: a0 = record, a1 = base layer.
void psp_func_000A3144() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ev = r[PSP_A0];
    const uint32_t m = psp_read32(ev + EV_DISPLAY);
    const uint32_t layer = companion_layer(ev, r[PSP_A1]);
    const uint32_t flags = psp_read16(m + gfx_display::display_object::FLAGS);
    const uint32_t mx = psp_s16(psp_read16(m + gfx_display::display_object::PLACE)),
                   my = psp_s16(psp_read16(m + gfx_display::display_object::PLACE_Y));
    const uint32_t digit = (flags & 0xDFFD) | 1;
    place(psp_read32(ev + EV_LABEL), flags, mx + 48, my + 24, layer);
    place(psp_read32(ev + EV_UNITS), digit, mx + 90, my + 24, layer);
    place(psp_read32(ev + EV_TENS), digit, mx + 74, my + 24, layer);
    psp_return();
}

// Flag block: a0 = record, a1 = base layer. The overlay on the main
// object, the digits hidden; the labels take up the last two tests.
void psp_body_000A33C8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ev = r[PSP_A0];
    switch (entry) {
    case 0x000A33C8: {
        const uint32_t m = psp_read32(ev + EV_DISPLAY);
        place(psp_read32(ev + EV_OVERLAY), psp_read16(m + gfx_display::display_object::FLAGS),
              psp_s16(psp_read16(m + gfx_display::display_object::PLACE)),
              psp_s16(psp_read16(m + gfx_display::display_object::PLACE_Y)), companion_layer(ev, r[PSP_A1]));
        const uint32_t units = psp_read32(ev + EV_UNITS);
        if (units == 0) guard(GUARD_NO_OBJECT, "counter placement passes over an empty slot");
        hide(units);
        hide(psp_read32(ev + EV_TENS));
        [[fallthrough]];
    }
    case 0x000A3434:
        hide(psp_read32(ev + EV_HUNDREDS));
        [[fallthrough]];
    default:
        psp_return();
    }
}
void psp_func_000A33C8() { psp_body_000A33C8(0x000A33C8); }
void psp_at_000A3434() { psp_body_000A33C8(0x000A3434); }
void psp_at_000A3440() { psp_body_000A33C8(0x000A3440); }

// Animation-end check: a0 = record.
void psp_body_000A3654(uint32_t entry) {
    const uint32_t ev = psp_cpu.gpr[PSP_A0];
    if (entry == 0x000A3654) {
        const uint32_t m = psp_read32(ev + EV_DISPLAY);
        if (m != 0 &&
            (int32_t)psp_read32(m + gfx_display::display_object::POS) >=
                (int32_t)psp_read32(m + gfx_display::display_object::END))
            psp_write16(ev + EV_SELECTION, 0);
    }
    psp_return();
}
void psp_func_000A3654() { psp_body_000A3654(0x000A3654); }
void psp_at_000A3678() { psp_body_000A3654(0x000A3678); }
