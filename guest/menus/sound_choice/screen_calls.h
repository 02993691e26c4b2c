// What the sound choice, text roll and records screens share: the MenuScreen
// header, the neighbours every one of them calls at their guest addresses,
// and the argument and bundle-source helpers of their inits.
#pragma once

#include "runtime/guest.h"

#include <initializer_list>

// ---- the MenuScreen header (offsets) ------------------------------------------
constexpr uint32_t MS_ARENA = 0, MS_LAYERS = 4, MS_STATE = 8, MS_STATE1 = 12, MS_COUNT0 = 16, MS_COUNT1 = 20,
                   MS_PAGE = 24, MS_WAIT = 28, MS_VTABLE = 32;
constexpr uint32_t MS_BASE_VTABLE = 0xF78B0;

// ---- globals ----------------------------------------------------------------------
constexpr uint32_t MS_HEAP = 0x105BC0;
constexpr uint32_t MS_RESOURCE_CACHE = 0x108620;
constexpr uint32_t MS_PROGRESS = 0x132928;
constexpr uint32_t MS_CURRENT_SCENE = 0x1328B0;
constexpr uint32_t MS_PAD_PRESSED = 0x106F10, MS_PAD_REPEAT = 0x106F18;
constexpr uint32_t MS_VOICE_PLAYER = 0x188948;
constexpr uint32_t MS_BGM_CONTROLLER = 0x187FB4;
constexpr uint32_t MS_SCRIPT_VARS = 0x187680;
constexpr uint32_t MS_MODE_FLAGS = 0x187BA0;
constexpr uint32_t MS_LIST_CODE = 0x187974; // script variable 189: the list a screen shows
constexpr uint32_t MS_SCENE_VTABLE = 40, MS_SCENE_SOURCE_ENTRY = 48; // class-table entry 6
constexpr uint32_t MS_BUNDLE_PRIORITY = 2000;

// Pad bits.
constexpr uint32_t MS_UP = 0x10, MS_RIGHT = 0x20, MS_DOWN = 0x40, MS_LEFT = 0x80, MS_L = 0x100, MS_R = 0x200,
                   MS_TRIANGLE = 0x1000, MS_CIRCLE = 0x2000, MS_CROSS = 0x4000, MS_SQUARE = 0x8000;

// The menu screens' constructor head: the MenuScreen base part.
bool ms_base_construct(uint32_t obj, uint32_t fn, uint32_t& site);
// The deleting destructor all three screens share in shape: back to the
// base class table and, with flags bit 0, back to the Heap.
bool ms_delete(uint32_t obj, uint32_t flags, uint32_t fn, uint32_t& site);
// Init's common head: the header words, the page's rows, and the layout
// bundle started from the scene's package source or by name.
bool ms_init_head(uint32_t obj, uint32_t rows, uint32_t bundle, uint32_t fn, uint32_t& site);
