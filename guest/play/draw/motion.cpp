// The play field's motion effects: the shake (two sine waves on the
// play-field offset), the dip (a cosine on the scaled object's extra
// offset) and the stretch (the scaled object's vertical scale), each a
// two-state machine advanced by the frame step while its flag is raised.
#include "guest/play/draw/draw.h"
#include "guest/crt/exports.h"
#include "guest/gfx/displaylist/exports.h"

namespace {

constexpr float kTwoPi = 6.2831855f;

// The result is signed because the shake divides it by 3 and the stretch can count down with it.
int32_t frame_step(uint32_t self) {
    return (int32_t)psp_read32(psp_read32(self + RD_PROGRESS) + data_progress::progress_model::FRAME_STEP);
}

// PlayFlags_Test on flag word 1; true when an unwind passes.
bool flag1(uint32_t self, uint32_t mask, uint32_t fn, uint32_t site, bool* set) {
    // The callee's answer counts as set when V0 is exactly 1, and *set is written just on a false
    // return. After a true return the caller must leave at once, without psp_return_to and without
    // looking at *set.
    psp_set_args(self, 1, mask);
    if (psp_call_fn_site(psp_func_00071A28, fn, site)) return true;
    *set = psp_cpu.gpr[PSP_V0] == 1;
    return false;
}

// f0 of a float function of one or two arguments.
bool fcall(uint32_t target, float x, float y, uint32_t fn, uint32_t site, float* out) {
    // Both argument registers are loaded each time; for sine and cosine the second is a filler 0.
    pd_fargs(x, y);
    if (psp_call_site(target, fn, site)) return true;
    *out = psp_cpu.fpr[0];
    return false;
}

// sin or cos of an angle first reduced by 2 pi.
bool wave(uint32_t target, float a, uint32_t fn, uint32_t site, float* out) {
    // One wave makes two calls and so uses up two site numbers, site and site + 1. That is why the
    // callers' numbering jumps, as from 3 to 5 in the shake.
    float reduced;
    if (fcall(crt::FMODF, a, kTwoPi, fn, site, &reduced)) return true;
    return fcall(target, reduced, 0.0f, fn, site + 1, out);
}

} // namespace

void psp_func_00072650() {
    constexpr uint32_t fn = 0x00072650;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0];
    bool set;
    // Raising the flag starts the shake, but dropping it does not stop it here: a started shake
    // runs on to the end of its cycle.
    if (flag1(self, 0x4000, fn, 1, &set)) return;
    if (set) psp_write32(self + RD_SHAKE_STATE, 1);
    if (psp_read32(self + RD_SHAKE_STATE) != 1) { psp_return_to(ra); return; }
    const int32_t s = frame_step(self);
    // The phase moves by about two thirds of the step in whole numbers: a step of 16 adds 16 - 5 =
    // 11.
    const uint32_t n = psp_read32(self + RD_SHAKE_PHASE) + (uint32_t)(s - s / 3);
    psp_write32(self + RD_SHAKE_PHASE, n);
    // The end is tested before the phase is wrapped, since after the modulo it could not be seen.
    // With the flag still up the cycle repeats. Otherwise the phase becomes 0 and the code carries
    // on, so this last pass hands out 0 for both offsets and leaves no shift behind.
    if (n >= 1920) {
        if (flag1(self, 0x4000, fn, 2, &set)) return;
        if (!set) {
            psp_write32(self + RD_SHAKE_STATE, 0);
            psp_write32(self + RD_SHAKE_PHASE, 0);
        }
    }
    const uint32_t phase = psp_read32(self + RD_SHAKE_PHASE) % 1920;
    psp_write32(self + RD_SHAKE_PHASE, phase);
    float sv;
    if (wave(gfx_displaylist::SIN, ((float)phase / 1920.0f) * kTwoPi, fn, 3, &sv)) return;
    // The swing is lopsided. At phase 480 the sine is 1, giving -38, which is held at -24; at
    // phase 1440 it is -1, giving 38, which is halved to 19 and held at 10.
    int32_t y = (int16_t)psp_trunc_w_s(sv * -38.0f);
    if (y > 0) y = (int32_t)(((uint32_t)y & 0xFFFF) >> 1);
    else if (y < -24) y = -24;
    if (y > 10) y = 10;
    psp_set_args(self, (uint32_t)y, 0);
    if (psp_call_fn_site(psp_func_00072528, fn, 5)) return;
    // Taking the phase modulo 960 makes the sideways wave run twice for each vertical one. Its
    // peaks of 24 are cut to 20, so x stays within -20 to 20.
    const uint32_t phase2 = psp_read32(self + RD_SHAKE_PHASE) % 960;
    if (wave(gfx_displaylist::SIN, ((float)phase2 * kTwoPi) / 960.0f, fn, 6, &sv)) return;
    int32_t x = (int16_t)psp_trunc_w_s(sv * 24.0f);
    if (x < -20) x = -20;
    if (x > 20) x = 20;
    psp_set_args(self, (uint32_t)x, 1);
    if (psp_call_fn_site(psp_func_000725BC, fn, 8)) return;
    psp_return_to(ra);
}

