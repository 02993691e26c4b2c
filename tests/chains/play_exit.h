// What a play of the third play flow reads for its exit menu.
#pragma once

#include "chains/module_image.h"

namespace chain {

// The third play flow's event table at 0xEC5D8: its entry per play event.
void flow_c_event_table(ModuleImage& m);

// The exit menu's event table of mode 1 at 0xEE238: its handler per play
// event.
void exit_menu_event_table(ModuleImage& m);

} // namespace chain
