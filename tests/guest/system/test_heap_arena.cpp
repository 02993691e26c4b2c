// The heap arena against a host reference model of the same next-fit
// allocator, its layout edge cases, and the refusals of requests that would
// corrupt it.
#include "guest/register.h"
#include "guest/system/system.h"
#include "guest_kit.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kArena = 0x08800000; // the 56-byte record
constexpr uint32_t kBase = 0x08900008;  // deliberately not 16-aligned

// The record is filled with 0xAB, so a field that a routine leaves alone still reads 0xABABABAB
// and the tests can tell "not written" from "written as zero". A failed ASSERT here only leaves
// this helper; the calling test goes on.
void setup() {
    kit::setup();
    const GuestTable t = guest_system_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    kit::fill(kArena, 56, 0xAB);
}

// Returns 1 when the arena was laid out and 0 when it was refused. The parent and id arguments end
// up as the halfwords at +44 and +46 of the record.
uint32_t init(uint32_t base, uint32_t size, uint32_t parent = 0xFFFF, uint32_t id = 7) {
    return kit::call(0xA0, {kArena, parent, id, base, size});
}
uint32_t alloc(uint32_t size, uint32_t align) { return kit::call(0x234, {kArena, size, align}); }
void release(uint32_t ptr) { kit::call(0x324, {kArena, ptr}); }
// Offsets used below: +0 first block, +4 sentinel, +8 rover, +24 base, +28 size, +32 total bytes
// between first block and sentinel, +36 used bytes, +40 live count, +52 class table.
uint32_t field(uint32_t off) { return psp_read32(kArena + off); }

// The allocator as described, over host maps: free blocks (the sentinel
// included) and live blocks, both by header address.
struct ArenaModel {
    // rover is the header address of an entry in free_blocks at all times, because alloc looks it
    // up with find and steps on from the result without a check.
    uint32_t first = 0, sentinel = 0, rover = 0, used = 0, count = 0;
    // The mapped value is the block's size including its 16-byte header. The sentinel's size is 0,
    // and it has the highest address, so it sorts last.
    std::map<uint32_t, uint32_t> free_blocks, live;

    // Rounds the start up and the end down, then reserves one header for the sentinel. Base
    // 0x08A01008 with size 0x2000 gives first 0x08A01010, sentinel 0x08A02FF0 and one free block
    // of 0x1FE0 bytes.
    void init(uint32_t base, uint32_t size) {
        first = (base + 15) & ~15u;
        sentinel = ((base + size) & ~15u) - 16;
        free_blocks = {{first, sentinel - first}, {sentinel, 0}};
        rover = sentinel;
    }
    using It = std::map<uint32_t, uint32_t>::iterator;
    // next and before close the sorted map into a circle, as the guest's linked list is: past the
    // sentinel comes the lowest free block, and before the lowest comes the sentinel.
    It next(It i) { return ++i == free_blocks.end() ? free_blocks.begin() : i; }
    It before(It i) { return i == free_blocks.begin() ? std::prev(free_blocks.end()) : std::prev(i); }

    uint32_t alloc(uint32_t size, uint32_t align) {
        // The size is rounded up to 16 and a header added: 20 bytes need 32 + 16 = 48, and a
        // request for 0 bytes still needs 16. The sentinel's size of 0 is therefore too small for
        // these requests.
        const uint32_t need = ((size + 15) & ~15u) + 16;
        // An alignment below 16 or not a power of two falls back to 16, so 24 and 48 behave like
        // 0.
        const uint32_t mask = (align < 16 || (align & (align - 1))) ? 15 : align - 1;
        It cur = next(free_blocks.find(rover));
        // The search starts one past the rover and visits each free block once, the rover itself
        // last.
        for (size_t n = 0; n < free_blocks.size(); ++n, cur = next(cur)) {
            if (cur->second < need) continue;
            // The block is cut from the top of the free block and the pointer is then rounded
            // down. For 20 bytes aligned to 64 in a block ending at 0x08A02FF0: 0x08A02FD0 rounds
            // to 0x08A02FC0, and the header lies at 0x08A02FB0.
            const uint32_t user = (cur->first + cur->second - need + 16) & ~mask, hdr = user - 16;
            // Taken before the erase below, which would invalidate cur. It differs from cur, since
            // the sentinel is always in the map and is never the block chosen.
            const uint32_t prev = before(cur)->first;
            if (hdr == cur->first) {
                live[hdr] = cur->second;
                free_blocks.erase(cur);
            } else if (hdr < cur->first + 16) {
                // Both addresses are multiples of 16 and not equal, so here the header fell below
                // the block's start: rounding down for the alignment used up the room. A later
                // block may still serve.
                continue;
            } else {
                // The allocated part runs to the old end of the free block, so slack left by
                // alignment is charged to it. This line must come before the free block is shrunk,
                // as it reads the old size.
                live[hdr] = cur->second - (hdr - cur->first);
                cur->second = hdr - cur->first;
            }
            // With the rover on the preceding free block, the next search begins at the block just
            // cut, or at its successor if it was taken whole.
            rover = prev;
            used += live[hdr];
            ++count;
            return user;
        }
        return 0;
    }

