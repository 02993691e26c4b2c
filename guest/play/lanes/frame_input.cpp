// The per-frame lane input: pad words to pressed and held lane sets, the
// popup and judgement-mark steps, the flag pass, the press pass that shows
// new lane events, and the held pass that drives the press animations.
#include "guest/play/lanes/lanes.h"
#include "guest/play/lanes/lanes_entries.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/system/exports.h"

// Turns one frame of pad and stick input into lane events and their displays. psp_func_00076248
// merges the button words, maps them to pressed and held lane sets kept in its guest frame, and
// runs two further steps and the flag passes. While the run state is 1, press_lane then handles
// each lane in ascending order; held_pass follows in any run state. The passes share the event
// bytes: bit 0x80 marks an event not yet shown, the low bits carry its level, and held_pass zeroes
// the byte of a lane that is up, so it must come last.
LN_FRAME_PIECES(LN_PIECE)

namespace {
// Byte offsets from sp inside the 80-byte guest frame; each slot is one 32-bit word.
constexpr uint32_t kFrame = 80, kSide = 8, kRandomSlot = 12, kTableSlot = 16, kPressed = 20, kHeld = 24,
                   kNextLane = 4;

// The return value reports an unwind, not the flag; the flag result goes to out and is valid only
// when this returns false.
bool flag_test(uint32_t li, uint32_t word, uint32_t mask, uint32_t ret, uint32_t* out) {
    if (psp_call_ret(play_draw::FLAGS_TEST, ret, {psp_read32(li + LI_SUB6), word, mask, 0, 0, 0, 0})) return true;
    *out = psp_v0();
    return false;
}
bool random_level(uint32_t sp, uint32_t ret, uint32_t* out) {
    // Reads the generator address from the frame, so the slot must be filled before the press pass
    // starts.
    if (psp_call_ret(sys::RANDOM_RANGE, ret, {psp_read32(sp + kRandomSlot), 1, 4, 0, 0, 0, 0})) return true;
    *out = psp_v0() & 0xFF;
    return false;
}
// Layer move of the lane's press display to the element for lane and level.
bool place(uint32_t li, uint32_t lane, uint32_t level, uint32_t* object, uint32_t r1, uint32_t r2, uint32_t r3) {
    if (psp_call_ret(play_aux::THEME_PART1_LAYER, r1, {psp_read32(li + LI_READER), 0, 0, 0, 0, 0, 0})) return true;
    // Saved because the next call replaces v0, which then holds the element. The caller's object
    // changes only if all three calls complete.
    const uint32_t layer = psp_v0();
    if (psp_call_ret(play_aux::LANE_ELEMENT, r2, {psp_read32(li + LI_READER), lane, level, 0, 0, 0, 0})) return true;
    if (psp_call_ret(gfx_bundles::LAYER_TABLE_MOVE, r3,
                     {gfx_bundles::globals::LAYER_TABLE, *object, layer, psp_v0(), 0x4C, 0, 0}))
        return true;
    *object = psp_v0();
    return false;
}

// One lane of the press pass; true when an unwind passes.
bool press_lane(uint32_t li, uint32_t sp, uint32_t i) {
    const uint32_t state = psp_read32(li + LI_STATE), ctx = psp_read32(li + LI_CONTEXT);
    psp_write32(sp + kNextLane, i + 1);
    // A new press raises a level 1 event, which the code below can pick up in the same frame.
    if (psp_read32(sp + kPressed) & (1u << i)) {
        if (psp_call_fn_ret(psp_func_000751F4, 0x763DC, {li, i, 1, 0, 0, 0, 0})) return true;
    }
    // The side is set once and never set back within the loop, so lanes must be visited in
    // ascending order: 0-2 see side 0, later ones side 1.
    if (psp_read8(state + PSR_PLAY_STATE) == PLAY_STATE_THREE_LANE && i >= 3) psp_write32(sp + kSide, 1);
    const uint32_t e = psp_read8(li + LI_EVENTS + i);
    if (!(e & 0x80)) return false;
    // Clearing the mark makes each event show once: 0x83 becomes 3, and the level stays for the
    // tests below.
    psp_write8(li + LI_EVENTS + i, e & 0x7F);
    uint32_t object = psp_read32(li + LI_PRESS_OBJECTS + 4 * i);
    uint32_t level = psp_read8(li + LI_EVENTS + i), random_show = 0;
    if (flag_test(li, 1, 8, 0x76428, &random_show)) return true;
    // Replaces the level for display only; the event byte keeps the real one, and level 1 is never
    // replaced.
    if (random_show != 0 && level != 1 && random_level(sp, 0x76448, &level)) return true;
    const bool changed = level != psp_read8(li + LI_SHOWN + i) || object == 0;
    // Branches on the event byte rather than level, so a randomised level cannot select the wrong
    // branch.
    if (psp_read8(li + LI_EVENTS + i) == 1) {
        if (changed && place(li, i, level, &object, 0x7647C, 0x76490, 0x764B0)) return true;
        const bool split = psp_read8(state + PSR_PLAY_STATE) == PLAY_STATE_THREE_LANE;
        // In the three-lane state both sides use the same three entries, so lane 4 looks up entry
        // 1.
        const uint32_t term = split ? i % 3 : i;
        psp_set_arg_list({psp_read32(li + LI_SUB2), sx16(term), psp_read32(state + PSR_SOUND_DATA),
                          split ? i % 3 : 0, 0, 0, 0});
        if (psp_call_ret(play_aux::LANE_MAP_LOOKUP, 0x764E4)) return true;
        if (psp_call_ret(play_context::LANE_SOUND, 0x764F8,
                         {psp_read32(li + LI_SUB1), psp_v0(), 100, 100, 0, 0, 0})) return true;
    } else {
        const uint32_t s = psp_read32(sp + kSide);
        // Each side's combo is 8 bytes after the previous one.
        if (s32at(state + play_context::play_state_record::COMBO + 8 * s) >= 2) {
            uint32_t held_off = 0;
            if (flag_test(li, 0, 4, 0x76514, &held_off)) return true;
            if (held_off == 0 && psp_read8(li + LI_EVENTS + i) < 5)
                psp_write32(li + LI_POPUP_REQUESTS + 4 * s, i + 1);
        }
        if (changed && place(li, i, level, &object, 0x76528, 0x7655C, 0x765A8)) return true;
        uint32_t shown = level;
        if (flag_test(li, 1, 8, 0x765BC, &random_show)) return true;
        // A second draw, so the key display may show a different level from the press display.
        if (random_show != 0 && random_level(sp, 0x765DC, &shown)) return true;
        psp_set_arg_list({li, shown, i, psp_read8(li + LI_EXTRA + i), 0, 0, 0});
        if (psp_call_fn_ret(psp_func_00075D6C, 0x765F4)) return true;
        // The extra mark is used up by this one event.
        psp_write8(li + LI_EXTRA + i, 0);
    }
    if (object != 0) {
        // Remembered only when an object exists, for the changed test at the lane's next event.
        psp_write8(li + LI_SHOWN + i, level);
        psp_write32(object + gfx_display::display_object::POS, 0);
        // Bit 0x2 is left clear; held_pass uses that to recognise the first frame after release.
        psp_write16(object + gfx_display::display_object::FLAGS, 5);
        psp_write16(object + gfx_display::display_object::WORD488, 2);
        const bool split = psp_read8(state + PSR_PLAY_STATE) == PLAY_STATE_THREE_LANE;
        if (!split)
            psp_write32(object + gfx_display::display_object::PARENT,
                        psp_read32(play_context::globals::TIMED_OBJECT_OWNER_SLOT) + 80);
        // Puts the pivot at full height and half width, in units 16 times coarser than the
        // rectangle: 1024 wide and 2048 high gives 32 and 128.
        psp_write16(object + gfx_display::display_object::PIVOT_Y,
                    (uint32_t)(s32at(object + gfx_display::display_object::RECT1_H) / 16));
        psp_write16(object + gfx_display::display_object::PIVOT,
                    (uint32_t)(s32at(object + gfx_display::display_object::RECT1_W) / 32));
        psp_write16(object + gfx_display::display_object::VALUE, 0x31);
        const uint32_t bundle = ln_bundle_of(object);
        psp_set_arg_list({bundle, psp_read32(state + PSR_FRAME_ROOT), sx16(psp_read16(LN_ELEMENT_KEYS + 2 * i)),
                          object + gfx_display::display_object::PLACE, 0, 0, 0});
        if (psp_call_ret(gfx_display::LABELLED_CHILD_POSITION, 0x76610)) return true;
        if (psp_read8(state + PSR_PLAY_STATE) == PLAY_STATE_THREE_LANE) {
            // The position lookup just above has reset x, so the side shift is applied to a new
            // base.
            if (psp_call_fn_ret(psp_func_00075474, 0x76624, {li, object, i, 0, 0, 0, 0})) return true;
        } else {
            const uint32_t d = psp_read32(ctx + play_context::play_context::V_REF_OBJECT);
            psp_write16(object + gfx_display::display_object::PLACE_Y,
                        d != 0 ? (uint32_t)(s16at(ctx + play_context::play_context::JUDGEMENT_LINE_Y) - 1) : 0);
        }
        psp_set_arg_list({bundle, object, sx16(psp_read32(object + gfx_display::display_object::RECT1_X)),
                          sx16(psp_read32(object + gfx_display::display_object::RECT1_Y)),
                          sx16(psp_read32(object + gfx_display::display_object::RECT1_W)),
                          sx16(psp_read32(object + gfx_display::display_object::RECT1_H)), 0});
        if (psp_call_ret(gfx_display::SET_OBJECT_RECT, 0x76640)) return true;
    }
    // Written even when 0, so a failed move is retried at the next event.
    psp_write32(li + LI_PRESS_OBJECTS + 4 * i, object);
    return false;
}

void flag_pass(uint32_t li, uint32_t first, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t object = psp_read32(li + first + 4 * k);
        if (object != 0) {
            const uint32_t f = psp_read16(object + gfx_display::display_object::FLAGS);
            // Objects carrying bit 0x2000 also get 0x8020: 0x2007 becomes 0xA027.
            if (f & 0x2000) psp_write16(object + gfx_display::display_object::FLAGS, f | 0x8020);
        }
        psp_preempt_check();
    }
}

