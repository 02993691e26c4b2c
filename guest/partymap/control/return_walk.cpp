// The two walks without the pad: back to the recorded cell, rows first, and
// the wait for the scripts; both keep the map, background and avatar going
// with the same view tail. Also the covering step that hides background and
// party before the map is covered.
#include "guest/partymap/control/control.h"
#include "guest/partymap/objects/exports.h"
#include "guest/partymap/view/exports.h"
#include "guest/script/exports.h"
#include "guest/ui/layers/exports.h"

using namespace pmc;

namespace {

// The view tail: the map's view step with mode 0, the background's scroll
// toward the camera, the avatar's motion and step. False on an unwind.
bool view_tail(uint32_t ctrl, uint32_t motion, uint32_t fn, uint32_t site) {
    const uint32_t mo = psp_read32(ctrl + MAP_OBJ), bg = psp_read32(ctrl + BG), p2 = psp_read32(ctrl + P2);
    if (member(ctrl, MAP_OBJ)) {
        psp_set_args(mo, 0, 0);
        if (psp_call_site(partymap_view::PARTY_MOVEMENT_STEP, fn, site)) return false;
        if (member(ctrl, BG)) {
            psp_write_f32(bg + partymap_view::map_background::DX,
                          psp_read_f32(mo + partymap_view::map_object::ORG_X) -
                              psp_read_f32(mo + partymap_view::map_object::CAM_X));
            psp_write_f32(bg + partymap_view::map_background::DY,
                          psp_read_f32(mo + partymap_view::map_object::ORG_Y) -
                              psp_read_f32(mo + partymap_view::map_object::CAM_Y));
            psp_set_args(bg);
            if (psp_call_site(partymap_view::BACKGROUND_SCROLL_STEP, fn, site + 1)) return false;
        }
    }
    if (member(ctrl, P2)) {
        psp_write32(p2 + partymap_objects::party_avatar::MOTION, motion);
        psp_set_args(p2, 0);
        if (psp_call_site(partymap_objects::AVATAR_STEP_WITH_CUE, fn, site + 2)) return false;
    }
    return true;
}

} // namespace

