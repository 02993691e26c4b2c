// Texel fetch: colour expansion, every texture format in linear and swizzled
// layouts, wrapping and clamping, the palette modes and the DXT blocks.
#include "graphics/ge.h"
#include "graphics/render.h"
#include "graphics/texture_fetch.h"

#include "guest_kit.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Exercises texture fetching one texel at a time. The cases build a draw state, plant known bytes
// in guest memory or the palette, and compare the result with a colour that holds red in the low
// byte and alpha in the top byte. The fixture supplies a zeroed palette and a fresh pixel count
// before each test, so tests can compare absolute counts. Loops that reuse texture memory for
// different layouts clear it before planting, so a read from a wrong address gives zeros instead
// of an earlier case's data.
constexpr uint32_t kTex = 0x08800000;

// Zero initialisation leaves the state linear, wrapping on both axes, and with a null palette,
// zero shift and zero start. The mask is the one palette field set here, because a zero mask would
// turn every index into the start entry. Palette tests must still set clut, and clut_format when
// they need something other than format 0.
GeDrawState tex_state(uint32_t format, uint32_t w, uint32_t h, uint32_t bufw, uint32_t addr = kTex) {
    GeDrawState s{};
    s.tex_format = format;
    s.tex_w = w;
    s.tex_h = h;
    s.tex_bufw = bufw;
    s.tex_addr = addr;
    s.clut_mask = 255;
    return s;
}

class TexFetch : public ::testing::Test {
protected:
    // The tests compare psp_render_unsupported_texels with absolute numbers, so counts left by an
    // earlier test must go first. Clearing the palette makes an entry that a test did not plant
    // read as zero.
    void SetUp() override {
        kit::setup();
        psp_render_reset_pixels();
        std::memset(clut, 0, sizeof clut);
    }
    // Palette entries in the host CLUT copy, 16- or 32-bit.
    void clut16(uint32_t index, uint16_t value) { std::memcpy(clut + 2 * index, &value, 2); }
    // Shares its bytes with clut16: 32-bit entry n covers 16-bit entries 2n and 2n + 1. The index
    // is not checked, so it must stay below 256 here and below 512 in clut16.
    void clut32(uint32_t index, uint32_t value) { std::memcpy(clut + 4 * index, &value, 4); }
    // Holds 256 entries of 32 bits or 512 of 16 bits. Draw states point straight at it, so they
    // must not outlive the fixture.
    uint8_t clut[PSP_TEX_CLUT_BYTES];
};

// ---- colour expansion --------------------------------------------------------

struct ExpandCase {
    // The expected colour reads as 0xAABBGGRR: 0x001F in format 0 has its low five bits set and
    // becomes 0xFF0000FF, which is opaque red.
    uint32_t value, format, expected;
};

TEST_F(TexFetch, ColorExpandWidensEveryChannel) {
    // Widening repeats a channel's top bits below it, so full scale reaches 255: a 5-bit 16 gives
    // 128 | 4 = 0x84. In format 2 each nibble is doubled, so 0x1234 becomes 0x11223344. Format 1
    // turns its single alpha bit into 0 or 255. Formats 3, 7 and 11 come back unchanged.
    static const ExpandCase cases[] = {
        {0xFFFF, 0, 0xFFFFFFFF}, {0x0000, 0, 0xFF000000},
        {0x001F, 0, 0xFF0000FF}, {0x07E0, 0, 0xFF00FF00}, {0xF800, 0, 0xFFFF0000},
        {0x0001, 0, 0xFF000008}, {0x0010, 0, 0xFF000084}, // 5 bits: (x << 3) | (x >> 2)
        {0x0020, 0, 0xFF000400}, {0x0400, 0, 0xFF008200}, // 6 bits: (x << 2) | (x >> 4)
        {0x8000, 1, 0xFF000000}, {0x7FFF, 1, 0x00FFFFFF},
        {0x001F, 1, 0x000000FF}, {0x03E0, 1, 0x0000FF00}, {0x7C00, 1, 0x00FF0000},
        {0x8421, 1, 0xFF080808},
        {0x1234, 2, 0x11223344}, {0xF000, 2, 0xFF000000}, {0x0FFF, 2, 0x00FFFFFF},
        {0x1234, 3, 0x1234}, {0xABCD, 7, 0xABCD}, {0x89ABCDEF, 11, 0x89ABCDEF},
    };
    for (const ExpandCase& c : cases)
        EXPECT_EQ(psp_color_expand(c.value, c.format), c.expected)
            << std::hex << c.value << " format " << c.format;
}

