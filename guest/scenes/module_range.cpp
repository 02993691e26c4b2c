// Bar-range selection: the per-frame input step that moves or switches the
// selected bound, the mark of the selected bound, the range bar sprite, and
// the commit of the chosen range into the play request record.
#include "guest/scenes/module.h"
#include "guest/audio/sound/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/draw/exports.h"

namespace {
// Lets the pad choose a first and a last bar line, shows the choice as two labels, a mark and a
// bar sprite, and writes it to the request record. The input step psp_func_000293F8 ties this
// together: it changes the bounds through the helpers, refreshes the picture, and commits when the
// last bound is confirmed. Bounds count from 1, and moves keep 1 <= first < last <= bar count once
// that holds. MS_SELECTOR is 0 while the first bound is selected and 1 for the last. While
// MS_SCROLL is not 0, a scroll is running and the pad is ignored.
constexpr uint32_t kInput = 0x000293F8, kRangeBar = 0x00028F74, kCommit = 0x00029258;
constexpr uint32_t kUp = 0x10, kRight = 0x20, kDown = 0x40, kLeft = 0x80, kCircle = 0x2000, kCross = 0x4000;
constexpr uint32_t kSoundCircle = 1001, kSoundCross = 1002, kSoundMove = 1004;
// The input step's frame: its repeat and pressed words at +16 and +20.
constexpr uint32_t kInputFrame = 32, kRepeatAt = 16, kPressedAt = 20;
// The range bar's frame: the position triple at +16, the size pair at +28.
constexpr uint32_t kBarFrame = 48, kTripleAt = 16, kPairAt = 28;

// As in the other bool helpers here, true means an unwind is passing and the caller must return at
// once. The site number identifies the call within the input step, so each use passes its own.
bool sound(uint32_t id, uint32_t site) {
    psp_set_args(audio_sound::globals::BGM, id);
    return psp_call_site(audio_sound::PLAY_SYSTEM_SOUND, kInput, site);
}

// *n is written only when the result is false. The fn argument names the calling function, because
// both the input step and the range bar use this helper.
bool bar_count(uint32_t scene, uint32_t fn, uint32_t site, int32_t* n) {
    psp_set_args(scene + MS_CHART);
    if (psp_call_site(play_draw::BAR_COUNT, fn, site)) return true;
    *n = (int32_t)psp_v0();
    return false;
}

// Both labels redrawn for a selector: the selected bound's number with
// element 3, the other's with element 4.
bool labels(uint32_t scene, bool last_selected, uint32_t site) {
    // The coming selection is passed in as last_selected because callers change MS_SELECTOR only
    // afterwards. Two site numbers are used, site and site + 1, so a caller's next number must
    // skip one.
    const int32_t f = mod_s16(scene + MS_FIRST), l = mod_s16(scene + MS_LAST);
    psp_set_args(scene, psp_read32(scene + MS_FIRST_LABEL), (uint32_t)f, last_selected ? 4 : 3);
    if (psp_call_fn_site(psp_func_000290C0, kInput, site)) return true;
    // The returned handle replaces the old one before the second call, so it is kept even if that
    // call unwinds.
    psp_write32(scene + MS_FIRST_LABEL, psp_v0());
    psp_set_args(scene, psp_read32(scene + MS_LAST_LABEL), (uint32_t)l, last_selected ? 3 : 4);
    if (psp_call_fn_site(psp_func_00029164, kInput, site + 1)) return true;
    psp_write32(scene + MS_LAST_LABEL, psp_v0());
    return false;
}

// One bar lower or higher: by one bar with a scroll, or past either end of
// the allowed interval to its other end without one.
bool move(uint32_t scene, bool raise) {
    const int32_t f = mod_s16(scene + MS_FIRST), l = mod_s16(scene + MS_LAST);
    // The first bound runs from 1 to last - 1. With last at 5, lowering 3 gives 2 and starts
    // scroll 1, lowering 1 wraps to 4, and raising 4 wraps to 1. With last at 2, both directions
    // leave it at 1.
    if (psp_read8(scene + MS_SELECTOR) == 0) {
        int32_t nf;
        if (!raise) {
            if (f >= 2) { nf = f - 1; psp_write8(scene + MS_SCROLL, 1); }
            else nf = l - 1;
        } else {
            if (f + 1 < l) { nf = f + 1; psp_write8(scene + MS_SCROLL, 2); }
            else nf = 1;
        }
        psp_write16(scene + MS_FIRST, (uint32_t)nf);
        // A moved bound is the selected one, so its label is redrawn with element 3.
        psp_set_args(scene, psp_read32(scene + MS_FIRST_LABEL), psp_s16((uint32_t)nf), 3);
        if (psp_call_fn_site(psp_func_000290C0, kInput, 20)) return true;
        psp_write32(scene + MS_FIRST_LABEL, psp_v0());
        return false;
    }
    // The last bound runs from first + 1 to the bar count. With first at 4 and a count of 10,
    // lowering 5 wraps to 10 and raising 10 wraps to 5. The count is fetched only on the paths
    // that need the upper end.
    int32_t nl;
    if (!raise) {
        if (f < l - 1) { nl = l - 1; psp_write8(scene + MS_SCROLL, 1); }
        else if (bar_count(scene, kInput, 21, &nl)) return true;
    } else {
        int32_t n;
        if (bar_count(scene, kInput, 22, &n)) return true;
        if (n > l) { nl = l + 1; psp_write8(scene + MS_SCROLL, 2); }
        else nl = f + 1;
    }
    psp_write16(scene + MS_LAST, (uint32_t)nl);
    psp_set_args(scene, psp_read32(scene + MS_LAST_LABEL), psp_s16((uint32_t)nl), 3);
    if (psp_call_fn_site(psp_func_00029164, kInput, 23)) return true;
    psp_write32(scene + MS_LAST_LABEL, psp_v0());
    return false;
}

// Runs psp_func_00028B58 and then the range bar, using two consecutive site numbers. The scene
// address is set again because the first call may change a0.
bool refresh(uint32_t scene, uint32_t site) {
    psp_set_args(scene);
    if (psp_call_fn_site(psp_func_00028B58, kInput, site)) return true;
    psp_set_args(scene);
    return psp_call_fn_site(psp_func_00028F74, kInput, site + 1);
}

// Shared body of the two mark functions; fn keeps their call sites apart. The current handle goes
// in and the returned one replaces it, even when it is 0, so a stale handle is not kept.
void mark(uint32_t fn, uint32_t element) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0];
    psp_set_args(gfx_bundles::globals::LAYER_TABLE, psp_read32(scene + MS_MARK), 0, element);
    r[PSP_T0] = 40;
    r[PSP_T1] = 0;
    r[PSP_T2] = 0;
    if (psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, fn, 1)) return;
    const uint32_t obj = psp_v0();
    psp_write32(scene + MS_MARK, obj);
    if (obj == 0) mod_guard(MOD_GUARD_NO_OBJECT, "no display object for the bound's mark");
    else
        psp_write16(obj + gfx_display::display_object::FLAGS, 5);
    psp_return_to(ra);
}
} // namespace

