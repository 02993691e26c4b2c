// The guest's host list: opening, browsing the ring of fifteen host
// indices with left and right, the join check against the firmware's peer
// list, the scroll, the wait for a join, the cancel back to the lobby menu
// and the guest's exit with exit code 1. One step with one frame (lobby.h)
// that finds its state's handler in the module's table of 21 entries; the
// handlers and the browsing pieces are its arms and start from s0 and the
// frame's words.
#include "guest/menus/lobby/lobby.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/scenes/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"

using namespace lobby;

namespace {

// Passes the link layer as the first argument. The second is 0 unless given, as for leaving the
// group, and is the host index when joining.
bool link_call(PspCallSites& c, uint32_t target, uint32_t a1 = 0) {
    psp_set_args8(multiplayer_adhoc::globals::LINK_LAYER, a1);
    return psp_call_next(target, c);
}
// Redraws the six rows from the current cursor, which must be 0 to 14 at this point.
bool row_refresh(PspCallSites& c, uint32_t obj) {
    psp_set_args8(obj);
    return psp_call_fn_next(psp_func_0005AA5C, c);
}
// Starts the closing animation on the list frame's fourth element and reflags the title.
// LIST_CLOSE_FN then waits for that same element to settle, so this must run before the state
// changes to LIST_CLOSE.
bool list_closing_look(PspCallSites& c, uint32_t obj) {
    if (restart(c, obj, psp_read16(obj + LIST_FRAME_ELEMENTS + 6))) return true;
    if (focus(c, obj, psp_read32(obj + TITLE_PART))) return true;
    return reflag(c, obj, 0, 1, 1);
}

// Whether the firmware's peer list holds the MAC at `mac`. The walk only
// visits whole records inside the buffer and at most as many as it holds.
bool peer_listed(PspCallSites& c, uint32_t mac, bool* found) {
    *found = false;
    // The length word lives in the step's frame, so this works only while that frame is entered.
    // The return value says whether to stop at once; the answer itself goes to found.
    const uint32_t length = psp_cpu.gpr[PSP_SP] + STEP_LENGTH;
    // The word is set to the buffer's size before the call and read again afterwards as the length
    // of what was delivered.
    psp_write32(length, PEER_BUFFER_SIZE);
    psp_set_args8(length, PEER_BUFFER);
    if (psp_call_fn_next(psp_import_000E4618, c)) return true;
    // An error or an empty list counts as not found, and the caller carries on.
    if ((int32_t)psp_v0() < 0 || (int32_t)psp_read32(psp_cpu.gpr[PSP_SP] + STEP_LENGTH) <= 0) return false;
    const uint32_t site = c.site + 1;
    uint32_t rec = PEER_BUFFER;
    for (uint32_t seen = 0; rec != 0; ++seen) {
        // The count limit ends a chain that loops back on itself. The lower bound is tested before
        // the subtraction, which would otherwise wrap, and the last test requires a whole record
        // to fit before the buffer's end.
        if (seen == PEER_BUFFER_SIZE / PEER_RECORD_SIZE || rec < PEER_BUFFER ||
            rec - PEER_BUFFER > PEER_BUFFER_SIZE - PEER_RECORD_SIZE) {
            guard(GUARD_PEER_CHAIN, "the peer list leaves its buffer");
            break;
        }
        // Puts the counter back before each comparison, so all passes use one call site however
        // long the list is.
        c.site = site - 1;
        psp_set_args8(rec + PEER_MAC, mac, 6);
        if (psp_call_next(crt::MEMCMP, c)) return true;
        if (psp_v0() == 0) {
            *found = true;
            break;
        }
        rec = psp_read32(rec + PEER_NEXT);
        psp_preempt_check();
    }
    // Calls after the loop get the same site numbers whichever way the loop ended.
    c.site = site;
    return false;
}

} // namespace

