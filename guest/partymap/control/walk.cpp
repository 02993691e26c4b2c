// Walking: the input step that turns a pad press into a one-cell step, the
// frame step that advances the map, background and avatar, and the driver
// that chooses between continuing a step, taking input and waiting, with a
// second frame step when the display ran ahead.
#include "guest/partymap/control/control.h"
#include "guest/audio/sound/exports.h"
#include "guest/inline/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/partymap/view/exports.h"
#include "guest/script/exports.h"

using namespace pmc;

namespace {

// The input step's end: facing from the step, then the motion id out.
void input_face_and_leave(uint32_t ctrl) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    const uint32_t p2 = psp_read32(ctrl + P2);
    // Facing is written for refused steps too, so pressing towards a wall or the map's edge still
    // turns the avatar on the spot. Without an avatar just the frame is closed.
    if (p2 != 0) {
        psp_write_f32(p2 + partymap_objects::party_avatar::FACING_X, (float)(int32_t)psp_read32(ctrl + STEP_DX));
        psp_write_f32(p2 + partymap_objects::party_avatar::FACING_Y, (float)(int32_t)psp_read32(ctrl + STEP_DY));
    }
    // The result comes from the frame's motion word, which the tile event calls get by address. It
    // has to be read before the stack pointer moves back.
    r[PSP_V0] = psp_read32(sp + IN_MOTION);
    r[PSP_S0] = psp_read32(sp + IN_S0);
    r[PSP_RA] = psp_read32(sp + IN_RA);
    r[PSP_SP] = sp + INPUT_FRAME;
    psp_return();
}

} // namespace

