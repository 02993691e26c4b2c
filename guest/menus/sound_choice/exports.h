// The sound choice screen's entries that the other directories call.
#pragma once

#include <cstdint>

namespace menus_sound_choice {

constexpr uint32_t CONSTRUCT = 0x0004E280;  // a0 = 0x68 bytes, run by the screen factory; v0 = a0

} // namespace menus_sound_choice
