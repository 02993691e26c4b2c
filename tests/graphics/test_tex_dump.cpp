// Texture dumps: the mode switches, when a texture counts as kept in use,
// what lands on disk, and the failures that must not pass for success.
#include "graphics/tex_dump.h"

#include "graphics/ge.h"
#include "graphics/png.h"
#include "graphics/vk_internal.h"
#include "guest_kit.h"
#include "host_files.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t TEX = 0x08100000;
constexpr int TW = 4, TH = 2;
constexpr uint64_t HASH = 0x0123456789ABCDEFull;

uint8_t g_clut[1024];

// A 4x2 RGBA8888 texture of distinct texels at `addr` (planted when it lies
// in user RAM).
GeDrawState texture_at(uint32_t addr) {
    if ((addr & 0x3FFFFFFFu) == TEX) {
        for (uint32_t i = 0; i < TW * TH; ++i) kit::plant32(TEX + i * 4, {0xFF000000u | (i * 0x00102030u)});
    }
    GeDrawState s = psp_ge_default_draw_state(g_clut);
    s.tex_enable = 1;
    s.tex_addr = addr;
    s.tex_bufw = TW;
    s.tex_w = TW;
    s.tex_h = TH;
    s.tex_format = 3;
    return s;
}

uint64_t key_of(const GeDrawState& s, uint64_t hash = HASH) {
    return texture_key(hash, 0, s.tex_format, s.tex_w, s.tex_h);
}

std::string key_name(uint64_t key, const char* ext) {
    char b[40];
    std::snprintf(b, sizeof b, "%016llx.%s", (unsigned long long)key, ext);
    return b;
}

// Reports the texture once in each of the batches first .. first + n - 1.
void note_in_batches(const GeDrawState& s, int n, uint64_t hash = HASH, uint64_t first = 1) {
    for (int i = 0; i < n; ++i) {
        g_batch_id = first + (uint64_t)i;
        tex_dump_note(s, hash, 0);
    }
}

std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

class TexDump : public ::testing::Test {
protected:
    void SetUp() override {
        kit::setup();
        unsetenv("QUORVANTIL_TEX_DUMP");
        unsetenv("QUORVANTIL_TEX_QUEUE");
        // Queue mode scans the pack: keep it off the default data folder.
        setenv("QUORVANTIL_TEX_PACK", (dir_ / "no_pack").c_str(), 1);
        g_batch_id = 0;
    }
    TempDir dir_{"rivo2_dump"};
};

// ---- mode selection --------------------------------------------------------

struct ModeCase {
    const char* name;
    const char* dump;  // null: unset, "-": the dump folder
    const char* queue; // null: unset, "-": the queue folder
    int on;
    bool index_in_dump; // dump mode: the index is created
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class TexDumpMode : public TexDump, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(TexDumpMode, PicksModeFromBothVariables) {
    const ModeCase& c = GetParam();
    const fs::path d = dir_ / "dump", q = dir_ / "queue";
    fs::create_directories(d);
    fs::create_directories(q);
    auto set = [](const char* var, const char* v, const fs::path& folder) {
        if (!v) unsetenv(var);
        else setenv(var, std::string(v) == "-" ? folder.c_str() : v, 1);
    };
    set("QUORVANTIL_TEX_DUMP", c.dump, d);
    set("QUORVANTIL_TEX_QUEUE", c.queue, q);

    EXPECT_EQ(dump_enabled(), c.on);
    EXPECT_EQ(dump_enabled(), c.on); // cached
    EXPECT_EQ(fs::exists(d / "index.txt"), c.index_in_dump);
    EXPECT_FALSE(fs::exists(q / "index.txt"));
    if (c.index_in_dump) {
        EXPECT_EQ(read_file(d / "index.txt"), "# key addr fmt w h scene\n");
    }

    // Where a kept texture goes says which folder is in use.
    const GeDrawState s = texture_at(TEX);
    note_in_batches(s, 3);
    const std::string png = key_name(key_of(s), "png");
    EXPECT_EQ(fs::exists(d / png), c.on && c.index_in_dump);
    EXPECT_EQ(fs::exists(q / png), c.on && !c.index_in_dump);
}

const ModeCase kModes[] = {
    {"EmptyDumpWithQueue", "", "-", 1, false},
    {"QueueOnly", nullptr, "-", 1, false},
    {"BothSet", "-", "-", 1, true},
    {"DumpOnly", "-", nullptr, 1, true},
    {"Neither", nullptr, nullptr, 0, false},
    {"BothEmpty", "", "", 0, false},
};
INSTANTIATE_TEST_SUITE_P(Modes, TexDumpMode, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TexDump, MissingFolderSaysSoAndSwitchesOff) {
    const fs::path missing = dir_ / "no" / "such";
    setenv("QUORVANTIL_LOG", "1", 1);
    setenv("QUORVANTIL_TEX_DUMP", missing.c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dump_enabled(), 0);
    note_in_batches(texture_at(TEX), 3);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("tex dump: cannot write to " + missing.string() + "\n"), std::string::npos) << log;
    EXPECT_TRUE(files_in(dir_.path()).empty());
}

