// Replacing files whole: the shared helper, every writer of the program that
// replaces its target through it, and the removal of stale temporary files.
#include "platform/file_replace.h"

#include "frontend/controls_config.h"
#include "frontend/save_profiles.h"
#include "graphics/png.h"
#include "graphics/vk_present_internal.h"
#include "runtime/hle/savedata.h"

#include "file_limit.h"
#include "host_files.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// Every writer that replaces its target, each writing more than 16 bytes.
struct Writer {
    const char* name;
    std::function<int(const fs::path&)> write;
};

const std::string k64(64, 'n');

const Writer kWriters[] = {
    {"controls_cfg",
     [](const fs::path& p) {
         ControlsConfig cfg;
         rivo_input_default_config(&cfg);
         return rivo_input_save_config(&cfg, p.c_str());
     }},
    {"png",
     [](const fs::path& p) {
         const uint32_t px[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
         return psp_tex_png_write(p.c_str(), px, 2, 2);
     }},
    {"screenshot",
     [](const fs::path& p) {
         std::snprintf(g_dp_shot_file, sizeof g_dp_shot_file, "%s", p.c_str());
         const uint32_t px[4] = {1, 2, 3, 4};
         return dp_write_shot(px, 2, 2, 0);
     }},
    {"savedata", [](const fs::path& p) { return savedata_write(p.c_str(), k64.data(), k64.size()); }},
    {"profile", [](const fs::path& p) { return write_entire_file(p.c_str(), k64.data(), k64.size()); }},
    {"helper", [](const fs::path& p) { return rivo_replace_file(p.c_str(), k64.data(), k64.size(), 0); }},
};

class Writers : public ::testing::TestWithParam<Writer> {
protected:
    TempDir dir_{"rivo2_replace"};
    fs::path target() const { return dir_.path() / "target"; }
};

// A rename would put a regular file in place of a FIFO or a folder (or, run
// as root, of a device node): each is refused and stays as it was, and the
// FIFO is never opened, so nothing blocks.
TEST_P(Writers, RefuseAFifoAndAFolderAndLeaveThemInPlace) {
    ASSERT_EQ(mkfifo(target().c_str(), 0600), 0);
    EXPECT_EQ(GetParam().write(target()), -1);
    struct stat st{};
    ASSERT_EQ(lstat(target().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(names_in(dir_.path()), std::set<std::string>{"target"});

    ASSERT_EQ(unlink(target().c_str()), 0);
    write_file(target() / "inside", "keep");
    EXPECT_EQ(GetParam().write(target()), -1);
    EXPECT_EQ(read_file(target() / "inside"), "keep");
    EXPECT_EQ(names_in(dir_.path()), std::set<std::string>{"target"});

    // A link to a folder is no regular file either.
    fs::create_directory_symlink(target(), dir_.path() / "link");
    EXPECT_EQ(GetParam().write(dir_.path() / "link"), -1);
    EXPECT_TRUE(fs::is_symlink(dir_.path() / "link"));
    EXPECT_EQ(names_in(dir_.path()), (std::set<std::string>{"target", "link"}));
}

// A regular file is replaced whole; a write that fails half way (the disk
// full) keeps the old file and removes only its own temporary file.
TEST_P(Writers, ReplaceWholeOrKeepTheOldFile) {
    write_file(target(), "old");
    ASSERT_EQ(chmod(target().c_str(), 0640), 0);
    const int full = with_file_size_limit(16, [&] { return GetParam().write(target()); });
    EXPECT_EQ(full, -1);
    EXPECT_EQ(read_file(target()), "old");
    EXPECT_EQ(names_in(dir_.path()), std::set<std::string>{"target"});

    EXPECT_EQ(GetParam().write(target()), 0);
    EXPECT_GT(read_file(target())->size(), 16u);
    EXPECT_EQ(names_in(dir_.path()), std::set<std::string>{"target"});
    struct stat st{};
    ASSERT_EQ(stat(target().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the new file keeps the old one's mode";
}

INSTANTIATE_TEST_SUITE_P(Each, Writers, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReplaceFile, StepsKeepTheTargetUntilTheCommit) {
    TempDir dir;
    const fs::path target = dir / "file";
    write_file(target, "old");
    RivoReplace r;
    ASSERT_EQ(rivo_replace_open(&r, target.c_str(), RIVO_REPLACE_DURABLE), 0);
    ASSERT_EQ(rivo_replace_write(&r, "new ", 4), 0);
    FILE* f = rivo_replace_stream(&r);
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "text");
    ASSERT_EQ(rivo_replace_finish(&r), 0);
    EXPECT_EQ(read_file(target), "old");
    const std::string temp = fs::path(r.temp).filename().string();
    EXPECT_EQ(temp.rfind("file.", 0), 0u);
    EXPECT_EQ(temp.size(), std::strlen("file.XXXXXX") + std::strlen(RIVO_TEMP_SUFFIX));
    EXPECT_EQ(read_file(r.temp), "new text");
    ASSERT_EQ(rivo_replace_commit(&r), 0);
    EXPECT_EQ(read_file(target), "new text");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"file"});

    ASSERT_EQ(rivo_replace_open(&r, target.c_str(), 0), 0);
    rivo_replace_write(&r, "dropped", 7);
    rivo_replace_abort(&r);
    EXPECT_EQ(read_file(target), "new text");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"file"});

    errno = 0;
    EXPECT_EQ(rivo_replace_open(&r, dir.path().c_str(), 0), -1);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(rivo_replace_file((dir / "missing/file").c_str(), "x", 1, 0), -1);
    EXPECT_EQ(rivo_replace_file("", "x", 1, 0), -1);
}

// Only regular files of the program's temporary names go; a user's file of
// any other name, and a folder or link that happens to carry the suffix,
// stay.
TEST(StaleTemps, OnlyTheProgramsOwnNamesAreRemoved) {
    TempDir dir;
    const std::string sfx = RIVO_TEMP_SUFFIX;
    for (const char* name : {"RIV2DAT", "RIV2DAT.backup", "RIV2DAT.a1B2c3", "notes.tmp", "controls.cfg"})
        write_file(dir / name, name);
    write_file(dir.path() / ("RIV2DAT.a1B2c3" + sfx), "stale");
    write_file(dir.path() / ("controls.cfg.Zz9Yy8" + sfx), "stale");
    write_file(dir.path() / ("other.Zz9Yy8" + sfx), "stale");
    fs::create_directory(dir.path() / ("folder" + sfx));
    fs::create_symlink(dir / "RIV2DAT", dir.path() / ("link" + sfx));

    EXPECT_EQ(rivo_remove_stale_temps_of((dir / "controls.cfg").c_str()), 1);
    EXPECT_FALSE(fs::exists(dir.path() / ("controls.cfg.Zz9Yy8" + sfx)));
    EXPECT_EQ(rivo_remove_stale_temps(dir.path().c_str(), nullptr), 2);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"RIV2DAT", "RIV2DAT.backup", "RIV2DAT.a1B2c3", "notes.tmp",
                                                           "controls.cfg", "folder" + sfx, "link" + sfx}));
    EXPECT_EQ(read_file(dir / "RIV2DAT"), "RIV2DAT");
    EXPECT_EQ(rivo_remove_stale_temps((dir / "missing").c_str(), nullptr), 0);
}

} // namespace
