// The software back-end: rasterises the GE's primitives on the CPU straight
// into guest video memory, so the display and every other reader of guest
// memory see the picture without a copy. It keeps no frame of its own.
//
// All members run with the GE mutex held; the state below needs no lock.
#include "graphics/render.h"

#include "graphics/ge.h"
#include "graphics/texture_fetch.h"
#include "runtime/guest.h"
#include "runtime/memory.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

constexpr int SW_WIDTH = 480;
constexpr int SW_HEIGHT = 272;

// Vertex coordinates beyond this would overflow the 64-bit edge products
// (doubled coordinates, differences, then products of two differences).
constexpr int64_t SW_COORD_LIMIT = int64_t{1} << 28;

// Texel coordinates are clamped here before the float-to-integer
// conversion; the texture fetch only looks at the low bits anyway.
constexpr float SW_TEXEL_LIMIT = 1073741824.0f; // 2^30

// How many refusals are logged before they are only counted.
constexpr uint64_t SW_LOG_LIMIT = 8;

// The target, set by sw_target.
static uint32_t g_fb_addr = 0;
static uint32_t g_fb_stride = 0;
static uint32_t g_fb_fmt = 3;

// One guest buffer of SW_HEIGHT rows as the fragments of one draw see it.
struct SwBuffer {
    uint32_t addr;   // guest address of pixel (0, 0)
    uint32_t stride; // pixels per row
    uint32_t bytes;  // per pixel
    uint8_t* host;   // the whole buffer when it lies in one region, else null
    // Guest bytes written since the last note; lo == hi when none.
    uint64_t dirty_lo;
    uint64_t dirty_hi;
};

// Per draw: the colour and depth buffers, whether the depth buffer may be
// used, and the pixels written.
static SwBuffer g_color;
static SwBuffer g_depth;
static bool g_depth_usable = false;
static uint64_t g_drawn = 0;

// Refusals since start-up (diagnostics).
static uint64_t g_refused_pixels = 0;
static uint64_t g_refused_prims = 0;

// ---------------------------------------------------------------------------
// Guest buffers
// ---------------------------------------------------------------------------

static void sw_buffer_open(SwBuffer& b, uint32_t addr, uint32_t stride, uint32_t bytes) {
    b.addr = addr;
    b.stride = stride;
    b.bytes = bytes;
    // Resolving the whole buffer once spares a region lookup per pixel; a
    // buffer that straddles a region's end falls back to one per pixel.
    const uint64_t extent = (uint64_t)stride * SW_HEIGHT * bytes;
    b.host = (uint64_t)addr + extent <= 0x100000000ull ? (uint8_t*)psp_mem_ptr(addr, extent) : nullptr;
    b.dirty_lo = b.dirty_hi = 0;
}

// Host location of pixel (x, y), or null when it lies beyond the buffer's
// last row or outside guest memory: a stride narrower than the screen must
// not let the last rows run past the buffer. Refusals are counted and the
// first ones logged.
static uint8_t* sw_buffer_at(const SwBuffer& b, int x, int y, uint32_t* guest) {
    const uint64_t index = (uint64_t)x + (uint64_t)y * b.stride;
    const uint64_t offset = index * b.bytes;
    const uint64_t address = b.addr + offset;
    *guest = (uint32_t)address;
    uint8_t* p = nullptr;
    if (index < (uint64_t)b.stride * SW_HEIGHT && address + b.bytes <= 0x100000000ull)
        p = b.host ? b.host + offset : (uint8_t*)psp_mem_ptr((uint32_t)address, b.bytes);
    if (!p && g_refused_pixels++ < SW_LOG_LIMIT)
        psp_log("corvandel: software renderer dropped pixel (%d, %d) at 0x%08llX outside its buffer or guest "
                "memory\n",
                x, y, (unsigned long long)address);
    return p;
}

// Writes are reported to the page counters a row at a time rather than per
// pixel; a skipped pixel inside a row's span only costs a spurious change.
static void sw_buffer_mark(SwBuffer& b, uint32_t guest) {
    const uint64_t lo = guest;
    const uint64_t hi = lo + b.bytes;
    if (b.dirty_lo == b.dirty_hi) {
        b.dirty_lo = lo;
        b.dirty_hi = hi;
        return;
    }
    if (lo < b.dirty_lo) b.dirty_lo = lo;
    if (hi > b.dirty_hi) b.dirty_hi = hi;
}

static void sw_buffer_flush(SwBuffer& b) {
    if (b.dirty_hi > b.dirty_lo) psp_mem_note_write((uint32_t)b.dirty_lo, b.dirty_hi - b.dirty_lo);
    b.dirty_lo = b.dirty_hi = 0;
}

static void sw_row_done() {
    sw_buffer_flush(g_color);
    if (g_depth_usable) sw_buffer_flush(g_depth);
}

static uint32_t sw_load(const uint8_t* p, uint32_t bytes) {
    if (bytes == 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

static void sw_store(uint8_t* p, uint32_t bytes, uint32_t value) {
    if (bytes == 4) {
        std::memcpy(p, &value, 4);
        return;
    }
    const uint16_t v = (uint16_t)value;
    std::memcpy(p, &v, 2);
}

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------

static inline uint32_t sw_ch(uint32_t rgba, uint32_t c) { return (rgba >> (8 * c)) & 0xFFu; }

static inline uint32_t sw_rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

// x / 255 rounded to nearest, for products of two channels.
static inline uint32_t sw_div255(uint32_t x) { return (x + 127) / 255; }

static inline int sw_clamp255(int x) { return x < 0 ? 0 : (x > 255 ? 255 : x); }

// Colour buffer read: 16-bit formats are widened as the display widens them.
static uint32_t sw_fb_read(const uint8_t* p) {
    const uint32_t raw = sw_load(p, g_color.bytes);
    return g_fb_fmt == 3 ? raw : psp_color_expand(raw, g_fb_fmt);
}

// The colour as the buffer of format Fmt stores it (RGBA8888 unchanged).
template <uint32_t Fmt>
static inline uint32_t sw_pack_as(uint32_t rgba) {
    if constexpr (Fmt == 3) return rgba;
    else return psp_color_pack_as<Fmt>(rgba);
}

static uint32_t sw_color_pack(uint32_t rgba) {
    switch (g_fb_fmt) {
    case 0: return sw_pack_as<0>(rgba);
    case 1: return sw_pack_as<1>(rgba);
    case 2: return sw_pack_as<2>(rgba);
    default: return rgba;
    }
}

// Colour buffer read and write at p for a format fixed at compile time.
template <uint32_t Fmt>
static inline uint32_t sw_read_as(const uint8_t* p) {
    if constexpr (Fmt == 3) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    } else {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return psp_color_expand_as<Fmt>(v);
    }
}

template <uint32_t Fmt>
static inline void sw_write_as(uint8_t* p, uint32_t rgba) {
    if constexpr (Fmt == 3) {
        std::memcpy(p, &rgba, 4);
    } else {
        const uint16_t v = (uint16_t)sw_pack_as<Fmt>(rgba);
        std::memcpy(p, &v, 2);
    }
}

// ---------------------------------------------------------------------------
// Texturing
// ---------------------------------------------------------------------------

// floor(t) as an integer; NaN gives 0 and huge values are clamped so the
// conversion is always defined.
static inline int32_t sw_texel_coord(float t) {
    if (!(t == t)) return 0;
    const float f = std::floor(t);
    if (f <= -SW_TEXEL_LIMIT) return -(int32_t)SW_TEXEL_LIMIT;
    if (f >= SW_TEXEL_LIMIT) return (int32_t)SW_TEXEL_LIMIT;
    return (int32_t)f;
}

// Fraction of t above its floor, 0 when t is not finite.
static inline float sw_texel_frac(float t) {
    const float a = t - std::floor(t);
    return a >= 0.0f && a < 1.0f ? a : 0.0f;
}

static inline int sw_lerp_round(float a, float b, float t) { return (int)(a + (b - a) * t + 0.5f); }

#if defined(__SSE2__)
static inline __m128 sw_unpack_ps(uint32_t rgba) {
    const __m128i z = _mm_setzero_si128();
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128((int)rgba), z), z));
}

// sw_lerp_round on four channels at once, in the scalar form's order of
// operations, so the roundings agree.
static inline __m128 sw_lerp_round_ps(__m128 a, __m128 b, __m128 t) {
    const __m128 r = _mm_add_ps(_mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t)), _mm_set1_ps(0.5f));
    return _mm_cvtepi32_ps(_mm_cvttps_epi32(r));
}
#endif

// The bilinear mix of four texels with weights a (across) and b (down):
// per channel, the top and bottom pairs mixed and rounded, then the two.
static inline uint32_t sw_bilinear(uint32_t t00, uint32_t t10, uint32_t t01, uint32_t t11, float a, float b) {
#if defined(__SSE2__)
    const __m128 av = _mm_set1_ps(a);
    const __m128 top = sw_lerp_round_ps(sw_unpack_ps(t00), sw_unpack_ps(t10), av);
    const __m128 bottom = sw_lerp_round_ps(sw_unpack_ps(t01), sw_unpack_ps(t11), av);
    const __m128i r = _mm_cvttps_epi32(sw_lerp_round_ps(top, bottom, _mm_set1_ps(b)));
    const __m128i r16 = _mm_packs_epi32(r, r);
    return (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(r16, r16));
#else
    uint32_t out = 0;
    for (uint32_t c = 0; c < 4; ++c) {
        const int top = sw_lerp_round((float)sw_ch(t00, c), (float)sw_ch(t10, c), a);
        const int bottom = sw_lerp_round((float)sw_ch(t01, c), (float)sw_ch(t11, c), a);
        out |= (uint32_t)sw_lerp_round((float)top, (float)bottom, b) << (8 * c);
    }
    return out;
#endif
}

