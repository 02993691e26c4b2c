// The side reaction objects and their placement by part name, the centre
// indicator spawn, and the side indicators.
#include "guest/play/lanes/lanes.h"
#include "guest/play/lanes/lanes_entries.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/scene/exports.h"

namespace {
// Side positions: ordinary layout (55 | 425, 120), two-side (102 | 378, 216) turned.
void place_side(uint32_t state, uint32_t d, bool first) {
    // Rotation is written in the turned layout alone; the ordinary layout leaves the object's
    // rotation as it finds it.
    if (psp_read8(state + PSR_PLAY_STATE) == PLAY_STATE_THREE_LANE) {
        psp_write16(d + gfx_display::display_object::PLACE, first ? 102 : 378);
        psp_write16(d + gfx_display::display_object::PLACE_Y, 216);
        psp_write32(d + gfx_display::display_object::ROTATION, first ? LN_PI_HALF : LN_MINUS_PI_HALF);
    } else {
        psp_write16(d + gfx_display::display_object::PLACE, first ? 55 : 425);
        psp_write16(d + gfx_display::display_object::PLACE_Y, 120);
    }
}
} // namespace

// Turns an animation name into a placed display object. The name is looked up in the bundle of the
// given layer, the layer table then supplies the object, with the old object (or 0) as input, and
// the result comes back in v0. A caller must store that result, since it replaces the object
// passed in. The return address is kept in a local because the calls in between use the register.
void psp_func_0007774C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t hud = r[PSP_A0], old = r[PSP_A1], layer = r[PSP_A2] & 0xFF, ra = r[PSP_RA];
    const bool first = (r[PSP_A3] & 0xFFFF) == 0;
    const uint32_t name = r[PSP_T0], mode = r[PSP_T1] & 0xFF;
    if (psp_call_ret(gfx_bundles::FIND_ANIMATION, 0x777C4,
                     {psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * layer), name, 0, 0, 0, 0, 0}))
        return;
    psp_set_arg_list({gfx_bundles::globals::LAYER_TABLE, old, layer, sx16(psp_v0()), first ? 0x33u : 0x32u, 75, 75});
    if (psp_call_ret(gfx_bundles::LAYER_TABLE_MOVE, 0x777E4)) return;
    const uint32_t d = psp_v0();
    // Zero is a normal result here, so callers have to test the object before writing to it.
    if (d == 0) {
        r[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    // This overwrites all the flags, so a caller that wants others has to set them after the
    // placement, as the end looks do with 0xB.
    psp_write16(d + gfx_display::display_object::FLAGS, 3);
    ln_pivot(d);
    if (psp_call_ret(gfx_display::SET_RECT_MODE, 0x77844, {ln_bundle_of(d), d, mode, 0, 0, 0, 0})) return;
    psp_write32(d + gfx_display::display_object::WORD72, 0);
    psp_write16(d + gfx_display::display_object::DEPTH, 10);
    psp_write16(d + gfx_display::display_object::VALUE, 61);
    place_side(psp_read32(hud + HUD_STATE), d, first);
    r[PSP_V0] = d;
    psp_return_to(ra);
}

// Builds the centre indicator from two parts, a pool element and a display object, and returns the
// element or 0. The object comes from psp_func_0007774C as if for the second side, and its
// position, depth and value are then overwritten.
void psp_func_00077904() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t hud = r[PSP_A0], layer = r[PSP_A1], index = r[PSP_A2], ra = r[PSP_RA];
    if (psp_call_ret(play_scene::POOL_TAKE_ELEMENT, 0x77938, {psp_read32(hud + HUD_POOL), 0, 0, 0, 0, 0, 0})) return;
    const uint32_t t = psp_v0();
    if (t == 0) {
        r[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    if (psp_call_fn_ret(psp_func_0007774C, 0x77960, {hud, 0, sx16(layer), 1, LN_CENTRE_NAME, 0, 0})) return;
    const uint32_t d = psp_v0();
    if (d == 0) {
        ln_guard(LN_GUARD_NO_OBJECT, "centre indicator without a display object");
        // The element was already taken, so it has to go back to the pool here or it would stay in
        // use without an object.
        if (psp_call_ret(play_scene::POOL_GIVE_ELEMENT, 0x77904 + 12,
                         {psp_read32(hud + HUD_POOL), t, 0, 0, 0, 0, 0})) return;
        r[PSP_V0] = 0;
        psp_return_to(ra);
        return;
    }
    psp_write16(d + gfx_display::display_object::FLAGS, psp_read16(d + gfx_display::display_object::FLAGS) | 0x8);
    psp_write16(d + gfx_display::display_object::PLACE, 240);
    psp_write32(d + gfx_display::display_object::WORD72, 0);
    psp_write16(d + gfx_display::display_object::DEPTH, 0);
    psp_write16(d + gfx_display::display_object::PLACE_Y, 136);
    psp_write16(d + gfx_display::display_object::VALUE, 62);
    // The offsets are added to the centre just written: 240 + 7 and 136 - 23 put the indicator at
    // (247, 113).
    psp_write16(d + gfx_display::display_object::PLACE, psp_read16(d + gfx_display::display_object::PLACE) + 7);
    psp_write16(d + gfx_display::display_object::PLACE_Y, psp_read16(d + gfx_display::display_object::PLACE_Y) - 23);
    psp_write32(t + play_scene::play_element::OBJECT, d);
    // The update routine is stored as a guest address, not as a host function pointer.
    psp_write32(t + play_scene::play_element::UPDATE, 0x784CC);
    psp_write8(d + gfx_display::display_object::ALPHA, 0);
    psp_write16(t + 14, 0);
    // One byte is stored, so the index 0xFFFFFFFF passed by the reaction step becomes 255.
    psp_write8(t + 23, index);
    r[PSP_V0] = t;
    psp_return_to(ra);
}

// ---- side reaction element ---------------------------------------------------------------
namespace {
// Byte offsets in the element, shared by the reaction and the side indicator. SR_FINAL is nonzero
// once an end look has been decided. SR_FADE is 0 when idle, 1 while fading out, 2 while hidden, 3
// while fading in and 4 during the look of mode phase 3. SR_AGE counts passes that found object
// flag 0x2000, up to 10. SR_TIMER runs to 1920 for a reaction but to 960 for an indicator.
constexpr uint32_t SR_LAYER = 12, SR_TIMER = 14, SR_SIDE = 16, SR_KIND = 17, SR_AGE = 18, SR_FINAL = 19,
                   SR_FADE = 20, SR_LOOK = 21;

// The values one step works with, read once at its start. The object is the exception: it is read
// from the element at each use, because a placement in the middle of the step can replace it.
struct Reaction {
    uint32_t hud, e, side, state, pm, sub6;
    uint32_t fn;
    uint32_t site;
    uint32_t object() const { return psp_read32(e + play_scene::play_element::OBJECT); }
    // Display-object writes need the object: a look whose placement gave
    // none leaves them out.
    bool has_object() const {
        if (object() != 0) return true;
        ln_guard(LN_GUARD_NO_OBJECT, "side reaction without a display object");
        return false;
    }
    void flags_set(uint32_t v) const {
        if (has_object()) psp_write16(object() + gfx_display::display_object::FLAGS, v);
    }
    void flags_or(uint32_t v) const {
        if (has_object())
            psp_write16(object() + gfx_display::display_object::FLAGS,
                        psp_read16(object() + gfx_display::display_object::FLAGS) | v);
    }
    void flags_and(uint32_t v) const {
        if (has_object())
            psp_write16(object() + gfx_display::display_object::FLAGS,
                        psp_read16(object() + gfx_display::display_object::FLAGS) & v);
    }
    // Without an object this gives 0 and raises no guard, so tests for 0x2000 just fail.
    uint32_t flags() const { return object() != 0 ? psp_read16(object() + gfx_display::display_object::FLAGS) : 0; }
    void write8(uint32_t off, uint32_t v) const {
        if (has_object()) psp_write8(object() + off, v);
    }
    void write16(uint32_t off, uint32_t v) const {
        if (has_object()) psp_write16(object() + off, v);
    }
    void write32(uint32_t off, uint32_t v) const {
        if (has_object()) psp_write32(object() + off, v);
    }
    // This byte is the link to the side indicator, which reads it in psp_func_00078674 and lights
    // up on 1 or 5.
    void set_state(uint32_t v) const { psp_write8(hud + side, v); }
    int32_t segments(uint32_t p) const {
        return s32at(state + play_context::play_state_record::PLAYER_SEGMENTS +
                     play_context::play_state_record::PLAYER_SIZE * p);
    }
    // The next call site of the step.
    uint32_t ret() { return fn + 4 * ++site; }
    // Swaps the object for the one of another look. The result reports an unwind, not success: on
    // true the element still holds its old object and the step must end. A placement without an
    // object stores 0.
    bool place(uint32_t look) {
        psp_set_arg_list({hud, object(), sx16(psp_read16(e + SR_LAYER)), side,
                          psp_read32(LN_REACTION_LOOKS + 4 * look), 1, 0});
        if (psp_call_fn_ret(psp_func_0007774C, ret())) return true;
        psp_write32(e + play_scene::play_element::OBJECT, psp_v0());
        return false;
    }
    // The return value reports an unwind; the flag itself arrives through out, which is left
    // untouched in that case.
    bool flag_s6(uint32_t target, uint32_t a1, uint32_t a2, uint32_t* out) {
        if (psp_call_ret(target, ret(), {sub6, a1, a2, 0, 0, 0, 0})) return true;
        *out = psp_v0();
        return false;
    }
    // Callers test this after setting SR_FINAL and state 13, so the step counts as finished even
    // though the look is left unchanged.
    bool no_result_look() const {
        return psp_read32(state + PSR_SECTION_MODE) == 1 && psp_read32(pm + 84) == 0;
    }
};

// One step; true when an unwind passes.
bool reaction_step(Reaction& x) {
    const uint32_t r0 = psp_read8(x.state + PSR_PLAY_STATE), r1 = psp_read8(x.state + PSR_SUB_STATE);
    const uint32_t e = x.e, side = x.side;
    // g picks the player record to judge by: each side has its own in the three-lane state,
    // otherwise both use record 0. rival is 1 just for side 1 outside that state with sub-state 0,
    // and its looks then mirror player 0's result.
    const uint32_t g = r0 == PLAY_STATE_THREE_LANE ? side : 0;
    const uint32_t rival = (r1 == 0 && r0 != PLAY_STATE_THREE_LANE) ? side : 0;
    const int32_t threshold = psp_read32(flow::globals::PLAY_MODE) == 3 ? 1 : 17;
    // Setting SR_FINAL first makes this a one-time choice. It also stops the normal looks further
    // down, and the end looks below find the decision already made.
    if (r1 != 0 && (psp_read8(x.state + play_context::play_state_record::SPECIAL_BITS) & 1) &&
        psp_read8(e + SR_FINAL) == 0) {
        psp_write8(e + SR_FINAL, 1);
        if (x.segments(g) < 17) {
            if (x.place(1)) return true;
        } else {
            if (x.place(5)) return true;
            psp_write8(e + SR_LOOK, side == 0 ? 6 : 7);
        }
    }
    if (psp_read8(x.state + PSR_RUN_STATE) == 3) {
        const uint32_t final = psp_read8(e + SR_FINAL);
        if (r0 == PLAY_STATE_THREE_LANE) {
            if (final != 0) return false;
            psp_write8(e + SR_FINAL, 1);
            x.set_state(13);
            const int32_t mine = s32at(x.state + PSR_SCORE + play_context::play_state_record::PLAYER_SIZE * g),
                          other = s32at(x.state + PSR_SCORE + play_context::play_state_record::PLAYER_SIZE * (g ^ 1));
            // Only a lower score gets look 12, so on a tie of 900 to 900 both sides show look 10.
            if (mine < other) {
                if (x.place(12)) return true;
                psp_write8(e + SR_LOOK, 12);
                x.flags_set(0xB);
            } else {
                if (x.place(10)) return true;
                psp_write8(e + SR_LOOK, 10);
            }
            return false;
        }
        if (rival == 0) {
            if (final != 0) {
                // SR_FINAL moves from 1 to 2 once the end look's object carries flag 0x2000.
                if ((x.flags() & 0x2000) && final == 1) psp_write8(e + SR_FINAL, 2);
                return false;
            }
            psp_write8(e + SR_FINAL, 1);
            x.set_state(13);
            if (x.no_result_look()) return false;
            uint32_t look = 12;
            // A full gauge wins over the segment count. With a threshold of 17, 17 segments give
            // look 10 and 16 give look 12.
            if (psp_read8(x.state + play_context::play_state_record::FULL_GAUGE + g) == 1)
                look = 11;
            else if (x.segments(g) >= threshold) look = 10;
            if (x.place(look)) return true;
            psp_write8(e + SR_LOOK, look);
            x.flags_set(0xB);
            return false;
        }
        if (final != 0) return false;
        psp_write8(e + SR_FINAL, 1);
        x.set_state(13);
        if (x.no_result_look()) return false;
        // The rival's outcome is the reverse of player 0's: 16 segments against a threshold of 17
        // give the rival look 10, and 17 give it look 12.
        const uint32_t look = x.segments(g) < threshold ? 10 : 12;
        if (x.place(look)) return true;
        psp_write8(e + SR_LOOK, look);
        x.flags_set(0xB);
        return false;
    }
    if (psp_read8(e + SR_FINAL) != 0) return false;
    // A second side of kind 1 leaves here on every path, so it takes part in neither the fades nor
    // the reaction looks.
    if (side != 0 && psp_read8(e + SR_KIND) == 1) {
        if (psp_read8(x.state + PSR_RUN_STATE) == 0) {
            int32_t a = 0;
            if (psp_read32(x.state + PSR_SECTION_MODE) == 1 && psp_read32(x.pm + 84) == 0 &&
                psp_read32(x.pm + 88) != 0)
                a = (int32_t)(psp_read32(x.pm + 104) * 1920u) / 1000;
            x.write32(gfx_display::display_object::POS, (uint32_t)a);
            return false;
        }
        uint32_t v = 0;
        if (x.flag_s6(play_draw::HAS_OPTION_65, 0, 0, &v)) return true;
        bool centre = v != 0;
        // The later questions are asked just when the option is absent, and the last one needs a
        // positive count as well.
        if (!centre) {
            if (x.flag_s6(play_draw::COUNT_SIGN, 0, 0, &v)) return true;
            if ((int32_t)v > 0) {
                if (x.flag_s6(play_draw::FLAGS_TEST, 0, 2, &v)) return true;
                centre = v != 0;
            }
        }
        if (centre) {
            x.write16(gfx_display::display_object::PLACE_Y, 136);
            x.write16(gfx_display::display_object::PLACE, 240);
            // The second write to y is the one that stays, so the object ends at (240, 113).
            x.write16(gfx_display::display_object::PLACE_Y, 113);
        } else {
            x.write16(gfx_display::display_object::PLACE, 425);
            x.write16(gfx_display::display_object::PLACE_Y, 120);
        }
        return false;
    }
    uint32_t f = psp_read8(e + SR_FADE);
    if (side != 0 && r0 == 0) {
        // During a fade or the phase look the side reports 13, which the side indicator does not
        // light up for.
        if (f != 0) x.set_state(13);
        uint32_t flag = 0;
        if (x.flag_s6(play_draw::FLAGS_TEST, 0, 2, &flag)) return true;
        // Enters the fade steps when the flag is newly set or a fade is under way. State 4 is left
        // out because the phase check below ends it.
        if (!((flag == 0 && f == 0) || f == 4)) {
            if (f == 0) {
                psp_write8(e + SR_FADE, 1);
                psp_write16(e + SR_TIMER, 0);
                x.flags_or(0x8);
                // Clearing 0x2000 keeps a completion noted before the fade from being counted
                // after it.
                x.flags_and(~0x2000u & 0xFFFF);
                psp_set_arg_list({x.hud, sx16(psp_read16(e + SR_LAYER)), 0xFFFFFFFF, 0, 0, 0, 0});
                if (psp_call_fn_ret(psp_func_00077904, x.ret())) return true;
            } else if (f == 1) {
                psp_write16(e + SR_TIMER, psp_read16(e + SR_TIMER) + psp_read32(x.pm + 8));
                const int32_t t = s16at(e + SR_TIMER);
                if (t < 1920) {
                    // The division truncates: at t = 960 the subtracted part is 127, so alpha is
                    // 128.
                    x.write8(gfx_display::display_object::ALPHA, (uint32_t)(255 - 255 * t / 1920));
                } else {
                    psp_write8(e + SR_FADE, 2);
                    x.write8(gfx_display::display_object::ALPHA, 0);
                }
            } else if (f == 2) {
                x.flags_or(0x20);
                if (x.flag_s6(play_draw::FLAGS_TEST, 0, 2, &flag)) return true;
                // The object stays hidden for as long as the flag is set; the timer restarts from
                // 0 for the fade in.
                if (flag == 0) {
                    psp_write16(e + SR_TIMER, 0);
                    psp_write8(e + SR_FADE, 3);
                    x.flags_and(~0x20u & 0xFFFF);
                }
            } else if (f == 3) {
                // The fade in advances by the global step amount, while the fade out uses the step
                // from the progress record.
                psp_write16(e + SR_TIMER, psp_read16(e + SR_TIMER) + psp_read32(gfx_bundles::globals::STEP_AMOUNT));
                const int32_t t = s16at(e + SR_TIMER);
                if (t < 1920) {
                    x.write8(gfx_display::display_object::ALPHA, (uint32_t)(255 * t / 1920));
                } else {
                    psp_write8(e + SR_FADE, 0);
                    x.flags_and(~0x8u & 0xFFFF);
                    x.write8(gfx_display::display_object::ALPHA, 255);
                }
            }
            // Resetting the age makes the reaction wait for two new completions after the fade.
            psp_write8(e + SR_AGE, 0);
            return false;
        }
        if (r1 == 0) {
            uint32_t special = 0;
            if (x.flag_s6(play_draw::MODE_PHASE_IS_3, 0, 0, &special)) return true;
            if (special != 0) {
                // The look is placed on entry alone; later passes find SR_FADE at 4 and leave it
                // running until the phase is over.
                if (psp_read8(e + SR_FADE) == 0) {
                    psp_write8(e + SR_AGE, 0);
                    if (x.place(8)) return true;
                    psp_write8(e + SR_LOOK, 8);
                    x.flags_or(0xA);
                    psp_write8(e + SR_FADE, 4);
                }
            } else if (psp_read8(e + SR_FADE) == 4) {
                psp_write8(e + SR_FADE, 0);
                x.flags_and(~0x8u & 0xFFFF);
            }
        }
        // The phase check may have moved the fade state, so the earlier copy is out of date.
        f = psp_read8(e + SR_FADE);
    }
    if (f != 0) return false;
    // Falls back to look 0 when 0x2000 is set. The placement rewrites the flags as 3, so one
    // completion is counted once.
    if (x.flags() & 0x2000) {
        const uint32_t age = psp_read8(e + SR_AGE) + 1;
        psp_write8(e + SR_AGE, age >= 10 ? 10 : age);
        if (x.place(0)) return true;
        psp_write8(e + SR_LOOK, 0);
    }
    // A new reaction is asked for after at least two completions. A look of -1 keeps the present
    // one and leaves the age as it is, so the question is repeated on the next pass.
    if (psp_read8(e + SR_AGE) >= 2) {
        psp_set_arg_list({psp_read32(x.hud + HUD_LANE_INPUT), g, 0, 0, 0, 0, 0});
        if (psp_call_fn_ret(psp_func_00075938, x.ret())) return true;
        const uint32_t q = psp_v0();
        int32_t look = -1;
        // The rival mirrors the answer: 1 gives look 3, higher values give look 1. For the
        // player's own side, an answer of 2 gives look 5 with a full gauge and look 2 without.
        if (rival != 0) {
            if (q == 1) look = 3;
            else if (q != 0) look = 1;
        } else if (q >= 2 && psp_read8(x.state + play_context::play_state_record::FULL_GAUGE + g) == 1) {
            look = 5;
        } else if (q != 0) {
            look = (int32_t)q;
        }
        if (look >= 0) {
            if (x.place((uint32_t)look)) return true;
            psp_write8(e + SR_AGE, 0);
            psp_write8(e + SR_LOOK, (uint32_t)look);
        }
    }
    // Published after the look is settled, so the indicator sees this pass's choice.
    x.set_state(psp_read8(e + SR_LOOK));
    return false;
}
} // namespace

void psp_func_0007837C() { ln_trampoline(psp_func_000779E4, 0x78398); }

// Gathers the step's inputs and returns to the guest caller. If the step reports an unwind, the
// guest return is skipped.
void psp_func_000779E4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t hud = r[PSP_A0], e = r[PSP_A1], ra = r[PSP_RA];
    Reaction x{hud, e, psp_read8(e + SR_SIDE), psp_read32(hud + HUD_STATE), psp_read32(hud + HUD_PROGRESS),
               psp_read32(hud + HUD_SUB6), 0x779E4, 0};
    if (reaction_step(x)) return;
    psp_return_to(ra);
}

// ---- side indicator ---------------------------------------------------------------------
void psp_func_00078530() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t hud = r[PSP_A0], obj = r[PSP_A1], layer = r[PSP_A2] & 0xFFFF, ra = r[PSP_RA];
    const bool first = (r[PSP_A3] & 0xFFFF) == 0;
    const uint32_t kind = sx16(r[PSP_T0]);
    psp_set_arg_list({gfx_bundles::globals::LAYER_TABLE, obj, layer, kind, kind == 1 ? 0x35u : 0x34u, 0, 0});
    if (psp_call_ret(gfx_bundles::LAYER_TABLE_MOVE, 0x78530 + 4)) return;
    const uint32_t d = psp_v0();
    if (d != 0) {
        psp_write16(d + gfx_display::display_object::FLAGS, 7);
        ln_pivot(d);
        psp_write16(d + gfx_display::display_object::VALUE, 0x3C);
        place_side(psp_read32(hud + HUD_STATE), d, first);
    }
    // Zero is handed back when the layer table gave no object, and the caller stores it like any
    // other result.
    r[PSP_V0] = d;
    psp_return_to(ra);
}

