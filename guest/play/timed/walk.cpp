// The per-frame walk of one timed object: the time tests and the
// wrong-column press, scrolling with speed changes and catch-up, the
// vertical and horizontal placement, the lane shift with its mid-course
// display swap, the motion effects and the scale pulse, the crop to the
// play window and the end of life.
#include "guest/play/timed/timed.h"
#include "guest/crt/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/scene/exports.h"

namespace {

// The walk's frame: the display object copy of the swap, then the locals
// the swap's return into the walk needs, the saved s0-s7 and ra.
enum : uint32_t {
    // The copy takes bytes 0 to 511, which is the 64 units of 8 bytes the swap moves, so the
    // locals start at 512. Widening the copy would overwrite WF_NOW and the values after it.
    WF_COPY = 0, WF_NOW = 512, WF_STEP = 516, WF_PASSED = 520, WF_ACTIVE = 524, WF_D = 528,
    WF_W = 532, WF_SAVED = 536, WF_RA = 568, WF_SIZE = 576,
};

constexpr float kTwoPi = 6.2831855f;
// Upper limit for a speed that the doubling and quadrupling flags have raised.
constexpr float kCap = 12.0f;

// f0 of a float routine with f12 (and f13); true when an unwind passes.
bool float_call(uint32_t target, float x, uint32_t site, float* out, float y = 0.0f) {
    // Float arguments travel in f12 and f13 rather than in the integer registers, so a caller may
    // set a0 beforehand and it still reaches the target.
    psp_cpu.fpr[12] = x;
    psp_cpu.fpr[13] = y;
    // On an unwind the output is left untouched and the caller has to return at once, without
    // restoring the frame.
    if (psp_call_site(target, TM_WALK, site)) return true;
    *out = psp_cpu.fpr[0];
    return false;
}
// The remainder keeps the sign of a, so a negative angle stays negative, between -2 pi and 0.
bool wrap(float a, uint32_t site, float* out) { return float_call(crt::FMODF, a, site, out, kTwoPi); }
// sin or cos of wrap(a): two calls.
bool trig_of(uint32_t fn, float a, uint32_t site, float* out) {
    // Uses two consecutive call sites, site for the remainder and site + 1 for the sine or cosine,
    // so callers must leave a gap of two between their numbers.
    float w = 0.0f;
    if (wrap(a, site, &w)) return true;
    return float_call(fn, w, site + 1, out);
}

// Hands the element back to the pool, so nothing may read or write T after this call.
bool release(uint32_t T, uint32_t site) {
    psp_set_args(psp_read32(play_scene::globals::SUBOBJECT_TABLE), T);
    return psp_call_site(play_scene::POOL_GIVE_ELEMENT, TM_WALK, site);
}

bool scroll_rate(uint32_t O, float speed, uint32_t site, float* out) {
    psp_cpu.gpr[PSP_A0] = O;
    return float_call(play_scene::SCROLL_RATE, speed, site, out);
}

void set_flag(uint32_t T, uint32_t bits) { psp_write32(T + TO_FLAGS, psp_read32(T + TO_FLAGS) | bits); }
void clear_flag(uint32_t T, uint32_t bits) { psp_write32(T + TO_FLAGS, psp_read32(T + TO_FLAGS) & ~bits); }
// Marks the object as not drawn by setting a flag bit; crop tests the same bit to skip further
// work once an object lies wholly outside the window.
void hide(uint32_t D) {
    psp_write16(D + gfx_display::display_object::FLAGS,
                psp_read16(D + gfx_display::display_object::FLAGS) | gfx_display::display_object::FLAG_NO_CHILDREN);
}

// Crop to the play window x 108..372, y 16..238; edge flags of the object.
void crop(uint32_t T) {
    // Positions are in pixels and rectangle sizes in sixteenths of a pixel, so the window edges
    // appear as 108 * 16 = 1728, 372 * 16 = 5952, 16 * 16 = 256 and 238 * 16 = 3808.
    const uint32_t D = psp_read32(T + play_scene::play_element::OBJECT);
    // Last frame's crop results are cleared first, since an object that has moved inside must lose
    // them. The rectangle's width and height are not reset here although they are shrunk below;
    // the walk calls SIZE_RESTORE just before this.
    psp_write16(D + gfx_display::display_object::DEPTH, 0);
    psp_write32(D + gfx_display::display_object::RECT1_X, 0);
    psp_write32(D + gfx_display::display_object::RECT1_Y, 0);
    clear_flag(T, TF_LEFT_EDGE);
    clear_flag(T, TF_RIGHT_EDGE);
    if (psp_read16(D + gfx_display::display_object::FLAGS) & gfx_display::display_object::FLAG_NO_CHILDREN) return;
    const float x = (float)tm_s16(D + gfx_display::display_object::PLACE);
    const float sx = psp_read_f32(D + gfx_display::display_object::SCALE);
    const float hw = (sx * (float)(int32_t)psp_read32(D + gfx_display::display_object::RECT1_W)) * 0.5f;
    // The edge flags use a wider margin than the crop. With a width of 512 and scale 1, hw is 256
    // and hw / 6 about 42.7, so an object at x 140 gets the left flag while its real left edge,
    // 124, is still inside.
    if (x - hw / 6.0f < 108.0f) set_flag(T, TF_LEFT_EDGE);
    if (!(hw / 6.0f + x <= 372.0f)) set_flag(T, TF_RIGHT_EDGE);
    const float left = x * 16.0f - hw;
    if (1728.0f > left) {
        // The overhang is divided by the scale because the rectangle is in unscaled units. For x
        // 110, width 512 and scale 1, left is 1504 and the rectangle starts at 224.
        psp_write32(D + gfx_display::display_object::RECT1_X, (uint32_t)tm_trunc((1728.0f - left) / sx));
        if ((int32_t)psp_read32(D + gfx_display::display_object::RECT1_W) <
            (int32_t)psp_read32(D + gfx_display::display_object::RECT1_X)) {
            // More is cut off than the object is wide: the start is clamped to the width and the
            // object hidden.
            psp_write32(D + gfx_display::display_object::RECT1_X, psp_read32(D + gfx_display::display_object::RECT1_W));
            hide(D);
        }
        // Depth 50 marks an object cropped on at least one side; an uncropped one keeps the 0 set
        // at the top.
        psp_write16(D + gfx_display::display_object::DEPTH, 50);
    }
    const float right = x * 16.0f + hw;
    if (!(right <= 5952.0f)) {
        const float w = (float)(int32_t)psp_read32(D + gfx_display::display_object::RECT1_W);
        // The right side shortens the width instead of moving the start. For x 370, width 512 and
        // scale 1, right is 6176, the excess 224 and the new width 288.
        psp_write32(D + gfx_display::display_object::RECT1_W, (uint32_t)tm_trunc(w - (right - 5952.0f) / sx));
        if ((int32_t)psp_read32(D + gfx_display::display_object::RECT1_W) < 0) {
            psp_write32(D + gfx_display::display_object::RECT1_W, 0);
            hide(D);
        }
        psp_write16(D + gfx_display::display_object::DEPTH, 50);
    }
    // An object hidden by the horizontal crop needs no vertical one.
    if (psp_read16(D + gfx_display::display_object::FLAGS) & gfx_display::display_object::FLAG_NO_CHILDREN) return;
    const float y = (float)tm_s16(D + gfx_display::display_object::PLACE_Y);
    const float sy = psp_read_f32(D + gfx_display::display_object::SCALE_Y);
    // The half height is taken before either vertical cut, so the bottom edge below is still that
    // of the full object.
    const float hh = ((float)(int32_t)psp_read32(D + gfx_display::display_object::RECT1_H) * sy) * 0.5f;
    const float top = y * 16.0f - hh;
    if (top < 256.0f) {
        psp_write32(D + gfx_display::display_object::RECT1_Y, (uint32_t)tm_trunc((256.0f - top) / sy));
        if ((int32_t)psp_read32(D + gfx_display::display_object::RECT1_H) <
            (int32_t)psp_read32(D + gfx_display::display_object::RECT1_Y)) {
            psp_write32(D + gfx_display::display_object::RECT1_Y, psp_read32(D + gfx_display::display_object::RECT1_H));
            hide(D);
        }
        psp_write16(D + gfx_display::display_object::DEPTH, 50);
    }
    const float bottom = y * 16.0f + hh;
    if (!(bottom <= 3808.0f)) {
        const float h = (float)(int32_t)psp_read32(D + gfx_display::display_object::RECT1_H);
        psp_write32(D + gfx_display::display_object::RECT1_H, (uint32_t)tm_trunc(h - (bottom - 3808.0f) / sy));
        if ((int32_t)psp_read32(D + gfx_display::display_object::RECT1_H) < 0) {
            psp_write32(D + gfx_display::display_object::RECT1_H, 0);
            hide(D);
        }
        psp_write16(D + gfx_display::display_object::DEPTH, 50);
    }
}

// The target speed of a note under the play flags of word 0.
bool target_speed(uint32_t O, float base, float* v) {
    *v = base;
    // The flags are applied in a fixed order and build on each other. A base of 2 with the first
    // two flags gives 4, then 16 limited to 12; with the third as well it ends at 6.
    if (tm_flag_test(O, 0, 0x2000000, TM_WALK, 10)) return true;
    if (psp_v0() != 0) *v = kCap > 2.0f * *v ? 2.0f * *v : kCap;
    if (tm_flag_test(O, 0, 0x4000000, TM_WALK, 11)) return true;
    if (psp_v0() != 0) *v = kCap > 4.0f * *v ? 4.0f * *v : kCap;
    if (tm_flag_test(O, 0, 0x8000000, TM_WALK, 12)) return true;
    // The halving looks at the base speed, not at the result so far, so a note with a base of 1 or
    // less is not slowed further.
    if (psp_v0() != 0 && !(base <= 1.0f)) *v = *v * 0.5f;
    if (tm_flag_test(O, 0, 0x10000000, TM_WALK, 13)) return true;
    // The last flag replaces whatever the earlier ones produced.
    if (psp_v0() != 0) *v = 0.6f;
    return false;
}

} // namespace

