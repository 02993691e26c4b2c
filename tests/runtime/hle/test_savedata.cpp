// The savedata utility over a temporary data folder: where saves go, every
// request kind by mode, refused names, writes that fail without losing the
// old save, and the status sequence. Each test runs in its own process.
#include "guest_kit.h"
#include "host_files.h"
#include "temp_dir.h"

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

#include <sys/resource.h>
#include <sys/stat.h>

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

std::string pattern(size_t n, uint8_t seed) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i) s[i] = (char)(uint8_t)(seed + i * 7 + (i >> 8));
    return s;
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
    TempDir dir{"rivo2_save"};

    void SetUp() override {
        kit::setup();
        ASSERT_EQ(psp_io_set_root(dir.path().c_str()), 0);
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

// A folder, a FIFO (whose open would wait for a writer) and /dev/zero
// (which never ends) under the save's name: no data, no size, at once.
TEST_F(SavedataTest, ReadOfAnythingButARegularFileIsMissingData) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
    } kinds[] = {
        {"folder", [](const fs::path& p) { fs::create_directories(p); }},
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
        {"/dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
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
    // no profile slot file while the save profiles are not there
    EXPECT_EQ(tree(saves() / "QKTZ04183"), std::vector<std::string>{"RIV2DAT"});
}

// ---- writes that fail ----------------------------------------------------------------

TEST_F(SavedataTest, WriteCutShortByTheFileSizeLimitKeepsTheOldSave) {
    const std::string old = pattern(100, 1);
    write_file(game_file("DATA.BIN"), old);
    const std::string data = pattern(64 * 1024, 2);
    kit::plant(kBuf, data.data(), data.size());

    // Writes past 4 KB fail (EFBIG) instead of raising the signal.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const uint32_t early = run({.mode = 1, .data_size = (uint32_t)data.size()});
    const uint32_t late = run({.mode = 17, .data_size = (uint32_t)data.size()});
    const int direct = savedata_write(game_file("DATA.BIN").c_str(), data.data(), data.size());
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);

    EXPECT_EQ(early, WRITE_FAILED);
    EXPECT_EQ(late, WRITE_FAILED_LATE);
    EXPECT_EQ(direct, -1);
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

TEST_F(SavedataTest, TraceSwitchLogsEachRequestAndItsOutcome) {
    setenv("QUORVANTIL_LOG", "1", 1);
    const std::string root = dir.path().string();
    for (const TraceCase& c : kTraceCases) {
        SCOPED_TRACE(c.value);
        setenv("RIVO2_TRACE_UTIL", c.value, 1);
        fs::remove_all(dir / "ms");
        kit::plant(kBuf, "abc", 3);
        testing::internal::CaptureStderr();
        run({.mode = 1, .data_size = 3});
        run({.mode = 0, .buffer_size = 16, .data_size = 3});
        run({.mode = 14, .file = "NONE", .buffer_size = 16});
        const std::string log = testing::internal::GetCapturedStderr();
        const std::string path = root + "/ms/PSP/SAVEDATA/QKTZ04183/DATA.BIN";
        const std::string none = root + "/ms/PSP/SAVEDATA/QKTZ04183/NONE";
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
        EXPECT_EQ(log, c.on ? expected : "");
    }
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
