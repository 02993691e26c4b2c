// Rendering system-font texts: the tags (<N>, <C1>, <C> alone, a tag
// without letter, an unclosed '<') and the line pitch, checked as the
// glyphs drawn and as the 4-bit layer images they leave, against a
// picture the test paints itself; the end position, the working copy and
// the refused allocation.
#include "font_kit.h"
#include "guest/system/exports.h"

using namespace font_kit;

namespace {

struct FontRender : ::testing::Test {
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(tex_kit::setup());
        fake_font();
    }
};

// A character the test expects drawn: its layer, its pen x and baseline in pixels.
struct Draw {
    char ch;
    uint32_t layer;
    int32_t x, base;
};

// One call of 0x41B4 with all it must leave behind. x and y are the top left of the first line in
// pixels, and end_x, end_y and end_layer are what the call hands to TEXT_SURFACE_SET_PEN.
struct RenderCase {
    const char* what;
    std::string text;
    uint32_t layers;
    uint32_t start_layer; // the current layer before a call of 0x41B4
    int32_t x, y;
    std::vector<Draw> draws;
    int32_t end_x, end_y;
    uint32_t end_layer;
};

constexpr int32_t P = kAdvance + kCharGap;   // pen step in pixels
constexpr int32_t L = kAscender + kGap;      // line pitch
constexpr int32_t B = kAscender;             // first baseline below the top

