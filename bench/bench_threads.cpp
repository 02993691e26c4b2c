// Frame pacing over 600 frames against the 59.94 Hz period, and the cost of
// a baton hand-over between two guest threads against a plain mutex and
// condition hand-over between two host threads.
#include "runtime/guest.h"
#include "runtime/hle.h"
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

void BM_FramePacing600(benchmark::State& state) {
    ensure_runtime();
    std::vector<double> periods;
    for (auto _ : state) {
        periods.clear();
        auto last = std::chrono::steady_clock::now();
        for (int i = 0; i < 601; ++i) {
            psp_threadman_frame_wait();
            const auto now = std::chrono::steady_clock::now();
            if (i > 0) periods.push_back(std::chrono::duration<double, std::micro>(now - last).count());
            last = now;
        }
    }
    const double target = 1001000.0 / 60.0;
    double sum = 0;
    std::vector<double> dev;
    for (double p : periods) {
        sum += p;
        dev.push_back(std::fabs(p - target));
    }
    std::sort(dev.begin(), dev.end());
    state.counters["mean_us"] = sum / periods.size();
    state.counters["target_us"] = target;
    state.counters["mean_over_target"] = sum / periods.size() / target;
    state.counters["p99_dev_us"] = dev[(size_t)(dev.size() * 0.99)];
}
BENCHMARK(BM_FramePacing600)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BatonHandover(benchmark::State& state) {
    ensure_runtime();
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
    for (auto _ : state) {
        psp_write32(kTurn, 2);
        while (psp_read32(kTurn) != 1) park_us_timed(0, 0);
    }
    psp_write32(kStop, 1);
    for (int i = 0; i < 100; ++i) park_us_timed(0, 0);
    state.SetLabel("round trip: two hand-overs");
}
BENCHMARK(BM_BatonHandover)->UseRealTime();

void BM_MutexHandover(benchmark::State& state) {
    std::mutex m;
    std::condition_variable cv;
    int turn = 1;
    bool stop = false;
    std::thread partner([&] {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            cv.wait(lock, [&] { return turn == 2 || stop; });
            if (stop) return;
            turn = 1;
            cv.notify_all();
        }
    });
    for (auto _ : state) {
        std::unique_lock<std::mutex> lock(m);
        turn = 2;
        cv.notify_all();
        cv.wait(lock, [&] { return turn == 1; });
    }
    {
        std::lock_guard<std::mutex> lock(m);
        stop = true;
    }
    cv.notify_all();
    partner.join();
    state.SetLabel("round trip: two hand-overs");
}
BENCHMARK(BM_MutexHandover)->UseRealTime();

} // namespace
