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

// ---- the records other directories read and write ----

namespace catalog_entry {
constexpr uint32_t ROW = 0; // u32
constexpr uint32_t ID = 4; // u32
constexpr uint32_t LAYER = 12; // u16
} // namespace catalog_entry

namespace globals {
constexpr uint32_t OWN_SLOT = 0x132A7D;
constexpr uint32_t ENTRIES = 0x132A80;
constexpr uint32_t PLAY_RECORD = 0x132FB0;
} // namespace globals

namespace grouped_item {
constexpr uint32_t LOOKUP = 8; // u32
} // namespace grouped_item

namespace grouped_item_table {
constexpr uint32_t USED_LIST = 0x2EE6;
} // namespace grouped_item_table

namespace item_catalog {
constexpr uint32_t LISTED = 0x400;
constexpr uint32_t FLAGGED = 0x40E;
constexpr uint32_t TOTAL = 0x41C;
} // namespace item_catalog

namespace item_list_set {
constexpr uint32_t COUNTS = 0x414;
constexpr uint32_t KIND1_COUNT = 0x416;
constexpr uint32_t COUNT_LIST2 = 0x418;
} // namespace item_list_set

namespace layered_scene {
constexpr uint32_t LISTS = 0xC104; // u32
constexpr uint32_t GROUPED = 0xC108; // u32
constexpr uint32_t CATALOG = 0xC10C; // u32
} // namespace layered_scene

namespace link_roster {
constexpr uint32_t ENTRY_SIZE = 0x14C;
constexpr uint32_t OWN_SLOT = 0x155;
constexpr uint32_t ENTRIES = 0x158;
} // namespace link_roster

namespace link_roster_entry {
constexpr uint32_t PRESENT = 0;
constexpr uint32_t SLOT = 1; // u8
constexpr uint32_t PRESENT_SHOWN = 2;
constexpr uint32_t CHAR = 4; // u32
constexpr uint32_t X = 8; // u16
constexpr uint32_t Y = 10; // u16
constexpr uint32_t SELECTION = 12; // u16
} // namespace link_roster_entry

namespace list_item {
constexpr uint32_t GROUP = 0; // u32
constexpr uint32_t RECORD = 4; // u32
} // namespace list_item

namespace list_record {
constexpr uint32_t GROUP = 0; // u32
constexpr uint32_t ID = 4; // u32
constexpr uint32_t TITLE = 0x70; // u32
constexpr uint32_t NAME_KEY = 0x74; // u32
constexpr uint32_t SIZE = 0x84;
} // namespace list_record

} // namespace scenes
