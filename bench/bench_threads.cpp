// Frame pacing over 600 frames against the 59.94 Hz period beside the host's
// own wake-up jitter, and the cost of a baton hand-over between two guest
// threads against a plain mutex and condition hand-over between two host
// threads.
#include "runtime/guest.h"
#include "runtime/hle.h"
#include "runtime/hle/services.h"
#include "runtime/memory.h"
#include "runtime/sysmem.h"
#include "runtime/threadman.h"
#include "runtime/threadman_internal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kTurn = 0x08E00000; // whose turn it is: 1 boot, 2 partner
constexpr uint32_t kStop = 0x08E00004;
constexpr uint32_t kName = 0x08E00010;

void ensure_runtime() {
    static bool ready = [] {
        if (psp_mem_init() != 0 || psp_mem_map_module(0, 0x3000000) != 0) std::abort();
        psp_cpu_reset();
        psp_hle_init();
        return true;
    }();
    (void)ready;
}

// The partner thread: waits for its turn with pure hand-overs, gives the turn
// back, until told to stop.
void psp_func_00090000() {
    while (psp_read32(kStop) == 0) {
        while (psp_read32(kTurn) != 2 && psp_read32(kStop) == 0) park_us_timed(0, 0); // pure hand-over
        psp_write32(kTurn, 1);
    }
    psp_cpu.gpr[PSP_V0] = 0;
    psp_return();
}

constexpr double kPeriodUs = 1001000.0 / 60.0;

void report_periods(benchmark::State& state, const std::vector<double>& periods) {
    double sum = 0;
    std::vector<double> dev;
    for (double p : periods) {
        sum += p;
        dev.push_back(std::fabs(p - kPeriodUs));
    }
    std::sort(dev.begin(), dev.end());
    state.counters["mean_us"] = sum / periods.size();
    state.counters["target_us"] = kPeriodUs;
    state.counters["mean_over_target"] = sum / periods.size() / kPeriodUs;
    state.counters["p50_dev_us"] = dev[dev.size() / 2];
    state.counters["p90_dev_us"] = dev[(size_t)(dev.size() * 0.9)];
    state.counters["p99_dev_us"] = dev[(size_t)(dev.size() * 0.99)];
    state.counters["max_dev_us"] = dev.back();
}

// 600 periods of `wait`, timed on the steady clock.
template <class Wait>
std::vector<double> time_periods(Wait wait) {
    std::vector<double> periods;
    auto last = std::chrono::steady_clock::now();
    for (int i = 0; i < 601; ++i) {
        wait(i);
        const auto now = std::chrono::steady_clock::now();
        if (i > 0) periods.push_back(std::chrono::duration<double, std::micro>(now - last).count());
        last = now;
    }
    return periods;
}

void BM_FramePacing600(benchmark::State& state) {
    ensure_runtime();
    std::vector<double> periods;
    for (auto _ : state) periods = time_periods([](int) { psp_threadman_frame_wait(); });
    report_periods(state, periods);
}
BENCHMARK(BM_FramePacing600)->Iterations(1)->Unit(benchmark::kMillisecond);

// The peer: what the host itself allows, a bare condition wait to each
// absolute boundary with the same 200 us spin before it, and no runtime.
// Its deviations are the host's wake-up jitter, which no pacing beats.
void BM_HostWaitFloor600(benchmark::State& state) {
    std::vector<double> periods;
    for (auto _ : state) {
        SRWLOCK lock;
        CONDITION_VARIABLE cv;
        const uint64_t t0 = psp_host_mono_us();
        AcquireSRWLockExclusive(&lock);
        periods = time_periods([&](int i) {
            const uint64_t due = t0 + (uint64_t)((i + 1) * kPeriodUs);
            while (psp_host_mono_us() + 200 < due) SleepConditionVariableSRWUntil(&cv, &lock, due - 200);
            while (psp_host_mono_us() < due) {
            }
        });
        ReleaseSRWLockExclusive(&lock);
    }
    report_periods(state, periods);
}
BENCHMARK(BM_HostWaitFloor600)->Iterations(1)->Unit(benchmark::kMillisecond);

