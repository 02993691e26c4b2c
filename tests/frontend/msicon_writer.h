// MSICON.pak files the tests and the fuzzer's seeds build: ZC containers
// (stored or deflated) around AC archives, the party maps inside MapInit.arc.
#pragma once

#include "byte_builder.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace msicon_pak {

using Bytes = std::vector<uint8_t>;

// Length of one map before zc() adds its 8-byte header; map_content() uses it unless the caller
// passes another size.
constexpr size_t kMapSize = 16392;
constexpr uint32_t kMapInitKey = 0x4A690AA0;

inline Bytes deflated(const Bytes& in) {
    uLongf n = compressBound(in.size());
    // compressBound() gives the worst case for this length, so compress2() cannot run out of room.
    // It then sets n to the length really written, and the resize cuts the rest off.
    Bytes out(n);
    if (compress2(out.data(), &n, in.data(), in.size(), 9) != Z_OK) std::abort();
    out.resize(n);
    return out;
}

inline Bytes zc(int method, const Bytes& content) {
    Bytes b{'Z', 'C', (uint8_t)method, 0};
    // The size field holds the length before compression, so under method 1 it differs from the
    // length of the body that follows.
    put32(b, (uint32_t)content.size());
    // Only method 1 deflates. Another number still goes into the header, but the content follows
    // it as it is.
    const Bytes body = method == 1 ? deflated(content) : content;
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

struct Member {
    uint32_t key;
    Bytes data;
};

inline Bytes ac(const std::vector<Member>& members) {
    Bytes b{'A', 'C'};
    put16(b, (uint32_t)members.size());
    put32(b, 0);
    // Offsets count from the start of the archive: 8 bytes of header, then 12 per member. Two
    // members of 20 and 10 bytes land at 32 and 52.
    uint32_t at = 8 + 12 * (uint32_t)members.size();
    for (const Member& m : members) {
        put32(b, m.key);
        put32(b, at);
        put32(b, (uint32_t)m.data.size());
        at += (uint32_t)m.data.size();
    }
    for (const Member& m : members) b.insert(b.end(), m.data.begin(), m.data.end());
    return b;
}

// Map k as the disc has it; map 0 starts with the marker.
inline Bytes map_content(int k, size_t size = kMapSize) {
    Bytes b(size);
    // Byte i of map k is 7i + 31k + 1 cut to eight bits, so map 1 starts with 32 and map 2 with
    // 63, and a mixed-up map shows.
    for (size_t i = 0; i < size; ++i) b[i] = (uint8_t)(i * 7 + k * 31 + 1);
    if (k == 0 && size >= 4) {
        b[0] = 'M';
        b[1] = 'P';
        b[2] = 0;
        b[3] = 0;
    }
    return b;
}

struct PakShape {
    int outer_method = 1;
    int map_init_method = 1;
    int map_method = 1;
    int map_count = 6;
    int key_position = 0;  // index of MapInit.arc among the outer members
};

inline Bytes inner_archive(const PakShape& s) {
    std::vector<Member> maps;
    for (int k = 0; k < s.map_count; ++k) maps.push_back({(uint32_t)k, zc(s.map_method, map_content(k))});
    return ac(maps);
}

inline Bytes outer_archive(const PakShape& s, const Bytes& map_init) {
    std::vector<Member> members;
    // Fillers before the wanted member move it to index key_position. Another one follows it, so
    // it is never the last.
    for (int i = 0; i < s.key_position; ++i) members.push_back({0x1000u + i, Bytes(20, (uint8_t)i)});
    members.push_back({kMapInitKey, map_init});
    members.push_back({0x2000, Bytes(10, 9)});
    return ac(members);
}

inline Bytes msicon(const PakShape& s = {}) {
    return zc(s.outer_method, outer_archive(s, zc(s.map_init_method, inner_archive(s))));
}

} // namespace msicon_pak
