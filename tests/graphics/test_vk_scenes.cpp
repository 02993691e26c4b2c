// The Vulkan back-end against the software back-end: every scene below is
// drawn by both into guest memory (the Vulkan copy path writes each batch
// back at finish), starting from the same picture, and the two results are
// compared pixel for pixel, colour and depth, in the target's own format.
//
// Where the two back-ends are meant to differ, and how the comparison deals
// with it (each seen on the software Vulkan device):
// - Coverage ties. A pixel whose centre lies exactly on a triangle edge is
//   drawn by the software rasteriser for every triangle touching it (a
//   shared edge draws twice); the GPU's top-left rule draws it once, or not
//   at all on a right or bottom edge. Such pixels are recorded while the
//   scene draws and left out (`Canvas::ties`). Elsewhere the coverage is the
//   same: vertices are integers and both sample at pixel centres. Sprite
//   diagonals are not edges for the software back-end, and the GPU's tie rule
//   gives each of their pixels to exactly one of the two halves.
// - Gouraud colours, interpolated depth and texture coordinates. The GPU
//   interpolates in floating point with its own barycentrics and the shader
//   rounds x * 255 + 0.5; the software weighs in single precision with
//   (int)(x + 0.5). One unit per channel (and per depth unit) of tolerance
//   in the scenes that interpolate.
// - Blending. The GPU blends normalised values in floating point and rounds
//   once; the software rounds S and D each before adding them. One unit per
//   channel in the scenes that blend.
// - Bilinear filtering. Both run the same three-lerp formula (the shader's
//   own filter), but on coordinates interpolated differently: one unit.
// - Blend functions 6-9 (doubled alpha) run on the GPU as their plain forms
//   (s.a, 1 - s.a, d.a, 1 - d.a); equation 5 (absolute difference) runs as
//   an addition; with both fixed colours in use and different, the GPU's one
//   blend constant is fixed colour A for both factors. None of these is in
//   the blend table below.
// - A texture whose width or height in the state is 0: the software fetch
//   reads the bad-texture magenta, the shader leaves such a primitive
//   untextured (plain vertex colour). A format above 10 is magenta in both.
// - Clear mode and the alpha test. The shader runs the alpha test whenever
//   it is enabled, also for a clear; the software back-end skips every test
//   in clear mode. No clear here enables it.
// - 16-bit targets. The GPU keeps 8 bits per channel for a whole batch and
//   packs once at the write-back; the software back-end packs after every
//   pixel, so a primitive blending over another one of the same batch reads
//   rounded values there (and a 565 target reads alpha 255 where the GPU
//   still has the drawn alpha). The 16-bit scene blends only over the
//   starting picture.
// - Triangles so large that the software's 64-bit edge products overflow are
//   refused by it and drawn by the GPU; none is used.
// - The pixel counter. The GPU counts through an occlusion query that ends
//   at the first command writing no colour (a depth-only clear) after one
//   that does, and is not begun again in that flush; the software back-end
//   counts every written pixel. The counts are compared with room for the
//   tie pixels only, so such a clear comes last in its scene.
#include "graphics/ge.h"
#include "graphics/png.h"
#include "graphics/render.h"
#include "graphics/texture_fetch.h"
#include "graphics/vk_internal.h"
#include "ge_list.h"
#include "guest_kit.h"
#include "runtime/hle/ge.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t FB = 0x04000000;  // colour buffer, stride 512
constexpr uint32_t ZB = 0x04088000;  // depth buffer, stride 512
constexpr uint32_t ZB2 = 0x040CC000; // a second depth buffer
constexpr uint32_t FB2 = 0x04110000; // a second colour buffer
constexpr uint32_t TEX = 0x08100000; // textures in user RAM
constexpr uint32_t STRIDE = 512;
constexpr int W = 480;
constexpr int H = 272;
constexpr uint32_t WHITE = 0xFFFFFFFF;

uint8_t s_clut[1024];
uint32_t s_stride = STRIDE; // of every colour and depth buffer in the scene being run

uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return (r & 255) | (g & 255) << 8 | (b & 255) << 16 | (a & 255) << 24;
}

// A fixed scramble, so textures and palettes hold varied values.
uint32_t noise(uint32_t i) {
    uint32_t h = i * 2654435761u + 0x9E3779B9u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    return h ^ (h >> 15);
}

GeVertex vtx(int32_t x, int32_t y, uint32_t color, float z = 0, float u = 0, float v = 0, uint32_t culled = 0) {
    return GeVertex{x, y, (float)x, (float)y, z, color, u, v, culled};
}

GeDrawState base() { return psp_ge_default_draw_state(s_clut); }

GeDrawState with_depth(uint32_t zb = ZB) {
    GeDrawState s = base();
    s.zbuf_addr = zb;
    s.zbuf_width = s_stride;
    return s;
}

GeDrawState textured(uint32_t addr, uint32_t w, uint32_t h, uint32_t fmt, uint32_t bufw, uint32_t func = 3) {
    GeDrawState s = base();
    s.tex_enable = 1;
    s.tex_addr = addr;
    s.tex_w = w;
    s.tex_h = h;
    s.tex_format = fmt;
    s.tex_bufw = bufw;
    s.tex_func = func;
    return s;
}

// n pseudo-random bytes at address (texels, indices, DXT blocks).
void plant_noise(uint32_t address, uint32_t n, uint32_t seed) {
    std::vector<uint8_t> b(n);
    for (uint32_t i = 0; i < n; ++i) b[i] = (uint8_t)noise(seed * 7919u + i);
    kit::plant(address, b.data(), n);
}

void plant_words(uint32_t address, const std::vector<uint32_t>& w) { kit::plant(address, w.data(), w.size() * 4); }

// The 16-bit pixel of an RGBA8 colour, each channel truncated.
uint16_t pack16(uint32_t c, uint32_t fmt) {
    const uint32_t r = c & 255, g = (c >> 8) & 255, b = (c >> 16) & 255, a = c >> 24;
    if (fmt == 0) return (uint16_t)((r >> 3) | (g >> 2) << 5 | (b >> 3) << 11);
    if (fmt == 1) return (uint16_t)((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10 | (a >> 7) << 15);
    return (uint16_t)((r >> 4) | (g >> 4) << 4 | (b >> 4) << 8 | (a >> 4) << 12);
}

// ---------------------------------------------------------------------------
// Drawing, capturing and comparing
// ---------------------------------------------------------------------------

// What a scene draws through: the back-end under test, plus the record of
// the pixels whose centre lies on a triangle edge (see the top of the file).
struct Canvas {
    const RenderBackend* be;
    std::vector<uint8_t>* ties;
    uint64_t* tie_draws; // tie pixels drawn, counting each triangle

    void target(uint32_t address, uint32_t fmt) const { be->target(address, s_stride, fmt); }
    void finish() const { be->finish(); }

    void draw(int prim, const std::vector<GeVertex>& v, const GeDrawState& s) const {
        note(prim, v);
        be->draw(prim, v.data(), (int)v.size(), &s);
    }

    // Marks the tie pixels of the triangles the primitive assembles into.
    void note(int prim, const std::vector<GeVertex>& v) const {
        const int n = (int)v.size();
        if (prim == 3)
            for (int i = 0; i + 2 < n; i += 3) note_tri(v[i], v[i + 1], v[i + 2]);
        if (prim == 4)
            for (int i = 0; i + 2 < n; ++i) note_tri(v[i], v[i + 1], v[i + 2]);
        if (prim == 5)
            for (int i = 1; i + 1 < n; ++i) note_tri(v[0], v[i], v[i + 1]);
    }

    void note_tri(const GeVertex& a, const GeVertex& b, const GeVertex& c) const {
        if (a.culled || b.culled || c.culled) return;
        const GeVertex* t[3] = {&a, &b, &c};
        const int64_t area = ((int64_t)b.x - a.x) * ((int64_t)c.y - a.y) - ((int64_t)b.y - a.y) * ((int64_t)c.x - a.x);
        if (area == 0) return;
        const int x0 = std::max(0, std::min({a.x, b.x, c.x})), x1 = std::min(W - 1, std::max({a.x, b.x, c.x}));
        const int y0 = std::max(0, std::min({a.y, b.y, c.y})), y1 = std::min(H - 1, std::max({a.y, b.y, c.y}));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                int64_t e[3];
                for (int i = 0; i < 3; ++i) {
                    const GeVertex& p = *t[i];
                    const GeVertex& q = *t[(i + 1) % 3];
                    e[i] = ((int64_t)(2 * y + 1) - 2 * (int64_t)p.y) * ((int64_t)q.x - p.x) -
                           ((int64_t)(2 * x + 1) - 2 * (int64_t)p.x) * ((int64_t)q.y - p.y);
                }
                const bool in = (e[0] >= 0 && e[1] >= 0 && e[2] >= 0) || (e[0] <= 0 && e[1] <= 0 && e[2] <= 0);
                if (in && (e[0] == 0 || e[1] == 0 || e[2] == 0)) {
                    (*ties)[(size_t)(y * W + x)] = 1;
                    ++*tie_draws;
                }
            }
    }
};

// The starting picture of both runs, written through the accessors so that
// the Vulkan back-end's uploads see it: a colour pattern with varied alpha
// in both colour buffers, varied depths between 20000 and 39999 in both
// depth buffers.
uint32_t background(int x, int y, int second) {
    return rgba((uint32_t)(x * 255 / (W - 1)), (uint32_t)(y * 255 / (H - 1)), (uint32_t)((x ^ y) * 3 + second * 128),
                (uint32_t)(x + 2 * y));
}

void prime(uint32_t fmt) {
    const uint32_t n = s_stride;
    std::vector<uint32_t> row32(n);
    std::vector<uint16_t> row16(n);
    for (int second = 0; second < 2; ++second) {
        const uint32_t fb = second ? FB2 : FB;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < (int)n; ++x) {
                const uint32_t c = background(x, y, second);
                row32[(size_t)x] = c;
                row16[(size_t)x] = pack16(c, fmt);
            }
            if (fmt == 3)
                kit::plant(fb + (uint32_t)y * n * 4, row32.data(), n * 4);
            else
                kit::plant(fb + (uint32_t)y * n * 2, row16.data(), n * 2);
        }
        const uint32_t zb = second ? ZB2 : ZB;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < (int)n; ++x)
                row16[(size_t)x] = (uint16_t)(20000 + (x * 37 + y * 53 + second * 5000) % 20000);
            kit::plant(zb + (uint32_t)y * n * 2, row16.data(), n * 2);
        }
    }
}

// Colour buffers 0 (FB) and 1 (FB2), depth buffers 0 (ZB) and 1 (ZB2), as
// stored (16-bit values widened), and the pixel counter.
struct Frame {
    std::vector<uint32_t> color[2];
    std::vector<uint32_t> depth[2];
    uint64_t pixels = 0;
};

Frame capture(uint32_t fmt) {
    Frame f;
    for (int k = 0; k < 2; ++k) {
        const uint32_t fb = k ? FB2 : FB, zb = k ? ZB2 : ZB;
        f.color[k].resize((size_t)W * H);
        f.depth[k].resize((size_t)W * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint32_t i = (uint32_t)x + (uint32_t)y * s_stride;
                f.color[k][(size_t)(y * W + x)] = fmt == 3 ? psp_read32(fb + i * 4) : psp_read16(fb + i * 2);
                f.depth[k][(size_t)(y * W + x)] = psp_read16(zb + i * 2);
            }
    }
    f.pixels = psp_render_pixels();
    return f;
}

// The channels of a stored value in the format's own units; format 4 is a
// depth value.
std::array<int, 4> channels(uint32_t v, uint32_t fmt) {
    switch (fmt) {
    case 0: return {(int)(v & 31), (int)((v >> 5) & 63), (int)((v >> 11) & 31), 0};
    case 1: return {(int)(v & 31), (int)((v >> 5) & 31), (int)((v >> 10) & 31), (int)(v >> 15)};
    case 2: return {(int)(v & 15), (int)((v >> 4) & 15), (int)((v >> 8) & 15), (int)(v >> 12)};
    case 3: return {(int)(v & 255), (int)((v >> 8) & 255), (int)((v >> 16) & 255), (int)(v >> 24)};
    default: return {(int)v, 0, 0, 0};
    }
}

uint32_t as_rgba8(uint32_t v, uint32_t fmt) { return fmt == 3 ? v : psp_color_expand(v, fmt); }

void write_pictures(const std::string& name, const std::vector<uint32_t>& sw, const std::vector<uint32_t>& vk,
                    const std::vector<uint8_t>& bad, uint32_t fmt) {
    std::vector<uint32_t> a(sw.size()), b(sw.size()), d(sw.size());
    for (size_t i = 0; i < sw.size(); ++i) {
        a[i] = as_rgba8(sw[i], fmt) | 0xFF000000u;
        b[i] = as_rgba8(vk[i], fmt) | 0xFF000000u;
        d[i] = bad[i] ? 0xFF0000FFu : 0xFF000000u | ((a[i] >> 2) & 0x003F3F3Fu);
    }
    const std::string dir = ::testing::TempDir();
    psp_tex_png_write((dir + name + "_software.png").c_str(), a.data(), W, H);
    psp_tex_png_write((dir + name + "_vulkan.png").c_str(), b.data(), W, H);
    psp_tex_png_write((dir + name + "_diff.png").c_str(), d.data(), W, H);
}

// Compares one buffer; tie pixels are skipped, other channels may differ
// by at most tol units (a one-bit channel must match).
void expect_same(const std::string& name, const std::vector<uint32_t>& sw, const std::vector<uint32_t>& vk,
                 uint32_t fmt, int tol, const std::vector<uint8_t>& ties) {
    const bool color = fmt != 4;
    std::vector<uint8_t> bad(sw.size());
    int n = 0;
    std::ostringstream first;
    const int widths[5][4] = {{5, 6, 5, 0}, {5, 5, 5, 1}, {4, 4, 4, 4}, {8, 8, 8, 8}, {16, 0, 0, 0}};
    for (size_t i = 0; i < sw.size(); ++i) {
        if (ties[i] || sw[i] == vk[i]) continue;
        const std::array<int, 4> a = channels(sw[i], fmt), b = channels(vk[i], fmt);
        bool off = false;
        for (int k = 0; k < 4; ++k) {
            const int allowed = widths[fmt][k] > 1 ? tol : 0;
            off |= std::abs(a[k] - b[k]) > allowed;
        }
        if (!off) continue;
        bad[i] = 1;
        if (n++ < 8)
            first << " (" << i % W << "," << i / W << ") software 0x" << std::hex << sw[i] << " vulkan 0x" << vk[i]
                  << std::dec;
    }
    if (n && color) {
        write_pictures(name, sw, vk, bad, fmt);
        first << "; pictures in " << ::testing::TempDir();
    }
    EXPECT_EQ(n, 0) << name << ": " << n << " pixels differ beyond " << tol << ":" << first.str();
}

