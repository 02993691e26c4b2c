// The boot pair over fake file requests and the record query's choice of
// table pair, on the record and on a by-value copy.
#include "data_kit.h"
#include "guest/files/manager/exports.h"
#include "guest/system/exports.h"

namespace {

using dk::kDb;

// Follows the boot pair, a DataTable88 and a DataTable40 file, through its life: a start opens
// both requests, a poll waits for them and stores counts and addresses, and a release closes them.
// The later tests skip the loading and plant both tables directly, then check the finders and the
// query, which picks a DataTable88 record, follows its link to a DataTable40 record and writes the
// answer into the record it was given. The query looks in the archive record set first and falls
// back to the boot pair.
constexpr uint32_t kArchive = 0x0A2C4E60;
constexpr uint32_t kT88 = dk::kData, kT40 = dk::kData + 0x10000;

class BootPair : public ::testing::Test {
protected:
    // The guest reads its file names from these two addresses; k88 and k40 hash the same strings,
    // so the fakes and the guest agree on the keys. Row loops call this again to start each row
    // from fresh memory.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(dk::setup());
        kit::plant_str(0xEE328, "tab88.bin");
        kit::plant_str(0xEE344, "tab40.bin");
    }
    uint32_t k88 = kit::name_hash("tab88.bin"), k40 = kit::name_hash("tab40.bin");
};

TEST_F(BootPair, StartOpensBothInsideTheArchiveInTheResidentArena) {
    dk::call(0x8B20C, {kDb, kArchive});
    EXPECT_EQ(dk::callees(),
              (std::vector<uint32_t>{sys::HEAP_ENTER_ARENA, files_manager::OPEN_MEMBER, files_manager::OPEN_MEMBER, sys::HEAP_LEAVE_ARENA}));
    EXPECT_EQ(dk::g_log[0].args[1], 0x600u);
    for (int i : {1, 2}) {
        const dk::Call& c = dk::g_log[i];
        EXPECT_EQ(c.args[0], files_manager::globals::FILE_MANAGER);
        EXPECT_EQ(c.args[2], kArchive);
        EXPECT_EQ(c.args[3], 0xFFFFu);
        EXPECT_EQ(c.args[4], 0u);
    }
    EXPECT_EQ(dk::w(DB_T88_KEY), k88);
    EXPECT_EQ(dk::w(DB_T40_KEY), k40);
    EXPECT_EQ(dk::w(DB_ARCHIVE_KEY), kArchive);
    EXPECT_TRUE(dk::g_arenas.empty());

    // Once loaded a second start only replaces the archive key.
    psp_write32(kDb + DB_T88, kT88);
    // A nonzero DB_T88 is what marks the pair as loaded, so the second start enters no arena and
    // opens nothing.
    dk::g_log.clear();
    dk::call(0x8B20C, {kDb, 7});
    EXPECT_TRUE(dk::g_log.empty());
    EXPECT_EQ(dk::w(DB_ARCHIVE_KEY), 7u);
    EXPECT_EQ(dk::w(DB_T88_KEY), k88);
}

// Poll orders and what a finished poll stores, as a table.
TEST_F(BootPair, FinishWaitsForBothThenTakesSizesAndData) {
    struct Row {
        const char* what;
        uint32_t s88, s40, size88, size40;
        uint32_t v0, n88, n40;
        bool stored;
        std::vector<uint32_t> calls;
    };
    const std::vector<uint32_t> full = {files_manager::STATUS, files_manager::STATUS, files_manager::SIZE,
                                        files_manager::SIZE, files_manager::DATA, files_manager::DATA};
    // Counts are size divided by record size, cut to 16 bits: 881 / 88 gives 10, 79 / 40 gives 1,
    // and 88 * 65537 gives 65537, which is stored as 1. In the last row status 2 ends the wait,
    // but the fake hands out data only for status 1, so the address is 0 and the count is forced
    // to 0 although the size alone would give 10.
    const Row rows[] = {
        {"first loading", 0, 1, 880, 400, 1, 0, 0, false, {files_manager::STATUS}},
        {"second loading", 1, 0, 880, 400, 1, 0, 0, false, {files_manager::STATUS, files_manager::STATUS}},
        {"remainder dropped", 1, 1, 881, 79, 0, 10, 1, true, full},
        {"count keeps 16 bits", 1, 1, 88 * 65537, 40, 0, 1, 1, true, full},
        {"finished without data", 2, 1, 880, 400, 0, 0, 10, true, full},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(SetUp());
        psp_write32(kDb + DB_T88_KEY, k88);
        psp_write32(kDb + DB_T40_KEY, k40);
        dk::g_reqs[k88] = {row.s88, kT88, row.size88, true};
        dk::g_reqs[k40] = {row.s40, kT40, row.size40, true};
        // The pattern shows whether a poll that is still waiting stored anything. The keys go in
        // after the fill, so it cannot overwrite them.
        kit::fill(kDb, 20, 0xEE);
        psp_write32(kDb + DB_T88_KEY, k88);
        psp_write32(kDb + DB_T40_KEY, k40);
        EXPECT_EQ(dk::call(0x8B2B8, {kDb}), row.v0);
        EXPECT_EQ(dk::callees(), row.calls);
        if (row.stored) {
            EXPECT_EQ(dk::h(DB_T88_COUNT), row.n88);
            EXPECT_EQ(dk::h(DB_T40_COUNT), row.n40);
            EXPECT_EQ(dk::w(DB_T88), row.s88 == 1 ? kT88 : 0u);
            EXPECT_EQ(dk::w(DB_T40), kT40);
        } else {
            EXPECT_EQ(dk::w(DB_T88), 0xEEEEEEEEu);
            EXPECT_EQ(dk::w(DB_T88_COUNT), 0xEEEEEEEEu);
        }
    }
    // The refused count of the empty request is the only one logged.
    EXPECT_EQ(data_tables_guard_count(DT_GUARD_EMPTY_REQUEST), 1u);
}

