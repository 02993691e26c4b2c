// The scene's seven states: waiting for the data files, loading and
// waiting for the per-play files, waiting for the graphics and the
// controller's files, the start behind the fade-in, the running play, the
// fade-out, and the end of play with the results hand-over.
//
// Every state routine is entered by the update's jump with its 32-byte
// frame in place and s0 = scene, and leaves through the shared tail.
#include "guest/play/scene/scene.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace {

// State 4 compares the second dialog status with this value; a match lets it go on to the end
// test.
constexpr uint32_t kDialogGone = 0x80110005;

// Only the missing flag counts here, and only the value 1; the alternate error flag is not
// consulted by these states.
bool file_error() { return psp_read8(files_manager::globals::FILE_MANAGER_MISSING_FLAG) == 1; }

// Sets the scene's next state. Like the other helpers here it returns true when the caller must
// return at once, in which case the body is entered again at the address given as ret.
bool change(uint32_t state, uint32_t ret) {
    psp_set_args(psp_cpu.gpr[PSP_S0], 0, state);
    return psp_call_ret(inlined::STEP5_SET, ret);
}
// Sends one numbered event to the scene. State 1 sends 0 to 2, state 3 sends 3, states 4 and 5
// send 4 to 6, and state 6 sends 7.
bool event(uint32_t code, uint32_t ret) {
    psp_set_args(psp_cpu.gpr[PSP_S0], code);
    return psp_call_fn_ret(psp_func_00027418, ret);
}
bool close_notice(uint32_t ret) {
    psp_set_args(data_progress::globals::NOTICE_PANEL);
    return psp_call_ret(data_progress::CLOSE_NOTICE, ret);
}
bool scene_call(psp_fn fn, uint32_t ret) {
    psp_set_args(psp_cpu.gpr[PSP_S0]);
    return psp_call_fn_ret(fn, ret);
}

} // namespace

// Each state routine is one body; its further entries resume it after a
// call (v0 = the call's result) or at a branch target, with s0 = scene, s1
// = the key counter in state 2, and the update's frame in place.

// ---- state 0: the set-up's data files --------------------------------------------------
static void psp_body_00027970(uint32_t at) {
    switch (at) {
    case 0x27970:
        if (scene_call(psp_func_00027148, 0x27978)) return;
        [[fallthrough]];
    case 0x27978:
        // A zero answer means not ready: the state is left unchanged, so the same test is made at
        // the next update.
        if (psp_v0() == 0) break;
        if (!file_error()) goto load;
        if (close_notice(0x2799C)) return;
        [[fallthrough]];
    case 0x2799C:
        if (change(6, 0x279AC)) return;
        [[fallthrough]];
    case 0x279AC:
        break;
    case 0x279B4:
    load:
        // From here on psp_func_000273B0 is owed one call. It is made on the error paths of states
        // 1 and 2, or in state 3 when the play starts; the error path above does not need it.
        if (scene_call(psp_func_000271E8, 0x279BC)) return;
        [[fallthrough]];
    case 0x279BC:
        if (change(1, 0x279CC)) return;
        [[fallthrough]];
    case 0x279CC:
        break;
    default:
        psp_unresumable_entry(at);
    }
    // Each break in the switch ends here, in the shared tail that closes the update's frame.
    psp_func_00027DFC();
}

// ---- state 1: the per-play files ---------------------------------------------------------
static void psp_body_000279D4(uint32_t at) {
    switch (at) {
    case 0x279D4:
        if (scene_call(psp_func_000272BC, 0x279DC)) return;
        [[fallthrough]];
    case 0x279DC:
        if (psp_v0() == 0) break;
        // The error is tested only after the wait is over, so a missing file does not cut the
        // loading short.
        if (!file_error()) goto events;
        if (scene_call(psp_func_000273B0, 0x27A00)) return;
        [[fallthrough]];
    case 0x27A00:
        if (close_notice(0x27A0C)) return;
        [[fallthrough]];
    case 0x27A0C:
        if (change(6, 0x27A1C)) return;
        [[fallthrough]];
    case 0x27A1C:
        break;
    case 0x27A24:
    events:
        if (event(0, 0x27A2C)) return;
        [[fallthrough]];
    case 0x27A2C:
        if (event(1, 0x27A38)) return;
        [[fallthrough]];
    case 0x27A38:
        if (event(2, 0x27A44)) return;
        [[fallthrough]];
    case 0x27A44:
        if (change(2, 0x27A54)) return;
        [[fallthrough]];
    case 0x27A54:
        break;
    default:
        psp_unresumable_entry(at);
    }
    psp_func_00027DFC();
}

