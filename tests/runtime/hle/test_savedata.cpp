// The savedata utility over a temporary data folder: where saves go, every
// request kind by mode, refused names, writes that fail without losing the
// old save, and the status sequence. Each test runs in its own process.
#include "fresh_state.h"
#include "guest_kit.h"
#include "host_files.h"
#include "temp_dir.h"

#include "frontend/hooks.h"
#include "frontend/save_profiles.h"
#include "runtime/hle/dialogs.h"
#include "runtime/hle/io.h"
#include "runtime/hle/savedata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kParams = 0x08800000;
constexpr uint32_t kBuf = 0x08810000;
constexpr uint32_t kFreeRec = 0x08900000;
constexpr uint32_t kUsedRec = 0x08900100;
constexpr uint32_t kUnmapped = 0x05000000;
constexpr uint32_t kRamEnd = PSP_RAM_BASE + PSP_RAM_SIZE;
constexpr uint32_t kMarker = 0xDEADBEEF;
constexpr uint32_t kImage = 343864;

constexpr uint32_t NO_DATA = 0x80110307;
constexpr uint32_t NO_DATA_LATE = 0x80110327;
constexpr uint32_t WRITE_FAILED = 0x80110381;
constexpr uint32_t WRITE_FAILED_LATE = 0x80110321;

struct Save {
    uint32_t mode = 0;
    std::string game = "QKTZ04183";
    std::string save = "<>";
    std::string file = "";
    uint32_t buffer = kBuf;
    uint32_t buffer_size = 0;
    uint32_t data_size = 0;
    uint32_t free_record = 0;
    uint32_t used_record = 0;
};

void plant_name(uint32_t address, size_t field, const std::string& name) {
    kit::fill(address, field, 0);
    kit::plant(address, name.data(), std::min(name.size(), field));
}

// Plants the block and runs the request; returns the result field.
uint32_t run(const Save& s) {
    kit::fill(kParams, 1500, 0);
    kit::plant32(kParams + 44, {kMarker, s.mode});
    plant_name(kParams + 60, 16, s.game);
    plant_name(kParams + 76, 24, s.save);
    plant_name(kParams + 100, 16, s.file);
    kit::plant32(kParams + 116, {s.buffer, s.buffer_size, s.data_size});
    kit::plant32(kParams + 1484, {s.free_record, s.used_record});
    psp_cpu.gpr[PSP_V0] = kMarker;
    kit::set_args({kParams});
    hle_SavedataInitStart();
    EXPECT_EQ(kit::reg(PSP_V0), 0u);
    return psp_read32(kParams + 44);
}

uint32_t data_size_field() { return psp_read32(kParams + 124); }

// Everything a file descriptor gives until its end.
std::string drain(int fd) {
    std::string all;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) all.append(chunk, (size_t)n);
    return all;
}

struct ChildRun {
    std::string report; // what the body returned
    std::string err;    // what the child wrote to stderr
    int status = -1;
};

// Runs body in a forked child, with what it returns and what it wrote to
// stderr.
ChildRun in_child(const std::function<std::string()>& body) {
    int report[2], err[2];
    if (pipe(report) != 0 || pipe(err) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        close(err[0]);
        dup2(err[1], STDERR_FILENO);
        const std::string out = body();
        std::fflush(stderr);
        const bool sent = write(report[1], out.data(), out.size()) == (ssize_t)out.size();
        _exit(sent ? 0 : 4);
    }
    close(report[1]);
    close(err[1]);
    ChildRun run;
    run.err = drain(err[0]);
    run.report = drain(report[0]);
    close(report[0]);
    close(err[0]);
    if (pid > 0) waitpid(pid, &run.status, 0);
    return run;
}

// Runs body in a forked child whose files cannot grow past limit bytes:
// SIGXFSZ is ignored there, as the program ignores it, so a write past the
// limit fails with EFBIG as on a full disk. lift() raises the limit again.
using ChildBody = std::function<std::string(const std::function<void()>& lift)>;

ChildRun in_child_with_file_limit(rlim_t limit, const ChildBody& body) {
    return in_child([&]() -> std::string {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = limit;
        if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(3);
        return body([&] { setrlimit(RLIMIT_FSIZE, &saved); });
    });
}

// From here on the permission bits bind this process as they bind any
// user: the capabilities that let root pass them leave its effective set
// (giving them up needs no privilege). So a folder without write permission
// refuses new entries whoever runs the tests, with nothing but a chmod the
// test undoes. False when they cannot be given up.
bool permission_bits_bind() {
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &head, data) != 0) return false;
    for (auto& d : data) d.effective = 0;
    return syscall(SYS_capset, &head, data) == 0;
}

std::string pattern(size_t n, uint8_t seed) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i) s[i] = (char)(uint8_t)(seed + i * 7 + (i >> 8));
    return s;
}


// The game's save image with the header its start-up accepts (version 3 and
// its own size) or another version.
std::string game_image(uint8_t seed, uint32_t version = 3) {
    std::string image = pattern(kImage, seed);
    const uint32_t head[2] = {version, kImage};
    std::memcpy(image.data(), head, sizeof head);
    return image;
}

// Every file and folder under root, relative, in sorted order.
std::vector<std::string> tree(const fs::path& root) {
    std::vector<std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(root))
        all.push_back(fs::relative(e.path(), root).string());
    std::sort(all.begin(), all.end());
    return all;
}

class SavedataTest : public ::testing::Test {
protected:
    hle_test::FreshState fresh_;
    TempDir dir{"rivo2_save"};

    void SetUp() override {
        kit::setup();
        savedata_reset();
        rivo_frontend_install_hooks();  // a case may have replaced them
        ASSERT_EQ(psp_io_set_root(dir.path().c_str()), 0);
        // The profile copy of each game save stays inside the test's folder,
        // apart from the saves these tests look at.
        rivo_save_init((dir.path() / "profiles").c_str(), 1);
    }

    fs::path saves() const { return dir / "ms/PSP/SAVEDATA"; }
    fs::path game_file(const char* file) const { return saves() / "QKTZ04183" / file; }
};

// ---- where saves go --------------------------------------------------------------

struct PathCase {
    const char* game;
    const char* save;
    const char* file;
    const char* host; // under ms/PSP/SAVEDATA
};

static const PathCase kPathCases[] = {
    {"QKTZ04183", "<>", "", "QKTZ04183/DATA.BIN"},
    {"QKTZ04183", "<>", "RIV2DAT", "QKTZ04183/RIV2DAT"},
    {"QKTZ04183", "", "RIV2DAT", "QKTZ04183/RIV2DAT"},
    {"QKTZ04183", "SLOT1", "DATA.BIN", "QKTZ04183SLOT1/DATA.BIN"},
    // "<>" means no save name only when it is exactly that
    {"QKTZ04183", "<>X", "F", "QKTZ04183%3C%3EX/F"},
    // characters host names cannot hold, and separators, stay in one name
    {"GA:ME", "S?", "A*B", "GA%3AMES%3F/A%2AB"},
    {"GAME", "A/B", "X\\Y", "GAMEA%2FB/X%5CY"},
    {"/GAME", "\\", "/F", "%2FGAME%5C/%2FF"},
    // single dots inside a name are ordinary
    {"GAME.1", "<>", "SAVE.DAT", "GAME.1/SAVE.DAT"},
    // the names are cut at their fields: 15, 23 and 15 characters
    {"ABCDEFGHIJKLMNOPQ", "0123456789ABCDEFGHIJKLMNO", "FILENAME_0123456789",
     "ABCDEFGHIJKLMNO0123456789ABCDEFGHIJKLM/FILENAME_012345"},
};

