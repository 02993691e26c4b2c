// The software back-end's rows (sprites, clears, triangles) against its
// pixel-by-pixel path on random states: the same colour buffer bytes,
// depth buffer, page write counters, pixel count, bad-texel count and
// bad-access count, from the same starting memory.
#include "graphics/ge.h"
#include "graphics/render.h"
#include "graphics/texture_fetch.h"
#include "guest_kit.h"
#include "runtime/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t FB = 0x04000000;
constexpr uint32_t ZB = 0x04088000;
constexpr uint32_t TEX = 0x08100000;
constexpr uint32_t TEX_BYTES = 0x40000;
constexpr uint32_t WATCHED = 0x000CC000; // from FB: colour and depth buffers

uint8_t g_clut[1024];

struct Outcome {
    std::vector<uint8_t> memory;
    std::vector<uint64_t> stamps;
    uint64_t pixels, bad_texels, bad_access;
};

// Random sprite state: every texture format (DXT and bad ones included, to
// see them left to the fragment path), layout, wrap mode, filter, texture
// function, test, blend mode, clear mode and frame-buffer format.
struct Case {
    GeDrawState s;
    std::vector<GeVertex> v;
    uint32_t fb, stride, fmt;
    int prim = 6;
};

uint32_t pick(std::mt19937& rng, std::initializer_list<uint32_t> values) {
    return values.begin()[rng() % values.size()];
}

Case random_case(std::mt19937& rng) {
    Case c{};
    GeDrawState& s = c.s;
    s = psp_ge_default_draw_state(g_clut);
    auto coin = [&](int percent) { return (int)(rng() % 100) < percent; };
    c.fmt = rng() % 4;
    c.stride = pick(rng, {512, 512, 512, 480, 300});
    c.fb = coin(90) ? FB : FB + 0x200000 - 0x20000; // the latter runs past the end of VRAM
    s.tex_enable = coin(85);
    s.tex_addr = coin(90) ? TEX + (rng() % 64) * 16 : FB + (rng() % 0x1000) * 4; // some read the colour buffer
    s.tex_format = coin(95) ? rng() % 8 : pick(rng, {8, 9, 10, 11});
    s.tex_w = 1u << (rng() % 9);
    s.tex_h = 1u << (rng() % 9);
    s.tex_bufw = coin(80) ? s.tex_w : 1 + rng() % 600;
    if (coin(2)) s.tex_w = 0;
    s.swizzled = coin(30);
    s.clamp_u = coin(30);
    s.clamp_v = coin(30);
    s.filter = coin(50);
    s.tex_func = rng() % 6;
    s.tex_alpha = coin(60);
    s.color_double = coin(20);
    s.tex_env_color = rng();
    s.clut_format = rng() % 4;
    s.clut_shift = coin(80) ? 0 : rng() % 32;
    s.clut_mask = coin(80) ? 0xFF : rng() % 256;
    s.clut_start = coin(80) ? 0 : rng() % 32;
    s.blend_enable = coin(60);
    s.blend_src = coin(50) ? 2 : rng() % 12;
    s.blend_dst = coin(50) ? 3 : rng() % 12;
    s.blend_eq = coin(60) ? 0 : rng() % 7;
    s.blend_fix_a = rng();
    s.blend_fix_b = rng();
    s.atest_enable = coin(25);
    s.atest_func = rng() % 8;
    s.atest_ref = rng() % 256;
    s.atest_mask = coin(70) ? 0xFF : rng() % 256;
    s.ctest_enable = coin(15);
    s.ctest_func = rng() % 4;
    s.ctest_ref = rng();
    s.ctest_mask = rng();
    s.clear_mode = coin(10);
    s.clear_color = coin(50);
    s.clear_alpha = coin(50);
    s.clear_depth = coin(50);
    if (coin(80)) {
        s.scissor_x1 = s.scissor_y1 = 0;
        s.scissor_x2 = 479;
        s.scissor_y2 = 271;
    } else {
        s.scissor_x1 = rng() % 480;
        s.scissor_y1 = rng() % 272;
        s.scissor_x2 = rng() % 520;
        s.scissor_y2 = rng() % 300;
    }
    s.ztest_enable = coin(15);
    s.ztest_func = rng() % 8;
    s.zwrite = coin(50);
    s.zbuf_addr = coin(70) ? ZB : 0;
    s.zbuf_width = 512;

    auto coord = [&](int screen) {
        if (coin(10)) return (int32_t)(rng() % (2 * screen)) - screen / 2;
        return (int32_t)(rng() % (unsigned)screen);
    };
    auto tex = [&]() {
        if (coin(10)) return (float)((int)(rng() % 4000) - 2000) / 3.0f;
        return (float)(rng() % 5000) / 16.0f;
    };
    s.shading = coin(50);
    if (coin(50)) {
        // Triangles, strips and fans: small ones around a point, some
        // across the screen and beyond it, now and then a culled vertex or
        // a repeated one (no area).
        c.prim = (int)pick(rng, {3, 4, 5});
        const int n = 3 + (int)(rng() % 6);
        const int32_t cx = coord(480), cy = coord(272);
        for (int i = 0; i < n; ++i) {
            int32_t x, y;
            if (coin(15)) {
                x = coord(480);
                y = coord(272);
            } else {
                x = cx + (int32_t)(rng() % 80) - 40;
                y = cy + (int32_t)(rng() % 80) - 40;
            }
            if (i > 0 && coin(3)) {
                x = c.v.back().x;
                y = c.v.back().y;
            }
            const float z = (float)(rng() % 70000) - 1000.0f;
            c.v.push_back(GeVertex{x, y, (float)x, (float)y, z, (uint32_t)rng(), tex(), tex(), coin(3) ? 1u : 0u});
        }
        return c;
    }
    const int sprites = 1 + (int)(rng() % 2);
    for (int i = 0; i < sprites; ++i) {
        int32_t x0 = coord(480), y0 = coord(272);
        int32_t x1, y1;
        if (coin(10)) {
            x1 = coord(480);
            y1 = coord(272);
        } else {
            x1 = x0 + (int32_t)(rng() % 64) - 16;
            y1 = y0 + (int32_t)(rng() % 64) - 16;
        }
        const float z = (float)(rng() % 70000);
        c.v.push_back(GeVertex{x0, y0, (float)x0, (float)y0, z, (uint32_t)rng(), tex(), tex(), 0});
        c.v.push_back(GeVertex{x1, y1, (float)x1, (float)y1, z, (uint32_t)rng(), tex(), tex(), 0});
    }
    return c;
}

