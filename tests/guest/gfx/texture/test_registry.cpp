// The texture registry: ids, sharing of one file request among handles of
// one name, release by id and all, the any-pending query with the load
// steps it runs, the registry's own arena, and the refused allocations.
#include "tex_kit.h"
#include "guest/system/exports.h"

using namespace tex_kit;

namespace {

constexpr uint32_t kReg = TEX_REGISTRY;
constexpr uint32_t kNames = kData;

struct Registry : ::testing::Test {
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(tex_kit::setup());
        // The texture object's class: slot 1 is the deleting destructor.
        kit::plant32(TO_CLASS, {0, 0, 0, 0xA58C});
        // Marker bytes go in first, so that the zeros checked later can only come from the
        // constructor and init, not from blank memory.
        kit::fill(kReg, 48, kMarker);
        kit::call(0xAE1C, {kReg});
        // Init follows the constructor; the arena id 0xFFFF means that the registry has no arena
        // of its own.
        kit::call(0xAE8C, {kReg, 0xFFFF, 0});
    }
    uint32_t request(const std::string& name, uint32_t word = 0) {
        // Each request gets its own 64-byte slot, the third at kNames + 128, so a name must fit 63
        // characters and its terminator. A repeated name gets a new slot too, so sharing cannot
        // rest on equal addresses.
        const uint32_t a = kNames + 64 * (uint32_t)names_.size();
        names_.push_back(name);
        kit::plant_str(a, name);
        return kit::call(0xB094, {kReg, a, 0x33, word});
    }
    uint32_t object(uint32_t id) { return kit::call(0xB384, {kReg, id}); }
    uint32_t record(const std::string& name) {
        // Walks the list by the next pointer in each record's first word; 0 means that no record
        // has this name's hash.
        for (uint32_t n = u32(kReg + REG_RECORDS); n; n = u32(n))
            if (u32(n + TR_HASH) == name_hash(name)) return n;
        return 0;
    }
    uint32_t handles() { return u32(kReg + REG_HANDLES + 12); }
    // Not a plain query: each call also runs the load steps, so one more call in a test can move
    // its files on by a step.
    uint32_t pending() { return kit::call(0xB2F0, {kReg}); }
    std::vector<std::string> names_;
};

TEST_F(Registry, ConstructionAndInit) {
    EXPECT_EQ(u32(kReg + REG_VTABLE), 0x000F6BE8u);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(u32(kReg + 4 * i), 0u);
    EXPECT_EQ(psp_read16(kReg + REG_ARENA), 0xFFFFu);
    EXPECT_EQ(u32(kReg + REG_INITED), 1u);
    EXPECT_EQ(u32(kReg + REG_LAST_ID), 0u);
    EXPECT_TRUE(calls_of(sys::HEAP_CREATE_POOL_ARENA).empty());
    EXPECT_EQ(pending(), 0u);
    kit::call(0xAFF8, {kReg}); // release all of nothing
    EXPECT_TRUE(st().heap.freed.empty());
}

TEST_F(Registry, IdsCountUpAndSkipZero) {
    file("a.pd", image_file(3, 2, 2, 0, 16));
    EXPECT_EQ(request("a.pd", 0x99), 1u);
    EXPECT_EQ(request("b.pd"), 2u);
    // One more than 0xFFFFFFFF wraps to 0, which is skipped, so c.pd gets id 1. The handle of a.pd
    // still has that id too, and the checks below read it as the head of the list.
    psp_write32(kReg + REG_LAST_ID, 0xFFFFFFFFu);
    EXPECT_EQ(request("c.pd"), 1u);
    EXPECT_EQ(u32(kReg + REG_LAST_ID), 1u);
    const uint32_t h = u32(kReg + REG_HANDLES);
    EXPECT_EQ(u32(h + TH_ID), 1u);
    EXPECT_EQ(u32(h + TH_HASH), name_hash("a.pd"));
    EXPECT_EQ(u32(h + TH_WORD), 0x99u);
    EXPECT_EQ(u32(h + TH_OBJECT), object(1));
    EXPECT_EQ(u32(h + TH_REQUESTED), 1u);
    EXPECT_EQ(u32(object(1) + TO_STATE), 0u);
    EXPECT_EQ(u32(object(1) + TO_VTABLE), 0x000F6BD8u);
    EXPECT_EQ(object(77), 0u);
    // Every handle and object came from the heap, no arena entered.
    EXPECT_TRUE(st().heap.arena_ops.empty());
}

