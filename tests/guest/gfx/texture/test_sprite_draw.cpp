// The sprite transform through the real matrix operations, the clip as
// scissor calls, and the calls and vertices of the three draw routines.
#include "sprite_kit.h"
#include "guest/gfx/displaylist/exports.h"
#include "guest/gfx/gdata/exports.h"

using namespace sprite_kit;

namespace {

// The kit is reset and a default sprite constructed at kSprite before each test. Tests then
// overwrite single fields, so any value a test does not plant is the constructed one, such as the
// corner-0 depth of 1 behind the expected z values.
class SpriteDraw : public ::testing::Test {
protected:
    void SetUp() override {
        sprite_kit::setup();
        construct();
    }
};

// Writes only x and y of the position and the offset, so a z planted earlier survives the call.
// The second shift word gets 77 as a decoy: the expected y values below have no room for it, so a
// routine that added it would fail.
void place(float px, float py, float ox, float oy, float shift, float scale, float sx, float sy, float rot) {
    kit::plant_f32(kSprite + SP_POS, {px, py});
    kit::plant_f32(kSprite + SP_OFFSET, {ox, oy});
    kit::plant_f32(kSprite + SP_SHIFT, {shift, 77.0f});
    kit::plant_f32(kSprite + SP_SCALE, {scale, sx, sy});
    psp_write_f32(kSprite + SP_ROTATION, rot);
}
// Sets corner 0 and the size, leaving corners 1 to 3 and corner 0's z as they were. Corner mode
// needs the four corners planted one by one instead.
void rect(float x, float y, float w, float h) {
    kit::plant_f32(kSprite + SP_QUAD + SQ_C0, {x, y});
    kit::plant_f32(kSprite + SP_QUAD + SQ_SIZE, {w, h});
}

// ---- transform ------------------------------------------------------------------------------------

TEST_F(SpriteDraw, TransformRows) {
    // Inputs are placement and rectangle. Expected vertices run top left, bottom left, top right,
    // bottom right, the order a triangle strip needs.
    struct Row {
        const char* what;
        float px, py, ox, oy, shift, scale, sx, sy, rot;
        float x, y, w, h;
        int16_t v[4][2];
        uint16_t depth;
    };
    // Scaling applies to the sum of offset, shift and corner, and the position is added after it:
    // in the third row x is 100 + 2 x (1 + 2 + 10) = 126. Rotation also turns about the position:
    // at 90 degrees the point (10, 4) becomes (-4, 10), which lands on (96, 110).
    const Row rows[] = {
        {"default placement", 0, 0, 0, 0, 0, 1, 1, 1, 0, 10, 20, 30, 40, {{10, 20}, {10, 60}, {40, 20}, {40, 60}}, 1},
        {"scales cancel", 0, 0, 0, 0, 0, 2, 0.5f, 0.5f, 0, 10, 20, 30, 40, {{10, 20}, {10, 60}, {40, 20}, {40, 60}}, 1},
        {"scale x scales the offset and shift", 100, 50, 1, 0, 2, 1, 2, 1, 0, 10, 0, 4, 4,
         {{126, 50}, {126, 54}, {134, 50}, {134, 54}}, 1},
        {"scale y only", 0, 0, 0, 0, 0, 1, 1, 2, 0, 10, 20, 30, 40, {{10, 40}, {10, 120}, {40, 40}, {40, 120}}, 1},
        {"rotation 90", 100, 100, 0, 0, 0, 1, 1, 1, 90, 10, 0, 4, 4, {{100, 110}, {96, 110}, {100, 114}, {96, 114}}, 1},
        {"position and offset", 5, 6, -2, 3, 0, 1, 1, 1, 0, 1, 1, 2, 2, {{4, 10}, {4, 12}, {6, 10}, {6, 12}}, 1},
        {"negative truncates toward zero", 0, 0, 0, 0, 0, 1, 1, 1, 0, -0.75f, -1.5f, 0.5f, 0.25f,
         {{0, -1}, {0, -1}, {0, -1}, {0, -1}}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh sprite for each row, because the transform can write to the quad and place()
        // does not cover every field.
        construct();
        place(row.px, row.py, row.ox, row.oy, row.shift, row.scale, row.sx, row.sy, row.rot);
        rect(row.x, row.y, row.w, row.h);
        // The marker makes untouched bytes visible: a word the transform leaves alone still reads
        // 0xA5A5A5A5 afterwards.
        kit::fill(kBlocks, 64, kMarker);
        kit::call(0xCB7C, {kSprite, kBlocks, kSprite + SP_QUAD});
        for (uint32_t i = 0; i < 4; ++i) {
            const Vtx v = vertex(kBlocks, i);
            EXPECT_EQ(v.x, row.v[i][0]) << i;
            EXPECT_EQ(v.y, row.v[i][1]) << i;
            EXPECT_EQ(v.z, row.depth) << i;
            // The texture coordinates are not the transform's.
            EXPECT_EQ(psp_read32(kBlocks + 16 * i), 0xA5A5A5A5u);
        }
    }
}

// The matrices are built in scratch memory from 0x10000, so a skipped step is detected by its
// marker bytes surviving. Neutral means the product of the scales, not each factor: 2 x 0.5 is 1
// on both axes, so neither the scale nor the rotation matrix may be written.
TEST_F(SpriteDraw, TransformSkipsTheScaleAndRotationStepsWhenNeutral) {
    kit::fill(0x10000, 0x200, kMarker);
    place(0, 0, 0, 0, 0, 2, 0.5f, 0.5f, 0);
    rect(1, 1, 1, 1);
    kit::call(0xCB7C, {kSprite, kBlocks, kSprite + SP_QUAD});
    EXPECT_EQ(kit::bytes(0x10040, 0x40), std::vector<uint8_t>(0x40, kMarker)); // S
    EXPECT_EQ(kit::bytes(0x10080, 0x40), std::vector<uint8_t>(0x40, kMarker)); // R
    EXPECT_EQ(kit::bytes(0x10140, 0x80), std::vector<uint8_t>(0x80, kMarker)); // T1 S R, T1 S
    // A scale flattens z in S.
    psp_write_f32(kSprite + SP_SCALE_X, 2.0f);
    // With scale x now 2 the product is 2 x 2 = 4 in x but still 2 x 0.5 = 1 in y. One axis away
    // from 1 is enough to have the matrix built.
    kit::call(0xCB7C, {kSprite, kBlocks, kSprite + SP_QUAD});
    // Byte offsets 0, 20 and 40 are the first three diagonal elements of a 4 x 4 float matrix.
    EXPECT_EQ(f32(0x10040), 4.0f); // scale_x x scale
    EXPECT_EQ(f32(0x10040 + 20), 1.0f);
    EXPECT_EQ(f32(0x10040 + 40), 0.0f);
}

TEST_F(SpriteDraw, TransformTakesTheTextureSizeForAZeroSizeAndKeepsIt) {
    psp_write32(kSprite + SP_TEX_W, 64);
    psp_write32(kSprite + SP_TEX_H, 32);
    // Only the width is zero, yet the height of 5 is replaced too: the texture size is taken as a
    // pair.
    rect(2, 3, 0.0f, 5.0f);
    // The source's first halfword must survive while its last two, 3 and 4, become the texture's
    // 64 and 32.
    kit::plant16(kSprite + SP_QUAD + SQ_SOURCE, {1, 2, 3, 4});
    kit::call(0xCB7C, {kSprite, kBlocks, kSprite + SP_QUAD});
    EXPECT_EQ(f32(kSprite + SP_QUAD + SQ_SIZE), 64.0f);
    EXPECT_EQ(f32(kSprite + SP_QUAD + SQ_SIZE + 4), 32.0f);
    EXPECT_EQ(psp_read16(kSprite + SP_QUAD + SQ_SOURCE + 4), 64u);
    EXPECT_EQ(psp_read16(kSprite + SP_QUAD + SQ_SOURCE + 6), 32u);
    EXPECT_EQ(psp_read16(kSprite + SP_QUAD + SQ_SOURCE), 1u);
    // Corner 3 is corner 0 plus the adopted size: 2 + 64 = 66 and 3 + 32 = 35.
    EXPECT_EQ(vertex(kBlocks, 3).x, 66);
    EXPECT_EQ(vertex(kBlocks, 3).y, 35);
    // Depth: position z + offset z + corner-0 z, truncated.
    psp_write_f32(kSprite + SP_POS + 8, 100.5f);
    psp_write_f32(kSprite + SP_OFFSET + 8, 20.25f);
    psp_write_f32(kSprite + SP_QUAD + SQ_C0 + 8, 3.5f);
    // The sum 100.5 + 20.25 + 3.5 = 124.25 is truncated once to 124. Truncating each term first
    // would give 123, so these values tell the two apart.
    kit::call(0xCB7C, {kSprite, kBlocks, kSprite + SP_QUAD});
    EXPECT_EQ(vertex(kBlocks, 0).z, 124);
}

// ---- clip -------------------------------------------------------------------------------------------

struct ClipRow {
    // Here clamp sets the global switch and scissor says whether a scissor call is expected. The
    // result is separate from scissor: with clipping off the routine returns 1 and still disables
    // the scissor, while an empty window returns 0.
    const char* what;
    uint32_t flags;
    bool clamp;
    float px, py, cx, cy, cw, ch, scale, sx;
    uint32_t result;
    bool scissor;
    int32_t x, y, w, h;
};

TEST_F(SpriteDraw, ClipRows) {
    // Flag 4 turns clipping on and flag 0x80 makes the window local to the sprite. A local window
    // starts at the position and is cut to 480 x 272: from -30 with width 100 it becomes x 0,
    // width 70. It is scaled as well, 30.5 x 2 x 0.5 = 30.5 giving 30. Without 0x80 the origin and
    // size are screen values, cut only when the switch is on, and otherwise just truncated.
    const ClipRow rows[] = {
        {"clip off", 0x1, false, 0, 0, 0, 0, 0, 0, 1, 1, 1, false, 0, 0, 0, 0},
        {"local left edge", 0x85, false, -30, 10, 0, 0, 100, 50, 1, 1, 1, true, 0, 10, 70, 50},
        {"local bottom right", 0x85, false, 450, 260, 0, 0, 100, 100, 1, 1, 1, true, 450, 260, 30, 12},
        {"local at 480", 0x85, false, 480, 0, 0, 0, 10, 10, 1, 1, 0, false, 0, 0, 0, 0},
        {"local past 480", 0x85, false, 481, 0, 0, 0, 10, 10, 1, 1, 0, false, 0, 0, 0, 0},
        {"local at 272", 0x85, false, 0, 272, 0, 0, 10, 10, 1, 1, 0, false, 0, 0, 0, 0},
        {"local scaled", 0x85, false, 0, 0, 0, 0, 30.5f, 10, 2, 0.5f, 1, true, 0, 0, 30, 20},
        {"local mirrored", 0x85, false, 100, 100, 0, 0, 50, 50, 1, -1, 1, true, 100, 100, -50, 50},
        {"local mirrored at 480", 0x85, false, 480, 100, 0, 0, 50, 50, 1, -1, 1, true, 480, 100, -50, 50},
        {"local ignores the origin", 0x85, true, 10, 20, 300, 300, 5, 6, 1, 1, 1, true, 10, 20, 5, 6},
        {"screen clamped", 0x5, true, 0, 0, -10, -20, 100, 300, 1, 1, 1, true, 0, -20, 90, 300},
        {"screen clamped past 480", 0x5, true, 0, 0, 500, 0, 10, 10, 1, 1, 0, false, 0, 0, 0, 0},
        {"screen clamped right edge", 0x5, true, 0, 0, 470, 0, 30, 10, 1, 1, 1, true, 470, 0, 10, 10},
        {"screen unclamped", 0x5, false, 0, 0, -10.7f, 5.9f, 100.2f, 20.8f, 1, 1, 1, true, -10, 5, 100, 20},
        {"screen unclamped off screen", 0x5, false, 0, 0, 500, 300, 10, 10, 1, 1, 1, true, 500, 300, 10, 10},
    };
    for (const ClipRow& row : rows) {
        SCOPED_TRACE(row.what);
        st().log.clear();
        construct();
        psp_write32(kSprite + SP_FLAGS, row.flags);
        // The two bytes differ only in bit value 4, so the other bits, all set in both cases,
        // cannot account for a difference between rows.
        kit::plant8(CLIP_SWITCH, {(uint8_t)(row.clamp ? 0xFF : 0xFB)});
        kit::plant_f32(kSprite + SP_POS, {row.px, row.py});
        kit::plant_f32(kSprite + SP_CLIP_ORIGIN, {row.cx, row.cy});
        kit::plant_f32(kSprite + SP_CLIP_SIZE, {row.cw, row.ch});
        // Only the common and x scales are planted. Scale y keeps its constructed value of 1,
        // which is why the scaled row expects a height of 10 x 2 = 20.
        psp_write_f32(kSprite + SP_SCALE, row.scale);
        psp_write_f32(kSprite + SP_SCALE_X, row.sx);
        // Registers are captured after the sprite is planted and just before the call, so the
        // comparison covers the clip routine alone.
        const auto before = kit::preserved();
        EXPECT_EQ(kit::call(0xCEB4, {kSprite}), row.result);
        std::vector<std::string> want;
        if (row.scissor) {
            want.push_back("enable(2)");
            char b[64];
            std::snprintf(b, sizeof b, "scissor(%d,%d,%d,%d)", row.x, row.y, row.w, row.h);
            want.push_back(b);
        } else {
            want.push_back("disable(2)");
        }
        // The whole call list is compared, so an extra or repeated state call fails as surely as a
        // missing one.
        EXPECT_EQ(ge_calls(), want);
        auto after = kit::preserved();
        // Register 11 is the one exception to the preserved set: its old value is copied over so
        // that a change there does not count.
        after.gpr[11] = before.gpr[11];
        EXPECT_TRUE(after == before);
    }
}

// ---- draw routines ------------------------------------------------------------------------------------

const std::vector<std::string> kTexState = {"enable(9)", "filter(1,1)", "texfunc(0,1)", "wrap(1,1)"};

// Joins call lists in order, so that an expected sequence can be written as shared groups with
// single calls between them.
std::vector<std::string> seq(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Spells a blend call as the log does. The source factor 2 and the fixed source colour 0 are the
// same in all modes tested; the operation, destination factor and fixed destination colour vary.
std::string blend(int op, int dst, int fix) {
    char b[48];
    std::snprintf(b, sizeof b, "blend(%d,2,%d,0,%d)", op, dst, fix);
    return b;
}
// Despite its name this prints signed decimal, to match the log's text. A colour with its top bit
// set therefore comes out negative: 0x80FF8040 is -2130739136.
std::string hex(const char* fn, uint32_t v) {
    char b[48];
    std::snprintf(b, sizeof b, "%s(%d)", fn, (int32_t)v);
    return b;
}

// Runs the full textured path for each blend mode: vertex memory, blending, clip, texture state,
// texture data, colour, draw. The order is part of the check.
TEST_F(SpriteDraw, TexturedRectangleByBlendMode) {
    constexpr uint32_t kData = 0x0A100000;
    struct Row {
        uint8_t mode;
        std::string blend;
    };
    // Modes 1 and 2 use a fixed white destination factor and differ in the operation. Modes 3 and
    // 255 lie outside the special cases and must fall back to the same blending as mode 0.
    const Row rows[] = {{0, blend(0, 3, 0)}, {1, blend(0, 10, 0xFFFFFF)}, {2, blend(2, 10, 0xFFFFFF)},
                        {3, blend(0, 3, 0)}, {255, blend(0, 3, 0)}};
    for (const Row& row : rows) {
        SCOPED_TRACE((int)row.mode);
        st().log.clear();
        // Rewinds the fake vertex memory so that each row's vertices land at kBlocks again.
        cache().next_block = kBlocks;
        construct();
        psp_write32(kSprite + SP_FLAGS, 0x9);
        psp_write32(kSprite + SP_DATA, kData);
        psp_write32(kSprite + SP_COLOUR, 0x80FF8040);
        psp_write8(kSprite + SP_BLEND, row.mode);
        rect(8, 16, 32, 24);
        kit::plant16(kSprite + SP_QUAD + SQ_SOURCE, {8, 16, 32, 24});
        kit::call(0xD5A8, {kSprite});
        EXPECT_EQ(ge_calls(), seq({{"memory(64)", "enable(4)", row.blend, "disable(2)"}, kTexState,
                                   {hex("gd_draw", kData), hex("colour", 0x80FF8040), "draw(4,8388867,4,0)"}}));
        const auto d = log_of(gfx_displaylist::DRAW);
        ASSERT_EQ(d.size(), 1u);
        // The vertex address is checked apart because the text form of a draw shows only its first
        // four arguments.
        EXPECT_EQ(d[0].args[4], kBlocks);
        // Texture coordinates use the full edges in rectangle mode: 8 + 32 = 40 across and 16 + 24
        // = 40 down, with no half-texel inset.
        const Vtx want[4] = {{8, 16, 8, 16, 1}, {8, 40, 8, 40, 1}, {40, 16, 40, 16, 1}, {40, 40, 40, 40, 1}};
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(vertex(kBlocks, i), want[i]) << i;
    }
}

// Corner mode takes the planted corners as screen points. An upright, unmirrored rectangle goes
// out as a two-vertex sprite primitive, anything else as a four-vertex strip.
TEST_F(SpriteDraw, TexturedCornerModeAsSpriteOrStrip) {
    struct Row {
        const char* what;
        float c[4][2];
        bool drawn, two;
    };
    // Drawing is decided by the corners, not by the area covered: at least one must lie on screen,
    // with 0 inside and 480 outside. Hence a quad with a corner at (0, 0) is drawn, and one
    // enclosing the whole screen with every corner outside is not.
    const Row rows[] = {
        {"axis-aligned", {{10, 20}, {10, 60}, {50, 20}, {50, 60}}, true, true},
        {"no width", {{10, 20}, {10, 60}, {10, 20}, {10, 60}}, true, false},
        {"corner 1 moved", {{10, 20}, {11, 60}, {50, 20}, {50, 60}}, true, false},
        {"mirrored", {{50, 20}, {50, 60}, {10, 20}, {10, 60}}, true, false},
        {"all at x 480", {{480, 20}, {480, 60}, {480, 20}, {480, 60}}, false, false},
        {"corner 0 at the origin", {{0, 0}, {0, -5}, {-5, 0}, {-5, -5}}, true, false},
        {"covers the screen from outside", {{-10, -10}, {-10, 300}, {500, -10}, {500, 300}}, false, false},
        {"only corner 3 on screen", {{-10, -10}, {-10, -5}, {-5, -10}, {479.5f, 271.5f}}, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        st().log.clear();
        cache().next_block = kBlocks;
        construct();
        // Flag 0x40, added to the 0x9 of the rectangle test, selects corner mode.
        psp_write32(kSprite + SP_FLAGS, 0x49);
        const uint32_t q = kSprite + SP_QUAD;
        const uint32_t at[4] = {SQ_C0, SQ_C1, SQ_C2, SQ_C3};
        for (uint32_t i = 0; i < 4; ++i) kit::plant_f32(q + at[i], {row.c[i][0], row.c[i][1]});
        kit::plant16(q + SQ_SOURCE, {0, 0, 40, 40});
        psp_write_f32(kSprite + SP_POS + 8, 2.5f);
        psp_write_f32(kSprite + SP_OFFSET + 8, 3.0f);
        // Placement plays no part in corner mode.
        place(100, 100, 7, 7, 0, 3, 3, 3, 45);
        kit::call(0xD5A8, {kSprite});
        if (!row.drawn) {
            // The complete log must be empty, so a rejected quad does not even reserve vertex
            // memory.
            EXPECT_TRUE(st().log.empty());
            continue;
        }
        const auto d = log_of(gfx_displaylist::DRAW);
        ASSERT_EQ(d.size(), 1u);
        // Primitive 6 is the GE's sprite, given by two opposite corners; 4 is a triangle strip. At
        // 16 bytes a vertex they need 32 and 64 bytes.
        EXPECT_EQ(d[0].args[0], row.two ? 6u : 4u);
        EXPECT_EQ(d[0].args[2], row.two ? 2u : 4u);
        EXPECT_EQ(log_of(gfx_displaylist::GET_MEMORY)[0].args[0], row.two ? 32u : 64u);
        const uint16_t z = 6; // 2.5 + 3 + 1.0
        // Builds the expected vertex from a row's corner, truncated as the routine does, so 479.5
        // becomes 479.
        auto corner = [&](int i, float u, float v) {
            return Vtx{u, v, (int16_t)row.c[i][0], (int16_t)row.c[i][1], z};
        };
        if (row.two) {
            EXPECT_EQ(vertex(kBlocks, 0), corner(0, 0, 0));
            // The far texture edge is pulled in by half a texel, 40 - 0.5 = 39.5, unlike in
            // rectangle mode.
            EXPECT_EQ(vertex(kBlocks, 1), corner(3, 39.5f, 39.5f));
            EXPECT_EQ(psp_read32(kBlocks + 32), 0xA5A5A5A5u);
        } else {
            EXPECT_EQ(vertex(kBlocks, 0), corner(0, 0, 0));
            EXPECT_EQ(vertex(kBlocks, 1), corner(1, 0, 39.5f));
            EXPECT_EQ(vertex(kBlocks, 2), corner(2, 39.5f, 0));
            EXPECT_EQ(vertex(kBlocks, 3), corner(3, 39.5f, 39.5f));
        }
    }
}

// The log is not cleared between the three calls, so the last check also proves that the first two
// added nothing. Flat takes its 64 bytes before it gives up on a zero alpha.
TEST_F(SpriteDraw, ClearAlphaDrawsNothingAndFlatStillReservesItsBlock) {
    psp_write32(kSprite + SP_COLOUR, 0x00FFFFFF);
    rect(0, 0, 4, 4);
    kit::call(0xD5A8, {kSprite});
    EXPECT_TRUE(ge_calls().empty());
    psp_write32(kSprite + SP_PARTS, kOwner);
    kit::call(0xD294, {kSprite, kOwner});
    EXPECT_TRUE(ge_calls().empty());
    kit::call(0xD170, {kSprite});
    EXPECT_EQ(ge_calls(), std::vector<std::string>{"memory(64)"});
}

TEST_F(SpriteDraw, FlatIsAlwaysANormalBlendedRectangleWithTexturingOff) {
    // Flag bit 4 is clear in 0x59, so the clip step only disables the scissor. Blend mode 1 is
    // planted to show that the flat routine ignores it.
    psp_write32(kSprite + SP_FLAGS, 0x59); // corners flag has no say here
    psp_write8(kSprite + SP_BLEND, 1);
    psp_write32(kSprite + SP_COLOUR, 0xFF0000FF);
    psp_write32(kSprite + SP_CLIP_SIZE, 0);
    rect(1, 2, 3, 4);
    kit::call(0xD170, {kSprite});
    EXPECT_EQ(ge_calls(), (std::vector<std::string>{"memory(64)", "enable(4)", blend(0, 3, 0), "disable(2)",
                                                    "disable(9)", hex("colour", 0xFF0000FF),
                                                    "draw(4,8388867,4,0)"}));
    EXPECT_EQ(vertex(kBlocks, 3).x, 4);
    EXPECT_EQ(vertex(kBlocks, 3).y, 6);
    EXPECT_EQ(psp_read32(kBlocks), 0xA5A5A5A5u); // no texture coordinates
}

// An empty clip window: the textured and flat routines draw unclipped, the
// part list draws nothing.
TEST_F(SpriteDraw, EmptyClipStopsOnlyThePartList) {
    for (uint32_t fn : {0xD5A8u, 0xD170u, 0xD294u}) {
        SCOPED_TRACE(fn);
        st().log.clear();
        construct();
        // 0x8D asks for a local clip, and a position of 481 lies past the right edge, so the clip
        // step returns 0 for all three routines.
        psp_write32(kSprite + SP_FLAGS, 0x8D);
        kit::plant_f32(kSprite + SP_POS, {481, 0});
        kit::plant_f32(kSprite + SP_CLIP_SIZE, {10, 10});
        psp_write32(kSprite + SP_PARTS, kOwner);
        // An empty part list still draws the sprite's own quad, so a count of zero draws can only
        // come from the clip.
        kit::plant32(kOwner + 16, {0, 0, 0, 0});
        rect(0, 0, 4, 4);
        kit::call(fn, {kSprite, kOwner});
        EXPECT_EQ(log_of(gfx_displaylist::DRAW).size(), fn == 0xD294 ? 0u : 1u);
    }
}

// A part list the test builds as the text engine does: node 0 stands for
// the sprite, the others bring their own geometry, texture and colour.
void build_parts(uint32_t count, std::vector<uint32_t> node_flags) {
    // The owner's header holds the first node and the count; the 36-byte nodes follow at +0x40.
    // The count is a separate argument from the number of nodes linked, so a test can make the two
    // disagree.
    const uint32_t first = kOwner + 0x40;
    kit::plant32(kOwner + 16, {first, 0, 0, count});
    for (uint32_t i = 0; i < node_flags.size(); ++i) {
        const uint32_t n = first + 36 * i;
        const uint32_t next = i + 1 < node_flags.size() ? n + 36 : 0;
        kit::plant32(n, {0, next, node_flags[i], 0});
        // Each node's numbers depend on its index, so a mixed-up node shows in the vertices: node
        // 1 is at (10, -5) and 5 x 6 in size.
        kit::plant16(n + 16, {(uint16_t)(int16_t)(10 * i), (uint16_t)(int16_t)(-5), (uint16_t)(4 + i), 6});
        kit::plant32(n + 24, {0x0F000000 + i});
        kit::plant16(n + 28, {(uint16_t)(100 + i), (uint16_t)(200 + i)});
        kit::plant32(n + 32, {0xFF000000 + i});
    }
}

TEST_F(SpriteDraw, PartListDrawsTheSpriteThenEveryFlaggedNode) {
    struct Row {
        uint32_t count;
        std::vector<uint32_t> flags;
        std::vector<uint32_t> drawn; // node indices after the sprite's quad
    };
    // Flag bit 2 marks a node to draw, and other bits do not matter, so 3 and 6 both qualify. Node
    // 0 is never drawn as a node. An unflagged node is passed over but still uses up one of the
    // count.
    const Row rows[] = {
        {0, {}, {}},
        {1, {2}, {}},
        {3, {2, 0, 2}, {2}},
        {3, {2, 3, 6}, {1, 2}},
        {2, {2, 2, 2}, {1}}, // the count, not the list's end, decides
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.count);
        st().log.clear();
        cache().next_block = kBlocks;
        construct();
        psp_write32(kSprite + SP_FLAGS, 0x9);
        psp_write32(kSprite + SP_DATA, 0x0A200000);
        psp_write32(kSprite + SP_COLOUR, 0xC0102030);
        psp_write8(kSprite + SP_BLEND, 2); // normal for the part list
        kit::plant_f32(kSprite + SP_POS, {100, 50, 0});
        rect(1, 2, 8, 8);
        kit::plant16(kSprite + SP_QUAD + SQ_SOURCE, {0, 0, 8, 8});
        psp_write32(kSprite + SP_PARTS, kOwner);
        build_parts(row.count, row.flags);
        // The quad's bytes are saved here because the routine must hand the sprite back unchanged,
        // however many parts it has drawn.
        const auto quad_before = kit::bytes(kSprite + SP_QUAD, SQ_BYTES);
        const auto before = kit::preserved();
        kit::call(0xD294, {kSprite, kOwner});
        std::vector<std::string> want = seq({{"memory(64)", "enable(4)", blend(0, 3, 0), "disable(2)"}, kTexState,
                                             {hex("gd_draw", 0x0A200000), hex("colour", 0xC0102030),
                                              "draw(4,8388867,4,0)"}});
        // A part repeats neither blending, clip nor texture state; it relies on what the sprite's
        // quad set. Its colour comes before its texture data, the reverse of the sprite's own
        // order.
        for (uint32_t i : row.drawn)
            want = seq({want, {"memory(64)", hex("colour", 0xFF000000 + i), hex("gd_draw", 0x0F000000 + i),
                               "draw(4,8388867,4,0)"}});
        EXPECT_EQ(ge_calls(), want);
        for (size_t k = 0; k < row.drawn.size(); ++k) {
            // The fake memory hands out blocks 0x100 apart. The sprite's quad has the first, so
            // the k-th part drawn has the block after it.
            const uint32_t i = row.drawn[k], b = kBlocks + 0x100 * (uint32_t)(k + 1);
            // The part's place in the sprite's space, its own source.
            EXPECT_EQ(vertex(b, 0), (Vtx{(float)(100 + i), (float)(200 + i), (int16_t)(100 + 10 * i), 45, 1}));
            // For node 2 the far corner is x 100 + 20 + 6 = 126, with u 102 + 6 = 108.
            EXPECT_EQ(vertex(b, 3), (Vtx{(float)(104 + 2 * i), (float)(206 + i), (int16_t)(104 + 11 * i), 51, 1}));
        }
        EXPECT_EQ(kit::bytes(kSprite + SP_QUAD, SQ_BYTES), quad_before);
        auto after = kit::preserved();
        after.gpr[11] = before.gpr[11];
        EXPECT_TRUE(after == before);
    }
}

// The node loop resumes from its registers and the frame.
TEST_F(SpriteDraw, PartLoopResumesFromItsFrame) {
    psp_write32(kSprite + SP_COLOUR, 0xFF000000);
    build_parts(3, {2, 2, 2});
    // The loop is entered in the middle, so the test builds the 0x60-byte frame its entry code
    // would have left.
    psp_cpu.gpr[PSP_SP] = kit::kStackTop - 0x60;
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    // The frame begins with a copy of the sprite's quad.
    for (uint32_t i = 0; i < SQ_BYTES; i += 4) psp_write32(sp + i, psp_read32(kSprite + SP_QUAD + i));
    // Saved registers sit from +0x48. The fifth word, 0x74, must come back in S4 when the loop
    // leaves.
    kit::plant32(sp + 0x48, {0x70, 0x71, 0x72, 0x73, 0x74, 0});
    psp_cpu.gpr[PSP_S0] = kSprite;
    // S1 counts the nodes already passed. With 2 of 3 done, one pass remains: the loop follows
    // node 1's link to node 2, draws it and ends.
    psp_cpu.gpr[PSP_S1] = 2;
    psp_cpu.gpr[PSP_S2] = SP_VERTEX_TYPE;
    psp_cpu.gpr[PSP_S3] = kOwner + 0x40 + 36; // node 1 drawn last
    psp_cpu.gpr[PSP_S4] = kOwner;
    kit::call(0xD4A4, {});
    EXPECT_EQ(log_of(gfx_gdata::DRAW).size(), 1u);
    EXPECT_EQ(log_of(gfx_gdata::DRAW)[0].args[0], 0x0F000002u);
    // Leaving the loop must also release the frame, putting the stack pointer back at the top.
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], kit::kStackTop);
    EXPECT_EQ(psp_cpu.gpr[PSP_S4], 0x74u);
}

TEST_F(SpriteDraw, FillUvUsesTheFullEdges) {
    kit::plant16(kArgs + SQ_SOURCE, {8, 16, 32, 24});
    kit::fill(kBlocks, 64, kMarker);
    // The sprite argument is 0, so the coordinates must come from the quad record alone.
    kit::call(0xD230, {0, kBlocks, kArgs});
    const float want[4][2] = {{8, 16}, {8, 40}, {40, 16}, {40, 40}};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(f32(kBlocks + 16 * i), want[i][0]);
        EXPECT_EQ(f32(kBlocks + 16 * i + 4), want[i][1]);
        // The third word of each vertex holds x and y, which this routine must leave to the
        // transform.
        EXPECT_EQ(psp_read32(kBlocks + 16 * i + 8), 0xA5A5A5A5u);
    }
}

} // namespace