// A row conversion gives each of the known pixels above wherever it lies
// in the row (its bulk steps and the pixels after them, from an address of
// any alignment), and every 16-bit value as the single-pixel expansion does;
// RGBA8888 rows are copied.
TEST_F(TexFetch, RowExpansionGivesEachPixelsExpansion) {
    // The format 7 case has no channels to widen: the row still reads 16-bit pixels and
    // zero-extends them, so 0xABCD stays 0xABCD.
    static const ExpandCase cases[] = {
        {0x001F, 0, 0xFF0000FF}, {0x07E0, 0, 0xFF00FF00}, {0xF800, 0, 0xFFFF0000}, {0x0010, 0, 0xFF000084},
        {0x0400, 0, 0xFF008200}, {0x8000, 1, 0xFF000000}, {0x7FFF, 1, 0x00FFFFFF}, {0x8421, 1, 0xFF080808},
        {0x1234, 2, 0x11223344}, {0xF000, 2, 0xFF000000}, {0xABCD, 7, 0xABCD},
    };
    for (const ExpandCase& c : cases) {
        // Lengths just below, at and above 8, plus 1 and 23, cover rows with no full group of
        // eight pixels, exactly one, and groups with a remainder.
        for (size_t n : {1u, 7u, 8u, 9u, 23u}) {
            // The extra leading byte lets the pixels start at an odd address, so a conversion that
            // needs aligned 16-bit loads would not pass unnoticed on strict hosts.
            std::vector<uint8_t> raw(2 * n + 1);
            // The one extra element keeps a marker that reveals a write beyond n pixels.
            std::vector<uint32_t> out(n + 1, 0xDEADBEEF);
            for (size_t i = 0; i < n; ++i) {
                // Guest pixels are little-endian, so the low byte goes first.
                raw[1 + 2 * i] = (uint8_t)c.value;
                raw[2 + 2 * i] = (uint8_t)(c.value >> 8);
            }
            psp_color_expand_row(raw.data() + 1, out.data(), n, c.format);
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(out[i], c.expected) << std::hex << c.value << " format " << c.format << " pixel " << i;
            EXPECT_EQ(out[n], 0xDEADBEEF) << "past the row";
        }
    }
    // Each element equals its own index, so the output position alone tells which 16-bit value was
    // converted.
    std::vector<uint16_t> every(65536);
    for (uint32_t v = 0; v < 65536; ++v) every[v] = (uint16_t)v;
    std::vector<uint32_t> out(65536);
    for (uint32_t format = 0; format < 3; ++format) {
        psp_color_expand_row(every.data(), out.data(), every.size(), format);
        for (uint32_t v = 0; v < 65536; ++v)
            ASSERT_EQ(out[v], psp_color_expand(v, format)) << std::hex << v << " format " << format;
    }
    // Format 3 has 32-bit source pixels, and the length still counts pixels: 3 means 12 bytes.
    const uint32_t rgba[3] = {0x89ABCDEF, 0x01234567, 0xFF00FF00};
    uint32_t copy[3] = {};
    psp_color_expand_row(rgba, copy, 3, 3);
    EXPECT_TRUE(std::equal(rgba, rgba + 3, copy));
}

