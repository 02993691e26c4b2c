// Shared set-up of the bar-range preview's tests: a scene object, a play
// context, a chart summary, and recording fakes for every neighbour the
// scene reaches by address. The step-state, word and flag helpers, the play
// context's chart and tempo words and the chart summary's bar count and end
// time run as the real entries, recorded, over the state the tests plant.
// The other fakes keep a small world of their own: a heap that counts its
// blocks, a layer table that hands out display objects from a region (with
// an optional refusal), locators by reference object and number, and an
// element pool whose array B hands out number records.
#pragma once

#include "guest/register.h"
#include "guest/scenes/module.h"
#include "guest_kit.h"
#include "guest/recording_kit.h"
#include "runtime/hle/game_handlers.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/inline/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/text/exports.h"

#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace mk {

constexpr uint32_t kScene = 0x09100000;
constexpr uint32_t kContext = 0x09120000;
constexpr uint32_t kChart = kScene + MS_CHART;
constexpr uint32_t kEvents = 0x09140000;
constexpr uint32_t kBarTable = 0x09160000;
constexpr uint32_t kObjects = 0x09600000; // display objects handed out, 0x200 apart
constexpr uint32_t kRecords = 0x09700000;   // number records, 68 bytes
constexpr uint32_t kBundles = 0x09800000;   // layer L's bundle at kBundles + 0x100 * L
constexpr uint32_t kHeapBlocks = 0x09A00000;
constexpr uint32_t kMemsetNid = 0xA089ECA4, kMemcpyNid = 0x1839852A;

// Every neighbour reached by address.
constexpr uint32_t kNeighbours[] = {
    sys::HEAP_ALLOC, sys::HEAP_DELETE, sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA, sys::NAME_HASH, sys::FADE_IN,
    sys::FADE_OUT, play_scene::POOL_CTOR, play_scene::POOL_DELETE, play_scene::POOL_CLEAR,
    play_scene::POOL_SET_ELEMENT_COUNT, play_scene::POOL_SET_GROUP_COUNT, play_scene::POOL_TAKE_GROUP,
    play_scene::POOL_EVENT, play_context::TIMELINE_CTOR, play_context::TIMELINE_DELETE,
    play_context::TIMELINE_RELEASE, play_context::CLEAR_HEAD, play_context::CLEAR_FLAG_BIT0,
    play_context::SUMMARY_BUILD, play_context::TIMELINE_RESET, play_draw::TEMPO_MAP_BUILD, play_draw::BACK_SPAN,
    gfx_bundles::LAYER_TABLE_RELEASE_ALL,
    gfx_bundles::LAYER_TABLE_MOVE, gfx_bundles::LAYER_TABLE_EVENT, gfx_bundles::CREATE_BUNDLE_PAIR,
    gfx_bundles::LAYER_TABLE_LOAD_STEP, gfx_display::UNLINK_OBJECT, gfx_display::UPDATE_OBJECT,
    gfx_display::LABELLED_CHILD_POSITION,
    gfx_display::SET_RECT_MODE, gfx_display::PLAY_LABELLED_PART, audio_sound::PLAY_SYSTEM_SOUND,
    audio_sound::BGM_REQUEST_BANK, audio_sound::UPDATE_BANKS, audio_sound::KEY_OFF_ALL, audio_sound::RELEASE_BANK,
    gfx_texture::SPRITE_SET_RECT, gfx_texture::SPRITE_SET_TEXTURE, files_cache::SPRITE_ALLOC, files_cache::SPRITE_FREE,
    files_cache::HOLD_REQUEST,
    files_cache::DROP_HELD, files_manager::OPEN_MEMBER_BY_HASH, files_manager::STATUS_NOTE_MISSING, files_manager::DATA,
    files_manager::IS_LISTED, files_manager::CLOSE,
    data_tables::RECORD_SET_HAS_KEY, data_tables::QUERY_RECORD_SET, data_tables::OPEN_ARCHIVE_SLOT,
    data_tables::ARCHIVE_SLOT_PENDING, data_tables::QUERY_RECORD,
    data_tables::CLOSE_ARCHIVE_SLOTS, data_tables::ENTRY_TEXT_LENGTH, data_tables::ENTRY_TEXT,
    ui_dialogs::PLACE_TEXT_BY_NAME, ui_dialogs::PLACE_TEXT,
    ui_dialogs::CACHE_FIND_FONT, ui_dialogs::FIND_TEXT_OBJECT, ui_dialogs::DISCARD_TEXT_OBJECT, ui_text::SET_SCALE,
    ui_text::SCROLL_CENTRED, ui_text::APPLY,
    shell::REQUEST_SCENE, crt::SPRINTF, crt::MEMCPY,
};

