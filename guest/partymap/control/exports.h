// The party map control's entries that the other directories call: the
// party map manager, its state steps, the shared file's hand-over and the
// script object command.
#pragma once

#include <cstdint>

namespace partymap_control {

// The party map manager.
constexpr uint32_t MANAGER_CONSTRUCT = 0x0009C6E4;  // a0 = 36 bytes; v0 = a0
constexpr uint32_t MANAGER_DELETE = 0x0009C7B8;     // a0 = manager or 0, a1 = flags (bit 0: free it)
constexpr uint32_t MANAGER_SETUP = 0x0009C808;      // a0 = manager, a1 = map number, a2/a3 = start column/row
constexpr uint32_t PLAY_MAP_SONG = 0x0009C964;      // a0 = manager

// The manager's state steps, a0 = manager each.
constexpr uint32_t RETURN_WALK_STEP = 0x0009C99C;   // v0 = 1 when done
constexpr uint32_t SCRIPT_WAIT_STEP = 0x0009C9E4;   // v0 = 1 when done
constexpr uint32_t PLAY_STEP = 0x0009CA2C;          // the walk and the map menu
constexpr uint32_t MANAGER_UPDATE = 0x0009CAF8;     // the controller, then the map menu
constexpr uint32_t MANAGER_DRAW = 0x0009CB28;
constexpr uint32_t LOADING_STEP = 0x0009CB6C;       // v0 = 1 once loading has ended
constexpr uint32_t MAP_SWITCH = 0x0009CBEC;         // the controller takes the pending destination
constexpr uint32_t REPLACEMENT_STEP = 0x0009CC38;   // v0 = 1 once the party is re-placed
constexpr uint32_t REGION_FOCUS_START = 0x0009CC54;
constexpr uint32_t REGION_FOCUS_STEP = 0x0009CC70;  // v0 = 1 once the focus has ended
constexpr uint32_t EFFECT_START = 0x0009CC8C;       // makes the overview, covers the map
constexpr uint32_t EFFECT_ENDED = 0x0009CD64;       // v0 = 1 once the effect has ended
constexpr uint32_t TIMER_STEP = 0x0009CE24;         // the effect's frame step, then the map menu
constexpr uint32_t EFFECT_FREE = 0x0009CE80;

// The shared file that the party map's scene object hands over.
constexpr uint32_t SHARED_FILE_HAND_OVER = 0x0009CEB8;  // a0 = holder, a1 = request or 0 (then opened
                                                        // here); v0 = the request
constexpr uint32_t SHARED_FILE_RELEASE = 0x0009CF04;    // a0 = holder: closes the request it holds

// Script object command: a0 = controller, a1 = key, a2 = value (s16).
constexpr uint32_t SCRIPT_OBJECT_COMMAND = 0x0009E8FC;

// ---- the records other directories read and write ----

namespace manager {
constexpr uint32_t MAP = 0;
constexpr uint32_t BELOW_ZERO = 0x10; // u8
constexpr uint32_t CONTROLLER = 0x18; // u32
constexpr uint32_t MENU = 0x1C; // u32
constexpr uint32_t SIZE = 0x24;
} // namespace manager

namespace party_controller {
constexpr uint32_t POS_X = 4; // f32
constexpr uint32_t POS_Y = 8; // f32
constexpr uint32_t FLAGS = 0x20; // u32
constexpr uint32_t MAP = 0x58; // u32
constexpr uint32_t P2 = 0x5C;
} // namespace party_controller

namespace party_map_scene {
constexpr uint32_t MANAGER = 0x2C; // u32
} // namespace party_map_scene

} // namespace partymap_control
