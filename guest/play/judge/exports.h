// The judgement, scoring and play flow C entries that the other directories call.
#pragma once

#include <cstdint>

namespace play_judge {

// Linked-play players.
constexpr uint32_t SET_PLAYER_NAME_KEY = 0x00081CD8;  // a1 = player slot, a2 = id (0 = none)
constexpr uint32_t RECEIVED_ACTION = 0x00081F70;  // a0 = controller, a1 = 28-byte action block; v0 = 0 or -1
constexpr uint32_t RECEIVED_PLAYER_EVENT = 0x00082018;  // a1 = player id, a2 = event code

// Play flow C and its word block (a0 = controller).
constexpr uint32_t STANDINGS_PANEL_ROUTINE = 0x00082498;  // a pool element's routine word
constexpr uint32_t STATUS_BADGE_ROUTINE = 0x000828C0;  // a pool element's routine word
constexpr uint32_t FLOW_C_DRIVER = 0x0008353C;  // a1 = event code
constexpr uint32_t SET_MISS_FLAG = 0x00083594;
constexpr uint32_t SET_GUIDE_OBJECT = 0x000835A0;  // a1 = guide display object
constexpr uint32_t PLAY_CLEARED = 0x000835A8;  // v0 = 1 when the play ended cleared
constexpr uint32_t GUIDE_PART_EVENT = 0x0008361C;  // part-event callback of the guide display object

// Start-up, pause and cue steps (a0 = controller).
constexpr uint32_t SONG_START_STEP = 0x00083D24;  // v0 = the phase word after the step
constexpr uint32_t LINKED_START_STEP = 0x00084018;  // v0 = the phase word after the step
constexpr uint32_t PAUSE_HANDLER = 0x00084118;  // v0 = 2 after the resume path, else 0
constexpr uint32_t CUE_OBJECT_STEP = 0x00084318;

// Judgement and scoring (a0 = judge context).
constexpr uint32_t JUDGE_CONTEXT_INIT = 0x00084410;
constexpr uint32_t LANE_BYTES_CLEAR = 0x00084768;
constexpr uint32_t GAUGE_UPDATE = 0x00084874;  // a1 = delta (s16), a2 = player, a3 = grade 0..4
constexpr uint32_t COUNT_NOTE = 0x00084A30;  // a1 = player
constexpr uint32_t RECORD_MISS = 0x00084E3C;  // a1 = player
constexpr uint32_t GAUGES_RESET = 0x00084EF8;
constexpr uint32_t SCORE_RATE = 0x00084FBC;  // a1 = note total, a2/a3/t0 = grade counts, t1 = weighting; v0 = rate
constexpr uint32_t SCORE_RATES_UPDATE = 0x00085084;
constexpr uint32_t CHARGE_METER_EMPTY = 0x00085390;  // a1 = player (s16)
constexpr uint32_t KEY_EVENT = 0x000853BC;  // a1 = timed object, a2 = now, a3 = 0; v0 = result

// ---- the records other directories read and write ----

namespace player_result {
constexpr uint32_t SIZE = 0x28;
} // namespace player_result

} // namespace play_judge
