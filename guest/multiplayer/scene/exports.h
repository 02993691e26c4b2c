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

} // namespace multiplayer_scene
