// The graphics-data allocator pairs: their heap calls against recorded fakes
// (arguments, return points, size rounding, failures), then the real heap for
// what the pairs leave behind (arena stack, immediate and deferred release).
#include "guest/register.h"
#include "guest/system/system.h"
#include "guest_kit.h"
#include "system_kit.h"
#include "guest/crt/exports.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Calls three pairs of allocate and free functions by address, first with the heap's functions
// faked, then on the heap's own code with only firmware and run-time library faked. An allocation
// enters an arena, asks for a block and leaves the arena, yet must return the block although the
// leave comes last. One pair frees directly; the other two look up the arena record and put the
// block on its tracked list, from which a later frame check releases it. Both fixtures drop old
// fakes and register the function table before any guest call.
constexpr uint32_t H = HEAP_OBJECT;
constexpr uint32_t kBlock = 0x08812340;
constexpr uint32_t kRecord = 0x08900000;

// ASSERT_EQ leaves only this helper: a failed registration is reported, but the SetUp that called
// it carries on.
void register_system() { ASSERT_EQ(system_kit::register_system(), 0); }

struct PairFakes : ::testing::Test {
    kit::Fake* enter = nullptr;
    kit::Fake* alloc = nullptr;
    kit::Fake* leave = nullptr;
    kit::Fake* free_now = nullptr;
    kit::Fake* find = nullptr;
    kit::Fake* track = nullptr;
    // The calls of the six fakes in one sequence. The separate call lists could not show that the
    // arena is entered before the allocation and left after it.
    std::vector<uint32_t> order;

    void SetUp() override {
        kit::setup();
        kit::fakes().clear(); // the fakes of an earlier test in this process
        register_system();
        auto recording = [this](uint32_t address, uint32_t v0) {
            return &kit::fake(address, v0, [this, address, v0] {
                order.push_back(address);
                psp_cpu.gpr[PSP_V0] = v0;
            });
        };
        // The return values differ on purpose: an allocation that passed on the result of its last
        // call would give the leave's 0x66 instead of the block.
        enter = recording(0x7DC, 0x55);
        alloc = recording(0x109C, kBlock);
        leave = recording(0x8CC, 0x66);
        free_now = recording(0x534, 0);
        find = recording(0x798, kRecord);
        track = recording(0x418, 0);
    }
};

struct AllocCase {
    uint32_t start;
    uint32_t size, asked; // the size given, the size the heap is asked for
    uint32_t arena, alignment;
    uint32_t entered, allocated, left;
};

// The function at 0x29E0 passes the size on unchanged; the other two ask for (size + 63) / 64 *
// 64. So 65 becomes 128 and 0x12345 becomes 0x12380. 0xFFFFFF00 is -256 as a signed number: -193 /
// 64 truncates to -3, and the request is -192, or 0xFFFFFF40, where rounding down would have given
// -256.
const AllocCase k_alloc_cases[] = {
    {0x29E0, 1, 1, 0x100, 16, 0x2A08, 0x2A18, 0x2A24},
    {0x29E0, 64, 64, 0x100, 16, 0x2A08, 0x2A18, 0x2A24},
    {0x29E0, 65, 65, 0x100, 16, 0x2A08, 0x2A18, 0x2A24},
    {0x29E0, 0xFFFFFFFF, 0xFFFFFFFF, 0x100, 16, 0x2A08, 0x2A18, 0x2A24},
    {0x2A64, 0, 0, 0x100, 64, 0x2A8C, 0x2AB0, 0x2ABC},
    {0x2A64, 1, 64, 0x100, 64, 0x2A8C, 0x2AB0, 0x2ABC},
    {0x2A64, 64, 64, 0x100, 64, 0x2A8C, 0x2AB0, 0x2ABC},
    {0x2A64, 65, 128, 0x100, 64, 0x2A8C, 0x2AB0, 0x2ABC},
    // Negative sizes: the signed division truncates toward zero.
    {0x2A64, 0xFFFFFFFF, 0, 0x100, 64, 0x2A8C, 0x2AB0, 0x2ABC},
    {0x2A64, 0xFFFFFF00, 0xFFFFFF40, 0x100, 64, 0x2A8C, 0x2AB0, 0x2ABC},
    {0x2B10, 1, 64, 0, 64, 0x2B38, 0x2B5C, 0x2B68},
    {0x2B10, 127, 128, 0, 64, 0x2B38, 0x2B5C, 0x2B68},
    {0x2B10, 0x12345, 0x12380, 0, 64, 0x2B38, 0x2B5C, 0x2B68},
    // The rounding passes 2^31 and the quotient turns negative.
    {0x2B10, 0x7FFFFFC1, 0x80000000, 0, 64, 0x2B38, 0x2B5C, 0x2B68},
};