    void release(uint32_t ptr) {
        const uint32_t blk = ptr - 16;
        // at() throws for a pointer that is not live, so the model accepts only valid frees.
        uint32_t size = live.at(blk);
        live.erase(blk);
        // Finds the free neighbours by address: cur is the first one above the block and prev the
        // one before it. For a block below all free ones, prev wraps round to the sentinel.
        It cur = free_blocks.upper_bound(blk);
        if (cur == free_blocks.end()) cur = free_blocks.begin();
        const It prev = before(cur);
        rover = prev->first;
        used -= size;
        --count;
        // The size test keeps the sentinel from being swallowed by a block that ends right at it;
        // the circle needs it as a separate entry.
        if (blk + size == cur->first && cur->second != 0) {
            size += cur->second;
            free_blocks.erase(cur);
        }
        // The upper neighbour has been added to size by now, so a block between two free ones
        // joins all three here. A prev that wrapped to the sentinel cannot match, as it lies above
        // the block.
        if (prev->first + prev->second == blk) prev->second += size;
        else free_blocks[blk] = size;
    }
};

// The guest's free list from the sentinel round to itself, in list order.
std::vector<std::pair<uint32_t, uint32_t>> guest_free_list() {
    // A free block's header holds the link to the next block at +0 and its size at +4. The
    // sentinel is appended last, which gives the same order as the model's sorted map.
    std::vector<std::pair<uint32_t, uint32_t>> out;
    const uint32_t sentinel = field(4);
    uint32_t b = psp_read32(sentinel);
    // The guard ends the walk if a damaged list never returns to the sentinel; the comparison with
    // the model then fails instead of the test hanging.
    for (int guard = 0; guard < 100000 && b != sentinel; ++guard) {
        out.push_back({b, psp_read32(b + 4)});
        b = psp_read32(b);
    }
    out.push_back({sentinel, psp_read32(sentinel + 4)});
    return out;
}

// The ASSERTs return from this helper only, so a caller that loops has to look at HasFatalFailure
// itself.
void expect_matches(const ArenaModel& m) {
    const auto list = guest_free_list();
    const std::vector<std::pair<uint32_t, uint32_t>> want(m.free_blocks.begin(), m.free_blocks.end());
    ASSERT_EQ(list, want); // address order, the sentinel last, the circle closed
    EXPECT_EQ(field(8), m.rover);
    EXPECT_EQ(field(36), m.used);
    EXPECT_EQ(field(40), m.count);
    // Blocks tile first .. sentinel; the free list plus the live blocks are
    // exactly the tiles.
    std::map<uint32_t, uint32_t> tiles(m.free_blocks.begin(), m.free_blocks.end());
    tiles.insert(m.live.begin(), m.live.end());
    uint32_t at = field(0);
    uint64_t free_bytes = 0;
    // Each tile must begin where the one before it ended, which rules out gaps and overlaps. Live
    // blocks carry their size at +4 as free ones do.
    for (const auto& [addr, size] : tiles) {
        ASSERT_EQ(addr, at);
        ASSERT_EQ(psp_read32(addr + 4), size) << std::hex << addr;
        ASSERT_EQ(size % 16, 0u);
        if (m.free_blocks.count(addr)) free_bytes += size;
        at += size;
    }
    EXPECT_EQ(at, field(4));
    // The routine at 0x4E0 reports total minus used. That must equal the summed free blocks,
    // headers included, so used bytes cannot drift from the list.
    EXPECT_EQ(kit::call(0x4E0, {kArena}), field(32) - field(36));
    EXPECT_EQ(field(32) - field(36), free_bytes);
}

