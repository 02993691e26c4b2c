// Graphics-data objects: creation, the picture parser on chunked files the
// tests build, release, reset and the copy, with every block counted by the
// tracking heap.
#include "gdata_kit.h"

#include <cstring>

namespace {

using namespace gd_kit;

// Checks how graphics-data objects take, share and give back memory, by calling the guest routines
// and asking the tracking heap which blocks are live. A picture is built as bytes, planted in
// guest memory and parsed into an object with an image block, a palette block and a table of
// records. The object's count is the word at +0, while blocks and records carry 16-bit counts of
// their own, so a shared block can be dropped without being freed. The derived fixture enters the
// copy routine part way through, with registers and stack frame set by hand.
class GdataObjects : public ::testing::Test {
protected:
    void SetUp() override { gd_kit::setup(); }

    uint32_t create(uint32_t chunk) { return kit::call(0xC6C78, {chunk}); }
    uint32_t parse(uint32_t object, uint32_t chunk) { return kit::call(0xC7054, {object, chunk}); }
    void release(uint32_t object) { kit::call(0xC6DA4, {object}); }
    void reset(uint32_t object) { kit::call(0xC72D0, {object}); }

    // The address of the planted file's first picture goes to create, which parses it while
    // building the object. A refused picture gives 0, so a test should check the result before
    // reading fields.
    uint32_t create_from(const Chunk& pic) {
        const uint32_t file = plant_file(chunked_file(root({pic})));
        return create(first_picture(file));
    }
};

TEST_F(GdataObjects, CreateWithoutDataWritesTheValuesOfANewObject) {
    const kit::Preserved before = kit::preserved();
    const uint32_t o = create(0);
    ASSERT_NE(o, 0u);
    EXPECT_TRUE(before == kit::preserved());
    // 144 is 0x90, one word more than the loop below covers; the word at +0x8C is checked on its
    // own at the end.
    EXPECT_EQ(heap().asked[0], std::vector<uint32_t>{144u});
    std::map<uint32_t, uint32_t> want;
    // The 35 words from +0 to +0x88 are first expected to be zero, then the assignments below
    // replace those with another default. A field that create starts to fill therefore shows up as
    // a mismatch.
    for (uint32_t off = 0; off < 0x8C; off += 4) want[off] = 0;
    want[GD_REFS] = 1;
    want[GD_UV_SCALE] = want[GD_UV_SCALE + 4] = psp_f2u(kScale);
    want[GD_CLOCK] = psp_f2u(kClockStart);
    want[GD_CLOCK + 4] = psp_f2u(kClockEnd);
    want[GD_CLOCK + 8] = psp_f2u(kClockRate);
    want[GD_SELECTED] = 0xFFFFFFFF;
    want[GD_CLUT_MASK] = 255;
    want[GD_BLEND_PRESET] = want[GD_TEX_ALPHA] = want[GD_MAG_FILTER] = 1;
    want[GD_MIN_FILTER] = 7;
    for (const auto& [off, v] : want) EXPECT_EQ(obj32(o, off), v) << "offset 0x" << std::hex << off;
    EXPECT_EQ(obj32(o, 0x8C), 0xA5A5A5A5u) << "+0x8C is left as the allocator returned it";
    EXPECT_TRUE(fk().writeback->calls.empty());
}

TEST_F(GdataObjects, CreateFailsWhenAllocatorZeroHasNoRoom) {
    // fail_after is the number of requests the allocator still grants, so 0 refuses the first one,
    // the object's own 144 bytes.
    heap().fail_after[0] = 0;
    EXPECT_EQ(create(0), 0u);
}

TEST_F(GdataObjects, PictureLoadsImagePaletteAndRecords) {
    // 3 levels in 2 frames need 6 table entries of 4 bytes. The texels begin behind them at +80,
    // with 32 bytes a level.
    BlockSpec img;
    img.width = 8;
    img.height = 4;
    img.levels = 3;
    img.frames = 2;
    img.level_bytes = 32;
    BlockSpec pal;
    pal.width = 16;
    pal.height = 1;
    pal.level_type = 2;
    pal.first_texel = 0x80;
    const std::vector<uint8_t> img_bytes = image_block(img), pal_bytes = image_block(pal);
    // The chunk of type 9 has to be passed over, or the palette and the two records behind it
    // would be lost.
    const uint32_t o = create_from(picture({record(2), image(img), Chunk{9, {1, 2, 3, 4}, {}}, palette(pal),
                                            record(3, 48), record(4, 20)}));
    ASSERT_NE(o, 0u);
    const uint32_t ib = obj32(o, GD_IMAGE), pb = obj32(o, GD_PALETTE);
    ASSERT_TRUE(live(ib));
    ASSERT_TRUE(live(pb));
    EXPECT_EQ(heap().of[ib], 1u);
    EXPECT_EQ(heap().live[ib], img_bytes.size());
    EXPECT_EQ(refs16(ib), 1u);
    EXPECT_EQ(refs16(pb), 1u);
    // Every byte but the count and the level table as the chunk had it; the
    // table points into the block. Level 2 of frame 1 is entry 5.
    std::vector<uint8_t> got = kit::bytes(ib, img_bytes.size()), want = img_bytes;
    // The reference count is the little-endian halfword at +2, which the load sets to 1 for the
    // object's own hold.
    want[2] = 1;
    want[3] = 0;
    for (uint32_t i = 0; i < 6; ++i) {
        uint32_t off;
        std::memcpy(&off, &img_bytes[IB_HEADER_BYTES + 4 * i], 4);
        // The file stores offsets from the start of the block, and the loader turns them into
        // addresses once the copy's place is known.
        const uint32_t addr = ib + off;
        std::memcpy(&want[IB_HEADER_BYTES + 4 * i], &addr, 4);
    }
    EXPECT_EQ(got, want);
    // Level 2 of frame 1 is entry 1 * 3 + 2 = 5, so its texels lie 80 + 5 * 32 = 240 bytes into
    // the block.
    EXPECT_EQ(psp_read32(ib + IB_HEADER_BYTES + 4 * 5), ib + 80 + 5 * 32);
    EXPECT_EQ(psp_read8(psp_read32(pb + IB_HEADER_BYTES)), 0x80u);
    // Three records, in file order, each with one reference.
    ASSERT_EQ(obj32(o, GD_RECORD_COUNT), 3u);
    const uint32_t table = obj32(o, GD_RECORDS);
    EXPECT_EQ(heap().live[table], 12u);
    const uint8_t tracks[3] = {2, 3, 4};
    const uint32_t sizes[3] = {32, 48, 20};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t rec = psp_read32(table + 4 * i);
        EXPECT_EQ(heap().of[rec], 0u);
        EXPECT_EQ(heap().live[rec], sizes[i]);
        EXPECT_EQ(refs16(rec), 1u);
        EXPECT_EQ(psp_read16(rec + 0x0E), tracks[i]);
        EXPECT_EQ(psp_read8(rec + 4), 0x3Cu);
    }
    EXPECT_EQ(fk().writeback->calls.size(), 1u);
    // The state is derived from the new blocks: levels, frames, animated.
    EXPECT_EQ(obj32(o, GD_FLAGS), 0x13u);
    EXPECT_EQ(psp_read16(o + GD_CLUT_BLOCKS), 2u);
    release(o);
    // Seven blocks go with the last reference: object, image, palette, table and three records.
    EXPECT_EQ(live_count(), 0u);
}

