// Play flow C: the driver with its event table, the set-up events, the play
// step, the input step with its input window, the end step and the release.
#include "guest/play/judge/judge.h"
#include "guest/audio/sound/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/flow_a/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/play/timed/exports.h"

namespace {

// Runs play flow C as a small event machine. The driver passes an event code to the dispatcher,
// which jumps through a table to an arm; the arm calls its state function and then removes the
// dispatcher's frame. The state functions share the controller's words: the play step sets the end
// mark and the result, and the input step uses the end mark and the input window to decide which
// pad bits get through. Some functions are continuations that expect registers and a stack frame
// from the one before, so they cannot be called alone. A call that reports an unwind ends the
// function at once.
constexpr uint32_t kDispatch = 0x00083470;
constexpr uint32_t kDispatchFrame = 16;   // ra at +0
constexpr uint32_t kPlayMask = 0xFFFF0C0E;
constexpr uint32_t kWindowLength = 5760;
constexpr uint32_t kStart = 0x8;
constexpr int32_t kClearMark = 17;

uint32_t word(uint32_t ctrl, uint32_t off) { return psp_read32(ctrl + off); }

bool is_arm(uint32_t a) {
    // The eight arm addresses lie 0x14 apart. A table entry outside this set goes through the
    // general dispatch instead of a direct lookup.
    switch (a) {
    case 0x8349C: case 0x834B0: case 0x834C4: case 0x834D8:
    case 0x834EC: case 0x83500: case 0x83514: case 0x83528: return true;
    default: return false;
    }
}

// An arm: the state function of its event, then the dispatcher's epilogue.
void arm(uint32_t at, psp_fn state) {
    if (psp_call_fn_site(state, at, 1)) return;
    psp_at_00083530();
}

} // namespace

// Driver: flow C first, then the layer table, the sound member and the pool.
void psp_func_0008353C() {
    // The code goes to all four receivers in this order. Flow C ignores codes of 8 and above, but
    // the other three still get them.
    constexpr uint32_t kFn = 0x0008353C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0], e = r[PSP_A1];
    psp_set_args(ctrl, e);
    if (psp_call_fn_site(psp_func_00083470, kFn, 1)) return;
    psp_set_args(gfx_bundles::globals::LAYER_TABLE, e);
    if (psp_call_site(gfx_bundles::LAYER_TABLE_EVENT, kFn, 2)) return;
    psp_set_args(word(ctrl, play_controller::play_controller::SOUND_EVENTS), e);
    if (psp_call_site(play_params::SOUND_CONTROL_EVENT, kFn, 3)) return;
    psp_set_args(word(ctrl, play_controller::play_controller::POOL), e);
    if (psp_call_site(play_scene::POOL_EVENT, kFn, 4)) return;
    psp_return_to(ra);
}

// Dispatcher: the computed jump through the module's eight-entry table; the
// arms run in its 16-byte frame.
void psp_func_00083470() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t e = r[PSP_A1];
    // The compare is unsigned, so negative codes are refused as well. It comes before the frame is
    // made, which is why a plain return is enough.
    if (e >= 8) { psp_return(); return; }
    r[PSP_SP] -= kDispatchFrame;
    // psp_at_00083530 reloads ra from this word, so an arm has to return with sp at the same
    // value. a0 still holds the controller, which the state functions read.
    psp_write32(r[PSP_SP], r[PSP_RA]);
    r[PSP_A1] = e << 2;
    const uint32_t target = psp_read32(JG_FLOW_C_TABLE + 4 * e);
    if (!is_arm(target)) { psp_dispatch(target); return; }
    psp_lookup(target)();
}

void psp_at_00083530() {
    uint32_t* r = psp_cpu.gpr;
    // The shared end of the arms: it undoes the frame made in psp_func_00083470 and returns to the
    // dispatcher's caller.
    r[PSP_RA] = psp_read32(r[PSP_SP]);
    r[PSP_SP] += kDispatchFrame;
    psp_return();
}

void psp_func_0008349C() { arm(0x8349C, psp_func_00082CEC); }
void psp_func_000834B0() { arm(0x834B0, psp_func_00082D7C); }
void psp_func_000834C4() { arm(0x834C4, psp_func_00082D84); }
void psp_func_000834D8() { arm(0x834D8, psp_func_00082E88); }
void psp_func_000834EC() { arm(0x834EC, psp_func_00082F3C); }
void psp_func_00083500() { arm(0x83500, psp_func_000831D0); }
void psp_func_00083514() { arm(0x83514, psp_func_00083354); }
void psp_func_00083528() { arm(0x83528, psp_func_00083370); }

