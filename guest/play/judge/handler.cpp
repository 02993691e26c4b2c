// The key-event handler with its character cue and damage object: the pieces
// share the handler's 48-byte frame (s0..s7 at +0..+28, ra at +32) and pass
// control by jumps, with s0 = JudgeContext, s1 = pool element, s2 = player,
// s3 = TimedObject, s4 = result, s5 = 1.
//
// A lane outside 0..8 counts as a blocked lane; a hit effect the layer table
// does not give is not written (the damage still applies).
#include "guest/play/judge/judge.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/flow_b/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/play/timed/exports.h"

namespace {

// Judges one timed object against the current time and the pressed lanes, then carries out what
// the verdict brings. The main function arrives at a result: 0 leaves the object alone, 1 is a
// weak hit that keeps it in play, and a higher one marks the lane as judged and gives the element
// back to the pool. Kind 0 finishes inside the main function, while kind 1 goes on through the
// slot search and character cue, and kind 2 through the damage step. These roads meet in
// psp_func_00085970, but a guest call that reports true ends the running piece at once, with the
// frame not yet left.
constexpr uint32_t kFn = 0x000853BC;
constexpr uint32_t kFrame = 48;
constexpr uint32_t kSavedAt = 0, kRaAt = 32;

constexpr uint32_t kLaneFlag = 0x4000;
// Slot id that counts as empty: the search in psp_func_00085844 passes over it to the next lower
// slot.
constexpr uint32_t kNoAction = 94;

// Continue with the release step (s4 = r, s5 = 1).
void to_release(uint32_t result) {
    psp_cpu.gpr[PSP_S4] = result;
    psp_cpu.gpr[PSP_S5] = 1;
    psp_func_0008595C();
}
// Skips the release step, so the element is not given back. S4 must still be set, since the last
// piece returns it.
void to_end(uint32_t result) {
    psp_cpu.gpr[PSP_S4] = result;
    psp_func_00085970();
}

// Grade for an object that judges itself: 4 once FLOW_C_STARTED is nonzero, otherwise 3.
uint32_t best_grade(uint32_t psr) {
    return psp_read8(psr + play_context::play_state_record::FLOW_C_STARTED) != 0 ? 4u : 3u;
}

} // namespace

