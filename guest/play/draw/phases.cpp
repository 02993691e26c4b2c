// The last two draw passes: the mode phase cycle of the ordinary play (a
// wait, the special mode, the second flag record made live for a while)
// with the anchor and linked objects' fades, and the effect list of linked
// play, which rebuilds the live flags from the effects active this frame,
// spawns one object per target and retires expired effects.
//
// Effect list frame (16 bytes): the mask pair at +0, ra at +12.
#include "guest/play/draw/draw.h"
#include "guest/crt/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/flow_b/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"

namespace {

constexpr uint32_t kListFrame = 16, kListPair = 0, kListRa = 12;
// Both passes scale their fade counter by this value: opacity is 255 * counter / 1920, so a
// counter of 960 gives 127.
constexpr int32_t kFadeFull = 1920;

int32_t frame_step(uint32_t self) {
    return (int32_t)psp_read32(psp_read32(self + RD_PROGRESS) + data_progress::progress_model::FRAME_STEP);
}
// Counters and times are stored as 16 bits. Reading them back with their sign is what lets a
// subtraction that went below zero show up as negative.
int32_t s16_at(uint32_t a) { return (int16_t)psp_read16(a); }
uint32_t layer_bundle(uint32_t obj) {
    return psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * psp_read8(obj + gfx_display::display_object::LT_LAYER));
}

// Copies whole words, so it relies on PFR_SIZE being a multiple of 4.
void copy_record(uint32_t to, uint32_t from) {
    for (uint32_t off = 0; off < PFR_SIZE; off += 4) psp_write32(to + off, psp_read32(from + off));
}

// The anchor object's opacity; a missing anchor is passed over.
bool set_anchor_opacity(uint32_t self, uint32_t st, uint32_t o, bool only_on_change, uint32_t fn, uint32_t site,
                        bool* changed) {
    *changed = false;
    // The first word of the object fields is the anchor. Without one the guard is reported,
    // `changed` stays false and the caller carries on.
    const uint32_t a = psp_read32(st + play_context::play_state_record::FIELD_OBJECTS);
    if (a == 0) {
        pd_guard(PD_GUARD_NO_ANCHOR, "a fade of an anchor or linked object that does not exist");
        return false;
    }
    // With only_on_change set, an opacity that already matches skips both the write and the call
    // below.
    if (only_on_change && psp_read8(a + gfx_display::display_object::ALPHA) == o) return false;
    psp_write8(a + gfx_display::display_object::ALPHA, o);
    *changed = true;
    // The result of the call is passed up. Both callers return at once when it is true, without
    // running the rest of their own body.
    psp_set_args(self);
    return psp_call_fn_site(psp_func_00072384, fn, site);
}

// The timing value of phase 1: the notes still to come against the time
// they have left, less the element's length in them.
float timing_value(uint32_t self, uint32_t pc, uint32_t st, uint32_t tl, int32_t markers) {
    // The song time goes through the overlay's visual offset first, so the time left is measured
    // from the shifted position.
    const uint32_t mark = (uint32_t)rivo_overlay_apply_visual_offset(
        (int)psp_read32(st + play_context::play_state_record::TIME_MS));
    const float span = (float)psp_read32(tl + CS_LAST_NOTE_TIME) - (float)mark;
    const float count = (float)markers - (float)(int32_t)psp_read32(pc + PC_STEP_COUNTER);
    // A chart without a marker count arrives here as -1, which makes the count negative and the
    // answer 0, so phase 1 never passes on it.
    if (!(count > 0.0f && span > 0.0f)) return 0.0f;
    const float per = span / count;
    if (!(per > 0.0f)) return count;
    // Converts the element length to the unit of the note times at 1000 per 1920. A length of 960
    // gives 500; with 40 notes left over 10000, each has 250, and the result is 40 - (500 / 250 +
    // 0.5) = 37.5.
    const int32_t q = (int32_t)(psp_read32(self + RD_ELEMENT_LENGTH) * 1000u) / 1920;
    return count - ((float)q / per + 0.5f);
}

} // namespace

