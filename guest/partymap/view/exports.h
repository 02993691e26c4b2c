// The party map view's entries that the other directories call: the party
// queries, the map background and the map object with its tile window,
// movement, camera and tile events.
#pragma once

#include <cstdint>

namespace partymap_view {

// Queries on the party controller.
constexpr uint32_t PARTY_AT_REST = 0x0009E964;   // a0 = controller; v0 = 1 at rest on an ordinary tile
constexpr uint32_t PARTY_ON_EVENT = 0x0009EA30;  // a0 = controller; v0 = 1 on a tile with an active event

// The map background.
constexpr uint32_t BACKGROUND_CONSTRUCT = 0x0009EAC8;    // a0 = record; v0 = a0
constexpr uint32_t BACKGROUND_RELEASE = 0x0009EAF8;      // a0 = record
constexpr uint32_t BACKGROUND_DELETE = 0x0009EB38;       // a0 = record or 0, a1 = flags (bit 0: free it)
constexpr uint32_t BACKGROUND_SELECT = 0x0009EB88;       // a0 = record, a1 = background id, a2 = package hash
constexpr uint32_t BACKGROUND_SCROLL_STEP = 0x0009EBD4;  // a0 = record: one frame of scrolling
constexpr uint32_t BACKGROUND_BUNDLE_STEP = 0x0009EC94;  // a0 = record: the bundle's update
constexpr uint32_t BACKGROUND_DRAW = 0x0009ECB0;         // a0 = record
constexpr uint32_t BACKGROUND_LOAD_STEP = 0x0009ECD8;    // a0 = record; v0 = 1 once the picture is ready
constexpr uint32_t BACKGROUND_OFFSET = 0x0009EEE4;       // a0 = record, a1 = &view position (f32 x, y)
constexpr uint32_t BACKGROUND_PLACE = 0x0009F008;        // a0 = record, a1 = &map size, a2 = &view position

// The map object.
constexpr uint32_t MAP_CONSTRUCT = 0x0009F098;        // a0 = 10292 bytes; v0 = a0
constexpr uint32_t MAP_DELETE = 0x0009F1B4;           // a0 = map object or 0, a1 = flags (bit 0: free it)
constexpr uint32_t MAP_LOAD = 0x0009F224;             // a0 = map object, a1 = map number, a2 = &start,
                                                      // a3 = archive hash, t0 = avatar
constexpr uint32_t MAP_SCROLL_PENDING = 0x0009F4D8;   // a0 = map object; v0 = 1 while a move is pending
constexpr uint32_t PARTY_STEP_OPEN = 0x000A04B4;      // a0 = map object, a1 = dx, a2 = dy; v0 = 1 when the step is open
constexpr uint32_t PARTY_MOVEMENT_STEP = 0x000A0F18;  // a0 = map object, a1 = trigger byte, a2 = &pose word or 0
constexpr uint32_t MAP_UPDATE = 0x000A10E0;           // a0 = map object
constexpr uint32_t MAP_DRAW = 0x000A1178;             // a0 = map object
constexpr uint32_t WINDOW_RELEASE = 0x000A1238;       // a0 = map object: releases every window cell
constexpr uint32_t MAP_BUILD_STEP = 0x000A12A0;       // a0 = map object; v0 = 1 once built
constexpr uint32_t CAMERA_MOVE = 0x000A1554;          // a0 = map object: the whole view rebuilt at the party
constexpr uint32_t CAMERA_FOLLOW = 0x000A16D4;        // a0 = map object, a1 = &the party's new position
constexpr uint32_t MAP_PAN = 0x000A1A00;              // a0 = map object, a1 = &(dx, dy) in tiles
constexpr uint32_t GATE_REVEAL = 0x000A1AB8;          // a0 = map object
constexpr uint32_t TILE_EVENT_TRIGGER = 0x000A1BD8;   // a0 = map object, a1 = &result, a2/a3 = dx/dy;
                                                      // v0 = 1 when the party may enter
constexpr uint32_t TILE_EVENT_ACTIVATE = 0x000A1EA0;  // a0 = map object, a1 = &result
constexpr uint32_t APPLY_CELL_CHANGE = 0x000A2020;    // a0 = map object, a1 = column, a2 = row,
                                                      // a3 = new code, t0 = old code

// ---- the records other directories read and write ----

namespace grid_record {
constexpr uint32_t WIDTH = 4; // u16
constexpr uint32_t HEIGHT = 6; // u16
constexpr uint32_t CELLS = 8;
constexpr uint32_t MAX_CELLS = 0x1000;
} // namespace grid_record

namespace map_background {
constexpr uint32_t DX = 0x18;
constexpr uint32_t DY = 0x1C;
constexpr uint32_t SPRITE = 0x28;
constexpr uint32_t SIZE = 0x34;
} // namespace map_background

namespace map_grid {
constexpr uint32_t WIDTH = 4; // u16
constexpr uint32_t HEIGHT = 6; // u16
constexpr uint32_t CELLS = 8;
constexpr uint32_t MAX_CELLS = 0x1000;
constexpr uint32_t SIZE = 0x4008;
} // namespace map_grid

namespace map_object {
constexpr uint32_t GRID = 0; // u32
constexpr uint32_t FLAG_FACING = 2;
constexpr uint32_t EVENT_TABLE = 4; // u32
constexpr uint32_t FLAG_STEP = 4;
constexpr uint32_t SLOT_COUNT = 0x50;
constexpr uint32_t FLAG_INPUT = 0x80;
constexpr uint32_t SLOTS = 0x9C8;
constexpr uint32_t FLAGS = 0x27C8;
constexpr uint32_t AVATAR = 0x27DC;
constexpr uint32_t CAM_X = 0x27E8; // f32
constexpr uint32_t CAM_Y = 0x27EC;
constexpr uint32_t OBJ_OFF_X = 0x27F0;
constexpr uint32_t OBJ_OFF_Y = 0x27F4;
constexpr uint32_t SCROLL_X = 0x27F8;
constexpr uint32_t SCROLL_Y = 0x27FC;
constexpr uint32_t ORG_X = 0x2800; // f32
constexpr uint32_t ORG_Y = 0x2804;
constexpr uint32_t WIN_X = 0x2808;
constexpr uint32_t WIN_Y = 0x280C;
constexpr uint32_t REPORT_MAP = 0x281C;
constexpr uint32_t REPORT_X = 0x2820;
constexpr uint32_t REPORT_Y = 0x2824;
constexpr uint32_t REPORT_A = 0x2828;
constexpr uint32_t REPORT_B = 0x282A;
constexpr uint32_t MAP_NUMBER = 0x282C; // u8
constexpr uint32_t SIZE = 0x2834;
} // namespace map_object

} // namespace partymap_view
