// Shared set-up of the flow A tests: a PlayController with its records and
// sub-objects at fixed addresses, recording fakes at every neighbour reached
// by address (v0 from a per-address answer), firmware memset real, and a
// small song table behind the GameDatabase query fake.
#pragma once

#include "guest/play/flow_a/flow_a.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/fake_calls.h"
#include "runtime/hle/game_handlers.h"

#include <functional>
#include <map>
#include <vector>

namespace fk {

constexpr uint32_t kCtrl = 0x09100000;
constexpr uint32_t kPc = 0x09110000;
constexpr uint32_t kPsr = kPc + PC_STATE;
constexpr uint32_t kSetup = kPc + PC_CONFIG;
constexpr uint32_t kLinkRec = kPc + PC_TAIL;
constexpr uint32_t kProgress = FA_PROGRESS_MODEL;
constexpr uint32_t kSound = PLAY_SOUND_EVENTS;
constexpr uint32_t kSub1 = 0x09120000, kSub2 = 0x09121000, kPool = 0x09122000, kSub3 = 0x09123000,
                   kSub5 = 0x09124000, kSub6 = 0x09125000, kSub7 = 0x09126000, kOverlay = 0x09127000,
                   kCursor = 0x09128000, kSub11 = 0x09129000, kMessages = 0x0912A000;
constexpr uint32_t kRows = 0x09130000;     // song rows, 88 bytes each
constexpr uint32_t kPaired = 0x09138000;   // paired records, 40 bytes each
constexpr uint32_t kLink = 0x09140000;     // the PlayLink member
constexpr uint32_t kMemsetNid = 0xA089ECA4;

// Answers by address; a fake without one answers 0.
inline std::map<uint32_t, uint32_t> g_answer;
// Extra work of a fake, run after it records the call.
inline std::map<uint32_t, std::function<void()>> g_action;

struct Row {
    std::map<uint32_t, uint32_t> columns;
    uint8_t kind = 1;  // 1 table A, 2 the second table
    std::vector<uint32_t> paired; // words of the paired record from +0
};
inline std::vector<Row> g_rows;
inline std::vector<std::pair<uint32_t, uint32_t>> g_queries; // (column, key) in order

inline void plant_rows() {
    for (size_t i = 0; i < g_rows.size(); ++i) {
        const uint32_t row = kRows + 88 * (uint32_t)i, paired = kPaired + 40 * (uint32_t)i;
        kit::fill(row, 88, 0);
        kit::fill(paired, 40, 0);
        for (auto [c, v] : g_rows[i].columns) kit::plant32(row + 4 * c, {v});
        for (size_t k = 0; k < g_rows[i].paired.size(); ++k) kit::plant32(paired + 4 * (uint32_t)k, {g_rows[i].paired[k]});
    }
}

inline void query_fake() {
    const uint32_t db = psp_cpu.gpr[PSP_A0], col = psp_cpu.gpr[PSP_A1], key = psp_cpu.gpr[PSP_A2];
    g_queries.push_back({col, key});
    size_t found = 0;
    for (size_t i = 0; i < g_rows.size(); ++i) {
        if (psp_read32(kRows + 88 * (uint32_t)i + 4 * col) == key) { found = i; break; }
    }
    psp_write32(db + 28, kRows + 88 * (uint32_t)found);
    psp_write32(db + 32, kPaired + 40 * (uint32_t)found);
    psp_write8(db + 204, g_rows.empty() ? 1 : g_rows[found].kind);
}

inline const uint32_t k_fakes[] = {
    FX_HEAP_DELETE, FX_ENTER_ARENA, FX_LEAVE_ARENA, FX_PAD_CLEAR, FX_SPRITE_FIT, FX_SPRITE_FREE, FX_SPRITE_NEW,
    FX_OPEN_IN_ARCHIVE, FX_REQUEST_CLOSE, FX_REQUEST_DATA, FX_REQUEST_LISTED, FX_BANK_OPEN, FX_BANK_RELEASE,
    FX_VOICE_SLOTS_CLEAR, FX_KEY_OFF, FX_LINK_LEAVE, FX_NET_SHUTDOWN, FX_SLOT_PRESENT, FX_SLOT_OF,
    FX_PLAYER_PRESENT, FX_DROPPED, FX_DIALOG_STATUS, FX_CANNED, FX_TRANSFORM, FX_LAYER_EVENT, FX_BUNDLE_NEW,
    FX_PARTSET_NEW, FX_LAYER_MOVE, FX_ELEMENT_GIVE, FX_POOL_EVENT, FX_POOL_COUNT_A, FX_ELEMENT_TAKE,
    FX_POOL_COUNT_B, FX_SUB5_FILL, FX_RUNNER_FREE, FX_CONTEXT_FLAG, FX_BIND_CHART, FX_CHART_OF, FX_STEP_RUNNER,
    FX_PLAY_UPDATE, FX_SUMMARY, FX_RUNNER_ARRAY, FX_SUB6_FREE, FX_SUB6_BUILD, FX_TRISTATE, FX_LANE_CLEAR,
    FX_CURSOR_SETUP, FX_CURSOR_FILE, FX_CURSOR_FREE, FX_CURSOR_PAD, FX_OVERLAY_FREE, FX_EXTERNAL_FILES,
    FX_BANNER, FX_LABELS, FX_SETUP, FX_DRAW, FX_INPUT, FX_END, FX_RESULT, FX_POST_RESULT, FX_GAUGE_UPDATE,
    FX_PART_SET_OF, FX_STARTUP, FX_PAUSE, FX_EVENT_SOUNDS, FX_LINK_RESET, FX_SUB11_PREPARE, FX_SEND_ALL,
    FX_SEND_HOST, FX_INSTALL_RECEIVE, FX_SUB2_TAKE, FX_SUB2_GIVE, FX_SUB7_LOAD, FX_SOUND_HOOK, FX_SOUND_EVENT,
    FX_VOLUME, FX_STREAM_START, FX_STREAM_STOP, FX_LIST_POINTER, FX_SECOND_TABLE, FX_LIST_NAME,
    FX_MODE_PREDICATE, FX_BGM_BANK, FX_BGM_SLOTS_FREE, 0x000DC620,
};

inline void setup() {
    kit::setup();
    kit::retire_fakes();
    g_answer.clear();
    g_action.clear();
    g_rows.clear();
    g_queries.clear();
    const GuestTable t = guest_play_flow_a_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    const GuestTable crt = guest_crt_table();
    ASSERT_EQ(psp_register_table(crt.rows, crt.count), 0);
    kit::fake_nid(kMemsetNid, 0, [] { hle_KernelMemset(); });
    for (uint32_t a : k_fakes) {
        kit::fake(a, 0, [a] {
            auto it = g_answer.find(a);
            psp_cpu.gpr[PSP_V0] = it == g_answer.end() ? 0 : it->second;
            auto act = g_action.find(a);
            if (act != g_action.end()) act->second();
        });
    }
    kit::fake(FX_QUERY, 0, [] { query_fake(); });
    kit::fill(kCtrl, 3840, 0);
    kit::fill(kPc, PLAY_CONTEXT_SIZE, 0);
    kit::fill(kProgress, 5100, 0);
    kit::plant32(kProgress + 8, {32});
    kit::plant32(PLAY_CONTEXT_PTR, {kPc});
    kit::plant32(kCtrl + FA_STATE, {kPsr, kSetup, 0, FA_SLOT_AREA, kProgress, kSound, kSub1, kSub2, kPool,
                                    kSub3, 0, kSub5, kSub7, 0, 0, 0, kOverlay, kCursor, 0, kSub11, kSub6});
}

using fake_calls::calls;
using fake_calls::call;
using fake_calls::log_of;
using fake_calls::count;
using fake_calls::arg;



} // namespace fk