using SceneFn = void (*)(const Canvas&);

struct SceneCase {
    const char* name;
    uint32_t fmt;      // target format
    int tol;           // colour tolerance, in the format's units
    int ztol;          // depth tolerance
    SceneFn fn;
    uint32_t stride = STRIDE;
};

void PrintTo(const SceneCase& sc, std::ostream* os) { *os << sc.name; }

Frame run_scene(const RenderBackend& be, const SceneCase& sc, std::vector<uint8_t>& ties, uint64_t& tie_draws) {
    s_stride = sc.stride;
    prime(sc.fmt);
    psp_render_reset_pixels();
    tie_draws = 0;
    const Canvas c{&be, &ties, &tie_draws};
    c.target(FB, sc.fmt);
    sc.fn(c);
    be.finish();
    return capture(sc.fmt);
}

// ---------------------------------------------------------------------------
// Scenes
// ---------------------------------------------------------------------------

void sprite(const Canvas& c, int x0, int y0, int x1, int y1, uint32_t color, const GeDrawState& s, float z = 0,
            float u0 = 0, float v0 = 0, float u1 = 0, float v1 = 0) {
    c.draw(6, {vtx(x0, y0, 0, 0, u0, v0), vtx(x1, y1, color, z, u1, v1)}, s);
}

void scene_clear(const Canvas& c) {
    GeDrawState s = with_depth();
    s.clear_mode = 1;
    const struct {
        uint32_t color, alpha, depth;
        int x0, y0, x1, y1;
        uint32_t value;
        float z;
    } clears[] = {
        {1, 1, 1, 10, 10, 110, 80, 0x80112233, 1234},  {1, 0, 0, 120, 10, 220, 80, 0x11AABBCC, 500},
        {0, 1, 0, 230, 10, 330, 80, 0x7F445566, 600},  {1, 1, 1, 60, 50, 260, 150, 0x2A0055FF, 42},
        {1, 0, 1, 300, 100, 470, 200, 0xC0FFEE00, 65535},
    };
    for (const auto& k : clears) {
        s.clear_color = k.color;
        s.clear_alpha = k.alpha;
        s.clear_depth = k.depth;
        sprite(c, k.x0, k.y0, k.x1, k.y1, k.value, s, k.z);
    }
    // Texturing, blending and the colour test take no part in a clear.
    GeDrawState t = s;
    t.clear_color = t.clear_alpha = 1;
    t.clear_depth = 0;
    t.tex_enable = 1;
    t.tex_addr = TEX;
    t.tex_bufw = 1;
    t.tex_format = 3;
    t.blend_enable = 1;
    t.ctest_enable = 1;
    t.ctest_func = 0;
    kit::plant32(TEX, {0xFF00FF00});
    sprite(c, 340, 10, 440, 80, 0x55667788, t);
    // A clear drawn as triangles (edges chosen to pass through no centre).
    t.tex_enable = 0;
    c.draw(3, {vtx(20, 160, 0, 0), vtx(201, 170, 0, 0), vtx(40, 265, 0x99887766, 0)}, t);
    // Depth only, then nothing at all: last, as they end the pixel query.
    s.clear_color = s.clear_alpha = 0;
    s.clear_depth = 1;
    sprite(c, 220, 180, 330, 260, 0xFFFFFFFF, s, 999);
    s.clear_depth = 0;
    sprite(c, 340, 210, 470, 265, 0xFFFFFFFF, s, 7);
}

void scene_flat(const Canvas& c) {
    const GeDrawState s = with_depth(); // a depth buffer, no depth test: nothing written to it
    // Both windings, slivers, and triangles reaching off the screen.
    c.draw(3,
           {vtx(20, 20, 0xFF00FF00), vtx(200, 40, 0xFF00FF00), vtx(60, 150, 0xFF0000FF),   // clockwise
            vtx(220, 20, 0xFF00FF00), vtx(260, 150, 0xFF00FF00), vtx(400, 30, 0xFFFF0000), // other winding
            vtx(5, 160, 0), vtx(470, 163, 0), vtx(6, 166, 0xFF00FFFF),                      // sliver
            vtx(-40, 200, 0), vtx(90, 180, 0), vtx(30, 330, 0xFF808080),                    // off the left and bottom
            vtx(430, -30, 0), vtx(530, 90, 0), vtx(400, 120, 0xFF4080C0),                   // off the top and right
            vtx(100, 100, 0), vtx(200, 200, 0), vtx(300, 300, 0xFFFFFFFF),                  // no area
            vtx(300, 60, 0), vtx(350, 60, 0, 0, 0, 0, 1), vtx(320, 90, 0xFFFFFFFF)},        // culled
           s);
    c.draw(4, {vtx(120, 200, 0xFF102030), vtx(160, 190, 0xFF203040), vtx(125, 260, 0xFF304050),
               vtx(175, 255, 0xFF405060), vtx(210, 205, 0xFF506070)},
           s);
    c.draw(5, {vtx(330, 200, 0xFF0000FF), vtx(450, 170, 0xFF00FF00), vtx(460, 250, 0xFFFF0000),
               vtx(380, 268, 0xFFFFFF00), vtx(300, 240, 0xFF00FFFF)},
           s);
    // Sprites: reversed corners, off-screen parts, zero width, an odd trailing vertex.
    sprite(c, 250, 180, 225, 150, 0xFF7F7F7F, s);
    sprite(c, -10, -10, 12, 9, 0xFFABCDEF, s);
    sprite(c, 470, 262, 500, 300, 0xFF123456, s);
    sprite(c, 300, 160, 300, 190, 0xFFFFFFFF, s);
    c.draw(6, {vtx(205, 160, 0), vtx(215, 170, 0xFF654321), vtx(0, 0, 0xFFFFFFFF)}, s);
    // Points and lines are not drawn by either back-end.
    c.draw(0, {vtx(400, 140, WHITE), vtx(401, 140, WHITE)}, s);
    c.draw(1, {vtx(400, 145, WHITE), vtx(460, 145, WHITE)}, s);
    c.draw(2, {vtx(400, 150, WHITE), vtx(460, 150, WHITE), vtx(460, 160, WHITE)}, s);
}

void scene_gouraud(const Canvas& c) {
    GeDrawState s = base();
    s.shading = 1;
    c.draw(3, {vtx(10, 10, 0xFF0000FF), vtx(230, 30, 0xFF00FF00), vtx(40, 250, 0x80FF0000)}, s);
    c.draw(3, {vtx(470, 10, 0x00FFFFFF), vtx(250, 20, 0xFF000000), vtx(460, 200, 0x7F12F0A0)}, s);
    c.draw(4, {vtx(240, 150, 0xFF102030), vtx(300, 140, 0xFFF0E0D0), vtx(250, 265, 0x40FF00FF),
               vtx(330, 260, 0xC000FF00), vtx(380, 150, 0xFF0000FF)},
           s);
    c.draw(5, {vtx(420, 230, 0xFFFFFFFF), vtx(470, 215, 0xFF000000), vtx(475, 268, 0xFF808080),
               vtx(390, 266, 0x00102030)},
           s);
    // The same corners flat: the third vertex's colour.
    s.shading = 0;
    c.draw(3, {vtx(120, 200, 0xFF0000FF), vtx(220, 190, 0xFF00FF00), vtx(150, 268, 0xFFFF0000)}, s);
}

