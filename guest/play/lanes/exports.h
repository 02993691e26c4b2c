// The lanes and play input entries that the other directories call.
#pragma once

#include <cstdint>

namespace play_lanes {

// The lane input object (play sub-object [3]) and its mapping.
constexpr uint32_t INIT = 0x00075080;  // a0 = lane input
constexpr uint32_t LANE_MASK = 0x00075110;  // a1 = style; v0 = lane-enable mask
constexpr uint32_t MAP_BUTTONS = 0x0007512C;  // a1 = button word, a2 = style; v0 = lane set
constexpr uint32_t CLEAR = 0x000751D4;  // a0 = lane input
constexpr uint32_t RAISE_LANE_EVENT = 0x000751F4;  // a1 = lane, a2 = level, a3 = mode, t0 = extra
constexpr uint32_t RELEASE = 0x000752F0;  // a0 = lane input
constexpr uint32_t LANE_EFFECT = 0x00075848;  // a1 = lane; v0 = effect object or 0
constexpr uint32_t LATCH_BEST_GRADE = 0x00075864;  // a1 = side, a2 = grade
constexpr uint32_t STICK_BUTTONS = 0x00075888;  // v0 = newly active stick directions as lane buttons
constexpr uint32_t INSTALL_KEY_LAYOUTS = 0x00076218;
constexpr uint32_t FRAME_INPUT = 0x00076248;  // a0 = lane input

// The lane key guide (play sub-object [9]).
constexpr uint32_t KEY_GUIDE_LOAD = 0x00076928;  // a0 = key guide
constexpr uint32_t KEY_GUIDE_RELEASE = 0x00076A00;  // a0 = key guide
constexpr uint32_t KEY_GUIDE_UPDATE = 0x00076ACC;  // a0 = key guide
constexpr uint32_t KEY_GUIDE_SETUP = 0x00076E1C;  // a0 = key guide

// Play display elements.
constexpr uint32_t GAUGE_BAR_ROUTINE = 0x00077484;  // per-frame routine of the gauge bar element
constexpr uint32_t SIDE_REACTION_PLACE = 0x0007774C;  // a1 = object or 0, a2 = layer, a3 = side, t0 = part name
constexpr uint32_t CENTRE_INDICATOR_SPAWN = 0x00077904;  // a0 = hud, a1 = layer, a2 = condition; v0 = element or 0
constexpr uint32_t SIDE_REACTION_ROUTINE = 0x0007837C;  // per-frame routine of the side reaction element
constexpr uint32_t OPACITY_FOLLOWER_ROUTINE = 0x00078508;  // per-frame routine of the opacity follower element
constexpr uint32_t SIDE_INDICATOR_PLACE = 0x00078530;  // a1 = object or 0, a2 = layer, a3 = side, t0 = element
constexpr uint32_t SIDE_INDICATOR_ROUTINE = 0x00078910;  // per-frame routine of the side indicator element
constexpr uint32_t TEXT_SLOT_RELEASE = 0x00078C1C;  // a0 = hud, a1 = slot
constexpr uint32_t CHALLENGE_PANEL_ROUTINE = 0x00078F58;  // per-frame routine of the challenge panel element
constexpr uint32_t CHALLENGE_CAPTION_ROUTINE = 0x00079284;  // per-frame routine of the challenge caption element

// Play challenge evaluation.
constexpr uint32_t NOTES_LEFT = 0x000792AC;  // a0 = object holding the PlayStateRecord at +4; v0 = notes not yet judged
constexpr uint32_t BAD_COUNT = 0x00079380;  // a0 as for NOTES_LEFT; v0 = bad count
constexpr uint32_t SCORE_GOAL_EVALUATE = 0x000794FC;  // a0 = hud, a1 = goal id 27..36; v0 = 1, -1 or 0
constexpr uint32_t CHALLENGE_EVALUATE = 0x000796D0;  // a0 = hud, a1 = challenge id; v0 = verdict

} // namespace play_lanes