// ---- random sequences against the model -------------------------------------------

class ArenaModelTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ArenaModelTest, RandomAllocationsAndFreesMatchTheModel) {
    setup();
    std::mt19937 rng(GetParam());
    static const uint32_t aligns[] = {0, 1, 3, 4, 8, 16, 24, 32, 48, 64, 128, 256, 1024};
    // The seed varies how the end rounds. Seeds 1 to 3 end at 0x08910009 to 0x0891000B and put the
    // sentinel at 0x0890FFF0; 77 and 1234 both add 12 bytes, end at 0x08910014 and put it at
    // 0x08910000.
    const uint32_t size = 0x10000 + (GetParam() % 13);
    ArenaModel m;
    m.init(kBase, size);
    ASSERT_EQ(init(kBase, size), 1u);
    std::vector<uint32_t> ptrs;
    int failures = 0;
    for (int op = 0; op < 1500; ++op) {
        // Allocations are somewhat likelier than frees, so the arena tends to fill. The sequence
        // depends on the seed alone, which makes a failing run repeatable.
        if (!ptrs.empty() && rng() % 100 < 45) {
            const size_t k = rng() % ptrs.size();
            release(ptrs[k]);
            m.release(ptrs[k]);
            ptrs.erase(ptrs.begin() + (long)k);
        } else {
            // A quarter of the requests may reach 8999 bytes and the rest stay below 300, which
            // mixes blocks that soon fail to fit with many small ones that split the space.
            const uint32_t bytes = rng() % 4 == 0 ? rng() % 9000 : rng() % 300;
            const uint32_t align = aligns[rng() % std::size(aligns)];
            const uint32_t want = m.alloc(bytes, align);
            const uint32_t got = alloc(bytes, align);
            ASSERT_EQ(got, want) << "op " << op << " size " << bytes << " align " << align;
            if (got) {
                ptrs.push_back(got);
                EXPECT_EQ(got % (align >= 16 && !(align & (align - 1)) ? align : 16), 0u);
            } else {
                ++failures;
            }
        }
        expect_matches(m);
        // Once model and guest differ, the later steps would only repeat the mismatch.
        if (HasFatalFailure()) return;
    }
    // The mix is meant to run the arena full now and then.
    EXPECT_GT(failures, 0);
    for (uint32_t p : ptrs) {
        release(p);
        m.release(p);
    }
    expect_matches(m);
    EXPECT_EQ(guest_free_list().size(), 2u); // one block again, and the sentinel
}

INSTANTIATE_TEST_SUITE_P(Seeds, ArenaModelTest, ::testing::Values(1u, 2u, 3u, 77u, 1234u));

// ---- initialisation -----------------------------------------------------------------

TEST(HeapArena, InitLaysOutTheFirstBlockAndTheSentinel) {
    setup();
    kit::fill(0x08A01000, 0x2100, 0xCD);
    const kit::Preserved before = kit::preserved();
    ASSERT_EQ(init(0x08A01008, 0x2000, 0x12, 0x34), 1u);
    EXPECT_TRUE(kit::preserved() == before);
    // +32 is sentinel minus first block, 0x08A02FF0 - 0x08A01010 = 0x1FE0. The words at +48 and
    // +52 keep their fill because init does not write them.
    static const std::pair<uint32_t, uint32_t> want[] = {
        {0, 0x08A01010}, {4, 0x08A02FF0}, {8, 0x08A02FF0}, {12, 0}, {16, 0}, {20, 0},
        {24, 0x08A01008}, {28, 0x2000}, {32, 0x1FE0}, {36, 0}, {40, 0}, {48, 0xABABABAB}, {52, 0xABABABAB}};
    for (const auto& [off, v] : want) EXPECT_EQ(field(off), v) << "+" << off;
    EXPECT_EQ(psp_read16(kArena + 44), 0x12u);
    EXPECT_EQ(psp_read16(kArena + 46), 0x34u);
    EXPECT_EQ(psp_read32(0x08A01010), 0x08A02FF0u);
    EXPECT_EQ(psp_read32(0x08A01014), 0x1FE0u);
    EXPECT_EQ(psp_read32(0x08A02FF0), 0x08A01010u);
    EXPECT_EQ(psp_read32(0x08A02FF4), 0u);
    EXPECT_EQ(psp_read32(0x08A01018), 0xCDCDCDCDu); // tracking words untouched
    EXPECT_EQ(kit::call(0x4C8, {kArena}), 0x08A01008u);
    EXPECT_EQ(kit::call(0x4D0, {kArena}), 0x2000u);
    EXPECT_EQ(kit::call(0x4E0, {kArena}), 0x1FE0u);
    EXPECT_EQ(kit::call(0x4F0, {kArena}), 0u);
}