TEST_F(SavedataTest, WritesAndReadsEachNameUnderItsPath) {
    for (const PathCase& c : kPathCases) {
        SCOPED_TRACE(c.host);
        const std::string data = pattern(300, (uint8_t)c.host[0]);
        kit::plant(kBuf, data.data(), data.size());
        EXPECT_EQ(run({.mode = 1, .game = c.game, .save = c.save, .file = c.file,
                       .data_size = (uint32_t)data.size()}),
                  0u);
        EXPECT_EQ(read_file(saves() / c.host), data);

        kit::fill(kBuf, 400, 0);
        EXPECT_EQ(run({.mode = 0, .game = c.game, .save = c.save, .file = c.file, .buffer_size = 400}), 0u);
        EXPECT_EQ(data_size_field(), 300u);
        EXPECT_EQ(guest_text(kBuf, 300), data);
    }
}

// ---- reads ---------------------------------------------------------------------------

struct ModeCode {
    uint32_t mode;
    uint32_t error;
};

static const ModeCode kReadModes[] = {
    {0, NO_DATA}, {2, NO_DATA}, {4, NO_DATA}, {14, NO_DATA_LATE}, {15, NO_DATA_LATE}, {16, NO_DATA_LATE},
};

TEST_F(SavedataTest, ReadModesFillTheBufferAndTheDataSize) {
    const std::string data = pattern(5000, 3);
    write_file(game_file("DATA.BIN"), data);
    for (const ModeCode& m : kReadModes) {
        SCOPED_TRACE(m.mode);
        kit::fill(kBuf, 6000, 0xAA);
        EXPECT_EQ(run({.mode = m.mode, .buffer_size = 6000, .data_size = 77}), 0u);
        EXPECT_EQ(data_size_field(), 5000u);
        EXPECT_EQ(guest_text(kBuf, 5000), data);
        // nothing past the bytes read
        EXPECT_EQ(kit::bytes(kBuf + 5000, 1000), std::vector<uint8_t>(1000, 0xAA));
    }
}

TEST_F(SavedataTest, ReadModesReportMissingDataWithTheirCode) {
    for (const ModeCode& m : kReadModes) {
        SCOPED_TRACE(m.mode);
        kit::fill(kBuf, 64, 0xAA);
        EXPECT_EQ(run({.mode = m.mode, .buffer_size = 64, .data_size = 77}), m.error);
        EXPECT_EQ(data_size_field(), 77u);
        EXPECT_EQ(kit::bytes(kBuf, 64), std::vector<uint8_t>(64, 0xAA));
    }
}

struct BadReadCase {
    const char* what;
    uint32_t buffer;
    uint32_t buffer_size;
};

// Buffers the data cannot go into are refused before the file is read.
static const BadReadCase kBadReads[] = {
    {"size 0", kBuf, 0},
    {"address 0", 0, 64},
    {"unmapped", kUnmapped, 64},
    {"past the end of RAM", kRamEnd - 16, 64},
    {"size beyond 4 GiB of guest space", kBuf, 0xFFFFFFFF},
};

TEST_F(SavedataTest, ReadIntoABufferThatIsNoGuestMemoryIsMissingData) {
    write_file(game_file("DATA.BIN"), pattern(64, 1));
    for (const BadReadCase& c : kBadReads) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run({.mode = 0, .buffer = c.buffer, .buffer_size = c.buffer_size, .data_size = 77}), NO_DATA);
        EXPECT_EQ(data_size_field(), 77u);
    }
    EXPECT_EQ(kit::bytes(kRamEnd - 16, 16), std::vector<uint8_t>(16, 0));
}

// A folder, a FIFO (whose open would wait for a writer) and a link to a
// FIFO under the save's name: no data, no size, at once.
TEST_F(SavedataTest, ReadOfAnythingButARegularFileIsMissingData) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
    } kinds[] = {
        {"folder", [](const fs::path& p) { fs::create_directories(p); }},
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
        {"link to a FIFO",
         [](const fs::path& p) {
             const fs::path fifo = p.parent_path() / "stream.fifo";
             ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
             fs::create_symlink(fifo, p);
         }},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        const fs::path save = game_file("DATA.BIN");
        fs::remove_all(save);
        fs::create_directories(save.parent_path());
        k.make(save);
        const auto start = std::chrono::steady_clock::now();
        testing::internal::CaptureStderr();
        EXPECT_EQ(run({.mode = 0, .buffer_size = 64, .data_size = 77}), NO_DATA);
        EXPECT_EQ(data_size_field(), 77u);
        kit::fill(kUsedRec, 24, 0xAA);
        EXPECT_EQ(run({.mode = 7, .used_record = kUsedRec}), 0u);
        EXPECT_EQ(psp_read32(kUsedRec + 4), 0u);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_NE(err.find("rivo2: " + save.string() + " is not a regular file; save file ignored\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(fs::symlink_status(save).type(), k.what[0] == 'f' ? fs::file_type::directory
                                                   : k.what[0] == 'F' ? fs::file_type::fifo
                                                                      : fs::file_type::symlink);
    }
}

TEST_F(SavedataTest, ReadStopsAtTheBufferSize) {
    // A short read of the game's save is no whole image: its party maps are
    // left alone and the file is not rewritten.
    const std::string data = pattern(kImage, 9);
    write_file(game_file("RIV2DAT"), data);
    const auto before = fs::last_write_time(game_file("RIV2DAT"));
    kit::fill(kBuf, 100004, 0xAA);
    EXPECT_EQ(run({.mode = 0, .file = "RIV2DAT", .buffer_size = 100000}), 0u);
    EXPECT_EQ(data_size_field(), 100000u);
    EXPECT_EQ(guest_text(kBuf, 100000), data.substr(0, 100000));
    EXPECT_EQ(kit::bytes(kBuf + 100000, 4), std::vector<uint8_t>(4, 0xAA));
    EXPECT_EQ(read_file(game_file("RIV2DAT")), data);
    EXPECT_EQ(fs::last_write_time(game_file("RIV2DAT")), before);
}

TEST_F(SavedataTest, WholeGameImageReadsAsStoredWhilePartyMapsCannotBeFilled) {
    // Without the disc's party-map file the image stays as read and nothing
    // is written back.
    const std::string data = pattern(kImage, 5);
    write_file(game_file("RIV2DAT"), data);
    EXPECT_EQ(run({.mode = 0, .file = "RIV2DAT", .buffer_size = kImage + 100}), 0u);
    EXPECT_EQ(data_size_field(), kImage);
    EXPECT_EQ(guest_text(kBuf, kImage), data);
    EXPECT_EQ(read_file(game_file("RIV2DAT")), data);
    EXPECT_EQ(tree(saves() / "QKTZ04183"), std::vector<std::string>{"RIV2DAT"});
}

TEST_F(SavedataTest, EmptyFileReadsZeroBytes) {
    write_file(game_file("DATA.BIN"), "");
    EXPECT_EQ(run({.mode = 0, .buffer_size = 64, .data_size = 77}), 0u);
    EXPECT_EQ(data_size_field(), 0u);
}

// ---- writes --------------------------------------------------------------------------

static const ModeCode kWriteModes[] = {
    {1, WRITE_FAILED},       {3, WRITE_FAILED},       {5, WRITE_FAILED},       {12, WRITE_FAILED_LATE},
    {13, WRITE_FAILED_LATE}, {17, WRITE_FAILED_LATE}, {18, WRITE_FAILED_LATE},
};

TEST_F(SavedataTest, WriteModesCreateTheFoldersAndReplaceTheFileWhole) {
    for (const ModeCode& m : kWriteModes) {
        SCOPED_TRACE(m.mode);
        fs::remove_all(dir / "ms");
        const std::string longer = pattern(3000, (uint8_t)m.mode);
        kit::plant(kBuf, longer.data(), longer.size());
        EXPECT_EQ(run({.mode = m.mode, .data_size = 3000}), 0u);
        EXPECT_EQ(read_file(game_file("DATA.BIN")), longer);

        const std::string shorter = pattern(10, (uint8_t)(m.mode + 1));
        kit::plant(kBuf, shorter.data(), shorter.size());
        EXPECT_EQ(run({.mode = m.mode, .data_size = 10}), 0u);
        EXPECT_EQ(read_file(game_file("DATA.BIN")), shorter);
        // no temporary file stays beside the save
        EXPECT_EQ(tree(saves() / "QKTZ04183"), std::vector<std::string>{"DATA.BIN"});
    }
}

