// A timed object's display: the re-skin to the look of a key and a column
// with the fixed scale factors of its flags, and the fade by its vertical
// position against the bounds of its fade zone.
#include "guest/play/scene/timed_owner.h"
#include "guest/inline/exports.h"
#include "guest/play/draw/exports.h"

namespace {

struct ScaleStep {
    uint32_t bit;
    float x, y;
};
constexpr ScaleStep kScaleSteps[] = {
    {0x400, 0.65f, 0.8f},
    {0x800, 1.8f, 1.8f},
    {0x1000, 0.5f, 0.5f},
};

constexpr uint32_t kFastFadeMasks[] = {0x2000000, 0x4000000, 0x8000000, 0x10000000};
constexpr uint32_t kOffsetMask = 0x18000;
constexpr int32_t kFastFadeSpeed = 11;

} // namespace

// ---- re-skin: a1 DisplayObject, a2 column, a3 look key, t0 default-look switch, t1 flags ----
//
// Frame (16 bytes): s0 +0, s1 +4, s2 +8, ra +12; s0 = the flags, s1 = the
// column, s2 = the display object handed in.
void psp_func_0006BDD8() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t fn = 0x0006BDD8;
    psp_frame_enter(16, 3, 0, 12);
    r[PSP_S0] = r[PSP_T1];
    r[PSP_S1] = psp_s16(r[PSP_A2]);
    r[PSP_S2] = r[PSP_A1];
    if (r[PSP_A3] != 0 || r[PSP_T0] == 0) {
        const uint32_t key = r[PSP_A3];
        r[PSP_T0] = play_timed::globals::LOOKS;
        psp_set_args(play_timed::globals::LOOKS, key, play_timed::globals::LOOK_SEARCH_BYTES);
        if (psp_call_site(inlined::INDEX_BY_KEY, fn, 1)) return;
        // The row search leaves t0 alone: it still names the table.
        const uint32_t look = psp_read32(r[PSP_T0] + 12 * r[PSP_V0] + 4);
        psp_set_args(r[PSP_S2], r[PSP_S1]);
        if (psp_call_site(look, fn, 2)) return;
    } else {
        psp_set_args(r[PSP_S2], r[PSP_S1], 0);
        if (psp_call_site(TO_DEFAULT_LOOK, fn, 3)) return;
    }
    uint32_t d = r[PSP_V0];
    if (d == 0) {
        ow_guard(OW_GUARD_NO_OBJECT, "a look step gave no display object; the one handed in stays");
        d = r[PSP_S2];
    }
    for (const ScaleStep& s : kScaleSteps) {
        if ((r[PSP_S0] & s.bit) == 0) continue;
        psp_write_f32(d + gfx_display::display_object::SCALE,
                      psp_read_f32(d + gfx_display::display_object::SCALE) * s.x);
        psp_write_f32(d + gfx_display::display_object::SCALE_Y,
                      psp_read_f32(d + gfx_display::display_object::SCALE_Y) * s.y);
    }
    r[PSP_V0] = d;
    psp_frame_leave(16, 3, 0, 12);
    psp_return();
}

// ---- position fade: a0 owner, a1 TimedObject, a2 y, a3 scroll step, t0 passed -------------------
//
// Frame (32 bytes): s0-s5 at +0..+20, ra +24; s0 = owner, s1 = the
// TimedObject, s2 = y, s3 = the hide bound, s4 = the fade-out bound, s5 =
// the passed flag.
namespace {

// The play-flag test of word k with a mask; true when an unwind passes.
bool flag_test(uint32_t word, uint32_t mask, uint32_t site) {
    psp_set_args(psp_read32(psp_cpu.gpr[PSP_S0] + play_timed::timed_object_owner::FLAGS_OBJECT), word, mask);
    return psp_call_site(play_draw::FLAGS_TEST, 0x0006BF34, site);
}

} // namespace

void psp_func_0006BF34() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(32, 6, 0, 24);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    r[PSP_S2] = r[PSP_A2];
    r[PSP_S5] = r[PSP_T0];
    const uint32_t row = FADE_ZONES + 4 * psp_read8(r[PSP_S1] + play_timed::timed_object::ZONE);
    r[PSP_S3] = psp_s16(psp_read16(row)) - r[PSP_A3];
    r[PSP_S4] = psp_s16(psp_read16(row + 2)) - r[PSP_A3];
    if (flag_test(1, kOffsetMask, 1)) return;
    if (psp_v0() != 0) {
        const uint32_t offset = psp_s16(psp_read16(psp_read32(r[PSP_S0] + play_timed::timed_object_owner::STATE) +
                                                   play_context::play_state_record::NOTE_Y_OFFSET));
        r[PSP_S3] += offset;
        r[PSP_S4] += offset;
    }
    const uint32_t d = psp_read32(r[PSP_S1] + TO_DISPLAY);
    const int32_t y = (int32_t)r[PSP_S2];
    int32_t alpha = 0;
    if (y < (int32_t)r[PSP_S3]) goto hide;
    {
        int32_t k = (int16_t)psp_read16(psp_read32(r[PSP_S0] + play_timed::timed_object_owner::CONFIG) +
                                        PCR_FADE_SPEED);
        uint32_t site = 2;
        for (uint32_t mask : kFastFadeMasks) {
            if (flag_test(0, mask, site++)) return;
            if (psp_v0() != 0) {
                k = kFastFadeSpeed;
                break;
            }
        }
        const uint32_t F = psp_read32(psp_read32(r[PSP_S0] + play_timed::timed_object_owner::PROGRESS) +
                                      data_progress::progress_model::FRAME_STEP);
        psp_div((uint32_t)(k + 1) * F, 3);
        const int32_t step = (int32_t)psp_cpu.lo;
        const uint32_t obj = psp_read32(r[PSP_S1] + TO_DISPLAY);
        alpha = (int32_t)psp_read8(obj + gfx_display::display_object::ALPHA);
        if ((int32_t)r[PSP_S4] < y && r[PSP_S5] == 0) {
            if (alpha != 0) {
                alpha = (int32_t)((uint32_t)alpha - (uint32_t)step);
                if (alpha < 0) alpha = 0;
            }
        } else {
            alpha = (int32_t)((uint32_t)alpha + (uint32_t)step);
            if (alpha >= 255) alpha = 255;
        }
        psp_write8(obj + gfx_display::display_object::ALPHA, (uint32_t)alpha & 0xFF);
        if (alpha != 0) {
            psp_write16(obj + gfx_display::display_object::FLAGS,
                        psp_read16(obj + gfx_display::display_object::FLAGS) &
                            ~gfx_display::display_object::FLAGS_NOT_STEPPED_OR_DRAWN);
        } else {
            psp_write16(obj + gfx_display::display_object::FLAGS,
                        psp_read16(obj + gfx_display::display_object::FLAGS) |
                            gfx_display::display_object::FLAGS_NOT_STEPPED_OR_DRAWN);
        }
        psp_frame_leave(32, 6, 0, 24);
        psp_return();
        return;
    }
hide:
    psp_write16(
        d + gfx_display::display_object::FLAGS,
        psp_read16(d + gfx_display::display_object::FLAGS) | gfx_display::display_object::FLAGS_NOT_STEPPED_OR_DRAWN);
    psp_write8(d + gfx_display::display_object::ALPHA, 0);
    psp_frame_leave(32, 6, 0, 24);
    psp_return();
}
