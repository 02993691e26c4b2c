// The party map objects' entries that the other directories call: the map
// event objects, the party avatar and the party-map menu.
#pragma once

#include <cstdint>

namespace partymap_objects {

// The map event objects and their map.
constexpr uint32_t APPLY_SELECTION_BY_KEY = 0x000A21BC;  // a0 = MapObject, a1 = key, a2 = selection (s16)
constexpr uint32_t RELOCATE_SCRIPT_EVENT = 0x000A2244;   // a0 = MapObject, a1 = key, a2 = column, a3 = row
constexpr uint32_t RESET_MAP_VIEW = 0x000A2400;          // a0 = MapObject, a1 = map number, a2 = &(x, y)
constexpr uint32_t EVENT_CONSTRUCT = 0x000A2588;         // a0 = record; v0 = a0
constexpr uint32_t EVENT_DELETE = 0x000A26E0;            // a0 = record or 0, a1 = flags (bit 0: free it)
constexpr uint32_t EVENT_SETUP = 0x000A2730;             // a0 = record, a1 = map number, a2..t1 = bundles,
                                                         // t2 = texture file
constexpr uint32_t EVENT_UPDATE_HOOK = 0x000A2754;       // a0 = record; returns at once
constexpr uint32_t EVENT_DRAW_HOOK = 0x000A275C;         // a0 = record; returns at once
constexpr uint32_t EVENT_STEP = 0x000A293C;              // a0 = record, a1/a2 = step, a3 = default code,
                                                         // t0 = pass, t1 = refuse, t2 = &step flag, t3 = &status or 0;
                                                         // v0 = the tile code
constexpr uint32_t EVENT_START = 0x000A2C18;             // a0 = record, a1 = tile code, t0 = &status or 0; v0 = a1
constexpr uint32_t EVENT_CHANGE_NUMBER = 0x000A2CB8;     // a0 = record, a1 = new number
constexpr uint32_t EVENT_LAYOUT = 0x000A3680;            // a0 = record, a1 = &lean direction (f32),
                                                         // a2 = direct layer flag
constexpr uint32_t EVENT_DISPATCH_KIND = 0x000A3A40;     // a0 = record, a1 = allow, a2 = tile code,
                                                         // a3 = pass code, t1 = &status; v0 = the tile or the pass code
constexpr uint32_t EVENT_DISPLAY_SETUP = 0x000A4540;     // a0 = record, a1 = map number, a2 = code,
                                                         // a3 = type word, t0 = parameter

// The party avatar.
constexpr uint32_t AVATAR_CONSTRUCT = 0x000A48BC;       // a0 = 196 bytes; v0 = a0
constexpr uint32_t AVATAR_SET_LAYERS = 0x000A49BC;      // a0 = avatar, a1 = UiLayerManager
constexpr uint32_t AVATAR_LOAD = 0x000A49C4;            // a0 = avatar, a1 = character, a2 = variant,
                                                        // a3 = layer, t0 = base element, t2 = bundle source
constexpr uint32_t AVATAR_DISPLAY_UPDATE = 0x000A4AFC;  // a0 = avatar: the motion and facing on show
constexpr uint32_t AVATAR_MOVING = 0x000A4C24;          // a0 = avatar; v0 = 1 while the target differs from the tile
constexpr uint32_t AVATAR_STEP_WITH_CUE = 0x000A4EEC;   // a0 = avatar, a1 = sway flag
constexpr uint32_t AVATAR_CUE_STEP = 0x000A4F58;        // a0 = avatar
constexpr uint32_t AVATAR_DRAW = 0x000A4FA8;            // a0 = avatar; returns at once
constexpr uint32_t AVATAR_UPDATE = 0x000A4FB0;          // a0 = avatar; v0 = 0 while loading; builds the figure once
constexpr uint32_t AVATAR_SINGLE_MOTION = 0x000A50F0;   // a0 = avatar; v0 = 1 while a single motion is on show
constexpr uint32_t AVATAR_SHIFT = 0x000A5114;           // a0 = avatar, a1 = &(dx, dy) in tiles, a2 = sway flag
constexpr uint32_t AVATAR_PLACE = 0x000A5168;           // a0 = avatar, a1 = &(x, y) in tiles, a2 = sway flag
constexpr uint32_t AVATAR_SELECT_MOTION = 0x000A51C0;   // a0 = avatar, a1 = animation number

// The party-map menu (MapMenu, 92 bytes).
constexpr uint32_t MENU_CONSTRUCT = 0x000A5278;    // a0 = menu; v0 = a0
constexpr uint32_t MENU_DELETE = 0x000A5308;       // a0 = menu or 0, a1 = flags (bit 0: free it)
constexpr uint32_t MENU_SETUP = 0x000A5358;        // a0 = menu, a1 = owner byte, a2 = package request key
constexpr uint32_t MENU_SET_VISIBLE = 0x000A5464;  // a0 = menu, a1 = value
constexpr uint32_t MENU_UPDATE = 0x000A546C;       // a0 = menu, a1 = allow byte
constexpr uint32_t MENU_STEP = 0x000A5768;         // a0 = menu
constexpr uint32_t MENU_DRAW = 0x000A5798;         // a0 = menu; draws only while visible

// ---- the records other directories read and write ----

namespace map_event_object {
constexpr uint32_t POS_X = 0; // f32
constexpr uint32_t POS_Y = 4; // f32
constexpr uint32_t MAP = 8; // u8
constexpr uint32_t SAVED_PARAM = 0x10; // u16
constexpr uint32_t SAVED_GROUP = 0x12; // u16
constexpr uint32_t ANCHOR = 0x18; // u32
constexpr uint32_t FLAGS = 0x58; // u32
constexpr uint32_t IN_USE = 0x5C; // u8
constexpr uint32_t SIZE = 0x60;
} // namespace map_event_object

namespace map_menu {
constexpr uint32_t SHOWN = 4;
constexpr uint32_t ROOT = 8; // u32
constexpr uint32_t ROOT_IDS = 12; // u16
constexpr uint32_t FRAME_A = 0x14; // u32
constexpr uint32_t KEY_SHOWN = 0x18; // u32
constexpr uint32_t KEY_IDS = 0x1C; // u16
constexpr uint32_t FRAME_B = 0x24; // u32
constexpr uint32_t GATE_SHOWN = 0x28; // u32
constexpr uint32_t GATE_IDS = 0x2C; // u16
constexpr uint32_t FRAME_C = 0x30; // u32
constexpr uint32_t POINT_SHOWN = 0x34; // u32
constexpr uint32_t POINT_IDS = 0x38; // u16
constexpr uint32_t FLAG_40 = 0x40;
constexpr uint32_t LOAD_FLAGS = 0x44; // u32
constexpr uint32_t PACKAGE = 0x4C; // u32
constexpr uint32_t LAYERS = 0x54; // u32
constexpr uint32_t PAGE = 0x58; // u32
constexpr uint32_t SIZE = 0x5C;
} // namespace map_menu

namespace party_avatar {
constexpr uint32_t VTABLE = 0x68;
constexpr uint32_t LAYERS = 0x6C;
constexpr uint32_t FACING_X = 0x78;
constexpr uint32_t FACING_Y = 0x7C;
constexpr uint32_t SPARE = 0x8C; // float
constexpr uint32_t SPARE_Y = 0x90; // float
constexpr uint32_t TARGET_X = 0x94;
constexpr uint32_t TARGET_Y = 0x98;
constexpr uint32_t MOTION = 0xB0;
constexpr uint32_t ARRIVED = 0xC0;
constexpr uint32_t SIZE = 0xC4;
} // namespace party_avatar

} // namespace partymap_objects