static uint32_t sw_tex_sample(const GeDrawState& s, float u, float v) {
    if (!s.filter) return psp_tex_fetch(s, sw_texel_coord(u), sw_texel_coord(v));
    const float us = u - 0.5f;
    const float vs = v - 0.5f;
    const int32_t i = sw_texel_coord(us);
    const int32_t j = sw_texel_coord(vs);
    const float a = sw_texel_frac(us);
    const float b = sw_texel_frac(vs);
    return sw_bilinear(psp_tex_fetch(s, i, j), psp_tex_fetch(s, i + 1, j), psp_tex_fetch(s, i, j + 1),
                       psp_tex_fetch(s, i + 1, j + 1), a, b);
}

// The draw-state fields the texture function reads, taken once.
struct SwCombine {
    bool with_alpha;
    bool doubled;
    uint32_t env;
};

static inline SwCombine sw_combine_of(const GeDrawState& s) {
    return SwCombine{s.tex_alpha != 0, s.color_double != 0, s.tex_env_color};
}

// One definition per texture function (4 stands for add and every code
// above it), so a span loop can take the function as a constant.
template <uint32_t Func>
static inline uint32_t sw_tex_combine_f(const SwCombine& k, uint32_t t, uint32_t p) {
    const uint32_t ta = sw_ch(t, 3);
    const uint32_t pa = sw_ch(p, 3);
    uint32_t rgb[3];
    for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t tc = sw_ch(t, c);
        const uint32_t pc = sw_ch(p, c);
        uint32_t x;
        if constexpr (Func == 0) x = sw_div255(tc * pc);
        else if constexpr (Func == 1) x = k.with_alpha ? sw_div255(tc * ta + pc * (255 - ta)) : tc;
        else if constexpr (Func == 2) x = sw_div255(sw_ch(k.env, c) * tc + (255 - tc) * pc);
        else if constexpr (Func == 3) x = tc;
        else x = tc + pc;
        if (k.doubled) x <<= 1;
        rgb[c] = x > 255 ? 255 : x;
    }
    uint32_t a = pa;
    if (k.with_alpha) {
        if constexpr (Func == 3) a = ta;
        else if constexpr (Func != 1) a = sw_div255(ta * pa);
    }
    return sw_rgba(rgb[0], rgb[1], rgb[2], a);
}

static uint32_t sw_tex_combine(const GeDrawState& s, uint32_t t, uint32_t p) {
    const SwCombine k = sw_combine_of(s);
    switch (s.tex_func) {
    case 0: return sw_tex_combine_f<0>(k, t, p);
    case 1: return sw_tex_combine_f<1>(k, t, p);
    case 2: return sw_tex_combine_f<2>(k, t, p);
    case 3: return sw_tex_combine_f<3>(k, t, p);
    default: return sw_tex_combine_f<4>(k, t, p);
    }
}

// ---------------------------------------------------------------------------
// Fragment tests and blending
// ---------------------------------------------------------------------------

// The GE's comparison codes: never, always, =, !=, <, <=, >, >=.
static inline bool sw_compare(uint32_t func, uint32_t a, uint32_t b) {
    switch (func & 7) {
    case 0: return false;
    case 1: return true;
    case 2: return a == b;
    case 3: return a != b;
    case 4: return a < b;
    case 5: return a <= b;
    case 6: return a > b;
    default: return a >= b;
    }
}

static bool sw_color_pass(const GeDrawState& s, uint32_t color) {
    const uint32_t mask = s.ctest_mask & 0xFFFFFFu;
    return sw_compare(s.ctest_func & 3, color & mask, s.ctest_ref & mask);
}

static bool sw_alpha_pass(const GeDrawState& s, uint32_t color) {
    return sw_compare(s.atest_func, sw_ch(color, 3) & s.atest_mask, s.atest_ref & s.atest_mask);
}

static bool sw_depth_pass(const GeDrawState& s, uint32_t z, uint32_t stored) {
    return sw_compare(s.ztest_func, z, stored);
}

// One blend factor for channel c. Codes 0 and 1 take the other operand's
// own channel: the destination colour for the source factor and the
// source colour for the destination factor.
static int sw_blend_factor(uint32_t code, uint32_t other, uint32_t sa, uint32_t da, uint32_t fixed) {
    switch (code) {
    case 0: return (int)other;
    case 1: return 255 - (int)other;
    case 2: return (int)sa;
    case 3: return 255 - (int)sa;
    case 4: return (int)da;
    case 5: return 255 - (int)da;
    case 6: return sa * 2 > 255 ? 255 : (int)(sa * 2);
    case 7: return sa * 2 > 255 ? 0 : 255 - (int)(sa * 2);
    case 8: return da * 2 > 255 ? 255 : (int)(da * 2);
    case 9: return da * 2 > 255 ? 0 : 255 - (int)(da * 2);
    default: return (int)fixed;
    }
}

static uint32_t sw_blend(const GeDrawState& s, uint32_t src, uint32_t dst) {
    const uint32_t sa = sw_ch(src, 3);
    const uint32_t da = sw_ch(dst, 3);
    uint32_t out = src & 0xFF000000u;
    for (uint32_t c = 0; c < 3; ++c) {
        const int sc = (int)sw_ch(src, c);
        const int dc = (int)sw_ch(dst, c);
        const int fs = sw_blend_factor(s.blend_src, (uint32_t)dc, sa, da, sw_ch(s.blend_fix_a, c));
        const int fd = sw_blend_factor(s.blend_dst, (uint32_t)sc, sa, da, sw_ch(s.blend_fix_b, c));
        const int S = (fs * sc + 127) / 255;
        const int D = (fd * dc + 127) / 255;
        int x;
        switch (s.blend_eq) {
        case 0: x = S + D; break;
        case 1: x = S - D; break;
        case 2: x = D - S; break;
        case 3: x = sc < dc ? sc : dc; break;
        case 4: x = sc > dc ? sc : dc; break;
        default: x = sc > dc ? sc - dc : dc - sc; break;
        }
        out |= (uint32_t)sw_clamp255(x) << (8 * c);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Fragment stage
// ---------------------------------------------------------------------------

// The 16-bit depth of a fragment; NaN counts as below the range.
static inline uint32_t sw_depth_value(float z) {
    if (!(z >= 0.0f)) return 0;
    if (z > 65535.0f) return 65535;
    return (uint32_t)(z + 0.5f);
}

static void sw_fragment(const GeDrawState& s, int x, int y, uint32_t color, float u, float v, float z) {
    if (g_fb_addr == 0 || g_fb_stride == 0) return;
    if (x < 0 || y < 0 || x >= SW_WIDTH || y >= SW_HEIGHT) return;
    if ((uint32_t)x < s.scissor_x1 || (uint32_t)x > s.scissor_x2) return;
    if ((uint32_t)y < s.scissor_y1 || (uint32_t)y > s.scissor_y2) return;
    const uint32_t depth = sw_depth_value(z);
    uint32_t zaddr = 0;

    if (s.clear_mode) {
        if (s.clear_depth && g_depth_usable) {
            if (uint8_t* zp = sw_buffer_at(g_depth, x, y, &zaddr)) {
                sw_store(zp, 2, depth);
                sw_buffer_mark(g_depth, zaddr);
            }
        }
        if (!s.clear_color && !s.clear_alpha) return;
    } else {
        if (s.tex_enable) color = sw_tex_combine(s, sw_tex_sample(s, u, v), color);
        if (s.ctest_enable && !sw_color_pass(s, color)) return;
        if (s.atest_enable && !sw_alpha_pass(s, color)) return;
        if (s.ztest_enable && g_depth_usable) {
            // Outside guest memory the stored depth reads as 0, as a bad
            // guest read does.
            uint8_t* zp = sw_buffer_at(g_depth, x, y, &zaddr);
            if (!sw_depth_pass(s, depth, zp ? sw_load(zp, 2) : 0)) return;
            if (s.zwrite && zp) {
                sw_store(zp, 2, depth);
                sw_buffer_mark(g_depth, zaddr);
            }
        }
    }

    uint32_t caddr = 0;
    uint8_t* cp = sw_buffer_at(g_color, x, y, &caddr);
    if (!cp) return;
    if (s.clear_mode) {
        if (!s.clear_color) color = (sw_fb_read(cp) & 0x00FFFFFFu) | (color & 0xFF000000u);
        else if (!s.clear_alpha) color = (color & 0x00FFFFFFu) | (sw_fb_read(cp) & 0xFF000000u);
    } else if (s.blend_enable) {
        color = sw_blend(s, color, sw_fb_read(cp));
    }
    sw_store(cp, g_color.bytes, sw_color_pack(color));
    sw_buffer_mark(g_color, caddr);
    ++g_drawn;
}

// ---------------------------------------------------------------------------
// Primitives
// ---------------------------------------------------------------------------

static inline int64_t sw_min3(int64_t a, int64_t b, int64_t c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); }
static inline int64_t sw_max3(int64_t a, int64_t b, int64_t c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); }

static bool sw_coord_ok(const GeVertex& v) {
    return v.x >= -SW_COORD_LIMIT && v.x <= SW_COORD_LIMIT && v.y >= -SW_COORD_LIMIT && v.y <= SW_COORD_LIMIT;
}

// Inclusive pixel range [lo, hi] on one axis, cut to the screen and the
// scissor; empty when lo > hi.
static void sw_span(int64_t lo, int64_t hi, int64_t screen, uint32_t s1, uint32_t s2, int64_t* out_lo,
                    int64_t* out_hi) {
    if (lo < 0) lo = 0;
    if (lo < (int64_t)s1) lo = s1;
    if (hi > screen - 1) hi = screen - 1;
    if (hi > (int64_t)s2) hi = s2;
    *out_lo = lo;
    *out_hi = hi;
}

