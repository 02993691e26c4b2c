// The road of a play as the play chains drive it: the hub idle after its
// first script, the play set-up scene brought up, its menu confirmed, and
// the records of the play read while it runs.
#pragma once

#include "chains/chain_kit.h"
#include "chains/play_chart.h"
#include "chains/play_scene.h"
#include "game_files.h"

#include <cstdint>
#include <ostream>
#include <vector>

namespace chain {

// A small chart: the starting tempo, a bar line, the song's start, three
// notes on three lanes and a bar line after them, which keeps the clock
// running until the last note has passed its late window (the clock stops
// at the last event before the end, which the cursor takes at once).
std::vector<ChartEvent> small_chart();

// Everything a play reads, the start-up's included, with `chart` the chart
// of every variant, a song of `song_ms` milliseconds (long enough for the
// chart) and the judgement windows `bounds`.
void plant_play(ChainHost& host, const game_files::Bytes& chart, const TimingBounds& bounds = kTimingBoundFrames,
                uint32_t song_ms = 5000);

// The id the scene holder is asked for at its level.
uint32_t requested_scene();

// The hub idle after its first script, then scene 10 brought up.
void reach_play_setup(ChainHost& host);
// From the set-up scene's menu, as it comes up, into the gameplay scene.
void start_play(ChainHost& host);

// The gameplay scene's state, or ~0 outside it.
uint32_t play_state();
// The play's records: the PlayContext, its PlayStateRecord (+736) and the
// local player's result record (PlayStateRecord +272).
uint32_t play_context();
uint32_t play_state_record();
uint32_t player_result();
// Whether the play flow has ended (the PlayStateRecord's step 7).
bool play_ended();

// The grade counts of the local player's result record: grade 1, miss,
// grade 2, grade 3, grade 4.
struct Counts {
    int16_t grade1, miss, grade2, grade3, grade4;
    bool operator==(const Counts&) const = default;
};
void PrintTo(const Counts& c, std::ostream* os);
Counts counts();

} // namespace chain
