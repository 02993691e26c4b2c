// The linked-play lobby's entries that the other directories call.
#pragma once

#include <cstdint>

namespace menus_lobby {

constexpr uint32_t CONSTRUCT = 0x0005A858;  // a0 = 0x134 bytes, run by the screen factory; v0 = a0

} // namespace menus_lobby
