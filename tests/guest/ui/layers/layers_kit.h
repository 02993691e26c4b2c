// Shared set-up of the layer-manager tests: the run-time library and the
// inline helpers real, firmware memset real behind a recording fake, and
// recording fakes for the heap (arenas, failing allocations, live blocks),
// the name hash, the graphics bundles, a small model of the display lists
// (a pool of display objects made from the parts of one package, with part
// entries and animation lists the tests plant), the flow controller, the
// file cache, the file manager, sprites, the resource cache and the data
// tables.
#pragma once

#include "guest/register.h"
#include "guest/ui/layers/layers.h"
#include "guest/recording_kit.h"
#include "guest_kit.h"
#include "runtime/hle/game_handlers.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/flow/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace lk {

using namespace rk;

constexpr uint32_t kDoBase = 0x09800000;    // the display-object pool, 512 bytes each
constexpr uint32_t kPackage = 0x08A00000;   // the one package every bundle holds
constexpr uint32_t kParts = kPackage + 0x100;
constexpr uint32_t kPartSize = 0x40;
constexpr uint32_t kMgr = 0x08800000;       // a manager (or window) the tests use
constexpr uint32_t kData = 0x08B00000;      // names, entries, arrays the tests plant
constexpr uint32_t kMemsetNid = 0xA089ECA4;

// The shared heap's arenas and state; this kit's allocation fake keeps the
// live blocks, so that frees are checked too.
inline std::map<uint32_t, uint32_t> g_live;            // live heap blocks and their arena
inline uint32_t g_stray_frees = 0;
// Display lists: objects of each bundle in list order.
inline std::map<uint32_t, std::vector<uint32_t>> g_lists;
inline std::set<uint32_t> g_in_use;
inline uint32_t g_pool_cap = 384;
inline uint32_t g_pool_next = 0;
// Animation lists by (display object, id) → index; ranges by index.
inline std::map<std::pair<uint32_t, uint32_t>, uint32_t> g_anim_ids;
inline std::map<uint32_t, std::pair<int16_t, int16_t>> g_ranges;
// Part entries by (display object, id) and (display object, index).
inline std::map<std::pair<uint32_t, uint32_t>, uint32_t> g_entries_by_id;
inline std::map<std::pair<uint32_t, uint32_t>, uint32_t> g_entries_by_index;
inline std::map<uint32_t, uint32_t> g_load_done;      // bundle → answer of the load step
inline uint32_t g_plant_next = kData;
// Files: cached pictures and their sizes, file requests by key.
struct Picture {
    uint32_t width, height;
};
inline std::map<uint32_t, Picture> g_cached;
struct Request {
    uint32_t status = 1;
    uint32_t data = 0x08C00000;
    std::vector<uint32_t> members;
};
inline std::map<uint32_t, Request> g_requests;
inline uint32_t g_container = 0;           // the resource cache's answer
inline uint32_t g_figure_record = 0;       // the record the data query selects

inline uint32_t w(uint32_t at) { return psp_read32(at); }
inline uint32_t h(uint32_t at) { return psp_read16(at); }
inline int32_t sh(uint32_t at) { return (int16_t)psp_read16(at); }

inline uint32_t plant_name(const std::string& s) {
    const uint32_t at = g_plant_next;
    kit::plant_str(at, s);
    g_plant_next += ((uint32_t)s.size() + 16) & ~15u;
    return at;
}
inline uint32_t plant_block(uint32_t size) {
    const uint32_t at = g_plant_next;
    kit::fill(at, size, 0);
    g_plant_next += (size + 15) & ~15u;
    return at;
}

// The package's parts by name; part i's record starts with its name.
constexpr int32_t kAllParts = INT32_MIN;
inline void parts(const std::vector<std::string>& names, int32_t count = kAllParts) {
    psp_write32(kPackage + 4, count == kAllParts ? (uint32_t)names.size() : (uint32_t)count);
    for (size_t i = 0; i < names.size(); ++i) kit::plant_str(kParts + kPartSize * (uint32_t)i, names[i]);
}

// A display object outside the pool list, named like part `name`.
inline uint32_t display(uint32_t slot) {
    const uint32_t d = kDoBase + 0x100000 + 512 * slot;
    kit::fill(d, 512, 0);
    return d;
}
// A part entry with a nested display object (or none) and a sprite (or none).
inline uint32_t entry(uint32_t nested = 0, uint32_t sprite = 0) {
    const uint32_t e = plant_block(336);
    psp_write32(e + gfx_display::child_element::NESTED, nested);
    psp_write32(e + gfx_display::child_element::SPRITE, sprite);
    return e;
}

inline uint32_t make_display(const Call& c, uint32_t part) {
    if (g_in_use.size() >= g_pool_cap) return 0u;
    const uint32_t d = kDoBase + 512 * g_pool_next++;
    kit::fill(d, 512, 0);
    psp_write32(d + gfx_display::display_object::ANIM_REC, kParts + kPartSize * part);
    psp_write16(d + 392, part);
    psp_write32(d + 396, c.addr == gfx_display::CREATE_OBJECT ? c.args[3] : c.args[5]);
    psp_write16(d + gfx_display::display_object::FLAGS, 0x4000);
    g_in_use.insert(d);
    g_lists[c.args[0]].push_back(d);
    return d;
}