void scene_tex_functions(const Canvas& c) {
    std::vector<uint32_t> texels(16);
    const uint32_t alphas[4] = {0x00, 0x40, 0x80, 0xFF};
    for (uint32_t i = 0; i < 16; ++i) texels[i] = (noise(i) & 0xFFFFFF) | alphas[i & 3] << 24;
    plant_words(TEX, texels);
    const uint32_t funcs[6] = {0, 1, 2, 3, 4, 7};
    for (int col = 0; col < 6; ++col)
        for (int row = 0; row < 4; ++row) {
            GeDrawState s = textured(TEX, 4, 4, 3, 4, funcs[col]);
            s.tex_alpha = (uint32_t)(row >> 1);
            s.color_double = (uint32_t)(row & 1);
            s.tex_env_color = 0x2040FF;
            const uint32_t k = (uint32_t)(col * 4 + row);
            const uint32_t color = rgba(0x80 + k * 5, 0x40 + k * 7, 0x20 + k * 3, 0xC0 - k * 4);
            const int x = 8 + col * 40, y = 8 + row * 40;
            sprite(c, x, y, x + 36, y + 36, color, s, 0, 0, 0, 4, 4);
        }
    // Modulate on a triangle, nearest.
    GeDrawState t = textured(TEX, 4, 4, 3, 4, 0);
    c.draw(3, {vtx(260, 10, 0xFFFFFFFF, 0, 0, 0), vtx(471, 30, 0xFFFFFFFF, 0, 7.75f, 0.25f),
               vtx(270, 201, 0x80FF8040, 0, 0.25f, 6.5f)},
           t);
}

void scene_tex_formats(const Canvas& c) {
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t e = noise(1000 + i);
        std::memcpy(s_clut + 4 * i, &e, 4);
    }
    struct Tex {
        uint32_t fmt, w, h, bufw, swizzled, clut_format, clut_shift, clut_mask, clut_start;
    };
    static const Tex texs[] = {
        {0, 4, 4, 4, 0, 0, 0, 255, 0},    {1, 4, 4, 8, 0, 0, 0, 255, 0},    {2, 4, 4, 4, 0, 0, 0, 255, 0},
        {3, 8, 8, 8, 1, 0, 0, 255, 0},    {4, 8, 8, 8, 0, 1, 0, 0x0F, 1},   {5, 16, 16, 16, 0, 3, 0, 255, 0},
        {5, 8, 8, 8, 0, 2, 4, 0x0F, 0},   {6, 4, 4, 4, 0, 0, 0, 255, 0},    {7, 4, 4, 4, 0, 3, 2, 0x3F, 0},
        {8, 8, 8, 8, 0, 0, 0, 255, 0},    {9, 8, 8, 8, 0, 0, 0, 255, 0},    {10, 8, 8, 8, 0, 0, 0, 255, 0},
        {2, 8, 4, 16, 1, 0, 0, 255, 0},   {4, 16, 8, 32, 1, 3, 0, 255, 2},
    };
    for (size_t i = 0; i < sizeof texs / sizeof texs[0]; ++i) {
        const Tex& t = texs[i];
        const uint32_t addr = TEX + (uint32_t)i * 0x1000;
        plant_noise(addr, 0x1000, (uint32_t)i + 1);
        GeDrawState s = textured(addr, t.w, t.h, t.fmt, t.bufw);
        s.swizzled = t.swizzled;
        s.clut_format = t.clut_format;
        s.clut_shift = t.clut_shift;
        s.clut_mask = t.clut_mask;
        s.clut_start = t.clut_start;
        const int x = 8 + (int)(i % 8) * 58, y = 8 + (int)(i / 8) * 58;
        sprite(c, x, y, x + 48, y + 48, WHITE, s, 0, 0, 0, (float)t.w, (float)t.h);
    }
    // Wrapping and clamping on both axes, and a sprite drawn from its
    // bottom-right corner (texture coordinates running backwards).
    const uint32_t addr = TEX + 0x20000;
    plant_noise(addr, 64, 99);
    const struct {
        uint32_t cu, cv;
    } wraps[] = {{0, 0}, {1, 1}, {1, 0}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        GeDrawState s = textured(addr, 4, 4, 3, 4);
        s.clamp_u = wraps[i].cu;
        s.clamp_v = wraps[i].cv;
        const int x = 8 + i * 58;
        sprite(c, x, 140, x + 48, 188, WHITE, s, 0, -6, -5, 10, 11);
    }
    c.draw(6, {vtx(290, 188, 0, 0, 0, 0), vtx(242, 140, 0xFF80FF80, 0, 4, 4)}, textured(addr, 4, 4, 3, 4, 0));
    // A format beyond the last one reads as magenta in both.
    sprite(c, 300, 200, 340, 240, 0xFF123456, textured(TEX, 4, 4, 11, 4));
    // The CLUT8 texels again, on a strip, through another palette format.
    const GeDrawState strip = textured(TEX + 0x5000, 16, 16, 5, 16);
    c.draw(4, {vtx(300, 140, 0, 0, 0.25f, 0.25f), vtx(470, 150, 0, 0, 15.75f, 0.5f),
               vtx(310, 265, 0, 0, 0.5f, 15.5f), vtx(465, 262, 0xFFFFFFFF, 0, 15.5f, 15.75f)},
           strip);
}

void scene_bilinear(const Canvas& c) {
    std::vector<uint32_t> tex(16);
    for (uint32_t i = 0; i < 16; ++i) tex[i] = ((i & 1) ? 0x40000000u : 0xFF000000u) | (noise(i + 50) & 0xFFFFFF);
    plant_words(TEX, tex);
    const struct {
        uint32_t cu, cv;
        float u0, v0, u1, v1;
    } cases[] = {{0, 0, 0, 0, 4, 4}, {1, 1, -1, -1, 5, 5}, {0, 0, 0, 0, 8, 5}, {1, 0, -2, 0, 6, 4}};
    for (int i = 0; i < 4; ++i) {
        GeDrawState s = textured(TEX, 4, 4, 3, 4);
        s.filter = 1;
        s.clamp_u = cases[i].cu;
        s.clamp_v = cases[i].cv;
        const int x = 10 + i * 116;
        sprite(c, x, 10, x + 100, 110, WHITE, s, 0, cases[i].u0, cases[i].v0, cases[i].u1, cases[i].v1);
    }
    // 565, four texels wide in rows of eight, modulated with alpha blending.
    plant_noise(TEX + 0x1000, 32, 7);
    GeDrawState m = textured(TEX + 0x1000, 4, 2, 0, 8, 0);
    m.filter = 1;
    m.blend_enable = 1;
    m.blend_src = 2;
    m.blend_dst = 3;
    sprite(c, 10, 130, 200, 260, 0xA0FFC0FF, m, 0, 0, 0, 12, 6);
    GeDrawState t = textured(TEX, 4, 4, 3, 4);
    t.filter = 1;
    c.draw(3, {vtx(220, 130, WHITE, 0, 0, 0), vtx(471, 140, WHITE, 0, 4, 0), vtx(230, 265, WHITE, 0, 0, 4)}, t);
}

