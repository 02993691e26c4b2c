// Shared set-up of the party-map, start-up and menu scene tests: the scenes'
// own table, the inline helpers and the run-time library real, memset real
// behind a recording fake, and a recording fake at every other neighbour,
// answering from a per-case table.
#pragma once

#include "guest/register.h"
#include "guest/scenes/hub.h"
#include "guest_kit.h"
#include "guest/recording_kit.h"
#include "runtime/hle/game_handlers.h"

#include <functional>
#include <map>
#include <vector>

namespace hk {

constexpr uint32_t kMemsetNid = 0xA089ECA4, kDevctlNid = 0x54F5FB11;
constexpr uint32_t kScene = 0x08800000;

// Answers of the fakes, by address: a fixed v0, or a function of the call.
inline std::map<uint32_t, uint32_t> g_v0;
inline std::map<uint32_t, std::function<uint32_t(const rk::Call&)>> g_fn;

// Every neighbour the scenes reach by address.
constexpr uint32_t kNeighbours[] = {
    N_FREE, N_ARENA_ENTER, N_ARENA_LEAVE, N_ALLOC, N_STEPPER_CTOR, N_STEPPER_DTOR, N_STEPPER_SETUP,
    N_STEPPER_BACK1, N_STEPPER_FWD1, N_STEPPER_BACK0, N_STEPPER_FWD0, N_STEPPER_SET, N_FADE_IN, N_FADE_OUT,
    N_DLG_ABORT, N_DLG_STATUS, N_DLG_ERROR, N_MSG_NO_DATA, N_MSG_VERSION, N_MSG_DAMAGED, N_MSG_NO_STICK,
    N_MSG_DONE, N_MSG_FLAGS, N_MSG_SAVED, N_MSG_INSERTED, N_MSG_STICK_CONFIRM, N_MSG_OFFER, N_MSG_LOADING,
    N_MSG_INTERRUPTED, N_MSG_NO_STICK_AFTER, N_MSG_EMPTY, N_DLG_ANSWER, N_TEXT_FIND, N_TEXT_REMOVE,
    N_RES_LOOKUP, N_LAYOUT_TEXT, N_TEXT_APPLY, N_TEXT_COLOUR, N_CACHE_PURGE, N_FM_OPEN1, N_FM_OPEN,
    N_FM_DIR1, N_FM_CLOSE, N_FM_READY, N_FM_STATUS, N_FM_DIR2, N_SAVE_RESULT, N_VOICE_BUSY, N_NET_START,
    N_NET_HOST, N_NET_SEARCH, N_NET_LEAVE, N_NET_DOWN, N_NET_JOIN, N_NET_SEND, N_PEER_SET, N_PEER_STATE,
    N_BOOT_STEP, N_LOAD_TABLES, N_SAVE_HEADER, N_SAVE_NAMES, N_SAVE_WRITE, N_SAVE_READ, N_INSTALL,
    N_SAVE_FLOW_REQ, N_POWER, N_SAVE_STEP, N_SCENE_REQUEST, N_LAYERED_CTOR, N_LAYERED_DTOR,
    N_LAYERED_START, N_LAYERED_RELEASE, N_LAYERED_DRAW, N_LAYERED_ITEMS, N_LAYERED_ROWS, N_LAYERED_UPDATE,
    N_SCRIPT_START, N_SCRIPT_NAMED, N_SCRIPT_ANY, N_DB_PREPARE, N_DB_LOAD, N_DB_END, N_DB_COUNT,
    N_SLOT_FILL, N_SAVE_FLAGS, N_FLAG_SET, N_FLAG_TEST, N_SAVE_RESET, N_FLAG_CLEAR, N_MASK_TEST,
    N_LINK_MODE, N_NOTICE_OPEN, N_NOTICE_CLOSE, N_FLOW_MAP_STEP, N_FLOW_COMMAND, N_FLOW_ENTER,
    N_FLOW_CONTINUE, N_FLOW_CONTEXT, N_BGM_STOP, N_CUE, N_MGR_CTOR, N_MGR_DTOR, N_MGR_SETUP, N_MGR_TRACK,
    N_MGR_MOVE_A, N_MGR_MOVE_B, N_MGR_MENU, N_MGR_TICK, N_MGR_DRAW, N_MGR_LOAD, N_MGR_CHANGE, N_MGR_BUILD,
    N_MGR_PANEL_START, N_MGR_PANEL, N_MGR_EFFECT_START, N_MGR_EFFECT, N_MGR_EXIT_SCREEN, N_MGR_TIMER_FREE,
    N_PARTY_CAN_ACT, N_PARTY_ON_EVENT, N_AVATAR_UPDATE,
};

inline void fake_neighbour(uint32_t addr) {
    rk::answer(addr, [addr](const rk::Call& c) -> uint32_t {
        if (auto it = g_fn.find(addr); it != g_fn.end()) return it->second(c);
        if (auto it = g_v0.find(addr); it != g_v0.end()) return it->second;
        return 0;
    });
}

// The calls a case made, without memset and the helpers it runs for real.
inline std::vector<uint32_t> order(std::initializer_list<uint32_t> skip = {}) {
    std::vector<uint32_t> out;
    for (const rk::Call& c : rk::g_log) {
        bool drop = c.addr == kMemsetNid;
        for (uint32_t s : skip) drop = drop || c.addr == s;
        if (!drop) out.push_back(c.addr);
    }
    return out;
}
inline size_t count(uint32_t addr) { return rk::calls_to(addr).size(); }
inline rk::Call last(uint32_t addr) {
    const auto v = rk::calls_to(addr);
    EXPECT_FALSE(v.empty()) << std::hex << addr;
    return v.empty() ? rk::Call{} : v.back();
}

inline void setup() {
    kit::setup();
    kit::retire_fakes();
    rk::g_log.clear();
    rk::heap_reset();
    g_v0.clear();
    g_fn.clear();
    for (GuestTable t : {guest_crt_table(), guest_inline_table(), register_scenes_hub_table()}) {
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    }
    for (uint32_t a : kNeighbours) fake_neighbour(a);
    rk::real_nid(kMemsetNid, hle_KernelMemset);
}

// Pins a state machine's jump table in module data: entry k = arms[k].
inline void plant_jumps(uint32_t table, std::initializer_list<uint32_t> arms) {
    uint32_t at = table;
    for (uint32_t a : arms) {
        kit::plant32(at, {a});
        at += 4;
    }
}

inline uint32_t state(uint32_t scene = kScene, uint32_t level = 0) { return psp_read32(scene + 4 * level); }
inline void set_state(uint32_t value, uint32_t scene = kScene) { psp_write32(scene, value); }

class HubTest : public ::testing::Test {
protected:
    void SetUp() override { setup(); }
};

} // namespace hk