// ---- when a texture is written ----------------------------------------------

TEST_F(TexDump, WrittenOnceWhenSeenInThreeBatches) {
    setenv("QUORVANTIL_TEX_DUMP", dir_.path().c_str(), 1);
    const GeDrawState s = texture_at(TEX | 0x40000000u); // cached mirror: the index shows it plain
    const uint64_t key = key_of(s);
    const fs::path png = dir_ / key_name(key, "png").c_str();

    // Many reports within one batch count as one.
    g_batch_id = 7;
    for (int i = 0; i < 50; ++i) tex_dump_note(s, HASH, 0);
    g_batch_id = 8;
    tex_dump_note(s, HASH, 0);
    EXPECT_FALSE(fs::exists(png));

    g_batch_id = 9;
    tex_dump_note(s, HASH, 0);
    ASSERT_TRUE(fs::exists(png));

    uint32_t* px = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(psp_tex_png_read(png.c_str(), &px, &w, &h), 0);
    ASSERT_EQ(w, TW);
    ASSERT_EQ(h, TH);
    for (uint32_t i = 0; i < TW * TH; ++i) EXPECT_EQ(px[i], 0xFF000000u | (i * 0x00102030u)) << i;
    std::free(px);

    char line[80];
    std::snprintf(line, sizeof line, "%016llx %08x 3 4 2 0\n", (unsigned long long)key, TEX);
    EXPECT_EQ(read_file(dir_ / "index.txt"), std::string("# key addr fmt w h scene\n") + line);

    // Later batches write nothing more, even when the file went away.
    fs::remove(png);
    note_in_batches(s, 4, HASH, 10);
    EXPECT_FALSE(fs::exists(png));
    EXPECT_EQ(read_file(dir_ / "index.txt"), std::string("# key addr fmt w h scene\n") + line);
}

TEST_F(TexDump, SameAddressWithNewContentIsAnotherTexture) {
    setenv("QUORVANTIL_TEX_DUMP", dir_.path().c_str(), 1);
    const GeDrawState s = texture_at(TEX);
    // Alternating contents: each key is seen in every other batch only.
    for (uint64_t b = 1; b <= 5; ++b) {
        g_batch_id = b;
        tex_dump_note(s, b % 2 ? HASH : HASH + 1, 0);
    }
    EXPECT_TRUE(fs::exists(dir_ / key_name(key_of(s, HASH), "png").c_str()));
    EXPECT_FALSE(fs::exists(dir_ / key_name(key_of(s, HASH + 1), "png").c_str()));
}

