// The multiplayer scene's room mode from the hub, with the game's real code
// of every directory, on a room the test lays out.
#include "chains/chain_kit.h"
#include "chains/room_data.h"
#include "chains/screens.h"

#include "host_files.h"
#include "runtime/guest.h"
#include "runtime/hle/ctrl.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPadRight = 0x20, kPadDown = 0x40, kPadLeft = 0x80, kCircle = 0x2000;

// The scene's actor array (+0x3108, 3540 bytes each) and count
// (+0x129F0); an actor's field position (+3496, +3500).
constexpr uint32_t kActors = 0x3108, kActorSize = 3540, kActorCount = 0x129F0;
struct Spot {
    float x, y;
    bool operator==(const Spot&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Spot& s) { return o << "(" << s.x << ", " << s.y << ")"; }
uint32_t actor(uint32_t k) { return chain::room_scene() + kActors + kActorSize * k; }
Spot spot(uint32_t k) { return {psp_read_f32(actor(k) + 3496), psp_read_f32(actor(k) + 3500)}; }

// The name hash of the bundle in layer `layer` of the UiLayerManager
// `manager` (+4: the layers; a layer's +0: its bundle's name hash).
uint32_t layer_bundle(uint32_t manager, int layer) { return psp_read32(psp_read32(manager + 4 + 4 * layer)); }

bool progress_flag(uint32_t n) { return (psp_read32(0x00187A74 + 4 * (n / 32)) >> (n % 32)) & 1; }
int32_t script_global(uint32_t n) { return (int32_t)psp_read32(0x00187680 + 4 * n); }

// The room: the player's character (code 256, resolved to 101) at (260,
// 200), the other one (code 257: 102) at (230, 200); a blocking wall
// column (cell value 3) at column 18, x 288 to 303, and another at column
// 12, x 192 to 207, both over rows 8 to 16.
constexpr int kRightWall = 18, kLeftWall = 12;
chain::RoomWorld walled_room() {
    chain::RoomWorld world{{{256, 260, 200}, {257, 230, 200}}};
    for (int r = 8; r <= 16; ++r) world.grid.at(kRightWall, r) = world.grid.at(kLeftWall, r) = 3;
    return world;
}

bool room_up() { return chain::room_state() == 4 && progress_flag(646); }

// Holds `buttons` on the pad until `done` holds (for at most `frames`
// vertical blanks, however many of them a game frame takes), then lets
// go for a few; whether `done` held.
bool hold_until(chain::ChainHost& host, uint32_t buttons, uint64_t frames, const std::function<bool()>& done) {
    psp_ctrl_set_ex(buttons, 128, 128, 0, 0);
    const bool held = host.run_until(psp_display_vblanks() + frames, done);
    psp_ctrl_set_ex(0, 128, 128, 0, 0);
    host.run_frames(psp_display_vblanks() + 8);
    return held;
}

// A condition for hold_until: `at` has held for ten vertical blanks. Counted
// by the display, not by how often the condition is asked (which follows
// the host thread's turns), so the pad lets go in the same frame on every
// run.
std::function<bool()> held_ten_frames(std::function<bool()> at) {
    return [at = std::move(at), since = UINT64_MAX]() mutable {
        if (!at()) return false;
        since = std::min<uint64_t>(since, psp_display_vblanks());
        return psp_display_vblanks() >= since + 10;
    };
}

// Starts the game and runs it until the room is up.
bool start_room(chain::ChainHost& host) {
    host.start();
    chain::register_room_routines();
    return host.run_until(2000, room_up);
}

// Every place character k (0 the player's) takes once the room is up, as
// the frames show it, into `trace`.
void trace_character(chain::ChainHost& host, uint32_t k, std::vector<Spot>& trace) {
    host.each_frame([&trace, k](uint64_t) {
        if (!room_up()) return;
        if (trace.empty() || !(spot(k) == trace.back())) trace.push_back(spot(k));
    });
}

// From the hub the course step hands over to the multiplayer scene, which
// runs the room script, builds an actor per placement and brings the room
// up: the characters stand where the script placed them, but for the one
// step down (1.5 units) each makes on its first frame after loading, as it
// turns to face down; the room takes input (no event: global 58 is -1),
// plays song 7, and the view keeps its offset, the player's character
// lying inside the view's margin box.
TEST(RoomChain, TheHubHandsOverToTheRoomWhichComesUp) {
    chain::ChainHost host;
    chain::plant_room(host, walled_room());
    host.in_child([&] {
        ASSERT_TRUE(start_room(host)) << "room state " << chain::room_state();
        const uint32_t scene = chain::room_scene();
        EXPECT_EQ(psp_read32(scene + 40), 0x000F6EC8u) << "the multiplayer scene's class";
        EXPECT_EQ(psp_read16(scene + 224), 0x8001u) << "its arena";
        EXPECT_EQ(psp_read32(scene + 0x15478), 0x00132928u) << "the progress model";
        EXPECT_NE(psp_read32(scene + 228), 0u) << "the room file's request";
        EXPECT_NE(psp_read32(scene + 232), 0u);
        EXPECT_EQ(psp_read32(scene + 232), psp_read32(0x001328C4)) << "the holder's request, handed over";
        EXPECT_EQ(psp_read32(0x00106F70) & 2, 2u) << "the stick not folded into the held directions";
        EXPECT_EQ(psp_read32(scene + kActorCount), 2u);
        EXPECT_EQ(spot(0), (Spot{260, 201.5f}));
        EXPECT_EQ(spot(1), (Spot{230, 201.5f}));
        EXPECT_EQ(psp_read32(actor(0) + 3436), 0u) << "character 0 (code 101)";
        EXPECT_EQ(psp_read32(actor(1) + 3436), 1u) << "character 1 (code 102)";
        // Each actor's layer (+3444 of its UiLayerManager +116) holds its
        // character's bundle.
        const char* bundles[] = {"pm_avatar", chain::kOtherCharacterBundle};
        for (uint32_t k = 0; k < 2; ++k)
            EXPECT_EQ(layer_bundle(psp_read32(actor(k) + 116), (int16_t)psp_read16(actor(k) + 3444)),
                      game_files::name_hash(bundles[k]))
                << "actor " << k << ": " << bundles[k];
        EXPECT_EQ(script_global(58), -1);
        EXPECT_EQ(psp_read_f32(scene + 0x1547C), -32.0f);
        EXPECT_EQ(psp_read_f32(scene + 0x15480), 0.0f);
        EXPECT_NE(psp_read32(scene + 0x15470), 0u) << "the map menu";
        EXPECT_EQ(psp_read32(0x00187FB4), 7u) << "the room's song";
        host.expect_no_faults();
    });
}

// A cell value that blocks a probe: below 1000, neither 0 nor 2.
bool blocks(int16_t v) { return v < 1000 && v != 0 && v != 2; }

// One pad step of the player's character along x: 2 units (the step scale)
// in the pad's direction, unless a target probe on the square's leading
// side (30 units wide) falls into a blocking cell; then the square's side
// is clamped to that cell's edge. The chains' walls cover every row the
// square spans, so the cell in the character's own row decides.
float step_x(float x, int dir, const chain::RoomGrid& grid, int row) {
    const float next = x + 2.0f * (float)dir;
    const float lead = next + 15.0f * (float)dir;
    const int col = (int)std::floor(lead / 16.0f);
    if (!blocks(grid.cells[(size_t)row * chain::RoomGrid::kColumns + col])) return next;
    return dir > 0 ? 16.0f * (float)col - 15.0f : 16.0f * (float)(col + 1) + 15.0f;
}

// The keep-apart rule: within D of the other character on x and less than
// 2 below it on y, the player's character is put 2 above it, its x cut to
// an integer.
Spot keep_apart(Spot p, Spot other) {
    if (std::fabs((double)(p.x - other.x)) >= chain::kKeepApartWidth) return p;
    if (p.y >= other.y && p.y - other.y < 2.0f) return {std::trunc(p.x), std::trunc(other.y - 2.0f)};
    if (other.y >= p.y && other.y - p.y < 2.0f) return {std::trunc(p.x), std::trunc(other.y + 2.0f)};
    return p;
}

// RIGHT walks the player's character to the right wall, LEFT back past the
// other character to the left wall; every position the character takes is
// the grid rules' next one (the step, the walls, the keep-apart), and its
// square never reaches into a wall column. Within 16 units of the other
// character CIRCLE talks to it: the event flag 644 is set and global 58
// holds the other's code; with the event pending the pad moves nobody.
TEST(RoomChain, ThePadWalksThePlayerBetweenTheWallsKeptApartAndTalking) {
    chain::ChainHost host;
    const chain::RoomWorld world = walled_room();
    chain::plant_room(host, world);
    std::vector<Spot> trace;
    trace_character(host, 0, trace);
    host.in_child([&] {
        ASSERT_TRUE(start_room(host)) << "room state " << chain::room_state();
        const Spot other = spot(1);
        // The rules' walk: right until the wall stops it, then left.
        std::vector<Spot> expected = {spot(0)};
        for (int dir : {+1, -1}) {
            for (;;) {
                const Spot p = expected.back();
                const Spot q = keep_apart({step_x(p.x, dir, world.grid, (int)p.y / 16), p.y}, other);
                if (q == p) break;
                expected.push_back(q);
            }
            const Spot end = expected.back();
            // Held a while longer than the rules' walk: the wall holds.
            hold_until(host, dir > 0 ? kPadRight : kPadLeft, 300, held_ten_frames([&] { return spot(0) == end; }));
        }
        EXPECT_EQ(trace, expected);
        for (const Spot& p : trace) {
            EXPECT_LE(p.x + 15.0f, 16.0f * kRightWall) << p;
            EXPECT_GE(p.x - 15.0f, 16.0f * (kLeftWall + 1)) << p;
        }
        ASSERT_EQ(spot(0), (Spot{223, 199}));
        EXPECT_FALSE(progress_flag(644));
        host.press(kCircle, 8);
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 60, [] { return progress_flag(644); }));
        EXPECT_EQ(script_global(58), 102) << "the other character's code";
        host.press(kPadRight, 20);
        host.run_frames(psp_display_vblanks() + 20);
        EXPECT_EQ(spot(0), (Spot{223, 199})) << "no walk while the event is pending";
        host.expect_no_faults();
    });
}