TEST_F(SavedataTest, WriteModesRefuseAnEmptyOrUnmappedBuffer) {
    const BadReadCase kBad[] = {
        {"size 0", kBuf, 0},
        {"address 0", 0, 64},
        {"unmapped", kUnmapped, 64},
        {"past the end of RAM", kRamEnd - 16, 64},
        {"whole-image size, unmapped", kUnmapped, kImage},
    };
    write_file(game_file("DATA.BIN"), "old");
    write_file(game_file("RIV2DAT"), "old");
    for (const ModeCode& m : kWriteModes) {
        for (const BadReadCase& c : kBad) {
            SCOPED_TRACE(testing::Message() << m.mode << " " << c.what);
            EXPECT_EQ(run({.mode = m.mode, .buffer = c.buffer, .data_size = c.buffer_size}), m.error);
            EXPECT_EQ(run({.mode = m.mode, .file = "RIV2DAT", .buffer = c.buffer, .data_size = c.buffer_size}),
                      m.error);
        }
    }
    EXPECT_EQ(read_file(game_file("DATA.BIN")), "old");
    EXPECT_EQ(read_file(game_file("RIV2DAT")), "old");
}

TEST_F(SavedataTest, WholeGameImageIsWrittenAndLeftInTheBuffer) {
    const std::string data = pattern(kImage, 11);
    kit::plant(kBuf, data.data(), data.size());
    EXPECT_EQ(run({.mode = 1, .file = "RIV2DAT", .data_size = kImage}), 0u);
    EXPECT_EQ(read_file(game_file("RIV2DAT")), data);
    EXPECT_EQ(guest_text(kBuf, kImage), data);
    // the profile's copy goes to the profiles' own folder
    EXPECT_EQ(tree(saves() / "QKTZ04183"), std::vector<std::string>{"RIV2DAT"});
    EXPECT_EQ(read_file(dir / "profiles/ms/PSP/SAVEDATA/QKTZ04183/RIV2DAT_slot1"), data);
}

// Without the profiles' hooks the game's save is written and read as it is;
// with them each hook sees the image, the write's outcome after it.
TEST_F(SavedataTest, GameSaveReachesTheProfilesOnlyThroughTheirHooks) {
    static std::vector<std::string> calls;
    calls.clear();
    savedata_install_profile_hooks(SaveProfileHooks{});
    const std::string data = pattern(kImage, 5);
    kit::plant(kBuf, data.data(), data.size());
    EXPECT_EQ(run({.mode = 1, .file = "RIV2DAT", .data_size = kImage}), 0u);
    EXPECT_EQ(read_file(game_file("RIV2DAT")), data);
    EXPECT_FALSE(fs::exists(dir / "profiles/ms/PSP/SAVEDATA/QKTZ04183/RIV2DAT_slot1"));

    SaveProfileHooks h{};
    h.ensure_party_maps = [](uint8_t* image, size_t size, const char*) {
        calls.push_back("ensure " + std::to_string(size) + " " + std::to_string(image[0]));
        return 0;
    };
    h.on_game_write = [](uint8_t* image, size_t size) {
        calls.push_back("write " + std::to_string(size) + " " + std::to_string(image[0]));
        return 0;
    };
    h.game_write_done = [](int ok) { calls.push_back("done " + std::to_string(ok)); };
    savedata_install_profile_hooks(h);
    EXPECT_EQ(run({.mode = 1, .file = "RIV2DAT", .data_size = kImage}), 0u);
    EXPECT_EQ(run({.mode = 0, .file = "RIV2DAT", .buffer_size = kImage}), 0u);
    // Saves of another file are none of the profiles' business.
    EXPECT_EQ(run({.mode = 1, .file = "OTHER", .data_size = kImage}), 0u);
    const std::string first = std::to_string((uint8_t)data[0]);
    EXPECT_EQ(calls, (std::vector<std::string>{"write 343864 " + first, "done 1", "ensure 343864 " + first}));
}

// ---- writes that fail ----------------------------------------------------------------

TEST_F(SavedataTest, WriteCutShortByTheFileSizeLimitKeepsTheOldSave) {
    const std::string old = pattern(100, 1);
    write_file(game_file("DATA.BIN"), old);
    const std::string data = pattern(64 * 1024, 2);
    kit::plant(kBuf, data.data(), data.size());

    const ChildRun child = in_child_with_file_limit(4096, [&](const std::function<void()>&) {
        const uint32_t early = run({.mode = 1, .data_size = (uint32_t)data.size()});
        const uint32_t late = run({.mode = 17, .data_size = (uint32_t)data.size()});
        const int direct = savedata_write(game_file("DATA.BIN").c_str(), data.data(), data.size());
        const int cause = errno;
        char out[64];
        std::snprintf(out, sizeof out, "%08X %08X %d %d", early, late, direct, cause);
        return std::string(out);
    });
    ASSERT_EQ(child.status, 0) << child.err;
    char expected[64];
    std::snprintf(expected, sizeof expected, "%08X %08X -1 %d", WRITE_FAILED, WRITE_FAILED_LATE, EFBIG);
    EXPECT_EQ(child.report, expected);
    EXPECT_EQ(read_file(game_file("DATA.BIN")), old);
    EXPECT_EQ(tree(saves() / "QKTZ04183"), std::vector<std::string>{"DATA.BIN"});
}

TEST_F(SavedataTest, WriteWhoseFolderIsAFileFailsAndChangesNothing) {
    write_file(saves() / "QKTZ04183", "not a folder");
    kit::plant(kBuf, "data", 4);
    EXPECT_EQ(run({.mode = 3, .data_size = 4}), WRITE_FAILED);
    EXPECT_EQ(run({.mode = 13, .data_size = 4}), WRITE_FAILED_LATE);
    EXPECT_EQ(read_file(saves() / "QKTZ04183"), "not a folder");
    EXPECT_EQ(tree(saves()), std::vector<std::string>{"QKTZ04183"});
}

TEST_F(SavedataTest, WriteOverAFolderOfTheSaveNameFailsAndKeepsIt) {
    fs::create_directories(game_file("DATA.BIN") / "inner");
    kit::plant(kBuf, "data", 4);
    EXPECT_EQ(run({.mode = 1, .data_size = 4}), WRITE_FAILED);
    EXPECT_TRUE(fs::is_directory(game_file("DATA.BIN") / "inner"));
    EXPECT_EQ(tree(saves() / "QKTZ04183"), (std::vector<std::string>{"DATA.BIN", "DATA.BIN/inner"}));
}

// ---- failed writes are reported ------------------------------------------------------

std::string failure_line(uint32_t mode, uint32_t result, const fs::path& path, const std::string& cause) {
    char head[96];
    std::snprintf(head, sizeof head, "util: Savedata write failed (mode %u, res=0x%08X): ", mode, result);
    return head + path.string() + ": " + cause + "\n";
}

std::string repeat_line(const fs::path& path, unsigned times, const std::string& cause) {
    return "util: Savedata write to " + path.string() + ": the same failure " + std::to_string(times) +
           (times == 1 ? " more time (" : " more times (") + cause + ")\n";
}

