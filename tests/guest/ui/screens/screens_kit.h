// Shared set-up of the screens tests: a menu page in guest memory, a fake
// heap with an arena stack and failing allocations, a fake layer manager
// that answers part records, rectangles and layer values from tables, fake
// text-engine and resource-cache calls, and sceKernelMemset by NID; every
// call is recorded with its arguments.
#pragma once

#include "guest/register.h"
#include "guest/ui/screens/screens.h"
#include "guest/recording_kit.h"
#include "guest_kit.h"

#include <array>
#include <functional>
#include <map>
#include <vector>

namespace scr {

using namespace rk;

constexpr uint32_t kPage = 0x08800000;
constexpr uint32_t kLm = 0x08810000;   // the page's layer manager
constexpr uint32_t kNidMemset = 0xA089ECA4;
constexpr uint32_t kResource = 0x08840000;  // the text-layout resource
constexpr uint32_t kTextBase = 0x08850000;  // text objects: kTextBase + 0x100 * n

inline std::vector<uint32_t> g_freed;
// The layer manager's answers.
inline std::map<std::pair<uint32_t, int32_t>, uint32_t> g_parts;  // (element, part id) -> part entry
inline std::map<uint32_t, std::array<uint32_t, 8>> g_rects;       // part entry -> rectangle record
inline std::map<uint32_t, uint32_t> g_layer_values;              // element -> layer value
inline uint32_t g_lookup_result = 0;                              // part lookup answer
inline std::array<int16_t, 2> g_part_position{};                 // integer part position
// The resource cache's answers.
inline uint32_t g_resource = kResource;
inline std::function<uint32_t(uint32_t key)> g_find_object;

// Call n of those to `addr` (negative: from the end); a missing call fails
// the test and reads as a call with no arguments.
inline Call nth(uint32_t addr, int n) {
    const std::vector<Call> all = calls_to(addr);
    const int at = n < 0 ? (int)all.size() + n : n;
    if (at < 0 || at >= (int)all.size()) {
        ADD_FAILURE() << "no call " << n << " to 0x" << std::hex << addr;
        return Call{};
    }
    return all[(size_t)at];
}
inline void quiet(uint32_t addr) {
    answer(addr, [](const Call&) { return 0u; });
}

inline uint32_t text_object(uint32_t n) { return kTextBase + 0x100 * n; }

inline void install_fakes() {
    fake_heap({SCR_ARENA_ENTER, SCR_ARENA_LEAVE, SCR_ALLOC, 1, 0xFFFF});
    answer(SCR_FREE, [](const Call& c) { g_freed.push_back(c.args[1]); return 0u; });
    answer(SCR_LM_PART_RECORD, [](const Call& c) {
        auto it = g_parts.find({c.args[1], (int32_t)c.args[2]});
        return it == g_parts.end() ? 0u : it->second;
    });
    answer(SCR_LM_PART_RECT, [](const Call& c) {
        auto it = g_rects.find(c.args[2]);
        std::array<uint32_t, 8> rec{0, 0, 0, 0, 0, 0, 0, 0xFF000000};
        if (it != g_rects.end()) rec = it->second;
        for (uint32_t w = 0; w < 8; ++w) psp_write32(c.args[1] + 4 * w, rec[w]);
        return 0u;
    });
    answer(SCR_LM_LAYER_VALUE, [](const Call& c) {
        auto it = g_layer_values.find(c.args[1]);
        return it == g_layer_values.end() ? 1u : it->second;
    });
    answer(SCR_LM_PART_LOOKUP, [](const Call&) { return g_lookup_result; });
    answer(SCR_LM_PART_POSITION, [](const Call& c) {
        psp_write16(c.args[1], (uint16_t)g_part_position[0]);
        psp_write16(c.args[1] + 2, (uint16_t)g_part_position[1]);
        return 0u;
    });
    for (uint32_t a : {SCR_LM_PART_ELEMENT, SCR_LM_MAKE_CURRENT, SCR_LM_SET_STATE, SCR_LM_RESET_CURRENT,
                       SCR_LM_SET_POSITION, SCR_PAGE_CLOSE, SCR_PAGE_RELEASE_TABLES, SCR_FLOW_DISPATCH,
                       SCR_RES_REMOVE_OBJECT, SCR_DRAW_TEXT, SCR_DRAW_STRING, SCR_TEXT_SHOW,
                       SCR_TEXT_HIDE_UNTIL_SHOWN, SCR_TEXT_APPLY, SCR_TEXT_CENTRE_X, SCR_TEXT_CENTRE_Y,
                       SCR_TEXT_ALIGN_RIGHT, SCR_TEXT_BOX, SCR_TEXT_POSITION, SCR_TEXT_SCALE, SCR_TEXT_COLOUR,
                       SCR_TEXT_FLAG10, SCR_TEXT_SCROLL, SCR_TEXT_SCROLL_B, SCR_TEXT_SCROLL_C})
        quiet(a);
    answer(SCR_CACHE_FIND, [](const Call&) { return g_resource; });
    answer(SCR_RES_FIND_OBJECT, [](const Call& c) { return g_find_object ? g_find_object(c.args[1]) : 0u; });
    rk::fake_memset(kNidMemset);
}

// A page as its initialisation leaves it (with marker bytes in the tables),
// bound to the layer manager, in arena `arena`.
inline void make_page(uint32_t arena) {
    kit::fill(kPage, 0x6E8, 0);
    kit::fill(kPage + PAGE_ITEMS, 480, 0xEE);
    psp_write16(kPage + PAGE_ARENA, arena);
    psp_write32(kPage + PAGE_LAYERS, kLm);
}

inline void setup() {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    g_log.clear();
    heap_reset();
    g_freed.clear();
    g_parts.clear();
    g_rects.clear();
    g_layer_values.clear();
    g_lookup_result = 0;
    g_part_position = {};
    g_resource = kResource;
    g_find_object = [](uint32_t key) { return text_object(key & 0xFF); };
    const GuestTable t = guest_ui_screens_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    install_fakes();
    make_page(0xFFFF);
}

inline uint32_t w(uint32_t at) { return psp_read32(at); }
inline uint32_t h(uint32_t at) { return psp_read16(at); }
inline float f(uint32_t at) { return psp_read_f32(at); }
inline uint32_t fw(float v) { return psp_f2u(v); }

// The page's tables through the set-up, then the log cleared.
inline void tables(int items, int anchors) {
    call(0x4386C, {kPage, (uint32_t)items, (uint32_t)anchors});
    g_log.clear();
}
inline uint32_t item(uint32_t i) { return w(kPage + PAGE_ITEMS + 4 * i); }
inline uint32_t anchor(uint32_t k) { return w(kPage + PAGE_ANCHORS + 4 * k); }

// Anchor k bound to `element` with part id `part`, whose entry `entry` has
// the rectangle {x, y, depth, sx, sy, width, height} and colour.
inline void bind(uint32_t k, uint32_t element, int16_t part, uint32_t entry, std::array<float, 7> rect,
                 uint32_t colour) {
    psp_write32(anchor(k) + ANCHOR_ELEMENT, element);
    psp_write16(anchor(k) + ANCHOR_PART, (uint16_t)part);
    g_parts[{element, part}] = entry;
    std::array<uint32_t, 8> rec{};
    for (int i = 0; i < 7; ++i) rec[i] = psp_f2u(rect[i]);
    rec[7] = colour;
    g_rects[entry] = rec;
}

} // namespace scr
