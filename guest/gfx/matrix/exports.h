// The matrix-stack library's entries that the other directories call.
#pragma once

#include <cstdint>

namespace gfx_matrix {

constexpr uint32_t INIT = 0x000D89E0;  // a0 = stack buffer, a1 a2 a3 t0 = depths of modes 0 to 3
constexpr uint32_t LOAD_IDENTITY = 0x000D8BDC;  // no arguments
constexpr uint32_t ROTATE = 0x000D8C38;  // a0 = angles about x, y, z in radians
constexpr uint32_t ORTHO = 0x000D97DC;  // f12-f17 = left, right, bottom, top, near, far
constexpr uint32_t LOOK_AT = 0x000D9B7C;  // a0 = eye, a1 = centre, a2 = up
constexpr uint32_t TRANSLATE = 0x000DB90C;  // a0 = x, y, z
constexpr uint32_t SCALE = 0x000DBA0C;  // a0 = x, y, z
constexpr uint32_t SELECT_MODE = 0x000DC1A0;  // a0 = mode 0-3
constexpr uint32_t PUSH = 0x000DC1F8;  // no arguments
constexpr uint32_t POP = 0x000DC274;  // no arguments: back to the previous matrix
constexpr uint32_t DRAW = 0x000DC370;  // the plain draw's five arguments, after the changed matrices are sent

} // namespace gfx_matrix
