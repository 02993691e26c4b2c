// Link stand-ins until the overlay menu lands: the menu never opens and asks
// for nothing; the visual offset is the calibrated base alone.
#include "frontend/overlay.h"

void rivo_overlay_init(const char*) {}
void rivo_overlay_on_escape() {}
int rivo_overlay_restart_requested() { return 0; }
void rivo_overlay_request_restart() {}
int rivo_overlay_apply_visual_offset(int t) { return t - 9 > 0 ? t - 9 : 0; }
