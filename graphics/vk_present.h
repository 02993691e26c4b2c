// The Vulkan presentation paths as the rest of the runtime sees them.
#pragma once

// 1 while the renderer presents frames directly through its own swapchain,
// so no frame is read back for the display snapshot; else 0.
int psp_render_direct_live();
