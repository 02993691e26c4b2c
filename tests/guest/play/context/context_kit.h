// Shared set-up of the play-context tests: a PlayContext, a ChartTimeline
// built by its constructor from planted handler records, a chart builder,
// a tempo-map builder, firmware memset real behind a recording fake, and
// recording fakes for every neighbour reached by address.
#pragma once

#include "guest/play/context/context.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/fake_calls.h"
#include "runtime/hle/game_handlers.h"
#include "guest/play/aux/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/timed/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

#include <cstring>
#include <deque>
#include <vector>

namespace ck {

constexpr uint32_t kPc = 0x09200000;        // the PlayContext
constexpr uint32_t kPsr = kPc + PC_STATE;
constexpr uint32_t kTl = 0x09201000;        // the ChartTimeline
constexpr uint32_t kChart = 0x09202000;     // the chart's event list
constexpr uint32_t kMap = 0x09204000;       // the tempo map
constexpr uint32_t kOwner = 0x09300000;     // sub-object [5]
constexpr uint32_t kRenderer = 0x09301000;  // sub-object [6]
constexpr uint32_t kSub3 = 0x09302000;      // sub-object [3]
constexpr uint32_t kRows = 0x09303000;      // sub-object [2]
constexpr uint32_t kMemsetNid = 0xA089ECA4;
constexpr uint32_t kHandlerFns = 0x00A00000; // handler of record r at +0x100 * r
constexpr uint32_t kRecords = 9;

struct Ev {
    uint32_t time;
    uint8_t lane, kind;
    uint16_t value;
};

// A handler call: which record's function, the event's kind and time, a0, a2.
struct Handled {
    uint32_t record, kind, time, self, flag;
};
inline std::vector<Handled> g_handled;
inline int32_t g_handler_result[CT_HANDLER_SLOTS + 16] = {}; // v0 by event kind
inline std::deque<uint32_t> g_random;                        // answers of random_range
inline uint32_t g_flags_test = 1, g_committed = 0, g_idle_taken = 1, g_stream_state = 4, g_exit = 0;
inline uint32_t g_row_offset = 100; // the lane slot sub-object [2] gives: lane + this

inline void plant_chart(const std::vector<Ev>& events, uint32_t at = kChart) {
    for (const Ev& e : events) {
        kit::plant32(at, {e.time});
        kit::plant8(at + 4, {e.lane, e.kind});
        kit::plant16(at + 6, {e.value});
        at += PLAY_EVENT_SIZE;
    }
}
inline uint32_t ev(uint32_t index) { return kChart + PLAY_EVENT_SIZE * index; }

// The tempo segments {start, ms per beat} framed by the two sentinels.
inline void plant_tempo_map(std::vector<std::pair<int32_t, int32_t>> segs) {
    std::vector<std::pair<int32_t, int32_t>> all;
    all.push_back({-600000, segs.front().second});
    all.insert(all.end(), segs.begin(), segs.end());
    all.push_back({segs.back().first + 600000, segs.back().second});
    uint32_t at = kMap;
    for (auto [start, msb] : all) {
        kit::plant32(at, {(uint32_t)start, (uint32_t)msb, 0});
        kit::plant_f32(at + 12, {1.0f});
        at += play_draw::tempo_segment::SIZE;
    }
    kit::plant32(kTl + CT_SEGMENT_COUNT, {(uint32_t)all.size(), kMap});
}

inline uint32_t w(uint32_t a) { return psp_read32(a); }
inline uint32_t pcw(uint32_t off) { return psp_read32(kPc + off); }
inline uint32_t psrw(uint32_t off) { return psp_read32(kPsr + off); }

inline void install_fakes() {
    kit::fake_nid(kMemsetNid, 0, [] { hle_KernelMemset(); });
    for (uint32_t rec = 0; rec < kRecords; ++rec) {
        kit::fake(kHandlerFns + 0x100 * rec, 0, [rec] {
            const uint32_t e = psp_cpu.gpr[PSP_A1];
            const uint32_t kind = psp_read8(e + PE_KIND);
            g_handled.push_back({rec, kind, psp_read32(e + PE_TIME), psp_cpu.gpr[PSP_A0], psp_cpu.gpr[PSP_A2]});
            psp_cpu.gpr[PSP_V0] = (uint32_t)g_handler_result[kind];
        });
    }
    kit::fake(sys::HEAP_DELETE);
    kit::fake(play_timed::EVENT_ENTRY);
    kit::fake(play_timed::MARKER_SPAWN);
    kit::fake(play_timed::SPECIAL_ENTRY, 0, [] { psp_cpu.gpr[PSP_V0] = g_idle_taken; });
    kit::fake(play_draw::FLAGS_TEST, 0, [] { psp_cpu.gpr[PSP_V0] = g_flags_test; });
    kit::fake(play_draw::COUNT_SIGN, 0, [] { psp_cpu.gpr[PSP_V0] = g_committed; });
    kit::fake(play_lanes::LANE_MASK, 0,
              [] { psp_cpu.gpr[PSP_V0] = psp_read16(0xEC394 + 2 * (psp_cpu.gpr[PSP_A1] & 0xFF)); });
    kit::fake(play_aux::LANE_MAP_LOOKUP, 0, [] { psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A1] + g_row_offset; });
    kit::fake(sys::RANDOM_RANGE, 0, [] {
        uint32_t v = psp_cpu.gpr[PSP_A1];
        if (!g_random.empty()) {
            v = g_random.front();
            g_random.pop_front();
        }
        psp_cpu.gpr[PSP_V0] = v;
    });
    kit::fake(shell::POWER_EVENT, 0, [] { psp_cpu.gpr[PSP_V0] = g_exit; });
    kit::fake(play_params::STREAM_CLOCK, 1);
    kit::fake(play_params::STREAM_STATE, 0, [] { psp_cpu.gpr[PSP_V0] = g_stream_state; });
    kit::fake(play_params::STREAM_PERMIT);
    kit::fake(play_params::PLAY_EVENT_SOUND);
}

using fake_calls::calls;
using fake_calls::call;
inline size_t memset_calls() {
    for (const kit::Fake& f : kit::fakes())
        if (f.address == kMemsetNid && f.firmware && !f.retired) return f.calls.size();
    return 0;
}

// Fresh memory; the records with marker bytes; the timeline constructed
// from handler records that name one fake each.
inline void setup() {
    kit::setup();
    kit::retire_fakes();
    g_handled.clear();
    for (int32_t& v : g_handler_result) v = 0;
    g_random.clear();
    g_flags_test = 1;
    g_committed = 0;
    g_idle_taken = 1;
    g_stream_state = 4;
    g_exit = 0;
    g_row_offset = 100;
    const GuestTable t = guest_play_context_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    install_fakes();
    kit::fill(kPc, PLAY_CONTEXT_SIZE, 0);
    kit::fill(kTl, CHART_TIMELINE_SIZE, 0);
    kit::plant32(PLAY_CONTEXT_PTR, {kPc});
    kit::plant32(play_scene::globals::SUBOBJECT_TABLE, {0x09305000, kTl, kRows, kSub3, 0x09304000, kOwner, kRenderer});
    for (uint32_t rec = 0; rec < kRecords; ++rec) kit::plant32(0xEBB68 + 8 * rec, {0, kHandlerFns + 0x100 * rec});
    kit::call(0x0006F81C, {kTl});
}


} // namespace ck
