// Shared set-up of the menu screen 5 tests: a screen object, its page and
// layer manager in guest memory, a record table of synthetic 436-byte
// records, progress flags and level bytes, and recording fakes for every
// callee outside the directory (parts answer fresh addresses, the random
// draw and the layer tests answer from scripts).
#pragma once

#include "guest/menus/screen5/screen5.h"
#include "guest/recording_kit.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/flow/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

#include <deque>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

namespace s5 {

using namespace rk;

constexpr uint32_t kObj = 0x08800000;
constexpr uint32_t kPage = 0x08810000;
constexpr uint32_t kUi = 0x08820000;
constexpr uint32_t kRecords = 0x08900000;
constexpr uint32_t kPartBase = 0x08A00000;
constexpr uint32_t kScene = 0x08830000;
constexpr uint32_t kSceneTable = 0x00F10000;
constexpr uint32_t kScenePackage = 0x00F10100; // the scene's package routine
constexpr uint32_t kNidMemset = 0xA089ECA4;

// One created part: its name, tag (0 for top-level parts), instance, address.
struct Part {
    uint32_t name, tag, instance, addr;
};

inline std::vector<Part> g_parts;
inline std::set<uint32_t> g_flags;          // progress flags that are set
inline std::deque<uint32_t> g_random;       // scripted random draws (default: the low bound)
inline uint32_t g_base_mode = 1;
inline uint32_t g_loading = 0;
inline uint32_t g_slot_active = 0, g_row_active = 0;
inline std::function<uint32_t(uint32_t)> g_shown;   // element -> shown
inline uint32_t g_part_shown = 1;
inline std::function<uint32_t(uint32_t)> g_at_end;  // element -> animation at its end
inline std::vector<uint32_t> g_scene_answers;       // package routine answers, in turn
// The layer manager's current part as creation and focus leave it, and
// every binding: element id -> {part, animation, option bit 0, bit 1}.
struct Bind {
    uint32_t part, anim, bit0, bit1;
};
inline uint32_t g_current = 0;
inline std::function<void()> g_on_exit; // what the screen exit does besides recording
inline std::vector<std::pair<uint32_t, Bind>> g_binds;
inline std::vector<std::pair<uint32_t, uint32_t>> g_priorities; // {part, priority}

inline uint32_t rec(uint32_t i) { return kRecords + data_tables::table436_record::SIZE * i; }
inline uint32_t w(uint32_t a) { return psp_read32(a); }
inline uint32_t h(uint32_t a) { return psp_read16(a); }
inline int32_t sh(uint32_t a) { return (int16_t)psp_read16(a); }
inline uint32_t b(uint32_t a) { return psp_read8(a); }

// A record table of `count` records, all with group 4 (not listed) and eligible in both modes.
inline void records(uint32_t count) {
    psp_write32(data_tables::globals::GAME_DATABASE + data_tables::game_database::T436, kRecords);
    psp_write32(data_tables::globals::T436_COUNT, count);
    kit::fill(kRecords, data_tables::table436_record::SIZE * count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        psp_write32(rec(i) + data_tables::table436_record::GROUP, 4);
        psp_write32(rec(i) + data_tables::table436_record::ELIGIBLE_BASE, 1);
        psp_write32(rec(i) + data_tables::table436_record::ELIGIBLE_OTHER, 1);
        psp_write32(rec(i) + data_tables::table436_record::TITLE, 0x7000 + i);
        psp_write32(rec(i) + data_tables::table436_record::INFO, 0x8000 + i);
    }
}
inline void record(uint32_t i, int32_t group, uint32_t unlock = 0, uint32_t base = 1, uint32_t other = 1) {
    psp_write32(rec(i) + data_tables::table436_record::GROUP, (uint32_t)group);
    psp_write32(rec(i) + data_tables::table436_record::NEEDS_UNLOCK, unlock);
    psp_write32(rec(i) + data_tables::table436_record::ELIGIBLE_BASE, base);
    psp_write32(rec(i) + data_tables::table436_record::ELIGIBLE_OTHER, other);
}
inline void level(uint32_t i, int8_t v) { psp_write8(data_progress::globals::ITEM_VALUES + i, (uint8_t)v); }

// Candidate list (g, n) as given.
inline void list(uint32_t g, uint32_t n, std::initializer_list<uint16_t> entries) {
    uint32_t k = 0;
    for (uint16_t e : entries) psp_write16(ms5_list(kObj, g, n) + 2 * k++, e);
    psp_write16(ms5_count_at(kObj, g, n), (uint32_t)entries.size());
}
inline std::vector<uint16_t> list_of(uint32_t g, uint32_t n) {
    std::vector<uint16_t> out;
    for (uint32_t k = 0; k < h(ms5_count_at(kObj, g, n)); ++k) out.push_back((uint16_t)h(ms5_list(kObj, g, n) + 2 * k));
    return out;
}

// The part created with that name, tag and instance (0 when none).
inline uint32_t part_of(uint32_t name, uint32_t tag, uint32_t instance) {
    for (const Part& p : g_parts)
        if (p.name == name && p.tag == tag && p.instance == instance) return p.addr;
    ADD_FAILURE() << "no part " << std::hex << name << " tag " << tag << " instance " << instance;
    return 0;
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
// The element ids restarted, in order.
inline std::vector<uint32_t> restarted() {
    std::vector<uint32_t> out;
    for (const Call& c : calls_to(ui_layers::RESTART_ELEMENT)) out.push_back(c.args[1]);
    return out;
}
inline std::vector<uint32_t> cues() {
    std::vector<uint32_t> out;
    for (const Call& c : calls_to(audio_sound::PLAY_SYSTEM_SOUND)) out.push_back(c.args[1]);
    return out;
}

inline void quiet(uint32_t addr) {
    answer(addr, [](const Call&) { return 0u; });
}

inline void install_fakes() {
    auto make_part = [](uint32_t name, uint32_t tag, uint32_t instance) {
        const uint32_t addr = kPartBase + 0x40 * (uint32_t)g_parts.size();
        g_parts.push_back({name, tag, instance, addr});
        return addr;
    };
    answer(ui_layers::CREATE_IN_LAYER,
           [make_part](const Call& c) { return g_current = make_part(c.args[2], 0, c.args[3]); });
    answer(ui_layers::FOCUS, [](const Call& c) { g_current = c.args[1]; return 0u; });
    answer(ui_layers::SET_CURRENT_PRIORITY,
           [](const Call& c) { g_priorities.push_back({g_current, c.args[1]}); return 0u; });
    answer(ui_layers::BIND_ELEMENT, [](const Call& c) {
        g_binds.push_back({c.args[1], {g_current, c.args[2], c.args[3], c.args[4]}});
        return 0u;
    });
    answer(ui_layers::CREATE_ATTACHED,
           [make_part](const Call& c) { return make_part(c.args[2], c.args[1], c.args[3]); });
    answer(data_tables::TABLE436_RECORD, [](const Call &c) {
        return w(data_tables::globals::GAME_DATABASE + data_tables::game_database::T436) +
               data_tables::table436_record::SIZE * c.args[1];
    });
    answer(data_progress::TEST_FLAG, [](const Call& c) { return g_flags.count(c.args[1] & 0xFFFF) ? 1u : 0u; });
    answer(sys::RANDOM_RANGE, [](const Call& c) {
        if (g_random.empty()) return c.args[1];
        const uint32_t v = g_random.front();
        g_random.pop_front();
        return v;
    });
    answer(data_commands::MODE_IS_0_0_0, [](const Call&) { return g_base_mode; });
    answer(ui_layers::LOADING, [](const Call&) { return g_loading; });
    answer(ui_windows::CUE_PENDING, [](const Call&) { return g_slot_active; });
    answer(ui_windows::DYNAMIC_CUE_PENDING, [](const Call&) { return g_row_active; });
    answer(ui_layers::ELEMENT_SETTLED, [](const Call& c) { return g_shown ? g_shown(c.args[1]) : 0u; });
    answer(ui_layers::CURRENT_SETTLED, [](const Call&) { return g_part_shown; });
    answer(ui_layers::ELEMENT_PAST_FIRST_FRAME, [](const Call& c) { return g_at_end ? g_at_end(c.args[1]) : 0u; });
    answer(kScenePackage, rk::from_queue(g_scene_answers));
    answer(ui_screens::SCREEN_EXIT, [](const Call&) {
        if (g_on_exit) g_on_exit();
        return 0u;
    });
    rk::fake_step_helpers(inlined::STEP2_SET, inlined::STEP2_ADVANCE);
    answer(inlined::STORE_WORD, [](const Call& c) {
        psp_write32(c.args[0], c.args[1]);
        return c.args[0];
    });
    for (uint32_t a : {sys::HEAP_DELETE, ui_layers::LOAD_BUNDLE_FROM, ui_layers::LOAD_BUNDLE, ui_layers::SET_FLOW_KEY,
                       ui_layers::RESTART_ELEMENT, ui_layers::RESTART_CURRENT, ui_layers::RESTART_CURRENT_FRAME_GROUP,
                       ui_windows::CREATE_DYNAMIC_CUES,
                       ui_windows::START_DYNAMIC_CUE, ui_windows::START_CUE, ui_screens::ITEM_TABLES,
                       ui_screens::BIND_ANCHOR, ui_screens::ATTACH_ITEM,
                       ui_screens::ITEM_TEXT_BY_KEY, ui_screens::ITEM_TEXT_BY_STRING,
                       data_progress::SEED_UNLOCKED_ITEM_VALUES, flow::SCREEN5_EXIT, audio_sound::PLAY_SYSTEM_SOUND,
                       crt::PRINTF})
        quiet(a);
    rk::fake_memset(kNidMemset);
}

// The object as construction and init leave it (`ui` and `page` set, state
// 0), on a page whose layer manager is kUi; the log cleared.
inline void make_screen() {
    kit::fill(kObj, MS5_SIZE, 0xC3);
    rk::call(MS5_CTOR, {kObj});
    psp_write16(kObj + ui_screens::menu_screen::ARENA, 2);
    psp_write32(kObj + ui_screens::menu_screen::LAYERS, kUi);
    psp_write32(kObj + ui_screens::menu_screen::PAGE, kPage);
    psp_write32(kObj + SCR5_LEAVE_KIND, 0);
    psp_write32(kObj + SCR5_STEPS, 0);
    g_log.clear();
}

inline void setup() {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    g_log.clear();
    heap_reset();
    g_parts.clear();
    g_flags.clear();
    g_random.clear();
    g_base_mode = 1;
    g_loading = 0;
    g_slot_active = g_row_active = 0;
    g_shown = nullptr;
    g_part_shown = 1;
    g_at_end = nullptr;
    g_scene_answers.clear();
    g_current = 0;
    g_binds.clear();
    g_priorities.clear();
    g_on_exit = nullptr;
    const GuestTable t = guest_menus_screen5_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    install_fakes();
    // The current scene and its class table: entry 6 {adjustment 8, routine}.
    psp_write32(shell::globals::CURRENT_SCENE, kScene);
    psp_write32(kScene + 40, kSceneTable);
    psp_write16(kSceneTable + 48, 8);
    psp_write32(kSceneTable + 52, kScenePackage);
    kit::fill(kPage, 0x6E8, 0);
    psp_write32(kPage + ui_windows::menu_page::MANAGER, kUi);
    kit::fill(data_progress::globals::ITEM_VALUES, 128, 0xFF);
    records(96);
    make_screen();
}

struct Screen5 : ::testing::Test {
    void SetUp() override { setup(); }
};

} // namespace s5
