// The multiplayer scene view's entries that the other directories call:
// the map menu's build step and the record board.
#pragma once

#include <cstdint>

namespace multiplayer_view {

constexpr uint32_t MENU_BUILD_STEP = 0x000A57C0;  // a0 = MapMenu; v0 = 1 when built and nothing loads

// The record board.
constexpr uint32_t BOARD_CONSTRUCT = 0x000A5E7C;          // a0 = object; v0 = a0
constexpr uint32_t BOARD_RELEASE = 0x000A5F10;            // a0 = board: closes its file requests
constexpr uint32_t BOARD_DELETE = 0x000A5FA0;             // a0 = board or 0, a1 = flags (bit 0: free it)
constexpr uint32_t BOARD_FILL = 0x000A6434;               // a0 = board, a1 = progress record (s16,
                                                          // negative: the database record); v0 = 0
constexpr uint32_t BOARD_REBUILD = 0x000A69D8;            // a0 = board, a1 = UiLayerManager
constexpr uint32_t BOARD_ITEM_FACING = 0x000A6B7C;        // a0 = board, a1 = item; v0 = the x correction
constexpr uint32_t BOARD_ITEM_FACING_LARGE = 0x000A6C10;  // as BOARD_ITEM_FACING, the large figure
constexpr uint32_t BOARD_POSITION_ELEMENTS = 0x000A6CA4;  // a0 = board, a1 = &scroll position

// Item drawers: a0 = board, a1 = variant.
constexpr uint32_t BOARD_DRAW_ITEM18 = 0x000A70A8;
constexpr uint32_t BOARD_DRAW_ITEM19 = 0x000A7184;
constexpr uint32_t BOARD_DRAW_ITEM20 = 0x000A71F4;
constexpr uint32_t BOARD_DRAW_ITEM21 = 0x000A7258;
constexpr uint32_t BOARD_DRAW_ITEM22 = 0x000A72BC;
constexpr uint32_t BOARD_DRAW_ITEM24 = 0x000A7320;

constexpr uint32_t BOARD_ACTIVATE_ZONE = 0x000A73F4;   // a0 = board, a1 = &position, a2 = &facing, a3 = facing index;
                                                       // v0 = the case that ran or 0
constexpr uint32_t BOARD_LOAD_STEP = 0x000A7A1C;       // a0 = board
constexpr uint32_t BOARD_ID_LISTED = 0x000A8678;       // a1 = id; v0 = 1 for the six listed ids
constexpr uint32_t BOARD_RESOURCE_SETUP = 0x000A86F8;  // a0 = board, a1 = first layer, a2 = s16 value
constexpr uint32_t BOARD_VIEW_STEP = 0x000A8E18;       // a0 = board: one frame

} // namespace multiplayer_view
