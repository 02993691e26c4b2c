// The animation clock (a time that runs between a start and an end, wrapping
// or clamping) and the parameter tracks it applies: each track of the
// selected record evaluates its key stream at the clock's time and sets the
// parameter it drives, or a frame pair with its blend.
#include "guest/gfx/gdata/gdata.h"

namespace {

uint32_t* const r = psp_cpu.gpr;
float* const f = psp_cpu.fpr;

constexpr uint32_t kAnimated = 0x10, kClamp = 0x80;
constexpr uint32_t kTracks = 0x0E, kTrackTable = 0x14;

// Step frame, 48 bytes: s0-s3 at +0 to +0x0C, ra at +0x10, f20 at +0x20.
constexpr uint32_t kFrame = 48, kRa = 0x10, kF20 = 0x20;

// Integer part of a float: truncation, or for a negative value the sum with
// the module's addend K truncated, less 0x800000.
uint32_t integer_part(float v, uint32_t addend_at) {
    if (v >= 0.0f) return psp_trunc_w_s(v);
    return psp_trunc_w_s(v + psp_read_f32(addend_at)) - 0x800000u;
}

} // namespace

// ---- step: a0 object, a1 mode, f12 step --------------------------------------------
// s1 = the object, s3 = the mode, f20 = the step. The lower-end test
// 0xC7E9C takes f0 = t, f2 = the old time; 0xC7DA4 stores f0.

static void psp_body_000C7D10(uint32_t entry) {
    float old = 0, t = 0, s = 0, e = 0;
    uint32_t flags = 0;
    if (entry == 0xC7E9C) goto lower;
    psp_frame_enter(kFrame, 4, 0, kRa);
    psp_write_f32(r[PSP_SP] + kF20, f[20]);
    r[PSP_S1] = r[PSP_A0];
    r[PSP_S3] = r[PSP_A1];
    f[20] = f[12];
    if (r[PSP_S1] == 0 || (psp_read32(r[PSP_S1] + GD_FLAGS) & kAnimated) == 0) {
        psp_func_000C7E1C();
        return;
    }
    if ((r[PSP_S3] & 1) == 0) {
        psp_func_000C7DA8();
        return;
    }
    {
        const uint32_t obj = r[PSP_S1];
        old = psp_read_f32(obj + GD_CLOCK + 12);
        t = psp_read_f32(obj + GD_CLOCK + 8) * f[20] + old;
        s = psp_read_f32(obj + GD_CLOCK);
        e = psp_read_f32(obj + GD_CLOCK + 4);
        flags = psp_read32(obj + GD_FLAGS);
        f[0] = t;
        f[2] = old;
        if (t >= e && e >= old && t != old) {
            f[0] = (flags & kClamp) ? e : s;
            psp_func_000C7DA4();
            return;
        }
    }
lower:
    t = f[0];
    old = f[2];
    s = psp_read_f32(r[PSP_S1] + GD_CLOCK);
    e = psp_read_f32(r[PSP_S1] + GD_CLOCK + 4);
    flags = psp_read32(r[PSP_S1] + GD_FLAGS);
    if (t <= s && old >= s && t != old) f[0] = (flags & kClamp) ? s : e;
    psp_func_000C7DA4();
}
void psp_func_000C7D10() { psp_body_000C7D10(0xC7D10); }
void psp_at_000C7E9C() { psp_body_000C7D10(0xC7E9C); }

void psp_func_000C7DA4() {
    psp_write_f32(r[PSP_S1] + GD_CLOCK + 12, f[0]);
    psp_func_000C7DA8();
}
void psp_func_000C7DA8() {
    r[PSP_V0] = r[PSP_S3] & 2;
    if (r[PSP_V0] == 0) {
        psp_func_000C7E1C();
        return;
    }
    psp_func_000C7DAC();
}