struct ClearCase {
    const char* name;
    uint32_t base, size;
    uint16_t parent_after; // the too-small path has stored the parent already
};

TEST(HeapArena, InitWithoutRoomLeavesAClearedRecord) {
    // With size 0x27 the end 0x08A0102F rounds down to 0x08A01020, so the sentinel would land on
    // the first block at 0x08A01010. In the last case it would land at 0x08A01000, below the first
    // block.
    static const ClearCase cases[] = {
        {"zero base", 0, 0x2000, 0xABAB},
        {"zero size", 0x08A01008, 0, 0xABAB},
        {"no room past one header", 0x08A01008, 0x27, 0x12},
        {"end before start", 0x08A01001, 0x10, 0x12},
    };
    for (const ClearCase& c : cases) {
        setup();
        EXPECT_EQ(init(c.base, c.size, 0x12, 0x34), 0u) << c.name;
        for (uint32_t off = 0; off <= 40; off += 4) EXPECT_EQ(field(off), 0u) << c.name << " +" << off;
        EXPECT_EQ(psp_read16(kArena + 46), 0xFFFFu) << c.name;
        EXPECT_EQ(psp_read16(kArena + 44), c.parent_after) << c.name;
        EXPECT_EQ(field(48), 0xABABABABu) << c.name;
        EXPECT_EQ(field(52), 0xABABABABu) << c.name;
    }
}

TEST(HeapArena, ConstructorClearsAndStoresTheClassTable) {
    setup();
    const kit::Preserved before = kit::preserved();
    EXPECT_EQ(kit::call(0x38, {kArena}), kArena);
    EXPECT_TRUE(kit::preserved() == before);
    EXPECT_EQ(field(52), 0xF6B48u);
    EXPECT_EQ(field(24), 0u);
    EXPECT_EQ(psp_read16(kArena + 46), 0xFFFFu);
    EXPECT_EQ(psp_read16(kArena + 44), 0xABABu);
}

TEST(HeapArena, DeletingDestructorFreesThroughTheHeapOnlyWithBitZero) {
    setup();
    // A heap whose one arena holds the record being destroyed.
    const uint32_t heap_arena = HEAP_OBJECT + HEAP_ARENAS;
    psp_write32(HEAP_OBJECT + HEAP_COUNT, 1);
    ASSERT_EQ(kit::call(0xA0, {heap_arena, 0xFFFF, 1, 0x08A00000, 0x10000}), 1u);
    const uint32_t rec = kit::call(0x234, {heap_arena, 56, 0});
    kit::call(0x38, {rec});
    // Wiping the class table shows that the destructor stores it again, even when the flag keeps
    // it from freeing.
    psp_write32(rec + 52, 0);
    kit::call(0x64, {rec, 2});
    EXPECT_EQ(psp_read32(rec + 52), 0xF6B48u);
    // The 56-byte record took 64 + 16 = 0x50 bytes. Flag 2 has bit 0 clear, so they are still in
    // use here; flag 1 then returns them.
    EXPECT_EQ(psp_read32(heap_arena + 36), 0x50u);
    const kit::Preserved before = kit::preserved();
    kit::call(0x64, {rec, 1});
    EXPECT_TRUE(kit::preserved() == before);
    EXPECT_EQ(psp_read32(heap_arena + 36), 0u);
    // A null record with the free bit set: the call only has to return.
    kit::call(0x64, {0, 1});
}

