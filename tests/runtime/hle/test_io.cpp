// The file-manager firmware over a temporary data folder: path mapping,
// open modes, descriptors, status, folders, the raw disc device and the
// asynchronous calls. Every test runs in its own process; the test body is
// the boot thread of a fresh thread manager.
#include "fresh_state.h"
#include "fresh_state.h"
#include "guest_kit.h"
#include "host_files.h"
#include "temp_dir.h"

#include "runtime/hle.h"
#include "runtime/hle/io.h"
#include "runtime/hle/services.h"
#include "runtime/threadman.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Scratch addresses in guest memory, spaced so that a path, a data buffer, a status record and a
// result word do not overlap. kPath is rewritten by each helper that plants a path, so a test that
// needs an earlier path must plant it again.
constexpr uint32_t kPath = 0x08800000;
constexpr uint32_t kBuf = 0x08810000;
constexpr uint32_t kStat = 0x08900000;
constexpr uint32_t kRes = 0x08910000;
constexpr uint32_t kShared = 0x08920000;
constexpr uint32_t kUnmapped = 0x05000000;
// One past the last byte of guest RAM. Tests subtract a few bytes from it to build ranges that
// start inside memory and run off its end.
constexpr uint32_t kRamEnd = PSP_RAM_BASE + PSP_RAM_SIZE;

constexpr uint32_t NID_OPEN = 0x109F50BC;
constexpr uint32_t NID_OPEN_ASYNC = 0x89AA9906;
constexpr uint32_t NID_CLOSE = 0x810C4BC3;
constexpr uint32_t NID_READ = 0x6A638D83;
constexpr uint32_t NID_WAIT_END = 0x278C0DF5;
constexpr uint32_t NID_READ_ASYNC = 0xA0B5A7C2;
constexpr uint32_t NID_WRITE = 0x42EC03AC;
constexpr uint32_t NID_LSEEK = 0x27EB27B8;
constexpr uint32_t NID_LSEEK_ASYNC = 0x71B19E77;
constexpr uint32_t NID_POLL = 0x3251EA56;
constexpr uint32_t NID_GETSTAT = 0xACE946E8;
constexpr uint32_t NID_DEVCTL = 0x54F5FB11;
constexpr uint32_t NID_DOPEN = 0xB29DDF9C;
constexpr uint32_t NID_DCLOSE = 0xEB092469;

// Results the tests expect in V0. SEEK_FAILED is a plain 32-bit -1, unlike the others, and comes
// back without a high word.
constexpr uint32_t NOT_FOUND = 0x80010002;
constexpr uint32_t INVALID = 0x80010016;
constexpr uint32_t NO_SLOT = 0x80010018;
constexpr uint32_t BAD_ADDRESS = 0x80020130;
constexpr uint32_t BAD_FD = 0x80020323;
constexpr uint32_t SEEK_FAILED = 0xFFFFFFFF;

// Calls a firmware function the way guest code does: arguments go into the guest registers, the
// number selects the handler, and the answer is read from V0. V1 stays readable afterwards, which
// seek_fd uses for the upper half of a 64-bit result.
uint32_t fw(uint32_t nid, std::initializer_list<uint32_t> args) {
    kit::set_args(args);
    psp_hle_call(nid);
    return psp_cpu.gpr[PSP_V0];
}

uint32_t open_path(const std::string& path, uint32_t flags) {
    kit::plant_str(kPath, path);
    return fw(NID_OPEN, {kPath, flags, 0777});
}

uint32_t read_fd(uint32_t fd, uint32_t size, uint32_t buffer = kBuf) {
    return fw(NID_READ, {fd, buffer, size});
}

// The text goes through kBuf, so a write destroys whatever an earlier read left there. Check read
// data before calling this.
uint32_t write_fd(uint32_t fd, const std::string& text) {
    kit::plant(kBuf, text.data(), text.size());
    return fw(NID_WRITE, {fd, kBuf, (uint32_t)text.size()});
}

// The 64-bit offset sits in the third and fourth argument, low word first, with an unused zero in
// the second. A failed seek leaves V1 as it was, so the value built here would then carry a stale
// upper half; tests of failing seeks call fw directly instead.
uint64_t seek_fd(uint32_t fd, uint64_t offset, uint32_t whence) {
    fw(NID_LSEEK, {fd, 0, (uint32_t)offset, (uint32_t)(offset >> 32), whence});
    return ((uint64_t)psp_cpu.gpr[PSP_V1] << 32) | psp_cpu.gpr[PSP_V0];
}


