// Plays on judgement windows of the chain's choosing, one window set each,
// every press judged in a frame chosen to the millisecond: on every band's
// edges and a millisecond off them (on the first set also a frame off
// them), at the outer late bound, and a grade 1 pressed again; misses fall
// between the hits. Every note's judgement is
// read from its timed object and checked against the grade the window
// rules give its offset, and the results after every judged frame (grade
// counts, gauge, combo, note tally) and at the end (the score rate)
// against the recording rules replayed in the order the game booked them.
#include "chains/chain_kit.h"
#include "chains/play_chart.h"
#include "chains/play_notes.h"
#include "chains/play_run.h"
#include "chains/play_scene.h"
#include "chains/play_setup.h"

#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using chain::Counts;
using chain::PlayTotals;
using chain::TimingBounds;
using chain::WatchedNote;

// ---- the rules ----------------------------------------------------------------------------------

// A bound of the record in milliseconds: the record keeps 128 + f for f
// frames, and the play takes (x * 1000 - 128000) / 60, truncated toward
// zero.
struct Windows {
    std::array<int32_t, 6> ms;
    // Outer, middle and inner early; inner, middle and outer late.
    int32_t oe, me, ie, il, ml, ol;
};
Windows windows_of(const TimingBounds& f) {
    std::array<int32_t, 6> b;
    for (int i = 0; i < 6; ++i) b[i] = ((128 + f[i]) * 1000 - 128000) / 60;
    return {b, b[0], b[1], b[2], b[3], b[4], b[5]};
}

// The window test of a press y ms after the note (negative: early), in a
// play that gives grade 4: the first band that holds gives the grade. The
// best band reaches 16 ms further early; inside it grade 4 takes the
// offsets short of 2 frames late and of 1 frame early ((2 * 1000) / 60 and
// (1 * 1000) / 60 ms, the frame counts the play's set-up gives), grade 3
// the rest.
int window_grade(int32_t y, const Windows& w) {
    if (y < w.oe || y > w.ol) return 0;
    if (w.ie - 16 < y && y <= w.il) {
        if (y == 0) return 4;
        return y > 0 ? (y < 2000 / 60 ? 4 : 3) : (y > -(1000 / 60) ? 4 : 3);
    }
    if ((w.me < y && y <= w.ie) || (w.il < y && y <= w.ml)) return 2;
    if ((w.oe < y && y <= w.me) || (w.ml < y && y <= w.ol)) return 1;
    return 0;
}

// What the game does with a note's presses, in order: a note stays open to
// presses until the play time reaches its outer late bound, when a note
// still unjudged is marked passed (state 7) before any press of that frame
// is looked at; a press counts only when its grade is above the note's
// state; grade 1 leaves the note in play, a better grade takes it out. A
// note that leaves the play window passed books a miss there.
constexpr int8_t kPassed = 7;
std::vector<int8_t> states_of(const std::vector<int32_t>& offsets, const Windows& w) {
    std::vector<int8_t> states;
    int8_t state = 0;
    for (int32_t y : offsets) {
        if (y >= w.ol) break;
        const int g = window_grade(y, w);
        if (g <= state) continue;
        state = (int8_t)g;
        states.push_back(state);
        if (g >= 2) break;
    }
    if (state == 0) states.push_back(kPassed);
    return states;
}

// The play's results under the recording rules, booked one by one.
struct Results {
    explicit Results(int32_t notes) : n(notes) {}
    int32_t n;
    Counts counts{};
    int32_t gauge = 256, segments = 6, combo = 0, best_combo = 0;
    int16_t tally = 0;

