// The item catalog: build with its allocations, group fill, refresh, the
// column and id searches and the two wrapped cursor accessors.
#include "layered_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/system/exports.h"

#include <set>

namespace {

using lk::kScene;
using lk::sw;

// Runs the guest's catalog routines by address over a hand-planted row table and reads the results
// back from guest memory. SetUp gives each group a header row whose word at +12 names the group's
// first row, and points the game database at the table; build then copies that pointer and the row
// count into the catalog. A fill goes through the header to the rows, points the group's entry
// slots at them and sets the counters that the column search and the cursors depend on. Build
// therefore comes before the other calls, except where a missing catalog is the case under test.
constexpr uint32_t kRows = 0x09200000;
constexpr uint32_t kRowCount = 500;
uint32_t row(uint32_t r) { return kRows + data_tables::catalog_row::SIZE * r; }
// Starts lie 64 rows apart: group 0 at row 10, group 6 at 10 + 384 = 394. Sixty-four rows from
// there still end inside the 500.
uint32_t first_row(uint32_t g) { return 10 + 64 * g; }
uint32_t cat() { return sw(LAY_CATALOG); }
uint32_t entry(uint32_t g, uint32_t s) { return psp_read32(cat() + IC_FIRST[g] + 4 * s); }
// The counters are 16-bit, so they are sign-extended here and a negative one would show as
// negative.
int32_t counter(uint32_t off, uint32_t g) { return (int16_t)psp_read16(cat() + off + 2 * g); }

struct LayeredCatalog : lk::Fixture {
    void SetUp() override {
        lk::setup();
        kit::fill(kRows, data_tables::catalog_row::SIZE * kRowCount, 0);
        // Group g uses row g + 1 as its header; row 0 belongs to no group. The fill helper passes
        // the same g + 1.
        for (uint32_t g = 0; g < IC_GROUPS; ++g) psp_write32(row(g + 1) + 12, first_row(g));
        psp_write32(data_tables::globals::GAME_DATABASE_T60, kRows);
        psp_write16(data_tables::globals::GAME_DATABASE_T60_COUNT, kRowCount);
    }
    void build() { rk::call(0x2D840, {kScene}); }
    // Entry rows i = 0..5 of group 0: column 6 falls, column 1 = i, flags of
    // rows 0, 2 and 4 set.
    void group0_rows() {
        for (uint32_t i = 0; i < 6; ++i) {
            const uint32_t r = row(first_row(0) + i);
            // A 1 at +16 makes the row an entry. The number at +20 is added to IC_ROW_FLAG_BASE to
            // get the row's flag, so row i tests flag 1311 + i.
            psp_write32(r + 16, 1);
            psp_write32(r + 20, i);
            psp_write32(r + 24, 100 - i);
            psp_write32(r + 4, i);
        }
        for (uint32_t i : {0u, 2u, 4u}) lk::g_flags.insert(IC_ROW_FLAG_BASE + i);
    }
    void fill(uint32_t g, uint32_t rows, uint32_t sw) {
        // The fourth argument is the number of rows to scan from the group's first row, not the
        // number to list. The last one is 0 to list flagged and unflagged entry rows alike,
        // nonzero for flagged ones alone.
        rk::call(0x2DCB8, {kScene, g + 1, g, rows, cat() + IC_FIRST[g], sw});
    }
};

TEST_F(LayeredCatalog, BuildMakesTheRecordAndEveryEntryOnce) {
    build();
    // One block for the catalog record and 256 for the entries, summed over the groups' slot
    // counts.
    EXPECT_EQ(lk::allocs(), 257u);
    EXPECT_EQ(rk::calls_to(sys::HEAP_ALLOC)[0].args[1], 0x43Cu);
    for (uint32_t a : rk::g_alloc_arenas) EXPECT_EQ(a, 0x8001u);
    ASSERT_NE(cat(), 0u);
    std::set<uint32_t> entries;
    for (uint32_t g = 0; g < IC_GROUPS; ++g)
        for (uint32_t s = 0; s < IC_SLOTS[g]; ++s) {
            const uint32_t e = entry(g, s);
            entries.insert(e);
            EXPECT_EQ(psp_read32(e), 0u);
            EXPECT_EQ(psp_read32(e + 4), 0u);
            EXPECT_EQ(psp_read32(e + 8), 0u);
            EXPECT_EQ(psp_read16(e + 12), 0u);
        }
    // A set drops repeated addresses, so 256 here means that no two slots share an entry.
    EXPECT_EQ(entries.size(), 256u);
    for (uint32_t off = IC_LISTED; off < IC_ROW_COUNT; ++off) EXPECT_EQ(psp_read8(cat() + off), 0u);
    EXPECT_EQ(psp_read32(cat() + IC_ROWS), kRows);
    EXPECT_EQ(psp_read16(cat() + IC_ROW_COUNT), kRowCount);
    for (uint32_t off : {IC_FOUND, IC_COLUMN, IC_ASCENDING}) EXPECT_EQ(psp_read32(cat() + off), 0u);
    // A second build changes nothing, not even the copies.
    psp_write32(data_tables::globals::GAME_DATABASE_T60, 0x1234);
    rk::g_log.clear();
    build();
    EXPECT_TRUE(rk::g_log.empty());
    // The database pointer was changed to 0x1234 before the second build, so finding kRows here
    // shows that an existing catalog keeps its first copy.
    EXPECT_EQ(psp_read32(cat() + IC_ROWS), kRows);
    // The release gives back all 257 blocks.
    rk::call(0x2D378, {kScene});
    EXPECT_EQ(lk::frees(), 257u);
}

TEST_F(LayeredCatalog, FailedAllocationsLeaveZeroAndAreSkipped) {
    // Refuses the catalog record alone. The build has to stop after that one attempt and still
    // leave the arena it entered.
    rk::g_alloc_ok = [](uint32_t size) { return size != IC_SIZE; };
    psp_write16(kScene + LAY_ARENA, 0x8002);
    build();
    EXPECT_EQ(cat(), 0u);
    EXPECT_EQ(lk::allocs(), 1u);
    EXPECT_EQ(rk::calls_to(sys::HEAP_LEAVE_ARENA).size(), 1u);
    // With no catalog, refresh returns before it tests a single flag, and the lookups after it
    // answer 0.
    rk::call(0x2DEAC, {kScene, 0});
    EXPECT_TRUE(rk::calls_to(data_progress::TEST_FLAG).empty());
    EXPECT_EQ(rk::call(0x2CFC0, {kScene, 0, 0}), 0u);
    EXPECT_EQ(rk::call(0x2CF50, {kScene, 3, 5}), 0u);

    // The first entry of group 0: its slot stays 0, a row that would land
    // there is left out, and the release frees the other 256 blocks.
    lk::setup();
    SetUp();
    int n = 0;
    // Allocation 1 is the catalog record and allocation 2 the first entry of group 0, so this
    // refuses exactly that entry.
    rk::g_alloc_ok = [&n](uint32_t) { return ++n != 2; };
    build();
    EXPECT_EQ(entry(0, 0), 0u);
    group0_rows();
    fill(0, 32, 0);
    // The listed counter moves on only when a row is stored. With slot 0 empty it stays at 0, so
    // the next row aims at the same slot and all six are left out.
    EXPECT_EQ(counter(IC_LISTED, 0), 0);
    EXPECT_EQ(rk::call(0x2CFC0, {kScene, 0, 0}), 0u);
    rk::g_log.clear();
    rk::call(0x2D378, {kScene});
    EXPECT_EQ(lk::frees(), 256u);
}

TEST_F(LayeredCatalog, GroupFillListsEntryRowsWithTheirFlags) {
    build();
    group0_rows();
    psp_write32(row(first_row(0) + 6) + 16, 2); // passed over, not counted
    psp_write32(row(first_row(0) + 7) + 16, 1);
    // Flag numbers wrap at 16 bits: 1311 + 64225 = 65536, which becomes 0. Setting flag 0
    // therefore makes this row the fourth flagged one, after rows 0, 2 and 4.
    psp_write32(row(first_row(0) + 7) + 20, 64225); // flag 0
    lk::g_flags.insert(0);
    struct Case { uint32_t sw; int32_t listed, flagged, total; };
    // Seven rows are entries and four of them are flagged. The switch changes just the listed
    // count, 7 or 4, and 9 acts like 1 because any nonzero value filters.
    for (const Case& c : {Case{0, 7, 4, 7}, Case{1, 4, 4, 7}, Case{9, 4, 4, 7}}) {
        rk::g_log.clear();
        fill(0, 32, c.sw);
        EXPECT_EQ(counter(IC_LISTED, 0), c.listed) << c.sw;
        EXPECT_EQ(counter(IC_FLAGGED, 0), c.flagged);
        EXPECT_EQ(counter(IC_TOTAL, 0), c.total);
        for (int32_t s = 0; s < c.listed; ++s) {
            if (c.sw != 0) {
                // With the filter on, each listed entry comes from a flagged row, so its word +8
                // must be 1. Without it the list is mixed and this check is skipped.
                EXPECT_EQ(psp_read32(entry(0, s) + 8), 1u);
            }
        }
        // One flag test per entry row, whatever the switch; the row with 2 at +16 is not tested.
        EXPECT_EQ(rk::calls_to(data_progress::TEST_FLAG).size(), 7u);
        EXPECT_EQ(rk::calls_to(data_progress::TEST_FLAG).back().args[1], 0u);
        EXPECT_EQ(rk::calls_to(data_progress::TEST_FLAG)[0].args[1], 1311u);
    }
    // Listing every row keeps table order.
    fill(0, 32, 0);
    for (uint32_t s = 0; s < 6; ++s) EXPECT_EQ(psp_read32(entry(0, s)), row(first_row(0) + s));
    // Row 6 was passed over without using up a slot, so row 7 follows directly in slot 6.
    EXPECT_EQ(psp_read32(entry(0, 6)), row(first_row(0) + 7));
    // No rows to scan: the counters restart and no entry changes.
    fill(0, 0, 0);
    EXPECT_EQ(counter(IC_LISTED, 0), 0);
    EXPECT_EQ(counter(IC_TOTAL, 0), 0);
    EXPECT_EQ(psp_read32(entry(0, 0)), row(first_row(0)));
}

TEST_F(LayeredCatalog, GroupFillReadsOnlyRowsInsideTheTable) {
    build();
    for (uint32_t r = 0; r < kRowCount; ++r) psp_write32(row(r) + 16, 1);
    // Group 6 starts 20 rows before the end: the scan stops there.
    psp_write32(row(7) + 12, kRowCount - 20);
    // The scan asks for 34 rows from row 480, but rows 480 to 499 are the last 20 in the table.
    fill(6, 34, 0);
    EXPECT_EQ(counter(IC_TOTAL, 6), 20);
    // The guard counts the cut-off scan once, not once for each of the 14 rows outside.
    EXPECT_EQ(layered_guard_count(LAY_GUARD_ROW_OUTSIDE), 1u);
    // A first row past the end: nothing is read.
    psp_write32(row(7) + 12, kRowCount);
    rk::g_log.clear();
    fill(6, 34, 0);
    EXPECT_EQ(counter(IC_TOTAL, 6), 0);
    EXPECT_TRUE(rk::calls_to(data_progress::TEST_FLAG).empty());
    // The last row inside is read.
    psp_write32(row(7) + 12, kRowCount - 1);
    fill(6, 34, 0);
    EXPECT_EQ(counter(IC_TOTAL, 6), 1);
}

TEST_F(LayeredCatalog, RefreshFillsSortsAndFindsTheFirstEntry) {
    build();
    group0_rows();
    rk::call(0x2DEAC, {kScene, 0});
    ASSERT_EQ(counter(IC_LISTED, 0), 6);
    // Column 6 holds 100 - i, so ascending order puts row 5 with 95 first and row 0 with 100 last.
    for (uint32_t s = 0; s < 6; ++s) EXPECT_EQ(psp_read32(entry(0, s)), row(first_row(0) + 5 - s)) << s;
    EXPECT_EQ(psp_read32(cat() + IC_COLUMN), 6u);
    EXPECT_EQ(psp_read32(cat() + IC_ASCENDING), 1u);
    EXPECT_EQ(psp_read32(cat() + IC_FOUND), entry(0, 0));
    for (uint32_t g = 1; g < IC_GROUPS; ++g) EXPECT_EQ(counter(IC_LISTED, g), 0);
    // Only flagged rows: 4, 2, 0.
    rk::call(0x2DEAC, {kScene, 1});
    ASSERT_EQ(counter(IC_LISTED, 0), 3);
    EXPECT_EQ(psp_read32(entry(0, 0)), row(first_row(0) + 4));
    EXPECT_EQ(psp_read32(entry(0, 2)), row(first_row(0)));
    // Nothing flagged: group 0 is empty and nothing is found.
    lk::g_flags.clear();
    rk::call(0x2DEAC, {kScene, 1});
    EXPECT_EQ(counter(IC_LISTED, 0), 0);
    EXPECT_EQ(psp_read32(cat() + IC_FOUND), 0u);
}

TEST_F(LayeredCatalog, SearchesByColumnAndById) {
    build();
    // Slot 2 is filled below but lies outside this count of 2, so the column search must not reach
    // it.
    psp_write16(cat() + IC_LISTED + 2 * 3, 2);
    for (uint32_t s = 0; s < 3; ++s) psp_write32(entry(3, s), row(200 + s));
    psp_write32(row(200) + 8, 5);
    psp_write32(row(202) + 8, 6);
    EXPECT_EQ(rk::call(0x2CDBC, {kScene, 3, 2, 5}), 0u);
    // The return value is a position, and 0 also stands for no match. IC_FOUND tells the two
    // apart: an entry address for a hit, 0 for a miss.
    EXPECT_EQ(psp_read32(cat() + IC_FOUND), entry(3, 0));
    EXPECT_EQ(rk::call(0x2CDBC, {kScene, 3, 2, 6}), 0u); // beyond the listed count
    EXPECT_EQ(psp_read32(cat() + IC_FOUND), 0u);
    psp_write32(row(201) + 8, 6);
    EXPECT_EQ(rk::call(0x2CDBC, {kScene, 3, 2, 6}), 1u);
    // A nonzero value is planted first so that the clearing for group 7, which is out of range,
    // can be seen.
    psp_write32(cat() + IC_FOUND, 9);
    EXPECT_EQ(rk::call(0x2CDBC, {kScene, 7, 2, 6}), 0u);
    EXPECT_EQ(psp_read32(cat() + IC_FOUND), 0u);

    psp_write32(entry(3, 40) + 4, 77); // past the listed count: still found
    psp_write32(entry(4, 0) + 4, 77);
    psp_write32(entry(4, 1) + 4, 78);
    struct Case { uint32_t group, id, want; };
    // Groups 3 and 4 are searched as a pair, 3 first, whichever of them is asked for: 77 asked in
    // group 4 gives the entry in group 3. Id 0 finds nothing, although unused entries hold 0
    // there.
    const Case cases[] = {{3, 77, entry(3, 40)}, {4, 77, entry(3, 40)}, {3, 78, entry(4, 1)},
                          {4, 78, entry(4, 1)}, {2, 77, 0}, {7, 77, 0}, {3, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(rk::call(0x2CF50, {kScene, c.group, c.id}), c.want) << c.group << " " << c.id;
    // This search keeps to the group it is given, so the same id now gives the entry in group 4.
    EXPECT_EQ(rk::call(0x2CE94, {kScene, 4, 77}), entry(4, 0));
}

TEST_F(LayeredCatalog, CursorAccessorsWrapOverTheListedEntries) {
    build();
    struct Case { uint32_t fn; int16_t count; int32_t cursor; int slot; };
    // The first accessor moves the cursor by the count, within a step limit: -16 takes four steps
    // of 4 to slot 0, while -17 would need a fifth and gives slot 0 instead of 3. The second has
    // one empty position after the last entry, a ring of count + 1: with 4 entries, cursor 4 and
    // -1 give no entry, 5 gives slot 0 and -2 slot 3.
    const Case cases[] = {
        {0x2CFC0, 4, -1, 3}, {0x2CFC0, 4, 4, 0}, {0x2CFC0, 4, 19, 3}, {0x2CFC0, 4, 20, 0}, {0x2CFC0, 4, -17, 0},
        {0x2CFC0, 4, -16, 0}, {0x2CFC0, 4, 2, 2}, {0x2CFC0, 0, 5, 0},
        {0x2D0B8, 4, 4, -1}, {0x2D0B8, 4, -1, -1}, {0x2D0B8, 4, 5, 0}, {0x2D0B8, 4, -2, 3}, {0x2D0B8, 0, 3, -1},
    };
    for (uint32_t g : {0u, 5u}) {
        for (const Case& c : cases) {
            psp_write16(cat() + IC_LISTED + 2 * g, (uint16_t)c.count);
            // Slot -1 in a case stands for a result of 0, no entry.
            const uint32_t want = c.slot < 0 ? 0 : entry(g, (uint32_t)c.slot);
            EXPECT_EQ(rk::call(c.fn, {kScene, g, (uint32_t)c.cursor}), want) << std::hex << c.fn << std::dec << " "
                                                                             << c.count << " " << c.cursor;
        }
        EXPECT_EQ(rk::call(0x2CFC0, {kScene, 7, 0}), 0u);
        EXPECT_EQ(rk::call(0x2D0B8, {kScene, 7, 0}), 0u);
    }
}

} // namespace
