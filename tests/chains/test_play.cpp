// A play from the play set-up scene on: the option menu driven on the pad,
// its settings applied, the gameplay scene set up on them and a synthetic
// chart played on the song's clock.
#include "chains/chain_kit.h"
#include "chains/play_chart.h"
#include "chains/play_scene.h"
#include "chains/play_setup.h"
#include "chains/start_up.h"

#include "guest/data/progress/exports.h"
#include "guest/shell/exports.h"
#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using chain::in_scene;
using chain::scene_state;

constexpr uint32_t kUp = 0x10, kRight = 0x20, kDown = 0x40, kLeft = 0x80, kCircle = 0x2000;
constexpr uint32_t kModel = data_progress::globals::PROGRESS_MODEL, kRecord = data_progress::globals::PLAY_RECORD;

uint32_t requested_scene() {
    return psp_read32(shell::globals::SCENE_HOLDER_REQUESTED + 4 * psp_read32(shell::globals::SCENE_HOLDER_LEVEL));
}

// The hub idle after its first script, then scene 10 brought up.
void reach_play_setup(chain::ChainHost& host) {
    host.start();
    ASSERT_TRUE(host.run_until(900, [] { return in_scene(7) && scene_state() == 2; }));
    host.run_frames(psp_display_vblanks() + 30);
    chain::request_play_setup();
    ASSERT_TRUE(host.run_until(psp_display_vblanks() + 60, [] { return in_scene(10) && scene_state() == 1; }));
}

// A small chart: the starting tempo, a bar line, the song's start, three
// notes on three lanes and a bar line after them, which keeps the clock
// running until the last note has passed its late window (the clock stops
// at the last event before the end, which the cursor takes at once).
std::vector<chain::ChartEvent> small_chart() {
    return {{0, 0, chain::kTempo, 120},     {0, 0, chain::kBarLine, 0}, {500, 0, chain::kSongStart},
            {1000, 0, chain::kNote},        {1500, 1, chain::kNote},    {2000, 2, chain::kNote},
            {3000, 0, chain::kBarLine, 1}};
}

// Everything a play reads, the start-up's included.
void plant_play(chain::ChainHost& host, const game_files::Bytes& chart) {
    chain::StartUpFiles files;
    files.boot = chain::per_play_tables();
    chain::plant_start_up(host, files);
    chain::play_setup_scene_data(host.module());
    chain::player_card_formats(host.module());
    chain::gameplay_data(host.module(), host.disc(), chart, 5000);
}

// The set-up menu: the cursor steps row 0's value forward twice (3 to 5),
// moves down and steps row 1's value back from 0, which wraps to 2; up and
// down once more leave the cursor on row 1; Circle applies the choices and
// asks for the gameplay scene, whose set-up takes the play mode from them.
TEST(PlayChain, TheSetUpMenuAppliesItsChoicesAndStartsTheGameplayScene) {
    chain::ChainHost host;
    plant_play(host, chain::chart_file(small_chart(), 3500));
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

// From the set-up scene's menu, as it comes up, into the gameplay scene.
void start_play(chain::ChainHost& host) {
    reach_play_setup(host);
    host.press(kCircle);
    ASSERT_TRUE(host.run_until(psp_display_vblanks() + 60, [] { return in_scene(2); }));
}

uint32_t play_state() { return in_scene(2) ? scene_state() : 0xFFFFFFFFu; }

// The play's records: the PlayContext, its PlayStateRecord (+736) and the
// local player's result record (PlayStateRecord +272).
uint32_t play_context() { return psp_read32(0x199230); }
uint32_t play_state_record() { return play_context() + 736; }
uint32_t player_result() { return play_state_record() + 272; }

// The grade counts of the local player's result record: grade 1, miss,
// grade 2, grade 3, grade 4.
struct Counts {
    int16_t grade1, miss, grade2, grade3, grade4;
    bool operator==(const Counts&) const = default;
};
Counts counts() {
    const uint32_t r = player_result();
    return {(int16_t)psp_read16(r + 16), (int16_t)psp_read16(r + 18), (int16_t)psp_read16(r + 20),
            (int16_t)psp_read16(r + 22), (int16_t)psp_read16(r + 24)};
}

// The play with no input: every note passes its windows and is recorded as
// a miss; the play ends on its own (the post-result wait of 7680 steps, 240
// frames) and the scene fades out. The song (silent
// frames the stand-in decodes) is the play's clock: the play time is the
// stream's sample total in milliseconds, and its frame count follows.
TEST(PlayChain, WithNoInputEveryNoteIsMissedAndThePlayEnds) {
    chain::ChainHost host;
    plant_play(host, chain::chart_file(small_chart(), 3500));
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
        EXPECT_EQ(psp_read32(play_context() + 80), (uint32_t)((-8 * 1000) / 60)) << "outer early bound";
        // The flow ends the play (step 7) once the post-result wait is
        // over, and the scene fades out. (What follows, the results'
        // hand-over and the way back to the hub, is the next chain's.)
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

} // namespace
