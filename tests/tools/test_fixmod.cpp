// Tests of qv_fixmod: relocation types, the HI16/LO16
// pairing, block sources, every failure message, the command line and the
// all-or-nothing output.
#include "tools/fixmod/fixmod.h"

#include "elf_writer.h"
#include "file_limit.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using R = ElfWriter::Reloc;
// The tests put this value both in a program header type and in a section type; either way the
// tool must refuse the module, unless program header blocks keep it from looking at the sections.
constexpr uint32_t PRX_RELOC_Z = 0x700000A1u;

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------


Bytes read_file(const fs::path& p) {
    // A file that cannot be opened reads as an empty vector, so a missing output shows up as a
    // failed comparison or as an exception from get32, not as an error here.
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
void write_file(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), (std::streamsize)b.size());
    // ASSERT_TRUE returns from this helper only, so the calling test goes on after a failed write;
    // it also requires the helper to return void.
    ASSERT_TRUE(out.good()) << p;
}
uint32_t get32(const Bytes& b, size_t at) {
    // Bytes are put together in little-endian order whatever the host is. The at() calls throw for
    // a word that runs past the end, which gtest reports as a failure of the test.
    return (uint32_t)b.at(at) | (uint32_t)b.at(at + 1) << 8 | (uint32_t)b.at(at + 2) << 16 |
           (uint32_t)b.at(at + 3) << 24;
}
// File offset of program header i's data, as the built file says.
uint32_t ph_data(const Bytes& f, size_t i) { return get32(f, get32(f, 28) + 32 * i + 4); }

// Directory iteration has no fixed order, so the names go into a sorted set. Comparing the whole
// set also catches a temporary file left beside the expected ones.
std::set<std::string> dir_names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// What one run gave back: the return value of the tool logic and everything it printed to its
// error stream.
struct Result {
    int rc;
    std::string err;
};

// Runs the tool logic in-process with the given argv (argv[0] included).
Result run_tool(std::vector<std::string> args) {
    // The pointers lead into the strings of `args`, which is taken by value: the buffers are
    // writable and live until the call returns. The null pointer at the end follows the convention
    // for main's argv and is not counted in argc.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The tool logic takes its error stream as a parameter, so messages are caught in an unnamed
    // temporary file that vanishes when closed, and the stderr of the test program stays
    // untouched.
    std::FILE* err = std::tmpfile();
    if (!err) throw std::runtime_error("tmpfile failed");
    const int rc = qv_fixmod_run((int)args.size(), argv.data(), err);
    std::fflush(err);
    std::rewind(err);
    std::string text;
    // `c` is an int so that EOF stays distinct from a byte of value 0xFF.
    for (int c; (c = std::fgetc(err)) != EOF;) text.push_back((char)c);
    std::fclose(err);
    return {rc, text};
}

// Every byte that differs lies in one of the words at `words`; sizes agree.
void expect_only_words_changed(const Bytes& in, const Bytes& out, const std::set<size_t>& words) {
    // Stops this helper when the sizes differ, since the loop below indexes both buffers by the
    // input's size.
    ASSERT_EQ(in.size(), out.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == out[i]) continue;
        bool named = false;
        // A word at w covers the bytes w to w + 3. A byte that a patch happened to leave equal is
        // not demanded to differ; the callers check the new values themselves with get32.
        for (size_t w : words) named |= i >= w && i < w + 4;
        EXPECT_TRUE(named) << "byte " << i << " changed outside the patched words";
    }
}

// Base of most tests here. gtest builds a new fixture object for each test, so each one starts
// with an empty folder that goes away with the object.
class FixmodTest : public ::testing::Test {
protected:
    // The allocation to fail is a setting of the process and outlives a test. Allocations are
    // counted from 0, so -1 matches none and the next test runs undisturbed.
    void TearDown() override { qv_fixmod_test_fail_allocation(-1); }

    fs::path in() const { return dir.path() / "in.elf"; }
    fs::path out() const { return dir.path() / "out.elf"; }

    // Writes `input` as in.elf and runs `qv_fixmod in.elf out.elf`.
    Result fix(const Bytes& input) {
        // The input is written anew on every call, so a test may call fix() several times with
        // different modules; an out.elf from an earlier call is still there at the next.
        write_file(in(), input);
        return run_tool({"qv_fixmod", in().string(), out().string()});
    }
    // As fix(), expecting success; returns the output.
    Bytes fix_ok(const Bytes& input) {
        const Result r = fix(input);
        // Success must also be silent: a status of 0 with anything on the error stream fails the
        // test. These checks do not stop the test, so after a failure the caller may get an empty
        // vector.
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return read_file(out());
    }

    TempDir dir;
};

// seg0: text at 0 holding `text`; seg1: data at `base` (one word).
ElfWriter two_segments(std::initializer_list<uint32_t> text, uint32_t base) {
    // Segment 0 loads at 0, so a record with offset segment 0 has its target address equal to its
    // offset. A record with value segment 1 adds `base`. Records are written {offset, type, offset
    // segment, value segment}, so {4, 2, 0, 1} adds `base` to the second word of the text.
    ElfWriter w;
    w.add_load(0, ElfWriter::words(text));
    w.add_load(base, ElfWriter::words({0xDA7A0000u}));
    return w;
}

// ---------------------------------------------------------------------------
// Relocation types
// ---------------------------------------------------------------------------

struct TypeCase {
    const char* name;
    uint8_t type;
    // `word` is the instruction or data before the patch, `base` the load address added to it, and
    // `expected` the word afterwards.
    uint32_t word, base, expected;
};

// For type 4 the low 26 bits count words, so the base is added shifted right by two: 0x0C000100
// with base 0x10000 gives 0x100 + 0x4000 = 0x4100, and the upper six bits stay. For a lone type 5
// the sum is rounded by 0x8000 before its high half is taken: 0x18000 + 0x8000 = 0x20000 gives 2,
// while 0x17000 + 0x8000 = 0x1F000 gives 1.
const TypeCase kTypeCases[] = {
    {"none", 0, 0x12345678u, 0x00010000u, 0x12345678u},
    {"r16", 1, 0xAAAA1234u, 0x00010020u, 0xAAAA1254u},
    {"r16_wraps_in_low_half", 1, 0xAAAAFFF0u, 0x00010020u, 0xAAAA0010u},
    {"r32", 2, 0x00001000u, 0x00010000u, 0x00011000u},
    {"r32_wraps", 2, 0xFFFFFFF0u, 0x00000020u, 0x00000010u},
    {"r26", 4, 0x0C000100u, 0x00010000u, 0x0C004100u},
    {"r26_drops_carry", 4, 0x0FFFFFFFu, 0x00000008u, 0x0C000001u},
    {"r26_carry_does_not_reach_opcode", 4, 0x0BFFFFFFu, 0x00000008u, 0x08000001u},
    {"r26_keeps_opcode", 4, 0xFFFFFFFFu, 0x00040000u, 0xFC00FFFFu},
    {"hi16_alone", 5, 0x3C040000u, 0x00018000u, 0x3C040002u},
    {"hi16_alone_no_round", 5, 0x3C040000u, 0x00017000u, 0x3C040001u},
    {"hi16_alone_wraps", 5, 0x3C04FFFFu, 0x00018000u, 0x3C040001u},
    {"lo16", 6, 0x24841234u, 0x00010020u, 0x24841254u},
    {"lo16_wraps_in_low_half", 6, 0x2484FFFFu, 0x00000001u, 0x24840000u},
};