inline void install_fakes() {
    fake_arenas(sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA);
    answer(sys::HEAP_ALLOC, [](const Call& c) {
        if (g_alloc_ok && !g_alloc_ok(c.args[1])) return 0u;
        const uint32_t at = g_heap_next;
        g_heap_next += (c.args[1] + 31) & ~15u;
        kit::fill(at, c.args[1], 0xA5); // a fresh block is not zero
        g_live[at] = g_arenas.empty() ? 0xFFFF : g_arenas.back();
        return at;
    });
    answer(sys::HEAP_DELETE, [](const Call& c) {
        if (c.args[1] != 0 && g_live.erase(c.args[1]) == 0) ++g_stray_frees;
        return 0u;
    });
    answer(sys::NAME_HASH, [](const Call& c) { return kit::name_hash(kit::str(c.args[0])); });
    // Bundles.
    answer(gfx_bundles::CONSTRUCT, [](const Call& c) { return c.args[0]; });
    answer(gfx_bundles::DESTROY, [](const Call&) { return 0u; });
    for (uint32_t a : {gfx_bundles::LOAD, gfx_bundles::LOAD_MEMBER, gfx_bundles::LOAD_IN_PLACE,
                       gfx_bundles::LOAD_MEMBER_IN_PLACE})
        answer(a, [](const Call&) { return 0x77u; });
    answer(gfx_bundles::LOAD_STEP, [](const Call& c) {
        auto it = g_load_done.find(c.args[0]);
        return it == g_load_done.end() ? 1u : it->second;
    });
    answer(gfx_bundles::UPDATE, [](const Call&) { return 0u; });
    answer(gfx_bundles::DRAW, [](const Call&) { return 0u; });
    answer(gfx_bundles::PACKAGE, [](const Call&) { return kPackage; });
    answer(gfx_bundles::RELEASE, [](const Call&) { return 0u; });
    // Display lists.
    answer(gfx_display::CREATE_OBJECT, [](const Call& c) { return make_display(c, c.args[2]); });
    answer(gfx_display::CREATE_SCALED_OBJECT, [](const Call& c) { return make_display(c, c.args[2]); });
    answer(gfx_display::UNLINK_OBJECT, [](const Call& c) {
        for (auto& [b, list] : g_lists) list.erase(std::remove(list.begin(), list.end(), c.args[1]), list.end());
        g_in_use.erase(c.args[1]);
        return 0u;
    });
    answer(gfx_display::SET_RECT_MODE, [](const Call& c) { psp_write8(c.args[1] + 0x5C, c.args[2]); return 0u; });
    answer(gfx_display::SET_PRIORITY, [](const Call& c) { psp_write32(c.args[1] + 396, c.args[2]); return 0u; });
    answer(gfx_display::UPDATE_OBJECT, [](const Call&) { return 0u; });
    answer(gfx_display::SET_BUNDLE_RECT, [](const Call&) { return 0u; });
    answer(gfx_display::FIND_CHILD_BY_LABEL, [](const Call& c) {
        auto it = g_entries_by_id.find({c.args[1], c.args[2]});
        return it == g_entries_by_id.end() ? 0u : it->second;
    });
    answer(gfx_display::FIND_CHILD_BY_PATH, [](const Call&) { return 0x4321u; });
    answer(gfx_display::FIND_CHILD_BY_PART, [](const Call& c) {
        auto it = g_entries_by_index.find({c.args[1], c.args[2]});
        return it == g_entries_by_index.end() ? 0u : it->second;
    });
    answer(gfx_display::PART_INDEX_OF_LABEL, [](const Call& c) {
        auto it = g_anim_ids.find({c.args[1], c.args[2]});
        return it == g_anim_ids.end() ? 0xFFFFFFFFu : it->second;
    });
    answer(gfx_display::PART_FRAME_RANGE, [](const Call& c) {
        const auto r = g_ranges[c.args[2]];
        psp_write16(c.args[3], (uint16_t)r.first);
        psp_write16(c.args[3] + 2, (uint16_t)r.second);
        return 0u;
    });
    answer(gfx_display::SET_WHOLE_RANGE, [](const Call& c) {
        psp_write32(c.args[1] + gfx_display::display_object::START, 0);
        psp_write32(c.args[1] + gfx_display::display_object::POS, 0);
        psp_write32(c.args[1] + gfx_display::display_object::END, 99 * 32);
        return 0u;
    });
    answer(gfx_display::SET_FRAME_RANGE, [](const Call& c) {
        const uint32_t d = c.args[1];
        const int32_t first = (int16_t)c.args[2], last = (int16_t)c.args[3];
        psp_write32(d + gfx_display::display_object::START, (uint32_t)first * 32);
        psp_write32(d + gfx_display::display_object::POS, (uint32_t)first * 32);
        psp_write32(d + gfx_display::display_object::END, (uint32_t)last * 32);
        if (psp_read16(d + gfx_display::display_object::FLAGS) & gfx_display::display_object::FLAG_REVERSE)
            psp_write32(d + gfx_display::display_object::POS, psp_read32(d + gfx_display::display_object::END));
        return 0u;
    });
    answer(flow::RELEASE_INTERFACE, [](const Call&) { return 1u; });
    answer(gfx_texture::TEXTURE_RELOAD_BY_HASH, [](const Call& c) {
        psp_write32(c.args[0] + gfx_texture::sprite::HASH, c.args[1]);
        return 0u;
    });
    answer(files_cache::DATA, [](const Call& c) { return g_cached.count(c.args[1]) ? 0x08C80000u : 0u; });
    answer(files_cache::WIDTH,
           [](const Call& c) { return g_cached.count(c.args[1]) ? g_cached[c.args[1]].width : 0u; });
    answer(files_cache::HEIGHT,
           [](const Call& c) { return g_cached.count(c.args[1]) ? g_cached[c.args[1]].height : 0u; });
    answer(files_cache::RELEASE, [](const Call&) { return 0u; });
    answer(files_manager::OPEN_PLAIN_IN_PLACE, [](const Call& c) { return kit::name_hash(kit::str(c.args[1])); });
    answer(files_manager::OPEN_PLAIN_MEMBER_IN_PLACE,
           [](const Call& c) { return kit::name_hash(kit::str(c.args[1])); });
    answer(files_manager::CLOSE, [](const Call&) { return 0u; });
    // A handle the test never planted is not listed: status 0.
    answer(files_manager::STATUS, [](const Call& c) {
        const auto it = g_requests.find(c.args[1]);
        return it != g_requests.end() ? it->second.status : 0u;
    });
    answer(files_manager::DATA, [](const Call& c) {
        auto it = g_requests.find(c.args[1]);
        return it != g_requests.end() && it->second.status ? it->second.data : 0u;
    });
    answer(files_manager::MEMBER_HASH, [](const Call& c) {
        const auto it = g_requests.find(c.args[1]);
        if (it == g_requests.end()) return 0u;
        const auto& m = it->second.members;
        return c.args[2] < m.size() ? m[c.args[2]] : 0u;
    });
    answer(ui_dialogs::CACHE_FIND_FONT, [](const Call& c) { return c.args[1] ? g_container : 0u; });
    answer(ui_dialogs::DISCARD_TEXT_OBJECT, [](const Call&) { return 0u; });
    answer(data_tables::QUERY_RECORD, [](const Call&) {
        psp_write32(data_tables::globals::Q_REC88, g_figure_record);
        return 0u;
    });
    kit::fake_nid(kMemsetNid, 0, [] {
        record(kMemsetNid);
        hle_KernelMemset();
    });
}