static inline uint32_t sw_shade(float w0, float w1, float w2, uint32_t c0, uint32_t c1, uint32_t c2) {
#if defined(__SSE2__)
    // The four channels side by side, each lane in the scalar order; max
    // with 0 first also turns a NaN into 0, as the scalar test does.
    __m128 x = _mm_mul_ps(_mm_set1_ps(w2), sw_unpack_ps(c2));
    x = _mm_add_ps(x, _mm_mul_ps(_mm_set1_ps(w0), sw_unpack_ps(c0)));
    x = _mm_add_ps(x, _mm_mul_ps(_mm_set1_ps(w1), sw_unpack_ps(c1)));
    x = _mm_add_ps(x, _mm_set1_ps(0.5f));
    x = _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    const __m128i i = _mm_cvttps_epi32(x);
    const __m128i i16 = _mm_packs_epi32(i, i);
    return (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(i16, i16));
#else
    uint32_t out = 0;
    for (uint32_t c = 0; c < 4; ++c) {
        float x = w2 * (float)sw_ch(c2, c) + w0 * (float)sw_ch(c0, c) + w1 * (float)sw_ch(c1, c) + 0.5f;
        // Clamped before the conversion: rounding at the edges can leave
        // the weights a little outside [0, 1].
        if (!(x >= 0.0f)) x = 0.0f;
        if (x > 255.0f) x = 255.0f;
        out |= (uint32_t)(int)x << (8 * c);
    }
    return out;
#endif
}

static bool sw_tri_rows_plan(const GeDrawState& s);
static void sw_tri_rows(const GeDrawState& s, const GeVertex& a, const GeVertex& b, const GeVertex& c, int64_t bx0,
                        int64_t bx1, int64_t by0, int64_t by1, int64_t area2);

static void sw_tri(const GeDrawState& s, const GeVertex& a, const GeVertex& b, const GeVertex& c) {
    if (a.culled || b.culled || c.culled) return;
    if (!sw_coord_ok(a) || !sw_coord_ok(b) || !sw_coord_ok(c)) {
        if (g_refused_prims++ < SW_LOG_LIMIT)
            psp_log("corvandel: software renderer dropped a triangle with a vertex beyond %lld pixels\n",
                    (long long)SW_COORD_LIMIT);
        return;
    }
    const int64_t x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y, x2 = c.x, y2 = c.y;
    const int64_t area2 = (y2 - y0) * (x1 - x0) + (x0 - x2) * (y1 - y0);
    if (area2 == 0) return;

    int64_t bx0, bx1, by0, by1;
    sw_span(sw_min3(x0, x1, x2), sw_max3(x0, x1, x2), SW_WIDTH, s.scissor_x1, s.scissor_x2, &bx0, &bx1);
    sw_span(sw_min3(y0, y1, y2), sw_max3(y0, y1, y2), SW_HEIGHT, s.scissor_y1, s.scissor_y2, &by0, &by1);
    if (bx0 > bx1 || by0 > by1) return;
    if (sw_tri_rows_plan(s)) {
        sw_tri_rows(s, a, b, c, bx0, bx1, by0, by1, area2);
        return;
    }

    const float f = 1.0f / (float)(2 * area2);
    // The edge functions at pixel centres in doubled coordinates; one step
    // to the right moves the centre by 2.
    const int64_t step01 = -2 * (y1 - y0);
    const int64_t step20 = -2 * (y0 - y2);
    const int64_t step12 = -2 * (y2 - y1);
    const int64_t px0 = 2 * bx0 + 1;
    const bool smooth = s.shading != 0;
    for (int64_t y = by0; y <= by1; ++y) {
        const int64_t py = 2 * y + 1;
        int64_t e01 = (py - 2 * y0) * (x1 - x0) - (px0 - 2 * x0) * (y1 - y0);
        int64_t e20 = (py - 2 * y2) * (x0 - x2) - (px0 - 2 * x2) * (y0 - y2);
        int64_t e12 = (py - 2 * y1) * (x2 - x1) - (px0 - 2 * x1) * (y2 - y1);
        for (int64_t x = bx0; x <= bx1; ++x, e01 += step01, e20 += step20, e12 += step12) {
            const bool inside = (e01 >= 0 && e20 >= 0 && e12 >= 0) || (e01 <= 0 && e20 <= 0 && e12 <= 0);
            if (!inside) continue;
            const float w0 = (float)e12 * f;
            const float w1 = (float)e20 * f;
            const float w2 = (float)e01 * f;
            const float u = w0 * a.u + w1 * b.u + w2 * c.u;
            const float v = w0 * a.v + w1 * b.v + w2 * c.v;
            const float z = w0 * a.z + w1 * b.z + w2 * c.z;
            const uint32_t color = smooth ? sw_shade(w0, w1, w2, a.color, b.color, c.color) : c.color;
            sw_fragment(s, (int)x, (int)y, color, u, v, z);
        }
        sw_row_done();
    }
}

// Texture coordinate at the centre of pixel p along one axis of a sprite.
static inline float sw_sprite_coord(float t0, float t1, int64_t p0, int64_t p1, int64_t p) {
    return t0 + (t1 - t0) / (float)(p1 - p0) * ((float)(p - p0) + 0.5f);
}

static bool sw_sprite_spans(const GeDrawState& s, const GeVertex& first, const GeVertex& second, int64_t bx0,
                            int64_t bx1, int64_t by0, int64_t by1, const float* us);

static void sw_sprite(const GeDrawState& s, const GeVertex& first, const GeVertex& second) {
    const int64_t x0 = first.x, y0 = first.y, x1 = second.x, y1 = second.y;
    if (x0 == x1 || y0 == y1) return;
    int64_t bx0, bx1, by0, by1;
    sw_span(x0 < x1 ? x0 : x1, (x0 > x1 ? x0 : x1) - 1, SW_WIDTH, s.scissor_x1, s.scissor_x2, &bx0, &bx1);
    sw_span(y0 < y1 ? y0 : y1, (y0 > y1 ? y0 : y1) - 1, SW_HEIGHT, s.scissor_y1, s.scissor_y2, &by0, &by1);
    if (bx0 > bx1 || by0 > by1) return;

    // u depends only on the column: one division per column, not per pixel.
    float us[SW_WIDTH];
    for (int64_t x = bx0; x <= bx1; ++x) us[x] = sw_sprite_coord(first.u, second.u, x0, x1, x);
    if (sw_sprite_spans(s, first, second, bx0, bx1, by0, by1, us)) return;
    for (int64_t y = by0; y <= by1; ++y) {
        const float v = sw_sprite_coord(first.v, second.v, y0, y1, y);
        for (int64_t x = bx0; x <= bx1; ++x) sw_fragment(s, (int)x, (int)y, second.color, us[x], v, second.z);
        sw_row_done();
    }
}

// ---------------------------------------------------------------------------
// Sprite spans
// ---------------------------------------------------------------------------
//
// A sprite's u depends only on the column and its v only on the row, so the
// texel addressing is worked out once per column and once per row, the
// palette is expanded once per draw, and each row runs through loops fixed
// for the draw's texture function, filter and blend mode. Bilinear rows
// keep the horizontal mix of the last two texture rows, which the next
// screen row usually needs again. A clear is a fill of each row. The
// results are those of the fragment path pixel for pixel; draws this path
// cannot reproduce exactly (a colour or depth buffer that is not resolved
// whole or that the rectangle runs past, a depth buffer sharing bytes with
// the colour buffer, a texture that is undecodable, outside mapped memory
// or overlapping a buffer the draw writes, DXT formats) take the fragment
// path.

static bool g_spans_enabled = true;

void psp_render_software_spans(int enabled) { g_spans_enabled = enabled != 0; }

constexpr uint32_t SW_VRAM_REPEAT = 0x200000;

// Texel coordinate inside [0, size), as the fetch clamps or wraps it.
static inline uint32_t sw_wrap(int32_t t, int32_t size, uint32_t clamp) {
    if (clamp) return t < 0 ? 0u : (t > size - 1 ? (uint32_t)(size - 1) : (uint32_t)t);
    return (uint32_t)t & (uint32_t)(size - 1);
}

// Byte offset of texel (u, v) split into a row part and a column part; the
// two add up (modulo 2^32) to the fetch's offset for either layout.
static inline uint32_t sw_row_offset(const GeDrawState& s, uint32_t v, uint32_t bpp) {
    if (!s.swizzled) return v * (s.tex_bufw * bpp / 8);
    const uint32_t row_bits = s.tex_bufw * bpp;
    const uint32_t blocks_per_row = (row_bits > 128 ? row_bits : 128) / 128;
    return (v / 8) * blocks_per_row * 128 + (v % 8) * 16;
}

static inline uint32_t sw_col_offset(const GeDrawState& s, uint32_t u, uint32_t bpp) {
    if (!s.swizzled) return u * bpp / 8;
    return (u * bpp) / 128 * 128 + (u * bpp / 8) % 16;
}

// Whether two guest byte ranges can share storage; VRAM repeats every
// 2 MB, so ranges there are compared on that circle.
static bool sw_may_overlap(uint32_t a, uint64_t an, uint32_t b, uint64_t bn) {
    a &= 0x3FFFFFFFu;
    b &= 0x3FFFFFFFu;
    if ((a >> 24) == 4 && (b >> 24) == 4) {
        if (an >= SW_VRAM_REPEAT || bn >= SW_VRAM_REPEAT) return true;
        const uint32_t m = SW_VRAM_REPEAT - 1;
        return ((b - a) & m) < an || ((a - b) & m) < bn;
    }
    return (uint64_t)a < (uint64_t)b + bn && (uint64_t)b < (uint64_t)a + an;
}