// Counts the host descriptors of this process. The directory iterator holds one itself and is
// counted too, so the number has meaning only when compared with another call.
int open_host_fds() {
    int n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

// Gives each test an initialised firmware whose root is a new temporary folder holding disc and
// ms. TempDir is a member, so the folder exists before SetUp hands its path to psp_io_set_root.
class IoTest : public ::testing::Test {
protected:
    hle_test::FreshState fresh_;
    TempDir dir{"rivo2_io"};

    void SetUp() override {
        kit::setup();
        psp_hle_init();
        psp_io_init();
        psp_io_register();
        // USRDIR is the deepest disc folder made here. INSDIR is left out, so tests that need it
        // create it through plant_archive.
        fs::create_directories(dir / "disc/PSP_GAME/USRDIR");
        fs::create_directories(dir / "ms");
        ASSERT_EQ(psp_io_set_root(dir.path().c_str()), 0);
    }

    // Takes the path below the root as the host sees it, for example "disc/a.bin" for the guest's
    // "disc0:/a.bin".
    fs::path host(const char* rel) const { return dir / rel; }
    std::string root() const { return dir.path().string(); }
};

// ---- path mapping --------------------------------------------------------------

struct MapCase {
    const char* guest;
    const char* host; // under the root
};

// Expected results of the textual mapping. In "disc0:/a/../../../b" the first ".." removes "a",
// the next two have nothing left to remove, and "b" lands in disc/b. A path without a known device
// goes under disc with its colon escaped as %3A. The percent sign is not escaped, so "50%" stays
// as it is.
static const MapCase kMapCases[] = {
    // devices, any letter case, either separator
    {"DISC0:/PSP_GAME/ICON0.PNG", "disc/PSP_GAME/ICON0.PNG"},
    {"disc0:\\PSP_GAME\\ICON0.PNG", "disc/PSP_GAME/ICON0.PNG"},
    {"umd0:/a.bin", "disc/a.bin"},
    {"ms0:/PSP/SAVEDATA/X", "ms/PSP/SAVEDATA/X"},
    {"Flash0:/font/ltn0.pgf", "flash/font/ltn0.pgf"},
    {"HOST0:/log.txt", "host/log.txt"},
    {"ms0:", "ms/"},
    {"disc0:/", "disc/"},
    // no device: nothing is dropped
    {"fatms0:/a", "disc/fatms0%3A/a"},
    {"ms1:/a", "disc/ms1%3A/a"},
    {"disc0", "disc/disc0"},
    {"PSP_GAME/x", "disc/PSP_GAME/x"},
    // escapes
    {"data/a?b.bin", "disc/data/a%3Fb.bin"},
    {"ms0:/x\"*:<>?|y", "ms/x%22%2A%3A%3C%3E%3F%7Cy"},
    {"ms0:/50%", "ms/50%"},
    {"ms0:/\xC3\xA9\x01", "ms/\xC3\xA9\x01"},
    // empty steps, "." and ".." by the text, clamped at the device folder
    {"disc0:///a//b/", "disc/a/b/"},
    {"disc0:/a/./b/..", "disc/a"},
    {"disc0:/../x", "disc/x"},
    {"disc0:/a/../../../b", "disc/b"},
    {"ms0:/..\\..\\disc\\x", "ms/disc/x"},
    {"../../etc/passwd", "disc/etc/passwd"},
    {"disc0:/..", "disc/"},
    {"disc0:/a/.../b", "disc/a/.../b"},
    {"disc0:/a..b/..c", "disc/a..b/..c"},
};

// No file from the table is created: the mapping is checked on the text alone. The ASSERT stops
// the test before it compares an output that a failed call did not fill with a path.
TEST_F(IoTest, MapsGuestPathsIntoDeviceFolders) {
    for (const MapCase& c : kMapCases) {
        char out[PSP_IO_HOST_PATH];
        ASSERT_EQ(psp_io_map_path(c.guest, out), 0) << c.guest;
        EXPECT_EQ(std::string(out), root() + "/" + c.host) << c.guest;
    }
}

TEST_F(IoTest, RefusesPathsThatDoNotFitInsteadOfCuttingThem) {
    // root "/" "disc" "/" name: the longest name that still fits
    const size_t longest = PSP_IO_HOST_PATH - 1 - root().size() - 6;
    struct LongCase {
        std::string guest;
        int result;
    };
    const LongCase cases[] = {
        {std::string(longest, 'a'), 0},
        {std::string(longest + 1, 'a'), -1},
        {std::string(longest - 2, 'a') + "?", -1}, // fits plain, not escaped
        {std::string(400, '?'), -1},
        {std::string(1024, 'a'), -1},
        {std::string(2000, '/') + "a", 0},
    };
    for (const LongCase& c : cases) {
        // Starts with text in it, so the empty string expected after a refusal must have been
        // written by the call.
        char out[PSP_IO_HOST_PATH] = "marker";
        EXPECT_EQ(psp_io_map_path(c.guest.c_str(), out), c.result) << c.guest.size();
        if (c.result != 0) {
            EXPECT_STREQ(out, "");
        }
    }
}

TEST_F(IoTest, GuestPathsLongerThanTheBufferAreRefused) {
    // The first 511 characters of the guest path name an existing file that
    // a truncating open would empty if the name were cut.
    std::string prefix = "ms0:/";
    // 5 characters of "ms0:/", 250 times "d/" and 6 of "keepme" make 5 + 500 + 6 = 511.
    for (int i = 0; i < 250; ++i) prefix += "d/";
    prefix += "keepme";
    ASSERT_EQ(prefix.size(), 511u);
    fs::path file = host("ms");
    for (int i = 0; i < 250; ++i) file /= "d";
    file /= "keepme";
    write_file(file, "DATA");
    const std::string longer = prefix + "_and_more";

    // These flags create and truncate. Had the path been cut at 511 characters, the open would
    // have emptied keepme, so the content check on the next line is the real test.
    EXPECT_EQ(open_path(longer, 0x0602), INVALID);
    EXPECT_EQ(read_file(file), "DATA");
    kit::plant_str(kPath, longer);
    EXPECT_EQ(fw(NID_GETSTAT, {kPath, kStat}), INVALID);
    EXPECT_EQ(fw(NID_DOPEN, {kPath}), INVALID);

    // exactly 511 characters still work
    const uint32_t fd = open_path(prefix, 0x0001);
    // Descriptor 3 is the first one handed out, so this also shows that the refused open above did
    // not use up a slot.
    ASSERT_EQ(fd, 3u);
    EXPECT_EQ(read_fd(fd, 16), 4u);
}

// The limit is 511 characters plus the NUL. A refused root must leave the earlier one in force,
// and a null pointer selects the working folder. The 511-character folder is not created, so
// setting a root does not depend on its being there.
TEST_F(IoTest, RootIsRefusedWhenTooLong) {
    const std::string before = psp_io_root();
    EXPECT_EQ(psp_io_set_root(std::string(512, 'r').c_str()), -1);
    EXPECT_EQ(std::string(psp_io_root()), before);
    EXPECT_EQ(psp_io_set_root(std::string(511, 'r').c_str()), 0);
    EXPECT_EQ(std::string(psp_io_root()), std::string(511, 'r'));
    EXPECT_EQ(psp_io_set_root(nullptr), 0);
    EXPECT_STREQ(psp_io_root(), ".");
}

// The capacity rows are stricter than the finished text needs. They agree with asking for five
// free bytes before each character: for "ab" in 5 bytes, one is used when "b" comes, four are left
// and the name is refused, while 6 bytes leave five and it passes. An empty name is refused as
// well.
TEST(IoEscape, NamesAreEscapedWholeOrNotAtAll) {
    struct EscapeCase {
        const char* name;
        size_t capacity;
        int result;
        const char* out;
    };
    static const EscapeCase cases[] = {
        {"SAVE?01", 192, 0, "SAVE%3F01"},
        {"a/b\\c", 192, 0, "a/b\\c"}, // no separator handling
        {"a:b", 192, 0, "a%3Ab"},
        {"", 192, -1, ""},
        {"abc", 4, -1, ""},
        {"?", 5, 0, "%3F"},
        {"ab", 5, -1, ""},
        {"ab", 6, 0, "ab"},
        {"??", 8, 0, "%3F%3F"},
        {"???", 8, -1, ""},
    };
    for (const EscapeCase& c : cases) {
        char out[256];
        // Fills the buffer with non-zero bytes so that a refused name shows up as an empty string
        // only if the call wrote the terminator.
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(psp_io_escape_name(c.name, out, c.capacity), c.result) << c.name << " " << c.capacity;
        EXPECT_STREQ(out, c.out) << c.name << " " << c.capacity;
    }
}

// ---- open --------------------------------------------------------------------------

struct OpenCase {
    uint32_t flags;
    bool exists;
    bool opens;
    const char* after_open;   // file content after the open, nullptr = no file
    const char* after_write;  // after writing "xy" through the descriptor
};

// As the rows show, 0x0200 creates, 0x0400 empties and 0x0100 appends. Appending creates a missing
// file without the 0x0200 bit. With 0x0201 the outcome depends on the file: an existing one keeps
// "HELLO" and takes no write, while a newly created one accepts "xy".
static const OpenCase kOpenCases[] = {
    {0x0001, true, true, "HELLO", "HELLO"},
    {0x0001, false, false, nullptr, nullptr},
    {0x0002, true, true, "HELLO", "xyLLO"},
    {0x0002, false, false, nullptr, nullptr},
    {0x0003, true, true, "HELLO", "xyLLO"},
    {0x0003, false, false, nullptr, nullptr},
    {0x0202, true, true, "", "xy"},
    {0x0202, false, true, "", "xy"},
    {0x0203, true, true, "HELLO", "xyLLO"},
    {0x0203, false, true, "", "xy"},
    {0x0201, true, true, "HELLO", "HELLO"},
    {0x0201, false, true, "", "xy"},
    {0x0602, true, true, "", "xy"},
    {0x0602, false, true, "", "xy"},
    {0x0603, true, true, "", "xy"},
    {0x0401, true, true, "", "xy"},
    {0x0102, true, true, "HELLO", "HELLOxy"},
    {0x0102, false, true, "", "xy"},
};

TEST_F(IoTest, OpenFlagsAgainstExistingAndMissingFiles) {
    const fs::path file = host("disc/f.bin");
    for (const OpenCase& c : kOpenCases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags << (c.exists ? " exists" : " missing"));
        // Each row starts from a known state, since the row before may have created or changed the
        // file.
        fs::remove(file);
        if (c.exists) write_file(file, "HELLO");
        const uint32_t fd = open_path("disc0:/f.bin", c.flags);
        // Leaves the loop body before the content checks, because rows that do not open have a
        // null after_open and nothing to compare.
        if (!c.opens) {
            EXPECT_EQ(fd, NOT_FOUND);
            EXPECT_FALSE(fs::exists(file));
            continue;
        }
        ASSERT_EQ(fd, 3u);
        EXPECT_EQ(read_file(file), c.after_open);
        // The result is not checked, as read-only rows refuse the write; after_write shows the
        // effect. Closing below is what makes the next row get descriptor 3 again.
        write_fd(fd, "xy");
        EXPECT_EQ(fw(NID_CLOSE, {fd}), 0u);
        EXPECT_EQ(read_file(file), c.after_write);
    }
}

