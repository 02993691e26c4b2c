// The play-screen drawing's entries that the other directories call.
#pragma once

#include <cstdint>

namespace play_draw {

// Tempo map and back span (a0 = chart timeline).
constexpr uint32_t BAR_COUNT = 0x00071098;  // v0 = number of bar lines (s16), -1 when none
constexpr uint32_t LAST_NOTE_TIME = 0x000710D0;  // v0 = time of the chart's last note
constexpr uint32_t END_TIME = 0x000710D8;  // v0 = time of the chart's end event
constexpr uint32_t TEMPO_MAP_BUILD = 0x000710E0;
constexpr uint32_t BACK_SPAN = 0x000712D0;  // a1 = chart time ms; v0 = span ms

// The play-screen renderer (play sub-object [6]).
constexpr uint32_t RENDERER_CTOR = 0x00071854;  // a0 = renderer; v0 = a0
constexpr uint32_t RENDERER_DELETE = 0x0007185C;  // a0 = renderer or 0, a1 = flags (bit 0 frees)
constexpr uint32_t RENDERER_INIT = 0x0007188C;  // a0 = renderer
constexpr uint32_t RENDERER_RELEASE = 0x0007192C;  // a0 = renderer
constexpr uint32_t FLAG_RECORD_CLEAR = 0x000719EC;  // a1 = play flag record
constexpr uint32_t COUNT_PENDING_SET = 0x00071A10;  // a0 = renderer: pending count amount = 1
constexpr uint32_t COUNT_CLEAR = 0x00071A1C;  // a0 = renderer: clears the committed and pending counts
constexpr uint32_t FLAGS_TEST = 0x00071A28;  // a0 = object with the PlayStateRecord at +4, a1 = word, a2 = mask
constexpr uint32_t SCALED_AMOUNT = 0x00071A54;  // a0 as for FLAGS_TEST, a1 = amount; v0 = scaled amount
constexpr uint32_t MODE_PHASE_PASS_OFF = 0x00071AAC;  // a0 = renderer
constexpr uint32_t MODE_PHASE_IS_3 = 0x00071AC0;  // a0 = renderer; v0 = 0/1
constexpr uint32_t FLAG_MASK_APPLY = 0x00071AE0;  // a1 = play flag record, a2 = option id
constexpr uint32_t RENDERER_LOAD = 0x00071CE4;  // a0 = renderer
constexpr uint32_t EFFECT_RESET = 0x00071EDC;  // a0 = renderer

// Play-field placement, opacity and scale (a0 = renderer).
constexpr uint32_t SET_OFFSET_Y = 0x00072528;  // a1 = offset (s16), a2 = refresh flag
constexpr uint32_t SET_OFFSET_X = 0x000725BC;  // a1 = offset (s16), a2 = refresh flag
constexpr uint32_t LINK_PLAY_FRAME = 0x00072C78;
constexpr uint32_t SET_FRAME_OPACITY = 0x00072EF0;  // a1 = opacity (low byte)

// Character layer moves (a0 = renderer).
constexpr uint32_t CHARACTER_B_ACTION = 0x0007338C;
constexpr uint32_t CHARACTER_A_ACTION = 0x000733F0;
constexpr uint32_t CHARACTER_B_REST = 0x00073454;
constexpr uint32_t CHARACTER_A_REST = 0x000734C8;
constexpr uint32_t SET_FIELD_SCALE = 0x0007353C;  // f12 = horizontal scale, f13 = vertical scale

// Option and count queries.
constexpr uint32_t OPTION_IS_HIGH = 0x00073630;  // a1 = option id (s16); v0 = 1 when 67 or more
constexpr uint32_t OPTION_VALUE = 0x00073654;  // a1 = option id (s16), a2 = value index 0/1; v0 = value
constexpr uint32_t COUNT_SIGN = 0x000736B4;  // a0 = renderer; v0 = 1, -1 or 0
constexpr uint32_t HAS_OPTION_65 = 0x000736E4;  // a0 = renderer; v0 = 0/1

// Draw passes.
constexpr uint32_t DRAW_PASSES = 0x00074BE8;  // a0 = renderer

// ---- the records other directories read and write ----

namespace tempo_segment {
constexpr uint32_t START = 0; // s32
constexpr uint32_t BEAT_MS = 4; // s32
constexpr uint32_t TEMPO = 8; // u32
constexpr uint32_t SCROLL = 12; // f32
constexpr uint32_t SIZE = 0x10;
} // namespace tempo_segment

} // namespace play_draw
