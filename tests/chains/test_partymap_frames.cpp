// The frames the party map shows through the software renderer: the walk
// of the avatar under the scripted pad, the same frames on a second run.
#include "chains/chain_kit.h"
#include "chains/frame_runs.h"
#include "chains/partymap_data.h"

#include "host_files.h"
#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPadRight = 0x20, kPadDown = 0x40;
constexpr uint64_t kRight = 150, kDownAt = 300, kEnd = 450;

// The party map from the hub and the walk under the scripted pad, RIGHT at
// vertical blank 150 and DOWN at 300, to vertical blank 450.
chain::FrameRun run_walk() {
    chain::ChainHost host;
    chain::plant_party_map(host, {{chain::path_map()}});
    host.pad({{kRight, kPadRight}, {kDownAt, kPadDown}});
    std::set<uint64_t> seen;
    host.keep_pixels([seen](size_t, const chain::Frame& f) mutable { return seen.insert(f.hash).second; });
    host.in_child([&] {
        host.start();
        host.run_frames(kEnd);
        chain::save_frames(host);
        EXPECT_EQ(psp_read_f32(chain::party_map_object() + 10216), 9.0f);
        EXPECT_EQ(psp_read_f32(chain::party_map_object() + 10220), 8.0f) << "the walk ended at (9, 8)";
        host.expect_no_faults();
    });
    return chain::load_frames(host);
}

// The picture of the map at rest, by the window's rules: window cell (wc,
// wr) at x = 48 wc - 128, y = 32 wr - 112 (the origin's cell in window
// column and row 6, no scroll offset left); a tile shown only once
// revealed or visited (`shown`), its base picture 2 rows lower for a
// horizontal path tile, its overlay at the cell's place, each 16 x 16 of
// the tile package's one colour as the frame shows it (opaque); all else
// the clear's black.
std::vector<uint32_t> map_at_rest(int ox, int oy, const std::vector<std::pair<int, int>>& shown) {
    const chain::PartyMap map = chain::path_map();
    const uint32_t ink = chain::as_shown(chain::kTileColour) | 0xFF000000u;
    std::vector<uint32_t> px(480 * 272, 0);
    const auto fill = [&](int x0, int y0) {
        for (int y = std::max(y0, 0); y < std::min(y0 + 16, 272); ++y)
            for (int x = std::max(x0, 0); x < std::min(x0 + 16, 480); ++x) px[(size_t)y * 480 + x] = ink;
    };
    for (const auto& [c, r] : shown) {
        const uint16_t code = map.tiles[(size_t)r * map.width + c] & 0xFF;
        const int x = 48 * (c - ox) - 128, y = 32 * (r - oy) - 112;
        fill(x, y);
        fill(x, code >= 128 && (code & 8) == 0 ? y + 2 : y);
    }
    return px;
}

// The pixels of `got` that differ from `want`: their count, the first few
// described.
void expect_pixels(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    int wrong = 0;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i] && ++wrong <= 5)
            ADD_FAILURE() << what << " at (" << i % 480 << ", " << i / 480 << "): " << std::hex << got[i] << ", not "
                          << want[i];
    EXPECT_EQ(wrong, 0) << what;
}

// Two runs of the walk in two processes show the same frames, among them
// many pictures of the map as the window scrolls. At rest before the walk
// (the party on the start tile (6, 5), the window's origin (0, -1)) the
// start tile and the revealed path to the stop (9, 5) show; at rest after
// it (on (9, 8), origin (3, 2)) the path down too, each pixel by the
// window's rules.
TEST(PartyMapFrames, TheWalkShowsTheSameFramesOnEveryRun) {
    const chain::FrameRun a = run_walk(), b = run_walk();
    chain::expect_same_frames(a, b, kDownAt);
    EXPECT_GE(chain::lit_pictures(a), 10u) << "the map's pictures, scrolling";
    // The last picture before RIGHT, and the last of all.
    const std::vector<uint32_t>* before = nullptr;
    for (const auto& [vblank, px] : a.pixels)
        if (vblank < kRight) before = &px;
    ASSERT_NE(before, nullptr);
    const std::vector<std::pair<int, int>> first = {{6, 5}, {7, 5}, {8, 5}, {9, 5}};
    expect_pixels(*before, map_at_rest(0, -1, first), "at rest on the start tile");
    std::vector<std::pair<int, int>> all = first;
    all.insert(all.end(), {{9, 6}, {9, 7}, {9, 8}});
    expect_pixels(a.pixels.rbegin()->second, map_at_rest(3, 2, all), "at rest on (9, 8)");
}

} // namespace