// ---- state 2: the layer bundles and the controller's eleven requests -------------------
static void psp_body_00027A5C(uint32_t at) {
    switch (at) {
    case 0x27A5C:
        psp_set_args(gfx_bundles::globals::LAYER_TABLE);
        if (psp_call_ret(gfx_bundles::LAYER_TABLE_LOAD_STEP, 0x27A68)) return;
        [[fallthrough]];
    case 0x27A68:
        // The answer 1 means that layers are still loading, so the state waits.
        if (psp_v0() == 1) break;
        psp_cpu.gpr[PSP_S1] = 0;
        // The loop runs the shared tail itself. This path therefore returns and must not break, or
        // the tail would run twice.
        psp_func_00027A80();
        return;
    default:
        psp_unresumable_entry(at);
    }
    psp_func_00027DFC();
}

// The controller starts with a row of file keys, one word each. The counter in s1 picks one: 3
// reads 12 bytes into the controller.
static uint32_t controller_key() {
    const uint32_t* r = psp_cpu.gpr;
    return psp_read32(r[PSP_S0] + GS_CONTROLLER + 4 * (r[PSP_S1] & 0xFFFF));
}

// Checks the controller's eleven keys and then decides between waiting, ending and starting.
// Setting at and using continue is a jump to another step, while a break leaves the switch for the
// shared tail.
static void psp_body_00027A80(uint32_t at) {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        switch (at) {
        case 0x27A80:
            // The keys 0 to 10 are done, so control goes on to the checks after the loop.
            if ((r[PSP_S1] & 0xFFFF) >= 11) {
                at = 0x27AE0;
                continue;
            }
            psp_set_args(files_manager::globals::FILE_MANAGER, controller_key());
            if (psp_call_ret(files_manager::IS_LISTED, 0x27A90)) return;
            [[fallthrough]];
        case 0x27A90:
            // A key the file manager does not list needs no waiting and is passed over.
            if (psp_v0() == 0) {
                at = 0x27AB4;
                continue;
            }
            psp_set_args(files_manager::globals::FILE_MANAGER, controller_key());
            if (psp_call_ret(files_manager::STATUS_NOTE_MISSING, 0x27AA4)) return;
            [[fallthrough]];
        case 0x27AA4:
            // One listed file with a status other than 1 ends the pass for this update. The next
            // update enters state 2 from its top, where the counter is set back to 0, so the keys
            // are all tested again.
            if (psp_v0() != 1) {
                psp_func_00027DFC();
                return;
            }
            [[fallthrough]];
        case 0x27AB4:
            // The step is stored before the preemption check, and s1 is the only thing the loop
            // carries from one key to the next.
            r[PSP_S1] = (r[PSP_S1] + 1) & 0xFFFF;
            psp_preempt_check();
            at = 0x27A80;
            continue;
        case 0x27AE0:
            // With this bit still set in the cache's load flags the state waits, even though the
            // eleven keys have passed.
            if ((psp_read8(files_cache::globals::LOAD_FLAGS) & 2) != 0) break;
            if (!file_error()) {
                at = 0x27B20;
                continue;
            }
            // The error path makes the call owed since state 0, closes the notice and ends the
            // play without passing through states 3 to 5.
            if (scene_call(psp_func_000273B0, 0x27AFC)) return;
            [[fallthrough]];
        case 0x27AFC:
            if (close_notice(0x27B08)) return;
            [[fallthrough]];
        case 0x27B08:
            if (change(6, 0x27B18)) return;
            [[fallthrough]];
        case 0x27B18:
            break;
        case 0x27B20:
            // State 3 makes the same call and closes the notice itself, so neither is done here.
            if (change(3, 0x27B2C)) return;
            [[fallthrough]];
        case 0x27B2C:
            break;
        default:
            psp_unresumable_entry(at);
        }
        psp_func_00027DFC();
        return;
    }
}

