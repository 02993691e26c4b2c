// One voice: its record and reset, the list transfer and steal choice, the
// note on that programs SAS, the level/pan split, the rate-derived pitch,
// the per-grain refresh, and the parameter setters and queries.
#include "guest/audio/sequencer/sequencer.h"
#include "guest/audio/sound/exports.h"

namespace {

constexpr uint32_t kFrame = 48;
constexpr uint32_t kLevels = 16; // four level words in the calling frame

bool pool_down() { return psp_read32(POOL_STATE) == 0xFFFFFFFFu; }

uint32_t clamp_pitch(uint32_t pitch) {
    int32_t p = (int32_t)pitch;
    if (p > 16384) p = 16384;
    if (p < 1) p = 1;
    return (uint32_t)p;
}

// The rate-derived pitch base of record t (its note is not the fixed one).
bool rate_base(uint32_t t, uint32_t ret, uint32_t* base) {
    const int32_t tune1 = (int8_t)psp_read8(t + VR_TUNE1), tune2 = (int8_t)psp_read8(t + VR_TUNE2);
    const uint32_t a1 = (uint32_t)(int32_t)(int16_t)(tune1 * 127 / 100);
    const uint32_t a3 = (uint32_t)(int32_t)(int16_t)(tune2 * 127 / 100);
    if (psp_call_ret(SEQ_RATE_FACTOR, ret, {psp_read8(t + VR_ROOT), a1, psp_read8(t + VR_NOTE), a3})) return false;
    *base = (psp_read32(t + VR_RATE) * psp_v0()) / 44100;
    return true;
}

// The four levels of a record into the frame words at sp + kLevels.
bool levels(uint32_t rec, uint32_t ret) {
    const uint32_t out = psp_cpu.gpr[PSP_SP] + kLevels;
    if (psp_call_fn_ret(psp_func_000D45C8, ret,
                        {psp_read32(rec + VR_DRY_BASE), psp_read8(rec + VR_DRY_LEVEL),
                         psp_read8(rec + VR_DRY_SOUND_PAN), psp_read8(rec + VR_DRY_PAN), out, out + 4}))
        return false;
    return !psp_call_fn_ret(psp_func_000D45C8, ret + 4,
                            {psp_read32(rec + VR_FX_BASE), psp_read8(rec + VR_FX_LEVEL),
                             psp_read8(rec + VR_FX_SOUND_PAN), psp_read8(rec + VR_FX_PAN), out + 8, out + 12});
}

// The levels in the frame to SAS and to the voice's volume record.
bool send_levels(uint32_t v, uint32_t ret) {
    const uint32_t out = psp_cpu.gpr[PSP_SP] + kLevels;
    const uint32_t dl = psp_read32(out), dr = psp_read32(out + 4), el = psp_read32(out + 8), er = psp_read32(out + 12);
    if (psp_call_ret(audio_sound::SAS_SET_VOLUME, ret, {v, dl, dr, el, er})) return false;
    return !psp_call_ret(SEQ_STORE_VOLUMES, ret + 4, {v, dl, dr, el, er});
}

void applied_levels(uint32_t rec) {
    for (uint32_t i = 0; i < 4; ++i) psp_write8(rec + VR_APPLIED + i, psp_read8(rec + VR_DRY_LEVEL + i));
}

void finish(uint32_t v0) {
    psp_cpu.gpr[PSP_V0] = v0;
    psp_frame_leave_top(kFrame, 4);
    psp_return();
}
void answer(uint32_t v0) {
    psp_cpu.gpr[PSP_V0] = v0;
    psp_return();
}

} // namespace

