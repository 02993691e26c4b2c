/*
 * Builds small ELF images with ElfWriter, stores them as temporary files, loads them through
 * psp_module_load and compares the ModuleInfo, guest memory and log text with hand-computed
 * values. The constructor search is also run on words planted straight into guest RAM, and module
 * start is checked by native functions that log what they see into that RAM. Guest memory, CPU
 * registers and the fixture's info are shared state, so each looped case calls reset() before it
 * plants or loads anything. In the start tests a load must come first, because psp_module_start
 * works from the info it filled.
 */
#include "runtime/module.h"

#include "runtime/guest.h"
#include "runtime/memory.h"

#include "elf_writer.h"
#include "fresh_runtime.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Size of the region a module may occupy, counted from its load address. A segment may end exactly
// on this limit but not beyond it.
constexpr uint32_t SPAN = 0x3000000u;

// The format attribute lets the compiler check the arguments against fmt. Text longer than 1023
// characters is cut by vsnprintf, so a very long path would make a comparison fail.
__attribute__((format(printf, 1, 2))) std::string printed(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Byte i is seed + 7 * i modulo 256: seed 1 gives 1, 8, 15, 22. Neighbouring bytes differ, so a
// copy that is off by one shows up, and different seeds tell two segments apart.
std::vector<uint8_t> fill(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = (uint8_t)(seed + i * 7);
    return v;
}

// Compares field by field, so a field added to ModuleInfo must be added here too, or the failure
// test will not notice that it was left set.
bool same(const ModuleInfo& a, const ModuleInfo& b) {
    return a.load_address == b.load_address && a.segment0_end == b.segment0_end &&
           a.highest_end == b.highest_end && a.entry == b.entry && a.gp == b.gp &&
           a.ctor_table == b.ctor_table && a.ctor_count == b.ctor_count;
}

// Stores the words at consecutive addresses four bytes apart. Guest memory must already be
// initialised, and a later reset() discards what was planted.
void plant(uint32_t address, const std::vector<uint32_t>& words) {
    for (size_t i = 0; i < words.size(); ++i) psp_write32(address + 4 * (uint32_t)i, words[i]);
}

// Fixture for loader and search tests. It keeps one ModuleInfo per test; reset() renews memory and
// registers but leaves that struct as the last load left it.
class ModuleTest : public FreshRuntime {
protected:
    void SetUp() override {
        FreshRuntime::SetUp();
        // Logging is decided at its first use, so it is switched on before any.
        setenv("QUORVANTIL_LOG", "1", 1);
        reset();
    }
    // Fresh memory and registers, also between the cases of one test.
    void reset() {
        // A failed ASSERT returns from reset() only, not from the test that called it, and it
        // compiles only because reset() returns void.
        ASSERT_EQ(psp_mem_init(), 0);
        psp_mem_map_module(0, 0);
        psp_cpu_reset();
    }

    // The name depends only on suite, test and tag, so calling this again with the same tag in one
    // test yields the same file. Tests rely on that instead of keeping the string, and two cases
    // of one test need different tags.
    std::string path_for(const std::string& tag) {
        const auto* t = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(t->test_suite_name()) + "_" + t->name() + "_" + tag;
        // Names of parameterised tests contain slashes, which would otherwise be taken as
        // directories.
        for (char& c : name)
            if (c == '/') c = '_';
        return ::testing::TempDir() + "rivo_module_" + name + ".elf";
    }
    // Stores the bytes exactly as given, which allows images that are truncated or contradict
    // themselves. EXPECT is used because ASSERT cannot be used in a function that returns a value;
    // if the file cannot be opened, the path is still returned.
    std::string write_bytes(const std::string& tag, const std::vector<uint8_t>& bytes) {
        const std::string path = path_for(tag);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return path;
    }

    // Loads and returns the log text; `result` receives the loader's result.
    std::string load_logged(const std::string& path, uint32_t span, int* result) {
        // Captures cannot be nested, so nothing between this call and GetCapturedStderr may return
        // early or start another capture.
        testing::internal::CaptureStderr();
        *result = psp_module_load(path.c_str(), span, &info);
        return testing::internal::GetCapturedStderr();
    }

    ModuleInfo info{};
};

// --- placement -------------------------------------------------------------

TEST_F(ModuleTest, PlacesSegmentsAndDescribesModule) {
    // highest is the larger of the two segment ends. Segment 0 ends at 0x4000 + 0x8000 = 0xC000;
    // in the second case segment 1 ends at 0x7900, so 0xC000 stands. That segment starts at
    // 0x7800, past segment 0's last file byte at 0x6FFF, so both byte comparisons below can hold.
    struct Case {
        uint32_t seg1_vaddr, seg1_memsz, highest;
    };
    // Segment 0: 0x3000 file bytes at 0x4000, 0x8000 bytes in memory.
    const Case cases[] = {
        {0x00100000, 0x2000, 0x00102000}, // the second segment raises the end
        {0x00007800, 0x0100, 0x0000C000}, // ends inside segment 0's memory
        {0x02FFFFC0, 0x0040, 0x03000000}, // ends exactly at load address + span
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seg1_vaddr);
        reset();
        ElfWriter w;
        w.entry = 0x00004800;
        const std::vector<uint8_t> seg1 = fill(0x40, 9);
        w.add_load(0x4000, fill(0x3000, 1), 0x8000);
        // This address lies far outside the region, so a loader that tried to place the header
        // would fail the load or report a different end.
        w.add_ph(ElfWriter::PRX_RELOC, 0xFFFFFF00u, fill(16, 3)); // not PT_LOAD: skipped
        w.add_load(c.seg1_vaddr, seg1, c.seg1_memsz);
        w.set_module_info(0x00ABC000, 0, 0x200);
        const std::string path = path_for(std::to_string(c.seg1_vaddr));
        ASSERT_TRUE(w.write(path));

        // The span counts from the load address: 0x4000 + (SPAN - 0x4000) puts the limit at
        // 0x03000000, exactly where the third case ends.
        ASSERT_EQ(psp_module_load(path.c_str(), SPAN - 0x4000, &info), 0);
        EXPECT_EQ(info.load_address, 0x4000u);
        // This end follows the file size, 0x4000 + 0x3000, while highest_end follows the memory
        // size.
        EXPECT_EQ(info.segment0_end, 0x7000u);
        EXPECT_EQ(info.highest_end, c.highest);
        // The entry is taken from the header as it stands; adding the load address would give
        // 0x8800.
        EXPECT_EQ(info.entry, 0x4800u);
        EXPECT_EQ(info.gp, 0x00ABC000u);
        // Each pattern word of segment 0 has a low byte of 1 + 28k, which is not a multiple of 4,
        // so none can pass as a constructor address.
        EXPECT_EQ(info.ctor_table, 0u);

        const std::vector<uint8_t>& seg0 = w.ph[0].data;
        for (uint32_t i = 0; i < seg0.size(); ++i) ASSERT_EQ(psp_read8(0x4000 + i), seg0[i]) << i;
        for (uint32_t i = 0; i < seg1.size(); ++i) ASSERT_EQ(psp_read8(c.seg1_vaddr + i), seg1[i]) << i;
        EXPECT_EQ(psp_read32(0x7000), 0u); // memsz beyond filesz reads zero
        // In the third case memory and file size are both 0x40, so there is no zeroed tail to look
        // at.
        if (c.seg1_memsz > seg1.size()) {
            EXPECT_EQ(psp_read32(c.seg1_vaddr + 0x40), 0u);
            EXPECT_EQ(psp_read32(c.seg1_vaddr + c.seg1_memsz - 4), 0u);
        }
    }
}