// One axis of texel addressing: per screen column (or row) the byte offset
// part of the first and the second texel, the CLUT4 nibble shifts and the
// bilinear weight.
struct SwAxis {
    uint32_t off0[SW_WIDTH];
    uint32_t off1[SW_WIDTH];
    uint8_t shift0[SW_WIDTH];
    uint8_t shift1[SW_WIDTH];
    float frac[SW_WIDTH];
    uint32_t max_off;
    // Columns only: the distinct texel columns in order of first use, and
    // per screen column where its first and second texel are in that list.
    // A magnified sprite reads each texel column once per row this way.
    uint32_t uniq_off[2 * SW_WIDTH];
    uint8_t uniq_shift[2 * SW_WIDTH];
    uint32_t uniq_count;
    uint16_t map0[SW_WIDTH];
    uint16_t map1[SW_WIDTH];
};

// Index of a texel column in the distinct list, looking back two entries,
// which catches the repeats of a sprite's columns in either direction.
static uint16_t sw_axis_uniq(SwAxis& ax, uint32_t off, uint8_t shift) {
    const uint32_t n = ax.uniq_count;
    for (uint32_t back = 1; back <= 2 && back <= n; ++back)
        if (ax.uniq_off[n - back] == off && ax.uniq_shift[n - back] == shift) return (uint16_t)(n - back);
    ax.uniq_off[n] = off;
    ax.uniq_shift[n] = shift;
    ax.uniq_count = n + 1;
    return (uint16_t)n;
}

struct SwSpanTex {
    const GeDrawState* s;
    uint32_t format;
    uint32_t bpp;
    uint32_t pal[256]; // CLUT4 and CLUT8: every raw index, expanded
};

static void sw_axis_fill(SwAxis& ax, const GeDrawState& s, const float* coords, int64_t lo, int64_t hi, bool rows,
                         uint32_t bpp) {
    const int32_t size = (int32_t)(rows ? s.tex_h : s.tex_w);
    const uint32_t clamp = rows ? s.clamp_v : s.clamp_u;
    ax.max_off = 0;
    for (int64_t k = lo; k <= hi; ++k) {
        const float t = coords[k];
        int32_t i0, i1;
        float a = 0.0f;
        if (s.filter) {
            const float ts = t - 0.5f;
            i0 = sw_texel_coord(ts);
            i1 = i0 + 1;
            a = sw_texel_frac(ts);
        } else {
            i0 = i1 = sw_texel_coord(t);
        }
        const uint32_t w0 = sw_wrap(i0, size, clamp), w1 = sw_wrap(i1, size, clamp);
        const uint32_t o0 = rows ? sw_row_offset(s, w0, bpp) : sw_col_offset(s, w0, bpp);
        const uint32_t o1 = rows ? sw_row_offset(s, w1, bpp) : sw_col_offset(s, w1, bpp);
        ax.off0[k] = o0;
        ax.off1[k] = o1;
        ax.shift0[k] = (uint8_t)(4 * (w0 & 1));
        ax.shift1[k] = (uint8_t)(4 * (w1 & 1));
        ax.frac[k] = a;
        if (o0 > ax.max_off) ax.max_off = o0;
        if (o1 > ax.max_off) ax.max_off = o1;
    }
    if (rows) return;
    ax.uniq_count = 0;
    for (int64_t k = lo; k <= hi; ++k) {
        ax.map0[k] = sw_axis_uniq(ax, ax.off0[k], ax.shift0[k]);
        ax.map1[k] = sw_axis_uniq(ax, ax.off1[k], ax.shift1[k]);
    }
}

// The texels of one texture row at the given columns, the format chosen
// once for the row.
static void sw_texel_row(const SwSpanTex& t, uint32_t row_off, const uint32_t* col, const uint8_t* shift, int64_t lo,
                         int64_t hi, uint32_t* out) {
    const uint32_t base = t.s->tex_addr + row_off;
    switch (t.format) {
    case PSP_TEX_RGB565:
    case PSP_TEX_RGBA5551:
    case PSP_TEX_RGBA4444:
        for (int64_t x = lo; x <= hi; ++x) out[x] = psp_color_expand(psp_read16(base + col[x]), t.format);
        break;
    case PSP_TEX_RGBA8888:
        for (int64_t x = lo; x <= hi; ++x) out[x] = psp_read32(base + col[x]);
        break;
    case PSP_TEX_CLUT4:
        for (int64_t x = lo; x <= hi; ++x) out[x] = t.pal[(psp_read8(base + col[x]) >> shift[x]) & 15u];
        break;
    case PSP_TEX_CLUT8:
        for (int64_t x = lo; x <= hi; ++x) out[x] = t.pal[psp_read8(base + col[x])];
        break;
    case PSP_TEX_CLUT16:
        for (int64_t x = lo; x <= hi; ++x) out[x] = psp_tex_clut_entry(*t.s, psp_read16(base + col[x]));
        break;
    default:
        for (int64_t x = lo; x <= hi; ++x) out[x] = psp_tex_clut_entry(*t.s, psp_read32(base + col[x]));
        break;
    }
}

// The last two texture rows a sprite read, kept while the following screen
// rows need them again. Nearest rows hold texels; bilinear rows hold the
// horizontal mixes as four floats per pixel, ready for the vertical mix.
struct SwRowCache {
    uint32_t key[2];
    bool valid[2];
    uint8_t next;
    uint32_t texels[2][SW_WIDTH];
    alignas(16) float mixed[2][SW_WIDTH * 4];
};

// The horizontal mix of a bilinear row, each pixel with its own weight:
// sw_lerp_round on every channel, kept as floats. The SSE2 form keeps the
// order of the scalar operations, so the roundings agree.
static void sw_mix_row(const uint32_t* a, const uint32_t* b, const float* w, int64_t lo, int64_t hi, float* out) {
    int64_t x = lo;
#if defined(__SSE2__)
    const __m128 half = _mm_set1_ps(0.5f);
    for (; x <= hi; ++x) {
        const __m128 fa = sw_unpack_ps(a[x]), fb = sw_unpack_ps(b[x]);
        const __m128 r = _mm_add_ps(_mm_add_ps(fa, _mm_mul_ps(_mm_sub_ps(fb, fa), _mm_set1_ps(w[x]))), half);
        _mm_store_ps(out + 4 * x, _mm_cvtepi32_ps(_mm_cvttps_epi32(r)));
    }
#endif
    for (; x <= hi; ++x)
        for (uint32_t c = 0; c < 4; ++c)
            out[4 * x + c] = (float)sw_lerp_round((float)sw_ch(a[x], c), (float)sw_ch(b[x], c), w[x]);
}

// The cache slot holding texture row row_off, filled when it is not there.
static int sw_cached_row(SwRowCache& c, const SwSpanTex& t, const SwAxis& cols, uint32_t row_off, uint32_t keep,
                         int64_t lo, int64_t hi) {
    for (int k = 0; k < 2; ++k)
        if (c.valid[k] && c.key[k] == row_off) return k;
    // Replace the slot that does not hold the other row this screen row needs.
    int slot = c.next;
    if (c.valid[slot] && c.key[slot] == keep) slot ^= 1;
    c.next = (uint8_t)(slot ^ 1);
    c.key[slot] = row_off;
    c.valid[slot] = true;
    uint32_t texels[2 * SW_WIDTH];
    sw_texel_row(t, row_off, cols.uniq_off, cols.uniq_shift, 0, (int64_t)cols.uniq_count - 1, texels);
    if (!t.s->filter) {
        uint32_t* out = c.texels[slot];
        for (int64_t x = lo; x <= hi; ++x) out[x] = texels[cols.map0[x]];
        return slot;
    }
    uint32_t left[SW_WIDTH], right[SW_WIDTH];
    for (int64_t x = lo; x <= hi; ++x) {
        left[x] = texels[cols.map0[x]];
        right[x] = texels[cols.map1[x]];
    }
    sw_mix_row(left, right, cols.frac, lo, hi, c.mixed[slot]);
    return slot;
}

#if defined(__SSE2__)
// x / 255 rounded to nearest on 16-bit lanes holding products of two
// channels: (x + 127) * 0x8081 >> 23 equals (x + 127) / 255 for every
// 16-bit value.
static inline __m128i sw_div255_epu16(__m128i x) {
    return _mm_srli_epi16(_mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(127)), _mm_set1_epi16((short)0x8081)), 7);
}

// Modulate on two pixels held as 16-bit lanes; pa_keep selects the lanes
// (the alphas) that keep the fragment's value, dbl_mask the lanes (RGB)
// that are doubled.
static inline __m128i sw_modulate2(__m128i t16, __m128i p16, __m128i alpha_keep, __m128i dbl_mask) {
    __m128i x = sw_div255_epu16(_mm_mullo_epi16(t16, p16));
    x = _mm_add_epi16(x, _mm_and_si128(x, dbl_mask));
    x = _mm_min_epi16(x, _mm_set1_epi16(255));
    return _mm_or_si128(_mm_andnot_si128(alpha_keep, x), _mm_and_si128(alpha_keep, p16));
}
#endif

// The fragment colours of one row before the tests: the texture function
// applied to the sampled (or mixed) texels.
// One screen row's texture input: the texels (nearest) or the two mixed
// rows and the vertical weight (bilinear).
struct SwRowInput {
    const uint32_t* texels;
    const float* top;
    const float* bottom;
    float b;
};

