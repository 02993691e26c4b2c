// The scenes' entries that the other directories call: the scene
// constructors, the party-map and menu-hub scenes' entries, and the
// layered interface scene's item lists, grouped item table and item
// catalogue.
#pragma once

#include <cstdint>

namespace scenes {

// The scenes of the scene factory. Each constructor: a0 = the memory; v0 = a0.
constexpr uint32_t LINK_SETUP_CONSTRUCT = 0x0001DEC0;   // 0x4F0 bytes
constexpr uint32_t PARTY_MAP_CONSTRUCT = 0x0001EA24;    // 0x34 bytes
constexpr uint32_t PARTY_MAP_FLOW_STEP = 0x0001EBA8;    // a0 = scene
constexpr uint32_t STARTUP_CONSTRUCT = 0x0001F70C;      // 0x3C bytes
constexpr uint32_t MENU_HUB_CONSTRUCT = 0x00020994;     // 0xC120 bytes
constexpr uint32_t MENU_HUB_FILE_START = 0x00020E90;    // a0 = scene, a1 = row-building flag
constexpr uint32_t MENU_HUB_FILE_BUSY = 0x00020F54;     // a0 = scene; v0 = 1 while the menu file loads
constexpr uint32_t PLAY_SETUP_CONSTRUCT = 0x00020FA4;   // 0x434 bytes
constexpr uint32_t PLAY_MODULE_CONSTRUCT = 0x00027E20;  // 0x1974 bytes

// The layered scene's item lists: a0 = scene.
constexpr uint32_t ITEM_LIST_AT = 0x0002B258;        // a1 = list, a2 = cursor (wrapped); v0 = the item or 0
constexpr uint32_t ITEM_LIST_FIND_ID = 0x0002B580;   // a1 = list, a2 = item id; v0 = its position or 0
constexpr uint32_t ITEM_LIST_RESORT = 0x0002B664;    // a1 = list, a2 = cursor, a3 = order flag, t0 = column;
                                                     // v0 = the new position of the item under the cursor
constexpr uint32_t REBUILD_ITEM_LISTS = 0x0002BC54;  // releases the lists and builds them again
constexpr uint32_t FOCUS_REQUEST = 0x0002C360;       // a1 = layout selector, a2 = interface set (negative:
                                                     // none), a3 = layer choice, t0 = draw priority
constexpr uint32_t CLEAR_ITEM_MARKS = 0x0002C548;    // clears the mark flag of every listed item

// The grouped item table: a0 = scene.
constexpr uint32_t GROUPED_RELEASE = 0x0002C5F0;
constexpr uint32_t GROUPED_SORT = 0x0002C7C0;          // a1 = list, a2 = order flag, a3 = view selector
constexpr uint32_t GROUPED_FIND_KEY = 0x0002C964;      // a1 = list, a2 = column, a3 = key; v0 = its position or 0
constexpr uint32_t GROUPED_ITEM_AT = 0x0002CA74;       // a1 = list, a2 = cursor, a3 = view selector; v0 = the item
constexpr uint32_t GROUPED_FIRST_COUNT = 0x0002CC14;   // a1 = list; v0 = its first count
constexpr uint32_t GROUPED_SECOND_COUNT = 0x0002CC84;  // a1 = list; v0 = its second count

// The item catalogue: a0 = scene, a1 = group.
constexpr uint32_t CATALOG_COLUMN_SEARCH = 0x0002CDBC;     // a2 = column, a3 = value; v0 = the position or 0
constexpr uint32_t CATALOG_FIND_ID = 0x0002CF50;           // a2 = id; v0 = the entry or 0
constexpr uint32_t CATALOG_ENTRY_AT = 0x0002CFC0;          // a2 = cursor (wrapped); v0 = the entry or 0
constexpr uint32_t CATALOG_ENTRY_AT_OR_NONE = 0x0002D0B8;  // as CATALOG_ENTRY_AT, one more place for no choice

// Builds the grouped item table: v0 = the number of lists, 0 when there is one already.
constexpr uint32_t GROUPED_BUILD = 0x0002E300;

} // namespace scenes
