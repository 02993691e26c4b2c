// Shared set-up of the screens tests: a menu page in guest memory, a fake
// heap with an arena stack and failing allocations, a fake layer manager
// that answers part records and layer values from tables (its box reader
// the real one, over planted part entries), fake
// text-engine and resource-cache calls, and sceKernelMemset by NID; every
// call is recorded with its arguments.
#pragma once

#include "guest/register.h"
#include "guest/ui/screens/screens.h"
#include "guest/recording_kit.h"
#include "guest_kit.h"
#include "guest/flow/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/text/exports.h"
#include "guest/ui/windows/exports.h"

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
    fake_heap({sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA, sys::HEAP_ALLOC, 1, 0xFFFF});
    answer(sys::HEAP_DELETE, [](const Call& c) { g_freed.push_back(c.args[1]); return 0u; });
    answer(ui_layers::OBJECT_PART_ENTRY, [](const Call& c) {
        auto it = g_parts.find({c.args[1], (int32_t)c.args[2]});
        return it == g_parts.end() ? 0u : it->second;
    });
    // The box reader is the layer manager's own: it reads only the part
    // entry (and marks it hidden), so it runs over the entry bind() plants.
    kit::fake(ui_layers::PART_PLACEMENT, 0,
              [real = kit::real_fn(guest_ui_layers_table(), ui_layers::PART_PLACEMENT)] {
                  record(ui_layers::PART_PLACEMENT);
                  real();
              });
    answer(ui_layers::OBJECT_DEPTH_BASE, [](const Call& c) {
        auto it = g_layer_values.find(c.args[1]);
        return it == g_layer_values.end() ? 1u : it->second;
    });
    answer(ui_layers::CURRENT_PART_INDEX, [](const Call&) { return g_lookup_result; });
    answer(ui_layers::PART_POSITION, [](const Call& c) {
        psp_write16(c.args[1], (uint16_t)g_part_position[0]);
        psp_write16(c.args[1] + 2, (uint16_t)g_part_position[1]);
        return 0u;
    });
    for (uint32_t a : {ui_layers::CREATE_IN_LAYER, ui_layers::FOCUS, ui_layers::RESTART_CURRENT,
                       ui_layers::HIDE_AND_REWIND_CURRENT,
                       ui_layers::SET_CURRENT_OFFSET, ui_windows::PAGE_CLOSE_SCREEN, ui_windows::PAGE_RELEASE_ITEMS,
                       flow::DISPATCH,
                       ui_dialogs::DISCARD_TEXT_OBJECT, ui_dialogs::PLACE_TEXT_BY_NAME, ui_dialogs::PLACE_TEXT,
                       ui_text::SET_SHOWN,
                       ui_text::HIDE_UNTIL_SHOWN, ui_text::APPLY, ui_text::CENTRE_X, ui_text::CENTRE_Y,
                       ui_text::ALIGN_RIGHT, ui_text::SET_CLIP, ui_text::SET_POSITION, ui_text::SET_SCALE,
                       ui_text::SET_COLOUR,
                       ui_text::SET_DISPLAY_SWITCH, ui_text::SCROLL_RIGHT_ALIGNED, ui_text::SCROLL_LEFT_ALIGNED,
                       ui_text::SCROLL_CENTRED})
        quiet(a);
    answer(ui_dialogs::CACHE_FIND_FONT, [](const Call&) { return g_resource; });
    answer(ui_dialogs::FIND_TEXT_OBJECT, [](const Call& c) { return g_find_object ? g_find_object(c.args[1]) : 0u; });
    rk::fake_memset(kNidMemset);
}

// A page as its initialisation leaves it (with marker bytes in the tables),
// bound to the layer manager, in arena `arena`.
inline void make_page(uint32_t arena) {
    kit::fill(kPage, 0x6E8, 0);
    kit::fill(kPage + ui_windows::menu_page::ITEMS, 480, 0xEE);
    psp_write16(kPage + ui_windows::menu_page::ARENA, arena);
    psp_write32(kPage + ui_windows::menu_page::MANAGER, kLm);
}

inline void setup() {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    g_log.clear();
    heap_reset();
    g_freed.clear();
    g_parts.clear();
    g_layer_values.clear();
    g_lookup_result = 0;
    g_part_position = {};
    g_resource = kResource;
    g_find_object = [](uint32_t key) { return text_object(key & 0xFF); };
    for (const GuestTable& t : {guest_ui_screens_table(), guest_inline_table()})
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
inline uint32_t item(uint32_t i) { return w(kPage + ui_windows::menu_page::ITEMS + 4 * i); }
inline uint32_t anchor(uint32_t k) { return w(kPage + ui_windows::menu_page::ANCHORS + 4 * k); }

// Anchor k bound to `element` with part id `part`, whose entry `entry` (a
// child element, 0x130 bytes) gives the rectangle {x, y, depth, sx, sy,
// width, height} (whole numbers but the scales) and colour: corners in
// sixteenths, the layer word, the matrix scales and the colour with red and
// blue the other way round, as the display objects keep them.
inline void bind(uint32_t k, uint32_t element, int16_t part, uint32_t entry, std::array<float, 7> rect,
                 uint32_t colour) {
    namespace ce = gfx_display::child_element;
    psp_write32(anchor(k) + ANCHOR_ELEMENT, element);
    psp_write16(anchor(k) + ANCHOR_PART, (uint16_t)part);
    g_parts[{element, part}] = entry;
    kit::fill(entry, 0x130, 0);
    const int16_t x0 = (int16_t)(rect[0] * 16), y0 = (int16_t)(rect[1] * 16);
    const int16_t x1 = (int16_t)((rect[0] + rect[5]) * 16), y1 = (int16_t)((rect[1] + rect[6]) * 16);
    kit::plant16(entry + ce::CORNERS, {(uint16_t)x0, (uint16_t)y0, (uint16_t)x0, (uint16_t)y1, (uint16_t)x1,
                                       (uint16_t)y1, (uint16_t)x1, (uint16_t)y0});
    psp_write32(entry + ce::LAYER, (uint32_t)(int32_t)rect[2]);
    psp_write_f32(entry + ce::MATRIX, rect[3]);
    psp_write_f32(entry + ce::MATRIX_SCALE_Y, rect[4]);
    psp_write32(entry + ce::COLOUR, (colour & 0xFF00FF00) | (colour & 0xFF) << 16 | (colour >> 16 & 0xFF));
}

} // namespace scr
