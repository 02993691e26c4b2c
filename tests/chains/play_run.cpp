/*
 * Plants the data of a play, drives the host from start-up through the set-up scene into the
 * gameplay scene, and reads the play's records from guest memory. plant_play comes before
 * start_play, which runs reach_play_setup itself. The record readers keep no copy and follow the
 * play context pointer afresh at each call.
 */
#include "chains/play_run.h"

#include "chains/play_scene.h"
#include "chains/play_setup.h"
#include "chains/start_up.h"

#include "guest/shell/exports.h"
#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

namespace chain {

namespace {
constexpr uint32_t kCircle = 0x2000;
} // namespace

std::vector<ChartEvent> small_chart() {
    return {{0, 0, kTempo, 120}, {0, 0, kBarLine, 0}, {500, 0, kSongStart},  {1000, 0, kNote},
            {1500, 1, kNote},    {2000, 2, kNote},    {3000, 0, kBarLine, 1}};
}

void plant_play(ChainHost& host, const game_files::Bytes& chart, const TimingBounds& bounds, uint32_t song_ms) {
    StartUpFiles files;
    files.boot = per_play_tables();
    plant_start_up(host, files);
    play_setup_scene_data(host.module());
    player_card_formats(host.module());
    gameplay_data(host.module(), host.disc(), chart, song_ms, bounds);
}

uint32_t requested_scene() {
    // The requested ids are 32-bit words, one per level: level 2 reads the word at +8.
    return psp_read32(shell::globals::SCENE_HOLDER_REQUESTED + 4 * psp_read32(shell::globals::SCENE_HOLDER_LEVEL));
}

void reach_play_setup(ChainHost& host) {
    host.start();
    ASSERT_TRUE(host.run_until(900, [] { return in_scene(7) && scene_state() == 2; }));
    // Limits here are vblank totals, not spans, so each adds its margin to the count so far.
    host.run_frames(psp_display_vblanks() + 30);
    request_play_setup();
    ASSERT_TRUE(host.run_until(psp_display_vblanks() + 60, [] { return in_scene(10) && scene_state() == 1; }));
}

void start_play(ChainHost& host) {
    reach_play_setup(host);
    host.press(kCircle);
    ASSERT_TRUE(host.run_until(psp_display_vblanks() + 60, [] { return in_scene(2); }));
}

uint32_t play_state() { return in_scene(2) ? scene_state() : 0xFFFFFFFFu; }
uint32_t play_context() { return psp_read32(0x199230); }
uint32_t play_state_record() { return play_context() + 736; }
uint32_t player_result() { return play_state_record() + 272; }
// The scene is tested first, so the context pointer is not followed outside the gameplay scene.
bool play_ended() { return play_state() != 0xFFFFFFFFu && psp_read8(play_state_record() + 8) == 7; }

void PrintTo(const Counts& c, std::ostream* os) {
    *os << "{grade 1 " << c.grade1 << ", miss " << c.miss << ", grade 2 " << c.grade2 << ", grade 3 " << c.grade3
        << ", grade 4 " << c.grade4 << "}";
}

Counts counts() {
    // Five signed halfwords from +16 to +24, in the order of Counts; the casts keep the sign, so
    // 0xFFFF reads as -1.
    const uint32_t r = player_result();
    return {(int16_t)psp_read16(r + 16), (int16_t)psp_read16(r + 18), (int16_t)psp_read16(r + 20),
            (int16_t)psp_read16(r + 22), (int16_t)psp_read16(r + 24)};
}

} // namespace chain
