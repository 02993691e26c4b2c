// Guest threads under the execution baton: lifecycle, parking, hand-over,
// preemption, host work, waits and pacing. Every test starts from a fresh
// runtime and thread manager; the test body is the boot thread.
#include "guest_kit.h"
#include "printed.h"

#include "fresh_runtime.h"
#include "runtime/hle.h"
#include "runtime/log.h"
#include "runtime/sysmem.h"
#include "runtime/threadman.h"
#include "runtime/threadman_internal.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

constexpr uint32_t kName = 0x08E00000;    // guest scratch for names
constexpr uint32_t kShared = 0x08E01000;  // words the test threads write
constexpr uint32_t kArgBlock = 0x08E02000;

constexpr uint32_t NID_DELAY = 0xCEADEB47;
constexpr uint32_t NID_EXIT = 0xAA73C935;
constexpr uint32_t NID_EXIT_DELETE = 0x809CE29B;
constexpr uint32_t NID_SET_FLAG = 0x1FB15A32;
constexpr uint32_t NID_WAIT_FLAG = 0x402FCF22;
constexpr uint32_t NID_WAIT_END = 0x278C0DF5;

using Clock = std::chrono::steady_clock;

void boot(const char* clock = nullptr) {
    if (clock) setenv("QUORVANTIL_CLOCK", clock, 1);
    kit::setup();
    psp_sysmem_init();
    psp_threadman_init();
    psp_threadman_register();
    psp_cpu.gpr[PSP_SP] = kit::kStackTop;
}

uint32_t create(const char* name, uint32_t entry, int32_t priority, uint32_t stack = 0x4000) {
    kit::plant_str(kName, name);
    kit::set_args({kName, entry, (uint32_t)priority, stack, 0});
    hle_CreateThread();
    return psp_cpu.gpr[PSP_V0];
}

uint32_t start(uint32_t uid, uint32_t len = 0, uint32_t ptr = 0) {
    kit::set_args({uid, len, ptr});
    hle_StartThread();
    return psp_cpu.gpr[PSP_V0];
}

// Calls a firmware function the way an import stub does.
uint32_t fw(uint32_t nid, std::initializer_list<uint32_t> args) {
    kit::set_args(args);
    psp_hle_call(nid);
    return psp_cpu.gpr[PSP_V0];
}

// The boot thread gives guest threads their turn until cond holds.
bool run_until(const std::function<bool()>& cond, int seconds = 10) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (!cond()) {
        if (Clock::now() > until) return false;
        psp_threadman_yield();
    }
    return true;
}

uint32_t shared(int i) { return psp_read32(kShared + 4 * i); }

// ---- entries of the test threads (guest functions) ---------------------------

// Records its start registers, keeps s0 across a delay, returns 0x1234.
void psp_func_00070000() {
    psp_write32(kShared + 0, psp_cpu.gpr[PSP_A0]);
    psp_write32(kShared + 4, psp_cpu.gpr[PSP_A1]);
    psp_write32(kShared + 8, psp_cpu.gpr[PSP_SP]);
    psp_write32(kShared + 12, psp_cpu.gpr[PSP_GP]);
    psp_cpu.gpr[PSP_S0] = 0xABCD0000 | psp_threadman_current_uid();
    psp_cpu.fpr[20] = 2.5f;
    fw(NID_DELAY, {2000});
    psp_write32(kShared + 16, psp_cpu.gpr[PSP_S0]);
    psp_write32(kShared + 20, psp_f2u(psp_cpu.fpr[20]));
    psp_cpu.gpr[PSP_V0] = 0x1234;
    psp_return();
}

// Exits early from inside a nested guest call.
void psp_func_00071000() {
    fw(NID_EXIT, {0x77});
    psp_write32(kShared + 24, 1); // never reached
    psp_return();
}
void psp_func_00071100() {
    psp_cpu.gpr[PSP_RA] = 0x00071104;
    psp_call_guest_fn(psp_func_00071000, 0x00071104);
    if (psp_cpu.unwind) return;
    psp_write32(kShared + 28, 1); // never reached either
    psp_return();
}

void psp_func_00072000() { // exit-and-delete
    fw(NID_EXIT_DELETE, {5});
    psp_return();
}

