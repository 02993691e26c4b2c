// ATRAC handlers and the decoder wrapper: RIFF headers the tests write,
// FFmpeg's decoders on silent frames, and a scripted decoder behind the
// wrapper whose output names the frame and sample it came from.
#include "atrac_files.h"
#include "byte_builder.h"
#include "fresh_state.h"
#include "guest_kit.h"

#include "runtime/hle/atrac.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace atrac_files;

// The three guest areas lie 1 MiB apart. The largest piece a case plants at kBuf is 64 KiB and
// decode() fills about 8 KiB at kOut, so neither runs into the area after it.
constexpr uint32_t kBuf = 0x08800000;
constexpr uint32_t kOut = 0x08900000;
constexpr uint32_t kOuts = 0x08A00000; // four result words
// ---- calls ------------------------------------------------------------------

uint32_t v0() { return kit::reg(PSP_V0); }

// Returns what the handler leaves in v0: an id from 0 to 7 or an error code. A size of 0 stands
// for the whole file; a smaller size hands over only the start of it, as a streaming game would.
uint32_t set_data(const std::vector<uint8_t>& file, uint32_t size = 0) {
    if (!size) size = (uint32_t)file.size();
    // The copy is bounded by the file even if the size told to the handler is larger, so a case
    // can't read past its own vector.
    kit::plant(kBuf, file.data(), std::min<size_t>(size, file.size()));
    kit::set_args({kBuf, size});
    hle_AtracSetDataAndGetID();
    return v0();
}

// One call's answers. n counts samples per channel, so pcm holds n times the channel count of
// played values and then whatever the handler left in the rest of the range. remain is signed
// because -1 is one of its answers.
struct Decoded {
    uint32_t v0, n, end;
    int32_t remain;
    std::vector<int16_t> pcm; // the whole output range
};

// The range is filled with 0x5A plus 16 bytes beyond it, so a case can tell written silence from
// untouched memory. For 2048 stereo samples the range is 8192 bytes, and a write past it shows at
// kOut + 8192.
Decoded decode(uint32_t id, uint32_t channels = 2, uint32_t range_samples = 2048) {
    kit::fill(kOut, channels * range_samples * 2 + 16, 0x5A);
    // The result words get a pattern too; a word the handler skips then reads 0x77777777 and not
    // the answer of the call before.
    kit::fill(kOuts, 16, 0x77);
    kit::set_args({id, kOut, kOuts, kOuts + 4, kOuts + 8});
    hle_AtracDecodeData();
    Decoded d{v0(), psp_read32(kOuts), psp_read32(kOuts + 4), (int32_t)psp_read32(kOuts + 8), {}};
    d.pcm.resize(channels * range_samples);
    // The whole range is copied, not just n samples, because several cases check that the part
    // after the last played sample was zeroed.
    for (size_t i = 0; i < d.pcm.size(); ++i) d.pcm[i] = (int16_t)psp_read16(kOut + 2 * (uint32_t)i);
    return d;
}

// fresh_ is built before SetUp runs and destroyed after TearDown, so the switches are unread when
// guest memory is set up, and the environment is put back last.
class AtracTest : public testing::Test {
protected:
    hle_test::FreshState fresh_;
    void SetUp() override { kit::setup(); }
    void TearDown() override {
        // Tracks go before the codec table is swapped, so a decoder opened through the script
        // isn't left behind when the script is taken out. Without the second call the FFmpeg
        // cases, which install no codec themselves, would run on the script.
        atrac_reset();
        at3_set_codec(nullptr);
    }
};

// ---- the scripted decoder -----------------------------------------------------

// Each output sample says where it came from: channel 0 holds the low 15
// bits of frame x samples + offset, channel 1 its negation.
struct Script {
    // Left at 0, the wrapper has to use its own frame length for the codec. A case may set this
    // apart from samples to make the decoder deliver something other than it said.
    int announce = 0;              // frame_size set at open (0: none)
    int samples = 2048;            // per decoded frame
    AVSampleFormat format = AV_SAMPLE_FMT_S16P;
    std::vector<float> floats;     // FLTP values, repeated over the frame
    bool fail_open = false;
    // No case has a frame with this number, so by default no packet is refused.
    uint32_t fail_frame = UINT32_MAX;
    std::vector<uint32_t> fed;     // frame numbers in feeding order
    int flushes = 0;
    int opens = 0;
    // Holds the one packet that was sent and not yet received; each accepted packet yields one
    // frame.
    uint32_t pending = 0;
    bool have_pending = false;
};
// Global because the codec callbacks get no pointer of the test's own. Decoders opened at the same
// time therefore share the pending frame and the counters.
Script g_script;

int script_open(AVCodecContext* ctx, int) {
    // Counted before the failure check, so a refused open counts as well.
    ++g_script.opens;
    if (g_script.fail_open) return -1;
    ctx->frame_size = g_script.announce;
    return 0;
}
int script_send(AVCodecContext*, const AVPacket* p) {
    uint32_t f = 0;
    // The first four bytes are the number that frame_bytes wrote. Zeroed bytes read as frame 0,
    // which is how later cases recognise frames that were never copied into the file.
    std::memcpy(&f, p->data, 4);
    // Recorded before the failure check: a refused frame still appears in fed, but it doesn't
    // become pending.
    g_script.fed.push_back(f);
    if (f == g_script.fail_frame) return -1;
    g_script.pending = f;
    g_script.have_pending = true;
    return 0;
}
int script_receive(AVCodecContext* ctx, AVFrame* frame) {
    // libavcodec's way to say that it needs another packet. Clearing the flag below makes a second
    // receive for the same packet end here.
    if (!g_script.have_pending) return AVERROR(EAGAIN);
    g_script.have_pending = false;
    frame->format = g_script.format;
    frame->nb_samples = g_script.samples;
    // av_frame_get_buffer sizes the planes from the format, sample count and channel layout, so
    // all three must be set before it is called.
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0) return -1;
    for (int c = 0; c < frame->ch_layout.nb_channels; ++c) {
        for (int i = 0; i < g_script.samples; ++i) {
            if (g_script.format == AV_SAMPLE_FMT_FLTP) {
                const std::vector<float>& v = g_script.floats;
                // Planar formats keep each channel in its own plane, so the same value goes to
                // index i of every plane. A short list repeats: with three floats, sample 3 takes
                // the first again.
                reinterpret_cast<float*>(frame->extended_data[c])[i] = v.empty() ? 0.0f : v[i % v.size()];
            } else if (g_script.format == AV_SAMPLE_FMT_S16P) {
                // Frame 5, sample 7 gives 5 x 2048 + 7 = 10247. The mask keeps values within 0 to
                // 32767 so that the negation for channel 1 fits 16 bits too; with 2048 samples a
                // frame the numbers start over at frame 16.
                const int v = (int)((g_script.pending * (uint32_t)g_script.samples + (uint32_t)i) & 0x7FFF);
                reinterpret_cast<int16_t*>(frame->extended_data[c])[i] = (int16_t)(c ? -v : v);
            }
        }
    }
    return 0;
}
// Only counted. The pending packet stays, as the cases look at how often a flush happens and which
// frames are fed after it.
void script_flush(AVCodecContext*) { ++g_script.flushes; }

