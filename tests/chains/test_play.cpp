// A play from the play set-up scene on: the option menu driven on the pad,
// its settings applied, the gameplay scene set up on them and a synthetic
// chart played on the song's clock.
#include "chains/chain_kit.h"
#include "chains/play_chart.h"
#include "chains/play_notes.h"
#include "chains/play_run.h"
#include "chains/play_scene.h"
#include "chains/play_setup.h"
#include "chains/start_up.h"

#include "guest/data/progress/exports.h"
#include "guest/shell/exports.h"
#include "runtime/guest.h"
#include "runtime/hle/ctrl.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

using chain::counts;
using chain::Counts;
using chain::in_scene;
using chain::plant_play;
using chain::play_context;
using chain::play_state;
using chain::play_state_record;
using chain::player_result;
using chain::reach_play_setup;
using chain::requested_scene;
using chain::scene_state;
using chain::start_play;

constexpr uint32_t kUp = 0x10, kRight = 0x20, kDown = 0x40, kLeft = 0x80, kCircle = 0x2000;
constexpr uint32_t kModel = data_progress::globals::PROGRESS_MODEL, kRecord = data_progress::globals::PLAY_RECORD;

// The set-up menu: the cursor steps row 0's value forward twice (3 to 5),
// moves down and steps row 1's value back from 0, which wraps to 2; up and
// down once more leave the cursor on row 1; Circle applies the choices and
// asks for the gameplay scene, whose set-up takes the play mode from them.
TEST(PlayChain, TheSetUpMenuAppliesItsChoicesAndStartsTheGameplayScene) {
    chain::ChainHost host;
    plant_play(host, chain::chart_file(chain::small_chart(), 3500));
    host.in_child([&] {
        reach_play_setup(host);
        const uint32_t scene = psp_read32(shell::globals::CURRENT_SCENE);
        // The eight texts are placed, keyed in record order, in the boot
        // group's text resource.
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(psp_read32(scene + 464 + 76 * i + 8), 0x34F38DAEu + i) << i;
        EXPECT_NE(psp_read32(scene + 1072), 0u);
        for (uint32_t row = 0; row < 4; ++row)
            EXPECT_EQ(psp_read32(scene + 128 + 84 * row + 12), chain::kPlaySetupInitial[row]) << row;
        for (uint32_t b : {kRight, kRight, kDown, kLeft, kUp, kDown}) host.press(b);
        EXPECT_EQ(psp_read32(scene + 92), 1u) << "cursor row";
        host.press(kCircle);
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 60, [] { return requested_scene() == 2; }));
        EXPECT_EQ(psp_read16(kModel + 64), 6u) << "row 0's value 5, plus one";
        EXPECT_EQ(psp_read8(kModel + 66), 2u);
        EXPECT_EQ(psp_read8(kModel + 67), 1u);
        EXPECT_EQ(psp_read8(kModel + 68), 2u);
        EXPECT_EQ(psp_read8(kModel + 36), 1u);
        EXPECT_EQ(psp_read32(kModel + 44), 1u);
        EXPECT_EQ(psp_read32(kModel + 48), 2u);
        for (uint32_t at : {56u, 60u}) {
            EXPECT_EQ(psp_read16(kModel + at), 2u);
            EXPECT_EQ(psp_read16(kModel + at + 2), 94u);
        }
        EXPECT_EQ(psp_read32(kRecord + 4), 2u);
        const uint16_t ids[4] = {101, 102, 4, 5};
        const uint32_t kinds[4] = {1, 2, 3, 1};
        for (uint32_t p = 0; p < 4; ++p) {
            EXPECT_EQ(psp_read16(kRecord + 40 + 2 * p), ids[p]) << p;
            EXPECT_EQ(psp_read32(kRecord + 216 + 632 * p), kinds[p]) << p;
        }
        EXPECT_EQ(psp_read16(0x134272), 64u);
        EXPECT_EQ(psp_read16(0x134274), 42u);
        EXPECT_EQ(psp_read16(0x134276), 60u);
        // The gameplay scene's set-up: its record pointer is the
        // PlayStateRecord (PlayContext +736), whose play mode is the
        // progress model's byte +36, 1 (linked play); its sub-mode 0.
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 60, [] { return in_scene(2); }));
        const uint32_t play = psp_read32(shell::globals::CURRENT_SCENE), context = psp_read32(0x199230);
        ASSERT_NE(context, 0u);
        EXPECT_EQ(psp_read32(play + 3916), context + 736);
        EXPECT_EQ(psp_read8(context + 736), 1u);
        EXPECT_EQ(psp_read8(context + 737), 0u);
        // Linked play requests no numbered data file.
        EXPECT_EQ(psp_read32(play + 3920), 0u);
        EXPECT_EQ(psp_read32(play + 3924), 0u);
        host.expect_no_faults();
    });
}

