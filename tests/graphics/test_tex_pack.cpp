/*
 * Tests the texture pack: a folder of replacement pictures named by texture key, scanned into a
 * job table, loaded by worker threads into g_pack and handed out by key and size. A test writes
 * files into its own temporary folder, adjusts environment variables, calls scan() and then
 * inspects the job list, the loaded entries, the memory counts and the captured log. The variables
 * have to be in place before scan(), because pack_scan() does its work on the first call only.
 * With QUORVANTIL_PACK_SYNC at 1 the scan returns after loading has ended; tests that set it to 0,
 * or add files later, wait on the shared pending count instead.
 */
#include "graphics/firmware_hooks.h"
#include "graphics/png.h"
#include "graphics/qvtx.h"
#include "graphics/tex_pack.h"
#include "graphics/vk_internal.h"
#include "runtime/hle/io.h"
#include "runtime/log.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Pads the key to sixteen lower-case hex digits, the length pack_name_key insists on: 0x42 with
// "png" gives 0000000000000042.png.
std::string key_name(uint64_t key, const char* ext) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016llx.%s", (unsigned long long)key, ext);
    return buf;
}

// Each channel follows its own formula, so swapped axes, rows or channels change the result.
// pattern(1, 2) has the bytes 7, 26, 15 and 203, lowest first, which is 0xCB0F1A07. Alpha stays
// within 200 to 249.
uint32_t pattern(int x, int y) {
    return (uint32_t)(x * 7 & 0xFF) | (uint32_t)(y * 13 & 0xFF) << 8 | (uint32_t)((x ^ y) * 5 & 0xFF) << 16 |
           (uint32_t)(200 + (x + y) % 50) << 24;
}