// Apply step: f20 = the time. 0xC7E3C: negative time, 0xC7E80: time >= 0;
// both leave k in v0 for the frame-pair store 0xC7E58.
static void psp_body_000C7DAC(uint32_t entry) {
    const uint32_t o = r[PSP_S1];
    int32_t sel = 0, count = 0;
    switch (entry) {
    case 0xC7DAC: break;
    case 0xC7E3C:
        r[PSP_V0] = integer_part(f[20], GD_CLOCK_ADDEND);
        psp_func_000C7E58();
        return;
    case 0xC7E80:
        r[PSP_V0] = psp_trunc_w_s(f[20]);
        psp_func_000C7E58();
        return;
    default: psp_unresumable_entry(entry);
    }
    f[20] = psp_read_f32(o + GD_CLOCK + 12);
    sel = (int32_t)psp_read32(o + GD_SELECTED);
    count = (int32_t)psp_read32(o + GD_RECORD_COUNT);
    if (sel >= 0 && sel < count) {
        r[PSP_S2] = psp_read32(psp_read32(o + GD_RECORDS) + 4 * (uint32_t)sel);
        if (psp_read16(r[PSP_S2] + kTracks) == 0) {
            psp_func_000C7E1C();
            return;
        }
        r[PSP_S0] = r[PSP_S2] + psp_read32(r[PSP_S2] + kTrackTable);
        r[PSP_S3] = 0;
        psp_func_000C7DF0();
        return;
    }
    psp_body_000C7DAC(f[20] >= 0.0f ? 0xC7E80 : 0xC7E3C);
}
void psp_func_000C7DAC() { psp_body_000C7DAC(0xC7DAC); }
void psp_at_000C7E3C() { psp_body_000C7DAC(0xC7E3C); }
void psp_at_000C7E80() { psp_body_000C7DAC(0xC7E80); }

// v0 = k, f20 = the time.
void psp_func_000C7E58() {
    const uint32_t o = r[PSP_S1], k = r[PSP_V0];
    psp_write32(o + GD_FRAMES + 12, k + 1);
    psp_write32(o + GD_FRAMES, k);
    psp_write32(o + GD_FRAMES + 4, k + 1);
    psp_write_f32(o + GD_BLEND, f[20] - (float)(int32_t)k);
    psp_write32(o + GD_FRAMES + 8, k);
    psp_func_000C7E1C();
}

void psp_func_000C7E1C() {
    r[PSP_RA] = psp_read32(r[PSP_SP] + kRa);
    psp_func_000C7E20();
}
void psp_func_000C7E20() {
    f[20] = psp_read_f32(r[PSP_SP] + kF20);
    for (int i = 0; i < 4; ++i) r[PSP_S0 + i] = psp_read32(r[PSP_SP] + 4 * (uint32_t)i);
    r[PSP_SP] += kFrame;
    psp_return();
}

// ---- small entries ----------------------------------------------------------------

static void psp_body_000C7864(uint32_t entry) {
    if (entry == 0xC7864) r[PSP_V0] = r[PSP_A0] == 0 ? 0 : (psp_read32(r[PSP_A0] + GD_FLAGS) >> 4) & 1;
    psp_return();
}
void psp_func_000C7864() { psp_body_000C7864(0xC7864); }
void psp_at_000C7874() { psp_body_000C7864(0xC7874); }

static void psp_body_000C787C(uint32_t entry) {
    if (entry == 0xC787C && r[PSP_A0] != 0) {
        psp_write_f32(r[PSP_A0] + GD_CLOCK + 4, f[13]);
        psp_write_f32(r[PSP_A0] + GD_CLOCK, f[12]);
    }
    psp_return();
}
void psp_func_000C787C() { psp_body_000C787C(0xC787C); }
void psp_at_000C788C() { psp_body_000C787C(0xC788C); }

static void psp_body_000C78A0(uint32_t entry) {
    if (entry == 0xC78A0 && r[PSP_A0] != 0) psp_write_f32(r[PSP_A0] + GD_CLOCK + 8, f[12]);
    psp_return();
}
void psp_func_000C78A0() { psp_body_000C78A0(0xC78A0); }
void psp_at_000C78A8() { psp_body_000C78A0(0xC78A8); }

// 0xC78E0: loop (clear the clamp bit), 0xC78E8: stop at the ends (set it);
// both with a0 = a non-zero object.
static void psp_body_000C78C4(uint32_t entry) {
    if (entry == 0xC78C4) {
        if (r[PSP_A0] == 0) {
            psp_return();
            return;
        }
        entry = r[PSP_A1] != 0 ? 0xC78E0 : 0xC78E8;
    }
    const uint32_t flags = psp_read32(r[PSP_A0] + GD_FLAGS);
    psp_write32(r[PSP_A0] + GD_FLAGS, entry == 0xC78E0 ? flags & ~kClamp : flags | kClamp);
    psp_return();
}
void psp_func_000C78C4() { psp_body_000C78C4(0xC78C4); }
void psp_at_000C78E0() { psp_body_000C78C4(0xC78E0); }
void psp_at_000C78E8() { psp_body_000C78C4(0xC78E8); }

// ---- track loop: s1 object, s2 record, s0 first entry, s3 index, f20 time ----------

