// The party map scene from the hub, with the game's real code of every
// directory, on maps the test puts into the new save block.
#include "chains/chain_kit.h"
#include "chains/module_tables.h"
#include "chains/partymap_data.h"
#include "chains/start_up.h"

#include "host_files.h"
#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using chain::kAcrossTile;
using chain::kDownTile;
using chain::kStopTile;
using chain::path_map;

// The map object's party position (+10216) and window origin (+10248).
struct Place {
    float x, y, ox, oy;
    bool operator==(const Place&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Place& p) {
    return o << "{cell (" << p.x << ", " << p.y << "), origin (" << p.ox << ", " << p.oy << ")}";
}
Place place() {
    const uint32_t object = chain::party_map_object();
    return {psp_read_f32(object + 10216), psp_read_f32(object + 10220), psp_read_f32(object + 10248),
            psp_read_f32(object + 10252)};
}
// The window follows the party clamped to the map: the clamped cell is
// shown in window column and row 6.
Place at(float x, float y, float w, float h) {
    const auto clamp = [](float v, float hi) { return hi < v ? hi : (v < 2.0f ? 2.0f : v); };
    return {x, y, clamp(x, w - 3.0f) - 6.0f, clamp(y, h - 3.0f) - 6.0f};
}

// The save block's six maps, from 0x1343B8.
constexpr uint32_t kMaps = 0x001343B8;

// The tile word and the event code of cell (c, r) of the save block's map
// `n`.
uint16_t tile_word(uint32_t n, int c, int r, int width) {
    return (uint16_t)psp_read16(kMaps + 16392 * n + 8 + 4 * (r * width + c));
}
uint16_t event_code(uint32_t n, int c, int r, int width) {
    return (uint16_t)psp_read16(kMaps + 16392 * n + 8 + 4 * (r * width + c) + 2);
}

constexpr uint32_t kBgm = 0x00187FB4;

// The animation index (+0x188) of a display object, -1 for none.
int element_of(uint32_t object) { return object ? (int16_t)psp_read16(object + 0x188) : -1; }

// The pictures window cell (wc, wr) shows (+8 + 16 (13 wr + wc) of the map
// object): the elements of its base picture (word 1) and its overlay
// (word 0).
struct Pictures {
    int base, overlay;
    bool operator==(const Pictures&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Pictures& p) { return o << "{" << p.base << ", " << p.overlay << "}"; }
Pictures pictures(int wc, int wr) {
    const uint32_t cell = chain::party_map_object() + 8 + 16 * (13 * wr + wc);
    return {element_of(psp_read32(cell + 4)), element_of(psp_read32(cell))};
}
// What the tile-code tables draw for the tile code `code` of map `n`: the
// start tile as that map's start code, no tile as nothing.
Pictures drawn(uint16_t code, uint32_t n) {
    if (code == chain::kStartTile) code = chain::kStartDrawn[n];
    for (const chain::TileCodeRow& row : chain::kTileCodes)
        if (row.code == code) return {row.base, row.overlay};
    return {-1, -1};
}
// Every window cell shows the pictures of the map cell under it, with the
// window's origin where the party's place puts it.
void expect_window_shows(const chain::PartyMap& map, uint32_t n, const Place& p) {
    for (int wr = 0; wr < 12; ++wr)
        for (int wc = 0; wc < 13; ++wc) {
            const int c = wc + (int)p.ox, r = wr + (int)p.oy;
            const bool in = c >= 0 && r >= 0 && c < map.width && r < map.height;
            const uint16_t code = in ? map.tiles[(size_t)r * map.width + c] & 0xFF : 0;
            EXPECT_EQ(pictures(wc, wr), drawn(code, n)) << "map " << n << " cell (" << c << ", " << r << ")";
        }
}

// The party controller's background (+84): its id (+44) and scroll
// factors (+16, +20).
void expect_background_of(uint32_t n) {
    const uint32_t bg = psp_read32(chain::party_controller() + 84);
    ASSERT_NE(bg, 0u);
    EXPECT_EQ(psp_read8(bg + 44), n);
    EXPECT_EQ(psp_read_f32(bg + 16), chain::kScrollFactor[n][0]) << "background " << n;
    EXPECT_EQ(psp_read_f32(bg + 20), chain::kScrollFactor[n][1]) << "background " << n;
}

// The fades a chain sees, by the screen fader's fading bit (bit 1 of its
// flags word at 0x108ABC) after each frame: the frames of each run of the
// bit. A fade of N frames started in a frame's update keeps the bit set
// after its first N - 1 updates; the N-th clears it.
struct FadeWatch {
    std::vector<uint32_t> runs;
    bool on = false;
    void frame() {
        const bool fading = (psp_read32(0x00108ABC) & 2) != 0;
        if (fading && !on) runs.push_back(0);
        if (fading) ++runs.back();
        on = fading;
    }
};

// From the hub the flow's course step hands over to the party map: the
// scene loads the map of the resume record (map 0, no cell: the start
// tile), reveals the path from the start tile, starts the map's song and
// reaches its play state. The window shows each tile by its code's
// pictures (the start tile as map 0's start code), and the background
// scrolls by map 0's factors.
TEST(PartyMapChain, TheHubHandsOverToThePartyMapWhichLoadsAndPlays) {
    chain::ChainHost host;
    chain::plant_party_map(host, {{path_map()}});
    FadeWatch fades;
    host.each_frame([&fades](uint64_t) { fades.frame(); });
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(host.run_until(2000, [] { return chain::party_map_state() == 4; }))
            << "party map state " << chain::party_map_state();
        EXPECT_EQ(place(), at(6, 5, 20, 16));
        expect_window_shows(path_map(), 0, place());
        expect_background_of(0);
        EXPECT_EQ(psp_read32(kBgm), 10u) << "the song of map 0";
        // The start tile is visited; the path to its right up to the stop
        // at its end is revealed; the path down from there is not yet.
        EXPECT_EQ(tile_word(0, 6, 5, 20), 0x8000 | chain::kStartTile);
        for (int c = 7; c <= 9; ++c) EXPECT_EQ(tile_word(0, c, 5, 20) & 0xC000, 0x4000) << c;
        EXPECT_EQ(tile_word(0, 9, 6, 20) & 0xC000, 0);
        // The fades on the way, each by its preset's frames: the main
        // function's and the hub's fade-ins of preset 0, then the scene's
        // fade-in of preset 4 once its map has loaded.
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 60, [] { return (psp_read32(0x00108ABC) & 2) == 0; }));
        EXPECT_EQ(fades.runs, (std::vector<uint32_t>{chain::kFadeFrames[0] - 1, chain::kFadeFrames[0] - 1,
                                                     chain::kFadeFrames[4] - 1}));
        host.expect_no_faults();
    });
}

