// A registry and texture sets for the set tests: the registry constructed
// and initialised, the texture object's class planted, a snprintf that
// fills the set's name format with two strings, and helpers that write
// texture tables and command streams.
#pragma once

#include "tex_kit.h"
#include "guest/crt/exports.h"

namespace set_kit {

using namespace tex_kit;

constexpr uint32_t kSet = 0x08310000;
constexpr uint32_t kTable = 0x08320000;
constexpr uint32_t kPrefix = 0x08330000;

// The run-time library's own snprintf, recorded.
inline void fake_snprintf() {
    const psp_fn real = kit::real_fn(guest_crt_table(), crt::SNPRINTF);
    kit::fake(crt::SNPRINTF, 0, [real] { real(); });
}

inline void setup() {
    tex_kit::setup();
    fake_snprintf();
    kit::plant_str(TS_NAME_FORMAT, "%s%s");
    kit::plant_str(kPrefix, "tex/");
    kit::plant32(TO_CLASS, {0, 0, 0, 0xA58C});
    kit::call(0xAE1C, {TEX_REGISTRY});
    kit::call(0xAE8C, {TEX_REGISTRY, 0xFFFF, 0});
    kit::fill(kSet, 160, kMarker);
    kit::call(0xB544, {kSet});
}

// A texture table of (index, name) rows at kTable; the set's count is set.
inline void table(std::initializer_list<std::pair<uint16_t, std::string>> rows) {
    std::vector<uint8_t> b;
    for (const auto& [index, name] : rows) {
        b.push_back((uint8_t)index);
        b.push_back((uint8_t)(index >> 8));
        b.insert(b.end(), name.begin(), name.end());
        b.push_back(0);
    }
    if (!b.empty()) kit::plant(kTable, b.data(), b.size());
    psp_write16(kSet + TS_COUNT, (uint32_t)rows.size());
}
inline uint32_t parse() { return kit::call(0xB7F8, {kSet, kTable, 0x44, kPrefix}); }

// Nodes of a list from its head.
inline std::vector<uint32_t> nodes(uint32_t list) {
    std::vector<uint32_t> out;
    for (uint32_t n = u32(list); n && out.size() < 1000; n = u32(n)) out.push_back(n);
    return out;
}
inline uint32_t entry_object(uint16_t index) {
    for (uint32_t n : nodes(kSet + TS_TABLE))
        if (psp_read16(n + TE_INDEX) == index) return u32(n + TE_OBJECT);
    return 0;
}

// Command streams.
struct Stream {
    std::vector<uint8_t> b;
    Stream& place(uint16_t key, uint16_t index, int16_t x, int16_t y, int16_t z, bool scale = false, float sx = 1,
                  float sy = 1, bool rotate = false, float ry = 0, float rx = 0) {
        const size_t at = b.size();
        b.resize(at + 56, 0xEE);
        b[at] = 0x00;
        b[at + 1] = 0xEE;
        std::memcpy(&b[at + 2], &key, 2);
        uint8_t* rec = &b[at + 4];
        std::memcpy(rec, &index, 2);
        std::memcpy(rec + 2, &x, 2);
        std::memcpy(rec + 4, &y, 2);
        std::memcpy(rec + 6, &z, 2);
        rec[8] = scale ? 1 : 0;
        rec[9] = rotate ? 7 : 0;
        std::memcpy(rec + 12, &sx, 4);
        std::memcpy(rec + 16, &sy, 4);
        std::memcpy(rec + 20, &ry, 4);
        std::memcpy(rec + 24, &rx, 4);
        return *this;
    }
    Stream& op4(uint8_t op, uint16_t v) {
        b.push_back(op);
        b.push_back(0xEE);
        b.push_back((uint8_t)v);
        b.push_back((uint8_t)(v >> 8));
        return *this;
    }
    Stream& remove(uint16_t key) { return op4(0x01, key); }
    Stream& wait(uint16_t frames) { return op4(0x02, frames); }
    Stream& end() { b.push_back(0x03); return *this; }
    Stream& skip() { b.push_back(0xFF); return *this; }
    Stream& byte(uint8_t v) { b.push_back(v); return *this; }
};

// The stream copied into a heap block as the set's command buffer, cursor
// and wait at 0, running, not looping.
inline uint32_t load_stream(const Stream& s, uint32_t size = 0) {
    const uint32_t n = size ? size : (uint32_t)s.b.size();
    const uint32_t block = alloc_block(false, n);
    kit::plant(block, s.b.data(), s.b.size());
    psp_write32(kSet + TS_COMMANDS, block);
    psp_write16(kSet + TS_CURSOR, 0);
    psp_write32(kSet + TS_WAIT, 0);
    psp_write32(kSet + TS_RUNNING, 1);
    psp_write32(kSet + TS_LOOP, 0);
    return block;
}
inline void run() { kit::call(0xBB6C, {kSet}); }
inline uint32_t cursor() { return psp_read16(kSet + TS_CURSOR); }

struct El {
    uint16_t key, index;
    float x, y, z;
    bool operator==(const El&) const = default;
};
inline std::vector<El> elements(uint32_t list = kSet + TS_ELEMENTS) {
    std::vector<El> out;
    for (uint32_t n : nodes(list))
        out.push_back({(uint16_t)psp_read16(n + EL_KEY), (uint16_t)psp_read16(n + EL_INDEX), f32(n + 8), f32(n + 12),
                       f32(n + 16)});
    return out;
}
inline std::ostream& operator<<(std::ostream& o, const El& e) {
    return o << "{" << e.key << " " << e.index << " " << e.x << "," << e.y << "," << e.z << "}";
}

} // namespace set_kit
