// The party map scene: the object with its owned map manager, the draw, the
// flow controller's step back into the party-move states, the update with
// its 23 state arms and the play decision of state 4.
#include "guest/scenes/hub.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/savedata/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/flow/exports.h"
#include "guest/partymap/control/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/partymap/view/exports.h"
#include "guest/script/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

namespace {

// Update frame (16 bytes): s0 = scene +0, ra +4; every state arm runs in it
// and leaves through its return.
void update_leave() {
    // The sizes and offsets must match the frame entered in psp_func_0001EF44, because the arms
    // push no frame of their own and leave through this one.
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// The helpers below find the scene through s0, so they work only after the running method has put
// the scene there. manager() reads the field anew on each use and does not check it for null; the
// update does that before it dispatches to an arm.
uint32_t scene() { return psp_cpu.gpr[PSP_S0]; }
uint32_t manager() { return psp_read32(scene() + PM_MANAGER); }
uint32_t controller(uint32_t mgr) { return psp_read32(mgr + partymap_control::manager::CONTROLLER); }
uint32_t map_object(uint32_t mgr) { return psp_read32(controller(mgr) + partymap_control::party_controller::MAP); }

// The bool says that the caller must return at once. The manager's own answer, where there is one,
// is in v0.
bool mgr_call(uint32_t target, uint32_t fn, uint32_t site) {
    psp_set_args(manager());
    return psp_call_site(target, fn, site);
}
// The avatar tick, then the map tick (sites `site` and `site + 1`).
bool ticks(uint32_t fn, uint32_t site) {
    // The avatar is reached from the manager through its controller and map object. Two sites are
    // used, so a caller that passes 1 goes on with site 3.
    psp_set_args(psp_read32(map_object(manager()) + partymap_view::map_object::AVATAR));
    if (psp_call_site(partymap_objects::AVATAR_DISPLAY_UPDATE, fn, site)) return true;
    return mgr_call(partymap_control::MANAGER_UPDATE, fn, site + 1);
}
// Changes the state of the scene in s0. The calling method goes on running afterwards, so a later
// enter in the same update has the last word.
bool enter(uint32_t state, uint32_t fn, uint32_t site) { return hub_set_state(scene(), 0, state, fn, site); }
bool cue(uint32_t id, uint32_t fn, uint32_t site) {
    psp_set_args(audio_sound::globals::BGM, id);
    return psp_call_site(audio_sound::PLAY_SYSTEM_SOUND, fn, site);
}
// The target chooses between fading in and fading out, and the preset is passed on to it. The call
// does not wait; an arm that needs the fade to be over tests fading().
bool fade(uint32_t target, uint32_t preset, uint32_t fn, uint32_t site) {
    psp_set_args(sys::globals::FADER, preset, 0);
    return psp_call_site(target, fn, site);
}
// One path for both testing and clearing a flag. For a test the result is in v0, not in the bool.
bool flag_call(uint32_t target, uint32_t flag, uint32_t fn, uint32_t site) {
    psp_set_args(data_progress::globals::PROGRESS_MODEL, flag);
    return psp_call_site(target, fn, site);
}
// The answer is in v0, and the arms treat nonzero as a reason to wait. The bool only reports that
// the caller must return.
bool voice_busy(uint32_t fn, uint32_t site) {
    psp_set_args(audio_sound::globals::VOICE_PLAYER);
    return psp_call_site(audio_sound::UPDATE_BANKS, fn, site);
}
// As with voice_busy, nonzero in v0 means that something is still running, and the bool is no
// answer to that question.
bool scripts_running(uint32_t fn, uint32_t site) {
    psp_set_args(script::globals::SCRIPT_HOLDER);
    return psp_call_site(script::ANY_SCRIPT_RUNNING, fn, site);
}
// Reads the fader's running bit directly, without a guest call, so v0 keeps its value.
bool fading() { return (psp_read32(sys::globals::FADER) & sys::fader::RUNNING) != 0; }

} // namespace

// ---- object ---------------------------------------------------------------------------------
// Constructor frame (16 bytes): s0 +0, ra +4.
void psp_func_0001EA24() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 1, 0, 4);
    const uint32_t self = r[PSP_A0];
    r[PSP_S0] = self;
    if (hub_scene_base(self, 0x1EA24, 1)) return;
    // Written after the base part is set up, so the scene ends up with its own table. The base
    // call starts at site 1 and the next call here is site 4.
    psp_write32(self + shell::scene::VTABLE, PM_VT);
    psp_set_args(sys::globals::HEAP, partymap_control::manager::SIZE, 0);
    if (psp_call_site(sys::HEAP_ALLOC, 0x1EA24, 4)) return;
    uint32_t mgr = psp_v0();
    // If the allocation yields null the constructor is skipped and the manager field becomes 0.
    // The scene is still returned to the caller; its update and draw check for that case.
    if (mgr != 0) {
        psp_set_args(mgr);
        if (psp_call_site(partymap_control::MANAGER_CONSTRUCT, 0x1EA24, 5)) return;
        mgr = psp_v0();
    }
    psp_write32(r[PSP_S0] + PM_MANAGER, mgr);
    psp_write8(r[PSP_S0] + PM_DELAYED, 0);
    psp_write8(r[PSP_S0] + PM_WAIT, 0);
    r[PSP_V0] = r[PSP_S0];
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// Frame (16 bytes): ra +0.
void psp_func_0001EAD8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t self = r[PSP_A0], flags = r[PSP_A1];
    // A null scene returns before the frame is pushed.
    if (self == 0) return psp_return();
    psp_frame_enter(16, 0, 0, 0);
    // Puts the base table in place and does not touch the map manager, which is deleted by the
    // leave method. Bit 0 of the flags decides whether the scene's memory is freed too.
    psp_write32(self + shell::scene::VTABLE, shell::scene::BASE_CLASS);
    if (flags & 1) {
        psp_set_args(sys::globals::HEAP, self);
        if (psp_call_site(sys::HEAP_DELETE, 0x1EAD8, 1)) return;
    }
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// The empty override: v0 and everything else as the caller left them.
void psp_func_0001EB14() { psp_return(); }