static void psp_body_000C7DF0(uint32_t entry) {
    if (entry == 0xC7E08) r[PSP_S3] += 1;
    while (r[PSP_S3] < psp_read16(r[PSP_S2] + kTracks)) {
        const uint32_t e = r[PSP_S0] + 8 * r[PSP_S3];
        r[PSP_A0] = r[PSP_S1];
        r[PSP_A1] = e;
        r[PSP_A2] = r[PSP_S2] + psp_read32(e + 4);
        f[12] = f[20];
        psp_call_fn_at(psp_func_000C80A8, 0xC7E08);
        if (psp_cpu.unwind) return;
        r[PSP_S3] += 1;
        psp_preempt_check();
    }
    psp_func_000C7E1C();
}
void psp_func_000C7DF0() { psp_body_000C7DF0(0xC7DF0); }
void psp_at_000C7E08() { psp_body_000C7DF0(0xC7E08); }

// ---- evaluate one track: a0 object, a1 entry, a2 key stream, f12 time ----------------
// Frame of 16 bytes, ra at +0; t1 = the object, t0 = the entry. The walk
// keeps a2 = p, v0 = f (the whole units), f12 = t; the apply step takes
// t2 = a, t3 = b, f0 = w.

namespace {

int32_t key(uint32_t at) { return (int32_t)(int16_t)psp_read16(at); }

} // namespace

static void psp_body_000C80A8(uint32_t entry) {
    if (entry == 0xC80A8) {
        psp_frame_enter(16, 0, 0, 0);
        r[PSP_T1] = r[PSP_A0];
        r[PSP_T0] = r[PSP_A1];
        f[0] = 0.0f;
        if (f[12] < 0.0f) f[12] = 0.0f;
    }
    r[PSP_V0] = psp_trunc_w_s(f[12]);
    psp_func_000C80D0();
}
void psp_func_000C80A8() { psp_body_000C80A8(0xC80A8); }
void psp_at_000C80C8() { psp_body_000C80A8(0xC80C8); }

// Segment walk. 0xC8108: a samples segment (v1 = d, a2 past the header),
// 0xC8264: its skip, 0xC8250: the end segment, 0xC829C: a ramp that holds
// the time (v1 = h); 0xC80F4 skips a ramp.
static void psp_body_000C80D0(uint32_t entry) {
    int32_t h = 0, d = 0, i = 0, j = 0;
    for (;;) {
        switch (entry) {
        case 0xC80D0:
            h = key(r[PSP_A2]);
            r[PSP_A2] += 2;
            r[PSP_V1] = (uint32_t)(h < 0 ? -h : h);
            entry = h == 0 ? 0xC8250 : h < 0 ? 0xC8108 : ((int32_t)r[PSP_V0] < h ? 0xC829C : 0xC80F4);
            continue;
        case 0xC8250:
            r[PSP_T2] = r[PSP_T3] = (uint32_t)key(r[PSP_A2]);
            break;
        case 0xC8108:
            d = (int32_t)r[PSP_V1];
            if ((int32_t)r[PSP_V0] >= d) {
                entry = 0xC8264;
                continue;
            }
            i = (int32_t)r[PSP_V0];
            j = i + 1 == d ? d + 1 : i + 1;
            r[PSP_T2] = (uint32_t)key(r[PSP_A2] + 2 * (uint32_t)i);
            r[PSP_T3] = (uint32_t)key(r[PSP_A2] + 2 * (uint32_t)j);
            f[0] = f[12] - (float)i;
            break;
        case 0xC8264:
            d = (int32_t)r[PSP_V1];
            r[PSP_A2] += 2 * (uint32_t)d;
            r[PSP_V0] -= (uint32_t)d;
            f[12] -= (float)d;
            entry = 0xC80D0;
            psp_preempt_check();
            continue;
        case 0xC829C:
            r[PSP_T2] = (uint32_t)key(r[PSP_A2]);
            r[PSP_T3] = (uint32_t)key(r[PSP_A2] + 4);
            f[0] = f[12] / (float)(int32_t)r[PSP_V1];
            break;
        case 0xC80F4:
            r[PSP_A2] += 2;
            r[PSP_V0] -= r[PSP_V1];
            f[12] -= (float)(int32_t)r[PSP_V1];
            entry = 0xC80D0;
            psp_preempt_check();
            continue;
        default: psp_unresumable_entry(entry);
        }
        break;
    }
    psp_func_000C8118();
}
void psp_func_000C80D0() { psp_body_000C80D0(0xC80D0); }
void psp_at_000C8108() { psp_body_000C80D0(0xC8108); }
void psp_at_000C8250() { psp_body_000C80D0(0xC8250); }
void psp_at_000C8264() { psp_body_000C80D0(0xC8264); }
void psp_at_000C829C() { psp_body_000C80D0(0xC829C); }
void psp_func_000C80F4() { psp_body_000C80D0(0xC80F4); }

