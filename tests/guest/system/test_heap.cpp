// The heap object at 0x105BC0: start-up, the arena stack, the allocation
// and free entry points, arenas created and deleted at run time, and the
// per-frame release of tracked blocks. Pools and video memory come from fake
// firmware handlers; the run-time library's array and destructor routines
// are fakes at their addresses.
#include "guest/register.h"
#include "guest/system/system.h"
#include "guest_kit.h"
#include "system_kit.h"
#include "guest/crt/exports.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Drives the heap's functions by address and reads the outcome from the object's memory: 64 arena
// records, a backing record with the same index, a count of records in use, and a stack of current
// arenas with its depth. The fixture runs only the static initialisation; tests then call init(),
// which fills records 0 (pool, id 1) and 1 (video memory, id 0), before they enter arenas, create
// them or allocate. Deleting an arena moves later records down, so an index holds only until the
// next deletion. FrameTest adds tracked blocks, released by a generation counter in each arena.
constexpr uint32_t H = HEAP_OBJECT;
constexpr uint32_t kPoolBlocks = 0x09000000;

// Record offsets used below: 0 and 4 the address bounds, 12 and 16 head and tail of the tracked
// list, 20 the generation, 24 the base, 28 the size, 36 the bytes in use, 44 the parent's id, 46
// the arena's own id.
uint32_t arena(uint32_t i) { return H + HEAP_ARENAS + HEAP_ARENA_SIZE * i; }
// Describes the pool behind the arena of the same index: the block's address at 0, the options
// handed to the pool creation at 8, the pool's uid at 16. The two tables must move together when
// an arena is deleted.
uint32_t backing(uint32_t i) { return H + HEAP_BACKING_SIZE * i; }
uint32_t count() { return psp_read32(H + HEAP_COUNT); }
uint32_t depth() { return psp_read8(H + HEAP_DEPTH); }
uint32_t stack(uint32_t i) { return psp_read32(H + HEAP_STACK + 4 * i); }
uint32_t id_of(uint32_t i) { return psp_read16(arena(i) + 46); }
uint32_t used(uint32_t i) { return psp_read32(arena(i) + 36); }

// Lists the ids in record order, so comparing the list also shows that a deletion closed the gap
// without reordering the rest.
std::vector<uint32_t> ids() {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < count(); ++i) v.push_back(id_of(i));
    return v;
}

// Fake pools: one block each, handed out upwards from kPoolBlocks.
std::map<uint32_t, uint32_t> g_pool_size;
uint32_t g_next_uid = 0x100, g_next_block = kPoolBlocks;
// Any non-zero value makes the allocate handler fail with that code and leave the caller's output
// word unwritten.
uint32_t g_allocate_result = 0;

struct HeapTest : ::testing::Test {
    kit::Fake* construct = nullptr;
    kit::Fake* destroy = nullptr;
    kit::Fake* register_dtor = nullptr;
    kit::Fake* create_fpl = nullptr;
    kit::Fake* allocate_fpl = nullptr;
    kit::Fake* free_fpl = nullptr;
    kit::Fake* delete_fpl = nullptr;

