// Texel fetch: one texel of any GE texture format as RGBA8, straight from
// guest memory on every call.
#include "graphics/texture_fetch.h"

#include "graphics/ge.h"
#include "graphics/render.h"
#include "runtime/guest.h"

#include <cstring>

namespace {

using psp_color_detail::expand16;
using psp_color_detail::LAYOUT_DXT_ENDPOINT;

inline uint32_t channel(uint32_t rgba, uint32_t c) { return (rgba >> (8 * c)) & 0xFFu; }

// Texel coordinate inside [0, size): clamped to the edge, or wrapped by the
// power-of-two mask (which also folds negative values).
inline uint32_t texel_coord(int32_t t, int32_t size, uint32_t clamp) {
    // Wrapping relies on the caller having rejected sizes below 1. With size 64, t = -1 gives 63
    // and t = 70 gives 6.
    if (clamp) {
        if (t < 0) return 0;
        if (t > size - 1) return (uint32_t)(size - 1);
        return (uint32_t)t;
    }
    return (uint32_t)t & (uint32_t)(size - 1);
}

// Byte offset of texel (u, v) for the uncompressed formats; all arithmetic
// wraps at 32 bits as the GE's address arithmetic does.
inline uint32_t texel_offset(const GeDrawState& s, uint32_t u, uint32_t v, uint32_t bpp) {
    // Multiplying by bpp before dividing by 8 keeps 4-bit texels right: u = 5 lands in byte 2,
    // which it shares with u = 4.
    if (!s.swizzled) return v * (s.tex_bufw * bpp / 8) + (u * bpp / 8);
    // A swizzled texture is stored as blocks of 16 bytes by 8 rows, 128 bytes each. With 32 bpp, a
    // buffer width of 64, u = 5 and v = 9, there are 16 blocks per row, block column 1 and byte 4,
    // so the offset is (16 + 1) * 128 + 16 + 4 = 2196.
    const uint32_t row_bits = s.tex_bufw * bpp;
    // At least one block per row, or a buffer narrower than 16 bytes would put every row of blocks
    // at the same offset.
    const uint32_t blocks_per_row = (row_bits > 128 ? row_bits : 128) / 128;
    const uint32_t block_col = (u * bpp) / 128;
    const uint32_t byte_in_row = (u * bpp / 8) % 16;
    return ((v / 8) * blocks_per_row + block_col) * 128 + (v % 8) * 16 + byte_in_row;
}

// Colour of one texel of a DXT block at `block`; DXT3 and DXT5 replace the
// alpha afterwards.
uint32_t dxt_colour(uint32_t block, uint32_t i, bool dxt1) {
    // The 2-bit selectors fill the block's first four bytes, texel 0 in the lowest bits, and the
    // end points follow them.
    const uint32_t code = (psp_read32(block) >> (2 * i)) & 3u;
    const uint32_t raw0 = psp_read16(block + 4);
    const uint32_t raw1 = psp_read16(block + 6);
    const uint32_t c0 = expand16<LAYOUT_DXT_ENDPOINT>(raw0);
    const uint32_t c1 = expand16<LAYOUT_DXT_ENDPOINT>(raw1);
    if (code == 0) return c0;
    if (code == 1) return c1;
    // The raw 16-bit end points are compared, not the expanded colours. Only DXT1 can switch to
    // three colours, where code 3 is transparent black.
    const bool four_colour = raw0 > raw1 || !dxt1;
    if (!four_colour && code == 3) return 0;
    uint32_t out = 0xFF000000u;
    for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t a = channel(c0, c), b = channel(c1, c);
        uint32_t mix;
        // Divisions truncate: for channels 255 and 0 the midpoint is 127, and the four-colour
        // mixes are 170 for code 2 and 85 for code 3.
        if (!four_colour) mix = (a + b) / 2;
        else if (code == 2) mix = (2 * a + b) / 3;
        else mix = (a + 2 * b) / 3;
        out |= mix << (8 * c);
    }
    return out;
}