// One body serves both the normal entry and the return from the swap. The locals are declared
// ahead of the switch because a goto may not jump over their initialisation.
static void psp_body_0006C150(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t O = 0, T = 0, R = 0, P = 0, D = 0;
    int32_t now = 0, S = 0, line = 0;
    bool passed = false, active = false;
    float d = 0.0f, w = 0.0f;
    switch (entry) {
    case TM_WALK:
        break;
    case TM_WALK_RESUME:
        goto resume;
    default:
        psp_unresumable_entry(entry);
    }
    O = r[PSP_A0];
    T = r[PSP_A1];
    R = psp_read32(O + OW_STATE);
    // This exit comes before the frame is opened, so it returns directly; going through leave
    // would pop a frame that was never pushed.
    if (psp_read8(R + TP_PLAY_STATE) == TM_STATE_TWO_SLOT) {
        psp_return();
        return;
    }
    r[PSP_SP] -= WF_SIZE;
    for (int i = 0; i < 8; ++i) psp_write32(r[PSP_SP] + WF_SAVED + 4u * (uint32_t)i, r[PSP_S0 + i]);
    psp_write32(r[PSP_SP] + WF_RA, r[PSP_RA]);
    // The registers the mid-course swap is entered with.
    r[PSP_S0] = T + TO_NEXT;
    // s1 and s4 matter twice: the swap works from them, and the resumed walk recovers the object
    // and the owner from them.
    r[PSP_S1] = T;
    r[PSP_S2] = psp_s16(psp_read16(T + TO_LOOK));
    r[PSP_S3] = gfx_bundles::globals::LAYER_TABLE;
    r[PSP_S4] = O;
    r[PSP_S5] = O + OW_HEADER;
    r[PSP_S6] = T + TO_FLAGS;
    // The adjusted clock drives every time test below and is also the time handed to the judge.
    now = rivo_overlay_apply_visual_offset((int32_t)psp_read32(R + TP_CLOCK));
    P = psp_read32(O + OW_CONTEXT2);
    // Counted before the pause test, so paused objects are included.
    psp_write16(P + play_context::play_context::PENDING, psp_read16(P + play_context::play_context::PENDING) + 1);
    if (psp_read32(R + TP_PAUSE) != 0) goto leave;

    if (psp_read8(T + TO_KIND) == 1) {
        D = psp_read32(T + play_scene::play_element::OBJECT);
        // Start and end get the same value, 128 times the variant's byte, so a byte of 3 sets both
        // to 384.
        const uint32_t v = 128u *
            psp_read8(R + play_context::play_state_record::VARIANT_BYTES + psp_read8(T + TO_VARIANT));
        psp_write32(D + gfx_display::display_object::START, v);
        psp_write32(D + gfx_display::display_object::END, v);
        // A kind-1 object lives as long as the gauge holds at least one full unit of 1024; at 1023
        // the division gives 0 and the object is released.
        if ((int32_t)psp_read32(P + play_context::play_context::STATE_GAUGE) / 1024 == 0) {
            if (release(T, 1)) return;
            goto leave;
        }
    }

    // ---- time tests and the wrong-column press ----
    if (tm_s16(T + TO_SPAN) <= 0) {
        // The span is filled on first use: zero or less means not yet known, and later frames
        // reuse the stored value.
        r[PSP_A0] = psp_read32(O + OW_TIMELINE);
        if (psp_call_site(play_context::LAST_TIMING_BOUND, TM_WALK, 2)) return;
        psp_write16(T + TO_SPAN, psp_v0());
    }
    line = tm_line(P);
    {
        const int32_t t = (int32_t)psp_read32(T + TO_DUE);
        // The window includes the due time and excludes the end. With due 10000 and span 120 the
        // object is active from 10000 to 10119 and passed from 10120.
        const int32_t end = (int32_t)((uint32_t)t + (uint32_t)tm_s16(T + TO_SPAN));
        if (now < t) {
        } else if (now >= end) {
            passed = true;
        } else {
            active = true;
            // Inside the window the object is pinned: start plus distance equals the line, and the
            // scroll step below is skipped.
            psp_write_f32(T + TO_DISTANCE, (float)(line - tm_s16(T + TO_START)));
            if (psp_read8(R + TP_SUB_STATE) == 1) {
                const uint32_t b = psp_read32(sys::globals::PAD_PRESSED);
                if (b != 0) {
                    psp_set_args(psp_read32(O + OW_LANE_INPUT), b, psp_read32(psp_read32(O + OW_CONFIG) + TR_STYLE) & 0xFF);
                    if (psp_call_site(play_lanes::MAP_BUTTONS, TM_WALK, 3)) return;
                    // A press counts as wrong when the mapped mask lacks this object's column. For
                    // column 4, a mask with just bit 3 sets the miss flag, while one with bits 3
                    // and 4 does not.
                    if (((psp_v0() >> (psp_read8(T + TO_COLUMN) & 31)) & 1) == 0) {
                        r[PSP_A0] = psp_read32(play_scene::globals::CONTROLLER_PTR);
                        if (psp_call_site(play_judge::SET_MISS_FLAG, TM_WALK, 4)) return;
                    }
                }
            }
        }
    }

    // ---- vertical placement ----
    {
        const float F = psp_read_f32(audio_sound::globals::STREAM_CLOCK_STEP);
        const float base = psp_read_f32(T + TO_SPEED);
        const int32_t y0 = tm_s16(T + TO_START);
        const float d0 = (float)line;
        if (passed) {
            // Only an object still open becomes passed, so one that already has another state
            // keeps it and does not overwrite the last judgement.
            if (tm_s8(T + TO_STATE) == TS_OPEN) {
                psp_write8(T + TO_STATE, TS_PASSED);
                psp_write32(R + play_context::play_state_record::LAST_JUDGEMENT, (uint32_t)tm_s8(T + TO_STATE));
            }
            float rate = 0.0f;
            // Past its window an object scrolls at speed 1, whatever its own speed and multiplier.
            if (scroll_rate(O, 1.0f, 5, &rate)) return;
            const float inc = (F * rate) * 0.03125f;
            psp_write_f32(T + TO_DISTANCE, psp_read_f32(T + TO_DISTANCE) + inc);
            // The step is kept for the fade call. On this path it is the scroll step; before the
            // due time it is just the catch-up move, or 0.
            S = tm_trunc(inc);
            D = psp_read32(T + play_scene::play_element::OBJECT);
            psp_write16(D + gfx_display::display_object::PLACE_Y,
                        (uint32_t)(y0 + tm_trunc(psp_read_f32(T + TO_DISTANCE))));
        } else {
            // Nothing advances while the run state is 0, or while the object is pinned in its
            // window.
            if (psp_read8(R + play_context::play_state_record::RUN_STATE) != 0 && !active) {
                if (psp_read8(T + TO_KIND) == 0) {
                    float v = 0.0f;
                    if (target_speed(O, base, &v)) return;
                    // u is the speed in effect until now. It must be read before the multiplier is
                    // replaced, because the catch-up formula needs both old and new.
                    const float u = psp_read_f32(T + TO_MULT) * base;
                    if (!(u == v)) {
                        const int32_t t = (int32_t)psp_read32(T + TO_DUE);
                        // Milliseconds to the due time turned into frames at 60 per second: 500 ms
                        // gives 30.
                        const int32_t n = psp_quot((int32_t)(((uint32_t)t - (uint32_t)now) * 60u), 1000);
                        const float p = (float)(y0 + tm_trunc(psp_read_f32(T + TO_DISTANCE)));
                        const float g = d0 - p;
                        psp_write_f32(T + TO_MULT, v / base);
                        // A new speed would miss the due time, so the difference is stored as a
                        // correction. With 100 pixels left, no open catch-up and speed going from
                        // 1 to 2, scrolling would cover 200, so the correction is -100; going from
                        // 2 to 1 it is +50.
                        psp_write_f32(T + TO_CATCHUP, g - ((g - psp_read_f32(T + TO_CATCHUP)) * v) / u);
                        // The correction is spread over at most 16 frames and should end two
                        // frames early: 6 frames to go gives 4, and 2 or fewer gives 0, which
                        // applies it at once.
                        const int32_t frames = n - 2 < 0 ? 0 : n - 2 > 16 ? 16 : n - 2;
                        psp_write8(T + TO_CATCHUP_FRAMES, (uint32_t)frames);
                    }
                }
                float rate = 0.0f;
                if (scroll_rate(O, psp_read_f32(T + TO_MULT) * base, 6, &rate)) return;
                psp_write_f32(T + TO_DISTANCE, psp_read_f32(T + TO_DISTANCE) + (F * rate) * 0.03125f);
                const float rest = psp_read_f32(T + TO_CATCHUP);
                if (rest != 0.0f) {
                    if (psp_read8(T + TO_CATCHUP_FRAMES) != 0)
                        psp_write8(T + TO_CATCHUP_FRAMES, psp_read8(T + TO_CATCHUP_FRAMES) - 1);
                    // The share moved grows as the counter falls. Starting at 16, the first frame
                    // moves 1/16 of the rest and the second 2/16 of what remains; at 0 the whole
                    // rest is moved, so the catch-up ends at exactly 0.
                    const float q = (float)psp_read8(T + TO_CATCHUP_FRAMES) * 0.0625f;
                    const float move = (1.0f - q) * rest;
                    psp_write_f32(T + TO_CATCHUP, rest - move);
                    S = tm_trunc(move);
                    psp_write_f32(T + TO_DISTANCE, psp_read_f32(T + TO_DISTANCE) + move);
                }
            }
            D = psp_read32(T + play_scene::play_element::OBJECT);
            const uint32_t y = (uint32_t)(y0 + tm_trunc(psp_read_f32(T + TO_DISTANCE))) & 0xFFFF;
            psp_write16(D + gfx_display::display_object::PLACE_Y, y);
            // An object that would overshoot the line before its window has passed is held on it,
            // and the distance is corrected too so that the overshoot does not carry into later
            // frames.
            if (line < (int16_t)y) {
                psp_write16(D + gfx_display::display_object::PLACE_Y, (uint32_t)line);
                psp_write_f32(T + TO_DISTANCE, (float)(line - y0));
            }
        }
        D = psp_read32(T + play_scene::play_element::OBJECT);
        const int32_t y1 = tm_s16(D + gfx_display::display_object::PLACE_Y);
        psp_write16(D + gfx_display::display_object::PLACE_Y,
                    (uint32_t)(y1 + tm_s16(R + play_context::play_state_record::NOTE_Y_OFFSET)));
        // d is the height above the line without the display offset just added, so the effects
        // reach their neutral pose at the line whatever that offset is.
        d = d0 - (float)y1;
    }

    // ---- horizontal placement, lane shift ----
    D = psp_read32(T + play_scene::play_element::OBJECT);
    if ((psp_read32(T + TO_FLAGS) & TF_SHIFT) == 0)
        psp_write16(D + gfx_display::display_object::PLACE, psp_read16(T + TO_X));
    if (passed) {
        // A passed object takes its final x even if a lane shift was still in progress.
        psp_write16(D + gfx_display::display_object::PLACE, psp_read16(T + TO_X));
        if (psp_read32(T + TO_FLAGS) & TF_PULSE_X) {
            // The wide pulse becomes the plain one after the window, and the scale returns to its
            // resting values first.
            clear_flag(T, TF_PULSE_X);
            set_flag(T, TF_PULSE);
            psp_write_f32(D + gfx_display::display_object::SCALE, psp_read_f32(T + TO_XSCALE));
            psp_write_f32(D + gfx_display::display_object::SCALE_Y, psp_read_f32(T + TO_YSCALE));
        }
        goto fade;
    }
    // Other kinds skip the lane shift and the motion effects.
    if (psp_read8(T + TO_KIND) != 0) goto fade;
    if (!(d > 0.0f)) d = 0.0f;
    if (psp_read32(T + TO_FLAGS) & TF_SHIFT) {
        // The shift follows the height: the starting x above 70, the final x from 141 on, and a
        // blend between. At 105, w is 0.5, so going from x 120 to 180 gives 150.
        const int32_t yb = tm_s16(T + TO_START) + tm_trunc(psp_read_f32(T + TO_DISTANCE));
        const bool key0 = tm_s16(T + TO_LOOK) == 0;
        if (yb < 70) {
            psp_write16(D + gfx_display::display_object::PLACE, psp_read16(T + TO_SHIFT_X));
            if (key0) psp_write32(D + gfx_display::display_object::POS, 0);
        } else if (yb >= 141) {
            psp_write16(D + gfx_display::display_object::PLACE, psp_read16(T + TO_X));
            if (key0) psp_write32(D + gfx_display::display_object::POS, 0);
        } else {
            w = (float)(yb - 70) / 70.0f;
            const int32_t x0 = tm_s16(T + TO_SHIFT_X), x1 = tm_s16(T + TO_X);
            psp_write16(D + gfx_display::display_object::PLACE, (uint32_t)(x0 + tm_trunc((float)(x1 - x0) * w)));
            // The swap happens once, in the second half of the shift: 105 gives exactly 0.5 and
            // does not trigger, 106 does. The swap itself sets the flag tested here.
            if (!(w <= 0.5f) && (psp_read32(T + TO_FLAGS) & TF_SWAPPED) == 0) {
                const uint32_t sp = r[PSP_SP];
                // The swap comes back through a separate entry where these C++ locals no longer
                // exist, so those still needed go into the guest frame. Passed is 0 because passed
                // objects have already branched off.
                psp_write32(sp + WF_NOW, (uint32_t)now);
                psp_write32(sp + WF_STEP, (uint32_t)S);
                psp_write32(sp + WF_PASSED, 0);
                psp_write32(sp + WF_ACTIVE, active ? 1 : 0);
                psp_write_f32(sp + WF_D, d);
                psp_write_f32(sp + WF_W, w);
                psp_set_args(0, 64, D);
                psp_func_0006C868();
                // The call runs the rest of the walk too, including the frame's release, so
                // nothing may follow it.
                return;
            }
            goto after_swap;
        }
        goto effects;
    }
    goto effects;

resume: {
    // Back from the swap: O in s4, T in s1, the locals in the frame.
    const uint32_t sp = r[PSP_SP];
    // The line is not restored because nothing after this point uses it.
    O = r[PSP_S4];
    T = r[PSP_S1];
    R = psp_read32(O + OW_STATE);
    P = psp_read32(O + OW_CONTEXT2);
    now = (int32_t)psp_read32(sp + WF_NOW);
    S = (int32_t)psp_read32(sp + WF_STEP);
    passed = psp_read32(sp + WF_PASSED) != 0;
    active = psp_read32(sp + WF_ACTIVE) != 0;
    d = psp_read_f32(sp + WF_D);
    w = psp_read_f32(sp + WF_W);
}
after_swap:
    // The swap may have replaced the display object, so the pointer is read again.
    D = psp_read32(T + play_scene::play_element::OBJECT);
    if (tm_s16(T + TO_LOOK) == 0)
        psp_write32(D + gfx_display::display_object::POS,
                    (uint32_t)tm_trunc((float)(int32_t)psp_read32(D + gfx_display::display_object::END) * w));

effects: {
    D = psp_read32(T + play_scene::play_element::OBJECT);
    // The column is read after a possible swap, so sway and circle centre on the new column and
    // overwrite the x set by the shift.
    const float colx = (float)tm_s16(O + OW_COLUMN_X + 2 * psp_read8(T + TO_COLUMN));
    if (psp_read32(T + TO_FLAGS) & TF_SPIN) {
        float a = 0.0f;
        // The angle depends on height rather than time and reaches 0 at the line. At d = 100 it is
        // 10 radians, which wraps to about 3.72.
        if (wrap(d * 0.1f, 20, &a)) return;
        psp_write_f32(D + gfx_display::display_object::ROTATION, -a);
    }
    if (psp_read32(T + TO_FLAGS) & TF_SWAY) {
        // The plain pulse is switched off because its later scale writes would replace the ones
        // made here.
        clear_flag(T, TF_PULSE);
        const float a = d * 0.125f;
        float s = 0.0f, c = 0.0f;
        if (trig_of(gfx_displaylist::SIN, a, 21, &s)) return;
        psp_write16(D + gfx_display::display_object::PLACE, (uint32_t)tm_trunc(colx + 12.8f * s));
        if (trig_of(gfx_displaylist::COS, a, 23, &c)) return;
        // e runs from 0 to 1 and is 0 at the line, where the sine is 0 as well, so the object
        // arrives in its column at its resting size.
        const float e = 0.5f * (1.0f - c);
        psp_write_f32(D + gfx_display::display_object::SCALE, psp_read_f32(T + TO_XSCALE) + e);
        psp_write_f32(D + gfx_display::display_object::SCALE_Y, psp_read_f32(T + TO_YSCALE) + e);
    }
    if (psp_read32(T + TO_FLAGS) & TF_CIRCLE) {
        clear_flag(T, TF_PULSE);
        const float a = d * 0.125f;
        float s = 0.0f, c = 0.0f;
        if (trig_of(gfx_displaylist::SIN, a, 25, &s)) return;
        psp_write16(D + gfx_display::display_object::PLACE, (uint32_t)tm_trunc(colx + 12.8f * s));
        if (trig_of(gfx_displaylist::COS, a, 27, &c)) return;
        // Subtracting the radius puts the circle's lowest point on the normal path: the object
        // rises by up to 25.6 pixels and is back on the path at d = 0.
        psp_write16(D + gfx_display::display_object::PLACE_Y,
                    (uint32_t)(tm_s16(D + gfx_display::display_object::PLACE_Y) + tm_trunc(12.8f * c - 12.8f)));
    }
    if (psp_read32(T + TO_FLAGS) & TF_BOUNCE) {
        float s = 0.0f;
        if (trig_of(gfx_displaylist::SIN, d * 0.05f, 29, &s)) return;
        float b = 38.4f * s;
        // Taking the absolute value turns the wave into hops that go upward from the path, up to
        // 38.4 pixels.
        if (b < 0.0f) b = -b;
        psp_write16(D + gfx_display::display_object::PLACE_Y,
                    (uint32_t)(tm_s16(D + gfx_display::display_object::PLACE_Y) - tm_trunc(b)));
    }
}

fade:
    D = psp_read32(T + play_scene::play_element::OBJECT);
    psp_set_args(O, T, psp_s16(psp_read16(D + gfx_display::display_object::PLACE_Y)), (uint32_t)S);
    // The fifth argument of the call goes in t0.
    r[PSP_T0] = passed ? 1 : 0;
    if (psp_call_site(play_scene::POSITION_FADE, TM_WALK, 7)) return;
    D = psp_read32(T + play_scene::play_element::OBJECT);
    psp_write32(D + gfx_display::display_object::PARENT, O + OW_HEADER);
    {
        // Read after the effects, since sway and circle clear the plain pulse.
        const uint32_t flags = psp_read32(T + TO_FLAGS);
        if (flags & (TF_PULSE | TF_PULSE_X)) {
            r[PSP_A0] = psp_read32(O + OW_TIMELINE);
            if (psp_call_site(play_context::BEAT_FLASH_TIMER, TM_WALK, 8)) return;
            const float k = 0.25f * psp_cpu.fpr[0];
            // The wide pulse stretches x five times as much as y. A timer value of 1 gives k =
            // 0.25, so x becomes 2.25 times and y 1.25 times the resting scale. Working from the
            // stored scale keeps pulses from adding up.
            const float kx = (flags & TF_PULSE_X) ? 5.0f * k : k;
            D = psp_read32(T + play_scene::play_element::OBJECT);
            const float sx = psp_read_f32(T + TO_XSCALE), sy = psp_read_f32(T + TO_YSCALE);
            psp_write_f32(D + gfx_display::display_object::SCALE, kx * sx + sx);
            psp_write_f32(D + gfx_display::display_object::SCALE_Y, k * sy + sy);
        }
    }
    // Strictly more than four seconds late: an object due at 10000 that is still open turns stale
    // from 14001.
    if ((int32_t)(psp_read32(T + TO_DUE) + 4000u) < now && tm_s8(T + TO_STATE) == TS_OPEN)
        psp_write8(T + TO_STATE, TS_STALE);
    psp_set_args(O, T);
    if (psp_call_site(play_scene::SIZE_RESTORE, TM_WALK, 9)) return;
    // The crop comes after every change to position and scale because it works from both.
    crop(T);

    // ---- the end test ----
    D = psp_read32(T + play_scene::play_element::OBJECT);
    // The limit moves down with the vertical scale: 252 at scale 1. Until the object reaches it,
    // the judge gets it each frame and the walk ends here.
    if (240.0f + 12.0f * psp_read_f32(D + gfx_display::display_object::SCALE_Y) >
        (float)tm_s16(D + gfx_display::display_object::PLACE_Y)) {
        psp_set_args(psp_read32(O + OW_JUDGE), T, (uint32_t)now, 0);
        if (psp_call_site(play_judge::KEY_EVENT, TM_WALK, 14)) return;
        goto leave;
    }
    if (psp_read8(T + TO_KIND) == 0) {
        // Leaving the screen is where a note is accounted for: one that passed unjudged triggers
        // the lane effect and a miss, one with another state is counted. This has to precede the
        // release, which gives T away.
        if (psp_read8(T + TO_STATE) == TS_PASSED) {
            psp_set_args(psp_read32(play_scene::globals::SUBOBJECT_SLOT_3), (uint32_t)tm_s8(T + TO_COLUMN));
            if (psp_call_site(play_lanes::LANE_EFFECT, TM_WALK, 15)) return;
            psp_set_args(psp_read32(O + OW_JUDGE), 0);
            if (psp_call_site(play_judge::RECORD_MISS, TM_WALK, 16)) return;
        } else {
            psp_set_args(psp_read32(O + OW_JUDGE), 0);
            if (psp_call_site(play_judge::COUNT_NOTE, TM_WALK, 17)) return;
        }
    }
    if (release(T, 18)) return;

leave: {
    // Shared exit for paused, released and continuing objects. The stack pointer is restored last,
    // and ra must be back before the return.
    const uint32_t sp = r[PSP_SP];
    for (int i = 0; i < 8; ++i) r[PSP_S0 + i] = psp_read32(sp + WF_SAVED + 4u * (uint32_t)i);
    r[PSP_RA] = psp_read32(sp + WF_RA);
    r[PSP_SP] = sp + WF_SIZE;
}
    psp_return();
}

