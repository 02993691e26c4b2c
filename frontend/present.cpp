// Present thread and overlay layer. (Being written: stubs for now.)
#include "frontend/window_internal.h"

void psp_window_set_overlay(PspOverlayDraw) {}
void psp_window_set_overlay_gen(PspOverlayGen) {}
int psp_window_overlay_apply(uint32_t*, int, int) { return 0; }
uint64_t psp_window_overlay_gen() { return 0; }
int psp_window_overlay_needs_frame() { return 0; }
int psp_window_overlay_rects(void*, int) { return 0; }
int psp_present_thread(void*) { g_present_state.store(-1); return 0; }
