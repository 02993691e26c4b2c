// The frames the multiplayer scene's room shows through the software
// renderer: the walk of the player's character under the scripted pad, the
// same frames on a second run.
#include "chains/chain_kit.h"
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

struct WalkRun {
    std::vector<chain::Frame> frames;
    size_t pictures = 0; // distinct frames with a lit pixel
};

// The room from the hub and the walk under the scripted pad, RIGHT at
// vertical blank 120 and LEFT at 200, to vertical blank 300.
WalkRun run_walk() {
    chain::ChainHost host;
    chain::plant_room(host, framed_room());
    host.pad({{kRight, kPadRight, 30}, {kLeftAt, kPadLeft, 30}});
    std::set<uint64_t> seen;
    host.keep_pixels([seen](size_t, const chain::Frame& f) mutable { return seen.insert(f.hash).second; });
    host.in_child([&] {
        host.start();
        chain::register_room_routines();
        host.run_frames(kEnd);
        const std::vector<chain::Frame> frames = host.frames();
        size_t pictures = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            const std::vector<uint32_t> px = host.pixels(i);
            if (std::any_of(px.begin(), px.end(), [](uint32_t p) { return (p & 0x00FFFFFF) != 0; })) ++pictures;
        }
        write_file(host.folder() / "frames.txt", chain::frames_text(frames));
        write_file(host.folder() / "pictures.txt", std::to_string(pictures));
        EXPECT_EQ(chain::room_state(), 4u);
        host.expect_no_faults();
    });
    WalkRun run;
    run.frames = chain::frames_from_text(read_file(host.folder() / "frames.txt").value_or(""));
    run.pictures = std::stoul(read_file(host.folder() / "pictures.txt").value_or("0"));
    return run;
}

std::vector<chain::Frame> up_to(const std::vector<chain::Frame>& frames, uint64_t end) {
    std::vector<chain::Frame> out;
    for (const chain::Frame& f : frames)
        if (f.vblank < end) out.push_back(f);
    return out;
}

// Two runs of the walk in two processes show the same frames, among them
// many pictures of the room as the character walks.
TEST(RoomFrames, TheWalkShowsTheSameFramesOnEveryRun) {
    const WalkRun a = run_walk(), b = run_walk();
    ASSERT_FALSE(a.frames.empty());
    ASSERT_FALSE(b.frames.empty());
    const uint64_t end = std::min(a.frames.back().vblank, b.frames.back().vblank);
    ASSERT_GT(end, kLeftAt);
    EXPECT_EQ(chain::frames_text(up_to(a.frames, end)), chain::frames_text(up_to(b.frames, end)));
    EXPECT_GE(a.pictures, 10u) << "the room's pictures, the character walking";
}

} // namespace
