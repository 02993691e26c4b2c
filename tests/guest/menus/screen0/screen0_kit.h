// Shared set-up of the menu screen 0 tests: a screen object, its page,
// layer manager and current scene in guest memory, a fake scene whose item
// lookups answer from planted item records, the progress flag test, the
// profile slot lookups, the track-name lookup and the run-time library's
// formatter real and recorded, recording fakes (answer
// 0) at every other callee of other directories, and the real flag
// setters, stores and state setters of the inline helpers.
#pragma once

#include "guest/menus/screen0/screen0.h"
#include "guest/recording_kit.h"
#include "guest/menus/menu_real_kit.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/flow/exports.h"
#include "guest/scenes/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

#include <functional>
#include <vector>

namespace s0k {

using namespace rk;

constexpr uint32_t kScreen = 0x08800000;
constexpr uint32_t kPage = 0x08810000;
constexpr uint32_t kMgr = 0x08820000;
constexpr uint32_t kScene = 0x08830000;
constexpr uint32_t kCatSet = 0x08840000;
constexpr uint32_t kGrpSet = 0x08850000;
constexpr uint32_t kItems = 0x08900000;  // item records, 0x10 each
constexpr uint32_t kData = 0x08A00000;   // data records, 0x100 each
constexpr uint32_t kTexts = 0x08B00000;  // text tables, 0x10 each
constexpr uint32_t kTabs = 4, kPerTab = 64;
// Module data the screen reads: the list-choice masks of cursor-memory slots
// 1, 2 and 3 and the value they are compared with; the fast-scroll hold
// counter and its cooldown.
constexpr uint32_t kMask1 = 0xE8838, kMaskMatch = 0xE8840, kMask2 = 0xE8848, kMask3 = 0xE8850;
constexpr uint32_t kHold = 0xF3CF8, kFastCooldown = 0xF3CFA;

// Item n (tab * kPerTab + index): its record, data record and key.
inline uint32_t item(uint32_t tab, uint32_t index) { return kItems + 0x10 * (tab * kPerTab + index); }
inline uint32_t data(uint32_t tab, uint32_t index) { return kData + 0x100 * (tab * kPerTab + index); }
inline uint32_t key(uint32_t tab, uint32_t index) { return 1000 + 100 * tab + index; }

// The scene's item lookups: (category or group tab, position) -> item, 0
// outside the planted range.
inline std::function<uint32_t(uint32_t tab, int32_t index)> g_items;

inline uint32_t planted_item(uint32_t tab, int32_t index) {
    if (tab >= kTabs || index < 0 || index >= (int32_t)kPerTab) return 0;
    return item(tab, (uint32_t)index);
}

inline const std::vector<uint32_t>& callees_of_others() {
    static const std::vector<uint32_t> all = {
        sys::HEAP_DELETE, scenes::ITEM_LIST_AT, scenes::ITEM_LIST_FIND_ID, scenes::ITEM_LIST_RESORT,
        scenes::CLEAR_ITEM_MARKS, scenes::GROUPED_RELEASE, scenes::GROUPED_SORT,
        scenes::GROUPED_FIND_KEY, scenes::GROUPED_ITEM_AT, scenes::GROUPED_FIRST_COUNT, scenes::GROUPED_SECOND_COUNT,
        scenes::GROUPED_BUILD, ui_layers::LOAD_BUNDLE_FROM, ui_layers::LOAD_BUNDLE,
        ui_layers::SET_FLOW_KEY, ui_layers::LOADING, ui_layers::CREATE_IN_LAYER, ui_layers::CREATE_ATTACHED,
        ui_layers::BIND_ELEMENT, ui_layers::FOCUS, ui_layers::RESTART_ELEMENT, ui_layers::ELEMENT_PAST_FIRST_FRAME,
        ui_layers::RESTART_CURRENT, ui_layers::CURRENT_SETTLED, ui_layers::SET_CURRENT_PRIORITY,
        ui_layers::SET_CURRENT_SHOWN, ui_layers::RESTART_CURRENT_FRAME_GROUP, ui_windows::START_CUE,
        ui_windows::CUE_PENDING,
        ui_windows::CREATE_DYNAMIC_CUES, ui_windows::START_DYNAMIC_CUE, ui_windows::DYNAMIC_CUE_PENDING,
        ui_windows::COUNTER_BUILD, ui_windows::COUNTER_SET, ui_list_sources::SOURCE4_CREATE,
        ui_list_sources::SOURCE4_LOADING,
        ui_list_sources::SOURCE4_BIND, ui_list_sources::SOURCE4_SHOW, ui_screens::ITEM_TABLES, ui_screens::BIND_ANCHOR,
        ui_screens::ATTACH_ITEM, ui_screens::ITEM_TEXT_BY_KEY, ui_screens::ITEM_TEXT_BY_STRING,
        ui_screens::SCREEN_EXIT, data_tables::FINISH_PLAY_FILES, data_tables::OPEN_PLAY_FILES,
        data_tables::RELEASE_PLAY_FILES, data_tables::QUERY_RECORD_SET,
        data_progress::SORT_PROFILES,
        data_commands::HAS_PREVIOUS_STATE, flow::SCREEN0_EXIT, audio_sound::UPDATE_BANKS,
        audio_sound::ANY_VOICE_SOUNDING, audio_sound::SONG_STATE, flow::PLAY_CUE_1163, flow::PLAY_CUE_1002,
        flow::PLAY_CUE_1013, flow::PLAY_CUE_1003, flow::PLAY_CUE_1004,
        flow::PLAY_CUE_1005, audio_sound::BGM_STOP, audio_sound::BGM_START, audio_sound::PLAY_SYSTEM_SOUND};
    return all;
}

inline void quiet(uint32_t addr) {
    answer(addr, [](const Call&) { return 0u; });
}

// The calls to addr, in order; nth(addr, -1) is the last. A missing call
// fails the test.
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

// Arguments a0.. of a call, as far as given.
inline std::vector<uint32_t> args(const Call& c, size_t n) { return {c.args.begin(), c.args.begin() + (long)n}; }

inline uint32_t s16(int32_t v) { return (uint32_t)v; }
inline int32_t rd16(uint32_t a) { return (int16_t)psp_read16(a); }
inline uint32_t rd32(uint32_t a) { return psp_read32(a); }
inline void wr16(uint32_t a, uint32_t v) { psp_write16(a, v); }
inline void wr32(uint32_t a, uint32_t v) { psp_write32(a, v); }

class Screen0Test : public ::testing::Test {
protected:
    void SetUp() override {
        kit::setup();
        kit::retire_fakes();
        g_log.clear();
        heap_reset();
        const GuestTable inl = guest_inline_table();
        psp_register_table(inl.rows, inl.count);
        const GuestTable own = guest_menus_screen0_table();
        psp_register_table(own.rows, own.count);
        for (uint32_t a : callees_of_others()) quiet(a);
        mrk::real_flag_test();
        mrk::real_formatters();
        // The profile slots are addresses in the progress model.
        mrk::answer_real(guest_data_tables_table(), data_tables::LOCAL_PROFILE);
        mrk::answer_real(guest_data_progress_table(), data_progress::PROFILE);
        // The name lookup of the 50-byte table: with no table planted it
        // answers the first record's place, never 0.
        mrk::answer_real(guest_data_tables_table(), data_tables::TABLE50_HALF);
        answer_nid(0xA089ECA4, [](const Call& c) { // sceKernelMemset
            for (uint32_t i = 0; i < c.args[2]; ++i) psp_write8(c.args[0] + i, c.args[1]);
            return c.args[0];
        });
        g_items = planted_item;
        // The category sort keeps every item where it was.
        answer(scenes::ITEM_LIST_RESORT, [](const Call& c) { return c.args[2]; });
        answer(scenes::ITEM_LIST_AT, [](const Call& c) { return g_items(c.args[1], (int32_t)c.args[2]); });
        answer(scenes::GROUPED_ITEM_AT, [](const Call& c) { return g_items(c.args[1], (int32_t)c.args[2]); });
        kit::fill(kScreen, SC0_SIZE, 0);
        wr32(kScreen + ui_screens::menu_screen::LAYERS, kMgr);
        wr32(kScreen + ui_screens::menu_screen::PAGE, kPage);
        wr32(kScreen + SC0_STEP_CD, 0xFFFFFFFFu);
        wr32(kScreen + SC0_REFRESH_CD, 0xFFFFFFFFu);
        wr16(kScreen + SC0_STOP_CD, 0xFFFF);
        wr32(shell::globals::CURRENT_SCENE, kScene);
        wr32(kScene + scenes::layered_scene::LISTS, kCatSet);
        wr32(kScene + scenes::layered_scene::GROUPED, kGrpSet);
        wr16(kCatSet + scenes::item_list_set::COUNT_LIST2, 5);
        // The value maps' tables: three-digit key 100x + 10y + z reaches arm
        // 9x + 3y + z (returns that number, but arm 2 keeps v0 = 2); two-digit
        // key 10x + y arm 3 + x + y (returns 3 + x + y).
        for (uint32_t tables : {0xE8858u, 0xE89D8u}) {
            const uint32_t arms3 = tables == 0xE8858u ? SC0_ARMS3_A : SC0_ARMS3_B;
            const uint32_t arms2 = tables == 0xE8858u ? SC0_ARMS2_A : SC0_ARMS2_B;
            for (uint32_t t = 0; t < 3; ++t)
                for (uint32_t j = 0; j < 23; ++j)
                    kit::plant32(tables + 0x60 * t + 4 * j, {arms3 + 8 * ((9 * t + 3 * (j / 10) + j % 10) % 27)});
            for (uint32_t j = 0; j < 23; ++j) kit::plant32(tables + 0x120 + 4 * j, {arms2 + 8 * (3 + (j / 10 + j % 10) % 6)});
        }
        for (uint32_t t = 0; t < kTabs; ++t)
            for (uint32_t i = 0; i < kPerTab; ++i) {
                const uint32_t it = item(t, i), d = data(t, i);
                kit::plant32(it, {0, d, kTexts + 0x10 * (t * kPerTab + i)});
                kit::plant32(d + 4, {key(t, i)});
            }
    }
    void TearDown() override { g_items = nullptr; }
};

} // namespace s0k
