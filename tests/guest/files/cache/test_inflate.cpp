// The DEFLATE decoder: differential runs against zlib's encoder, the
// decoder's own rules as hand-built streams, and its failure codes.
#include "guest/files/cache/cache.h"
#include "guest/files/cache/inflate_bits.h"
#include "guest_kit.h"
#include "guest/files/cache/inflate_fixture.h"
#include "guest/files/cache/inflate_streams.h"

#include "zlib_encode.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace streams;
namespace fx = inflate_fixture;

constexpr uint32_t kDecoder = 0xBE974;
constexpr uint32_t kZlibDecoder = 0xCB1D8;
constexpr uint32_t kIn = 0x08400000;
constexpr uint32_t kOut = 0x08800000;
constexpr uint32_t kPosWord = 0x08300000;
constexpr uint32_t kUntouched = 0xDEADBEEF;
constexpr uint8_t kMarker = 0xEE;
constexpr uint32_t kErrCapacity = 0x80000104u;
constexpr uint32_t kErrData = 0x80000108u;

void setup() {
    kit::setup();
    psp_recomp_register();
    fx::plant_tables();
}

// Plants the stream (with the 3 readable bytes after it that the word reads
// may touch) and calls the decoder; the output region is marked first.
struct Result {
    uint32_t v0;
    uint32_t pos; // the word at a3, kUntouched when not written
};
Result decode(const std::vector<uint8_t>& stream, uint32_t cap, uint32_t in_offset = 0, uint32_t out = kOut,
           uint32_t entry = kDecoder) {
    std::vector<uint8_t> padded = stream;
    padded.insert(padded.end(), {0xA5, 0x5A, 0xA5});
    kit::plant(kIn + in_offset, padded.data(), padded.size());
    kit::fill(out - 64, cap + 128, kMarker);
    kit::plant32(kPosWord, {kUntouched});
    const uint32_t v0 = kit::call(entry, {out, cap, kIn + in_offset, kPosWord});
    return {v0, psp_read32(kPosWord)};
}

std::vector<uint8_t> zlib_compress(const std::vector<uint8_t>& data, int level, int strategy, bool raw) {
    std::vector<uint8_t> out = zlib_encode::compress(data, level, raw ? -15 : 15, strategy);
    EXPECT_FALSE(out.empty());
    return out;
}

// ---- differential runs against zlib --------------------------------------

struct Setting {
    int level;
    int strategy;
};
const Setting k_settings[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {2, Z_DEFAULT_STRATEGY},
                              {3, Z_DEFAULT_STRATEGY}, {4, Z_DEFAULT_STRATEGY}, {5, Z_DEFAULT_STRATEGY},
                              {6, Z_DEFAULT_STRATEGY}, {7, Z_DEFAULT_STRATEGY}, {8, Z_DEFAULT_STRATEGY},
                              {9, Z_DEFAULT_STRATEGY}, {6, Z_FIXED},            {6, Z_HUFFMAN_ONLY},
                              {6, Z_RLE}};

class Differential : public testing::TestWithParam<std::tuple<fx::Kind, bool>> {};

