// The update: seven states from loading through the interactive preview
// and the fade-out to the release and the request for scene 7. The state
// arms are pieces of the update, reached through the dispatch table in the
// update's frame with s0 = the scene; every arm leaves through the common
// exit.
#include "guest/scenes/module.h"
#include "guest/audio/sound/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/inline/exports.h"
#include "guest/play/context/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

#include <initializer_list>

namespace {
constexpr uint32_t kUpdate = 0x0002AA94, kExit = 0x0002AE48;
// These are the arms this body can run itself, listed in state order; the choice for a state is
// still read from the guest's table.
constexpr uint32_t kArms[7] = {0x0002AAD4, 0x0002AAF4, 0x0002AB90, 0x0002AC3C, 0x0002AD10, 0x0002AD78, 0x0002ADCC};
// The update's frame: s0 at +16, ra at +20.
constexpr uint32_t kFrame = 32, kSavedAt = 16, kRaAt = 20;

// As with the other helpers here that return bool for a call, true means an unwind is passing and
// the arm must stop.
bool set_state(uint32_t scene, uint32_t state, uint32_t arm, uint32_t site) {
    psp_set_args(scene, 0, state);
    return psp_call_site(inlined::STEP5_SET, arm, site);
}

// Each number uses up one call site, counting on from the given one. The numbers 4, 5, 6 starting
// at site 4 take sites 4 to 6, so the arm's next call has to be numbered after them.
bool events(uint32_t scene, std::initializer_list<uint32_t> numbers, uint32_t arm, uint32_t site) {
    for (uint32_t e : numbers) {
        psp_set_args(scene, e);
        if (psp_call_fn_site(psp_func_0002981C, arm, site++)) return true;
    }
    return false;
}

bool file_error() { return psp_read8(files_manager::globals::FILE_MANAGER_MISSING_FLAG) == 1; }

// The bank goes back to the voice player, and the controller slot that
// handed it out forgets it, so that no later request gets a freed bank.
bool release_bank(uint32_t scene, uint32_t arm, uint32_t site) {
    // A zero bank means there is nothing to give back. The field is cleared at the end, so a
    // second call releases nothing.
    const uint32_t bank = psp_read32(scene + MS_BANK);
    if (bank == 0) return false;
    psp_set_args(audio_sound::globals::VOICE_PLAYER, bank);
    if (psp_call_site(audio_sound::RELEASE_BANK, arm, site)) return true;
    // A slot is two words with the bank in the second. The loop does not stop at a match, so every
    // slot holding this bank is cleared.
    for (uint32_t k = 0; k < audio_sound::bgm_controller::BANK_SLOT_COUNT; ++k) {
        const uint32_t slot = audio_sound::globals::BGM + audio_sound::bgm_controller::BANK_SLOTS + 8 * k;
        if (psp_read32(slot + 4) == bank) {
            psp_write32(slot, 0);
            psp_write32(slot + 4, 0);
        }
    }
    psp_write32(scene + MS_BANK, 0);
    return false;
}

// One arm; false when an unwind passes.
bool arm(uint32_t entry, uint32_t scene) {
    // Returning true without setting a state is how an arm waits: the update leaves normally and
    // the same arm runs again from its top on the next call.
    switch (entry) {
    case 0x0002AAD4:
        // Without a play context the preview cannot be built: straight to release.
        if (psp_read32(PLAY_CONTEXT_PTR) == 0) return !set_state(scene, 6, entry, 1);
        psp_set_args(scene);
        if (psp_call_fn_site(psp_func_0002A980, entry, 2)) return false;
        return !set_state(scene, 1, entry, 3);
    case 0x0002AAF4:
        psp_set_args(scene);
        if (psp_call_fn_site(psp_func_0002AA38, entry, 1)) return false;
        // A result of 0 means the step is not finished, and the state is kept so that it is asked
        // again.
        if (psp_v0() == 0) return true;
        if (file_error()) return !set_state(scene, 6, entry, 2);
        psp_set_args(files_cache::globals::FILE_CACHE, MOD_FILE1_NAME, 0, 0xFFFF);
        if (psp_call_site(files_cache::HOLD_REQUEST, entry, 3)) return false;
        psp_write32(scene + MS_FILE1, psp_v0());
        // The second file is requested only when the chart does not come from a data file.
        if (psp_read32(scene + MS_DATA_FILE) == 0) {
            psp_set_args(files_cache::globals::FILE_CACHE, MOD_FILE2_NAME, 0, 0xFFFF);
            if (psp_call_site(files_cache::HOLD_REQUEST, entry, 4)) return false;
            psp_write32(scene + MS_FILE2, psp_v0());
        }
        return !set_state(scene, 2, entry, 5);
    case 0x0002AB90: {
        // The hold bit is tested before the events, so that a waiting frame does not send events 0
        // and 1 again.
        if ((psp_read8(shell::globals::HOLD_FLAGS) & 1) != 0) return true;
        if (events(scene, {0, 1}, entry, 1)) return false;
        const uint32_t file1 = psp_read32(scene + MS_FILE1);
        // Layers 1 and 2 are created with the held first file and layer 0 without it, so the
        // request made in the previous state has to come first.
        const uint32_t bundles[3][3] = {{MOD_LAYER0_NAME, 0, 0}, {MOD_LAYER1_NAME, 1, file1}, {MOD_LAYER2_NAME, 2, file1}};
        uint32_t site = 3;
        for (const auto& b : bundles) {
            psp_set_args(gfx_bundles::globals::LAYER_TABLE, b[0], b[1], b[2]);
            if (psp_call_site(gfx_bundles::CREATE_BUNDLE_PAIR, entry, site++)) return false;
        }
        psp_set_args(scene);
        if (psp_call_fn_site(psp_func_0002A510, entry, 6)) return false;
        psp_set_args(audio_sound::globals::BGM, 4);
        if (psp_call_site(audio_sound::BGM_REQUEST_BANK, entry, 7)) return false;
        // The bank is kept in the scene because the release state needs it to give it back.
        psp_write32(scene + MS_BANK, psp_v0());
        return !set_state(scene, 3, entry, 8);
    }
    case 0x0002AC3C:
        // The waits run in a fixed order, and each one that is not done ends the frame. The layer
        // load step is therefore called again on every frame until all the later waits have passed
        // too.
        psp_set_args(gfx_bundles::globals::LAYER_TABLE);
        if (psp_call_site(gfx_bundles::LAYER_TABLE_LOAD_STEP, entry, 1)) return false;
        if (psp_v0() == 1) return true;
        if ((psp_read8(shell::globals::HOLD_FLAGS) & 2) != 0) return true;
        psp_set_args(scene);
        if (psp_call_fn_site(psp_func_0002A610, entry, 2)) return false;
        if (psp_v0() != 0) return true;
        psp_set_args(audio_sound::globals::VOICE_PLAYER);
        if (psp_call_site(audio_sound::UPDATE_BANKS, entry, 3)) return false;
        if (psp_v0() != 0) return true;
        // The error flag is read only after all loads have settled, and it leads to the release
        // state before anything is built from the files.
        if (file_error()) return !set_state(scene, 6, entry, 4);
        psp_set_args(scene);
        if (psp_call_fn_site(psp_func_0002A718, entry, 5)) return false;
        psp_set_args(scene);
        if (psp_call_fn_site(psp_func_0002A330, entry, 6)) return false;
        // The first file is let go only here, after the layers created with it have loaded and the
        // two build steps above have run.
        psp_set_args(files_cache::globals::FILE_CACHE, psp_read32(scene + MS_FILE1));
        if (psp_call_site(files_cache::DROP_HELD, entry, 7)) return false;
        psp_write32(scene + MS_FILE1, 0);
        psp_set_args(sys::globals::FADER, 0, 1);
        if (psp_call_site(sys::FADE_IN, entry, 8)) return false;
        return !set_state(scene, 4, entry, 9);
    case 0x0002AD10:
        psp_set_args(scene);
        if (psp_call_fn_site(psp_func_000293F8, entry, 1)) return false;
        // A result of 1 ends the interactive part. The fade-out and the change to state 5 happen
        // in the same frame, and events 4 to 6 are still sent in it.
        if (psp_v0() == 1) {
            psp_set_args(sys::globals::FADER, 0, 1);
            if (psp_call_site(sys::FADE_OUT, entry, 2)) return false;
            if (set_state(scene, 5, entry, 3)) return false;
        }
        return !events(scene, {4, 5, 6}, entry, 4);
    case 0x0002AD78:
        // State 5 lasts while bit 1 of the fader's first word is set. The events go on through the
        // fade, including the frame that moves to state 6.
        if ((psp_read32(sys::globals::FADER) & 2) == 0 && set_state(scene, 6, entry, 1)) return false;
        return !events(scene, {4, 5, 6}, entry, 2);
    // This arm sets no further state, so another update in state 6 runs it again.
    case 0x0002ADCC: {
        if (events(scene, {7}, entry, 1)) return false;
        uint32_t site = 2;
        for (psp_fn f : {psp_func_0002A950, psp_func_0002A8CC, psp_func_0002A3F0, psp_func_0002A830}) {
            psp_set_args(scene);
            if (psp_call_fn_site(f, entry, site++)) return false;
        }
        psp_set_args(scene + MS_CHART);
        if (psp_call_site(play_context::TIMELINE_RELEASE, entry, 6)) return false;
        psp_set_args(scene);
        if (psp_call_fn_site(psp_func_0002A4C8, entry, 7)) return false;
        psp_set_args(audio_sound::globals::VOICE_PLAYER);
        // All voices are keyed off before the bank is given back, so that none is left sounding
        // from a released bank.
        if (psp_call_site(audio_sound::KEY_OFF_ALL, entry, 8)) return false;
        if (release_bank(scene, entry, 9)) return false;
        // The return scene is requested only if it was also the previous one; otherwise this arm
        // requests no scene.
        if (psp_read32(shell::globals::PREVIOUS_ID) == MOD_RETURN_SCENE) {
            psp_set_args(shell::globals::SCENE_HOLDER, MOD_RETURN_SCENE);
            if (psp_call_site(shell::REQUEST_SCENE, entry, 10)) return false;
        }
        return true;
    }
    }
    return true;
}

// Entering at kUpdate opens the frame, stores the scene in s0 and picks the arm; the other entries
// run inside a frame that is already open.
void psp_body_0002AA94(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == kUpdate) {
        psp_frame_enter(kFrame, 1, kSavedAt, kRaAt);
        r[PSP_S0] = r[PSP_A0];
        const uint32_t state = psp_read32(r[PSP_S0] + shell::scene::STATE);
        // A state of 7 or more has no table row and goes directly to the exit.
        if (state >= 7) {
            entry = kExit;
        } else {
            entry = psp_read32(MOD_STATE_TABLE + 4 * state);
            bool own = false;
            for (uint32_t a : kArms) own = own || a == entry;
            if (!own) {
                // An address outside the known arms is dispatched with the frame open, and the
                // code reached there must close it.
                psp_dispatch(entry);
                return;
            }
        }
    }
    // When an arm reports an unwind, the frame is left as it is and no normal return is made.
    if (entry != kExit && !arm(entry, r[PSP_S0])) return;
    psp_frame_leave(kFrame, 1, kSavedAt, kRaAt);
    psp_return();
}
} // namespace

void psp_func_0002AA94() { psp_body_0002AA94(kUpdate); }
void psp_func_0002AAD4() { psp_body_0002AA94(0x0002AAD4); }
void psp_func_0002AAF4() { psp_body_0002AA94(0x0002AAF4); }
void psp_func_0002AB90() { psp_body_0002AA94(0x0002AB90); }
void psp_func_0002AC3C() { psp_body_0002AA94(0x0002AC3C); }
void psp_func_0002AD10() { psp_body_0002AA94(0x0002AD10); }
void psp_func_0002AD78() { psp_body_0002AA94(0x0002AD78); }
void psp_func_0002ADCC() { psp_body_0002AA94(0x0002ADCC); }
void psp_func_0002AE48() { psp_body_0002AA94(kExit); }
