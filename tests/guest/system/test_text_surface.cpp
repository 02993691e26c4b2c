// Text surfaces: construction and allocation images, placement, palettes,
// show flags, release and destruction, the refusals that keep failed
// allocations and bad pages away from foreign memory, and the pixels of a
// small text written by a stand-in for the system font's renderer.
#include "guest/register.h"
#include "guest/system/system.h"
#include "guest_kit.h"
#include "system_kit.h"
#include "guest/gfx/texture/exports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The cases run guest routines by address on one record at S and compare guest memory with images
// worked out beforehand. The heap and the C library calls are recording fakes, and heap blocks
// come from kHeapBase upward, so every buffer address follows from the sizes asked for. Records
// and buffers are filled with marker bytes before a call, which makes a skipped or stray write
// visible. A surface has to be constructed before it is allocated, and fresh() separates cases
// that share one test.
constexpr uint32_t S = 0x08800000;       // the 1152-byte record
constexpr uint32_t kMetrics = 0x08801000;
constexpr uint32_t kHeapBase = 0x08900000;
constexpr uint32_t kTemplate = 0xE53B8;
constexpr uint32_t kMemsetNid = 0xA089ECA4, kMemcpyNid = 0x1839852A, kWritebackNid = 0x79D1C3FA;
constexpr uint32_t kConstruct = 0x3898, kClear = 0x3A90, kRelease = 0x3AE8, kDestroy = 0x3B44;
constexpr uint32_t kPlace = 0x3BA0, kFill = 0x3C18, kShowOne = 0x3CC0, kShowAll = 0x3CD4;
constexpr uint32_t kAllocate = 0x3D28, kUpdate = 0x3F44;

uint32_t u32(uint32_t off) { return psp_read32(S + off); }
float f32(uint32_t off) { return psp_read_f32(S + off); }
// A page's palette is 16 two-byte colours, 32 bytes: entry 3 of page 1 lies at 32 + 6 = 38 from
// the start. The base is read from the record, so this makes sense only once the palettes were
// allocated.
uint32_t palette(uint32_t page, uint32_t k) { return psp_read16(u32(TS_PALETTES) + 32 * page + 2 * k); }

struct TextSurface : ::testing::Test {
    kit::Fake* heap_alloc = nullptr;
    kit::Fake* heap_delete = nullptr;
    kit::Fake* memset_fake = nullptr;
    // A failed allocation does not advance this, so when the pixels fail the palettes are placed
    // at kHeapBase itself.
    uint32_t next_block = kHeapBase;
    int fail_alloc_call = -1; // which heap_alloc call (0 pixels, 1 palettes) returns 0; 2 = both