// The play with no input: every note passes its windows and is recorded as
// a miss; the play ends on its own (the post-result wait of 7680 steps, 240
// frames) and the scene fades out. The song (silent frames the stand-in
// decodes) is the play's clock: the play time is the stream's sample total
// in milliseconds, and its frame count follows; the timing bounds come
// from the windows' record.
TEST(PlayChain, WithNoInputEveryNoteIsMissedAndThePlayEnds) {
    chain::ChainHost host;
    plant_play(host, chain::chart_file(chain::small_chart(), 3500));
    host.in_child([&] {
        start_play(host);
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 300, [] { return play_state() == 4; }));
        // The play runs on the song's clock: once the song plays, the play
        // time moves with the stream's sample total.
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 300, [] { return psp_read32(play_context() + 12) > 0; }));
        host.run_frames(psp_display_vblanks() + 20);
        const uint32_t samples = psp_read32(play_context() + 188), ms = psp_read32(play_context() + 12);
        EXPECT_EQ(ms, (uint32_t)((float)samples * 10.0f / 441.0f));
        EXPECT_EQ(psp_read32(play_state_record() + 684), ms * 60 / 1000);
        for (uint32_t b = 0; b < 6; ++b)
            EXPECT_EQ((int32_t)psp_read32(play_context() + 80 + 4 * b), chain::kTimingBoundFrames[b] * 1000 / 60) << b;
        // The flow ends the play (step 7) once the post-result wait is
        // over, and the scene fades out.
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 900, [] {
            return play_state() != 0xFFFFFFFFu && psp_read8(play_state_record() + 8) == 7;
        }));
        EXPECT_EQ(psp_read32(play_state_record() + 264), 3u) << "note total";
        EXPECT_EQ(psp_read16(play_state_record() + 436), 3u) << "notes judged";
        EXPECT_EQ(counts(), (Counts{0, 3, 0, 0, 0}));
        EXPECT_EQ(psp_read32(player_result() + 12), 0u) << "best combo";
        EXPECT_EQ(psp_read8(play_state_record() + 872), 1u) << "ended, with misses";
        EXPECT_EQ(psp_read32(play_state_record() + 876), 7680u) << "the post-result wait ran out";
        host.expect_no_faults();
    });
}

// ---- a play on the pad -----------------------------------------------------------------------

// The timing bounds in milliseconds, from the judgement windows' record: a
// frame count f gives (f * 1000) / 60, truncated toward zero.
int32_t bound(int i) { return (int32_t)chain::kTimingBoundFrames[i] * 1000 / 60; }

// The grade of a press y milliseconds after the note (negative: early) by
// the window test: the best band widened by 16 ms on its early side, and
// inside it grade 4 from 1 frame early to 2 frames late when the play has
// grade 4; then the middle bands give 2, the outer bands 1.
int grade_of(int32_t y, bool grade4) {
    if (y < bound(0) || y > bound(5)) return 0;
    if (bound(2) - 16 < y && y <= bound(3)) {
        if (!grade4) return 3;
        if (y == 0) return 4;
        return y > 0 ? (y < 2 * 1000 / 60 ? 4 : 3) : (y > -(1 * 1000 / 60) ? 4 : 3);
    }
    if ((bound(1) < y && y <= bound(2)) || (bound(3) < y && y <= bound(4))) return 2;
    if ((bound(0) < y && y <= bound(1)) || (bound(4) < y && y <= bound(5))) return 1;
    return 0;
}

using chain::kLaneButtons;

// Notes every 190 ms on lanes 0 to 8 in turn, about 2,400 frames of play;
// note i of the first 175 is pressed at the offset of class i mod 7 (on
// time, early and late into the best band, the middle bands and the outer
// bands; at this spacing no two presses come closer than 50 ms); the last
// 25 are not pressed. The misses come last, so that the order in which the play
// judges everything is the order of the presses, then the misses: a miss
// is booked only when its note leaves the play window.
constexpr uint32_t kFirstNote = 2000, kNoteSpacing = 190, kNotes = 200, kPressed = 175;
constexpr int32_t kOffsets[7] = {8, -100, 100, -257, 250, -417, 417};
uint32_t note_time(uint32_t i) { return kFirstNote + kNoteSpacing * i; }

