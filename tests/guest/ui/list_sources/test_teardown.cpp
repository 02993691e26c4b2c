// The releases of the six list sources.
#include "list_sources_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/system/exports.h"

using namespace lsk;

namespace {

// Checks that each source's release gives back what the source holds and then empties the page's
// slot. The tests create sources or plant handles directly in memory, call a release and compare
// the recorded calls, whose order matters: pictures and shared files go first, the picture file is
// closed next and the heap block is freed last. Source 0 has no block of its own; its state lies
// in the page itself. kReleases runs source 0, then source 5, then sources 1 to 4.
struct Teardown : ListSourcesTest {
    static constexpr uint32_t kReleases[6] = {0x40968, 0x40A60, 0x40BDC, 0x40CEC, 0x40DD8, 0x40EC4};
    void release_all() {
        for (uint32_t f : kReleases) kit::call(f, {kPage});
    }
};

TEST_F(Teardown, APageWithoutSourcesCallsNothingAndASecondReleaseDoesNothing) {
    release_all();
    EXPECT_TRUE(kit::call_log().empty());
    step_value = 87;
    kit::call(0x41A80, {kPage});
    for (uint32_t f : {0x41D3C, 0x42320, 0x428C4, 0x42E60}) kit::call(f, {kPage});
    kit::call(0x43530, {kPage, 1, 2, 0, 0, 0, 0});
    kit::call_log().clear();
    psp_cpu.gpr[PSP_RA] = 0;
    const kit::Preserved regs = kit::preserved();
    release_all();
    EXPECT_TRUE(kit::preserved() == regs);
    // Five deletions for six sources: source 0 lives inside the page, so there is no block of its
    // own to free.
    EXPECT_EQ(count(sys::HEAP_DELETE), 5u);
    for (uint32_t off : {ui_windows::menu_page::SOURCES, ui_windows::menu_page::S0_PICTURES_HELD,
                         ui_windows::menu_page::SOURCE5, ui_windows::menu_page::SOURCE1, ui_windows::menu_page::SOURCE2,
                         ui_windows::menu_page::SOURCE3, ui_windows::menu_page::SOURCE4}) {
        EXPECT_EQ(rd(kPage + off), 0u) << std::hex << off;
    }
    kit::call_log().clear();
    // Cleared slots are what make a repeated release harmless; a slot left set would lead to a
    // second deletion of the same block.
    release_all();
    EXPECT_TRUE(kit::call_log().empty());
}

TEST_F(Teardown, Source0ExchangesBackOnlyPartneredPicturesAndDropsAllThree) {
    for (uint32_t h : {0x91u, 0x92u, 0x93u, 0x22u}) cached(h);
    // The first two words mark open requests and held pictures. The request handles 0xA and 0xB
    // follow, and later come three pictures and their three exchange partners. Only the middle
    // picture, 0x92, has a partner, 0x22.
    kit::plant32(kPage + ui_windows::menu_page::SOURCES, {1, 1, 0xA, 0xB, 0x5D, 0x91, 0x92, 0x93, 0, 0x22, 0});
    struct Case { uint32_t step; size_t shared; };
    // The step decides whether the shared archive is given back: at 86 it is not released, at 87
    // it is released once.
    for (Case c : {Case{86, 0}, Case{87, 1}}) {
        kit::call_log().clear();
        for (kit::Fake& f : kit::fakes()) f.calls.clear();
        step_value = c.step;
        // Setting the two marks again is enough for another round, because the release clears the
        // marks but leaves the handles and pictures in place.
        kit::plant32(kPage + ui_windows::menu_page::SOURCES, {1, 1});
        kit::call(0x40968, {kPage});
        EXPECT_EQ(pairs(files_cache::EXCHANGE), (std::vector<std::pair<uint32_t, uint32_t>>{{0x92, 0x22}}));
        EXPECT_EQ(arg(files_cache::RELEASE, 1), (std::vector<uint32_t>{0x91, 0x92, 0x93}));
        EXPECT_EQ(arg(files_manager::CLOSE, 1), (std::vector<uint32_t>{0xA, 0xB}));
        EXPECT_EQ(count(data_tables::RELEASE_ARCHIVE), c.shared) << c.step;
        EXPECT_EQ(rd(kPage + ui_windows::menu_page::SOURCES) + rd(kPage + ui_windows::menu_page::S0_PICTURES_HELD), 0u);
    }
    // The halves are independent: held pictures without open requests.
    kit::plant32(kPage + ui_windows::menu_page::SOURCES, {0, 1});
    kit::call_log().clear();
    kit::call(0x40968, {kPage});
    EXPECT_EQ(kit::call_log(),
              (std::vector<uint32_t>{files_cache::EXCHANGE, files_cache::RELEASE, files_cache::RELEASE, files_cache::RELEASE}));
}

TEST_F(Teardown, Source5ExchangesEachDistinctPictureOnceAndDropsEveryPosition) {
    kit::call(0x43530, {kPage, 1, 2, 0xD1, 0xD2, 0xD3, 0xD4});
    const uint32_t s = rd(kPage + ui_windows::menu_page::SOURCE5);
    for (uint32_t h : {0xAu, 0xBu, 0xD1u, 0xD2u, 0xD3u, 0xD4u}) cached(h);
    // Picture 0xA fills positions 0, 1 and 3. It is exchanged once, with the hash of its first
    // position, 0xD1, while 0xB at position 2 goes with 0xD3. The drops are not merged: each
    // position took its own hold on the picture, so four are given back.
    kit::plant32(s + S5_PICTURES, {0xA, 0xA, 0xB, 0xA});
    const uint32_t bundle = rd(s + S5_BUNDLE), files = rd(s + S5_FILES);
    kit::call_log().clear();
    kit::call(0x40A60, {kPage});
    EXPECT_EQ(pairs(files_cache::EXCHANGE), (std::vector<std::pair<uint32_t, uint32_t>>{{0xA, 0xD1}, {0xB, 0xD3}}));
    EXPECT_EQ(arg(files_cache::RELEASE, 1), (std::vector<uint32_t>{0xA, 0xA, 0xB, 0xA}));
    EXPECT_EQ(arg(files_manager::CLOSE, 1), (std::vector<uint32_t>{files, bundle}));
    EXPECT_EQ(kit::call_log().back(), sys::HEAP_DELETE);
    EXPECT_EQ(arg(sys::HEAP_DELETE, 1), (std::vector<uint32_t>{s}));
    EXPECT_EQ(rd(kPage + ui_windows::menu_page::SOURCE5), 0u);
    EXPECT_EQ(count(data_tables::RELEASE_PLAY_FILES), 1u);

    // A picture whose load failed is not in the cache: its exchange is
    // skipped, the others still run and every position is dropped.
    kit::call(0x43530, {kPage, 1, 2, 0xD1, 0xD2, 0xD3, 0xD4});
    // 0xE at position 1 was never marked as cached. Its exchange with 0xD2 is counted by the guard
    // and passed over, but its hold is still dropped.
    kit::plant32(rd(kPage + ui_windows::menu_page::SOURCE5) + S5_PICTURES, {0xA, 0xE, 0xB, 0xA});
    for (kit::Fake& f : kit::fakes()) f.calls.clear();
    kit::call(0x40A60, {kPage});
    EXPECT_EQ(pairs(files_cache::EXCHANGE), (std::vector<std::pair<uint32_t, uint32_t>>{{0xA, 0xD1}, {0xB, 0xD3}}));
    EXPECT_EQ(count(files_cache::RELEASE), 4u);
    EXPECT_EQ(ls_guard_count(LS_GUARD_EXCHANGE), 1u);

    // Without a second request: no exchange and no drop.
    kit::call(0x43530, {kPage, 1, 2, 0xD1, 0xD2, 0xD3, 0xD4});
    // Creation leaves the picture words as the heap delivered them, so they mean nothing here. The
    // zero request word is what keeps the release from treating them as pictures.
    psp_write32(rd(kPage + ui_windows::menu_page::SOURCE5) + S5_FILES, 0);
    kit::call_log().clear();
    kit::call(0x40A60, {kPage});
    EXPECT_EQ(kit::call_log(),
              (std::vector<uint32_t>{data_tables::RELEASE_PLAY_FILES, files_manager::CLOSE, sys::HEAP_DELETE}));
}

TEST_F(Teardown, SourceReleasesDropHeldPicturesAndSharedFilesThenFree) {
    kit::call(0x42320, {kPage});
    const uint32_t s = rd(kPage + ui_windows::menu_page::SOURCE2);
    // Pictures are held at entries 0 and 9, and a shared file at entry 5 without a picture. The
    // release goes through the entries once in order, so the file's release falls between the two
    // pictures.
    psp_write32(s + 0x1F8, 0x70);
    psp_write32(s + 0x1F8 + 36, 0x79);
    psp_write32(s + LS_LOADED + 20, 1);
    psp_write32(s + LS_ARCHIVE + 20, 0xC5);
    const uint32_t file = rd(s + LS_FILE);
    kit::call_log().clear();
    kit::call(0x40CEC, {kPage});
    EXPECT_EQ(kit::call_log(),
              (std::vector<uint32_t>{files_cache::RELEASE, data_tables::RELEASE_ARCHIVE, files_cache::RELEASE, files_manager::CLOSE, sys::HEAP_DELETE}));
    EXPECT_EQ(arg(files_cache::RELEASE, 1), (std::vector<uint32_t>{0x70, 0x79}));
    EXPECT_EQ(arg(data_tables::RELEASE_ARCHIVE, 1), (std::vector<uint32_t>{0xC5}));
    EXPECT_EQ(arg(files_manager::CLOSE, 1), (std::vector<uint32_t>{file}));
    // The handle is cleared after closing. The block has been handed back by now, but its memory
    // can still be read in this test.
    EXPECT_EQ(rd(s + LS_FILE), 0u);
    EXPECT_EQ(rd(kPage + ui_windows::menu_page::SOURCE2), 0u);

    // Source 1 drops both pictures of each entry; a closed file is not closed again.
    kit::call(0x41D3C, {kPage});
    const uint32_t s1 = rd(kPage + ui_windows::menu_page::SOURCE1);
    // Entry 3 starts 48 bytes into the entries, and its two pictures follow at 8 and 12 within it.
    kit::plant32(s1 + 0x194 + 48 + 8, {0x31, 0x32});
    psp_write32(s1 + LS_FILE, 0);
    for (kit::Fake& f : kit::fakes()) f.calls.clear();
    kit::call(0x40BDC, {kPage});
    EXPECT_EQ(arg(files_cache::RELEASE, 1), (std::vector<uint32_t>{0x31, 0x32}));
    EXPECT_EQ(count(files_manager::CLOSE), 0u);
    EXPECT_EQ(count(sys::HEAP_DELETE), 1u);
}

TEST_F(Teardown, TheLoopEntryResumesFromItsRegistersAndLeavesThroughTheEpilogue) {
    // Source 4's loop entered at entry 17 in a release frame laid out by hand.
    kit::call(0x42E60, {kPage});
    const uint32_t s = rd(kPage + ui_windows::menu_page::SOURCE4);
    // Entry 0 also holds a picture, which must survive: a loop that started over instead of
    // resuming would release 0x40 as well.
    psp_write32(s + 0x248, 0x40);
    psp_write32(s + 0x248 + 68, 0x51);
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP] - 0x20;
    // A 0x20-byte frame holding the saved S0 to S4 and then the return address, which the epilogue
    // loads back. The marker values 0x100 to 0x104 show which word ends up in which register.
    kit::plant32(sp, {0x100, 0x101, 0x102, 0x103, 0x104, 0});
    r[PSP_SP] = sp;
    r[PSP_S0] = kPage;
    // S4 is the entry index and S3 the matching byte offset, 17 * 4 = 68. The two have to agree,
    // as the loop carries them separately.
    r[PSP_S4] = 17;
    r[PSP_S3] = 68;
    for (kit::Fake& f : kit::fakes()) f.calls.clear();
    kit::call(0x40F04, {s});
    EXPECT_EQ(arg(files_cache::RELEASE, 1), (std::vector<uint32_t>{0x51}));
    EXPECT_EQ(rd(kPage + ui_windows::menu_page::SOURCE4), 0u);
    // The function leaves by popping a frame it did not set up itself, so the stack pointer ends
    // 0x20 above the one passed in, and S0 and S4 hold the planted markers.
    EXPECT_EQ(r[PSP_SP], sp + 0x20);
    EXPECT_EQ(r[PSP_S0], 0x100u);
    EXPECT_EQ(r[PSP_S4], 0x104u);
}

} // namespace
