// The manager's entries for single scene states: their call order per
// state, the loading step, the walk wrappers, the play step with its resume
// bytes, the map switch, and the effect sequence's frame timer.
#include "manager_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/savedata/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/partymap/effects/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/partymap/view/exports.h"
#include "guest/script/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

#include <functional>

using namespace mk;
using namespace pmc;

namespace {

// Runs the manager's entries for single scene states and checks what each one calls, returns and
// leaves in memory. The entries pass work to the controller, the menu and the effect timer, whose
// addresses the manager holds, and a member of 0 has to be skipped without losing the rest of the
// step. The fixture sets up a map on which nothing is due, so a test plants just the condition it
// is about. Longer tests then follow the resume record, the song and the timer from its creation
// to its deletion.
struct ManagerSteps : ManagerTest {
    void SetUp() override {
        ManagerTest::SetUp();
        // A quiet map: the camera still moving, no return wanted, the
        // controller's map ready, the pending destination on its own map.
        g_scroll_left = 1000;
        kit::plant32(data_progress::globals::SCRIPT_VAR_54, {0});
        kit::plant32(kCtrl + FLAGS, {MAP_READY});
        kit::plant8(kMapObj + partymap_view::map_object::REPORT_MAP, {2});
        kit::plant32(PHASE_TABLE, {0x9DFE4, 0x9E090, 0x9E0E4, 0x9E1B8, 0x9E278, 0x9E234, 0x9E304});
        // Level 1 selects the second word of both holders. Current and requested state are 5
        // there, so no scene change is pending.
        kit::plant32(shell::globals::SCENE_HOLDER_LEVEL, {1});
        kit::plant32(shell::globals::SCENE_HOLDER + 4, {5});
        kit::plant32(shell::globals::SCENE_HOLDER_REQUESTED + 4, {5});
    }
};

// The manager's calls in the scene states that call it, on the quiet map.
TEST_F(ManagerSteps, CallOrderPerState) {
    struct Row {
        const char* states;
        uint32_t entry;
        std::function<void()> prepare;
        std::vector<uint32_t> calls;
        uint32_t v0;
    };
    // Marks the rows whose return value is not checked; for the others v0 is compared exactly.
    const uint32_t kAny = 0xFFFFFFFF;
    // The calls the walk driver makes while the view still scrolls. The play step starts with
    // them, before it asks for scripts and updates the menu.
    const std::vector<uint32_t> driver = {partymap_view::MAP_SCROLL_PENDING, kVcount,
                                          partymap_view::PARTY_MOVEMENT_STEP, partymap_view::BACKGROUND_SCROLL_STEP,
                                          partymap_objects::AVATAR_STEP_WITH_CUE, kVcount};
    const Row rows[] = {
        {"1 loading",
         0x9CB6C,
         {},
         {data_savedata::DRIVE_REQUEST, files_manager::STATUS, inlined::INDEXED_WORD, files_manager::STATUS,
          inlined::SET_FLAGS32, multiplayer_view::MENU_BUILD_STEP, audio_sound::UPDATE_BANKS},
         1},
        {"2 return walk",
         0x9C99C,
         {},
         cat({{script::ANY_SCRIPT_RUNNING}, kViewTail, {audio_sound::BGM_CHANGE_SONG}}),
         1},
        {"3 script wait",
         0x9C9E4,
         {},
         cat({{script::ANY_SCRIPT_RUNNING}, kViewTail, {audio_sound::BGM_CHANGE_SONG}}),
         1},
        {"4 play", 0x9CA2C, {}, cat({driver, {script::ANY_SCRIPT_RUNNING, partymap_objects::MENU_UPDATE}}), kAny},
        {"6, 13 map switch", 0x9CBEC, {}, {partymap_objects::RESET_MAP_VIEW}, kAny},
        {"6, 13 map switch to map 4",
         0x9CBEC,
         [] { kit::plant8(kMapObj + partymap_view::map_object::REPORT_MAP, {4}); },
         {partymap_view::BACKGROUND_RELEASE, partymap_view::BACKGROUND_SELECT, partymap_objects::RESET_MAP_VIEW,
          audio_sound::BGM_CHANGE_SONG},
         kAny},
        {"7, 14 re-placement", 0x9CC38, [] { g_bg_done = 0; }, {partymap_view::BACKGROUND_LOAD_STEP}, 0},
        {"8 region focus start",
         0x9CC54,
         [] { kit::plant16(kMapObj + partymap_view::map_object::REPORT_B, {1}); },
         {partymap_objects::RESET_MAP_VIEW, partymap_view::BACKGROUND_RELEASE, partymap_view::BACKGROUND_SELECT,
          ui_layers::SET_CURRENT_SHOWN},
         kAny},
        {"9 region focus step",
         0x9CC70,
         [] {
             // Phase 6 with 1 in the next word finishes on this call and returns 1; with 2 there
             // it returns 0, as the forwarder test shows.
             kit::plant32(kCtrl + PAN_PHASE, {6, 1});
         },
         {},
         1},
        {"10 effect start",
         0x9CC8C,
         {},
         {sys::HEAP_ALLOC, partymap_effects::OVERVIEW_CONSTRUCT, partymap_effects::OVERVIEW_SETUP,
          partymap_view::WINDOW_RELEASE, ui_layers::SET_CURRENT_SHOWN, partymap_objects::MENU_SET_VISIBLE},
         kAny},
        {"11 effect end test", 0x9CD64, [] { manager(kTimer); }, {partymap_effects::OVERVIEW_MAY_BEGIN}, 1},
        {"12, 13 timer step",
         0x9CE24,
         [] { manager(kTimer); },
         {partymap_effects::OVERVIEW_STEP, script::ANY_SCRIPT_RUNNING, partymap_objects::MENU_UPDATE,
          partymap_objects::MENU_STEP},
         kAny},
        {"13 effect free", 0x9CE80, [] { manager(kTimer); }, {partymap_effects::OVERVIEW_DELETE}, kAny},
        {"2-5, 9, 10, 15-22 update", 0x9CAF8, {}, cat({kCtrlUpdate, {partymap_objects::MENU_STEP}}), kAny},
        {"2-14, 16-22 draw", 0x9CB28, [] { manager(kTimer); },
         cat({kCtrlDraw, {partymap_objects::MENU_DRAW, partymap_effects::OVERVIEW_DRAW}}), kAny},
    };
    for (const Row& row : rows) {
        manager();
        // Some rows change the background state, the pending map or the pan words, so these are
        // put back first. The row's own prepare has to come after them, or its values would be
        // overwritten.
        g_bg_done = 1;
        kit::plant8(kMapObj + partymap_view::map_object::REPORT_MAP, {2});
        kit::plant32(kCtrl + PAN_PHASE, {7, 60});
        if (row.prepare) row.prepare();
        const uint32_t v0 = run(row.entry);
        EXPECT_EQ(rk::callees(), row.calls) << row.states;
        if (row.v0 != kAny) {
            EXPECT_EQ(v0, row.v0) << row.states;
        }
        // Each callee gets the member it works on.
        for (const rk::Call& c : rk::g_log) {
            // Starts as the logged argument itself, so a callee that is not listed below passes
            // the comparison unchecked.
            uint32_t want = c.args[0];
            for (uint32_t a : {partymap_objects::MENU_UPDATE, partymap_objects::MENU_STEP,
                               partymap_objects::MENU_SET_VISIBLE, multiplayer_view::MENU_BUILD_STEP,
                               partymap_objects::MENU_DRAW})
                if (c.addr == a) want = kMenu;
            for (uint32_t a : {partymap_effects::OVERVIEW_MAY_BEGIN, partymap_effects::OVERVIEW_STEP,
                               partymap_effects::OVERVIEW_DELETE, partymap_effects::OVERVIEW_DRAW})
                if (c.addr == a) want = kTimer;
            // The song call works on the global player, not on a member of the manager.
            if (c.addr == audio_sound::BGM_CHANGE_SONG) want = audio_sound::globals::BGM;
            EXPECT_EQ(c.args[0], want) << row.states << " " << std::hex << c.addr;
        }
    }
}

// All four steps run on every call; the step that is not done makes it 0,
// and so does a step skipped for a member that could not be allocated.
TEST_F(ManagerSteps, LoadingRunsAllFourSteps) {
    struct Row {
        const char* pending;
        std::function<void()> prepare;
        uint32_t v0;
        std::vector<uint32_t> calls;
        bool missing = false; // a member is 0
    };
    // The map step's calls when its file is ready. When it is not, the step stops after the first
    // status query, and without a controller it makes none of these calls.
    const std::vector<uint32_t> loader = {files_manager::STATUS, inlined::INDEXED_WORD, files_manager::STATUS,
                                          inlined::SET_FLAGS32};
    const std::vector<uint32_t> all = cat({{data_savedata::DRIVE_REQUEST}, loader,
                                           {multiplayer_view::MENU_BUILD_STEP, audio_sound::UPDATE_BANKS}});
    // Every result but the first is 0, yet the later steps still run: save data that is not done
    // does not keep the map, the menu or the voice bank from moving on.
    const Row rows[] = {
        {"nothing", {}, 1, all},
        {"save data", [] { g_save_done = 0; }, 0, all},
        {"map", [] { g_map_file_ready = false; }, 0, {data_savedata::DRIVE_REQUEST, files_manager::STATUS, multiplayer_view::MENU_BUILD_STEP, audio_sound::UPDATE_BANKS}},
        {"menu screen", [] { g_menu_ready = 0; }, 0, all},
        {"voice bank", [] { g_voice_loading = 1; }, 0, all},
        {"voice bank and save data", [] { g_voice_loading = 2, g_save_done = 0; }, 0, all},
        {"no controller", [] { kit::plant32(kMgr + MGR_CTRL, {0}); }, 0, {data_savedata::DRIVE_REQUEST, multiplayer_view::MENU_BUILD_STEP, audio_sound::UPDATE_BANKS},
         true},
        {"no menu", [] { kit::plant32(kMgr + MGR_MENU, {0}); }, 0, cat({{data_savedata::DRIVE_REQUEST}, loader, {audio_sound::UPDATE_BANKS}}),
         true},
    };
    for (const Row& row : rows) {
        manager();
        // Everything is set to ready before prepare runs, so a row holds back just what its name
        // says and nothing is carried over from the row before.
        g_save_done = g_menu_ready = 1;
        g_voice_loading = 0;
        g_map_file_ready = true;
        if (row.prepare) row.prepare();
        const uint32_t refused = guard_count(GUARD_NO_MEMBER);
        EXPECT_EQ(run(0x9CB6C), row.v0) << row.pending;
        // Stops the test if the calls differ, since the checks below pick log entries by position.
        ASSERT_EQ(rk::callees(), row.calls) << row.pending;
        // A missing controller or menu counts one guard; a step that is merely unfinished counts
        // none.
        EXPECT_EQ(guard_count(GUARD_NO_MEMBER), refused + (row.missing ? 1u : 0u));
        // The save data request comes first and the voice bank update last in each row, also when
        // a member is missing, so both can be found by their place in the log.
        EXPECT_EQ(rk::g_log[0].args[0], shell::globals::GAME_APP);
        EXPECT_EQ(rk::g_log[0].args[1], 1u);
        EXPECT_EQ(rk::g_log.back().args[0], audio_sound::globals::VOICE_PLAYER);
        for (const rk::Call& c : rk::calls_to(multiplayer_view::MENU_BUILD_STEP)) EXPECT_EQ(c.args[0], kMenu);
        // Without a controller the second call is the menu's build step, which has no map key to
        // compare.
        if (row.calls.size() > 1 && row.calls[1] == files_manager::STATUS) {
            EXPECT_EQ(rk::g_log[1].args[1], kMapKey);
        }
    }
}

// The wrappers return the walk's result and start the map song only once it
// is done.
TEST_F(ManagerSteps, WalkWrappersPlayTheSongWhenDone) {
    struct Row {
        uint32_t entry;
        uint32_t scripts, wanted;
        uint32_t v0;
    };
    // A running script gives 0 from both wrappers. The last row still wants a return and gets 1,
    // so the script wait takes no notice of SCRIPT_VAR_54.
    for (const Row& row : {Row{0x9C99C, 1, 0, 0}, Row{0x9C99C, 0, 0, 1}, Row{0x9C9E4, 1, 0, 0},
                           Row{0x9C9E4, 0, 1, 1}}) {
        g_scripts = row.scripts;
        kit::plant32(data_progress::globals::SCRIPT_VAR_54, {row.wanted});
        // The song is looked up by the manager's own map byte, so 4 is planted there and song(4)
        // is expected.
        kit::plant8(kMgr + MGR_MAP, {4});
        EXPECT_EQ(run(row.entry), row.v0) << std::hex << row.entry << " " << row.scripts;
        const auto songs = rk::calls_to(audio_sound::BGM_CHANGE_SONG);
        // The result is also the number of songs: none while the walk or the wait goes on, one
        // when it is done.
        ASSERT_EQ(songs.size(), row.v0);
        if (row.v0) { EXPECT_EQ(songs[0].args[1], song(4)); }
    }
}

// The resume record: column and row truncated toward zero (low byte kept),
// then the map, only while no scene change is pending.
TEST_F(ManagerSteps, PlayStepKeepsTheResumeRecord) {
    struct Row {
        float x, y;
        uint8_t map;
        uint32_t requested; // the scene state requested at the current level
        std::vector<uint8_t> record;
    };
    // The record is map, column, row. -2.5 becomes -2, stored as 0xFE, and -0.5 becomes 0. 300
    // keeps its low byte 44, and -129 keeps 0x7F. The last row requests state 6 while 5 is
    // current, so the old bytes must stay.
    for (const Row& row : {Row{5.75f, -2.5f, 3, 5, {3, 5, 0xFE}}, Row{-0.5f, 7.9f, 0, 5, {0, 0, 7}},
                           Row{300.0f, -129.0f, 5, 5, {5, 44, 0x7F}}, Row{5.75f, 1.0f, 3, 6, {0xAA, 0xBB, 0xCC}}}) {
        // Marker bytes that differ from the expected records, so an unwritten byte shows up, and
        // the row with a pending change can prove that nothing was stored.
        kit::plant8(data_progress::globals::RESUME_MAP, {0xAA, 0xBB, 0xCC});
        kit::plant_f32(kCtrl + POS_X, {row.x, row.y});
        kit::plant8(kCtrl + MAP_ID, {row.map});
        kit::plant32(shell::globals::SCENE_HOLDER_REQUESTED + 4, {row.requested});
        // The walk driver moves the party after the record is written.
        rk::answer(partymap_view::MAP_SCROLL_PENDING, [](const rk::Call&) {
            // The party is moved to (1, 1) during the driver's first call. A record written after
            // the driver would hold 1 and 1 instead of the row's cell.
            kit::plant_f32(kCtrl + POS_X, {1.0f, 1.0f});
            return 1u;
        });
        run(0x9CA2C);
        EXPECT_EQ(kit::bytes(data_progress::globals::RESUME_MAP, 3), row.record) << row.x << "," << row.y;
        // The driver and the menu update run either way.
        EXPECT_EQ(rk::calls_to(partymap_view::MAP_SCROLL_PENDING).size(), 1u);
        // The menu update closes the play step, whether or not the record was written.
        EXPECT_EQ(rk::callees().back(), partymap_objects::MENU_UPDATE);
    }
    // The level selects the words compared.
    kit::plant32(shell::globals::SCENE_HOLDER_LEVEL, {0});
    kit::plant32(shell::globals::SCENE_HOLDER, {2});
    kit::plant32(shell::globals::SCENE_HOLDER_REQUESTED, {2});
    // At level 0 the first words count, and both are 2. The second words differ, 5 against 6,
    // which would block the record if the level were ignored.
    kit::plant32(shell::globals::SCENE_HOLDER_REQUESTED + 4, {6});
    kit::plant8(data_progress::globals::RESUME_MAP, {0xAA});
    kit::plant8(kCtrl + MAP_ID, {4});
    run(0x9CA2C);
    // The map byte alone is checked, as proof that the record was written at this level.
    EXPECT_EQ(psp_read8(data_progress::globals::RESUME_MAP), 4u);
}

// The counter is read after the walk driver ran; the menu update learns
// whether a script runs.
TEST_F(ManagerSteps, PlayStepCounterAndMenu) {
    struct Row {
        uint32_t before, by_driver; // the counter planted and as the driver leaves it
        uint32_t scripts;
        uint8_t below_zero;
        uint32_t menu_a1;
    };
    // The sign bit decides: 0x80000000 counts as below zero and 0x7FFFFFFF does not. In the last
    // two rows the driver changes the sign, and the result follows the value it leaves, not the
    // one planted before.
    for (const Row& row : {Row{0, 0, 0, 0, 1}, Row{0xFFFFFFFF, 0xFFFFFFFF, 0, 1, 1},
                           Row{0x80000000, 0x80000000, 1, 1, 0}, Row{0x7FFFFFFF, 0x7FFFFFFF, 2, 0, 0},
                           Row{0, 0xFFFFFFFF, 0, 1, 1}, Row{0xFFFFFFFF, 0, 0, 0, 1}}) {
        kit::plant32(data_progress::globals::SCRIPT_VAR_73, {row.before});
        // Neither 0 nor 1, so both outcomes need a real write to pass.
        kit::plant8(kMgr + MGR_BELOW_ZERO, {0xAA});
        const uint32_t after = row.by_driver;
        rk::answer(partymap_view::MAP_SCROLL_PENDING, [after](const rk::Call&) {
            psp_write32(data_progress::globals::SCRIPT_VAR_73, after);
            return 1u;
        });
        g_scripts = row.scripts;
        run(0x9CA2C);
        EXPECT_EQ(psp_read8(kMgr + MGR_BELOW_ZERO), row.below_zero) << std::hex << row.before << " " << row.by_driver;
        const auto menu = rk::calls_to(partymap_objects::MENU_UPDATE);
        ASSERT_EQ(menu.size(), 1u);
        EXPECT_EQ(menu[0].args[0], kMenu);
        // The argument is 1 when no script runs and 0 otherwise; two running scripts give 0 just
        // as one does.
        EXPECT_EQ(menu[0].args[1], row.menu_a1);
        EXPECT_EQ(rk::calls_to(script::ANY_SCRIPT_RUNNING).back().args[0], script::globals::SCRIPT_HOLDER);
    }
}

// The song follows a change of map and only a change.
TEST_F(ManagerSteps, MapSwitchSongFollowsTheMap) {
    struct Row {
        uint8_t pending;
        uint8_t map_id;
        bool song;
    };
    // 2 is the current map and stays silent. 9 is out of range and becomes map 0, which still
    // differs from map 2 and so plays a song.
    for (const Row& row : {Row{2, 2, false}, Row{4, 4, true}, Row{0, 0, true}, Row{9, 0, true}}) {
        // Each row has to start from the manager's first map again. The last two rows both end on
        // map 0, so without this the row for 9 would find no change and play nothing.
        manager();
        kit::plant8(kMapObj + partymap_view::map_object::REPORT_MAP, {row.pending});
        run(0x9CBEC);
        // The manager keeps its own copy of the map number, and after the switch it must agree
        // with the controller's.
        EXPECT_EQ(psp_read8(kMgr + MGR_MAP), row.map_id) << (int)row.pending;
        EXPECT_EQ(psp_read8(kCtrl + MAP_ID), row.map_id);
        const auto songs = rk::calls_to(audio_sound::BGM_CHANGE_SONG);
        ASSERT_EQ(songs.size(), row.song ? 1u : 0u) << (int)row.pending;
        // The song belongs to the adopted map: a pending 9 asks for song(0).
        if (row.song) { EXPECT_EQ(songs[0].args[1], song(row.map_id)); }
    }
}

// The forwarders hand the controller's result on.
TEST_F(ManagerSteps, ForwardersAnswerWithTheController) {
    struct Row {
        uint32_t entry;
        std::function<void()> prepare;
        uint32_t v0;
    };
    // Each entry is run with the controller finished and unfinished, so a wrapper that returned a
    // fixed value would fail one of its two rows.
    const Row rows[] = {
        {0x9CC38, [] { g_bg_done = 0; }, 0},
        {0x9CC38, [] { g_bg_done = 1; }, 1},
        {0x9CC70, [] { kit::plant32(kCtrl + PAN_PHASE, {6, 2}); }, 0},
        {0x9CC70, [] { kit::plant32(kCtrl + PAN_PHASE, {6, 1}); }, 1},
    };
    for (const Row& row : rows) {
        row.prepare();
        EXPECT_EQ(run(row.entry), row.v0) << std::hex << row.entry;
    }
    // The focus start primes the controller's hold.
    kit::plant32(kCtrl + PAN_HOLD, {0});
    run(0x9CC54);
    // The word was cleared just before, so the 60 must have been written by this call.
    EXPECT_EQ(psp_read32(kCtrl + PAN_HOLD), 60u);
}

// Adds the party's place for the effect sequence: map 3 at (5.5, -2.25). The fractions and the
// negative row make a truncated copy visible, and the 0xCC bytes show which parts of the report
// are written. The menu starts with 1 in its second word so that hiding it leaves a trace.
struct ManagerEffect : ManagerSteps {
    void SetUp() override {
        ManagerSteps::SetUp();
        kit::plant8(kCtrl + MAP_ID, {3});
        kit::plant8(kMgr + MGR_MAP, {3});
        kit::plant_f32(kCtrl + POS_X, {5.5f, -2.25f});
        kit::fill(kMapObj + partymap_view::map_object::REPORT_MAP, 12, 0xCC);
        kit::plant32(kMapObj + partymap_view::map_object::GRID, {data_progress::globals::MAP_RECORDS, 0x0BADF00D});
        kit::plant32(kMenu + 4, {1});
    }
};

TEST_F(ManagerEffect, StartRecordsThePartysPlaceAndHidesTheMenu) {
    run(0x9CC8C);
    const uint32_t timer = psp_read32(kMgr + MGR_TIMER);
    // The first block of the test heap, so the stored pointer is the allocation itself and not an
    // adjusted address.
    EXPECT_EQ(timer, rk::kHeapBase);
    EXPECT_EQ(rk::calls_to(sys::HEAP_ALLOC)[0].args[1], 0x38u);
    EXPECT_EQ(rk::calls_to(sys::HEAP_ALLOC)[0].args[2], 0u);
    EXPECT_EQ(rk::calls_to(partymap_effects::OVERVIEW_CONSTRUCT)[0].args[0], timer);
    const auto setup = rk::calls_to(partymap_effects::OVERVIEW_SETUP)[0];
    // Set-up gets the new timer, the party's map number 3 and the map file key, after the block
    // has been constructed.
    EXPECT_EQ((std::vector<uint32_t>{setup.args[0], setup.args[1], setup.args[2]}),
              (std::vector<uint32_t>{timer, 3, kMapKey}));
    EXPECT_EQ(psp_read8(kMapObj + partymap_view::map_object::REPORT_MAP), 3u);
    // The map number is stored as one byte; the three bytes behind it keep their filler.
    EXPECT_EQ(kit::bytes(kMapObj + partymap_view::map_object::REPORT_MAP + 1, 3), std::vector<uint8_t>(3, 0xCC));
    EXPECT_EQ(f32(kMapObj + partymap_view::map_object::REPORT_X), 5.5f);
    EXPECT_EQ(f32(kMapObj + partymap_view::map_object::REPORT_Y), -2.25f);
    EXPECT_EQ(psp_read32(kMenu + 4), 0u);
    // The start runs the controller's covering step, which leaves the 0x8000 bit set on the
    // background sprite. The mask leaves the other flags out of the comparison.
    EXPECT_EQ(psp_read16(kSprite + gfx_display::display_object::FLAGS) & gfx_display::display_object::FLAG_OFF,
              0x8000u);
    // The manager held no timer before, so there is nothing to delete.
    EXPECT_TRUE(rk::calls_to(partymap_effects::OVERVIEW_DELETE).empty());
}

// A timer left from an earlier sequence is deleted once the new one is set
// up; without room for a new one the old one still goes.
TEST_F(ManagerEffect, StartDeletesAnEarlierTimer) {
    struct Row {
        bool room;
        std::vector<uint32_t> calls;
    };
    // With room, the delete comes after the new timer's set-up, so the old and the new timer exist
    // side by side for a moment. Without room, it follows the failed allocation directly.
    for (const Row& row : {Row{true, {sys::HEAP_ALLOC, partymap_effects::OVERVIEW_CONSTRUCT, partymap_effects::OVERVIEW_SETUP, partymap_effects::OVERVIEW_DELETE}},

                           Row{false, {sys::HEAP_ALLOC, partymap_effects::OVERVIEW_DELETE}}}) {
        manager(kTimer);
        // Puts the next allocation back at kHeapBase, which the pointer check at the end of the
        // loop relies on.
        rk::heap_reset();
        if (!row.room) rk::g_alloc_ok = [](uint32_t) { return false; };
        run(0x9CC8C);
        const auto cs = rk::callees();
        ASSERT_GE(cs.size(), row.calls.size());
        // Compares the first calls only; the covering step and the hiding of the menu follow in
        // both rows.
        EXPECT_EQ(std::vector<uint32_t>(cs.begin(), cs.begin() + (long)row.calls.size()), row.calls) << row.room;
        const auto del = rk::calls_to(partymap_effects::OVERVIEW_DELETE);
        ASSERT_EQ(del.size(), 1u);
        EXPECT_EQ(del[0].args[0], kTimer);
        EXPECT_EQ(del[0].args[1], 3u);
        // The manager ends up with the new block or with 0, in neither case with the timer that
        // was just deleted.
        EXPECT_EQ(psp_read32(kMgr + MGR_TIMER), row.room ? rk::kHeapBase : 0u);
    }
}

// No room for the timer: its set-up is skipped, the end test answers 1 and
// writes nothing, and the other timer steps pass it by.
TEST_F(ManagerEffect, WithoutATimer) {
    // Refuses every allocation, so the start gets no block and the manager's timer stays 0.
    rk::g_alloc_ok = [](uint32_t) { return false; };
    const uint32_t before = guard_count(GUARD_NO_MEMBER);
    run(0x9CC8C);
    EXPECT_EQ(psp_read32(kMgr + MGR_TIMER), 0u);
    EXPECT_TRUE(rk::calls_to(partymap_effects::OVERVIEW_CONSTRUCT).empty());
    EXPECT_TRUE(rk::calls_to(partymap_effects::OVERVIEW_SETUP).empty());
    // The start counts one guard for the missing timer; the end test further down adds the second.
    EXPECT_EQ(guard_count(GUARD_NO_MEMBER), before + 1);
    // The rest of the start still runs.
    EXPECT_EQ(psp_read8(kMapObj + partymap_view::map_object::REPORT_MAP), 3u);
    EXPECT_EQ(rk::callees().back(), partymap_objects::MENU_SET_VISIBLE);
    // Answering 1 reports the sequence as ended even though there is no timer to ask.
    EXPECT_EQ(run(0x9CD64), 1u);
    EXPECT_TRUE(rk::g_log.empty());
    EXPECT_EQ(guard_count(GUARD_NO_MEMBER), before + 2);
    // The timer step, the draw and the free test the timer as they always do.
    run(0x9CE24);
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{script::ANY_SCRIPT_RUNNING, partymap_objects::MENU_UPDATE, partymap_objects::MENU_STEP}));
    run(0x9CB28);
    EXPECT_TRUE(rk::calls_to(partymap_effects::OVERVIEW_DRAW).empty());
    run(0x9CE80);
    EXPECT_TRUE(rk::g_log.empty());
    // Still two: the timer step, the draw and the free treat a timer of 0 as a normal state and
    // count no guard.
    EXPECT_EQ(guard_count(GUARD_NO_MEMBER), before + 2);
}

