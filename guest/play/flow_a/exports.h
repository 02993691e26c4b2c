// Play flow A's entries that the other directories call.
#pragma once

#include <cstdint>

namespace play_flow_a {

// Parts shared by the play flows (a0 = controller).
constexpr uint32_t LOAD_SHARED_PARTS = 0x0007C9C0;
constexpr uint32_t OPEN_CHART_FILE = 0x0007CA1C;
constexpr uint32_t QUAD_SETUP = 0x0007CB90;
constexpr uint32_t POST_RESULT_WAIT_DONE = 0x0007CE40;  // v0 = 1 when the post-result wait is over
constexpr uint32_t QUAD_UPDATE = 0x0007D12C;
constexpr uint32_t QUAD_SPRITE_FREE = 0x0007D3D8;

// Flow A's driver and play restart.
constexpr uint32_t DRIVER = 0x0007D5E8;  // a0 = controller, a1 = event code
constexpr uint32_t PLAY_RESTART = 0x0007D86C;  // a0 = controller

// The PlayLink member of the gameplay scene.
constexpr uint32_t LINK_CTOR = 0x0007D8F4;  // a0 = member; v0 = a0
constexpr uint32_t LINK_DELETE = 0x0007D8FC;  // a0 = member or 0, a1 = flags (bit 0 frees)
constexpr uint32_t LINK_INIT = 0x0007D92C;  // a0 = member
constexpr uint32_t LINK_EVENT_UPDATE = 0x0007E078;  // a0 = member, a1 = event code

// ---- the records other directories read and write ----

namespace globals {
constexpr uint32_t PLAY_RECORD_SLOTS = 0x199234;
} // namespace globals

} // namespace play_flow_a