const At3Codec kScript = {script_open, script_send, script_receive, script_flush};

// The whole script is replaced, so a case must set format, floats or failures after this call, or
// they are lost. Counters and the feeding record start empty.
void use_script(int samples = 2048, int announce = 0) {
    g_script = Script{};
    g_script.samples = samples;
    g_script.announce = announce;
    at3_set_codec(&kScript);
}

// Frames carry their number in place of audio, so these tracks give meaningful positions only with
// the scripted decoder installed.
Track numbered(uint32_t frames) {
    Track t;
    t.frames = frames;
    t.real_frames = false;
    return t;
}

// The positions a decode produced, from the scripted decoder's samples.
std::vector<uint32_t> positions(const Decoded& d) {
    std::vector<uint32_t> p;
    for (uint32_t i = 0; i < d.n; ++i) {
        // Channel 1 must mirror channel 0; swapped, shifted or doubled channels would break this
        // even where the positions look right. It needs stereo output in the script's 16-bit
        // format.
        EXPECT_EQ(d.pcm[2 * i + 1], -d.pcm[2 * i]) << i;
        // Positions are modulo 32768, so expected values must be masked the same way.
        p.push_back((uint32_t)(uint16_t)d.pcm[2 * i]);
    }
    return p;
}

// ---- FFmpeg on silent frames ----------------------------------------------------

struct SilentCase {
    const char* name;
    uint32_t tag, block_align, frame_samples;
};
static const SilentCase kSilent[] = {
    {"atrac3plus", kTagPlus, kPlusAlign, 2048},
    {"atrac3_wav", kTagAtrac3, kAtrac3Align, 1024},
};

// The track has no fact chunk, so its length is that of its frames: 3 x 2048 = 6144 samples for
// the first row and 3 x 1024 = 3072 for the second.
TEST_F(AtracTest, FfmpegDecodesSilentFramesWithTheCodecsFrameLength) {
    for (const SilentCase& c : kSilent) {
        SCOPED_TRACE(c.name);
        Track t;
        t.tag = c.tag;
        t.block_align = c.block_align;
        t.frames = 3;
        const uint32_t id = set_data(riff(t));
        ASSERT_LT(id, 8u);
        kit::set_args({id, kOuts, kOuts + 4, kOuts + 8});
        hle_AtracGetSoundSample();
        EXPECT_EQ(psp_read32(kOuts), 3 * c.frame_samples);
        // Without a smpl chunk the loop start reads as -1.
        EXPECT_EQ(psp_read32(kOuts + 4), 0xFFFFFFFFu);
        uint32_t total = 0;
        for (int call = 0; call < 3; ++call) {
            const Decoded d = decode(id, 2, c.frame_samples);
            EXPECT_EQ(d.v0, 0u);
            EXPECT_EQ(d.n, c.frame_samples);
            // The call that plays the last sample already says so.
            EXPECT_EQ(d.end, call == 2 ? 1u : 0u);
            EXPECT_EQ(d.remain, -1);
            for (int16_t s : d.pcm) ASSERT_EQ(s, 0);
            // One frame's worth is written and nothing beyond it.
            EXPECT_EQ(psp_read8(kOut + 4 * c.frame_samples), 0x5A);
            total += d.n;
        }
        EXPECT_EQ(total, 3 * c.frame_samples);
        // Calling again after the end is allowed: it plays nothing and repeats the end flag.
        const Decoded last = decode(id, 2, c.frame_samples);
        EXPECT_EQ(last.n, 0u);
        EXPECT_EQ(last.end, 1u);
        kit::set_args({id});
        hle_AtracReleaseAtracID();
    }
}

// Delays and end points from the fact chunk, through FFmpeg.
struct DelayCase {
    const char* name;
    uint32_t tag, block_align;
    std::vector<uint32_t> fact;
    uint32_t frames;
    uint32_t first_n;  // samples of the first call, which runs on across frames
    uint32_t played;   // samples until the end flag
};
// The first fact word is the length to play. In plus_total_past_data it exceeds the data: two
// frames hold 4096 samples and playing starts 184 in, so 3912 remain. With that start a first call
// takes 1864 samples from frame 0 and 184 from frame 1. A delay beyond the data, as in
// plus_delay_past_data, still leaves the 100 samples to be played.
static const DelayCase kDelays[] = {
    {"plus_three_words", kTagPlus, kPlusAlign, {5000, 0, 0}, 4, 2048, 5000},
    {"plus_two_words", kTagPlus, kPlusAlign, {5000, 0}, 4, 2048, 5000},
    {"plus_two_words_delay", kTagPlus, kPlusAlign, {3000, 100}, 4, 2048, 3000},
    {"plus_one_word", kTagPlus, kPlusAlign, {3000}, 4, 2048, 3000},
    {"plus_no_fact", kTagPlus, kPlusAlign, {}, 4, 2048, 4 * 2048},
    {"plus_total_past_data", kTagPlus, kPlusAlign, {100000, 0, 0}, 2, 2048, 4096 - 184},
    {"plus_delay_past_data", kTagPlus, kPlusAlign, {100, 9000}, 2, 100, 100},
    {"atrac3_two_words", kTagAtrac3, kAtrac3Align, {2000, 100}, 4, 1024, 2000},
    {"atrac3_no_fact", kTagAtrac3, kAtrac3Align, {}, 3, 1024, 3 * 1024},
};

