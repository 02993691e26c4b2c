// Texel fetch for every GE texture format, the palette lookup and the
// expansion of 16-bit pixels to RGBA8.
//
// RGBA8 everywhere in the graphics code: R in bits 0-7, G in 8-15, B in
// 16-23, A in 24-31 (bytes R, G, B, A in memory).
//
// The fetch keeps no state: every call reads guest memory and the texture
// fields of the draw state afresh, so callers may hand it any GeDrawState
// (the interpreter's live one or a copy taken at draw time).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct GeDrawState; // graphics/ge.h

// GE texture pixel formats.
enum PspTexFormat : uint32_t {
    PSP_TEX_RGB565 = 0,
    PSP_TEX_RGBA5551 = 1,
    PSP_TEX_RGBA4444 = 2,
    PSP_TEX_RGBA8888 = 3,
    PSP_TEX_CLUT4 = 4,
    PSP_TEX_CLUT8 = 5,
    PSP_TEX_CLUT16 = 6,
    PSP_TEX_CLUT32 = 7,
    PSP_TEX_DXT1 = 8,
    PSP_TEX_DXT3 = 9,
    PSP_TEX_DXT5 = 10,
};
constexpr uint32_t PSP_TEX_FORMAT_COUNT = 11;

// Bits per texel of each texture format (DXT: the share of its 4x4 block).
inline constexpr uint8_t PSP_TEX_BPP[PSP_TEX_FORMAT_COUNT] = {16, 16, 16, 32, 4, 8, 16, 32, 4, 8, 8};

// What an undecodable texture (bad format or size) reads as: opaque magenta.
constexpr uint32_t PSP_TEX_BAD_TEXEL = 0xFFFF00FFu;

// Size of the host CLUT copy that GeDrawState points at: 256 32-bit or 512
// 16-bit entries.
constexpr uint32_t PSP_TEX_CLUT_BYTES = 1024;

// A 16-bit pixel of format 0 (RGB565), 1 (RGBA5551) or 2 (RGBA4444) as
// RGBA8; any other format number returns the value unchanged. Shared with
// everything that reads 16-bit frame buffers.
uint32_t psp_color_expand(uint32_t value, uint32_t format);

// A row of n frame-buffer pixels of format `format` at src as RGBA8 at dst:
// format 3 is RGBA8 already and copied; every other format number means
// 16-bit pixels, each becoming psp_color_expand of it (so formats above 3
// keep their 16-bit value). src needs no alignment. The one conversion of
// every reader of guest frame buffers (the display's publication, the
// Vulkan frame-buffer upload).
void psp_color_expand_row(const void* src, uint32_t* dst, size_t n, uint32_t format);

// The other way: a row of n RGBA8 pixels at src as the frame buffer of
// format `format` stores them at dst (no alignment needed). The 16-bit
// formats 0-2 keep the top bits of each channel (RGB565 drops alpha);
// every other format number stores the RGBA8 pixels unchanged.
void psp_color_pack_row(const uint32_t* src, void* dst, size_t n, uint32_t format);

namespace psp_color_detail {

// Channel placement of a 16-bit pixel: start bit and width of R, G, B, A.
// A width of 0 means the pixel has no alpha and reads as opaque.
struct Layout16 {
    uint8_t shift[4];
    uint8_t bits[4];
};

// Rows 0-2 are the GE's 16-bit texture and frame-buffer formats; row 3 is
// the end-point colour of the DXT blocks, which stores R in the high bits.
constexpr uint32_t LAYOUT_DXT_ENDPOINT = 3;
inline constexpr Layout16 LAYOUT16[4] = {
    {{0, 5, 11, 0}, {5, 6, 5, 0}},  // RGB565
    {{0, 5, 10, 15}, {5, 5, 5, 1}}, // RGBA5551
    {{0, 4, 8, 12}, {4, 4, 4, 4}},  // RGBA4444
    {{11, 5, 0, 0}, {5, 6, 5, 0}},  // DXT end point
};

// Replicating the top bits into the low ones maps the field's maximum to
// 255 exactly: (x << 3) | (x >> 2) for 5 bits, (x << 2) | (x >> 4) for 6,
// x * 17 for 4.
constexpr uint32_t widen(uint32_t x, uint32_t bits) {
    if (bits == 0) return 255u;
    if (bits == 1) return x ? 255u : 0u;
    return (x << (8 - bits)) | (x >> (2 * bits - 8));
}

// One channel of layout L, its field's place and width constants where it
// is compiled.
template <uint32_t L, uint32_t C>
constexpr uint32_t expand_channel(uint32_t value) {
    constexpr uint32_t shift = LAYOUT16[L].shift[C], bits = LAYOUT16[L].bits[C];
    return widen((value >> shift) & ((1u << bits) - 1u), bits) << (8 * C);
}

template <uint32_t L>
constexpr uint32_t expand16(uint32_t value) {
    return expand_channel<L, 0>(value) | expand_channel<L, 1>(value) | expand_channel<L, 2>(value) |
           expand_channel<L, 3>(value);
}

// Per 16-bit format: bits dropped from each 8-bit channel when packing and
// where the rest lands. RGB565 drops alpha entirely (all eight bits).
struct Pack16 {
    uint8_t drop[4];
    uint8_t pos[4];
};
inline constexpr Pack16 PACK16[3] = {
    {{3, 2, 3, 8}, {0, 5, 11, 0}},  // RGB565
    {{3, 3, 3, 7}, {0, 5, 10, 15}}, // RGBA5551
    {{4, 4, 4, 4}, {0, 4, 8, 12}},  // RGBA4444
};

template <uint32_t F, uint32_t C>
constexpr uint32_t pack_channel(uint32_t rgba) {
    constexpr uint32_t drop = PACK16[F].drop[C], pos = PACK16[F].pos[C];
    return (((rgba >> (8 * C)) & 0xFFu) >> drop) << pos;
}

} // namespace psp_color_detail