// The chart: the starting tempo, bar lines every two seconds, the song's
// start, a tempo change halfway, the notes, and one event of each further
// kind the format has: a lane's sound id (2), kind 5, a sound event (7), a
// timing bound set to the value the record gives it (8), a beat flash
// (11). The last bar line keeps the clock running past the last note's
// windows.
std::vector<chain::ChartEvent> pad_chart() {
    std::vector<chain::ChartEvent> e = {{0, 0, chain::kTempo, 120}, {500, 0, chain::kSongStart}};
    for (uint32_t bar = 0; bar * 2000 <= 42000; ++bar) e.push_back({bar * 2000, 0, chain::kBarLine, (uint16_t)bar});
    e.push_back({1000, 3, chain::kKind2, 0});
    e.push_back({1100, 0, chain::kKind5, 0});
    e.push_back({1200, 0, chain::kKind7, 0});
    e.push_back({1300, 0, chain::kKind8, (uint16_t)(128 + chain::kTimingBoundFrames[0])});
    e.push_back({1400, 0, chain::kKind11, 0});
    e.push_back({8000, 0, chain::kTempo, 150});
    for (uint32_t i = 0; i < kNotes; ++i) e.push_back({note_time(i), (uint8_t)(i % 9), chain::kNote});
    std::stable_sort(e.begin(), e.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    return e;
}

// What the play records, computed from the chart, the presses, the windows
// and the rules of the judgement recorders, the gauge update and the score
// rate.
struct Expected {
    Counts counts{};
    int32_t best_combo = 0, gauge = 256, score = 0;
};
Expected expected(bool grade4) {
    Expected x;
    const int32_t n = kNotes;
    int32_t combo = 0;
    const auto gauge = [&x](int32_t d) {
        if (d < 0 && x.gauge >= 1024) x.gauge -= 16;
        x.gauge = std::max(0, x.gauge + d);
        if (x.gauge >= 1024 || x.gauge / 42 >= 24) x.gauge = 1024;
    };
    std::vector<std::pair<int32_t, int>> judged; // press time, grade
    for (uint32_t i = 0; i < kPressed; ++i)
        judged.push_back({(int32_t)note_time(i) + kOffsets[i % 7], grade_of(kOffsets[i % 7], grade4)});
    std::sort(judged.begin(), judged.end());
    for (uint32_t i = kPressed; i < kNotes; ++i) judged.push_back({0, 0});
    for (const auto& [time, g] : judged) {
        switch (g) {
            case 4:
            case 3:
                gauge(std::max<int32_t>(2, (int16_t)(3072 / n)));
                ++(g == 4 ? x.counts.grade4 : x.counts.grade3);
                break;
            case 2: {
                const int16_t d = (int16_t)(9216 / (6 * n));
                gauge(d <= 0 ? 1 : d);
                ++x.counts.grade2;
                break;
            }
            case 1:
                // The recorder and the key event each take the penalty.
                gauge(-17);
                gauge(-17);
                ++x.counts.grade1;
                break;
            default:
                gauge(-51);
                ++x.counts.miss;
        }
        combo = g >= 2 ? combo + 1 : 0;
        x.best_combo = std::max(x.best_combo, combo);
    }
    const int32_t g4 = x.counts.grade4, g3 = x.counts.grade3, g2 = x.counts.grade2;
    x.score = grade4 ? g4 * 100000 / n + (g3 * 100000 / n) / 2 + (g2 * 100000 / n) / 10
                     : g3 * 100000 / n + (g2 * 100000 / n) / 2;
    return x;
}

// One press of the pad: the lanes' buttons at a play time.
struct PadPress {
    uint32_t time, buttons;
    // A press held: the play time at which it comes off (0: two frames
    // after it went on).
    uint32_t release = 0;
};
// The set-up's row 3 (its initial value 2, which the chains keep) is the
// lane-map mode: 2 mirrors the lanes, so a note of lane l falls in column
// 8 - l, whose button hits it.
std::vector<PadPress> pad_presses() {
    static_assert(chain::kPlaySetupInitial[3] == 2);
    std::vector<PadPress> p;
    for (uint32_t i = 0; i < kPressed; ++i) p.push_back({note_time(i) + kOffsets[i % 7], kLaneButtons[8 - i % 9]});
    std::sort(p.begin(), p.end(), [](const PadPress& a, const PadPress& b) { return a.time < b.time; });
    return p;
}

// The pad's presses as the game's frames go by: a press goes on the pad
// when the play time shown by a frame is within a frame (16.7 ms) of its
// moment, and comes off two frames later (a held press: at its release
// time).
constexpr uint32_t kScriptGlobals = 0x00187680;

struct PadSchedule {
    std::vector<PadPress> presses;
    size_t next = 0;
    struct Held {
        uint32_t buttons;
        int frames;
        uint32_t release;
    };
    std::vector<Held> held;

    // The results hand-over of the scene's end state: the script globals of
    // the save block it writes (from +360), as the first frame that has
    // asked for the hub left them (the request follows the hand-over), and
    // how much the services had logged by then.
    std::string log_path;
    bool results_seen = false;
    uint32_t results[9] = {};
    uintmax_t log_bytes = 0;

    void frame() {
        if (play_state() == 6 && requested_scene() == 7 && !results_seen) {
            results_seen = true;
            for (uint32_t k = 0; k < 9; ++k) results[k] = psp_read32(kScriptGlobals + 360 + 4 * k);
            log_bytes = std::filesystem::file_size(log_path);
        }
        if (play_state() != 4 || play_context() == 0) return;
        const uint32_t ms = psp_read32(play_context() + 12);
        uint32_t buttons = 0;
        for (Held& h : held) --h.frames;
        std::erase_if(held, [ms](const Held& h) { return h.release ? ms + 17 >= h.release : h.frames <= 0; });
        for (; next < presses.size() && ms + 17 >= presses[next].time; ++next)
            held.push_back({presses[next].buttons, 2, presses[next].release});
        for (const Held& h : held) buttons |= h.buttons;
        psp_ctrl_set_ex(buttons, 128, 128, 0, 0);
    }
};

// The notes hit on time, early and late through every window and missed:
// the grade counts, the longest combo, the life gauge and the score rate
// of the local player's result record are those the rules give for the
// chosen offsets, and the scene's end state hands them to the save block's
// script globals. The game judges a press in the frame after the one that
// put it on the pad, up to a frame from its moment either way; every chosen
// offset keeps its grade over a frame either way.
TEST(PlayChain, NotesHitAtChosenOffsetsGetTheirGradesComboGaugeAndScore) {
    chain::ChainHost host;
    plant_play(host, chain::chart_file(pad_chart(), 42500));
    PadSchedule pad;
    pad.presses = pad_presses();
    for (size_t k = 1; k < pad.presses.size(); ++k)
        ASSERT_GE(pad.presses[k].time - pad.presses[k - 1].time, 50u) << "presses a few frames apart";
    pad.log_path = (host.folder() / "services.log").string();
    host.each_frame([&pad](uint64_t) { pad.frame(); });
    host.in_child([&] {
        start_play(host);
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 300, [] { return play_state() == 4; }));
        const bool grade4 = psp_read8(play_state_record() + 260) != 0;
        for (int32_t offset : kOffsets)
            for (int32_t slack : {-17, 17})
                ASSERT_EQ(grade_of(offset, grade4), grade_of(offset + slack, grade4)) << offset;
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 3000, [] {
            return play_state() != 0xFFFFFFFFu && psp_read8(play_state_record() + 8) == 7;
        }));
        EXPECT_EQ(pad.next, pad.presses.size()) << "every press was made";
        const Expected x = expected(grade4);
        EXPECT_EQ(psp_read32(play_state_record() + 264), kNotes) << "note total";
        EXPECT_EQ(counts(), x.counts);
        EXPECT_EQ((int32_t)psp_read32(player_result() + 12), x.best_combo) << "best combo";
        EXPECT_EQ((int32_t)psp_read32(player_result() + 0), x.gauge) << "life gauge";
        EXPECT_EQ((int32_t)psp_read32(player_result() + 8), x.score) << "score rate";
        // The end state hands the results to the script globals of the save
        // block: the grade-4, grade-3 and grade-2 counts at +368, +372 and
        // +376, grade 1 and misses together at +380, the best combo, the
        // score and the gauge's segments (the gauge / 42, 24 when full) at
        // +384, +388 and +392. Then the scene asks for the hub.
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 300, [&] { return pad.results_seen; }));
        EXPECT_EQ((int32_t)pad.results[2], x.counts.grade4);
        EXPECT_EQ((int32_t)pad.results[3], x.counts.grade3);
        EXPECT_EQ((int32_t)pad.results[4], x.counts.grade2);
        EXPECT_EQ((int32_t)pad.results[5], x.counts.grade1 + x.counts.miss);
        EXPECT_EQ((int32_t)pad.results[6], x.best_combo);
        EXPECT_EQ((int32_t)pad.results[7], x.score);
        EXPECT_EQ((int32_t)pad.results[8], std::min(24, x.gauge / 42));
        // Nothing failed up to the hand-over (the way back to the hub is
        // the return chain's).
        EXPECT_EQ(chain::fault_lines(host.log().substr(0, pad.log_bytes)), std::vector<std::string>{});
    });
}

