// Play flow B's entries that the other directories call.
#pragma once

#include <cstdint>

namespace play_flow_b {

// Player displays.
constexpr uint32_t ANCHORED_NUMBER = 0x0007E0CC;  // a0 = element or 0, a1 = anchor, a2 = slot, a3 = value; v0 = element
constexpr uint32_t EVENT_CODE_STEP = 0x0007E20C;  // a0 = slot; v0 = the pending code it consumed
constexpr uint32_t NAME_LABEL_PLACE = 0x0007E648;  // a0 = slot, a1 = x, a2 = y, a3 = depth
constexpr uint32_t NAME_LABEL_SWITCH = 0x0007E710;  // a0 = slot, a1 = on (0/1)
constexpr uint32_t STATUS_PANEL_SHOW = 0x0007E7E8;  // a0 = slot, a1 = x, a2 = y, a3 = text selector, t0 = depth
constexpr uint32_t STATUS_PANEL_DELETE = 0x0007EA50;  // a0 = slot
constexpr uint32_t STATUS_PANEL_PLACE = 0x0007EACC;  // a0 = slot, a1 = x, a2 = y, a3 = depth

// Action records (a0 = controller).
constexpr uint32_t ACTION_DURATION = 0x0007FE1C;  // a1 = side, a2 = action id; v0 = duration (s16)
constexpr uint32_t ACTION_TAKE = 0x0007FF14;  // v0 = a zeroed action record, 0 when all are in use
constexpr uint32_t ACTION_UPDATE = 0x0007FFE8;  // a1 = record, a2 = side; v0 = 1 when listed, 0 when freed
constexpr uint32_t ACTION_CHOOSE = 0x00080560;  // a1 = action id, a2 = time, a3/t0 = source/target side; v0 = 0/-1
constexpr uint32_t ACTION_LIST_REMOVE = 0x00080A5C;  // a1 = list, a2 = record

// Flow B's driver.
constexpr uint32_t DRIVER = 0x00081C80;  // a0 = controller, a1 = event code

// ---- the records other directories read and write ----

namespace globals {
constexpr uint32_t EVENT_SLOTS = 0x20AE58;
constexpr uint32_t ROWS = 0x20AE78; // u32
constexpr uint32_t RESULTS_PTR = 0x20B0EC; // u32
constexpr uint32_t LABEL_RECORDS = 0x20B100;
constexpr uint32_t PANEL_RECORDS = 0x20B250;
} // namespace globals

namespace opponent_block {
constexpr uint32_t SIZE = 0xEC;
constexpr uint32_t VALUES = 0x33A;
constexpr uint32_t SUM = 0x400;
} // namespace opponent_block

namespace play_controller_fields {
constexpr uint32_t MESSAGES = 0x194; // u32
} // namespace play_controller_fields

} // namespace play_flow_b