// ---- event 0: construct (s0 = the controller at frame +0, ra at +4) ----------------------
void psp_func_00082CEC() {
    uint32_t* r = psp_cpu.gpr;
    // The frame opened here is closed in psp_func_00082D18.
    psp_frame_enter(16, 1, 0, 4);
    r[PSP_S0] = r[PSP_A0];
    psp_set_args(r[PSP_S0] + JK_WINDOW_REQUEST, 0, 24);
    if (psp_call_fn_site(psp_import_000E4838, 0x00082CEC, 1)) return;
    // Sets up the loop that follows: a0 is the byte offset and a2 the counter, while s0 keeps the
    // controller.
    r[PSP_A0] = 0;
    r[PSP_A1] = word(r[PSP_S0], play_controller::play_controller::STATE);
    r[PSP_A2] = 0;
    psp_func_00082D18();
}

void psp_func_00082D18() {
    constexpr uint32_t kFn = 0x00082D18;
    uint32_t* r = psp_cpu.gpr;
    // Clears twelve halfwords, 24 bytes in all. The offset grows by 2 for each count, and the
    // state pointer is loaded again on each pass.
    while ((int32_t)r[PSP_A2] < 12) {
        r[PSP_A1] = word(r[PSP_S0], play_controller::play_controller::STATE);
        psp_write16(r[PSP_A1] + play_context::play_state_record::ZEROED + r[PSP_A0], 0);
        r[PSP_A0] += 2;
        r[PSP_A2] += 1;
        psp_preempt_check();
    }
    const uint32_t ctrl = r[PSP_S0];
    psp_write8(word(ctrl, play_controller::play_controller::STATE) + play_context::play_state_record::PLAY_STATE, 0);
    psp_set_args(word(ctrl, play_controller::play_controller::TIMELINE));
    if (psp_call_site(play_context::CLEAR_FLAG_BIT0, kFn, 1)) return;
    psp_set_args(word(ctrl, play_controller::play_controller::POOL), 300);
    if (psp_call_site(play_scene::POOL_SET_ELEMENT_COUNT, kFn, 2)) return;
    psp_set_args(word(ctrl, play_controller::play_controller::POOL), 64);
    if (psp_call_site(play_scene::POOL_SET_GROUP_COUNT, kFn, 3)) return;
    psp_set_args(word(ctrl, play_controller::play_controller::LANE_INPUT));
    if (psp_call_site(play_lanes::CLEAR, kFn, 4)) return;
    // Set last, after the pool and lane calls came back, so an unwind in one of them leaves the
    // started mark unset.
    psp_write8(word(ctrl, play_controller::play_controller::STATE) + play_context::play_state_record::FLOW_C_STARTED,
               1);
    psp_frame_leave(16, 1, 0, 4);
    psp_return();
}

void psp_func_00082D7C() { psp_return(); }

// ---- event 2: load ------------------------------------------------------------------------
void psp_func_00082D84() {
    constexpr uint32_t kFn = 0x00082D84;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    psp_write32(word(ctrl, play_controller::play_controller::SOUND_EVENTS) + 16, 1);
    const uint32_t setup = word(ctrl, play_controller::play_controller::SETUP);
    // 2001 is the default. A sub-state of 1 to 5 replaces it with 2000 plus its value, so 3 gives
    // 2003, while 0 or 6 keeps 2001. The release step sets the sub-state back to 0.
    psp_write32(setup + play_context::play_config_record::PLAY_ID, 2001);
    for (uint32_t s = 1; s <= 5; ++s)
        if (psp_read8(word(ctrl, play_controller::play_controller::STATE) +
                      play_context::play_state_record::SUB_STATE) == s)
            psp_write32(setup + play_context::play_config_record::PLAY_ID, 2000 + s);
    // The setup words are written before the two load calls below, so the loads run with this
    // play's values in place.
    psp_write32(setup + play_context::play_config_record::PLAY_STYLE, 2);
    psp_write32(setup + play_context::play_config_record::PARAMETER_ROW, 0);
    psp_set_args(ctrl);
    if (psp_call_site(play_flow_a::LOAD_SHARED_PARTS, kFn, 1)) return;
    psp_set_args(ctrl);
    if (psp_call_site(play_flow_a::OPEN_CHART_FILE, kFn, 2)) return;
    const uint32_t s2 = word(ctrl, play_controller::play_controller::SETUP);
    psp_write16(s2 + play_context::play_config_record::BAND_SPEED, 1);
    psp_write8(s2 + play_context::play_config_record::SPAWNER_BYTE, 0);
    psp_write8(s2 + play_context::play_config_record::SPAWNER_BYTE + 1, 0);
    psp_write8(s2 + play_context::play_config_record::SPAWNER_BYTE + 2, 0);
    psp_return_to(ra);
}

