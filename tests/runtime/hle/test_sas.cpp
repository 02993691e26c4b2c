// The SAS synthesiser: VAG decoding, loop and end flags, pitch, envelopes,
// the mixer, the queries, guest-memory checks and the call table entries.
//
// The trace switch is read once, so the trace test expects a fresh process
// (ctest runs each test alone).
#include "fresh_state.h"
#include "guest_kit.h"

#include "runtime/hle.h"
#include "runtime/hle/sas.h"
#include "runtime/memory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

constexpr uint32_t kCore = 0x08800000; // the game's SAS core, ignored
// Sample data, mixer output and the second buffer lie 1 MB apart, far more than a test here
// writes, so a render cannot overwrite the blocks it is reading.
constexpr uint32_t kData = 0x08900000;
constexpr uint32_t kOut = 0x08A00000;
constexpr uint32_t kBuf = 0x08B00000;
// First address past guest RAM. A 16-byte block at kRamEnd - 16 is the last one that fits.
constexpr uint32_t kRamEnd = PSP_RAM_BASE + PSP_RAM_SIZE;
// Full envelope height. Shifted right by 18 it gives 0x1000, the unity gain, so a voice at kTop
// and default volume outputs its decoded samples unchanged.
constexpr int32_t kTop = 0x40000000;

using Handler = void (*)();

// Calls a handler with a0 = the core and a1, a2, a3, t0, t1, t2 = args.
uint32_t sas(Handler h, std::initializer_list<uint32_t> args = {}) {
    // Arguments go in this order, and at most six fit. Registers without an argument keep what the
    // previous call left there, so a short list is right only when the handler ignores the rest or
    // the leftover does not matter.
    static constexpr int regs[] = {PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1, PSP_T2};
    psp_cpu.gpr[PSP_A0] = kCore;
    size_t i = 0;
    for (uint32_t a : args) psp_cpu.gpr[regs[i++]] = a;
    // A marker result: a handler that forgets to set v0 cannot pass a check for 0.
    psp_cpu.gpr[PSP_V0] = 0xDEADBEEF;
    h();
    return psp_cpu.gpr[PSP_V0];
}

// ---- VAG data ---------------------------------------------------------------

using Block = std::array<uint8_t, 16>;

// A block from its header byte (predictor << 4 | shift), flags and up to 28
// nibbles; missing nibbles are `rest`.
Block vag(uint8_t header, uint8_t flags, std::vector<uint8_t> nibbles, uint8_t rest = 0) {
    // Pads a short list with `rest` and cuts a long one, so the loop below can index all 28
    // entries.
    nibbles.resize(28, rest);
    Block b{};
    b[0] = header;
    b[1] = flags;
    // The even nibble goes into the low half of its byte and the odd one into the high half.
    // Nibbles {1, 0xF} therefore give b[2] = 0xF1, and sample 0 comes from the low 4 bits.
    for (int i = 0; i < 28; ++i) b[2 + i / 2] |= (uint8_t)((nibbles[i] & 0xF) << ((i & 1) * 4));
    return b;
}

// Predictor 0, shift 12: every sample is the nibble's signed value.
Block flat(int value, uint8_t flags = 0) { return vag(0x0C, flags, {}, (uint8_t)(value & 0xF)); }

// Predictor 0, shift 0: every sample is the nibble times 0x1000.
Block loud(int nibble, uint8_t flags = 0) { return vag(0x00, flags, {}, (uint8_t)(nibble & 0xF)); }

// Writes the blocks back to back from `at`, 16 bytes apart, and returns the number of bytes
// written.
uint32_t plant_blocks(uint32_t at, std::initializer_list<Block> blocks) {
    uint32_t n = 0;
    for (const Block& b : blocks) {
        kit::plant(at + n, b.data(), b.size());
        n += 16;
    }
    return n;
}

// ---- voices and rendering -------------------------------------------------------

void play(uint32_t voice, uint32_t address, uint32_t size, uint32_t loop = 0) {
    // Sets the data first, then keys on. Pitch, volume and rates are left alone, so a test may set
    // them before or after this call, except where key on replaces a zero rate. A failed ASSERT
    // leaves only this helper, not the calling test.
    ASSERT_EQ(sas(hle_SasSetVoice, {voice, address, size, loop}), 0u);
    ASSERT_EQ(sas(hle_SasSetKeyOn, {voice}), 0u);
}

// One stereo output frame: 4 bytes in guest memory, left sample first.
struct Frame {
    int16_t l, r;
};

// Reads sample by sample through guest addresses instead of copying structs, which also lets a
// test read back from an odd address.
std::vector<Frame> frames_at(uint32_t at, uint32_t n) {
    std::vector<Frame> out(n);
    for (uint32_t j = 0; j < n; ++j) {
        out[j].l = (int16_t)psp_read16(at + 4 * j);
        out[j].r = (int16_t)psp_read16(at + 4 * j + 2);
    }
    return out;
}

// One grain of n frames with all voices mixed.
std::vector<Frame> render(uint32_t n) {
    // Init sets the grain but keeps the voices, so successive render() calls continue the same
    // sound. n must be 1 to 1024: other values make the grain 256 and the frames read back would
    // not match. It also resets the output mode to 0. EXPECT is used because ASSERT cannot appear
    // in a function that returns a value.
    EXPECT_EQ(sas(hle_SasInit, {n, 32, 0, 44100}), 0u);
    EXPECT_EQ(sas(hle_SasCore, {kOut}), 0u);
    return frames_at(kOut, n);
}

// Widens the left channel to int, so it can be compared with plain lists of numbers. The right
// channel is checked separately where the volumes matter.
std::vector<int> lefts(const std::vector<Frame>& f) {
    std::vector<int> out;
    for (const Frame& x : f) out.push_back(x.l);
    return out;
}

// Bit i is set while voice i is not playing, which includes a voice that was never keyed on. The
// number passed to ended() must be below 32, or the shift is undefined.
uint32_t end_flags() { return sas(hle_SasGetEndFlag); }
bool ended(uint32_t voice) { return (end_flags() >> voice) & 1; }

// Shared fixture. The `using` aliases further down give it a name per topic, so the suites are
// listed separately but run the same setup. The FreshState member is built before SetUp runs and
// destroyed after the test body.
class SasTest : public ::testing::Test {
protected:
    hle_test::FreshState fresh_;
    void SetUp() override {
        kit::setup();
        // Puts all 32 voices in their start state. Tests with a case table call it again for each
        // row, so no envelope, pitch or position leaks from one row into the next.
        psp_sas_init();
    }
};

// ---- VAG decoding -------------------------------------------------------------

using SasVag = SasTest;

// A sample is the signed nibble times 0x1000, shifted right, plus the predictor's share of the two
// previous outputs. Nibble 8 with shift 4 gives -32768 >> 4 = -2048.
TEST_F(SasVag, FirstSamplesByPredictorAndShift) {
    struct Case {
        uint8_t header;
        std::vector<uint8_t> nibbles;
        std::vector<int> expect;
    };
    // Worked row 0x20: 4096, then 4096 * 115/64 = 7360, then 7360 * 115/64 - 4096 * 52/64 = 13225
    // - 3328 = 9897. In the last row the third value, -32768 * 122/64 + 32768 * 60/64 = -31744,
    // comes out only if the clamped second sample went into the history. An unclamped one would
    // give -32768 again.
    const Case cases[] = {
        {0x00, {1, 0, 0}, {4096, 0, 0}},
        {0x10, {1, 0, 0}, {4096, 3840, 3600}},   // 60/64
        {0x20, {1, 0, 0}, {4096, 7360, 9897}},   // 115/64, -52/64
        {0x30, {1, 0, 0}, {4096, 6272, 6084}},   // 98/64, -55/64
        {0x40, {1, 0, 0}, {4096, 7808, 11044}},  // 122/64, -60/64
        {0x50, {1, 0, 0}, {4096, 0, 0}},         // unknown predictor: none
        {0xF0, {1, 0, 0}, {4096, 0, 0}},
        {0x0C, {1, 0xF, 8}, {1, -1, -8}},        // shift 12: the nibble itself
        {0x0D, {1, 0xF, 0}, {8, -8, 0}},         // shifts above 12 act as 9
        {0x0F, {1, 0xF, 0}, {8, -8, 0}},
        {0x04, {8, 7, 0}, {-2048, 1792, 0}},
        {0x40, {7, 7, 0}, {28672, 32767, 32767}},   // clamped, history keeps the clamp
        {0x40, {8, 8, 0}, {-32768, -32768, -31744}},
    };
    for (const Case& c : cases) {
        psp_sas_init();
        plant_blocks(kData, {vag(c.header, 0, c.nibbles)});
        play(0, kData, 16);
        // A fresh voice has pitch 0x1000, unity volume and an instant attack, so the left channel
        // is the decoded sample itself.
        const std::vector<int> got = lefts(render(3));
        // The cast is needed because a uint8_t would be printed as a character.
        EXPECT_EQ(got, c.expect) << "header 0x" << std::hex << (int)c.header;
    }
}