// The raw device is matched exactly: "umd0:" in lower case opens it, while "UMD0:" falls through
// to the disc folder, and "umd0x" and "umd0:foo" to names that do not exist. Two rows would create
// or truncate, so the folder is checked to be still a folder. An empty path is not found, but a
// null pointer is an invalid argument.
TEST_F(IoTest, OpenRefusals) {
    fs::create_directories(host("disc/PSP_GAME/folder"));
    struct RefusalCase {
        const char* path;
        uint32_t flags;
        uint32_t result;
    };
    static const RefusalCase cases[] = {
        {"", 0x0001, NOT_FOUND},
        {"disc0:/PSP_GAME/folder", 0x0001, NOT_FOUND}, // a folder is no file
        {"disc0:/PSP_GAME/folder", 0x0203, NOT_FOUND},
        {"disc0:/PSP_GAME/folder", 0x0602, NOT_FOUND},
        {"UMD0:", 0x0001, NOT_FOUND},                  // the disc folder itself
        {"umd0x", 0x0001, NOT_FOUND},
        {"umd0:foo", 0x0001, NOT_FOUND},
        {"disc0:/no/such/dir/f", 0x0602, NOT_FOUND},
    };
    for (const RefusalCase& c : cases) {
        EXPECT_EQ(open_path(c.path, c.flags), c.result) << c.path;
    }
    EXPECT_TRUE(fs::is_directory(host("disc/PSP_GAME/folder")));
    EXPECT_EQ(fw(NID_OPEN, {0, 1, 0}), INVALID);
}

// On the host, opening a FIFO normally waits for the other end. Nobody opens it here, so an
// ordinary open would hang the test instead of failing it.
TEST_F(IoTest, OpenOfAFifoNeitherBlocksNorSucceeds) {
    ASSERT_EQ(mkfifo(host("disc/pipe").c_str(), 0600), 0);
    EXPECT_EQ(open_path("disc0:/pipe", 0x0001), NOT_FOUND);
    EXPECT_EQ(open_path("disc0:/pipe", 0x0602), NOT_FOUND);
}

// No archive is planted, yet both opens succeed and each takes its own descriptor. Seeking by 0
// from the current place is how the tests ask for the position.
TEST_F(IoTest, RawDeviceOpensWithoutAFile) {
    EXPECT_EQ(open_path("umd0:", 0x0001), 3u);
    EXPECT_EQ(open_path("umd0:/anything", 0x0001), 4u);
    EXPECT_EQ(seek_fd(3, 0, 1), 0u); // sector 0
    EXPECT_EQ(write_fd(3, "no"), BAD_FD);
}

TEST_F(IoTest, FullTableRefusesBeforeTouchingTheFile) {
    write_file(host("disc/a.bin"), "KEEP");
    // Descriptors run from 3 to 66, which makes 64 slots.
    for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(open_path("disc0:/a.bin", 0x0001), 3 + i);
    // Taken while the table is full. If a refused open had opened a host file first and then found
    // no slot, an unclosed file would raise the count.
    const int fds = open_host_fds();
    EXPECT_EQ(open_path("disc0:/a.bin", 0x0602), NO_SLOT);
    EXPECT_EQ(open_path("disc0:/new.bin", 0x0602), NO_SLOT);
    EXPECT_EQ(open_path("umd0:", 0x0001), NO_SLOT);
    EXPECT_EQ(open_host_fds(), fds);
    EXPECT_EQ(read_file(host("disc/a.bin")), "KEEP");
    EXPECT_FALSE(fs::exists(host("disc/new.bin")));

    // descriptors are reused lowest first
    EXPECT_EQ(fw(NID_CLOSE, {40}), 0u);
    EXPECT_EQ(fw(NID_CLOSE, {10}), 0u);
    EXPECT_EQ(open_path("disc0:/a.bin", 0x0001), 10u);
    EXPECT_EQ(open_path("disc0:/a.bin", 0x0001), 40u);
}

// Files, raw devices and folders are opened so that init has one of each kind to close. Folder ids
// are counted apart from descriptors and start at 1.
TEST_F(IoTest, InitClosesEveryDescriptor) {
    write_file(host("disc/a.bin"), "A");
    ASSERT_EQ(open_path("disc0:/a.bin", 0x0001), 3u);
    ASSERT_EQ(open_path("umd0:", 0x0001), 4u);
    kit::plant_str(kPath, "disc0:/PSP_GAME");
    ASSERT_EQ(fw(NID_DOPEN, {kPath}), 1u);
    psp_io_init();
    psp_io_set_root(dir.path().c_str());
    EXPECT_EQ(fw(NID_CLOSE, {3}), BAD_FD);
    EXPECT_EQ(fw(NID_DCLOSE, {1}), BAD_FD);
    EXPECT_EQ(open_path("disc0:/a.bin", 0x0001), 3u);
}

// ---- read, write, seek ------------------------------------------------------------