TEST_F(AtracTest, FactChunkSetsDelayAndEnd) {
    for (const DelayCase& c : kDelays) {
        SCOPED_TRACE(c.name);
        Track t;
        t.tag = c.tag;
        t.block_align = c.block_align;
        t.frames = c.frames;
        t.fact = c.fact;
        const uint32_t id = set_data(riff(t));
        ASSERT_LT(id, 8u);
        const uint32_t fs = c.tag == kTagAtrac3 ? 1024 : 2048;
        Decoded d = decode(id, 2, fs);
        EXPECT_EQ(d.n, c.first_n);
        uint32_t played = d.n;
        // The guard turns a missing end flag into a failed check instead of an endless loop. The
        // call that raises the flag may carry samples, so they are added before the loop looks at
        // it: 5000 is reached as 2048 + 2048 + 904.
        for (int guard = 0; guard < 64 && !d.end; ++guard) {
            d = decode(id, 2, fs);
            played += d.n;
        }
        EXPECT_EQ(d.end, 1u);
        EXPECT_EQ(played, c.played);
        // Nine rows share eight ids, so a row that kept its id would leave none for the last one.
        atrac_reset();
    }
}

// ---- headers that are refused ------------------------------------------------------

std::vector<uint8_t> patched(std::vector<uint8_t> b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
    return b;
}

TEST_F(AtracTest, BadHeadersAreRefused) {
    Track t;
    const std::vector<uint8_t> good = riff(t);
    const size_t fmt_at = 12;
    // 12 + 8 + 52 = 72: the RIFF header, the fmt chunk's own header, then 18 fixed bytes and the
    // 34 extra ones. The check below fails first if the builder's layout changes, before the
    // patches hit the wrong fields.
    const size_t data_at = fmt_at + 8 + 52; // fmt with 34 extra bytes
    ASSERT_EQ(std::memcmp(good.data() + data_at, "data", 4), 0);
    Track three = t;
    three.channels = 3;
    const std::vector<uint8_t> no_data = patched(good, data_at, 0x6B6E756Au); // "junk"
    // 559 bytes are announced, one less than a frame. The bytes themselves are still in the file,
    // so the refusal has to come from the size field.
    std::vector<uint8_t> short_data = patched(good, data_at + 4, kPlusAlign - 1);
    std::vector<uint8_t> align0 = good;
    // The block align follows tag, channels, rate and byte rate: 2 + 2 + 4 + 4 = 12 bytes into the
    // chunk's body.
    align0[fmt_at + 8 + 12] = 0;
    align0[fmt_at + 8 + 13] = 0;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t size;
    };
    // The sizes stop just short of something the parser needs: 11 of the 12 header bytes, 19 of
    // the 20 up to the end of the fmt chunk's header, 79 of the 80 up to the end of the data
    // chunk's. For the wraps, 0xFFFFFFFC + 8 is 4 in 32 bits, 0xFFFFFFF8 + 8 is 0 and leads back
    // to the same chunk, and 0xFFFFFFF4 + 8 steps 4 bytes backwards.
    const Case cases[] = {
        {"eleven_bytes", good, 11},
        {"nineteen_bytes", good, 19},
        {"not_riff", patched(good, 0, 0x46464952u + 1), 0},
        {"not_wave", patched(good, 8, 0), 0},
        {"no_data_chunk", no_data, 0},
        {"header_cut_before_data", good, (uint32_t)data_at + 7},
        {"data_shorter_than_a_frame", short_data, 0},
        {"block_align_zero", align0, 0},
        {"three_channels", riff(three), 0},
        // A RIFF size that does not fit once the header is added.
        {"riff_size_wraps", patched(good, 4, 0xFFFFFFFCu), 0},
        // Chunk sizes that in 32 bits would wrap the walk back onto itself.
        {"chunk_size_wraps_to_itself", patched(good, fmt_at + 4, 0xFFFFFFF8u), 0},
        {"chunk_size_wraps_behind", patched(good, fmt_at + 4, 0xFFFFFFF4u), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(set_data(c.file, c.size), ATRAC_ERROR_BAD_DATA);
    }
    // Nothing was taken by the failures.
    EXPECT_EQ(set_data(good), 0u);
}

TEST_F(AtracTest, GuestRangesOutsideMemoryAreRefused) {
    const std::vector<uint8_t> good = riff(Track{});
    // The header's 64 bytes fit below the end of RAM, but the file is 80 + 4 x 560 = 2320 bytes
    // long, so the range runs out of memory although its start is readable.
    const uint32_t top = PSP_RAM_BASE + PSP_RAM_SIZE - 64;
    kit::plant(top, good.data(), 64);
    kit::set_args({top, (uint32_t)good.size()});
    hle_AtracSetDataAndGetID();
    EXPECT_EQ(v0(), ATRAC_ERROR_BAD_DATA);
    // The end, 0x08800000 + 0xFFFFFFF0, wraps in 32 bits to 0x087FFFF0, below the start; a check
    // on the wrapped end alone would let it pass.
    kit::set_args({kBuf, 0xFFFFFFF0u});
    hle_AtracSetDataAndGetID();
    EXPECT_EQ(v0(), ATRAC_ERROR_BAD_DATA);
}

// More samples than 32-bit positions can count: refused before the file
// copy is allocated.
TEST_F(AtracTest, TrackTooLongForPositionsIsRefused) {
    use_script();
    Track t = numbered(1);
    // Four bytes is the smallest frame that still holds its number, and it makes the frame count
    // as large as possible: 0xFFFFF000 / 4 frames of 2048 samples is about 2^41.
    t.block_align = 4;
    std::vector<uint8_t> file = riff(t);
    const size_t data_at = file.size() - 4 - 8;
    ASSERT_EQ(std::memcmp(file.data() + data_at, "data", 4), 0);
    file = patched(patched(file, 4, 0xFFFFFF00u), data_at + 4, 0xFFFFF000u);
    EXPECT_EQ(set_data(file), ATRAC_ERROR_BAD_DATA);
    // The decoder is opened before the length is judged, since the samples per frame depend on it.
    // The next line shows that the refusal gave the id back.
    EXPECT_EQ(g_script.opens, 1);
    EXPECT_EQ(set_data(riff(numbered(1))), 0u);
}

// Ids are handed out from the lowest free one, and a full table answers with the bad-id error
// rather than the bad-data one. After id 3 is released the next track gets 3, not 8.
TEST_F(AtracTest, EightIdsThenNoneFree) {
    use_script();
    const std::vector<uint8_t> file = riff(numbered(2));
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(set_data(file), i);
    EXPECT_EQ(set_data(file), ATRAC_ERROR_BAD_ID);
    kit::set_args({3});
    hle_AtracReleaseAtracID();
    EXPECT_EQ(set_data(file), 3u);
}

