// The timed play objects' entries that the other directories call.
#pragma once

#include <cstdint>

namespace play_timed {

constexpr uint32_t FRAME_STEP = 0x0006D214;  // a0 = owner
constexpr uint32_t EVENT_ENTRY = 0x0006E1EC;  // a0 = owner, a1 = lane, a2 = song time ms, a3 = note time ms
constexpr uint32_t SPECIAL_ENTRY = 0x0006E68C;  // a1 = lane, a2 = song time, a3 = horizon (ms); v0 = 1 when spawned
constexpr uint32_t PATCH_FIGURES = 0x0006ECFC;  // a0 = owner
constexpr uint32_t PATCH_PLAYERS = 0x0006EEA4;  // a0 = owner
constexpr uint32_t CREATE_LAYER37 = 0x0006F038;
constexpr uint32_t PATCH_LAYER37 = 0x0006F080;  // a0 = owner
constexpr uint32_t MARKER_SPAWN = 0x0006F224;  // a0 = owner, a1 = play time ms, a2 = event time ms
constexpr uint32_t COPY_PASSES = 0x0006F488;  // a0 = owner: note copies, then the end-of-frame list reset

// ---- the records other directories read and write ----

namespace globals {
constexpr uint32_t LOOK_SEARCH_BYTES = 0x6C;
constexpr uint32_t LOOKS = 0xF3EF8;
constexpr uint32_t FLAG_JUDGED = 0x200000;
} // namespace globals

namespace timed_object {
constexpr uint32_t DUE = 4; // u32
constexpr uint32_t FLAGS = 12; // u32
constexpr uint32_t VARIANT = 0x3A; // u8
constexpr uint32_t KIND = 0x3B; // u8
constexpr uint32_t STATE = 0x3C; // s8
constexpr uint32_t LANE = 0x3D; // u8
constexpr uint32_t COLUMN = 0x3E; // s8
constexpr uint32_t WIDTH = 0x40; // s16
constexpr uint32_t HEIGHT = 0x42; // s16
constexpr uint32_t ZONE = 0x45; // u8
} // namespace timed_object

namespace timed_object_owner {
constexpr uint32_t CONTEXT = 0; // u32
constexpr uint32_t LEAD_INITIAL = 2;
constexpr uint32_t MAX_FIGURES = 4;
constexpr uint32_t STATE = 4; // u32
constexpr uint32_t CONFIG = 8; // u32
constexpr uint32_t PROGRESS = 12; // u32
constexpr uint32_t TIMELINE = 0x10; // u32
constexpr uint32_t COLUMN_X_BYTES = 0x12;
constexpr uint32_t FLAGS_OBJECT = 0x14; // u32
constexpr uint32_t CONTEXT2 = 0x18; // u32
constexpr uint32_t AUX = 0x1C; // u32
constexpr uint32_t FIGURE_KEYS_BYTES = 0x20;
constexpr uint32_t LANE_INPUT = 0x20; // u32
constexpr uint32_t JUDGE = 0x24; // u32
constexpr uint32_t POOL = 0x28; // u32
constexpr uint32_t LIST = 0x2C; // u32
constexpr uint32_t COLUMN_X = 0x30; // s16
constexpr uint32_t HEADER_SOURCE = 0x44; // u32
constexpr uint32_t LEAD = 0x48; // u32
constexpr uint32_t HEADER = 0x50;
constexpr uint32_t CLIP = 0xD0; // s16
constexpr uint32_t FIGURE_KEYS = 0x104; // u32
constexpr uint32_t FIGURE_COUNT = 0x124; // u32
constexpr uint32_t PLAYER_KEYS = 0x128; // u32
constexpr uint32_t SIZE = 0x140;
} // namespace timed_object_owner

} // namespace play_timed