TEST_F(SavedataTest, FailedWritesAreReportedOnceUntilAWriteThereSucceeds) {
    // With every switch off: a lost save shows anyway.
    unsetenv("QUORVANTIL_LOG");
    unsetenv("CORVANDEL_LOG");
    setenv("RIVO2_TRACE_UTIL", "0", 1);
    write_file(saves() / "QKTZ04183", "not a folder");
    const fs::path path = game_file("DATA.BIN");
    const std::string not_dir = std::strerror(ENOTDIR);
    kit::plant(kBuf, "data", 4);

    testing::internal::CaptureStderr();
    EXPECT_EQ(run({.mode = 3, .data_size = 4}), WRITE_FAILED);
    EXPECT_EQ(run({.mode = 3, .data_size = 4}), WRITE_FAILED);
    EXPECT_EQ(run({.mode = 13, .data_size = 4}), WRITE_FAILED_LATE);
    // another cause on the same path ends the run of repeats
    EXPECT_EQ(run({.mode = 13, .data_size = 0}), WRITE_FAILED_LATE);
    EXPECT_EQ(run({.mode = 13, .buffer = kUnmapped, .data_size = 4}), WRITE_FAILED_LATE);
    EXPECT_EQ(run({.mode = 13, .buffer = kUnmapped, .data_size = 4}), WRITE_FAILED_LATE);
    // a failure on another path is its own
    EXPECT_EQ(run({.mode = 3, .file = "OTHER", .data_size = 4}), WRITE_FAILED);
    const std::string first = testing::internal::GetCapturedStderr();
    const std::string not_guest = "the data buffer is not guest memory";
    EXPECT_EQ(first, failure_line(3, WRITE_FAILED, path, not_dir) + repeat_line(path, 2, not_dir) +
                         failure_line(13, WRITE_FAILED_LATE, path, "no data to write") +
                         failure_line(13, WRITE_FAILED_LATE, path, not_guest) +
                         repeat_line(path, 1, not_guest) +
                         failure_line(3, WRITE_FAILED, game_file("OTHER"), not_dir));

    // A success there ends the run; the same failure afterwards is new.
    fs::remove(saves() / "QKTZ04183");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({.mode = 3, .data_size = 0}), WRITE_FAILED);
    EXPECT_EQ(run({.mode = 3, .data_size = 4}), 0u);
    EXPECT_EQ(run({.mode = 3, .data_size = 0}), WRITE_FAILED);
    EXPECT_EQ(run({.mode = 3, .data_size = 4}), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              failure_line(3, WRITE_FAILED, path, "no data to write") +
                  failure_line(3, WRITE_FAILED, path, "no data to write"));
    unsetenv("RIVO2_TRACE_UTIL");
}

// A memory stick that refuses new entries (read-only): the write fails with
// the cause of the step that was refused, the making of a folder or of the
// file itself, never the "no such file" that the open of a file in a folder
// that was not made would give; the old save stays.
TEST_F(SavedataTest, WriteOnAReadOnlyStickSaysWhyAndKeepsTheOldSave) {
    const fs::path path = game_file("DATA.BIN");
    const struct {
        const char* what;
        fs::path read_only; // made, without write permission
        bool old_save;
    } kCases[] = {
        {"the memory stick folder", dir / "ms", false},
        {"the folder of the save folders", saves(), false},
        {"the save folder, with a save in it", path.parent_path(), true},
    };
    const std::string old = pattern(100, 3);
    kit::plant(kBuf, "data", 4);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        savedata_reset();
        fs::remove_all(dir / "ms");
        fs::create_directories(c.read_only);
        if (c.old_save) write_file(path, old);
        ASSERT_EQ(chmod(c.read_only.c_str(), 0555), 0);
        const std::vector<std::string> before = tree(dir / "ms");
        const ChildRun child = in_child([&]() -> std::string {
            if (!permission_bits_bind() || mkdir((c.read_only / "probe").c_str(), 0777) == 0) return "unbound";
            char out[32];
            std::snprintf(out, sizeof out, "%08X", run({.mode = 1, .data_size = 4}));
            return out;
        });
        chmod(c.read_only.c_str(), 0755);
        fs::remove(c.read_only / "probe");
        ASSERT_EQ(child.status, 0) << child.err;
        if (child.report == "unbound") GTEST_SKIP() << "permission bits cannot be made to bind here";
        char expected[32];
        std::snprintf(expected, sizeof expected, "%08X", WRITE_FAILED);
        EXPECT_EQ(child.report, expected);
        EXPECT_EQ(child.err, failure_line(1, WRITE_FAILED, path, std::strerror(EACCES)));
        EXPECT_EQ(tree(dir / "ms"), before);
        if (c.old_save) EXPECT_EQ(read_file(path), old);
    }
}

// ---- a save the game would not load is kept ------------------------------------------

struct RefusedSave {
    const char* what;
    std::string content;
    bool older_kept; // a .bak from before, which the new one replaces
};

TEST_F(SavedataTest, SaveOverAFileTheGameWouldNotLoadKeepsItOnce) {
    std::string wrong_size = game_image(4);
    wrong_size[4] = 0x39; // 343,865 in the size word
    std::string longer = game_image(5) + "x";
    const RefusedSave kCases[] = {
        {"another version", game_image(1, 2), false},
        {"another version over an older kept file", game_image(2, 4), true},
        {"the size word of another size", wrong_size, false},
        {"one byte longer", longer, false},
        {"cut short", game_image(3).substr(0, 100000), false},
        {"empty", "", false},
    };
    const fs::path path = game_file("RIV2DAT");
    const fs::path kept = game_file("RIV2DAT.bak");
    for (const RefusedSave& c : kCases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "ms");
        write_file(path, c.content);
        if (c.older_kept) write_file(kept, "older");
        struct stat before{};
        ASSERT_EQ(stat(path.c_str(), &before), 0);

        const std::string first = game_image(10);
        kit::plant(kBuf, first.data(), first.size());
        testing::internal::CaptureStderr();
        EXPECT_EQ(run({.mode = 12, .file = "RIV2DAT", .data_size = kImage}), 0u);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "util: Savedata kept " + path.string() + ", which the game would not load, as " +
                      kept.string() + "\n");
        EXPECT_EQ(read_file(path), first);
        EXPECT_EQ(read_file(kept), c.content);
        // the same data under a second name, not a copy, where links work
        struct stat after{};
        ASSERT_EQ(stat(kept.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);

        // The routine save after it finds an accepted image and keeps nothing.
        const std::string second = game_image(11);
        kit::plant(kBuf, second.data(), second.size());
        testing::internal::CaptureStderr();
        EXPECT_EQ(run({.mode = 17, .file = "RIV2DAT", .data_size = kImage}), 0u);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(read_file(path), second);
        EXPECT_EQ(read_file(kept), c.content);
        EXPECT_EQ(tree(saves() / "QKTZ04183"), (std::vector<std::string>{"RIV2DAT", "RIV2DAT.bak"}));
    }
}

// The game retries a save that failed after the file there was kept (here
// the disk is full): the kept file is already that file, so nothing is kept
// again or said again, and no temporary name is left beside it. A copy of
// the same bytes kept before (a file system without second names) counts
// as kept as well.
TEST_F(SavedataTest, RetriesOfAFailedSaveKeepTheFileOnceAndLeaveNoTemporaryName) {
    const fs::path path = game_file("RIV2DAT");
    const fs::path kept = game_file("RIV2DAT.bak");
    const std::string refused = game_image(1, 2);
    const std::string kept_line =
        "util: Savedata kept " + path.string() + ", which the game would not load, as " + kept.string() + "\n";
    const std::string image = game_image(40);
    kit::plant(kBuf, image.data(), image.size());
    for (const bool copied_before : {false, true}) {
        SCOPED_TRACE(copied_before ? "a copy kept before" : "nothing kept before");
        savedata_reset();
        fs::remove_all(dir / "ms");
        write_file(path, refused);
        if (copied_before) write_file(kept, refused);
        struct stat old_kept{};
        if (copied_before) ASSERT_EQ(stat(kept.c_str(), &old_kept), 0);
        const ChildRun child = in_child_with_file_limit(64 * 1024, [&](const std::function<void()>&) {
            std::string out;
            for (int attempt = 0; attempt < 3; ++attempt)
                out += std::to_string(run({.mode = 12, .file = "RIV2DAT", .data_size = kImage})) + " ";
            return out;
        });
        ASSERT_EQ(child.status, 0) << child.err;
        const std::string failed = std::to_string(WRITE_FAILED_LATE) + " ";
        EXPECT_EQ(child.report, failed + failed + failed);
        EXPECT_EQ(child.err, (copied_before ? "" : kept_line) +
                                 failure_line(12, WRITE_FAILED_LATE, path, std::strerror(EFBIG)));
        EXPECT_EQ(read_file(path), refused);
        EXPECT_EQ(read_file(kept), refused);
        struct stat now{};
        ASSERT_EQ(stat(kept.c_str(), &now), 0);
        EXPECT_EQ(now.st_nlink, copied_before ? 1u : 2u);
        if (copied_before) EXPECT_EQ(now.st_ino, old_kept.st_ino);
        EXPECT_EQ(tree(saves() / "QKTZ04183"), (std::vector<std::string>{"RIV2DAT", "RIV2DAT.bak"}));
    }
}

