// The set-up step both linked modes run first in every frame: it takes
// state[0] through the field's four start-up states (files and song, sound
// banks, building the field, waiting for it and for the host) and opens
// the field in state 4, from which on it does nothing. Each of the four
// actors is built in the step's own work area and copied into the scene's
// array, so the only allocation is the message window; when that fails,
// state 2 is run again on the next frame instead of working on no window.
#include "guest/multiplayer/scene/linked.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

using namespace linked;

namespace {

// Runs one start-up state per call, chosen by the scene's state word, and moves to the next only
// when the current one has finished; a state that must wait just leaves and is tried again on the
// next call. State 2 builds the window and board, has the placement builder fill the four
// placements, and then makes the actors from them. State 3 gathers its readiness checks into one
// flag and opens the field when none has cleared it. The scene stays in S0 and the loop values in
// S1 to S3, so the inner loops can also be entered by address. A true result from a helper means a
// guest call is unwinding and the caller must return without touching the frame.
constexpr uint32_t kSetup = 0x25364, kBuild = 0x2555C, kReadyLoop = 0x25748, kStartLoop = 0x25830;
constexpr uint32_t kPlace = 0x248CC, kPlaceLoop = 0x24934;

uint32_t scene() { return psp_cpu.gpr[PSP_S0]; }
// The start of the current frame serves as scratch space for one actor at a time, so its contents
// last only until the next build.
uint32_t work() { return psp_cpu.gpr[PSP_SP]; }
uint32_t actor(uint32_t i) { return scene() + SC_ACTORS + multiplayer_draw::player_actor::SIZE * i; }
uint32_t placement(uint32_t i) { return mp_scene::placement(scene(), i); }

// Called as the last step of a state's waiting part; a path that leaves without it repeats the
// same state.
bool advance(uint32_t site) { return psp_call_site(inlined::STEP5_ADVANCE, kSetup, site, {scene(), 0, 0, 0}); }

// The result is 1 on every normal exit, whether the step is waiting, has finished or has nothing
// to do. It needs the frame from kSetup still in place.
void leave() {
    psp_cpu.gpr[PSP_V0] = 1;
    psp_frame_leave(SETUP_FRAME, 4, SETUP_S0, SETUP_RA);
    psp_return();
}

// State 0: both file requests loaded (or none).
bool files_ready(uint32_t* ready) {
    // A key of 0 means nothing was requested and counts as ready. Both requests are asked even
    // when the first is still loading, and the answer goes out through *ready because the return
    // value is reserved for unwinding.
    for (uint32_t field : {SC_ROOM_REQUEST, SC_EXTRA_REQUEST}) {
        const uint32_t key = psp_read32(scene() + field);
        if (key == 0) continue;
        if (psp_call_site(files_manager::STATUS_OR_READY, kSetup, field == SC_ROOM_REQUEST ? 1 : 2,
                          {files_manager::globals::FILE_MANAGER, key, 0, 0}))
            return true;
        if (psp_v0() == 0) *ready = 0;
    }
    return false;
}

// State 2 up to the actor loop; false in *ok when the window could not be
// made.
bool build_field(bool* ok) {
    const uint32_t s = scene();
    psp_set_args(s + SC_UI, UI_LAYERS, UI_ELEMENTS);
    if (psp_call_site(ui_layers::ALLOC_TABLES, kSetup, 7)) return true;
    if (psp_call_site(ui_layers::SET_FLOW_KEY, kSetup, 8, {scene() + SC_UI, 1, 0, 0})) return true;
    if (psp_call_site(multiplayer_view::BOARD_REBUILD, kSetup, 9,
                      {scene() + SC_BOARD, scene() + SC_UI, 0, 0})) return true;
    const uint32_t old = psp_read32(scene() + SC_MESSAGE_WINDOW);
    // A window may be left from an earlier run of this state. It is destroyed and its pointer
    // cleared before the allocation, so the scene does not hold a dead pointer while the heap is
    // at work.
    if (old != 0) {
        if (psp_call_site(ui_layers::WINDOW_DESTROY, kSetup, 10, {old, 3, 0, 0})) return true;
        psp_write32(scene() + SC_MESSAGE_WINDOW, 0);
    }
    psp_set_args(sys::globals::HEAP, ui_layers::message_window::SIZE, 0);
    if (psp_call_site(sys::HEAP_ALLOC, kSetup, 11)) return true;
    const uint32_t window = psp_v0();
    // Only a real block is initialised; the pointer is stored either way, so a failed allocation
    // leaves 0 in the scene for later code to test.
    if (window != 0) {
        psp_set_args(window);
        if (psp_call_site(ui_layers::WINDOW_INIT, kSetup, 12)) return true;
    }
    psp_write32(scene() + SC_MESSAGE_WINDOW, window);
    if (window == 0) {
        // Returning false with *ok false is no unwind: the caller leaves the frame normally and,
        // as the state has not advanced, comes back here.
        linked_refuse(R_WINDOW_ALLOC, "no room for the message window, field set-up tried again");
        *ok = false;
        return false;
    }
    // The hash of the layout name comes back in V0 and is handed straight to the reset, so no
    // other guest call may come between the two.
    if (psp_call_site(sys::NAME_HASH, kSetup, 13, {LK_WINDOW_LAYOUT, 0xFFFFFFFFu, 0, 0})) return true;
    if (psp_call_site(ui_layers::WINDOW_RESET, kSetup, 14,
                      {psp_read32(scene() + SC_MESSAGE_WINDOW), psp_v0(), 0, 0}))
        return true;
    if (psp_call_site(ui_layers::WINDOW_LOAD, kSetup, 15,
                      {psp_read32(scene() + SC_MESSAGE_WINDOW), 0, 0, 0})) return true;
    psp_set_args(scene() + SC_BOARD, 0, 0);
    if (psp_call_site(multiplayer_view::BOARD_RESOURCE_SETUP, kSetup, 16)) return true;
    if (psp_call_site(inlined::PLAYER_ACTORS_CLEAR, kSetup, 17, {scene() + SC_ACTORS, 0, 0, 0})) return true;
    // The placements must be filled before the actor loop, because build_actor takes code,
    // variant, option and position from them.
    psp_set_args(scene());
    if (psp_call_fn_site(psp_func_000248CC, kSetup, 18)) return true;
    *ok = true;
    return false;
}

// One actor of state 2 (s1 = slot, s2 = layer, s3 = depth).
bool build_actor() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t i = r[PSP_S1];
    psp_set_args(work());
    if (psp_call_site(multiplayer_draw::ACTOR_CONSTRUCT, kSetup, 19)) return true;
    psp_set_args(work(), scene() + SC_UI, scene() + SC_BOARD);
    if (psp_call_site(multiplayer_draw::ACTOR_RESET, kSetup, 20)) return true;
    const uint32_t code = psp_read8(placement(i) + PL_CODE);
    // The mapped id is 1 for code 0x66 and 0 otherwise; the load below takes both this id and the
    // raw code.
    psp_set_args(scene(), code);
    if (psp_call_fn_site(psp_func_0002487C, kSetup, 21)) return true;
    const uint32_t id = psp_v0();
    const bool own = psp_read8(psp_read32(scene() + SC_PROGRESS) + scenes::link_roster::OWN_SLOT) == i;
    const uint32_t p = placement(i);
    psp_set_args(work(), id, psp_read8(p + PL_VARIANT), code);
    // Arguments five to eight travel in T0 to T3. Layer and depth are sign-extended from 16 bits
    // to match how they are stepped at the end.
    r[PSP_T0] = psp_read8(p + PL_OPTION);
    r[PSP_T1] = psp_s16(r[PSP_S2]);
    r[PSP_T2] = psp_s16(r[PSP_S3]);
    // Only the actor in the local player's slot gets the own kind; the other three are loaded as
    // peers.
    r[PSP_T3] = own ? ACTOR_OWN_KIND : ACTOR_PEER_KIND;
    if (psp_call_site(multiplayer_draw::ACTOR_LOAD, kSetup, 22)) return true;
    const uint32_t q = placement(r[PSP_S1]);
    // MODE and HOME start out equal, both from the placement's third value, which the placement
    // builder sets to 1.
    psp_write16(work() + multiplayer_draw::player_actor::MODE, psp_read16(q + PL_THIRD));
    psp_write16(work() + multiplayer_draw::player_actor::HOME, psp_read16(q + PL_THIRD));
    psp_write_f32(work() + multiplayer_draw::player_actor::POS_X, (float)psp_read16(q + PL_X));
    psp_write_f32(work() + multiplayer_draw::player_actor::POS_Y, (float)psp_read16(q + PL_Y));
    if (psp_call_site(inlined::PLAYER_ACTORS_PUSH, kSetup, 23, {scene() + SC_ACTORS, work(), 0, 0})) return true;
    if (psp_call_site(multiplayer_draw::ACTOR_DELETE, kSetup, 24, {work(), 2, 0, 0})) return true;
    // Each slot sits 2 layers and 50 depth units beyond the one before: slot 3 gets the first
    // layer + 6 and depth 150. The slot index goes up last, so S1 names the next actor to build
    // when the loop goes round.
    r[PSP_S2] = psp_s16(r[PSP_S2] + 2);
    r[PSP_S3] = psp_s16(r[PSP_S3] + 50);
    r[PSP_S1] += 1;
    return false;
}

