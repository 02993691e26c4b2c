// A render back-end whose frame is whatever the test puts in it, and the
// display flip that publishes that frame as the display snapshot.
#pragma once

#include "graphics/render.h"
#include "runtime/guest.h"
#include "runtime/hle/display.h"
#include "runtime/memory.h"

#include <cstdint>
#include <vector>

namespace fake_display {

struct FakeFrame {
    int w = PSP_DISPLAY_WIDTH, h = PSP_DISPLAY_HEIGHT;
    std::vector<uint32_t> px;
};
inline FakeFrame g_fake;

inline int fake_init(int, int) { return 0; }
inline void fake_noop() {}
inline void fake_target(uint32_t, uint32_t, uint32_t) {}
inline void fake_draw(int, const GeVertex*, int, const GeDrawState*) {}
inline int fake_frame(const uint32_t** pixels, int* width, int* height) {
    *pixels = g_fake.px.data();
    *width = g_fake.w;
    *height = g_fake.h;
    return 0;
}
inline const RenderBackend kFakeBackend = {"fake",    fake_init, fake_noop, fake_target, fake_draw,
                                           fake_noop, fake_noop, fake_frame};

// sceDisplaySetFrameBuf with an 8888 buffer of width 512 at the start of
// video memory: the flip that publishes the back-end's frame.
inline void flip() {
    psp_cpu.gpr[PSP_A0] = PSP_VRAM_BASE;
    psp_cpu.gpr[PSP_A1] = 512;
    psp_cpu.gpr[PSP_A2] = 3;
    hle_SetFrameBuf();
}

} // namespace fake_display