// Rows are packed without padding, so a test can compare the result with a loaded entry by memcmp.
std::vector<uint32_t> picture(int w, int h) {
    std::vector<uint32_t> px((size_t)w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[(size_t)y * w + x] = pattern(x, y);
    return px;
}

// The ASSERT leaves only this helper when it fails; the calling test is marked as failed but runs
// on.
void write_png(const fs::path& path, int w, int h) {
    const std::vector<uint32_t> px = picture(w, h);
    ASSERT_EQ(psp_tex_png_write(path.c_str(), px.data(), w, h), 0) << path;
}

// Builds a sixteen-byte header (magic, format byte, three zero bytes, width, height) and appends
// the blocks as given. Their length is not compared with the size in the header, so the caller has
// to supply the right amount. The temporary stream closes at the end of its statement, which
// leaves the file complete on return.
void write_qvtx(const fs::path& path, uint8_t format, int w, int h, const std::vector<uint8_t>& blocks) {
    std::vector<uint8_t> b = {'Q', 'V', 'T', 'X', format, 0, 0, 0};
    // Both sizes go out as four bytes, lowest first: 512 becomes 00 02 00 00.
    for (uint32_t v : {(uint32_t)w, (uint32_t)h})
        for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
    b.insert(b.end(), blocks.begin(), blocks.end());
    std::ofstream(path, std::ios::binary).write((const char*)b.data(), (std::streamsize)b.size());
}

// A grey ramp along the diagonal fits one BC7 line closely; the default
// pattern does not.
std::vector<uint8_t> bc7_of(int w, int h, bool ramp = false) {
    // With `ramp` these texels are replaced by the grey (x + y) * 12, which is 168 at the far
    // corner of an 8x8 picture. The ramp suits small pictures only: from x + y = 22 the product
    // passes 255 and carries into the neighbouring channels.
    std::vector<uint32_t> px = picture(w, h);
    if (ramp)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[(size_t)y * w + x] = 0xFF000000u | 0x010101u * (uint32_t)((x + y) * 12);
    std::vector<uint8_t> blocks(psp_qvtx_payload_size(w, h));
    psp_bc7_encode(px.data(), w, h, blocks.data());
    return blocks;
}

// The table entry of a key, whatever its size.
const PackEntry* entry_of(uint64_t key) {
    // The flag is read with acquire before the key, since loader threads may still be filling the
    // table while a test polls it. The result points into g_pack itself and is null for a key that
    // has no loaded entry.
    for (const PackEntry& e : g_pack)
        if (e.occupied.load(std::memory_order_acquire) && e.key == key) return &e;
    return nullptr;
}

// The tests compare the count with 1 to show that a message appeared and was not repeated by
// another loader or file.
int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The condition is checked under the lock, so a finished load returns at once. After a minute the
// result is false, which lets a stuck loader fail the test instead of hanging it.
bool wait_all_loaded() {
    std::unique_lock<std::mutex> lk(g_pack_m);
    return g_pack_cv.wait_for(lk, std::chrono::seconds(60), [] { return g_pj_pending == 0; });
}

// Gives each test an empty pack folder and a known starting setup; a test changes what it needs
// between SetUp() and scan().
class Pack : public ::testing::Test {
protected:
    // Logging is on because many tests read the messages, and loading is synchronous unless a test
    // says otherwise. Both GPU flags are set because compressed files are skipped without them.
    void SetUp() override {
        setenv("QUORVANTIL_LOG", "1", 1);
        setenv("QUORVANTIL_TEX_PACK", dir.path().c_str(), 1);
        setenv("QUORVANTIL_PACK_SYNC", "1", 1);
        g_gpu_bc7 = 1;
        g_gpu_astc = 1;
        // The data folder is the file services' root, as the firmware's
        // start-up lends it.
        FirmwareHooks firmware{};
        firmware.data_root = psp_io_root;
        gfx_firmware_hooks_install(firmware);
    }
    // Scans with stderr captured; the messages are kept in `log`.
    void scan() {
        // The capture has to start before the scan, which logs from its first steps on.
        testing::internal::CaptureStderr();
        pack_scan();
        // After a synchronous scan the loaders are done and the text is complete. Otherwise they
        // may still be writing, so the capture stays open until stop_capture().
        if (std::getenv("QUORVANTIL_PACK_SYNC")[0] == '1') log += testing::internal::GetCapturedStderr();
        else capturing = true;
    }
    // Can be called repeatedly: `capturing` makes sure a capture is collected once, and later
    // calls just return the text gathered so far.
    std::string stop_capture() {
        if (capturing) log += testing::internal::GetCapturedStderr();
        capturing = false;
        return log;
    }
    // A capture left open has to end here, because GoogleTest allows only one stderr capture at a
    // time and the next test would start another.
    void TearDown() override {
        stop_capture();
        gfx_firmware_hooks_install({});
    }

    TempDir dir{"rivo2_pack"};
    std::string log;
    bool capturing = false;
};

TEST(PackNames, OnlySixteenHexDigitsAndALowerCaseExtension) {
    struct Case {
        const char* name;
        int ok;
        uint64_t key;
        uint32_t kind;
    };
    // The refused names each sit close to a valid one: an upper-case extension, a trailing suffix,
    // a cut extension, the digit g, fifteen or seventeen digits, a leading letter, or no digits at
    // all.
    static const Case cases[] = {
        {"0123456789abcdef.png", 1, 0x0123456789ABCDEFull, PACK_KIND_PNG},
        {"0123456789ABCDEF.png", 1, 0x0123456789ABCDEFull, PACK_KIND_PNG},
        {"fedcba9876543210.qvtx", 1, 0xFEDCBA9876543210ull, PACK_KIND_QVTX},
        {"ffffffffffffffff.png", 1, ~0ull, PACK_KIND_PNG},
        {"0123456789abcdef.PNG", 0, 0, 0},
        {"0123456789abcdef.QVTX", 0, 0, 0},
        {"0123456789abcdef.png.bak", 0, 0, 0},
        {"0123456789abcdef.qvt", 0, 0, 0},
        {"0123456789abcdeg.png", 0, 0, 0},
        {"123456789abcdef.png", 0, 0, 0},
        {"0123456789abcdef0.png", 0, 0, 0},
        {"x0123456789abcdef.png", 0, 0, 0},
        {".png", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Neither preset is left over from an earlier case, and 7 is no expected key, so a success
        // that does not fill in the key is noticed.
        uint64_t key = 7;
        uint32_t kind = 9;
        EXPECT_EQ(pack_name_key(c.name, &key, &kind), c.ok) << c.name;
        if (!c.ok) continue;
        EXPECT_EQ(key, c.key) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
    }
    // A null name is refused, here with null outputs as well.
    EXPECT_EQ(pack_name_key(nullptr, nullptr, nullptr), 0);
}

TEST(PackInfo, GivesTheSizeTheReaderWouldDecode) {
    TempDir dir;
    const fs::path good = dir / "a.png";
    // Width and height differ so that a swap of the two would show.
    write_png(good, 3, 5);
    int w = 0, h = 0;
    ASSERT_EQ(psp_tex_png_info(good.c_str(), &w, &h), 0);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 5);

    std::ifstream in(good, std::ios::binary);
    // The first 33 bytes are the 8-byte PNG signature and the 25-byte IHDR chunk: length, type, 13
    // bytes of data and a checksum.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Cut after the header: no image data, which the reader refuses too.
    std::ofstream(dir / "cut.png", std::ios::binary) << bytes.substr(0, 33);
    std::ofstream(dir / "text.png", std::ios::binary) << "not a picture at all";
    for (const char* name : {"cut.png", "text.png", "missing.png"}) {
        // A failed call must leave the width as it was; the preset -7 can't come from a real
        // picture.
        w = h = -7;
        EXPECT_EQ(psp_tex_png_info((dir / name).c_str(), &w, &h), -1) << name;
        EXPECT_EQ(w, -7) << name;
    }
}

TEST_F(Pack, ScanListsFilesByKeyWithTheCompressedFormWinning) {
    // These two names differ in case and extension but mean the same key, so they must end up as
    // one job.
    write_png(dir / "00000000000000AB.png", 4, 4);
    write_qvtx(dir / "00000000000000ab.qvtx", PSP_QVTX_BC7, 4, 4, bc7_of(4, 4));
    write_png(dir / "ffffffffffffff00.png", 2, 2);
    write_png(dir / "00000000000000CD.png", 2, 2); // opened under its own upper-case name
    write_png(dir / "0000000000000010.png", 2, 2);
    write_png(dir / "0000000000000001.PNG", 2, 2);
    write_png(dir / "0000000000000002.png.old", 2, 2);
    // The folder's name would pass as a pack file, and the valid picture inside it shows that the
    // scan neither lists folders nor descends into them.
    fs::create_directory(dir / "0000000000000003.png");
    write_png(dir / "0000000000000003.png" / "0000000000000004.png", 2, 2);
    scan();

    // Jobs are sorted by key as unsigned numbers; a signed comparison would put 0xFFFFFFFFFFFFFF00
    // first.
    const uint64_t keys[] = {0x10, 0xAB, 0xCD, 0xFFFFFFFFFFFFFF00ull};
    ASSERT_EQ(g_pj_n, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g_pj[i].key, keys[i]) << i;
    EXPECT_EQ(g_pj[1].kind, PACK_KIND_QVTX);
    EXPECT_STREQ(g_pj[1].name, "00000000000000ab.qvtx");
    EXPECT_EQ(g_pj_pending, 0);
    for (uint64_t k : keys) EXPECT_NE(entry_of(k), nullptr) << std::hex << k;
    ASSERT_NE(entry_of(0xAB), nullptr);
    EXPECT_EQ(entry_of(0xAB)->format, PACK_FMT_BC7);
    EXPECT_EQ(count_of(log, "tex pack: 4 files, loading on 3 threads (waiting for all of them)\n"), 1) << log;
    EXPECT_EQ(count_of(log, "tex pack: ready after "), 1) << log;
    // The top levels take 3 * 16 bytes for the 2x2 pictures and 16 for the BC7 block, 64 in all,
    // which prints as 0.0 MiB.
    EXPECT_NE(log.find("threads: 4 textures, 0.0 MiB in memory (1 compressed), 0 skipped,"), std::string::npos)
        << log;

    pack_scan(); // only the first call does anything
    EXPECT_EQ(g_pj_n, 4);
}

TEST_F(Pack, ListsAtMost1024Files) {
    // Multiplying by an odd number modulo 2^64 keeps the keys distinct and scatters them, so the
    // order of creation is not the sorted order. The files are empty, and 6 of the 1030 are left
    // out of the list.
    for (int i = 0; i < 1030; ++i) std::ofstream(dir.path() / key_name((uint64_t)i * 0x9E3779B97F4A7C15ull, "png"));
    scan();
    EXPECT_EQ(g_pj_n, 1024);
    // A file that fails to load must still be counted as finished, or a synchronous scan would
    // never end.
    EXPECT_EQ(g_pj_pending, 0);
    // The strict comparison checks the order and the absence of duplicate keys together.
    for (int i = 1; i < g_pj_n; ++i) ASSERT_LT(g_pj[i - 1].key, g_pj[i].key) << i;
    EXPECT_EQ(entry_of(g_pj[0].key), nullptr) << "empty files give no picture";
}

struct ThreadCase {
    const char* value; // nullptr: unset
    int threads;
};

class PackThreads : public Pack, public ::testing::WithParamInterface<ThreadCase> {};

// An unset or empty variable gives 3 threads and other values are held to 1 to 8, so "-4" gives 1
// and "20" gives 8. The number of files does not lower it: one file is still announced with 8
// threads.
TEST_P(PackThreads, CountIsClamped) {
    if (GetParam().value) setenv("QUORVANTIL_PACK_THREADS", GetParam().value, 1);
    else unsetenv("QUORVANTIL_PACK_THREADS");
    write_png(dir.path() / key_name(0x42, "png"), 2, 2);
    scan();
    const std::string want =
        "tex pack: 1 files, loading on " + std::to_string(GetParam().threads) + " threads (waiting";
    EXPECT_EQ(count_of(log, want), 1) << log;
    EXPECT_EQ(g_pack_want_threads, GetParam().threads);
}

INSTANTIATE_TEST_SUITE_P(Values, PackThreads,
                         ::testing::Values(ThreadCase{nullptr, 3}, ThreadCase{"", 3}, ThreadCase{"0", 1},
                                           ThreadCase{"-4", 1}, ThreadCase{"1", 1}, ThreadCase{"2", 2},
                                           ThreadCase{"8", 8}, ThreadCase{"20", 8}),
                         [](const ::testing::TestParamInfo<ThreadCase>& i) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "-4" becomes minus4 and "8" becomes v8.
                             const char* v = i.param.value;
                             return !v ? std::string("unset") : !v[0] ? std::string("empty")
                                    : v[0] == '-'                     ? std::string("minus") + (v + 1)
                                                                      : std::string("v") + v;
                         });

