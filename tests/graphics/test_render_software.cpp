// The software back-end through its table: coverage rules, fragment tests,
// blending, texturing, buffer packing, guard rails, and a whole scene
// compared pixel for pixel with a small reference rasteriser.
#include "graphics/ge.h"
#include "graphics/render.h"
#include "graphics/texture_fetch.h"
#include "ge_list.h"
#include "guest_kit.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr uint32_t FB = 0x04000000;    // colour buffer, stride 512
constexpr uint32_t ZB = 0x04088000;    // depth buffer, stride 512
constexpr uint32_t TEX = 0x08100000;   // textures in user RAM
// Lies 0x1000 bytes after TEX, so a texture planted at TEX must stay within 4096 bytes when a test
// uses both.
constexpr uint32_t TEX2 = 0x08101000;
constexpr uint32_t STRIDE = 512;
constexpr int W = 480;
constexpr int H = 272;

// Nothing here can return the back-end to the state of never having had a target, so
// NothingBeforeTheFirstTarget reads this flag and skips when another test came first.
bool g_targeted = false; // a target call happened in this process

// Room for 256 palette entries of 32 bits. Clut8Nearest fills it after building its draw state and
// before drawing, so it counts on the state pointing here and not holding a copy.
uint8_t g_clut[1024];

// The coverage cases draw with this state unchanged and expect plain white over the full 480x272
// screen. The defaults must therefore leave tests, blending and texturing off and the scissor wide
// open.
GeDrawState base_state() {
    return psp_ge_default_draw_state(g_clut);
}

// The position is stored twice, as integers and as floats, and the two agree up to float
// precision. Depth, texture coordinates and the culled flag default to 0, so coverage cases name
// only a position and a colour.
GeVertex vtx(int32_t x, int32_t y, uint32_t color, float z = 0, float u = 0, float v = 0, uint32_t culled = 0) {
    return GeVertex{x, y, (float)x, (float)y, z, color, u, v, culled};
}

// Goes through the table entry and records the call in g_targeted. Calling the table directly
// would leave the flag unset. The stride counts pixels, not bytes.
void target(uint32_t addr, uint32_t stride = STRIDE, uint32_t fmt = 3) {
    g_targeted = true;
    psp_render_software.target(addr, stride, fmt);
}

// The count comes from the vector, so a case with leftover vertices passes them on and leaves it
// to the back-end to ignore them.
void draw(int prim, const std::vector<GeVertex>& v, const GeDrawState& s) {
    psp_render_software.draw(prim, v.data(), (int)v.size(), &s);
}

// These accessors go through guest memory and not through the back-end, so they show what was
// really stored. They assume the buffer sits at FB or ZB with a stride of 512; tests with another
// layout compute their own addresses.
uint32_t px(int x, int y) { return psp_read32(FB + (uint32_t)(x + y * (int)STRIDE) * 4); }
uint32_t px16(int x, int y) { return psp_read16(FB + (uint32_t)(x + y * (int)STRIDE) * 2); }
uint32_t depth_at(int x, int y) { return psp_read16(ZB + (uint32_t)(x + y * (int)STRIDE) * 2); }
void set_px(int x, int y, uint32_t c) { psp_write32(FB + (uint32_t)(x + y * (int)STRIDE) * 4, c); }
void set_depth(int x, int y, uint32_t z) { psp_write16(ZB + (uint32_t)(x + y * (int)STRIDE) * 2, z); }

// Pixels of the 480x272 screen that hold `value` in the colour buffer.
int count_px(uint32_t value) {
    int n = 0;
    // Looks at 480 of the 512 pixels in each row, so a stray write into the 32 padding columns
    // does not show here. Tests pair this with psp_render_pixels(), which counts writes.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) n += px(x, y) == value;
    return n;
}

// Gives each test fresh guest memory, a zero pixel counter and a blank palette. The back-end's
// target is not reset, so a test that draws has to set its own first.
class SoftwareBase : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests read untouched pixels and depth cells as 0 without clearing them, so they rely on
        // this call leaving both buffers zeroed.
        kit::setup();
        // The counter adds up over draw calls, and the tests compare totals, so counts from an
        // earlier test must not carry over.
        psp_render_reset_pixels();
        std::memset(g_clut, 0, sizeof g_clut);
    }
};

// ---------------------------------------------------------------------------
// Target and table
// ---------------------------------------------------------------------------

using SoftwareTarget = SoftwareBase;

TEST_F(SoftwareTarget, TableMembers) {
    EXPECT_STREQ(psp_render_software.name, "software");
    EXPECT_EQ(psp_render_software.init(480, 272), 0);
    // A null entry must be tested before it is called; the calls below are the ones that have to
    // return normally even though nothing was drawn.
    EXPECT_EQ(psp_render_software.frame, nullptr);
    psp_render_software.finish();
    psp_render_software.present();
    // The other tests draw without calling init again, so shutdown has to leave the table usable
    // within the same process.
    psp_render_software.shutdown();
}

TEST_F(SoftwareTarget, NothingBeforeTheFirstTarget) {
    // The check stands before the draw because a target left by an earlier test would take the
    // sprite and make both expectations fail.
    if (g_targeted) GTEST_SKIP() << "needs a process of its own";
    const GeDrawState s = base_state();
    draw(6, {vtx(0, 0, 0xFFFFFFFF), vtx(480, 272, 0xFFFFFFFF)}, s);
    EXPECT_EQ(psp_render_pixels(), 0u);
    EXPECT_EQ(count_px(0), W * H);
}

TEST_F(SoftwareTarget, ZeroAddressOrStrideDiscards) {
    const GeDrawState s = base_state();
    // A write to address 0 would not show at FB, so for this half the pixel counter is the check
    // that matters.
    target(0, STRIDE, 3);
    draw(6, {vtx(0, 0, 0xFFFFFFFF), vtx(480, 272, 0xFFFFFFFF)}, s);
    // Now the address is good and only the stride is zero, which shows that either one alone is
    // enough to discard the draw.
    target(FB, 0, 3);
    draw(6, {vtx(0, 0, 0xFFFFFFFF), vtx(480, 272, 0xFFFFFFFF)}, s);
    EXPECT_EQ(psp_render_pixels(), 0u);
    EXPECT_EQ(count_px(0), W * H);
}

// ---------------------------------------------------------------------------
// Coverage
// ---------------------------------------------------------------------------

struct CoverCase {
    const char* name;
    int prim;
    std::vector<GeVertex> v;
    // A pixel counts once for each triangle that draws it. Two halves of a 10x10 square hold 1 + 2
    // + ... + 10 = 55 pixels each, so the total is 110 for 100 distinct pixels.
    uint64_t pixels;             // fragments written
    int x0, y0, x1, y1;          // expected covered box, exclusive ends; x0 == x1: none
    bool box = true;             // false: only the count is checked
};

constexpr uint32_t WHITE = 0xFFFFFFFF;
// This is 2^27. Edge products of a triangle reaching this far come to about 2^54, well past 32
// bits and still inside 64.
constexpr int32_t BIG = 1 << 27;
constexpr int32_t FAR = -1000;

// Runs one test for each entry of k_cover, all with the plain state, so that shape and clipping
// alone decide the result.
class SoftwareCoverage : public SoftwareBase, public ::testing::WithParamInterface<CoverCase> {};

TEST_P(SoftwareCoverage, CoversExactlyThePixels) {
    const CoverCase& c = GetParam();
    target(FB);
    draw(c.prim, c.v, base_state());
    // The total catches what the pixel loop cannot see, namely pixels written twice and pixels
    // written outside the visible screen.
    EXPECT_EQ(psp_render_pixels(), c.pixels);
    if (!c.box) return;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // When x0 equals x1 this is false at each pixel, so a case that draws nothing still
            // has the whole screen checked for stray writes.
            const bool in = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
            // ASSERT ends the case at the first wrong pixel; with EXPECT a bad shape could print
            // up to 130560 messages.
            ASSERT_EQ(px(x, y), in ? WHITE : 0u) << "(" << x << ", " << y << ")";
        }
}

// Boxes include the smaller corner and leave out the larger one, so (10,10) to (20,20) gives 10 *
// 10 pixels. Clipping follows the same rule: -10 to 5 leaves columns 0 to 4, and 25 pixels in all,
// while 470 to 500 by 260 to 300 leaves 10 * 12 = 120.
const CoverCase k_cover[] = {
    {"Sprite", 6, {vtx(10, 10, WHITE), vtx(20, 20, WHITE)}, 100, 10, 10, 20, 20},
    {"SpriteReversed", 6, {vtx(20, 20, WHITE), vtx(10, 10, WHITE)}, 100, 10, 10, 20, 20},
    {"SpriteIgnoresCulled", 6, {vtx(10, 10, WHITE, 0, 0, 0, 1), vtx(20, 20, WHITE, 0, 0, 0, 1)}, 100, 10, 10, 20, 20},
    {"SpriteFlat", 6, {vtx(10, 10, WHITE), vtx(10, 20, WHITE)}, 0, 0, 0, 0, 0},
    {"SpriteTrailingVertexIgnored", 6, {vtx(10, 10, WHITE), vtx(20, 20, WHITE), vtx(0, 0, WHITE)}, 100, 10, 10, 20, 20},
    {"SpriteClippedTopLeft", 6, {vtx(-10, -10, WHITE), vtx(5, 5, WHITE)}, 25, 0, 0, 5, 5},
    {"SpriteClippedBottomRight", 6, {vtx(470, 260, WHITE), vtx(500, 300, WHITE)}, 120, 470, 260, 480, 272},
    {"SpriteExtremeCoordinates", 6,
     {vtx(INT32_MIN, INT32_MIN, WHITE, 0, -1e30f, 1e30f), vtx(INT32_MAX, INT32_MAX, WHITE, 0, 1e30f, -1e30f)},
     (uint64_t)W * H, 0, 0, W, H},
    // The two halves of the 10x10 square cover it; their shared diagonal
    // passes through pixel centres and is drawn by both.
    {"TwoTrianglesShareDiagonal", 3,
     {vtx(10, 10, WHITE), vtx(20, 10, WHITE), vtx(20, 20, WHITE), vtx(10, 10, WHITE), vtx(20, 20, WHITE),
      vtx(10, 20, WHITE)},
     110, 10, 10, 20, 20},
    {"StripOfTwo", 4, {vtx(10, 10, WHITE), vtx(20, 10, WHITE), vtx(10, 20, WHITE), vtx(20, 20, WHITE)}, 110, 10, 10, 20,
     20},
    {"FanOfTwo", 5, {vtx(10, 10, WHITE), vtx(20, 10, WHITE), vtx(20, 20, WHITE), vtx(10, 20, WHITE)}, 110, 10, 10, 20,
     20},
    {"TrailingIncompleteTriangleIgnored", 3,
     {vtx(10, 10, WHITE), vtx(20, 10, WHITE), vtx(20, 20, WHITE), vtx(10, 10, WHITE), vtx(20, 20, WHITE)}, 55, 0, 0,
     0, 0, false},
    {"CulledVertexDropsTriangle", 3, {vtx(10, 10, WHITE), vtx(20, 10, WHITE, 0, 0, 0, 1), vtx(20, 20, WHITE)}, 0, 0, 0,
     0, 0},
    {"ZeroArea", 3, {vtx(10, 10, WHITE), vtx(20, 20, WHITE), vtx(30, 30, WHITE)}, 0, 0, 0, 0, 0},
    {"StripTooShort", 4, {vtx(10, 10, WHITE), vtx(20, 10, WHITE)}, 0, 0, 0, 0, 0},
    {"Points", 0, {vtx(10, 10, WHITE), vtx(20, 10, WHITE), vtx(20, 20, WHITE)}, 0, 0, 0, 0, 0},
    {"Lines", 1, {vtx(10, 10, WHITE), vtx(20, 10, WHITE)}, 0, 0, 0, 0, 0},
    {"LineStrip", 2, {vtx(10, 10, WHITE), vtx(20, 10, WHITE), vtx(20, 20, WHITE)}, 0, 0, 0, 0, 0},
    {"Unknown", 7, {vtx(10, 10, WHITE), vtx(20, 20, WHITE)}, 0, 0, 0, 0, 0},
    // Far-away vertices whose edge products need 64 bits.
    {"HugeTriangleCoversScreen", 3, {vtx(FAR, FAR, WHITE), vtx(BIG, FAR, WHITE), vtx(FAR, BIG, WHITE)},
     (uint64_t)W * H, 0, 0, W, H},
    {"HugeTriangleOtherWinding", 3, {vtx(FAR, FAR, WHITE), vtx(FAR, BIG, WHITE), vtx(BIG, FAR, WHITE)},
     (uint64_t)W * H, 0, 0, W, H},
    // Beyond the range the products hold: refused, nothing drawn.
    {"TriangleBeyondRangeRefused", 3, {vtx(INT32_MIN, 0, WHITE), vtx(INT32_MAX, 0, WHITE), vtx(0, INT32_MAX, WHITE)}, 0,
     0, 0, 0, 0},
};

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SoftwareCoverage, ::testing::ValuesIn(k_cover),
                         [](const auto& info) { return std::string(info.param.name); });