class RelocTypes : public FixmodTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(RelocTypes, PatchesTheWord) {
    const TypeCase& c = GetParam();
    // The word under test sits between two neighbours with known values, so a patch of the wrong
    // width or at the wrong offset is seen by expect_only_words_changed.
    ElfWriter w = two_segments({0x11111111u, c.word, 0x22222222u}, c.base);
    w.add_reloc_ph({{4, c.type, 0, 1}});
    const Bytes input = w.build();
    const Bytes output = fix_ok(input);
    // ph_data gives the file offset of segment 0's data; the target is its second word, hence the
    // 4.
    const size_t at = ph_data(input, 0) + 4;
    EXPECT_EQ(get32(output, at), c.expected);
    expect_only_words_changed(input, output, {at});
}

// gtest accepts only letters, digits and underscores in these names, and they must differ from
// each other, so the `name` strings in the table are bound by the same rule.
INSTANTIATE_TEST_SUITE_P(Table, RelocTypes, ::testing::ValuesIn(kTypeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FixmodTest, InfoBits24To31AreIgnored) {
    ElfWriter w = two_segments({0x100u}, 0x10000);
    // The record is given as raw words because the four fields of a Reloc do not cover the top
    // byte. In 0xFF010002 the low byte is the type 2, the next the offset segment 0, the next the
    // value segment 1, and the 0xFF on top must have no effect: 0x100 + 0x10000 = 0x10100.
    w.add_ph(ElfWriter::PRX_RELOC, 0, ElfWriter::words({0, 0xFF010002u})); // R_MIPS_32, segs 0 -> 1
    const Bytes input = w.build();
    EXPECT_EQ(get32(fix_ok(input), ph_data(input, 0)), 0x10100u);
}

TEST_F(FixmodTest, ZeroBaseChangesNothingWhateverTheType) {
    // Types 3, 7, 100 and 255 are in the list on purpose: with a base other than zero, types such
    // as 3 and 7 are refused, so this pins that a zero base is dealt with before the type is
    // looked at.
    for (uint8_t type : {0, 1, 2, 3, 4, 5, 6, 7, 100, 255}) {
        ElfWriter w;
        w.add_load(0, ElfWriter::words({0xFFFFFFFFu, 0x12345678u}));
        w.add_load(0x100, ElfWriter::words({1, 2}));
        w.add_reloc_ph({{4, type, 1, 0}}); // target 0x104 (seg1), base 0
        const Bytes input = w.build();
        EXPECT_EQ(fix_ok(input), input) << "type " << (int)type;
    }
}

TEST_F(FixmodTest, TargetAddressAddsTheOffsetSegmentAddressModulo32Bits) {
    ElfWriter w;
    w.add_load(0x100, ElfWriter::words({0, 7}));
    w.add_load(0x200, ElfWriter::words({0}));
    // 4 + 0x100 and 0xFFFFFF04 + 0x200 (modulo 2^32) both name 0x104.
    w.add_reloc_ph({{4, 2, 0, 1}, {0xFFFFFF04u, 2, 1, 1}});
    const Bytes input = w.build();
    const Bytes output = fix_ok(input);
    const size_t at = ph_data(input, 0) + 4;
    // Both records take segment 1 as the value segment, so 0x200 is added twice to the 7 that was
    // there: 0x407. Had the second target not wrapped, it would lie outside the image and the run
    // would fail.
    EXPECT_EQ(get32(output, at), 7u + 2 * 0x200u);
    expect_only_words_changed(input, output, {at});
}

TEST_F(FixmodTest, AWordNamedTwiceIsPatchedTwice) {
    ElfWriter w = two_segments({0x5u}, 0x10000);
    // Each record works on the word as the one before left it: 5 becomes 0x10005, then 0x20005.
    // The last one adds only the low half of 0x10000, which is zero, and so changes nothing.
    w.add_reloc_ph({{0, 2, 0, 1}, {0, 2, 0, 1}, {0, 1, 0, 1}});
    const Bytes input = w.build();
    EXPECT_EQ(get32(fix_ok(input), ph_data(input, 0)), 0x20005u);
}

// ---------------------------------------------------------------------------
// HI16 / LO16
// ---------------------------------------------------------------------------

struct HiLoCase {
    const char* name;
    // The instruction words before the patch, the base added to the pair, and the two words
    // expected afterwards.
    uint32_t hi, lo, base, want_hi, want_lo;
};

// The high half is worked out from S = (hi << 16) + signed lo + base, rounded by 0x8000. In
// negative_lo_rounds_up, S = 0x10000 - 0x8000 + 0x10000 = 0x18000, and 0x18000 + 0x8000 = 0x20000
// gives 2. In high_half_wraps, S is 0xFFFFFFFF and rounding carries past 32 bits, so the high half
// becomes 0.
const HiLoCase kHiLoCases[] = {
    {"no_carry", 0x3C040000u, 0x24841234u, 0x00010000u, 0x3C040001u, 0x24841234u},
    {"negative_lo_rounds_up", 0x3C040001u, 0x24848000u, 0x00010000u, 0x3C040002u, 0x24848000u},
    {"base_low_bits_round_up", 0x3C040000u, 0x24841000u, 0x00007000u, 0x3C040001u, 0x24848000u},
    {"bit15_clear_no_round", 0x3C040000u, 0x24840FFFu, 0x00007000u, 0x3C040000u, 0x24847FFFu},
    {"high_half_wraps", 0x3C04FFFFu, 0x24847FFFu, 0x00008000u, 0x3C040000u, 0x2484FFFFu},
    {"upper_bits_kept", 0xFFFF1234u, 0x24840000u, 0x00010000u, 0xFFFF1235u, 0x24840000u},
};

class HiLo : public FixmodTest, public ::testing::WithParamInterface<HiLoCase> {};

TEST_P(HiLo, PairsWithTheLo16Partner) {
    const HiLoCase& c = GetParam();
    ElfWriter w = two_segments({c.hi, c.lo}, c.base);
    // The HI16 record comes first because its partner is looked for among later records. The LO16
    // record is then applied to its own word in its turn.
    w.add_reloc_ph({{0, 5, 0, 1}, {4, 6, 0, 1}});
    const Bytes input = w.build();
    const Bytes output = fix_ok(input);
    const size_t at = ph_data(input, 0);
    EXPECT_EQ(get32(output, at), c.want_hi);
    EXPECT_EQ(get32(output, at + 4), c.want_lo);
    expect_only_words_changed(input, output, {at, at + 4});
    // The pair still names the same address, now with the base added.
    auto addr = [](uint32_t hi, uint32_t lo) { return (hi << 16) + (uint32_t)(int32_t)(int16_t)lo; };
    // This holds whatever the table says, so a wrong row cannot pass by agreeing with a wrong
    // result. For negative_lo_rounds_up the pair names 0x10000 - 0x8000 = 0x8000 before and
    // 0x20000 - 0x8000 = 0x18000 after, which is 0x10000 more. The sums are unsigned and so wrap
    // at 32 bits, as the patch does.
    EXPECT_EQ(addr(c.want_hi, c.want_lo), addr(c.hi, c.lo) + c.base);
}

INSTANTIATE_TEST_SUITE_P(Table, HiLo, ::testing::ValuesIn(kHiLoCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FixmodTest, Hi16WithoutLaterLo16UsesZero) {
    // The word after the HI16 would give lo = -0x8000 if it were taken.
    ElfWriter w = two_segments({0x3C040000u, 0x00008000u}, 0x18000);
    // Records of types 2 and 1 on the neighbouring word must not be taken for a LO16 partner,
    // whether they stand before or after the HI16. The last record is itself a HI16 with nothing
    // after it.
    w.add_reloc_ph({{4, 2, 0, 1}, {0, 5, 0, 1}, {4, 1, 0, 1}, {4, 5, 0, 1}});
    const Bytes input = w.build();
    const Bytes output = fix_ok(input);
    const size_t at = ph_data(input, 0);
    EXPECT_EQ(get32(output, at), 0x3C040002u); // S = 0x18000, rounded up
    // 0x8000 + 0x18000 (R_MIPS_32) -> 0x20000; R_MIPS_16 -> 0x28000; HI16 of
    // 0x28000 with lo 0: S = 0x80000000 + 0x18000, rounded up -> 0x8002.
    EXPECT_EQ(get32(output, at + 4), 0x00028002u);
}

TEST_F(FixmodTest, Hi16PartnerIsFoundAcrossRecordsAndBlocks) {
    // The base is chosen so that the partner matters: without it, 0x17000 + 0x8000 = 0x1F000 would
    // give a high half of 1, with its 0x1000 the result is 2.
    ElfWriter w = two_segments({0x3C040000u, 0, 0x3C050000u, 0, 0x24841000u}, 0x17000);
    w.add_reloc_ph({{0, 5, 0, 1}, {4, 2, 0, 1}, {8, 5, 0, 1}});
    // The only LO16 is in the second block, so the search for a partner has to run over all blocks
    // as one list.
    w.add_reloc_ph({{12, 1, 0, 1}, {16, 6, 0, 1}});
    const Bytes input = w.build();
    const Bytes output = fix_ok(input);
    const size_t at = ph_data(input, 0);
    // S = 0x17000 + 0x1000 = 0x18000 for both HI16 records.
    EXPECT_EQ(get32(output, at), 0x3C040002u);
    EXPECT_EQ(get32(output, at + 4), 0x17000u);
    EXPECT_EQ(get32(output, at + 8), 0x3C050002u);
    // The type 1 record adds only the low half of 0x17000 to a zero word, hence 0x7000.
    EXPECT_EQ(get32(output, at + 12), 0x7000u);
    // 0x1000 + 0x7000 = 0x8000. Serving as partner for two HI16 records must not patch the word;
    // had it done so even once, the low half would have ended higher.
    EXPECT_EQ(get32(output, at + 16), 0x24848000u); // the LO16 applied once, on its own
    expect_only_words_changed(input, output, {at, at + 4, at + 8, at + 12, at + 16});
}

TEST_F(FixmodTest, Hi16ReadsThePartnerWordAsTheImageHoldsIt) {
    ElfWriter w = two_segments({0x3C040000u, 0x24841000u}, 0x7000);
    // Record 0 patches the LO16 word before the HI16 reads it: 0x1000 -> 0x8000.
    w.add_reloc_ph({{4, 1, 0, 1}, {0, 5, 0, 1}, {4, 6, 0, 1}});
    const Bytes input = w.build();
    const Bytes output = fix_ok(input);
    const size_t at = ph_data(input, 0);
    // With the 0x1000 the input file holds, S would be 0x8000 and the high half 1, so the 0 here
    // shows that the partner is read from the patched image.
    EXPECT_EQ(get32(output, at), 0x3C040000u);     // S = 0x7000 - 0x8000 = 0xFFFFF000, rounded: 0
    EXPECT_EQ(get32(output, at + 4), 0x2484F000u); // 0x8000 + 0x7000
}

TEST_F(FixmodTest, Hi16PartnerValueSegmentIsNotExamined) {
    ElfWriter w = two_segments({0x3C040000u, 0x24840000u}, 0x10000);
    // The LO16 names a value segment that does not exist. As a partner only its target word is of
    // interest, so the HI16 before it goes through, and the error comes when record 1 has its own
    // turn: the message lacks the LO16 prefix that a failed partner lookup prints.
    w.add_reloc_ph({{0, 5, 0, 1}, {4, 6, 0, 9}});
    const Result r = fix(w.build());
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "qv_fixmod: relocation 1 names segment 9, module has 2\n");
}

TEST_F(FixmodTest, Hi16WithZeroBaseLooksForNoPartner) {
    ElfWriter w = two_segments({0x3C040000u, 0x24840000u}, 0x10000);
    // Value segment 0 loads at 0, so record 0 changes nothing and needs no partner. Had it looked,
    // it would have met offset segment 7 and reported an "LO16 relocation 1" instead.
    w.add_reloc_ph({{0, 5, 0, 0}, {4, 6, 7, 0}});
    const Result r = fix(w.build());
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "qv_fixmod: relocation 1 names segment 7, module has 2\n");
}