// The room with items on the board instead of the right wall: item 19
// (the second active spot, present with its switch 0, its reveal pending)
// at cell (20, 11), with placement kind 1 and footprint 0, 2 x 2 cells of
// the blocking value 3; item 18 (the first spot, its switch from progress
// flag 382, which the room script sets) and item 24 (the seventh, whose
// switch is always 1) with kind 0, which stamp nothing; item 20 (the
// third spot, flag 381 clear) is not on the board; item 0 has no name.
constexpr int kItemColumn = 20, kItemRow = 11;
chain::RoomWorld item_room() {
    chain::RoomWorld world{{{256, 260, 200}, {257, 230, 200}}};
    for (int r = 8; r <= 16; ++r) world.grid.at(kLeftWall, r) = 3;
    chain::Footprint f;
    f.columns = f.rows = 2;
    f.pattern[0][0] = f.pattern[0][1] = f.pattern[1][0] = f.pattern[1][1] = 3;
    world.footprints = {f};
    world.items = {{18, 0, 0, 4, 4, "rbsmall"},
                   {19, 1, 0, kItemColumn, kItemRow, "spot"},
                   {20, 0, 0, 8, 4, "spot"},
                   {24, 0, 0, 12, 4, "spot"}};
    world.flags = {382};
    return world;
}

