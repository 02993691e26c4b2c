// ".qvtx" files and the mode-6 BC7 codec: the reader on valid and malformed
// files, decoding of blocks assembled bit by bit here, the endpoint swap for
// texel 0, and encode/decode round trips with the refinement rule.
#include "graphics/qvtx.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- helpers kept independent of the code under test -------------------------------

const int kWeights[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// Red sits in the lowest byte and alpha in the highest, the order chan uses to take them apart.
// Arguments must lie in 0 to 255, since larger ones would spill into the next channel.
uint32_t rgba(int r, int g, int b, int a) {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
           static_cast<uint32_t>(a) << 24;
}
int chan(uint32_t p, int c) { return static_cast<int>((p >> (8 * c)) & 0xFF); }

// LSB-first writer over a 16-byte block.
struct BitWriter {
    // Must start at zero, because put only sets bits and never clears them.
    uint8_t bytes[16] = {};
    unsigned pos = 0;
    void put(uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i, ++pos)
            if ((value >> i) & 1u) bytes[pos / 8] |= static_cast<uint8_t>(1u << (pos % 8));
    }
};

// A mode-6 block written field by field in layout order. Endpoints are 7-bit
// values [channel][endpoint]; texel 0's index must be below 8.
struct RawBlock {
    // Indexed [channel][endpoint], with channels in R, G, B, A order. The p-bits below are shared
    // by all four channels of their endpoint.
    uint8_t e[4][2];
    uint8_t p0, p1;
    uint8_t idx[16];
};

// The fields add up to the whole block: 7 mode bits, 4 * 2 * 7 = 56 endpoint bits, 2 p-bits, 3
// bits for the first index and 15 * 4 = 60 for the others make 128.
std::vector<uint8_t> build_block(const RawBlock& b) {
    BitWriter w;
    // Written lowest bit first, this is six zeros and then a one, the mark of mode 6.
    w.put(0x40, 7);
    for (int c = 0; c < 4; ++c) {
        w.put(b.e[c][0], 7);
        w.put(b.e[c][1], 7);
    }
    w.put(b.p0, 1);
    w.put(b.p1, 1);
    // Only three bits are stored for texel 0, so an index of 8 or more would silently lose its top
    // bit.
    w.put(b.idx[0], 3);
    for (int t = 1; t < 16; ++t) w.put(b.idx[t], 4);
    EXPECT_EQ(w.pos, 128u);
    return std::vector<uint8_t>(w.bytes, w.bytes + 16);
}

// Computes a texel straight from the fields, without the decoder under test. Each 7-bit endpoint
// gains its p-bit as the lowest bit, and the two are blended in 64ths with rounding. For endpoints
// 10 and 100 with p-bits 1 and 0, e0 is 21 and e1 is 200; index 5 has weight 21, giving (43 * 21 +
// 21 * 200 + 32) / 64 = 80.
uint32_t expected_texel(const RawBlock& b, int t) {
    const int w = kWeights[b.idx[t]];
    int out[4];
    for (int c = 0; c < 4; ++c) {
        const int e0 = b.e[c][0] * 2 + b.p0;
        const int e1 = b.e[c][1] * 2 + b.p1;
        out[c] = ((64 - w) * e0 + w * e1 + 32) / 64;
    }
    return rgba(out[0], out[1], out[2], out[3]);
}

// Small deterministic generator so failures reproduce.
struct Lcg {
    uint32_t s;
    uint32_t next() {
        // Unsigned arithmetic wraps modulo 2^32. The shift below drops the low byte, so each
        // result has 24 bits.
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
};

// A failed ASSERT returns from this helper only; the calling test carries on with its next
// statement.
void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
}

// Builds the 16-byte header: magic in bytes 0 to 3, format in byte 4, three reserved bytes, then
// width and height as little-endian 32-bit values at 8 and 12. The values are not checked, so
// malformed headers can be built as well.
std::vector<uint8_t> header(const char* magic, uint8_t format, uint32_t width, uint32_t height,
                            uint8_t reserved = 0) {
    std::vector<uint8_t> h(16, 0);
    std::memcpy(h.data(), magic, 4);
    h[4] = format;
    h[5] = h[6] = h[7] = reserved;
    for (int i = 0; i < 4; ++i) {
        h[8 + i] = static_cast<uint8_t>(width >> (8 * i));
        h[12 + i] = static_cast<uint8_t>(height >> (8 * i));
    }
    return h;
}