#if defined(__SSE2__)
// The vertical mix of one pixel as 32-bit lanes.
static inline __m128i sw_vmix_epi32(const float* top, const float* bottom, __m128 b, __m128 half) {
    const __m128 ft = _mm_load_ps(top), fb = _mm_load_ps(bottom);
    return _mm_cvttps_epi32(_mm_add_ps(_mm_add_ps(ft, _mm_mul_ps(_mm_sub_ps(fb, ft), b)), half));
}
#endif

// The fragment colours of one row before the tests: the texture function
// applied to the sampled (or mixed) texels.
template <uint32_t Func, bool Filter>
static void sw_span_texture(const SwCombine& k, const SwRowInput& in, uint32_t p, int64_t lo, int64_t hi,
                            uint32_t* out) {
    int64_t x = lo;
#if defined(__SSE2__)
    const __m128i z = _mm_setzero_si128();
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 bv = _mm_set1_ps(in.b);
    if constexpr (Func == 0) {
        const __m128i p16 = _mm_unpacklo_epi8(_mm_set1_epi32((int)p), z);
        const __m128i alpha = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
        const __m128i alpha_keep = k.with_alpha ? z : alpha;
        const __m128i dbl_mask = k.doubled ? _mm_andnot_si128(alpha, _mm_set1_epi16(-1)) : z;
        for (; x + 1 <= hi; x += 2) {
            __m128i t16;
            if constexpr (Filter) {
                t16 = _mm_packs_epi32(sw_vmix_epi32(in.top + 4 * x, in.bottom + 4 * x, bv, half),
                                      sw_vmix_epi32(in.top + 4 * x + 4, in.bottom + 4 * x + 4, bv, half));
            } else {
                t16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in.texels + x)), z);
            }
            const __m128i r = sw_modulate2(t16, p16, alpha_keep, dbl_mask);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(r, z));
        }
    }
#endif
    for (; x <= hi; ++x) {
        uint32_t t;
        if constexpr (Filter) {
            t = 0;
            for (uint32_t c = 0; c < 4; ++c)
                t |= (uint32_t)sw_lerp_round(in.top[4 * x + c], in.bottom[4 * x + c], in.b) << (8 * c);
        } else {
            t = in.texels[x];
        }
        out[x] = sw_tex_combine_f<Func>(k, t, p);
    }
}

using SwSpanTextureFn = void (*)(const SwCombine&, const SwRowInput&, uint32_t, int64_t, int64_t, uint32_t*);

template <bool Filter>
static SwSpanTextureFn sw_span_texture_for(uint32_t func) {
    switch (func) {
    case 0: return sw_span_texture<0, Filter>;
    case 1: return sw_span_texture<1, Filter>;
    case 2: return sw_span_texture<2, Filter>;
    case 3: return sw_span_texture<3, Filter>;
    default: return sw_span_texture<4, Filter>;
    }
}

// How a row's colours reach the buffer.
enum SwSpanMode { SW_SPAN_PLAIN, SW_SPAN_ALPHA_BLEND, SW_SPAN_BLEND, SW_SPAN_CLEAR };

// The usual source-alpha blend (factors 2 and 3, equation add).
static inline uint32_t sw_blend_alpha(uint32_t src, uint32_t dst) {
#if defined(__SSE2__)
    const __m128i z = _mm_setzero_si128();
    const __m128i s16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128((int)src), z);
    const __m128i d16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128((int)dst), z);
    const __m128i sa = _mm_shufflelo_epi16(s16, 0xFF);
    const __m128i S = sw_div255_epu16(_mm_mullo_epi16(sa, s16));
    const __m128i D = sw_div255_epu16(_mm_mullo_epi16(_mm_sub_epi16(_mm_set1_epi16(255), sa), d16));
    const uint32_t rgb = (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(_mm_add_epi16(S, D), z));
    return (rgb & 0x00FFFFFFu) | (src & 0xFF000000u);
#else
    const uint32_t sa = sw_ch(src, 3);
    uint32_t out = src & 0xFF000000u;
    for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t x = (sa * sw_ch(src, c) + 127) / 255 + ((255 - sa) * sw_ch(dst, c) + 127) / 255;
        out |= (x > 255 ? 255 : x) << (8 * c);
    }
    return out;
#endif
}

#if defined(__SSE2__)
// sw_blend_alpha on four pixels.
static inline __m128i sw_blend_alpha4(__m128i src, __m128i dst) {
    const __m128i z = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi16(255);
    __m128i sum[2];
    for (int h = 0; h < 2; ++h) {
        const __m128i s16 = h ? _mm_unpackhi_epi8(src, z) : _mm_unpacklo_epi8(src, z);
        const __m128i d16 = h ? _mm_unpackhi_epi8(dst, z) : _mm_unpacklo_epi8(dst, z);
        const __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
        const __m128i S = sw_div255_epu16(_mm_mullo_epi16(sa, s16));
        const __m128i D = sw_div255_epu16(_mm_mullo_epi16(_mm_sub_epi16(c255, sa), d16));
        sum[h] = _mm_add_epi16(S, D);
    }
    const __m128i alpha = _mm_set1_epi32((int)0xFF000000u);
    return _mm_or_si128(_mm_andnot_si128(alpha, _mm_packus_epi16(sum[0], sum[1])), _mm_and_si128(alpha, src));
}

// Four pixels of the colour buffer at p as RGBA8, and four stored there.
template <uint32_t Fmt>
static inline __m128i sw_read4_as(const uint8_t* p) {
    if constexpr (Fmt == 3) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    } else {
        __m128i lo, hi;
        psp_color_expand8_as<Fmt>(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), &lo, &hi);
        return lo;
    }
}

template <uint32_t Fmt>
static inline void sw_write4_as(uint8_t* p, __m128i rgba) {
    if constexpr (Fmt == 3) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), rgba);
    } else {
        const __m128i v = psp_color_pack4_as<Fmt>(rgba);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), psp_pack_lanes16(v, v));
    }
}
#endif

// Tests, depth, blending and the store for one row in the fragment path's
// order, pixel by pixel; marks the written ranges. z holds the row's depth
// values when the draw tests depth (or clears it) against a usable depth
// buffer, else it is null.
template <SwSpanMode Mode, uint32_t Fmt>
static void sw_span_write(const GeDrawState& s, const uint32_t* src, const uint16_t* z, int64_t lo, int64_t hi,
                          int64_t y) {
    constexpr uint32_t bytes = Fmt == 3 ? 4 : 2;
    const uint64_t first_index = (uint64_t)lo + (uint64_t)y * g_color.stride;
    uint8_t* p = g_color.host + first_index * bytes;
    // Row y of the depth buffer, indexed by x like src and z.
    uint8_t* zp = z ? g_depth.host + (uint64_t)y * g_depth.stride * 2 : nullptr;
    int64_t zfirst = -1, zlast = -1;
    if constexpr (Mode == SW_SPAN_CLEAR) {
        if (z) {
            for (int64_t x = lo; x <= hi; ++x) std::memcpy(zp + 2 * x, &z[x], 2);
            zfirst = lo;
            zlast = hi;
        }
    }
    const bool tests = Mode != SW_SPAN_CLEAR && (s.ctest_enable || s.atest_enable || z);
    const bool color = Mode != SW_SPAN_CLEAR || s.clear_color || s.clear_alpha;
    int64_t first = -1, last = -1;
    uint64_t drawn = 0;
    int64_t x = color ? lo : hi + 1;
#if defined(__SSE2__)
    if constexpr (Mode == SW_SPAN_PLAIN || Mode == SW_SPAN_ALPHA_BLEND) {
        if (!tests) {
            for (; x + 3 <= hi; x += 4, p += 4 * bytes) {
                __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
                if constexpr (Mode == SW_SPAN_ALPHA_BLEND) c = sw_blend_alpha4(c, sw_read4_as<Fmt>(p));
                sw_write4_as<Fmt>(p, c);
            }
            if (x > lo) {
                first = lo;
                last = x - 1;
                drawn = (uint64_t)(x - lo);
            }
        }
    }
#endif
    for (; x <= hi; ++x, p += bytes) {
        uint32_t c = src[x];
        if (tests) {
            if (s.ctest_enable && !sw_color_pass(s, c)) continue;
            if (s.atest_enable && !sw_alpha_pass(s, c)) continue;
            if (z) {
                uint16_t stored;
                std::memcpy(&stored, zp + 2 * x, 2);
                if (!sw_depth_pass(s, z[x], stored)) continue;
                if (s.zwrite) {
                    std::memcpy(zp + 2 * x, &z[x], 2);
                    if (zfirst < 0) zfirst = x;
                    zlast = x;
                }
            }
        }
        if constexpr (Mode == SW_SPAN_ALPHA_BLEND) c = sw_blend_alpha(c, sw_read_as<Fmt>(p));
        else if constexpr (Mode == SW_SPAN_BLEND) c = sw_blend(s, c, sw_read_as<Fmt>(p));
        else if constexpr (Mode == SW_SPAN_CLEAR) {
            if (!s.clear_color) c = (sw_read_as<Fmt>(p) & 0x00FFFFFFu) | (c & 0xFF000000u);
            else if (!s.clear_alpha) c = (c & 0x00FFFFFFu) | (sw_read_as<Fmt>(p) & 0xFF000000u);
        }
        sw_write_as<Fmt>(p, c);
        if (first < 0) first = x;
        last = x;
        ++drawn;
    }
    if (zfirst >= 0) {
        const uint64_t row = (uint64_t)y * g_depth.stride;
        sw_buffer_mark(g_depth, (uint32_t)(g_depth.addr + (row + (uint64_t)zfirst) * 2));
        sw_buffer_mark(g_depth, (uint32_t)(g_depth.addr + (row + (uint64_t)zlast) * 2));
    }
    if (first < 0) return;
    const uint64_t row = (uint64_t)y * g_color.stride;
    sw_buffer_mark(g_color, (uint32_t)(g_color.addr + (row + (uint64_t)first) * bytes));
    sw_buffer_mark(g_color, (uint32_t)(g_color.addr + (row + (uint64_t)last) * bytes));
    g_drawn += drawn;
}