// ---- state 3: the start -------------------------------------------------------------------
static void psp_body_00027B34(uint32_t at) {
    switch (at) {
    case 0x27B34:
        if (event(3, 0x27B40)) return;
        [[fallthrough]];
    case 0x27B40:
        if (scene_call(psp_func_000273B0, 0x27B48)) return;
        [[fallthrough]];
    case 0x27B48:
        psp_set_args(sys::globals::FADER, 0, 1);
        if (psp_call_ret(sys::FADE_IN, 0x27B60)) return;
        [[fallthrough]];
    case 0x27B60:
        if (close_notice(0x27B6C)) return;
        [[fallthrough]];
    case 0x27B6C:
        if (change(4, 0x27B7C)) return;
        [[fallthrough]];
    case 0x27B7C:
        break;
    default:
        psp_unresumable_entry(at);
    }
    psp_func_00027DFC();
}

// ---- state 4: the play running -------------------------------------------------------------
static void psp_body_00027B84(uint32_t at) {
    const uint32_t scene = psp_cpu.gpr[PSP_S0];
    // Declared before the switch because C++ does not let a case label jump past an initialised
    // variable.
    uint32_t b = 0;
    switch (at) {
    case 0x27B84:
        if (event(4, 0x27B90)) return;
        [[fallthrough]];
    case 0x27B90:
        if (event(5, 0x27B9C)) return;
        [[fallthrough]];
    case 0x27B9C:
        if (event(6, 0x27BAC)) return;
        [[fallthrough]];
    case 0x27BAC:
        // The dialog matters only to a play that opened at least one of the two data files;
        // without them the end test comes directly.
        if (psp_read32(scene + GS_PRIMARY_FILE) == 0 && psp_read32(scene + GS_SELECTION_FILE) == 0) goto end_test;
        [[fallthrough]];
    case 0x27BC4:
        psp_set_args(ui_dialogs::globals::MESSAGE_DIALOG);
        if (psp_call_ret(ui_dialogs::MSG_DIALOG_STATUS, 0x27BD8)) return;
        [[fallthrough]];
    case 0x27BD8:
        // Status 0 means there is no dialog to wait for.
        if (psp_v0() == 0) goto end_test;
        psp_set_args(ui_dialogs::globals::MESSAGE_DIALOG);
        if (psp_call_ret(ui_dialogs::MSG_DIALOG_STATUS, 0x27BE8)) return;
        [[fallthrough]];
    case 0x27BE8:
        // While the dialog is up, the run state is held at 6 and the end test is left out for this
        // update. Once the status becomes 0 or kDialogGone, the test below sees that 6.
        if (psp_v0() != kDialogGone) {
            psp_write8(sc_context() + play_context::play_context::STATE + play_context::play_state_record::RUN_STATE,
                       6);
            break;
        }
        [[fallthrough]];
    case 0x27C0C:
    end_test:
        b = psp_read8(sc_context() + play_context::play_context::STATE + play_context::play_state_record::RUN_STATE);
        // Run state 7 ends the play by itself, but 6 ends it only together with a missing file.
        // With 6 and no file error the play stays in state 4.
        if (b != 7 && !(file_error() && b == 6)) break;
        [[fallthrough]];
    case 0x27C48:
        psp_set_args(sys::globals::FADER, 0, 1);
        if (psp_call_ret(sys::FADE_OUT, 0x27C5C)) return;
        [[fallthrough]];
    case 0x27C5C:
        // State 5 waits for the fade started just above.
        if (change(5, 0x27C6C)) return;
        [[fallthrough]];
    case 0x27C6C:
        break;
    default:
        psp_unresumable_entry(at);
    }
    psp_func_00027DFC();
}

// ---- state 5: fading out ---------------------------------------------------------------------
static void psp_body_00027C74(uint32_t at) {
    switch (at) {
    case 0x27C74:
        // As long as this fader bit is set the state stays at 5. When it is clear the change to 6
        // is made first, and the events are still sent one last time in the same update.
        if ((psp_read32(sys::globals::FADER) & 2) != 0) goto events;
        if (change(6, 0x27C9C)) return;
        [[fallthrough]];
    case 0x27C9C:
    case 0x27CA0:
    events:
        if (event(4, 0x27CA8)) return;
        [[fallthrough]];
    case 0x27CA8:
        if (event(5, 0x27CB4)) return;
        [[fallthrough]];
    case 0x27CB4:
        if (event(6, 0x27CC0)) return;
        [[fallthrough]];
    case 0x27CC0:
        break;
    default:
        psp_unresumable_entry(at);
    }
    psp_func_00027DFC();
}

