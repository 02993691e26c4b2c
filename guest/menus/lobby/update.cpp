// The lobby's per-frame step: the bundle wait and the interface build, the
// short delay, the network start-up (retried every 62 frames while it
// fails), then one frame of the lobby phase. While the start-up keeps
// failing, cross leaves the screen the way the lobby menu's cancel does,
// so a console whose network never comes up is not stuck in the lobby.
#include "guest/menus/lobby/lobby.h"
#include "guest/data/progress/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/ui/layers/exports.h"

using namespace lobby;

namespace {

// Both are needed: a cross press counts after a failed start-up, while during the first load and
// delay the flag is 0 and the press is ignored.
bool cross_after_failure(uint32_t obj) {
    return psp_read32(obj + START_FAILED) != 0 && (psp_read32(sys::globals::PAD_PRESSED) & PAD_CROSS) != 0;
}

// Leave as the menu's cancel does: its closing wait then shuts the network
// down and exits with code 2.
bool leave_failed(PspCallSites& c, uint32_t obj) {
    psp_write32(obj + START_FAILED, 0);
    // With -1 in CURSOR, MENU_LEAVE takes its cancel branch.
    psp_write32(obj + CURSOR, 0xFFFFFFFFu);
    // The retry delay keeps its count in the same halfword, up to 60. Left there, it would already
    // be past the closing wait's limit of 2 and cut that wait short.
    psp_write16(obj + ui_screens::menu_screen::SETTLE, 0);
    if (cue(c, CUE_CANCEL)) return true;
    if (closing_look(c, obj)) return true;
    if (set_level(c, obj, 0, PHASE_MENU)) return true;
    // The menu is entered directly at MENU_LEAVE. Going through MENU_OPEN would reset CURSOR to 0
    // and turn the cancel into a host choice.
    if (set_level(c, obj, 1, MENU_LEAVE)) return true;
    // The cancel can come during FRAME_DELAY, where no phase is run, so the outer step has to be
    // moved to FRAME_RUN for the closing wait to proceed.
    psp_set_args8(obj + ui_screens::menu_screen::STEP, 0, FRAME_RUN);
    return psp_call_next(inlined::STEP2_SET, c);
}

} // namespace

void psp_func_0005C078() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_A0];
    psp_frame_enter(SMALL_FRAME, 1, SMALL_S0, SMALL_RA);
    r[PSP_S0] = obj;
    PspCallSites c{UPDATE};
    const uint32_t ui = psp_read32(obj + ui_screens::menu_screen::LAYERS);
    // INIT has not stored a layer manager yet; there is nothing to step, but the frame still has
    // to be popped.
    if (ui == 0) {
        psp_func_0005C244();
        return;
    }
    switch (psp_read32(obj + ui_screens::menu_screen::STEP)) {
        case FRAME_LOAD:
            psp_set_args8(ui);
            if (psp_call_next(ui_layers::LOADING, c)) return;
            // Nonzero means the bundle is still loading. The build must wait for it, and the same
            // question is asked again next frame.
            if (psp_v0() != 0) break;
            psp_set_args8(obj);
            if (psp_call_fn_next(psp_func_0005AD08, c)) return;
            psp_write32(obj + START_FAILED, 0);
            // The delay decrements before it tests, so 3 gives 2, 1, 0 and then -1: three waiting
            // frames, and the fourth moves on.
            psp_write16(obj + ui_screens::menu_screen::SETTLE, 3);
            psp_set_args8(obj + ui_screens::menu_screen::STEP, 0);
            if (psp_call_next(inlined::STEP2_ADVANCE, c)) return;
            break;
        case FRAME_DELAY: {
            if (cross_after_failure(obj)) {
                if (leave_failed(c, obj)) return;
                break;
            }
            // The cast keeps the sign, so 0 minus 1 is -1 and ends the wait. After a failure the
            // count of 60 takes 61 delay frames, and one more in FRAME_RUN for the next try makes
            // the 62.
            const int32_t n = (int16_t)(psp_read16(obj + ui_screens::menu_screen::SETTLE) - 1);
            psp_write16(obj + ui_screens::menu_screen::SETTLE, (uint32_t)n);
            if (n >= 0) break;
            psp_write16(obj + ui_screens::menu_screen::SETTLE, 0);
            psp_set_args8(ui, 0);
            if (psp_call_next(ui_layers::SET_FLOW_KEY, c)) return;
            psp_set_args8(obj + ui_screens::menu_screen::STEP, 0);
            if (psp_call_next(inlined::STEP2_ADVANCE, c)) return;
            break;
        }
        case FRAME_RUN: {
            const int32_t phase = (int32_t)psp_read32(obj + PHASE);
            // Tested before the start-up call, so a cross press on the very frame of a retry
            // leaves instead of trying again.
            if (phase == PHASE_START_UP && cross_after_failure(obj)) {
                if (leave_failed(c, obj)) return;
            } else if (phase == PHASE_START_UP) {
                psp_set_args8(multiplayer_adhoc::globals::LINK_LAYER);
                if (psp_call_next(multiplayer_adhoc::NET_START, c)) return;
                // A negative result is a failure. The phase stays PHASE_START_UP, so the end of
                // the delay leads back to this call.
                if ((int32_t)psp_v0() < 0) {
                    psp_write32(obj + START_FAILED, 1);
                    psp_write16(obj + ui_screens::menu_screen::SETTLE, 60);
                    psp_set_args8(obj + ui_screens::menu_screen::STEP, 0, FRAME_DELAY);
                    if (psp_call_next(inlined::STEP2_SET, c)) return;
                    break;
                }
                psp_write32(obj + START_FAILED, 0);
                if (psp_call_next(data_progress::INSTALL_LINK_HANDLER, c)) return;
                // The player name and the two script values are put into the hello data before the
                // menu opens, so they are ready before either role can be started.
                psp_set_args8(multiplayer_adhoc::globals::LINK_HELLO, data_progress::globals::SAVE_PLAYER_NAME, 12);
                if (psp_call_fn_next(psp_import_000E4840, c)) return;
                psp_write32(multiplayer_adhoc::globals::LINK_HELLO_VALUE_A,
                            psp_read32(data_progress::globals::SCRIPT_VAR_212));
                psp_write32(multiplayer_adhoc::globals::LINK_HELLO_VALUE_B,
                            psp_read32(data_progress::globals::SCRIPT_VAR_213));
                psp_write32(data_progress::globals::SCRIPT_VAR_189, 0);
                if (set_level(c, obj, 0, PHASE_MENU)) return;
            } else if (phase == PHASE_MENU) {
                psp_set_args8(obj);
                if (psp_call_fn_next(psp_func_0005B4CC, c)) return;
            } else if (phase == PHASE_HOSTS) {
                psp_set_args8(obj);
                // The menu and the host list each push their own frame inside this one and keep
                // their state in the object, so one call per frame is enough.
                if (psp_call_fn_next(psp_func_0005BB50, c)) return;
            }
            break;
        }
        default:
            break;
    }
    psp_func_0005C244();
}

void psp_func_0005C244() {
    psp_frame_leave(SMALL_FRAME, 1, SMALL_S0, SMALL_RA);
    psp_return();
}