// The board's first cell grid (+60 of the board at scene +0x129F4), its
// item flags (+10442 + 4i) and element handles (+10600 + 4i).
constexpr uint32_t kBoard = 0x129F4;
int16_t board_cell(int c, int r) { return (int16_t)psp_read16(chain::room_scene() + kBoard + 60 + 68 * r + 2 * c); }

// The board fills its record from the progress flags (switches 1 to 6)
// and progress record 0 (the items, all 0 in a new save block), switch 7
// being 1; the item file's items whose value is not 0 (and item 19, its
// reveal pending) stand on the board; every named item gets its element
// (those not on the board hidden), the unnamed item 0 none; item 19's
// footprint is stamped into the first cell grid over the grid file's
// cells. RIGHT walks the player's character into that footprint, which
// stops it as a wall does.
TEST(RoomChain, TheBoardFillsItsRecordAndStampsAnItemWhoseFootprintStopsTheWalk) {
    chain::ChainHost host;
    const chain::RoomWorld world = item_room();
    chain::plant_room(host, world);
    host.in_child([&] {
        ASSERT_TRUE(start_room(host)) << "room state " << chain::room_state();
        chain::RoomGrid stamped = world.grid;
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c) stamped.at(kItemColumn + c, kItemRow + r) = 3;
        for (int r = 0; r < chain::RoomGrid::kRows; ++r)
            for (int c = 0; c < chain::RoomGrid::kColumns; ++c)
                ASSERT_EQ(board_cell(c, r), stamped.at(c, r)) << "cell (" << c << ", " << r << ")";
        const uint32_t board = chain::room_scene() + kBoard;
        // Slot k's bundle in layer (+34) + k of the board's UiLayerManager
        // (+4): slot 0 by the base format, 1 to 17 by the first group's
        // format for ids below 138 (a new block's), 18 to 24 by the
        // switches' names, 25 to 30, 31, 32 and 33 by their formats.
        std::vector<std::string> names = {"rb_base"};
        names.resize(18, "rb_first");
        for (int k = 1; k <= 7; ++k) names.push_back("rb_sw" + std::to_string(k));
        names.resize(31, "rb_second");
        for (const char* n : {"rb_third0", "rb_third1", "rb_third2"}) names.push_back(n);
        for (int k = 0; k < 34; ++k)
            EXPECT_EQ(layer_bundle(psp_read32(board + 4), (int16_t)psp_read16(board + 34) + k),
                      game_files::name_hash(names[(size_t)k]))
                << "slot " << k << ": " << names[(size_t)k];
        const uint16_t switches[7] = {1, 0, 0, 0, 0, 0, 1};
        for (uint32_t k = 0; k < 7; ++k)
            EXPECT_EQ(psp_read16(board + 10792 + 2 * k), switches[k]) << "switch " << k + 1;
        // Item, flag bits (0x1 on the board, 0x4 reveal pending), element.
        const struct {
            uint32_t item, flags;
            bool element;
        } items[] = {{0, 0, false}, {18, 0x1, true}, {19, 0x5, true}, {20, 0, true}, {24, 0x1, true}};
        for (const auto& it : items) {
            EXPECT_EQ(psp_read16(board + 10442 + 4 * it.item), it.flags) << "item " << it.item;
            EXPECT_EQ(psp_read32(board + 10600 + 4 * it.item) != 0, it.element) << "item " << it.item;
        }
        std::vector<float> xs = {spot(0).x};
        for (float x = xs.back();;) {
            const float next = step_x(x, +1, stamped, (int)spot(0).y / 16);
            if (next == x) break;
            xs.push_back(x = next);
        }
        hold_until(host, kPadRight, 300, held_ten_frames([&] { return spot(0).x == xs.back(); }));
        EXPECT_EQ(spot(0).x, xs.back());
        EXPECT_EQ(xs.back(), 16.0f * kItemColumn - 15.0f);
        host.expect_no_faults();
    });
}