void scene_blend(const Canvas& c) {
    struct Blend {
        uint32_t src, dst, eq, fix_a, fix_b;
    };
    std::vector<Blend> cells;
    for (uint32_t s = 0; s < 6; ++s)
        for (uint32_t d = 0; d < 6; ++d) cells.push_back({s, d, 0, 0, 0});
    static const Blend extra[] = {
        {10, 3, 0, 0x804020, 0},        {2, 10, 0, 0, 0x20FF00},       {10, 10, 0, 0, 0xFFFFFF},
        {10, 10, 0, 0xFFFFFF, 0xFFFFFF}, {10, 10, 0, 0x808080, 0x808080}, {10, 10, 0, 0x102030, 0},
        {2, 3, 1, 0, 0},                 {2, 3, 2, 0, 0},                 {4, 5, 1, 0, 0},
        {0, 0, 3, 0, 0},                 {1, 1, 4, 0, 0},                 {10, 10, 2, 0x404040, 0xFFFFFF},
        {10, 10, 1, 0xFFFFFF, 0},        {3, 10, 1, 0, 0x3070B0},         {10, 4, 2, 0xC0C0C0, 0},
    };
    cells.insert(cells.end(), std::begin(extra), std::end(extra));
    for (size_t i = 0; i < cells.size(); ++i) {
        GeDrawState s = base();
        s.blend_enable = 1;
        s.blend_src = cells[i].src;
        s.blend_dst = cells[i].dst;
        s.blend_eq = cells[i].eq;
        s.blend_fix_a = cells[i].fix_a;
        s.blend_fix_b = cells[i].fix_b;
        const uint32_t color = (noise((uint32_t)i) & 0x00FFFFFF) | (uint32_t)((i * 37) & 255) << 24;
        const int x = 4 + (int)(i % 12) * 39, y = 4 + (int)(i / 12) * 39;
        sprite(c, x, y, x + 34, y + 34, color, s);
    }
    // Gouraud under source-alpha blending.
    GeDrawState g = base();
    g.shading = 1;
    g.blend_enable = 1;
    g.blend_src = 2;
    g.blend_dst = 3;
    c.draw(3, {vtx(10, 210, 0x00FF0000), vtx(471, 200, 0xFF00FF00), vtx(240, 269, 0x800000FF)}, g);
}

void scene_tests(const Canvas& c) {
    // Eight texels whose alphas sit around the references used below; their
    // colours share red in pairs for the masked colour tests.
    const uint32_t alphas[8] = {0x00, 0x20, 0x7F, 0x80, 0x81, 0xC0, 0xF0, 0xFF};
    std::vector<uint32_t> tex(8);
    for (uint32_t k = 0; k < 8; ++k) tex[k] = rgba(0x40 + (k / 2) * 0x30, k * 29, 255 - k * 17, alphas[k]);
    plant_words(TEX, tex);
    const struct {
        uint32_t func, ref, mask;
    } atests[] = {{0, 0x80, 0xFF}, {1, 0x80, 0xFF}, {2, 0x80, 0xFF}, {3, 0x80, 0xFF}, {4, 0x80, 0xFF},
                  {5, 0x80, 0xFF}, {6, 0x80, 0xFF}, {7, 0x80, 0xFF}, {2, 0x8F, 0xF0}, {4, 0x40, 0xC0},
                  {6, 0x00, 0x00}, {7, 0xF0, 0x0F}};
    for (int i = 0; i < 12; ++i) {
        GeDrawState s = textured(TEX, 8, 1, 3, 8);
        s.atest_enable = 1;
        s.atest_func = atests[i].func;
        s.atest_ref = atests[i].ref;
        s.atest_mask = atests[i].mask;
        const int x = 8 + (i % 4) * 116, y = 8 + (i / 4) * 30;
        sprite(c, x, y, x + 96, y + 24, WHITE, s, 0, 0, 0, 8, 1);
    }
    const struct {
        uint32_t func, ref, mask;
    } ctests[] = {{0, 0, 0xFFFFFF},        {1, 0, 0xFFFFFF},         {2, tex[3] & 0xFFFFFF, 0xFFFFFF},
                  {3, tex[3] & 0xFFFFFF, 0xFFFFFF}, {2, tex[4] & 0xFF, 0x0000FF}, {3, tex[6] & 0xFF, 0x0000FF},
                  {2, 0x123456, 0x000000}, {3, tex[1] & 0xFFFF00, 0xFFFF00}};
    for (int i = 0; i < 8; ++i) {
        GeDrawState s = textured(TEX, 8, 1, 3, 8);
        s.ctest_enable = 1;
        s.ctest_func = ctests[i].func;
        s.ctest_ref = ctests[i].ref;
        s.ctest_mask = ctests[i].mask;
        const int x = 8 + (i % 4) * 116, y = 110 + (i / 4) * 30;
        sprite(c, x, y, x + 96, y + 24, WHITE, s, 0, 0, 0, 8, 1);
    }
    // Both tests on one primitive, and untextured colours.
    GeDrawState s = textured(TEX, 8, 1, 3, 8);
    s.atest_enable = 1;
    s.atest_func = 6;
    s.atest_ref = 0x20;
    s.ctest_enable = 1;
    s.ctest_func = 3;
    s.ctest_ref = tex[5] & 0xFFFFFF;
    sprite(c, 8, 180, 200, 210, WHITE, s, 0, 0, 0, 8, 1);
    GeDrawState u = base();
    u.atest_enable = 1;
    u.atest_func = 7;
    u.atest_ref = 0x80;
    sprite(c, 220, 180, 300, 210, 0x80FFFFFF, u);
    sprite(c, 310, 180, 390, 210, 0x7FFFFFFF, u);
}

void scene_depth(const Canvas& c) {
    // Each function at a flat depth against the varied stored depths, with
    // and without writes.
    for (uint32_t func = 0; func < 8; ++func)
        for (uint32_t write = 0; write < 2; ++write) {
            GeDrawState s = with_depth();
            s.ztest_enable = 1;
            s.ztest_func = func;
            s.zwrite = write;
            const int x = 8 + (int)func * 58, y = 8 + (int)write * 50;
            sprite(c, x, y, x + 50, y + 44, rgba(func * 30, write * 200, 255 - func * 30, 255), s, 30000);
        }
    // Writes without the test change nothing in the depth buffer.
    GeDrawState s = with_depth();
    s.zwrite = 1;
    sprite(c, 8, 110, 100, 150, 0xFF00FF00, s, 12345);
    // A depth clear, then "equal" at the same depth passes everywhere and
    // "greater" at a clamped depth too.
    GeDrawState cl = with_depth();
    cl.clear_mode = 1;
    cl.clear_color = 1;
    cl.clear_depth = 1;
    sprite(c, 110, 110, 250, 170, 0xFF202020, cl, 4321.25f);
    s.ztest_enable = 1;
    s.ztest_func = 2;
    sprite(c, 120, 115, 240, 140, 0xFFFF8000, s, 4321.25f);
    s.ztest_func = 6;
    sprite(c, 120, 145, 240, 165, 0xFF0080FF, s, 70000);
    s.ztest_func = 5;
    sprite(c, 260, 110, 350, 170, 0xFF8000FF, s, -50);
    // A triangle writing interpolated depth ("always").
    s.ztest_func = 1;
    c.draw(3, {vtx(10, 180, 0, 10000), vtx(301, 190, 0, 30000), vtx(60, 267, 0xFFC0C040, 50000)}, s);
    // "Less" against depths written earlier in the same batch.
    sprite(c, 360, 110, 470, 200, 0xFF102030, s, 8000);
    s.ztest_func = 4;
    sprite(c, 380, 120, 470, 260, 0xFF40C0C0, s, 7999);
}