TEST_F(FixmodTest, ManyHi16RecordsShareOneLo16) {
    std::vector<R> relocs;
    // Keep this below 0x10000: each record adds one to the low half of the same word, which would
    // wrap beyond that. A fresh forward scan for each record would visit about 200 million records
    // in all.
    const int n = 20000;
    for (int i = 0; i < n; ++i) relocs.push_back({0, 5, 0, 1});
    relocs.push_back({4, 6, 0, 1});
    ElfWriter w = two_segments({0x3C040000u, 0x24848000u}, 0x10000);
    w.add_reloc_ph(relocs);
    const Bytes input = w.build();
    const Bytes output = fix_ok(input);
    // Each HI16: S = (hi << 16) + 0x10000 - 0x8000, rounded up: hi + 1.
    EXPECT_EQ(get32(output, ph_data(input, 0)), 0x3C040000u + n);
}

// ---------------------------------------------------------------------------
// Where the blocks come from
// ---------------------------------------------------------------------------

TEST_F(FixmodTest, ModuleWithoutRelocationsIsCopied) {
    ElfWriter w = two_segments({1, 2, 3}, 0x10000);
    // Neither a program header of a type the tool does not use nor an ordinary section may count
    // as a relocation block, so the output must equal the input byte for byte.
    w.add_ph(0x6474E551u, 0, ElfWriter::words({9})); // some other type
    w.add_section(ElfWriter::SHT_PROGBITS, ElfWriter::words({4, 5}), ".data");
    const Bytes input = w.build();
    EXPECT_EQ(fix_ok(input), input);
}

TEST_F(FixmodTest, ProgramHeaderBlocksWinOverSections) {
    ElfWriter w = two_segments({1, 2}, 0x10000);
    w.add_reloc_ph({{0, 2, 0, 1}});
    w.add_reloc_section({{4, 2, 0, 1}});
    // A section of this type is a failure when the section table is scanned, as the
    // compressed_section case shows. Success here means that a block among the program headers
    // keeps the tool from scanning the sections at all.
    w.add_section(PRX_RELOC_Z, ElfWriter::words({0, 0}), ".rel.z"); // not noticed either
    const Bytes input = w.build();
    const Bytes output = fix_ok(input);
    const size_t at = ph_data(input, 0);
    EXPECT_EQ(get32(output, at), 0x10001u);
    expect_only_words_changed(input, output, {at});
}

TEST_F(FixmodTest, SectionBlocksApplyWithoutProgramHeaderBlocks) {
    ElfWriter w = two_segments({1, 2, 3}, 0x10000);
    // Two blocks with an ordinary section between them: the scan must skip what is no relocation
    // section and still go on to the next block. The first word is named by no record and must
    // stay 1.
    w.add_reloc_section({{4, 2, 0, 1}});
    w.add_section(ElfWriter::SHT_PROGBITS, ElfWriter::words({7}), ".data");
    w.add_reloc_section({{8, 2, 0, 1}}, ".rel.data");
    const Bytes input = w.build();
    const Bytes output = fix_ok(input);
    const size_t at = ph_data(input, 0);
    EXPECT_EQ(get32(output, at + 4), 0x10002u);
    EXPECT_EQ(get32(output, at + 8), 0x10003u);
    expect_only_words_changed(input, output, {at + 4, at + 8});
}