void run(const Case& c, const std::vector<uint8_t>& start, bool spans, Outcome& o, uint32_t base = FB) {
    uint8_t* watched = static_cast<uint8_t*>(psp_mem_ptr(base, WATCHED));
    std::memcpy(watched, start.data(), WATCHED);
    psp_render_reset_pixels();
    const uint64_t texels0 = psp_render_unsupported_texels();
    const uint64_t bad0 = psp_mem_bad_access;
    std::vector<uint64_t> before;
    for (uint32_t off = 0; off < WATCHED; off += 4096) before.push_back(psp_mem_stamp(base + off, 4096));

    psp_render_software_spans(spans ? 1 : 0);
    psp_render_software.target(c.fb, c.stride, c.fmt);
    psp_render_software.draw(c.prim, c.v.data(), (int)c.v.size(), &c.s);
    psp_render_software_spans(1);
    // Back to the state before any target, which other tests expect.
    psp_render_software.target(0, 0, 3);

    o.memory.assign(watched, watched + WATCHED);
    o.stamps.clear();
    for (uint32_t off = 0, i = 0; off < WATCHED; off += 4096, ++i)
        o.stamps.push_back(psp_mem_stamp(base + off, 4096) - before[i]);
    o.pixels = psp_render_pixels();
    o.bad_texels = psp_render_unsupported_texels() - texels0;
    o.bad_access = psp_mem_bad_access - bad0;
}

TEST(SoftwareSpans, MatchThePixelPathOnRandomDraws) {
    kit::setup();
    std::mt19937 rng(0x5eed);
    std::vector<uint8_t> tex(TEX_BYTES);
    for (uint8_t& b : tex) b = (uint8_t)rng();
    ASSERT_EQ(psp_mem_write_block(TEX, tex.data(), tex.size()), 0);
    for (uint8_t& b : g_clut) b = (uint8_t)rng();
    std::vector<uint8_t> start(WATCHED);
    for (uint8_t& b : start) b = (uint8_t)rng();

    Outcome a, b;
    for (int i = 0; i < 6000; ++i) {
        const Case c = random_case(rng);
        SCOPED_TRACE("case " + std::to_string(i) + ": prim " + std::to_string(c.prim) + " format " +
                     std::to_string(c.s.tex_format) + " filter " +
                     std::to_string(c.s.filter) + " func " + std::to_string(c.s.tex_func) + " blend " +
                     std::to_string(c.s.blend_enable) + " fb format " + std::to_string(c.fmt));
        run(c, start, true, a);
        run(c, start, false, b);
        ASSERT_EQ(a.pixels, b.pixels);
        ASSERT_EQ(a.bad_texels, b.bad_texels);
        ASSERT_EQ(a.bad_access, b.bad_access);
        ASSERT_EQ(a.stamps, b.stamps);
        ASSERT_TRUE(a.memory == b.memory);
    }
}