std::vector<uint8_t> file_with_payload(uint8_t format, uint32_t width, uint32_t height, size_t payload,
                                       size_t extra = 0) {
    std::vector<uint8_t> f = header("QVTX", format, width, height);
    // Neighbouring bytes differ, so a payload taken from a shifted offset does not compare equal.
    for (size_t i = 0; i < payload + extra; ++i) f.push_back(static_cast<uint8_t>(i * 7 + 3));
    return f;
}

// ---- payload size ------------------------------------------------------------------

struct SizeCase {
    int width, height;
    // Kept in 64 bits for the INT_MAX case: each side rounds to 2^29 blocks, and 2^58 blocks of 16
    // bytes make 2^62.
    uint64_t expected;
};

TEST(QvtxPayload, SizeRoundsUpToWholeBlocksIn64Bits) {
    static const SizeCase cases[] = {
        {1, 1, 16},
        {4, 4, 16},
        {5, 3, 32},
        {8, 9, 2 * 3 * 16},
        {16384, 16384, 268435456ull},
        {INT_MAX, INT_MAX, 1ull << 62}, // would wrap in 32 bits
        {0, 4, 0},
        {4, 0, 0},
        {-1, 4, 0},
        {INT_MIN, INT_MIN, 0},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(psp_qvtx_payload_size(c.width, c.height), c.expected) << c.width << "x" << c.height;
}

// ---- file reader -------------------------------------------------------------------

struct ValidCase {
    const char* name;
    uint8_t format;
    uint32_t width, height;
    size_t extra;     // bytes after the payload, which the reader ignores
    uint8_t reserved; // ignored too
};

TEST(QvtxRead, ValidFilesReturnExactlyThePayload) {
    static const ValidCase cases[] = {
        {"bc7 4x4", 1, 4, 4, 0, 0},
        {"astc 4x4", 2, 4, 4, 0, 0},
        {"bc7 5x3", 1, 5, 3, 0, 0},
        {"bc7 5x3 longer file", 1, 5, 3, 100, 0},
        {"astc 1x1 reserved set", 2, 1, 1, 0, 0xAB},
        {"bc7 widest", 1, 16384, 1, 0, 0},
        {"astc tallest", 2, 3, 16384, 1, 0},
    };
    TempDir dir;
    for (const ValidCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected size comes from the library function itself, which QvtxPayload checks
        // against fixed numbers.
        const size_t payload = static_cast<size_t>(psp_qvtx_payload_size(static_cast<int>(c.width),
                                                                         static_cast<int>(c.height)));
        std::vector<uint8_t> bytes = file_with_payload(c.format, c.width, c.height, payload, c.extra);
        bytes[5] = bytes[6] = bytes[7] = c.reserved;
        const std::string path = (dir / "t.qvtx").string();
        write_file(path, bytes);

        // Starting from -1, which no case expects, shows up an output the reader left unset.
        int format = -1, width = -1, height = -1;
        uint8_t* data = nullptr;
        size_t size = 0;
        ASSERT_EQ(psp_qvtx_read(path.c_str(), &format, &width, &height, &data, &size), 0);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(width, static_cast<int>(c.width));
        EXPECT_EQ(height, static_cast<int>(c.height));
        // Stops the test on a wrong size, because the memcmp below reads payload bytes from data.
        // For the files with extra bytes this also shows that the surplus is not counted.
        ASSERT_EQ(size, payload);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::memcmp(data, bytes.data() + 16, payload), 0);
        // On success the caller owns the buffer and releases it with free.
        std::free(data);
    }
}

struct BadCase {
    const char* name;
    std::vector<uint8_t> bytes;
};

