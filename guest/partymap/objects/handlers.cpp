// The handlers of the kind dispatch that move the party, take collectibles
// and start scripts. They run in the dispatch's frame (s0 the record, s1
// the status word, s2 the tile code, s3 the pass code, a0 the allow byte)
// and leave through the common tail or their own pass-code epilogue.
#include "guest/partymap/objects/objects.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/script/exports.h"

using namespace pmo;

namespace {

// The handlers' own epilogue: v0 = the pass code, the dispatch frame closed.
void pass_exit() {
    psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_S3];
    psp_frame_leave(KIND_FRAME, 5, 0, KIND_RA);
    psp_return();
}

// If silent, play `effect`; false when an unwind passed.
bool effect_if_silent(uint32_t fn, uint32_t site, uint32_t effect) {
    psp_set_args(audio_sound::globals::VOICE_PLAYER);
    if (psp_call_site(audio_sound::ANY_VOICE_SOUNDING, fn, site)) return false;
    if (psp_v0() != 0) return true;
    psp_set_args(audio_sound::globals::BGM, effect);
    return !psp_call_site(audio_sound::PLAY_SYSTEM_SOUND, fn, site + 1);
}

// Warp: the target cell from the parameter, the move request, status 27;
// map warps write their map, the voiced warp lets the avatar react.
void warp(uint32_t fn, int32_t map) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ev = r[PSP_S0];
    const uint32_t p = psp_read16(ev + EV_PARAM);
    if (map >= 0) psp_write8(ev + EV_MAP, (uint32_t)map);
    psp_write32(ev + EV_FLAGS, psp_read32(ev + EV_FLAGS) | REQ_MOVE);
    psp_write_f32(ev + EV_POS_X, (float)(int32_t)(p >> 8));
    psp_write_f32(ev + EV_POS_Y, (float)(int32_t)(p & 0xFF));
    if (r[PSP_S1] != 0) psp_write32(r[PSP_S1], ST_MOVING);
    uint32_t site = 1;
    if (map < 0) {
        psp_set_args(ev, CUE_WARP_A, CUE_WARP_B, VOICE_WARP);
        if (psp_call_fn_site(psp_func_000A279C, fn, site++)) return;
    }
    if (!effect_if_silent(fn, site, SFX_SIGNAL)) return;
    pass_exit();
}

// Collectible of group g: its flag set and handed to the map view.
void collectible(uint32_t fn, uint32_t g) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ev = r[PSP_S0];
    psp_write16(ev + EV_SAVED_PARAM, psp_read16(ev + EV_PARAM));
    psp_write16(ev + EV_SAVED_GROUP, g);
    psp_set_args(data_progress::globals::PROGRESS_MODEL,
                 (psp_read16(ev + EV_SAVED_PARAM) + ITEM_GROUP_FLAGS * g) & 0xFFFF);
    if (psp_call_site(data_progress::SET_FLAG, fn, 1)) return;
    psp_write32(ev + EV_FLAGS, psp_read32(ev + EV_FLAGS) | REQ_FLAG);
    psp_set_args(ev, CUE_ITEM_A, CUE_ITEM_B, VOICE_ITEM);
    if (psp_call_fn_site(psp_func_000A279C, fn, 2)) return;
    if (!effect_if_silent(fn, 3, SFX_ITEM)) return;
    pass_exit();
}

} // namespace

void psp_func_000A3C3C() { warp(0x000A3C3C, -1); }
void psp_func_000A3CE4() { warp(0x000A3CE4, 0); }
void psp_func_000A3D7C() { warp(0x000A3D7C, 1); }
void psp_func_000A3E18() { warp(0x000A3E18, 2); }
void psp_func_000A3EB4() { warp(0x000A3EB4, 3); }
void psp_func_000A3F50() { warp(0x000A3F50, 4); }
void psp_func_000A3FEC() { warp(0x000A3FEC, 5); }