void psp_func_00072824() {
    constexpr uint32_t fn = 0x00072824;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0], st = psp_read32(self + RD_STATE);
    // Without a scaled object neither the state nor the phase moves. No call has been made yet, so
    // the plain psp_return still has the right return address.
    if (psp_read32(st + play_context::play_state_record::SCALED_OBJECT) == 0) {
        psp_return();
        return;
    }
    bool set;
    if (flag1(self, 0x8000, fn, 1, &set)) return;
    // The order of the two tests matters: with both flags up, the second overwrites the state, and
    // 2 is the deeper dip.
    if (set) psp_write32(self + RD_DIP_STATE, 1);
    if (flag1(self, 0x10000, fn, 2, &set)) return;
    if (set) psp_write32(self + RD_DIP_STATE, 2);
    if (psp_read32(self + RD_DIP_STATE) == 0) { psp_return_to(ra); return; }
    const uint32_t n = psp_read32(self + RD_DIP_PHASE) + (uint32_t)frame_step(self);
    psp_write32(self + RD_DIP_PHASE, n);
    if (n >= 3840) {
        if (flag1(self, 0x4000, fn, 3, &set)) return;
        if (!set) psp_write32(self + RD_DIP_STATE, 0);
    }
    const uint32_t phase = psp_read32(self + RD_DIP_PHASE) % 3840;
    psp_write32(self + RD_DIP_PHASE, phase);
    float c;
    if (wave(gfx_displaylist::COS, ((float)phase * kTwoPi) / 3840.0f, fn, 4, &c)) return;
    // 1 - cos starts at 0 and peaks at 2 in mid-cycle, so the offset is never positive. At phase
    // 1920 state 1 gives 2 * -16 = -32, and the deeper kind gives -64.
    float d = 1.0f - c;
    d = psp_read32(self + RD_DIP_STATE) == 1 ? d * -16.0f : d * -32.0f;
    psp_write16(st + play_context::play_state_record::SCALED_DIP, psp_trunc_w_s(d));
    psp_set_args(self);
    if (psp_call_fn_site(psp_func_0007245C, fn, 6)) return;
    psp_return_to(ra);
}

// Unlike the shake and the dip this is a ramp, not a wave: the level climbs to 1920 while the flag
// is up and falls back to 0 once it is down. The state stays 1 during the fall, so a flag raised
// again midway climbs on from the current level.
void psp_func_00072990() {
    constexpr uint32_t fn = 0x00072990;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0], st = psp_read32(self + RD_STATE);
    bool set;
    if (flag1(self, 0x20000, fn, 1, &set)) return;
    if (set) psp_write32(self + RD_STRETCH_STATE, 1);
    if (psp_read32(self + RD_STRETCH_STATE) != 1) { psp_return_to(ra); return; }
    const int32_t s = frame_step(self);
    int32_t n = (int32_t)psp_read32(self + RD_STRETCH_LEVEL);
    if (flag1(self, 0x20000, fn, 2, &set)) return;
    if (set) {
        n = (int32_t)((uint32_t)n + (uint32_t)s);
        psp_write32(self + RD_STRETCH_LEVEL, (uint32_t)n);
        if (n > 1920) {
            n = 1920;
            psp_write32(self + RD_STRETCH_LEVEL, 1920);
        }
    } else {
        n = (int32_t)((uint32_t)n - (uint32_t)s);
        psp_write32(self + RD_STRETCH_LEVEL, (uint32_t)n);
        // The state goes idle here, yet the scale is still written below with n = 0, which puts it
        // back to exactly 1.0 before later frames return early.
        if (n <= 0) {
            psp_write32(self + RD_STRETCH_LEVEL, 0);
            psp_write32(self + RD_STRETCH_STATE, 0);
            n = 0;
        }
    }
    // Level 0 gives a scale of 1, level 960 gives 3 and level 1920 gives 5.
    psp_write_f32(st + play_context::play_state_record::SCALED_SCALE, ((float)n / 1920.0f) * 4.0f + 1.0f);
    psp_set_args(self);
    if (psp_call_fn_site(psp_func_0007245C, fn, 3)) return;
    psp_return_to(ra);
}

