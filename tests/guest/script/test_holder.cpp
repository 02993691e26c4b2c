// The script holder: construction and set-up, starts into the four slots,
// the request queue (the last request wins), the update's frame cycles,
// destruction of ended runners and the queued start, the queries, and the
// refusals that keep it inside its slots and its 64-byte name.
#include "script_kit.h"
#include "guest/system/exports.h"

namespace {

using namespace sk;

constexpr uint32_t kWaitCmd = 0x30320; // command 17 faked: waits, or runs `on_wait`
constexpr uint32_t kNames = 0x08600000;

class Holder : public ::testing::Test {
protected:
    std::function<uint32_t()> on_wait;
    void SetUp() override {
        sk::setup();
        on_wait = nullptr;
        answer(kWaitCmd, [this](const Call&) { return on_wait ? on_wait() : kWait; });
        kit::fill(kHolder, 92, 0);
        call(0x476A0, {kHolder});
        call(0x4770C, {kHolder, 0x500, 0x46000});
        // "wait" waits for ever, "end" ends in its first frame.
        Asm w;
        w.entry(w.here());
        w.insn(22, 8, 0, 0);
        Asm e;
        e.entry(e.here());
        e.cmd(4, {});
        for (const char* n : {"wait", "wait2", "wait3", "wait4", "wait5"}) g_files[kit::name_hash(n)] = w.b;
        g_files[kit::name_hash("end")] = e.b;
        g_log.clear();
    }
    uint32_t name(const std::string& s) {
        static uint32_t next = 0;
        const uint32_t at = kNames + 0x100 * (next++ % 64);
        kit::plant_str(at, s);
        return at;
    }
    uint32_t start(const std::string& s) { return call(0x47880, {kHolder, name(s)}); }
    uint32_t request(const std::string& s) { return call(0x479C8, {kHolder, name(s)}); }
    void update() { call(0x47AC0, {kHolder}); }
    uint32_t slot(uint32_t i) { return rd(kHolder + SH_SLOTS + 4 * i); }
    std::string slot_name(uint32_t i) {
        for (const char* n : {"wait", "wait2", "wait3", "wait4", "wait5", "end"})
            if (slot(i) && rd(slot(i) + SR_KEY) == kit::name_hash(n)) return n;
        return slot(i) ? "?" : "";
    }
    uint32_t running(const std::string& s) { return call(0x4797C, {kHolder, kit::name_hash(s)}); }
};

TEST_F(Holder, ConstructionAndSetUp) {
    kit::fill(kHolder, 92, 0xCC);
    call(0x476A0, {kHolder});
    EXPECT_EQ(psp_read16(kHolder), 0xFFFFu);
    EXPECT_EQ(kit::bytes(kHolder + 4, 16), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(kit::bytes(kHolder + 20, 72), std::vector<uint8_t>(72, 0xCC));
    g_log.clear();
    call(0x4770C, {kHolder, 0x1FFFF, 0x1000}); // id 0xFFFF: no arena, +0 kept
    EXPECT_TRUE(calls_to(sys::HEAP_CREATE_POOL_ARENA).empty());
    EXPECT_EQ(kit::bytes(kHolder + 4, 88), std::vector<uint8_t>(88, 0));
    psp_write16(kHolder, 0x1234);
    call(0x4770C, {kHolder, 0xFFFF, 0x1000});
    EXPECT_EQ(psp_read16(kHolder), 0x1234u);
    call(0x4770C, {kHolder, 0x10500, 0x46000});
    EXPECT_EQ(psp_read16(kHolder), 0x500u);
    const auto made = calls_to(sys::HEAP_CREATE_POOL_ARENA);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].args[0], sys::globals::HEAP);
    EXPECT_EQ(made[0].args[1], 0x500u);
    EXPECT_EQ(made[0].args[2], 0x46000u);
}

