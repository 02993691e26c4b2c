// Menu screen 7's entries that the other directories call.
#pragma once

#include <cstdint>

namespace menus_screen7 {

constexpr uint32_t CONSTRUCT = 0x0005C258;  // a0 = 0xB8 bytes, run by the screen factory; v0 = a0

} // namespace menus_screen7
