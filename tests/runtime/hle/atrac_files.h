// ATRAC files the tests and the fuzzer's seeds build: a RIFF WAVE header
// (fmt, optional fact and smpl chunks) and frames of silence or numbered
// frames for a scripted decoder.
#pragma once

#include "byte_builder.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace atrac_files {

constexpr uint32_t kTagPlus = 0xFFFE;
constexpr uint32_t kTagAtrac3 = 0x270;
constexpr uint32_t kPlusAlign = 0x230;
constexpr uint32_t kAtrac3Align = 0x180;

// ---- files ------------------------------------------------------------------

struct Track {
    uint32_t tag = kTagPlus;
    uint32_t channels = 2;
    uint32_t block_align = kPlusAlign;
    uint32_t frames = 4;
    std::vector<uint32_t> fact;        // empty: no fact chunk
    bool loop = false;
    uint32_t loop_start = 0, loop_end = 0;
    bool real_frames = true;           // silent frames FFmpeg decodes, else numbered
};


inline std::vector<uint8_t> atrac3_extra(uint32_t channels) {
    // WAV-mode ATRAC3: samples per channel per frame, and no joint stereo.
    std::vector<uint8_t> e;
    put16(e, 1);
    put32(e, 1024 * channels);
    put16(e, 0);
    put16(e, 0);
    put16(e, 1);
    put16(e, 0);
    return e;
}

inline std::vector<uint8_t> frame_bytes(const Track& t, uint32_t f) {
    std::vector<uint8_t> b(t.block_align, 0);
    if (!t.real_frames) {
        std::memcpy(b.data(), &f, 4); // the scripted decoder reads the frame number
        return b;
    }
    if (t.tag == kTagAtrac3) {
        for (uint32_t c = 0; c < t.channels; ++c) b[c * t.block_align / t.channels] = 0xA0;
    } else {
        b[0] = 0x60;
    }
    return b;
}

inline std::vector<uint8_t> riff(const Track& t) {
    std::vector<uint8_t> b;
    put_tag(b, "RIFF");
    put32(b, 0); // patched below
    put_tag(b, "WAVE");
    const std::vector<uint8_t> extra =
        t.tag == kTagAtrac3 ? atrac3_extra(t.channels) : std::vector<uint8_t>(34, 0);
    put_tag(b, "fmt ");
    put32(b, 18 + (uint32_t)extra.size());
    put16(b, t.tag);
    put16(b, t.channels);
    put32(b, 44100);
    put32(b, 44100 * t.block_align / 2048);
    put16(b, t.block_align);
    put16(b, 0);
    put16(b, (uint32_t)extra.size());
    b.insert(b.end(), extra.begin(), extra.end());
    if (!t.fact.empty()) {
        put_tag(b, "fact");
        put32(b, 4 * (uint32_t)t.fact.size());
        for (uint32_t w : t.fact) put32(b, w);
    }
    if (t.loop) {
        put_tag(b, "smpl");
        put32(b, 60);
        for (int i = 0; i < 7; ++i) put32(b, 0);
        put32(b, 1); // loops
        put32(b, 0);
        put32(b, 0); // cue id
        put32(b, 0); // type
        put32(b, t.loop_start);
        put32(b, t.loop_end);
        put32(b, 0);
        put32(b, 0);
    }
    put_tag(b, "data");
    put32(b, t.frames * t.block_align);
    for (uint32_t f = 0; f < t.frames; ++f) {
        const std::vector<uint8_t> fb = frame_bytes(t, f);
        b.insert(b.end(), fb.begin(), fb.end());
    }
    const uint32_t riff_size = (uint32_t)b.size() - 8;
    std::memcpy(b.data() + 4, &riff_size, 4);
    return b;
}

} // namespace atrac_files