// Header 0 sits at the start of the table whatever the entry size is, so the first segment loads
// in each case. With an entry size of 0xFFFF, header 1 would start 65535 bytes further on, well
// past the end of this small file.
TEST_F(ModuleTest, LaterHeadersIgnoredWhenTableIsTooShortOrOutsideFile) {
    struct Case {
        const char* name;
        uint16_t phnum, phentsize;
    };
    const Case cases[] = {
        {"phnum1", 1, 32},
        {"phentsize16", 2, 16},
        {"header1_past_end", 2, 0xFFFF}, // stops the visit without a message
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        ElfWriter w;
        w.add_load(0, fill(0x100, 1));
        w.add_load(0x10000, fill(0x100, 2));
        w.set_module_info(0x5678, 0, 0x80);
        w.phnum = c.phnum;
        w.phentsize = c.phentsize;
        ASSERT_TRUE(w.write(path_for(c.name)));
        // Neither 0 nor -1, so a result that was not written cannot pass for success or failure.
        int result = -2;
        EXPECT_EQ(load_logged(path_for(c.name), SPAN, &result), "");
        EXPECT_EQ(result, 0);
        EXPECT_EQ(info.highest_end, 0x100u);
        // Segment 1 begins with a non-zero word, so zero here shows that it was not copied.
        EXPECT_EQ(psp_read32(0x10000), 0u);
    }
}

