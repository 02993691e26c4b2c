// The grid point-chain simulation's entry that the other directories call.
#pragma once

#include <cstdint>

namespace multiplayer_grid {

// a0 = RecordBoard, a1 = &result (f32[3]), a2 = &position, a3 = &step scale,
// t0 = &facing vector, t1 = facing index: the move corrected against the grid.
constexpr uint32_t ACTOR_STEP = 0x000AA85C;

} // namespace multiplayer_grid