    void SetUp() override {
        kit::setup();
        // Reset for each test, because the start-up test expects the first pool to have uid 0x100
        // and its block at kPoolBlocks.
        g_pool_size.clear();
        g_next_uid = 0x100;
        g_next_block = kPoolBlocks;
        g_allocate_result = 0;
        const GuestTable t = guest_system_table();
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
        construct = &kit::fake_array_construct();
        destroy = &kit::fake(crt::ARRAY_DESTROY);
        register_dtor = &kit::fake(crt::REGISTER_STATIC_DTOR);
        create_fpl = &kit::fake_nid(0xC07BB470, 0, [] {
            const uint32_t uid = g_next_uid++;
            g_pool_size[uid] = (psp_cpu.gpr[PSP_A3] + 15) & ~15u;
            psp_cpu.gpr[PSP_V0] = uid;
        });
        allocate_fpl = &kit::fake_nid(0xD979E9BF, 0, [] {
            psp_cpu.gpr[PSP_V0] = g_allocate_result;
            if (g_allocate_result != 0) return;
            psp_write32(psp_cpu.gpr[PSP_A1], g_next_block);
            g_next_block += g_pool_size[psp_cpu.gpr[PSP_A0]];
        });
        free_fpl = &kit::fake_nid(0xF6414A71);
        delete_fpl = &kit::fake_nid(0xED1410E0);
        kit::fake_nid(0xE47E40E4, 0x04000000); // sceGeEdramGetAddr
        kit::fake_nid(0x1F6752AD, 0x200000);   // sceGeEdramGetSize
        // init() is left to the tests, since the first one has to see the heap constructed but
        // still empty.
        kit::call(0x1108);
    }
    // After the heap come the size of the pool arena and the number of bytes to skip at the start
    // of video memory.
    void init() { kit::call(0x814, {H, 0x100000, 0xCC000, 0x400}); }
    void create_fpl_arena(uint32_t id, uint32_t size) { kit::call(0x6AC, {H, id, size}); }
    void create_sub(uint32_t parent, uint32_t id, uint32_t size) { kit::call(0xB6C, {H, parent, id, size}); }
};

// ---- start-up ---------------------------------------------------------------------------

TEST_F(HeapTest, StaticInitConstructsEveryRecordAndRegistersTheDestructor) {
    ASSERT_EQ(construct->calls.size(), 1u);
    EXPECT_EQ(construct->calls[0].args[0], arena(0));
    EXPECT_EQ(construct->calls[0].args[1], 64u);
    EXPECT_EQ(construct->calls[0].args[2], 56u);
    EXPECT_EQ(construct->calls[0].args[3], 0x38u);
    EXPECT_EQ(construct->calls[0].ra, 0x624u);
    ASSERT_EQ(register_dtor->calls.size(), 1u);
    EXPECT_EQ(register_dtor->calls[0].args[0], 0xF33E0u);
    EXPECT_EQ(register_dtor->calls[0].ra, 0x1128u);
    EXPECT_EQ(psp_read32(H + 4912), 0xF6B58u);
    for (uint32_t i = 0; i < 64; ++i) {
        EXPECT_EQ(psp_read32(arena(i) + 52), 0xF6B48u);
        EXPECT_EQ(id_of(i), 0xFFFFu);
    }
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(depth(), 0u);
    EXPECT_EQ(kit::call(0xAF4, {H}), 0u); // empty stack
}

TEST_F(HeapTest, InitMakesThePoolArenaCurrentAndTheVideoArena) {
    const kit::Preserved before = kit::preserved();
    init();
    EXPECT_TRUE(kit::preserved() == before);
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(depth(), 1u);
    EXPECT_EQ(stack(0), arena(0));
    EXPECT_EQ(kit::call(0xAF4, {H}), arena(0));
    EXPECT_EQ(kit::call(0x798, {H, 1}), arena(0));
    EXPECT_EQ(kit::call(0x798, {H, 0x10000}), arena(1)); // low 16 bits: id 0
    EXPECT_EQ(kit::call(0x798, {H, 0x77}), 0u);
    ASSERT_EQ(create_fpl->calls.size(), 1u);
    const auto& c = create_fpl->calls[0].args;
    EXPECT_EQ(c[0], 0xE5340u);
    EXPECT_EQ(c[1], 2u);
    EXPECT_EQ(c[2], 0u);
    EXPECT_EQ(c[3], 0x100000u);
    EXPECT_EQ(c[4], 1u);
    EXPECT_EQ(c[5], backing(0) + 8);
    EXPECT_EQ(psp_read32(backing(0) + 0), kPoolBlocks);
    EXPECT_EQ(psp_read32(backing(0) + 8), 8u);
    EXPECT_EQ(psp_read32(backing(0) + 12), 64u);
    EXPECT_EQ(psp_read32(backing(0) + 16), 0x100u);
    EXPECT_EQ(psp_read32(arena(0) + 24), kPoolBlocks);
    EXPECT_EQ(psp_read16(arena(0) + 44), 0xFFFFu);
    // The arena starts at 0x04000000 + 0xCC000. Its upper bound lies 16 bytes below the end of
    // video memory at 0x04200000, while the size word still counts the full remainder.
    EXPECT_EQ(psp_read32(arena(1) + 0), 0x040CC000u);
    EXPECT_EQ(psp_read32(arena(1) + 4), 0x041FFFF0u);
    EXPECT_EQ(psp_read32(arena(1) + 28), 0x200000u - 0xCC000u);
    EXPECT_EQ(id_of(1), 0u);
    EXPECT_EQ(psp_read16(arena(1) + 44), 0xFFFFu);
}

