// The gameplay scene's module data and files: what a play reads from the
// scene's start to its results.
#pragma once

#include "chains/disc.h"
#include "chains/module_image.h"

namespace chain {

// The gameplay scene's class table at 0xF6F18.
void gameplay_scene_data(ModuleImage& m);

// The formats of the play slots' resource names at 0xEC580, 0xEC58C,
// 0xEC59C and 0xEC5A8 (the tests' own names).
void play_slot_name_formats(ModuleImage& m);

// The play controller's arm per chart index at 0xEC4B0, which sets the
// layout variant.
void layout_variant_table(ModuleImage& m);

// The gameplay scene update's state routines at 0xE7210.
void gameplay_state_table(ModuleImage& m);

// Everything the gameplay scene reads.
void gameplay_data(ModuleImage& m, const Disc& disc);

} // namespace chain
