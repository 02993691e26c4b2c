// The mixer's block fill (PCM one-shot and looping, ADPCM modes and loop
// markers, the refused positions) and the ADPCM block decoder against an
// independent oracle.
#include "sound_kit.h"

#include <algorithm>

using namespace sound_kit;

namespace {

constexpr uint32_t R = PCM_CURRENT + 3 * 64;
constexpr uint32_t kData = 0x08B00000;

// Prepares channel 3's record and its data without running the library's start-up, so the two
// buffer pointers are written by hand.
void fetch_setup() {
    ASSERT_NO_FATAL_FAILURE(setup());
    psp_write32(PCM_DECODE_PTR, PCM_DECODE);
    psp_write32(PCM_STAGING_PTR, PCM_STAGING);
    kit::fill(R, 64, 0);
    psp_write32(R + MIX_DATA, kData);
    psp_write32(R + MIX_STATE, 1);
    std::vector<uint8_t> d(4096);
    // Bytes count up from 1 and repeat every 256, so a block copied from the wrong offset shows,
    // and the first byte differs from silence.
    for (size_t i = 0; i < d.size(); ++i) d[i] = (uint8_t)(i + 1);
    kit::plant(kData, d.data(), d.size());
    // 112 bytes hold 28 stereo frames; a mono block fills the first 56. Bytes that a fill does not
    // write keep 0xEE.
    kit::fill(PCM_DECODE, 112, 0xEE);
}

// Sets three fields only. State, loop offsets and history carry over when a test calls this again
// without a new set-up.
void record(uint32_t flags, uint32_t len, uint32_t pos) {
    psp_write32(R + MIX_FLAGS, flags);
    psp_write32(R + MIX_LEN, len);
    psp_write32(R + MIX_POS, pos);
}

bool fill() { return pcm_fill(R); }

std::vector<uint8_t> decoded() { return kit::bytes(PCM_DECODE, 112); }

// The data bytes [from, from + n).
std::vector<uint8_t> data(uint32_t from, uint32_t n) { return kit::bytes(kData + from, n); }

// Joins the parts and pads the result to the given size. The pad tells two outcomes apart: 0xEE
// for bytes left alone, 0 for bytes silenced. Taking the larger size keeps resize from cutting
// parts longer than the padding.
std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts, size_t pad_to, uint8_t pad) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    out.resize(std::max(out.size(), pad_to), pad);
    return out;
}

} // namespace

TEST(PcmFetch, PcmBlocks) {
    struct Row {
        const char* what;
        uint32_t flags, len, pos;
        // A function rather than a ready value, because it reads guest memory that is planted only
        // when the row runs.
        std::vector<uint8_t> (*want)();
        uint32_t pos_after, state_after;
    };
    // From position 56 of 100, one-shot data gives its last 44 bytes, then zeros up to byte 112,
    // and the channel stops. Looping data gives the same 44 and then 12 from the start, which
    // leaves position 12. A loop of 20 bytes is read as 20 + 20 + 16, leaving 16. A one-shot
    // position equal to the length is still valid and ends the channel.
    const Row rows[] = {
        {"mono one-shot, full", 0x100, 100, 0, [] { return cat({data(0, 56)}, 112, 0xEE); }, 56, 1},
        {"mono one-shot, tail", 0x100, 100, 56, [] { return cat({data(56, 44)}, 112, 0); }, 0, 0},
        {"one-shot at the end", 0x100, 100, 100, [] { return std::vector<uint8_t>(112, 0); }, 0, 0},
        {"stereo one-shot, full", 0x300, 400, 112, [] { return data(112, 112); }, 224, 1},
        {"looping, wraps", 0x101, 100, 56, [] { return cat({data(56, 44), data(0, 12)}, 112, 0xEE); }, 12, 1},
        {"looping, short data", 0x101, 20, 0,
         [] { return cat({data(0, 20), data(0, 20), data(0, 16)}, 112, 0xEE); }, 16, 1},
        {"looping, ends on the block", 0x101, 112, 56, [] { return cat({data(56, 56)}, 112, 0xEE); }, 0, 1},
        {"looping stereo, inside", 0x301, 1000, 0, [] { return data(0, 112); }, 112, 1},
        {"fetch nothing", 0x500, 100, 0, [] { return std::vector<uint8_t>(112, 0xEE); }, 0, 1},
    };
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(fetch_setup());
        record(row.flags, row.len, row.pos);
        ASSERT_TRUE(fill());
        EXPECT_EQ(decoded(), row.want()) << row.what;
        EXPECT_EQ(psp_read32(R + MIX_POS), row.pos_after) << row.what;
        EXPECT_EQ(psp_read32(R + MIX_STATE), row.state_after) << row.what;
    }
    ASSERT_NO_FATAL_FAILURE(fetch_setup());
    // Without data the decode buffer is not even cleared, unlike the silent block that a refused
    // position gives.
    psp_write32(R + MIX_DATA, 0);
    record(0x100, 100, 0);
    ASSERT_TRUE(fill());
    EXPECT_EQ(decoded(), std::vector<uint8_t>(112, 0xEE)) << "no data, nothing fetched";
}

