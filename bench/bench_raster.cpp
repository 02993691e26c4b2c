// Software fill rate against the frame budget: one iteration of
// BM_SoftwareFill draws four full-screen sprites, the 4x overdraw of a busy
// 480x272 frame (522,240 fragments). The "budget" counter is the share of
// a 60 Hz frame (16.68 ms) that one such frame costs; below 1 keeps up.
// BM_SoftwareClear and BM_SoftwareStrips draw the play's clear and strips
// over one full screen. The "spans" argument picks the rows (1) or the
// pixel-by-pixel path (0), so one run shows both side by side.
#include "paired.h"

#include "graphics/ge.h"
#include "graphics/render.h"

#include "runtime/guest.h"
#include "runtime/memory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t FB = 0x04000000;
constexpr uint32_t ZB = 0x04088000;
constexpr uint32_t TEX = 0x08100000;
constexpr double FRAME_SECONDS = 0.01668;
constexpr int OVERDRAW = 4;

uint8_t g_bench_clut[1024];

enum RasterCase { FLAT, CLUT8_NEAREST, CLUT8_BILINEAR_BLEND };

GeDrawState raster_state(RasterCase c) {
    GeDrawState s = psp_ge_default_draw_state(g_bench_clut);
    if (c == FLAT) return s;
    s.tex_enable = 1;
    s.tex_addr = TEX;
    s.tex_bufw = 256;
    s.tex_w = s.tex_h = 256;
    s.tex_format = 5; // CLUT8
    s.clut_format = 3;
    s.tex_func = 0;
    if (c == CLUT8_BILINEAR_BLEND) {
        s.filter = 1;
        s.blend_enable = 1;
        s.blend_src = 2;
        s.blend_dst = 3;
    }
    return s;
}

void prepare_memory() {
    static bool ready = false;
    if (ready) return;
    if (psp_mem_init() != 0) std::abort();
    for (uint32_t i = 0; i < 256 * 256; ++i) psp_write8(TEX + i, (i * 7 + (i >> 8)) & 0xFF);
    for (uint32_t k = 0; k < 256; ++k) {
        const uint32_t e = (k << 24) | (k << 16) | ((255 - k) << 8) | (k * 3 & 255);
        std::memcpy(g_bench_clut + 4 * k, &e, 4);
    }
    ready = true;
}

void BM_SoftwareFill(benchmark::State& state) {
    prepare_memory();
    const GeDrawState s = raster_state((RasterCase)state.range(0));
    psp_render_software_spans((int)state.range(1));
    const RenderBackend& sw = psp_render_software;
    sw.target(FB, 512, 3);
    // Texture coordinates span a little more than the texture, so the
    // sampler also wraps.
    const GeVertex v[2] = {
        {0, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0},
        {480, 272, 480, 272, 0, 0xC0FFFFFF, 300, 170, 0},
    };
    for (auto _ : state) {
        for (int i = 0; i < OVERDRAW; ++i) sw.draw(6, v, 2, &s);
        benchmark::ClobberMemory();
    }
    const double fragments = 480.0 * 272.0 * OVERDRAW;
    state.SetItemsProcessed((int64_t)(fragments * (double)state.iterations()));
    state.counters["budget"] = benchmark::Counter(FRAME_SECONDS * (double)state.iterations(),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    psp_render_software_spans(1);
}

// Runs `draw` once per iteration (rows on or off as the benchmark's
// argument `spans` says) and reports the thread's CPU time per pixel as
// "ns_per_pixel"; a full screen of 130,560 pixels an iteration.
template <typename Draw>
void run_frames(benchmark::State& state, int64_t spans, Draw&& draw) {
    psp_render_software_spans((int)spans);
    const double t0 = paired::thread_seconds();
    for (auto _ : state) {
        draw();
        benchmark::ClobberMemory();
    }
    const double pixels = 480.0 * 272.0 * (double)state.iterations();
    state.SetItemsProcessed((int64_t)pixels);
    state.counters["ns_per_pixel"] = (paired::thread_seconds() - t0) / pixels * 1e9;
    psp_render_software_spans(1);
}

// The frame's clear as the play draws it: one full-screen sprite in clear
// mode writing colour, alpha/stencil and depth into an RGBA5551 frame with
// its depth buffer. The argument picks the rows (1) or the pixel path (0).
void BM_SoftwareClear(benchmark::State& state) {
    prepare_memory();
    GeDrawState s = psp_ge_default_draw_state(g_bench_clut);
    s.clear_mode = s.clear_color = s.clear_alpha = s.clear_depth = 1;
    s.zbuf_addr = ZB;
    s.zbuf_width = 512;
    const RenderBackend& sw = psp_render_software;
    sw.target(FB, 512, 1);
    const GeVertex v[2] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {480, 272, 480, 272, 0, 0x80402010, 0, 0, 0},
    };
    run_frames(state, state.range(0), [&] { sw.draw(6, v, 2, &s); });
}

// Triangle strips over the whole screen, one strip per band of 34 rows
// with a quad every 32 columns (130,560 pixels, the pixels on the quads'
// diagonals drawn twice). Case 0 is the play's strips: an RGBA8888 texture
// with bilinear filtering, modulated by a flat colour and blended by its
// alpha into an RGBA5551 frame. Case 1 is untextured Gouraud shading with
// a depth test ("less or equal") and depth writes into an RGBA8888 frame.
void BM_SoftwareStrips(benchmark::State& state) {
    prepare_memory();
    const bool play = state.range(0) == 0;
    GeDrawState s = psp_ge_default_draw_state(g_bench_clut);
    if (play) {
        s.tex_enable = 1;
        s.tex_addr = TEX;
        s.tex_bufw = s.tex_w = s.tex_h = 256;
        s.tex_format = 3; // RGBA8888
        s.filter = 1;
        s.blend_enable = 1;
        s.blend_src = 2;
        s.blend_dst = 3;
    } else {
        s.shading = 1;
        s.ztest_enable = 1;
        s.ztest_func = 5;
        s.zbuf_addr = ZB;
        s.zbuf_width = 512;
    }
    const RenderBackend& sw = psp_render_software;
    sw.target(FB, 512, play ? 1 : 3);
    std::vector<std::vector<GeVertex>> bands;
    for (int y = 0; y < 272; y += 34) {
        std::vector<GeVertex>& band = bands.emplace_back();
        for (int x = 0; x <= 480; x += 32) {
            for (int k = 0; k < 2; ++k) {
                const int vy = y + 34 * k;
                const uint32_t color = play ? 0xC0FFFFFFu : 0xFF000000u | (uint32_t)(x * 0x010203 + vy * 0x030201);
                const float u = (float)x * 0.6f, v = (float)vy * 0.6f;
                band.push_back(GeVertex{x, vy, (float)x, (float)vy, 30000.0f - (float)(x + vy), color, u, v, 0});
            }
        }
    }
    run_frames(state, state.range(1), [&] {
        for (const std::vector<GeVertex>& band : bands) sw.draw(4, band.data(), (int)band.size(), &s);
    });
}

} // namespace

BENCHMARK(BM_SoftwareStrips)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"play0_gouraud_depth1", "spans"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoftwareClear)->ArgName("spans")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoftwareFill)
    ->ArgsProduct({{FLAT, CLUT8_NEAREST, CLUT8_BILINEAR_BLEND}, {1, 0}})
    ->ArgNames({"flat0_clut1_bilinblend2", "spans"})
    ->Unit(benchmark::kMillisecond);
