// The party map scene: object, draw, flow step, the 23 states over a fake
// manager, and the play decision of state 4.
#include "hub_kit.h"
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

#include <set>

using namespace hk;

namespace {

// Drives the party map scene's guest routines one frame at a time over a fake manager and checks
// the calls made, their arguments and the next state. The scene reaches its data through a chain
// of pointers, from manager to controller to map object to avatar, which the fixture plants at
// fixed guest addresses. Update dispatches on the state through a planted jump table. Two tables
// of rows carry most of the checks: one runs the states for a single frame, the other works
// through the choices of state 4. Delayed choices pass through state 5, which counts down before
// moving on.
constexpr uint32_t kMgr = 0x08900000, kCtl = 0x08900100, kObj = 0x08910000, kAvatar = 0x08920000;
// Entry addresses of the code for states 0 to 22, indexed by state. State 23 and above have no
// entry, and update makes no calls in state 23.
constexpr uint32_t kArms[23] = {0x1EF90, 0x1F000, 0x1F0F0, 0x1F11C, 0x1F148, 0x1F184, 0x1F1D0, 0x1F1F0,
                                0x1F214, 0x1F234, 0x1F274, 0x1F2C8, 0x1F304, 0x1F360, 0x1F3A8, 0x1F3E4,
                                0x1F428, 0x1F490, 0x1F504, 0x1F558, 0x1F59C, 0x1F648, 0x1F6A4};

// Builds the scene over zeroed manager memory. Tests change the world through the set of flags,
// the stubbed return values and the words planted behind the manager.
class PartyMapTest : public HubTest {
protected:
    // Progress flags that read as set; a number missing from here reads as clear.
    std::set<uint32_t> flags;
    void SetUp() override {
        HubTest::SetUp();
        // Each table entry takes 4 bytes, so state 4 finds its address 0x1F148 at PM_JUMPS + 16.
        // Without the table the dispatch would have no target.
        for (uint32_t k = 0; k < 23; ++k) kit::plant32(PM_JUMPS + 4 * k, {kArms[k]});
        // Low word first: together the two words form 0x8000000000000011, with bits 0, 4 and 63
        // set.
        kit::plant32(PM_MASK_LO, {0x11, 0x80000000u});
        // The allocation stub has to be in place before the constructor is called below, because
        // the constructor allocates the manager.
        g_v0[sys::HEAP_ALLOC] = kMgr;
        g_fn[partymap_control::MANAGER_CONSTRUCT] = [](const rk::Call& c) { return c.args[0]; };
        g_fn[data_progress::TEST_FLAG] = [this](const rk::Call& c) { return flags.count(c.args[1]) ? 1u : 0u; };
        kit::fill(kMgr, partymap_control::manager::SIZE, 0);
        // State 4 reads its event bits from both the controller and the map object, and several
        // states hand the avatar at the end of this chain to its display update.
        psp_write32(kMgr + partymap_control::manager::CONTROLLER, kCtl);
        psp_write32(kCtl + partymap_control::party_controller::MAP, kObj);
        psp_write32(kObj + partymap_view::map_object::AVATAR, kAvatar);
        // A pattern instead of zeros shows whether the constructor really clears the state and the
        // delay bytes.
        kit::fill(kScene, PM_SIZE, 0xA5);
        rk::call(0x1EA24, {kScene});
        rk::g_log.clear();
    }
    void update() { rk::call(0x1EF44, {kScene}); }
};

// The manager is a 36-byte heap block, constructed in place, whose address the scene keeps in
// PM_MANAGER.
TEST_F(PartyMapTest, ConstructorOwnsTheManager) {
    EXPECT_EQ(psp_read32(kScene + shell::scene::VTABLE), 0xF6D88u);
    EXPECT_EQ(state(), 0u);
    EXPECT_EQ(psp_read32(kScene + PM_MANAGER), kMgr);
    // The 16-bit read takes in the byte at PM_DELAYED and the one after it.
    EXPECT_EQ(psp_read16(kScene + PM_DELAYED), 0u);
    rk::g_log.clear();
    kit::fill(kScene, PM_SIZE, 0xA5);
    EXPECT_EQ(rk::call(0x1EA24, {kScene}), kScene);
    EXPECT_EQ(last(sys::HEAP_ALLOC).args[0], sys::globals::HEAP);
    EXPECT_EQ(last(sys::HEAP_ALLOC).args[1], 36u);
    EXPECT_EQ(last(sys::HEAP_ALLOC).args[2], 0u);
    EXPECT_EQ(last(partymap_control::MANAGER_CONSTRUCT).args[0], kMgr);
    // When the allocation fails, the field becomes null and the manager's constructor is not run;
    // the count of 1 comes from the successful call above.
    g_v0[sys::HEAP_ALLOC] = 0;
    kit::fill(kScene, PM_SIZE, 0xA5);
    rk::call(0x1EA24, {kScene});
    EXPECT_EQ(psp_read32(kScene + PM_MANAGER), 0u);
    EXPECT_EQ(count(partymap_control::MANAGER_CONSTRUCT), 1u);
}

// A missing manager is counted by a guard instead of being followed as a pointer, for update and
// draw alike.
TEST_F(PartyMapTest, WithoutAManagerNoStateRunsAndNothingIsDrawn) {
    psp_write32(kScene + PM_MANAGER, 0);
    for (uint32_t s : {0u, 4u, 22u}) {
        set_state(s);
        update();
        rk::call(0x1EB64, {kScene});
    }
    EXPECT_TRUE(rk::g_log.empty());
    // Three updates count, but only two draws: in state 0 the draw returns before it looks for the
    // manager. That makes 3 + 2 = 5.
    EXPECT_EQ(hub_guard_count(HUB_GUARD_NO_MANAGER), 5u);
    // The nearest edge: state 23 is idle anyway, and a manager draws there.
    set_state(23);
    update();
    EXPECT_EQ(hub_guard_count(HUB_GUARD_NO_MANAGER), 5u);
    psp_write32(kScene + PM_MANAGER, kMgr);
    // With a manager present, update in state 23 still makes no calls, so the idling does not come
    // from the missing pointer.
    update();
    EXPECT_TRUE(rk::g_log.empty());
    rk::call(0x1EB64, {kScene});
    EXPECT_EQ(order(), std::vector<uint32_t>{partymap_control::MANAGER_DRAW});
    EXPECT_EQ(hub_guard_count(HUB_GUARD_NO_MANAGER), 5u);
}

TEST_F(PartyMapTest, DrawSkipsSetUpLoadingAndStateFifteen) {
    // The loop runs on to 25, past the last state with code, to show that draw goes by the three
    // excluded states and not by an upper limit.
    for (uint32_t s = 0; s < 26; ++s) {
        set_state(s);
        rk::g_log.clear();
        rk::call(0x1EB64, {kScene});
        const bool draws = s != 0 && s != 1 && s != 15;
        EXPECT_EQ(count(partymap_control::MANAGER_DRAW), draws ? 1u : 0u) << s;
        if (draws) {
            EXPECT_EQ(last(partymap_control::MANAGER_DRAW).args[0], kMgr);
        }
    }
}

// A zero variable 54 leaves the state alone. Otherwise variable 57 picks the state, 3 when nonzero
// and 2 when zero, whatever the state was before.
TEST_F(PartyMapTest, FlowStep) {
    struct Row {
        uint32_t g54, g57, before, after;
    };
    for (const Row& row : {Row{0, 1, 9, 9}, Row{1, 1, 9, 3}, Row{1, 0, 17, 2}, Row{5, 7, 23, 3}}) {
        psp_write32(data_progress::globals::SCRIPT_VAR_54, row.g54);
        psp_write32(data_progress::globals::SCRIPT_VAR_57, row.g57);
        set_state(row.before);
        rk::g_log.clear();
        rk::call(0x1EBA8, {kScene});
        EXPECT_EQ(state(), row.after) << row.g54 << row.g57;
        // Flag 643 is cleared even in the first row, where the state does not change.
        EXPECT_EQ(order(), std::vector<uint32_t>{data_progress::CLEAR_FLAG});
        EXPECT_EQ(last(data_progress::CLEAR_FLAG).args[0], data_progress::globals::PROGRESS_MODEL);
        EXPECT_EQ(last(data_progress::CLEAR_FLAG).args[1], 643u);
    }
}

// Leave deletes the manager and nulls the field, so a second leave cannot delete it again; the
// cache purge is not tied to the manager and happens both times.
TEST_F(PartyMapTest, LeaveReleasesTheManagerOnceAndPurgesTheCache) {
    rk::call(0x1EB1C, {kScene});
    EXPECT_EQ(order(), (std::vector<uint32_t>{partymap_control::MANAGER_DELETE, files_cache::PURGE}));
    EXPECT_EQ(last(partymap_control::MANAGER_DELETE).args[0], kMgr);
    EXPECT_EQ(last(partymap_control::MANAGER_DELETE).args[1], 3u);
    EXPECT_EQ(last(files_cache::PURGE).args[0], files_cache::globals::FILE_CACHE);
    EXPECT_EQ(last(files_cache::PURGE).args[1], 1u);
    EXPECT_EQ(psp_read32(kScene + PM_MANAGER), 0u);
    rk::call(0x1EB1C, {kScene});
    EXPECT_EQ(count(partymap_control::MANAGER_DELETE), 1u);
    EXPECT_EQ(count(files_cache::PURGE), 2u);
    rk::call(0x1EAD8, {kScene, 0});
    // The destructor leaves a different table in place from the 0xF6D88 that the constructor set.
    EXPECT_EQ(psp_read32(kScene + shell::scene::VTABLE), 0xF7540u);
    EXPECT_EQ(count(sys::HEAP_DELETE), 0u);
    rk::call(0x1EAD8, {kScene, 1});
    EXPECT_EQ(last(sys::HEAP_DELETE).args[1], kScene);
    // A null object is ignored even with the delete flag, so the count stays at the one delete
    // from the call before.
    rk::call(0x1EAD8, {0, 1});
    EXPECT_EQ(count(sys::HEAP_DELETE), 1u);
}

// The return register is loaded by hand before the call. Finding 0x1234 there afterwards proves
// that the routine neither sets a result nor calls anything.
TEST_F(PartyMapTest, TheEmptyOverrideLeavesV0) {
    psp_cpu.gpr[PSP_V0] = 0x1234;
    kit::set_args({kScene});
    psp_cpu.gpr[PSP_RA] = 0;
    psp_call_from_host(0x1EB14);
    EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0x1234u);
    EXPECT_TRUE(rk::g_log.empty());
}

