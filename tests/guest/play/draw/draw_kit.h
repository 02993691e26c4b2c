// Shared set-up of the play-screen tests: a PlayContext, a renderer and a
// chart timeline at fixed addresses, the real firmware memset behind a
// recording fake, and recording fakes for the heap (a bump allocator that
// can be made to fail), the arenas, the sprite pool, the file cache, the
// bundle maker, the database word, the sound-event player and the lane sound.
#pragma once

#include "guest/play/draw/draw.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "runtime/hle/game_handlers.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/params/exports.h"
#include "guest/system/exports.h"

#include <array>
#include <deque>
#include <cmath>
#include <map>
#include <vector>

namespace dk {

constexpr uint32_t kPc = 0x09100000;           // the PlayContext
constexpr uint32_t kState = kPc + PC_STATE;     // its PlayStateRecord
constexpr uint32_t kConfig = kPc + PC_CONFIG;   // its PlayConfigRecord
constexpr uint32_t kRd = 0x09101000;            // the renderer
constexpr uint32_t kTl = 0x09102000;            // the chart timeline
constexpr uint32_t kChart = 0x09110000;         // the chart's events
constexpr uint32_t kHeap = 0x09400000;          // where the fake heap hands out blocks
constexpr uint32_t kMemsetNid = 0xA089ECA4;
constexpr uint32_t kBundle0 = 0x09600000;      // the layer-0 bundle; layer l at + 0x100 l
constexpr uint32_t kMoved = 0x09800000;        // objects the fake layer move makes, 0x400 apart
constexpr uint32_t kFileKey = 0x4B1E0001, kFileData = 0x09300000;

struct Call {
    uint32_t addr;
    std::array<uint32_t, 4> args;
    uint32_t ra;
    std::array<uint32_t, 3> t; // t0-t2
};

inline std::vector<Call> g_log;
inline std::vector<int16_t> g_transform_y;          // the object's y as each transform saw it
inline std::map<std::pair<uint32_t, uint32_t>, uint32_t> g_elements; // (root, element) -> group
inline bool g_alloc_fails = false;
inline bool g_move_fails = false;     // the layer move gives no object
inline uint32_t g_moved = 0;          // objects the layer move has made
inline uint16_t g_move_flags = 0x1;   // flags a new object starts with
inline std::deque<uint32_t> g_random; // answers of random_next; 4 when empty
inline uint32_t g_heap_next = kHeap;

inline std::vector<Call> calls_to(uint32_t addr) {
    std::vector<Call> out;
    for (const Call& c : g_log)
        if (c.addr == addr) out.push_back(c);
    return out;
}

// Callers may rely on no argument or temporary register across a call.
inline void clobber() {
    for (int reg : {PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1, PSP_T2, PSP_T3, PSP_T8, PSP_T9})
        psp_cpu.gpr[reg] = 0xDEAD0000u + (uint32_t)reg;
}

inline void record(uint32_t addr) {
    const uint32_t* r = psp_cpu.gpr;
    g_log.push_back({addr, {r[PSP_A0], r[PSP_A1], r[PSP_A2], r[PSP_A3]}, r[PSP_RA], {r[PSP_T0], r[PSP_T1], r[PSP_T2]}});
}

// A recording fake whose v0 comes from `fn` (called with the arguments).
template <class F>
inline void answer(uint32_t addr, F fn) {
    kit::fake(addr, 0, [addr, fn] {
        record(addr);
        const Call c = g_log.back();
        const uint32_t v0 = fn(c);
        clobber();
        psp_cpu.gpr[PSP_V0] = v0;
    });
}
inline void silent(uint32_t addr) { answer(addr, [](const Call&) { return 0u; }); }

inline void install_fakes() {
    answer(sys::HEAP_ALLOC, [](const Call& c) {
        if (g_alloc_fails) return 0u;
        const uint32_t at = g_heap_next;
        g_heap_next += (c.args[1] + 15) & ~15u;
        kit::fill(at, c.args[1], 0xA5); // heap blocks come uncleared
        return at;
    });
    for (uint32_t a : {sys::HEAP_DELETE, sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA, files_cache::SPRITE_FREE,
                       files_cache::RELEASE_BY_OBJECT,
                       gfx_bundles::CREATE_BUNDLE, play_params::PLAY_EVENT_SOUND, play_context::LANE_SOUND})
        silent(a);
    answer(gfx_display::UPDATE_OBJECT, [](const Call& c) {
        g_transform_y.push_back((int16_t)psp_read16(c.args[1] + gfx_display::display_object::PLACE_Y));
        return 0u;
    });
    answer(gfx_display::FIND_CHILD_BY_LABEL, [](const Call& c) {
        const auto it = g_elements.find({c.args[1], c.args[2]});
        return it == g_elements.end() ? 0u : it->second;
    });
    // The float functions as the host computes them, single precision.
    kit::fake(crt::FMODF, 0, [] { record(crt::FMODF); psp_cpu.fpr[0] = std::fmod(psp_cpu.fpr[12], psp_cpu.fpr[13]); });
    kit::fake(gfx_displaylist::SIN, 0,
              [] { record(gfx_displaylist::SIN); psp_cpu.fpr[0] = std::sin(psp_cpu.fpr[12]); });
    kit::fake(gfx_displaylist::COS, 0,
              [] { record(gfx_displaylist::COS); psp_cpu.fpr[0] = std::cos(psp_cpu.fpr[12]); });
    // The move gives an old object up and always answers a fresh one.
    answer(gfx_bundles::LAYER_TABLE_MOVE, [](const Call& c) {
        if (g_move_fails) return 0u;
        const uint32_t obj = kMoved + 0x400 * g_moved++;
        kit::fill(obj, 0x400, 0);
        psp_write16(obj + gfx_display::display_object::FLAGS, g_move_flags);
        psp_write8(obj + gfx_display::display_object::LT_LAYER, psp_cpu.gpr[PSP_A2] & 0xFF);
        psp_write32(obj + gfx_display::display_object::RECT1_W, 1024);
        return obj;
    });
    silent(gfx_display::UNLINK_OBJECT);
    answer(sys::RANDOM_NEXT, [](const Call&) {
        if (g_random.empty()) return 4u;
        const uint32_t v = g_random.front();
        g_random.pop_front();
        return v;
    });
    answer(crt::MEMCPY, [](const Call& c) {
        for (uint32_t i = 0; i < c.args[2]; ++i) psp_write8(c.args[0] + i, psp_read8(c.args[1] + i));
        return c.args[0];
    });
    answer(files_cache::GET_BY_NAME, [](const Call&) { return kFileKey; });
    answer(files_cache::DATA, [](const Call&) { return kFileData; });
    answer(data_tables::PLAY_FILE_SLOT,
           [](const Call& c) { return psp_read32(c.args[0] + 52 + 4 * (c.args[1] & 0xFF)); });
    kit::fake_nid(kMemsetNid, 0, [] { record(kMemsetNid); hle_KernelMemset(); });
}

// Fresh memory, the play records planted, every fake and host-side state
// back to the start.
inline void setup() {
    kit::setup();
    kit::retire_fakes();
    g_log.clear();
    g_transform_y.clear();
    g_elements.clear();
    g_alloc_fails = false;
    g_move_fails = false;
    g_moved = 0;
    g_move_flags = 0x1;
    g_random.clear();
    g_heap_next = kHeap;
    const GuestTable t = guest_play_draw_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    install_fakes();
    kit::fill(kPc, PLAY_CONTEXT_SIZE, 0);
    kit::fill(kRd, PSR_RENDERER_SIZE, 0);
    kit::fill(kTl, CHART_TIMELINE_SIZE, 0);
    kit::plant32(PLAY_CONTEXT_PTR, {kPc});
    psp_write32(kRd + RD_CONTEXT, kPc);
    psp_write32(kRd + RD_STATE, kState);
    psp_write32(kRd + RD_CONFIG, kConfig);
    psp_write32(kRd + RD_PROGRESS, data_progress::globals::PROGRESS_MODEL);
    psp_write32(data_progress::globals::PROGRESS_MODEL + data_progress::progress_model::FRAME_STEP, 32);
    kit::plant32(gfx_bundles::globals::LAYER_TABLE, {kBundle0});
    for (uint32_t l = 1; l < 64; ++l) psp_write32(gfx_bundles::globals::LAYER_TABLE + 4 * l, kBundle0 + 0x100 * l);
}

// A display object at `at`, cleared, on `layer`.
inline uint32_t object(uint32_t at, uint32_t layer = 0) {
    kit::fill(at, 512, 0);
    psp_write8(at + gfx_display::display_object::LT_LAYER, layer);
    return at;
}
// The same object as a group's nested object below the frame root.
inline uint32_t element(uint32_t root, uint32_t e, uint32_t obj) {
    const uint32_t group = obj + 0x800;
    kit::fill(group, 512, 0);
    psp_write32(group + gfx_display::child_element::NESTED, obj);
    g_elements[{root, e}] = group;
    return obj;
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

// One row of the flag-mask table.
inline void mask_row(uint32_t j, uint32_t flags, uint32_t key, uint32_t w0, uint32_t w1, uint32_t v0 = 0, uint32_t v1 = 0) {
    kit::plant32(FLAG_MASK_TABLE + FLAG_MASK_ROW * j, {flags, key, w0, w1, v0, v1});
}

inline void option_slot(uint32_t i, uint16_t kind, uint16_t id) {
    kit::plant16(kConfig + PCR_OPTION_SLOTS + play_context::play_config_record::OPTION_SLOT_STRIDE * i, {kind, id});
}

inline uint32_t flag_word(uint32_t k) { return psp_read32(kState + PSR_FLAG_WORDS + 4 * k); }

} // namespace dk
