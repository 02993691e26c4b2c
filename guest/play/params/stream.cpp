// SoundControl's event entry and operations, the per-frame permit or hold
// of the background stream with its fade step, the thin stream routines
// and the stream clock.
#include "guest/play/params/params.h"
#include "guest/audio/sequencer/exports.h"
#include "guest/audio/sound/exports.h"
#include "guest/shell/exports.h"

namespace {

// One call of a SoundSystem routine on 0x188100 (or another object) with
// the caller's a1 left as it was.
void on_object(uint32_t fn, uint32_t target, uint32_t object, bool zero_v0) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    r[PSP_A0] = object;
    if (psp_call_site(target, fn, 1)) return;
    // Without zero_v0 the routine's own result stays in v0, which psp_func_0008A67C relies on to
    // hand back the stream state.
    if (zero_v0) r[PSP_V0] = 0;
    psp_return_to(ra);
}

} // namespace

void psp_func_0008A96C() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_fn_site(psp_func_0008A8DC, 0x0008A96C, 1)) return;
    psp_return_to(ra);
}

// With SC_ACTIVE at 0, psp_func_0008A834 stops permitting or holding the stream but still runs the
// fade.
void psp_func_0008A640() {
    const uint32_t rec = psp_cpu.gpr[PSP_A0];
    psp_write32(rec + SC_ACTIVE, 0);
    psp_write32(rec + SC_RESET_MARK, 1);
    psp_return();
}

void psp_func_0008A6F8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    // Only the second handle is dropped here; the call below pauses the stream and drops the
    // first. It finds the record in a0, which is still untouched.
    psp_write32(r[PSP_A0] + SC_HANDLE2, 0xFFFFFFFF);
    if (psp_call_fn_site(psp_func_0008A6C8, 0x0008A6F8, 1)) return;
    psp_return_to(ra);
}

void psp_func_0008A754() {
    psp_write32(psp_cpu.gpr[PSP_A0] + SC_HANDLE2, 0xFFFFFFFF);
    psp_return();
}

// An active play lets a cued stream start once nothing holds the game up
// and holds a playing stream while something does; the fade runs always.
void psp_func_0008A834() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t rec = r[PSP_A0];
    if (psp_read32(rec + SC_ACTIVE) == 1) {
        if (psp_call_fn_site(psp_func_0008A67C, 0x0008A834, 1, {rec})) return;
        const uint32_t s = psp_v0();
        // Bit 0 of the halfword is masked off and does not block: a value of 1 lets the stream go,
        // 2 or 3 holds it.
        bool blocked = (psp_read16(data_progress::globals::PROGRESS_MODEL) & 0xFFFE) != 0;
        // The power check is called only when the progress word has not already blocked the
        // stream.
        if (!blocked) {
            if (psp_call_site(shell::POWER_EVENT, 0x0008A834, 2)) return;
            blocked = psp_v0() != 0;
        }
        // Both the state and the block must fit, so a stream already playing unblocked, or cued
        // while blocked, gets no call.
        if (!blocked && s == audio_sound::stream_player::STATE_CUED) {
            if (psp_call_fn_site(psp_func_0008A780, 0x0008A834, 3, {rec})) return;
        } else if (blocked && s == audio_sound::stream_player::STATE_PLAYING) {
            if (psp_call_fn_site(psp_func_0008A760, 0x0008A834, 4, {rec})) return;
        }
    }
    // The last argument before the list numbers the call's place in the function, not the calls
    // made, so it stays 5 when the earlier ones are skipped.
    if (psp_call_fn_site(psp_func_0008A7A0, 0x0008A834, 5, {rec})) return;
    psp_return_to(ra);
}

void psp_func_0008A8D4() { psp_return(); }

void psp_func_0008A7A0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t rec = r[PSP_A0];
    const uint32_t step = psp_read32(rec + SC_FADE_STEP);
    if (step == 0) {
        psp_return_to(ra);
        return;
    }
    // The fade runs downward, with a negative step added by unsigned wraparound. From level 100
    // with step -10 and target 0, the first call gives 90 and the tenth reaches 0.
    const uint32_t v = psp_read32(rec + SC_FADE_LEVEL) + step;
    psp_write32(rec + SC_FADE_LEVEL, v);
    if ((int32_t)v <= (int32_t)psp_read32(rec + SC_FADE_TARGET)) {
        psp_write32(rec + SC_FADE_LEVEL, psp_read32(rec + SC_FADE_TARGET));
        // A zero step makes the next call return early, but the final level still goes out to the
        // handles below in this call.
        psp_write32(rec + SC_FADE_STEP, 0);
    }
    for (uint32_t i = 0; i < SC_FADE_HANDLE_COUNT; ++i) {
        // Handles are signed halfwords and the first negative one ends the list, so 0xFFFF stops
        // it. A full list has no end mark: 32 handles fill offsets 32 to 95, right up to
        // SC_FADE_LEVEL.
        const int32_t h = (int32_t)(int16_t)psp_read16(rec + SC_FADE_HANDLES + 2 * i);
        if (h < 0) break;
        if (psp_call_site(audio_sequencer::SET_DRY_LEVEL, 0x0008A7A0, 1,
                          {(uint32_t)h, psp_read32(rec + SC_FADE_LEVEL)})) return;
        psp_preempt_check();
    }
    psp_return_to(ra);
}

