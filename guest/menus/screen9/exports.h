// Menu screen 9's entries that the other directories call.
#pragma once

#include <cstdint>

namespace menus_screen9 {

constexpr uint32_t CONSTRUCT = 0x0005D664;  // a0 = 0x3B4 bytes, run by the screen factory; v0 = a0

} // namespace menus_screen9