// Returns 1 in v0 when the selection is over: after circle on the last bound, which commits, or
// after cross on the first bound, which does not. Otherwise v0 is 0. Circle is tested before
// cross, and both before the moves, so one frame carries out at most one action.
void psp_func_000293F8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0];
    // While bit 1 of the fader word is set, input is ignored; this exit comes before the stack
    // frame is opened, so there is nothing to restore.
    if ((psp_read32(sys::globals::FADER) & 2) != 0) {
        r[PSP_V0] = 0;
        psp_return();
        return;
    }
    r[PSP_SP] -= kInputFrame;
    const uint32_t sp = r[PSP_SP];
    // The values on entry are kept for the comparison at the end, which decides whether a refresh
    // is due.
    const int32_t f0 = mod_s16(scene + MS_FIRST), l0 = mod_s16(scene + MS_LAST);
    const uint32_t sel0 = psp_read8(scene + MS_SELECTOR);
    uint32_t result = 0;
    // Both words start at 0 and are filled only when no scroll is running, so a scrolling frame
    // sees no buttons.
    psp_set_args(sp + kRepeatAt, 0);
    if (psp_call_site(inlined::STORE_WORD, kInput, 1)) return;
    psp_set_args(sp + kPressedAt, 0);
    if (psp_call_site(inlined::STORE_WORD, kInput, 2)) return;
    if (psp_read8(scene + MS_SCROLL) == 0) {
        psp_write32(sp + kRepeatAt, psp_read32(sys::globals::PAD_REPEAT));
        psp_write32(sp + kPressedAt, psp_read32(sys::globals::PAD_PRESSED));
    } else {
        psp_set_args(scene);
        if (psp_call_fn_site(psp_func_000281A4, kInput, 3)) return;
        // A result of 0 ends the scroll. The pad words stay 0 for this frame, so input resumes on
        // the next one.
        if (psp_v0() == 0) {
            if (refresh(scene, 4)) return;
            psp_write8(scene + MS_SCROLL, 0);
        }
    }
    const uint32_t repeat = psp_read32(sp + kRepeatAt), pressed = psp_read32(sp + kPressedAt);
    const bool selector = psp_read8(scene + MS_SELECTOR) != 0;
    if ((pressed & kCircle) != 0) {
        if (sound(kSoundCircle, 6)) return;
        if (!selector) {
            if (labels(scene, true, 7)) return;
            psp_set_args(scene);
            if (psp_call_fn_site(psp_func_00029208, kInput, 9)) return;
            psp_write8(scene + MS_SELECTOR, 1);
        } else {
            psp_set_args(scene);
            if (psp_call_fn_site(psp_func_00029258, kInput, 10)) return;
            result = 1;
        }
    } else if ((pressed & kCross) != 0) {
        if (sound(kSoundCross, 11)) return;
        if (selector) {
            if (labels(scene, false, 12)) return;
            psp_set_args(scene);
            if (psp_call_fn_site(psp_func_000293A8, kInput, 14)) return;
            psp_write8(scene + MS_SELECTOR, 0);
        } else {
            result = 1;
        }
    } else if ((repeat & (kDown | kLeft)) != 0) {
        // Moves use the repeat word, so a held direction can keep stepping, while circle and cross
        // use the pressed word.
        if (sound(kSoundMove, 15)) return;
        if (move(scene, false)) return;
    } else if ((repeat & (kRight | kUp)) != 0) {
        if (sound(kSoundMove, 16)) return;
        if (move(scene, true)) return;
    }
    // Covers changes that start no scroll, such as a wrap or a switch of bound. A move that did
    // start one is refreshed when the scroll ends.
    if (psp_read8(scene + MS_SCROLL) == 0 &&
        (mod_s16(scene + MS_FIRST) != f0 || mod_s16(scene + MS_LAST) != l0 || psp_read8(scene + MS_SELECTOR) != sel0)) {
        if (refresh(scene, 17)) return;
    }
    r[PSP_V0] = result;
    r[PSP_SP] += kInputFrame;
    psp_return_to(ra);
}

