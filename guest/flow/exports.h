// The game flow controller's entries that the other directories call.
// Unless noted, a0 = the flow controller at 0x187E4C.
#pragma once

#include <cstdint>

namespace flow {

// ---- the named-command dispatcher's arms: jumped to in the dispatcher's
// frame, s0 = the controller; each starts or queues its command's script
// and leaves through the dispatcher's epilogue ----
constexpr uint32_t ARM_PLAYERS_SCRIPT = 0x00096030;   // 0x2F690E3A: layer 3, player slots exported, queued
constexpr uint32_t ARM_SECTION47_SCRIPT = 0x0009605C; // 0x3A88C8AD: layer 0, play selection exported, queued
constexpr uint32_t ARM_NEXT_PLAY_SCRIPT = 0x00096088; // 0x3A96E02E: layer 0, play selection exported, queued
constexpr uint32_t ARM_SPECIAL_SCRIPT = 0x000960B4;   // 0x74808859: layer 2, queued
constexpr uint32_t ARM_RECORDS_SCRIPT = 0x000960D4;   // 0x67497648: layer 0, record flags exported, started
constexpr uint32_t ARM_RESTART_OTHER_SCRIPT = 0x00096100; // 0xC93FBEFC: layer 0, started
constexpr uint32_t ARM_SCRIPT_365AC168 = 0x00096120;  // layer 0, started
constexpr uint32_t ARM_SCRIPT_BD997FF8 = 0x00096140;  // layer 0, started
constexpr uint32_t ARM_SCRIPT_1067D82E = 0x00096160;  // layer 0, started
constexpr uint32_t ARM_INTERLUDE_SCRIPT = 0x00096180; // 0x720A6DBA: layer kept, started
constexpr uint32_t ARM_SCRIPT_7F0F7D25 = 0x0009619C;  // layer kept, started

// ---- course, run and section back-ends ----
constexpr uint32_t ENTER_MAP = 0x000962C4;            // outside scene 5 leaves for it; in it, back to the map state
constexpr uint32_t RUN_COURSE_53 = 0x000964C4;  // the course flow of the stage set-up
constexpr uint32_t RELEASE_INTERFACE = 0x0009676C;    // a1 = name hash: v0 = 1 when the flow awaited it
constexpr uint32_t RUN_MAP_COMMAND = 0x00096AA4;      // resets the stack and runs the map command
constexpr uint32_t START_RUN_41 = 0x00097098;  // a1 = stage id
constexpr uint32_t START_RUN_42 = 0x00097150;  // a1, a2, a3, t0 = stage ids (-1: none)
constexpr uint32_t START_RUN_43 = 0x0009723C;         // a1, a2, a3, t0 = stage ids (-1: none)
constexpr uint32_t START_RUN_44 = 0x00097370;  // no stage ids
constexpr uint32_t ENTER_SECTION_50 = 0x00097474;
constexpr uint32_t ENTER_SECTION_45 = 0x0009757C;
constexpr uint32_t ENTER_SECTION_46 = 0x00097634;
constexpr uint32_t ENTER_SECTION_47 = 0x00097684;
constexpr uint32_t ENTER_SECTION_48 = 0x0009774C;
constexpr uint32_t ENTER_SECTION_49 = 0x000977FC;
constexpr uint32_t RUN_RECORDS_COMMAND = 0x000978AC;  // unless the records script already runs

// ---- screen exits and step queries ----
constexpr uint32_t SCREEN0_EXIT = 0x00097900;         // a1 = key, a2 = level index
constexpr uint32_t SCREEN5_EXIT = 0x00097A10;         // a1, a2, a3 = the screen's three values
constexpr uint32_t SCREEN3_EXIT = 0x00097A94;         // a1, a2 = picks, a3, t0 = variants
constexpr uint32_t SCREEN1_EXIT = 0x00097B64;         // a1 = the chosen row's value
constexpr uint32_t STEP_LEVEL_VALUE = 0x00097BC8;     // v0 = the current record's word for the level slot
constexpr uint32_t STEP_RESOURCE_KEY = 0x00097C54;    // v0 = the record key of the current step's resources
constexpr uint32_t STEP_PLAYER_KEY = 0x00097D7C;      // v0 = the key of the current step's player slot
constexpr uint32_t SET_STAGE_PARAMS = 0x00097DCC;     // a1, a2, a3, t0 = the four 16-bit parameters

// ---- sound cues ----
constexpr uint32_t PICK_MAP_0 = 0x00097E00;  // a1 = number within the group: stores the game-wide pick
constexpr uint32_t PICK_MAP_1 = 0x00097EFC;
constexpr uint32_t PICK_MAP_2 = 0x00097FA8;
constexpr uint32_t PICK_MAP_3 = 0x00098064;
constexpr uint32_t PICK_MAP_4 = 0x00098130;
constexpr uint32_t PICK_MAP_5 = 0x00098204;
constexpr uint32_t PICK_MAP_6 = 0x000982C8;
constexpr uint32_t PICK_MAP_7 = 0x0009837C;
constexpr uint32_t PLAY_CUE_1001 = 0x000985C0;
constexpr uint32_t PLAY_CUE_1163 = 0x000985E4;
constexpr uint32_t PLAY_CUE_1002 = 0x0009862C;
constexpr uint32_t PLAY_CUE_1013 = 0x00098650;
constexpr uint32_t PLAY_CUE_1003 = 0x00098674;
constexpr uint32_t PLAY_CUE_1004 = 0x00098698;
constexpr uint32_t PLAY_CUE_1005 = 0x000986BC;
constexpr uint32_t PLAY_CUE_1006 = 0x000986E0;
constexpr uint32_t PLAY_CUE_1008 = 0x00098704;

// ---- the flow dispatcher ----
constexpr uint32_t DISPATCH = 0x0009945C;             // a1 = exit code, a2 = argument: acts on the top state
constexpr uint32_t CONTINUE_FROM_SCENE = 0x0009B7C8;  // goes on by the scene the game came from
constexpr uint32_t START_TOPIC_SCRIPT = 0x0009BA50;   // v0 = 1 when the top state's topic script started

// ---- the records other directories read and write ----

namespace flow_controller {
constexpr uint32_t FLAGS = 0; // u32
constexpr uint32_t BIT_LINKED = 4;
constexpr uint32_t STACK = 4; // u32
constexpr uint32_t STEP_SIZE = 0x24;
constexpr uint32_t FOLLOW = 0x40; // u32
constexpr uint32_t COUNT = 0x44; // s32
constexpr uint32_t PLAY_MODE = 0x50; // u32
constexpr uint32_t STAGE_COUNT = 0x54; // s32
constexpr uint32_t STEPS = 0x58;
constexpr uint32_t LAYER = 0x110; // u8
constexpr uint32_t STEP_SCORES = 0x114;
} // namespace flow_controller

namespace globals {
constexpr uint32_t FLOW_CONTROLLER = 0x187E4C;
constexpr uint32_t PLAY_MODE = 0x187E9C; // u32
constexpr uint32_t FLOW_CHOSEN_ID = 0x187F4C;
constexpr uint32_t FLOW_LIST_DELTA = 0x187F58;
constexpr uint32_t FLOW_LAYER = 0x187F5C;
} // namespace globals

} // namespace flow
