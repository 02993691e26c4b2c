// The frames the party map shows through the software renderer: the walk
// of the avatar under the scripted pad, the same frames on a second run.
#include "chains/chain_kit.h"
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

struct WalkRun {
    std::vector<chain::Frame> frames;
    size_t pictures = 0; // distinct frames with a lit pixel
};

// The party map from the hub and the walk under the scripted pad, RIGHT at
// vertical blank 150 and DOWN at 300, to vertical blank 450.
WalkRun run_walk() {
    chain::ChainHost host;
    chain::plant_party_map(host, {{chain::path_map()}});
    host.pad({{kRight, kPadRight}, {kDownAt, kPadDown}});
    std::set<uint64_t> seen;
    host.keep_pixels([seen](size_t, const chain::Frame& f) mutable { return seen.insert(f.hash).second; });
    host.in_child([&] {
        host.start();
        host.run_frames(kEnd);
        const std::vector<chain::Frame> frames = host.frames();
        size_t pictures = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            const std::vector<uint32_t> px = host.pixels(i);
            if (std::any_of(px.begin(), px.end(), [](uint32_t p) { return (p & 0x00FFFFFF) != 0; })) ++pictures;
        }
        write_file(host.folder() / "frames.txt", chain::frames_text(frames));
        write_file(host.folder() / "pictures.txt", std::to_string(pictures));
        EXPECT_EQ(psp_read_f32(chain::party_map_object() + 10216), 9.0f);
        EXPECT_EQ(psp_read_f32(chain::party_map_object() + 10220), 8.0f) << "the walk ended at (9, 8)";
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
// many pictures of the map as the window scrolls.
TEST(PartyMapFrames, TheWalkShowsTheSameFramesOnEveryRun) {
    const WalkRun a = run_walk(), b = run_walk();
    ASSERT_FALSE(a.frames.empty());
    ASSERT_FALSE(b.frames.empty());
    const uint64_t end = std::min(a.frames.back().vblank, b.frames.back().vblank);
    ASSERT_GT(end, kDownAt);
    EXPECT_EQ(chain::frames_text(up_to(a.frames, end)), chain::frames_text(up_to(b.frames, end)));
    EXPECT_GE(a.pictures, 10u) << "the map's pictures, scrolling";
}

} // namespace
