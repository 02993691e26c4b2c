// Menu screen 1's entries that the other directories call.
#pragma once

#include <cstdint>

namespace menus_screen1 {

constexpr uint32_t CONSTRUCT = 0x00047C58;  // a0 = 0x1DC bytes, run by the screen factory; v0 = a0

} // namespace menus_screen1