using SoftwareRaster = SoftwareBase;

TEST_F(SoftwareRaster, TriangleHalvesMatchRule) {
    // Lower-left half of the square: centres with x <= y.
    target(FB);
    draw(3, {vtx(10, 10, WHITE), vtx(20, 20, WHITE), vtx(10, 20, WHITE)}, base_state());
    // The window reaches two pixels beyond the square on each side, so a spill over any edge is
    // caught as well.
    for (int y = 8; y < 22; ++y)
        for (int x = 8; x < 22; ++x) {
            // The equality in x <= y is the rule under test: pixel (12, 12) has its centre (12.5,
            // 12.5) exactly on the long edge and still counts as covered.
            const bool in = x >= 10 && x < 20 && y >= 10 && y < 20 && x <= y;
            ASSERT_EQ(px(x, y), in ? WHITE : 0u) << x << "," << y;
        }
}

TEST_F(SoftwareRaster, SharedEdgeTwiceWithAdditiveBlend) {
    target(FB);
    GeDrawState s = base_state();
    s.blend_enable = 1;
    s.blend_src = 10;
    s.blend_dst = 10;
    // With both fixed factors at 255 the blend is a plain sum, so a pixel records how often it was
    // drawn: 0x40 after one triangle, 0x40 + 0x40 = 0x80 after two.
    s.blend_fix_a = 0xFFFFFF;
    s.blend_fix_b = 0xFFFFFF;
    const uint32_t c = 0xFF404040;
    draw(3, {vtx(10, 10, c), vtx(20, 10, c), vtx(20, 20, c), vtx(10, 10, c), vtx(20, 20, c), vtx(10, 20, c)}, s);
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 20; ++x) EXPECT_EQ(px(x, y), x == y ? 0xFF808080u : 0xFF404040u) << x << "," << y;
}

TEST_F(SoftwareRaster, FlatUsesThirdVertexGouraudInterpolates) {
    target(FB);
    GeDrawState s = base_state();
    // The three corners are red, green and blue, so a flat fill names the vertex it came from;
    // blue means the third.
    draw(3, {vtx(0, 0, 0xFF0000FF), vtx(100, 0, 0xFF00FF00), vtx(0, 100, 0xFFFF0000)}, s);
    EXPECT_EQ(px(10, 10), 0xFFFF0000u);
    s.shading = 1;
    // Same triangle again, replacing the flat one because neither depth test nor blending is on.
    // Red at (0, 0) is 0.99 * 255 = 252.45, which rounds to 0xFC; the other two are 0.005 * 255 =
    // 1.275, which rounds to 1.
    draw(3, {vtx(0, 0, 0xFF0000FF), vtx(100, 0, 0xFF00FF00), vtx(0, 100, 0xFFFF0000)}, s);
    // Centre (0.5, 0.5): weights 0.99, 0.005, 0.005.
    EXPECT_EQ(px(0, 0), 0xFF0101FCu);
    // Centre (30.5, 10.5): 0.59, 0.305, 0.105.
    EXPECT_EQ(px(30, 10), 0xFF1B4E96u);
}

TEST_F(SoftwareRaster, ScissorIsInclusive) {
    target(FB);
    GeDrawState s = base_state();
    s.scissor_x1 = 100;
    s.scissor_y1 = 50;
    s.scissor_x2 = 199;
    s.scissor_y2 = 149;
    draw(6, {vtx(0, 0, WHITE), vtx(480, 272, WHITE)}, s);
    // The same scissor has to hold for triangles, which do not get their bounds from two corners
    // as sprites do.
    draw(3, {vtx(FAR, FAR, WHITE), vtx(BIG, FAR, WHITE), vtx(FAR, BIG, WHITE)}, s);
    // Columns 100 to 199 and rows 50 to 149 make 100 * 100 pixels. Sprite and triangle each fill
    // them, so the counter reads 20000 while only 10000 pixels are white.
    EXPECT_EQ(psp_render_pixels(), 20000u);
    EXPECT_EQ(count_px(WHITE), 10000);
    EXPECT_EQ(px(100, 50), WHITE);
    EXPECT_EQ(px(199, 149), WHITE);
    EXPECT_EQ(px(99, 50), 0u);
    EXPECT_EQ(px(200, 149), 0u);
}

// ---------------------------------------------------------------------------
// Depth and clear mode
// ---------------------------------------------------------------------------

using SoftwareDepth = SoftwareBase;

// Only attaches the depth buffer. The depth test stays off until a test enables it, while depth
// write keeps its default, which several tests below expect to be on.
GeDrawState depth_state() {
    GeDrawState s = base_state();
    s.zbuf_addr = ZB;
    s.zbuf_width = STRIDE;
    return s;
}

TEST_F(SoftwareDepth, ClearDepthOnlyWritesDepthCountsNothing) {
    target(FB);
    GeDrawState s = depth_state();
    s.clear_mode = 1;
    s.clear_depth = 1;
    // Marks four pixels, so the two under the sprite would show any colour write made while only
    // the depth flag is set.
    kit::fill(FB, 16, 0x5A);
    draw(6, {vtx(0, 0, 0xFF123456, 700), vtx(2, 1, 0xFF123456, 700)}, s);
    // The counter follows colour writes; two depth values were stored and it still reads 0.
    EXPECT_EQ(psp_render_pixels(), 0u);
    EXPECT_EQ(depth_at(0, 0), 700u);
    EXPECT_EQ(depth_at(1, 0), 700u);
    EXPECT_EQ(depth_at(2, 0), 0u);
    EXPECT_EQ(px(0, 0), 0x5A5A5A5Au);
}

// color_flag decides who supplies the lower 24 bits and alpha_flag who supplies the top byte. With
// alpha alone, 0x11223344 under 0xAABBCCDD becomes 0xAA223344.
struct ClearCase {
    uint32_t color_flag, alpha_flag;
    uint32_t expect;
};
class SoftwareClear : public SoftwareBase, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(SoftwareClear, KeepsTheUnflaggedPart) {
    const ClearCase& c = GetParam();
    target(FB);
    GeDrawState s = depth_state();
    s.clear_mode = 1;
    s.clear_color = c.color_flag;
    s.clear_alpha = c.alpha_flag;
    // Tests, texturing and blending take no part in clear mode.
    s.atest_enable = 1;
    // Function 0 passes nothing, so the pixel would be lost if the alpha test still ran in clear
    // mode.
    s.atest_func = 0;
    s.blend_enable = 1;
    s.tex_enable = 1;
    set_px(0, 0, 0x11223344);
    draw(6, {vtx(0, 0, 0xAABBCCDD, 500), vtx(1, 1, 0xAABBCCDD, 500)}, s);
    EXPECT_EQ(px(0, 0), c.expect);
    // With neither flag set the pixel keeps its old value and is not counted as written.
    EXPECT_EQ(psp_render_pixels(), c.expect == 0x11223344u ? 0u : 1u);
    EXPECT_EQ(depth_at(0, 0), 0u) << "no depth flag, no depth write";
}

INSTANTIATE_TEST_SUITE_P(Flags, SoftwareClear,
                         ::testing::Values(ClearCase{0, 0, 0x11223344}, ClearCase{0, 1, 0xAA223344},
                                           ClearCase{1, 0, 0x11BBCCDD}, ClearCase{1, 1, 0xAABBCCDD}));

TEST_F(SoftwareDepth, WriteWithoutTestLeavesDepth) {
    target(FB);
    GeDrawState s = depth_state();
    // Outside clear mode the write flag works only together with the depth test. The test is off
    // here, so 500 is not stored although the colour is drawn.
    s.zwrite = 1;
    set_depth(0, 0, 1234);
    draw(6, {vtx(0, 0, WHITE, 500), vtx(1, 1, WHITE, 500)}, s);
    EXPECT_EQ(depth_at(0, 0), 1234u);
    EXPECT_EQ(px(0, 0), WHITE);
}

