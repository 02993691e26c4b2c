// The TIM2 loader on files the tests write: types 1-5, mipmap levels, the
// colour table and its reorder.
#include "gdata_kit.h"

namespace {

using namespace gd_kit;

constexpr uint32_t kObject = 0x08200000;
// GE format of each TIM2 type, and each type's copy routine, as the test's module has them.
constexpr uint32_t kFormats[8] = {0, 1, 3, 3, 4, 5, 0, 0};
// Indexed by type like the formats, but with only six entries, so types 6 and 7 have a format and
// no copy routine.
constexpr uint32_t kCopies[6] = {0xCA5E8, 0xCA59C, 0xCA5F8, 0xCA65C, 0xCA6E0, 0xCA738};

struct Picture {
    uint8_t type = 3, levels = 1, table_kind = 0;
    int16_t width = 2, height = 2, entries = 0;
    std::vector<uint32_t> level_sizes;  // bytes per level, when levels >= 2
    std::vector<uint8_t> image, table;
};

// Lays out one picture as header, image, colour table. The first word is the size of all three
// together, which leads to the next picture in the file.
std::vector<uint8_t> picture_bytes(const Picture& p) {
    const uint32_t header = 0x40 + (p.levels >= 2 ? 4u * p.levels : 0) + 0;
    // The level sizes follow the fixed 0x40 bytes and the header is padded to 16: two levels give
    // 0x48, rounded up to 0x50.
    const uint32_t hsize = (header + 15) & ~15u;
    std::vector<uint8_t> b;
    put32(b, hsize + (uint32_t)p.image.size() + (uint32_t)p.table.size());
    put32(b, (uint32_t)p.table.size());
    put32(b, (uint32_t)p.image.size());
    put16(b, (uint16_t)hsize);
    put16(b, (uint16_t)p.entries);
    b.push_back(0);
    b.push_back(p.levels);
    b.push_back(p.table_kind);
    b.push_back(p.type);
    put16(b, (uint16_t)p.width);
    put16(b, (uint16_t)p.height);
    b.resize(0x40, 0);
    // The sizes start at offset 0x40. The list needs one entry per level, since the header size
    // was worked out from the level count.
    for (uint32_t s : p.level_sizes) put32(b, s);
    b.resize(hsize, 0);
    b.insert(b.end(), p.image.begin(), p.image.end());
    b.insert(b.end(), p.table.begin(), p.table.end());
    return b;
}

// The aligned form sets the sixth byte of the file header and moves the first picture from offset
// 0x10 to 0x80.
std::vector<uint8_t> tim2_bytes(const std::vector<Picture>& pics, bool aligned = false) {
    std::vector<uint8_t> f = {'T', 'I', 'M', '2', 4, (uint8_t)aligned};
    put16(f, (uint16_t)pics.size());
    f.resize(aligned ? 0x80 : 0x10, 0);
    for (const Picture& p : pics) {
        const std::vector<uint8_t> b = picture_bytes(p);
        f.insert(f.end(), b.begin(), b.end());
    }
    return f;
}

class GdataTim2 : public ::testing::Test {
protected:
    // Besides the object, the loader needs its two per-type tables in guest memory, one word for
    // each type.
    void SetUp() override {
        gd_kit::setup();
        for (uint32_t i = 0; i < 8; ++i) kit::plant32(GD_TIM2_FORMATS + 4 * i, {kFormats[i]});
        for (uint32_t i = 0; i < 6; ++i) kit::plant32(GD_TIM2_COPIES + 4 * i, {kCopies[i]});
        plant_object(kObject);
    }
    uint32_t load(const std::vector<uint8_t>& f, int32_t index) {
        kit::plant(kFile, f.data(), f.size());
        const kit::Preserved before = kit::preserved();
        const uint32_t v = kit::call(GD_TIM2_LOADER, {kObject, kFile, 0, (uint32_t)index});
        EXPECT_TRUE(before == kit::preserved());
        return v;
    }
    // The words after the image block's header are pointers to the pixels, one for each mipmap
    // level.
    uint32_t level(uint32_t l) { return psp_read32(obj32(kObject, GD_IMAGE) + IB_HEADER_BYTES + 4 * l); }
};

TEST_F(GdataTim2, Types) {
    struct Row {
        uint8_t type;
        int16_t width;
        uint32_t src_px_bits, stride, format;
    };
    // The widths are chosen so that rows need padding in the guest: 17 one-byte pixels take a
    // 32-byte row, and five 4-bit pixels take a 16-byte one.
    const Row rows[] = {{1, 3, 16, 16, 1}, {2, 3, 24, 16, 3}, {3, 3, 32, 16, 3}, {4, 5, 4, 16, 4}, {5, 17, 8, 32, 5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        SetUp();
        Picture p;
        p.type = row.type;
        p.width = row.width;
        p.height = 2;
        // File rows are packed to whole bytes without further padding: five 4-bit pixels are 20
        // bits, which round up to 3 bytes.
        const uint32_t row_bytes = ((uint32_t)row.width * row.src_px_bits + 7) / 8;
        for (uint32_t i = 0; i < 2 * row_bytes; ++i) p.image.push_back((uint8_t)(i * 41 + 3));
        // These are the alpha bytes of the first row's three pixels: full, half and above full on
        // a scale where 0x80 is opaque.
        if (row.type == 3) p.image[3] = 0x80, p.image[7] = 0x40, p.image[11] = 0xC0;
        ASSERT_EQ(load(tim2_bytes({p}), 0), 1u);
        EXPECT_EQ(psp_read16(obj32(kObject, GD_IMAGE) + IB_FORMAT), row.format);
        for (uint32_t y = 0; y < 2; ++y) {
            const uint32_t dst = level(0) + y * row.stride;
            const uint8_t* src = &p.image[y * row_bytes];
            switch (row.type) {
            case 2:
                for (uint32_t x = 0; x < 3; ++x)
                    EXPECT_EQ(kit::bytes(dst + 4 * x, 4),
                              (std::vector<uint8_t>{src[3 * x], src[3 * x + 1], src[3 * x + 2], 0xFF}));
                break;
            case 3:
                for (uint32_t x = 0; x < 3; ++x) {
                    // Alpha is rescaled from 0..128 to 0..255, rounded down and capped: 0x40 gives
                    // 127 and 0xC0 would give 382, so it becomes 255.
                    const uint32_t a = std::min(src[4 * x + 3] * 255u / 128u, 255u);
                    EXPECT_EQ(kit::bytes(dst + 4 * x, 4),
                              (std::vector<uint8_t>{src[4 * x], src[4 * x + 1], src[4 * x + 2], (uint8_t)a}));
                }
                break;
            default:
                EXPECT_EQ(kit::bytes(dst, row_bytes), std::vector<uint8_t>(src, src + row_bytes));
            }
        }
        // The same three alphas again as plain numbers, so the check does not rest on the formula
        // above alone.
        if (row.type == 3) {
            EXPECT_EQ(psp_read8(level(0) + 3), 0xFFu);
            EXPECT_EQ(psp_read8(level(0) + 7), 0x7Fu);
            EXPECT_EQ(psp_read8(level(0) + 11), 0xFFu);
        }
        EXPECT_EQ(obj32(kObject, GD_PALETTE), 0u);
        EXPECT_EQ(fk().writeback->calls.size(), 1u);
    }
}

TEST_F(GdataTim2, MipmapsAndPictureChoice) {
    Picture a;
    a.type = 5;
    a.width = a.height = 5;
    // Level 0 is 5 by 5 and level 1 is 3 by 3, the halved size rounded up, which makes the 25 and
    // 9 bytes listed in level_sizes.
    a.levels = 2;
    for (uint32_t i = 0; i < 25; ++i) a.image.push_back((uint8_t)i);
    for (uint32_t i = 0; i < 9; ++i) a.image.push_back((uint8_t)(100 + i));
    a.level_sizes = {25, 9};
    Picture b;
    b.type = 5;
    b.width = b.height = 1;
    b.image = {0x77};
    for (bool aligned : {false, true}) {
        SCOPED_TRACE(aligned);
        SetUp();
        // The one-pixel picture goes first, so index 1 is reached only by stepping over its 65
        // bytes.
        const std::vector<uint8_t> f = tim2_bytes({b, a}, aligned);
        ASSERT_EQ(load(f, 1), 1u);
        EXPECT_EQ(psp_read16(obj32(kObject, GD_IMAGE) + IB_LEVELS), 2u);
        EXPECT_EQ(kit::bytes(level(0) + 16 * 4, 5), (std::vector<uint8_t>{20, 21, 22, 23, 24}));
        // The last row of level 1 starts at its seventh byte, 106, and sits two 16-byte rows into
        // the guest level.
        EXPECT_EQ(kit::bytes(level(1) + 16 * 2, 3), (std::vector<uint8_t>{106, 107, 108}));
        ASSERT_EQ(load(f, 0), 1u);
        EXPECT_EQ(psp_read8(level(0)), 0x77u);
        // The file holds two pictures, so 2 is the first index past the end. The load before this
        // left an image in the object, so a zero pointer shows that it was cleared.
        for (int32_t bad : {2, -1}) {
            EXPECT_EQ(load(f, bad), 0u);
            EXPECT_EQ(obj32(kObject, GD_IMAGE), 0u) << "reset before the index test";
        }
    }
}

TEST_F(GdataTim2, ColourTables) {
    struct Row {
        const char* what;
        uint8_t kind;
        int16_t entries;
        uint32_t entry_bytes;
        bool moved;
    };
    // Bit 0x80 in the kind marks a table already in linear order, which must not be moved. A table
    // of 16 entries is not moved either, whatever its kind says here.
    const Row rows[] = {{"32-bit interleaved", 3, 256, 4, true}, {"32-bit linear", 0x83, 256, 4, false},
                        {"16-bit interleaved", 1, 256, 2, true}, {"16 entries", 3, 16, 4, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        Picture p;
        p.type = 5;
        p.width = p.height = 1;
        p.image = {9};
        p.table_kind = row.kind;
        p.entries = row.entries;
        // The first byte of each entry is its own position in the file, so reading it back tells
        // where the entry came from. The fourth byte, where there is one, is an alpha of 0x80.
        for (int32_t i = 0; i < row.entries; ++i)
            for (uint32_t k = 0; k < row.entry_bytes; ++k) p.table.push_back(k == 0 ? (uint8_t)i : k == 3 ? 0x80 : 0);
        ASSERT_EQ(load(tim2_bytes({p}), 0), 1u);
        const uint32_t pal = obj32(kObject, GD_PALETTE);
        ASSERT_NE(pal, 0u);
        const uint32_t data = psp_read32(pal + IB_HEADER_BYTES);
        auto index_at = [&](uint32_t e) { return psp_read8(data + e * row.entry_bytes); };
        // The probes sit on both edges of the four groups of eight in the first 32 entries, with
        // two more in the next block to show that the pattern repeats.
        for (uint32_t e : {0u, 7u, 8u, 15u, 16u, 23u, 24u, 31u, 40u, 48u}) {
            if (e >= (uint32_t)row.entries) continue;
            uint32_t want = e;
            const uint32_t in_block = e % 32;
            // In every 32 entries the second and third groups of eight change places: position 8
            // holds entry 16, position 23 holds entry 15, and position 40 holds entry 48.
            if (row.moved && in_block >= 8 && in_block < 24) want = in_block < 16 ? e + 8 : e - 8;
            EXPECT_EQ(index_at(e), want) << e;
        }
        if (row.entry_bytes == 4) {
            EXPECT_EQ(psp_read8(data + 3), 0xFFu) << "the table converts like 32-bit pixels";
        }
    }
}

TEST_F(GdataTim2, PartsAndRefusals) {
    // A colour table without image data: only a palette.
    Picture p;
    // No levels and no image bytes, while the table has its full 16 entries of four bytes.
    p.levels = 0;
    p.type = 5;
    p.table_kind = 3;
    p.entries = 16;
    p.table.assign(64, 1);
    ASSERT_EQ(load(tim2_bytes({p}), 0), 1u);
    EXPECT_EQ(obj32(kObject, GD_IMAGE), 0u);
    EXPECT_NE(obj32(kObject, GD_PALETTE), 0u);
    // An image type outside 0..7 fails; 7 (no copy routine) still builds a block.
    for (uint8_t type : {8, 0xFF, 7}) {
        SCOPED_TRACE(type);
        SetUp();
        Picture q;
        q.type = type;
        q.image.assign(16, 3);
        EXPECT_EQ(load(tim2_bytes({q}), 0), type == 7 ? 1u : 0u);
        EXPECT_EQ(obj32(kObject, GD_IMAGE) != 0, type == 7);
        // A type out of range is also counted as a refusal, once per load; type 7 must leave the
        // counter at zero.
        EXPECT_EQ(gd_refusals(GD_REFUSE_TIM2_TYPE), type == 7 ? 0u : 1u);
    }
    // Sizes the constructor refuses, a table of 257 entries.
    SetUp();
    Picture big;
    big.width = 513;
    EXPECT_EQ(load(tim2_bytes({big}), 0), 0u);
    // The 2 by 2 indexed image is valid and is built before the table is looked at, so the load
    // returns 0 with the image already in the object.
    Picture many;
    many.type = 5;
    many.image = {0, 0, 0, 0};
    many.table_kind = 3;
    many.entries = 257;
    many.table.assign(257 * 4, 0);
    EXPECT_EQ(load(tim2_bytes({many}), 0), 0u);
    EXPECT_NE(obj32(kObject, GD_IMAGE), 0u) << "the image stays";
    EXPECT_EQ(kit::call(GD_TIM2_LOADER, {0, kFile, 0, 0}), 0u);
}

} // namespace
