// Play start-up phases of flows A and B (song start, linked start), the cue
// object's create, finished test and removal, and the cue object step.
//
// The song-start step runs in a 496-byte frame: the GameDatabase query
// copy at +0, s0..s3 at +476, ra at +492, with s0 = PlayController, s1 = 1.
// A cue object the layer table does not give leaves the cue field at 0: the
// cue then counts as ended.
#include "guest/play/judge/judge.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/params/exports.h"

namespace {

constexpr uint32_t kStart = 0x00083D24;
// Four saved registers of 4 bytes from +476 end exactly at +492, where ra is kept.
constexpr uint32_t kFrame = 496, kSavedAt = 476, kRaAt = 492;
// Clears bits 4 to 9 and 12 to 15 and keeps the rest.
constexpr uint32_t kStartMask = 0xFFFF0C0F;

// Read through the controller again at each use, so a value held from before a guest call is not
// relied on.
uint32_t state_of(uint32_t ctrl) { return psp_read32(ctrl + play_controller::play_controller::STATE); }

uint32_t to_unsigned(float x) {
    // The signed conversion only reaches below 2^31, so larger values are shifted down first and
    // back up afterwards: 3000000000 becomes 852516352 + 2147483648.
    if (x >= 2147483648.0f) return psp_trunc_w_s(x - 2147483648.0f) + 0x80000000u;
    return psp_trunc_w_s(x);
}

} // namespace

// ---- the cue object -------------------------------------------------------------------------
void psp_func_00083C64() {
    constexpr uint32_t kFn = 0x00083C64;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    // An existing cue is kept as it is, so a caller that wants a fresh one has to remove the old
    // one first.
    if (psp_read32(state_of(ctrl) + play_context::play_state_record::CUE_OBJECT) != 0) {
        psp_return();
        return;
    }
    psp_set_args(psp_read32(ctrl + play_controller::play_controller::SOURCE_C));
    if (psp_call_site(play_aux::THEME_PART3_LAYER, kFn, 1)) return;
    const uint32_t layer = psp_v0();
    psp_set_args(psp_read32(ctrl + play_controller::play_controller::SOURCE_C));
    if (psp_call_site(play_params::CUE_ELEMENT, kFn, 2)) return;
    const uint32_t element = psp_v0();
    if (psp_call_site(gfx_bundles::LAYER_TABLE_MOVE, kFn, 3,
                      {gfx_bundles::globals::LAYER_TABLE, 0, layer, element, 0x14, 0, 0}))
        return;
    const uint32_t o = psp_v0();
    // The field is 0 on this path and stays so, which lets the waiting phases go on without a cue.
    if (o == 0) {
        judge_guard(JG_GUARD_NO_OBJECT, "the layer table gave no cue object");
    } else {
        // Replaces the whole flag word, so the new object starts with bit 0x2000 clear and does
        // not count as finished.
        psp_write16(o + 124, 5);
        psp_write16(o + 64, 0x3D);
        psp_write32(state_of(ctrl) + play_context::play_state_record::CUE_OBJECT, o);
    }
    psp_return_to(ra);
}

// Returns 1 when the cue is gone or its bit 0x2000 is set. Both cases count because the cue step
// may have removed the finished object before a waiting phase asks.
void psp_func_00083CF4() {
    const uint32_t o = psp_read32(state_of(psp_cpu.gpr[PSP_A0]) + play_context::play_state_record::CUE_OBJECT);
    psp_cpu.gpr[PSP_V0] = o == 0 || (psp_read16(o + 124) & 0x2000) != 0 ? 1u : 0u;
    psp_return();
}

void psp_func_00083C18() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    const uint32_t o = psp_read32(state_of(ctrl) + play_context::play_state_record::CUE_OBJECT);
    if (o == 0) { psp_return(); return; }
    psp_set_args(psp_read32(gfx_bundles::globals::LAYER3_BUNDLE), o);
    if (psp_call_site(gfx_display::UNLINK_OBJECT, 0x00083C18, 1)) return;
    // Cleared only after the unlink has finished; from then on the create function can make a new
    // cue.
    psp_write32(state_of(ctrl) + play_context::play_state_record::CUE_OBJECT, 0);
    psp_return_to(ra);
}

