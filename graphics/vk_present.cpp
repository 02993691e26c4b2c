#include "graphics/vk_present.h"

int psp_present_out_w;
int psp_present_out_h;

// Stand in until the Vulkan presentation lands: no swapchain exists yet, so
// the window is never asked for Vulkan, nothing presents directly, and
// frames always come back through the copy path.
int psp_render_direct_live() { return 0; }
int psp_render_direct_wanted() { return 0; }
int psp_render_direct_present(int) { return -1; }
