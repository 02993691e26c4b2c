// The gzip and zlib front ends of the DEFLATE decoder: members and streams
// built as the packed files hold them, their header parsers and their
// failure codes.
#include "guest/files/cache/cache.h"
#include "guest_kit.h"
#include "guest/files/cache/inflate_fixture.h"

#include "zlib_encode.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

namespace fx = inflate_fixture;

constexpr uint32_t kGzip = 0xCAED8, kGzipData = 0xCB0FC, kGzipHeader = 0xCAFB0;
constexpr uint32_t kZlib = 0xCB1D8, kZlibHeader = 0xCB2C0;
constexpr uint32_t kIn = 0x08400000, kOut = 0x08800000, kSum = 0x08300000;
constexpr uint32_t kOutputs = 0x08310000; // five output words of the parsers
constexpr uint32_t kUntouched = 0xDEADBEEF;
constexpr uint32_t kBadData = 0x80000108u, kUnsupported = 0x80000004u, kNullInput = 0x80000103u;

void setup() {
    kit::setup();
    psp_recomp_register();
    fx::plant_tables();
}

std::vector<uint8_t> raw_deflate(const std::vector<uint8_t>& data) { return zlib_encode::compress(data, 9, -15); }

void append32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}

const std::vector<uint8_t>& payload() {
    static const std::vector<uint8_t> d = fx::make_data(fx::TEXT, 3000, 4);
    return d;
}

// A gzip member: the fixed header with the given flags and CM, the optional
// area exactly as given, the compressed payload, CRC32 and ISIZE.
std::vector<uint8_t> gzip_member(uint8_t flags, const std::vector<uint8_t>& optional, uint32_t crc = 0x11223344,
                                 int isize_delta = 0, uint8_t cm = 8, uint8_t id2 = 0x8B) {
    std::vector<uint8_t> m = {0x1F, id2, cm, flags, 1, 2, 3, 4, 0, 3};
    m.insert(m.end(), optional.begin(), optional.end());
    const std::vector<uint8_t> z = raw_deflate(payload());
    m.insert(m.end(), z.begin(), z.end());
    append32(m, crc);
    append32(m, (uint32_t)((int)payload().size() + isize_delta));
    return m;
}

uint32_t call_decoder(uint32_t entry, const std::vector<uint8_t>& stream, uint32_t sum_word = kSum) {
    std::vector<uint8_t> padded = stream;
    padded.insert(padded.end(), 3, 0xA5);
    kit::plant(kIn, padded.data(), padded.size());
    kit::fill(kOut, payload().size() + 64, 0xEE);
    kit::plant32(kSum, {kUntouched});
    // Junk in the frames below the caller: a local byte read before it is
    // written shows.
    kit::fill(kit::kStackTop - 128, 128, 0xEE);
    return kit::call(entry, {kOut, 0x100000, kIn, sum_word});
}

// ---- gzip ----------------------------------------------------------------

struct HeaderCase {
    const char* name;
    uint8_t flags;
    std::vector<uint8_t> optional;
    // Expected outputs as offsets from the member (-1: left 0).
    int extra, name_at, comment, data;
    int hcrc; // the halfword, -1: left 0
};

const HeaderCase k_headers[] = {
    {"no optional fields", 0x00, {}, -1, -1, -1, 10, -1},
    {"reserved and text bits ignored", 0xE1, {}, -1, -1, -1, 10, -1},
    {"a one-character name", 0x08, {'n', 0}, -1, 10, -1, 12, -1},
    // XLEN counts from the first byte of its own field: 2 bytes of data.
    {"an extra field of XLEN 4", 0x04, {4, 0, 'A', 'B'}, 10, -1, -1, 14, -1},
    {"extra, name and comment in that order", 0x1C, {6, 0, 'x', 'y', 'z', 'w', 'n', 'm', 0, 'c', 0}, 10, 16, 19, 21,
     -1},
    // With XLEN 0 the name and the comment start on the XLEN bytes themselves.
    {"all four fields, XLEN 0", 0x1E, {0, 0, 0x34, 0x12}, 10, 10, 11, 14, 0x1234},
};

class GzipHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(GzipHeader, FieldsAndDataAreWhereTheParserTakesThem) {
    const HeaderCase& c = GetParam();
    setup();
    const std::vector<uint8_t> m = gzip_member(c.flags, c.optional);
    kit::plant(kIn, m.data(), m.size());
    kit::plant32(kOutputs, {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched});
    const uint32_t o = kOutputs;
    EXPECT_EQ(kit::call(kGzipHeader, {kIn, o, o + 4, o + 8, o + 12, o + 16}), 0u);
    auto at = [](int off) { return off < 0 ? 0u : kIn + (uint32_t)off; };
    EXPECT_EQ(psp_read32(o), at(c.extra));
    EXPECT_EQ(psp_read32(o + 4), at(c.name_at));
    EXPECT_EQ(psp_read32(o + 8), at(c.comment));
    EXPECT_EQ(psp_read16(o + 12), c.hcrc < 0 ? 0u : (uint32_t)c.hcrc);
    EXPECT_EQ(psp_read16(o + 14), 0xDEADu); // only a halfword is written there
    EXPECT_EQ(psp_read32(o + 16), at(c.data));

    EXPECT_EQ(kit::call(kGzipData, {kIn}), kIn + (uint32_t)c.data);
    // The whole member decodes from there.
    EXPECT_EQ(call_decoder(kGzip, m), payload().size());
    EXPECT_EQ(kit::bytes(kOut, payload().size()), payload());
    EXPECT_EQ(psp_read32(kSum), 0x11223344u);
}

INSTANTIATE_TEST_SUITE_P(Members, GzipHeader, testing::ValuesIn(k_headers), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p) n += std::isalnum((unsigned char)*p) ? *p : '_';
    return n;
});

TEST(GzipHeader, NullMemberClearsEveryOutput) {
    setup();
    const uint32_t o = kOutputs;
    kit::plant32(o, {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched});
    EXPECT_EQ(kit::call(kGzipHeader, {0, o, o + 4, o + 8, o + 12, o + 16}), kNullInput);
    EXPECT_EQ(kit::bytes(o, 20), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAD, 0xDE, 0, 0,
                                                        0, 0}));
    EXPECT_EQ(kit::call(kGzipData, {0}), 0u);
    EXPECT_EQ(kit::call(kGzip, {kOut, 100, 0, kSum}), kBadData);
}

struct GzipFailure {
    const char* name;
    std::vector<uint8_t> member;
    uint32_t v0;
    bool output_written;
};

TEST(GzipMember, FailuresAndTheStoredChecksum) {
    const std::vector<uint8_t> bad_payload = [] {
        std::vector<uint8_t> m = gzip_member(0, {});
        m[10] = 0xFF; // BTYPE 3
        return m;
    }();
    const GzipFailure rows[] = {
        {"CM 9", gzip_member(0, {}, 0, 0, 9), kUnsupported, false},
        {"second byte 0x8C", gzip_member(0, {}, 0, 0, 8, 0x8C), kBadData, false},
        {"ISIZE one more", gzip_member(0, {}, 0, 1), kBadData, true},
        {"ISIZE one less", gzip_member(0, {}, 0, -1), kBadData, true},
        {"malformed payload", bad_payload, kBadData, false},
        {"wrong CRC32 is not checked", gzip_member(0, {}, 0xCAFEF00D), (uint32_t)payload().size(), true},
    };
    for (const GzipFailure& r : rows) {
        SCOPED_TRACE(r.name);
        setup();
        EXPECT_EQ(call_decoder(kGzip, r.member), r.v0);
        EXPECT_EQ(kit::bytes(kOut, payload().size()) == payload(), r.output_written);
        EXPECT_EQ(psp_read32(kSum), (int32_t)r.v0 < 0 ? kUntouched : 0xCAFEF00Du);
    }
}

// ---- zlib ----------------------------------------------------------------

