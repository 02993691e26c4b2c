// The text engine's entries that the other directories call.
#pragma once

#include <cstdint>

namespace ui_text {

// Text objects (a0 = TextObject).
constexpr uint32_t DESTROY = 0x00007F48;  // a0 = text object or 0, a1 = flags: bit 0 frees it
constexpr uint32_t SET_SHOWN = 0x00007FB4;  // a1 = on: shows (nonzero) or hides every element
constexpr uint32_t UPDATE = 0x00008D1C;  // per-frame update
constexpr uint32_t SET_REVEAL_SPEED = 0x00008EEC;  // a1 = speed (s16): 0 shows everything at once
constexpr uint32_t START_REVEAL = 0x00008F70;
constexpr uint32_t REVEALING = 0x00008F94;  // v0 = 1 while a reveal is under way
constexpr uint32_t HIDE_UNTIL_SHOWN = 0x00008FA0;  // hides every element, and the updates keep them hidden
constexpr uint32_t REQUEST_ADVANCE = 0x00008FC8;
constexpr uint32_t ON_LAST_PAGE = 0x00008FEC;  // v0 = 1 when the last page is shown
constexpr uint32_t READ_BOX = 0x0000900C;  // a1 = 64-byte TextBoxRecord to fill
constexpr uint32_t APPLY = 0x00009130;  // applies the pending changes to the elements

// Attribute setters (a0 = TextObject; values behind pointers are copied).
constexpr uint32_t CENTRE_X = 0x00009410;
constexpr uint32_t CENTRE_Y = 0x00009478;
constexpr uint32_t ALIGN_RIGHT = 0x000094E0;
constexpr uint32_t SET_CLIP = 0x00009534;  // a1 = &(x, y), a2 = &(width, height)
constexpr uint32_t SET_POSITION = 0x00009578;  // a1 = &(x, y, z)
constexpr uint32_t SET_OFFSET = 0x000095B4;  // a1 = &(x, y, z)
constexpr uint32_t SET_SCALE = 0x0000961C;  // a1 = &(x, y)
constexpr uint32_t SET_COLOUR = 0x00009678;  // a1 = colour
constexpr uint32_t SET_DISPLAY_SWITCH = 0x000096A4;  // a1 = on

// Scrolling, composition.
constexpr uint32_t SCROLL_RIGHT_ALIGNED = 0x000096DC;  // a0 = TextObject: one scroll step
constexpr uint32_t SCROLL_LEFT_ALIGNED = 0x0000987C;  // a0 = TextObject: one scroll step
constexpr uint32_t SCROLL_CENTRED = 0x00009A04;  // a0 = TextObject: one scroll step
// a0 = TextObject, a1 = text or 0, a2 = TextBoxRecord, a3 = glyph scale pair: lays out page 1
constexpr uint32_t COMPOSE = 0x00009C60;

// Entered codes.
constexpr uint32_t READ_CODE = 0x0001C768;  // a0 = the game object: reads the entered code text

// ---- the records other directories read and write ----

namespace text_object {
constexpr uint32_t KEY = 0; // u32
constexpr uint32_t NEXT = 4; // u32
constexpr uint32_t FLAGS = 8; // u32
constexpr uint32_t ARENA = 12; // u16
constexpr uint32_t MEASURED_W = 0x84; // f32
constexpr uint32_t FONT = 0xA0; // u32
constexpr uint32_t SIZE = 0xB4;
} // namespace text_object

} // namespace ui_text
