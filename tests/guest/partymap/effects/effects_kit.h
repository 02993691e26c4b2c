// Shared fixture of the overview overlay tests: an overlay object, a grid
// record and a kind table the tests lay out, the module's sheet tables, and
// recording fakes of the display list, the file cache, the shared helpers
// and the vertical-blank count.
#pragma once

#include "guest_kit.h"
#include "guest/recording_kit.h"
#include "guest/partymap/effects/effects.h"
#include "guest/register.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/gfx/gdata/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

#include <array>
#include <vector>

namespace ek {

constexpr uint32_t kObj = 0x08A00000;
constexpr uint32_t kGrid = 0x08A01000;  // room for 64 x 64 cells
constexpr uint32_t kKinds = 0x08A08000; // 1000 records
constexpr uint32_t kOut = 0x08A0A000;   // result words of the leaf calls
constexpr uint32_t kList = 0x08B00000;  // reserved vertex blocks
constexpr uint8_t kMarker = 0xEE;

// A reserved block as it stood when its draw-array call came.
struct Drawn {
    uint32_t block;
    std::array<uint32_t, 8> args;
    std::vector<uint8_t> bytes;
};
inline std::vector<Drawn> g_drawn;
inline uint32_t g_next_block = kList;
inline int g_reserve_fail_at = -1; // the n-th reservation (0-based) answers 0
inline int g_reserves = 0;
inline uint32_t g_vcount = 0;

// Cache data of a key: an object address standing for it.
inline uint32_t data_of(uint32_t key) { return key == 0 ? 0 : 0x0A000000u | (key & 0xFFFF); }

inline void fakes() {
    using namespace ovw;
    rk::answer(gfx_displaylist::SET_COLOUR, [](const rk::Call&) { return 0u; });
    rk::answer(files_cache::DATA, [](const rk::Call& c) { return data_of(c.args[1]); });
    rk::answer(gfx_gdata::DRAW, [](const rk::Call&) { return 0u; });
    rk::answer(gfx_displaylist::GET_MEMORY, [](const rk::Call& c) {
        if (g_reserves++ == g_reserve_fail_at) return 0u;
        const uint32_t b = g_next_block;
        g_next_block += (c.args[0] + 3) & ~3u;
        return b;
    });
    rk::answer(gfx_displaylist::DRAW, [](const rk::Call& c) {
        g_drawn.push_back({c.args[4], c.args, kit::bytes(c.args[4], 64)});
        return 0u;
    });
    // The shared helpers as they behave.
    rk::answer(inlined::STORE_WORD, [](const rk::Call& c) {
        psp_write32(c.args[0], c.args[1]);
        return c.args[0];
    });
    rk::answer(inlined::SET_FLAGS32, [](const rk::Call& c) {
        const uint32_t w = psp_read32(c.args[0]);
        psp_write32(c.args[0], c.args[2] ? w | c.args[1] : w & ~c.args[1]);
        return 0u;
    });
    // The key of a resident file is its name's hash; no name, no key.
    rk::answer(files_cache::GET_BY_NAME,
               [](const rk::Call& c) { return c.args[1] == 0 ? 0u : kit::name_hash(kit::str(c.args[1])); });
    rk::answer(files_cache::RELEASE, [](const rk::Call&) { return 0u; });
    rk::answer(sys::HEAP_DELETE, [](const rk::Call&) { return 0u; });
    rk::answer_nid(0x9C6EAAD7, [](const rk::Call&) { return g_vcount; });
}

// The module's sheet tables: distinct columns per frame so a wrong index shows.
inline void plant_tables() {
    kit::plant32(ovw::CELL_COLUMNS, {1, 2, 3, 4, 0, 5});
    kit::plant32(ovw::CODE_COLUMNS, {6, 7, 8, 9, 10, 11});
}

struct EffectsTest : ::testing::Test {
    void SetUp() override {
        kit::setup();
        kit::retire_fakes();
        rk::g_log.clear();
        g_drawn.clear();
        g_next_block = kList;
        g_reserve_fail_at = -1;
        g_reserves = 0;
        g_vcount = 0;
        const GuestTable t = guest_partymap_effects_table();
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
        fakes();
        plant_tables();
        kit::fill(kObj, 56, 0);
        kit::fill(kList, 0x80000, kMarker);
    }
};

// ---- the overlay and its grid ----
inline void view(float x, float y) { kit::plant_f32(kObj, {x, y}); }
inline void start(float x, float y) { kit::plant_f32(kObj + ovw::START_X, {x, y}); }
inline void grid(uint32_t w, uint32_t h) {
    kit::fill(kGrid, 8 + 4 * 4100, 0);
    kit::plant16(kGrid + 4, {(uint16_t)w, (uint16_t)h});
    kit::plant32(kObj + ovw::GRID, {kGrid});
    kit::plant32(kObj + ovw::MAP_WORD, {kKinds});
}
inline void cell(uint32_t w, uint32_t col, uint32_t row, uint16_t word, uint16_t object = 0) {
    kit::plant16(kGrid + 8 + 4 * (row * w + col), {word, object});
}
inline void kind(uint32_t index, uint16_t kind_word, uint16_t variant = 0) {
    kit::plant16(kKinds + 8 * index, {kind_word, variant});
}

// ---- reading a drawn block ----
struct Vertex {
    uint32_t u, v;
    float x, y;
    bool operator==(const Vertex&) const = default;
};
inline Vertex vertex(const Drawn& d, int i) {
    auto rd16 = [&](size_t o) { return (uint32_t)(d.bytes[o] | d.bytes[o + 1] << 8); };
    auto rdf = [&](size_t o) {
        const uint32_t w = (uint32_t)d.bytes[o] | (uint32_t)d.bytes[o + 1] << 8 | (uint32_t)d.bytes[o + 2] << 16 |
                           (uint32_t)d.bytes[o + 3] << 24;
        return psp_u2f(w);
    };
    const size_t o = 16 * (size_t)i;
    return {rd16(o), rd16(o + 2), rdf(o + 4), rdf(o + 8)};
}
// A sprite block: screen (l, t)-(r, b), sheet (u, v)-(ue, ve).
inline std::array<Vertex, 4> sprite(int l, int t, int r, int b, uint32_t u, uint32_t v, uint32_t ue, uint32_t ve) {
    return {{{u, v, (float)l, (float)t}, {u, ve, (float)l, (float)b}, {ue, v, (float)r, (float)t}, {ue, ve, (float)r, (float)b}}};
}
inline std::array<Vertex, 4> vertices(const Drawn& d) { return {vertex(d, 0), vertex(d, 1), vertex(d, 2), vertex(d, 3)}; }
// The z words are never written: they keep the block's marker.
inline bool z_untouched(const Drawn& d) {
    for (int i = 0; i < 4; ++i)
        for (int k = 12; k < 16; ++k)
            if (d.bytes[16 * (size_t)i + (size_t)k] != kMarker) return false;
    return true;
}

} // namespace ek
