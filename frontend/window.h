// The window front-end as the runtime sees it.
#pragma once

#include <cstdint>

// Blends the overlay's open menu over a width x height RGBA8 buffer through
// the hook the overlay installs; 1 when it drew, 0 when it did not (overlay
// closed or no hook installed).
int psp_window_overlay_apply(uint32_t* pixels, int width, int height);