TEST_F(HeapTest, DestroyDestroysTheRecordsInPlace) {
    init();
    kit::call(0x638, {H, 1});
    ASSERT_EQ(destroy->calls.size(), 1u);
    const auto& a = destroy->calls[0].args;
    EXPECT_EQ(a[0], arena(0));
    EXPECT_EQ(a[1], 64u);
    EXPECT_EQ(a[2], 56u);
    EXPECT_EQ(a[3], 0x64u);
    EXPECT_EQ(a[4], 0u);
    EXPECT_EQ(destroy->calls[0].ra, 0x680u);
    EXPECT_EQ(used(0), 0u); // the heap's own address lies in no arena
    kit::call(0x638, {0, 1});
    EXPECT_EQ(destroy->calls.size(), 1u);
}

// ---- arena stack --------------------------------------------------------------------------

TEST_F(HeapTest, EnterAndLeaveRestoreThePreviousArena) {
    init();
    EXPECT_EQ(kit::call(0x7DC, {H, 0}), arena(1));
    EXPECT_EQ(depth(), 2u);
    EXPECT_EQ(kit::call(0xAF4, {H}), arena(1));
    kit::call(0x8CC, {H});
    EXPECT_EQ(depth(), 1u);
    EXPECT_EQ(stack(1), 0u);
    EXPECT_EQ(kit::call(0xAF4, {H}), arena(0));
    // An unknown id is pushed as 0, and allocating there fails.
    EXPECT_EQ(kit::call(0x7DC, {H, 0x55}), 0u);
    // The entry counts although it is 0, so the caller's leave has something to pop and enters and
    // leaves stay balanced.
    EXPECT_EQ(depth(), 2u);
    EXPECT_EQ(kit::call(0x109C, {0, 0x10, 0}), 0u);
    EXPECT_EQ(heap_refusals(HEAP_REFUSE_NO_ARENA), 1u);
}

// An enter past the stack's ten entries is refused, and so is its leave:
// the caller's own entry stays on top, and the leaves that follow pop the
// entries beneath in order. A leave at depth 0 pops nothing.
TEST_F(HeapTest, StackRefusesAnEleventhEnterWithItsLeaveAndALeaveAtDepthZero) {
    init();
    // init() has pushed the first entry, so these eight enters bring the depth to nine.
    for (int i = 1; i < 9; ++i) EXPECT_EQ(kit::call(0x7DC, {H, 0}), arena(1));
    EXPECT_EQ(kit::call(0x7DC, {H, 1}), arena(0)); // the tenth entry, on top of arena(1)
    EXPECT_EQ(depth(), 10u);
    // Compared from the depth onward, so a refused push may change neither the depth nor the bytes
    // that follow it.
    const auto after_stack = kit::bytes(H + HEAP_DEPTH, 8);
    EXPECT_EQ(kit::call(0x7DC, {H, 0}), 0u);
    EXPECT_EQ(depth(), 10u);
    EXPECT_EQ(kit::bytes(H + HEAP_DEPTH, 8), after_stack);
    EXPECT_EQ(kit::call(0xAF4, {H}), arena(0));
    EXPECT_EQ(heap_refusals(HEAP_REFUSE_STACK_FULL), 1u);
    kit::call(0x8CC, {H}); // the refused enter's leave
    EXPECT_EQ(depth(), 10u);
    EXPECT_EQ(kit::call(0xAF4, {H}), arena(0));
    kit::call(0x8CC, {H}); // the tenth entry's own leave
    EXPECT_EQ(depth(), 9u);
    EXPECT_EQ(stack(9), 0u);
    EXPECT_EQ(kit::call(0xAF4, {H}), arena(1));
    for (int i = 0; i < 9; ++i) kit::call(0x8CC, {H});
    EXPECT_EQ(depth(), 0u);
    EXPECT_EQ(heap_refusals(HEAP_REFUSE_STACK_EMPTY), 0u);
    // Ten entries take 40 bytes; the other 16 are eight on either side, where a pop below the
    // first entry would show.
    const auto before = kit::bytes(H + HEAP_STACK - 8, 56);
    kit::call(0x8CC, {H});
    EXPECT_EQ(depth(), 0u);
    EXPECT_EQ(kit::bytes(H + HEAP_STACK - 8, 56), before);
    EXPECT_EQ(heap_refusals(HEAP_REFUSE_STACK_EMPTY), 1u);
    // heap_init starts a fresh stack: no refused enter is still owed a leave.
    for (int i = 1; i < 10; ++i) kit::call(0x7DC, {H, 0});
    kit::call(0x7DC, {H, 0});
    init();
    kit::call(0x7DC, {H, 0});
    kit::call(0x8CC, {H});
    EXPECT_EQ(depth(), 1u);
}

