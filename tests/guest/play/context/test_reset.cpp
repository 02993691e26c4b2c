// The timeline reset and the beat span over the tempo map.
#include "context_kit.h"

namespace {

using namespace ck;

// Gives the length in milliseconds of the nine beats that begin at time t, read from the tempo map
// of the timeline.
uint32_t span(uint32_t t) { return call(0x0006FAB8, {kTl, t}); }

TEST(BeatSpan, NineBeatsAcrossTempoChanges) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> segs;
        uint32_t t, want;
    };
    // Beats, not whole steps, are counted across a change. From 1000 with a change at 2000, two
    // beats of 500 and seven of 250 give 2750. With the change at 1200, the first 200 ms use up
    // 0.4 of a beat, and the remaining 8.6 beats of 250 take 2150, giving 2350. The last segment
    // ends 600000 ms after its start, so from 609000 with a change at 10000 just 1000 ms are left.
    const Case cases[] = {
        {"one tempo", {{0, 500}}, 1000, 4500},
        {"two whole beats before a change", {{0, 500}, {2000, 250}}, 1000, 2750},
        {"a boundary cuts a beat short", {{0, 500}, {1200, 250}}, 1000, 2350},
        {"from the start", {{0, 400}}, 0, 3600},
        {"before the first tempo event", {{500, 400}}, 0, 3600},
        {"from before the leading sentinel", {{0, 500}}, (uint32_t)-700000, 4500},
        {"up to the trailing sentinel after a change", {{0, 500}, {10000, 250}}, 609000, 1000},
        {"reaching the trailing sentinel's start", {{0, 500}}, 598000, 2000},
        {"past the trailing sentinel's start", {{0, 500}}, 700000, 0},
    };
    for (const Case& c : cases) {
        setup();
        plant_tempo_map(c.segs);
        EXPECT_EQ(span(c.t), c.want) << c.name;
    }
}

TEST(BeatSpan, AStepCoveringNoTimeEndsTheSpan) {
    setup();
    plant_tempo_map({{0, 500}});
    // From 598000 only 2000 ms remain before 600000. The next step would cover no time, so the
    // loop ends there with the sum so far and counts one guard hit instead of running on.
    EXPECT_EQ(span(598000), 2000u);
    EXPECT_EQ(play_context_guard_count(PX_GUARD_STALLED_SPAN), 1u);
    // The nearest well-formed case, nine beats just before the boundary, runs whole.
    EXPECT_EQ(span(595500), 4500u);
    // There is no setup between the two calls, so the count of 1 is the one from the first span.
    // Nine beats from 595500 end exactly on 600000 and add no hit.
    EXPECT_EQ(play_context_guard_count(PX_GUARD_STALLED_SPAN), 1u);
}

TEST(BeatSpan, UnusableTempoMapsHaveNoSpan) {
    struct Case {
        const char* name;
        uint32_t count;
        int32_t beat;
        uint32_t want;
    };
    // A usable map has at least two segments and a positive beat length. Anything else yields 0
    // and one guard hit, since a beat of 0 or less could never move the time forward.
    const Case cases[] = {
        {"no segment", 0, 500, 0}, {"one segment", 1, 500, 0}, {"two segments", 2, 500, 4500},
        {"beat length 0", 2, 0, 0}, {"negative beat length", 2, -500, 0},
    };
    for (const Case& c : cases) {
        setup();
        // The map is written word by word, four words to a segment starting with its time and beat
        // length, so that counts and beats can be planted that a well-formed map would not have.
        kit::plant32(kMap, {(uint32_t)-600000, (uint32_t)c.beat, 0, 0, 600000, (uint32_t)c.beat, 0, 0});
        kit::plant32(kTl + CT_SEGMENT_COUNT, {c.count, kMap});
        EXPECT_EQ(span(1000), c.want) << c.name;
        EXPECT_EQ(play_context_guard_count(PX_GUARD_TEMPO_MAP), c.want == 0 ? 1u : 0u) << c.name;
    }
}

void plant_reset_data() {
    // The reset turns these halfwords into milliseconds by taking 128 off and scaling by 1000/60,
    // truncated toward zero. 119 gives -9 frames or -150, 130 gives 33, and 0 gives -2133. 0xFFFF
    // is read as -1, so it gives -129 frames or -2150.
    kit::plant16(PX_TIMING_BOUND_TABLE, {128, 119, 137, 130, 0, 0xFFFF});
    plant_chart({{0, 0, 4, 120}, {100, 1, 1, 0}, {500, 0, 4, 60}, {1500, 0, 2, 0}, {3000, 0, 6, 0}});
    kit::plant32(kPc + PC_CHART, {kChart});
    kit::plant16(kTl + CS_START_TEMPO, {0xFF38});
    plant_tempo_map({{0, 500}});
}

