// Shared set-up of the judgement tests: a PlayContext, JudgeContext and
// PlayController at fixed addresses, recording fakes at every neighbour
// reached by address (v0 from a per-address answer or action), flag tests
// and penalties that read the planted play flag words, the best-grade
// byte raised as the lane input does, and the kernel memset and memcpy real.
#pragma once

#include "guest/play/judge/judge.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/fake_calls.h"
#include "runtime/hle/game_handlers.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/flow_a/exports.h"
#include "guest/play/flow_b/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/play/timed/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

#include <functional>
#include <map>
#include <vector>

namespace jk {

// The state and setup records are offsets into the play context, so clearing the context in
// setup() clears them too.
constexpr uint32_t kPc = 0x09110000;
constexpr uint32_t kPsr = kPc + PC_STATE;
constexpr uint32_t kSetup = kPc + PC_CONFIG;
constexpr uint32_t kJ = 0x09100000;
constexpr uint32_t kCtrl = 0x09120000;
// Each object has its own address, so a recorded argument shows which object was passed. Of this
// group setup() zeroes kSub6 and kLanes; a test whose code reads another one has to plant the
// contents itself.
constexpr uint32_t kSub1 = 0x09130000, kSub6 = 0x09131000, kLanes = 0x09132000, kPool = 0x09133000,
                   kOverlay = 0x09134000, kCursor = 0x09135000, kObjects = 0x09136000, kParams = 0x09137000,
                   kExchange = 0x09138000, kElement = 0x09140000, kSimRecord = 0x09141000;
constexpr uint32_t kProgress = data_progress::globals::PROGRESS_MODEL;
// Imported kernel functions are faked by NID, not by address, so these two stay out of k_fakes.
constexpr uint32_t kMemsetNid = 0xA089ECA4, kMemcpyNid = 0x1839852A;

// Return values by routine address; an address without an entry returns 0. setup() empties the
// map, so tests fill it afterwards.
inline std::map<uint32_t, uint32_t> g_answer;
// An action replaces the plain answer for its address and has to set v0 itself when the caller
// reads a result.
inline std::map<uint32_t, std::function<void()>> g_action;

// Routines in this list get the generic recording fake. FLAGS_TEST, SCALED_AMOUNT and
// LATCH_BEST_GRADE are left out because setup() gives them fakes that compute a result from
// planted memory.
inline const uint32_t k_fakes[] = {
    sys::RANDOM_RANGE, sys::NAME_HASH, files_manager::IS_LISTED, files_manager::CLOSE, audio_sound::RELEASE_BANK,
    audio_sound::UPDATE_BANKS, audio_sound::CLEAR_SOUND_RECORDS,
    audio_sound::KEY_OFF_ALL, multiplayer_adhoc::PLAYER_PRESENT, shell::POWER_EVENT, shell::CLEAR_POWER_EVENT,
    gfx_display::UPDATE_OBJECT, gfx_display::LABELLED_CHILD_POSITION, gfx_display::UNLINK_OBJECT,
    gfx_display::SET_PRIORITY,
    gfx_bundles::LAYER_TABLE_EVENT, gfx_bundles::LAYER_TABLE_MOVE, play_scene::POOL_RELEASE_GROUPS,
    play_scene::POOL_GIVE_ELEMENT, play_scene::POOL_RELEASE_ELEMENTS, play_scene::POOL_EVENT,
    play_scene::POOL_SET_ELEMENT_COUNT, play_scene::POOL_SET_GROUP_COUNT, play_timed::FRAME_STEP,
    play_context::TIMELINE_RELEASE, play_context::CLEAR_FLAG_BIT0, play_context::SET_CHART,
    play_context::TIMELINE_RESET,
    play_context::UPDATE, play_context::START_TIME, play_context::LANE_SOUND, play_context::NOTE_TOTAL,
    play_draw::RENDERER_RELEASE, play_draw::FLAG_RECORD_CLEAR, play_draw::COUNT_PENDING_SET,
    play_draw::COUNT_CLEAR, play_draw::MODE_PHASE_PASS_OFF, play_draw::FLAG_MASK_APPLY, play_lanes::MAP_BUTTONS,
    play_lanes::CLEAR, play_lanes::RAISE_LANE_EVENT,
    play_lanes::RELEASE, play_lanes::LANE_EFFECT, play_lanes::STICK_BUTTONS, play_lanes::FRAME_INPUT,
    play_lanes::KEY_GUIDE_RELEASE, play_lanes::KEY_GUIDE_UPDATE,
    play_lanes::KEY_GUIDE_SETUP, play_lanes::NOTES_LEFT, play_controller::OVERLAY_RELEASE,
    play_controller::LABELS_UPDATE, play_controller::DISPLAY_RESET, play_controller::SCREEN_SETUP,
    play_controller::DRAW_STEP, play_controller::END_STEP,
    play_controller::PLAY_UPDATE, play_flow_a::LOAD_SHARED_PARTS, play_flow_a::OPEN_CHART_FILE,
    play_flow_b::ANCHORED_NUMBER, play_flow_b::EVENT_CODE_STEP, play_flow_b::NAME_LABEL_PLACE,
    play_flow_b::NAME_LABEL_SWITCH, play_flow_b::STATUS_PANEL_SHOW, play_flow_b::STATUS_PANEL_DELETE,
    play_flow_b::STATUS_PANEL_PLACE, play_flow_b::ACTION_DURATION, play_flow_b::ACTION_TAKE,
    play_flow_b::ACTION_UPDATE, play_flow_b::ACTION_CHOOSE, play_aux::LINK_SEND_ALL, play_aux::THEME_PART3_LAYER,
    play_params::CUE_ELEMENT, play_params::SOUND_CONTROL_EVENT, play_params::PLAY_HOOK,
    play_params::STREAM_STATE, play_params::STREAM_RECUE, play_params::SONG_STREAM_START, play_params::PLAY_SOUND,
    play_params::PLAY_EVENT_SOUND, play_params::STREAM_STOP,
    play_params::STREAM_RESTART_AT, data_tables::QUERY_RECORD, data_tables::SELECT_TABLE212, data_progress::SET_FLAG,
    audio_sound::BGM_RELEASE_BANK_SLOTS, crt::SPRINTF, crt::ARRAY_CONSTRUCT,
};

// Play flag word k of the PlayStateRecord, as the play-flag routines read it.
inline uint32_t flag_word(uint32_t object, uint32_t k) {
    // Two reads: the word at object + 4 is the record's address, and the flag word is read from
    // there. The object therefore needs that pointer planted, as setup() does for kSub6 and
    // kOverlay.
    return psp_read32(psp_read32(object + 4) + play_context::play_state_record::FLAG_WORDS + 4 * k);
}

// Builds the whole state for one test. Old fakes and answers go first, then the routines under
// test are registered and the neighbours faked. Memory is cleared before any pointer is planted,
// since a later fill would wipe the pointers.
inline void setup() {
    kit::setup();
    kit::retire_fakes();
    g_answer.clear();
    g_action.clear();
    const GuestTable t = guest_play_judge_table();
    // A failed assertion returns from setup() at once, leaving no fakes or pointers in place.
    // Google Test then skips the test body, because the failure happened during SetUp().
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    kit::fake_nid(kMemsetNid, 0, [] { hle_KernelMemset(); });
    kit::fake_nid(kMemcpyNid, 0, [] { hle_KernelMemcpy(); });
    for (uint32_t a : k_fakes) {
        // The maps are searched at each call, not when the fake is installed, so a test can change
        // an answer between two calls.
        kit::fake(a, 0, [a] {
            auto act = g_action.find(a);
            if (act != g_action.end()) { act->second(); return; }
            auto it = g_answer.find(a);
            psp_cpu.gpr[PSP_V0] = it == g_answer.end() ? 0 : it->second;
        });
    }
    // This fake goes through g_action on every call so that a test can replace the entry. Replace
    // it rather than erase it: the lookup would then create an empty function, and calling that
    // throws.
    g_action[play_draw::FLAGS_TEST] = [] {
        uint32_t* r = psp_cpu.gpr;
        r[PSP_V0] = (flag_word(r[PSP_A0], r[PSP_A1]) & r[PSP_A2]) != 0 ? 1u : 0u;
    };
    kit::fake(play_draw::FLAGS_TEST, 0, [] { g_action[play_draw::FLAGS_TEST](); });
    // The two bits of flag word 1 multiply together: an amount of 10 becomes 30 with the first, 90
    // with the second and 270 with both.
    kit::fake(play_draw::SCALED_AMOUNT, 0, [] {
        uint32_t* r = psp_cpu.gpr;
        uint32_t v = r[PSP_A1];
        if (flag_word(r[PSP_A0], 1) & 0x100000) v *= 3;
        if (flag_word(r[PSP_A0], 1) & 0x200000) v *= 9;
        r[PSP_V0] = v;
    });
    // The byte can rise but not fall: over a stored 3, a 2 changes nothing and a 5 is written.
    // Index and grade are cut to their low bytes first.
    kit::fake(play_lanes::LATCH_BEST_GRADE, 0, [] {
        uint32_t* r = psp_cpu.gpr;
        const uint32_t at = r[PSP_A0] + 174 + (r[PSP_A1] & 0xFF);
        if (psp_read8(at) < (r[PSP_A2] & 0xFF)) psp_write8(at, r[PSP_A2] & 0xFF);
    });
    kit::fill(kPc, PLAY_CONTEXT_SIZE, 0);
    kit::fill(kJ, 56, 0);
    kit::fill(kCtrl, 3840, 0);
    kit::fill(kProgress, 7000, 0);
    kit::fill(kSub6, 64, 0);
    kit::fill(kLanes, 256, 0);
    kit::plant32(kSub6 + 4, {kPsr});
    kit::plant32(PLAY_CONTEXT_PTR, {kPc});
    kit::plant32(play_scene::globals::CONTROLLER_PTR, {kCtrl});
    // The words are in field order, so an entry added or dropped shifts all those after it. They
    // fill 44 of the 56 bytes cleared above.
    kit::plant32(kJ, {kPc, kPsr, kSetup, kProgress, kSub1, kSub6, kLanes, kPc, kPool, 2, 1});
    // This list is positional too: the zeros hold the places of fields left null so that the later
    // pointers land at their own offsets.
    kit::plant32(kCtrl + play_controller::play_controller::STATE,
                 {kPsr,  kSetup, kExchange, 0,       kProgress, play_params::globals::SOUND_EVENTS,
                  kSub1, 0,      kPool,     kLanes,  kJ,        kObjects,
                  0,     0,      0,         kParams, kOverlay,  kCursor,
                  0,     0,      kSub6});
    // These are the same addresses as in the controller, so code reaches the same objects through
    // either route. The two lists have to be changed together.
    kit::plant32(play_scene::globals::SUBOBJECT_TABLE,
                 {kPool, kSub1, 0, kLanes, kJ, kObjects, kSub6, 0, kOverlay, kCursor});
    kit::plant32(kOverlay + 4, {kPsr});
}

using fake_calls::calls;
using fake_calls::call;
using fake_calls::log_of;
using fake_calls::count;
using fake_calls::arg;
// Calls are recorded both in each fake and in the shared log, so both are emptied. Answers,
// actions and planted memory stay, which lets a test check a second phase on its own.
inline void clear_calls() {
    for (kit::Fake& f : kit::fakes()) f.calls.clear();
    kit::call_log().clear();
}



// Player p's result field.
inline uint32_t res(uint32_t p, uint32_t field) { return js_result(kPsr, p) + field; }

// Runs setup() before each test, so no answer, action or recorded state has to be undone by hand.
class JudgeTest : public ::testing::Test {
protected:
    void SetUp() override { setup(); }
};

} // namespace jk
