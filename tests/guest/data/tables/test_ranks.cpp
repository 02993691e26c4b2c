// The rank list (clear, append, the quicksort's comparator order), the
// peer-record state byte, and the profile rankings with their marks, with
// the capacity the game leaves (0) and with room for every slot (128).
#include "data_kit.h"
#include "guest/data/progress/exports.h"

#include <algorithm>

namespace {

// ProfileRecord slot s at +0x19AEC + 5,960 s of the progress model; entry e
// of group g at +24 + 56 g + 8 e of its slot.
uint32_t profile_slot_at(uint32_t pm, uint32_t s) { return pm + 0x19AEC + 5960 * s; }
// A group takes 56 bytes, room for seven 8-byte entries. Group 105, entry 6 starts at 24 + 5,880 +
// 48 = 5,952 and so ends exactly at the slot size of 5,960.
uint32_t profile_entry_at(uint32_t slot, uint32_t g, uint32_t e) { return slot + 24 + 56 * g + 8 * e; }

constexpr uint32_t kPm = data_progress::globals::PROGRESS_MODEL;
constexpr uint32_t kList = kPm + data_progress::progress_model::RANK_LIST;

uint32_t count() { return psp_read32(kPm + PM_RANK_COUNT); }
uint32_t entry(uint32_t i) { return psp_read32(kList + 4 * i); }
// Ranks are halfwords indexed by profile slot, not by position in the sorted list.
uint16_t rank_a(uint32_t s) { return (uint16_t)psp_read16(kPm + PM_RANK_A + 2 * s); }
uint16_t rank_b(uint32_t s) { return (uint16_t)psp_read16(kPm + PM_RANK_B + 2 * s); }
uint32_t slot(uint32_t s) { return profile_slot_at(kPm, s); }

// Fixture for the rank list and the two rank tables. It zeroes the list and all profile slots, so
// a test starts with no addresses and no marks.
class Ranks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(dk::setup());
        // 0x208 bytes cover the 128 four-byte entries and the eight bytes behind them.
        kit::fill(kPm + data_progress::progress_model::RANK_LIST, 0x208, 0);
        kit::fill(slot(0), data_progress::profile_record::SIZE * data_progress::profile_record::SLOTS, 0);
        // An element that still reads 0x7777 was not written by the ranking.
        kit::fill(kPm + PM_RANK_A, 2 * 31 * 2 + 2, 0x77); // both tables and the member behind
        // The ranking comparator: value(a1) - value(a0), highest first.
        dk::answer(data_progress::RANK_COMPARE, [](const dk::Call& c) {
            // A list entry is the address of a pair: the slot number, then the address of the
            // value. For values 10 and 30 the result is 20, which puts the 10 behind the 30.
            return psp_read32(psp_read32(c.args[1] + 4)) - psp_read32(psp_read32(c.args[0] + 4));
        });
    }
};

TEST_F(Ranks, ClearAppendAndTheStateByte) {
    psp_write32(kPm + PM_RANK_CAPACITY, 2);
    // The third append finds the list full and is dropped without changing the count.
    for (uint32_t v : {11u, 22u, 33u}) dk::call(0x8E678, {kPm, v});
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(entry(0), 11u);
    EXPECT_EQ(entry(1), 22u);
    EXPECT_EQ(entry(2), 0u);
    // Entry 127 lies far past the count, so the check shows that clearing covers the whole 512
    // bytes and not just the entries in use.
    psp_write32(kList + 4 * 127, 0x99);
    dk::call(0x8E650, {kPm});
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(kit::bytes(kList, 512), std::vector<uint8_t>(512, 0));
    EXPECT_EQ(psp_read32(kPm + PM_RANK_CAPACITY), 2u);
    // The game's capacity and a negative one refuse every append.
    for (uint32_t cap : {(uint32_t)RANK_LIST_CAPACITY, 0xFFFFFFFFu}) {
        psp_write32(kPm + PM_RANK_CAPACITY, cap);
        dk::call(0x8E678, {kPm, 5});
        EXPECT_EQ(count(), 0u);
        EXPECT_EQ(entry(0), 0u);
    }
    // A capacity past the entry area: entry 127 is the last one taken.
    psp_write32(kPm + PM_RANK_CAPACITY, 200);
    // With 127 entries in use the first append fills the last place. The second is refused
    // although the capacity of 200 would let it through, because entry 128 would lie behind the
    // area.
    psp_write32(kPm + PM_RANK_COUNT, 127);
    dk::call(0x8E678, {kPm, 0xAB});
    dk::call(0x8E678, {kPm, 0xCD});
    EXPECT_EQ(entry(127), 0xABu);
    EXPECT_EQ(count(), 128u);
    EXPECT_EQ(psp_read32(kPm + PM_RANK_CAPACITY), 200u);
    // Refusals by the capacity itself, as in the cases above, are ordinary and do not count here.
    EXPECT_EQ(data_tables_guard_count(DT_GUARD_RANK_FULL), 1u);

    psp_write8(kPm + PM_PEER_STATE, 9);
    // The state is one byte, so 0x102 is stored as 2.
    dk::call(0x8E644, {kPm, 0x102});
    EXPECT_EQ(psp_read8(kPm + PM_PEER_STATE), 2u);
    EXPECT_EQ(dk::call(0x8E63C, {kPm}), 2u);
}

