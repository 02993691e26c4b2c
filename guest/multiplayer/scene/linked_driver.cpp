// The joined console's mode driver: one frame of the field after the link
// watchdog and the handshake gate. Free movement turns buttons and the
// local character's menu into actions (records request, explanation
// script, leave), the host's prompts are answered through the message
// window, and the way out (leave, link failure) shuts the network down and
// goes back to scene 4. Everything runs in one frame (s0 the scene, s1 the
// local slot, s2 the action code) that the view step shares and the common
// return path pops.
#include "guest/multiplayer/scene/linked.h"
#include "guest/data/progress/exports.h"
#include "guest/flow/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/script/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"

using namespace linked;

namespace {

// Runs one frame as a small state machine over guest addresses: each constant names a block of the
// body, and a block continues elsewhere by storing another address in `at`. The driver block steps
// the link and the local actor, then splits on the scene state. State 4 goes on to the buttons or
// a menu action, while other states go to kArms, which advances what an earlier frame began. The
// actions only start something and set a state, so waiting is spread over later frames instead of
// blocking here.
constexpr uint32_t kDriver = 0x23D0C, kArms = 0x240E4, kButtons = 0x23FC8, kPosition = 0x240C8;
constexpr uint32_t kExplain = 0x23EDC, kRecords = 0x23F2C, kLeave = 0x23F70, kExplainExit = 0x23F24;
constexpr uint32_t kReturn = 0x24610;

// Calls of the body: one return address per site.

uint32_t scene() { return psp_cpu.gpr[PSP_S0]; }
// The compare is unsigned, so a slot byte such as 255 fails as well as 4. local_actor() does not
// check the slot itself, so this test has to come before it.
bool slot_ok() { return psp_cpu.gpr[PSP_S1] <= 3; }
uint32_t local_actor() { return scene() + SC_ACTORS + multiplayer_draw::player_actor::SIZE * psp_cpu.gpr[PSP_S1]; }

// As with the helpers below, true means that the call unwound. The caller must then return at
// once, leaving the frame open for the resumed code.
bool set_state(uint32_t value, uint32_t site) {
    psp_set_args(scene(), 0, value);
    return psp_call_site(inlined::STEP5_SET, kDriver, site);
}

// The local actor plays `code`, then returns to the idle code.
bool select(uint32_t code, uint32_t site) {
    // A bad slot reports false, the same as a completed call, so the surrounding action carries on
    // without the pose.
    if (!slot_ok()) return false;
    psp_set_args(local_actor(), code, CODE_IDLE);
    return psp_call_site(multiplayer_draw::ACTOR_SHOW_POSE_CODE, kDriver, site);
}

bool close_window(uint32_t site) {
    const uint32_t window = psp_read32(scene() + SC_MESSAGE_WINDOW);
    // Having no window counts as done: false lets the caller continue.
    if (window == 0) return false;
    psp_set_args(window);
    return psp_call_site(ui_layers::WINDOW_CLOSE, kDriver, site);
}

bool back_to_free(uint32_t site) {
    psp_set_args(scene());
    return psp_call_fn_site(psp_func_00023CCC, kDriver, site);
}

bool prompt(uint32_t number, uint32_t site) {
    psp_set_args(scene(), number);
    return psp_call_fn_site(psp_func_0002464C, kDriver, site);
}

// The two prompt states; true when an unwind passed.
bool prompt_state(uint32_t state) {
    // The incoming event is tested before the answer, so it wins when both are present in one
    // frame. It is cleared before the calls so that the next frame does not act on it again.
    if (psp_read32(multiplayer_adhoc::globals::EVENT_IN) == 1) {
        psp_write32(multiplayer_adhoc::globals::EVENT_IN, 0);
        if (close_window(40)) return true;
        return back_to_free(41);
    }
    const uint32_t answer = psp_read32(data_progress::globals::SCRIPT_VAR_184);
    // Zero means no answer yet; the state stays as it is and the next frame asks again.
    if (answer == 0) return false;
    if (state == 11) {
        if (answer == 1) {
            // The answer must be cleared before state 12 begins. That state reads the same
            // variable, and a leftover 1 would be taken as its own answer on the next frame.
            psp_write32(data_progress::globals::SCRIPT_VAR_184, 0);
            psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, 1);
            if (psp_call_site(multiplayer_adhoc::FLAG_READY_REQUEST, kDriver, 42)) return true;
            if (prompt(11, 43)) return true;
            return set_state(12, 44);
        }
        // Any other nonzero answer in state 11 ends the prompt, and EVENT_OUT carries the outcome.
        psp_write32(multiplayer_adhoc::globals::EVENT_OUT, 1);
        return back_to_free(45);
    }
    // In state 12 the meaning of 1 is reversed: it ends the exchange through EVENT_OUT, while
    // another nonzero answer shows prompt 11 again without setting a state here.
    if (answer == 1) {
        psp_write32(data_progress::globals::SCRIPT_VAR_184, 0);
        psp_write32(multiplayer_adhoc::globals::EVENT_OUT, 1);
        return back_to_free(46);
    }
    return prompt(11, 47);
}