// The new depth stands on the left and the stored 1000 on the right: function 4 passes 999 and not
// 1000, function 6 passes 1001 and not 1000.
struct DepthCase {
    uint32_t func;
    float z;
    bool pass;
};
class SoftwareDepthFunc : public SoftwareBase, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(SoftwareDepthFunc, ComparesWithStored) {
    const DepthCase& c = GetParam();
    target(FB);
    // Each comparison runs with depth write off and on, since a passing fragment must still draw
    // its colour when it may not store its depth.
    for (uint32_t zwrite = 0; zwrite < 2; ++zwrite) {
        GeDrawState s = depth_state();
        s.ztest_enable = 1;
        s.ztest_func = c.func;
        s.zwrite = zwrite;
        // Both cells are set again in each round, because the round before may have left a white
        // pixel and a new depth.
        set_depth(0, 0, 1000);
        set_px(0, 0, 0);
        draw(6, {vtx(0, 0, WHITE, c.z), vtx(1, 1, WHITE, c.z)}, s);
        EXPECT_EQ(px(0, 0), c.pass ? WHITE : 0u) << "function " << c.func << " z " << c.z;
        // Depth is rounded before it is compared: 999.6 + 0.5 = 1000.1 is cut to 1000, so that
        // case counts as equal to the stored value.
        const uint32_t z16 = (uint32_t)(c.z + 0.5f);
        EXPECT_EQ(depth_at(0, 0), c.pass && zwrite ? z16 : 1000u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Functions, SoftwareDepthFunc,
    ::testing::Values(DepthCase{0, 1000, false}, DepthCase{1, 5, true}, DepthCase{2, 1000, true},
                      DepthCase{2, 999.6f, true}, DepthCase{2, 1001, false}, DepthCase{3, 1000, false},
                      DepthCase{3, 1001, true}, DepthCase{4, 999, true}, DepthCase{4, 1000, false},
                      DepthCase{5, 1000, true}, DepthCase{5, 1001, false}, DepthCase{6, 1001, true},
                      DepthCase{6, 1000, false}, DepthCase{7, 1000, true}, DepthCase{7, 999, false}));

TEST_F(SoftwareDepth, DepthValueRoundsAndClamps) {
    target(FB);
    GeDrawState s = depth_state();
    // Clear mode stores depth without comparing it, which lets the converted value be read back
    // whatever was there before.
    s.clear_mode = 1;
    s.clear_depth = 1;
    const struct {
        float z;
        uint32_t expect;
    } cases[] = {{-5.0f, 0},       {1.4f, 1},     {1.5f, 2},
                 {65535.0f, 65535}, {70000, 65535}, {std::numeric_limits<float>::infinity(), 65535},
                 {-std::numeric_limits<float>::infinity(), 0}, {std::nanf(""), 0}};
    for (const auto& c : cases) {
        // The filler differs from all expected values, so a case that expects 0 cannot succeed
        // merely because nothing was written.
        set_depth(3, 3, 0x5555);
        draw(6, {vtx(3, 3, WHITE, c.z), vtx(4, 4, WHITE, c.z)}, s);
        EXPECT_EQ(depth_at(3, 3), c.expect) << c.z;
    }
}

TEST_F(SoftwareDepth, TriangleInterpolatesDepth) {
    target(FB);
    GeDrawState s = depth_state();
    // zwrite is not set, yet a stored depth is expected, so this relies on the base state having
    // depth write on. Function 1 lets any depth pass.
    s.ztest_enable = 1;
    s.ztest_func = 1;
    draw(3, {vtx(0, 0, WHITE, 0), vtx(200, 0, WHITE, 20000), vtx(0, 200, WHITE, 0)}, s);
    // Centre (100.5, 0.5): w1 = 100.5 / 200.
    EXPECT_EQ(depth_at(100, 0), 10050u);
}

// ---------------------------------------------------------------------------
// Alpha and colour tests
// ---------------------------------------------------------------------------

struct TestCase {
    // Shared by both tests below: the alpha test uses 8-bit values for ref and mask, the colour
    // test 24-bit ones with red in the lowest byte.
    uint32_t func, ref, mask;
    uint32_t color;
    bool pass;
};

// The fragment's alpha stands on the left of the comparison: against a reference of 0x80, function
// 4 passes 0x7F and function 6 passes 0x81.
class SoftwareAlphaTest : public SoftwareBase, public ::testing::WithParamInterface<TestCase> {};
TEST_P(SoftwareAlphaTest, Compares) {
    const TestCase& c = GetParam();
    target(FB);
    GeDrawState s = base_state();
    s.atest_enable = 1;
    s.atest_func = c.func;
    s.atest_ref = c.ref;
    s.atest_mask = c.mask;
    draw(6, {vtx(0, 0, c.color), vtx(1, 1, c.color)}, s);
    // Without blending the fragment is stored whole, so a pixel that passes must match in all four
    // bytes, the tested alpha included.
    EXPECT_EQ(px(0, 0), c.pass ? c.color : 0u);
}
INSTANTIATE_TEST_SUITE_P(
    Functions, SoftwareAlphaTest,
    ::testing::Values(TestCase{0, 0x80, 0xFF, 0x80FFFFFF, false}, TestCase{1, 0x80, 0xFF, 0x10FFFFFF, true},
                      TestCase{2, 0x80, 0xFF, 0x80FFFFFF, true}, TestCase{2, 0x80, 0xFF, 0x81FFFFFF, false},
                      TestCase{3, 0x80, 0xFF, 0x80FFFFFF, false}, TestCase{4, 0x80, 0xFF, 0x7FFFFFFF, true},
                      TestCase{4, 0x80, 0xFF, 0x80FFFFFF, false}, TestCase{5, 0x80, 0xFF, 0x80FFFFFF, true},
                      TestCase{6, 0x80, 0xFF, 0x80FFFFFF, false}, TestCase{6, 0x80, 0xFF, 0x81FFFFFF, true},
                      TestCase{7, 0x80, 0xFF, 0x80FFFFFF, true}, TestCase{7, 0x80, 0xFF, 0x7FFFFFFF, false},
                      // The mask applies to both sides: 0x8F & 0xF0 == 0x80.
                      TestCase{2, 0x80, 0xF0, 0x8FFFFFFF, true}, TestCase{2, 0x8F, 0xF0, 0x80FFFFFF, true}));

class SoftwareColorTest : public SoftwareBase, public ::testing::WithParamInterface<TestCase> {};
TEST_P(SoftwareColorTest, Compares) {
    const TestCase& c = GetParam();
    target(FB);
    GeDrawState s = base_state();
    s.ctest_enable = 1;
    s.ctest_func = c.func;
    s.ctest_ref = c.ref;
    // A mask of 0xFFFF00 drops red from both sides: 0x112233 and 0x1122FF both become 0x112200 and
    // compare equal.
    s.ctest_mask = c.mask;
    draw(6, {vtx(0, 0, c.color), vtx(1, 1, c.color)}, s);
    EXPECT_EQ(px(0, 0), c.pass ? c.color : 0u);
}
INSTANTIATE_TEST_SUITE_P(
    Functions, SoftwareColorTest,
    ::testing::Values(TestCase{0, 0x112233, 0xFFFFFF, 0xFF112233, false},
                      TestCase{1, 0x000000, 0xFFFFFF, 0xFF112233, true},
                      TestCase{2, 0x112233, 0xFFFFFF, 0xFF112233, true},
                      TestCase{2, 0x112234, 0xFFFFFF, 0xFF112233, false},
                      TestCase{3, 0x112234, 0xFFFFFF, 0xFF112233, true},
                      TestCase{3, 0x112233, 0xFFFFFF, 0xFF112233, false},
                      // Alpha never takes part, and the mask applies to both.
                      TestCase{2, 0x112233, 0xFFFFFFFF, 0x00112233, true},
                      TestCase{2, 0x1122FF, 0xFFFF00, 0xFF112233, true}));

// ---------------------------------------------------------------------------
// Blending
// ---------------------------------------------------------------------------

struct BlendCase {
    uint32_t src_f, dst_f, eq;
    uint32_t src, dst;
    uint32_t expect;
};
class SoftwareBlend : public SoftwareBase, public ::testing::WithParamInterface<BlendCase> {};
TEST_P(SoftwareBlend, Combines) {
    const BlendCase& c = GetParam();
    target(FB);
    GeDrawState s = base_state();
    s.blend_enable = 1;
    s.blend_src = c.src_f;
    s.blend_dst = c.dst_f;
    s.blend_eq = c.eq;
    // The two constants differ in each channel so that swapped factors would show. With factor 10
    // on both sides, green is 0x96 * 0x40 / 255 = 38 from the source plus 0x80 * 0xFF / 255 = 128
    // from the picture, which makes 0xA6.
    s.blend_fix_a = 0x804020;
    s.blend_fix_b = 0x20FF00;
    set_px(0, 0, c.dst);
    draw(6, {vtx(0, 0, c.src), vtx(1, 1, c.src)}, s);
    // Blending covers only red, green and blue: in each case the expected alpha is the source's
    // own.
    EXPECT_EQ(px(0, 0), c.expect) << std::hex << c.src_f << " " << c.dst_f << " " << c.eq;
}
// Red in the usual mix shows the rounding. 0x64 * 0x40 / 255 gives 25 and 0x40 * 0xBF / 255 gives
// 48, each rounded by itself, and their sum is 73 = 0x49.
constexpr uint32_t BS = 0x40C89664; // R 0x64, G 0x96, B 0xC8, A 0x40
// The alpha 0x80 is twice the source's 0x40, so the factor pairs 4, 5 and 6, 7 have the same
// weights and share one expected value.
constexpr uint32_t BD = 0x80008040; // R 0x40, G 0x80, B 0x00, A 0x80
// Factor 15 repeats the result of factor 10 and equation 9 that of equation 5, so these codes map
// onto those and do not switch blending off.
INSTANTIATE_TEST_SUITE_P(
    Factors, SoftwareBlend,
    ::testing::Values(
        // Source factor "d": S = s*d/255; destination "s": D = d*s/255.
        BlendCase{0, 0, 0, BS, BD, 0x40009632},
        // 255 - d and 255 - s.
        BlendCase{1, 1, 0, BS, BD, 0x40C88072},
        // s.a = 0x40 and 1 - s.a: the usual mix.
        BlendCase{2, 3, 0, BS, BD, 0x40328649},
        // d.a = 0x80, 1 - d.a = 0x7F.
        BlendCase{4, 5, 0, BS, BD, 0x40648B52},
        // 2 s.a = 0x80, 255 - 2 s.a = 0x7F.
        BlendCase{6, 7, 0, BS, BD, 0x40648B52},
        // 2 d.a saturates at 255; 255 - 2 d.a stops at 0.
        BlendCase{8, 9, 0, BS, BD, 0x40C89664},
        // Fixed A for the source, fixed B for the destination.
        BlendCase{10, 10, 0, BS, BD, 0x4064A60D},
        BlendCase{15, 15, 0, BS, BD, 0x4064A60D},
        // Equations: S - D and D - S clamp at 0; min, max and |s - d| use
        // the plain colours and ignore the factors.
        BlendCase{10, 10, 1, BS, BD, 0x4064000D}, BlendCase{10, 10, 2, BS, BD, 0x40005A00},
        BlendCase{0, 0, 3, BS, BD, 0x40008040}, BlendCase{0, 0, 4, BS, BD, 0x40C89664},
        BlendCase{0, 0, 5, BS, BD, 0x40C81624}, BlendCase{0, 0, 9, BS, BD, 0x40C81624},
        // Sums clamp at 255.
        BlendCase{10, 10, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFA0FF20}));

// ---------------------------------------------------------------------------
// Texturing
// ---------------------------------------------------------------------------

using SoftwareTexture = SoftwareBase;

// A 1x1 RGBA8888 texture holding `texel`.
GeDrawState texture_state(uint32_t texel) {
    // Callers with a larger texture plant over this texel afterwards, so the argument matters only
    // for the 1x1 cases.
    kit::plant32(TEX, {texel});
    GeDrawState s = base_state();
    s.tex_enable = 1;
    s.tex_addr = TEX;
    // The row length is set here but tex_w and tex_h keep the base state's values. A caller with a
    // wider or taller texture has to change those along with tex_bufw.
    s.tex_bufw = 1;
    s.tex_format = 3;
    return s;
}

// tex_alpha says whether the texel's alpha takes part in the result. Without it the fragment keeps
// the vertex alpha, which is why cases that differ only in this flag mostly differ in the top
// byte.
struct CombineCase {
    uint32_t func, tex_alpha, doubling;
    uint32_t texel, color;
    uint32_t expect;
};
class SoftwareCombine : public SoftwareBase, public ::testing::WithParamInterface<CombineCase> {};
TEST_P(SoftwareCombine, AppliesFunction) {
    const CombineCase& c = GetParam();
    target(FB);
    GeDrawState s = texture_state(c.texel);
    s.tex_func = c.func;
    s.tex_alpha = c.tex_alpha;
    s.color_double = c.doubling;
    s.tex_env_color = 0x2040FF;
    // The coordinates run from 0 to 1 over a single pixel, so its centre samples the middle of the
    // single texel.
    draw(6, {vtx(0, 0, c.color, 0, 0, 0), vtx(1, 1, c.color, 0, 1, 1)}, s);
    EXPECT_EQ(px(0, 0), c.expect) << "function " << c.func << " alpha " << c.tex_alpha;
}
// Function 0 multiplies: red is 0x40 * 0x80 / 255 = 32 = 0x20, and alpha is 0x80 * 0xC0 / 255 = 96
// = 0x60 when the texture's alpha takes part.
constexpr uint32_t TT = 0x80FF8040; // R 0x40, G 0x80, B 0xFF, A 0x80
// Decal weighs by the texel's alpha 0x80: red is (0x40 * 128 + 0x80 * 127 + 127) / 255 = 96 =
// 0x60, divided once for both products.
constexpr uint32_t TP = 0xC0204080; // R 0x80, G 0x40, B 0x20, A 0xC0
// Function 4 adds the colours and stops at 255, so blue 0xFF + 0x20 stays 0xFF, while alpha is
// still multiplied. Function 7 gives the same colours as function 4.
INSTANTIATE_TEST_SUITE_P(
    Functions, SoftwareCombine,
    ::testing::Values(
        CombineCase{0, 1, 0, TT, TP, 0x60202020}, CombineCase{0, 0, 0, TT, TP, 0xC0202020},
        // Decal mixes by texture alpha, or takes the texel whole.
        CombineCase{1, 1, 0, TT, TP, 0xC0906060}, CombineCase{1, 0, 0, TT, TP, 0xC0FF8040},
        // Blend with the environment colour (R 0xFF, G 0x40, B 0x20).
        CombineCase{2, 1, 0, TT, TP, 0x602040A0}, CombineCase{2, 0, 0, TT, TP, 0xC02040A0},
        CombineCase{3, 1, 0, TT, TP, 0x80FF8040}, CombineCase{3, 0, 0, TT, TP, 0xC0FF8040},
        CombineCase{4, 1, 0, TT, TP, 0x60FFC0C0}, CombineCase{7, 0, 0, TT, TP, 0xC0FFC0C0},
        // Doubling saturates RGB and never touches alpha.
        CombineCase{4, 1, 1, TT, TP, 0x60FFFFFF}, CombineCase{0, 1, 1, TT, TP, 0x60404040},
        CombineCase{3, 1, 1, 0xFF102030, TP, 0xFF204060}));

TEST_F(SoftwareTexture, SpriteCoordinatesAtPixelCentres) {
    // 8x1 texture, texel k = k; the sprite maps u 0..8 onto 16 pixels.
    GeDrawState s = texture_state(0);
    for (uint32_t k = 0; k < 8; ++k) kit::plant32(TEX + 4 * k, {0xFF000000u | k});
    target(FB);
    s.tex_w = 8;
    s.tex_bufw = 8;
    s.tex_func = 3;
    // Each pixel moves u by half a texel and is sampled at its centre: pixel 3 has u = 3.5 / 2 =
    // 1.75 and reads texel 1, which is 3 / 2 in whole numbers.
    draw(6, {vtx(0, 0, WHITE, 0, 0, 0), vtx(16, 1, WHITE, 0, 8, 1)}, s);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(px(x, 0), 0xFF000000u | (uint32_t)(x / 2)) << x;
    // Reversed: u runs from the first vertex's value at its edge.
    draw(6, {vtx(16, 2, WHITE, 0, 0, 1), vtx(0, 1, WHITE, 0, 8, 0)}, s);
    // The first vertex, with u = 0, is at the right edge. Pixel 0 has its centre 15.5 pixels from
    // there, so u = 7.75 and it reads texel 7.
    for (int x = 0; x < 16; ++x) EXPECT_EQ(px(x, 1), 0xFF000000u | (uint32_t)(7 - x / 2)) << x;
}

TEST_F(SoftwareTexture, BilinearMixesFourTexels) {
    // 2x2 texture: R channel 0, 100, 200, 50; wrap makes every 2x2 tile equal.
    GeDrawState s = texture_state(0);
    kit::plant32(TEX, {0xFF000000, 0xFF000064, 0xFF0000C8, 0xFF000032});
    target(FB);
    s.tex_w = s.tex_h = 2;
    s.tex_bufw = 2;
    s.tex_func = 3;
    // Filtering takes half a texel off each coordinate before splitting it into a texel number and
    // a fraction, which explains the sample positions chosen below.
    s.filter = 1;
    // One pixel sampled at u = 1.0, v = 1.0 (a = b = 0.5 between texels
    // (0,0) (1,0) (0,1) (1,1)): top 50, bottom 125, result 88 (87.5 up).
    draw(6, {vtx(0, 0, WHITE, 0, 0.5f, 0.5f), vtx(1, 1, WHITE, 0, 1.5f, 1.5f)}, s);
    EXPECT_EQ(px(0, 0), 0xFF000058u);
    // u = 0.5: exactly texel (0, v).
    draw(6, {vtx(1, 0, WHITE, 0, 0, 0), vtx(2, 1, WHITE, 0, 1, 1)}, s);
    // 0.5 less half a texel is exactly 0, so the neighbours get no weight and the texel comes
    // through unmixed.
    EXPECT_EQ(px(1, 0), 0xFF000000u);
    // u = v = 0.0: i = j = -1 wraps to texel 1 on both axes; a = b = 0.5.
    draw(6, {vtx(2, 0, WHITE, 0, -0.5f, -0.5f), vtx(3, 1, WHITE, 0, 0.5f, 0.5f)}, s);
    // Wrapping swaps both axes: the upper pair is 50 and 200 with mean 125, the lower pair 100 and
    // 0 with mean 50. Their mean is again 87.5, which rounds to 88 = 0x58.
    EXPECT_EQ(px(2, 0), 0xFF000058u);
}

TEST_F(SoftwareTexture, NonFiniteCoordinatesAreSafe) {
    GeDrawState s = texture_state(0);
    kit::plant32(TEX, {0xFF0000AA, 0xFF0000BB});
    target(FB);
    s.tex_w = 2;
    s.tex_bufw = 2;
    s.tex_func = 3;
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    // Both filters run, since each turns the coordinate into texel numbers in its own way and must
    // cope with values that have no integer form.
    for (uint32_t filter = 0; filter < 2; ++filter) {
        s.filter = filter;
        draw(6, {vtx(0, 0, WHITE, 0, nan, nan), vtx(4, 1, WHITE, 0, nan, nan)}, s);
        // The infinities cancel or turn into NaN while they are interpolated. No colour is
        // expected here; the draw only has to return without reading outside memory.
        draw(3, {vtx(0, 1, WHITE, 0, inf, -inf), vtx(4, 1, WHITE, 0, -inf, inf), vtx(0, 5, WHITE, 0, nan, 1e38f)}, s);
    }
    // NaN samples texel (0, 0).
    EXPECT_EQ(px(0, 0), 0xFF0000AAu);
}

TEST_F(SoftwareTexture, Clut8Nearest) {
    // 4x2 CLUT8 texture, indices 0..7; 32-bit palette entry k = k * 0x10.
    GeDrawState s = texture_state(0);
    kit::plant8(TEX, {0, 1, 2, 3, 4, 5, 6, 7});
    for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t e = 0xFF000000u | (k * 0x10);
        // Entries take four bytes in this palette format, so entry k starts at byte 4 * k.
        std::memcpy(g_clut + 4 * k, &e, 4);
    }
    target(FB);
    s.tex_format = 5;
    s.tex_w = 4;
    s.tex_h = 2;
    s.tex_bufw = 4;
    s.clut_format = 3;
    s.tex_func = 3;
    draw(6, {vtx(0, 0, WHITE, 0, 0, 0), vtx(4, 2, WHITE, 0, 4, 2)}, s);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(px(x, y), 0xFF000000u | (uint32_t)(y * 4 + x) * 0x10);
}

// ---------------------------------------------------------------------------
// 16-bit colour buffers
// ---------------------------------------------------------------------------

using SoftwareFormat = SoftwareBase;

TEST_F(SoftwareFormat, PacksEachFormat) {
    const struct {
        uint32_t fmt, color, expect;
    } cases[] = {
        {0, 0x80FF8040, 0xFC08}, // B 0xFF>>3 = 31 at 11, G 0x80>>2 = 32 at 5, R 0x40>>3 = 8
        {1, 0x80FF8040, 0xFE08}, // A 0x80>>7 = 1 at 15, B 31 at 10, G 16 at 5, R 8
        {1, 0x7FFF8040, 0x7E08}, // alpha 127 leaves bit 15 clear
        {2, 0x80FF8040, 0x8F84},
        {0, 0xFFFFFFFF, 0xFFFF},
        {2, 0x00000000, 0x0000},
    };
    // Order matters for the last case: it expects 0 right after a case that left 0xFFFF, so a
    // write that did not happen would be noticed.
    for (const auto& c : cases) {
        target(FB, STRIDE, c.fmt);
        draw(6, {vtx(0, 0, c.color), vtx(1, 1, c.color)}, base_state());
        EXPECT_EQ(px16(0, 0), c.expect) << "format " << c.fmt;
        // The neighbour must stay 0. A 4-byte write would spill into it, because 16-bit pixels lie
        // two bytes apart.
        EXPECT_EQ(px16(1, 0), 0u) << "2-byte pixels";
    }
}

TEST_F(SoftwareFormat, BlendReadsExpandedPixels) {
    target(FB, STRIDE, 0);
    psp_write16(FB, 0xF800); // RGB565: B = 31 -> 0xFF, alpha reads as 255
    GeDrawState s = base_state();
    s.blend_enable = 1;
    s.blend_src = 4; // d.a
    s.blend_dst = 10;
    s.blend_fix_b = 0xFFFFFF;
    s.blend_eq = 0;
    // S = s * 255 / 255, D = d: 0x00 0x00 0xFF + 0x08 0x00 0x00.
    draw(6, {vtx(0, 0, 0xFF000008), vtx(1, 1, 0xFF000008)}, s);
    // Blue stays at 31 in the top five bits and red 0x08 >> 3 = 1 lands in the lowest bit, so the
    // sum is 0xF800 + 1.
    EXPECT_EQ(px16(0, 0), 0xF801u);
    // Clear mode with alpha only keeps RGB from the buffer (RGBA4444).
    target(FB, STRIDE, 2);
    psp_write16(FB, 0x1234);
    GeDrawState c = base_state();
    c.clear_mode = 1;
    c.clear_alpha = 1;
    draw(6, {vtx(0, 0, 0xF0000000), vtx(1, 1, 0xF0000000)}, c);
    // The RGB digits 0x234 pass through 8 bits per channel and back. Expanding 3 to 0x33 and
    // taking the top four bits gives 3 again, so nothing is lost.
    EXPECT_EQ(px16(0, 0), 0xF234u);
}

// ---------------------------------------------------------------------------
// Guard rails: buffers, guest memory, change notes
// ---------------------------------------------------------------------------

using SoftwareBounds = SoftwareBase;

TEST_F(SoftwareBounds, NarrowStrideStaysInsideItsBuffer) {
    const uint32_t stride = 64;
    const uint32_t end = FB + stride * H * 4;
    // Rows of 480 pixels at a stride of 64 run on into the following rows. The last row would pass
    // the end by 416 pixels or 1664 bytes, which falls inside this guard area.
    kit::fill(end, 4096, 0x5A);
    target(FB, stride, 3);
    GeDrawState s = depth_state();
    s.zbuf_width = stride;
    s.clear_mode = 1;
    s.clear_color = s.clear_alpha = s.clear_depth = 1;
    draw(6, {vtx(0, 0, WHITE, 77), vtx(480, 272, WHITE, 77)}, s);
    for (uint8_t b : kit::bytes(end, 4096)) ASSERT_EQ(b, 0x5A);
    // The depth buffer is guarded by the zeros left from setup, since a stray value of 77 would
    // stand out against them.
    for (uint8_t b : kit::bytes(ZB + stride * H * 2, 64)) ASSERT_EQ(b, 0);
    // The last pixel of the buffer is written.
    EXPECT_EQ(psp_read32(end - 4), WHITE);
    // The last depth cell is row 271, column 63. Finding 77 there shows that the limit does not
    // cut off one pixel too many.
    EXPECT_EQ(psp_read16(ZB + stride * H * 2 - 2), 77u);
}

TEST_F(SoftwareBounds, BufferAtTheEndOfRamDropsTheRest) {
    const uint32_t fb = 0x0BFF0000; // 64 KB before the end of user RAM
    // Marks the start of video memory, so that rows which no longer fit in RAM and end up there
    // would be seen.
    kit::fill(PSP_VRAM_BASE, 4096, 0x5A);
    target(fb, STRIDE, 3);
    const GeDrawState s = base_state();
    draw(6, {vtx(0, 0, WHITE), vtx(480, 272, WHITE)}, s);
    // The triangle goes over the same buffer because it needs the end-of-memory limit as much as
    // the sprite does.
    draw(3, {vtx(0, 0, WHITE), vtx(480, 0, WHITE), vtx(0, 272, WHITE)}, s);
    // 32 rows of 512 pixels fit.
    EXPECT_EQ(psp_read32(fb + (31 * STRIDE + 479) * 4), WHITE);
    // The last word of RAM is row 31, column 511. The row fits, but the column lies beyond the 480
    // visible ones, so it stays 0.
    EXPECT_EQ(psp_read32(0x0BFFFFFC), 0u);
    EXPECT_EQ(psp_read32(fb + 479 * 4), WHITE);
    for (uint8_t b : kit::bytes(PSP_VRAM_BASE, 4096)) ASSERT_EQ(b, 0x5A);
}

TEST_F(SoftwareBounds, UnmappedTargetDrawsNothing) {
    target(0x0E000000, STRIDE, 3); // no region there
    draw(6, {vtx(0, 0, WHITE), vtx(480, 272, WHITE)}, base_state());
    // The address is not zero, so the draw is not dropped by the check for a missing target;
    // pixels without memory behind them must still not be counted.
    EXPECT_EQ(psp_render_pixels(), 0u);
}

TEST_F(SoftwareBounds, WritesAreNotedOnWatchedPages) {
    target(FB);
    // The stamps are taken after the target is set and before the draw, so any difference comes
    // from the draw itself.
    const uint64_t row0 = psp_mem_stamp(FB, 4096);
    // 200 rows of 2048 bytes is 100 pages further on. The sprite touches only 32 bytes in the
    // first row, so this stamp has to stay the same.
    const uint64_t far = psp_mem_stamp(FB + 200 * STRIDE * 4, 4096);
    const uint64_t zrow = psp_mem_stamp(ZB, 4096);
    GeDrawState s = depth_state();
    // Depth is stored only while the test is on, and without a depth write the last expectation
    // could not hold.
    s.ztest_enable = 1;
    s.ztest_func = 1;
    draw(6, {vtx(0, 0, WHITE, 9), vtx(8, 1, WHITE, 9)}, s);
    EXPECT_NE(psp_mem_stamp(FB, 4096), row0);
    EXPECT_EQ(psp_mem_stamp(FB + 200 * STRIDE * 4, 4096), far);
    EXPECT_NE(psp_mem_stamp(ZB, 4096), zrow);
}

// ---------------------------------------------------------------------------
// Driven by a GE list through the interpreter
// ---------------------------------------------------------------------------

using SoftwareGeList = SoftwareBase;

// A command word has its code in the top 8 bits and a 24-bit argument below. The mask keeps a
// large argument from changing the code.
constexpr uint32_t ge_cmd(uint32_t op, uint32_t arg) { return op << 24 | (arg & 0xFFFFFF); }

TEST_F(SoftwareGeList, SpritesWithBlendAndScissor) {
    constexpr uint32_t LIST = 0x08200000;
    constexpr uint32_t VERTS = 0x08210000;
    psp_ge_init();
    // The interpreter draws through the selected back-end, so this choice has to be made before
    // the list runs.
    psp_render_use(&psp_render_software);
    // Through-mode vertices: RGBA8888 colour, then three signed 16-bit
    // coordinates; 12 bytes each.
    const struct {
        uint32_t color;
        int16_t x, y, z;
        uint16_t pad;
    } verts[4] = {{0, 10, 10, 0, 0}, {0xFF0000FF, 30, 20, 0, 0}, {0, 15, 12, 0, 0}, {0x80FFFFFF, 40, 18, 0, 0}};
    // The interpreter steps through these by 12 bytes each, so padding added by the compiler would
    // shift all vertices after the first.
    static_assert(sizeof verts == 48);
    kit::plant(VERTS, verts, sizeof verts);
    // The fields choose a 32-bit colour (7 at bit 2), 16-bit positions (2 at bit 7) and through
    // mode (bit 23), in which positions are already screen coordinates.
    const uint32_t vtype = (7u << 2) | (2u << 7) | (1u << 23);
    // The vertex address is set once. The second draw command continues where the first stopped
    // and so takes verts[2] and verts[3]. Blend argument 0x32 holds source factor 2 in the low
    // digit and destination factor 3 in the next.
    kit::plant32(LIST, {
                           ge_cmd(0x9C, 0x000000), ge_cmd(0x9D, STRIDE), ge_cmd(0xD2, 3),
                           ge_cmd(0x10, 0x080000), ge_cmd(0x12, vtype), ge_cmd(0x01, VERTS & 0xFFFFFF),
                           ge_cmd(0x04, (6u << 16) | 2),
                           // Half-transparent white over the red sprite, cut at x = 19.
                           ge_cmd(0x21, 1), ge_cmd(0xDF, 0x000032), ge_cmd(0xD4, 0), ge_cmd(0xD5, 19 | (271u << 10)),
                           ge_cmd(0x04, (6u << 16) | 2), ge_cmd(0x0F, 0), ge_cmd(0x0C, 0),
                       });
    GeListEntry e{};
    e.pc = LIST;
    psp_ge_lock();
    psp_ge_run_list(&e);
    psp_ge_unlock();
    EXPECT_EQ(e.done, 1u);
    for (int y = 8; y < 22; ++y)
        for (int x = 8; x < 42; ++x) {
            uint32_t expect = 0;
            if (x >= 10 && x < 30 && y >= 10 && y < 20) expect = 0xFF0000FF;
            // Alpha 0x80 puts 128 into each channel and keeps 127/255 of the red below: red is 128
            // + 127 = 255, green and blue are 0x80. The top byte is the source's alpha.
            if (x >= 15 && x <= 19 && y >= 12 && y < 18) expect = 0x808080FF;
            ASSERT_EQ(px(x, y), expect) << x << "," << y;
        }
    // The red sprite writes 20 * 10 pixels. The white one keeps columns 15 to 19 and rows 12 to 17
    // after the scissor, which is 5 * 6.
    EXPECT_EQ(psp_render_pixels(), 200u + 30u);
}

// ---------------------------------------------------------------------------
// A whole scene against a small reference
// ---------------------------------------------------------------------------

// The reference keeps its own picture and depth and decides each pixel
// with direct formulas: no shared code with the back-end.
struct Ref {
    // Both start at zero like the guest buffers after setup. Rows are 480 entries apart, without
    // the padding of the real stride, so the index is y * W + x.
    std::vector<uint32_t> c = std::vector<uint32_t>(W * H);
    std::vector<uint32_t> z = std::vector<uint32_t>(W * H);
};

uint32_t ch(uint32_t c, int i) { return (c >> (8 * i)) & 0xFF; }
// Rounded product of two channel values. 255 leaves the other value as it is, and 64 * 128 gives
// (8192 + 127) / 255 = 32.
uint32_t mix255(uint32_t a, uint32_t b) { return (a * b + 127) / 255; }

using Shader = std::function<bool(int x, int y, float u, float v, uint32_t& color)>;

void ref_sprite(Ref& r, int x0, int y0, int x1, int y1, float u0, float v0, float u1, float v1, uint32_t color,
                const Shader& shade) {
    // The corners must be given in ascending order; a reversed sprite would simply draw nothing
    // here.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            if (x < 0 || y < 0 || x >= W || y >= H) continue;
            // Samples at the pixel centre: with u going from 0 to 8 over 16 pixels, pixel 3 gets
            // 0.5 * 3.5 = 1.75.
            const float u = u0 + (u1 - u0) / (float)(x1 - x0) * ((float)(x - x0) + 0.5f);
            const float v = v0 + (v1 - v0) / (float)(y1 - y0) * ((float)(y - y0) + 0.5f);
            uint32_t out = color;
            // The shader runs before the store, so it can still read the old pixel from the
            // picture to blend with. Depth is left to the shader too, because this function does
            // not touch it.
            if (shade(x, y, u, v, out)) r.c[y * W + x] = out;
        }
}

