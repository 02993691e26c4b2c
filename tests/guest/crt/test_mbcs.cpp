// Shift_JIS text and its 16-bit form: counts, both conversions, round trips
// over the full-width and kana ranges the callers fold on, the size limits
// and bad input.
#include "guest/crt/crt.h"
#include "guest/register.h"
#include "guest_kit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kSrc = 0x08A00000;
constexpr uint32_t kDst = 0x08A10000;
constexpr uint8_t kMark = 0xEE;

class CrtMbcs : public ::testing::Test {
protected:
    void SetUp() override {
        kit::setup();
        const GuestTable t = guest_crt_table();
        kit::expect_table_resolves(t.rows, t.count);
    }
    int32_t count(const std::string& sjis) {
        kit::plant_str(kSrc, sjis);
        return (int32_t)kit::call(0xC6698, {kSrc});
    }
    // Multibyte -> 16-bit into `size` bytes; returns v0.
    int32_t to_units(const std::string& sjis, uint32_t size) {
        kit::plant_str(kSrc, sjis);
        kit::fill(kDst, 64 + size, kMark);
        return (int32_t)kit::call(0xC6168, {kDst, size, kSrc});
    }
    // 16-bit (ending with a 0 unit here) -> multibyte into `size` bytes.
    int32_t to_sjis(std::vector<uint16_t> units, uint32_t size) {
        units.push_back(0);
        for (size_t i = 0; i < units.size(); ++i) kit::plant16(kSrc + 2 * (uint32_t)i, {units[i]});
        kit::fill(kDst, 64 + size, kMark);
        return (int32_t)kit::call(0xC6260, {kDst, size, kSrc});
    }
    std::vector<uint16_t> units_at(uint32_t address, size_t n) {
        std::vector<uint16_t> out;
        for (size_t i = 0; i < n; ++i) out.push_back((uint16_t)psp_read16(address + 2 * (uint32_t)i));
        return out;
    }
};

TEST_F(CrtMbcs, InstallStoresBothTableAddresses) {
    kit::plant32(0xFA950, {0x11111111, 0, 0, 0x22222222});
    kit::call(0xC642C, {0x0014A000, 0x0014B000});
    EXPECT_EQ(psp_read32(0xFA954), 0x0014A000u);
    EXPECT_EQ(psp_read32(0xFA958), 0x0014B000u);
    EXPECT_EQ(psp_read32(0xFA950), 0x11111111u);
    EXPECT_EQ(psp_read32(0xFA95C), 0x22222222u);
}

struct RoundTrip {
    const char* name;
    std::string sjis;
    std::vector<uint16_t> units;
};

const RoundTrip kRoundTrips[] = {
    {"ascii", "<CN0 az~", {'<', 'C', 'N', '0', ' ', 'a', 'z', '~'}},
    {"empty", "", {}},
    {"full-width digits and letters", "\x82\x4F\x82\x58\x82\x60\x82\x79\x82\x81\x82\x9A",
     {0xFF10, 0xFF19, 0xFF21, 0xFF3A, 0xFF41, 0xFF5A}},
    {"hiragana", "\x82\x9F\x82\xA0\x82\xF1", {0x3041, 0x3042, 0x3093}},
    {"katakana", "\x83\x40\x83\x7E\x83\x80\x83\x96", {0x30A1, 0x30DF, 0x30E0, 0x30F6}},
    {"half-width kana", "\xB1\xDF", {0xFF71, 0xFF9F}},
    {"kanji and ideographic space", "\x88\x9F\x8A\xBF\x8E\x9A\x81\x40", {0x4E9C, 0x6F22, 0x5B57, 0x3000}},
    {"mixed", "A\x82\xA0" "1\xB1", {'A', 0x3042, '1', 0xFF71}},
};

TEST_F(CrtMbcs, RoundTripsCountAndConvertBothWays) {
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(c.name);
        const uint32_t n = (uint32_t)c.units.size();
        EXPECT_EQ(count(c.sjis), (int32_t)n);

        // The callers' own sizing: 2(n+1) bytes, so the 0 unit fits.
        EXPECT_EQ(to_units(c.sjis, 2 * (n + 1)), (int32_t)n);
        std::vector<uint16_t> want = c.units;
        want.push_back(0);
        EXPECT_EQ(units_at(kDst, n + 1), want);
        EXPECT_EQ(psp_read8(kDst + 2 * (n + 1)), kMark);

        EXPECT_EQ(to_sjis(c.units, 256), (int32_t)c.sjis.size());
        EXPECT_EQ(kit::str(kDst), c.sjis);
        EXPECT_EQ(psp_read8(kDst + (uint32_t)c.sjis.size()), 0u);
        EXPECT_EQ(psp_read8(kDst + (uint32_t)c.sjis.size() + 1), kMark);
    }
}

