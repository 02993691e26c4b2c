// The TGA loader on files the tests write: types 1, 2, 9 and 10, every
// depth, both row orders, packets across rows and past the last row.
#include "gdata_kit.h"

namespace {

using namespace gd_kit;

constexpr uint32_t kObject = 0x08200000;

// The defaults describe a 2 by 2 type 2 picture at 24 bits, with 0x20 in the descriptor for top
// row first. The pixel data starts empty, so a test that expects a picture has to supply it.
struct Tga {
    uint8_t id_length = 0, type = 2, map_bits = 24, bits = 24, descriptor = 0x20;
    uint16_t map_count = 0, width = 2, height = 2;
    std::vector<uint8_t> map, data;
};

// Builds the 18-byte header, then appends the ID bytes, the colour map and the pixel data in that
// order. The map flag becomes 1 if either the count or the map bytes are present.
std::vector<uint8_t> tga_bytes(const Tga& t) {
    std::vector<uint8_t> f = {t.id_length, (uint8_t)(t.map_count || !t.map.empty() ? 1 : 0), t.type};
    put16(f, 0);
    put16(f, t.map_count);
    f.push_back(t.map_bits);
    put16(f, 0);
    put16(f, 0);
    put16(f, t.width);
    put16(f, t.height);
    f.push_back(t.bits);
    f.push_back(t.descriptor);
    // The ID bytes count up from 0xD0, so a loader that took them for colour map bytes would give
    // the wrong entry 0 in ColourMaps.
    for (uint8_t i = 0; i < t.id_length; ++i) f.push_back(0xD0 + i);
    f.insert(f.end(), t.map.begin(), t.map.end());
    f.insert(f.end(), t.data.begin(), t.data.end());
    return f;
}

class GdataTga : public ::testing::Test {
protected:
    // The table-driven tests also call this for every case they load, so no case sees the image or
    // palette of the one before.
    void SetUp() override {
        gd_kit::setup();
        plant_object(kObject);
    }
    // The registers are captured after the file is planted and just before the call, so the
    // comparison covers the loader alone.
    uint32_t load(const Tga& t) {
        const std::vector<uint8_t> f = tga_bytes(t);
        kit::plant(kFile, f.data(), f.size());
        const kit::Preserved before = kit::preserved();
        const uint32_t v = kit::call(GD_TGA_LOADER, {kObject, kFile, 0, 0});
        EXPECT_TRUE(before == kit::preserved());
        return v;
    }
    // The first word after the image block's header points at the pixels, so this needs a load
    // that has built an image.
    uint32_t pixels() { return psp_read32(obj32(kObject, GD_IMAGE) + IB_HEADER_BYTES); }
    std::vector<uint8_t> pixel_row(uint32_t y, uint32_t bytes, uint32_t stride) {
        return kit::bytes(pixels() + y * stride, bytes);
    }
};

TEST_F(GdataTga, TrueColourDepthsAndRowOrders) {
    struct Row {
        uint8_t bits;
        uint32_t format, src, dst;
    };
    const Row rows[] = {{8, 5, 1, 1}, {16, 1, 2, 2}, {24, 3, 3, 4}, {32, 3, 4, 4}};
    for (const Row& row : rows) {
        for (uint8_t desc : {0x20, 0x00}) {
            SCOPED_TRACE(row.bits * 10 + (desc != 0));
            SetUp();
            Tga t;
            t.type = row.bits == 8 ? 1 : 2;
            t.bits = row.bits;
            t.width = 3;
            t.height = 2;
            t.descriptor = desc;
            if (row.bits == 8) {
                t.map_count = 2;
                t.map = {1, 2, 3, 4, 5, 6};
            }
            // The multiplier is odd, so the bytes, 24 at most, all differ and a misplaced pixel
            // shows.
            for (uint32_t i = 0; i < 6 * row.src; ++i) t.data.push_back((uint8_t)(i * 29 + 7));
            ASSERT_EQ(load(t), 1u);
            EXPECT_EQ(psp_read16(obj32(kObject, GD_IMAGE) + IB_FORMAT), row.format);
            // Guest rows are padded to 16 bytes: three pixels take 3, 6 or 12 bytes here, and each
            // rounds up to 16.
            const uint32_t stride = (row.dst * 3 + 15) & ~15u;
            for (uint32_t s = 0; s < 2; ++s) {
                // Without 0x20 the file stores the bottom row first, so file row 0 is expected in
                // guest row 1.
                const uint32_t y = desc ? s : 1 - s;
                const std::vector<uint8_t> got = pixel_row(y, 3 * row.dst, stride);
                for (uint32_t x = 0; x < 3; ++x) {
                    auto src = [&](uint32_t k) { return t.data[(s * 3 + x) * row.src + k]; };
                    switch (row.src) {
                    case 1: EXPECT_EQ(got[x], src(0)); break;
                    case 2: {
                        const uint32_t v = src(0) | src(1) << 8;
                        // Red and blue trade places, green stays and the top bit is forced on. The
                        // first pixel has bytes 7 and 36, which make 0x2407 and come out as
                        // 0x9C09.
                        const uint32_t w = ((v & 0x1F) << 10) | ((v >> 10) & 0x1F) | (v & 0x3E0) | 0x8000;
                        EXPECT_EQ(got[2 * x] | got[2 * x + 1] << 8, w);
                        break;
                    }
                    default:
                        // The file stores blue, green, red and the guest wants red first. A 24-bit
                        // pixel has no alpha byte, so it gets 0xFF.
                        EXPECT_EQ(got[4 * x], src(2));
                        EXPECT_EQ(got[4 * x + 1], src(1));
                        EXPECT_EQ(got[4 * x + 2], src(0));
                        EXPECT_EQ(got[4 * x + 3], row.src == 3 ? 0xFF : src(3));
                    }
                }
            }
            EXPECT_EQ(fk().writeback->calls.size(), 1u);
        }
    }
}

TEST_F(GdataTga, ColourMaps) {
    struct Row {
        uint8_t map_bits;
        std::vector<uint8_t> map;
        uint32_t entry0;
    };
    // The first two rows differ only in alpha: file bytes 10 20 30 become 30 20 10 FF in memory,
    // which reads as the word 0xFF102030. A map depth of 16 is expected to read four bytes per
    // entry, exactly as 32 does.
    const Row rows[] = {{24, {0x10, 0x20, 0x30}, 0xFF102030}, {32, {0x10, 0x20, 0x30, 0x40}, 0x40102030},
                        {16, {0x10, 0x20, 0x30, 0x40}, 0x40102030}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.map_bits);
        SetUp();
        Tga t;
        t.type = 1;
        t.bits = 8;
        t.id_length = 5;
        t.map_bits = row.map_bits;
        t.map_count = 1;
        t.map = row.map;
        t.data = {0, 0, 0, 0};
        ASSERT_EQ(load(t), 1u);
        const uint32_t pal = obj32(kObject, GD_PALETTE);
        ASSERT_NE(pal, 0u);
        EXPECT_EQ(psp_read16(pal + IB_WIDTH), 1u);
        // The inner read fetches the pointer to the palette's entries, the outer one entry 0
        // itself.
        EXPECT_EQ(psp_read32(psp_read32(pal + IB_HEADER_BYTES)), row.entry0);
    }
}