// Barycentric weights of the centre of (x, y): the cross product of each
// edge with the centre, in doubled coordinates so the centre is integral,
// over twice the triangle's doubled area.
bool ref_weights(const GeVertex* t, int x, int y, float w[3]) {
    // Doubling turns the centre (12.5, 12.5) into (25, 25), so the edge test is exact and a centre
    // lying on an edge gives precisely 0.
    const int64_t px = 2 * x + 1, py = 2 * y + 1;
    int64_t e[3];
    for (int i = 0; i < 3; ++i) {
        // Edge i is the one opposite vertex i, which makes e[i] the weight of that vertex once it
        // is scaled.
        const GeVertex& a = t[(i + 1) % 3];
        const GeVertex& b = t[(i + 2) % 3];
        e[i] = ((int64_t)b.x - a.x) * (py - 2 * (int64_t)a.y) - ((int64_t)b.y - a.y) * (px - 2 * (int64_t)a.x);
    }
    // All three signs must agree, and either sign will do, so the winding does not matter. Zero is
    // accepted on both sides, which is why triangles sharing an edge both cover the centres on it.
    if (!((e[0] >= 0 && e[1] >= 0 && e[2] >= 0) || (e[0] <= 0 && e[1] <= 0 && e[2] <= 0))) return false;
    const int64_t a2 = ((int64_t)t[1].x - t[0].x) * ((int64_t)t[2].y - t[0].y) -
                       ((int64_t)t[1].y - t[0].y) * ((int64_t)t[2].x - t[0].x);
    // The triangle must have an area, or this divides by zero. The three edge values add up to 2 *
    // a2, so the weights add up to 1, and for the other winding both signs cancel.
    const float f = 1.0f / (float)(2 * a2);
    for (int i = 0; i < 3; ++i) w[i] = (float)e[i] * f;
    return true;
}