// Packing a row keeps the top bits of each channel in the 16-bit formats
// (an alpha of 127 clears the RGBA5551 alpha bit, 128 sets it; RGB565 has
// none), in the bulk steps and after them; every 16-bit pixel comes back
// from its own expansion; RGBA8888 rows are copied.
TEST_F(TexFetch, RowPackingKeepsTheTopBitsOfEachChannel) {
    // Here the fields run the other way from ExpandCase: a 32-bit colour goes in and a 16-bit
    // pixel is expected.
    struct PackCase {
        uint32_t rgba, format, expected;
    };
    // Packing truncates and does not round. In format 0, 0x00000407 has red 7, which drops to 0,
    // and green 4, which becomes 1, giving 0x0020. In format 2, 0x0F in every channel packs to 0,
    // and 0x1F2E3D4C keeps its top nibbles as 0x1234.
    static const PackCase cases[] = {
        {0xFF0000FF, 0, 0x001F}, {0xFF00FF00, 0, 0x07E0}, {0x00FF0000, 0, 0xF800}, {0x00000407, 0, 0x0020},
        {0x00000008, 0, 0x0001}, {0x7F0000FF, 1, 0x001F}, {0x800000FF, 1, 0x801F}, {0x00FF0800, 1, 0x7C20},
        {0xF0F0F0F0, 2, 0xFFFF}, {0x1F2E3D4C, 2, 0x1234}, {0x0F0F0F0F, 2, 0x0000},
    };
    for (const PackCase& c : cases) {
        for (size_t n : {1u, 7u, 8u, 9u, 23u}) {
            std::vector<uint32_t> in(n, c.rgba);
            // One guard byte lies before the pixels and two after. Starting at offset 1 also makes
            // the destination address odd.
            std::vector<uint8_t> out(2 * n + 3, 0xA5);
            psp_color_pack_row(in.data(), out.data() + 1, n, c.format);
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(out[1 + 2 * i] | out[2 + 2 * i] << 8, c.expected)
                    << std::hex << c.rgba << " format " << c.format << " pixel " << i;
            EXPECT_EQ(out[0], 0xA5);
            EXPECT_EQ(out[2 * n + 1], 0xA5) << "past the row";
        }
    }
    std::vector<uint32_t> wide(65536);
    std::vector<uint16_t> back(65536);
    for (uint32_t format = 0; format < 3; ++format) {
        // The round trip is exact because expansion leaves the original bits at the top of each
        // channel, where packing takes them. A 5-bit 16 widens to 0x84, and 0x84 >> 3 is 16 again.
        for (uint32_t v = 0; v < 65536; ++v) wide[v] = psp_color_expand(v, format);
        psp_color_pack_row(wide.data(), back.data(), wide.size(), format);
        for (uint32_t v = 0; v < 65536; ++v) ASSERT_EQ(back[v], v) << std::hex << v << " format " << format;
    }
    const uint32_t rgba[3] = {0x89ABCDEF, 0x01234567, 0xFF00FF00};
    uint32_t copy[3] = {};
    psp_color_pack_row(rgba, copy, 3, 3);
    EXPECT_TRUE(std::equal(rgba, rgba + 3, copy));
}

// ---- uncompressed formats, linear layout -----------------------------------------

struct DirectCase {
    // Passed to SCOPED_TRACE so that a failure names the table row.
    const char* name;
    uint32_t format;
    uint32_t bufw;
    uint32_t offset; // where the texel under test lies
    // Bytes in guest memory order: 0x34, 0x12 form the 16-bit texel 0x1234.
    std::vector<uint8_t> bytes;
    int32_t u, v;
    uint32_t expected;
};

TEST_F(TexFetch, DirectFormatsReadAtTheLinearOffset) {
    // Offsets are v times the row size plus u times the texel size. The 565 case has rows of 16 *
    // 2 = 32 bytes, so texel (5, 3) lies at 3 * 32 + 5 * 2 = 106. The row size comes from the
    // buffer width even where the texture is only 8 texels wide.
    static const DirectCase cases[] = {
        {"565", 0, 16, 3 * 32 + 5 * 2, {0x1F, 0x00}, 5, 3, 0xFF0000FF},
        {"5551", 1, 16, 3 * 32 + 5 * 2, {0x00, 0x80}, 5, 3, 0xFF000000},
        {"4444", 2, 8, 2 * 16 + 1 * 2, {0x34, 0x12}, 1, 2, 0x11223344},
        {"8888 as stored", 3, 8, 7 * 32 + 6 * 4, {0x11, 0x22, 0x33, 0x44}, 6, 7, 0x44332211},
        // A buffer wider than the texture: rows are buffer-width apart.
        {"8888 wide buffer", 3, 32, 1 * 128 + 2 * 4, {0xAA, 0xBB, 0xCC, 0xDD}, 2, 1, 0xDDCCBBAA},
    };
    for (const DirectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first means that a fetch from a wrong offset sees zeros and not the bytes of
        // the previous case.
        kit::fill(kTex, 4096, 0);
        kit::plant(kTex + c.offset, c.bytes.data(), c.bytes.size());
        const GeDrawState s = tex_state(c.format, 8, 8, c.bufw);
        EXPECT_EQ(psp_tex_fetch(s, c.u, c.v), c.expected);
        // Texel (0, 0) was never planted, so it shows that the coordinates matter. A zero texel is
        // not always zero as a colour: format 0 has no alpha and expands it to opaque black.
        EXPECT_EQ(psp_tex_fetch(s, 0, 0), c.format == 3 ? 0u : psp_color_expand(0, c.format));
    }
    EXPECT_EQ(psp_render_unsupported_texels(), 0u);
}

