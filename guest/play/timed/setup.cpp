// A new note's column placement (flags, pivot, the column's frame rotation,
// its start position from the layer's bundle) and its motion and appearance
// set-up (times, speed factor, start position, the position at the current
// time, fade zone row and first visibility).
#include "guest/play/timed/timed.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/system/exports.h"

// ---- column placement: a0 owner, a1 display object, a2 column ------------------------
void psp_func_0006D2D4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t O = r[PSP_A0], D = r[PSP_A1];
    // The column is read as signed 16 bits, so 0xFFFF becomes -1 and fails the range test. A
    // failing column still gets flags, pivot and the y offset, but no table is touched for it.
    const int32_t c = (int16_t)r[PSP_A2];
    const uint32_t R = psp_read32(O + OW_STATE);
    const bool column_ok = c >= 0 && c < (int32_t)TM_COLUMNS;
    // This is a plain write that drops earlier flag bits, so whatever adds bits to FLAGS, such as
    // the motion set-up, has to run after the placement.
    psp_write16(D + gfx_display::display_object::FLAGS, 0x000F);
    psp_write16(D + gfx_display::display_object::PIVOT,
                (uint32_t)psp_quot((int32_t)psp_read32(D + gfx_display::display_object::RECT1_W), 32));
    psp_write16(D + gfx_display::display_object::PIVOT_Y,
                (uint32_t)psp_quot((int32_t)psp_read32(D + gfx_display::display_object::RECT1_H), 32));
    if (!column_ok) tm_guard(TM_GUARD_COLUMN, "a column outside 0..8; its tables are not indexed");
    if (column_ok) {
        const uint32_t counter = TM_COLUMN_FRAMES + (uint32_t)c;
        // Each column keeps its own counter, which runs 0, 1, 2 and back to 0, so successive notes
        // in a column get VALUE 53, 54, 55 and then 53 again.
        const uint32_t n = psp_read8(counter);
        psp_write16(D + gfx_display::display_object::VALUE, n + 53);
        psp_write8(counter, n + 1);
        psp_write8(counter, psp_read8(counter) % 3);
    }
    psp_write16(D + gfx_display::display_object::DEPTH, 0);
    if (column_ok) {
        // The lookup gets the address of PLACE as its output, and the lines below read the
        // position back from there.
        psp_set_args(tm_layer_bundle(D), psp_read32(R + play_context::play_state_record::FRAME_ROOT),
                     psp_s16(psp_read16(TM_COLUMN_ENTRIES + 2 * (uint32_t)c)), D + gfx_display::display_object::PLACE);
        r[PSP_T0] = 0;
        if (psp_call_site(gfx_display::LABELLED_CHILD_POSITION, TM_PLACE_COLUMN, 1)) return;
    }
    // The looked-up y is moved by 32. This must follow the lookup, which fills the field.
    psp_write16(D + gfx_display::display_object::PLACE_Y, psp_read16(D + gfx_display::display_object::PLACE_Y) + 32);
    // The owner remembers the x of the column, two bytes each, so column 3 is kept at offset 6.
    if (column_ok) psp_write16(O + OW_COLUMN_X + 2 * (uint32_t)c, psp_read16(D + gfx_display::display_object::PLACE));
    if (psp_read8(R + TP_PLAY_STATE) == TM_STATE_TWO_SLOT) {
        psp_write16(D + gfx_display::display_object::FLAGS, psp_read16(D + gfx_display::display_object::FLAGS) | 0x20);
        psp_write16(D + gfx_display::display_object::FLAGS, psp_read16(D + gfx_display::display_object::FLAGS) | 0x400);
    }
    psp_return_to(ra);
}

// ---- motion and appearance set-up: a0 owner, a1 element, a2 lane, a3 column,
// t0 play time, t1 due time, t2 slot, t3 kind ---------------------------------------------
namespace {

// The setting wraps at 12 rows, so 14 reads row 2.
float speed_of_row(int32_t setting) {
    return psp_read_f32(TM_SPEEDS + TM_SPEED_ROW * (uint32_t)psp_rem(setting, 12));
}

} // namespace

