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

} // namespace ui_screens