TEST_F(FixmodTest, SectionTableIsReadUpToTheLastWholeEntry) {
    ElfWriter w = two_segments({1, 2}, 0x10000);
    w.add_reloc_section({{0, 2, 0, 1}}, nullptr);
    w.add_reloc_section({{4, 2, 0, 1}}, nullptr);
    // No names: the table is the null section and the two blocks, last in the file.
    Bytes input = w.build();
    // The test depends on the section table being the last thing in the file: three entries of 40
    // bytes from the offset at byte 32 must end at the file's size. Otherwise the byte cut off
    // next would belong to something else.
    ASSERT_EQ(get32(input, 32) + 3 * 40, input.size());
    input.pop_back(); // the second block's entry is no longer whole
    const Bytes output = fix_ok(input);
    const size_t at = ph_data(input, 0);
    // Only the first block's record is applied; the second word keeps its 2, because an incomplete
    // entry ends the scan without being an error.
    EXPECT_EQ(get32(output, at), 0x10001u);
    expect_only_words_changed(input, output, {at});

    ElfWriter w2 = two_segments({1, 2}, 0x10000);
    w2.add_reloc_section({{0, 2, 0, 1}});
    // An entry count that is too large is tolerated in the same way: the entries that fit in the
    // file are used. The program header table is stricter, and there the same mistake is reported
    // as truncated.
    w2.shnum = 50; // runs past the end of the file
    const Bytes input2 = w2.build();
    const Bytes output2 = fix_ok(input2);
    EXPECT_EQ(get32(output2, ph_data(input2, 0)), 0x10001u);
}

TEST_F(FixmodTest, SectionScanNeedsOffsetCountAndEntrySize) {
    ElfWriter w = two_segments({1}, 0x10000);
    w.add_reloc_section({{0, 2, 0, 1}});
    const Bytes base = w.build();

    Bytes no_shoff = base;
    // Byte 32 of an ELF32 header holds the offset of the section table. Zero means there is none,
    // so the module counts as one without relocations and is copied.
    ElfWriter::put32(no_shoff, 32, 0);
    EXPECT_EQ(fix_ok(no_shoff), no_shoff);

    Bytes no_shnum = base;
    // Byte 48 holds the number of section entries.
    ElfWriter::put16(no_shnum, 48, 0);
    EXPECT_EQ(fix_ok(no_shnum), no_shnum);

    Bytes small_entries = base;
    // Byte 46 holds the size of a section entry. With 39 bytes, one short of the 40 an entry
    // takes, the sections are ignored and the run still succeeds, whereas a program header entry
    // size that is too small is a failure.
    ElfWriter::put16(small_entries, 46, 39);
    EXPECT_EQ(fix_ok(small_entries), small_entries);
}

TEST_F(FixmodTest, BlockSizeIsRoundedDownToWholeRecords) {
    ElfWriter w = two_segments({1, 2}, 0x10000);
    const size_t i = w.add_reloc_ph({{0, 2, 0, 1}, {4, 2, 0, 1}, {8, 2, 9, 9}});
    // A record takes 8 bytes, so 20 bytes hold two and a half. The third names segments 9 and 9,
    // which the module lacks; reading it would make the run fail.
    w.ph[i].filesz = 20; // two records and half of the third
    const Bytes input = w.build();
    const Bytes output = fix_ok(input);
    const size_t at = ph_data(input, 0);
    EXPECT_EQ(get32(output, at), 0x10001u);
    EXPECT_EQ(get32(output, at + 4), 0x10002u);
}

TEST_F(FixmodTest, EmptyBlockAtTheEndOfTheFileIsInBounds) {
    ElfWriter w = two_segments({1}, 0x10000);
    const size_t i = w.add_reloc_ph({});
    w.ph[i].filesz = 7;
    Bytes input = w.build();
    // The file has to be built once to learn its size, then again with the header pointing there.
    // Seven bytes round down to no records, so the block ends exactly at the end of the file and
    // is accepted; further out even an empty block is refused, as empty_block_beyond_file shows.
    w.ph[i].offset = (uint32_t)input.size(); // 7 bytes at the very end: zero records
    input = w.build();
    EXPECT_EQ(fix_ok(input), input);
}

// ---------------------------------------------------------------------------
// Failures (exit status 1)
// ---------------------------------------------------------------------------

struct BadCase {
    // One broken module with the exact text expected on the error stream.
    const char* name;
    // A function rather than the bytes, so that a module is built only when its test runs.
    std::function<Bytes()> make;
    std::string message; // "{N}" is replaced by make()'s size where noted
};

Bytes simple_module() {
    // The smallest module with one valid record: the first word changes from 1 to 0x10001. The bad
    // cases damage copies of it, and the tests of the output file use it whole.
    ElfWriter w = two_segments({1, 2}, 0x10000);
    w.add_reloc_ph({{0, 2, 0, 1}});
    return w.build();
}