// Leave frame (16 bytes): s0 +0, ra +4.
void psp_func_0001EB1C() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    const uint32_t mgr = psp_read32(r[PSP_S0] + PM_MANAGER);
    // The manager is deleted before the file cache is purged. Clearing the field afterwards makes
    // a second leave skip the delete, and makes a later update or draw stop at its null check.
    if (mgr != 0) {
        psp_set_args(mgr, 3);
        if (psp_call_site(partymap_control::MANAGER_DELETE, 0x1EB1C, 1)) return;
    }
    psp_write32(r[PSP_S0] + PM_MANAGER, 0);
    psp_set_args(files_cache::globals::FILE_CACHE, 1);
    if (psp_call_site(files_cache::PURGE, 0x1EB1C, 2)) return;
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// Draw frame (16 bytes): ra +0.
void psp_func_0001EB64() {
    uint32_t* r = psp_cpu.gpr;
    const int32_t state = (int32_t)psp_read32(r[PSP_A0] + shell::scene::STATE);
    // States 0 and 1 come before the map has finished loading. State 15 lies between the start of
    // the effect and the start of its script, and nothing is drawn there either.
    if (state == 0 || state == 1 || state == 15) return psp_return();
    const uint32_t mgr = psp_read32(r[PSP_A0] + PM_MANAGER);
    if (mgr == 0) {
        hub_guard(HUB_GUARD_NO_MANAGER, "a party map scene without its manager runs and draws nothing");
        return psp_return();
    }
    psp_frame_enter(16, 0, 0, 0);
    psp_set_args(mgr);
    if (psp_call_site(partymap_control::MANAGER_DRAW, 0x1EB64, 1)) return;
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

// Flow step frame (16 bytes): s0 +0, ra +4.
void psp_func_0001EBA8() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    // The move flag is cleared in every case, but the state changes only if variable 54 is
    // nonzero. Then variable 57 picks the direction: nonzero gives state 3 and zero gives state 2,
    // the same choice that state 1 makes after loading.
    if (flag_call(data_progress::CLEAR_FLAG, PM_FLAG_MOVE, 0x1EBA8, 1)) return;
    if (psp_read32(data_progress::globals::SCRIPT_VAR_54) != 0) {
        if (enter(psp_read32(data_progress::globals::SCRIPT_VAR_57) != 0 ? 3 : 2, 0x1EBA8, 2)) return;
    }
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

// ---- update --------------------------------------------------------------------------------
void psp_func_0001EF44() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    const uint32_t state = psp_read32(r[PSP_S0] + shell::scene::STATE);
    // The state indexes the jump table, so the bound is checked before the table is read. The arms
    // below cover 0 to 22; states 17, 18 and 22 move the scene on to 23, which has no arm and
    // leaves it idle while the next scene takes over.
    if (state >= PM_STATE_COUNT) return update_leave();
    if (psp_read32(r[PSP_S0] + PM_MANAGER) == 0) {
        hub_guard(HUB_GUARD_NO_MANAGER, "a party map scene without its manager runs and draws nothing");
        return update_leave();
    }
    // The arm is entered by a jump with this frame still open and s0 set, and it is the arm that
    // closes the frame through update_leave. Nothing may be added after the dispatch that counts
    // on the frame still being there.
    r[PSP_A0] = r[PSP_S0];
    psp_dispatch(psp_read32(PM_JUMPS + 4 * state));
}