TEST_F(TexDump, VideoMemoryTexturesAreSkipped) {
    setenv("QUORVANTIL_TEX_DUMP", dir_.path().c_str(), 1);
    static const uint32_t kVram[] = {0x04000000u, 0x041FF000u, 0x44100000u, 0x84000000u};
    for (uint32_t addr : kVram) note_in_batches(texture_at(addr), 3);
    EXPECT_EQ(files_in(dir_.path()), std::vector<std::string>{"index.txt"});
    EXPECT_EQ(read_file(dir_ / "index.txt"), "# key addr fmt w h scene\n");
}

// ---- queue mode ---------------------------------------------------------------

TEST_F(TexDump, QueueSkipsKeysThePackOrQueueHolds) {
    const fs::path pack = dir_ / "pack", queue = dir_ / "queue";
    const GeDrawState s = texture_at(TEX);
    const uint64_t in_pack = HASH, in_queue = HASH + 1, missing = HASH + 2;

    // A valid 4x4 BC7 file, so the pack loads it like any other.
    std::string qvtx("QVTX\x01\0\0\0\x04\0\0\0\x04\0\0\0", 16);
    qvtx += std::string("\x40", 1) + std::string(15, '\0');
    write_file(pack / key_name(key_of(s, in_pack), "qvtx"), qvtx);
    write_file(queue / key_name(key_of(s, in_queue), "png"), "from an earlier run");

    setenv("QUORVANTIL_TEX_PACK", pack.c_str(), 1);
    setenv("QUORVANTIL_PACK_SYNC", "1", 1);
    setenv("QUORVANTIL_TEX_QUEUE", queue.c_str(), 1);
    for (uint64_t hash : {in_pack, in_queue, missing}) note_in_batches(s, 3, hash);

    EXPECT_EQ(read_file(queue / key_name(key_of(s, in_queue), "png")), "from an earlier run");
    EXPECT_FALSE(fs::exists(queue / key_name(key_of(s, in_pack), "png")));
    EXPECT_TRUE(fs::exists(queue / key_name(key_of(s, missing), "png")));
    EXPECT_EQ(files_in(queue).size(), 2u); // no index in queue mode
}

// ---- failures -------------------------------------------------------------------

TEST_F(TexDump, FailedWriteIsReportedOnceAndNotRetried) {
    const fs::path d = dir_ / "dump";
    fs::create_directories(d);
    setenv("QUORVANTIL_LOG", "1", 1);
    setenv("QUORVANTIL_TEX_DUMP", d.c_str(), 1);
    ASSERT_EQ(dump_enabled(), 1);
    fs::remove_all(d); // the index stays open, but no picture can be created

    const GeDrawState s = texture_at(TEX);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dump_write(1, TEX, s, TW, TH), -1);
    EXPECT_EQ(dump_write(2, TEX, s, TW, TH), -1);
    const std::string log = testing::internal::GetCapturedStderr();
    const size_t first = log.find("tex dump: cannot write");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("tex dump:", first + 1), std::string::npos) << log;

    fs::create_directories(d);
    EXPECT_EQ(dump_write(1, TEX, s, TW, TH), -1);
    EXPECT_TRUE(files_in(d).empty());
    EXPECT_EQ(dump_write(3, TEX, s, TW, TH), 0);
    EXPECT_TRUE(fs::exists(d / key_name(3, "png").c_str()));
}

TEST_F(TexDump, NameThatDoesNotFitIsNotCut) {
    // A real folder spelled long enough that "/<key>.png" no longer fits:
    // a cut name would create a stray file in it.
    std::string longdir = dir_.path().string();
    while (longdir.size() + 2 < 4096 - 12) longdir += "/.";
    setenv("QUORVANTIL_LOG", "1", 1);
    setenv("QUORVANTIL_TEX_QUEUE", longdir.c_str(), 1);
    ASSERT_EQ(dump_enabled(), 1);

    testing::internal::CaptureStderr();
    EXPECT_EQ(dump_write(0xABCDEF0123456789ull, TEX, texture_at(TEX), TW, TH), -1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("tex dump: file name too long"), std::string::npos) << log;
    EXPECT_TRUE(files_in(dir_.path()).empty());
}

} // namespace
