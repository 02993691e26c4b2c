// The four boot record tables over fake requests, and the lookups over
// planted tables.
#include "data_kit.h"
#include "guest/files/manager/exports.h"

namespace {

using dk::kDb;

// Records and file images are planted at this guest address, apart from the database object at
// kDb, so a pointer stored by a finish can be compared with an exact address.
constexpr uint32_t kData = dk::kData;

// One record file as the guest sees it: name_at is the address of its name string, start, finish
// and release are function entry addresses, and key, data and count are offsets that get added to
// kDb.
struct File {
    const char* name;
    uint32_t name_at, start, finish, release, key, data, count;
};
// The order matters because tests pick rows by index: 0 to 2 keep what their first finish took, 2
// also has section pointers, and 3 holds its count as a full word. Row 3 has no separate data
// offset, so its data column is the record pointer itself.
const File kFiles[4] = {
    {"t132", 0xEE410, 0x8BBF4, 0x8BC6C, 0x8BCF0, DB_T132_KEY, DB_T132_DATA, DB_T132_COUNT},
    {"t212", 0xEE42C, 0x8BDBC, 0x8BE34, 0x8BEC0, DB_T212_KEY, DB_T212_DATA, DB_T212_COUNT},
    {"t60", 0xEE448, 0x8C04C, 0x8C0C4, 0x8C19C, DB_T60_KEY, DB_T60_DATA, DB_T60_COUNT},
    {"t436", 0xEE464, 0x8C250, 0x8C2C8, 0x8C350, DB_T436_KEY, DB_T436, DB_T436_COUNT},
};

class BootTables : public ::testing::Test {
protected:
    // Row-driven tests call this again for each row, so a count, log entry or pointer left by one
    // row cannot satisfy the next.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(dk::setup());
        for (const File& f : kFiles) kit::plant_str(f.name_at, f.name);
    }
};

TEST_F(BootTables, StartsOpenByPathOrInsideTheArchive) {
    // A zero archive key makes the start open the file by path; a nonzero key makes it open a
    // member of that archive.
    for (uint32_t archive : {0u, 0xA1u}) {
        for (const File& f : kFiles) {
            SCOPED_TRACE(f.name);
            ASSERT_NO_FATAL_FAILURE(SetUp());
            psp_write32(kDb + DB_ARCHIVE_KEY, archive);
            dk::call(f.start, {kDb});
            ASSERT_EQ(dk::g_log.size(), 1u);
            const dk::Call& c = dk::g_log[0];
            EXPECT_EQ(c.addr, archive ? files_manager::OPEN_MEMBER : files_manager::OPEN_PATH);
            EXPECT_EQ(kit::str(c.args[1]), f.name);
            // The two openers take their arguments in different places: the archive key sits in
            // args[2] and moves 0xFFFF on to args[3], while a path open has 0xFFFF in args[2] and
            // 0 after it.
            if (archive) {
                EXPECT_EQ(c.args[2], archive);
                EXPECT_EQ(c.args[3], 0xFFFFu);
            } else {
                EXPECT_EQ(c.args[2], 0xFFFFu);
                EXPECT_EQ(c.args[3], 0u);
            }
            // The start must keep the request key in the database, since finish and release later
            // find the request through it. The value is the name's hash, which also indexes
            // dk::g_reqs.
            EXPECT_EQ(dk::w(f.key), kit::name_hash(f.name));
        }
    }
}

