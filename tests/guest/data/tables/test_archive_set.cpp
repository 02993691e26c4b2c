// The archive record set over fake folders and fake archive and member
// requests: the set-up's scan, the loader frame by frame, aborts, list
// blocks by mask bit, refused allocations, the release and the queries.
#include "data_kit.h"
#include "guest/files/manager/exports.h"
#include "guest/system/exports.h"

#include <cstdio>

namespace {

using dk::kDb;

std::string fmt(const char* f, uint32_t id) {
    char b[64];
    std::snprintf(b, sizeof b, f, id, id);
    return b;
}
uint32_t archive_key(uint32_t id) { return kit::name_hash(fmt("arc%03u_%u", id)); }
uint32_t member_key(int m, uint32_t id) { return kit::name_hash(fmt(("mem" + std::to_string(m) + "_%u").c_str(), id)); }

constexpr uint32_t kStep = 0x8D584, kSetup = 0x8CAC4;

class ArchiveSet : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(dk::setup());
        kit::plant_str(0xEE620, "fold%d");
        kit::plant_str(0xEE62C, "arc%03d_%d");
        const uint32_t formats[4] = {0xEE648, 0xEE664, 0xEE680, 0xEE6A0};
        for (int m = 0; m < 4; ++m) kit::plant_str(formats[m], "mem" + std::to_string(m + 1) + "_%d");
        next_data = dk::kData;
    }

    // A folder and an archive with its four members: word 0 of the first
    // two records = id (ready unless told otherwise), a list file of
    // `counts` lists.
    void archive(uint32_t id, bool present = true, std::array<uint16_t, 5> counts = {1, 2, 0, 3, 1}) {
        dk::g_folders.insert(fmt("fold%u", id));
        if (!present) return;
        dk::g_reqs[archive_key(id)] = {1, 0, 0, true};
        for (int m = 1; m <= 3; ++m) {
            const uint32_t size = m == 2 ? 40 : 88;
            const uint32_t at = take(size);
            for (uint32_t k = 0; k < size / 4; ++k) psp_write32(at + 4 * k, id * 0x100 + (uint32_t)m * 0x10 + k);
            psp_write32(at, id);
            psp_write32(at + 4, m == 2 ? id : id + 1000); // column 1 links to the DataTable40 record
            if (m == 2) psp_write32(at, id + 1000);
            dk::g_reqs[member_key(m, id)] = {1, at, size, true};
        }
        // List file: header 22 bytes, then the lists back to back.
        uint32_t pos = 11, total = 11;
        for (uint16_t c : counts) total += c + 1;
        const uint32_t at = take(2 * total);
        psp_write16(at, 0x4000 + id);
        for (int b = 0; b < 5; ++b) {
            psp_write16(at + 2 + 4 * b, pos);
            psp_write16(at + 4 + 4 * b, counts[b]);
            for (uint32_t j = 0; j <= counts[b]; ++j) psp_write16(at + 2 * (pos + j), id * 100 + b * 10 + j);
            pos += counts[b] + 1;
        }
        dk::g_reqs[member_key(4, id)] = {1, at, 2 * total, true};
    }
    uint32_t take(uint32_t n) {
        const uint32_t at = next_data;
        next_data += (n + 15) & ~15u;
        return at;
    }

    // Steps until 0 (at most `limit` calls); returns the number of calls.
    // The stack below the caller holds junk, as a frame that is not written
    // whole would find it.
    int run(uint32_t abort = 0, int limit = 100) {
        for (int i = 1; i <= limit; ++i) {
            kit::fill(kit::kStackTop - 0x400, 0x400, 0xEE);
            if (dk::call(kStep, {kDb, abort}) == 0) return i;
        }
        return -1;
    }
    uint32_t ids(uint32_t i) { return psp_read16(dk::w(DB_SET_IDS) + 2 * i); }
    uint32_t next_data = 0;
};