// Runs the mode phases 1, 2, 3 and back to 0, at most one change per call since the phase is read
// once, then moves the two fades. The countdown gates every change: at zero it stays there, and
// the current phase's condition is tested again on each call until it holds.
void psp_func_00074364() {
    constexpr uint32_t fn = 0x00074364;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0];
    const uint32_t pc = psp_read32(self + RD_CONTEXT), st = psp_read32(self + RD_STATE), tl = psp_read32(self + RD_TIMELINE);
    // Needs play state 0 and a clear pass switch; psp_func_00071AAC sets that switch and so stops
    // the whole pass, fades included.
    if (psp_read8(st + PSR_PLAY_STATE) != 0 || psp_read8(self + RD_PASS_SWITCH) != 0) { psp_return_to(ra); return; }
    // Phase 0 lasts no longer than this test: a new cycle starts at once in phase 1 with a wait of
    // 12.
    if (psp_read8(self + RD_MODE_PHASE) == 0) {
        psp_write8(self + RD_MODE_PHASE, 1);
        psp_write16(self + RD_COUNTDOWN, 12);
    }
    const uint32_t steps = psp_read32(pc + PC_STEP_COUNTER);
    // The countdown drops by one for each call that sees a changed step counter, however far the
    // counter moved, so a jump of three steps still costs only one.
    if (steps != psp_read32(self + RD_STEP_SEEN)) {
        psp_write32(self + RD_STEP_SEEN, steps);
        psp_write16(self + RD_COUNTDOWN, psp_read16(self + RD_COUNTDOWN) - 1);
    }
    const uint32_t phase = psp_read8(self + RD_MODE_PHASE);
    // An empty gauge ends phase 3 early by forcing the countdown to zero; the switch below still
    // waits for the partner condition.
    if (phase == 3 && (int32_t)psp_read32(st + PSR_MODE_GAUGE) <= 0) psp_write16(self + RD_COUNTDOWN, 0);
    if (s16_at(self + RD_COUNTDOWN) <= 0) {
        psp_write16(self + RD_COUNTDOWN, 0);
        if (phase == 1) {
            // The mode needs a gauge of at least 256. Returning here also skips both fades for
            // this frame.
            if ((int32_t)psp_read32(st + PSR_MODE_GAUGE) < 256) { psp_return_to(ra); return; }
            // The length is measured on first need and then kept. Initialisation stores -1, which
            // counts as not measured, and a result of 0 or less would be asked for again.
            if ((int32_t)psp_read32(self + RD_ELEMENT_LENGTH) <= 0) {
                const uint32_t params = psp_read32(self + RD_PARAMETERS);
                psp_set_args(params);
                if (psp_call_site(play_aux::THEME_PART0_LAYER, fn, 1)) return;
                // Saved before the next call, which leaves its own result in the same register.
                const uint32_t layer = r[PSP_V0];
                psp_set_args(params);
                if (psp_call_site(play_params::COUNT_ENTRY_ELEMENT, fn, 2)) return;
                psp_set_args(psp_read32(gfx_bundles::globals::LAYER_TABLE + 4 * layer), r[PSP_V0]);
                if (psp_call_site(gfx_bundles::ANIMATION_LENGTH, fn, 3)) return;
                psp_write32(self + RD_ELEMENT_LENGTH, r[PSP_V0]);
            }
            psp_set_args(tl);
            if (psp_call_fn_site(psp_func_000710B4, fn, 4)) return;
            const float v = timing_value(self, pc, st, tl, (int32_t)r[PSP_V0]);
            // The mode starts only while more than 10 notes remain beyond the element's length;
            // otherwise phase 1 stays and the test repeats on the next call.
            if (v > 10.0f) {
                // Only an announced mode raises the request here. Phase 2 waits for a committed
                // value, which psp_func_00071CC8 makes out of the pending one.
                if (psp_read8(self + RD_ANNOUNCE) != 0) psp_write32(self + RD_PENDING, 1);
                psp_write8(self + RD_MODE_PHASE, 2);
                for (uint32_t field : {RD_ENTRY_SLOT, RD_PANEL_SLOT}) {
                    const uint32_t obj = psp_read32(self + field);
                    if (obj == 0) continue;
                    psp_set_args(layer_bundle(obj), obj);
                    if (psp_call_site(gfx_display::UNLINK_OBJECT, fn, field == RD_ENTRY_SLOT ? 5 : 6)) return;
                    // Clearing the slot keeps the same object from being unlinked again when the
                    // cycle comes round.
                    psp_write32(self + field, 0);
                }
            }
        } else if (phase == 2) {
            // The countdown is still zero from phase 1, so this is tested on every call until the
            // request is committed and no partner is pending.
            if (psp_read32(self + RD_COMMITTED) != 0 && psp_read32(tl + CT_PARTNER_PENDING) == 0) {
                psp_write8(self + RD_MODE_PHASE, 3);
                // Phase 3 lasts 8 counted step changes unless the gauge runs out first. The full
                // fade counter starts the anchor's fade out at the same moment the second preset
                // goes live.
                psp_write16(self + RD_COUNTDOWN, 8);
                psp_write16(self + RD_FADE_COUNTER, kFadeFull);
                copy_record(st + PSR_FLAG_RECORD, st + play_context::play_state_record::FLAG_PRESET_2);
            }
        } else if (phase == 3) {
            if (psp_read32(tl + CT_PARTNER_PENDING) == 0) {
                // Going back to phase 0 lets the next call begin a fresh wait. Clearing the
                // committed value also turns the fade started below into a fade in.
                psp_write8(self + RD_MODE_PHASE, 0);
                psp_write32(self + RD_COMMITTED, 0);
                psp_write32(self + RD_PENDING, 0);
                psp_write16(self + RD_FADE_COUNTER, kFadeFull);
                // Puts the first preset back as the live flags, undoing the copy made on entry to
                // phase 3.
                copy_record(st + PSR_FLAG_RECORD, st + play_context::play_state_record::FLAG_PRESETS);
            }
        }
    }
    // The anchor's fade.
    if (psp_read16(self + RD_FADE_COUNTER) != 0) {
        // The counter is the time left in this pass, falling from 1920 to 0 in both directions.
        // Zero means no fade is running.
        psp_write16(self + RD_FADE_COUNTER, psp_read16(self + RD_FADE_COUNTER) - (uint32_t)frame_step(self));
        if (s16_at(self + RD_FADE_COUNTER) < 0) psp_write16(self + RD_FADE_COUNTER, 0);
        uint32_t o = (uint32_t)(255 * s16_at(self + RD_FADE_COUNTER) / kFadeFull) & 0xFF;
        // The same falling counter serves the fade in by inversion: at 960 a fade out shows 127
        // and a fade in shows 128.
        if (psp_read32(self + RD_COMMITTED) == 0) o = 255 - o;
        // While the frame fade is active the counter keeps running but the anchor's opacity is
        // left alone.
        if (psp_read32(self + RD_FRAME_FADE) == 0) {
            bool changed;
            if (set_anchor_opacity(self, st, o, false, fn, 7, &changed)) return;
        }
    }
    // The linked object's fade.
    const uint32_t q = psp_read32(st + play_context::play_state_record::LINKED_OBJECT);
    if (q == 0) {
        pd_guard(PD_GUARD_NO_ANCHOR, "a fade of an anchor or linked object that does not exist");
        psp_return_to(ra);
        return;
    }
    // The linked object has no counter of its own: its opacity moves by a quarter of the frame
    // step each call until it reaches 0 or 255.
    const int32_t o = (int32_t)psp_read8(q + gfx_display::display_object::ALPHA), d = frame_step(self) / 4;
    const uint32_t pulse = psp_read32(self + RD_PULSE_STATE);
    int32_t n;
    // Pulse states 1, 2 and 5, or an active style, fade the object out; anything else fades it in.
    // An object already at its limit returns before any write.
    if (pulse == 1 || pulse == 2 || pulse == 5 || psp_read32(self + RD_STYLE_ACTIVE) != 0) {
        if (o == 0) { psp_return_to(ra); return; }
        n = o - d;
        if (n < 0) n = 0;
    } else {
        if (o == 255) { psp_return_to(ra); return; }
        n = o + d;
        // Clamped before the byte write, which would otherwise wrap: 250 plus a step of 8 is 258
        // and must become 255, not 2.
        if (n >= 256) n = 255;
    }
    // A frame step below 4 gives a change of 0, and then neither the write nor the object update
    // is needed.
    if (n != o) {
        psp_write8(q + gfx_display::display_object::ALPHA, (uint32_t)n);
        psp_set_args(layer_bundle(q), q, psp_read32(q + gfx_display::display_object::PARENT));
        if (psp_call_site(gfx_display::UPDATE_OBJECT, fn, 8)) return;
    }
    psp_return_to(ra);
}