void scene_scissor(const Canvas& c) {
    GeDrawState s = base();
    const struct {
        uint32_t x1, y1, x2, y2;
        uint32_t color;
    } cuts[] = {
        {100, 50, 199, 149, 0xFF0000FF}, {300, 100, 300, 100, 0xFF00FF00}, {10, 10, 9, 200, 0xFFFFFFFF},
        {400, 20, 600, 40, 0xFFFF0000},  {20, 200, 60, 190, 0xFFFFFFFF},  {0, 0, 0, 271, 0xFF00FFFF},
        {479, 0, 479, 271, 0xFFFF00FF},
    };
    for (const auto& k : cuts) {
        s.scissor_x1 = k.x1;
        s.scissor_y1 = k.y1;
        s.scissor_x2 = k.x2;
        s.scissor_y2 = k.y2;
        sprite(c, 0, 0, 480, 272, k.color, s);
    }
    // A triangle larger than the screen and a textured sprite, both cut.
    s.scissor_x1 = 220;
    s.scissor_y1 = 160;
    s.scissor_x2 = 330;
    s.scissor_y2 = 265;
    c.draw(3, {vtx(-500, -500, 0), vtx(1500, -500, 0), vtx(-500, 1500, 0xFF808040)}, s);
    plant_noise(TEX, 64, 3);
    GeDrawState t = textured(TEX, 4, 4, 3, 4);
    t.scissor_x1 = 360;
    t.scissor_y1 = 170;
    t.scissor_x2 = 419;
    t.scissor_y2 = 229;
    sprite(c, 340, 150, 468, 266, WHITE, t, 0, 0, 0, 4, 4);
}

// For the 16-bit targets: flat colours across the alpha thresholds, blends
// over the starting picture (its alpha too), textures and partial clears.
void scene_16bit(const Canvas& c) {
    const uint32_t colors[] = {0x80FF8040, 0x7FFF8040, 0x00000000, 0xFFFFFFFF, 0x81123456, 0x0F0F0F0F, 0xF7F3FBFD};
    for (int i = 0; i < 7; ++i) sprite(c, 8 + i * 40, 8, 44 + i * 40, 48, colors[i], base());
    const struct {
        uint32_t src, dst, fix_b;
    } blends[] = {{2, 3, 0}, {4, 10, 0xFFFFFF}, {10, 5, 0}, {0, 1, 0}, {2, 4, 0}};
    for (int i = 0; i < 5; ++i) {
        GeDrawState s = base();
        s.blend_enable = 1;
        s.blend_src = blends[i].src;
        s.blend_dst = blends[i].dst;
        s.blend_fix_a = 0x406080;
        s.blend_fix_b = blends[i].fix_b;
        sprite(c, 8 + i * 60, 60, 60 + i * 60, 120, 0x90C08040, s);
    }
    std::vector<uint32_t> tex(16);
    for (uint32_t i = 0; i < 16; ++i) tex[i] = noise(i + 300);
    plant_words(TEX, tex);
    sprite(c, 8, 130, 72, 194, WHITE, textured(TEX, 4, 4, 3, 4), 0, 0, 0, 4, 4);
    sprite(c, 80, 130, 144, 194, 0xC0FFFFFF, textured(TEX, 4, 4, 3, 4, 0), 0, 0, 0, 4, 4);
    GeDrawState cl = base();
    cl.clear_mode = 1;
    cl.clear_alpha = 1;
    sprite(c, 160, 130, 220, 194, 0x80FFFFFF, cl);
    cl.clear_alpha = 0;
    cl.clear_color = 1;
    sprite(c, 230, 130, 290, 194, 0x00336699, cl);
    GeDrawState g = base();
    g.shading = 1;
    c.draw(3, {vtx(300, 20, 0xFF0000FF), vtx(471, 60, 0x0000FF00), vtx(330, 267, 0x80FF0000)}, g);
}

// Work that the Vulkan back-end splits over several batches: textures that
// change in place, target and depth-buffer switches, more commands, vertices
// and textures than one batch holds.
void scene_batches(const Canvas& c) {
    // One texture address, new texels before every sprite.
    for (int i = 0; i < 24; ++i) {
        plant_noise(TEX, 64, 500 + (uint32_t)i);
        const int x = 8 + (i % 12) * 38, y = 8 + (i / 12) * 38;
        sprite(c, x, y, x + 32, y + 32, WHITE, textured(TEX, 4, 4, 3, 4), 0, 0, 0, 4, 4);
    }
    // Over to the second colour buffer and back, blending over what the
    // first batch left.
    GeDrawState b = base();
    b.blend_enable = 1;
    b.blend_src = 2;
    b.blend_dst = 3;
    c.target(FB2, 3);
    sprite(c, 20, 20, 200, 60, 0x80FF0000, b);
    c.target(FB, 3);
    sprite(c, 20, 20, 200, 60, 0x8000FF00, b);
    c.target(FB2, 3);
    sprite(c, 100, 40, 300, 80, 0x800000FF, b);
    c.target(FB, 3);
    // Depth in one buffer, then another, then the first again.
    GeDrawState z = with_depth(ZB);
    z.ztest_enable = 1;
    z.ztest_func = 1;
    sprite(c, 20, 90, 120, 150, 0xFF808080, z, 1000);
    GeDrawState z2 = with_depth(ZB2);
    z2.ztest_enable = 1;
    z2.ztest_func = 4;
    sprite(c, 60, 100, 200, 160, 0xFFC08040, z2, 25000);
    z.ztest_func = 2;
    sprite(c, 10, 80, 130, 160, 0xFF4080C0, z, 1000);
    // The game writes colour and depth between two lists, inside the
    // rectangle the last batch wrote back: the next batch, covering the same
    // rectangle, must see it.
    c.finish();
    z.ztest_func = 4;
    sprite(c, 20, 20, 200, 60, 0x80808080, b);
    sprite(c, 30, 25, 110, 55, 0xFF00C000, z, 1000);
    c.finish();
    std::vector<uint32_t> row(60);
    std::vector<uint16_t> zrow(60);
    for (int y = 30; y < 50; ++y) {
        for (int x = 0; x < 60; ++x) {
            row[(size_t)x] = noise((uint32_t)(x + y * 60)) | 0xFF000000u;
            zrow[(size_t)x] = (uint16_t)(x & 1 ? 500 : 60000);
        }
        kit::plant(FB + ((uint32_t)y * s_stride + 40) * 4, row.data(), row.size() * 4);
        kit::plant(ZB + ((uint32_t)y * s_stride + 40) * 2, zrow.data(), zrow.size() * 2);
    }
    sprite(c, 20, 20, 200, 60, 0x80808080, b);
    sprite(c, 30, 25, 110, 55, 0xFF00C000, z, 1000);
    c.finish();
    // A batch that only clears depth, ended by a flip; then "equal" finds it.
    GeDrawState zc = with_depth(ZB);
    zc.clear_mode = 1;
    zc.clear_depth = 1;
    sprite(c, 120, 150, 200, 180, WHITE, zc, 3333);
    c.be->present();
    z.ztest_func = 2;
    sprite(c, 110, 145, 210, 185, 0xFF3060F0, z, 3333);
    // Forty 512x512 textures: more than the staging window holds at once.
    for (uint32_t i = 0; i < 40; ++i) {
        const uint32_t addr = 0x08200000 + i * 0x100000;
        plant_noise(addr, 0x100000, 7000 + i);
        const int x = 422 + (int)(i % 7) * 8, y = 92 + (int)(i / 7) * 8;
        sprite(c, x, y, x + 8, y + 8, WHITE, textured(addr, 512, 512, 3, 512), 0, 0.25f, 0.25f, 511.25f, 511.25f);
    }
    // More than 0x4000 commands: one-pixel sprites alternating two states.
    GeDrawState plain = base(), blended = b;
    for (int y = 90; y < 180; ++y)
        for (int x = 220; x < 420; ++x)
            sprite(c, x, y, x + 1, y + 1, rgba((uint32_t)x, (uint32_t)y, 0x80, 0xA0), ((x ^ y) & 1) ? blended : plain);
    // Two primitives of 65534 vertices: the second does not fit behind the first.
    for (int k = 0; k < 2; ++k) {
        std::vector<GeVertex> v;
        for (int i = 0; i < 32767; ++i) {
            const int x = 8 + (i % 230), y = 190 + k * 38 + (i / 230) % 36;
            v.push_back(vtx(x, y, 0));
            v.push_back(vtx(x + 2, y + 1, rgba((uint32_t)i, (uint32_t)(i >> 8), (uint32_t)k * 200, 0x60)));
        }
        c.draw(6, v, blended);
    }
    // 600 distinct textures in one batch: more uploads and slots than fit.
    for (int i = 0; i < 600; ++i) {
        const uint32_t addr = TEX + 0x1000 + (uint32_t)i * 64;
        plant_noise(addr, 64, 2000 + (uint32_t)i);
        const int x = 246 + (i % 29) * 8, y = 186 + (i / 29) * 4;
        sprite(c, x, y, x + 8, y + 4, WHITE, textured(addr, 4, 4, 3, 4), 0, 0, 0, 4, 4);
    }
}

