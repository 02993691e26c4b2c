// Menu screen 8's entries that the other directories call: its constructor
// and its sound-effect function.
#pragma once

#include <cstdint>

namespace menus_screen8 {

constexpr uint32_t CONSTRUCT = 0x000602A0;  // a0 = 0x290C bytes, run by the screen factory; v0 = a0

// The sound-effect function that the graphics bundles install as their cue
// hook: a0 = the sound effect.
constexpr uint32_t PLAY_SOUND_CUE = 0x00063A04;

} // namespace menus_screen8