// ---- event 3: prepare ---------------------------------------------------------------------
void psp_func_00082E88() {
    constexpr uint32_t kFn = 0x00082E88;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    psp_set_args(ctrl);
    if (psp_call_site(play_controller::SCREEN_SETUP, kFn, 1)) return;
    const uint32_t setup = word(ctrl, play_controller::play_controller::SETUP),
                   psr = word(ctrl, play_controller::play_controller::STATE);
    // Byte offsets into the option halfwords. The middle two are swapped: result 1 comes from
    // option 2 and result 2 from option 1.
    static constexpr uint32_t kFrom[4] = {0, 4, 2, 6};
    for (uint32_t i = 0; i < 4; ++i)
        psp_write16(psr + play_context::play_state_record::GOAL_RESULTS + 2 * i,
                    psp_read16(setup + play_context::play_config_record::OPTION_SLOTS + kFrom[i]));
    psp_set_args(word(ctrl, play_controller::play_controller::SUB9));
    if (psp_call_site(play_lanes::KEY_GUIDE_SETUP, kFn, 2)) return;
    const uint32_t cursor = word(ctrl, play_controller::play_controller::SUB9);
    // These writes follow the set-up call so that its results cannot overwrite them.
    psp_write8(cursor + 24, 0);
    psp_write8(cursor + 28, psp_read8(cursor + 28) & ~1u);
    psp_return_to(ra);
}

// ---- event 4: play step ---------------------------------------------------------------------
namespace {
// The play ends early: the prepared stream plays, the START state, the guide
// object marked, result -2. False when an unwind passes.
bool quit(uint32_t ctrl, uint32_t fn, uint32_t site) {
    // Marks the end first. From then on the start key no longer triggers this path, and the input
    // step keeps its mask on even while the window is open.
    psp_write32(ctrl + JK_END, 1);
    psp_set_args(word(ctrl, play_controller::play_controller::SOUND_EVENTS), 16);
    if (psp_call_site(play_params::STREAM_RECUE, fn, site)) return false;
    psp_write32(word(ctrl, play_controller::play_controller::STATE) + play_context::play_state_record::PAUSE, 3);
    const uint32_t guide = word(ctrl, JK_GUIDE);
    if (guide != 0) {
        // Clears bit 2, which psp_func_00082F0C sets, and sets 0x2000, which the start-key test
        // also checks.
        psp_write16(guide + 124, psp_read16(guide + 124) & ~2u);
        psp_write16(guide + 124, psp_read16(guide + 124) | 0x2000);
    }
    psp_write32(ctrl + JK_RESULT, (uint32_t)-2);
    return true;
}
} // namespace

void psp_func_00082F0C() {
    const uint32_t ctrl = psp_cpu.gpr[PSP_A0];
    const uint32_t guide = word(ctrl, JK_GUIDE);
    if (guide != 0 && psp_read8(psp_read32(PLAY_CONTEXT_PTR) + 8) != 0)
        psp_write16(guide + 124, psp_read16(guide + 124) | 2);
    psp_return();
}

