// The play auxiliary objects' entries that the other directories call.
#pragma once

#include <cstdint>

namespace play_aux {

// The play picture pair (play sub-object [11]).
constexpr uint32_t PICTURE_PAIR_INIT = 0x00085A44;  // a0 = pair
constexpr uint32_t PICTURE_PAIR_LOAD = 0x00085A78;  // a0 = pair, a1/a2 = the two part-set keys (s16)
constexpr uint32_t PICTURE_PAIR_BIND = 0x00085D0C;  // a0 = pair: binds the layer-36 package records
constexpr uint32_t PICTURE_SPAWN = 0x00085F14;  // a0 = pair, a1 = picture 0 or 1; v0 = pool element or 0

// The play link handle and the linked-play messages.
constexpr uint32_t LINK_HANDLE_CTOR = 0x00085FA4;  // a0 = handle; v0 = a0
constexpr uint32_t LINK_HANDLE_DELETE = 0x00085FAC;  // a0 = handle or 0, a1 = flags (bit 0 frees)
constexpr uint32_t LINK_HANDLE_INIT = 0x00085FDC;  // a0 = handle
constexpr uint32_t LINK_EXCHANGE_RESET = 0x00085FEC;  // a0 = handle: clears and seeds the exchange record
constexpr uint32_t LINK_SEND_ALL = 0x000862C0;  // a0 = handle, a1 = type, a2..t2 = five words; v0 = 0
constexpr uint32_t LINK_SEND_TO_PLAYER = 0x00086334;  // a1 = player id, a2 = type, a3 = block, t0 = bytes (<= 32)
constexpr uint32_t LINK_SEND_HOST = 0x00086434;  // a0 = handle, a1 = type, a2..t1 = four words; v0 = 0
constexpr uint32_t LINK_INSTALL_RECEIVE = 0x000864A0;  // a0 = handle

// Number displays.
constexpr uint32_t NUMBER_DISPLAY_BUILD = 0x000864B4;  // nine arguments; v0 = the display, 0 when the pool is full
constexpr uint32_t BAD_COUNT_BUILD = 0x00086A80;  // the bad-count member of the display reset
constexpr uint32_t GRADE2_COUNT_BUILD = 0x00086C5C;
constexpr uint32_t GRADE3_COUNT_BUILD = 0x00086E38;
constexpr uint32_t GRADE4_COUNT_BUILD = 0x00087014;
constexpr uint32_t NUMBER100_BUILD = 0x000871F0;  // the result number
constexpr uint32_t NUMBER101_BUILD = 0x000873F8;  // the count number
constexpr uint32_t NUMBER102_BUILD = 0x000875F8;  // the tempo number
constexpr uint32_t NUMBER_CONTEXT_INIT = 0x000878FC;  // a0 = number context
constexpr uint32_t LANE_NUMBER_SPAWN = 0x0008795C;  // a0 = context, a1 = value, a2/a3 = x/y, f12 = depth; v0 = display

// Lane maps and the random selector factor.
constexpr uint32_t LANE_LOOKUPS_NOP = 0x00087AD4;  // returns at once
constexpr uint32_t RANDOM_SPEED_FACTOR = 0x00087ADC;  // a1 = selector row; f0 = the random factor
constexpr uint32_t LANE_MAP_SETUP = 0x00087CF0;
constexpr uint32_t PLAYER_LANE_MAPS_RESET = 0x00087DF0;  // resets the two player lane maps once
constexpr uint32_t LANE_MAP_LOOKUP = 0x00088130;  // a1 = lane, a2 = time ms, a3 = player; v0 = mapped lane (s16)

// The play option snapshot and the selector display.
constexpr uint32_t SELECTOR_DISPLAY_UPDATE = 0x0008821C;
constexpr uint32_t OPTION_SNAPSHOT_TAKE = 0x000882A4;  // a0 = snapshot, a1 = settings: saves, then resets them
constexpr uint32_t OPTION_SNAPSHOT_RESTORE = 0x000882E8;  // a0 = snapshot, a1 = settings

// The play theme set (play sub-object [7]), its colours, layers and lane element tables.
constexpr uint32_t THEME_INIT = 0x0008830C;  // a0 = theme
constexpr uint32_t THEME_LOAD = 0x00088348;  // a0 = theme
constexpr uint32_t THEME_HIGHLIGHT_COLOUR = 0x00088384;  // a1 = theme row; v0 = colour
constexpr uint32_t THEME_COLOUR = 0x000883A4;  // a1 = theme row; v0 = colour
constexpr uint32_t THEME_TEXT_COLOUR = 0x000883F0;  // a1 = theme row, a2 = alpha; v0 = colour
constexpr uint32_t THEME_PART1_LAYER = 0x00088440;  // v0 = 1
constexpr uint32_t LANE_ELEMENT = 0x00088484;  // a0 = part 1, a1 = lane, a2 = element kind 1-6; v0 = element (s16)
constexpr uint32_t LANE_KEY_ELEMENT = 0x000885BC;  // a0 = part 1, a1 = index, a2 = player; v0 = element (s16)
constexpr uint32_t LANE_EFFECT_ELEMENT = 0x00088644;  // a0 = part 1, a1 = index, a2 = player; v0 = element (s16)
constexpr uint32_t THEME_PART0_LAYER = 0x00088714;  // v0 = 0
constexpr uint32_t THEME_PART3_LAYER = 0x00088A4C;  // v0 = 3
constexpr uint32_t THEME_PART2_LAYER = 0x00088B14;  // v0 = 2

// ---- the records other directories read and write ----

namespace play_exchange_record {
constexpr uint32_t STATE = 0; // s16
constexpr uint32_t HOST = 2; // s16
constexpr uint32_t READY_MASK = 4; // u8
constexpr uint32_t RESULTS_MASK = 5; // u8
constexpr uint32_t ANNOUNCED_MASK = 6; // u8
constexpr uint32_t ANNOUNCE_FLAG = 7; // u8
constexpr uint32_t PLAYERS = 8; // s32
constexpr uint32_t OWN_ID = 12; // s16
constexpr uint32_t COPIES = 0x10;
constexpr uint32_t RESULT_DOWN = 0xC0; // s16
constexpr uint32_t COUNT_DOWN = 0xC2; // s16
} // namespace play_exchange_record

} // namespace play_aux
