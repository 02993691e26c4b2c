// Vulkan services of the window: what the renderer's direct present needs
// from the window (instance extensions, a surface, the drawable size), and
// the renderer's answer whether that present came up.
//
// Nothing else lives here: the Vulkan set-up tests link their own stand-in
// for exactly these functions in place of this file.
#include "frontend/window.h"

#include <SDL_vulkan.h>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<SDL_Window*> g_vk_win{nullptr};
// 1 when the window was created with SDL_WINDOW_VULKAN.
std::atomic<int> g_vk_window{0};
// 0 until the renderer reports, then 1 (direct present live) or -1.
std::atomic<int> g_direct_state{0};
// SDL's error text of the last failed call; written without a lock by
// whichever call fails last.
char g_vk_err[256];

SDL_Window* vk_window() { return g_vk_window.load() ? g_vk_win.load() : nullptr; }

int fail() {
    std::snprintf(g_vk_err, sizeof g_vk_err, "%s", SDL_GetError());
    return -1;
}

} // namespace

int psp_window_vk_flagged() { return g_vk_window.load(); }

const char* psp_window_vk_error() { return g_vk_err[0] ? g_vk_err : "no error"; }

int psp_window_vk_extensions(const char** names, unsigned* count) {
    SDL_Window* w = vk_window();
    if (!w || !names || !count) return -1;
    unsigned n = 0;
    if (!SDL_Vulkan_GetInstanceExtensions(w, &n, nullptr) || n > *count) return fail();
    if (!SDL_Vulkan_GetInstanceExtensions(w, &n, names)) return fail();
    *count = n;
    return 0;
}

int psp_window_vk_surface(VkInstance instance, VkSurfaceKHR* surface) {
    SDL_Window* w = vk_window();
    if (!w || !surface) return -1;
    VkSurfaceKHR made = VK_NULL_HANDLE;
    if (!SDL_Vulkan_CreateSurface(w, instance, &made)) return fail();
    *surface = made;
    return 0;
}

void psp_window_vk_drawable(int* width, int* height) {
    int w = 0, h = 0;
    if (SDL_Window* win = vk_window()) SDL_Vulkan_GetDrawableSize(win, &w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

void psp_window_direct_state(int state) { g_direct_state.exchange(state); }

int psp_window_direct_state_get() { return g_direct_state.load(); }

void psp_window_vk_attach(SDL_Window* window, int vulkan_flag) {
    g_vk_window.exchange(0);
    g_vk_win.exchange(window);
    g_direct_state.exchange(0);
    g_vk_window.exchange(window && vulkan_flag ? 1 : 0);
}
