// The audio-clock step.
#include "context_kit.h"
#include "guest/play/params/exports.h"

namespace {

using namespace ck;

// The result is 0xFFFFFFFF once the chart has ended, 1 when the song has started or there is no
// cursor, and 0 when the step is held or the song has not started.
uint32_t step(uint32_t samples, uint32_t m = 1) { return call(0x000706A8, {kTl, samples, m}); }

std::vector<uint32_t> handled_kinds() {
    std::vector<uint32_t> kinds;
    for (const Handled& h : g_handled) kinds.push_back(h.kind);
    return kinds;
}

// A running play of a chart: gate 1, the cursor on the first event, a tempo map.
void running(const std::vector<Ev>& chart) {
    plant_chart(chart);
    kit::plant32(kPc + PC_CLOCK_CURSOR, {kChart});
    kit::plant8(kPsr + PSR_RUN_STATE, {RUN_STATE_RUNNING});
    // One segment at 500 ms a beat, so 1000 ms is two beats. Call setup first, since it clears
    // both records and would wipe what is planted here.
    plant_tempo_map({{0, 500}});
}

// The PlayContext and the timeline patterned, bar the fields the step reads
// and the beat flash, which the tests watch go from 0 to 1.
struct ClockGuards {
    // Fields listed here keep their planted values. Build the guards after the last plant and just
    // before the step, or the test's own plants could show up as writes of the step.
    kit::Untouched pc{kPc, PLAY_CONTEXT_SIZE,
                      {{PC_SONG_STARTED, 1}, {PC_CLOCK_CURSOR, 4}, {PC_LATCHED, 2}, {PC_BEAT_FLASH, 4},
                       {PC_STATE + PSR_RUN_STATE, 1}, {PC_STATE + PSR_SECTION_MODE, 4}}};
    // The handler table must stay out of the pattern because the step calls through the addresses
    // in it. The eight bytes at CT_SEGMENT_COUNT take in the map pointer as well.
    kit::Untouched tl{kTl, CHART_TIMELINE_SIZE,
                      {{CS_SONG_START, 4}, {CT_SEGMENT_COUNT, 8}, {CT_SAMPLE_TOTAL, 4}, {CT_SECTION_APPLIED, 8},
                       {CT_HANDLERS, CT_HANDLER_SLOTS * CT_HANDLER_SIZE}}};