// Segments are copied from the file piece by piece: every byte of one that
// spans several pieces arrives, and the file around them is never needed.
TEST_F(ModuleTest, LargeSegmentsArriveWhole) {
    // Both sizes are odd, so no even piece size divides them and the last piece is a short one.
    // Segment 0 ends at 0x310005, well below segment 1 at 0x800000.
    const std::vector<uint8_t> seg0 = fill((3u << 20) + 5, 3), seg1 = fill((1u << 20) + 1, 9);
    ElfWriter w;
    w.add_load(0x10000, seg0);
    w.add_load(0x800000, seg1);
    const std::string path = write_bytes("large", w.build());
    int result = -2;
    EXPECT_EQ(load_logged(path, SPAN, &result), "");
    ASSERT_EQ(result, 0);
    // Counting mismatches gives one failure in place of millions of lines when a whole piece is
    // wrong.
    size_t wrong = 0;
    for (size_t i = 0; i < seg0.size(); ++i) wrong += psp_read8(0x10000 + (uint32_t)i) != seg0[i];
    for (size_t i = 0; i < seg1.size(); ++i) wrong += psp_read8(0x800000 + (uint32_t)i) != seg1[i];
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(info.segment0_end, 0x10000u + (uint32_t)seg0.size());
}

// --- failures --------------------------------------------------------------

