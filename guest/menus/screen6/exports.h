// Menu screen 6's entries that the other directories call.
#pragma once

#include <cstdint>

namespace menus_screen6 {

constexpr uint32_t CONSTRUCT = 0x0004AF4C;  // a0 = 0x2E30 bytes, run by the screen factory; v0 = a0

} // namespace menus_screen6