// The same quicksort on the host, for the order of comparator calls.
void reference(std::vector<int32_t>& a, int32_t lo, int32_t hi, std::vector<std::pair<int32_t, int32_t>>& calls) {
    // Records both arguments before comparing, so the log keeps the order and the sides of the
    // comparison.
    auto cmp = [&](int32_t x, int32_t y) {
        calls.push_back({x, y});
        return x - y;
    };
    while (lo < hi) {
        // The pivot is copied by value, so later swaps cannot change it. For eight entries the
        // index is (0 + 7) / 2 = 3, which picks 1 in the first row below.
        const int32_t pivot = a[(size_t)((lo + hi) / 2)];
        int32_t i = lo, j = hi;
        do {
            while (cmp(a[(size_t)i], pivot) < 0) ++i;
            while (cmp(a[(size_t)j], pivot) > 0) --j;
            // Equal entries are swapped too, and both indexes move on. With five 4s the pairs
            // (0,4), (1,3) and (2,2) are swapped and the pass ends with i = 3, j = 1; without that
            // step it would never end.
            if (i <= j) std::swap(a[(size_t)i++], a[(size_t)j--]);
        } while (i <= j);
        // The left part is sorted by recursion before the loop goes on with the right part.
        // Swapping the two would give the same list but another order of calls.
        if (lo < j) reference(a, lo, j, calls);
        if (i >= hi) return;
        lo = i;
    }
}

TEST_F(Ranks, SortCallsTheComparatorInTheQuicksortsOrder) {
    constexpr uint32_t kCompare = 0x0000A000;
    std::vector<std::pair<int32_t, int32_t>> calls;
    // The entries are plain numbers in this test, so the comparator uses its arguments directly
    // and does not follow them as addresses.
    dk::answer(kCompare, [&calls](const dk::Call& c) {
        calls.push_back({(int32_t)c.args[0], (int32_t)c.args[1]});
        return c.args[0] - c.args[1];
    });
    // Mixed with a duplicate, already sorted, all equal, descending with negative numbers, and the
    // shortest list that needs a comparison.
    const std::vector<std::vector<int32_t>> rows = {
        {5, 3, 9, 1, 7, 3, 8, 2}, {1, 2, 3, 4, 5, 6}, {4, 4, 4, 4, 4}, {9, 8, 7, 6, 5, 4, 3, 2, 1, -1, -5}, {2, 1},
    };
    for (const std::vector<int32_t>& row : rows) {
        SCOPED_TRACE(row.size());
        for (size_t i = 0; i < row.size(); ++i) psp_write32(kList + 4 * (uint32_t)i, (uint32_t)row[i]);
        psp_write32(kPm + PM_RANK_COUNT, (uint32_t)row.size());
        calls.clear();
        dk::g_log.clear();
        dk::call(0x8E80C, {kPm, kCompare});
        std::vector<int32_t> want = row;
        std::vector<std::pair<int32_t, int32_t>> want_calls;
        reference(want, 0, (int32_t)want.size() - 1, want_calls);
        // Comparing the calls finds a changed pivot or scan order that the sorted result alone
        // would hide.
        EXPECT_EQ(calls, want_calls);
        for (size_t i = 0; i < row.size(); ++i) EXPECT_EQ((int32_t)entry((uint32_t)i), want[i]);
        EXPECT_TRUE(std::is_sorted(want.begin(), want.end()));
    }
    // Empty and one-entry lists, and no comparator: no call.
    for (uint32_t n : {0u, 1u}) {
        psp_write32(kPm + PM_RANK_COUNT, n);
        calls.clear();
        dk::call(0x8E80C, {kPm, kCompare});
        EXPECT_TRUE(calls.empty());
    }
    psp_write32(kList, 9);
    psp_write32(kList + 4, 1);
    psp_write32(kPm + PM_RANK_COUNT, 2);
    // Without a comparator the list stays as it is, so 9 remains ahead of 1.
    dk::call(0x8E80C, {kPm, 0});
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(entry(0), 9u);
    // A comparator that ranks everything first walks off the range: the
    // sort stops at its end instead.
    dk::answer(kCompare, [](const dk::Call&) { return 0xFFFFFFFFu; });
    // This word lies just behind the two counted entries, so its value shows whether the sort
    // moved anything from outside the range.
    psp_write32(kList + 8, 0x5150);
    dk::call(0x8E80C, {kPm, kCompare});
    EXPECT_EQ(data_tables_guard_count(DT_GUARD_RANK_SORT), 1u);
    EXPECT_EQ(entry(2), 0x5150u);
}

