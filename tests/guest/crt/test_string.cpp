// Memory and string routines against the host's C library: each case runs
// the guest routine on guest memory and the host routine on a copy of the
// same bytes, and the whole region (markers included) must agree.
#include "guest/register.h"
#include "guest_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Guest addresses of the routines under test. kit::call enters the guest code at one of them with
// the listed arguments and hands back v0.
constexpr uint32_t kMemcmp = 0xB485C, kMemcpy = 0xB494C, kMemmove = 0xB498C, kMemset = 0xB4C50;
constexpr uint32_t kStrcat = 0xB4C84, kStrcmp = 0xB4CE0, kStrcpy = 0xB4D14, kStrlen = 0xB4D58;
constexpr uint32_t kStrncmp = 0xB4D7C, kStrncpy = 0xB4DE0, kStrstr = 0xB4E40, kWcslen = 0xB4EA8;

constexpr uint32_t kBase = 0x08100000;
// The largest layout fills this exactly: 1023 characters and a terminator at 0, and the same again
// at 1024, end at 2048. A case that reaches further would overrun mirror.
constexpr size_t kSpan = 2048;
constexpr uint8_t kMarker = 0xA5;

// The C standard fixes only the sign of a comparison result, not its size, so both sides are
// reduced to -1, 0 or 1 before they are compared.
int sign(int v) { return (v > 0) - (v < 0); }

class CrtString : public ::testing::Test {
protected:
    // Host twin of the guest region. The helpers below plant the same bytes in both, so a
    // difference after a call comes from the routine and not from the set-up.
    std::vector<uint8_t> mirror;

    void SetUp() override {
        kit::setup();
        psp_recomp_register();
        reset();
    }

    // The region in both places: markers, then texts at their offsets.
    void reset() {
        mirror.assign(kSpan, kMarker);
        // Breaks up the even marker fill, so that a block shifted by a few bytes does not match by
        // luck: offset 7 holds 91, offset 21 holds 273 & 0xFF = 17.
        for (size_t i = 0; i < kSpan; i += 7) mirror[i] = (uint8_t)(i * 13);
        kit::plant(kBase, mirror.data(), kSpan);
    }
    void put(uint32_t offset, const std::string& text) {
        // size() + 1 takes the terminator along; the host string functions need it to stop inside
        // mirror.
        std::memcpy(mirror.data() + offset, text.c_str(), text.size() + 1);
        kit::plant_str(kBase + offset, text);
    }
    // No terminator is added, so a case that relies on an ending 0 must carry it in its bytes.
    void put_bytes(uint32_t offset, const std::vector<uint8_t>& b) {
        std::memcpy(mirror.data() + offset, b.data(), b.size());
        kit::plant(kBase + offset, b.data(), b.size());
    }
    char* at(uint32_t offset) { return (char*)mirror.data() + offset; }
    static uint32_t addr(uint32_t offset) { return kBase + offset; }
    void expect_same_region() { EXPECT_EQ(kit::bytes(kBase, kSpan), mirror); }
};

TEST_F(CrtString, CopiesMatchHostAtAnyAlignmentAndSize) {
    struct Copy { uint32_t dst, src, n; };
    // The pairs mix alignments, for example 1 and 1030 are 1 and 2 modulo 4. Destinations end by
    // 551 and sources start at 1024, so no pair overlaps, which the host memcpy requires.
    static const Copy copies[] = {{0, 1024, 0},   {1, 1030, 14},  {3, 1025, 24},  {512, 1027, 36},
                                  {513, 1100, 38}, {2, 1200, 44},   {100, 1101, 124}, {7, 1300, 161},
                                  {256, 1024, 1}};
    for (const Copy& c : copies) {
        SCOPED_TRACE(c.n);
        reset();
        // 7 is odd, so the values repeat only after 256 bytes; the longest copy is 161, and a byte
        // taken from the wrong place is therefore always a different value.
        for (uint32_t i = 0; i < c.n; ++i) put_bytes(c.src + i, {(uint8_t)(i * 7 + 1)});
        const uint32_t v0 = kit::call(kMemcpy, {addr(c.dst), addr(c.src), c.n});
        std::memcpy(at(c.dst), at(c.src), c.n);
        EXPECT_EQ(v0, addr(c.dst));
        expect_same_region();
    }
}

