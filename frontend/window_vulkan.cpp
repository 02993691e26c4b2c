// Vulkan services of the window.
#include "frontend/window.h"

#include <atomic>

// Stand-ins until the window thread lands: no window is ever created for
// Vulkan, so every answer is the one for "no Vulkan window" and the renderer
// always takes its copy path.
static std::atomic<int> g_direct_state{0};

int psp_window_vk_flagged() { return 0; }
const char* psp_window_vk_error() { return "no error"; }
int psp_window_vk_extensions(const char**, unsigned*) { return -1; }
int psp_window_vk_surface(VkInstance, VkSurfaceKHR*) { return -1; }
void psp_window_vk_drawable(int* width, int* height) {
    if (width) *width = 0;
    if (height) *height = 0;
}
void psp_window_direct_state(int state) { g_direct_state.store(state); }
int psp_window_direct_state_get() { return g_direct_state.load(); }
void psp_window_vk_attach(SDL_Window*, int) { g_direct_state.store(0); }