// ---- state arms (s0 = scene) -------------------------------------------------------------------
#define PM_TRY(x) \
    if (x) return
// PM_TRY above is a bare if that holds a return. An else directly after it would bind to that
// hidden if, so a branch with an else needs braces. FN pastes 0x before its argument, so FN(1EF90)
// becomes 0x1EF90.
#define PM_ARM(a) void psp_func_##a()
#define FN(a) 0x##a

// 0: set-up.
PM_ARM(0001EF90) {
    psp_set_args(audio_sound::globals::BGM, 30);
    PM_TRY(psp_call_site(audio_sound::BGM_STOP, FN(1EF90), 1));
    psp_set_args(data_progress::globals::NOTICE_PANEL);
    PM_TRY(psp_call_site(data_progress::OPEN_NOTICE, FN(1EF90), 2));
    // The map number is passed as an unsigned byte, while column and row are sign-extended. A
    // stored 0xFF therefore arrives as map 255 but as column or row -1.
    psp_set_args(manager(), psp_read8(data_progress::globals::RESUME_MAP),
                 (uint32_t)(int32_t)(int8_t)psp_read8(data_progress::globals::RESUME_COL),
                 (uint32_t)(int32_t)(int8_t)psp_read8(data_progress::globals::RESUME_ROW));
    PM_TRY(psp_call_site(partymap_control::MANAGER_SETUP, FN(1EF90), 3));
    PM_TRY(enter(1, FN(1EF90), 4));
    update_leave();
}

// 1: loading.
PM_ARM(0001F000) {
    constexpr uint32_t f = 0x1F000;
    PM_TRY(mgr_call(partymap_control::LOADING_STEP, f, 1));
    // Zero means that loading goes on, so this arm runs again on the next update. The notice stays
    // open and no fade starts until the step reports that it is done.
    if (psp_v0() == 0) return update_leave();
    psp_set_args(data_progress::globals::NOTICE_PANEL);
    PM_TRY(psp_call_site(data_progress::CLOSE_NOTICE, f, 2));
    PM_TRY(fade(sys::FADE_IN, 4, f, 3));
    PM_TRY(flag_call(data_progress::TEST_FLAG, PM_FLAG_MOVE, f, 4));
    // With the move flag set the party is moved before play begins. Variable 57 nonzero leads to
    // state 3, and the flag is then cleared only if variable 54 is 0. Variable 57 at zero leads to
    // state 2 and clears the flag in any case. Without the flag the map's song starts and play
    // begins in state 4.
    if (psp_v0() != 0) {
        if (psp_read32(data_progress::globals::SCRIPT_VAR_54) == 0)
            PM_TRY(flag_call(data_progress::CLEAR_FLAG, PM_FLAG_MOVE, f, 5));
        if (psp_read32(data_progress::globals::SCRIPT_VAR_57) != 0) {
            PM_TRY(cue(1010, f, 6));
            PM_TRY(enter(3, f, 7));
        } else {
            PM_TRY(flag_call(data_progress::CLEAR_FLAG, PM_FLAG_MOVE, f, 8));
            PM_TRY(cue(1011, f, 9));
            PM_TRY(enter(2, f, 10));
        }
    } else {
        PM_TRY(mgr_call(partymap_control::PLAY_MAP_SONG, f, 11));
        PM_TRY(enter(4, f, 12));
    }
    // The flow controller is told after the new state has been set, whichever of the three
    // branches was taken.
    psp_set_args(flow::globals::FLOW_CONTROLLER);
    PM_TRY(psp_call_site(flow::ENTER_MAP, f, 13));
    update_leave();
}