    void SetUp() override {
        kit::setup();
        const GuestTable t = guest_system_table();
        kit::expect_table_resolves(t.rows, t.count);
        heap_alloc = &kit::fake(0x109C, 0, [this] {
            // The current call is already in the list when this body runs, so the first allocation
            // has index 0.
            const size_t n = heap_alloc->calls.size() - 1;
            const bool fail = fail_alloc_call == 2 || (int)n == fail_alloc_call;
            const uint32_t size = psp_cpu.gpr[PSP_A1];
            psp_cpu.gpr[PSP_V0] = fail ? 0 : next_block;
            if (!fail) {
                kit::fill(next_block, size, 0xEE); // stale memory the surface must clear
                // Blocks are kept on 16-byte boundaries, the alignment the surface asks for. Sizes
                // such as 24576 and 96 are multiples already and leave no gap, so the next block
                // starts right behind.
                next_block += (size + 15) & ~15u;
            }
        });
        heap_delete = &kit::fake(0x534);
        memset_fake = &kit::fake_nid(kMemsetNid, 0, [] {
            kit::fill(psp_cpu.gpr[PSP_A0], psp_cpu.gpr[PSP_A2], (uint8_t)psp_cpu.gpr[PSP_A1]);
            psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0];
        });
        kit::fake_nid(kMemcpyNid, 0, [] {
            const std::vector<uint8_t> b = kit::bytes(psp_cpu.gpr[PSP_A1], psp_cpu.gpr[PSP_A2]);
            kit::plant(psp_cpu.gpr[PSP_A0], b.data(), b.size());
            psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0];
        });
        kit::fake_nid(kWritebackNid);
        plant_module();
    }

    // Fresh memory, CPU and fake records for one more case; the fakes stay.
    void fresh() {
        kit::setup();
        // Clearing the records also restarts the numbering that fail_alloc_call relies on. Without
        // it the first allocation of a second case would have index 2 and a setting of 0 would
        // never match.
        for (kit::Fake& f : kit::fakes()) f.calls.clear();
        next_block = kHeapBase;
        fail_alloc_call = -1;
        plant_module();
    }

    void plant_module() {
        // Vertex template: vertex v has position (v % 4 - 1.5, v / 4 - 1.5, 0.25).
        for (uint32_t v = 0; v < 16; ++v) {
            // Each vertex takes 32 bytes: five floats at +0 to +19, then the three position floats
            // at +20 to +31.
            kit::plant_f32(kTemplate + 32 * v, {0.1f * (float)v, 0.2f, 0, 0, 1});
            kit::plant_f32(kTemplate + 32 * v + 20, {(float)(v % 4) - 1.5f, (float)(v / 4) - 1.5f, 0.25f});
        }
        // Each metrics word has a different value, so a word copied to the wrong slot shows in the
        // record image.
        for (uint32_t i = 0; i < 66; ++i) kit::plant32(kMetrics + 4 * i, {0x1000 + i});
    }

    void construct() {
        // The marker stays in every byte the constructor leaves alone. It also wipes buffer
        // pointers of an earlier allocation without releasing them, so a test that counts releases
        // has to start from fresh().
        kit::fill(S, TS_SIZE, 0xAB);
        EXPECT_EQ(kit::call(kConstruct, {S, 0x11, 0x22, kMetrics}), S);
    }
    void allocate(uint32_t pages, uint32_t w, uint32_t h) {
        construct();
        kit::call(kAllocate, {S, pages, w, h});
    }
};

// Byte image of a record: a marker, then the listed words.
struct Image {
    // Bytes that are never listed keep the marker, so comparing a whole image checks both what was
    // written and what had to stay untouched.
    std::vector<uint8_t> b;
    explicit Image(uint8_t marker) : b(TS_SIZE, marker) {}
    Image& w32(uint32_t off, uint32_t v) {
        // Guest words are little-endian: 0x1234 is stored as 34 12 00 00. The offset is not
        // checked, so off + 3 must lie within the record.
        for (int i = 0; i < 4; ++i) b[off + i] = (uint8_t)(v >> (8 * i));
        return *this;
    }
    Image& w16(uint32_t off, uint32_t v) {
        b[off] = (uint8_t)v;
        b[off + 1] = (uint8_t)(v >> 8);
        return *this;
    }
    // Floats are stored by their bit pattern, so the image tells 0.0 from -0.0.
    Image& f(uint32_t off, float v) { return w32(off, psp_f2u(v)); }
};

TEST_F(TextSurface, ConstructedRecordImage) {
    construct();
    Image want(0xAB);
    // The default size is 512 x 512 at one nibble per pixel: 512 * 512 / 2 = 131072 = 0x20000
    // bytes per page.
    want.w16(0, 512).w16(2, 512).w32(4, 0x20000).w32(8, 0).w32(12, 0x11).w32(16, 0x22);
    for (uint32_t i = 0; i < 66; ++i) want.w32(TS_METRICS + 4 * i, 0x1000 + i);
    want.w32(308, 2).w32(344, 0).w32(348, 4).w32(352, 0).w32(360, 0);
    want.b[356] = 1;
    want.b[357] = 0;
    for (uint32_t i = 0; i < 8; ++i) want.w32(TS_SHOW + 4 * i, 0);
    want.w32(364, 0).w32(368, 0).w32(372, 480).w32(376, 272);
    for (uint32_t off = 380; off < 416; off += 4) want.f(off, 0.0f);
    for (uint32_t off = 416; off < 428; off += 4) want.f(off, 1.0f);
    want.f(1024, 4.0f).f(1028, 4.0f).w32(1032, 0).w32(1036, 0).w32(1044, 0xF6BB8);
    want.b[1040] = 0;
    EXPECT_EQ(kit::bytes(S, TS_SIZE), want.b);
    // Construction only sets fields; the buffers come with the separate allocate call.
    EXPECT_TRUE(heap_alloc->calls.empty());

    // The per-frame update touches nothing.
    kit::call(kUpdate, {S});
    EXPECT_EQ(kit::bytes(S, TS_SIZE), want.b);
}

