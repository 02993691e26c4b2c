// The geometry setters as byte images of the sprite, the clip setter's
// flag rule, the point scale through the real matrix operations, and the
// routine the draw selection picks.
#include "sprite_kit.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/gfx/gdata/exports.h"

using namespace sprite_kit;

namespace {

// Runs the sprite's guest routines by address on a sprite built in guest memory, then reads the
// record back to see what each one wrote. Arguments are planted at kArgs, the call is made, and
// the result is compared with literal values and with an image of the record taken before the
// call. The draw test judges by the log of display-list calls instead, because what matters there
// is the routine chosen. The fixture constructs a sprite before each test, and table tests that
// need a clean record construct it again for every row.
class SpriteSetters : public ::testing::Test {
protected:
    void SetUp() override {
        sprite_kit::setup();
        construct();
    }
};

// The four source fields are consecutive 16-bit values, so index 3 reads 6 bytes past SQ_SOURCE.
// After a rectangle call, 0 and 1 hold the source corner and 2 and 3 its size.
uint32_t source(uint32_t i) { return psp_read16(kSprite + SP_QUAD + SQ_SOURCE + 2 * i); }

TEST_F(SpriteSetters, RectStoresCornerSizeAndSource) {
    struct Row {
        float w, h;
        uint32_t t1, t2, want_w, want_h;
    };
    // A zero source size falls back to the drawn size cut to an integer, so 94.9 gives 94 and -3.7
    // gives -3, stored as 0xFFFD. A given size wins and keeps its low 16 bits: 0x10007 becomes 7.
    // The fallback wraps the same way, so 70000 becomes 4464.
    const Row rows[] = {
        {94.9f, 48.0f, 0, 0, 94, 48},
        {94.9f, 48.0f, 480, 0x10000 + 7, 480, 7},
        {0.0f, 0.0f, 0, 0, 0, 0},
        {-3.7f, 70000.0f, 0, 0, 0xFFFD, 70000 & 0xFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.w);
        construct();
        // A non-zero base and a full flag byte make the clearing visible: the base must return to
        // 0 and the flags must lose 0x40 alone, 0xFF to 0xBF.
        psp_write32(kSprite + SP_QUAD + SQ_BASE, 9);
        psp_write32(kSprite + SP_FLAGS, 0xFF);
        kit::plant_f32(kArgs, {1.5f, -2.5f, 3.0f});
        kit::plant_f32(kArgs + 16, {row.w, row.h});
        const auto before = kit::bytes(kSprite, SP_SIZE);
        // The source corner arguments carry high bits that the 16-bit fields must drop: 0x12345 is
        // stored as 0x2345 and 0xFFFF0064 as 0x64.
        kit::call(0xDFCC, {kSprite, kArgs, kArgs + 16, 0x12345, 0xFFFF0064, row.t1, row.t2});
        const uint32_t q = kSprite + SP_QUAD;
        EXPECT_EQ(psp_read32(q + SQ_BASE), 0u);
        EXPECT_EQ(f32(q + SQ_C0), 1.5f);
        EXPECT_EQ(f32(q + SQ_C0 + 4), -2.5f);
        EXPECT_EQ(f32(q + SQ_C0 + 8), 3.0f);
        EXPECT_EQ(f32(q + SQ_SIZE), row.w);
        EXPECT_EQ(f32(q + SQ_SIZE + 4), row.h);
        EXPECT_EQ(source(0), 0x2345u);
        EXPECT_EQ(source(1), 0x64u);
        EXPECT_EQ(source(2), row.want_w);
        EXPECT_EQ(source(3), row.want_h);
        EXPECT_EQ(flags(), 0xBFu);
        // Nothing else of the record changed.
        auto after = kit::bytes(kSprite, SP_SIZE);
        // Puts the old bytes back over the ranges the setter may write, so the final comparison
        // fails only on a change elsewhere in the record.
        for (uint32_t off : {0u}) std::memcpy(&after[off], &before[off], 4);
        for (uint32_t off = SP_QUAD; off < SP_QUAD + 0x10; ++off) after[off] = before[off];
        for (uint32_t off = (uint32_t)SP_QUAD + SQ_SIZE; off < (uint32_t)SP_QUAD + SQ_SIZE + 8; ++off) after[off] = before[off];
        for (uint32_t off = (uint32_t)SP_QUAD + SQ_SOURCE; off < (uint32_t)SP_QUAD + SQ_BYTES; ++off) after[off] = before[off];
        EXPECT_EQ(after, before);
    }
}

TEST_F(SpriteSetters, QuadStoresTheOutlineInStripOrderAndRectKeepsIt) {
    std::vector<float> in;
    for (int i = 0; i < 12; ++i) in.push_back(10.0f + (float)i);
    kit::plant(kArgs, in.data(), 48);
    // Non-zero values planted first, so the zeros expected below can only come from the call.
    psp_write_f32(kSprite + SP_QUAD + SQ_SIZE, 5.0f);
    psp_write_f32(kSprite + SP_QUAD + SQ_SPARE, 5.0f);
    psp_write32(kSprite + SP_QUAD + SQ_BASE, 3);
    kit::call(0xE13C, {kSprite, kArgs, 0x10001, 2, 3, 0xFFFF0004});
    const uint32_t q = kSprite + SP_QUAD;
    // P0 at corner 0, P1 at corner 1, P3 at corner 2, P2 at corner 3.
    const uint32_t where[4] = {SQ_C0, SQ_C1, SQ_C3, SQ_C2};
    // The third input point, 16 17 18, must land at SQ_C3 and the fourth, 19 20 21, at SQ_C2. That
    // swap turns an outline order into a strip order.
    for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(f32(q + where[c] + 4 * i), in[3 * c + i]) << c << " " << i;
    EXPECT_EQ(f32(q + SQ_SIZE), 0.0f);
    EXPECT_EQ(f32(q + SQ_SIZE + 4), 0.0f);
    EXPECT_EQ(f32(q + SQ_SPARE), 0.0f);
    EXPECT_EQ(psp_read32(q + SQ_BASE), 0u);
    EXPECT_EQ(source(0), 1u);
    EXPECT_EQ(source(1), 2u);
    EXPECT_EQ(source(2), 3u);
    EXPECT_EQ(source(3), 4u);
    // 0x40 marks a free quad: this setter sets it and the rectangle setter clears it again, as the
    // last check of the test shows.
    EXPECT_EQ(flags(), 0x40u);

    // A rectangle afterwards keeps corners 1 to 3 and the spare float.
    const auto corners = kit::bytes(q + SQ_C1, 36);
    // Five floats serve two arguments: the corner takes the first three, and the size starts 12
    // bytes later, at kArgs + 76.
    kit::plant_f32(kArgs + 64, {1, 2, 3, 4, 5});
    kit::call(0xDFCC, {kSprite, kArgs + 64, kArgs + 76, 0, 0, 0, 0});
    EXPECT_EQ(kit::bytes(q + SQ_C1, 36), corners);
    EXPECT_EQ(f32(q + SQ_SPARE), 0.0f);
    EXPECT_EQ(flags(), 0u);
}

TEST_F(SpriteSetters, ClipSetsTheFlagOnlyForNonZeroWidthAndHeight) {
    const float nan = std::nanf("");
    struct Row {
        float w, h;
        bool on;
    };
    // The test is a comparison with zero, so -0.0 counts as zero, while NaN and negative sizes
    // count as non-zero. Either side being zero turns the clip off.
    const Row rows[] = {
        {10.0f, 5.0f, true}, {0.0f, 5.0f, false}, {-0.0f, 5.0f, false}, {10.0f, 0.0f, false},
        {10.0f, nan, true},  {nan, 3.0f, true},   {0.0f, 0.0f, false},  {-1.0f, -1.0f, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.w);
        SCOPED_TRACE(row.h);
        // Starts with flag 0x04 in the opposite state, so every row needs a real change, and 0x80
        // and 0x01 must survive it.
        psp_write32(kSprite + SP_FLAGS, row.on ? 0x81 : 0x85);
        // Markers in the word after each pair catch a setter that writes more than two floats.
        psp_write32(kSprite + SP_CLIP_ORIGIN + 8, 0x11111111);
        psp_write32(kSprite + SP_CLIP_SIZE + 8, 0x22222222);
        kit::plant_f32(kArgs, {-7.0f, 8.5f});
        kit::plant_f32(kArgs + 8, {row.w, row.h});
        const kit::Untouched u(kSprite, SP_SIZE, {{SP_FLAGS, 4}, {SP_CLIP_ORIGIN + 8, 4}, {SP_CLIP_SIZE + 8, 4}});
        kit::call(0xE22C, {kSprite, kArgs, kArgs + 8});
        EXPECT_TRUE(u.only({{SP_FLAGS, 4}, {SP_CLIP_ORIGIN, 8}, {SP_CLIP_SIZE, 8}}));
        EXPECT_EQ(flags(), row.on ? 0x85u : 0x81u);
        // Compared as bytes because a NaN never equals itself as a float.
        EXPECT_EQ(kit::bytes(kSprite + SP_CLIP_ORIGIN, 8), kit::bytes(kArgs, 8));
        EXPECT_EQ(kit::bytes(kSprite + SP_CLIP_SIZE, 8), kit::bytes(kArgs + 8, 8));
        EXPECT_EQ(psp_read32(kSprite + SP_CLIP_ORIGIN + 8), 0x11111111u);
        EXPECT_EQ(psp_read32(kSprite + SP_CLIP_SIZE + 8), 0x22222222u);
    }
}

TEST_F(SpriteSetters, ScalePointMultipliesByTheUniformScaleOnly) {
    struct Row {
        float scale, sx, x, y, want_x, want_y;
    };
    // The last row sets the separate x scale to 7, yet x must become 3 * 0.5 = 1.5, so that factor
    // takes no part.
    const Row rows[] = {
        {1.0f, 1.0f, 3.0f, -4.0f, 3.0f, -4.0f},
        {2.0f, 1.0f, 3.0f, -4.0f, 6.0f, -8.0f},
        {0.5f, 7.0f, 3.0f, -4.0f, 1.5f, -2.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scale);
        psp_write_f32(kSprite + SP_SCALE, row.scale);
        psp_write_f32(kSprite + SP_SCALE_X, row.sx);
        kit::plant_f32(kArgs, {row.x, row.y, 99.0f});
        const auto before = kit::preserved();
        kit::call(0xE36C, {kSprite, kArgs});
        EXPECT_EQ(f32(kArgs), row.want_x);
        EXPECT_EQ(f32(kArgs + 4), row.want_y);
        // The point is scaled in place, and its third float must stay as planted.
        EXPECT_EQ(f32(kArgs + 8), 99.0f);
        auto after = kit::preserved();
        // Copies the old value of register 11 over the new one, which leaves that register out of
        // the comparison.
        after.gpr[11] = before.gpr[11];
        EXPECT_TRUE(after == before);
    }
}

// Which routine draws: seen by the calls each makes first (the flat routine
// reserves its block before anything, the others read the colour first and
// the part list then reserves a block while the textured one reads the
// corners).
TEST_F(SpriteSetters, DrawPicksTheRoutineByFlagsThenPartList) {
    kit::plant32(kOwner + 16, {0, 0, 0, 1});
    struct Row {
        const char* what;
        uint32_t flags, parts;
        const char* routine; // "none", "flat", "textured", "parts"
    };
    // Drawing needs 0x01 and 0x08 set and 0x02 clear: 0x09 draws, 0x0B does not. 0x10 selects the
    // flat routine before the part list is looked at, so a list makes no difference there.
    const Row rows[] = {
        {"not in use", 0x08, 0, "none"},
        {"pending", 0x0B, 0, "none"},
        {"not visible", 0x01, 0, "none"},
        {"flat", 0x19, 0, "flat"},
        {"flat with a part list", 0x19, kOwner, "flat"},
        {"textured", 0x09, 0, "textured"},
        {"parts", 0x09, kOwner, "parts"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        st().log.clear();
        construct();
        psp_write32(kSprite + SP_FLAGS, row.flags);
        psp_write32(kSprite + SP_PARTS, row.parts);
        kit::plant_f32(kSprite + SP_QUAD + SQ_SIZE, {4.0f, 4.0f});
        const auto before = kit::bytes(kSprite, SP_SIZE);
        kit::call(0xDACC, {kSprite, 0});
        const std::string r = row.routine;
        const auto draws = log_of(gfx_displaylist::DRAW);
        const auto disables = log_of(gfx_displaylist::DISABLE);
        if (r == "none") {
            // A skipped sprite must neither issue a call nor change a byte of its record.
            EXPECT_TRUE(st().log.empty());
            EXPECT_EQ(kit::bytes(kSprite, SP_SIZE), before);
            continue;
        }
        // Stops the test here if the count is wrong, since draws[0] is read below.
        ASSERT_EQ(draws.size(), 1u);
        // Flat turns texturing off; the textured routines set a texture.
        bool tex_off = false;
        for (const Rec& d : disables) tex_off = tex_off || d.args[0] == DL_STATE_TEXTURE;
        EXPECT_EQ(tex_off, r == "flat");
        EXPECT_EQ(log_of(gfx_gdata::DRAW).size(), r == "flat" ? 0u : 1u);
        // Return points tell the part list's routine from the plain one.
        EXPECT_EQ(draws[0].ra, r == "flat" ? 0xD194u : r == "parts" ? 0xD2CCu : 0xD5E4u);
    }
}

} // namespace
