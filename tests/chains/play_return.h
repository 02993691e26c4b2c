// What the way back from a play to the menu hub reads of the module.
#pragma once

#include "chains/module_image.h"

namespace chain {

// The hub's flow mode switch: the arm of previous scene 2 (the gameplay
// scene) in the table at 0xEF258 and the rows of the play-mode table at
// 0xEF278 it switches on.
void play_return_flow_tables(ModuleImage& m);

} // namespace chain
