// A play's result filed by the flow's result step as the best of its step
// in the local profile, and saved; a worse play on the saved block keeps
// it.
#include "chains/chain_kit.h"
#include "chains/play_exit.h"
#include "chains/play_return.h"
#include "chains/play_run.h"
#include "chains/play_scene.h"
#include "chains/play_setup.h"
#include "chains/start_up.h"

#include "guest/shell/exports.h"
#include "runtime/guest.h"
#include "runtime/hle/ctrl.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using chain::in_scene;
using chain::play_context;
using chain::play_state_record;
using chain::scene_state;

constexpr uint32_t kCircle = 0x2000;
constexpr uint32_t kGlobals = 0x00187680, kProgressModel = 0x00132928, kSaveBlock = 0x00133C70;
constexpr uint32_t kFlowController = 0x00187E4C;
constexpr const char* kSaveFile = "ms/PSP/SAVEDATA/QKTZ04183/RIV2DAT";
constexpr uint8_t kSavedMark = 201;

uint32_t global(uint32_t n) { return psp_read32(kGlobals + 4 * n); }

// The chart's three notes lie on lanes 2, 3 and 4, which every play style
// uses: in the linked play (style 0, the lanes mirrored) the default key
// layout gives their columns 6, 5 and 4 Cross, Triangle and Right.
constexpr uint32_t kNoteTimes[3] = {1000, 1500, 2000}, kNoteButtons[3] = {0x4000, 0x1000, 0x20};
std::vector<chain::ChartEvent> chart() {
    std::vector<chain::ChartEvent> e = {
        {0, 0, chain::kTempo, 120}, {0, 0, chain::kBarLine, 0}, {500, 0, chain::kSongStart}};
    for (uint8_t i = 0; i < 3; ++i) e.push_back({kNoteTimes[i], (uint8_t)(2 + i), chain::kNote});
    e.push_back({3000, 0, chain::kBarLine, 1});
    return e;
}

// The local profile's entry of the step's record key and entry number (the
// step key: the current step's record key, 1 when it is not above 0; the
// entry: script global 87), and its place in the save block.
uint32_t step_entry() {
    const int32_t step_key = (int32_t)psp_read32(kFlowController + 0x58);
    const uint32_t key = step_key > 0 ? (uint32_t)step_key : 1;
    return kProgressModel + 0x19AEC + 24 + 56 * key + 8 * global(87);
}

// The notes the set-up scene's linked play hits, 8 ms late (in the best band);
// the third flow's play after it is not played.
struct Hits {
    int notes = 0, next = 0, held = 0;
    void frame() {
        if (chain::play_state() != 4 || play_context() == 0 || psp_read8(play_state_record()) != 1) return;
        // Once the last press has come off the pad is left alone (the exit
        // menu's Circle is the chain's).
        if (next == notes && held == 0) return;
        const uint32_t ms = psp_read32(play_context() + 12);
        if (held > 0) --held;
        if (next < notes && ms + 17 >= kNoteTimes[next] + 8) held = 2, ++next;
        psp_ctrl_set_ex(held > 0 ? kNoteButtons[next - 1] : 0, 128, 128, 0, 0);
    }
};

// The score of a linked play with `hits` of the chart's three notes hit in
// the best band and the rest missed: the score rate gives each note of the
// best grade 100000 / 3.
uint32_t score_of(int hits) { return (uint32_t)hits * 100000 / 3; }

// The local profile's best value of the step, in the saved file.
uint32_t saved_best(const chain::ChainHost& host) {
    std::ifstream f(host.data() / kSaveFile, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(f)), {});
    const uint32_t at = step_entry() - kSaveBlock;
    uint32_t v = 0;
    if (saved.size() >= at + 4) std::memcpy(&v, saved.data() + at, 4);
    return v;
}