// A position outside the data, or looping data of length 0, gives a silent
// block and leaves the record as it was.
TEST(PcmFetch, PositionsOutsideTheDataGiveASilentBlock) {
    struct Row {
        uint32_t flags, len, pos;
    };
    // 101 is one past the last accepted position, since 100 is the normal end. 0xFFFFFFFC is -4 as
    // a signed number, and 0x7FFFFFF0 + 112 goes beyond the signed 32-bit range, so a check made
    // on the sum could be passed by overflow.
    const Row rows[] = {{0x100, 100, 101}, {0x100, 100, 0xFFFFFFFC}, {0x101, 0, 0}, {0x301, 100, 0x7FFFFFF0}};
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(fetch_setup());
        record(row.flags, row.len, row.pos);
        // The bytes just before the data get their own pattern, so a read from position -4 would
        // show up as 0x77 instead of silence.
        kit::fill(kData - 64, 64, 0x77);
        const auto before = kit::bytes(R, 64);
        ASSERT_TRUE(fill());
        EXPECT_EQ(decoded(), std::vector<uint8_t>(112, 0)) << row.pos;
        EXPECT_EQ(kit::bytes(R, 64), before);
        EXPECT_EQ(sound_refusals(SOUND_REFUSE_PCM_POSITION), 1u);
    }
    // The nearest edges: looping data of one byte fills the block with it.
    ASSERT_NO_FATAL_FAILURE(fetch_setup());
    record(0x101, 1, 0);
    ASSERT_TRUE(fill());
    EXPECT_EQ(decoded(), cat({std::vector<uint8_t>(56, 1)}, 112, 0xEE)) << "56 copies of the first byte";
    // The position ends at 1, equal to the length, and is not taken back to 0 as in the row that
    // ends on the block.
    EXPECT_EQ(psp_read32(R + MIX_POS), 1u);
    EXPECT_EQ(sound_refusals(SOUND_REFUSE_PCM_POSITION), 0u);
}