TEST_F(AtracTest, DecoderThatWillNotOpenFreesTheId) {
    use_script();
    g_script.fail_open = true;
    // Stderr is captured so that messages about the forced failure stay out of the test's output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(set_data(riff(numbered(2))), ATRAC_ERROR_BAD_DATA);
    testing::internal::GetCapturedStderr();
    g_script.fail_open = false;
    EXPECT_EQ(set_data(riff(numbered(2))), 0u);
}

// ---- invalid ids -------------------------------------------------------------------

TEST_F(AtracTest, InvalidIdsAnswerPerFunction) {
    use_script();
    ASSERT_EQ(set_data(riff(numbered(2))), 0u);
    kit::set_args({0});
    hle_AtracReleaseAtracID(); // id 0 is now free again
    for (uint32_t id : {0u, 8u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        kit::fill(kOuts, 16, 0x77);
        kit::set_args({id, kOut, kOuts, kOuts + 4, kOuts + 8});
        hle_AtracDecodeData();
        EXPECT_EQ(v0(), ATRAC_ERROR_BAD_ID);
        // On a bad id decode returns before it writes a result word, so the pattern is still
        // there.
        EXPECT_EQ(psp_read32(kOuts), 0x77777777u);
        kit::set_args({id, kOuts});
        hle_AtracGetRemainFrame();
        EXPECT_EQ(v0(), 0u);
        EXPECT_EQ(psp_read32(kOuts), 0xFFFFFFFFu);
        kit::set_args({id, kOuts, kOuts + 4, kOuts + 8});
        hle_AtracGetStreamDataInfo();
        EXPECT_EQ(v0(), 0u);
        EXPECT_EQ(kit::bytes(kOuts, 12), std::vector<uint8_t>(12, 0));
        kit::set_args({id, 16});
        hle_AtracAddStreamData();
        EXPECT_EQ(v0(), ATRAC_ERROR_BAD_ID);
        kit::fill(kOuts, 16, 0x77);
        kit::set_args({id, kOuts, kOuts + 4, kOuts + 8});
        hle_AtracGetSoundSample();
        EXPECT_EQ(v0(), 0u);
        EXPECT_EQ(psp_read32(kOuts), 0u);
        EXPECT_EQ(psp_read32(kOuts + 4), 0xFFFFFFFFu);
        kit::set_args({id, 2});
        hle_AtracSetLoopNum();
        EXPECT_EQ(v0(), ATRAC_ERROR_BAD_ID);
        kit::set_args({id, 0});
        hle_AtracResetPlayPosition();
        EXPECT_EQ(v0(), 0u);
        kit::set_args({id});
        hle_AtracReleaseAtracID();
        EXPECT_EQ(v0(), 0u);
    }
}

// No track is loaded here, so these answers can't come from one.
TEST_F(AtracTest, FixedAnswers) {
    kit::fill(kOuts, 16, 0x77);
    kit::set_args({0, kOuts, kOuts + 4});
    hle_AtracGetSecondBufferInfo();
    EXPECT_EQ(v0(), ATRAC_ERROR_NO_SECOND_BUFFER);
    EXPECT_EQ(kit::bytes(kOuts, 8), std::vector<uint8_t>(8, 0));
    kit::fill(kOut, 40, 0x77);
    kit::set_args({0, 0, kOut});
    hle_AtracGetBufferInfoForResetting();
    EXPECT_EQ(v0(), 0u);
    EXPECT_EQ(kit::bytes(kOut, 32), std::vector<uint8_t>(32, 0));
    // The info block is 32 bytes, and the byte after it must stay untouched.
    EXPECT_EQ(psp_read8(kOut + 32), 0x77);
    // Only 16 of the 32 bytes fit below the end of RAM; the call still answers 0.
    kit::set_args({0, 0, PSP_RAM_BASE + PSP_RAM_SIZE - 16});
    hle_AtracGetBufferInfoForResetting();
    EXPECT_EQ(v0(), 0u);
    kit::set_args({0, kOuts});
    hle_AtracGetRemainFrame();
    EXPECT_EQ(psp_read32(kOuts), 0xFFFFFFFFu);
}

// ---- content, loops and ends (scripted decoder) --------------------------------------

std::vector<uint32_t> run(uint32_t from, uint32_t to) {
    // Both ends are included, like the loop points in a smpl chunk, and values are masked to match
    // the scripted samples. run(1000, 1199) has 200 entries.
    std::vector<uint32_t> v;
    for (uint32_t p = from; p <= to; ++p) v.push_back(p & 0x7FFF);
    return v;
}

struct LoopCase {
    const char* name;
    int32_t count;
    uint32_t wraps; // loops gone round before the tail (count < 0: checked for a while)
};
static const LoopCase kLoops[] = {
    {"no_loop_num", 0, 0},
    {"twice", 2, 2},
    {"forever", -1, 12},
};

// Without a fact chunk playing starts at position 0, so loop points and positions can be compared
// directly. For the row with two loops the expected list is 1200 + 2 x 200 + 6992 = 8592 samples:
// up to the loop end, the repeats, then the tail.
TEST_F(AtracTest, SmplLoopPlaysCountTimesThenTheTail) {
    for (const LoopCase& c : kLoops) {
        SCOPED_TRACE(c.name);
        use_script();
        Track t = numbered(4);
        t.loop = true;
        t.loop_start = 1000;
        t.loop_end = 1199; // 200 samples
        const uint32_t id = set_data(riff(t));
        ASSERT_EQ(id, 0u);
        kit::set_args({id, kOuts, kOuts + 4, kOuts + 8});
        hle_AtracGetSoundSample();
        EXPECT_EQ(psp_read32(kOuts + 4), 1000u);
        EXPECT_EQ(psp_read32(kOuts + 8), 1199u);
        kit::set_args({id, (uint32_t)c.count});
        hle_AtracSetLoopNum();
        EXPECT_EQ(v0(), 0u);
        std::vector<uint32_t> want = run(0, 1199);
        for (uint32_t i = 0; i < c.wraps; ++i) {
            const std::vector<uint32_t> l = run(1000, 1199);
            want.insert(want.end(), l.begin(), l.end());
        }
        if (c.count >= 0) {
            const std::vector<uint32_t> tail = run(1200, 4 * 2048 - 1);
            want.insert(want.end(), tail.begin(), tail.end());
        }
        std::vector<uint32_t> got;
        bool ended = false;
        // An endless loop never sets the end flag, so the amount of expected output stops this
        // one: 1200 + 12 x 200 = 3600 samples take two calls. The check for n above 0 keeps a
        // stalled handler from hanging the test.
        while (got.size() < want.size() && !ended) {
            const Decoded d = decode(id);
            ASSERT_GT(d.n, 0u);
            const std::vector<uint32_t> p = positions(d);
            got.insert(got.end(), p.begin(), p.end());
            ended = d.end;
        }
        // The last call may run past what was asked for, as 4096 against 3600 samples in the
        // endless row; the surplus is dropped before comparing.
        got.resize(std::min(got.size(), want.size()));
        EXPECT_EQ(got, want);
        if (c.count >= 0) {
            const Decoded d = decode(id);
            EXPECT_EQ(d.end, 1u);
            EXPECT_EQ(d.n, 0u);
        }
        atrac_reset();
    }
}

TEST_F(AtracTest, LoopNumWithoutLoopFails) {
    use_script();
    const uint32_t id = set_data(riff(numbered(2)));
    kit::set_args({id, 3});
    hle_AtracSetLoopNum();
    EXPECT_EQ(v0(), ATRAC_ERROR_NO_LOOP);
    // The refused loop count must leave playback as it was: two full frames, then the end.
    Decoded d = decode(id);
    d = decode(id);
    EXPECT_EQ(d.n, 2048u);
    EXPECT_EQ(decode(id).end, 1u);
}

// A loop that lies where the decoder gives nothing must not spin forever.
TEST_F(AtracTest, LoopWithoutSamplesDoesNotSpin) {
    use_script(2048);
    g_script.samples = 1024; // frames come back half as long as announced
    Track t = numbered(4);
    t.loop = true;
    // Nothing is announced, so a frame counts as 2048 samples, but only 0 to 1023 arrive. The loop
    // from 1500 to 1600 lies wholly in the missing half, and with an endless count each turn would
    // add no output.
    t.loop_start = 1500;
    t.loop_end = 1600;
    const uint32_t id = set_data(riff(t));
    kit::set_args({id, 0xFFFFFFFFu});
    hle_AtracSetLoopNum();
    const Decoded d = decode(id);
    EXPECT_EQ(d.n, 1024u);
    EXPECT_EQ(d.end, 0u);
    for (uint32_t i = d.n; i < 2048; ++i) EXPECT_EQ(d.pcm[2 * i], 0);
}

TEST_F(AtracTest, EndMidCallZeroesTheRest) {
    use_script();
    Track t = numbered(4);
    // The end falls 100 samples into the second frame. The second call therefore plays 2048 to
    // 2147 and has to zero the other 1948 stereo samples, which start at index 200 of pcm.
    t.fact = {2048 + 100};
    const uint32_t id = set_data(riff(t));
    EXPECT_EQ(decode(id).n, 2048u);
    const Decoded d = decode(id);
    EXPECT_EQ(d.n, 100u);
    EXPECT_EQ(d.end, 1u);
    EXPECT_EQ(positions(d), run(2048, 2147));
    for (size_t i = 200; i < d.pcm.size(); ++i) ASSERT_EQ(d.pcm[i], 0) << i;
    EXPECT_EQ(psp_read8(kOut + 2 * 4096), 0x5A);
    const Decoded after = decode(id);
    EXPECT_EQ(after.n, 0u);
    EXPECT_EQ(after.end, 1u);
    for (int16_t s : after.pcm) ASSERT_EQ(s, 0);
}

TEST_F(AtracTest, SamplesPerFrameComeFromTheDecoder) {
    // Delivers and announces 512 samples, unlike either codec's usual length. The 1500 samples
    // then take calls of 512, 512 and 476.
    use_script(512, 512);
    Track t = numbered(4);
    t.fact = {1500};
    const uint32_t id = set_data(riff(t));
    kit::set_args({id, kOuts, kOuts + 4, kOuts + 8});
    hle_AtracGetSoundSample();
    EXPECT_EQ(psp_read32(kOuts), 1500u);
    std::vector<uint32_t> got;
    for (int call = 0; call < 3; ++call) {
        const Decoded d = decode(id, 2, 512);
        EXPECT_EQ(d.n, call < 2 ? 512u : 1500u - 1024);
        EXPECT_EQ(d.end, call < 2 ? 0u : 1u);
        const std::vector<uint32_t> p = positions(d);
        got.insert(got.end(), p.begin(), p.end());
    }
    EXPECT_EQ(got, run(0, 1499));
    // Only 512 samples' worth of the output is written.
    EXPECT_EQ(psp_read8(kOut + 4 * 512), 0x5A);
}

TEST_F(AtracTest, OutputOutsideMemoryDecodesNothing) {
    use_script();
    const uint32_t id = set_data(riff(numbered(4)));
    // The second address leaves 4096 bytes of RAM, half of what a 2048-sample stereo call writes.
    for (uint32_t out : {0u, PSP_RAM_BASE + PSP_RAM_SIZE - 4096}) {
        kit::fill(kOuts, 16, 0x77);
        kit::set_args({id, out, kOuts, kOuts + 4, kOuts + 8});
        hle_AtracDecodeData();
        EXPECT_EQ(v0(), 0u);
        EXPECT_EQ(psp_read32(kOuts), 0u);
        EXPECT_EQ(psp_read32(kOuts + 4), 0u);
    }
    // The output is checked before a frame is fed, so the failed calls neither touch the decoder
    // nor move the position; the next good call starts at 0.
    EXPECT_TRUE(g_script.fed.empty());
    EXPECT_EQ(positions(decode(id)), run(0, 2047));
}

// ---- streaming ------------------------------------------------------------------------

TEST_F(AtracTest, StreamingFeedsTheFileCopy) {
    use_script();
    // 1872 frames make a file of 1048400 bytes, to be passed through a 64 KiB buffer.
    const uint32_t frames = (1u << 20) / kPlusAlign;
    const std::vector<uint8_t> file = riff(numbered(frames));
    const uint32_t first = 65536;
    const uint32_t id = set_data(file, first);
    ASSERT_EQ(id, 0u);
    kit::set_args({id, kOuts, kOuts + 4, kOuts + 8});
    hle_AtracGetStreamDataInfo();
    EXPECT_EQ(psp_read32(kOuts), kBuf);
    EXPECT_EQ(psp_read32(kOuts + 4), first);
    EXPECT_EQ(psp_read32(kOuts + 8), first);
    const uint32_t data_offset = (uint32_t)file.size() - frames * kPlusAlign;
    // The division drops the frame that is cut off: (65536 - 80) / 560 gives 116 whole frames, and
    // the part of frame 116 doesn't count.
    const uint32_t present = (first - data_offset) / kPlusAlign;
    kit::set_args({id, kOuts});
    hle_AtracGetRemainFrame();
    EXPECT_EQ((int32_t)psp_read32(kOuts), (int32_t)present);
    // Play what is there; the first missing frame gives silence, no end.
    uint32_t played = 0;
    Decoded d{};
    for (uint32_t call = 0; call < present + 1; ++call) {
        d = decode(id);
        played += d.n;
        if (d.n < 2048) break;
    }
    EXPECT_EQ(played, present * 2048);
    EXPECT_EQ(d.end, 0u);
    EXPECT_EQ(d.remain, 0);
    EXPECT_EQ(decode(id).n, 0u); // still waiting
    // The game's buffer is only staging: feed the rest a buffer at a time,
    // overwriting the buffer each time, and claim more than is left at the end.
    uint32_t offset = first;
    while (offset < file.size()) {
        kit::set_args({id, kOuts, kOuts + 4, kOuts + 8});
        hle_AtracGetStreamDataInfo();
        ASSERT_EQ(psp_read32(kOuts + 8), offset);
        const uint32_t want = psp_read32(kOuts + 4);
        ASSERT_EQ(want, std::min<uint32_t>(first, (uint32_t)file.size() - offset));
        kit::plant(kBuf, file.data() + offset, want);
        // Each round claims 128 KiB though at most 64 KiB was planted. The next round's offset
        // check shows that the handler took just what it had offered: 14 full refills and a last
        // one of 65360 bytes.
        kit::set_args({id, first * 2});
        hle_AtracAddStreamData();
        ASSERT_EQ(v0(), 0u);
        offset += want;
    }
    kit::set_args({id, kOuts, kOuts + 4, kOuts + 8});
    hle_AtracGetStreamDataInfo();
    EXPECT_EQ(psp_read32(kOuts + 4), 0u);
    EXPECT_EQ(psp_read32(kOuts + 8), (uint32_t)file.size());
    // Everything after the gap comes from the right frames, in order.
    g_script.fed.clear();
    uint32_t total = played;
    for (;;) {
        d = decode(id);
        // The end is found by a call that plays nothing, so the flag checked after the loop comes
        // from that call.
        if (!d.n) break;
        EXPECT_EQ(d.remain, -1);
        ASSERT_EQ(positions(d).front(), (total & 0x7FFF));
        total += d.n;
    }
    EXPECT_EQ(d.end, 1u);
    EXPECT_EQ(total, frames * 2048);
    ASSERT_FALSE(g_script.fed.empty());
    // Feeding goes on with the frame that was incomplete before. Waiting for data must not have
    // fed it early, nor make the decoder start over with older frames.
    EXPECT_EQ(g_script.fed.front(), present);
    EXPECT_EQ(g_script.fed.back(), frames - 1);
}

TEST_F(AtracTest, AddStreamDataStopsAtTheFileSize) {
    use_script();
    const std::vector<uint8_t> file = riff(numbered(8));
    // 100 bytes are missing. The buffer then holds those 100 followed by filler, and the claim of
    // 4096 must be cut so that no filler gets into the track.
    const uint32_t id = set_data(file, (uint32_t)file.size() - 100);
    std::vector<uint8_t> tail(file.end() - 100, file.end());
    tail.resize(4096, 0xEE);
    kit::plant(kBuf, tail.data(), tail.size());
    kit::set_args({id, 4096});
    hle_AtracAddStreamData();
    kit::set_args({id, kOuts, kOuts + 4, kOuts + 8});
    hle_AtracGetStreamDataInfo();
    EXPECT_EQ(psp_read32(kOuts + 4), 0u);
    EXPECT_EQ(psp_read32(kOuts + 8), (uint32_t)file.size());
    // Adding to a file that is already complete is no error.
    kit::set_args({id, 4096});
    hle_AtracAddStreamData();
    EXPECT_EQ(v0(), 0u);
}

// A header may announce a file of nearly 4 GB while the game hands over a
// few frames at a time; the copy holds what was added, at the offsets the
// file has them, with a gap a reset skipped reading as zeros.
TEST_F(AtracTest, HugeAnnouncedFileStreamsFromLittleData) {
    use_script();
    const Track t = numbered(6);
    std::vector<uint8_t> file = riff(t);
    const uint32_t data_offset = (uint32_t)file.size() - 6 * kPlusAlign;
    ASSERT_EQ(std::memcmp(file.data() + data_offset - 8, "data", 4), 0);
    // A data size of 0x40000000 is about 1.9 million frames, or 3.9 billion samples, which still
    // fits 32-bit positions; a much larger one would be refused as too long.
    file = patched(patched(file, 4, 0xFFFFFF00u), data_offset - 4, 0x40000000u);
    const uint32_t given = data_offset + 2 * kPlusAlign;
    file.resize(given);
    const uint32_t id = set_data(file);
    ASSERT_EQ(id, 0u);
    kit::set_args({id, kOuts, kOuts + 4, kOuts + 8});
    hle_AtracGetStreamDataInfo();
    EXPECT_EQ(psp_read32(kOuts + 4), given);
    EXPECT_EQ(psp_read32(kOuts + 8), given);
    EXPECT_EQ(positions(decode(id)), run(0, 2047));
    EXPECT_EQ(positions(decode(id)), run(2048, 4095));
    Decoded d = decode(id);
    EXPECT_EQ(d.n, 0u);
    EXPECT_EQ(d.remain, 0);
    // Two frames per refill, through the game's buffer.
    auto add = [&](uint32_t first, uint32_t count) {
        // Builds the frames on their own, without a header, since added data simply continues the
        // file. Two frames are 1120 bytes and fit the 1200-byte buffer the track was opened with.
        std::vector<uint8_t> b;
        for (uint32_t f = first; f < first + count; ++f) {
            const std::vector<uint8_t> fb = frame_bytes(t, f);
            b.insert(b.end(), fb.begin(), fb.end());
        }
        kit::plant(kBuf, b.data(), b.size());
        kit::set_args({id, (uint32_t)b.size()});
        hle_AtracAddStreamData();
        ASSERT_EQ(v0(), 0u);
    };
    add(2, 2);
    add(4, 2);
    kit::set_args({id, kOuts, kOuts + 4, kOuts + 8});
    hle_AtracGetStreamDataInfo();
    EXPECT_EQ(psp_read32(kOuts + 8), data_offset + 6 * kPlusAlign);
    for (uint32_t f = 2; f < 6; ++f) EXPECT_EQ(positions(decode(id)), run(f * 2048, f * 2048 + 2047));
    // A reset far ahead takes the frames up to it as present, uncopied.
    g_script.fed.clear();
    // Frame 1000 is far past the six frames added. The decoder is fed 998, 999 and 1000, the two
    // before the target as a run-in, and finds zeros in all three.
    kit::set_args({id, 1000 * 2048});
    hle_AtracResetPlayPosition();
    EXPECT_EQ(decode(id).n, 2048u);
    EXPECT_EQ(g_script.fed, (std::vector<uint32_t>{0, 0, 0}));
    // Data added then lands after the gap, where the file has it.
    add(1001, 1);
    g_script.fed.clear();
    EXPECT_EQ(positions(decode(id)), run(1001 * 2048, 1001 * 2048 + 2047));
    // Playing on from frame 1000 needs no run-in, so only the new frame is fed.
    EXPECT_EQ(g_script.fed, (std::vector<uint32_t>{1001}));
    // The gap itself reads as zeros; what was added before it is intact.
    for (const uint32_t f : {10u, 4u}) {
        SCOPED_TRACE(f);
        g_script.fed.clear();
        kit::set_args({id, f * 2048});
        hle_AtracResetPlayPosition();
        decode(id);
        EXPECT_EQ(g_script.fed, f == 10 ? (std::vector<uint32_t>{0, 0, 0})
                                         : (std::vector<uint32_t>{2, 3, 4}));
    }
}

// ---- reset ----------------------------------------------------------------------------

struct ResetCase {
    const char* name;
    uint32_t sample;
    std::vector<uint32_t> fed; // frames fed from the reset on
    uint32_t first;            // first position played
    uint32_t n;                // samples of the first call after it
    uint32_t end;
};

TEST_F(AtracTest, ResetPlayPositionReprimesTheDecoder) {
    // The track starts 184 samples in, so sample s is position s + 184. Sample 10063 is position
    // 10247, frame 5 offset 7: frames 3 and 4 are the run-in, 5 gives 2041 samples and 6 the last
    // 7. Near the start there are fewer frames to run in with. Sample 16200 equals the length, so
    // nothing is left to play.
    const ResetCase cases[] = {
        {"frame_five", 5 * 2048 + 7 - 184, {3, 4, 5, 6}, 5 * 2048 + 7, 2048, 0},
        {"frame_the_decoder_expects", 2048 - 184, {0, 1}, 2048, 2048, 0},
        {"start", 0, {0, 1}, 184, 2048, 0},
        {"last_sample", 8 * 2048 - 185, {5, 6, 7}, 8 * 2048 - 1, 1, 1},
        {"past_end", 8 * 2048 - 184, {}, 0, 0, 1},
    };
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(c.name);
        use_script();
        Track t = numbered(8);
        t.fact = {8 * 2048 - 184, 0, 0};
        const uint32_t id = set_data(riff(t));
        EXPECT_EQ(decode(id).n, 2048u);
        g_script.fed.clear();
        g_script.flushes = 0;
        kit::set_args({id, c.sample});
        hle_AtracResetPlayPosition();
        EXPECT_EQ(v0(), 0u);
        const Decoded d = decode(id);
        EXPECT_EQ(d.end, c.end);
        EXPECT_EQ(d.n, c.n);
        EXPECT_EQ(g_script.fed, c.fed);
        // The flush goes with the feeding: a reset to the end does neither.
        EXPECT_EQ(g_script.flushes, c.fed.empty() ? 0 : 1);
        if (d.n) {
            EXPECT_EQ(positions(d).front(), c.first & 0x7FFF);
        }
        atrac_reset();
    }
}

