// The play element pool: allocation, first-fit takes, the update walks with
// their callbacks, the releases with the display objects unlinked from
// their layers, and the event switch.
#include "scene_kit.h"
#include "guest/gfx/display/exports.h"
#include "guest/system/exports.h"

using namespace sk;

namespace {

// Header of the pool under test: 16 bytes at a fixed guest address, holding the two array pointers
// and the two counts. The arrays themselves come from the faked heap, so tests reach them through
// the header.
constexpr uint32_t kPool = 0x08810000;
constexpr uint32_t kBundle = 0x08820000; // owner bundle of every layer

// Fixture for calling the pool's guest routines by address. Its helpers read the header afresh on
// use, so they follow an array that was allocated, refused or released in between.
class Pool : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // Junk in the header shows up any field that setup fails to initialise.
        kit::fill(kPool, 16, 0xEE);
        // A distinct pointer per layer lets the first argument of an unlink call tell which table
        // entry was looked up.
        for (uint32_t k = 0; k < 40; ++k) psp_write32(gfx_bundles::globals::LAYER_TABLE + 4 * k, kBundle + k);
    }
    // The order matters: 0x69C74 prepares the header, the next two calls store the counts, and
    // 0x69C94 sizes the arrays from those counts. A count stored after the allocation would leave
    // its array absent.
    void make(int32_t elements, int32_t groups) {
        call(0x69C74, {kPool});
        call(0x6A1CC, {kPool, (uint32_t)elements});
        call(0x6A258, {kPool, (uint32_t)groups});
        call(0x69C94, {kPool});
    }
    uint32_t elements() { return psp_read32(kPool + EP_ELEMENTS); }
    uint32_t groups() { return psp_read32(kPool + EP_GROUPS); }
    // There is no bounds or null check here: while the array is absent the result is just EL_SIZE
    // * i, so tests call this after a successful make.
    uint32_t element(uint32_t i) { return elements() + EL_SIZE * i; }
    uint32_t group(uint32_t i) { return groups() + EG_SIZE * i; }
    // A display object on a layer.
    uint32_t object(uint32_t n, uint8_t layer) {
        // Objects lie 0x400 bytes apart, so object 1 is at 0x08840400 and cannot overlap object 2.
        // The layer byte is the one field planted, since a release looks up the owner from it.
        const uint32_t o = 0x08840000 + 0x400 * n;
        psp_write8(o + gfx_display::display_object::LT_LAYER, layer);
        return o;
    }
    // Gives the logged unlinks as (owner, object) pairs in call order, so a comparison checks the
    // sequence as well as the set. Clear g_log first to see the effect of a single call.
    std::vector<std::pair<uint32_t, uint32_t>> unlinks() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const Call& c : calls_to(gfx_display::UNLINK_OBJECT)) out.push_back({c.args[0], c.args[1]});
        return out;
    }
};

TEST_F(Pool, AllocationSizesTheArraysInThePlayArena) {
    make(300, 64);
    ASSERT_NE(elements(), 0u);
    ASSERT_NE(groups(), 0u);
    // Literal record sizes pin the layout independently of EL_SIZE and EG_SIZE: 300 * 84 is 25200
    // bytes, and 64 * 68 is 4352.
    EXPECT_EQ(g_blocks[elements()].size, 300u * 84);
    EXPECT_EQ(g_blocks[groups()].size, 64u * 68);
    EXPECT_EQ(g_blocks[elements()].arena, 0x8001u);
    EXPECT_EQ(g_blocks[groups()].arena, 0x8001u);
    for (const Call& c : calls_to(sys::HEAP_ALLOC)) {
        EXPECT_EQ(c.args[2], 4u);
    }
    // One entry per array; the empty arena stack below shows that both were left again.
    EXPECT_EQ(calls_to(sys::HEAP_ENTER_ARENA).size(), 2u);
    EXPECT_TRUE(g_arenas.empty());
    // Zeroed memory matters because a zero flag means free: a new array starts with its records
    // available and without callbacks or objects.
    EXPECT_EQ(kit::bytes(elements(), 300 * 84), std::vector<uint8_t>(300 * 84, 0));
    EXPECT_EQ(kit::bytes(groups(), 64 * 68), std::vector<uint8_t>(64 * 68, 0));
    // A zero count allocates nothing.
    SetUp();
    make(0, 2);
    EXPECT_EQ(elements(), 0u);
    // The one request is for the two groups; the element array is skipped before the heap is
    // asked.
    EXPECT_EQ(calls_to(sys::HEAP_ALLOC).size(), 1u);
}