using SwSpanWriteFn = void (*)(const GeDrawState&, const uint32_t*, const uint16_t*, int64_t, int64_t, int64_t);

template <SwSpanMode Mode>
static SwSpanWriteFn sw_span_write_as(uint32_t fmt) {
    switch (fmt) {
    case 0: return sw_span_write<Mode, 0>;
    case 1: return sw_span_write<Mode, 1>;
    case 2: return sw_span_write<Mode, 2>;
    default: return sw_span_write<Mode, 3>;
    }
}

// The row writer of a draw, its mode chosen once: the clear, the usual
// source-alpha blend, any other blend, or a plain store.
static SwSpanWriteFn sw_span_writer(const GeDrawState& s) {
    if (s.clear_mode) return sw_span_write_as<SW_SPAN_CLEAR>(g_fb_fmt);
    if (!s.blend_enable) return sw_span_write_as<SW_SPAN_PLAIN>(g_fb_fmt);
    if (s.blend_src == 2 && s.blend_dst == 3 && s.blend_eq == 0) return sw_span_write_as<SW_SPAN_ALPHA_BLEND>(g_fb_fmt);
    return sw_span_write_as<SW_SPAN_BLEND>(g_fb_fmt);
}

// Per-draw scratch: far too large for the stack, and only one draw runs at
// a time (the GE lock).
static SwAxis g_span_cols, g_span_rows;
static SwSpanTex g_span_tex;
static SwRowCache g_span_cache;

static uint64_t sw_buffer_extent(const SwBuffer& b) { return (uint64_t)b.stride * SW_HEIGHT * b.bytes; }

// Whether pixel `hi` of row y and all before it lie inside the buffer: the
// fragment path drops pixels past the buffer's last row one by one.
static bool sw_row_inside(const SwBuffer& b, int64_t hi, int64_t y) {
    return (uint64_t)hi + (uint64_t)y * b.stride < (uint64_t)b.stride * SW_HEIGHT;
}

// Whether rows may write the depth buffer beside the colour buffer: the
// fragment path writes a pixel's depth before its colour, so the two must
// not share bytes for whole rows of each to give the same memory.
static bool sw_depth_rows_ok() {
    return g_depth_usable && g_depth.host &&
           !sw_may_overlap(g_color.addr, sw_buffer_extent(g_color), g_depth.addr, sw_buffer_extent(g_depth));
}

// The bits of a stored pixel that a clear keeps, per colour-buffer format:
// its colour when only alpha/stencil is cleared, its alpha/stencil when only
// colour is. The fragment path widens the stored pixel, merges and packs it
// again, which gives back exactly these bits (RGB565 has no alpha to keep,
// nor to clear).
static uint32_t sw_clear_keep(const GeDrawState& s) {
    static const uint32_t color_bits[4] = {0xFFFFu, 0x7FFFu, 0x0FFFu, 0x00FFFFFFu};
    static const uint32_t alpha_bits[4] = {0x0000u, 0x8000u, 0xF000u, 0xFF000000u};
    if (!s.clear_color) return color_bits[g_fb_fmt];
    if (!s.clear_alpha) return alpha_bits[g_fb_fmt];
    return 0;
}

// n pixels of T from p on: the bits of `keep` stay, the rest become those
// of `value`.
template <typename T>
static void sw_fill(uint8_t* p, int64_t n, uint32_t value, uint32_t keep) {
    const T v = (T)(value & ~keep), k = (T)keep;
    int64_t i = 0;
#if defined(__SSE2__)
    const int64_t per = 16 / (int64_t)sizeof(T);
    const __m128i vv = sizeof(T) == 4 ? _mm_set1_epi32((int)v) : _mm_set1_epi16((short)v);
    const __m128i kv = sizeof(T) == 4 ? _mm_set1_epi32((int)k) : _mm_set1_epi16((short)k);
    for (; i + per <= n; i += per) {
        __m128i* q = reinterpret_cast<__m128i*>(p + i * (int64_t)sizeof(T));
        __m128i x = vv;
        if (k != 0) x = _mm_or_si128(_mm_and_si128(_mm_loadu_si128(q), kv), vv);
        _mm_storeu_si128(q, x);
    }
#endif
    if (k == 0) {
        for (; i < n; ++i) std::memcpy(p + i * (int64_t)sizeof(T), &v, sizeof(T));
        return;
    }
    for (; i < n; ++i) {
        T old;
        std::memcpy(&old, p + i * (int64_t)sizeof(T), sizeof(T));
        old = (T)((old & k) | v);
        std::memcpy(p + i * (int64_t)sizeof(T), &old, sizeof(T));
    }
}

static void sw_fill_row(SwBuffer& b, int64_t lo, int64_t hi, int64_t y, uint32_t value, uint32_t keep) {
    const uint64_t first = (uint64_t)lo + (uint64_t)y * b.stride;
    uint8_t* p = b.host + first * b.bytes;
    if (b.bytes == 4) sw_fill<uint32_t>(p, hi - lo + 1, value, keep);
    else sw_fill<uint16_t>(p, hi - lo + 1, value, keep);
    sw_buffer_mark(b, (uint32_t)(b.addr + first * b.bytes));
    sw_buffer_mark(b, (uint32_t)(b.addr + (first + (uint64_t)(hi - lo)) * b.bytes));
}

// A clear sprite's rectangle: every pixel gets the second vertex's depth
// and colour, so each row is a fill of the depth buffer and one of the
// colour buffer under the clear's mask. False, with nothing drawn, when
// the fragment path must do it.
static bool sw_clear_spans(const GeDrawState& s, const GeVertex& second, int64_t bx0, int64_t bx1, int64_t by0,
                           int64_t by1) {
    const bool depth = s.clear_depth && g_depth_usable;
    const bool color = s.clear_color || s.clear_alpha;
    if (color && !sw_row_inside(g_color, bx1, by1)) return false;
    if (depth && (!sw_depth_rows_ok() || !sw_row_inside(g_depth, bx1, by1))) return false;
    const uint32_t z = sw_depth_value(second.z);
    const uint32_t value = sw_color_pack(second.color), keep = sw_clear_keep(s);
    for (int64_t y = by0; y <= by1; ++y) {
        if (depth) sw_fill_row(g_depth, bx0, bx1, y, z, 0);
        if (color) {
            sw_fill_row(g_color, bx0, bx1, y, value, keep);
            g_drawn += (uint64_t)(bx1 - bx0 + 1);
        }
        sw_row_done();
    }
    return true;
}

