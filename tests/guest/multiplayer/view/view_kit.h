// Shared fixture of the multiplayer scene view's tests: a record board in
// guest memory, the inline helpers real, firmware memset and memcpy real
// behind recording fakes, and recording fakes for the file manager (scripted
// requests), the progress flags, the database, the layer manager (handles,
// focus, settled and repeating answers per element), the run-time library's
// rand (seeded) and formatted print, and the script holder.
#pragma once

#include "guest/multiplayer/view/view.h"
#include "guest/recording_kit.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "runtime/hle/game_handlers.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vk {

using rk::calls_to;
using rk::g_log;

constexpr uint32_t kBoard = 0x08A00000;
constexpr uint32_t kManager = 0x08B00000;
constexpr uint32_t kFiles = 0x08C00000; // file data planted by tests
constexpr uint32_t kHandleBase = 0x09100000;
constexpr uint32_t kMemsetNid = 0xA089ECA4, kMemcpyNid = 0x1839852A;

struct Request {
    uint32_t status = 0, data = 0, size = 0;
    bool listed = true;
};
inline std::map<uint32_t, Request> g_requests;
inline std::set<uint32_t> g_flags;
inline uint32_t g_seed = 1;
inline uint32_t g_next_handle = kHandleBase;
inline uint32_t g_focused = 0;
inline std::set<uint32_t> g_settled, g_repeating; // element handles
inline bool g_script_running = false;
inline uint32_t g_loading = 0;       // answer of the manager's load step
inline bool g_create_fails = false;  // element creation answers 0

inline uint32_t next_rand() {
    g_seed = g_seed * 1103515245u + 12345u;
    return g_seed & 0x7FFFFFFFu;
}

inline void fake_all() {
    using rk::answer;
    rk::real_nid(kMemsetNid, hle_KernelMemset);
    rk::real_nid(kMemcpyNid, hle_KernelMemcpy);
    answer(MV_FILE_STATUS, [](const rk::Call& c) { return g_requests[c.args[1]].status; });
    answer(MV_FILE_STATUS_OR_READY, [](const rk::Call& c) {
        auto it = g_requests.find(c.args[1]);
        return it == g_requests.end() || !it->second.listed ? 1u : it->second.status;
    });
    answer(MV_FILE_DATA, [](const rk::Call& c) {
        const Request& q = g_requests[c.args[1]];
        return q.status == 1 ? q.data : 0u;
    });
    answer(MV_FILE_SIZE, [](const rk::Call& c) { return g_requests[c.args[1]].size; });
    answer(MV_FILE_EXISTS, [](const rk::Call& c) {
        auto it = g_requests.find(c.args[1]);
        return it != g_requests.end() && it->second.listed ? 1u : 0u;
    });
    answer(MV_FILE_CLOSE, [](const rk::Call& c) { g_requests[c.args[1]].listed = false; return 0u; });
    answer(MV_FILE_OPEN_MODE, [](const rk::Call& c) { return kit::name_hash(kit::str(c.args[1])); });
    answer(MV_FILE_OPEN_NAMED_MODE, [](const rk::Call& c) { return kit::name_hash(kit::str(c.args[1])) ^ 0x1000u; });
    answer(MV_FLAG_TEST, [](const rk::Call& c) { return g_flags.count(c.args[1]) ? 1u : 0u; });
    answer(MV_FLAG_CLEAR, [](const rk::Call& c) { g_flags.erase(c.args[1]); return 0u; });
    answer(MV_RAND, [](const rk::Call&) { return next_rand(); });
    answer(MV_SPRINTF, [](const rk::Call& c) {
        char out[64];
        std::snprintf(out, sizeof out, kit::str(c.args[1]).c_str(), (int)c.args[2]);
        kit::plant_str(c.args[0], out);
        return (uint32_t)std::string(out).size();
    });
    answer(MV_NAME_HASH, [](const rk::Call& c) { return kit::name_hash(kit::str(c.args[0])); });
    answer(MV_SCRIPT_RUNNING, [](const rk::Call&) { return g_script_running ? 1u : 0u; });
    answer(UI_FOCUS, [](const rk::Call& c) { g_focused = c.args[1]; return 0u; });
    answer(UI_CREATE_IN_LAYER, [](const rk::Call&) {
        if (g_create_fails) return 0u;
        g_focused = g_next_handle;
        g_next_handle += 0x100;
        return g_focused;
    });
    answer(UI_CREATE, [](const rk::Call&) { const uint32_t h = g_next_handle; g_next_handle += 0x100; return h; });
    answer(UI_SETTLED, [](const rk::Call&) { return g_settled.count(g_focused) || g_repeating.count(g_focused) ? 1u : 0u; });
    answer(UI_REPEATING, [](const rk::Call&) { return g_repeating.count(g_focused) ? 1u : 0u; });
    answer(UI_LOAD_STEP_ALL, [](const rk::Call&) { return g_loading; });
    for (uint32_t a : {UI_LOAD_BUNDLE, UI_PLAY, UI_RESTART, UI_CURRENT_RESTART, UI_PLAY_SEQUENCE, UI_LAYER_SHOW,
                       UI_RELINK, UI_SET_POS16, UI_SET_SCALE, UI_SET_FLAG20, LIST_SELECT_ROW, LIST_ADD_ROW,
                       MV_HEAP_DELETE, MV_DT212_FIND, MV_DT60_FIND, MV_RECORD_AT, MV_LINK_MODE, MV_SELECTED})
        answer(a, [](const rk::Call&) { return 0u; });
    rk::fake_arenas(MV_HEAP_ENTER, MV_HEAP_LEAVE);
}

