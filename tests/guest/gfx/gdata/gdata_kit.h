// What the graphics-data library's tests share: the library registered, a
// tracking heap behind the three allocators, the run-time library's memcpy,
// the firmware's cache write-back, fakes for the library's later steps, and
// chunked picture files and image blocks built on the host.
#pragma once

#include "guest/gfx/gdata/gdata.h"
#include "guest/register.h"
#include "guest_kit.h"

#include "byte_builder.h"
#include "game_files.h"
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

// ---- image blocks and chunked files (tests/game_files.h) ---------------------------

using game_files::BlockSpec;
using game_files::Chunk;
using game_files::chunk_bytes;
using game_files::chunked_file;
using game_files::image;
using game_files::image_block;
using game_files::palette;
using game_files::picture;
using game_files::record;
using game_files::root;

// A block planted as stored (level table of offsets) at `at`; returns at.
inline uint32_t plant_block(uint32_t at, const BlockSpec& s) {
    const std::vector<uint8_t> b = image_block(s);
    kit::plant(at, b.data(), b.size());
    return at;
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
