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

// ---- neighbours at their addresses ---------------------------------------------------
constexpr uint32_t MS_FREE = 0x00000534;            // a0 heap, a1 block
constexpr uint32_t MS_NAME_HASH = 0x0000200C;       // a0 string, a1 limit
constexpr uint32_t MS_RES_FIND_OBJECT = 0x0000642C; // a0 holder, a1 key
constexpr uint32_t MS_RES_REMOVE_OBJECT = 0x00006448;
constexpr uint32_t MS_CACHE_FIND = 0x000075FC;      // a0 cache, a1 key
constexpr uint32_t MS_CACHE_TEXT = 0x0000791C;      // a0 cache, a1 0, a2 name hash
constexpr uint32_t MS_DRAW_TEXT = 0x000079DC;       // a0 cache, a1 text request
constexpr uint32_t MS_TEXT_APPLY = 0x00009130;      // a0 text object
constexpr uint32_t MS_TEXT_MOVE = 0x000095B4;       // a0 text object, a1 &(x, y, z)
constexpr uint32_t MS_VOICES_LOADING = 0x000170D8;  // a0 voice player
constexpr uint32_t MS_VOICE_SOUNDING = 0x00017214;
constexpr uint32_t MS_SCENE_SONG = 0x0002B258;      // a0 scene, a1 list, a2 index
constexpr uint32_t MS_SCENE_SORT_FOLLOW = 0x0002B664;
constexpr uint32_t MS_LM_FLOW_KEY = 0x0003B190;     // a0 lm, a1 0
constexpr uint32_t MS_LM_LOAD_FROM = 0x0003B1E4;    // a0 lm, a1 source, a2 layer, a3 name, t0 2000, t1 0
constexpr uint32_t MS_LM_LOAD = 0x0003B300;         // a0 lm, a1 layer, a2 name, a3 2000, t0 0
constexpr uint32_t MS_LM_LOADING = 0x0003B3A4;      // a0 lm
constexpr uint32_t MS_LM_ROOT = 0x0003B708;         // a0 lm, a1 layer, a2 part, a3 key, t0 1
constexpr uint32_t MS_LM_CREATE = 0x0003B7A0;       // a0 lm, a1 id, a2 part, a3 key
constexpr uint32_t MS_LM_BIND = 0x0003B840;         // a0 lm, a1 element, a2 animation, a3 f, t0 g
constexpr uint32_t MS_LM_FOCUS = 0x0003BBF0;        // a0 lm, a1 layer object
constexpr uint32_t MS_LM_RESTART = 0x0003C048;      // a0 lm, a1 element, a2 restart flag
constexpr uint32_t MS_LM_SHOW = 0x0003C1F4;         // a0 lm, a1 element, a2 value
constexpr uint32_t MS_LM_DISPLAY = 0x0003C354;      // a0 lm, a1..a3
constexpr uint32_t MS_LM_DONE = 0x0003C42C;         // a0 lm
constexpr uint32_t MS_LM_PRIORITY = 0x0003C4FC;     // a0 lm, a1 priority
constexpr uint32_t MS_LM_ANIMATE = 0x0003CFC4;      // a0 lm, a1 animation, a2 1, a3 0, t0 0
constexpr uint32_t MS_PAGE_CURSOR = 0x00041130;     // a0 page, a1 record, a2 e, a3 flag, t0 e2, t1 value
constexpr uint32_t MS_PAGE_CURSOR_ACTIVE = 0x0004121C;
constexpr uint32_t MS_PAGE_ROWS = 0x00041250;       // a0 page, a1 rows
constexpr uint32_t MS_PAGE_ROW_BUSY = 0x00041378;
constexpr uint32_t MS_PAGE_TEXT_SLOTS = 0x0004386C; // a0 page, a1, a2 counts
constexpr uint32_t MS_SLOT_BIND = 0x00043AA4;       // a0 page, a1 slot, a2 sub-part
constexpr uint32_t MS_SLOT_LAYOUT = 0x00043D60;     // a0 page, a1 slot, a2 layout
constexpr uint32_t MS_SLOT_NAMED = 0x000443C4;      // a0 page, a1 slot, a2 style, a3 hash
constexpr uint32_t MS_SLOT_STRING = 0x000443E8;     // a0 page, a1 slot, a2 style, a3 string
constexpr uint32_t MS_SLOT_NUMBER = 0x00044410;     // ... a3 value, t0 1, t1 places
constexpr uint32_t MS_SCREEN_EXIT = 0x000449B8;     // a0 page, a1 code, a2 value
constexpr uint32_t MS_PROFILE_OWN = 0x0008F32C;     // a0 progress
constexpr uint32_t MS_FLAGS_SET = 0x0008F4C0;       // a0 progress, a2 lo, a3 hi, t0 on
constexpr uint32_t MS_FLAGS_TEST = 0x000900B0;      // a0 progress, a2 lo, a3 hi
constexpr uint32_t MS_PROFILE = 0x00090378;         // a0 progress, a1 slot
constexpr uint32_t MS_PROFILE_COUNT = 0x000905B4;   // a0 progress
constexpr uint32_t MS_PROFILE_DELETE = 0x00090678;  // a0 progress, a1 slot
constexpr uint32_t MS_PROFILE_RANK = 0x000907C0;    // a0 progress, a1 table, a2 0, a3 30, t0 group, t1 entry
constexpr uint32_t MS_CUE_CONFIRM = 0x000985C0, MS_CUE_CANCEL = 0x0009862C, MS_CUE_CURSOR = 0x00098674,
                   MS_CUE_1004 = 0x00098698, MS_CUE_1005 = 0x000986BC, MS_CUE_1006 = 0x000986E0;
constexpr uint32_t MS_PLAY_SOUND = 0x0009C380;      // a0 BgmController, a1 sound id
constexpr uint32_t MS_STORE_WORD = 0x000DC614;      // a0 address, a1 value
constexpr uint32_t MS_STATE_SET = 0x000DE480;       // a0 StepState, a1 level, a2 value
constexpr uint32_t MS_STATE_ADVANCE = 0x000E16C0;   // a0 StepState, a1 level
constexpr uint32_t MS_LINE_INIT = 0x000E25DC;       // element constructor of a line record
constexpr uint32_t MS_B40D4 = 0x000B40D4;           // formatted print of 16-bit units

// The menu screens' constructor head: the MenuScreen base part.
bool ms_base_construct(uint32_t obj, uint32_t fn, uint32_t& site);
// The deleting destructor all three screens share in shape: back to the
// base class table and, with flags bit 0, back to the Heap.
bool ms_delete(uint32_t obj, uint32_t flags, uint32_t fn, uint32_t& site);
// Init's common head: the header words, the page's rows, and the layout
// bundle started from the scene's package source or by name.
bool ms_init_head(uint32_t obj, uint32_t rows, uint32_t bundle, uint32_t fn, uint32_t& site);