TEST_F(GdataObjects, PictureKeepsTheFirstImageAndPalette) {
    BlockSpec a, b;
    b.first_texel = 0x60;
    // Width 2 against the default 4 is what tells the second pair from the first in the checks
    // below.
    b.width = 2;
    const uint32_t o = create_from(picture({image(a), palette(a), image(b), palette(b)}));
    ASSERT_NE(o, 0u);
    EXPECT_EQ(psp_read16(obj32(o, GD_IMAGE) + IB_WIDTH), 4u);
    EXPECT_EQ(psp_read16(obj32(o, GD_PALETTE) + IB_WIDTH), 4u);
    EXPECT_EQ(heap().asked[1].size(), 2u) << "the second image and palette are not copied";
}

TEST_F(GdataObjects, PictureWithoutChildrenLeavesTheObjectEmpty) {
    const uint32_t o = create_from(picture({}));
    ASSERT_NE(o, 0u);
    EXPECT_EQ(obj32(o, GD_IMAGE), 0u);
    EXPECT_EQ(obj32(o, GD_RECORDS), 0u);
    EXPECT_EQ(obj32(o, GD_RECORD_COUNT), 0u);
    // Just the object is live: without record chunks not even the pointer table is allocated.
    EXPECT_EQ(live_count(), 1u);
    EXPECT_EQ(fk().writeback->calls.size(), 1u);
}

