// The lobby menu: host or join with up and down, circle to start the link
// in that role and wait for it, cross to cancel; then the closing wait and
// what follows it (exit code 1 as host, the host list as guest, exit code
// 2 after a cancel). One step with one frame (lobby.h); the state handlers
// are its arms and start from s0 and the frame's pad copies.
#include "guest/menus/lobby/lobby.h"
#include "guest/data/progress/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/scenes/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"

using namespace lobby;

namespace {

// The start checks of states 10 and 20: the awaited job word moves on to
// LINK_READY, an idle link back to the choice, anything else waits.
void start_check(uint32_t fn, int32_t awaited, psp_fn epilogue) {
    // Both checks share this body and differ in the address for the call sites, the job word that
    // counts as success and the return path. The screen arrives in a0 and is kept in s0, as in the
    // other steps.
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_A0];
    psp_frame_enter(SMALL_FRAME, 1, SMALL_S0, SMALL_RA);
    r[PSP_S0] = obj;
    PspCallSites c{fn};
    const int32_t job = (int32_t)psp_read32(multiplayer_adhoc::globals::ADHOC_LINK);
    if (job == awaited) {
        // Level 1 is the MENU_STATE word. A true result from a call helper means this function
        // must return at once, without running the epilogue; the same rule holds for each such
        // test in the lobby.
        if (set_level(c, obj, 1, LINK_READY)) return;
    } else if (job == multiplayer_adhoc::adhoc_link::JOB_IDLE) {
        if (set_level(c, obj, 1, MENU_CHOOSE)) return;
    }
    epilogue();
}

bool link_call(PspCallSites& c, uint32_t target) {
    psp_set_args8(multiplayer_adhoc::globals::LINK_LAYER);
    return psp_call_next(target, c);
}

} // namespace

// Runs from MENU_LEAVE when the host option was chosen, before link mode is set and the screen
// exits. It makes no calls, so it pushes no frame and leaves ra untouched.
void psp_func_0005B3E0() {
    // INIT has zeroed the whole PLAYER_CARDS array; the host path marks its first byte.
    psp_write8(data_progress::globals::PLAYER_CARDS, 1);
    psp_write8(scenes::globals::OWN_SLOT, 0);
    psp_write8(scenes::globals::ENTRIES, 2);
    psp_write8(scenes::globals::ENTRIES + scenes::link_roster_entry::SLOT, 0);
    psp_write32(scenes::globals::ENTRIES + scenes::link_roster_entry::CHAR, 0);
    psp_write16(scenes::globals::ENTRIES + scenes::link_roster_entry::X, 272);
    psp_write16(scenes::globals::ENTRIES + scenes::link_roster_entry::Y, 128);
    psp_return();
}

void psp_func_0005B41C() { start_check(HOST_CHECK, multiplayer_adhoc::adhoc_link::JOB_HOST_UP, psp_func_0005B468); }
void psp_func_0005B468() {
    psp_frame_leave(SMALL_FRAME, 1, SMALL_S0, SMALL_RA);
    psp_return();
}
void psp_func_0005B474() { start_check(GUEST_CHECK, multiplayer_adhoc::adhoc_link::JOB_GUEST_UP, psp_func_0005B4C0); }
void psp_func_0005B4C0() {
    psp_frame_leave(SMALL_FRAME, 1, SMALL_S0, SMALL_RA);
    psp_return();
}

void psp_func_0005B4CC() { psp_body_0005B4CC(MENU_STEP); }
// The handler entries skip the dispatch head, so the caller must already have pushed STEP_FRAME,
// put the screen in s0 and filled both pad words. MENU_STEP alone does that setup.
void psp_func_0005B524() { psp_body_0005B4CC(MENU_OPEN_FN); }
void psp_func_0005B5A0() { psp_body_0005B4CC(MENU_CHOOSE_FN); }
void psp_func_0005B784() { psp_body_0005B4CC(MENU_LEAVE_FN); }
void psp_func_0005B864() { psp_body_0005B4CC(HOST_WAIT_FN); }
void psp_func_0005B874() { psp_body_0005B4CC(GUEST_WAIT_FN); }
void psp_func_0005B884() { psp_body_0005B4CC(LINK_READY_FN); }
// Pops the frame that the MENU_STEP entry pushed. Each arm that runs to its end leaves through
// here, so an arm must not pop the frame itself.
void psp_func_0005B8C4() {
    psp_frame_leave(STEP_FRAME, 1, STEP_S0, STEP_RA);
    psp_return();
}