// Each bad file must give -1, a null pointer and size 0. The payloads are as long as needed where
// only a header field is wrong, so that the field itself has to cause the failure.
TEST(QvtxRead, MalformedFilesFailWithNothingAllocated) {
    std::vector<uint8_t> truncated_header = header("QVTX", 1, 4, 4);
    truncated_header.resize(15);
    const std::vector<BadCase> cases = {
        {"empty file", {}},
        {"truncated header", truncated_header},
        {"bad magic", file_with_payload(1, 4, 4, 16)},
        {"lower-case magic", file_with_payload(1, 4, 4, 16)},
        {"format 0", file_with_payload(0, 4, 4, 16)},
        {"format 3", file_with_payload(3, 4, 4, 16)},
        {"format 255", file_with_payload(255, 4, 4, 16)},
        {"width 0", file_with_payload(1, 0, 4, 16)},
        {"height 0", file_with_payload(1, 4, 0, 16)},
        {"width 16385", file_with_payload(1, 16385, 1, 4097 * 16)},
        {"height 16385", file_with_payload(2, 1, 16385, 4097 * 16)},
        {"width negative as int", file_with_payload(1, 0xFFFFFFFFu, 4, 16)},
        {"height top bit", file_with_payload(1, 4, 0x80000000u, 16)},
        {"huge sizes, header only", header("QVTX", 1, 16384, 16384)},
        {"huge sizes, some data", file_with_payload(1, 16384, 16384, 4096)},
        {"no payload", header("QVTX", 1, 4, 4)},
        {"payload one byte short", file_with_payload(1, 5, 3, 31)},
        {"second block row missing", file_with_payload(2, 8, 5, 32)},
    };
    std::vector<BadCase> all = cases;
    // The two magic cases were built with a valid header and are spoiled here by position, so
    // entries 2 and 3 of the list must stay where they are.
    all[2].bytes[0] = 'X';
    all[3].bytes[0] = 'q';

    TempDir dir;
    for (const BadCase& c : all) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / "bad.qvtx").string();
        write_file(path, c.bytes);
        int format = 0, width = 0, height = 0;
        // A non-null start value makes a reader that leaves data alone on failure visible. The
        // pointer is never followed; it only has to differ from null.
        uint8_t* data = reinterpret_cast<uint8_t*>(&format); // must be reset
        size_t size = 123;
        EXPECT_EQ(psp_qvtx_read(path.c_str(), &format, &width, &height, &data, &size), -1);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0u);
    }

    int format = 0, width = 0, height = 0;
    uint8_t* data = nullptr;
    size_t size = 0;
    // The path-level failures: a file that does not exist, a directory in place of a file, and a
    // null path.
    EXPECT_EQ(psp_qvtx_read((dir / "missing.qvtx").string().c_str(), &format, &width, &height, &data, &size), -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(psp_qvtx_read(dir.path().string().c_str(), &format, &width, &height, &data, &size), -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(psp_qvtx_read(nullptr, &format, &width, &height, &data, &size), -1);
}

TEST(QvtxRead, HeaderParserNeverReadsPastAShortBuffer) {
    const std::vector<uint8_t> good = header("QVTX", 2, 7, 9);
    QvtxHeader h;
    // Covers every length short of a full header, including 0, where data() may be a null pointer.
    for (size_t n = 0; n < 16; ++n) {
        // A fresh allocation of exactly n bytes lets the address sanitiser see an overrun.
        std::vector<uint8_t> shortbuf(good.begin(), good.begin() + static_cast<long>(n));
        EXPECT_EQ(psp_qvtx_parse_header(shortbuf.data(), n, &h), -1) << n;
    }
    ASSERT_EQ(psp_qvtx_parse_header(good.data(), good.size(), &h), 0);
    EXPECT_EQ(h.format, 2);
    EXPECT_EQ(h.width, 7u);
    EXPECT_EQ(h.height, 9u);
}

// ---- BC7 mode-6 decoding -----------------------------------------------------------

struct DecodeCase {
    const char* name;
    RawBlock block;
};

// Texel 0 has an index below 8 in every entry, as build_block requires. Other tests depend on this
// table too: one picks entry 4 and another cycles through the entries with modulo 7, so adding,
// removing or moving entries affects them.
const DecodeCase kDecodeCases[] = {
    {"all zero", {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}, 0, 0, {0}}},
    {"all max with p-bits", {{{127, 127}, {127, 127}, {127, 127}, {127, 127}}, 1, 1,
                              {7, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}}},
    {"every weight on a full ramp", {{{0, 127}, {0, 127}, {0, 127}, {0, 127}}, 0, 1,
                                      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}},
    {"reversed ramp", {{{127, 0}, {127, 0}, {127, 0}, {127, 0}}, 1, 0,
                        {7, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}}},
    {"distinct channels", {{{10, 100}, {127, 0}, {64, 65}, {1, 126}}, 1, 0,
                            {5, 15, 0, 8, 3, 12, 7, 1, 9, 14, 2, 6, 11, 4, 13, 10}}},
    {"p-bits alone", {{{50, 50}, {51, 51}, {0, 0}, {127, 127}}, 0, 1,
                       {3, 15, 0, 1, 14, 2, 13, 4, 12, 5, 11, 6, 10, 7, 9, 8}}},
    {"single bits", {{{1, 64}, {2, 32}, {4, 16}, {8, 0}}, 1, 1,
                      {1, 2, 4, 8, 1, 2, 4, 8, 15, 0, 15, 0, 5, 10, 5, 10}}},
};

