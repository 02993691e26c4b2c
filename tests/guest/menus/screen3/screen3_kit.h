// Shared set-up of the menu screen 3 tests: a screen and its page in guest
// memory, a database of 436-byte records, recording fakes of every callee
// outside the directory (the id maps keep their described mapping), the
// real run-time library and step-state helpers, and sceKernelMemset
// through the runtime's own handler.
#pragma once

#include "guest/menus/screen3/screen3.h"
#include "guest/recording_kit.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "runtime/hle/game_handlers.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/flow/exports.h"
#include "guest/play/context/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

#include <vector>

namespace m3 {

using namespace rk;

constexpr uint32_t kScreen = 0x08800000;
constexpr uint32_t kPage = 0x08802000;
constexpr uint32_t kLm = 0x08810000;
constexpr uint32_t kRecords = 0x08900000; // record i at kRecords + 436 * i
constexpr uint32_t kScene = 0x08840000, kSceneVtable = 0x08841000, kSceneSource = 0x00060000;
constexpr uint32_t kNidMemset = 0xA089ECA4;
constexpr uint32_t kBaseObject = 0x08870000, kObjects = 0x08880000; // objects the layer manager makes

// First entry id and count of each column's map.
struct MapSpec { uint32_t count, first; };
constexpr MapSpec kMaps[M3_COLUMNS] = {{18, 1}, {8, 19}, {10, 27}, {12, 37}, {13, 49}, {11, 62}, {9, 73}, {5, 82}};

inline uint32_t g_progress = 1; // the current step key, never 0
inline uint32_t g_ended = 1;   // the current object's end flags
inline uint32_t g_voices = 0;  // voices still playing
inline std::vector<uint32_t> g_sources; // the scene's answers, in order
inline uint32_t g_loading = 0, g_source_busy = 0, g_banks_busy = 0; // the loading waits
inline uint32_t g_busy = 0, g_row_word = 0;                         // the page's transition
inline std::vector<uint32_t> g_ended_elements;                      // elements whose animation ended

// The entry id at (column, row): the column's map for rows 1..n, else 94.
inline uint32_t column_entry(uint32_t column, int32_t row) {
    if (column >= M3_COLUMNS) return 94;
    return (uint32_t)(row - 1) < kMaps[column].count ? kMaps[column].first + (uint32_t)row - 1 : 94;
}

inline uint32_t db_record(uint32_t i) { return kRecords + 436 * i; }

inline void install_fakes() {
    for (uint32_t c = 0; c < M3_COLUMNS; ++c)
        answer(M3_ID_MAPS[c], [c](const Call& call) {
            const uint32_t p = (call.args[1] & 0xFFFF) ? 1 : 0;
            const int32_t row = (int16_t)call.args[2];
            const uint32_t id = (uint32_t)(row - 1) < kMaps[c].count ? kMaps[c].first + (uint32_t)row - 1 : 94;
            psp_write16(data_progress::globals::PAIR0_ITEM + 4 * p, id);
            psp_write16(data_progress::globals::PAIRS + 4 * p, 0);
            return 0u;
        });
    answer(kSceneSource, rk::from_queue(g_sources));
    answer(data_tables::ITEM_RECORD, [](const Call& c) { return column_entry(c.args[1], (int16_t)c.args[2]); });
    answer(ui_layers::LOADING, [](const Call&) { return g_loading; });
    answer(ui_list_sources::SOURCE0_LOADING, [](const Call&) { return g_source_busy; });
    answer(audio_sound::UPDATE_BANKS, [](const Call&) { return g_banks_busy; });
    answer(ui_windows::CUE_PENDING, [](const Call&) { return g_busy; });
    answer(ui_windows::DYNAMIC_CUE_PENDING, [](const Call&) { return g_row_word; });
    answer(ui_layers::ELEMENT_PAST_FIRST_FRAME, [](const Call& c) {
        for (uint32_t e : g_ended_elements)
            if (e == c.args[1]) return 1u;
        return 0u;
    });
    answer(ui_layers::CREATE_IN_LAYER, [](const Call&) { return kBaseObject; });
    answer(ui_layers::CREATE_ATTACHED,
           [](const Call& c) { return kObjects + 0x100 * (uint32_t)calls_to(ui_layers::CREATE_ATTACHED).size() + (c.args[1] & 0xFF); });
    answer(data_commands::STEP_BEST_VALUE, [](const Call&) { return 0x4321u; });
    answer(data_commands::CURRENT_STEP_KEY, [](const Call&) { return g_progress; });
    answer(ui_layers::CURRENT_SETTLED, [](const Call&) { return g_ended; });
    answer(audio_sound::ANY_VOICE_SOUNDING, [](const Call&) { return g_voices; });
    for (uint32_t a : {sys::HEAP_DELETE, ui_layers::LOAD_BUNDLE_FROM, ui_layers::LOAD_BUNDLE, ui_layers::FOCUS,
                       ui_layers::RESTART_ELEMENT,
                       ui_windows::CREATE_DYNAMIC_CUES, ui_windows::START_DYNAMIC_CUE, ui_list_sources::SOURCE0_CREATE,
                       ui_screens::ITEM_TABLES, ui_screens::ITEM_TEXT_BY_KEY,
                       ui_screens::SCREEN_EXIT, play_context::TIMELINE_CTOR, play_context::TIMELINE_DELETE,
                       flow::SCREEN3_EXIT, crt::PRINTF, ui_list_sources::SOURCE0_FETCH,
                       data_tables::SELECT_TABLE132, data_tables::SELECT_SECOND_RECORD, ui_layers::SET_FLOW_KEY,
                       ui_windows::START_CUE,
                       ui_layers::RESTART_CURRENT, ui_layers::SET_CURRENT_PRIORITY, ui_screens::ITEM_TEXT_BY_STRING,
                       ui_screens::SET_ITEM_TINT, ui_layers::RESTART_CURRENT_FRAME_GROUP,
                       flow::PLAY_CUE_1001, flow::PLAY_CUE_1002, flow::PLAY_CUE_1003, flow::PLAY_CUE_1004,
                       flow::PLAY_CUE_1005, flow::PLAY_CUE_1013, flow::PLAY_CUE_1163, ui_layers::BIND_ELEMENT,
                       ui_windows::COUNTER_BUILD,
                       ui_screens::BIND_ANCHOR, ui_screens::ATTACH_ITEM})
        answer(a, [](const Call&) { return 0u; });
    real_nid(kNidMemset, hle_KernelMemset);
    // The record lookup and the name hash read only the database's table
    // pointer and the text: the real entries run, recorded.
    record_real(guest_data_tables_table(), data_tables::TABLE436_RECORD);
    record_real(guest_system_table(), sys::NAME_HASH);
}

inline void setup() {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    g_log.clear();
    heap_reset();
    g_progress = 1;
    g_ended = 1;
    g_voices = 0;
    g_sources.clear();
    g_loading = g_source_busy = g_banks_busy = 0;
    g_busy = g_row_word = 0;
    g_ended_elements.clear();
    for (GuestTable t : {guest_crt_table(), guest_inline_table(), guest_menus_screen3_table()})
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    install_fakes();
    // The current scene: entry 6 of its vtable, adjustment 8.
    psp_write32(shell::globals::CURRENT_SCENE, kScene);
    psp_write32(kScene + 40, kSceneVtable);
    psp_write16(kSceneVtable + 48, 8);
    psp_write32(kSceneVtable + 52, kSceneSource);
    psp_write32(data_tables::globals::GAME_DATABASE + data_tables::game_database::T436, kRecords);
    rk::plant_case_table();
}

inline uint32_t w(uint32_t at) { return psp_read32(at); }
inline uint32_t h(uint32_t at) { return psp_read16(at); }

// A constructed and initialised screen; the log cleared.
inline void make_screen() {
    kit::fill(kScreen, M3_SIZE, 0xCC);
    call(0x55B6C, {kScreen});
    call(0x55CDC, {kScreen, 0xFFFF, kLm, kPage});
    g_log.clear();
}

} // namespace m3