// Every refused picture: create returns 0 and everything it took is freed.
TEST_F(GdataObjects, RefusedPicturesFreeEverything) {
    // Both specs start out valid and a row spoils one thing, so a refusal can be put down to that
    // row.
    struct Case {
        const char* what;
        BlockSpec image, palette;
        // -1 leaves the allocators unlimited; otherwise allocator fail_alloc grants fail_after
        // requests and then refuses.
        int fail_alloc = -1, fail_after = 0;
        // GD_REFUSE_KINDS is one past the last kind and means that no refusal counter is checked
        // for the row.
        GdRefusal guard = GD_REFUSE_KINDS;
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, auto edit, int alloc = -1, int after = 0, GdRefusal g = GD_REFUSE_KINDS) {
        Case c{what, {}, {}, alloc, after, g};
        edit(c);
        cases.push_back(c);
    };
    add("image 513 wide", [](Case& c) { c.image.width = 513; });
    add("image 513 high", [](Case& c) { c.image.height = 513; });
    add("palette of 257 entries", [](Case& c) { c.palette.width = 257; });
    add("image of 9 levels", [](Case& c) { c.image.levels = 9; }, -1, 0, GD_REFUSE_LEVELS);
    add("palette of 9 levels", [](Case& c) { c.palette.levels = 9; }, -1, 0, GD_REFUSE_LEVELS);
    add("level table past the payload", [](Case& c) { c.image.index_offset = 0x100000; }, -1, 0,
        GD_REFUSE_LEVEL_TABLE);
    add("level table past block_size", [](Case& c) { c.palette.block_size = 40; }, -1, 0, GD_REFUSE_LEVEL_TABLE);
    // Allocator 0 serves the object, then the table, then the record: 1 grant stops at the table,
    // 2 at the record. Allocator 1 serves the image before the palette, so 0 and 1 grants tell
    // those two apart.
    add("no room for the record table", [](Case&) {}, 0, 1);
    add("no room for a record", [](Case&) {}, 0, 2);
    add("no room for the image", [](Case&) {}, 1, 0);
    add("no room for the palette", [](Case&) {}, 1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row needs a fresh heap and zeroed refusal counters; otherwise the exact counts of 1
        // below would add up across rows that share a kind.
        gd_kit::setup();
        if (c.fail_alloc >= 0) heap().fail_after[c.fail_alloc] = c.fail_after;
        const uint32_t file = plant_file(chunked_file(root({picture({image(c.image), palette(c.palette), record(1)})})));
        EXPECT_EQ(create(first_picture(file)), 0u);
        // This includes the object itself, which create had already allocated when the parser gave
        // up.
        EXPECT_EQ(live_count(), 0u);
        EXPECT_EQ(heap().bad_frees, 0u);
        EXPECT_TRUE(fk().writeback->calls.empty());
        if (c.guard != GD_REFUSE_KINDS) {
            EXPECT_EQ(gd_refusals(c.guard), 1u);
        }
    }
}

