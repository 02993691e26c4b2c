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

// Two runs of the walk in two processes show the same frames, among them
// many pictures of the map as the window scrolls.
TEST(PartyMapFrames, TheWalkShowsTheSameFramesOnEveryRun) {
    const chain::FrameRun a = run_walk(), b = run_walk();
    chain::expect_same_frames(a, b, kDownAt);
    EXPECT_GE(chain::lit_pictures(a), 10u) << "the map's pictures, scrolling";
}

} // namespace
