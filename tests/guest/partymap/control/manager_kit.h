// Fixture of the party map manager tests: a manager holding the control
// fixture's controller, a map menu block and (when a test wants one) a
// frame timer, the song table, and recording fakes of everything the
// manager and its state steps reach in other directories.
#pragma once

#include "control_kit.h"
#include "guest/partymap/control/manager.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/savedata/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/partymap/effects/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/partymap/view/exports.h"
#include "guest/script/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

namespace mk {

using namespace ck;

constexpr uint32_t kMgr = 0x08A30000;
constexpr uint32_t kMenu = 0x08A31000;
constexpr uint32_t kTimer = 0x08A32000;
constexpr uint32_t kBgKey = 0x33330003, kOpenedShared = 0x44440004;
constexpr uint32_t kVcount = 0x9C6EAAD7; // the vertical-blank count, by NID
constexpr uint32_t kSprite = 0x08A03000; // the background's sprite

// Answers of the polled services.
inline uint32_t g_save_done = 1, g_menu_ready = 1, g_voice_loading = 0, g_timer_ended = 1;

// The song of map n in the planted table; past the six maps the table's
// neighbours hold words the song must never take.
constexpr uint32_t song(uint32_t map) { return 0x0500 + map; }
constexpr uint32_t kPastTable = 0xBAD0;

inline void manager_fakes() {
    using namespace pmc;
    for (uint32_t a : {data_savedata::START_SAVE, data_commands::RESET_RUN_STATE, files_manager::CLOSE,
                       partymap_objects::MENU_CONSTRUCT, partymap_objects::MENU_SETUP, partymap_objects::MENU_DELETE,
                       partymap_objects::MENU_STEP, partymap_objects::MENU_DRAW,
                       partymap_objects::MENU_UPDATE, partymap_effects::OVERVIEW_CONSTRUCT,
                       partymap_effects::OVERVIEW_DELETE, partymap_effects::OVERVIEW_SETUP,
                       partymap_effects::OVERVIEW_STEP, partymap_effects::OVERVIEW_DRAW, audio_sound::BGM_CHANGE_SONG,
                       audio_sound::BGM_REQUEST_BANK,
                       audio_sound::BGM_RELEASE_BANK_SLOTS, script::STOP_ALL_SCRIPTS})
        rk::answer(a, [](const rk::Call& c) { return c.args[0]; });
    rk::answer(files_manager::OPEN_PLAIN, [](const rk::Call&) { return kMapKey; });
    rk::answer(files_manager::OPEN_ARCHIVE_IN_PLACE, [](const rk::Call&) { return kBgKey; });
    rk::answer(files_manager::OPEN_PLAIN_IN_PLACE, [](const rk::Call&) { return kOpenedShared; });
    rk::answer(partymap_objects::MENU_SET_VISIBLE, [](const rk::Call& c) {
        psp_write32(c.args[0] + 4, c.args[1]);
        return 0u;
    });
    rk::answer(data_savedata::DRIVE_REQUEST, [](const rk::Call&) { return g_save_done; });
    rk::answer(multiplayer_view::MENU_BUILD_STEP, [](const rk::Call&) { return g_menu_ready; });
    rk::answer(audio_sound::UPDATE_BANKS, [](const rk::Call&) { return g_voice_loading; });
    rk::answer(partymap_effects::OVERVIEW_MAY_BEGIN, [](const rk::Call&) { return g_timer_ended; });
}

// A manager after its set-up on map 2, without a frame timer.
inline void manager(uint32_t timer = 0) {
    using namespace pmc;
    kit::fill(kMgr, MGR_SIZE, 0);
    kit::plant8(kMgr + MGR_MAP, {2});
    kit::plant32(kMgr + KEY_MAP, {kMapKey, kSharedKey, kBgKey});
    kit::plant32(kMgr + MGR_ONE, {1, kCtrl, kMenu, timer});
    kit::plant8(kCtrl + MAP_ID, {2});
    kit::fill(kMenu, partymap_objects::map_menu::SIZE, 0x11);
    kit::fill(kTimer, partymap_effects::overlay::SIZE, 0xEE);
}

struct ManagerTest : ControlTest {
    void SetUp() override {
        ControlTest::SetUp();
        g_save_done = g_menu_ready = 1;
        g_voice_loading = 0;
        g_timer_ended = 1;
        manager_fakes();
        for (uint32_t i = 0; i < data_progress::progress_model::PARTY_MAP_COUNT; ++i)
            kit::plant32(pmc::SONG_TABLE + 4 * i, {song(i)});
        for (uint32_t i = data_progress::progress_model::PARTY_MAP_COUNT; i < 10; ++i)
            kit::plant32(pmc::SONG_TABLE + 4 * i, {kPastTable + i});
        kit::plant32(kBg + partymap_view::map_background::SPRITE, {kSprite});
        kit::plant32(kAvatar + partymap_objects::party_avatar::LAYERS, {kUi});
        manager();
    }
    uint32_t run(uint32_t entry) {
        rk::g_log.clear();
        return rk::call(entry, {kMgr});
    }
};

// What the controller's own routines reach, as the manager sees them.
inline const std::vector<uint32_t> kCtrlUpdate = {partymap_view::MAP_UPDATE, partymap_view::BACKGROUND_BUNDLE_STEP,
                                                  ui_layers::UPDATE};
inline const std::vector<uint32_t> kCtrlDraw = {partymap_view::BACKGROUND_DRAW, partymap_view::MAP_DRAW,
                                                partymap_objects::AVATAR_DRAW, ui_layers::DRAW};
inline const std::vector<uint32_t> kCtrlRelease = {partymap_view::BACKGROUND_DELETE, partymap_view::MAP_DELETE,
                                                   kAvatarDelete, ui_layers::DESTROY,
                                                   sys::HEAP_DELETE};
// The view tail of the return walk and the script wait.
inline const std::vector<uint32_t> kViewTail = {partymap_view::PARTY_MOVEMENT_STEP,
                                                partymap_view::BACKGROUND_SCROLL_STEP,
                                                partymap_objects::AVATAR_STEP_WITH_CUE};

inline std::vector<uint32_t> cat(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace mk
