// Per-play data files of slots 0 and 1 over fake member requests, their
// lookups by id, and the record-set queries.
#include "data_kit.h"
#include "guest/files/manager/exports.h"

namespace {

using dk::kDb;

// The two tables lie 0x1000 bytes apart, so the few 26-byte name records and 50-byte pair records
// planted here cannot run into each other.
constexpr uint32_t kNames = dk::kData, kPairs = dk::kData + 0x1000;
// Two different keys, so that an open call shows which slot's archive it was given.
constexpr uint32_t kArchive0 = 0xA0, kArchive1 = 0xA1;

// Fixture for the tests of slots 0 and 1. SetUp is also called in the middle of tests to go back
// to an empty call log and cleared slots, so it must stay callable more than once.
class PlayData : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(dk::setup());
        // The loaders print the slot's id into these patterns: id 7 gives "name007.bin" and id 12
        // gives "name012.bin".
        kit::plant_str(0xEE6BC, "name%03d.bin");
        kit::plant_str(0xEE6DC, "pair%03d.bin");
        kit::plant_str(0xEE6FC, "extra%03d.bin");
        psp_write32(kDb + DB_SLOT_KEYS, kArchive0);
        psp_write32(kDb + DB_SLOT_KEYS + 4, kArchive1);
        // Ids are halfwords, so slot 1 lies 2 bytes on, while the archive keys above step by 4.
        psp_write16(kDb + DB_SLOT_IDS, 7);
        psp_write16(kDb + DB_SLOT_IDS + 2, 12);
    }
    static uint32_t key(const char* name) { return kit::name_hash(name); }
    // Records of the name file: id, then the name's first byte repeated.
    static void plant_names(uint32_t at, uint32_t stride, std::initializer_list<uint16_t> ids) {
        uint32_t i = 0;
        for (uint16_t id : ids) {
            // The fill covers the whole record, so the id has to be written after it or its two
            // bytes would be lost.
            kit::fill(at + stride * i, stride, (uint8_t)('a' + i));
            psp_write16(at + stride * i, id);
            ++i;
        }
    }
};

TEST_F(PlayData, LoadOpensEachMemberOnceFromTheSlotsArchive) {
    // The name lives in the step's frame: taken at the call.
    std::vector<std::string> names;
    // Both open forms answer with the hash of the printed name. The loader stores that answer as
    // the slot's key, which is what the key checks further down compare.
    for (uint32_t a : {files_manager::OPEN_MEMBER, files_manager::OPEN_MEMBER_SECOND_FORM})
        dk::answer(a, [&names](const dk::Call& c) {
            names.push_back(kit::str(c.args[1]));
            return kit::name_hash(names.back());
        });
    dk::call(0x8DF5C, {kDb, 0, 0x101}); // low byte: slot 1
    // The name and pair files come from 0x8DF5C, the extra file from 0x8E364, which uses the
    // second open form.
    dk::call(0x8E364, {kDb, 0, 1});
    dk::call(0x8DF5C, {kDb, 0, 1});     // keys set: nothing more
    dk::call(0x8E364, {kDb, 0, 1});
    // Two opens for four calls: the first call asks for name and pair, and its repeat finds both
    // keys set.
    const auto opens = dk::calls_to(files_manager::OPEN_MEMBER);
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(names, (std::vector<std::string>{"name012.bin", "pair012.bin", "extra012.bin"}));
    for (const dk::Call& c : opens) {
        EXPECT_EQ(c.args[0], files_manager::globals::FILE_MANAGER);
        // The archive argument was 0 in these calls, so the key kept for slot 1 is used instead.
        EXPECT_EQ(c.args[2], kArchive1);
        EXPECT_EQ(c.args[3], 0xFFFFu);
        EXPECT_EQ(c.args[4], 0u);
    }
    const auto extra = dk::calls_to(files_manager::OPEN_MEMBER_SECOND_FORM);
    ASSERT_EQ(extra.size(), 1u);
    EXPECT_EQ(extra[0].args[2], kArchive1);
    EXPECT_EQ(extra[0].args[3], 0xFFFFu);
    EXPECT_EQ(dk::w(DB_NAME_KEY + 4), key("name012.bin"));
    EXPECT_EQ(dk::w(DB_PAIR_KEY + 4), key("pair012.bin"));
    EXPECT_EQ(dk::w(DB_EXTRA_KEY + 4), key("extra012.bin"));
    // Slot 0 was not asked for, so its key is still 0.
    EXPECT_EQ(dk::w(DB_NAME_KEY), 0u);
    // The name buffer is cleared before each print.
    EXPECT_EQ(dk::calls_to(dk::kMemsetNid).size(), 3u);
    EXPECT_EQ(dk::calls_to(dk::kMemsetNid)[0].args[2], 264u);

    // A given archive key wins; data already taken keeps a file closed.
    ASSERT_NO_FATAL_FAILURE(SetUp());
    // Slot 0 now has a name address but no name key. The address alone is enough to skip the name
    // file, which leaves the pair file as the single open.
    psp_write32(kDb + DB_NAME_DATA, kNames);
    dk::call(0x8DF5C, {kDb, 0x5555, 0});
    ASSERT_EQ(dk::calls_to(files_manager::OPEN_MEMBER).size(), 1u);
    EXPECT_EQ(kit::str(dk::g_log.back().args[1]), "pair007.bin"); // the frame is left as it was
    EXPECT_EQ(dk::g_log.back().args[2], 0x5555u);
    EXPECT_EQ(dk::w(DB_NAME_KEY), 0u);
}