// The view offset (scene +0x1547C) and the view step's rule: the followed
// character's screen position kept in the margin box x 48 to 432, y 128
// to 224, the scroll clamped to the field (0 to 64, 0 to 112).
Spot view() { return {psp_read_f32(chain::room_scene() + 0x1547C), psp_read_f32(chain::room_scene() + 0x15480)}; }
Spot follow(Spot v, Spot a) {
    const auto axis = [](float o, float p, float lo, float hi, float far) {
        const float s = p + o;
        float n = s < lo ? p - lo : s > hi ? p - hi : -o;
        n = n < 0.0f ? 0.0f : n <= far ? n : far;
        return -n;
    };
    return {axis(v.x, a.x, 48.0f, 432.0f, 64.0f), axis(v.y, a.y, 128.0f, 224.0f, 112.0f)};
}

// RIGHT walks the player's character from (260, 201.5) to the field's
// right limit (x 528); from screen x 432 on the view scrolls after it,
// one frame's view from the last and the character's new place by the
// view step's rule, up to its limit -64.
TEST(RoomChain, TheViewFollowsThePlayerToTheFieldsEdge) {
    chain::ChainHost host;
    chain::RoomWorld world{{{256, 260, 200}, {257, 230, 200}}};
    chain::plant_room(host, world);
    std::vector<std::pair<Spot, Spot>> trace; // the character's place, the view
    host.each_frame([&](uint64_t) {
        if (!room_up()) return;
        const std::pair<Spot, Spot> now = {spot(0), view()};
        if (trace.empty() || !(now == trace.back())) trace.push_back(now);
    });
    host.in_child([&] {
        ASSERT_TRUE(start_room(host)) << "room state " << chain::room_state();
        ASSERT_TRUE(hold_until(host, kPadRight, 1000, [] { return spot(0).x == 528.0f; }));
        ASSERT_GE(trace.size(), 2u);
        for (size_t i = 1; i < trace.size(); ++i)
            ASSERT_EQ(trace[i].second, follow(trace[i - 1].second, trace[i].first)) << "at " << trace[i].first;
        EXPECT_EQ(spot(0), (Spot{528, 201.5f}));
        EXPECT_EQ(view(), (Spot{-64, 0}));
        host.expect_no_faults();
    });
}

