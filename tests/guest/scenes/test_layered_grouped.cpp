// The grouped item table: build with its allocations and capacity bounds,
// slot lookup, counts, wrapped get, key search, sort requests and release.
#include "layered_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/system/exports.h"

namespace {

using lk::kRecords;
using lk::kScene;
using lk::sw;

// Checks the grouped item table, which lists each database record in two flat lists and in a slot
// chosen by its group number. The first fixture plants records and runs the guest's build, so
// allocation, placement, capacity and sort order are tested from start to end. The second plants a
// finished table at fixed addresses and skips the build, so lookups, counts, searches, sorts and
// release can start from exact contents. List numbers 0 and 1 mean the flat lists; from 2 on they
// go through the slot lookup, which the counts, the get, the search and the sort share.
uint32_t rec(uint32_t i) { return kRecords + data_tables::record88::SIZE * i; }
uint32_t table() { return sw(LAY_GROUPED); }
// A slot is ten pointers of 4 bytes, hence the stride of 40.
uint32_t place(uint32_t slot, uint32_t p) { return psp_read32(table() + GT_GROUPS + 40 * slot + 4 * p); }
uint32_t flat(uint32_t list, uint32_t i) { return psp_read32(table() + (list ? GT_FLAT1 : GT_FLAT0) + 4 * i); }
uint32_t s8(uint32_t off) { return psp_read8(table() + off); }

struct LayeredGrouped : lk::Fixture {
    // Records with ids 20 + i, the given group numbers and words +56; words
    // 3 and 8 rise with the index so every sort keeps table order.
    void records(std::initializer_list<std::pair<uint32_t, uint32_t>> rows) {
        uint32_t i = 0;
        for (auto [group, value] : rows) {
            kit::fill(rec(i), data_tables::record88::SIZE, 0);
            // Ids start at 20, not 0, so an item built from the record's index instead of its id
            // would give a different address.
            psp_write32(rec(i) + 4, 20 + i);
            psp_write32(rec(i) + 8, group);
            psp_write32(rec(i) + 12, i);
            psp_write32(rec(i) + 32, i);
            psp_write32(rec(i) + 56, value);
            ++i;
        }
        // The pointer and the count are both needed: the build takes the records from one and how
        // many to read from the other.
        psp_write32(data_tables::globals::GAME_DATABASE + data_tables::game_database::SET_RECORDS, kRecords);
        psp_write32(data_tables::globals::DB_SET_COUNT, i);
    }
    uint32_t build() { return rk::call(0x2E300, {kScene, 99}); }
};

TEST_F(LayeredGrouped, BuildPlacesRecordsByGroupAndCountsThem) {
    records({{3, 5}, {0, 2000}, {1, 999}, {3, 1000}});
    // The result is the number of lists: two flat ones plus the used slots, here 0 and 2. A build
    // with one used slot returns 3.
    EXPECT_EQ(build(), 4u);
    // The table itself and 3000 items: 1000 for each flat list and 1000 for the 100 slots of ten.
    EXPECT_EQ(lk::allocs(), 3001u);
    EXPECT_EQ(rk::calls_to(sys::HEAP_ALLOC)[0].args[1], 0x3090u);
    EXPECT_EQ(psp_read16(table() + GT_COUNT), 4u);
    // The second count splits the records at 1000 by their word at +56; 999 and 1000 are there to
    // test the exact limit.
    EXPECT_EQ(psp_read16(table() + GT_COUNT2), 2u);
    EXPECT_EQ(psp_read16(table() + GT_USED), 2u);
    EXPECT_EQ(psp_read16(table() + GT_USED_LIST), 0u);
    EXPECT_EQ(psp_read16(table() + GT_USED_LIST + 2), 2u);
    // Group numbers count from 1 and group 0 shares the first slot with group 1, so records 1 and
    // 2 both land in slot 0. Group 3 goes to slot 2.
    EXPECT_EQ(s8(GT_SLOT_COUNT + 0), 2u);
    EXPECT_EQ(s8(GT_SLOT_COUNT2 + 0), 1u);
    EXPECT_EQ(s8(GT_SLOT_COUNT + 2), 2u);
    EXPECT_EQ(s8(GT_SLOT_COUNT2 + 2), 1u);
    EXPECT_EQ(s8(GT_SLOT_COUNT + 1), 0u);
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t l = 0; l < 2; ++l) {
            const uint32_t item = flat(l, i);
            // An item's three words all come from the record: an address 56 bytes per id into the
            // extended groups, the record itself, and the result of a lookup by id.
            EXPECT_EQ(psp_read32(item), data_progress::globals::EXTENDED_GROUPS_BASE + 56 * (20 + i));
            EXPECT_EQ(psp_read32(item + 4), rec(i));
            EXPECT_EQ(psp_read32(item + 8), lk::kLookupMark + 20 + i);
        }
    EXPECT_EQ(psp_read32(place(0, 0) + 4), rec(1));
    EXPECT_EQ(psp_read32(place(0, 1) + 4), rec(2));
    EXPECT_EQ(psp_read32(place(2, 0) + 4), rec(0));
    EXPECT_EQ(psp_read32(place(2, 1) + 4), rec(3));
    // Places past a slot's count keep their item, but its words stay zero.
    for (uint32_t w = 0; w < 3; ++w) EXPECT_EQ(psp_read32(place(2, 2) + 4 * w), 0u);
    EXPECT_EQ(psp_read32(flat(0, 4) + 4), 0u);
    EXPECT_EQ(psp_read32(table() + GT_RECORDS), kRecords);
    // Each of the 4 records fills three separate items, one for each flat list and one for its
    // slot, and the texts are fetched for each: 4 * 3 = 12.
    EXPECT_EQ(rk::calls_to(data_tables::ENTRY_TEXTS).size(), 12u);
    // A second build changes nothing.
    rk::g_log.clear();
    EXPECT_EQ(build(), 0u);
    EXPECT_TRUE(rk::g_log.empty());
}