TEST_F(BootPair, ReleaseClosesOnlyListedRequests) {
    psp_write32(kDb + DB_T88_KEY, k88);
    psp_write32(kDb + DB_T40_KEY, k40);
    psp_write32(kDb + DB_T88, kT88);
    dk::g_reqs[k40] = {1, kT40, 40, true};
    // k88 has no request, so it is asked about but not closed. The table address is left in place,
    // as the last check shows.
    dk::call(0x8B398, {kDb});
    EXPECT_EQ(dk::callees(),
              (std::vector<uint32_t>{files_manager::IS_LISTED, files_manager::IS_LISTED, files_manager::CLOSE}));
    EXPECT_EQ(dk::g_log[2].args[1], k40);
    EXPECT_EQ(dk::w(DB_T88), kT88);
}

// A boot pair of four DataTable88 and three DataTable40 records.
void plant_pair(uint32_t word0_of_record0 = 1) {
    // Word 0 tells whether the record is usable (0 is not), word 1 is the link matched against
    // word 0 of the DataTable40 records, and word 2 is a second search key. Records 1 and 3 share
    // key 0x200, and link 0x999 leads nowhere.
    dk::plant_records(kT88, 88, {
        {word0_of_record0, 0x40A, 0x100},
        {1, 0x40B, 0x200},
        {0, 0x40C, 0x300},
        {1, 0x999, 0x200},
    });
    // The order differs from the first table on purpose of the checks: records 0, 1 and 2 link to
    // indices 1, 2 and 0, so reusing the same index would fail.
    dk::plant_records(kT40, 40, {{0x40C}, {0x40A}, {0x40B}});
    psp_write32(kDb + DB_T88, kT88);
    psp_write32(kDb + DB_T40, kT40);
    psp_write16(kDb + DB_T88_COUNT, 4);
    psp_write16(kDb + DB_T40_COUNT, 3);
}

TEST_F(BootPair, FindersTakeTheFirstMatchAndAnswerZeroOtherwise) {
    plant_pair();
    struct Row {
        uint32_t fn, column, key, v0;
    } rows[] = {
        {0x8B414, 2, 0x300, 2},
        {0x8B414, 2, 0x200, 1},      // two matches: the lower index
        {0x8B414, 2, 0x777, 0},      // none
        {0x8B414, 0x10002, 0x300, 2}, // the column's low 16 bits
        {0x8B468, 0, 0x40B, 2},
        {0x8B468, 0, 0x123, 0},
    };
    // An answer of 0 means either record 0 or no match; the finder alone cannot tell them apart.
    for (const Row& row : rows) EXPECT_EQ(dk::call(row.fn, {kDb, row.column, row.key}), row.v0) << row.key;
    psp_write16(kDb + DB_T88_COUNT, 0);
    EXPECT_EQ(dk::call(0x8B414, {kDb, 2, 0x300}), 0u);
    psp_write16(kDb + DB_T88_COUNT, 4);
    psp_write32(kDb + DB_T88, 0);
    EXPECT_EQ(dk::call(0x8B414, {kDb, 2, 0x300}), 0u);
}

