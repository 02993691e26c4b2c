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

} // namespace shell