std::vector<uint8_t> zlib_stream(uint8_t cmf, uint8_t flg, std::vector<uint8_t> dictid = {},
                                 std::vector<uint8_t> trailer = {0x12, 0x34, 0x56, 0x78}) {
    std::vector<uint8_t> s = {cmf, flg};
    s.insert(s.end(), dictid.begin(), dictid.end());
    const std::vector<uint8_t> z = raw_deflate(payload());
    s.insert(s.end(), z.begin(), z.end());
    s.insert(s.end(), trailer.begin(), trailer.end());
    return s;
}

struct ZlibCase {
    uint8_t cmf, flg;
    uint32_t v0; // 0: the payload's size
};

TEST(ZlibStream, HeaderChecks) {
    const ZlibCase rows[] = {
        {0x78, 0x9C, 0}, {0x78, 0x01, 0}, {0x78, 0xDA, 0}, {0x88, 0x98, 0}, // CINFO 8 accepted
        {0x78, 0x9D, kBadData},                                         // not a multiple of 31
        {0x78, 0xBB, kUnsupported},                                     // FDICT
        {0x79, 0x18, kUnsupported},                                     // CM 9, check passes
        {0x79, 0x00, kBadData},                                         // CM 9, check fails: the check wins
    };
    for (const ZlibCase& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << (int)r.cmf << " " << (int)r.flg);
        setup();
        const uint32_t want = r.v0 ? r.v0 : (uint32_t)payload().size();
        EXPECT_EQ(call_decoder(kZlib, zlib_stream(r.cmf, r.flg)), want);
        // The stored Adler-32 bytes as a little-endian word, only on success.
        EXPECT_EQ(psp_read32(kSum), r.v0 ? kUntouched : 0x78563412u);
        if (!r.v0) {
            EXPECT_EQ(kit::bytes(kOut, payload().size()), payload());
        }
    }
}

TEST(ZlibStream, HeaderParseWithADictionary) {
    setup();
    const std::vector<uint8_t> s = zlib_stream(0x78, 0xBB, {0xA1, 0xB2, 0xC3, 0xD4});
    kit::plant(kIn, s.data(), s.size());
    const uint32_t o = kOutputs;
    kit::plant32(o, {kUntouched, kUntouched, kUntouched});
    EXPECT_EQ(kit::call(kZlibHeader, {kIn, o, o + 1, o + 4, o + 8}), 0u);
    EXPECT_EQ(kit::bytes(o, 4), (std::vector<uint8_t>{0x78, 0xBB, 0xAD, 0xDE}));
    EXPECT_EQ(psp_read32(o + 4), 0xA1B2C3D4u);
    EXPECT_EQ(psp_read32(o + 8), kIn + 6);
    // A failed check writes nothing.
    kit::plant32(o, {kUntouched, kUntouched, kUntouched});
    kit::plant8(kIn, {0x78, 0x9D});
    EXPECT_EQ(kit::call(kZlibHeader, {kIn, o, o + 1, o + 4, o + 8}), kBadData);
    EXPECT_EQ(psp_read32(o), kUntouched);
    EXPECT_EQ(psp_read32(o + 4), kUntouched);
    EXPECT_EQ(psp_read32(o + 8), kUntouched);
}

// Without a checksum word neither front end writes one (address 0 is
// mapped here, so a stray write would show), and both keep the caller's
// registers and stack.
TEST(Containers, NoChecksumWordAndPreservedRegisters) {
    setup();
    for (int i = 0; i < 8; ++i) psp_cpu.gpr[PSP_S0 + i] = 0x2000 + i;
    const kit::Preserved before = kit::preserved();
    kit::plant32(0, {kUntouched});
    EXPECT_EQ(call_decoder(kGzip, gzip_member(0x08, {'n', 0}), 0), payload().size());
    EXPECT_TRUE(kit::preserved() == before);
    EXPECT_EQ(call_decoder(kZlib, zlib_stream(0x78, 0x9C), 0), payload().size());
    EXPECT_TRUE(kit::preserved() == before);
    EXPECT_EQ(psp_read32(0), kUntouched);
}

} // namespace
