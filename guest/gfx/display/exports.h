// The display objects' entries that the other directories call.
#pragma once

#include <cstdint>

namespace gfx_display {

constexpr uint32_t DESTROY_BUNDLE_LEVEL = 0x000645B0;  // a0 = bundle or 0, a1 = flags: the display-list destructor level
constexpr uint32_t UPDATE_OBJECT = 0x000653EC;  // a0 = bundle, a1 = object, a2 = parent or 0: matrix, rectangle, children
constexpr uint32_t STEP_OBJECT = 0x00065A4C;  // a0 = bundle, a1 = object
constexpr uint32_t STEP_LIST = 0x00065C08;  // a0 = bundle
constexpr uint32_t BUILD_ELEMENT_QUAD = 0x00065C50;  // a1 = child element, a2 = draw record, a3 t0 = offsets; v0 = 1 visible
constexpr uint32_t DRAW_LIST = 0x000662FC;  // a0 = bundle
constexpr uint32_t FIND_CHILD_BY_LABEL = 0x000663D4;  // a1 = object, a2 = label, a3 = options; v0 = child element or 0
constexpr uint32_t FIND_CHILD_BY_PATH = 0x000664E4;  // a1 = object, a2 = labels ended by a negative one; v0 = child or 0
constexpr uint32_t FIND_CHILD_BY_PART = 0x000665DC;  // a1 = object, a2 = part index; v0 = direct child or 0
constexpr uint32_t CHILD_POSITION = 0x00066614;  // a1 = child element, a2 = position record; v0 = 2 or 1
constexpr uint32_t LABELLED_CHILD_POSITION = 0x000666B8;  // a1 = object, a2 = label, a3 = position record, t0 = options; v0 = -1 none
constexpr uint32_t PART_FRAME_RANGE = 0x00066750;  // a1 = object, a2 = part index, a3 = first and last frame (s16)
constexpr uint32_t SET_WHOLE_RANGE = 0x0006677C;  // a1 = object: the whole animation
constexpr uint32_t SET_FRAME_RANGE = 0x000667B4;  // a1 = object, a2 = first frame, a3 = last frame
constexpr uint32_t PART_INDEX_OF_LABEL = 0x000667F4;  // a1 = object, a2 = label; v0 = part index or -1
constexpr uint32_t PLAY_LABELLED_PART = 0x0006681C;  // a1 = object, a2 = label
constexpr uint32_t SHOW_PART = 0x000668BC;  // a1 = object, a2 = part index
constexpr uint32_t SHOW_LABELLED_PART = 0x0006693C;  // a1 = object, a2 = label
constexpr uint32_t UNLINK_OBJECT = 0x00067B60;  // a0 = bundle, a1 = object or 0; v0 = its former successor
constexpr uint32_t CLEAR_LIST = 0x00067BB4;  // a0 = bundle
constexpr uint32_t CREATE_SCALED_OBJECT = 0x00067D28;  // a0 = bundle, a1 = old or 0, a2 = animation, a3 t0 = scales, t1 = layer
constexpr uint32_t CREATE_OBJECT = 0x00067FD8;  // a0 = bundle, a1 = old object or 0, a2 = animation, a3 = layer; v0 = object
constexpr uint32_t SET_PRIORITY = 0x00068098;  // a0 = bundle, a1 = object, a2 = new sort layer
constexpr uint32_t SET_RECT_MODE = 0x00068190;  // a0 = bundle, a1 = object, a2 = mode
constexpr uint32_t SET_BUNDLE_RECT = 0x000681F4;  // a0 = bundle, a1 = mode, a2 = x, a3 = y, t0 = width, t1 = height
constexpr uint32_t SET_OBJECT_RECT = 0x0006827C;  // a1 = object, a2 = x, a3 = y, t0 = width, t1 = height
constexpr uint32_t SET_SOUND_HOOK = 0x00068478;  // a1 = guest function

// ---- the records other directories read and write ----

namespace child_element {
constexpr uint32_t MATRIX = 0; // f32
constexpr uint32_t FLAG_HIDDEN = 2;
constexpr uint32_t MATRIX_SCALE_Y = 0x14; // f32
constexpr uint32_t COLOUR = 0x70; // u32
constexpr uint32_t CORNERS = 0x76; // s16
constexpr uint32_t CORNER0_Y = 0x78; // s16
constexpr uint32_t CORNER2_X = 0x7E; // s16
constexpr uint32_t CORNER2_Y = 0x80; // s16
constexpr uint32_t LINK = 0xDC; // u32
constexpr uint32_t FLAGS = 0xE4; // u16
constexpr uint32_t RECORD = 0xF0; // u32
constexpr uint32_t PART = 0x126; // s16
constexpr uint32_t LAYER = 0x12C; // s32
constexpr uint32_t NESTED = 0x130; // u32
constexpr uint32_t KIND = 0x134; // u8
constexpr uint32_t HANDLER = 0x138; // u32
constexpr uint32_t SPRITE = 0x140; // u32
constexpr uint32_t IN_USE = 0x144; // u8
constexpr uint32_t BYTES = 0x150;
} // namespace child_element

namespace display_object {
constexpr uint32_t FLAG_PLAYING = 2;
constexpr uint32_t FLAG_LOOP = 8;
constexpr uint32_t FLAG_REVERSE = 0x10;
constexpr uint32_t FLAG_NO_CHILDREN = 0x20;
constexpr uint32_t MATRIX_X = 0x30; // f32
constexpr uint32_t MATRIX_Y = 0x34; // f32
constexpr uint32_t VALUE = 0x40; // u16
constexpr uint32_t ALPHA = 0x42; // u8
constexpr uint32_t OPACITY = 0x43; // u8
constexpr uint32_t DEPTH = 0x46; // u16
constexpr uint32_t WORD72 = 0x48; // u32
constexpr uint32_t RECT_MODE = 0x5C; // u8
constexpr uint32_t HEAD_BYTES = 0x70;
constexpr uint32_t PARENT = 0x70; // u32
constexpr uint32_t LINK = 0x74; // u32
constexpr uint32_t FLAGS = 0x7C; // u16
constexpr uint32_t FLAGS_HIGH = 0x7E; // u16
constexpr uint32_t ENTRY = 0x180;
constexpr uint32_t ANIM_REC = 0x184; // u32
constexpr uint32_t LAYER = 0x18C; // u32
constexpr uint32_t CHILDREN = 0x19C;
constexpr uint32_t START = 0x1AC; // s32
constexpr uint32_t END = 0x1B0; // s32
constexpr uint32_t POS = 0x1B4; // s32
constexpr uint32_t SPEED = 0x1B8; // s32
constexpr uint32_t RECT1_X = 0x1BC; // s32
constexpr uint32_t RECT1_Y = 0x1C0; // s32
constexpr uint32_t RECT1_W = 0x1C4; // s32
constexpr uint32_t RECT1_H = 0x1C8; // s32
constexpr uint32_t SCALE = 0x1D4; // f32
constexpr uint32_t SCALE_Y = 0x1D8; // f32
constexpr uint32_t ROTATION = 0x1DC; // f32
constexpr uint32_t PIVOT = 0x1E0; // s16
constexpr uint32_t PIVOT_Y = 0x1E2; // s16
constexpr uint32_t PLACE = 0x1E4; // s16
constexpr uint32_t PLACE_Y = 0x1E6; // s16
constexpr uint32_t WORD488 = 0x1E8;
constexpr uint32_t BINDING = 0x1F0; // u32
constexpr uint32_t HANDLER = 0x1F4; // u32
constexpr uint32_t CALLBACK = 0x1F8; // u32
constexpr uint32_t LT_LAYER = 0x1FC; // u8
constexpr uint32_t IN_USE = 0x1FD; // u8
constexpr uint32_t FLAG_MARK_LABELLED = 0x200;
constexpr uint32_t SIZE = 0x200;
constexpr uint32_t FLAG_NO_STEP = 0x400;
constexpr uint32_t FLAGS_NOT_STEPPED_OR_DRAWN = 0x420;
constexpr uint32_t FLAG_START_HIDDEN = 0x1000;
constexpr uint32_t FLAG_FINISHED = 0x2000;
constexpr uint32_t FLAG_OFF = 0x8000;
constexpr uint32_t FLAGS_START = 0x800B;
} // namespace display_object

namespace element_draw_record {
constexpr uint32_t TEXTURE = 6; // s16
} // namespace element_draw_record

} // namespace gfx_display