TEST_F(ModuleTest, RefusesBadFilesWithOneMessage) {
    enum Msg { OPEN, READ, NOT_ELF, PLACE, SEGMENT };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes; // empty: no file at all
        uint32_t span;
        Msg msg;
        uint32_t address; // p_vaddr in the message; segments are header 2
    };

    // Segment 0 at `load`, a note, then a PT_LOAD: header indices count the note.
    auto two_segments = [](uint32_t load, uint32_t vaddr1, uint32_t memsz1) {
        ElfWriter w;
        w.add_load(load, fill(0x100, 1));
        w.add_ph(4, 0, fill(8, 1));
        w.add_load(vaddr1, fill(0x10, 2), memsz1);
        return w;
    };
    // Changes what a header says without changing the data behind it. The writer is taken by
    // value, so one source image can serve several cases.
    auto claims = [](ElfWriter w, size_t header, std::optional<uint32_t> offset, uint32_t filesz) {
        w.ph[header].offset = offset;
        w.ph[header].filesz = filesz;
        return w.build();
    };

    // An ELF32 header is 52 bytes long. A file of exactly that size is reported as unreadable,
    // while one of 53 bytes gets as far as the check of the magic.
    std::vector<uint8_t> size52 = ElfWriter().build();
    size52.resize(52);
    std::vector<uint8_t> magic53(53, 0);
    // The literal is split because a hex escape takes in every hex digit that follows, and E is
    // one. Only the fourth byte differs from a real ELF magic.
    std::memcpy(magic53.data(), "\x7F" "ELG", 4);

    ElfWriter one;
    one.add_load(0x8000, fill(0x100, 1));
    std::vector<uint8_t> table_cut = one.build();
    // Offset 28 holds the program header table's file offset. Size - 31 leaves 31 bytes there, one
    // short of a 32-byte header.
    ElfWriter::put32(table_cut, 28, (uint32_t)table_cut.size() - 31);
    std::vector<uint8_t> table_wraps = one.build();
    // 0xFFFFFFF0 + 32 wraps to 0x10 in 32 bits, which would look as if the table ended inside the
    // file.
    ElfWriter::put32(table_wraps, 28, 0xFFFFFFF0u);

    ElfWriter big;
    big.add_load(0x8000, fill(0x1004, 1));
    ElfWriter huge_memsz;
    // The end, 0xF0008000, does not wrap but is far beyond the span.
    huge_memsz.add_load(0x8000, fill(0x100, 1), 0xF0000000u);
    // Found by the fuzzer: a load address whose region passes the 30-bit
    // guest space (here it wraps 2^32) loaded with nothing reachable.
    ElfWriter top;
    top.add_load(0xFFFFFFFDu, fill(0, 1), 0x4000);
    ElfWriter past_space;
    // The segment itself ends at 0x3F000010, inside the guest space; it is the region, 0x3F000000
    // + SPAN = 0x42000000, that passes 0x40000000.
    past_space.add_load(0x3F000000u, fill(0x10, 1));

    // The wrapping cases have sums that look harmless in 32 bits: 0xFFFFFFF0 + 0x20 = 0x10 and
    // 0xFFFFFF00 + 0x200 = 0x100 for file offsets, 0xC0000000 + 0x40000010 = 0x10 for a memory
    // end. In seg_past_span the end is 0x03000010, sixteen bytes over.
    const Case cases[] = {
        {"missing", {}, SPAN, OPEN, 0},
        {"size52", size52, SPAN, READ, 0},
        {"magic53", magic53, SPAN, NOT_ELF, 0},
        {"table_cut", table_cut, SPAN, NOT_ELF, 0},
        {"table_wraps", table_wraps, SPAN, NOT_ELF, 0},
        {"filesz_above_span", big.build(), 0x1000, PLACE, 0x8000},
        // The first segment's end in memory is held to the region like any other's.
        {"seg0_memsz_past_span", huge_memsz.build(), SPAN, PLACE, 0x8000},
        {"region_wraps", top.build(), SPAN, PLACE, 0xFFFFFFFDu},
        {"region_past_guest_space", past_space.build(), SPAN, PLACE, 0x3F000000u},
        {"seg0_past_file", claims(one, 0, std::nullopt, 0x1000), SPAN, PLACE, 0x8000},
        {"seg0_offset_wraps", claims(one, 0, 0xFFFFFFF0u, 0x20), SPAN, PLACE, 0x8000},
        {"seg_past_span", two_segments(0, 0x2FFFFF0, 0x20).build(), SPAN, SEGMENT, 0x2FFFFF0},
        // Below the module lies the scratchpad, which would take the copy.
        {"seg_below_load", two_segments(0x20000, 0x10000, 0x10).build(), SPAN, SEGMENT, 0x10000},
        {"seg_end_wraps", two_segments(0, 0xC0000000u, 0x40000010u).build(), SPAN, SEGMENT,
         0xC0000000u},
        {"seg_past_file", claims(two_segments(0, 0x1000, 0x10), 2, std::nullopt, 0x1000), SPAN,
         SEGMENT, 0x1000},
        {"seg_offset_wraps", claims(two_segments(0, 0x1000, 0x10), 2, 0xFFFFFF00u, 0x200), SPAN,
         SEGMENT, 0x1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        std::string path = path_for(c.name);
        // Paths repeat from run to run, so a file left by an earlier run has to go before the open
        // can fail.
        if (c.bytes.empty()) std::remove(path.c_str());
        else path = write_bytes(c.name, c.bytes);
        // Every field starts non-zero, so the comparison with an empty ModuleInfo proves that a
        // failed load clears them all.
        info = ModuleInfo{1, 2, 3, 4, 5, 6, 7};
        int result = 0;
        const std::string out = load_logged(path, c.span, &result);
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(same(info, ModuleInfo{}));
        const char* p = path.c_str();
        // Start-up reports the same line when the log is off.
        EXPECT_EQ(std::string(psp_module_load_error()) + "\n", out);
        switch (c.msg) {
        case OPEN: EXPECT_EQ(out, printed("corvandel: cannot open %s\n", p)); break;
        case READ: EXPECT_EQ(out, printed("corvandel: cannot read %s\n", p)); break;
        case NOT_ELF: EXPECT_EQ(out, printed("corvandel: %s is not a decrypted ELF module\n", p)); break;
        case PLACE: EXPECT_EQ(out, printed("corvandel: cannot place %s at 0x%08X\n", p, c.address)); break;
        case SEGMENT:
            EXPECT_EQ(out, printed("corvandel: cannot place segment %u of %s at 0x%08X\n", 2u, p, c.address));
            break;
        }
    }
}