// ---- allocation and free ----------------------------------------------------------------

struct EntryCase {
    const char* name;
    uint32_t address;
    uint32_t a3;          // the id for heap_alloc_in
    uint32_t arena_index; // where the block must land
};

TEST_F(HeapTest, AllocationEntryPointsChooseTheirArena) {
    // Video memory is entered first, so the current arena is record 1 while id 1 is record 0, and
    // a wrong choice lands in the other range. 0x30001 cut to 16 bits is id 1. The entry point at
    // 0x10CC must ignore the id it is given.
    static const EntryCase cases[] = {
        {"heap_alloc: current", 0x109C, 0, 1},
        {"heap_alloc_in: 0xFFFF is current", 0xB14, 0xFFFF, 1},
        {"heap_alloc_in: id 1 whatever is current", 0xB14, 1, 0},
        {"heap_alloc_in: low 16 bits", 0xB14, 0x30001, 0},
        {"heap_alloc_arena0: video memory", 0x10CC, 1, 1},
    };
    init();
    kit::call(0x7DC, {H, 0}); // video memory is current
    for (const EntryCase& c : cases) {
        const uint32_t u0 = used(0), u1 = used(1);
        const kit::Preserved before = kit::preserved();
        // The first argument is junk on purpose: these entry points must find the heap without it.
        const uint32_t p = kit::call(c.address, {0xDEAD, 0x30, 64, c.a3});
        EXPECT_TRUE(kit::preserved() == before) << c.name;
        EXPECT_EQ(p % 64, 0u) << c.name;
        const uint32_t base = psp_read32(arena(c.arena_index) + 24);
        EXPECT_GE(p, base) << c.name;
        EXPECT_LT(p, base + psp_read32(arena(c.arena_index) + 28)) << c.name;
        // 0x30 bytes asked for plus a 16-byte header make 0x40; a gap left for the alignment is
        // not counted.
        EXPECT_EQ(used(0) + used(1) - u0 - u1, 0x40u) << c.name;
    }
    EXPECT_EQ(kit::call(0xB14, {0, 0x30, 0, 0x99}), 0u); // no such arena
}

TEST_F(HeapTest, DeleteReturnsABlockToTheInnermostArena) {
    init();
    create_sub(1, 0x8001, 0x4000);
    ASSERT_EQ(count(), 3u);
    const uint32_t parent_used = used(0);
    const uint32_t p = kit::call(0xB14, {0, 0x100, 0, 0x8001});
    ASSERT_NE(p, 0u);
    EXPECT_EQ(used(2), 0x110u);
    const auto before = kit::bytes(arena(0), 3 * 56);
    kit::call(0x534, {H, 0});
    kit::call(0x534, {H, 0x08FF0000});
    EXPECT_EQ(kit::bytes(arena(0), 3 * 56), before);
    const kit::Preserved regs = kit::preserved();
    // The sub-arena is itself a block inside arena 0, so this address lies within both ranges. The
    // free must go to the sub-arena: its use falls from 0x110 to 0, while the parent still counts
    // the sub-arena as taken.
    kit::call(0x534, {H, p});
    EXPECT_TRUE(kit::preserved() == regs);
    EXPECT_EQ(used(2), 0u);
    EXPECT_EQ(used(0), parent_used);
}