// Returns 1 when the halfword that TAIL points to equals 1; the linked start waits for this before
// it shows the cue.
void psp_func_00083FF4() {
    const uint32_t ctrl = psp_cpu.gpr[PSP_A0];
    psp_cpu.gpr[PSP_V0] = jd_s16(psp_read32(ctrl + play_controller::play_controller::TAIL)) == 1 ? 1u : 0u;
    psp_return();
}

// ---- song-start step ------------------------------------------------------------------------
void psp_func_00083D24() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kFrame, 4, kSavedAt, kRaAt);
    const uint32_t ctrl = r[PSP_A0];
    r[PSP_S0] = ctrl;
    r[PSP_S1] = 1;
    // One phase is handled per call: 0 starts the stream, 1 waits for it, 2 waits for the cue. Any
    // other phase goes straight to the exit and is only reported.
    const int32_t p = jd_s32(state_of(ctrl) + play_context::play_state_record::PHASE);
    if (p == 1) {
        r[PSP_A0] = psp_read32(ctrl + play_controller::play_controller::SETUP);
        r[PSP_A1] = 0;
        r[PSP_A2] = 59;
        r[PSP_A3] = 0x180000;
        r[PSP_T0] = psp_read32(data_tables::globals::GAME_DATABASE);
        r[PSP_T1] = 0x180000;
        // The next piece takes the address of the query copy from t2; it is the bottom of the
        // frame opened above.
        r[PSP_T2] = r[PSP_SP];
        psp_func_00083DFC();
        return;
    }
    if (p == 2) { psp_func_00083F50(); return; }
    if (p != 0) { psp_func_00083F78(); return; }
    psp_set_args(audio_sound::globals::VOICE_PLAYER);
    if (psp_call_site(audio_sound::UPDATE_BANKS, kStart, 1)) return;
    // While the banks report anything but 0 the phase stays 0, and the same step is tried again on
    // the next call.
    if (psp_v0() == 0) {
        if (psp_read8(files_manager::globals::FILE_MANAGER_MISSING_FLAG) == 1) {
            // Phase 7 has no step of its own here, so the caller keeps getting 7 and the song is
            // not started.
            psp_write32(state_of(ctrl) + play_context::play_state_record::PHASE, 7);
        } else {
            const uint32_t song = psp_read32(psp_read32(ctrl + play_controller::play_controller::SETUP) +
                                             play_context::play_config_record::PLAY_ID);
            psp_set_arg_list({psp_read32(ctrl + play_controller::play_controller::SOUND_EVENTS), song & 0xFFFF, 0,
                              play_controller::SONG_CALLBACK, ctrl + JK_STREAM_NAME, 0, 0});
            if (psp_call_site(play_params::SONG_STREAM_START, kStart, 2)) return;
            psp_write32(state_of(ctrl) + play_context::play_state_record::PHASE, 1);
        }
    }
    psp_func_00083F78();
}

