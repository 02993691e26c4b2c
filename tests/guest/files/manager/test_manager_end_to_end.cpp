// The whole file manager over the runtime's real firmware file services on
// a temporary data folder: files opened by name, the per-frame step run
// until they are ready, and their data read back. A plain file, a file
// packed as a zlib stream (unpacked by the file cache's decoder), and an
// archive kept open whose member is read through the archive's descriptor.
// Only the heap and the message dialog are stand-ins, and the decoder's
// module tables are planted with the standard format's values.
#include "guest/files/cache/inflate_fixture.h"
#include "host_files.h"
#include "manager_kit.h"
#include "temp_dir.h"

#include "runtime/hle.h"
#include "runtime/hle/game_table.h"
#include "runtime/hle/io.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace files_kit;
namespace fs = std::filesystem;

std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[(size_t)i] = (char)(v >> (8 * i));
    return s;
}

std::string zlib_packed(const std::string& text) {
    uLongf n = compressBound((uLong)text.size());
    std::string z(n, '\0');
    EXPECT_EQ(compress2((Bytef*)z.data(), &n, (const Bytef*)text.data(), (uLong)text.size(), 9), Z_OK);
    z.resize(n);
    return std::string("ZC\x01\x94", 4) + le32((uint32_t)text.size()) + z;
}

struct FilesEndToEnd : ::testing::Test {
    TempDir dir{"rivo2_files_e2e"};

    void SetUp() override {
        files_kit::setup(false);
        psp_hle_init();
        psp_io_init();
        psp_io_register();
        rivo2_hle_register(); // the game's own table: the kernel memory copy among them
        inflate_fixture::plant_tables(); // the decoder's module tables
        fs::create_directories(dir / "disc/data");
        fs::create_directories(dir / "ms");
        ASSERT_EQ(psp_io_set_root(dir.path().c_str()), 0);
    }

    // Steps until every handle is ready; the number of steps it took.
    int run_until_ready(const std::vector<uint32_t>& handles) {
        for (int frame = 1; frame <= 50; ++frame) {
            step();
            bool all = true;
            for (uint32_t h : handles) all = all && kit::call(0x130BC, {FM, h}) == 1;
            if (all) return frame;
        }
        return -1;
    }
};

TEST_F(FilesEndToEnd, PlainAndPackedFilesAndAnArchiveMemberArriveInMemory) {
    std::string plain = "plain text on the disc\n";
    std::string big;
    for (int i = 0; i < 2000; ++i) big += "line " + std::to_string(i) + " of a packed file\n";
    write_file(dir / "disc/data/plain.txt", plain);
    write_file(dir / "disc/data/packed.bin", zlib_packed(big));
    const std::string member = "a member read through the archive";
    const std::string archive = std::string("AC\x01\x00", 4) + le32(20) + le32(name_hash("inner.txt")) + le32(20) +
                                le32((uint32_t)member.size()) + member;
    write_file(dir / "disc/data/pack.arc", archive);

    const uint32_t hp = kit::call(0x12964, {FM, str("data/plain.txt"), 0xFFFF});
    const uint32_t hz = kit::call(0x12AE4, {FM, str("data/packed.bin"), 0xFFFF}); // in place
    const uint32_t ha = kit::call(0x12924, {FM, str("data/pack.arc"), 0xFFFF});
    EXPECT_EQ(hp, name_hash("data/plain.txt"));
    EXPECT_GT(run_until_ready({hp, hz, ha}), 0);

    EXPECT_EQ(kit::call(0x13184, {FM, hp}), plain.size());
    EXPECT_EQ(kit::str(kit::call(0x13228, {FM, hp})), plain);
    EXPECT_EQ(kit::call(0x131A4, {FM, hp}), 0u);
    EXPECT_EQ(kit::call(0x13184, {FM, hz}), big.size());
    EXPECT_EQ(kit::str(kit::call(0x13228, {FM, hz}), big.size() + 1), big);
    EXPECT_EQ(kit::call(0x132D4, {FM, ha, 0}), name_hash("inner.txt"));

    const uint32_t hm = kit::call(0x12984, {FM, str("inner.txt"), ha, 0xFFFF});
    EXPECT_GT(run_until_ready({hm}), 0);
    EXPECT_EQ(kit::str(kit::call(0x13228, {FM, hm}), member.size() + 1), member);

    // The plain load closed its file after the read; the archive keeps its
    // own open for the members until it is closed, and closing it closes
    // the member too.
    const uint32_t arc = find(ha);
    const uint32_t fd = at(arc, REQ_FD);
    EXPECT_EQ(psp_io_fd_open(fd), 1);
    kit::call(0x13044, {FM, ha});
    EXPECT_EQ(psp_io_fd_open(fd), 0);
    EXPECT_EQ(kit::call(0x13274, {FM, hm}), 0u);
    kit::call(0x13044, {FM, hp});
    kit::call(0x13044, {FM, hz});
    EXPECT_EQ(request_count(), 0u);
    EXPECT_EQ(live_blocks(), 0u);
}