TEST_F(TextSurface, AllocateThreePagesResetsEverything) {
    construct();
    psp_cpu.gpr[PSP_RA] = 0;
    const kit::Preserved before = kit::preserved();
    // 0x103 keeps 3 pages and 0x10100 keeps a width of 0x100 = 256. Using the full values would
    // change every size expected below.
    kit::call(kAllocate, {S, 0x103, 0x10100, 64}); // only the low 8 / 16 bits count
    EXPECT_TRUE(kit::preserved() == before);

    ASSERT_EQ(heap_alloc->calls.size(), 2u);
    EXPECT_EQ(heap_alloc->calls[0].args[0], HEAP_OBJECT);
    // One page is 256 * 64 / 2 = 8192 bytes, and three pages take 24576.
    EXPECT_EQ(heap_alloc->calls[0].args[1], 24576u);
    EXPECT_EQ(heap_alloc->calls[0].args[2], 16u);
    // Three palettes of 32 bytes each.
    EXPECT_EQ(heap_alloc->calls[1].args[1], 96u);
    EXPECT_EQ(heap_alloc->calls[1].args[2], 16u);
    EXPECT_EQ(u32(TS_PIXELS), kHeapBase);
    EXPECT_EQ(u32(TS_PALETTES), kHeapBase + 24576);

    EXPECT_EQ(psp_read16(S + TS_WIDTH), 256u);
    EXPECT_EQ(psp_read16(S + TS_HEIGHT), 64u);
    EXPECT_EQ(u32(TS_PAGE_BYTES), 8192u);
    EXPECT_EQ(psp_read8(S + TS_PAGE_COUNT), 3u);
    EXPECT_EQ(f32(TS_HALF_W), 2.0f);
    EXPECT_EQ(f32(TS_HALF_H), 0.5f);
    // The heap fake filled the block with 0xEE, so zeros here prove that the surface cleared all
    // three pages itself.
    EXPECT_EQ(kit::bytes(kHeapBase, 24576), std::vector<uint8_t>(24576, 0));
    // The default palette is white with the entry number as alpha in the top nibble: entry 3 is
    // 0x3FFF.
    for (uint32_t p = 0; p < 3; ++p)
        for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(palette(p, k), (k << 12) | 0xFFF) << p << " " << k;
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(u32(TS_SHOW + 4 * i), 1u);
    EXPECT_EQ(u32(TS_STATE), 1u);
    EXPECT_EQ(u32(TS_CLIP + 8), 480u);
    EXPECT_EQ(u32(TS_CLIP + 12), 272u);
    // Placed at (0, 0): centre (128, 32) against the screen's (240, 136).
    EXPECT_EQ(f32(TS_TRANSLATION), -1.75f);
    // One unit is 64 pixels and y points up: x is (128 - 240) / 64 = -1.75, while y is (136 - 32)
    // / 64 = 1.625.
    EXPECT_EQ(f32(TS_TRANSLATION + 4), 1.625f);
    EXPECT_EQ(f32(TS_SCALE + 8), 1.0f);
    // Template positions scaled by 4 and 1; everything else copied as is.
    for (uint32_t v = 0; v < 16; ++v) {
        const uint32_t at = S + TS_VERTICES + 32 * v;
        EXPECT_EQ(psp_read_f32(at), 0.1f * (float)v);
        // The factor is the size over 64, here 256 / 64 = 4 across and 64 / 64 = 1 down, so vertex
        // 0 moves from x = -1.5 to -6.
        EXPECT_EQ(psp_read_f32(at + 20), ((float)(v % 4) - 1.5f) * 4.0f);
        EXPECT_EQ(psp_read_f32(at + 24), (float)(v / 4) - 1.5f);
        EXPECT_EQ(psp_read_f32(at + 28), 0.25f);
    }
}