TEST_F(TexFetch, PaletteFormatsReadTheirIndexWidth) {
    // The palette entries used here have distinct values, so the returned colour identifies the
    // index that was looked up.
    clut32(0x03, 0x03030303);
    clut32(0x04, 0x04040404);
    clut32(0x12, 0xA0A0A0A0);
    clut32(0x34, 0xB0B0B0B0);
    clut32(0x7F, 0xD0D0D0D0);
    struct Case {
        const char* name;
        uint32_t format, offset;
        std::vector<uint8_t> bytes;
        int32_t u, v;
        uint32_t shift;
        uint32_t expected;
    };
    // A 16x16 texture with a buffer width of 16 texels.
    const Case cases[] = {
        {"CLUT4 even u", 4, 2 * 8 + 3, {0x43}, 6, 2, 0, 0x03030303},
        {"CLUT4 odd u", 4, 2 * 8 + 3, {0x43}, 7, 2, 0, 0x04040404},
        {"CLUT8", 5, 1 * 16 + 9, {0x34}, 9, 1, 0, 0xB0B0B0B0},
        {"CLUT16 low byte", 6, 1 * 32 + 4, {0x12, 0x34}, 2, 1, 0, 0xA0A0A0A0},
        {"CLUT16 shifted", 6, 1 * 32 + 4, {0x12, 0x34}, 2, 1, 8, 0xB0B0B0B0},
        {"CLUT32 shifted", 7, 3 * 64 + 4, {0x00, 0x00, 0x00, 0x7F}, 1, 3, 24, 0xD0D0D0D0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::fill(kTex, 4096, 0);
        kit::plant(kTex + c.offset, c.bytes.data(), c.bytes.size());
        GeDrawState s = tex_state(c.format, 16, 16, 16);
        s.clut = clut;
        // Palette format 3 returns 32-bit entries as stored, so no expansion blurs which entry was
        // read.
        s.clut_format = 3;
        s.clut_shift = c.shift;
        EXPECT_EQ(psp_tex_fetch(s, c.u, c.v), c.expected);
    }
}

TEST_F(TexFetch, Clut4TakesTheLowNibbleForEvenAndTheHighForOddU) {
    clut32(0x3, 0x33333333);
    clut32(0xA, 0xAAAAAAAA);
    // Both fetches read this one byte, and only the parity of u picks the nibble.
    kit::plant8(kTex, {0xA3});
    GeDrawState s = tex_state(4, 16, 16, 16);
    s.clut = clut;
    s.clut_format = 3;
    EXPECT_EQ(psp_tex_fetch(s, 0, 0), 0x33333333u);
    EXPECT_EQ(psp_tex_fetch(s, 1, 0), 0xAAAAAAAAu);
}

// ---- coordinates -----------------------------------------------------------------

TEST_F(TexFetch, CoordinatesWrapOrClampPerAxis) {
    // One RGBA8888 row and column whose texels hold their own coordinate.
    for (uint32_t i = 0; i < 16; ++i) {
        // The row and the column meet at texel (0, 0), where both writes store 0xFF000000. Texels
        // off these two lines are not planted, so a case must resolve to u = 0 or v = 0.
        kit::plant32(kTex + i * 4, {0xFF000000u | i});
        kit::plant32(kTex + i * 16 * 4, {0xFF000000u | (i << 8)});
    }
    struct Case {
        uint32_t clamp_u, clamp_v;
        int32_t u, v;
        uint32_t expected;
    };
    // Wrapping keeps the coordinate modulo 16: -1 becomes 15 and 37 becomes 5. Clamping limits it
    // to 0..15, so 20 becomes 15. The extreme values check that no step overflows: INT32_MIN is a
    // multiple of 16 and wraps to 0, while INT32_MAX clamps to 15.
    static const Case cases[] = {
        {0, 0, -1, 0, 0xFF00000F}, {0, 0, 16, 0, 0xFF000000}, {0, 0, 37, 0, 0xFF000005},
        {1, 0, -1, 0, 0xFF000000}, {1, 0, 20, 0, 0xFF00000F}, {1, 0, 9, 0, 0xFF000009},
        {0, 0, 0, -1, 0xFF000F00}, {0, 0, 0, 17, 0xFF000100},
        {0, 1, 0, -7, 0xFF000000}, {0, 1, 0, 99, 0xFF000F00},
        {1, 1, -100, -100, 0xFF000000},
        {0, 0, INT32_MIN, 0, 0xFF000000}, {1, 0, INT32_MAX, 0, 0xFF00000F},
    };
    for (const Case& c : cases) {
        GeDrawState s = tex_state(3, 16, 16, 16);
        s.clamp_u = c.clamp_u;
        s.clamp_v = c.clamp_v;
        EXPECT_EQ(psp_tex_fetch(s, c.u, c.v), c.expected)
            << "clamp " << c.clamp_u << c.clamp_v << " at " << c.u << "," << c.v;
    }
}

// ---- refusals ------------------------------------------------------------------

TEST_F(TexFetch, BadFormatOrSizeGivesMagentaAndCountsEachCall) {
    struct Case {
        const char* name;
        uint32_t format, w, h, bufw;
    };
    // Widths with the top bit set count as negative and are refused like zero. Format 11 is
    // refused as a texture format although psp_color_expand passes such values through.
    static const Case cases[] = {
        {"format 11", 11, 16, 16, 16}, {"format 15", 15, 16, 16, 16},
        {"width 0", 3, 0, 16, 16},     {"height 0", 3, 16, 0, 16},
        {"buffer width 0", 0, 16, 16, 0}, {"negative width", 3, 0x80000000u, 16, 16},
        {"negative buffer width", 8, 16, 16, 0xFFFFFFF0u},
    };
    // Nonzero memory keeps an ordinary read distinct from both the refusal colour and empty
    // memory.
    kit::fill(kTex, 1024, 0x5A);
    uint64_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GeDrawState s = tex_state(c.format, c.w, c.h, c.bufw);
        EXPECT_EQ(psp_tex_fetch(s, 0, 0), PSP_TEX_BAD_TEXEL);
        EXPECT_EQ(psp_tex_fetch(s, 3, 1), PSP_TEX_BAD_TEXEL);
        // The count goes up once per refused fetch, not once per draw state, and it runs on across
        // the cases.
        expected += 2;
        EXPECT_EQ(psp_render_unsupported_texels(), expected);
    }
}