// Same bytes, same size and the same consumed length as zlib's own stream,
// at every input alignment, with the capacity exactly the decoded size.
TEST_P(Differential, DecodesWhatZlibEncodes) {
    const auto [kind, raw] = GetParam();
    setup();
    const std::vector<uint8_t> data = fx::make_data(kind, 100000, 7);
    uint32_t offset = 0;
    for (const Setting& s : k_settings) {
        SCOPED_TRACE("level " + std::to_string(s.level) + " strategy " + std::to_string(s.strategy));
        const std::vector<uint8_t> z = zlib_compress(data, s.level, s.strategy, raw);
        const uint32_t cap = (uint32_t)data.size();
        const Result r = decode(z, cap, offset, kOut, raw ? kDecoder : kZlibDecoder);
        ASSERT_EQ(r.v0, data.size());
        ASSERT_EQ(kit::bytes(kOut, data.size()), data);
        EXPECT_EQ(kit::bytes(kOut + cap, 64), std::vector<uint8_t>(64, kMarker));
        EXPECT_EQ(kit::bytes(kOut - 64, 64), std::vector<uint8_t>(64, kMarker));
        if (raw) {
            EXPECT_EQ(r.pos, kIn + offset + z.size());
        } else {
            // The trailer was found where zlib put it: its bytes come back.
            const size_t t = z.size() - 4;
            EXPECT_EQ(r.pos, (uint32_t)z[t] | (uint32_t)z[t + 1] << 8 | (uint32_t)z[t + 2] << 16 |
                                 (uint32_t)z[t + 3] << 24);
        }
        offset = (offset + 1) & 3;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, Differential,
                         testing::Combine(testing::Values(fx::TEXT, fx::RANDOM, fx::RUNS, fx::GRADIENT),
                                          testing::Bool()),
                         [](const auto& info) {
                             return std::string(fx::kind_name(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) ? "_raw" : "_zlib");
                         });

// A buffer whose end minus 64 has bit 30 set copies every match byte by
// byte; the bytes and the result are the same.
TEST(Inflate, OutputAboveBit30DecodesTheSame) {
    setup();
    const std::vector<uint8_t> data = fx::make_data(fx::TEXT, 20000, 3);
    const std::vector<uint8_t> z = zlib_compress(data, 9, Z_DEFAULT_STRATEGY, true);
    const Result r = decode(z, (uint32_t)data.size(), 0, kOut | 0x40000000u);
    EXPECT_EQ(r.v0, data.size());
    EXPECT_EQ(kit::bytes(kOut, data.size()), data);
    EXPECT_EQ(r.pos, kIn + z.size());
}

// Output that the inline fast path does not serve (video memory, or any
// address while the diagnostic write watch is set) goes through the
// accessors; the bytes, the result and the consumed length are the same.
TEST(Inflate, OutputThroughTheAccessorsDecodesTheSame) {
    struct Case {
        const char* name;
        uint32_t out;
        bool watch;
    };
    const Case cases[] = {
        {"video memory", 0x04010000, false},
        {"watched RAM", kOut, true},
    };
    for (const Case& c : cases)
        for (const fx::Kind kind : {fx::TEXT, fx::GRADIENT})
            for (const bool raw : {true, false}) {
                SCOPED_TRACE(std::string(c.name) + " " + fx::kind_name(kind) + (raw ? " raw" : " zlib"));
                setup();
                if (c.watch) psp_mem_watch_write(0x08F80000); // far from every buffer
                const std::vector<uint8_t> data = fx::make_data(kind, 60000, 11);
                const std::vector<uint8_t> z = zlib_compress(data, 6, Z_DEFAULT_STRATEGY, raw);
                const Result r = decode(z, (uint32_t)data.size(), 1, c.out, raw ? kDecoder : kZlibDecoder);
                ASSERT_EQ(r.v0, data.size());
                EXPECT_EQ(kit::bytes(c.out, data.size()), data);
                EXPECT_EQ(kit::bytes(c.out + (uint32_t)data.size(), 64), std::vector<uint8_t>(64, kMarker));
                if (raw) {
                    EXPECT_EQ(r.pos, kIn + 1 + z.size());
                }
                psp_mem_watch_write(0);
            }
}

// The decoder writes its output as host bytes and notes them at the end:
// every page the output fills shows a change to those watching it, the
// pages of long matches (runs, gradients) as much as those of literals.
TEST(Inflate, EveryPageItWritesIsNoted) {
    constexpr uint32_t kPage = 4096;
    for (const fx::Kind kind : {fx::TEXT, fx::RUNS, fx::GRADIENT}) {
        SCOPED_TRACE(fx::kind_name(kind));
        setup();
        const std::vector<uint8_t> data = fx::make_data(kind, 24 * kPage, 5);
        const std::vector<uint8_t> z = zlib_compress(data, 6, Z_DEFAULT_STRATEGY, true);
        std::vector<uint8_t> padded = z;
        padded.insert(padded.end(), {0xA5, 0x5A, 0xA5});
        kit::plant(kIn, padded.data(), padded.size());
        std::vector<uint64_t> before;
        for (uint32_t p = 0; p < 25; ++p) before.push_back(psp_mem_stamp(kOut + p * kPage, kPage));
        ASSERT_EQ(kit::call(kDecoder, {kOut, (uint32_t)data.size(), kIn, 0}), data.size());
        ASSERT_EQ(kit::bytes(kOut, data.size()), data);
        for (uint32_t p = 0; p < 24; ++p)
            EXPECT_NE(psp_mem_stamp(kOut + p * kPage, kPage), before[p]) << "page " << p;
        EXPECT_EQ(psp_mem_stamp(kOut + 24 * kPage, kPage), before[24]) << "the page after the output";
    }
}

TEST(Inflate, KeepsTheCallersRegistersAndStack) {
    setup();
    for (int i = 0; i < 8; ++i) psp_cpu.gpr[PSP_S0 + i] = 0x1000 + i;
    psp_cpu.gpr[PSP_GP] = 0x5555;
    const kit::Preserved before = kit::preserved();
    kit::fill(kit::kStackTop, 64, kMarker);
    kit::fill(kit::kStackTop - 1344 - 64, 64, kMarker);
    const std::vector<uint8_t> data = fx::make_data(fx::RUNS, 5000);
    const Result r = decode(zlib_compress(data, 6, Z_DEFAULT_STRATEGY, true), 5000);
    EXPECT_EQ(r.v0, 5000u);
    EXPECT_TRUE(kit::preserved() == before);
    // The work area is the 1344 bytes below the caller's sp, no more.
    EXPECT_EQ(kit::bytes(kit::kStackTop, 64), std::vector<uint8_t>(64, kMarker));
    EXPECT_EQ(kit::bytes(kit::kStackTop - 1344 - 64, 64), std::vector<uint8_t>(64, kMarker));
}

// ---- the decoder's own rules as hand-built streams -------------------------

const Code& fixed_lit() {
    static const Code c = canonical(fixed_lit_lengths());
    return c;
}
const Code& fixed_dist() {
    static const Code c = canonical(fixed_dist_lengths());
    return c;
}
void fixed_header(BitWriter& w, bool final) {
    w.bits(final ? 1 : 0, 1);
    w.bits(1, 2);
}
void literals(BitWriter& w, const Code& lit, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) sym(w, lit, b);
}
std::vector<uint8_t> fixed_stream(const std::vector<uint8_t>& lits, std::vector<std::pair<int, int>> matches = {}) {
    BitWriter w;
    fixed_header(w, true);
    literals(w, fixed_lit(), lits);
    for (auto [len, dist] : matches) match(w, fixed_lit(), fixed_dist(), len, dist);
    sym(w, fixed_lit(), 256);
    return w.b;
}
std::vector<uint8_t> seq(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
std::vector<uint8_t> repeat(const std::string& s, size_t n) {
    std::vector<uint8_t> v;
    while (v.size() < n) v.push_back((uint8_t)s[v.size() % s.size()]);
    return v;
}

// A literal, then a match of length 3 whose distance code is 30, which has
// no distance.
std::vector<uint8_t> distance_code_30() {
    BitWriter w;
    fixed_header(w, true);
    literals(w, fixed_lit(), seq("a"));
    sym(w, fixed_lit(), 257);
    w.code(30, 5);
    return w.b;
}

struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> stream;
    uint32_t cap;
    uint32_t v0;
    std::vector<uint8_t> out; // expected output (on failure: what was written before)
};