TEST_F(Pool, ARefusedArrayStaysAbsent) {
    // Refuses the first allocation, counted from 0. Elements are allocated before groups, so the
    // group array still succeeds.
    g_fail_alloc = 0;
    make(3, 2);
    EXPECT_EQ(elements(), 0u);
    EXPECT_NE(groups(), 0u);
    EXPECT_EQ(scene_guard_count(SC_GUARD_NO_ARRAY), 1u);
    EXPECT_TRUE(g_arenas.empty()) << "the arena is left as it was entered";
    // The refused element allocation must leave its arena too, hence two leaves and not one.
    EXPECT_EQ(calls_to(sys::HEAP_LEAVE_ARENA).size(), 2u);
    // make asked for 3 elements, yet a take has to notice the null array and return 0 rather than
    // walk from address 0.
    EXPECT_EQ(call(0x6A1D4, {kPool}), 0u);
    EXPECT_NE(call(0x6A260, {kPool}), 0u);
    // The next element allocation succeeds: the nearest edge.
    SetUp();
    make(3, 2);
    EXPECT_NE(elements(), 0u);
    EXPECT_EQ(scene_guard_count(SC_GUARD_NO_ARRAY), 0u);
}

TEST_F(Pool, TakesAreFirstFitAndClearTheRecord) {
    make(3, 2);
    // The junk starts at byte 1 because byte 0 is the in-use flag: filling it as well would make
    // the records look taken.
    for (uint32_t i = 0; i < 3; ++i) kit::fill(element(i) + 1, EL_SIZE - 1, 0x77);
    EXPECT_EQ(call(0x6A1D4, {kPool}), element(0));
    EXPECT_EQ(call(0x6A1D4, {kPool}), element(1));
    EXPECT_EQ(call(0x6A1D4, {kPool}), element(2));
    // The expected record is flag 1 followed by 83 zero bytes, so nothing from the previous user
    // of a record survives a take.
    std::vector<uint8_t> taken(EL_SIZE, 0);
    taken[0] = 1;
    EXPECT_EQ(kit::bytes(element(1), EL_SIZE), taken);
    // Snapshot of the full array: a take that finds no free record must return 0 without writing.
    const auto full = kit::bytes(elements(), 3 * EL_SIZE);
    EXPECT_EQ(call(0x6A1D4, {kPool}), 0u);
    EXPECT_EQ(kit::bytes(elements(), 3 * EL_SIZE), full);
    // Opens a hole between two records in use. The next take has to return this middle record,
    // which shows that the search restarts from index 0.
    call(0x69FF8, {0, element(1)});
    EXPECT_EQ(call(0x6A1D4, {kPool}), element(1));
    // Any non-zero flag counts as in use.
    psp_write8(element(1), 0x80);
    EXPECT_EQ(call(0x6A1D4, {kPool}), 0u);

    // This junk covers the flag as well, so group 1 counts as in use until its halfword is cleared
    // below; the other bytes must then be wiped by the take.
    kit::fill(group(1), EG_SIZE, 0x77);
    EXPECT_EQ(call(0x6A260, {kPool}), group(0));
    psp_write16(group(1), 0);
    EXPECT_EQ(call(0x6A260, {kPool}), group(1));
    std::vector<uint8_t> gtaken(EG_SIZE, 0);
    gtaken[0] = 1;
    EXPECT_EQ(kit::bytes(group(1), EG_SIZE), gtaken);
    EXPECT_EQ(call(0x6A260, {kPool}), 0u);
    // A flag in the high byte of the group's halfword is in use too.
    psp_write16(group(0), 0x100);
    // 0x100 is stored as bytes 00 01, so a test of the first byte alone would hand out group 0
    // again. The group flag is a halfword, unlike the element's single byte.
    EXPECT_EQ(call(0x6A260, {kPool}), 0u);
}