// Element 20 marks the first bound and 19 the last; the input step calls the matching one on each
// switch.
void psp_func_000293A8() { mark(0x000293A8, 20); }
void psp_func_00029208() { mark(0x00029208, 19); }

// A chart with a single bar line divides by 0: the bar lands at x 121 with
// width 0, as the guest divide gives. Without a sprite nothing is placed.
void psp_func_00028F74() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0];
    int32_t n;
    if (bar_count(scene, kRangeBar, 1, &n)) return;
    const int32_t a = (int16_t)(uint16_t)(mod_s16(scene + MS_FIRST) - 1);
    const int32_t b = (int16_t)(uint16_t)(mod_s16(scene + MS_LAST) - 1);
    const int32_t d = (int16_t)(uint16_t)(n - 1);
    // The count - 1 bars share a width of 234. With 14 lines, first 3 and last 6, the edges are 2
    // * 234 / 13 = 36 and 5 * 234 / 13 = 90, so the bar starts at 36 + 122 = 158 and is 54 wide.
    // Multiplying before dividing keeps the fraction from being lost early.
    const int32_t x1 = psp_quot(a * 234, d), x2 = psp_quot(b * 234, d);
    const uint32_t sprite = psp_read32(scene + MS_SPRITE);
    if (sprite == 0) {
        mod_guard(MOD_GUARD_NO_OBJECT, "no sprite for the range bar");
        psp_return_to(ra);
        return;
    }
    // The frame is opened only after the sprite test, so the early return above has no stack to
    // give back.
    r[PSP_SP] -= kBarFrame;
    const uint32_t sp = r[PSP_SP];
    psp_write_f32(sp + kTripleAt, (float)(int16_t)(uint16_t)(x1 + 122));
    psp_write_f32(sp + kTripleAt + 4, 240.0f);
    psp_write_f32(sp + kTripleAt + 8, 0.0f);
    psp_write_f32(sp + kPairAt, (float)(int16_t)(uint16_t)(x2 - x1));
    psp_write_f32(sp + kPairAt + 4, 8.0f);
    psp_set_args(sprite, sp + kTripleAt, sp + kPairAt, 0);
    r[PSP_T0] = 0;
    r[PSP_T1] = 8;
    r[PSP_T2] = 8;
    if (psp_call_site(gfx_texture::SPRITE_SET_RECT, kRangeBar, 2)) return;
    // The depth is written to the sprite after the call, whose position triple carries 0.0 as its
    // third value.
    psp_write_f32(sprite + gfx_texture::sprite::POS_Z, 11008.0f);
    r[PSP_SP] += kBarFrame;
    psp_return_to(ra);
}

