// Menu screen 5's entries that the other directories call.
#pragma once

#include <cstdint>

namespace menus_screen5 {

constexpr uint32_t CONSTRUCT = 0x00058234;  // a0 = 0x640 bytes, run by the screen factory; v0 = a0

} // namespace menus_screen5