// Requests and releases by name, with the share counts and opens they leave.
TEST_F(Registry, HandlesOfOneNameShareItsFileRecord) {
    file("a.pd", image_file(3, 2, 2, 0, 16), 3);
    // A.PD counts as the same name, so a1 and a2 share one record and one open of the file.
    const uint32_t a1 = request("a.pd"), a2 = request("A.PD"), b = request("b.pd");
    const uint32_t key = name_hash("a.pd");
    EXPECT_EQ(st().files[key].opens, 1u);
    ASSERT_NE(record("a.pd"), 0u);
    EXPECT_EQ(u32(record("a.pd") + TR_SHARES), 2u);
    EXPECT_EQ(u32(record("a.pd") + TR_KEY), key);
    EXPECT_EQ(kit::bytes(record("a.pd") + 12, 20), std::vector<uint8_t>(20, 0));
    // The second handle waits in state 3 on the first one's request instead of opening the file.
    EXPECT_EQ(u32(object(a2) + TO_STATE), 3u);
    EXPECT_EQ(u32(object(a2) + TO_KEY), key);
    EXPECT_EQ(u32(record("b.pd") + TR_SHARES), 1u);

    const uint32_t o1 = object(a1);
    kit::call(0xB35C, {kReg, a1});
    EXPECT_EQ(object(a1), 0u);
    EXPECT_EQ(u32(record("a.pd") + TR_SHARES), 1u);
    EXPECT_EQ(u32(o1 + TO_STATE), 5u); // reset, its block freed
    EXPECT_EQ(st().heap.live.count(o1), 0u);
    kit::call(0xB35C, {kReg, a2});
    // The last share is gone and the record with it, which is why the next request has to open the
    // file anew.
    EXPECT_EQ(record("a.pd"), 0u);
    EXPECT_EQ(handles(), 1u);
    // A later request opens the file again.
    request("a.pd");
    EXPECT_EQ(st().files[key].opens, 2u);
    kit::call(0xB35C, {kReg, b});
    kit::call(0xAFF8, {kReg});
    EXPECT_EQ(handles(), 0u);
    EXPECT_EQ(u32(kReg + REG_RECORDS), 0u);
    EXPECT_TRUE(st().heap.live.empty());
}

TEST_F(Registry, LastUserReleasesTheObjectsBuffers) {
    file("a.pd", image_file(0, 8, 8, 512, 64));
    const uint32_t id = request("a.pd");
    ASSERT_EQ(pending(), 0u); // one load step made it ready
    const uint32_t o = object(id);
    const uint32_t clut = u32(o + TO_CLUT), px = u32(o + TO_PIXELS);
    kit::call(0xB35C, {kReg, id});
    // Five blocks: the handle, the object and the record of the request, plus the pixels and the
    // palette of the load.
    EXPECT_EQ(st().heap.freed.size(), 5u);
    for (uint32_t b : {px, clut, o}) EXPECT_EQ(st().heap.live.count(b), 0u);
    EXPECT_TRUE(st().heap.live.empty());
}

TEST_F(Registry, AnyPendingRunsTheLoadStepsFrameByFrame) {
    file("a.pd", image_file(3, 2, 2, 0, 16), 2);
    file("b.pd", image_file(2, 2, 2, 0, 8), 0, 5);
    const uint32_t a = request("a.pd");
    EXPECT_EQ(pending(), 1u); // poll 2: still reading
    EXPECT_EQ(u32(object(a) + TO_STATE), 0u);
    EXPECT_EQ(pending(), 0u);
    EXPECT_EQ(u32(object(a) + TO_STATE), 2u);
    const uint32_t b = request("b.pd");
    // Status 5 puts b.pd in state 1, which still counts as pending on the next call too; the
    // answer turns to 0 here once the handle is released.
    EXPECT_EQ(pending(), 1u);
    EXPECT_EQ(u32(object(b) + TO_STATE), 1u);
    EXPECT_EQ(pending(), 1u);
    kit::call(0xB35C, {kReg, b});
    EXPECT_EQ(pending(), 0u);
}

TEST_F(Registry, AWaitingHandleEndsGoneOnceTheSharedRequestCloses) {
    file("a.pd", image_file(3, 2, 2, 0, 16), 2);
    const uint32_t a1 = request("a.pd"), a2 = request("a.pd");
    EXPECT_EQ(pending(), 1u);
    EXPECT_EQ(u32(object(a2) + TO_STATE), 3u);
    EXPECT_EQ(pending(), 1u); // the first is ready and closed its request
    EXPECT_EQ(u32(object(a1) + TO_STATE), 2u);
    EXPECT_EQ(u32(object(a2) + TO_STATE), 4u);
    // State 4 counts as pending as well, although the first handle is ready.
    EXPECT_EQ(pending(), 1u);
}