uint32_t dxt5_alpha(uint32_t block, uint32_t i) {
    // Sixteen 3-bit codes make a 48-bit field, low 32 bits at byte 8 and high 16 at byte 12. It
    // needs 64-bit arithmetic because texel 15 starts at bit 45.
    const uint64_t field = ((uint64_t)psp_read16(block + 12) << 32) | psp_read32(block + 8);
    const uint32_t k = (uint32_t)(field >> (3 * i)) & 7u;
    const uint32_t a0 = psp_read8(block + 14);
    const uint32_t a1 = psp_read8(block + 15);
    if (k == 0) return a0;
    if (k == 1) return a1;
    // Six steps between the end points: a0 = 200 and a1 = 60 give 180 for k = 2 and 80 for k = 7.
    if (a0 > a1) return ((8 - k) * a0 + (k - 1) * a1) / 7;
    if (k == 6) return 0;
    if (k == 7) return 255;
    // Only k from 2 to 5 gets here, so 6 - k stays positive: a0 = 50 and a1 = 100 give 60 for k =
    // 2.
    return ((6 - k) * a0 + (k - 1) * a1) / 5;
}

uint32_t fetch_dxt(const GeDrawState& s, uint32_t u, uint32_t v, uint32_t format) {
    const uint32_t block_size = format == PSP_TEX_DXT1 ? 8 : 16;
    // The buffer width counts texels, so a quarter of it is the blocks per row. For DXT5 with
    // width 64, texel (10, 5) is in block 16 + 2, at byte 288, with i = 6.
    const uint32_t block = s.tex_addr + ((v / 4) * (s.tex_bufw / 4) + u / 4) * block_size;
    const uint32_t i = (v % 4) * 4 + (u % 4);
    const uint32_t rgb = dxt_colour(block, i, format == PSP_TEX_DXT1);
    if (format == PSP_TEX_DXT1) return rgb;
    uint32_t alpha;
    if (format == PSP_TEX_DXT3) {
        // Each row of the block has one 16-bit word of 4-bit alphas; times 17 maps 15 to 255.
        alpha = ((psp_read16(block + 8 + 2 * (v % 4)) >> (4 * (u % 4))) & 15u) * 17u;
    } else {
        alpha = dxt5_alpha(block, i);
    }
    return (rgb & 0x00FFFFFFu) | (alpha << 24);
}

} // namespace

uint32_t psp_color_expand(uint32_t value, uint32_t format) {
    switch (format) {
    case 0: return expand16<0>(value);
    case 1: return expand16<1>(value);
    case 2: return expand16<2>(value);
    default: return value;
    }
}

namespace {

template <uint32_t Format>
void expand_row(const uint8_t* src, uint32_t* dst, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    // Whole groups of eight go through the vector path and the scalar loop finishes the rest: 19
    // pixels are 16 and then 3. Without SSE2 the scalar loop does them all.
    for (; i + 8 <= n; i += 8) {
        __m128i lo, hi;
        psp_color_expand8_as<Format>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i)), &lo, &hi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), hi);
    }
#endif
    for (; i < n; ++i) {
        uint16_t v;
        // Copying the bytes allows an odd source address.
        std::memcpy(&v, src + 2 * i, 2);
        dst[i] = psp_color_expand_as<Format>(v);
    }
}

template <uint32_t Format>
void pack_row(const uint32_t* src, uint8_t* dst, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8) {
        const __m128i lo = psp_color_pack4_as<Format>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        const __m128i hi = psp_color_pack4_as<Format>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 4)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), psp_pack_lanes16(lo, hi));
    }
#endif
    for (; i < n; ++i) {
        const uint16_t v = (uint16_t)psp_color_pack_as<Format>(src[i]);
        std::memcpy(dst + 2 * i, &v, 2);
    }
}

} // namespace