// The controller's bits.
constexpr uint32_t kPadUp = 0x10, kPadRight = 0x20, kPadDown = 0x40, kPadLeft = 0x80;

// The party rests on a cell and the map takes input: no scroll is pending
// (the position is the target, +10240) and the map flags (+10184) have bit
// 0x80.
bool at_rest() {
    const uint32_t object = chain::party_map_object();
    return object != 0 && chain::party_map_state() == 4 && psp_read32(object + 10216) == psp_read32(object + 10240) &&
        psp_read32(object + 10220) == psp_read32(object + 10244) && (psp_read32(object + 10184) & 0x80) != 0;
}

// Starts the game on the planted maps and runs until the party rests on
// the map it resumes on.
bool start_at_rest(chain::ChainHost& host) {
    host.start();
    return host.run_until(2000, at_rest);
}

// Presses `buttons` and runs until the party rests again with `also`
// holding, for at most `frames` vertical blanks. `also` is asked at every
// look, before the party's rest, so it may note what it sees on the way.
bool walk(chain::ChainHost& host, uint32_t buttons, const std::function<bool()>& also, uint64_t frames = 300) {
    host.press(buttons, 4);
    return host.run_until(psp_display_vblanks() + frames, [&] { return also() && at_rest(); });
}

// A walk under the pad: RIGHT from the start tile takes one step, and the
// party goes on over the path's tiles (passage cells) to the stop at its
// end; DOWN takes it down the second path; LEFT into an empty cell is
// refused. The window follows one cell per step, clamped to the map, and
// the avatar stands where the party stands in the window; the cell each
// pad step leaves is recorded in the save block, and the resume record
// follows the party.
TEST(PartyMapChain, TheAvatarWalksThePathsUnderThePadWithTheCameraFollowing) {
    chain::ChainHost host;
    chain::plant_party_map(host, {{path_map()}});
    host.in_child([&] {
        ASSERT_TRUE(start_at_rest(host));
        std::vector<Place> trace = {place()};
        const auto follow = [&] {
            const Place p = place();
            // Only the places where window and party agree: between the
            // scroll's end and the copy of the target the two differ.
            if (p == at(p.x, p.y, 20, 16) && !(p == trace.back())) trace.push_back(p);
            return true;
        };
        ASSERT_TRUE(walk(host, kPadRight, follow));
        EXPECT_EQ(psp_read8(0x0014C40F), 6u);
        EXPECT_EQ(psp_read8(0x0014C410), 5u);
        ASSERT_TRUE(walk(host, kPadDown, follow));
        EXPECT_EQ(psp_read8(0x0014C40F), 9u) << "the cell the DOWN step left";
        EXPECT_EQ(psp_read8(0x0014C410), 5u);
        const std::vector<Place> expected = {at(6, 5, 20, 16), at(7, 5, 20, 16), at(8, 5, 20, 16), at(9, 5, 20, 16),
                                             at(9, 6, 20, 16), at(9, 7, 20, 16), at(9, 8, 20, 16)};
        EXPECT_EQ(trace, expected);
        // The avatar's target is the party's cell in the window.
        const uint32_t avatar = psp_read32(chain::party_controller() + 92);
        EXPECT_EQ(psp_read_f32(avatar + 148), 9.0f - at(9, 8, 20, 16).ox);
        EXPECT_EQ(psp_read_f32(avatar + 152), 8.0f - at(9, 8, 20, 16).oy);
        // The resume record: map 0, the party's cell.
        EXPECT_EQ(psp_read8(0x0014C40C), 0u);
        EXPECT_EQ(psp_read8(0x0014C40D), 9u);
        EXPECT_EQ(psp_read8(0x0014C40E), 8u);
        // LEFT: (8, 8) holds no tile; the party stays and only turns.
        host.press(kPadLeft, 4);
        host.run_frames(psp_display_vblanks() + 40);
        EXPECT_EQ(place(), at(9, 8, 20, 16));
        EXPECT_EQ(psp_read_f32(avatar + 120), -1.0f) << "facing left";
        // The path down is revealed now, and the stop at its end visited.
        for (int r = 6; r <= 7; ++r) EXPECT_EQ(tile_word(0, 9, r, 20) & 0x4000, 0x4000) << r;
        EXPECT_EQ(tile_word(0, 9, 8, 20) & 0x8000, 0x8000);
        host.expect_no_faults();
    });
}