// 2 and 3: the party moves.
static void party_move(uint32_t move, uint32_t f) {
    PM_TRY(mgr_call(move, f, 1));
    // The manager update below also runs on the step that ends the move, so the map does not miss
    // a tick when the state changes to 4.
    if (psp_v0() != 0) PM_TRY(enter(4, f, 2));
    PM_TRY(mgr_call(partymap_control::MANAGER_UPDATE, f, 3));
    update_leave();
}
PM_ARM(0001F0F0) { party_move(partymap_control::RETURN_WALK_STEP, 0x1F0F0); }
PM_ARM(0001F11C) { party_move(partymap_control::SCRIPT_WAIT_STEP, 0x1F11C); }

// 4: play on the map.
PM_ARM(0001F148) {
    constexpr uint32_t f = 0x1F148;
    PM_TRY(mgr_call(partymap_control::PLAY_STEP, f, 1));
    PM_TRY(mgr_call(partymap_control::MANAGER_UPDATE, f, 2));
    psp_set_args(scene());
    // The decision runs after the play step and the map update, so it sees the event bits and
    // flags as they stand at the end of this tick.
    PM_TRY(psp_call_fn_site(psp_func_0001EC20, f, 3));
    // Tested last, so state 12 overrides whatever state the decision has just chosen.
    if (psp_read8(manager() + partymap_control::manager::BELOW_ZERO) != 0) PM_TRY(enter(12, f, 4));
    update_leave();
}

// 5: timed wait before a sub-screen.
PM_ARM(0001F184) {
    constexpr uint32_t f = 0x1F184;
    PM_TRY(ticks(f, 1));
    // The count is lowered before it is tested, so a wait of 48 takes 48 runs of this arm: the
    // first leaves 47 and the last leaves 0. A stored 0 becomes -1 and ends at once. The result is
    // read as a signed byte, so waits must not exceed 128; 200 would give 199, which reads as -57
    // and ends on the first run.
    const int32_t left = (int32_t)(int8_t)(psp_read8(scene() + PM_WAIT) - 1);
    psp_write8(scene() + PM_WAIT, (uint32_t)left);
    if (left <= 0) PM_TRY(enter((uint32_t)(int32_t)(int8_t)psp_read8(scene() + PM_DELAYED), f, 3));
    update_leave();
}

// 6 and 7: map change.
PM_ARM(0001F1D0) {
    // Starts the map switch once, then state 7 repeats the replacement step until it reports
    // completion and play resumes in state 4.
    PM_TRY(mgr_call(partymap_control::MAP_SWITCH, 0x1F1D0, 1));
    PM_TRY(enter(7, 0x1F1D0, 2));
    update_leave();
}
PM_ARM(0001F1F0) {
    PM_TRY(mgr_call(partymap_control::REPLACEMENT_STEP, 0x1F1F0, 1));
    if (psp_v0() != 0) PM_TRY(enter(4, 0x1F1F0, 2));
    update_leave();
}

// 8 and 9: the panel.
PM_ARM(0001F214) {
    // The focus is started once here, and state 9 steps it until it is finished. Play then resumes
    // in state 4.
    PM_TRY(mgr_call(partymap_control::REGION_FOCUS_START, 0x1F214, 1));
    PM_TRY(enter(9, 0x1F214, 2));
    update_leave();
}
PM_ARM(0001F234) {
    constexpr uint32_t f = 0x1F234;
    PM_TRY(ticks(f, 1));
    PM_TRY(mgr_call(partymap_control::REGION_FOCUS_STEP, f, 3));
    if (psp_v0() != 0) PM_TRY(enter(4, f, 4));
    update_leave();
}

