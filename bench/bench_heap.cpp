// The game heap's arena alloc/free, called through the dispatcher as the
// game calls them, against glibc malloc/free on the same trace; each alone,
// then both paired in one run.
#include "paired.h"
#include "guest/register.h"
#include "runtime/guest.h"
#include "runtime/memory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kArena = 0x08800000;
constexpr uint32_t kBase = 0x08900000;
constexpr uint32_t kSize = 0x400000;

// One step of the trace: an allocation into slot `slot`, or the free of it.
struct Op {
    bool alloc;
    uint32_t slot, size, align;
};

// Allocations of 16 bytes to 2 KiB with the alignments the game uses, at
// most 256 live, mixed with frees of random live blocks; everything is
// freed at the end, so each pass starts from the same arena.
const std::vector<Op>& trace() {
    static const std::vector<Op> ops = [] {
        std::vector<Op> v;
        std::mt19937 rng(2024);
        std::vector<uint32_t> live, idle;
        for (uint32_t s = 0; s < 256; ++s) idle.push_back(s);
        static const uint32_t aligns[] = {0, 0, 0, 4, 16, 64};
        for (int i = 0; i < 8192; ++i) {
            if (!idle.empty() && (live.empty() || rng() % 100 < 55)) {
                const size_t k = rng() % idle.size();
                v.push_back({true, idle[k], (uint32_t)(16 + rng() % 2033), aligns[rng() % 6]});
                live.push_back(idle[k]);
                idle.erase(idle.begin() + (long)k);
            } else {
                const size_t k = rng() % live.size();
                v.push_back({false, live[k], 0, 0});
                idle.push_back(live[k]);
                live.erase(live.begin() + (long)k);
            }
        }
        for (uint32_t s : live) v.push_back({false, s, 0, 0});
        return v;
    }();
    return ops;
}

bool guest_ready() {
    static const bool ready = [] {
        if (psp_mem_init() != 0 || psp_mem_map_module(0, 0x3000000) != 0) return false;
        psp_cpu_reset();
        psp_cpu.gpr[PSP_SP] = 0x08F00000;
        psp_recomp_register();
        psp_cpu.gpr[PSP_A0] = kArena;
        psp_cpu.gpr[PSP_A1] = 0xFFFF;
        psp_cpu.gpr[PSP_A2] = 1;
        psp_cpu.gpr[PSP_A3] = kBase;
        psp_cpu.gpr[PSP_T0] = kSize;
        psp_call_from_host(0xA0);
        return psp_cpu.gpr[PSP_V0] == 1;
    }();
    return ready;
}

// One pass of the trace through the guest arena; false when it ran out.
bool guest_pass(uint32_t* slots) {
    bool ok = true;
    for (const Op& op : trace()) {
        psp_cpu.gpr[PSP_A0] = kArena;
        psp_cpu.gpr[PSP_RA] = 0;
        if (op.alloc) {
            psp_cpu.gpr[PSP_A1] = op.size;
            psp_cpu.gpr[PSP_A2] = op.align;
            psp_call_from_host(0x234);
            slots[op.slot] = psp_cpu.gpr[PSP_V0];
            ok = ok && slots[op.slot] != 0;
        } else {
            psp_cpu.gpr[PSP_A1] = slots[op.slot];
            psp_call_from_host(0x324);
        }
    }
    return ok;
}

// The same pass through glibc.
void glibc_pass(void** slots) {
    for (const Op& op : trace()) {
        if (op.alloc) {
            slots[op.slot] = op.align > 16 ? std::aligned_alloc(op.align, (op.size + op.align - 1) / op.align * op.align)
                                           : std::malloc(op.size);
            benchmark::DoNotOptimize(slots[op.slot]);
        } else {
            std::free(slots[op.slot]);
        }
    }
}

void BM_ArenaGuest(benchmark::State& state) {
    if (!guest_ready()) {
        state.SkipWithError("guest memory unavailable");
        return;
    }
    uint32_t slots[256] = {};
    for (auto _ : state)
        if (!guest_pass(slots)) state.SkipWithError("arena ran out");
    state.SetItemsProcessed(state.iterations() * (int64_t)trace().size());
    state.counters["bytes_used_after"] = psp_read32(kArena + 36);
}
BENCHMARK(BM_ArenaGuest);

void BM_GlibcMalloc(benchmark::State& state) {
    void* slots[256] = {};
    for (auto _ : state) glibc_pass(slots);
    state.SetItemsProcessed(state.iterations() * (int64_t)trace().size());
}
BENCHMARK(BM_GlibcMalloc);

// Both on the same trace in one run: ratio = guest arena / glibc per
// operation (below 1: the arena is the faster).
void BM_ArenaGuestVsGlibc(benchmark::State& state) {
    if (!guest_ready()) {
        state.SkipWithError("guest memory unavailable");
        return;
    }
    uint32_t guest_slots[256] = {};
    void* glibc_slots[256] = {};
    bool ok = true;
    paired::run(
        state, (double)trace().size(), [&] { ok = guest_pass(guest_slots) && ok; },
        [&] { glibc_pass(glibc_slots); });
    if (!ok) state.SkipWithError("arena ran out");
}
BENCHMARK(BM_ArenaGuestVsGlibc);

} // namespace