// Reset of a record's parameter fields: a0 = record.
void psp_func_000D4004() {
    const uint32_t rec = psp_cpu.gpr[PSP_A0];
    psp_write32(rec + VR_SOURCE, 1);
    psp_write8(rec + VR_CHANNEL, 255);
    psp_write8(rec + VR_FX_PAN, 64);
    psp_write32(rec + VR_PITCH_OFFSET, 0);
    psp_write8(rec + VR_APPLIED + 0, 0);
    psp_write8(rec + VR_APPLIED + 1, 64);
    psp_write8(rec + VR_APPLIED + 2, 0);
    psp_write8(rec + VR_APPLIED + 3, 64);
    psp_write32(rec + VR_APPLIED_OFFSET, 0);
    psp_write32(rec + VR_OWNER, 0xFFFFFFFFu);
    psp_write32(rec + 0x14, 0xFFFFFFFFu);
    psp_write32(rec + VR_SAMPLE, 0);
    psp_write32(rec + VR_SAMPLE_SIZE, 0);
    psp_write8(rec + VR_NOISE_CLOCK, 0);
    psp_write32(rec + VR_RATE, 0xFFFFFFFFu);
    psp_write32(rec + VR_DRY_BASE, 0);
    psp_write8(rec + VR_DRY_SOUND_PAN, 64);
    psp_write32(rec + VR_FX_BASE, 0);
    psp_write8(rec + VR_FX_SOUND_PAN, 64);
    psp_write32(rec + VR_ADSR1, 0);
    psp_write32(rec + VR_ADSR2, 0);
    for (uint32_t off = VR_TUNE2; off <= VR_BEND_UP; ++off) psp_write8(rec + off, 0);
    psp_write32(rec + VR_GROUP, 0xFFFFFFFFu);
    psp_write32(rec + VR_PRIORITY, 0xFFFFFFFFu);
    psp_write8(rec + VR_NOTE, 0);
    psp_write8(rec + VR_DRY_LEVEL, 0);
    psp_write8(rec + VR_DRY_PAN, 64);
    psp_write8(rec + VR_FX_LEVEL, 0);
    psp_return();
}

// List transfer: a0/a1 source count and array, a2/a3 destination count and
// array, t0 = voice number; v0 = the moved record or 0.
void psp_func_000D4094() {
    const uint32_t* r = psp_cpu.gpr;
    const uint32_t src_count = r[PSP_A0], src = r[PSP_A1], dst_count = r[PSP_A2], dst = r[PSP_A3], v = r[PSP_T0];
    const uint32_t n = psp_read32(src_count);
    uint32_t i = 0;
    for (; i < n && i < POOL_MAX_VOICES; ++i) {
        if (psp_read8(psp_read32(src + 4 * i) + VR_NUMBER) == v) break;
        psp_preempt_check();
    }
    if (i >= n || i >= POOL_MAX_VOICES) return answer(0);
    // A list never holds more than the pool's 32 voices; a transfer that
    // would pass that is refused whole, both lists as they were.
    const uint32_t m = src_count == dst_count ? n - 1 : psp_read32(dst_count);
    if (n > POOL_MAX_VOICES || m >= POOL_MAX_VOICES) {
        seq_refuse(SEQ_REFUSE_LIST_FULL, n, m);
        return answer(0);
    }
    const uint32_t rec = psp_read32(src + 4 * i);
    for (uint32_t j = i; j + 1 < n; ++j) {
        psp_write32(src + 4 * j, psp_read32(src + 4 * (j + 1)));
        psp_preempt_check();
    }
    psp_write32(src_count, n - 1);
    const uint32_t k = psp_read32(dst_count);
    psp_write32(dst + 4 * k, rec);
    psp_write32(dst_count, k + 1);
    answer(rec);
}

// Steal choice: a0 = list array, a1 = count, a2 = priority; the quietest
// eligible voice, the longest in the list on ties, or -1.
void psp_func_000D452C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t array = r[PSP_A0], priority = r[PSP_A2];
    uint32_t count = r[PSP_A1];
    if (count == 0) return answer(0xFFFFFFFFu);
    if (count > POOL_MAX_VOICES) {
        // The frame holds 32 candidates.
        seq_refuse(SEQ_REFUSE_CANDIDATES, count, array);
        count = POOL_MAX_VOICES;
    }
    r[PSP_SP] -= 128;
    const uint32_t frame = r[PSP_SP];
    uint32_t found = 0, min = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = psp_read32(array + 4 * i);
        if (priority >= psp_read32(rec + VR_PRIORITY)) {
            psp_write32(frame + 4 * found++, rec);
            const uint32_t h = psp_read32(rec + VR_HEIGHT);
            if (h < min) min = h;
        }
        psp_preempt_check();
    }
    uint32_t v0 = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < found; ++i) {
        const uint32_t rec = psp_read32(frame + 4 * i);
        if (psp_read32(rec + VR_HEIGHT) == min) {
            v0 = psp_read8(rec + VR_NUMBER);
            break;
        }
        psp_preempt_check();
    }
    r[PSP_SP] += 128;
    answer(v0);
}

