// printf, snprintf, sprintf and the 16-bit sprintf against the host's
// snprintf, with the values laid out in registers and on the guest stack as
// the game's callers pass them.
#include "guest/register.h"
#include "guest_kit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPrintf = 0xB3DD4, kSnprintf = 0xB3E34, kSprintf = 0xB3F44, kWide = 0xB40D4;
constexpr uint32_t kNidStdout = 0xA6BAB2E9, kNidWrite = 0x42EC03AC;

constexpr uint32_t kFmt = 0x08100000;
constexpr uint32_t kStrings = 0x08110000;
constexpr uint32_t kOut = 0x08200000;
constexpr uint32_t kOutSpan = 0x1000;
constexpr uint32_t kSp = kit::kStackTop - 0x200;
constexpr uint8_t kMarker = 0xA5;

// One value as the guest receives it: a word, or the address of a string
// the test plants (8-bit or 16-bit).
struct Arg {
    enum Kind { word, text, wide } kind = word;
    uint32_t value = 0;
    std::string s;
    std::u16string w;
    Arg(int v) : value((uint32_t)v) {}
    Arg(unsigned v) : value(v) {}
    Arg(long v) : value((uint32_t)v) {}
    Arg(unsigned long v) : value((uint32_t)v) {}
    Arg(const void* p) : value((uint32_t)(uintptr_t)p) {}
    Arg(const char* p) : kind(p ? text : word), s(p ? p : "") {}
    Arg(const char16_t* p) : kind(wide), w(p) {}
};

// Kept out of the compiler's sight, so the host call takes it as any pointer.
__attribute__((noinline)) const char* null_text() { return nullptr; }
const void* ptr(uintptr_t v) { return (const void*)v; }

struct Case {
    const char* fmt;
    std::vector<Arg> args;
    std::function<int(char*, size_t)> host;
};

#define CASE(fmt, ...) \
    Case{fmt, {__VA_ARGS__}, [](char* b, size_t n) { return std::snprintf(b, n, fmt, __VA_ARGS__); }}

// Flags the compiler calls undefined for some conversions (0 with %s, %p
// with flags) are part of what is compared.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        Case{"plain text, no conversions", {}, [](char* b, size_t n) {
                 return std::snprintf(b, n, "plain text, no conversions");
             }},
        Case{"100%% sure", {}, [](char* b, size_t n) { return std::snprintf(b, n, "100%% sure"); }},
        CASE("%d|%i|%u", 42, -42, 42u),
        CASE("%d %d %d", 0, INT_MIN, INT_MAX),
        CASE("%u %u %i", 0xFFFFFFFFu, 0u, -1),
        CASE("%x %X %#x %#X %#x", 0xDEADBEEFu, 0xDEADBEEFu, 255u, 255u, 0u),
        CASE("%o %#o %#o %#.0o %.0o %#5o", 8u, 8u, 0u, 0u, 0u, 7u),
        CASE("[%5d][%-5d][%05d][%+d][% d][%+05d][%-+5d][% 05d]", 42, 42, 42, 42, 42, -42, 7, 3),
        CASE("[%.3d][%8.3d][%-8.3d][%08.3d][%.0d][%5.0d][%.0x]", 7, -7, 7, 7, 0, 0, 0u),
        CASE("[%#08x][%-#8X][%#.4x][%08X]", 0xABu, 0xABu, 0xABu, 0xABu),
        CASE("[%c][%3c][%-3c][%c]", 'A', 'b', 'c', 0x141),
        CASE("[%s][%8s][%-8s][%.2s][%8.3s][%05s][%.0s]", "hello", "hi", "hi", "hello", "hello", "ab", "x"),
        CASE("[%s][%.3s][%8s][%-7s]", null_text(), null_text(), null_text(), null_text()),
        CASE("[%p][%p][%10p][%-10p][%08p][%.6p][%+p]", ptr(0x1234), ptr(0), ptr(0xABC), ptr(0xABC),
             ptr(0xABC), ptr(0xABC), ptr(0x10)),
        CASE("[%8p][%-8p][%.2p]", ptr(0), ptr(0), ptr(0)),
        CASE("[%hd][%hu][%hx][%hd][%hX]", 0x1FFFD, 0x12345678, 0x12345678, 0x8000, 0xBEEF),
        CASE("[%ld][%lu][%lx][%li]", -5L, 5UL, 0xABCDUL, 123L),
        CASE("[%*d][%-*d][%*d][%.*d][%.*d][%*.*u]", 5, 42, 5, 42, -5, 42, 3, 7, -1, 7, 6, 4, 9u),
        CASE("%s=%u (%s)", "name", 343864u, ""),
        // more values than registers: the rest come from the caller's stack
        CASE("%d %d %d %d %d %d %d %d %d %d %s %x", 1, 2, 3, 4, 5, 6, 7, 8, 9, -10, "end", 0xCAFEu),
    };
    return all;
}
#pragma GCC diagnostic pop