TEST_F(LayeredGrouped, BuildSortsListOneListZeroThenEachUsedSlot) {
    // Two records per list, so each sort compares; the comparator's words
    // tell which list is being sorted.
    records({{3, 5}, {0, 2000}, {1, 999}, {3, 1000}, {1, 3}});
    constexpr uint32_t kCmp = 0x000F0000;
    kit::plant32(LAY_CMP_TABLE, {0, kCmp});
    // The comparator calls everything equal; what matters is which items it is handed.
    rk::answer(kCmp, [](const rk::Call&) { return 0u; });
    psp_write16(kScene + LAY_ARENA, 0xFFFF);
    EXPECT_EQ(build(), 4u);
    // Turns an item address into the list that holds it: 100 or 101 for the flat lists, otherwise
    // the slot number. Looking this up after the build works because sorting moves pointers only
    // within their own list.
    auto region = [](uint32_t item) -> uint32_t {
        for (uint32_t i = 0; i < 1000; ++i) {
            if (flat(0, i) == item) return 100;
            if (flat(1, i) == item) return 101;
            if (psp_read32(table() + GT_GROUPS + 4 * i) == item) return i / 10;
        }
        return 999;
    };
    std::vector<uint32_t> lists;
    for (const rk::Call& c : rk::calls_to(kCmp)) {
        const uint32_t r = region(c.args[1]);
        // Repeated comparisons in one list are merged, so the result shows the order of the sorts
        // and not how many comparisons each took.
        if (lists.empty() || lists.back() != r) lists.push_back(r);
    }
    EXPECT_EQ(lists, (std::vector<uint32_t>{101, 100, 0, 2}));
    // The sort parameters stay in the table after the build, and later code can read them from
    // there.
    EXPECT_EQ(psp_read32(table() + GT_KIND), 3u);
    EXPECT_EQ(psp_read32(table() + GT_ORDER), 1u);
    EXPECT_EQ(psp_read32(table() + GT_VIEW), 0u);
    // Arena 0xFFFF means that no arena is entered, yet the allocations still carry that number.
    EXPECT_TRUE(rk::calls_to(sys::HEAP_ENTER_ARENA).empty());
    for (uint32_t a : rk::g_alloc_arenas) EXPECT_EQ(a, 0xFFFFu);
}