const std::vector<uint8_t> k_abc = seq("abcdefgh");

const Case k_cases[] = {
    {"empty final stored block", [] { BitWriter w; stored_block(w, true, {}); return w.b; }, 16, 0, {}},
    {"stored block filling the capacity", [] { BitWriter w; stored_block(w, true, k_abc); return w.b; }, 8, 8,
     k_abc},
    {"stored block one byte too long", [] { BitWriter w; stored_block(w, true, k_abc); return w.b; }, 7,
     kErrCapacity, {}},
    {"stored LEN 5 NLEN 5", [] { BitWriter w; stored_block(w, true, seq("abcde"), 5); return w.b; }, 16, kErrData,
     {}},
    {"stored LEN 0xFFFF, wrong NLEN, small capacity",
     [] {
         BitWriter w;
         w.bits(1, 3);
         w.align();
         for (uint8_t b : {0xFF, 0xFF, 0x12, 0x34}) w.byte(b);
         return w.b;
     },
     100, kErrCapacity, {}},
    {"end of block only, output full",
     [] {
         BitWriter w;
         stored_block(w, false, k_abc);
         fixed_header(w, true);
         sym(w, fixed_lit(), 256);
         return w.b;
     },
     8, 8, k_abc},
    {"capacity 0, a literal", [] { return fixed_stream(seq("a")); }, 0, kErrCapacity, {}},
    {"capacity 0, a match",
     [] {
         BitWriter w;
         stored_block(w, false, {});
         fixed_header(w, true);
         match(w, fixed_lit(), fixed_dist(), 3, 1);
         return w.b;
     },
     0, kErrCapacity, {}},
    {"capacity 0, an empty final block", [] { return fixed_stream({}); }, 0, 0, {}},
    {"match ending at the output end", [] { return fixed_stream(seq("ab"), {{6, 2}}); }, 8, 8, seq("abababab")},
    {"match ending one past the output end", [] { return fixed_stream(seq("ab"), {{6, 2}}); }, 7, kErrCapacity,
     seq("ab")},
    {"distance equal to the bytes written", [] { return fixed_stream(seq("xyz"), {{3, 3}}); }, 64, 6,
     seq("xyzxyz")},
    {"distance one past the output start", [] { return fixed_stream(seq("xyz"), {{3, 4}}); }, 64, kErrData,
     seq("xyz")},
    {"258 at distance 1", [] { return fixed_stream(seq("q"), {{258, 1}}); }, 300, 259, repeat("q", 259)},
    {"258 at distance 3", [] { return fixed_stream(seq("abc"), {{258, 3}}); }, 300, 261, repeat("abc", 261)},
    {"258 at distance 3 near the output end", [] { return fixed_stream(seq("abc"), {{258, 3}}); }, 261, 261,
     repeat("abc", 261)},
    {"BTYPE 3", [] { BitWriter w; w.bits(7, 3); return w.b; }, 16, kErrData, {}},
    {"stored block after a fixed block",
     [] {
         BitWriter w;
         fixed_header(w, false);
         literals(w, fixed_lit(), seq("ab"));
         sym(w, fixed_lit(), 256);
         stored_block(w, true, seq("cd"));
         return w.b;
     },
     16, 4, seq("abcd")},
    {"fixed block ending mid-byte", [] { return fixed_stream(seq("a")); }, 16, 1, seq("a")},
    {"literal/length symbol 286", [] { BitWriter w; fixed_header(w, true); sym(w, fixed_lit(), 286); return w.b; }, 16,
     kErrData, {}},
    {"distance code 30", distance_code_30, 16, kErrData, seq("a")},
    // The capacity is tested before the distance entry: a match that does
    // not fit fails as too long even with a distance code without distance.
    {"distance code 30 in a match that does not fit", distance_code_30, 3, kErrCapacity, seq("a")},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Rules : public testing::TestWithParam<Case> {};

TEST_P(Rules, GiveTheirResult) {
    const Case& c = GetParam();
    setup();
    const std::vector<uint8_t> stream = c.stream();
    const Result r = decode(stream, c.cap);
    EXPECT_EQ(r.v0, c.v0) << std::hex << r.v0;
    EXPECT_EQ(kit::bytes(kOut, c.out.size()), c.out);
    if ((int32_t)c.v0 < 0) {
        // Nothing of the failing step is written.
        EXPECT_EQ(psp_read8(kOut + (uint32_t)c.out.size()), kMarker);
    }
    EXPECT_EQ(psp_read8(kOut + c.cap), kMarker);
    // Every stream here ends at its last byte: that is the position handed back.
    EXPECT_EQ(r.pos, (int32_t)c.v0 < 0 ? kUntouched : kIn + (uint32_t)stream.size());
}

INSTANTIATE_TEST_SUITE_P(Decoder, Rules, testing::ValuesIn(k_cases), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p) n += std::isalnum((unsigned char)*p) ? *p : '_';
    return n;
});