// ---- the fakes' world, reset per case ----
inline std::map<uint32_t, uint32_t> g_answer;                 // v0 of a plain fake
inline std::map<uint32_t, std::function<uint32_t(const rk::Call&)>> g_action;
inline uint32_t g_objects_made = 0;
inline std::function<bool(uint32_t element)> g_place_ok;      // null: every placement succeeds
inline std::map<std::pair<uint32_t, uint32_t>, std::pair<int16_t, int16_t>> g_locators;
inline std::map<uint32_t, int32_t> g_width;                   // extent words by element
inline uint32_t g_records_made = 0, g_records_limit = 64;
inline uint32_t g_blocks_made = 0;
inline std::set<uint32_t> g_live_blocks;                      // heap blocks not yet freed
inline std::vector<uint32_t> g_frees;
inline std::function<bool(uint32_t size)> g_alloc_ok;

inline uint32_t object(uint32_t k) { return kObjects + gfx_display::display_object::SIZE * k; }
inline uint32_t w(uint32_t a) { return psp_read32(a); }
inline uint32_t sw(uint32_t off) { return psp_read32(kScene + off); }
inline int32_t s16(uint32_t a) { return (int16_t)psp_read16(a); }

inline uint32_t place(const rk::Call& c) {
    if (g_place_ok && !g_place_ok(c.args[3])) return 0;
    uint32_t obj = c.args[1];
    if (obj == 0) {
        obj = object(g_objects_made++);
        kit::fill(obj, gfx_display::display_object::SIZE, 0);
    }
    const auto wd = g_width.find(c.args[3]);
    const int32_t width = wd == g_width.end() ? 16 * 20 : wd->second;
    psp_write16(obj + gfx_display::display_object::FLAGS, 0x4000);
    psp_write32(obj + gfx_display::display_object::RECT1_W, (uint32_t)width);
    psp_write32(obj + gfx_display::display_object::RECT1_H, 16 * 12);
    psp_write8(obj + gfx_display::display_object::LT_LAYER, c.args[2] & 0xFF);
    psp_write32(obj + 0x1F0, c.args[3]); // the element, for the tests' eyes only
    return obj;
}

inline uint32_t locator(const rk::Call& c) {
    const auto it = g_locators.find({c.args[1], c.args[2] & 0xFFFF});
    if (c.args[1] == 0 || it == g_locators.end()) return 0xFFFFFFFF;
    psp_write16(c.args[3], (uint16_t)it->second.first);
    psp_write16(c.args[3] + 2, (uint16_t)it->second.second);
    return 0;
}

// The owner's real entry, its calls recorded like a fake's.
inline void real(const GuestTable& table, uint32_t addr) {
    const psp_fn fn = kit::real_fn(table, addr);
    kit::fake(addr, 0, [addr, fn] {
        rk::record(addr);
        fn();
    });
}

// The step-state helper as the scene calls it: `step` at `level`, every
// deeper level back to 0.
inline void set_step(uint32_t scene, uint32_t level, uint32_t step) {
    kit::call(inlined::STEP5_SET, {scene, level, step});
}

inline void install_fakes() {
    kit::fake_nid(kMemsetNid, 0, [] { rk::record(kMemsetNid); hle_KernelMemset(); });
    kit::fake_nid(kMemcpyNid, 0, [] { rk::record(kMemcpyNid); hle_KernelMemcpy(); });
    for (uint32_t a : kNeighbours) {
        rk::answer(a, [a](const rk::Call& c) -> uint32_t {
            const auto act = g_action.find(a);
            if (act != g_action.end()) return act->second(c);
            const auto it = g_answer.find(a);
            return it == g_answer.end() ? 0 : it->second;
        });
    }
    g_action[gfx_bundles::LAYER_TABLE_MOVE] = place;
    g_action[gfx_display::LABELLED_CHILD_POSITION] = locator;
    g_action[sys::HEAP_ALLOC] = [](const rk::Call& c) -> uint32_t {
        if (g_alloc_ok && !g_alloc_ok(c.args[1])) return 0;
        const uint32_t at = kHeapBlocks + 0x4000 * g_blocks_made++;
        kit::fill(at, c.args[1] < 0x4000 ? c.args[1] : 0x4000, 0xA5);
        g_live_blocks.insert(at);
        return at;
    };
    g_action[sys::HEAP_DELETE] = [](const rk::Call& c) -> uint32_t {
        g_frees.push_back(c.args[1]);
        g_live_blocks.erase(c.args[1]);
        return 0;
    };
    g_action[play_scene::POOL_TAKE_GROUP] = [](const rk::Call&) -> uint32_t {
        if (g_records_made >= g_records_limit) return 0;
        const uint32_t at = kRecords + 68 * g_records_made++;
        kit::fill(at, 68, 0);
        psp_write16(at, 1);
        return at;
    };
    g_action[sys::NAME_HASH] = [](const rk::Call& c) { return kit::name_hash(kit::str(c.args[0])); };
    g_answer[play_draw::BACK_SPAN] = 400;
    g_action[crt::MEMCPY] = [](const rk::Call& c) {
        for (uint32_t i = 0; i < c.args[2]; ++i) psp_write8(c.args[0] + i, psp_read8(c.args[1] + i));
        return c.args[0];
    };
    for (uint32_t a : {inlined::STEP5_SET, inlined::STEP5_RESET, inlined::STORE_WORD, inlined::SET_FLAGS32})
        real(guest_inline_table(), a);
    for (uint32_t a : {play_context::SET_CHART, play_context::CHART_EVENTS, play_context::TEMPO})
        real(guest_play_context_table(), a);
    for (uint32_t a : {play_draw::BAR_COUNT, play_draw::END_TIME}) real(guest_play_draw_table(), a);
}

