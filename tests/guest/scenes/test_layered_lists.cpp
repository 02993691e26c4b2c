// The item list set: build and rebuild with their allocations, the fills,
// the wrapped cursor accessor, key search and re-sort, and the mark sweep.
#include "layered_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/system/exports.h"

namespace {

using lk::kRecords;
using lk::kScene;
using lk::sw;

uint32_t rec(uint32_t i) { return kRecords + LAY_RECORD_SIZE * i; }
uint32_t set() { return sw(LAY_LISTS); }
// Read as a signed half-word, so a negative count would show up as negative rather than as a large
// number.
int32_t count(uint32_t list) { return (int16_t)psp_read16(set() + IL_COUNTS + 2 * list); }
uint32_t slot(uint32_t list, uint32_t s) { return psp_read32(set() + IL_LIST_BYTES * list + 4 * s); }
// An item keeps its record's address at +4. Use this on slots that hold an item: a zero slot would
// make it read from address 4.
uint32_t record_of(uint32_t list, uint32_t s) { return psp_read32(slot(list, s) + 4); }

struct LayeredLists : lk::Fixture {
    // Records 1..5: ids 10, 62, 11, 12, 13; word +8 set on 1 and 4; flags of
    // ids 10, 62, 11 and 13 set. Word 3 falls and column 0 rises with the
    // record index, so the two sorts give opposite orders.
    void SetUp() override {
        lk::setup();
        // Three records more than the stated count of 87 are zeroed, so a walk over the table
        // meets zero ids and words outside records 1..5.
        kit::fill(kRecords, LAY_RECORD_SIZE * 90, 0);
        const uint32_t ids[5] = {10, 62, 11, 12, 13};
        for (uint32_t i = 1; i <= 5; ++i) {
            psp_write32(rec(i) + 4, ids[i - 1]);
            // Word 3 runs 99, 98, 97, 96, 95 for records 1..5.
            psp_write32(rec(i) + 12, 100 - i);
            // Byte 44 is word 11, where the columns start; this is column 0.
            psp_write32(rec(i) + 44, i);
        }
        psp_write32(rec(1) + 8, 1);
        psp_write32(rec(4) + 8, 1);
        // Id 12 is left out, so record 4 must stay unlisted even though its word +8 is set. Id 62
        // is flagged, yet the counts expected after a build leave it out as well.
        for (uint32_t id : {10, 62, 11, 13}) lk::g_flags.insert(id + LAY_LISTED_FLAG);
        psp_write32(data_tables::globals::GAME_DATABASE + data_tables::game_database::T132, kRecords);
        psp_write16(data_tables::globals::GAME_DATABASE + data_tables::game_database::T132_COUNT, 87);
    }
    void build() { rk::call(0x2B790, {kScene}); }
};

TEST_F(LayeredLists, BuildListsFlaggedRecordsAndSortsEachList) {
    build();
    // One allocation for the set and one per item: 1 + 3 lists * 87 slots = 262. Items are made
    // for unused slots too.
    EXPECT_EQ(lk::allocs(), 262u);
    EXPECT_EQ(rk::calls_to(sys::HEAP_ALLOC)[0].args[1], 0x434u);
    for (uint32_t a : rk::g_alloc_arenas) EXPECT_EQ(a, 0x8001u);
    EXPECT_EQ(rk::calls_to(sys::HEAP_ENTER_ARENA).size(), 1u);
    EXPECT_EQ(rk::calls_to(sys::HEAP_LEAVE_ARENA).size(), 1u);
    ASSERT_NE(set(), 0u);
    EXPECT_EQ(psp_read32(set() + IL_RECORDS), kRecords);
    EXPECT_EQ(psp_read16(set() + IL_RECORD_COUNT), 87u);
    // The flagged ids are 10, 62, 11 and 13. Without 62 that leaves records 1, 3 and 5 for lists 0
    // and 1, and of these just record 1 has word +8 set for list 2.
    ASSERT_EQ(count(0), 3);
    ASSERT_EQ(count(1), 3);
    ASSERT_EQ(count(2), 1);
    // List 1 by word 3 (falling), list 0 by column 0 (rising), list 2 only
    // records whose +8 is set.
    EXPECT_EQ(record_of(1, 0), rec(5));
    EXPECT_EQ(record_of(1, 1), rec(3));
    EXPECT_EQ(record_of(1, 2), rec(1));
    EXPECT_EQ(record_of(0, 0), rec(1));
    EXPECT_EQ(record_of(0, 1), rec(3));
    EXPECT_EQ(record_of(0, 2), rec(5));
    EXPECT_EQ(record_of(2, 0), rec(1));
    // The item's first word points at a 56-byte profile entry chosen by the record's id, here 10,
    // and not by its index 1.
    EXPECT_EQ(psp_read32(slot(2, 0)), data_progress::globals::PROFILES + 24 + 56 * 10);
    EXPECT_EQ(psp_read16(slot(2, 0) + 8), 0u);
    // This pins which bytes of an item get written: a build that cleared the whole item would fail
    // here.
    EXPECT_EQ(psp_read16(slot(2, 0) + 10), 0xA5A5u);
    // Slot 5 lies past the list's count of 1: its item exists but has no record.
    EXPECT_EQ(psp_read32(slot(2, 5) + 4), 0u);
    // The last re-sort was list 0's.
    EXPECT_EQ(psp_read32(set() + IL_MODE), 10u);
    EXPECT_EQ(psp_read32(set() + IL_ASCENDING), 1u);
    EXPECT_EQ(psp_read32(set() + IL_TIE), 1u);
    EXPECT_EQ(psp_read32(set() + IL_COLUMN), 0u);

    // With a set already in place a second build must do nothing, or the first set and its 261
    // items would be lost. Clearing the log also makes the counts below those of the rebuild
    // alone.
    rk::g_log.clear();
    build();
    EXPECT_TRUE(rk::g_log.empty());
    // The rebuild releases the old set in full before it allocates again, hence 262 of each.
    rk::call(0x2BC54, {kScene});
    EXPECT_EQ(lk::frees(), 262u);
    EXPECT_EQ(lk::allocs(), 262u);
}

TEST_F(LayeredLists, WithoutFlagsEveryListIsEmptyAndListTwoIsNotSorted) {
    lk::g_flags.clear();
    // 0xFFFF stands for no arena: the build then skips both the enter and the leave call, which
    // have to stay paired.
    psp_write16(kScene + LAY_ARENA, 0xFFFF);
    build();
    EXPECT_TRUE(rk::calls_to(sys::HEAP_ENTER_ARENA).empty());
    EXPECT_TRUE(rk::calls_to(sys::HEAP_LEAVE_ARENA).empty());
    for (uint32_t l = 0; l < 3; ++l) EXPECT_EQ(count(l), 0);
    // Mode 10 belongs to list 0's re-sort, so that one still runs, and stores its settings, on an
    // empty list.
    EXPECT_EQ(psp_read32(set() + IL_MODE), 10u);
}

TEST_F(LayeredLists, RebuildActsOnlyOnALayeredScene) {
    for (uint32_t vt : {LAY_VT_LAYERED, LAY_VT_HUB, shell::scene::BASE_CLASS, 0xF6EC8u}) {
        // A fresh setup per vtable keeps the allocation and guard counts from adding up across the
        // rounds.
        lk::setup();
        psp_write32(data_tables::globals::GAME_DATABASE + data_tables::game_database::T132, kRecords);
        psp_write32(kScene + shell::scene::VTABLE, vt);
        rk::call(0x2BC54, {kScene});
        // Two vtables pass as layered. The other two must leave the lists alone and be noted by
        // the guard once each.
        const bool layered = vt == LAY_VT_LAYERED || vt == LAY_VT_HUB;
        EXPECT_EQ(lk::allocs(), layered ? 262u : 0u) << std::hex << vt;
        EXPECT_EQ(layered_guard_count(LAY_GUARD_NOT_LAYERED), layered ? 0u : 1u);
    }
}

TEST_F(LayeredLists, FailedAllocationsLeaveZeroAndAreSkipped) {
    // The set itself: nothing else is made, the arena is left, and every
    // accessor answers 0.
    rk::g_alloc_ok = [](uint32_t size) { return size != IL_SIZE; };
    build();
    EXPECT_EQ(set(), 0u);
    // The refused request is still logged as a call, so the count is 1 and not 0.
    EXPECT_EQ(lk::allocs(), 1u);
    EXPECT_EQ(rk::calls_to(sys::HEAP_LEAVE_ARENA).size(), 1u);
    EXPECT_EQ(rk::call(0x2B258, {kScene, 0, 0}), 0u);
    EXPECT_EQ(rk::call(0x2B580, {kScene, 0, 10}), 0u);
    EXPECT_EQ(rk::call(0x2B664, {kScene, 1, 0, 1, 0}), 0u);
    rk::g_log.clear();
    // Without a set the mark sweep must return before it tests a flag, and the release after it
    // must free nothing.
    rk::call(0x2C548, {kScene});
    EXPECT_TRUE(rk::calls_to(data_progress::TEST_FLAG).empty());
    rk::call(0x2B154, {kScene});
    EXPECT_EQ(lk::frees(), 0u);

    // An item: the 90th allocation is slot 1 of list 1, so list 1 stops at
    // its first record; the release frees what exists.
    lk::setup();
    SetUp();
    int n = 0;
    // The set is request 1 and list 0's items are 2 to 88, so list 1 starts at 89 and its slot 1
    // is request 90.
    rk::g_alloc_ok = [&n](uint32_t) { return ++n != 90; };
    build();
    EXPECT_EQ(slot(1, 1), 0u);
    // Record 1 goes into slot 0; record 3 then finds slot 1 empty and the fill of this list ends
    // there. List 0 is not affected.
    EXPECT_EQ(count(1), 1);
    EXPECT_EQ(count(0), 3);
    EXPECT_GT(layered_guard_count(LAY_GUARD_NO_TABLE), 0u);
    rk::g_log.clear();
    rk::call(0x2B154, {kScene});
    // Of the 262 requests one was refused, and the release has to step over that zero slot to
    // reach the items behind it.
    EXPECT_EQ(lk::frees(), 261u);
    EXPECT_EQ(set(), 0u);
}

TEST_F(LayeredLists, WalksStopAtTheEndOfAShorterTable) {
    psp_write16(data_tables::globals::GAME_DATABASE + data_tables::game_database::T132_COUNT, 4);
    build();
    EXPECT_EQ(count(1), 2); // records 1 and 3; record 5 lies past the table
    // The three lists each walk the table on their own, and each walk is cut short once.
    EXPECT_EQ(layered_guard_count(LAY_GUARD_SHORT_TABLE), 3u);
}

// ---- a set planted by the test -------------------------------------------

constexpr uint32_t kSet = 0x09300000;
constexpr uint32_t kItems = 0x09310000;
// Plants a set by hand so that the accessors can be tested without a build. Items lie 16 bytes
// apart and lists 0x1000 apart; 87 items take 0x570 bytes, so the lists don't overlap and an
// address identifies one list and slot.
struct PlantedSet : lk::Fixture {
    void SetUp() override {
        lk::setup();
        kit::fill(kSet, IL_SIZE, 0);
        for (uint32_t l = 0; l < 3; ++l)
            for (uint32_t s = 0; s < IL_SLOTS; ++s) {
                const uint32_t item = kItems + 0x1000 * l + 16 * s;
                psp_write32(kSet + IL_LIST_BYTES * l + 4 * s, item);
                kit::plant32(item, {0, kRecords + 0x10000 * l + LAY_RECORD_SIZE * s});
            }
        psp_write32(kScene + LAY_LISTS, kSet);
    }
    // This and the next helper repeat the address arithmetic of SetUp and must change together
    // with it.
    static uint32_t item(uint32_t l, uint32_t s) { return kItems + 0x1000 * l + 16 * s; }
    static uint32_t record(uint32_t l, uint32_t s) { return kRecords + 0x10000 * l + LAY_RECORD_SIZE * s; }
};

TEST_F(PlantedSet, CursorAccessWrapsWithinBounds) {
    struct Case { int16_t count; int32_t cursor; uint32_t pos; };
    // Wrapping has a limit and is not a plain modulo. With count 5, -25 still wraps to 0, but -26
    // gives 0 where modulo would give 4; with count 3, 13 gives 0 where modulo would give 1. An
    // empty list answers with slot 0's item, not with 0.
    const Case cases[] = {
        {5, -1, 4}, {5, 5, 0}, {5, 12, 2}, {5, -26, 0}, {5, 30, 0}, {5, 29, 4}, {5, -25, 0}, {5, -24, 1},
        {3, 11, 2}, {3, 13, 0}, {3, -9, 0}, {3, -10, 0}, {1, 7, 0}, {1, -1, 0}, {0, 3, 0}, {0, -3, 0},
        {5, 0x10003, 3},
    };
    for (const Case& c : cases) {
        psp_write16(kSet + IL_COUNTS + 2, (uint16_t)c.count);
        // List and cursor are cut to 16 bits: 0x10001 means list 1, and cursor 0x10003 means 3,
        // where the full value modulo 5 would give 4.
        EXPECT_EQ(rk::call(0x2B258, {kScene, 0x10001, (uint32_t)c.cursor}), item(1, c.pos))
            << c.count << " " << c.cursor;
    }
    EXPECT_EQ(rk::call(0x2B258, {kScene, 3, 0}), 0u);
    EXPECT_EQ(rk::call(0x2B258, {kScene, 0xFFFF, 0}), 0u);
}

TEST_F(PlantedSet, KeySearchNeedsTheIdAndAPresentColumn) {
    psp_write16(kSet + IL_COUNTS + 4, 4);
    psp_write32(kSet + IL_COLUMN, 2);
    struct Row { uint32_t id, column; };
    // Searching for 8 must pass over column values 51 and -1 and stop at 50, the highest value
    // taken as present here. The first row shows that 0 counts as present too.
    const Row rows[4] = {{7, 0}, {8, 51}, {8, 0xFFFFFFFF}, {8, 50}};
    for (uint32_t s = 0; s < 4; ++s) {
        psp_write32(record(2, s) + 4, rows[s].id);
        psp_write32(record(2, s) + 44 + 8, rows[s].column);
    }
    EXPECT_EQ(rk::call(0x2B580, {kScene, 2, 8}), 3u);
    EXPECT_EQ(psp_read32(kSet + IL_FOUND), item(2, 3));
    // The key is cut to 16 bits, so this looks for 7. A result of 0 can mean position 0 or no
    // match; IL_FOUND tells them apart, holding the item or 0.
    EXPECT_EQ(rk::call(0x2B580, {kScene, 2, 0x30007}), 0u);
    EXPECT_EQ(psp_read32(kSet + IL_FOUND), item(2, 0));
    EXPECT_EQ(rk::call(0x2B580, {kScene, 2, 9}), 0u);
    EXPECT_EQ(psp_read32(kSet + IL_FOUND), 0u);
    // A stale value shows that a list number out of range clears IL_FOUND as well.
    psp_write32(kSet + IL_FOUND, 5);
    EXPECT_EQ(rk::call(0x2B580, {kScene, 3, 7}), 0u);
    EXPECT_EQ(psp_read32(kSet + IL_FOUND), 0u);
}

TEST_F(PlantedSet, ReSortKeepsTheItemUnderTheCursor) {
    psp_write16(kSet + IL_COUNTS + 2, 5);
    const uint32_t word3[5] = {50, 10, 40, 20, 30};
    for (uint32_t s = 0; s < 5; ++s) {
        psp_write32(record(1, s) + 4, 100 + s);
        psp_write32(record(1, s) + 12, word3[s]);
    }
    // The cursor -1 is the item at position 4 (word 30): third in the new order.
    EXPECT_EQ(rk::call(0x2B664, {kScene, 1, 0xFFFF, 5, 0}), 2u);
    EXPECT_EQ(psp_read32(kSet + IL_MODE), 3u);
    EXPECT_EQ(psp_read32(kSet + IL_TIE), 5u);
    // The sort moves pointers and leaves items where they are, so the found item keeps its address
    // although it now sits in slot 2.
    EXPECT_EQ(psp_read32(kSet + IL_FOUND), item(1, 4));
    for (uint32_t s = 0; s < 5; ++s) EXPECT_EQ(psp_read32(psp_read32(psp_read32(kSet + IL_LIST_BYTES + 4 * s) + 4) + 12), 10 + 10 * s);
    EXPECT_EQ(psp_read32(kScene + LAY_COMPARATOR + 4), 0x2E05Cu);
    // Flag 0: mode 4; list 0: mode 10 whatever the flag; another list sorts nothing.
    rk::call(0x2B664, {kScene, 1, 0, 0, 0});
    EXPECT_EQ(psp_read32(kSet + IL_MODE), 4u);
    rk::call(0x2B664, {kScene, 0, 0, 0, 7});
    EXPECT_EQ(psp_read32(kSet + IL_MODE), 10u);
    EXPECT_EQ(psp_read32(kSet + IL_COLUMN), 7u);
    // List 4 does not exist, yet the mode is stored before that matters: it changes from 10 to 3.
    EXPECT_EQ(rk::call(0x2B664, {kScene, 4, 0, 1, 0}), 0u);
    EXPECT_EQ(psp_read32(kSet + IL_MODE), 3u);
    // An empty list: found nothing.
    psp_write32(kSet + IL_FOUND, 9);
    EXPECT_EQ(rk::call(0x2B664, {kScene, 2, 0, 1, 0}), 0u);
    EXPECT_EQ(psp_read32(kSet + IL_FOUND), 0u);
    // A slot whose item could not be made: nothing to find again.
    psp_write16(kSet + IL_COUNTS + 4, 2);
    // The count says 2 but slot 0 is empty, so cursor 0 picks no item and there is no id to search
    // for after the sort.
    psp_write32(kSet + 2 * IL_LIST_BYTES, 0);
    psp_write32(kSet + IL_FOUND, 9);
    EXPECT_EQ(rk::call(0x2B664, {kScene, 2, 0, 1, 0}), 0u);
    EXPECT_EQ(psp_read32(kSet + IL_FOUND), 0u);
    EXPECT_EQ(layered_guard_count(LAY_GUARD_NO_TABLE), 1u);
}

TEST_F(PlantedSet, MarkSweepClearsTheSecondFlagOfListTwoRecords) {
    psp_write32(kSet + IL_RECORDS, kRecords);
    // The count of 200 is larger than the sweep's own range, so the end seen below comes from the
    // sweep and not from the table.
    psp_write16(kSet + IL_RECORD_COUNT, 200);
    kit::fill(kRecords, LAY_RECORD_SIZE * 88, 0);
    struct Row { uint32_t index, id, word8; bool set, cleared; };
    // Index 0 and index 87 stay untouched, which puts the sweep at 1..86. Id 62 is swept here,
    // although the build does not list it.
    const Row rows[] = {{0, 1, 1, true, false}, {1, 62, 1, true, true}, {2, 3, 0, true, false},
                        {3, 4, 1, false, false}, {86, 5, 1, true, true}, {87, 6, 1, true, false}};
    for (const Row& r : rows) {
        psp_write32(kRecords + LAY_RECORD_SIZE * r.index + 4, r.id);
        psp_write32(kRecords + LAY_RECORD_SIZE * r.index + 8, r.word8);
        if (r.set) lk::g_flags.insert(r.id + LAY_MARK_FLAG);
    }
    rk::call(0x2C548, {kScene, 0});
    for (const Row& r : rows) EXPECT_EQ(lk::g_flags.count(r.id + LAY_MARK_FLAG) == 0, r.cleared || !r.set) << r.index;
    EXPECT_EQ(rk::calls_to(data_progress::CLEAR_FLAG).size(), 2u);
    // Rows 1, 3 and 86 get as far as the flag test, and row 3's flag is not set, which leaves two
    // clears. Row 2 is dropped earlier because its word +8 is zero.
    EXPECT_EQ(rk::calls_to(data_progress::TEST_FLAG).size(), 3u);
}

} // namespace
