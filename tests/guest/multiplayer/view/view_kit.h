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
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/script/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/windows/exports.h"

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
// Handles made by the creation fakes count up from here. The fakes use them only as keys and never
// read memory behind them.
constexpr uint32_t kHandleBase = 0x09100000;
constexpr uint32_t kMemsetNid = 0xA089ECA4, kMemcpyNid = 0x1839852A;

// One scripted file request, keyed by the hash of its path or member name. Status 1 means ready,
// the only status for which the DATA fake hands out the data address.
struct Request {
    uint32_t status = 0, data = 0, size = 0;
    bool listed = true;
};
inline std::map<uint32_t, Request> g_requests;
inline std::set<uint32_t> g_flags;
inline uint32_t g_seed = 1;
inline uint32_t g_next_handle = kHandleBase;
// Stands in for the layer manager's current element: FOCUS and CREATE_IN_LAYER set it, and the
// CURRENT_ answers below look it up.
inline uint32_t g_focused = 0;
inline std::set<uint32_t> g_settled, g_repeating; // element handles
inline bool g_script_running = false;
inline uint32_t g_loading = 0;       // answer of the manager's load step
inline bool g_create_fails = false;  // element creation answers 0

// A linear congruential step with 32-bit wraparound. The full state is kept and only the answer
// loses its top bit, so seed 1 first yields 1103527590 and each test sees the same sequence.
inline uint32_t next_rand() {
    g_seed = g_seed * 1103515245u + 12345u;
    return g_seed & 0x7FFFFFFFu;
}