// 10 and 11: the effect event.
PM_ARM(0001F274) {
    constexpr uint32_t f = 0x1F274;
    PM_TRY(ticks(f, 1));
    // The map keeps ticking while a fade runs, but the effect is not started until the fade is
    // over.
    if (fading()) return update_leave();
    PM_TRY(mgr_call(partymap_control::EFFECT_START, f, 3));
    // The path from here is 15, which starts the script, 11, which waits for the effect to end,
    // and 16, which waits for the script.
    PM_TRY(enter(15, f, 4));
    update_leave();
}
PM_ARM(0001F2C8) {
    constexpr uint32_t f = 0x1F2C8;
    PM_TRY(mgr_call(partymap_control::EFFECT_ENDED, f, 1));
    if (psp_v0() != 0) {
        // The fade in starts when the effect has ended, though the script started in state 15 may
        // still be running; state 16 waits for it.
        PM_TRY(fade(sys::FADE_IN, 4, f, 2));
        PM_TRY(enter(16, f, 3));
    }
    update_leave();
}

// 12: the exit screen.
PM_ARM(0001F304) {
    constexpr uint32_t f = 0x1F304;
    PM_TRY(mgr_call(partymap_control::TIMER_STEP, f, 1));
    // Either button is enough. Once the state is 17 this arm no longer runs, so the cue and the
    // fade are started once.
    if (psp_read32(sys::globals::PAD_PRESSED) & (BTN_CROSS | BTN_R)) {
        PM_TRY(cue(1002, f, 2));
        PM_TRY(fade(sys::FADE_OUT, 4, f, 3));
        PM_TRY(enter(17, f, 4));
    }
    update_leave();
}

// 13: prepare the exit to scene 2.
PM_ARM(0001F360) {
    constexpr uint32_t f = 0x1F360;
    PM_TRY(mgr_call(partymap_control::TIMER_STEP, f, 1));
    // The effect is freed and the map switched only after the fade has finished, so neither
    // happens while it is still running.
    if (fading()) return update_leave();
    PM_TRY(mgr_call(partymap_control::EFFECT_FREE, f, 2));
    PM_TRY(mgr_call(partymap_control::MAP_SWITCH, f, 3));
    PM_TRY(enter(18, f, 4));
    update_leave();
}

// 14: map rebuild after R.
PM_ARM(0001F3A8) {
    constexpr uint32_t f = 0x1F3A8;
    PM_TRY(mgr_call(partymap_control::REPLACEMENT_STEP, f, 1));
    // The step is repeated until it reports completion. Only then does the screen fade back in,
    // which answers the fade out started when R was pressed.
    if (psp_v0() != 0) {
        PM_TRY(fade(sys::FADE_IN, 4, f, 2));
        PM_TRY(enter(4, f, 3));
    }
    update_leave();
}

// 15 and 19: start a script, then the next state.
static void start_script(uint32_t name, uint32_t next, uint32_t f) {
    // Shared by both arms, which differ only in the script and the state that follows. The ticks
    // take sites 1 and 2, hence site 3 for the script.
    PM_TRY(ticks(f, 1));
    psp_set_args(script::globals::SCRIPT_HOLDER, name);
    PM_TRY(psp_call_site(script::START_SCRIPT, f, 3));
    PM_TRY(enter(next, f, 4));
    update_leave();
}
PM_ARM(0001F3E4) { start_script(PM_SCRIPT_A, 11, 0x1F3E4); }
PM_ARM(0001F558) { start_script(PM_SCRIPT_B, 20, 0x1F558); }

// 16: the effect event's script.
PM_ARM(0001F428) {
    constexpr uint32_t f = 0x1F428;
    PM_TRY(ticks(f, 1));
    PM_TRY(scripts_running(f, 3));
    if (psp_v0() != 0) return update_leave();
    // The finished script leaves its outcome in variable 184: 1 leads to the exit screen in state
    // 12, any other value back to play.
    PM_TRY(enter(psp_read32(data_progress::globals::SCRIPT_VAR_184) == 1 ? 12 : 4, f, 4));
    update_leave();
}