TEST_F(IoTest, BadDescriptorsAreRefusedEverywhere) {
    write_file(host("disc/a.bin"), "A");
    ASSERT_EQ(open_path("disc0:/a.bin", 0x0001), 3u);
    ASSERT_EQ(fw(NID_CLOSE, {3}), 0u);
    // Covers both edges of the valid range 3 to 66: 0 to 2 lie below it, 3 was closed a moment
    // ago, 66 was not opened, 67 is one past the end, and the last is -1 as unsigned. Writing to 1
    // and 2 is left out since those go to the log.
    for (uint32_t fd : {0u, 1u, 2u, 3u, 66u, 67u, 0xFFFFFFFFu}) {
        EXPECT_EQ(fw(NID_CLOSE, {fd}), BAD_FD) << fd;
        EXPECT_EQ(read_fd(fd, 4), BAD_FD) << fd;
        EXPECT_EQ(fw(NID_LSEEK, {fd, 0, 0, 0, 0}), BAD_FD) << fd;
        if (fd != 1 && fd != 2) {
            EXPECT_EQ(write_fd(fd, "x"), BAD_FD) << fd;
        }
    }
}

TEST_F(IoTest, ReadsSizesAndBuffers) {
    write_file(host("disc/a.bin"), "0123456789");
    const uint32_t fd = open_path("disc0:/a.bin", 0x0001);
    ASSERT_EQ(fd, 3u);
    // A known filler, so that the later check of five bytes proves a four-byte read stored exactly
    // four.
    kit::fill(kBuf, 16, 0xEE);

    EXPECT_EQ(read_fd(fd, 0), 0u);
    EXPECT_EQ(read_fd(fd, 4, 0), BAD_ADDRESS);
    // a size the guest cannot hold is refused before anything is read
    EXPECT_EQ(read_fd(fd, 0xFFFFFFFF), BAD_ADDRESS);
    // Half of this range is valid: 32 bytes fit before the end of RAM and 32 do not. The whole
    // read is refused rather than shortened.
    EXPECT_EQ(read_fd(fd, 64, kRamEnd - 32), BAD_ADDRESS);
    EXPECT_EQ(read_fd(fd, 4, kUnmapped), BAD_ADDRESS);
    // The refused reads must not have moved the file position, or the next read would not start at
    // "0".
    EXPECT_EQ(seek_fd(fd, 0, 1), 0u);

    EXPECT_EQ(read_fd(fd, 4), 4u);
    EXPECT_EQ(guest_text(kBuf, 5), "0123\xEE");
    EXPECT_EQ(read_fd(fd, 16), 6u);
    EXPECT_EQ(guest_text(kBuf, 6), "456789");
    EXPECT_EQ(read_fd(fd, 16), 0u); // end of file
}

TEST_F(IoTest, ReadAcrossARegionSeamStoresEveryByte) {
    // The end of one VRAM repeat and the start of the next are one guest
    // range but no single host block.
    write_file(host("disc/a.bin"), "ABCDEFGH");
    const uint32_t fd = open_path("disc0:/a.bin", 0x0001);
    const uint32_t seam = PSP_VRAM_BASE + PSP_VRAM_SIZE - 4;
    // Checks the premise: the eight bytes have four on each side of the seam and no single host
    // pointer covers them. Without this the read could pass while testing an ordinary buffer.
    ASSERT_EQ(psp_mem_ptr(seam, 8), nullptr);
    EXPECT_EQ(read_fd(fd, 8, seam), 8u);
    EXPECT_EQ(guest_text(seam, 8), "ABCDEFGH");
}

// Reading and writing share one position. "ab" replaces the first two letters, the read of 8 gets
// the remaining "LLO" and stops at 5, and "!" is then added at the end, giving "abLLO!". The
// refused write near the end of RAM adds nothing.
TEST_F(IoTest, WritesAndSwitchesBetweenWritingAndReading) {
    write_file(host("disc/a.bin"), "HELLO");
    const uint32_t fd = open_path("disc0:/a.bin", 0x0003);
    ASSERT_EQ(fd, 3u);
    EXPECT_EQ(write_fd(fd, "ab"), 2u);
    EXPECT_EQ(read_fd(fd, 8), 3u);
    EXPECT_EQ(guest_text(kBuf, 3), "LLO");
    EXPECT_EQ(write_fd(fd, "!"), 1u);
    EXPECT_EQ(write_fd(fd, ""), 0u);
    EXPECT_EQ(fw(NID_WRITE, {fd, kRamEnd - 2, 4}), BAD_ADDRESS);
    EXPECT_EQ(fw(NID_CLOSE, {fd}), 0u);
    EXPECT_EQ(read_file(host("disc/a.bin")), "abLLO!");
}

TEST_F(IoTest, SeeksFilesBy64BitOffsets) {
    write_file(host("disc/a.bin"), "0123456789");
    const uint32_t fd = open_path("disc0:/a.bin", 0x0003);
    struct SeekCase {
        uint64_t offset;
        uint32_t whence;
        uint64_t result;
    };
    // The rows depend on each other, since whence 1 starts from where the row before ended: 4,
    // then 4 + 2 = 6, then 6 - 3 = 3. Whence 2 counts from the end, so 10 - 1 = 9. A position far
    // past the end is accepted.
    static const SeekCase cases[] = {
        {4, 0, 4},
        {2, 1, 6},
        {(uint64_t)-3, 1, 3},
        {(uint64_t)-1, 2, 9},
        {7, 5, 7}, // any other whence counts from the start
        {1ull << 32, 0, 1ull << 32},
        {0, 2, 10},
    };
    for (const SeekCase& c : cases) {
        EXPECT_EQ(seek_fd(fd, c.offset, c.whence), c.result) << c.offset << " " << c.whence;
    }
    // Plants a marker in V1 before a seek to -16 from the start. The marker must survive, as a
    // failing seek returns 32 bits and does not touch the upper word.
    psp_cpu.gpr[PSP_V1] = 0x77;
    EXPECT_EQ(fw(NID_LSEEK, {fd, 0, 0xFFFFFFF0, 0xFFFFFFFF, 0}), SEEK_FAILED);
    EXPECT_EQ(psp_cpu.gpr[PSP_V1], 0x77u);
    seek_fd(fd, 8, 0);
    EXPECT_EQ(read_fd(fd, 8), 2u);
    EXPECT_EQ(guest_text(kBuf, 2), "89");
}

// The log and the trace switches are read once, so they are set before
// anything of the runtime runs.
class IoTraced : public IoTest {
protected:
    // The constructor runs before SetUp, where the firmware is initialised. Setting the variables
    // after the base SetUp would be too late for switches that are read once.
    IoTraced() {
        setenv("CORVANDEL_TRACE_IO", "1", 1);
        setenv("QUORVANTIL_TRACE_SAVE", "1", 1);
    }
};

TEST_F(IoTraced, StandardStreamsGoToTheLog) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(write_fd(1, "hello\n"), 6u);
    EXPECT_EQ(write_fd(2, "err\n"), 4u);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_THAT(out, HasSubstr("hello\nerr\n"));
    EXPECT_EQ(fw(NID_WRITE, {1, kUnmapped, 4}), BAD_ADDRESS);
}

