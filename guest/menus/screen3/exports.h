// Menu screen 3's entries that the other directories call.
#pragma once

#include <cstdint>

namespace menus_screen3 {

constexpr uint32_t CONSTRUCT = 0x00055B6C;  // a0 = 0x4D0 bytes, run by the screen factory; v0 = a0

} // namespace menus_screen3
