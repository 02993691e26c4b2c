// The game's own file formats, written by tests: archives and their packed
// members, text tables, glyph tables and glyph metrics. Little-endian unless
// a writer is told otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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
// the directory in order. hashed_archive takes the members' hashes.
inline Bytes hashed_archive(const std::vector<std::pair<uint32_t, Bytes>>& members) {
    Bytes b = {'A', 'C'};
    put16(b, (uint32_t)members.size());
    const uint32_t directory = 8 + 12 * (uint32_t)members.size();
    put32(b, directory);
    uint32_t at = directory;
    for (const auto& [hash, data] : members) {
        put32(b, hash);
        put32(b, at);
        put32(b, (uint32_t)data.size());
        at += (uint32_t)data.size();
    }
    for (const auto& m : members) b.insert(b.end(), m.second.begin(), m.second.end());
    return b;
}
inline Bytes archive(const std::vector<Member>& members) {
    std::vector<std::pair<uint32_t, Bytes>> hashed;
    for (const Member& m : members) hashed.push_back({name_hash(m.name), m.data});
    return hashed_archive(hashed);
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
    std::vector<uint16_t> attrs{};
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
    // Colour records of five s16 (width, height, three components), given
    // by the test: they go after the attributes, and the colour area then
    // starts there; colour quads name record i by halfword offset 5 i.
    std::vector<std::array<int16_t, 5>> colours;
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
        uint32_t colour_area = kColourArea;
        if (!colours.empty()) {
            colour_area = (uint32_t)element_block.size();
            for (const auto& c : colours)
                for (int16_t v : c) poke16(element_block, element_block.size(), (uint16_t)v);
        }
        const uint32_t n = (uint32_t)animations.size();
        const uint32_t lists = 0x28, entries = lists + 4 * n, sizes = entries + 24 * n;
        uint32_t list_at = sizes + 4 * n;
        index_block.assign(list_at, 0);
        poke32(index_block, 0x04, n);
        poke32(index_block, 0x08, record_count ? (uint32_t)*record_count : (uint32_t)elements.size());
        poke32(index_block, 0x0C, kElementArea);
        poke32(index_block, 0x10, attr_area);
        poke32(index_block, 0x14, colour_area);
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

    // The package as the bundle file `name`: an archive whose members 0 and
    // 1 are the element block and the index block, both stored. The file
    // cache keeps members by their names' hashes, so every bundle's
    // members are named after it.
    Bytes bundle_file(const std::string& name) {
        build();
        return archive({{name + ".elements", stored(element_block)}, {name + ".index", stored(index_block)}});
    }
};

// ---- pictures: image blocks and chunked graphics files --------------------------------------------------------------

// The image block's header: 0x30 bytes (its size, a reference count the
// loader sets, format, order, width, height, bits per pixel, row and height
// alignment, index and data offsets, block size, plane mask, level and
// frame types and counts), then the level table and the texels.
constexpr uint32_t kImageHeaderBytes = 0x30;

struct BlockSpec {
    uint16_t format = 3, width = 4, height = 4, bpp = 32;
    uint16_t levels = 1, frames = 1;
    uint16_t level_type = 1;
    uint32_t level_bytes = 64; // bytes of pixel data per table entry
    int32_t index_offset = -1; // -1: right after the header
    int32_t block_size = -1; // -1: the true size
    uint32_t plane_mask = 0;
    uint8_t first_texel = 0x10; // texel bytes count up from here
};

// An ImageBlock as a chunked file stores it: the level table holds offsets.
inline Bytes image_block(const BlockSpec& s) {
    const uint32_t n = (uint32_t)s.levels * s.frames;
    const uint32_t index = s.index_offset < 0 ? kImageHeaderBytes : (uint32_t)s.index_offset;
    const uint32_t data = (kImageHeaderBytes + 4 * n + 15) & ~15u;
    const uint32_t size = data + n * s.level_bytes;
    Bytes b;
    put16(b, kImageHeaderBytes);
    put16(b, 0x7777); // reference count as stored; the loader sets it
    put16(b, s.format);
    put16(b, 0);
    put16(b, s.width);
    put16(b, s.height);
    put16(b, s.bpp);
    put16(b, 16);
    put16(b, 1);
    put16(b, 2);
    put16(b, 0);
    put16(b, 0);
    put32(b, index);
    put32(b, data);
    put32(b, s.block_size < 0 ? size : (uint32_t)s.block_size);
    put32(b, s.plane_mask);
    put16(b, s.level_type);
    put16(b, s.levels);
    put16(b, 3);
    put16(b, s.frames);
    b.resize(size, 0);
    if (index + 4 * n <= size)
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t off = data + i * s.level_bytes;
            for (int k = 0; k < 4; ++k) b[index + 4 * i + k] = (uint8_t)(off >> (8 * k));
        }
    for (uint32_t i = data; i < size; ++i) b[i] = (uint8_t)(s.first_texel + i - data);
    return b;
}

// ---- chunked files -------------------------------------------------------------

struct Chunk {
    uint16_t type = 0;
    Bytes payload;
    std::vector<Chunk> children;
    int64_t next_override = -1; // a damaged next-sibling offset
};

inline Bytes chunk_bytes(const Chunk& c) {
    Bytes kids;
    for (const Chunk& k : c.children) {
        const Bytes b = chunk_bytes(k);
        kids.insert(kids.end(), b.begin(), b.end());
    }
    const uint32_t child = 16 + (uint32_t)c.payload.size();
    const uint32_t next = child + (uint32_t)kids.size();
    Bytes b;
    put16(b, c.type);
    put16(b, 0);
    put32(b, c.next_override >= 0 ? (uint32_t)c.next_override : next);
    put32(b, child);
    put32(b, 16);
    b.insert(b.end(), c.payload.begin(), c.payload.end());
    b.insert(b.end(), kids.begin(), kids.end());
    return b;
}

inline Bytes chunked_file(const Chunk& root) {
    Bytes b;
    for (const char* tag : {"MIG.", "00.1", "PSP\0"}) b.insert(b.end(), tag, tag + 4);
    put32(b, 0xDEADBEEF);
    b[11] = 0;
    const Bytes c = chunk_bytes(root);
    b.insert(b.end(), c.begin(), c.end());
    return b;
}

inline Chunk picture(std::vector<Chunk> children) { return Chunk{3, {}, std::move(children)}; }
inline Chunk root(std::vector<Chunk> children) { return Chunk{1, {}, std::move(children)}; }
inline Chunk image(const BlockSpec& s) { return Chunk{4, image_block(s), {}}; }
inline Chunk palette(const BlockSpec& s) { return Chunk{5, image_block(s), {}}; }
// A picture file of one image, `size` x `size` texels of 32 bits, every
// texel `colour` (R, G, B, A bytes, red lowest).
inline Bytes colour_picture(uint16_t size, uint32_t colour) {
    BlockSpec s;
    s.width = s.height = size;
    s.level_bytes = (uint32_t)size * size * 4;
    Bytes block = image_block(s);
    // The texels are the block's last bytes.
    for (size_t at = block.size() - s.level_bytes; at < block.size(); at += 4)
        for (int k = 0; k < 4; ++k) block[at + k] = (uint8_t)(colour >> (8 * k));
    return chunked_file(root({picture({Chunk{4, block, {}}})}));
}
inline Chunk record(uint16_t tracks, uint32_t bytes = 32) {
    Bytes p(bytes, 0x3C);
    p[2] = 0x55;
    p[0x0E] = (uint8_t)tracks;
    p[0x0F] = 0;
    return Chunk{6, p, {}};
}

} // namespace game_files
