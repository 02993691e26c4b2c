// The mode-one driver: one frame of the console that leads a linked group.
// After the set-up step it steps the own character, turns its menu result
// or the pressed buttons into an action in free movement, and otherwise
// runs the state of the ready rounds, the opening of the linked play or the
// way out (16, 14, 15, 17: network down, save written, scene 4). The frame
// ends with the followers, the scroll camera and the per-frame updates. All
// pieces share one 112-byte frame (s4 the scene, s5 the own index, s6 the
// action code and then the follower index, f20/f22/f24 the camera's lower
// bounds) and leave through the common epilogue.
#include "guest/multiplayer/scene/linked.h"
#include "guest/data/progress/exports.h"
#include "guest/data/savedata/exports.h"
#include "guest/flow/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/script/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/windows/exports.h"

using namespace linked;

namespace {

// One call runs one frame as a walk over code addresses: each arm of the loop sets the next
// address, so a pass goes from the set-up to one action or state arm and then to the epilogue, by
// way of the followers and the camera unless an action arm skips them. The inner addresses are
// also accepted as entries, and these expect the frame and the registers s4 to s6 and f20 to f24
// to be filled already. Values that must outlive a call therefore sit in emulated registers or the
// stack frame. A call helper that yields true means an unwind passed: return at once, without the
// epilogue.
constexpr uint32_t kDriver = 0x259C8, kScript = 0x25AC4, kAsk = 0x25B04, kNothing = 0x25B4C, kFlow = 0x25B54;
constexpr uint32_t kLeave = 0x25B88, kButtons = 0x25BE4, kStates = 0x25D08;
constexpr uint32_t kFollowers = 0x2603C, kFollower = 0x26064, kCamera = 0x260B0, kEpilogue = 0x26230;

uint32_t scene() { return psp_cpu.gpr[PSP_S4]; }
// s5 comes from a byte and is compared unsigned, so 0 to 3 pass and a value such as 255 fails. It
// has to hold before s5 is used with actor(), which does no range check.
bool own_ok() { return psp_cpu.gpr[PSP_S5] <= 3; }
uint32_t actor(uint32_t i) { return scene() + SC_ACTORS + multiplayer_draw::player_actor::SIZE * i; }

// The result tells only whether the call was unwound, as in the helpers below; it does not say
// whether the state changed.
bool set_state(uint32_t value, uint32_t site) {
    psp_set_args(scene(), 0, value);
    return psp_call_site(inlined::STEP5_SET, kDriver, site);
}

// A bad own index gives false, the same as a finished call, so the calling arm goes on without the
// pose change.
bool select(uint32_t code, uint32_t then, uint32_t site) {
    if (!own_ok()) return false;
    psp_set_args(actor(psp_cpu.gpr[PSP_S5]), code, then);
    return psp_call_site(multiplayer_draw::ACTOR_SHOW_POSE_CODE, kDriver, site);
}

bool prompt(uint32_t number, uint32_t site) {
    psp_set_args(scene(), number);
    return psp_call_fn_site(psp_func_0002464C, kDriver, site);
}

bool send_positions(uint32_t site) {
    psp_set_args(scene());
    return psp_call_fn_site(psp_func_00024FDC, kDriver, site);
}

bool stage(uint32_t n, uint32_t site) {
    psp_set_args(scene(), n);
    return psp_call_fn_site(psp_func_000250C8, kDriver, site);
}

// Runs only for kDriver, because the inner entries find this frame already on the stack. Only the
// even registers f20, f22 and f24 are saved, hence the step of two.
void enter_frame() {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_SP] -= HOST_FRAME;
    const uint32_t sp = r[PSP_SP];
    for (uint32_t k = 0; k < 8; ++k) psp_write32(sp + HOST_S0 + 4 * k, r[PSP_S0 + k]);
    psp_write32(sp + HOST_FP, r[PSP_FP]);
    psp_write32(sp + HOST_RA, r[PSP_RA]);
    for (uint32_t k = 0; k < 3; ++k) psp_write_f32(sp + HOST_F20 + 4 * k, psp_cpu.fpr[20 + 2 * k]);
}

// Reads through the current sp, so sp must be back where enter_frame left it. The caller's sp is
// restored last, after the final load from the frame.
void epilogue() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    for (uint32_t k = 0; k < 3; ++k) psp_cpu.fpr[20 + 2 * k] = psp_read_f32(sp + HOST_F20 + 4 * k);
    for (uint32_t k = 0; k < 8; ++k) r[PSP_S0 + k] = psp_read32(sp + HOST_S0 + 4 * k);
    r[PSP_FP] = psp_read32(sp + HOST_FP);
    r[PSP_RA] = psp_read32(sp + HOST_RA);
    r[PSP_SP] = sp + HOST_FRAME;
    psp_return();
}