// Phase 1: wait for the sound banks (songs of table A only) and the stream.
void psp_func_00083DFC() {
    constexpr uint32_t kFn = 0x00083DFC;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t q = r[PSP_T2];
    // The copy is made anew on each call, and the query then works on it and not on the shared
    // database.
    jd_copy_database(q);
    const uint32_t ctrl = r[PSP_S0];
    psp_set_args(q, 1,
                 psp_read32(psp_read32(ctrl + play_controller::play_controller::SETUP) +
                            play_context::play_config_record::PLAY_ID));
    if (psp_call_site(data_tables::QUERY_RECORD, kFn, 1)) return;
    if (psp_read8(q + 204) == 1) {
        psp_set_args(audio_sound::globals::VOICE_PLAYER);
        if (psp_call_site(audio_sound::UPDATE_BANKS, kFn, 2)) return;
        // Leaves with the phase still 1, so the stream is not looked at until the banks are done.
        if (psp_v0() != 0) { psp_func_00083F78(); return; }
    }
    // In section mode 1 a stream in state 2 may first have to be moved to the place where the
    // section begins.
    if (psp_read32(state_of(ctrl) + play_context::play_state_record::SECTION_MODE) == 1) {
        psp_set_args(play_params::globals::SOUND_EVENTS);
        if (psp_call_site(play_params::STREAM_STATE, kFn, 3)) return;
        if (psp_v0() == 2) {
            psp_set_args(psp_read32(ctrl + play_controller::play_controller::TIMELINE));
            if (psp_call_site(play_context::START_TIME, kFn, 4)) return;
            const uint32_t t = psp_v0();
            const uint32_t m = psp_read32(psp_read32(ctrl + play_controller::play_controller::PROGRESS) + 104);
            // This test also keeps the unsigned difference m - t from wrapping below zero.
            if (t < m) {
                const float d = (float)(m - t);
                // The factor is 44.1 samples per unit of time: a difference of 1000 gives position
                // 44100.
                const float pos = (d * 441.0f) / 10.0f;
                psp_set_args(play_params::globals::SOUND_EVENTS, to_unsigned(pos));
                if (psp_call_site(play_params::STREAM_RESTART_AT, kFn, 5)) return;
            }
        }
    }
    // Asked again because the restart above may have changed the state. If it is no longer 2, the
    // phase stays 1 and the whole step repeats on the next call.
    psp_set_args(play_params::globals::SOUND_EVENTS);
    if (psp_call_site(play_params::STREAM_STATE, kFn, 6)) return;
    if (psp_v0() == 2) {
        psp_set_args(ctrl);
        // The removal has to come first, since the create function returns early when a cue exists
        // and would leave an old, perhaps finished one in place.
        if (psp_call_fn_site(psp_func_00083C18, kFn, 7)) return;
        psp_set_args(ctrl);
        if (psp_call_fn_site(psp_func_00083C64, kFn, 8)) return;
        psp_write32(state_of(ctrl) + play_context::play_state_record::PHASE, 2);
    }
    psp_func_00083F78();
}

// Phase 2: the cue object showing.
void psp_func_00083F50() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ctrl = r[PSP_S0];
    psp_set_args(ctrl);
    if (psp_call_fn_site(psp_func_00083CF4, 0x00083F50, 1)) return;
    // Phase 3 is the end of the start-up, and the run state is raised to 1 in the same call.
    // Without a cue object the test passes at once.
    if (psp_v0() == 1) {
        psp_write32(state_of(ctrl) + play_context::play_state_record::PHASE, 3);
        psp_write8(state_of(ctrl) + play_context::play_state_record::RUN_STATE, 1);
    }
    psp_func_00083F78();
}

// Common way out for the phases: it loads the state record into v0, which the exit piece reads.
void psp_func_00083F78() {
    psp_cpu.gpr[PSP_V0] = state_of(psp_cpu.gpr[PSP_S0]);
    psp_func_00083F7C();
}

// Exit: with v0 = the PlayStateRecord, the start-up button mask, then the phase.
void psp_func_00083F7C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t psr = r[PSP_V0];
    // The phase is read after the step has run, so in the call that reaches phase 3 the buttons
    // already pass unmasked.
    if (psp_read32(psr + play_context::play_state_record::SECTION_MODE) == 1 &&
        jd_s32(psr + play_context::play_state_record::PHASE) < 3) {
        for (uint32_t a : {sys::globals::PAD_HELD, sys::globals::PAD_PRESSED, sys::globals::PAD_STICK_PRESSED,
                           sys::globals::PAD_STICK_HELD})
            psp_write32(a, psp_read32(a) & kStartMask);
    }
    // The phase is the return value; it replaces the record address in v0 before the frame is
    // closed.
    r[PSP_V0] = psp_read32(psr + play_context::play_state_record::PHASE);
    psp_frame_leave(kFrame, 4, kSavedAt, kRaAt);
    psp_return();
}

