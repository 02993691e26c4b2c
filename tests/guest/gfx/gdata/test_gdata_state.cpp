// The upload, the derived texture state, the block lookups and the palette
// planes.
#include "gdata_kit.h"

#include <cstring>

namespace {

using namespace gd_kit;

// Runs the upload, the state derivation and the lookups on an object and blocks planted at fixed
// guest addresses, so that exact header values can be set without the parser. The upload copies
// the blocks into one allocation and builds a display list that points at the copies. The
// derivation turns the block headers into flags, buffer width, texture scale and palette size, and
// ends by selecting the palette plane again. Fields are filled with marker values first, so a test
// can tell a field written by a routine from one left alone.
constexpr uint32_t kObject = 0x08200000;
constexpr uint32_t kImage = 0x08210000, kPalette = 0x08220000, kRecords = 0x08230000;
constexpr uint32_t kNidWritebackRange = 0x3EE30821;

class GdataState : public ::testing::Test {
protected:
    void SetUp() override { gd_kit::setup(); }
};

// ---- upload --------------------------------------------------------------------

class GdataUpload : public GdataState {
protected:
    void SetUp() override {
        GdataState::SetUp();
        // The fake records the address and size of each cache writeback, which the tests below
        // count and compare.
        writeback_ = &kit::fake_nid(kNidWritebackRange);
        plant_object(kObject);
    }
    uint32_t upload() { return kit::call(0xC82A8, {kObject}); }
    // A 4 x 4 image and a 16-entry palette of 128 bytes each, their tables
    // holding addresses; a size other than 0 replaces the image's block_size
    // (nothing is copied then: the allocation is refused first).
    void with_blocks(bool image, bool palette, uint32_t image_size = 0, uint32_t palette_size = 0) {
        BlockSpec s;
        if (image) {
            plant_block(kImage, s);
            psp_write32(kImage + IB_HEADER_BYTES, kImage + 64);
            if (image_size) psp_write32(kImage + IB_BLOCK_SIZE, image_size);
            psp_write32(kObject + GD_IMAGE, kImage);
        }
        if (palette) {
            // The same spec is changed after the image has been planted, so these values reach the
            // palette alone.
            s.width = 16;
            s.height = 1;
            s.format = 1;
            plant_block(kPalette, s);
            psp_write32(kPalette + IB_HEADER_BYTES, kPalette + 64);
            if (palette_size) psp_write32(kPalette + IB_BLOCK_SIZE, palette_size);
            psp_write32(kObject + GD_PALETTE, kPalette);
        }
    }
    kit::Fake* writeback_ = nullptr;
};

TEST_F(GdataUpload, CopiesBothBlocksAndCachesTheList) {
    with_blocks(true, true);
    // Buffer width 4 and one palette block are planted by hand, since the derivation that would
    // set them is not run here.
    kit::plant16(kObject + GD_BUF_WIDTH, {4, 1});
    const kit::Preserved before = kit::preserved();
    EXPECT_EQ(upload(), 1u);
    EXPECT_TRUE(before == kit::preserved());
    const uint32_t up = obj32(kObject, GD_UPLOAD), list = obj32(kObject, GD_LIST);
    // The upload block begins with 16 bytes that hold the two copies' addresses. The image copy
    // follows at +16 and the palette copy at +16 + 128 = +144.
    const uint32_t ic = up + 16, pc = up + 16 + 128;
    EXPECT_EQ(heap().of[up], 2u);
    EXPECT_EQ(heap().live[up], 128u + 128 + 16);
    EXPECT_EQ(psp_read32(up), ic);
    EXPECT_EQ(psp_read32(up + 4), pc);
    EXPECT_EQ(kit::bytes(up + 8, 8), std::vector<uint8_t>(8, kMarker)) << "+0x08 is not written";
    // The copies, their tables pointing into them.
    EXPECT_EQ(kit::bytes(ic + 64, 64), kit::bytes(kImage + 64, 64));
    // The level tables were copied with addresses into the originals, so the upload must move them
    // to the copies; otherwise the list would still lead to the old texels.
    EXPECT_EQ(psp_read32(ic + IB_HEADER_BYTES), ic + 64);
    EXPECT_EQ(psp_read32(pc + IB_HEADER_BYTES), pc + 64);
    // The list addresses the copies, ends in RET and is exactly as long.
    const std::vector<uint32_t> want = {0xC2000000, 0xC3000003, 0xA0000000 | ((ic + 64) & 0xFFFFFF),
                                        0xA8000000 | ((ic + 64) >> 8 & 0xF0000) | 4, 0xB8000202, 0xCB000000,
                                        0xC5000001 | 255 << 8, 0xB0000000 | ((pc + 64) & 0xFFFFFF),
                                        0xB1000000 | ((pc + 64) >> 8 & 0xF0000), 0xC4000001, 0x0B000000};
    EXPECT_EQ(heap().of[list], 1u);
    EXPECT_EQ(heap().live[list], 4 * want.size());
    for (uint32_t i = 0; i < want.size(); ++i) EXPECT_EQ(psp_read32(list + 4 * i), want[i]) << i;
    // The GE reads memory and not the CPU's data cache, so both the copies and the list are
    // written back, each over its full size.
    ASSERT_EQ(writeback_->calls.size(), 2u);
    EXPECT_EQ(writeback_->calls[0].args[0], up);
    EXPECT_EQ(writeback_->calls[0].args[1], 128u + 128 + 16);
    EXPECT_EQ(writeback_->calls[1].args[0], list);
    EXPECT_EQ(writeback_->calls[1].args[1], 4 * want.size());
    // A second upload finds both and allocates nothing.
    EXPECT_EQ(upload(), 1u);
    // One request to each allocator in total: the cached blocks are found by the object's fields.
    EXPECT_EQ(heap().asked[1].size() + heap().asked[2].size(), 2u);
}

TEST_F(GdataUpload, Cases) {
    struct Row {
        const char* what;
        bool image, palette;
        uint32_t image_size, flags;
        // Grants left for allocators 1 and 2; -1 sets no limit.
        int fail1, fail2;
        bool mirror;
        uint32_t want, upload_size;  // upload_size 0: none made
        uint32_t list_words;         // 0: no list
        uint32_t writebacks;
    };
    // The two steps are independent. When allocator 2 is full the list is still built, and when
    // allocator 1 is full the upload is kept, but either failure makes the result 0. Flag 0x10
    // leaves out the list without being a failure, and blocks from the uncached mirror need no
    // writeback. In the last row 0xFFFFFFF0 + 128 + 16 would wrap to 128.
    const Row rows[] = {
        {"no blocks", false, false, 0, 0, -1, -1, false, 1, 16, 2, 2},
        {"animated: no list", true, false, 0, 0x10, -1, -1, false, 1, 144, 0, 1},
        {"allocator 2 full", true, true, 0, 0, -1, 0, false, 0, 0, 11, 1},
        {"allocator 1 full", true, true, 0, 0, 0, -1, false, 0, 272, 0, 1},
        {"uncached mirror", true, true, 0, 0, -1, -1, true, 1, 272, 11, 0},
        {"sizes that wrap", true, true, 0xFFFFFFF0, 0, -1, -1, false, 0, 0, 11, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Called by hand so that each row starts with a new heap, a new object without cached
        // blocks, and zeroed counters.
        SetUp();
        with_blocks(row.image, row.palette, row.image_size);
        psp_write32(kObject + GD_FLAGS, row.flags);
        heap().fail_after[1] = row.fail1;
        heap().fail_after[2] = row.fail2;
        heap().mirror[1] = heap().mirror[2] = row.mirror;
        EXPECT_EQ(upload(), row.want);
        const uint32_t up = obj32(kObject, GD_UPLOAD), list = obj32(kObject, GD_LIST);
        if (row.upload_size) {
            ASSERT_NE(up, 0u);
            EXPECT_EQ(heap().live[up], row.upload_size);
            EXPECT_EQ(psp_read32(up), row.image ? up + 16 : 0u);
            EXPECT_EQ(psp_read32(up + 4), row.palette ? up + 16 + 128 : 0u);
        } else {
            EXPECT_EQ(up, 0u);
        }
        EXPECT_EQ(list != 0, row.list_words != 0);
        if (list) {
            EXPECT_EQ(heap().live[list], 4 * row.list_words);
        }
        // Without an upload the list falls back to the texels of the object's own image block.
        if (list && !row.upload_size && row.image) {
            EXPECT_EQ(psp_read32(list + 8), 0xA0000000u | ((kImage + 64) & 0xFFFFFF)) << "the own blocks";
        }
        EXPECT_EQ(writeback_->calls.size(), row.writebacks);
    }
    // The counters were last cleared for the final row, so the row with the wrapping sizes has to
    // stay at the end of the table.
    EXPECT_EQ(gd_refusals(GD_REFUSE_UPLOAD_SIZE), 1u);
    EXPECT_EQ(kit::call(0xC82A8, {0}), 0u);
}

// The largest sum that does not wrap is asked of allocator 2 as it is.
TEST_F(GdataUpload, LargestSizeIsAskedFor) {
    // The image size comes to 0xFFFFFF6F. Adding the palette's 128 and the 16 header bytes gives
    // 0xFFFFFFFF, the largest sum that fits in 32 bits.
    with_blocks(true, true, 0xFFFFFFCF - 128 + 0x20, 0);
    psp_write32(kPalette + IB_BLOCK_SIZE, 0x20 + 128 - 0x20);
    // The allocator must refuse, since a grant would start a copy of nearly 4 GB.
    heap().fail_after[2] = 0;
    EXPECT_EQ(upload(), 0u);
    EXPECT_EQ(heap().asked[2], std::vector<uint32_t>{0xFFFFFFCFu - 128 + 0x20 + 128 + 16});
    EXPECT_EQ(gd_refusals(GD_REFUSE_UPLOAD_SIZE), 0u);
}

TEST_F(GdataUpload, MaskSelectsTheSteps) {
    with_blocks(true, false);
    // Bit value 2 asks for the upload and 1 for the list. The entry used by upload() does both.
    EXPECT_EQ(kit::call(0xC82C4, {kObject, 2}), 1u);
    EXPECT_NE(obj32(kObject, GD_UPLOAD), 0u);
    EXPECT_EQ(obj32(kObject, GD_LIST), 0u);
    // Neither known bit is set, so nothing is done, and that counts as success.
    EXPECT_EQ(kit::call(0xC82C4, {kObject, 0xFFFC}), 1u);
    EXPECT_EQ(obj32(kObject, GD_LIST), 0u);
    EXPECT_EQ(kit::call(0xC82C4, {kObject, 1}), 1u);
    EXPECT_NE(obj32(kObject, GD_LIST), 0u);
    EXPECT_EQ(kit::call(0xC82C4, {0, 3}), 0u);
}

// ---- derived state ---------------------------------------------------------------

constexpr float kMarkF = 7.5f;

class GdataDerive : public GdataState {
protected:
    void SetUp() override {
        GdataState::SetUp();
        plant_object(kObject);
        // 7.5 is not a value the rows expect as a result, so it marks offsets and scales that were
        // not written.
        kit::plant_f32(kObject + GD_UV_OFFSET, {kMarkF, kMarkF, kMarkF, kMarkF});
        // Markers for the buffer width and the palette block count, which must survive when the
        // matching block is absent.
        kit::plant16(kObject + GD_BUF_WIDTH, {0x7777, 0x6666});
    }
    void derive() { kit::call(0xC73D0, {kObject}); }
};

TEST_F(GdataDerive, ImageRows) {
    struct Row {
        uint16_t w, h, bpp, levels, frames;
        uint32_t flags;
        uint16_t buf;
        float su, sv;  // kMarkF: unchanged
    };
    // The width is rounded up to n = 128 / bpp texels, which is 16 bytes: 100 at 16 bpp gives n =
    // 8 and 104. A size that is no power of two sets 0x60 and scales by size over the next power,
    // 100 / 128 = 0.78125 and 60 / 64 = 0.9375. More than one level sets 0x01, more than one frame
    // sets 0x02 and the animated flag 0x10.
    const Row rows[] = {
        {100, 60, 16, 1, 1, 0x60, 104, 0.78125f, 0.9375f},
        {256, 256, 4, 1, 1, 0x00, 256, kMarkF, kMarkF},
        {1, 1, 4, 1, 1, 0x00, 32, kMarkF, kMarkF},
        {64, 64, 8, 3, 1, 0x01, 64, kMarkF, kMarkF},
        {64, 30, 32, 1, 1, 0x60, 64, 1.0f, 0.9375f},
        {64, 64, 32, 2, 4, 0x13, 64, kMarkF, kMarkF},
        {5, 8, 32, 1, 1, 0x60, 8, 0.625f, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.w * 1000 + row.h);
        SetUp();
        BlockSpec s;
        s.width = row.w;
        s.height = row.h;
        s.bpp = row.bpp;
        s.levels = row.levels;
        s.frames = row.frames;
        plant_block(kImage, s);
        psp_write32(kObject + GD_IMAGE, kImage);
        // A stale flag that no row expects, so the derivation must build the flags anew and not
        // add to them.
        psp_write32(kObject + GD_FLAGS, 0x80);
        // No palette: the counts a palette block would have at address 0
        // (the module's first bytes) must not be read.
        kit::plant16(IB_LEVELS, {3});
        kit::plant16(IB_FRAMES, {3});
        const kit::Preserved before = kit::preserved();
        derive();
        EXPECT_TRUE(before == kit::preserved());
        EXPECT_EQ(obj32(kObject, GD_FLAGS), row.flags);
        EXPECT_EQ(psp_read16(kObject + GD_BUF_WIDTH), row.buf);
        EXPECT_EQ(psp_read16(kObject + GD_CLUT_BLOCKS), 0x6666u);
        // Offsets and scales are written together: a row that leaves the scale alone leaves the
        // offset too, and the others clear it to 0.
        const float offset = row.su == kMarkF ? kMarkF : 0.0f;
        EXPECT_EQ(psp_read_f32(kObject + GD_UV_OFFSET), offset);
        EXPECT_EQ(psp_read_f32(kObject + GD_UV_OFFSET + 4), offset);
        EXPECT_EQ(psp_read_f32(kObject + GD_UV_SCALE), row.su);
        EXPECT_EQ(psp_read_f32(kObject + GD_UV_SCALE + 4), row.sv);
    }
}

TEST_F(GdataDerive, PaletteRows) {
    struct Row {
        uint16_t entries, format, levels, frames;
        uint32_t flags;
        uint16_t blocks;
    };
    // The block count is entries / 16 for format 0 and entries / 8 for the other formats, rounded
    // down: 256 gives 16 or 32, and 15 gives 0. Several palette levels set 0x04; several frames
    // set 0x08 together with 0x10.
    const Row rows[] = {
        {256, 3, 1, 1, 0x00, 32}, {256, 0, 1, 1, 0x00, 16}, {16, 1, 2, 1, 0x04, 2},
        {16, 3, 1, 3, 0x18, 2},   {15, 0, 1, 1, 0x00, 0},   {256, 2, 8, 1, 0x04, 32},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entries * 100 + row.format);
        SetUp();
        BlockSpec s;
        s.width = row.entries;
        s.height = 1;
        s.format = row.format;
        s.levels = row.levels;
        s.frames = row.frames;
        plant_block(kPalette, s);
        psp_write32(kObject + GD_PALETTE, kPalette);
        derive();
        EXPECT_EQ(obj32(kObject, GD_FLAGS), row.flags);
        EXPECT_EQ(psp_read16(kObject + GD_CLUT_BLOCKS), row.blocks);
        EXPECT_EQ(psp_read16(kObject + GD_BUF_WIDTH), 0x7777u) << "no image: the width is kept";
    }
}

// One frame each: the records decide, the first with tracks sets 0x10.
TEST_F(GdataDerive, RecordsWithTracksAnimate) {
    const uint32_t recs[3] = {kRecords + 0x100, kRecords + 0x200, kRecords + 0x300};
    kit::plant32(kRecords, {recs[0], recs[1], recs[2]});
    // The halfword at +0x0E is a record's track count; at 0 the record does not make the object
    // animated.
    for (uint32_t rec : recs) kit::plant16(rec + 0x0E, {0});
    psp_write32(kObject + GD_RECORDS, kRecords);
    psp_write32(kObject + GD_RECORD_COUNT, 3);
    derive();
    EXPECT_EQ(obj32(kObject, GD_FLAGS), 0u);
    kit::plant16(recs[1] + 0x0E, {2});
    derive();
    EXPECT_EQ(obj32(kObject, GD_FLAGS), 0x10u);
    // The record with tracks is the second, so a count of 1 hides it. The flag set by the previous
    // run must go away again.
    psp_write32(kObject + GD_RECORD_COUNT, 1);
    derive();
    EXPECT_EQ(obj32(kObject, GD_FLAGS), 0u) << "only the counted records";
}

// The state ends by selecting the stored plane again on the new block.
TEST_F(GdataDerive, PlaneIsSelectedAgain) {
    BlockSpec s;
    s.plane_mask = 0xF0;
    plant_block(kImage, s);
    psp_write32(kObject + GD_IMAGE, kImage);
    psp_write32(kObject + GD_PLANE, 1);
    derive();
    // 0xF0 puts plane 1 at bits 4 to 7, which gives shift 4 and mask 0xF without a separate call
    // to select the plane.
    EXPECT_EQ(obj32(kObject, GD_CLUT_SHIFT), 4u);
    EXPECT_EQ(obj32(kObject, GD_CLUT_MASK), 0xFu);
}

// A bpp of 0 divides by zero: the runtime's rule gives n = -1 and the
// routine goes on.
TEST_F(GdataDerive, ZeroBppFollowsTheDivisionRule) {
    BlockSpec s;
    s.width = 10;
    s.bpp = 0;
    plant_block(kImage, s);
    psp_write32(kObject + GD_IMAGE, kImage);
    derive();
    // The rounding is (width + n - 1) & -n. With n = -1 and width 10 that is 8 & 1 = 0.
    EXPECT_EQ(psp_read16(kObject + GD_BUF_WIDTH), (10u - 2) & 1);
}

// ---- lookups ----------------------------------------------------------------------

TEST_F(GdataState, LevelAddresses) {
    plant_object(kObject);
    BlockSpec s;
    s.levels = 3;
    s.frames = 4;
    plant_block(kImage, s);
    plant_block(kPalette, s);
    for (uint32_t i = 0; i < 12; ++i) {
        // Recognizable numbers instead of real addresses: the lookup returns the entry as it
        // stands, so the result names the entry that was read.
        psp_write32(kImage + IB_HEADER_BYTES + 4 * i, 0x1000 + i);
        psp_write32(kPalette + IB_HEADER_BYTES + 4 * i, 0x2000 + i);
    }
    EXPECT_EQ(kit::call(0xC7684, {kObject, 0, 0}), 0u) << "no image block";
    psp_write32(kObject + GD_IMAGE, kImage);
    psp_write32(kObject + GD_PALETTE, kPalette);
    struct Row {
        int32_t level, frame;
        int32_t entry;  // -1: the result is 0
    };
    // The entry is frame * levels + level, with the frame taken modulo the 4 frames. Frame 5
    // becomes 1, so level 2 is entry 1 * 3 + 2 = 5. Negative frames count from the end: -1 and -5
    // both become 3, entry 9 for level 0. Levels do not wrap, so 3 and -1 give 0.
    const Row rows[] = {{2, 5, 5}, {0, -1, 9}, {2, -1, 11}, {3, 0, -1}, {-1, 0, -1},
                        {1, 4, 1}, {0, -5, 9}, {0, 0, 0},   {2, 3, 11}};
    for (const Row& row : rows) {
        // The image and palette lookups must follow the same rule, and the different bases 0x1000
        // and 0x2000 show which table was read.
        for (uint32_t which = 0; which < 2; ++which) {
            const uint32_t got = kit::call(which ? 0xC76FC : 0xC7684, {kObject, (uint32_t)row.level, (uint32_t)row.frame});
            const uint32_t want = row.entry < 0 ? 0 : (which ? 0x2000u : 0x1000u) + (uint32_t)row.entry;
            EXPECT_EQ(got, want) << row.level << "/" << row.frame << "/" << which;
        }
    }
    EXPECT_EQ(kit::call(0xC7684, {0, 0, 0}), 0u);
    EXPECT_EQ(kit::call(0xC765C, {kObject}), kImage);
    EXPECT_EQ(kit::call(0xC765C, {0}), 0u);
    // A frame count of 0: the remainder is the frame itself.
    kit::plant16(kImage + IB_FRAMES, {0});
    // With no wrapping, frame 2 and level 1 of 3 levels give entry 2 * 3 + 1 = 7.
    EXPECT_EQ(kit::call(0xC7684, {kObject, 1, 2}), 0x1000u + 2 * 3 + 1);
}

TEST_F(GdataState, PalettePlanes) {
    struct Row {
        uint32_t mask;
        int32_t plane;
        uint32_t shift, bits;
    };
    // Planes are the runs of equal bits in the mask, counted from bit 0. 0xF0 has bits 0 to 3, 4
    // to 7 and 8 to 31, so plane 1 has shift 4 and mask 0xF. A plane past the last run gives shift
    // 32 and mask 0, and a negative one acts as plane 0. A mask of 0 describes no planes and gives
    // shift 0 and mask 255.
    const Row rows[] = {
        {0xF0, 0, 0, 0xF},        {0xF0, 1, 4, 0xF},          {0xF0, 2, 8, 0xFFFFFF}, {0xF0, 3, 32, 0},
        {0xF0, 9, 32, 0},         {0xF0, -5, 0, 0xF},         {0x0F, 0, 0, 0xF},      {0x0F, 1, 4, 0x0FFFFFFF},
        {0x0F, 2, 32, 0},         {0, 3, 0, 255},             {0xF0, 0x7FFFFFFF, 32, 0},
        {0x80000000, 1, 31, 1},   {0xFFFFFFFF, 0, 0, 0xFFFFFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mask);
        SCOPED_TRACE(row.plane);
        plant_object(kObject);
        // Selecting a plane must also put the palette start back to 0, which this value makes
        // visible.
        psp_write32(kObject + GD_CLUT_START, 0x99);
        BlockSpec s;
        s.plane_mask = row.mask;
        plant_block(kImage, s);
        psp_write32(kObject + GD_IMAGE, kImage);
        const kit::Preserved before = kit::preserved();
        kit::call(0xC7BAC, {kObject, (uint32_t)row.plane});
        EXPECT_TRUE(before == kit::preserved());
        // The plane is stored as it was passed, -5 included; the limit applies just to the search
        // for the run.
        EXPECT_EQ(obj32(kObject, GD_PLANE), (uint32_t)row.plane);
        EXPECT_EQ(obj32(kObject, GD_CLUT_SHIFT), row.shift);
        EXPECT_EQ(obj32(kObject, GD_CLUT_MASK), row.bits);
        EXPECT_EQ(obj32(kObject, GD_CLUT_START), 0u);
    }
    plant_object(kObject);
    psp_write32(kObject + GD_CLUT_SHIFT, 5);
    kit::call(0xC7BAC, {kObject, 2});
    EXPECT_EQ(obj32(kObject, GD_PLANE), 2u) << "stored without an image block";
    EXPECT_EQ(obj32(kObject, GD_CLUT_SHIFT), 5u);
    kit::call(0xC7BAC, {0, 2});
    // This entry sets shift, mask and start directly from its arguments, without looking at a
    // block. A null object is accepted by both entries.
    kit::call(0xC7C44, {kObject, 1, 2, 3});
    EXPECT_EQ(obj32(kObject, GD_CLUT_SHIFT), 1u);
    EXPECT_EQ(obj32(kObject, GD_CLUT_MASK), 2u);
    EXPECT_EQ(obj32(kObject, GD_CLUT_START), 3u);
    kit::call(0xC7C44, {0, 1, 2, 3});
}

} // namespace