TEST_F(FilesEndToEnd, AMissingFileStaysLoadingAndTheWaitEndsWhenItAppears) {
    const uint32_t h = kit::call(0x12964, {FM, str("data/late.bin"), 0xFFFF});
    step(3);
    EXPECT_EQ(kit::call(0x130BC, {FM, h}), 0u);
    EXPECT_EQ(kit::call(0x131A4, {FM, h}), 0xFFFFFFFEu); // still loading: a disc file only retries
    EXPECT_EQ(at(find(h), REQ_LAST_ERROR), 0x80010002u);
    write_file(dir / "disc/data/late.bin", "here now");
    EXPECT_EQ(run_until_ready({h}), 1);
    EXPECT_EQ(kit::str(kit::call(0x13228, {FM, h})), "here now");
}

// A packed file whose stream does not decode is read once and ends ready
// with its bytes as read; later frames leave it alone.
TEST_F(FilesEndToEnd, ACorruptPackedFileIsReadOnceAndKeptAsRead) {
    const std::string bad = std::string("ZC\x03\x94", 4) + le32(64) + std::string("\x07\0\0\0", 4);
    write_file(dir / "disc/data/bad.bin", bad);
    const uint64_t opens = psp_hle_calls_named("sceIoOpen");
    const uint32_t h = kit::call(0x12964, {FM, str("data/bad.bin"), 0xFFFF});
    EXPECT_GT(run_until_ready({h}), 0);
    step(5);
    EXPECT_EQ(kit::call(0x130BC, {FM, h}), 1u);
    EXPECT_EQ(psp_hle_calls_named("sceIoOpen") - opens, 1u);
    EXPECT_EQ(kit::call(0x13184, {FM, h}), bad.size());
    EXPECT_EQ(kit::bytes(kit::call(0x13228, {FM, h}), bad.size()), std::vector<uint8_t>(bad.begin(), bad.end()));
    EXPECT_EQ(kit::call(0x131A4, {FM, h}), 0u);
}

// Loads closed before their read has ended give their descriptors back: far
// more of them than the firmware has descriptors each open and close again.
// A floor at the first descriptor number lets every open pass and makes the
// read of a shorter file count as failed, which leaves the request waiting
// for its restart with its file open.
TEST_F(FilesEndToEnd, LoadsClosedBeforeTheirReadEndsReleaseTheirDescriptors) {
    write_file(dir / "disc/data/retry.bin", "ab");
    kit::plant32(FILES_ASYNC_RESULT_FLOOR, {PSP_IO_FIRST_FD, 0});
    for (uint32_t i = 0; i < 2 * PSP_IO_FILES; ++i) {
        SCOPED_TRACE(i);
        const uint32_t h = kit::call(0x12964, {FM, str("data/retry.bin"), 0xFFFF});
        step();
        const uint32_t r = find(h);
        ASSERT_EQ(at(r, REQ_STATE), 6u);
        const uint32_t fd = at(r, REQ_FD);
        ASSERT_EQ(psp_io_fd_open(fd), 1);
        kit::call(0x13044, {FM, h});
        EXPECT_EQ(psp_io_fd_open(fd), 0);
    }
    EXPECT_EQ(request_count(), 0u);
    EXPECT_EQ(live_blocks(), 0u);
}

} // namespace