constexpr uint32_t kCircle = 0x2000;
constexpr const char* kSaveFile = "ms/PSP/SAVEDATA/QKTZ04183/RIV2DAT";
constexpr uint32_t kSaveBlock = 0x00133C70, kResume = 0x0014C40C;

// The script event of the chains' world: event code 5 on the stop at the
// end of the path down, whose definition is kind 4 with bit 15 (pictures,
// enabled) and parameter 7. The script it starts marks global 201, saves
// the block (opcode 234, then 236 waits for the save's end) and ends.
constexpr uint16_t kScriptEvent = 5, kEventParam = 7;
constexpr uint8_t kEventMark = 201;

chain::PartyMapWorld script_event_world() {
    chain::PartyMapWorld world{{path_map()}};
    world.maps[0].event(9, 8) = kScriptEvent;
    world.events.resize(8);
    world.events[kScriptEvent] = {0x8004, kEventParam, 0, 0};
    chain::Script s;
    s.set_global(kEventMark, 1).op(234, {0}).op(236).op(9);
    world.event_script = s.bytes();
    return world;
}

// At the stop at the end of the path down, CIRCLE starts the tile's script
// event: the script gets the event's parameter in global 55, and saves the
// block with the resume record of the party's cell. A second start on the
// same stick loads the block, and the party map resumes on map 0 at that
// cell, not at the start tile.
TEST(PartyMapChain, ATileEventStartsItsScriptWhichSavesAndANewStartResumesThere) {
    chain::ChainHost host;
    chain::plant_party_map(host, script_event_world());
    host.in_child([&] {
        ASSERT_TRUE(start_at_rest(host));
        ASSERT_TRUE(walk(host, kPadRight, [] { return place().x == 9.0f; }));
        ASSERT_TRUE(walk(host, kPadDown, [] { return place().y == 8.0f; }));
        EXPECT_EQ(psp_read32(0x00187680 + 4 * kEventMark), 0u) << "walking onto the tile starts nothing";
        // The tile's event object stands in its window cell, (6, 6) with
        // the window's origin at (3, 2).
        const uint32_t cell = chain::party_map_object() + 8 + 208 * 6 + 16 * 6;
        ASSERT_NE(psp_read32(cell + 8), 0u);
        EXPECT_EQ(psp_read16(psp_read32(cell + 8) + 10), kScriptEvent) << "the object's event number";
        EXPECT_EQ(element_of(psp_read32(psp_read32(cell + 8) + 84)), chain::display_branch(4).element)
            << "the script event's picture, by its kind's branch";
        const std::string before = host.log();
        host.press(kCircle, 4);
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 600, [&] {
            return psp_read32(0x00187680 + 4 * kEventMark) == 1 && host.log().size() > before.size() &&
                host.log().find("Savedata WROTE", before.size()) != std::string::npos;
        }));
        EXPECT_EQ(psp_read32(0x00187680 + 4 * 55), kEventParam);
        host.run_frames(psp_display_vblanks() + 60);
        host.expect_no_faults();
    });
    const std::string saved = read_file(host.data() / kSaveFile).value_or("");
    ASSERT_GT(saved.size(), kResume + 3 - kSaveBlock);
    EXPECT_EQ((uint8_t)saved[kResume - kSaveBlock], 0u);
    EXPECT_EQ((uint8_t)saved[kResume + 1 - kSaveBlock], 9u);
    EXPECT_EQ((uint8_t)saved[kResume + 2 - kSaveBlock], 8u);
    host.in_child([&] {
        ASSERT_TRUE(start_at_rest(host));
        EXPECT_EQ(place(), at(9, 8, 20, 16));
        host.expect_no_faults();
    });
}