TEST_F(CrtString, MemmoveHandlesOverlapInBothDirections) {
    struct Move { uint32_t dst, src, n; };
    // With the destination below the source the copy must run upwards, with it above, downwards:
    // for 108 <- 100 an upward copy would repeat the first 8 bytes through the block. Equal
    // addresses, separate blocks and a count of 0 are covered too.
    static const Move moves[] = {
        {100, 108, 200}, // 8 bytes down in place, as the file manager moves its queue
        {108, 100, 200}, // up over itself
        {100, 101, 50},  {101, 100, 50}, {100, 100, 64}, {300, 100, 100}, {100, 300, 100}, {50, 60, 0},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(std::to_string(m.dst) + " <- " + std::to_string(m.src));
        reset();
        // Fills offsets 50 to 469, which covers both ends of each move. The byte at an offset is
        // the offset minus 49, modulo 256, so offset 100 holds 51 and holds 59 after the move from
        // 108.
        for (uint32_t i = 0; i < 420; ++i) put_bytes(50 + i, {(uint8_t)(i + 1)});
        const uint32_t v0 = kit::call(kMemmove, {addr(m.dst), addr(m.src), m.n});
        std::memmove(at(m.dst), at(m.src), m.n);
        EXPECT_EQ(v0, addr(m.dst));
        expect_same_region();
    }
}

TEST_F(CrtString, MemsetFillsWithTheLowByte) {
    struct Set { uint32_t dst, value, n; };
    // Values wider than a byte show the cut: 0x1234 must fill with 0x34 and 0xFFFFFF41 with 0x41.
    // A count of 0 must leave the region as it was.
    static const Set sets[] = {{36, 0, 840}, {1, 0x1234, 3}, {5, 0xFF, 36}, {9, 0x80, 0}, {0, 0xFFFFFF41, 17}};
    for (const Set& s : sets) {
        reset();
        const uint32_t v0 = kit::call(kMemset, {addr(s.dst), s.value, s.n});
        std::memset(at(s.dst), (int)(s.value & 0xFF), s.n);
        EXPECT_EQ(v0, addr(s.dst));
        expect_same_region();
    }
}

TEST_F(CrtString, StringCopiesMatchHost) {
    struct Text { uint32_t routine; std::string dst, src; };
    // Copying "ab" over "longer text here" must leave "ger text here" standing behind the new
    // terminator. The 1023-character append ends at offset 1023, directly below the source at
    // 1024.
    const Text texts[] = {
        {kStrcpy, "", "hello"},         {kStrcpy, "longer text here", "ab"},
        {kStrcpy, "x", ""},             {kStrcat, "", "SCRIPT/FILE.BIN"},
        {kStrcat, "data/", "name.ext"}, {kStrcat, "abc", ""},
        {kStrcat, "", std::string(1023, 'n')},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.src);
        reset();
        // The old destination text matters to both routines: strcat looks for its end, and for
        // strcpy it shows bytes written past the new terminator.
        put(0, t.dst);
        put(1024, t.src);
        const uint32_t v0 = kit::call(t.routine, {addr(0), addr(1024)});
        if (t.routine == kStrcpy) std::strcpy(at(0), t.src.c_str());
        else std::strcat(at(0), t.src.c_str());
        EXPECT_EQ(v0, addr(0));
        expect_same_region();
    }
}

TEST_F(CrtString, StrncpyPadsToTheCountAndReturnsTheDestination) {
    struct Bounded { std::string src; uint32_t n; };
    // "abc" with 12 gives 9 zeros of padding, "exactly" with 7 gives no terminator and with 8
    // gives one. A count of 0 writes nothing.
    const Bounded cases[] = {{"abc", 12},   {"abcdefghijklmnopqrstuvwxyz", 13}, {"exactly", 7},
                             {"exactly", 8}, {"", 20},  {"unused", 0}, {std::string(200, 'q'), 127},
                             {"short", 128}, {std::string(1000, 'z'), 1023}};
    for (const Bounded& b : cases) {
        SCOPED_TRACE(b.n);
        reset();
        // The cut keeps the source in the region: 1100 + 900 + 1 = 2001, while 1000 characters
        // would end at 2101. With count 1023 it leaves 123 zeros to pad, up to offset 1026, still
        // below the source.
        const std::string src = b.src.substr(0, 900);
        put(1100, src);
        const uint32_t v0 = kit::call(kStrncpy, {addr(3), addr(1100), b.n});
        std::strncpy(at(3), src.c_str(), b.n);
        EXPECT_EQ(v0, addr(3));
        expect_same_region();
    }
}