void psp_func_000853BC() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kFrame, 8, kSavedAt, kRaAt);
    // Copied out first because later calls load the argument registers anew. The timed object
    // starts 12 bytes into its element; S3 keeps the object for its fields and S1 the element for
    // handing it back.
    const uint32_t j = r[PSP_A0], element = r[PSP_A1], t = r[PSP_A2], p = psp_s16(r[PSP_A3]);
    const uint32_t to = element + 12;
    r[PSP_S0] = j;
    r[PSP_S1] = element;
    r[PSP_S2] = p;
    r[PSP_S3] = to;
    r[PSP_S4] = 0;
    r[PSP_S5] = 1;
    const uint32_t psr = psp_read32(j + JC_STATE);
    const uint32_t kind = psp_read8(to + play_timed::timed_object::KIND);
    const uint32_t when = psp_read32(to + play_timed::timed_object::DUE);

    // 1. The other players' results start when the object reaches its outer early bound.
    const uint32_t flags = psp_read32(to + play_timed::timed_object::FLAGS);
    // The bound is signed and is subtracted from the time: with -200, an object due at 1000
    // qualifies from t = 800.
    const int32_t outer = jd_s32(psp_read32(j + JC_CONTEXT) + play_context::play_context::TIMING_BOUNDS);
    if (kind == 0 && psp_read8(psr + play_context::play_state_record::PLAY_STATE) == 2 &&
        (flags & play_timed::globals::FLAG_JUDGED) == 0 && (int32_t)(t - (uint32_t)outer) >= (int32_t)when) {
        // Marked before the call, so the results start once per object however often the handler
        // is given it. An already judged lane does not hold this back, as the lane check comes
        // later.
        psp_write32(to + play_timed::timed_object::FLAGS, flags | play_timed::globals::FLAG_JUDGED);
        psp_set_args(psp_read32(play_scene::globals::CONTROLLER_PTR));
        if (psp_call_fn_site(psp_func_000820C4, kFn, 1)) return;
    }

    // 2. A judged lane (or one outside the nine) takes no further key event.
    const int32_t lane = jd_s8(to + play_timed::timed_object::COLUMN);
    if (lane < 0 || lane >= (int32_t)JC_LANES) {
        judge_guard(JG_GUARD_LANE, "a timed object's lane lies outside the nine lanes");
        to_end(0);
        return;
    }
    // Step 10 stores the grade here. Nothing in this handler clears it, so further objects on the
    // lane are turned away until the byte is zero again.
    if (psp_read8(j + JC_LANE_BYTES + (uint32_t)lane) != 0) { to_end(0); return; }

    int32_t state = jd_s8(to + play_timed::timed_object::STATE);
    uint32_t result = 0;
    bool recorded = false;   // step 10 follows
    if (state == 15) { to_end(0); return; }

    const uint32_t setup = psp_read32(j + JC_SETUP);
    const uint32_t lane_input = psp_read32(j + JC_LANE_INPUT);
    if (psp_read8(setup + play_context::play_config_record::CLEARED_BYTE) != 0) {
        // 4. Autoplay: every object but a damage object judges itself at its time.
        if ((int32_t)t < (int32_t)when || kind == 2) { to_end(0); return; }
        result = best_grade(psr);
        psp_write8(to + play_timed::timed_object::STATE, result);
        recorded = true;
    } else {
        // 5. The pressed lanes.
        uint32_t pressed = psp_read32(sys::globals::PAD_PRESSED);
        psp_set_args(lane_input, sys::globals::PAD);
        if (psp_call_site(play_lanes::STICK_BUTTONS, kFn, 2)) return;
        pressed |= psp_v0();
        psp_set_args(lane_input, pressed, psp_read8(setup + play_context::play_config_record::PLAY_STYLE));
        if (psp_call_site(play_lanes::MAP_BUTTONS, kFn, 3)) return;
        const uint32_t lanes = psp_v0();
        // 6. The assist.
        const uint32_t progress = psp_read32(j + JC_PROGRESS);
        // The last comparison is unsigned, unlike the other tests on t.
        const bool assist = psp_read32(psr + play_context::play_state_record::SECTION_MODE) != 0 &&
            (jd_s8(psr + play_context::play_state_record::ASSIST_ALWAYS) != 0 ||
             (psp_read32(progress + 84) == 0 && t < psp_read32(progress + 88)));
        if (assist && (int32_t)t >= (int32_t)when && kind != 2) {
            result = best_grade(psr);
            // Raising state too means a press in the same call can only improve the assisted
            // grade: after an assisted 3, a press graded 4 replaces it and a 1 cannot reach the
            // combo reset below.
            state = (int32_t)result;
            psp_write8(to + play_timed::timed_object::STATE, result);
        }
        // 7.-8. The press and its grade.
        if ((lanes >> lane) & 1) {
            psp_set_args(j, t, when);
            if (psp_call_fn_site(psp_func_000846E4, kFn, 4)) return;
            const int32_t g = (int32_t)psp_v0();
            if (g <= state) {
                // nothing changes
            } else if (kind != 0) {
                // Special objects need at least grade 2; a grade 1 leaves their state and result
                // untouched.
                if (g >= 2) {
                    result = (uint32_t)g;
                    psp_write8(to + play_timed::timed_object::STATE, result);
                }
            } else if (g == 1) {
                psp_set_args(lane_input, (uint32_t)lane);
                if (psp_call_site(play_lanes::LANE_EFFECT, kFn, 5)) return;
                psp_write32(psr + play_context::play_state_record::LAST_JUDGEMENT, 1);
                psp_set_args(j, p);
                if (psp_call_fn_site(psp_func_00084CA4, kFn, 6)) return;
                // Grade 1 breaks the combo, and the gauge then takes whatever amount SCALED_AMOUNT
                // returns for -17.
                psp_write32(psr + play_context::play_state_record::COMBO + 8 * p, 0);
                psp_set_args(psp_read32(j + JC_SUB6), (uint32_t)-17);
                if (psp_call_site(play_draw::SCALED_AMOUNT, kFn, 7)) return;
                psp_set_args(j, psp_s16(psp_v0()), p, 1);
                if (psp_call_fn_site(psp_func_00084874, kFn, 8)) return;
                // With 1 stored, another grade 1 no longer beats the state, so the penalty is not
                // repeated, but a grade of 2 or more can still judge the object later.
                psp_write8(to + play_timed::timed_object::STATE, 1);
                result = 1;
                recorded = true;
            } else {
                result = (uint32_t)g;
                psp_write8(to + play_timed::timed_object::STATE, result);
                // Grade 0 gets this far only when the stored state was negative; the state becomes
                // 0 and the lane stays open.
                if (result == 0) { to_end(0); return; }
                recorded = true;
            }
        }
    }
    // 9. Roads without a recorded press.
    if (!recorded && result == 0) { to_end(0); return; }

    // 10. The judged object.
    if (result != 1) {
        psp_write8(j + JC_LANE_BYTES + (uint32_t)lane, result);
        psp_write32(psr + play_context::play_state_record::LAST_JUDGEMENT, result);
    }
    const uint32_t lane_flag = (psp_read32(to + play_timed::timed_object::FLAGS) & kLaneFlag) != 0 ? 1u : 0u;
    if (kind == 0) {
        // Grade 1 went through psp_func_00084CA4 in the press branch instead.
        if (result != 1) {
            psp_set_args(j, result, p);
            if (psp_call_fn_site(psp_func_00084D54, kFn, 9)) return;
        }
        psp_set_args(j, psp_s16(result), psp_s16(p));
        if (psp_call_fn_site(psp_func_00085134, kFn, 10)) return;
        if (result == 1) { to_release(1); return; }
        const int32_t sound = jd_s8(to + play_timed::timed_object::LANE);
        if (psp_read8(psr + play_context::play_state_record::PLAY_STATE) != 3) {
            psp_set_args(psp_read32(j + JC_SUB1), (uint32_t)sound, 100, 100);
        } else {
            // In play state 3 the sound number is reduced to its remainder by 3, so 7 becomes 1,
            // and the last two arguments are 0 and 100 for player 0 but 100 and 0 for the others.
            const bool first = p == 0;
            psp_set_args(psp_read32(j + JC_SUB1), (uint32_t)(sound % 3), first ? 0u : 100u, first ? 100u : 0u);
        }
        if (psp_call_site(play_context::LANE_SOUND, kFn, 11)) return;
        psp_set_arg_list({lane_input, (uint32_t)lane, result & 0xFF, 1, lane_flag, 0, 0});
        if (psp_call_site(play_lanes::RAISE_LANE_EVENT, kFn, 12)) return;
        to_release(result);
        return;
    }

    // 11. Special kinds.
    if (psp_call_site(play_lanes::RAISE_LANE_EVENT, kFn, 13,
                      {lane_input, (uint32_t)lane, 5, 1, lane_flag, 0, 0})) return;
    // Set directly because the damage step reaches the release step without to_release. The kind 1
    // road reuses S4 for the controller and gets its result back in psp_at_00085900.
    r[PSP_S4] = result;
    r[PSP_S5] = 1;
    if (kind == 1) {
        const uint32_t position = psp_read32(psp_read32(j + JC_CONTEXT2) + play_context::play_context::POSITIONS +
                                             4 * p);
        // One slot per 1024 units, starting the search one slot back and no lower than 0: position
        // 5120 gives slot 5 and k = 4, position 500 gives slot 0 and k = 0.
        const int16_t slot = (int16_t)psp_quot(position, 1024);
        int32_t k = (int16_t)(slot - 1);
        if (k < 0) k = 0;
        r[PSP_A0] = psp_read8(psr + play_context::play_state_record::PLAY_STATE);
        r[PSP_A1] = setup + 2 * (uint32_t)k;
        r[PSP_A2] = (uint32_t)k;
        r[PSP_A3] = kNoAction;
        r[PSP_S2] = play_scene::globals::SUBOBJECT_TABLE;
        r[PSP_S4] = psp_read32(play_scene::globals::CONTROLLER_PTR);
        // The player moves to S6 because S2 has just been reused. S7 starts at 0 and remains the
        // id if the search finds nothing.
        r[PSP_S6] = p;
        r[PSP_S7] = 0;
        psp_func_00085844();
        return;
    }
    r[PSP_A0] = kind;
    r[PSP_A1] = 2;
    psp_func_0008590C();
}