struct Present {
    uint32_t s, value;
};
// Makes slots present and gives them a value for one entry. Slot 0 gets no address because it is
// ranked without one. Other slots get a single non-zero byte at position s % 6, for example byte 1
// for slot 7, so the test for an address has to look at all six bytes.
void plant(std::initializer_list<Present> ps, uint32_t g, uint32_t e) {
    for (const Present& p : ps) {
        if (p.s != 0) psp_write8(slot(p.s) + data_progress::profile_record::ADDRESS + p.s % 6, 0x40 + p.s);
        psp_write32(profile_entry_at(slot(p.s), g, e), p.value);
    }
}

TEST_F(Ranks, WithTheGamesCapacityOnlyTheCountStoreAndStaleMarksRemain) {
    // The last entry of the last group, right at the end of a profile slot.
    constexpr uint32_t g = 105, e = 6;
    plant({{0, 10}, {3, 30}}, g, e);
    for (uint32_t s = 0; s < 31; ++s) psp_write8(profile_entry_at(slot(s), g, e) + 6, 0x55);
    // Slot 5 goes from rank 3 to rank 1 and must get mark 1; slot 6 goes from 1 to 4 and must get
    // 0xFF.
    psp_write16(kPm + PM_RANK_A + 2 * 5, 3);
    psp_write16(kPm + PM_RANK_B + 2 * 5, 1);
    psp_write16(kPm + PM_RANK_A + 2 * 6, 1);
    psp_write16(kPm + PM_RANK_B + 2 * 6, 4);
    dk::call(0x8E84C, {kPm, g, e});
    dk::call(0x8E9C0, {kPm, g, e});
    // With capacity 0 no pair enters the list, so there is nothing to compare.
    EXPECT_TRUE(dk::calls_to(data_progress::RANK_COMPARE).empty());
    // The number of ranked slots is stored at the element of that index: 0 goes to element 0.
    EXPECT_EQ(rank_a(0), 0u);
    EXPECT_EQ(rank_b(0), 0u);
    EXPECT_EQ(rank_a(3), 0x7777u);
    for (uint32_t s = 0; s < 31; ++s) {
        SCOPED_TRACE(s);
        const uint32_t mark = psp_read8(profile_entry_at(slot(s), g, e) + 6);
        // Marks come from comparing the two tables. The other slots hold equal values in both, 0
        // or the filler 0x7777, so their old mark is replaced by 0.
        EXPECT_EQ(mark, s == 5 ? 1u : s == 6 ? 0xFFu : 0u);
    }
    EXPECT_EQ(count(), 0u);
}

