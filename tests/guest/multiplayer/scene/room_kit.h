// Shared fixture of the room mode's tests: a scene in guest memory, its
// progress model pointer, and recording fakes for every callee the hooks and
// the script commands reach by address.
#pragma once

#include "guest/multiplayer/scene/room.h"
#include "real_calls.h"
#include "guest/recording_kit.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "runtime/hle/game_handlers.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/savedata/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/partymap/objects/exports.h"
#include "guest/script/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

#include <cstdio>
#include <set>
#include <string>

#include <vector>

namespace roomk {

using namespace room;
using rk::g_log;

constexpr uint32_t kScene = 0x08A00000;
constexpr uint32_t kMenu = 0x08B00000, kWindow = 0x08B10000;

inline uint32_t g_mode = 0;        // link mode the byte accessor answers
inline uint32_t g_menu_ready = 1;  // map menu readiness answer
inline uint32_t g_script = 0;      // script-running answer
inline uint32_t g_grow_to = 0;     // the panel draw raises actor_count up to this
inline std::set<uint32_t> g_flags;  // progress flags the flag test answers
constexpr uint32_t kMemsetNid = 0xA089ECA4;
// What the game module's strings name: the room's archive and the extra file.
constexpr const char* kRoomFile = "room.arc";
constexpr const char* kExtraFile = "ex.bin";

// A request's key is the name hash of the path it opens, whether or not the
// request could be made.
inline uint32_t open_key(const rk::Call& c) { return kit::name_hash(kit::str(c.args[1])); }

inline void fake_all() {
    using rk::answer;
    answer(data_progress::LINK_MODE, [](const rk::Call&) { return g_mode; });
    answer(multiplayer_view::MENU_BUILD_STEP, [](const rk::Call&) { return g_menu_ready; });
    answer(script::SCRIPT_RUNNING, [](const rk::Call&) { return g_script; });
    answer(multiplayer_draw::ATTACHMENT_DRAW, [](const rk::Call&) {
        const uint32_t n = psp_read32(kScene + SC_ACTOR_COUNT);
        if (n < g_grow_to) psp_write32(kScene + SC_ACTOR_COUNT, n + 1);
        return 0u;
    });
    answer(files_manager::OPEN_PLAIN_IN_PLACE, open_key);
    answer(data_progress::TEST_FLAG, [](const rk::Call& c) { return g_flags.count(c.args[1]) ? 1u : 0u; });
    answer(files_manager::OPEN_ARCHIVE_IN_PLACE, open_key);
    answer(script::START_SCRIPT, [](const rk::Call&) { return 0x105u; });
    answer(crt::SPRINTF, [](const rk::Call& c) {
        char out[256];
        std::snprintf(out, sizeof out, kit::str(c.args[1]).c_str(), kit::str(c.args[2]).c_str());
        kit::plant_str(c.args[0], out);
        return (uint32_t)std::string(out).size();
    });
    answer(crt::STRCPY, [](const rk::Call& c) { kit::plant_str(c.args[0], kit::str(c.args[1])); return c.args[0]; });
    rk::real_nid(kMemsetNid, hle_KernelMemset);
    for (uint32_t a : {inlined::STEP5_SET, inlined::SET_FLAGS32}) scn::real_inline(a);
    for (uint32_t a : {ui_layers::INIT, ui_layers::RELEASE, ui_layers::DESTROY,
                       crt::ARRAY_CONSTRUCT, crt::ARRAY_DESTROY,
                       multiplayer_draw::ATTACHMENT_RELEASE, multiplayer_view::BOARD_CONSTRUCT,
                       multiplayer_view::BOARD_RELEASE, multiplayer_view::BOARD_DELETE,
                       data_progress::UPDATE_FLAG_WORD64,
                       data_progress::SET_FLAG, data_progress::CLEAR_FLAG, ui_layers::WINDOW_DESTROY,
                       partymap_objects::MENU_DELETE, sys::HEAP_DELETE, data_progress::OPEN_NOTICE,
                       audio_sound::BGM_CHANGE_SONG, audio_sound::BGM_REQUEST_BANK, multiplayer_adhoc::LINK_STOP,
                       multiplayer_adhoc::LINK_START, multiplayer_adhoc::FLAG_CLEAR, script::STOP_ALL_SCRIPTS,
                       files_cache::PURGE})
        answer(a, [](const rk::Call&) { return 0u; });
    for (uint32_t a : {ROOM_DRIVER, HOST_DRIVER, JOINED_DRIVER, ui_layers::DRAW, partymap_objects::MENU_DRAW,
                       files_manager::CLOSE, multiplayer_draw::ACTOR_SET_WALK_TARGET,
                       multiplayer_draw::ACTOR_SHOW_POSE_CODE})
        answer(a, [](const rk::Call&) { return 0u; });
    rk::fake_arenas(sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA);
}

inline std::vector<uint32_t> callees() { return rk::callees(); }

struct RoomTest : ::testing::Test {
    void SetUp() override {
        kit::setup();
        kit::retire_fakes();
        g_log.clear();
        rk::heap_reset();
        rk::g_arenas.clear();
        g_mode = 0;
        g_menu_ready = 1;
        g_script = 0;
        g_grow_to = 0;
        g_flags.clear();
        for (GuestTable t : {guest_inline_table(), guest_multiplayer_scene_room_table()})
            ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
        fake_all();
        kit::fill(kScene, SC_SIZE, 0xEE);
        psp_write32(kScene + SC_PROGRESS, data_progress::globals::PROGRESS_MODEL);
        psp_write32(kScene + SC_MAP_MENU, 0);
        psp_write32(kScene + SC_MESSAGE_WINDOW, 0);
        psp_write32(kScene + SC_ACTOR_COUNT, 0);
        kit::plant_str(ROOM_FILE_NAME, kRoomFile);
        kit::plant_str(EXTRA_FILE_NAME, kExtraFile);
    }
};

} // namespace roomk

