/*
 * Forwards window requests to function pointers that the window installs, and gives a fixed answer
 * where a pointer is null. There is one atomic per pointer and no lock over the table. The members
 * are stored one after another, so a call made during an install can meet a mix of old and new
 * pointers.
 */
#include "graphics/window_hooks.h"

#include "graphics/hook_call.h"

#include <atomic>

namespace {

// One atomic per member: the present thread reads them while the window
// thread may still be installing.
std::atomic<decltype(WindowHooks::vk_flagged)> g_vk_flagged{nullptr};
std::atomic<decltype(WindowHooks::vk_error)> g_vk_error{nullptr};
std::atomic<decltype(WindowHooks::vk_extensions)> g_vk_extensions{nullptr};
std::atomic<decltype(WindowHooks::vk_surface)> g_vk_surface{nullptr};
std::atomic<decltype(WindowHooks::vk_drawable)> g_vk_drawable{nullptr};
std::atomic<decltype(WindowHooks::direct_state)> g_direct_state{nullptr};
std::atomic<decltype(WindowHooks::overlay_gen)> g_overlay_gen{nullptr};
std::atomic<decltype(WindowHooks::overlay_apply)> g_overlay_apply{nullptr};

} // namespace

void gfx_window_hooks_install(const WindowHooks& h) {
    g_vk_flagged.store(h.vk_flagged);
    g_vk_error.store(h.vk_error);
    g_vk_extensions.store(h.vk_extensions);
    g_vk_surface.store(h.vk_surface);
    g_vk_drawable.store(h.vk_drawable);
    g_direct_state.store(h.direct_state);
    g_overlay_gen.store(h.overlay_gen);
    g_overlay_apply.store(h.overlay_apply);
}

int gfx_window_vk_flagged() { return gfx_hook_call(g_vk_flagged, 0); }

const char* gfx_window_vk_error() { return gfx_hook_call(g_vk_error, "no error"); }

int gfx_window_vk_extensions(const char** names, unsigned* count) {
    return gfx_hook_call(g_vk_extensions, -1, names, count);
}

int gfx_window_vk_surface(VkInstance instance, VkSurfaceKHR* surface) {
    return gfx_hook_call(g_vk_surface, -1, instance, surface);
}

void gfx_window_vk_drawable(int* width, int* height) {
    // One load serves both the test and the call, so an install that stores null in between can't
    // make this call through a null pointer.
    if (const auto f = g_vk_drawable.load()) {
        f(width, height);
        return;
    }
    // Either pointer may be null here; with a hook installed both are passed on unchecked.
    if (width) *width = 0;
    if (height) *height = 0;
}

void gfx_window_direct_state(int state) {
    if (const auto f = g_direct_state.load()) f(state);
}

uint64_t gfx_window_overlay_gen() { return gfx_hook_call(g_overlay_gen, 0); }

int gfx_window_overlay_apply(uint32_t* pixels, int width, int height) {
    return gfx_hook_call(g_overlay_apply, 0, pixels, width, height);
}