// Fresh memory, the table registered, a context published, layer bundles
// on layers 0..2 and the scene filled with a marker.
inline void setup() {
    kit::setup();
    kit::retire_fakes();
    rk::g_log.clear();
    g_answer.clear();
    g_action.clear();
    g_objects_made = g_records_made = g_blocks_made = 0;
    g_records_limit = 64;
    g_place_ok = nullptr;
    g_alloc_ok = nullptr;
    g_locators.clear();
    g_width.clear();
    g_live_blocks.clear();
    g_frees.clear();
    const GuestTable t = register_scenes_module_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    install_fakes();
    kit::fill(kScene, MOD_SCENE_SIZE, 0);
    kit::fill(kContext, PLAY_CONTEXT_SIZE, 0);
    kit::plant32(PLAY_CONTEXT_PTR, {kContext});
    for (uint32_t l = 0; l < 3; ++l) kit::plant32(gfx_bundles::globals::LAYER_TABLE + 4 * l, {kBundles + 0x100 * l});
    kit::plant32(kScene + MS_REQUEST, {data_progress::globals::PLAY_REQUEST});
    // Module tables the tests do not look into: every variant takes the last case.
    for (uint32_t k = 0; k < MOD_VARIANTS; ++k) {
        kit::plant32(MOD_NOTE_CASES + 4 * k, {0x00028380});
        kit::plant32(MOD_FRAME_CASES + 4 * k, {0x00029958});
    }
}

// A chart as the summary leaves it: the events at kEvents, the context's
// chart word, the summary's counters and end time, and the bar table that
// the chart's bar lines give (bar table at kBarTable).
struct Ev { uint32_t time; uint8_t lane, kind; uint16_t value; };
inline void chart(const std::vector<Ev>& events, bool with_table = true) {
    uint32_t a = kEvents;
    uint32_t counted = 0, bars = 0, end = 0;
    bool ended = false;
    for (const Ev& e : events) {
        kit::plant32(a, {e.time});
        kit::plant8(a + 4, {e.lane, e.kind});
        kit::plant16(a + 6, {e.value});
        a += PLAY_EVENT_SIZE;
        if (ended) continue; // the summary stops at the end event
        if (e.kind == EV_MARKER) {
            ++bars;
            if (with_table) kit::plant32(kBarTable + 4 * (e.value & 0xFF), {e.time});
        }
        if (e.kind == EV_END) {
            end = e.time;
            ended = true;
        }
        if ((e.kind == EV_NOTE && e.lane < 12) || (e.kind >= 2 && e.kind <= 8) || e.kind == 10 || e.kind == 11) ++counted;
    }
    kit::plant32(kContext + PC_CHART, {kEvents});
    kit::fill(kChart, 116, 0);
    kit::plant32(kChart + CS_NOTES, {counted - bars}); // the walks only need the counters' total
    kit::plant32(kChart + CS_MARKERS, {bars});
    kit::plant32(kChart + CS_END_TIME, {end});
    kit::plant32(kScene + MS_BARS, {kBarTable});
}

// n bar lines 1000 apart from time 1000, a note halfway through each bar,
// the end event 1000 after the last bar line.
inline std::vector<Ev> bars_chart(uint32_t n) {
    std::vector<Ev> v;
    for (uint32_t b = 0; b < n; ++b) {
        v.push_back({1000 + 1000 * b, 0, EV_MARKER, (uint16_t)b});
        v.push_back({1500 + 1000 * b, (uint8_t)(b % 9), EV_NOTE, 0});
    }
    v.push_back({1000 + 1000 * n, 0, EV_END, 0});
    return v;
}

inline std::vector<rk::Call> calls(uint32_t a) { return rk::calls_to(a); }
inline size_t count(uint32_t a) { return rk::calls_to(a).size(); }

} // namespace mk
