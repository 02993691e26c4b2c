// The entry of this screen that the other directories call: its
// constructor, which the screen factory runs.
#pragma once

#include <cstdint>

namespace menus_name_entry {

constexpr uint32_t CONSTRUCT = 0x00055174;  // a0 = 0x38 bytes; v0 = a0

} // namespace menus_name_entry
