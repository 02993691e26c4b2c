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

// Per 16-bit format: bits dropped from each 8-bit channel and where the
// rest lands. RGB565 drops alpha entirely (all eight bits).
struct SwPack {
    uint8_t drop[4];
    uint8_t pos[4];
};
static const SwPack k_pack[3] = {
    {{3, 2, 3, 8}, {0, 5, 11, 0}},  // RGB565
    {{3, 3, 3, 7}, {0, 5, 10, 15}}, // RGBA5551
    {{4, 4, 4, 4}, {0, 4, 8, 12}},  // RGBA4444
};

static uint32_t sw_color_pack(uint32_t rgba) {
    if (g_fb_fmt == 3) return rgba;
    const SwPack& k = k_pack[g_fb_fmt];
    uint32_t out = 0;
    for (uint32_t c = 0; c < 4; ++c) out |= (sw_ch(rgba, c) >> k.drop[c]) << k.pos[c];
    return out & 0xFFFFu;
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

static uint32_t sw_tex_sample(const GeDrawState& s, float u, float v) {
    if (!s.filter) return psp_tex_fetch(s, sw_texel_coord(u), sw_texel_coord(v));
    const float us = u - 0.5f;
    const float vs = v - 0.5f;
    const int32_t i = sw_texel_coord(us);
    const int32_t j = sw_texel_coord(vs);
    const float a = sw_texel_frac(us);
    const float b = sw_texel_frac(vs);
    const uint32_t t00 = psp_tex_fetch(s, i, j);
    const uint32_t t10 = psp_tex_fetch(s, i + 1, j);
    const uint32_t t01 = psp_tex_fetch(s, i, j + 1);
    const uint32_t t11 = psp_tex_fetch(s, i + 1, j + 1);
    uint32_t out = 0;
    for (uint32_t c = 0; c < 4; ++c) {
        const int top = sw_lerp_round((float)sw_ch(t00, c), (float)sw_ch(t10, c), a);
        const int bottom = sw_lerp_round((float)sw_ch(t01, c), (float)sw_ch(t11, c), a);
        out |= (uint32_t)sw_lerp_round((float)top, (float)bottom, b) << (8 * c);
    }
    return out;
}

static uint32_t sw_tex_combine(const GeDrawState& s, uint32_t t, uint32_t p) {
    const uint32_t ta = sw_ch(t, 3);
    const uint32_t pa = sw_ch(p, 3);
    const bool with_alpha = s.tex_alpha != 0;
    const uint32_t func = s.tex_func;
    uint32_t rgb[3];
    for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t tc = sw_ch(t, c);
        const uint32_t pc = sw_ch(p, c);
        uint32_t x;
        switch (func) {
        case 0: x = sw_div255(tc * pc); break;
        case 1: x = with_alpha ? sw_div255(tc * ta + pc * (255 - ta)) : tc; break;
        case 2: x = sw_div255(sw_ch(s.tex_env_color, c) * tc + (255 - tc) * pc); break;
        case 3: x = tc; break;
        default: x = tc + pc; break;
        }
        if (s.color_double) x <<= 1;
        rgb[c] = x > 255 ? 255 : x;
    }
    uint32_t a = pa;
    if (with_alpha) {
        if (func == 3) a = ta;
        else if (func != 1) a = sw_div255(ta * pa);
    }
    return sw_rgba(rgb[0], rgb[1], rgb[2], a);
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
}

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
    for (int64_t y = by0; y <= by1; ++y) {
        const float v = sw_sprite_coord(first.v, second.v, y0, y1, y);
        for (int64_t x = bx0; x <= bx1; ++x) sw_fragment(s, (int)x, (int)y, second.color, us[x], v, second.z);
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
