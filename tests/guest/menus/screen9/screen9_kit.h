// Shared set-up of the menu screen 9 tests: the screen object on a page
// with a layer manager, a current scene with an item directory of song
// items, database records with name keys, and recording fakes for every
// callee outside the directory (objects answer fresh addresses; loaders,
// stream states, the random draw and the page's busy words answer from
// scripts the tests set). The entries that read only planted tables and
// their arguments (the directory's cursor access, the DataTable132 and
// DataTable50 lookups, the name hash, the step, store and flag helpers)
// run for real, recorded.
#pragma once

#include "guest/menus/screen9/screen9.h"
#include "guest/recording_kit.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "runtime/hle/game_handlers.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/inline/exports.h"
#include "guest/play/params/exports.h"
#include "guest/scenes/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

#include <deque>
#include <functional>
#include <vector>

namespace s9 {

using namespace rk;
using namespace ms9;

constexpr uint32_t kObj = 0x08800000, kPage = 0x08810000, kManager = 0x08820000, kScene = 0x08830000,
                   kDir = 0x08840000, kItems = 0x08850000, kRecords = 0x08860000,
                   kObjects = 0x08A00000, kNumbers = 0x08B00000;
constexpr uint32_t kSceneTable = 0x00F10000, kScenePackage = 0x00F10100;
constexpr uint32_t kNidMemset = 0xA089ECA4, kNidMemcpy = 0x1839852A;
// The GameDatabase's DataTable132 (records, s16 count) and DataTable50
// (records, u16 count).
constexpr uint32_t kT132 = data_tables::game_database::T132, kT132Count = data_tables::game_database::T132_COUNT;
constexpr uint32_t kT50 = 0x2C, kT50Count = 0x30;

// The database record of an id: record i of the planted DataTable132 has
// id i and name key 0x7000 + i.
constexpr uint32_t kTable132Records = 0x400;
inline uint32_t record_of(uint32_t id) { return kRecords + scenes::list_record::SIZE * (id & 0x3FF); }
inline uint32_t name_key(uint32_t id) { return 0x7000 + id; }
// The DataTable50 of song records: 50 bytes each, the u16 key at +0 and the
// first name field at +2.
constexpr uint32_t kSongTable = 0x08C00000, kSongRecord = 50;
inline uint32_t song_name(uint32_t index) { return kSongTable + kSongRecord * index + 2; }
inline void song_table(std::initializer_list<uint16_t> keys) {
    uint32_t i = 0;
    for (uint16_t k : keys) psp_write16(kSongTable + kSongRecord * i++, k);
    psp_write32(data_tables::globals::GAME_DATABASE + kT50, kSongTable);
    psp_write16(data_tables::globals::GAME_DATABASE + kT50Count, i);
}

struct Object {
    uint32_t name, id, instance, addr, parent;
};
inline std::vector<Object> g_objects;
inline uint32_t g_current = 0;
inline std::deque<uint32_t> g_random;          // scripted draws (default: the low bound)
inline uint32_t g_layers_loading = 0, g_source_loading = 0, g_db_loading = 0;
inline uint32_t g_stream = 0;                   // the stream state both readers answer
inline std::function<uint32_t(uint32_t)> g_slot_busy; // slot -> busy
inline uint32_t g_row_busy = 0, g_anim_done = 1;
inline uint32_t g_query_source = 1, g_query_index = 0; // what the record query selects
inline std::vector<uint32_t> g_scene_answers;
inline std::vector<uint32_t> g_entries; // ids the entry view was asked to show

inline uint32_t w(uint32_t a) { return psp_read32(a); }
inline int32_t sh(uint32_t a) { return (int16_t)psp_read16(a); }
inline uint32_t b(uint32_t a) { return psp_read8(a); }

// The kind-1 table of the directory: items with these record ids.
inline void directory(std::initializer_list<uint32_t> ids) {
    psp_write32(kScene + scenes::layered_scene::LISTS, kDir);
    uint32_t i = 0;
    for (uint32_t id : ids) {
        const uint32_t item = kItems + 16 * i;
        psp_write32(kDir + 348 + 4 * i, item);
        psp_write32(item + scenes::list_item::RECORD, record_of(id));
        psp_write32(record_of(id) + scenes::list_record::ID, id);
        psp_write32(record_of(id) + scenes::list_record::NAME_KEY, name_key(id));
        ++i;
    }
    psp_write16(kDir + scenes::item_list_set::KIND1_COUNT, i);
}
inline void directory_of(uint32_t n, uint32_t first_id = 100) {
    psp_write32(kScene + scenes::layered_scene::LISTS, kDir);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t item = kItems + 16 * i, id = first_id + i;
        psp_write32(kDir + 348 + 4 * i, item);
        psp_write32(item + scenes::list_item::RECORD, record_of(id));
        psp_write32(record_of(id) + scenes::list_record::ID, id);
        psp_write32(record_of(id) + scenes::list_record::NAME_KEY, name_key(id));
    }
    psp_write16(kDir + scenes::item_list_set::KIND1_COUNT, n);
}

