// The Vulkan presentation paths as the rest of the runtime sees them.
#pragma once

// 1 while the renderer presents frames directly through its own swapchain,
// so no frame is read back for the display snapshot; else 0.
int psp_render_direct_live();
// 1 when the window should be created for the renderer's direct present.
int psp_render_direct_wanted();
// One present request of the window's present thread (bit 0 refit, bit 1 a
// new frame was published): -1 when the direct path is not live.
int psp_render_direct_present(int flags);

// The window's output size in pixels, written by the present thread at every
// presented frame of the copy path; plain words read without a lock.
extern int psp_present_out_w;
extern int psp_present_out_h;