// ---- arenas created and deleted at run time -----------------------------------------------

TEST_F(HeapTest, PoolArenaIsCreatedOnceAndDeletedWithItsPool) {
    init();
    create_fpl_arena(0x600, 0x200000);
    create_fpl_arena(0x600, 0x1000);
    EXPECT_EQ(count(), 3u);
    EXPECT_EQ(id_of(2), 0x600u);
    EXPECT_EQ(psp_read16(arena(2) + 44), 0xFFFFu);
    EXPECT_EQ(psp_read32(arena(2) + 28), 0x200000u);
    // The id was already present the second time, so the two pool creations are the one of init()
    // and the first one here.
    EXPECT_EQ(create_fpl->calls.size(), 2u);
    // Five arenas; delete slot 2 and the two above move down.
    create_fpl_arena(0x700, 0x1000);
    create_fpl_arena(0x800, 0x1000);
    // Four bytes short of a record: the word at 52 is left out of the move comparison and checked
    // by itself below.
    const auto slot3 = kit::bytes(arena(3), 52), slot4 = kit::bytes(arena(4), 52);
    const auto back3 = kit::bytes(backing(3), 20), back4 = kit::bytes(backing(4), 20);
    // Read before the deletion, because the record above is moved over slot 2. The firmware calls
    // must carry the deleted pool's uid and block and not those of the arena moved in.
    const uint32_t uid = psp_read32(backing(2) + 16), block = psp_read32(backing(2) + 0);
    kit::call(0x948, {H, 0x10600});
    EXPECT_EQ(ids(), (std::vector<uint32_t>{1, 0, 0x700, 0x800}));
    EXPECT_EQ(kit::bytes(arena(2), 52), slot3);
    EXPECT_EQ(kit::bytes(arena(3), 52), slot4);
    EXPECT_EQ(kit::bytes(backing(2), 20), back3);
    EXPECT_EQ(kit::bytes(backing(3), 20), back4);
    EXPECT_EQ(psp_read32(arena(2) + 52), 0xF6B48u);
    EXPECT_EQ(kit::call(0x798, {H, 0x800}), arena(3));
    ASSERT_EQ(free_fpl->calls.size(), 1u);
    EXPECT_EQ(free_fpl->calls[0].args[0], uid);
    EXPECT_EQ(free_fpl->calls[0].args[1], block);
    ASSERT_EQ(delete_fpl->calls.size(), 1u);
    EXPECT_EQ(delete_fpl->calls[0].args[0], uid);
    // The last one: nothing moves; an unknown id: nothing happens.
    const auto low = kit::bytes(arena(0), 3 * 56);
    kit::call(0x948, {H, 0x800});
    EXPECT_EQ(count(), 3u);
    EXPECT_EQ(kit::bytes(arena(0), 3 * 56), low);
    EXPECT_EQ(id_of(3), 0xFFFFu);
    kit::call(0x948, {H, 0x999});
    EXPECT_EQ(count(), 3u);
}