struct PlaceCase {
    int16_t w, h;
    float x, y, half_w, half_h;
    float tx, ty; // NaN: expect NaN
};

// The expected x fits (2x + w - 480) / w * half_w, and y fits (272 - h - 2y) / h * half_h. For w =
// 64 at x = 0 that is -416 / 64 * 0.5 = -3.25; at x = 208 the numerator is 0. A zero size must
// give an infinity or NaN as the division does, not a trap or a clamped value.
TEST_F(TextSurface, PlaceCentresOnTheScreenAndDividesByZeroAsIeee) {
    const float inf = INFINITY, nan = NAN;
    static const PlaceCase cases[] = {
        {480, 272, 0, 0, 3.75f, 2.125f, 0.0f, -0.0f},
        {64, 64, 0, 0, 0.5f, 0.5f, -3.25f, 1.625f},
        {64, 64, 208, 104, 0.5f, 0.5f, 0.0f, -0.0f},
        {0, 64, 0, 0, 1.0f, 0.5f, -inf, 1.625f},   // width 0: -480 / 0
        {64, 0, 0, 0, 0.5f, 1.0f, -3.25f, inf},    // height 0: 272 / 0
        {0, 0, 240, 136, 0.0f, 0.0f, nan, nan},    // 0 / 0
    };
    for (const PlaceCase& c : cases) {
        kit::fill(S, TS_SIZE, 0xAB);
        kit::plant16(S, {(uint16_t)c.w, (uint16_t)c.h});
        kit::plant_f32(S + TS_POSITION, {c.x, c.y});
        kit::plant_f32(S + TS_HALF_W, {c.half_w, c.half_h});
        kit::call(kPlace, {S});
        const float tx = f32(TS_TRANSLATION), ty = f32(TS_TRANSLATION + 4);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.x << "," << c.y);
        // NaN has many bit patterns and never compares equal to itself, so it is tested by kind.
        if (std::isnan(c.tx)) {
            EXPECT_TRUE(std::isnan(tx)) << tx;
        } else {
            // Comparing bits keeps -0.0 apart from 0.0, which a float comparison would treat as
            // equal.
            EXPECT_EQ(psp_f2u(tx), psp_f2u(c.tx)) << tx;
        }
        if (std::isnan(c.ty)) {
            EXPECT_TRUE(std::isnan(ty)) << ty;
        } else {
            EXPECT_EQ(psp_f2u(ty), psp_f2u(c.ty)) << ty;
        }
        EXPECT_EQ(u32(TS_TRANSLATION + 8), 0xABABABABu); // z untouched
    }
}

struct FillCase {
    uint32_t colour;
    // The values equal A * (k + 1) / 16 rounded down, with A the colour's top nibble. For A = 8,
    // entry 3 gives 32 / 16 = 2; for A = 1, entry 14 gives 15 / 16 = 0 and only entry 15 reaches
    // 1. Entries left out of an initialiser are 0.
    uint32_t alpha[16];
};

// The clip rectangle: x, y, width and height at +364, +368, +372, +376 and
// nothing else.
TEST_F(TextSurface, ClipRectangleTakesItsFourWords) {
    const kit::Untouched record(S, 1152);
    // The values are a negative number, one wider than 16 bits and one with the top bit set, so
    // clamping or narrowing would show.
    kit::call(0x3D14, {S, 0xFFFFFFF6, 20, 0x12345, 0x80000001});
    EXPECT_TRUE(record.only({{364, 16}}));
    EXPECT_EQ(u32(364), 0xFFFFFFF6u);
    EXPECT_EQ(u32(368), 20u);
    EXPECT_EQ(u32(372), 0x12345u);
    EXPECT_EQ(u32(376), 0x80000001u);
}