TEST(TimelineReset, OutsideSectionModeStartsAtZero) {
    setup();
    plant_reset_data();
    kit::fill(kPc + 8, 192, 0xA5);
    kit::fill(kPsr + PSR_TIME_MS, 12, 0xA5);
    // The fill just above also runs over the chart address, which the reset reads for its two
    // cursors, so it has to be planted again.
    kit::plant32(kPc + PC_CHART, {kChart});
    call(0x0006FD84, {kTl, 0});
    const int32_t bounds[6] = {0, -150, 150, 33, -2133, -2150};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ((int32_t)pcw(PC_TIMING_BOUNDS + 4 * i), bounds[i]) << i;
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(pcw(PC_SOUND_IDS + 4 * i), 0xFFFFFFFFu) << i;
    EXPECT_EQ(pcw(PC_CLOCK_CURSOR), kChart);
    EXPECT_EQ(pcw(PC_UPDATE_CURSOR), kChart);
    EXPECT_EQ(pcw(PC_STALL_SEEN), 0xFFFFFFFFu);
    EXPECT_EQ(pcw(PC_TEMPO), (uint32_t)-200);
    EXPECT_EQ(pcw(PC_SPAN), 4500u);
    EXPECT_EQ(pcw(PC_SONG_TIME), 0u);
    for (uint32_t off : {8u, 104u, 148u, 164u, 168u, 184u, 188u, 196u}) EXPECT_EQ(pcw(off), 0u) << off;
    EXPECT_EQ(pcw(PC_CHART), kChart);
    // Without a seek no song time is set, so the three time words in the play state keep their
    // fill pattern.
    EXPECT_EQ(kit::bytes(kPsr + PSR_TIME_MS, 12), std::vector<uint8_t>(12, 0xA5));
    EXPECT_EQ(memset_calls(), 1u);
    EXPECT_TRUE(g_handled.empty());
}

TEST(TimelineReset, SectionModeSeeksToTheStartTime) {
    struct Case {
        const char* name;
        uint32_t section, mark, start, selector;
        uint32_t time;     // the song time set
        uint32_t frames, units; // the time in frames (60 a second) and in 1/1920 s
        bool seeks;
        std::vector<uint32_t> kinds;
    };
    // A seek needs section mode on and a marker time other than 0; a start time of 0 still seeks,
    // but dispatches nothing. Conversions truncate: 1001 ms is 60.06 frames and 1921.92 units,
    // stored as 60 and 1921, and 600 ms is exactly 36 and 1152. Both nonzero seeks pass the tempo
    // events at 0 and 500, and the note at 100 between them reaches no handler.
    const Case cases[] = {
        {"section words unset", 1, 0, 1001, 0, 0, 0, 0, false, {}},
        {"section mode off", 0, 1001, 1001, 0, 0, 0, 0, false, {}},
        {"selector 0 takes the start time", 1, 600, 1001, 0, 1001, 60, 1921, true, {4, 4}},
        {"selector 1 takes the marker time", 1, 600, 1001, 1, 600, 36, 1152, true, {4, 4}},
        {"a start time of 0", 1, 600, 0, 0, 0, 0, 0, true, {}},
    };
    for (const Case& c : cases) {
        setup();
        plant_reset_data();
        kit::plant32(kPsr + PSR_SECTION_MODE, {c.section});
        kit::plant32(data_progress::globals::SECTION_MARK, {c.mark});
        kit::plant32(data_progress::globals::SECTION_START, {c.start});
        kit::fill(kPsr + PSR_TIME_MS, 12, 0xA5);
        const kit::Untouched pc(kPc, PLAY_CONTEXT_SIZE,
                                {{PC_CHART, 4}, {PC_STATE + PSR_TIME_MS, 12}, {PC_STATE + PSR_SECTION_MODE, 4}});
        const kit::Untouched tl(kTl, CHART_TIMELINE_SIZE,
                                {{CS_START_TEMPO, 2}, {CT_SEGMENT_COUNT, 8}, {CT_HANDLERS, CT_HANDLER_SLOTS * 8}});
        call(0x0006FD84, {kTl, c.selector});
        // The reset range changes in each case. The three time words lie outside that range,
        // inside the play state, and may change only when a seek sets the song time.
        EXPECT_TRUE(c.seeks ? pc.only({{PC_RESET_FROM, PC_RESET_BYTES}, {PC_STATE + PSR_TIME_MS, 12}})
                            : pc.only({{PC_RESET_FROM, PC_RESET_BYTES}}))
            << c.name;
        EXPECT_TRUE(tl.only({})) << c.name;
        EXPECT_EQ(pcw(PC_SONG_TIME), c.time) << c.name;
        if (c.seeks) {
            EXPECT_EQ(psrw(PSR_TIME_MS), c.time) << c.name;
            EXPECT_EQ(psrw(PSR_TIME_FRAMES), c.frames) << c.name;
            EXPECT_EQ(psrw(PSR_TIME_UNITS), c.units) << c.name;
        } else {
            EXPECT_EQ(kit::bytes(kPsr + PSR_TIME_MS, 12), std::vector<uint8_t>(12, 0xA5)) << c.name;
        }
        std::vector<uint32_t> kinds;
        for (const Handled& h : g_handled) kinds.push_back(h.kind);
        EXPECT_EQ(kinds, c.kinds) << c.name;
        // The map has one tempo of 500 ms a beat, so nine beats last 4500 ms whether the song time
        // is 0, 600 or 1001.
        EXPECT_EQ(pcw(PC_SPAN), 4500u) << c.name;
    }
}

TEST(TimelineReset, SongTimeInThreeUnits) {
    setup();
    plant_reset_data();
    kit::plant32(kPsr + PSR_SECTION_MODE, {1});
    // Only the marker time is planted here, so the 1001 can come from nowhere but selector 1.
    kit::plant32(data_progress::globals::SECTION_MARK, {1001});
    call(0x0006FD84, {kTl, 1});
    EXPECT_EQ(psrw(PSR_TIME_MS), 1001u);
    EXPECT_EQ(psrw(PSR_TIME_FRAMES), 60u);
    EXPECT_EQ(psrw(PSR_TIME_UNITS), 1921u);
}

} // namespace