// Slot-id search: from slot a2 down to slot 0, the first id that is not 94.
void psp_func_00085844() {
    uint32_t* r = psp_cpu.gpr;
    int32_t i = (int32_t)r[PSP_A2];
    uint32_t at = r[PSP_A1];
    // With k = 2 and slot ids 7, 94, 94 the search steps down to slot 0 and takes 7. If each slot
    // holds 94, A2 ends at -1.
    for (; i >= 0; --i, at -= 2) {
        const uint32_t id = psp_s16(psp_read16(at + play_context::play_config_record::SLOT_IDS));
        if (id != r[PSP_A3]) {
            r[PSP_S7] = id;
            break;
        }
        psp_preempt_check();
    }
    r[PSP_A1] = at;
    r[PSP_A2] = (uint32_t)i;
    psp_func_00085860();
}

// Character cue: the play characters take their next action, the player's
// charge meter empties, the object ends in state 3.
void psp_func_00085860() {
    constexpr uint32_t kCue = 0x00085860;
    uint32_t* r = psp_cpu.gpr;
    // On the way from the handler, A0 holds the PLAY_STATE byte, not the object's kind. It is read
    // before the first call's arguments overwrite it.
    const uint32_t kind = r[PSP_A0], ctrl = r[PSP_S4], id = r[PSP_S7];
    psp_set_args(ctrl, 0, id);
    if (psp_call_site(play_flow_b::ACTION_DURATION, kCue, 1)) return;
    const uint32_t f = psp_v0();
    const uint32_t arg = psp_read8(r[PSP_S3] + play_timed::timed_object::VARIANT);
    if (kind == 1) {
        psp_set_arg_list(
            {ctrl, id, f,
             psp_s16(psp_read32(psp_read32(PLAY_CONTEXT_PTR) + play_context::play_context::TAIL_LINK_WORD_B)), arg, 0,
             0});
        if (psp_call_site(play_flow_b::ACTION_CHOOSE, kCue, 2)) return;
        // Only play state 1 also sends the word 4 as a linked-play message.
        psp_set_args(ctrl, 4);
        if (psp_call_fn_site(psp_func_00081FE4, kCue, 3)) return;
    } else {
        if (psp_call_site(play_flow_b::ACTION_CHOOSE, kCue, 4, {ctrl, id, f, r[PSP_S6], arg, 0, 0})) return;
    }
    psp_set_args(r[PSP_S0], r[PSP_S6]);
    if (psp_call_fn_site(psp_func_00085390, kCue, 5)) return;
    psp_at_00085900();
}

