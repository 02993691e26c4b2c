// The image and palette constructors.
#include "gdata_kit.h"

namespace {

using namespace gd_kit;

// Calls the image and palette constructors at their guest addresses on a planted object, then
// reads the resulting block back from guest memory. The helpers pass the arguments on and return
// the constructor's 1 or 0; block() then follows the object's image slot. Tests that go through
// rows of cases call SetUp() again for each row, because the object and the tracking heap are
// shared state the previous row has changed. Expected sizes and level addresses are worked out on
// the host from the bits per pixel and the alignments.
constexpr uint32_t kObject = 0x08200000;
// Bits per pixel of the GE formats 0-5 (16, 16, 16, 32, 4, 8) and of 6-15
// as the test's module has them.

class GdataBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        gd_kit::setup();
        plant_object(kObject);
    }
    // Comparing the preserved registers before and after the call makes each use a
    // calling-convention check too: a constructor that clobbers one of them fails here even when
    // its result is right.
    uint32_t image(uint32_t format, uint32_t order, int32_t w, int32_t h, int32_t levels, int32_t frames) {
        const kit::Preserved before = kit::preserved();
        const uint32_t v = kit::call(0xCA9D0, {kObject, format, order, (uint32_t)w, (uint32_t)h, (uint32_t)levels,
                                               (uint32_t)frames, 0});
        EXPECT_TRUE(before == kit::preserved());
        return v;
    }
    uint32_t palette(uint32_t format, int32_t entries, int32_t levels, int32_t frames) {
        return kit::call(0xCACD8, {kObject, format, (uint32_t)entries, (uint32_t)levels, (uint32_t)frames, 0});
    }
    uint32_t block() { return obj32(kObject, GD_IMAGE); }
};

TEST_F(GdataBlocks, ImageArgumentsAreChecked) {
    struct Row {
        int32_t w, h, levels, frames;
        uint32_t want;
    };
    // The limits are tried on both sides: width 512 passes and 513 fails, 8 levels pass and 9
    // fail. Zero width, levels or frames and a negative height are refused. A 4 x 4 image may have
    // 8 levels, more than it has halvings.
    const Row rows[] = {{512, 512, 1, 1, 1}, {513, 4, 1, 1, 0}, {4, 513, 1, 1, 0}, {0, 4, 1, 1, 0},
                        {4, -1, 1, 1, 0},    {4, 4, 8, 1, 1},   {4, 4, 9, 1, 0},   {4, 4, 0, 1, 0},
                        {4, 4, 1, 0, 0},     {1, 1, 1, 3, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.w * 10000 + row.h * 10 + row.levels);
        SetUp();
        // A flag bit set beforehand tells the outcomes apart: a refusal has to leave it, a new
        // block clears it.
        psp_write32(kObject + GD_FLAGS, 0x80);
        EXPECT_EQ(image(3, 0, row.w, row.h, row.levels, row.frames), row.want);
        EXPECT_EQ(block() != 0, row.want == 1);
        // The object's state is derived again only for a new block.
        EXPECT_EQ(obj32(kObject, GD_FLAGS) & 0x80, row.want ? 0u : 0x80u);
    }
    EXPECT_EQ(kit::call(0xCA9D0, {0, 3, 0, 4, 4, 1, 1, 0}), 0u);
}

TEST_F(GdataBlocks, ImageHeaderAndSizes) {
    struct Row {
        uint32_t format, order;
        int32_t w, h, levels, frames;
        uint32_t h_bytes, storage, row_align, height_align, out_order;
    };
    // In the fourth row a 5 x 5 image of 32 bits has levels of 5, 3 and 2 texels. Their rows of
    // 20, 12 and 8 bytes round up to 32, 16 and 16, which gives 160 + 48 + 32 per frame, twice for
    // two frames. The six table words make the header 48 + 24 = 72 bytes, rounded up to 80. The
    // third row asks for order 1 in format 9 but gets order 0.
    const Row rows[] = {
        {0, 0, 3, 3, 1, 1, 64, 48, 16, 1, 0},     {5, 1, 16, 1, 1, 1, 64, 128, 16, 8, 1},
        {9, 1, 5, 5, 1, 1, 64, 8 * 8, 4, 4, 0},   {3, 0, 5, 5, 3, 2, 80, 2 * (160 + 48 + 32), 16, 1, 0},
        {4, 0, 1, 1, 8, 1, 80, 8 * 16, 16, 1, 0}, {3, 0, 2, 2, 4, 4, 112, 4 * (32 + 16 + 16 + 16), 16, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format * 100 + row.w);
        SetUp();
        ASSERT_EQ(image(row.format, row.order, row.w, row.h, row.levels, row.frames), 1u);
        const uint32_t b = block();
        EXPECT_EQ(heap().live[b], row.h_bytes + row.storage);
        const uint16_t want16[24] = {0x30, 1, (uint16_t)row.format, (uint16_t)row.out_order, (uint16_t)row.w,
                                     (uint16_t)row.h, kImageBpp[row.format], (uint16_t)row.row_align,
                                     (uint16_t)row.height_align, 2, 0, 0, 0x30, 0, (uint16_t)row.h_bytes, 0,
                                     (uint16_t)(row.h_bytes + row.storage), 0, 0, 0, 1, (uint16_t)row.levels, 3,
                                     (uint16_t)row.frames};
        for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(psp_read16(b + 2 * i), want16[i]) << "half-word " << i;
        // The table follows the level sizes, frame after frame.
        uint32_t p = b + row.h_bytes;
        for (int32_t f = 0; f < row.frames; ++f) {
            int32_t w = row.w, h = row.h;
            for (int32_t l = 0; l < row.levels; ++l) {
                EXPECT_EQ(psp_read32(b + 0x30 + 4 * (uint32_t)(f * row.levels + l)), p) << f << "/" << l;
                const uint32_t rowb = ((uint32_t)(w * kImageBpp[row.format] + 7) / 8 + row.row_align - 1) &
                                      ~(row.row_align - 1);
                p += rowb * (((uint32_t)h + row.height_align - 1) & ~(row.height_align - 1));
                // Halving rounds up, so 5 goes to 3, 2, 1 and then stays at 1; surplus levels
                // still take storage.
                w = (w + 1) / 2;
                h = (h + 1) / 2;
            }
        }
        EXPECT_EQ(p, b + row.h_bytes + row.storage);
    }
}