// The list as ids, count, cursor and top.
struct ListState {
    std::vector<int> ids;
    int count, cursor, top;
    bool operator==(const ListState&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const ListState& s) {
    o << "{ids";
    for (int id : s.ids) o << ' ' << id;
    return o << ", count " << s.count << ", cursor " << s.cursor << ", top " << s.top << '}';
}
inline ListState list_state(uint32_t base = LIST_IDS, uint32_t count_at = LIST_COUNT, uint32_t cursor_at = LIST_CURSOR,
                            uint32_t top_at = LIST_TOP, bool cursor16 = false) {
    ListState s{{}, sh(kObj + count_at), cursor16 ? sh(kObj + cursor_at) : (int32_t)w(kObj + cursor_at),
                sh(kObj + top_at)};
    int last = LIST_SLOTS - 1;
    while (last >= 0 && sh(kObj + base + 2 * (uint32_t)last) == -1) --last;
    for (int i = 0; i <= last; ++i) s.ids.push_back(sh(kObj + base + 2 * (uint32_t)i));
    return s;
}
inline ListState saved_state() { return list_state(SAVED_IDS, SAVED_COUNT, SAVED_CURSOR, SAVED_TOP, true); }
inline void set_list(std::initializer_list<int> ids, int cursor, int top) {
    for (uint32_t i = 0; i < LIST_SLOTS; ++i) psp_write16(kObj + LIST_IDS + 2 * i, 0xFFFF);
    uint32_t n = 0;
    for (int id : ids) psp_write16(kObj + LIST_IDS + 2 * n++, (uint32_t)id);
    psp_write16(kObj + LIST_COUNT, n);
    psp_write32(kObj + LIST_CURSOR, (uint32_t)cursor);
    psp_write16(kObj + LIST_TOP, (uint32_t)top);
}
inline void set_list_of(uint32_t n, int cursor, int top, uint32_t first_id = 100) {
    set_list({}, cursor, top);
    for (uint32_t i = 0; i < n; ++i) psp_write16(kObj + LIST_IDS + 2 * i, first_id + i);
    psp_write16(kObj + LIST_COUNT, n);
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
inline std::vector<uint32_t> arg_of(uint32_t addr, int k) {
    std::vector<uint32_t> out;
    for (const Call& c : calls_to(addr)) out.push_back(c.args[(size_t)k]);
    return out;
}
inline std::vector<uint32_t> effects() { return arg_of(audio_sound::PLAY_SYSTEM_SOUND, 1); }
inline std::vector<uint32_t> restarted() { return arg_of(ui_layers::RESTART_ELEMENT, 1); }
// The entry ids the entry view was asked to show, in order.
inline std::vector<uint32_t> shown_entries() { return g_entries; }
inline std::vector<uint32_t> songs_started() { return arg_of(play_params::MENU_SONG_START, 1); }

inline void quiet(uint32_t addr) {
    answer(addr, [](const Call&) { return 0u; });
}

inline void install_fakes() {
    auto make = [](uint32_t name, uint32_t id, uint32_t instance) {
        const uint32_t addr = kObjects + 0x40 * (uint32_t)g_objects.size();
        g_objects.push_back({name, id, instance, addr, g_current});
        return addr;
    };
    answer(ui_layers::CREATE_IN_LAYER, [make](const Call& c) { return g_current = make(c.args[2], 0, c.args[3]); });
    answer(ui_layers::CREATE_ATTACHED, [make](const Call& c) { return make(c.args[2], c.args[1], c.args[3]); });
    answer(ui_layers::FOCUS, [](const Call& c) { g_current = c.args[1]; return 0u; });
    record_real(register_scenes_layered_table(), scenes::ITEM_LIST_AT);
    record_real(guest_data_tables_table(), data_tables::SELECT_TABLE132);
    answer(sys::RANDOM_RANGE, [](const Call& c) {
        if (g_random.empty()) return c.args[1];
        const uint32_t v = g_random.front();
        g_random.pop_front();
        return v;
    });
    answer(ui_layers::LOADING, [](const Call&) { return g_layers_loading; });
    answer(ui_list_sources::SOURCE4_LOADING, [](const Call&) { return g_source_loading; });
    answer(data_tables::FINISH_PLAY_FILES, [](const Call&) { return g_db_loading; });
    answer(audio_sound::SONG_STATE, [](const Call&) { return g_stream; });
    answer(play_params::STREAM_STATE, [](const Call&) { return g_stream; });
    answer(ui_windows::CUE_PENDING, [](const Call& c) { return g_slot_busy ? g_slot_busy(c.args[1]) : 0u; });
    answer(ui_windows::DYNAMIC_CUE_PENDING, [](const Call&) { return g_row_busy; });
    answer(ui_layers::CURRENT_SETTLED, [](const Call&) { return g_anim_done; });
    record_real(guest_data_tables_table(), data_tables::TABLE50_HALF);
    record_real(guest_system_table(), sys::NAME_HASH);
    answer(kScenePackage, rk::from_queue(g_scene_answers));
    for (uint32_t a : {inlined::STEP2_SET, inlined::STEP2_ADVANCE, inlined::STORE_WORD, inlined::STORE_ZERO_WORD,
                       inlined::SET_FLAGS32})
        record_real(guest_inline_table(), a);
    // The query selects a record of the boot pair (source 1) or of the
    // second record set (source 2), at the index the test gives.
    answer(data_tables::QUERY_RECORD, [](const Call&) {
        psp_write8(data_tables::globals::Q_SOURCE, g_query_source);
        psp_write32(data_tables::globals::DB_QUERY_INDEX, g_query_index);
        return 0u;
    });
    for (uint32_t a : {sys::HEAP_DELETE, scenes::ITEM_LIST_RESORT, ui_layers::SET_FLOW_KEY, ui_layers::LOAD_BUNDLE_FROM,
                       ui_layers::LOAD_BUNDLE, ui_layers::BIND_ELEMENT, ui_layers::RESTART_ELEMENT,
                       ui_layers::RESTART_CURRENT,
                       ui_layers::SET_CURRENT_PRIORITY, ui_layers::SET_CURRENT_SHOWN, ui_windows::START_CUE,
                       ui_windows::CREATE_DYNAMIC_CUES, ui_list_sources::SOURCE4_CREATE, ui_list_sources::SOURCE4_BIND,
                       ui_screens::ITEM_TABLES, ui_screens::BIND_ANCHOR, ui_screens::ATTACH_ITEM,
                       ui_screens::ITEM_TEXT_BY_KEY, ui_screens::ITEM_TEXT_BY_STRING, ui_screens::ITEM_TEXT_BY_NUMBER,
                       ui_screens::SET_ITEM_TINT, ui_screens::SCREEN_EXIT, play_params::STREAM_STOP,
                       play_params::MENU_SONG_START, play_params::MENU_STREAM_CUE, play_params::STREAM_START_NOW,
                       data_tables::OPEN_PLAY_FILES, data_tables::RELEASE_PLAY_FILES,
                       audio_sound::BGM_STOP, audio_sound::BGM_START, audio_sound::BGM_CHANGE_SONG,
                       audio_sound::PLAY_SYSTEM_SOUND,
                       crt::SNPRINTF})
        quiet(a);
    // The entry view's id lives on the caller's stack: read it at the call.
    answer(ui_list_sources::SOURCE4_SHOW, [](const Call& c) {
        if (c.args[2] == 1) g_entries.push_back(w(c.args[1]));
        return 1u;
    });
    kit::fake_nid(kNidMemset, 0, [] {
        rk::record(kNidMemset);
        hle_KernelMemset();
    });
    kit::fake_nid(kNidMemcpy, 0, [] {
        rk::record(kNidMemcpy);
        hle_KernelMemcpy();
    });
}

// The object as construction and initialisation leave it, elements numbered
// as the set-up numbers them, the list cleared; the log cleared.
inline void make_screen() {
    kit::fill(kObj, SIZE, 0xC3);
    rk::call(F_CTOR, {kObj});
    psp_write16(kObj + ui_screens::menu_screen::ARENA, 2);
    psp_write32(kObj + ui_screens::menu_screen::LAYERS, kManager);
    psp_write32(kObj + ui_screens::menu_screen::PAGE, kPage);
    psp_write32(kObj + SOUND_EVENTS, play_params::globals::SOUND_EVENTS);
    psp_write32(kObj + STEP, ST_ACTIVE);
    for (uint32_t v = 0; v < 7; ++v) psp_write16(kObj + PANEL_ELEMS + 2 * v, 3 + v);
    psp_write32(kObj + ITEM_LEAVE_OBJ, 0x0AB00023);
    psp_write32(kObj + LIST_LEAVE_OBJ, 0x0AB00022);
    psp_write32(kObj + PANEL_OBJ, 0x0AB00000);
    psp_write32(kObj + OPTIONS_OBJ, 0x0AB00010);
    psp_write16(kObj + HEADER_ELEM, 30);
    for (uint32_t i = 0; i < ITEM_ROWS; ++i) psp_write16(kObj + ITEM_ROW_ELEMS + ITEM_ROW_STRIDE * i, 31 + i);
    for (uint32_t r = 0; r < LIST_ROWS; ++r) {
        psp_write16(kObj + LIST_NAME_ELEMS + 2 * r, 8 + 2 * r);
        psp_write16(kObj + LIST_NUMBER_ELEMS + 2 * r, 9 + 2 * r);
    }
    for (uint32_t i = 0; i < 2; ++i) psp_write16(kObj + STOP_ELEMS + 2 * i, 13 + i);
    for (uint32_t i = 0; i < 3; ++i) {
        psp_write16(kObj + PLAYBACK_ICONS + 2 * i, 15 + i);
        psp_write16(kObj + MODE_ICONS + 2 * i, 10 + i);
        psp_write16(kObj + OPTION_CURSORS + 2 * i, i);
        psp_write16(kObj + OPTION_LABELS_A + 2 * i, i);
        psp_write16(kObj + OPTION_LABELS_B + 2 * i, 3 + i);
    }
    psp_write32(kObj + OPTIONS_OPEN, 0);
    set_list({}, 0, 0);
    g_log.clear();
    g_entries.clear();
}

inline void setup() {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    g_log.clear();
    heap_reset();
    g_objects.clear();
    g_current = 0;
    g_random.clear();
    g_layers_loading = g_source_loading = g_db_loading = 0;
    g_stream = 0;
    g_slot_busy = nullptr;
    g_row_busy = 0;
    g_anim_done = 1;
    g_query_source = 1;
    g_query_index = 0;
    g_scene_answers.clear();
    g_entries.clear();
    for (GuestTable t : {guest_inline_table(), guest_menus_screen9_table()})
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    install_fakes();
    rk::plant_case_table();
    for (uint32_t id = 0; id < kTable132Records; ++id) {
        psp_write32(record_of(id) + scenes::list_record::ID, id);
        psp_write32(record_of(id) + scenes::list_record::NAME_KEY, name_key(id));
    }
    psp_write32(data_tables::globals::GAME_DATABASE + kT132, kRecords);
    psp_write16(data_tables::globals::GAME_DATABASE + kT132Count, kTable132Records);
    psp_write32(shell::globals::CURRENT_SCENE, kScene);
    psp_write32(kScene + 40, kSceneTable);
    psp_write16(kSceneTable + 48, 8);
    psp_write32(kSceneTable + 52, kScenePackage);
    kit::fill(kPage, 0x6E8, 0);
    make_screen();
}

struct Screen9 : ::testing::Test {
    void SetUp() override { setup(); }
};

} // namespace s9