// From the start-up to the saved result: the set-up scene's linked play
// with `hits` notes hit, whose end state hands its results to the script
// globals; the hub's arm of play mode 0 plays again, a play of the third
// flow (which hands nothing over), whose exit menu opens after its song;
// Circle on the first row (exit code 7) ends it, and the hub's arm of 7
// runs the result step. Its procedure copies the step's result from the
// globals into the step's score record and files the score in the local
// profile's entry of the step, which keeps the higher of the two; its
// script marks global 201 and saves the block. `best_before` is the
// entry's best as the start-up found it (0 in a new save block).
void session(chain::ChainHost& host, int hits, uint32_t best_before) {
    host.start();
    ASSERT_TRUE(host.run_until(900, [] { return in_scene(7) && scene_state() == 2; }));
    EXPECT_EQ(psp_read32(step_entry()), best_before);
    host.run_frames(psp_display_vblanks() + 30);
    chain::request_play_setup();
    ASSERT_TRUE(host.run_until(psp_display_vblanks() + 60, [] { return in_scene(10) && scene_state() == 1; }));
    host.press(kCircle);
    ASSERT_TRUE(host.run_until(psp_display_vblanks() + 60, [] { return in_scene(2); }));
    ASSERT_TRUE(host.run_until(psp_display_vblanks() + 900, [] { return chain::play_ended(); }));
    const uint32_t score = psp_read32(chain::player_result() + 8);
    EXPECT_EQ(score, score_of(hits));
    ASSERT_TRUE(host.run_until(psp_display_vblanks() + 600,
                               [] { return chain::play_state() == 4 && psp_read8(play_state_record() + 1) != 0; }));
    const uint32_t menu = psp_read32(shell::globals::CURRENT_SCENE) + 3928;
    ASSERT_TRUE(host.run_until(psp_display_vblanks() + 900, [menu] { return psp_read8(menu + 1) == 4; }));
    host.press(kCircle);
    ASSERT_TRUE(host.run_until(psp_display_vblanks() + 600, [] { return in_scene(7); }));
    const size_t logged = host.log().size();
    ASSERT_TRUE(host.run_until(psp_display_vblanks() + 600, [&] {
        return global(kSavedMark) == 1 && host.log().find("Savedata WROTE", logged) != std::string::npos;
    }));
    host.run_frames(psp_display_vblanks() + 30);
    EXPECT_EQ(global(97), score) << "the linked play's hand-over";
    EXPECT_EQ(psp_read32(kFlowController + 0x114), score) << "the step's score record";
    const uint32_t best = std::max(best_before, score);
    EXPECT_EQ(global(6), score > best_before ? 1u : 0u) << "a new best";
    EXPECT_EQ(psp_read32(step_entry()), best);
    EXPECT_EQ(saved_best(host), best);
    host.expect_no_faults();
}

// All three notes hit, then, on the block the first run saved, one: the
// first run's score is the step's best and saved; the worse second run is
// filed but leaves the best, in memory and in the file, as it was.
TEST(PlayResultChain, TheResultStepFilesTheScoreAsTheStepsBestAndSavesItAndAWorseRunKeepsIt) {
    chain::ChainHost host;
    chain::StartUpFiles files = chain::hub_play_files();
    chain::Script results;
    results.set_global(kSavedMark, 1).op(234, {0}).op(236).op(9);
    files.shared = {{"k9F31F884.scr", game_files::stored(results.bytes())}};
    std::array<uint32_t, 9> arms;
    arms.fill(chain::kFlowEnd);
    arms[0] = chain::kFlowPlayAgain;
    arms[7] = arms[8] = chain::kFlowResults;
    chain::plant_hub_play(host, files, chain::chart_file(chart(), 3500), 5000, arms);
    for (const int hits : {3, 1}) {
        SCOPED_TRACE(hits);
        Hits pad{hits};
        host.each_frame([&pad](uint64_t) { pad.frame(); });
        host.in_child([&] { session(host, hits, hits == 3 ? 0 : score_of(3)); });
    }
}

} // namespace
