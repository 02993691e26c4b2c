// Shared set-up of the play controller's tests: a controller bound to a
// PlayContext and thirteen sub-objects, firmware memset real behind a
// recording fake, and recording fakes for every neighbour reached by address
// (answers set per case through g_answer).
#pragma once

#include "guest/play/controller/controller.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "runtime/hle/game_handlers.h"

#include <map>
#include <vector>

namespace cc {

constexpr uint32_t kCtl = 0x09100000;
constexpr uint32_t kPc = 0x09200000;
constexpr uint32_t kPsr = kPc + PC_STATE;
constexpr uint32_t kSetup = kPc + PC_CONFIG;
constexpr uint32_t kMemsetNid = 0xA089ECA4;
constexpr uint32_t sub(uint32_t k) { return 0x09300000 + 0x1000 * k; }

// Every neighbour the controller's code calls by address.
constexpr uint32_t kNeighbours[] = {
    CTL_HEAP_DELETE, CTL_CONTEXT_CLEAR, CTL_LANE_ROWS_FIRST, CTL_LANE_ROWS_BLOCKS, CTL_LANE_ROWS_SETUP,
    CTL_OWNER_CLEAR, CTL_OWNER_REWRITE,
    CTL_PLAY_RESET, CTL_DRAW_PASSES, CTL_FLASH_TIMER,
    CTL_SCORE_UPDATE, CTL_OWNER_LANES, CTL_LANE_PAD, CTL_OWNER_GAUGE,
    CTL_STALL_CHECK, CTL_STALL_BIT, CTL_UPDATE_CORE, CTL_SONG_LENGTH, CTL_NOTE_TOTAL,
    CTL_MARKER_VALUE, CTL_LANE_CLEAR, CTL_NOTES_LEFT, CTL_MISS_SUM, CTL_DATABASE_QUERY, CTL_STREAM_EVENTS, CTL_POOL_TAKE, CTL_POOL_GIVE_BACK,
    CTL_MOVE_TO_LAYER, CTL_TRANSFORM, CTL_SIDE_BUILDER, CTL_LAYER_OF_MARKS, CTL_VERDICT_ACHIEVED,
    CTL_VERDICT_FAILED, CTL_NOTICE_ELEMENT, CTL_TEXT_SLOT_RELEASE, CTL_RESOURCE_FIND, CTL_ITEM_RELEASE,
    CTL_VERDICT, CTL_GOAL_EVALUATOR_C, CTL_BANNER_ELEMENT, CTL_LAYOUT_ENTRY, CTL_LIST_POINTER,
    CTL_FILE_BY_HASH, CTL_BUNDLE_BY_NAME, CTL_BUNDLE_DATA, CTL_BUNDLE_SLOT_SET, CTL_COLOUR_QUERY,
    CTL_RECORD_TEST, CTL_TEXT_LENGTH, CTL_TEXT_ADDRESS, CTL_NAMED_DRAWER, CTL_STRING_DRAWER, CTL_ITEM_FIND,
    CTL_TEXT_SIZE, CTL_TEXT_SCROLL, CTL_TEXT_APPLY, CTL_TEXT_SWITCH, CTL_NAME_HASH, CTL_SPRINTF, CTL_TEXT_COLOUR, CTL_LAYER_3, CTL_LAYER_2,
    CTL_RESULT_ELEMENT_ALL, CTL_RESULT_ELEMENT, CTL_RECORD_ELEMENT, CTL_BANNER_START_ELEMENT, CTL_OBJECT_SETUP,
    CTL_PANEL0_ELEMENT, CTL_MARKER_PANEL_ELEMENT, CTL_SECOND_PANEL_ELEMENT, CTL_GAUGE_ELEMENT, CTL_ANCHOR_ELEMENT,
    CTL_PART_FINDER, CTL_MODE_SETTER, CTL_LANE_LAYOUT, 0x000887F8, 0x000887D8, 0x000887B8, 0x00088818,
    CTL_SIDE_PIECE_OBJECT, CTL_STATUS_VARIANT, 0x00088898, 0x000888B8, 0x000888D8, 0x000888F8,
    CTL_RESULTS_RESET, CTL_RENDERER_FORGET, CTL_VIEW_SCALE, CTL_VIEW_X, CTL_VIEW_Y, CTL_VIEW_LEVEL,
    CTL_EFFECTS_RESET, CTL_EFFECTS_SIDE, 0x00086A80, 0x00086C5C,
    0x00086E38, 0x00087014, 0x000871F0, 0x000873F8, 0x000875F8,
};

// v0 of each neighbour (0 when absent); an action replaces it.
inline std::map<uint32_t, uint32_t> g_answer;
inline std::map<uint32_t, std::function<void()>> g_action;
// A call of any neighbour: its address and a0, a1, a2.
struct Seen { uint32_t fn, a0, a1, a2, a3, t0, t1, t2; };
inline std::vector<Seen> g_seen;

constexpr uint32_t kMemcpyNid = 0x1839852A;
// A recording fake at an address: its call is logged, then its action runs
// or its answer is given.
inline void record_fake(uint32_t a) {
    kit::fake(a, 0, [a] {
        const uint32_t* r = psp_cpu.gpr;
        g_seen.push_back({a, r[PSP_A0], r[PSP_A1], r[PSP_A2], r[PSP_A3], r[PSP_T0], r[PSP_T1], r[PSP_T2]});
        auto act = g_action.find(a);
        if (act != g_action.end()) { act->second(); return; }
        auto it = g_answer.find(a);
        psp_cpu.gpr[PSP_V0] = it == g_answer.end() ? 0 : it->second;
    });
}

inline void install_fakes() {
    kit::fake_nid(kMemsetNid, 0, [] { hle_KernelMemset(); });
    kit::fake_nid(kMemcpyNid, 0, [] { hle_KernelMemcpy(); });
    for (uint32_t a : kNeighbours) record_fake(a);
}

// A recording fake over one of the directory's own functions, for one case
// (the next setup registers the function again).
inline void fake_own(uint32_t a) { record_fake(a); }

inline std::vector<uint32_t> seen_fns() {
    std::vector<uint32_t> v;
    for (const Seen& s : g_seen) v.push_back(s.fn);
    return v;
}
inline size_t memset_calls() {
    for (const kit::Fake& f : kit::fakes())
        if (f.address == kMemsetNid && f.firmware && !f.retired) return f.calls.size();
    return 0;
}

inline uint32_t w(uint32_t a) { return psp_read32(a); }
inline uint32_t cw(uint32_t off) { return psp_read32(kCtl + off); }
inline uint32_t pw(uint32_t off) { return psp_read32(kPsr + off); }
inline uint32_t sw(uint32_t off) { return psp_read32(kSetup + off); }

// The controller's cached words as the initialisation leaves them.
inline void bind_controller() {
    kit::plant32(kCtl + CTL_CONTEXT, {kPc, kPsr, kSetup, kPc + PC_TAIL, CTL_RECORD_SLOT_BASE,
                                      CTL_PROGRESS_MODEL, PLAY_SOUND_EVENTS});
    for (const CtlSlot& s : CTL_SLOTS) kit::plant32(kCtl + s.offset, {sub(s.index) + s.add});
}

// Fresh memory, the table registered, the globals of a play, the records
// zeroed and the controller bound.
inline void setup() {
    kit::setup();
    kit::retire_fakes();
    g_answer.clear();
    g_action.clear();
    g_seen.clear();
    const GuestTable t = guest_play_controller_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    install_fakes();
    kit::fill(kPc, PLAY_CONTEXT_SIZE, 0);
    kit::fill(kCtl, CTL_SIZE, 0);
    kit::plant32(PLAY_CONTEXT_PTR, {kPc});
    for (uint32_t k = 0; k < PLAY_SUBOBJECT_COUNT; ++k) kit::plant32(play_subobject_slot(k), {sub(k)});
    kit::plant32(CTL_PROGRESS_MODEL + PM_STEP, {32});
    bind_controller();
}

// A call through the dispatcher: callee-saved registers come back and no
// unwind is left behind.
inline uint32_t call(uint32_t address, std::initializer_list<uint32_t> args = {}) {
    for (int r = PSP_S0; r <= PSP_S7; ++r) psp_cpu.gpr[r] = 0x5A000000u + (uint32_t)r;
    const kit::Preserved before = kit::preserved();
    const uint32_t v0 = kit::call(address, args);
    EXPECT_TRUE(kit::preserved() == before) << std::hex << address;
    EXPECT_EQ(psp_cpu.unwind, 0u);
    return v0;
}

} // namespace cc
