// The records screen's entries that the other directories call.
#pragma once

#include <cstdint>

namespace menus_records {

constexpr uint32_t CONSTRUCT = 0x0004EB50;  // a0 = 0x2D8 bytes, run by the screen factory; v0 = a0

} // namespace menus_records