TEST_F(GdataBlocks, ReplacingDropsTheOldBlock) {
    ASSERT_EQ(image(3, 0, 4, 4, 1, 1), 1u);
    const uint32_t first = block();
    // With a second reference on the block, replacing it has to lower the count to 1 and leave the
    // memory alone.
    psp_write16(first + IB_REFS, 2);
    ASSERT_EQ(kit::call(0xCA994, {kObject, 3, 8, 8, 1, 1, 0}), 1u);
    EXPECT_TRUE(live(first));
    EXPECT_EQ(refs16(first), 1u);
    EXPECT_EQ(psp_read16(block() + IB_WIDTH), 8u);
    const uint32_t second = block();
    // Image blocks come from allocator 1, which now returns 0. The second block has a single
    // reference and is freed before the request, so a failed call leaves the object without its
    // former image.
    heap().fail_after[1] = 0;
    EXPECT_EQ(image(3, 0, 4, 4, 1, 1), 0u);
    EXPECT_FALSE(live(second)) << "the old block went before the allocation failed";
    EXPECT_EQ(block(), 0u);
}

TEST_F(GdataBlocks, Palettes) {
    struct Row {
        uint32_t format;
        int32_t entries, levels, frames;
        uint32_t want, row;
    };
    const Row rows[] = {{3, 256, 1, 1, 1, 1024}, {1, 16, 1, 1, 1, 32},  {3, 257, 1, 1, 0, 0},
                        {0, 0, 1, 1, 0, 0},      {0, 3, 2, 3, 1, 16},   {0, 16, 9, 1, 0, 0},
                        {0, 16, 1, 0, 0, 0},     {2, 1, 8, 1, 1, 16}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entries * 10 + row.format);
        SetUp();
        psp_write32(kObject + GD_IMAGE, 0x1234);
        EXPECT_EQ(palette(row.format, row.entries, row.levels, row.frames), row.want);
        EXPECT_EQ(obj32(kObject, GD_IMAGE), 0x1234u) << "the image slot is not touched";
        const uint32_t b = obj32(kObject, GD_PALETTE);
        if (!row.want) {
            EXPECT_EQ(b, 0u);
            continue;
        }
        // Palette levels do not shrink as image levels do: each takes a full aligned row. Three
        // 16-bit entries are 6 bytes, rounded up to 16; 2 levels in 3 frames make n = 6, h = 87 &
        // ~15 = 80 and a block of 80 + 96 = 176 bytes.
        const uint32_t n = (uint32_t)(row.levels * row.frames), h = (4 * n + 63) & ~15u;
        EXPECT_EQ(heap().live[b], h + n * row.row);
        EXPECT_EQ(psp_read16(b + IB_WIDTH), (uint32_t)row.entries);
        EXPECT_EQ(psp_read16(b + IB_HEIGHT), 1u);
        EXPECT_EQ(psp_read16(b + IB_LEVEL_TYPE), 2u);
        EXPECT_EQ(psp_read16(b + IB_ROW_ALIGN), 16u);
        EXPECT_EQ(psp_read32(b + IB_BLOCK_SIZE), h + n * row.row);
        for (uint32_t k = 0; k < n; ++k) EXPECT_EQ(psp_read32(b + 0x30 + 4 * k), b + h + k * row.row);
    }
}

} // namespace
