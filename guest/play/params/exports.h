// The play parameter objects' and play sound's entries that the other directories call.
#pragma once

#include <cstdint>

namespace play_params {

// ParameterTable accessors: a0 = the theme part; v0 = the element number (s16) for the play's theme row.
constexpr uint32_t LANE_NUMBER_DIGIT_ELEMENT = 0x000886C0;  // part 1
constexpr uint32_t LANE_NUMBER_FRAME_ELEMENT = 0x000886E0;  // part 1
constexpr uint32_t GAUGE_BAR_ELEMENT = 0x00088758;  // part 0
constexpr uint32_t GAUGE_TIP_ELEMENT = 0x00088778;  // part 0, below 17 segments
constexpr uint32_t GAUGE_TIP_HIGH_ELEMENT = 0x00088798;  // part 0, 17 segments or more
constexpr uint32_t FRAME_STYLE2_ELEMENT = 0x000887B8;  // part 0
constexpr uint32_t FRAME_STYLE1_ELEMENT = 0x000887D8;  // part 0
constexpr uint32_t FRAME_STYLE0_ELEMENT = 0x000887F8;  // part 0
constexpr uint32_t FRAME_STYLE3_ELEMENT = 0x00088818;  // part 0
constexpr uint32_t LAYER0_PANEL_ELEMENT = 0x00088838;  // part 0
constexpr uint32_t PROGRESS_GAUGE_ELEMENT = 0x00088858;  // part 0
constexpr uint32_t FRAME_ANCHOR_ELEMENT = 0x00088878;  // part 0
constexpr uint32_t STATUS0_ELEMENT = 0x00088898;  // part 0
constexpr uint32_t STATUS1_ELEMENT = 0x000888B8;  // part 0
constexpr uint32_t STATUS2_ELEMENT = 0x000888D8;  // part 0
constexpr uint32_t STATUS3_ELEMENT = 0x000888F8;  // part 0
constexpr uint32_t GOAL_BANNER_ELEMENT = 0x00088918;  // part 0
constexpr uint32_t START_BANNER_ELEMENT = 0x00088938;  // part 0
constexpr uint32_t VERDICT_ACHIEVED_ELEMENT = 0x00088958;  // part 0
constexpr uint32_t VERDICT_FAILED_ELEMENT = 0x00088978;  // part 0
constexpr uint32_t COUNT_ENTRY_ELEMENT = 0x000889F8;  // part 0
constexpr uint32_t COUNT_PANEL_ELEMENT = 0x00088A18;  // part 0
constexpr uint32_t CUE_ELEMENT = 0x00088AA0;  // part 3
constexpr uint32_t RESULT2_MARK_ELEMENT = 0x00088AC0;  // part 3
constexpr uint32_t RESULT3_MARK_ELEMENT = 0x00088AE0;  // part 3
constexpr uint32_t PART_NUMBER_PRIORITY = 0x00088B58;  // part 2
constexpr uint32_t NUMBER100_DIGIT_ELEMENT = 0x00088B78;  // part 2
constexpr uint32_t NUMBER101_DIGIT_ELEMENT = 0x00088B98;  // part 2
constexpr uint32_t NUMBER102_DIGIT_ELEMENT = 0x00088BB8;  // part 2
constexpr uint32_t SECOND_PANEL_ELEMENT = 0x00088BD8;  // part 2
constexpr uint32_t MARKER_PANEL_ELEMENT = 0x00088BF8;  // part 2
constexpr uint32_t RECORD_MARK_ELEMENT = 0x00088C18;  // part 2

// The play exit menu member of the gameplay scene.
constexpr uint32_t EXIT_MENU_CTOR = 0x00088C38;  // a0 = member; v0 = a0
constexpr uint32_t EXIT_MENU_DELETE = 0x00088C84;  // a0 = member or 0, a1 = flags (bit 0 frees)
constexpr uint32_t EXIT_MENU_INIT = 0x00088CE4;  // a0 = member
constexpr uint32_t EXIT_MENU_UPDATE = 0x0008A4D8;  // a0 = member, a1 = event code

// Sound control and the background stream (a0 = the sound control object unless said).
constexpr uint32_t PLAY_HOOK = 0x0008A658;  // does nothing
constexpr uint32_t STREAM_STATE = 0x0008A67C;  // v0 = stream state byte (3 cued, 4 playing)
constexpr uint32_t STREAM_PERMIT = 0x0008A780;  // lets a cued stream begin to play
constexpr uint32_t SOUND_CONTROL_EVENT = 0x0008A96C;  // a1 = event code
constexpr uint32_t VOLUME_UPDATE = 0x0008A9E4;  // v0 = the new volume byte
constexpr uint32_t STREAM_RECUE = 0x0008AAFC;  // v0 = 0
constexpr uint32_t SONG_STREAM_START = 0x0008AB1C;  // a1 = song id, a2 = byte, a3 = stream callback, t0 = name word
constexpr uint32_t STREAM_CLOCK = 0x0008AD28;  // a2 = samples per call; v0 = 1
constexpr uint32_t PLAY_SOUND = 0x0008AE24;  // a1 = sound id
constexpr uint32_t PLAY_EVENT_SOUND = 0x0008AFA4;  // a1 = sound id, a2/a3 = two words that change nothing
constexpr uint32_t STREAM_STOP = 0x0008B02C;
constexpr uint32_t STREAM_RESTART_AT = 0x0008B04C;  // a1 = sample position
constexpr uint32_t MENU_SONG_START = 0x0008B07C;  // a1 = song id, a2 = byte; v0 = -1
constexpr uint32_t MENU_STREAM_CUE = 0x0008B1A0;  // starts the stream with cue
constexpr uint32_t STREAM_START_NOW = 0x0008B1C0;  // starts the stream without waiting for the permit

// ---- the records other directories read and write ----

namespace globals {
constexpr uint32_t SOUND_EVENTS = 0x20ADC0;
} // namespace globals

} // namespace play_params
