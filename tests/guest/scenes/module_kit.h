// Shared set-up of the bar-range preview's tests: a scene object, a play
// context, a chart summary, and recording fakes for every neighbour the
// scene reaches by address. The fakes keep a small world of their own: a
// heap that counts its blocks, a layer table that hands out display objects
// from a region (with an optional refusal), locators by reference object
// and number, and an element pool whose array B hands out number records.
#pragma once

#include "guest/register.h"
#include "guest/scenes/module.h"
#include "guest_kit.h"
#include "guest/recording_kit.h"
#include "runtime/hle/game_handlers.h"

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
constexpr uint32_t kObjects = 0x09600000;   // display objects handed out, 0x200 apart
constexpr uint32_t kObjectSize = 0x200;
constexpr uint32_t kRecords = 0x09700000;   // number records, 68 bytes
constexpr uint32_t kBundles = 0x09800000;   // layer L's bundle at kBundles + 0x100 * L
constexpr uint32_t kHeapBlocks = 0x09A00000;
constexpr uint32_t kMemsetNid = 0xA089ECA4, kMemcpyNid = 0x1839852A;

// Every neighbour reached by address.
constexpr uint32_t kNeighbours[] = {
    MOD_ALLOC, MOD_FREE, MOD_ARENA_ENTER, MOD_ARENA_LEAVE, MOD_NAME_HASH, MOD_FADE_IN, MOD_FADE_OUT,
    MOD_STEP_SET, MOD_STEP_RESET, MOD_STORE_WORD, MOD_FLAG_SET, MOD_POOL_CTOR, MOD_POOL_DTOR, MOD_POOL_CLEAR,
    MOD_POOL_COUNT_A, MOD_POOL_COUNT_B, MOD_POOL_TAKE_B, MOD_POOL_EVENT, MOD_CHART_CTOR, MOD_CHART_DTOR,
    MOD_CHART_RECORDS_FREE, MOD_CONTEXT_CLEAR, MOD_CONTEXT_BIT, MOD_SET_CHART, MOD_EVENTS, MOD_SUMMARY,
    MOD_STEP_RUNNER, MOD_TEMPO, MOD_BAR_COUNT, MOD_END_TIME, MOD_DRAW_RECORDS, MOD_SPAN, MOD_LAYERS_RELEASE,
    MOD_PLACE, MOD_LAYER_EVENT, MOD_BUNDLE_CREATE, MOD_BUNDLES_STEP, MOD_UNLINK, MOD_TRANSFORM, MOD_LOCATOR,
    MOD_DRAW_BYTE, MOD_SELECT_PART, MOD_SOUND, MOD_BANK_BY_ID, MOD_BANKS_STEP, MOD_VOICES_OFF, MOD_BANK_RELEASE,
    MOD_SPRITE_RECT, MOD_SPRITE_TEXTURE, MOD_SPRITE_TAKE, MOD_SPRITE_FREE, MOD_RESIDENT_REQUEST,
    MOD_RESIDENT_RELEASE, MOD_OPEN_IN_ARCHIVE, MOD_REQ_STATUS, MOD_REQ_DATA, MOD_REQ_LISTED, MOD_REQ_CLOSE,
    MOD_DB_HAS_KEY, MOD_DB_QUERY2, MOD_DATA_FILE_START, MOD_DATA_FILE_LOADING, MOD_SONG_QUERY,
    MOD_DATA_FILES_RELEASE, MOD_TEXT_LENGTH, MOD_TEXT_ADDRESS, MOD_RENDER_NAMED, MOD_RENDER_STRING,
    MOD_FIND_RESOURCE, MOD_ITEM, MOD_TEXT_DESTROY, MOD_TEXT_PAIR, MOD_TEXT_SCROLL, MOD_TEXT_LAYOUT,
    MOD_SCENE_REQUEST, MOD_SPRINTF, MOD_MEMCPY,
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

inline uint32_t object(uint32_t k) { return kObjects + kObjectSize * k; }
inline uint32_t w(uint32_t a) { return psp_read32(a); }
inline uint32_t sw(uint32_t off) { return psp_read32(kScene + off); }
inline int32_t s16(uint32_t a) { return (int16_t)psp_read16(a); }

inline uint32_t place(const rk::Call& c) {
    if (g_place_ok && !g_place_ok(c.args[3])) return 0;
    uint32_t obj = c.args[1];
    if (obj == 0) {
        obj = object(g_objects_made++);
        kit::fill(obj, kObjectSize, 0);
    }
    const auto wd = g_width.find(c.args[3]);
    const int32_t width = wd == g_width.end() ? 16 * 20 : wd->second;
    psp_write16(obj + DO_FLAGS, 0x4000);
    psp_write32(obj + DO_WIDTH, (uint32_t)width);
    psp_write32(obj + DO_HEIGHT, 16 * 12);
    psp_write8(obj + DO_LAYER, c.args[2] & 0xFF);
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
    g_action[MOD_PLACE] = place;
    g_action[MOD_LOCATOR] = locator;
    g_action[MOD_ALLOC] = [](const rk::Call& c) -> uint32_t {
        if (g_alloc_ok && !g_alloc_ok(c.args[1])) return 0;
        const uint32_t at = kHeapBlocks + 0x4000 * g_blocks_made++;
        kit::fill(at, c.args[1] < 0x4000 ? c.args[1] : 0x4000, 0xA5);
        g_live_blocks.insert(at);
        return at;
    };
    g_action[MOD_FREE] = [](const rk::Call& c) -> uint32_t {
        g_frees.push_back(c.args[1]);
        g_live_blocks.erase(c.args[1]);
        return 0;
    };
    g_action[MOD_POOL_TAKE_B] = [](const rk::Call&) -> uint32_t {
        if (g_records_made >= g_records_limit) return 0;
        const uint32_t at = kRecords + 68 * g_records_made++;
        kit::fill(at, 68, 0);
        psp_write16(at, 1);
        return at;
    };
    g_action[MOD_BAR_COUNT] = [](const rk::Call& c) -> uint32_t {
        const uint32_t n = psp_read32(c.args[0] + CS_MARKERS);
        return n == 0 ? 0xFFFFFFFF : psp_s16(n);
    };
    g_action[MOD_END_TIME] = [](const rk::Call& c) { return psp_read32(c.args[0] + CS_END_TIME); };
    g_action[MOD_EVENTS] = [](const rk::Call&) { return psp_read32(psp_read32(PLAY_CONTEXT_PTR) + PC_CHART); };
    g_action[MOD_NAME_HASH] = [](const rk::Call& c) { return kit::name_hash(kit::str(c.args[0])); };
    g_answer[MOD_SPAN] = 400;
    // The small helpers behave as they do in the game: the callers rely on
    // what they store.
    g_action[MOD_STORE_WORD] = [](const rk::Call& c) {
        psp_write32(c.args[0], c.args[1]);
        return c.args[0];
    };
    g_action[MOD_MEMCPY] = [](const rk::Call& c) {
        for (uint32_t i = 0; i < c.args[2]; ++i) psp_write8(c.args[0] + i, psp_read8(c.args[1] + i));
        return c.args[0];
    };
    g_action[MOD_FLAG_SET] = [](const rk::Call& c) {
        const uint32_t v = psp_read32(c.args[0]);
        psp_write32(c.args[0], c.args[2] != 0 ? v | c.args[1] : v & ~c.args[1]);
        return 0u;
    };
    g_action[MOD_STEP_SET] = [](const rk::Call& c) {
        const uint32_t level = c.args[1];
        psp_write32(c.args[0] + 4 * level, c.args[2]);
        psp_write32(c.args[0] + 20 + 4 * level, 0);
        for (uint32_t k = level + 1; k < 5; ++k) {
            psp_write32(c.args[0] + 4 * k, 0);
            psp_write32(c.args[0] + 20 + 4 * k, 0);
        }
        return 0u;
    };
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
    for (uint32_t l = 0; l < 3; ++l) kit::plant32(PLAY_LAYER_TABLE + 4 * l, {kBundles + 0x100 * l});
    kit::plant32(kScene + MS_REQUEST, {MOD_REQUEST});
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