namespace {

// Filters 0-4 (first coefficients, then second), six fraction bits.
constexpr int8_t kC1[5] = {0, 60, 115, 98, 122};
constexpr int8_t kC2[5] = {0, 0, -52, -55, -60};

// The decoder reads ten signed bytes: five first coefficients, then the five second ones from
// offset 5. The casts keep the bit pattern, so -52 is stored as 0xCC.
void plant_filters() {
    for (int f = 0; f < 5; ++f) {
        kit::plant8(PCM_FILTERS + f, {(uint8_t)kC1[f]});
        kit::plant8(PCM_FILTERS + 5 + f, {(uint8_t)kC2[f]});
    }
}

// The decoder as the block format defines it: each nibble as a signed
// 4-bit value scaled by 2^(18 - shift) (the high nibble's form wraps for
// shift 15), the prediction added, then /64 rounded down and clamped.
std::vector<int16_t> oracle(const uint8_t* blk, int16_t& h1, int16_t& h2) {
    // The head byte holds the filter in its high nibble and the shift in its low one: 0x33 is
    // filter 3, shift 3. The second byte is the marker and plays no part in the arithmetic.
    const int f = blk[0] >> 4, shift = blk[0] & 15;
    const int64_t c1 = f < 5 ? kC1[f] : 0, c2 = f < 5 ? kC2[f] : 0;
    std::vector<int16_t> out;
    for (int i = 0; i < 14; ++i) {
        for (int half = 0; half < 2; ++half) {
            // The low nibble comes first, so byte 0x71 gives 1 and then 7. Fourteen bytes make 28
            // samples.
            int nib = half == 0 ? (blk[2 + i] & 15) : (blk[2 + i] >> 4);
            // Sign extension of four bits: 7 stays 7, 8 becomes -8 and 15 becomes -1.
            if (nib >= 8) nib -= 16;
            int64_t base;
            // At shift 12 a nibble of 1 gives 2^18 / 2^12 = 64, which is 1 after the division by
            // 64. The other branch, the high nibble at shift 15, comes to 0: a multiple of 16
            // shifted left by 31 leaves no bit within 32.
            if (shift <= 14 || half == 0) base = (int64_t)nib * ((int64_t)1 << 18) / ((int64_t)1 << shift);
            else base = (int32_t)((uint32_t)(nib * 16) << 31);
            int64_t s = base + c1 * h1 + c2 * h2;
            // C++ division rounds towards zero, so negative sums need their own form to round
            // down: -1 gives -(64 / 64) = -1, not 0.
            s = s >= 0 ? s / 64 : -((-s + 63) / 64);
            s = std::clamp<int64_t>(s, -32768, 32767);
            out.push_back((int16_t)s);
            // The older history value takes the newer one before that is overwritten. The history
            // holds clamped samples, and as both are references the caller sees their final
            // values.
            h2 = h1;
            h1 = (int16_t)s;
        }
    }
    return out;
}

} // namespace

TEST(AdpcmDecoder, AgreesWithTheOracle) {
    struct Row {
        uint8_t head, marker, fill;
        int16_t h1, h2;
    };
    const Row rows[] = {
        {0x00, 0, 0x71, 0, 0},        {0x0C, 2, 0x9F, 0, 0},     {0x14, 0, 0x12, 1000, 900},
        {0x22, 3, 0x8E, -20000, 5000}, {0x33, 6, 0x77, 30000, 30000}, {0x40, 0, 0x77, 32000, -32000},
        {0x4F, 0, 0xF1, 100, 50},     {0x20, 0, 0x88, -32768, 32767}, {0x0E, 1, 0x5A, 0, 0},
    };
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(setup());
        plant_filters();
        uint8_t blk[16];
        blk[0] = row.head;
        blk[1] = row.marker;
        for (int i = 2; i < 16; ++i) blk[i] = (uint8_t)(row.fill + 3 * i);
        kit::plant(0x08C00000, blk, 16);
        kit::plant16(0x08C00100, {(uint16_t)row.h1, (uint16_t)row.h2});
        // Eight bytes more than the 56 of output are filled, so the last check can catch a write
        // past sample 28.
        kit::fill(0x08C00200, 64, 0xEE);
        EXPECT_EQ(checked_call(0xCCA70, {0x08C00200, 0x08C00000, 0x08C00100}), row.marker);
        // The oracle changes its history arguments, so it gets copies, which are then compared
        // with the history the decoder wrote back.
        int16_t h1 = row.h1, h2 = row.h2;
        const std::vector<int16_t> want = oracle(blk, h1, h2);
        for (uint32_t i = 0; i < 28; ++i)
            EXPECT_EQ((int16_t)psp_read16(0x08C00200 + 2 * i), want[i]) << std::hex << (int)row.head << " sample " << i;
        EXPECT_EQ((int16_t)psp_read16(0x08C00100), h1);
        EXPECT_EQ((int16_t)psp_read16(0x08C00102), h2);
        EXPECT_EQ(psp_read32(0x08C00200 + 56), 0xEEEEEEEEu);
    }
}

