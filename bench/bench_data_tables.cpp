// The game database's record query over 1,000 boot records (an empty
// archive record set in front), called through the dispatcher as the game
// calls it, against std::find_if over the same records on the host.
#include "guest/register.h"
#include "runtime/guest.h"
#include "runtime/memory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kDb = 0x187C70;
constexpr uint32_t kT88 = 0x08A00000, kT40 = 0x08A40000;
constexpr uint32_t kRecords = 1000;
constexpr uint32_t kColumn = 2;

struct Rec88 {
    uint32_t w[22];
};

// Word 2 of record i = 0x1000 + i, so the key of record i is found at i.
const std::vector<Rec88>& records() {
    static const std::vector<Rec88> v = [] {
        std::vector<Rec88> out(kRecords);
        for (uint32_t i = 0; i < kRecords; ++i) {
            out[i] = {};
            out[i].w[0] = 1;
            out[i].w[1] = 0x40000 + (i % 64);
            out[i].w[kColumn] = 0x1000 + i;
        }
        return out;
    }();
    return v;
}

bool guest_ready() {
    static const bool ready = [] {
        if (psp_mem_init() != 0 || psp_mem_map_module(0, 0x3000000) != 0) return false;
        psp_cpu_reset();
        psp_cpu.gpr[PSP_SP] = 0x08F00000;
        psp_recomp_register();
        const auto& recs = records();
        if (psp_mem_write_block(kT88, recs.data(), recs.size() * sizeof(Rec88)) != 0) return false;
        for (uint32_t j = 0; j < 64; ++j) {
            psp_write32(kT40 + 40 * j, 0x40000 + j);
            for (uint32_t k = 1; k < 10; ++k) psp_write32(kT40 + 40 * j + 4 * k, 0);
        }
        for (uint32_t off = 0; off < 476; off += 4) psp_write32(kDb + off, 0);
        psp_write32(kDb + 0, kT88);
        psp_write32(kDb + 4, kT40);
        psp_write16(kDb + 16, kRecords);
        psp_write16(kDb + 18, 64);
        return true;
    }();
    return ready;
}

// Keys spread over the table, so a pass costs half a table scan on average.
uint32_t key_of(uint32_t n) { return 0x1000 + (n * 7919u) % kRecords; }

void BM_RecordQueryGuest(benchmark::State& state) {
    if (!guest_ready()) {
        state.SkipWithError("guest memory unavailable");
        return;
    }
    uint32_t n = 0;
    for (auto _ : state) {
        psp_cpu.gpr[PSP_A0] = kDb;
        psp_cpu.gpr[PSP_A1] = kColumn;
        psp_cpu.gpr[PSP_A2] = key_of(n++);
        psp_cpu.gpr[PSP_RA] = 0;
        psp_call_from_host(0x8B4BC);
        benchmark::DoNotOptimize(psp_read32(kDb + 24));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordQueryGuest);

void BM_RecordQueryStdFind(benchmark::State& state) {
    const auto& recs = records();
    std::vector<uint32_t> t40(64);
    for (uint32_t j = 0; j < 64; ++j) t40[j] = 0x40000 + j;
    uint32_t n = 0;
    for (auto _ : state) {
        const uint32_t key = key_of(n++);
        auto it = std::find_if(recs.begin(), recs.end(), [key](const Rec88& r) { return r.w[kColumn] == key; });
        const size_t i = it == recs.end() ? 0 : (size_t)(it - recs.begin());
        auto jt = std::find(t40.begin(), t40.end(), recs[i].w[1]);
        benchmark::DoNotOptimize(i);
        benchmark::DoNotOptimize(jt);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordQueryStdFind);

} // namespace