// What a query leaves in the record: status 0 or 0xFFFFFFFF, the DataTable88 index, the two record
// addresses, and the source, 1 for the boot pair and 2 for the archive record set.
struct Selection {
    uint32_t status, index, rec88, rec40, source;
};
Selection selection(uint32_t db = kDb) {
    return {psp_read32(db + DB_Q_STATUS), psp_read32(db + DB_Q_INDEX), psp_read32(db + DB_Q_REC88),
            psp_read32(db + DB_Q_REC40), psp_read8(db + DB_Q_SOURCE)};
}
void expect_selection(const Selection& got, const Selection& want) {
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(got.index, want.index);
    EXPECT_EQ(got.rec88, want.rec88);
    EXPECT_EQ(got.rec40, want.rec40);
    EXPECT_EQ(got.source, want.source);
}

TEST_F(BootPair, QueryOnTheBootPair) {
    struct Row {
        const char* what;
        uint32_t word0, column, key;
        Selection want;
    } rows[] = {
        {"found", 1, 2, 0x200, {0, 1, kT88 + 88, kT40 + 80, 1}},
        {"unusable record", 1, 2, 0x300, {0xFFFFFFFF, 2, kT88 + 176, kT40, 1}},
        {"no DataTable40 link", 1, 1, 0x999, {0, 3, kT88 + 264, kT40, 1}},
        {"absent key", 1, 2, 0x777, {0, 0, kT88, kT40 + 40, 1}},
        {"absent key, unusable fallback", 0, 2, 0x777, {0xFFFFFFFF, 0, kT88, kT40 + 40, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(SetUp());
        plant_pair(row.word0);
        kit::fill(kDb + DB_Q_STATUS, 16, 0xEE);
        // For key 0x200 the first match is index 1, at kT88 + 88; its link 0x40B is DataTable40
        // record 2, at kT40 + 80. An absent key falls back to record 0, and the status then comes
        // from that record's word 0, so status 0 does not prove the key was found.
        dk::call(0x8B4BC, {kDb, row.column, row.key});
        expect_selection(selection(), row.want);
    }
}

TEST_F(BootPair, QueryPrefersTheArchiveRecordSet) {
    plant_pair();
    constexpr uint32_t kSet88 = dk::kData + 0x20000, kSet40 = dk::kData + 0x30000;
    dk::plant_records(kSet88, 88, {{1, 0x50, 0x200}, {}});
    dk::plant_records(kSet40, 40, {{0x50}, {}});
    psp_write32(kDb + DB_SET_COUNT, 1);
    psp_write32(kDb + DB_SET_T88, kSet88);
    psp_write32(kDb + DB_SET_T40, kSet40);
    dk::call(0x8B4BC, {kDb, 2, 0x200});
    expect_selection(selection(), {0, 0, kSet88, kSet40, 2});
    // A key only the boot pair holds.
    dk::call(0x8B4BC, {kDb, 2, 0x300});
    // The set has no 0x300, so the source goes back to 1; boot record 2 has word 0 equal to 0,
    // hence the failed status.
    expect_selection(selection(), {0xFFFFFFFF, 2, kT88 + 176, kT40, 1});
}

// The copy's fields receive the answer; the record keeps its own.
TEST_F(BootPair, QueryOnACopyWritesOnlyTheCopy) {
    plant_pair();
    constexpr uint32_t kCopy = 0x08E00000;
    std::vector<uint8_t> image = kit::bytes(kDb, GAME_DATABASE_SIZE);
    kit::plant(kCopy, image.data(), image.size());
    // Filled after the copy was taken, so an answer written to the original by mistake would
    // replace the pattern and break the final comparison.
    kit::fill(kDb + DB_Q_STATUS, 16, 0xEE);
    const std::vector<uint8_t> before = kit::bytes(kDb, GAME_DATABASE_SIZE);
    dk::call(0x8B4BC, {kCopy, 2, 0x200});
    expect_selection(selection(kCopy), {0, 1, kT88 + 88, kT40 + 80, 1});
    EXPECT_EQ(kit::bytes(kDb, GAME_DATABASE_SIZE), before);
}

// Guard: no boot pair yet reads no record; status -1 and null records.
TEST_F(BootPair, QueryBeforeTheBootPairReadsNoRecord) {
    kit::fill(kDb + DB_Q_STATUS, 16, 0xEE);
    dk::call(0x8B4BC, {kDb, 2, 0x200});
    // With no table address the query must not form a record address from index 0, so both
    // addresses are 0, while the source still says boot pair.
    expect_selection(selection(), {0xFFFFFFFF, 0, 0, 0, 1});
    EXPECT_EQ(data_tables_guard_count(DT_GUARD_NO_TABLE), 1u);
    // The nearest normal case: a loaded table with the key absent reads record 0.
    plant_pair();
    dk::call(0x8B4BC, {kDb, 2, 0x777});
    expect_selection(selection(), {0, 0, kT88, kT40 + 40, 1});
    EXPECT_EQ(data_tables_guard_count(DT_GUARD_NO_TABLE), 1u);
}

} // namespace