TEST_F(ArchiveSet, ThreeFoldersWithArchive7Missing) {
    archive(3);
    archive(7, false);
    archive(9);
    dk::call(kSetup, {kDb});
    EXPECT_EQ(dk::w(DB_SET_COUNT), 3u);
    EXPECT_EQ(dk::calls_to(files_manager::CHECK_DIRECTORY).size(), 1000u);
    EXPECT_EQ(dk::w(DB_SET_MASK), 0x1Fu);
    EXPECT_TRUE(dk::g_arenas.empty());
    for (uint32_t arena : dk::g_alloc_arenas) EXPECT_EQ(arena, 0x600u);
    EXPECT_EQ(run(), 3 + 2 + 3 + 1); // three calls per archive read, two for the missing one

    EXPECT_EQ(dk::w(DB_SET_COUNT), 2u);
    EXPECT_EQ(ids(0), 3u);
    EXPECT_EQ(ids(1), 9u);
    EXPECT_EQ(ids(2), 0u);
    const uint32_t t88 = dk::w(DB_SET_T88), t40 = dk::w(DB_SET_T40), t88b = dk::w(DB_SET_T88B);
    EXPECT_EQ(psp_read32(t88), 3u);
    EXPECT_EQ(psp_read32(t88 + 88), 9u);
    EXPECT_EQ(psp_read32(t88 + 88 + 84), 9u * 0x100 + 0x10 + 21);
    EXPECT_EQ(psp_read32(t40 + 40), 1009u);
    EXPECT_EQ(psp_read32(t88b + 88 + 8), 9u * 0x100 + 0x30 + 2);
    EXPECT_EQ(dk::w(DB_SET_T88B_COPY), t88b);
    EXPECT_EQ(kit::bytes(t88 + 176, 88), std::vector<uint8_t>(88, 0));
    EXPECT_EQ(kit::bytes(t40 + 80, 40), std::vector<uint8_t>(40, 0));
    EXPECT_EQ(kit::bytes(t88b + 176, 88), std::vector<uint8_t>(88, 0));
    EXPECT_EQ(kit::bytes(dk::w(DB_SET_LISTS) + 88, 44), std::vector<uint8_t>(44, 0));
    // Member requests and slot 0 are closed; the missing flag is clear.
    for (int m = 1; m <= 4; ++m) EXPECT_FALSE(dk::req(member_key(m, 9))) << m;
    EXPECT_FALSE(dk::req(archive_key(9)));
    EXPECT_EQ(dk::w(DB_SLOT_KEYS), 0u);
    EXPECT_EQ(psp_read8(dk::kFm + files_manager::file_manager::MISSING_FLAG), 0u);
    // Finished: another step changes nothing.
    const std::vector<uint8_t> before = kit::bytes(kDb, GAME_DATABASE_SIZE);
    EXPECT_EQ(dk::call(kStep, {kDb, 0}), 0u);
    EXPECT_EQ(kit::bytes(kDb, GAME_DATABASE_SIZE), before);
}

TEST_F(ArchiveSet, ListBlocksFollowTheMask) {
    archive(3);
    dk::call(kSetup, {kDb});
    psp_write32(kDb + DB_SET_MASK, 0x05); // lists 0 and 2
    run();
    const uint32_t e = dk::w(DB_SET_LISTS);
    EXPECT_EQ(psp_read16(e), 0x4003u);
    EXPECT_EQ(psp_read16(e + 4), 1u);
    const uint32_t p0 = psp_read32(e + 24), p2 = psp_read32(e + 32);
    EXPECT_NE(p0, 0u);
    EXPECT_EQ(p2, p0 + 4);
    for (int b : {1, 3, 4}) EXPECT_EQ(psp_read32(e + 24 + 4 * b), 0u) << b;
    EXPECT_EQ(psp_read16(p0), 300u);
    EXPECT_EQ(psp_read16(p0 + 2), 301u);
    EXPECT_EQ(psp_read16(p2), 320u);
    EXPECT_EQ(dk::calls_to(sys::HEAP_ALLOC).back().args[1], 6u);
}

TEST_F(ArchiveSet, ZeroCountListsGiveOneValueEach) {
    archive(3, true, {0, 0, 0, 0, 0});
    dk::call(kSetup, {kDb});
    run();
    const uint32_t e = dk::w(DB_SET_LISTS);
    EXPECT_EQ(dk::calls_to(sys::HEAP_ALLOC).back().args[1], 10u);
    for (uint32_t b = 0; b < 5; ++b) {
        EXPECT_EQ(psp_read32(e + 24 + 4 * b), psp_read32(e + 24) + 2 * b);
        EXPECT_EQ(psp_read16(psp_read32(e + 24 + 4 * b)), 300u + 10 * b);
    }
}

