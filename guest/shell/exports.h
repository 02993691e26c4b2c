// The game shell's entries that the other directories call.
#pragma once

#include <cstdint>

namespace shell {

// Game object: boot loading and save-block preparation (a0 = the game object)
constexpr uint32_t BOOT_STEP = 0x0001B5D8;          // v0 = 1 while boot loading is busy, else 0
constexpr uint32_t COPY_PARTY_MAP_DEFAULTS = 0x0001B95C; // a1 = key of the archive's file request
constexpr uint32_t WRITE_SAVE_DEFAULTS = 0x0001BC48; // save block header and option words
constexpr uint32_t SET_SAVE_NAMES = 0x0001BC98;     // the file manager's save-data names and file table

// Power event flag
constexpr uint32_t POWER_EVENT = 0x0001C530;        // v0 = 0 none, 1 suspend, 2 resumed; leaves it set
constexpr uint32_t CLEAR_POWER_EVENT = 0x0001C53C;

// Scene holder
constexpr uint32_t REQUEST_SCENE = 0x0001D448;      // a0 = holder, a1 = scene id; taken at the next pre-update

// Global operator new/delete, on the heap's current arena
constexpr uint32_t OPERATOR_NEW = 0x0001DC30;       // a0 = size; v0 = block or 0
constexpr uint32_t OPERATOR_DELETE = 0x0001DC58;    // a0 = block or 0

constexpr uint32_t MAIN = 0x0001DC7C;               // never returns

// Script command: a piece of the game's state as a text item
constexpr uint32_t SHOW_STATE_TEXT = 0x00046E74;    // a0 = menu page, a1 = script key, a2 = item, a3 = operand

// ---- the records other directories read and write ----

namespace game_object {
constexpr uint32_t CODE_TEXT_SIZE = 0x22; // u16
constexpr uint32_t SAVE_BLOCK = 0x13E8;
} // namespace game_object

namespace globals {
constexpr uint32_t POWER_STATE = 0xF7B40; // u32
constexpr uint32_t HOLD_FLAGS = 0x132880;
constexpr uint32_t GAME_APP = 0x132888;
constexpr uint32_t SCENE_HOLDER = 0x132890;
constexpr uint32_t SCENE_HOLDER_REQUESTED = 0x1328A0;
constexpr uint32_t CURRENT_SCENE = 0x1328B0; // u32
constexpr uint32_t SCENE_HOLDER_LEVEL = 0x1328B4;
constexpr uint32_t CURRENT_SCENE_ID = 0x1328B8; // u32
constexpr uint32_t PREVIOUS_ID = 0x1328BC; // u32
constexpr uint32_t SCRIPT_HOLDER = 0x1328CC;
constexpr uint32_t GAME_FRAME_COUNTER = 0x13292C; // u32
constexpr uint32_t CODE_TEXT = 0x187BA8; // u16
constexpr uint32_t HELD_PENDING = 0x187BD8; // u32
constexpr uint32_t HELD_COPY = 0x187BDC;
constexpr uint32_t BOOT_HANDLES = 0x1880AC; // u32
constexpr uint32_t TEXT_TABLE_KEY1 = 0x1880B0; // u32
constexpr uint32_t BOOT_GROUP = 0x1880B8; // u32
constexpr uint32_t BOOT_RESIDENT = 0x1880C8;
constexpr uint32_t SAVE_REQUEST = 0x1880D6;
} // namespace globals

namespace scene {
constexpr uint32_t STATE = 0;
constexpr uint32_t STEP_STATE = 0;
constexpr uint32_t COUNTS = 0x14;
constexpr uint32_t STEP_COUNTS = 0x14;
constexpr uint32_t VTABLE = 0x28;
constexpr uint32_t VSLOT_ARCHIVE = 0x30;
constexpr uint32_t VSLOT_SOURCE = 0x30;
constexpr uint32_t VT_ARCHIVE_QUERY = 0x30;
constexpr uint32_t VT_FILE_SOURCE = 0x30;
constexpr uint32_t VT_PACKAGE = 0x30; // s16
constexpr uint32_t VT_PACKAGE_FN = 0x34; // u32
constexpr uint32_t VSLOT_BUNDLE = 0x38;
constexpr uint32_t BASE_CLASS = 0xF7540;
} // namespace scene

namespace scene_holder {
constexpr uint32_t ID_MULTIPLAYER = 3;
constexpr uint32_t SCENE_ID_MULTIPLAYER = 3;
constexpr uint32_t ID_PARTY_MAP = 5;
constexpr uint32_t SCENE_ID_PARTY_MAP = 5;
constexpr uint32_t SCENE_ID_HUB = 7;
} // namespace scene_holder

} // namespace shell