// State 3, the host's or the guest's part once the field is up.
bool open_field() {
    if (psp_read32(multiplayer_adhoc::globals::IS_HOST) == 1) {
        if (psp_call_site(multiplayer_adhoc::LOCAL_PLAYER_ID, kSetup, 40,
                          {multiplayer_adhoc::globals::LINK_LAYER, 0, 0, 0}))
            return true;
        const uint32_t id = psp_v0();
        // The id indexes the address table below, so it must be 0..3. A bad id costs only the
        // profile entry; the rest of the host's part still runs.
        if (id > 3) {
            linked_refuse(R_PLAYER_ID, "local player id outside 0..3, own profile not entered");
        } else {
            psp_set_args(data_progress::globals::PROGRESS_MODEL, data_progress::globals::SAVE_PLAYER_NAME,
                         multiplayer_adhoc::globals::MAC + multiplayer_adhoc::peer_record::SIZE * id);
            if (psp_call_site(data_progress::FILE_LINKED_PLAYER, kSetup, 41)) return true;
        }
        if (psp_call_fn_site(psp_func_00024F50, kSetup, 42)) return true;
        // The host puts slot 0 into state 2, the value a guest waits for in its own view of that
        // slot.
        psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, 0, 2, 0);
        if (psp_call_site(multiplayer_adhoc::SET_PEER, kSetup, 43)) return true;
        // Both values have to be in place before the hello is published.
        psp_write32(multiplayer_adhoc::globals::LINK_HELLO_VALUE_A, psp_read32(data_progress::globals::SCRIPT_VAR_212));
        psp_write32(multiplayer_adhoc::globals::LINK_HELLO_VALUE_B, psp_read32(data_progress::globals::SCRIPT_VAR_213));
        return psp_call_site(
            multiplayer_adhoc::PUBLISH_HELLO, kSetup, 44,
            {multiplayer_adhoc::globals::ADHOC_LINK + multiplayer_adhoc::adhoc_link::MATCHING, 0, 0, 0});
    }
    // The guest's part: two guest steps, then the cue that the receiver also plays when a profile
    // arrives.
    if (psp_call_fn_site(psp_func_00023954, kSetup, 45)) return true;
    if (psp_call_fn_site(psp_func_0002397C, kSetup, 46)) return true;
    return psp_call_site(audio_sound::PLAY_SYSTEM_SOUND, kSetup, 47, {audio_sound::globals::BGM, LK_CUE_PROFILE, 0, 0});
}

} // namespace

