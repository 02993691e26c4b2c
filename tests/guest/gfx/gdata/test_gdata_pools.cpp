// The allocator setters, the six entry points and the pools carved from
// one allocator block, over the tracking heap.
#include "gdata_kit.h"
#include "guest/crt/exports.h"

namespace {

using namespace gd_kit;

// Exercises three allocators that share one scheme: a pair of guest function pointers, a current
// pool and a linked list of pools for each. Opening a pool takes one block from the allocator,
// later requests are carved from it in order, and a request that does not fit goes on to the
// allocator. The pool counts its carved blocks plus one reference of its own, which closing gives
// up; at zero the block is unlinked and returned. The tracking heap stands behind the pointers and
// records the requests.
class GdataPools : public ::testing::Test {
protected:
    void SetUp() override { gd_kit::setup(); }

    // The three entry points of a kind lie at even distances, 0x38 bytes for allocation and 0x2C
    // for freeing, so k selects one by address.
    uint32_t alloc(uint32_t k, uint32_t size) { return kit::call(GD_ALLOC0 + 0x38 * k, {size}); }
    void free(uint32_t k, uint32_t address) { kit::call(GD_FREE0 + 0x2C * k, {address}); }
    uint32_t open(uint32_t k, uint32_t size, uint32_t align) { return kit::call(0xC69C4, {k, size, align}); }
    uint32_t close(uint32_t k) { return kit::call(0xC6AB8, {k}); }
    uint32_t current(uint32_t k) { return psp_read32(GD_POOL_CURRENT + 4 * k); }
    uint32_t list(uint32_t k) { return psp_read32(GD_POOL_LIST + 4 * k); }
    uint32_t pool_refs(uint32_t p) { return psp_read16(p + POOL_REFS); }
};

TEST_F(GdataPools, SettersStoreTheirPairsAndDefaults) {
    struct Row {
        uint32_t setter, a0, a1;
        // The allocation functions of allocators 0, 1 and 2, then their free functions in the same
        // order.
        uint32_t want[6];
    };
    // A and F are markers that are stored but not called; X fills the table beforehand and shows
    // which slots a setter left alone.
    constexpr uint32_t A = 0x1000, F = 0x2000, X = 0xEEEE;
    // The first setter writes the pairs of allocators 0 and 1, the second that of 1, the third
    // that of 2. A null argument is replaced by its default separately, so A with 0 keeps A and
    // takes the default free.
    const Row rows[] = {
        {0xC672C, A, F, {A, A, X, F, F, X}},
        {0xC672C, 0, 0, {crt::MALLOC, crt::MALLOC, X, crt::FREE, crt::FREE, X}},
        {0xC672C, A, 0, {A, A, X, crt::FREE, crt::FREE, X}},
        {0xC6770, A, F, {X, A, X, X, F, X}},
        {0xC6770, 0, F, {X, crt::MALLOC, X, X, F, X}},
        {0xC67A4, A, F, {X, X, A, X, X, F}},
        {0xC67A4, 0, 0, {X, X, 0xC6C68, X, X, 0xC6C70}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.setter);
        kit::plant32(GD_ALLOC_FN, {X, X, X, X, X, X});
        const kit::Preserved before = kit::preserved();
        kit::call(row.setter, {row.a0, row.a1});
        EXPECT_TRUE(before == kit::preserved());
        for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(psp_read32(GD_ALLOC_FN + 4 * i), row.want[i]) << i;
    }
}

TEST_F(GdataPools, DefaultPairOfAllocatorTwoHasNoMemory) {
    // With the defaults installed the tracking heap is out of reach: the request yields 0 and the
    // free is ignored.
    kit::call(0xC67A4, {0, 0});
    EXPECT_EQ(alloc(2, 64), 0u);
    free(2, 0x08800000);
    EXPECT_TRUE(heap().asked[2].empty());
}

TEST_F(GdataPools, EntryPointsPassThroughWithoutAPool) {
    for (uint32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const kit::Preserved before = kit::preserved();
        EXPECT_EQ(alloc(k, 0), 0u);
        EXPECT_TRUE(heap().asked[k].empty()) << "size 0 calls nothing";
        const uint32_t b = alloc(k, 100);
        EXPECT_EQ(heap().asked[k], std::vector<uint32_t>{100});
        EXPECT_EQ(heap().of[b], k);
        free(k, 0);
        free(k, b);
        EXPECT_FALSE(live(b));
        EXPECT_TRUE(before == kit::preserved());
    }
    // With no pool open, the allocator's own failure comes back to the caller as 0.
    heap().fail_after[1] = 0;
    EXPECT_EQ(alloc(1, 8), 0u);
}

TEST_F(GdataPools, OpeningAPoolAlignsAndSizesItsBlock) {
    struct Row {
        uint32_t align, mask;
    };
    // Powers of two from 4 up give align - 1. The other values, such as 12 and 48, fall back to 3,
    // that is 4-byte alignment.
    const Row rows[] = {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {12, 3}, {4, 3}, {8, 7}, {64, 63}, {48, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.align);
        gd_kit::setup();
        const uint32_t size = 100;
        const uint32_t p = open(1, size, row.align);
        // 16 bytes of header, room to align the start and room to round up the size. For alignment
        // 8 this is (100 + 14 + 16) & ~7 = 128.
        const uint32_t block = (size + 2 * row.mask + 16) & ~row.mask;
        ASSERT_NE(p, 0u);
        EXPECT_EQ(heap().asked[1], std::vector<uint32_t>{block});
        EXPECT_EQ(psp_read32(p + POOL_NEXT), 0u);
        EXPECT_EQ(pool_refs(p), 1u);
        EXPECT_EQ(psp_read16(p + POOL_MASK), row.mask & 0xFFFF);
        EXPECT_EQ(psp_read32(p + POOL_END), p + block);
        EXPECT_EQ(psp_read32(p + POOL_FREE), (p + 16 + row.mask) & ~row.mask);
        EXPECT_EQ(current(1), p);
        EXPECT_EQ(list(1), p);
        EXPECT_EQ(current(0), 0u);
    }
    gd_kit::setup();
    // Size 0 is turned down before the allocator is asked.
    EXPECT_EQ(open(0, 0, 16), 0u);
    EXPECT_TRUE(heap().asked[0].empty());
    heap().fail_after[0] = 0;
    EXPECT_EQ(open(0, 64, 16), 0u);
    EXPECT_EQ(current(0), 0u);
}

// Alignment 64: the first carved address is a multiple of 64 and the block
// is (s + 142) & ~63. The heap's blocks are 64-aligned, so the test shifts
// the pool block by 16 to see the padding.
TEST_F(GdataPools, CarvingFillsThePoolExactlyAndPassesTheRestOn) {
    heap().next += 16;
    const uint32_t p = open(2, 200, 64);
    ASSERT_NE(p, 0u);
    // (200 + 142) & ~63 = 342 & ~63 = 320.
    EXPECT_EQ(heap().asked[2].back(), (200u + 142) & ~63u);
    const uint32_t first = alloc(2, 1);
    EXPECT_EQ(first % 64, 0u);
    EXPECT_EQ(first, (p + 16 + 63) & ~63u);
    EXPECT_EQ(psp_read32(p + POOL_FREE), first + 64);
    // An aligned pool block leaves a rest that a rounded request can fill.
    gd_kit::setup();
    const uint32_t q = open(2, 200, 64);
    alloc(2, 1);
    // The block of 320 has lost 64 bytes to the header with its padding and 64 to the 1-byte
    // request, so 192 are left.
    const uint32_t left = psp_read32(q + POOL_END) - psp_read32(q + POOL_FREE);
    // 193 rounds up to 256, more than the 192 left. The allocator is asked for the rounded size,
    // and the pool's count stays as it was.
    const uint32_t big = alloc(2, left + 1);
    EXPECT_FALSE(big >= q && big < psp_read32(q + POOL_END));
    EXPECT_EQ(heap().asked[2].back(), (left + 1 + 63) & ~63u);
    EXPECT_EQ(pool_refs(q), 2u);
    const uint32_t fits = alloc(2, left);
    EXPECT_EQ(fits + left, psp_read32(q + POOL_END)) << "a request that ends at the end fits";
    EXPECT_EQ(pool_refs(q), 3u);
    EXPECT_EQ(psp_read32(q + POOL_FREE), psp_read32(q + POOL_END));
    EXPECT_EQ(heap().asked[2].size(), 2u);
    // The address lies outside the pool, so it goes straight to the allocator and the pool keeps
    // its count of 3.
    free(2, big);
    EXPECT_FALSE(live(big));
    EXPECT_EQ(pool_refs(q), 3u);
}

TEST_F(GdataPools, APoolLivesUntilItsLastBlockIsFreed) {
    const uint32_t p = open(0, 256, 16);
    const uint32_t a = alloc(0, 10), b = alloc(0, 20);
    // 10 bytes round up to 16, which puts the second block 16 bytes further on.
    EXPECT_EQ(b - a, 16u);
    EXPECT_EQ(pool_refs(p), 3u);
    // Closing reports the bytes used (header, padding and the two blocks)
    // and drops the pool's own reference.
    EXPECT_EQ(close(0), psp_read32(p + POOL_FREE) - p);
    EXPECT_EQ(current(0), 0u);
    EXPECT_EQ(list(0), p);
    EXPECT_EQ(pool_refs(p), 2u);
    // No pool is current any more, so a second close reports 0 and must not drop another
    // reference.
    EXPECT_EQ(close(0), 0u);
    free(0, a);
    EXPECT_TRUE(live(p));
    free(0, b);
    EXPECT_FALSE(live(p));
    EXPECT_EQ(list(0), 0u);
    EXPECT_EQ(heap().bad_frees, 0u);
}

TEST_F(GdataPools, ClosingAnUnusedPoolFreesItAtOnce) {
    heap().next += 4;
    const uint32_t p = open(1, 64, 16);
    // The shift by 4 leaves the pool at 4 modulo 16. Its 16-byte header ends at 20 and the first
    // carved address is 32, so 12 bytes of padding are reported along with the header.
    EXPECT_EQ(close(1), 16u + 12u);
    EXPECT_FALSE(live(p));
    EXPECT_EQ(list(1), 0u);
}

// A new pool closes the old one, which stays listed while it has blocks;
// freeing from a later pool of the list unlinks it from its predecessor.
TEST_F(GdataPools, PoolsOfOneAllocatorShareTheList) {
    // Order 0 frees the middle pool, the head and then the last; order 1 frees the head, the last
    // and then the one between.
    for (int order = 0; order < 2; ++order) {
        SCOPED_TRACE(order);
        gd_kit::setup();
        const uint32_t p1 = open(0, 64, 16);
        const uint32_t a = alloc(0, 16);
        const uint32_t p2 = open(0, 64, 16);
        const uint32_t b = alloc(0, 16);
        const uint32_t p3 = open(0, 64, 16);
        const uint32_t c = alloc(0, 16);
        close(0);
        EXPECT_EQ(list(0), p3);
        EXPECT_EQ(psp_read32(p3 + POOL_NEXT), p2);
        EXPECT_EQ(psp_read32(p2 + POOL_NEXT), p1);
        if (order == 0) {
            free(0, b);  // the middle pool
            EXPECT_FALSE(live(p2));
            EXPECT_EQ(psp_read32(p3 + POOL_NEXT), p1);
            free(0, c);  // the head
            EXPECT_EQ(list(0), p1);
        } else {
            free(0, c);
            EXPECT_EQ(list(0), p2);
            free(0, a);  // the last
            EXPECT_EQ(psp_read32(p2 + POOL_NEXT), 0u);
            free(0, b);
        }
        // In order 1 block a is already gone, so this becomes a free of 0, which does nothing.
        free(0, order == 0 ? a : 0);
        EXPECT_EQ(list(0), 0u);
        EXPECT_EQ(live_count(), 0u);
    }
}

} // namespace