// ---------------------------------------------------------------------------
// A GE list through the interpreter
// ---------------------------------------------------------------------------

using namespace ge_list;

// The back-end under test behind a table of its own, which notes whether
// any draw reached it from a thread other than the test's.
const RenderBackend* s_inner = nullptr;
std::thread::id s_main_thread;
std::atomic<int> s_off_thread_draws{0};

const RenderBackend k_forward = {
    "forward",
    [](int w, int h) { return s_inner->init(w, h); },
    [] { s_inner->shutdown(); },
    [](uint32_t a, uint32_t st, uint32_t f) { s_inner->target(a, st, f); },
    [](int prim, const GeVertex* v, int n, const GeDrawState* s) {
        if (std::this_thread::get_id() != s_main_thread) s_off_thread_draws.fetch_add(1);
        s_inner->draw(prim, v, n, s);
    },
    [] { s_inner->finish(); },
    [] { s_inner->present(); },
    nullptr,
};

void build_and_run_list(const Canvas& c, bool queued);

void scene_ge_list(const Canvas& c) { build_and_run_list(c, false); }

// The same list enqueued through the firmware calls, drawn by the GE
// worker thread, and waited for with the draw synchronisation.
void scene_ge_list_queued(const Canvas& c) {
    build_and_run_list(c, true);
    EXPECT_GT(s_off_thread_draws.load(), 0) << "the worker thread drew the list";
}

void build_and_run_list(const Canvas& c, bool queued) {
    constexpr uint32_t LIST = 0x08200000, SUB = 0x08204000, VERTS = 0x08210000, CLUT = 0x08220000;
    constexpr uint32_t T4 = TEX, T4444 = TEX + 0x1000, T565 = TEX + 0x2000;
    psp_ge_init();
    s_inner = c.be;
    s_main_thread = std::this_thread::get_id();
    s_off_thread_draws = 0;
    psp_render_use(&k_forward);
    ListBuilder L;
    L.on_prim = [&c](int type, const std::vector<GeVertex>& v) { c.note(type, v); };
    L.cmd(op::FRAMEBUFPTR, FB & 0xFFFFFF)
        .cmd(op::FRAMEBUFWIDTH, STRIDE)
        .cmd(op::FRAMEBUFPIXFORMAT, 3)
        .cmd(op::ZBUFPTR, ZB & 0xFFFFFF)
        .cmd(op::ZBUFWIDTH, STRIDE)
        .cmd(op::BASE, (VERTS >> 8) & 0xFF0000)
        .cmd(op::VERTEXTYPE, LIST_VTYPE)
        .cmd(op::VADDR, VERTS & 0xFFFFFF);
    // Clear the top half: colour, alpha and depth.
    L.cmd(op::CLEARMODE, 1 | 1 << 8 | 1 << 9 | 1 << 10).prim(6, {lv(0, 0, 0), lv(480, 136, 0xFF403020, 50000)});
    L.cmd(op::CLEARMODE, 0);
    // A flat strip with "less" and writes; a sprite without writes; one with.
    L.cmd(op::ZTESTENABLE, 1).cmd(op::ZTEST, 4);
    L.prim(4, {lv(30, 20, 0xFF0000FF, 20000), lv(190, 30, 0xFF00FF00, 20000), lv(40, 180, 0xFFFF0000, 20000),
               lv(200, 170, 0xFF00FF00, 20000)});
    L.cmd(op::ZWRITEDISABLE, 1).prim(6, {lv(150, 60, 0), lv(300, 120, 0xFFFFFF00, 30000)});
    L.cmd(op::ZWRITEDISABLE, 0).prim(6, {lv(260, 90, 0), lv(320, 150, 0xFF0080FF, 40000)});
    L.cmd(op::ZTESTENABLE, 0);
    // CLUT4 with a 5551 palette loaded in a called list, alpha test.
    uint16_t pal[32];
    for (uint32_t k = 0; k < 32; ++k) pal[k] = (uint16_t)noise(k + 77);
    kit::plant(CLUT, pal, sizeof pal);
    plant_noise(T4, 32, 11);
    L.call_clut_load(CLUT, SUB)
        .cmd(op::TEXTUREMAPENABLE, 1)
        .texture(T4, 8, 3, 3, 4)
        .cmd(op::TEXFUNC, 0 | 1 << 8)
        .cmd(op::TEXFLUSH)
        .cmd(op::ALPHATESTENABLE, 1)
        .cmd(op::ALPHATEST, 7 | 0x80 << 8 | 0xFF << 16);
    L.prim(6, {lv(220, 150, 0, 0, 0, 0), lv(268, 198, 0xFFC0FFFF, 0, 16, 8)});
    L.cmd(op::ALPHATESTENABLE, 0);
    // 4444 on a triangle, clamped, blended with the environment colour.
    plant_noise(T4444, 32, 12);
    L.texture(T4444, 4, 2, 2, 2)
        .cmd(op::TEXWRAP, 1 | 1 << 8)
        .cmd(op::TEXFUNC, 2 | 1 << 8)
        .cmd(op::TEXENVCOLOR, 0xF06030);
    L.prim(3, {lv(330, 150, 0xFF00FF00, 0, 0, 0), lv(471, 170, 0xFF00FF00, 0, 10, 0),
               lv(350, 266, 0xC08040FF, 0, 0, 6)});
    L.cmd(op::TEXWRAP, 0);
    // A Gouraud fan blended by source alpha, its diagonal blended twice.
    L.cmd(op::TEXTUREMAPENABLE, 0).cmd(op::SHADEMODE, 1).cmd(op::ALPHABLENDENABLE, 1).cmd(op::BLENDMODE, 2 | 3 << 4);
    L.prim(5, {lv(110, 180, 0xFFFFFFFF), lv(180, 175, 0x20FFFF00), lv(190, 260, 0x80FF4000),
               lv(90, 255, 0x4000FF80)});
    L.cmd(op::SHADEMODE, 0);
    // Reverse subtraction with fixed factors.
    L.cmd(op::BLENDMODE, 10 | 10 << 4 | 2 << 8).cmd(op::BLENDFIXEDA, 0x404040).cmd(op::BLENDFIXEDB, 0xFFFFFF);
    L.prim(6, {lv(10, 200, 0), lv(70, 262, 0xFF80FF20)});
    L.cmd(op::ALPHABLENDENABLE, 0);
    // Bilinear 565, wrapped, replacing, inside a scissor.
    plant_noise(T565, 32, 13);
    L.cmd(op::TEXTUREMAPENABLE, 1)
        .texture(T565, 8, 2, 1, 0)
        .cmd(op::TEXFILTER, 1)
        .cmd(op::TEXFUNC, 3 | 1 << 8)
        .cmd(op::SCISSOR1, 350 | 20 << 10)
        .cmd(op::SCISSOR2, 459 | 129 << 10);
    L.prim(6, {lv(330, 10, 0, 0, 0, 0), lv(470, 140, WHITE, 0, 12, 6)});
    L.cmd(op::TEXFILTER, 0).cmd(op::TEXTUREMAPENABLE, 0).cmd(op::SCISSOR1, 0).cmd(op::SCISSOR2, 479 | 271 << 10);
    // Colour test "not equal" on red only.
    L.cmd(op::COLORTESTENABLE, 1).cmd(op::COLORTEST, 3).cmd(op::COLORREF, 0x0000FF).cmd(op::COLORTESTMASK, 0x0000FF);
    L.prim(6, {lv(5, 5, 0), lv(25, 15, 0xFF1234FF)});
    L.prim(6, {lv(5, 20, 0), lv(25, 30, 0xFF1234FE)});
    L.cmd(op::COLORTESTENABLE, 0);
    L.cmd(op::FINISH).cmd(op::END);
    kit::plant(VERTS, L.pool.data(), L.pool.size() * sizeof(ListVertex));
    L.plant(LIST);

    if (queued) {
        psp_ge_register();
        psp_ge_set_async(1);
        kit::set_args({LIST, 0});
        psp_hle_call(0xAB49E76A); // sceGeListEnQueue
        EXPECT_EQ(kit::reg(PSP_V0), 0x80000u);
        psp_hle_call(0xB287BD61); // sceGeDrawSync
    } else {
        GeListEntry e{};
        e.pc = LIST;
        psp_ge_lock();
        const GeRunResult r = psp_ge_run_list(&e);
        psp_ge_unlock();
        EXPECT_EQ(r, GE_RUN_END);
    }
    psp_render_use(c.be);
}

