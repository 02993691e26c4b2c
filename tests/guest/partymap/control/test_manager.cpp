// The party map manager: construction, set-up with its file requests and
// members, release and deletion, the shared file hand-over, the map song,
// and the update and draw.
#include "manager_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/commands/exports.h"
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

using namespace mk;
using namespace pmc;

namespace {

struct Manager : ManagerTest {};

TEST_F(Manager, ConstructorWritesItsWordsOnly) {
    const kit::Untouched u(kMgr, MGR_SIZE);
    EXPECT_EQ(rk::call(0x9C6E4, {kMgr}), kMgr);
    EXPECT_TRUE(rk::g_log.empty());
    // The shared and background keys and the counter flag are left alone.
    EXPECT_TRUE(u.only({{MGR_MAP, 1}, {KEY_MAP, 4}, {MGR_ONE, 16}}));
    EXPECT_EQ(psp_read8(kMgr + MGR_MAP), 0u);
    EXPECT_EQ(psp_read32(kMgr + KEY_MAP), 0u);
    EXPECT_EQ(psp_read32(kMgr + MGR_ONE), 1u);
    for (uint32_t off : {MGR_CTRL, MGR_MENU, MGR_TIMER}) EXPECT_EQ(psp_read32(kMgr + off), 0u) << off;
}

// The set-up's calls in order: the save-data start, the flow record reset
// (kept for map 5), the two file opens, the controller with its set-up,
// the menu with its set-up, and the voice bank.
TEST_F(Manager, SetUpOpensFilesAndMakesItsMembers) {
    struct Row {
        uint32_t map, col, row; // a1..a3 as the scene passes them
        uint32_t map_id;
        float x, y;
        bool flow_reset;
    };
    const std::vector<uint32_t> ctrl_setup = {inlined::STORE_ZERO_WORD, sys::HEAP_ALLOC,
                                              partymap_view::BACKGROUND_CONSTRUCT, partymap_view::BACKGROUND_SELECT,
                                              sys::HEAP_ALLOC, partymap_view::MAP_CONSTRUCT,
                                              sys::HEAP_ALLOC, ui_layers::INIT, ui_layers::ALLOC_TABLES,
                                              sys::HEAP_ALLOC, partymap_objects::AVATAR_CONSTRUCT, inlined::SET_FLAGS32,

                                              inlined::SET_FLAGS32};
    for (const Row& row : {Row{0x105, 0xFF, 0x80, 5, -1.0f, -128.0f, false}, Row{0, 3, 2, 0, 3.0f, 2.0f, true},
                           Row{4, 0x7F, 0, 4, 127.0f, 0.0f, true}, Row{0x2FF, 1, 1, 0, 1.0f, 1.0f, true}}) {
        manager();
        kit::plant32(kMgr + MGR_CTRL, {0, 0});
        rk::heap_reset();
        rk::g_log.clear();
        const uint32_t refused = guard_count(GUARD_MAP_NUMBER);
        rk::call(0x9C808, {kMgr, row.map, row.col, row.row});
        std::vector<uint32_t> want = {data_savedata::START_SAVE};
        if (row.flow_reset) want.push_back(data_commands::RESET_RUN_STATE);
        want = cat({want, {files_manager::OPEN_PLAIN, files_manager::OPEN_ARCHIVE_IN_PLACE, sys::HEAP_ALLOC},
                    ctrl_setup,
                    {sys::HEAP_ALLOC, partymap_objects::MENU_CONSTRUCT, partymap_objects::MENU_SETUP,
                     audio_sound::BGM_REQUEST_BANK}});
        EXPECT_EQ(rk::callees(), want) << row.map;
        EXPECT_EQ(psp_read8(kMgr + MGR_MAP), row.map_id);
        // A map number past the six maps is map 0 (logged).
        EXPECT_EQ(guard_count(GUARD_MAP_NUMBER), refused + (row.map == 0x2FF ? 1u : 0u));

        const auto& log = rk::g_log;
        EXPECT_EQ(log[0].args[0], shell::globals::GAME_APP);
        EXPECT_EQ(log[0].args[1], 1u);
        if (row.flow_reset) {
            EXPECT_EQ(rk::calls_to(data_commands::RESET_RUN_STATE)[0].args[0], flow::globals::FLOW_CONTROLLER);
        }
        const auto open = rk::calls_to(files_manager::OPEN_PLAIN)[0],
        open_bg = rk::calls_to(files_manager::OPEN_ARCHIVE_IN_PLACE)[0];
        EXPECT_EQ((std::vector<uint32_t>{open.args[0], open.args[1], open.args[2]}),
                  (std::vector<uint32_t>{files_manager::globals::FILE_MANAGER, 0xEFCB0u, 0x8001u}));
        EXPECT_EQ((std::vector<uint32_t>{open_bg.args[0], open_bg.args[1], open_bg.args[2]}),
                  (std::vector<uint32_t>{files_manager::globals::FILE_MANAGER, 0xEFCBCu, 0x8002u}));
        EXPECT_EQ(psp_read32(kMgr + KEY_MAP), kMapKey);
        EXPECT_EQ(psp_read32(kMgr + KEY_BG), kBgKey);
        EXPECT_EQ(psp_read32(kMgr + KEY_SHARED), kSharedKey);
        EXPECT_EQ(psp_read32(kMgr + MGR_TIMER), 0u);

        // The controller: 96 bytes, set up with the map, the signed start
        // cell and both keys (the background's goes on to the background).
        const auto allocs = rk::calls_to(sys::HEAP_ALLOC);
        EXPECT_EQ(allocs.front().args[1], 96u);
        EXPECT_EQ(allocs.front().args[2], 0u);
        const uint32_t ctrl = psp_read32(kMgr + MGR_CTRL);
        EXPECT_EQ(ctrl, rk::kHeapBase);
        EXPECT_EQ(psp_read8(ctrl + MAP_ID), row.map_id);
        EXPECT_EQ(f32(ctrl + POS_X), row.x);
        EXPECT_EQ(f32(ctrl + POS_Y), row.y);
        EXPECT_EQ(psp_read32(ctrl + MAP_FILE_KEY), kMapKey);
        EXPECT_EQ(rk::calls_to(partymap_view::BACKGROUND_SELECT)[0].args[1], row.map_id);
        EXPECT_EQ(rk::calls_to(partymap_view::BACKGROUND_SELECT)[0].args[2], kBgKey);

        // The menu: 92 bytes, set up with the map and the shared key.
        EXPECT_EQ(allocs.back().args[1], 92u);
        const uint32_t menu = psp_read32(kMgr + MGR_MENU);
        EXPECT_EQ(rk::calls_to(partymap_objects::MENU_CONSTRUCT)[0].args[0], menu);
        const auto setup = rk::calls_to(partymap_objects::MENU_SETUP)[0];
        EXPECT_EQ((std::vector<uint32_t>{setup.args[0], setup.args[1], setup.args[2]}),
                  (std::vector<uint32_t>{menu, row.map_id, kSharedKey}));
        const auto bank = rk::calls_to(audio_sound::BGM_REQUEST_BANK)[0];
        EXPECT_EQ(bank.args[0], audio_sound::globals::BGM);
        EXPECT_EQ(bank.args[1], 3u);
    }
    EXPECT_TRUE(rk::calls_to(audio_sound::BGM_CHANGE_SONG).empty());
}

// A member the heap could not hold stays 0: its set-up is skipped, and every
// later entry skips it too, so the loading never reports done.
TEST_F(Manager, FailedAllocationLeavesTheMemberOut) {
    struct Row {
        uint32_t refused, slot;
        std::vector<uint32_t> absent; // the calls that need the member
    };
    for (const Row& row :
         {Row{CTRL_SIZE,
              MGR_CTRL,
              {inlined::STORE_ZERO_WORD, partymap_view::BACKGROUND_CONSTRUCT, partymap_objects::AVATAR_CONSTRUCT,
               partymap_view::MAP_UPDATE, partymap_view::BACKGROUND_DRAW, files_manager::STATUS}},

          Row{partymap_objects::map_menu::SIZE,
              MGR_MENU,
              {partymap_objects::MENU_CONSTRUCT, partymap_objects::MENU_SETUP, partymap_objects::MENU_STEP,
               partymap_objects::MENU_DRAW, multiplayer_view::MENU_BUILD_STEP}}}) {
        manager();
        kit::plant32(kMgr + MGR_CTRL, {0, 0});
        rk::heap_reset();
        const uint32_t refused = row.refused;
        rk::g_alloc_ok = [refused](uint32_t size) { return size != refused; };
        const uint32_t before = guard_count(GUARD_NO_MEMBER);
        rk::g_log.clear();
        rk::call(0x9C808, {kMgr, 1, 0, 0});
        EXPECT_EQ(psp_read32(kMgr + row.slot), 0u);
        EXPECT_EQ(rk::callees().back(), audio_sound::BGM_REQUEST_BANK);
        EXPECT_EQ(guard_count(GUARD_NO_MEMBER), before + 1);
        // The other member is made as usual.
        EXPECT_NE(psp_read32(kMgr + (row.slot == MGR_CTRL ? MGR_MENU : MGR_CTRL)), 0u);
        // Later entries: the update and the draw skip it, the loading step
        // counts it as not done; the other member's calls still run.
        rk::g_alloc_ok = nullptr;
        g_bg_done = 0;
        rk::call(0x9CAF8, {kMgr});
        rk::call(0x9CB28, {kMgr});
        EXPECT_EQ(rk::call(0x9CB6C, {kMgr}), 0u);
        for (uint32_t a : row.absent) EXPECT_TRUE(rk::calls_to(a).empty()) << std::hex << a;
        EXPECT_EQ(rk::calls_to(audio_sound::UPDATE_BANKS).size(), 1u);
        EXPECT_EQ(rk::calls_to(row.slot == MGR_CTRL ? partymap_objects::MENU_DRAW : partymap_view::MAP_DRAW).size(),
                  1u);
    }
}

// The release skips members that are 0, closes the background file before
// the map file and never the shared one.
TEST_F(Manager, ReleaseDeletesMembersAndClosesItsFiles) {
    struct Row {
        uint32_t timer;
        std::vector<uint32_t> calls;
    };
    const std::vector<uint32_t> tail = {files_manager::CLOSE, files_manager::CLOSE,
                                        audio_sound::BGM_RELEASE_BANK_SLOTS};
    for (const Row& row : {Row{kTimer, cat({{script::STOP_ALL_SCRIPTS}, kCtrlRelease, {partymap_objects::MENU_DELETE, partymap_effects::OVERVIEW_DELETE}, tail})},

                           Row{0,
                               cat({{script::STOP_ALL_SCRIPTS}, kCtrlRelease, {partymap_objects::MENU_DELETE}, tail})}}) {
        controller();
        manager(row.timer);
        run(0x9C708);
        EXPECT_EQ(rk::callees(), row.calls);
        EXPECT_EQ(rk::calls_to(script::STOP_ALL_SCRIPTS)[0].args[0], script::globals::SCRIPT_HOLDER);
        EXPECT_EQ(rk::calls_to(sys::HEAP_DELETE)[0].args[1], kCtrl);
        EXPECT_EQ(rk::calls_to(partymap_objects::MENU_DELETE)[0].args[0], kMenu);
        EXPECT_EQ(rk::calls_to(partymap_objects::MENU_DELETE)[0].args[1], 3u);
        if (row.timer) { EXPECT_EQ(rk::calls_to(partymap_effects::OVERVIEW_DELETE)[0].args[1], 3u); }
        const auto closes = rk::calls_to(files_manager::CLOSE);
        EXPECT_EQ(closes[0].args[0], files_manager::globals::FILE_MANAGER);
        EXPECT_EQ(closes[0].args[1], kBgKey);
        EXPECT_EQ(closes[1].args[1], kMapKey);
        EXPECT_EQ(rk::calls_to(audio_sound::BGM_RELEASE_BANK_SLOTS)[0].args[0], audio_sound::globals::BGM);
        EXPECT_EQ(rk::calls_to(audio_sound::BGM_RELEASE_BANK_SLOTS)[0].args[1], 0u);
        for (uint32_t off : {MGR_CTRL, MGR_MENU, MGR_TIMER}) EXPECT_EQ(psp_read32(kMgr + off), 0u);
        EXPECT_EQ(psp_read32(kMgr + KEY_MAP), kMapKey);
        EXPECT_EQ(psp_read32(kMgr + KEY_BG), kBgKey);
    }
    // Once more on the released manager: nothing left to delete.
    run(0x9C708);
    EXPECT_EQ(rk::callees(), cat({{script::STOP_ALL_SCRIPTS}, tail}));
}

TEST_F(Manager, DeletingDestructorFreesOnBit0) {
    struct Row {
        uint32_t mgr, flags;
        bool released, freed;
    };
    for (const Row& row : {Row{kMgr, 3, true, true}, Row{kMgr, 2, true, false}, Row{kMgr, 1, true, true},
                           Row{0, 3, false, false}}) {
        controller();
        manager();
        rk::g_log.clear();
        rk::call(0x9C7B8, {row.mgr, row.flags});
        EXPECT_EQ(rk::calls_to(script::STOP_ALL_SCRIPTS).size(), row.released ? 1u : 0u) << row.flags;
        const auto frees = rk::calls_to(sys::HEAP_DELETE);
        // The controller's block is freed by its own destructor.
        ASSERT_EQ(frees.size(), (row.released ? 1u : 0u) + (row.freed ? 1u : 0u));
        if (row.freed) {
            EXPECT_EQ(rk::callees().back(), sys::HEAP_DELETE);
            EXPECT_EQ(frees.back().args[0], sys::globals::HEAP);
            EXPECT_EQ(frees.back().args[1], kMgr);
        }
    }
}

// The scene holder's use of the two hooks: a key handed over is kept as it
// is, 0 opens the shared file; the release hook closes what is held.
TEST_F(Manager, SharedFileHandOverAndReleaseHook) {
    struct Row {
        uint32_t handed; // the key the scene holder keeps, 0 at first
        uint32_t held;   // the key the manager holds (and answers) afterwards
        bool opened;
    };
    for (const Row& row : {Row{0, kOpenedShared, true}, Row{0x1234, 0x1234, false},
                           Row{kOpenedShared, kOpenedShared, false}}) {
        kit::plant32(kMgr + KEY_SHARED, {0xCCCC});
        rk::g_log.clear();
        EXPECT_EQ(rk::call(0x9CEB8, {kMgr, row.handed}), row.held) << row.handed;
        EXPECT_EQ(psp_read32(kMgr + KEY_SHARED), row.held);
        ASSERT_EQ(rk::g_log.size(), row.opened ? 1u : 0u);
        if (row.opened) {
            EXPECT_EQ(rk::g_log[0].addr, files_manager::OPEN_PLAIN_IN_PLACE);
            EXPECT_EQ(rk::g_log[0].args[0], files_manager::globals::FILE_MANAGER);
            EXPECT_EQ(rk::g_log[0].args[1], 0xEFCE4u);
            EXPECT_EQ(rk::g_log[0].args[2], 0x8002u);
        }
        // The release hook closes the held request and keeps its key.
        run(0x9CF04);
        ASSERT_EQ(rk::callees(), (std::vector<uint32_t>{files_manager::CLOSE}));
        EXPECT_EQ(rk::g_log[0].args[0], files_manager::globals::FILE_MANAGER);
        EXPECT_EQ(rk::g_log[0].args[1], row.held);
        EXPECT_EQ(psp_read32(kMgr + KEY_SHARED), row.held);
    }
    kit::plant32(kMgr + KEY_SHARED, {0});
    run(0x9CF04);
    EXPECT_TRUE(rk::g_log.empty());
}

TEST_F(Manager, MapSongFromTheTable) {
    for (uint32_t map = 0; map < data_progress::progress_model::PARTY_MAP_COUNT; ++map) {
        kit::plant8(kMgr + MGR_MAP, {(uint8_t)map});
        run(0x9C964);
        ASSERT_EQ(rk::callees(), (std::vector<uint32_t>{audio_sound::BGM_CHANGE_SONG}));
        EXPECT_EQ(rk::g_log[0].args[0], audio_sound::globals::BGM);
        EXPECT_EQ(rk::g_log[0].args[1], song(map)) << map;
    }
    // Map 3's song is the word at 0xEFCD4.
    kit::plant32(0xEFCD4, {0x7777});
    kit::plant8(kMgr + MGR_MAP, {3});
    run(0x9C964);
    EXPECT_EQ(rk::g_log[0].args[1], 0x7777u);
    // Past the table: map 0's song, logged.
    for (uint8_t map : {6, 9, 0xFF}) {
        kit::plant8(kMgr + MGR_MAP, {map});
        const uint32_t before = guard_count(GUARD_MAP_NUMBER);
        run(0x9C964);
        EXPECT_EQ(rk::g_log[0].args[1], song(0)) << (int)map;
        EXPECT_EQ(guard_count(GUARD_MAP_NUMBER), before + 1);
    }
}

TEST_F(Manager, UpdateAndDrawBackToFront) {
    run(0x9CAF8);
    EXPECT_EQ(rk::callees(), cat({kCtrlUpdate, {partymap_objects::MENU_STEP}}));
    EXPECT_EQ(rk::g_log[0].args[0], kMapObj);
    EXPECT_EQ(rk::g_log.back().args[0], kMenu);
    struct Row {
        uint32_t timer;
        std::vector<uint32_t> calls;
    };
    for (const Row& row :
         {Row{0, cat({kCtrlDraw, {partymap_objects::MENU_DRAW}})},
          Row{kTimer, cat({kCtrlDraw, {partymap_objects::MENU_DRAW, partymap_effects::OVERVIEW_DRAW}})}}) {
        manager(row.timer);
        run(0x9CB28);
        EXPECT_EQ(rk::callees(), row.calls) << row.timer;
        EXPECT_EQ(rk::calls_to(partymap_objects::MENU_DRAW)[0].args[0], kMenu);
        if (row.timer) { EXPECT_EQ(rk::g_log.back().args[0], kTimer); }
    }
}

} // namespace
