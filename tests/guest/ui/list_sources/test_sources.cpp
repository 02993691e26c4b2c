// List sources 1 to 4: creation, status, binding and showing ids.
#include "list_sources_kit.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

using namespace lsk;

namespace {

// Exercises the four heap-allocated list sources through their guest entry points. Creation puts a
// block in the page's slot and requests a picture file, status polls that file, bind stores the
// focused element for an entry, and show turns ids into pictures looked up in data records. Ids in
// a source's deferred range get a placeholder instead, are noted in LS_REQUESTED and start the
// LS_DELAY countdown; a show call that begins while it runs draws nothing. Sources 2 to 4 read
// their ids from kIdList, so ids() has to fill it before show(), whereas source 1 takes one entry
// and one id per call.
struct Sources : ListSourcesTest {
    static constexpr uint32_t kIdList = 0x08E00000;
    uint32_t source(uint32_t slot) { return rd(kPage + slot); }
    void ids(std::initializer_list<uint32_t> v) { kit::plant32(kIdList, v); }
    uint32_t show(uint32_t fn, uint32_t n) { return kit::call(fn, {kPage, kIdList, n}); }
};

TEST_F(Sources, CreateClearsTheBlockAndRequestsThePictureFile) {
    struct Case { uint32_t create, slot, size, name; };
    const Case cases[] = {{0x41D3C, ui_windows::menu_page::SOURCE1, 0x1D4, LS_NAME_A},
                          {0x42320, ui_windows::menu_page::SOURCE2, 0x220, LS_NAME_2},
                          {0x428C4, ui_windows::menu_page::SOURCE3, 0x1CC, LS_NAME_3},
                          {0x42E60, ui_windows::menu_page::SOURCE4, 0x290, LS_NAME_B}};
    for (const Case& c : cases) {
        // A fresh fixture per case restarts the heap, which is why each source is expected at
        // kHeap.
        SetUp();
        kit::call(c.create, {kPage});
        const uint32_t s = source(c.slot);
        ASSERT_EQ(s, kHeap);
        EXPECT_EQ(arg(sys::HEAP_ALLOC, 1), (std::vector<uint32_t>{c.size}));
        EXPECT_EQ(arg(sys::HEAP_ALLOC, 2), (std::vector<uint32_t>{0}));
        EXPECT_EQ(count(sys::HEAP_ENTER_ARENA), 1u);
        // The allocation comes before the page's arena is entered.
        EXPECT_EQ(kit::call_log().front(), sys::HEAP_ALLOC);
        // The block's first half-word keeps the arena id, the same 0x8002 that is passed when the
        // file is opened.
        EXPECT_EQ(rd16(s), 0x8002u);
        EXPECT_EQ(rd(s + LS_STATE), 1u);
        EXPECT_EQ(rd(s + LS_FILE), 0xF0000000u | c.name);
        EXPECT_EQ(arg(files_manager::OPEN_ARCHIVE, 2), (std::vector<uint32_t>{0x8002}));
        // Everything but the unused half-words is cleared.
        std::vector<uint8_t> image = kit::bytes(s, c.size);
        for (uint32_t off : {0x0u, 0x1u, 0x2u, 0x3u, 0x192u, 0x193u}) image[off] = 0; // arena id checked above
        for (uint32_t off = 4; off < 0x10; ++off) image[off] = 0; // state and key checked above
        // The heap hands out blocks filled with 0xA5 bytes, so zeros here can only come from the
        // creation's own clearing.
        EXPECT_EQ(image, std::vector<uint8_t>(c.size, 0)) << std::hex << c.create;
        // Creating a source that already exists does nothing: the allocation count stays at 1.
        // Source 5 behaves differently and allocates a new block each time.
        kit::call(c.create, {kPage});
        EXPECT_EQ(count(sys::HEAP_ALLOC), 1u);
    }
}

TEST_F(Sources, StatusReportsLoadingUntilTheFileIsReadyAndForeverWithoutASource) {
    EXPECT_EQ(kit::call(0x42520, {kPage}), 1u);
    // With no memory the slot stays 0 and no file is requested, so status goes on answering 1,
    // just as on a page where creation was not called.
    alloc_fails = true;
    kit::call(0x42E60, {kPage});
    EXPECT_EQ(source(ui_windows::menu_page::SOURCE4), 0u);
    EXPECT_EQ(count(files_manager::OPEN_ARCHIVE), 0u);
    EXPECT_EQ(kit::call(0x43060, {kPage}), 1u);
    alloc_fails = false;
    kit::call(0x42320, {kPage});
    const uint32_t file = rd(source(ui_windows::menu_page::SOURCE2) + LS_FILE);
    fm_status[file] = 0;
    EXPECT_EQ(kit::call(0x42520, {kPage}), 1u);
    fm_status[file] = 1;
    EXPECT_EQ(kit::call(0x42520, {kPage}), 0u);
    // Readiness is latched in the source. Once status has answered 0 it no longer asks the file
    // manager, so a file that turns unready again changes nothing and the poll count stays at 2.
    fm_status[file] = 0;
    EXPECT_EQ(kit::call(0x42520, {kPage}), 0u);
    EXPECT_EQ(count(files_manager::STATUS_OR_READY), 2u);
}

TEST_F(Sources, BindStoresTheFocusedElementAndIgnoresIndicesOutsideTheEntries) {
    kit::call(0x42320, {kPage});
    kit::call(0x41D3C, {kPage});
    const uint32_t s2 = source(ui_windows::menu_page::SOURCE2), s1 = source(ui_windows::menu_page::SOURCE1);
    // The watched 0x290 bytes reach past source 2's own 0x220 into the block that follows, so a
    // write beyond the last entry would show up too.
    const kit::Untouched u(s2, 0x290, {{0, 0x290}}, 0);
    // Entry 9 is the last of source 2's ten. Its element word lies at 0x1BC + 9 * 4 and its
    // half-word at 0x1E4 + 9 * 2. The value 0x1FFFD is cut to 16 bits and stored as 0xFFFD, which
    // is -3.
    kit::call(0x425B4, {kPage, 9, 0x1FFFD});
    EXPECT_TRUE(u.only({{0x1BC + 36, 4}, {0x1E4 + 18, 2}})); // entry 9's element word and its s16
    EXPECT_EQ(rd(s2 + 0x1BC + 36), 0x0E1E0000u);
    EXPECT_EQ(rd16(s2 + 0x1E4 + 18), 0xFFFDu);
    // Source 1 uses 16-byte entries from 0x194: the element word at 0, two half-words at 4 and 6,
    // and two picture words at 8 and 12. Entry 3 therefore starts 48 bytes in.
    kit::call(0x41FA8, {kPage, 3, 5, 6});
    EXPECT_EQ(rd(s1 + 0x194 + 48), 0x0E1E0000u);
    EXPECT_EQ(rd16(s1 + 0x194 + 52), 5u);
    EXPECT_EQ(rd16(s1 + 0x194 + 54), 6u);
    const std::vector<uint8_t> heap = kit::bytes(kHeap, 0x1000);
    // Indices are checked at both ends: 10 and 4 are one past the last entry, while 0xFFFF and
    // 0x8000 are negative as signed 16-bit values. A refused index is counted by the guard and
    // writes nothing.
    for (uint32_t bad : {10u, 0xFFFFu}) kit::call(0x425B4, {kPage, bad, 1});
    for (uint32_t bad : {4u, 0x8000u}) kit::call(0x41FA8, {kPage, bad, 1, 2});
    EXPECT_EQ(kit::bytes(kHeap, 0x1000), heap);
    EXPECT_EQ(ls_guard_count(LS_GUARD_INDEX), 4u);
    // Without a source bind does nothing.
    psp_write32(kPage + ui_windows::menu_page::SOURCE3, 0);
    kit::call(0x42B58, {kPage, 0, 1});
    EXPECT_EQ(kit::bytes(kHeap, 0x1000), heap);
}

TEST_F(Sources, IdsOfSources2And3SwitchColumnAndDeferralAtTheirThresholds) {
    // Here n is the number of entries, lo the record field used for ids below 1000 and hi the
    // field used from 1000 up.
    struct Case { uint32_t create, show, slot, n, lo, hi, placeholder; };
    const Case cases[] = {{0x42320, 0x42600, ui_windows::menu_page::SOURCE2, 10, 0x44, 0x48, 0x130C9712},
                          {0x428C4, 0x42BA4, ui_windows::menu_page::SOURCE3, 4, 0x18, 0x1C, 0x08F14671}};
    for (const Case& c : cases) {
        SetUp();
        for (uint32_t id : {999u, 1000u, 3000u})
            record(id < 1000 ? 0x13 : 0x14, id, {{c.lo, 0x100 + id}, {c.hi, 0x200 + id}});
        kit::call(c.create, {kPage});
        // Four arrays follow each other from 0x194: n request words, n element words, n half-words
        // and n picture words. The pictures thus start 10 * n bytes in, at 0x1F8 for ten entries
        // and at 0x1BC for four.
        const uint32_t s = source(c.slot), pics = s + 0x194 + 10 * c.n, reqs = s + 0x194;
        psp_write32(s + LS_LOADED, 7); // source 3 keeps it for immediate ids
        ids({999, 1000, 3000, 3001});
        show(c.show, 4);
        // Three queries for four ids: 999 uses column 0x13, 1000 and 3000 use 0x14, and 3001 is
        // the first deferred id, so it gets the placeholder without a query.
        EXPECT_EQ(arg(data_tables::QUERY_RECORD, 1), (std::vector<uint32_t>{0x13, 0x14, 0x14}));
        EXPECT_EQ(arg(data_tables::QUERY_RECORD, 2), (std::vector<uint32_t>{999, 1000, 3000}));
        EXPECT_EQ(rd(pics), 0x100u + 999);
        EXPECT_EQ(rd(pics + 4), 0x200u + 1000);
        EXPECT_EQ(rd(pics + 8), 0x200u + 3000);
        EXPECT_EQ(rd(pics + 12), c.placeholder);
        // The deferred entry also receives the source's file handle, because its placeholder is
        // drawn from that same file.
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(rd(reqs + 4 * i), rd(s + LS_FILE));
        EXPECT_EQ(rd(s + LS_LOADED), c.slot == ui_windows::menu_page::SOURCE3 ? 7u : 0u);
        EXPECT_EQ(rd(s + LS_REQUESTED_FLAG), 1u);
        EXPECT_EQ(rd(s + LS_REQUESTED + 12), 3001u);
        // An id shown at once leaves 0 in its LS_REQUESTED word; only the deferred entry keeps its
        // id there.
        EXPECT_EQ(rd(s + LS_REQUESTED), 0u);
        EXPECT_EQ(rd16(s + LS_DELAY), 60u);
        ASSERT_EQ(count(ui_layers::SET_OBJECT_ROW_PICTURES), 1u);
        const kit::FakeCall& d = calls(ui_layers::SET_OBJECT_ROW_PICTURES)[0];
        // Arguments 6 and 7 are compared with themselves, which leaves them out of the check.
        EXPECT_EQ(d.args, (std::array<uint32_t, 8>{kMgr, 4, s + 0x194 + 4 * c.n, s + 0x194 + 8 * c.n, pics, reqs,
                                                   d.args[6], d.args[7]}));
    }
}

TEST_F(Sources, ABusySourceOnlyRecordsDeferredIdsAndDrawsNothing) {
    record(0x13, 10, {{0x44, 0xAA}});
    kit::call(0x42320, {kPage});
    const uint32_t s = source(ui_windows::menu_page::SOURCE2), pics = s + 0x1F8;
    // The deferred id comes first on purpose. Showing 5000 starts the countdown, yet 10 is still
    // looked up and drawn in the same call, because whether the source is busy is decided once on
    // entry.
    ids({5000, 10});
    show(0x42600, 2);
    EXPECT_EQ(rd(pics), 0x130C9712u);
    EXPECT_EQ(rd(pics + 4), 0xAAu); // the countdown was 0 when the call began
    EXPECT_EQ(count(ui_layers::SET_OBJECT_ROW_PICTURES), 1u);
    // With 12 left on the countdown, id 10 is dropped without a query or a note, while 4000 is
    // noted and sets the countdown back to 60. The pictures on show stay as they were.
    psp_write16(s + LS_DELAY, 12);
    ids({10, 4000});
    show(0x42600, 2);
    EXPECT_EQ(count(data_tables::QUERY_RECORD), 1u);
    EXPECT_EQ(count(ui_layers::SET_OBJECT_ROW_PICTURES), 1u);
    EXPECT_EQ(rd(s + LS_REQUESTED + 4), 4000u);
    EXPECT_EQ(rd16(s + LS_DELAY), 60u);
    EXPECT_EQ(rd(pics + 4), 0xAAu);
    // With the countdown running, n = 0 draws nothing; without it, a call of count 0.
    show(0x42600, 0);
    EXPECT_EQ(count(ui_layers::SET_OBJECT_ROW_PICTURES), 1u);
    psp_write16(s + LS_DELAY, 0);
    show(0x42600, 0);
    EXPECT_EQ(arg(ui_layers::SET_OBJECT_ROW_PICTURES, 1).back(), 0u);
}

TEST_F(Sources, ShowTakesCountsUpToItsEntriesAndRefusesMore) {
    kit::call(0x42320, {kPage});
    kit::call(0x41D3C, {kPage});
    kit::plant32(kIdList, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    // Eleven ids for ten entries are refused as a whole: the first ten are not shown either, since
    // writing an eleventh would run past the end of the block.
    show(0x42600, 11);
    EXPECT_EQ(count(data_tables::QUERY_RECORD) + count(ui_layers::SET_OBJECT_ROW_PICTURES), 0u);
    show(0x42600, 10);
    EXPECT_EQ(count(data_tables::QUERY_RECORD), 10u);
    EXPECT_EQ(arg(ui_layers::SET_OBJECT_ROW_PICTURES, 1), (std::vector<uint32_t>{10}));
    kit::call(0x42004, {kPage, 4, 5}); // source 1 has entries 0 to 3
    kit::call(0x42004, {kPage, 0xFFFF, 5});
    EXPECT_EQ(count(data_tables::QUERY_RECORD), 10u);
    EXPECT_EQ(ls_guard_count(LS_GUARD_INDEX), 3u);
    // A negative count draws nothing, as a count of 0 would have drawn nothing either.
    show(0x42600, 0xFFFF);
    // The count is sign-extended from 16 bits, so 0xFFFF reaches the row call as 0xFFFFFFFF.
    // Unlike a count that is too large, it is not stopped by the index guard.
    EXPECT_EQ(arg(ui_layers::SET_OBJECT_ROW_PICTURES, 1).back(), 0xFFFFFFFFu);
}

TEST_F(Sources, OldPicturesAreReleasedUnlessLoadingAndShareFilesOnlyWithAPicture) {
    record(0x13, 1, {{0x44, 0xB1}});
    kit::call(0x42320, {kPage});
    const uint32_t s = source(ui_windows::menu_page::SOURCE2), pics = s + 0x1F8;
    // Each entry covers one case. Entry 0 has a finished picture and a loaded file, so both are
    // released. Entry 1's picture is still loading and is kept. Entry 2 has a loaded file but no
    // picture, so its file stays. Entry 3 already shows the placeholder and gets another deferred
    // id, so nothing of it changes.
    kit::plant32(pics, {0x71, 0x72, 0, 0x130C9712});
    kit::plant32(s + LS_LOADED, {1, 0, 1, 1});
    kit::plant32(s + LS_ARCHIVE, {0xC1, 0xC2, 0xC3, 0xC4});
    pending(0x72, 0); // still loading: kept
    ids({1, 1, 1, 3001});
    show(0x42600, 4);
    EXPECT_EQ(arg(files_cache::RELEASE, 1), (std::vector<uint32_t>{0x71}));
    EXPECT_EQ(arg(data_tables::RELEASE_ARCHIVE, 1), (std::vector<uint32_t>{0xC1})); // entry 2 showed nothing
    EXPECT_EQ(rd(s + LS_ARCHIVE), 0u);
    EXPECT_EQ(rd(s + LS_ARCHIVE + 8), 0xC3u);
    EXPECT_EQ(rd(s + LS_ARCHIVE + 12), 0xC4u); // placeholder already shown: untouched
    EXPECT_EQ(rd(s + LS_LOADED + 12), 1u);
    EXPECT_EQ(rd(pics + 8), 0xB1u);
}

TEST_F(Sources, Source4ClassesItsIdsAndAnswersWhetherItDrew) {
    record(1, 86, {{0x40, 0x8686}});
    record(1, 1, {{0x40, 0x0101}});
    kit::call(0x42E60, {kPage});
    // Source 4 has eighteen entries, which puts its pictures at 0x194 + 10 * 18 = 0x248 and the
    // end of the block at 0x290.
    const uint32_t s = source(ui_windows::menu_page::SOURCE4), pics = s + 0x248, reqs = s + 0x194;
    // Leftover values are planted so that the zeros checked below prove that the show call resets
    // both arrays.
    kit::plant32(s + LS_REQUESTED, {9, 9, 9, 9, 9, 9});
    kit::plant32(s + LS_LOADED, {1, 1, 1, 1, 1, 1});
    ids({0, 86, 87, 4999, 5000, 1});
    EXPECT_EQ(show(0x43140, 6), 1u);
    EXPECT_EQ(arg(data_tables::QUERY_RECORD, 1), (std::vector<uint32_t>{1, 1, 1, 1}));
    EXPECT_EQ(arg(data_tables::QUERY_RECORD, 2), (std::vector<uint32_t>{0, 86, 5000, 1}));
    // Ids 87 to 4999 are deferred, so 87 and 4999 share the placeholder 0x7F3DA92A and are not
    // queried. Ids 0 and 5000 are queried but end up with fixed pictures of their own; 86 and 1
    // take theirs from field 0x40 of the record.
    const uint32_t want[6] = {0x72CD152A, 0x8686, 0x7F3DA92A, 0x7F3DA92A, 0xEED3B0BB, 0x0101};
    const uint32_t requested[6] = {0, 0, 87, 4999, 0, 0};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(rd(pics + 4 * i), want[i]) << i;
        EXPECT_EQ(rd(s + LS_REQUESTED + 4 * i), requested[i]) << i;
        EXPECT_EQ(rd(reqs + 4 * i), rd(s + LS_FILE)) << i;
        EXPECT_EQ(rd(s + LS_LOADED + 4 * i), 0u) << i;
    }
    EXPECT_EQ(show(0x43140, 0), 0u); // busy now
    psp_write16(s + LS_DELAY, 0);
    // The answer tells whether the row call ran, not whether there was anything to show: an idle
    // source given a count of 0 still answers 1. A busy source and a refused count answer 0.
    EXPECT_EQ(show(0x43140, 0), 1u);
    // A count past the 18 entries is refused whole.
    EXPECT_EQ(show(0x43140, 19), 0u);
    EXPECT_EQ(ls_guard_count(LS_GUARD_INDEX), 1u);
    EXPECT_EQ(count(ui_layers::SET_OBJECT_ROW_PICTURES), 2u);
}

TEST_F(Sources, AQueryWithoutATableGivesNoPictureAndAMissTheFallbackRecord) {
    kit::call(0x428C4, {kPage});
    const uint32_t s = source(ui_windows::menu_page::SOURCE3), pics = s + 0x1BC;
    ids({5, 6});
    show(0x42BA4, 1); // no table: record pointer 0
    EXPECT_EQ(rd(pics), 0u);
    EXPECT_EQ(ls_guard_count(LS_GUARD_NO_RECORD), 1u);
    // The record stored under id 77 serves as the answer for ids that have no record. Ids 5 and 6
    // have none, so both now resolve to its picture 0xFA11.
    miss_record = record(0x13, 77, {{0x18, 0xFA11}});
    show(0x42BA4, 2);
    EXPECT_EQ(rd(pics + 4), 0xFA11u);
}

// ---- source 1 ------------------------------------------------------------------------
TEST_F(Sources, Source1ShowsOneEntryPerCallAndRefreshesItsElement) {
    // Source 1 needs two pictures per id. They come from fields 0x20 and 0x24 in column 0x13, and
    // from 0x28 and 0x2C in column 0x14.
    record(0x13, 5, {{0x20, 0x5A}, {0x24, 0x5B}});
    record(0x14, 1200, {{0x28, 0x12A}, {0x2C, 0x12B}});
    // The id is a signed 16-bit value: 0xFFFF is widened to 0xFFFFFFFF before the query, and as -1
    // it lies below 1000, so this record in column 0x13 is the one found.
    record(0x13, 0xFFFFFFFFu, {{0x20, 0xEE}, {0x24, 0xEF}});
    kit::call(0x41D3C, {kPage});
    const uint32_t s = source(ui_windows::menu_page::SOURCE1), e = s + 0x194;
    EXPECT_EQ(arg(crt::ARRAY_CONSTRUCT, 1), (std::vector<uint32_t>{4}));
    kit::call(0x42004, {kPage, 0, 5});
    kit::call(0x42004, {kPage, 1, 1200});
    kit::call(0x42004, {kPage, 2, 4000});
    kit::call(0x42004, {kPage, 3, 0xFFFF}); // -1: column 0x13, but the countdown runs now
    EXPECT_EQ(rd(e + 8), 0x5Au);
    EXPECT_EQ(rd(e + 12), 0x5Bu);
    EXPECT_EQ(rd(e + 16 + 8), 0x12Au);
    EXPECT_EQ(rd(e + 16 + 12), 0x12Bu);
    EXPECT_EQ(rd(e + 32 + 8), 0x06B03B1Bu);
    EXPECT_EQ(rd(e + 32 + 12), 0x06BE529Cu);
    // Entry 3 stays empty because showing 4000 in the previous call started the countdown, and an
    // immediate id is ignored until that reaches 0.
    EXPECT_EQ(rd(e + 48 + 8), 0u);
    EXPECT_EQ(rd(s + LS_REQUESTED + 8), 4000u);
    // Three of the four calls drew: ids 5 and 1200 with their own pictures, and 4000 with the
    // placeholder pair. Each of them also focused its entry's element.
    EXPECT_EQ(count(ui_layers::SET_ROW_PICTURES), 3u);
    EXPECT_EQ(arg(ui_layers::FOCUS, 1).size(), 3u);
    const kit::FakeCall& d = calls(ui_layers::SET_ROW_PICTURES)[1];
    EXPECT_EQ(d.args[1], 2u);
    EXPECT_EQ(d.args[2], e + 16 + 4);
    EXPECT_EQ(d.args[3], e + 16 + 8);
    EXPECT_EQ(d.args[4], rd(s + LS_FILE));
    psp_write16(s + LS_DELAY, 0);
    kit::call(0x42004, {kPage, 3, 0xFFFF});
    EXPECT_EQ(rd(e + 48 + 8), 0xEEu);
    // A deferred id on an entry that shows the placeholder only restarts the countdown.
    psp_write16(s + LS_DELAY, 0);
    kit::call(0x42004, {kPage, 2, 5000});
    // The fourth draw is entry 3's retry. Entry 2 already showed the placeholder pair, so giving
    // it 5000 adds no draw and releases nothing.
    EXPECT_EQ(count(ui_layers::SET_ROW_PICTURES), 4u);
    EXPECT_EQ(rd(s + LS_REQUESTED + 8), 5000u);
    EXPECT_EQ(count(files_cache::RELEASE), 0u);
}

TEST_F(Sources, Source1IdsSwitchColumnAndDeferralAtTheirThresholds) {
    kit::call(0x41D3C, {kPage});
    const uint32_t s = source(ui_windows::menu_page::SOURCE1);
    struct Case { uint32_t id, column; };
    for (Case c : {Case{999, 0x13}, Case{1000, 0x14}, Case{3000, 0x14}, Case{3001, 0}}) {
        // The fixture is not reset between cases, so the recorded calls and the countdown are
        // cleared by hand. A countdown left over from a deferred id would suppress the next query.
        for (kit::Fake& f : kit::fakes()) f.calls.clear();
        psp_write16(s + LS_DELAY, 0);
        kit::call(0x42004, {kPage, 0, c.id});
        EXPECT_EQ(arg(data_tables::QUERY_RECORD, 1),
                  c.column ? std::vector<uint32_t>{c.column} : std::vector<uint32_t>{}) << c.id;
        EXPECT_EQ(rd16(s + LS_DELAY), c.column ? 0u : 60u) << c.id;
    }
}

TEST_F(Sources, Source1ReleasesPictureAEvenWithoutBAndTheSharedFileOnlyWithB) {
    record(0x13, 5, {{0x20, 0x5A}, {0x24, 0x5B}});
    kit::call(0x41D3C, {kPage});
    const uint32_t s = source(ui_windows::menu_page::SOURCE1), e = s + 0x194;
    // Entry 0 holds only its first picture and entry 1 holds both. The first picture is released
    // in either case, giving 0x81, 0x91 and 0x92, but the shared file goes only where a second
    // picture exists, so 0xC2 is released and 0xC1 stays.
    kit::plant32(e + 8, {0x81, 0});
    kit::plant32(e + 16 + 8, {0x91, 0x92});
    kit::plant32(s + LS_LOADED, {1, 1});
    kit::plant32(s + LS_ARCHIVE, {0xC1, 0xC2});
    kit::call(0x42004, {kPage, 0, 5});
    kit::call(0x42004, {kPage, 1, 5});
    EXPECT_EQ(arg(files_cache::RELEASE, 1), (std::vector<uint32_t>{0x81, 0x91, 0x92}));
    EXPECT_EQ(arg(data_tables::RELEASE_ARCHIVE, 1), (std::vector<uint32_t>{0xC2}));
    EXPECT_EQ(rd(s + LS_ARCHIVE), 0xC1u);
    // The loaded mark is cleared even for entry 0, whose shared file was kept.
    EXPECT_EQ(rd(s + LS_LOADED), 0u);
}

} // namespace
