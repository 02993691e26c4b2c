// Shared set-up of the play controller's tests: a controller bound to a
// PlayContext and thirteen sub-objects, firmware memset real behind a
// recording fake, and recording fakes for every neighbour reached by address
// (answers set per case through g_answer).
#pragma once

#include "guest/play/controller/controller.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "runtime/hle/game_handlers.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/aux/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/flow_a/exports.h"
#include "guest/play/judge/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/play/timed/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/text/exports.h"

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
    sys::HEAP_DELETE, play_context::CLEAR_HEAD, play_aux::LANE_LOOKUPS_NOP, play_aux::PLAYER_LANE_MAPS_RESET,
    play_aux::LANE_MAP_SETUP,
    play_scene::LIST_CLEAR, play_timed::PATCH_FIGURES,
    play_flow_a::PLAY_RESTART, play_draw::DRAW_PASSES, play_context::BEAT_FLASH_STEP,
    play_judge::SCORE_RATES_UPDATE, play_timed::FRAME_STEP, play_lanes::FRAME_INPUT, play_timed::COPY_PASSES,
    play_context::STALL_CHECK, play_context::STALL_BIT, play_context::UPDATE_CORE, play_draw::END_TIME,
    play_context::NOTE_TOTAL,
    play_draw::BAR_COUNT, play_lanes::RELEASE, play_lanes::NOTES_LEFT, play_lanes::BAD_COUNT, data_tables::QUERY_RECORD,
    play_context::AUDIO_CLOCK_STEP, play_scene::POOL_TAKE_ELEMENT, play_scene::POOL_GIVE_ELEMENT,
    gfx_bundles::LAYER_TABLE_MOVE, gfx_display::UPDATE_OBJECT, play_lanes::SIDE_REACTION_PLACE,
    play_aux::THEME_PART0_LAYER, play_params::VERDICT_ACHIEVED_ELEMENT,
    play_params::VERDICT_FAILED_ELEMENT, play_params::GAUGE_BAR_ELEMENT, play_lanes::TEXT_SLOT_RELEASE,
    ui_dialogs::CACHE_FIND_FONT, ui_dialogs::DISCARD_TEXT_OBJECT,
    play_lanes::CHALLENGE_EVALUATE, play_lanes::SCORE_GOAL_EVALUATE, play_params::GOAL_BANNER_ELEMENT,
    gfx_display::LABELLED_CHILD_POSITION, data_tables::PLAY_FILE_SLOT,
    files_cache::GET_BY_HASH, gfx_bundles::CREATE_BUNDLE, gfx_bundles::PACKAGE, gfx_bundles::BIND_SLOT,
    play_aux::THEME_HIGHLIGHT_COLOUR,
    data_tables::RECORD_SET_HAS_KEY, data_tables::ENTRY_TEXT_LENGTH, data_tables::ENTRY_TEXT,
    ui_dialogs::PLACE_TEXT_BY_NAME, ui_dialogs::PLACE_TEXT, ui_dialogs::FIND_TEXT_OBJECT,
    ui_text::SET_SCALE, ui_text::SCROLL_CENTRED, ui_text::APPLY, ui_text::SET_SHOWN, sys::NAME_HASH, crt::SPRINTF,
    ui_text::SET_COLOUR, play_aux::THEME_PART3_LAYER, play_aux::THEME_PART2_LAYER,
    play_params::RESULT3_MARK_ELEMENT, play_params::RESULT2_MARK_ELEMENT, play_params::RECORD_MARK_ELEMENT,
    play_params::START_BANNER_ELEMENT, gfx_display::PLAY_LABELLED_PART,
    play_params::LAYER0_PANEL_ELEMENT, play_params::MARKER_PANEL_ELEMENT, play_params::SECOND_PANEL_ELEMENT,
    play_params::PROGRESS_GAUGE_ELEMENT, play_params::FRAME_ANCHOR_ELEMENT,
    gfx_display::FIND_CHILD_BY_LABEL, gfx_display::SET_RECT_MODE, play_draw::LINK_PLAY_FRAME,
        play_params::FRAME_STYLE0_ELEMENT, play_params::FRAME_STYLE1_ELEMENT,
    play_params::FRAME_STYLE2_ELEMENT, play_params::FRAME_STYLE3_ELEMENT,
    play_lanes::SIDE_INDICATOR_PLACE, play_aux::SELECTOR_DISPLAY_UPDATE, play_params::STATUS0_ELEMENT,
        play_params::STATUS1_ELEMENT, play_params::STATUS2_ELEMENT, play_params::STATUS3_ELEMENT,
    play_judge::GAUGES_RESET, play_draw::EFFECT_RESET, play_draw::SET_FIELD_SCALE, play_draw::SET_OFFSET_X,
    play_draw::SET_OFFSET_Y, play_draw::SET_FRAME_OPACITY,
    play_aux::PICTURE_PAIR_BIND, play_aux::PICTURE_SPAWN, play_aux::BAD_COUNT_BUILD, play_aux::GRADE2_COUNT_BUILD,
    play_aux::GRADE3_COUNT_BUILD, play_aux::GRADE4_COUNT_BUILD, play_aux::NUMBER100_BUILD, play_aux::NUMBER101_BUILD,
        play_aux::NUMBER102_BUILD,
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
    kit::plant32(kCtl + CTL_CONTEXT,
                 {kPc, kPsr, kSetup, kPc + PC_TAIL, play_flow_a::globals::PLAY_RECORD_SLOTS,
                  data_progress::globals::PROGRESS_MODEL, play_params::globals::SOUND_EVENTS});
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
    for (uint32_t k = 0; k < play_scene::globals::SUBOBJECT_COUNT; ++k) kit::plant32(play_subobject_slot(k), {sub(k)});
    kit::plant32(data_progress::globals::PROGRESS_MODEL + data_progress::progress_model::FRAME_STEP, {32});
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