TEST_F(SasVag, HistoryCarriesIntoTheNextBlock) {
    std::vector<uint8_t> last_one(28, 0);
    // Only the last sample of block one is non-zero, and block two holds nothing but zero nibbles.
    // Whatever block two outputs must therefore come from the carried history: 4096 * 60/64 =
    // 3840, then 3600.
    last_one[27] = 1;
    plant_blocks(kData, {vag(0x00, 0, last_one), vag(0x10, 0, {})});
    play(0, kData, 32);
    const std::vector<int> got = lefts(render(30));
    EXPECT_EQ(got[27], 4096);
    EXPECT_EQ(got[28], 3840);
    EXPECT_EQ(got[29], 3600);
}

TEST_F(SasVag, BlockSequenceFollowsLoopAndEndFlags) {
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        uint32_t loop;
        std::vector<int> sequence; // the value (block) of each run of 28 frames
        bool ended;
    };
    // Flag value 1 ends the voice after its block even if the voice loops. Value 3 jumps back on a
    // looping voice and ends one that does not loop. Value 4 marks where the jump lands, and 7
    // ends the voice without playing its block. Running out of data ends it too.
    const Case cases[] = {
        {"end flag, no loop", {flat(1, 1), flat(2)}, 0, {1, 0, 0}, true},
        {"loop flags on a voice without loop", {flat(1), flat(2, 3)}, 0, {1, 2, 0}, true},
        {"loop to the loop-start block", {flat(1), flat(2, 4), flat(3, 3)}, 1, {1, 2, 3, 2, 3, 2}, false},
        {"loop without a loop start returns to 0", {flat(1), flat(2, 3)}, 1, {1, 2, 1, 2}, false},
        {"loop start without a loop", {flat(1, 4), flat(2, 1)}, 1, {1, 2, 0}, true},
        {"flags 7 first: no sample", {flat(1, 7)}, 0, {0, 0}, true},
        {"flags 7 after a block", {flat(1), flat(2, 7), flat(3)}, 1, {1, 0, 0}, true},
        {"data ends without an end flag", {flat(1), flat(2)}, 0, {1, 2, 0}, true},
    };
    for (const Case& c : cases) {
        psp_sas_init();
        uint32_t size = 0;
        for (const Block& b : c.blocks) {
            kit::plant(kData + size, b.data(), 16);
            size += 16;
        }
        // Also clears blocks left by a longer earlier row, which would otherwise follow the data
        // of a shorter one.
        kit::fill(kData + size, 64, 0); // what follows is not data
        play(0, kData, size, c.loop);
        // At the default pitch a block of 28 samples lasts 28 frames, so six sequence entries need
        // 168 frames.
        const uint32_t n = 28 * (uint32_t)c.sequence.size();
        std::vector<int> expect;
        for (int v : c.sequence) expect.insert(expect.end(), 28, v);
        EXPECT_EQ(lefts(render(n)), expect) << c.name;
        // The zeroed memory after the data would decode as silence, just like a stopped voice. For
        // rows that run off the end, this flag is what tells the two apart.
        EXPECT_EQ(ended(0), c.ended) << c.name;
    }
}

TEST_F(SasVag, SizeLimitsTheBlocksRead) {
    plant_blocks(kData, {flat(1), flat(2), flat(3)});
    // The size counts whole 16-byte blocks, rounded down: 16 and 31 both allow one block, so the
    // second and third stay unheard.
    for (uint32_t size : {16u, 31u}) {
        psp_sas_init();
        play(0, kData, size);
        std::vector<int> expect(28, 1);
        expect.insert(expect.end(), 28, 0);
        EXPECT_EQ(lefts(render(56)), expect) << size;
    }
    psp_sas_init();
    // 15 bytes hold no whole block: the voice plays nothing and ends in its first render.
    play(0, kData, 15);
    EXPECT_EQ(lefts(render(4)), std::vector<int>(4, 0));
    EXPECT_TRUE(ended(0));
}

// A single block with the end flag stops exactly when its last sample has
// been played.
TEST_F(SasVag, EndFlagStopsAfterTheLastSample) {
    plant_blocks(kData, {flat(5, 1)});
    play(0, kData, 16);
    // The block is split into grains of 27 and 1. After the first the voice must still be playing.
    // The second call plays sample 28 and must report the end itself, not one call later.
    sas(hle_SasInit, {27, 32});
    sas(hle_SasCore, {kOut});
    EXPECT_FALSE(ended(0));
    sas(hle_SasInit, {1, 32});
    sas(hle_SasCore, {kOut});
    EXPECT_EQ(frames_at(kOut, 1)[0].l, 5);
    EXPECT_TRUE(ended(0));
}

// ---- pitch --------------------------------------------------------------------

// Sample i is 16 * (i % 7 + 1), repeating for ever: predictor 0, shift 8,
// a loop-start block and a loop-end block.
void plant_ramp() {
    // 28 is a multiple of 7, so the pattern runs on unbroken from block to block and across the
    // loop. The step of 16 keeps half and quarter steps, 8 and 4, whole numbers.
    std::vector<uint8_t> n;
    for (int i = 0; i < 28; ++i) n.push_back((uint8_t)(i % 7 + 1));
    plant_blocks(kData, {vag(0x08, 4, n), vag(0x08, 3, n)});
}

// The expected value at source position i, counted on without wrapping at the loop.
int ramp(uint32_t i) { return 16 * (int)(i % 7 + 1); }

using SasPitch = SasTest;

TEST_F(SasPitch, SourceSamplesPerFrame) {
    struct Case {
        uint32_t pitch;
        std::vector<int> expect;
    };
    // Frame j reads source position j * pitch / 0x1000 and interpolates between the two
    // neighbouring samples. At 0x1800 frame 3 is at position 4.5, half-way between 80 and 96,
    // which gives 88.
    const Case cases[] = {
        {0x1000, {16, 32, 48, 64, 80}},
        {0x2000, {16, 48, 80, 112, 32}},  // two source samples per frame
        {0x800, {16, 24, 32, 40, 48}},    // every second frame half-way
        {0x1800, {16, 40, 64, 88, 112}},
        {0x400, {16, 20, 24, 28, 32}},
        {0, {16, 16, 16, 16, 16}},        // holds the first sample
    };
    plant_ramp();
    for (const Case& c : cases) {
        psp_sas_init();
        play(0, kData, 32, 1);
        // Set after key on but before the first render, so it applies from frame 0.
        sas(hle_SasSetPitch, {0, c.pitch});
        EXPECT_EQ(lefts(render(5)), c.expect) << std::hex << c.pitch;
    }
}

TEST_F(SasPitch, InterpolationRunsAcrossTheLoop) {
    plant_ramp();
    play(0, kData, 32, 1);
    sas(hle_SasSetPitch, {0, 0x800});
    const std::vector<int> got = lefts(render(116));
    // At half speed frame 110 is source sample 55, the last before the loop. Frame 111 lies
    // half-way to the first sample of the loop-start block: 112 + (16 - 112) / 2 = 64. A voice
    // that fetched its next sample only after the jump would miss this.
    EXPECT_EQ(got[110], ramp(55));
    EXPECT_EQ(got[111], ramp(55) + (ramp(56) - ramp(55)) / 2);
    EXPECT_EQ(got[112], ramp(56));
}