TEST_F(ArchiveSet, MissingMemberSkipsTheArchive) {
    archive(3);
    archive(9);
    dk::g_reqs.erase(member_key(3, 9));
    dk::call(kSetup, {kDb});
    run();
    EXPECT_EQ(dk::w(DB_SET_COUNT), 1u);
    EXPECT_EQ(ids(0), 3u);
    EXPECT_EQ(ids(1), 0u);
    for (int m : {1, 2, 4}) EXPECT_FALSE(dk::req(member_key(m, 9))) << m;
    EXPECT_EQ(kit::bytes(dk::w(DB_SET_T88) + 88, 88), std::vector<uint8_t>(88, 0));
}

TEST_F(ArchiveSet, NoFolder) {
    dk::call(kSetup, {kDb});
    EXPECT_EQ(dk::w(DB_SET_COUNT), 0u);
    EXPECT_EQ(kit::bytes(dk::w(DB_SET_T88), 88), std::vector<uint8_t>(88, 0));
    EXPECT_EQ(kit::bytes(dk::w(DB_SET_LISTS), 44), std::vector<uint8_t>(44, 0));
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(dk::w(DB_SET_STATE), 3u);
    EXPECT_EQ(dk::w(DB_SET_COUNT), 0u);
}

// Abort while an archive is pending: 1 until it is no longer pending, then
// slot 0 closed and 0, with the count of ids found.
TEST_F(ArchiveSet, AbortWhilePending) {
    archive(3);
    archive(9);
    dk::call(kSetup, {kDb});
    dk::g_reqs[archive_key(3)].status = 0;
    EXPECT_EQ(dk::call(kStep, {kDb, 0}), 1u); // opens archive 3
    EXPECT_EQ(dk::w(DB_SLOT_KEYS), archive_key(3));
    EXPECT_EQ(dk::call(kStep, {kDb, 1}), 1u);
    EXPECT_EQ(dk::call(kStep, {kDb, 1}), 1u);
    dk::g_reqs[archive_key(3)].status = 1;
    EXPECT_EQ(dk::call(kStep, {kDb, 1}), 0u);
    EXPECT_FALSE(dk::req(archive_key(3)));
    EXPECT_EQ(dk::w(DB_SLOT_KEYS), 0u);
    EXPECT_EQ(dk::w(DB_SET_COUNT), 2u);
    EXPECT_EQ(dk::w(DB_SET_STATE), 3u);
    EXPECT_EQ(dk::h(DB_SET_LOADED), 0u);
}

// Abort while the members are pending: the record is still taken over.
TEST_F(ArchiveSet, AbortWhileMembersPending) {
    archive(3);
    archive(9);
    dk::call(kSetup, {kDb});
    dk::call(kStep, {kDb, 0});
    dk::call(kStep, {kDb, 0}); // members opened
    EXPECT_EQ(dk::w(DB_SET_STATE), 2u);
    EXPECT_EQ(dk::w(DB_MEMBER1), member_key(1, 3));
    dk::g_reqs[member_key(4, 3)].status = 0;
    EXPECT_EQ(dk::call(kStep, {kDb, 1}), 1u);
    dk::g_reqs[member_key(4, 3)].status = 1;
    EXPECT_EQ(dk::call(kStep, {kDb, 1}), 0u);
    EXPECT_EQ(dk::h(DB_SET_LOADED), 1u);
    EXPECT_EQ(dk::w(DB_SET_COUNT), 2u);
    EXPECT_EQ(psp_read32(dk::w(DB_SET_T88)), 3u);
}

// Guard: a table that does not fit gives an empty set (count 0, no
// tables), the loader ends at once and queries read no record.
TEST_F(ArchiveSet, SetupThatDoesNotFitIsEmpty) {
    for (uint32_t failing : {2000u, 4u * 88u, 4u * 44u}) {
        SCOPED_TRACE(failing);
        ASSERT_NO_FATAL_FAILURE(SetUp());
        archive(3);
        archive(7);
        archive(9);
        dk::g_alloc_ok = [failing](uint32_t size) { return size != failing; };
        dk::call(kSetup, {kDb});
        EXPECT_EQ(dk::w(DB_SET_COUNT), 0u);
        for (uint32_t f : {DB_SET_IDS, DB_SET_T88, DB_SET_T40, DB_SET_T88B, DB_SET_LISTS}) EXPECT_EQ(dk::w(f), 0u) << f;
        EXPECT_EQ(data_tables_guard_count(DT_GUARD_SETUP_ALLOC), 1u);
        EXPECT_EQ(run(), 1);
        EXPECT_EQ(dk::calls_to(files_manager::OPEN_ARCHIVE_SECOND_FORM).size(), 0u);
        EXPECT_EQ(dk::call(0x8DF04, {kDb, 0, 3}), 0u);
        kit::fill(kDb + DB_Q_STATUS, 16, 0xEE);
        EXPECT_EQ(dk::call(0x8DE24, {kDb, 0, 3}), 0u);
        EXPECT_EQ(dk::w(DB_Q_STATUS), 0xFFFFFFFFu);
        EXPECT_EQ(dk::w(DB_Q_INDEX), 0u);
        EXPECT_EQ(dk::w(DB_Q_REC88), 0u);
        EXPECT_EQ(dk::w(DB_Q_REC40), 0u);
        dk::call(0x8D8B0, {kDb});
    }
}