// Return walk frame: a0 = controller; v0 = 1 once the party stands on the
// recorded cell (or no return is wanted).
void psp_func_0009D328() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t ctrl = r[PSP_A0];
    const uint32_t mo = psp_read32(ctrl + MAP_OBJ), p2 = psp_read32(ctrl + P2);
    uint32_t result = 0;
    r[PSP_A0] = script::globals::SCRIPT_HOLDER;
    if (psp_call_site(script::ANY_SCRIPT_RUNNING, 0x0009D328, 1)) return;
    if (r[PSP_V0] != 0) goto tail;
    if (psp_read32(data_progress::globals::SCRIPT_VAR_54) == 0) {
        result = 1;
        goto tail;
    }
    if (!member(ctrl, MAP_OBJ) || !member(ctrl, P2)) {
        result = 1;
        goto tail;
    }
    r[PSP_A0] = mo;
    if (psp_call_site(partymap_view::MAP_SCROLL_PENDING, 0x0009D328, 2)) return;
    if (r[PSP_V0] != 0) goto tail;
    r[PSP_A0] = p2;
    if (psp_call_site(partymap_objects::AVATAR_MOVING, 0x0009D328, 3)) return;
    if (r[PSP_V0] != 0) goto tail;
    {
        const int32_t tcol = (int32_t)(int8_t)psp_read8(data_progress::globals::LEFT_COL),
                      trow = (int32_t)(int8_t)psp_read8(data_progress::globals::LEFT_ROW);
        // A recorded cell outside the map is never walked to.
        const uint32_t grid = psp_read32(mo + partymap_view::map_object::GRID);
        const uint32_t w = grid ? psp_read16(grid + partymap_view::map_grid::WIDTH) : 0,
                       h = grid ? psp_read16(grid + partymap_view::map_grid::HEIGHT) : 0;
        if (tcol < 0 || trow < 0 || (uint32_t)tcol >= w || (uint32_t)trow >= h ||
            (uint32_t)trow * w + (uint32_t)tcol >= partymap_view::map_grid::MAX_CELLS) {
            guard(GUARD_CELL, "recorded cell outside the map: the return walk ends");
            result = 1;
            goto tail;
        }
        psp_write32(ctrl + STEP_DX, 0);
        psp_write32(ctrl + STEP_DY, 0);
        const float ty = (float)trow, y = psp_read_f32(ctrl + POS_Y);
        float dy = 0.0f;
        if (ty < y) {
            psp_write32(ctrl + STEP_DY, (uint32_t)-1);
            dy = -1.0f;
        } else if (ty > y) {
            psp_write32(ctrl + STEP_DY, 1);
            dy = 1.0f;
        } else {
            const float tx = (float)tcol, x = psp_read_f32(ctrl + POS_X);
            if (tx < x) psp_write32(ctrl + STEP_DX, (uint32_t)-1);
            else if (tx > x) psp_write32(ctrl + STEP_DX, 1);
        }
        r[PSP_A0] = ctrl;
        psp_cpu.fpr[12] = (float)(int32_t)psp_read32(ctrl + STEP_DX);
        psp_cpu.fpr[13] = dy;
        if (psp_call_fn_site(psp_func_0009D1E0, 0x0009D328, 4)) return;
        psp_write_f32(
            p2 + partymap_objects::party_avatar::TARGET_X,
            psp_read_f32(mo + partymap_view::map_object::CAM_X) - psp_read_f32(mo + partymap_view::map_object::WIN_X));
        psp_write_f32(
            p2 + partymap_objects::party_avatar::TARGET_Y,
            psp_read_f32(mo + partymap_view::map_object::CAM_Y) - psp_read_f32(mo + partymap_view::map_object::WIN_Y));
        if (psp_read32(ctrl + STEP_DX) == 0 && psp_read32(ctrl + STEP_DY) == 0) result = 1;
    }
tail:
    if (!view_tail(ctrl, MOTION_RETURN, 0x0009D328, 5)) return;
    r[PSP_V0] = result;
    psp_return_to(ra);
}

// Script wait frame: a0 = controller; v0 = 1 when no script runs.
void psp_func_0009D510() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t ctrl = r[PSP_A0];
    r[PSP_A0] = script::globals::SCRIPT_HOLDER;
    if (psp_call_site(script::ANY_SCRIPT_RUNNING, 0x0009D510, 1)) return;
    const uint32_t result = r[PSP_V0] == 0 ? 1 : 0;
    if (!view_tail(ctrl, MOTION_WAIT, 0x0009D510, 2)) return;
    r[PSP_V0] = result;
    psp_return_to(ra);
}

// Covering step: a0 = controller. Redraws the tile window, takes the
// background out of the picture and hides the party figure.
void psp_func_0009DC38() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t ctrl = r[PSP_A0];
    if (member(ctrl, MAP_OBJ)) {
        psp_set_args(psp_read32(ctrl + MAP_OBJ));
        if (psp_call_site(partymap_view::WINDOW_RELEASE, 0x0009DC38, 1)) return;
    }
    const uint32_t bg = psp_read32(ctrl + BG);
    const uint32_t sprite = bg ? psp_read32(bg + partymap_view::map_background::SPRITE) : 0;
    if (sprite != 0)
        psp_write16(sprite + gfx_display::display_object::FLAGS,
                    psp_read16(sprite + gfx_display::display_object::FLAGS) | gfx_display::display_object::FLAG_OFF);
    else guard(GUARD_NO_SPRITE, "no background sprite: its step is skipped");
    if (member(ctrl, P2)) {
        psp_set_args(psp_read32(psp_read32(ctrl + P2) + partymap_objects::party_avatar::LAYERS), 0);
        if (psp_call_site(ui_layers::SET_CURRENT_SHOWN, 0x0009DC38, 2)) return;
    }
    psp_return_to(ra);
}