void write_png(const std::string& path, const std::vector<uint32_t>& pixels) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this has to come before the first write call.
    // The branch frees its structures and closes the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, W, H, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Red is the lowest byte of each value, so on a little-endian host the rows already have the
    // byte order PNG wants.
    for (int y = 0; y < H; ++y) png_write_row(png, (png_const_bytep)(pixels.data() + y * W));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Compares colour and depth with the reference; on a difference writes the
// actual, expected and difference pictures named after the scene.
void expect_matches_reference(const Ref& r, const std::string& name) {
    std::vector<uint32_t> actual(W * H), diff(W * H);
    int bad = 0, bad_depth = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint32_t a = px(x, y), e = r.c[y * W + x];
            actual[y * W + x] = a;
            // Matching pixels are shown at a quarter of their brightness and wrong ones in full
            // red. The mask removes the bits that the shift pushes over from the neighbouring
            // channel.
            diff[y * W + x] = a == e ? 0xFF000000u | ((a >> 2) & 0x003F3F3Fu) : 0xFF0000FFu;
            bad += a != e;
            bad_depth += depth_at(x, y) != r.z[y * W + x];
        }
    EXPECT_EQ(bad_depth, 0);
    EXPECT_EQ(bad, 0);
    // Pictures are written only for colour differences; a mismatch in depth alone is reported by
    // its count.
    if (bad) {
        const std::string dir = ::testing::TempDir();
        write_png(dir + name + "_actual.png", actual);
        write_png(dir + name + "_expected.png", r.c);
        write_png(dir + name + "_diff.png", diff);
        ADD_FAILURE() << bad << " pixels differ; images in " << dir;
    }
}

