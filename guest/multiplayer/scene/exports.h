// The multiplayer scene's entries that the other directories call: the
// constructor, the actor methods of the script opcodes 179 to 182 and the
// link receiver.
#pragma once

#include <cstdint>

namespace multiplayer_scene {

// The scene's constructor, called by the scene factory: a0 = 0x154A4 bytes; v0 = a0.
constexpr uint32_t CONSTRUCT = 0x00021A58;

// a0 = scene, a1 = placement, a2 = character code, a3 = x, t0 = y, t1 = third value.
constexpr uint32_t SET_PLACEMENT = 0x00023300;
// a0 = scene, a1 = character code, a2 = x, a3 = y: a walk by that much.
constexpr uint32_t WALK_ACTORS = 0x00023370;
// a0 = scene, a1 = character code, a2 = x, a3 = y.
constexpr uint32_t PLACE_ACTORS = 0x00023440;
// a0 = scene, a1 = character code, a2 = animation code, a3 = next (-1: none).
constexpr uint32_t ANIMATE_ACTORS = 0x000234D8;
// The receiver installed in the link layer: a0 = message, a1 = sender's slot; v0 = 0.
constexpr uint32_t LINK_RECEIVER = 0x00023590;

// ---- the records other directories read and write ----

namespace multiplayer_scene {
constexpr uint32_t SLOT_SIZE = 10;
constexpr uint32_t ACTOR_COUNT = 0x12;
constexpr uint32_t ACTOR_SLOTS = 0x12;
constexpr uint32_t SLOTS = 0x22;
constexpr uint32_t ACTOR_SIZE = 0xDD4;
constexpr uint32_t ACTORS = 0x3108;
constexpr uint32_t MAP_MENU = 0x15470; // u32
constexpr uint32_t CAMERA_MODE = 0x15489; // u8
constexpr uint32_t CAMERA_ACTOR = 0x1548A; // u8
constexpr uint32_t POINT_X = 0x1548C; // f32
constexpr uint32_t POINT_Y = 0x15490; // f32
} // namespace multiplayer_scene

namespace progress_flags {
constexpr uint32_t FLAG_379 = 0x17B;
constexpr uint32_t FLAG_380 = 0x17C;
constexpr uint32_t FLAG_381 = 0x17D;
constexpr uint32_t FLAG_382 = 0x17E;
constexpr uint32_t FLAG_384 = 0x180;
constexpr uint32_t FLAG_644 = 0x284;
} // namespace progress_flags

} // namespace multiplayer_scene