TEST(AdpcmDecoder, FilterZeroAndTheEndMarker) {
    ASSERT_NO_FATAL_FAILURE(setup());
    plant_filters();
    kit::plant8(0x08C00000, {0x00, 0x00, 0x71});
    kit::plant16(0x08C00100, {0, 0});
    checked_call(0xCCA70, {0x08C00200, 0x08C00000, 0x08C00100});
    // Filter 0 has no prediction, and shift 0 scales by 2^18 / 64 = 4096: the low nibble 1 gives
    // 4096, the high nibble 7 gives 28672.
    EXPECT_EQ(psp_read16(0x08C00200), 4096u);
    EXPECT_EQ(psp_read16(0x08C00202), 28672u);
    // Marker 7 makes the decoder return at once: samples and history must stay as planted,
    // although the head byte names filter 1 and there is data to decode.
    kit::plant8(0x08C00000, {0x13, 0x07, 0x71});
    kit::plant16(0x08C00100, {123, 456});
    kit::fill(0x08C00200, 56, 0xEE);
    EXPECT_EQ(checked_call(0xCCA70, {0x08C00200, 0x08C00000, 0x08C00100}), 7u);
    EXPECT_EQ(kit::bytes(0x08C00200, 56), std::vector<uint8_t>(56, 0xEE));
    EXPECT_EQ(psp_read16(0x08C00100), 123u);
    EXPECT_EQ(psp_read16(0x08C00102), 456u);
}

namespace {

// ADPCM data of n blocks: block i has filter 0, shift 12 and the marker given.
void plant_adpcm(std::initializer_list<uint8_t> markers) {
    uint32_t at = kData;
    for (uint8_t m : markers) {
        // Head 0x0C with data bytes of 0x11 decodes to samples of 1, so a decoded block can be
        // told from silence.
        uint8_t blk[16] = {0x0C, m};
        for (int i = 2; i < 16; ++i) blk[i] = 0x11;
        kit::plant(at, blk, 16);
        at += 16;
    }
}

// Compares all 112 bytes, so a buffer that still holds some 0xEE does not count as silent: the
// fill must have cleared it.
bool silent() { return decoded() == std::vector<uint8_t>(112, 0); }

} // namespace