TEST_F(AtracTest, ResetTakesTheFrameItLandsInAsPresent) {
    use_script();
    const std::vector<uint8_t> file = riff(numbered(8));
    const uint32_t data_offset = (uint32_t)file.size() - 8 * kPlusAlign;
    const uint32_t id = set_data(file, data_offset + 2 * kPlusAlign);
    kit::set_args({id, 5 * 2048 + 10});
    hle_AtracResetPlayPosition();
    kit::set_args({id, kOuts, kOuts + 4, kOuts + 8});
    hle_AtracGetStreamDataInfo();
    // The offset moves to the end of frame 5, the one the reset lands in: 80 + 6 x 560 = 3440. The
    // game is expected to go on from there.
    EXPECT_EQ(psp_read32(kOuts + 8), data_offset + 6 * kPlusAlign);
    kit::set_args({id, kOuts});
    hle_AtracGetRemainFrame();
    EXPECT_EQ(psp_read32(kOuts), 1u);
    // Frames 3 to 5 were never copied: they decode from zeroed bytes.
    const Decoded d = decode(id);
    // Frame 5 gives its samples from offset 10 on, and then frame 6 is missing, so the call stops
    // short.
    EXPECT_EQ(d.n, 2048u - 10);
    EXPECT_EQ(g_script.fed, (std::vector<uint32_t>{0, 0, 0}));
    // A reset never takes the file as present beyond its end.
    kit::set_args({id, 100000});
    hle_AtracResetPlayPosition();
    kit::set_args({id, kOuts, kOuts + 4, kOuts + 8});
    hle_AtracGetStreamDataInfo();
    EXPECT_EQ(psp_read32(kOuts + 8), (uint32_t)file.size());
    EXPECT_EQ(decode(id).end, 1u);
}

