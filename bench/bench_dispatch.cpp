// psp_lookup against std::unordered_map with as many registered addresses as
// the game has (8,189 function starts and 23,762 further entries).
#include "paired.h"
#include "runtime/dispatch.h"
#include "runtime/guest.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

// Times lookups of the same shuffled addresses in the dispatcher's table and in a
// std::unordered_map. addresses() builds the set once, ensure_registered() enters it in the
// process-wide dispatch table, and probes() is a permutation of it, so every lookup is a hit and
// misses are not measured. The single benchmarks time one side each, and the last one hands both
// to paired::run.
constexpr size_t kRegistered = 31951;

// One empty function stands behind all the addresses; the benchmarks look it up but do not call
// it.
void target() {}

const std::vector<uint32_t>& addresses() {
    static const std::vector<uint32_t> all = [] {
        // Code addresses: word aligned, spread over the module's text.
        std::vector<uint32_t> v;
        std::mt19937 rng(42);
        uint32_t a = 0x1000;
        for (size_t i = 0; i < kRegistered; ++i) {
            // Steps run from 4 to 96 bytes, so the addresses stay word aligned and strictly
            // ascending, with no duplicates. The fixed seed gives the same set on every run.
            a += 4 * (1 + rng() % 24);
            v.push_back(a);
        }
        return v;
    }();
    return all;
}

// Lookups in a shuffled order, so neither side gets sequential locality.
const std::vector<uint32_t>& probes() {
    static const std::vector<uint32_t> p = [] {
        std::vector<uint32_t> v = addresses();
        std::shuffle(v.begin(), v.end(), std::mt19937(7));
        return v;
    }();
    return p;
}

void ensure_registered() {
    static bool registered = [] {
        // Registration happens once per process, since more than one benchmark needs it and each
        // may be entered repeatedly.
        for (uint32_t a : addresses()) psp_register(a, target);
        return true;
    }();
    (void)registered;
}

void BM_PspLookup(benchmark::State& state) {
    ensure_registered();
    const auto& p = probes();
    for (auto _ : state) {
        for (uint32_t a : p) benchmark::DoNotOptimize(psp_lookup(a));
    }
    state.SetItemsProcessed(state.iterations() * p.size());
    state.counters["capacity"] = psp_dispatch_capacity();
}
BENCHMARK(BM_PspLookup);

void BM_UnorderedMapLookup(benchmark::State& state) {
    std::unordered_map<uint32_t, psp_fn> map;
    // The map is filled before the timed loop, so insertion costs stay out of the result.
    for (uint32_t a : addresses()) map[a] = target;
    const auto& p = probes();
    for (auto _ : state) {
        for (uint32_t a : p) {
            auto it = map.find(a);
            benchmark::DoNotOptimize(it == map.end() ? nullptr : it->second);
        }
    }
    state.SetItemsProcessed(state.iterations() * p.size());
}
BENCHMARK(BM_UnorderedMapLookup);

// Both lookups in one benchmark; ratio = psp_lookup time / unordered_map time.
void BM_LookupVsUnorderedMap(benchmark::State& state) {
    ensure_registered();
    std::unordered_map<uint32_t, psp_fn> map;
    for (uint32_t a : addresses()) map[a] = target;
    const auto& p = probes();
    // The second argument is the number of lookups in one pass of either lambda.
    paired::run(
        state, (double)p.size(),
        [&] {
            for (uint32_t a : p) benchmark::DoNotOptimize(psp_lookup(a));
        },
        [&] {
            for (uint32_t a : p) {
                auto it = map.find(a);
                benchmark::DoNotOptimize(it == map.end() ? nullptr : it->second);
            }
        });
    state.counters["capacity"] = psp_dispatch_capacity();
}
BENCHMARK(BM_LookupVsUnorderedMap);

} // namespace
