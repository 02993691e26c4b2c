// The firmware call table, the import stubs and the game's own table.
//
// The table lives for the whole process and switches are read once, so
// every test starts from a fresh runtime (FreshRuntime).
#include "guest_kit.h"

#include "fresh_runtime.h"
#include "runtime/hle.h"
#include "runtime/hle/game_table.h"
#include "runtime/hle/services.h"
#include "runtime/imports.h"

#include "platform/win32.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Call this before the runtime first looks at the switch, because a later change to the
// environment goes unnoticed.
void log_on() { setenv("QUORVANTIL_LOG", "1", 1); }

// Returns what work writes to stderr. GoogleTest allows one stderr capture at a time, so work must
// not itself call log_of or entries_registered.
template <typename F>
std::string log_of(F&& work) {
    testing::internal::CaptureStderr();
    work();
    return testing::internal::GetCapturedStderr();
}

std::string dump(int n) {
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    psp_hle_dump_counts(f, n);
    // The stream's text and size are only dependable after a flush or close, so the string is
    // built after this line. The buffer was allocated by open_memstream and belongs to the caller,
    // hence the free.
    std::fclose(f);
    std::string s(text, size);
    std::free(text);
    return s;
}

// Builds a row exactly as the count dump prints it, with the count right-aligned in 12 columns, so
// tests can compare whole lines. The layout here has to change together with the one in
// psp_hle_dump_counts.
std::string dump_line(uint64_t count, uint32_t nid, const char* name) {
    char line[128];
    std::snprintf(line, sizeof line, "  %12llu  0x%08X  %s\n", (unsigned long long)count, nid,
                  name);
    return line;
}

// The handlers differ only in what they leave in v0, which tells a test which one ran. fail leaves
// a nonzero error code, so its calls stay out of the history of zero results.
void set_v0() { psp_cpu.gpr[PSP_V0] = 0x11; }
void set_v0_other() { psp_cpu.gpr[PSP_V0] = 0x22; }
void leave_zero() { psp_cpu.gpr[PSP_V0] = 0; }
void fail() { psp_cpu.gpr[PSP_V0] = 0x80020001u; }

void call_n(uint32_t nid, int n) {
    for (int i = 0; i < n; ++i) psp_hle_call(nid);
}

// Entries registered so far, as the loader's entry line reports them.
int entries_registered() {
    // The query is itself a firmware call: it runs whatever handler this NID has, may change v0
    // and adds to the call counts.
    const std::string out = log_of([] { psp_hle_call(0x237DBD4F); });
    const std::string key = "psp_hle_call ENTERED for 0x237DBD4F (";
    const size_t at = out.find(key);
    // at is tested before sscanf runs, because npos plus the key's length would wrap round to an
    // offset inside the text.
    int n = -1;
    if (at == std::string::npos ||
        std::sscanf(out.c_str() + at + key.size(), "%d entries registered)\n", &n) != 1)
        return -1;
    return n;
}

// ---- import stubs -----------------------------------------------------------

using HleImport = FreshRuntime;

TEST_F(HleImport, StubReachesItsHandlerAsAGuestCall) {
    kit::setup();
    kit::Fake& memset = kit::fake_nid(0xA089ECA4, 0x08801000);
    kit::set_args({0x08801000, 0x1234, 16});
    // ra and the return address given to psp_call_guest_fn must agree, so that the stub's return
    // matches the innermost frame and counts as an ordinary return.
    psp_cpu.gpr[PSP_RA] = 0x000E2560;
    psp_call_guest_fn(psp_import_000E4838, 0x000E2560);

    ASSERT_EQ(memset.calls.size(), 1u);
    EXPECT_EQ(memset.calls[0].args[0], 0x08801000u);
    EXPECT_EQ(memset.calls[0].args[1], 0x1234u);
    EXPECT_EQ(memset.calls[0].args[2], 16u);
    EXPECT_EQ(memset.calls[0].ra, 0x000E2560u);
    EXPECT_EQ(kit::reg(PSP_V0), 0x08801000u);
    // The call's frame has been popped and no unwinding is pending, so the stub left the call
    // chain as it found it.
    EXPECT_EQ(psp_cpu.frame, nullptr);
    EXPECT_EQ(psp_cpu.unwind, 0u);
    EXPECT_EQ(psp_hle_unimplemented_calls(), 0u);
}

using ImportTable = FreshRuntime;

