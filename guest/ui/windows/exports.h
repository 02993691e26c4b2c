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

} // namespace ui_windows
