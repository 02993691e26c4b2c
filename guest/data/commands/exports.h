// The named-command procedures' entries that the other directories call.
// Unless noted, a0 = the flow controller at 0x187E4C. The mode tests read
// the script globals 49, 50, 51 and 53 and answer v0 = 1 or 0.
#pragma once

#include <cstdint>

namespace data_commands {

// ---- predicates ----
constexpr uint32_t HAS_PREVIOUS_STATE = 0x00091F20;   // v0 = 1 when a state lies below the top one
constexpr uint32_t LAST_STAGE_REACHED = 0x00091F50;   // v0 = 1 when global 88 >= the stage count
constexpr uint32_t MODE_IS_1 = 0x00091F7C;            // global 49 = 1
constexpr uint32_t MODE_IS_0_0_1 = 0x00091FE4;        // globals 49, 50, 51 = 0, 0, 1
constexpr uint32_t MODE_IS_0_0_3 = 0x00092024;        // globals 49, 50, 51 = 0, 0, 3
constexpr uint32_t MODE_IS_0_3_1 = 0x00092098;        // globals 49, 50, 53 = 0, 3, 1
constexpr uint32_t MODE_IS_0_0_0 = 0x00092144;        // globals 49, 50, 51 = 0, 0, 0

// ---- step values, the clear test and the run reset ----
constexpr uint32_t CURRENT_STEP_KEY = 0x0009262C;     // v0 = the current step's record key, never 0
constexpr uint32_t STEP_BEST_VALUE = 0x000926B8;      // a1 = entry 0..6, else the current one: v0 = best value
constexpr uint32_t STEP_CLEARED = 0x00092BE0;         // v0 = 1 when the current step counts as cleared
constexpr uint32_t RESET_RUN_STATE = 0x00092E9C;

// ---- key layouts, exports to the script globals and the dispatcher ----
constexpr uint32_t SYNC_KEY_LAYOUTS = 0x000941A0;     // a1 = mode, a2 = group, a3 = load set, t0 = store
constexpr uint32_t EXPORT_PLAYER_SLOTS = 0x00095018;
constexpr uint32_t EXPORT_PLAY_SELECTION = 0x00095228; // the next play's file names
constexpr uint32_t EXPORT_RECORD_FLAGS = 0x0009552C;
constexpr uint32_t DISPATCH_COMMAND = 0x000955CC;     // a1 = command name hash, or 0 for the top state
constexpr uint32_t DISPATCH_EPILOGUE = 0x000961B0;    // jumped to, in the dispatcher's frame, by every arm

// ---- the records other directories read and write ----

namespace globals {
constexpr uint32_t HELD_PENDING = 0x187BD8; // u32
} // namespace globals

} // namespace data_commands