TEST_F(LayeredGrouped, FailedAllocationsEndTheBuildAndGiveBackWhatWasMade) {
    records({{1, 1}});
    rk::g_alloc_ok = [](uint32_t size) { return size != GT_SIZE; };
    EXPECT_EQ(build(), 0u);
    EXPECT_EQ(table(), 0u);
    EXPECT_EQ(lk::allocs(), 1u);
    EXPECT_EQ(rk::calls_to(sys::HEAP_LEAVE_ARENA).size(), 1u);
    EXPECT_EQ(lk::frees(), 0u);
    for (uint32_t fn : {0x2CC14u, 0x2CC84u, 0x2C720u}) EXPECT_EQ(rk::call(fn, {kScene, 3}), 0u) << std::hex << fn;
    EXPECT_EQ(rk::call(0x2CA74, {kScene, 0, 1, 0}), 0u);
    EXPECT_EQ(rk::call(0x2C964, {kScene, 0, 1, 20}), 0u);
    rk::call(0x2C7C0, {kScene, 1, 1, 0});
    EXPECT_EQ(layered_guard_count(LAY_GUARD_NO_TABLE), 5u);

    // The refusal hits the first item, one in the middle and the very last, allocation 1 being the
    // table.
    for (int fail : {2, 1501, 3001}) {
        lk::setup();
        records({{1, 1}});
        int n = 0;
        rk::g_alloc_ok = [&n, fail](uint32_t) { return ++n != fail; };
        EXPECT_EQ(build(), 0u);
        EXPECT_EQ(table(), 0u);
        EXPECT_EQ(lk::allocs(), (size_t)fail);
        // The refused attempt counts as an allocation but has nothing to free. At 1501, the table
        // and 1499 items exist, so 1500 blocks go back.
        EXPECT_EQ(lk::frees(), (size_t)fail - 1) << fail; // the items made and the table
        EXPECT_EQ(rk::calls_to(sys::HEAP_ENTER_ARENA).size(), 1u);
        EXPECT_EQ(rk::calls_to(sys::HEAP_LEAVE_ARENA).size(), 1u);
        // The records are not touched until every item exists, so a failed build has nothing half
        // filled.
        EXPECT_TRUE(rk::calls_to(data_tables::SECOND_RECORDS).empty());
    }
}

TEST_F(LayeredGrouped, RecordsBeyondCapacityStayOutOfFullLists) {
    // Eleven records of group 2, one of group 101 (slot 100), one of group 100.
    std::vector<std::pair<uint32_t, uint32_t>> rows(11, {2, 1});
    rows.push_back({101, 1});
    rows.push_back({100, 1});
    // Sets the record pointer with a count of 0. The rows come from a vector, which the helper
    // cannot take, so they are written by hand and the count is set afterwards.
    records({});
    uint32_t i = 0;
    for (auto [g, v] : rows) {
        psp_write32(rec(i) + 4, 20 + i);
        psp_write32(rec(i) + 8, g);
        psp_write32(rec(i) + 56, v);
        ++i;
    }
    psp_write32(data_tables::globals::DB_SET_COUNT, i);
    EXPECT_EQ(build(), 4u);
    // The flat lists still take all 13 records; a full or missing slot keeps a record out of its
    // group list alone.
    EXPECT_EQ(psp_read16(table() + GT_COUNT), 13u);
    EXPECT_EQ(s8(GT_SLOT_COUNT + 1), 10u);
    EXPECT_EQ(s8(GT_SLOT_COUNT + 99), 1u);
    // Records 0 to 9 fill the slot in table order, and record 10 is the one left out.
    EXPECT_EQ(psp_read32(place(1, 9) + 4), rec(9));
    EXPECT_EQ(psp_read32(place(99, 0) + 4), rec(12));
    // One for the eleventh record of group 2 and one for group 101, whose slot 100 lies past the
    // last slot, 99.
    EXPECT_EQ(layered_guard_count(LAY_GUARD_CAPACITY), 2u);

    // More records than the flat lists hold, also a count whose low 16 bits
    // read negative: 1000 are listed.
    for (uint32_t count : {1001u, 0x18000u}) {
        lk::setup();
        kit::fill(kRecords, data_tables::record88::SIZE * 1001, 0);
        psp_write32(data_tables::globals::GAME_DATABASE + data_tables::game_database::SET_RECORDS, kRecords);
        psp_write32(data_tables::globals::DB_SET_COUNT, count);
        EXPECT_EQ(build(), 3u);
        EXPECT_EQ(psp_read16(table() + GT_COUNT), 1000u);
        EXPECT_EQ(s8(GT_SLOT_COUNT), 10u);
        for (uint32_t k = 0; k < 1000; ++k) {
            // Record 1000 is the first one beyond the limit, so listed records have to lie below
            // its address.
            EXPECT_LT(psp_read32(flat(0, k) + 4), rec(1000));
            EXPECT_NE(psp_read32(flat(1, k) + 4), 0u);
        }
    }
    // Exactly 1000 records fit the flat lists; only the one group list is full.
    lk::setup();
    psp_write32(data_tables::globals::GAME_DATABASE + data_tables::game_database::SET_RECORDS, kRecords);
    psp_write32(data_tables::globals::DB_SET_COUNT, 1000);
    build();
    // The records all go to one slot, which takes 10 of them; the other 990 are each counted once,
    // and the flat lists add nothing.
    EXPECT_EQ(layered_guard_count(LAY_GUARD_CAPACITY), 990u);
    EXPECT_EQ(psp_read16(table() + GT_COUNT), 1000u);
}

