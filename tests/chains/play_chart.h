// The charts the play chains play: lists of 8-byte play events in time
// order, ended by an end-of-chart event.
#pragma once

#include "game_files.h"

#include <cstdint>
#include <vector>

namespace chain {

// The event kinds of a chart.
enum ChartKind : uint8_t {
    kNote = 1,
    kKind2 = 2,
    kSongStart = 3,
    kTempo = 4,
    kKind5 = 5,
    kChartEnd = 6,
    kKind7 = 7,
    kKind8 = 8,
    kBarLine = 10,
    kKind11 = 11,
};

// One play event: time in milliseconds from the chart's start, lane,
// kind, and the 16-bit value (the tempo of a tempo event, the number of a
// bar line in its low byte).
struct ChartEvent {
    uint32_t time;
    uint8_t lane;
    uint8_t kind;
    uint16_t value = 0;
};

// The chart file: the events as they are, then the end event at `end`.
game_files::Bytes chart_file(const std::vector<ChartEvent>& events, uint32_t end);

} // namespace chain
