// The BMP loader on files the tests write: every depth, both row orders,
// the run-length decoders, the palette and the refusals.
#include "gdata_kit.h"
#include "guest/crt/exports.h"

namespace {

using namespace gd_kit;

// Builds BMP files on the host, plants them in guest memory, runs the guest loader on a planted
// object and compares the decoded texels and palette with values computed independently. A Bmp
// description goes through bmp_bytes() into load(), and image() and pixels() then follow the
// object to the result. SetUp() has to plant the table of decoder arms first, since the loader
// picks its decoder by bit count from there. Loops call SetUp() again per case, which also resets
// the heap, the fakes and the refusal counters. The run-length fixture adds decode(), which
// returns the picture as packed rows, top row first.
constexpr uint32_t kObject = 0x08200000;

// The arm of each bit count as the test's module lists them.
uint32_t arm_of(uint32_t bits) {
    switch (bits) {
    case 4: return 0xC92D4;
    case 8: return 0xC9364;
    case 16: return 0xC93D0;
    case 24: return 0xC9448;
    case 32: return 0xC94A0;
    // Depths inside the table that have no decoder of their own share this arm; the 12-bit case in
    // Refusals shows that it ends with a result of 0.
    default: return 0xC9498;
    }
}

struct Bmp {
    int32_t width = 4, height = 4;  // height < 0: top row first
    uint16_t bits = 8;
    uint32_t compression = 0;
    std::vector<uint32_t> palette;  // 0x00RRGGBB
    std::vector<uint8_t> data;      // pixel bytes as stored
};

std::vector<uint8_t> bmp_bytes(const Bmp& b) {
    std::vector<uint8_t> f;
    // Pixels start after the 14-byte file header, the 40-byte info header and 4 bytes per colour:
    // three colours give 54 + 12 = 66.
    const uint32_t offset = 54 + 4 * (uint32_t)b.palette.size();
    put16(f, 0x4D42);
    put32(f, offset + (uint32_t)b.data.size());
    put32(f, 0);
    put32(f, offset);
    put32(f, 40);
    put32(f, (uint32_t)b.width);
    put32(f, (uint32_t)b.height);
    put16(f, 1);
    put16(f, b.bits);
    put32(f, b.compression);
    // The last five header fields stay zero, the colour count among them, so the pixel offset is
    // what tells how many palette entries the file has.
    for (int i = 0; i < 5; ++i) put32(f, 0);
    for (uint32_t c : b.palette) {
        f.push_back((uint8_t)c);
        f.push_back((uint8_t)(c >> 8));
        f.push_back((uint8_t)(c >> 16));
        // The fourth byte of a colour is not alpha. The tests expect 0xFF there, so a loader that
        // copied this 0x77 would fail.
        f.push_back(0x77);
    }
    f.insert(f.end(), b.data.begin(), b.data.end());
    return f;
}

// A pseudo-random picture: value(x, y) of `bytes_per_pixel` bytes, y from the top.
uint8_t texel_byte(int x, int y, int k) { return (uint8_t)(x * 37 + y * 101 + k * 53 + 11); }

class GdataBmp : public ::testing::Test {
protected:
    void SetUp() override {
        gd_kit::setup();
        // The table begins at 4 bits, hence the index bits - 4, and ends at 32. Depths 1, 2 and 33
        // lie outside it and have to be turned away before the lookup.
        for (uint32_t bits = 4; bits <= 32; ++bits) kit::plant32(GD_BMP_ARMS + 4 * (bits - 4), {arm_of(bits)});
        // This fake really writes: heap blocks arrive filled with 0xA5, while the run-length tests
        // expect 0 in pixels the stream skips.
        kit::fake(crt::MEMSET, 0, [] {
            for (uint32_t i = 0; i < psp_cpu.gpr[PSP_A2]; ++i) psp_write8(psp_cpu.gpr[PSP_A0] + i, psp_cpu.gpr[PSP_A1]);
        });
        plant_object(kObject);
    }
    uint32_t load(const Bmp& b, uint32_t at = kFile) {
        const std::vector<uint8_t> f = bmp_bytes(b);
        kit::plant(at, f.data(), f.size());
        const kit::Preserved before = kit::preserved();
        const uint32_t v = kit::call(GD_BMP_LOADER, {kObject, at});
        EXPECT_TRUE(before == kit::preserved());
        return v;
    }
    uint32_t image() { return obj32(kObject, GD_IMAGE); }
    // The word at IB_HEADER_BYTES is the first entry of the level table, the address of the first
    // level's texels.
    uint32_t pixels() { return psp_read32(image() + IB_HEADER_BYTES); }
};

// Raw files of every depth in both row orders decode to the texels the
// test computes, on rows of 16-byte strides.
TEST_F(GdataBmp, RawDepths) {
    struct Row {
        uint16_t bits;
        uint32_t compression;
        uint32_t format;
    };
    // Compression matters at 16 bits: 0 means five bits per colour and gives format 1, 3 means
    // 5-6-5 and gives format 0. Depths 24 and 32 both become the 32-bit format 3.
    const Row rows[] = {{4, 0, 4}, {8, 0, 5}, {16, 0, 1}, {16, 3, 0}, {24, 0, 3}, {32, 0, 3}};
    for (const Row& row : rows) {
        for (int32_t sign : {1, -1}) {
            // Both widths are odd, so a 4-bit row ends in the middle of a byte. At 32 bits they
            // also need different strides: 12 bytes round up to 16, 20 bytes to 32.
            for (int32_t w : {3, 5}) {
                SCOPED_TRACE(row.bits * 1000 + row.compression * 10 + (sign > 0));
                SCOPED_TRACE(w);
                SetUp();
                const int32_t h = 3;
                Bmp b;
                b.width = w;
                b.height = sign * h;
                b.bits = row.bits;
                b.compression = row.compression;
                if (row.bits <= 8) b.palette = {0x102030, 0x405060, 0x708090};
                // Source rows, padded to 4 bytes, in stored order.
                const uint32_t src_row = (((uint32_t)w * row.bits + 7) / 8 + 3) & ~3u;
                for (int32_t s = 0; s < h; ++s) {
                    // A positive height stores the bottom row first: with h = 3, stored row 0 is y
                    // = 2.
                    const int32_t y = sign > 0 ? h - 1 - s : s;
                    std::vector<uint8_t> line(src_row, 0xCC);
                    for (uint32_t k = 0; k < ((uint32_t)w * row.bits + 7) / 8; ++k) line[k] = texel_byte((int)k, y, 0);
                    b.data.insert(b.data.end(), line.begin(), line.end());
                }
                ASSERT_EQ(load(b), 1u);
                EXPECT_EQ(psp_read16(image() + IB_FORMAT), row.format);
                // The strides round up to 16 bytes. Adding 12 is enough at 32 bits because 4 * w
                // is already a multiple of 4.
                const uint32_t dst_row = row.bits == 4 ? ((uint32_t)(w + 1) / 2 + 15) & ~15u
                                         : row.bits == 8 ? ((uint32_t)w + 15) & ~15u
                                         : row.bits == 16 ? 2 * (((uint32_t)w + 7) & ~7u)
                                                          : (4 * (uint32_t)w + 12) & ~15u;
                for (int32_t y = 0; y < h; ++y) {
                    for (int32_t x = 0; x < w; ++x) {
                        const uint32_t at = pixels() + (uint32_t)y * dst_row;
                        auto src = [&](int k) { return texel_byte(k, y, 0); };
                        switch (row.bits) {
                        case 4:
                            // Two pixels share a byte, so it is compared once per pair. BMP keeps
                            // the left pixel in the high nibble, the GE in the low one: 0x0B
                            // becomes 0xB0.
                            if (x % 2 == 0) {
                                const uint8_t s = src(x / 2);
                                EXPECT_EQ(psp_read8(at + (uint32_t)x / 2), (uint32_t)((s & 0xF) << 4 | s >> 4));
                            }
                            break;
                        case 8: EXPECT_EQ(psp_read8(at + (uint32_t)x), src(x)); break;
                        case 16: {
                            const uint32_t s = (uint32_t)src(2 * x) | (uint32_t)src(2 * x + 1) << 8;
                            // Red and blue change places and green stays. Pure red 0xF800 becomes
                            // 0x001F in 5-6-5; in the other layout 0x7C00 becomes 0x801F, with the
                            // top bit set to make the texel opaque.
                            const uint32_t want = row.compression ? ((s << 11) & 0xF800) | (s & 0x7E0) | (s >> 11)
                                                                  : ((s & 0x1F) << 10) | ((s >> 10) & 0x1F) | (s & 0x3E0) | 0x8000;
                            EXPECT_EQ(psp_read16(at + 2 * (uint32_t)x), want) << x << "," << y;
                            break;
                        }
                        case 24:
                        case 32: {
                            const int n = row.bits / 8;
                            EXPECT_EQ(psp_read8(at + 4 * (uint32_t)x), src(n * x + 2));
                            EXPECT_EQ(psp_read8(at + 4 * (uint32_t)x + 1), src(n * x + 1));
                            EXPECT_EQ(psp_read8(at + 4 * (uint32_t)x + 2), src(n * x));
                            // A 24-bit pixel has no alpha and becomes opaque; a 32-bit pixel keeps
                            // its fourth byte.
                            EXPECT_EQ(psp_read8(at + 4 * (uint32_t)x + 3), n == 3 ? 0xFFu : src(n * x + 3));
                            break;
                        }
                        }
                    }
                }
                // The palette: 16 entries, opaque, red and blue in GE order.
                if (row.bits <= 8) {
                    const uint32_t pal = obj32(kObject, GD_PALETTE);
                    ASSERT_NE(pal, 0u);
                    EXPECT_EQ(psp_read16(pal + IB_WIDTH), 16u);
                    EXPECT_EQ(psp_read32(psp_read32(pal + IB_HEADER_BYTES) + 4), 0xFF605040u);
                } else {
                    EXPECT_EQ(obj32(kObject, GD_PALETTE), 0u);
                }
                // SetUp() cleared the fakes, so this is the count for a single load. The GE reads
                // memory, not the CPU cache, so decoded texels have to be written back.
                EXPECT_EQ(fk().writeback->calls.size(), 1u);
            }
        }
    }
}

TEST_F(GdataBmp, PaletteSizes) {
    struct Row {
        uint32_t entries;
        uint16_t bits;
        uint32_t block_entries;  // 0: no palette
    };
    // A palette block has 16 or 256 entries: 2 colours get 16, 17 get 256. Colours in a 24-bit
    // file are ignored.
    const Row rows[] = {{256, 8, 256}, {16, 4, 16}, {2, 4, 16}, {17, 8, 256}, {0, 8, 0}, {3, 24, 0}, {300, 8, 256}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entries);
        SetUp();
        Bmp b;
        b.bits = row.bits;
        b.width = b.height = 2;
        // From the 255th colour on the product needs more than 24 bits (0x010203 * 255 =
        // 0x10100FD). The file keeps the low three bytes, and the masks in the expected value drop
        // the same excess.
        for (uint32_t i = 0; i < row.entries; ++i) b.palette.push_back(0x010203 * (i + 1));
        b.data.assign(64, 1);
        EXPECT_EQ(load(b), 1u);
        const uint32_t pal = obj32(kObject, GD_PALETTE);
        if (!row.block_entries) {
            EXPECT_EQ(pal, 0u);
            continue;
        }
        ASSERT_NE(pal, 0u);
        EXPECT_EQ(psp_read16(pal + IB_WIDTH), row.block_entries);
        const uint32_t data = psp_read32(pal + IB_HEADER_BYTES);
        const uint32_t filled = std::min(row.entries, row.block_entries);
        for (uint32_t i = 0; i < row.block_entries; ++i) {
            const uint32_t c = 0x010203 * (i + 1);
            // The first colour 0x010203 is expected as 0xFF030201. Entries the file does not
            // supply keep the heap's fill, so the loader is expected to leave them unwritten.
            const uint32_t want = i < filled ? 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF) : 0xA5A5A5A5u;
            EXPECT_EQ(psp_read32(data + 4 * i), want) << i;
        }
        // Nothing past the block's entries: the next block starts behind it.
        EXPECT_EQ(heap().bad_frees, 0u);
        // Too many colours do not fail the load: 300 are cut to 256 and one refusal is counted.
        EXPECT_EQ(gd_refusals(GD_REFUSE_PALETTE_COUNT), row.entries > 256 ? 1u : 0u);
    }
}