// Fresh memory, the real crt, inline helpers and this directory, the rest
// faked; a manager at kMgr initialised with the given tables.
inline void setup() {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    g_log.clear();
    heap_reset();
    g_live.clear();
    g_stray_frees = 0;
    g_lists.clear();
    g_in_use.clear();
    g_pool_cap = 384;
    g_pool_next = 0;
    g_anim_ids.clear();
    g_ranges.clear();
    g_entries_by_id.clear();
    g_entries_by_index.clear();
    g_load_done.clear();
    g_plant_next = kData;
    g_cached.clear();
    g_requests.clear();
    g_container = 0;
    g_figure_record = 0;
    for (GuestTable t : {guest_crt_table(), guest_inline_table(), guest_ui_layers_table()})
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    install_fakes();
    kit::plant32(LM_DEFAULT_KEY, {0xD0D0D0D0, 0xE0E0E0E0});
}

// A manager at kMgr with its tables.
inline void manager(uint32_t layers, uint32_t elements, uint32_t at = kMgr) {
    call(0x3A8E4, {at});
    call(0x3AD84, {at, layers, elements});
    g_log.clear();
}
inline uint32_t layer(uint32_t i, uint32_t m = kMgr) { return w(m + MGR_LAYERS + 4 * i); }
inline uint32_t element(uint32_t id, uint32_t m = kMgr) { return w(m + MGR_ELEMENTS + 4 * id); }
// Marks a layer as loaded by name, so releases walk it.
inline void loaded(uint32_t i, uint32_t m = kMgr) { psp_write32(layer(i, m), 0x1234); }
// Creates part `name` with `instance` in layer i (the current layer after).
inline uint32_t create(uint32_t i, const std::string& name, uint32_t instance = 0, uint32_t m = kMgr) {
    return call(0x3B708, {m, i, plant_name(name), instance, 0});
}
inline uint32_t display_of(uint32_t obj) { return w(obj + OBJ_DO); }

} // namespace lk
