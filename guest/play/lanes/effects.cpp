// Lane-group effects with their placement helpers, and the lane key displays.
#include "guest/play/lanes/lanes.h"
#include "guest/play/lanes/lanes_entries.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/draw/exports.h"

namespace {
// Shows and places two kinds of display object: one effect per group of three columns, and one key
// display per lane. psp_func_00075D6C is the wider entry: depending on the level it first has
// psp_func_00075500 show the group effect, then updates the lane's own object. Both keep the
// object and a code in the lane input, so an unchanged request reuses the object, while a changed
// one moves it to a new layer and element. Placement then splits on the play state: the three-lane
// state rotates and shifts objects to the sides, other states use the reference objects.
uint32_t style_of(uint32_t li) { return psp_read32(psp_read32(li + LI_SETTINGS) + PCR_PLAY_STYLE) & 0xFF; }
// Side 1 exists only in the three-lane state, for lanes 3 and up; otherwise the side is 0.
uint32_t side_of(uint32_t state, uint32_t lane) {
    return psp_read8(state + PSR_PLAY_STATE) == PLAY_STATE_THREE_LANE && lane >= 3 ? 1 : 0;
}
// y from the vertical reference object outside the two-side layout.
uint32_t reference_y(uint32_t ctx) {
    const uint32_t d = psp_read32(ctx + play_context::play_context::V_REF_OBJECT);
    return d != 0 ? (uint32_t)(s16at(d + gfx_display::display_object::PLACE_Y) - 1) : 0;
}
// Needs both a reference object and a nonzero factor; otherwise x is left as it was.
void apply_h_factor(uint32_t ctx, uint32_t object) {
    const uint32_t z = psp_read32(ctx + play_context::play_context::H_REF_OBJECT);
    const float f = psp_read_f32(ctx + play_context::play_context::H_FACTOR);
    if (z != 0 && f != 0.0f)
        psp_write16(object + gfx_display::display_object::PLACE,
                    ln_scale_x(z, f, psp_read16(object + gfx_display::display_object::PLACE)));
}
// A parameter-row reader call: v0 = the s16 element id.
void element_id(uint32_t target, uint32_t ret) {
    uint32_t* r = psp_cpu.gpr;
    // The return address is kept here because the nested call goes through the same registers.
    const uint32_t li = r[PSP_A0], code = r[PSP_A1] & 0xFFFF, side = r[PSP_A2], ra = r[PSP_RA];
    if (psp_call_ret(target, ret, {psp_read32(li + LI_READER), sx16(code), side, 0, 0, 0, 0})) return;
    r[PSP_V0] = sx16(psp_v0());
    psp_return_to(ra);
}
} // namespace

void psp_func_000752D0() { element_id(play_aux::LANE_EFFECT_ELEMENT, 0x752E4); }
void psp_func_000752B0() { element_id(play_aux::LANE_KEY_ELEMENT, 0x752C4); }

// Turns the object a quarter turn and moves it 206 outwards: x 240 becomes 34 for lane 1 and 446
// for lane 4. The shift is added to the current x, so callers must write a new base position first
// or it would accumulate.
void psp_func_00075474() {
    const uint32_t object = psp_cpu.gpr[PSP_A1], lane = psp_cpu.gpr[PSP_A2];
    const bool left = (int32_t)lane < 3;
    psp_write32(object + gfx_display::display_object::ROTATION, left ? LN_PI_HALF : LN_MINUS_PI_HALF);
    psp_write16(object + gfx_display::display_object::PLACE,
                (uint32_t)(s16at(object + gfx_display::display_object::PLACE) + (left ? -206 : 206)));
    psp_return();
}

void psp_func_000754BC() {
    const uint32_t li = psp_cpu.gpr[PSP_A0], x = psp_cpu.gpr[PSP_A2];
    uint32_t v = 0;
    // For style 2, returns an offset that pulls x an eighth of the way towards 240: x 320 gives
    // -10, x 160 gives 10. Division truncates towards zero, so distances under 8 give 0.
    if (style_of(li) == 2) v = sx16((uint32_t)(-((int32_t)(int16_t)(x - 240) / 8)));
    psp_cpu.gpr[PSP_V0] = v;
    psp_return();
}