TEST_F(Registry, OwnArenaIsEnteredAroundEachRequest) {
    kit::call(0xAE8C, {kReg, 0x20, 0x4000});
    ASSERT_EQ(calls_of(sys::HEAP_CREATE_POOL_ARENA).size(), 1u);
    const kit::FakeCall& pool = calls_of(sys::HEAP_CREATE_POOL_ARENA)[0];
    EXPECT_EQ(pool.args[0], sys::globals::HEAP);
    EXPECT_EQ(pool.args[1], 0x20u);
    EXPECT_EQ(pool.args[2], 0x4000u);
    EXPECT_EQ(pool.args[3], 0xFFFFu);
    request("a.pd");
    // The first pair enters arena 0x20 and the one with 0xFFFFFFFF leaves it.
    EXPECT_EQ(st().heap.arena_ops, (std::vector<std::pair<uint32_t, uint32_t>>{{0x20, 0}, {0xFFFFFFFFu, 0}}));
}

TEST_F(Registry, DestructorReleasesNothing) {
    request("a.pd");
    const size_t live = st().heap.live.size();
    psp_write32(kReg + REG_VTABLE, 0);
    kit::call(0xAE50, {kReg, 2});
    EXPECT_EQ(u32(kReg + REG_VTABLE), 0x000F6BE8u);
    EXPECT_EQ(st().heap.live.size(), live);
    // Handles outlive the destructor, so an owner that wants them gone has to release all first.
    EXPECT_EQ(handles(), 1u);
    kit::call(0xAE50, {0, 3});
    EXPECT_TRUE(st().heap.freed.empty());
}

// Allocation n of a request (0 handle, 1 object, 2 record) answers 0.
struct FailCase {
    int fail;
    uint32_t id;
    uint32_t handles;
    bool record;
};

class RegistryRefusals : public Registry, public ::testing::WithParamInterface<FailCase> {};

TEST_P(RegistryRefusals, RequestSkipsTheStepAndKeepsItsInvariants) {
    const FailCase& c = GetParam();
    // With an arena of its own, the registry must leave it on the refused paths too; the two arena
    // operations checked below show that.
    kit::call(0xAE8C, {kReg, 0x20, 0x4000});
    file("a.pd", image_file(3, 2, 2, 0, 16));
    st().heap.fail_heap = c.fail;
    const kit::Preserved regs = kit::preserved();
    EXPECT_EQ(request("a.pd"), c.id);
    EXPECT_TRUE(regs == kit::preserved());
    EXPECT_EQ(handles(), c.handles);
    EXPECT_EQ(record("a.pd") != 0, c.record);
    // A refused handle or object uses up no id; without a record the request still counts and gets
    // id 1.
    EXPECT_EQ(u32(kReg + REG_LAST_ID), c.id);
    EXPECT_EQ(st().heap.arena_ops.size(), 2u); // the arena is left again
    EXPECT_EQ(tex_refusals(c.fail == 2 ? TEX_REFUSE_RECORD : TEX_REFUSE_HANDLE), 1u);
    // The next request works and, without a record, opens the file again.
    const uint32_t next = request("a.pd");
    EXPECT_EQ(next, c.id + 1);
    // When only the record was refused, the first request had already opened the file, so this is
    // open 2; in the other cases it never got that far and this is open 1.
    EXPECT_EQ(st().files[name_hash("a.pd")].opens, c.id ? 2u : 1u);
    // State 0 and not 3: with no record to share, the handle has its own request.
    EXPECT_EQ(u32(object(next) + TO_STATE), 0u);
    kit::call(0xAFF8, {kReg});
    EXPECT_EQ(handles(), 0u);
    EXPECT_TRUE(st().heap.live.empty());
}

INSTANTIATE_TEST_SUITE_P(Allocations, RegistryRefusals,
                         ::testing::Values(FailCase{0, 0, 0, false}, FailCase{1, 0, 0, false},
                                           FailCase{2, 1, 1, false}));

TEST_F(Registry, ReleaseOfAnUnknownIdChangesNothing) {
    request("a.pd");
    const size_t live = st().heap.live.size();
    kit::call(0xB35C, {kReg, 42});
    EXPECT_EQ(st().heap.live.size(), live);
    EXPECT_EQ(handles(), 1u);
    EXPECT_EQ(tex_refusals(TEX_REFUSE_HANDLE), 1u);
}

} // namespace
