// The text roll screen's entries that the other directories call.
#pragma once

#include <cstdint>

namespace menus_text_roll {

constexpr uint32_t CONSTRUCT = 0x0004D900;  // a0 = 0x248 bytes, run by the screen factory; v0 = a0

} // namespace menus_text_roll