// ---- state 6: end of play ---------------------------------------------------------------------
static void psp_body_00027CC8(uint32_t at) {
    const uint32_t scene = psp_cpu.gpr[PSP_S0];
    uint32_t m = 0, flow = 0, game = 0;
    switch (at) {
    case 0x27CC8:
        m = psp_read8(sc_context() + play_context::play_context::STATE + play_context::play_state_record::PLAY_STATE);
        // Modes 1 and 2 collect the results of the linked players. The others go on to the flow
        // test, which stores only the own slot, and only for flow 3 or 4.
        if (m != 1 && m != 2) goto flow_test;
        [[fallthrough]];
    case 0x27D0C:
        // The mode is read again instead of taken from m, because an entry at this address starts
        // with m at 0.
        if (psp_read8(sc_context() + play_context::play_context::STATE + play_context::play_state_record::PLAY_STATE) ==
            1)
            psp_write32(multiplayer_adhoc::globals::RECEIVER_A, 0);
        [[fallthrough]];
    case 0x27D24:
        if (psp_call_fn_ret(psp_func_000276EC, 0x27D2C)) return;
        [[fallthrough]];
    case 0x27D2C:
        goto hand_over;
    case 0x27D34:
    flow_test:
        flow = psp_read32(flow::globals::PLAY_MODE);
        if (flow != 4 && flow != 3) goto hand_over;
        [[fallthrough]];
    case 0x27D4C:
        if (psp_call_fn_ret(psp_func_000275E0, 0x27D54)) return;
        [[fallthrough]];
    case 0x27D54:
    hand_over:
        // The three ways through the mode and flow tests meet here, so the hand-over runs in each
        // of them.
        if (psp_call_fn_ret(psp_func_000274F0, 0x27D5C)) return;
        [[fallthrough]];
    case 0x27D5C:
        if (event(7, 0x27D68)) return;
        [[fallthrough]];
    case 0x27D68:
        // Archive slots were opened only if one of these flags is set, so otherwise there is
        // nothing to close, and the purge is passed over too.
        if (psp_read32(scene + GS_PRIMARY_FILE) == 0 && psp_read32(scene + GS_SELECTION_FILE) == 0)
            goto file76;
        [[fallthrough]];
    case 0x27D80:
        psp_set_args(data_tables::globals::GAME_DATABASE);
        if (psp_call_ret(data_tables::CLOSE_ARCHIVE_SLOTS, 0x27D88)) return;
        [[fallthrough]];
    case 0x27D88:
        // The file cache is purged only after a missing file.
        if (!file_error()) goto file76;
        psp_set_args(files_cache::globals::FILE_CACHE, 1);
        if (psp_call_ret(files_cache::PURGE, 0x27DA8)) return;
        [[fallthrough]];
    case 0x27DA8:
    case 0x27DAC:
    file76:
        // The slot 6 file is released only when the selection had no data file of its own.
        if (psp_read32(scene + GS_SELECTION_FILE) != 0) goto graphics;
        psp_set_args(data_tables::globals::GAME_DATABASE);
        if (psp_call_ret(data_tables::RELEASE_SLOT6_FILE, 0x27DBC)) return;
        [[fallthrough]];
    case 0x27DBC:
    graphics:
        psp_set_args(data_tables::globals::GAME_DATABASE);
        // Reached on each path, whatever files the play had opened.
        if (psp_call_ret(data_tables::RELEASE_PLAY_CACHED_FILES, 0x27DC4)) return;
        [[fallthrough]];
    case 0x27DC4:
        game = psp_read32(shell::globals::PREVIOUS_ID);
        // Scene 7 is requested only when the previous id is 3, 5, 7 or 10; for other ids this
        // routine makes no request.
        if (game != 3 && game != 5 && game != 7 && game != 10) break;
        [[fallthrough]];
    case 0x27DF4:
        psp_set_args(shell::globals::SCENE_HOLDER, 7);
        // The request returns straight into the shared tail.
        if (psp_call_ret(shell::REQUEST_SCENE, 0x27DFC)) return;
        break;
    default:
        psp_unresumable_entry(at);
    }
    psp_func_00027DFC();
}


