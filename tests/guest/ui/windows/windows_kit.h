// Shared set-up of the menu page and message window tests: the real
// run-time library and inline helpers, this directory, and recording fakes
// for the layer manager, the resource cache, the text engine, the heap, the
// sound cue, the flow controller and the list-source releases.
#pragma once

#include "guest/register.h"
#include "guest/ui/windows/windows.h"
#include "guest_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/flow/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/text/exports.h"

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace win {

constexpr uint32_t kPage = 0x08800000;
constexpr uint32_t kManager = 0x08810000;
constexpr uint32_t kLayer = 0x08818000;
constexpr uint32_t kWindow = 0x08820000;
constexpr uint32_t kNodes = 0x08840000;  // nodes the fake layer manager makes
constexpr uint32_t kObjects = 0x08860000; // parts, text objects, resources the tests plant
constexpr uint32_t kHeap = 0x08900000;   // operator new
constexpr uint32_t kNidMemset = 0xA089ECA4;

struct Call {
    uint32_t addr;
    std::array<uint32_t, 8> args;
    float f12, f13;
    std::array<float, 3> vec{}; // the vector a text attribute setter was given
};

inline std::vector<Call> g_log;
inline std::map<uint32_t, uint32_t> g_settled;  // element id -> settle answer (default 1)
inline std::map<uint32_t, uint32_t> g_ended;    // element id -> animation ended (default 1)
inline std::map<std::pair<uint32_t, uint32_t>, uint32_t> g_parts; // (focused node, key) -> part
inline std::map<uint32_t, uint32_t> g_resources;                  // key -> resource
inline std::map<std::pair<uint32_t, uint32_t>, uint32_t> g_entries; // (resource, key) -> text object
inline uint32_t g_loading = 0, g_cache_busy = 0;
inline uint32_t g_focused = 0;
inline uint32_t g_next_node = kNodes, g_next_object = kObjects, g_heap_next = kHeap;
inline std::map<uint32_t, uint32_t> g_adopted; // name hash of a nested display object -> its UiObject

inline std::vector<uint32_t> callees() {
    std::vector<uint32_t> out;
    for (const Call& c : g_log) out.push_back(c.addr);
    return out;
}
inline std::vector<Call> calls_to(uint32_t addr) {
    std::vector<Call> out;
    for (const Call& c : g_log)
        if (c.addr == addr) out.push_back(c);
    return out;
}
inline size_t count(uint32_t addr) { return calls_to(addr).size(); }

inline uint32_t w32(uint32_t at) { return psp_read32(at); }
inline uint32_t h16(uint32_t at) { return psp_read16(at); }
inline float f32(uint32_t at) { return psp_read_f32(at); }

inline const Call& log_call(uint32_t addr) {
    Call c{addr, {}, psp_cpu.fpr[12], psp_cpu.fpr[13]};
    for (size_t i = 0; i < 8; ++i) c.args[i] = psp_cpu.gpr[kit::kArgRegs[i]];
    g_log.push_back(c);
    return g_log.back();
}

// A fake that records its call, computes v0 and then leaves the argument
// registers holding junk, since no caller may rely on them.
inline void answer(uint32_t addr, std::function<uint32_t(const Call&)> fn) {
    kit::fake(addr, 0, [addr, fn] {
        const Call c = log_call(addr);
        const uint32_t v0 = fn ? fn(c) : 0;
        for (int reg : {PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1, PSP_T2, PSP_T3})
            psp_cpu.gpr[reg] = 0xDEAD0000u + (uint32_t)reg;
        psp_cpu.fpr[12] = -7.0f;
        psp_cpu.gpr[PSP_V0] = v0;
    });
}
inline void record(uint32_t addr) { answer(addr, nullptr); }
// The owner's real entry, its calls recorded like a fake's.
inline void record_real(const GuestTable& table, uint32_t addr) {
    const psp_fn real = kit::real_fn(table, addr);
    kit::fake(addr, 0, [addr, real] {
        log_call(addr);
        real();
    });
}

inline uint32_t new_object(uint32_t size) {
    const uint32_t at = g_next_object;
    g_next_object += (size + 15) & ~15u;
    kit::fill(at, size, 0);
    return at;
}

// A part record as the box reader reads it.
struct PartBox {
    int16_t left, top, right, bottom; // in 1/16 units
    int32_t depth;
    float scale_x, scale_y;
    uint32_t colour; // bytes 0 and 2 exchanged by the reader
};
inline uint32_t plant_part(const PartBox& b) {
    const uint32_t p = new_object(0x140);
    psp_write16(p + 0x76, (uint16_t)b.left);
    psp_write16(p + 0x78, (uint16_t)b.top);
    psp_write16(p + 0x82, (uint16_t)b.right);
    psp_write16(p + 0x7C, (uint16_t)b.bottom);
    psp_write32(p + 0x12C, (uint32_t)b.depth);
    psp_write_f32(p + 0x00, b.scale_x);
    psp_write_f32(p + 0x14, b.scale_y);
    psp_write32(p + 0x70, b.colour);
    return p;
}
// A display object named `name` nested in a part entry, as the part search finds it.
inline uint32_t plant_nested(uint32_t part, const std::string& name) {
    const uint32_t d = new_object(0x200), text = new_object((uint32_t)name.size() + 1);
    kit::plant_str(text, name);
    psp_write32(d + gfx_display::display_object::ANIM_REC, text);
    psp_write32(part + gfx_display::child_element::NESTED, d);
    return d;
}
// The six decoration parts (keys 0x21E..0x223) of a choice button's node,
// each with a display object of its own name nested, or none when `bare`.
inline void plant_decorations(uint32_t node, bool bare = false) {
    for (uint32_t id = 0x1E; id <= 0x23; ++id) {
        const uint32_t part = plant_part({});
        if (!bare) plant_nested(part, "DECO" + std::to_string(node) + "_" + std::to_string(id));
        g_parts[{node, 0x200 + id}] = part;
    }
}
// A text object with a laid-out width, pages and a typing counter.
inline uint32_t plant_text(float width = 0.0f, uint8_t pages = 1, uint8_t page = 0, uint16_t typing = 0) {
    const uint32_t t = new_object(0xB4);
    psp_write_f32(t + 0x84, width);
    psp_write8(t + 0x6A, pages);
    psp_write8(t + 0x6B, page);
    psp_write16(t + 0x6E, typing);
    return t;
}

inline void install_fakes() {
    kit::fake_nid(kNidMemset, 0, [] {
        const uint32_t dst = psp_cpu.gpr[PSP_A0], n = psp_cpu.gpr[PSP_A2];
        for (uint32_t i = 0; i < n; ++i) psp_write8(dst + i, psp_cpu.gpr[PSP_A1]);
        psp_cpu.gpr[PSP_V0] = dst;
    });
    answer(shell::OPERATOR_NEW, [](const Call& c) {
        const uint32_t at = g_heap_next;
        g_heap_next += (c.args[0] + 15) & ~15u;
        return at;
    });
    for (uint32_t a : {shell::OPERATOR_DELETE, sys::HEAP_DELETE, sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA,
                       data_tables::RELEASE_ALL_ARCHIVES,
                       flow::DISPATCH, audio_sound::PLAY_SYSTEM_SOUND, ui_list_sources::SOURCE0_RELEASE,
                       ui_list_sources::SOURCE5_RELEASE, ui_list_sources::SOURCE1_RELEASE,
                       ui_list_sources::SOURCE2_RELEASE, ui_list_sources::SOURCE3_RELEASE,
                       ui_list_sources::SOURCE4_RELEASE, ui_dialogs::DISCARD_TEXT_OBJECT,
                       ui_dialogs::PLACE_TEXT_BY_NAME,
                       ui_text::APPLY, ui_text::CENTRE_X, ui_text::SET_COLOUR,
                       ui_layers::UPDATE, ui_layers::SET_FLOW_KEY, ui_layers::BIND_ELEMENT,
                       ui_layers::BIND_ELEMENT_BY_INDEX, ui_layers::RESTART_ELEMENT, ui_layers::RESTART_CURRENT,
                       ui_layers::SET_CURRENT_PRIORITY,
                       ui_layers::SET_CURRENT_SHOWN, ui_layers::SET_CURRENT_OFFSET, ui_layers::ADD_CURRENT_OFFSET_X,
                       ui_layers::SET_CURRENT_SCALE, ui_layers::SCALE_CURRENT_X, ui_layers::RESTART_CURRENT_ANIMATION,
                       ui_layers::FIGURE_A_LOOP,
                       ui_layers::FIGURE_B_LOOP})
        record(a);
    for (uint32_t a : {ui_text::SET_POSITION, ui_text::SET_OFFSET, ui_text::SET_SCALE})
        answer(a, [](const Call& c) {
            for (uint32_t i = 0; i < 3; ++i) g_log.back().vec[i] = psp_read_f32(c.args[1] + 4 * i);
            return 0u;
        });
    answer(ui_layers::FOCUS, [](const Call& c) { return g_focused = c.args[1], 0u; });
    for (uint32_t a : {ui_layers::CREATE_ATTACHED, ui_layers::CREATE_IN_LAYER})
        answer(a, [](const Call&) {
            const uint32_t node = g_next_node;
            g_next_node += 0x40;
            return node;
        });
    answer(ui_layers::LOADING, [](const Call&) { return g_loading > 0 ? (--g_loading, 1u) : 0u; });
    answer(ui_dialogs::CACHE_LOADING, [](const Call&) { return g_cache_busy > 0 ? (--g_cache_busy, 1u) : 0u; });
    answer(ui_layers::ELEMENT_SETTLED, [](const Call& c) {
        const auto it = g_settled.find(c.args[1]);
        return it == g_settled.end() ? 1u : it->second;
    });
    answer(ui_layers::ELEMENT_AT_END, [](const Call& c) {
        const auto it = g_ended.find(c.args[1]);
        return it == g_ended.end() ? 1u : it->second;
    });
    answer(ui_layers::FIND_PART_ENTRY, [](const Call& c) {
        const auto it = g_parts.find({g_focused, c.args[1] & 0xFFFF});
        return it == g_parts.end() ? 0u : it->second;
    });
    // The UiObject of the display object nested in a part entry: none
    // without one (or without its name), else one per name, made on first use.
    answer(ui_layers::ADOPT_PART_OBJECT, [](const Call& c) {
        const uint32_t d = c.args[1] ? psp_read32(c.args[1] + gfx_display::child_element::NESTED) : 0;
        const uint32_t name = d ? psp_read32(d + gfx_display::display_object::ANIM_REC) : 0;
        if (name == 0) return 0u;
        uint32_t& object = g_adopted[kit::name_hash(kit::str(name))];
        if (object == 0) object = new_object(0x28);
        psp_write32(object + 0x0C, d);
        return object;
    });
    // The display object of a UiObject and the box reader (which also hides
    // the part entry) read only their arguments' records: the real ones run.
    for (uint32_t a : {ui_layers::OBJECT_DISPLAY_OBJECT, ui_layers::PART_PLACEMENT})
        record_real(guest_ui_layers_table(), a);
    answer(ui_dialogs::CACHE_FIND_FONT, [](const Call& c) {
        const auto it = g_resources.find(c.args[1]);
        return c.args[1] == 0 || it == g_resources.end() ? 0u : it->second;
    });
    answer(ui_dialogs::FIND_TEXT_OBJECT, [](const Call& c) {
        const auto it = g_entries.find({c.args[0], c.args[1]});
        return it == g_entries.end() ? 0u : it->second;
    });
    // The text engine's small queries and setters run as they are: they
    // touch only the text object and its element list.
    for (uint32_t a : {ui_text::REVEALING, ui_text::ON_LAST_PAGE, ui_text::REQUEST_ADVANCE, ui_text::START_REVEAL,
                       ui_text::SET_REVEAL_SPEED})
        record_real(guest_ui_text_table(), a);
}

inline void setup() {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    g_log.clear();
    g_settled.clear();
    g_ended.clear();
    g_parts.clear();
    g_resources.clear();
    g_entries.clear();
    g_loading = g_cache_busy = 0;
    g_focused = 0;
    g_next_node = kNodes;
    g_next_object = kObjects;
    g_heap_next = kHeap;
    g_adopted.clear();
    for (GuestTable t : {guest_crt_table(), guest_inline_table(), guest_ui_windows_table()})
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    install_fakes();
}

// A call through the dispatcher: callee-saved registers come back and no
// unwind is left behind.
inline uint32_t call(uint32_t address, std::initializer_list<uint32_t> args = {}) {
    for (int r = PSP_S0; r <= PSP_S7; ++r) psp_cpu.gpr[r] = 0x5A000000u + (uint32_t)r;
    psp_cpu.gpr[PSP_FP] = 0x5A0000FFu;
    for (int f = 20; f < 32; ++f) psp_cpu.fpr[f] = 100.0f + (float)f;
    const kit::Preserved before = kit::preserved();
    const uint32_t v0 = kit::call(address, args);
    EXPECT_TRUE(kit::preserved() == before) << std::hex << address;
    EXPECT_EQ(psp_cpu.unwind, 0u);
    return v0;
}

// The page's layer manager with one layer whose current element is `current`.
inline void plant_manager(uint32_t current) {
    kit::fill(kManager, 0x301C, 0);
    kit::fill(kLayer, 0xC80, 0);
    psp_write32(kManager + ui_layers::ui_layer_manager::LAYERS, kLayer);
    psp_write16(kManager + ui_layers::ui_layer_manager::CURRENT, 0);
    psp_write32(kLayer + ui_layers::ui_layer::CURRENT, current);
}

// A node whose display object has a draw priority.
inline uint32_t plant_node(uint32_t priority) {
    const uint32_t node = new_object(0x28), object = new_object(0x200);
    psp_write32(node + 0x0C, object);
    psp_write32(object + gfx_display::display_object::LAYER, priority);
    return node;
}

} // namespace win
