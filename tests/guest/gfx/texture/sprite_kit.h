// Sprites for the sprite tests: a recording file cache that holds the
// textures a test gives it (data object and size), the resource cache's
// texture-state table, a vertex-block allocator standing in for the
// display list, and the real matrix operations of the display-list library
// under recording fakes of its GE-state calls.
#pragma once

#include "tex_kit.h"
#include "guest/files/cache/exports.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/gfx/gdata/exports.h"

#include <cmath>
#include <optional>

namespace sprite_kit {

using namespace tex_kit;

constexpr uint32_t kSprite = 0x08340008; // slot + 8
constexpr uint32_t kArgs = 0x08350000;   // argument floats a test plants
constexpr uint32_t kBlocks = 0x08360000; // vertex blocks handed out
constexpr uint32_t kOwner = 0x08370000;  // part-list owner and nodes

struct CacheEntry {
    uint32_t data = 0;
    uint32_t w = 0, h = 0;
};
struct Cache {
    std::map<uint32_t, CacheEntry> entries;
    std::map<uint32_t, int> refs;
    uint32_t next_block = kBlocks;
};
inline Cache& cache() {
    static Cache c;
    return c;
}

inline void fake_cache() {
    kit::fake(files_cache::GET_BY_NAME, 0, [] {
        record();
        const uint32_t h = name_hash(kit::str(psp_cpu.gpr[PSP_A1]));
        cache().refs[h]++;
        psp_cpu.gpr[PSP_V0] = h;
    });
    kit::fake(files_cache::GET_BY_HASH, 0, [] {
        record();
        cache().refs[psp_cpu.gpr[PSP_A1]]++;
        psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A1];
    });
    kit::fake(files_cache::RELEASE, 0, [] {
        record();
        cache().refs[psp_cpu.gpr[PSP_A1]]--;
    });
    kit::fake(files_cache::DATA, 0, [] {
        record();
        auto it = cache().entries.find(psp_cpu.gpr[PSP_A1]);
        psp_cpu.gpr[PSP_V0] = it == cache().entries.end() ? 0 : it->second.data;
    });
    // Writes nothing for a hash it does not hold, as the cache's search does.
    kit::fake(files_cache::TEXTURE_SIZE, 0, [] {
        record();
        auto it = cache().entries.find(psp_cpu.gpr[PSP_A2]);
        if (it == cache().entries.end()) return;
        psp_write32(psp_cpu.gpr[PSP_A1], it->second.w);
        psp_write32(psp_cpu.gpr[PSP_A1] + 4, it->second.h);
    });
}

// Vertex blocks 0x100 bytes apart, marker-filled.
inline void fake_memory() {
    kit::fake(gfx_displaylist::GET_MEMORY, 0, [] {
        record();
        const uint32_t b = cache().next_block;
        cache().next_block += 0x100;
        kit::fill(b, 0x100, kMarker);
        psp_cpu.gpr[PSP_V0] = b;
    });
    logged(gfx_displaylist::DRAW);
    logged(gfx_gdata::DRAW);
}

inline void setup() {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    st() = State{};
    cache() = Cache{};
    tex_reset_refusals();
    for (const GuestTable& t : {guest_gfx_texture_table(), guest_inline_table(), guest_gfx_displaylist_table()})
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    fake_heap();
    fake_file_manager();
    fake_firmware();
    fake_ge();
    fake_cache();
    fake_memory();
    for (int i = 0; i < 8; ++i) psp_cpu.gpr[PSP_S0 + i] = 0x5E000000u + (uint32_t)i;
}

// A constructed sprite at kSprite (its slot marker-filled first).
inline void construct(uint32_t s = kSprite) {
    kit::fill(s - 8, 188, kMarker);
    kit::call(0xC988, {s});
}

// The state table of the resource cache: (hash, ready) rows.
inline void state_table(std::initializer_list<std::pair<uint32_t, uint8_t>> rows) {
    uint32_t i = 0;
    for (const auto& [h, ready] : rows) {
        kit::plant32(files_cache::globals::FILE_CACHE_LOADS + 8 * i, {h});
        kit::plant8(files_cache::globals::FILE_CACHE_LOADS + 8 * i + 4, {ready});
        ++i;
    }
    kit::plant32(files_cache::globals::FILE_CACHE_LOAD_COUNT, {i});
}

inline void f(uint32_t a, float v) { psp_write_f32(a, v); }
inline uint32_t flags(uint32_t s = kSprite) { return psp_read32(s + SP_FLAGS); }

// A record of the GE-state calls (the display-list fakes and gd_draw) in
// the order they came, as readable rows.
inline std::string name_of(uint32_t a) {
    static const std::map<uint32_t, std::string> names = {
        {gfx_displaylist::ENABLE, "enable"},    {gfx_displaylist::DISABLE, "disable"},   {gfx_displaylist::BLEND_FUNC, "blend"}, {gfx_displaylist::SCISSOR, "scissor"},
        {gfx_displaylist::TEX_FILTER, "filter"}, {gfx_displaylist::TEX_FUNC, "texfunc"}, {gfx_displaylist::TEX_WRAP, "wrap"},    {gfx_displaylist::SET_COLOUR, "colour"},
        {gfx_gdata::DRAW, "gd_draw"},     {gfx_displaylist::DRAW, "draw"},   {gfx_displaylist::GET_MEMORY, "memory"},
    };
    auto it = names.find(a);
    return it == names.end() ? "?" : it->second;
}
inline std::vector<std::string> ge_calls() {
    std::vector<std::string> out;
    for (const Rec& r : st().log) {
        const std::string n = name_of(r.addr);
        if (n == "?") continue;
        std::string row = n;
        int count = n == "enable" || n == "disable" || n == "gd_draw" || n == "colour" || n == "memory" ? 1
                    : n == "filter" || n == "texfunc" || n == "wrap"                                     ? 2
                    : n == "scissor" || n == "draw"                                                      ? 4
                                                                                                         : 5;
        char buf[16];
        for (int i = 0; i < count; ++i) {
            std::snprintf(buf, sizeof buf, i == 0 ? "(%d" : ",%d", (int32_t)r.args[i]);
            row += buf;
        }
        out.push_back(row + ")");
    }
    return out;
}

// A vertex of a block.
struct Vtx {
    float u, v;
    int16_t x, y;
    uint16_t z;
    bool operator==(const Vtx&) const = default;
};
inline Vtx vertex(uint32_t block, uint32_t i) {
    const uint32_t a = block + 16 * i;
    return {psp_read_f32(a), psp_read_f32(a + 4), (int16_t)psp_read16(a + 8), (int16_t)psp_read16(a + 10),
            (uint16_t)psp_read16(a + 12)};
}
inline std::ostream& operator<<(std::ostream& o, const Vtx& v) {
    return o << "{" << v.u << "," << v.v << " " << v.x << "," << v.y << "," << v.z << "}";
}

} // namespace sprite_kit