// Gives each row's NID a handler under a unique name, then runs each stub once. A stub that
// reached another row's NID would leave its own counter at 0, and one with an unregistered NID
// would leave v0 at 0 as well.
TEST_F(ImportTable, EveryStubCallsItsOwnNid) {
    size_t n = 0;
    const PspImport* rows = psp_import_rows(&n);
    // A name per row, so each row's counter can be read back alone.
    std::vector<std::string> names(n);
    for (size_t i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "row%03zu", i);
        names[i] = name;
        // names has its full size before the loop and its strings are not changed again, so this
        // pointer stays valid to the end of the test whether or not the table copies the text.
        psp_hle_register(rows[i].nid, rows[i].library, names[i].c_str(), set_v0);
    }
    for (size_t i = 0; i < n; ++i) {
        psp_cpu.gpr[PSP_V0] = 0;
        rows[i].stub();
        EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0x11u) << names[i];
        EXPECT_EQ(psp_hle_calls_named(names[i].c_str()), 1u)
            << std::hex << rows[i].nid << " reached another NID";
    }
    // A null prefix sums the calls of all entries, so n stubs run once each must give n.
    EXPECT_EQ(psp_hle_calls_named(nullptr), n);
    EXPECT_EQ(psp_hle_unimplemented_calls(), 0u);
}

TEST_F(ImportTable, HoldsTheModulesImportsOnce) {
    // The game module's imports, by library.
    const std::map<std::string, int> expected = {
        {"IoFileMgrForUser", 14}, {"Kernel_Library", 6}, {"LoadExecForUser", 3},
        {"ModuleMgrForUser", 5},  {"StdioForUser", 3},   {"SysMemUserForUser", 6},
        {"ThreadManForUser", 25}, {"UtilsForUser", 3},   {"sceAtrac3plus", 13},
        {"sceAudio", 6},          {"sceCtrl", 2},        {"sceDisplay", 5},
        {"sceGe_user", 9},        {"sceLibFont", 2},     {"sceNet", 27},
        {"scePower", 1},          {"sceRtc", 2},         {"sceSasCore", 21},
        {"sceSuspendForUser", 1}, {"sceUmdUser", 2},     {"sceUtility", 23},
        {"sceWlanDrv", 1},
    };
    size_t n = 0;
    const PspImport* rows = psp_import_rows(&n);
    // The per-library counts above add up to 180. The check is an ASSERT because the rows are read
    // by index below.
    ASSERT_EQ(n, 180u);
    std::set<uint32_t> nids;
    std::set<void (*)()> stubs;
    std::set<std::string> functions;
    std::map<std::string, int> per_library;
    for (size_t i = 0; i < n; ++i) {
        // The next two checks stop the test on a null, since library is turned into a std::string
        // further down.
        ASSERT_NE(rows[i].stub, nullptr);
        ASSERT_NE(rows[i].library, nullptr);
        // insert reports false in second when the value is already in the set, which is how a
        // duplicate shows.
        EXPECT_TRUE(nids.insert(rows[i].nid).second) << "NID twice: " << std::hex << rows[i].nid;
        EXPECT_TRUE(stubs.insert(rows[i].stub).second) << "stub twice, row " << i;
        // Only the network library's functions go without a name.
        EXPECT_EQ(rows[i].function == nullptr, std::string(rows[i].library) == "sceNet") << i;
        // A null name must not reach std::string, so the uniqueness check covers named functions
        // only.
        if (rows[i].function) {
            EXPECT_TRUE(functions.insert(rows[i].function).second) << rows[i].function;
        }
        ++per_library[rows[i].library];
    }
    EXPECT_EQ(per_library, expected);

    // Stubs named by their guest address call the functions guest code
    // expects there.
    const struct {
        void (*stub)();
        uint32_t nid;
    } at[] = {
        {psp_import_000E4838, 0xA089ECA4}, {psp_import_000E4840, 0x1839852A},
        {psp_import_000E4618, 0xE162CB14}, {psp_import_000E4558, 0x9C6EAAD7},
        {psp_import_000E4928, 0x50C4CD57}, {psp_import_000E44E0, 0x03444EB4},
    };
    for (const auto& a : at) {
        bool found = false;
        // Stubs are unique in the table, so at most one row decides found; a stub that is in no
        // row leaves it false.
        for (size_t i = 0; i < n; ++i)
            if (rows[i].stub == a.stub) found = rows[i].nid == a.nid;
        EXPECT_TRUE(found) << std::hex << a.nid;
    }
}

// ---- registration -----------------------------------------------------------

using HleRegister = FreshRuntime;

