// The region focus sequence: seven phases chosen through the module's
// phase table, each arm running in the sequence's frame with the controller
// in s0 and ending in the common return (0) or returning 1 itself.
#include "guest/partymap/control/control.h"
#include "guest/audio/sound/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/partymap/view/exports.h"
#include "guest/ui/layers/exports.h"

using namespace pmc;

namespace {

uint32_t ctrl_of() { return psp_cpu.gpr[PSP_S0]; }
uint32_t frame() { return psp_cpu.gpr[PSP_SP]; }

// Pops the frame with v0 and returns to the sequence's caller.
void leave(uint32_t v0) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    r[PSP_V0] = v0;
    r[PSP_S0] = psp_read32(sp + SEQ_S0);
    r[PSP_RA] = psp_read32(sp + SEQ_RA);
    r[PSP_SP] = sp + SEQ_FRAME;
    psp_return();
}

// The pan movement of phases 0 and 2. False on an unwind.
bool pan_move(uint32_t arm) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ctrl = ctrl_of();
    psp_write_f32(ctrl + PAN_X, psp_read_f32(ctrl + PAN_X) + psp_read_f32(ctrl + PAN_STEP_X));
    psp_write_f32(ctrl + PAN_Y, psp_read_f32(ctrl + PAN_Y) + psp_read_f32(ctrl + PAN_STEP_Y));
    if (psp_read32(ctrl + BG)) {
        psp_set_args(psp_read32(ctrl + BG), ctrl + PAN_X);
        if (psp_call_site(partymap_view::BACKGROUND_OFFSET, arm, 1)) return false;
    }
    const uint32_t mo = psp_read32(ctrl_of() + MAP_OBJ);
    psp_set_args(mo, ctrl_of() + PAN_STEP_X);
    if (psp_call_site(partymap_view::MAP_PAN, arm, 2)) return false;
    const uint32_t c = ctrl_of();
    if (member(c, P2)) {
        psp_set_args(psp_read32(c + P2), c + PAN_STEP_X,
                     (psp_read32(psp_read32(c + MAP_OBJ) + partymap_view::map_object::FLAGS) & 4) ? 1 : 0);
        if (psp_call_site(partymap_objects::AVATAR_SHIFT, arm, 3)) return false;
    }
    (void)r;
    return true;
}

// The countdown of phases 0, 1, 2 and 5: true when the phase ends now.
bool countdown() {
    const uint32_t ctrl = ctrl_of();
    const int32_t n = (int32_t)psp_read32(ctrl + PAN_FRAMES) - 1;
    psp_write32(ctrl + PAN_FRAMES, (uint32_t)n);
    return n <= 0;
}

// Places the background for the map shown, on the point at `point`, and
// puts it back into the picture. False on an unwind.
bool place_background(uint32_t point, uint32_t arm, uint32_t site) {
    const uint32_t ctrl = ctrl_of(), sp = frame();
    const uint32_t mo = psp_read32(ctrl + MAP_OBJ), bg = psp_read32(ctrl + BG);
    psp_set_args(mo);
    if (psp_call_site(partymap_view::CAMERA_MOVE, arm, site)) return false;
    const uint32_t grid = psp_read32(mo + partymap_view::map_object::GRID);
    psp_write_f32(sp + SEQ_SIZE, (float)psp_read16(grid + partymap_view::map_grid::WIDTH));
    psp_write_f32(sp + SEQ_SIZE + 4, (float)psp_read16(grid + partymap_view::map_grid::HEIGHT));
    psp_set_args(bg, sp + SEQ_SIZE, point);
    if (psp_call_site(partymap_view::BACKGROUND_PLACE, arm, site + 1)) return false;
    if (const uint32_t sprite = psp_read32(bg + partymap_view::map_background::SPRITE))
        psp_write16(sprite + gfx_display::display_object::FLAGS,
                    psp_read16(sprite + gfx_display::display_object::FLAGS) & ~gfx_display::display_object::FLAG_OFF);
    else
        guard(GUARD_NO_SPRITE, "no background sprite: its step is skipped");
    return true;
}

} // namespace

