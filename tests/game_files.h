// The game's own file formats, written by tests: archives and their packed
// members, text tables, glyph tables and glyph metrics. Little-endian unless
// a writer is told otherwise.
#pragma once

#include <cstdint>
#include <optional>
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

// ---- graphics packages --------------------------------------------------------------------

struct PackageElement {
    int16_t kind = 1, width = 8, height = 8, id = 0, arg = 2, slot = -1;
    int16_t first = 0, end = 1;
    std::vector<uint16_t> attrs;
    int16_t offset = 0, time_scale = 0; // +0x0C and +0x12: read by the display objects only
};
struct PackageAnimation {
    std::string name;
    int16_t width = 0, height = 0;
    std::vector<int16_t> list; // halfword offsets or position refs; ends with a negative value
};

// Writes at `at`, growing the bytes as needed.
inline void poke16(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}
inline void poke32(Bytes& b, size_t at, uint32_t v) {
    poke16(b, at, v & 0xFFFF);
    poke16(b, at + 2, v >> 16);
}

// An element record: kind +0, width +2, height +4, id +6, argument +8, slot
// +0x0A, first and end frame +0x14 and +0x16, the attribute count +0x18 and
// the attributes from +26.
// A package: element block (element records, attribute and colour records)
// and index block (header, list-offset table, element lists, entries,
// sizes). List values given as record positions are turned into halfword
// offsets from the element record base. Attribute data given by the test
// goes after the records, and the attribute area then starts there.
struct Package {
    std::vector<PackageElement> elements;
    std::vector<PackageAnimation> animations;
    std::optional<int32_t> record_count; // header +0x08; none: the number of elements
    std::vector<int16_t> attributes; // attribute records, addressed by halfword offset
    std::vector<uint8_t> element_block, index_block;
    std::vector<uint32_t> record_offsets; // halfword offset of each record

    static constexpr uint32_t kElementArea = 0x10, kAttrArea = 0x08, kColourArea = 0x0C;

    void build() {
        element_block.assign(kElementArea + 2, 0);
        record_offsets.clear();
        poke16(element_block, kAttrArea, 7); // an attribute record
        poke16(element_block, kColourArea, 0x33);
        for (const PackageElement& e : elements) {
            const size_t at = element_block.size();
            record_offsets.push_back((uint32_t)(at - kElementArea) / 2);
            poke16(element_block, at + 0x00, (uint16_t)e.kind);
            poke16(element_block, at + 0x02, (uint16_t)e.width);
            poke16(element_block, at + 0x04, (uint16_t)e.height);
            poke16(element_block, at + 0x06, (uint16_t)e.id);
            poke16(element_block, at + 0x08, (uint16_t)e.arg);
            poke16(element_block, at + 0x0A, (uint16_t)e.slot);
            poke16(element_block, at + 0x14, (uint16_t)e.first);
            poke16(element_block, at + 0x16, (uint16_t)e.end);
            poke16(element_block, at + 0x0C, (uint16_t)e.offset);
            poke16(element_block, at + 0x12, (uint16_t)e.time_scale);
            poke16(element_block, at + 0x18, (uint16_t)e.attrs.size());
            for (size_t i = 0; i < e.attrs.size(); ++i) poke16(element_block, at + 26 + 2 * i, e.attrs[i]);
            element_block.resize(at + 26 + 2 * e.attrs.size());
        }
        uint32_t attr_area = kAttrArea;
        if (!attributes.empty()) {
            attr_area = (uint32_t)element_block.size();
            for (int16_t v : attributes) poke16(element_block, element_block.size(), (uint16_t)v);
        }
        const uint32_t n = (uint32_t)animations.size();
        const uint32_t lists = 0x28, entries = lists + 4 * n, sizes = entries + 24 * n;
        uint32_t list_at = sizes + 4 * n;
        index_block.assign(list_at, 0);
        poke32(index_block, 0x04, n);
        poke32(index_block, 0x08, record_count ? (uint32_t)*record_count : (uint32_t)elements.size());
        poke32(index_block, 0x0C, kElementArea);
        poke32(index_block, 0x10, attr_area);
        poke32(index_block, 0x14, kColourArea);
        poke32(index_block, 0x1C, lists);
        poke32(index_block, 0x20, entries);
        poke32(index_block, 0x24, sizes);
        for (uint32_t i = 0; i < n; ++i) {
            const PackageAnimation& a = animations[i];
            for (size_t c = 0; c < a.name.size() && c < 24; ++c) index_block[entries + 24 * i + c] = (uint8_t)a.name[c];
            poke16(index_block, sizes + 4 * i, (uint16_t)a.width);
            poke16(index_block, sizes + 4 * i + 2, (uint16_t)a.height);
            poke32(index_block, lists + 4 * i, list_at);
            for (int16_t v : a.list) {
                poke16(index_block, list_at, (uint16_t)(v >= 0 ? (int16_t)record_offsets[(size_t)v] : v));
                list_at += 2;
            }
        }
    }

    // The package as a bundle file: an archive whose members 0 and 1 are
    // the element block and the index block, both stored.
    Bytes bundle_file() {
        build();
        return archive({{"elements", stored(element_block)}, {"index", stored(index_block)}});
    }
};

} // namespace game_files