void psp_func_000A40F8() { collectible(0x000A40F8, 0); }
void psp_func_000A4180() { collectible(0x000A4180, 1); }
void psp_func_000A4214() { collectible(0x000A4214, 2); }
void psp_func_000A42A8() { collectible(0x000A42A8, 3); }
void psp_func_000A433C() { collectible(0x000A433C, 4); }
void psp_func_000A43D0() { collectible(0x000A43D0, 5); }

// Fixed script: with the allow byte and no script running, the parameter
// to global 55, the script, status 24, the reaction and the effect
// unconditionally.
void psp_func_000A3AAC() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t fn = 0x000A3AAC;
    const uint32_t ev = r[PSP_S0];
    if ((r[PSP_A0] & 0xFF) == 0) {
        psp_func_000A451C();
        return;
    }
    psp_set_args(script::globals::SCRIPT_HOLDER);
    if (psp_call_site(script::ANY_SCRIPT_RUNNING, fn, 1)) return;
    if (psp_v0() != 0) {
        psp_func_000A451C();
        return;
    }
    psp_write32(data_progress::globals::SCRIPT_VAR_55, psp_read16(ev + EV_PARAM));
    psp_set_args(script::globals::SCRIPT_HOLDER, SCRIPT_FIXED);
    if (psp_call_site(script::START_SCRIPT, fn, 2)) return;
    if (r[PSP_S1] != 0) psp_write32(r[PSP_S1], ST_SCRIPT);
    psp_set_args(ev, CUE_SCRIPT_A, CUE_SCRIPT_B, VOICE_SCRIPT);
    if (psp_call_fn_site(psp_func_000A279C, fn, 3)) return;
    psp_set_args(audio_sound::globals::BGM, SFX_LOCK_OPEN);
    if (psp_call_site(audio_sound::PLAY_SYSTEM_SOUND, fn, 4)) return;
    pass_exit();
}

// Script event: numbers 10001..29999 start their script (allow byte, no
// script running); others clear flag 643 when idle and no scene change is
// pending. An enabled event raises the lean request on every path.
void psp_func_000A3B40() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t fn = 0x000A3B40;
    const uint32_t ev = r[PSP_S0];
    const uint32_t allow = r[PSP_A0] & 0xFF;
    const uint32_t n = psp_read16(ev + EV_NUMBER);
    if (n <= 10000 || n >= 30000) {
        psp_set_args(script::globals::SCRIPT_HOLDER);
        if (psp_call_site(script::ANY_SCRIPT_RUNNING, fn, 1)) return;
        if (psp_v0() == 0) {
            const uint32_t level = psp_read32(shell::globals::SCENE_HOLDER_LEVEL);
            if (psp_read32(shell::globals::SCENE_HOLDER + 4 * level) ==
                psp_read32(shell::globals::SCENE_HOLDER_REQUESTED + 4 * level)) {
                psp_set_args(data_progress::globals::PROGRESS_MODEL, FLAG_EVENT_DONE);
                if (psp_call_site(data_progress::CLEAR_FLAG, fn, 2)) return;
            }
        }
    } else if (allow != 0) {
        psp_set_args(script::globals::SCRIPT_HOLDER);
        if (psp_call_site(script::ANY_SCRIPT_RUNNING, fn, 3)) return;
        if (psp_v0() == 0) {
            psp_write32(data_progress::globals::SCRIPT_VAR_55, psp_read16(ev + EV_PARAM));
            psp_write32(data_progress::globals::SCRIPT_VAR_56, (n % 10000) / 1000);
            psp_write32(data_progress::globals::SCRIPT_VAR_54, n / 10000);
            psp_set_args(ev, n);
            if (psp_call_fn_site(psp_func_000A2B70, fn, 4)) return;
        }
    }
    if (psp_read16(ev + EV_KIND) & 0x8000) psp_write32(ev + EV_FLAGS, psp_read32(ev + EV_FLAGS) | REQ_LEAN);
    psp_func_000A451C();
}