const std::vector<BadCase>& bad_cases() {
    // Built at the first call and kept, so the range of indices, the test names and the test body
    // all see the same list in the same order.
    static const std::vector<BadCase> cases = {
        {"empty_file", [] { return Bytes{}; }, "qv_fixmod: not an ELF\n"},
        {"shorter_than_header", [] { Bytes b = simple_module(); b.resize(51); return b; },
         "qv_fixmod: not an ELF\n"},
        {"wrong_magic", [] { Bytes b = simple_module(); b[3] = 'G'; return b; }, "qv_fixmod: not an ELF\n"},
        {"phentsize_below_24",
         [] {
             // The tool needs the first 24 bytes of an entry, the fields up to the memory size; 23
             // is the largest entry size that falls short.
             ElfWriter w = two_segments({1}, 0x10000);
             w.phentsize = 23;
             return w.build();
         },
         "qv_fixmod: truncated program header\n"},
        {"phoff_beyond_file",
         [] {
             Bytes b = simple_module();
             ElfWriter::put32(b, 28, (uint32_t)b.size());
             return b;
         },
         "qv_fixmod: truncated program header\n"},
        {"entry_one_byte_short",
         [] {
             // 23 bytes are left after the table's start where an entry needs 24. Byte 28 holds
             // the table's offset and byte 44 the entry count, set to 1 so that only this entry is
             // in question.
             Bytes b = simple_module();
             ElfWriter::put32(b, 28, (uint32_t)b.size() - 23);
             ElfWriter::put16(b, 44, 1);
             return b;
         },
         "qv_fixmod: truncated program header\n"},
        {"entry_exactly_at_end_is_read",
         [] {
             Bytes b = simple_module();
             // The counterpart of the case before: 24 bytes are just enough, so the bounds check
             // passes and the run fails only later, for want of a loadable segment.
             ElfWriter::put32(b, 28, (uint32_t)b.size() - 24); // reads some type, not PT_LOAD
             ElfWriter::put16(b, 44, 1);
             return b;
         },
         "qv_fixmod: no PT_LOAD segments\n"},
        {"phoff_near_4g_does_not_wrap",
         [] {
             Bytes b = simple_module();
             // In 32 bits 0xFFFFFFF0 + 24 would come to 8 and look as if it were inside the file,
             // so the sum has to be made in a wider type.
             ElfWriter::put32(b, 28, 0xFFFFFFF0u);
             return b;
         },
         "qv_fixmod: truncated program header\n"},
        {"entry_offset_does_not_wrap",
         [] {
             Bytes b = simple_module();
             // Entries are now 65535 bytes apart and 65535 in number, the largest values the two
             // 16-bit fields hold; the second entry already starts past the end of this module.
             ElfWriter::put16(b, 42, 0xFFFF);
             ElfWriter::put16(b, 44, 0xFFFF);
             return b;
         },
         "qv_fixmod: truncated program header\n"},
        {"compressed_program_header",
         [] {
             ElfWriter w = two_segments({1}, 0x10000);
             w.add_ph(PRX_RELOC_Z, 0, ElfWriter::words({0, 0}));
             return w.build();
         },
         "qv_fixmod: compressed PRX relocations (0x700000A1) are not supported yet\n"},
        {"compressed_before_truncated_entry",
         [] {
             ElfWriter w;
             w.add_ph(PRX_RELOC_Z, 0, ElfWriter::words({0, 0}));
             // Entries are examined one after the other, so the first one's type is reported
             // before the tool gets to an entry that lies outside the file.
             w.phnum = 1000;
             return w.build();
         },
         "qv_fixmod: compressed PRX relocations (0x700000A1) are not supported yet\n"},
        {"compressed_section",
         [] {
             ElfWriter w = two_segments({1}, 0x10000);
             w.add_reloc_section({{0, 2, 0, 1}});
             w.add_section(PRX_RELOC_Z, ElfWriter::words({0, 0}), ".rel.z");
             return w.build();
         },
         "qv_fixmod: compressed PRX relocations (0x700000A1) are not supported yet\n"},
        {"compressed_section_before_missing_segments",
         [] {
             // With no loadable segment either, the message shows which check goes first: the
             // sections are scanned before the segments are counted.
             ElfWriter w;
             w.add_section(PRX_RELOC_Z, ElfWriter::words({0, 0}), ".rel.z");
             return w.build();
         },
         "qv_fixmod: compressed PRX relocations (0x700000A1) are not supported yet\n"},
        {"phnum_zero",
         [] {
             ElfWriter w = two_segments({1}, 0x10000);
             w.add_reloc_ph({{0, 2, 0, 1}});
             // With no entries the block is not found and neither are the segments, though their
             // data is in the file.
             w.phnum = 0;
             return w.build();
         },
         "qv_fixmod: no PT_LOAD segments\n"},
        {"phnum_zero_entry_size_unchecked",
         [] {
             ElfWriter w = two_segments({1}, 0x10000);
             w.phnum = 0;
             // An entry size of 0 would be a truncated header if there were an entry to read; with
             // a count of 0 it is not looked at.
             w.phentsize = 0;
             return w.build();
         },
         "qv_fixmod: no PT_LOAD segments\n"},
        {"no_pt_load",
         [] {
             ElfWriter w;
             w.add_reloc_ph({{0, 2, 0, 1}});
             return w.build();
         },
         "qv_fixmod: no PT_LOAD segments\n"},
        {"block_beyond_file",
         [] {
             ElfWriter w = two_segments({1}, 0x10000);
             const size_t i = w.add_reloc_ph({{0, 2, 0, 1}});
             w.ph[i].filesz = 16; // one record more than the file holds
             return w.build();
         },
         "qv_fixmod: relocation block out of file bounds\n"},
        {"block_end_does_not_wrap",
         [] {
             ElfWriter w = two_segments({1}, 0x10000);
             const size_t i = w.add_reloc_ph({{0, 2, 0, 1}});
             // 0xFFFFFFFC + 8 would wrap to 4 in 32 bits and pass a naive comparison with the
             // file's size.
             w.ph[i].offset = 0xFFFFFFFCu;
             return w.build();
         },
         "qv_fixmod: relocation block out of file bounds\n"},
        {"block_size_does_not_wrap",
         [] {
             ElfWriter w = two_segments({1}, 0x10000);
             const size_t i = w.add_reloc_ph({{0, 2, 0, 1}});
             // Rounded down to whole records this is 0xFFFFFFF8, and adding the block's offset to
             // that would wrap in 32 bits.
             w.ph[i].filesz = 0xFFFFFFFFu;
             return w.build();
         },
         "qv_fixmod: relocation block out of file bounds\n"},
        {"empty_block_beyond_file",
         [] {
             ElfWriter w = two_segments({1}, 0x10000);
             const size_t i = w.add_reloc_ph({{0, 2, 0, 1}});
             // The offset is checked even though 7 bytes hold no record.
             w.ph[i].offset = 0x100000;
             w.ph[i].filesz = 7;
             return w.build();
         },
         "qv_fixmod: relocation block out of file bounds\n"},
        {"later_block_beyond_file",
         [] {
             ElfWriter w = two_segments({1}, 0x10000);
             w.add_reloc_ph({{0, 2, 0, 1}});
             const size_t i = w.add_reloc_ph({{0, 2, 0, 1}});
             w.ph[i].filesz = 0x1000;
             return w.build();
         },
         "qv_fixmod: relocation block out of file bounds\n"},
        {"section_block_beyond_file",
         [] {
             ElfWriter w = two_segments({1}, 0x10000);
             const size_t i = w.add_reloc_section({{0, 2, 0, 1}});
             w.sh[i - 1].size = 0x10000;
             return w.build();
         },
         "qv_fixmod: relocation block out of file bounds\n"},
        {"offset_segment_missing",
         [] {
             ElfWriter w = two_segments({1}, 0x10000);
             // Segments are numbered from 0, so in a module with two the number 2 is the first
             // that is missing.
             w.add_reloc_ph({{0, 2, 2, 1}});
             return w.build();
         },
         "qv_fixmod: relocation 0 names segment 2, module has 2\n"},
        {"value_segment_missing_larger_reported",
         [] {
             ElfWriter w = two_segments({1}, 0x10000);
             // Both segments are missing here; the message names the larger number, whichever of
             // the two fields it stands in. The next case has them the other way round.
             w.add_reloc_ph({{0, 2, 5, 200}});
             return w.build();
         },
         "qv_fixmod: relocation 0 names segment 200, module has 2\n"},
        {"offset_segment_larger_reported",
         [] {
             ElfWriter w = two_segments({1}, 0x10000);
             w.add_reloc_ph({{0, 2, 255, 3}});
             return w.build();
         },
         "qv_fixmod: relocation 0 names segment 255, module has 2\n"},
        {"index_counts_over_blocks",
         [] {
             ElfWriter w = two_segments({1}, 0x10000);
             w.add_reloc_ph({{0, 2, 0, 1}, {0, 0, 0, 0}});
             // Records are numbered through all blocks: the first block holds 0 and 1, so this one
             // is 2.
             w.add_reloc_ph({{0, 2, 0, 3}});
             return w.build();
         },
         "qv_fixmod: relocation 2 names segment 3, module has 2\n"},
        {"zero_base_still_checks_segments",
         [] {
             ElfWriter w = two_segments({1}, 0x10000);
             // Type 3 is unsupported as well, so the message also shows that segments are checked
             // before the type.
             w.add_reloc_ph({{0, 3, 0, 4}});
             return w.build();
         },
         "qv_fixmod: relocation 0 names segment 4, module has 2\n"},
        {"other_headers_are_no_segments",
         [] {
             ElfWriter w;
             // Only loadable entries get a segment number. The note in front takes none, which
             // leaves segment 0 as the only one and makes segment 1 missing.
             w.add_ph(4, 0, ElfWriter::words({0})); // PT_NOTE
             w.add_load(0, ElfWriter::words({1}));
             w.add_reloc_ph({{0, 2, 0, 1}});
             return w.build();
         },
         "qv_fixmod: relocation 0 names segment 1, module has 1\n"},
        {"lo16_partner_segment_missing",
         [] {
             ElfWriter w = two_segments({0x3C040000u, 0x24840000u}, 0x10000);
             // The search steps over the type 2 record and finds record 2. Its offset segment is
             // needed to locate the partner word, so the failure comes while record 0 is handled,
             // and the message says LO16.
             w.add_reloc_ph({{0, 5, 0, 1}, {4, 2, 0, 1}, {4, 6, 7, 0}});
             return w.build();
         },
         "qv_fixmod: LO16 relocation 2 names segment 7, module has 2\n"},
        {"lo16_partner_outside",
         [] {
             ElfWriter w = two_segments({0x3C040000u, 0x24840000u}, 0x10000);
             w.add_reloc_ph({{0, 5, 0, 1}, {0x40, 6, 0, 1}});
             return w.build();
         },
         "qv_fixmod: relocation target 0x00000040 is outside the file-backed image\n"},
        {"target_in_bss",
         [] {
             ElfWriter w;
             w.add_load(0, ElfWriter::words({1, 2, 3, 4}), 0x100); // 16 bytes backed by the file
             w.add_load(0x10000, ElfWriter::words({0}));
             // The first segment takes 0x100 bytes in memory but 16 in the file, so 0x10 is the
             // first address with no file data behind it, although it is inside the segment.
             w.add_reloc_ph({{0x10, 2, 0, 1}});
             return w.build();
         },
         "qv_fixmod: relocation target 0x00000010 is outside the file-backed image\n"},
        {"target_below_every_segment",
         [] {
             ElfWriter w;
             w.add_load(0x100, ElfWriter::words({1}));
             w.add_reloc_ph({{0xFFFFFF00u, 2, 0, 0}}); // 0xFFFFFF00 + 0x100 = 0
             return w.build();
         },
         "qv_fixmod: relocation target 0x00000000 is outside the file-backed image\n"},
        {"zero_base_still_checks_target",
         [] {
             ElfWriter w = two_segments({1}, 0x10000);
             // The base is zero and the type unsupported, which together would change nothing and
             // pass, but the target has to be in the image all the same.
             w.add_reloc_ph({{0x20, 255, 0, 0}});
             return w.build();
         },
         "qv_fixmod: relocation target 0x00000020 is outside the file-backed image\n"},
        {"target_word_past_end_of_file",
         [] {
             ElfWriter w;
             w.add_reloc_ph({{6, 2, 0, 0}});
             w.add_load(0, ElfWriter::words({1, 2})); // the file's last 8 bytes
             // The header claims more data than the file has, so address 6 passes the segment
             // check. It maps to 6 bytes after the last 8 bytes' start, that is the file's size
             // less 2, where only half a word is left.
             w.ph[1].filesz = 0x100;
             return w.build();
         },
         "qv_fixmod: target 0x00000006 (offset {N-2}) out of file bounds\n"},
        {"target_offset_does_not_wrap",
         [] {
             ElfWriter w;
             w.add_load(0, ElfWriter::words({1, 2}));
             // The offset is 0xFFFFFFFC + 4 = 4294967296. In 32 bits it would be 0, and the patch
             // would land on the start of the ELF header.
             w.ph[0].offset = 0xFFFFFFFCu;
             w.add_reloc_ph({{4, 2, 0, 0}});
             return w.build();
         },
         "qv_fixmod: target 0x00000004 (offset 4294967296) out of file bounds\n"},
        {"unsupported_type_3",
         [] {
             ElfWriter w = two_segments({1}, 0x10000);
             w.add_reloc_ph({{0, 3, 1, 1}}); // target 0x10000; message names r_offset
             return w.build();
         },
         "qv_fixmod: unsupported relocation type 3 at 0x00000000\n"},
        {"unsupported_type_7",
         [] {
             ElfWriter w = two_segments({1, 2}, 0x10000);
             // The first record is valid and already applied in memory when the second one fails.
             w.add_reloc_ph({{0, 2, 0, 1}, {4, 7, 0, 1}});
             return w.build();
         },
         "qv_fixmod: unsupported relocation type 7 at 0x00000004\n"},
        {"unsupported_type_255",
         [] {
             ElfWriter w;
             w.add_load(0, ElfWriter::words({1}));
             w.add_load(0x10000, ElfWriter::words({1, 2, 3}));
             w.add_reloc_ph({{8, 255, 1, 1}}); // target 0x10008
             return w.build();
         },
         "qv_fixmod: unsupported relocation type 255 at 0x00000008\n"},
    };
    return cases;
}