// Prepares the guest's own player entry before the screen exits. It writes the entry for the
// link's local slot, reports the slot to the link layer and passes on the linked-player table with
// its full size. With a slot out of range it writes none of this but still returns normally, so
// the caller goes on with the exit.
void psp_func_0005B8D4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_A0];
    psp_frame_enter(SMALL_FRAME, 1, SMALL_S0, SMALL_RA);
    r[PSP_S0] = obj;
    PspCallSites c{GUEST_SETUP};
    // Only the low byte counts as the slot, and it is checked before it is used to index the
    // entries.
    const uint32_t slot = psp_read32(multiplayer_adhoc::globals::LINK_LOCAL_SLOT) & 0xFF;
    if (slot < multiplayer_adhoc::peer_record::SLOTS) {
        const uint32_t rec = scenes::globals::ENTRIES + data_tables::player_card::SIZE * slot;
        psp_write8(data_progress::globals::PLAYER_CARDS, 1);
        psp_write8(scenes::globals::OWN_SLOT, slot);
        psp_write8(rec + 0, 2);
        psp_write8(rec + 1, slot);
        psp_write32(rec + 4, 0);
        psp_write16(rec + 8, 448);
        psp_write16(rec + 10, 128);
        psp_set_args8(multiplayer_adhoc::globals::LINK_LAYER, slot, 2, 0);
        if (psp_call_next(multiplayer_adhoc::SET_PEER, c)) return;
        psp_set_args8(data_progress::globals::LINKED_PLAYERS, 0, data_progress::linked_player::TABLE_SIZE);
        if (psp_call_fn_next(psp_import_000E4838, c)) return;
    } else {
        guard(GUARD_LOCAL_SLOT, "the link's own slot is past the four peer slots");
    }
    psp_frame_leave(SMALL_FRAME, 1, SMALL_S0, SMALL_RA);
    psp_return();
}

// Advances the wait for a join by at most one step per call, going by the link's job word. A
// failed join shows a notice and goes back to browsing; a successful one requests the peers, waits
// for peer 0 and closes the list. For any other job value nothing happens and the wait goes on.
void psp_func_0005B9D4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t obj = r[PSP_A0];
    psp_frame_enter(SMALL_FRAME, 1, SMALL_S0, SMALL_RA);
    r[PSP_S0] = obj;
    PspCallSites c{JOIN_WAIT};
    const int32_t job = (int32_t)psp_read32(multiplayer_adhoc::globals::ADHOC_LINK);
    // Read once at the start, so an advance made below takes effect on the next call.
    const int32_t step = (int32_t)psp_read32(obj + JOIN_STEP);
    auto next = [&] {
        psp_set_args8(obj + STEPS3, 2);
        return psp_call_next(inlined::STEP3_ADVANCE, c);
    };
    if (job == multiplayer_adhoc::adhoc_link::JOB_JOIN_FAILED) {
        if (step == 0) {
            psp_set_args8(ui_dialogs::globals::MESSAGE_DIALOG, 0);
            if (psp_call_next(ui_dialogs::NOTICE_BY_NUMBER, c)) return;
            if (next()) return;
        } else if (step == 1) {
            psp_set_args8(ui_dialogs::globals::MESSAGE_DIALOG);
            if (psp_call_next(ui_dialogs::MSG_DIALOG_STATUS, c)) return;
            // The state changes only once the dialog status is 0; until then this step repeats.
            // The return is taken only if the change itself asks for it.
            if (psp_v0() == 0 && set_level(c, obj, 1, LIST_BROWSE)) return;
        }
    } else if (job == multiplayer_adhoc::adhoc_link::JOB_JOINED) {
        if (step == 0) {
            psp_set_args8(multiplayer_adhoc::globals::LINK_LAYER, 0, multiplayer_adhoc::msg::PEERS_REQUEST, 0, 0, 0,
                          0);
            if (psp_call_next(multiplayer_adhoc::SEND_CONTROL, c)) return;
            if (next()) return;
        } else if (step == 1) {
            psp_set_args8(multiplayer_adhoc::globals::LINK_LAYER, 0);
            if (psp_call_next(multiplayer_adhoc::PEER_STATE, c)) return;
            // The step repeats until peer 0 has a nonzero state.
            if (psp_v0() != 0 && next()) return;
        } else if (step == 2) {
            if (list_closing_look(c, obj)) return;
            // The cursor still holds a host index here, not -1, so LIST_CLOSE_FN takes the exit
            // path and not the one back to the menu.
            if (set_level(c, obj, 1, LIST_CLOSE)) return;
        }
    }
    psp_frame_leave(SMALL_FRAME, 1, SMALL_S0, SMALL_RA);
    psp_return();
}

