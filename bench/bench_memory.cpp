// The inline guest-memory fast path against plain loads and stores through a
// raw host pointer over the same 64 KB working set, apart and paired in one
// benchmark (in user RAM and in the module region).
#include "paired.h"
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

// Read, write, read of every word: the same work as the two above.
[[gnu::noinline]] uint32_t guest_words(uint32_t base) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < kWords; ++i) {
        const uint32_t a = base + 4 * i;
        psp_write32(a, psp_read32(a) + i);
        sum += psp_read32(a);
    }
    return sum;
}

[[gnu::noinline]] uint32_t host_words(uint32_t* p) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < kWords; ++i) {
        benchmark::DoNotOptimize(p);
        p[i] = p[i] + i;
        sum += p[i];
    }
    return sum;
}

// ratio = fast path time / raw pointer time.
void BM_FastPathVsRawPointer(benchmark::State& state) {
    ensure_memory();
    const uint32_t base = (uint32_t)state.range(0);
    uint32_t* p = static_cast<uint32_t*>(psp_mem_ptr(base, kWords * 4));
    paired::run(
        state, kWords, [&] { benchmark::DoNotOptimize(guest_words(base)); },
        [&] { benchmark::DoNotOptimize(host_words(p)); });
}
BENCHMARK(BM_FastPathVsRawPointer)->ArgName("base")->Arg(kBase)->Arg(0x00100000);

} // namespace