TEST_F(GdataBmp, Refusals) {
    struct Row {
        int32_t w, h;
        uint16_t bits;
        bool palette_kept;
    };
    // The palette is attached before the depth and size are judged, so a result of 0 can still
    // leave one on the object. The two rows without it are those whose files carry no colours.
    const Row rows[] = {{4, 4, 1, true}, {4, 4, 2, true}, {4, 4, 33, false}, {4, 4, 12, true},
                        {513, 4, 8, true}, {4, 0, 8, true}, {0, 4, 24, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bits * 10000 + row.w);
        SetUp();
        Bmp b;
        b.width = row.w;
        b.height = row.h;
        b.bits = row.bits;
        if (row.bits < 16) b.palette = {0x112233, 0x445566};
        b.data.assign(64, 0);
        EXPECT_EQ(load(b), 0u);
        EXPECT_EQ(obj32(kObject, GD_IMAGE), 0u);
        EXPECT_EQ(obj32(kObject, GD_PALETTE) != 0, row.palette_kept);
    }
    EXPECT_EQ(kit::call(GD_BMP_LOADER, {0, kFile}), 0u);
}

// ---- run-length streams ---------------------------------------------------------------

class GdataBmpRle : public GdataBmp {
protected:
    // Compression 1 is the 8-bit run-length form, 2 the 4-bit one. The result leaves out the
    // stride padding: a 4-bit row of 5 pixels gives 3 bytes out of 16.
    std::vector<uint8_t> decode(uint16_t bits, int32_t w, int32_t h, std::vector<uint8_t> stream) {
        Bmp b;
        b.width = w;
        b.height = h;
        b.bits = bits;
        b.compression = bits == 8 ? 1 : 2;
        b.palette = {0x000000, 0xFFFFFF};
        b.data = std::move(stream);
        EXPECT_EQ(load(b), 1u);
        const uint32_t stride = bits == 8 ? ((uint32_t)w + 15) & ~15u : (((uint32_t)w + 1) / 2 + 15) & ~15u;
        std::vector<uint8_t> out;
        for (int32_t y = 0; y < std::abs(h); ++y) {
            const std::vector<uint8_t> row = kit::bytes(pixels() + (uint32_t)y * stride, bits == 8 ? (size_t)w : (size_t)(w + 1) / 2);
            out.insert(out.end(), row.begin(), row.end());
        }
        return out;
    }
};