TEST_F(TexFetch, TexelsOutsideGuestMemoryReadAsZero) {
    struct Case {
        const char* name;
        uint32_t format, addr;
        int32_t u, v;
    };
    // Guest RAM ends at 0x0C000000, so the word at 0x0BFFFFFE is only half inside and reads as
    // zero as a whole. The DXT5 block of 16 bytes at 0x0BFFFFF8 likewise has just 8 bytes inside.
    static const Case cases[] = {
        {"unmapped 8888", 3, 0x20000000, 5, 5},
        {"word across the end of RAM", 3, 0x0BFFFFFE, 0, 0},
        {"palette index past RAM", 5, 0x0BFFFFF0, 15, 15},
        {"DXT5 block across the end of RAM", 10, 0x0BFFFFF8, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeDrawState s = tex_state(c.format, 256, 256, 0xFFFF, c.addr);
        s.clut = clut;
        // Alpha is left out because the palette case keeps clut_format 0: its failed index read
        // selects entry 0, and that zero entry expands to opaque black.
        EXPECT_EQ(psp_tex_fetch(s, c.u, c.v) & 0x00FFFFFFu, 0u);
    }
    // An unreadable address does not count as an unsupported texel; only a refused format or size
    // does.
    EXPECT_EQ(psp_render_unsupported_texels(), 0u);
}

// ---- swizzled layout ------------------------------------------------------------

TEST_F(TexFetch, SwizzledTexelsLieInSixteenByEightBlocks) {
    struct Case {
        const char* name;
        uint32_t format, bufw;
        int32_t u, v;
        uint32_t offset;
        uint32_t expected; // from the bytes 5E 5E 5E 5E at the offset
    };
    static const Case cases[] = {
        // 64 bits per row: one block per row of blocks.
        {"CLUT8 narrow", 5, 8, 3, 9, 1 * 128 + 1 * 16 + 3, 0x5E5E5E5E},
        {"CLUT8 second block", 5, 64, 21, 2, 1 * 128 + 2 * 16 + 5, 0x5E5E5E5E},
        {"CLUT8 second block row", 5, 64, 21, 10, (1 * 4 + 1) * 128 + 2 * 16 + 5, 0x5E5E5E5E},
        {"CLUT4 odd u", 4, 64, 35, 3, 1 * 128 + 3 * 16 + 1, 0x05050505},
        {"565", 0, 16, 9, 10, (1 * 2 + 1) * 128 + 2 * 16 + 2, 0xFF5ACBF7},
        {"8888", 3, 8, 5, 6, 1 * 128 + 6 * 16 + 4, 0x5E5E5E5E},
        {"CLUT32", 7, 16, 13, 17, (2 * 4 + 3) * 128 + 1 * 16 + 4, 0x5E5E5E5E},
    };
    clut32(0x5E, 0x5E5E5E5E);
    // The CLUT4 case has an odd u, so it takes the high nibble of 0x5E and needs entry 5.
    clut32(0x05, 0x05050505);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::fill(kTex, 8192, 0);
        // Only the texel's own bytes, so a read one byte off sees zeros.
        const std::vector<uint8_t> texel(PSP_TEX_BPP[c.format] > 8 ? PSP_TEX_BPP[c.format] / 8 : 1, 0x5E);
        // Planting the texel's full width and nothing more makes the test sensitive to the exact
        // offset.
        kit::plant(kTex + c.offset, texel.data(), texel.size());
        GeDrawState s = tex_state(c.format, 64, 64, c.bufw);
        s.swizzled = 1;
        s.clut = clut;
        s.clut_format = 3;
        EXPECT_EQ(psp_tex_fetch(s, c.u, c.v), c.expected);
        // The linear layout puts the same texel elsewhere.
        s.swizzled = 0;
        // Memory at the linear offset is still zero, so a fetch that ignored the swizzled flag
        // would fail one of the two checks.
        EXPECT_NE(psp_tex_fetch(s, c.u, c.v), c.expected);
    }
}