// Input step: a0 = controller; v0 = the motion id. The directional paths go
// on at 0x9D774 with a0 = target row, a1 = target column, a2 = step_dy,
// a3 = step_dx, s0 = the controller, in the same frame.
void psp_body_0009D5D0(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    // Entering at 0x9D774 skips this half: the frame is then already open and holds the saved s0
    // and ra, and a0 to a3 already carry the target and the step.
    if (entry == 0x0009D5D0) {
        const uint32_t ctrl = r[PSP_A0];
        r[PSP_SP] -= INPUT_FRAME;
        const uint32_t sp = r[PSP_SP];
        psp_write32(sp + IN_S0, r[PSP_S0]);
        psp_write32(sp + IN_RA, r[PSP_RA]);
        // The second half takes the controller from s0 and not from a0, because a0 is reused for
        // the target row.
        r[PSP_S0] = ctrl;
        psp_write32(sp + IN_MOTION, 0);
        psp_set_args(sp + IN_HELD, psp_read32(sys::globals::PAD_HELD));
        if (psp_call_site(inlined::STORE_WORD, 0x0009D5D0, 1)) return;
        psp_set_args(r[PSP_SP] + IN_PRESSED, psp_read32(sys::globals::PAD_PRESSED));
        if (psp_call_site(inlined::STORE_WORD, 0x0009D5D0, 2)) return;
        // Circle goes before any direction and needs a fresh press, not a held button. This exit
        // leaves the step words and the avatar's facing as they were.
        if (psp_read32(sp + IN_PRESSED) & BTN_CIRCLE) {
            const uint32_t mo = psp_read32(ctrl + MAP_OBJ);
            if (member(ctrl, MAP_OBJ)) {
                psp_set_args(mo, sp + IN_MOTION);
                if (psp_call_site(partymap_view::TILE_EVENT_ACTIVATE, 0x0009D5D0, 3)) return;
            }
            r[PSP_V0] = psp_read32(sp + IN_MOTION);
            r[PSP_S0] = psp_read32(sp + IN_S0);
            r[PSP_RA] = psp_read32(sp + IN_RA);
            r[PSP_SP] = sp + INPUT_FRAME;
            psp_return();
            return;
        }
        int32_t dx = 0, dy = 0;
        psp_write32(ctrl + STEP_DX, 0);
        psp_write32(ctrl + STEP_DY, 0);
        const uint32_t held = psp_read32(sp + IN_HELD);
        // The order of the tests rules out diagonals: up and right held together give dy = -1 and
        // dx = 0. With no direction held the step words stay zero and the facing is kept.
        if (held & BTN_UP) dy = -1;
        else if (held & BTN_DOWN) dy = 1;
        else if (held & BTN_LEFT) dx = -1;
        else if (held & BTN_RIGHT) dx = 1;
        else {
            r[PSP_V0] = psp_read32(sp + IN_MOTION);
            r[PSP_S0] = psp_read32(sp + IN_S0);
            r[PSP_RA] = psp_read32(sp + IN_RA);
            r[PSP_SP] = sp + INPUT_FRAME;
            psp_return();
            return;
        }
        psp_write32(ctrl + STEP_DX, (uint32_t)dx);
        psp_write32(ctrl + STEP_DY, (uint32_t)dy);
        // The target is the current position plus the step, cut to a whole cell: from row 5.0, up
        // gives 4; from row 0.0 it gives -1, which the bounds test below refuses.
        r[PSP_A0] = psp_trunc_w_s(psp_read_f32(ctrl + POS_Y) + (float)dy);
        r[PSP_A1] = psp_trunc_w_s(psp_read_f32(ctrl + POS_X) + (float)dx);
        r[PSP_A2] = (uint32_t)dy;
        r[PSP_A3] = (uint32_t)dx;
    }

    // 0x9D774: bounds, passability, the event, then the step.
    const uint32_t ctrl = r[PSP_S0];
    const uint32_t sp = r[PSP_SP];
    const int32_t row = (int32_t)r[PSP_A0], col = (int32_t)r[PSP_A1];
    const uint32_t dy = r[PSP_A2], dx = r[PSP_A3];
    // Valid columns run from 0 to the width less one: at width 20, column 19 passes and 20 does
    // not. Leaving the map turns the avatar but plays no bump sound.
    if (col < 0 || !(psp_read_f32(ctrl + MAP_W) > (float)col) || row < 0 ||
        !(psp_read_f32(ctrl + MAP_H) > (float)row))
        return input_face_and_leave(ctrl);
    const uint32_t mo = psp_read32(ctrl + MAP_OBJ);
    if (!member(ctrl, MAP_OBJ)) return input_face_and_leave(ctrl);
    // The passability call takes the step, not the target cell worked out above.
    psp_set_args(mo, dx, dy);
    if (psp_call_site(partymap_view::PARTY_STEP_OPEN, 0x0009D5D0, 4)) return;
    if (r[PSP_V0] == 0) {
        // The sound plays when the cooldown is zero and then reloads it. The driver counts it down
        // once per call, so holding a direction against a wall repeats the sound at intervals
        // instead of every frame.
        if (psp_read32(ctrl + BUMP_COOLDOWN) == 0) {
            psp_write32(ctrl + BUMP_COOLDOWN, BUMP_FRAMES);
            psp_set_args(audio_sound::globals::BGM, CUE_BUMP);
            if (psp_call_site(audio_sound::PLAY_SYSTEM_SOUND, 0x0009D5D0, 5)) return;
        }
        return input_face_and_leave(r[PSP_S0]);
    }
    // An open step clears the cooldown, so the next blocked one sounds at once.
    psp_write32(ctrl + BUMP_COOLDOWN, 0);
    psp_set_args(mo, sp + IN_MOTION, dx, dy);
    if (psp_call_site(partymap_view::TILE_EVENT_TRIGGER, 0x0009D5D0, 6)) return;
    // A zero result cancels the step, yet a motion id the event stored in the frame is still
    // returned.
    if (r[PSP_V0] == 0) return input_face_and_leave(r[PSP_S0]);
    // The event's own motion id wins; the plain step id just fills a word left at zero.
    if (psp_read32(sp + IN_MOTION) == 0) psp_write32(sp + IN_MOTION, MOTION_STEP);
    // This records the cell the party stands on, not the target, so it comes before the step call.
    // Each coordinate is kept as its low byte.
    psp_write8(data_progress::globals::LEFT_COL, psp_trunc_w_s(psp_read_f32(ctrl + POS_X)) & 0xFF);
    psp_write8(data_progress::globals::LEFT_ROW, psp_trunc_w_s(psp_read_f32(ctrl + POS_Y)) & 0xFF);
    r[PSP_A0] = ctrl;
    psp_cpu.fpr[12] = (float)(int32_t)psp_read32(ctrl + STEP_DX);
    psp_cpu.fpr[13] = (float)(int32_t)psp_read32(ctrl + STEP_DY);
    if (psp_call_fn_site(psp_func_0009D1E0, 0x0009D5D0, 7)) return;
    input_face_and_leave(r[PSP_S0]);
}
void psp_func_0009D5D0() { psp_body_0009D5D0(0x0009D5D0); }
// A caller of this entry must have s0, the stack frame and a0 to a3 set up as the first half
// leaves them, since the shared exit restores s0 and ra from that frame.
void psp_at_0009D774() { psp_body_0009D5D0(0x0009D774); }