// Only this entry builds the step's frame. The ones below start at an arm of the body and expect
// the object in s0 and the pad words already in the frame.
void psp_func_0005BB50() { psp_body_0005BB50(LIST_STEP); }
void psp_func_0005BBC4() { psp_body_0005BB50(LIST_OPEN_FN); }
void psp_func_0005BC30() { psp_body_0005BB50(LIST_BROWSE_FN); }
void psp_func_0005BD28() { psp_body_0005BB50(LIST_JOIN_CHECK); }
void psp_func_0005BD4C() { psp_body_0005BB50(LIST_BY_DIRECTION); }
void psp_func_0005BD50() { psp_body_0005BB50(LIST_SCROLL_START); }
void psp_func_0005BDC0() { psp_body_0005BB50(LIST_IDLE); }
void psp_func_0005BEF4() { psp_body_0005BB50(LIST_SCROLL_FN); }
void psp_func_0005BF50() { psp_body_0005BB50(LIST_CLOSE_FN); }
void psp_func_0005BFC8() { psp_body_0005BB50(LIST_LEAVE_WAIT_FN); }
void psp_func_0005C044() { psp_body_0005BB50(LIST_JOIN_WAIT_FN); }
// The common end of the step: it takes down the frame that LIST_STEP entered.
void psp_func_0005C04C() {
    psp_frame_leave(STEP_FRAME, 1, STEP_S0, STEP_RA);
    psp_return();
}

