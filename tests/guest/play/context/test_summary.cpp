// The chart summary and the note total.
#include "context_kit.h"
#include "guest/play/params/exports.h"

namespace {

using namespace ck;

// A chart with notes on lanes, tempo events, a song-start marker, kind 7, a
// note on lane 12 and a kind-16 event, ended by kind 6; events after the
// end are never looked at.
const std::vector<Ev> kChartEvents = {
    {0, 0, 4, 0},    {0, 0, 4, 150},  {10, 0, 10, 0},  {100, 0, 1, 0},  {120, 0, 1, 0},
    {150, 5, 1, 0},  {160, 0, 2, 100}, {170, 0, 7, 120}, {180, 0, 7, 110}, {200, 0, 3, 0},
    {250, 0, 3, 0},  {300, 11, 1, 0}, {310, 12, 1, 0}, {320, 0, 16, 9},  {330, 0, 5, 0},
    {340, 0, 8, 0},  {350, 0, 10, 0}, {360, 0, 11, 0}, {370, 0, 9, 0},   {380, 0, 0, 0},
    {400, 0, 4, 90}, {5000, 0, 6, 0}, {6000, 1, 1, 0}, {7000, 0, 4, 1},
};

TEST(ChartSummary, CountsTimesAndStartingTempo) {
    setup();
    plant_chart(kChartEvents);
    const kit::Untouched tl(kTl, CHART_TIMELINE_SIZE);
    call(0x00070E30, {kTl, kChart});
    // The summary is built in place at the front of the timeline, and nothing behind that block
    // may change.
    EXPECT_TRUE(tl.only({{0, CHART_SUMMARY_SIZE}}));
    // The song start is the time of the later kind-3 event, 250 rather than 200. One marker, at
    // 10, comes before the last counted note at 300, and the one at 350 makes two in all. The note
    // on lane 12 enters neither the note count nor the last note time, which is why these are 4
    // and 300.
    const std::pair<uint32_t, uint32_t> words[] = {
        {CS_EVENTS, kChart}, {CS_LAST_TIME, 5000}, {CS_END_TIME, 5000}, {CS_SONG_START, 250},
        {CS_MARKERS_AT_LAST_NOTE, 1}, {CS_LAST_NOTE_TIME, 300}, {CS_NOTES, 4}, {CS_KIND2, 1},
        {CS_KIND3, 2}, {CS_TEMPO_EVENTS, 3}, {CS_KIND5, 1}, {CS_END_EVENTS, 1}, {CS_KIND7, 2},
        {CS_KIND8, 1}, {CS_MARKERS, 2}, {CS_BEAT_FLASHES, 1},
    };
    for (auto [off, want] : words) EXPECT_EQ(w(kTl + off), want) << off;
    // The tempo event with value 0 is passed over, 150 is taken as the first nonzero one, and the
    // later 90 does not replace it.
    EXPECT_EQ(psp_read16(kTl + CS_START_TEMPO), 150u);
    // The maximum runs over the values of kinds 2 and 7, here 100, 120 and 110.
    EXPECT_EQ(psp_read16(kTl + CS_MAX_VALUE), 120u);
    const uint32_t lanes[12] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    for (uint32_t n = 0; n < 12; ++n) EXPECT_EQ(w(kTl + CS_LANE_NOTES + 4 * n), lanes[n]) << n;
    // The guard hit comes from the note on lane 12, which would index past the twelve lane
    // counters.
    EXPECT_EQ(play_context_guard_count(PX_GUARD_SUMMARY_LANE), 1u);
}

// The same chart through the audio clock in one step of five seconds: every
// event before the end goes to the slot of its kind (kind 16 to none), in
// chart order, and the end event ends the chart.
TEST(ChartSummary, TheChartsEventsReachTheirHandlerSlots) {
    setup();
    plant_chart(kChartEvents);
    call(0x00070E30, {kTl, kChart});
    plant_tempo_map({{0, 500}});
    kit::plant32(kPc + PC_CLOCK_CURSOR, {kChart});
    kit::plant8(kPsr + PSR_RUN_STATE, {RUN_STATE_RUNNING});
    // 220500 samples at 44100 a second are 5000 ms, exactly the time of the end event, so the
    // whole chart falls into one call and the result is -1.
    EXPECT_EQ(call(0x000706A8, {kTl, 220500, 1}), 0xFFFFFFFFu);
    // Event kind to the handler record its slot was built from. Kinds 5, 9 and 11 share record 0
    // with kind 0, so the kind has to be checked separately from the record.
    constexpr uint32_t kSlotRecord[CT_HANDLER_SLOTS] = {0, 1, 2, 3, 4, 0, 5, 6, 7, 0, 8, 0, 0, 0, 0, 0};
    const std::pair<uint32_t, uint32_t> want[] = {
        {4, 0},   {4, 0},   {10, 10}, {1, 100}, {1, 120}, {1, 150}, {2, 160}, {7, 170}, {7, 180}, {3, 200},
        {3, 250}, {1, 300}, {1, 310}, {5, 330}, {8, 340}, {10, 350}, {11, 360}, {9, 370}, {0, 380}, {4, 400},
    };
    // Of the 24 events, 20 are handled: the kind-16 event, the end event and the two behind it are
    // not. The note on lane 12 is handled even though the summary leaves it out of its counts.
    ASSERT_EQ(g_handled.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(g_handled[i].kind, want[i].first) << i;
        EXPECT_EQ(g_handled[i].time, want[i].second) << i;
        EXPECT_EQ(g_handled[i].record, kSlotRecord[want[i].first]) << i;
    }
    EXPECT_EQ(psp_read8(kPsr + PSR_RUN_STATE), 2u);
    EXPECT_EQ(calls(play_params::STREAM_PERMIT).size(), 1u);
}

TEST(ChartSummary, EdgeCharts) {
    struct Case {
        const char* name;
        std::vector<Ev> chart;
        uint32_t list;
        uint32_t last, end, ends, notes;
    };
    // The scan follows list order until kind 6 and does not sort by time. In the second chart the
    // end event at 0 follows a note at 50, so the last time is 0 while the note still counts.
    const Case cases[] = {
        {"only the end event", {{700, 0, 6, 0}}, kChart, 700, 700, 1, 0},
        {"an end event at time 0", {{50, 0, 1, 0}, {0, 0, 6, 0}}, kChart, 0, 0, 1, 1},
        {"no list", {}, 0, 0, 0, 0, 0},
        {"lane 11 is the last lane", {{5, 11, 1, 0}, {9, 0, 6, 0}}, kChart, 9, 9, 1, 1},
    };
    for (const Case& c : cases) {
        setup();
        plant_chart(c.chart);
        // Junk in the block shows that the old summary is cleared before counting, even when the
        // list address is 0 and there is nothing to scan.
        kit::fill(kTl, CHART_SUMMARY_SIZE, 0xA5);
        call(0x00070E30, {kTl, c.list});
        EXPECT_EQ(w(kTl + CS_LAST_TIME), c.last) << c.name;
        EXPECT_EQ(w(kTl + CS_END_TIME), c.end) << c.name;
        EXPECT_EQ(w(kTl + CS_END_EVENTS), c.ends) << c.name;
        EXPECT_EQ(w(kTl + CS_NOTES), c.notes) << c.name;
        EXPECT_EQ(play_context_guard_count(PX_GUARD_SUMMARY_LANE), 0u) << c.name;
    }
}

// A value event before the first tempo event: the starting tempo is
// written in its own halfword and the maximum beside it stays.
TEST(ChartSummary, AStartingTempoAfterAValueEventKeepsTheMaximum) {
    setup();
    plant_chart({{10, 0, 7, 120}, {20, 0, 4, 150}, {30, 0, 6, 0}});
    call(0x00070E30, {kTl, kChart});
    EXPECT_EQ(psp_read16(kTl + CS_START_TEMPO), 150u);
    EXPECT_EQ(psp_read16(kTl + CS_MAX_VALUE), 120u);
}

// Counts are whole words: 65536 markers before the last note.
TEST(ChartSummary, MarkerCountPastSixteenBits) {
    setup();
    std::vector<Ev> chart(65536, Ev{10, 0, 10, 0});
    chart.push_back({20, 0, 1, 0});
    chart.push_back({30, 0, 6, 0});
    plant_chart(chart);
    call(0x00070E30, {kTl, kChart});
    // 65536 is 0x10000, which a halfword counter would wrap to 0. The total and the copy taken at
    // the last note are checked separately, as either could be cut short.
    EXPECT_EQ(w(kTl + CS_MARKERS), 65536u);
    EXPECT_EQ(w(kTl + CS_MARKERS_AT_LAST_NOTE), 65536u);
}

TEST(ChartSummary, MaximumComparesSignedWithUnsigned) {
    struct Case {
        std::vector<uint16_t> values;
        uint16_t want;
    };
    // A new value is read as signed, so 0xFFFF is -1 and 0x8000 is -32768. Neither exceeds the
    // starting maximum of 0, and the following 5 or 0x7FFF is taken.
    const Case cases[] = {{{100, 120}, 120}, {{120, 100}, 120}, {{0xFFFF, 5}, 5}, {{0x8000, 0x7FFF}, 0x7FFF},
                          {{0, 0}, 0}};
    for (const Case& c : cases) {
        setup();
        std::vector<Ev> chart;
        // Kinds alternate between 2 and 7 by position, so each pair of values also shows that both
        // kinds feed the same maximum.
        for (uint16_t v : c.values) chart.push_back({1, 0, (uint8_t)(chart.size() % 2 ? 7 : 2), v});
        chart.push_back({2, 0, 6, 0});
        plant_chart(chart);
        call(0x00070E30, {kTl, kChart});
        EXPECT_EQ(psp_read16(kTl + CS_MAX_VALUE), c.want);
    }
}

TEST(ChartSummary, NoteTotalInThreeLanePlay) {
    struct Case {
        uint8_t state, fold;
        uint32_t want;
    };
    // The chart has one note on each of lanes 0, 1, 2 and 7. Play state 3 without the fold flag
    // adds up just the first three lanes, giving 3; with the flag set, or in the other states, the
    // total of 4 is returned.
    for (const Case& c : {Case{3, 0, 3}, Case{3, 1, 4}, Case{0, 0, 4}, Case{1, 0, 4}}) {
        setup();
        plant_chart({{1, 0, 1, 0}, {2, 1, 1, 0}, {3, 2, 1, 0}, {4, 7, 1, 0}, {5, 0, 6, 0}});
        call(0x00070E30, {kTl, kChart});
        kit::plant8(kPsr + PSR_PLAY_STATE, {c.state});
        kit::plant8(kPc + PC_CONFIG + PCR_THREE_LANE_FOLD, {c.fold});
        EXPECT_EQ(call(0x00071030, {kTl}), c.want) << (int)c.state << " " << (int)c.fold;
    }
}

TEST(ChartSummary, NoteTotalTruncatesToSixteenBits) {
    setup();
    kit::plant32(kTl + CS_NOTES, {0x10005});
    EXPECT_EQ(call(0x00071030, {kTl}), 5u);
    kit::plant8(kPsr + PSR_PLAY_STATE, {3});
    // The lane sum is cut to sixteen bits as well: 0xFFFF + 2 + 0 is 0x10001, which returns as 1.
    kit::plant32(kTl + CS_LANE_NOTES, {0xFFFF, 2, 0});
    EXPECT_EQ(call(0x00071030, {kTl}), 1u);
    // The lane counters still add up to 0x10001, yet the result is 0, so a note count of 0 wins
    // over the sum of the lanes.
    kit::plant32(kTl + CS_NOTES, {0});
    EXPECT_EQ(call(0x00071030, {kTl}), 0u);
}

} // namespace
