// The map switch, which adopts the map object's pending destination, and
// the re-placement step that puts party, camera, background and avatar back
// once the destination's background is loaded.
#include "guest/partymap/control/control.h"
#include "guest/partymap/objects/exports.h"
#include "guest/partymap/view/exports.h"
#include "guest/ui/layers/exports.h"

using namespace pmc;

// Map switch: a0 = controller.
void psp_func_0009E664() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t ctrl = r[PSP_A0];
    // Without a map object there is no destination to adopt, so position and map number stay as
    // they are.
    if (!member(ctrl, MAP_OBJ)) return psp_return_to(ra);
    const uint32_t mo = psp_read32(ctrl + MAP_OBJ), bg = psp_read32(ctrl + BG);
    // The position must be in the controller before RESET_MAP_VIEW below, which is handed the
    // address of POS_X.
    psp_write32(ctrl + POS_X, psp_read32(mo + partymap_view::map_object::REPORT_X));
    psp_write32(ctrl + POS_Y, psp_read32(mo + partymap_view::map_object::REPORT_Y));
    uint32_t pending = psp_read8(mo + partymap_view::map_object::REPORT_MAP);
    // The number is a byte, so 6 to 255 are refused: a pending 9 becomes map 0, while the position
    // taken above is kept.
    if (pending >= data_progress::progress_model::PARTY_MAP_COUNT) {
        guard(GUARD_MAP_NUMBER, "pending map number outside the six maps: map 0");
        pending = 0;
    }
    // A destination on the same map keeps its background. On a change the old one is released
    // before the new one is selected, and MAP_ID is updated even when there is no background
    // member.
    if (pending != psp_read8(ctrl + MAP_ID)) {
        psp_write8(ctrl + MAP_ID, pending);
        if (member(ctrl, BG)) {
            psp_set_args(bg);
            if (psp_call_site(partymap_view::BACKGROUND_RELEASE, 0x0009E664, 1)) return;
            psp_set_args(bg, psp_read8(ctrl + MAP_ID), 0);
            if (psp_call_site(partymap_view::BACKGROUND_SELECT, 0x0009E664, 2)) return;
        }
    }
    // Runs for a move within the same map too, since the position has changed either way.
    psp_set_args(mo, psp_read8(ctrl + MAP_ID), ctrl + POS_X);
    if (psp_call_site(partymap_objects::RESET_MAP_VIEW, 0x0009E664, 3)) return;
    psp_return_to(ra);
}

// Re-placement step: a0 = controller; v0 = 1 once placed, 0 while the
// background loads.
void psp_func_0009E708() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t ctrl = r[PSP_A0];
    r[PSP_SP] -= LOADER_FRAME;
    const uint32_t sp = r[PSP_SP];
    auto leave = [&](uint32_t v0) {
        r[PSP_SP] = sp + LOADER_FRAME;
        r[PSP_V0] = v0;
        psp_return_to(ra);
    };
    // A skipped step counts as not done.
    for (uint32_t slot : {BG, MAP_OBJ, P2})
        if (!member(ctrl, slot)) return leave(0);
    const uint32_t bg = psp_read32(ctrl + BG), mo = psp_read32(ctrl + MAP_OBJ), p2 = psp_read32(ctrl + P2);
    // Until this step reports done, nothing in the controller is written, so the caller can simply
    // repeat the call each frame.
    r[PSP_A0] = bg;
    if (psp_call_site(partymap_view::BACKGROUND_LOAD_STEP, 0x0009E708, 1)) return;
    if (r[PSP_V0] == 0) return leave(0);
    const uint32_t grid = psp_read32(mo + partymap_view::map_object::GRID);
    psp_write_f32(ctrl + MAP_W, (float)psp_read16(grid + partymap_view::map_grid::WIDTH));
    psp_write_f32(ctrl + MAP_H, (float)psp_read16(grid + partymap_view::map_grid::HEIGHT));
    psp_write32(ctrl + POS_X, psp_read32(mo + partymap_view::map_object::CAM_X));
    psp_write32(ctrl + POS_Y, psp_read32(mo + partymap_view::map_object::CAM_Y));
    // Decides where the facing comes from, and is passed on to AVATAR_PLACE as its last argument.
    // With the flag set, the map object's offsets are copied as raw float bits, so (-1, 0) becomes
    // the facing (-1, 0); otherwise the facing is (0, 1).
    const bool stored = (psp_read32(mo + partymap_view::map_object::FLAGS) & partymap_view::map_object::FLAG_STEP) != 0;
    if (stored) {
        psp_write32(ctrl + STEP_X, psp_read32(mo + partymap_view::map_object::OBJ_OFF_X));
        psp_write32(ctrl + STEP_Y, psp_read32(mo + partymap_view::map_object::OBJ_OFF_Y));
    } else {
        psp_write_f32(ctrl + STEP_X, 0.0f);
        psp_write_f32(ctrl + STEP_Y, 1.0f);
    }
    r[PSP_A0] = mo;
    if (psp_call_site(partymap_view::CAMERA_MOVE, 0x0009E708, 2)) return;
    psp_set_args(bg, ctrl + MAP_W, ctrl + POS_X);
    if (psp_call_site(partymap_view::BACKGROUND_PLACE, 0x0009E708, 3)) return;
    // Undoes the covering step psp_func_0009DC38, which sets FLAG_OFF; the other flag bits are
    // kept. With no sprite only this step is dropped and the placing goes on.
    if (const uint32_t sprite = psp_read32(bg + partymap_view::map_background::SPRITE))
        psp_write16(sprite + gfx_display::display_object::FLAGS,
                    psp_read16(sprite + gfx_display::display_object::FLAGS) & ~gfx_display::display_object::FLAG_OFF);
    else
        guard(GUARD_NO_SPRITE, "no background sprite: its step is skipped");
    // The facing is stored before AVATAR_PLACE runs, so that call already finds the new direction
    // in the avatar.
    psp_write32(p2 + partymap_objects::party_avatar::FACING_X, psp_read32(ctrl + STEP_X));
    psp_write32(p2 + partymap_objects::party_avatar::FACING_Y, psp_read32(ctrl + STEP_Y));
    // Same camera minus window difference as in the loader, again read after CAMERA_MOVE.
    psp_write_f32(
        sp + LOADER_PAIR,
        psp_read_f32(mo + partymap_view::map_object::CAM_X) - psp_read_f32(mo + partymap_view::map_object::WIN_X));
    psp_write_f32(
        sp + LOADER_PAIR + 4,
        psp_read_f32(mo + partymap_view::map_object::CAM_Y) - psp_read_f32(mo + partymap_view::map_object::WIN_Y));
    psp_set_args(p2, sp + LOADER_PAIR, stored ? 1 : 0);
    if (psp_call_site(partymap_objects::AVATAR_PLACE, 0x0009E708, 4)) return;
    // Shows the party figure that the covering step hid, now that it stands in its new place.
    psp_set_args(psp_read32(p2 + partymap_objects::party_avatar::LAYERS), 1);
    if (psp_call_site(ui_layers::SET_CURRENT_SHOWN, 0x0009E708, 5)) return;
    // Cleared only when the whole placement has gone through; the controller's other flags,
    // MAP_READY among them, are untouched.
    psp_write32(ctrl + FLAGS, psp_read32(ctrl + FLAGS) & ~STEPPED);
    leave(1);
}