void psp_body_0005BB50(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == LIST_STEP) {
        const uint32_t obj = r[PSP_A0];
        psp_frame_enter(STEP_FRAME, 1, STEP_S0, STEP_RA);
        r[PSP_S0] = obj;
        // The pad words are copied into the frame so that all arms of this step see the same
        // input, and browsing can blank it without touching the globals.
        psp_write32(r[PSP_SP] + STEP_REPEAT, psp_read32(sys::globals::PAD_REPEAT));
        psp_write32(r[PSP_SP] + STEP_PRESSED, psp_read32(sys::globals::PAD_PRESSED));
        const uint32_t state = psp_read32(obj + MENU_STATE);
        // A state past the end of the table gives target 0, which just leaves the step.
        const uint32_t target = state < LIST_STATES ? psp_read32(LIST_STATE_TABLE + 4 * state) : 0;
        switch (target) {
        case LIST_OPEN_FN: case LIST_BROWSE_FN: case LIST_SCROLL_FN: case LIST_CLOSE_FN:
        case LIST_LEAVE_WAIT_FN: case LIST_JOIN_WAIT_FN: case LIST_JOIN_CHECK: case LIST_BY_DIRECTION:
        case LIST_SCROLL_START: case LIST_IDLE:
            entry = target;
            break;
        case 0: case LIST_RETURN: psp_func_0005C04C(); return;
        // A table address that is not one of the arms is dispatched with the frame still entered,
        // as nothing here leaves it afterwards.
        default: psp_dispatch(target); return;
        }
    }
    // An arm that sets entry and continues passes control to another arm in the same step; one
    // that breaks ends the step.
    for (;;) {
        const uint32_t obj = r[PSP_S0], sp = r[PSP_SP];
        PspCallSites c{entry};
        switch (entry) {
        case LIST_OPEN_FN:
            if (set_slot(c, obj, 1, psp_read16(obj + LIST_FRAME_ELEMENTS), 0,
                         psp_read16(obj + LIST_FRAME_ELEMENTS + 2)))
                return;
            if (focus(c, obj, psp_read32(obj + TITLE_PART))) return;
            if (reflag(c, obj, 0, 0, 1)) return;
            // The chosen host is the one two places after the cursor, shown in the third row.
            // Starting at 13 therefore opens the list with host 0 chosen.
            psp_write32(obj + CURSOR, 13);
            psp_write32(obj + SCROLL_FRAMES, 0);
            psp_write32(obj + IDLE_FRAMES, 0);
            if (row_refresh(c, obj)) return;
            if (set_level(c, obj, 1, LIST_BROWSE)) return;
            break;
        case LIST_BROWSE_FN: {
            bool blocked = false;
            if (busy(c, obj, 1, &blocked)) return;
            if (blocked) {
                // With both words cleared the step falls through to LIST_IDLE, so the periodic
                // refresh keeps counting while input is blocked.
                psp_write32(sp + STEP_PRESSED, 0);
                psp_write32(sp + STEP_REPEAT, 0);
            }
            const uint32_t pressed = psp_read32(sp + STEP_PRESSED);
            if ((pressed & (PAD_CIRCLE | PAD_CROSS)) == 0) {
                entry = LIST_BY_DIRECTION;
                continue;
            }
            // Cross takes precedence when both buttons are pressed; circle alone leads to the join
            // check.
            if (!(pressed & PAD_CROSS)) {
                entry = LIST_JOIN_CHECK;
                continue;
            }
            // The -1 marks the list as cancelled for LIST_CLOSE_FN. It is no valid host index, so
            // the rows must not be refreshed until opening sets the cursor again.
            psp_write32(obj + CURSOR, 0xFFFFFFFFu);
            if (cue(c, CUE_CANCEL)) return;
            if (link_call(c, multiplayer_adhoc::LEAVE_GROUP)) return;
            if (set_level(c, obj, 1, LIST_LEAVE_WAIT)) return;
            break;
        }
        case LIST_JOIN_CHECK: {
            const uint32_t cursor = psp_read32(obj + CURSOR);
            // Two places on with wrapping: cursor 12 gives host 14, 13 gives 0 and 14 gives 1.
            const uint32_t index = cursor + 2 < HOST_RING ? cursor + 2 : cursor - 13;
            const uint32_t host = multiplayer_adhoc::globals::LINK_HOSTS + multiplayer_adhoc::host_record::SIZE * index;
            bool found = false;
            if (peer_listed(c, host + multiplayer_adhoc::host_record::MAC, &found)) return;
            // Unless the record is in state 2 the button has no effect, whatever the peer list
            // said.
            if (psp_read32(host + multiplayer_adhoc::host_record::STATE) != 2) break;
            if (found && psp_read32(host + multiplayer_adhoc::host_record::HELLO_HOST_STATE) == 2) {
                if (cue(c, CUE_CONFIRM)) return;
                if (link_call(c, multiplayer_adhoc::JOIN_HOST, index)) return;
                if (set_level(c, obj, 1, LIST_JOIN_WAIT)) return;
            } else {
                // The host is no longer in the peer list or no longer reports state 2, so its
                // record is removed and the rows are redrawn at once. The player stays in the
                // list.
                psp_set_args8(multiplayer_adhoc::globals::ADHOC_LINK, index, 0);
                if (psp_call_next(multiplayer_adhoc::REMOVE_HOST, c)) return;
                if (row_refresh(c, obj)) return;
                psp_write32(obj + IDLE_FRAMES, 0);
            }
            break;
        }
        case LIST_BY_DIRECTION: {
            const uint32_t repeat = psp_read32(sp + STEP_REPEAT);
            entry = (repeat & (PAD_LEFT | PAD_RIGHT)) ? LIST_SCROLL_START : LIST_IDLE;
            continue;
        }
        case LIST_SCROLL_START: {
            // Left wins if both directions are held.
            const bool left = (psp_read32(sp + STEP_REPEAT) & PAD_LEFT) != 0;
            const int32_t cursor = (int32_t)psp_read32(obj + CURSOR);
            int32_t moved = left ? cursor - 1 : cursor + 1;
            // Left from 0 goes to 14, and right from 14 goes to 0.
            if (left && moved < 0) moved = 14;
            if (!left && moved >= (int32_t)HOST_RING) moved = 0;
            psp_write32(obj + CURSOR, (uint32_t)moved);
            psp_write32(obj + SCROLL_FRAMES, 17);
            // The cursor has already moved, but the rows change later: on the first scroll step
            // for left, on the thirteenth for right. Both fall within the 17 steps of the scroll.
            psp_write16(obj + REFRESH_DELAY, left ? 0 : 12);
            if (set_slot(c, obj, 1, psp_read16(obj + LIST_FRAME_ELEMENTS + 4), left ? 1 : 0,
                         psp_read16(obj + LIST_FRAME_ELEMENTS + 2)))
                return;
            if (cue(c, CUE_CURSOR)) return;
            if (set_level(c, obj, 1, LIST_SCROLL)) return;
            break;
        }
        case LIST_IDLE: {
            const int32_t n = (int32_t)psp_read32(obj + IDLE_FRAMES);
            psp_write32(obj + IDLE_FRAMES, (uint32_t)(n + 1));
            // The count is tested before its increase, so after a reset 61 steps pass and the 62nd
            // redraws the rows, picking up changes in the host records.
            if (n >= 61) {
                if (row_refresh(c, obj)) return;
                psp_write32(obj + IDLE_FRAMES, 0);
            }
            break;
        }
        case LIST_SCROLL_FN: {
            // Read as signed, because -1 means that this scroll has already done its refresh.
            const int32_t k = (int16_t)psp_read16(obj + REFRESH_DELAY);
            if (k > 0) {
                psp_write16(obj + REFRESH_DELAY, (uint32_t)(k - 1));
            } else if (k == 0) {
                if (row_refresh(c, obj)) return;
                // Stored as 0xFFFF, which reads back as -1, so the remaining scroll steps skip
                // both branches.
                psp_write16(obj + REFRESH_DELAY, 0xFFFF);
            }
            const int32_t left = (int32_t)psp_read32(obj + SCROLL_FRAMES) - 1;
            psp_write32(obj + SCROLL_FRAMES, (uint32_t)left);
            // A start value of 17 makes the 17th step the last. Clearing the idle count gives the
            // next periodic refresh its full wait.
            if (left <= 0) {
                psp_write32(obj + IDLE_FRAMES, 0);
                if (set_level(c, obj, 1, LIST_BROWSE)) return;
            }
            break;
        }
        case LIST_CLOSE_FN: {
            psp_set_args8(psp_read32(obj + ui_screens::menu_screen::LAYERS), s16_at(obj + LIST_FRAME_ELEMENTS + 6));
            if (psp_call_next(ui_layers::ELEMENT_SETTLED, c)) return;
            // While the closing animation runs the state stays the same, and the test is repeated
            // on the next step.
            if (psp_v0() == 0) break;
            // A cancelled list goes back to the lobby menu; otherwise the guest's entry is set up
            // first, then the link mode, and the screen exit comes last.
            if ((int32_t)psp_read32(obj + CURSOR) == -1) {
                psp_write32(data_progress::globals::SCRIPT_VAR_189, 0);
                if (set_level(c, obj, 0, PHASE_MENU)) return;
                break;
            }
            const uint32_t page = psp_read32(obj + ui_screens::menu_screen::PAGE);
            psp_set_args8(obj);
            if (psp_call_fn_next(psp_func_0005B8D4, c)) return;
            psp_set_args8(data_progress::globals::PROGRESS_MODEL, 2);
            if (psp_call_next(data_progress::SET_LINK_MODE, c)) return;
            psp_set_args8(page, 1, 0);
            if (psp_call_next(ui_screens::SCREEN_EXIT, c)) return;
            break;
        }
        case LIST_LEAVE_WAIT_FN:
            // After a cancel the list stays as it is until the link's job word is back to 0; only
            // then does the closing animation start.
            if (psp_read32(multiplayer_adhoc::globals::ADHOC_LINK) != 0) break;
            if (list_closing_look(c, obj)) return;
            if (set_level(c, obj, 1, LIST_CLOSE)) return;
            break;
        case LIST_JOIN_WAIT_FN:
            // The called function takes the object from a0, not from s0 as the arms here do.
            psp_set_args8(obj);
            if (psp_call_fn_next(psp_func_0005B9D4, c)) return;
            break;
        default: break;
        }
        break;
    }
    // Reached when an arm has finished. The early returns above skip it and leave the frame in
    // place.
    psp_func_0005C04C();
}
