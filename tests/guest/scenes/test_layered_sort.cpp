// The member-comparator sort (property test, pointer-to-member calls, runs
// that stay inside their bounds) and the three item comparators as tables.
#include "layered_kit.h"

#include <algorithm>
#include <random>

namespace {

using lk::kScene;

constexpr uint32_t kCmp = 0x000F0000;    // a comparator of the test's own
constexpr uint32_t kRecord = 0x000E7F00; // its MethodPointer
constexpr uint32_t kArray = 0x09300000;

struct LayeredSort : lk::Fixture {
    // The array words themselves are compared, as signed numbers. Tests may replace this function,
    // since the answer installed in SetUp looks it up on each call.
    std::function<int32_t(uint32_t, uint32_t)> order = [](uint32_t a, uint32_t b) {
        return (int32_t)a < (int32_t)b ? -1 : (int32_t)a > (int32_t)b ? 1 : 0;
    };
    void SetUp() override {
        lk::setup();
        rk::answer(kCmp, [this](const rk::Call& c) { return (uint32_t)order(c.args[1], c.args[2]); });
        // A first word of 0 means a plain function with no adjustment of the object pointer.
        kit::plant32(kRecord, {0, kCmp});
    }
    // Both bounds are inclusive, so a run of n words starting at lo ends at lo + n - 1.
    void sort(uint32_t lo, uint32_t hi, uint32_t rec = kRecord) {
        rk::call(0x2B35C, {kScene, kArray, lo, hi, rec});
    }
};

TEST_F(LayeredSort, SortsAnyRunInPlaceIntoComparatorOrder) {
    std::mt19937 rng(69);
    for (int round = 0; round < 200; ++round) {
        const uint32_t n = rng() % 40, lo = rng() % 4;
        // Up to three words before the run and two behind it serve as neighbours the sort must not
        // move.
        std::vector<uint32_t> words(n + lo + 2);
        // Values from -10 to 10 test signed order, and with just 21 of them the longer runs are
        // sure to contain duplicates.
        for (uint32_t& w : words) w = (uint32_t)((int32_t)(rng() % 21) - 10);
        for (size_t i = 0; i < words.size(); ++i) psp_write32(kArray + 4 * (uint32_t)i, words[i]);
        rk::g_log.clear();
        // With n = 0 and lo = 0 the upper bound becomes 0xFFFFFFFF, which must be taken as -1, an
        // empty run.
        sort(lo, lo + n - 1);
        std::vector<uint32_t> got(words.size());
        for (size_t i = 0; i < got.size(); ++i) got[i] = psp_read32(kArray + 4 * (uint32_t)i);
        std::vector<uint32_t> want = words;
        std::sort(want.begin() + lo, want.begin() + lo + n, [](uint32_t a, uint32_t b) { return (int32_t)a < (int32_t)b; });
        // The whole array is compared, neighbours included. Equal words look the same, so this
        // says nothing about the stability of the sort.
        EXPECT_EQ(got, want) << round;
        if (n < 2) {
            EXPECT_TRUE(rk::calls_to(kCmp).empty());
        }
        for (const rk::Call& c : rk::calls_to(kCmp)) EXPECT_EQ(c.args[0], kScene);
    }
    EXPECT_EQ(layered_guard_count(LAY_GUARD_SORT_BOUND), 0u);
    // The comparator stays stored in the scene after the sort has ended.
    EXPECT_EQ(psp_read32(kScene + LAY_COMPARATOR + 4), kCmp);
}

TEST_F(LayeredSort, EmptyRunOnlyRecordsTheComparator) {
    sort(0, 0xFFFFFFFF);
    EXPECT_TRUE(rk::calls_to(kCmp).empty());
    EXPECT_EQ(psp_read32(kScene + LAY_COMPARATOR), 0u);
    EXPECT_EQ(psp_read32(kScene + LAY_COMPARATOR + 4), kCmp);
}

TEST_F(LayeredSort, CallsThroughThePointerToMember) {
    kit::plant32(kArray, {2, 1});
    // Plain, with a this-adjust.
    kit::plant32(kRecord, {0x20, kCmp});
    sort(0, 1);
    ASSERT_FALSE(rk::calls_to(kCmp).empty());
    for (const rk::Call& c : rk::calls_to(kCmp)) EXPECT_EQ(c.args[0], kScene + 0x20);
    EXPECT_EQ(psp_read32(kArray), 1u);
    // Virtual: slot 2 of the vtable whose address the adjusted object holds
    // at +8, with the slot's own adjust added.
    constexpr uint32_t kVtable = 0x000E7E00;
    // The low half of the first word, 0x10, adjusts the object pointer; the high half, 2, is the
    // vtable slot and makes the call virtual. The second word is then no function address but the
    // offset of the vtable pointer.
    kit::plant32(kRecord, {0x00020010, 8});
    psp_write32(kScene + 0x10 + 8, kVtable);
    // Slots are 8 bytes each, adjust first and function second, so slot 2 starts at +16.
    kit::plant32(kVtable + 16, {4, kCmp});
    kit::plant32(kArray, {5, 3});
    rk::g_log.clear();
    sort(0, 1);
    ASSERT_FALSE(rk::calls_to(kCmp).empty());
    // Both adjustments add up: 0x10 from the pointer and 4 from the slot.
    for (const rk::Call& c : rk::calls_to(kCmp)) EXPECT_EQ(c.args[0], kScene + 0x14);
    EXPECT_EQ(psp_read32(kArray), 3u);
    // The pointer is stored as it was passed in, not as the resolved function.
    EXPECT_EQ(psp_read32(kScene + LAY_COMPARATOR), 0x00020010u);
}

TEST_F(LayeredSort, AComparatorThatIsNoOrderStaysInsideTheRun) {
    std::mt19937 rng(7);
    for (int kind = 0; kind < 3; ++kind) {
        // Three comparators that contradict themselves: constant -1, constant 1, and a random
        // result from -1 to 1. A scan that trusts the comparator to stop it would run out of the
        // array.
        order = [kind, &rng](uint32_t, uint32_t) -> int32_t {
            if (kind == 0) return -1;
            if (kind == 1) return 1;
            return (int32_t)(rng() % 3) - 1;
        };
        // The run in slots 4..19 holds 104..119, with four marker words on either side.
        for (uint32_t i = 0; i < 24; ++i) psp_write32(kArray + 4 * i, i < 4 || i >= 20 ? 0xEEEE : 100 + i);
        rk::g_log.clear();
        sort(4, 19);
        for (uint32_t i = 0; i < 24; ++i) {
            if (i < 4 || i >= 20) {
                EXPECT_EQ(psp_read32(kArray + 4 * i), 0xEEEEu) << kind;
            }
        }
        for (const rk::Call& c : rk::calls_to(kCmp)) EXPECT_NE(c.args[1], 0xEEEEu) << kind;
        std::vector<uint32_t> got;
        for (uint32_t i = 4; i < 20; ++i) got.push_back(psp_read32(kArray + 4 * i));
        // The final order is undefined here, so the words are sorted first to check that none was
        // lost or duplicated.
        std::sort(got.begin(), got.end());
        for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(got[i], 104 + i);
    }
    // At least one of the three must have driven the sort into its bound check; otherwise the test
    // would prove nothing about it.
    EXPECT_GT(layered_guard_count(LAY_GUARD_SORT_BOUND), 0u);
}

// ---- the comparators -----------------------------------------------------

constexpr uint32_t kTable = 0x09310000;
constexpr uint32_t kA = 0x09320000, kB = 0x09320100; // records / rows
constexpr uint32_t kItemA = 0x09330000, kItemB = 0x09330010;

// Pairs of word index and value for two records. Words not named are zero and therefore tie.
struct Words { std::vector<std::pair<uint32_t, uint32_t>> a, b; };
void plant_words(const Words& w) {
    // The second record starts 0x100 after the first, so a single fill of 0x200 clears both.
    kit::fill(kA, 0x200, 0);
    for (auto [n, v] : w.a) psp_write32(kA + 4 * n, v);
    for (auto [n, v] : w.b) psp_write32(kB + 4 * n, v);
}

TEST_F(LayeredSort, ItemListComparator) {
    struct Case { uint32_t mode, asc, tie, col; Words w; int32_t want; };
    // The result is a plain 32-bit difference, negated when the ascending word is 0. Mode 10
    // compares word 11 + column: with column 2 that is word 13, 7 - 4 = 3. On a tie word 3 or word
    // 4 decides, depending on the tie setting. If that ties too, word 6 does: 1 - 3 = -2, negated
    // to 2.
    const Case cases[] = {
        {3, 1, 0, 0, {{{3, 5}}, {{3, 2}}}, 3},
        {4, 1, 0, 0, {{{3, 9}, {4, 1}}, {{4, 9}}}, -8},
        {3, 1, 1, 0, {{{3, 2}, {4, 9}}, {{3, 2}}}, 0},            // outside 6..17: no tie-break
        {3, 0, 0, 0, {{{3, 5}}, {{3, 2}}}, -3},
        {3, 1, 0, 0, {{{3, 0x80000000}}, {{3, 1}}}, 0x7FFFFFFF}, // wraps
        {7, 1, 1, 0, {{{7, 4}, {3, 9}}, {{7, 4}}}, 0},            // table arm without tie-break
        {10, 1, 0, 2, {{{13, 7}}, {{13, 4}}}, 3},
        {10, 1, 1, 2, {{{3, 2}}, {{3, 5}}}, -3},
        {10, 1, 0, 2, {{{3, 2}, {4, 9}}, {{4, 1}}}, 8},
        {10, 0, 0, 2, {{{6, 1}}, {{6, 3}}}, 2},
    };
    constexpr uint32_t kSet = 0x09340000;
    psp_write32(kScene + LAY_LISTS, kSet);
    kit::plant32(kItemA, {0, kA});
    kit::plant32(kItemB, {0, kB});
    for (const Case& c : cases) {
        plant_words(c.w);
        psp_write32(kSet + IL_MODE, c.mode);
        psp_write32(kSet + IL_ASCENDING, c.asc);
        psp_write32(kSet + IL_TIE, c.tie);
        psp_write32(kSet + IL_COLUMN, c.col);
        EXPECT_EQ((int32_t)rk::call(0x2E05C, {kScene, kItemA, kItemB}), c.want) << c.mode << " " << c.want;
    }
    // A missing item on either side compares as equal instead of being read.
    EXPECT_EQ(rk::call(0x2E05C, {kScene, 0, kItemB}), 0u);
    EXPECT_EQ(rk::call(0x2E05C, {kScene, kItemA, 0}), 0u);
}

TEST_F(LayeredSort, ItemTableComparator) {
    struct Case { uint32_t kind, asc, order, view; Words w; int32_t want; };
    // With kind 4 and view 6, word 14 is looked at first: 1000 still counts as below the limit and
    // 1001 does not, and a record over it goes last with a fixed 1 or -1. Two records over the
    // limit are equal even if word 4 differs. Kind 9 breaks ties by word 3 or 4, then by word 8 +
    // view: with view 2 that is word 10, 6 - 1 = 5.
    const Case cases[] = {
        {4, 1, 0, 0, {{{4, 9}}, {{4, 2}}}, 7},
        {4, 1, 1, 0, {{{3, 9}}, {}}, 0},                                 // no tie-break outside 8..14
        {4, 0, 0, 0, {{{4, 9}}, {{4, 2}}}, -7},
        {4, 1, 0, 6, {{{4, 9}, {14, 5}}, {{4, 2}, {14, 1000}}}, 7},       // both below the limit
        {4, 0, 0, 6, {{{14, 1000}}, {{14, 1001}}}, -1},                   // whatever the ascending word
        {4, 1, 0, 6, {{{14, 1001}}, {{14, 3}}}, 1},
        {4, 1, 0, 6, {{{4, 9}, {14, 2000}}, {{4, 1}, {14, 2000}}}, 0},
        {9, 1, 1, 2, {{{3, 8}}, {{3, 5}}}, 3},
        {9, 1, 0, 2, {{{3, 8}, {4, 1}}, {{4, 5}}}, -4},
        {9, 1, 0, 2, {{{10, 6}}, {{10, 1}}}, 5},                          // then word 8 + view
        {14, 0, 0, 0, {{{14, 6}}, {{14, 1}}}, -5},
    };
    psp_write32(kScene + LAY_GROUPED, kTable);
    kit::plant32(kItemA, {0, kA});
    kit::plant32(kItemB, {0, kB});
    for (const Case& c : cases) {
        plant_words(c.w);
        psp_write32(kTable + GT_KIND, c.kind);
        psp_write32(kTable + GT_ASCENDING, c.asc);
        psp_write32(kTable + GT_ORDER, c.order);
        psp_write32(kTable + GT_VIEW, c.view);
        EXPECT_EQ((int32_t)rk::call(0x2E160, {kScene, kItemA, kItemB}), c.want) << c.kind << " " << c.want;
    }
    EXPECT_EQ(rk::call(0x2E160, {kScene, kItemA, 0}), 0u);
}

TEST_F(LayeredSort, CatalogComparator) {
    struct Case { uint32_t col, asc; Words w; int32_t want; };
    // The chosen column is compared first and column 6 breaks ties: column 2 equal, then 1 - 4 =
    // -3.
    const Case cases[] = {
        {2, 1, {{{2, 9}}, {{2, 4}}}, 5},
        {2, 1, {{{6, 1}}, {{6, 4}}}, -3},
        {2, 0, {{{2, 9}}, {{2, 4}}}, -5},
        {6, 1, {{{6, 3}}, {{6, 3}}}, 0},
        {2, 0, {{{6, 1}}, {{6, 4}}}, 3}, // descending: the tie-break on column 6 is negated too
    };
    constexpr uint32_t kCat = 0x09350000;
    psp_write32(kScene + LAY_CATALOG, kCat);
    // Catalog items hold the record's address at +0, unlike the list and table items, which hold
    // it at +4.
    kit::plant32(kItemA, {kA});
    kit::plant32(kItemB, {kB});
    for (const Case& c : cases) {
        plant_words(c.w);
        psp_write32(kCat + IC_COLUMN, c.col);
        psp_write32(kCat + IC_ASCENDING, c.asc);
        EXPECT_EQ((int32_t)rk::call(0x2E288, {kScene, kItemA, kItemB}), c.want) << c.col;
    }
    EXPECT_EQ(rk::call(0x2E288, {kScene, 0, kItemB}), 0u);
}

} // namespace