// ---- the state routines' entries ------------------------------------------------------------
void psp_func_00027970() { psp_body_00027970(0x27970); }
void psp_at_00027978() { psp_body_00027970(0x27978); }
void psp_at_0002799C() { psp_body_00027970(0x2799C); }
void psp_at_000279AC() { psp_body_00027970(0x279AC); }
void psp_at_000279B4() { psp_body_00027970(0x279B4); }
void psp_at_000279BC() { psp_body_00027970(0x279BC); }
void psp_at_000279CC() { psp_body_00027970(0x279CC); }
void psp_func_000279D4() { psp_body_000279D4(0x279D4); }
void psp_at_000279DC() { psp_body_000279D4(0x279DC); }
void psp_at_00027A00() { psp_body_000279D4(0x27A00); }
void psp_at_00027A0C() { psp_body_000279D4(0x27A0C); }
void psp_at_00027A1C() { psp_body_000279D4(0x27A1C); }
void psp_at_00027A24() { psp_body_000279D4(0x27A24); }
void psp_at_00027A2C() { psp_body_000279D4(0x27A2C); }
void psp_at_00027A38() { psp_body_000279D4(0x27A38); }
void psp_at_00027A44() { psp_body_000279D4(0x27A44); }
void psp_at_00027A54() { psp_body_000279D4(0x27A54); }
void psp_func_00027A5C() { psp_body_00027A5C(0x27A5C); }
void psp_at_00027A68() { psp_body_00027A5C(0x27A68); }
void psp_func_00027A80() { psp_body_00027A80(0x27A80); }
void psp_at_00027A90() { psp_body_00027A80(0x27A90); }
void psp_at_00027AA4() { psp_body_00027A80(0x27AA4); }
void psp_at_00027AB4() { psp_body_00027A80(0x27AB4); }
void psp_at_00027AE0() { psp_body_00027A80(0x27AE0); }
void psp_at_00027AFC() { psp_body_00027A80(0x27AFC); }
void psp_at_00027B08() { psp_body_00027A80(0x27B08); }
void psp_at_00027B18() { psp_body_00027A80(0x27B18); }
void psp_at_00027B20() { psp_body_00027A80(0x27B20); }
void psp_at_00027B2C() { psp_body_00027A80(0x27B2C); }
void psp_func_00027B34() { psp_body_00027B34(0x27B34); }
void psp_at_00027B40() { psp_body_00027B34(0x27B40); }
void psp_at_00027B48() { psp_body_00027B34(0x27B48); }
void psp_at_00027B60() { psp_body_00027B34(0x27B60); }
void psp_at_00027B6C() { psp_body_00027B34(0x27B6C); }
void psp_at_00027B7C() { psp_body_00027B34(0x27B7C); }
void psp_func_00027B84() { psp_body_00027B84(0x27B84); }
void psp_at_00027B90() { psp_body_00027B84(0x27B90); }
void psp_at_00027B9C() { psp_body_00027B84(0x27B9C); }
void psp_at_00027BAC() { psp_body_00027B84(0x27BAC); }
void psp_at_00027BC4() { psp_body_00027B84(0x27BC4); }
void psp_at_00027BD8() { psp_body_00027B84(0x27BD8); }
void psp_at_00027BE8() { psp_body_00027B84(0x27BE8); }
void psp_at_00027C0C() { psp_body_00027B84(0x27C0C); }
void psp_at_00027C48() { psp_body_00027B84(0x27C48); }
void psp_at_00027C5C() { psp_body_00027B84(0x27C5C); }
void psp_at_00027C6C() { psp_body_00027B84(0x27C6C); }
void psp_func_00027C74() { psp_body_00027C74(0x27C74); }
void psp_at_00027C9C() { psp_body_00027C74(0x27C9C); }
// This address and 0x27C9C share one step, as do other neighbouring pairs of labels in these
// bodies.
void psp_at_00027CA0() { psp_body_00027C74(0x27CA0); }
void psp_at_00027CA8() { psp_body_00027C74(0x27CA8); }
void psp_at_00027CB4() { psp_body_00027C74(0x27CB4); }
void psp_at_00027CC0() { psp_body_00027C74(0x27CC0); }
void psp_func_00027CC8() { psp_body_00027CC8(0x27CC8); }
void psp_at_00027D0C() { psp_body_00027CC8(0x27D0C); }
void psp_at_00027D24() { psp_body_00027CC8(0x27D24); }
void psp_at_00027D2C() { psp_body_00027CC8(0x27D2C); }
void psp_at_00027D34() { psp_body_00027CC8(0x27D34); }
void psp_at_00027D4C() { psp_body_00027CC8(0x27D4C); }
void psp_at_00027D54() { psp_body_00027CC8(0x27D54); }
void psp_at_00027D5C() { psp_body_00027CC8(0x27D5C); }
void psp_at_00027D68() { psp_body_00027CC8(0x27D68); }
void psp_at_00027D80() { psp_body_00027CC8(0x27D80); }
void psp_at_00027D88() { psp_body_00027CC8(0x27D88); }
void psp_at_00027DA8() { psp_body_00027CC8(0x27DA8); }
void psp_at_00027DAC() { psp_body_00027CC8(0x27DAC); }
void psp_at_00027DBC() { psp_body_00027CC8(0x27DBC); }
void psp_at_00027DC4() { psp_body_00027CC8(0x27DC4); }
void psp_at_00027DF4() { psp_body_00027CC8(0x27DF4); }