// The read comes before the write on purpose: it moves the position to 4, which the save line must
// report as off=4. A missing file is traced with its host path, while a null path has none to
// show.
TEST_F(IoTraced, TracesOpensReadsAndSaveWrites) {
    write_file(host("ms/s.bin"), "abcdef");
    testing::internal::CaptureStderr();
    const uint32_t fd = open_path("ms0:/s.bin", 0x0003);
    read_fd(fd, 4);
    // The save trace prints the caller's return address, so a recognisable value is planted to
    // look for.
    psp_cpu.gpr[PSP_RA] = 0x08812340;
    write_fd(fd, "zz");
    open_path("ms0:/none", 0x0001);
    fw(NID_OPEN, {0, 1, 0});
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_THAT(out, HasSubstr("io: open \"ms0:/s.bin\" -> \"" + root() + "/ms/s.bin\" flags 0x3: ok\n"));
    EXPECT_THAT(out, HasSubstr("io: read fd 3 at 0 size 4 -> 4\n"));
    EXPECT_THAT(out, HasSubstr("save: write vblank=0 \"ms0:/s.bin\" off=4 size=2 ra=0x08812340\n"));
    EXPECT_THAT(out, HasSubstr("io: open \"ms0:/none\" -> \"" + root() + "/ms/none\" flags 0x1: not found\n"));
    EXPECT_THAT(out, HasSubstr("io: open (null): invalid argument\n"));
}

// ---- status -------------------------------------------------------------------------

struct StatRecord {
    uint32_t mode, attr;
    uint64_t size;
    uint16_t mtime[6];
    uint32_t priv0, priv1;
    std::vector<uint8_t> tail;
};

// Reads the record back by its guest offsets: size as two words at 8 and 12, low word first, the
// modification time as six halfwords from 48, and the private words at 64 and 68. With the tail
// from 72 the record ends at 88.
StatRecord stat_record() {
    StatRecord r;
    r.mode = psp_read32(kStat);
    r.attr = psp_read32(kStat + 4);
    r.size = psp_read32(kStat + 8) | ((uint64_t)psp_read32(kStat + 12) << 32);
    for (int i = 0; i < 6; ++i) r.mtime[i] = (uint16_t)psp_read16(kStat + 48 + 2 * i);
    r.priv0 = psp_read32(kStat + 64);
    r.priv1 = psp_read32(kStat + 68);
    r.tail = kit::bytes(kStat + 72, 16);
    return r;
}

uint32_t getstat(const std::string& path) {
    kit::plant_str(kPath, path);
    // Covers the full 88 bytes with 0xAB, so a field the call forgets to write is seen as garbage
    // instead of passing as zero.
    kit::fill(kStat, 88, 0xAB);
    return fw(NID_GETSTAT, {kPath, kStat});
}

