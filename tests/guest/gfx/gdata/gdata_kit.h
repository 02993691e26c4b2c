// What the graphics-data library's tests share: the library registered, a
// tracking heap behind the three allocators, the run-time library's memcpy,
// the firmware's cache write-back, fakes for the library's later steps, and
// chunked picture files and image blocks built on the host.
#pragma once

#include "guest/gfx/gdata/gdata.h"
#include "guest/register.h"
#include "guest_kit.h"

#include "byte_builder.h"
#include "guest/crt/exports.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace gd_kit {

constexpr uint32_t kNidWritebackAll = 0x79D1C3FA;

// Allocator functions of the tracking heap, one pair per allocator.
constexpr uint32_t kAllocFn = 0x00F00000;  // + 16 k
constexpr uint32_t kFreeFn = 0x00F00100;   // + 16 k
constexpr uint32_t kHeapBase = 0x08400000;
constexpr uint32_t kFile = 0x08100000;     // planted picture files
constexpr uint8_t kMarker = 0xA5;          // fill of every block handed out

// Bits per pixel of the GE formats as the tests' module has them: images
// 0-15, palettes 0-7.
constexpr uint8_t kImageBpp[16] = {16, 16, 16, 32, 4, 8, 16, 32, 4, 8, 8, 8, 8, 8, 8, 8};
constexpr uint8_t kPaletteBpp[8] = {16, 16, 16, 32, 4, 8, 16, 32};

// Module floats of a new object.
constexpr float kScale = 1.0f, kClockStart = 0.5f, kClockEnd = 30.0f, kClockRate = 0.25f;

struct Heap {
    uint32_t next = kHeapBase;
    std::map<uint32_t, uint32_t> live;  // block -> size
    std::map<uint32_t, uint32_t> of;    // block -> allocator
    int fail_after[3] = {-1, -1, -1};   // allocations that still succeed; -1 always
    bool mirror[3] = {false, false, false};  // hand out uncached-mirror addresses (bit 30)
    std::vector<uint32_t> asked[3];     // sizes asked for, per allocator
    uint32_t bad_frees = 0;
};
inline Heap& heap() {
    static Heap h;
    return h;
}

inline void alloc_action(uint32_t k) {
    Heap& h = heap();
    const uint32_t size = psp_cpu.gpr[PSP_A0];
    h.asked[k].push_back(size);
    if (h.fail_after[k] == 0) {
        psp_cpu.gpr[PSP_V0] = 0;
        return;
    }
    if (h.fail_after[k] > 0) --h.fail_after[k];
    const uint32_t block = h.next | (h.mirror[k] ? 0x40000000u : 0u);
    h.next = (uint32_t)(((uint64_t)h.next + size + 63 + 64) & ~63ull);  // a gap after every block
    kit::fill(block, size, kMarker);
    h.live[block] = size;
    h.of[block] = k;
    psp_cpu.gpr[PSP_V0] = block;
}

inline void free_action(uint32_t k) {
    Heap& h = heap();
    const uint32_t block = psp_cpu.gpr[PSP_A0];
    auto it = h.live.find(block);
    if (it == h.live.end() || h.of[block] != k) {
        ++h.bad_frees;
        ADD_FAILURE() << "allocator " << k << " frees 0x" << std::hex << block << ", which it did not hand out";
        return;
    }
    h.live.erase(it);
}

// A plain object record planted at `at` (the values creation gives), for
// tests of the routines that take an object as it stands.
inline uint32_t plant_object(uint32_t at) {
    kit::fill(at, GD_OBJECT_SIZE, 0);
    kit::plant32(at + GD_REFS, {1});
    kit::plant32(at + GD_SELECTED, {0xFFFFFFFF});
    kit::plant32(at + GD_CLUT_MASK, {255});
    return at;
}

inline uint32_t live_count() { return (uint32_t)heap().live.size(); }
inline bool live(uint32_t block) { return heap().live.count(block) != 0; }

struct Fakes {
    kit::Fake* writeback = nullptr;
};
inline Fakes& fk() {
    static Fakes f;
    return f;
}

// Fresh memory, the library registered, the tracking heap installed in
// the AllocatorTable and the module floats planted.
inline void setup() {
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    heap() = Heap{};
    fk() = Fakes{};
    gd_reset_refusals();
    const GuestTable t = guest_gfx_gdata_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    kit::fake(kAllocFn, 0, [] { alloc_action(0); });
    kit::fake(kAllocFn + 16, 0, [] { alloc_action(1); });
    kit::fake(kAllocFn + 32, 0, [] { alloc_action(2); });
    kit::fake(kFreeFn, 0, [] { free_action(0); });
    kit::fake(kFreeFn + 16, 0, [] { free_action(1); });
    kit::fake(kFreeFn + 32, 0, [] { free_action(2); });
    kit::plant32(GD_ALLOC_FN, {kAllocFn, kAllocFn + 16, kAllocFn + 32, kFreeFn, kFreeFn + 16, kFreeFn + 32});
    kit::plant32(GD_POOL_CURRENT, {0, 0, 0, 0, 0, 0});
    kit::plant_f32(GD_NEW_SCALE, {kScale, kClockStart, kClockEnd, kClockRate});
    kit::fake(crt::MEMCPY, 0, [] {
        const uint32_t d = psp_cpu.gpr[PSP_A0], s = psp_cpu.gpr[PSP_A1], n = psp_cpu.gpr[PSP_A2];
        for (uint32_t i = 0; i < n; ++i) psp_write8(d + i, psp_read8(s + i));
        psp_cpu.gpr[PSP_V0] = d;
    });
    fk().writeback = &kit::fake_nid(kNidWritebackAll);
    kit::plant(GD_IMAGE_BPP, kImageBpp, 16);
    kit::plant(GD_PALETTE_BPP, kPaletteBpp, 8);
    for (int i = 0; i < 8; ++i) psp_cpu.gpr[PSP_S0 + i] = 0x5E000000u + (uint32_t)i;
    psp_cpu.gpr[PSP_FP] = 0x5F000000u;
    // The stack below sp holds what earlier calls left, not zeros: a frame
    // word the code stores narrower than it reads back shows.
    kit::fill(kit::kStackTop - 0x10000, 0x10000, 0xA5);
}