// The nearest edges of the guards load: 512 by 512, 256 entries, 8 levels,
// and a level table that ends exactly at the payload's and block's end.
TEST_F(GdataObjects, PicturesAtTheLimitsLoad) {
    BlockSpec img, pal;
    img.width = img.height = 512;
    img.levels = 8;
    // The levels hold 16 bytes each, so the planted file stays small; the dimensions alone reach
    // the limit.
    img.level_bytes = 16;
    pal.width = 256;
    pal.levels = 1;
    pal.frames = 2;
    pal.level_bytes = 0;  // the table is the last thing in the block
    const std::vector<uint8_t> pb = image_block(pal);
    ASSERT_EQ(pb.size(), (size_t)IB_HEADER_BYTES + 8 + 8);
    // The block was built once to learn its size. Naming its last 8 bytes as the table, two
    // entries of 4, makes the table end exactly where the block does.
    pal.index_offset = (int32_t)pb.size() - 8;
    const uint32_t o = create_from(picture({image(img), palette(pal)}));
    ASSERT_NE(o, 0u);
    const uint32_t blk = obj32(o, GD_PALETTE);
    // With level_bytes 0 both frames share the offset 0x40, so the last word of the block must
    // become the block's address plus 0x40.
    EXPECT_EQ(psp_read32(blk + pb.size() - 4), blk + 0x40u);
    // A guard that counted here would be off by one at its limit.
    for (uint32_t k = 0; k < GD_REFUSE_KINDS; ++k) EXPECT_EQ(gd_refusals((GdRefusal)k), 0u);
}

TEST_F(GdataObjects, ParserRefusesNullArgumentsWithoutTouchingTheObject) {
    const uint32_t o = create(0);
    // A parse that goes ahead resets the object, which would free this list and clear its field.
    // Finding both intact shows that the null checks come before the reset.
    const uint32_t list = kit::call(GD_ALLOC1, {16});
    psp_write32(o + GD_LIST, list);
    EXPECT_EQ(parse(0, kFile), 0u);
    EXPECT_EQ(parse(o, 0), 0u);
    EXPECT_TRUE(live(list));
    EXPECT_EQ(obj32(o, GD_LIST), list);
}

TEST_F(GdataObjects, ReloadResetsButKeepsTheSettings) {
    BlockSpec a;
    const uint32_t file = plant_file(chunked_file(root({picture({image(a), record(1)})})));
    const uint32_t o = create(first_picture(file));
    ASSERT_NE(o, 0u);
    // 4 differs from a new object's 7, so a reload that wrote the defaults again would be noticed.
    psp_write32(o + GD_MIN_FILTER, 4);
    psp_write32(o + GD_FRAMES, 3);
    const uint32_t old_image = obj32(o, GD_IMAGE);
    // The reset releases the copies and the prebuilt list first.
    const uint32_t list = kit::call(GD_ALLOC1, {16}), up = kit::call(GD_ALLOC2, {16});
    psp_write32(o + GD_LIST, list);
    psp_write32(o + GD_UPLOAD, up);
    EXPECT_EQ(parse(o, first_picture(file)), 1u);
    EXPECT_FALSE(live(old_image));
    EXPECT_FALSE(live(list));
    EXPECT_FALSE(live(up));
    EXPECT_EQ(obj32(o, GD_LIST), 0u);
    EXPECT_EQ(obj32(o, GD_UPLOAD), 0u);
    EXPECT_EQ(live_count(), 4u);  // object, image, table, record
    EXPECT_EQ(obj32(o, GD_MIN_FILTER), 4u);
    EXPECT_EQ(obj32(o, GD_FRAMES), 3u);
}

TEST_F(GdataObjects, ReleaseCountsDownAndFreesAtZero) {
    const uint32_t o = create_from(picture({image({}), record(1)}));
    // A count of 2 stands for a second holder: the first release must leave object, image, table
    // and record alone, and the second frees them.
    psp_write32(o, 2);
    const kit::Preserved before = kit::preserved();
    const kit::Untouched u(o, GD_OBJECT_SIZE, {{0, GD_OBJECT_SIZE}}, 0); // only the count at +0 changes
    release(o);
    EXPECT_TRUE(u.only({{0, 4}}));
    EXPECT_TRUE(before == kit::preserved());
    EXPECT_EQ(obj32(o, GD_REFS), 1u);
    EXPECT_EQ(live_count(), 4u);
    release(o);
    EXPECT_EQ(live_count(), 0u);
    release(0);
}