// Level/pan split: a0 base, a1 level, a2 sound pan, a3 pan adjustment; the
// left level to *t0, the right to *t1.
void psp_func_000D45C8() {
    const uint32_t* r = psp_cpu.gpr;
    const uint32_t base = r[PSP_A0], level = r[PSP_A1];
    int32_t p = (int32_t)(r[PSP_A2] + r[PSP_A3] - 64);
    if (p < 0) p = 0;
    if (p > 127) p = 127;
    uint32_t left = base, right = base;
    if (p < 64) right = ((uint32_t)p * base) >> 6;
    else if (p > 64) left = ((uint32_t)(127 - p) * base) >> 6;
    psp_write32(r[PSP_T0], left * level / 127);
    psp_write32(r[PSP_T1], right * level / 127);
    psp_return();
}

// Voice note on: a0 = record; 0, or -1 when the key on failed.
void psp_func_000D412C() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t start = 0x000D412C;
    psp_frame_enter_top(kFrame, 4);
    const uint32_t rec = r[PSP_A0], v = psp_read8(rec + VR_NUMBER), t = voice_record(v);
    const bool noise = psp_read32(rec + VR_SOURCE) != 0;
    if (noise) {
        if (psp_call_ret(audio_sound::SAS_SET_NOISE, start + 4, {v, psp_read8(rec + VR_NOISE_CLOCK)})) return;
    } else if (psp_call_ret(audio_sound::SAS_SET_VOICE, start + 8,
                            {v, psp_read32(rec + VR_SAMPLE), psp_read32(rec + VR_SAMPLE_SIZE), 1})) {
        return;
    }
    uint32_t pitch = psp_read32(rec + VR_FIXED_PITCH);
    if (psp_read8(t + VR_NOTE) != 255) {
        uint32_t base = 0;
        if (!rate_base(t, start + 12, &base)) return;
        pitch = clamp_pitch(base + psp_read32(t + VR_PITCH_OFFSET));
    }
    if (psp_call_ret(audio_sound::SAS_SET_PITCH, start + 16, {v, pitch})) return;
    psp_write32(t + VR_APPLIED_OFFSET, psp_read32(t + VR_PITCH_OFFSET));
    if (!levels(rec, start + 20)) return;
    const uint32_t out = r[PSP_SP] + kLevels;
    if (psp_call_ret(audio_sound::SAS_SET_VOLUME, start + 28,
                     {v, psp_read32(out), psp_read32(out + 4), psp_read32(out + 8), psp_read32(out + 12)}))
        return;
    if (psp_call_ret(audio_sound::SAS_SET_SIMPLE_ADSR, start + 32,
                     {v, psp_read32(rec + VR_ADSR1), psp_read32(rec + VR_ADSR2)})) return;
    if (psp_call_ret(SEQ_STORE_VOLUMES, start + 36,
                     {v, psp_read32(out), psp_read32(out + 4), psp_read32(out + 8), psp_read32(out + 12)}))
        return;
    applied_levels(rec);
    if (psp_call_ret(audio_sound::SAS_SET_KEY_ON, start + 40, {v})) return;
    finish(psp_sra(psp_v0(), 31));
}

// Per-grain refresh of every unreserved voice's levels and pitch.
void psp_func_000D4334() {
    constexpr uint32_t start = 0x000D4334;
    psp_frame_enter_top(kFrame, 4);
    for (uint32_t i = 0; i < psp_read32(POOL_COUNT) && i < POOL_MAX_VOICES; ++i) {
        const uint32_t rec = voice_record(i);
        if ((int8_t)psp_read8(rec + VR_STATE) == VOICE_RESERVED) continue;
        bool changed = false;
        for (uint32_t k = 0; k < 4 && !changed; ++k)
            changed = psp_read8(rec + VR_APPLIED + k) != psp_read8(rec + VR_DRY_LEVEL + k);
        if (changed) {
            if (!levels(rec, start + 4)) return;
            if (!send_levels(i, start + 12)) return;
            applied_levels(rec);
        }
        const uint32_t offset = psp_read32(rec + VR_PITCH_OFFSET);
        if (psp_read32(rec + VR_APPLIED_OFFSET) != offset) {
            uint32_t base = psp_read32(rec + VR_FIXED_PITCH);
            if (psp_read8(rec + VR_NOTE) != 255 && !rate_base(rec, start + 20, &base)) return;
            if (psp_call_ret(audio_sound::SAS_SET_PITCH, start + 24,
                             {psp_read8(rec + VR_NUMBER), clamp_pitch(offset + base)})) return;
            psp_write32(rec + VR_APPLIED_OFFSET, offset);
        }
        psp_preempt_check();
    }
    psp_frame_leave_top(kFrame, 4);
    psp_return();
}