// --- constructor search ----------------------------------------------------

constexpr uint32_t SCAN = 0x08100000u; // scans over plain RAM
// Accepted constructor addresses lie in [LOW, HIGH): HIGH itself ends a run, HIGH - 4 still
// counts.
constexpr uint32_t LOW = 0x08200000u, HIGH = 0x08300000u;

TEST_F(ModuleTest, CtorSearchTakesLongestZeroTerminatedRun) {
    const uint32_t a = LOW + 0x100, b = LOW + 0x200;
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, std::vector<uint32_t>>> runs; // offset from SCAN
        int result;
        uint32_t table, count;
    };
    // A run counts only if a zero word ends it and it has at least two addresses. In
    // tail_after_bad_word the 3 sits at 0x14 and ends the first run without a zero; the next
    // begins at 0x18 with a and b, and the zero at 0x20 closes it with count 2. In runs_past_to
    // the third address lies at 0x100, which is `to` itself.
    const Case cases[] = {
        {"equal_runs_lower_wins", {{0x10, {a, b, 0}}, {0x40, {b, a, 0}}}, 0, SCAN + 0x10, 2},
        {"longer_later_run_wins", {{0x10, {a, b, 0}}, {0x40, {a, b, a, 0}}}, 0, SCAN + 0x40, 3},
        {"single_word_is_no_table", {{0x10, {a, 0}}}, -1, 0, 0},
        {"run_ended_by_unaligned", {{0x10, {a, b, a + 2, 0}}}, -1, 0, 0},
        {"run_ended_by_low", {{0x10, {a, b, LOW - 4, 0}}}, -1, 0, 0},
        {"run_ended_by_high", {{0x10, {a, b, HIGH, 0}}}, -1, 0, 0},
        {"high_minus_4_counts", {{0x10, {a, HIGH - 4, 0}}}, 0, SCAN + 0x10, 2},
        // A failing word is where the next run starts: the tail still counts.
        {"tail_after_bad_word", {{0x10, {a, 3, a, b, 0}}}, 0, SCAN + 0x18, 2},
        // Starts inside [from, to) and runs past `to`.
        {"runs_past_to", {{0xF8, {a, b, a, 0}}}, 0, SCAN + 0xF8, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        for (const auto& [offset, words] : c.runs) plant(SCAN + offset, words);
        // The cases without a table expect both values to be zero after the call.
        uint32_t table = 0, count = 0;
        EXPECT_EQ(psp_ctors_find(SCAN, SCAN + 0x100, LOW, HIGH, &table, &count), c.result);
        EXPECT_EQ(table, c.table);
        EXPECT_EQ(count, c.count);
    }
}

// LOW is a valid target, so the length alone decides. With 4097 words the limit is reached before
// the zero, and a single word left over could not form a table either. Both runs fit well inside
// the 0x10000 bytes searched.
TEST_F(ModuleTest, CtorSearchCapsRunsAt4096Words) {
    for (uint32_t len : {4096u, 4097u}) {
        SCOPED_TRACE(len);
        reset();
        std::vector<uint32_t> words(len, LOW);
        words.push_back(0);
        plant(SCAN, words);
        uint32_t table = 0, count = 0;
        const int r = psp_ctors_find(SCAN, SCAN + 0x10000, LOW, HIGH, &table, &count);
        if (len == 4096) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(table, SCAN);
            EXPECT_EQ(count, 4096u);
        } else {
            EXPECT_EQ(r, -1); // ended by the cap, not by a zero
        }
    }
}