TEST_F(IoTest, StatusOfFilesAndFolders) {
    const fs::path file = host("disc/PSP_GAME/USRDIR/STREAMV.TPA");
    write_file(file, std::string(3000, 'v'));
    // Sets the permissions explicitly, so the expected mode does not depend on the umask of the
    // host.
    chmod(file.c_str(), 0640);
    // 2021-03-04 05:06:07 UTC
    const struct timespec times[2] = {{1614834367, 0}, {1614834367, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    ASSERT_EQ(getstat("disc0:/PSP_GAME/USRDIR/STREAMV.TPA"), 0u);
    StatRecord r = stat_record();
    EXPECT_EQ(r.mode, 0x2000u | 0640u);
    EXPECT_EQ(r.attr, 0x20u);
    EXPECT_EQ(r.size, 3000u);
    const uint16_t expected_time[6] = {2021, 3, 4, 5, 6, 7};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.mtime[i], expected_time[i]) << i;
    EXPECT_EQ(psp_read32(kStat + 60), 0u); // microseconds
    // The first private word is the start sector of a known disc archive, the same 469104 that the
    // disc_lba.txt test below lists for STREAMV.TPA.
    EXPECT_EQ(r.priv0, 469104u);
    EXPECT_EQ(r.priv1, 0u);
    EXPECT_EQ(r.tail, std::vector<uint8_t>(16, 0));

    // the same file by another name is no disc archive
    ASSERT_EQ(getstat("disc0:/PSP_GAME/INSDIR/../USRDIR/STREAMV.TPA"), 0u);
    r = stat_record();
    EXPECT_EQ(r.size, 3000u);
    EXPECT_EQ(r.priv0, 0u);
    EXPECT_EQ(r.priv1, 0u);

    ASSERT_EQ(getstat("disc0:/PSP_GAME"), 0u);
    r = stat_record();
    EXPECT_EQ(r.mode & 0xF000u, 0x1000u);
    // The mask keeps the type nibble and the nine permission bits. Bits 9 to 11, where the host
    // has its set-id and sticky bits, must not show in the guest's mode.
    EXPECT_EQ(r.mode & ~0xF1FFu, 0u);
    EXPECT_EQ(r.attr, 0x10u);
}

// A FIFO exists but is neither file nor folder, so it counts as invalid and not as missing. Note
// that an empty path is invalid here, while open reports it as not found.
TEST_F(IoTest, StatusRefusals) {
    ASSERT_EQ(mkfifo(host("disc/pipe").c_str(), 0600), 0);
    write_file(host("disc/file"), "f");
    struct StatCase {
        const char* path;
        uint32_t result;
    };
    static const StatCase cases[] = {
        {"disc0:/missing", NOT_FOUND},
        {"disc0:/file/below", NOT_FOUND},
        {"disc0:/pipe", INVALID},
        {"", INVALID},
    };
    for (const StatCase& c : cases) EXPECT_EQ(getstat(c.path), c.result) << c.path;

    // Plants a good path again, so that each refusal below comes from the one argument that is
    // wrong.
    kit::plant_str(kPath, "disc0:/file");
    EXPECT_EQ(fw(NID_GETSTAT, {0, kStat}), INVALID);
    EXPECT_EQ(fw(NID_GETSTAT, {kPath, 0}), INVALID);
    // The record needs 88 bytes and 80 are left before the end of RAM.
    EXPECT_EQ(fw(NID_GETSTAT, {kPath, kRamEnd - 80}), INVALID);
    EXPECT_EQ(fw(NID_GETSTAT, {kUnmapped, kStat}), INVALID);
    // a path that runs off the end of memory before its NUL
    kit::plant(kRamEnd - 4, "disc", 4);
    EXPECT_EQ(fw(NID_GETSTAT, {kRamEnd - 4, kStat}), INVALID);
    // No NUL within 600 bytes, although the memory is valid: the path is refused for its length.
    kit::fill(kPath, 600, 'a');
    EXPECT_EQ(fw(NID_GETSTAT, {kPath, kStat}), INVALID);
}

// ---- folders ---------------------------------------------------------------------------

TEST_F(IoTest, FoldersOpenAndCloseById) {
    write_file(host("disc/file"), "f");
    auto dopen = [](const char* path) {
        kit::plant_str(kPath, path);
        return fw(NID_DOPEN, {kPath});
    };
    EXPECT_EQ(dopen("disc0:/PSP_GAME"), 1u);
    EXPECT_EQ(fw(NID_DCLOSE, {1}), 0u);
    EXPECT_EQ(dopen("disc0:/PSP_GAME"), 1u);
    EXPECT_EQ(dopen("disc0:/missing"), NOT_FOUND);
    EXPECT_EQ(dopen("disc0:/file"), NOT_FOUND);
    EXPECT_EQ(dopen("ms0:/"), 2u);
    // Ids 1 and 2 are in use, so these fourteen fill the table of 16.
    for (uint32_t id = 3; id <= 16; ++id) EXPECT_EQ(dopen("disc0:/PSP_GAME"), id);
    EXPECT_EQ(dopen("disc0:/PSP_GAME"), NO_SLOT);
    EXPECT_EQ(fw(NID_DCLOSE, {2}), 0u);
    // Zero and 17 are the numbers just outside the range; 2 is inside it but was closed on the
    // line before.
    for (uint32_t id : {0u, 2u, 17u, 0xFFFFFFFFu}) EXPECT_EQ(fw(NID_DCLOSE, {id}), BAD_FD) << id;
    EXPECT_EQ(dopen("disc0:/PSP_GAME"), 2u);
}

// ---- disc archive start sectors --------------------------------------------------------

uint64_t start_of(int i) { return psp_io_disc_archives()[i].start_sector; }

TEST_F(IoTest, DiscLbaFileOverridesStartSectors) {
    struct LbaCase {
        const char* text;
        uint64_t starts[4];
    };
    // The file is forgiving line by line. Text after the number is ignored, names must match in
    // letter case, and a later line for the same archive wins. Lines that are commented out, lack
    // a number, have a negative or overflowing one, or name an unknown archive change nothing,
    // while a tab and a carriage return are accepted around the number.
    static const LbaCase cases[] = {
        {"disc0:/PSP_GAME/INSDIR/DATA.TPA 1000 # moved\n", {1000, 155184, 189024, 469104}},
        {"disc0:/psp_game/insdir/data.tpa 1000\n", {54496, 155184, 189024, 469104}},
        {"disc0:/PSP_GAME/INSDIR/DATA.TPA 5\ndisc0:/PSP_GAME/INSDIR/DATA.TPA 6\n",
         {6, 155184, 189024, 469104}},
        {"# disc0:/PSP_GAME/INSDIR/DATA.TPA 1\n"
         "disc0:/PSP_GAME/INSDIR/STREAMI.TPA\n"
         "disc0:/PSP_GAME/INSDIR/STREAMS.TPA -5\n"
         "disc0:/PSP_GAME/INSDIR/STREAMS.TPA 99999999999999999999999\n"
         "disc0:/PSP_GAME/USRDIR/STREAMV.TPA\t7\r\n"
         "disc0:/OTHER.TPA 8\n",
         {54496, 155184, 189024, 7}},
    };
    for (const LbaCase& c : cases) {
        // Brings back the built-in sectors. psp_io_set_root only lays the new file over the
        // current values, so without this the 1000 of the first row would still be there in the
        // second.
        psp_io_init();
        write_file(host("disc_lba.txt"), c.text);
        ASSERT_EQ(psp_io_set_root(dir.path().c_str()), 0);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(start_of(i), c.starts[i]) << c.text << " archive " << i;
    }
}

TEST_F(IoTest, DataFolderOverridesTheWorkingFolderPerArchive) {
    TempDir work("rivo2_io_cwd");
    write_file(work / "disc_lba.txt",
               "disc0:/PSP_GAME/INSDIR/DATA.TPA 11\ndisc0:/PSP_GAME/INSDIR/STREAMI.TPA 22\n");
    write_file(host("disc_lba.txt"), "disc0:/PSP_GAME/INSDIR/STREAMI.TPA 33\n");
    const fs::path before = fs::current_path();
    // The working folder's disc_lba.txt is read by psp_io_init, so the folder is changed just
    // around that call. It is put back before work is deleted.
    fs::current_path(work.path());
    psp_io_init();
    fs::current_path(before);
    EXPECT_EQ(start_of(0), 11u);
    EXPECT_EQ(start_of(1), 22u);
    // The data folder's file names one archive. Archive 1 goes from 22 to 33, archive 0 keeps the
    // 11 from the working folder, and archive 2 was named in neither file.
    ASSERT_EQ(psp_io_set_root(dir.path().c_str()), 0);
    EXPECT_EQ(start_of(0), 11u);
    EXPECT_EQ(start_of(1), 33u);
    EXPECT_EQ(start_of(2), 189024u);
}

// ---- raw disc device -----------------------------------------------------------------------

uint8_t pattern(int archive, uint64_t offset) {
    return (uint8_t)(archive * 37 + offset * 7 + (offset >> 11));
}

// Writes the pattern of an archive at [offset, offset + n) into a sparse file.
void plant_archive(const fs::path& path, int archive, uint64_t offset, size_t n, uint64_t file_size) {
    fs::create_directories(path.parent_path());
    {
        // Creates the file if it is missing, since neither resize_file nor opening for both
        // reading and writing does so. The block closes the stream before the size is changed.
        std::ofstream touch(path, std::ios::binary | std::ios::app);
    }
    fs::resize_file(path, file_size);
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp((std::streamoff)offset);
    for (size_t i = 0; i < n; ++i) f.put((char)pattern(archive, offset + i));
}

// Looks at kBuf, so it fits reads made with the default buffer.
bool guest_holds_pattern(int archive, uint64_t offset, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (psp_read8(kBuf + (uint32_t)i) != pattern(archive, offset + i)) return false;
    return true;
}

// Adds three archives and an open raw descriptor. DATA is four full sectors, STREAMI is four
// sectors and 1808 bytes, and STREAMS holds data at disc sector 200000, which lies 10976 sectors
// into the file. STREAMV is left missing for the case of an absent archive.
class IoRawDisc : public IoTest {
protected:
    uint32_t fd = 0;
    void SetUp() override {
        IoTest::SetUp();
        plant_archive(host("disc/PSP_GAME/INSDIR/DATA.TPA"), 0, 0, 8192, 8192);
        plant_archive(host("disc/PSP_GAME/INSDIR/STREAMI.TPA"), 1, 0, 10000, 10000);
        plant_archive(host("disc/PSP_GAME/INSDIR/STREAMS.TPA"), 2, (200000 - 189024) * 2048ull, 8192,
                      (200000 - 189024) * 2048ull + 8192);
        fd = open_path("umd0:", 0x0001);
        ASSERT_EQ(fd, 3u);
    }
    // Moves by zero from the current place, so asking does not change the sector.
    uint64_t sector() { return seek_fd(fd, 0, 1); }
};

TEST_F(IoRawDisc, SectorsSelectArchiveAndOffset) {
    struct RawCase {
        uint64_t sector;
        uint32_t size;
        uint32_t got;
        int archive;       // whose bytes arrive
        uint64_t offset;   // from where in it
        uint64_t after;    // sector after the read
    };
    // A read goes to the archive with the highest start not above the sector. Sector 54499 is 3
    // past 54496, so it starts at byte 6144, where 2048 of 8192 bytes are left. The position then
    // advances by whole sectors, rounded up: 5000 bytes take three, and the 1808-byte tail takes
    // one. A read that gets nothing does not move it. The last row would overflow 64 bits as a
    // byte offset.
    static const RawCase cases[] = {
        {54495, 100, 0, -1, 0, 54495},                      // before every archive
        {54496, 100, 100, 0, 0, 54497},
        {54497, 2048, 2048, 0, 2048, 54498},
        {54499, 5000, 2048, 0, 6144, 54500},                // end of the file, not the next one
        {54500, 100, 0, -1, 0, 54500},                      // past the end
        {155184, 5000, 5000, 1, 0, 155187},                 // 5000 bytes: three sectors
        {155188, 2048, 1808, 1, 8192, 155189},              // short tail rounds up
        {200000, 4096, 4096, 2, (200000 - 189024) * 2048ull, 200002},
        {469104, 100, 0, -1, 0, 469104},                    // archive file missing
        {0xFFFFFFFFFFFFFFF0ull, 100, 0, -1, 0, 0xFFFFFFFFFFFFFFF0ull},
    };
    for (const RawCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "sector " << c.sector);
        ASSERT_EQ(seek_fd(fd, c.sector, 0), c.sector);
        EXPECT_EQ(read_fd(fd, c.size), c.got);
        if (c.archive >= 0) {
            EXPECT_TRUE(guest_holds_pattern(c.archive, c.offset, c.got));
        }
        EXPECT_EQ(sector(), c.after);
    }
}

