// The list data sources' entries that the other directories call (a0 = the MenuPage).
#pragma once

#include <cstdint>

namespace ui_list_sources {

// Releases.
constexpr uint32_t SOURCE0_RELEASE = 0x00040968;
constexpr uint32_t SOURCE5_RELEASE = 0x00040A60;
constexpr uint32_t SOURCE1_RELEASE = 0x00040BDC;
constexpr uint32_t SOURCE2_RELEASE = 0x00040CEC;
constexpr uint32_t SOURCE3_RELEASE = 0x00040DD8;
constexpr uint32_t SOURCE4_RELEASE = 0x00040EC4;

// List source 0.
constexpr uint32_t SOURCE0_CREATE = 0x00041A80;  // opens its two archive requests
constexpr uint32_t SOURCE0_LOAD = 0x00041C34;  // a1, a2 = keys of the cached pictures that files 1 and 2 replace
// a1 = selector (0 only), a2 = key of the cached picture that file 3 replaces
constexpr uint32_t SOURCE0_FETCH = 0x00041CE4;

// List sources 1 to 4.
constexpr uint32_t SOURCE1_CREATE = 0x00041D3C;
constexpr uint32_t SOURCE1_LOADING = 0x00041F14;  // v0 = 0 once loaded
constexpr uint32_t SOURCE1_BIND = 0x00041FA8;  // a1 = entry, a2, a3 = part numbers
constexpr uint32_t SOURCE1_SHOW = 0x00042004;  // a1 = entry, a2 = id
constexpr uint32_t SOURCE2_CREATE = 0x00042320;
constexpr uint32_t SOURCE2_LOADING = 0x00042520;  // v0 = 0 once loaded
constexpr uint32_t SOURCE2_BIND = 0x000425B4;  // a1 = entry, a2 = part number
constexpr uint32_t SOURCE2_SHOW = 0x00042600;  // a1 = ids, a2 = n
constexpr uint32_t SOURCE3_CREATE = 0x000428C4;
constexpr uint32_t SOURCE3_LOADING = 0x00042AC4;  // v0 = 0 once loaded
constexpr uint32_t SOURCE3_BIND = 0x00042B58;  // a1 = entry, a2 = part number
constexpr uint32_t SOURCE3_SHOW = 0x00042BA4;  // a1 = ids, a2 = n
constexpr uint32_t SOURCE4_CREATE = 0x00042E60;
constexpr uint32_t SOURCE4_LOADING = 0x00043060;  // v0 = 0 once loaded
constexpr uint32_t SOURCE4_BIND = 0x000430F4;  // a1 = entry, a2 = part number
constexpr uint32_t SOURCE4_SHOW = 0x00043140;  // a1 = ids, a2 = n: v0 = 1 shown, 0 busy
constexpr uint32_t SOURCE4_SHOW_PRESETS = 0x00043458;  // a1 = table position n

// List source 5.
// a1 = layer, a2 = record key, a3..t2 = hashes of the four cached files to replace
constexpr uint32_t SOURCE5_CREATE = 0x00043530;

// Load steps and the page refresh.
constexpr uint32_t FILE_GROUP_LOAD_STEP = 0x00044A80;  // list source 0's file group: v0 = 1 until its files are in
constexpr uint32_t PAGE_REFRESH = 0x000457B8;  // the page's per-frame update
constexpr uint32_t SOURCE0_LOADING = 0x00045FA8;  // v0 = 1 until its three files are in
constexpr uint32_t SOURCE5_BUILD_STEP = 0x00046630;  // v0 = 1 until built

// ---- the records other directories read and write ----

namespace list_source5 {
constexpr uint32_t PHASE_READY = 3;
constexpr uint32_t PHASE = 8; // u32
constexpr uint32_t ELEMENT_COUNT = 10;
constexpr uint32_t SHOWN = 0x10; // s16
constexpr uint32_t ELEMENTS = 0x14;
constexpr uint32_t SHOWN_ELEMENT = 0x3C; // u32
constexpr uint32_t PLACED = 0x60; // u32
} // namespace list_source5

} // namespace ui_list_sources