    // The gauge update: a loss from a full gauge takes 16 more; the gauge
    // stays within 0..1024 and is full from 24 segments of 42 on.
    void step_gauge(int32_t d) {
        if (d < 0 && gauge >= 1024) gauge -= 16;
        gauge = std::clamp(gauge + d, 0, 1024);
        segments = gauge / 42;
        if (segments >= 24) gauge = 1024;
    }
    void hit(int grade) {
        if (grade >= 3) {
            step_gauge(std::max<int32_t>(2, (int16_t)(3072 / n)));
            ++(grade == 4 ? counts.grade4 : counts.grade3);
        } else {
            const int16_t d = (int16_t)(9216 / (6 * n));
            step_gauge(d <= 0 ? 1 : d);
            ++counts.grade2;
        }
        ++tally;
        best_combo = std::max(best_combo, ++combo);
    }
    // Grade 1: the recorder's penalty, then the key event's second one.
    void grade1() {
        step_gauge(-17);
        ++counts.grade1;
        combo = 0;
        step_gauge(-17);
    }
    void miss() {
        step_gauge(-51);
        ++counts.miss;
        ++tally;
        combo = 0;
    }
    // A note that leaves in a state other than passed adds to the tally.
    void left() { ++tally; }

    // The score rate with grade 4 in play: grade 4 weighs 1, grade 3 a
    // half and grade 2 a tenth, each part truncated on its own.
    int32_t score() const {
        const int32_t g4 = counts.grade4, g3 = counts.grade3, g2 = counts.grade2;
        return g4 * 100000 / n + (g3 * 100000 / n) / 2 + (g2 * 100000 / n) / 10;
    }
};

// ---- the plan -------------------------------------------------------------------------------------

// A note of the chart: pressed at `offset` ms from its time (none: never
// pressed), and once more `again` frames after that press when not 0.
struct NotePlan {
    std::optional<int32_t> offset;
    uint32_t again = 0;
};

// The notes placed: each note's first press (or, unpressed, its own time)
// in a frame of its own 6 frames after the one before, the note's time
// such that the game judges the press at exactly its offset (the walk's
// time is the play clock less the visual offset's 9 ms base), and each
// note on the first lane, from the one after the previous note's, where no
// press falls inside another note's windows.
constexpr uint32_t kFirstFrame = 90, kFrameStep = 6;
constexpr int32_t kVisualBase = 9;

constexpr uint8_t kNoLane = 0xFF;

struct PlacedNote {
    uint32_t time;
    uint8_t lane;
    std::vector<uint32_t> press_clocks; // the play clock of each press's frame
    std::vector<int32_t> offsets;
};

std::vector<PlacedNote> place(const std::vector<NotePlan>& plan, const Windows& w) {
    std::vector<PlacedNote> placed;
    uint8_t lane = 8;
    for (size_t i = 0; i < plan.size(); ++i) {
        const uint32_t k = kFirstFrame + kFrameStep * (uint32_t)i, clock = chain::frame_clock(k);
        PlacedNote n;
        n.time = (uint32_t)((int32_t)clock - kVisualBase - plan[i].offset.value_or(0));
        if (plan[i].offset) {
            n.press_clocks.push_back(clock);
            n.offsets.push_back(*plan[i].offset);
            if (plan[i].again) {
                const uint32_t later = chain::frame_clock(k + plan[i].again);
                n.press_clocks.push_back(later);
                n.offsets.push_back((int32_t)later - kVisualBase - (int32_t)n.time);
            }
        }
        // A press at play clock c judges a note of time t of its lane when
        // the offset c - 9 - t lies strictly between the outer bounds.
        const auto clash = [&w](const PlacedNote& a, const PlacedNote& b) {
            for (uint32_t c : a.press_clocks) {
                const int32_t y = (int32_t)c - kVisualBase - (int32_t)b.time;
                if (w.oe < y && y < w.ol) return true;
            }
            return false;
        };
        n.lane = kNoLane;
        for (uint8_t tries = 1; tries <= 9 && n.lane == kNoLane; ++tries) {
            const uint8_t l = (uint8_t)((lane + tries) % 9);
            if (std::none_of(placed.begin(), placed.end(), [&](const PlacedNote& o) {
                    return o.lane == l && (clash(n, o) || clash(o, n));
                }))
                n.lane = l;
        }
        if (n.lane != kNoLane) lane = n.lane;
        placed.push_back(n);
    }
    return placed;
}

