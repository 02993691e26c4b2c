// What the window above lends the renderer and the display: its Vulkan
// surface services and the overlay's blend. The window installs them at
// start-up; until then every call answers as a run without a window does
// (flag 0, no extensions and no surface, a drawable of 0 x 0, the error
// text "no error", no overlay generation and nothing blended).
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

struct WindowHooks {
    int (*vk_flagged)();
    const char* (*vk_error)();
    int (*vk_extensions)(const char** names, unsigned* count);
    int (*vk_surface)(VkInstance instance, VkSurfaceKHR* surface);
    void (*vk_drawable)(int* width, int* height);
    void (*direct_state)(int state);
    uint64_t (*overlay_gen)();
    int (*overlay_apply)(uint32_t* pixels, int width, int height);
};

// Replaces the table; a null member keeps its no-window answer. Safe while
// the renderer's threads run.
void gfx_window_hooks_install(const WindowHooks& hooks);

int gfx_window_vk_flagged();
const char* gfx_window_vk_error();
int gfx_window_vk_extensions(const char** names, unsigned* count);
int gfx_window_vk_surface(VkInstance instance, VkSurfaceKHR* surface);
void gfx_window_vk_drawable(int* width, int* height);
void gfx_window_direct_state(int state);
uint64_t gfx_window_overlay_gen();
int gfx_window_overlay_apply(uint32_t* pixels, int width, int height);