TEST(Bc7Decode, HandBuiltBlocksDecodeToTheirInterpolatedColours) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = build_block(c.block);
        uint32_t px[16];
        ASSERT_EQ(psp_bc7_decode(bytes.data(), 4, 4, px), 0);
        // px is in row order, so texel t lies at x = t % 4, y = t / 4.
        for (int t = 0; t < 16; ++t) EXPECT_EQ(px[t], expected_texel(c.block, t)) << "texel " << t;
    }
}

TEST(Bc7Decode, UnpackAndPackMatchTheBitLayout) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = build_block(c.block);
        Bc7Mode6Block b;
        ASSERT_EQ(psp_bc7_unpack_mode6(bytes.data(), &b), 0);
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_EQ(b.e0[ch], c.block.e[ch][0]);
            EXPECT_EQ(b.e1[ch], c.block.e[ch][1]);
        }
        EXPECT_EQ(b.p0, c.block.p0);
        EXPECT_EQ(b.p1, c.block.p1);
        for (int t = 0; t < 16; ++t) EXPECT_EQ(b.index[t], c.block.idx[t]);
        uint8_t packed[16];
        psp_bc7_pack_mode6(&b, packed);
        // Packing must restore the same bytes. That holds because texel 0 is below 8 in all cases,
        // so no endpoint swap is due.
        EXPECT_EQ(std::memcmp(packed, bytes.data(), 16), 0);
    }
}

// The mode is given by the lowest set bit of byte 0, and mode 6 needs bits 0 to 5 clear and bit 6
// set. In 0x60 bit 5 comes first, and in 0x80 none of the seven mode bits is set.
TEST(Bc7Decode, OnlyModeSixIsAccepted) {
    struct ModeCase {
        uint8_t low_byte;
        int expected;
    };
    // Bit 7 of byte 0 belongs to R0, so 0xC0 is still mode 6.
    static const ModeCase cases[] = {{0x40, 0}, {0xC0, 0}, {0x00, -1}, {0x80, -1}, {0x01, -1},
                                     {0x20, -1}, {0x41, -1}, {0x60, -1}, {0x7F, -1}};
    for (const ModeCase& c : cases) {
        uint8_t block[16] = {};
        block[0] = c.low_byte;
        uint32_t px[16];
        EXPECT_EQ(psp_bc7_decode(block, 4, 4, px), c.expected) << std::hex << int(c.low_byte);
        Bc7Mode6Block b;
        EXPECT_EQ(psp_bc7_unpack_mode6(block, &b), c.expected);
    }
}

TEST(Bc7Decode, StopsAtTheFirstBadBlock) {
    const std::vector<uint8_t> good = build_block(kDecodeCases[4].block);
    std::vector<uint8_t> payload(good);
    // Three blocks in a row: good, all zero, good. The resize from 16 to 32 bytes appends the zero
    // block.
    payload.resize(32, 0); // block 1 has no mode bit; block 2 is good again
    payload.insert(payload.end(), good.begin(), good.end());
    std::vector<uint32_t> px(12 * 4, 0xDEADBEEF);
    EXPECT_EQ(psp_bc7_decode(payload.data(), 12, 4, px.data()), -1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 12; ++x) {
            // Only columns 0 to 3 may have been written. The third block is valid, yet its texels
            // must keep the fill value because decoding stops before it.
            const uint32_t want = x < 4 ? expected_texel(kDecodeCases[4].block, y * 4 + x) : 0xDEADBEEF;
            EXPECT_EQ(px[y * 12 + x], want) << x << "," << y;
        }
}