TEST_F(Pack, LookupServesWholeEqualFactorsWithTheFileData) {
    const uint64_t key = 0x1234567890ABCDEFull;
    write_png(dir.path() / key_name(key, "png"), 64, 64);
    scan();

    const PackEntry* e = entry_of(key);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->width, 64);
    EXPECT_EQ(e->height, 64);
    EXPECT_EQ(e->format, PACK_FMT_RGBA8);
    EXPECT_EQ(e->from_pack, 1);
    EXPECT_EQ(e->mips, 1);
    // With a single level the entry holds exactly the 64 * 64 texels of four bytes, 16384 bytes,
    // so the comparison below covers all of it.
    ASSERT_EQ(e->size, 64u * 64 * 4);
    const std::vector<uint32_t> px = picture(64, 64);
    EXPECT_EQ(std::memcmp(e->data, px.data(), e->size), 0);

    struct Size {
        int w, h;
        bool served;
    };
    // The picture must be the same whole multiple of the requested size in both directions. 16x16
    // fits four times each way; 32x16 would need 2 and 4, 48 does not divide 64, and 128 is larger
    // than the file. Zero and negative sizes are refused too.
    static const Size sizes[] = {{64, 64, true},  {32, 32, true},  {16, 16, true},  {1, 1, true},
                                 {32, 16, false}, {64, 32, false}, {48, 48, false}, {128, 128, false},
                                 {0, 0, false},   {-64, -64, false}};
    for (const Size& s : sizes)
        EXPECT_EQ(pack_lookup(key, s.w, s.h), s.served ? e : nullptr) << s.w << "x" << s.h;
    EXPECT_EQ(pack_lookup(key + 1, 64, 64), nullptr);
}