// a0 = controller; v0 = 1 once the closing hold has ended.
void psp_func_0009DFA8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ctrl = r[PSP_A0];
    r[PSP_SP] -= SEQ_FRAME;
    const uint32_t sp = r[PSP_SP];
    psp_write32(sp + SEQ_S0, r[PSP_S0]);
    psp_write32(sp + SEQ_RA, r[PSP_RA]);
    r[PSP_S0] = ctrl;
    const uint32_t phase = psp_read32(ctrl + PAN_PHASE);
    // A phase without an arm, or a controller without the members the arms
    // use, changes nothing.
    if (phase >= PHASE_COUNT || psp_read32(ctrl + MAP_OBJ) == 0 || psp_read32(ctrl + BG) == 0) {
        if (phase < PHASE_COUNT) guard(GUARD_NO_MEMBER, "a member that could not be allocated: its call is skipped");
        psp_func_0009E078();
        return;
    }
    const uint32_t arm = psp_read32(PHASE_TABLE + 4 * phase);
    switch (arm) {
    case 0x0009DFE4: psp_func_0009DFE4(); return;
    case 0x0009E090: psp_func_0009E090(); return;
    case 0x0009E0E4: psp_func_0009E0E4(); return;
    case 0x0009E1B8: psp_func_0009E1B8(); return;
    case 0x0009E278: psp_func_0009E278(); return;
    case 0x0009E234: psp_func_0009E234(); return;
    case 0x0009E304: psp_func_0009E304(); return;
    default: psp_dispatch(arm); return;
    }
}

// The common return: v0 = 0.
void psp_func_0009E078() { leave(0); }

// Phase 0: pan to the region; on arrival mark it and sound the cue.
void psp_body_0009DFE4(uint32_t) {
    if (!pan_move(0x0009DFE4)) return;
    if (countdown()) {
        const uint32_t ctrl = ctrl_of();
        psp_set_args(psp_read32(ctrl + MAP_OBJ));
        if (psp_call_site(partymap_view::GATE_REVEAL, 0x0009DFE4, 4)) return;
        psp_write32(ctrl_of() + PAN_FRAMES, FOCUS_FRAMES);
        psp_write32(ctrl_of() + PAN_PHASE, 1);
        psp_set_args(audio_sound::globals::BGM, CUE_REGION);
        if (psp_call_site(audio_sound::PLAY_SYSTEM_SOUND, 0x0009DFE4, 5)) return;
    }
    psp_func_0009E078();
}
void psp_func_0009DFE4() { psp_body_0009DFE4(0x0009DFE4); }

// Phase 1: hold on the region, then turn the pan round.
void psp_body_0009E090(uint32_t) {
    const uint32_t sp = frame();
    psp_write_f32(sp + SEQ_ZERO, 0.0f);
    psp_write_f32(sp + SEQ_ZERO + 4, 0.0f);
    psp_set_args(psp_read32(ctrl_of() + MAP_OBJ), sp + SEQ_ZERO);
    if (psp_call_site(partymap_view::MAP_PAN, 0x0009E090, 1)) return;
    if (countdown()) {
        const uint32_t ctrl = ctrl_of();
        psp_write32(ctrl + PAN_FRAMES, FOCUS_FRAMES);
        psp_write_f32(ctrl + PAN_STEP_X, -psp_read_f32(ctrl + PAN_STEP_X));
        psp_write_f32(ctrl + PAN_STEP_Y, -psp_read_f32(ctrl + PAN_STEP_Y));
        psp_write32(ctrl + PAN_PHASE, 2);
    }
    psp_func_0009E078();
}
void psp_func_0009E090() { psp_body_0009E090(0x0009E090); }