TEST_F(ManagerEffect, EndTestCopiesThePlaceOnceEnded) {
    struct Row {
        uint32_t ended, v0;
    };
    // Any value but 0 counts as ended, and the result is brought to 1: a 2 from the timer still
    // returns 1.
    for (const Row& row : {Row{0, 0}, Row{1, 1}, Row{2, 1}}) {
        manager(kTimer);
        kit::plant_f32(kCtrl + POS_X, {5.5f, -2.25f});
        g_timer_ended = row.ended;
        EXPECT_EQ(run(0x9CD64), row.v0) << row.ended;
        ASSERT_EQ(rk::callees(), (std::vector<uint32_t>{partymap_effects::OVERVIEW_MAY_BEGIN}));
        EXPECT_EQ(rk::g_log[0].args[0], kTimer);
        // The timer's bytes are expected to be 0xEE throughout as long as it has not ended, so an
        // early write anywhere in it is caught.
        std::vector<uint8_t> want(partymap_effects::overlay::SIZE, 0xEE);
        if (row.v0) {
            // The expected image is built in spare guest memory with the same plant helpers and
            // read back as bytes, which gives it the layout and byte order of the real object.
            kit::fill(0x08A33000, partymap_effects::overlay::SIZE, 0xEE);
            // The party's position goes in twice, as two pairs of floats from the start of the
            // object. The two words planted at the map's GRID are then copied to the timer's GRID.
            kit::plant_f32(0x08A33000, {5.5f, -2.25f, 5.5f, -2.25f});
            kit::plant32(0x08A33000 + partymap_effects::overlay::GRID,
                         {data_progress::globals::MAP_RECORDS, 0x0BADF00D});
            want = kit::bytes(0x08A33000, partymap_effects::overlay::SIZE);
        }
        // Comparing the whole object also catches writes outside the copied fields.
        EXPECT_EQ(kit::bytes(kTimer, partymap_effects::overlay::SIZE), want) << row.ended;
    }
}