// Offsets on the raw device count sectors, not bytes. Whence 2 has no meaning here and returns the
// unchanged sector, unlike on files, where it counts from the end.
TEST_F(IoRawDisc, SeekMovesTheSector) {
    EXPECT_EQ(sector(), 0u);
    EXPECT_EQ(seek_fd(fd, 10, 0), 10u);
    EXPECT_EQ(seek_fd(fd, 5, 1), 15u);
    EXPECT_EQ(seek_fd(fd, 99, 2), 15u); // any other whence leaves it
    EXPECT_EQ(seek_fd(fd, 1ull << 33, 0), 1ull << 33);
    // 1 << 33 has its set bit in the upper word, as 2, so the full 64-bit sector came back.
    EXPECT_EQ(psp_cpu.gpr[PSP_V1], 2u);
}

TEST_F(IoRawDisc, EqualStartsReadFromTheLaterArchive) {
    write_file(host("disc_lba.txt"),
               "disc0:/PSP_GAME/INSDIR/DATA.TPA 700\ndisc0:/PSP_GAME/INSDIR/STREAMI.TPA 700\n");
    // Setting the same root again makes the new disc_lba.txt take effect. The descriptor opened in
    // SetUp stays usable.
    ASSERT_EQ(psp_io_set_root(dir.path().c_str()), 0);
    // One sector past the shared start, so the data begins at offset 2048. There the first byte is
    // 38 for archive 1 and 1 for archive 0, which tells the two apart.
    seek_fd(fd, 701, 0);
    EXPECT_EQ(read_fd(fd, 64), 64u);
    EXPECT_TRUE(guest_holds_pattern(1, 2048, 64));
}

TEST_F(IoRawDisc, BufferOutsideGuestMemoryReadsNothing) {
    // Sector 54496 has data, so the refusals below can only come from the buffer, and they must
    // leave the sector where it is.
    seek_fd(fd, 54496, 0);
    EXPECT_EQ(read_fd(fd, 0xFFFFFFFF), BAD_ADDRESS);
    EXPECT_EQ(read_fd(fd, 100, kUnmapped), BAD_ADDRESS);
    EXPECT_EQ(sector(), 54496u);
}

class IoRawDiscTraced : public IoRawDisc {
protected:
    IoRawDiscTraced() { setenv("CORVANDEL_TRACE_IO", "1", 1); }
};

TEST_F(IoRawDiscTraced, TraceNamesTheArchive) {
    seek_fd(fd, 155185, 0);
    testing::internal::CaptureStderr();
    read_fd(fd, 100);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_THAT(out, HasSubstr("io: raw read lba 155185 (+1 in disc0:/PSP_GAME/INSDIR/STREAMI.TPA) 100 bytes -> 100\n"));
}

// ---- asynchronous calls and device control ---------------------------------------------------

uint64_t poll(uint32_t fd) {
    kit::fill(kRes, 8, 0xCC);
    EXPECT_EQ(fw(NID_POLL, {fd, kRes}), 0u);
    return psp_read32(kRes) | ((uint64_t)psp_read32(kRes + 4) << 32);
}

TEST_F(IoTest, AsyncCallsKeepTheirResultForThePoll) {
    write_file(host("disc/a.bin"), std::string(300, 'a'));
    kit::plant_str(kPath, "disc0:/a.bin");
    const uint32_t fd = fw(NID_OPEN_ASYNC, {kPath, 0x0001, 0});
    ASSERT_EQ(fd, 3u);
    EXPECT_EQ(poll(fd), 3u);

    // The call itself returns 0; the byte count is kept for the poll. The data is already in the
    // buffer before the poll.
    EXPECT_EQ(fw(NID_READ_ASYNC, {fd, kBuf, 100}), 0u);
    EXPECT_EQ(guest_text(kBuf, 3), "aaa");
    EXPECT_EQ(poll(fd), 100u);
    EXPECT_EQ(poll(fd), 100u); // the result stays

    // A refused read returns its error directly and leaves the stored 100 alone, whereas the valid
    // read of zero bytes below replaces it with 0.
    EXPECT_EQ(fw(NID_READ_ASYNC, {fd, 0, 100}), BAD_ADDRESS);
    EXPECT_EQ(poll(fd), 100u);
    EXPECT_EQ(fw(NID_READ_ASYNC, {fd, kBuf, 0}), 0u);
    EXPECT_EQ(poll(fd), 0u);

    // The upper word of the offset is 1, so the stored result must keep all 64 bits. The failing
    // seek after it leaves that result in place.
    EXPECT_EQ(fw(NID_LSEEK_ASYNC, {fd, 0, 0, 1, 0}), 0u);
    EXPECT_EQ(poll(fd), 1ull << 32);
    EXPECT_EQ(fw(NID_LSEEK_ASYNC, {fd, 0, 0xFFFFFFF0, 0xFFFFFFFF, 0}), SEEK_FAILED);
    EXPECT_EQ(poll(fd), 1ull << 32);

    // closing keeps the result; calls on the closed descriptor keep nothing
    EXPECT_EQ(fw(NID_CLOSE, {fd}), 0u);
    EXPECT_EQ(fw(NID_READ_ASYNC, {fd, kBuf, 100}), BAD_FD);
    EXPECT_EQ(fw(NID_LSEEK_ASYNC, {fd, 0, 5, 0, 0}), BAD_FD);
    EXPECT_EQ(poll(fd), 1ull << 32);

    kit::plant_str(kPath, "disc0:/missing");
    EXPECT_EQ(fw(NID_OPEN_ASYNC, {kPath, 0x0001, 0}), NOT_FOUND);
    // A descriptor that had no asynchronous call polls as finished with result 0.
    EXPECT_EQ(poll(40), 0u); // never used
}