// The chart: the starting tempo, a bar line, the song's start, the notes,
// and a bar line two seconds after the last, which keeps the clock running
// until every note has left the play window.
std::vector<chain::ChartEvent> chart_of(const std::vector<PlacedNote>& notes, uint32_t* end) {
    std::vector<chain::ChartEvent> e = {
        {0, 0, chain::kTempo, 120}, {0, 0, chain::kBarLine, 0}, {500, 0, chain::kSongStart}};
    uint32_t last = 0;
    for (const PlacedNote& n : notes) {
        e.push_back({n.time, n.lane, chain::kNote});
        last = std::max(last, n.time);
    }
    e.push_back({last + 2000, 0, chain::kBarLine, 1});
    std::stable_sort(e.begin(), e.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    *end = last + 2500;
    return e;
}

// The look of a note of look key 0 in a play without play flags: the first
// of rows 0 to 7 of the look table whose key is 0, else row 8. A spawner
// of one layer places the note there with the element of its group for
// the play style and the note's column; the row's flag 0x2, or 0x4 with
// the play's spawner byte 0, pulses it.
struct NoteLook {
    uint32_t row, layer, group;
    bool pulse;
};
NoteLook key0_look() {
    uint32_t row = 8;
    for (uint32_t k = 0; k < 8 && row == 8; ++k)
        if (chain::kLookTable[k].key == 0) row = k;
    const chain::LookRow& r = chain::kLookTable[row];
    struct Spawner {
        uint32_t look, layer, group;
    };
    constexpr Spawner kSpawners[] = {{0x0006A46C, 12, 0}, {0x0006A9E4, 16, 0}, {0x0006AB64, 14, 0}};
    for (const Spawner& s : kSpawners)
        if (s.look == r.look) return {row, s.layer, s.group, (r.flags & 0x6) != 0};
    ADD_FAILURE() << "row " << row << "'s look is not a spawner of one layer";
    return {};
}

// ---- the play --------------------------------------------------------------------------------------

// Plays the notes on the windows and checks every note and the results.
void play(const TimingBounds& bounds, const std::vector<NotePlan>& plan) {
    const Windows w = windows_of(bounds);
    const std::vector<PlacedNote> notes = place(plan, w);
    for (const PlacedNote& n : notes) ASSERT_NE(n.lane, kNoLane) << "no lane for the note at " << n.time;
    uint32_t end = 0;
    const std::vector<chain::ChartEvent> chart = chart_of(notes, &end);
    // The set-up's row 3 (its initial value 2, which the chains keep) is the
    // lane-map mode: 2 mirrors the lanes, so a note of lane l falls in column
    // 8 - l, whose button hits it.
    static_assert(chain::kPlaySetupInitial[3] == 2);
    std::vector<chain::TimedPress> presses;
    for (const PlacedNote& n : notes)
        for (uint32_t c : n.press_clocks) presses.push_back({c, chain::kLaneButtons[8 - n.lane]});

    chain::ChainHost host;
    host.steady_guest_time();
    chain::plant_play(host, chain::chart_file(chart, end), bounds, end + 1500);
    chain::PlayWatch watch(presses);
    host.each_frame([&watch](uint64_t) { watch.frame(); });
    host.in_child([&] {
        chain::start_play(host);
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 300, [] { return chain::play_state() == 4; }));
        // The set-up leaves the look key (PlayContext +1368), the play
        // style (+208) and the spawner byte (+244) at 0.
        ASSERT_EQ(psp_read32(chain::play_context() + 1368), 0u) << "look key";
        ASSERT_EQ(psp_read32(chain::play_context() + 208), 0u) << "play style";
        ASSERT_EQ(psp_read8(chain::play_context() + 244), 0u) << "spawner byte";
        const NoteLook look = key0_look();
        for (uint32_t b = 0; b < 6; ++b)
            ASSERT_EQ((int32_t)psp_read32(chain::play_context() + 80 + 4 * b), w.ms[b]) << "bound " << b;
        ASSERT_NE(psp_read8(chain::play_state_record() + 260), 0u) << "the play gives grade 4";
        const uint32_t last = notes.back().press_clocks.empty() ? notes.back().time : notes.back().press_clocks.back();
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + last * 60 / 1000 + 600, [&] { return watch.done(); }))
            << watch.pressed() << " of " << presses.size() << " presses made";
        host.run_frames(psp_display_vblanks() + 2);
        ASSERT_EQ(psp_read32(chain::play_state_record() + 264), notes.size()) << "note total";

        // Each note: the states its timed object took, each press's in the
        // frame the press was made for.
        ASSERT_EQ(watch.notes().size(), notes.size());
        struct Booking {
            uint32_t frame, time;
            int grade; // 1..4, 0 a miss, -1 a note leaving unmissed
        };
        std::vector<Booking> bookings;
        for (size_t i = 0; i < notes.size(); ++i) {
            const PlacedNote& n = notes[i];
            const auto it = std::find_if(watch.notes().begin(), watch.notes().end(), [&n](const WatchedNote& o) {
                return o.due == n.time && o.column == 8 - n.lane;
            });
            ASSERT_NE(it, watch.notes().end()) << "note " << i;
            const WatchedNote& o = *it;
            SCOPED_TRACE("note " + std::to_string(i) + " at " + std::to_string(n.time) + ", offsets " +
                         (n.offsets.empty() ? std::string("none") : std::to_string(n.offsets[0])));
            ASSERT_FALSE(o.lost);
            ASSERT_TRUE(o.released);
            EXPECT_EQ(o.layer, look.layer) << "the layer of look row " << look.row;
            EXPECT_EQ(o.animation, chain::effect_element(look.group, 0, o.column)) << "the element of its column";
            EXPECT_EQ(o.pulse, look.pulse) << "the flags of look row " << look.row;
            std::vector<int8_t> seen;
            for (const WatchedNote::Change& c : o.changes) seen.push_back(c.state);
            const std::vector<int8_t> want = states_of(n.offsets, w);
            EXPECT_EQ(seen, want);
            if (seen != want) continue;
            for (size_t k = 0; k < o.changes.size(); ++k) {
                const WatchedNote::Change& c = o.changes[k];
                if (c.state == kPassed) continue;
                // A press's grade is booked in its own frame.
                const size_t press = (size_t)(std::find_if(n.offsets.begin(), n.offsets.end(), [&](int32_t y) {
                                                  return window_grade(y, w) == c.state;
                                              }) - n.offsets.begin());
                ASSERT_LT(press, n.press_clocks.size());
                EXPECT_EQ(c.clock, n.press_clocks[press]) << "the frame of the grade-" << (int)c.state << " press";
                bookings.push_back({c.frame, n.time, c.state});
            }
            if (o.released_state == kPassed)
                bookings.push_back({o.released_frame, n.time, 0});
            else if (o.released_state == 1)
                bookings.push_back({o.released_frame, n.time, -1});
        }
        if (::testing::Test::HasFailure()) return;

        // The results after every frame that booked anything: the bookings
        // of a frame in the walk's order, by the notes' times.
        std::sort(bookings.begin(), bookings.end(), [](const Booking& a, const Booking& b) {
            return std::tie(a.frame, a.time) < std::tie(b.frame, b.time);
        });
        Results x((int32_t)notes.size());
        const std::vector<PlayTotals>& totals = watch.totals();
        for (size_t k = 0; k < bookings.size(); ++k) {
            const Booking& b = bookings[k];
            if (b.grade >= 2) x.hit(b.grade);
            else if (b.grade == 1) x.grade1();
            else if (b.grade == 0) x.miss();
            else x.left();
            if (k + 1 < bookings.size() && bookings[k + 1].frame == b.frame) continue;
            ASSERT_LT(b.frame, totals.size());
            const PlayTotals& t = totals[b.frame];
            SCOPED_TRACE("after the frame at " + std::to_string(t.clock) + " ms");
            EXPECT_EQ(t.counts, x.counts);
            EXPECT_EQ(t.gauge, x.gauge) << "life gauge";
            EXPECT_EQ(t.segments, x.segments) << "gauge segments";
            EXPECT_EQ(t.combo, x.combo) << "combo";
            EXPECT_EQ(t.best_combo, x.best_combo) << "best combo";
            EXPECT_EQ(t.tally, x.tally) << "note tally";
            if (::testing::Test::HasFailure()) return;
        }
        // The play ends neither drained nor full, so that every step shows.
        EXPECT_GT(x.gauge, 0);
        EXPECT_LT(x.gauge, 1024);
        const uint32_t r = chain::player_result();
        EXPECT_EQ(chain::counts(), x.counts);
        EXPECT_EQ((int32_t)psp_read32(r + 0), x.gauge) << "life gauge";
        EXPECT_EQ((int32_t)psp_read32(r + 8), x.score()) << "score rate";
        EXPECT_EQ((int32_t)psp_read32(r + 12), x.best_combo) << "best combo";
        host.expect_no_faults();
    });
}