// A pack the user named and does not get is said once, log on or off, and
// nothing of it is scanned or watched. Unset or empty, the variable means
// the data folder's textures/, whose absence is no news.
TEST_F(Pack, NamedFolderThatIsNoFolderIsSaidAndNotUsed) {
    const std::string d = dir.path().string();
    // A cut path would name another folder, so it is refused whole.
    const std::string too_long = d + "/" + std::string(600, 'x');
    std::ofstream(dir / "file") << "x";
    // Opening a FIFO for reading normally blocks until a writer appears, so the folder check has
    // to turn it down without waiting on it. The link checks that the target's type is what
    // counts.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir / "fifo", dir / "fifo_link");
    // The test puts no textures folder under this root, so the two cases that fall back to the
    // default find nothing and stay silent.
    ASSERT_EQ(psp_io_set_root((d + "/data").c_str()), 0);
    const struct {
        bool set;
        std::string value;
        std::string line; // "" = silent
    } cases[] = {
        {true, "", ""},
        {false, "", ""},
        {true, too_long, "rivo2: texture pack " + too_long + ": name too long; not used\n"},
        {true, d + "/gone", "rivo2: texture pack " + d + "/gone: no such folder; not used\n"},
        {true, d + "/file", "rivo2: texture pack " + d + "/file: not a folder; not used\n"},
        {true, d + "/fifo", "rivo2: texture pack " + d + "/fifo: not a folder; not used\n"},
        {true, d + "/fifo_link", "rivo2: texture pack " + d + "/fifo_link: not a folder; not used\n"},
    };
    for (const auto& c : cases) {
        for (const char* log_on : {"1", "0"}) {
            SCOPED_TRACE((c.set ? "'" + c.value.substr(0, 80) + "'" : "unset") + ", log " + log_on);
            // Both resets are needed in each round: the pack scans once only, and the log setting
            // is about to change.
            pack_reset_for_tests();
            psp_log_reset_for_tests();
            setenv("QUORVANTIL_LOG", log_on, 1);
            if (c.set) setenv("QUORVANTIL_TEX_PACK", c.value.c_str(), 1);
            else unsetenv("QUORVANTIL_TEX_PACK");
            // scan() appends to `log`, so the previous round's text has to go before the exact
            // comparison.
            log.clear();
            scan();
            EXPECT_EQ(log, c.line);
            EXPECT_EQ(g_pj_n, 0);
            EXPECT_EQ(pack_lookup(1, 1, 1), nullptr);
            if (!c.line.empty()) {
                EXPECT_STREQ(g_pack_dir, "");
            }
            pack_watch_check(); // nothing to watch
            EXPECT_EQ(g_pa_n, 0);
        }
    }
}

