/*
 * Packs play events into bytes in the order given; nothing here sorts them by time.
 */
#include "chains/play_chart.h"

namespace chain {

game_files::Bytes chart_file(const std::vector<ChartEvent>& events, uint32_t end) {
    game_files::Bytes b;
    auto put = [&b](const ChartEvent& e) {
        game_files::put32(b, e.time);
        b.push_back(e.lane);
        b.push_back(e.kind);
        game_files::put16(b, e.value);
    };
    for (const ChartEvent& e : events) put(e);
    // With no events, the file is this one 8-byte record.
    put({end, 0, kChartEnd, 0});
    return b;
}

} // namespace chain