TEST_F(Pool, TakesWithoutArraysOrCount) {
    call(0x69C74, {kPool});
    call(0x6A1CC, {kPool, 300});
    EXPECT_EQ(call(0x6A1D4, {kPool}), 0u) << "counted but not allocated";
    make(2, 2);
    // The count is compared as signed: 0xFFFFFFFF is -1, so the search ends before its first
    // record. Read as unsigned, it would hand out element 0, which is free.
    psp_write32(kPool + EP_ELEMENT_COUNT, 0xFFFFFFFF);
    psp_write32(kPool + EP_GROUP_COUNT, 0);
    EXPECT_EQ(call(0x6A1D4, {kPool}), 0u);
    EXPECT_EQ(call(0x6A260, {kPool}), 0u);
}

TEST_F(Pool, UpdateWalksCallInUseRecordsWithCallbacks) {
    make(4, 3);
    constexpr uint32_t kCb = 0x000A0000, kGroupCb = 0x000A0100;
    std::vector<uint32_t> seen;
    kit::fake(kCb, 0, [&] {
        seen.push_back(psp_cpu.gpr[PSP_A0]);
        // The walk passes the record in a0 and leaves the callback's own address in a1.
        EXPECT_EQ(psp_cpu.gpr[PSP_A1], kCb);
        // The first callback takes a record: a higher index is updated in
        // the same walk.
        if (seen.size() == 1) {
            // The nested guest call can change ra, which the walk's callback still needs for its
            // return, so it is saved here and restored afterwards.
            const uint32_t ra = psp_cpu.gpr[PSP_RA];
            // Elements 0 and 1 are in use, so this take returns element 2. It clears the record,
            // including the callback planted there, which is why the next line writes EL_UPDATE
            // again.
            const uint32_t e = kit::call(0x6A1D4, {kPool});
            psp_write32(e + EL_UPDATE, kCb);
            psp_cpu.gpr[PSP_RA] = ra;
        }
    });
    kit::fake(kGroupCb, 0, [&] { seen.push_back(psp_cpu.gpr[PSP_A0]); });
    // 0: in use, no callback; 1: in use with one; 2: free with one.
    psp_write8(element(0), 1);
    psp_write8(element(1), 1);
    psp_write32(element(1) + EL_UPDATE, kCb);
    psp_write32(element(2) + EL_UPDATE, kCb);
    psp_write16(group(2), 1);
    psp_write32(group(2) + EG_UPDATE, kGroupCb);
    psp_write32(group(0) + EG_UPDATE, kGroupCb);
    call(0x69E9C, {kPool});
    // Element 0 is in use but has no callback, and group 0 has a callback but is free, so both are
    // skipped. Element 1 runs first and takes element 2, which the walk then reaches. Groups
    // follow after the elements.
    EXPECT_EQ(seen, (std::vector<uint32_t>{element(1), element(2), group(2)}));
}

TEST_F(Pool, WalksStopAtTheCountReadBeforeEachRecord) {
    make(3, 0);
    constexpr uint32_t kCb = 0x000A0300;
    std::vector<uint32_t> seen;
    // The first callback lowers the count to 2: record 2 is neither updated
    // nor released, though it is in use.
    kit::fake(kCb, 0, [&] {
        seen.push_back(psp_cpu.gpr[PSP_A0]);
        // Written while record 0 is being handled. Index 1 still passes the test 1 < 2, and index
        // 2 then ends the walk.
        psp_write32(kPool + EP_ELEMENT_COUNT, 2);
    });
    for (uint32_t i = 0; i < 3; ++i) {
        psp_write8(element(i), 1);
        psp_write32(element(i) + EL_UPDATE, kCb);
        psp_write32(element(i) + EL_OBJECT, object(i, 4));
    }
    call(0x69E9C, {kPool});
    EXPECT_EQ(seen, (std::vector<uint32_t>{element(0), element(1)}));
    // The release walk reads the same lowered count, so records 0 and 1 are released and record 2
    // keeps its flag and its object.
    call(0x6A054, {kPool});
    EXPECT_EQ(psp_read8(element(1)), 0u);
    EXPECT_EQ(psp_read8(element(2)), 1u);
    EXPECT_EQ(unlinks().size(), 2u);
}