// The cases the benchmark measures, full screen and four deep, so that a
// fault there shows even if the random states rarely hit it.
TEST(SoftwareSpans, MatchThePixelPathOnFullScreenOverdraw) {
    kit::setup();
    std::mt19937 rng(3);
    std::vector<uint8_t> tex(TEX_BYTES);
    for (uint8_t& b : tex) b = (uint8_t)rng();
    ASSERT_EQ(psp_mem_write_block(TEX, tex.data(), tex.size()), 0);
    for (uint8_t& b : g_clut) b = (uint8_t)rng();
    std::vector<uint8_t> start(WATCHED);
    for (uint8_t& b : start) b = (uint8_t)rng();
    for (uint32_t filter = 0; filter < 2; ++filter) {
        for (uint32_t format : {PSP_TEX_CLUT8, PSP_TEX_RGBA8888, PSP_TEX_CLUT4, PSP_TEX_RGB565}) {
            SCOPED_TRACE("filter " + std::to_string(filter) + " format " + std::to_string(format));
            Case c{};
            c.s = psp_ge_default_draw_state(g_clut);
            c.s.tex_enable = 1;
            c.s.tex_addr = TEX;
            c.s.tex_bufw = c.s.tex_w = c.s.tex_h = 256;
            c.s.tex_format = format;
            c.s.clut_format = 3;
            c.s.filter = filter;
            c.s.blend_enable = filter;
            c.s.blend_src = 2;
            c.s.blend_dst = 3;
            c.fb = FB;
            c.stride = 512;
            c.fmt = 3;
            for (int k = 0; k < 4; ++k) {
                c.v.push_back(GeVertex{0, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0});
                c.v.push_back(GeVertex{480, 272, 480, 272, 0, 0xC0FFFFFF, 300, 170, 0});
            }
            Outcome a, b;
            run(c, start, true, a);
            run(c, start, false, b);
            EXPECT_EQ(a.pixels, b.pixels);
            EXPECT_EQ(a.stamps, b.stamps);
            EXPECT_TRUE(a.memory == b.memory);
        }
    }
}

// Clears by rows: every mask of colour, alpha/stencil and depth on every
// colour-buffer format, with the depth buffer apart from the colour buffer,
// sharing its bytes (which the rows leave to the fragment path), so narrow
// that the last rows run past its end (whose pixels the fragment path
// drops), or absent; drawn as sprites and as a Gouraud strip whose depth
// varies across it.
TEST(SoftwareSpans, MatchThePixelPathOnClears) {
    kit::setup();
    std::mt19937 rng(7);
    std::vector<uint8_t> start(WATCHED);
    for (uint8_t& b : start) b = (uint8_t)rng();
    const struct {
        const char* name;
        uint32_t zb, zbw;
    } depths[] = {
        {"apart", ZB, 512},
        {"inside the colour buffer", FB + 0x100 * 512 * 2, 512},
        {"narrow", ZB, 64},
        {"none", 0, 512},
    };
    for (const auto& d : depths) {
        for (uint32_t fmt = 0; fmt < 4; ++fmt) {
            for (uint32_t flags = 0; flags < 16; ++flags) {
                const bool strip = flags & 8;
                SCOPED_TRACE(std::string(d.name) + " fb format " + std::to_string(fmt) + " flags " +
                             std::to_string(flags & 7) + (strip ? " strip" : " sprites"));
                Case c{};
                c.s = psp_ge_default_draw_state(g_clut);
                c.s.clear_mode = 1;
                c.s.clear_color = flags & 1;
                c.s.clear_alpha = (flags >> 1) & 1;
                c.s.clear_depth = (flags >> 2) & 1;
                c.s.zbuf_addr = d.zb;
                c.s.zbuf_width = d.zbw;
                c.fb = FB;
                c.stride = 512;
                c.fmt = fmt;
                const float z = (float)(rng() % 70000);
                c.v.push_back(GeVertex{-8, 3, -8, 3, z, (uint32_t)rng(), 0, 0, 0});
                c.v.push_back(GeVertex{477, 272, 477, 272, z, (uint32_t)rng(), 0, 0, 0});
                c.v.push_back(GeVertex{100, 90, 100, 90, 12345.4f, 0x7F80FF01u, 0, 0, 0});
                c.v.push_back(GeVertex{20, 40, 20, 40, 12345.6f, 0x80FF7F02u, 0, 0, 0});
                if (strip) {
                    c.prim = 4;
                    c.s.shading = 1;
                    c.v = {GeVertex{-8, 3, -8, 3, -20.0f, (uint32_t)rng(), 0, 0, 0},
                           GeVertex{477, 3, 477, 3, 30000.0f, (uint32_t)rng(), 0, 0, 0},
                           GeVertex{-8, 272, -8, 272, 50000.0f, (uint32_t)rng(), 0, 0, 0},
                           GeVertex{477, 272, 477, 272, 70000.0f, (uint32_t)rng(), 0, 0, 0}};
                }
                Outcome a, b;
                run(c, start, true, a);
                run(c, start, false, b);
                EXPECT_EQ(a.pixels, b.pixels);
                EXPECT_EQ(a.bad_access, b.bad_access);
                EXPECT_EQ(a.stamps, b.stamps);
                EXPECT_TRUE(a.memory == b.memory);
            }
        }
    }
}

