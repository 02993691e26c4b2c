// Shared set-up of the slot-6 screen tests: a screen object in guest memory
// with a page, a layer manager and a scene with its item-choice table;
// recording fakes at every callee (the list pages, the record board, the
// layer manager, the page, the cues, the progress model), the run-time
// library's formatter real and recorded, fakes of the inline helpers that
// do their work, and sceKernelMemset by NID.
#pragma once

#include "guest/menus/screen6/screen.h"
#include "guest/recording_kit.h"
#include "guest/menus/menu_real_kit.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/flow/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/scenes/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

#include <functional>
#include <map>
#include <vector>

namespace s6 {

using namespace rk;

constexpr uint32_t kScreen = 0x08800000;
constexpr uint32_t kPage = 0x08810000;
constexpr uint32_t kLm = 0x08820000;
constexpr uint32_t kScene = 0x08830000;
constexpr uint32_t kChoices = 0x08838000; // the scene's ItemChoiceTable
constexpr uint32_t kSceneVtable = 0x08840000;
constexpr uint32_t kSceneEntry6 = 0x00070000;
constexpr uint32_t kRing = 0x08850000;    // the fake ring of 19 records
constexpr uint32_t kNodeBase = 0x08860000; // nodes: kNodeBase + 0x100 * id (+0x10 * entry)
constexpr uint32_t kNidMemset = 0xA089ECA4;

inline uint32_t w(uint32_t at) { return psp_read32(at); }
inline uint32_t h(uint32_t at) { return psp_read16(at); }
inline int32_t sh(uint32_t at) { return (int16_t)psp_read16(at); }
inline uint32_t node(uint32_t id, uint32_t entry = 0) { return kNodeBase + 0x100 * id + 0x10 * entry; }
inline uint32_t record_at(uint32_t k) {
    return kRing + data_progress::progress_record::SIZE * (k % data_progress::progress_record::RING_RECORDS);
}

// Answers of the fakes.
inline uint32_t g_active = 0;                    // selection record 0's activity
inline uint32_t g_loading = 0;                   // the page manager's bundle loading
inline uint32_t g_loading2 = 0;                  // the second manager's
inline uint32_t g_scene_busy = 0;                // the scene's file status
inline uint32_t g_state_query = 1;               // the current node's state query
inline uint32_t g_record_current = 0;            // the current progress record
inline int16_t g_position[2] = {0, 0};           // the anchor's screen position
inline std::function<uint32_t(uint32_t, uint32_t)> g_select; // page selection (asked, step) -> index
inline std::vector<int16_t> g_results;           // the pages' seven results
inline std::map<uint32_t, bool> g_missing_parts;  // node ids whose part is missing
inline std::map<uint32_t, uint32_t> g_choice_entries; // (item << 16 | position) -> entry
inline uint32_t g_source = 0;                    // the scene's entry 6 answer

inline void quiet(uint32_t addr) {
    answer(addr, [](const Call&) { return 0u; });
}
inline Call nth(uint32_t addr, int n) {
    const std::vector<Call> all = calls_to(addr);
    const int at = n < 0 ? (int)all.size() + n : n;
    if (at < 0 || at >= (int)all.size()) {
        ADD_FAILURE() << "no call " << n << " to 0x" << std::hex << addr;
        return Call{};
    }
    return all[(size_t)at];
}
inline size_t count(uint32_t addr) { return calls_to(addr).size(); }
inline std::vector<uint32_t> only(std::initializer_list<uint32_t> keep) {
    std::vector<uint32_t> out;
    for (const Call& c : g_log)
        for (uint32_t k : keep)
            if (c.addr == k) out.push_back(c.addr);
    return out;
}

// A choice list of item i: entries e(i, p) whose definition holds the choice
// id at +4 and the text hash at +56, with availability words.
constexpr uint32_t kEntries = 0x08870000;
inline uint32_t entry(uint32_t i, uint32_t p) { return kEntries + 0x1000 * i + 0x100 * p; }
inline uint32_t definition(uint32_t i, uint32_t p) { return entry(i, p) + 0x10; }
inline uint32_t text_hash(uint32_t i, uint32_t p) { return 0x7E000000 + (i << 8) + p; }
inline void choices(uint32_t i, std::initializer_list<uint32_t> ids, std::initializer_list<bool> available = {}) {
    psp_write16(kChoices + scenes::item_catalog::LISTED + 2 * i, (uint16_t)ids.size());
    uint32_t p = 0;
    for (uint32_t id : ids) {
        const bool avail = p < available.size() ? available.begin()[p] : true;
        psp_write32(entry(i, p), definition(i, p));
        psp_write32(entry(i, p) + 8, avail ? 1 : 0);
        psp_write32(definition(i, p) + 4, id);
        psp_write32(definition(i, p) + 56, text_hash(i, p));
        ++p;
    }
}
inline int32_t choice_count(uint32_t i) {
    const uint32_t t = ms6_choices();
    return t == 0 ? 0 : (int16_t)psp_read16(t + scenes::item_catalog::LISTED + 2 * i);
}
// The scene's lookups as their own descriptions give them.
inline uint32_t choice_at(uint32_t i, int32_t p, bool with_none) {
    if (ms6_choices() == 0 || i >= 7) return 0;
    const int32_t n = choice_count(i) + (with_none ? 1 : 0);
    for (int32_t k = 0; k < n && (p < 0 || p >= n); ++k) p += p < 0 ? n : -n;
    if (p < 0 || p >= n) p = 0;
    if (with_none && p == n - 1) return 0;
    return n <= 0 ? 0 : entry(i, (uint32_t)p);
}

inline void install_fakes() {
    for (uint32_t a : {sys::HEAP_DELETE, ui_layers::INIT, ui_layers::DESTROY, ui_layers::ALLOC_TABLES,
                       ui_layers::UPDATE, ui_layers::DRAW,
                       ui_layers::SET_FLOW_KEY, ui_layers::LOAD_BUNDLE_FROM, ui_layers::LOAD_BUNDLE,
                       ui_layers::BIND_ELEMENT, ui_layers::FOCUS,
                       ui_layers::RESTART_ELEMENT, ui_layers::RESTART_CURRENT, ui_layers::SET_CURRENT_PRIORITY,
                       ui_layers::RESTART_CURRENT_FRAME_GROUP, ui_windows::START_CUE,
                       ui_windows::COUNTER_BUILD, ui_windows::COUNTER_SET, ui_screens::ITEM_TABLES,
                       ui_screens::BIND_ANCHOR, ui_screens::ATTACH_ITEM,
                       ui_screens::ITEM_TEXT_BY_KEY, ui_screens::ITEM_TEXT_BY_STRING, ui_screens::SCREEN_EXIT,
                       scenes::MENU_HUB_FILE_START,
                       flow::PLAY_CUE_1001, flow::PLAY_CUE_1002, flow::PLAY_CUE_1004, flow::PLAY_CUE_1005,
                       flow::PLAY_CUE_1008,
                       multiplayer_view::BOARD_RELEASE, multiplayer_view::BOARD_FILL, multiplayer_view::BOARD_REBUILD,
                       MS6_PAGES_CONSTRUCT, MS6_PAGES_DESTROY,
                       MS6_PAGES_PARAMS, MS6_PAGES_REQUESTS, MS6_PAGES_PLACE, MS6_PAGES_CHOICE, MS6_PAGES_SCROLL,
                       MS6_PAGES_KEEP, MS6_PAGES_PUT_BACK, MS6_PAGES_WRITE_BACK, MS6_PAGES_LAYOUT,
                       MS6_PAGES_DRIVE})
        quiet(a);
    mrk::real_formatters();
    fake_heap({sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA, sys::HEAP_ALLOC, 0, 0xFFFF});
    answer(sys::NAME_HASH, [](const Call& c) { return kit::name_hash(kit::str(c.args[0])); });
    answer(ui_windows::CUE_PENDING, [](const Call&) { return g_active; });
    answer(ui_layers::LOADING, [](const Call& c) { return c.args[0] == kLm ? g_loading : g_loading2; });
    answer(scenes::MENU_HUB_FILE_BUSY, [](const Call&) { return g_scene_busy; });
    answer(ui_layers::CURRENT_SETTLED, [](const Call&) { return g_state_query; });
    answer(data_progress::CURRENT_RECORD_INDEX, [](const Call&) { return g_record_current; });
    answer(data_progress::PROGRESS_RECORD, [](const Call& c) { return record_at(c.args[1]); });
    answer(data_progress::RING_RECORD, [](const Call& c) {
        return record_at((c.args[1] + c.args[2]) % data_progress::progress_record::RING_RECORDS);
    });
    answer(ui_layers::PART_POSITION, [](const Call& c) {
        psp_write16(c.args[1], (uint16_t)g_position[0]);
        psp_write16(c.args[1] + 2, (uint16_t)g_position[1]);
        return 0u;
    });
    answer(ui_layers::CREATE_IN_LAYER, [](const Call& c) {
        (void)c;
        return g_missing_parts.count(0) ? 0u : node(0);
    });
    answer(ui_layers::CREATE_ATTACHED, [](const Call& c) {
        return g_missing_parts.count(c.args[1]) ? 0u : node(c.args[1], c.args[3]);
    });
    answer(MS6_PAGES_SELECT, [](const Call& c) { return g_select ? g_select(c.args[1], c.args[2]) : c.args[1]; });
    answer(MS6_PAGES_RESULTS, [](const Call& c) {
        for (uint32_t k = 0; k < 7 && k < g_results.size(); ++k) psp_write16(c.args[1 + k], (uint16_t)g_results[k]);
        return 0u;
    });
    answer(scenes::CATALOG_ENTRY_AT, [](const Call& c) { return choice_at(c.args[1], (int32_t)c.args[2], false); });
    answer(scenes::CATALOG_ENTRY_AT_OR_NONE,
           [](const Call& c) { return choice_at(c.args[1], (int32_t)c.args[2], true); });
    answer(scenes::CATALOG_COLUMN_SEARCH, [](const Call& c) {
        const uint32_t t = ms6_choices();
        if (t == 0) return 0u;
        const int32_t n = choice_count(c.args[1]);
        for (int32_t p = 0; p < n; ++p)
            if (psp_read32(definition(c.args[1], (uint32_t)p) + 4 * c.args[2]) == c.args[3]) return (uint32_t)p;
        return 0u;
    });
    answer(kSceneEntry6, [](const Call&) { return g_source; });
    // Inline helpers that do their work.
    answer(inlined::STORE_WORD, [](const Call& c) { psp_write32(c.args[0], c.args[1]); return c.args[0]; });
    answer(inlined::STORE_ZERO_WORD, [](const Call& c) { psp_write32(c.args[0], 0); return c.args[0]; });
    answer(inlined::SET_FLAGS32, [](const Call& c) {
        const uint32_t v = psp_read32(c.args[0]);
        psp_write32(c.args[0], c.args[2] ? (v | c.args[1]) : (v & ~c.args[1]));
        return 0u;
    });
    answer(inlined::SET_FLAGS8, [](const Call& c) {
        const uint32_t v = psp_read8(c.args[0]);
        psp_write8(c.args[0], (uint8_t)(c.args[2] ? (v | c.args[1]) : (v & ~c.args[1])));
        return 0u;
    });
    rk::fake_step_helpers(inlined::STEP2_SET, inlined::STEP2_ADVANCE);
    rk::fake_memset(kNidMemset);
}

inline void reset_answers() {
    g_active = 0;
    g_loading = 0;
    g_loading2 = 0;
    g_scene_busy = 0;
    g_state_query = 1;
    g_record_current = 0;
    g_position[0] = g_position[1] = 0;
    g_select = nullptr;
    g_results.clear();
    g_missing_parts.clear();
    g_choice_entries.clear();
    g_source = 0;
}

// A screen as construction leaves it, bound to the page and the manager,
// in the given mode; the scene with its table and entry 6.
inline void setup(uint32_t mode = 0) {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    g_log.clear();
    heap_reset();
    reset_answers();
    if (guest_reset_host_state) guest_reset_host_state();
    const GuestTable t = guest_menus_screen6_screen_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    install_fakes();
    kit::fill(kScreen, MS6_SIZE, 0);
    psp_write32(kScreen + ui_screens::menu_screen::VTABLE, 0xF7048u);
    psp_write32(kScreen + S6_SLOT_AVAILABLE, 1);
    psp_write32(kScreen + ui_screens::menu_screen::LAYERS, kLm);
    psp_write32(kScreen + ui_screens::menu_screen::PAGE, kPage);
    psp_write32(kScreen + S6_MODE, mode);
    psp_write32(shell::globals::CURRENT_SCENE, kScene);
    psp_write32(kScene + 40, kSceneVtable);
    kit::plant32(kSceneVtable + 48, {0, kSceneEntry6});
    psp_write32(kScene + scenes::layered_scene::CATALOG, kChoices);
    for (uint32_t k = 0; k < data_progress::progress_record::RING_RECORDS; ++k)
        kit::fill(record_at(k), data_progress::progress_record::SIZE, (uint8_t)(0x40 + k));
    // The item-value arms in address order (a test may plant another order).
    kit::plant32(0xE8480u, {0x4BFD8, 0x4BFF4, 0x4C010, 0x4C02C, 0x4C048, 0x4C064, 0x4C080});
    kit::plant_str(0xE8464u, "NONE");
    kit::plant_str(0xE8474u, "LOCKED");
    kit::plant_str(0xE8398u, "NUMBER");
}

inline uint32_t run(uint32_t addr, std::initializer_list<uint32_t> args = {kScreen}) {
    return call(addr, args);
}

} // namespace s6