// Frame step: a0 = controller, a1 = idle flag (low byte), a2 = motion id.
void psp_func_0009D8C8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t ctrl = r[PSP_A0];
    const uint32_t idle = r[PSP_A1] & 0xFF;
    // This is the guest address of the motion word, not the id itself. The movement step gets the
    // same address, and the word is read for the avatar after that call, so a change made there
    // takes effect in this frame.
    const uint32_t motion = r[PSP_A2];
    const uint32_t mo = psp_read32(ctrl + MAP_OBJ), bg = psp_read32(ctrl + BG), p2 = psp_read32(ctrl + P2);
    if (!member(ctrl, MAP_OBJ)) return psp_return_to(ra);
    psp_set_args(mo, idle, motion);
    if (psp_call_site(partymap_view::PARTY_MOVEMENT_STEP, 0x0009D8C8, 1)) return;
    if (member(ctrl, BG)) {
        // The offset is origin minus camera, read after the movement step so that the background
        // follows this frame's camera: origin 10 and camera 12 give -2.
        psp_write_f32(
            bg + partymap_view::map_background::DX,
            psp_read_f32(mo + partymap_view::map_object::ORG_X) - psp_read_f32(mo + partymap_view::map_object::CAM_X));
        psp_write_f32(
            bg + partymap_view::map_background::DY,
            psp_read_f32(mo + partymap_view::map_object::ORG_Y) - psp_read_f32(mo + partymap_view::map_object::CAM_Y));
        r[PSP_A0] = bg;
        if (psp_call_site(partymap_view::BACKGROUND_SCROLL_STEP, 0x0009D8C8, 2)) return;
    }
    if (!member(ctrl, P2)) return psp_return_to(ra);
    psp_write32(p2 + partymap_objects::party_avatar::MOTION, psp_read32(motion));
    // The avatar's target is the camera's place relative to the window: camera 12 and window 3
    // give 9.
    psp_write_f32(
        p2 + partymap_objects::party_avatar::TARGET_X,
        psp_read_f32(mo + partymap_view::map_object::CAM_X) - psp_read_f32(mo + partymap_view::map_object::WIN_X));
    psp_write_f32(
        p2 + partymap_objects::party_avatar::TARGET_Y,
        psp_read_f32(mo + partymap_view::map_object::CAM_Y) - psp_read_f32(mo + partymap_view::map_object::WIN_Y));
    const uint32_t flags = psp_read32(mo + partymap_view::map_object::FLAGS);
    // During a flagged step the facing is forced sideways by the sign of STEP_X, and zero counts
    // as left (-1). This replaces the facing set by the input step.
    if ((flags & partymap_view::map_object::FLAG_STEP) &&
        ((flags & partymap_view::map_object::FLAG_FACING) ||
         psp_read32(p2 + partymap_objects::party_avatar::ARRIVED) != 0)) {
        psp_write_f32(p2 + partymap_objects::party_avatar::FACING_X, psp_read_f32(ctrl + STEP_X) > 0.0f ? 1.0f : -1.0f);
        psp_write_f32(p2 + partymap_objects::party_avatar::FACING_Y, 0.0f);
    }
    psp_set_args(p2, (flags & partymap_view::map_object::FLAG_STEP) ? 1 : 0);
    if (psp_call_site(partymap_objects::AVATAR_STEP_WITH_CUE, 0x0009D8C8, 3)) return;
    psp_return_to(ra);
}

