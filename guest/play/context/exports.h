// The play context's entries that the other directories call.
#pragma once

#include <cstdint>

namespace play_context {

// The chart timeline (play sub-object [1]).
constexpr uint32_t TIMELINE_CTOR = 0x0006F81C;  // a0 = the 268-byte object; v0 = a0
constexpr uint32_t TIMELINE_DELETE = 0x0006F9B8;  // a0 = timeline or 0, a1 = flags (bit 0 frees)
constexpr uint32_t TIMELINE_RELEASE = 0x0006F9E8;  // a0 = timeline: frees the tempo map

// The PlayContext record.
constexpr uint32_t CLEAR_HEAD = 0x0006FA24;  // clears PlayContext bytes 0..199
constexpr uint32_t CLEAR_FLAG_BIT0 = 0x0006FA60;  // clears bit 0 of the PlayContext flag byte +0
constexpr uint32_t SET_CHART = 0x0006FA7C;  // a0 = timeline, a1 = chart data
constexpr uint32_t CHART_EVENTS = 0x0006FA98;  // v0 = the chart's event list, 0 when none

// Timeline reset, play update, summary and audio clock.
constexpr uint32_t TIMELINE_RESET = 0x0006FD84;  // a0 = timeline, a1 = time selector
constexpr uint32_t TEMPO = 0x0006FF74;  // v0 = tempo (s16)
constexpr uint32_t UPDATE_CORE = 0x0006FFEC;  // a0 = timeline, a1 = song time ms, a2 = look-ahead ms
constexpr uint32_t UPDATE = 0x000705C0;  // a0 = timeline: the per-frame play update
constexpr uint32_t START_TIME = 0x000706A0;  // a0 = timeline; v0 = song-start time
constexpr uint32_t AUDIO_CLOCK_STEP = 0x000706A8;  // a0 = timeline, a1 = samples played, a2 = sample multiplier

// Play-clock support.
constexpr uint32_t STALL_CHECK = 0x00070C20;
constexpr uint32_t STALL_BIT = 0x00070CCC;  // publishes the stall bit
constexpr uint32_t LANE_SOUND = 0x00070D60;  // a1 = sound slot, a2/a3 = levels
constexpr uint32_t LAST_TIMING_BOUND = 0x00070DB4;  // v0 = the last of the six timing bounds (ms)
constexpr uint32_t BEAT_FLASH_TIMER = 0x00070DC4;  // f0 = the beat-flash timer
constexpr uint32_t BEAT_FLASH_STEP = 0x00070DD4;  // runs the beat-flash timer down by one frame

// Chart summary.
constexpr uint32_t SUMMARY_BUILD = 0x00070E30;  // a0 = timeline, a1 = event list or 0
constexpr uint32_t NOTE_TOTAL = 0x00071030;  // a0 = timeline; v0 = note total (u16)

// ---- the records other directories read and write ----

namespace chart_timeline {
constexpr uint32_t COUNTER_WORDS = 10;
constexpr uint32_t NOTES = 0x1C;
} // namespace chart_timeline

namespace globals {
constexpr uint32_t PLAY_SUBOBJECT_COUNT = 13;
constexpr uint32_t PLAY_CONTEXT_PTR = 0x199230; // u32
constexpr uint32_t PLAY_SUBOBJECT_TABLE = 0x1992D8; // u32
constexpr uint32_t TIMED_OBJECT_OWNER_SLOT = 0x1992EC; // u32
constexpr uint32_t PLAY_LANE_OBJECTS_SLOT = 0x1992F8; // u32
constexpr uint32_t PLAY_KEY_GUIDE_SLOT = 0x1992FC; // u32
constexpr uint32_t PLAY_NUMBER_CONTEXT_SLOT = 0x199300; // u32
constexpr uint32_t PLAY_CONTROLLER_PTR = 0x19930C; // u32
} // namespace globals

namespace play_config_record {
constexpr uint32_t OPTION_KIND_BOTH = 0; // s16
constexpr uint32_t ROW_SOURCE = 0; // u32
constexpr uint32_t OPTION_KIND_EMPTY = 2; // s16
constexpr uint32_t OPTION_SLOT_STRIDE = 4;
constexpr uint32_t PARAMETER_ROW = 4; // u32
constexpr uint32_t PLAY_STYLE = 8; // u32
constexpr uint32_t CLEARED_BYTE = 0x10; // u8
constexpr uint32_t PLAY_ID = 0x14; // u32
constexpr uint32_t RECORD_KEY = 0x14; // u32
constexpr uint32_t CHART_INDEX = 0x18; // u32
constexpr uint32_t RECORD_SCORE = 0x1C; // s32
constexpr uint32_t OPTION_SLOTS = 0x22; // s16
constexpr uint32_t BAND_SPEED = 0x2A; // s16
constexpr uint32_t SPAWNER_BYTE = 0x2C; // u8
constexpr uint32_t APPEARANCE = 0x2D; // u8
constexpr uint32_t OPTION_B = 0x2D; // u8
constexpr uint32_t MODE = 0x2E; // u8
constexpr uint32_t SLOT_SPEED = 0x30;
constexpr uint32_t WORD_48 = 0x30; // s16
constexpr uint32_t WORD_50 = 0x32; // s16
constexpr uint32_t SLOT_TYPE = 0x34;
constexpr uint32_t SLOT_APPEARANCE = 0x36;
constexpr uint32_t PLAYER_MODES = 0x38; // u8
constexpr uint32_t PLAYER_MAP_STRIDE = 0x3C;
constexpr uint32_t SETUP_SWITCH = 0x3C; // u8
constexpr uint32_t PLAYER_MAPS = 0x40; // u32
constexpr uint32_t PLAYER_LAYER = 0x4C;
constexpr uint32_t PLAYER_SIZE = 0x50;
constexpr uint32_t LOOKUP_KEY = 0xB8; // s16
constexpr uint32_t PARTS_ON = 0xBC; // u32
constexpr uint32_t RESET_OPTIONS = 0xC0; // u32
constexpr uint32_t ALT_KEY = 0xC4; // s16
constexpr uint32_t LINK_WORD = 0xC8; // u32
constexpr uint32_t CARRY = 0xCC; // u32
constexpr uint32_t PLAYERS = 0xD0;
constexpr uint32_t TARGET_VALUES = 0x11C;
constexpr uint32_t SLOT_IDS = 0x210; // s16
constexpr uint32_t UNIT_VALUES = 0x210;
constexpr uint32_t SIZE = 0x218;
} // namespace play_config_record

namespace play_context {
constexpr uint32_t CONFIG_PLAYER_SIZE = 0x50;
constexpr uint32_t TIMING_BOUNDS = 0x50; // s32
constexpr uint32_t TIMING_BOUND_1 = 0x54; // s32
constexpr uint32_t TIMING_BOUND_2 = 0x58; // s32
constexpr uint32_t TIMING_BOUND_3 = 0x5C; // s32
constexpr uint32_t TIMING_BOUND_4 = 0x60; // s32
constexpr uint32_t LAST_TIMING_BOUND = 0x64;
constexpr uint32_t BEAT_FLASH = 0xA4; // f32
constexpr uint32_t SPAN = 0xAC; // u32
constexpr uint32_t TEMPO = 0xB4; // s32
constexpr uint32_t PENDING = 0xBA; // s16
constexpr uint32_t CONFIG_WORD0 = 0xC8; // u32
constexpr uint32_t CONFIG_PLAY_STYLE = 0xD0;
constexpr uint32_t CONFIG_RECORD_KEY = 0xDC; // u32
constexpr uint32_t CONFIG_SELECTION_VARIANT = 0xE0; // u32
constexpr uint32_t CONFIG_ENTRY = 0xE4;
constexpr uint32_t CONFIG_OPTION_SLOTS = 0xEA;
constexpr uint32_t CONFIG_SPAWNER_BYTE = 0xF4; // u8
constexpr uint32_t CONFIG_LINK_WORD = 0x190; // u32
constexpr uint32_t CONFIG_OWN_SLOT = 0x194; // u32
constexpr uint32_t CONFIG_PLAYERS = 0x198;
constexpr uint32_t CONFIG_FLAGS436 = 0x27C;
constexpr uint32_t CONFIG_UNIT_VALUES = 0x2D8;
constexpr uint32_t STATE = 0x2E0;
constexpr uint32_t POSITIONS = 0x4D4;
constexpr uint32_t STATE_GAUGE = 0x4D4;
constexpr uint32_t H_FACTOR = 0x528; // f32
constexpr uint32_t V_FACTOR = 0x52C; // f32
constexpr uint32_t STATE_FLAG_RECORD = 0x558;
constexpr uint32_t STATE_FLAG_WORD2 = 0x564;
constexpr uint32_t JUDGEMENT_LINE_Y = 0x5B2; // s16
constexpr uint32_t STATE_SCALED_FIELD = 0x5B2; // s16
constexpr uint32_t H_REF_OBJECT = 0x5CC; // u32
constexpr uint32_t STATE_LINE_ON = 0x5D8; // u32
constexpr uint32_t V_REF_OBJECT = 0x5D8; // u32
constexpr uint32_t PICTURE_KEYS = 0x658; // s16
constexpr uint32_t TAIL = 0x65C;
constexpr uint32_t TAIL_LINK_WORD_A = 0x720;
constexpr uint32_t TAIL_LINK_WORD_B = 0x724;
constexpr uint32_t SIZE = 0x728;
} // namespace play_context

namespace play_player_record {
constexpr uint32_t FIGURE = 0; // u32
constexpr uint32_t SECOND_KEY = 0x48; // u32
} // namespace play_player_record

namespace play_state_record {
constexpr uint32_t PLAY_STATE = 0; // u8
constexpr uint32_t SUB_STATE = 1; // u8
constexpr uint32_t FLAG_BYTE = 2; // u8
constexpr uint32_t SPECIAL_BITS = 2; // u8
constexpr uint32_t PAUSE = 4; // u32
constexpr uint32_t FIELD_OBJECT_COUNT = 5;
constexpr uint32_t RUN_STATE = 8; // u8
constexpr uint32_t RUN_STATE_AUX = 9; // u8
constexpr uint32_t COOL_DOWN_COUNT = 12;
constexpr uint32_t PHASE = 12; // u32
constexpr uint32_t SHARED_MAP = 0x14;
constexpr uint32_t PLAYER_SIZE = 0x28;
constexpr uint32_t SECOND_MAP = 0x50;
constexpr uint32_t TARGET_COLUMNS = 0x50;
constexpr uint32_t FLOW_C_STARTED = 0x104; // u8
constexpr uint32_t NOTE_TOTAL = 0x108; // s32
constexpr uint32_t PLAYER_RESULTS = 0x110;
constexpr uint32_t PLAYER_SEGMENTS = 0x114; // s32
constexpr uint32_t RESULTS = 0x118; // s32
constexpr uint32_t MISS_COUNTS = 0x120; // s16
constexpr uint32_t PLAYER_GRADES = 0x120; // s16
constexpr uint32_t HIT_COUNTS = 0x126; // s16
constexpr uint32_t GOAL_RESULTS = 0x12A; // s16
constexpr uint32_t COMBO = 0x1B0; // s32
constexpr uint32_t GRADE_COUNTS = 0x1B4; // s16
constexpr uint32_t FULL_GAUGE = 0x1D0; // u8
constexpr uint32_t PLAYER_FULL = 0x1D0; // u8
constexpr uint32_t SEGMENT_X = 0x1D4; // s16
constexpr uint32_t SEGMENT_Y = 0x1D6; // s16
constexpr uint32_t KIND1_WINDOW = 0x1E0;
constexpr uint32_t SLOT_ACTIONS_ON = 0x1E0;
constexpr uint32_t GAUGE_STEPS = 0x1E4; // s32
constexpr uint32_t GAUGE = 0x1F4; // s32
constexpr uint32_t GAUGE_SHOWN = 0x204; // s32
constexpr uint32_t KIND1_LAST = 0x214;
constexpr uint32_t BADGE_SWITCHES = 0x218;
constexpr uint32_t BADGE_SWITCH2 = 0x21C;
constexpr uint32_t BADGE_SWITCH_B = 0x21C; // u8
constexpr uint32_t KIND2_NEXT = 0x220;
constexpr uint32_t COOL_DOWN = 0x224; // s16
constexpr uint32_t FIELD_SCALE = 0x248; // f32
constexpr uint32_t FIELD_SCALE_Y = 0x24C; // f32
constexpr uint32_t FIELD_OFFSET = 0x250; // s16
constexpr uint32_t FIELD_OFFSET_Y = 0x252; // s16
constexpr uint32_t FRAME_OPACITY = 0x254; // u32
constexpr uint32_t FLAG_PRESETS = 0x258;
constexpr uint32_t FLAG_PRESET_2 = 0x268;
constexpr uint32_t FLAG_RECORD = 0x278;
constexpr uint32_t FLAG_WORDS = 0x27C; // u32
constexpr uint32_t ZEROED = 0x288; // s16
constexpr uint32_t SLOT_BYTES = 0x2A0; // u8
constexpr uint32_t VARIANT_BYTES = 0x2A0;
constexpr uint32_t SLOT_NUMBERS = 0x2A4; // u8
constexpr uint32_t TIME_MS = 0x2A8; // u32
constexpr uint32_t SAVED_CHART = 0x2B8; // u32
constexpr uint32_t LABEL_ANCHOR = 0x2C0; // s16
constexpr uint32_t CAPTION_BUSY = 0x2C4; // u8
constexpr uint32_t LABEL_MODE = 0x2C4; // u32
constexpr uint32_t BANNER_FLAG = 0x2C8; // u8
constexpr uint32_t CHALLENGE_PANEL = 0x2C8;
constexpr uint32_t BEST_COMBO = 0x2CA; // s16
constexpr uint32_t BEST_COMBO16 = 0x2CA; // s16
constexpr uint32_t SCALED_FIELD = 0x2D2; // s16
constexpr uint32_t NOTE_Y_OFFSET = 0x2D4; // s16
constexpr uint32_t SCALED_DIP = 0x2D4; // s16
constexpr uint32_t SCALED_SCALE = 0x2D8; // f32
constexpr uint32_t SCALED_BASE_X = 0x2DC; // s16
constexpr uint32_t LAST_JUDGEMENT = 0x2E4;
constexpr uint32_t FRAME_ROOT = 0x2E8; // u32
constexpr uint32_t FIELD_OBJECTS = 0x2EC; // u32
constexpr uint32_t LINKED_OBJECT = 0x2F0; // u32
constexpr uint32_t FRAME_OBJECT = 0x2F4;
constexpr uint32_t LINKED2_OBJECT = 0x2F4; // u32
constexpr uint32_t LINE_OBJECT = 0x2F8;
constexpr uint32_t SCALED_OBJECT = 0x2F8; // u32
constexpr uint32_t FURTHER_OBJECT = 0x2FC; // u32
constexpr uint32_t PROGRESS_GAUGE = 0x2FC; // u32
constexpr uint32_t CUE_OBJECT = 0x308; // u32
constexpr uint32_t COUNT_PANEL = 0x30C; // u32
constexpr uint32_t COUNT_COLOURS = 0x310; // u32
constexpr uint32_t SECOND_PANEL = 0x320; // u32
constexpr uint32_t PART_OBJECTS = 0x334; // u32
constexpr uint32_t LAYER0_PANEL = 0x344; // u32
constexpr uint32_t GAUGE_ELEMENT = 0x350; // u32
constexpr uint32_t CHARACTERS = 0x354; // u32
constexpr uint32_t CHARACTER_B = 0x358; // u32
constexpr uint32_t STATUS_BUILT = 0x35C; // s16
constexpr uint32_t END_COUNTDOWN = 0x360; // s32
constexpr uint32_t NOTES_HANDED = 0x364; // u32
constexpr uint32_t RESULT = 0x368; // u8
constexpr uint32_t POST_RESULT = 0x36C; // s32
constexpr uint32_t SECTION_MODE = 0x370; // u32
constexpr uint32_t BYTE884 = 0x374; // u8
constexpr uint32_t MARKER_FLAG = 0x374; // s8
constexpr uint32_t ASSIST_ALWAYS = 0x375; // s8
constexpr uint32_t BYTE885 = 0x375; // u8
constexpr uint32_t CLEARED_SIZE = 0x378;
constexpr uint32_t CLEAR_BYTES = 0x378;
} // namespace play_state_record

} // namespace play_context