// How a form receives its values: the slot of its first value (a0-a3 are
// slots 0-3, t0-t3 slots 4-7, slot 8 is sp+0).
void lay_out(uint32_t first_slot, const std::vector<Arg>& args) {
    static const int regs[8] = {PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1, PSP_T2, PSP_T3};
    uint32_t strings = kStrings;
    psp_cpu.gpr[PSP_SP] = kSp;
    for (size_t i = 0; i < args.size(); ++i) {
        const Arg& a = args[i];
        uint32_t v = a.value;
        if (a.kind == Arg::text) {
            kit::plant_str(strings, a.s);
            v = strings;
            strings += 0x100;
        } else if (a.kind == Arg::wide) {
            for (size_t k = 0; k <= a.w.size(); ++k)
                psp_write16(strings + 2 * (uint32_t)k, k < a.w.size() ? a.w[k] : 0);
            v = strings;
            strings += 0x200;
        }
        const uint32_t slot = first_slot + (uint32_t)i;
        if (slot < 8) psp_cpu.gpr[regs[slot]] = v;
        else psp_write32(kSp + 4 * (slot - 8), v);
    }
}

class CrtFormat : public ::testing::Test {
protected:
    void SetUp() override {
        kit::setup();
        psp_recomp_register();
        kit::fill(kOut, kOutSpan, kMarker);
    }

    // The host's output for a buffer of `size` bytes and its result.
    static std::string host(const Case& c, size_t size, int* result) {
        std::vector<char> b(size ? size : 1, 0);
        *result = c.host(size ? b.data() : nullptr, size);
        return std::string(b.data());
    }

    // Units the 16-bit form wrote, up to its 0 unit.
    static std::u16string wide_out() {
        std::u16string s;
        for (uint32_t a = kOut; a < kOut + kOutSpan; a += 2) {
            const char16_t u = (char16_t)psp_read16(a);
            if (!u) break;
            s += u;
        }
        return s;
    }
};

TEST_F(CrtFormat, SprintfMatchesHost) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.fmt);
        int expected_len = 0;
        const std::string expected = host(c, 1024, &expected_len);
        kit::fill(kOut, kOutSpan, kMarker);
        kit::plant_str(kFmt, c.fmt);
        lay_out(2, c.args);
        const uint32_t v0 = kit::call(kSprintf, {kOut, kFmt});
        EXPECT_EQ(kit::str(kOut), expected);
        EXPECT_EQ(psp_read8(kOut + (uint32_t)expected.size()), 0u);
        EXPECT_EQ(psp_read8(kOut + (uint32_t)expected.size() + 1), kMarker);
        EXPECT_EQ(v0, (uint32_t)expected_len);
    }
}

// A conversion letter the library does not know stays in the text as
// written, and so does a '%' that ends the format: the output ends with
// it, and nothing past the format's NUL is read.
TEST_F(CrtFormat, UnknownConversionsStayAsWritten) {
    struct Row {
        const char* fmt;
        const char* want;
    };
    for (const Row& row : {Row{"a%yb", "a%yb"}, Row{"ab%", "ab%"}, Row{"%", "%"}}) {
        SCOPED_TRACE(row.fmt);
        kit::fill(kOut, kOutSpan, kMarker);
        kit::fill(kFmt, 64, 'z');
        kit::plant_str(kFmt, row.fmt);
        const uint32_t v0 = kit::call(kSprintf, {kOut, kFmt});
        EXPECT_EQ(kit::str(kOut), row.want);
        EXPECT_EQ(psp_read8(kOut + (uint32_t)std::strlen(row.want) + 1), kMarker);
        EXPECT_EQ(v0, (uint32_t)std::strlen(row.want));
    }
}