// Warps between two maps: on map 0 the stop at the end of the path down
// holds event code 6, on map 1 the stop at (5, 4) event code 7; their
// definitions are the map warps to map 1 (kind 7) and to map 0 (kind 6),
// with the target cells (3, 4) of map 1 and (9, 5) of map 0 in their
// parameters (column high byte, row low byte); a used warp leaves its tile
// without an event (follow-up code 0). Map 1 is 12 x 10: its stop (3, 4), a
// path right, the stop (5, 4).
constexpr uint16_t kWarpThere = 6, kWarpBack = 7;

chain::PartyMap second_map() {
    chain::PartyMap map(12, 10, 0);
    map.tile(3, 4) = kStopTile;
    map.tile(4, 4) = kAcrossTile;
    map.tile(5, 4) = kStopTile;
    map.event(5, 4) = kWarpBack;
    // A start tile off the path, drawn as map 1's start code.
    map.tile(3, 6) = chain::kStartTile;
    return map;
}

chain::PartyMapWorld warp_world() {
    chain::PartyMapWorld world{{path_map(), second_map()}};
    world.maps[0].event(9, 8) = kWarpThere;
    world.events.resize(8);
    world.events[kWarpThere] = {7, 3 << 8 | 4, 0, 0};
    world.events[kWarpBack] = {6, 9 << 8 | 5, 0, 0};
    return world;
}

