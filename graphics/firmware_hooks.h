// What the firmware services above lend graphics: the display's vblank
// count (the GE trace's frame range, the front image's age), the data
// folder that holds the texture pack, and the scene probe (pack watching,
// texture dumps and logs). The services install them at start-up; until
// then every call answers as before the firmware starts: a count of 0, the
// root ".", scene 0.
#pragma once

#include <cstdint>

struct FirmwareHooks {
    uint64_t (*vblanks)();
    const char* (*data_root)();
    uint32_t (*scene)();
};

// Replaces the table; a null member keeps its answer from before start-up.
// Safe while the renderer's threads run.
void gfx_firmware_hooks_install(const FirmwareHooks& hooks);

uint64_t gfx_firmware_vblanks();
const char* gfx_firmware_data_root();
uint32_t gfx_firmware_scene();