// ---- a press held --------------------------------------------------------------------------

// Three notes on lane 2 (column 6, Cross), far enough apart that no two
// windows meet: the first is hit on time and its button held down through
// the second note's whole window, then let go; the third is hit on time.
// A held button is no new press, so the second note is missed; while the
// lane is held its lane event byte keeps the level the hit raised and its
// press display object's position stops halfway ((end + 64) / 2); the
// first frame it is not held clears the byte and hands the animation to
// the object's own step (flags 7). (When the miss is booked, and with it
// whether it falls between the two hits' combo, is the play window's
// geometry, which the chain does not check.)
constexpr uint32_t kHeldLane = 2, kHeldColumn = 8 - kHeldLane, kHoldNotes[3] = {1000, 2200, 3400};
constexpr uint32_t kHoldRelease = 2800;

struct LaneSample {
    bool taken = false;
    uint32_t level = 0, flags = 0, position = 0, end = 0, object = 0;
};
LaneSample lane_sample(uint32_t lane) {
    const uint32_t input = psp_read32(0x001992E4), object = psp_read32(input + 28 + 4 * lane);
    LaneSample s{true, psp_read8(input + lane)};
    s.object = object;
    if (object != 0) {
        s.flags = psp_read16(object + 124);
        s.position = psp_read32(object + 436);
        s.end = psp_read32(object + 432);
    }
    return s;
}