using SoftwareScene = SoftwareBase;

// Each part is drawn by the back-end and then repeated on the reference. The two must keep the
// same order, since later parts blend over earlier pixels and compare against earlier depths.
TEST_F(SoftwareScene, MatchesReference) {
    Ref r;
    target(FB);
    auto always = [](int, int, float, float, uint32_t&) { return true; };

    // Clear colour, alpha and depth over the whole screen.
    GeDrawState clear = depth_state();
    clear.clear_mode = 1;
    clear.clear_color = clear.clear_alpha = clear.clear_depth = 1;
    draw(6, {vtx(0, 0, 0xFF302010, 100), vtx(480, 272, 0xFF302010, 100)}, clear);
    for (uint32_t& p : r.c) p = 0xFF302010;
    for (uint32_t& d : r.z) d = 100;

    // Flat triangle, no depth test: the third vertex's colour, no depth.
    const GeVertex flat[3] = {vtx(20, 20, 0xFF00FF00), vtx(200, 40, 0xFF00FF00), vtx(60, 150, 0xFF0000FF)};
    // A depth buffer is attached but the test is off, so the reference leaves its depth at 100
    // under this triangle.
    draw(3, {flat[0], flat[1], flat[2]}, depth_state());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float w[3];
            if (ref_weights(flat, x, y, w)) r.c[y * W + x] = 0xFF0000FF;
        }

    // Gouraud triangle writing depth 30000 (test "always").
    GeDrawState gs = depth_state();
    gs.shading = 1;
    gs.ztest_enable = 1;
    gs.ztest_func = 1;
    const GeVertex gour[3] = {vtx(250, 20, 0xFF0000FF, 30000), vtx(460, 60, 0xFF00FF00, 30000),
                              vtx(300, 200, 0x80FF0000, 30000)};
    draw(3, {gour[0], gour[1], gour[2]}, gs);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float w[3];
            if (!ref_weights(gour, x, y, w)) continue;
            uint32_t out = 0;
            for (int i = 0; i < 4; ++i) {
                // Float sums depend on the order of their terms. Reordering these could tip a
                // value near a rounding boundary and change a channel by one.
                float f = w[2] * (float)ch(gour[2].color, i) + w[0] * (float)ch(gour[0].color, i) +
                          w[1] * (float)ch(gour[1].color, i) + 0.5f;
                f = f < 0 ? 0 : (f > 255 ? 255 : f);
                out |= (uint32_t)f << (8 * i);
            }
            r.c[y * W + x] = out;
            // All three vertices have the same depth, so the interpolated value is constant and
            // needs no formula here.
            r.z[y * W + x] = 30000;
        }

    // Sprite behind it: depth test "greater" against 100 passes, against
    // 30000 fails; depth write on.
    GeDrawState ds = depth_state();
    ds.ztest_enable = 1;
    ds.ztest_func = 6;
    // The first vertex has colour 0. A sprite takes its colour from the second one, so any use of
    // the first would show as black.
    draw(6, {vtx(280, 100, 0, 20000), vtx(440, 180, 0xFF00FFFF, 20000)}, ds);
    ref_sprite(r, 280, 100, 440, 180, 0, 0, 0, 0, 0xFF00FFFF, [&](int x, int y, float, float, uint32_t&) {
        if (!(20000u > r.z[y * W + x])) return false;
        r.z[y * W + x] = 20000;
        return true;
    });

    // CLUT8 texture, nearest, modulated; 16x16 indices (u ^ v) & 15.
    std::vector<uint8_t> idx(256);
    for (int v = 0; v < 16; ++v)
        for (int u = 0; u < 16; ++u) idx[v * 16 + u] = (uint8_t)((u ^ v) & 15);
    kit::plant(TEX, idx.data(), idx.size());
    uint32_t pal[16];
    // Red rises by 16 per entry while green falls from 255, so a wrong index changes two channels
    // and is easy to see in the difference picture.
    for (uint32_t k = 0; k < 16; ++k) pal[k] = 0xFF800000u | ((255 - k * 16) << 8) | (k * 16);
    std::memcpy(g_clut, pal, sizeof pal);
    GeDrawState cs = base_state();
    cs.tex_enable = 1;
    cs.tex_addr = TEX;
    cs.tex_bufw = 16;
    cs.tex_w = cs.tex_h = 16;
    cs.tex_format = 5;
    cs.clut_format = 3;
    cs.tex_func = 0;
    draw(6, {vtx(20, 170, 0, 0, 0, 0), vtx(84, 234, 0xFF80FFFF, 0, 16, 16)}, cs);
    ref_sprite(r, 20, 170, 84, 234, 0, 0, 16, 16, 0xFF80FFFF, [&](int, int, float u, float v, uint32_t& c) {
        const uint32_t t = pal[((int)std::floor(u) ^ (int)std::floor(v)) & 15];
        // These factors are the channels of the sprite colour 0xFF80FFFF, so only blue changes:
        // 0x80 * 0x80 / 255 = 64 = 0x40.
        c = (mix255(ch(t, 0), 0xFF)) | (mix255(ch(t, 1), 0xFF) << 8) | (mix255(ch(t, 2), 0x80) << 16) |
            (mix255(ch(t, 3), 0xFF) << 24);
        return true;
    });

    // Bilinear RGBA8888 4x4 texture, wrapped, replacing the colour and
    // blended with its alpha over the picture.
    uint32_t tex[16];
    // Odd texels have alpha 0x40 and even ones 0xFF, so the alpha is filtered as well and the
    // blend weight varies between texels.
    for (uint32_t i = 0; i < 16; ++i)
        tex[i] = ((i & 1) ? 0x40000000u : 0xFF000000u) | ((i * 37 & 255) << 16) | ((i * 91 & 255) << 8) | (i * 15);
    kit::plant(TEX2, tex, sizeof tex);
    GeDrawState bs = base_state();
    bs.tex_enable = 1;
    bs.tex_addr = TEX2;
    bs.tex_bufw = 4;
    bs.tex_w = bs.tex_h = 4;
    bs.tex_format = 3;
    bs.tex_func = 3;
    bs.filter = 1;
    bs.blend_enable = 1;
    bs.blend_src = 2;
    bs.blend_dst = 3;
    draw(6, {vtx(100, 160, 0, 0, 0, 0), vtx(228, 250, WHITE, 0, 8, 5)}, bs);
    ref_sprite(r, 100, 160, 228, 250, 0, 0, 8, 5, WHITE, [&](int x, int y, float u, float v, uint32_t& c) {
        // Texel centres lie at half coordinates. At u = 0.25 the shifted value is -0.25, so the
        // pair is texels -1 and 0 with a fraction of 0.75.
        const float us = u - 0.5f, vs = v - 0.5f;
        const int i = (int)std::floor(us), j = (int)std::floor(vs);
        const float a = us - std::floor(us), b = vs - std::floor(vs);
        // The mask also wraps negative numbers, as -1 & 3 is 3, where a remainder would give -1
        // and index outside the array.
        auto t = [&](int ti, int tj) { return tex[(tj & 3) * 4 + (ti & 3)]; };
        uint32_t s = 0;
        for (int k = 0; k < 4; ++k) {
            const float c00 = (float)ch(t(i, j), k), c10 = (float)ch(t(i + 1, j), k);
            const float c01 = (float)ch(t(i, j + 1), k), c11 = (float)ch(t(i + 1, j + 1), k);
            // Each row is rounded to a whole number before the two rows are mixed. With an upper
            // pair of 0 and 1, a lower pair of 0 and both fractions 0.5, the upper row becomes 1
            // and the result 1; a single rounding at the end would give 0.
            const int top = (int)(c00 + (c10 - c00) * a + 0.5f);
            const int bot = (int)(c01 + (c11 - c01) * a + 0.5f);
            s |= (uint32_t)(int)((float)top + (float)(bot - top) * b + 0.5f) << (8 * k);
        }
        const uint32_t d = r.c[y * W + x];
        const uint32_t sa = ch(s, 3);
        uint32_t out = s & 0xFF000000u;
        for (int k = 0; k < 3; ++k) {
            // Both products are rounded separately and then added, so folding them into one
            // division would change some pixels by one.
            const uint32_t v2 = mix255(sa, ch(s, k)) + mix255(255 - sa, ch(d, k));
            out |= (v2 > 255 ? 255 : v2) << (8 * k);
        }
        c = out;
        return true;
    });

    // Alpha test on a texture whose alpha climbs by 32 per texel.
    uint32_t ramp[8];
    for (uint32_t k = 0; k < 8; ++k) ramp[k] = (k * 32) << 24 | 0x0000FF;
    kit::plant(TEX2 + 0x100, ramp, sizeof ramp);
    GeDrawState as = base_state();
    as.tex_enable = 1;
    as.tex_addr = TEX2 + 0x100;
    as.tex_bufw = 8;
    as.tex_w = 8;
    as.tex_format = 3;
    // tex_alpha is not set and must be on by default. With it off the fragments would keep the
    // vertex alpha of 0xFF and all of them would pass the test below.
    as.tex_func = 3;
    as.atest_enable = 1;
    as.atest_func = 6;
    as.atest_ref = 0x60;
    draw(6, {vtx(250, 200, 0, 0, 0, 0), vtx(330, 260, WHITE, 0, 8, 1)}, as);
    ref_sprite(r, 250, 200, 330, 260, 0, 0, 8, 1, WHITE, [&](int, int, float u, float, uint32_t& c) {
        c = ramp[(int)std::floor(u) & 7];
        // Texel 3 has alpha 96, equal to 0x60, and fails because the test is strictly greater.
        // Only texels 4 to 7 remain, the right half of the sprite.
        return (c >> 24) > 0x60;
    });

    // Scissor around a larger sprite.
    GeDrawState ss = base_state();
    ss.scissor_x1 = 360;
    ss.scissor_y1 = 190;
    ss.scissor_x2 = 419;
    ss.scissor_y2 = 249;
    draw(6, {vtx(340, 180, 0), vtx(470, 270, 0xFFFF00FF)}, ss);
    ref_sprite(r, 340, 180, 470, 270, 0, 0, 0, 0, 0xFFFF00FF,
               [](int x, int y, float, float, uint32_t&) { return x >= 360 && x <= 419 && y >= 190 && y <= 249; });

    // Additive pair: the shared diagonal is drawn twice.
    GeDrawState add = base_state();
    add.blend_enable = 1;
    add.blend_src = add.blend_dst = 10;
    add.blend_fix_a = add.blend_fix_b = 0xFFFFFF;
    const uint32_t gray = 0xFF303030;
    const GeVertex pair[6] = {vtx(140, 100, gray), vtx(200, 100, gray), vtx(200, 160, gray),
                              vtx(140, 100, gray), vtx(200, 160, gray), vtx(140, 160, gray)};
    // The two pointers select the vector's range constructor, so this passes all six vertices of
    // the array.
    draw(3, {pair, pair + 6}, add);
    for (int t = 0; t < 2; ++t)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                float w[3];
                if (!ref_weights(pair + 3 * t, x, y, w)) continue;
                // The second triangle must see what the first one stored, so the pixel is changed
                // in place and the triangles are handled one after the other.
                uint32_t& p = r.c[y * W + x];
                uint32_t out = 0xFF000000u;
                for (int k = 0; k < 3; ++k) {
                    const uint32_t v2 = ch(gray, k) + ch(p, k);
                    out |= (v2 > 255 ? 255 : v2) << (8 * k);
                }
                p = out;
            }

    // Colour test: only the sprite whose colour equals the reference shows.
    GeDrawState ct = base_state();
    ct.ctest_enable = 1;
    ct.ctest_func = 2;
    // Alpha is left out of the reference colour. The mask is not set either, so the default must
    // include the lowest bit of red for 0xE1 to be told apart from 0xE0.
    ct.ctest_ref = 0x00C0E0;
    draw(6, {vtx(420, 20, 0), vtx(470, 50, 0xFF00C0E0)}, ct);
    draw(6, {vtx(420, 60, 0), vtx(470, 90, 0xFF00C0E1)}, ct);
    // Only the first of the two sprites is repeated here, because the second must leave no pixel
    // behind.
    ref_sprite(r, 420, 20, 470, 50, 0, 0, 0, 0, 0xFF00C0E0, always);

    // A fan with a culled vertex: only its first triangle.
    const GeVertex fan[4] = {vtx(10, 250, 0xFFFFFFFF), vtx(90, 250, 0xFFFFFFFF), vtx(50, 200, 0xFFFFFFFF),
                             vtx(0, 200, 0xFFFFFFFF, 0, 0, 0, 1)};
    // A fan pairs its first vertex with each following edge, giving triangles 0, 1, 2 and 0, 2, 3.
    // The culled vertex 3 belongs only to the second.
    draw(5, {fan, fan + 4}, base_state());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float w[3];
            if (ref_weights(fan, x, y, w)) r.c[y * W + x] = 0xFFFFFFFF;
        }

    expect_matches_reference(r, "software_scene");
    // Every colour the scene meant to show is there at least once.
    EXPECT_GT(count_px(0xFF0000FF), 1000);
    EXPECT_GT(count_px(0xFF00FFFF), 1000);
    // The scissor leaves 60 * 60 = 3600 pixels of this colour. Minimum counts like this one fail
    // if both pictures lack the same part and so agree with each other.
    EXPECT_GT(count_px(0xFFFF00FF), 3000);
    // Over the cleared 0x302010 two additions of 0x30 give red 0x10 + 0x60 = 0x70, green 0x80 and
    // blue 0x90, once on each of the 60 diagonal pixels.
    EXPECT_EQ(count_px(0xFF908070), 60); // the diagonal, drawn twice
}

