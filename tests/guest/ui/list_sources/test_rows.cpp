// The row pictures: the picture key of a row's record and the row show.
#include "list_sources_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/ui/layers/exports.h"

using namespace lsk;

namespace {

// Row tests on a hand-made source. Only the fields a test plants are set, so a row show meets no
// element, archive or picture words from a real creation.
struct Rows : ListSourcesTest {
    uint32_t src = 0;
    // Puts a zeroed block of 0x290 bytes at kHeap + 0x1000 and hangs it into the given page slot.
    // A zero key or archive word counts as none, so a row starts empty.
    void make(uint32_t slot) {
        src = kHeap + 0x1000;
        kit::fill(src, 0x290, 0);
        psp_write32(kPage + slot, src);
    }
};

// The id being loaded for the row chooses both the table column and the word. Ids up to 4000 use
// column 0x13 and ids from 4001 use 0x14, compared unsigned, which is why 0x80000000 lands in
// 0x14. Source 4 has one column, 1, for both ids tried here.
TEST_F(Rows, KeyLookupSelectsByTheLoadingIdsRange) {
    struct Case { uint32_t slot, fn, k, id, column, word; };
    const Case cases[] = {
        {ui_windows::menu_page::SOURCE2, 0x45698, 0, 4000, 0x13, 68},
        {ui_windows::menu_page::SOURCE2, 0x45698, 0, 4001, 0x14, 72},
        {ui_windows::menu_page::SOURCE2, 0x45698, 0, 0x80000000u, 0x14, 72},
        {ui_windows::menu_page::SOURCE3, 0x45708, 0, 4000, 0x13, 24},
        {ui_windows::menu_page::SOURCE3, 0x45708, 0, 4001, 0x14, 28},
        {ui_windows::menu_page::SOURCE1, 0x4560C, 0, 4000, 0x13, 32},
        {ui_windows::menu_page::SOURCE1, 0x4560C, 1, 4000, 0x13, 36},
        {ui_windows::menu_page::SOURCE1, 0x4560C, 1, 4001, 0x14, 44},
        {ui_windows::menu_page::SOURCE1, 0x4560C, 0, 4001, 0x14, 40},
        {ui_windows::menu_page::SOURCE4, 0x45778, 0, 4000, 1, 64},
        {ui_windows::menu_page::SOURCE4, 0x45778, 0, 9, 1, 64},
    };
    for (const Case& c : cases) {
        // SetUp runs again for each case so that records and call counts of the case before do not
        // leak in.
        SetUp();
        make(c.slot);
        psp_write32(src + LS_LOADING + 8, c.id);
        // Each word holds its own offset, so the returned key tells directly which word was read:
        // 36 means the word at offset 36.
        std::initializer_list<std::pair<uint32_t, uint32_t>> words = {
            {24, 24}, {28, 28}, {32, 32}, {36, 36}, {40, 40}, {44, 44}, {64, 64}, {68, 68}, {72, 72}};
        record(c.column, c.id, words);
        // Row 2 reads its id at LS_LOADING + 8. The last argument is the picture of the pair and
        // matters for source 1: id 4001 gives word 40 for picture 0 and word 44 for picture 1.
        EXPECT_EQ(kit::call(c.fn, {kPage, 2, c.k}), c.word) << std::hex << c.fn << " " << c.id;
        EXPECT_EQ(count(data_tables::QUERY_RECORD), 0u);
    }
    // Without a table to select from the row has no picture.
    SetUp();
    make(ui_windows::menu_page::SOURCE2);
    EXPECT_EQ(kit::call(0x45698, {kPage, 0}), 0u);
}

// With STOP_LOADING set, the show must not touch the picture on screen: the old key 0x55 stays,
// and only the archive word of row 3 is released and zeroed.
TEST_F(Rows, SuspendedShowOnlyGivesUpTheRowsArchive) {
    make(ui_windows::menu_page::SOURCE2);
    psp_write32(kPage + ui_windows::menu_page::STOP_LOADING, 1);
    kit::plant32(src + LS_ARCHIVE + 12, {0xC3});
    kit::plant32(src + 504 + 12, {0x55});
    const std::vector<uint8_t> before = kit::bytes(src, 0x290);
    kit::call(0x45060, {kPage, 3});
    EXPECT_EQ(kit::call_log(), (std::vector<uint32_t>{data_tables::RELEASE_ARCHIVE}));
    EXPECT_EQ(arg(data_tables::RELEASE_ARCHIVE, 1), (std::vector<uint32_t>{0xC3}));
    std::vector<uint8_t> after = kit::bytes(src, 0x290);
    EXPECT_EQ(rd(src + LS_ARCHIVE + 12), 0u);
    // Copies the four archive bytes back from the snapshot, so the comparison proves that nothing
    // else in the block changed.
    for (uint32_t b = 0; b < 4; ++b) after[LS_ARCHIVE + 12 + b] = before[LS_ARCHIVE + 12 + b];
    EXPECT_EQ(after, before);
    kit::call_log().clear();
    // The archive word is 0 by now, so a second show has nothing to release and makes no call.
    kit::call(0x45060, {kPage, 3});
    EXPECT_TRUE(kit::call_log().empty());
}

// The old picture is released only if there is a key and it is no longer loading. The archive goes
// early only if there is an old key and the row's loaded flag is set; a picture still loading does
// not hold that back.
TEST_F(Rows, ShowReleasesTheOldPictureAndLoadsTheNewOneFromTheRowsArchive) {
    struct Case { uint32_t old_key, loaded; bool old_pending; uint32_t in_use; size_t drops; };
    for (Case c : {Case{0x55, 1, false, 0, 1}, Case{0x55, 0, false, 0xC3, 1}, Case{0x55, 1, true, 0, 0},
                   Case{0, 1, false, 0xC3, 0}}) {
        SetUp();
        make(ui_windows::menu_page::SOURCE3);
        psp_write32(src + LS_LOADING + 12, 7);
        record(0x13, 7, {{24, 0x7070}});
        kit::plant32(src + LS_ARCHIVE + 12, {0xC3});
        kit::plant32(src + LS_LOADED + 12, {c.loaded});
        kit::plant32(src + 444 + 12, {c.old_key});
        if (c.old_pending) pending(0x55, 0);
        kit::call(0x45254, {kPage, 3});
        EXPECT_EQ(count(files_cache::RELEASE), c.drops);
        // Word 404 + 4 * row is the row's copy of the archive, taken after the release step: 0 if
        // that step gave the archive up, else 0xC3.
        EXPECT_EQ(rd(src + 404 + 12), c.in_use) << c.old_key << c.loaded;
        EXPECT_EQ(rd(src + 444 + 12), 0x7070u);
        EXPECT_EQ(rd(src + LS_LOADED + 12), 1u);
        ASSERT_EQ(count(ui_layers::SET_OBJECT_ROW_PICTURES), 1u);
        const auto& d = calls(ui_layers::SET_OBJECT_ROW_PICTURES)[0].args;
        EXPECT_EQ((std::array<uint32_t, 6>{d[0], d[1], d[2], d[3], d[4], d[5]}),
                  (std::array<uint32_t, 6>{kMgr, 1, src + 420 + 12, src + 436 + 6, src + 444 + 12, src + 404 + 12}));
        // The archive is given up once, in the release or through the copy.
        const std::vector<uint32_t> gave = arg(data_tables::RELEASE_ARCHIVE, 1);
        EXPECT_EQ(gave.front(), 0xC3u);
        // After an early release the later one through the copy still runs, with 0, which makes
        // two calls. Otherwise the copy carries 0xC3 and there is one.
        EXPECT_EQ(gave.size(), c.in_use == 0 ? 2u : 1u);
        EXPECT_EQ(rd(src + LS_ARCHIVE + 12), c.in_use);
    }
}

// Source 1 keeps 16 bytes per row from offset 404: the element to focus, two halfwords, then the
// keys of pictures A and B. Row 1 therefore starts at 404 + 16.
TEST_F(Rows, PairedShowReleasesTheArchiveOnlyWhenPictureBWasShown) {
    make(ui_windows::menu_page::SOURCE1);
    record(0x14, 5000, {{40, 0xA0A1A2A3}, {44, 0xB0B1B2B3}}); // keys are name hashes
    psp_write32(src + LS_LOADING + 4, 5000);
    // Picture B is 0 here, so only A (0x81) is released and the archive is kept for the release
    // after the show.
    kit::plant32(src + 404 + 16, {0x0E1E, 0x00050004, 0x81, 0});
    kit::plant32(src + LS_LOADED + 4, {1});
    kit::plant32(src + LS_ARCHIVE + 4, {0xC1});
    kit::call(0x44DC8, {kPage, 1});
    EXPECT_EQ(arg(files_cache::RELEASE, 1), (std::vector<uint32_t>{0x81}));
    EXPECT_EQ(rd(src + 404 + 16 + 8), 0xA0A1A2A3u);
    EXPECT_EQ(rd(src + 404 + 16 + 12), 0xB0B1B2B3u);
    EXPECT_EQ(arg(ui_layers::FOCUS, 1), (std::vector<uint32_t>{0x0E1E}));
    const auto& d = calls(ui_layers::SET_ROW_PICTURES).at(0).args;
    EXPECT_EQ((std::array<uint32_t, 5>{d[0], d[1], d[2], d[3], d[4]}),
              (std::array<uint32_t, 5>{kMgr, 2, src + 404 + 20, src + 404 + 24, 0xC1}));
    EXPECT_EQ(arg(data_tables::RELEASE_ARCHIVE, 1), (std::vector<uint32_t>{0xC1}));
    EXPECT_EQ(rd(src + LS_ARCHIVE + 4), 0xC1u);
    // With picture B shown, the archive goes in the release step.
    kit::call_log().clear();
    // The first call left both keys set, so this one releases 0xC1 early and clears the word; the
    // last release then gets 0. The argument list still holds the first call, as clearing the call
    // log does not empty it.
    kit::call(0x44DC8, {kPage, 1});
    EXPECT_EQ(arg(data_tables::RELEASE_ARCHIVE, 1), (std::vector<uint32_t>{0xC1, 0xC1, 0}));
    EXPECT_EQ(rd(src + LS_ARCHIVE + 4), 0u);
}

} // namespace
