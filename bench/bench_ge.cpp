// Cost of the GE interpreter per command, next to the floor a table of
// empty handlers over the same guest words sets.
#include "graphics/ge.h"
#include "graphics/render.h"

#include "runtime/guest.h"
#include "runtime/memory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t LIST = 0x08100000;

constexpr uint32_t cmd(uint32_t op, uint32_t arg = 0) { return op << 24 | (arg & 0xFFFFFF); }

// State set-up as a game frame issues it between primitives: frame buffer,
// tests, blending, texture and CLUT, a world matrix, a light, a few
// commands the interpreter only counts.
std::vector<uint32_t> mixed_block() {
    std::vector<uint32_t> w = {
        cmd(0x9C, 0x088000), cmd(0x9D, 0x000200), cmd(0xD2, 3),        cmd(0x1E, 1),
        cmd(0x21, 1),        cmd(0xDF, 0x000A32), cmd(0xE0, 0x808080), cmd(0x22, 1),
        cmd(0xDB, 0xFF0004), cmd(0x23, 0),        cmd(0xE7, 1),        cmd(0xA0, 0x140000),
        cmd(0xA8, 0x090100), cmd(0xB8, 0x0808),   cmd(0xC3, 5),        cmd(0xC2, 0),
        cmd(0xC5, 0x00FF03), cmd(0xB0, 0x200000), cmd(0xB1, 0x080000), cmd(0xC6, 1),
        cmd(0xC7, 0),        cmd(0xC9, 0x000100), cmd(0xCB),           cmd(0x12, 0x00011E),
        cmd(0x01, 0x300000), cmd(0x42, 0x43F000), cmd(0x43, 0xC38800), cmd(0x45, 0x450000),
        cmd(0x46, 0x450000), cmd(0x4C, 0x006000), cmd(0x4D, 0x006000), cmd(0xD4, 0),
        cmd(0xD5, 0x043DDF), cmd(0x17, 1),        cmd(0x18, 1),        cmd(0x5F, 0),
        cmd(0x63, 0x3F8000), cmd(0x91, 0xFFFFFF), cmd(0xDC, 0),        cmd(0xE6, 0),
        cmd(0x9B, 1),        cmd(0x00),           cmd(0x3A, 0),
    };
    for (int i = 0; i < 12; ++i) w.push_back(cmd(0x3B, 0x3F8000));
    return w;
}

constexpr int BLOCKS = 64;

// Plants `BLOCKS` copies of the block and an END; returns the command count.
uint64_t plant_list(const std::vector<uint32_t>& block) {
    static bool ready = false;
    if (!ready) {
        if (psp_mem_init() != 0) std::abort();
        ready = true;
    }
    std::vector<uint32_t> words;
    for (int b = 0; b < BLOCKS; ++b) words.insert(words.end(), block.begin(), block.end());
    words.push_back(cmd(0x0C));
    if (psp_mem_write_block(LIST, words.data(), words.size() * 4) != 0) std::abort();
    psp_ge_init();
    psp_render_use(&psp_render_null);
    return words.size();
}

void run_lists(benchmark::State& state, const std::vector<uint32_t>& block) {
    const uint64_t n = plant_list(block);
    for (auto _ : state) {
        GeListEntry e{};
        e.pc = LIST;
        e.queued = 1;
        psp_ge_run_list(&e);
        benchmark::DoNotOptimize(e.pc);
    }
    state.counters["ns_per_cmd"] = benchmark::Counter(
        (double)(n * state.iterations()) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GeInterpMixed(benchmark::State& state) { run_lists(state, mixed_block()); }
void BM_GeInterpNops(benchmark::State& state) { run_lists(state, std::vector<uint32_t>(64, 0)); }

// The floor: the same guest reads and a table dispatch into empty handlers.
uint32_t g_sink;
void empty_handler(uint32_t arg) { benchmark::DoNotOptimize(arg); }
using Handler = void (*)(uint32_t);
Handler g_empty[256];

void BM_EmptyHandlers(benchmark::State& state) {
    const uint64_t n = plant_list(mixed_block());
    for (auto& h : g_empty) h = empty_handler;
    Handler* volatile table = g_empty; // keeps the calls indirect
    for (auto _ : state) {
        Handler* t = table;
        uint32_t pc = LIST;
        for (uint64_t i = 0; i < n; ++i) {
            const uint32_t word = psp_read32(pc);
            pc = (pc + 4) & 0x3FFFFFFF;
            t[word >> 24](word & 0xFFFFFF);
        }
        g_sink = pc;
        benchmark::DoNotOptimize(g_sink);
    }
    state.counters["ns_per_cmd"] = benchmark::Counter(
        (double)(n * state.iterations()) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_GeInterpMixed);
BENCHMARK(BM_GeInterpNops);
BENCHMARK(BM_EmptyHandlers);