// ---- placement and merging ------------------------------------------------------------

struct PlaceCase {
    uint32_t size, align;
    uint32_t ptr_from_sentinel; // sentinel - pointer
    uint32_t used;
};

TEST(HeapArena, AllocationPlacesTheBlockAtTheTop) {
    // Fresh arena over 0x08A01010 .. 0x08A02FF0 each time.
    static const PlaceCase cases[] = {
        {0, 0, 0, 16},          // header only, the pointer is just past it
        {1, 0, 16, 32},
        {16, 1, 16, 32},
        {17, 3, 32, 48},
        {20, 8, 32, 48},
        {20, 24, 32, 48},
        {20, 48, 32, 48},
        {20, 64, 0x30, 0x40},   // 0x08A02FC0 is the highest 64-aligned fit; slack counted
        {100, 256, 0xF0, 0x100},
    };
    for (const PlaceCase& c : cases) {
        setup();
        init(0x08A01008, 0x2000);
        const uint32_t p = alloc(c.size, c.align);
        EXPECT_EQ(0x08A02FF0 - p, c.ptr_from_sentinel) << c.size << "/" << c.align;
        EXPECT_EQ(field(36), c.used) << c.size << "/" << c.align;
        // The pointer lies 16 past the header, so the size word at header +4 is at p - 12.
        EXPECT_EQ(psp_read32(p - 12), c.used) << c.size << "/" << c.align;
        EXPECT_EQ(psp_read32(0x08A01014), 0x1FE0 - c.used); // the low part stays free
        EXPECT_EQ(field(40), 1u);
    }
}

TEST(HeapArena, ExactFitTakesTheBlockAndARemainderOfSixteenStays) {
    setup();
    init(0x08A01008, 0x2000);
    // Whole block: 0x1FE0 = 0x1FD0 rounded plus a header.
    EXPECT_EQ(alloc(0x1FD0, 0), 0x08A01020u);
    EXPECT_EQ(psp_read32(0x08A02FF0), 0x08A02FF0u); // only the sentinel is left
    EXPECT_EQ(alloc(0, 0), 0u);                     // and nothing fits in it
    release(0x08A01020);
    // This needs 0x1FD0 of the 0x1FE0 bytes, so the header moves up by 16 and the free block keeps
    // just its own header.
    EXPECT_EQ(alloc(0x1FC0, 0), 0x08A01030u);
    EXPECT_EQ(psp_read32(0x08A01014), 16u); // a header-only free block
    EXPECT_EQ(psp_read32(0x08A01010), 0x08A02FF0u);
    // The same across a 64 KB boundary: the sentinel's link is written whole.
    setup();
    // First block 0x08A0F010 and sentinel 0x08A10FF0 differ in their upper halfwords, so a link of
    // which only the low half was updated would show.
    init(0x08A0F008, 0x2000);
    EXPECT_EQ(alloc(0x1FD0, 0), 0x08A0F020u);
    EXPECT_EQ(psp_read32(0x08A10FF0), 0x08A10FF0u);
}

TEST(HeapArena, FreeOrdersMergeAsDescribed) {
    setup();
    ArenaModel m;
    m.init(0x08A01008, 0x2000);
    init(0x08A01008, 0x2000);
    // The declarators are evaluated left to right and each block is cut from the top, so top has
    // the highest address. Each takes 0x110 bytes.
    const uint32_t top = alloc(0x100, 0), mid = alloc(0x100, 0), low = alloc(0x100, 0);
    m.alloc(0x100, 0), m.alloc(0x100, 0), m.alloc(0x100, 0);
    ASSERT_EQ(top, 0x08A02FF0u - 0x100);
    // A block below the lowest free block: keep a gap under it first.
    const uint32_t under = alloc(0x1FE0 - 3 * 0x110 - 0x20 - 0x10, 0);
    m.alloc(0x1FE0 - 3 * 0x110 - 0x20 - 0x10, 0);
    ASSERT_NE(under, 0u);
    expect_matches(m);
    release(top); // ends at the sentinel: stays apart from it
    m.release(top);
    EXPECT_EQ(psp_read32(top - 12), 0x110u);
    expect_matches(m);
    release(low);
    m.release(low);
    release(mid); // merges with both neighbours
    m.release(mid);
    expect_matches(m);
    EXPECT_EQ(psp_read32(low - 12), 3 * 0x110u);
    // Joins the 0x20 gap below and the merged 0x330 block above: 0x20 + 0x1C90 + 0x330 = 0x1FE0,
    // the whole arena.
    release(under);
    m.release(under);
    expect_matches(m);
}