// Walk driver: a0 = controller.
void psp_func_0009DA0C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    const uint32_t ctrl = r[PSP_A0];
    r[PSP_SP] -= DRIVER_FRAME;
    const uint32_t sp = r[PSP_SP];
    // Normal exits go through here to give the frame back; a call that reports an unwind returns
    // directly and leaves the stack pointer alone.
    auto leave = [&] {
        r[PSP_SP] = sp + DRIVER_FRAME;
        psp_return_to(ra);
    };
    const uint32_t mo = psp_read32(ctrl + MAP_OBJ), p2 = psp_read32(ctrl + P2);
    // The step id is the starting value because the first two jumps to the frame step continue a
    // movement already under way, which must not count as idle.
    psp_write32(sp + DRV_MOTION, MOTION_STEP);
    const uint32_t attribute = cell_attribute(mo, psp_trunc_w_s(psp_read_f32(ctrl + POS_X)) & 0xFFFF,
                                              psp_trunc_w_s(psp_read_f32(ctrl + POS_Y)) & 0xFFFF);
    // The countdown precedes the input step and runs even when input is not taken. A cooldown of 1
    // reaches zero here, so a blocked step in this same call can sound again.
    if (psp_read32(ctrl + BUMP_COOLDOWN) != 0) psp_write32(ctrl + BUMP_COOLDOWN, psp_read32(ctrl + BUMP_COOLDOWN) - 1);
    // Without the map object or the avatar nothing here can run.
    if (!member(ctrl, MAP_OBJ) || !member(ctrl, P2)) return leave();

    r[PSP_A0] = mo;
    if (psp_call_site(partymap_view::MAP_SCROLL_PENDING, 0x0009DA0C, 1)) return;
    if (r[PSP_V0] != 0) goto frame;
    r[PSP_A0] = p2;
    if (psp_call_site(partymap_objects::AVATAR_MOVING, 0x0009DA0C, 2)) return;
    if (r[PSP_V0] != 0) goto frame;
    // Map and avatar are both at rest from here on, so each later jump that leaves this zero gives
    // an idle frame.
    psp_write32(sp + DRV_MOTION, 0);
    // Attributes from 0x80 up bypass the pad along with the input flag, script and scene tests:
    // 0x7F goes on to those tests, 0x80 does not.
    if (attribute >= 0x80) {
        psp_set_args(ctrl, ctrl + STEP_X);
        if (psp_call_fn_site(psp_func_0009D5B0, 0x0009DA0C, 3)) return;
        psp_write32(sp + DRV_MOTION, MOTION_STEP);
        goto frame;
    }
    if (!(psp_read32(mo + partymap_view::map_object::FLAGS) & partymap_view::map_object::FLAG_INPUT)) goto frame;
    r[PSP_A0] = script::globals::SCRIPT_HOLDER;
    if (psp_call_site(script::ANY_SCRIPT_RUNNING, 0x0009DA0C, 4)) return;
    if (r[PSP_V0] != 0) goto frame;
    r[PSP_A0] = p2;
    if (psp_call_site(partymap_objects::AVATAR_SINGLE_MOTION, 0x0009DA0C, 5)) return;
    if (r[PSP_V0] != 0) goto frame;
    {
        // Input waits while the scene held at this level differs from the requested one. The
        // braces are needed because the earlier jumps may not cross an initialised variable in the
        // same scope.
        const uint32_t level = psp_read32(shell::globals::SCENE_HOLDER_LEVEL);
        if (psp_read32(shell::globals::SCENE_HOLDER + 4 * level) !=
            psp_read32(shell::globals::SCENE_HOLDER_REQUESTED + 4 * level))
            goto frame;
    }
    r[PSP_A0] = ctrl;
    if (psp_call_fn_site(psp_func_0009D5D0, 0x0009DA0C, 6)) return;
    psp_write32(sp + DRV_MOTION, r[PSP_V0]);

frame:
    if (psp_call_fn_site(psp_import_000E4558, 0x0009DA0C, 7)) return;
    {
        const uint32_t v = r[PSP_V0];
        // Idle is fixed before the first frame step, and a second one reuses it even if the motion
        // word has changed by then.
        const uint32_t idle = psp_read32(sp + DRV_MOTION) == 0 ? 1 : 0;
        psp_set_args(ctrl, idle, sp + DRV_MOTION);
        if (psp_call_fn_site(psp_func_0009D8C8, 0x0009DA0C, 8)) return;
        // One extra step at most makes up for lost frames: with 100 stored, a count of 101 gives
        // one step, while 102 or 110 gives two.
        if (psp_read32(ctrl + LAST_VCOUNT) + 1u < v) {
            // Flags standing after the first step are merged back after the second, so one that
            // the second step clears is not lost to later readers.
            psp_write32(sp + DRV_KEPT, psp_read32(mo + partymap_view::map_object::FLAGS));
            psp_set_args(ctrl, idle, sp + DRV_MOTION);
            if (psp_call_fn_site(psp_func_0009D8C8, 0x0009DA0C, 9)) return;
            psp_write32(mo + partymap_view::map_object::FLAGS,
                        psp_read32(mo + partymap_view::map_object::FLAGS) | psp_read32(sp + DRV_KEPT));
        }
    }
    // The count is read again so that time spent in the steps above is not taken for a delay on
    // the next call.
    if (psp_call_fn_site(psp_import_000E4558, 0x0009DA0C, 10)) return;
    psp_write32(ctrl + LAST_VCOUNT, r[PSP_V0]);
    leave();
}
