// The gameplay scene's entries that the other directories call.
#pragma once

#include <cstdint>

namespace play_scene {

// The play element pool (play sub-object [0]).
constexpr uint32_t POOL_CTOR = 0x00069C3C;  // a0 = pool; v0 = a0
constexpr uint32_t POOL_DELETE = 0x00069C44;  // a0 = pool or 0, a1 = flags (bit 0 frees)
constexpr uint32_t POOL_CLEAR = 0x00069C74;  // a0 = pool
constexpr uint32_t POOL_GIVE_GROUP = 0x00069EC8;  // a0 = pool, a1 = array-B element
constexpr uint32_t POOL_RELEASE_GROUPS = 0x00069F80;  // a0 = pool
constexpr uint32_t POOL_GIVE_ELEMENT = 0x00069FF8;  // a0 = pool (not read), a1 = array-A element
constexpr uint32_t POOL_RELEASE_ELEMENTS = 0x0006A054;  // a0 = pool
constexpr uint32_t POOL_EVENT = 0x0006A1B0;  // a0 = pool, a1 = event code
constexpr uint32_t POOL_SET_ELEMENT_COUNT = 0x0006A1CC;  // a0 = pool, a1 = count of array A
constexpr uint32_t POOL_TAKE_ELEMENT = 0x0006A1D4;  // a0 = pool; v0 = zeroed array-A element or 0
constexpr uint32_t POOL_SET_GROUP_COUNT = 0x0006A258;  // a0 = pool, a1 = count of array B
constexpr uint32_t POOL_TAKE_GROUP = 0x0006A260;  // a0 = pool; v0 = zeroed array-B element or 0

// Effect spawners, scroll timing and the sorted element list.
constexpr uint32_t SPAWN_LANE_EFFECT = 0x0006A2E4;  // a0 = object or 0, a1 = lane (s16), a2 = mode; v0 = object
constexpr uint32_t SORTED_INSERT_ROUTINE = 0x0006B2F4;  // element routine: links the element into the sorted list
constexpr uint32_t SCROLL_RATE = 0x0006B31C;  // a0 = owner, f12 = speed factor; f0 = scroll distance per step
constexpr uint32_t SCROLL_UPDATE_ROUTINE = 0x0006B4D8;  // element routine of a scrolling element
constexpr uint32_t LAYER37_FILTER = 0x0006B570;  // package entry filter of the layer-37 bundle

// The timed-object owner (play sub-object [5]).
constexpr uint32_t LOAD_PACKAGES = 0x0006BC00;  // a0 = owner
constexpr uint32_t LIST_CLEAR = 0x0006BD80;  // a0 = owner: empties the sorted element list
constexpr uint32_t LANE_COUNTDOWN = 0x0006BD88;  // a0 = owner
constexpr uint32_t RESKIN = 0x0006BDD8;  // a1 = object, a2 = column, a3 = look key, t0 = default, t1 = flags
constexpr uint32_t SIZE_SAVE = 0x0006BF14;  // a1 = timed object
constexpr uint32_t POSITION_FADE = 0x0006BF34;  // a1 = timed object, a2 = y, a3 = scroll step, t0 = passed flag
constexpr uint32_t SIZE_RESTORE = 0x0006C130;  // a1 = timed object

// ---- the records other directories read and write ----

namespace element_pool {
constexpr uint32_t EL_IN_USE = 0; // u32
constexpr uint32_t EL_OBJECT = 4; // u32
constexpr uint32_t EL_UPDATE = 8; // u32
} // namespace element_pool

namespace globals {
constexpr uint32_t SUBOBJECT_COUNT = 13;
constexpr uint32_t FADE_ZONES = 0xEC860; // s16
constexpr uint32_t SUBOBJECT_TABLE = 0x1992D8; // u32
constexpr uint32_t SUBOBJECT_SLOT_1 = 0x1992DC;
constexpr uint32_t SUBOBJECT_SLOT_2 = 0x1992E0;
constexpr uint32_t SUBOBJECT_SLOT_3 = 0x1992E4;
constexpr uint32_t SUBOBJECT_SLOT_4 = 0x1992E8;
constexpr uint32_t SUBOBJECT_SLOT_5 = 0x1992EC;
constexpr uint32_t SUBOBJECT_SLOT_6 = 0x1992F0;
constexpr uint32_t SUBOBJECT_SLOT_7 = 0x1992F4;
constexpr uint32_t SUBOBJECT_SLOT_8 = 0x1992F8;
constexpr uint32_t SUBOBJECT_SLOT_10 = 0x199300;
constexpr uint32_t SUBOBJECT_SLOT_11 = 0x199304;
constexpr uint32_t SUBOBJECT_SLOT_12 = 0x199308;
constexpr uint32_t CONTROLLER_PTR = 0x19930C; // u32
} // namespace globals

namespace play_element {
constexpr uint32_t IN_USE = 0; // u8
constexpr uint32_t OBJECT = 4; // u32
constexpr uint32_t UPDATE = 8; // u32
constexpr uint32_t SIZE = 0x54;
} // namespace play_element

} // namespace play_scene