// An entry at kSetup makes the frame and picks the state; the other entries expect a standing
// frame with S0 to S3 loaded and go straight to their loop. The kReadyLoop part runs on into
// kStartLoop when all is ready, while kBuild always returns.
void psp_body_00025364(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t at = entry;
    if (at == kSetup) {
        psp_frame_enter(SETUP_FRAME, 4, SETUP_S0, SETUP_RA);
        r[PSP_S0] = r[PSP_A0];
        switch (psp_read32(scene() + shell::scene::STATE)) {
            case 0: {
                uint32_t ready = 1;
                if (files_ready(&ready)) return;
                // While a file is missing, the call ends before the song change, so song and bank
                // are requested once, on the pass that finds both files ready.
                if (ready == 0) {
                    leave();
                    return;
                }
                psp_set_args(audio_sound::globals::BGM, SONG_FIELD, 0);
                if (psp_call_site(audio_sound::BGM_CHANGE_SONG, kSetup, 3)) return;
                if (psp_call_site(audio_sound::BGM_REQUEST_BANK, kSetup, 4,
                                  {audio_sound::globals::BGM, SOUND_FIELD, 0, 0}))
                    return;
                if (advance(5)) return;
                leave();
                return;
            }
            case 1:
                if (psp_call_site(audio_sound::UPDATE_BANKS, kSetup, 6, {audio_sound::globals::VOICE_PLAYER, 0, 0, 0}))
                    return;
                // A nonzero answer means the banks are still busy, so the state stays at 1 and
                // they are updated again on the next call.
                if (psp_v0() != 0) {
                    leave();
                    return;
                }
                if (advance(25)) return;
                psp_set_args(scene());
                if (psp_call_site(LK_ROOM_SCRIPT_START, kSetup, 26)) return;
                leave();
                return;
            case 2: {
                bool ok = false;
                if (build_field(&ok)) return;
                if (!ok) {
                    leave();
                    return;
                }
                // Slot, layer and depth start here and not at the kBuild label, so an entry there
                // continues with the values already in the registers.
                r[PSP_S1] = 0;
                r[PSP_S2] = ACTOR_FIRST_LAYER;
                r[PSP_S3] = 0;
                at = kBuild;
                break;
            }
            case 3: {
                // S2 is the readiness flag: it starts at 1 and the checks can only clear it. They
                // are not cut short, so each pass still asks all of them, and everything must be
                // ready in the same pass.
                r[PSP_S2] = 1;
                if (psp_call_site(ui_layers::LOADING, kSetup, 27, {scene() + SC_UI, 0, 0, 0})) return;
                if (psp_v0() != 0) r[PSP_S2] = 0;
                // The comparison is signed, so a negative board state also counts as not ready.
                if ((int32_t)psp_read32(scene() + SC_BOARD_STATE) < 6) r[PSP_S2] = 0;
                const uint32_t window = psp_read32(scene() + SC_MESSAGE_WINDOW);
                if (window == 0) {
                    // A missing window is reported but does not clear the flag, so it cannot hold
                    // the field back for good.
                    linked_refuse(R_NO_WINDOW, "no message window to wait for");
                } else {
                    psp_set_args(window);
                    if (psp_call_site(ui_layers::WINDOW_LOADING, kSetup, 28)) return;
                    if (psp_v0() != 0) r[PSP_S2] = 0;
                }
                r[PSP_S1] = 0;
                at = kReadyLoop;
                break;
            }
            default:
                leave();
                return;
        }
    }
    if (at == kBuild) {
        while (r[PSP_S1] < 4) {
            if (build_actor()) return;
            psp_preempt_check();
        }
        if (advance(29)) return;
        leave();
        return;
    }
    if (at == kReadyLoop) {
        while (r[PSP_S1] < psp_read32(scene() + SC_ACTOR_COUNT)) {
            // An actor's first word has to be above 0 before the field may open; 0 and negative
            // values both mean waiting.
            if ((int32_t)psp_read32(actor(r[PSP_S1])) <= 0) r[PSP_S2] = 0;
            r[PSP_S1] += 1;
            psp_preempt_check();
        }
        if (psp_call_site(audio_sound::UPDATE_BANKS, kSetup, 30, {audio_sound::globals::VOICE_PLAYER, 0, 0, 0})) return;
        if (psp_v0() != 0) r[PSP_S2] = 0;
        if (psp_read32(multiplayer_adhoc::globals::IS_HOST) != 1) {
            if (psp_call_site(multiplayer_adhoc::PEER_STATE, kSetup, 31,
                              {multiplayer_adhoc::globals::LINK_LAYER, 0, 0, 0}))
                return;
            const uint32_t host = psp_v0();
            // Only a guest waits here, for slot 0 to reach state 2. A host that has timed out no
            // longer blocks the opening, so the guest does not wait for ever.
            if (host != 2 && host != multiplayer_adhoc::peer_record::STATE_TIMED_OUT) {
                r[PSP_S2] = 0;
                // Counts down only while the host is not ready and sends a request when it drops
                // below 0. Reloaded with 2, it would go 1, 0, -1 and send on the third pass, one
                // pass more than the reload value.
                const uint32_t n = psp_read32(scene() + SC_LINK_WORD_B) - 1;
                psp_write32(scene() + SC_LINK_WORD_B, n);
                if ((int32_t)n < 0) {
                    psp_set_args(multiplayer_adhoc::globals::LINK_LAYER, 0, multiplayer_adhoc::msg::PEERS_REQUEST,
                                 0);
                    r[PSP_T0] = r[PSP_T1] = r[PSP_T2] = 0;
                    if (psp_call_site(multiplayer_adhoc::SEND_CONTROL, kSetup, 32)) return;
                    psp_write32(scene() + SC_LINK_WORD_B, (uint32_t)HOST_CALL_FRAMES);
                }
            }
        }
        // Leaving here keeps state 3, and the next call starts again with the flag at 1.
        if (r[PSP_S2] == 0) { leave(); return; }
        r[PSP_S1] = 0;
        at = kStartLoop;
    }
    if (at == kStartLoop) {
        while (r[PSP_S1] < psp_read32(scene() + SC_ACTOR_COUNT)) {
            psp_set_args(actor(r[PSP_S1]), 0, 2);
            if (psp_call_site(inlined::STEP2_SET, kSetup, 33)) return;
            r[PSP_S1] += 1;
            psp_preempt_check();
        }
        if (psp_call_site(data_progress::SET_FLAG, kSetup, 34,
                          {data_progress::globals::PROGRESS_MODEL, FLAG_FIELD_OPEN, 0, 0}))
            return;
        psp_write32(data_progress::globals::SCRIPT_VAR_58, 0xFFFFFFFFu);
        // The view has to be written first, since the call below positions the board's elements
        // from it.
        psp_write_f32(scene() + SC_VIEW, -32.0f);
        psp_write_f32(scene() + SC_VIEW + 4, 0.0f);
        if (psp_call_site(multiplayer_view::BOARD_POSITION_ELEMENTS, kSetup, 35,
                          {scene() + SC_BOARD, scene() + SC_VIEW, 0, 0})) return;
        // State 2 passed 1 to this call when it built the field; opening the field sets the key
        // back to 0.
        if (psp_call_site(ui_layers::SET_FLOW_KEY, kSetup, 36, {scene() + SC_UI, 0, 0, 0})) return;
        if (psp_call_site(data_progress::CLEAR_FLAG, kSetup, 37,
                          {data_progress::globals::PROGRESS_MODEL, FLAG_EVENT, 0, 0}))
            return;
        psp_set_args(sys::globals::FADER, 0, 0);
        if (psp_call_site(sys::FADE_IN, kSetup, 38)) return;
        if (psp_call_site(data_progress::CLOSE_NOTICE, kSetup, 39, {data_progress::globals::NOTICE_PANEL, 0, 0, 0}))
            return;
        // The state advances only after the host's or guest's part has run, so the one-time
        // opening steps are not repeated on later calls.
        if (open_field()) return;
        if (advance(48)) return;
    }
    leave();
}