// ---- results hand-over (leaf) ---------------------------------------------------------------
void psp_func_000274F0() {
    const uint32_t P = sc_context(), R = P + play_context::play_context::STATE,
                   G = data_progress::globals::SCRIPT_VAR_0;
    // A play with a sub-state leaves the script variables as they were.
    if (psp_read8(R + play_context::play_state_record::SUB_STATE) != 0) return psp_return();
    const auto s16 = [R](uint32_t o) { return psp_s16(psp_read16(R + o)); };
    psp_write32(G + 360, s16(306));
    psp_write32(G + 364, s16(308));
    psp_write32(G + 368, s16(296));
    psp_write32(G + 372, s16(294));
    psp_write32(G + 376, s16(292));
    // The only value that is a sum: two halfword counters are handed over as one.
    psp_write32(G + 380, s16(288) + s16(290));
    psp_write32(G + 384, psp_read32(R + 284));
    psp_write32(G + 388, psp_read32(R + 280));
    // A pause value of 3 hands over 0 in place of the word at R + 276, sets ONE_STAGE and skips
    // the adjustments below.
    if (psp_read32(R + play_context::play_state_record::PAUSE) == 3) {
        psp_write32(G + 392, 0);
        psp_write32(data_progress::globals::ONE_STAGE, 1);
        return psp_return();
    }
    const uint32_t v = psp_read32(R + 276);
    psp_write32(G + 392, v);
    // The comparison is signed, so a negative value also ends here; the adjustments need 17 or
    // more.
    if ((int32_t)v < 17) return psp_return();
    const int32_t x = (int16_t)psp_read16(P + 236);
    // The option copied from progress offset 0x3A replaces the counter stored above with 1 when it
    // lies from 37 to 93. At 50 the word becomes 1; at 94, the value the option limit writes, it
    // keeps the counter.
    if (36 < x && x < 94) psp_write32(G + 360, 1);
    const int32_t y = (int16_t)psp_read16(P + 240);
    // The same rule for the option copied from 0x3E, applied to the second word.
    if (36 < y && y < 94) psp_write32(G + 364, 1);
    psp_return();
}

// ---- own-slot store (leaf) ----------------------------------------------------------------------
void psp_func_000275E0() {
    const uint32_t own = psp_read32(data_progress::globals::PLAY_RECORD), P = sc_context();
    // The slot number scales an address, so it is tested before any store.
    if (own >= 4) {
        sc_guard(SC_GUARD_OWN_SLOT, "an own slot past slot 3; own-slot record not stored");
        return psp_return();
    }
    const uint32_t B = data_progress::globals::PLAY_RECORD + data_progress::link_player_block::SLOT_SIZE * own;
    psp_write32(B + 224, psp_read32(P + play_context::play_context::STATE + 280));
    psp_write32(B + 220, psp_read32(P + play_context::play_context::CONFIG_SELECTION_VARIANT));
    psp_write32(B + 216, psp_read32(P + play_context::play_context::CONFIG_RECORD_KEY));
    psp_return();
}