namespace {

// The setters' checks; 0 when they pass.
uint32_t setter_checks(uint32_t v) {
    if (pool_down()) return SEQ_ERR_NOT_READY;
    if (v >= psp_read32(POOL_COUNT)) return SEQ_ERR_VOICE;
    return 0;
}

// The four byte setters differ only in the byte they store.
template <uint32_t Offset>
void set_byte() {
    const uint32_t v = psp_cpu.gpr[PSP_A0], value = psp_cpu.gpr[PSP_A1];
    if (const uint32_t bad = setter_checks(v)) return answer(bad);
    if (value >= 128) return answer(SEQ_ERR_RANGE);
    psp_write8(voice_record(v) + Offset, value);
    answer(0);
}

} // namespace

void psp_func_000D3CD8() { set_byte<VR_DRY_LEVEL>(); }
void psp_func_000D3D40() { set_byte<VR_DRY_PAN>(); }
void psp_func_000D3DA8() { set_byte<VR_FX_LEVEL>(); }
void psp_func_000D3E10() { set_byte<VR_FX_PAN>(); }

// Pitch offset: a0 = voice, a1 = any value.
void psp_func_000D3F54() {
    const uint32_t v = psp_cpu.gpr[PSP_A0];
    if (const uint32_t bad = setter_checks(v)) return answer(bad);
    psp_write32(voice_record(v) + VR_PITCH_OFFSET, psp_cpu.gpr[PSP_A1]);
    answer(0);
}

// Tuning query: a0 = voice; seven words out through a1..a3, t0..t3.
void psp_func_000D3FAC() {
    const uint32_t* r = psp_cpu.gpr;
    const uint32_t rec = voice_record(r[PSP_A0]);
    psp_write32(r[PSP_A1], psp_read8(rec + VR_BEND_UP));
    psp_write32(r[PSP_A2], psp_read8(rec + VR_BEND_DOWN));
    psp_write32(r[PSP_A3], psp_read8(rec + VR_NOTE));
    psp_write32(r[PSP_T0], (uint32_t)(int32_t)(int8_t)psp_read8(rec + VR_TUNE2));
    psp_write32(r[PSP_T1], psp_read8(rec + VR_ROOT));
    psp_write32(r[PSP_T2], (uint32_t)(int32_t)(int8_t)psp_read8(rec + VR_TUNE1));
    psp_write32(r[PSP_T3], psp_read32(rec + VR_RATE));
    psp_return();
}

// Status query: a0 = voice; a code, 0 reserved, 1 ended, else the state.
void psp_func_000D3E78() {
    psp_frame_enter_top(kFrame, 4);
    const uint32_t v = psp_cpu.gpr[PSP_A0];
    if (const uint32_t bad = setter_checks(v)) return finish(bad);
    const int32_t st = (int8_t)psp_read8(voice_record(v) + VR_STATE);
    if (st == VOICE_RESERVED) return finish(0);
    if (psp_call_ret(audio_sound::SAS_GET_END_FLAGS, 0x000D3EF8)) return;
    const uint32_t ended = psp_v0() & ~psp_read32(POOL_TOUCHED);
    finish(psp_srl(ended, v) & 1 ? 1 : (uint32_t)st);
}

// The setters' shared returns: v0 holds the result.
void psp_at_000D3D38() { psp_return(); }
void psp_at_000D3DA0() { psp_return(); }
void psp_at_000D3E08() { psp_return(); }
void psp_at_000D3E70() { psp_return(); }
void psp_at_000D3FA4() { psp_return(); }