// Works only in play states 1 and 2. A list that gains entries is first announced as pending; the
// effects run once that value has been committed, and from then on the committed value follows the
// list's own count.
void psp_func_00074868() {
    constexpr uint32_t fn = 0x00074868;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0], st = psp_read32(self + RD_STATE);
    const uint32_t state = psp_read8(st + PSR_PLAY_STATE);
    if (state != 1 && state != 2) { psp_return_to(ra); return; }
    psp_frame_enter(kListFrame, 0, 0, kListRa);
    const uint32_t sp = r[PSP_SP], pair = sp + kListPair;
    // Every ordinary return after the frame is entered has to go through this, so that the stack
    // pointer and return address are restored.
    auto leave = [&] {
        psp_frame_leave(kListFrame, 0, 0, kListRa);
        psp_return_to(ra);
    };
    const int32_t listed = s16_at(st + PSR_EFFECT_LIST);
    // The count is offered only when nothing is pending or committed, so a running list is not
    // announced a second time.
    if (listed != 0 && psp_read32(self + RD_PENDING) == 0 && psp_read32(self + RD_COMMITTED) == 0)
        psp_write32(self + RD_PENDING, (uint32_t)listed);
    uint32_t total = psp_read32(self + RD_COMMITTED);
    if (total != 0) {
        // These three words are rebuilt from nothing each frame, which is how an expired effect's
        // flags disappear. PFR_WORD2 is not cleared here and keeps its value until it is rewritten
        // or the list empties.
        psp_write32(st + PSR_FLAG_RECORD + PFR_OPTION, 0);
        psp_write32(st + PSR_FLAG_RECORD + PFR_WORD0, 0);
        psp_write32(st + PSR_FLAG_RECORD + PFR_WORD1, 0);
        uint32_t acc_a = 0, acc_b = 0, targets = 0;
        const int32_t step = frame_step(self);
        for (uint32_t e = psp_read32(st + PSR_EFFECT_LIST + 4); e != 0;) {
            // Read before the entry can be removed below, because the walk must not depend on an
            // entry that has left the list.
            const uint32_t next = psp_read32(e + ER_NEXT);
            const uint32_t kind = psp_s16(psp_read16(e + ER_KIND));
            // Sign extension followed by an unsigned compare rejects negative targets too: a byte
            // of 0xFF becomes 0xFFFFFFFF and is out of range.
            const uint32_t target = (uint32_t)(int32_t)(int8_t)psp_read8(e + ER_TARGET);
            const bool in_range = target < EFFECT_TARGETS;
            psp_set_args(self, pair, kind);
            if (psp_call_fn_site(psp_func_00072004, fn, 1)) return;
            // An entry is held while its kind's masks overlap those of an effect accepted earlier
            // in the walk, so list order decides priority. A held entry sets no flags and its time
            // stands still.
            const bool held = (psp_read32(pair) & acc_a) != 0 || (psp_read32(pair + 4) & acc_b) != 0;
            if (!held) {
                psp_write16(e + ER_TIME, psp_read16(e + ER_TIME) - (uint32_t)step);
                // An effect whose time runs out in this frame adds neither masks nor flags, so it
                // no longer holds back the entries after it.
                if (s16_at(e + ER_TIME) > 0) {
                    acc_a |= psp_read32(e + ER_MASK_A);
                    acc_b |= psp_read32(e + ER_MASK_B);
                    psp_set_args(self, st + PSR_FLAG_RECORD, kind);
                    if (psp_call_fn_site(psp_func_00071AE0, fn, 2)) return;
                    if (kind == 42) psp_write32(st + PSR_FLAG_RECORD + PFR_WORD2, target);
                    if (kind == 65) {
                        if (!in_range) {
                            pd_guard(PD_GUARD_TARGET, "an effect target outside 0..3");
                        } else {
                            const uint32_t flag = self + RD_SPAWN_FLAGS + 2 * target;
                            // The flag limits kind 65 to one spawned object per target, however
                            // many frames the effect lasts; removing such an effect clears it and
                            // allows the next spawn.
                            if (psp_read16(flag) == 0) {
                                const uint32_t owner = psp_read32(play_scene::globals::SUBOBJECT_SLOT_8);
                                const uint32_t config = psp_read32(self + RD_CONFIG);
                                psp_set_args(
                                    owner,
                                    psp_s16(psp_read16(config + play_context::play_config_record::TARGET_VALUES +
                                                       play_context::play_config_record::PLAYER_SIZE * target)),
                                    target, owner);
                                if (psp_call_site(play_lanes::CENTRE_INDICATOR_SPAWN, fn, 3)) return;
                            }
                            psp_write16(flag, 1);
                        }
                    }
                    // One bit per target, so several effects on the same target count once.
                    targets = (targets | psp_sll(1, target)) & 0xFF;
                }
            }
            // Tested outside the held branch, so an entry whose time is already used up is removed
            // even while it is held.
            if (s16_at(e + ER_TIME) <= 0) {
                if (kind == 65 && in_range) psp_write16(self + RD_SPAWN_FLAGS + 2 * target, 0);
                psp_set_args(psp_read32(play_scene::globals::CONTROLLER_PTR), st + PSR_EFFECT_LIST, e);
                if (psp_call_site(play_flow_b::ACTION_LIST_REMOVE, fn, 4)) return;
            }
            e = next;
            psp_preempt_check();
        }
        // Targets 0 and 2 give the mask 0101 and a count of 2. The field keeps the highest count
        // seen.
        const int32_t n = std::popcount(targets & 0xF);
        if (n > s16_at(self + RD_MOST_TARGETS)) psp_write16(self + RD_MOST_TARGETS, (uint32_t)n);
        // Taken after the removals, so it reaches 0 in the same frame the last effect expires, and
        // the whole live record is then cleared.
        psp_write32(self + RD_COMMITTED, psp_s16(psp_read16(st + PSR_EFFECT_LIST)));
        if (psp_read32(self + RD_COMMITTED) == 0) {
            psp_set_args(st + PSR_FLAG_RECORD, 0, PFR_SIZE);
            if (psp_call_site(crt::MEMSET, fn, 5)) return;
        } else if (psp_read16(self + RD_FADE_COUNTER) == 0) {
            psp_write16(self + RD_FADE_COUNTER, kFadeFull);
        }
        total = psp_read32(self + RD_COMMITTED);
    }
    // The anchor's fade: out while effects are active, back in after.
    if (total != 0) {
        // Unlike the ordinary pass, an active frame fade freezes the counter here as well as the
        // opacity.
        if (psp_read32(self + RD_FRAME_FADE) != 0) { leave(); return; }
        if (psp_read16(self + RD_FADE_COUNTER) == 0) psp_write16(self + RD_FADE_COUNTER, kFadeFull);
    }
    if (psp_read32(self + RD_FRAME_FADE) != 0 || psp_read16(self + RD_FADE_COUNTER) == 0) { leave(); return; }
    const int32_t step = frame_step(self);
    const uint32_t c = psp_read16(self + RD_FADE_COUNTER);
    // In this pass the counter is a position, not time left: it falls while effects are active and
    // climbs back once there are none, so a fade can turn round halfway.
    psp_write16(self + RD_FADE_COUNTER, total != 0 ? c - (uint32_t)step : c + (uint32_t)step);
    int32_t x = s16_at(self + RD_FADE_COUNTER);
    // The floor is 1 because 0 means no fade. Reaching 0 with effects still active would restart
    // the counter from full and bring the anchor back; at 1 the opacity is already 255 / 1920 = 0.
    if (x <= 0) x = 1;
    if (x >= 1921) x = kFadeFull;
    psp_write16(self + RD_FADE_COUNTER, (uint32_t)x);
    const uint32_t o = (uint32_t)(255 * x / kFadeFull) & 0xFF;
    bool changed;
    if (set_anchor_opacity(self, st, o, true, fn, 6, &changed)) return;
    // The committed value is read again after the call rather than trusting the copy from before
    // it.
    if (changed) total = psp_read32(self + RD_COMMITTED);
    // Fully faded in with nothing active: the counter returns to 0 and the following frames leave
    // early.
    if (total == 0 && s16_at(self + RD_FADE_COUNTER) == kFadeFull) psp_write16(self + RD_FADE_COUNTER, 0);
    leave();
}

PD_PIECE(00074914)
PD_PIECE(00074A6C)
PD_PIECE(00074AD4)
PD_PIECE(00074BB8)
