// The event step: what the object on the tile ahead does to the party's
// step. Gates, locks, passages and flag blocks settle the outcome first;
// the reaction sounds and cues follow only while no voice is sounding, so
// the outcome never depends on the mixer.
#include "guest/partymap/objects/objects.h"
#include "guest/audio/sound/exports.h"

using namespace pmo;

namespace {

constexpr uint32_t kStep = 0x000A293C;

} // namespace

// a0 = record, a1 = dx, a2 = dy, a3 = default code, t0 = pass code,
// t1 = refuse code, t2 = step-flag byte, t3 = status word or 0; v0 = the
// tile code.
void psp_func_000A293C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t ev = r[PSP_A0];
    const uint32_t dx = r[PSP_A1], dy = r[PSP_A2];
    uint32_t result = r[PSP_A3] & 0xFFFF;
    const uint32_t pass = r[PSP_T0] & 0xFFFF;
    const uint32_t refuse = r[PSP_T1] & 0xFFFF;
    const uint32_t flag_at = r[PSP_T2];
    const uint32_t status_at = r[PSP_T3];
    uint32_t flag = psp_read8(flag_at);
    uint32_t status = ST_NONE;
    if (status_at != 0) psp_write32(status_at, 0);

    const uint32_t kind = psp_read16(ev + EV_KIND) & 0xFFF;
    if (kind == KIND_BLOCK) {
        r[PSP_A0] = ev;
        if (psp_call_fn_site(psp_func_000A2874, kStep, 1)) return;
        if (psp_v0() != 0) status = ST_FLAG_UNSET;
    } else if (kind == KIND_PASSAGE) {
        psp_set_args(ev, dx, dy);
        if (psp_call_fn_site(psp_func_000A27E8, kStep, 2)) return;
        if (psp_v0() == 0) {
            status = ST_REFUSED;
            flag = 0;
            result = refuse;
            psp_set_args(audio_sound::globals::VOICE_PLAYER);
            if (psp_call_site(audio_sound::ANY_VOICE_SOUNDING, kStep, 3)) return;
            if (psp_v0() == 0) {
                psp_set_args(audio_sound::globals::BGM, SFX_REFUSE);
                if (psp_call_site(audio_sound::PLAY_SYSTEM_SOUND, kStep, 4)) return;
            }
        }
    } else if (kind == KIND_LOCK) {
        flag = 0;
        if (psp_call_fn_site(psp_func_000A27C4, kStep, 5)) return;
        uint32_t effect;
        if (psp_v0() != 0) {
            psp_write32(data_progress::globals::SCRIPT_VAR_74, psp_read32(data_progress::globals::SCRIPT_VAR_74) - 1);
            result = pass;
            effect = SFX_LOCK_OPEN;
        } else {
            status = ST_REFUSED;
            result = refuse;
            effect = SFX_REFUSE;
        }
        psp_set_args(audio_sound::globals::VOICE_PLAYER);
        if (psp_call_site(audio_sound::ANY_VOICE_SOUNDING, kStep, 6)) return;
        if (psp_v0() == 0) {
            psp_set_args(audio_sound::globals::BGM, effect);
            if (psp_call_site(audio_sound::PLAY_SYSTEM_SOUND, kStep, 7)) return;
        }
    } else if (kind == KIND_GATE) {
        flag = 0;
        r[PSP_A0] = ev;
        if (psp_call_fn_site(psp_func_000A276C, kStep, 8)) return;
        const bool opens = psp_v0() != 0;
        if (opens) {
            result = pass;
        } else {
            status = ST_GATE_LOW;
            result = refuse;
        }
        psp_set_args(audio_sound::globals::VOICE_PLAYER);
        if (psp_call_site(audio_sound::ANY_VOICE_SOUNDING, kStep, 9)) return;
        if (psp_v0() == 0) {
            if (opens) psp_set_args(ev, CUE_OPEN_A, CUE_OPEN_B, VOICE_OPEN);
            else psp_set_args(ev, CUE_REFUSE_A, CUE_REFUSE_B, VOICE_REFUSE);
            if (psp_call_fn_site(psp_func_000A279C, kStep, 10)) return;
            psp_set_args(audio_sound::globals::BGM, opens ? SFX_GATE_OPEN : SFX_REFUSE);
            if (psp_call_site(audio_sound::PLAY_SYSTEM_SOUND, kStep, 11)) return;
        }
    }

    if (status_at != 0) psp_write32(status_at, status);
    psp_write8(flag_at, flag);
    r[PSP_V0] = result;
    psp_return_to(ra);
}
