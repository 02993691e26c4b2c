// The party avatar's frame step: the 16-step tween toward its target, the
// pending sound cue that plays once no sound bank is loading, the cue
// request, the shift while the map scrolls, placing and the draw hook.
#include "guest/partymap/objects/avatar.h"
#include "guest/partymap/objects/objects.h"
#include "guest/audio/sound/exports.h"

using namespace pma;

// Step: a0 = avatar, a1 = sway flag. The return points find the avatar in
// s0 and the flag in s1 with the frame open.
void psp_body_000A4DC8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x000A4DC8: break;
    case 0x000A4DCC: goto after_display;
    case 0x000A4DD0: goto after_query;
    default: goto done;
    }
    psp_frame_enter(AV_FRAME, 2, 0, 8);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    r[PSP_A0] = r[PSP_S0];
    psp_call_fn_at(psp_func_000A4AFC, 0x000A4DCC);
    if (psp_cpu.unwind) return;
after_display:
    psp_write32(r[PSP_S0] + AV_ARRIVED, 1);
    r[PSP_A0] = r[PSP_S0];
    psp_call_fn_at(psp_func_000A4C24, 0x000A4DD0);
    if (psp_cpu.unwind) return;
after_query: {
    const uint32_t av = r[PSP_S0];
    if (r[PSP_V0] != 0) {
        const int32_t steps = (int32_t)psp_read32(av + AV_STEPS);
        const float tx = psp_read_f32(av + AV_TILE_X), ty = psp_read_f32(av + AV_TILE_Y);
        const float gx = psp_read_f32(av + AV_TARGET_X), gy = psp_read_f32(av + AV_TARGET_Y);
        if (steps < (int32_t)TWEEN_STEPS) {
            psp_write32(av + AV_ARRIVED, 0);
            psp_write32(av + AV_STEPS, (uint32_t)steps + 1);
            if (gx > tx)
                psp_write_f32(av + AV_OFFSET_X, psp_read_f32(av + AV_OFFSET_X) + TWEEN_X);
            else if (gx < tx)
                psp_write_f32(av + AV_OFFSET_X, psp_read_f32(av + AV_OFFSET_X) - TWEEN_X);
            if (gy > ty)
                psp_write_f32(av + AV_OFFSET_Y, psp_read_f32(av + AV_OFFSET_Y) + TWEEN_Y);
            else if (gy < ty)
                psp_write_f32(av + AV_OFFSET_Y, psp_read_f32(av + AV_OFFSET_Y) - TWEEN_Y);
        } else {
            psp_write_f32(av + AV_TILE_X, gx);
            psp_write_f32(av + AV_TILE_Y, gy);
            psp_write_f32(av + AV_OFFSET_X, 0.0f);
            psp_write_f32(av + AV_OFFSET_Y, 0.0f);
            psp_write32(av + AV_STEPS, 0);
        }
    }
    psp_set_args(av, r[PSP_S1]);
    psp_call_fn_at(psp_func_000A4C6C, 0x000A4DD4);
    if (psp_cpu.unwind) return;
}
done:
    psp_frame_leave(AV_FRAME, 2, 0, 8);
    psp_return();
}
void psp_func_000A4DC8() { psp_body_000A4DC8(0x000A4DC8); }
void psp_at_000A4DCC() { psp_body_000A4DC8(0x000A4DCC); }
void psp_at_000A4DD0() { psp_body_000A4DC8(0x000A4DD0); }
void psp_at_000A4DD4() { psp_body_000A4DC8(0x000A4DD4); }

namespace {

// The cue handling of the function at `fn`, from `entry` (its start, or
// the return points fn + 4 after the bank update and fn + 8 after the
// effect), with the avatar in s0. False when an unwind passes.
bool handle_cue(uint32_t fn, uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t cue = r[PSP_S0] + AV_CUE;
    if (entry == fn) {
        if (psp_read16(cue) == 0) return true;
        psp_set_args(audio_sound::globals::VOICE_PLAYER);
        psp_call_addr_at(audio_sound::UPDATE_BANKS, fn + 4);
        if (psp_cpu.unwind) return false;
        entry = fn + 4;
    }
    if (entry == fn + 4) {
        if (r[PSP_V0] != 0) return true; // a bank still loads: the cue waits
        psp_set_args(audio_sound::globals::BGM, psp_read16(r[PSP_S0] + AV_CUE));
        psp_call_addr_at(audio_sound::PLAY_SYSTEM_SOUND, fn + 8);
        if (psp_cpu.unwind) return false;
    }
    psp_write16(r[PSP_S0] + AV_CUE, 0);
    return true;
}

} // namespace