void scene_depth_blend(const Canvas& c) {
    scene_depth(c);
    scene_blend(c);
}

// ---------------------------------------------------------------------------
// The comparison
// ---------------------------------------------------------------------------

const SceneCase k_scenes[] = {
    {"Clear", 3, 0, 0, scene_clear},
    {"FlatTriangles", 3, 0, 0, scene_flat},
    {"Gouraud", 3, 1, 0, scene_gouraud},
    {"TextureFunctions", 3, 0, 0, scene_tex_functions},
    {"TextureFormats", 3, 0, 0, scene_tex_formats},
    {"Bilinear", 3, 1, 0, scene_bilinear},
    {"Blend", 3, 1, 0, scene_blend},
    {"AlphaAndColourTests", 3, 0, 0, scene_tests},
    {"Depth", 3, 0, 1, scene_depth},
    {"Scissor", 3, 0, 0, scene_scissor},
    {"Target565", 0, 0, 0, scene_16bit},
    {"Target5551", 1, 0, 0, scene_16bit},
    {"Target4444", 2, 0, 0, scene_16bit},
    {"Batches", 3, 0, 0, scene_batches},
    {"GeList", 3, 1, 0, scene_ge_list},
    {"GeListQueued", 3, 1, 0, scene_ge_list_queued},
    // Rows of 480 pixels, colour and depth.
    {"Stride480", 3, 1, 1, scene_depth_blend, 480},
    {"Stride480Target4444", 2, 0, 0, scene_16bit, 480},
};

class VkScenes : public ::testing::TestWithParam<SceneCase> {
protected:
    void SetUp() override {
        kit::setup();
        std::memset(s_clut, 0, sizeof s_clut);
        // The Vulkan draw hands its primitives to the software back-end when
        // set-up fails, which would make every comparison pass.
        ASSERT_EQ(psp_render_vulkan.init(W, H), 0) << "the Vulkan back-end must start on the software device";
        ASSERT_EQ(g_resident, 0) << "the copy path writes the frame back into guest memory";
    }
};

TEST_P(VkScenes, MatchesSoftware) {
    const SceneCase& sc = GetParam();
    std::vector<uint8_t> ties((size_t)W * H);
    uint64_t tie_draws = 0;
    const Frame sw = run_scene(psp_render_software, sc, ties, tie_draws);
    const Frame vk = run_scene(psp_render_vulkan, sc, ties, tie_draws);
    ASSERT_EQ(g_vk_lost.load(), 0);
    ASSERT_GT(g_seq, 0u) << "the Vulkan run submitted nothing";
    const std::string name = std::string("vk_scene_") + sc.name;
    for (int k = 0; k < 2; ++k) {
        expect_same(name + (k ? "_fb2" : ""), sw.color[k], vk.color[k], sc.fmt, sc.tol, ties);
        expect_same(name + (k ? "_z2" : "_z"), sw.depth[k], vk.depth[k], 4, sc.ztol, ties);
    }
    // The scene drew something the starting picture did not hold.
    int changed = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint32_t c0 = background(x, y, 0);
            const uint32_t start = sc.fmt == 3 ? c0 : pack16(c0, sc.fmt);
            changed += vk.color[0][(size_t)(y * W + x)] != start;
        }
    EXPECT_GT(changed, 1000);
    // The counters agree but for the tie pixels, which the software back-end
    // draws for every triangle touching them and the GPU at most once each.
    if (g_precise_query && g_pixel_query) {
        EXPECT_LE(vk.pixels, sw.pixels);
        EXPECT_LE(sw.pixels - std::min(sw.pixels, vk.pixels), tie_draws);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, VkScenes, ::testing::ValuesIn(k_scenes),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The validation-layer run (registered separately with the layer enabled)
// ---------------------------------------------------------------------------

// Runs when RIVO_VK_VALIDATION_LOG names the file the layer logs into:
// every scene through the Vulkan back-end, then no error may be in the log.
TEST(VkValidation, ScenesRaiseNoErrors) {
    const char* log = std::getenv("RIVO_VK_VALIDATION_LOG");
    if (!log || !*log) GTEST_SKIP() << "only in the validation run";
    std::remove(log);
    kit::setup();
    ASSERT_EQ(psp_render_vulkan.init(W, H), 0);
    // The layer must really be in the process, or the log proves nothing.
    std::ifstream maps("/proc/self/maps");
    const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    ASSERT_NE(mapped.find("libVkLayer_khronos_validation"), std::string::npos) << "the validation layer is not loaded";
    std::vector<uint8_t> ties((size_t)W * H);
    uint64_t tie_draws = 0;
    for (const SceneCase& sc : k_scenes) run_scene(psp_render_vulkan, sc, ties, tie_draws);
    psp_render_vulkan.present();
    std::ifstream in(log);
    std::string line, errors;
    int n = 0;
    while (std::getline(in, line))
        if (line.find("Validation Error") != std::string::npos && n++ < 5) errors += line + "\n";
    EXPECT_EQ(n, 0) << errors;
}

} // namespace
