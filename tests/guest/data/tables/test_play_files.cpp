// Per-play record files and cached files over fake requests and a fake
// cache: open, finish and release orders, the lookups, the slots.
#include "data_kit.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"

namespace {

using dk::kDb;

// The numbers in the names are the record sizes in bytes, 26 and 50.
constexpr uint32_t kT26 = dk::kData, kT50 = dk::kData + 0x1000;

// Fixture that plants the file names the code reads from guest memory. Tests with several rows
// call SetUp again for a fresh database and log.
class PlayFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(dk::setup());
        kit::plant_str(0xEE35C, "names26.bin");
        kit::plant_str(0xEE37C, "names50.bin");
        // A cached name repeats the last digits of its own address, "c3c4" at 0xEE3C4, so the hash
        // found in a slot tells which string the code used.
        static const char* const kCached[] = {"c3c4", "c398", "c3ac", "c3d4", "c3e4", "c3f8", "c404"};
        static const uint32_t kAt[] = {0xEE3C4, 0xEE398, 0xEE3AC, 0xEE3D4, 0xEE3E4, 0xEE3F8, 0xEE404};
        for (int i = 0; i < 7; ++i) kit::plant_str(kAt[i], kCached[i]);
    }
    uint32_t k26 = kit::name_hash("names26.bin"), k50 = kit::name_hash("names50.bin");
};

TEST_F(PlayFiles, OpenRequestsEachFileOnce) {
    psp_write32(kDb + DB_ARCHIVE_KEY, 0xA1);
    dk::call(0x8B614, {kDb});
    dk::call(0x8B614, {kDb}); // slots set: nothing more
    ASSERT_EQ(dk::callees(), (std::vector<uint32_t>{files_manager::OPEN_MEMBER, files_manager::OPEN_MEMBER}));
    EXPECT_EQ(kit::str(dk::g_log[0].args[1]), "names26.bin");
    EXPECT_EQ(dk::g_log[0].args[2], 0xA1u);
    EXPECT_EQ(dk::g_log[0].args[3], 0xFFFFu);
    // The key returned by the open is kept in the slot; slot 0 belongs to the 26-byte table and
    // slot 1 to the 50-byte table.
    EXPECT_EQ(dk::w(DB_SLOTS), k26);
    EXPECT_EQ(dk::w(DB_SLOTS + 4), k50);
    // After a finished load the pointers keep it from opening again.
    psp_write32(kDb + DB_SLOTS, 0);
    // Both keys are 0 now, so nothing but the table addresses set next can hold back a new open.
    psp_write32(kDb + DB_SLOTS + 4, 0);
    psp_write32(kDb + DB_T26, kT26);
    psp_write32(kDb + DB_T50, kT50);
    dk::call(0x8B614, {kDb});
    EXPECT_EQ(dk::g_log.size(), 2u);
}

