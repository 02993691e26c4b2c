/*
 * Passes a chain's frames from child to parent as files in the host's folder: one text list of all
 * frames, and a raw pixel file for each frame that has pixels, named by its vertical blank. Saving
 * has to come before loading; the comparison and the lit-picture count then work on the loaded
 * runs alone.
 */
#include "chains/frame_runs.h"

#include "host_files.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace chain {

namespace {

fs::path pixels_file(const ChainHost& host, uint64_t vblank) {
    return host.folder() / ("frame" + std::to_string(vblank));
}

} // namespace

void save_frames(const ChainHost& host) {
    const std::vector<Frame> frames = host.frames();
    write_file(host.folder() / "frames.txt", frames_text(frames));
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::vector<uint32_t> px = host.pixels(i);
        if (!px.empty())
            write_file(pixels_file(host, frames[i].vblank),
                       std::string(reinterpret_cast<const char*>(px.data()), px.size() * 4));
    }
}

FrameRun load_frames(const ChainHost& host) {
    FrameRun run;
    run.frames = frames_from_text(read_file(host.folder() / "frames.txt").value_or(""));
    for (const Frame& f : run.frames) {
        const std::string bytes = read_file(pixels_file(host, f.vblank)).value_or("");
        // A missing or wrongly sized file leaves no entry in the map, and the copy below fills the
        // picture exactly.
        if (bytes.size() != PSP_DISPLAY_PIXELS * 4) continue;
        std::vector<uint32_t>& px = run.pixels[f.vblank];
        px.resize(PSP_DISPLAY_PIXELS);
        std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(px.data()));
    }
    return run;
}

std::vector<Frame> frames_before(const std::vector<Frame>& frames, uint64_t end) {
    std::vector<Frame> out;
    for (const Frame& f : frames)
        if (f.vblank < end) out.push_back(f);
    return out;
}

void expect_same_frames(const FrameRun& a, const FrameRun& b, uint64_t past) {
    ASSERT_FALSE(a.frames.empty());
    ASSERT_FALSE(b.frames.empty());
    // Runs ending at blanks 120 and 123 are compared on the frames before 120; blank 120 itself is
    // left out. The emptiness checks above must come first, as back() needs a frame.
    const uint64_t end = std::min(a.frames.back().vblank, b.frames.back().vblank);
    ASSERT_GT(end, past);
    EXPECT_EQ(frames_text(frames_before(a.frames, end)), frames_text(frames_before(b.frames, end)));
}

size_t lit_pictures(const FrameRun& run) {
    size_t n = 0;
    for (const auto& [vblank, px] : run.pixels)
        if (std::any_of(px.begin(), px.end(), [](uint32_t p) { return (p & 0x00FFFFFF) != 0; })) ++n;
    return n;
}

uint32_t as_shown(uint32_t colour) {
    uint32_t rgb = 0;
    for (int c = 0; c < 3; ++c) {
        // For example 100 becomes 12, widened to 96 | 3 = 99, while 255 stays 255.
        const uint32_t v = (colour >> (8 * c) & 0xFF) >> 3;
        rgb |= (v << 3 | v >> 2) << (8 * c);
    }
    return rgb;
}

} // namespace chain