// The party map's number: the manager's (+0), the controller's (+0) and
// the map object's (+10284).
struct MapNumbers {
    uint32_t manager, controller, object;
    bool operator==(const MapNumbers&) const = default;
};
std::ostream& operator<<(std::ostream& o, const MapNumbers& n) {
    return o << "{manager " << n.manager << ", controller " << n.controller << ", object " << n.object << "}";
}
MapNumbers map_numbers() {
    return {psp_read8(chain::party_manager()), psp_read8(chain::party_controller()),
            psp_read8(chain::party_map_object() + 10284)};
}

// Arriving on the warp's stop sends the party to map 1: the scene waits,
// switches the map (its grid the save block's map 1, its song map 1's)
// and places the party on the warp's target cell, with the window clamped
// to the smaller map, which it draws by map 1's start code and over the
// background of map 1; the used warp's tile has no event any more. A walk
// on map 1 to its warp brings the party back to map 0, at (9, 5).
TEST(PartyMapChain, AWarpSwitchesToASecondMapAndAnotherOneBack) {
    chain::ChainHost host;
    chain::plant_party_map(host, warp_world());
    host.in_child([&] {
        ASSERT_TRUE(start_at_rest(host));
        ASSERT_TRUE(walk(host, kPadRight, [] { return place().x == 9.0f; }));
        ASSERT_TRUE(walk(
            host, kPadDown, [] { return map_numbers().object == 1; }, 600));
        EXPECT_EQ(map_numbers(), (MapNumbers{1, 1, 1}));
        EXPECT_EQ(psp_read32(chain::party_map_object()), kMaps + 16392) << "the grid of map 1";
        EXPECT_EQ(place(), at(3, 4, 12, 10));
        expect_window_shows(second_map(), 1, place());
        expect_background_of(1);
        EXPECT_EQ(psp_read32(kBgm), 11u) << "the song of map 1";
        const uint32_t controller = chain::party_controller();
        EXPECT_EQ(psp_read_f32(controller + 20), 12.0f);
        EXPECT_EQ(psp_read_f32(controller + 24), 10.0f);
        EXPECT_EQ(event_code(0, 9, 8, 20), 0u) << "the used warp's tile";
        host.run_frames(psp_display_vblanks() + 4);
        EXPECT_EQ(psp_read8(kResume), 1u);
        EXPECT_EQ(psp_read8(kResume + 1), 3u);
        EXPECT_EQ(psp_read8(kResume + 2), 4u);
        ASSERT_TRUE(walk(
            host, kPadRight, [] { return map_numbers().object == 0; }, 600));
        EXPECT_EQ(map_numbers(), (MapNumbers{0, 0, 0}));
        EXPECT_EQ(place(), at(9, 5, 20, 16));
        EXPECT_EQ(psp_read32(kBgm), 10u);
        host.expect_no_faults();
    });
}

// A gate and its key on map 0: the stop at the end of the first path
// holds a collectible (event code 8: kind 14, the collectible of group 0,
// item 3); from that stop a path leads up through gate 3, (9, 4) and
// (9, 3), to the stop (9, 2), also of gate 3 (map 0's gate base is 1, so
// gate 3 opens with progress flag 3). The path's first tile holds a
// counter gate (event code 9: kind 1, threshold 1, refuse code 9, pass
// code 0). The stop at the end of the path down holds a script event
// (event code 5) whose script raises the gate counter (global 72) to 1.
constexpr uint16_t kCollectible = 8, kCounterGate = 9, kGate = 3;
constexpr uint8_t kGateCounterGlobal = 72;
constexpr uint32_t kGateCounter = 0x00187680 + 4 * kGateCounterGlobal, kVoiceBankOfGroup2 = kBgm + 12 + 8 * 2;