TEST_F(PlayData, FinishPollsInOrderAndTakesDataWithCounts) {
    // One case of the finish step: the two request statuses and the missing flag go in; the return
    // value, the number of polls and the slot's stored fields come out. A count of 0xEEEE means
    // the field was not written.
    struct Row {
        const char* what;
        uint32_t s_name, s_pair;
        bool missing;
        uint32_t v0, polls;
        uint32_t name_data, name_count, pair_data, pair_count;
    };
    // Status 0 is still loading and makes the finish return 1. Nothing is taken until both polls
    // have passed, so in "pair loading" the name file stays untaken although it is in. The missing
    // flag also stops the taking, but with a return of 0. Status 3 ends the wait without data, so
    // address and count become 0.
    const Row rows[] = {
        {"name loading", 0, 1, false, 1, 1, 0, 0xEEEE, 0, 0xEEEE},
        {"pair loading", 1, 0, false, 1, 2, 0, 0xEEEE, 0, 0xEEEE},
        {"both in", 1, 1, false, 0, 2, kNames, 1, kPairs, 1},
        {"missing request", 1, 1, true, 0, 2, 0, 0xEEEE, 0, 0xEEEE},
        {"name failed", 3, 1, false, 0, 2, 0, 0, kPairs, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(SetUp());
        const uint32_t kn = 0x111, kp = 0x222;
        psp_write32(kDb + DB_NAME_KEY + 4, kn);
        psp_write32(kDb + DB_PAIR_KEY + 4, kp);
        // The marker separates a count that was stored as 0 from one that was not stored at all.
        psp_write16(kDb + DB_NAME_COUNT + 2, 0xEEEE);
        psp_write16(kDb + DB_PAIR_COUNT + 2, 0xEEEE);
        // Counts are whole records, rounded down: 27 / 26 and 99 / 50 both give 1, where rounding
        // up would give 2.
        dk::g_reqs[kn] = {row.s_name, kNames, 27, true}; // 27 bytes: one record
        dk::g_reqs[kp] = {row.s_pair, kPairs, 99, true}; // 99 bytes: one record
        psp_write8(dk::kFm + files_manager::file_manager::MISSING_FLAG, row.missing ? 1 : 0);
        // The slot number is the low byte, so 0x301 means slot 1.
        EXPECT_EQ(dk::call(0x8E06C, {kDb, 0x301}), row.v0);
        EXPECT_EQ(dk::calls_to(files_manager::STATUS_NOTE_MISSING).size(), row.polls);
        // The name request is polled first; when it is still loading the pair request is not
        // polled.
        EXPECT_EQ(dk::g_log[0].args[1], kn);
        EXPECT_EQ(dk::w(DB_NAME_DATA + 4), row.name_data);
        EXPECT_EQ(dk::h(DB_NAME_COUNT + 2), row.name_count);
        EXPECT_EQ(dk::w(DB_PAIR_DATA + 4), row.pair_data);
        EXPECT_EQ(dk::h(DB_PAIR_COUNT + 2), row.pair_count);
        EXPECT_EQ(dk::w(DB_NAME_DATA), 0u); // slot 0 untouched
    }
    // The count comes from the last row, where the name request is finished but gives no data.
    EXPECT_EQ(data_tables_guard_count(DT_GUARD_EMPTY_REQUEST), 1u);
    // Taken data stays: a second finish polls and takes nothing again.
    dk::g_reqs[0x111].status = 1;
    // The last row left the name address at 0, so this finish still takes the name file, now at
    // its new address. The pair address is set and is kept, which is why a single DATA call is
    // logged.
    dk::g_reqs[0x111].data = kNames + 8;
    dk::g_log.clear();
    EXPECT_EQ(dk::call(0x8E06C, {kDb, 1}), 0u);
    EXPECT_EQ(dk::w(DB_PAIR_DATA + 4), kPairs);
    EXPECT_EQ(dk::w(DB_NAME_DATA + 4), kNames + 8);
    EXPECT_EQ(dk::calls_to(files_manager::DATA).size(), 1u);
    // A 25-byte name file has no record.
    ASSERT_NO_FATAL_FAILURE(SetUp());
    // Slot 0's keys are 0 after SetUp, so both polls ask for request 0. Its 25 bytes give 25 / 26
    // = 0 records, yet the address is stored all the same.
    dk::g_reqs[0] = {1, kNames, 25, true};
    EXPECT_EQ(dk::call(0x8E06C, {kDb, 0}), 0u);
    EXPECT_EQ(dk::h(DB_NAME_COUNT), 0u);
    EXPECT_EQ(dk::w(DB_NAME_DATA), kNames);
}

TEST_F(PlayData, FinishWritesOnlyTheSlotsDataAndCounts) {
    // Slot 0 would pass with a wrong step between slots; slot 1 shows that addresses step by 4
    // bytes and counts by 2.
    for (uint32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NO_FATAL_FAILURE(SetUp());
        psp_write32(kDb + DB_NAME_KEY + 4 * k, 0x111);
        psp_write32(kDb + DB_PAIR_KEY + 4 * k, 0x222);
        dk::g_reqs[0x111] = {1, kNames, 27, true};
        dk::g_reqs[0x222] = {1, kPairs, 99, true};
        // The listed fields are what the finish depends on: the keys it polls and the addresses,
        // which must be 0 for data to be taken. The counts are not inputs, so they are left out.
        kit::Untouched db(kDb, GAME_DATABASE_SIZE,
                          {{DB_NAME_KEY + 4 * k, 4}, {DB_PAIR_KEY + 4 * k, 4}, {DB_NAME_DATA + 4 * k, 4},
                           {DB_PAIR_DATA + 4 * k, 4}});
        EXPECT_EQ(dk::call(0x8E06C, {kDb, k}), 0u);
        EXPECT_EQ(dk::h(DB_NAME_COUNT + 2 * k), 1u);
        EXPECT_EQ(dk::h(DB_PAIR_COUNT + 2 * k), 1u);
        // Twelve bytes may change for a slot: two 4-byte addresses and two 2-byte counts. The keys
        // have to survive, since the release needs them to close the requests.
        db.expect_only({{DB_NAME_DATA + 4 * k, 4}, {DB_NAME_COUNT + 2 * k, 2}, {DB_PAIR_DATA + 4 * k, 4},
                        {DB_PAIR_COUNT + 2 * k, 2}});
    }
}

TEST_F(PlayData, ExtraPollIgnoresTheMissingFlag) {
    psp_write32(kDb + DB_EXTRA_KEY + 4, 0x333);
    dk::g_reqs[0x333] = {0, 0, 0, true};
    EXPECT_EQ(dk::call(0x8E408, {kDb, 1}), 1u);
    dk::g_reqs[0x333].status = 1;
    EXPECT_EQ(dk::call(0x8E408, {kDb, 1}), 0u);
    // The result 0 stands both for a loaded file and for a key that is not listed, so a caller can
    // tell them apart by the missing flag but not by the return value.
    psp_write32(kDb + DB_EXTRA_KEY + 4, 0x999); // not listed: the flag, and 0
    EXPECT_EQ(dk::call(0x8E408, {kDb, 1}), 0u);
    EXPECT_EQ(psp_read8(dk::kFm + files_manager::file_manager::MISSING_FLAG), 1u);
}

TEST_F(PlayData, ReleasesCloseListedKeysAndClearKeysAndAddresses) {
    // Both slots share the name files' keys: each is closed once per slot.
    const uint32_t kn = 0x111, kp = 0x222, ke = 0x333;
    for (uint32_t k = 0; k < 2; ++k) {
        psp_write32(kDb + DB_NAME_KEY + 4 * k, kn);
        psp_write32(kDb + DB_PAIR_KEY + 4 * k, kp);
        psp_write32(kDb + DB_NAME_DATA + 4 * k, kNames);
        psp_write32(kDb + DB_PAIR_DATA + 4 * k, kPairs);
        // A count is planted to show that the release leaves it standing while the address goes to
        // 0.
        psp_write16(kDb + DB_NAME_COUNT + 2 * k, 5);
    }
    psp_write32(kDb + DB_EXTRA_KEY, ke);
    // Two holds on the shared name key. A close takes one away, so the key is still listed when
    // slot 1's turn comes and is closed a second time.
    int uses_n = 2;
    dk::answer(files_manager::IS_LISTED,
               [&](const dk::Call& c) { return c.args[1] == kn ? (uses_n > 0 ? 1u : 0u) : c.args[1] == kp ? 2u : 1u; });
    dk::answer(files_manager::CLOSE, [&](const dk::Call& c) { if (c.args[1] == kn) --uses_n; return 0u; });
    dk::call(0x8E1A0, {kDb});
    std::vector<uint32_t> keys;
    for (const dk::Call& c : dk::g_log) keys.push_back(c.args[1]);
    // Exactly 1 closes: the pair key's answer 2 closes nothing.
    EXPECT_EQ(dk::callees(),
              (std::vector<uint32_t>{files_manager::IS_LISTED, files_manager::CLOSE, files_manager::IS_LISTED, files_manager::CLOSE,
                                                    files_manager::IS_LISTED, files_manager::IS_LISTED}));
    // The name keys of both slots are handled before the pair keys, and a close uses the same key
    // as the listing check just before it.
    EXPECT_EQ(keys, (std::vector<uint32_t>{kn, kn, kn, kn, kp, kp}));
    for (uint32_t k = 0; k < 2; ++k) {
        EXPECT_EQ(dk::w(DB_NAME_KEY + 4 * k), 0u);
        // Pair keys are cleared even though their requests were not closed: clearing does not
        // depend on the listing answer.
        EXPECT_EQ(dk::w(DB_PAIR_KEY + 4 * k), 0u);
        EXPECT_EQ(dk::w(DB_NAME_DATA + 4 * k), 0u);
        EXPECT_EQ(dk::w(DB_PAIR_DATA + 4 * k), 0u);
        EXPECT_EQ(dk::h(DB_NAME_COUNT + 2 * k), 5u);
    }
    // The extra file has its own release at 0x8E454; this one leaves its key alone.
    EXPECT_EQ(dk::w(DB_EXTRA_KEY), ke);
    dk::g_log.clear();
    dk::call(0x8E454, {kDb});
    EXPECT_EQ(dk::callees(),
              (std::vector<uint32_t>{files_manager::IS_LISTED, files_manager::CLOSE, files_manager::IS_LISTED, files_manager::CLOSE}));
    EXPECT_EQ(dk::g_log[1].args[1], ke);
    EXPECT_EQ(dk::g_log[3].args[1], 0u); // key 0 reported listed by the fake
    EXPECT_EQ(dk::w(DB_EXTRA_KEY), 0u);
}

TEST_F(PlayData, LookupsByIdGiveTheFirstMatchElseTheFirstName) {
    // Id 9 appears twice, so a hit must give the record at +26 and not the one at +52.
    plant_names(kNames, 26, {4, 9, 9});
    plant_names(kPairs, 50, {4, 9, 9, 0x10});
    psp_write32(kDb + DB_NAME_DATA + 4, kNames);
    psp_write16(kDb + DB_NAME_COUNT + 2, 3);
    psp_write32(kDb + DB_PAIR_DATA + 4, kPairs);
    psp_write16(kDb + DB_PAIR_COUNT + 2, 3);     // the fourth record is not counted
    struct Row {
        uint32_t fn, id, a3, want;
    };
    // Names start behind the 2-byte id. A pair record holds two names of 24 bytes, at +2 and +26,
    // and any non-zero a3 tested picks the second. An id that is not found falls back to the first
    // record's first name, even with a3 set. The id is compared in full, so 0x10009 does not match
    // 9.
    const Row rows[] = {
        {0x8E284, 9, 0, kNames + 26 + 2}, {0x8E284, 4, 0, kNames + 2}, {0x8E284, 5, 0, kNames + 2},
        {0x8E284, 0x10009, 0, kNames + 2}, {0x8E2EC, 9, 0, kPairs + 50 + 2}, {0x8E2EC, 9, 7, kPairs + 50 + 26},
        {0x8E2EC, 0x10, 1, kPairs + 2},    {0x8E2EC, 5, 1, kPairs + 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(dk::call(row.fn, {kDb, 0x201, row.id, row.a3}), row.want);
    }
    // No records: the first name; data not taken: no record is read.
    psp_write16(kDb + DB_NAME_COUNT + 2, 0);
    EXPECT_EQ(dk::call(0x8E284, {kDb, 1, 4}), kNames + 2);
    EXPECT_EQ(data_tables_guard_count(DT_GUARD_NO_TABLE), 0u);
    // Slot 0 has a count of 4 but no table. The lookup skips the records and returns its usual
    // fallback, address + 2, which is 0 + 2 = 2 here, and the guard counts it.
    psp_write32(kDb + DB_PAIR_DATA, 0);
    psp_write16(kDb + DB_PAIR_COUNT, 4);
    EXPECT_EQ(dk::call(0x8E2EC, {kDb, 0, 0, 1}), 2u);
    EXPECT_EQ(data_tables_guard_count(DT_GUARD_NO_TABLE), 1u);
}

TEST_F(PlayData, SlotsPastOneAreRefused) {
    dk::call(0x8DF5C, {kDb, 0, 2});
    dk::call(0x8E364, {kDb, 0, 2});
    EXPECT_EQ(dk::call(0x8E06C, {kDb, 2}), 0u);
    // A refused slot makes no calls at all: no name is printed, nothing is opened and nothing is
    // polled.
    EXPECT_TRUE(dk::g_log.empty());
    EXPECT_EQ(data_tables_guard_count(DT_GUARD_PLAY_SLOT), 3u);
}

// Shares the play-data setup; the separate name groups the record-set tests.
class RecordSet : public PlayData {};

TEST_F(RecordSet, ColumnSearchChoosesFirstMatchElseTheLastUncompared) {
    constexpr uint32_t kRecs = dk::kData + 0x2000;
    psp_write32(kDb + DB_SET_RECORDS, kRecs);
    struct Row {
        uint16_t n;
        std::vector<uint32_t> column1;
        uint32_t value, want;
    };
    // The last record is chosen without a comparison, so {1, 2, 3, 5} and {1, 2, 3, 4} both give
    // index 3 for the value 5. With duplicates the first match wins. Count 0x8000 is negative as a
    // signed halfword and, like 0, gives record 0.
    const Row rows[] = {
        {0, {}, 5, 0},
        {1, {5}, 5, 0},
        {4, {1, 2, 3, 5}, 5, 3},
        {4, {1, 2, 3, 4}, 5, 3},
        {4, {1, 5, 5, 4}, 5, 1},
        {4, {5, 1, 1, 1}, 5, 0},
        {0x8000, {5}, 5, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.n);
        std::vector<std::vector<uint32_t>> recs;
        // Column 0 holds 0xC0 in all records, so a search that read the wrong column would find no
        // match.
        for (uint32_t v : row.column1) recs.push_back({0xC0, v});
        dk::plant_records(kRecs, 88, recs);
        psp_write16(kDb + DB_SET_RECORD_COUNT, row.n);
        psp_write32(kDb + DB_SET_CHOSEN, 0xEEEEEEEE);
        // The column is the low halfword of the argument, so 0x70001 means column 1.
        EXPECT_EQ(dk::call(0x8E4FC, {kDb, 0x70001, row.value}), row.want);
        // The search also stores the address of the chosen record: index 3 gives kRecs + 264.
        EXPECT_EQ(dk::w(DB_SET_CHOSEN), kRecs + 88 * row.want);
    }
    // A negative column reads before the record.
    dk::plant_records(kRecs, 88, {{1}, {9}, {9}});
    psp_write32(kRecs + 88 - 4, 0xAB); // column -1 of record 1
    psp_write16(kDb + DB_SET_RECORD_COUNT, 3);
    EXPECT_EQ(dk::call(0x8E4FC, {kDb, 0xFFFF, 0xAB}), 1u);
    // This getter returns the start of the set, not the record chosen last, which is kRecs + 88 at
    // this point.
    EXPECT_EQ(dk::call(0x8E4EC, {kDb}), kRecs);
    psp_write16(kDb + DB_SET_RECORD_COUNT, 0x8001);
    // The count is sign-extended when read: 0x8001 comes back as 0xFFFF8001.
    EXPECT_EQ(dk::call(0x8E4F4, {kDb}), 0xFFFF8001u);
}

TEST_F(RecordSet, EntryLookupsByKey) {
    constexpr uint32_t kEntries = dk::kData + 0x3000;
    psp_write32(kDb + DB_SET_ENTRIES, kEntries);
    // The duplicate key belongs to entries 1 and 2, so hits must carry entry 1's values. Its top
    // bit is set, which brings out how the lookups widen a halfword key.
    const uint16_t keys[] = {3, 0xFFF0, 0xFFF0};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t e = kEntries + 44 * i;
        kit::fill(e, 44, 0);
        psp_write16(e, keys[i]);
        // A 44-byte entry holds its key at +0, five words from +4 and five more from +0x18.
        for (uint32_t j = 0; j < 5; ++j) {
            psp_write32(e + 4 + 4 * j, 0xAB000000u + 0x100 * i + j); // high half: not read
            psp_write32(e + 0x18 + 4 * j, 0xC0000000u + 0x100 * i + j);
        }
    }
    psp_write32(kDb + DB_SET_ENTRY_COUNT, 3);
    // Entry 1, index 2 of the second group. The key 0xFFF0 is matched here by its sign-extended
    // form.
    EXPECT_EQ(dk::call(0x8E564, {kDb, 0xFFFFFFF0, 2}), 0xC0000102u);
    EXPECT_EQ(dk::call(0x8E5F0, {kDb, 0xFFFFFFF0, 4}), 0x104u);
    // The upper half of the key does not count in this lookup: 0x10003 finds key 3 and gives entry
    // 0's value 1.
    EXPECT_EQ(dk::call(0x8E5F0, {kDb, 0x10003, 1}), 1u);
    EXPECT_EQ(dk::call(0x8E5B0, {kDb, 0xFFF0}), kEntries + 44 + 0x18);
    // This lookup takes the stored key as unsigned and compares all 32 bits, so 0xFFF0 is found
    // and 0xFFFFFFF0 is not.
    EXPECT_EQ(dk::call(0x8E5B0, {kDb, 0xFFFFFFF0}), 0u);
    EXPECT_EQ(dk::call(0x8E564, {kDb, 9, 1}), 0u);
    // The entry count is signed: 0xFFFFFFFF is -1 and behaves like an empty set, so the null table
    // address does no harm.
    for (uint32_t n : {0u, 0xFFFFFFFFu}) {
        psp_write32(kDb + DB_SET_ENTRY_COUNT, n);
        psp_write32(kDb + DB_SET_ENTRIES, 0); // not read
        EXPECT_EQ(dk::call(0x8E564, {kDb, 0, 0}), 0u);
        EXPECT_EQ(dk::call(0x8E5F0, {kDb, 0, 0}), 0u);
        EXPECT_EQ(dk::call(0x8E5B0, {kDb, 0}), 0u);
    }
}

} // namespace