// The planted table is valid, so only the range decides: a distance of 4 is refused and 5 is
// enough, although the table runs beyond it. In the last call from + 4 would wrap to 2 and seem to
// lie below `to`, so the size must come from a subtraction.
TEST_F(ModuleTest, CtorSearchNeedsMoreThanOneWordOfRange) {
    plant(SCAN, {LOW, LOW, 0});
    uint32_t table = 0, count = 0;
    EXPECT_EQ(psp_ctors_find(SCAN, SCAN + 4, LOW, HIGH, &table, &count), -1);
    EXPECT_EQ(psp_ctors_find(SCAN, SCAN + 5, LOW, HIGH, &table, &count), 0);
    EXPECT_EQ(psp_ctors_find(0xFFFFFFFEu, 0xFFFFFFFFu, LOW, HIGH, &table, &count), -1);
}

TEST_F(ModuleTest, LoaderSearchesLast64KBOfSegmentZero) {
    // 0x20000 bytes from 0x4000: the window is [0x14000, 0x24000).
    std::vector<uint8_t> big(0x20000, 0);
    // The two runs that must be passed over are longer, with four and three addresses, and would
    // win if they were considered. The expected table is 0x4000 + 0x1F000 = 0x23000 with two
    // addresses.
    const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> big_runs = {
        {0x1000, {0x15000, 0x15004, 0x15008, 0x1500C, 0}}, // before the window
        {0x1F000, {0x15000, 0x15010, 0}},                  // inside the window
        {0x1F100, {0x5000, 0x5004, 0x5008, 0}},            // targets below the window
    };
    for (const auto& [offset, words] : big_runs)
        for (size_t i = 0; i < words.size(); ++i) ElfWriter::put32(big, offset + 4 * i, words[i]);

    // A module under 64 KB is searched from its load address (no wrap below 0).
    std::vector<uint8_t> small(0x2000, 0);
    // The segment ends at 0x6000, and 64 KB less than that would wrap below zero. The two
    // addresses are closed by the zero bytes already in the buffer at offset 8.
    ElfWriter::put32(small, 0, 0x4100);
    ElfWriter::put32(small, 4, 0x4104);

    struct Case {
        const char* name;
        std::vector<uint8_t> seg0;
        uint32_t table, count;
    };
    const Case cases[] = {{"big", big, 0x23000, 2}, {"small", small, 0x4000, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        ElfWriter w;
        w.add_load(0x4000, c.seg0);
        w.set_module_info(0x1234, 0, 0x1800);
        ASSERT_TRUE(w.write(path_for(c.name)));
        ASSERT_EQ(psp_module_load(path_for(c.name).c_str(), SPAN, &info), 0);
        EXPECT_EQ(info.ctor_table, c.table);
        EXPECT_EQ(info.ctor_count, c.count);
    }
}

// --- module start ----------------------------------------------------------

// Guest functions log into RAM: word 0 is the count, then one word per event.
constexpr uint32_t TRACE = 0x08000000u;

// Event n goes to TRACE + 4 + 4 * n, so the first is at 0x08000004. The count starts at zero only
// because reset() provides fresh RAM.
void trace(uint32_t value) {
    const uint32_t n = psp_read32(TRACE);
    psp_write32(TRACE + 4 + 4 * n, value);
    psp_write32(TRACE, n + 1);
}
std::vector<uint32_t> traced() {
    std::vector<uint32_t> v(psp_read32(TRACE));
    for (size_t i = 0; i < v.size(); ++i) v[i] = psp_read32(TRACE + 4 + 4 * (uint32_t)i);
    return v;
}

// Each run of this constructor adds two words, its own address and then ra, while the one at
// 0x1040 adds a single word. Expected traces have to allow for that.
void psp_func_00001000() {
    trace(0x1000);
    trace(psp_cpu.gpr[PSP_RA]);
    psp_return();
}
void psp_func_00001040() {
    trace(0x1040);
    psp_return();
}
// The entry: records the boot registers and returns a status in v0.
void psp_func_00001080() {
    trace(0x1080);
    trace(psp_cpu.gpr[PSP_GP]);
    trace(psp_cpu.gpr[PSP_SP]);
    trace(psp_cpu.gpr[PSP_K0]);
    trace(psp_cpu.gpr[PSP_A0]);
    trace(psp_cpu.gpr[PSP_A1]);
    // A value with the top bit set shows that the status comes back as an unsigned 32-bit value.
    psp_cpu.gpr[PSP_V0] = 0x80020001u;
    psp_return();
}

// Registers native functions at three guest addresses. Tables in the tests refer to these
// addresses, and 0x1044 is deliberately not among them.
class ModuleStartTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        psp_register(0x1000, psp_func_00001000);
        psp_register(0x1040, psp_func_00001040);
        psp_register(0x1080, psp_func_00001080);
    }
    // A module at 0 with a constructor table at 0x1F00 and its entry at 0x1080.
    void load_with_table(const std::vector<uint32_t>& table) {
        // The rest of the segment is zero, so an empty table leaves no run of addresses to find.
        std::vector<uint8_t> seg0(0x2000, 0);
        for (size_t i = 0; i < table.size(); ++i) ElfWriter::put32(seg0, 0x1F00 + 4 * i, table[i]);
        ElfWriter w;
        w.entry = 0x1080;
        w.add_load(0, seg0);
        w.set_module_info(0x00456780, 0, 0x100);
        ASSERT_TRUE(w.write(path_for("start")));
        ASSERT_EQ(psp_module_load(path_for("start").c_str(), SPAN, &info), 0);
        // Filled with junk after the load, so the zeros seen later in a0, a1 and ra must come from
        // psp_module_start.
        psp_cpu.gpr[PSP_A0] = psp_cpu.gpr[PSP_A1] = psp_cpu.gpr[PSP_RA] = 0xDEADBEEF;
    }
};