TEST(Bc7Decode, PartialBlocksWriteOnlyTexelsInsideTheImage) {
    struct EdgeCase {
        int width, height;
    };
    // Covers sizes cut off in both directions, in one only, below a single block, and exact
    // multiples of four as a control.
    static const EdgeCase cases[] = {{6, 6}, {1, 1}, {5, 3}, {3, 9}, {4, 4}, {8, 1}};
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const int bw = (c.width + 3) / 4, bh = (c.height + 3) / 4;
        std::vector<uint8_t> payload;
        for (int i = 0; i < bw * bh; ++i) {
            // Blocks next to each other get different contents, so a block decoded to the wrong
            // place is noticed.
            const std::vector<uint8_t> b = build_block(kDecodeCases[i % 7].block);
            payload.insert(payload.end(), b.begin(), b.end());
        }
        ASSERT_EQ(payload.size(), psp_qvtx_payload_size(c.width, c.height));
        const size_t n = static_cast<size_t>(c.width * c.height);
        std::vector<uint32_t> px(n + 16, 0x5A5A5A5A); // guard after the image
        ASSERT_EQ(psp_bc7_decode(payload.data(), c.width, c.height, px.data()), 0);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Blocks run in row order, bw to a row. In the 6x6 image texel (5, 4) lies in
                // block 1 * 2 + 1 = 3, at position 0 * 4 + 1 = 1 inside it.
                const int blk = (y / 4) * bw + x / 4;
                EXPECT_EQ(px[y * c.width + x], expected_texel(kDecodeCases[blk % 7].block, (y % 4) * 4 + x % 4))
                    << x << "," << y;
            }
        for (size_t i = n; i < px.size(); ++i) EXPECT_EQ(px[i], 0x5A5A5A5Au);
    }
}

TEST(Bc7Decode, EmptyOrNegativeSizesDoNothing) {
    static const int sizes[][2] = {{0, 4}, {4, 0}, {-4, 4}, {4, -1}, {0, 0}};
    uint32_t px = 0x12345678;
    for (const auto& s : sizes) {
        // The block pointer is null here and in the encode call, so a size without texels has to
        // return before any block is read or written.
        EXPECT_EQ(psp_bc7_decode(nullptr, s[0], s[1], &px), 0);
        psp_bc7_encode(&px, s[0], s[1], nullptr);
    }
    EXPECT_EQ(px, 0x12345678u);
}

// ---- texel-0 swap ------------------------------------------------------------------

TEST(Bc7Pack, HighTexelZeroIndexSwapsEndpoints) {
    struct SwapCase {
        // A swapped index is stored as 15 minus itself, so 9 becomes 6 and 8 becomes 7. The values
        // 7 and 0 already fit in three bits and stay.
        uint8_t index0, stored0;
    };
    static const SwapCase cases[] = {{9, 6}, {8, 7}, {15, 0}, {7, 7}, {0, 0}};
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(int(c.index0));
        Bc7Mode6Block b = {{10, 20, 30, 40}, {100, 90, 80, 70}, 1, 0, {}};
        // Multiplying by 5 modulo 16 visits each index once, so the texels after the first carry a
        // wide mix of high and low indices through the swap. Texel 0 is then set to the value
        // under test.
        for (int t = 0; t < 16; ++t) b.index[t] = static_cast<uint8_t>((t * 5) & 15);
        b.index[0] = c.index0;
        uint8_t bytes[16];
        psp_bc7_pack_mode6(&b, bytes);

        Bc7Mode6Block got;
        ASSERT_EQ(psp_bc7_unpack_mode6(bytes, &got), 0);
        EXPECT_EQ(got.index[0], c.stored0);
        const bool swapped = c.index0 >= 8;
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_EQ(got.e0[ch], swapped ? b.e1[ch] : b.e0[ch]);
            EXPECT_EQ(got.e1[ch], swapped ? b.e0[ch] : b.e1[ch]);
        }
        // The p-bits have to move with their endpoints, otherwise both end colours would change in
        // their lowest bit.
        EXPECT_EQ(got.p0, swapped ? b.p1 : b.p0);
        EXPECT_EQ(got.p1, swapped ? b.p0 : b.p1);

        // The weights are symmetric (w[i] + w[15 - i] = 64), so the colours stay.
        RawBlock raw;
        // The expected colours come from the block before packing. raw may hold a texel-0 index of
        // 8 or more, which is fine here because it goes only to expected_texel and never through
        // build_block.
        for (int ch = 0; ch < 4; ++ch) {
            raw.e[ch][0] = b.e0[ch];
            raw.e[ch][1] = b.e1[ch];
        }
        raw.p0 = b.p0;
        raw.p1 = b.p1;
        std::memcpy(raw.idx, b.index, 16);
        uint32_t px[16];
        ASSERT_EQ(psp_bc7_decode(bytes, 4, 4, px), 0);
        for (int t = 0; t < 16; ++t) EXPECT_EQ(px[t], expected_texel(raw, t)) << "texel " << t;
    }
}

