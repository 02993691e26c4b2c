// The records every piece of play code shares: the PlayContext with its four
// regions (head, PlayConfigRecord, PlayStateRecord, tail record), the
// ChartTimeline with its ChartSummary and handler slots, the TempoSegment of
// the tempo map, the chart's PlayEvent, and the globals through which play
// code finds them. Offsets are fixed: separately written play code (and the
// front-end's gameplay test) addresses the same fields.
#pragma once

#include <cstdint>
#include "guest/data/progress/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"

// ---- globals ----------------------------------------------------------------------
inline constexpr uint32_t PLAY_CONTEXT_PTR = 0x199230;     // u32: the PlayContext, 0 = no play
inline constexpr uint32_t play_subobject_slot(uint32_t index) {
    return play_scene::globals::SUBOBJECT_TABLE + 4 * index;
}
inline constexpr uint32_t PLAY_ARENA = 0x8001;

// ---- PlayContext: 1832 bytes in four regions --------------------------------------
inline constexpr uint32_t PLAY_CONTEXT_SIZE = 1832;
inline constexpr uint32_t PC_HEAD = 0;                // head, +0..+199
inline constexpr uint32_t PC_HEAD_SIZE = 200;
inline constexpr uint32_t PC_CONFIG = 200;            // PlayConfigRecord, +200..+735
inline constexpr uint32_t PC_CONFIG_SIZE = 536;
inline constexpr uint32_t PC_STATE = 736;             // PlayStateRecord, +736..+1627
inline constexpr uint32_t PC_STATE_SIZE = 892;
inline constexpr uint32_t PC_TAIL = 1628;             // tail record, +1628..+1831
inline constexpr uint32_t PC_TAIL_SIZE = 204;

// Head fields (PlayContext offsets).
inline constexpr uint32_t PC_FLAGS = 0;               // u8: non-zero passes notes over
inline constexpr uint32_t PC_CHART = 4;               // u32: chart data (its event list)
inline constexpr uint32_t PC_SONG_STARTED = 8;        // u8: the song stream was asked to start
inline constexpr uint32_t PC_SONG_TIME = 12;          // u32: song time in ms
inline constexpr uint32_t PC_CLOCK_CURSOR = 16;       // u32: next PlayEvent of the audio clock
inline constexpr uint32_t PC_SOUND_IDS = 20;          // 12 x s32: sound id of slot k at +20 + 4k
inline constexpr uint32_t PC_TIMING_BOUNDS = 80;      // 6 x s32: timing bound b at +80 + 4b
inline constexpr uint32_t PC_LAST_TIMING_BOUND = 100;
inline constexpr uint32_t PC_BUSY_UNTIL = 104;        // 12 x u32: busy-until of slot k at +104 + 4k
inline constexpr uint32_t PC_BEAT_FLASH = 164;        // f32: beat-flash timer
inline constexpr uint32_t PC_STEP_COUNTER = 168;      // s32: step counter from a chart event
inline constexpr uint32_t PC_SPAN = 172;              // u32: ms that the next 9 beats take
inline constexpr uint32_t PC_UPDATE_CURSOR = 176;     // u32: next PlayEvent of the per-frame update
inline constexpr uint32_t PC_TEMPO = 180;             // s32: tempo (low 16 bits meaningful)
inline constexpr uint32_t PC_LATCHED = 184;           // s16: latched value
inline constexpr uint32_t PC_PENDING = 186;           // s16: pending value
inline constexpr uint32_t PC_SAMPLE_COPY = 188;       // u32: sample total after each clock step
inline constexpr uint32_t PC_STALL_SEEN = 192;        // u32: total seen by the previous stall check
inline constexpr uint32_t PC_STALL_FLAG = 196;        // u8: 1 = the stream stood still
inline constexpr uint32_t PC_RESET_FROM = 8;          // the timeline reset clears +8..+199
inline constexpr uint32_t PC_RESET_BYTES = 192;
inline constexpr uint32_t PLAY_LANE_SLOTS = 12;
inline constexpr uint32_t PLAY_TIMING_BOUNDS = 6;