// ---- code tables ---------------------------------------------------------

constexpr uint32_t kWork = kit::kStackTop - 1344;

std::vector<int> lit_lengths_with(std::initializer_list<std::pair<int, int>> set, int n = 257) {
    std::vector<int> l(n, 0);
    for (auto [s, len] : set) l[s] = len;
    return l;
}

TEST(InflateTables, CompleteCodeOfOneTwoTwoHasItsHeader) {
    setup();
    // Distance codes 0 to 2 with lengths 1, 2, 2.
    const auto lit = lit_lengths_with({{'a', 2}, {'b', 3}, {257, 3}, {256, 1}}, 258);
    const std::vector<int> dist = {1, 2, 2};
    BitWriter w;
    dynamic_block(w, true, lit, dist);
    const Code lc = canonical(lit), dc = canonical(dist);
    literals(w, lc, seq("ab"));
    match(w, lc, dc, 3, 2);
    sym(w, lc, 256);
    const Result r = decode(w.b, 64);
    ASSERT_EQ(r.v0, 5u);
    EXPECT_EQ(kit::bytes(kOut, 5), seq("ababa"));
    const uint32_t t = kWork + 636;
    EXPECT_EQ(psp_read16(t), 0xFFFFu);      // -k, k = 1
    EXPECT_EQ(psp_read16(t + 30), 1u);      // limits[0]
    EXPECT_EQ(psp_read16(t + 32), 0xFFFFu); // limits[1]
    EXPECT_EQ(psp_read16(t + 2), 4u);       // offsets[0]
    EXPECT_EQ(kit::bytes(t + 60, 6), (std::vector<uint8_t>{0, 0, 1, 0, 2, 0}));
}