// Apply (t2 = a, t3 = b, f0 = w). A frame-pair track interpolates to f2 =
// v; 0xC8238 takes the integer part of a negative v, 0xC8198 and 0xC81E4
// that of a non-negative one; both leave k in v1. 0xC81F8: a plain track,
// 0xC8214: its value in f12.
static void psp_body_000C8118(uint32_t entry) {
    const uint32_t e = r[PSP_T0];
    const uint32_t id = psp_read16(e), fl = psp_read16(e + 2);
    const int32_t a = (int32_t)r[PSP_T2], b = (int32_t)r[PSP_T3];
    const bool linear = (fl & 0xF) == 1;
    switch (entry) {
    case 0xC8118: break;
    case 0xC81F8: goto plain;
    case 0xC8214: goto value;
    case 0xC8238:
        r[PSP_V1] = integer_part(f[2], GD_TRACK_ADDEND);
        psp_func_000C8198();
        return;
    default: psp_unresumable_entry(entry);
    }
    if ((fl & 0x80) == 0 || (id & 0xFFF7) != 3) goto plain;
    if (a != b && linear) {
        f[2] = (float)a + (float)(b - a) * f[0];
        if (f[2] >= 0.0f) {
            psp_at_000C81E4();
        } else {
            psp_body_000C8118(0xC8238);
        }
        return;
    }
    r[PSP_T5] = (uint32_t)a;
    r[PSP_T6] = (uint32_t)b;
    f[4] = f[0];
    if (id == 3) psp_func_000C81B8();
    else {
        r[PSP_V0] = 11;
        psp_func_000C81BC();
    }
    return;
plain:
    f[12] = linear ? (float)a + (float)(b - a) * f[0] : (float)a;
value:
    r[PSP_A0] = r[PSP_T1];
    r[PSP_A1] = id;
    psp_func_000C8224();
}
void psp_func_000C8118() { psp_body_000C8118(0xC8118); }
void psp_at_000C81F8() { psp_body_000C8118(0xC81F8); }
void psp_at_000C8214() { psp_body_000C8118(0xC8214); }
void psp_at_000C8238() { psp_body_000C8118(0xC8238); }

void psp_at_000C81E4() {
    r[PSP_V1] = psp_trunc_w_s(f[2]);
    psp_func_000C8198();
}
// k in v1, v in f2: the frame pair and its blend in t5, t6, f4.
void psp_func_000C8198() {
    const int32_t a = (int32_t)r[PSP_T2], b = (int32_t)r[PSP_T3], k = (int32_t)r[PSP_V1];
    if (a < b) {
        r[PSP_T5] = (uint32_t)k;
        r[PSP_T6] = (uint32_t)k + 1;
        f[4] = f[2] - (float)k;
    } else {
        r[PSP_T5] = (uint32_t)k + 1;
        r[PSP_T6] = (uint32_t)k;
        f[4] = (float)(int32_t)((uint32_t)k + 1) - f[2];
    }
    if (psp_read16(r[PSP_T0]) == 3) psp_func_000C81B8();
    else {
        r[PSP_V0] = 11;
        psp_func_000C81BC();
    }
}
void psp_func_000C81B8() {
    r[PSP_V0] = 3;
    psp_func_000C81BC();
}
// v0 = 3 (image frames) or 11 (palette frames); A in t5, B in t6, blend f4.
static void psp_body_000C81BC(uint32_t) {
    const uint32_t o = r[PSP_T1];
    const uint32_t pair = r[PSP_V0] == 3 ? GD_FRAMES : GD_FRAMES + 8;
    psp_write_f32(o + GD_BLEND, f[4]);
    psp_write32(o + pair + 4, r[PSP_T6]);
    psp_write32(o + pair, r[PSP_T5]);
    psp_func_000C81CC();
}
void psp_func_000C81BC() { psp_body_000C81BC(0xC81BC); }
void psp_at_000C81D8() { psp_body_000C81BC(0xC81D8); }

// a0 object, a1 parameter number, f12 value.
static void psp_body_000C8224(uint32_t entry) {
    if (entry == 0xC8224) {
        psp_call_fn_at(psp_func_000C7EE0, 0xC8230);
        if (psp_cpu.unwind) return;
    }
    psp_func_000C81CC();
}
void psp_func_000C8224() { psp_body_000C8224(0xC8224); }
void psp_at_000C8230() { psp_body_000C8224(0xC8230); }

void psp_func_000C81CC() {
    r[PSP_RA] = psp_read32(r[PSP_SP]);
    psp_func_000C81D0();
}
void psp_func_000C81D0() {
    r[PSP_SP] += 16;
    psp_return();
}