TEST_F(Holder, StartFillsTheFirstEmptySlotAndRunsNothing) {
    EXPECT_EQ(start("wait"), 0u);
    const uint32_t R = slot(0);
    ASSERT_NE(R, 0u);
    const auto alloc = calls_to(sys::HEAP_ALLOC);
    ASSERT_EQ(alloc.size(), 1u);
    EXPECT_EQ(alloc[0].args[1], 324u);
    EXPECT_EQ(alloc[0].args[2], 0u);
    EXPECT_EQ(rd(R + SR_VTABLE), 0xF7008u);
    EXPECT_EQ(rd(R + SR_THREAD + ST_GLOBALS), data_progress::globals::SCRIPT_VAR_0);
    EXPECT_EQ(psp_read16(R + SR_ARENA), 0x500u);
    EXPECT_EQ(rd(R + SR_RUN), 1u);
    EXPECT_EQ(rd(R + SR_FLAGS), 1u | 2u);
    EXPECT_EQ(rd(R + SR_KEY), kit::name_hash("wait"));
    EXPECT_TRUE(calls_to(kWaitCmd).empty());
    EXPECT_EQ(running("wait"), 1u); // running while loading
    // Direct starts leave the queue alone.
    EXPECT_EQ(rd(kHolder + SH_HASH), 0u);
    EXPECT_EQ(start("wait2"), 1u);
    psp_write32(kHolder + SH_SLOTS, 0);
    EXPECT_EQ(start("wait3"), 0u); // the first empty one
}

TEST_F(Holder, AFifthStartOrAFailedRunnerCreatesNothing) {
    for (const char* n : {"wait", "wait2", "wait3", "wait4"}) start(n);
    psp_write32(kHolder + SH_PENDING, 0x1234);
    g_log.clear();
    EXPECT_EQ(start("wait5"), 4u);
    EXPECT_TRUE(calls_to(sys::HEAP_ALLOC).empty());
    EXPECT_EQ(rd(kHolder + SH_PENDING), 0x1234u);
    EXPECT_EQ(sc_refusals(SC_REFUSE_SLOTS), 1u);
    // A failed allocation leaves the free slot empty.
    SetUp();
    start("wait");
    g_alloc_ok = [](uint32_t size) { return size != 324; };
    g_log.clear();
    EXPECT_EQ(start("wait2"), 4u);
    EXPECT_EQ(slot(1), 0u);
    EXPECT_EQ(callees(), (std::vector<uint32_t>{sys::HEAP_ALLOC}));
    EXPECT_EQ(sc_refusals(SC_REFUSE_RUNNER_ALLOC), 1u);
    g_alloc_ok = nullptr;
    EXPECT_EQ(start("wait2"), 1u);
}

TEST_F(Holder, TheUpdateRunsEachSlotAndDestroysEndedRunnersAtOnce) {
    start("end");
    start("wait");
    const uint32_t ended = slot(0);
    update(); // both files arrive; "end" ends and is destroyed in this update
    EXPECT_EQ(slot(0), 0u);
    EXPECT_EQ(slot_name(1), "wait");
    EXPECT_EQ(calls_to(kWaitCmd).size(), 1u);
    // The destructor came through the class's second entry with flags 3.
    const auto frees = calls_to(sys::HEAP_DELETE);
    ASSERT_FALSE(frees.empty());
    EXPECT_EQ(frees.back().args[1], ended);
    EXPECT_EQ(rd(ended + SR_FLAGS) & 1u, 0u);
    EXPECT_EQ(running("end"), 0u);
    update();
    EXPECT_EQ(calls_to(kWaitCmd).size(), 2u);
}

TEST_F(Holder, RequestsQueueBehindTheRunningOneAndTheLastWins) {
    const uint32_t h = request("wait");
    EXPECT_EQ(h, kit::name_hash("wait"));
    EXPECT_EQ(rd(kHolder + SH_PENDING), 0u);
    EXPECT_EQ(slot_name(0), "wait");
    EXPECT_EQ(request("wait2"), h);
    EXPECT_EQ(request("end"), h); // replaces wait2
    EXPECT_EQ(rd(kHolder + SH_PENDING), 1u);
    EXPECT_EQ(kit::str(kHolder + SH_QUEUED), "end");
    EXPECT_EQ(slot(1), 0u);
    update();
    EXPECT_EQ(slot(1), 0u); // nothing was destroyed: the queue waits
    start("end");          // ends and is destroyed, but the requested one still runs
    update();
    EXPECT_EQ(slot(1), 0u);
    EXPECT_EQ(rd(kHolder + SH_PENDING), 1u);
    // The running one ends: the queued one starts at the end of that update.
    on_wait = [] { return kEnd; };
    update();
    EXPECT_EQ(slot_name(0), "end");
    EXPECT_EQ(rd(kHolder + SH_PENDING), 0u);
    EXPECT_EQ(rd(kHolder + SH_HASH), kit::name_hash("end"));
    EXPECT_EQ(kit::bytes(kHolder + SH_QUEUED, 64), std::vector<uint8_t>(64, 0));
    EXPECT_EQ(rd(slot(0) + SR_FLAGS), 1u | 2u); // first cycle next frame
    update();
    EXPECT_EQ(slot(0), 0u);
    // With nothing running a request starts at once and discards a waiting name.
    psp_write32(kHolder + SH_PENDING, 1);
    kit::plant_str(kHolder + SH_QUEUED, "wait3");
    EXPECT_EQ(request("wait2"), kit::name_hash("wait2"));
    EXPECT_EQ(rd(kHolder + SH_PENDING), 0u);
    EXPECT_EQ(kit::bytes(kHolder + SH_QUEUED, 64), std::vector<uint8_t>(64, 0));
}