TEST_F(Pack, DefaultFolderIsTexturesUnderTheDataFolder) {
    // SetUp() named a folder, which would take precedence over the default.
    unsetenv("QUORVANTIL_TEX_PACK");
    ASSERT_EQ(psp_io_set_root(dir.path().c_str()), 0);
    fs::create_directory(dir / "textures");
    write_png(dir.path() / "textures" / key_name(5, "png"), 2, 2);
    scan();
    EXPECT_EQ(std::string(g_pack_dir), dir.path().string() + "/textures");
    EXPECT_NE(entry_of(5), nullptr);
}

TEST_F(Pack, DefaultFolderThatWouldNotFitIsRefused) {
    // The root comes to 506 characters and "/textures" adds 9, making 515. The subtraction is
    // unsigned, so the temporary folder's own path must not be longer than 505.
    unsetenv("QUORVANTIL_TEX_PACK");
    // The data folder itself fits; with "/textures" added it would not.
    const std::string root = dir.path().string() + "/" + std::string(505 - dir.path().string().size(), 'r');
    ASSERT_EQ(psp_io_set_root(root.c_str()), 0);
    scan();
    EXPECT_STREQ(g_pack_dir, "");
    EXPECT_EQ(g_pj_n, 0);
}

TEST_F(Pack, ZeroBudgetKeepsEveryGuestTextureWithOneMessage) {
    setenv("QUORVANTIL_TEX_PACK_MAX", "0", 1);
    write_png(dir.path() / key_name(1, "png"), 2, 2);
    write_png(dir.path() / key_name(2, "png"), 4, 4);
    write_qvtx(dir.path() / key_name(3, "qvtx"), PSP_QVTX_BC7, 4, 4, bc7_of(4, 4));
    scan();
    for (uint64_t k : {1, 2, 3}) EXPECT_EQ(entry_of(k), nullptr) << k;
    // Three files are turned away by several loaders, yet the message appears once. They are not
    // counted as skipped either, unlike files in a format the GPU cannot sample.
    EXPECT_EQ(count_of(log, "tex pack: over the 0 MiB budget, keeping the original textures\n"), 1) << log;
    EXPECT_NE(log.find("threads: 0 textures, 0.0 MiB in memory (0 compressed), 0 skipped"), std::string::npos)
        << log;
}

// `mips` is the value given to QUORVANTIL_PACK_MIPS, and `big_loaded` says whether the 512x512
// picture fits the budget with it.
struct BudgetCase {
    const char* mips;
    bool big_loaded;
};

class PackBudget : public Pack, public ::testing::WithParamInterface<BudgetCase> {};

// A 512x512 picture is exactly 1 MiB; its levels make it a third larger.
TEST_P(PackBudget, PictureCountsWithItsLevels) {
    setenv("QUORVANTIL_TEX_PACK_MAX", "1", 1);
    setenv("QUORVANTIL_PACK_THREADS", "1", 1); // key order: the big one first
    setenv("QUORVANTIL_PACK_MIPS", GetParam().mips, 1);
    // Without levels this takes 512 * 512 * 4 = 1048576 bytes, the whole budget, which is still
    // allowed. With its ten levels it needs 1398100 bytes and is refused.
    write_png(dir.path() / key_name(1, "png"), 512, 512);
    write_png(dir.path() / key_name(2, "png"), 1, 1);
    scan();
    EXPECT_EQ(entry_of(1) != nullptr, GetParam().big_loaded);
    // The two outcomes are opposite. Once the big picture has used up the budget, even these 4
    // bytes are refused; when the big one is refused, the small one after it still loads.
    EXPECT_EQ(entry_of(2) != nullptr, !GetParam().big_loaded);
    EXPECT_EQ(count_of(log, "tex pack: over the 1 MiB budget"), 1) << log;
}

INSTANTIATE_TEST_SUITE_P(Mips, PackBudget, ::testing::Values(BudgetCase{"0", true}, BudgetCase{"1", false}),
                         [](const ::testing::TestParamInfo<BudgetCase>& i) {
                             return std::string(i.param.big_loaded ? "without" : "with");
                         });