// One Draw for each character, P apart: line("AB", 0, 10, B) puts A at 10 and B at 10 + P. Tags
// are not parsed here, so a case passes just the characters that should appear.
std::vector<Draw> line(const std::string& s, uint32_t layer, int32_t x, int32_t base) {
    std::vector<Draw> d;
    for (char c : s) {
        d.push_back({c, layer, x, base});
        x += P;
    }
    return d;
}
std::vector<Draw> operator+(std::vector<Draw> a, const std::vector<Draw>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::vector<uint8_t>> picture(const RenderCase& c) {
    // Eight layers whatever the case's count, because the test compares eight; a layer with no
    // draws must stay all zero.
    std::vector<std::vector<uint8_t>> img(8, std::vector<uint8_t>(kLayerBytes, 0));
    for (const Draw& d : c.draws) {
        std::vector<uint8_t>& m = img[d.layer];
        // The pen position becomes the glyph's top left corner by adding kLeft to x and
        // subtracting kTop from the baseline. Rows are kW / 2 bytes long since two 4-bit texels
        // share a byte.
        paint(d.x + kLeft, d.base - kTop, (uint8_t)d.ch, kW - 2, kH - 2, kW / 2, [&m](uint32_t at) { return m[at]; },
              [&m](uint32_t at, uint8_t v) { m[at] = v; });
    }
    return img;
}

class RenderTags : public FontRender, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(RenderTags, GlyphsLayersAndEndPosition) {
    const RenderCase& c = GetParam();
    make_text(c.layers);
    psp_write8(kText + sys::text_surface::PAGE, c.start_layer);
    kit::plant_str(kString, c.text);
    const kit::Preserved regs = kit::preserved();
    kit::call(0x41B4, {kText, kString, (uint32_t)c.x, (uint32_t)c.y});
    EXPECT_TRUE(regs == kit::preserved()) << c.what;

    // Must be fatal: the loop below indexes glyphs() by the expected draws and would read past its
    // end if fewer were drawn.
    ASSERT_EQ(glyphs().size(), c.draws.size()) << c.what;
    for (size_t i = 0; i < c.draws.size(); ++i) {
        const Draw& d = c.draws[i];
        // Going through uint8_t keeps a byte above 0x7F from being sign-extended where char is
        // signed.
        EXPECT_EQ(glyphs()[i].ch, (uint32_t)(uint8_t)d.ch) << c.what << " #" << i;
        EXPECT_EQ(glyphs()[i].buffer, kImages + d.layer * kLayerBytes) << c.what << " #" << i;
        // Glyph positions are in 1/64 pixel: a left edge at pixel 12 is expected as 768.
        EXPECT_EQ(glyphs()[i].x, (d.x + kLeft) * 64) << c.what << " #" << i;
        EXPECT_EQ(glyphs()[i].y, (d.base - kTop) * 64) << c.what << " #" << i;
    }
    const auto want = picture(c);
    for (uint32_t l = 0; l < 8; ++l)
        EXPECT_EQ(kit::bytes(kImages + l * kLayerBytes, kLayerBytes), want[l]) << c.what << " layer " << l;

    const auto end = log_of(sys::TEXT_SURFACE_SET_PEN);
    ASSERT_EQ(end.size(), 1u) << c.what;
    EXPECT_EQ(end[0].args[0], kText);
    EXPECT_EQ((int32_t)end[0].args[1], c.end_x) << c.what;
    EXPECT_EQ((int32_t)end[0].args[2], c.end_y) << c.what;
    EXPECT_EQ(end[0].args[3], c.end_layer) << c.what;
    EXPECT_EQ(psp_read8(kText + sys::text_surface::PAGE), c.end_layer) << c.what;
    EXPECT_EQ(log_of(kWritebackAllNid).size(), 1u) << c.what;
    // The working copy is gone after the call: its pointer is cleared and the heap holds no block.
    EXPECT_EQ(u32(kText + sys::text_surface::TEXT), 0u);
    EXPECT_TRUE(st().heap.live.empty()) << c.what;
}

// Tags take no pen width, so "white" starts at 3 * P after "red". A tag starting with N returns to
// the starting x, not to 0, and goes down by L: the first case ends at 10 + 2 * P, 20 + L. C picks
// the layer from its digit if that is below the layer count, else layer 0, so <C2> gives 0 with
// two layers and 2 with three. Tags starting with another letter or a digit vanish, while empty,
// blank and unclosed ones are drawn as text. Clipped characters still move the pen, hence 11 * P.
const RenderCase k_cases[] = {
    {"line break", "AB<N>CD", 1, 0, 10, 20, line("AB", 0, 10, 20 + B) + line("CD", 0, 10, 20 + B + L), 10 + 2 * P,
     20 + L, 0},
    {"colour layers", "<C1>red<C0>white", 2, 0, 0, 0, line("red", 1, 0, B) + line("white", 0, 3 * P, B), 8 * P, 0, 0},
    {"C alone selects layer 0", "<C>x", 2, 1, 0, 0, line("x", 0, 0, B), P, 0, 0},
    {"C and a layer beyond the count", "<C5>x", 2, 1, 0, 0, line("x", 0, 0, B), P, 0, 0},
    {"C naming the layer count", "<C2>x", 2, 1, 0, 0, line("x", 0, 0, B), P, 0, 0},
    {"C naming the last layer", "<C2>x", 3, 0, 0, 0, line("x", 2, 0, B), P, 0, 2},
    {"C with a digit then more", "<C1zz>x", 3, 0, 0, 0, line("x", 1, 0, B), P, 0, 1},
    {"current layer kept", "ab", 3, 2, 0, 0, line("ab", 2, 0, B), 2 * P, 0, 2},
    {"spaced line break", "a< N >b", 1, 0, 0, 0, line("a", 0, 0, B) + line("b", 0, 0, B + L), P, L, 0},
    {"line break with more letters", "a<Nxyz>b", 1, 0, 0, 0, line("a", 0, 0, B) + line("b", 0, 0, B + L), P, L, 0},
    {"other letters removed", "a<n><X><5>b", 1, 0, 0, 0, line("ab", 0, 0, B), 2 * P, 0, 0},
    {"empty tag drawn", "<>a", 1, 0, 0, 0, line("<>a", 0, 0, B), 3 * P, 0, 0},
    {"tag of spaces drawn", "< >a", 1, 0, 0, 0, line("< >a", 0, 0, B), 4 * P, 0, 0},
    {"unclosed tag drawn", "a<b", 1, 0, 0, 0, line("a<b", 0, 0, B), 3 * P, 0, 0},
    {"unclosed colour tag drawn", "<C1", 2, 0, 0, 0, line("<C1", 0, 0, B), 3 * P, 0, 0},
    {"closing bracket alone is text", "a>b", 1, 0, 0, 0, line("a>b", 0, 0, B), 3 * P, 0, 0},
    {"only line breaks", "<N><N>", 1, 0, 3, 0, {}, 3, 2 * L, 0},
    {"tag at the end", "abc<N>", 1, 0, 0, 4, line("abc", 0, 0, 4 + B), 0, 4 + L, 0},
    {"clipped at the layer's edge", "abcdefghijk", 1, 0, 0, 20, line("abcdefghijk", 0, 0, 20 + B), 11 * P, 20, 0},
};

INSTANTIATE_TEST_SUITE_P(Tags, RenderTags, ::testing::ValuesIn(k_cases));

TEST_F(FontRender, RenderFromLayerZeroResetsTheLayerFirst) {
    make_text(2);
    psp_write8(kText + sys::text_surface::PAGE, 1);
    kit::plant_str(kString, "x");
    kit::call(0x4530, {kText, kString, 0, 0});
    ASSERT_EQ(glyphs().size(), 1u);
    EXPECT_EQ(glyphs()[0].buffer, kImages);
    // With an empty string 0x4530 still sets layer 0, and nothing else happens.
    psp_write8(kText + sys::text_surface::PAGE, 1);
    kit::plant_str(kString, "");
    kit::call(0x4530, {kText, kString, 0, 0});
    EXPECT_EQ(psp_read8(kText + sys::text_surface::PAGE), 0u);
    // Still the one glyph of the first call; the count runs over the whole test.
    EXPECT_EQ(glyphs().size(), 1u);
}

TEST_F(FontRender, EmptyOrNoStringOnlyFreesTheOldCopy) {
    for (bool null : {true, false}) {
        make_text(1);
        // An old copy is planted so that the call has a block to free, even though it then renders
        // nothing.
        const uint32_t old = alloc_block(false, 16);
        psp_write32(kText + sys::text_surface::TEXT, old);
        kit::plant32(kText + 1032, {7, 8});
        kit::plant_str(kString, "");
        kit::call(0x41B4, {kText, null ? 0u : kString, 0, 0});
        EXPECT_EQ(u32(kText + sys::text_surface::TEXT), 0u);
        EXPECT_EQ(st().heap.live.count(old), 0u);
        EXPECT_TRUE(log_of(sys::TEXT_SURFACE_SET_PEN).empty());
        EXPECT_TRUE(log_of(kWritebackAllNid).empty());
        EXPECT_TRUE(glyphs().empty());
    }
}

TEST_F(FontRender, WorkingCopyIsClearedSizedAndFreed) {
    make_text(1);
    kit::plant_str(kString, "abc");
    kit::call(0x41B4, {kText, kString, 0, 0});
    const auto& memset = calls_of(kMemsetNid);
    ASSERT_EQ(memset.size(), 1u);
    EXPECT_EQ(memset[0].args[1], 0u);
    EXPECT_EQ(memset[0].args[2], 8u);
    ASSERT_EQ(st().heap.freed.size(), 1u);
    // The freed block is the one memset cleared, which ties both checks to the same working copy.
    EXPECT_EQ(st().heap.freed[0], memset[0].args[0]);
}

TEST_F(FontRender, NoWorkingCopyRendersNothing) {
    make_text(1);
    kit::plant_str(kString, "abc");
    // fail_heap names a single allocation by its number, counted from 0. Here that is the working
    // copy's, so the second call at the end of the test gets its block.
    st().heap.fail_heap = 0;
    kit::call(0x41B4, {kText, kString, 0, 0});
    EXPECT_TRUE(glyphs().empty());
    EXPECT_TRUE(calls_of(kMemsetNid).empty());
    EXPECT_TRUE(log_of(sys::TEXT_SURFACE_SET_PEN).empty());
    EXPECT_EQ(u32(kText + sys::text_surface::TEXT), 0u);
    EXPECT_EQ(tex_refusals(TEX_REFUSE_WORK_COPY), 1u);
    EXPECT_EQ(kit::bytes(kImages, kLayerBytes), std::vector<uint8_t>(kLayerBytes, 0));
    // The next call has its copy and renders.
    kit::call(0x41B4, {kText, kString, 0, 0});
    EXPECT_EQ(glyphs().size(), 3u);
    EXPECT_EQ(log_of(sys::TEXT_SURFACE_SET_PEN).size(), 1u);
}

} // namespace