// The parameter is an index into bad_cases(), not the case itself.
class BadInput : public FixmodTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(BadInput, FailsWithItsMessageAndWritesNothing) {
    const BadCase& c = bad_cases()[GetParam()];
    const Bytes input = c.make();
    std::string message = c.message;
    // The size of the built module is not known in the table, so a message that depends on it
    // carries a mark that is replaced here. Messages without the mark stay as they are.
    if (const size_t at = message.find("{N-2}"); at != std::string::npos)
        message.replace(at, 5, std::to_string(input.size() - 2));

    Result r = fix(input);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, message);
    EXPECT_FALSE(fs::exists(out()));
    // The only name left is the input's, so the failed run left no temporary file either.
    EXPECT_EQ(dir_names(dir.path()), std::set<std::string>{"in.elf"});
    EXPECT_EQ(read_file(in()), input);

    // An output that exists is left alone.
    const Bytes old = {'o', 'l', 'd'};
    // The same failure once more, this time with something to lose: the old three bytes must
    // survive, which rules out opening the output for writing before the module has been checked.
    write_file(out(), old);
    r = fix(input);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, message);
    EXPECT_EQ(read_file(out()), old);
    EXPECT_EQ(dir_names(dir.path()), (std::set<std::string>{"in.elf", "out.elf"}));

    // In place: the input stays as it was.
    r = run_tool({"qv_fixmod", in().string(), in().string()});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, message);
    EXPECT_EQ(read_file(in()), input);
}

INSTANTIATE_TEST_SUITE_P(Table, BadInput, ::testing::Range<size_t>(0, bad_cases().size()),
                         [](const auto& info) { return std::string(bad_cases()[info.param].name); });

TEST_F(FixmodTest, FailureInApplyLeavesEarlierPatchesInMemoryOnly) {
    ElfWriter w = two_segments({1}, 0x10000);
    // Record 0 patches the word and record 1 then fails, on the same word. With input and output
    // the same file, a tool that wrote patches as it went would leave 0x10001 behind.
    w.add_reloc_ph({{0, 2, 0, 1}, {0, 3, 0, 1}});
    const Bytes input = w.build();
    write_file(in(), input);
    const Result r = run_tool({"qv_fixmod", in().string(), in().string()});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "qv_fixmod: unsupported relocation type 3 at 0x00000000\n");
    EXPECT_EQ(read_file(in()), input);
}

struct OomCase {
    // Which allocation is to fail, counted from 0 within a run.
    long allocation;
    const char* what;
};