// Three loaders decoding at once share one budget: each decode takes its
// picture's bytes from it before allocating, so pictures the budget could
// take one at a time are never decoded together past it.
TEST_F(Pack, LoadersDecodingAtOnceStayWithinTheSharedBudget) {
    setenv("QUORVANTIL_TEX_PACK_MAX", "2", 1);
    setenv("QUORVANTIL_PACK_THREADS", "3", 1);
    setenv("QUORVANTIL_PACK_MIPS", "0", 1);
    // Every loader takes a job before any of them decodes.
    setenv("QUORVANTIL_PACK_DELAY_MS", "100", 1);
    // Three loaders would want 3 MiB at once and the four files need 4 MiB, against a budget of 2
    // MiB.
    for (uint64_t k = 1; k <= 4; ++k) write_png(dir.path() / key_name(k, "png"), 512, 512); // 1 MiB each
    scan();
    int loaded = 0;
    for (uint64_t k = 1; k <= 4; ++k) loaded += entry_of(k) != nullptr;
    // Which two pictures win depends on thread timing, so only their number is checked.
    EXPECT_EQ(loaded, 2);
    const PackMemory m = pack_memory();
    EXPECT_EQ(m.limit, 2u << 20);
    EXPECT_EQ(m.held, 2u << 20);
    EXPECT_EQ(m.reserved, 0u) << "every decode gave its reservation back";
    EXPECT_LE(m.peak, m.limit);
    // Together with the limit check this shows that two pictures filled the budget exactly and a
    // third was never added on top.
    EXPECT_EQ(m.peak, 2u << 20);
    // Left set, the delay would slow down later tests in the same process.
    unsetenv("QUORVANTIL_PACK_DELAY_MS");
}

// A picture whose header passes but whose data does not decode gives its
// reservation back, so the budget still takes the next picture.
TEST_F(Pack, FailedDecodeGivesItsReservationBack) {
    setenv("QUORVANTIL_TEX_PACK_MAX", "1", 1);
    setenv("QUORVANTIL_PACK_THREADS", "1", 1); // key order: the broken one first
    setenv("QUORVANTIL_PACK_MIPS", "0", 1);
    const fs::path broken = dir.path() / key_name(1, "png");
    // The picture needs the entire 1 MiB, so a reservation that was not returned would leave no
    // room for the second file.
    write_png(broken, 512, 512);
    {
        // The first stored block's header becomes the reserved block type.
        std::fstream f(broken, std::ios::in | std::ios::out | std::ios::binary);
        // Skips the 8-byte signature, the 25-byte IHDR chunk, the length and type of the IDAT
        // chunk (8) and the zlib header (2), landing on byte 43. In the value 7 the lowest bit
        // marks the final block and the next two, both set, are deflate's reserved type.
        f.seekp(8 + 25 + 8 + 2);
        f.put('\x07');
    }
    write_png(dir.path() / key_name(2, "png"), 512, 512);
    scan();
    EXPECT_EQ(entry_of(1), nullptr);
    EXPECT_NE(entry_of(2), nullptr) << log;
    const PackMemory m = pack_memory();
    EXPECT_EQ(m.held, 1u << 20);
    EXPECT_EQ(m.reserved, 0u);
}