// ---- float to 16 bits -----------------------------------------------------------------

TEST_F(AtracTest, FloatSamplesRoundHalfAwayAndClamp) {
    struct Case {
        float in;
        int16_t out;
    };
    // Values are scaled by 32768. The halves tell the rounding apart: 0.5 must give 1 and 32766.5
    // must give 32767, where rounding to even would give 0 and 32766. Full scale 1.0 would be
    // 32768 and is cut to 32767, and NaN becomes 0.
    static const Case kCases[] = {
        {0.0f, 0},
        {0.5f / 32768, 1},
        {-0.5f / 32768, -1},
        {0.49f / 32768, 0},
        {100.4f / 32768, 100},
        {-100.6f / 32768, -101},
        {1.0f, 32767},
        {-1.0f, -32768},
        {3.0f, 32767},
        {-3.0f, -32768},
        {32766.5f / 32768, 32767},
        {-32767.5f / 32768, -32768},
        {NAN, 0},
        {-1.4f / 32768, -1},
    };
    constexpr int kN = (int)std::size(kCases);
    // Stereo and mono take different paths; an odd count leaves a tail.
    for (int channels : {2, 1}) {
        for (int count : {kN, kN - 1, 3}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << count << " samples");
            use_script(count);
            g_script.format = AV_SAMPLE_FMT_FLTP;
            // The script gives every channel the same floats, so one expected value serves both
            // sides of a stereo pair.
            for (int i = 0; i < count; ++i) g_script.floats.push_back(kCases[i].in);
            At3Decoder* dec = at3_open(1, channels, 44100, kPlusAlign, nullptr, 0);
            ASSERT_NE(dec, nullptr);
            const uint8_t packet[8] = {};
            // Sized for the largest stereo run plus two spare entries, so the value just past the
            // output can be checked.
            int16_t out[2 * kN + 2];
            std::fill(std::begin(out), std::end(out), (int16_t)0x1234);
            ASSERT_EQ(at3_decode(dec, packet, 8, out, count), count);
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c)
                    EXPECT_EQ(out[channels * i + c], kCases[i].out) << kCases[i].in;
            EXPECT_EQ(out[channels * count], 0x1234);
            // The caller's limit bounds what is written.
            std::fill(std::begin(out), std::end(out), (int16_t)0x1234);
            ASSERT_EQ(at3_decode(dec, packet, 8, out, 2), 2);
            EXPECT_EQ(out[2 * channels], 0x1234);
            at3_close(dec);
        }
    }
}

