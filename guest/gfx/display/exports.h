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

} // namespace gfx_display