// A NID keeps its one entry through three registrations: handler and name follow the latest one,
// while the module stays that of the first and the number of entries does not change.
TEST_F(HleRegister, ReRegistrationReplacesHandlerAndNameButKeepsTheModule) {
    setenv("QUORVANTIL_TRACE_HLE_THREAD", "all", 1);
    psp_hle_register(0x00000111, "FirstModule", "firstName", set_v0);
    psp_hle_register(0x00000222, "Other", "other", set_v0);
    const int before = entries_registered();
    psp_hle_register(0x00000111, "SecondModule", "secondName", set_v0_other);
    EXPECT_EQ(entries_registered(), before);

    psp_hle_call(0x00000111);
    EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0x22u);
    EXPECT_EQ(psp_hle_calls_named("secondName"), 1u);
    EXPECT_EQ(psp_hle_calls_named("firstName"), 0u);

    // Without a name the trace shows the entry by module, so the kept
    // module becomes visible.
    psp_hle_register_unnamed(0x00000111, "ThirdModule", leave_zero);
    EXPECT_EQ(entries_registered(), before);
    const std::string out = log_of([] { psp_hle_call(0x00000111); });
    EXPECT_THAT(out, HasSubstr("FirstModule_00000111("));
    EXPECT_EQ(psp_hle_calls_named("secondName"), 0u) << "an unnamed entry matched a prefix";
    EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0u);
}

// A refused handler has two outcomes. An existing entry goes on working with its old handler, and
// a NID without an entry stays unknown, so calling it raises the unimplemented count.
TEST_F(HleRegister, NullHandlerIsRefused) {
    psp_hle_register(0x00000333, "M", "keep", set_v0);
    psp_hle_register(0x00000333, "M", "broken", nullptr);
    psp_hle_register_unnamed(0x00000444, "M", nullptr);
    psp_hle_call(0x00000333);
    EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0x11u);
    psp_hle_call(0x00000444);
    EXPECT_EQ(psp_hle_unimplemented_calls(), 1u);
}

TEST_F(HleRegister, FullTableDropsFurtherEntries) {
    // These 512 entries, 0x1000 to 0x11FF, fill the table, so the next new NID finds no room and
    // its call is answered as unknown. Replacing needs no new place and still works.
    for (uint32_t i = 0; i < 512; ++i) psp_hle_register(0x1000 + i, "M", "fill", set_v0);
    psp_hle_register(0x5000, "M", "late", set_v0);
    psp_hle_call(0x5000);
    EXPECT_EQ(psp_hle_unimplemented_calls(), 1u);
    psp_hle_register(0x1000, "M", "replaced", set_v0_other); // still replaceable
    psp_hle_call(0x1000);
    EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0x22u);
}

// ---- unknown NIDs -----------------------------------------------------------

using HleUnknown = FreshRuntime;

// The first eight unknown calls print a line each, the ninth prints a notice with the total so
// far, and the tenth prints nothing. The answer in v0 and the total are the same kind for all ten.
TEST_F(HleUnknown, AnswersZeroAndPrintsOnlyTheFirstCalls) {
    log_on();
    std::vector<std::string> logs;
    for (uint32_t i = 0; i < 10; ++i) {
        // A nonzero start value shows that the zero comes from the call.
        psp_cpu.gpr[PSP_V0] = 0xDEAD;
        // Each call is captured separately, so that a line can be tied to the call that printed
        // it.
        logs.push_back(log_of([i] { psp_hle_call(0xABC00000 + i); }));
        EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0u) << i;
        EXPECT_EQ(psp_hle_unimplemented_calls(), i + 1);
    }
    for (uint32_t i = 0; i < 8; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "corvandel: unimplemented firmware call 0x%08X\n",
                      0xABC00000 + i);
        EXPECT_EQ(logs[i], line);
    }
    EXPECT_EQ(logs[8], "corvandel: further unimplemented firmware calls are counted, not printed "
                       "-- 9 so far, see psp_hle_unimplemented_calls()\n");
    EXPECT_EQ(logs[9], "");
}