TEST_F(Pool, WalkEntriesGoOnFromTheNextRecord) {
    // Entered after a callback or a release with the walk's frame in place:
    // s0 = pool, s1 = the index, s2 = the record just handled.
    make(3, 2);
    constexpr uint32_t kCb = 0x000A0400;
    std::vector<uint32_t> seen;
    kit::fake(kCb, 0, [&] { seen.push_back(psp_cpu.gpr[PSP_A0]); });
    for (uint32_t i = 0; i < 3; ++i) {
        psp_write8(element(i), 1);
        psp_write32(element(i) + EL_UPDATE, kCb);
    }
    psp_write16(group(1), 1);
    psp_write32(group(1) + EG_UPDATE, kCb);
    // One resume point: the guest address to enter, the index and address of the record already
    // handled, and what the rest of the walk should update or release.
    struct Row {
        uint32_t entry, index, record;
        std::vector<uint32_t> seen;
        std::vector<uint32_t> released;
    };
    // The handled record must not be visited twice: index 0 at 0x69DF0 goes on with elements 1 and
    // 2, and index 1 at 0x69DF4 with element 2. The release row stands last because it frees
    // element 2, which the update rows need in use.
    const Row rows[] = {
        {0x69DF0, 0, element(0), {element(1), element(2)}, {}},
        {0x69DF4, 1, element(1), {element(2)}, {}},
        {0x69E70, 0, group(0), {group(1)}, {}},
        {0x6A09C, 1, element(1), {}, {2}},
    };
    for (const Row& row : rows) {
        seen.clear();
        uint32_t* r = psp_cpu.gpr;
        const uint32_t sp = r[PSP_SP];
        // Builds by hand the 16-byte frame that the walk's own entry would have pushed: the saved
        // s0, s1 and s2 at +0, +4 and +8, and ra at +12. Without it the exit would load garbage.
        r[PSP_SP] = sp - 16;
        for (uint32_t i = 0; i < 3; ++i) psp_write32(sp - 16 + 4 * i, 0x5A000000u + i);
        psp_write32(sp - 16 + 12, 0);
        r[PSP_S0] = kPool;
        r[PSP_S1] = row.index;
        r[PSP_S2] = row.record;
        r[PSP_RA] = 0;
        psp_call_from_host(row.entry);
        EXPECT_EQ(seen, row.seen) << std::hex << row.entry;
        for (uint32_t i : row.released) {
            EXPECT_EQ(psp_read8(element(i)), 0u);
        }
        // The resumed code must pop the frame and reload the saved registers; s2 gets the marker
        // stored at +8, which tells it from its neighbours.
        EXPECT_EQ(r[PSP_SP], sp);
        EXPECT_EQ(r[PSP_S2], 0x5A000002u);
    }
    EXPECT_EQ(psp_read8(element(1)), 1u) << "the release walk began after record 1";
}

TEST_F(Pool, ReleasesUnlinkFromTheOwnerLayer) {
    make(3, 2);
    // The layers span the planted table: 39 is its last entry and 0 its first.
    const uint32_t a = object(1, 39), b = object(2, 12), c = object(3, 0);
    psp_write8(element(0), 1);
    psp_write32(element(0) + EL_OBJECT, a);
    psp_write32(element(0) + EL_UPDATE, 0x1234);
    // The owner's bytes, and the three beside the in-use flag, stay.
    const kit::Untouched u(element(0), EL_SIZE, {{EL_IN_USE, 1}, {EL_OBJECT, 4}, {EL_UPDATE, 4}});
    call(0x69FF8, {0, element(0)});
    EXPECT_EQ(unlinks(), (std::vector<std::pair<uint32_t, uint32_t>>{{kBundle + 39, a}}));
    EXPECT_EQ(psp_read8(element(0)), 0u);
    EXPECT_EQ(psp_read32(element(0) + EL_OBJECT), 0u);
    EXPECT_EQ(psp_read32(element(0) + EL_UPDATE), 0u);
    EXPECT_TRUE(u.only({{EL_IN_USE, 1}, {EL_OBJECT, 4}, {EL_UPDATE, 4}}));
    g_log.clear();
    call(0x69FF8, {0, element(0)});
    // The first release zeroed the object pointer, so there is nothing left to unlink.
    EXPECT_TRUE(unlinks().empty()) << "a second release only stores zeros";

    // A group without a main object and with parts 3 and 7.
    psp_write16(group(1), 1);
    // Parts are 4-byte pointers, so +12 is part 3 and +28 is part 7. The zero entries around them
    // are skipped and do not end the list.
    psp_write32(group(1) + EG_PARTS + 12, b);
    psp_write32(group(1) + EG_PARTS + 28, c);
    g_log.clear();
    call(0x69EC8, {0, group(1)});
    EXPECT_EQ(unlinks(), (std::vector<std::pair<uint32_t, uint32_t>>{{kBundle + 12, b}, {kBundle + 0, c}}));
    // A group release clears the whole record, whereas an element release touches just the flag,
    // the object and the callback.
    EXPECT_EQ(kit::bytes(group(1), 68u), std::vector<uint8_t>(68u, 0));
    // Main object first, then the parts in order.
    psp_write32(group(0) + EG_OBJECT, c);
    // Group 0 was not marked in use, yet its objects are unlinked below: a release by address does
    // not look at the flag.
    psp_write32(group(0) + EG_PARTS, a);
    g_log.clear();
    call(0x69EC8, {0, group(0)});
    EXPECT_EQ(unlinks(), (std::vector<std::pair<uint32_t, uint32_t>>{{kBundle + 0, c}, {kBundle + 39, a}}));
}