TEST_F(Ranks, WithRoomForEverySlotRanksAndMarksFollowTheSort) {
    constexpr uint32_t g = 2, e = 3;
    psp_write32(kPm + PM_RANK_CAPACITY, 128);
    // Highest first, the order is slot 3, 12, 7, 0, which gives them ranks 0, 1, 2 and 3.
    plant({{0, 10}, {3, 30}, {7, 20}, {12, 25}}, g, e);
    psp_write32(profile_entry_at(slot(9), g, e), 99); // no address: not ranked
    for (uint32_t s = 0; s < 31; ++s) psp_write8(profile_entry_at(slot(s), g, e) + 6, 0x55);
    psp_write16(kPm + PM_RANK_A + 2 * 20, 5); // an absent slot's stale ranks
    psp_write16(kPm + PM_RANK_B + 2 * 20, 2);
    dk::call(0x8E84C, {kPm, g, e});
    EXPECT_EQ(rank_a(3), 0u);
    EXPECT_EQ(rank_a(12), 1u);
    EXPECT_EQ(rank_a(7), 2u);
    EXPECT_EQ(rank_a(0), 3u);
    EXPECT_EQ(rank_a(4), 4u); // the count behind the ranks
    EXPECT_EQ(rank_a(9), 0x7777u);
    // The ranking empties the shared list when it is done, so the next ranking starts from a count
    // of 0.
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(entry(0), 0u);
    const auto sorted = dk::calls_to(data_progress::RANK_COMPARE);
    ASSERT_FALSE(sorted.empty());
    EXPECT_EQ(psp_read32(sorted[0].args[0]), 0u); // pairs hold their slot numbers
    // Slot 7 rises from 20 to 40 and takes the lead, so slots 3 and 12 each fall by one place and
    // slot 0 stays last.
    psp_write32(profile_entry_at(slot(7), g, e), 40);
    dk::call(0x8E9C0, {kPm, g, e});
    EXPECT_EQ(rank_b(7), 0u);
    EXPECT_EQ(rank_b(3), 1u);
    EXPECT_EQ(rank_b(12), 2u);
    EXPECT_EQ(rank_b(0), 3u);
    for (uint32_t s = 0; s < 31; ++s) {
        SCOPED_TRACE(s);
        const uint32_t mark = psp_read8(profile_entry_at(slot(s), g, e) + 6);
        // Slot 20 is marked from its planted ranks 5 and 2 although it is absent. Slot 4 holds the
        // count 4 in both tables and therefore gets 0.
        const uint32_t want = s == 7 || s == 20 ? 1u : s == 3 || s == 12 ? 0xFFu : 0u;
        EXPECT_EQ(mark, want);
    }
    EXPECT_EQ(count(), 0u);
    // Neighbouring entries keep their marks.
    EXPECT_EQ(psp_read8(profile_entry_at(slot(7), g, e + 1) + 6), 0u);
}

TEST_F(Ranks, AllSlotsPresentKeepTheCountStoreInsideTheTable) {
    constexpr uint32_t g = 0, e = 0;
    psp_write32(kPm + PM_RANK_CAPACITY, 128);
    // The values grow with the slot number, so slot 30 leads and slot s gets rank 30 - s.
    for (uint32_t s = 0; s < 31; ++s) plant({{s, 100 + s}}, g, e);
    dk::call(0x8E84C, {kPm, g, e});
    for (uint32_t s = 0; s < 31; ++s) EXPECT_EQ(rank_a(s), 30 - s);
    // The count 31 would fall on element 31, the first element of the second table; the filler
    // shows that this store was left out.
    EXPECT_EQ(rank_b(0), 0x7777u);
    dk::call(0x8E9C0, {kPm, g, e});
    for (uint32_t s = 0; s < 31; ++s) EXPECT_EQ(rank_b(s), 30 - s);
    EXPECT_EQ(psp_read16(kPm + 0x55340), 0x7777u);
    // One left-out store for each of the two rankings; for the second table it would have hit the
    // member behind it.
    EXPECT_EQ(data_tables_guard_count(DT_GUARD_RANK_STORE), 2u);
    // Thirty present slots: the count lands on slot 30's element.
    ASSERT_NO_FATAL_FAILURE(SetUp());
    psp_write32(kPm + PM_RANK_CAPACITY, 128);
    for (uint32_t s = 0; s < 30; ++s) plant({{s, 100 + s}}, g, e);
    dk::call(0x8E84C, {kPm, g, e});
    EXPECT_EQ(rank_a(30), 30u);
    EXPECT_EQ(rank_a(29), 0u);
    EXPECT_EQ(rank_b(0), 0x7777u);
}

} // namespace