void psp_func_00025364() { psp_body_00025364(kSetup); }
// This and the next two enter at a loop label and reuse the frame and registers that an earlier
// kSetup entry prepared.
void psp_at_0002555C() { psp_body_00025364(kBuild); }
void psp_at_00025748() { psp_body_00025364(kReadyLoop); }
void psp_at_00025830() { psp_body_00025364(kStartLoop); }

// Placement builder (a0 scene): the four players' placements from the
// link roster and the character choice; the other players take the
// characters the local player did not choose, in order.
void psp_body_000248CC(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    // Only the full entry makes the frame. The return address is not saved, because the body makes
    // no guest call that would replace it.
    if (entry == kPlace) {
        r[PSP_SP] -= BUILD_FRAME;
        const uint32_t sp = r[PSP_SP];
        psp_write32(sp + BUILD_S0, r[PSP_S0]);
        psp_write32(sp + BUILD_S0 + 4, r[PSP_S1]);
        // The three tables run in parallel by character index: each word is the code plus 1000
        // times the variant, so index 3 gives 0x66 (102), variant 1 and 1102. They are put on the
        // guest stack, where an entry at the loop label still finds them.
        static constexpr uint32_t words[4] = {101, 1101, 102, 1102};
        static constexpr uint8_t codes[4] = {0x65, 0x65, 0x66, 0x66}, variants[4] = {0, 1, 0, 1};
        for (uint32_t k = 0; k < 4; ++k) {
            psp_write32(sp + BUILD_WORDS + 4 * k, words[k]);
            psp_write8(sp + BUILD_CODES + k, codes[k]);
            psp_write8(sp + BUILD_VARIANTS + k, variants[k]);
        }
        r[PSP_S0] = r[PSP_A0];
        r[PSP_S1] = 0;
    }
    const uint32_t sp = r[PSP_SP];
    while (r[PSP_S1] < 4) {
        const uint32_t i = r[PSP_S1];
        const uint32_t pm = psp_read32(r[PSP_S0] + SC_PROGRESS);
        const uint32_t e = pm + scenes::link_roster::ENTRIES + scenes::link_roster::ENTRY_SIZE * i;
        const uint32_t p = mp_scene::placement(r[PSP_S0], i);
        const int32_t c = (int32_t)psp_read32(data_progress::globals::SCRIPT_VAR_63);
        // A player whose entry is not marked as shown is placed at HIDDEN_X with y 0, and the
        // roster's position is ignored.
        uint32_t x = HIDDEN_X, y = 0;
        if (psp_read8(e + scenes::link_roster_entry::PRESENT) == scenes::link_roster_entry::PRESENT_SHOWN) {
            x = psp_read16(e + scenes::link_roster_entry::X);
            y = psp_read16(e + scenes::link_roster_entry::Y);
        }
        int32_t k = -1;
        if (psp_read8(pm + scenes::link_roster::OWN_SLOT) == i) {
            // The local choice indexes the tables, so a value outside 0..3 leaves k at -1. Code,
            // variant and roster character then keep their old values, while the position is still
            // written.
            if (c >= 0 && c <= 3) k = c;
        } else {
            k = (int32_t)i < c ? (int32_t)i : (int32_t)((i + 1) & 3);
        }
        if (k >= 0) {
            psp_write8(p + PL_CODE, psp_read8(sp + BUILD_CODES + (uint32_t)k));
            psp_write8(p + PL_VARIANT, psp_read8(sp + BUILD_VARIANTS + (uint32_t)k));
            // This goes back into the link roster and not into the scene's placement, so other
            // readers of the roster see the assigned character too.
            psp_write32(e + scenes::link_roster_entry::CHAR, psp_read32(sp + BUILD_WORDS + 4 * (uint32_t)k));
        }
        psp_write16(p + PL_X, x);
        psp_write16(p + PL_Y, y);
        psp_write16(p + PL_THIRD, 1);
        // The slot index is stored before the preempt check, so the loop label goes on with the
        // next player.
        r[PSP_S1] = i + 1;
        psp_preempt_check();
    }
    // S0 and S1 belong to the caller and are restored before the stack pointer gives the frame up.
    r[PSP_S0] = psp_read32(sp + BUILD_S0);
    r[PSP_S1] = psp_read32(sp + BUILD_S0 + 4);
    r[PSP_SP] = sp + BUILD_FRAME;
    psp_return();
}

void psp_func_000248CC() { psp_body_000248CC(kPlace); }
void psp_at_00024934() { psp_body_000248CC(kPlaceLoop); }

// Character mapping (a1 code): 1 for the second character, 0 for any other.
void psp_func_0002487C() {
    // Only the low byte of the code is compared, so 0x166 would also give 1.
    psp_cpu.gpr[PSP_V0] = (psp_cpu.gpr[PSP_A1] & 0xFF) == 0x66 ? 1u : 0u;
    psp_return();
}
