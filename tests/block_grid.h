// A test picture: an 8 x 8 grid of blocks over the 480 x 272 frame, each its
// own colour, drawn as sprites through a render back-end.
#pragma once

#include "graphics/ge.h"
#include "graphics/render.h"
#include "runtime/memory.h"

#include <cstdint>
#include <vector>

namespace block_grid {

// RGBA8 with red in the low byte, opaque.
inline uint32_t block_colour(int bx, int by) {
    return (uint32_t)(20 + bx * 28) | (uint32_t)(30 + by * 27) << 8 | (uint32_t)((bx * 7 + by * 13) * 3) << 16 |
           0xFFu << 24;
}

// The grid scaled to w x h pixels.
inline std::vector<uint32_t> block_picture(int w, int h) {
    std::vector<uint32_t> px((size_t)w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[(size_t)y * w + x] = block_colour(x * 8 / w, y * 8 / h);
    return px;
}

// Draws the grid into an 8888 frame buffer of width 512 at the start of
// video memory.
inline void draw_blocks(const RenderBackend& backend) {
    static uint8_t clut[1024];
    GeDrawState st = psp_ge_default_draw_state(clut);
    st.scissor_x1 = 0;
    st.scissor_y1 = 0;
    st.scissor_x2 = 479;
    st.scissor_y2 = 271;
    backend.target(PSP_VRAM_BASE, 512, 3);
    for (int by = 0; by < 8; ++by)
        for (int bx = 0; bx < 8; ++bx) {
            const int x0 = bx * 60, y0 = by * 34, x1 = x0 + 60, y1 = y0 + 34;
            const uint32_t c = block_colour(bx, by);
            const GeVertex v[2] = {{x0, y0, (float)x0, (float)y0, 0, c, 0, 0, 0},
                                   {x1, y1, (float)x1, (float)y1, 0, c, 0, 0, 0}};
            backend.draw(6, v, 2, &st);
        }
}

} // namespace block_grid
