// The display's publication of a guest frame: psp_display_read decoding the
// 480x272 frame buffer a flip names into RGBA8, in each frame-buffer format,
// paired with the same frame widened one psp_color_expand call a pixel
// (ratio = publication / per-pixel widening; "path_ns" and "peer_ns" are
// per frame).
#include "paired.h"

#include "graphics/texture_fetch.h"
#include "runtime/guest.h"
#include "runtime/hle.h"
#include "runtime/hle/display.h"
#include "runtime/hle/services.h"
#include "runtime/memory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kFb = PSP_VRAM_BASE;
constexpr uint32_t kStride = 512;

bool display_ready() {
    static const bool ready = [] {
        if (psp_mem_init() != 0) return false;
        psp_cpu_reset();
        psp_hle_init();
        psp_display_init();
        return true;
    }();
    return ready;
}

// A frame of varied pixels in `format`, named by a flip as the next one
// to show.
void plant_and_flip(uint32_t format) {
    const uint32_t bpp = format == 3 ? 4 : 2;
    uint8_t* fb = static_cast<uint8_t*>(psp_mem_ptr(kFb, kStride * PSP_DISPLAY_HEIGHT * bpp));
    uint32_t seed = 0x9E3779B9u;
    for (uint32_t i = 0; i < kStride * PSP_DISPLAY_HEIGHT * bpp; ++i) {
        seed = seed * 1664525u + 1013904223u;
        fb[i] = (uint8_t)(seed >> 24);
    }
    psp_mem_note_write(kFb, kStride * PSP_DISPLAY_HEIGHT * bpp);
    psp_cpu.gpr[PSP_A0] = kFb;
    psp_cpu.gpr[PSP_A1] = kStride;
    psp_cpu.gpr[PSP_A2] = format;
    psp_cpu.gpr[PSP_A3] = 0;
    hle_SetFrameBuf();
}

// The frame widened pixel by pixel, as publication did before rows.
void widen_per_pixel(uint32_t format, uint32_t* out) {
    const uint32_t bpp = format == 3 ? 4 : 2;
    for (int y = 0; y < PSP_DISPLAY_HEIGHT; ++y) {
        const uint8_t* row =
            static_cast<const uint8_t*>(psp_mem_ptr(kFb + (uint32_t)y * kStride * bpp, PSP_DISPLAY_WIDTH * bpp));
        uint32_t* dst = out + (size_t)y * PSP_DISPLAY_WIDTH;
        if (format == 3) {
            std::memcpy(dst, row, PSP_DISPLAY_WIDTH * 4);
            continue;
        }
        for (int x = 0; x < PSP_DISPLAY_WIDTH; ++x) {
            uint16_t v;
            std::memcpy(&v, row + 2 * x, 2);
            dst[x] = psp_color_expand(v, format);
        }
    }
}

void BM_PublicationDecode(benchmark::State& state) {
    if (!display_ready()) {
        state.SkipWithError("no guest memory");
        return;
    }
    const uint32_t format = (uint32_t)state.range(0);
    plant_and_flip(format);
    std::vector<uint32_t> a(PSP_DISPLAY_PIXELS), b(PSP_DISPLAY_PIXELS);
    bool ok = true;
    paired::run(
        state, 1.0, [&] { ok = psp_display_read(a.data()) == 0 && ok; },
        [&] {
            widen_per_pixel(format, b.data());
            benchmark::DoNotOptimize(b.data());
        });
    if (!ok || a != b) state.SkipWithError("the two decodings disagree");
}
BENCHMARK(BM_PublicationDecode)->ArgName("format")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace
