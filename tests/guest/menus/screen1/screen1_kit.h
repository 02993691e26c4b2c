// Shared set-up of the menu screen 1 tests: a constructed screen bound to a
// page and layer manager in guest memory, the game's inline helpers running
// for real, a fake heap, recording fakes of every other callee, and the
// progress flags, game-mode predicates and database answers taken from
// host tables that each case fills.
#pragma once

#include "guest/register.h"
#include "guest/menus/screen1/screen1.h"
#include "guest/recording_kit.h"
#include "guest/menus/menu_real_kit.h"
#include "guest_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/flow/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/text/exports.h"
#include "guest/ui/windows/exports.h"

#include <array>
#include <map>
#include <set>
#include <vector>

namespace s1 {

using namespace rk;

constexpr uint32_t kScreen = 0x08800000;
constexpr uint32_t kPage = 0x08810000;
constexpr uint32_t kLm = 0x08820000;
constexpr uint32_t kText = 0x08830000; // the description's text object
constexpr uint32_t kItem = 0x08831000; // page item 0
constexpr uint32_t kNodes = 0x08840000; // hand-made entries: kNodes + 0x40 * i
constexpr uint32_t kRecords = 0x08850000;
constexpr uint32_t kScene = 0x08860000, kSceneTable = 0x08861000, kSceneQuery = 0x00070000;
constexpr uint32_t kNidMemset = 0xA089ECA4;
constexpr uint32_t kPart4 = 0x08870000;

inline std::set<uint32_t> g_flags;       // progress flags that are set
inline bool g_pred[4];                   // P1..P4
inline std::map<uint32_t, uint32_t> g_db; // key -> record address for the queries
inline uint32_t g_part = 0;              // the text box's part 4
inline uint32_t g_done = 1;              // the root node reports done
inline uint32_t g_voices = 0;            // a voice still plays
inline uint32_t g_loading[5];            // bundles, sources 1..3, banks
inline std::map<uint32_t, uint32_t> g_busy; // selection record -> activity word
inline uint32_t g_next_object = 0x08900000;
inline uint32_t g_scene_source = 0;
inline std::vector<std::array<uint32_t, 4>> g_row_stack; // the stack words of each list row

inline uint32_t w4(uint32_t at) { return psp_read32(at); }
inline void quiet(uint32_t addr) {
    answer(addr, [](const Call&) { return 0u; });
}
inline std::vector<Call> of(uint32_t addr) { return calls_to(addr); }

inline void install_fakes() {
    fake_heap({sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA, sys::HEAP_ALLOC, 16, 0xFFFF});
    quiet(sys::HEAP_DELETE);
    answer(data_progress::TEST_FLAG, [](const Call& c) { return g_flags.count(c.args[1]) ? 1u : 0u; });
    answer(data_progress::CLEAR_FLAG, [](const Call& c) { g_flags.erase(c.args[1]); return 0u; });
    const uint32_t preds[4] = {data_commands::MODE_IS_1, data_commands::MODE_IS_0_3_1, data_commands::MODE_IS_0_0_1,
                               data_commands::MODE_IS_0_0_0};
    for (int k = 0; k < 4; ++k) answer(preds[k], [k](const Call&) { return g_pred[k] ? 1u : 0u; });
    for (uint32_t q : {data_tables::QUERY_RECORD, data_tables::QUERY_RECORD_SET})
        answer(q, [](const Call& c) {
            auto it = g_db.find(c.args[2]);
            psp_write32(data_tables::globals::Q_REC88, it == g_db.end() ? 0 : it->second);
            return 0u;
        });
    answer(data_tables::ENTRY_TEXT, [](const Call& c) { return 0x7000u + c.args[1]; });
    answer(sys::NAME_HASH, [](const Call& c) { return kit::name_hash(kit::str(c.args[0])); });
    // The formatter as the run-time library has it, over the label formats
    // planted at set-up.
    mrk::real_formatters();
    answer(crt::MEMSET, [](const Call& c) {
        for (uint32_t i = 0; i < c.args[2]; ++i) psp_write8(c.args[0] + i, c.args[1] & 0xFF);
        return c.args[0];
    });
    rk::fake_memset(kNidMemset);
    answer(ui_layers::OBJECT_PART_ENTRY, [](const Call&) { return g_part; });
    answer(ui_layers::PART_PLACEMENT, [](const Call& c) {
        for (uint32_t w = 0; w < 8; ++w) psp_write32(c.args[1] + 4 * w, psp_f2u(1.5f + (float)w * 10.0f));
        return 0u;
    });
    answer(ui_text::READ_BOX, [](const Call& c) {
        for (uint32_t w = 0; w < 16; ++w) psp_write32(c.args[1] + 4 * w, psp_read32(c.args[0] + 32 + 4 * w));
        return 0u;
    });
    for (uint32_t a : {ui_layers::CREATE_IN_LAYER,
                       ui_layers::CREATE_ATTACHED}) answer(a, [](const Call&) { return g_next_object += 0x100; });
    answer(ui_layers::CURRENT_SETTLED, [](const Call&) { return g_done; });
    answer(audio_sound::ANY_VOICE_SOUNDING, [](const Call&) { return g_voices; });
    const uint32_t loads[5] = {ui_layers::LOADING, ui_list_sources::SOURCE1_LOADING, ui_list_sources::SOURCE2_LOADING,
                               ui_list_sources::SOURCE3_LOADING, audio_sound::UPDATE_BANKS};
    for (int k = 0; k < 5; ++k) answer(loads[k], [k](const Call&) { return g_loading[k]; });
    answer(ui_windows::CUE_PENDING, [](const Call& c) { return g_busy.count(c.args[1]) ? g_busy[c.args[1]] : 0u; });
    answer(ui_windows::COUNTER_BUILD, [](const Call& c) {
        g_row_stack.push_back({w4(c.sp), w4(c.sp + 4), w4(c.sp + 8), w4(c.sp + 12)});
        return 0u;
    });
    answer(kSceneQuery, [](const Call&) { return g_scene_source; });
    for (uint32_t a : {ui_text::APPLY, ui_text::SET_CLIP, ui_text::SET_OFFSET, ui_text::SET_DISPLAY_SWITCH,
                       ui_layers::LOAD_BUNDLE_FROM, ui_layers::LOAD_BUNDLE,
                       ui_layers::SET_FLOW_KEY, ui_layers::BIND_ELEMENT, ui_layers::FOCUS, ui_layers::RESTART_ELEMENT,
                       ui_layers::RESTART_CURRENT, ui_layers::SET_CURRENT_PRIORITY,
                       ui_layers::HIDE_AND_REWIND_CURRENT, ui_layers::RESTART_CURRENT_FRAME_GROUP,
                       ui_windows::START_CUE, ui_windows::CREATE_DYNAMIC_CUES,
                       ui_windows::COUNTER_SET, ui_windows::COUNTER_CHANGE, ui_list_sources::SOURCE1_CREATE,
                       ui_list_sources::SOURCE1_BIND, ui_list_sources::SOURCE1_SHOW,
                       ui_list_sources::SOURCE2_CREATE, ui_list_sources::SOURCE2_BIND, ui_list_sources::SOURCE2_SHOW,
                       ui_list_sources::SOURCE3_CREATE, ui_list_sources::SOURCE3_BIND, ui_list_sources::SOURCE3_SHOW,
                       ui_screens::ITEM_TEXT_BY_KEY, ui_screens::ITEM_TEXT_BY_STRING, ui_screens::ITEM_TABLES,
                       ui_screens::BIND_ANCHOR,
                       ui_screens::ATTACH_ITEM, ui_screens::SCREEN_EXIT, data_tables::SELECT_TABLE212,
                       flow::SCREEN1_EXIT, flow::PLAY_CUE_1013, audio_sound::PLAY_SYSTEM_SOUND})
        quiet(a);
}

inline uint32_t w(uint32_t at) { return psp_read32(at); }
inline uint32_t sw(uint32_t off) { return psp_read32(kScreen + off); }
inline int32_t ss16(uint32_t off) { return (int16_t)psp_read16(kScreen + off); }

// A constructed screen bound to the page and the layer manager, list A
// active, the text box and page item 0 with its text object.
inline void setup() {
    kit::setup();
    kit::retire_fakes();
    g_log.clear();
    heap_reset();
    g_flags.clear();
    for (bool& p : g_pred) p = false;
    g_db.clear();
    g_part = 0;
    g_done = 1;
    g_voices = 0;
    for (uint32_t& l : g_loading) l = 0;
    g_busy.clear();
    g_next_object = 0x08900000;
    g_scene_source = 0;
    g_row_stack.clear();
    for (const GuestTable& t : {guest_inline_table(), guest_menus_screen1_table()})
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    install_fakes();
    kit::fill(kScreen, M1_SIZE, 0xEE);
    kit::call(0x47C58, {kScreen});
    kit::fill(kPage, 0x800, 0);
    kit::fill(kLm, 0x3100, 0);
    psp_write16(kScreen + ui_screens::menu_screen::ARENA, 0xFFFF);
    psp_write32(kScreen + ui_screens::menu_screen::LAYERS, kLm);
    psp_write32(kScreen + ui_screens::menu_screen::PAGE, kPage);
    psp_write32(kScreen + S1_ACTIVE, kScreen + S1_LIST_A);
    psp_write32(kScreen + S1_TEXT_BOX, 0x08880000);
    psp_write32(kPage + ui_windows::menu_page::ITEMS, kItem);
    psp_write32(kItem + ui_screens::screen_item::TEXT, kText);
    for (uint32_t k = 0; k < 32; ++k) psp_write_f32(kText + 32 + 4 * k, (float)k + 0.75f);
    psp_write32(kScene + 40, kSceneTable);
    psp_write32(kSceneTable + 48, 0);
    psp_write32(kSceneTable + 52, kSceneQuery);
    psp_write32(shell::globals::CURRENT_SCENE, kScene);
    // The three label formats are module data; these print "<address>:<n>"
    // so a test sees which one was used.
    for (uint32_t f : {0xE8180u, 0xE818Cu, 0xE8198u}) {
        char text[16];
        std::snprintf(text, sizeof text, "%X:%%d", f);
        kit::plant_str(f, text);
    }
    g_log.clear();
}

struct Node {
    int16_t a, b = 0, c = 0, d = 0;
    uint32_t marks = 0;
    int8_t variants = 2, variant = 0;
};
// Entries made by hand into list `list` (S1_LIST_A or S1_LIST_B); returns their addresses.
inline std::vector<uint32_t> make_list(uint32_t list, const std::vector<Node>& nodes, uint32_t base = kNodes) {
    std::vector<uint32_t> at;
    const uint32_t l = kScreen + list;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const uint32_t n = base + 0x40 * (uint32_t)i;
        kit::fill(n, ME_SIZE, 0);
        psp_write32(n + ME_PREV, i == 0 ? 0 : n - 0x40);
        psp_write32(n + ME_NEXT, i + 1 == nodes.size() ? 0 : n + 0x40);
        psp_write32(n + ME_MARKS, nodes[i].marks);
        const int16_t ids[4] = {nodes[i].a, nodes[i].b, nodes[i].c, nodes[i].d};
        for (uint32_t k = 0; k < 4; ++k) psp_write16(n + ME_IDS + 2 * k, (uint16_t)ids[k]);
        psp_write8(n + ME_VARIANTS, (uint8_t)nodes[i].variants);
        psp_write8(n + ME_VARIANT, (uint8_t)nodes[i].variant);
        at.push_back(n);
    }
    psp_write32(l + EL_HEAD, at.empty() ? 0 : at.front());
    psp_write32(l + EL_TAIL, at.empty() ? 0 : at.back());
    psp_write32(l + EL_COUNT, (uint32_t)at.size());
    psp_write32(l + EL_CURRENT, 0);
    psp_write32(l + EL_POS, 0);
    return at;
}
// The first ids of a list's entries, head to tail.
inline std::vector<int> ids_of(uint32_t list) {
    std::vector<int> out;
    for (uint32_t n = w(kScreen + list + EL_HEAD); n != 0 && out.size() < 200; n = w(n + ME_NEXT))
        out.push_back((int16_t)psp_read16(n + ME_IDS));
    return out;
}
// The cue ids played, in order.
inline std::vector<uint32_t> cues() {
    std::vector<uint32_t> out;
    for (const Call& c : g_log)
        if (c.addr == audio_sound::PLAY_SYSTEM_SOUND) out.push_back(c.args[1]);
    return out;
}

} // namespace s1
