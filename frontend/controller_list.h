// The HID monitor's per-device step, apart from SDL so that its lines can be
// checked without a device.
#pragma once

#include <cstdint>
#include <cstdio>

// What the monitor last saw of one listed device: bit j = button j, and the
// SDL bits of hat 0.
struct HidMonitorSeen {
    uint64_t buttons;
    uint8_t hat;
};

// Writes a line for every button set in `buttons` that was not set before
// (increasing order) and one for a hat value that is not centred and
// differs from the last, then keeps both as the last ones.
void rivo_input_monitor_report(FILE* out, int device, const char* name, uint64_t buttons, uint8_t hat,
                               HidMonitorSeen* seen);