// Starts the partner guest thread; the boot thread holds the turn.
uint32_t start_partner() {
    psp_register(0x00090000, psp_func_00090000);
    psp_write32(kTurn, 1);
    psp_write32(kStop, 0);
    const char name[] = "partner";
    psp_mem_write_block(kName, name, sizeof name);
    psp_cpu.gpr[PSP_A0] = kName;
    psp_cpu.gpr[PSP_A1] = 0x00090000;
    psp_cpu.gpr[PSP_A2] = 0x20;
    psp_cpu.gpr[PSP_A3] = 0x4000;
    psp_cpu.gpr[PSP_T0] = 0;
    hle_CreateThread();
    const uint32_t uid = psp_cpu.gpr[PSP_V0];
    psp_cpu.gpr[PSP_A0] = uid;
    psp_cpu.gpr[PSP_A1] = 0;
    psp_cpu.gpr[PSP_A2] = 0;
    hle_StartThread();
    return uid;
}

// Lets the partner run to its end and frees its slot, so repetitions never
// fill the thread table.
void stop_partner(uint32_t uid) {
    psp_write32(kStop, 1);
    GuestThread* t = threadman_find(uid);
    while (t && t->host_running.load()) park_us_timed(0, 100);
    psp_cpu.gpr[PSP_A0] = uid;
    hle_DeleteThread();
}

void baton_round_trip() {
    psp_write32(kTurn, 2);
    while (psp_read32(kTurn) != 1) park_us_timed(0, 0);
}

void BM_BatonHandover(benchmark::State& state) {
    ensure_runtime();
    const uint32_t uid = start_partner();
    for (auto _ : state) baton_round_trip();
    stop_partner(uid);
    state.SetLabel("round trip: two hand-overs");
}
BENCHMARK(BM_BatonHandover)->UseRealTime();

// The host peer: two host threads passing a turn under a mutex and a
// condition variable.
class MutexPartner {
public:
    MutexPartner()
        : partner_([this] {
              std::unique_lock<std::mutex> lock(m_);
              for (;;) {
                  cv_.wait(lock, [&] { return turn_ == 2 || stop_; });
                  if (stop_) return;
                  turn_ = 1;
                  cv_.notify_all();
              }
          }) {}
    ~MutexPartner() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        partner_.join();
    }
    void round_trip() {
        std::unique_lock<std::mutex> lock(m_);
        turn_ = 2;
        cv_.notify_all();
        cv_.wait(lock, [&] { return turn_ == 1; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int turn_ = 1;
    bool stop_ = false;
    std::thread partner_; // last: starts once the rest is built
};

void BM_MutexHandover(benchmark::State& state) {
    MutexPartner peer;
    for (auto _ : state) peer.round_trip();
    state.SetLabel("round trip: two hand-overs");
}
BENCHMARK(BM_MutexHandover)->UseRealTime();

// Both round trips in alternating batches of one run, so that the ratio
// pairs figures taken under the same load of a shared machine.
void BM_BatonOverMutex(benchmark::State& state) {
    ensure_runtime();
    constexpr int kBatch = 64;
    const uint32_t uid = start_partner();
    MutexPartner peer;
    double baton_ns = 0, mutex_ns = 0;
    uint64_t trips = 0;
    GuestThread* partner = threadman_find(uid);
    const uint64_t parks0 = g_thread[kBootSlot].parks;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) baton_round_trip();
        auto t1 = Clock::now();
        for (int i = 0; i < kBatch; ++i) peer.round_trip();
        auto t2 = Clock::now();
        baton_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        mutex_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
        trips += kBatch;
    }
    const uint64_t parks = g_thread[kBootSlot].parks - parks0 + partner->parks;
    stop_partner(uid);
    state.counters["parks_per_trip"] = (double)parks / trips;
    state.counters["baton_us"] = baton_ns / trips / 1000.0;
    state.counters["mutex_us"] = mutex_ns / trips / 1000.0;
    state.counters["baton_over_mutex"] = baton_ns / mutex_ns;
    state.SetLabel("round trips, 64 of each per iteration");
}
BENCHMARK(BM_BatonOverMutex)->UseRealTime()->MinTime(1.0);

} // namespace