TEST_F(ModuleStartTest, PreparesBootRegistersAndReturnsEntryResult) {
    load_with_table({});
    EXPECT_EQ(info.ctor_table, 0u);
    EXPECT_EQ(psp_module_start(&info), 0x80020001u);
    // After the entry's own address come gp, sp, k0, a0 and a1, in the order the entry logs them.
    // gp is the value given to set_module_info.
    EXPECT_EQ(traced(), (std::vector<uint32_t>{0x1080, 0x00456780, 0x08F00000, 0x08800000, 0, 0}));
    // The word at k0 + 4 points 0x100 bytes above k0.
    EXPECT_EQ(psp_read32(0x08800004), 0x08800100u);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], 0x08F00000u);
    EXPECT_EQ(psp_cpu.frame, nullptr);
}

TEST_F(ModuleStartTest, RunsConstructorsInOrderBeforeEntry) {
    // The zero closes the table, so the count is 3. 0x1040 appears twice and must run twice, at
    // its own places in the order.
    load_with_table({0x1040, 0x1000, 0x1040, 0});
    ASSERT_EQ(info.ctor_table, 0x1F00u);
    ASSERT_EQ(info.ctor_count, 3u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(psp_module_start(&info), 0x80020001u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // 0x1000 records ra: every constructor is entered with ra = 0.
    EXPECT_EQ(traced(), (std::vector<uint32_t>{0x1040, 0x1000, 0, 0x1040, 0x1080, 0x00456780,
                                               0x08F00000, 0x08800000, 0, 0}));
}

TEST_F(ModuleStartTest, TableWithUnregisteredEntryRunsNoConstructor) {
    // 0x1044 is aligned and in range, so the search accepts the table with three addresses. At
    // start the whole table is dropped: 0x1000 stands before the unregistered address and still
    // does not run, so the addresses are checked before any is called.
    load_with_table({0x1000, 0x1044, 0x1040, 0});
    ASSERT_EQ(info.ctor_count, 3u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(psp_module_start(&info), 0x80020001u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "corvandel: ignoring constructor table candidate at 0x00001F00 (entries are not "
              "recompiled code)\n");
    EXPECT_EQ(traced(), (std::vector<uint32_t>{0x1080, 0x00456780, 0x08F00000, 0x08800000, 0, 0}));
}

TEST_F(ModuleStartTest, CtorsRunStopsAtZeroWord) {
    // The address is passed directly, with no search. The word after the zero is a registered
    // function, so running past the end would show in the trace as well as in the returned count.
    plant(0x08001000, {0x1040, 0x1040, 0, 0x1000});
    EXPECT_EQ(psp_ctors_run(0x08001000), 2);
    EXPECT_EQ(traced(), (std::vector<uint32_t>{0x1040, 0x1040}));
}

} // namespace