// ---- image blocks --------------------------------------------------------------

struct BlockSpec {
    uint16_t format = 3, width = 4, height = 4, bpp = 32;
    uint16_t levels = 1, frames = 1;
    uint16_t level_type = 1;
    uint32_t level_bytes = 64;        // bytes of pixel data per table entry
    int32_t index_offset = -1;        // -1: right after the header
    int32_t block_size = -1;          // -1: the true size
    uint32_t plane_mask = 0;
    uint8_t first_texel = 0x10;       // texel bytes count up from here
};

// An ImageBlock as a chunked file stores it: the level table holds offsets.
inline std::vector<uint8_t> image_block(const BlockSpec& s) {
    const uint32_t n = (uint32_t)s.levels * s.frames;
    const uint32_t index = s.index_offset < 0 ? IB_HEADER_BYTES : (uint32_t)s.index_offset;
    const uint32_t data = (IB_HEADER_BYTES + 4 * n + 15) & ~15u;
    const uint32_t size = data + n * s.level_bytes;
    std::vector<uint8_t> b;
    put16(b, IB_HEADER_BYTES);
    put16(b, 0x7777);  // reference count as stored; the loader sets it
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

// A block planted as stored (level table of offsets) at `at`; returns at.
inline uint32_t plant_block(uint32_t at, const BlockSpec& s) {
    const std::vector<uint8_t> b = image_block(s);
    kit::plant(at, b.data(), b.size());
    return at;
}

// ---- chunked files -------------------------------------------------------------

struct Chunk {
    uint16_t type = 0;
    std::vector<uint8_t> payload;
    std::vector<Chunk> children;
    int64_t next_override = -1;  // a damaged next-sibling offset
};

inline std::vector<uint8_t> chunk_bytes(const Chunk& c) {
    std::vector<uint8_t> kids;
    for (const Chunk& k : c.children) {
        const std::vector<uint8_t> b = chunk_bytes(k);
        kids.insert(kids.end(), b.begin(), b.end());
    }
    const uint32_t child = 16 + (uint32_t)c.payload.size();
    const uint32_t next = child + (uint32_t)kids.size();
    std::vector<uint8_t> b;
    put16(b, c.type);
    put16(b, 0);
    put32(b, c.next_override >= 0 ? (uint32_t)c.next_override : next);
    put32(b, child);
    put32(b, 16);
    b.insert(b.end(), c.payload.begin(), c.payload.end());
    b.insert(b.end(), kids.begin(), kids.end());
    return b;
}

inline std::vector<uint8_t> chunked_file(const Chunk& root) {
    std::vector<uint8_t> b;
    put_tag(b, "MIG.");
    put_tag(b, "00.1");
    put_tag(b, "PSP");
    put32(b, 0xDEADBEEF);
    b[11] = 0;
    const std::vector<uint8_t> c = chunk_bytes(root);
    b.insert(b.end(), c.begin(), c.end());
    return b;
}

inline Chunk picture(std::vector<Chunk> children) { return Chunk{CH_PICTURE, {}, std::move(children)}; }
inline Chunk root(std::vector<Chunk> children) { return Chunk{1, {}, std::move(children)}; }
inline Chunk image(const BlockSpec& s) { return Chunk{CH_IMAGE, image_block(s), {}}; }
inline Chunk palette(const BlockSpec& s) { return Chunk{CH_PALETTE, image_block(s), {}}; }
inline Chunk record(uint16_t tracks, uint32_t bytes = 32) {
    std::vector<uint8_t> p(bytes, 0x3C);
    p[2] = 0x55;
    p[0x0E] = (uint8_t)tracks;
    p[0x0F] = 0;
    return Chunk{CH_RECORD, p, {}};
}

inline uint32_t plant_file(const std::vector<uint8_t>& b, uint32_t at = kFile) {
    kit::plant(at, b.data(), b.size());
    return at;
}

// The first picture chunk of a file planted at `file`.
inline uint32_t first_picture(uint32_t file) {
    const uint32_t root_chunk = file + 16;
    return root_chunk + psp_read32(root_chunk + CH_CHILD);
}

inline uint32_t obj32(uint32_t o, uint32_t off) { return psp_read32(o + off); }
inline uint32_t refs16(uint32_t shared) { return psp_read16(shared + IB_REFS); }

} // namespace gd_kit