void psp_func_00075500() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t li = r[PSP_A0], lane = r[PSP_A1], kind = r[PSP_A2], ra = r[PSP_RA];
    const uint32_t state = psp_read32(li + LI_STATE), ctx = psp_read32(li + LI_CONTEXT);
    const uint32_t side = side_of(state, lane);
    uint32_t code = kind;
    // The full-gauge bit is part of the cached code, so a change in gauge state also forces a
    // refresh. The element lookup below still gets the plain kind.
    if (psp_read8(state + play_context::play_state_record::FULL_GAUGE + side) == 1) code = kind | 0x20;
    const uint32_t column = psp_read8(LN_LANE_COLUMNS + 9 * style_of(li) + lane);
    // Columns 0-2, 3-5 and 6-8 share one effect object each.
    const uint32_t g = column / 3;
    uint32_t object = psp_read32(li + LI_EFFECT_OBJECTS + 4 * g);
    bool fresh = true;
    if (object == 0 || s16at(li + LI_EFFECT_CODES + 2 * g) != s16v(code)) {
        if (psp_call_ret(play_aux::THEME_PART1_LAYER, 0x7555C, {psp_read32(li + LI_READER), 0, 0, 0, 0, 0, 0})) return;
        const uint32_t layer = psp_v0();
        if (psp_call_fn_ret(psp_func_000752D0, 0x75574, {li, kind, side, 0, 0, 0, 0})) return;
        const uint32_t element = psp_v0();
        psp_set_arg_list({gfx_bundles::globals::LAYER_TABLE, object, layer, element, 0x41, 0, 0});
        // Must be noted before the move overwrites object.
        const bool created = object == 0;
        if (psp_call_ret(gfx_bundles::LAYER_TABLE_MOVE, 0x755D4)) return;
        object = psp_v0();
        if (created) {
            const uint32_t frame = psp_read32(state + PSR_FRAME_ROOT);
            // The anchor is looked up only when the object is first created and is written to the
            // group's slot; later calls reuse it.
            psp_set_arg_list({frame != 0 ? ln_bundle_of(frame) : 0, frame,
                              sx16(psp_read16(LN_ELEMENT_KEYS + 2 * column)), li + LI_ANCHORS + 4 * g, 0, 0, 0});
            if (psp_call_ret(gfx_display::LABELLED_CHILD_POSITION, 0x75608)) return;
        }
    } else {
        fresh = false;
    }
    // Stored even when the move gave 0, so the next call finds no object and tries again.
    psp_write16(li + LI_EFFECT_CODES + 2 * g, code);
    psp_write32(li + LI_EFFECT_OBJECTS + 4 * g, object);
    if (object == 0) {
        r[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    if (fresh) {
        ln_pivot(object);
        psp_write16(object + gfx_display::display_object::VALUE, 57);
    }
    psp_write16(object + gfx_display::display_object::FLAGS, 7);
    psp_write32(object + gfx_display::display_object::POS, 0);
    psp_write16(object + gfx_display::display_object::WORD488, 2);
    // Starting from the stored anchor keeps the offsets below from adding up over repeated calls.
    psp_write16(object + gfx_display::display_object::PLACE, psp_read16(li + LI_ANCHORS + 4 * g));
    psp_write16(object + gfx_display::display_object::PLACE_Y, psp_read16(li + LI_ANCHORS + 4 * g + 2));
    if (psp_read8(state + PSR_PLAY_STATE) == PLAY_STATE_THREE_LANE) {
        if (psp_call_fn_ret(psp_func_00075474, 0x75754, {li, object, lane, 0, 0, 0, 0})) return;
    } else {
        const uint32_t x = psp_read16(object + gfx_display::display_object::PLACE);
        if (psp_call_fn_ret(psp_func_000754BC, 0x75774, {li, lane, sx16(x), 0, 0, 0, 0})) return;
        // The correction is added to the x read before the call; y comes from the reference
        // object, not the anchor.
        psp_write16(object + gfx_display::display_object::PLACE, x + psp_v0());
        psp_write16(object + gfx_display::display_object::PLACE_Y, reference_y(ctx));
    }
    apply_h_factor(ctx, object);
    // A negative vertical factor lowers the result by a further 64 in y, whichever branch placed
    // it.
    if (psp_read_f32(ctx + play_context::play_context::V_FACTOR) < 0.0f)
        psp_write16(object + gfx_display::display_object::PLACE_Y,
                    psp_read16(object + gfx_display::display_object::PLACE_Y) + 64);
    r[PSP_V0] = object;
    psp_return_to(ra);
}

void psp_func_00075D6C() {
    constexpr uint32_t fn = 0x75D6C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t li = r[PSP_A0], level = r[PSP_A1], lane = r[PSP_A2], ra = r[PSP_RA];
    bool extra = (r[PSP_A3] & 0xFF) != 0;
    const uint32_t state = psp_read32(li + LI_STATE), ctx = psp_read32(li + LI_CONTEXT);
    // Bit 0x10 keeps the extra form apart from the plain one in the cached code.
    uint32_t code = extra ? (level | 0x10) : level;
    const uint32_t side = side_of(state, lane);
    // Levels other than 1 and 5 also show the group effect, with the level as its kind.
    if (level != 1 && level != 5) {
        if (psp_call_fn_ret(psp_func_00075500, fn + 4, {li, lane, level, 0, 0, 0, 0})) return;
    }
    if (level == 1) {
        if (psp_call_ret(play_draw::FLAGS_TEST, fn + 8, {psp_read32(li + LI_SUB6), 1, 8, 0, 0, 0, 0})) return;
        // With this flag set, level 1 shows the group effect instead of a key display, and the
        // caller gets 0.
        if (psp_v0() != 0) {
            if (psp_call_fn_ret(psp_func_00075500, fn + 12, {li, lane, 1, 0, 0, 0, 0})) return;
            r[PSP_V0] = 0;
            psp_return_to(ra);
            return;
        }
        extra = false;
    }
    const uint32_t slot = li + LI_KEY_OBJECTS + 4 * lane;
    uint32_t object = psp_read32(slot);
    if (object == 0 || s16v(code) != s16at(li + LI_KEY_CODES + 2 * lane)) {
        // Layer 16 and element 13 serve the extra form; otherwise both come from the theme and the
        // level.
        uint32_t layer = 16, element = 13;
        if (!extra) {
            if (psp_call_ret(play_aux::THEME_PART1_LAYER, fn + 16,
                             {psp_read32(li + LI_READER), 0, 0, 0, 0, 0, 0})) return;
            layer = psp_v0();
            if (psp_call_fn_ret(psp_func_000752B0, fn + 20, {li, level & 0xFFFF, side, 0, 0, 0, 0})) return;
            element = psp_v0();
        }
        if (psp_call_ret(gfx_bundles::LAYER_TABLE_MOVE, fn + 24,
                         {gfx_bundles::globals::LAYER_TABLE, object, layer, element, 66, 0, 0}))
            return;
        object = psp_v0();
    } else {
        // Same code as last time: rewinding the existing object is enough.
        psp_write32(object + gfx_display::display_object::POS, 0);
    }
    if (psp_read8(state + play_context::play_state_record::FULL_GAUGE + side) == 1) code |= 0x20;
    psp_write16(li + LI_KEY_CODES + 2 * lane, code);
    psp_write32(slot, object);
    // The slot already holds 0 here, so a later event will request the object again.
    if (object == 0) {
        r[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    psp_write16(object + gfx_display::display_object::FLAGS, 7);
    ln_pivot(object);
    psp_write16(object + gfx_display::display_object::WORD488, 16);
    // Writes the lane's base position straight into the object on each call, which is what lets
    // the side shift below be applied afresh.
    psp_set_arg_list({ln_bundle_of(object), psp_read32(state + PSR_FRAME_ROOT),
                      sx16(psp_read16(LN_ELEMENT_KEYS + 2 * lane)), object + gfx_display::display_object::PLACE, 0, 0,
                      0});
    if (psp_call_ret(gfx_display::LABELLED_CHILD_POSITION, fn + 28)) return;
    psp_write16(object + gfx_display::display_object::VALUE, 56);
    if (psp_read8(state + PSR_PLAY_STATE) == PLAY_STATE_THREE_LANE) {
        if (psp_call_fn_ret(psp_func_00075474, fn + 32, {li, object, lane, 0, 0, 0, 0})) return;
    } else {
        // Replaces the looked-up y while keeping its x, which the horizontal factor then scales.
        psp_write16(object + gfx_display::display_object::PLACE_Y, reference_y(ctx));
        apply_h_factor(ctx, object);
    }
    r[PSP_V0] = object;
    psp_return_to(ra);
}