TEST_F(FixmodTest, EveryAllocationFailureIsOutOfMemory) {
    // 5 segments (the list grows once), one block, 65 records (grows once).
    ElfWriter w;
    for (uint32_t s = 0; s < 5; ++s) w.add_load(s * 0x10000, ElfWriter::words({s}));
    // All 65 records add segment 1's base to the same word, which starts at 0, so the result
    // counts how many were applied.
    std::vector<R> relocs(65, R{0, 2, 0, 1});
    w.add_reloc_ph(relocs);
    const Bytes input = w.build();
    // The order is that in which a run allocates, so a new or moved allocation in the tool shifts
    // these numbers.
    const OomCase cases[] = {{0, "image"},        {1, "segment list"}, {2, "segment list growth"},
                             {3, "block list"},   {4, "record list"},  {5, "record list growth"}};
    for (const OomCase& c : cases) {
        // Set anew before each run; the number counts the allocations of the run that follows.
        qv_fixmod_test_fail_allocation(c.allocation);
        const Result r = fix(input);
        EXPECT_EQ(r.rc, 1) << c.what;
        EXPECT_EQ(r.err, "qv_fixmod: out of memory\n") << c.what;
        EXPECT_FALSE(fs::exists(out())) << c.what;
    }
    // The failing index lies one past the last, so this run must succeed. If it failed, the tool
    // would have gained an allocation that the table above does not cover.
    qv_fixmod_test_fail_allocation(6); // there is no seventh allocation
    const Bytes output = fix_ok(input);
    EXPECT_EQ(get32(output, ph_data(input, 0)), 65u * 0x10000u);
}

TEST_F(FixmodTest, MissingInputPrintsTheSystemError) {
    const fs::path missing = dir.path() / "missing.elf";
    const Result r = run_tool({"qv_fixmod", missing.string(), out().string()});
    EXPECT_EQ(r.rc, 1);
    // System errors start with the path instead of the tool's name.
    EXPECT_EQ(r.err, missing.string() + ": No such file or directory\n");
    EXPECT_FALSE(fs::exists(out()));
}

TEST_F(FixmodTest, ShortReadOfTheInput) {
    // sysfs files say 4096 bytes at their end and read back fewer.
    const char* path = "/sys/devices/system/cpu/online";
    std::FILE* f = std::fopen(path, "rb");
    if (!f) GTEST_SKIP() << "no " << path;
    // Seeking to the end asks for the size the file claims, which is then compared with the bytes
    // it really yields. The test means something only where the two differ, so it is skipped
    // elsewhere.
    std::fseek(f, 0, SEEK_END);
    const long end = std::ftell(f);
    std::fclose(f);
    if (end <= 0 || read_file(path).size() >= (size_t)end) GTEST_SKIP() << path << " reads whole";
    const Result r = run_tool({"qv_fixmod", path, out().string()});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, std::string("qv_fixmod: failed to read ") + path + "\n");
    EXPECT_FALSE(fs::exists(out()));
}

TEST_F(FixmodTest, OutputThatCannotBeOpened) {
    write_file(in(), simple_module());
    // The folder that should hold the output does not exist, so the failure comes from creating a
    // file there.
    const fs::path nowhere = dir.path() / "no_such_dir" / "out.elf";
    Result r = run_tool({"qv_fixmod", in().string(), nowhere.string()});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, nowhere.string() + ": No such file or directory\n");

    // Here the output path names a folder. It must be refused and stay as it is, with nothing put
    // into it or beside it.
    const fs::path folder = dir.path() / "folder";
    fs::create_directory(folder);
    r = run_tool({"qv_fixmod", in().string(), folder.string()});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, folder.string() + ": Is a directory\n");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(dir_names(dir.path()), (std::set<std::string>{"in.elf", "folder"}));
}

// A disk that fills up while the output is written.
TEST_F(FixmodTest, ShortWriteOfTheOutput) {
    const Bytes module = simple_module();
    constexpr size_t kLimit = 128;
    // A module within the limit would be written whole and the failure under test would not occur.
    ASSERT_GT(module.size(), kLimit);
    write_file(in(), module);
    const std::string want = "qv_fixmod: failed to write " + out().string() + "\n";
    const int got = with_file_size_limit(kLimit, [&] {
        const Result r = run_tool({"qv_fixmod", in().string(), out().string()});
        // The lambda gives its verdict as a number, which the helper hands back: 0 for the
        // expected failure, otherwise which of the two checks went wrong.
        return r.rc != 1 ? 1 : r.err != want ? 2 : 0;
    });
    EXPECT_EQ(got, 0) << "1: wrong exit code, 2: wrong message";
}

// ---------------------------------------------------------------------------
// Command line and output file
// ---------------------------------------------------------------------------

TEST_F(FixmodTest, WrongArgumentCountPrintsUsage) {
    write_file(in(), simple_module());
    // One, two and four entries in argv, where exactly three are right. The usage line repeats
    // argv[0] as given, path included.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"./bin/qv_fixmod"},
             {"./bin/qv_fixmod", in().string()},
             {"./bin/qv_fixmod", in().string(), out().string(), "extra"}}) {
        const Result r = run_tool(args);
        EXPECT_EQ(r.rc, 2);
        EXPECT_EQ(r.err, "usage: ./bin/qv_fixmod <in.elf> <out.elf>\n");
    }
    EXPECT_FALSE(fs::exists(out()));

    // A program may be started with an empty argv, where argv[0] is the null pointer at its end.
    // The usage line then falls back to a fixed name instead of printing through that pointer.
    char* no_name[] = {nullptr};
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(qv_fixmod_run(0, no_name, err), 2);
    std::rewind(err);
    char text[128] = {};
    EXPECT_NE(std::fgets(text, sizeof text, err), nullptr);
    std::fclose(err);
    EXPECT_STREQ(text, "usage: qv_fixmod <in.elf> <out.elf>\n");
}

TEST_F(FixmodTest, InputAndOutputMayBeTheSameFile) {
    ElfWriter w = two_segments({0x10u, 0x20u}, 0x10000);
    w.add_reloc_ph({{4, 2, 0, 1}});
    const Bytes input = w.build();
    write_file(in(), input);
    const Result r = run_tool({"qv_fixmod", in().string(), in().string()});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Bytes output = read_file(in());
    const size_t at = ph_data(input, 0) + 4;
    EXPECT_EQ(get32(output, at), 0x10020u);
    expect_only_words_changed(input, output, {at});
    // Whatever the tool uses on the way to replace the file, nothing but the file itself may
    // remain.
    EXPECT_EQ(dir_names(dir.path()), std::set<std::string>{"in.elf"});
}

