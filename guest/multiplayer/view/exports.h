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

// ---- the records other directories read and write ----

namespace board_item {
constexpr uint32_t KIND = 4; // s8
constexpr uint32_t FOOT = 5; // u8
constexpr uint32_t COLUMN = 6; // s16
constexpr uint32_t ROW = 8; // s16
constexpr uint32_t DEPTH = 10; // s16
constexpr uint32_t NAME = 12;
constexpr uint32_t SIZE = 0x8C;
} // namespace board_item

namespace record_board {
constexpr uint32_t ARENA = 0; // u16
constexpr uint32_t MANAGER = 4; // u32
constexpr uint32_t STEP = 8;
constexpr uint32_t STEP_STATE1 = 12; // u32
constexpr uint32_t STEP_STATE2 = 0x10; // u32
constexpr uint32_t ROWS = 0x18;
constexpr uint32_t MAX_ITEMS = 0x20;
constexpr uint32_t SECOND_ARG = 0x20; // s16
constexpr uint32_t COLUMNS = 0x22;
constexpr uint32_t FIRST_LAYER = 0x22; // s16
constexpr uint32_t PLACED = 0x24; // f32
constexpr uint32_t NAME_BUF_SIZE = 0x28;
constexpr uint32_t VT_PART_NAMES = 0x28; // s16
constexpr uint32_t VT_PART_NAMES_FN = 0x2C;
constexpr uint32_t SCALE_X = 0x30; // f32
constexpr uint32_t SCALE_Y = 0x34; // f32
constexpr uint32_t GRID1 = 0x3C; // s16
constexpr uint32_t ROW_BYTES = 0x44;
constexpr uint32_t ITEM_COUNT = 0x1746; // u16
constexpr uint32_t ITEMS = 0x1748;
constexpr uint32_t FILE_KEYS = 0x2954; // u32
constexpr uint32_t ROOTS = 0x2960; // u32
constexpr uint32_t HANDLES = 0x2968; // u32
constexpr uint32_t RECORD = 0x2A04;
constexpr uint32_t SWITCHES = 0x2A28; // u16
constexpr uint32_t NAME_BUF = 0x2A48;
constexpr uint32_t CLASS = 0x2A78; // u32
} // namespace record_board

} // namespace multiplayer_view