// A pitch from the guest far beyond any sensible rate is mixed at the cap,
// so one grain costs at most 16 source samples per frame.
TEST_F(SasPitch, WildPitchIsCapped) {
    plant_ramp();
    std::vector<std::vector<int>> outs;
    // The first run, exactly at the cap, is the reference for the others. The last two values are
    // the largest signed number and one that would be -1 if taken as signed.
    for (uint32_t pitch : {PSP_SAS_PITCH_MAX, PSP_SAS_PITCH_MAX + 1, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        psp_sas_init();
        play(0, kData, 32, 1);
        sas(hle_SasSetPitch, {0, pitch});
        outs.push_back(lefts(render(1024)));
        // 1024 frames at 16 samples each pass the loop many times, and the voice must survive all
        // of them.
        EXPECT_FALSE(ended(0));
    }
    // Checks the reference itself. Without this, four equal but wrong runs would pass. Frame 1 is
    // source sample 16, which is 16 * (16 % 7 + 1) = 48.
    for (uint32_t j = 0; j < 8; ++j) EXPECT_EQ(outs[0][j], ramp(16 * j)) << j;
    for (size_t k = 1; k < outs.size(); ++k) EXPECT_EQ(outs[k], outs[0]) << k;
}

// With a high pitch the voice still stops cleanly inside a frame's advance.
TEST_F(SasPitch, EndReachedWhileSkipping) {
    plant_blocks(kData, {flat(3, 1)});
    play(0, kData, 16);
    sas(hle_SasSetPitch, {0, 0x8000}); // 8 samples per frame
    // Frames read samples 0, 8, 16 and 24. The next position, 32, lies beyond the 28 samples, so
    // the fifth frame is silent.
    EXPECT_EQ(lefts(render(6)), (std::vector<int>{3, 3, 3, 3, 0, 0}));
    EXPECT_TRUE(ended(0));
}

// ---- envelopes ------------------------------------------------------------------

// A looping voice whose samples are all 0x4000: the output of a frame is
// (height >> 18) * 4 at unity volume.
void plant_steady() { plant_blocks(kData, {loud(4, 4), loud(4, 3)}); }

using SasEnvelope = SasTest;

// Steps the envelope one frame at a time and checks both the reported height and the sample it
// produces.
TEST_F(SasEnvelope, HeightsFrameByFrame) {
    struct Case {
        const char* name;
        uint32_t simple_w1; // SetSimpleADSR word 1 first when not 0 (no sustain decay)
        uint32_t flags;     // then SetADSR
        uint32_t a, d, s, r;
        size_t key_off_after; // frames before KeyOff, 0 = never
        std::vector<int32_t> heights;
        bool ended;
    };
    // In the first row the attack needs four steps to the top, decay four steps to the level
    // 0x20000000, and sustain takes two steps before key off. Release then falls by 0x04000000 a
    // frame, and the last step from 0x02000000 stops at 0 and ends the voice. Only release ends a
    // voice: a sustain that reaches 0 leaves it playing.
    const Case cases[] = {
        {"attack, decay, sustain, release", 0x0007, 0xF, 0x10000000, 0x08000000, 0x01000000,
         0x04000000, 10,
         {0x10000000, 0x20000000, 0x30000000, 0x40000000, 0x38000000, 0x30000000, 0x28000000,
          0x20000000, 0x1F000000, 0x1E000000, 0x1A000000, 0x16000000, 0x12000000, 0x0E000000,
          0x0A000000, 0x06000000, 0x02000000, 0},
         true},
        {"attack overshoot clips at the top", 0, 0x3, 0x30000000, 0, 0, 0, 0,
         {0x30000000, kTop, kTop, kTop}, false},
        {"attack rate at the top is instant", 0, 0x1, 0x40000000, 0, 0, 0, 0, {kTop, kTop}, false},
        {"negative attack rate is instant", 0, 0x1, 0x80000000, 0, 0, 0, 0, {kTop, kTop}, false},
        {"attack rate 0 becomes instant at key on", 0, 0x1, 0, 0, 0, 0, 0, {kTop}, false},
        {"negative decay rate jumps to sustain", 0x0007, 0x2, 0, 0xFFFFFFFF, 0, 0, 0,
         {kTop, 0x20000000, 0x20000000}, false},
        {"decay stops at the sustain level", 0x0007, 0x2, 0, 0x30000000, 0, 0, 0,
         {kTop, 0x20000000, 0x20000000}, false},
        {"sustain decays to zero and keeps playing", 0, 0x4, 0, 0, 0x30000000, 0, 0,
         {kTop, kTop, 0x10000000, 0, 0}, false},
        {"release rate 0 becomes the default", 0, 0x8, 0, 0, 0, 0, 1,
         {kTop, 0x3FC00000, 0x3F800000}, false},
        {"release reaching zero exactly ends", 0, 0x8, 0, 0, 0, 0x10000000, 2,
         {kTop, kTop, 0x30000000, 0x20000000, 0x10000000, 0}, true},
        {"release above the height ends", 0, 0x8, 0, 0, 0, 0x50000000, 1, {kTop, 0}, true},
        {"negative release rate ends", 0, 0x8, 0, 0, 0, 0x80000000, 1, {kTop, 0}, true},
    };
    plant_steady();
    for (const Case& c : cases) {
        psp_sas_init();
        // Must come before SetADSR, because it overwrites all the rates and the sustain level.
        // Word 1 = 0x0007 gives the level 0x20000000. Word 2 = 0x1FC0 holds sustain code 127,
        // which is rate 0.
        if (c.simple_w1) sas(hle_SasSetSimpleADSR, {0, c.simple_w1, 0x1FC0});
        // Has to precede play(), since key on is what turns a zero attack rate into an instant
        // one.
        sas(hle_SasSetADSR, {0, c.flags, c.a, c.d, c.s, c.r});
        play(0, kData, 32, 1);
        // With a grain of 1, a Core call is one envelope step, so the height read afterwards
        // belongs to the frame just written.
        sas(hle_SasInit, {1, 32});
        for (size_t k = 0; k < c.heights.size(); ++k) {
            // Key off comes before frame k is rendered, so heights[k] is already the first release
            // step.
            if (c.key_off_after && k == c.key_off_after) sas(hle_SasSetKeyOff, {0});
            sas(hle_SasCore, {kOut});
            const int32_t h = (int32_t)sas(hle_SasGetEnvelopeHeight, {0});
            EXPECT_EQ(h, c.heights[k]) << c.name << " frame " << k;
            // Example: 0x3FC00000 >> 18 = 4080, and 4080 * 4 = 16320. The height reported is the
            // one the frame was mixed with.
            EXPECT_EQ(frames_at(kOut, 1)[0].l, (h >> 18) * 4) << c.name << " frame " << k;
        }
        EXPECT_EQ(ended(0), c.ended) << c.name;
    }
}

TEST_F(SasEnvelope, KeyOnReplacesOnlyAZeroAttackRate) {
    // Flags 0x1 selects the attack alone, so the rate registers not passed here are ignored.
    sas(hle_SasSetADSR, {0, 0x1, 0});
    sas(hle_SasSetADSR, {1, 0x1, 0x123});
    sas(hle_SasSetKeyOn, {0});
    sas(hle_SasSetKeyOn, {1});
    EXPECT_EQ(psp_sas_voice(0).attack_rate, kTop);
    EXPECT_EQ(psp_sas_voice(1).attack_rate, 0x123);
    // Key on only arms the envelope: the height stays 0 until a render moves it.
    EXPECT_EQ(psp_sas_voice(0).env_phase, (uint32_t)PSP_SAS_ENV_ATTACK);
    EXPECT_EQ(psp_sas_voice(0).env_height, 0);
}

TEST_F(SasEnvelope, KeyOffReplacesOnlyAZeroReleaseRate) {
    // The start value is already 0x400000, so the rate has to be set to 0 first for the
    // replacement to show.
    sas(hle_SasSetADSR, {0, 0x8, 0, 0, 0, 0});
    sas(hle_SasSetADSR, {1, 0x8, 0, 0, 0, 0x77});
    // Neither voice was keyed on. Key off still sets the release phase and fills in the rate.
    sas(hle_SasSetKeyOff, {0});
    sas(hle_SasSetKeyOff, {1});
    EXPECT_EQ(psp_sas_voice(0).release_rate, 0x400000);
    EXPECT_EQ(psp_sas_voice(1).release_rate, 0x77);
    EXPECT_EQ(psp_sas_voice(0).env_phase, (uint32_t)PSP_SAS_ENV_RELEASE);
}

// ---- simple ADSR ----------------------------------------------------------------

using SasSimpleAdsr = SasTest;

// Five int32_t fields with no padding, which is what makes the memcmp of two Rates below valid.
// Keep it that way when adding a field.
struct Rates {
    int32_t attack, decay, sustain_level, sustain_rate, release;
};

// Sends the two words to voice 0 and returns what was stored. The two words together set all five
// values, so repeated calls need no reset in between.
Rates simple(uint32_t w1, uint32_t w2) {
    EXPECT_EQ(sas(hle_SasSetSimpleADSR, {0, w1, w2}), 0u);
    const SasVoice v = psp_sas_voice(0);
    return {v.attack_rate, v.decay_rate, v.sustain_level, v.sustain_rate, v.release_rate};
}

TEST_F(SasSimpleAdsr, AllZeroCodes) {
    // Word 1 carries level code 15, the top, and zeros elsewhere. Code 0 means opposite things:
    // for attack, sustain and release it is the fastest rate, kTop, but for decay it means no
    // decay at all.
    const Rates r = simple(0x000F, 0);
    EXPECT_EQ(r.attack, kTop);
    EXPECT_EQ(r.decay, 0);
    EXPECT_EQ(r.sustain_level, kTop);
    EXPECT_EQ(r.sustain_rate, kTop);
    EXPECT_EQ(r.release, kTop);
}

// The 7-bit rate code of the attack (word 1) and the sustain (word 2).
TEST_F(SasSimpleAdsr, RateCodes) {
    struct Case {
        uint32_t code;
        int32_t rate;
    };
    // The rates fit 0x40000000 / ((4 + code % 4) << (code / 4)). Code 5 gives 0x40000000 / (5 <<
    // 1) = 0x06666666 and code 100 gives 0x40000000 / (4 << 25) = 8. From 113 on the quotient
    // would be 0 and is held at 1. The two ends are special: 0 is instant, and 127 does not move
    // at all.
    const Case cases[] = {
        {0, 0x40000000}, {1, 0x0CCCCCCC}, {3, 0x09249249}, {4, 0x08000000}, {5, 0x06666666},
        {7, 0x04924924}, {100, 8},        {112, 1},        {113, 1},        {119, 1},
        {120, 1},        {126, 1},        {127, 0},
    };
    for (const Case& c : cases) {
        // The attack code sits in bits 8 to 14 of word 1, the sustain code in bits 6 to 12 of word
        // 2.
        EXPECT_EQ(simple(c.code << 8, 0).attack, c.rate) << "attack code " << c.code;
        EXPECT_EQ(simple(0, c.code << 6).sustain_rate, c.rate) << "sustain code " << c.code;
    }
}

TEST_F(SasSimpleAdsr, DecaySustainLevelAndRelease) {
    struct DecayCase {
        uint32_t k;
        int32_t rate;
    };
    // Bits 4 to 7 of word 1. Apart from 0, the rate is 0x10000000 >> k: k = 4 gives 0x01000000 and
    // k = 15 gives 0x2000.
    for (const DecayCase& c : {DecayCase{0, 0}, {1, 0x08000000}, {4, 0x01000000}, {15, 0x2000}})
        EXPECT_EQ(simple(c.k << 4, 0).decay, c.rate) << "decay " << c.k;
    struct LevelCase {
        uint32_t code;
        int32_t level;
    };
    // Bits 0 to 3 of word 1. The level is (code + 1) << 26, so code 7 is half height and even code
    // 0 stays above silence.
    for (const LevelCase& c : {LevelCase{0, 0x04000000}, {7, 0x20000000}, {15, kTop}})
        EXPECT_EQ(simple(c.code, 0).sustain_level, c.level) << "level " << c.code;
    struct ReleaseCase {
        uint32_t s;
        int32_t rate;
    };
    // Bits 0 to 4 of word 2. The rate is 0x10000000 >> s: s = 12 gives 0x10000 and s = 28 gives 1.
    // Larger shifts would give 0, a release that never finishes, so they stay at 1. Code 0 is
    // instant.
    for (const ReleaseCase& c : {ReleaseCase{0, kTop}, {1, 0x08000000}, {12, 0x10000}, {28, 1},
                                 {29, 1}, {31, 1}})
        EXPECT_EQ(simple(0, c.s).release, c.rate) << "release " << c.s;
}

TEST_F(SasSimpleAdsr, ExponentialAndDirectionBitsAreIgnored) {
    // These values leave bit 15 of word 1 and bits 5 and 13 to 15 of word 2 clear, so the marked
    // call below really differs from the plain one in exactly those bits.
    const uint32_t w1s[] = {0x0000, 0x1A37, 0x7F0F};
    const uint32_t w2s[] = {0x0000, 0x0105, 0x1FDF};
    for (uint32_t w1 : w1s) {
        for (uint32_t w2 : w2s) {
            const Rates plain = simple(w1, w2);
            const Rates marked = simple(w1 | 0x8000, w2 | 0xE020);
            EXPECT_EQ(std::memcmp(&plain, &marked, sizeof plain), 0) << std::hex << w1 << " " << w2;
        }
    }
}

// ---- mixer ----------------------------------------------------------------------

using SasMixer = SasTest;

// Volumes are signed, with 0x1000 as unity, and a negative one inverts the sample. Callers cast
// them because registers are unsigned.
void set_volume(uint32_t voice, uint32_t l, uint32_t r) {
    ASSERT_EQ(sas(hle_SasSetVolume, {voice, l, r}), 0u);
}

TEST_F(SasMixer, CoreWithMixSaturates) {
    struct Case {
        int16_t held;
        uint32_t volume; // output = volume * 4 on the steady sample
        int16_t expect;
    };
    // The steady sample 0x4000 times volume / 0x1000 is volume * 4. So 30000 + 2500 * 4 = 40000
    // clips to 32767, while 32767 - 4 = 32763 passes unchanged.
    const Case cases[] = {
        {30000, 2500, 32767},       {-30000, (uint32_t)-2500, -32768},
        {100, 50, 300},             {-32768, 0, -32768},
        {0, 2500, 10000},           {32767, (uint32_t)-1, 32763},
    };
    plant_steady();
    for (const Case& c : cases) {
        psp_sas_init();
        play(0, kData, 32, 1);
        set_volume(0, c.volume, c.volume);
        // Eight samples are the left and right halves of the four frames rendered below.
        for (uint32_t j = 0; j < 8; ++j)
            kit::plant16(kOut + 2 * j, {(uint16_t)c.held});
        sas(hle_SasInit, {4, 32});
        // The two further arguments have no effect on the result: a held 100 plus 200 from the
        // voice gives exactly 300.
        EXPECT_EQ(sas(hle_SasCoreWithMix, {kOut, 0x1234, 0x5678}), 0u);
        for (const Frame& f : frames_at(kOut, 4)) {
            EXPECT_EQ(f.l, c.expect) << c.held << " + vol " << (int32_t)c.volume;
            EXPECT_EQ(f.r, c.expect) << c.held << " + vol " << (int32_t)c.volume;
        }
    }
}

TEST_F(SasMixer, CoreOverwritesTheBuffer) {
    plant_steady();
    play(0, kData, 32, 1);
    // If Core added instead of overwriting, 0x5555 + 0x4000 would clip to 32767, and the check for
    // 0x4000 would fail.
    kit::fill(kOut, 16, 0x55);
    EXPECT_EQ(lefts(render(4)), std::vector<int>(4, 0x4000));
}

// A 32-bit volume product would wrap for volumes far above unity;
// the mix saturates instead.
TEST_F(SasMixer, VolumeProductsSaturate) {
    struct Case {
        uint32_t volume;
        int expect;
    };
    // 0x20000 * 0x4000 is 2^31, which turns negative in 32 bits, and 0x40000 * 0x4000 is 2^32,
    // which wraps to 0. Both must come out as 32767, so the product has to be formed in a wider
    // type.
    const Case cases[] = {
        {0x1000, 16384},      {0x800, 8192},        {(uint32_t)-0x1000, -16384},
        {0x10000, 32767},     {0x20000, 32767},     {0x40000, 32767},
        {0x7FFFFFFF, 32767},  {0x80000000, -32768}, {(uint32_t)-0x40000, -32768},
    };
    plant_steady();
    for (const Case& c : cases) {
        psp_sas_init();
        play(0, kData, 32, 1);
        set_volume(0, c.volume, c.volume);
        for (const Frame& f : render(4)) {
            EXPECT_EQ(f.l, c.expect) << std::hex << c.volume;
            EXPECT_EQ(f.r, c.expect) << std::hex << c.volume;
        }
    }
}

TEST_F(SasMixer, VoicesSumAndSaturate) {
    struct Case {
        uint32_t v0, v1;
        int expect;
    };
    // Clipping happens once, after the voices are added. In the last row the voices give 7 * (2^31
    // - 1) and -7 * 2^31, whose sum is -7. Clipping each voice first would give 32767 - 32768 =
    // -1.
    const Case cases[] = {
        {0x1000, 0x1000, 32767},                       // 2 x 28672
        {(uint32_t)-0x1000, (uint32_t)-0x1000, -32768},
        {0x1000, (uint32_t)-0x1000, 0},
        {0x800, 0x800, 28672},
        {0x7FFFFFFF, 0x7FFFFFFF, 32767},
        {0x7FFFFFFF, 0x80000000, -7},                  // the sum itself stays exact
    };
    plant_blocks(kData, {loud(7, 4), loud(7, 3)});
    for (const Case& c : cases) {
        psp_sas_init();
        play(0, kData, 32, 1);
        play(1, kData, 32, 1);
        set_volume(0, c.v0, c.v0);
        set_volume(1, c.v1, c.v1);
        EXPECT_EQ(lefts(render(2)), std::vector<int>(2, c.expect))
            << std::hex << c.v0 << " " << c.v1;
    }
}

TEST_F(SasMixer, ThirtyTwoLoudVoicesStaySaturated) {
    plant_steady();
    for (uint32_t v = 0; v < 32; ++v) {
        play(v, kData, 32, 1);
        // Each voice adds about 2^33 to the left sum and -2^33 to the right, 2^38 in size for all
        // 32. The accumulator must hold that before the final clip.
        set_volume(v, 0x7FFFFFFF, 0x80000000);
    }
    for (const Frame& f : render(8)) {
        EXPECT_EQ(f.l, 32767);
        EXPECT_EQ(f.r, -32768);
    }
}

TEST_F(SasMixer, StereoVolumes) {
    plant_steady();
    play(0, kData, 32, 1);
    set_volume(0, 0x1000, 0x800);
    play(1, kData, 32, 1);
    set_volume(1, 0, (uint32_t)-0x400);
    for (const Frame& f : render(3)) {
        // Left is 16384 from voice 0 alone. Right is 0x800 * 4 = 8192 from voice 0 and -0x400 * 4
        // = -4096 from voice 1.
        EXPECT_EQ(f.l, 16384);
        EXPECT_EQ(f.r, 8192 - 4096);
    }
}

TEST_F(SasMixer, VoicesBeyondTheInitCountAreNotRendered) {
    struct Case {
        uint32_t voices;
        uint32_t effective;
    };
    // A count from 1 to 32 is used as given. Zero and anything above 32 mean all 32 voices.
    const Case cases[] = {{4, 4}, {1, 1}, {31, 31}, {32, 32}, {0, 32}, {33, 32}, {0xFFFFFFFF, 32}};
    plant_steady();
    for (const Case& c : cases) {
        psp_sas_init();
        // The last voice inside the count must be heard, at 0x100 * 4 = 1024. The one after it
        // would add 2048, so being off by one in either direction changes the output.
        const uint32_t last = c.effective - 1;
        play(last, kData, 32, 1);
        set_volume(last, 0x100, 0x100);
        // With 32 voices there is no next one: voice 32 would be refused and fail the ASSERT in
        // play().
        if (c.effective < 32) {
            play(c.effective, kData, 32, 1);
            set_volume(c.effective, 0x200, 0x200);
        }
        sas(hle_SasInit, {4, c.voices});
        sas(hle_SasCore, {kOut});
        EXPECT_EQ(lefts(frames_at(kOut, 4)), std::vector<int>(4, 1024)) << c.voices;
        if (c.effective < 32) {
            EXPECT_FALSE(ended(c.effective));
            EXPECT_EQ(psp_sas_voice(c.effective).primed, 0u) << "voice left untouched";
        }
    }
}

TEST_F(SasMixer, GrainFromInit) {
    struct Case {
        uint32_t grain;
        uint32_t frames;
    };
    // A grain outside 1 to 1024 falls back to 256.
    const Case cases[] = {{64, 64},    {1, 1},         {1024, 1024}, {0, 256},
                          {1025, 256}, {0xFFFFFFFF, 256}, {0x80000000, 256}};
    for (const Case& c : cases) {
        // 1100 frames of marker bytes reach past the largest grain, so writing too much would show
        // as well.
        kit::fill(kOut, 4 * 1100, 0xAA);
        EXPECT_EQ(sas(hle_SasInit, {c.grain, 32, 0, 44100}), 0u);
        sas(hle_SasCore, {kOut});
        const std::vector<uint8_t> b = kit::bytes(kOut, 4 * 1100);
        // No voice is playing, so the mixer writes zeros and the first 0xAA byte marks where it
        // stopped.
        size_t written = 0;
        while (written < b.size() && b[written] != 0xAA) ++written;
        EXPECT_EQ(written, 4 * c.frames) << c.grain;
    }
}

TEST_F(SasMixer, InitKeepsTheVoices) {
    plant_blocks(kData, {flat(1), flat(2)});
    play(0, kData, 32);
    render(28);
    // The odd mode, rate and grain must not disturb the voice, which stands at the start of its
    // second block. Hearing 2 next shows that the position was kept.
    sas(hle_SasInit, {1, 32, 3, 48000});
    EXPECT_EQ(psp_sas_voice(0).on, 1u);
    EXPECT_EQ(lefts(render(4)), std::vector<int>(4, 2));
    EXPECT_EQ(sas(hle_SasGetOutputmode), 0u) << "render() set mode 0 again";
}

TEST_F(SasMixer, PausedVoiceHoldsItsPlace) {
    plant_blocks(kData, {flat(1), flat(2)});
    play(0, kData, 32);
    // The first argument is a mask of voices, not a voice number: bit 0 is voice 0.
    sas(hle_SasSetPause, {1, 1});
    EXPECT_EQ(lefts(render(28)), std::vector<int>(28, 0));
    sas(hle_SasSetPause, {1, 0});
    // All 28 samples of the first block are still to come, so the silent grain used up no data.
    EXPECT_EQ(lefts(render(28)), std::vector<int>(28, 1));
    EXPECT_EQ(lefts(render(28)), std::vector<int>(28, 2));
}

TEST_F(SasMixer, VoiceWithoutDataIsNeverMixedAndNeverEnds) {
    // A voice with address 0 counts as having no data. Key on still clears its end flag, but
    // rendering passes it over, so its envelope stays at 0 and the flag stays clear.
    sas(hle_SasSetVoice, {5, 0, 0x100, 0});
    sas(hle_SasSetKeyOn, {5});
    set_volume(5, 0x7FFFFFFF, 0x7FFFFFFF);
    EXPECT_EQ(lefts(render(64)), std::vector<int>(64, 0));
    EXPECT_FALSE(ended(5));
    EXPECT_EQ(sas(hle_SasGetEnvelopeHeight, {5}), 0u);
}

TEST_F(SasMixer, CoreWithoutBufferRendersNothing) {
    plant_ramp();
    play(0, kData, 32, 1);
    sas(hle_SasInit, {16, 32});
    EXPECT_EQ(sas(hle_SasCore, {0}), 0u);
    EXPECT_EQ(sas(hle_SasCoreWithMix, {0, 0, 0}), 0u);
    // The voice still starts at sample 0: calls without a buffer do not advance it. A buffer
    // outside memory behaves differently, as the guest memory tests show.
    EXPECT_EQ(lefts(render(2)), (std::vector<int>{ramp(0), ramp(1)}));
}

// ---- queries ---------------------------------------------------------------------

using SasQueries = SasTest;

TEST_F(SasQueries, EndFlags) {
    EXPECT_EQ(end_flags(), 0xFFFFFFFFu);
    plant_blocks(kData, {flat(1, 1)});
    play(3, kData, 16);
    // Voice 31 uses the top bit of the mask, where a signed shift would go wrong.
    play(31, kData, 16);
    EXPECT_EQ(end_flags(), ~((1u << 3) | (1u << 31)));
    // 40 frames run past the single 28-sample block, so both voices end within this grain.
    render(40);
    EXPECT_EQ(end_flags(), 0xFFFFFFFFu);
    EXPECT_EQ(psp_sas_voice(3).ended, 1u);
    sas(hle_SasSetKeyOn, {3});
    EXPECT_EQ(psp_sas_voice(3).ended, 0u);
    EXPECT_FALSE(ended(3));
}

TEST_F(SasQueries, PauseFlags) {
    struct Step {
        uint32_t bits, value;
        uint32_t flags;
    };
    // The steps build on each other: 0x5, then clearing bit 0 leaves 0x4, then bit 31 is added.
    // Any non-zero value pauses, and an empty mask changes nothing.
    const Step steps[] = {
        {0x5, 1, 0x5},      {0x1, 0, 0x4},          {0x80000000, 7, 0x80000004},
        {0x0, 1, 0x80000004}, {0xFFFFFFFF, 0, 0x0}, {0xFFFFFFFF, 1, 0xFFFFFFFF},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(sas(hle_SasSetPause, {s.bits, s.value}), 0u);
        EXPECT_EQ(sas(hle_SasGetPauseFlag), s.flags) << std::hex << s.bits << " " << s.value;
    }
    sas(hle_SasSetKeyOn, {2});
    // Bit 2 alone is cleared: the other 31 voices stay paused.
    EXPECT_EQ(sas(hle_SasGetPauseFlag), 0xFFFFFFFBu) << "key on clears the pause";
}

TEST_F(SasQueries, EnvelopeHeights) {
    plant_steady();
    play(0, kData, 32, 1);
    // Sets the slow attack before key on, so after one frame voice 1 has risen one step while
    // voice 0 is already at the top.
    sas(hle_SasSetADSR, {1, 0x1, 0x10000000});
    play(1, kData, 32, 1);
    render(1);
    EXPECT_EQ(sas(hle_SasGetEnvelopeHeight, {0}), 0x40000000u);
    EXPECT_EQ(sas(hle_SasGetEnvelopeHeight, {1}), 0x10000000u);
    // This query answers 0 for a voice number out of range, where the setters return an error
    // code.
    EXPECT_EQ(sas(hle_SasGetEnvelopeHeight, {32}), 0u);
    EXPECT_EQ(sas(hle_SasGetEnvelopeHeight, {0xFFFFFFFF}), 0u);

    kit::fill(kBuf, 132, 0xAA);
    EXPECT_EQ(sas(hle_SasGetAllEnvelopeHeights, {kBuf}), 0u);
    // The table holds the heights shifted right by 16: 0x40000000 becomes 0x4000 and 0x10000000
    // becomes 0x1000.
    EXPECT_EQ(psp_read32(kBuf), 0x4000u);
    EXPECT_EQ(psp_read32(kBuf + 4), 0x1000u);
    for (uint32_t i = 2; i < 32; ++i) EXPECT_EQ(psp_read32(kBuf + 4 * i), 0u) << i;
    // The 33rd word must keep its marker, since the table is 32 words long.
    EXPECT_EQ(psp_read32(kBuf + 128), 0xAAAAAAAAu);
}

TEST_F(SasQueries, AllEnvelopeHeightsWithoutBuffer) {
    // Address 0 is the module region here, so a stray write would show.
    kit::fill(0, 128, 0xAA);
    EXPECT_EQ(sas(hle_SasGetAllEnvelopeHeights, {0}), 0u);
    EXPECT_EQ(kit::bytes(0, 128), std::vector<uint8_t>(128, 0xAA));
}

TEST_F(SasQueries, OutputMode) {
    EXPECT_EQ(sas(hle_SasGetOutputmode), 0u);
    sas(hle_SasInit, {256, 32, 1, 44100});
    EXPECT_EQ(sas(hle_SasGetOutputmode), 1u);
}

// ---- voice functions ---------------------------------------------------------------

using SasVoiceFunctions = SasTest;

TEST_F(SasVoiceFunctions, StartState) {
    for (uint32_t i = 0; i < 32; ++i) {
        // Everything not set below must be 0. The comparison covers the whole struct, so a new
        // field with a non-zero start value has to be added here.
        SasVoice expect{};
        expect.pitch = 0x1000;
        expect.volume_left = expect.volume_right = 0x1000;
        expect.attack_rate = kTop;
        expect.sustain_level = kTop;
        expect.release_rate = 0x400000;
        const SasVoice v = psp_sas_voice(i);
        EXPECT_EQ(std::memcmp(&v, &expect, sizeof v), 0) << i;
    }
}

TEST_F(SasVoiceFunctions, VoiceNumberAbove31IsRefused) {
    struct Function {
        const char* name;
        Handler h;
    };
    const Function functions[] = {
        {"SetVoice", hle_SasSetVoice}, {"SetPitch", hle_SasSetPitch},
        {"SetVolume", hle_SasSetVolume}, {"SetADSR", hle_SasSetADSR},
        {"SetSimpleADSR", hle_SasSetSimpleADSR}, {"KeyOn", hle_SasSetKeyOn},
        {"KeyOff", hle_SasSetKeyOff},
    };
    std::vector<SasVoice> before;
    for (uint32_t i = 0; i < 32; ++i) before.push_back(psp_sas_voice(i));
    for (const Function& f : functions) {
        // The last two numbers are negative when read as signed, so a signed "above 31" check
        // would let them through.
        for (uint32_t voice : {32u, 33u, 0x80000000u, 0xFFFFFFFFu}) {
            EXPECT_EQ(sas(f.h, {voice, 0xF, 0x1234, 0x5678, 0x9ABC, 0xDEF0}), PSP_SAS_ERROR_VOICE)
                << f.name << " " << voice;
        }
        // Voice 31 is the last valid number, which pins the limit exactly. The call changes that
        // voice, hence the reset after it.
        EXPECT_EQ(sas(f.h, {31, kData, 16, 0, 0, 0}), 0u) << f.name;
        psp_sas_init();
    }
    for (uint32_t i = 0; i < 32; ++i) {
        const SasVoice v = psp_sas_voice(i);
        EXPECT_EQ(std::memcmp(&v, &before[i], sizeof v), 0) << i;
    }
}

TEST_F(SasVoiceFunctions, SettersStoreTheirArguments) {
    sas(hle_SasSetPitch, {7, 0x2345});
    sas(hle_SasSetVolume, {7, (uint32_t)-0x800, 0x12345});
    sas(hle_SasSetVoice, {7, kData, 0x40, 1});
    const SasVoice v = psp_sas_voice(7);
    EXPECT_EQ(v.pitch, 0x2345u);
    EXPECT_EQ(v.volume_left, -0x800);
    EXPECT_EQ(v.volume_right, 0x12345);
    EXPECT_EQ(v.address, kData);
    EXPECT_EQ(v.size, 0x40u);
    EXPECT_EQ(v.loop, 1u);
    EXPECT_EQ(v.on, 0u) << "SetVoice does not key on";
}

TEST_F(SasVoiceFunctions, SetADSRFlagsSelectTheRates) {
    struct Case {
        uint32_t flags;
        bool a, d, s, r;
    };
    // Bits 0 to 3 select attack, decay, sustain and release in that order. Higher bits are
    // ignored, as 0xF0 shows.
    const Case cases[] = {
        {0x0, false, false, false, false}, {0x1, true, false, false, false},
        {0x2, false, true, false, false},  {0x4, false, false, true, false},
        {0x8, false, false, false, true},  {0xF, true, true, true, true},
        {0xF0, false, false, false, false}, {0x5, true, false, true, false},
    };
    for (const Case& c : cases) {
        psp_sas_init();
        // Taken after the reset, this is what unselected rates must still hold. The four new
        // values all differ from the start values.
        const SasVoice old = psp_sas_voice(0);
        EXPECT_EQ(sas(hle_SasSetADSR, {0, c.flags, 0x11, 0x22, 0x33, 0x44}), 0u);
        const SasVoice v = psp_sas_voice(0);
        EXPECT_EQ(v.attack_rate, c.a ? 0x11 : old.attack_rate) << c.flags;
        EXPECT_EQ(v.decay_rate, c.d ? 0x22 : old.decay_rate) << c.flags;
        EXPECT_EQ(v.sustain_rate, c.s ? 0x33 : old.sustain_rate) << c.flags;
        EXPECT_EQ(v.release_rate, c.r ? 0x44 : old.release_rate) << c.flags;
        // SetADSR has no argument for the sustain level, so the level keeps its value whatever the
        // flags are.
        EXPECT_EQ(v.sustain_level, old.sustain_level) << c.flags;
    }
}

TEST_F(SasVoiceFunctions, SetVoiceRestartsTheDataButNotTheEnvelope) {
    plant_blocks(kData, {flat(1), flat(2), flat(3, 1)});
    plant_blocks(kBuf, {flat(5), flat(6, 1)});
    play(0, kData, 48);
    // 30 frames leave the voice two samples into its second block, with the envelope already in
    // sustain.
    render(30);
    const SasVoice before = psp_sas_voice(0);
    sas(hle_SasSetVoice, {0, kBuf, 32, 0});
    const SasVoice after = psp_sas_voice(0);
    EXPECT_EQ(after.on, 1u);
    EXPECT_EQ(before.env_phase, (uint32_t)PSP_SAS_ENV_SUSTAIN);
    EXPECT_EQ(after.env_phase, before.env_phase);
    EXPECT_EQ(after.env_height, before.env_height);
    EXPECT_EQ(after.primed, 0u);
    EXPECT_EQ(after.read_offset, 0u);
    // The new data is heard from its first sample without another key on.
    EXPECT_EQ(lefts(render(1)), std::vector<int>{5});
}

TEST_F(SasVoiceFunctions, KeyOnRestartsTheVoice) {
    plant_ramp();
    play(0, kData, 32, 1);
    sas(hle_SasSetPitch, {0, 0x800});
    // 13 frames at half speed stop at source position 6.5. Key on must drop both the position and
    // the half step: a leftover fraction would make the first sample 24 instead of 16.
    render(13);
    sas(hle_SasSetKeyOn, {0});
    const SasVoice v = psp_sas_voice(0);
    EXPECT_EQ(v.pitch_phase, 0u);
    EXPECT_EQ(v.read_offset, 0u);
    EXPECT_EQ(lefts(render(3)), (std::vector<int>{ramp(0), ramp(0) + 8, ramp(1)}));
}

// ---- guest memory ----------------------------------------------------------------

using SasGuestMemory = SasTest;

TEST_F(SasGuestMemory, SampleDataRunningOutOfMemoryEndsTheVoice) {
    struct Case {
        const char* name;
        uint32_t address, size;
        std::vector<int> expect;
    };
    // The rows with `kRamEnd - 16` have one readable block, whatever size they claim. The next
    // block does not fit in memory, so the voice ends there.
    const Case cases[] = {
        {"last block of RAM, size beyond", kRamEnd - 16, 64, {1, 1, 0, 0}},
        {"starts beyond RAM", kRamEnd, 64, {0, 0, 0, 0}},
        {"wraps past 4 GB", 0xFFFFFFF0u, 0x100, {0, 0, 0, 0}},
        {"huge size", kRamEnd - 16, 0xFFFFFFFFu, {1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        psp_sas_init();
        kit::plant(kRamEnd - 16, flat(1).data(), 16);
        play(0, c.address, c.size);
        const uint64_t bad = psp_mem_bad_access;
        std::vector<int> got = lefts(render(30));
        // Frames 26 to 29: the last two samples of the only readable block, then the silence after
        // it.
        EXPECT_EQ(std::vector<int>(got.begin() + 26, got.end()), c.expect) << c.name;
        EXPECT_TRUE(ended(0)) << c.name;
        EXPECT_EQ(psp_mem_bad_access, bad) << c.name << ": checked before reading";
    }
}

TEST_F(SasGuestMemory, OutputOutsideMemoryIsDroppedWhole) {
    plant_ramp();
    play(0, kData, 32, 1);
    kit::fill(kRamEnd - 16, 16, 0xAA);
    const uint64_t bad = psp_mem_bad_access;
    // A grain of 8 frames needs 32 bytes, but 16 are left before the end of RAM. Not even the part
    // that fits may be written. Three such calls advance the voice by 24 samples, so the render
    // below continues at ramp(24).
    sas(hle_SasInit, {8, 32});
    EXPECT_EQ(sas(hle_SasCore, {kRamEnd - 16}), 0u);
    EXPECT_EQ(sas(hle_SasCoreWithMix, {kRamEnd - 16, 0, 0}), 0u);
    EXPECT_EQ(sas(hle_SasCore, {0xFFFFFFF0u}), 0u);
    EXPECT_EQ(kit::bytes(kRamEnd - 16, 16), std::vector<uint8_t>(16, 0xAA));
    EXPECT_EQ(psp_mem_bad_access, bad);
    // The grains still passed for the voice.
    EXPECT_EQ(lefts(render(2)), (std::vector<int>{ramp(24), ramp(25)}));
}

TEST_F(SasGuestMemory, EnvelopeBufferOutsideMemoryIsDropped) {
    kit::fill(kRamEnd - 64, 64, 0xAA);
    const uint64_t bad = psp_mem_bad_access;
    // The table needs 128 bytes and only 64 are left. The second address would wrap past 4 GB.
    EXPECT_EQ(sas(hle_SasGetAllEnvelopeHeights, {kRamEnd - 64}), 0u);
    EXPECT_EQ(sas(hle_SasGetAllEnvelopeHeights, {0xFFFFFFC0u}), 0u);
    EXPECT_EQ(kit::bytes(kRamEnd - 64, 64), std::vector<uint8_t>(64, 0xAA));
    EXPECT_EQ(psp_mem_bad_access, bad);
}

TEST_F(SasGuestMemory, UnalignedOutput) {
    plant_steady();
    play(0, kData, 32, 1);
    sas(hle_SasInit, {2, 32});
    // The buffer needs no alignment: 16-bit samples are written to odd addresses and read back
    // from there.
    sas(hle_SasCore, {kOut + 1});
    EXPECT_EQ(lefts(frames_at(kOut + 1, 2)), std::vector<int>(2, 0x4000));
}

// ---- call table --------------------------------------------------------------------

struct Registration {
    uint32_t nid;
    const char* name;
};
// One row per function of the call table. The test below counts 21 calls in all, so a new function
// needs a row here and a higher total there.
const Registration kRegistrations[] = {
    {0x42778A9F, "__sceSasInit"},          {0x99944089, "__sceSasSetVoice"},
    {0xAD84D37F, "__sceSasSetPitch"},      {0x440CA7D8, "__sceSasSetVolume"},
    {0x019B25EB, "__sceSasSetADSR"},       {0xCBCD4F79, "__sceSasSetSimpleADSR"},
    {0x76F01ACA, "__sceSasSetKeyOn"},      {0xA0CF2FA4, "__sceSasSetKeyOff"},
    {0xA3589D81, "__sceSasCore"},          {0x50A14DFC, "__sceSasCoreWithMix"},
    {0x68A46B95, "__sceSasGetEndFlag"},    {0x787D04D5, "__sceSasSetPause"},
    {0x2C8E6AB3, "__sceSasGetPauseFlag"},  {0x74AE582A, "__sceSasGetEnvelopeHeight"},
    {0x07F58C24, "__sceSasGetAllEnvelopeHeights"}, {0xE175EF66, "__sceSasGetOutputmode"},
    {0xB7660A23, "__sceSasSetNoise"},      {0x33D4AB37, "__sceSasRevType"},
    {0x267A6DD2, "__sceSasRevParam"},      {0xD5A229C9, "__sceSasRevEVOL"},
    {0xF983B186, "__sceSasRevVON"},
};

using SasCallTable = SasTest;

TEST_F(SasCallTable, EveryFunctionIsRegisteredByName) {
    psp_sas_register();
    for (const Registration& r : kRegistrations) {
        // Voice 40 does not exist, so the functions that take a voice number refuse the call. Here
        // it matters only that the call arrives under its name.
        kit::set_args({kCore, 40, 0, 0});
        psp_hle_call(r.nid);
    }
    EXPECT_EQ(psp_hle_calls_named("__sceSas"), 21u);
    EXPECT_EQ(psp_hle_unimplemented_calls(), 0u);
    for (const Registration& r : kRegistrations) {
        // Names that are a prefix of another one count both.
        const uint64_t own = std::string(r.name) == "__sceSasCore" ? 2 : 1;
        EXPECT_EQ(psp_hle_calls_named(r.name), own) << r.name;
    }
}

TEST_F(SasCallTable, NidsReachTheirHandlers) {
    psp_sas_register();
    struct Case {
        uint32_t nid;
        std::vector<uint32_t> args; // a1...
        uint32_t v0;
    };
    // The rows share state and must keep their order: Init sets the mode 2 that GetOutputmode
    // returns, KeyOn of voice 6 clears the bit GetEndFlag shows, and SetPause sets the 0x3 that
    // GetPauseFlag returns.
    const Case cases[] = {
        {0x42778A9F, {64, 8, 2, 44100}, 0},     // Init
        {0xE175EF66, {}, 2},                    // GetOutputmode
        {0x99944089, {40}, PSP_SAS_ERROR_VOICE},
        {0xAD84D37F, {40}, PSP_SAS_ERROR_VOICE},
        {0x440CA7D8, {40}, PSP_SAS_ERROR_VOICE},
        {0x019B25EB, {40}, PSP_SAS_ERROR_VOICE},
        {0xCBCD4F79, {40}, PSP_SAS_ERROR_VOICE},
        {0x76F01ACA, {40}, PSP_SAS_ERROR_VOICE},
        {0xA0CF2FA4, {40}, PSP_SAS_ERROR_VOICE},
        {0x76F01ACA, {6}, 0},                   // KeyOn voice 6
        {0x68A46B95, {}, ~(1u << 6)},           // GetEndFlag
        {0x787D04D5, {0x3, 1}, 0},              // SetPause
        {0x2C8E6AB3, {}, 0x3},                  // GetPauseFlag
        {0x74AE582A, {6}, 0},                   // GetEnvelopeHeight
        {0xA3589D81, {0}, 0},                   // Core
        {0x50A14DFC, {0}, 0},                   // CoreWithMix
        {0x07F58C24, {0}, 0},                   // GetAllEnvelopeHeights
        {0xB7660A23, {}, 0},                    // the accepted ones
        {0x33D4AB37, {}, 0},
        {0x267A6DD2, {}, 0},
        {0xD5A229C9, {}, 0},
        {0xF983B186, {}, 0},
    };
    static constexpr int regs[] = {PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1, PSP_T2};
    for (const Case& c : cases) {
        psp_cpu.gpr[PSP_A0] = kCore;
        // Unlike sas(), this clears the registers without an argument, so no value from the
        // previous row reaches the next handler.
        for (size_t i = 0; i < 6; ++i) psp_cpu.gpr[regs[i]] = i < c.args.size() ? c.args[i] : 0;
        // A marker again: a result of 0 must have been written by the handler.
        psp_cpu.gpr[PSP_V0] = 0x77;
        psp_hle_call(c.nid);
        EXPECT_EQ(psp_cpu.gpr[PSP_V0], c.v0) << std::hex << c.nid;
    }
}

// ---- trace ----------------------------------------------------------------------------

class SasTrace : public ::testing::Test {
protected:
    // This fixture has no SetUp, because the environment variable has to be in place before the
    // runtime is set up.
    hle_test::FreshState fresh_;
};

TEST_F(SasTrace, LinesOfTheFunctionsAndTheCore) {
    // Must come before any SAS call: the switch is read once, and setting it later would have no
    // effect.
    setenv("CORVANDEL_TRACE_SAS", "1", 1);
    kit::setup();
    psp_sas_init();
    plant_blocks(kData, {flat(1, 4), flat(1, 3)});
    testing::internal::CaptureStderr();
    sas(hle_SasInit, {64, 32, 0, 44100});
    sas(hle_SasSetVoice, {3, kData, 0x20, 1});
    sas(hle_SasSetPitch, {3, 0x2000});
    // Back to one source sample per frame after the trace of the other value.
    sas(hle_SasSetPitch, {3, 0x1000});
    sas(hle_SasSetVolume, {3, (uint32_t)-5, 7});
    sas(hle_SasSetADSR, {3, 0xF, 1, 2, 3, 4});
    sas(hle_SasSetADSR, {3, 0, 0, 0, 0, 0});
    // Replaces the tiny rates set above: instant attack, top level and no sustain decay. With an
    // attack rate of 1 the voice would be silent and the non-zero count would stay at 0.
    sas(hle_SasSetSimpleADSR, {3, 0xF, 0x1FC0}); // no sustain decay
    sas(hle_SasSetKeyOn, {3});
    // Unity volume turns the flat sample 1 into an output of 1 in each frame, so the count grows
    // by 64 per call.
    sas(hle_SasSetVolume, {3, 0x1000, 0x1000});
    // 70 calls go past call 64, so the lines for calls 21 to 63 and 65 to 70 must be absent.
    for (int i = 0; i < 70; ++i) sas(hle_SasCore, {kOut});
    sas(hle_SasSetKeyOff, {3});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("sas: Init grain 64 voices 32 mode 0 rate 44100\n"));
    EXPECT_THAT(log, HasSubstr("sas: SetVoice v3 vag 0x08900000 size 0x20 loop 1\n"));
    EXPECT_THAT(log, HasSubstr("sas: SetPitch v3 0x2000\n"));
    EXPECT_THAT(log, HasSubstr("sas: SetVolume v3 l -5 r 7\n"));
    EXPECT_THAT(log, HasSubstr("sas: SetADSR v3 flags=0xF a=0x1 d=0x2 s=0x3 r=0x4\n"));
    EXPECT_THAT(log, HasSubstr("sas: SetSimpleADSR v3 0xF 0x1FC0\n"));
    EXPECT_THAT(log, HasSubstr("sas: KeyOn v3\n"));
    EXPECT_THAT(log, HasSubstr("sas: KeyOff v3\n"));
    EXPECT_THAT(log, HasSubstr("sas: Core #1 out 0x08A00000 grain 64 voices playing 1 "
                               "nonzero so far 64\n"));
    // 20 calls of 64 frames give 1280. The count is in frames, not in single left and right
    // samples.
    EXPECT_THAT(log, HasSubstr("sas: Core #20 out 0x08A00000 grain 64 voices playing 1 "
                               "nonzero so far 1280\n"));
    EXPECT_THAT(log, HasSubstr("sas: Core #64 out 0x08A00000 grain 64 voices playing 1 "
                               "nonzero so far 4096\n"));
    size_t lines = 0;
    for (size_t at = log.find("sas: Core #"); at != std::string::npos;
         at = log.find("sas: Core #", at + 1))
        ++lines;
    EXPECT_EQ(lines, 21u) << "calls 1-20 and 64";
}

} // namespace