TEST_F(PairFakes, AllocateEntersAllocatesAndLeavesItsArena) {
    for (const AllocCase& c : k_alloc_cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.start << " size " << c.size);
        for (kit::Fake* f : {enter, alloc, leave}) f->calls.clear();
        order.clear();
        psp_cpu.gpr[PSP_RA] = 0;
        psp_cpu.gpr[PSP_S0] = 0xABCD0000;
        const kit::Preserved before = kit::preserved();
        EXPECT_EQ(kit::call(c.start, {c.size}), kBlock);
        EXPECT_TRUE(kit::preserved() == before);
        EXPECT_EQ(order, (std::vector<uint32_t>{0x7DC, 0x109C, 0x8CC}));
        ASSERT_EQ(enter->calls.size(), 1u);
        EXPECT_EQ(enter->calls[0].args[0], H);
        EXPECT_EQ(enter->calls[0].args[1], c.arena);
        EXPECT_EQ(enter->calls[0].ra, c.entered);
        ASSERT_EQ(alloc->calls.size(), 1u);
        EXPECT_EQ(alloc->calls[0].args[0], H);
        EXPECT_EQ(alloc->calls[0].args[1], c.asked);
        EXPECT_EQ(alloc->calls[0].args[2], c.alignment);
        EXPECT_EQ(alloc->calls[0].ra, c.allocated);
        ASSERT_EQ(leave->calls.size(), 1u);
        EXPECT_EQ(leave->calls[0].args[0], H);
        EXPECT_EQ(leave->calls[0].ra, c.left);
    }
}

TEST_F(PairFakes, FailedAllocationReturnsZeroAndWritesNothing) {
    // This replaces the recording action too, so the allocation no longer appears in the order
    // list and the test counts the leaves instead. The marked low bytes would show a write through
    // the null result.
    alloc->action = [] { psp_cpu.gpr[PSP_V0] = 0; };
    kit::fill(0, 64, 0xA5);
    for (uint32_t start : {0x29E0u, 0x2A64u, 0x2B10u}) {
        leave->calls.clear();
        EXPECT_EQ(kit::call(start, {0x400}), 0u) << std::hex << start;
        EXPECT_EQ(leave->calls.size(), 1u); // the arena is still left
    }
    EXPECT_EQ(kit::bytes(0, 64), std::vector<uint8_t>(64, 0xA5));
}

TEST_F(PairFakes, FreesHandTheBlockOnAsTheirPairDoes) {
    struct FreeCase {
        uint32_t start, block;
        std::vector<uint32_t> calls;
    };
    // The direct free checks for 0 itself and then makes no call. The two deferred frees do not
    // check and pass 0 on together with the arena record.
    const FreeCase k_cases[] = {
        {0x2A3C, kBlock, {0x534}},
        {0x2A3C, 0, {}},
        {0x2AD4, kBlock, {0x798, 0x418}},
        {0x2AD4, 0, {0x798, 0x418}}, // the tracked list ignores 0 itself
        {0x2B80, kBlock, {0x798, 0x418}},
    };
    for (const FreeCase& c : k_cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.start << " block " << c.block);
        for (kit::Fake* f : {free_now, find, track}) f->calls.clear();
        order.clear();
        psp_cpu.gpr[PSP_RA] = 0;
        const kit::Preserved before = kit::preserved();
        kit::call(c.start, {c.block});
        EXPECT_TRUE(kit::preserved() == before);
        EXPECT_EQ(order, c.calls);
        if (c.start == 0x2A3C && c.block) {
            EXPECT_EQ(free_now->calls[0].args[0], H);
            EXPECT_EQ(free_now->calls[0].args[1], c.block);
            EXPECT_EQ(free_now->calls[0].ra, 0x2A58u);
        }
        if (c.start != 0x2A3C) {
            // A deferred free names the arena by the id its own allocator enters, 0x100 or 0, and
            // does not use whichever arena is current at the time of the free.
            const bool pair2 = c.start == 0x2AD4;
            EXPECT_EQ(find->calls[0].args[0], H);
            EXPECT_EQ(find->calls[0].args[1], pair2 ? 0x100u : 0u);
            EXPECT_EQ(find->calls[0].ra, pair2 ? 0x2AF4u : 0x2BA0u);
            EXPECT_EQ(track->calls[0].args[0], kRecord);
            EXPECT_EQ(track->calls[0].args[1], c.block);
            EXPECT_EQ(track->calls[0].ra, pair2 ? 0x2B00u : 0x2BACu);
        }
    }
}

TEST_F(PairFakes, DeferredFreeWithoutItsArenaKeepsTheBlock) {
    // With no arena record there is no list to put the block on, so it stays allocated and is only
    // counted.
    find->action = [] { psp_cpu.gpr[PSP_V0] = 0; };
    kit::fill(0, 64, 0xA5);
    kit::call(0x2AD4, {kBlock});
    kit::call(0x2B80, {kBlock});
    EXPECT_TRUE(track->calls.empty());
    // One count from each deferred free. The comparison is exact, so the counter has to stand at 0
    // when the test begins.
    EXPECT_EQ(gdata_missing_arena_frees(), 2u);
    EXPECT_EQ(kit::bytes(0, 64), std::vector<uint8_t>(64, 0xA5));
}