// PlayConfigRecord fields (offsets from the record; PlayContext offset = PC_CONFIG + off).
inline constexpr uint32_t PCR_PARAMETER_ROW = 4;      // s32: ParameterTable row 0..18
inline constexpr uint32_t PCR_PLAY_STYLE = 8;         // u32: play style, low byte selects the lane mask
inline constexpr uint32_t PCR_CLEARED_BYTE = 16;      // u8: cleared by the PlayController update
inline constexpr uint32_t PCR_THREE_LANE_FOLD = 32;   // u8: play state 3 folds lanes 3+ onto lane mod 3
inline constexpr uint32_t PCR_OPTION_SLOTS = 34;      // 2 x {s16 kind, s16 option id}
inline constexpr uint32_t PCR_BAND_SPEED = 42;        // s16
inline constexpr uint32_t PCR_SPAWNER_BYTE = 44;      // u8
inline constexpr uint32_t PCR_MODE = 46;              // u8: 3 maps lanes through sub-object [2]
inline constexpr uint32_t PCR_SETUP_SWITCH = 60;      // u8
inline constexpr uint32_t PCR_RESET_OPTIONS = 192;    // u32
inline constexpr uint32_t PCR_LINK_WORD = 200;        // u32
inline constexpr uint32_t PCR_LANE_MODE_MAPPED = 3;

// PlayStateRecord fields (offsets from the record; PlayContext offset = PC_STATE + off).
inline constexpr uint32_t PSR_PLAY_STATE = 0;         // u8: 0 ordinary, 1/2 linked sides, 3 three-lane
inline constexpr uint32_t PSR_SUB_STATE = 1;          // u8
inline constexpr uint32_t PSR_PAUSE = 4;              // u32: non-zero = paused
inline constexpr uint32_t PSR_RUN_STATE = 8;          // u8: 0 not running, 1 running, 2 chart ended, 6 clock idle
inline constexpr uint32_t PSR_PHASE = 12;             // u32: 0 = not playing
inline constexpr uint32_t PSR_FLOW_C_STARTED = 260;   // u8
inline constexpr uint32_t PSR_NOTE_TOTAL = 264;       // u32
inline constexpr uint32_t PSR_MARKER_COUNT = 268;     // s32
inline constexpr uint32_t PSR_MODE_GAUGE = 272;       // s32
inline constexpr uint32_t PSR_RESULTS = 280;          // +280..+308
inline constexpr uint32_t PSR_GRADE_COUNTS = 436;     // s16 at +436 + 8g, g = 0..4
inline constexpr uint32_t PSR_BADGE_SWITCHES = 536;   // u8 +536, +540
inline constexpr uint32_t PSR_COOL_DOWN = 548;        // 12 x s16: cool-down of slot k at +548 + 2k
inline constexpr uint32_t PSR_EFFECT_LIST = 572;      // {s16 count, u32 first, u32 last}
inline constexpr uint32_t PSR_FIELD_SCALE = 584;      // f32 x, f32 y
inline constexpr uint32_t PSR_FIELD_OFFSET = 592;     // s16 x, s16 y
inline constexpr uint32_t PSR_FRAME_OPACITY = 596;    // u32
inline constexpr uint32_t PSR_FLAG_PRESETS = 600;     // 2 x PlayFlagRecord (+600, +616)
inline constexpr uint32_t PSR_FLAG_RECORD = 632;      // live PlayFlagRecord
inline constexpr uint32_t PSR_FLAG_WORDS = 636;       // +636 + 4k: words tested by PlayFlags_Test
inline constexpr uint32_t PSR_TIME_MS = 680;          // u32: song time in ms
inline constexpr uint32_t PSR_TIME_FRAMES = 684;      // u32: song time in 60 Hz frames
inline constexpr uint32_t PSR_TIME_UNITS = 688;       // u32: song time in 1/1920 s
inline constexpr uint32_t PSR_END_TIME = 692;         // u32: time of the chart's end event
inline constexpr uint32_t PSR_SAVED_CHART = 696;      // u32: copy of PC_CHART
inline constexpr uint32_t PSR_SCALED_FIELD = 722;     // s16, s16, f32, s16 (+722..+732)
inline constexpr uint32_t PSR_FRAME_ROOT = 744;       // u32
inline constexpr uint32_t PSR_FIELD_OBJECTS = 748;    // 5 x u32: anchor, linked, second linked, scaled, further
inline constexpr uint32_t PSR_PART_OBJECTS = 820;     // 5 x u32
inline constexpr uint32_t PSR_CHARACTERS = 852;       // 2 x u32
inline constexpr uint32_t PSR_NOTES_HANDED = 868;     // u32
inline constexpr uint32_t PSR_SECTION_MODE = 880;     // u32: 1 = section mode
inline constexpr uint8_t PLAY_STATE_THREE_LANE = 3;
inline constexpr uint8_t RUN_STATE_STOPPED = 0;
inline constexpr uint8_t RUN_STATE_RUNNING = 1;
inline constexpr uint8_t RUN_STATE_ENDED = 2;
inline constexpr uint8_t RUN_STATE_CLOCK_IDLE = 6;