// ---- palette lookup ---------------------------------------------------------------

TEST_F(TexFetch, ClutEntryAppliesShiftMaskAndStart) {
    // Entry i holds i in both its top and its low byte, so 0x42 reads as 0x42000042 and the result
    // names its own index.
    for (uint32_t i = 0; i < 256; ++i) clut32(i, 0x01000000u * (i & 0xFF) + i);
    struct Case {
        const char* name;
        uint32_t shift, mask, start, raw;
        uint32_t entry; // the 32-bit entry expected, or ~0u for 0
    };
    // The index is the raw value shifted, then masked, then ORed with start * 16. With raw 0x42,
    // mask 0x0F and start 3 this is 0x02 | 0x30 = 0x32. Start 16 gives 0x100 | 0x01 = 257, beyond
    // the 256 entries, and reads as 0. A shift of 36 acts as 4.
    static const Case cases[] = {
        {"plain", 0, 0xFF, 0, 0x42, 0x42},
        {"mask", 0, 0x0F, 0, 0x42, 0x02},
        {"shift", 4, 0xFF, 0, 0x420, 0x42},
        {"shift is taken mod 32", 36, 0xFF, 0, 0x420, 0x42},
        {"start ORs in units of 16", 0, 0x0F, 3, 0x42, 0x32},
        {"start beyond 32-bit entries", 0, 0xFF, 16, 0x01, ~0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeDrawState s = tex_state(5, 16, 16, 16);
        s.clut = clut;
        s.clut_format = 3;
        s.clut_shift = c.shift;
        s.clut_mask = c.mask;
        s.clut_start = c.start;
        // The ~0u marker stands for an index outside the palette; otherwise this repeats the fill
        // formula above.
        const uint32_t expected = c.entry == ~0u ? 0u : 0x01000000u * c.entry + c.entry;
        EXPECT_EQ(psp_tex_clut_entry(s, c.raw), expected);
    }
}

TEST_F(TexFetch, SixteenBitClutsExpandInTheClutFormat) {
    clut16(0x07, 0xF800);
    clut16(0x1FF, 0x8001);
    clut16(0x100, 0x4321);
    struct Case {
        uint32_t format, start, raw, expected;
    };
    // Start 31 with raw 0xFF gives 0x1F0 | 0xFF = 0x1FF, and addition would overrun the palette.
    // Entry 7 is read in two formats to show that clut_format decides the result: 0xF800 has blue
    // 31 in format 0, but blue 30 and a set alpha bit in format 1, hence 0xFF against 0xF7.
    static const Case cases[] = {
        {0, 0, 0x07, 0xFFFF0000},
        {1, 31, 0xFF, 0xFF000008}, // the last of 512 entries
        {2, 16, 0x00, 0x44332211},
        {1, 0, 0x07, 0xFFF70000},
    };
    for (const Case& c : cases) {
        GeDrawState s = tex_state(5, 16, 16, 16);
        s.clut = clut;
        s.clut_format = c.format;
        s.clut_start = c.start;
        EXPECT_EQ(psp_tex_clut_entry(s, c.raw), c.expected) << "format " << c.format;
    }
}

TEST_F(TexFetch, NullOrOverrunClutReadsTransparentBlack) {
    // Entry 0 is white, so an out-of-range index that wrapped round to it would show up as a
    // nonzero result.
    clut32(0, 0xFFFFFFFF);
    GeDrawState s = tex_state(5, 16, 16, 16);
    s.clut = nullptr;
    // A null palette gives a plain 0 and not an expanded zero, which in clut_format 0 would be
    // opaque black.
    EXPECT_EQ(psp_tex_clut_entry(s, 0), 0u);
    kit::plant8(kTex, {0});
    EXPECT_EQ(psp_tex_fetch(s, 0, 0), 0u);
    // Values a copied draw state might hold but no GE command produces.
    s.clut = clut;
    s.clut_format = 3;
    // With the usual mask of 255, index 256 would fold back to entry 0 and never reach the bounds
    // check.
    s.clut_mask = 0xFFFFFFFF;
    EXPECT_EQ(psp_tex_clut_entry(s, 256), 0u);
    s.clut_format = 1;
    // The limit depends on the entry size: 512 * 2 and 256 * 4 are both exactly the end of the
    // palette.
    EXPECT_EQ(psp_tex_clut_entry(s, 512), 0u);
    // Index 511 is in range and reads 0 because that entry was left clear; its alpha bit is 0 in
    // format 1. Entry 0 below is the low half of the white 32-bit entry.
    EXPECT_EQ(psp_tex_clut_entry(s, 511), 0u);
    EXPECT_EQ(psp_tex_clut_entry(s, 0), 0xFFFFFFFFu);
}

// ---- DXT -----------------------------------------------------------------------

// One DXT block: index word, two RGB565 end points (R high), then 8 bytes of
// alpha for DXT3/5.
void plant_dxt(uint32_t at, uint32_t codes, uint16_t c0, uint16_t c1) {
    // The codes come before the end points, the reverse of the usual desktop DXT order. This
    // overload writes 8 bytes, a full DXT1 block, and leaves the alpha half of a larger block
    // untouched.
    kit::plant32(at, {codes});
    kit::plant16(at + 4, {c0, c1});
}
// The alpha word is copied in host byte order, so bit 0 lands in byte 8 of the block on a
// little-endian host.
void plant_dxt(uint32_t at, uint32_t codes, uint16_t c0, uint16_t c1, uint64_t alpha) {
    plant_dxt(at, codes, c0, c1);
    kit::plant(at + 8, &alpha, 8);
}

// Texel i of a 4x4 block gets colour code codes[i].
uint32_t colour_codes(std::initializer_list<uint32_t> codes) {
    uint32_t w = 0, i = 0;
    // The first code takes the lowest two bits: {0, 1, 2, 3} gives 0xE4. Codes must be 0 to 3 and
    // at most 16 fit; omitted ones stay 0.
    for (uint32_t c : codes) w |= c << (2 * i++);
    return w;
}

TEST_F(TexFetch, DxtColourCodesFollowTheEndPointOrder) {
    const uint32_t codes = colour_codes({0, 1, 2, 3});
    // End points hold red in the high bits, opposite to format 0 texels, where 0xF800 is blue. As
    // numbers, kRed is greater than kBlue, which selects the DXT1 mode.
    constexpr uint16_t kRed = 0xF800, kBlue = 0x001F;
    struct Case {
        const char* name;
        uint32_t format;
        uint16_t c0, c1;
        uint32_t expected[4];
    };
    // When c0 > c1, code 2 is (2 * c0 + c1) / 3: red 170 and blue 85 give 0xFF5500AA. Otherwise
    // DXT1 makes code 2 the truncated average, 255 / 2 = 127, and code 3 fully transparent black.
    // DXT3 and DXT5 ignore the order and take alpha from their own field, here 0.
    static const Case cases[] = {
        {"DXT1 c0 > c1: two-thirds mixes", 8, kRed, kBlue,
         {0xFF0000FF, 0xFFFF0000, 0xFF5500AA, 0xFFAA0055}},
        {"DXT1 c0 < c1: average and transparent", 8, kBlue, kRed,
         {0xFFFF0000, 0xFF0000FF, 0xFF7F007F, 0x00000000}},
        {"DXT1 c0 == c1 counts as not greater", 8, kRed, kRed,
         {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0x00000000}},
        {"DXT3 always mixes in thirds", 9, kBlue, kRed,
         {0x00FF0000, 0x000000FF, 0x00AA0055, 0x005500AA}},
        {"DXT5 always mixes in thirds", 10, kBlue, kRed,
         {0x00FF0000, 0x000000FF, 0x00AA0055, 0x005500AA}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::fill(kTex, 256, 0);
        // Alpha all zero: DXT3 rows of 0, DXT5 codes 0 with a0 = 0.
        plant_dxt(kTex, codes, c.c0, c.c1);
        const GeDrawState s = tex_state(c.format, 4, 4, 4);
        for (int32_t u = 0; u < 4; ++u) EXPECT_EQ(psp_tex_fetch(s, u, 0), c.expected[u]) << "code " << u;
    }
}

TEST_F(TexFetch, DxtBlocksAreAddressedByBlockRowAndColumn) {
    // 8x8 texels with a buffer width of 8: two blocks per row of blocks.
    struct Case {
        uint32_t format, block_size;
    };
    // DXT1 blocks have no alpha field and take 8 bytes; the other two take 16, so a wrong stride
    // would land in another block or in zeros.
    static const Case cases[] = {{8, 8}, {9, 16}, {10, 16}};
    for (const Case& c : cases) {
        kit::fill(kTex, 256, 0);
        for (uint32_t b = 0; b < 4; ++b) {
            // Block b is coloured by green level b; texel code 0 everywhere.
            plant_dxt(kTex + b * c.block_size, 0, (uint16_t)(b << 5), 0);
        }
        GeDrawState s = tex_state(c.format, 8, 8, 8);
        s.swizzled = 1; // no effect on block formats
        // One texel from each block, in block order: the block number is (v / 4) * 2 + u / 4, so
        // (3, 6) lies in block 2.
        const int32_t probes[4][2] = {{1, 2}, {5, 0}, {3, 6}, {7, 7}};
        for (uint32_t b = 0; b < 4; ++b) {
            const uint32_t got = psp_tex_fetch(s, probes[b][0], probes[b][1]);
            // Only green is compared, because alpha is 255 for DXT1 and 0 for the others. Block b
            // has 6-bit green b, so block 3 expects 12.
            EXPECT_EQ((got >> 8) & 0xFF, (b << 2) | (b >> 4)) << "format " << c.format << " block " << b;
        }
    }
}

TEST_F(TexFetch, Dxt3AlphaComesFromFourBitRows) {
    // Row r at bytes 8 + 2r; texel u takes bits 4u..4u+3.
    const uint64_t rows = 0x0000FA50F000000Full; // row 0: 0x000F, row 1: 0xF000, row 2: 0xFA50
    kit::fill(kTex, 64, 0);
    // Two white end points hold the colour constant, which leaves alpha as the only thing that
    // varies.
    plant_dxt(kTex, 0, 0xFFFF, 0xFFFF, rows);
    const GeDrawState s = tex_state(9, 4, 4, 4);
    struct Case {
        int32_t u, v;
        uint32_t alpha;
    };
    // A 4-bit alpha is widened by repeating it, which equals a * 17. Row 2 is 0xFA50, so texel 1
    // has 5 and gives 85, and texel 2 has 0xA and gives 170.
    static const Case cases[] = {{0, 0, 255}, {1, 0, 0},   {3, 1, 255}, {0, 1, 0},
                                 {0, 2, 0},   {1, 2, 85},  {2, 2, 170}, {3, 2, 255},
                                 {2, 3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(psp_tex_fetch(s, c.u, c.v), (c.alpha << 24) | 0xFFFFFF) << c.u << "," << c.v;
}

TEST_F(TexFetch, Dxt5AlphaInterpolatesInSevenOrFiveSteps) {
    // Texel i gets alpha code i mod 8 in the 48-bit field (bytes 8-13).
    uint64_t field = 0;
    // Sixteen 3-bit codes fill exactly 48 bits. Some straddle a byte boundary, such as texel 2 in
    // bits 6 to 8, so the field has to be read as one number.
    for (uint32_t i = 0; i < 16; ++i) field |= (uint64_t)(i % 8) << (3 * i);
    struct Case {
        const char* name;
        uint8_t a0, a1;
        uint32_t expected[8];
    };
    // With a0 > a1, codes 2 to 7 mix in sevenths, truncated: code 2 is (6 * 200 + 100) / 7 = 185.
    // Otherwise codes 2 to 5 mix in fifths, with code 2 at (4 * 100 + 200) / 5 = 120, and codes 6
    // and 7 are fixed at 0 and 255. Equal end points use the second mode.
    static const Case cases[] = {
        {"a0 > a1", 200, 100, {200, 100, 185, 171, 157, 142, 128, 114}},
        {"a0 <= a1", 100, 200, {100, 200, 120, 140, 160, 180, 0, 255}},
        {"a0 == a1", 77, 77, {77, 77, 77, 77, 77, 77, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::fill(kTex, 64, 0);
        // The end points follow the codes, at bytes 14 and 15 of the block.
        const uint64_t alpha = field | ((uint64_t)c.a0 << 48) | ((uint64_t)c.a1 << 56);
        plant_dxt(kTex, 0, 0x07E0, 0, alpha);
        const GeDrawState s = tex_state(10, 4, 4, 4);
        // Running through 16 texels uses each code twice, so the upper 24 bits of the field are
        // checked as well as the lower.
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t got = psp_tex_fetch(s, (int32_t)(i % 4), (int32_t)(i / 4));
            EXPECT_EQ(got, (c.expected[i % 8] << 24) | 0x0000FF00) << "texel " << i;
        }
    }
}

} // namespace