void psp_func_00078910() { ln_trampoline(psp_func_00078674, 0x7892C); }

// Drives one side indicator from the state byte that the reaction writes. SR_TIMER is both its
// phase and its brightness: 0 is idle, a wanted state raises it to 960, and any other state lowers
// it back to 0.
void psp_func_00078674() {
    constexpr uint32_t fn = 0x78674;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t hud = r[PSP_A0], e = r[PSP_A1], ra = r[PSP_RA];
    const uint32_t side = psp_read8(e + SR_SIDE), state = psp_read32(hud + HUD_STATE);
    const uint32_t r0 = psp_read8(state + PSR_PLAY_STATE), r1 = psp_read8(state + PSR_SUB_STATE);
    const uint32_t g = r0 == PLAY_STATE_THREE_LANE ? side : 0;
    // With a nonzero sub-state outside the three-lane state, both idle indicators watch the byte
    // of side 0.
    const uint32_t idle_side = (r1 != 0 && r0 != PLAY_STATE_THREE_LANE) ? 0 : side;
    auto place = [&](uint32_t kind, uint32_t site) {
        psp_set_arg_list(
            {hud, psp_read32(e + play_scene::play_element::OBJECT), sx16(psp_read16(e + SR_LAYER)), side, kind, 0, 0});
        if (psp_call_fn_ret(psp_func_00078530, fn + 4 * site)) return true;
        psp_write32(e + play_scene::play_element::OBJECT, psp_v0());
        return false;
    };
    if (r1 != 0 && (psp_read8(state + play_context::play_state_record::SPECIAL_BITS) & 1)) {
        if (psp_read8(e + SR_FINAL) != 0) {
            psp_return_to(ra);
            return;
        }
        // Below 17 segments, kind 2 is placed and later passes stop at the test above. From 17 on,
        // SR_FINAL stays 0 and the normal steps go on.
        if (s32at(state + play_context::play_state_record::PLAYER_SEGMENTS +
                  play_context::play_state_record::PLAYER_SIZE * g) < 17) {
            if (place(2, 1)) return;
            psp_write8(e + SR_FINAL, 1);
        }
    }
    const int32_t t = s16at(e + SR_TIMER);
    if (t == 0) {
        const uint32_t s = psp_read8(hud + idle_side);
        if (s == 1 || s == 5) {
            if (place(s == 1 ? 2 : 3, 2)) return;
            // A timer of 1 sends the next pass to the running steps; at 0 the indicator would be
            // placed again.
            psp_write16(e + SR_TIMER, 1);
            const uint32_t d = psp_read32(e + play_scene::play_element::OBJECT);
            psp_write8(e + SR_LOOK, 2);
            if (d != 0) {
                psp_write16(d + gfx_display::display_object::VALUE, 0x3D);
                psp_write16(d + gfx_display::display_object::FLAGS, 0xB);
                psp_write32(d + gfx_display::display_object::POS, 0);
                psp_write8(d + gfx_display::display_object::ALPHA, 0);
            } else {
                ln_guard(LN_GUARD_NO_OBJECT, "side indicator without a display object");
            }
        }
        psp_return_to(ra);
        return;
    }
    if (psp_read8(e + SR_LOOK) == 0) {
        psp_return_to(ra);
        return;
    }
    const uint32_t d = psp_read32(e + play_scene::play_element::OBJECT);
    if (d == 0) {
        ln_guard(LN_GUARD_NO_OBJECT, "side indicator without a display object");
        psp_return_to(ra);
        return;
    }
    const uint32_t s = psp_read8(hud + side);
    const uint32_t step = psp_read32(psp_read32(hud + HUD_PROGRESS) + 8);
    if (s == 1 || s == 5) {
        // Rises at twice the speed it falls: with a step of 32, it needs 15 passes from 1 to 960
        // and 30 passes back to 0.
        psp_write16(e + SR_TIMER, (uint32_t)t + 2 * step);
        if (s16at(e + SR_TIMER) > 960) psp_write16(e + SR_TIMER, 960);
    } else {
        psp_write16(d + gfx_display::display_object::FLAGS, psp_read16(d + gfx_display::display_object::FLAGS) & ~0x2u);
        psp_write16(e + SR_TIMER, (uint32_t)t - step);
        if (s16at(e + SR_TIMER) <= 0) {
            psp_write16(e + SR_TIMER, 0);
            psp_write16(d + gfx_display::display_object::FLAGS, 0x8001);
            // With the timer at 0 and no look, the element is idle again and can react to the next
            // 1 or 5.
            psp_write8(e + SR_LOOK, 0);
        }
    }
    // A timer of 480 gives 127; the frame opacity then scales it, so 128 out of 255 leaves 63.
    const uint32_t o = (uint32_t)(s16at(e + SR_TIMER) * 255 / 960) & 0xFF;
    psp_write8(d + gfx_display::display_object::ALPHA, o);
    psp_write8(d + gfx_display::display_object::ALPHA,
               (psp_read8(d + gfx_display::display_object::ALPHA) * psp_read32(state + PSR_FRAME_OPACITY)) / 255);
    psp_return_to(ra);
}