TEST_F(GdataTga, RunLengthPackets) {
    struct Row {
        const char* what;
        uint16_t width, height;
        std::vector<uint8_t> data;
        std::vector<uint32_t> want;  // pixels top first, 0xRRGGBBAA read as the four bytes
    };
    // Arguments come in file order, blue first, and are packed with red in the top byte: px(1, 2,
    // 3) is 0x030201FF.
    auto px = [](uint8_t b, uint8_t g, uint8_t r) { return (uint32_t)r << 24 | (uint32_t)g << 16 | (uint32_t)b << 8 | 0xFF; };
    // The top bit of a packet byte marks a repeat and the low seven bits hold the count less one,
    // so 0x82 repeats a pixel three times and 0x03 announces four literal pixels.
    const Row rows[] = {
        {"repeat of 3 then literal of 1", 2, 2, {0x82, 1, 2, 3, 0x00, 4, 5, 6},
         {px(1, 2, 3), px(1, 2, 3), px(1, 2, 3), px(4, 5, 6)}},
        {"repeat across two rows", 2, 2, {0x83, 9, 8, 7}, {px(9, 8, 7), px(9, 8, 7), px(9, 8, 7), px(9, 8, 7)}},
        {"literal across rows", 2, 2, {0x03, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4},
         {px(1, 1, 1), px(2, 2, 2), px(3, 3, 3), px(4, 4, 4)}},
        {"repeat past the last row", 2, 2, {0xFF, 5, 5, 5}, {px(5, 5, 5), px(5, 5, 5), px(5, 5, 5), px(5, 5, 5)}},
        {"literal past the last row", 2, 1, {0x03, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}, {px(1, 1, 1), px(2, 2, 2)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        Tga t;
        t.type = 10;
        t.bits = 24;
        t.width = row.width;
        t.height = row.height;
        t.data = row.data;
        ASSERT_EQ(load(t), 1u);
        const uint32_t img = obj32(kObject, GD_IMAGE);
        // Two pixels fill 8 of a row's 16 bytes, so a packet that crosses rows must jump the
        // padding instead of writing straight on.
        const uint32_t stride = (4u * row.width + 15) & ~15u;
        for (size_t i = 0; i < row.want.size(); ++i) {
            const uint32_t at = pixels() + (uint32_t)(i / row.width) * stride + 4 * (uint32_t)(i % row.width);
            const uint32_t w = row.want[i];
            EXPECT_EQ(kit::bytes(at, 4), (std::vector<uint8_t>{(uint8_t)(w >> 24), (uint8_t)(w >> 16), (uint8_t)(w >> 8), (uint8_t)w}))
                << i;
        }
        // Nothing past the block: the heap's marker after it is intact.
        const uint32_t end = img + psp_read32(img + IB_BLOCK_SIZE);
        // The 0xFF packet stands for 128 pixels, or 512 bytes, while the picture has room for
        // four; an unclipped run would overwrite this gap.
        EXPECT_EQ(kit::bytes(end, 16), std::vector<uint8_t>(16, 0)) << "the gap after the block";
    }
    // Type 9: an indexed run-length picture.
    SetUp();
    Tga t;
    t.type = 9;
    t.bits = 8;
    t.width = 4;
    t.height = 1;
    t.map_count = 2;
    t.map = {0, 0, 0, 1, 1, 1};
    // Two repeats of 7, then the literals 3 and 4. The indices are copied as they are, even though
    // the map has only two entries.
    t.data = {0x81, 7, 0x01, 3, 4};
    ASSERT_EQ(load(t), 1u);
    EXPECT_EQ(kit::bytes(pixels(), 4), (std::vector<uint8_t>{7, 7, 3, 4}));
}

TEST_F(GdataTga, Refusals) {
    struct Row {
        const char* what;
        uint8_t type;
        uint16_t map_count, width, height;
        bool palette;
    };
    // In the last row the map is acceptable but the width of 513 is not: the palette is built
    // first and survives the failed load. A map of 257 entries leaves no palette.
    const Row rows[] = {{"grey-scale", 3, 0, 2, 2, false}, {"grey run-length", 11, 0, 2, 2, false},
                        {"type 0", 0, 0, 2, 2, false},    {"map of 257", 1, 257, 2, 2, false},
                        {"width 0", 2, 0, 0, 2, false},    {"height 513", 2, 0, 2, 513, false},
                        {"map kept", 1, 2, 513, 2, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        Tga t;
        t.type = row.type;
        t.bits = row.type == 1 ? 8 : 24;
        t.map_count = row.map_count;
        t.map.assign(3u * row.map_count, 1);
        if (row.map_count == 0 && row.type == 1) t.map = {};
        t.width = row.width;
        t.height = row.height;
        t.data.assign(64, 0);
        EXPECT_EQ(load(t), 0u);
        EXPECT_EQ(obj32(kObject, GD_IMAGE), 0u);
        EXPECT_EQ(obj32(kObject, GD_PALETTE) != 0, row.palette);
    }
    EXPECT_EQ(kit::call(GD_TGA_LOADER, {0, kFile, 0, 0}), 0u);
}

TEST_F(GdataTga, SpanLoops) {
    const uint32_t src = 0x08280000, dst = 0x08290000;
    // One four-byte pixel, followed by three 16-bit pixels that each fill a single colour field:
    // 0x001F, 0x7C00 and 0x03E0.
    kit::plant8(src, {0x11, 0x22, 0x33, 0x44, 0x1F, 0x00, 0x00, 0x7C, 0xE0, 0x03});
    kit::fill(dst, 32, 0xEE);
    kit::call(0xCA264, {dst, src, 1, 0, 4});
    EXPECT_EQ(kit::bytes(dst, 5), (std::vector<uint8_t>{0x33, 0x22, 0x11, 0x44, 0xEE}));
    // All three output pixels repeat the first source pixel, as a repeat packet needs, and alpha
    // is the 0xFF passed in, not the source's 0x44. The byte after the twelfth must keep its fill.
    kit::call(0xCA2A4, {dst, src, 3, 0xFF, 0});
    EXPECT_EQ(kit::bytes(dst, 13), (std::vector<uint8_t>{0x33, 0x22, 0x11, 0xFF, 0x33, 0x22, 0x11, 0xFF, 0x33, 0x22,
                                                         0x11, 0xFF, 0xEE}));
    // The low halves of these constants are the top bit alone and the top bit plus the green
    // field.
    psp_cpu.gpr[PSP_T1] = 0xFFFF8000;
    psp_cpu.gpr[PSP_T2] = 0xFFFF83E0;
    kit::call(0xCA2E8, {0, src + 4, 3, dst + 16, 2, 0xFFFF8000, 0xFFFF83E0});
    // 0x001F moves up to 0x7C00 and gains the top bit, giving 0xFC00.
    EXPECT_EQ(psp_read16(dst + 16), 0xFC00u);
    EXPECT_EQ(psp_read16(dst + 18), 0x801Fu);
    EXPECT_EQ(psp_read16(dst + 20), 0x83E0u);
}

} // namespace