// Code lengths 7, 8 and 9 as in the fixed code give the fixed table's
// header and entries, so both decode alike.
TEST(InflateTables, FixedLengthsBuildTheFixedTable) {
    setup();
    const std::vector<uint8_t> text = seq("fixed and dynamic alike, \xF0\xFF bytes");
    auto body = [&](BitWriter& w, const Code& lit, const Code& dist) {
        literals(w, lit, text);
        match(w, lit, dist, 10, 7);
        sym(w, lit, 256);
    };
    BitWriter f;
    fixed_header(f, true);
    body(f, fixed_lit(), fixed_dist());
    ASSERT_EQ(decode(f.b, 256).v0, text.size() + 10);
    const std::vector<uint8_t> fixed_out = kit::bytes(kOut, text.size() + 10);
    const std::vector<uint8_t> fixed_entries = kit::bytes(kWork + 60, 576);
    const std::vector<uint8_t> fixed_limits = kit::bytes(kWork + 30, 6);
    const std::vector<uint8_t> fixed_offsets = kit::bytes(kWork + 2, 4);

    BitWriter d;
    dynamic_block(d, true, fixed_lit_lengths(), fixed_dist_lengths());
    body(d, canonical(fixed_lit_lengths()), canonical(fixed_dist_lengths()));
    setup();
    ASSERT_EQ(decode(d.b, 256).v0, text.size() + 10);
    EXPECT_EQ(kit::bytes(kOut, text.size() + 10), fixed_out);
    EXPECT_EQ(psp_read16(kWork), 0xFFF9u);
    EXPECT_EQ(kit::bytes(kWork + 60, 576), fixed_entries);
    EXPECT_EQ(kit::bytes(kWork + 30, 6), fixed_limits);
    EXPECT_EQ(kit::bytes(kWork + 2, 4), fixed_offsets);
}

// A 15-bit code after the first-level lookup and 14 extensions, many times
// over so that codes straddle input words.
TEST(InflateTables, FifteenBitCodesAcrossWords) {
    setup();
    std::vector<int> lit(257, 0);
    lit[256] = 1;
    for (int i = 0; i < 14; ++i) lit['A' + i] = 2 + i; // 'N' gets 15
    lit['O'] = 15;
    const Code lc = canonical(lit);
    BitWriter w;
    dynamic_block(w, true, lit, {1});
    std::vector<uint8_t> want;
    for (int i = 0; i < 40; ++i) {
        const uint8_t c = (uint8_t)(i % 3 == 0 ? 'N' : i % 3 == 1 ? 'O' : 'A' + i % 14);
        sym(w, lc, c);
        want.push_back(c);
    }
    sym(w, lc, 256);
    const Result r = decode(w.b, 64, 1);
    ASSERT_EQ(r.v0, want.size());
    EXPECT_EQ(kit::bytes(kOut, want.size()), want);
    EXPECT_EQ(r.pos, kIn + 1 + w.b.size());
}

