// The save-data machinery's entries that the other directories call. The
// request starters and the driver take a0 = the game object at 0x132888.
#pragma once

#include <cstdint>

namespace data_savedata {

// ---- the install manager (a0 = the manager at 0x126C30) ----
constexpr uint32_t INSTALL_MANAGER_INIT = 0x00013980;  // a0 = install manager, a1 = data, a3 = arena id
constexpr uint32_t INSTALL_MANAGER_STEP = 0x00015038;  // a0 = install manager: the per-frame step
constexpr uint32_t INSTALL_MANAGER_END_DRAW = 0x000150EC;  // a0 = install manager: nothing to draw
constexpr uint32_t FIRMWARE_RESULT = 0x00015918;      // v0 = the savedata block's result word
constexpr uint32_t JOB_RESULT = 0x00015920;           // v0 = 0 running, 1 done, -1 or -2 failed

// ---- save requests ----
constexpr uint32_t START_FRESH_SAVE = 0x0001BDCC;
constexpr uint32_t START_SAVE = 0x0001BEB4;           // a1 = variant
constexpr uint32_t START_LOAD = 0x0001BFF8;           // a1 = variant
constexpr uint32_t START_INSTALL = 0x0001C128;        // the game-data install
constexpr uint32_t START_DELETE = 0x0001C1C4;         // a1 = notify byte
constexpr uint32_t DRIVE_REQUEST = 0x0001CA1C;        // once a frame: v0 = 0 running, > 0 ended, < 0 failed

// ---- the records other directories read and write ----

namespace globals {
constexpr uint32_t INSTALL_MANAGER = 0x126C30;
constexpr uint32_t INSTALL_JOB_STATE = 0x126C50; // u32
constexpr uint32_t INSTALL_MANAGER_STICK = 0x126C60;
constexpr uint32_t INSTALL_MANAGER_ARRIVAL = 0x126C64;
} // namespace globals

} // namespace data_savedata
