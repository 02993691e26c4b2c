// The layer manager's and the message window's entries that the other directories call.
#pragma once

#include <cstdint>

namespace ui_layers {

// Manager set-up and release (a0 = the UiLayerManager).
constexpr uint32_t INIT = 0x0003A8E4;  // control words set, tables untouched; v0 = a0
constexpr uint32_t RELEASE = 0x0003AAD8;  // every element, then every layer released
constexpr uint32_t DESTROY = 0x0003AB04;  // a0 = manager or 0, a1 = flags: released; bit 0 frees the block
constexpr uint32_t ALLOC_TABLES = 0x0003AD84;  // a1 = layer count, a2 = element count (s16)

// Per-frame update, draw and the draw hold (a0 = the UiLayerManager).
constexpr uint32_t UPDATE = 0x0003AF34;  // per-frame update of every layer
constexpr uint32_t DRAW = 0x0003B118;  // draws every layer unless the flow key holds it
// a1 = key: nonzero holds the draw; 0 releases it and signals the flow controller
constexpr uint32_t SET_FLOW_KEY = 0x0003B190;

// Layer bundles (a0 = the UiLayerManager).
constexpr uint32_t SET_LAYER_BUNDLE = 0x0003B1BC;  // a1 = layer, a2 = another object's GraphicsBundle
// a1 = source word, a2 = layer, a3 = package name, t0 = depth base, t1 = archive selector
constexpr uint32_t LOAD_BUNDLE_FROM = 0x0003B1E4;
constexpr uint32_t LOAD_BUNDLE = 0x0003B300;  // a1 = layer, a2 = package name, a3 = depth base, t0 = archive selector
constexpr uint32_t LAYER_LOADING = 0x0003B330;  // a1 = layer: v0 = 1 while the layer's package loads
constexpr uint32_t LOADING = 0x0003B3A4;  // steps the loads; v0 = 1 while any layer loads

// Objects, focus and elements (a0 = the UiLayerManager).
// a1 = layer, a2 = part name, a3 = instance, t0 = option byte: v0 = UiObject or 0, made current
constexpr uint32_t CREATE_IN_LAYER = 0x0003B708;
// a1 = attach slot, a2 = part name, a3 = instance: v0 = UiObject anchored to the current object
constexpr uint32_t CREATE_ATTACHED = 0x0003B7A0;
// a1 = element id, a2 = animation number, a3 = loop, t0 = option: bound to the current object
constexpr uint32_t BIND_ELEMENT = 0x0003B840;
constexpr uint32_t BIND_ELEMENT_BY_INDEX = 0x0003B9EC;  // as BIND_ELEMENT, a2 = position in the part's animation list
constexpr uint32_t BIND_ELEMENT_RANGE = 0x0003BB14;  // a1 = element id, a2 = first frame, a3 = frame span, t0 = loop
constexpr uint32_t FOCUS = 0x0003BBF0;  // a1 = UiObject: its layer and the object become current
constexpr uint32_t ADOPT_PART_OBJECT = 0x0003BE18;  // a1 = part entry: v0 = UiObject of its nested DisplayObject, or 0
constexpr uint32_t ELEMENT_DISPLAY_OBJECT = 0x0003BEF4;  // a1 = element id: v0 = the element's DisplayObject
constexpr uint32_t RESTART_ELEMENT = 0x0003C048;  // a1 = element id, a2 = backwards (nonzero)
constexpr uint32_t ELEMENT_SETTLED = 0x0003C144;  // a1 = element id: v0 = 1 when finished or looping
constexpr uint32_t ELEMENT_AT_END = 0x0003C1AC;  // a1 = element id: v0 = 1 once the position reaches the end
constexpr uint32_t SET_ELEMENT_SHOWN = 0x0003C1F4;  // a1 = element id, a2 = shown (0 hides)
constexpr uint32_t ELEMENT_SHOWN = 0x0003C25C;  // a1 = element id: v0 = 1 when not hidden
// a1 = element id: v0 = 1 once the position reaches the first frame
constexpr uint32_t ELEMENT_PAST_FIRST_FRAME = 0x0003C294;
// a1 = element id: v0 = 1 once the position reaches the last frame
constexpr uint32_t ELEMENT_PAST_LAST_FRAME = 0x0003C2F4;

// The current object and part entries (a0 = the UiLayerManager).
constexpr uint32_t RESTART_CURRENT = 0x0003C354;  // a1 = loop, a2 = backwards, a3 = option 0x1000 (each nonzero = on)
constexpr uint32_t CURRENT_SETTLED = 0x0003C42C;  // v0 = 1 when finished or looping
constexpr uint32_t CURRENT_LOOPING = 0x0003C4A0;  // v0 = 1 when looping
constexpr uint32_t SET_CURRENT_PRIORITY = 0x0003C4FC;  // a1 = draw priority (u16): re-sorted in the display list
constexpr uint32_t HIDE_AND_REWIND_CURRENT = 0x0003C54C;
// a1 = id: v0 = index of id (or id | 0x180) in the part list; -1 hides the object
constexpr uint32_t CURRENT_PART_INDEX = 0x0003C630;
constexpr uint32_t SET_ATTACH_ENTRY_SHOWN = 0x0003C764;  // a1 = attach slot n, a2 = shown (0 hides the entry)
constexpr uint32_t SET_CURRENT_SHOWN = 0x0003C81C;  // a1 = shown (0 hides)
constexpr uint32_t DESTROY_OBJECT = 0x0003C88C;  // a1 = UiObject: removed from its layer and freed
constexpr uint32_t SET_CURRENT_OFFSET = 0x0003C91C;  // a1 = x, a2 = y (16 bits each)
constexpr uint32_t CURRENT_POSITION = 0x0003C950;  // a1 = two s16 to fill (pixels)
constexpr uint32_t ADD_CURRENT_OFFSET_X = 0x0003C9BC;  // a1 = dx
constexpr uint32_t SET_CURRENT_SCALE = 0x0003C9EC;  // f12 = sx, f13 = sy
constexpr uint32_t SCALE_CURRENT_X = 0x0003CA10;  // f12 = factor for the horizontal scale
constexpr uint32_t SET_CURRENT_OPACITY = 0x0003CA38;  // a1 = opacity (low 8 bits)
// a1 = entry id, a2 = mode (bit 0: the object's own entries): v0 = part entry or 0
constexpr uint32_t FIND_PART_ENTRY = 0x0003CA5C;
constexpr uint32_t OBJECT_DISPLAY_OBJECT = 0x0003CABC;  // a1 = UiObject: v0 = its DisplayObject
constexpr uint32_t OBJECT_PART_ENTRY = 0x0003CAC4;  // a1 = UiObject, a2 = entry index: v0 = part entry or 0
constexpr uint32_t OBJECT_DEPTH_BASE = 0x0003CB1C;  // a1 = UiObject: v0 = depth base of its layer's bundle
constexpr uint32_t PART_PLACEMENT = 0x0003CB4C;  // a1 = PartPlacement to fill, a2 = part entry (hidden afterwards)
constexpr uint32_t SET_LAYER_RECT = 0x0003CD18;  // a1 = x, a2 = y, a3 = width, t0 = height: the current layer's bundle
constexpr uint32_t PART_POSITION = 0x0003CD90;  // a1 = two s16 to fill, a2 = part id
// a1 = animation index, a2 = loop, a3 = backwards, t0 = option 0x1000
constexpr uint32_t RESTART_CURRENT_ANIMATION = 0x0003CE48;
constexpr uint32_t RESTART_CURRENT_ANIMATION_ID = 0x0003CF64;  // a1 = animation id (0x200 + n), a2..t0 as above
constexpr uint32_t RESTART_CURRENT_FRAME_GROUP = 0x0003CFC4;  // a1 = group g (frames 4g..4g+3), a2..t0 as above

// Pictures from files (a0 = the UiLayerManager).
// a1 = n, a2 = keys, a3 = file hashes, t0 = archive: parts of the current object
constexpr uint32_t SET_ROW_PICTURES = 0x0003D2E0;
// a1 = n, a2 = objects, a3 = keys, t0 = file hashes, t1 = archives
constexpr uint32_t SET_OBJECT_ROW_PICTURES = 0x0003D460;

// Message window (a0 = the MessageWindow).
constexpr uint32_t WINDOW_INIT = 0x0003D744;  // a0 = the 0x33A4-byte block; v0 = a0
constexpr uint32_t WINDOW_DESTROY = 0x0003D884;  // a0 = window or 0, a1 = flags: bit 0 frees the block
constexpr uint32_t WINDOW_RESET = 0x0003D9B0;  // a1 = script key: 2 layers, 61 elements, draw held, not loaded
constexpr uint32_t WINDOW_LOAD = 0x0003DA04;  // a1 = depth base of the first bundle
constexpr uint32_t WINDOW_LOADING = 0x0003DB60;  // v0 = 1 until loaded and its picture file is in
constexpr uint32_t WINDOW_OPEN = 0x0003DBC0;  // a1 = frame style 0..2
constexpr uint32_t WINDOW_OPEN_DONE = 0x0003DDFC;  // v0 = 0 while opening (state 1 or 2)
constexpr uint32_t WINDOW_CLOSE = 0x0003DE24;  // closes it, or ends a pending choice
constexpr uint32_t WINDOW_CLOSED = 0x0003DF34;  // v0 = 1 in state 0
constexpr uint32_t WINDOW_WAIT_DONE = 0x0003DF40;  // v0 = 0 in states 1 to 3

// Message window figures (a0 = the MessageWindow; slot A takes even indices, slot B odd).
constexpr uint32_t FIGURE_A_ENTER = 0x0003DFD0;  // a1 = figure record id, a2 = figure index
constexpr uint32_t FIGURE_A_LEAVE = 0x0003E0C0;  // a1 = figure index
constexpr uint32_t FIGURE_A_LOOP = 0x0003E1AC;  // a1 = figure index
constexpr uint32_t FIGURE_B_ENTER = 0x0003E298;  // a1 = figure record id, a2 = figure index
constexpr uint32_t FIGURE_B_LEAVE = 0x0003E388;  // a1 = figure index
constexpr uint32_t FIGURE_B_LOOP = 0x0003E474;  // a1 = figure index
constexpr uint32_t FIGURE_LEAVES_DONE = 0x0003E560;  // v0 = 0 while a leave request is pending
constexpr uint32_t FIGURE_ENTERS_DONE = 0x0003E5A0;  // v0 = 0 while an enter request is pending

// ---- the records other directories read and write ----

namespace choice_part {
constexpr uint32_t OBJECT = 0; // u32
constexpr uint32_t WIDTH = 4; // f32
constexpr uint32_t SHIFT = 8; // f32
constexpr uint32_t WIDENING = 12; // f32
constexpr uint32_t STRETCH = 0x10; // f32
constexpr uint32_t SHOWN = 0x14; // u16
constexpr uint32_t ROWS = 0x16; // u16
constexpr uint32_t ROW1 = 0x1A; // u16
constexpr uint32_t ROW2 = 0x1E; // u16
constexpr uint32_t SELECTOR = 0x24; // u32
constexpr uint32_t SIZE = 0x28;
} // namespace choice_part

namespace frame_style {
constexpr uint32_t FRAME = 0; // u32
constexpr uint32_t CHOICE_A = 4;
constexpr uint32_t ELEMENT = 0x54; // u16
constexpr uint32_t ELEMENT2 = 0x56; // u16
constexpr uint32_t SIZE = 0x5C;
} // namespace frame_style

namespace message_window {
constexpr uint32_t FLAG_CHOICE = 1;
constexpr uint32_t FIGURE_COUNT = 0x16;
constexpr uint32_t FIGURE_ELEMENT_BASE = 0x27;
constexpr uint32_t FLAG_UPDATED = 0x200;
constexpr uint32_t FLAGS = 0x301C; // u32
constexpr uint32_t LOAD_STEP = 0x3020; // s32
constexpr uint32_t STATE = 0x3028; // u32
constexpr uint32_t SUBSTATE = 0x302C; // u32
constexpr uint32_t LINES = 0x3038;
constexpr uint32_t LINE_ENTRIES = 0x3168; // u32
constexpr uint32_t LINE_ENTRY1 = 0x316C; // u32
constexpr uint32_t LINE_WORDS = 0x3178; // u32
constexpr uint32_t FRAME_ELEMENT = 0x3188; // u16
constexpr uint32_t NAME_OBJECT = 0x318C; // u32
constexpr uint32_t STYLES = 0x3190;
constexpr uint32_t REMEMBERED_HEIGHT = 0x32A4; // f32
constexpr uint32_t FIGURES = 0x32A8; // u32
constexpr uint32_t MARKS = 0x3358; // u16
constexpr uint32_t STYLE = 0x3384; // u32
constexpr uint32_t PREVIOUS = 0x3388; // u32
constexpr uint32_t SLOT_ELEMENT = 0x3390; // u16
constexpr uint32_t SLOT_ELEMENT_B = 0x3392; // u16
constexpr uint32_t SLOT_INDEX = 0x3394; // u16
constexpr uint32_t SLOT_INDEX_B = 0x3396; // u16
constexpr uint32_t SLOT_RECORD = 0x3398; // u16
constexpr uint32_t SLOT_RECORD_B = 0x339A; // u16
constexpr uint32_t ANSWER = 0x339C; // u32
constexpr uint32_t KEY_BASE = 0x33A0; // u32
constexpr uint32_t SIZE = 0x33A4;
} // namespace message_window

namespace part_placement {
constexpr uint32_t X = 0; // f32
constexpr uint32_t Y = 4; // f32
constexpr uint32_t DEPTH = 8; // f32
constexpr uint32_t WORDS = 8;
constexpr uint32_t SCALE_X = 12; // f32
constexpr uint32_t SCALE_Y = 0x10; // f32
constexpr uint32_t WIDTH = 0x14; // f32
constexpr uint32_t HEIGHT = 0x18; // f32
constexpr uint32_t COLOUR = 0x1C; // u32
constexpr uint32_t SIZE = 0x20;
} // namespace part_placement

namespace text_line {
constexpr uint32_t RECORD = 0; // u32
constexpr uint32_t CONTAINER = 4; // u32
constexpr uint32_t ENTRY = 8; // u32
constexpr uint32_t TEXT = 12; // u32
constexpr uint32_t X = 0x10; // f32
constexpr uint32_t WIDTH = 0x40; // f32
constexpr uint32_t HEIGHT = 0x44; // f32
constexpr uint32_t COLOUR = 0x48; // u32
constexpr uint32_t SIZE = 0x4C;
} // namespace text_line

namespace ui_layer {
constexpr uint32_t CURRENT = 0xC74; // u32
} // namespace ui_layer

namespace ui_layer_manager {
constexpr uint32_t LAYERS = 4; // u32
constexpr uint32_t LAYER_COUNT = 0x3004; // u16
constexpr uint32_t ATTACH = 0x3008; // u32
constexpr uint32_t FLOW_KEY = 0x300C; // u32
constexpr uint32_t CREATE_MODE = 0x3010; // u32
constexpr uint32_t CURRENT = 0x3014; // s16
constexpr uint32_t LOAD_OPTION = 0x3016; // u16
constexpr uint32_t FLOW_HASH = 0x3018; // u32
constexpr uint32_t SIZE = 0x301C;
} // namespace ui_layer_manager

} // namespace ui_layers