// 17: exit to scene 4.
PM_ARM(0001F490) {
    constexpr uint32_t f = 0x1F490;
    PM_TRY(ticks(f, 1));
    PM_TRY(voice_busy(f, 3));
    if (psp_v0() != 0) return update_leave();
    PM_TRY(fade(sys::FADE_OUT, 1, f, 4));
    psp_write8(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT, 0);
    // State 23 is entered before the scene is requested, so this arm cannot run again and repeat
    // the request.
    PM_TRY(enter(23, f, 5));
    psp_set_args(shell::globals::SCENE_HOLDER, 4);
    PM_TRY(psp_call_site(shell::REQUEST_SCENE, f, 6));
    update_leave();
}

// 18: exit to scene 2, no fade.
PM_ARM(0001F504) {
    constexpr uint32_t f = 0x1F504;
    PM_TRY(ticks(f, 1));
    PM_TRY(voice_busy(f, 3));
    // Nothing is requested while the voice player still reports work. No fade starts here because
    // state 13 has already waited for one to finish.
    if (psp_v0() != 0) return update_leave();
    PM_TRY(enter(23, f, 4));
    psp_set_args(shell::globals::SCENE_HOLDER, 2);
    PM_TRY(psp_call_site(shell::REQUEST_SCENE, f, 5));
    update_leave();
}

// 20: the Cross script's outcome.
PM_ARM(0001F59C) {
    constexpr uint32_t f = 0x1F59C;
    PM_TRY(ticks(f, 1));
    PM_TRY(scripts_running(f, 3));
    // Both the scripts and the voice player must be idle before the outcome is read, so variable
    // 184 is not examined while the script could still change it.
    if (psp_v0() != 0) return update_leave();
    PM_TRY(voice_busy(f, 4));
    if (psp_v0() != 0) return update_leave();
    if (psp_read32(data_progress::globals::SCRIPT_VAR_184) == 1) {
        psp_set_args(data_progress::globals::PROGRESS_MODEL, 1, psp_read32(PM_MASK_LO), psp_read32(PM_MASK_HI));
        // The fifth argument goes in t0, because a0 to a3 are taken. The 64-bit mask fills a2 and
        // a3, low word first.
        psp_cpu.gpr[PSP_T0] = 1;
        PM_TRY(psp_call_site(data_progress::UPDATE_FLAG_WORD64, f, 5));
        PM_TRY(fade(sys::FADE_OUT, 1, f, 6));
        PM_TRY(enter(22, f, 7));
    } else {
        PM_TRY(enter(4, f, 8));
    }
    update_leave();
}

// 21: the save request, then the hand-over.
PM_ARM(0001F648) {
    constexpr uint32_t f = 0x1F648;
    PM_TRY(ticks(f, 1));
    psp_set_args(shell::globals::GAME_APP, 1);
    PM_TRY(psp_call_site(data_savedata::DRIVE_REQUEST, f, 3));
    // The request is driven once per update until it returns nonzero, and only then do the fade
    // out and the hand-over begin.
    if (psp_v0() != 0) {
        PM_TRY(fade(sys::FADE_OUT, 1, f, 4));
        PM_TRY(enter(22, f, 5));
    }
    update_leave();
}

// 22: hand over to the flow controller.
PM_ARM(0001F6A4) {
    constexpr uint32_t f = 0x1F6A4;
    PM_TRY(ticks(f, 1));
    PM_TRY(voice_busy(f, 3));
    if (psp_v0() != 0) return update_leave();
    // The hand-over waits for the voice player, then runs once, since state 23 follows.
    psp_set_args(flow::globals::FLOW_CONTROLLER);
    PM_TRY(psp_call_site(flow::ENTER_SECTION_50, f, 4));
    PM_TRY(enter(23, f, 5));
    update_leave();
}