TEST(GdataAllocDeathTest, ReturnPointsWithoutTheirFrameEndTheRun) {
    system_kit::expect_unresumable({0x2A08, 0x2A18, 0x2A24, 0x2A58, 0x2A8C, 0x2AB0, 0x2ABC, 0x2AF4, 0x2B00, 0x2B38,
                                    0x2B5C, 0x2B68, 0x2BA0, 0x2BAC},
                                   64);
}

// ---- against the real heap --------------------------------------------------------

std::map<uint32_t, uint32_t> g_pool_size;
// This fixture does not reset these between tests, so uids and block addresses keep rising. Tests
// have to compare blocks with the arena's own bounds and not with fixed addresses.
uint32_t g_next_uid = 0x100, g_next_block = 0x09000000;

uint32_t arena(uint32_t i) { return H + HEAP_ARENAS + HEAP_ARENA_SIZE * i; }
uint32_t used(uint32_t i) { return psp_read32(arena(i) + 36); }
uint32_t depth() { return psp_read8(H + HEAP_DEPTH); }
uint32_t current() { return kit::call(0xAF4, {H}); }

// The heap made as start-up makes it, plus the pool arena 0x100 (record 2);
// pools and video memory from fake firmware, the run-time library's array
// and destructor routines as fakes.
struct RealHeap : ::testing::Test {
    void SetUp() override {
        kit::setup();
        kit::fakes().clear(); // the fakes of an earlier test in this process
        register_system();
        kit::fake_array_construct();
        kit::fake(crt::ARRAY_DESTROY);
        kit::fake(crt::REGISTER_STATIC_DTOR);
        kit::fake_nid(0xC07BB470, 0, [] {
            // The size is kept under the uid because the allocate handler receives only the uid,
            // yet has to move the next address past the block so that pools do not overlap.
            const uint32_t uid = g_next_uid++;
            g_pool_size[uid] = (psp_cpu.gpr[PSP_A3] + 15) & ~15u;
            psp_cpu.gpr[PSP_V0] = uid;
        });
        kit::fake_nid(0xD979E9BF, 0, [] {
            psp_write32(psp_cpu.gpr[PSP_A1], g_next_block);
            g_next_block += g_pool_size[psp_cpu.gpr[PSP_A0]];
            psp_cpu.gpr[PSP_V0] = 0;
        });
        kit::fake_nid(0xF6414A71);
        kit::fake_nid(0xED1410E0);
        kit::fake_nid(0xE47E40E4, 0x04000000); // sceGeEdramGetAddr
        kit::fake_nid(0x1F6752AD, 0x200000);   // sceGeEdramGetSize
        // The order matters: the records are constructed first, then the heap's initialisation
        // takes records 0 and 1, and so the arena with id 0x100 lands in record 2.
        kit::call(0x1108);
        kit::call(0x814, {H, 0x100000, 0xCC000, 0x400});
        kit::call(0x6AC, {H, 0x100, 0x40000});
        ASSERT_EQ(psp_read16(arena(2) + 46), 0x100u);
    }
};

TEST_F(RealHeap, AllocationsLandInTheirArenaAndLeaveTheStackAsItWas) {
    // The record number is not the arena id: id 0x100 is record 2 and id 0, the video memory, is
    // record 1. Comparing the current arena and the depth afterwards shows that each enter was
    // undone by its leave.
    static const struct { uint32_t start, record, alignment; } k_cases[] = {
        {0x29E0, 2, 16}, {0x2A64, 2, 64}, {0x2B10, 1, 64},
    };
    for (const auto& c : k_cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.start);
        const uint32_t was = current(), was_depth = depth(), was_used = used(c.record);
        const uint32_t block = kit::call(c.start, {100});
        ASSERT_NE(block, 0u);
        EXPECT_EQ(block % c.alignment, 0u);
        EXPECT_GE(block, psp_read32(arena(c.record) + 0));
        EXPECT_LT(block, psp_read32(arena(c.record) + 4));
        EXPECT_GT(used(c.record), was_used);
        EXPECT_EQ(current(), was);
        EXPECT_EQ(depth(), was_depth);
    }
}

TEST_F(RealHeap, PairOneFreesAtOnceAndTheOthersAfterTheFrameCheck) {
    static const struct { uint32_t alloc, free, record; } k_cases[] = {
        {0x29E0, 0x2A3C, 2}, {0x2A64, 0x2AD4, 2}, {0x2B10, 0x2B80, 1},
    };
    for (const auto& c : k_cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.alloc);
        const uint32_t empty = used(c.record);
        const uint32_t block = kit::call(c.alloc, {200});
        ASSERT_NE(block, 0u);
        const uint32_t in_use = used(c.record);
        kit::call(c.free, {block});
        if (c.free == 0x2A3C) {
            EXPECT_EQ(used(c.record), empty);
            continue;
        }
        EXPECT_EQ(used(c.record), in_use);
        // With age 1 a block goes once the arena's generation is one past the block's stamp when a
        // check begins. The first check still finds them equal and raises the generation; the
        // second finds the difference of 1 and frees.
        kit::call(0x1020, {H, 1}); // one frame: still young enough to keep
        EXPECT_EQ(used(c.record), in_use);
        kit::call(0x1020, {H, 1});
        EXPECT_EQ(used(c.record), empty);
    }
}

} // namespace
