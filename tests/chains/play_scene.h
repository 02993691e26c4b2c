// The gameplay scene's module data and files: what a play reads from the
// scene's start to its results.
#pragma once

#include "chains/disc.h"
#include "chains/module_image.h"
#include "game_files.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace chain {

// The gameplay scene's class table at 0xF6F18.
void gameplay_scene_data(ModuleImage& m);

// The formats of the play slots' resource names at 0xEC580, 0xEC58C,
// 0xEC59C and 0xEC5A8 (the tests' own names).
void play_slot_name_formats(ModuleImage& m);

// The play controller's arm per chart index at 0xEC4B0, which sets the
// layout variant.
void layout_variant_table(ModuleImage& m);

// The gameplay scene update's state routines at 0xE7210.
void gameplay_state_table(ModuleImage& m);

// The part the play shows for a player it has no record of: its key in
// the play data and its package's name.
constexpr uint32_t kOtherPartKey = 500;
constexpr const char* kOtherPartName = "part500.pkg";

// The song's name in the play data: its stream is "song.at3".
constexpr const char* kSongName = "song";

// The play's sound bank.
constexpr const char* kPlayBank = "playse.bnk";

// A song file of at least `ms` milliseconds that the ATRAC stand-in
// takes: silent frames its decoder decodes.
game_files::Bytes song_file(uint32_t ms);

// The formats of the song's stream names at 0xEE2D8, 0xEE2E8, 0xEE2F4.
void song_name_formats(ModuleImage& m);

// The per-play files: the names of the two per-play record tables (members
// of the game database's archive, the boot archive) and of the six cached
// archives on the disc, and the cached archives themselves.
void per_play_file_data(ModuleImage& m, const Disc& disc, const game_files::Bytes& chart);
// The name of the song's external file k (0 to 3).
std::string song_file_name(uint32_t k);
// The name of the chart file of chart variant `variant`.
std::string chart_name(uint32_t variant);
// The per-play record tables and the boot record table of 88-byte records
// the play reads, for the boot archive.
std::vector<game_files::Member> per_play_tables();

// Linked play's flow (flow B): its case arm per play event at 0xEC5B8.
void flow_b_event_table(ModuleImage& m);

// The play events' routines of the layer table (0xEB890), the element
// pool (0xEB8B0) and the sound member (0xEE308).
void play_member_event_tables(ModuleImage& m);

// The linked play's link member: its arm per play event at 0xEC510.
void play_link_event_table(ModuleImage& m);

// The play screen's package names at 0xF3D60 and their flag rows at
// 0xF3EE0.
void play_package_tables(ModuleImage& m);
// The package of name row `row`, or an empty name.
std::string play_package_name(uint32_t row);

// Every package of the play's layers holds this many animations, one per
// element number below it, so that each number the play's element tables
// hold names an animation of its own.
constexpr uint32_t kPlayAnimations = 320;

// A row of the timed objects' look table at 0xF3EF8: the key the search
// compares, the look function, the look flags.
struct LookRow {
    uint32_t key, look;
    uint8_t flags;
};
constexpr uint32_t kLookRows = 19;
extern const std::array<LookRow, kLookRows> kLookTable;

// The element number of group g (0 to 6), row (0 to 3) and lane of the
// effect element table at 0xEB8D0, and entry i (0 to 35) of the element
// list behind it at 0xEBAC8: 1 + 36 g + 9 row + lane, and 253 + i.
constexpr int16_t effect_element(uint32_t group, uint32_t row, uint32_t lane) {
    return (int16_t)(1 + 36 * group + 9 * row + lane);
}
constexpr int16_t effect_list_element(uint32_t i) { return (int16_t)(253 + i); }

// The speed table at 0xEC870: twelve rows {speed factor, lower and upper
// bound of the random factor, 4 unread bytes}, row r's factor 0.5 + r / 8
// (the set-up's speed setting, 4, takes factor 1, a fall of 400 pixels),
// its bounds an eighth below and above it.
constexpr float speed_factor(uint32_t row) { return 0.5f + 0.125f * (float)row; }
void speed_table(ModuleImage& m);
// The fade zone table at 0xEC860: four rows {hide bound, fade-out bound}.
struct FadeZone {
    int16_t hide, fade_out;
};
extern const std::array<FadeZone, 4> kFadeZones;
void fade_zone_table(ModuleImage& m);

// The key of column c's anchor in the play frame, at 0xEC2F0 + 2c.
constexpr int16_t column_key(uint32_t c) { return (int16_t)(0x101 + c); }

// The timed objects' look table at 0xF3EF8, the effect element tables at
// 0xEB8D0 and the column bundle entries at 0xEC2F0.
void timed_object_tables(ModuleImage& m);
// The play theme's element numbers: its ParameterTables and lane element
// tables (0xECBD0 to 0xEE1FA).
void parameter_tables(ModuleImage& m);
// The element number planted in the s16 at `at` of those tables.
constexpr int16_t theme_element(uint32_t at) { return (int16_t)(1 + (at - 0x000ECBD0) / 2 % (kPlayAnimations - 1)); }

// Linked play's player panel elements at 0xF42D0 and 0xF42D8.
void player_panel_tables(ModuleImage& m);

// The chart timeline's nine handler records at 0xEBB68.
void chart_event_handler_records(ModuleImage& m);
// The play screen's flag-driven objects at 0xF4044 and the restart
// rotation's cursor before them.
void flag_object_table(ModuleImage& m);

// The judgement windows' record: the six timing bounds in 60 Hz frames
// from a note's time, outer early to outer late. A chain chooses its set;
// kTimingBoundFrames is the one a chain gets when it does not.
using TimingBounds = std::array<int16_t, 6>;
constexpr TimingBounds kTimingBoundFrames = {-30, -20, -10, 10, 20, 30};
// The lane-enable masks of the three play styles at 0xEC394.
void lane_mask_table(ModuleImage& m);
// The screen column of each lane per play style at 0xEC39C.
void lane_column_table(ModuleImage& m);
// The timing bounds at 0xF3FF0.
void timing_bound_table(ModuleImage& m, const TimingBounds& bounds);

// The start decoration's element per chart index at 0xF42B8, for the plays
// that are not linked.
void start_decoration_table(ModuleImage& m);

// Everything the gameplay scene reads from the module and the disc, with
// `chart` the chart file of every variant, a song of `song_ms`
// milliseconds and the timing bounds `bounds`; the boot archive takes
// per_play_tables().
void gameplay_data(ModuleImage& m, const Disc& disc, const game_files::Bytes& chart, uint32_t song_ms,
                   const TimingBounds& bounds = kTimingBoundFrames);

} // namespace chain