// ---------------------------------------------------------------------------
// A whole scene from a GE list, through the interpreter, against the reference
// ---------------------------------------------------------------------------

using namespace ge_list;

// Repeats the top bits in the low ones so that the full range is reached: 31 gives 255 and 16
// gives 128 + 4 = 132.
uint32_t e5(uint32_t x) { return (x << 3) | (x >> 2); }
uint32_t e6(uint32_t x) { return (x << 2) | (x >> 4); }
// The parts are not masked, so each must be at most 255 or it spills into the next channel.
uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }
uint32_t ref_565(uint16_t t) { return rgba(e5(t & 31), e6((t >> 5) & 63), e5(t >> 11), 255); }
uint32_t ref_5551(uint16_t t) {
    return rgba(e5(t & 31), e5((t >> 5) & 31), e5((t >> 10) & 31), (t & 0x8000) ? 255 : 0);
}
uint32_t ref_4444(uint16_t t) {
    // Multiplying a 4-bit value by 17 repeats its digit: 8 becomes 0x88 and 15 becomes 0xFF.
    return rgba((t & 15) * 17, ((t >> 4) & 15) * 17, ((t >> 8) & 15) * 17, (t >> 12) * 17);
}
uint32_t clamp255(int v) { return (uint32_t)(v < 0 ? 0 : (v > 255 ? 255 : v)); }

using TriShader = std::function<bool(int x, int y, float u, float v, float z, uint32_t& color)>;

// Flat colour comes from the third vertex, as the GE does; attributes are
// weighted in screen space because the back-end has no perspective step.
void ref_tri(Ref& r, const GeVertex* t, bool smooth, const TriShader& shade) {
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float w[3];
            if (!ref_weights(t, x, y, w)) continue;
            // For the second triangle of a strip the caller passes a pointer one vertex further
            // on, so the flat colour there is that of strip vertex 3.
            uint32_t c = t[2].color;
            if (smooth) {
                c = 0;
                for (int i = 0; i < 4; ++i) {
                    float f = w[2] * (float)ch(t[2].color, i) + w[0] * (float)ch(t[0].color, i) +
                              w[1] * (float)ch(t[1].color, i) + 0.5f;
                    f = f < 0 ? 0 : (f > 255 ? 255 : f);
                    c |= (uint32_t)f << (8 * i);
                }
            }
            const float u = w[0] * t[0].u + w[1] * t[1].u + w[2] * t[2].u;
            const float v = w[0] * t[0].v + w[1] * t[1].v + w[2] * t[2].v;
            const float z = w[0] * t[0].z + w[1] * t[1].z + w[2] * t[2].z;
            // As with sprites, depth is not stored here; a shader that needs the depth test
            // compares and updates the reference itself.
            if (shade(x, y, u, v, z, c)) r.c[y * W + x] = c;
        }
}

// Weights that add up to slightly less than 1 can turn 20000 into 19999.99. Adding 0.5 before the
// cut brings it back to 20000, so triangles of equal depth really compare as equal.
uint32_t ref_depth16(float z) { return z < 0 ? 0u : (z > 65535 ? 65535u : (uint32_t)(int)(z + 0.5f)); }

// Source alpha over the picture: s.a and 1 - s.a, added.
uint32_t ref_over(uint32_t s, uint32_t d) {
    // The weights come from the source alpha while the result keeps that alpha unblended, as the
    // back-end's blending does.
    const uint32_t sa = ch(s, 3);
    uint32_t out = s & 0xFF000000u;
    for (int k = 0; k < 3; ++k) out |= clamp255((int)(mix255(sa, ch(s, k)) + mix255(255 - sa, ch(d, k)))) << (8 * k);
    return out;
}

using SoftwareGeScene = SoftwareBase;

