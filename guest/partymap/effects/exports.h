// The map effects' entries that the other directories call: the map
// overview object that the party map control opens over the map.
#pragma once

#include <cstdint>

namespace partymap_effects {

constexpr uint32_t OVERVIEW_CONSTRUCT = 0x000B1080;  // a0 = object; v0 = a0
constexpr uint32_t OVERVIEW_DELETE = 0x000B10E4;     // a0 = object or 0, a1 = flags (bit 0: free it)
constexpr uint32_t OVERVIEW_SETUP = 0x000B1134;      // a0 = object, a1 = picture set, a2 = archive request
constexpr uint32_t OVERVIEW_STEP = 0x000B1374;       // a0 = object: one frame
constexpr uint32_t OVERVIEW_DRAW = 0x000B2808;       // a0 = object
constexpr uint32_t OVERVIEW_MAY_BEGIN = 0x000B2868;  // a0 = object; v0 = 1 when the overview may open

// ---- the records other directories read and write ----

namespace overlay {
constexpr uint32_t VIEW_X = 0;
constexpr uint32_t START_X = 8;
constexpr uint32_t GRID = 0x14;
constexpr uint32_t MAP_WORD = 0x18;
constexpr uint32_t SIZE = 0x38;
} // namespace overlay

} // namespace partymap_effects
