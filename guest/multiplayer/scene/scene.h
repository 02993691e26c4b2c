// The MultiplayerScene object, one layout for the room mode and both
// linked modes: the three modes run on the same object, so a field the
// modes share has one name here.
#pragma once

#include "guest/multiplayer/draw/exports.h"

#include <cstdint>

namespace mp_scene {

// ---- MultiplayerScene (offsets from its start) --------------------------------------
constexpr uint32_t SC_PLACEMENTS = 44;       // ActorPlacement x 18
constexpr uint32_t SC_ARENA = 224;           // u16, 0xFFFF = no arena entered
constexpr uint32_t SC_ROOM_REQUEST = 228;
constexpr uint32_t SC_EXTRA_REQUEST = 232;
constexpr uint32_t SC_UI = 236;              // the UiLayerManager
constexpr uint32_t SC_ACTORS = 0x3108;       // PlayerActor x 18
constexpr uint32_t SC_ACTOR_COUNT = 0x129F0;
constexpr uint32_t SC_BOARD = 0x129F4;       // the RecordBoard
constexpr uint32_t SC_BOARD_STATE = 0x129FC; // the board's build state (ready at 6)
constexpr uint32_t SC_MAP_MENU = 0x15470;
constexpr uint32_t SC_MESSAGE_WINDOW = 0x15474;
constexpr uint32_t SC_PROGRESS = 0x15478;
constexpr uint32_t SC_VIEW = 0x1547C;        // f32 x, y, z
constexpr uint32_t SC_SCRIPT_SLOT = 0x15488;
constexpr uint32_t SC_VIEW_RECENTRE = 0x15489;
constexpr uint32_t SC_FOLLOWED = 0x1548A;
constexpr uint32_t SC_VIEW_SHIFT = 0x1548C;  // f32 x 3
constexpr uint32_t SC_LINK_WORD_A = 0x15498; // the handshake state
constexpr uint32_t SC_LINK_WORD_B = 0x1549C; // the handshake's countdown, or the host call's on a guest
constexpr uint32_t SC_LINK_FRAMES = 0x154A0; // frames spent before the link's state 4
constexpr uint32_t SC_SIZE = 0x154A4;

// ---- ActorPlacement (10 bytes; record k at +44 + 10 k) -----------------------------------
constexpr uint32_t PLACEMENTS = 18;
constexpr uint32_t PL_SIZE = 10;
constexpr uint32_t PL_CODE = 0, PL_OPTION = 1, PL_VARIANT = 2, PL_X = 4, PL_Y = 6, PL_THIRD = 8;

// ---- shared by the modes ------------------------------------------------------------------
// Progress flags: while the event flag is set the field takes no input
// (the room mode raises it for its script; both modes hold it while the
// field loads); the open flag is set once the field is up.
constexpr uint32_t FLAG_EVENT = 644, FLAG_FIELD_OPEN = 646;
// Name hash of the script the named command starts: no actor panel is
// drawn while it runs.
constexpr uint32_t NAMED_SCRIPT = 0x67497648;

inline uint32_t placement(uint32_t scene, uint32_t k) { return scene + SC_PLACEMENTS + PL_SIZE * k; }
inline uint32_t actor(uint32_t scene, uint32_t k) {
    return scene + SC_ACTORS + multiplayer_draw::player_actor::SIZE * k;
}

} // namespace mp_scene