TEST(HeapArena, FreeBelowTheLowestFreeBlockInsertsAtTheWrap) {
    setup();
    init(0x08A01008, 0x2000);
    const uint32_t top = alloc(0x100, 0);
    // Needs 0x1ED0 with its header, exactly what is left after top, so no free block remains but
    // the sentinel.
    const uint32_t low = alloc(0x1FE0 - 0x110 - 0x10, 0); // takes the rest whole
    ASSERT_EQ(low, 0x08A01020u);
    release(top);
    release(low); // lies below every free block: between the sentinel and the lowest
    EXPECT_EQ(psp_read32(0x08A01014), 0x1FE0u);
    EXPECT_EQ(psp_read32(0x08A01010), 0x08A02FF0u);
    EXPECT_EQ(psp_read32(0x08A02FF0), 0x08A01010u);
    EXPECT_EQ(field(36), 0u);
    EXPECT_EQ(field(40), 0u);
}

TEST(HeapArena, AllocCallReturnsTheSameAsAlloc) {
    setup();
    init(0x08A01008, 0x2000);
    const kit::Preserved before = kit::preserved();
    EXPECT_EQ(kit::call(0x308, {kArena, 0x40, 64}), 0x08A02F80u);
    EXPECT_TRUE(kit::preserved() == before);
    EXPECT_EQ(field(40), 1u);
}

TEST(HeapArena, WalkFreeListChangesNothingAndEnds) {
    setup();
    init(0x08A01008, 0x2000);
    release(alloc(0x100, 0));
    alloc(0x200, 0);
    alloc(0x40, 0);
    const auto before = kit::bytes(0x08A01000, 0x2000);
    const uint32_t refused = heap_refusals(HEAP_REFUSE_BAD_LIST);
    kit::call(0x500, {kArena});
    EXPECT_EQ(kit::bytes(0x08A01000, 0x2000), before);
    EXPECT_EQ(heap_refusals(HEAP_REFUSE_BAD_LIST), refused);
    // With the first block in use its stale link leads to the sentinel,
    // which never leads back from above: the walk is stopped.
    alloc(kit::call(0x4E0, {kArena}) - 0x10, 0);
    kit::call(0x500, {kArena});
    EXPECT_EQ(heap_refusals(HEAP_REFUSE_BAD_LIST), refused + 1);
    kit::call(0x410);
}

TEST(HeapArena, FurtherEntriesContinueFromTheirRegisters) {
    setup();
    init(0x08A01008, 0x2000);
    // The search loop with need 0x30, mask 15, prev = rover, cur = its next.
    EXPECT_EQ(kit::call(0x274, {kArena, 0x20, 0, 0, 0x30, 15, 0x08A02FF0, 0x08A01010}), 0x08A02FD0u);
    EXPECT_EQ(field(36), 0x30u);
    // The second half of arena_clear leaves the first four words.
    kit::call(0x10, {kArena});
    EXPECT_EQ(field(0), 0x08A01010u);
    EXPECT_EQ(field(12), 0u);
    for (uint32_t off = 16; off <= 40; off += 4) EXPECT_EQ(field(off), 0u) << "+" << off;
    EXPECT_EQ(psp_read16(kArena + 46), 0xFFFFu);
}

// ---- refusals -------------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    uint32_t size, align;
    HeapRefusal kind;
};