// Lays out a complete table without the build: three runs of 1000 pointers, 4000 bytes apart, for
// flat list 0, flat list 1 and the slots. Each pointer has its own item and each item its own
// record, so an address shows which list and place it came from. In the third run, slot s and
// place p have index 10 * s + p.
struct PlantedTable : lk::Fixture {
    static constexpr uint32_t kTable = 0x09300000;
    static constexpr uint32_t kItems = 0x09310000;
    void SetUp() override {
        lk::setup();
        kit::fill(kTable, GT_SIZE, 0);
        for (uint32_t i = 0; i < 1000; ++i)
            for (uint32_t l = 0; l < 3; ++l) {
                const uint32_t item = kItems + 0x4000 * l + 16 * i;
                psp_write32(kTable + 4000 * l + 4 * i, item);
                kit::plant32(item, {0, kRecords + 0x20000 * l + data_tables::record88::SIZE * i});
            }
        psp_write32(kScene + LAY_GROUPED, kTable);
    }
    static uint32_t item(uint32_t l, uint32_t i) { return kItems + 0x4000 * l + 16 * i; }
    static uint32_t record(uint32_t l, uint32_t i) { return kRecords + 0x20000 * l + data_tables::record88::SIZE * i; }
    static void used(std::initializer_list<uint32_t> slots, uint8_t n) {
        // A slot counts as used when its count is nonzero, so the slot lookup needs nothing else.
        for (uint32_t s : slots) psp_write8(kTable + GT_SLOT_COUNT + s, n);
    }
};

TEST_F(PlantedTable, SlotLookupRanksUsedSlots) {
    struct Case { uint32_t list, slot; };
    used({0, 3, 7}, 1);
    // List n means the used slot of rank n - 2: with 0, 3 and 7 used, list 4 gives slot 7. Past
    // the last rank the number is taken directly, so list 5 gives slot 5 - 2 = 3 and 101 gives 99.
    // Lists 1 and 102 have no slot and give -1. The number is cut to 16 bits, so 0x10003 acts as
    // 3.
    for (const Case& c : {Case{2, 0}, Case{3, 3}, Case{4, 7}, Case{5, 3}, Case{9, 7}, Case{101, 99}, Case{1, 0xFFFFFFFF},
                          Case{102, 0xFFFFFFFF}, Case{0xFFFF, 0xFFFFFFFF}, Case{0x10003, 3}})
        EXPECT_EQ(rk::call(0x2C720, {kScene, c.list}), c.slot) << c.list;
    used({0, 3, 7}, 0);
    // With no slot used, list 2 falls back to 2 - 2 = 0, a valid slot with a count of 0.
    EXPECT_EQ(rk::call(0x2C720, {kScene, 2}), 0u);
    EXPECT_EQ(rk::call(0x2CC14, {kScene, 2}), 0u);
}

