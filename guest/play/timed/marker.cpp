// The scrolling marker spawn: a pool element with a display object on layer
// 0x27, timed and placed like a note, handed to the marker handler, which
// moves it and in the end releases it.
#include "guest/play/timed/timed.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/scene/exports.h"

// a0 = the owner, a1 = the play time, a2 = the event's time.
void psp_func_0006F224() {
    // The return address and the three arguments are copied to locals first, because every guest
    // call reuses the same registers. The exit past the first test goes through psp_return_to with
    // that saved address.
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t O = r[PSP_A0], now = r[PSP_A1], E = r[PSP_A2];
    const uint32_t R = psp_read32(O + OW_STATE);
    // Both early exits come before the pool is asked for an element, so nothing has to be given
    // back.
    if (psp_read32(R + play_context::play_state_record::SECTION_MODE) == 0 ||
        psp_read32(data_progress::globals::PLAY_READY) == 1) {
        psp_return();
        return;
    }
    r[PSP_A0] = psp_read32(O + OW_POOL);
    // A true result means an unwind is passing through, so the routine stops at once and leaves
    // the registers as they are. This holds for each call below.
    if (psp_call_site(play_scene::POOL_TAKE_ELEMENT, TM_MARKER_SPAWN, 1)) return;
    const uint32_t e = psp_v0();
    if (e == 0) return psp_return_to(ra);
    if (psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, TM_MARKER_SPAWN, 2,
                      {gfx_bundles::globals::LAYER_TABLE, 0, 0x27, 2, 0x4E, 0, 0, 0}))
        return;
    const uint32_t d = psp_v0();
    if (d != 0) {
        psp_write16(d + gfx_display::display_object::FLAGS, 5);
        psp_write32(d + gfx_display::display_object::POS, psp_read32(d + gfx_display::display_object::END));
        // Each pivot is the rectangle's size divided by 32, so a width of 640 gives 20.
        psp_write16(d + gfx_display::display_object::PIVOT,
                    (uint32_t)psp_quot((int32_t)psp_read32(d + gfx_display::display_object::RECT1_W), 32));
        psp_write16(d + gfx_display::display_object::PIVOT_Y,
                    (uint32_t)psp_quot((int32_t)psp_read32(d + gfx_display::display_object::RECT1_H), 32));
        psp_set_args(tm_layer_bundle(d), d, 1);
        if (psp_call_site(gfx_display::SET_RECT_MODE, TM_MARKER_SPAWN, 3)) return;
    }
    // The object is stored even when it is 0; the element still gets its routine, times and speed,
    // and only the placement further down is skipped.
    psp_write32(e + play_scene::play_element::OBJECT, d);
    psp_write32(e + play_scene::play_element::UPDATE, play_scene::SCROLL_UPDATE_ROUTINE);
    psp_set_args(psp_read32(O + OW_TIMELINE), E, 0);
    if (psp_call_site(play_draw::BACK_SPAN, TM_MARKER_SPAWN, 4)) return;
    const uint32_t F = psp_v0();
    const int32_t Y = tm_line(psp_read32(O + OW_CONTEXT2));
    // The span returned for the event's time is how long before it the marker appears: E = 10000
    // and F = 1500 give 8500.
    psp_write32(e + TO_APPEAR, E - F);
    psp_write32(e + TO_DUE, E);
    const int32_t row = psp_rem(tm_s16(psp_read32(O + OW_CONFIG) + play_context::play_config_record::BAND_SPEED), 12);
    const float f = psp_read_f32(TM_SPEEDS + TM_SPEED_ROW * (uint32_t)row);
    psp_write_f32(e + TO_SPEED, f);
    // The travel is 400 units times the speed factor, cut to 16 bits; a factor of 1.5 gives 600,
    // so the start lies 600 above the line.
    const int32_t P = (int16_t)tm_trunc(400.0f * f);
    psp_write16(e + TO_START, (uint32_t)(Y - P));
    const int32_t L = psp_quot((int32_t)(psp_read32(O + OW_LEAD) * 1000u), 60);
    // This is the travel still ahead. With P = 600, F = 1500, E = 10000, L = 100 and now = 8900,
    // 1000 remain, q is 400 and v is 200. Once now + L reaches E, v equals P and the marker is on
    // the line; the signed cast lets it run past.
    const int32_t q = psp_quot((int32_t)((uint32_t)P * (E - ((uint32_t)L + now))), (int32_t)F);
    const int32_t v = (int16_t)(P - q);
    psp_write_f32(e + TO_DISTANCE, (float)v);
    if (d == 0) {
        // Filled and handed to its handler, which times and releases it.
        tm_guard(TM_GUARD_NO_MARKER, "a marker without display object; nothing placed");
        return psp_return_to(ra);
    }
    psp_write16(d + gfx_display::display_object::PLACE_Y, (uint32_t)(tm_s16(e + TO_START) + v));
    const uint32_t line_object = psp_read32(R + play_context::play_state_record::LINE_OBJECT);
    if (line_object != 0)
        psp_write16(d + gfx_display::display_object::PLACE,
                    psp_read16(line_object + gfx_display::display_object::PLACE));
    else tm_guard(TM_GUARD_NO_LINE, "no judgement line object; the marker keeps its x");
    // A marker that starts above the top edge, with a negative y, gets two more flag bits, the
    // same pair the note set-up uses.
    if (tm_s16(d + gfx_display::display_object::PLACE_Y) < 0) {
        psp_write16(d + gfx_display::display_object::FLAGS, psp_read16(d + gfx_display::display_object::FLAGS) | 0x20);
        psp_write16(d + gfx_display::display_object::FLAGS, psp_read16(d + gfx_display::display_object::FLAGS) | 0x400);
    }
    psp_return_to(ra);
}