TEST_F(GdataBmpRle, EightBit) {
    struct Row {
        const char* what;
        int32_t w, h;
        std::vector<uint8_t> stream, want;  // want: rows top first
    };
    // A pair is a count and a value; a count of 0 introduces an end of line (0), the end (1), a
    // move (2) or that many literal pixels. In "clipped run" 2 sevens leave room for 2 of the 5
    // nines, and the rest must not spill into the next row. In "no end code" the end of line after
    // the last row stops decoding, so the pair 9, 9 draws nothing.
    const Row rows[] = {
        {"run then end", 4, 2, {3, 5, 0, 0, 0, 1}, {0, 0, 0, 0, 5, 5, 5, 0}},
        {"clipped run", 4, 1, {2, 7, 5, 9, 0, 1}, {7, 7, 9, 9}},
        {"displacement", 4, 2, {0, 2, 3, 1, 1, 4, 0, 1}, {0, 0, 0, 4, 0, 0, 0, 0}},
        {"absolute of 3 with padding", 4, 1, {0, 3, 1, 2, 3, 0xEE, 1, 8, 0, 1}, {1, 2, 3, 8}},
        {"absolute of 4", 4, 1, {0, 4, 1, 2, 3, 4, 0, 1}, {1, 2, 3, 4}},
        {"top-down", 2, -2, {2, 1, 0, 0, 2, 3, 0, 0}, {1, 1, 3, 3}},
        {"no end code", 2, 2, {2, 1, 0, 0, 1, 6, 0, 0, 9, 9}, {6, 0, 1, 1}},
        {"run at the right edge", 2, 1, {2, 1, 3, 4, 0, 1}, {1, 1}},
        {"absolute cut at the edge", 3, 1, {1, 9, 0, 3, 1, 2, 3, 0, 1}, {9, 1, 2}},
        // Rows of 16 pixels have no padding: the row decoded second ends
        // right before the first one in memory, whose first pixel stays.
        {"full-width rows", 16, 2, {1, 7, 0, 0, 16, 5, 0, 1},
         {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        EXPECT_EQ(decode(8, row.w, row.h, row.stream), row.want);
    }
}

TEST_F(GdataBmpRle, FourBit) {
    struct Row {
        const char* what;
        int32_t w, h;
        std::vector<uint8_t> stream, want;  // bytes of each row, top first
    };
    // A run alternates the two nibbles of its value: 5 pixels of 0x12 are 1, 2, 1, 2, 1, stored
    // low nibble first as 0x21, 0x21, 0x01. Three literal pixels fill two bytes, and the following
    // run starts in the high nibble of the second output byte, giving 0x43.
    const Row rows[] = {
        {"encoded run of 5", 6, 1, {5, 0x12, 0, 1}, {0x21, 0x21, 0x01}},
        {"absolute of 3", 6, 1, {0, 3, 0x12, 0x30, 2, 0x45, 0, 1}, {0x21, 0x43, 0x05}},
        {"absolute of 3 in a row of 1", 1, 2, {0, 3, 0x12, 0x30, 1, 0x70, 0, 1}, {0x00, 0x01}},
        {"bottom-up rows", 2, 2, {2, 0x11, 0, 0, 2, 0x22, 0, 1}, {0x22, 0x11}},
        {"displacement", 4, 1, {0, 2, 3, 0, 1, 0x90, 0, 1}, {0x00, 0x90}},
        // 31 pixels fill a row of 16 bytes with no padding: the row decoded
        // second ends on an even column right before the first one in memory.
        {"full-width rows", 31, 2, {1, 0x70, 0, 0, 31, 0x55, 0, 1},
         {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x05,
          0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        EXPECT_EQ(decode(4, row.w, row.h, row.stream), row.want);
    }
}

TEST_F(GdataBmp, HeaderReaderAtAnOddAddress) {
    Bmp b;
    b.bits = 24;
    b.width = 1;
    b.height = -1;
    b.data = {0x10, 0x20, 0x30, 0};
    // Header fields sit at even offsets, so at an odd file address none of them is aligned and
    // plain word loads would not do.
    ASSERT_EQ(load(b, kFile + 1), 1u);
    EXPECT_EQ(psp_read32(pixels()), 0xFF102030u);
    const std::vector<uint8_t> f = bmp_bytes(b);
    kit::plant(kFile + 3, f.data(), f.size());
    const uint32_t record = 0x08280000;
    EXPECT_EQ(kit::call(0xC94F4, {kFile + 3, record}), kFile + 3 + 54);
    EXPECT_EQ(psp_read16(record), 0x4D42u);
    // The record is not a byte copy of the header: fields after the 16-bit signature move up by 2
    // to be aligned. The pixel offset goes from 10 to 12, the width from 18 to 20 and the bit
    // count from 28 to 30.
    EXPECT_EQ(psp_read32(record + 12), 54u);
    EXPECT_EQ(psp_read32(record + 20), 1u);
    EXPECT_EQ(psp_read32(record + 24), 0xFFFFFFFFu);
    EXPECT_EQ(psp_read16(record + 30), 24u);
}

} // namespace