TEST_F(PlantedTable, CountsOfFlatAndGroupLists) {
    psp_write16(kTable + GT_COUNT, 5);
    psp_write16(kTable + GT_COUNT2, 3);
    used({4}, 7);
    psp_write8(kTable + GT_SLOT_COUNT2 + 4, 2);
    struct Case { uint32_t list, first, second; };
    // 0xFFFF is -1 in 16 bits and takes the flat counts like 0 and 1. List 2 is the first used
    // slot, 4. List 102 is out of range and gives 0.
    for (const Case& c : {Case{0, 5, 3}, Case{1, 5, 3}, Case{0xFFFF, 5, 3}, Case{2, 7, 2}, Case{102, 0, 0}}) {
        EXPECT_EQ(rk::call(0x2CC14, {kScene, c.list}), c.first) << c.list;
        EXPECT_EQ(rk::call(0x2CC84, {kScene, c.list}), c.second) << c.list;
    }
}

TEST_F(PlantedTable, WrappedGetWithinTheStepBound) {
    psp_write16(kTable + GT_COUNT, 5);
    psp_write16(kTable + GT_COUNT2, 3);
    used({2}, 4);
    psp_write8(kTable + GT_SLOT_COUNT2 + 2, 2);
    struct Case { uint32_t list; int32_t cursor; uint32_t view, l, i; };
    // The cursor moves by the count for at most ten steps. With 5 entries, 54 comes down to 4 in
    // ten, while 55 needs eleven and gives 0; -50 gives 0, and -51 gives 0 where a full wrap would
    // give 4. View 6 wraps by the second count: in list 1, cursor 4 becomes 4 - 3 = 1, but stays 4
    // under view 5. List 0xFFFF reads from the slots' run.
    const Case cases[] = {
        {0, 7, 0, 0, 2}, {0, 4, 0, 0, 4}, {0, -1, 0, 0, 4}, {0, 54, 0, 0, 4}, {0, 55, 0, 0, 0}, {0, 60, 0, 0, 0},
        {0, -50, 0, 0, 0}, {0, -51, 0, 0, 0}, {0, -49, 0, 0, 1}, {1, 4, 6, 1, 1}, {1, 4, 5, 1, 4},
        {2, 5, 0, 2, 20 + 1}, {2, 5, 6, 2, 20 + 1}, {2, -1, 6, 2, 20 + 1}, {0xFFFF, 2, 0, 2, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rk::call(0x2CA74, {kScene, c.list, (uint32_t)c.cursor, c.view}), item(c.l, c.i))
            << c.list << " " << c.cursor << " " << c.view;
    EXPECT_EQ(rk::call(0x2CA74, {kScene, 102, 0, 0}), 0u);
}

TEST_F(PlantedTable, KeySearchTellsPositionZeroFromNoMatch) {
    psp_write16(kTable + GT_COUNT, 3);
    for (uint32_t i = 0; i < 3; ++i) psp_write32(record(1, i) + 4, 30 + i);
    // The third argument is a word index into the record, so 1 compares the id at +4.
    EXPECT_EQ(rk::call(0x2C964, {kScene, 1, 1, 32}), 2u);
    EXPECT_EQ(psp_read32(kTable + GT_FOUND), item(1, 2));
    EXPECT_EQ(rk::call(0x2C964, {kScene, 1, 1, 30}), 0u);
    EXPECT_EQ(psp_read32(kTable + GT_FOUND), item(1, 0));
    EXPECT_EQ(rk::call(0x2C964, {kScene, 1, 1, 99}), 0u);
    EXPECT_EQ(psp_read32(kTable + GT_FOUND), 0u);
    // A list out of range returns before the search and leaves the last result in place, whereas
    // an empty list counts as searched and clears it.
    psp_write32(kTable + GT_FOUND, 5);
    EXPECT_EQ(rk::call(0x2C964, {kScene, 103, 1, 30}), 0u);
    EXPECT_EQ(psp_read32(kTable + GT_FOUND), 5u);
    EXPECT_EQ(rk::call(0x2C964, {kScene, 2, 1, 30}), 0u); // no used slot: count 0
    EXPECT_EQ(psp_read32(kTable + GT_FOUND), 0u);
}

TEST_F(PlantedTable, SortRequestsStoreTheirParametersAndSortOneList) {
    struct Case { uint32_t list, order, view, kind; };
    // Shows that view 9 on list 0, which has no sort of its own, leaves the kind alone. That case
    // must come first, while 77 is still there.
    psp_write32(kTable + GT_KIND, 77);
    // For list 1 the order picks the kind, 4 for 0 and 3 for 5. List 103 has nothing to sort, but
    // its parameters are stored all the same.
    for (const Case& c : {Case{0, 1, 9, 77}, Case{1, 0, 0, 4}, Case{1, 5, 0, 3}, Case{0, 0, 3, 11}, Case{0, 0, 6, 14},
                          Case{103, 0, 0, 4}}) {
        rk::call(0x2C7C0, {kScene, c.list, c.order, c.view});
        EXPECT_EQ(psp_read32(kTable + GT_KIND), c.kind) << c.list << " " << c.view;
        EXPECT_EQ(psp_read32(kTable + GT_ASCENDING), 1u);
        EXPECT_EQ(psp_read32(kTable + GT_ORDER), c.order);
        EXPECT_EQ(psp_read32(kTable + GT_VIEW), c.view);
    }
    // List 0 takes the sort kind of the arm its view selector leads to.
    for (uint32_t view = 0; view < 7; ++view) {
        rk::call(0x2C7C0, {kScene, 0, 0, view});
        EXPECT_EQ(psp_read32(kTable + GT_KIND), 8 + view);
    }
    // Used slots 1 and 2: list numbers 3 and 4 both sort slot 2 (by word 4),
    // slot 1 stays as it was.
    used({1, 2}, 3);
    for (uint32_t s : {1u, 2u})
        for (uint32_t p = 0; p < 3; ++p) psp_write32(record(2, 10 * s + p) + 16, 9 - p);
    rk::call(0x2C7C0, {kScene, 3, 0, 0});
    // List 3 is the second used slot, 2, and its third item has the lowest key, 7.
    EXPECT_EQ(psp_read32(kTable + GT_GROUPS + 80), item(2, 22));
    EXPECT_EQ(psp_read32(kTable + GT_GROUPS + 40), item(2, 10));
    // List 4 is past the two used ranks, so 4 - 2 = 2 leads to the same slot again.
    rk::call(0x2C7C0, {kScene, 4, 0, 0});
    EXPECT_EQ(psp_read32(kTable + GT_GROUPS + 40), item(2, 10));
    EXPECT_EQ(psp_read32(kScene + LAY_COMPARATOR + 4), 0x2E160u);
}

TEST_F(PlantedTable, ReleaseFreesEveryItemThenTheTable) {
    for (uint32_t i = 0; i < 1000; ++i)
        if (i % 3 != 0) psp_write32(kTable + 4000 + 4 * i, 0);
    rk::call(0x2C5F0, {kScene});
    EXPECT_EQ(lk::frees(), 1000u + 334u + 1000u + 1u);
    // The table goes last, because the item pointers are read from it.
    EXPECT_EQ(rk::calls_to(sys::HEAP_DELETE).back().args[1], kTable);
    EXPECT_EQ(sw(LAY_GROUPED), 0u);
    // The pointers are cleared as well as freed, and so is the scene's own pointer, which is why
    // the second release finds nothing to do.
    for (uint32_t off = 0; off < GT_COUNT; off += 4) EXPECT_EQ(psp_read32(kTable + off), 0u);
    rk::g_log.clear();
    rk::call(0x2C5F0, {kScene});
    EXPECT_TRUE(rk::g_log.empty());
}

} // namespace