TEST(PcmFetch, AdpcmModes) {
    // Mode 0 of 32 bytes: two blocks, then the record stops.
    ASSERT_NO_FATAL_FAILURE(fetch_setup());
    plant_filters();
    // Marker 3 on the second block would send mode 1 back to its loop start; mode 0 must run past
    // it to 32.
    plant_adpcm({0, 3});
    record(0, 32, 0);
    ASSERT_TRUE(fill());
    EXPECT_FALSE(silent());
    EXPECT_EQ(psp_read32(R + MIX_POS), 16u);
    ASSERT_TRUE(fill());
    EXPECT_EQ(psp_read32(R + MIX_POS), 32u) << "markers are ignored";
    ASSERT_TRUE(fill());
    EXPECT_TRUE(silent());
    EXPECT_EQ(psp_read32(R + MIX_STATE), 0u);
    EXPECT_EQ(psp_read32(R + MIX_POS), 0u);

    // Mode 1: loop start in block 2 (offset 16), loop end in block 5 (offset 64).
    ASSERT_NO_FATAL_FAILURE(fetch_setup());
    plant_filters();
    plant_adpcm({0, 6, 0, 0, 3, 0});
    record(1, 96, 0);
    // The five fills decode offsets 0, 16, 32, 48 and 64. The last one has marker 3, so the
    // position becomes 16, the loop start noted on the way, and not 80.
    for (int b = 0; b < 5; ++b) ASSERT_TRUE(fill());
    EXPECT_EQ(psp_read32(R + MIX_LOOP_START), 16u);
    EXPECT_EQ(psp_read32(R + MIX_LOOP_END), 64u);
    EXPECT_EQ(psp_read32(R + MIX_POS), 16u);
    EXPECT_EQ(psp_read32(R + MIX_STATE), 1u);
    // At the end of the data mode 1 goes back to the loop start.
    psp_write32(R + MIX_POS, 96);
    ASSERT_TRUE(fill());
    EXPECT_EQ(psp_read32(R + MIX_POS), 32u) << "block at 16 (a loop start) decoded";

    // Mode 2 stops at the end; an end block is silent and play goes on.
    ASSERT_NO_FATAL_FAILURE(fetch_setup());
    plant_filters();
    plant_adpcm({7, 0});
    record(2, 32, 0);
    // A history value of 55 is planted to show that the end block passes without touching the
    // decoder's history, even though the position moves on by 16.
    psp_write16(R + MIX_HIST1, 55);
    ASSERT_TRUE(fill());
    EXPECT_TRUE(silent());
    EXPECT_EQ(psp_read16(R + MIX_HIST1), 55u);
    EXPECT_EQ(psp_read32(R + MIX_POS), 16u);
    psp_write32(R + MIX_POS, 32);
    ASSERT_TRUE(fill());
    EXPECT_EQ(psp_read32(R + MIX_STATE), 0u);

    // Short data in modes 1 and 2, and unknown modes: silence, still playing.
    for (uint32_t flags : {1u, 2u, 3u, 0xFFu}) {
        ASSERT_NO_FATAL_FAILURE(fetch_setup());
        // 15 bytes is one short of a block. The unknown modes get 64 bytes, enough for four
        // blocks, so there the silence comes from the mode and not from the length.
        record(flags, flags < 3 ? 15 : 64, 0);
        ASSERT_TRUE(fill());
        EXPECT_TRUE(silent()) << flags;
        EXPECT_EQ(psp_read32(R + MIX_STATE), 1u) << flags;
        EXPECT_EQ(psp_read32(R + MIX_POS), 0u) << flags;
    }
}

TEST(PcmFetch, AdpcmReadsOutsideTheDataAreRefused) {
    ASSERT_NO_FATAL_FAILURE(fetch_setup());
    plant_filters();
    plant_adpcm({0, 0});
    record(1, 32, 32);
    // Position 32 is the end of the data, so mode 1 goes to the loop start; 40 lies beyond the 32
    // bytes, and the block must be refused there.
    psp_write32(R + MIX_LOOP_START, 40);
    ASSERT_TRUE(fill());
    EXPECT_TRUE(silent());
    EXPECT_EQ(sound_refusals(SOUND_REFUSE_PCM_POSITION), 1u);
    // 0xFFFFFFF0 is -16, and adding a block's 16 bytes would wrap to 0 and look like a position
    // inside the data. The counter goes on from 1 to 2, as there is no new set-up between.
    record(0, 32, 0xFFFFFFF0);
    ASSERT_TRUE(fill());
    EXPECT_TRUE(silent());
    EXPECT_EQ(sound_refusals(SOUND_REFUSE_PCM_POSITION), 2u);
    // The nearest edge: a loop start of 16 in 32 bytes decodes.
    record(1, 32, 32);
    // The block from 16 to 32 ends exactly with the data, so it is the last loop start that can be
    // decoded here.
    psp_write32(R + MIX_LOOP_START, 16);
    ASSERT_TRUE(fill());
    EXPECT_FALSE(silent());
    EXPECT_EQ(psp_read32(R + MIX_POS), 32u);
}
