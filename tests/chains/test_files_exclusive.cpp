// A numbered archive that is stored packed, acquired by list source 0 for
// the current step and marked for the file manager's exclusive slot: the
// file manager finds the packed header in its header pass, reloads the file
// as one plain load and unpacks it, the archive's bytes arrive, and the
// source's three pictures come out of them into the file cache.
#include "chains/chain_kit.h"
#include "chains/menu_screen0.h"
#include "chains/menu_screen0_groups.h"
#include "chains/menu_screen1.h"
#include "chains/screens.h"
#include "chains/start_up.h"

#include "game_files.h"
#include "host_files.h"
#include "runtime/guest.h"
#include "runtime/hle/display.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using game_files::Bytes;

constexpr uint32_t kSaveBlock = 0x00133C70, kSaveSize = 343864;
constexpr const char* kSaveFile = "ms/PSP/SAVEDATA/QKTZ04183/RIV2DAT";
// The saved selection's step key (save block +0x688), the current step's
// key while the mode globals 49, 50 and 53 read 0, 3 and 1.
constexpr uint32_t kSavedStepKey = kSaveBlock + 0x688;

// The record set's one archive: number 5, whose record is the step's (key
// 100, from the first key that has a shared archive, 87, on).
constexpr chain::RecordSetEntry kShared = {5, 100, 1, 1};

// Script opcodes: a UI layer manager (layers, elements), a menu page, list
// source 0's creation on the page and the wait for its files, the end.
constexpr uint16_t kNewManager = 57, kNewPage = 88, kCreateSource0 = 117, kWaitSource0 = 118, kReturn = 9;
// The global the script sets once source 0's files are there.
constexpr uint8_t kLoadedGlobal = 201;
constexpr uint32_t kLoadedWord = 0x00187680 + 4 * kLoadedGlobal;

// Once the gate opens: the mode whose current step is the saved selection,
// then list source 0 on the runner's page and the wait for its files; it
// waits at the gate for good.
Bytes source0_script() {
    chain::Script s;
    s.op(kNewManager, {4, 64}).op(kNewPage).wait_for_global(chain::kGateGlobal, 1);
    s.set_global(49, 0).set_global(50, 3).set_global(53, 1).op(kCreateSource0).op(kWaitSource0);
    s.set_global(kLoadedGlobal, 1).wait_for_global(chain::kGateGlobal, 2).op(kReturn);
    return s.bytes();
}

// The source's three pictures, members of the shared archive, each of a
// size of its own. In this mode the step's record names them: its words
// +32 and +36 (of the record whose column 0x13, +76, holds the step's
// resource key, its own +76) and +64.
struct Picture {
    const char* name;
    uint16_t width, height;
};
constexpr Picture kPictures[3] = {{"shared_a.pic", 8, 4}, {"shared_b.pic", 16, 8}, {"shared_c.pic", 4, 16}};
constexpr uint32_t kResourceKey = 600;

Bytes picture_file(const Picture& p) {
    game_files::BlockSpec image;
    image.width = p.width;
    image.height = p.height;
    image.level_bytes = (uint32_t)p.width * p.height * 4;
    return game_files::chunked_file(game_files::root({game_files::picture({game_files::image(image)})}));
}

Bytes shared_archive() {
    std::vector<game_files::Member> pictures;
    for (const Picture& p : kPictures) pictures.push_back({p.name, game_files::stored(picture_file(p))});
    return chain::record_set_archive(kShared,
                                     {{76, kResourceKey},
                                      {32, game_files::name_hash(kPictures[0].name)},
                                      {36, game_files::name_hash(kPictures[1].name)},
                                      {64, game_files::name_hash(kPictures[2].name)}},
                                     pictures);
}

// A FileCacheEntry of the file cache (0x128570, 24-byte entries, the count
// at +0x8100): +0 the hash, +8 the archive's key, +12 and +16 the image's
// width and height.
struct CacheEntry {
    uint32_t archive, width, height;
    bool operator==(const CacheEntry&) const = default;
};
void PrintTo(const CacheEntry& e, std::ostream* os) {
    *os << "{archive 0x" << std::hex << e.archive << std::dec << ", " << e.width << " x " << e.height << "}";
}
CacheEntry cache_entry(uint32_t hash) {
    const int32_t n = (int32_t)psp_read32(0x00128570 + 0x8100);
    for (int32_t i = 0; i < n && i < 1376; ++i) {
        const uint32_t e = 0x00128570 + 24 * (uint32_t)i;
        if (psp_read32(e) == hash) return {psp_read32(e + 8), psp_read32(e + 12), psp_read32(e + 16)};
    }
    return {};
}