// DOWN and RIGHT together walk the player's character from (260, 161.5)
// on the diagonal of facing 3: each step moves it by the step scale
// (2, 1.5) times the diagonal's components 0.8761, in single precision,
// over free cells; against the right wall, once the square's right side
// would pass the wall's edge, x is held at the edge (288 - 15) and the
// character slides down the wall by the diagonal's y step.
TEST(RoomChain, TheDiagonalStepMovesByTheScaledDiagonalAndSlidesAlongAWall) {
    for (const bool wall : {false, true}) {
        SCOPED_TRACE(wall ? "against the wall" : "free");
        chain::ChainHost host;
        chain::RoomWorld world{{{256, 260, 160}, {257, 400, 300}}};
        if (wall)
            for (int r = 8; r <= 16; ++r) world.grid.at(kRightWall, r) = 3;
        chain::plant_room(host, world);
        std::vector<Spot> trace;
        trace_character(host, 0, trace);
        host.in_child([&] {
            ASSERT_TRUE(start_room(host)) << "room state " << chain::room_state();
            ASSERT_TRUE(hold_until(host, kPadRight | kPadDown, 300, [] { return spot(0).y >= 200.0f; }));
            ASSERT_GE(trace.size(), 2u);
            const float d = 0.8761f, edge = 16.0f * kRightWall - 15.0f;
            EXPECT_EQ(psp_read8(actor(0) + 92), 3u);
            EXPECT_EQ(psp_read_f32(actor(0) + 96), d);
            for (size_t i = 1; i < trace.size(); ++i) {
                const float x = trace[i - 1].x + 2.0f * d;
                const Spot next = {wall && x + 15.0f >= 16.0f * kRightWall ? edge : x, trace[i - 1].y + 1.5f * d};
                ASSERT_EQ(trace[i], next) << "step " << i;
            }
            EXPECT_EQ(spot(0).x == edge, wall);
            host.expect_no_faults();
        });
    }
}

// The first active spot's zone: item 18 (its switch from progress flag
// 382, which the room script sets), with placement kind 0 and footprint
// index 2, stamps footprint 7 (2 x 2 cells of zone value 2, zone code 2)
// into the second cell grid at cells (14, 12) to (15, 13), under the
// player's character at (240, 201.5); the other character stands far off.
chain::RoomWorld zone_room() {
    chain::RoomWorld world{{{256, 240, 200}, {257, 400, 300}}};
    world.footprints.resize(8);
    chain::Footprint& zone = world.footprints[7];
    zone.columns = zone.rows = 2;
    zone.pattern[0][0] = zone.pattern[0][1] = zone.pattern[1][0] = zone.pattern[1][1] = 2;
    world.items = {{18, 0, 2, 14, 12, "rbsmall"}};
    world.flags = {382};
    return world;
}

// CIRCLE in the zone, facing left (facing down no zone answers): zone
// code 2 runs zone case 1, which shows item 18's variant 1 and answers
// action code 1; the room's event dispatch runs the event arm of code 1
// (the arms in their address order), enabled by flag 382: the event flag
// 644 is set and global 58 holds 0x80. Item 18 keeps its variant 1 while
// the script it waits for (the room's) runs.
TEST(RoomChain, CircleInAnActiveSpotsZoneRaisesItsEvent) {
    chain::ChainHost host;
    chain::plant_room(host, zone_room());
    host.in_child([&] {
        ASSERT_TRUE(start_room(host)) << "room state " << chain::room_state();
        const uint32_t board = chain::room_scene() + kBoard;
        for (int r = 0; r < chain::RoomGrid::kRows; ++r)
            for (int c = 0; c < chain::RoomGrid::kColumns; ++c) {
                const bool in = c >= 14 && c <= 15 && r >= 12 && r <= 13;
                ASSERT_EQ(psp_read16(board + 1692 + 68 * r + 2 * c), in ? 2u : 0u) << c << ", " << r;
            }
        ASSERT_TRUE(hold_until(host, kPadLeft, 100, [] { return psp_read8(actor(0) + 92) == 6; })) << "facing left";
        ASSERT_EQ((int)spot(0).x / 16, 14) << "still in the zone";
        EXPECT_FALSE(progress_flag(644));
        host.press(kCircle, 8);
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 60, [] { return progress_flag(644); }));
        EXPECT_EQ(script_global(58), 0x80);
        host.run_frames(psp_display_vblanks() + 10);
        EXPECT_EQ(psp_read32(board + 10576), 1u) << "item 18's variant 1";
        host.expect_no_faults();
    });
}

