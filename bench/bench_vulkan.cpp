// The Vulkan back-end (on whatever device the loader gives; the software
// device in CI) against the software back-end on one heavy frame, and the
// cost of a flush against the two frame copies it stands beside (the copy
// path uploads the dirty rectangle and writes it back).
#include "graphics/ge.h"
#include "graphics/render.h"
#include "graphics/vk_internal.h"
#include "runtime/guest.h"
#include "runtime/memory.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t FB = 0x04000000;
constexpr uint32_t ZB = 0x04088000;
constexpr uint32_t TEX = 0x08100000;
constexpr uint32_t STRIDE = 512;
constexpr int W = 480;
constexpr int H = 272;
constexpr size_t FRAME_BYTES = (size_t)W * H * 4; // 522,240

uint8_t s_clut[1024];

uint32_t noise(uint32_t i) {
    uint32_t h = i * 2654435761u + 0x9E3779B9u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h ^ (h >> 15);
}

GeVertex vtx(int32_t x, int32_t y, uint32_t color, float z = 0, float u = 0, float v = 0) {
    return GeVertex{x, y, (float)x, (float)y, z, color, u, v, 0};
}

struct Prim {
    int type;
    std::vector<GeVertex> v;
    GeDrawState state;
};

// Guest memory once per process, with the frame's textures planted.
bool memory_ready() {
    static const bool ok = [] {
        if (psp_mem_init() != 0) return false;
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t e = noise(i + 9000);
            std::memcpy(s_clut + 4 * i, &e, 4);
        }
        std::vector<uint8_t> b(16 * 16 * 4);
        for (uint32_t t = 0; t < 8; ++t) {
            for (uint32_t i = 0; i < b.size(); ++i) b[i] = (uint8_t)noise(t * 4096 + i);
            if (psp_mem_write_block(TEX + t * 0x1000, b.data(), b.size()) != 0) return false;
        }
        return true;
    }();
    return ok;
}

// A clear, then 3000 textured sprites (eight textures, four of them CLUT8,
// alternating blend modes) and 3000 Gouraud triangles blended by source
// alpha, all over the whole 480x272 target.
const std::vector<Prim>& heavy_frame() {
    static const std::vector<Prim> frame = [] {
        std::vector<Prim> f;
        GeDrawState clear = psp_ge_default_draw_state(s_clut);
        clear.clear_mode = clear.clear_color = clear.clear_alpha = clear.clear_depth = 1;
        clear.zbuf_addr = ZB;
        clear.zbuf_width = STRIDE;
        f.push_back({6, {vtx(0, 0, 0), vtx(W, H, 0xFF302010, 1000)}, clear});
        for (uint32_t i = 0; i < 3000; ++i) {
            GeDrawState s = psp_ge_default_draw_state(s_clut);
            const uint32_t t = i % 8;
            s.tex_enable = 1;
            s.tex_addr = TEX + t * 0x1000;
            s.tex_w = s.tex_h = 16;
            s.tex_bufw = 16;
            s.tex_format = t < 4 ? 3 : 5;
            s.clut_format = 3;
            s.tex_func = i % 5;
            s.blend_enable = 1;
            s.blend_src = i % 3 ? 2 : 10;
            s.blend_dst = i % 3 ? 3 : 10;
            s.blend_fix_a = 0x808080;
            s.blend_fix_b = 0xFFFFFF;
            const int x = (int)(noise(i) % (W - 24)), y = (int)(noise(i + 77777) % (H - 24));
            const uint32_t c = noise(i + 5) | 0x40000000u;
            f.push_back({6, {vtx(x, y, 0, 0, 0, 0), vtx(x + 24, y + 24, c, 0, 16, 16)}, s});
        }
        for (uint32_t i = 0; i < 3000; ++i) {
            GeDrawState s = psp_ge_default_draw_state(s_clut);
            s.shading = 1;
            s.blend_enable = 1;
            s.blend_src = 2;
            s.blend_dst = 3;
            const int x = (int)(noise(i + 3333) % (W - 40)), y = (int)(noise(i + 4444) % (H - 40));
            f.push_back({3,
                         {vtx(x, y, noise(i)), vtx(x + 40, y + 7, noise(i + 1)), vtx(x + 9, y + 40, noise(i + 2))},
                         s});
        }
        return f;
    }();
    return frame;
}

void draw_frame(const RenderBackend& be) {
    be.target(FB, STRIDE, 3);
    for (const Prim& p : heavy_frame()) be.draw(p.type, p.v.data(), (int)p.v.size(), &p.state);
    be.finish();
}

bool vulkan_ready(benchmark::State& state) {
    if (!memory_ready()) {
        state.SkipWithError("guest memory could not be set up");
        return false;
    }
    if (psp_render_vulkan.init(W, H) != 0 || g_resident) {
        state.SkipWithError("no Vulkan device on the copy path");
        return false;
    }
    return true;
}

void BM_HeavyFrameSoftware(benchmark::State& state) {
    if (!memory_ready()) {
        state.SkipWithError("guest memory could not be set up");
        return;
    }
    for (auto _ : state) draw_frame(psp_render_software);
    state.SetItemsProcessed(state.iterations() * (int64_t)heavy_frame().size());
}
BENCHMARK(BM_HeavyFrameSoftware)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_HeavyFrameVulkan(benchmark::State& state) {
    if (!vulkan_ready(state)) return;
    for (auto _ : state) draw_frame(psp_render_vulkan);
    state.SetItemsProcessed(state.iterations() * (int64_t)heavy_frame().size());
}
// CPU time of the whole process (the driver's threads too), then of the
// drawing thread alone.
BENCHMARK(BM_HeavyFrameVulkan)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_HeavyFrameVulkan)->Unit(benchmark::kMillisecond)->UseRealTime();

// One flush of a batch holding a single sprite of the given size: the
// dirty rectangle decides how much is uploaded and written back. The CPU
// column is the drawing thread's own time (waits for the device excluded).
void BM_VulkanFlush(benchmark::State& state) {
    if (!vulkan_ready(state)) return;
    const int size = (int)state.range(0);
    const GeDrawState s = psp_ge_default_draw_state(s_clut);
    const GeVertex v[2] = {vtx(0, 0, 0), vtx(size, size * H / W, 0xFF204080)};
    vk_set_target(FB, STRIDE, 3);
    for (auto _ : state) {
        vk_draw(6, v, 2, &s);
        vk_flush();
    }
}
BENCHMARK(BM_VulkanFlush)->Arg(16)->Arg(W)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The two frame copies of the copy path's worst case, as plain memcpy.
void BM_TwoFrameMemcpy(benchmark::State& state) {
    std::vector<uint8_t> a(FRAME_BYTES, 1), b(FRAME_BYTES), c(FRAME_BYTES);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), FRAME_BYTES);
        benchmark::ClobberMemory();
        std::memcpy(c.data(), b.data(), FRAME_BYTES);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)(2 * FRAME_BYTES));
}
BENCHMARK(BM_TwoFrameMemcpy)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