// The 65 NIDs run from 0x7000 to 0x7040, and 64 of them get a counter of their own. The last one
// is called twice yet has no row, while 0x7000 still counts its second call: 65 + 1 + 1 = 67.
TEST_F(HleUnknown, SixtyFifthDistinctNidCountsOnlyInTheTotal) {
    for (uint32_t i = 0; i < 65; ++i) psp_hle_call(0x7000 + i);
    psp_hle_call(0x7000 + 64);
    psp_hle_call(0x7000);
    EXPECT_EQ(psp_hle_unimplemented_calls(), 67u);

    const std::string out = dump(1000);
    EXPECT_THAT(out, HasSubstr(dump_line(2, 0x7000, "(unimplemented)")));
    EXPECT_THAT(out, HasSubstr(dump_line(1, 0x7000 + 63, "(unimplemented)")));
    EXPECT_THAT(out, Not(HasSubstr("0x00007040")));
    // One heading and 64 rows.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1 + 64);
}

// ---- reports ----------------------------------------------------------------

using HleDump = FreshRuntime;

// Ties follow table order, not call order: 0x0D is called before 0x0B but is listed after it, and
// the unknown 0x0F comes behind both although it was called first. An entry without calls is left
// out, and an unnamed entry is labelled like an unknown NID.
TEST_F(HleDump, BusiestFirstWithStableTies) {
    psp_hle_register(0x0A, "M", "one", set_v0);
    psp_hle_register(0x0B, "M", "threeFirst", set_v0);
    psp_hle_register(0x0C, "M", "never", set_v0);
    psp_hle_register(0x0D, "M", "threeSecond", set_v0);
    psp_hle_register_unnamed(0x0E, "M", set_v0);
    call_n(0x0F, 3); // unknown, seen before the registered calls
    call_n(0x0A, 1);
    call_n(0x0D, 3);
    call_n(0x0B, 3);
    call_n(0x0E, 2);

    const std::string all = "firmware calls, busiest first:\n" +
                            dump_line(3, 0x0B, "threeFirst") + dump_line(3, 0x0D, "threeSecond") +
                            dump_line(3, 0x0F, "(unimplemented)") +
                            dump_line(2, 0x0E, "(unimplemented)") + dump_line(1, 0x0A, "one");
    EXPECT_EQ(dump(30), all);
    EXPECT_EQ(dump(2), "firmware calls, busiest first:\n" + dump_line(3, 0x0B, "threeFirst") +
                           dump_line(3, 0x0D, "threeSecond"));
    EXPECT_EQ(dump(0), "firmware calls, busiest first:\n");
    EXPECT_EQ(dump(-1), "firmware calls, busiest first:\n");
}