// A walk the room script starts (opcode 182): the other character walks
// 16 units right from (230, 201.5); the walk target is its place then
// plus the distance, and the character takes the pad-less behaviour of
// mode -1, one step of 2 units toward the target a frame, until it stands
// exactly on it and takes its home mode (0) again. Its placement keeps the
// distance as its position. Come within D of the player's character on x,
// it has the player's character kept apart.
TEST(RoomChain, AScriptedWalkTakesTheOtherCharacterToItsTarget) {
    chain::ChainHost host;
    chain::RoomWorld world = walled_room();
    world.walks = {{257, 16, 0}};
    chain::plant_room(host, world);
    std::vector<Spot> trace;
    trace_character(host, 1, trace);
    host.in_child([&] {
        ASSERT_TRUE(start_room(host)) << "room state " << chain::room_state();
        psp_write32(chain::kGateWord, 2);
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 300, [] {
            return psp_read_f32(actor(1) + 3472) == 246.0f && (int16_t)psp_read16(actor(1) + 3452) == 0;
        }));
        std::vector<Spot> expected;
        for (float x = 230; x <= 246; x += 2) expected.push_back({x, 201.5f});
        EXPECT_EQ(trace, expected);
        EXPECT_EQ(psp_read_f32(actor(1) + 3476), 201.5f) << "the walk target's y";
        const uint32_t placement = chain::room_scene() + 44 + 10;
        EXPECT_EQ(psp_read16(placement + 4), 16u);
        EXPECT_EQ(psp_read16(placement + 6), 0u);
        EXPECT_EQ(spot(0), keep_apart({260, 201.5f}, expected.back())) << "kept apart from the walker: 2 above it";
        EXPECT_EQ(spot(0), (Spot{260, 199}));
        host.expect_no_faults();
    });
}

// The gate the room script waits at before it leaves.
void open_gate() { psp_write32(chain::kGateWord, 1); }

// The room script leaves for scene 4, which changes back to scene 3: the
// scene holder leaves and deletes the first room, whose release gives
// back every byte of the heap it took (the second room, built the same
// way, takes the same), and the second room comes up as the first did,
// without a fault.
TEST(RoomChain, TheRoomLeavesForTheRelaySceneAndComesUpAgainOnTheSameHeap) {
    chain::ChainHost host;
    chain::plant_room(host, walled_room());
    host.in_child([&] {
        ASSERT_TRUE(start_room(host)) << "room state " << chain::room_state();
        const std::vector<chain::ArenaUse> first = chain::heap_use();
        const uint32_t first_scene = chain::room_scene();
        open_gate();
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 600, [] { return chain::in_scene(4); }));
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 2000, room_up));
        EXPECT_EQ(chain::room_scene(), first_scene) << "the same block of the heap";
        EXPECT_EQ(chain::heap_use(), first);
        EXPECT_EQ(spot(0), (Spot{260, 201.5f}));
        EXPECT_EQ(psp_read32(chain::kGateWord), 0u);
        host.expect_no_faults();
    });
}

// A room that leaves with a script name: the next room starts its script
// by that pending name (the script places the two characters elsewhere),
// keeps the name as the last room script's and clears the pending one.
TEST(RoomChain, ALeaveWithAScriptNameStartsTheNextRoomByThatScriptOnce) {
    chain::ChainHost host;
    chain::RoomWorld world = walled_room();
    world.next = "two";
    world.next_characters = {{256, 320, 160}, {257, 100, 300}};
    chain::plant_room(host, world);
    host.in_child([&] {
        ASSERT_TRUE(start_room(host)) << "room state " << chain::room_state();
        EXPECT_EQ(guest_text(0x0014C3F8, 5), std::string("room", 5)) << "the last room script";
        open_gate();
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 600, [] { return chain::in_scene(4); }));
        EXPECT_EQ(guest_text(0x0014C3E8, 4), std::string("two", 4)) << "the pending name";
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 2000, room_up));
        EXPECT_EQ(spot(0), (Spot{320, 161.5f}));
        EXPECT_EQ(spot(1), (Spot{100, 301.5f}));
        EXPECT_EQ(guest_text(0x0014C3F8, 4), std::string("two", 4));
        EXPECT_EQ(psp_read8(0x0014C3E8), 0u) << "the pending name is used once";
        host.expect_no_faults();
    });
}

} // namespace