TEST_F(GdataObjects, ReleaseBelowZeroOnlyCounts) {
    const uint32_t o = create(0);
    // Freeing happens when the count arrives at exactly 0. From 0 it goes to -1, so the object
    // stays live.
    psp_write32(o, 0);
    release(o);
    EXPECT_EQ((int32_t)obj32(o, GD_REFS), -1);
    EXPECT_TRUE(live(o));
}

TEST_F(GdataObjects, ResetFreesATableWithoutRecords) {
    const uint32_t o = create(0);
    // The record count stays 0, so reset has to free the table by its pointer and not make that
    // depend on the count.
    kit::call(GD_ALLOC0, {8});
    const uint32_t table = psp_cpu.gpr[PSP_V0];
    psp_write32(o + GD_RECORDS, table);
    reset(o);
    EXPECT_FALSE(live(table));
    EXPECT_EQ(obj32(o, GD_RECORDS), 0u);
    reset(0);
}

// A count without a table: the records are skipped rather than read from
// address 0, and the object ends empty as after any reset.
TEST_F(GdataObjects, ResetSkipsRecordsWithoutTable) {
    const uint32_t o = create(0);
    psp_write32(o + GD_RECORD_COUNT, 2);
    // Address 2 is where the count of a block at address 0 would lie; the 1 planted there must
    // survive the reset.
    kit::plant16(0, {0, 1, 0, 1});
    reset(o);
    // One refusal for the object, not one for each of its 2 counted records.
    EXPECT_EQ(gd_refusals(GD_REFUSE_NO_TABLE), 1u);
    EXPECT_EQ(obj32(o, GD_RECORD_COUNT), 0u);
    EXPECT_EQ(psp_read16(2), 1u);
    EXPECT_EQ(heap().bad_frees, 0u);
}

TEST_F(GdataObjects, ResetDropsSharedBlocksWithoutFreeingThem) {
    const uint32_t o = create_from(picture({image({}), palette({}), record(1)}));
    const uint32_t ib = obj32(o, GD_IMAGE), pb = obj32(o, GD_PALETTE);
    const uint32_t rec = psp_read32(obj32(o, GD_RECORDS));
    // Counts above 1 stand for other holders. Reset lowers 2, 3 and 2 to 1, 2 and 1 and clears the
    // object's pointers, but frees none of the three.
    psp_write16(ib + IB_REFS, 2);
    psp_write16(pb + IB_REFS, 3);
    psp_write16(rec + IB_REFS, 2);
    reset(o);
    EXPECT_EQ(refs16(ib), 1u);
    EXPECT_EQ(refs16(pb), 2u);
    EXPECT_EQ(refs16(rec), 1u);
    EXPECT_TRUE(live(ib) && live(pb) && live(rec));
    EXPECT_EQ(obj32(o, GD_IMAGE), 0u);
    EXPECT_EQ(obj32(o, GD_PALETTE), 0u);
}

// ---- the copy's tail: the test stands in for the part before it ----------------

class GdataCopy : public GdataObjects {
protected:
    // The caller's frame (s0 +0, s1 +4, ra +8), s1 = source, v0 = the new block.
    uint32_t copy_of(uint32_t source) {
        // The tail pops this 16-byte frame itself, so the guest stack pointer must end at sp + 16.
        psp_cpu.gpr[PSP_SP] -= 16;
        const uint32_t sp = psp_cpu.gpr[PSP_SP];
        // Two markers stand for the caller's s0 and s1. The tail must reload them from the frame,
        // so finding them in the registers afterwards shows that its exit ran properly, on the
        // failing paths too.
        psp_write32(sp, 0x5E000000);
        psp_write32(sp + 4, 0x5E000001);
        psp_write32(sp + 8, 0);
        kit::call(GD_ALLOC0, {GD_OBJECT_SIZE});
        const uint32_t block = psp_cpu.gpr[PSP_V0];
        // The registers are set after the allocation because that call returns its result in v0
        // and may use the others.
        psp_cpu.gpr[PSP_S1] = source;
        psp_cpu.gpr[PSP_V0] = block;
        psp_cpu.gpr[PSP_RA] = 0;
        psp_call_from_host(0xC6E50);
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp + 16);
        EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x5E000000u);
        EXPECT_EQ(psp_cpu.gpr[PSP_S1], 0x5E000001u);
        return psp_cpu.gpr[PSP_V0];
    }
};