// The walk stops at the chart's counted events as well as at its end.
void psp_func_00029258() {
    // Turns the chosen bar lines into times by walking the chart's marker events. Without events,
    // the range runs from 0 to the chart's end time.
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0], rec = psp_read32(scene + MS_REQUEST);
    psp_set_args(scene + MS_CHART);
    if (psp_call_site(play_context::CHART_EVENTS, kCommit, 1)) return;
    const uint32_t events = psp_v0();
    if (events == 0) {
        psp_write32(rec + RQ_START, 0);
        psp_set_args(scene + MS_CHART);
        if (psp_call_site(play_draw::END_TIME, kCommit, 2)) return;
        psp_write32(rec + RQ_END, psp_v0());
        psp_write32(rec + RQ_LEAD_IN, 0);
    } else {
        // Set beforehand because the walk writes a lead-in only when first is 3 or more. Start and
        // end have no such default: without a matching marker they keep their earlier values.
        psp_write32(rec + RQ_LEAD_IN, 0);
        ModWalk walk(scene);
        for (uint32_t ev = events;; ev += PLAY_EVENT_SIZE) {
            if (!walk.next(ev)) break;
            const uint32_t kind = psp_read8(ev + PE_KIND);
            if (kind == EV_MARKER) {
                const int32_t k = (int32_t)psp_read8(ev + PE_VALUE);
                const uint32_t t = psp_read32(ev + PE_TIME);
                // Marker values count from 0, the bounds from 1. With first 5 and last 9, marker 4
                // gives the start, marker 8 the end and marker 2 the lead-in, two bars before the
                // start. If a value repeats, the later event's time stands.
                if (k == mod_s16(scene + MS_FIRST) - 1) psp_write32(rec + RQ_START, t);
                if (k == mod_s16(scene + MS_LAST) - 1) psp_write32(rec + RQ_END, t);
                const int32_t f = mod_s16(scene + MS_FIRST);
                if (f >= 3 && k == f - 3) psp_write32(rec + RQ_LEAD_IN, t);
            } else if (kind == EV_END) {
                break;
            }
            psp_preempt_check();
        }
    }
    psp_set_args(scene + MS_CHART);
    if (psp_call_site(play_draw::END_TIME, kCommit, 3)) return;
    // The range counts as whole only when it starts at time 0 and ends exactly at the chart's end
    // time, so this test must follow the writes of both.
    const uint32_t whole = psp_read32(rec + RQ_START) == 0 && psp_read32(rec + RQ_END) == psp_v0() ? 1 : 0;
    psp_write32(rec + RQ_WHOLE, whole);
    psp_write16(rec + RQ_FIRST, psp_read16(scene + MS_FIRST));
    psp_write16(rec + RQ_LAST, psp_read16(scene + MS_LAST));
    psp_return_to(ra);
}