// Every code of the ranges the keyboard's fold depends on comes out as the
// real two-byte code and back.
TEST_F(CrtMbcs, FullWidthAndKanaRangesMapToTheirShiftJisCodes) {
    struct Range {
        uint16_t first, last, code;
        bool skip_7f;
    };
    static const Range ranges[] = {
        {0xFF10, 0xFF19, 0x824F, false}, {0xFF21, 0xFF3A, 0x8260, false}, {0xFF41, 0xFF5A, 0x8281, false},
        {0x3041, 0x3093, 0x829F, false}, {0x30A1, 0x30F6, 0x8340, true},
    };
    for (const Range& r : ranges) {
        for (uint32_t u = r.first; u <= r.last; ++u) {
            uint32_t code = r.code + (u - r.first);
            if (r.skip_7f && (code & 0xFF) >= 0x7F) ++code;
            ASSERT_EQ(to_sjis({(uint16_t)u}, 8), 2) << std::hex << u;
            EXPECT_EQ(kit::bytes(kDst, 3), (std::vector<uint8_t>{(uint8_t)(code >> 8), (uint8_t)code, 0}))
                << std::hex << u;
            const std::string sjis{(char)(code >> 8), (char)code};
            ASSERT_EQ(to_units(sjis, 4), 1) << std::hex << u;
            EXPECT_EQ(psp_read16(kDst), u);
        }
    }
}

TEST_F(CrtMbcs, SixteenBitToMultibyteAlwaysEndsWithNulInsideTheSize) {
    const std::vector<uint16_t> text = {0xFF21, 0xFF22, 'C'}; // 2 + 2 + 1 bytes
    struct Case {
        uint32_t size;
        int32_t v0;
        std::vector<uint8_t> bytes; // then the marker
    };
    static const Case cases[] = {
        {1, 0, {0}},
        {2, 0, {0}},                               // no room for half a character
        {4, 2, {0x82, 0x60, 0}},
        {5, 4, {0x82, 0x60, 0x82, 0x61, 0}},
        {6, 5, {0x82, 0x60, 0x82, 0x61, 'C', 0}},
        {256, 5, {0x82, 0x60, 0x82, 0x61, 'C', 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(to_sjis(text, c.size), c.v0);
        std::vector<uint8_t> want = c.bytes;
        want.push_back(kMark);
        EXPECT_EQ(kit::bytes(kDst, want.size()), want);
    }
}

TEST_F(CrtMbcs, MultibyteToSixteenBitStopsAtTheSize) {
    // Room for two units: both written, no 0 unit, nothing past them.
    EXPECT_EQ(to_units("A\x82\xA0Z", 4), 2);
    EXPECT_EQ(units_at(kDst, 2), (std::vector<uint16_t>{'A', 0x3042}));
    EXPECT_EQ(kit::bytes(kDst + 4, 2), (std::vector<uint8_t>{kMark, kMark}));
    // An odd size holds whole units only.
    EXPECT_EQ(to_units("AB", 3), 1);
    EXPECT_EQ(kit::bytes(kDst, 3), (std::vector<uint8_t>{'A', 0, kMark}));
    EXPECT_EQ(to_units("AB", 0), 0);
    EXPECT_EQ(psp_read8(kDst), kMark);
}

TEST_F(CrtMbcs, BadInputGivesMinusOne) {
    static const char* const bad[] = {
        "\x82",          // lead byte, then the end
        "A\x82",         // the same after a good character
        "\x82\x20",      // trail byte out of range
        "\x80",          // not a lead byte
        "\xA0",
        "\xFD\x40",
    };
    for (const char* s : bad) {
        SCOPED_TRACE(testing::PrintToString(std::string(s)));
        EXPECT_EQ(count(s), -1);
        EXPECT_EQ(to_units(s, 64), -1);
    }
    // The valid prefix is still converted.
    EXPECT_EQ(to_units("AB\x82", 64), -1);
    EXPECT_EQ(units_at(kDst, 2), (std::vector<uint16_t>{'A', 'B'}));

    // Units without a CP932 form, and lone surrogates: the prefix, then NUL.
    static const uint16_t unmappable[] = {0x00E9, 0xD800, 0xDC00, 0x20AC};
    for (uint16_t u : unmappable) {
        SCOPED_TRACE(u);
        EXPECT_EQ(to_sjis({'O', 'K', u, 'X'}, 64), -1);
        EXPECT_EQ(kit::bytes(kDst, 4), (std::vector<uint8_t>{'O', 'K', 0, kMark}));
    }
}

TEST_F(CrtMbcs, TextWithoutAnEndWithinTheLimitIsBadInput) {
    kit::fill(kSrc, 8192, 'A');
    EXPECT_EQ((int32_t)kit::call(0xC6698, {kSrc}), -1);
    for (uint32_t i = 0; i < 4096; ++i) kit::plant16(kSrc + 2 * i, {'B'});
    kit::fill(kDst, 16, kMark);
    EXPECT_EQ((int32_t)kit::call(0xC6260, {kDst, 16, kSrc}), -1);
    EXPECT_EQ(psp_read8(kDst), 0u);
}

} // namespace