TEST_F(ManagerEffect, TimerStepAndFree) {
    manager(kTimer);
    g_scripts = 1;
    run(0x9CE24);
    EXPECT_EQ(rk::callees(),
              (std::vector<uint32_t>{partymap_effects::OVERVIEW_STEP, script::ANY_SCRIPT_RUNNING, partymap_objects::MENU_UPDATE, partymap_objects::MENU_STEP}));
    // The script runs, so the menu update gets 0, as it does in the play step.
    EXPECT_EQ(rk::calls_to(partymap_objects::MENU_UPDATE)[0].args[1], 0u);
    run(0x9CE80);
    ASSERT_EQ(rk::callees(), (std::vector<uint32_t>{partymap_effects::OVERVIEW_DELETE}));
    EXPECT_EQ(rk::g_log[0].args[0], kTimer);
    EXPECT_EQ(rk::g_log[0].args[1], 3u);
    // Clearing the pointer is what makes the second free and the later release pass the timer by;
    // a stale address would be deleted again.
    EXPECT_EQ(psp_read32(kMgr + MGR_TIMER), 0u);
    // Freed twice: the second call does nothing; the release then skips it.
    run(0x9CE80);
    EXPECT_TRUE(rk::g_log.empty());
    // The manager's release follows on the same object and must not delete the timer a second
    // time.
    run(0x9C708);
    EXPECT_TRUE(rk::calls_to(partymap_effects::OVERVIEW_DELETE).empty());
}

} // namespace