TEST(PlayChain, AButtonHeldThroughTheNextNoteDoesNotHitItAndKeepsItsLaneEvent) {
    std::vector<chain::ChartEvent> chart = {
        {0, 0, chain::kTempo, 120}, {0, 0, chain::kBarLine, 0}, {500, 0, chain::kSongStart}};
    for (uint32_t t : kHoldNotes) chart.push_back({t, kHeldLane, chain::kNote});
    chart.push_back({4400, 0, chain::kBarLine, 1});
    chain::ChainHost host;
    plant_play(host, chain::chart_file(chart, 4600));
    PadSchedule pad;
    pad.presses = {{kHoldNotes[0] + 8, kLaneButtons[kHeldColumn], kHoldRelease},
                   {kHoldNotes[2] + 8, kLaneButtons[kHeldColumn]}};
    pad.log_path = (host.folder() / "services.log").string();
    LaneSample after_hit, held, released;
    host.each_frame([&](uint64_t) {
        pad.frame();
        if (play_state() != 4 || play_context() == 0) return;
        const uint32_t ms = psp_read32(play_context() + 12);
        LaneSample* at = nullptr;
        if (ms >= kHoldRelease + 100)
            at = &released;
        else if (ms >= kHoldNotes[1] + 300)
            at = &held;
        else if (ms >= kHoldNotes[0] + 200)
            at = &after_hit;
        if (at && !at->taken) *at = lane_sample(kHeldColumn);
    });
    host.in_child([&] {
        start_play(host);
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 300, [] { return play_state() == 4; }));
        const int hit = grade_of(8, psp_read8(play_state_record() + 260) != 0);
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 900, [] { return chain::play_ended(); }));
        Counts x{};
        (hit == 4 ? x.grade4 : x.grade3) = 2;
        x.miss = 1;
        EXPECT_EQ(counts(), x);
        ASSERT_TRUE(after_hit.taken && held.taken && released.taken);
        EXPECT_NE(after_hit.level, 0u);
        EXPECT_EQ(held.level, after_hit.level);
        // The chains' packages animate one frame (end 0): the halfway stop
        // is 32, where the frame step would have carried the position to
        // some thousands over the held frames.
        ASSERT_NE(held.object, 0u) << "the lane has its press display object";
        EXPECT_EQ(held.flags, 5u);
        EXPECT_EQ(held.position, (held.end + 64) / 2);
        EXPECT_EQ(released.level, 0u);
        EXPECT_EQ(released.flags & 7u, 7u);
        host.expect_no_faults();
    });
}

} // namespace
