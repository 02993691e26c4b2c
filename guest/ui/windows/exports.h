// The menu page's and the message window's entries that the other directories call.
#pragma once

#include <cstdint>

namespace ui_windows {

// Message window (a0 = MessageWindow).
constexpr uint32_t PORTRAITS_SETTLED = 0x0003E5E0;  // v0 = 1 when no portrait is to be waited for
// a1, a2 = text hashes of the two choices, a3 = preset (nonzero: the second)
constexpr uint32_t WINDOW_SET_CHOICES = 0x0003E7D4;
constexpr uint32_t WINDOW_UPDATE = 0x0003EDD8;  // per-frame update
// a1 = text hash of the name line (0 = none), a2 = text hash of the message
constexpr uint32_t WINDOW_SET_TEXTS = 0x00040380;

// Menu page (a0 = MenuPage).
constexpr uint32_t PAGE_INIT = 0x00040710;  // a1 = arena id: v0 = page
constexpr uint32_t PAGE_CLOSE_SCREEN = 0x00040814;  // releases and deletes the current screen
constexpr uint32_t PAGE_RELEASE_ITEMS = 0x0004088C;  // frees every screen anchor and screen item
constexpr uint32_t PAGE_DESTROY = 0x00040FB0;  // a0 = page or 0, a1 = flags: bit 0 frees it
constexpr uint32_t PAGE_BIND = 0x00041068;  // a1 = UiLayerManager
constexpr uint32_t PAGE_DRAW = 0x000410F8;  // runs the current screen's draw step

// Cue slots (a0 = MenuPage): restart a first element, then a follow-up once it has settled.
// a1 = fixed slot 0..15, a2 = first element, a3 = its restart flag, t0 = follow-up element, t1 = its flag
constexpr uint32_t START_CUE = 0x00041130;
constexpr uint32_t CUE_PENDING = 0x0004121C;  // a1 = fixed slot: v0 = its pending word, or 0
constexpr uint32_t CREATE_DYNAMIC_CUES = 0x00041250;  // a1 = count
constexpr uint32_t START_DYNAMIC_CUE = 0x00041300;  // a1 = dynamic slot, a2..t1 as START_CUE
constexpr uint32_t DYNAMIC_CUE_PENDING = 0x00041378;  // a1 = dynamic slot: v0 = its pending word, or 0

// Number counters (a0 = MenuPage, a1 = counter 0..19).
constexpr uint32_t COUNTER_REDRAW = 0x00041404;  // shows the counter value through its digit elements
// a2 = value, a3..t3 and sp+0 = digit tags, sp+4 = part name, sp+8 = instance base, sp+C = count flag: v0 = digit nodes
constexpr uint32_t COUNTER_BUILD = 0x00041568;
constexpr uint32_t COUNTER_SET = 0x00041810;  // a2 = value, shown at once
constexpr uint32_t COUNTER_FINISH = 0x00041868;  // the target is shown at once
constexpr uint32_t COUNTER_START = 0x000418AC;  // a2 = frames per tick
constexpr uint32_t COUNTER_CHANGE = 0x000418F8;  // a2 = new target, counted to
constexpr uint32_t COUNTER_SETTLED = 0x000419F0;  // v0 = 1 or 0
constexpr uint32_t COUNTERS_SETTLED = 0x00041A38;  // no counter argument: v0 = 1 when every counter has settled

// ---- the records other directories read and write ----

namespace cue_slot {
constexpr uint32_t FIRST = 0; // s16
constexpr uint32_t NEXT = 2; // s16
constexpr uint32_t FLAG = 4; // u32
constexpr uint32_t PENDING = 8; // u32
constexpr uint32_t SIZE = 12;
} // namespace cue_slot

namespace menu_page {
constexpr uint32_t ARENA = 0; // u16
constexpr uint32_t MANAGER = 4; // u32
constexpr uint32_t FIXED_SLOTS = 0x10;
constexpr uint32_t COUNTERS_COUNT = 0x14;
constexpr uint32_t SCREEN = 0x14; // u32
constexpr uint32_t OWNER = 0x18; // u32
constexpr uint32_t SLOTS = 0x1C;
constexpr uint32_t ITEM_CAPACITY = 0x3C;
constexpr uint32_t DYN_SLOTS = 0xE0; // u32
constexpr uint32_t ITEMS = 0xE4; // u32
constexpr uint32_t ANCHORS = 0x1D4; // u32
constexpr uint32_t COUNTERS = 0x2C4;
constexpr uint32_t SOURCES = 0x684; // u32
constexpr uint32_t S0_PICTURES_HELD = 0x688; // u32
constexpr uint32_t S0_FILE_KEYS = 0x68C; // u32
constexpr uint32_t S0_FILE_KEY_B = 0x690; // u32
constexpr uint32_t S0_SHARED_FILE = 0x694; // u32
constexpr uint32_t S0_PICTURES = 0x698; // u32
constexpr uint32_t S0_PARTNERS = 0x6A4; // u32
constexpr uint32_t SOURCE5 = 0x6B0; // u32
constexpr uint32_t SOURCE1 = 0x6B4; // u32
constexpr uint32_t SOURCE2 = 0x6B8; // u32
constexpr uint32_t SOURCE3 = 0x6BC; // u32
constexpr uint32_t SOURCE4 = 0x6C0; // u32
constexpr uint32_t ITEM_COUNT = 0x6C4; // s16
constexpr uint32_t ANCHOR_COUNT = 0x6C6; // s16
constexpr uint32_t DYN_COUNT = 0x6C8; // s16
constexpr uint32_t TICK = 0x6CA; // s16
constexpr uint32_t SLOTS_USED = 0x6CC; // u32
constexpr uint32_t CLOSED = 0x6D0; // u32
constexpr uint32_t COUNTING = 0x6D4; // u32
constexpr uint32_t LOAD_BUSY = 0x6D8; // u32
constexpr uint32_t SOURCES_LOADING = 0x6D8; // u32
constexpr uint32_t LOAD_DELAY = 0x6DC; // u32
constexpr uint32_t SOURCES_WAITING = 0x6DC; // u32
constexpr uint32_t LOAD_ERROR = 0x6E0; // u32
constexpr uint32_t LOAD_FAILED = 0x6E0; // u32
constexpr uint32_t STOP_LOADING = 0x6E4; // u32
constexpr uint32_t SIZE = 0x6E8;
} // namespace menu_page

namespace number_counter {
constexpr uint32_t STATE = 0; // u32
constexpr uint32_t TARGET = 4; // s32
constexpr uint32_t SHOWN = 8; // s32
constexpr uint32_t STEP = 12; // s32
constexpr uint32_t INTERVAL = 0x2D; // s8
constexpr uint32_t FRAMES = 0x2E; // s8
constexpr uint32_t SIZE = 0x30;
} // namespace number_counter

} // namespace ui_windows