TEST_F(HeapTest, SubArenasOfOneParentAreDeletedTogether) {
    init();
    create_fpl_arena(0x400, 0x40000);
    create_sub(0x400, 0x8001, 0x1000);
    create_sub(0x400, 0x8002, 0x2008);
    create_fpl_arena(0x600, 0x1000);
    create_sub(0x400, 0x8001, 0x1000); // exists: nothing
    ASSERT_EQ(ids(), (std::vector<uint32_t>{1, 0, 0x400, 0x8001, 0x8002, 0x600}));
    EXPECT_EQ(psp_read16(arena(3) + 44), 0x400u);
    // A sub-arena costs its parent the size rounded up to 16 plus a 16-byte header: 0x1000 becomes
    // 0x1010, and 0x2008 becomes 0x2010 and then 0x2020.
    EXPECT_EQ(used(2), 0x1010u + 0x2020u);
    EXPECT_EQ(psp_read32(arena(3) + 32), 0x1000u - 16);
    // Arena 0x600 stands behind the two to be removed, so its record and its backing must both
    // move from slot 5 to slot 3; the uid shows that the backing came along.
    const auto uid600 = psp_read32(backing(5) + 16);
    kit::call(0xE20, {H, 0x400});
    EXPECT_EQ(ids(), (std::vector<uint32_t>{1, 0, 0x400, 0x600}));
    EXPECT_EQ(used(2), 0u);
    EXPECT_EQ(psp_read32(backing(3) + 16), uid600);
    kit::call(0xE20, {H, 0x999});
    EXPECT_EQ(count(), 4u);
    // 0xFFFF as the parent carves the sub-arena from the current arena.
    const uint32_t u0 = used(0);
    create_sub(0xFFFF, 0x8003, 0x10000);
    EXPECT_EQ(used(0), u0 + 0x10010u);
    // The record keeps 0xFFFF as it was passed, not the id of the arena that supplied the memory.
    EXPECT_EQ(psp_read16(arena(4) + 44), 0xFFFFu);
}

TEST_F(HeapTest, TheTableRefusesASixtyFifthArena) {
    init();
    for (uint32_t id = 0x100; count() < 64; ++id) create_sub(1, id, 0x100);
    // The image reaches through the object's word at 4912, so a refused creation may not change a
    // byte of the tables, the count or the stack.
    const auto before = kit::bytes(H, 4916);
    create_sub(1, 0x9000, 0x100);
    create_fpl_arena(0x9001, 0x100);
    EXPECT_EQ(count(), 64u);
    EXPECT_EQ(kit::bytes(H, 4916), before);
    EXPECT_EQ(heap_refusals(HEAP_REFUSE_TABLE_FULL), 2u);
    // Only init()'s pool: a full table must be noticed before the firmware is asked, or a pool
    // would exist that no record owns.
    EXPECT_EQ(create_fpl->calls.size(), 1u);
}

TEST_F(HeapTest, APoolWithoutABlockGivesAnEmptyArena) {
    init();
    psp_write32(backing(2) + 0, 0x08123450); // stale word from an earlier arena
    g_allocate_result = 0x80020190;
    create_fpl_arena(0x600, 0x1000);
    // The count rises even though the creation failed. The record keeps base 0 and id 0xFFFF, so a
    // lookup of 0x600 finds nothing and the allocation at the end returns 0.
    EXPECT_EQ(count(), 3u);
    EXPECT_EQ(psp_read32(arena(2) + 24), 0u);
    EXPECT_EQ(id_of(2), 0xFFFFu);
    EXPECT_EQ(heap_refusals(HEAP_REFUSE_POOL), 1u);
    EXPECT_EQ(kit::call(0xB14, {0, 0x10, 0, 0x600}), 0u);
}

// ---- frame-temporary blocks -----------------------------------------------------------------

struct FrameTest : HeapTest {
    uint32_t a = 0; // arena id 1
    void SetUp() override {
        HeapTest::SetUp();
        init();
        a = arena(0);
    }
    uint32_t block() { return kit::call(0x109C, {0, 0x20, 0}); }
    void track(uint32_t p) { kit::call(0x418, {a, p}); }
    // Uses the per-frame entry point, which works through the arenas of the heap. Tests that need
    // the number of freed blocks call the single-arena release at 0x450 instead.
    void check(uint32_t age = 1) { kit::call(0x1020, {H, age}); }
};

TEST_F(FrameTest, ABlockLivesThroughTheNextFrame) {
    // Each block is 0x30 bytes of the arena's use.
    const uint32_t first = block();
    track(first);
    check();
    EXPECT_EQ(used(0), 0x30u);
    const uint32_t second = block();
    track(second);
    // The first block was stamped 0 and the second 1. The limit is now 1 - 1 = 0, so only the
    // first goes; the next check has limit 1 and takes the second.
    check();
    EXPECT_EQ(used(0), 0x30u);
    EXPECT_EQ(psp_read32(a + 12), second - 16);
    check();
    EXPECT_EQ(used(0), 0u);
    EXPECT_EQ(psp_read32(a + 20), 3u);
    EXPECT_EQ(psp_read32(a + 12), 0u);
    EXPECT_EQ(psp_read32(a + 16), 0u);
}

