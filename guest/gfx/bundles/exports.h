// The graphics bundles', package accessors' and layer table's entries that the other directories call.
#pragma once

#include <cstdint>

namespace gfx_bundles {

constexpr uint32_t CONSTRUCT = 0x00063A30;  // a0 = 0xC60 bytes; v0 = a0
constexpr uint32_t DESTROY = 0x00063A98;  // a0 = bundle or 0, a1 = flags (bit 0 frees)
constexpr uint32_t LOAD = 0x00063AEC;  // a1 = path, a2 = depth, a3 = request arena, t0 = block arena; v0 = package
constexpr uint32_t LOAD_MEMBER = 0x00063BF0;  // a1 = archive key or 0, a2 = member name, a3 = depth, t0 t1 = arenas
constexpr uint32_t LOAD_IN_PLACE = 0x00063F74;  // as LOAD, the package read in place
constexpr uint32_t LOAD_MEMBER_IN_PLACE = 0x00064078;  // as LOAD_MEMBER, the package read in place
constexpr uint32_t UPDATE = 0x000641C0;  // a0 = bundle: steps its display list
constexpr uint32_t DRAW = 0x000641DC;  // a0 = bundle
constexpr uint32_t LOAD_STEP = 0x000641F8;  // a0 = bundle, a1 = upload flag; v0 = 1 when loaded
constexpr uint32_t PACKAGE = 0x000643B8;  // a0 = bundle; v0 = package descriptor or 0
constexpr uint32_t FIND_ANIMATION = 0x00064434;  // a0 = bundle, a1 = animation name; v0 = index or -1
constexpr uint32_t ANIMATION_LENGTH = 0x000644DC;  // a0 = bundle, a1 = animation index
constexpr uint32_t RELEASE = 0x000644FC;  // a0 = bundle: gives up the package
constexpr uint32_t BIND_SLOT = 0x0006455C;  // a0 = bundle, a1 = slot 0-511, a2 = file-cache key
constexpr uint32_t PACKAGE_READER_DESTROY = 0x00066C38;  // a0 = bundle or 0, a1 = flags: the base destructor level
constexpr uint32_t PACKAGE_ELEMENT_LIST = 0x0006757C;  // a1 = package, a2 = animation
constexpr uint32_t PACKAGE_ELEMENT_BASE = 0x00067598;  // a1 = package
constexpr uint32_t PACKAGE_ATTRIBUTE_BASE = 0x000675A0;  // a1 = package
constexpr uint32_t SLOT_HASH = 0x000675A8;  // a0 = bundle, a1 = texture slot; v0 = its file-cache key
constexpr uint32_t PACKAGE_ANIMATION_ENTRY = 0x000675C0;  // a1 = package, a2 = animation
constexpr uint32_t PACKAGE_FIND_ANIMATION = 0x000675D8;  // a1 = package, a2 = name; v0 = index or -1
constexpr uint32_t PACKAGE_COLOUR_RECORD = 0x00067668;  // a1 = package, a2 = halfword offset
constexpr uint32_t ANIMATION_ELEMENT_COUNT = 0x00067678;  // a1 = package, a2 = animation
constexpr uint32_t PACKAGE_ANIMATION_LENGTH = 0x000676B8;  // a1 = package, a2 = animation; v0 = 32 x last frame
constexpr uint32_t ANIMATION_ELEMENT_ACTIVE = 0x00067730;  // a1 = package, a2 = animation, a3 = part, t0 = frame
constexpr uint32_t ANIMATION_ELEMENT_OFFSET = 0x000677B4;  // a1 = package, a2 = animation, a3 = part
constexpr uint32_t ANIMATION_ELEMENT_FRAMES = 0x000677DC;  // a1 = package, a2 = animation, a3 = part, t0 = first, last
constexpr uint32_t PACKAGE_ANIMATION_WIDTH = 0x0006783C;  // a1 = package, a2 = animation
constexpr uint32_t PACKAGE_ANIMATION_HEIGHT = 0x00067850;  // a1 = package, a2 = animation
constexpr uint32_t ANIMATION_FIND_ELEMENT = 0x00067864;  // a1 = package, a2 = animation, a3 = label; v0 = part or -1
constexpr uint32_t TRANSFORM_RESET = 0x00068EC8;  // a0 = record that starts with a transform; v0 = a0
constexpr uint32_t TRANSFORM_POINT = 0x00068F84;  // a0 = output point, a1 = transform, a2 = point
constexpr uint32_t LAYER_TABLE_CONSTRUCT = 0x000691C8;  // a0 = table; v0 = a0
constexpr uint32_t LAYER_TABLE_SETUP = 0x00069270;  // a0 = table: does nothing
constexpr uint32_t LAYER_TABLE_RELEASE_ALL = 0x000692FC;  // a0 = table
constexpr uint32_t LAYER_TABLE_EVENT = 0x00069470;  // a0 = table, a1 = event number
constexpr uint32_t CREATE_BUNDLE_PAIR = 0x0006948C;  // a0 = table, a1 = package name, a2 = layer, a3 = archive key or 0
constexpr uint32_t CREATE_BUNDLE = 0x000695A4;  // a0 = table, a1 = package member name, a2 = layer
constexpr uint32_t CREATE_BUNDLE_BY_KEY = 0x00069728;  // a0 = table, a1 = data key, a2 = layer
constexpr uint32_t LAYER_TABLE_LOAD_STEP = 0x000699DC;  // a0 = table; v0 = 1 while a bundle still loads
constexpr uint32_t LAYER_TABLE_MOVE = 0x00069A78;  // a0 = table, a1 = object or 0, a2 = layer, a3 = animation, t0-t2; v0 = object

// ---- the records other directories read and write ----

namespace element_record {
constexpr uint32_t KIND = 0; // s16
constexpr uint32_t TEXTURED = 1;
constexpr uint32_t CALLBACK = 2;
constexpr uint32_t WIDTH = 2; // s16
constexpr uint32_t NESTED = 3;
constexpr uint32_t COLOUR = 4;
constexpr uint32_t HEIGHT = 4; // s16
constexpr uint32_t ID = 6; // s16
constexpr uint32_t ARG = 8; // s16
constexpr uint32_t SLOT = 10; // s16
constexpr uint32_t OFFSET = 12; // s16
constexpr uint32_t TIME_SCALE = 0x12; // s16
constexpr uint32_t FIRST = 0x14; // s16
constexpr uint32_t END = 0x16; // s16
constexpr uint32_t ATTRS = 0x18;
constexpr uint32_t BYTES = 0x1A;
} // namespace element_record

namespace globals {
constexpr uint32_t CUE_HOOK = 0xF3D20; // u32
constexpr uint32_t EXT_HANDLERS = 0xF3D28;
constexpr uint32_t STEP_AMOUNT = 0x107060; // s32
constexpr uint32_t LAYER_TABLE = 0x199310;
constexpr uint32_t LAYER3_BUNDLE = 0x19931C;
} // namespace globals

namespace graphics_bundle {
constexpr uint32_t INDEX = 12; // u32
constexpr uint32_t FILTER = 0x14; // u32
constexpr uint32_t SLOTS = 0x18; // u32
constexpr uint32_t LIST = 0xC2C;
constexpr uint32_t LIST_TAIL = 0xC30;
constexpr uint32_t LIST_CACHE = 0xC34;
constexpr uint32_t LIST_COUNT = 0xC38; // s32
constexpr uint32_t DESC = 0xC3C; // u32
constexpr uint32_t RECT = 0xC40;
constexpr uint32_t DRAW_COUNTER = 0xC48; // u32
constexpr uint32_t DEPTH = 0xC4C; // u32
constexpr uint32_t SIZE = 0xC60;
} // namespace graphics_bundle

namespace package_descriptor {
constexpr uint32_t ANIMS = 4; // s32
constexpr uint32_t RECORDS = 8;
constexpr uint32_t LISTS = 12; // u32
constexpr uint32_t ELEMENT_BASE = 0x10;
constexpr uint32_t ATTR_BASE = 0x14; // u32
constexpr uint32_t ENTRIES = 0x18; // u32
} // namespace package_descriptor

} // namespace gfx_bundles