void held_pass(uint32_t li, uint32_t held) {
    const uint32_t state = psp_read32(li + LI_STATE), ctx = psp_read32(li + LI_CONTEXT);
    const uint32_t step = psp_read32(psp_read32(li + LI_PROGRESS) + 8);
    for (uint32_t i = 0; i < LANES; ++i) {
        const bool down = (held & (1u << i)) != 0;
        const uint32_t object = psp_read32(li + LI_PRESS_OBJECTS + 4 * i);
        if (object != 0) {
            if (psp_read8(state + PSR_PLAY_STATE) != PLAY_STATE_THREE_LANE) {
                uint32_t v = (uint32_t)s16at(state + PSR_LANE_OFFSET);
                // Repeated each frame so that the object follows a changing lane offset; without a
                // reference object the offset alone is y.
                if (psp_read32(ctx + play_context::play_context::V_REF_OBJECT) != 0)
                    v = v + (uint32_t)s16at(ctx + play_context::play_context::JUDGEMENT_LINE_Y) - 1;
                psp_write16(object + gfx_display::display_object::PLACE_Y, v);
                const int32_t n = s16at(state + PSR_LANE_OFFSET);
                if (n != 0)
                    psp_write_f32(
                        object + gfx_display::display_object::SCALE_Y,
                        (float)n * 16.0f / (float)s32at(object + gfx_display::display_object::RECT1_H) + 1.0f);
            }
            if (!down) {
                const uint32_t f = psp_read16(object + gfx_display::display_object::FLAGS);
                // On the first frame up, flags 5 become 7; on later frames the object waits for
                // bit 0x2000 and then gets 0x8020.
                if (!(f & 0x2))
                    psp_write16(object + gfx_display::display_object::FLAGS, 7);
                else if (f & 0x2000)
                    psp_write16(object + gfx_display::display_object::FLAGS, f | 0x8020);
            } else {
                // While the lane is held, the position advances by step but stops at the midpoint:
                // an END of 960 stops it at 512. The rest is left for after release.
                const int32_t limit = (s32at(object + gfx_display::display_object::END) + 64) / 2;
                const int32_t t = (int32_t)(psp_read32(object + gfx_display::display_object::POS) + step);
                psp_write32(object + gfx_display::display_object::POS, (uint32_t)(t < limit ? t : limit));
            }
        }
        // Also drops events still marked as new when the press pass did not run this frame.
        if (!down) psp_write8(li + LI_EVENTS + i, 0);
        psp_preempt_check();
    }
}
} // namespace

