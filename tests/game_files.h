// The game's own file formats, written by tests: archives and their packed
// members, text tables, glyph tables and glyph metrics. Little-endian unless
// a writer is told otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace game_files {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, uint32_t v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
inline void put32be(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back((uint8_t)(v >> s));
}
inline void put16be(Bytes& b, uint32_t v) {
    b.push_back((uint8_t)(v >> 8));
    b.push_back((uint8_t)v);
}
inline void set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + (size_t)i] = (uint8_t)(v >> (8 * i));
}

// The game's name hash: each character up to the first blank, lower-case
// letters folded to upper case, times 31 to the power of the characters
// after it.
inline uint32_t name_hash(const std::string& name) {
    uint32_t h = 0;
    for (char c : name) {
        if (c == 0 || c == ' ') break;
        uint32_t u = (uint8_t)c;
        if (u >= 'a' && u <= 'z') u -= 32;
        h = h * 31 + u;
    }
    return h;
}

// A packed-file frame of method 0: "ZC", the method, 0x94, the size, then
// the bytes as they are.
inline Bytes stored(const Bytes& data) {
    Bytes b = {'Z', 'C', 0, 0x94};
    put32(b, (uint32_t)data.size());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

struct Member {
    std::string name;
    Bytes data; // as it lies in the archive (see `stored`)
};

// An archive: "AC", the entry count, the directory's size (what a request
// that keeps the archive open loads first), then per member its name hash,
// its offset from the archive's first byte and its size; the members follow
// the directory in order.
inline Bytes archive(const std::vector<Member>& members) {
    Bytes b = {'A', 'C'};
    put16(b, (uint32_t)members.size());
    const uint32_t directory = 8 + 12 * (uint32_t)members.size();
    put32(b, directory);
    uint32_t at = directory;
    for (const Member& m : members) {
        put32(b, name_hash(m.name));
        put32(b, at);
        put32(b, (uint32_t)m.data.size());
        at += (uint32_t)m.data.size();
    }
    for (const Member& m : members) b.insert(b.end(), m.data.begin(), m.data.end());
    return b;
}

struct TextRecord {
    uint32_t key;
    std::u16string text;
};
// A text table: the record count, the byte-order word (1 = big-endian keys),
// then each record's key and its text of 16-bit units ended by a 0 unit.
inline Bytes text_table_file(const std::vector<TextRecord>& recs, bool big = false, int64_t count = -1) {
    Bytes b;
    const uint32_t n = count < 0 ? (uint32_t)recs.size() : (uint32_t)count;
    if (big) {
        put32be(b, n);
        put32be(b, 1);
    } else {
        put32(b, n);
        put32(b, 0);
    }
    for (const TextRecord& r : recs) {
        if (big)
            put32be(b, r.key);
        else
            put32(b, r.key);
        for (char16_t c : r.text) put16(b, c);
        put16(b, 0);
    }
    return b;
}

// A glyph table: the code count, the cells per side of a page, the
// byte-order mark, then the character codes in cell order.
inline Bytes glyph_file(const std::vector<uint16_t>& codes, bool big = false, int64_t count = -1, uint32_t cells = 16) {
    Bytes b;
    const uint32_t n = count < 0 ? (uint32_t)codes.size() : (uint32_t)count;
    if (big) {
        put32be(b, n);
        put16be(b, cells);
        put16be(b, 1);
    } else {
        put32(b, n);
        put16(b, cells);
        put16(b, 0);
    }
    for (uint16_t c : codes) put16(b, c);
    return b;
}

// Glyph metrics: an 8-byte head the game skips, then per glyph its offset
// and width.
inline Bytes metrics_file(const std::vector<std::pair<int16_t, int16_t>>& m) {
    Bytes b(8, 0xEE);
    for (auto [x, wd] : m) {
        put16(b, (uint16_t)x);
        put16(b, (uint16_t)wd);
    }
    return b;
}

} // namespace game_files