// Step with the sound cue: a0 = avatar, a1 = sway flag; the cue handling
// runs with s0 the avatar and s1 the flag, then the step is jumped to.
void psp_body_000A4EEC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x000A4EEC) {
        psp_frame_enter(AV_FRAME, 2, 0, 8);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = r[PSP_A1];
    }
    if (!handle_cue(0x000A4EEC, entry)) return;
    psp_set_args(r[PSP_S0], r[PSP_S1]);
    psp_frame_leave(AV_FRAME, 2, 0, 8);
    psp_func_000A4DC8();
}
void psp_func_000A4EEC() { psp_body_000A4EEC(0x000A4EEC); }
void psp_at_000A4EF0() { psp_body_000A4EEC(0x000A4EF0); }
void psp_at_000A4EF4() { psp_body_000A4EEC(0x000A4EF4); }

// Cue step: a0 = avatar; the cue handling alone.
void psp_body_000A4F58(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x000A4F58) {
        psp_frame_enter(AV_FRAME, 1, 0, 4);
        r[PSP_S0] = r[PSP_A0];
    }
    if (!handle_cue(0x000A4F58, entry)) return;
    psp_frame_leave(AV_FRAME, 1, 0, 4);
    psp_return();
}
void psp_func_000A4F58() { psp_body_000A4F58(0x000A4F58); }
void psp_at_000A4F5C() { psp_body_000A4F58(0x000A4F5C); }
void psp_at_000A4F60() { psp_body_000A4F58(0x000A4F60); }

// Draw hook: the figure is drawn with the layer manager.
void psp_func_000A4FA8() { psp_return(); }

// Cue request: a0 = avatar, a1 = cue A, a2 = cue B, a3 = voice id (low 16
// bits each). A pending cue drops the request whole. The return point
// finds the avatar and the two cues in s0-s2.
void psp_body_000A5200(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x000A5200) {
        if (psp_read16(r[PSP_A0] + AV_CUE) != 0) {
            psp_return();
            return;
        }
        psp_frame_enter(AV_FRAME, 3, 0, 12);
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = r[PSP_A1] & 0xFFFF;
        r[PSP_S2] = r[PSP_A2] & 0xFFFF;
        psp_set_args(audio_sound::globals::BGM, r[PSP_A3] & 0xFFFF);
        psp_call_addr_at(audio_sound::BGM_REQUEST_BANK, 0x000A5204);
        if (psp_cpu.unwind) return;
    }
    const int32_t choice = (int32_t)psp_read32(data_progress::globals::SCRIPT_VAR_63);
    psp_write16(r[PSP_S0] + AV_CUE, choice == 0 || choice == 1 ? r[PSP_S1] : r[PSP_S2]);
    psp_frame_leave(AV_FRAME, 3, 0, 12);
    psp_return();
}
void psp_func_000A5200() { psp_body_000A5200(0x000A5200); }
void psp_at_000A5204() { psp_body_000A5200(0x000A5204); }

// Shift: a0 = avatar, a1 = address of (dx, dy) in tiles, a2 = sway flag;
// then the layout, jumped to.
void psp_func_000A5114() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t av = r[PSP_A0];
    const float dx = psp_read_f32(r[PSP_A1]), dy = psp_read_f32(r[PSP_A1] + 4);
    psp_write_f32(av + AV_OFFSET_X, psp_read_f32(av + AV_OFFSET_X) - dx * PITCH_X);
    psp_write_f32(av + AV_OFFSET_Y, psp_read_f32(av + AV_OFFSET_Y) - dy * PITCH_Y);
    r[PSP_A1] = r[PSP_A2];
    psp_func_000A4C6C();
}

// Place: a0 = avatar, a1 = address of (x, y) in tiles, a2 = sway flag; the
// layout, then the display update jumped to. The return point finds the
// avatar in s0 with the frame open.
void psp_body_000A5168(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x000A5168) {
        psp_frame_enter(AV_FRAME, 1, 0, 4);
        r[PSP_S0] = r[PSP_A0];
        const uint32_t av = r[PSP_S0];
        const float x = psp_read_f32(r[PSP_A1]), y = psp_read_f32(r[PSP_A1] + 4);
        psp_write_f32(av + AV_TILE_X, x);
        psp_write_f32(av + AV_TILE_Y, y);
        psp_write_f32(av + AV_TARGET_X, x);
        psp_write_f32(av + AV_TARGET_Y, y);
        psp_set_args(av, r[PSP_A2]);
        psp_call_fn_at(psp_func_000A4C6C, 0x000A516C);
        if (psp_cpu.unwind) return;
    }
    r[PSP_A0] = r[PSP_S0];
    psp_frame_leave(AV_FRAME, 1, 0, 4);
    psp_func_000A4AFC();
}
void psp_func_000A5168() { psp_body_000A5168(0x000A5168); }
void psp_at_000A516C() { psp_body_000A5168(0x000A516C); }
