// Random numbers: the multiplicative step (Park-Miller constants by Schrage's
// method, with the game's own sign), the next raw value, a whole number in an
// inclusive range and a decimal number in a range.
#include "guest/system/system.h"
#include "guest/register.h"
#include "guest/crt/exports.h"

namespace {

constexpr uint32_t kSeedMask = 0xD826BC89;

uint32_t s_refused_range;
uint32_t s_refused_range_float;
const GuestHostState k_host_state([] { s_refused_range = 0; s_refused_range_float = 0; });

// The compiler's unsigned-to-float sequence: convert as signed, then add
// 2^32 when the top bit was set (one single-precision addition).
float scale_to_float(uint32_t scale) {
    float f = (float)(int32_t)scale;
    if ((int32_t)scale < 0) f = f + 4294967296.0f;
    return f;
}

float draw_to_float(int64_t r, float scale) { return (float)(int32_t)r / scale; }

// Whether any result random_range can give for these bounds passes the
// decimal range's acceptance test. The result r/scale grows with r, so the
// passing results form one run: find the first r at or above lo and see
// whether it is still at most hi.
bool range_float_can_pass(float lo, float hi, float scale) {
    int64_t first = (int32_t)psp_trunc_w_s(lo * scale);
    int64_t last = (int32_t)psp_trunc_w_s(hi * scale);
    if (last < first) last = first; // random_range then answers its lo
    if (!(draw_to_float(last, scale) >= lo)) return false;
    while (first < last) {
        const int64_t mid = first + (last - first) / 2;
        if (draw_to_float(mid, scale) >= lo) last = mid;
        else first = mid + 1;
    }
    return draw_to_float(first, scale) <= hi;
}

// random_step: a0 generator (unused), a1 state; v0 = the next state. Frame
// of 32 bytes: the clock record at sp+0, ra at sp+16. At 0x1548 x is in a0.
void psp_body_0000151C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x0000151C: goto start;
    case 0x00001538: goto after_clock;
    case 0x00001548: goto step;
    }
start:
    psp_frame_enter(32, 0, 0, 16);
    r[PSP_A0] = r[PSP_A1];
    if (r[PSP_A0] != 0) goto step;
    r[PSP_A0] = r[PSP_SP];
    r[PSP_A1] = 0;
    psp_call_fn_at(psp_import_sceRtcGetCurrentClock, 0x00001538);
    if (psp_cpu.unwind) return;
after_clock:
    r[PSP_A0] = psp_read32(r[PSP_SP] + 12) ^ kSeedMask;
step:
    psp_divu(r[PSP_A0], 127773);
    r[PSP_V0] = 2836u * psp_cpu.lo - 16807u * psp_cpu.hi;
    psp_frame_leave(32, 0, 0, 16);
    psp_return();
}

// random_next: a0 generator; stores and returns the next state. Frame of
// 16 bytes: s0 (the generator) at sp+0, ra at sp+4.
void psp_body_000015A0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x000015B8) goto after_step;
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_A1] = psp_read32(r[PSP_A0]);
    psp_call_fn_at(psp_func_0000151C, 0x000015B8);
    if (psp_cpu.unwind) return;
after_step:
    psp_write32(r[PSP_S0], r[PSP_V0]);
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// random_range: a0 generator, a1 lo, a2 hi; v0 in lo..hi. Frame of 48
// bytes: s0-s7 at sp+0..+28, ra at sp+32. s0 generator, s1 lo, s2 hi,
// s3 |lo|, s4-s6 the divisors of the three cases, s7 the draw.
void psp_body_00001600(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x00001600: goto start;
    case 0x0000163C: goto after_abs;
    case 0x00001654: goto draw;
    case 0x0000166C: goto after_draw1;
    case 0x0000167C: goto pick;
    case 0x0000168C: goto after_draw2;
    case 0x0000169C: goto draw3;
    case 0x000016A4: goto after_draw3;
    case 0x000016AC: goto accept;
    }
start:
    psp_frame_enter(48, 8, 0, 32);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    r[PSP_S2] = r[PSP_A2];
    r[PSP_A0] = r[PSP_S1];
    psp_call_addr_at(crt::ABS, 0x0000163C);
    if (psp_cpu.unwind) return;
after_abs:
    r[PSP_S3] = r[PSP_V0];
    r[PSP_S4] = r[PSP_S3] + r[PSP_S2] + 1;
    r[PSP_S5] = r[PSP_S3] + 1;
    r[PSP_S6] = r[PSP_S2] + 1;
draw:
    if (!((int32_t)r[PSP_S1] < 0 && (int32_t)r[PSP_S2] >= 0)) goto pick;
    r[PSP_A0] = r[PSP_S0];
    psp_call_fn_at(psp_func_000015A0, 0x0000166C);
    if (psp_cpu.unwind) return;
after_draw1:
    psp_divu(r[PSP_V0], r[PSP_S4]);
    r[PSP_S7] = psp_cpu.hi - r[PSP_S3];
    goto accept;
pick:
    if ((int32_t)(r[PSP_S1] & r[PSP_S2]) >= 0) goto draw3;
    r[PSP_A0] = r[PSP_S0];
    psp_call_fn_at(psp_func_000015A0, 0x0000168C);
    if (psp_cpu.unwind) return;
after_draw2:
    psp_divu(r[PSP_V0], r[PSP_S5]);
    r[PSP_S7] = 0u - psp_cpu.hi;
    goto accept;
draw3:
    r[PSP_A0] = r[PSP_S0];
    psp_call_fn_at(psp_func_000015A0, 0x000016A4);
    if (psp_cpu.unwind) return;
after_draw3:
    psp_divu(r[PSP_V0], r[PSP_S6]);
    r[PSP_S7] = psp_cpu.hi;