void psp_func_00082F3C() {
    // Runs one frame of play by the phase word. Phase 1 waits for the sound, phase 2 starts the
    // run and phase 3 plays. The pause, timeline and drawing steps after the branches are shared
    // by all phases except 0.
    constexpr uint32_t kFn = 0x00082F3C;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    psp_set_args(word(ctrl, play_controller::play_controller::OVERLAY));
    if (psp_call_site(play_controller::LABELS_UPDATE, kFn, 1)) return;
    // During a fade just the labels are updated; the phase, the counters and the drawing stand
    // still.
    if (psp_read32(sys::globals::FADER) & 2) {
        psp_return_to(ra);
        return;
    }
    const uint32_t pc = psp_read32(PLAY_CONTEXT_PTR);
    // Hands the count gathered since the last step over to +184, where the input step reads it,
    // and starts a new count at zero.
    const uint32_t counted = psp_read16(pc + 186);
    psp_write16(pc + 186, 0);
    psp_write16(pc + 184, counted);
    const uint32_t psr = word(ctrl, play_controller::play_controller::STATE);
    const int32_t phase = jd_s32(psr + play_context::play_state_record::PHASE);
    if (phase == 0) { psp_return_to(ra); return; }
    if (phase == 1) {
        psp_set_args(audio_sound::globals::VOICE_PLAYER);
        if (psp_call_site(audio_sound::UPDATE_BANKS, kFn, 2)) return;
        // The phase moves on when the bank update returns 0 and the stream state is 2; otherwise
        // both are asked again on the next frame.
        if (psp_v0() == 0) {
            psp_set_args(play_params::globals::SOUND_EVENTS);
            if (psp_call_site(play_params::STREAM_STATE, kFn, 3)) return;
            if (psp_v0() == 2)
                psp_write32(
                    word(ctrl, play_controller::play_controller::STATE) + play_context::play_state_record::PHASE, 2);
        }
    } else if (phase == 2) {
        psp_write16(word(ctrl, play_controller::play_controller::SETUP) + play_context::play_config_record::BAND_SPEED,
                    1);
        // The phase is read again further down, so the timeline already gets its first update in
        // this same frame.
        psp_write32(psr + play_context::play_state_record::PHASE, 3);
        psp_write8(psr + play_context::play_state_record::RUN_STATE, 1);
    } else if (phase == 3) {
        psp_set_args(ctrl);
        if (psp_call_fn_site(psp_func_00082F0C, kFn, 4)) return;
        const uint32_t guide = word(ctrl, JK_GUIDE);
        // Start ends the play when no end is marked yet and there is a guide object that does not
        // carry 0x2000. Without a guide object the key does nothing here.
        if (word(ctrl, JK_END) == 0 && guide != 0 && (psp_read16(guide + 124) & 0x2000) == 0 &&
            (psp_read32(sys::globals::PAD_PRESSED) & kStart) != 0) {
            if (!quit(ctrl, kFn, 5)) return;
        }
        // An early end has already stored -2, so it is not judged again. Otherwise the result is
        // fixed when no notes are left: 17 segments of the first player give 1, and 16 give -1.
        if (word(ctrl, JK_RESULT) == 0) {
            psp_set_args(word(ctrl, play_controller::play_controller::OVERLAY));
            if (psp_call_site(play_lanes::NOTES_LEFT, kFn, 6)) return;
            if (psp_v0() == 0)
                psp_write32(ctrl + JK_RESULT,
                            jd_s32(word(ctrl, play_controller::play_controller::STATE) +
                                   play_context::play_state_record::PLAYER_RESULTS + PR_SEGMENTS) >= kClearMark
                                ? 1u
                                : (uint32_t)-1);
        }
    }
    psp_set_args(ctrl);
    if (psp_call_fn_site(psp_func_00084118, kFn, 7)) return;
    const uint32_t handled = psp_v0();
    // The pause handler returns 2 after its resume path. The phase is read again because the
    // branch above may have changed it.
    if (handled == 2 &&
        jd_s32(word(ctrl, play_controller::play_controller::STATE) + play_context::play_state_record::PHASE) >= 2) {
        if (!quit(ctrl, kFn, 8)) return;
        psp_write8(word(ctrl, play_controller::play_controller::STATE) + play_context::play_state_record::RUN_STATE, 2);
    }
    if (jd_s32(word(ctrl, play_controller::play_controller::STATE) + play_context::play_state_record::PHASE) == 3) {
        psp_set_args(word(ctrl, play_controller::play_controller::TIMELINE));
        if (psp_call_site(play_context::UPDATE, kFn, 9)) return;
    }
    const uint32_t psr2 = word(ctrl, play_controller::play_controller::STATE);
    // Both tests run in one call, so a run state of 2 passes through 3 and is already 4 when the
    // draw step sees it. The auxiliary byte is cleared just on the way from 2.
    if (psp_read8(psr2 + play_context::play_state_record::RUN_STATE) == 2) {
        psp_write8(psr2 + play_context::play_state_record::RUN_STATE_AUX, 0);
        psp_write8(psr2 + play_context::play_state_record::RUN_STATE, 3);
    }
    if (psp_read8(psr2 + play_context::play_state_record::RUN_STATE) == 3)
        psp_write8(psr2 + play_context::play_state_record::RUN_STATE, 4);
    psp_set_args(ctrl);
    if (psp_call_site(play_controller::DRAW_STEP, kFn, 10)) return;
    psp_return_to(ra);
}