// Guard: a list block that does not fit leaves that record's list pointers
// 0; the record itself is loaded.
TEST_F(ArchiveSet, ListBlockThatDoesNotFit) {
    archive(3, true, {1, 1, 1, 1, 1});
    archive(9);
    dk::g_alloc_ok = [](uint32_t size) { return size != 20; }; // archive 3's block
    dk::call(kSetup, {kDb});
    run();
    EXPECT_EQ(dk::w(DB_SET_COUNT), 2u);
    const uint32_t e = dk::w(DB_SET_LISTS);
    for (uint32_t b = 0; b < 5; ++b) EXPECT_EQ(psp_read32(e + 24 + 4 * b), 0u) << b;
    EXPECT_NE(psp_read32(e + 44 + 24), 0u);
    EXPECT_EQ(data_tables_guard_count(DT_GUARD_LIST_ALLOC), 1u);
}

// Guard: copies stop at each member's size; the rest of the record and of
// a list running past the file stays 0.
TEST_F(ArchiveSet, ShortMembersCopyOnlyWhatTheyHold) {
    archive(3, true, {1, 0, 0, 0, 2});
    dk::g_reqs[member_key(1, 3)].size = 8;
    dk::g_reqs[member_key(4, 3)].size -= 2; // the last value of list 4 is cut off
    dk::call(kSetup, {kDb});
    run();
    const uint32_t t88 = dk::w(DB_SET_T88);
    EXPECT_EQ(psp_read32(t88), 3u);
    EXPECT_EQ(psp_read32(t88 + 4), 1003u);
    EXPECT_EQ(kit::bytes(t88 + 8, 80), std::vector<uint8_t>(80, 0));
    const uint32_t p4 = psp_read32(dk::w(DB_SET_LISTS) + 24 + 16);
    EXPECT_EQ(psp_read16(p4), 340u);
    EXPECT_EQ(psp_read16(p4 + 2), 341u);
    EXPECT_EQ(psp_read16(p4 + 4), 0u);
    EXPECT_GE(data_tables_guard_count(DT_GUARD_SHORT_MEMBER), 2u);
}

TEST_F(ArchiveSet, ReleaseFreesListBlocksThenTheTables) {
    archive(3);
    archive(9);
    dk::call(kSetup, {kDb});
    run();
    const uint32_t e = dk::w(DB_SET_LISTS);
    const std::vector<uint32_t> want = {psp_read32(e + 24), psp_read32(e + 44 + 24), dk::w(DB_SET_LISTS),
                                        dk::w(DB_SET_T88B), dk::w(DB_SET_T88), dk::w(DB_SET_T40), dk::w(DB_SET_IDS)};
    dk::g_log.clear();
    dk::call(0x8D8B0, {kDb});
    std::vector<uint32_t> freed;
    for (const dk::Call& c : dk::calls_to(sys::HEAP_DELETE)) freed.push_back(c.args[1]);
    EXPECT_EQ(freed, want);
    for (uint32_t f : {DB_SET_IDS, DB_SET_T88, DB_SET_T40, DB_SET_T88B, DB_SET_LISTS, DB_SET_COUNT, DB_SET_CURSOR})
        EXPECT_EQ(dk::w(f), 0u) << f;
}