// Tail record fields (offsets from the record; PlayContext offset = PC_TAIL + off).
inline constexpr uint32_t PTR_LINK_EXCHANGE = 0;      // +0..+195
inline constexpr uint32_t PTR_LINK_EXCHANGE_SIZE = 196;
inline constexpr uint32_t PTR_LINK_WORD_A = 196;
inline constexpr uint32_t PTR_LINK_WORD_B = 200;

// ---- ChartTimeline: 268 bytes (play sub-object [1]) ---------------------------------
inline constexpr uint32_t CHART_TIMELINE_SIZE = 268;
// ChartSummary: the first 116 bytes.
inline constexpr uint32_t CS_EVENTS = 0;              // u32: the event list, 0 = no chart
inline constexpr uint32_t CS_LAST_TIME = 4;           // u32: time of the event visited last
inline constexpr uint32_t CS_END_TIME = 8;            // u32: time of the end event
inline constexpr uint32_t CS_SONG_START = 12;         // u32: time of the last kind-3 event
inline constexpr uint32_t CS_START_TEMPO = 16;        // u16: first non-zero tempo value
inline constexpr uint32_t CS_MAX_VALUE = 18;          // s16: largest kind-2/kind-7 value
inline constexpr uint32_t CS_MARKERS_AT_LAST_NOTE = 20; // u32
inline constexpr uint32_t CS_LAST_NOTE_TIME = 24;     // u32
inline constexpr uint32_t CS_NOTES = 28;              // u32: kind-1 count
inline constexpr uint32_t CS_KIND2 = 32;
inline constexpr uint32_t CS_KIND3 = 36;
inline constexpr uint32_t CS_TEMPO_EVENTS = 40;       // kind 4
inline constexpr uint32_t CS_KIND5 = 44;
inline constexpr uint32_t CS_END_EVENTS = 48;         // kind 6
inline constexpr uint32_t CS_KIND7 = 52;
inline constexpr uint32_t CS_KIND8 = 56;
inline constexpr uint32_t CS_MARKERS = 60;            // kind 10
inline constexpr uint32_t CS_BEAT_FLASHES = 64;       // kind 11
inline constexpr uint32_t CS_LANE_NOTES = 68;         // u32[12]: lane n at +68 + 4n
inline constexpr uint32_t CHART_SUMMARY_SIZE = 116;
// Timeline fields.
inline constexpr uint32_t CT_SEGMENT_COUNT = 116;     // u32: TempoSegment records
inline constexpr uint32_t CT_TEMPO_MAP = 120;         // u32: the TempoSegment array, 0 = none
inline constexpr uint32_t CT_SAMPLE_TOTAL = 124;      // u32: running sample total
inline constexpr uint32_t CT_SECTION_APPLIED = 128;   // u32: 1 once the section start set the total
inline constexpr uint32_t CT_SECTION_END_ARMED = 132; // u32: 1 enables the section-end test
inline constexpr uint32_t CT_PARTNER_PENDING = 136;   // u32: per-frame update's pending-partner flag
inline constexpr uint32_t CT_HANDLERS = 140;          // 16 x 8 bytes: slot k at +140 + 8k
inline constexpr uint32_t CT_HANDLER_SLOTS = 16;
inline constexpr uint32_t CT_HANDLER_SIZE = 8;
inline constexpr uint32_t ct_handler(uint32_t kind) { return CT_HANDLERS + CT_HANDLER_SIZE * kind; }
// A handler slot: a member-function pointer.
inline constexpr uint32_t MFP_ADJUST = 0;             // s16: this-adjustment
inline constexpr uint32_t MFP_VINDEX = 2;             // s16: virtual index, 0 = direct
inline constexpr uint32_t MFP_TARGET = 4;             // u32: function, or offset of the vtable pointer

// ---- TempoSegment: 16 bytes -------------------------------------------------------------

// ---- PlayEvent: 8 bytes, in time order, ended by kind 6 -----------------------------------
inline constexpr uint32_t PE_TIME = 0;                // u32: ms from the start of the chart
inline constexpr uint32_t PE_LANE = 4;                // u8
inline constexpr uint32_t PE_KIND = 5;                // u8
inline constexpr uint32_t PE_VALUE = 6;               // u16
inline constexpr uint32_t PLAY_EVENT_SIZE = 8;
inline constexpr uint8_t EV_NOTE = 1;
inline constexpr uint8_t EV_SONG_START = 3;
inline constexpr uint8_t EV_TEMPO = 4;
inline constexpr uint8_t EV_END = 6;
inline constexpr uint8_t EV_PASSED_IN_SEEK = 7;
inline constexpr uint8_t EV_MARKER = 10;
inline constexpr uint8_t EV_BEAT_FLASH = 11;

// ---- the progress model's words that play code reads --------------------------------------