void psp_func_0008A67C() { on_object(0x0008A67C, audio_sound::SONG_STATE, audio_sound::globals::SOUND_SYSTEM, false); }
void psp_func_0008A6A4() { on_object(0x0008A6A4, audio_sound::SONG_PAUSE, audio_sound::globals::SOUND_SYSTEM, true); }

void psp_func_0008A6C8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    // Kept before the call, because on_object replaces a0 with the sound system's address.
    const uint32_t rec = r[PSP_A0];
    if (psp_call_fn_site(psp_func_0008A6A4, 0x0008A6C8, 1)) return;
    psp_write32(rec + SC_HANDLE, 0xFFFFFFFF);
    r[PSP_V0] = 0;
    psp_return_to(ra);
}

void psp_func_0008AAFC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    if (psp_call_fn_site(psp_func_0008A6C8, 0x0008AAFC, 1)) return;
    r[PSP_V0] = 0;
    psp_return_to(ra);
}

// Makes the same call as psp_func_0008A6A4 but lets the routine's v0 through instead of zeroing
// it.
void psp_func_0008B1A0() { on_object(0x0008B1A0, audio_sound::SONG_PAUSE, audio_sound::globals::SOUND_SYSTEM, false); }
void psp_func_0008B1C0() { on_object(0x0008B1C0, audio_sound::SONG_RESUME, audio_sound::globals::SOUND_SYSTEM, false); }
void psp_func_0008B02C() { on_object(0x0008B02C, audio_sound::SONG_STOP, audio_sound::globals::SOUND_SYSTEM, false); }
// Works on the stream player rather than the sound system; the sample position passes through in
// a1.
void psp_func_0008B04C() {
    on_object(0x0008B04C, audio_sound::STREAM_SEEK, audio_sound::globals::STREAM_PLAYER, false);
}
void psp_func_0008A780() {
    on_object(0x0008A780, audio_sound::SONG_AUTO_START_ON, audio_sound::globals::SOUND_SYSTEM, false);
}
void psp_func_0008A760() {
    on_object(0x0008A760, audio_sound::SONG_AUTO_START_OFF, audio_sound::globals::SOUND_SYSTEM, false);
}

void psp_func_0008A658() {
    const uint32_t ra = psp_cpu.gpr[PSP_RA];
    if (psp_call_fn_site(psp_func_0008A650, 0x0008A658, 1)) return;
    psp_return_to(ra);
}
void psp_func_0008A650() { psp_return(); }
void psp_func_0008A674() { psp_return(); }

// The clock counts the callback's calls while the stream plays; the
// samples are calls times the latest count per call, at 44,100 Hz, and the
// position is kept in units of 1/1920 second.
void psp_func_0008AD28() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    // Both arguments are read before the state call, which overwrites a0 and need not keep a2.
    const uint32_t rec = r[PSP_A0], per_call = r[PSP_A2];
    if (psp_call_fn_site(psp_func_0008A67C, 0x0008AD28, 1)) return;
    const uint32_t s = psp_v0();
    if (s == audio_sound::stream_player::STATE_PLAYING) {
        const uint32_t n = psp_read32(rec + SC_CALLS) + 1;
        psp_write32(rec + SC_CALLS, n);
        // The whole count is multiplied by this call's sample count, so the position is right only
        // while that count stays the same from call to call.
        const uint32_t p = n * per_call;
        float f = (float)(int32_t)p;
        // The conversion above is signed, so a product with its top bit set comes out negative;
        // adding 2^32 restores the unsigned value.
        if ((int32_t)p < 0) f = f + 4294967296.0f;
        // Times 10 over 441 turns samples into milliseconds, as 44,100 Hz is 44.1 samples per
        // millisecond.
        f = f * 10.0f;
        f = f / 441.0f;
        const uint32_t m = f >= 2147483648.0f ? psp_trunc_w_s(f - 2147483648.0f) + 0x80000000u
                                              : psp_trunc_w_s(f);
        // For 100 calls of 1024 samples, 102400 samples give 2321 ms after truncation, and 2321 *
        // 1920 / 1000 leaves 4456 in lo. The product fits a signed word up to m = 1118481.
        psp_div(m * 1920u, 1000);
        psp_write32(rec + SC_CLOCK, psp_cpu.lo);
    } else if (s != audio_sound::stream_player::STATE_CUED) {
        psp_write32(rec + SC_CALLS, 0);
        psp_write32(rec + SC_CLOCK, 0);
    }
    r[PSP_V0] = 1;
    psp_return_to(ra);
}
