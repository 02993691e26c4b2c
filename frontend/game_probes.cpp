// Game-state probes of the input layer.
//
// Placeholders until the probes that read the running game's scene and
// key-configuration table land: they give the answers the probes fall back
// to when guest memory cannot be read ("menu", the built-in lane table).
#include "frontend/input.h"

int rivo_input_is_gameplay_active() { return 0; }

void rivo_input_get_lane_masks(uint32_t lanes[RIVO_PLAY_SLOTS]) {
    if (!lanes) return;
    for (int i = 0; i < RIVO_PLAY_SLOTS; ++i) lanes[i] = k_controls_slots[i].lane;
}