accept:
    if ((int32_t)r[PSP_S7] < (int32_t)r[PSP_S1] || (int32_t)r[PSP_S7] > (int32_t)r[PSP_S2]) {
        if ((int32_t)r[PSP_S1] > (int32_t)r[PSP_S2]) {
            // No draw can ever pass: answer lo instead of drawing forever.
            if (s_refused_range++ == 0)
                psp_log("system: random range %d..%d is empty, answering its low bound\n",
                        (int32_t)r[PSP_S1], (int32_t)r[PSP_S2]);
            r[PSP_S7] = r[PSP_S1];
        } else {
            psp_preempt_check();
            goto draw;
        }
    }
    r[PSP_V0] = r[PSP_S7];
    psp_frame_leave(48, 8, 0, 32);
    psp_return();
}

// random_range_float: a0 generator, a1 decimal places, f12 lo, f13 hi;
// f0 = r / 10^places in lo..hi. Frame of 64 bytes: scratch at sp+0 and
// sp+4, f20-f30 (even) at sp+8..+28, s0-s3 at sp+32..+44, ra at sp+48.
// s0 generator, s1 places, s2 the scale, s3 the power counter; f20 lo,
// f22 hi, f24 the scale as a float, f26 the drawn whole number.
void psp_body_000016EC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    float* f = psp_cpu.fpr;
    switch (entry) {
    case 0x000016EC: goto start;
    case 0x00001740: goto power;
    case 0x0000175C: goto after_power;
    case 0x0000179C: goto draw;
    case 0x000017A4: goto after_scale1;
    case 0x000017BC: goto after_scale2;
    case 0x000017D4: goto after_range;
    case 0x000017E8: goto after_scale3;
    }
start:
    psp_frame_enter(64, 4, 32, 48);
    for (int i = 0; i < 6; ++i) psp_write_f32(r[PSP_SP] + 8 + 4u * (uint32_t)i, f[20 + 2 * i]);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1] & 0xFF;
    f[20] = f[12];
    f[22] = f[13];
    r[PSP_S2] = 1;
    r[PSP_S3] = 0;
    if (!(r[PSP_S3] < r[PSP_S1])) goto after_power;
power:
    for (;;) {
        r[PSP_S2] *= 10;
        r[PSP_S3] = (r[PSP_S3] + 1) & 0xFF;
        if (!(r[PSP_S3] < r[PSP_S1])) break;
        psp_preempt_check();
    }
after_power:
draw:
    f[24] = scale_to_float(r[PSP_S2]);
after_scale1:
    psp_write_f32(r[PSP_SP] + 0, f[20] * f[24]);
    r[PSP_A1] = psp_trunc_w_s(psp_read_f32(r[PSP_SP] + 0));
    f[24] = scale_to_float(r[PSP_S2]);
after_scale2:
    psp_write_f32(r[PSP_SP] + 4, f[22] * f[24]);
    r[PSP_A2] = psp_trunc_w_s(psp_read_f32(r[PSP_SP] + 4));
    r[PSP_A0] = r[PSP_S0];
    psp_call_fn_at(psp_func_00001600, 0x000017D4);
    if (psp_cpu.unwind) return;
after_range:
    f[26] = (float)(int32_t)r[PSP_V0];
    f[24] = scale_to_float(r[PSP_S2]);
after_scale3:
    f[0] = f[26] / f[24];
    if (!(f[0] >= f[20] && f[0] <= f[22])) {
        if (range_float_can_pass(f[20], f[22], scale_to_float(r[PSP_S2]))) {
            psp_preempt_check();
            goto draw;
        }
        // Drawing again would never end: answer lo.
        if (s_refused_range_float++ == 0)
            psp_log("system: decimal random range %g..%g (%u places) holds no value, answering its low bound\n",
                    (double)f[20], (double)f[22], r[PSP_S1]);
        f[0] = f[20];
    }
    for (int i = 0; i < 6; ++i) f[20 + 2 * i] = psp_read_f32(r[PSP_SP] + 8 + 4u * (uint32_t)i);
    psp_frame_leave(64, 4, 32, 48);
    psp_return();
}

} // namespace

void psp_func_0000151C() { psp_body_0000151C(0x0000151C); }
void psp_at_00001538() { psp_body_0000151C(0x00001538); }
void psp_at_00001548() { psp_body_0000151C(0x00001548); }

void psp_func_000015A0() { psp_body_000015A0(0x000015A0); }
void psp_at_000015B8() { psp_body_000015A0(0x000015B8); }

void psp_func_00001600() { psp_body_00001600(0x00001600); }
void psp_at_0000163C() { psp_body_00001600(0x0000163C); }
void psp_func_00001654() { psp_body_00001600(0x00001654); }
void psp_at_0000166C() { psp_body_00001600(0x0000166C); }
void psp_at_0000167C() { psp_body_00001600(0x0000167C); }
void psp_at_0000168C() { psp_body_00001600(0x0000168C); }
void psp_at_0000169C() { psp_body_00001600(0x0000169C); }
void psp_at_000016A4() { psp_body_00001600(0x000016A4); }
void psp_at_000016AC() { psp_body_00001600(0x000016AC); }

void psp_func_000016EC() { psp_body_000016EC(0x000016EC); }
void psp_func_00001740() { psp_body_000016EC(0x00001740); }
void psp_at_0000175C() { psp_body_000016EC(0x0000175C); }
void psp_func_0000179C() { psp_body_000016EC(0x0000179C); }
void psp_at_000017A4() { psp_body_000016EC(0x000017A4); }
void psp_at_000017BC() { psp_body_000016EC(0x000017BC); }
void psp_at_000017D4() { psp_body_000016EC(0x000017D4); }
void psp_at_000017E8() { psp_body_000016EC(0x000017E8); }
