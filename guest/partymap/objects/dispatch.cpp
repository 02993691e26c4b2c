// The kind dispatch: one frame shared with the handlers it jumps to
// through the module's table, the common tail that answers the tile code,
// and the handlers of the two signals, the flag block and the three cues.
#include "guest/partymap/objects/objects.h"
#include "guest/audio/sound/exports.h"

using namespace pmo;

namespace {

// Voice activity: true while a voice still sounds.
inline bool sounding(uint32_t fn, uint32_t site, bool* unwound) {
    psp_set_args(audio_sound::globals::VOICE_PLAYER);
    *unwound = psp_call_site(audio_sound::ANY_VOICE_SOUNDING, fn, site);
    return psp_v0() != 0;
}

} // namespace

// a0 = record, a1 = allow byte, a2 = tile code, a3 = pass code, t1 =
// status word or 0; v0 = the tile code or the pass code.
void psp_func_000A3A40() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(KIND_FRAME, 5, 0, KIND_RA);
    r[PSP_S0] = r[PSP_A0];
    const uint32_t flags = psp_read32(r[PSP_S0] + EV_FLAGS);
    r[PSP_A0] = r[PSP_A1] & 0xFF;
    r[PSP_S2] = r[PSP_A2] & 0xFFFF;
    const uint32_t kind = psp_read16(r[PSP_S0] + EV_KIND) & 0xFFF;
    psp_write32(r[PSP_S0] + EV_FLAGS, flags & ~REQ_CLEARED);
    r[PSP_S3] = r[PSP_A3] & 0xFFFF;
    r[PSP_S1] = r[PSP_T1];
    if (kind - FIRST_HANDLED >= HANDLER_ROWS) {
        psp_func_000A451C();
        return;
    }
    psp_dispatch(psp_read32(HANDLERS + 4 * (kind - FIRST_HANDLED)));
}

// Common tail: the frame closed, v0 = the tile code.
void psp_func_000A451C() {
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_S2];
    psp_frame_leave(KIND_FRAME, 5, 0, KIND_RA);
    psp_return();
}

namespace {

void signal(uint32_t fn, uint32_t bit) {
    uint32_t* r = psp_cpu.gpr;
    psp_write32(r[PSP_S0] + EV_FLAGS, psp_read32(r[PSP_S0] + EV_FLAGS) | bit);
    bool unwound = false;
    const bool busy = sounding(fn, 1, &unwound);
    if (unwound) return;
    if (!busy) {
        psp_set_args(audio_sound::globals::BGM, SFX_SIGNAL);
        if (psp_call_site(audio_sound::PLAY_SYSTEM_SOUND, fn, 2)) return;
    }
    psp_func_000A451C();
}

void cue(uint32_t fn, uint32_t effect) {
    psp_set_args(audio_sound::globals::BGM, effect);
    if (psp_call_site(audio_sound::PLAY_SYSTEM_SOUND, fn, 1)) return;
    psp_func_000A451C();
}

} // namespace

void psp_func_000A4088() { signal(0x000A4088, REQ_SIGNAL_A); }
void psp_func_000A40C0() { signal(0x000A40C0, REQ_SIGNAL_B); }

// Cue handlers; the middle one tells the flag block's variant 0x10 in a0
// from the dispatch's allow byte.
void psp_func_000A44E4() { cue(0x000A44E4, SFX_CUE); }
void psp_func_000A44F4() { cue(0x000A44F4, psp_cpu.gpr[PSP_A0] == 0x10 ? SFX_CUE_10 : SFX_CUE); }
void psp_func_000A4514() { cue(0x000A4514, SFX_CUE_0); }

// Flag block: while its flag is not set the cost leaves the point counter
// (no lower bound), then, if silent, the reaction and the variant's cue.
void psp_func_000A4464() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t fn = 0x000A4464;
    r[PSP_A0] = r[PSP_S0];
    if (psp_call_fn_site(psp_func_000A2874, fn, 1)) return;
    if (psp_v0() == 0) {
        psp_func_000A451C();
        return;
    }
    const uint32_t cost = (psp_read16(r[PSP_S0] + EV_PARAM) >> 8) / 10;
    psp_write32(data_progress::globals::SCRIPT_VAR_73, psp_read32(data_progress::globals::SCRIPT_VAR_73) - cost);
    bool unwound = false;
    const bool busy = sounding(fn, 2, &unwound);
    if (unwound) return;
    if (busy) {
        psp_func_000A451C();
        return;
    }
    psp_set_args(r[PSP_S0], CUE_BLOCK_A, CUE_BLOCK_B, VOICE_BLOCK);
    if (psp_call_fn_site(psp_func_000A279C, fn, 3)) return;
    r[PSP_A0] = psp_read16(r[PSP_S0] + EV_PARAM) & 0xF0;
    if (r[PSP_A0] == 0) {
        psp_func_000A4514();
        return;
    }
    psp_func_000A44F4();
}