// ---- linked-play results ------------------------------------------------------------------------
//
// Frame (32 bytes): s0-s5 at +0..+20, ra at +24. The loop 0x2776C runs with
// s0 = the player (8 bits), s1 = the player count, s2 = the own slot
// record, s3 = the PlayStateRecord, and ends at the epilogue 0x27900.
void psp_func_000276EC() {
    uint32_t* r = psp_cpu.gpr;
    int32_t n = (int32_t)psp_read32(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::LINK_SLOTS);
    // The count is taken as signed, so zero and negative counts return here. This and the own-slot
    // return come before the frame is entered.
    if (n <= 0) return psp_return();
    const uint32_t P = sc_context(), own = psp_read32(P + play_context::play_context::CONFIG_OWN_SLOT);
    if (own >= 4) {
        sc_guard(SC_GUARD_OWN_SLOT, "an own slot past slot 3; linked-play results not collected");
        return psp_return();
    }
    if (n > 4) {
        sc_guard(SC_GUARD_PLAYERS, "a linked-play player count above 4; only four players collected");
        n = 4;
    }
    psp_frame_enter(32, 6, 0, 24);
    r[PSP_S0] = 0;
    r[PSP_S1] = (uint32_t)n;
    r[PSP_S2] = data_progress::globals::PLAY_RECORD + data_progress::link_player_block::SLOT_SIZE * own;
    r[PSP_S3] = P + play_context::play_context::STATE;
    psp_func_0002776C();
}

// v0 = the presence answer at 0x27774; 0x278E8 steps to the next player and
// 0x278EC tests the loop, both with the loop's registers in place.
static void psp_body_0002776C(uint32_t at) {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        switch (at) {
        case 0x2776C:
        case 0x278EC:
            // The counter is compared as a signed byte; the caller has capped the count at 4, so
            // it stays far below the range where the sign would matter.
            if ((int32_t)(int8_t)r[PSP_S0] >= (int32_t)r[PSP_S1]) {
                psp_at_00027900();
                return;
            }
            psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, r[PSP_S0] & 0xFF);
            if (psp_call_ret(multiplayer_adhoc::PLAYER_PRESENT, 0x27774)) return;
            [[fallthrough]];
        case 0x27774: {
            const uint32_t p = r[PSP_S0] & 0xFF;
            const uint32_t present = psp_v0();
            const uint32_t k = psp_read8(r[PSP_S3] + play_context::play_state_record::VARIANT_BYTES + p);
            // The variant byte selects one of four blocks of 32 bytes, starting at 400, 432, 464
            // and 496 from SCRIPT_VAR_0. A larger value skips the player's stores, the rank
            // included.
            if (k <= 3) {
                const uint32_t rec = r[PSP_S2] + 156 * p, D = data_progress::globals::SCRIPT_VAR_0 + 400 + 32 * k;
                psp_write32(D + 0, psp_read32(rec + 224));
                psp_write32(D + 4, psp_read32(rec + 228));
                psp_write32(D + 8, psp_read32(rec + 232));
                for (uint32_t o = 12; o <= 24; o += 4) psp_write32(D + o, 0);
                // The last word marks an absent player with 1. The result words above are copied
                // in either case, so a reader has to look at this mark.
                psp_write32(D + 28, present == 0 ? 1 : 0);
                // The rank is filed under the player number, not under the variant that selected
                // the block above.
                psp_write16(data_progress::globals::PLAY_RECORD + data_progress::play_setup_record::SLOT_RANKS + 2 * p,
                            psp_read32(rec + 248));
            }
        }
            [[fallthrough]];
        case 0x278E8:
            r[PSP_S0] = (r[PSP_S0] + 1) & 0xFF;
            psp_preempt_check();
            // Goes back to the loop test, which shares its code with the first entry at 0x2776C.
            at = 0x278EC;
            continue;
        default:
            psp_unresumable_entry(at);
        }
    }
}

void psp_func_0002776C() { psp_body_0002776C(0x2776C); }
void psp_at_00027774() { psp_body_0002776C(0x27774); }
void psp_at_000278E8() { psp_body_0002776C(0x278E8); }
void psp_at_000278EC() { psp_body_0002776C(0x278EC); }

// The common epilogue; its sizes must match the frame entered in psp_func_000276EC.
void psp_at_00027900() {
    psp_frame_leave(32, 6, 0, 24);
    psp_return();
}
