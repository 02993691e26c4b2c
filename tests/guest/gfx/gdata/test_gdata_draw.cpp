// The draw path: texture and palette commands, sampling and blending
// commands, the emitter and the draw entry, block copies and their release.
#include "gdata_kit.h"
#include "guest/gfx/displaylist/exports.h"

namespace {

using namespace gd_kit;

// The word at kWord holds the guest's write pointer and lies outside the list, so filling the list
// with markers never disturbs it.
constexpr uint32_t kObject = 0x08200000, kImage = 0x08210000, kPalette = 0x08220000;
constexpr uint32_t kList = 0x08300000, kWord = 0x082F0000;
constexpr uint32_t kListBytes = 0x400;

// The command number takes the top byte and the argument the low 24 bits. The argument is not
// masked, so a caller must cut an address down first or it would corrupt the command number.
uint32_t cmd(uint32_t n, uint32_t arg) { return n << 24 | arg; }

// Gives every draw test an object, a list filled with 0xEE and helpers to run a command writer.
// Two tests call SetUp again inside their loops to start each row fresh, so it must stay
// repeatable.
class GdataDraw : public ::testing::Test {
protected:
    void SetUp() override {
        gd_kit::setup();
        plant_object(kObject);
        kit::fill(kList, kListBytes, 0xEE);
    }
    // Runs a writer (a0 object, a1 the P word, a2 limit) and returns the words it wrote.
    std::vector<uint32_t> run(uint32_t fn, uint32_t room = 0x200, uint32_t* v0 = nullptr, uint32_t a3 = 0xFFFF) {
        // Each run starts over at the list's beginning, but old words stay in memory; a test that
        // checks for untouched memory refills the list first.
        psp_write32(kWord, kList);
        const kit::Preserved before = kit::preserved();
        const uint32_t got = kit::call(fn, {kObject, kWord, kList + room, a3});
        EXPECT_TRUE(before == kit::preserved());
        if (v0) *v0 = got;
        std::vector<uint32_t> words;
        // Collects the words up to where the guest left the write pointer. A writer that refuses
        // leaves the pointer alone and yields an empty vector.
        for (uint32_t p = kList; p < psp_read32(kWord); p += 4) words.push_back(psp_read32(p));
        return words;
    }
    // An image block whose table entry i holds `base + 0x100 i`.
    void image(BlockSpec s, uint32_t at = kImage, uint32_t base = 0x09123400) {
        plant_block(at, s);
        // The table holds levels * frames addresses 0x100 apart, so an address seen in a command
        // tells which entry was picked.
        for (uint32_t i = 0; i < (uint32_t)s.levels * s.frames; ++i)
            psp_write32(at + IB_HEADER_BYTES + 4 * i, base + 0x100 * i);
        // The block's address decides the role: kPalette attaches it as the palette, anything else
        // as the image.
        psp_write32(kObject + (at == kPalette ? GD_PALETTE : GD_IMAGE), at);
    }
};

// ---- texture and palette commands ----------------------------------------------------

TEST_F(GdataDraw, PlainWayWritesTenWords) {
    BlockSpec img;
    img.format = 4;
    img.width = 256;
    img.height = 128;
    img.bpp = 4;
    image(img);
    BlockSpec pal;
    pal.format = 3;
    pal.width = 16;
    pal.height = 1;
    image(pal, kPalette, 0x0A345600);
    // The second halfword is the number of palette blocks to load and comes back as the argument
    // of 0xC4.
    kit::plant16(kObject + GD_BUF_WIDTH, {256, 2});
    kit::plant32(kObject + GD_CLUT_SHIFT, {4, 0xF, 0x10});
    uint32_t v0 = 0;
    // Addresses are split over two commands: 0x09123400 gives 0x123400 to 0xA0 and its top byte to
    // bits 16 and up of 0xA8, beside the buffer width. Sizes are exponents with the height in the
    // high byte, so 256 x 128 is 0x0708.
    const std::vector<uint32_t> want = {
        cmd(0xC2, 0), cmd(0xC3, 4), cmd(0xA0, 0x123400), cmd(0xA8, 0x90000 | 256), cmd(0xB8, 0x0708), cmd(0xCB, 0),
        cmd(0xC5, 3 | 4 << 2 | 0xF << 8 | 0x10 << 16), cmd(0xB0, 0x345600), cmd(0xB1, 0xA0000), cmd(0xC4, 2)};
    // The room asked for is a fixed 136 bytes, or 34 words, though only 10 are written here. That
    // equals the 27 words of an eight level image plus the 7 of the longest palette sequence in
    // these tests.
    EXPECT_EQ(run(0xC8724, 136, &v0), want);
    EXPECT_EQ(v0, 1u);
    // One byte less than 136 of room writes nothing.
    kit::fill(kList, kListBytes, 0xEE);
    EXPECT_TRUE(run(0xC8724, 135, &v0).empty());
    EXPECT_EQ(v0, 0u);
    EXPECT_EQ(psp_read32(kList), 0xEEEEEEEEu);
    // Without an image only the flush; without a palette no CLUT words.
    psp_write32(kObject + GD_IMAGE, 0);
    // Five words remain: the flush and the four palette commands.
    EXPECT_EQ(run(0xC8724).size(), 5u);
    psp_write32(kObject + GD_PALETTE, 0);
    EXPECT_EQ(run(0xC8724), std::vector<uint32_t>{cmd(0xCB, 0)});
    psp_write32(kWord, kList);
    EXPECT_EQ(kit::call(0xC8724, {0, kWord, kList + 0x200}), 0u);
}

TEST_F(GdataDraw, UploadedCopiesReplaceTheBlocks) {
    BlockSpec s;
    image(s, kImage, 0x08111100);
    image(s, kPalette, 0x08222200);
    const uint32_t up = 0x08290000;
    BlockSpec c;
    plant_block(up + 0x100, c);
    psp_write32(up + 0x100 + IB_HEADER_BYTES, 0x08333300);
    // The upload starts with two addresses, image copy then palette copy. A zero in the second
    // drops the palette even though the object still has one of its own.
    kit::plant32(up, {up + 0x100, 0});
    psp_write32(kObject + GD_UPLOAD, up);
    const std::vector<uint32_t> w = run(0xC8724);
    ASSERT_EQ(w.size(), 6u) << "the upload's palette word is 0: no CLUT";
    EXPECT_EQ(w[2], cmd(0xA0, 0x333300));
}

TEST_F(GdataDraw, LevelsWay) {
    BlockSpec s;
    s.width = 100;
    s.height = 60;
    s.bpp = 32;
    s.levels = 3;
    s.frames = 3;
    image(s);
    psp_write32(kObject + GD_FLAGS, 0x61);
    struct Row {
        int32_t frame;
        uint32_t first;  // first table index
    };
    // The first entry is the frame modulo 3, times 3 levels. Frame 5 becomes 2 and starts at entry
    // 6; -1 also wraps to 2, so the remainder must not stay negative.
    for (const Row row : {Row{0, 0}, Row{5, 6}, Row{-1, 6}, Row{4, 3}}) {
        SCOPED_TRACE(row.frame);
        psp_write32(kObject + GD_FRAMES, (uint32_t)row.frame);
        const std::vector<uint32_t> w = run(0xC8724);
        const uint32_t a = 0x09123400 + 0x100 * row.first;
        // Each level halves the size, then rounds. Level 1 is 50 x 30: the exponents round up to
        // 64 x 32, or 0x0506, and the buffer width goes up to the next multiple of 4 pixels, 52.
        // Level 2 is 25 x 15 and gives 28 and 0x0405. The argument of 0xC2 carries the highest
        // level, 2, in bits 16 and up.
        const std::vector<uint32_t> want = {
            cmd(0xC2, 2 << 16),  cmd(0xC3, 3),
            cmd(0xA0, (a) & 0xFFFFFF), cmd(0xA8, 0x90000 | 100), cmd(0xB8, 0x0607),
            cmd(0xA1, (a + 0x100) & 0xFFFFFF), cmd(0xA9, 0x90000 | 52), cmd(0xB9, 0x0506),
            cmd(0xA2, (a + 0x200) & 0xFFFFFF), cmd(0xAA, 0x90000 | 28), cmd(0xBA, 0x0405),
            cmd(0xCB, 0)};
        EXPECT_EQ(w, want);
    }
    // Level type 2 keeps the sizes of level 0; palette levels set TMODE bit 8.
    kit::plant16(kImage + IB_LEVEL_TYPE, {2});
    psp_write32(kObject + GD_FLAGS, 0x05);
    psp_write32(kObject + GD_FRAMES, 0);
    const std::vector<uint32_t> w = run(0xC8724);
    ASSERT_EQ(w.size(), 12u);
    EXPECT_EQ(w[0], cmd(0xC2, 2 << 16 | 1 << 8));
    // Level 2 repeats the exponents and the buffer width of level 0 instead of the quartered ones.
    EXPECT_EQ(w[10], cmd(0xBA, 0x0607));
    EXPECT_EQ(w[9], cmd(0xAA, 0x90000 | 100));
}

// A block with more levels than the room check covers writes nothing.
TEST_F(GdataDraw, LevelsBeyondEightAreRefused) {
    // Eight levels are the limit: 2 mode words, 8 * 3 level words and the flush make 27. Nine must
    // be refused as a whole, not cut to eight.
    for (uint16_t levels : {8, 9}) {
        SCOPED_TRACE(levels);
        SetUp();
        BlockSpec s;
        s.levels = levels;
        image(s);
        psp_write32(kObject + GD_FLAGS, 1);
        uint32_t v0 = 0;
        const std::vector<uint32_t> w = run(0xC8724, 136, &v0);
        EXPECT_EQ(v0, levels == 8 ? 1u : 0u);
        EXPECT_EQ(w.size(), levels == 8 ? 27u : 0u);
        EXPECT_EQ(gd_refusals(GD_REFUSE_LEVELS), levels == 8 ? 0u : 1u);
        // Looks from the first unwritten word to 64 bytes past the limit, so a write beyond the
        // room shows even if the returned pointer looks right.
        for (uint32_t p = kList + 4 * (uint32_t)w.size(); p < kList + 136 + 64; p += 4)
            EXPECT_EQ(psp_read32(p), 0xEEEEEEEEu);
    }
}

TEST_F(GdataDraw, TwoFrameWayAndItsPalettes) {
    BlockSpec s;
    s.width = 64;
    s.height = 32;
    s.bpp = 8;
    s.frames = 4;
    image(s);
    BlockSpec pal;
    pal.format = 1;
    pal.width = 16;
    pal.height = 1;
    pal.frames = 4;
    image(pal, kPalette, 0x08500000);
    // These flags make the writer use two frames as levels 0 and 1 and take palettes per frame,
    // which is why 0xC2 below has both the level count and bit 8 set.
    psp_write32(kObject + GD_FLAGS, 0x0A);
    psp_write32(kObject + GD_STATE, 1);
    struct Row {
        int32_t fa, fb, pa, pb;
        std::vector<uint32_t> clut;
    };
    const uint32_t P = 0x500000;
    // Palettes 2 and 3 are in order, so one load of two blocks fetches both. For 3 and 2 the first
    // load starts 32 bytes early, one palette of 16 two-byte colours, so that palette 2 lands in
    // the second block. The next load then puts palette 3 over the first block; swapping the loads
    // would destroy it.
    const Row rows[] = {
        {1, 2, 2, 3, {cmd(0xB0, P + 0x200), cmd(0xB1, 0x80000), cmd(0xC4, 2)}},
        {1, 6, 3, 2,
         {cmd(0xB0, P + 0x200 - 32), cmd(0xB1, 0x80000), cmd(0xC4, 2), cmd(0xB0, P + 0x300), cmd(0xB1, 0x80000),
          cmd(0xC4, 1)}},
    };
    for (const Row& row : rows) {
        kit::plant32(kObject + GD_FRAMES, {(uint32_t)row.fa, (uint32_t)row.fb, (uint32_t)row.pa, (uint32_t)row.pb});
        const std::vector<uint32_t> w = run(0xC8724);
        // Frame 6 wraps to 2 in a block of four frames.
        const uint32_t a = 0x123400 + 0x100 * row.fa, b = 0x123400 + 0x100 * (row.fb % 4);
        std::vector<uint32_t> want = {cmd(0xC2, 0x10000 | 1 << 8), cmd(0xC3, 3), cmd(0xA0, a), cmd(0xA8, 0x90000 | 64),
                                      cmd(0xB8, 0x0506),         cmd(0xA1, b), cmd(0xA9, 0x90000 | 64),
                                      cmd(0xB9, 0x0506),         cmd(0xCB, 0), cmd(0xC5, 1 | 255 << 8)};
        want.insert(want.end(), row.clut.begin(), row.clut.end());
        EXPECT_EQ(w, want);
    }
    // Flags set but no image: the palette without a flush.
    psp_write32(kObject + GD_IMAGE, 0);
    psp_write32(kObject + GD_STATE, 0);
    kit::plant16(kObject + GD_CLUT_BLOCKS, {3});
    psp_write32(kObject + GD_FRAMES + 8, 1);
    // With state 0 a single load is made: palette frame 1 gives the address at +0x100, and the
    // count is the object's own 3 instead of 2.
    EXPECT_EQ(run(0xC8724), (std::vector<uint32_t>{cmd(0xC5, 1 | 255 << 8), cmd(0xB0, P + 0x100), cmd(0xB1, 0x80000),
                                                    cmd(0xC4, 3)}));
}

// ---- sampling and blending -------------------------------------------------------------

class GdataSampling : public GdataDraw {
protected:
    // Each group gets values that differ from its alternatives, so a command built from the wrong
    // source stands out. The object's UV values share none with the defaults in the same position.
    void SetUp() override {
        GdataDraw::SetUp();
        kit::plant_f32(GD_DEFAULT_UV, {0.5f, 0.25f, 2.0f, 4.0f});
        // A preset is four words. Preset 0 is all zero and preset 1 is the one the object selects
        // below.
        kit::plant32(GD_BLEND_PRESETS, {0, 0, 0, 0, 1, 4, 5, 0x123456});
        kit::plant_f32(GD_LEVEL_SCALE, {16.0f});
        kit::plant_f32(kObject + GD_UV_OFFSET, {-1.0f, 1.0f, 3.0f, 0.75f});
        kit::plant32(kObject + GD_BLEND_PRESET, {1, 2, 1, 1, 7, 0, 1});
    }
};

TEST_F(GdataSampling, Groups) {
    // A float argument keeps its upper 24 bits and loses the lowest 8 of the mantissa: 0.5 is
    // 0x3F000000 and becomes 0x3F0000.
    auto f24 = [](float f) { return psp_f2u(f) >> 8; };
    struct Row {
        uint32_t state;
        float bias;
        uint32_t flags;
        std::vector<uint32_t> want;
    };
    // The bias is scaled by 16, cut toward zero and limited to a signed byte: 0.99 gives 15.84 and
    // so 15, -0.05 gives 0, -9 gives -144 and stops at -128, or 0x80, and 12.5 gives 200 and stops
    // at 127. State bit 1 emits the command, bit 0 alone emits nothing but decides whether the
    // bias is used.
    const Row rows[] = {
        {0x003, 0.5f, 0, {cmd(0xC8, 1 | 8 << 16)}},
        {0x003, 0.99f, 0, {cmd(0xC8, 1 | 15 << 16)}},
        {0x003, -9.0f, 0, {cmd(0xC8, 1 | 0x80 << 16)}},
        {0x003, 12.5f, 0, {cmd(0xC8, 1 | 127 << 16)}},
        {0x003, -0.05f, 0, {cmd(0xC8, 1 | 0 << 16)}},
        {0x002, 0.5f, 0, {cmd(0xC8, 0)}},
        {0x004, 0, 0, {cmd(0x4A, f24(0.5f)), cmd(0x4B, f24(0.25f)), cmd(0x48, f24(2)), cmd(0x49, f24(4))}},
        {0x004, 0, 0x20, {cmd(0x4A, f24(-1)), cmd(0x4B, f24(1)), cmd(0x48, f24(3)), cmd(0x49, f24(0.75f))}},
        {0x100, 0, 0, {cmd(0xDF, 1 << 8 | 5 << 4 | 4), cmd(0xE0, 0xFFFFFF), cmd(0xE1, 0x123456)}},
        {0x200, 0, 0, {cmd(0xC9, 1 << 8 | 2)}},
        {0x400, 0, 0, {cmd(0xC6, 1 << 8 | 7)}},
        {0x800, 0, 0, {cmd(0xC7, 1 << 8 | 0)}},
        {0x001, 0, 0, {}},
        {0xF0F8, 0, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        SCOPED_TRACE(row.bias);
        psp_write32(kObject + GD_STATE, row.state);
        psp_write32(kObject + GD_FLAGS, row.flags);
        kit::plant_f32(kObject + GD_BLEND, {row.bias});
        uint32_t v0 = 0;
        EXPECT_EQ(run(0xC8DF4, 44, &v0), row.want);
        EXPECT_EQ(v0, 1u);
    }
    // 0xF07 turns on every group at once, giving 11 words, which is exactly the 44 bytes the
    // writer demands up front.
    psp_write32(kObject + GD_STATE, 0xF07);
    kit::plant_f32(kObject + GD_BLEND, {0.25f});
    const std::vector<uint32_t> all = run(0xC8DF4, 44);
    ASSERT_EQ(all.size(), 11u);
    const uint32_t order[11] = {0xC8, 0x4A, 0x4B, 0x48, 0x49, 0xDF, 0xE0, 0xE1, 0xC9, 0xC6, 0xC7};
    for (size_t i = 0; i < 11; ++i) EXPECT_EQ(all[i] >> 24, order[i]) << i;
    // Less than 44 bytes refuses even a group that would fit; state 0 needs no room.
    psp_write32(kObject + GD_STATE, 0x001);
    uint32_t v0 = 9;
    // State 1 would write no words at all, yet 43 bytes are refused: the check looks only at
    // whether the state is zero.
    EXPECT_TRUE(run(0xC8DF4, 43, &v0).empty());
    EXPECT_EQ(v0, 0u);
    psp_write32(kObject + GD_STATE, 0);
    EXPECT_TRUE(run(0xC8DF4, 0, &v0).empty());
    EXPECT_EQ(v0, 1u);
    psp_write32(kWord, kList);
    EXPECT_EQ(kit::call(0xC8DF4, {0, kWord, kList + 100}), 0u);
}

// ---- the emitter and the draw entry ---------------------------------------------------

class GdataEmit : public GdataSampling {
protected:
    // The free byte count sits right after the write pointer. Passing 0 for its address means no
    // limit, so the count is then neither checked nor reduced.
    uint32_t emit(uint32_t object, uint32_t free_bytes, uint32_t mask, bool limited = true) {
        psp_write32(kWord, kList);
        psp_write32(kWord + 4, free_bytes);
        return kit::call(0xC8544, {object, kWord, limited ? kWord + 4 : 0, mask});
    }
    uint32_t p() { return psp_read32(kWord); }
};

TEST_F(GdataEmit, DefaultTextureForNoObject) {
    EXPECT_EQ(emit(0, 24, 0xFFFF), 1u);
    const std::vector<uint32_t> want = {cmd(0xC2, 0), cmd(0xC3, 0), cmd(0xA0, 0x0F29C0),
                                        cmd(0xA8, 8), cmd(0xB8, 0), cmd(0xCB, 0)};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(psp_read32(kList + 4 * i), want[i]);
    EXPECT_EQ(p(), kList + 24);
    // Both words move together on success, by 24 bytes here; on refusal neither may change, or the
    // caller's pointer and count would disagree.
    EXPECT_EQ(psp_read32(kWord + 4), 0u);
    EXPECT_EQ(emit(0, 23, 0xFFFF), 0u);
    EXPECT_EQ(p(), kList);
    EXPECT_EQ(psp_read32(kWord + 4), 23u);
}

TEST_F(GdataEmit, RoomMaskAndPrebuiltList) {
    BlockSpec s;
    image(s);
    psp_write32(kObject + GD_STATE, 0x200);
    psp_write32(kObject + GD_LIST, 0x09ABCDE0);
    struct Row {
        uint32_t free_bytes, mask;
        bool limited;
        uint32_t want, words;
    };
    // Mask bit 0 asks for the texture, 8 bytes with a prebuilt list, and bit 1 for sampling, which
    // reserves 44. Together they need 52, so 48 fails although only 12 bytes would be written. The
    // free count is first rounded down to whole words: 55 becomes 52, and 40 remain after three
    // words.
    const Row rows[] = {
        {52, 3, true, 1, 3},  {51, 3, true, 0, 0},   {55, 3, true, 1, 3}, {0, 3, false, 1, 3},
        {8, 1, true, 1, 2},   {7, 1, true, 0, 0},    {44, 2, true, 1, 1}, {0, 0, true, 1, 0},
        {48, 3, true, 0, 0},  {0, 0xFFFC, true, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.free_bytes * 100 + row.mask);
        kit::fill(kList, 64, 0xEE);
        EXPECT_EQ(emit(kObject, row.free_bytes, row.mask, row.limited), row.want);
        EXPECT_EQ(p(), row.want ? kList + 4 * row.words : kList);
        if (row.limited) {
            EXPECT_EQ(psp_read32(kWord + 4), row.want ? (row.free_bytes & ~3u) - 4 * row.words : row.free_bytes);
        }
        if (row.want && (row.mask & 1)) {
            // The list address is split like a texture address: 0x09 goes into the base command
            // and the low 24 bits into the call.
            EXPECT_EQ(psp_read32(kList), cmd(0x10, 0x090000));
            EXPECT_EQ(psp_read32(kList + 4), cmd(0x0A, 0xABCDE0));
        }
    }
    // Without a prebuilt list the texture commands are written inline.
    psp_write32(kObject + GD_LIST, 0);
    EXPECT_EQ(emit(kObject, 0, 1, false), 1u);
    EXPECT_EQ(p(), kList + 24);
    EXPECT_EQ(psp_read32(kList), cmd(0xC2, 0));
}

TEST_F(GdataEmit, DrawEntryWorksOnTheCurrentList) {
    uint32_t wp = kList, free_bytes = 52;  // BASE + CALL, then the sampling group's 44
    // The fakes stand in for the display list module and share wp and free_bytes by reference, so
    // the test can change the room between calls and see where the pointer was left.
    kit::Fake& read = kit::fake(gfx_displaylist::WRITE_POINTER, 0, [&] {
        if (psp_cpu.gpr[PSP_A0]) psp_write32(psp_cpu.gpr[PSP_A0], free_bytes);
        psp_cpu.gpr[PSP_V0] = wp;
    });
    kit::Fake& write = kit::fake(gfx_displaylist::SET_WRITE_POINTER, 0, [&] { wp = psp_cpu.gpr[PSP_A0]; });
    psp_write32(kObject + GD_STATE, 0x200);
    psp_write32(kObject + GD_LIST, 0x08ABCDE0);
    const kit::Preserved before = kit::preserved();
    EXPECT_EQ(kit::call(0xC90D8, {kObject}), 1u);
    EXPECT_TRUE(before == kit::preserved());
    EXPECT_EQ(wp, kList + 12);
    EXPECT_EQ(read.calls.size(), 1u);
    ASSERT_EQ(write.calls.size(), 1u);
    // 8 bytes are enough for the base and call pair, but the sampling group then fails. The entry
    // must not publish the pointer after half the work.
    free_bytes = 8;
    EXPECT_EQ(kit::call(0xC90D8, {kObject}), 0u) << "the sampling group needs 44 bytes";
    EXPECT_EQ(wp, kList + 12) << "the list is left as it was";
}

// ---- block copies and their release ----------------------------------------------------

TEST_F(GdataDraw, BlockCopyRelocatesTheEntriesInsideTheBlock) {
    BlockSpec s;
    s.levels = 2;
    s.frames = 3;
    s.level_bytes = 16;
    const std::vector<uint8_t> b = image_block(s);
    const uint32_t src = 0x08240000, dst = 0x08280000, size = (uint32_t)b.size();
    kit::plant(src, b.data(), b.size());
    // Covers both edges of the block: its first byte and its last count as inside and move with
    // the copy, while one past the end, one before the start and an unrelated value stay as they
    // are.
    const uint32_t entries[6] = {src + 0x40, src, src + size, src + size - 1, 0x01234567, src - 1};
    for (uint32_t i = 0; i < 6; ++i) psp_write32(src + IB_HEADER_BYTES + 4 * i, entries[i]);
    // The 32 extra bytes are a guard that shows a copy running past the block's size.
    kit::fill(dst, size + 32, 0xEE);
    const kit::Preserved before = kit::preserved();
    EXPECT_EQ(kit::call(0xC9040, {dst, src}), dst);
    EXPECT_TRUE(before == kit::preserved());
    const uint32_t want[6] = {dst + 0x40, dst, src + size, dst + size - 1, 0x01234567, src - 1};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(psp_read32(dst + IB_HEADER_BYTES + 4 * i), want[i]) << i;
    EXPECT_EQ(kit::bytes(dst + IB_HEADER_BYTES + 24, size - IB_HEADER_BYTES - 24),
              kit::bytes(src + IB_HEADER_BYTES + 24, size - IB_HEADER_BYTES - 24));
    EXPECT_EQ(psp_read32(dst + size), 0xEEEEEEEEu);
    EXPECT_EQ(kit::call(0xC9040, {dst, 0}), 0u);
    // A table that does not fit the block is copied but not rewritten.
    psp_write32(src + IB_INDEX_OFFSET, size - 8);
    kit::fill(dst, size + 32, 0xEE);
    EXPECT_EQ(kit::call(0xC9040, {dst, src}), dst);
    EXPECT_EQ(gd_refusals(GD_REFUSE_LEVEL_TABLE), 1u);
    EXPECT_EQ(psp_read32(dst + size), 0xEEEEEEEEu);
    EXPECT_EQ(kit::bytes(dst, size), kit::bytes(src, size));
    // A table ending exactly at the block's end is rewritten.
    psp_write32(src + IB_INDEX_OFFSET, size - 24);
    psp_write32(src + size - 4, src + 8);
    EXPECT_EQ(kit::call(0xC9040, {dst, src}), dst);
    EXPECT_EQ(psp_read32(dst + size - 4), dst + 8);
    EXPECT_EQ(gd_refusals(GD_REFUSE_LEVEL_TABLE), 1u);
}

TEST_F(GdataDraw, ReleaseByMask) {
    struct Row {
        uint32_t mask;
        bool upload;
        bool list_left, upload_left;
    };
    // Bit 0 frees the prebuilt list. Bit 1 frees the upload and takes the list with it, but only
    // if there is an upload; without one the list stays. Higher bits alone do nothing.
    const Row rows[] = {{0xFFFF, true, false, false}, {2, true, false, false}, {2, false, true, false},
                        {1, true, false, true},      {0, true, true, true},   {0xFFFC, true, true, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mask);
        SetUp();
        // List and upload come from different allocators, so each has to be released on its own
        // side; live() then tells whether the memory was really given back.
        const uint32_t list = kit::call(GD_ALLOC1, {64});
        const uint32_t up = row.upload ? kit::call(GD_ALLOC2, {64}) : 0;
        psp_write32(kObject + GD_LIST, list);
        psp_write32(kObject + GD_UPLOAD, up);
        const kit::Preserved before = kit::preserved();
        // 0xC8474 stands for releasing everything, so it takes the 0xFFFF row; the other rows pass
        // their mask to 0xC8490.
        kit::call(row.mask == 0xFFFF ? 0xC8474 : 0xC8490, {kObject, row.mask});
        EXPECT_TRUE(before == kit::preserved());
        EXPECT_EQ(live(list), row.list_left);
        // A freed pointer must also be cleared in the object, otherwise a second release would
        // free it again.
        EXPECT_EQ(obj32(kObject, GD_LIST), row.list_left ? list : 0u);
        if (row.upload) {
            EXPECT_EQ(live(up), row.upload_left);
        }
        EXPECT_EQ(obj32(kObject, GD_UPLOAD), row.upload_left ? up : 0u);
    }
    kit::call(0xC8490, {0, 3});
}

} // namespace