void psp_func_00076248() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t li = r[PSP_A0], ra = r[PSP_RA];
    r[PSP_SP] -= kFrame;
    const uint32_t sp = r[PSP_SP];
    uint32_t pressed = psp_read32(sys::globals::PAD_PRESSED), held = psp_read32(sys::globals::PAD_HELD);
    r[PSP_A0] = li;
    r[PSP_A1] = sys::globals::PAD;
    if (psp_call_fn_ret(psp_func_00075888, 0x7628C)) return;
    // Stick directions are merged before mapping, so they go through the same style-dependent lane
    // mapping as buttons.
    pressed |= psp_v0();
    r[PSP_A0] = li;
    if (psp_call_fn_ret(psp_func_000758E0, 0x76298)) return;
    held |= psp_v0();
    const uint32_t settings = psp_read32(li + LI_SETTINGS);
    psp_set_arg_list({li, pressed, psp_read32(settings + PCR_PLAY_STYLE) & 0xFF, 0, 0, 0, 0});
    if (psp_call_fn_ret(psp_func_0007512C, 0x762B8)) return;
    // Kept in the guest frame because press_lane reads it from there.
    psp_write32(sp + kPressed, psp_v0());
    psp_set_arg_list({li, held, psp_read32(settings + PCR_PLAY_STYLE) & 0xFF, 0, 0, 0, 0});
    if (psp_call_fn_ret(psp_func_0007512C, 0x762D4)) return;
    psp_write32(sp + kHeld, psp_v0());
    // These two steps run before the press pass, so popup requests it writes come too late for
    // them in this frame.
    r[PSP_A0] = li;
    if (psp_call_fn_ret(psp_func_0007597C, 0x762E0)) return;
    r[PSP_A0] = li;
    if (psp_call_fn_ret(psp_func_00075D40, 0x762E8)) return;
    // Done before the press pass, which may reuse these objects and reset their flags to 7.
    flag_pass(li, LI_KEY_OBJECTS, LANES);
    flag_pass(li, LI_EFFECT_OBJECTS, 3);
    // Must be cleared each frame, since press_lane only ever raises it to 1.
    psp_write32(sp + kSide, 0);
    if (psp_read8(psp_read32(li + LI_STATE) + PSR_RUN_STATE) == 1) {
        psp_write32(sp + kRandomSlot, sys::globals::RANDOM);
        psp_write32(sp + kTableSlot, play_scene::globals::SUBOBJECT_TABLE);
        for (uint32_t i = 0; i < LANES; ++i) {
            if (press_lane(li, sp, i)) return;
            psp_preempt_check();
        }
    }
    // Runs even when the press pass was skipped, so displays already shown can still finish after
    // release.
    held_pass(li, psp_read32(sp + kHeld));
    r[PSP_SP] = sp + kFrame;
    psp_return_to(ra);
}