// One axis of the camera: the scroll that keeps screen position a + o
// inside low..high, clamped to floor..range (the bounds from f20/f22/f24).
float follow(float a, float o, float low, float high, float floor, float range) {
    const float s = a + o;
    // The old scroll is -o, and it stands while the actor is inside the band. With a = 470, o = 0
    // and high = 432 the result is 38; next frame o = -38 puts the actor at 432, which is not
    // above the limit, so 38 is kept.
    float u = -o;
    if (s < low) u = a - low;
    else if (!(s <= high)) u = a - high;
    // The field's edge wins over the band: a = 500 with high = 432 asks for 68, a range of 64 cuts
    // that, and the actor is then seen at 436.
    if (u < floor) u = floor;
    else if (u > range) u = range;
    return u;
}

// Must match the arms of the switch in the body, since an address listed here without an arm would
// end in the epilogue. kDriver is not listed: jumping to it would push a second frame.
bool is_entry(uint32_t a) {
    switch (a) {
    case kScript: case kAsk: case kNothing: case kFlow: case kLeave: case kButtons: case kStates:
    case kFollowers: case kFollower: case kCamera: case kEpilogue: return true;
    default: return false;
    }
}

// The state step (state[0] other than 4); true when an unwind passed.
bool state_step() {
    const int32_t state = (int32_t)psp_read32(scene() + shell::scene::STATE);
    switch (state) {
    // The whole opening is done in one frame. It then moves to state 17, which does nothing in
    // this step, so the opening is not repeated.
    case 5:
        psp_write32(multiplayer_adhoc::globals::RECEIVER_A, 0);
        psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, 0xFFFFFFFFu);
        if (psp_call_site(multiplayer_adhoc::FLAG_CLEAR, kDriver, 20)) return true;
        psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, 0, 4, 0);
        if (psp_call_site(multiplayer_adhoc::SET_PEER, kDriver, 21)) return true;
        psp_set_args(multiplayer_adhoc::globals::ADHOC_LINK + multiplayer_adhoc::adhoc_link::MATCHING);
        if (psp_call_site(multiplayer_adhoc::PUBLISH_HELLO, kDriver, 22)) return true;
        psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, 1);
        if (psp_call_site(multiplayer_adhoc::LINK_START, kDriver, 23)) return true;
        psp_set_args(flow::globals::FLOW_CONTROLLER, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
        // The fifth argument travels in t0, as the four above fill a0 to a3.
        psp_cpu.gpr[PSP_T0] = 0xFFFFFFFFu;
        if (psp_call_site(flow::START_RUN_43, kDriver, 24)) return true;
        return set_state(17, 25);
    case 14:
        // Polled once a frame: the state stays 14 until this word reads zero, and only then are
        // the shutdown and the save started, in that order.
        if (psp_read32(multiplayer_adhoc::globals::ADHOC_LINK) != 0) return false;
        psp_set_args(multiplayer_adhoc::globals::LINK_LAYER);
        if (psp_call_site(multiplayer_adhoc::NET_SHUTDOWN, kDriver, 26)) return true;
        psp_set_args(shell::globals::GAME_APP, 1);
        if (psp_call_site(data_savedata::START_SAVE, kDriver, 27)) return true;
        return set_state(15, 28);
    case 15:
        psp_set_args(shell::globals::GAME_APP, 1);
        if (psp_call_site(data_savedata::DRIVE_REQUEST, kDriver, 29)) return true;
        // Zero means the request is still running, so it is driven again next frame. Any other
        // result counts as finished and leads on to the scene request.
        if (psp_v0() == 0) return false;
        psp_set_args(data_progress::globals::PROGRESS_MODEL, 0);
        if (psp_call_site(data_progress::SET_LINK_MODE, kDriver, 30)) return true;
        psp_set_args(shell::globals::SCENE_HOLDER, SCENE_AFTER_LINK);
        if (psp_call_site(shell::REQUEST_SCENE, kDriver, 31)) return true;
        return set_state(17, 32);
    case 16:
        psp_set_args(ui_dialogs::globals::MESSAGE_DIALOG);
        if (psp_call_site(ui_dialogs::MSG_DIALOG_STATUS, kDriver, 33)) return true;
        // A non-zero dialog status holds the state here. The way out thus runs 16, 14, 15, 17, not
        // in numeric order.
        if (psp_v0() != 0) return false;
        return set_state(14, 34);
    case 17:
        return false;
    case 8: {
        // Zero means no answer yet and keeps state 8; 1 goes on to state 9, and any other value
        // returns to free movement. The positions go out in all three cases.
        const uint32_t answer = psp_read32(data_progress::globals::SCRIPT_VAR_184);
        if (answer == 1) {
            psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, 1);
            if (psp_call_site(multiplayer_adhoc::FLAG_SET, kDriver, 35)) return true;
            if (prompt(2, 36)) return true;
            if (set_state(9, 37)) return true;
            // State 9 reads this same word. If the 1 were left in place, the next frame would take
            // it as a new answer and drop straight back to state 4.
            psp_write32(data_progress::globals::SCRIPT_VAR_184, 0);
        } else if (answer != 0) {
            if (set_state(4, 38)) return true;
            psp_write32(data_progress::globals::SCRIPT_VAR_184, 0);
        }
        return send_positions(39);
    }
    case 9:
        // The incoming event is tested before the script answer, so it decides when both are
        // present in the same frame.
        if (psp_read32(multiplayer_adhoc::globals::EVENT_IN) == 1) {
            psp_write32(multiplayer_adhoc::globals::EVENT_IN, 0);
            psp_write32(multiplayer_adhoc::globals::EVENT_OUT, 1);
            const uint32_t window = psp_read32(scene() + SC_MESSAGE_WINDOW);
            if (window == 0) {
                // A missing window does not hold up the change to state 4. The refusal is counted
                // each time but logged only the first time for its kind.
                linked_refuse(R_NO_WINDOW, "no message window to close");
            } else {
                psp_set_args(window);
                if (psp_call_site(ui_layers::WINDOW_CLOSE, kDriver, 40)) return true;
            }
            if (set_state(4, 41)) return true;
        } else {
            const uint32_t answer = psp_read32(data_progress::globals::SCRIPT_VAR_184);
            // No answer keeps stepping stage 1, an answer of 1 reports through EVENT_OUT and
            // returns to state 4, and any other value calls prompt 2 again with the state still 9.
            if (answer == 0) {
                if (stage(1, 42)) return true;
            } else if (answer == 1) {
                psp_write32(data_progress::globals::SCRIPT_VAR_184, 0);
                psp_write32(multiplayer_adhoc::globals::EVENT_OUT, 1);
                if (set_state(4, 43)) return true;
            } else if (prompt(2, 44)) {
                return true;
            }
        }
        return send_positions(45);
    case 10:
        if (stage(2, 46)) return true;
        return send_positions(47);
    default:
        // The state is signed, so negative values also end here and send nothing.
        if (state < 5) return false;
        return send_positions(48); // 6, 7, 11..13 and 18 on
    }
}

} // namespace