TEST_F(FrameTest, ReleaseFreesInTrackingOrderUpToTheFirstYoungBlock) {
    const uint32_t p1 = block(), p2 = block(), p3 = block();
    track(p1);
    track(p2);
    track(p3);
    // The list stores header addresses, hence the 16 subtracted from each block; new blocks join
    // at the tail.
    EXPECT_EQ(psp_read32(a + 12), p1 - 16);
    EXPECT_EQ(psp_read32(a + 16), p3 - 16);
    EXPECT_EQ(psp_read32(p1 - 8), p2 - 16);
    EXPECT_EQ(psp_read32(p3 - 8), 0u);
    kit::call(0x450, {a, 1}); // generation 0 -> 1: nothing old enough
    const uint32_t p4 = block();
    track(p4);
    EXPECT_EQ(psp_read32(p4 - 4), 1u);
    const kit::Preserved before = kit::preserved();
    // The limit is 1 - 1 = 0: the three blocks stamped 0 go, and the walk stops at the fourth,
    // stamped 1.
    EXPECT_EQ(kit::call(0x450, {a, 1}), 3u);
    EXPECT_TRUE(kit::preserved() == before);
    EXPECT_EQ(psp_read32(a + 12), p4 - 16); // the oldest kept block
    EXPECT_EQ(psp_read32(a + 16), p4 - 16); // tail unchanged
    EXPECT_EQ(used(0), 0x30u);
    // The generation is 2 by now, so age 0 gives limit 2 and the block stamped 1 is freed.
    EXPECT_EQ(kit::call(0x450, {a, 0}), 1u); // age 0: all tracked before
    EXPECT_EQ(psp_read32(a + 12), 0u);
    EXPECT_EQ(psp_read32(a + 16), 0u);
    EXPECT_EQ(kit::call(0x450, {a, 1}), 0u);
    EXPECT_EQ(psp_read32(a + 20), 4u);
}

TEST_F(FrameTest, GenerationComparisonSurvivesTheWrap) {
    // The stamp 0xFFFFFFFF is one past the first limit; after the counter wraps, 0 - 1 equals it
    // and the block goes. In the other tests stamp 0 meets limit 0xFFFFFFFF and must be kept,
    // which a plain unsigned comparison would get wrong.
    psp_write32(a + 20, 0xFFFFFFFF);
    const uint32_t p = block();
    track(p);
    EXPECT_EQ(kit::call(0x450, {a, 1}), 0u); // limit 0xFFFFFFFE
    EXPECT_EQ(psp_read32(a + 20), 0u);
    EXPECT_EQ(kit::call(0x450, {a, 1}), 1u); // limit 0xFFFFFFFF
}

TEST_F(FrameTest, CheckSkipsClearedSlotsAndTrackIgnoresNull) {
    create_sub(1, 0x8001, 0x1000);
    kit::call(0xE20, {H, 1}); // slot 2 is cleared, count back to 2
    psp_write32(H + HEAP_COUNT, 3); // and counted again, as a failed creation leaves it
    check();
    // The cleared slot lies within the count, yet its generation must stay at 0 while the two live
    // arenas move on to 1.
    EXPECT_EQ(psp_read32(arena(2) + 20), 0u);
    EXPECT_EQ(psp_read32(arena(0) + 20), 1u);
    EXPECT_EQ(psp_read32(arena(1) + 20), 1u);
    const auto before = kit::bytes(a, 56);
    track(0);
    EXPECT_EQ(kit::bytes(a, 56), before);
    kit::fill(0, 0x40, 0x5A);
    // The block is a real one, so only the arena record is null. Neither tracking nor release may
    // write through it, which the marked bytes at address 0 would show.
    kit::call(0x418, {0, block()});
    kit::call(0x450, {0, 1});
    EXPECT_EQ(kit::bytes(0, 0x40), std::vector<uint8_t>(0x40, 0x5A));
}

} // namespace