struct KeptNothing {
    const char* what;
    const char* file;
    std::string previous;
    uint32_t data_size;
};

TEST_F(SavedataTest, SaveOverAnAcceptedImageOrOfAnotherKindKeepsNothing) {
    const KeptNothing kCases[] = {
        {"accepted image", "RIV2DAT", game_image(1), kImage},
        {"another file than the game's save", "DATA.BIN", game_image(2, 2), kImage},
        {"the game's file with less than an image", "RIV2DAT", game_image(3, 2), 1000},
    };
    const std::string image = game_image(20);
    kit::plant(kBuf, image.data(), image.size());
    for (const KeptNothing& c : kCases) {
        for (bool older_kept : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (older_kept ? ", older kept file" : ""));
            fs::remove_all(dir / "ms");
            write_file(game_file(c.file), c.previous);
            if (older_kept) write_file(game_file((std::string(c.file) + ".bak").c_str()), "older");
            testing::internal::CaptureStderr();
            EXPECT_EQ(run({.mode = 12, .file = c.file, .data_size = c.data_size}), 0u);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(read_file(game_file(c.file)), image.substr(0, c.data_size));
            std::vector<std::string> expected{c.file};
            if (older_kept) {
                expected.push_back(std::string(c.file) + ".bak");
                EXPECT_EQ(read_file(game_file(expected[1].c_str())), "older");
            }
            EXPECT_EQ(tree(saves() / "QKTZ04183"), expected);
        }
    }
}

TEST_F(SavedataTest, SaveIsRefusedWhenTheFileThereCannotBeKept) {
    const fs::path path = game_file("RIV2DAT");
    const fs::path kept = game_file("RIV2DAT.bak");
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string cause;
    };
    const Case kCases[] = {
        {"the kept name is a folder",
         [&] {
             write_file(path, game_image(1, 2));
             write_file(kept / "inside", "x");
         },
         "cannot keep the file there as " + kept.string() + ": " + std::strerror(EISDIR)},
        // nothing there to keep: the write itself fails
        {"the save folder is a file", [&] { write_file(path.parent_path(), "x"); }, std::strerror(ENOTDIR)},
        {"the save name is a folder", [&] { write_file(path / "inside", "x"); },
         "the name is taken by something that is not a file"},
        {"the save name is a pipe",
         [&] {
             fs::create_directories(path.parent_path());
             ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
         },
         "the name is taken by something that is not a file"},
    };
    const std::string image = game_image(30);
    kit::plant(kBuf, image.data(), image.size());
    for (const Case& c : kCases) {
        for (const ModeCode& m : {ModeCode{1, WRITE_FAILED}, ModeCode{17, WRITE_FAILED_LATE}}) {
            SCOPED_TRACE(testing::Message() << c.what << ", mode " << m.mode);
            savedata_reset(); // each case reported on its own
            fs::remove_all(dir / "ms");
            c.make();
            const std::vector<std::string> before = tree(saves());
            const std::optional<std::string> previous = read_file(path);
            testing::internal::CaptureStderr();
            EXPECT_EQ(run({.mode = m.mode, .file = "RIV2DAT", .data_size = kImage}), m.error);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), failure_line(m.mode, m.error, path, c.cause));
            EXPECT_EQ(tree(saves()), before);
            EXPECT_EQ(read_file(path), previous);
        }
    }
}

// ---- the game's save job ---------------------------------------------------------------
// The game's side of a save, laid out as its save code lays out the blocks:
// the install manager with the savedata block at +0x58, the save block, the
// message dialog's block, and the job steps' order of calls from the mode-12
// start to the end of the job.

constexpr uint32_t kManager = 0x126C30;
constexpr uint32_t kBlock = kManager + 0x58;
constexpr uint32_t kSaveBlock = 0x133C70;
constexpr uint32_t kMsgBlock = 0x108644 + 52;
constexpr uint32_t kGameNameText = 0xE6D2C;
constexpr uint32_t kFileNameText = 0xE6C58;
constexpr uint32_t kSaveNameText = 0xE6C60;

// States the job ends in.
constexpr uint32_t kSaved = 21;
constexpr uint32_t kFailedQuiet = 19; // also after an error message

int32_t job_result() { return (int32_t)psp_read32(kManager + 0x74); }

// strncpy of n characters from guest text, padded with zeros.
void copy_text(uint32_t to, uint32_t from, size_t n) {
    const std::string text = kit::str(from, n);
    kit::fill(to, n, 0);
    kit::plant(to, text.data(), text.size());
}

struct GameJob {
    std::vector<uint32_t> modes;      // every savedata run, in order
    std::vector<std::string> dialogs; // every message dialog shown
    uint32_t end = 0;
};

// One utility from its start to its shutdown as the game's frames drive it:
// the system's end of frame updates a visible dialog, the begin-frame step
// shuts down a finished one, and the waiting step goes on at status 0.
void drive(void (*get_status)(), void (*update)(), void (*shutdown)()) {
    for (int frame = 0; frame < 8; ++frame) {
        get_status();
        const uint32_t status = kit::reg(PSP_V0);
        if (status == 0) return;
        if (status == UTILITY_STATUS_VISIBLE) update();
        if (status == UTILITY_STATUS_QUIT) shutdown();
    }
    ADD_FAILURE() << "the dialog never ended";
}

void start_savedata(GameJob& job) {
    job.modes.push_back(psp_read32(kBlock + 0x30));
    kit::set_args({kBlock});
    hle_SavedataInitStart();
    drive(hle_SavedataGetStatus, hle_SavedataUpdate, hle_SavedataShutdownStart);
}

// A message dialog: mode 1 with a text and its options, or an error-code
// dialog; the pressed button as the game reads it afterwards.
uint32_t show(GameJob& job, const std::string& name, uint32_t options, uint32_t error_code = 0) {
    job.dialogs.push_back(name);
    kit::fill(kMsgBlock, 0x2C4, 0);
    kit::plant32(kMsgBlock, {0x2C4, 0, 0, 0x11, 0x13, 0x12, 0x10});
    kit::plant32(kMsgBlock + 52, {error_code ? 0u : 1u, error_code});
    if (!error_code) kit::plant_str(kMsgBlock + 60, name);
    kit::plant32(kMsgBlock + 572, {options});
    kit::set_args({kMsgBlock});
    hle_MsgDialogInitStart();
    drive(hle_MsgDialogGetStatus, hle_MsgDialogUpdate, hle_MsgDialogShutdownStart);
    return psp_read32(kMsgBlock + 576);
}

void show_error(GameJob& job, int32_t r) {
    char name[32];
    std::snprintf(name, sizeof name, "error 0x%08X", (uint32_t)r);
    show(job, name, 0, (uint32_t)r);
}

bool silent_failure(int32_t r) {
    for (uint32_t code : {0x80110306u, 0x80110326u, 0x80110386u, 0x801103C6u})
        if ((uint32_t)r == code) return true;
    return false;
}