// ---- the play decision of state 4 ------------------------------------------------------------------
// Frame (16 bytes): s0 = scene +0, ra +4.
void psp_func_0001EC20() {
    uint32_t* r = psp_cpu.gpr;
    constexpr uint32_t f = 0x1EC20;
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    struct Event {
        uint32_t bit, state, wait;
    };
    // The order is the priority, since the first matching row returns. If bits 0x40 and 0x10 are
    // both set, the 0x40 row wins and state 8 follows after a wait of 30. An event counts only
    // while bit 4 of the controller's flags is set.
    static constexpr Event k_events[] = {{8, 6, 48}, {0x40, 8, 30}, {0x10, 12, 20}, {0x20, 13, 60}};
    const uint32_t mgr = manager();
    for (const Event& e : k_events) {
        const uint32_t events = psp_read32(map_object(mgr) + partymap_view::map_object::FLAGS);
        const uint32_t flags = psp_read32(controller(mgr) + partymap_control::party_controller::FLAGS);
        if ((flags & 4) != 0 && (events & e.bit) != 0) {
            // The target state and the wait must be stored before state 5 is entered, as that arm
            // reads both to know when to go on and where to.
            psp_write8(r[PSP_S0] + PM_DELAYED, e.state);
            psp_write8(r[PSP_S0] + PM_WAIT, e.wait);
            PM_TRY(enter(5, f, 1));
            psp_frame_leave(16, 1, 0, 4);
            return psp_return();
        }
    }
    PM_TRY(scripts_running(f, 2));
    const uint32_t level = psp_read32(shell::globals::SCENE_HOLDER_LEVEL);
    // Input is refused while a script runs, or while the scene at the current level differs from
    // the one requested there, meaning that a change is pending. v0 is still the script answer, as
    // the read of the level makes no guest call.
    bool stop = psp_v0() != 0 ||
        psp_read32(shell::globals::SCENE_HOLDER + 4 * level) !=
            psp_read32(shell::globals::SCENE_HOLDER_REQUESTED + 4 * level);
    if (!stop) {
        psp_set_args(controller(manager()));
        PM_TRY(psp_call_site(partymap_view::PARTY_AT_REST, f, 3));
        // Here zero stops the input, while in the next check nonzero does: the party must be at
        // rest and must not be on an event. Once stop is set, the remaining calls are skipped.
        stop = psp_v0() == 0;
    }
    if (!stop) {
        psp_set_args(controller(manager()));
        PM_TRY(psp_call_site(partymap_view::PARTY_ON_EVENT, f, 4));
        stop = psp_v0() != 0;
    }
    if (!stop) {
        // One button is handled per update, in the order Cross, Triangle, R, Square. Cross starts
        // the script of state 19. Triangle runs a map command and sets no state here.
        const uint32_t pressed = psp_read32(sys::globals::PAD_PRESSED);
        if (pressed & BTN_CROSS) {
            PM_TRY(cue(1008, f, 5));
            PM_TRY(enter(19, f, 6));
        } else if (pressed & BTN_TRIANGLE) {
            PM_TRY(cue(1007, f, 7));
            psp_set_args(flow::globals::FLOW_CONTROLLER);
            PM_TRY(psp_call_site(flow::RUN_MAP_COMMAND, f, 8));
        } else if (pressed & BTN_R) {
            // R needs its flag. If the flag is not set nothing happens, and a Square pressed in
            // the same update is not looked at either.
            PM_TRY(flag_call(data_progress::TEST_FLAG, PM_FLAG_R, f, 9));
            if (psp_v0() != 0) {
                PM_TRY(fade(sys::FADE_OUT, 4, f, 10));
                PM_TRY(cue(1007, f, 11));
                PM_TRY(enter(14, f, 12));
            }
        } else if (pressed & BTN_SQUARE) {
            // Square also depends on a flag of its own, and leads to the effect event that begins
            // in state 10.
            PM_TRY(flag_call(data_progress::TEST_FLAG, PM_FLAG_SQUARE, f, 13));
            if (psp_v0() != 0) {
                PM_TRY(cue(1008, f, 14));
                PM_TRY(enter(10, f, 15));
            }
        }
    }
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

#undef PM_TRY
#undef PM_ARM
#undef FN