// Calls of the listed callees, in order.
inline std::vector<rk::Call> log_of(std::initializer_list<uint32_t> which) {
    std::vector<rk::Call> out;
    for (const rk::Call& c : g_log)
        for (uint32_t w : which)
            if (c.addr == w) out.push_back(c);
    return out;
}

// Board helpers.
inline uint32_t state0() { return psp_read32(kBoard + RB_STEP); }
inline int16_t grid1(uint32_t row, uint32_t col) { return (int16_t)psp_read16(kBoard + RB_GRID1 + RB_ROW_BYTES * row + 2 * col); }
inline int16_t grid2(uint32_t row, uint32_t col) { return (int16_t)psp_read16(kBoard + RB_GRID2 + RB_ROW_BYTES * row + 2 * col); }
inline void set_grid2(uint32_t row, uint32_t col, int16_t v) {
    psp_write16(kBoard + RB_GRID2 + RB_ROW_BYTES * row + 2 * col, (uint16_t)v);
}
inline uint32_t flags(uint32_t i) { return psp_read16(rb_flags(kBoard, i)); }
inline void set_handle(uint32_t i, uint32_t h) { psp_write32(rb_handle(kBoard, i), h); }
inline void record_word(uint32_t i, uint16_t v) { psp_write16(kBoard + RB_RECORD + 2 * i, v); }

struct ViewTest : ::testing::Test {
    void SetUp() override {
        kit::setup();
        kit::retire_fakes();
        g_log.clear();
        rk::heap_reset();
        g_requests.clear();
        g_flags.clear();
        g_seed = 1;
        g_next_handle = kHandleBase;
        g_focused = 0;
        g_settled.clear();
        g_repeating.clear();
        g_script_running = false;
        g_loading = 0;
        g_create_fails = false;
        for (GuestTable t : {guest_inline_table(), guest_multiplayer_view_table()})
            ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
        fake_all();
        kit::fill(kBoard, RB_SIZE, 0xEE);
        rk::call(0xA5E7C, {kBoard});
        psp_write32(kBoard + RB_MANAGER, kManager);
        g_log.clear();
    }
};

} // namespace vk