// ---- encoding ----------------------------------------------------------------------

int max_channel_error(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    // Returns the largest difference found in one channel of one texel. It walks the length of a,
    // so b must be at least as long.
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(chan(a[i], c) - chan(b[i], c)));
    return worst;
}

// Encodes and decodes an image of w * h texels, checking on the way that the encoder stays within
// the payload size. The EXPECT checks do not stop it, so a result is returned even after a
// failure.
std::vector<uint32_t> round_trip(const std::vector<uint32_t>& px, int w, int h) {
    const size_t bytes = static_cast<size_t>(psp_qvtx_payload_size(w, h));
    std::vector<uint8_t> blocks(bytes + 16, 0xEE); // guard after the payload
    psp_bc7_encode(px.data(), w, h, blocks.data());
    for (size_t i = bytes; i < blocks.size(); ++i) EXPECT_EQ(blocks[i], 0xEE) << "wrote past the payload";
    std::vector<uint32_t> out(px.size(), 0);
    EXPECT_EQ(psp_bc7_decode(blocks.data(), w, h, out.data()), 0);
    return out;
}

TEST(Bc7Encode, SolidColoursUseOneIndexAndStayWithinOneStep) {
    // One p-bit serves all four channels, so mixed parities cost at most one
    // step and equal parities come back exact. A tie between the two p-bits
    // keeps p = 0 (even values).
    struct SolidCase {
        // The decoded value follows from the p-bit with the smaller squared error. For (128, 64,
        // 32, 255), p = 0 misses alpha alone by one, while p = 1 misses the other three, so 254
        // comes back. For (1, 2, 3, 4) both miss two channels; the tie takes p = 0 and gives (2,
        // 2, 4, 4).
        uint32_t colour, decoded;
    };
    static const SolidCase cases[] = {
        {rgba(0, 0, 0, 0), rgba(0, 0, 0, 0)},
        {rgba(255, 255, 255, 255), rgba(255, 255, 255, 255)},
        {rgba(7, 9, 11, 13), rgba(7, 9, 11, 13)},
        {rgba(254, 2, 100, 0), rgba(254, 2, 100, 0)},
        {rgba(1, 1, 1, 255), rgba(1, 1, 1, 255)},
        {rgba(128, 64, 32, 255), rgba(128, 64, 32, 254)},   // p = 0 better
        {rgba(1, 3, 5, 2), rgba(1, 3, 5, 3)},               // p = 1 better
        {rgba(1, 2, 3, 4), rgba(2, 2, 4, 4)},               // tie
        {rgba(255, 0, 255, 0), rgba(254, 0, 254, 0)},       // tie
        {rgba(127, 128, 129, 130), rgba(128, 128, 130, 130)}, // tie
        {rgba(200, 201, 0, 77), rgba(200, 202, 0, 78)},     // tie
    };
    for (const SolidCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.colour);
        const std::vector<uint32_t> px(16, c.colour);

        // Every palette entry is the same colour, so the lowest index wins.
        Bc7Mode6Block rec;
        // Looks at the record before packing, where a texel-0 swap has not yet been applied and
        // index 0 can be checked directly.
        psp_bc7_encode_block(px.data(), 2, &rec);
        for (int t = 0; t < 16; ++t) EXPECT_EQ(rec.index[t], 0) << "texel " << t;

        uint8_t bytes[16];
        psp_bc7_encode(px.data(), 4, 4, bytes);
        Bc7Mode6Block b;
        ASSERT_EQ(psp_bc7_unpack_mode6(bytes, &b), 0);
        for (int t = 1; t < 16; ++t) EXPECT_EQ(b.index[t], b.index[0]);

        uint32_t out[16];
        ASSERT_EQ(psp_bc7_decode(bytes, 4, 4, out), 0);
        for (int t = 0; t < 16; ++t) {
            EXPECT_EQ(out[t], c.decoded) << "texel " << t;
            for (int ch = 0; ch < 4; ++ch) EXPECT_LE(std::abs(chan(out[t], ch) - chan(c.colour, ch)), 1);
        }
    }
}

struct GradientCase {
    const char* name;
    int width, height;
    // Gives the colour at x, y. A plain function pointer is enough because the lambdas in the
    // table capture nothing.
    uint32_t (*pixel)(int x, int y);
    // Largest per-channel difference after the round trip: colours on one line
    // in RGBA space lose only endpoint rounding (a shared p-bit) and palette
    // rounding, a few steps; a wrong weight, index or endpoint costs far more.
    int max_error;
};