TEST_F(AtracTest, OtherSampleFormatsAndFailuresGiveSilence) {
    use_script(8);
    // The script gives this format a buffer but writes no samples, and the wrapper has no
    // conversion for it. The frame still counts with its 8 samples, all zero.
    g_script.format = AV_SAMPLE_FMT_DBLP;
    At3Decoder* dec = at3_open(0, 1, 44100, kAtrac3Align, nullptr, 0);
    ASSERT_NE(dec, nullptr);
    // The script announces no length, so 1024 is the wrapper's own for this codec.
    EXPECT_EQ(at3_frame_samples(dec), 1024);
    uint8_t packet[8] = {};
    int16_t out[8];
    std::fill(std::begin(out), std::end(out), (int16_t)7);
    ASSERT_EQ(at3_decode(dec, packet, 8, out, 8), 8);
    for (int16_t s : out) EXPECT_EQ(s, 0);
    // The zeroed packet reads as frame 0, so this makes the next send fail. A failed packet gives
    // 0 samples, unlike the unknown format above.
    g_script.fail_frame = 0;
    EXPECT_EQ(at3_decode(dec, packet, 8, out, 8), 0);
    // A null packet has to be turned away before the codec sees it, as the script would read its
    // first four bytes.
    EXPECT_EQ(at3_decode(dec, nullptr, 8, out, 8), 0);
    at3_close(dec);
    at3_close(nullptr);
    EXPECT_EQ(at3_open(1, 0, 44100, kPlusAlign, nullptr, 0), nullptr);
    EXPECT_EQ(at3_open(1, 3, 44100, kPlusAlign, nullptr, 0), nullptr);
}

