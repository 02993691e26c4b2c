// Play pause and standby-resume handler: the resume from standby, START
// during the play proper, and the two halves of a restart.
#include "guest/play/judge/judge.h"
#include "guest/data/progress/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/shell/exports.h"

namespace {
// Runs one step of pause, standby resume or restart per call, without waiting in a loop. A resume
// is handled first and returns 2; every other completed road returns 0. Otherwise the PAUSE word
// picks the step: 0 watches for START, 1 waits for the stream to stop and starts the song again,
// and 2 waits for that stream and then rebuilds the play. Pausing means writing RUN_STATE 4 and
// PAUSE 3, a value this handler takes no step on, so other code has to move it on.
constexpr uint32_t kFn = 0x00084118;
constexpr uint32_t kResumed = 2, kStart = 0x8, kResumeFlag = 0x890;
uint32_t state_of(uint32_t ctrl) { return psp_read32(ctrl + play_controller::play_controller::STATE); }
} // namespace

void psp_func_00084118() {
    uint32_t* r = psp_cpu.gpr;
    // Both are kept in locals because the guest calls below reuse the argument and return-address
    // registers.
    const uint32_t ra = r[PSP_RA], ctrl = r[PSP_A0];
    auto done = [&](uint32_t v) {
        r[PSP_V0] = v;
        psp_return_to(ra);
    };
    // With this option set, the power event is not even asked for, so neither a resume nor START
    // has an effect here.
    if (psp_read32(psp_read32(ctrl + play_controller::play_controller::SETUP) +
                   play_context::play_config_record::RESET_OPTIONS) != 0) {
        done(0);
        return;
    }
    psp_set_args(shell::globals::GAME_APP);
    if (psp_call_site(shell::POWER_EVENT, kFn, 1)) return;
    if (psp_v0() == kResumed) {
        psp_set_args(psp_read32(ctrl + play_controller::play_controller::LANE_INPUT));
        if (psp_call_site(play_lanes::RELEASE, kFn, 2)) return;
        const uint32_t psr = state_of(ctrl);
        // Only a running play is paused. In another run state the resume still releases the lane
        // input, clears the event and sets the flag.
        if (psp_read8(psr + play_context::play_state_record::RUN_STATE) == 1) {
            psp_write8(psr + play_context::play_state_record::RUN_STATE, 4);
            psp_write32(psr + play_context::play_state_record::PAUSE, 3);
        }
        if (psp_call_site(shell::CLEAR_POWER_EVENT, kFn, 3)) return;
        psp_set_args(data_progress::globals::PROGRESS_MODEL, kResumeFlag);
        if (psp_call_site(data_progress::SET_FLAG, kFn, 4)) return;
        done(2);
        return;
    }
    const uint32_t psr = state_of(ctrl);
    // These conditions limit START and the restart steps, not the resume above: in play states 1
    // and 2 a resume can pause, but START cannot.
    if (psp_read8(psr + play_context::play_state_record::PLAY_STATE) == 1 ||
        psp_read8(psr + play_context::play_state_record::PLAY_STATE) == 2 ||
        psp_read8(psr + play_context::play_state_record::SUB_STATE) != 0 ||
        psp_read32(psr + play_context::play_state_record::PHASE) != 3) {
        done(0);
        return;
    }
    switch (psp_read32(psr + play_context::play_state_record::PAUSE)) {
        case 0: {
            if ((psp_read32(sys::globals::PAD_PRESSED) & kStart) == 0) break;
            psp_set_args(psp_read32(ctrl + play_controller::play_controller::LANE_INPUT));
            if (psp_call_site(play_lanes::RELEASE, kFn, 5)) return;
            // The lane input has been released by now even if the pause is refused, either here or
            // because NOTES_LEFT returns 0.
            if (psp_read8(state_of(ctrl) + play_context::play_state_record::RUN_STATE) != 1) break;
            psp_set_args(psp_read32(ctrl + play_controller::play_controller::OVERLAY));
            if (psp_call_site(play_lanes::NOTES_LEFT, kFn, 6)) return;
            if (psp_v0() == 0) break;
            // The record's address is read from the controller again after the calls, not kept
            // from before them.
            psp_write8(state_of(ctrl) + play_context::play_state_record::RUN_STATE, 4);
            psp_write32(state_of(ctrl) + play_context::play_state_record::PAUSE, 3);
            break;
        }
        case 1: {
            psp_set_args(play_params::globals::SOUND_EVENTS);
            if (psp_call_site(play_params::STREAM_STATE, kFn, 7)) return;
            // Any state but 0 leaves PAUSE at 1, so the next call asks again. Starting the song
            // sooner would overlap a stream that is still in use.
            if (psp_v0() != 0) break;
            psp_set_arg_list({play_params::globals::SOUND_EVENTS,
                              psp_read16(psp_read32(ctrl + play_controller::play_controller::SETUP) +
                                         play_context::play_config_record::PLAY_ID),
                              0, play_controller::SONG_CALLBACK, 0, 0, 0});
            if (psp_call_site(play_params::SONG_STREAM_START, kFn, 8)) return;
            psp_write32(state_of(ctrl) + play_context::play_state_record::PAUSE, 2);
            break;
        }
        case 2: {
            psp_set_args(play_params::globals::SOUND_EVENTS);
            if (psp_call_site(play_params::STREAM_STATE, kFn, 9)) return;
            // Until the new stream reports state 2 nothing is torn down, and PAUSE stays at 2 for
            // another try.
            if (psp_v0() != 2) break;
            psp_set_args(psp_read32(ctrl + play_controller::play_controller::POOL));
            if (psp_call_site(play_scene::POOL_RELEASE_ELEMENTS, kFn, 10)) return;
            psp_set_args(psp_read32(ctrl + play_controller::play_controller::POOL));
            if (psp_call_site(play_scene::POOL_RELEASE_GROUPS, kFn, 11)) return;
            // The old elements and groups are released before the saved chart goes back in, and
            // the timeline is reset to 0 only once it has that chart.
            psp_set_args(psp_read32(ctrl + play_controller::play_controller::TIMELINE),
                         psp_read32(state_of(ctrl) + play_context::play_state_record::SAVED_CHART));
            if (psp_call_site(play_context::SET_CHART, kFn, 12)) return;
            // Set ahead of the resets and the final PLAY_UPDATE, so that they run with RUN_STATE 0
            // and not the paused value.
            psp_write8(state_of(ctrl) + play_context::play_state_record::RUN_STATE, 0);
            psp_set_args(psp_read32(ctrl + play_controller::play_controller::TIMELINE), 0);
            if (psp_call_site(play_context::TIMELINE_RESET, kFn, 13)) return;
            psp_set_args(ctrl);
            if (psp_call_site(play_controller::DISPLAY_RESET, kFn, 14)) return;
            psp_set_args(ctrl);
            if (psp_call_site(play_controller::PLAY_UPDATE, kFn, 15)) return;
            break;
        }
        default:
            break;
    }
    done(0);
}