// Draws the covered rectangle [bx0, bx1] x [by0, by1] of a sprite; false,
// with nothing drawn, when the fragment path must do it.
static bool sw_sprite_spans(const GeDrawState& s, const GeVertex& first, const GeVertex& second, int64_t bx0,
                            int64_t bx1, int64_t by0, int64_t by1, const float* us) {
    if (!g_spans_enabled || !g_color.host) return false;
    if (s.clear_mode) return sw_clear_spans(s, second, bx0, bx1, by0, by1);
    if (!sw_row_inside(g_color, bx1, by1)) return false;
    const bool depth = s.ztest_enable && g_depth_usable;
    if (depth && (!sw_depth_rows_ok() || !sw_row_inside(g_depth, bx1, by1))) return false;

    float vs[SW_HEIGHT];
    for (int64_t y = by0; y <= by1; ++y) vs[y] = sw_sprite_coord(first.v, second.v, first.y, second.y, y);
    const bool textured = s.tex_enable != 0;
    SwSpanTex& t = g_span_tex;
    bool precombined = false;
    if (textured) {
        const uint32_t format = s.tex_format;
        if (format > PSP_TEX_CLUT32 || (int32_t)s.tex_w < 1 || (int32_t)s.tex_h < 1 || (int32_t)s.tex_bufw < 1)
            return false;
        t.s = &s;
        t.format = format;
        t.bpp = PSP_TEX_BPP[format];
        sw_axis_fill(g_span_cols, s, us, bx0, bx1, false, t.bpp);
        sw_axis_fill(g_span_rows, s, vs, by0, by1, true, t.bpp);
        // Every texel read must land in mapped memory (so reads have no side
        // effects and may be shared) and must not see this draw's writes.
        const uint64_t extent = (uint64_t)g_span_rows.max_off + g_span_cols.max_off + (t.bpp >= 8 ? t.bpp / 8 : 1);
        if ((uint64_t)s.tex_addr + extent > 0x100000000ull || !psp_mem_ptr(s.tex_addr, extent)) return false;
        if (sw_may_overlap(s.tex_addr, extent, g_color.addr, sw_buffer_extent(g_color))) return false;
        if (depth && s.zwrite && sw_may_overlap(s.tex_addr, extent, g_depth.addr, sw_buffer_extent(g_depth)))
            return false;
        if (format == PSP_TEX_CLUT4 || format == PSP_TEX_CLUT8) {
            for (uint32_t i = 0; i < 256; ++i) t.pal[i] = psp_tex_clut_entry(s, i);
            // The sprite's colour is the same for every pixel, so without
            // filtering the texture function can be applied to the palette.
            if (!s.filter) {
                for (uint32_t i = 0; i < 256; ++i) t.pal[i] = sw_tex_combine(s, t.pal[i], second.color);
                precombined = true;
            }
        }
        g_span_cache.valid[0] = g_span_cache.valid[1] = false;
        g_span_cache.next = 0;
    }

    const SwSpanWriteFn write = sw_span_writer(s);
    const SwSpanTextureFn texture = s.filter ? sw_span_texture_for<true>(s.tex_func) : sw_span_texture_for<false>(s.tex_func);
    const SwCombine k = sw_combine_of(s);

    uint32_t src[SW_WIDTH];
    if (!textured)
        for (int64_t x = bx0; x <= bx1; ++x) src[x] = second.color;
    uint16_t zs[SW_WIDTH];
    if (depth)
        for (int64_t x = bx0; x <= bx1; ++x) zs[x] = (uint16_t)sw_depth_value(second.z);
    const uint16_t* z = depth ? zs : nullptr;
    for (int64_t y = by0; y <= by1; ++y) {
        if (textured) {
            const uint32_t r0 = g_span_rows.off0[y], r1 = g_span_rows.off1[y];
            const int top = sw_cached_row(g_span_cache, t, g_span_cols, r0, r1, bx0, bx1);
            if (precombined) {
                write(s, g_span_cache.texels[top], z, bx0, bx1, y);
                sw_row_done();
                continue;
            }
            SwRowInput in{g_span_cache.texels[top], g_span_cache.mixed[top], nullptr, g_span_rows.frac[y]};
            if (s.filter) in.bottom = g_span_cache.mixed[sw_cached_row(g_span_cache, t, g_span_cols, r1, r0, bx0, bx1)];
            texture(k, in, second.color, bx0, bx1, src);
        }
        write(s, src, z, bx0, bx1, y);
        sw_row_done();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Triangle rows
// ---------------------------------------------------------------------------
//
// A triangle covers one run of pixels per row: the pixel centres that all
// three edge functions put on the inside. Each run's texture coordinates,
// depth and colour are worked out pixel by pixel with the fragment path's
// own arithmetic, its texels are read straight from the texture, the
// texture function is applied to the whole run, and the run goes to the
// row writer, its blend mode chosen once for the draw. The results are
// those of the fragment path pixel for pixel. Draws the rows cannot
// reproduce take the fragment path: a depth buffer that is not resolved
// whole or shares bytes with the colour buffer, and a texture that is
// undecodable, in a DXT format, outside mapped memory, or overlapping a
// buffer the draw writes; so do the runs that reach past a buffer's end.

// A texture's layout, taken once: what the offset of a texel's row needs.
struct SwTexLayout {
    uint32_t swizzled;
    uint32_t row_bytes;       // linear: bytes per stored row
    uint32_t block_row_bytes; // swizzled: bytes per row of 16x8 blocks
};

// sw_row_offset and sw_col_offset on a layout taken once.
static inline uint32_t sw_layout_row(const SwTexLayout& l, uint32_t v) {
    return l.swizzled ? (v / 8) * l.block_row_bytes + (v % 8) * 16 : v * l.row_bytes;
}

template <uint32_t Bpp>
static inline uint32_t sw_layout_col(const SwTexLayout& l, uint32_t u) {
    return l.swizzled ? (u * Bpp) / 128 * 128 + (u * Bpp / 8) % 16 : u * Bpp / 8;
}

// Direct texel access for one draw: the texture's fields taken once.
struct SwTexel {
    const GeDrawState* s;
    const uint8_t* host; // the texture's first byte
    int32_t w, h;
    uint32_t clamp_u, clamp_v;
    SwTexLayout layout;
    uint32_t pal[256]; // CLUT4 and CLUT8: every raw index, expanded
};

// Bytes from the texture's address on that hold every texel the fetch can
// address: coordinates wrap or clamp into the texture first, and the
// offsets grow with both coordinates. The row and column parts are those
// of the fetch, summed without its 32-bit wrap, so that a sum below 4 GB is
// what the fetch computes for every texel.
static uint64_t sw_tex_extent(const GeDrawState& s, uint32_t bpp) {
    const uint32_t u = s.tex_w - 1, v = s.tex_h - 1;
    uint64_t row;
    if (!s.swizzled) {
        row = (uint64_t)v * (s.tex_bufw * bpp / 8);
    } else {
        const uint32_t row_bits = s.tex_bufw * bpp;
        const uint32_t blocks_per_row = (row_bits > 128 ? row_bits : 128) / 128;
        row = (uint64_t)(v / 8) * blocks_per_row * 128 + (v % 8) * 16;
    }
    return row + sw_col_offset(s, u, bpp) + (bpp >= 8 ? bpp / 8 : 1);
}

// Sets up direct texel access for the draw's texture; false when the
// fragment path must fetch (see above).
static bool sw_texel_open(SwTexel& t, const GeDrawState& s, bool depth_written) {
    const uint32_t format = s.tex_format;
    if (format > PSP_TEX_CLUT32 || (int32_t)s.tex_w < 1 || (int32_t)s.tex_h < 1 || (int32_t)s.tex_bufw < 1)
        return false;
    const uint32_t bpp = PSP_TEX_BPP[format];
    const uint64_t extent = sw_tex_extent(s, bpp);
    if ((uint64_t)s.tex_addr + extent > 0x100000000ull) return false;
    t.host = static_cast<const uint8_t*>(psp_mem_ptr(s.tex_addr, extent));
    if (!t.host) return false;
    if (sw_may_overlap(s.tex_addr, extent, g_color.addr, sw_buffer_extent(g_color))) return false;
    if (depth_written && sw_may_overlap(s.tex_addr, extent, g_depth.addr, sw_buffer_extent(g_depth))) return false;
    t.s = &s;
    t.w = (int32_t)s.tex_w;
    t.h = (int32_t)s.tex_h;
    t.clamp_u = s.clamp_u;
    t.clamp_v = s.clamp_v;
    const uint32_t row_bits = s.tex_bufw * bpp;
    t.layout = SwTexLayout{s.swizzled, s.tex_bufw * bpp / 8, (row_bits > 128 ? row_bits : 128) / 128 * 128};
    if (format == PSP_TEX_CLUT4 || format == PSP_TEX_CLUT8)
        for (uint32_t i = 0; i < 256; ++i) t.pal[i] = psp_tex_clut_entry(s, i);
    return true;
}

// The texel at p, in texture column x (wrapped), as psp_tex_fetch decodes
// it.
template <uint32_t Format>
static inline uint32_t sw_texel(const SwTexel& t, const uint8_t* p, uint32_t x) {
    if constexpr (Format <= PSP_TEX_RGBA4444) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return psp_color_expand_as<Format>(v);
    } else if constexpr (Format == PSP_TEX_RGBA8888) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    } else if constexpr (Format == PSP_TEX_CLUT4) {
        return t.pal[(*p >> (4 * (x & 1))) & 15u];
    } else if constexpr (Format == PSP_TEX_CLUT8) {
        return t.pal[*p];
    } else if constexpr (Format == PSP_TEX_CLUT16) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return psp_tex_clut_entry(*t.s, v);
    } else {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return psp_tex_clut_entry(*t.s, v);
    }
}

// The samples of a run at its texture coordinates, as sw_tex_sample takes
// them. The draw's texture fields are copied into locals first: the stores
// to `out` could otherwise alias them and have them read again per pixel.
template <uint32_t Format, bool Filter>
static void sw_sample_run(const SwTexel& texel, const float* us, const float* vs, int64_t lo, int64_t hi,
                          uint32_t* out) {
    constexpr uint32_t bpp = PSP_TEX_BPP[Format];
    const SwTexel& t = texel;
    const uint8_t* const host = t.host;
    const int32_t w = t.w, h = t.h;
    const uint32_t clamp_u = t.clamp_u, clamp_v = t.clamp_v;
    const SwTexLayout layout = t.layout;
    for (int64_t x = lo; x <= hi; ++x) {
        if constexpr (!Filter) {
            const uint32_t tx = sw_wrap(sw_texel_coord(us[x]), w, clamp_u);
            const uint32_t ty = sw_wrap(sw_texel_coord(vs[x]), h, clamp_v);
            out[x] = sw_texel<Format>(t, host + sw_layout_row(layout, ty) + sw_layout_col<bpp>(layout, tx), tx);
        } else {
            const float u = us[x] - 0.5f, v = vs[x] - 0.5f;
            const int32_t i = sw_texel_coord(u), j = sw_texel_coord(v);
            const uint32_t x0 = sw_wrap(i, w, clamp_u), x1 = sw_wrap(i + 1, w, clamp_u);
            const uint32_t y0 = sw_wrap(j, h, clamp_v), y1 = sw_wrap(j + 1, h, clamp_v);
            const uint8_t* r0 = host + sw_layout_row(layout, y0);
            const uint8_t* r1 = host + sw_layout_row(layout, y1);
            const uint32_t c0 = sw_layout_col<bpp>(layout, x0), c1 = sw_layout_col<bpp>(layout, x1);
            out[x] = sw_bilinear(sw_texel<Format>(t, r0 + c0, x0), sw_texel<Format>(t, r0 + c1, x1),
                                 sw_texel<Format>(t, r1 + c0, x0), sw_texel<Format>(t, r1 + c1, x1), sw_texel_frac(u),
                                 sw_texel_frac(v));
        }
    }
}

using SwSampleFn = void (*)(const SwTexel&, const float*, const float*, int64_t, int64_t, uint32_t*);

template <bool Filter>
static SwSampleFn sw_sample_run_for(uint32_t format) {
    switch (format) {
    case PSP_TEX_RGB565: return sw_sample_run<PSP_TEX_RGB565, Filter>;
    case PSP_TEX_RGBA5551: return sw_sample_run<PSP_TEX_RGBA5551, Filter>;
    case PSP_TEX_RGBA4444: return sw_sample_run<PSP_TEX_RGBA4444, Filter>;
    case PSP_TEX_RGBA8888: return sw_sample_run<PSP_TEX_RGBA8888, Filter>;
    case PSP_TEX_CLUT4: return sw_sample_run<PSP_TEX_CLUT4, Filter>;
    case PSP_TEX_CLUT8: return sw_sample_run<PSP_TEX_CLUT8, Filter>;
    case PSP_TEX_CLUT16: return sw_sample_run<PSP_TEX_CLUT16, Filter>;
    default: return sw_sample_run<PSP_TEX_CLUT32, Filter>;
    }
}

