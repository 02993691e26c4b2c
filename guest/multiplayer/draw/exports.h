// The multiplayer scene drawing's entries that the other directories call:
// the player actor, its attachment and the character actor base class.
#pragma once

#include <cstdint>

namespace multiplayer_draw {

// The player actor (3540 bytes).
constexpr uint32_t ACTOR_CONSTRUCT = 0x000AE614;          // a0 = memory; v0 = a0
constexpr uint32_t ACTOR_DELETE = 0x000AE6F4;             // a0 = actor or 0, a1 = flags (bit 0: free it)
constexpr uint32_t ACTOR_RESET = 0x000AE760;              // a0 = actor, a1 = UiLayerManager, a2 = RecordBoard
constexpr uint32_t ACTOR_LOAD = 0x000AE7A0;               // a0 = actor, a1 = character, a2 = variant,
                                                          // a3 = record kind, t0 = attachment wanted, t1 = layer,
                                                          // t2 = element base, t3 = flags
constexpr uint32_t ACTOR_HOLD_IDLE = 0x000AE90C;          // a0 = actor: the default pose, held still
constexpr uint32_t ACTOR_POSE_STEP = 0x000AE96C;          // a0 = actor: the queued pose once the shown one ends
constexpr uint32_t ACTOR_SHOW_POSE_CODE = 0x000AEA04;     // a0 = actor, a1 = animation number,
                                                          // a2 = the next one (negative: none)
constexpr uint32_t ACTOR_SHOW_POSE_ELEMENT = 0x000AEAD8;  // a0 = actor, a1 = element, a2 = next animation number
constexpr uint32_t ACTOR_SET_WALK_TARGET = 0x000AEB68;    // a0 = actor, a1 = dx, a2 = dy (s16)
constexpr uint32_t ACTOR_UPDATE = 0x000AF620;             // a0 = actor, a1 = &view offset; v0 = the action code or 0

// The actor's attachment (actor + 128).
constexpr uint32_t ATTACHMENT_RELEASE = 0x000B00E0;  // a0 = attachment: its file request and graphics
constexpr uint32_t ATTACHMENT_DRAW = 0x000B012C;     // a0 = attachment; draws once loaded

// The character actor base class.
constexpr uint32_t CHARACTER_CONSTRUCT = 0x000B2AA0;    // a0 = object; v0 = a0
constexpr uint32_t CHARACTER_DELETE = 0x000B2B18;       // a0 = object or 0, a1 = flags (bit 0: free it)
constexpr uint32_t CHARACTER_BUNDLE_NAME = 0x000B2B54;  // a1 = character, a2 = variant; v0 = the name or 0
constexpr uint32_t CHARACTER_PART_NAME = 0x000B2CC4;    // a1 = character, a2 = variant; v0 = the name or 0

// ---- the records other directories read and write ----

namespace character_actor {
constexpr uint32_t POSES = 0x10; // u8
constexpr uint32_t VT_MOTION_COUNT = 0x10;
constexpr uint32_t POSE_COUNT = 0x26;
constexpr uint32_t FACING = 0x5C; // u8
constexpr uint32_t DIR_X = 0x60; // f32
constexpr uint32_t DIR_Y = 0x64; // f32
constexpr uint32_t CLASS = 0x68; // u32
constexpr uint32_t CHAR_CLASS = 0xF7318;
} // namespace character_actor

namespace player_actor {
constexpr uint32_t COMPANION = 0x80;
constexpr uint32_t STANCE = 0xD68;
constexpr uint32_t MODE = 0xD7C; // s16
constexpr uint32_t HOME = 0xD7E; // s16
constexpr uint32_t SHOWN = 0xD80; // s16
constexpr uint32_t POS_X = 0xDA8; // f32
constexpr uint32_t POS_Y = 0xDAC; // f32
constexpr uint32_t DEST_X = 0xDC8; // f32
constexpr uint32_t DEST_Y = 0xDCC; // f32
constexpr uint32_t SIZE = 0xDD4;
} // namespace player_actor

} // namespace multiplayer_draw