TEST_F(Pack, MipChainsHalveWithRoundedAverages) {
    setenv("QUORVANTIL_PACK_MIPS", "1", 1);
    write_png(dir.path() / key_name(1, "png"), 256, 128);
    write_png(dir.path() / key_name(2, "png"), 1, 64);
    write_png(dir.path() / key_name(3, "png"), 3, 1);
    write_qvtx(dir.path() / key_name(4, "qvtx"), PSP_QVTX_BC7, 8, 8, bc7_of(8, 8, true));
    write_qvtx(dir.path() / key_name(5, "qvtx"), PSP_QVTX_BC7, 8, 8, std::vector<uint8_t>(4 * 16, 0)); // not mode 6
    write_qvtx(dir.path() / key_name(6, "qvtx"), PSP_QVTX_ASTC4X4, 8, 8, std::vector<uint8_t>(4 * 16, 0x5A));
    scan();

    const PackEntry* e = entry_of(1);
    ASSERT_NE(e, nullptr);
    // The longer side sets the number of levels: 256 halves to 1 in eight steps, which makes nine
    // levels with the first.
    EXPECT_EQ(e->mips, 9);
    // Height reaches 1 before width does and is then held there, so the last sizes are 2x1 and
    // 1x1. The levels add up to 43691 texels, or 174764 bytes.
    uint64_t total = 0;
    for (int w = 256, h = 128, l = 0; l < 9; ++l, w = std::max(w / 2, 1), h = std::max(h / 2, 1))
        total += (uint64_t)w * h * 4;
    ASSERT_EQ(e->size, total);
    const uint32_t* level0 = reinterpret_cast<const uint32_t*>(e->data);
    // Levels follow one another without gaps, so the second begins right after the 256 * 128
    // texels of the first.
    const uint32_t* level1 = level0 + 256 * 128;
    int wrong = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 128; ++x) {
            uint32_t want = 0;
            for (int c = 0; c < 32; c += 8) {
                uint32_t sum = 0;
                // The low bit of `d` picks the column and the high bit the row of the 2x2 block.
                // For the lowest channel at (0, 0) the values are 0, 7, 0 and 7; (14 + 2) / 4
                // gives 4, where plain division would give 3.
                for (int d = 0; d < 4; ++d) sum += pattern(2 * x + (d & 1), 2 * y + (d >> 1)) >> c & 0xFF;
                want |= (sum + 2) / 4 << c;
            }
            // Mismatches are counted so that a broken level gives one failure and not up to 8192.
            wrong += level1[y * 128 + x] != want;
        }
    }
    EXPECT_EQ(wrong, 0);
    // The last level, 1x1 from 2x1: the missing row repeats the one there is.
    const uint32_t* level7 = reinterpret_cast<const uint32_t*>(e->data + total - 12);
    uint32_t want = 0;
    for (int c = 0; c < 32; c += 8) want |= ((level7[0] >> c & 0xFF) * 2 + (level7[1] >> c & 0xFF) * 2 + 2) / 4 << c;
    EXPECT_EQ(level7[2], want);

    // The 1x64 and 3x1 pictures, the all-zero BC7 blocks and the ASTC file load normally but keep
    // only their own level, although levels are switched on.
    for (uint64_t k : {2, 3, 5, 6}) {
        ASSERT_NE(entry_of(k), nullptr) << k;
        EXPECT_EQ(entry_of(k)->mips, 1) << k;
    }
    EXPECT_EQ(entry_of(5)->size, 64u);

    // BC7 levels are re-encoded from the decoded level above.
    const PackEntry* b = entry_of(4);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->mips, 4);
    // BC7 stores 4x4 blocks of 16 bytes. The 8x8 level takes four of them, and the 4x4, 2x2 and
    // 1x1 levels still take a whole block each.
    ASSERT_EQ(b->size, 64u + 16 + 16 + 16);
    uint32_t top[64], half[16];
    ASSERT_EQ(psp_bc7_decode(b->data, 8, 8, top), 0);
    ASSERT_EQ(psp_bc7_decode(b->data + 64, 4, 4, half), 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            for (int c = 0; c < 32; c += 8) {
                int sum = 0;
                for (int d = 0; d < 4; ++d) sum += (int)(top[(2 * y + (d >> 1)) * 8 + 2 * x + (d & 1)] >> c & 0xFF);
                const int got = (int)(half[y * 4 + x] >> c & 0xFF);
                // BC7 is lossy, so the re-encoded level can only be close to the rounded average;
                // the smooth ramp keeps the error small enough for a tolerance of 8.
                EXPECT_NEAR(got, (sum + 2) / 4, 8) << x << "," << y << " channel " << c / 8;
            }
        }
    }
}