    // The started flag, the play time in its four words, the cursor, the beat flash, the span, the sample
    // total with its copy, the gate and the two section words.
    void expect_only_clock_fields(std::source_location at = std::source_location::current()) const {
        // The twelve bytes at PSR_TIME_MS are milliseconds, frames and units. The location passed
        // on is the caller's, so a failure points at the test and not at this helper.
        pc.expect_only({{PC_SONG_STARTED, 1}, {PC_SONG_TIME, 4}, {PC_CLOCK_CURSOR, 4}, {PC_BEAT_FLASH, 4},
                        {PC_SPAN, 4}, {PC_SAMPLE_COPY, 4}, {PC_STATE + PSR_RUN_STATE, 1},
                        {PC_STATE + PSR_TIME_MS, 12}}, at);
        tl.expect_only({{CT_SAMPLE_TOTAL, 4}, {CT_SECTION_APPLIED, 4}, {CT_SECTION_END_ARMED, 4}}, at);
    }
};

TEST(AudioClock, SamplesBecomeThePlayTime) {
    struct Case {
        uint32_t before, samples, m;
        uint32_t ms, frames, units;
    };
    // Milliseconds are total * m * 1000 / 44100, rounded down: 735 gives 16.67, stored as 16, and
    // 22050 with m at 2 gives 1000. The total itself is stored without m. Frames run at 60 a
    // second and units at 960 a beat, so 16 ms is 30.72 units, stored as 30.
    const Case cases[] = {
        {0, 735, 1, 16, 0, 30}, {0, 44100, 1, 1000, 60, 1920}, {44000, 100, 1, 1000, 60, 1920},
        {22050, 0, 2, 1000, 60, 1920}, {0, 44145, 1, 1001, 60, 1921},
    };
    for (const Case& c : cases) {
        setup();
        // These times are far ahead when compared unsigned; as signed numbers they would be in the
        // past and the chart would end. The kind 1 event has to come first, because an end event
        // at the cursor ends the chart even before it is due.
        running({{0xFFFFFF00u, 0, 1, 0}, {0xFFFFFFF0u, 0, 6, 0}});
        kit::plant32(kTl + CT_SAMPLE_TOTAL, {c.before});
        EXPECT_EQ(step(c.samples, c.m), 0u);
        EXPECT_EQ(w(kTl + CT_SAMPLE_TOTAL), c.before + c.samples);
        EXPECT_EQ(pcw(PC_SAMPLE_COPY), c.before + c.samples);
        EXPECT_EQ(pcw(PC_SONG_TIME), c.ms) << c.samples;
        EXPECT_EQ(psrw(PSR_TIME_MS), c.ms) << c.samples;
        EXPECT_EQ(psrw(PSR_TIME_FRAMES), c.frames) << c.samples;
        EXPECT_EQ(psrw(PSR_TIME_UNITS), c.units) << c.samples;
        EXPECT_EQ(pcw(PC_SPAN), 4500u);
        ASSERT_EQ(calls(play_params::STREAM_CLOCK).size(), 1u);
        EXPECT_EQ(calls(play_params::STREAM_CLOCK)[0].args[0], play_params::globals::SOUND_EVENTS);
        EXPECT_EQ(calls(play_params::STREAM_CLOCK)[0].args[1], c.samples);
        EXPECT_EQ(calls(play_params::STREAM_CLOCK)[0].args[2], c.m);
    }
}

TEST(AudioClock, GatesThatDoNothing) {
    struct Case {
        const char* name;
        uint16_t holds;
        uint32_t exit;
        uint8_t gate;
        uint16_t latched;
        uint32_t result;
        bool moves;
    };
    // A step that moves also returns 0 here, because the song has not started, so the total tells
    // the two apart: 1735 when it moves, 1000 when it is held.
    const Case cases[] = {
        {"a hold bit", 4, 0, 1, 0, 0, false},
        {"the stall bit holds nothing", 1, 0, 1, 0, 0, true},
        {"the exit flag", 0, 1, 1, 0, 0, false},
        {"gate 6", 0, 0, 6, 0, 0, false},
        {"gate 2 without a latched value", 0, 0, 2, 0, 0, false},
        {"gate 2 with a latched value", 0, 0, 2, 1, 0, true},
        {"gate 3 runs", 0, 0, 3, 0, 0, true},
    };
    for (const Case& c : cases) {
        setup();
        running({{0xFFFFFF00u, 0, 1, 0}, {0xFFFFFFF0u, 0, 6, 0}});
        kit::plant32(kTl + CT_SAMPLE_TOTAL, {1000});
        kit::plant8(kPc + PC_SONG_STARTED, {0});
        kit::plant16(data_progress::globals::PROGRESS_MODEL, {c.holds});
        g_exit = c.exit;
        kit::plant8(kPsr + PSR_RUN_STATE, {c.gate});
        kit::plant16(kPc + PC_LATCHED, {c.latched});
        const ClockGuards guards;
        EXPECT_EQ(step(735), c.result) << c.name;
        EXPECT_EQ(w(kTl + CT_SAMPLE_TOTAL), c.moves ? 1735u : 1000u) << c.name;
        if (c.moves) {
            guards.expect_only_clock_fields();
        } else {
            EXPECT_TRUE(guards.pc.only({})) << c.name;
            EXPECT_TRUE(guards.tl.only({})) << c.name;
        }
        // The stream clock is called once even when the step is held, so that call must not depend
        // on the gates.
        EXPECT_EQ(calls(play_params::STREAM_CLOCK).size(), 1u) << c.name;
    }
}

TEST(AudioClock, GateZeroResetsTheTotal) {
    setup();
    running({{0xFFFFFF00u, 0, 1, 0}, {0xFFFFFFF0u, 0, 6, 0}});
    kit::plant32(kTl + CT_SAMPLE_TOTAL, {5000});
    kit::plant8(kPc + PC_SONG_STARTED, {1});
    kit::plant8(kPsr + PSR_RUN_STATE, {RUN_STATE_STOPPED});
    // A stopped gate drops both the 5000 already counted and the 735 passed in, so the next
    // running step counts from zero.
    EXPECT_EQ(step(735), 0u);
    EXPECT_EQ(w(kTl + CT_SAMPLE_TOTAL), 0u);
    EXPECT_EQ(psp_read8(kPc + PC_SONG_STARTED), 0u);
    kit::plant8(kPsr + PSR_RUN_STATE, {RUN_STATE_RUNNING});
    step(735);
    EXPECT_EQ(w(kTl + CT_SAMPLE_TOTAL), 735u);
}

TEST(AudioClock, StreamInStateThreeStandsStill) {
    for (uint32_t state : {3u, 4u}) {
        setup();
        running({{0xFFFFFF00u, 0, 1, 0}, {0xFFFFFFF0u, 0, 6, 0}});
        kit::plant8(kPc + PC_SONG_STARTED, {1});
        g_stream_state = state;
        EXPECT_EQ(step(735), state == 3 ? 0u : 1u);
        EXPECT_EQ(w(kTl + CT_SAMPLE_TOTAL), state == 3 ? 0u : 735u);
    }
}

TEST(AudioClock, WithoutCursorTheTotalStillMoves) {
    setup();
    // Without a call to running there is no cursor and no tempo map. Samples still add up and the
    // result is 1 although the song has not started, but the play time stays at 77.
    kit::plant8(kPsr + PSR_RUN_STATE, {RUN_STATE_RUNNING});
    kit::plant32(kPc + PC_SONG_TIME, {77});
    EXPECT_EQ(step(735), 1u);
    EXPECT_EQ(w(kTl + CT_SAMPLE_TOTAL), 735u);
    EXPECT_EQ(pcw(PC_SAMPLE_COPY), 735u);
    EXPECT_EQ(pcw(PC_SONG_TIME), 77u);
}

// Steps of 735 samples (16 ms, 33 ms, 50 ms, ...) over a chart.
TEST(AudioClock, DispatchesDueEventsStartsTheSongAndEndsTheChart) {
    setup();
    // Events that share a time are handled in list order. The kind 5 event sits behind the end
    // event and must not be reached.
    running({{0, 0, 4, 150}, {16, 0, 3, 0}, {16, 3, 1, 0}, {20, 0, 11, 0}, {33, 0, 3, 0},
             {40, 0, 16, 0}, {40, 0, 8, 0}, {900, 0, 6, 0}, {901, 0, 5, 0}});
    const ClockGuards guards;
    EXPECT_EQ(step(735), 1u); // 16 ms: tempo, song start, note
    EXPECT_EQ(handled_kinds(), (std::vector<uint32_t>{4, 3, 1}));
    EXPECT_EQ(psp_read8(kPc + PC_SONG_STARTED), 1u);
    EXPECT_EQ(calls(play_params::STREAM_PERMIT).size(), 1u);
    EXPECT_EQ(pcw(PC_CLOCK_CURSOR), ev(3));
    EXPECT_EQ(psp_read_f32(kPc + PC_BEAT_FLASH), 0.0f);
    EXPECT_EQ(step(735), 1u); // 33 ms: beat flash, a second song-start marker
    EXPECT_EQ(handled_kinds(), (std::vector<uint32_t>{4, 3, 1, 11, 3}));
    EXPECT_EQ(psp_read_f32(kPc + PC_BEAT_FLASH), 1.0f);
    // The second kind 3 still gets its handler call, but the stream is permitted just once, when
    // the song first starts.
    EXPECT_EQ(calls(play_params::STREAM_PERMIT).size(), 1u);
    // The kind 6 event at 900 ms ends the chart as soon as the cursor meets it, 850 ms early and
    // without a handler call.
    EXPECT_EQ(step(735), 0xFFFFFFFFu); // 50 ms: kind 16 passed over, kind 8, then the end
    EXPECT_EQ(handled_kinds(), (std::vector<uint32_t>{4, 3, 1, 11, 3, 8}));
    EXPECT_EQ(play_context_guard_count(PX_GUARD_KIND), 1u);
    EXPECT_EQ(psp_read8(kPsr + PSR_RUN_STATE), 2u);
    EXPECT_EQ(pcw(PC_CLOCK_CURSOR), 0u);
    guards.expect_only_clock_fields();
    for (const Handled& h : g_handled) {
        EXPECT_EQ(h.self, kTl);
        EXPECT_EQ(h.flag, 1u);
    }
}

TEST(AudioClock, BeatFlashIsSetBeforeItsHandler) {
    setup();
    // Only the first event is due at 16 ms, and its kind is served by record 0, whose function is
    // replaced below. Kind 5 at 800 ms keeps the end event away from the cursor, so the result
    // stays 0.
    running({{0, 0, 11, 0}, {800, 0, 5, 0}, {900, 0, 6, 0}});
    float seen = -1.0f;
    kit::fake(kHandlerFns, 0, [&seen] {
        seen = psp_read_f32(kPc + PC_BEAT_FLASH);
        psp_cpu.gpr[PSP_V0] = 0;
    });
    EXPECT_EQ(step(735), 0u);
    EXPECT_EQ(seen, 1.0f);
}

TEST(AudioClock, ResultsAtTheCursor) {
    struct Case {
        const char* name;
        std::vector<Ev> chart;
        uint8_t started;
        int32_t negative_kind;
        uint32_t result, cursor; // cursor: event index, ~0 = 0
        std::vector<uint32_t> kinds;
    };
    // A step of 735 samples reaches 16 ms, so an event at 17 waits and one at 16 is due. In the
    // last case the negative result stops the step at once, and kind 5 at 6 ms is not handled
    // although it is due.
    const Case cases[] = {
        {"not yet due, song not started", {{17, 0, 1, 0}, {900, 0, 6, 0}}, 0, -1, 0, 0, {}},
        {"not yet due, song started", {{17, 0, 1, 0}, {900, 0, 6, 0}}, 1, -1, 1, 0, {}},
        {"an event at the play time is due", {{16, 0, 1, 0}, {800, 0, 5, 0}, {900, 0, 6, 0}}, 0, -1, 0, 1, {1}},
        {"the end event ahead of time ends the chart", {{5, 0, 2, 0}, {9000, 0, 6, 0}}, 1, -1, 0xFFFFFFFFu, ~0u, {2}},
        {"a negative handler result", {{5, 0, 2, 0}, {6, 0, 5, 0}, {900, 0, 6, 0}}, 1, 2, 0xFFFFFFFFu, ~0u, {2}},
    };
    for (const Case& c : cases) {
        setup();
        running(c.chart);
        kit::plant8(kPc + PC_SONG_STARTED, {c.started});
        if (c.negative_kind >= 0) g_handler_result[c.negative_kind] = -1;
        EXPECT_EQ(step(735), c.result) << c.name;
        EXPECT_EQ(pcw(PC_CLOCK_CURSOR), c.cursor == ~0u ? 0u : ev(c.cursor)) << c.name;
        EXPECT_EQ(handled_kinds(), c.kinds) << c.name;
        // Both endings return 0xFFFFFFFF and clear the cursor, but only the end event moves the
        // run state to 2; a negative handler result leaves it at 1.
        const bool ended_by_kind6 = c.result == 0xFFFFFFFFu && c.negative_kind < 0;
        EXPECT_EQ(psp_read8(kPsr + PSR_RUN_STATE), ended_by_kind6 ? 2u : 1u) << c.name;
    }
}

TEST(AudioClock, SectionModeStartsAtTheSectionAndEndsAtItsEnd) {
    setup();
    running({{500, 0, 1, 0}, {1000, 0, 3, 0}, {1010, 0, 2, 0}, {1020, 0, 5, 0}, {1100, 0, 8, 0},
             {9000, 0, 6, 0}});
    kit::plant32(kTl + CS_SONG_START, {1000});
    kit::plant32(kPsr + PSR_SECTION_MODE, {1});
    kit::plant32(data_progress::globals::SECTION_START, {1010});
    kit::plant32(data_progress::globals::SECTION_END, {1050});
    const ClockGuards guards;
    // No samples are passed, so the total comes from the section alone: 1010 * 44100 / 1000 =
    // 44541. The events at 500 and 1000 are skipped without a handler call, yet the song still
    // counts as started and the stream is permitted.
    EXPECT_EQ(step(0), 1u); // the total starts at the section: 1010 ms
    guards.expect_only_clock_fields();
    EXPECT_EQ(w(kTl + CT_SAMPLE_TOTAL), 44541u);
    EXPECT_EQ(w(kTl + CT_SECTION_APPLIED), 1u);
    EXPECT_EQ(w(kTl + CT_SECTION_END_ARMED), 1u);
    EXPECT_EQ(pcw(PC_SONG_TIME), 1010u);
    EXPECT_EQ(handled_kinds(), (std::vector<uint32_t>{2})); // the song starts before the section
    EXPECT_EQ(psp_read8(kPc + PC_SONG_STARTED), 1u);
    EXPECT_EQ(calls(play_params::STREAM_PERMIT).size(), 1u);
    // 17640 samples add 400 ms, which takes the time past the end at 1050. The end must be checked
    // before events are handed out, or kind 5 at 1020 would be handled first.
    EXPECT_EQ(step(441 * 40), 0xFFFFFFFFu); // 1050 ms: the section end, kind 5 not dispatched
    EXPECT_EQ(handled_kinds(), (std::vector<uint32_t>{2}));
    EXPECT_EQ(psp_read8(kPsr + PSR_RUN_STATE), 2u);
    EXPECT_EQ(pcw(PC_CLOCK_CURSOR), 0u);
}

TEST(AudioClock, SectionModeNeedsTheSectionWordsClear) {
    setup();
    running({{500, 0, 1, 0}, {9000, 0, 6, 0}});
    kit::plant32(kPsr + PSR_SECTION_MODE, {1});
    // With this word nonzero the section is not applied, so the total counts up from 0 to 735 and
    // does not jump to the section start.
    kit::plant32(data_progress::globals::PLAY_READY, {1});
    kit::plant32(data_progress::globals::SECTION_START, {1010});
    EXPECT_EQ(step(735), 0u);
    EXPECT_EQ(w(kTl + CT_SAMPLE_TOTAL), 735u);
    EXPECT_EQ(w(kTl + CT_SECTION_APPLIED), 0u);
}

} // namespace