// The null prefix sums all entries, 2 + 3 + 5 + 7 = 17. The empty prefix matches any name but not
// a missing one, so the unnamed entry's 7 calls drop out and 10 remain.
TEST_F(HleDump, CallsNamedSumsByPrefix) {
    psp_hle_register(1, "IoFileMgrForUser", "sceIoRead", set_v0);
    psp_hle_register(2, "IoFileMgrForUser", "sceIoWrite", set_v0);
    psp_hle_register(3, "sceGe_user", "sceGeListSync", set_v0);
    psp_hle_register_unnamed(4, "sceNet", set_v0);
    call_n(1, 2);
    call_n(2, 3);
    call_n(3, 5);
    call_n(4, 7);
    call_n(99, 11); // unknown NIDs are not entries

    const struct {
        const char* prefix;
        uint64_t sum;
    } cases[] = {
        {nullptr, 17}, {"", 10}, {"sceIo", 5}, {"sceIoRead", 2}, {"sceGe", 5}, {"sceNet", 0},
        {"sceIoReadX", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(psp_hle_calls_named(c.prefix), c.sum) << (c.prefix ? c.prefix : "(none)");
}

TEST_F(HleDump, DeltaReportShowsTheBusiestSinceTheLastReport) {
    log_on();
    // Nine entries with deltas 1..9, the unnamed one tied with "e5".
    const char* names[9] = {"e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8", "e9"};
    for (uint32_t i = 0; i < 9; ++i) psp_hle_register(0x100 + i, "M", names[i], set_v0);
    psp_hle_register_unnamed(0x200, "M", set_v0);
    // The calls add up to 45 + 5 = 50, one short of the first threshold below and exactly the
    // later one, which is enough to print.
    for (uint32_t i = 0; i < 9; ++i) call_n(0x100 + i, (int)i + 1);
    call_n(0x200, 5);

    // Below the threshold nothing is printed, but the snapshot moves on.
    EXPECT_EQ(log_of([] { psp_hle_delta_report("vb", 51); }), "");
    // With a threshold of 0 the heading appears, but no entry follows it: the silent report before
    // has already used up the 50 calls.
    EXPECT_EQ(log_of([] { psp_hle_delta_report("vb", 0); }), "vb calls:\n");

    for (uint32_t i = 0; i < 9; ++i) call_n(0x100 + i, (int)i + 1);
    call_n(0x200, 5);
    // Eight entries fit in a report, so e2 and e1 are cut. The unnamed entry appears as "?" and
    // follows e5, which was registered earlier.
    EXPECT_EQ(log_of([] { psp_hle_delta_report("vb", 50); }),
              "vb calls: e9=9 e8=8 e7=7 e6=6 e5=5 ?=5 e4=4 e3=3\n");

    call_n(0x101, 2);
    // The label is only text. The snapshot is shared between labels, so "frame" sees just the two
    // calls made since the last "vb" report.
    EXPECT_EQ(log_of([] { psp_hle_delta_report("frame", 2); }), "frame calls: e2=2\n");
}

using HleStr = FreshRuntime;

TEST_F(HleStr, CopiesBoundedAndAlwaysTerminated) {
    kit::setup();
    kit::plant_str(0x08800000, "disc0:/PSP_GAME");
    kit::plant_str(0x08800100, "");
    const struct {
        uint32_t address;
        size_t size;
        const char* expected;
    } cases[] = {
        {0x08800000, 64, "disc0:/PSP_GAME"},
        {0x08800000, 16, "disc0:/PSP_GAME"}, // exactly fits with its NUL
        {0x08800000, 15, "disc0:/PSP_GAM"},  // one short: cut
        {0x08800000, 1, ""},
        {0x08800100, 64, ""},
        {0x00000000 + kit::kModuleSpan + 0x100, 64, ""}, // not mapped: reads as zero
    };
    for (const auto& c : cases) {
        // The buffer is larger than the biggest size tried, 64, so buf[c.size] lies inside it and
        // still holds the 'x' filler if nothing was written past the limit.
        char buf[80];
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(psp_str(c.address, buf, c.size), buf);
        EXPECT_STREQ(buf, c.expected) << c.size;
        EXPECT_EQ(buf[c.size], 'x') << "wrote past size " << c.size;
    }
    // With size 0 there is no room even for the terminator, so the buffer must stay as it was. A
    // null buffer is handed back as null.
    char untouched[4] = {'a', 'b', 'c', '\0'};
    EXPECT_EQ(psp_str(0x08800000, untouched, 0), untouched);
    EXPECT_STREQ(untouched, "abc");
    EXPECT_EQ(psp_str(0x08800000, nullptr, 8), nullptr);
}

// ---- call trace ---------------------------------------------------------------

using HleTrace = FreshRuntime;

TEST_F(HleTrace, AllTracesEveryCallWithArgumentsAndWallClock) {
    // The trace switch alone turns logging on.
    setenv("QUORVANTIL_TRACE_HLE_THREAD", "all", 1);
    psp_hle_register(0x109F50BC, "IoFileMgrForUser", "sceIoOpen", set_v0);
    // set_v0 changes only v0, so both traced calls below see the same arguments and ra and must
    // print the same prefix.
    kit::set_args({0x08800000, 1, 0x1FF, 0xABCDEF01});
    psp_cpu.gpr[PSP_RA] = 0x000E1234;

    uint64_t ft0 = 0, ft1 = 0;
    // The two clock readings bracket the calls, so the traced time must lie between them.
    GetSystemTimeAsFileTime(&ft0);
    const std::string out = log_of([] {
        psp_hle_call(0x109F50BC);
        psp_hle_call(0x109F50BC);
        psp_hle_call(0x0BAD0BAD); // unknown NIDs are not traced
    });
    GetSystemTimeAsFileTime(&ft1);

    const std::string expected =
        "hle[0@0]: sceIoOpen(0x08800000,0x00000001,0x000001FF,0xABCDEF01) ra=0x000E1234 t=";
    int traced = 0;
    for (size_t at = out.find("hle["); at != std::string::npos; at = out.find("hle[", at + 1)) {
        ++traced;
        ASSERT_EQ(out.compare(at, expected.size(), expected), 0) << out.substr(at);
        const size_t end = out.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string digits = out.substr(at + expected.size(), end - at - expected.size());
        // std::stoull throws on text without a leading number, so the digits are checked first and
        // a malformed line fails as an assertion.
        ASSERT_FALSE(digits.empty());
        ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << digits;
        const uint64_t t = std::stoull(digits);
        // A FILETIME counts 100 ns steps from 1601. Dividing by 10 gives microseconds, and
        // subtracting 11644473600 seconds' worth moves the start to 1970, the scale of the traced
        // time.
        EXPECT_GE(t, ft0 / 10 - 11644473600000000ull);
        EXPECT_LE(t, ft1 / 10 - 11644473600000000ull);
    }
    EXPECT_EQ(traced, 2) << out;
    EXPECT_THAT(out, HasSubstr("unimplemented firmware call 0x0BAD0BAD"));
}

TEST_F(HleTrace, ThreadFilterTracesOnlyThatUid) {
    // No thread with uid 7 exists in this test, so the filter has to silence a call that "all"
    // would trace.
    setenv("QUORVANTIL_TRACE_HLE_THREAD", "7", 1);
    psp_hle_register(0x109F50BC, "IoFileMgrForUser", "sceIoOpen", set_v0);
    const std::string out = log_of([] { psp_hle_call(0x109F50BC); });
    EXPECT_THAT(out, Not(HasSubstr("hle[")));
}

// ---- miss context -------------------------------------------------------------

using HleMissDeathTest = FreshRuntime;

TEST_F(HleMissDeathTest, EmptyHistory) {
    log_on();
    kit::setup();
    psp_hle_init();
    // The unregistered address aborts the process. EXPECT_DEATH runs it in a child process and
    // matches the child's stderr, so the test program itself goes on.
    EXPECT_DEATH(psp_dispatch(0x00DEAD00), HasSubstr("  (no firmware call returned zero)\n"));
}

// Results equal to zero enter the history, including the answer to an unknown NID; the nonzero
// result of 0x0C2 does not. That makes 14 + 1 + 1 + 1 = 17 in total, of which the ring keeps 16.
TEST_F(HleMissDeathTest, ListsTheLastZeroResultsNewestFirst) {
    log_on();
    kit::setup();
    psp_hle_init();
    psp_hle_register(0x0C0, "M", "zeroA", leave_zero);
    psp_hle_register(0x0C1, "M", "zeroB", leave_zero);
    psp_hle_register(0x0C2, "M", "failing", fail);
    psp_hle_register_unnamed(0x0C3, "M", leave_zero);
    call_n(0x0C0, 14); // two of these fall out of the ring
    psp_hle_call(0x0C2);
    psp_hle_call(0x0C1);
    psp_hle_call(0x0C3);
    psp_hle_call(0x0C4); // unknown

    std::string expected =
        "  last 16 firmware calls that returned zero (17 in total), newest first\n"
        "  (note: success is also zero -- see the comment in hle):\n"
        "    0x000000C4  (unimplemented)\n"
        "    0x000000C3  (unimplemented)\n"
        "    0x000000C1  zeroB\n";
    // The three newer results take three of the 16 places, which leaves 13 for zeroA.
    for (int i = 0; i < 13; ++i) expected += "    0x000000C0  zeroA\n";
    EXPECT_DEATH(psp_dispatch(0x00DEAD00), HasSubstr(expected));
}

// ---- the game's table -----------------------------------------------------------

using GameTable = FreshRuntime;

TEST_F(GameTable, AddsItsEntriesAfterTheModules) {
    log_on();
    kit::setup();
    psp_hle_init();
    kit::fake_nid(0x237DBD4F); // keeps the count query away from the real allocator
    const int modules = entries_registered();
    rivo2_hle_register();
    // Replacing an entry does not raise the count, so a rise of 59 + 27 = 86 also shows that none
    // of the game's entries took over a NID the modules had registered.
    EXPECT_EQ(entries_registered(), modules + 59 + 27);

    psp_cpu.gpr[PSP_V0] = 0x55;
    psp_hle_call(0x1B4217BC);
    EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0u);
    psp_hle_call(0xE26F226E);
    EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0x80000001u);
    // This stub calls NID 0xE162CB14, so the game's answer is also checked along the path that
    // guest code takes.
    psp_call_guest_fn(psp_import_000E4618, 0x100);
    EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0x80000001u);
    // An unknown NID is answered with zero too, so only this count shows that 0x1B4217BC had a
    // handler.
    EXPECT_EQ(psp_hle_unimplemented_calls(), 0u);

    const std::string out = dump(1000);
    EXPECT_THAT(out, HasSubstr(dump_line(1, 0x1B4217BC, "sceKernelSetCompiledSdkVersion603_605")));
    // This entry has a handler but no name, and the dump labels it the same way as an unknown NID.
    EXPECT_THAT(out, HasSubstr(dump_line(1, 0xE26F226E, "(unimplemented)")));
}

} // namespace