TEST_F(Pack, WaitingKeyThatIsLookedUpLoadsNext) {
    // Replaces the synchronous default so that scan() returns while jobs are waiting. One worker,
    // slowed by the delay, leaves time for the lookup to overtake the queue.
    setenv("QUORVANTIL_PACK_SYNC", "0", 1);
    setenv("QUORVANTIL_PACK_THREADS", "1", 1);
    setenv("QUORVANTIL_PACK_DELAY_MS", "150", 1);
    for (uint64_t k = 1; k <= 6; ++k) write_png(dir.path() / key_name(k, "png"), 2, 2);
    scan();
    // A lookup of a key that has not loaded returns null without waiting, and also moves its job
    // to the front. Key 6 is last in key order, so it could not come early by chance.
    EXPECT_EQ(pack_lookup(6, 2, 2), nullptr);
    {
        std::lock_guard<std::mutex> lk(g_pack_m);
        // Of six jobs at most one may be finished by now; otherwise the order seen below would
        // prove nothing.
        ASSERT_GE(g_pj_pending, 5) << "the worker got ahead of the lookup";
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls the table directly, so the single lookup above remains the only request for the key.
    while (!entry_of(6) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_NE(entry_of(6), nullptr);
    int before = 0;
    for (uint64_t k = 1; k <= 5; ++k) before += entry_of(k) != nullptr;
    EXPECT_LE(before, 1) << "only the file already taken may load first";
    // The remaining jobs must finish before the test ends, because its folder and settings go away
    // with it.
    ASSERT_TRUE(wait_all_loaded());
    EXPECT_EQ(pack_lookup(6, 2, 2), entry_of(6));
}

TEST_F(Pack, WatchPicksUpAddedFilesOnASceneChange) {
    write_png(dir.path() / key_name(1, "png"), 2, 2);
    scan();
    ASSERT_EQ(g_pj_n, 1);

    write_png(dir.path() / key_name(2, "png"), 4, 4);
    write_qvtx(dir / "000000000000000A.qvtx", PSP_QVTX_BC7, 4, 4, bc7_of(4, 4));
    // A compressed file wins over a PNG within one scan, but here the PNG is already loaded and
    // must stay.
    write_qvtx(dir.path() / key_name(1, "qvtx"), PSP_QVTX_BC7, 4, 4, bc7_of(4, 4)); // key already known
    fs::create_directory(dir.path() / key_name(3, "png"));
    std::ofstream(dir / ".added") << "x";
    testing::internal::CaptureStderr();
    pack_watch_check(); // the first draw counts as a change of scene
    // Waits before the capture is collected, so that the loaders have finished and their entries
    // can be read.
    ASSERT_TRUE(wait_all_loaded());
    log = testing::internal::GetCapturedStderr();
    // Only keys 2 and 0xA count as new: key 1 is known already and key 3 is a folder.
    EXPECT_EQ(count_of(log, "tex pack: +2 new files\n"), 1) << log;
    // Files found later go into a list of their own, separate from the jobs of the first scan.
    ASSERT_EQ(g_pa_n, 2);
    EXPECT_EQ(pack_lookup(2, 4, 4), entry_of(2));
    ASSERT_NE(entry_of(0xA), nullptr);
    EXPECT_EQ(entry_of(0xA)->format, PACK_FMT_BC7);
    EXPECT_EQ(entry_of(1)->format, PACK_FMT_RGBA8);

    // Same scene: the folder is not looked at again.
    write_png(dir.path() / key_name(4, "png"), 2, 2);
    // The marker file changes again as well, so the unchanged scene is the only thing holding back
    // a second look.
    std::ofstream(dir / ".added") << "xy";
    pack_watch_check();
    EXPECT_EQ(g_pa_n, 2);
}

TEST_F(Pack, WatchStartsLoadingInAPackThatWasEmpty) {
    scan();
    // An empty pack folder is not worth a message, even with logging on.
    EXPECT_EQ(log.find("tex pack"), std::string::npos) << log;
    for (uint64_t k = 1; k <= 3; ++k) write_png(dir.path() / key_name(k, "png"), 2, 2);
    std::ofstream(dir / ".added") << "x";
    testing::internal::CaptureStderr();
    // The first scan had nothing to load, so this call has to get loading under way as well as
    // find the files.
    pack_watch_check();
    ASSERT_TRUE(wait_all_loaded());
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(log, "tex pack: +3 new files\n"), 1) << log;
    for (uint64_t k = 1; k <= 3; ++k) EXPECT_NE(entry_of(k), nullptr) << k;
    double seconds = -1;
    const size_t at = log.find("tex pack: ready after ");
    ASSERT_NE(at, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "tex pack: ready after %lf s", &seconds), 1);
    EXPECT_LT(seconds, 60.0) << "timed from the first addition";
    EXPECT_NE(log.find(" threads: 3 textures"), std::string::npos) << log;
}

TEST_F(Pack, CompressedFilesTheGpuCannotSampleAreSkipped) {
    // Overrides what SetUp() set, before the scan decides which formats it can use.
    g_gpu_bc7 = 0;
    g_gpu_astc = 0;
    // One loader works in key order, so the BC7 file comes first and is the one the message names.
    setenv("QUORVANTIL_PACK_THREADS", "1", 1);
    write_qvtx(dir.path() / key_name(1, "qvtx"), PSP_QVTX_BC7, 4, 4, bc7_of(4, 4));
    write_qvtx(dir.path() / key_name(2, "qvtx"), PSP_QVTX_ASTC4X4, 4, 4, std::vector<uint8_t>(16, 1));
    write_png(dir.path() / key_name(3, "png"), 2, 2);
    scan();
    EXPECT_EQ(entry_of(1), nullptr);
    EXPECT_EQ(entry_of(2), nullptr);
    EXPECT_NE(entry_of(3), nullptr);
    EXPECT_EQ(count_of(log, "tex pack: BC7 files are not usable on this GPU, keeping the original textures for "
                            "them (make the pack again for this device)\n"),
              1)
        << log;
    // The ASTC file is turned away as well but adds no second message; it shows only in the count
    // of 2 skipped.
    EXPECT_EQ(count_of(log, "not usable"), 1) << log;
    EXPECT_NE(log.find("1 textures, 0.0 MiB in memory (0 compressed), 2 skipped"), std::string::npos) << log;
}

} // namespace