TEST_F(CrtString, ComparisonsAgreeWithHostInSign) {
    struct Cmp { uint32_t routine; std::vector<uint8_t> a, b; uint32_t n; };
    // 0x80 against 0x7F must come out positive; compared as signed bytes it would be negative. The
    // strncmp case with a 0 before 'x' and 'y' must be equal, since the comparison ends at the 0
    // although n is 3.
    const Cmp cmps[] = {
        {kMemcmp, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, 6},
        {kMemcmp, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 7}, 6},
        {kMemcmp, {0, 0, 9}, {0, 0, 8}, 3},
        {kMemcmp, {0x80}, {0x7F}, 1},
        {kMemcmp, {0, 1, 2}, {0, 1, 3}, 2}, // differs only past n
        {kMemcmp, {5}, {6}, 0},
        {kStrcmp, {'a', 'b', 0}, {'a', 'b', 0}, 0},
        {kStrcmp, {'a', 'b', 0}, {'a', 'B', 0}, 0},
        {kStrcmp, {'a', 0}, {'a', 'b', 0}, 0},
        {kStrcmp, {0x82, 0xA0, 0}, {0x82, 0x9F, 0}, 0}, // Shift_JIS bytes compare unsigned
        {kStrcmp, {'L', 0, 'x', 0}, {'L', 0, 'y', 0}, 0}, // 16-bit text as bytes: the first 0 ends it
        {kStrncmp, {'a', 'b', 'c', 0}, {'a', 'b', 'd', 0}, 2},
        {kStrncmp, {'a', 'b', 'c', 0}, {'a', 'b', 'd', 0}, 3},
        {kStrncmp, {'a', 0, 'x'}, {'a', 0, 'y'}, 3},
        {kStrncmp, {'a'}, {'b'}, 0},
    };
    for (const Cmp& c : cmps) {
        reset();
        put_bytes(0, c.a);
        put_bytes(600, c.b);
        const int32_t v0 = (int32_t)kit::call(c.routine, {addr(0), addr(600), c.n});
        int expected = 0;
        if (c.routine == kMemcmp) expected = std::memcmp(at(0), at(600), c.n);
        else if (c.routine == kStrcmp) expected = std::strcmp(at(0), at(600));
        else expected = std::strncmp(at(0), at(600), c.n);
        EXPECT_EQ(sign(v0), sign(expected)) << std::hex << c.routine << " case " << (&c - cmps);
    }
}

TEST_F(CrtString, LengthsAndSearch) {
    const std::string lengths[] = {"", "a", "0123456789", std::string(1023, 'x')};
    // No reset is needed between lengths: each text brings its own terminator, and what an earlier
    // one left lies behind it.
    for (const std::string& s : lengths) {
        put(0, s);
        EXPECT_EQ(kit::call(kStrlen, {addr(0)}), (uint32_t)s.size());
    }
    // 0x00FF followed by 0x0100 lies in memory as FF 00 00 01. A scan for two zero bytes that
    // ignored the 2-byte steps would end there, instead of counting 4 units.
    const std::u16string units[] = {u"", u"A", u"\u540D\u524D\u00FF\u0100", std::u16string(300, u'\u3042')};
    for (const std::u16string& w : units) {
        for (size_t k = 0; k <= w.size(); ++k) psp_write16(addr(2 * (uint32_t)k), k < w.size() ? w[k] : 0);
        EXPECT_EQ(kit::call(kWcslen, {addr(0)}), (uint32_t)w.size());
    }
    struct Find { std::string hay, needle; };
    // "aab" in "aaab" is found at 1 only if the search goes back after a partial match. An empty
    // needle matches at the start, even though the text has other characters.
    const Find finds[] = {{"SELECT_MUSIC", "MUSIC"}, {"abc", ""},    {"", "a"},      {"aaab", "aab"},
                          {"abcabd", "abd"},         {"abc", "abcd"}, {"abc", "x"}, {"xx_yy", "_"}};
    for (const Find& f : finds) {
        SCOPED_TRACE(f.hay + " / " + f.needle);
        reset();
        put(0, f.hay);
        put(700, f.needle);
        const uint32_t v0 = kit::call(kStrstr, {addr(0), addr(700)});
        const char* found = std::strstr(at(0), at(700));
        // The host pointer is turned into an offset and then into a guest address, as the two
        // memories have different bases; no match is 0 on the guest side.
        EXPECT_EQ(v0, found ? addr((uint32_t)(found - at(0))) : 0u);
    }
}

TEST_F(CrtString, DestinationAtAddressZeroIsNotWritten) {
    // The markers are planted once for all six routines, so a stray write by one would also fail
    // the checks of those after it.
    kit::fill(0, 64, kMarker);
    put(0, "source");
    struct Write { uint32_t routine; uint32_t a1, a2; };
    const Write writes[] = {{kMemset, 0, 16},      {kMemcpy, addr(0), 16}, {kMemmove, addr(0), 16},
                            {kStrcpy, addr(0), 0}, {kStrcat, addr(0), 0},  {kStrncpy, addr(0), 16}};
    for (const Write& w : writes) {
        EXPECT_EQ(kit::call(w.routine, {0, w.a1, w.a2}), 0u);
        EXPECT_EQ(kit::bytes(0, 64), std::vector<uint8_t>(64, kMarker)) << std::hex << w.routine;
    }
}

} // namespace