TEST(HeapArena, RequestsThatCannotBeMetFailWithZeroAndChangeNothing) {
    // 0xFFFFFFE1 rounds up to 0xFFFFFFF0, and adding the header wraps to 0. 0xFFFFFFE0 is already
    // a multiple of 16 and gives 0xFFFFFFF0, which does not wrap but fits nowhere.
    static const RefusalCase cases[] = {
        {"rounded size wraps to a tiny block", 0xFFFFFFF0u, 0, HEAP_REFUSE_SIZE_WRAPS},
        {"rounded size wraps by one byte", 0xFFFFFFE1u, 0, HEAP_REFUSE_SIZE_WRAPS},
        {"larger than the arena", 0x1FE0, 0, HEAP_REFUSE_NO_FIT},
        {"largest size that does not wrap", 0xFFFFFFE0u, 0, HEAP_REFUSE_NO_FIT},
        {"alignment past the address space", 0x10, 0x80000000u, HEAP_REFUSE_NO_FIT},
    };
    for (const RefusalCase& c : cases) {
        setup();
        init(0x08A01008, 0x2000);
        alloc(0x40, 0);
        const auto before = kit::bytes(0x08A01000, 0x2000);
        const auto record = kit::bytes(kArena, 56);
        // The refusal counters keep counting across calls, so the tests compare with the value
        // read beforehand.
        const uint32_t refused = heap_refusals(c.kind);
        EXPECT_EQ(alloc(c.size, c.align), 0u) << c.name;
        EXPECT_EQ(heap_refusals(c.kind), refused + 1) << c.name;
        EXPECT_EQ(kit::bytes(0x08A01000, 0x2000), before) << c.name;
        EXPECT_EQ(kit::bytes(kArena, 56), record) << c.name;
    }
}

TEST(HeapArena, OperationsOnNoArenaWriteNothing) {
    setup();
    // A null or cleared arena makes its block addresses come out near guest address 0, so a
    // pattern there reveals stray writes.
    kit::fill(0, 0x40, 0x5A);
    kit::call(0x38, {kArena}); // a cleared record
    const uint32_t refused = heap_refusals(HEAP_REFUSE_NO_ARENA);
    const auto low = kit::bytes(0, 0x40);
    EXPECT_EQ(alloc(0x10, 0), 0u);
    EXPECT_EQ(kit::call(0x234, {0, 0x10, 0}), 0u);
    release(0x08A01100);
    kit::call(0x324, {0, 0x08A01100});
    EXPECT_EQ(kit::bytes(0, 0x40), low);
    EXPECT_EQ(field(8), 0u);
    EXPECT_EQ(heap_refusals(HEAP_REFUSE_NO_ARENA), refused + 3);
}

TEST(HeapArena, DoubleFreeIsStoppedInsteadOfWalkingForEver) {
    setup();
    init(0x08A01008, 0x2000);
    const uint32_t a = alloc(0x40, 0);
    // A live block below a keeps it from merging with the low free block when freed, so a's own
    // header is in the free list at the second free.
    alloc(0x40, 0);
    release(a);
    const auto before = kit::bytes(0x08A01000, 0x2000);
    const auto record = kit::bytes(kArena, 56);
    const uint32_t refused = heap_refusals(HEAP_REFUSE_BAD_LIST);
    release(a);
    EXPECT_EQ(kit::bytes(0x08A01000, 0x2000), before);
    EXPECT_EQ(kit::bytes(kArena, 56), record);
    EXPECT_EQ(heap_refusals(HEAP_REFUSE_BAD_LIST), refused + 1);
}

TEST(HeapArena, WalkOverALoopThatMissesTheFirstBlockEnds) {
    setup();
    init(0x08A01008, 0x2000);
    const uint32_t a = alloc(0x40, 0), b = alloc(0x40, 0);
    // Corrupt: first block -> a -> b -> a ...
    psp_write32(0x08A01010, a - 16);
    psp_write32(a - 16, b - 16);
    psp_write32(b - 16, a - 16);
    const uint32_t refused = heap_refusals(HEAP_REFUSE_BAD_LIST);
    kit::call(0x500, {kArena});
    EXPECT_EQ(heap_refusals(HEAP_REFUSE_BAD_LIST), refused + 1);
    // The request needs 0x1F50 bytes, more than the 0x1F40 of the first block or the 0x50 of a and
    // b, so no block can end the search early.
    EXPECT_EQ(alloc(0x1F40, 0), 0u); // a search that never meets the rover ends too
    EXPECT_EQ(heap_refusals(HEAP_REFUSE_BAD_LIST), refused + 2);
}

} // namespace