// The bound is 4 except for the two-colour pattern, which must be exact: 255 is 2 * 127 + 1 and 0
// is 2 * 0 + 0, so each colour is an endpoint with its own p-bit.
const GradientCase kGradients[] = {
    {"red ramp", 16, 16, [](int x, int) { return rgba(x * 17, 0, 0, 255); }, 4},
    {"grey ramp diagonal", 16, 16, [](int x, int y) { int v = (x + y) * 8; return rgba(v, v, v, 255); }, 4},
    {"alpha ramp", 16, 8, [](int x, int y) { return rgba(200, 100, 50, x * 16 + y); }, 4},
    {"colour line", 12, 12, [](int x, int y) { int t = x * 12 + y; return rgba(t, 255 - t, t / 2, 128 + t / 4); }, 4},
    // Channels moving against each other cancel in the covariance column sum;
    // such blocks must not collapse to their mean colour.
    {"red to green", 16, 4, [](int x, int) { return rgba(x * 17, 255 - x * 17, 64, 255); }, 4},
    {"blue against alpha", 4, 16, [](int, int y) { return rgba(9, 9, y * 16, 255 - y * 16); }, 4},
    {"two colours", 8, 8, [](int x, int y) { return ((x ^ y) & 1) ? rgba(255, 255, 255, 255) : rgba(0, 0, 0, 0); }, 0},
    // Colours along one line in RGBA space, as one subset can hold.
    {"odd size edge", 5, 3, [](int x, int y) { int t = x * 40 + y * 10; return rgba(t, t / 2, 255 - t, 255); }, 4},
};

TEST(Bc7Encode, GradientsRoundTripWithinTheirBounds) {
    for (const GradientCase& c : kGradients) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> px;
        // Texels are appended row by row, the order in which the encoder receives the image.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) px.push_back(c.pixel(x, y));
        const int err = max_channel_error(px, round_trip(px, c.width, c.height));
        EXPECT_LE(err, c.max_error);
    }
}

TEST(Bc7Encode, EdgeBlocksRepeatTheLastColumnAndRow) {
    // The last column (then the last row) is the only content of its block, so a
    // block padded with anything but repeats would not come back flat.
    struct PadCase {
        int width, height;
    };
    static const PadCase cases[] = {{5, 4}, {4, 5}, {5, 5}, {9, 6}};
    // All four channels are even, so a flat block of this colour can be stored exactly with p = 0.
    // That is what permits an exact comparison below.
    const uint32_t edge = rgba(10, 200, 30, 250);
    for (const PadCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::vector<uint32_t> px;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Marks the texels of blocks that are cut off by the right or bottom border. For
                // 9x6 these are column 8 and rows 4 and 5; a side that is a multiple of four marks
                // nothing.
                const bool on_edge = (x >= 4 * (c.width / 4) && c.width % 4) || (y >= 4 * (c.height / 4) && c.height % 4);
                px.push_back(on_edge ? edge : rgba(x * 20, y * 20, 255, 0));
            }
        const std::vector<uint32_t> out = round_trip(px, c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (px[y * c.width + x] == edge) {
                    // Only edge texels are compared. The others have blue 255 and can never equal
                    // the edge colour, and their blocks hold several colours that need not come
                    // back exact.
                    EXPECT_EQ(out[y * c.width + x], edge) << x << "," << y;
                }
    }
}

// Total squared RGBA error of a packed block against its texels, from the decoder.
uint32_t decoded_error(const uint8_t bytes[16], const uint32_t texels[16]) {
    uint32_t out[16];
    EXPECT_EQ(psp_bc7_decode(bytes, 4, 4, out), 0);
    // The largest possible sum is 64 * 255 * 255 = 4161600, so 32 bits are ample.
    uint32_t sum = 0;
    for (int t = 0; t < 16; ++t)
        for (int c = 0; c < 4; ++c) {
            const int d = chan(out[t], c) - chan(texels[t], c);
            sum += static_cast<uint32_t>(d * d);
        }
    return sum;
}