TEST_F(CrtFormat, SnprintfMatchesHostForEverySize) {
    static const uint32_t sizes[] = {0, 1, 2, 7, 16, 1024};
    for (const Case& c : cases())
        for (uint32_t size : sizes) {
            SCOPED_TRACE(std::string(c.fmt) + " size " + std::to_string(size));
            int expected_len = 0;
            const std::string expected = host(c, size, &expected_len);
            kit::fill(kOut, kOutSpan, kMarker);
            kit::plant_str(kFmt, c.fmt);
            // the format sits in a2, so the first value is a3
            lay_out(3, c.args);
            const uint32_t v0 = kit::call(kSnprintf, {kOut, size, kFmt});
            EXPECT_EQ(v0, (uint32_t)expected_len);
            if (size == 0) {
                EXPECT_EQ(psp_read8(kOut), kMarker);
                continue;
            }
            EXPECT_EQ(kit::str(kOut), expected);
            EXPECT_EQ(psp_read8(kOut + (uint32_t)expected.size() + 1), kMarker);
        }
}

TEST_F(CrtFormat, SnprintfCutsToOneLessThanItsSize) {
    struct Cut { uint32_t size; uint32_t text; };
    static const Cut cuts[] = {{32, 40}, {512, 600}, {240, 239}, {256, 256}};
    for (const Cut& k : cuts) {
        SCOPED_TRACE(k.size);
        std::string text;
        for (uint32_t i = 0; i < k.text; ++i) text += (char)('a' + i % 26);
        kit::fill(kOut, kOutSpan, kMarker);
        kit::plant_str(kFmt, "%s");
        kit::plant_str(kStrings, text);
        const uint32_t v0 = kit::call(kSnprintf, {kOut, k.size, kFmt, kStrings});
        const size_t kept = std::min<size_t>(k.text, k.size - 1);
        EXPECT_EQ(kit::str(kOut), text.substr(0, kept));
        EXPECT_EQ(psp_read8(kOut + (uint32_t)kept), 0u);
        EXPECT_EQ(psp_read8(kOut + k.size), kMarker);
        EXPECT_EQ(v0, k.text);
    }
}

// The firmware's standard output: every byte written to it lands in *out.
kit::Fake& fake_stdout(std::string* out) {
    kit::fake_nid(kNidStdout, 1);
    return kit::fake_nid(kNidWrite, 0, [out] {
        const uint32_t buf = psp_cpu.gpr[PSP_A1], n = psp_cpu.gpr[PSP_A2];
        for (uint32_t i = 0; i < n; ++i) *out += (char)psp_read8(buf + i);
        psp_cpu.gpr[PSP_V0] = n;
    });
}

TEST_F(CrtFormat, PrintfWritesToTheStandardOutputDescriptor) {
    std::string written;
    kit::Fake& write = fake_stdout(&written);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.fmt);
        int len = 0;
        const std::string expected = host(c, 1024, &len);
        written.clear();
        write.calls.clear();
        kit::plant_str(kFmt, c.fmt);
        lay_out(1, c.args);
        psp_cpu.gpr[PSP_RA] = 0;
        psp_cpu.gpr[PSP_A0] = kFmt;
        const kit::Preserved before = kit::preserved();
        kit::call(kPrintf);
        EXPECT_EQ(written, expected);
        EXPECT_TRUE(kit::preserved() == before);
        for (const kit::FakeCall& call : write.calls) EXPECT_EQ(call.args[0], 1u);
    }
}

