// The window front-end as the runtime sees it.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

// Blends the overlay's open menu over a width x height RGBA8 buffer through
// the hook the overlay installs; 1 when it drew, 0 when it did not (overlay
// closed or no hook installed).
int psp_window_overlay_apply(uint32_t* pixels, int width, int height);

// Vulkan services of the window. Without a window created for Vulkan the
// renderer gets: flag 0, no extensions and no surface (-1), a drawable of
// 0 x 0 and the error text "no error".
int psp_window_vk_flagged();
const char* psp_window_vk_error();
// Up to *count instance-extension names a surface on the window needs; 0 with
// *count set to the number found, -1 without a Vulkan window or when they do
// not fit.
int psp_window_vk_extensions(const char** names, unsigned* count);
// A surface on the window, owned by the caller; 0 or -1.
int psp_window_vk_surface(VkInstance instance, VkSurfaceKHR* surface);
void psp_window_vk_drawable(int* width, int* height);
// The renderer's direct-present outcome: 1 live, -1 not; read by the
// present thread.
void psp_window_direct_state(int state);
int psp_window_direct_state_get();
