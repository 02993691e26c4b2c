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

} // namespace play_context