// ---- the window sets --------------------------------------------------------------------------------

// Asymmetric windows: -400, -233, -100, 150, 283 and 450 ms. Hits in the
// best band and the grade-4 zone first, on their edges, fill the gauge (the
// tenth lands in the last segment, which fills it); a grade 1 takes it off
// full and a grade 2 into the last segment again. Then every bound, a
// millisecond and a frame (17 ms) either side of it, the best band's early
// widening (-116 ms), a note never pressed, and a grade 1 pressed again
// 25 frames later into the grade-4 zone.
TEST(PlayWindows, AsymmetricBandsGradeEveryEdge) {
    play({-24, -14, -6, 9, 17, 27},
         {{-15}, {0}, {32}, {150}, {-100}, {-115}, {149}, {-16}, {33}, {1},
          {-399}, {-232},
          {-417}, {-401}, {-400}, {-383},
          {-250}, {-234}, {-233}, {-216},
          {433}, {449}, {450}, {451}, {467},
          {-133}, {-117}, {-116}, {-99},
          {}, {-399, 25},
          {133}, {151}, {167},
          {266}, {282}, {283}, {284}, {300}});
}

// An empty middle early band: -300, -116, -116, 66, 216 and 350 ms. The
// outer early band then reaches the best band's early widening, where the
// best band still decides (-131 to -116 ms) and the outer band gives grade
// 1 just before it (-132 ms). Every bound and a millisecond either side, a
// note never pressed, and a grade 1 pressed again 13 frames later.
TEST(PlayWindows, AnEmptyMiddleEarlyBandLeavesTheOuterBandToTheBestBand) {
    play({-18, -7, -7, 4, 13, 21},
         {{-131}, {-117}, {-116}, {-115}, {65}, {66}, {0},
          {-301}, {-300}, {-299}, {-133}, {-132},
          {67}, {215}, {216}, {217}, {349}, {350}, {351},
          {}, {-299, 13}});
}

// Empty outer early and middle late bands: -83, -83, -33, 50, 50 and 100 ms,
// narrow enough for the grade-4 zone to reach past the inner early bound.
// A press on the outer early bound gets no grade (the note is missed); the
// best band's late edge meets the outer late band.
TEST(PlayWindows, EmptyOuterEarlyAndMiddleLateBandsGradeNothingOfTheirOwn) {
    play({-5, -5, -2, 3, 3, 6},
         {{-48}, {-16}, {-15}, {32}, {33}, {49}, {50},
          {-84}, {-83}, {-82}, {-50}, {-49},
          {51}, {99}, {100}, {101}, {}});
}

} // namespace