// Header counts, a 436n+r file, waiting and taking over once, as a table.
TEST_F(BootTables, FinishesTakeTheFileOver) {
    // In the rows, status 0 is still loading, 1 is ready with data and 2 is ready without. v0 is 1
    // while the caller must keep waiting and 0 once done. For the 212 and 60 files the count is
    // the smaller of the header and the whole records in the file: header 9 with 212 * 3 bytes
    // gives 3. The 436 file has only its size to go by: 1743 / 436 gives 3.
    struct Row {
        const char* what;
        int file;
        uint32_t status, size, header;
        uint32_t v0, count;
    } rows[] = {
        {"132 loading", 0, 0, 132 * 90, 0, 1, 87},
        {"132 count stays 87", 0, 1, 132 * 2, 5, 0, 87},
        {"212 header low 16 bits", 1, 1, 212 * 6, 0x00010005, 0, 5},
        {"212 header past the file", 1, 1, 212 * 3, 9, 0, 3},
        {"212 without data", 1, 2, 212 * 3, 9, 0, 0},
        {"60 header", 2, 1, 60 * 12, 10, 0, 10},
        {"60 header past the file", 2, 1, 60 * 8, 10, 0, 8},
        {"436 remainder dropped", 3, 1, 436 * 3 + 435, 0, 0, 3},
        {"436 without data", 3, 2, 436 * 3, 0, 0, 0},
        {"436 loading", 3, 0, 436, 0, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(SetUp());
        const File& f = kFiles[row.file];
        kit::fill(kData, 60 * 12, 0);
        // The count goes to both offsets, so a row need not say where its file keeps it.
        psp_write32(kData + 4, row.header);
        psp_write32(kData + 16, row.header);
        // Word 3 of records 1 to 7 holds a section's first record number, 10 * k. Record 0 keeps
        // the zero from the fill, which makes section 0 start at the table itself.
        for (uint32_t k = 1; k < 8; ++k) psp_write32(kData + 60 * k + 12, 10 * k);
        const uint32_t key = dk::file(f.name, row.status, kData, row.size);
        psp_write32(kDb + f.key, key);
        EXPECT_EQ(dk::call(f.finish, {kDb}), row.v0);
        // Reading the wrong width would mix in neighbouring bytes: the 436 count is a word, the
        // other three are halfwords.
        const uint32_t count = row.file == 3 ? dk::w(f.count) : dk::h(f.count);
        EXPECT_EQ(count, row.count);
        // The data pointer stays null while loading and also when the request ends without data.
        const uint32_t data = row.v0 == 0 && row.status == 1 ? kData : 0;
        EXPECT_EQ(dk::w(f.data), data);
        if (row.file == 2 && data) {
            EXPECT_EQ(dk::w(DB_T60), kData);
            // A section address is the table plus 60 bytes times its first record, so section 3 is
            // kData + 60 * 30 = kData + 1800. The row whose count is cut to 8 expects the same
            // addresses, so sections are not limited by the count.
            for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(dk::w(DB_T60_SECTIONS + 4 * k), kData + 600 * k) << k;
        }
    }
}

TEST_F(BootTables, SecondFinishKeepsWhatTheFirstTook) {
    for (int i = 0; i < 3; ++i) {
        const File& f = kFiles[i];
        SCOPED_TRACE(f.name);
        ASSERT_NO_FATAL_FAILURE(SetUp());
        kit::fill(kData, 60 * 12, 0);
        psp_write32(kData + 4, 2);
        psp_write32(kData + 16, 2);
        psp_write32(kDb + f.key, dk::file(f.name, 1, kData, 60 * 12));
        EXPECT_EQ(dk::call(f.finish, {kDb}), 0u);
        // Moving the request's data makes a second take visible: the stored pointer would change
        // from kData.
        dk::g_reqs[kit::name_hash(f.name)].data = kData + 0x1000;
        dk::g_log.clear();
        EXPECT_EQ(dk::call(f.finish, {kDb}), 0u);
        // The repeated finish may ask for the status but must make no other logged call.
        EXPECT_EQ(dk::callees(), (std::vector<uint32_t>{files_manager::STATUS_OR_READY}));
        EXPECT_EQ(dk::w(f.data), kData);
    }
    // DataTable436 takes the data on every call.
    const File& f = kFiles[3];
    psp_write32(kDb + f.key, dk::file(f.name, 1, kData, 436 * 2));
    dk::call(f.finish, {kDb});
    // Both address and size change here, so the new pointer and the count 436 * 5 / 436 = 5 show
    // that nothing from the first call was kept.
    dk::g_reqs[kit::name_hash(f.name)] = {1, kData + 0x1000, 436 * 5, true};
    dk::call(f.finish, {kDb});
    EXPECT_EQ(dk::w(DB_T436), kData + 0x1000);
    EXPECT_EQ(dk::w(DB_T436_COUNT), 5u);
}

TEST_F(BootTables, ReleasesCloseListedRequests) {
    for (const File& f : kFiles) {
        psp_write32(kDb + f.key, dk::file(f.name, 1, kData, 8));
        dk::call(f.release, {kDb});
        EXPECT_FALSE(dk::req(kit::name_hash(f.name))) << f.name;
    }
    // With the first round's closes dropped from the log, a close seen now could only come from
    // releasing a request that is no longer listed.
    dk::g_log.clear();
    for (const File& f : kFiles) dk::call(f.release, {kDb});
    EXPECT_EQ(dk::calls_to(files_manager::CLOSE).size(), 0u);
}

// Describes one search function: fn is its entry address, stride the record size in bytes, and the
// others are offsets from kDb. current is where the function leaves a pointer to the record it
// chose.
struct Lookup {
    uint32_t fn, records, count, stride, current;
};
const Lookup k132 = {0x8BD50, DB_T132, DB_T132_COUNT, 132, DB_T132_CUR};
const Lookup k212 = {0x8BF20, DB_T212, DB_T212_COUNT, 212, DB_T212_CUR};
const Lookup k60 = {0x8C1EC, DB_T60, DB_T60_COUNT, 60, DB_T60_CUR};

// The search compares one word column with a value and returns the first matching index. The 132
// and 60 searches begin at record 1, so {7, 1, 7} gives 2, while the 212 search begins at 0.
// Result 0 therefore also means not found. A count of 0x8000 is negative as a signed halfword and
// ends the 212 search before any record.
TEST_F(BootTables, LookupsKeepTheirFirstIndexAndFallback) {
    struct Row {
        const char* what;
        const Lookup* l;
        std::vector<uint32_t> words; // word 1 of records 0..
        uint32_t count, column, value, v0;
    } rows[] = {
        {"132 absent", &k132, {9, 1, 2}, 3, 1, 7, 0},
        {"132 only record 0", &k132, {7, 1, 2}, 3, 1, 7, 0},
        {"132 two holders", &k132, {0, 7, 7}, 3, 1, 7, 1},
        {"132 past the count", &k132, {0, 1, 7}, 2, 1, 7, 0},
        {"132 record 0 not tested", &k132, {7, 1, 7}, 3, 1, 7, 2},
        {"212 record 0", &k212, {7, 1, 2}, 3, 1, 7, 0},
        {"212 record 2", &k212, {0, 1, 7}, 3, 1, 7, 2},
        {"212 negative count", &k212, {0, 7, 7}, 0x8000, 1, 7, 0},
        {"60 record 2", &k60, {0, 1, 7}, 3, 1, 7, 2},
        {"60 only record 0", &k60, {7, 1, 2}, 3, 1, 7, 0},
        {"60 record 0 not tested", &k60, {7, 7, 2}, 3, 1, 7, 1},
        {"60 column's low 16 bits", &k60, {0, 1, 7}, 3, 0x10001, 7, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(SetUp());
        const Lookup& l = *row.l;
        for (size_t i = 0; i < row.words.size(); ++i) {
            kit::fill(kData + l.stride * (uint32_t)i, l.stride, 0);
            psp_write32(kData + l.stride * (uint32_t)i + 4, row.words[i]);
        }
        psp_write32(kDb + l.records, kData);
        psp_write16(kDb + l.count, row.count);
        EXPECT_EQ(dk::call(l.fn, {kDb, row.column, row.value}), row.v0);
        // A failed search still sets the current pointer, to record 0, so it points at a record
        // whenever the table is present.
        EXPECT_EQ(dk::w(l.current), kData + l.stride * row.v0);
    }
}

// Guard: before its file is in, DataTable132's fixed count reads nothing.
TEST_F(BootTables, LookupWithoutItsTableReadsNothing) {
    // Matching data is planted at guest address 0, so a search through the null table pointer
    // would return 5 instead of quietly finding nothing.
    kit::fill(0, 132 * 87, 0);
    psp_write32(132 * 5 + 4, 7); // what a read through 0 would find
    EXPECT_EQ(dk::call(k132.fn, {kDb, 1, 7}), 0u);
    EXPECT_EQ(dk::w(DB_T132_CUR), 0u);
    EXPECT_EQ(data_tables_guard_count(DT_GUARD_NO_TABLE), 1u);
    // The nearest normal case: a loaded table of 87 records.
    kit::fill(kData, 132 * 87, 0);
    // Record 86 is the last of 87, so finding it also checks the upper end of the search.
    psp_write32(kData + 132 * 86 + 4, 7);
    psp_write32(kDb + DB_T132, kData);
    EXPECT_EQ(dk::call(k132.fn, {kDb, 1, 7}), 86u);
    EXPECT_EQ(data_tables_guard_count(DT_GUARD_NO_TABLE), 1u);
}

// Group g covers records 3g - 2 to 3g, so group 2 is 4, 5 and 6. Word 1 says how many of them are
// used, and a record number must be below the count: with count 6, record 6 becomes null.
TEST_F(BootTables, RecordGroups) {
    struct Row {
        const char* what;
        uint32_t g, word1, count;
        std::array<uint32_t, 3> want; // record numbers, 0 = null
    } rows[] = {
        {"three", 1, 3, 7, {1, 2, 3}},
        {"one", 1, 1, 7, {1, 0, 0}},
        {"two", 2, 2, 7, {4, 5, 0}},
        {"all bits set", 1, 0xFFFFFFFF, 7, {1, 2, 3}},
        {"group 0", 0, 3, 7, {0, 0, 0}},
        {"last group whole", 2, 3, 7, {4, 5, 6}},
        {"third record past the count", 2, 3, 6, {4, 5, 0}},
        {"group past the count", 3, 3, 7, {0, 0, 0}},
        {"negative group", 0xFFFFFFFF, 3, 7, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(SetUp());
        kit::fill(kData, 212 * 10, 0);
        // All ten records carry the same word 1, so the result does not depend on which record
        // supplies it.
        for (uint32_t i = 0; i < 10; ++i) psp_write32(kData + 212 * i + 4, row.word1);
        psp_write32(kDb + DB_T212, kData);
        psp_write16(kDb + DB_T212_COUNT, row.count);
        // Filling the three slots first proves that unused ones are written as null, not just left
        // alone.
        kit::fill(kDb + DB_GROUP, 12, 0xEE);
        dk::call(0x8BF90, {kDb, row.g});
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(dk::w(DB_GROUP + 4 * k), row.want[k] ? kData + 212 * row.want[k] : 0u) << k;
    }
    EXPECT_EQ(data_tables_guard_count(DT_GUARD_GROUP), 3u); // the last row: all three refused
}

TEST_F(BootTables, Accessors) {
    psp_write32(kDb + DB_T132, 0x1234);
    EXPECT_EQ(dk::call(0x8BD40, {kDb}), 0x1234u);
    EXPECT_EQ(dk::call(0x8BD48, {kDb}), 87u);
    psp_write16(kDb + DB_T132_COUNT, 0xFFFE);
    // The count is a halfword that is sign-extended on return, so 0xFFFE comes back as 0xFFFFFFFE.
    EXPECT_EQ(dk::call(0x8BD48, {kDb}), 0xFFFFFFFEu);
    psp_write32(kDb + DB_T436, kData);
    // Record 3 lies 3 * 436 = 1308 bytes into the table.
    EXPECT_EQ(dk::call(0x8C3A0, {kDb, 3}), kData + 1308);
}

} // namespace
