// The frames a chain's child saw, handed to the test in the parent: the
// child writes them beside the chain's data folder, the parent reads them
// back once the child has ended.
#pragma once

#include "chains/chain_kit.h"

#include <cstdint>
#include <map>
#include <vector>

namespace chain {

struct FrameRun {
    std::vector<Frame> frames;
    std::map<uint64_t, std::vector<uint32_t>> pixels; // the kept frames', by vertical blank
};

// In the child: every frame published so far and the pixels of those kept.
void save_frames(const ChainHost& host);
// In the parent, after the child: what `save_frames` wrote.
FrameRun load_frames(const ChainHost& host);

// The frames of `frames` shown before vertical blank `end`.
std::vector<Frame> frames_before(const std::vector<Frame>& frames, uint64_t end);

// Checks that two runs showed the same frames up to the last vertical blank
// both reached (the host thread stops a run only between its yields), which
// lies past vertical blank `past`.
void expect_same_frames(const FrameRun& a, const FrameRun& b, uint64_t past);
// The kept frames with a lit pixel.
size_t lit_pictures(const FrameRun& run);

// A 32-bit colour (R, G, B, A bytes, red lowest) as the game's 16-bit
// frame buffer keeps each channel (its top five bits) and the display
// widens it again (x << 3 | x >> 2): the R, G, B bytes of the pixel shown,
// red lowest, alpha 0.
uint32_t as_shown(uint32_t colour);

} // namespace chain
