// The package a menu screen loads its layout bundle from.
#pragma once

#include <cstdint>

// Entry 6 of the current scene's class table, called from call site `site`
// of `fn` with (scene + the entry's adjustment, 0): v0 is the package, or 0
// when the scene has none. True when the call unwound.
bool menu_scene_package(uint32_t fn, uint32_t site);