TEST_F(GdataCopy, CopySharesBlocksAndRecordsByCount) {
    const uint32_t src = create_from(picture({image({}), palette({}), record(1), record(2)}));
    // The list, the upload and the count of 5 belong to the source alone; the copy must show 0, 0
    // and 1 instead.
    psp_write32(src + GD_LIST, kit::call(GD_ALLOC1, {16}));
    psp_write32(src + GD_UPLOAD, kit::call(GD_ALLOC2, {16}));
    psp_write32(src + GD_REFS, 5);
    const uint32_t c = copy_of(src);
    ASSERT_NE(c, 0u);
    EXPECT_EQ(obj32(c, GD_REFS), 1u);
    EXPECT_EQ(obj32(c, GD_LIST), 0u);
    EXPECT_EQ(obj32(c, GD_UPLOAD), 0u);
    // From +0x1C on the copy equals the source word for word. The table pointer is left out
    // because the copy owns a table of its own.
    for (uint32_t off = 0x1C; off < GD_OBJECT_SIZE; off += 4) {
        if (off != GD_RECORDS) {
            EXPECT_EQ(obj32(c, off), obj32(src, off)) << std::hex << off;
        }
    }
    const uint32_t ib = obj32(src, GD_IMAGE);
    EXPECT_EQ(obj32(c, GD_IMAGE), ib);
    EXPECT_EQ(refs16(ib), 2u);
    EXPECT_EQ(refs16(obj32(src, GD_PALETTE)), 2u);
    const uint32_t table = obj32(c, GD_RECORDS);
    ASSERT_NE(table, obj32(src, GD_RECORDS));
    for (uint32_t i = 0; i < 2; ++i) {
        // Two tables hold the same record pointers, so a table can go with its object while the
        // records wait for their counts to reach 0.
        EXPECT_EQ(psp_read32(table + 4 * i), psp_read32(obj32(src, GD_RECORDS) + 4 * i));
        EXPECT_EQ(refs16(psp_read32(table + 4 * i)), 2u);
    }
    // Releasing the source keeps what the copy shares alive.
    psp_write32(src + GD_REFS, 1);
    release(src);
    EXPECT_TRUE(live(ib));
    EXPECT_EQ(refs16(ib), 1u);
    release(c);
    EXPECT_EQ(live_count(), 0u);
}

// A copy given up half way must not take the source's table with it, and the image's count must
// end where it began, at 1.
TEST_F(GdataCopy, CopyWithoutRoomForItsTableIsReleased) {
    const uint32_t src = create_from(picture({image({}), record(1)}));
    const uint32_t src_table = obj32(src, GD_RECORDS);
    // Set once the source exists, so the limit applies to the copy's requests alone.
    heap().fail_after[0] = 1;  // the 144 bytes, then nothing
    EXPECT_EQ(copy_of(src), 0u);
    EXPECT_TRUE(live(src_table)) << "the source's table stays with the source";
    EXPECT_EQ(refs16(obj32(src, GD_IMAGE)), 1u);
    EXPECT_EQ(live_count(), 4u);
    release(src);
    EXPECT_EQ(live_count(), 0u);
}

TEST_F(GdataCopy, CopyOfANullBlockIsZero) {
    heap().fail_after[0] = 0;
    // create runs under the same refusal, so source and new block are both 0. The tail must return
    // 0 and still pop the frame, which copy_of checks.
    EXPECT_EQ(copy_of(create(0)), 0u);
}

} // namespace