TEST_F(CrtFormat, PrintfOfAnyLengthReachesTheDescriptorWhole) {
    std::string written;
    kit::Fake& write = fake_stdout(&written);
    kit::plant_str(kFmt, "<%-700d>%s");
    kit::plant_str(kStrings, "tail");
    // The chunk fills up to the caller's stack pointer and not past it.
    const kit::Untouched caller(kit::kStackTop, 16, {}, 0);
    kit::call(kPrintf, {kFmt, 343864, kStrings});
    EXPECT_TRUE(caller.only({}));
    char expected[1024];
    std::snprintf(expected, sizeof expected, "<%-700d>%s", 343864, "tail");
    EXPECT_EQ(written, expected);
    EXPECT_GE(write.calls.size(), 3u);
    // the chunks live below the caller's stack, never in it
    for (const kit::FakeCall& call : write.calls) EXPECT_LT(call.args[1], kit::kStackTop);
}

TEST_F(CrtFormat, WideSprintfFormatsEveryConversionAsSixteenBitUnits) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.fmt);
        int len = 0;
        const std::string narrow = host(c, 1024, &len);
        std::vector<Arg> args = c.args;
        std::u16string fmt;
        for (const char* p = c.fmt; *p; ++p) fmt += (char16_t)(uint8_t)*p;
        for (Arg& a : args)
            if (a.kind == Arg::text) {
                a.kind = Arg::wide;
                a.w.assign(a.s.begin(), a.s.end());
            } else if (a.value == 0x141) {
                a.value = 0x41; // %c keeps 16 bits here; the narrow case keeps 8
            }
        for (size_t k = 0; k <= fmt.size(); ++k)
            psp_write16(kFmt + 2 * (uint32_t)k, k < fmt.size() ? fmt[k] : 0);
        kit::fill(kOut, kOutSpan, kMarker);
        lay_out(2, args);
        const uint32_t v0 = kit::call(kWide, {kOut, kFmt});
        EXPECT_EQ(wide_out(), std::u16string(narrow.begin(), narrow.end()));
        EXPECT_EQ(psp_read8(kOut + 2 * (uint32_t)narrow.size() + 2), kMarker);
        EXPECT_EQ(v0, (uint32_t)len);
    }
}

TEST_F(CrtFormat, WideSprintfTakesSixteenBitStrings) {
    struct WideCase {
        const char16_t* fmt;
        std::vector<Arg> args;
        const char16_t* expected;
    };
    const WideCase wide_cases[] = {
        {u"%s: %d\u70B9", {u"\u540D\u524D", 5}, u"\u540D\u524D: 5\u70B9"},
        {u"[%5s][%-4s][%.1s]", {u"\u3042\u3044", u"\u3042\u3044", u"\u3042\u3044"},
         u"[   \u3042\u3044][\u3042\u3044  ][\u3042]"},
        {u"%c%c|%3c", {0x3042, 0x41, 0xFF01}, u"\u3042A|  \uFF01"},
        // a unit whose low byte is '%' is text, not a conversion
        {u"\u2525%d\u2564", {3}, u"\u25253\u2564"},
        {u"%d/%d %s (%u)", {1, 2, u"\u66F2", 99u}, u"1/2 \u66F2 (99)"},
    };
    for (const WideCase& c : wide_cases) {
        const std::u16string fmt = c.fmt;
        for (size_t k = 0; k <= fmt.size(); ++k)
            psp_write16(kFmt + 2 * (uint32_t)k, k < fmt.size() ? fmt[k] : 0);
        kit::fill(kOut, kOutSpan, kMarker);
        lay_out(2, c.args);
        const uint32_t v0 = kit::call(kWide, {kOut, kFmt});
        const std::u16string expected = c.expected;
        EXPECT_TRUE(wide_out() == expected);
        EXPECT_EQ(v0, (uint32_t)expected.size());
    }
}

TEST_F(CrtFormat, BufferAtAddressZeroIsNotWritten) {
    kit::fill(0, 64, kMarker);
    kit::plant_str(kFmt, "abc%d");
    EXPECT_EQ(kit::call(kSnprintf, {0, 32, kFmt, 7}), 4u);
    EXPECT_EQ(kit::call(kSprintf, {0, kFmt, 7}), 4u);
    EXPECT_EQ(kit::bytes(0, 64), std::vector<uint8_t>(64, kMarker));
}

} // namespace
