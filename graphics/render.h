// Render back-ends: one fixed table of eight operations per back-end, one
// back-end current for the whole run, and the counters the renderers feed.
//
// Every member except init is called with the GE mutex held, so a back-end
// sees one call at a time.
#pragma once

#include <cstdint>

struct GeVertex;
struct GeDrawState;

struct RenderBackend {
    const char* name;
    // Prepare for width x height guest pixels; 0 = ready.
    int (*init)(int width, int height);
    void (*shutdown)();
    // The draw-buffer registers were written: guest address in video memory,
    // width in pixels, GE pixel format (0 565, 1 5551, 2 4444, 3 8888).
    void (*target)(uint32_t fb_addr, uint32_t stride, uint32_t format);
    // One GE primitive (0 points .. 6 sprites); state valid during the call.
    void (*draw)(int prim, const GeVertex* vertices, int count, const GeDrawState* state);
    // A list ended or a guest thread waits: guest memory must hold the results.
    void (*finish)();
    // The guest flipped: the current frame is complete.
    void (*present)();
    // May be null. 0 and the newest presented frame (RGBA8) with its size,
    // non-zero when there is none.
    int (*frame)(const uint32_t** pixels, int* width, int* height);
};

extern const RenderBackend psp_render_vulkan;
extern const RenderBackend psp_render_software;
extern const RenderBackend psp_render_null;

// 0 when name names a back-end, which becomes current; -1 otherwise.
int psp_render_select(const char* name);
const RenderBackend* psp_render_current();
// Makes a back-end table of the caller's current (tests and tools).
void psp_render_use(const RenderBackend* backend);
// The current back-end's frame; -1 without touching the outputs when it has
// none.
int psp_render_frame(const uint32_t** pixels, int* width, int* height);

uint64_t psp_render_pixels();
void psp_render_add_pixels(uint64_t n);
uint64_t psp_render_unsupported_texels();
void psp_render_add_unsupported_texels(uint64_t n);
void psp_render_reset_pixels();
// For tests: the start-up choice (software) and zero counters again.
void psp_render_reset_for_tests();

// The software back-end's rows (sprites, clears and triangles drawn a row
// at a time): on (the default) or, for tests and benchmarks that compare
// them with the pixel-by-pixel path, off.
void psp_render_software_spans(int enabled);