// Spins on a word in guest memory; only preemption can let the writer run.
void psp_func_00073000() {
    while (psp_read32(kShared + 32) == 0) psp_preempt_check();
    psp_write32(kShared + 36, psp_read32(kShared + 36) + 1);
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}
// The urgent writer: waits a little, then releases the spinner.
void psp_func_00073100() {
    fw(NID_DELAY, {5000});
    psp_write32(kShared + 32, 1);
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}

// Waits on the event flag whose uid is in the start argument word.
void psp_func_00074000() {
    const uint32_t uid = psp_read32(psp_cpu.gpr[PSP_A1]);
    const uint32_t r = fw(NID_WAIT_FLAG, {uid, 0x3, 0x01 | 0x20, kShared + 40, 0});
    psp_write32(kShared + 44, r);
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}

// Host work: lets the boot thread run while it waits for it.
std::atomic<int> g_in_host_work{0};
std::atomic<int> g_boot_ran{0};
void psp_func_00075000() {
    const int token = psp_threadman_host_work_begin();
    g_in_host_work = 1;
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (!g_boot_ran.load() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_in_host_work = 0;
    psp_threadman_host_work_end(token);
    psp_write32(kShared + 48, g_boot_ran.load() ? 1 : 2);
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}

// Counts up, parking between steps, until told to stop.
void psp_func_00076000() {
    while (psp_read32(kShared + 56) == 0) {
        psp_write32(kShared + 52, psp_read32(kShared + 52) + 1);
        fw(NID_DELAY, {500});
        psp_preempt_check();
    }
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}

// Spins for 200 ms of host time at preemption points, then notes whether the
// worker below got past its delay meanwhile.
void psp_func_00077000() {
    const auto until = Clock::now() + std::chrono::milliseconds(200);
    while (Clock::now() < until) psp_preempt_check();
    psp_write32(kShared + 64, psp_read32(kShared + 72) == 0 ? 1 : 2);
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}

// One long delay, so the dump surely finds it parked.
void psp_func_00079000() {
    psp_write32(kShared + 76, 1);
    fw(NID_DELAY, {300000});
    psp_cpu.gpr[PSP_V0] = 0x1234;
    psp_return();
}

// Parks for 60 ms, which ends inside the spinner's 200: long enough that the
// spinner surely holds the CPU when the delay ends, however slowly its host
// thread gets going on a loaded host (a sanitizer build among other builds
// has taken more than 20 ms).
void psp_func_00078000() {
    psp_write32(kShared + 68, 1);
    fw(NID_DELAY, {60000});
    psp_write32(kShared + 72, 1);
    psp_cpu.gpr[PSP_V0] = 0x1234;
    psp_return();
}

class Threads : public FreshRuntime {
protected:
    void SetUp() override {
        FreshRuntime::SetUp();
        boot();
        psp_register(0x00070000, psp_func_00070000);
        psp_register(0x00071000, psp_func_00071000);
        psp_register(0x00071100, psp_func_00071100);
        psp_register(0x00072000, psp_func_00072000);
        psp_register(0x00073000, psp_func_00073000);
        psp_register(0x00073100, psp_func_00073100);
        psp_register(0x00074000, psp_func_00074000);
        psp_register(0x00075000, psp_func_00075000);
        psp_register(0x00076000, psp_func_00076000);
        psp_register(0x00077000, psp_func_00077000);
        psp_register(0x00078000, psp_func_00078000);
        psp_register(0x00079000, psp_func_00079000);
    }
};

TEST_F(Threads, StartRunsTheEntryAndKeepsEachContext) {
    psp_cpu.gpr[PSP_GP] = 0x000F0000;
    const uint32_t uid = create("worker", 0x00070000, 0x20);
    ASSERT_EQ(uid, 0x40000u);
    psp_cpu.gpr[PSP_S0] = 0x5555;
    psp_cpu.fpr[20] = -1.0f;
    ASSERT_EQ(start(uid), 0u);
    EXPECT_EQ(psp_threadman_created(), 1u);
    // The boot thread waits for the end through the firmware wait.
    EXPECT_EQ(fw(NID_WAIT_END, {uid, 0}), 0x1234u);
    EXPECT_EQ(psp_threadman_started(), 1u);
    EXPECT_EQ(shared(0), 0u); // a0 = arg length
    EXPECT_EQ(shared(1), 0u); // a1 = arg pointer
    const uint32_t stack = psp_read32(kShared + 8) + 64;
    EXPECT_EQ(stack & 0xFFF, 0u) << std::hex << stack; // ((stack + size) & ~15) - 64
    EXPECT_EQ(shared(3), 0x000F0000u);                  // the creator's gp
    EXPECT_EQ(shared(4), 0xABCD0000u | uid);            // s0 survived the park
    EXPECT_EQ(shared(5), psp_f2u(2.5f));
    // ...and the boot thread's own context survived the other thread.
    EXPECT_EQ(psp_cpu.gpr[PSP_S0], 0x5555u);
    EXPECT_EQ(psp_cpu.fpr[20], -1.0f);
    EXPECT_EQ(fw(NID_WAIT_END, {uid, 0}), 0x1234u); // ended: at once
}

TEST_F(Threads, StartCopiesTheArgumentBlockOntoTheStack) {
    const uint32_t uid = create("args", 0x00070000, 0x20, 0x4000);
    kit::plant32(kArgBlock, {1, 2, 3, 4});
    ASSERT_EQ(start(uid, 16, kArgBlock), 0u);
    ASSERT_EQ(fw(NID_WAIT_END, {uid, 0}), 0x1234u);
    const uint32_t dst = shared(1);
    EXPECT_EQ(shared(0), 16u);
    EXPECT_NE(dst, kArgBlock);
    EXPECT_EQ(psp_read32(kShared + 8), dst - 16); // sp = dst - 16
    EXPECT_EQ(kit::bytes(dst, 16), kit::bytes(kArgBlock, 16));
    // dst = (stack + size - 16 - 64) & ~15 lies 80 bytes below the stack end.
    EXPECT_EQ((dst + 80) & 0xFFF, 0u) << std::hex << dst;
}

TEST_F(Threads, EarlyExitLeavesNestedGuestCalls) {
    const uint32_t uid = create("exiter", 0x00071100, 0x20);
    ASSERT_EQ(start(uid), 0u);
    EXPECT_EQ(fw(NID_WAIT_END, {uid, 0}), 0x77u);
    EXPECT_EQ(shared(6), 0u);
    EXPECT_EQ(shared(7), 0u);
    // Exit on the boot thread is an ordinary call.
    EXPECT_EQ(fw(NID_EXIT, {1}), 0u);
}

TEST_F(Threads, ExitDeleteReleasesTheStackAndTheSlot) {
    const uint32_t uid = create("gone", 0x00072000, 0x20, 0x10000);
    ASSERT_EQ(start(uid), 0u);
    ASSERT_TRUE(run_until([&] {
        kit::set_args({uid});
        psp_hle_call(0x9FA03CD3); // sceKernelDeleteThread: 0 while running
        return psp_threadman_created() == 1 && fw(NID_WAIT_END, {uid, 1}) != 0x800201A8u;
    }));
    // The stack block is back in the partition: the next high allocation
    // of the same size lands where the stack was.
    EXPECT_EQ(psp_sysmem_alloc(0x10000, 1), 0x0BFF0000u);
    // The slot is reclaimed by the next create: all 127 fit again.
    int created = 0;
    while (create("filler", 0x00070000, 0x20, 0x100) < 0x80000000u) ++created;
    EXPECT_EQ(created, 127);
}

TEST_F(Threads, TableHoldsAHundredAndTwentySevenThreads) {
    for (int i = 0; i < 127; ++i) ASSERT_LT(create("t", 0x00070000, 0x20, 0), 0x80000000u) << i;
    EXPECT_EQ(create("t", 0x00070000, 0x20, 0), 0x80020190u);
    // A stack size of 0 still takes 4096 bytes: 127 of them from the top.
    EXPECT_EQ(psp_sysmem_alloc(1, 1), 0x0BFFFF00u - 127 * 4096u);
}

TEST_F(Threads, ErrorsForUnknownAndRunningThreads) {
    EXPECT_EQ(start(0x12345), 0x80020197u);
    EXPECT_EQ(fw(NID_WAIT_END, {0x12345, 0}), 0x80020197u);
    EXPECT_EQ(fw(0x9FA03CD3, {0x12345}), 0x80020197u);
    const uint32_t uid = create("never", 0x00070000, 0x20);
    EXPECT_EQ(fw(NID_WAIT_END, {uid, 0}), 0x800201A4u); // never started: ended at once
    EXPECT_EQ(fw(0x293B45B8, {}), 0x3FFFFu);           // the boot pseudo-thread
}

TEST_F(Threads, PreemptionHandsOverToAMoreUrgentThread) {
    const uint32_t spinner = create("spinner", 0x00073000, 0x30);
    const uint32_t writer = create("writer", 0x00073100, 0x10);
    // The writer goes into its delay first; only a thread that comes back
    // from a park asks for preemption.
    ASSERT_EQ(start(writer), 0u);
    for (int i = 0; i < 3; ++i) psp_threadman_yield();
    ASSERT_EQ(start(spinner), 0u);
    // Without a hand-over at the spinner's back edge the writer never runs
    // again after its delay, and the spinner never ends.
    EXPECT_TRUE(run_until([] { return shared(9) == 1; }));
    EXPECT_EQ(fw(NID_WAIT_END, {spinner, 0}), 0u);
    EXPECT_EQ(fw(NID_WAIT_END, {writer, 0}), 0u);
}

// A worker of the given priority is in its delay when a spinner of priority
// 0x20 takes the CPU for 80 ms: 1 when the worker waited for the spinner,
// 2 when it preempted it.
uint32_t spinner_outcome(int32_t worker_priority) {
    const uint32_t worker = create("worker", 0x00078000, worker_priority);
    const uint32_t spinner = create("spinner", 0x00077000, 0x20);
    EXPECT_EQ(start(worker), 0u);
    EXPECT_TRUE(run_until([] { return shared(17) != 0; }));
    EXPECT_EQ(start(spinner), 0u);
    EXPECT_EQ(fw(NID_WAIT_END, {spinner, 0}), 0u);
    EXPECT_EQ(fw(NID_WAIT_END, {worker, 0}), 0x1234u);
    return shared(16);
}

TEST_F(Threads, MoreUrgentThreadPreemptsAtABackEdge) { EXPECT_EQ(spinner_outcome(0x10), 2u); }
TEST_F(Threads, EqualPriorityNeverPreempts) { EXPECT_EQ(spinner_outcome(0x20), 1u); }
TEST_F(Threads, NeverPreemptPriorityAsksForNothing) { EXPECT_EQ(spinner_outcome(0x7FFFFFFF), 1u); }

TEST_F(Threads, PreemptPointOnTheBootThreadOnlyClearsTheRequest) {
    psp_preempt_req.store(1);
    psp_preempt_point();
    EXPECT_EQ(psp_preempt_req.load(), 0u);
    EXPECT_EQ(psp_threadman_current_uid(), 0x3FFFFu);
}

TEST_F(Threads, HostWorkLetsOtherThreadsRun) {
    const uint32_t uid = create("host", 0x00075000, 0x20);
    ASSERT_EQ(start(uid), 0u);
    ASSERT_TRUE(run_until([] {
        if (g_in_host_work.load()) g_boot_ran = 1;
        return shared(12) != 0;
    }));
    EXPECT_EQ(shared(12), 1u);
    EXPECT_EQ(psp_threadman_host_work_begin(), 0); // never on the boot thread
    psp_threadman_host_work_end(0);
}

TEST_F(Threads, InterruptsOffMeansNoHostWorkRelease) {
    EXPECT_EQ(psp_threadman_intr_suspend(), 1);
    EXPECT_EQ(psp_threadman_intr_suspend(), 0);
    psp_threadman_intr_resume(0);
    psp_threadman_intr_resume(0);
    EXPECT_EQ(psp_threadman_intr_suspend(), 1); // back at depth 0 before
    EXPECT_EQ(psp_threadman_intr_suspend(), 0);
    psp_threadman_intr_resume(1); // one resume with a flag ends all
    EXPECT_EQ(psp_threadman_intr_suspend(), 1);
    psp_threadman_intr_resume(1);
}

struct ExclusiveJob {
    std::atomic<int> done{0};
    uint32_t seen_uid = 1;
    uint32_t counter_before = 0, counter_after = 0;
};

void exclusive_job(void* p) {
    auto* j = static_cast<ExclusiveJob*>(p);
    j->seen_uid = psp_threadman_current_uid();
    j->counter_before = psp_read32(kShared + 52);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    j->counter_after = psp_read32(kShared + 52);
    psp_write32(kShared + 60, 0x5AFE);
}

TEST_F(Threads, ExclusiveJobRunsWhileNoGuestThreadRuns) {
    const uint32_t counter = create("counter", 0x00076000, 0x20);
    ASSERT_EQ(start(counter), 0u);
    ASSERT_TRUE(run_until([] { return shared(13) > 0; }));
    ExclusiveJob job;
    std::thread window([&] {
        psp_threadman_run_exclusive(exclusive_job, &job);
        job.done = 1;
    });
    EXPECT_TRUE(run_until([&] { return job.done.load() == 1; }));
    window.join();
    psp_write32(kShared + 56, 1);
    EXPECT_EQ(job.seen_uid, 0u);
    EXPECT_EQ(job.counter_before, job.counter_after); // nobody ran guest code meanwhile
    EXPECT_EQ(shared(15), 0x5AFEu);
    EXPECT_EQ(fw(NID_WAIT_END, {counter, 0}), 0u);
}

TEST_F(Threads, DumpShowsWhatEachThreadWaitsFor) {
    const uint32_t sleeper = create("sleeper", 0x00079000, 0x20);
    ASSERT_EQ(start(sleeper), 0u);
    ASSERT_TRUE(run_until([] { return shared(19) != 0; })); // it is in its delay
    const std::string dump = printed(psp_threadman_dump);
    EXPECT_NE(dump.find("CPU               : boot\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("  thread 262143 boot"), std::string::npos) << dump;
    EXPECT_NE(dump.find("  thread 262144 sleeper          running   -, parks"), std::string::npos) << dump;
    EXPECT_EQ(fw(NID_WAIT_END, {sleeper, 0}), 0x1234u);
}

// ---- waits ------------------------------------------------------------------------

uint32_t make_flag(uint32_t pattern) {
    kit::plant_str(kName, "flag");
    return fw(0x55C20A00, {kName, 0, pattern});
}

using Waits = FreshRuntime;

TEST_F(Waits, TimeoutRunsOnGuestTime) {
    boot("virtual");
    const uint32_t flag = make_flag(0);
    const uint64_t t0 = psp_clock_us();
    kit::fill(kShared, 4, 0xEE);
    EXPECT_EQ(fw(NID_WAIT_FLAG, {flag, 1, 0, kShared, 2500}), 0x800201A8u);
    EXPECT_EQ(psp_clock_us() - t0, 2500u); // 1000 + 1000 + 500
    EXPECT_EQ(shared(0), 0u);               // the pattern, written after the time-out
    // A timeout at or above 0x08000000 is the address of the timeout.
    psp_write32(kArgBlock, 700);
    EXPECT_EQ(fw(NID_WAIT_FLAG, {flag, 1, 0, 0, kArgBlock}), 0x800201A8u);
    EXPECT_EQ(psp_clock_us() - t0, 3200u);
}

TEST_F(Waits, IdleWaitGivesUpWhenNothingCanWakeIt) {
    boot("virtual");
    setenv("QUORVANTIL_LOG", "1", 1);
    const uint32_t flag = make_flag(0);
    const uint64_t t0 = psp_clock_us();
    testing::internal::CaptureStderr();
    EXPECT_EQ(fw(NID_WAIT_FLAG, {flag, 1, 0, 0, 0}), 0x800201A8u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(psp_clock_us() - t0, 500000u);
    EXPECT_NE(err.find("corvandel: sceKernelWaitEventFlag 'flag waited 500 ticks with nothing to wake "
                       "it, returning a timeout.\n"),
              std::string::npos)
        << err;
}

TEST_F(Waits, EventFlagModes) {
    boot("virtual");
    struct Case {
        uint32_t pattern, bits, mode;
        uint32_t result, after;
    };
    const Case cases[] = {
        {0x5, 0x5, 0x00, 0, 0x5},          // AND, all there
        {0x4, 0x5, 0x00, 0x800201AF, 0x4}, // AND, one missing
        {0x4, 0x5, 0x01, 0, 0x4},          // OR, one is enough
        {0x0, 0x0, 0x00, 0, 0x0},          // AND with no bits: at once
        {0xF, 0x0, 0x01, 0x800201AF, 0xF}, // OR with no bits: never
        {0x7, 0x5, 0x21, 0, 0x2},          // OR + clear: only the wanted bits go
        {0x2, 0x5, 0x21, 0x800201AF, 0x2}, // ...and only on success
    };
    for (const auto& c : cases) {
        const uint32_t flag = make_flag(c.pattern);
        psp_write32(kShared, 0xEEEEEEEE);
        EXPECT_EQ(fw(0x30FD48F0, {flag, c.bits, c.mode, kShared}), c.result) << c.pattern << "/" << c.bits;
        EXPECT_EQ(shared(0), c.pattern); // written before the test, success or not
        EXPECT_EQ(fw(0x30FD48F0, {flag, 0, 0, kShared}), 0u);
        EXPECT_EQ(shared(0), c.after);
        EXPECT_EQ(fw(0xEF9E4C70, {flag}), 0u);
    }
    const uint32_t flag = make_flag(0xF0);
    EXPECT_EQ(fw(0x812346E4, {flag, 0}), 0u); // clear keeps only the given bits: none
    EXPECT_EQ(fw(0x30FD48F0, {flag, 0, 0, kShared}), 0u);
    EXPECT_EQ(shared(0), 0u);
    for (uint32_t nid : {0xEF9E4C70u, 0x1FB15A32u, 0x812346E4u, 0x402FCF22u, 0x30FD48F0u})
        EXPECT_EQ(fw(nid, {0x999}), 0x800201A2u) << std::hex << nid;
}

TEST_F(Waits, FlagAndMutexTablesHold128) {
    boot("virtual");
    kit::plant_str(kName, "m");
    for (int i = 0; i < 128; ++i) ASSERT_LT(make_flag(0), 0x80000000u);
    EXPECT_EQ(make_flag(0), 0x80020190u);
    uint32_t first = 0;
    for (int i = 0; i < 128; ++i) {
        const uint32_t uid = fw(0xB7D098C6, {kName, 0, 0});
        ASSERT_LT(uid, 0x80000000u);
        if (i == 0) first = uid;
    }
    EXPECT_EQ(fw(0xB7D098C6, {kName, 0, 0}), 0x80020190u);
    EXPECT_EQ(fw(0xF8170FBE, {first}), 0u);
    EXPECT_EQ(fw(0xF8170FBE, {first}), 0x800201A2u);
    EXPECT_GT(fw(0xB7D098C6, {kName, 0, 0}), first); // the slot is reused, the uid is not
}

TEST_F(Threads, SettingAFlagWakesItsWaiter) {
    const uint32_t flag = make_flag(0);
    psp_write32(kArgBlock, flag);
    const uint32_t waiter = create("waiter", 0x00074000, 0x20);
    ASSERT_EQ(start(waiter, 4, kArgBlock), 0u);
    // Let it wait for a while, then set one of its bits plus another.
    for (int i = 0; i < 20; ++i) psp_threadman_yield();
    EXPECT_EQ(shared(11), 0u);
    EXPECT_EQ(fw(NID_SET_FLAG, {flag, 0x6}), 0u);
    EXPECT_EQ(fw(NID_WAIT_END, {waiter, 0}), 0u);
    EXPECT_EQ(shared(11), 0u);   // the wait's result
    EXPECT_EQ(shared(10), 0x6u); // the pattern before the clear
    EXPECT_EQ(fw(0x30FD48F0, {flag, 0, 0, kShared}), 0u);
    EXPECT_EQ(shared(0), 0x4u);  // bit 1 was wanted and cleared
}

// ---- callbacks --------------------------------------------------------------------

using Callbacks = FreshRuntime;

TEST_F(Callbacks, CreationAndPowerSlots) {
    boot("virtual");
    psp_power_init();
    psp_power_register();
    kit::plant_str(kName, "cb");
    const uint32_t cb = fw(0xE81CAF8F, {kName, 0x1000, 7});
    EXPECT_EQ(psp_callback_valid(cb), 1);
    EXPECT_EQ(psp_callback_valid(cb + 1000), 0);
    EXPECT_EQ(fw(0x04B7766E, {3, cb}), 0u);
    EXPECT_EQ(fw(0x04B7766E, {3, cb}), 0x800200D2u);
    EXPECT_EQ(fw(0x04B7766E, {16, cb}), 0x800200D2u);
    EXPECT_EQ(fw(0x04B7766E, {0, 0x999}), 0x800201A2u);
    uint32_t expected = 0;
    for (int i = 0; i < 15; ++i) {
        if (expected == 3) ++expected;
        EXPECT_EQ(fw(0x04B7766E, {0xFFFFFFFF, cb}), expected);
        ++expected;
    }
    EXPECT_EQ(fw(0x04B7766E, {0xFFFFFFFF, cb}), 0x80020190u);
    for (int i = 1; i < 64; ++i) ASSERT_LT(fw(0xE81CAF8F, {kName, 0x1000, 7}), 0x80000000u);
    EXPECT_EQ(fw(0xE81CAF8F, {kName, 0x1000, 7}), 0x80020190u);
}

// ---- time and pacing ----------------------------------------------------------------

using Pacing = FreshRuntime;

TEST_F(Pacing, VirtualFramesAddExactlyOneTick) {
    boot("virtual");
    const uint64_t t0 = psp_clock_us();
    for (int i = 0; i < 3; ++i) psp_threadman_frame_wait();
    EXPECT_EQ(psp_clock_us() - t0, 3u * 16667u);
    EXPECT_EQ(psp_threadman_clock_virtual(), 1);
    fw(NID_DELAY, {5000}); // a pure hand-over on the virtual clock
    EXPECT_EQ(psp_clock_us() - t0, 3u * 16667u);
    fw(0x369ED59D, {});
    EXPECT_EQ(psp_cpu.gpr[PSP_V0], (uint32_t)(3u * 16667u));
}

double frames_ms(int frames) {
    const auto t0 = Clock::now();
    for (int i = 0; i < frames; ++i) psp_threadman_frame_wait();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Waits never end early, so lower bounds hold however loaded the machine
// is; the first wait sets t0 and every later frame is due at t0 + k periods.
TEST_F(Pacing, FramesKeepTheLongRunRate) {
    boot();
    const double ms = frames_ms(13);
    EXPECT_GE(ms, 13 * 16.683 - 1.0);
    EXPECT_LT(ms, 2 * 13 * 16.683);
}

TEST_F(Pacing, FpsSetting) {
    setenv("QUORVANTIL_FPS", "30", 1);
    boot();
    EXPECT_GE(frames_ms(5), 5 * 33.333 - 1.0);
}

TEST_F(Pacing, UncapWinsOverFps) {
    setenv("QUORVANTIL_FPS", "30", 1);
    setenv("QUORVANTIL_UNCAP", "yes", 1);
    boot();
    EXPECT_LT(frames_ms(10), 100.0);
}

TEST_F(Pacing, AnOverrunSnapsToTheNextBoundary) {
    boot();
    psp_threadman_frame_wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(55)); // three periods behind
    // The next wait reaches only the next boundary after now and the two
    // after it are paced normally: they do not return at once for each
    // missed frame.
    EXPECT_GE(frames_ms(3), 2 * 16.683 - 1.0);
}

TEST_F(Pacing, DelayOfZeroDoesNotParkAndMinimumDelayApplies) {
    setenv("QUORVANTIL_MIN_DELAY_US", "1000", 1);
    boot();
    const auto t0 = Clock::now();
    fw(NID_DELAY, {0});
    fw(NID_DELAY, {10}); // raised to 1000 us
    EXPECT_GE(Clock::now() - t0, std::chrono::microseconds(1000));
    EXPECT_LT(psp_clock_us(), 10000000u);
}

using SyncDeathTest = FreshRuntime;

TEST_F(SyncDeathTest, FailedHostSynchronisationReachesStderr) {
    unsetenv("QUORVANTIL_LOG"); // reported whether logging is on or not
    EXPECT_DEATH(host_sync_failed(), "corvandel: host synchronization failed\n");
}

} // namespace
