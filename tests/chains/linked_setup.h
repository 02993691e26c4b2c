// The link set-up scene (scene 9) and the ad-hoc link's job machine: their
// module data, one builder per table, and the request that brings the scene
// up.
#pragma once

#include "chains/module_image.h"

#include <cstdint>
#include <string>

namespace chain {

// The scene's class table at 0xF6D38.
void link_setup_class_table(ModuleImage& m);
// The update's handler per state at 0xE6DC8.
void link_setup_state_table(ModuleImage& m);
// The host-or-join menu's two row texts at 0xE6D38 and 0xE6D60 (16-bit
// text), and its choice byte 0xF3518 (0: host).
void link_setup_menu(ModuleImage& m);
std::u16string link_setup_row_text(uint32_t row);
// The link job machine's handler entry per job code 1 to 20 at 0xE69E8.
void link_job_table(ModuleImage& m);

// All of the above.
void link_setup_data(ModuleImage& m);

// Scene 9 is asked for by no flow state or hub script: the chain puts the
// id into the scene holder's requested record at the holder's level, the
// word the next frame compares with the current id.
void request_link_setup();

} // namespace chain