void psp_func_0006C150() { psp_body_0006C150(TM_WALK); }
void psp_at_0006CA28() { psp_body_0006C150(TM_WALK_RESUME); }

// ---- the mid-course swap: a0 = 0, a1 = 64 units, a2 = the display object, s0 =
// T + 12, s1 = T, s2 = its look key, s3 = the LayerTable, s4 = the owner, s5 =
// owner + 80, s6 = T + 24; the walk's frame holds the 512-byte copy ----
void psp_func_0006C868() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    const uint32_t T = r[PSP_S1];
    {
        const uint32_t from = r[PSP_A2];
        // The index counts 8-byte units, so 64 of them fill the 512 bytes ahead of the saved
        // locals. The copy must be complete before the re-skin, as the old object's fields are
        // later read from it.
        for (uint32_t k = r[PSP_A0] / 8; k < r[PSP_A1]; ++k) {
            psp_write32(sp + WF_COPY + 8 * k, psp_read32(from + 8 * k));
            psp_write32(sp + WF_COPY + 8 * k + 4, psp_read32(from + 8 * k + 4));
            psp_preempt_check();
        }
    }
    // Set before the re-skin so that the call receives the updated flags and the walk does not
    // start a second swap.
    psp_write32(r[PSP_S6], psp_read32(r[PSP_S6]) | TF_SWAPPED);
    const uint32_t old = psp_read32(T + play_scene::play_element::OBJECT);
    psp_set_arg_list({r[PSP_S4], old, psp_read8(T + TO_TARGET), psp_s16(psp_read16(T + TO_LOOK)), 1,
                      psp_read32(r[PSP_S6]), 0, 0});
    if (psp_call_site(play_scene::RESKIN, TM_SWAP, 1)) return;
    uint32_t D = psp_v0();
    if (D == 0) {
        tm_guard(TM_GUARD_NO_RESKIN, "a re-skin gave no display object; the old one is kept");
        // Without a new object the old one stays in place, and the remaining steps run on it as
        // usual.
        D = old;
    }
    const uint32_t s = r[PSP_SP];
    psp_write32(T + play_scene::play_element::OBJECT, D);
    psp_write16(D + gfx_display::display_object::FLAGS, psp_read16(s + WF_COPY + gfx_display::display_object::FLAGS));
    if (psp_read32(T + TO_FLAGS) & TF_PERCENT) {
        // The stored percentages are applied to the scale after the re-skin, so a value of 80
        // multiplies it by 0.8.
        psp_write_f32(D + gfx_display::display_object::SCALE,
                      psp_read_f32(D + gfx_display::display_object::SCALE) * ((float)psp_read8(T + TO_XPCT) / 100.0f));
        psp_write_f32(
            D + gfx_display::display_object::SCALE_Y,
            psp_read_f32(D + gfx_display::display_object::SCALE_Y) * ((float)psp_read8(T + TO_YPCT) / 100.0f));
    }
    // The animation range, position, speed and rotation carry over, so the new object continues
    // where the old one stood.
    for (uint32_t off :
         {gfx_display::display_object::START, gfx_display::display_object::END, gfx_display::display_object::POS,
          gfx_display::display_object::SPEED, gfx_display::display_object::ROTATION})
        psp_write32(D + off, psp_read32(s + WF_COPY + off));
    // Dividing sixteenths of a pixel by 32 gives half the size in pixels: a width of 512 puts the
    // pivot at 16.
    psp_write16(D + gfx_display::display_object::PIVOT,
                (uint32_t)psp_quot((int32_t)psp_read32(D + gfx_display::display_object::RECT1_W), 32));
    psp_write16(D + gfx_display::display_object::PIVOT_Y,
                (uint32_t)psp_quot((int32_t)psp_read32(D + gfx_display::display_object::RECT1_H), 32));
    psp_write16(D + gfx_display::display_object::PLACE, psp_read16(s + WF_COPY + gfx_display::display_object::PLACE));
    psp_write16(D + gfx_display::display_object::PLACE_Y,
                psp_read16(s + WF_COPY + gfx_display::display_object::PLACE_Y));
    psp_func_0006C9B0();
}

