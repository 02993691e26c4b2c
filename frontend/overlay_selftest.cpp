// Link stand-in until the overlay's self tests land.
#include "frontend/overlay.h"

int rivo_overlay_run_self_tests() { return 1; }