inline void fake_all() {
    using rk::answer;
    rk::real_nid(kMemsetNid, hle_KernelMemset);
    rk::real_nid(kMemcpyNid, hle_KernelMemcpy);
    // Indexing the map inserts a default entry for an unknown key, so asking for the status of an
    // unplanted request answers 0 and makes it count as listed from then on.
    answer(files_manager::STATUS, [](const rk::Call& c) { return g_requests[c.args[1]].status; });
    // Uses find so that the query adds no entry. Unknown and closed requests both answer 1, the
    // same value as ready.
    answer(files_manager::STATUS_OR_READY, [](const rk::Call& c) {
        auto it = g_requests.find(c.args[1]);
        return it == g_requests.end() || !it->second.listed ? 1u : it->second.status;
    });
    answer(files_manager::DATA, [](const rk::Call& c) {
        const Request& q = g_requests[c.args[1]];
        return q.status == 1 ? q.data : 0u;
    });
    answer(files_manager::SIZE, [](const rk::Call& c) { return g_requests[c.args[1]].size; });
    answer(files_manager::IS_LISTED, [](const rk::Call& c) {
        auto it = g_requests.find(c.args[1]);
        return it != g_requests.end() && it->second.listed ? 1u : 0u;
    });
    // The entry stays in the map with its status and data, and only the listing is dropped, so
    // STATUS still reports the old value after a close.
    answer(files_manager::CLOSE, [](const rk::Call& c) { g_requests[c.args[1]].listed = false; return 0u; });
    // Opening only computes the key and creates no request. A test scripts the outcome by filling
    // g_requests under the same name hash.
    answer(files_manager::OPEN_PATH, [](const rk::Call& c) { return kit::name_hash(kit::str(c.args[1])); });
    // A member of a ready archive that lists it: its request's key is the
    // member's name hash, as a plain file's is its path's.
    answer(files_manager::OPEN_MEMBER, [](const rk::Call& c) { return kit::name_hash(kit::str(c.args[1])); });
    answer(data_progress::TEST_FLAG, [](const rk::Call& c) { return g_flags.count(c.args[1]) ? 1u : 0u; });
    answer(data_progress::CLEAR_FLAG, [](const rk::Call& c) { g_flags.erase(c.args[1]); return 0u; });
    answer(crt::RAND, [](const rk::Call&) { return next_rand(); });
    // Forwards a single integer argument, so formats with more conversions or with %s are not
    // supported. Output is cut at 63 characters, and the returned length is that of the cut text.
    answer(crt::SPRINTF, [](const rk::Call& c) {
        char out[64];
        std::snprintf(out, sizeof out, kit::str(c.args[1]).c_str(), (int)c.args[2]);
        kit::plant_str(c.args[0], out);
        return (uint32_t)std::string(out).size();
    });
    answer(sys::NAME_HASH, [](const rk::Call& c) { return kit::name_hash(kit::str(c.args[0])); });
    answer(script::SCRIPT_RUNNING, [](const rk::Call&) { return g_script_running ? 1u : 0u; });
    answer(ui_layers::FOCUS, [](const rk::Call& c) { g_focused = c.args[1]; return 0u; });
    // A created element becomes the focused one at once. On a scripted failure neither the focus
    // nor the handle counter moves.
    answer(ui_layers::CREATE_IN_LAYER, [](const rk::Call&) {
        if (g_create_fails) return 0u;
        g_focused = g_next_handle;
        g_next_handle += 0x100;
        return g_focused;
    });
    // Draws from the same handle counter but leaves the focus where it was, and ignores
    // g_create_fails.
    answer(ui_layers::CREATE_ATTACHED,
           [](const rk::Call&) { const uint32_t h = g_next_handle; g_next_handle += 0x100; return h; });
    // A repeating element counts as settled too, so a test need only put its handle in g_repeating
    // to get 1 from both this and CURRENT_LOOPING.
    answer(ui_layers::CURRENT_SETTLED,
           [](const rk::Call&) { return g_settled.count(g_focused) || g_repeating.count(g_focused) ? 1u : 0u; });
    answer(ui_layers::CURRENT_LOOPING, [](const rk::Call&) { return g_repeating.count(g_focused) ? 1u : 0u; });
    answer(ui_layers::LOADING, [](const rk::Call&) { return g_loading; });
    // These callees only need to be recorded. They answer 0 and change no kit state, so tests
    // check them through g_log.
    for (uint32_t a : {ui_layers::LOAD_BUNDLE_FROM, ui_layers::BIND_ELEMENT, ui_layers::RESTART_ELEMENT,
                       ui_layers::RESTART_CURRENT, ui_layers::RESTART_CURRENT_FRAME_GROUP,
                       ui_layers::RESTART_CURRENT_ANIMATION_ID,
                       ui_layers::SET_CURRENT_PRIORITY, ui_layers::SET_CURRENT_OFFSET, ui_layers::SET_CURRENT_SCALE,
                       ui_layers::SET_CURRENT_SHOWN, ui_windows::START_CUE, ui_windows::COUNTER_BUILD,
                       sys::HEAP_DELETE, data_tables::SELECT_TABLE212, data_tables::SELECT_TABLE60,
                       data_progress::PROGRESS_RECORD, data_progress::LINK_MODE, data_progress::CURRENT_RECORD_INDEX})
        answer(a, [](const rk::Call&) { return 0u; });
    rk::fake_arenas(sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA);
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
// Cells are signed halfwords in rows of RB_ROW_BYTES bytes, hence the 2 * col and the cast back
// from the unsigned read.
inline int16_t grid1(uint32_t row, uint32_t col) { return (int16_t)psp_read16(kBoard + RB_GRID1 + RB_ROW_BYTES * row + 2 * col); }
inline int16_t grid2(uint32_t row, uint32_t col) { return (int16_t)psp_read16(kBoard + RB_GRID2 + RB_ROW_BYTES * row + 2 * col); }
// Row comes before column, the reverse of an x, y position. Indices are not checked, so a column
// past the row's end would write into the next row.
inline void set_grid2(uint32_t row, uint32_t col, int16_t v) {
    psp_write16(kBoard + RB_GRID2 + RB_ROW_BYTES * row + 2 * col, (uint16_t)v);
}
inline uint32_t flags(uint32_t i) { return psp_read16(rb_flags(kBoard, i)); }
inline void set_handle(uint32_t i, uint32_t h) { psp_write32(rb_handle(kBoard, i), h); }
inline void record_word(uint32_t i, uint16_t v) { psp_write16(kBoard + RB_RECORD + 2 * i, v); }

// Gives each test a freshly initialised board and empty fakes. The kit's state lives in inline
// globals that outlast a test, so a new global needs its reset added here.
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
        // The guest functions must be registered before rk::call can reach them below. A failed
        // assertion here is fatal, so the test body does not run.
        for (GuestTable t : {guest_inline_table(), guest_multiplayer_view_table()})
            ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
        fake_all();
        // Non-zero filler keeps fields that the following 0xA5E7C call does not write from passing
        // as zeroed.
        kit::fill(kBoard, RB_SIZE, 0xEE);
        rk::call(0xA5E7C, {kBoard});
        // Has to follow the fill, which would overwrite it.
        psp_write32(kBoard + RB_MANAGER, kManager);
        // Drops whatever the set-up call recorded. Tests that expect an empty log without clearing
        // it themselves rely on this.
        g_log.clear();
    }
};

} // namespace vk