void psp_color_pack_row(const uint32_t* src, void* dst, size_t n, uint32_t format) {
    uint8_t* p = static_cast<uint8_t*>(dst);
    switch (format) {
    case 0: pack_row<0>(src, p, n); break;
    case 1: pack_row<1>(src, p, n); break;
    case 2: pack_row<2>(src, p, n); break;
    default:
        // The check lets an empty row come with null pointers, which memcpy does not allow even
        // for zero bytes.
        if (n) std::memcpy(p, src, n * 4);
        break;
    }
}

void psp_color_expand_row(const void* src, uint32_t* dst, size_t n, uint32_t format) {
    const uint8_t* p = static_cast<const uint8_t*>(src);
    switch (format) {
    case 0: expand_row<0>(p, dst, n); break;
    case 1: expand_row<1>(p, dst, n); break;
    case 2: expand_row<2>(p, dst, n); break;
    case 3:
        if (n) std::memcpy(dst, p, n * 4);
        break;
    // Formats above 3 read two bytes per pixel here, while psp_color_pack_row writes four for
    // them.
    default:
        for (size_t i = 0; i < n; ++i) {
            uint16_t v;
            std::memcpy(&v, p + 2 * i, 2);
            dst[i] = v;
        }
        break;
    }
}

uint32_t psp_tex_clut_entry(const GeDrawState& s, uint32_t raw) {
    // The shift is reduced modulo 32 because a larger one is undefined in C++. The start is ORed
    // in, not added: raw 0x35 with shift 4, mask 15 and start 2 gives 3 | 32 = 35, but bits
    // present in both merge.
    const uint32_t index = ((raw >> (s.clut_shift % 32)) & s.clut_mask) | (s.clut_start * 16);
    if (!s.clut) return 0;
    if (s.clut_format == 3) {
        if (index > 255) return 0;
        uint32_t entry;
        std::memcpy(&entry, s.clut + index * 4, 4);
        return entry;
    }
    if (index > 511) return 0;
    uint16_t entry;
    std::memcpy(&entry, s.clut + index * 2, 2);
    return psp_color_expand(entry, s.clut_format);
}

uint32_t psp_tex_fetch(const GeDrawState& s, int32_t u, int32_t v) {
    const uint32_t format = s.tex_format;
    const int32_t width = (int32_t)s.tex_w, height = (int32_t)s.tex_h;
    // This must come before the coordinate and offset work: the format indexes PSP_TEX_BPP, and
    // texel_coord needs positive sizes. The signed casts also reject values of 2^31 and above.
    if (format >= PSP_TEX_FORMAT_COUNT || width < 1 || height < 1 || (int32_t)s.tex_bufw < 1) {
        psp_render_add_unsupported_texels(1);
        return PSP_TEX_BAD_TEXEL;
    }
    const uint32_t x = texel_coord(u, width, s.clamp_u);
    const uint32_t y = texel_coord(v, height, s.clamp_v);
    if (format >= PSP_TEX_DXT1) return fetch_dxt(s, x, y, format);

    const uint32_t at = s.tex_addr + texel_offset(s, x, y, PSP_TEX_BPP[format]);
    switch (format) {
    case PSP_TEX_RGB565:
    case PSP_TEX_RGBA5551:
    case PSP_TEX_RGBA4444: return psp_color_expand(psp_read16(at), format);
    case PSP_TEX_RGBA8888: return psp_read32(at);
    // Two texels share a byte, the even one in the low half: 0xA3 gives index 3 for even x and 10
    // for odd x.
    case PSP_TEX_CLUT4: return psp_tex_clut_entry(s, (psp_read8(at) >> (4 * (x & 1))) & 15u);
    case PSP_TEX_CLUT8: return psp_tex_clut_entry(s, psp_read8(at));
    case PSP_TEX_CLUT16: return psp_tex_clut_entry(s, psp_read16(at));
    default: return psp_tex_clut_entry(s, psp_read32(at));
    }
}