// ---- event 5: input step --------------------------------------------------------------------
void psp_func_000831D0() {
    // Lets the frame's input through filtered: the four pad words are changed in place, the lane
    // and guide steps read them, and the saved values are put back at the end.
    constexpr uint32_t kFn = 0x000831D0;
    static constexpr uint32_t kWords[4] = {sys::globals::PAD_PRESSED, sys::globals::PAD_HELD,
                                           sys::globals::PAD_STICK_PRESSED, sys::globals::PAD_STICK_HELD};
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    uint32_t saved[4];
    for (uint32_t i = 0; i < 4; ++i) saved[i] = psp_read32(kWords[i]);
    // A value of 1 hides all pad input from the steps below. Another nonzero value leaves the
    // words alone but still holds back the guide update further down.
    if (psp_read8(word(ctrl, play_controller::play_controller::SETUP) +
                  play_context::play_config_record::CLEARED_BYTE) == 1)
        for (uint32_t a : kWords) psp_write32(a, 0);
    // A nonzero count from the last play step or a pending request opens the window at full
    // length, also when it is already running. The request is not cleared here, so it holds the
    // window open while it is set.
    if (jd_s16(psp_read32(PLAY_CONTEXT_PTR) + 184) != 0 || word(ctrl, JK_WINDOW_REQUEST) != 0)
        psp_write32(ctrl + JK_WINDOW, kWindowLength);
    bool mask = true;
    const int32_t countdown = jd_s32(ctrl + JK_WINDOW);
    // The full pad words pass just while time is left and no end is marked. With a step of 96 the
    // 5760 units last 60 calls; on the 60th the rest is 0 and the mask applies again.
    if (countdown != 0) {
        const int32_t left = (int32_t)((uint32_t)countdown -
                                       psp_read32(word(ctrl, play_controller::play_controller::PROGRESS) + 8));
        psp_write32(ctrl + JK_WINDOW, (uint32_t)left);
        if (left <= 0) psp_write32(ctrl + JK_WINDOW, 0);
        else mask = word(ctrl, JK_END) != 0;
    }
    // The mask keeps bits 1, 2, 3, 10 and 11 and the upper half of the word. Bit 0 is dropped.
    if (mask)
        for (uint32_t a : kWords) psp_write32(a, psp_read32(a) & kPlayMask);
    psp_set_args(word(ctrl, play_controller::play_controller::OWNER));
    if (psp_call_site(play_timed::FRAME_STEP, kFn, 1)) return;
    psp_set_args(word(ctrl, play_controller::play_controller::LANE_INPUT));
    if (psp_call_site(play_lanes::FRAME_INPUT, kFn, 2)) return;
    const uint32_t suppress = psp_read8(word(ctrl, play_controller::play_controller::SETUP) +
                                        play_context::play_config_record::CLEARED_BYTE);
    if (word(ctrl, JK_CURSOR_SWITCH) != 0) {
        // Gives the guide step back the saved bit 0, which the mask or the clearing above may have
        // removed. This happens after the lane input has run, so the lanes do not see it.
        psp_write32(sys::globals::PAD_PRESSED, psp_read32(sys::globals::PAD_PRESSED) | (saved[0] & 1));
        psp_set_args(word(ctrl, play_controller::play_controller::SUB9));
        if (psp_call_site(play_lanes::KEY_GUIDE_UPDATE, kFn, 3)) return;
    } else if (suppress == 0) {
        psp_set_args(word(ctrl, play_controller::play_controller::SUB9));
        if (psp_call_site(play_lanes::KEY_GUIDE_UPDATE, kFn, 4)) return;
    }
    // Other readers of the pad words after this step must find the unfiltered input, so all four
    // are restored together.
    for (uint32_t i = 0; i < 4; ++i) psp_write32(kWords[i], saved[i]);
    psp_return_to(ra);
}