// The install manager as start-up leaves it, and the write start: clear the
// block, the common fill, mode 12 with the multi-call status, the start.
void start_write(GameJob& job, bool variant) {
    kit::fill(kManager, 0x18E8, 0);
    kit::plant_str(kGameNameText, "QKTZ04183");
    kit::plant_str(kFileNameText, "RIV2DAT");
    kit::plant_str(kSaveNameText, "<>");
    copy_text(kManager + 16, kGameNameText, 12);
    kit::plant32(kManager + 32, {0x15});
    kit::plant32(kManager + 40, {1});
    kit::plant32(kManager + 80, {kManager + 60});
    kit::plant32(kManager + 0x1358, {1});

    kit::fill(kBlock, 0x600, 0);
    kit::plant8(kBlock + 1408, {1});
    kit::plant32(kBlock, {0x600, 0, 0, 0x11, 0x13, 0x12, 0x10});
    kit::plant32(kBlock + 1488, {kManager + 4956, kManager + 4976, kManager + 5040});
    kit::plant32(kManager + 1684, {20, 0, kManager + 1696});
    kit::plant32(kBlock + 1524, {kManager + 1684, kManager + 1768});
    kit::plant32(kManager + 1768, {30});
    kit::plant32(kManager + 1792, {kManager + 1808});
    copy_text(kBlock + 60, kManager + 16, 12);
    copy_text(kManager + 4976, kManager + 16, 12);
    copy_text(kBlock + 76, kSaveNameText, 19);
    copy_text(kManager + 4992, kSaveNameText, 19);
    copy_text(kBlock + 100, kFileNameText, 12);
    kit::plant32(kBlock + 116, {kSaveBlock, kImage, kImage});
    kit::plant32(kBlock + 96, {psp_read32(kManager + 80)});
    kit::plant32(kBlock + 1476, {kManager + 5068});
    kit::plant32(kBlock + 1532, {kManager + 1624});
    kit::plant32(kBlock + 56, {1});
    kit::plant32(kManager + 36, {1});
    kit::plant32(kBlock + 48, {12});
    kit::plant32(kBlock + 1520, {psp_read32(kManager + 36)});
    start_savedata(job);
    kit::plant32(kManager + 44, {variant ? 1u : 0u});
    kit::plant32(kManager + 32, {6});
}

// The size query over the save's own data file.
void size_query_one_entry() {
    kit::plant32(kBlock + 0x5F0, {2});
    kit::plant32(kBlock + 0x30, {22});
    kit::fill(kManager + 0x658, 0x3C, 0);
    kit::plant32(kManager + 0x658, {1});
    copy_text(kManager + 0x1348, kBlock + 0x64, 12);
    kit::plant8(kManager + 0x1354, {0});
    kit::plant32(kManager + 0x1340, {psp_read32(kBlock + 0x7C), 0});
    kit::plant32(kManager + 0x658 + 8, {kManager + 0x1340});
}

// The write job from its start to its end.
GameJob run_write_job(bool variant) {
    GameJob job;
    start_write(job, variant);
    const bool flag = variant;
    uint32_t state = 6;
    for (int step = 0; step < 10 && job.end == 0; ++step) {
        const int32_t r = job_result();
        switch (state) {
        case 6:
            if (r == (int32_t)0x80110327 || r == 2) { // missing data: the new-save branch
                show(job, "question A", 0x11);
                job.end = 7;
            } else if (r >= 0) {
                state = flag ? 12 : 11;
                if (!flag) show(job, "question B", 0x111);
            } else if (silent_failure(r)) {
                job.end = kFailedQuiet;
            } else {
                show_error(job, r);
                job.end = kFailedQuiet;
            }
            break;
        case 11: {
            const uint32_t button = psp_read32(kMsgBlock + 576);
            if (button == 1) {
                size_query_one_entry();
                start_savedata(job);
                state = 12;
            } else {
                if (button == 2 || button == 3) show(job, "message 4", 0);
                job.end = button == 2 || button == 3 ? 18 : kSaved;
            }
            break;
        }
        case 12:
        case 13:
            if (silent_failure(r)) {
                job.end = kFailedQuiet;
            } else if (r != 0 && !(state == 12 && r == (int32_t)0x80110327)) {
                show_error(job, r);
                job.end = kFailedQuiet;
            } else if (state == 12) {
                const uint32_t record = psp_read32(kBlock + 0x5FC);
                if (psp_read32(record + 0x24) != 0) {
                    show(job, "message 2", 0);
                    job.end = kFailedQuiet;
                    break;
                }
                kit::plant32(kBlock + 0x30, {17});
                kit::plant32(kBlock + 0x5F0, {3});
                start_savedata(job);
                state = 13;
            } else {
                if (!flag) show(job, "message 5", 0);
                job.end = kSaved;
            }
            break;
        }
    }
    return job;
}

struct JobCase {
    const char* what;
    bool variant;
    bool file_there;
    std::vector<uint32_t> modes;
    std::vector<std::string> dialogs;
};

TEST_F(SavedataTest, GameSaveJobsWriteTheSaveBlock) {
    const JobCase kCases[] = {
        {"in-game save with the variant flag", true, true, {12, 17}, {}},
        {"save over an existing file", false, true, {12, 22, 17}, {"question B", "message 5"}},
        {"first save", false, false, {12, 22, 17}, {"question B", "message 5"}},
    };
    for (const JobCase& c : kCases) {
        SCOPED_TRACE(c.what);
        kit::setup();
        fs::remove_all(dir / "ms");
        if (c.file_there) write_file(game_file("RIV2DAT"), game_image(1));
        const std::string image = game_image(40);
        kit::plant(kSaveBlock, image.data(), image.size());

        const GameJob job = run_write_job(c.variant);
        EXPECT_EQ(job.end, kSaved);
        EXPECT_EQ(job.modes, c.modes);
        EXPECT_EQ(job.dialogs, c.dialogs);
        EXPECT_EQ(job_result(), 0);
        EXPECT_EQ(read_file(game_file("RIV2DAT")), image);
        EXPECT_EQ(tree(saves() / "QKTZ04183"), std::vector<std::string>{"RIV2DAT"});
    }
}

TEST_F(SavedataTest, GameSaveJobOnAFullDiskKeepsTheOldSaveAndSaysSoOnce) {
    const std::string old = game_image(1);
    write_file(game_file("RIV2DAT"), old);
    const std::string image = game_image(50);
    kit::plant(kSaveBlock, image.data(), image.size());
    auto describe = [](const GameJob& job) {
        std::string out = std::to_string(job.end) + " " + std::to_string(job_result()) + " modes";
        for (uint32_t m : job.modes) out += " " + std::to_string(m);
        for (const std::string& d : job.dialogs) out += ", " + d;
        return out + "\n";
    };

    const ChildRun child = in_child_with_file_limit(64 * 1024, [&](const std::function<void()>& lift) {
        // The start-up's retries of a fresh save meet the same full disk.
        std::string out = describe(run_write_job(false));
        out += describe(run_write_job(false));
        out += read_file(game_file("RIV2DAT")) == old ? "old save whole\n" : "old save lost\n";
        std::fputs("-- room again\n", stderr);
        lift();
        out += describe(run_write_job(false));
        return out;
    });
    ASSERT_EQ(child.status, 0) << child.err;
    const std::string failed = "19 " + std::to_string((int32_t)WRITE_FAILED_LATE) + " modes 12, error 0x80110321\n";
    EXPECT_EQ(child.report, failed + failed + "old save whole\n21 0 modes 12 22 17, question B, message 5\n");
    const fs::path path = game_file("RIV2DAT");
    const std::string too_large = std::strerror(EFBIG);
    EXPECT_EQ(child.err, failure_line(12, WRITE_FAILED_LATE, path, too_large) + "-- room again\n" +
                             repeat_line(path, 1, too_large));
    EXPECT_EQ(read_file(path), image);
    EXPECT_EQ(tree(saves() / "QKTZ04183"), std::vector<std::string>{"RIV2DAT"});
}