// How the code-length sequences are read, including where this decoder
// departs from RFC 1951: the literal/length and distance lengths are two
// sequences, and a repeat after a run of zeros repeats the last length given.
std::vector<ClStep> zeros_then(int n, std::vector<ClStep> tail) {
    std::vector<ClStep> s;
    while (n >= 11) {
        const int run = n > 138 ? 138 : n;
        s.push_back({18, (uint32_t)(run - 11)});
        n -= run;
    }
    for (; n > 0; --n) s.push_back({0, 0});
    s.insert(s.end(), tail.begin(), tail.end());
    return s;
}
std::vector<ClStep> cat(std::vector<ClStep> a, const std::vector<ClStep>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// 'a' to 'd', the block end and length symbol 257 (HLIT 1), all of length 3.
std::vector<ClStep> abcd_steps() {
    return cat(zeros_then('a', {{3, 0}, {3, 0}, {3, 0}, {3, 0}}), zeros_then(256 - 'e', {{3, 0}, {3, 0}}));
}
std::vector<int> abcd_lengths() {
    return lit_lengths_with({{'a', 3}, {'b', 3}, {'c', 3}, {'d', 3}, {256, 3}, {257, 3}}, 258);
}

struct LengthCase {
    const char* name;
    std::vector<ClStep> steps; // literal/length then distance sequence
    int hlit, hdist;
    std::vector<int> lit, dist;    // lengths the decoder must have taken; empty: it fails
    std::vector<uint8_t> literals; // the block: these literals, one match, the block end
    std::pair<int, int> match;
    std::vector<uint8_t> out;
};

const LengthCase k_length_cases[] = {
    {"repeat after zeros repeats the last length",
     cat(cat({{8, 0}, {17, 0}, {16, 0}}, zeros_then(256 - 7, {{3, 0}})), {{1, 0}}), 0, 0,
     lit_lengths_with({{0, 8}, {4, 8}, {5, 8}, {6, 8}, {256, 3}}), {1}, {0, 4, 5, 6, 6}, {0, 0},
     {0, 4, 5, 6, 6}},
    {"distance sequence starting with a repeat gives zeros", cat(abcd_steps(), {{16, 0}, {1, 0}, {1, 0}}), 1, 4,
     abcd_lengths(), {0, 0, 0, 1, 1}, seq("abcd"), {3, 4}, seq("abcdabc")},
    {"literal sequence starting with a repeat", {{16, 0}}, 0, 0, {}, {}, {}, {0, 0}, {}},
    {"run of 138 zeros from 200 with HLIT 29", zeros_then(200, {{18, 127}}), 29, 0, {}, {}, {}, {0, 0}, {}},
    {"run crossing into the distance lengths", cat(zeros_then(250, {}), {{18, 0}, {1, 0}}), 0, 0, {}, {}, {},
     {0, 0}, {}},
    {"all distance lengths zero", cat(abcd_steps(), {{0, 0}, {0, 0}}), 1, 1, {}, {}, {}, {0, 0}, {}},
    {"over-subscribed distance code", cat(abcd_steps(), {{1, 0}, {1, 0}, {1, 0}}), 1, 2, {}, {}, {}, {0, 0}, {}},
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class Lengths : public testing::TestWithParam<LengthCase> {};

TEST_P(Lengths, AreReadAsTheDecoderReadsThem) {
    const LengthCase& c = GetParam();
    setup();
    BitWriter w;
    w.bits(1, 1);
    w.bits(2, 2);
    dynamic_header(w, c.hlit, c.hdist, c.steps);
    if (c.lit.empty()) {
        for (int i = 0; i < 8; ++i) w.bits(0, 8); // something to read on into
        EXPECT_EQ(decode(w.b, 64).v0, kErrData);
        return;
    }
    const Code lc = canonical(c.lit), dc = canonical(c.dist);
    literals(w, lc, c.literals);
    if (c.match.first) match(w, lc, dc, c.match.first, c.match.second);
    sym(w, lc, 256);
    const Result r = decode(w.b, 64);
    EXPECT_EQ(r.v0, c.out.size());
    EXPECT_EQ(kit::bytes(kOut, c.out.size()), c.out);
    EXPECT_EQ(r.pos, kIn + w.b.size());
}

INSTANTIATE_TEST_SUITE_P(Decoder, Lengths, testing::ValuesIn(k_length_cases), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p) n += std::isalnum((unsigned char)*p) ? *p : '_';
    return n;
});