// The texture function over a run, each pixel with its own colour.
template <uint32_t Func>
static void sw_combine_run(const SwCombine& k, const uint32_t* t, const uint32_t* p, int64_t lo, int64_t hi,
                           uint32_t* out) {
    int64_t x = lo;
#if defined(__SSE2__)
    if constexpr (Func == 0) {
        const __m128i z = _mm_setzero_si128();
        const __m128i alpha = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
        const __m128i alpha_keep = k.with_alpha ? z : alpha;
        const __m128i dbl_mask = k.doubled ? _mm_andnot_si128(alpha, _mm_set1_epi16(-1)) : z;
        for (; x + 1 <= hi; x += 2) {
            const __m128i t16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + x)), z);
            const __m128i p16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + x)), z);
            const __m128i r = sw_modulate2(t16, p16, alpha_keep, dbl_mask);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(r, z));
        }
    }
#endif
    for (; x <= hi; ++x) out[x] = sw_tex_combine_f<Func>(k, t[x], p[x]);
}

using SwCombineRunFn = void (*)(const SwCombine&, const uint32_t*, const uint32_t*, int64_t, int64_t, uint32_t*);

static SwCombineRunFn sw_combine_run_for(uint32_t func) {
    switch (func) {
    case 0: return sw_combine_run<0>;
    case 1: return sw_combine_run<1>;
    case 2: return sw_combine_run<2>;
    case 3: return sw_combine_run<3>;
    default: return sw_combine_run<4>;
    }
}

// How one draw's triangles go by rows, decided at its first triangle.
struct SwTriRows {
    bool decided;
    bool rows;     // false: the fragment path draws them
    bool depth;    // the runs carry depth values to the row writer
    bool textured; // and texels to the texture function
    SwSpanWriteFn write;
    SwSampleFn sample;
    SwCombineRunFn combine;
    SwCombine k;
};
static SwTriRows g_tri_rows;
static SwTexel g_tri_tex;

static bool sw_tri_rows_plan(const GeDrawState& s) {
    SwTriRows& r = g_tri_rows;
    if (r.decided) return r.rows;
    r.decided = true;
    r.rows = false;
    if (!g_spans_enabled || !g_color.host) return false;
    r.depth = g_depth_usable && (s.clear_mode ? s.clear_depth != 0 : s.ztest_enable != 0);
    if (r.depth && !sw_depth_rows_ok()) return false;
    r.textured = !s.clear_mode && s.tex_enable;
    if (r.textured) {
        if (!sw_texel_open(g_tri_tex, s, r.depth && (s.clear_mode || s.zwrite))) return false;
        r.sample = s.filter ? sw_sample_run_for<true>(s.tex_format) : sw_sample_run_for<false>(s.tex_format);
        r.combine = sw_combine_run_for(s.tex_func);
        r.k = sw_combine_of(s);
    }
    r.write = sw_span_writer(s);
    r.rows = true;
    return true;
}

// Narrows [*lo, *hi] to the t with a + step * t >= 0.
static void sw_edge_clip(int64_t a, int64_t step, int64_t* lo, int64_t* hi) {
    if (step == 0) {
        if (a < 0) *hi = *lo - 1;
    } else if (step > 0) {
        if (a < 0) {
            const int64_t t = (-a + step - 1) / step;
            if (t > *lo) *lo = t;
        }
    } else if (a < 0) {
        *hi = *lo - 1;
    } else {
        const int64_t t = a / -step;
        if (t < *hi) *hi = t;
    }
}

// The triangle's box [bx0, bx1] x [by0, by1] run by run; area2 is twice its
// signed area, as sw_tri works it out.
static void sw_tri_rows(const GeDrawState& s, const GeVertex& a, const GeVertex& b, const GeVertex& c, int64_t bx0,
                        int64_t bx1, int64_t by0, int64_t by1, int64_t area2) {
    const SwTriRows& r = g_tri_rows;
    const int64_t x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y, x2 = c.x, y2 = c.y;
    const float f = 1.0f / (float)(2 * area2);
    const int64_t step01 = -2 * (y1 - y0);
    const int64_t step20 = -2 * (y0 - y2);
    const int64_t step12 = -2 * (y2 - y1);
    const int64_t px0 = 2 * bx0 + 1;
    // The three edge functions add up to 2 * area2 everywhere, so a centre
    // with all three >= 0 or all three <= 0 has all three of area2's sign.
    const int64_t sign = area2 > 0 ? 1 : -1;
    const bool smooth = s.shading != 0;
    float us[SW_WIDTH], vs[SW_WIDTH], zs[SW_WIDTH];
    uint32_t colors[SW_WIDTH], texels[SW_WIDTH], src[SW_WIDTH];
    uint16_t depth[SW_WIDTH];
    for (int64_t y = by0; y <= by1; ++y) {
        const int64_t py = 2 * y + 1;
        int64_t e01 = (py - 2 * y0) * (x1 - x0) - (px0 - 2 * x0) * (y1 - y0);
        int64_t e20 = (py - 2 * y2) * (x0 - x2) - (px0 - 2 * x2) * (y0 - y2);
        int64_t e12 = (py - 2 * y1) * (x2 - x1) - (px0 - 2 * x1) * (y2 - y1);
        int64_t lo = 0, hi = bx1 - bx0;
        sw_edge_clip(sign * e01, sign * step01, &lo, &hi);
        sw_edge_clip(sign * e20, sign * step20, &lo, &hi);
        sw_edge_clip(sign * e12, sign * step12, &lo, &hi);
        if (lo > hi) {
            sw_row_done();
            continue;
        }
        e01 += step01 * lo;
        e20 += step20 * lo;
        e12 += step12 * lo;
        lo += bx0;
        hi += bx0;
        for (int64_t x = lo; x <= hi; ++x, e01 += step01, e20 += step20, e12 += step12) {
            const float w0 = (float)e12 * f;
            const float w1 = (float)e20 * f;
            const float w2 = (float)e01 * f;
            if (r.textured) {
                us[x] = w0 * a.u + w1 * b.u + w2 * c.u;
                vs[x] = w0 * a.v + w1 * b.v + w2 * c.v;
            } else {
                us[x] = vs[x] = 0.0f;
            }
            zs[x] = w0 * a.z + w1 * b.z + w2 * c.z;
            colors[x] = smooth ? sw_shade(w0, w1, w2, a.color, b.color, c.color) : c.color;
        }
        if (sw_row_inside(g_color, hi, y) && (!r.depth || sw_row_inside(g_depth, hi, y))) {
            const uint32_t* out = colors;
            if (r.textured) {
                r.sample(g_tri_tex, us, vs, lo, hi, texels);
                r.combine(r.k, texels, colors, lo, hi, src);
                out = src;
            }
            if (r.depth)
                for (int64_t x = lo; x <= hi; ++x) depth[x] = (uint16_t)sw_depth_value(zs[x]);
            r.write(s, out, r.depth ? depth : nullptr, lo, hi, y);
        } else {
            for (int64_t x = lo; x <= hi; ++x) sw_fragment(s, (int)x, (int)y, colors[x], us[x], vs[x], zs[x]);
        }
        sw_row_done();
    }
}

// ---------------------------------------------------------------------------
// Back-end table
// ---------------------------------------------------------------------------

static int sw_init(int, int) { return 0; }
static void sw_shutdown() {}
static void sw_noop() {}

static void sw_target(uint32_t address, uint32_t stride, uint32_t format) {
    g_fb_addr = address;
    g_fb_stride = stride;
    g_fb_fmt = format;
}

// Sets up the buffers of one draw; false when nothing can be drawn (no
// target yet, or a pixel format the GE cannot produce).
static bool sw_begin(const GeDrawState& s) {
    if (g_fb_addr == 0 || g_fb_stride == 0 || g_fb_fmt > 3) return false;
    sw_buffer_open(g_color, g_fb_addr, g_fb_stride, g_fb_fmt == 3 ? 4 : 2);
    g_depth_usable = s.zbuf_addr != 0 && s.zbuf_width != 0;
    if (g_depth_usable) sw_buffer_open(g_depth, s.zbuf_addr, s.zbuf_width, 2);
    g_drawn = 0;
    g_tri_rows.decided = false;
    return true;
}

static void sw_end() {
    sw_row_done();
    if (g_drawn) psp_render_add_pixels(g_drawn);
    g_drawn = 0;
}

static void sw_draw(int prim, const GeVertex* v, int count, const GeDrawState* state) {
    if (!v || !state || count <= 0) return;
    if (prim < 3 || prim > 6) return;
    const GeDrawState& s = *state;
    if (!sw_begin(s)) return;
    switch (prim) {
    case 3:
        for (int i = 0; count - i >= 3; i += 3) sw_tri(s, v[i], v[i + 1], v[i + 2]);
        break;
    case 4:
        for (int i = 0; count - i >= 3; ++i) sw_tri(s, v[i], v[i + 1], v[i + 2]);
        break;
    case 5:
        for (int i = 1; count - i >= 2; ++i) sw_tri(s, v[0], v[i], v[i + 1]);
        break;
    default:
        for (int i = 0; count - i >= 2; i += 2) sw_sprite(s, v[i], v[i + 1]);
        break;
    }
    sw_end();
}

const RenderBackend psp_render_software = {
    "software", sw_init, sw_shutdown, sw_target, sw_draw, sw_noop, sw_noop, nullptr,
};
