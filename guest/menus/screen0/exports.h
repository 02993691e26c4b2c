// The entry of this screen that the other directories call: its
// constructor, which the screen factory runs.
#pragma once

#include <cstdint>

namespace menus_screen0 {

constexpr uint32_t CONSTRUCT = 0x00050AF4;  // a0 = 0x7E4 bytes; v0 = a0

} // namespace menus_screen0