// Phase 2: pan back, then snap the view onto the party.
void psp_body_0009E0E4(uint32_t) {
    if (!pan_move(0x0009E0E4)) return;
    if (countdown()) {
        const uint32_t ctrl = ctrl_of(), sp = frame();
        const uint32_t mo = psp_read32(ctrl + MAP_OBJ);
        psp_write32(sp + SEQ_POS, psp_read32(ctrl + POS_X));
        psp_write32(sp + SEQ_POS + 4, psp_read32(ctrl + POS_Y));
        psp_write32(mo + partymap_view::map_object::ORG_X, psp_read32(sp + SEQ_POS));
        psp_write32(mo + partymap_view::map_object::ORG_Y, psp_read32(sp + SEQ_POS + 4));
        psp_write_f32(mo + partymap_view::map_object::SCROLL_X, 0.0f);
        psp_write_f32(mo + partymap_view::map_object::SCROLL_Y, 0.0f);
        psp_write32(ctrl + PAN_PHASE, 6);
        psp_set_args(mo);
        if (psp_call_site(partymap_view::WINDOW_RELEASE, 0x0009E0E4, 4)) return;
        psp_set_args(psp_read32(ctrl_of() + MAP_OBJ));
        if (psp_call_site(partymap_view::CAMERA_MOVE, 0x0009E0E4, 5)) return;
    }
    psp_func_0009E078();
}
void psp_func_0009E0E4() { psp_body_0009E0E4(0x0009E0E4); }

// Phase 3: wait for the target map's background, then show it on `pan`.
void psp_body_0009E1B8(uint32_t) {
    psp_set_args(psp_read32(ctrl_of() + BG));
    if (psp_call_site(partymap_view::BACKGROUND_LOAD_STEP, 0x0009E1B8, 1)) return;
    if (psp_cpu.gpr[PSP_V0] != 0) {
        if (!place_background(ctrl_of() + PAN_X, 0x0009E1B8, 2)) return;
        psp_write32(ctrl_of() + PAN_PHASE, 5);
    }
    psp_func_0009E078();
}
void psp_func_0009E1B8() { psp_body_0009E1B8(0x0009E1B8); }

// Phase 4: wait for the party map's background, then show it and the party.
void psp_body_0009E278(uint32_t) {
    psp_set_args(psp_read32(ctrl_of() + BG));
    if (psp_call_site(partymap_view::BACKGROUND_LOAD_STEP, 0x0009E278, 1)) return;
    if (psp_cpu.gpr[PSP_V0] != 0) {
        if (!place_background(ctrl_of() + POS_X, 0x0009E278, 2)) return;
        const uint32_t ctrl = ctrl_of();
        if (member(ctrl, P2)) {
            psp_set_args(psp_read32(psp_read32(ctrl + P2) + partymap_objects::party_avatar::LAYERS), 1);
            if (psp_call_site(ui_layers::SET_CURRENT_SHOWN, 0x0009E278, 4)) return;
        }
        psp_write32(ctrl_of() + PAN_PHASE, 6);
    }
    psp_func_0009E078();
}
void psp_func_0009E278() { psp_body_0009E278(0x0009E278); }

// Phase 5: show the target map, then switch the view back to the party's.
void psp_body_0009E234(uint32_t) {
    if (countdown()) {
        const uint32_t ctrl = ctrl_of();
        psp_write32(ctrl + PAN_PHASE, 4);
        psp_set_args(psp_read32(ctrl + MAP_OBJ), psp_read8(ctrl + MAP_ID), ctrl + POS_X);
        if (psp_call_site(partymap_objects::RESET_MAP_VIEW, 0x0009E234, 1)) return;
        psp_set_args(psp_read32(ctrl_of() + BG));
        if (psp_call_site(partymap_view::BACKGROUND_RELEASE, 0x0009E234, 2)) return;
        psp_set_args(psp_read32(ctrl_of() + BG), psp_read8(ctrl_of() + MAP_ID), 0);
        if (psp_call_site(partymap_view::BACKGROUND_SELECT, 0x0009E234, 3)) return;
    }
    psp_func_0009E078();
}
void psp_func_0009E234() { psp_body_0009E234(0x0009E234); }

// Phase 6: the closing hold; 1 once it has run out.
void psp_func_0009E304() {
    const uint32_t ctrl = ctrl_of();
    const int32_t n = (int32_t)psp_read32(ctrl + PAN_HOLD) - 1;
    psp_write32(ctrl + PAN_HOLD, (uint32_t)n);
    if (n <= 0) return leave(1);
    psp_func_0009E078();
}
