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

// A character's picture by the actor's placement rule: its element at x =
// view origin x (-32) + position x - 80, y = view origin y (0) + position
// y - 180, truncated; 16 x 16 texels of its bundle's one colour, opaque.
struct Picture {
    int x, y;
    uint32_t ink;
};
Picture character_at(float x, float y, uint32_t k) {
    return {(int)(-32.0f + x - 80.0f), (int)(0.0f + y - 180.0f),
            chain::as_shown(chain::kCharacterColour[k]) | 0xFF000000u};
}

// Where `ink` lies in `px`: its pixel count and bounding box.
struct Box {
    size_t count = 0;
    int x0 = 480, y0 = 272, x1 = -1, y1 = -1;
};
Box box_of(const std::vector<uint32_t>& px, uint32_t ink) {
    Box b;
    for (int y = 0; y < 272; ++y)
        for (int x = 0; x < 480; ++x)
            if (px[(size_t)y * 480 + x] == ink) {
                ++b.count;
                b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
            }
    return b;
}

// Two runs of the walk in two processes show the same frames, among them
// many pictures of the room as the character walks. Once the fade-in is
// done (from the last picture before RIGHT on), every pixel is black or
// one of the two characters' colours, each a whole 16 x 16 picture: the
// other character where its placement puts it, (230, 201.5), throughout;
// the player's at (260, 201.5) before the walk and on row 21 during it.
TEST(RoomFrames, TheWalkShowsTheSameFramesOnEveryRun) {
    const chain::FrameRun a = run_walk(), b = run_walk();
    chain::expect_same_frames(a, b, kLeftAt);
    EXPECT_GE(chain::lit_pictures(a), 10u) << "the room's pictures, the character walking";
    uint64_t rest = 0;
    for (const auto& [vblank, px] : a.pixels)
        if (vblank < kRight) rest = vblank;
    const Picture player = character_at(260, 201.5f, 0), other = character_at(230, 201.5f, 1);
    size_t frames = 0;
    for (const auto& [vblank, px] : a.pixels) {
        if (vblank < rest) continue;
        ++frames;
        SCOPED_TRACE("vertical blank " + std::to_string(vblank));
        const auto stray = [&](uint32_t p) { return p != 0 && p != player.ink && p != other.ink; };
        EXPECT_EQ(std::count_if(px.begin(), px.end(), stray), 0);
        const Box o = box_of(px, other.ink), p = box_of(px, player.ink);
        EXPECT_EQ(o.count, 256u);
        EXPECT_EQ(std::vector<int>({o.x0, o.y0, o.x1, o.y1}),
                  std::vector<int>({other.x, other.y, other.x + 15, other.y + 15}));
        EXPECT_EQ(p.count, 256u);
        EXPECT_EQ(std::vector<int>({p.y0, p.x1 - p.x0, p.y1}), std::vector<int>({player.y, 15, player.y + 15}));
        if (vblank == rest) {
            EXPECT_EQ(p.x0, player.x) << "before the walk";
        }
    }
    EXPECT_GE(frames, 10u) << "pictures of the walk";
}

} // namespace