// A single distance code of length 1: its code 0 is distance 1, its code 1
// has no symbol.
TEST(InflateTables, SingleDistanceCode) {
    for (uint32_t code : {0u, 1u}) {
        setup();
        const auto lit = lit_lengths_with({{'a', 1}, {257, 2}, {256, 2}}, 258);
        BitWriter w;
        dynamic_block(w, true, lit, {1});
        const Code lc = canonical(lit);
        sym(w, lc, 'a');
        sym(w, lc, 257);
        w.code(code, 1);
        sym(w, lc, 256);
        const Result r = decode(w.b, 64);
        if (code == 0) {
            EXPECT_EQ(r.v0, 4u);
            EXPECT_EQ(kit::bytes(kOut, 4), seq("aaaa"));
        } else {
            EXPECT_EQ(r.v0, kErrData);
            EXPECT_EQ(psp_read8(kOut + 1), kMarker);
        }
    }
}

// Corrupt zlib-made streams end with one of the decoder's codes, never
// write outside the buffer and leave the position word alone on failure.
TEST(Inflate, CorruptStreamsFailCleanly) {
    setup();
    const std::vector<uint8_t> data = fx::make_data(fx::TEXT, 4000, 11);
    const std::vector<uint8_t> z = zlib_compress(data, 9, Z_DEFAULT_STRATEGY, true);
    fx::Rng rng{5};
    int failures = 0;
    for (int i = 0; i < 200; ++i) {
        std::vector<uint8_t> bad = z;
        bad[rng.next() % bad.size()] ^= (uint8_t)(1u << (rng.next() % 8));
        const Result r = decode(bad, 4000);
        EXPECT_EQ(psp_read8(kOut + 4000), kMarker);
        EXPECT_EQ(psp_read8(kOut - 1), kMarker);
        if ((int32_t)r.v0 < 0) {
            ++failures;
            EXPECT_TRUE(r.v0 == kErrData || r.v0 == kErrCapacity) << std::hex << r.v0;
            EXPECT_EQ(r.pos, kUntouched);
        }
    }
    EXPECT_GT(failures, 0);
}

// Module tables that would make a table index outside its header are
// refused: the block fails as malformed data, and the refusal is counted.
TEST(Inflate, BadModuleTablesAreRefused) {
    struct Row {
        const char* name;
        uint32_t address;
        std::vector<uint8_t> bytes;
        bool fixed_block;
        InflateRefusal kind;
    };
    const Row rows[] = {
        {"negative code-length order byte", fx::kOrder, {0xFF}, false, INFLATE_REFUSE_ORDER_BYTE},
        {"fixed distance width 0", fx::kSymbols + 124, {0x00, 0x00}, true, INFLATE_REFUSE_FIXED_WIDTH},
        {"fixed literal width 16", fx::kFixedImage, {0xF0, 0xFF}, true, INFLATE_REFUSE_FIXED_WIDTH},
        {"fixed limits that never end a code", fx::kFixedImage + 30, {0, 0, 0, 0, 0, 0}, true,
         INFLATE_REFUSE_LONG_CODE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setup();
        kit::plant(row.address, row.bytes.data(), row.bytes.size());
        const uint32_t before = inflate_refusals(row.kind);
        BitWriter w;
        if (row.fixed_block) {
            fixed_header(w, true);
            literals(w, fixed_lit(), seq("a"));
            sym(w, fixed_lit(), 256);
        } else {
            dynamic_block(w, true, lit_lengths_with({{'a', 1}, {256, 1}}), {1});
        }
        EXPECT_EQ(decode(w.b, 64).v0, kErrData);
        EXPECT_EQ(inflate_refusals(row.kind), before + 1);
        EXPECT_EQ(psp_read8(kOut), kMarker);
    }
}

} // namespace