// The result becomes 3 whatever grade step 10 put in the lane byte. As 3 differs from S5, the
// release step gives the element back, so the state is written before that.
void psp_at_00085900() {
    psp_write8(psp_cpu.gpr[PSP_S3] + play_timed::timed_object::STATE, 3);
    psp_cpu.gpr[PSP_S4] = 3;
    psp_func_0008595C();
}

// Damage object: a hit effect on layer 27 and 204 off the player's gauge.
void psp_func_0008590C() {
    constexpr uint32_t kDamage = 0x0008590C;
    uint32_t* r = psp_cpu.gpr;
    if (r[PSP_A0] != 2) { psp_func_0008595C(); return; }
    if (psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, kDamage, 1,
                      {gfx_bundles::globals::LAYER_TABLE, 0, 27, 0, 22, 0, 0}))
        return;
    const uint32_t d = psp_v0();
    if (d != 0) {
        // Adds bits to those already set at +124, while the halfword at +64 is replaced.
        psp_write16(d + 124, psp_read16(d + 124) | 0x0A02);
        psp_write16(d + 64, 78);
    } else {
        judge_guard(JG_GUARD_NO_OBJECT, "the layer table gave no hit effect");
    }
    // S2 still holds the player here, since only the kind 1 road reuses it.
    psp_set_args(r[PSP_S0], (uint32_t)-204, r[PSP_S2], 0);
    if (psp_call_fn_site(psp_func_00084874, kDamage, 2)) return;
    psp_func_0008595C();
}

// Release step: an object judged with anything but 1 leaves its pool element.
void psp_func_0008595C() {
    uint32_t* r = psp_cpu.gpr;
    // A result of 1 keeps the element so that a later, better press can still judge its object.
    if (r[PSP_S4] != r[PSP_S5]) {
        psp_set_args(psp_read32(r[PSP_S0] + JC_POOL), r[PSP_S1]);
        if (psp_call_site(play_scene::POOL_GIVE_ELEMENT, 0x0008595C, 1)) return;
    }
    psp_func_00085970();
}

void psp_func_00085970() {
    // Must come before the frame is left, which restores the caller's S4.
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_S4];
    psp_frame_leave(kFrame, 8, kSavedAt, kRaAt);
    psp_return();
}