// ---- the play-field pulse ----------------------------------------------------------

namespace {

constexpr uint32_t kPulseCycle = 7680, kPulseHalf = 3840;

// A held kind stops at the half cycle while its flag is up and plays the second half after the
// flag drops. The others repeat whole cycles while their flag is up.
struct PulseKind {
    uint32_t mask;
    bool held;
};
// By state 1..5; the start tests run in this order.
constexpr PulseKind kPulses[5] = {{0x200, true}, {0x800, false}, {0x400, true}, {0x1000, false}, {0x2000, true}};

} // namespace

void psp_func_00073740() {
    constexpr uint32_t fn = 0x00073740;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0];
    bool set;
    uint32_t site = 1;
    for (uint32_t i = 0; i < 5; ++i) {
        if (flag1(self, kPulses[i].mask, fn, site++, &set)) return;
        // A pulse can start just from state 0, so a running one is not replaced, and when several
        // flags rise together the earliest table row wins.
        if (set && psp_read32(self + RD_PULSE_STATE) == 0) psp_write32(self + RD_PULSE_STATE, i + 1);
    }
    const uint32_t state = psp_read32(self + RD_PULSE_STATE);
    // The subtraction is unsigned: state 0 wraps to a huge value, so this one test turns away both
    // idle and numbers above 5 before the table is indexed.
    if (state - 1 >= 5) { psp_return_to(ra); return; }
    const PulseKind& kind = kPulses[state - 1];
    uint32_t p = psp_read32(self + RD_PULSE_PHASE) +
        psp_read32(psp_read32(self + RD_PROGRESS) + data_progress::progress_model::FRAME_STEP);
    psp_write32(self + RD_PULSE_PHASE, p);
    if (kind.held) {
        if (flag1(self, kind.mask, fn, 6, &set)) return;
        p = psp_read32(self + RD_PULSE_PHASE);
        if (!set) {
            if (p >= kPulseCycle) psp_write32(self + RD_PULSE_STATE, 0);
        } else if (p >= kPulseHalf) {
            // Pinning the phase keeps the cosine at -1 for as long as the flag is up. A flag
            // raised again during the second half also pulls the phase back to this point.
            psp_write32(self + RD_PULSE_PHASE, kPulseHalf);
            p = kPulseHalf;
        }
    } else if (p < kPulseCycle) {
        if (flag1(self, kind.mask, fn, 7, &set)) return;
        p = psp_read32(self + RD_PULSE_PHASE);
        if (!set) psp_write32(self + RD_PULSE_STATE, 0);
    }
    const uint32_t phase = p % kPulseCycle;
    psp_write32(self + RD_PULSE_PHASE, phase);
    float cs;
    if (wave(gfx_displaylist::COS, ((float)phase * kTwoPi) / 7680.0f, fn, 8, &cs)) return;
    float sx = 1.0f, sy = 1.0f;
    if (state <= 4) {
        // The scale dips from 1 to 0.5 and back: at phase 1920 the cosine is 0, h is 0.5 and q is
        // 0.75; at 3840 q is 0.5. States 1 and 2 apply it vertically, 3 and 4 horizontally.
        const float h = 1.0f - (cs + 1.0f) * 0.5f;
        const float q = 1.0f - h * 0.5f;
        if (state <= 2) sy = q;
        else sx = q;
    } else {
        // State 5 uses the cosine itself, so the vertical scale runs from 1 through to -1, a
        // mirrored field at the half cycle. An exact 0 is replaced so that a zero scale is never
        // passed on.
        sy = cs == 0.0f ? 0.001f : cs;
    }
    psp_set_args(self);
    pd_fargs(sx, sy);
    if (psp_call_fn_site(psp_func_0007353C, fn, 10)) return;
    psp_return_to(ra);
}
