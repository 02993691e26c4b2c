// Where a menu screen's layout bundle comes from, and its load.
#pragma once

#include <cstdint>

// Entry 6 of the current scene's class table, called from call site `site`
// of `fn` with (scene + the entry's adjustment, 0): v0 is the package, or 0
// when the scene has none. True when the call unwound.
bool menu_scene_package(uint32_t fn, uint32_t site);

// Starts the load of the layout bundle `bundle_name` into the layer manager
// `ui`: from the scene's package when it has one, else by name. The calls
// take the call sites of `fn` after `site`, which ends at the last one
// used. True when a call unwound.
bool menu_load_layout(uint32_t fn, uint32_t& site, uint32_t ui, uint32_t bundle_name);