TEST_F(TextSurface, PaletteFillRampsTheAlpha) {
    static const FillCase cases[] = {
        {0xF0F0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {0x80F0, {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8}},
        {0x1ABC, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {0x0FFF, {0}},
    };
    allocate(2, 32, 32);
    const uint32_t pal = u32(TS_PALETTES);
    for (const FillCase& c : cases) {
        kit::fill(pal, 64, 0xCD);
        // 0x101 is cut to its low byte, page 1.
        kit::call(kFill, {S, 0x101, 0xFFFF0000u | c.colour}); // page 1; high bits ignored
        for (uint32_t k = 0; k < 16; ++k)
            EXPECT_EQ(palette(1, k), (c.alpha[k] << 12) | (c.colour & 0xFFF)) << std::hex << c.colour << " " << k;
        EXPECT_EQ(kit::bytes(pal, 32), std::vector<uint8_t>(32, 0xCD)); // page 0 untouched
    }
}

// Pages outside the arrays are refused and nothing around them is written.
TEST_F(TextSurface, OutOfRangePagesAreRefused) {
    allocate(2, 32, 32);
    const uint32_t pal = u32(TS_PALETTES);
    kit::fill(pal, 64, 0xCD);
    kit::fill(pal + 64, 64, 0x5A); // whatever follows the palettes
    // Page 2 is the first past the end and would write at pal + 64, inside the 0x5A guard. Page
    // 0xFF would write at pal + 8160, beyond the guard, so the refusal count has to vouch for it.
    kit::call(kFill, {S, 2, 0xFFFF});
    kit::call(kFill, {S, 0xFF, 0xFFFF});
    EXPECT_EQ(kit::bytes(pal, 128).front(), 0xCD);
    EXPECT_EQ(kit::bytes(pal + 64, 64), std::vector<uint8_t>(64, 0x5A));
    EXPECT_EQ(text_surface_refusals(TS_REFUSE_PALETTE_PAGE), 2u);

    struct ShowCase {
        uint32_t page;
        bool stored;
    };
    // The page is cut to 8 bits before the range check, so 0x107 counts as 7 and is stored. The
    // limit is the eight flags of the record, not the two pages allocated here.
    static const ShowCase show[] = {{0, true}, {7, true}, {0x107, true}, {8, false}, {0xFF, false}};
    for (const ShowCase& c : show) {
        // The window is twice the 32 bytes of flags, so a write for page 8, at +32, would be seen.
        kit::fill(S + TS_SHOW, 64, 0x77);
        kit::call(kShowOne, {S, c.page, 0x1234});
        std::vector<uint8_t> want(64, 0x77);
        if (c.stored) {
            const uint32_t at = 4 * (c.page & 0xFF);
            want[at] = 0x34;
            want[at + 1] = 0x12;
            want[at + 2] = want[at + 3] = 0;
        }
        EXPECT_EQ(kit::bytes(S + TS_SHOW, 64), want) << c.page;
    }
    EXPECT_EQ(text_surface_refusals(TS_REFUSE_SHOW_PAGE), 2u);

    // All eight flags are written for a one-page surface.
    construct();
    // The record is only constructed at this point: setting the flags needs no buffers.
    kit::call(kShowAll, {S, 9});
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(u32(TS_SHOW + 4 * i), 9u);
    EXPECT_EQ(u32(TS_TEXT), 0u);
}

struct AllocFailCase {
    const char* what;
    int fail;             // heap_alloc call that returns 0 (2: both)
    uint32_t pages, w, h;
    size_t allocs;        // heap_alloc calls expected
    // Whether each pointer is nonzero afterwards, and whether the surface went on to state 1 with
    // its pages shown.
    bool pixels, palettes, reset;
    uint32_t deletes;     // heap_delete calls expected
    TextSurfaceRefusal refusal;
    uint32_t refused;
};

TEST_F(TextSurface, FailedAllocationsNeverWriteThroughZero) {
    // Missing pixels are tolerated: the palettes are still allocated and the surface is reset.
    // Missing palettes are not: a pixel block already obtained is given back and the record keeps
    // its constructed state 2 with flags 0. In the last case a page is about 537 million bytes,
    // and 255 of them exceed 32 bits, so the pixel allocation is never requested and the palettes
    // are the only call.
    static const AllocFailCase cases[] = {
        {"pixels fail", 0, 2, 64, 64, 2, false, true, true, 0, TS_REFUSE_NO_PALETTES, 0},
        {"palettes fail", 1, 2, 64, 64, 2, false, false, false, 1, TS_REFUSE_NO_PALETTES, 1},
        {"both fail", 2, 2, 64, 64, 2, false, false, false, 0, TS_REFUSE_NO_PALETTES, 1},
        {"pixel size wraps", -1, 255, 0x7FFF, 0x7FFF, 1, false, true, true, 0, TS_REFUSE_PIXEL_SIZE, 1},
    };
    for (const AllocFailCase& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        fail_alloc_call = c.fail;
        // A write through a null buffer pointer would land here. The marker has to be planted
        // after fresh(), which renews the memory.
        kit::fill(0, 0x400, 0x99); // the module's first bytes
        const uint64_t bad = psp_mem_bad_access;
        // The counter is compared by its growth, so refusals from earlier cases do not matter.
        const uint32_t refused = text_surface_refusals(c.refusal);
        allocate(c.pages, c.w, c.h);
        EXPECT_EQ(heap_alloc->calls.size(), c.allocs);
        EXPECT_EQ(u32(TS_PIXELS) != 0, c.pixels);
        EXPECT_EQ(u32(TS_PALETTES) != 0, c.palettes);
        EXPECT_EQ(u32(TS_STATE), c.reset ? 1u : 2u);
        EXPECT_EQ(u32(TS_SHOW), c.reset ? 1u : 0u);
        EXPECT_EQ(heap_delete->calls.size(), c.deletes);
        if (c.deletes) {
            EXPECT_EQ(heap_delete->calls[0].args[1], kHeapBase);
        }
        EXPECT_EQ(text_surface_refusals(c.refusal) - refused, c.refused);
        EXPECT_EQ(kit::bytes(0, 0x400), std::vector<uint8_t>(0x400, 0x99));
        EXPECT_EQ(psp_mem_bad_access, bad);
        // Clear and release of what is left stay away from address 0 too.
        kit::call(kClear, {S});
        kit::call(kRelease, {S});
        EXPECT_EQ(kit::bytes(0, 0x400), std::vector<uint8_t>(0x400, 0x99));
        EXPECT_EQ(u32(TS_PIXELS), 0u);
        EXPECT_EQ(u32(TS_PALETTES), 0u);
    }
}

struct DestroyCase {
    uint32_t flags;
    bool allocated;
    std::vector<uint32_t> freed; // 0 stands for the record itself
};

TEST_F(TextSurface, DestroyReleasesBuffersAndFreesTheRecordOnBitZero) {
    // A 128 x 128 page takes 8192 bytes, which puts the palettes at kHeapBase + 8192. The order
    // counts: palettes, then pixels, then the record, and the record only when bit 0 is set, so
    // flags 3 free it and 2 do not.
    const std::vector<DestroyCase> cases = {
        {0, true, {kHeapBase + 8192, kHeapBase}},
        {1, true, {kHeapBase + 8192, kHeapBase, 0}},
        {3, false, {0}},
        {2, false, {}},
    };
    for (const DestroyCase& c : cases) {
        SCOPED_TRACE(c.flags);
        fresh();
        if (c.allocated) allocate(1, 128, 128);
        else construct();
        // The class word is zeroed so that finding it again below proves that the destructor
        // stores it.
        psp_write32(S + TS_CLASS, 0);
        kit::call(kDestroy, {S, c.flags});
        std::vector<uint32_t> freed;
        for (const kit::FakeCall& f : heap_delete->calls) {
            EXPECT_EQ(f.args[0], HEAP_OBJECT);
            freed.push_back(f.args[1] == S ? 0 : f.args[1]);
        }
        EXPECT_EQ(freed, c.freed);
        // The record can still be read after its release because the heap_delete fake only records
        // the call.
        EXPECT_EQ(u32(TS_CLASS), 0xF6BB8u);
        EXPECT_EQ(u32(TS_PIXELS), 0u);
        EXPECT_EQ(u32(TS_PALETTES), 0u);
        EXPECT_EQ(u32(TS_STATE), c.allocated ? 1u : 2u);
    }
    // A null surface: nothing at all.
    fresh();
    // Bit 0 is set here, yet a null record must not reach heap_delete.
    kit::call(kDestroy, {0, 1});
    EXPECT_TRUE(heap_delete->calls.empty());
    EXPECT_TRUE(memset_fake->calls.empty());
}

// 5 x 5 glyph images of two characters, one nibble per pixel.
static const char* const k_glyph_a[5] = {".FFF.", "F...F", "FFFFF", "F...F", "F...F"};
static const char* const k_glyph_b[5] = {"8888.", "8...8", "8888.", "8...8", "8888."};

// Digits and upper-case hex letters only: 'F' gives 15, '8' gives 8, and a dot is a blank pixel.
uint32_t nibble(char c) { return c == '.' ? 0 : (uint32_t)(c >= 'A' ? c - 'A' + 10 : c - '0'); }

// Stands in for the system font's text entry: lays out the UTF-16 text at
// +344 into the current page through the glyph image record and leaves the
// pen behind the last glyph through the surface's pen setter.
void fake_renderer() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t s = r[PSP_A0];
    const uint32_t width = psp_read16(s + TS_WIDTH), height = psp_read16(s + TS_HEIGHT);
    const uint32_t page = psp_read8(s + TS_PAGE);
    const uint32_t pixels = psp_read32(s + TS_PIXELS) + page * psp_read32(s + TS_PAGE_BYTES);
    kit::plant32(s + TS_GLYPH, {0});
    // The third halfword is the bytes per line, half the width because a byte holds two pixels.
    kit::plant16(s + TS_GLYPH + 12, {(uint16_t)width, (uint16_t)height, (uint16_t)(width / 2), 0});
    kit::plant32(s + TS_GLYPH + 20, {pixels});
    // The pen counts in 1/64 pixel, so this starts at pixel (1, 2); shifting right by 6 gives
    // whole pixels again.
    uint32_t pen_x = 1 << 6, pen_y = 2 << 6;
    for (uint32_t at = psp_read32(s + TS_TEXT); psp_read16(at) != 0; at += 2) {
        const char* const* g = psp_read16(at) == 'A' ? k_glyph_a : k_glyph_b;
        kit::plant32(s + TS_GLYPH + 4, {pen_x, pen_y});
        const uint32_t bpl = psp_read16(s + TS_GLYPH + 16), base = psp_read32(s + TS_GLYPH + 20);
        for (uint32_t y = 0; y < 5; ++y)
            for (uint32_t x = 0; x < 5; ++x) {
                const uint32_t px = (pen_x >> 6) + x, py = (pen_y >> 6) + y;
                const uint32_t a = base + py * bpl + px / 2, v = psp_read8(a);
                const uint32_t n = nibble(g[y][x]);
                // An even pixel is the low nibble and an odd one the high nibble, so the other
                // half of the byte must be kept: pixel 3 is the high nibble of byte 1. Nothing is
                // clipped, so the text has to fit the page.
                psp_write8(a, px & 1 ? (v & 0x0F) | (n << 4) : (v & 0xF0) | n);
            }
        // With an advance of 1 each glyph moves the pen 6 pixels: from 1 to 7 after the first
        // character and to 13 after the second.
        pen_x += (5 + psp_read32(s + TS_ADVANCE)) << 6;
    }
    // The nested guest call needs its own return address, so the caller's is saved here and put
    // back afterwards; otherwise the fake would not return to whoever called it.
    const uint32_t ra = r[PSP_RA];
    r[PSP_A0] = s;
    r[PSP_A1] = pen_x >> 6;
    r[PSP_A2] = pen_y >> 6;
    r[PSP_A3] = 1;
    r[PSP_RA] = gfx_texture::RENDER_FONT_TEXT + 4;
    psp_call_guest_addr(0x3A7C, gfx_texture::RENDER_FONT_TEXT + 4);
    r[PSP_RA] = ra;
}

TEST_F(TextSurface, SmallTextLandsInTheCurrentPage) {
    kit::fake(gfx_texture::RENDER_FONT_TEXT, 0, fake_renderer);
    allocate(2, 16, 8); // 8 bytes per line, 64 bytes per page
    kit::plant16(0x08802000, {'A', 'B', 0});
    kit::plant32(S + TS_TEXT, {0x08802000});
    psp_write32(S + TS_ADVANCE, 1);
    // Drawing into page 1 rather than 0 shows that the page offset is applied; page 0 must stay
    // blank.
    psp_write8(S + TS_PAGE, 1);
    kit::call(gfx_texture::RENDER_FONT_TEXT, {S});

    std::vector<std::string> rows;
    const uint32_t page1 = u32(TS_PIXELS) + 64;
    for (uint32_t y = 0; y < 8; ++y) {
        std::string row;
        for (uint32_t x = 0; x < 16; ++x) {
            // This undoes the packing, low nibble first, so the rows read as the picture expected
            // below.
            const uint32_t b = psp_read8(page1 + 8 * y + x / 2), n = x & 1 ? b >> 4 : b & 15;
            row += n ? "0123456789ABCDEF"[n] : '.';
        }
        rows.push_back(row);
    }
    const std::vector<std::string> want = {
        "................",
        "................",
        "..FFF..8888.....",
        ".F...F.8...8....",
        ".FFFFF.8888.....",
        ".F...F.8...8....",
        ".F...F.8888.....",
        "................",
    };
    EXPECT_EQ(rows, want);
    EXPECT_EQ(kit::bytes(u32(TS_PIXELS), 64), std::vector<uint8_t>(64, 0)); // page 0 blank
    EXPECT_EQ(u32(TS_PEN_X), 13u);
    EXPECT_EQ(u32(TS_PEN_Y), 2u);
    EXPECT_EQ(psp_read8(S + TS_PEN_FLAG), 1u);
    // The glyph record describes the surface's page.
    EXPECT_EQ(psp_read16(S + TS_GLYPH + 12), 16u);
    EXPECT_EQ(psp_read16(S + TS_GLYPH + 16), 8u);
    // Pixel value 15 draws with palette entry 15: the colour's own alpha.
    EXPECT_EQ(palette(1, 15), 0xFFFFu);
    EXPECT_EQ(palette(1, 8), 0x8FFFu);

    kit::call(kClear, {S});
    // Clearing covers both pages, 2 * 64 bytes, not just the current one, and resets the pen as
    // well.
    EXPECT_EQ(kit::bytes(u32(TS_PIXELS), 128), std::vector<uint8_t>(128, 0));
    EXPECT_EQ(u32(TS_PEN_X), 0u);
    EXPECT_EQ(psp_read8(S + TS_PEN_FLAG), 0u);
}

// A return into the middle of a function comes only from a computed jump,
// and its saved state is not known there.
TEST_F(TextSurface, MidFunctionReturnIsALostEntry) {
    system_kit::expect_unresumable({0x3AC4u, 0x3EC4u, 0x3CA0u}, S);
}

// The branch targets and exits run the rest of their function from the frame.
TEST_F(TextSurface, BranchTargetsFinishTheirFunction) {
    allocate(1, 64, 64);
    const uint32_t pixels = u32(TS_PIXELS);
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    // Release, entered at the pixel step with its frame as the start builds it.
    psp_cpu.gpr[PSP_SP] = sp - 16;
    // The first word is the saved S0, which must be back in the register at the end, and the
    // 16-byte frame must be popped.
    kit::plant32(sp - 16, {0xCAFE0000, 0, 0, 0x1234});
    psp_cpu.gpr[PSP_S0] = S;
    kit::call(0x3B18, {});
    ASSERT_EQ(heap_delete->calls.size(), 1u);
    EXPECT_EQ(heap_delete->calls[0].args[1], pixels);
    EXPECT_EQ(u32(TS_PIXELS), 0u);
    // Entering at the pixel step skips the release of the palettes, so their pointer survives and
    // only one block is freed.
    EXPECT_NE(u32(TS_PALETTES), 0u);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp);
    EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0xCAFE0000u);
}

} // namespace