// Works out the times, then the speed and position, then the fade zone and visibility, each step
// using the one before. The element's OBJECT must already be set, since it is read and written
// through without a test; the spawn links it first. The arguments are copied to locals before the
// first call, which may overwrite their registers.
void psp_func_0006D414() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t O = r[PSP_A0], T = r[PSP_A1], lane = r[PSP_A2], column = r[PSP_A3];
    const uint32_t now = r[PSP_T0], due = r[PSP_T1], slot = r[PSP_T2];
    const uint32_t kind = r[PSP_T3] & 0xFF;
    const uint32_t P = psp_read32(O + OW_CONTEXT2);
    const uint32_t R = psp_read32(O + OW_STATE);
    const uint32_t C = psp_read32(O + OW_CONFIG);
    const bool two_slot = psp_read8(R + TP_PLAY_STATE) == TM_STATE_TWO_SLOT;
    int32_t Y = tm_line(P);

    psp_set_args(psp_read32(O + OW_TIMELINE), due, 0);
    if (psp_call_site(play_draw::BACK_SPAN, TM_MOTION_SETUP, 1)) return;
    const uint32_t F = psp_v0();
    psp_write8(T + TO_LANE, lane);
    psp_write8(T + TO_COLUMN, column);
    psp_write32(T + TO_APPEAR, due - F);
    psp_write32(T + TO_DUE, due);

    const int32_t setting = tm_s16(C + play_context::play_config_record::BAND_SPEED);
    float f = 0.0f;
    // In the two-slot state the line is fixed at 400 and the slot has its own speed setting; the
    // kind plays no part in that choice.
    if (two_slot) {
        Y = 400;
        f = speed_of_row(tm_s16(C + play_context::play_config_record::SLOT_SPEED + 2 * slot));
    } else if (kind == 1) {
        f = speed_of_row(setting);
    } else if (kind == 2) {
        // Kind 2 uses one row below the setting but never under row 1: 5 reads row 4, 3 reads row
        // 2, and 0 to 2 read row 1.
        f = speed_of_row(setting >= 3 ? setting - 1 : 1);
    } else {
        if (tm_flag_test(O, 0, 0x20000000, TM_MOTION_SETUP, 2)) return;
        if (psp_v0() != 0) {
            psp_set_args(psp_read32(O + OW_AUX), (uint32_t)setting);
            if (psp_call_site(play_aux::RANDOM_SPEED_FACTOR, TM_MOTION_SETUP, 3)) return;
            // The factor is a float result, so it comes back in the first floating-point register
            // and not in V0.
            f = psp_cpu.fpr[0];
        } else {
            f = speed_of_row(setting);
        }
    }
    const int32_t fall = (int16_t)tm_trunc(400.0f * f);
    psp_write_f32(T + TO_SPEED, f);
    psp_write_f32(T + TO_CATCHUP, 0.0f);
    psp_write_f32(T + TO_MULT, 1.0f);
    psp_write16(T + TO_START, (uint32_t)(Y - fall));

    const int32_t lead = psp_quot((int32_t)(psp_read32(O + OW_LEAD) * 1000u), 60);
    const int32_t q = psp_quot((int32_t)((uint32_t)fall * (due - (uint32_t)lead - now)), (int32_t)F);
    const int32_t v = (int16_t)(fall - q);
    psp_write_f32(T + TO_DISTANCE, (float)v);
    const uint32_t D = psp_read32(T + play_scene::play_element::OBJECT);
    psp_write16(D + gfx_display::display_object::PLACE_Y, (uint32_t)(v + tm_s16(T + TO_START)));
    if (tm_s16(D + gfx_display::display_object::PLACE_Y) < 0) {
        psp_write16(D + gfx_display::display_object::FLAGS, psp_read16(D + gfx_display::display_object::FLAGS) | 0x20);
        psp_write16(D + gfx_display::display_object::FLAGS, psp_read16(D + gfx_display::display_object::FLAGS) | 0x400);
    }
    if (slot != 0) psp_write32(T + TO_FLAGS, psp_read32(T + TO_FLAGS) | TF_SLOT2);

    psp_write8(T + TO_ZONE, 0);
    const uint32_t m = two_slot ? psp_read8(C + play_context::play_config_record::SLOT_APPEARANCE + slot)
                                : psp_read8(C + play_context::play_config_record::APPEARANCE);
    // Appearance 1, 2 and 3 become 0x40, 0x20 and 0x60, so the play flags can be merged into the
    // same bits. Merging happens for kind 0 outside the two-slot state, and there 0x80 forces both
    // bits.
    uint32_t z = m == 2 ? 0x20 : m == 1 ? 0x40 : m == 3 ? 0x60 : 0;
    if (!two_slot && kind == 0) {
        z |= psp_read32(R + TP_FLAGS1);
        if (z & 0x80) z |= 0x60;
    }
    uint32_t row = 0;
    // Without 0x100 the bits lead straight back to a row, and m is used as it is when neither bit
    // is set. With 0x100 chance decides: no bit draws a row from 0 to 3, one bit keeps its row or
    // moves to 3 on an odd draw, and both bits stay at 3.
    if ((z & 0x100) == 0) {
        row = (z & 0x60) == 0x60 ? 3 : (z & 0x40) ? 1 : (z & 0x20) ? 2 : m;
    } else if ((z & 0x60) == 0) {
        psp_set_args(sys::globals::RANDOM, 0, 3);
        if (psp_call_site(sys::RANDOM_RANGE, TM_MOTION_SETUP, 4)) return;
        row = psp_v0();
    } else if ((z & 0x60) == 0x60) {
        row = 3;
    } else {
        row = (z & 0x40) ? 1 : 2;
        r[PSP_A0] = sys::globals::RANDOM;
        if (psp_call_site(sys::RANDOM_NEXT, TM_MOTION_SETUP, 5)) return;
        if (psp_v0() & 1) row = 3;
    }
    psp_write8(T + TO_ZONE, row);

    // Each zone entry takes 4 bytes, and its first half is the threshold. Equality still hides the
    // note: with a threshold of 100, 100 is hidden and 101 is shown. The two-slot state compares
    // the distance travelled, the other case the y on screen.
    const int32_t H = tm_s16(play_scene::globals::FADE_ZONES + 4 * psp_read8(T + TO_ZONE));
    const bool hidden = two_slot ? !(psp_read_f32(T + TO_DISTANCE) > (float)H)
                                 : !(tm_s16(D + gfx_display::display_object::PLACE_Y) > H);
    if (hidden) {
        psp_write16(D + gfx_display::display_object::FLAGS,
                    psp_read16(D + gfx_display::display_object::FLAGS) |
                        gfx_display::display_object::FLAGS_NOT_STEPPED_OR_DRAWN);
        psp_write8(D + gfx_display::display_object::ALPHA, 0);
    } else {
        psp_write16(D + gfx_display::display_object::FLAGS,
                    psp_read16(D + gfx_display::display_object::FLAGS) &
                        ~gfx_display::display_object::FLAGS_NOT_STEPPED_OR_DRAWN);
        psp_write8(D + gfx_display::display_object::ALPHA, 0xFF);
    }
    // The current scale is recorded as the note's base size, so size changes meant to last must be
    // applied before this point.
    psp_write_f32(T + TO_XSCALE, psp_read_f32(D + gfx_display::display_object::SCALE));
    psp_write_f32(T + TO_YSCALE, psp_read_f32(D + gfx_display::display_object::SCALE_Y));
    psp_set_args(O, T);
    if (psp_call_site(play_scene::SIZE_SAVE, TM_MOTION_SETUP, 6)) return;
    psp_return_to(ra);
}
