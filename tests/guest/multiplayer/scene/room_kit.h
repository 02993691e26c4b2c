// Shared fixture of the room mode's tests: a scene in guest memory, its
// progress model pointer, and recording fakes for every callee the hooks and
// the script commands reach by address.
#pragma once

#include "guest/multiplayer/scene/room.h"
#include "guest/recording_kit.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "runtime/hle/game_handlers.h"

#include <cstdio>
#include <set>
#include <string>

#include <vector>

namespace roomk {

using namespace room;
using rk::g_log;

constexpr uint32_t kScene = 0x08A00000;
constexpr uint32_t kProgress = 0x00132928;
constexpr uint32_t kMenu = 0x08B00000, kWindow = 0x08B10000;

inline uint32_t g_mode = 0;        // link mode the byte accessor answers
inline uint32_t g_menu_ready = 1;  // map menu readiness answer
inline uint32_t g_script = 0;      // script-running answer
inline uint32_t g_grow_to = 0;     // the panel draw raises actor_count up to this
inline uint32_t g_open_key = 0x4B1D;
inline std::set<uint32_t> g_flags;  // progress flags the flag test answers
constexpr uint32_t kMemsetNid = 0xA089ECA4;

inline void fake_all() {
    using rk::answer;
    answer(LINK_MODE, [](const rk::Call&) { return g_mode; });
    answer(MENU_READY, [](const rk::Call&) { return g_menu_ready; });
    answer(SCRIPT_RUNNING, [](const rk::Call&) { return g_script; });
    answer(PANEL_DRAW, [](const rk::Call&) {
        const uint32_t n = psp_read32(kScene + SC_ACTOR_COUNT);
        if (n < g_grow_to) psp_write32(kScene + SC_ACTOR_COUNT, n + 1);
        return 0u;
    });
    answer(FILE_OPEN_MARKED, [](const rk::Call&) { return g_open_key; });
    answer(FLAG_TEST, [](const rk::Call& c) { return g_flags.count(c.args[1]) ? 1u : 0u; });
    answer(FILE_OPEN, [](const rk::Call&) { return 0x600Du; });
    answer(SCRIPT_START, [](const rk::Call&) { return 0x105u; });
    answer(SPRINTF, [](const rk::Call& c) {
        char out[256];
        std::snprintf(out, sizeof out, kit::str(c.args[1]).c_str(), kit::str(c.args[2]).c_str());
        kit::plant_str(c.args[0], out);
        return (uint32_t)std::string(out).size();
    });
    answer(STRCPY, [](const rk::Call& c) { kit::plant_str(c.args[0], kit::str(c.args[1])); return c.args[0]; });
    rk::real_nid(kMemsetNid, hle_KernelMemset);
    for (uint32_t a : {STATE_SET, UI_INIT, UI_RELEASE_ALL, UI_DESTROY, ARRAY_CONSTRUCT, ARRAY_DESTROY,
                       ACTOR_PANEL_RELEASE, BOARD_CONSTRUCT, BOARD_RELEASE_FILES, BOARD_DESTROY, FLAG_MASK_SET,
                       FLAG_SET, FLAG_CLEAR, WINDOW_DELETE, MENU_DELETE, HEAP_FREE, NOTICE_REQUEST, BITS_SET,
                       SONG_START, SOUND_PLAY, LINK_OFF, LINK_ON, LINK_STATUS_CLEAR, SCRIPTS_STOP, CACHE_PURGE})
        answer(a, [](const rk::Call&) { return 0u; });
    for (uint32_t a : {ROOM_DRIVER, HOST_DRIVER, JOINED_DRIVER, UI_DRAW, MENU_DRAW, FILE_CLOSE, ACTOR_WALK,
                       ACTOR_ANIMATE})
        answer(a, [](const rk::Call&) { return 0u; });
    rk::fake_arenas(ARENA_ENTER, ARENA_LEAVE);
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
        g_open_key = 0x4B1D;
        g_flags.clear();
        for (GuestTable t : {guest_inline_table(), guest_multiplayer_scene_room_table()})
            ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
        fake_all();
        kit::fill(kScene, SC_SIZE, 0xEE);
        psp_write32(kScene + SC_PROGRESS, kProgress);
        psp_write32(kScene + SC_MAP_MENU, 0);
        psp_write32(kScene + SC_MESSAGE_WINDOW, 0);
        psp_write32(kScene + SC_ACTOR_COUNT, 0);
    }
};

} // namespace roomk