// Tells whether a table word can be handled inside the body's loop. kDriver is not accepted,
// because that block opens a new frame while the listed ones run in the one already open.
bool is_entry(uint32_t a) {
    switch (a) {
    case kArms: case kButtons: case kPosition: case kExplain: case kRecords: case kLeave:
    case kExplainExit: case kReturn: return true;
    default: return false;
    }
}

} // namespace

// Entering at kDriver opens the frame and fills s0 to s2. Each other entry expects the frame to be
// open and those registers to be set already. An address that matches no case falls to the return
// path and pops the frame.
void psp_body_00023D0C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t at = entry;
    for (;;) {
        switch (at) {
        case kDriver: {
            psp_frame_enter(JOINED_FRAME, 3, JOINED_S0, JOINED_RA);
            // The scene moves into s0 only after the frame has saved the caller's s0.
            r[PSP_S0] = r[PSP_A0];
            // The watchdog counts the set-up frames and posts the disconnect
            // once, on the frame that reads 2400.
            if ((int32_t)psp_read32(scene() + shell::scene::STATE) < 4) {
                const uint32_t n = psp_read32(scene() + SC_LINK_FRAMES);
                psp_write32(scene() + SC_LINK_FRAMES, n + 1);
                // n is the count before the increment. When it reads 2400 the stored word is
                // already 2401, so the equality fails on the following frames.
                if (n == WATCHDOG_FRAMES) {
                    psp_set_args(multiplayer_adhoc::globals::LINK_LAYER);
                    if (psp_call_site(multiplayer_adhoc::LEAVE_GROUP, kDriver, 1)) return;
                }
            }
            psp_set_args(scene());
            if (psp_call_fn_site(psp_func_00023B74, kDriver, 2)) return;
            // A nonzero result from the gate ends the frame here, so the set-up, actor and view
            // steps are skipped.
            if (psp_v0() != 0) { at = kReturn; break; }
            psp_set_args(scene());
            if (psp_call_fn_site(psp_func_00025364, kDriver, 3)) return;
            r[PSP_S1] = psp_read8(psp_read32(scene() + SC_PROGRESS) + scenes::link_roster::OWN_SLOT);
            // Zero means no action. It stays zero unless ACTOR_UPDATE runs below, so a frame in
            // state 4 without an update falls through to the buttons.
            r[PSP_S2] = 0;
            if (!slot_ok()) {
                linked_refuse(R_SLOT, "own slot outside 0..3, local actor not stepped");
            } else {
                bool idle = false;
                const uint32_t window = psp_read32(scene() + SC_MESSAGE_WINDOW);
                if (window != 0) {
                    psp_set_args(window);
                    if (psp_call_site(ui_layers::WINDOW_CLOSED, kDriver, 4)) return;
                    // The full update needs a message window that exists and reports itself
                    // closed. With no window, or one still open, the actor only gets its pose
                    // step.
                    idle = psp_v0() == 1;
                }
                if (idle) {
                    psp_set_args(local_actor(), scene() + SC_VIEW);
                    if (psp_call_site(multiplayer_draw::ACTOR_UPDATE, kDriver, 5)) return;
                    r[PSP_S2] = psp_v0();
                } else {
                    psp_set_args(local_actor());
                    if (psp_call_site(multiplayer_draw::ACTOR_POSE_STEP, kDriver, 6)) return;
                }
            }
            // The actor has been stepped by now whatever the state; only what follows depends on
            // it.
            if (psp_read32(scene() + shell::scene::STATE) != 4) {
                at = kArms;
                break;
            }
            psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, 1);
            if (psp_call_site(multiplayer_adhoc::FLAG_STATE, kDriver, 7)) return;
            if (psp_v0() == 1) {
                if (prompt(10, 8)) return;
                // A 1 left over from earlier would make prompt_state close the new prompt on its
                // first frame, so the event is cleared before state 11 is set.
                psp_write32(multiplayer_adhoc::globals::EVENT_IN, 0);
                if (set_state(11, 9)) return;
                at = kPosition;
                break;
            }
            const uint32_t code = r[PSP_S2];
            if (code == 0) { at = kButtons; break; }
            // Codes 1 to 7 pass. Code 8 gives 7 and leaves, and a negative code wraps to a large
            // unsigned value and leaves too.
            if (code - 1 >= 7) { at = kReturn; break; }
            // Which code reaches which action comes with the module.
            const uint32_t target = psp_read32(LK_JOINED_ACTIONS + 4 * (code - 1));
            if (!is_entry(target)) { psp_dispatch(target); return; }
            at = target;
            break;
        }
        case kButtons: {
            // Pose buttons count only while no direction is held.
            if ((psp_read32(sys::globals::PAD_HELD) & PAD_DIRECTIONS) == 0) {
                const uint32_t pressed = psp_read32(sys::globals::PAD_PRESSED);
                for (const ButtonCode& b : BUTTON_CODES) {
                    // With 0x2000 and 0x1000 pressed together, the first row wins and code 31 is
                    // played, not 30.
                    if (pressed & b.button) {
                        if (select(b.code, 10)) return;
                        break;
                    }
                }
            }
            psp_set_args(multiplayer_adhoc::globals::LINK_LAYER);
            if (psp_call_site(multiplayer_adhoc::EVENT_SEND_STEP, kDriver, 11)) return;
            at = kPosition;
            break;
        }
        case kPosition:
            psp_set_args(scene());
            if (psp_call_fn_site(psp_func_00023A2C, kDriver, 12)) return;
            // The view step takes over the open frame and leaves through the common return path.
            // Popping the frame here as well would release it twice.
            psp_func_00024424();
            return;
        case kExplain:
            if (select(CODE_IDLE, 13)) return;
            psp_set_args(script::globals::SCRIPT_HOLDER, LK_EXPLAIN_SCRIPT);
            if (psp_call_site(script::START_SCRIPT, kDriver, 14)) return;
            // State 7 waits for the script to finish before it restores free movement.
            if (set_state(7, 15)) return;
            at = kExplainExit;
            break;
        case kRecords:
            if (select(CODE_IDLE, 16)) return;
            psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, MSG_RECORDS_REQUEST);
            if (psp_call_site(multiplayer_adhoc::SEND_REQUEST, kDriver, 17)) return;
            // State 6 polls for the reply on later frames; nothing is read back here.
            if (set_state(6, 18)) return;
            at = kReturn;
            break;
        case kLeave:
            psp_set_args(sys::globals::FADER, 0, 0);
            if (psp_call_site(sys::FADE_OUT, kDriver, 19)) return;
            if (select(CODE_IDLE, 20)) return;
            psp_set_args(multiplayer_adhoc::globals::LINK_LAYER);
            if (psp_call_site(multiplayer_adhoc::LEAVE_GROUP, kDriver, 21)) return;
            // Leaving is only requested here. State 14 does the teardown once the link word has
            // dropped to zero.
            if (set_state(14, 22)) return;
            at = kReturn;
            break;
        case kArms: {
            const uint32_t state = psp_read32(scene() + shell::scene::STATE);
            // Cases that leave this true skip the two link calls after the switch. State 7 makes
            // the first of them itself.
            bool view_only = true;
            switch (state) {
            case 5:
                psp_write32(multiplayer_adhoc::globals::RECEIVER_A, 0);
                psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, 1);
                if (psp_call_site(multiplayer_adhoc::LINK_START, kDriver, 23)) return;
                psp_set_args(flow::globals::FLOW_CONTROLLER, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
                // psp_set_args has filled a0 to a3, and the fifth argument travels in t0.
                r[PSP_T0] = 0xFFFFFFFFu;
                if (psp_call_site(flow::START_RUN_43, kDriver, 24)) return;
                if (set_state(17, 25)) return;
                break;
            case 14:
                // While the link word is nonzero the teardown is put off to a later frame. After
                // that the link layer stops before the network is shut down.
                if (psp_read32(multiplayer_adhoc::globals::ADHOC_LINK) != 0) break;
                psp_set_args(multiplayer_adhoc::globals::LINK_LAYER);
                if (psp_call_site(multiplayer_adhoc::LINK_STOP, kDriver, 26)) return;
                psp_set_args(multiplayer_adhoc::globals::LINK_LAYER);
                if (psp_call_site(multiplayer_adhoc::NET_SHUTDOWN, kDriver, 27)) return;
                psp_set_args(data_progress::globals::PROGRESS_MODEL, 0);
                if (psp_call_site(data_progress::SET_LINK_MODE, kDriver, 28)) return;
                psp_set_args(shell::globals::SCENE_HOLDER, SCENE_AFTER_LINK);
                if (psp_call_site(shell::REQUEST_SCENE, kDriver, 29)) return;
                // State 17 has no work of its own, so the teardown and the scene request are not
                // repeated while the scene change is pending.
                if (set_state(17, 30)) return;
                break;
            case 6:
                psp_set_args(multiplayer_adhoc::globals::LINK_LAYER);
                if (psp_call_site(multiplayer_adhoc::REPLY_WAIT_STEP, kDriver, 31)) return;
                // Nonzero means the reply is still awaited. On zero the wait is cleared, the
                // records command starts, and state 7 leads back to free movement.
                if (psp_v0() != 0) break;
                psp_set_args(multiplayer_adhoc::globals::LINK_LAYER);
                if (psp_call_site(multiplayer_adhoc::REPLY_WAIT_CLEAR, kDriver, 32)) return;
                psp_set_args(flow::globals::FLOW_CONTROLLER);
                if (psp_call_site(flow::RUN_RECORDS_COMMAND, kDriver, 33)) return;
                if (set_state(7, 34)) return;
                break;
            case 7: {
                psp_set_args(LK_EXPLAIN_SCRIPT, 0xFFFFFFFFu);
                if (psp_call_site(sys::NAME_HASH, kDriver, 35)) return;
                psp_set_args(script::globals::SCRIPT_HOLDER, psp_v0());
                if (psp_call_site(script::SCRIPT_RUNNING, kDriver, 36)) return;
                // Both the explanation script and NAMED_SCRIPT must have stopped before state 4
                // returns, since state 7 follows the records command as well as the explanation.
                if (psp_v0() == 0) {
                    psp_set_args(script::globals::SCRIPT_HOLDER, NAMED_SCRIPT);
                    if (psp_call_site(script::SCRIPT_RUNNING, kDriver, 37)) return;
                    if (psp_v0() == 0 && set_state(4, 38)) return;
                }
                if (psp_read32(multiplayer_adhoc::globals::EVENT_IN) == 1) {
                    psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, 0xFFFFFFFFu);
                    if (psp_call_site(multiplayer_adhoc::FLAG_CLEAR, kDriver, 39)) return;
                }
                psp_set_args(scene());
                if (psp_call_fn_site(psp_func_00023A2C, kDriver, 48)) return;
                break;
            }
            case 16:
                psp_set_args(ui_dialogs::globals::MESSAGE_DIALOG);
                if (psp_call_site(ui_dialogs::MSG_DIALOG_STATUS, kDriver, 49)) return;
                // Once the dialog status reads 0, a lost link joins the same teardown as a chosen
                // leave.
                if (psp_v0() == 0 && set_state(14, 50)) return;
                break;
            case 17: case 0: case 1: case 2: case 3:
                break;
            case 11: case 12:
                if (prompt_state(state)) return;
                view_only = false;
                break;
            default:
                view_only = false;
                break;
            }
            // Reached for the prompt states 11 and 12 and for states without a case, even when
            // prompt_state has just changed the state.
            if (!view_only) {
                psp_set_args(scene());
                if (psp_call_fn_site(psp_func_00023A2C, kDriver, 51)) return;
                psp_set_args(scene());
                if (psp_call_fn_site(psp_func_00023AB4, kDriver, 52)) return;
            }
            psp_func_00024424();
            return;
        }
        case kExplainExit:
        case kReturn:
        default:
            // The arguments must match those of psp_frame_enter: s0 to s2 lie at offsets 0, 4 and
            // 8 and ra at 12, which fills the 16 bytes.
            psp_frame_leave(JOINED_FRAME, 3, JOINED_S0, JOINED_RA);
            psp_return();
            return;
        }
    }
}

void psp_func_00023D0C() { psp_body_00023D0C(kDriver); }
// Each stub resumes the body at its own address without opening a frame; psp_at_000240C8, for
// example, starts at kPosition.
#define LK_JOINED_STUB(a) void psp_at_##a() { psp_body_00023D0C(0x##a); }
LK_JOINED_ENTRIES(LK_JOINED_STUB)
