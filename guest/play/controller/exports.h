// The play controller's entries that the other directories call.
#pragma once

#include <cstdint>

namespace play_controller {

// The play overlay (play sub-object [8]).
constexpr uint32_t GOAL_DISPATCH_TAIL = 0x00079780;  // jumped to inside the goal dispatch's 16-byte frame
constexpr uint32_t OVERLAY_INIT = 0x00079B80;  // a0 = overlay
constexpr uint32_t OVERLAY_RELEASE = 0x00079C7C;  // a0 = overlay
constexpr uint32_t LAYER5_FILES_FETCH = 0x00079E50;  // a0 = overlay, a1 = database record after the song query
constexpr uint32_t START_BANNER_SPAWN = 0x0007A320;  // a0 = overlay; v0 = element or 0
constexpr uint32_t LABELS_UPDATE = 0x0007A858;  // a0 = overlay

// The controller's set-up and per-frame steps (a0 = controller).
constexpr uint32_t DISPLAY_RESET = 0x0007B54C;
constexpr uint32_t SCREEN_SETUP = 0x0007B918;
constexpr uint32_t DRAW_STEP = 0x0007BA7C;
constexpr uint32_t INPUT_STEP = 0x0007BAC4;
constexpr uint32_t END_STEP = 0x0007BAF4;
constexpr uint32_t RESULT_STEP = 0x0007BBC0;  // v0 = result byte 0..3
constexpr uint32_t POST_RESULT_DONE = 0x0007BDB0;  // v0 = 1 once the post-result counter has run out
constexpr uint32_t PLAY_UPDATE = 0x0007BEE4;
constexpr uint32_t GAUGE_APPROACH_STEP = 0x0007BFA4;  // a1 = display object or 0

// Settings, record lookup and song callback.
constexpr uint32_t SETTINGS_STORE = 0x0007C03C;  // a1 = the play's id, a2 = chart index; v0 = 0
constexpr uint32_t RECORD_COLUMN_LOOKUP = 0x0007C0AC;  // a1 = key, a2 = column (s16), a3 = flag; v0 = mapped value
constexpr uint32_t SONG_CALLBACK = 0x0007C1D4;  // stream callback: a0, a1 = the two stream values

// The controller object.
constexpr uint32_t CTOR = 0x0007C200;  // a0 = controller; v0 = a0
constexpr uint32_t DELETE = 0x0007C208;  // a0 = controller or 0, a1 = flags (bit 0 frees)
constexpr uint32_t INIT = 0x0007C238;  // a0 = controller

// ---- the records other directories read and write ----

namespace play_controller {
constexpr uint32_t HANDLES = 0; // u32
constexpr uint32_t HANDLE_1 = 4;
constexpr uint32_t HANDLE_2 = 8;
constexpr uint32_t HANDLE_COUNT = 11;
constexpr uint32_t CONTEXT = 0xD4; // u32
constexpr uint32_t STATE = 0xD8; // u32
constexpr uint32_t SETUP = 0xDC; // u32
constexpr uint32_t TAIL = 0xE0; // u32
constexpr uint32_t RECORD_SLOTS = 0xE4; // u32
constexpr uint32_t PROGRESS = 0xE8; // u32
constexpr uint32_t SOUND_EVENTS = 0xEC; // u32
constexpr uint32_t TIMELINE = 0xF0; // u32
constexpr uint32_t LANE_ROWS = 0xF4; // u32
constexpr uint32_t POOL = 0xF8; // u32
constexpr uint32_t LANE_INPUT = 0xFC; // u32
constexpr uint32_t SCORE = 0x100; // u32
constexpr uint32_t OWNER = 0x104; // u32
constexpr uint32_t PARAMETERS = 0x108; // u32
constexpr uint32_t SOURCE_C = 0x114; // u32
constexpr uint32_t OVERLAY = 0x118; // u32
constexpr uint32_t SUB9 = 0x11C; // u32
constexpr uint32_t SUB11 = 0x124; // u32
constexpr uint32_t RENDERER = 0x128; // u32
} // namespace play_controller

} // namespace play_controller