// An entry that matches no arm falls to the default and pops a frame, so one must be on the stack
// for every entry but kDriver.
void psp_body_000259C8(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t at = entry;
    for (;;) {
        switch (at) {
        case kDriver: {
            enter_frame();
            r[PSP_S4] = r[PSP_A0];
            // Lower camera limits for x and y and the smallest scroll. They are set here but used
            // only in the camera arm, many calls later, which is why they live in saved registers.
            psp_cpu.fpr[20] = 48.0f;
            psp_cpu.fpr[22] = 128.0f;
            psp_cpu.fpr[24] = 0.0f;
            psp_set_args(scene());
            if (psp_call_fn_site(psp_func_00025364, kDriver, 1)) return;
            // Read after the set-up step, so a slot changed by that step counts in this same
            // frame.
            r[PSP_S5] = psp_read8(psp_read32(scene() + SC_PROGRESS) + scenes::link_roster::OWN_SLOT);
            // Zero stands for no action. It remains when the own index is bad or only the pose is
            // stepped, and in state 4 it leads to the button arm.
            r[PSP_S6] = 0;
            if (!own_ok()) {
                linked_refuse(R_SLOT, "own index outside 0..3, own actor not stepped");
            } else {
                // Turns true only when a message window exists and reports exactly 1 as closed.
                // With no window at all the actor gets just its pose step.
                bool idle = false;
                const uint32_t window = psp_read32(scene() + SC_MESSAGE_WINDOW);
                if (window != 0) {
                    psp_set_args(window);
                    if (psp_call_site(ui_layers::WINDOW_CLOSED, kDriver, 2)) return;
                    idle = psp_v0() == 1;
                }
                if (idle) {
                    psp_set_args(actor(r[PSP_S5]), scene() + SC_VIEW);
                    if (psp_call_site(multiplayer_draw::ACTOR_UPDATE, kDriver, 3)) return;
                    r[PSP_S6] = psp_v0();
                } else {
                    psp_set_args(actor(r[PSP_S5]));
                    if (psp_call_site(multiplayer_draw::ACTOR_POSE_STEP, kDriver, 4)) return;
                }
            }
            // Outside state 4 the action code from the actor is dropped and the state step runs
            // instead.
            if (psp_read32(scene() + shell::scene::STATE) != 4) {
                at = kStates;
                break;
            }
            const uint32_t code = r[PSP_S6];
            if (code == 0) { at = kButtons; break; }
            // Codes 1 to 7 pick table words 0 to 6, so code 7 reads at offset 24. Code 8 and above
            // go straight to the epilogue, and such a frame has no follower, camera or window
            // update.
            if (code - 1 >= 7) { at = kEpilogue; break; }
            // Which code reaches which arm comes with the module.
            const uint32_t target = psp_read32(LK_HOST_ACTIONS + 4 * (code - 1));
            // A target outside this body is dispatched with the frame still pushed; an inner one
            // is simply the next pass of the loop.
            if (!is_entry(target)) { psp_dispatch(target); return; }
            at = target;
            break;
        }
        case kScript:
            if (select(CODE_IDLE, CODE_IDLE, 5)) return;
            psp_set_args(script::globals::SCRIPT_HOLDER, LK_HOST_SCRIPT);
            if (psp_call_site(script::START_SCRIPT, kDriver, 6)) return;
            at = kEpilogue;
            break;
        case kAsk:
            if (select(CODE_IDLE, CODE_IDLE, 7)) return;
            if (prompt(1, 8)) return;
            if (set_state(8, 9)) return;
            // State 9 ends on this word, so an event left from before the question must be cleared
            // or it would end the later wait at once.
            psp_write32(multiplayer_adhoc::globals::EVENT_IN, 0);
            at = kEpilogue;
            break;
        case kNothing:
            at = kEpilogue;
            break;
        case kFlow:
            if (select(CODE_IDLE, CODE_IDLE, 10)) return;
            psp_set_args(flow::globals::FLOW_CONTROLLER);
            if (psp_call_site(flow::RUN_RECORDS_COMMAND, kDriver, 11)) return;
            at = kEpilogue;
            break;
        case kLeave:
            psp_set_args(sys::globals::FADER, 0, 0);
            if (psp_call_site(sys::FADE_OUT, kDriver, 12)) return;
            if (select(CODE_IDLE, CODE_IDLE, 13)) return;
            psp_set_args(multiplayer_adhoc::globals::LINK_LAYER);
            if (psp_call_site(multiplayer_adhoc::LEAVE_GROUP, kDriver, 14)) return;
            // State 14 then waits for the link word to reach zero before the network is shut down.
            if (set_state(14, 15)) return;
            at = kEpilogue;
            break;
        case kButtons: {
            const uint32_t sp = r[PSP_SP];
            psp_set_args(sp + HOST_HELD, psp_read32(sys::globals::PAD_HELD));
            if (psp_call_site(inlined::STORE_WORD, kDriver, 16)) return;
            // While a direction is held the pressed buttons are not looked at. The word is read
            // back through a fresh sp because a call lies in between.
            if ((psp_read32(r[PSP_SP] + HOST_HELD) & PAD_DIRECTIONS) == 0) {
                psp_set_args(r[PSP_SP] + HOST_PRESSED, psp_read32(sys::globals::PAD_PRESSED));
                if (psp_call_site(inlined::STORE_WORD, kDriver, 17)) return;
                const uint32_t pressed = psp_read32(r[PSP_SP] + HOST_PRESSED);
                // The order of the table is the priority: with several buttons pressed at once the
                // first match is used and the rest are ignored.
                for (const ButtonCode& b : BUTTON_CODES) {
                    if (pressed & b.button) {
                        if (select(b.code, CODE_IDLE, 18)) return;
                        break;
                    }
                }
            }
            psp_set_args(multiplayer_adhoc::globals::LINK_LAYER);
            if (psp_call_site(multiplayer_adhoc::EVENT_SEND_STEP, kDriver, 19)) return;
            if (send_positions(49)) return;
            at = kFollowers;
            break;
        }
        case kStates:
            if (state_step()) return;
            at = kFollowers;
            break;
        case kFollowers:
            // s6 held the action code until now. The reset has its own arm because an entry at
            // kFollower must carry on with the index it finds.
            r[PSP_S6] = 0;
            at = kFollower;
            break;
        case kFollower:
            while (r[PSP_S6] < psp_read32(scene() + SC_ACTOR_COUNT)) {
                const uint32_t i = r[PSP_S6];
                // The own actor had its step at the top of the frame; a second one here would
                // advance it twice.
                if (i != r[PSP_S5]) {
                    const uint32_t rec = placement(scene(), i);
                    // The placement halfwords become the destination before the update call, so
                    // the follower is stepped with this frame's target.
                    psp_write_f32(actor(i) + multiplayer_draw::player_actor::DEST_X, (float)psp_read16(rec + PL_X));
                    psp_write_f32(actor(i) + multiplayer_draw::player_actor::DEST_Y, (float)psp_read16(rec + PL_Y));
                    psp_set_args(actor(i), scene() + SC_VIEW);
                    if (psp_call_site(multiplayer_draw::ACTOR_UPDATE, kDriver, 50)) return;
                }
                // Counted up before the preemption check, so that a resume at kFollower starts
                // with the next actor and does not repeat this one.
                r[PSP_S6] += 1;
                psp_preempt_check();
            }
            at = kCamera;
            break;
        case kCamera: {
            // Read again because the state step or an actor update may have changed it since the
            // top of the frame.
            const int32_t state = (int32_t)psp_read32(scene() + shell::scene::STATE);
            if (state >= 4 && state <= 12) {
                psp_set_args(scene());
                if (psp_call_fn_site(psp_func_00024B20, kDriver, 51)) return;
                // The elements are placed before the scroll below is written, so this call does
                // not see the new offset.
                psp_set_args(scene() + SC_BOARD, scene() + SC_VIEW);
                if (psp_call_site(multiplayer_view::BOARD_POSITION_ELEMENTS, kDriver, 52)) return;
            }
            const uint32_t view = scene() + SC_VIEW;
            if (!own_ok()) {
                // Has its own refusal kind, so a bad index is logged here even after the actor
                // step has logged it. The board, layer and window updates still run.
                linked_refuse(R_VIEW_SLOT, "own index outside 0..3, field not scrolled");
            } else {
                const uint32_t own = actor(r[PSP_S5]);
                const float* f = psp_cpu.fpr;
                // The view holds the negated scroll, so position plus view is the screen position.
                // The limits 48 and 432 leave 48 on each side of the 480-wide PSP screen, and the
                // scroll stays within 0 to 64.
                const float u = follow(psp_read_f32(own + multiplayer_draw::player_actor::POS_X), psp_read_f32(view),
                                       f[20], 432.0f, f[24], 64.0f);
                // The same for y, with a band of 128 to 224 and a scroll of 0 to 112. From a view
                // of 0, an actor at y = 300 gives 76, stored as -76.
                const float v = follow(psp_read_f32(own + multiplayer_draw::player_actor::POS_Y),
                                       psp_read_f32(view + 4), f[22], 224.0f, f[24], 112.0f);
                psp_write_f32(view, -u);
                psp_write_f32(view + 4, -v);
                psp_write_f32(view + 8, psp_read_f32(view + 8));
            }
            psp_set_args(scene() + SC_BOARD);
            if (psp_call_site(multiplayer_view::BOARD_VIEW_STEP, kDriver, 53)) return;
            psp_set_args(scene() + SC_UI);
            if (psp_call_site(ui_layers::UPDATE, kDriver, 54)) return;
            // Fetched again, since the window seen at the top of the frame may have been replaced
            // or removed by the calls in between.
            const uint32_t window = psp_read32(scene() + SC_MESSAGE_WINDOW);
            if (window != 0) {
                psp_set_args(window);
                if (psp_call_site(ui_windows::WINDOW_UPDATE, kDriver, 55)) return;
            }
            at = kEpilogue;
            break;
        }
        case kEpilogue:
        default:
            epilogue();
            return;
        }
    }
}

void psp_func_000259C8() { psp_body_000259C8(kDriver); }
// The argument is pasted both into the name and after 0x, so it must be bare hex digits: 00025AC4
// gives psp_at_00025AC4, which enters at kScript.
#define LK_HOST_STUB(a) void psp_at_##a() { psp_body_000259C8(0x##a); }
LK_HOST_ENTRIES(LK_HOST_STUB)
