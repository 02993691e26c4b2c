// The present thread against the monitor: how long a published snapshot
// takes to reach the window (publish to after SDL_RenderPresent, software
// renderer under a private X server) as a share of one 60 Hz refresh
// (16.67 ms); and the overlay composite, the blend of a full-frame layer over
// a frame, against a plain memcpy of the same bytes.
#include "fake_display.h"
#include "xvfb_server.h"

#include "frontend/window_internal.h"
#include "graphics/render.h"
#include "runtime/guest.h"
#include "runtime/hle.h"
#include "runtime/hle/display.h"
#include "runtime/hle/services.h"
#include "runtime/memory.h"
#include "runtime/threadman.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr double kRefreshSeconds = 1.0 / 60.0;

// ---- publish to present -----------------------------------------------------------

using namespace fake_display;

std::atomic<uint32_t> g_want_seq{1}; // odd: nothing wanted
std::atomic<uint64_t> g_latency_us{0};
std::atomic<int> g_arrived{0};

void on_present(SDL_Renderer*, uint32_t seq) {
    if (seq != g_want_seq.load()) return;
    g_latency_us.store(psp_host_mono_us() - psp_display_snap_us());
    g_arrived.store(1);
}

// Stopped by its destructor when the program ends, after every run has
// closed its window.
XvfbServer* xserver() {
    static XvfbServer server("1920x1080x24");
    static XvfbServer* x = [] {
        XvfbServer* s = &server;
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("QUORVANTIL_VSYNC", "0", 1);
        psp_mem_init();
        psp_cpu_reset();
        psp_hle_init();
        psp_display_init();
        g_fake.px.assign(PSP_DISPLAY_PIXELS, 0);
        psp_render_use(&kFakeBackend);
        if (s->ok()) SDL_InitSubSystem(SDL_INIT_VIDEO);
        return s;
    }();
    return x;
}

void BM_PublishToPresent(benchmark::State& state) {
    if (!xserver()->ok()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const int ww = (int)state.range(0), wh = (int)state.range(1);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, ww, wh, SDL_WINDOW_SHOWN);
    if (!window) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    g_win = window;
    g_closed.store(0);
    g_present_state.store(0);
    psp_present_set_probe(on_present);
    SDL_Thread* present = SDL_CreateThread(psp_present_thread, "psp_present", nullptr);
    if (!present) {
        state.SkipWithError(SDL_GetError());
        SDL_DestroyWindow(window);
        return;
    }
    while (g_present_state.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    flip();
    uint32_t colour = 0;
    double total = 0, worst = 0;
    for (auto _ : state) {
        colour += 0x010203;
        for (uint32_t& p : g_fake.px) p = colour | 0xFF000000u;
        g_arrived.store(0);
        g_want_seq.store(psp_display_seq() + 2);
        flip();
        while (!g_arrived.load()) std::this_thread::yield();
        const double s = (double)g_latency_us.load() * 1e-6;
        total += s;
        worst = std::max(worst, s);
        state.SetIterationTime(s);
    }
    g_closed.store(1);
    psp_display_wake();
    SDL_WaitThread(present, nullptr);
    psp_present_set_probe(nullptr);
    SDL_DestroyWindow(window);
    g_win = nullptr;
    const double mean = total / (double)state.iterations();
    state.counters["mean_of_refresh"] = mean / kRefreshSeconds;
    state.counters["worst_of_refresh"] = worst / kRefreshSeconds;
}
BENCHMARK(BM_PublishToPresent)
    ->Args({960, 544})   // whole-number scale, straight copy
    ->Args({1280, 720})  // sharp scaling through the 1440 x 816 intermediate
    ->Args({1920, 1080}) // sharp scaling through the 2400 x 1360 intermediate
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

// ---- overlay composite against memcpy --------------------------------------------

struct Composite {
    int w, h;
    std::unique_ptr<uint32_t[]> a, b, frame, src;
    PresentLayer layer{};
    Composite(int w_, int h_) : w(w_), h(h_) {
        const size_t n = (size_t)w * h;
        a.reset(new uint32_t[n]);
        b.reset(new uint32_t[n]);
        frame.reset(new uint32_t[n]);
        src.reset(new uint32_t[n]);
        // A menu of mixed coverage over the whole frame, the worst case: no
        // pixel falls outside the box and most are partly covered.
        for (size_t i = 0; i < n; ++i) {
            const uint32_t cov = (uint32_t)(i * 37 % 256);
            const uint32_t grey = (uint32_t)(i % 200) * cov / 255;
            const uint32_t white = grey + (255 - cov);
            a[i] = grey * 0x010101u;
            b[i] = white * 0x010101u | 0xFF000000u;
            src[i] = (uint32_t)(i * 2654435761u) | 0xFF000000u;
        }
        std::memcpy(frame.get(), src.get(), n * 4);
        layer = PresentLayer{a.get(), b.get(), w, h, 1, 1, 0, 0, 0, 0};
        psp_present_layer_merge(&layer);
    }
};

void BM_OverlayBlend(benchmark::State& state) {
    Composite c((int)state.range(0), (int)state.range(1));
    const size_t bytes = (size_t)c.w * c.h * 4;
    for (auto _ : state) {
        psp_present_layer_blend(&c.layer, c.frame.get());
        benchmark::DoNotOptimize(c.frame.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)(bytes * state.iterations()));
}
BENCHMARK(BM_OverlayBlend)->Args({480, 272})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

void BM_FrameMemcpy(benchmark::State& state) {
    Composite c((int)state.range(0), (int)state.range(1));
    const size_t bytes = (size_t)c.w * c.h * 4;
    for (auto _ : state) {
        std::memcpy(c.frame.get(), c.src.get(), bytes);
        benchmark::DoNotOptimize(c.frame.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)(bytes * state.iterations()));
}
BENCHMARK(BM_FrameMemcpy)->Args({480, 272})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

} // namespace