// ==== The room mode driver and its tail ==============================================
#include "guest/crt/crt.h"

#include <map>

namespace roomk {

constexpr uint32_t kMenuBlock = 0x08B20000;
constexpr uint32_t kRoomKey = 0x0A0A, kExtraKey = 0x0E0E;
constexpr double kApartWidth = 8.0;

inline uint32_t g_any_script = 0;                // any script running
inline uint32_t g_save_step = 1;                 // save-flow end step answer
inline std::map<uint32_t, uint32_t> g_file_ready; // status per key; 1 when absent
inline uint32_t g_banks_busy = 0;                // bank-step answers 1 this many more times
inline uint32_t g_ui_loading = 0;
inline bool g_menu_alloc_fails = false;
inline std::map<uint32_t, uint32_t> g_action;    // action code the update answers per actor index

inline void fake_driver() {
    using rk::answer;
    for (uint32_t a : {inlined::STORE_WORD, inlined::STEP5_ADVANCE, inlined::STEP2_SET}) scn::real_inline(a);
    answer(script::ANY_SCRIPT_RUNNING, [](const rk::Call&) { return g_any_script; });
    answer(data_savedata::DRIVE_REQUEST, [](const rk::Call&) { return g_save_step; });
    answer(files_manager::STATUS_OR_READY, [](const rk::Call& c) {
        const auto it = g_file_ready.find(c.args[1]);
        return it == g_file_ready.end() ? 1u : it->second;
    });
    answer(audio_sound::UPDATE_BANKS, [](const rk::Call&) {
        if (g_banks_busy == 0) return 0u;
        --g_banks_busy;
        return 1u;
    });
    answer(ui_layers::LOADING, [](const rk::Call&) { return g_ui_loading; });
    answer(sys::HEAP_ALLOC, [](const rk::Call&) { return g_menu_alloc_fails ? 0u : kMenuBlock; });
    answer(partymap_objects::MENU_CONSTRUCT, [](const rk::Call& c) { return c.args[0]; });
    // A fresh temporary actor: zero, so its step state reads 0 until started.
    answer(multiplayer_draw::ACTOR_CONSTRUCT, [](const rk::Call& c) {
        kit::fill(c.args[0], multiplayer_draw::player_actor::SIZE, 0);
        return c.args[0];
    });
    answer(multiplayer_draw::ACTOR_UPDATE, [](const rk::Call& c) {
        const uint32_t i = (c.args[0] - (kScene + SC_ACTORS)) / multiplayer_draw::player_actor::SIZE;
        const auto it = g_action.find(i);
        return it == g_action.end() ? 0u : it->second;
    });
    answer(data_progress::SET_FLAG, [](const rk::Call& c) { g_flags.insert(c.args[1]); return 0u; });
    answer(data_progress::CLEAR_FLAG, [](const rk::Call& c) { g_flags.erase(c.args[1]); return 0u; });
    for (uint32_t a : {audio_sound::BGM_STOP, ui_layers::ALLOC_TABLES, ui_layers::SET_FLOW_KEY, ui_layers::UPDATE,
                       multiplayer_view::BOARD_REBUILD, multiplayer_view::BOARD_RESOURCE_SETUP,
                       multiplayer_view::BOARD_POSITION_ELEMENTS,
                       multiplayer_view::BOARD_VIEW_STEP, multiplayer_draw::ACTOR_RESET, multiplayer_draw::ACTOR_LOAD,
                       multiplayer_draw::ACTOR_DELETE, partymap_objects::MENU_SETUP, partymap_objects::MENU_UPDATE,
                       partymap_objects::MENU_STEP, sys::FADE_IN,
                       data_progress::CLOSE_NOTICE})
        answer(a, [](const rk::Call&) { return 0u; });
    // The array helpers (registered afresh by the set-up) and the soft
    // doubles are the real ones; the array helpers are recorded.
    for (uint32_t a : {inlined::PLAYER_ACTORS_CLEAR, inlined::PLAYER_ACTORS_PUSH}) {
        const psp_fn fn = psp_lookup(a);
        kit::fake(a, 0, [a, fn] {
            rk::record(a);
            fn();
        });
    }
    psp_register(crt::FLOAT_TO_DOUBLE, psp_func_000C4388);
    psp_register(crt::DOUBLE_ABS, psp_func_000C1D44);
    psp_register(crt::DOUBLE_COMPARE, psp_func_000C4D94);
}

struct DriverTest : RoomTest {
    void SetUp() override {
        RoomTest::SetUp();
        g_any_script = 0;
        g_save_step = 1;
        g_file_ready.clear();
        g_banks_busy = 0;
        g_ui_loading = 0;
        g_menu_alloc_fails = false;
        g_action.clear();
        fake_driver();
        // The hooks' tests fake the driver; here it is the real one.
        const GuestTable room = guest_multiplayer_scene_room_table();
        ASSERT_EQ(psp_register_table(room.rows, room.count), 0);
        kit::plant32(shell::globals::SCENE_HOLDER_LEVEL, {0});
        kit::plant32(shell::globals::SCENE_HOLDER, {3, 3});
        kit::plant32(shell::globals::SCENE_HOLDER_REQUESTED, {3, 3});
        kit::plant(APART_WIDTH, &kApartWidth, 8);
        psp_write32(sys::globals::PAD_PRESSED, 0);
        psp_write8(shell::globals::SAVE_REQUEST, 0);
        for (uint32_t k = 0; k < PLACEMENTS; ++k) kit::fill(placement(kScene, k), PL_SIZE, 0);
        psp_write32(kScene + SC_ROOM_REQUEST, 0);
        psp_write32(kScene + SC_EXTRA_REQUEST, 0);
        psp_write8(kScene + SC_VIEW_RECENTRE, 0);
        psp_write8(kScene + SC_FOLLOWED, 0);
        kit::plant_f32(kScene + SC_VIEW, {0.0f, 0.0f, 0.0f});
        set_state(0);
    }
    static void set_state(uint32_t s) { psp_write32(kScene + shell::scene::STATE, s); }
    static uint32_t state() { return psp_read32(kScene + shell::scene::STATE); }
    // One frame of the room mode through the dispatcher; the log holds only its calls.
    static void frame() {
        g_log.clear();
        rk::call(ROOM_DRIVER, {kScene});
    }
    // A scene whose first `n` actors exist at the given positions.
    static void actors_at(std::initializer_list<std::pair<float, float>> pos) {
        uint32_t i = 0;
        for (auto [x, y] : pos) {
            psp_write_f32(actor(kScene, i) + multiplayer_draw::player_actor::POS_X, x);
            psp_write_f32(actor(kScene, i) + multiplayer_draw::player_actor::POS_Y, y);
            ++i;
        }
        psp_write32(kScene + SC_ACTOR_COUNT, i);
    }
};

// The driver's frame as its start lays it out, for calling an inner entry:
// saved s0..s4 and ra hold markers, s0 = the scene. Answers the caller's sp.
inline uint32_t enter_driver_frame() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t caller = r[PSP_SP];
    r[PSP_SP] = caller - DRV_FRAME;
    for (uint32_t i = 0; i < (uint32_t)DRV_SAVED_COUNT; ++i) psp_write32(r[PSP_SP] + DRV_SAVED + 4 * i, 0x5A5A0000 + i);
    psp_write32(r[PSP_SP] + DRV_RA, 0);
    r[PSP_S0] = kScene;
    return caller;
}

// After an inner entry ran to the common return: the frame is gone and
// s0..s4 are back.
inline void expect_driver_frame_left(uint32_t caller) {
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], caller);
    for (int i = 0; i < DRV_SAVED_COUNT; ++i) EXPECT_EQ(psp_cpu.gpr[PSP_S0 + i], 0x5A5A0000u + (uint32_t)i);
    EXPECT_EQ(psp_cpu.unwind, 0u);
}

} // namespace roomk