chain::PartyMapWorld gate_world() {
    chain::PartyMapWorld world{{path_map()}};
    chain::PartyMap& map = world.maps[0];
    map.event(9, 5) = kCollectible;
    map.tile(9, 4) = map.tile(9, 3) = kGate << 8 | kDownTile;
    map.tile(9, 2) = kGate << 8 | kStopTile;
    map.event(9, 4) = kCounterGate;
    map.event(9, 8) = kScriptEvent;
    world.events.resize(10);
    world.events[kCollectible] = {14, kGate, 0, 0};
    world.events[kCounterGate] = {1, 1, kCounterGate, 0};
    world.events[kScriptEvent] = {0x8004, kEventParam, 0, 0};
    chain::Script s;
    s.set_global(kGateCounterGlobal, 1).op(9);
    world.event_script = s.bytes();
    return world;
}

bool progress_flag(uint32_t n) { return (psp_read32(0x00187A74 + 4 * (n / 32)) >> (n % 32)) & 1; }

// Arriving on the collectible takes it: its progress flag (the item
// number) is set, the avatar reacts (its voice bank 57 requested), and the
// view pans to the gate's region and reveals it; the path up, closed
// before, now opens. The counter gate on its first tile stops the step:
// with the gate counter below its threshold it refuses (the reaction's
// voice bank 25) and keeps its event, however long UP is held. The script
// event at the end of the path down raises the counter (no chain sets it
// by hand); back at the stop, with the counter at the threshold the gate
// opens (voice bank 56) and its tile loses the event, and the held UP
// takes the party up the path.
TEST(PartyMapChain, ACollectibleRevealsAGateAndACounterGateRefusesThenOpens) {
    chain::ChainHost host;
    chain::plant_party_map(host, gate_world());
    host.in_child([&] {
        ASSERT_TRUE(start_at_rest(host));
        std::vector<uint32_t> states;
        ASSERT_TRUE(walk(
            host, kPadRight,
            [&] {
                // State 8, the focus start, lasts one frame, which may fall
                // between two looks.
                const uint32_t state = chain::party_map_state();
                if (state != 8 && (states.empty() || states.back() != state)) states.push_back(state);
                return states.size() > 2 && place().x == 9.0f;
            },
            800));
        EXPECT_TRUE(progress_flag(kGate));
        EXPECT_EQ(psp_read32(kVoiceBankOfGroup2), 57u);
        EXPECT_EQ(states, (std::vector<uint32_t>{4, 5, 9, 4})) << "the wait and the focus";
        EXPECT_EQ(event_code(0, 9, 5, 20), 0u) << "the collectible is taken";
        for (int r = 2; r <= 4; ++r) EXPECT_EQ(tile_word(0, 9, r, 20) & 0x4000, 0x4000) << "gate tile " << r;
        EXPECT_EQ(place(), at(9, 5, 20, 16)) << "the view is back on the party";
        // The counter gate refuses.
        host.press(kPadUp, 8);
        EXPECT_EQ(place(), at(9, 5, 20, 16));
        EXPECT_EQ(psp_read32(kVoiceBankOfGroup2), 25u);
        EXPECT_EQ(event_code(0, 9, 4, 20), kCounterGate);
        // The script event raises the counter, and the gate opens.
        ASSERT_TRUE(walk(host, kPadDown, [] { return place().y == 8.0f; }));
        EXPECT_EQ(psp_read32(kGateCounter), 0u);
        host.press(kCircle, 4);
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 600, [] { return psp_read32(kGateCounter) == 1; }));
        ASSERT_TRUE(walk(host, kPadUp, [] { return place().y == 5.0f; }, 600));
        ASSERT_TRUE(walk(host, kPadUp, [] { return place().y == 2.0f; }));
        EXPECT_EQ(place(), at(9, 2, 20, 16));
        EXPECT_EQ(psp_read32(kVoiceBankOfGroup2), 56u);
        EXPECT_EQ(event_code(0, 9, 4, 20), 0u) << "the opened gate's tile";
        EXPECT_EQ(psp_read32(kGateCounter), 1u) << "a counter gate takes nothing";
        host.expect_no_faults();
    });
}

} // namespace