TEST(SavedataWrite, CreatesEveryMissingFolderOnTheWay) {
    TempDir dir{"rivo2_save_write"};
    const fs::path target = dir / "a/b/c/file.bin";
    EXPECT_EQ(savedata_write(target.c_str(), "xyz", 3), 0);
    EXPECT_EQ(read_file(target), "xyz");
    EXPECT_EQ(savedata_write(target.c_str(), "", 0), 0);
    EXPECT_EQ(read_file(target), "");
}

TEST(SavedataWrite, RefusesAPathTooLongToHandleWhole) {
    TempDir dir{"rivo2_save_write"};
    const std::string path = dir.path().string() + "/" + std::string(600, 'a');
    EXPECT_EQ(savedata_write(path.c_str(), "xyz", 3), -1);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// ---- deletes -------------------------------------------------------------------------

static const uint32_t kDeleteModes[] = {6, 8, 9, 19, 20};

TEST_F(SavedataTest, DeleteModesRemoveTheFileAndTakeMissingFilesAsDone) {
    for (uint32_t mode : kDeleteModes) {
        SCOPED_TRACE(mode);
        write_file(game_file("DATA.BIN"), "x");
        write_file(game_file("OTHER"), "y");
        EXPECT_EQ(run({.mode = mode}), 0u);
        EXPECT_FALSE(fs::exists(game_file("DATA.BIN")));
        EXPECT_EQ(read_file(game_file("OTHER")), "y");
        EXPECT_EQ(run({.mode = mode}), 0u);
        EXPECT_EQ(run({.mode = mode, .game = "NOSUCHGAME"}), 0u);
    }
}

TEST_F(SavedataTest, DeleteLeavesAFolderOfTheSaveName) {
    fs::create_directories(game_file("DATA.BIN"));
    EXPECT_EQ(run({.mode = 8}), 0u);
    EXPECT_TRUE(fs::is_directory(game_file("DATA.BIN")));
}

// ---- sizes ---------------------------------------------------------------------------

static const uint32_t kSizeModes[] = {7, 21, 22};

struct UsedCase {
    uint64_t length;
    uint32_t clusters;
    uint32_t kilobytes;
};

static const UsedCase kUsedCases[] = {
    {0, 0, 0},         {1, 1, 1},         {1024, 1, 1},      {1025, 1, 2},
    {32768, 1, 32},    {32769, 2, 33},    {40000, 2, 40},    {kImage, 11, 336},
};

TEST_F(SavedataTest, SizeModesFillBothRecords) {
    for (uint32_t mode : kSizeModes) {
        for (const UsedCase& c : kUsedCases) {
            SCOPED_TRACE(testing::Message() << mode << " " << c.length);
            write_file(game_file("DATA.BIN"), std::string(c.length, 'z'));
            kit::fill(kFreeRec, 24, 0xAA);
            kit::fill(kUsedRec, 24, 0xAA);
            EXPECT_EQ(run({.mode = mode, .free_record = kFreeRec, .used_record = kUsedRec}), 0u);
            EXPECT_EQ(psp_read32(kFreeRec + 0), 0x8000u);
            EXPECT_EQ(psp_read32(kFreeRec + 4), 0x4000u);
            EXPECT_EQ(psp_read32(kFreeRec + 8), 0x80000u);
            EXPECT_EQ(kit::str(kFreeRec + 12), "512 MB");
            EXPECT_EQ(psp_read8(kFreeRec + 19), 0xAAu);
            EXPECT_EQ(psp_read32(kUsedRec + 0), c.clusters);
            EXPECT_EQ(psp_read32(kUsedRec + 4), c.kilobytes);
            EXPECT_EQ(psp_read32(kUsedRec + 8), 0xAAAAAAAAu);
            EXPECT_EQ(psp_read32(kUsedRec + 12), 0xAAAAAAAAu);
            EXPECT_EQ(psp_read32(kUsedRec + 16), c.kilobytes);
        }
    }
}

TEST_F(SavedataTest, SizeOfAMissingSaveIsZeroInTheFirstTwoWords) {
    for (uint32_t mode : kSizeModes) {
        SCOPED_TRACE(mode);
        kit::fill(kUsedRec, 24, 0xAA);
        EXPECT_EQ(run({.mode = mode, .used_record = kUsedRec}), 0u);
        EXPECT_EQ(psp_read32(kUsedRec + 0), 0u);
        EXPECT_EQ(psp_read32(kUsedRec + 4), 0u);
        EXPECT_EQ(kit::bytes(kUsedRec + 8, 16), std::vector<uint8_t>(16, 0xAA));
    }
}

TEST_F(SavedataTest, SizeRecordsAtAddressZeroOrOutsideGuestMemoryAreSkipped) {
    write_file(game_file("DATA.BIN"), "z");
    kit::fill(0, 64, 0xAA); // the module region starts at guest address 0
    kit::fill(kRamEnd - 8, 8, 0xAA);
    EXPECT_EQ(run({.mode = 22}), 0u);
    EXPECT_EQ(kit::bytes(0, 64), std::vector<uint8_t>(64, 0xAA));
    // records that would run past the end of RAM are not written in part
    EXPECT_EQ(run({.mode = 22, .free_record = kRamEnd - 8, .used_record = kRamEnd - 8}), 0u);
    EXPECT_EQ(kit::bytes(kRamEnd - 8, 8), std::vector<uint8_t>(8, 0xAA));
    EXPECT_EQ(run({.mode = 22, .free_record = kUnmapped, .used_record = kUnmapped}), 0u);
}

// ---- modes without work --------------------------------------------------------------

TEST_F(SavedataTest, ModesWithoutWorkSucceedAndTouchNothing) {
    write_file(game_file("DATA.BIN"), "keep");
    kit::plant(kBuf, "new!", 4);
    for (uint32_t mode : {10u, 11u, 23u, 100u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(mode);
        kit::fill(kUsedRec, 24, 0xAA);
        EXPECT_EQ(run({.mode = mode, .buffer_size = 4, .data_size = 4, .used_record = kUsedRec}), 0u);
        EXPECT_EQ(data_size_field(), 4u);
        EXPECT_EQ(kit::bytes(kUsedRec, 24), std::vector<uint8_t>(24, 0xAA));
    }
    EXPECT_EQ(read_file(game_file("DATA.BIN")), "keep");
    EXPECT_EQ(tree(saves()), (std::vector<std::string>{"QKTZ04183", "QKTZ04183/DATA.BIN"}));
}

// ---- names that would leave the save folder ------------------------------------------

struct NameCase {
    const char* game;
    const char* save;
    const char* file;
};

static const NameCase kRefusedNames[] = {
    {"..", "<>", "victim"},
    {".", "<>", "victim"},
    {"...", "<>", "victim"},
    {". .", "<>", "victim"},
    {"QKTZ04183", "/../..", "victim"},
    {"QKTZ04183", "\\..\\..", "victim"},
    {"A.", ".", "victim"},          // the two names meet as "A.."
    {"", "<>", "victim"},           // no folder name at all
    {"", "", "victim"},
    {"QKTZ04183", "<>", ".."},
    {"QKTZ04183", "<>", "."},
    {"QKTZ04183", "<>", "../victim"},
    {"QKTZ04183", "<>", "..\\victim"},
    {"QKTZ04183", "<>", "x/../../v"},
};

struct KindCode {
    uint32_t mode;
    uint32_t error;
};

// Every kind of request that reaches a file refuses such names with an
// error code.
static const KindCode kFileModes[] = {
    {0, NO_DATA},       {14, NO_DATA_LATE}, {1, WRITE_FAILED}, {17, WRITE_FAILED_LATE},
    {8, NO_DATA},       {19, NO_DATA_LATE}, {7, NO_DATA},      {22, NO_DATA_LATE},
};

TEST_F(SavedataTest, NamesThatLeaveTheSaveFolderAreRefused) {
    // Files the refused names point at, which must survive every request.
    write_file(saves() / "victim", "saves");
    write_file(dir / "ms/PSP/victim", "psp");
    write_file(dir / "ms/victim", "ms");
    write_file(saves() / "QKTZ04183/victim", "game");
    const std::vector<std::string> before = tree(dir.path());
    kit::plant(kBuf, "evil", 4);
    for (const NameCase& n : kRefusedNames) {
        for (const KindCode& k : kFileModes) {
            SCOPED_TRACE(testing::Message() << "'" << n.game << "' '" << n.save << "' '" << n.file << "' mode "
                                            << k.mode);
            kit::fill(kUsedRec, 24, 0xAA);
            kit::fill(kFreeRec, 24, 0xAA);
            EXPECT_EQ(run({.mode = k.mode, .game = n.game, .save = n.save, .file = n.file, .buffer_size = 64,
                           .data_size = 4, .free_record = kFreeRec, .used_record = kUsedRec}),
                      k.error);
            EXPECT_EQ(data_size_field(), 4u);
            EXPECT_EQ(kit::bytes(kUsedRec, 24), std::vector<uint8_t>(24, 0xAA));
            EXPECT_EQ(kit::bytes(kFreeRec, 24), std::vector<uint8_t>(24, 0xAA));
        }
    }
    EXPECT_EQ(tree(dir.path()), before);
    EXPECT_EQ(read_file(saves() / "victim"), "saves");
    EXPECT_EQ(read_file(dir / "ms/PSP/victim"), "psp");
    EXPECT_EQ(read_file(dir / "ms/victim"), "ms");
    EXPECT_EQ(read_file(saves() / "QKTZ04183/victim"), "game");
}

TEST_F(SavedataTest, NamesTooLongForTheHostPathAreRefusedNotCut) {
    // With a deep data folder the full path no longer fits; a cut path would
    // name another file.
    const fs::path deep = dir.path() / std::string(200, 'd') / std::string(200, 'e');
    fs::create_directories(deep);
    ASSERT_EQ(psp_io_set_root(deep.c_str()), 0);
    const std::string game = "*?*?*?*?*?*?*?*"; // escapes to 45 characters
    const std::string save = "|||||||||||||||||||||||";
    kit::plant(kBuf, "data", 4);
    EXPECT_EQ(run({.mode = 1, .game = game, .save = save, .file = "???????????????", .data_size = 4}),
              WRITE_FAILED);
    EXPECT_TRUE(fs::is_empty(deep));
}

// ---- trace ---------------------------------------------------------------------------

struct TraceCase {
    const char* value;
    bool on;
};

// The switch is looked up at each request, so one process can try them all.
static const TraceCase kTraceCases[] = {{"1", true}, {"yes", true}, {"00", true}, {"0", false}, {"", false}};

// What the requests log under each value of the switch, against what they
// should; empty when every value logs as it should.
std::string trace_mismatches(const fs::path& root) {
    std::string mismatches;
    const std::string path = root.string() + "/ms/PSP/SAVEDATA/QKTZ04183/DATA.BIN";
    const std::string none = root.string() + "/ms/PSP/SAVEDATA/QKTZ04183/NONE";
    const std::string expected =
        "util: SavedataInitStart mode=1 game='QKTZ04183' save='<>' file='' path=" + path +
        " bufSize=0 dataSize=3\n"
        "util: Savedata WROTE 3 bytes -> " + path + "\n"
        "util: SavedataInitStart mode=0 game='QKTZ04183' save='<>' file='' path=" + path +
        " bufSize=16 dataSize=3\n"
        "util: Savedata READ 3 bytes <- " + path + "\n"
        "util: SavedataInitStart mode=14 game='QKTZ04183' save='<>' file='NONE' path=" + none +
        " bufSize=16 dataSize=0\n"
        "util: Savedata NO DATA (res=0x80110327) for " + none + "\n";
    for (const TraceCase& c : kTraceCases) {
        setenv("RIVO2_TRACE_UTIL", c.value, 1);
        fs::remove_all(root / "ms");
        kit::plant(kBuf, "abc", 3);
        testing::internal::CaptureStderr();
        run({.mode = 1, .data_size = 3});
        run({.mode = 0, .buffer_size = 16, .data_size = 3});
        run({.mode = 14, .file = "NONE", .buffer_size = 16});
        const std::string log = testing::internal::GetCapturedStderr();
        if (log != (c.on ? expected : "")) mismatches += "switch '" + std::string(c.value) + "' logged:\n" + log;
    }
    return mismatches;
}

TEST_F(SavedataTest, TraceSwitchLogsEachRequestAndItsOutcome) {
    // The runtime log decides once per process, so the check runs in a
    // process of its own, started afresh with the log switched on.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("QUORVANTIL_LOG", "1", 1);
    EXPECT_EXIT(
        {
            const std::string mismatches = trace_mismatches(dir.path());
            // That process ends before the folder's owner could remove it.
            fs::remove_all(dir.path());
            std::fputs(mismatches.c_str(), stderr);
            std::exit(mismatches.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    unsetenv("QUORVANTIL_LOG");
}

// ---- status sequence -----------------------------------------------------------------

enum class Op { init, init_null, update, shutdown, status };

struct Step {
    Op op;
    uint32_t status; // reported by a status step
};

struct Sequence {
    const char* what;
    std::vector<Step> steps;
};

static const Sequence kSequences[] = {
    {"fresh", {{Op::status, 0}, {Op::update, 0}, {Op::status, 0}}},
    {"whole dialog",
     {{Op::init, 0}, {Op::status, 2}, {Op::status, 2}, {Op::update, 0}, {Op::status, 3}, {Op::update, 0},
      {Op::status, 3}, {Op::shutdown, 0}, {Op::status, 4}, {Op::status, 0}, {Op::status, 0}}},
    {"shutdown without update", {{Op::init, 0}, {Op::shutdown, 0}, {Op::status, 4}, {Op::status, 0}}},
    {"shutdown from none", {{Op::shutdown, 0}, {Op::update, 0}, {Op::status, 4}, {Op::status, 0}}},
    {"update after finished", {{Op::init, 0}, {Op::shutdown, 0}, {Op::update, 0}, {Op::status, 4}}},
    {"init again", {{Op::init, 0}, {Op::update, 0}, {Op::init, 0}, {Op::status, 2}}},
    {"init without a block", {{Op::init_null, 0}, {Op::status, 2}, {Op::update, 0}, {Op::status, 3}}},
};

TEST_F(SavedataTest, StatusSequence) {
    for (const Sequence& s : kSequences) {
        SCOPED_TRACE(s.what);
        // Start each sequence from none.
        hle_SavedataShutdownStart();
        hle_SavedataGetStatus();
        for (size_t i = 0; i < s.steps.size(); ++i) {
            SCOPED_TRACE(i);
            psp_cpu.gpr[PSP_V0] = kMarker;
            switch (s.steps[i].op) {
            case Op::init: run({.mode = 10}); break;
            case Op::init_null:
                kit::set_args({0});
                hle_SavedataInitStart();
                break;
            case Op::update: hle_SavedataUpdate(); break;
            case Op::shutdown: hle_SavedataShutdownStart(); break;
            case Op::status: hle_SavedataGetStatus(); break;
            }
            EXPECT_EQ(kit::reg(PSP_V0), s.steps[i].op == Op::status ? s.steps[i].status : 0u);
        }
    }
}

TEST_F(SavedataTest, InitStartWithoutABlockTouchesNoMemoryOrFile) {
    kit::fill(0, 1500, 0xAA); // the module region starts at guest address 0
    kit::set_args({0});
    hle_SavedataInitStart();
    EXPECT_EQ(kit::reg(PSP_V0), 0u);
    EXPECT_EQ(kit::bytes(0, 1500), std::vector<uint8_t>(1500, 0xAA));
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

} // namespace