TEST_F(FixmodTest, OutputReplacesAnOldFileWholeAndKeepsItsMode) {
    const Bytes input = simple_module();
    // The old file is much longer than the module, so the size check below fails if the new
    // content is merely written over its start and an old tail stays.
    write_file(out(), Bytes(10000, 0xEE));
    // Mode 0640, which the finished output must have again. A replacement made as a new file would
    // not get it by itself.
    fs::permissions(out(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const Bytes output = fix_ok(input);
    EXPECT_EQ(output.size(), input.size());
    EXPECT_EQ(get32(output, ph_data(input, 0)), 0x10001u);
    EXPECT_EQ(fs::status(out()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(dir_names(dir.path()), (std::set<std::string>{"in.elf", "out.elf"}));
}

TEST_F(FixmodTest, OutputThroughASymlinkReplacesTheFileItNames) {
    const Bytes input = simple_module();
    const fs::path target = dir.path() / "target.elf";
    write_file(target, {'x'});
    // The link's text is relative and so is resolved from the folder that holds the link, not from
    // the working folder.
    fs::create_symlink("target.elf", out());
    const Bytes output = fix_ok(input);
    // Renaming a new file onto the link's own path would turn it into a plain file and leave the
    // target with its old content.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(out())));
    EXPECT_EQ(read_file(target), output);
    EXPECT_EQ(get32(output, ph_data(input, 0)), 0x10001u);
}

TEST_F(FixmodTest, RelativePathsWork) {
    const Bytes input = simple_module();
    write_file(in(), input);
    const fs::path old = fs::current_path();
    // Bare names have no folder part, so everything the tool creates has to end up in the working
    // folder. That folder is put back right after the run, before the fixture removes the
    // directory.
    fs::current_path(dir.path());
    const Result r = run_tool({"qv_fixmod", "in.elf", "out.elf"});
    fs::current_path(old);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(get32(read_file(out()), ph_data(input, 0)), 0x10001u);
    EXPECT_EQ(dir_names(dir.path()), (std::set<std::string>{"in.elf", "out.elf"}));
}

// ---------------------------------------------------------------------------
// file_off
// ---------------------------------------------------------------------------

struct FileOff {
    // The return value is 0 for success and -1 for an address that cannot be mapped.
    int rc;
    uint64_t offset;
    std::string err;
};

FileOff file_off(const std::vector<QvFixmodSegment>& segs, uint32_t addr, uint64_t size) {
    std::FILE* err = std::tmpfile();
    if (!err) throw std::runtime_error("tmpfile failed");
    // A marker: if the call reports success without storing an offset, the comparison shows 0xDEAD
    // instead of a plausible value.
    uint64_t off = 0xDEAD;
    const int rc = qv_fixmod_file_off(segs.data(), segs.size(), addr, size, &off, err);
    std::rewind(err);
    std::string text;
    for (int c; (c = std::fgetc(err)) != EOF;) text.push_back((char)c);
    std::fclose(err);
    return {rc, off, text};
}

TEST(FixmodFileOff, MapsThroughTheFirstSegmentHoldingTheAddress) {
    // Each segment is given as {file offset, address, size in the file}. The first two overlap
    // from 0x1010 to 0x101F, and the third runs from 0xFFFFFFF0 past the top of the 32-bit range.
    const std::vector<QvFixmodSegment> segs = {
        {0x100, 0x1000, 0x20}, {0x200, 0x1010, 0x40}, {0x10, 0xFFFFFFF0u, 0x20}};
    EXPECT_EQ(file_off(segs, 0x1000, 0x1000).offset, 0x100u);
    // The second segment would have given 0x200 + 8 = 0x208.
    EXPECT_EQ(file_off(segs, 0x1018, 0x1000).offset, 0x118u); // both hold it: the first
    EXPECT_EQ(file_off(segs, 0x1020, 0x1000).offset, 0x210u); // end of the first is outside it
    const FileOff high = file_off(segs, 0xFFFFFFFCu, 0x1000);  // end above 2^32
    EXPECT_EQ(high.rc, 0);
    // 0xFFFFFFFC lies 0xC into the third segment, so 0x10 + 0xC. With the segment's end worked out
    // in 32 bits it would be 0x10, and no high address would seem to be inside.
    EXPECT_EQ(high.offset, 0x1Cu);

    // 0x1050 is the end of the second segment, 0x1010 + 0x40, and so the first address after it.
    const FileOff none = file_off(segs, 0x1050, 0x1000);
    EXPECT_EQ(none.rc, -1);
    EXPECT_EQ(none.err, "qv_fixmod: relocation target 0x00001050 is outside the file-backed image\n");
    EXPECT_EQ(file_off(segs, 0x0FFF, 0x1000).rc, -1);
}

TEST(FixmodFileOff, TheWholeWordMustBeInTheFile) {
    const std::vector<QvFixmodSegment> segs = {{0x100, 0, 0x100}};
    // The word takes the bytes 0x1FC to 0x1FF, the last four of a file of 0x200 bytes.
    EXPECT_EQ(file_off(segs, 0xFC, 0x200).rc, 0);
    const FileOff edge = file_off(segs, 0x10, 0x114);
    EXPECT_EQ(edge.rc, 0);
    EXPECT_EQ(edge.offset, 0x110u);
    // One byte further on, the word would end at 0x111 + 4 = 0x115, past the size of 0x114. The
    // message prints the offset in decimal, 0x111 = 273.
    const FileOff past = file_off(segs, 0x11, 0x114);
    EXPECT_EQ(past.rc, -1);
    EXPECT_EQ(past.err, "qv_fixmod: target 0x00000011 (offset 273) out of file bounds\n");
}

// ---------------------------------------------------------------------------
// The real executable
// ---------------------------------------------------------------------------

std::string quote(const std::string& s) {
    std::string q = "'";
    // Inside single quotes the shell takes everything literally except the quote itself, so that
    // one is written by closing, adding an escaped quote and opening again: it's becomes
    // 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct ExeResult {
    int status;
    std::string out, err;
};

ExeResult run_exe(const fs::path& dir, const std::vector<std::string>& args) {
    // Every part of the command goes through quote(), since the path of the temporary folder may
    // hold characters that the shell would act on.
    std::string cmd = quote(QV_FIXMOD_EXE);
    for (const std::string& a : args) cmd += " " + quote(a);
    const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    cmd += " >" + quote(out.string()) + " 2>" + quote(err.string());
    const int raw = std::system(cmd.c_str());
    // -1 stands for a command that did not end by exiting, a value no real exit status has.
    ExeResult r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, {}, {}};
    const Bytes o = read_file(out), e = read_file(err);
    r.out.assign(o.begin(), o.end());
    r.err.assign(e.begin(), e.end());
    // The capture files lie in the folder under test and would otherwise turn up in the listing at
    // the end.
    fs::remove(out);
    fs::remove(err);
    return r;
}

TEST(FixmodExe, ExitStatusesAndMessages) {
    TempDir dir;
    const fs::path in = dir.path() / "in.elf", out = dir.path() / "out.elf";
    ElfWriter w = two_segments({0x10u, 0x20u}, 0x10000);
    w.add_reloc_ph({{4, 2, 0, 1}});
    const Bytes input = w.build();
    write_file(in, input);

    ExeResult r = run_exe(dir.path(), {});
    EXPECT_EQ(r.status, 2);
    // The usage line names the program by the path it was started with, which is the one in
    // QV_FIXMOD_EXE.
    EXPECT_EQ(r.err, std::string("usage: ") + QV_FIXMOD_EXE + " <in.elf> <out.elf>\n");
    EXPECT_EQ(r.out, "");

    r = run_exe(dir.path(), {in.string(), out.string(), "more"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::string("usage: ") + QV_FIXMOD_EXE + " <in.elf> <out.elf>\n");
    EXPECT_FALSE(fs::exists(out));

    const fs::path bad = dir.path() / "bad.elf";
    write_file(bad, {'n', 'o', 'p', 'e'});
    r = run_exe(dir.path(), {bad.string(), out.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "qv_fixmod: not an ELF\n");
    EXPECT_FALSE(fs::exists(out));

    const fs::path missing = dir.path() / "missing.elf";
    r = run_exe(dir.path(), {missing.string(), out.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, missing.string() + ": No such file or directory\n");

    r = run_exe(dir.path(), {in.string(), out.string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const Bytes output = read_file(out);
    const size_t at = ph_data(input, 0) + 4;
    EXPECT_EQ(get32(output, at), 0x10020u);
    expect_only_words_changed(input, output, {at});

    // The input still holds the unpatched module here, so fixing it in place must give the same
    // bytes as the separate output. A second run in place would add the base again.
    r = run_exe(dir.path(), {in.string(), in.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(in), output);
    EXPECT_EQ(dir_names(dir.path()), (std::set<std::string>{"bad.elf", "in.elf", "out.elf"}));
}

} // namespace
