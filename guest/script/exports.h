// The script holder's entries that the other directories call. a0 = the
// script holder at 0x1328CC.
#pragma once

#include <cstdint>

namespace script {

constexpr uint32_t CONSTRUCT_HOLDER = 0x000476A0;
constexpr uint32_t DESTRUCT_HOLDER = 0x000476DC;      // a1 bit 0: free the holder
constexpr uint32_t INIT_HOLDER = 0x0004770C;          // a1 = arena id (0xFFFF: none of its own), a2 = size
constexpr uint32_t START_SCRIPT = 0x00047880;         // a1 = script name: runs it in a free runner slot
constexpr uint32_t SCRIPT_RUNNING = 0x0004797C;       // a1 = name hash: v0 = 1 while such a script runs
constexpr uint32_t QUEUE_SCRIPT = 0x000479C8;         // a1 = script name: starts once the previous one ends
constexpr uint32_t STOP_ALL_SCRIPTS = 0x00047A78;
constexpr uint32_t UPDATE_HOLDER = 0x00047AC0;        // once a frame
constexpr uint32_t DRAW_HOLDER = 0x00047B9C;
constexpr uint32_t ANY_SCRIPT_RUNNING = 0x00047BEC;   // v0 = 1 while any runner slot is active

// ---- the records other directories read and write ----

namespace globals {
constexpr uint32_t SCENE_NAME_SIZE = 0x10;
constexpr uint32_t SCRIPT_HOLDER = 0x1328CC;
constexpr uint32_t SCENE_NAME = 0x14C3E8;
} // namespace globals

} // namespace script