// ---- linked start step ----------------------------------------------------------------------
void psp_func_00084018() {
    constexpr uint32_t kFn = 0x00084018;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    // The phases here run in the order 1, 2, 4, 3: phase 4 is the wait for the cue, and 3 marks
    // the end as in the song-start step.
    const int32_t p = jd_s32(state_of(ctrl) + play_context::play_state_record::PHASE);
    if (p == 1) {
        psp_set_args(audio_sound::globals::VOICE_PLAYER);
        if (psp_call_site(audio_sound::UPDATE_BANKS, kFn, 1)) return;
        // Both have to be ready, the banks at 0 and the stream in state 2; until then phase 1
        // repeats.
        if (psp_v0() == 0) {
            psp_set_args(play_params::globals::SOUND_EVENTS);
            if (psp_call_site(play_params::STREAM_STATE, kFn, 2)) return;
            if (psp_v0() == 2) psp_write32(state_of(ctrl) + play_context::play_state_record::PHASE, 2);
        }
    } else if (p == 2) {
        psp_set_args(ctrl);
        if (psp_call_fn_site(psp_func_00083FF4, kFn, 3)) return;
        if (psp_v0() == 1) {
            psp_set_args(ctrl);
            // Remove, then create, so that the phase 4 wait looks at a new cue and not at a
            // leftover one.
            if (psp_call_fn_site(psp_func_00083C18, kFn, 4)) return;
            psp_set_args(ctrl);
            if (psp_call_fn_site(psp_func_00083C64, kFn, 5)) return;
            psp_write32(state_of(ctrl) + play_context::play_state_record::PHASE, 4);
        }
    } else if (p == 4) {
        psp_set_args(ctrl);
        if (psp_call_fn_site(psp_func_00083CF4, kFn, 6)) return;
        if (psp_v0() == 1) {
            psp_write32(state_of(ctrl) + play_context::play_state_record::PHASE, 3);
            psp_write8(state_of(ctrl) + play_context::play_state_record::RUN_STATE, 1);
        }
    }
    // Read again so that the caller sees a phase change made in this same call.
    r[PSP_V0] = psp_read32(state_of(ctrl) + play_context::play_state_record::PHASE);
    psp_return_to(ra);
}

// ---- cue object step ------------------------------------------------------------------------
void psp_func_00084318() {
    constexpr uint32_t kFn = 0x00084318;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    const uint32_t psr = state_of(ctrl);
    const uint32_t b = psp_read32(psr + play_context::play_state_record::CUE_OBJECT);
    if (b == 0) { psp_return(); return; }
    // In play state 0 a set banner flag holds the cue: no sound is played, its flags stay as they
    // are, and it is not removed.
    if (psp_read8(psr + play_context::play_state_record::PLAY_STATE) == 0 &&
        psp_read8(psr + play_context::play_state_record::BANNER_FLAG) != 0) {
        psp_return();
        return;
    }
    // The sound goes with the start of the cue, while the word at +436 is still 0.
    if (psp_read32(b + 436) == 0) {
        psp_set_args(play_params::globals::SOUND_EVENTS, 0x40F, 100, 100);
        if (psp_call_site(play_params::PLAY_EVENT_SOUND, kFn, 1)) return;
    }
    // Fetched again after the sound call, so the flags are written to the object the record holds
    // now.
    const uint32_t b2 = psp_read32(state_of(ctrl) + play_context::play_state_record::CUE_OBJECT);
    psp_write16(b2 + 124, psp_read16(b2 + 124) | 2);
    const uint32_t b3 = psp_read32(state_of(ctrl) + play_context::play_state_record::CUE_OBJECT);
    // Until bit 0x2000 appears the cue stays. Once it does, the removal clears the field, and
    // later calls return at the first test.
    if ((psp_read16(b3 + 124) & 0x2000) == 0) { psp_return_to(ra); return; }
    psp_set_args(ctrl);
    if (psp_call_fn_site(psp_func_00083C18, kFn, 2)) return;
    psp_return_to(ra);
}
