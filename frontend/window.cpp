#include "frontend/window.h"

// Stands in until the window and overlay land: no drawing hook can be
// installed yet, so the answer is always "no hook installed".
int psp_window_overlay_apply(uint32_t*, int, int) { return 0; }
