// The screen items', pictures' and screen factory's entries that the other directories call (a0 = the MenuPage).
#pragma once

#include <cstdint>

namespace ui_screens {

// Pictures.
constexpr uint32_t SELECT_PICTURE = 0x000436D8;  // a1 = entry index
constexpr uint32_t PLACE_PICTURE = 0x000437C4;

// Screen items and anchors.
constexpr uint32_t ITEM_TABLES = 0x0004386C;  // a1 = item count, a2 = anchor count
constexpr uint32_t BIND_ANCHOR = 0x00043AA4;  // a1 = anchor, a2 = part offset: v0 = the part lookup
constexpr uint32_t ATTACH_ITEM = 0x00043D60;  // a1 = item, a2 = anchor (negative detaches)
constexpr uint32_t REFRESH_ITEMS = 0x00043E2C;  // a1 = item, or negative for every item
constexpr uint32_t ITEM_TEXT_BY_KEY = 0x000443C4;  // a1 = item, a2 = kind, a3 = string key
constexpr uint32_t ITEM_TEXT_BY_STRING = 0x000443E8;  // a1 = item, a2 = kind, a3 = text
constexpr uint32_t ITEM_TEXT_BY_NUMBER = 0x00044410;  // a1 = item, a2 = kind, a3 = number, t0 = zero flag, t1 = places
constexpr uint32_t SET_ITEM_TINT = 0x000445C0;  // a1 = item, a2 = colour

// Screens.
constexpr uint32_t OPEN_SCREEN = 0x00044974;  // a1 = slot 0..12
// a1 = exit code, a2 = value: closes the screen and hands the code to the flow controller
constexpr uint32_t SCREEN_EXIT = 0x000449B8;

// ---- the records other directories read and write ----

namespace menu_screen {
constexpr uint32_t ARENA = 0; // u16
constexpr uint32_t LAYERS = 4; // u32
constexpr uint32_t STEP = 8; // u32
constexpr uint32_t VSLOT_DESTRUCTOR = 8;
constexpr uint32_t STEP_STATE1 = 12;
constexpr uint32_t STEP_COUNT = 0x10;
constexpr uint32_t STEP_COUNT1 = 0x14;
constexpr uint32_t PAGE = 0x18; // u32
constexpr uint32_t VSLOT_CLOSE = 0x18;
constexpr uint32_t SETTLE = 0x1C; // u16
constexpr uint32_t VTABLE = 0x20; // u32
constexpr uint32_t VSLOT_DRAW = 0x28;
constexpr uint32_t BASE_CLASS_TABLE = 0xF78B0;
} // namespace menu_screen

namespace screen_item {
constexpr uint32_t TEXT_KEY = 12; // u32
constexpr uint32_t RESOURCE = 0x50; // u32
constexpr uint32_t TEXT = 0x54; // u32
} // namespace screen_item

} // namespace ui_screens