TEST_F(PlayFiles, FinishTakesEachTableOnce) {
    struct Row {
        const char* what;
        uint32_t s26, s50, v0;
        std::vector<uint32_t> calls;
        uint32_t t26, n26, t50, n50;
    };
    // Both statuses are asked before any data is taken, and a first file still loading ends the
    // step after one call. Counts round down: 53 / 26 = 2 and 150 / 50 = 3. Status 2 finishes
    // without data: SIZE is still called, but address and count become 0.
    const Row rows[] = {
        {"first loading", 0, 1, 1, {files_manager::STATUS}, 0, 0, 0, 0},
        {"second loading", 1, 0, 1, {files_manager::STATUS, files_manager::STATUS}, 0, 0, 0, 0},
        {"both in", 1, 1, 0, {files_manager::STATUS, files_manager::STATUS, files_manager::DATA, files_manager::SIZE, files_manager::DATA, files_manager::SIZE},
         kT26, 2, kT50, 3},
        {"first without data", 2, 1, 0, {files_manager::STATUS, files_manager::STATUS, files_manager::DATA, files_manager::SIZE, files_manager::DATA, files_manager::SIZE},
         0, 0, kT50, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(SetUp());
        psp_write32(kDb + DB_SLOTS, k26);
        psp_write32(kDb + DB_SLOTS + 4, k50);
        dk::g_reqs[k26] = {row.s26, kT26, 53, true};
        dk::g_reqs[k50] = {row.s50, kT50, 150, true};
        EXPECT_EQ(dk::call(0x8B6A0, {kDb}), row.v0);
        // The order of calls is part of the check: two statuses, then data and size for one table
        // after the other.
        EXPECT_EQ(dk::callees(), row.calls);
        EXPECT_EQ(dk::w(DB_T26), row.t26);
        EXPECT_EQ(dk::h(DB_T26_COUNT), row.n26);
        EXPECT_EQ(dk::w(DB_T50), row.t50);
        EXPECT_EQ(dk::h(DB_T50_COUNT), row.n50);
    }
    // A table taken is not replaced: the second finish reads only statuses.
    dk::g_reqs[k26].status = 1;
    dk::g_log.clear();
    // The last row left the 26-byte table at 0, so that one is taken now, with one DATA and one
    // SIZE call. The 50-byte table is already set and causes neither.
    EXPECT_EQ(dk::call(0x8B6A0, {kDb}), 0u);
    EXPECT_EQ(dk::callees(),
              (std::vector<uint32_t>{files_manager::STATUS, files_manager::STATUS, files_manager::DATA, files_manager::SIZE}));
    EXPECT_EQ(dk::w(DB_T26), kT26);
}

TEST_F(PlayFiles, ReleaseClearsListedSlotsAndBothPointers) {
    psp_write32(kDb + DB_SLOTS, k26);
    psp_write32(kDb + DB_SLOTS + 4, k50);
    psp_write32(kDb + DB_T26, kT26);
    psp_write32(kDb + DB_T50, kT50);
    psp_write16(kDb + DB_T26_COUNT, 2);
    // Request 1 is listed and request 0 is not, so the release shows both outcomes in one call.
    dk::g_reqs[k50] = {1, kT50, 50, true}; // slot 0's request is gone
    dk::call(0x8B7A0, {kDb});
    EXPECT_EQ(dk::callees(),
              (std::vector<uint32_t>{files_manager::IS_LISTED, files_manager::IS_LISTED, files_manager::CLOSE}));
    // A slot whose request is not listed is neither closed nor cleared; its old key stays.
    EXPECT_EQ(dk::w(DB_SLOTS), k26);
    EXPECT_EQ(dk::w(DB_SLOTS + 4), 0u);
    // The table addresses are cleared whether or not the request was listed.
    EXPECT_EQ(dk::w(DB_T26), 0u);
    EXPECT_EQ(dk::w(DB_T50), 0u);
    // The count survives the release, so a non-zero count does not prove that a table is present;
    // the address has to be checked as well.
    EXPECT_EQ(dk::h(DB_T26_COUNT), 2u);
    // Guard: the released table is not read although its count stays.
    EXPECT_EQ(dk::call(0x8B84C, {kDb, 7}), 0u);
    EXPECT_EQ(data_tables_guard_count(DT_GUARD_NO_TABLE), 1u);
}

TEST_F(PlayFiles, LookupsByKey) {
    kit::fill(kT26, 52, 0);
    // The key is the first halfword of a record; the strings start behind it at +2.
    kit::plant16(kT26, {5});
    kit::plant16(kT26 + 26, {7});
    kit::fill(kT50, 100, 0);
    kit::plant16(kT50, {5});
    kit::plant16(kT50 + 50, {7});
    psp_write32(kDb + DB_T26, kT26);
    psp_write16(kDb + DB_T26_COUNT, 2);
    psp_write32(kDb + DB_T50, kT50);
    psp_write16(kDb + DB_T50_COUNT, 2);
    // The half matters for the 50-byte table only: 0 gives the string at +2, the non-zero values 1
    // and 2 the one at +26. Key 7 with half 1 is thus 50 + 26 = 76. A missing key falls back to
    // the first record's first string, even when half 1 was asked for.
    struct Row {
        uint32_t fn, key, half, v0;
    } rows[] = {
        {0x8B84C, 7, 0, kT26 + 28},     {0x8B84C, 5, 0, kT26 + 2},
        {0x8B84C, 9, 0, kT26 + 2},      {0x8B84C, 0x10007, 0, kT26 + 2}, // all 32 bits compared
        {0x8B8C0, 7, 1, kT50 + 76},     {0x8B8C0, 7, 0, kT50 + 52},
        {0x8B8C0, 9, 1, kT50 + 2},      {0x8B8C0, 5, 2, kT50 + 26},
    };
    for (const Row& row : rows) EXPECT_EQ(dk::call(row.fn, {kDb, row.key, row.half}), row.v0) << row.key;
    psp_write16(kDb + DB_T26_COUNT, 0);
    psp_write16(kDb + DB_T50_COUNT, 0);
    // With no records the two lookups differ: the 26-byte one returns 0, while the 50-byte one
    // still returns its first string.
    EXPECT_EQ(dk::call(0x8B84C, {kDb, 7}), 0u);
    EXPECT_EQ(dk::call(0x8B8C0, {kDb, 7, 0}), kT50 + 2);
    // Both tables have an address here, so an empty count alone does not trip the guard.
    EXPECT_EQ(data_tables_guard_count(DT_GUARD_NO_TABLE), 0u);
}

TEST_F(PlayFiles, CachedFilesByPlayMode) {
    // Mode 0 takes "c3c4" for slot 2 and modes 1 to 3 take "c398". Modes 1 and 2 also fill slot 5.
    // Mode 0x100 behaves as mode 0 because the low byte decides.
    struct Row {
        uint32_t mode;
        const char* slot2;
        bool slot5;
    } rows[] = {{0, "c3c4", false}, {1, "c398", true}, {2, "c398", true}, {3, "c398", false}, {0x100, "c3c4", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        ASSERT_NO_FATAL_FAILURE(SetUp());
        psp_write32(kDb + DB_ARCHIVE_KEY, 0xA1);
        dk::call(0x8B924, {kDb, row.mode});
        std::vector<uint32_t> want = {files_cache::HOLD_REQUEST, files_cache::HOLD_REQUEST, files_cache::HOLD_REQUEST};
        // The slot 5 file is requested second, between slot 2 and slot 3, and is the one that
        // comes from the archive.
        if (row.slot5) want.insert(want.begin() + 1, files_cache::HOLD_REQUEST_IN_ARCHIVE);
        EXPECT_EQ(dk::callees(), want);
        EXPECT_EQ(dk::w(DB_SLOTS + 8), kit::name_hash(row.slot2));
        EXPECT_EQ(dk::w(DB_SLOTS + 12), kit::name_hash("c3d4"));
        EXPECT_EQ(dk::w(DB_SLOTS + 16), kit::name_hash("c3e4"));
        EXPECT_EQ(dk::w(DB_SLOTS + 20), row.slot5 ? kit::name_hash("c3ac") : 0u);
        for (const dk::Call& c : dk::g_log) {
            EXPECT_EQ(c.args[0], files_cache::globals::FILE_CACHE);
            // The archive form carries the archive key as args[1], which moves the 0xFFFF argument
            // from args[3] to args[4].
            if (c.addr == files_cache::HOLD_REQUEST_IN_ARCHIVE) {
                EXPECT_EQ(c.args[1], 0xA1u);
                EXPECT_EQ(c.args[4], 0xFFFFu);
            } else {
                EXPECT_EQ(c.args[2], 0u);
                EXPECT_EQ(c.args[3], 0xFFFFu);
            }
        }
    }
}

TEST_F(PlayFiles, SingleRequestsReleasesPollersAndSlots) {
    dk::call(0x8BAB4, {kDb});
    dk::call(0x8BB60, {kDb});
    // The first request fills slot 7 and the second slot 6.
    EXPECT_EQ(dk::w(DB_SLOTS + 28), kit::name_hash("c3f8"));
    EXPECT_EQ(dk::w(DB_SLOTS + 24), kit::name_hash("c404"));
    // The pollers return bit 0 of the hold flags: 0xFE has all other bits set and still gives 0.
    for (uint32_t poller : {0x8BA18u, 0x8BAF4u, 0x8BBA0u}) {
        psp_write8(shell::globals::HOLD_FLAGS, 0xFE);
        EXPECT_EQ(dk::call(poller, {kDb}), 0u);
        psp_write8(shell::globals::HOLD_FLAGS, 0x01);
        EXPECT_EQ(dk::call(poller, {kDb}), 1u);
    }
    // Slot accessor on a copy, low 8 bits of the slot number.
    constexpr uint32_t kCopy = 0x08E00000;
    // The accessor must read from the address it is given, so the value is planted in a second
    // database and not in kDb.
    kit::fill(kCopy, GAME_DATABASE_SIZE, 0);
    psp_write32(kCopy + DB_SLOTS + 4, 0x1234);
    EXPECT_EQ(dk::call(0x8BB4C, {kCopy, 0x101}), 0x1234u);

    // Slot k gets the key 0x100 + k, so a logged key names its slot.
    for (int k = 2; k < 8; ++k) psp_write32(kDb + DB_SLOTS + 4 * k, 0x100 + k);
    psp_write32(kDb + DB_SLOTS + 20, 0);
    dk::g_log.clear();
    dk::call(0x8BA3C, {kDb}); // slot 5 empty: cancels 2, 3, 4 only
    // This drops slot 7, while the next call clears slot 6 through a flush instead of a drop.
    dk::call(0x8BB18, {kDb});
    dk::call(0x8BBC4, {kDb});
    ASSERT_EQ(dk::callees(),
              (std::vector<uint32_t>{files_cache::DROP_HELD, files_cache::DROP_HELD, files_cache::DROP_HELD,
                                                     files_cache::DROP_HELD, files_cache::FLUSH_HELD}));
    const uint32_t keys[] = {0x102, 0x103, 0x104, 0x107};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dk::g_log[i].args[1], keys[i]);
    for (int k = 2; k < 8; ++k) EXPECT_EQ(dk::w(DB_SLOTS + 4 * k), 0u) << k;
    psp_write32(kDb + DB_SLOTS + 20, 0x105);
    dk::g_log.clear();
    dk::call(0x8BA3C, {kDb});
    // Slot 5 is dropped first, then slots 2, 3 and 4. Those three were already cleared above, so
    // they are dropped without a check for 0; slot 5 is the one that is skipped when empty.
    EXPECT_EQ(dk::g_log.size(), 4u);
    EXPECT_EQ(dk::g_log[0].args[1], 0x105u);
}

} // namespace