// A FileRequest of the file manager's list (from 0x128518): +0 the next,
// +8 the name hash, +24 the data, +36 exclusive, +44 the size, +56 the
// status, +60 the IO state, +68 the kind.
struct Request {
    uint32_t at, data, exclusive, size, status, state, kind;
};
Request request(uint32_t hash) {
    for (uint32_t r = psp_read32(0x00128518), n = 0; r != 0 && n < 256; r = psp_read32(r), ++n)
        if (psp_read32(r + 8) == hash)
            return {r, psp_read32(r + 24), psp_read32(r + 36), psp_read32(r + 44), psp_read32(r + 56),
                    psp_read32(r + 60), psp_read32(r + 68)};
    return {};
}
// The file manager's exclusive slot (+76).
uint32_t exclusive_owner() { return psp_read32(0x00128518 + 76); }

Bytes guest_bytes(uint32_t at, size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = (uint8_t)psp_read8(at + (uint32_t)i);
    return b;
}

TEST(FilesExclusive, APackedArchiveMarkedExclusiveIsReloadedWholeAndItsPicturesComeOutOfIt) {
    chain::ChainHost host;
    chain::StartUpFiles files;
    files.first = source0_script();
    chain::plant_start_up(host, files);
    // Source 0's two files, archives inside the hub's shared file.
    chain::page_list_source_files(host);
    chain::list_source4_file(host);
    // The record set: its names, and its one archive stored packed, which
    // the start-up's record-set load reads too.
    chain::record_set_names(host.module());
    const std::string name = chain::record_set_archive_name(kShared.archive);
    const Bytes archive = shared_archive();
    host.disc().put(name, game_files::stored(archive));

    // A first start makes the save; the chain then writes the saved
    // selection into it, the step of key 100 (no game code that the chains
    // run stores one).
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(host.run_until(900, [] { return chain::in_scene(7); }));
        host.expect_no_faults();
    });
    std::string block = read_file(host.data() / kSaveFile).value_or("");
    ASSERT_EQ(block.size(), kSaveSize);
    for (int k = 0; k < 4; ++k) block[kSavedStepKey - kSaveBlock + k] = (char)(kShared.id >> (8 * k));
    write_file(host.data() / kSaveFile, block);

    const uint32_t hash = game_files::name_hash(name);
    host.in_child([&] {
        host.start();
        ASSERT_TRUE(chain::run_to_menu_page(host, 900));
        EXPECT_EQ(request(hash).at, 0u) << "the record-set load closed the archive";
        // The gate word lets the script go on: no game code writes it.
        psp_write32(chain::kGateWord, 1);
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 120, [hash] { return request(hash).status == 1; }))
            << "the archive, state " << request(hash).state << ", kind " << request(hash).kind;
        const Request r = request(hash);
        EXPECT_EQ(r.exclusive, 1u);
        EXPECT_EQ(exclusive_owner(), r.at) << "the slot stays taken until the archive is closed";
        EXPECT_EQ(r.kind, 0u) << "reloaded as a plain load";
        EXPECT_EQ(r.state, 13u);
        ASSERT_EQ(r.size, archive.size());
        EXPECT_EQ(guest_bytes(r.data, r.size), archive) << "the data is the archive without its packed header";
        // Source 0 takes its three pictures from the archive's bytes: their
        // images' sizes are the ones planted.
        ASSERT_TRUE(host.run_until(psp_display_vblanks() + 120, [] { return psp_read32(kLoadedWord) == 1; }));
        for (const Picture& p : kPictures)
            EXPECT_EQ(cache_entry(game_files::name_hash(p.name)), (CacheEntry{hash, p.width, p.height})) << p.name;
        host.expect_no_faults();
    });
}

} // namespace