// A sprite or a strip that samples the buffer it draws into, one texel to
// the left of each pixel: the pixel path reads what it wrote a pixel
// before, so the rows must leave such draws to it. The texture is named
// through the colour buffer's own address, a VRAM mirror and, for a buffer
// in RAM, directly; or through the depth buffer, which the draw writes.
TEST(SoftwareSpans, LeaveDrawsThatReadTheirOwnOutput) {
    kit::setup();
    std::mt19937 rng(11);
    std::vector<uint8_t> start(WATCHED);
    for (uint8_t& b : start) b = (uint8_t)rng();
    constexpr uint32_t RAM_FB = 0x08200000;
    const struct {
        const char* name;
        uint32_t fb, tex, format;
        bool depth;
    } places[] = {
        {"same address", FB, FB, PSP_TEX_RGBA8888, false},
        {"VRAM mirror", FB, FB + 0x200000, PSP_TEX_RGBA8888, false},
        {"buffer in RAM", RAM_FB, RAM_FB, PSP_TEX_RGBA8888, false},
        {"depth buffer", FB, ZB, PSP_TEX_RGB565, true},
    };
    for (const auto& place : places) {
        for (uint32_t filter = 0; filter < 2; ++filter) {
            for (int prim : {6, 4}) {
                SCOPED_TRACE(std::string(place.name) + " filter " + std::to_string(filter) + " prim " +
                             std::to_string(prim));
                Case c{};
                c.s = psp_ge_default_draw_state(g_clut);
                c.s.tex_enable = 1;
                c.s.tex_addr = place.tex;
                c.s.tex_bufw = 512;
                c.s.tex_w = c.s.tex_h = 512;
                c.s.tex_format = place.format;
                c.s.tex_func = 3;
                c.s.filter = filter;
                if (place.depth) {
                    c.s.zbuf_addr = ZB;
                    c.s.zbuf_width = 512;
                    c.s.ztest_enable = 1;
                    c.s.ztest_func = 1; // always
                }
                c.fb = place.fb;
                c.stride = 512;
                c.fmt = 3;
                c.prim = prim;
                if (prim == 6) {
                    c.v.push_back(GeVertex{0, 0, 0, 0, 12345, 0xFFFFFFFF, -1, 0, 0});
                    c.v.push_back(GeVertex{64, 64, 64, 64, 12345, 0xFFFFFFFF, 63, 64, 0});
                } else {
                    c.v.push_back(GeVertex{0, 0, 0, 0, 12345, 0xFFFFFFFF, -1, 0, 0});
                    c.v.push_back(GeVertex{64, 0, 64, 0, 12345, 0xFFFFFFFF, 63, 0, 0});
                    c.v.push_back(GeVertex{0, 64, 0, 64, 12345, 0xFFFFFFFF, -1, 64, 0});
                    c.v.push_back(GeVertex{64, 64, 64, 64, 12345, 0xFFFFFFFF, 63, 64, 0});
                }
                Outcome a, b;
                run(c, start, true, a, place.fb);
                run(c, start, false, b, place.fb);
                EXPECT_EQ(a.stamps, b.stamps);
                EXPECT_TRUE(a.memory == b.memory);
            }
        }
    }
}

} // namespace