// One frame of each state over the fake manager: the calls it makes, in
// order, and the state it leaves.
TEST_F(PartyMapTest, EveryStateForOneFrame) {
    // Short names for three callees that recur in the rows: the avatar's display update, the
    // manager's update and the sound bank update. A nonzero result from the last one makes a state
    // wait.
    const uint32_t A = partymap_objects::AVATAR_DISPLAY_UPDATE, T = partymap_control::MANAGER_UPDATE,
    V = audio_sound::UPDATE_BANKS;
    struct Row {
        const char* what;
        uint32_t state;
        // Return values by callee address for this one frame, which is how a row makes a step
        // report that it has finished or is still busy.
        std::map<uint32_t, uint32_t> v0;
        std::set<uint32_t> flags;
        // The buttons pressed, the fader value and script variables 54, 57 and 184 as the frame
        // finds them.
        uint32_t pressed, fader, g54, g57, g184;
        std::vector<uint32_t> calls;
        uint32_t next;
        std::vector<std::pair<uint32_t, uint32_t>> a1; // (callee, a1 of its last call)
    };
    // After loading, a clear flag 643 leads straight to state 4. A set flag leads to state 3 or 2
    // by variable 57, and is kept only when 54 and 57 are both nonzero. A fader value of 2 holds
    // states 10 and 13, while 0xFFFFFFFD, which is -3 as a signed number, lets state 10 go on. In
    // states 16 and 20 the script's answer is variable 184: 1 means yes, and the 2 tested here
    // leads back to state 4. State 20 also waits for the sound banks before it acts on the answer.
    const Row rows[] = {
        {"set-up", 0, {}, {}, 0, 0, 0, 0, 0, {audio_sound::BGM_STOP, data_progress::OPEN_NOTICE, partymap_control::MANAGER_SETUP}, 1, {{audio_sound::BGM_STOP, 30}}},
        {"loading", 1, {}, {}, 0, 0, 0, 0, 0, {partymap_control::LOADING_STEP}, 1, {}},
        {"loaded", 1, {{partymap_control::LOADING_STEP, 1}}, {}, 0, 0, 1, 1, 0,
         {partymap_control::LOADING_STEP, data_progress::CLOSE_NOTICE, sys::FADE_IN, data_progress::TEST_FLAG,
          partymap_control::PLAY_MAP_SONG, flow::ENTER_MAP}, 4,
         {{sys::FADE_IN, 4}, {data_progress::TEST_FLAG, 643}}},
        {"loaded, move B kept", 1, {{partymap_control::LOADING_STEP, 1}}, {643}, 0, 0, 1, 1, 0,
         {partymap_control::LOADING_STEP, data_progress::CLOSE_NOTICE, sys::FADE_IN, data_progress::TEST_FLAG,
          audio_sound::PLAY_SYSTEM_SOUND, flow::ENTER_MAP}, 3, {{audio_sound::PLAY_SYSTEM_SOUND, 1010}}},
        {"loaded, move B", 1, {{partymap_control::LOADING_STEP, 1}}, {643}, 0, 0, 0, 1, 0,
         {partymap_control::LOADING_STEP, data_progress::CLOSE_NOTICE, sys::FADE_IN, data_progress::TEST_FLAG,
          data_progress::CLEAR_FLAG, audio_sound::PLAY_SYSTEM_SOUND, flow::ENTER_MAP}, 3,
         {{data_progress::CLEAR_FLAG, 643}, {audio_sound::PLAY_SYSTEM_SOUND, 1010}}},
        {"loaded, move A", 1, {{partymap_control::LOADING_STEP, 1}}, {643}, 0, 0, 1, 0, 0,
         {partymap_control::LOADING_STEP, data_progress::CLOSE_NOTICE, sys::FADE_IN, data_progress::TEST_FLAG,
          data_progress::CLEAR_FLAG, audio_sound::PLAY_SYSTEM_SOUND, flow::ENTER_MAP}, 2,
         {{audio_sound::PLAY_SYSTEM_SOUND, 1011}}},
        {"move A", 2, {}, {}, 0, 0, 0, 0, 0, {partymap_control::RETURN_WALK_STEP, T}, 2, {}},
        {"move A ends", 2, {{partymap_control::RETURN_WALK_STEP, 1}}, {}, 0, 0, 0, 0, 0, {partymap_control::RETURN_WALK_STEP, T}, 4, {}},
        {"move B ends", 3, {{partymap_control::SCRIPT_WAIT_STEP, 1}}, {}, 0, 0, 0, 0, 0, {partymap_control::SCRIPT_WAIT_STEP, T}, 4, {}},
        {"play", 4, {}, {}, BTN_CROSS, 0, 0, 0, 0, {partymap_control::PLAY_STEP, T, script::ANY_SCRIPT_RUNNING, partymap_view::PARTY_AT_REST}, 4, {}},
        {"map change", 6, {}, {}, 0, 0, 0, 0, 0, {partymap_control::MAP_SWITCH}, 7, {}},
        {"map build", 7, {}, {}, 0, 0, 0, 0, 0, {partymap_control::REPLACEMENT_STEP}, 7, {}},
        {"map built", 7, {{partymap_control::REPLACEMENT_STEP, 1}}, {}, 0, 0, 0, 0, 0, {partymap_control::REPLACEMENT_STEP}, 4, {}},
        {"panel start", 8, {}, {}, 0, 0, 0, 0, 0, {partymap_control::REGION_FOCUS_START}, 9, {}},
        {"panel", 9, {}, {}, 0, 0, 0, 0, 0, {A, T, partymap_control::REGION_FOCUS_STEP}, 9, {}},
        {"panel closed", 9, {{partymap_control::REGION_FOCUS_STEP, 1}}, {}, 0, 0, 0, 0, 0, {A, T, partymap_control::REGION_FOCUS_STEP}, 4, {}},
        {"effect, fading", 10, {}, {}, 0, 2, 0, 0, 0, {A, T}, 10, {}},
        {"effect start", 10, {}, {}, 0, 0xFFFFFFFD, 0, 0, 0, {A, T, partymap_control::EFFECT_START}, 15, {}},
        {"effect", 11, {}, {}, 0, 0, 0, 0, 0, {partymap_control::EFFECT_ENDED}, 11, {}},
        {"effect done", 11, {{partymap_control::EFFECT_ENDED, 1}}, {}, 0, 0, 0, 0, 0, {partymap_control::EFFECT_ENDED, sys::FADE_IN}, 16, {{sys::FADE_IN, 4}}},
        {"exit screen", 12, {}, {}, BTN_TRIANGLE | BTN_CIRCLE, 0, 0, 0, 0, {partymap_control::TIMER_STEP}, 12, {}},
        {"exit screen, Cross", 12, {}, {}, BTN_CROSS, 0, 0, 0, 0, {partymap_control::TIMER_STEP, audio_sound::PLAY_SYSTEM_SOUND, sys::FADE_OUT}, 17,
         {{audio_sound::PLAY_SYSTEM_SOUND, 1002}, {sys::FADE_OUT, 4}}},
        {"exit screen, R", 12, {}, {}, BTN_R, 0, 0, 0, 0, {partymap_control::TIMER_STEP, audio_sound::PLAY_SYSTEM_SOUND, sys::FADE_OUT}, 17, {}},
        {"exit 2, fading", 13, {}, {}, 0, 2, 0, 0, 0, {partymap_control::TIMER_STEP}, 13, {}},
        {"exit 2", 13, {}, {}, 0, 0, 0, 0, 0, {partymap_control::TIMER_STEP, partymap_control::EFFECT_FREE, partymap_control::MAP_SWITCH}, 18, {}},
        {"rebuild", 14, {}, {}, 0, 0, 0, 0, 0, {partymap_control::REPLACEMENT_STEP}, 14, {}},
        {"rebuilt", 14, {{partymap_control::REPLACEMENT_STEP, 1}}, {}, 0, 0, 0, 0, 0, {partymap_control::REPLACEMENT_STEP, sys::FADE_IN}, 4, {{sys::FADE_IN, 4}}},
        {"effect script", 15, {}, {}, 0, 0, 0, 0, 0, {A, T, script::START_SCRIPT}, 11, {{script::START_SCRIPT, PM_SCRIPT_A}}},
        {"effect script runs", 16, {{script::ANY_SCRIPT_RUNNING, 1}}, {}, 0, 0, 0, 0, 1, {A, T, script::ANY_SCRIPT_RUNNING}, 16, {}},
        {"effect script, yes", 16, {}, {}, 0, 0, 0, 0, 1, {A, T, script::ANY_SCRIPT_RUNNING}, 12, {}},
        {"effect script, other", 16, {}, {}, 0, 0, 0, 0, 2, {A, T, script::ANY_SCRIPT_RUNNING}, 4, {}},
        {"exit 4, banks", 17, {{V, 1}}, {}, 0, 0, 0, 0, 0, {A, T, V}, 17, {}},
        {"exit 4", 17, {}, {}, 0, 0, 0, 0, 0, {A, T, V, sys::FADE_OUT, shell::REQUEST_SCENE}, 23,
         {{sys::FADE_OUT, 1}, {shell::REQUEST_SCENE, 4}}},
        {"exit 2, banks", 18, {{V, 1}}, {}, 0, 0, 0, 0, 0, {A, T, V}, 18, {}},
        {"exit 2 now", 18, {}, {}, 0, 0, 0, 0, 0, {A, T, V, shell::REQUEST_SCENE}, 23, {{shell::REQUEST_SCENE, 2}}},
        {"Cross script", 19, {}, {}, 0, 0, 0, 0, 0, {A, T, script::START_SCRIPT}, 20, {{script::START_SCRIPT, PM_SCRIPT_B}}},
        {"Cross script runs", 20, {{script::ANY_SCRIPT_RUNNING, 1}}, {}, 0, 0, 0, 0, 1, {A, T, script::ANY_SCRIPT_RUNNING}, 20, {}},
        {"Cross script, banks", 20, {{V, 1}}, {}, 0, 0, 0, 0, 1, {A, T, script::ANY_SCRIPT_RUNNING, V}, 20, {}},
        {"Cross script, yes", 20, {}, {}, 0, 0, 0, 0, 1, {A, T, script::ANY_SCRIPT_RUNNING, V, data_progress::UPDATE_FLAG_WORD64, sys::FADE_OUT}, 22,
         {{sys::FADE_OUT, 1}}},
        {"Cross script, no", 20, {}, {}, 0, 0, 0, 0, 2, {A, T, script::ANY_SCRIPT_RUNNING, V}, 4, {}},
        {"save request", 21, {}, {}, 0, 0, 0, 0, 0, {A, T, data_savedata::DRIVE_REQUEST}, 21, {{data_savedata::DRIVE_REQUEST, 1}}},
        {"save request done", 21, {{data_savedata::DRIVE_REQUEST, 1}}, {}, 0, 0, 0, 0, 0, {A, T, data_savedata::DRIVE_REQUEST, sys::FADE_OUT}, 22,
         {{sys::FADE_OUT, 1}}},
        {"hand-over, banks", 22, {{V, 1}}, {}, 0, 0, 0, 0, 0, {A, T, V}, 22, {}},
        {"hand-over", 22, {}, {}, 0, 0, 0, 0, 0, {A, T, V, flow::ENTER_SECTION_50}, 23, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Return values left from the row before would steer this frame, so they go first; the
        // allocation result is then put back.
        g_v0.clear();
        g_v0[sys::HEAP_ALLOC] = kMgr;
        for (const auto& [a, v] : row.v0) g_v0[a] = v;
        flags = row.flags;
        psp_write32(sys::globals::PAD_PRESSED, row.pressed);
        psp_write32(sys::globals::FADER, row.fader);
        psp_write32(data_progress::globals::SCRIPT_VAR_54, row.g54);
        psp_write32(data_progress::globals::SCRIPT_VAR_57, row.g57);
        psp_write32(data_progress::globals::SCRIPT_VAR_184, row.g184);
        // The value 0x5A shows whether the frame wrote this byte; the check at the end of the loop
        // expects a zero only where state 17 moves on to 23.
        psp_write8(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT, 0x5A);
        set_state(row.state);
        // A nonzero count makes the reset visible: a change of state has to set it back to 0.
        psp_write32(kScene + shell::scene::COUNTS, 9);
        rk::g_log.clear();
        update();
        EXPECT_EQ(order(), row.calls);
        EXPECT_EQ(state(), row.next);
        if (row.next != row.state) { EXPECT_EQ(psp_read32(kScene + shell::scene::COUNTS), 0u); }
        // Looks at the last call to each listed callee, so a callee that was called twice would be
        // judged by its second call.
        for (const auto& [a, v] : row.a1) EXPECT_EQ(last(a).args[1], v) << std::hex << a;
        for (const rk::Call& c : rk::g_log) {
            if (c.addr == A) {
                EXPECT_EQ(c.args[0], kAvatar);
            }
            // Goes by address: the manager's update and callees between these two addresses must
            // receive the manager as their first argument.
            if (c.addr == T || (c.addr >= partymap_control::MANAGER_SETUP && c.addr <= partymap_control::EFFECT_FREE)) {
                EXPECT_EQ(c.args[0], kMgr) << std::hex << c.addr;
            }
        }
        EXPECT_EQ(psp_read8(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT),
                  row.state == 17 && row.next == 23 ? 0u : 0x5Au);
    }
}

// The fixture leaves the scene in state 0, so a single update performs the set-up.
TEST_F(PartyMapTest, SetUpHandsTheSavedPlaceToTheManager) {
    kit::plant8(data_progress::globals::RESUME_MAP, {9, 0xFE, 3});
    update();
    const rk::Call c = last(partymap_control::MANAGER_SETUP);
    EXPECT_EQ(c.args[1], 9u);
    // The second byte is sign-extended: 0xFE arrives as 0xFFFFFFFE, which is -2.
    EXPECT_EQ(c.args[2], 0xFFFFFFFEu);
    EXPECT_EQ(c.args[3], 3u);
    EXPECT_EQ(last(data_progress::OPEN_NOTICE).args[0], data_progress::globals::NOTICE_PANEL);
    EXPECT_EQ(last(audio_sound::BGM_STOP).args[0], audio_sound::globals::BGM);
}

// Covers the arguments of the flag update, which the table of states lists by its address alone.
// The 64-bit mask travels as two words, low word first.
TEST_F(PartyMapTest, CrossScriptSetsTheFlagMask) {
    set_state(20);
    psp_write32(data_progress::globals::SCRIPT_VAR_184, 1);
    update();
    const rk::Call c = last(data_progress::UPDATE_FLAG_WORD64);
    EXPECT_EQ(c.args[0], data_progress::globals::PROGRESS_MODEL);
    EXPECT_EQ(c.args[1], 1u);
    EXPECT_EQ(c.args[2], 0x11u);
    EXPECT_EQ(c.args[3], 0x80000000u);
    EXPECT_EQ(c.args[4], 1u);
}

// The frame that makes the choice stores 48 without counting, and each later frame takes one off:
// 47 after the next, 1 after 46 more, 0 on the 48th frame in state 5.
TEST_F(PartyMapTest, TheWaitRunsOutOnFrame48) {
    set_state(4);
    // Bit 2 of the controller's flags has to be set for state 4 to act on the map object's events;
    // event bit 8 is the map change.
    psp_write32(kCtl + partymap_control::party_controller::FLAGS, 4);
    psp_write32(kObj + partymap_view::map_object::FLAGS, 8);
    update();
    EXPECT_EQ(state(), 5u);
    EXPECT_EQ(psp_read8(kScene + PM_WAIT), 48u);
    // The state to enter after the wait is kept here while the scene sits in state 5.
    EXPECT_EQ(psp_read8(kScene + PM_DELAYED), 6u);
    update();
    EXPECT_EQ(psp_read8(kScene + PM_WAIT), 47u);
    for (int i = 0; i < 46; ++i) update();
    EXPECT_EQ(state(), 5u);
    EXPECT_EQ(psp_read8(kScene + PM_WAIT), 1u);
    rk::g_log.clear();
    // Reaching 0 changes the state in this frame, but the code of state 6 does not run until the
    // next update, so no map switch is in the order.
    update();
    EXPECT_EQ(psp_read8(kScene + PM_WAIT), 0u);
    EXPECT_EQ(state(), 6u);
    EXPECT_EQ(order(),
              (std::vector<uint32_t>{partymap_objects::AVATAR_DISPLAY_UPDATE, partymap_control::MANAGER_UPDATE}));
}

// Events come first, then the conditions that block input, then the buttons. The exit byte has the
// last word on the state.
TEST_F(PartyMapTest, PlayDecision) {
    struct Row {
        const char* what;
        // Controller flags, where bit 2 enables the events, and the event bits of the map object.
        uint32_t ctl_flags, events;
        bool script, pending;
        // Results of the two party queries, followed by the pressed buttons. Input needs the first
        // to be nonzero and the second to be zero.
        uint32_t can_act, on_event, pressed;
        std::set<uint32_t> flags;
        uint32_t exit_byte;
        // Expected state, delayed state, wait in frames and system sound. A cue of 0 means that no
        // sound may be played.
        uint32_t next, delayed, wait, cue;
        bool command;
    };
    // The first rows set two event bits each to fix their rank: 8 beats 0x40, 0x40 beats 0x10, and
    // 0x10 beats 0x20. Among the buttons Cross beats Triangle, Triangle beats R, and R beats
    // Square. R needs flag 1823 and Square needs 1824, and an R without its flag does not fall
    // through to Square. The exit byte forces state 12 at the end but undoes nothing: the delay of
    // 48 frames, or the Cross sound, is still there.
    const Row rows[] = {
        {"map change", 4, 8 | 0x40, false, false, 1, 0, BTN_CROSS, {}, 0, 5, 6, 48, 0, false},
        {"panel", 4, 0x40 | 0x10, false, false, 1, 0, 0, {}, 0, 5, 8, 30, 0, false},
        {"exit screen", 4, 0x10 | 0x20, false, false, 1, 0, 0, {}, 0, 5, 12, 20, 0, false},
        {"exit 2", 0xFFFFFFFF, 0x20, false, false, 1, 0, 0, {}, 0, 5, 13, 60, 0, false},
        {"events without bit 2", 0xFB, 0xFF, false, false, 1, 0, BTN_CROSS, {}, 0, 19, 0, 0, 1008, false},
        {"events, exit byte", 4, 8, false, false, 1, 0, 0, {}, 1, 12, 6, 48, 0, false},
        {"script runs", 0, 0, true, false, 1, 0, BTN_CROSS, {}, 0, 4, 0, 0, 0, false},
        {"scene pending", 0, 0, false, true, 1, 0, BTN_CROSS, {}, 0, 4, 0, 0, 0, false},
        {"cannot act", 0, 0, false, false, 0, 0, BTN_CROSS, {}, 0, 4, 0, 0, 0, false},
        {"on an event tile", 0, 0, false, false, 1, 1, BTN_CROSS, {}, 0, 4, 0, 0, 0, false},
        {"Cross wins", 0, 0, false, false, 1, 0, BTN_CROSS | BTN_TRIANGLE, {}, 0, 19, 0, 0, 1008, false},
        {"Triangle", 0, 0, false, false, 1, 0, BTN_TRIANGLE | BTN_R, {1823}, 0, 4, 0, 0, 1007, true},
        {"R", 0, 0, false, false, 1, 0, BTN_R | BTN_SQUARE, {1823, 1824}, 0, 14, 0, 0, 1007, false},
        {"R without its flag", 0, 0, false, false, 1, 0, BTN_R | BTN_SQUARE, {1824}, 0, 4, 0, 0, 0, false},
        {"Square", 0, 0, false, false, 1, 0, BTN_SQUARE, {1824}, 0, 10, 0, 0, 1008, false},
        {"Square without its flag", 0, 0, false, false, 1, 0, BTN_SQUARE, {1823}, 0, 4, 0, 0, 0, false},
        {"exit byte wins", 0, 0, false, false, 1, 0, BTN_CROSS, {}, 1, 12, 0, 0, 1008, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        set_state(4);
        // The rows share one scene, so the previous row's delay is cleared before its bytes are
        // checked again.
        psp_write16(kScene + PM_DELAYED, 0);
        psp_write32(kCtl + partymap_control::party_controller::FLAGS, row.ctl_flags);
        psp_write32(kObj + partymap_view::map_object::FLAGS, row.events);
        g_v0[script::ANY_SCRIPT_RUNNING] = row.script;
        // Level 1 selects the second word of both lists. A current scene of 5 against a requested
        // 2 is pending, while 5 against 5 is not.
        psp_write32(shell::globals::SCENE_HOLDER_LEVEL, 1);
        psp_write32(shell::globals::SCENE_HOLDER + 4, 5);
        psp_write32(shell::globals::SCENE_HOLDER_REQUESTED + 4, row.pending ? 2 : 5);
        psp_write32(shell::globals::SCENE_HOLDER, 1); // another level's difference does not count
        g_v0[partymap_view::PARTY_AT_REST] = row.can_act;
        g_v0[partymap_view::PARTY_ON_EVENT] = row.on_event;
        psp_write32(sys::globals::PAD_PRESSED, row.pressed);
        flags = row.flags;
        psp_write8(kMgr + partymap_control::manager::BELOW_ZERO, row.exit_byte);
        rk::g_log.clear();
        update();
        EXPECT_EQ(state(), row.next);
        EXPECT_EQ(psp_read8(kScene + PM_DELAYED), row.delayed);
        EXPECT_EQ(psp_read8(kScene + PM_WAIT), row.wait);
        if (row.cue) {
            EXPECT_EQ(last(audio_sound::PLAY_SYSTEM_SOUND).args[1], row.cue);
            EXPECT_EQ(last(audio_sound::PLAY_SYSTEM_SOUND).args[0], audio_sound::globals::BGM);
        } else {
            EXPECT_EQ(count(audio_sound::PLAY_SYSTEM_SOUND), 0u);
        }
        EXPECT_EQ(count(flow::RUN_MAP_COMMAND), row.command ? 1u : 0u);
        if (row.command) { EXPECT_EQ(last(flow::RUN_MAP_COMMAND).args[0], flow::globals::FLOW_CONTROLLER); }
        // R is the row that ends in state 14, and the only one here that may start a fade-out.
        EXPECT_EQ(count(sys::FADE_OUT), row.next == 14 ? 1u : 0u);
        if (row.next == 14) {
            EXPECT_EQ(last(sys::FADE_OUT).args[1], 4u);
        }
    }
}

} // namespace
