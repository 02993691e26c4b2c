// List source 0: creation, the picture exchanges, and both members of its
// file group load (the script's group step and the source's status).
#include "list_sources_kit.h"
#include "guest/data/commands/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/flow/exports.h"
#include "guest/system/exports.h"

using namespace lsk;

namespace {

struct Source0 : ListSourcesTest {
    // The faked open answers with the name under a prefix: 0xF0000000 for an open by name,
    // 0xE0000000 for an archive member. A stored key thus shows which way its file was opened.
    static constexpr uint32_t kReqA = 0xF0000000u | LS_NAME_A, kReqB = 0xF0000000u | LS_NAME_B;
};

// The SOURCES word guards the creation: it is set to 1 by the first call, and while it is set a
// further call opens nothing.
TEST_F(Source0, CreateOpensByNameOrInTheScenesArchiveOnce) {
    kit::call(0x41A80, {kPage});
    EXPECT_EQ(rd(kPage + ui_windows::menu_page::SOURCES), 1u);
    EXPECT_EQ(rd(kPage + ui_windows::menu_page::S0_FILE_KEYS), kReqA);
    EXPECT_EQ(rd(kPage + ui_windows::menu_page::S0_FILE_KEY_B), kReqB);
    EXPECT_EQ(arg(files_manager::OPEN_ARCHIVE, 2), (std::vector<uint32_t>{0xFFFF, 0xFFFF}));
    EXPECT_EQ(arg(0x00099000, 0), (std::vector<uint32_t>{kScene + 8}));
    EXPECT_EQ(arg(0x00099000, 1), (std::vector<uint32_t>{1}));
    EXPECT_EQ(arg(sys::HEAP_ENTER_ARENA, 1), (std::vector<uint32_t>{0x8005}));
    EXPECT_EQ(count(sys::HEAP_LEAVE_ARENA), 1u);
    kit::call(0x41A80, {kPage});
    EXPECT_EQ(count(files_manager::OPEN_ARCHIVE), 2u);

    // A scene with an archive: both files are its members.
    kit::fake(0x00099000, 0xAAAA);
    // Clearing the guard word lets the creation run again on the same page, now with a scene that
    // answers with an archive.
    psp_write32(kPage + ui_windows::menu_page::SOURCES, 0);
    kit::call(0x41A80, {kPage});
    EXPECT_EQ(arg(files_manager::OPEN_ARCHIVE_MEMBER, 1), (std::vector<uint32_t>{LS_NAME_A, LS_NAME_B}));
    EXPECT_EQ(arg(files_manager::OPEN_ARCHIVE_MEMBER, 2), (std::vector<uint32_t>{0xAAAA, 0xAAAA}));
    EXPECT_EQ(rd(kPage + ui_windows::menu_page::S0_FILE_KEYS), 0xE0000000u | LS_NAME_A);
}

// The step value is compared unsigned: 0x80000001 would be negative as a signed number, yet it
// counts as 87 or more.
TEST_F(Source0, StepValuesFrom87OpenTheSharedFileOfTheirRecord) {
    struct Case { uint32_t step; bool shared; };
    for (Case c : {Case{86, false}, Case{87, true}, Case{0x80000001u, true}}) {
        SetUp();
        step_value = c.step;
        // An arena of 0xFFFF means no arena switch, so neither the enter nor the leave call may
        // appear.
        psp_write16(kPage + ui_windows::menu_page::ARENA, 0xFFFF);
        // A marker value: below 87 the word must keep it, which shows that the shared file is not
        // even cleared.
        psp_write32(kPage + ui_windows::menu_page::S0_SHARED_FILE, 0x1234);
        // The record's index 3 selects the halfword at kIds + 2 * 3, here 42. That is the id given
        // to ACQUIRE_ARCHIVE, whose fake answers 0xAC000000 + 42 = 0xAC00002A.
        record(1, c.step, {}, 3);
        psp_write16(kIds + 6, 42);
        kit::call(0x41A80, {kPage});
        EXPECT_EQ(count(sys::HEAP_ENTER_ARENA) + count(sys::HEAP_LEAVE_ARENA), 0u);
        if (c.shared) {
            EXPECT_EQ(arg(data_tables::ACQUIRE_ARCHIVE, 1), (std::vector<uint32_t>{42})) << c.step;
            EXPECT_EQ(rd(kPage + ui_windows::menu_page::S0_SHARED_FILE), 0xAC00002Au);
            EXPECT_EQ(arg(files_manager::SET_EXCLUSIVE, 1), (std::vector<uint32_t>{0xAC00002Au}));
        } else {
            EXPECT_EQ(count(data_tables::QUERY_RECORD_SET) + count(data_tables::ACQUIRE_ARCHIVE), 0u);
            EXPECT_EQ(rd(kPage + ui_windows::menu_page::S0_SHARED_FILE), 0x1234u);
        }
    }
}

// 0x41C34 stores two partner names, exchanges them with the first two pictures and then closes the
// requests. 0x41CE4 does the same exchange for the third picture alone, without closing anything.
TEST_F(Source0, LoadAndFetchExchangeCachedPicturesAndCloseTheRequests) {
    step_value = 87;
    // Both names of each pair must be in the cache, otherwise the exchange is skipped.
    for (uint32_t h : {0x11u, 0x22u, 0x33u, 0x91u, 0x92u, 0x93u}) cached(h);
    kit::plant32(kPage + ui_windows::menu_page::S0_PICTURES, {0x91, 0x92, 0x93});
    kit::plant32(kPage + ui_windows::menu_page::SOURCES, {1});
    // The first two keys are closed through the file manager; the third, the data request, goes
    // back through RELEASE_ARCHIVE.
    kit::plant32(kPage + ui_windows::menu_page::S0_FILE_KEYS, {0xA, 0xB, 0x5D});
    kit::call(0x41C34, {kPage, 0x11, 0x22});
    EXPECT_EQ(rd(kPage + ui_windows::menu_page::S0_PARTNERS), 0x11u);
    EXPECT_EQ(rd(kPage + ui_windows::menu_page::S0_PARTNERS + 4), 0x22u);
    EXPECT_EQ(pairs(files_cache::EXCHANGE), (std::vector<std::pair<uint32_t, uint32_t>>{{0x11, 0x91}, {0x22, 0x92}}));
    EXPECT_EQ(arg(files_manager::CLOSE, 1), (std::vector<uint32_t>{0xA, 0xB}));
    EXPECT_EQ(arg(data_tables::RELEASE_ARCHIVE, 1), (std::vector<uint32_t>{0x5D}));
    EXPECT_EQ(rd(kPage + ui_windows::menu_page::SOURCES), 0u);
    kit::call(0x41C34, {kPage, 0x11, 0x22}); // closed already: exchanges only
    EXPECT_EQ(count(files_manager::CLOSE), 2u);

    // Index 1 is ignored and stores no partner. 0x10000 is accepted because only its low 16 bits
    // are looked at.
    kit::call(0x41CE4, {kPage, 1, 0x33});
    EXPECT_EQ(rd(kPage + ui_windows::menu_page::S0_PARTNERS + 8), 0u);
    kit::call(0x41CE4, {kPage, 0x10000, 0x33}); // the low 16 bits: index 0
    EXPECT_EQ(rd(kPage + ui_windows::menu_page::S0_PARTNERS + 8), 0x33u);
    EXPECT_EQ(pairs(files_cache::EXCHANGE).back(), std::make_pair(0x33u, 0x93u));
}

// Neither 0x22 nor 0x92 is cached, so that pair is skipped and counted once by the guard. The
// partner name is stored all the same, and the first pair is exchanged as usual.
TEST_F(Source0, AnExchangeWithANameTheCacheDoesNotHoldIsSkipped) {
    cached(0x11);
    cached(0x91);
    kit::plant32(kPage + ui_windows::menu_page::S0_PICTURES, {0x91, 0x92, 0x93});
    kit::call(0x41C34, {kPage, 0x11, 0x22}); // 0x92 failed to load
    EXPECT_EQ(pairs(files_cache::EXCHANGE), (std::vector<std::pair<uint32_t, uint32_t>>{{0x11, 0x91}}));
    EXPECT_EQ(ls_guard_count(LS_GUARD_EXCHANGE), 1u);
    EXPECT_EQ(rd(kPage + ui_windows::menu_page::S0_PARTNERS + 4), 0x22u);
}

// ---- the script's file group step ----------------------------------------------------
TEST_F(Source0, GroupStepWaitsForBothArchivesThenAsksForRecord101Or102) {
    kit::plant32(kPage + ui_windows::menu_page::S0_FILE_KEYS, {0xA, 0xB});
    // Status 0 means still loading. While the first archive is at 0, the second is not asked
    // about.
    fm_status[0xA] = 0;
    EXPECT_EQ(kit::call(0x44A80, {kPage}), 1u);
    EXPECT_EQ(arg(files_manager::STATUS_OR_READY, 1), (std::vector<uint32_t>{0xA}));
    fm_status[0xA] = 7; // failed: finished all the same
    fm_status[0xB] = 0;
    EXPECT_EQ(kit::call(0x44A80, {kPage}), 1u);
    EXPECT_EQ(count(files_cache::GET_BY_HASH), 0u);

    struct Case { int32_t word; uint32_t key; };
    // Script variable 63 chooses the record: 2 takes 102, while 1 and a negative value take 101.
    for (Case c : {Case{1, 101}, Case{-5, 101}, Case{2, 102}}) {
        SetUp();
        kit::plant32(kPage + ui_windows::menu_page::S0_FILE_KEYS, {0xA, 0xB});
        psp_write32(data_progress::globals::SCRIPT_VAR_63, (uint32_t)c.word);
        record(0x13, c.key, {{32, 0x101}, {36, 0x102}, {64, 0x103}});
        // The cache may answer with another key than the hash it was asked for. The page must keep
        // the answer, 0x777, because later steps look the picture up by it.
        cache_keys[0x102] = 0x777;
        EXPECT_EQ(kit::call(0x44A80, {kPage}), 1u);
        EXPECT_EQ(arg(files_cache::GET_BY_HASH, 1), (std::vector<uint32_t>{0x101, 0x102, 0x103})) << c.word;
        // Words 32 and 36 name files in the first archive, word 64 one in the second.
        EXPECT_EQ(arg(files_cache::GET_BY_HASH, 2), (std::vector<uint32_t>{0xA, 0xA, 0xB}));
        EXPECT_EQ(rd(kPage + ui_windows::menu_page::S0_PICTURES + 4), 0x777u);
        EXPECT_EQ(rd(kPage + ui_windows::menu_page::S0_PICTURES_HELD), 1u);
        // The archives are polled before the arena is entered, so a call that only waits has no
        // arena to leave.
        EXPECT_EQ(kit::call_log().front(), files_manager::STATUS_OR_READY);
        EXPECT_EQ(count(sys::HEAP_ENTER_ARENA), 1u);
        EXPECT_EQ(count(sys::HEAP_LEAVE_ARENA), 1u);
    }
}

// Once S0_PICTURES_HELD is set, the group step and the status both search the cache's load list
// for the three picture keys. They answer 1 as long as the first entry found for a key has not
// finished.
TEST_F(Source0, PhaseOneWaitsWhileTheFirstListedEntryOfAFileIsLoading) {
    psp_write32(kPage + ui_windows::menu_page::S0_PICTURES_HELD, 1);
    kit::plant32(kPage + ui_windows::menu_page::S0_PICTURES, {0x61, 0, 0x63});
    EXPECT_EQ(kit::call(0x44A80, {kPage}), 0u); // empty list
    // The first entry of 0x63 is done and the second is not. The search stops at the first match,
    // so the answer is 0.
    pending(0x63, 1);
    pending(0x63, 0); // a later entry does not count
    EXPECT_EQ(kit::call(0x44A80, {kPage}), 0u);
    pending(0, 0); // a page word of 0 is searched too
    EXPECT_EQ(kit::call(0x45FA8, {kPage}), 1u);
    // The count is taken as signed: 0xFFFFFFFF is -1, so no entry is visited and the unfinished
    // one for key 0 goes unseen.
    psp_write32(files_cache::globals::FILE_CACHE_LOAD_COUNT, 0xFFFFFFFFu);
    EXPECT_EQ(kit::call(0x45FA8, {kPage}), 0u);
    // This phase only reads memory; none of the faked functions is called.
    EXPECT_EQ(kit::call_log().size(), 0u);
}

// ---- the source's status -------------------------------------------------------------
TEST_F(Source0, StatusBelow87TakesRecordFilesFromBothArchives) {
    kit::plant32(kPage + ui_windows::menu_page::S0_FILE_KEYS, {0xA, 0xB, 0xD});
    step_value = 86;
    record(1, 86, {{32, 0x301}, {36, 0x302}, {64, 0x303}});
    EXPECT_EQ(kit::call(0x45FA8, {kPage}), 1u);
    EXPECT_EQ(count(data_tables::ARCHIVE_PENDING), 0u);
    EXPECT_EQ(count(data_tables::QUERY_RECORD_SET), 0u);
    EXPECT_EQ(arg(files_cache::GET_BY_HASH, 1), (std::vector<uint32_t>{0x301, 0x302, 0x303}));
    EXPECT_EQ(arg(files_cache::GET_BY_HASH, 2), (std::vector<uint32_t>{0xA, 0xA, 0xB}));
    EXPECT_EQ(rd(kPage + ui_windows::menu_page::S0_PICTURES_HELD), 1u);
}

TEST_F(Source0, StatusFrom87WaitsForTheDataRequestAndFallsBackAfterAFailure) {
    kit::plant32(kPage + ui_windows::menu_page::S0_FILE_KEYS, {0xA, 0xB, 0xD});
    step_value = 87;
    // An answer of 1 from the poll keeps the status waiting, and no picture is asked for yet.
    kit::fake(data_tables::ARCHIVE_PENDING, 1);
    EXPECT_EQ(kit::call(0x45FA8, {kPage}), 1u);
    EXPECT_EQ(arg(data_tables::ARCHIVE_PENDING, 1), (std::vector<uint32_t>{0xD}));
    EXPECT_EQ(count(files_cache::GET_BY_HASH), 0u);

    kit::fake(data_tables::ARCHIVE_PENDING, 0);
    // A failed request is noticed only after the poll has ended. The status then asks for three
    // fixed files from the first two archives instead of the data request, and clears both flags
    // so that the failure is not met again.
    psp_write8(LS_FM_FAILED, 1);
    psp_write8(LS_FM_MESSAGE, 1);
    EXPECT_EQ(kit::call(0x45FA8, {kPage}), 1u);
    EXPECT_EQ(arg(files_cache::GET_BY_HASH, 1), (std::vector<uint32_t>{0x06B03B1B, 0x06BE529C, 0x7F3DA92A}));
    EXPECT_EQ(arg(files_cache::GET_BY_HASH, 2), (std::vector<uint32_t>{0xA, 0xA, 0xB}));
    EXPECT_EQ(rd8(LS_FM_FAILED) + rd8(LS_FM_MESSAGE), 0u);
    EXPECT_EQ(rd(kPage + ui_windows::menu_page::S0_PICTURES_HELD), 1u);
    // The fallback is chosen before any save mode is tested, so the mode predicates are not
    // called.
    EXPECT_EQ(count(data_commands::MODE_IS_1) + count(data_commands::MODE_IS_0_0_1) + count(data_commands::MODE_IS_0_3_1),
              0u);

    // Without the failure the records decide, all three from the data request.
    SetUp();
    kit::plant32(kPage + ui_windows::menu_page::S0_FILE_KEYS, {0xA, 0xB, 0xD});
    // From 87 the lookup goes through QUERY_RECORD_SET, where step 86 above used QUERY_RECORD.
    step_value = 90;
    record(1, 90, {{32, 0x401}, {36, 0x402}, {64, 0x403}});
    EXPECT_EQ(kit::call(0x45FA8, {kPage}), 1u);
    EXPECT_EQ(count(data_tables::QUERY_RECORD), 0u);
    EXPECT_EQ(arg(data_tables::QUERY_RECORD_SET, 1), (std::vector<uint32_t>{1}));
    EXPECT_EQ(arg(files_cache::GET_BY_HASH, 1), (std::vector<uint32_t>{0x401, 0x402, 0x403}));
    EXPECT_EQ(arg(files_cache::GET_BY_HASH, 2), (std::vector<uint32_t>{0xD, 0xD, 0xD}));
}

// The mode value picks table and column for pictures A and B. With MODE_IS_1 or MODE_IS_0_3_1,
// values up to 3000 use QUERY_RECORD and higher ones QUERY_RECORD_SET; 999, 3001 and 4000 read
// column 0x13, 3000 and 4001 column 0x14. With MODE_IS_0_0_1 the query stays QUERY_RECORD even at
// 5000, and the column changes at 1000.
TEST_F(Source0, StatusSaveModesChooseTheSecondQueryByTheModeValue) {
    struct Case { uint32_t predicate, mode, query, column, pair; };
    const Case cases[] = {
        {data_commands::MODE_IS_0_0_1, 999, data_tables::QUERY_RECORD, 0x13,
         32},  {data_commands::MODE_IS_0_0_1, 1000, data_tables::QUERY_RECORD, 0x14, 40},
        {data_commands::MODE_IS_0_0_1, 5000, data_tables::QUERY_RECORD, 0x14,
         40}, {data_commands::MODE_IS_1, 999, data_tables::QUERY_RECORD, 0x13, 32},
        {data_commands::MODE_IS_1, 3000, data_tables::QUERY_RECORD, 0x14,
         40}, {data_commands::MODE_IS_0_3_1, 3001, data_tables::QUERY_RECORD_SET, 0x13, 32},
        {data_commands::MODE_IS_0_3_1, 4000, data_tables::QUERY_RECORD_SET, 0x13,
         32}, {data_commands::MODE_IS_1, 4001, data_tables::QUERY_RECORD_SET, 0x14, 40},
    };
    for (const Case& c : cases) {
        SetUp();
        kit::plant32(kPage + ui_windows::menu_page::S0_FILE_KEYS, {0xA, 0xB, 0xD});
        step_value = 20;
        kit::fake(c.predicate, 1);
        if (c.predicate == data_commands::MODE_IS_0_0_1) kit::fake(data_commands::MODE_IS_1, 1); // the first one decides
        // MODE_IS_0_0_1 takes its value from the player key, the other two from the resource key.
        kit::fake(c.predicate == data_commands::MODE_IS_0_0_1 ? flow::STEP_PLAYER_KEY : flow::STEP_RESOURCE_KEY,
                  c.mode);
        // Two records with distinct words: 0x50x belongs to the step, 0x60x to the mode. The third
        // picture must still be 0x505, from the step's record, though the mode's record has a word
        // 64 as well.
        record(1, 20, {{32, 0x501}, {36, 0x502}, {40, 0x503}, {44, 0x504}, {64, 0x505}});
        record(c.column, c.mode, {{32, 0x601}, {36, 0x602}, {40, 0x603}, {44, 0x604}, {64, 0x605}});
        EXPECT_EQ(kit::call(0x45FA8, {kPage}), 1u);
        // Column 0x13 goes with words 32 and 36, column 0x14 with 40 and 44. For mode 1000 that
        // gives 0x603 and 0x604.
        const uint32_t h = c.pair == 32 ? 0x601 : 0x603;
        EXPECT_EQ(arg(files_cache::GET_BY_HASH, 1), (std::vector<uint32_t>{h, h + 1, 0x505})) << c.mode;
        // The mode's query comes last, after the step's own query of column 1, which is why one
        // check takes the back of the list and the next the front.
        EXPECT_EQ(arg(c.query, 1).back(), c.column) << c.mode;
        EXPECT_EQ(arg(data_tables::QUERY_RECORD, 1).front(), 1u);
        if (c.predicate == data_commands::MODE_IS_0_0_1) {
            EXPECT_EQ(count(data_commands::MODE_IS_1) + count(flow::STEP_RESOURCE_KEY), 0u);
        }
        if (c.predicate != data_commands::MODE_IS_0_0_1) {
            EXPECT_EQ(arg(flow::STEP_RESOURCE_KEY, 0), (std::vector<uint32_t>{flow::globals::FLOW_CONTROLLER}));
        }
    }
}

} // namespace