TEST_F(Holder, ANameOfMoreThanSixtyThreeBytesIsNotQueued) {
    request("wait");
    const std::string ok(63, 'w'), bad(64, 'w');
    request(ok);
    EXPECT_EQ(kit::str(kHolder + SH_QUEUED, 100), ok);
    kit::fill(0x132928, 16, 0xEE); // the progress model behind the holder
    request(bad);
    EXPECT_EQ(sc_refusals(SC_REFUSE_LONG_NAME), 1u);
    EXPECT_EQ(kit::str(kHolder + SH_QUEUED, 100), ok);
    EXPECT_EQ(rd(kHolder + SH_PENDING), 1u);
    EXPECT_EQ(kit::bytes(0x132928, 16), std::vector<uint8_t>(16, 0xEE));
}

TEST_F(Holder, TheUpdateReadsNothingThroughASlotEmptiedInItsCycle) {
    request("wait");
    request("wait2"); // queued
    update();
    // Next frame the command stops its own slot; no runner ends by its run
    // state, so the queued name keeps waiting.
    on_wait = [] {
        psp_cpu.gpr[PSP_A0] = kHolder;
        psp_cpu.gpr[PSP_A1] = 0;
        psp_call_guest_addr(0x4777C, 0x30324);
        return kYield;
    };
    psp_write32(40, 0); // what a run state read through slot 0 would find
    update();
    EXPECT_EQ(slot(0), 0u);
    EXPECT_EQ(rd(kHolder + SH_PENDING), 1u);
    EXPECT_EQ(slot(1), 0u);
}

TEST_F(Holder, QueriesCountLoadingActiveAndLoadedRunners) {
    start("wait");
    start("wait2");
    const uint32_t R = slot(1);
    const std::pair<uint32_t, uint32_t> rows[] = {{0, 0}, {1, 1}, {2, 1}, {4, 1}, {8, 0}, {7, 1}};
    for (auto [flags, want] : rows) {
        psp_write32(R + SR_FLAGS, flags);
        psp_write32(slot(0) + SR_FLAGS, 0);
        EXPECT_EQ(running("wait2"), want) << flags;
        EXPECT_EQ(running("wait"), 0u);
        EXPECT_EQ(call(0x47BEC, {kHolder}), want) << flags;
    }
}

TEST_F(Holder, StopAllShutDownAndDestroy) {
    for (const char* n : {"wait", "wait2", "wait3"}) start(n);
    psp_write32(kHolder + SH_PENDING, 1);
    g_log.clear();
    call(0x47A78, {kHolder});
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(slot(i), 0u);
    EXPECT_EQ(rd(kHolder + SH_PENDING), 1u);
    EXPECT_TRUE(calls_to(sys::HEAP_DELETE_POOL_ARENA).empty());
    start("wait");
    call(0x477EC, {kHolder});
    EXPECT_EQ(slot(0), 0u);
    ASSERT_EQ(calls_to(sys::HEAP_DELETE_POOL_ARENA).size(), 1u);
    EXPECT_EQ(calls_to(sys::HEAP_DELETE_POOL_ARENA)[0].args[1], 0x500u);
    EXPECT_EQ(psp_read16(kHolder), 0x500u);
    g_log.clear();
    call(0x476DC, {kHolder, 2});
    call(0x476DC, {0, 3});
    EXPECT_TRUE(g_log.empty());
    call(0x476DC, {kHolder, 1});
    EXPECT_EQ(callees(), (std::vector<uint32_t>{sys::HEAP_DELETE}));
    // A slot index past the four is refused; slot 3 is stopped.
    start("wait");
    start("wait2");
    start("wait3");
    start("wait4");
    call(0x4777C, {kHolder, 4});
    EXPECT_EQ(sc_refusals(SC_REFUSE_SLOT_INDEX), 1u);
    EXPECT_EQ(rd(kHolder + SH_PENDING), 1u);
    call(0x4777C, {kHolder, 3});
    EXPECT_EQ(slot(3), 0u);
    EXPECT_NE(slot(2), 0u);
}

} // namespace
