// The inline guest-memory fast path against plain loads and stores through a
// raw host pointer over the same 64 KB working set.
#include "runtime/guest.h"
#include "runtime/memory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr uint32_t kBase = 0x08100000;
constexpr uint32_t kWords = 16384;

void ensure_memory() {
    static bool ready = [] {
        if (psp_mem_init() != 0 || psp_mem_map_module(0, 0x3000000) != 0) std::abort();
        return true;
    }();
    (void)ready;
}

void BM_FastPathReadWrite(benchmark::State& state) {
    ensure_memory();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < kWords; ++i) {
            const uint32_t a = kBase + 4 * i;
            psp_write32(a, psp_read32(a) + i);
            sum += psp_read32(a);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_FastPathReadWrite);

void BM_RawPointerReadWrite(benchmark::State& state) {
    ensure_memory();
    uint32_t* p = static_cast<uint32_t*>(psp_mem_ptr(kBase, kWords * 4));
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < kWords; ++i) {
            benchmark::DoNotOptimize(p);
            p[i] = p[i] + i;
            sum += p[i];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_RawPointerReadWrite);

} // namespace