TEST_F(SoftwareGeScene, ListMatchesReference) {
    constexpr uint32_t LIST = 0x08200000;
    constexpr uint32_t SUB = 0x08204000;
    constexpr uint32_t VERTS = 0x08210000;
    constexpr uint32_t CLUT = 0x08220000;
    constexpr uint32_t TEX3 = 0x08102000;
    psp_ge_init();
    psp_render_use(&psp_render_software);
    g_targeted = true; // FRAMEBUFPTR below reaches the back-end's target
    Ref r;
    ListBuilder L;

    // Addresses are split to fit 24-bit arguments: BASE supplies the top byte of VERTS as 0x080000
    // and VADDR the rest. VADDR is given only once, so the primitives below read their vertices
    // one after another.
    L.cmd(op::FRAMEBUFPTR, FB & 0xFFFFFF)
        .cmd(op::FRAMEBUFWIDTH, STRIDE)
        .cmd(op::FRAMEBUFPIXFORMAT, 3)
        .cmd(op::ZBUFPTR, ZB & 0xFFFFFF)
        .cmd(op::ZBUFWIDTH, STRIDE)
        .cmd(op::BASE, (VERTS >> 8) & 0xFF0000)
        .cmd(op::VERTEXTYPE, LIST_VTYPE)
        .cmd(op::VADDR, VERTS & 0xFFFFFF);

    // Clear colour, alpha and depth; the second vertex gives both.
    L.cmd(op::CLEARMODE, 1 | 1 << 8 | 1 << 9 | 1 << 10);
    L.prim(6, {lv(0, 0, 0), lv(480, 272, 0xFF403020, 50000)});
    // Clear mode has to end here, or the following primitives would also be taken as clears and
    // skip their tests.
    L.cmd(op::CLEARMODE, 0);
    for (uint32_t& p : r.c) p = 0xFF403020;
    for (uint32_t& d : r.z) d = 50000;

    // A flat strip with depth "less" and write: its second triangle loses
    // the shared diagonal, whose pixel centres both triangles cover, to the
    // first (equal depth does not pass).
    L.cmd(op::ZTESTENABLE, 1).cmd(op::ZTEST, 4);
    L.prim(4, {lv(30, 20, 0xFF0000FF, 20000), lv(190, 30, 0xFF00FF00, 20000),
                                  lv(40, 180, 0xFFFF0000, 20000), lv(200, 170, 0xFF00FF00, 20000)});
    // The builder's last vertices are copied at once, because more primitives are added before all
    // references are done with.
    const std::vector<GeVertex> strip = L.last;
    auto depth_less = [&](int x, int y, float, float, float z, uint32_t&) {
        const uint32_t d = ref_depth16(z);
        // The strip's second triangle finds 20000 already stored along the diagonal, and 20000 <
        // 20000 is false, so the colour of the first one stays.
        if (!(d < r.z[y * W + x])) return false;
        r.z[y * W + x] = d;
        return true;
    };
    ref_tri(r, strip.data(), false, depth_less);
    ref_tri(r, strip.data() + 1, false, depth_less);

    // Depth write off: the cyan sprite fails over the strip and leaves the
    // cleared depth, so the orange one still passes where they overlap.
    L.cmd(op::ZWRITEDISABLE, 1);
    // Where the two sprites overlap, depth is still 50000, and the later 40000 passes. Had this
    // one stored its 30000, the orange sprite would lose that area.
    L.prim(6, {lv(150, 60, 0), lv(300, 120, 0xFFFFFF00, 30000)});
    L.cmd(op::ZWRITEDISABLE, 0);
    L.prim(6, {lv(260, 90, 0), lv(320, 150, 0xFF0080FF, 40000)});
    L.cmd(op::ZTESTENABLE, 0);
    ref_sprite(r, 150, 60, 300, 120, 0, 0, 0, 0, 0xFFFFFF00,
               [&](int x, int y, float, float, uint32_t&) { return 30000u < r.z[y * W + x]; });
    ref_sprite(r, 260, 90, 320, 150, 0, 0, 0, 0, 0xFF0080FF, [&](int x, int y, float, float, uint32_t&) {
        if (!(40000u < r.z[y * W + x])) return false;
        r.z[y * W + x] = 40000;
        return true;
    });

    // CLUT4 texture with a 16-bit RGBA5551 palette, set up in a called
    // sub-list. Index = (raw & 15) | 16: entries 0-15 are never read.
    uint16_t pal[32];
    // The first 16 entries are white, so an index that misses its offset of 16 would show at once.
    for (uint32_t k = 0; k < 16; ++k) pal[k] = 0xFFFF;
    // Each third entry, starting with the first, has its alpha bit clear. After expansion its
    // alpha is 0, so the alpha test cuts holes into the sprite.
    for (uint32_t k = 0; k < 16; ++k)
        pal[16 + k] = (uint16_t)((k % 3 ? 0x8000u : 0u) | (k * 2) | ((31 - k * 2) << 5) | ((k * 7 & 31) << 10));
    kit::plant(CLUT, pal, sizeof pal);
    uint8_t idx4[32]; // 8x8, 4 bytes per row, low nibble first
    auto raw4 = [](int u, int v) { return (uint32_t)((u * 3 + v * 5) & 15); };
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; u += 2) idx4[v * 4 + u / 2] = (uint8_t)(raw4(u, v) | raw4(u + 1, v) << 4);
    kit::plant(TEX, idx4, sizeof idx4);
    // The texture call takes the row length, then both sizes as powers of two and the format: 3
    // and 3 mean 8x8. The alpha test argument packs function 7, reference 0x80 and a full mask.
    L.call_clut_load(CLUT, SUB)
        .cmd(op::TEXTUREMAPENABLE, 1)
        .texture(TEX, 8, 3, 3, 4)
        .cmd(op::TEXFUNC, 0 | 1 << 8)
        .cmd(op::TEXFLUSH)
        .cmd(op::ALPHATESTENABLE, 1)
        .cmd(op::ALPHATEST, 7 | 0x80 << 8 | 0xFF << 16);
    L.prim(6, {lv(220, 150, 0, 0, 0, 0), lv(268, 198, 0xFFC0FFFF, 0, 16, 8)});
    L.cmd(op::ALPHATESTENABLE, 0);
    ref_sprite(r, 220, 150, 268, 198, 0, 0, 16, 8, 0xFFC0FFFF, [&](int, int, float u, float v, uint32_t& c) {
        const int tu = (int)std::floor(u) & 7, tv = (int)std::floor(v) & 7;
        // Or-ing 16 onto a 4-bit index always lands in the upper half of the palette, matching the
        // offset set by the sub-list.
        const uint32_t t = ref_5551(pal[16 | raw4(tu, tv)]);
        const uint32_t p = c;
        c = rgba(mix255(ch(t, 0), ch(p, 0)), mix255(ch(t, 1), ch(p, 1)), mix255(ch(t, 2), ch(p, 2)),
                 mix255(ch(t, 3), ch(p, 3)));
        // Palette alpha is either 0 or 255 and the sprite's is 255, so the product is one of those
        // two and the limit of 0x80 separates them.
        return ch(c, 3) >= 0x80;
    });

    // RGBA4444 texture on a triangle, clamped (u runs to 10 on a 4-texel
    // texture), blended with the environment colour.
    uint16_t t4444[16];
    // Alpha goes through 0, 5, 10 and 15 along each row, which expands to 0x00, 0x55, 0xAA and
    // 0xFF.
    for (uint32_t i = 0; i < 16; ++i)
        t4444[i] = (uint16_t)((15 - i) | ((i * 5 & 15) << 4) | ((i * 11 & 15) << 8) | ((i & 3) * 5 << 12));
    kit::plant(TEX2, t4444, sizeof t4444);
    const uint32_t env = 0xF06030;
    L.texture(TEX2, 4, 2, 2, 2)
        .cmd(op::TEXWRAP, 1 | 1 << 8)
        .cmd(op::TEXFUNC, 2 | 1 << 8)
        .cmd(op::TEXENVCOLOR, env);
    L.prim(3, {lv(330, 150, 0xFF00FF00, 0, 0, 0), lv(470, 170, 0xFF00FF00, 0, 10, 0),
                                 lv(350, 265, 0xC08040FF, 0, 0, 6)});
    const std::vector<GeVertex> ttri = L.last;
    // Goes back to wrapping, which the bilinear texture further down relies on.
    L.cmd(op::TEXWRAP, 0);
    ref_tri(r, ttri.data(), false, [&](int, int, float u, float v, float, uint32_t& c) {
        // Coordinates past the edge repeat the last texel: u = 7.3 reads texel 3, where wrapping
        // would read texel 3 only by chance and texel 0 for u = 8.
        const int tu = std::min(3, std::max(0, (int)std::floor(u)));
        const int tv = std::min(3, std::max(0, (int)std::floor(v)));
        const uint32_t t = ref_4444(t4444[tv * 4 + tu]);
        uint32_t out = mix255(ch(t, 3), ch(c, 3)) << 24;
        // Here both products share one division, unlike the framebuffer blend, where each is
        // rounded by itself. Mixing up the two forms shifts some results by one.
        for (int k = 0; k < 3; ++k)
            out |= ((ch(env, k) * ch(t, k) + (255 - ch(t, k)) * ch(c, k) + 127) / 255) << (8 * k);
        c = out;
        return true;
    });

    // An untextured Gouraud fan blended by source alpha; its shared
    // diagonal 0-2 is blended twice.
    L.cmd(op::TEXTUREMAPENABLE, 0).cmd(op::SHADEMODE, 1).cmd(op::ALPHABLENDENABLE, 1).cmd(op::BLENDMODE, 2 | 3 << 4);
    L.prim(5, {lv(110, 180, 0xFFFFFFFF), lv(180, 175, 0x20FFFF00), lv(190, 260, 0x80FF4000),
                                lv(90, 255, 0x4000FF80)});
    const std::vector<GeVertex> fan = L.last;
    L.cmd(op::SHADEMODE, 0);
    // The second triangle of a fan is made of vertices 0, 2 and 3, which are not neighbours in the
    // array, so it is put together by hand.
    const GeVertex fan2[3] = {fan[0], fan[2], fan[3]};
    auto over = [&](int x, int y, float, float, float, uint32_t& c) {
        // Reads the current picture, so on the shared diagonal the second triangle blends over the
        // result of the first.
        c = ref_over(c, r.c[y * W + x]);
        return true;
    };
    ref_tri(r, fan.data(), true, over);
    ref_tri(r, fan2, true, over);

    // Reverse subtraction with fixed factors: D - S, clamped at 0.
    L.cmd(op::BLENDMODE, 10 | 10 << 4 | 2 << 8).cmd(op::BLENDFIXEDA, 0x404040).cmd(op::BLENDFIXEDB, 0xFFFFFF);
    L.prim(6, {lv(10, 200, 0), lv(70, 262, 0xFF80FF20)});
    L.cmd(op::ALPHABLENDENABLE, 0);
    ref_sprite(r, 10, 200, 70, 262, 0, 0, 0, 0, 0xFF80FF20, [&](int x, int y, float, float, uint32_t& c) {
        const uint32_t d = r.c[y * W + x];
        uint32_t out = c & 0xFF000000u;
        // Over the cleared 0x403020, green is 48 - 64 and stops at 0, blue is 64 - 32 = 32 and red
        // is 32 - 8 = 24, which gives 0xFF200018.
        for (int k = 0; k < 3; ++k) out |= clamp255((int)mix255(255, ch(d, k)) - (int)mix255(0x40, ch(c, k))) << (8 * k);
        c = out;
        return true;
    });

    // Bilinear RGB565 texture, 4x2 in rows of 8 texels, wrapped and
    // replacing the colour, inside a scissor rectangle.
    uint16_t t565[16];
    for (uint32_t i = 0; i < 16; ++i) t565[i] = (uint16_t)(i * 0x1111u ^ 0x5A3Cu);
    kit::plant(TEX3, t565, sizeof t565);
    L.cmd(op::TEXTUREMAPENABLE, 1)
        .texture(TEX3, 8, 2, 1, 0)
        .cmd(op::TEXFILTER, 1)
        .cmd(op::TEXFUNC, 3 | 1 << 8)
        .cmd(op::SCISSOR1, 350 | 20 << 10)
        .cmd(op::SCISSOR2, 459 | 129 << 10);
    L.prim(6, {lv(330, 10, 0, 0, 0, 0), lv(470, 140, WHITE, 0, 12, 6)});
    // The scissor is opened again to the full screen and texturing is switched off, because the
    // sprites of the last step lie outside the rectangle and are plain coloured.
    L.cmd(op::TEXFILTER, 0).cmd(op::TEXTUREMAPENABLE, 0).cmd(op::SCISSOR1, 0).cmd(op::SCISSOR2, 479 | 271 << 10);
    ref_sprite(r, 330, 10, 470, 140, 0, 0, 12, 6, WHITE, [&](int x, int y, float u, float v, uint32_t& c) {
        // Both ends of the scissor belong to the drawn area, so it spans 110 columns and 110 rows.
        if (x < 350 || x > 459 || y < 20 || y > 129) return false;
        const float us = u - 0.5f, vs = v - 0.5f;
        const int i = (int)std::floor(us), j = (int)std::floor(vs);
        const float a = us - std::floor(us), b = vs - std::floor(vs);
        // A row takes 8 texels in memory, but the texture is only 4 wide. The masks use the
        // texture size and the factor 8 the row length, so texels 4 to 7 of a row are not sampled.
        auto t = [&](int ti, int tj) { return ref_565(t565[(tj & 1) * 8 + (ti & 3)]); };
        uint32_t s = 0;
        for (int k = 0; k < 4; ++k) {
            const float c00 = (float)ch(t(i, j), k), c10 = (float)ch(t(i + 1, j), k);
            const float c01 = (float)ch(t(i, j + 1), k), c11 = (float)ch(t(i + 1, j + 1), k);
            const int top = (int)(c00 + (c10 - c00) * a + 0.5f);
            const int bot = (int)(c01 + (c11 - c01) * a + 0.5f);
            s |= (uint32_t)(int)((float)top + (float)(bot - top) * b + 0.5f) << (8 * k);
        }
        c = s;
        return true;
    });

    // Colour test "not equal" on red only: the sprite with red 0xFF is
    // dropped whatever its other channels, the other one shows.
    L.cmd(op::COLORTESTENABLE, 1).cmd(op::COLORTEST, 3).cmd(op::COLORREF, 0x0000FF).cmd(op::COLORTESTMASK, 0x0000FF);
    // Red is 0xFF, equal to the reference under the mask, and the function asks for a difference,
    // so this sprite is dropped and has no counterpart in the reference.
    L.prim(6, {lv(5, 5, 0), lv(25, 15, 0xFF1234FF)});
    L.prim(6, {lv(5, 20, 0), lv(25, 30, 0xFF1234FE)});
    L.cmd(op::COLORTESTENABLE, 0);
    ref_sprite(r, 5, 20, 25, 30, 0, 0, 0, 0, 0xFF1234FE, [](int, int, float, float, uint32_t&) { return true; });

    L.cmd(op::FINISH).cmd(op::END);
    // The pool holds the vertices of all primitives in drawing order and has to be in guest memory
    // before the list runs.
    kit::plant(VERTS, L.pool.data(), L.pool.size() * sizeof(ListVertex));
    L.plant(LIST);

    GeListEntry e{};
    e.pc = LIST;
    psp_ge_lock();
    const GeRunResult run = psp_ge_run_list(&e);
    psp_ge_unlock();
    EXPECT_EQ(run, GE_RUN_END);
    EXPECT_EQ(e.done, 1u);
    // The last word is END, so the position points at it and not beyond it.
    EXPECT_EQ(e.pc, LIST + (uint32_t)L.words.size() * 4 - 4) << "stops after FINISH";
    // Each primitive moves the vertex address past the vertices it used. Ending exactly at the end
    // of the pool shows that no primitive read too few or too many.
    EXPECT_EQ(g_ge.vaddr, VERTS + (uint32_t)(L.pool.size() * sizeof(ListVertex)));

    expect_matches_reference(r, "software_ge_scene");
    // Each part of the scene left its mark.
    EXPECT_GT(count_px(0xFF403020), 10000) << "clear";
    EXPECT_GT(count_px(0xFFFFFF00), 1000) << "cyan sprite outside the strip";
    EXPECT_GT(count_px(0xFF0080FF), 1000) << "orange sprite";
    // The surviving sprite covers 20 * 10 pixels and nothing else is drawn over it.
    EXPECT_EQ(count_px(0xFF1234FE), 200) << "colour test survivor";
    EXPECT_EQ(count_px(0xFF1234FF), 0) << "colour test reject";
}

} // namespace