// Produces 300 blocks in equal shares of three kinds: pure noise, gradients with slight noise and
// gradients with strong noise. The fixed seed gives both tests that use it the same blocks.
std::vector<std::vector<uint32_t>> sample_blocks() {
    std::vector<std::vector<uint32_t>> blocks;
    Lcg rng{12345};
    for (int i = 0; i < 300; ++i) {
        std::vector<uint32_t> b(16);
        const int kind = i % 3;
        const uint32_t base = rng.next();
        for (int t = 0; t < 16; ++t) {
            if (kind == 0) {
                // One draw has only 24 bits, so a second one, shifted up, supplies the alpha byte.
                b[t] = rng.next() | rng.next() << 24; // noise
            } else {
                // A gradient with some noise, where the first fit is close but not best.
                const int step = static_cast<int>(rng.next() % 9);
                int ch[4];
                // Each channel starts from bits of base and rises at its own rate, faster for
                // later channels. The added noise spans -1 to 1 for kind 1 and -1 to 38 for kind
                // 2, and the clamp keeps the sum a valid byte for rgba.
                for (int c = 0; c < 4; ++c)
                    ch[c] = std::clamp(static_cast<int>((base >> (6 * c)) & 0x7F) + t * step * (c + 1) / 2 +
                                           static_cast<int>(rng.next() % (kind == 1 ? 3 : 40)) - 1,
                                       0, 255);
                b[t] = rgba(ch[0], ch[1], ch[2], ch[3]);
            }
        }
        blocks.push_back(b);
    }
    return blocks;
}

// Encodes each sample with 0, 1 and 2 refinement passes and compares the returned errors. More
// passes may never make a block worse.
TEST(Bc7Encode, RefinementIsKeptOnlyWhenItLowersTheError) {
    int improved = 0;
    for (const std::vector<uint32_t>& texels : sample_blocks()) {
        Bc7Mode6Block r0, r1, r2;
        const uint32_t e0 = psp_bc7_encode_block(texels.data(), 0, &r0);
        const uint32_t e1 = psp_bc7_encode_block(texels.data(), 1, &r1);
        const uint32_t e2 = psp_bc7_encode_block(texels.data(), 2, &r2);
        EXPECT_LE(e1, e0);
        EXPECT_LE(e2, e1);
        // An equal error keeps the earlier block unchanged.
        if (e1 == e0) {
            EXPECT_EQ(std::memcmp(&r1, &r0, sizeof r0), 0);
        }
        if (e2 == e1) {
            EXPECT_EQ(std::memcmp(&r2, &r1, sizeof r1), 0);
        }
        if (e1 < e0) ++improved;

        // The reported error is the one the decoder actually produces.
        uint8_t bytes[16];
        // Packing may swap the endpoints, but this leaves the colours alone, so the error measured
        // through the decoder must still equal the returned one.
        psp_bc7_pack_mode6(&r2, bytes);
        EXPECT_EQ(decoded_error(bytes, texels.data()), e2);
    }
    // Guards the test itself: if no sample improved, the comparisons above would hold even with
    // refinement that does nothing.
    EXPECT_GT(improved, 0) << "no sample exercised a successful refinement";
}

TEST(Bc7Encode, ImageEncoderStoresTwoPassBlocksWithTexelZeroBelowEight) {
    int swapped = 0;
    for (const std::vector<uint32_t>& texels : sample_blocks()) {
        Bc7Mode6Block want;
        // The block encoder with two passes serves as the reference for what the image encoder
        // should have stored, apart from the swap done in packing.
        psp_bc7_encode_block(texels.data(), 2, &want);
        uint8_t bytes[16];
        psp_bc7_encode(texels.data(), 4, 4, bytes);
        Bc7Mode6Block got;
        ASSERT_EQ(psp_bc7_unpack_mode6(bytes, &got), 0);
        EXPECT_LT(got.index[0], 8);
        const bool swap = want.index[0] >= 8;
        if (swap) ++swapped;
        // If the reference has 8 or more at texel 0, all sixteen indices must be mirrored, not
        // just the first: 12 there is stored as 3, and a 2 elsewhere becomes 13.
        for (int t = 0; t < 16; ++t) EXPECT_EQ(got.index[t], swap ? 15 - want.index[t] : want.index[t]);
        EXPECT_EQ(std::memcmp(got.e0, swap ? want.e1 : want.e0, 4), 0);
        EXPECT_EQ(got.p0, swap ? want.p1 : want.p0);
    }
    // At least one sample must have needed the swap, or the mirrored branch above would go
    // untested.
    EXPECT_GT(swapped, 0);
}

} // namespace