// ---- events 6 and 7 -------------------------------------------------------------------------
void psp_func_00083354() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    psp_set_args(r[PSP_A0]);
    if (psp_call_site(play_controller::END_STEP, 0x00083354, 1)) return;
    psp_return_to(ra);
}

// Release: the frame holds s0..s3 at +0..+12 and ra at +16.
void psp_func_00083370() {
    constexpr uint32_t kFn = 0x00083370;
    uint32_t* r = psp_cpu.gpr;
    // This frame stays open across the jump into psp_func_000833F8, which closes it with the same
    // sizes.
    psp_frame_enter(32, 4, 0, 16);
    const uint32_t ctrl = r[PSP_A0];
    r[PSP_S0] = ctrl;
    psp_write8(word(ctrl, play_controller::play_controller::STATE) + play_context::play_state_record::SUB_STATE, 0);
    psp_set_args(word(ctrl, play_controller::play_controller::SOUND_EVENTS));
    if (psp_call_site(play_params::PLAY_HOOK, kFn, 1)) return;
    psp_set_args(word(ctrl, play_controller::play_controller::SOUND_EVENTS), 8);
    if (psp_call_site(play_params::STREAM_STOP, kFn, 2)) return;
    psp_set_args(word(ctrl, play_controller::play_controller::TIMELINE));
    if (psp_call_site(play_context::TIMELINE_RELEASE, kFn, 3)) return;
    psp_set_args(audio_sound::globals::VOICE_PLAYER);
    // The voices are keyed off before their bank is released below, so no voice is left playing
    // from it.
    if (psp_call_site(audio_sound::KEY_OFF_ALL, kFn, 4)) return;
    psp_set_args(audio_sound::globals::VOICE_PLAYER, word(ctrl, play_controller::play_controller::HANDLE_2));
    if (psp_call_site(audio_sound::RELEASE_BANK, kFn, 5)) return;
    psp_set_args(audio_sound::globals::BGM, 0);
    if (psp_call_site(audio_sound::BGM_RELEASE_BANK_SLOTS, kFn, 6)) return;
    psp_set_args(audio_sound::globals::VOICE_PLAYER);
    if (psp_call_site(audio_sound::CLEAR_SOUND_RECORDS, kFn, 7)) return;
    // s registers carry the loop state because it must survive the guest calls: s1 is the file
    // manager, s2 the byte offset and s3 the index.
    r[PSP_S1] = files_manager::globals::FILE_MANAGER;
    r[PSP_S2] = 0;
    r[PSP_S3] = 0;
    psp_func_000833F8();
}

void psp_func_000833F8() {
    constexpr uint32_t kFn = 0x000833F8;
    uint32_t* r = psp_cpu.gpr;
    // Covers the eleven handle words at controller +0 to +40. The counter is kept to 16 bits with
    // its sign.
    while ((int32_t)r[PSP_S3] <= 10) {
        const uint32_t h = psp_read32(r[PSP_S0] + r[PSP_S2]);
        if (h != 0) {
            psp_set_args(r[PSP_S1], h);
            if (psp_call_site(files_manager::IS_LISTED, kFn, 1)) return;
            // A handle is closed just when the file manager still lists it, so one that was
            // released elsewhere is passed over.
            if (psp_v0() != 0) {
                psp_set_args(r[PSP_S1], psp_read32(r[PSP_S0] + r[PSP_S2]));
                if (psp_call_site(files_manager::CLOSE, kFn, 2)) return;
            }
        }
        r[PSP_S2] += 4;
        r[PSP_S3] = psp_s16(r[PSP_S3] + 1);
        psp_preempt_check();
    }
    // The controller is still in s0, which psp_frame_leave restores to the caller's value at the
    // end, so it is copied out first.
    const uint32_t ctrl = r[PSP_S0];
    psp_set_args(word(ctrl, play_controller::play_controller::RENDERER));
    if (psp_call_site(play_draw::RENDERER_RELEASE, kFn, 3)) return;
    psp_set_args(word(ctrl, play_controller::play_controller::SUB9));
    if (psp_call_site(play_lanes::KEY_GUIDE_RELEASE, kFn, 4)) return;
    psp_set_args(word(ctrl, play_controller::play_controller::OVERLAY));
    if (psp_call_site(play_controller::OVERLAY_RELEASE, kFn, 5)) return;
    psp_frame_leave(32, 4, 0, 16);
    psp_return();
}