void psp_body_0005B4CC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == MENU_STEP) {
        const uint32_t obj = r[PSP_A0];
        psp_frame_enter(STEP_FRAME, 1, STEP_S0, STEP_RA);
        r[PSP_S0] = obj;
        // The pad words are copied into the frame so that MENU_CHOOSE can blank them for this step
        // without changing the globals that other code reads.
        psp_write32(r[PSP_SP] + STEP_PRESSED, psp_read32(sys::globals::PAD_PRESSED));
        psp_write32(r[PSP_SP] + STEP_REPEAT, psp_read32(sys::globals::PAD_REPEAT));
        switch (psp_read32(obj + MENU_STATE)) {
        case MENU_OPEN: entry = MENU_OPEN_FN; break;
        case MENU_CHOOSE: entry = MENU_CHOOSE_FN; break;
        case MENU_LEAVE: entry = MENU_LEAVE_FN; break;
        case HOST_WAIT: entry = HOST_WAIT_FN; break;
        case LINK_READY: entry = LINK_READY_FN; break;
        case GUEST_WAIT: entry = GUEST_WAIT_FN; break;
        // An unlisted state does nothing this frame, but the frame is already pushed and has to be
        // popped.
        default: psp_func_0005B8C4(); return;
        }
    }
    // The screen is taken from s0, not a0, because a direct handler entry guarantees just s0 and
    // the frame words.
    const uint32_t obj = r[PSP_S0];
    PspCallSites c{entry};
    switch (entry) {
    case MENU_OPEN_FN: {
        // Cursor 0 is host and 1 is guest; a cancel stores -1. MENU_LEAVE picks its exit from this
        // word, so it must keep its value through the link wait.
        psp_write32(obj + CURSOR, 0);
        psp_write16(obj + ui_screens::menu_screen::SETTLE, 0);
        if (set_slot(c, obj, 0, psp_read16(obj + FRAME_ELEMENTS), 0, psp_read16(obj + FRAME_ELEMENTS + 2)))
            return;
        if (focus(c, obj, psp_read32(obj + TITLE_PART))) return;
        if (reflag(c, obj, 0, 0, 1)) return;
        // Matches cursor 0: the first option is shown with its current element and the second with
        // its other one. The up and down arms keep the same pairing.
        if (restart(c, obj, psp_read16(obj + OPTIONS + OPTION_CURRENT))) return;
        if (restart(c, obj, psp_read16(obj + OPTIONS + OPTION_SIZE + OPTION_OTHER))) return;
        if (set_level(c, obj, 1, MENU_CHOOSE)) return;
        break;
    }
    case MENU_CHOOSE_FN: {
        bool blocked = false;
        if (busy(c, obj, 0, &blocked)) return;
        const uint32_t sp = r[PSP_SP];
        // While the page still animates, both copies become 0, so none of the button tests below
        // can match and the input is dropped, not queued.
        if (blocked) {
            psp_write32(sp + STEP_PRESSED, 0);
            psp_write32(sp + STEP_REPEAT, 0);
        }
        const uint32_t pressed = psp_read32(sp + STEP_PRESSED), repeat = psp_read32(sp + STEP_REPEAT);
        const int32_t cursor = (int32_t)psp_read32(obj + CURSOR);
        // The tests form one chain, so a frame handles a single button: circle wins over cross,
        // cross over up, and up over down. Circle and cross use fresh presses, while the cursor
        // also follows key repeat.
        if (pressed & PAD_CIRCLE) {
            if (cue(c, CUE_CONFIRM)) return;
            if (link_call(c,
                          cursor == 0 ? multiplayer_adhoc::START_AS_HOST : multiplayer_adhoc::START_AS_GUEST)) return;
            if (set_level(c, obj, 1, cursor == 0 ? HOST_WAIT : GUEST_WAIT)) return;
        } else if (pressed & PAD_CROSS) {
            // Marks the cancel for MENU_LEAVE, which shuts the network down when it finds -1.
            psp_write32(obj + CURSOR, 0xFFFFFFFFu);
            if (cue(c, CUE_CANCEL)) return;
            if (closing_look(c, obj)) return;
            if (set_level(c, obj, 1, MENU_LEAVE)) return;
        } else if (repeat & PAD_UP) {
            // The cursor does not wrap: up acts just from 1 and down just from 0, so a held
            // direction neither restarts the elements nor repeats the sound at the end.
            if (cursor == 1) {
                psp_write32(obj + CURSOR, 0);
                if (restart(c, obj, psp_read16(obj + FRAME_ELEMENTS + 2))) return;
                if (restart(c, obj, psp_read16(obj + OPTIONS + OPTION_CURRENT))) return;
                if (restart(c, obj, psp_read16(obj + OPTIONS + OPTION_SIZE + OPTION_OTHER))) return;
                if (cue(c, CUE_CURSOR)) return;
            }
        } else if (repeat & PAD_DOWN) {
            if (cursor == 0) {
                psp_write32(obj + CURSOR, 1);
                if (restart(c, obj, psp_read16(obj + FRAME_ELEMENTS + 4))) return;
                if (restart(c, obj, psp_read16(obj + OPTIONS + OPTION_OTHER))) return;
                if (restart(c, obj, psp_read16(obj + OPTIONS + OPTION_SIZE + OPTION_CURRENT))) return;
                if (cue(c, CUE_CURSOR)) return;
            }
        }
        break;
    }
    case MENU_LEAVE_FN: {
        if (focus(c, obj, psp_read32(obj + FRAME_PART))) return;
        psp_set_args8(psp_read32(obj + ui_screens::menu_screen::LAYERS));
        if (psp_call_next(ui_layers::CURRENT_SETTLED, c)) return;
        if (psp_v0() == 0) break;
        // n is the count before the increment. Settled frames see 0, 1 and 2; the first two stop
        // here and the third goes on. Unsettled frames leave the count alone, so the three need
        // not be consecutive.
        const int32_t n = (int16_t)psp_read16(obj + ui_screens::menu_screen::SETTLE);
        psp_write16(obj + ui_screens::menu_screen::SETTLE, (uint32_t)(n + 1));
        if (n < 2) break;
        psp_write16(obj + ui_screens::menu_screen::SETTLE, 0);
        const int32_t cursor = (int32_t)psp_read32(obj + CURSOR);
        const uint32_t page = psp_read32(obj + ui_screens::menu_screen::PAGE);
        if (cursor == -1) {
            if (link_call(c, multiplayer_adhoc::NET_SHUTDOWN)) return;
            psp_set_args8(page, 2, 0);
            if (psp_call_next(ui_screens::SCREEN_EXIT, c)) return;
        } else if (cursor == 0) {
            // The roster is written before link mode is set and before the exit, because nothing
            // of this step may be relied on once the screen has been told to leave.
            psp_set_args8(obj);
            if (psp_call_fn_next(psp_func_0005B3E0, c)) return;
            psp_set_args8(data_progress::globals::PROGRESS_MODEL, 1);
            if (psp_call_next(data_progress::SET_LINK_MODE, c)) return;
            psp_set_args8(page, 1, 0);
            if (psp_call_next(ui_screens::SCREEN_EXIT, c)) return;
        } else if (cursor == 1) {
            // Set on the guest path; the lobby's network start-up writes 0 here.
            psp_write32(data_progress::globals::SCRIPT_VAR_189, 1);
            // Level 0 is the lobby phase, so from the next update the host list step runs in place
            // of this menu.
            if (set_level(c, obj, 0, PHASE_HOSTS)) return;
        }
        break;
    }
    case HOST_WAIT_FN:
        psp_set_args8(obj);
        // The check pushes its own smaller frame and may change MENU_STATE itself; the new state
        // is acted on at the next menu step.
        if (psp_call_fn_next(psp_func_0005B41C, c)) return;
        break;
    case GUEST_WAIT_FN:
        psp_set_args8(obj);
        if (psp_call_fn_next(psp_func_0005B474, c)) return;
        break;
    case LINK_READY_FN:
        // The link is up in the chosen role. CURSOR still holds that role, so the closing wait in
        // MENU_LEAVE can tell host from guest.
        if (closing_look(c, obj)) return;
        if (set_level(c, obj, 1, MENU_LEAVE)) return;
        break;
    default: break;
    }
    psp_func_0005B8C4();
}