TEST_F(Pool, ReleaseAllAndTheReleaseAction) {
    make(3, 2);
    const uint32_t a = object(1, 5), b = object(2, 6);
    psp_write8(element(1), 1);
    psp_write32(element(1) + EL_OBJECT, a);
    // Shares object a with element 1, so releasing this free record by mistake would show as a
    // second unlink of a.
    psp_write32(element(2) + EL_OBJECT, a); // free: not released
    psp_write16(group(0), 1);
    psp_write32(group(0) + EG_OBJECT, b);
    // Kept now because the release action zeroes the header, after which the array addresses can
    // no longer be read from it.
    const uint32_t e = elements(), g = groups();
    g_log.clear();
    call(0x6A0C8, {kPool});
    // Groups go before elements, both for the unlinks here and for the two frees below. Unlinking
    // has to precede the frees because the object pointers live in the arrays.
    EXPECT_EQ(unlinks(), (std::vector<std::pair<uint32_t, uint32_t>>{{kBundle + 6, b}, {kBundle + 5, a}}));
    const auto frees = calls_to(sys::HEAP_DELETE);
    ASSERT_EQ(frees.size(), 2u);
    EXPECT_EQ(frees[0].args[1], g);
    EXPECT_EQ(frees[1].args[1], e);
    EXPECT_EQ(kit::bytes(kPool, 16), std::vector<uint8_t>(16, 0));
    EXPECT_TRUE(g_blocks.empty());
    // Without new counts an allocation allocates nothing.
    g_log.clear();
    // The counts were cleared with the rest of the header, so a pool must be given new counts
    // before it can be allocated again.
    call(0x69C94, {kPool});
    EXPECT_TRUE(calls_to(sys::HEAP_ALLOC).empty());
    // Release-all keeps the arrays.
    make(2, 1);
    psp_write8(element(0), 1);
    call(0x6A054, {kPool});
    call(0x69F80, {kPool});
    EXPECT_EQ(psp_read8(element(0)), 0u);
    EXPECT_NE(elements(), 0u);
    EXPECT_EQ(call(0x6A1D4, {kPool}), element(0));
}

TEST_F(Pool, DestructorFreesOnlyTheObject) {
    for (uint32_t flags : {0u, 1u, 2u, 3u}) {
        g_log.clear();
        // Registers the header itself as a heap block so that it can be deleted, and does so again
        // for each flag value because a delete uses the block up.
        g_blocks[kPool] = {16, SC_PLAY_ARENA};
        call(0x69C44, {kPool, flags});
        // Bit 0 alone decides: flags 1 and 3 free the object, 0 and 2 do not.
        EXPECT_EQ(calls_to(sys::HEAP_DELETE).size(), (flags & 1) ? 1u : 0u) << flags;
    }
    g_log.clear();
    // A null pool returns before anything is called, even with the free bit set.
    call(0x69C44, {0, 3});
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(call(0x69C3C, {kPool}), kPool);
}