// A test's slow disc: the held file's reads are under way for their first
// polls, which write no result; other files, the open and the seek are
// finished at once; the next read is held again; the hold ends with init.
TEST_F(IoTest, AHeldFileIsStillBeingReadAtItsFirstPolls) {
    write_file(host("disc/slow.bin"), std::string(300, 's'));
    write_file(host("disc/fast.bin"), std::string(300, 'f'));
    psp_io_hold_reads_for_tests("slow.bin", 2);
    kit::plant_str(kPath, "disc0:/slow.bin");
    const uint32_t slow = fw(NID_OPEN_ASYNC, {kPath, 0x0001, 0});
    EXPECT_EQ(poll(slow), slow) << "the open is not held";
    const uint32_t fast = open_path("disc0:/fast.bin", 0x0001);
    // A poll that finds the read still under way returns 1 and must leave the result words
    // untouched.
    const auto busy_poll = [](uint32_t fd) {
        kit::fill(kRes, 8, 0xCC);
        EXPECT_EQ(fw(NID_POLL, {fd, kRes}), 1u);
        EXPECT_EQ(kit::bytes(kRes, 8), std::vector<uint8_t>(8, 0xCC));
    };
    EXPECT_EQ(fw(NID_READ_ASYNC, {slow, kBuf, 100}), 0u);
    // Uses a place 200 bytes further on, clear of the 100 bytes read from the slow file.
    EXPECT_EQ(fw(NID_READ_ASYNC, {fast, kBuf + 200, 50}), 0u);
    EXPECT_EQ(poll(fast), 50u);
    busy_poll(slow);
    busy_poll(slow);
    EXPECT_EQ(poll(slow), 100u);
    EXPECT_EQ(poll(slow), 100u);
    EXPECT_EQ(psp_io_held_polls_for_tests(), 2u);
    EXPECT_EQ(fw(NID_LSEEK_ASYNC, {slow, 0, 10, 0, 0}), 0u);
    EXPECT_EQ(poll(slow), 10u);
    EXPECT_EQ(fw(NID_READ_ASYNC, {slow, kBuf, 100}), 0u);
    // The second read is polled once, leaving one held poll open. Init must drop that as well as
    // the counter, and the read after it finishes at its first poll.
    busy_poll(slow);
    EXPECT_EQ(psp_io_held_polls_for_tests(), 3u);
    psp_io_init();
    EXPECT_EQ(psp_io_held_polls_for_tests(), 0u);
    ASSERT_EQ(psp_io_set_root(dir.path().c_str()), 0);
    const uint32_t again = open_path("disc0:/slow.bin", 0x0001);
    EXPECT_EQ(fw(NID_READ_ASYNC, {again, kBuf, 100}), 0u);
    EXPECT_EQ(poll(again), 100u);
}

TEST_F(IoTest, AsyncReadOnTheRawDevice) {
    plant_archive(host("disc/PSP_GAME/INSDIR/DATA.TPA"), 0, 0, 4096, 4096);
    const uint32_t fd = open_path("umd0:", 0x0001);
    EXPECT_EQ(fw(NID_LSEEK_ASYNC, {fd, 0, 54496, 0, 0}), 0u);
    EXPECT_EQ(poll(fd), 54496u);
    EXPECT_EQ(fw(NID_READ_ASYNC, {fd, kBuf, 3000}), 0u);
    EXPECT_EQ(poll(fd), 3000u);
    EXPECT_TRUE(guest_holds_pattern(0, 0, 3000));
    // 3000 bytes take two sectors, so the position went from 54496 to 54498, just as with a plain
    // read.
    EXPECT_EQ(seek_fd(fd, 0, 1), 54498u);
}

// 3 and 66 are the ends of the valid range and neither is open, yet both polls succeed. A null
// result address is accepted and nothing is stored through it.
TEST_F(IoTest, PollChecksOnlyTheDescriptorRange) {
    for (uint32_t fd : {0u, 2u, 67u, 0xFFFFFFFFu}) EXPECT_EQ(fw(NID_POLL, {fd, kRes}), BAD_FD) << fd;
    kit::fill(kRes, 8, 0xCC);
    EXPECT_EQ(fw(NID_POLL, {3, 0}), 0u);
    EXPECT_EQ(fw(NID_POLL, {66, kRes}), 0u);
    EXPECT_EQ(kit::bytes(kRes, 8), std::vector<uint8_t>(8, 0));
}

TEST_F(IoTest, DevctlAnswersOne) {
    kit::fill(kRes, 8, 0xCC);
    // Without an output address the call still succeeds. The second call has one and stores a
    // single word, leaving the word after it as it was.
    EXPECT_EQ(fw(NID_DEVCTL, {kPath, 0x02425823, 0, 0, 0, 4}), 0u);
    EXPECT_EQ(kit::bytes(kRes, 4), std::vector<uint8_t>(4, 0xCC));
    EXPECT_EQ(fw(NID_DEVCTL, {kPath, 0x02425823, 0, 0, kRes, 4}), 0u);
    EXPECT_EQ(psp_read32(kRes), 1u);
    EXPECT_EQ(psp_read32(kRes + 4), 0xCCCCCCCCu);
}

// ---- reads on guest threads ------------------------------------------------------------------

std::atomic<int> g_reader_done{0};

// Reads 6 bytes from descriptor 3 on a guest thread, so the read gives the
// baton away for its host work and takes it back.
void psp_func_00070000() {
    kit::set_args({3, kBuf, 6});
    psp_hle_call(NID_READ);
    // Saves the byte count before V0 is overwritten with the thread's own return value. It is
    // stored ahead of the flag, so the boot thread finds it once it sees the flag.
    psp_write32(kShared, psp_cpu.gpr[PSP_V0]);
    g_reader_done = 1;
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}

TEST_F(IoTest, ReadOnAGuestThreadReleasesAndRetakesTheBaton) {
    write_file(host("disc/a.bin"), "thread");
    // The reader uses the fixed number 3, so this open must return exactly that.
    ASSERT_EQ(open_path("disc0:/a.bin", 0x0001), 3u);
    // Binds the guest address to the host function, so that the thread created with this entry
    // address runs it.
    psp_register(0x00070000, psp_func_00070000);
    kit::plant_str(kPath, "reader");
    kit::set_args({kPath, 0x00070000, 0x20, 0x4000, 0});
    hle_CreateThread();
    const uint32_t uid = psp_cpu.gpr[PSP_V0];
    kit::set_args({uid, 0, 0});
    hle_StartThread();
    ASSERT_EQ(psp_cpu.gpr[PSP_V0], 0u);
    // Yielding lets the reader run. The deadline turns a reader that never finishes into a failed
    // assertion instead of an endless loop.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!g_reader_done.load() && std::chrono::steady_clock::now() < until) psp_threadman_yield();
    ASSERT_EQ(g_reader_done.load(), 1);
    EXPECT_EQ(psp_read32(kShared), 6u);
    EXPECT_EQ(guest_text(kBuf, 6), "thread");
    // Start-up joins the reader's host thread once it has ended, so the
    // thread does not outlive the case.
    kit::set_args({uid, 0});
    psp_hle_call(NID_WAIT_END);
    psp_threadman_init();
}

} // namespace