// An RGBA8 colour as a 16-bit pixel of format 0, 1 or 2, each channel
// truncated to its top bits.
template <uint32_t Format>
constexpr uint32_t psp_color_pack_as(uint32_t rgba) {
    static_assert(Format < 3, "a 16-bit format");
    using namespace psp_color_detail;
    return (pack_channel<Format, 0>(rgba) | pack_channel<Format, 1>(rgba) | pack_channel<Format, 2>(rgba) |
            pack_channel<Format, 3>(rgba)) &
           0xFFFFu;
}

// psp_color_expand with the format (0, 1 or 2) fixed where it is compiled,
// for loops over the pixels of one format.
template <uint32_t Format>
constexpr uint32_t psp_color_expand_as(uint32_t value) {
    static_assert(Format < 3, "a 16-bit format");
    return psp_color_detail::expand16<Format>(value);
}

#if defined(__SSE2__)
namespace psp_color_detail {

// One channel of eight 16-bit pixels of layout L, widened to 8 bits in
// each 16-bit lane. A field of 4 to 6 bits times 1 + 2^bits is the field
// twice side by side, so shifting that right keeps the widening's top bits
// and its repeat of the field's top bits.
template <uint32_t L, uint32_t C>
inline __m128i expand_channel8(__m128i v) {
    constexpr int shift = LAYOUT16[L].shift[C], bits = LAYOUT16[L].bits[C];
    if constexpr (bits == 0) {
        return _mm_set1_epi16(0xFF);
    } else if constexpr (bits == 1) {
        return _mm_and_si128(_mm_srai_epi16(_mm_slli_epi16(v, 15 - shift), 15), _mm_set1_epi16(0xFF));
    } else {
        static_assert(bits >= 4 && bits <= 6, "the widening below needs 4 to 6 bits");
        const __m128i field = _mm_and_si128(_mm_srli_epi16(v, shift), _mm_set1_epi16((1 << bits) - 1));
        return _mm_srli_epi16(_mm_mullo_epi16(field, _mm_set1_epi16(1 + (1 << bits))), 2 * bits - 8);
    }
}

template <uint32_t F, uint32_t C>
inline __m128i pack_channel4(__m128i rgba) {
    constexpr int drop = PACK16[F].drop[C], pos = PACK16[F].pos[C];
    if constexpr (drop >= 8) {
        return _mm_setzero_si128();
    } else {
        const __m128i field = _mm_and_si128(_mm_srli_epi32(rgba, 8 * C + drop), _mm_set1_epi32(0xFF >> drop));
        return _mm_slli_epi32(field, pos);
    }
}

} // namespace psp_color_detail

// psp_color_pack_as on four pixels at once: each 32-bit lane's colour
// becomes its 16-bit pixel, in the low half of the lane.
template <uint32_t Format>
inline __m128i psp_color_pack4_as(__m128i rgba) {
    static_assert(Format < 3, "a 16-bit format");
    using namespace psp_color_detail;
    return _mm_or_si128(_mm_or_si128(pack_channel4<Format, 0>(rgba), pack_channel4<Format, 1>(rgba)),
                        _mm_or_si128(pack_channel4<Format, 2>(rgba), pack_channel4<Format, 3>(rgba)));
}

// Eight 16-bit values, each in the low half of a 32-bit lane of lo (the
// first four) and hi, side by side in one vector.
inline __m128i psp_pack_lanes16(__m128i lo, __m128i hi) {
    // Sign-extended first, so the saturating pack keeps every value.
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(lo, 16), 16), _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16));
}

// psp_color_expand_as on eight 16-bit pixels at once: the colours of the
// first four into *lo and of the other four into *hi.
template <uint32_t Format>
inline void psp_color_expand8_as(__m128i v, __m128i* lo, __m128i* hi) {
    static_assert(Format < 3, "a 16-bit format");
    using namespace psp_color_detail;
    const __m128i rg = _mm_or_si128(expand_channel8<Format, 0>(v), _mm_slli_epi16(expand_channel8<Format, 1>(v), 8));
    const __m128i ba = _mm_or_si128(expand_channel8<Format, 2>(v), _mm_slli_epi16(expand_channel8<Format, 3>(v), 8));
    *lo = _mm_unpacklo_epi16(rg, ba);
    *hi = _mm_unpackhi_epi16(rg, ba);
}
#endif

// The texel at integer coordinates (u, v) of the state's level-0 texture as
// RGBA8. u and v may lie outside the texture: they wrap or clamp as the
// state's clamp flags say. A bad format (> 10) or a width, height or buffer
// width below 1 counts one bad texel (psp_render_unsupported_texels) and
// returns PSP_TEX_BAD_TEXEL. Texels outside guest memory read as 0.
uint32_t psp_tex_fetch(const GeDrawState& state, int32_t u, int32_t v);

// The palette colour for a raw index read from a texel, through the state's
// CLUT pointer, format, shift, mask and start; 0 for a null CLUT or an
// index beyond the 1024-byte table.
uint32_t psp_tex_clut_entry(const GeDrawState& state, uint32_t raw);