TEST_F(Pool, EventsGoThroughTheModuleTable) {
    // Codes 0-7 as the module's table names them; 8 and above do nothing.
    const uint32_t cases[8] = {0x6A168, 0x6A174, 0x6A188, 0x6A188, 0x6A188, 0x6A188, 0x6A188, 0x6A19C};
    // Plants the jump table in guest memory, which the event switch indexes by code. Codes 2 to 6
    // share one target, so testing code 4 exercises that target for the group.
    for (uint32_t i = 0; i < 8; ++i) psp_write32(SC_POOL_EVENTS + 4 * i, cases[i]);
    call(0x69C74, {kPool});
    call(0x6A1CC, {kPool, 2});
    call(0x6A1B0, {kPool, 0});
    EXPECT_EQ(elements(), 0u);
    // The allocation uses the count of 2 stored before event 0, so that event must leave the count
    // in place.
    call(0x6A1B0, {kPool, 1});
    ASSERT_NE(elements(), 0u);
    constexpr uint32_t kCb = 0x000A0200;
    int updates = 0;
    kit::fake(kCb, 0, [&] { ++updates; });
    psp_write8(element(0), 1);
    psp_write32(element(0) + EL_UPDATE, kCb);
    call(0x6A1B0, {kPool, 4});
    EXPECT_EQ(updates, 1);
    // 8 is the first code past the table. 0xFFFFFFFF would pass a signed test against 8 as -1 and
    // index before the table, so the comparison has to be unsigned.
    for (uint32_t code : {8u, 0xFFFFFFFFu}) {
        g_log.clear();
        call(0x6A1B0, {kPool, code});
        EXPECT_TRUE(g_log.empty());
        EXPECT_EQ(updates, 1);
    }
    call(0x6A1B0, {kPool, 7});
    EXPECT_EQ(kit::bytes(kPool, 16), std::vector<uint8_t>(16, 0));
    EXPECT_TRUE(g_blocks.empty());
}

TEST_F(Pool, TheSortedListIsEmptiedBeforeEachUpdateOfThePlayPool) {
    constexpr uint32_t kTiming = 0x08860000;
    psp_write32(play_context::globals::PLAY_SUBOBJECT_TABLE, kPool);
    // Entry 5 of the table, at byte 20, is the record that holds the list head; entry 0 is the
    // play's own pool.
    psp_write32(play_context::globals::PLAY_SUBOBJECT_TABLE + 20, kTiming);
    make(3, 0);
    // Two elements with the insert callback, keys 5 and 2.
    for (uint32_t i = 0; i < 2; ++i) {
        psp_write8(element(i), 1);
        psp_write32(element(i) + EL_UPDATE, 0x6B2F4);
        psp_write32(element(i) + EL_KEY, i == 0 ? 5 : 2);
    }
    // The insert callbacks run again in each walk. If the list were not emptied first, elements
    // still linked from the previous walk would be inserted a second time and could form a cycle.
    // Key 2 sorts before key 5, so element 1 leads.
    for (int walk = 0; walk < 3; ++walk) {
        call(0x69E9C, {kPool});
        EXPECT_EQ(psp_read32(kTiming + TS_LIST), element(1)) << walk;
        EXPECT_EQ(psp_read32(element(1) + EL_NEXT), element(0));
        EXPECT_EQ(psp_read32(element(0) + EL_NEXT), 0u) << "no cycle after walk " << walk;
    }
    // A released element is gone from the list after the next update.
    call(0x69FF8, {0, element(1)});
    // Element 0 now inserts itself alone into an emptied list, so its link must return to 0 as
    // well.
    call(0x69E9C, {kPool});
    EXPECT_EQ(psp_read32(kTiming + TS_LIST), element(0));
    EXPECT_EQ(psp_read32(element(0) + EL_NEXT), 0u);
    // Another pool's update leaves the play's list alone.
    constexpr uint32_t kOther = 0x08870000;
    // With zero counts this walk has no records to call, so any change to the play's list head
    // could come just from the emptying step.
    kit::fill(kOther, 16, 0);
    call(0x69E9C, {kOther});
    EXPECT_EQ(psp_read32(kTiming + TS_LIST), element(0));
}

} // namespace
