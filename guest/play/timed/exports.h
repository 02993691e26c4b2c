// The timed play objects' entries that the other directories call.
#pragma once

#include <cstdint>

namespace play_timed {

constexpr uint32_t FRAME_STEP = 0x0006D214;  // a0 = owner
constexpr uint32_t EVENT_ENTRY = 0x0006E1EC;  // a0 = owner, a1 = lane, a2 = song time ms, a3 = note time ms
constexpr uint32_t SPECIAL_ENTRY = 0x0006E68C;  // a1 = lane, a2 = song time, a3 = horizon (ms); v0 = 1 when spawned
constexpr uint32_t PATCH_FIGURES = 0x0006ECFC;  // a0 = owner
constexpr uint32_t PATCH_PLAYERS = 0x0006EEA4;  // a0 = owner
constexpr uint32_t CREATE_LAYER37 = 0x0006F038;
constexpr uint32_t PATCH_LAYER37 = 0x0006F080;  // a0 = owner
constexpr uint32_t MARKER_SPAWN = 0x0006F224;  // a0 = owner, a1 = play time ms, a2 = event time ms
constexpr uint32_t COPY_PASSES = 0x0006F488;  // a0 = owner: note copies, then the end-of-frame list reset

} // namespace play_timed
