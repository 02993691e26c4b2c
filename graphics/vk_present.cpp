#include "graphics/vk_present.h"

// Stands in until the Vulkan presentation lands: no swapchain exists yet,
// so frames always come back through the copy path.
int psp_render_direct_live() { return 0; }