TEST_F(AtracTest, DecoderErrorGivesSilenceAndIsRetried) {
    use_script();
    g_script.fail_frame = 1;
    const uint32_t id = set_data(riff(numbered(3)));
    EXPECT_EQ(decode(id).n, 2048u);
    Decoded d = decode(id);
    EXPECT_EQ(d.n, 0u);
    // An error isn't the end of the track: the position stays at 2048 and the game may call again.
    EXPECT_EQ(d.end, 0u);
    g_script.fail_frame = UINT32_MAX;
    g_script.fed.clear();
    d = decode(id);
    EXPECT_EQ(positions(d), run(2048, 4095));
    // After an error the decoder is run in again from frame 0, and only then is frame 1 played.
    EXPECT_EQ(g_script.fed, (std::vector<uint32_t>{0, 1}));
}

// ---- FFmpeg's log -----------------------------------------------------------------------

std::string decode_garbage() {
    Track t;
    t.frames = 2;
    std::vector<uint8_t> file = riff(t);
    // Only the two frames are overwritten; the header stays valid, so the track opens and the
    // failure comes from decoding.
    std::fill(file.end() - 2 * kPlusAlign, file.end(), 0xFF);
    // Called here and not in the fixture, so that the case has set its log variables before the
    // runtime starts up.
    kit::setup();
    testing::internal::CaptureStderr();
    const uint32_t id = set_data(file);
    const Decoded d = decode(id);
    EXPECT_EQ(d.n, 0u);
    return testing::internal::GetCapturedStderr();
}

// There is no SetUp or TearDown here, so each case starts the runtime after changing the
// environment and drops its tracks itself. fresh_ puts the changed variables back.
class AtracLog : public testing::Test {
protected:
    hle_test::FreshState fresh_;
};

TEST_F(AtracLog, FfmpegLinesGoToTheRuntimeLog) {
    setenv("QUORVANTIL_LOG", "1", 1);
    const std::string err = decode_garbage();
    EXPECT_NE(err.find("ffmpeg: [atrac3plus @"), std::string::npos) << err;
    atrac_reset();
}

TEST_F(AtracLog, FfmpegIsSilentWhileTheLogIsOff) {
    unsetenv("QUORVANTIL_LOG");
    // Both variables are cleared, since the environment the tests were started in may hold either.
    unsetenv("CORVANDEL_LOG");
    const std::string err = decode_garbage();
    EXPECT_EQ(err, "");
    atrac_reset();
}

TEST_F(AtracLog, TraceLinesWhenSwitchedOn) {
    setenv("QUORVANTIL_LOG", "1", 1);
    // The trace has a switch of its own besides the log's.
    setenv("RIVO2_TRACE_ATRAC", "1", 1);
    kit::setup();
    use_script();
    testing::internal::CaptureStderr();
    const uint32_t id = set_data(riff(numbered(1)));
    kit::set_args({id, 1});
    hle_AtracSetLoopNum();
    decode(id);
    decode(id);
    const std::string err = testing::internal::GetCapturedStderr();
    // The raw range includes its last position, so one frame is 0 to 2047. At the end the current
    // position is 2048, one past it, which gives the 2048/2047 in the last line looked for.
    EXPECT_NE(err.find("atrac: SetDataAndGetID id=0 frames=1 samples=2048 raw=[0..2047] has_loop=0"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("atrac: SetLoopNum id=0 req=1 -> 0x80630021 (no smpl loop)"), std::string::npos);
    EXPECT_NE(err.find("atrac: DecodeData END id=0 cur=2048/2047 n=0"), std::string::npos);
    atrac_reset();
    // This fixture doesn't put the codec back, so the case must, or the next one would run on the
    // script.
    at3_set_codec(nullptr);
}

} // namespace