// The second half of the swap: the display header back, the transform, the
// column switch and the size save; then back into the walk.
void psp_func_0006C9B0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    const uint32_t T = r[PSP_S1];
    uint32_t D = psp_read32(T + play_scene::play_element::OBJECT);
    for (uint32_t k = 0; k < gfx_display::display_object::HEAD_BYTES / 8; ++k) {
        psp_write32(D + 8 * k, psp_read32(sp + WF_COPY + 8 * k));
        psp_write32(D + 8 * k + 4, psp_read32(sp + WF_COPY + 8 * k + 4));
        psp_preempt_check();
    }
    // Written after the header copy, so the copied bytes cannot replace it, and before the update
    // call, which takes the parent as an argument.
    psp_write32(D + gfx_display::display_object::PARENT, r[PSP_S5]);
    psp_set_args(psp_read32(r[PSP_S3] + 4 * psp_read8(D + gfx_display::display_object::LT_LAYER)), D,
                 psp_read32(D + gfx_display::display_object::PARENT));
    if (psp_call_site(gfx_display::UPDATE_OBJECT, TM_SWAP_TAIL, 1)) return;
    // The object changes column here, halfway through its shift, so from now on the press test and
    // the effects use the target column.
    psp_write8(T + TO_COLUMN, psp_read8(T + TO_TARGET));
    psp_set_args(r[PSP_S4], T);
    if (psp_call_site(play_scene::SIZE_SAVE, TM_SWAP_TAIL, 2)) return;
    D = psp_read32(T + play_scene::play_element::OBJECT);
    // The new object's scale, percentages included, becomes the resting size for the pulse and
    // sway.
    psp_write_f32(T + TO_XSCALE, psp_read_f32(D + gfx_display::display_object::SCALE));
    psp_write_f32(T + TO_YSCALE, psp_read_f32(D + gfx_display::display_object::SCALE_Y));
    // Continues the walk, which reads its locals from this frame and then releases it, so the
    // stack pointer, s1 and s4 must still be unchanged here.
    psp_at_0006CA28();
}