// The set-up frees the previous tables and id list before it makes new ones.
TEST_F(ArchiveSet, SetupAgainFreesThePreviousTables) {
    archive(3);
    dk::call(kSetup, {kDb});
    const std::vector<uint32_t> old = {dk::w(DB_SET_IDS), dk::w(DB_SET_T88), dk::w(DB_SET_T40),
                                       dk::w(DB_SET_T88B), dk::w(DB_SET_LISTS)};
    dk::g_log.clear();
    dk::call(kSetup, {kDb});
    std::vector<uint32_t> freed;
    for (const dk::Call& c : dk::calls_to(sys::HEAP_DELETE)) freed.push_back(c.args[1]);
    EXPECT_EQ(freed, old);
    EXPECT_EQ(dk::w(DB_SET_STATE), 0u);
}

// Queries over a planted record set of three records and its zero record.
class SetQuery : public ::testing::Test {
protected:
    static constexpr uint32_t kT88 = dk::kData, kT40 = dk::kData + 0x1000;
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(dk::setup());
        dk::plant_records(kT88, 88, {{1, 0x41, 0x10}, {0, 0x42, 0x20}, {1, 0x99, 0x10}, {}});
        dk::plant_records(kT40, 40, {{0x42}, {0x41}, {0}, {}});
        psp_write32(kDb + DB_SET_T88, kT88);
        psp_write32(kDb + DB_SET_T40, kT40);
        psp_write32(kDb + DB_SET_COUNT, 3);
        kit::fill(kDb + DB_Q_STATUS, 16, 0xEE);
        psp_write8(kDb + DB_Q_SOURCE, 0x77);
    }
};

TEST_F(SetQuery, FindsAndQueries) {
    struct Row {
        const char* what;
        uint32_t column, key;
        uint32_t v0, status, rec40;
    } rows[] = {
        {"found", 1, 0x41, 0, 0, kT40 + 40},
        {"two holders: the lower", 2, 0x10, 0, 0, kT40 + 40},
        {"unusable record", 2, 0x20, 1, 0xFFFFFFFF, kT40},
        {"no link", 1, 0x99, 2, 0, kT40 + 120},
        {"none: the zero record", 2, 0x30, 3, 0xFFFFFFFF, kT40 + 80},
        {"column's low 16 bits", 0x10001, 0x42, 1, 0xFFFFFFFF, kT40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(dk::call(0x8DD5C, {kDb, row.column, row.key}), row.v0);
        EXPECT_EQ(dk::call(0x8DE24, {kDb, row.column, row.key}), row.v0);
        EXPECT_EQ(dk::w(DB_Q_STATUS), row.status);
        EXPECT_EQ(dk::w(DB_Q_INDEX), row.v0);
        EXPECT_EQ(dk::w(DB_Q_REC88), kT88 + 88 * row.v0);
        EXPECT_EQ(dk::w(DB_Q_REC40), row.rec40);
        EXPECT_EQ(dk::call(0x8DF04, {kDb, row.column, row.key}), row.v0 != 3 ? 1u : 0u);
    }
    EXPECT_EQ(psp_read8(kDb + DB_Q_SOURCE), 0x77u); // the query leaves the source alone
    EXPECT_EQ(dk::call(0x8DDC0, {kDb, 0, 0x41}), 1u);
    EXPECT_EQ(dk::call(0x8DDC0, {kDb, 0, 0x55}), 3u);
}

TEST_F(SetQuery, EmptySetAndNoTable) {
    psp_write32(kDb + DB_SET_COUNT, 0);
    dk::plant_records(kT88, 88, {{}});
    EXPECT_EQ(dk::call(0x8DF04, {kDb, 1, 0}), 0u);
    EXPECT_EQ(dk::call(0x8DD5C, {kDb, 1, 0}), 0u);
    EXPECT_EQ(dk::call(0x8DE24, {kDb, 1, 0x41}), 0u);
    EXPECT_EQ(dk::w(DB_Q_STATUS), 0xFFFFFFFFu);
    EXPECT_EQ(dk::w(DB_Q_REC88), kT88);
    EXPECT_EQ(dk::w(DB_Q_REC40), kT40); // the find answers the count, 0
    EXPECT_EQ(data_tables_guard_count(DT_GUARD_NO_TABLE), 0u);
    psp_write32(kDb + DB_SET_COUNT, (uint32_t)-2);
    EXPECT_EQ(dk::call(0x8DD5C, {kDb, 1, 0}), (uint32_t)-2);
    psp_write32(kDb + DB_SET_T88, 0);
    EXPECT_EQ(dk::call(0x8DD5C, {kDb, 1, 0}), 0u);
}

} // namespace
