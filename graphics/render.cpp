// Back-end selection and the renderer counters.
#include "graphics/render.h"

#include <atomic>
#include <cstring>

// Holds a pointer to the current back-end table and forwards frame requests through it, beside two
// totals that drawing code adds to. Selecting only swaps the pointer, calling neither init nor
// shutdown. No path stores null, so readers skip that check.
static const RenderBackend* g_backend = &psp_render_software;
static std::atomic<uint64_t> g_pixels{0};
static std::atomic<uint64_t> g_bad_texels{0};

// Selection order.
static const RenderBackend* const k_backends[] = {
    &psp_render_software,
    &psp_render_null,
    &psp_render_vulkan,
};

int psp_render_select(const char* name) {
    if (!name) return -1;
    for (const RenderBackend* b : k_backends) {
        // Exact, case-sensitive match; an unknown name leaves the current back-end in place.
        if (std::strcmp(name, b->name) == 0) {
            g_backend = b;
            return 0;
        }
    }
    return -1;
}

const RenderBackend* psp_render_current() { return g_backend; }

void psp_render_use(const RenderBackend* backend) {
    // Keeps the caller's pointer, not a copy, so the table must outlive its use.
    if (backend) g_backend = backend;
}

int psp_render_frame(const uint32_t** pixels, int* width, int* height) {
    const RenderBackend* b = g_backend;
    // Null in the software table, for one, which keeps no frame.
    if (!b->frame) return -1;
    return b->frame(pixels, width, height);
}

uint64_t psp_render_pixels() { return g_pixels.load(std::memory_order_relaxed); }
// Relaxed atomics lose no concurrent adds but order no other memory.
void psp_render_add_pixels(uint64_t n) { g_pixels.fetch_add(n, std::memory_order_relaxed); }
uint64_t psp_render_unsupported_texels() { return g_bad_texels.load(std::memory_order_relaxed); }
void psp_render_add_unsupported_texels(uint64_t n) {
    g_bad_texels.fetch_add(n, std::memory_order_relaxed);
}
void psp_render_reset_pixels() {
    g_pixels.store(0, std::memory_order_relaxed);
    g_bad_texels.store(0, std::memory_order_relaxed);
}

void psp_render_reset_for_tests() {
    g_backend = &psp_render_software;
    psp_render_reset_pixels();
}
