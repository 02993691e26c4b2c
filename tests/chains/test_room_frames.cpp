// The frames the multiplayer scene's room shows through the software
// renderer: the walk of the player's character under the scripted pad, the
// same frames on a second run.
#include "chains/chain_kit.h"
#include "chains/frame_runs.h"
#include "chains/room_data.h"

#include "host_files.h"
#include "runtime/guest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPadRight = 0x20, kPadLeft = 0x80;
constexpr uint64_t kRight = 120, kLeftAt = 200, kEnd = 300;

// The room with a wall column on each side of the two characters and a
// board item between them and the right wall.
chain::RoomWorld framed_room() {
    chain::RoomWorld world{{{256, 260, 200}, {257, 230, 200}}};
    for (int r = 8; r <= 16; ++r) world.grid.at(26, r) = world.grid.at(12, r) = 3;
    chain::Footprint f;
    f.columns = f.rows = 1;
    f.pattern[0][0] = 3;
    world.footprints = {f};
    world.items = {{19, 1, 0, 20, 6, "spot"}};
    return world;
}

// The room from the hub and the walk under the scripted pad, RIGHT at
// vertical blank 120 and LEFT at 200, to vertical blank 300.
chain::FrameRun run_walk() {
    chain::ChainHost host;
    chain::plant_room(host, framed_room());
    host.pad({{kRight, kPadRight, 30}, {kLeftAt, kPadLeft, 30}});
    std::set<uint64_t> seen;
    host.keep_pixels([seen](size_t, const chain::Frame& f) mutable { return seen.insert(f.hash).second; });
    host.in_child([&] {
        host.start();
        chain::register_room_routines();
        host.run_frames(kEnd);
        chain::save_frames(host);
        EXPECT_EQ(chain::room_state(), 4u);
        host.expect_no_faults();
    });
    return chain::load_frames(host);
}

// Two runs of the walk in two processes show the same frames, among them
// many pictures of the room as the character walks.
TEST(RoomFrames, TheWalkShowsTheSameFramesOnEveryRun) {
    const chain::FrameRun a = run_walk(), b = run_walk();
    chain::expect_same_frames(a, b, kLeftAt);
    EXPECT_GE(chain::lit_pictures(a), 10u) << "the room's pictures, the character walking";
}

} // namespace
