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

#include <cstdint>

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
