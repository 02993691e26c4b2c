// One SAS grain of 256 frames with all 32 voices playing, against the
// grain's real-time budget of 256 / 44,100 s. "x_realtime" is how many
// grains fit into one grain's budget, "budget_used" the fraction of the
// budget that one grain takes, both from the CPU time of the grains.
#include "paired.h"

#include "runtime/guest.h"
#include "runtime/hle/sas.h"
#include "runtime/memory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr uint32_t kData = 0x08900000;
constexpr uint32_t kOut = 0x08A00000;
constexpr uint32_t kBlocks = 256; // 4 KB of VAG data per voice
constexpr double kBudgetSeconds = 256.0 / 44100.0;

void set(std::initializer_list<uint32_t> args) {
    static constexpr int regs[] = {PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1, PSP_T2};
    size_t i = 0;
    for (uint32_t a : args) psp_cpu.gpr[regs[i++]] = a;
}

// Noisy VAG data with all five predictors and varied shifts, looping over
// its whole length, so every frame decodes, interpolates and mixes.
void plant_voice_data(uint32_t at) {
    uint32_t seed = 0x12345678u ^ at;
    for (uint32_t b = 0; b < kBlocks; ++b) {
        uint8_t block[16];
        block[0] = (uint8_t)(((b % 5) << 4) | (4 + b % 8));
        block[1] = b == 0 ? 4 : b == kBlocks - 1 ? 3 : 0;
        for (int i = 2; i < 16; ++i) {
            seed = seed * 1664525u + 1013904223u;
            block[i] = (uint8_t)(seed >> 24);
        }
        if (psp_mem_write_block(at + 16 * b, block, sizeof block) != 0) std::abort();
    }
}

void setup_voices() {
    if (psp_mem_init() != 0 || psp_mem_map_module(0, 0x3000000) != 0) std::abort();
    psp_cpu_reset();
    psp_sas_init();
    set({PSP_SAS_DEFAULT_GRAIN, PSP_SAS_VOICES, 0, 44100});
    hle_SasInit();
    for (uint32_t v = 0; v < (uint32_t)PSP_SAS_VOICES; ++v) {
        const uint32_t at = kData + v * kBlocks * 16;
        plant_voice_data(at);
        set({v, at, kBlocks * 16, 1});
        hle_SasSetVoice();
        set({v, 0x0C00 + v * 0x40}); // a little below to a little above the own rate
        hle_SasSetPitch();
        set({v, 0x600 + v * 16, 0x900 - v * 16});
        hle_SasSetVolume();
        set({v, 0x0A1F, 0x1FC5});
        hle_SasSetSimpleADSR();
        set({v});
        hle_SasSetKeyOn();
    }
}

// Sets the two figures from the CPU time the loop took on this thread
// (the grain runs on it alone), which a loaded machine does not inflate as
// it does the wall time; the counters' own rate flags would print them with
// a "/s" unit they do not have.
void report(benchmark::State& state, double start) {
    const double seconds = paired::thread_seconds() - start;
    const double per_grain = seconds / (double)state.iterations();
    state.counters["budget_used"] = per_grain / kBudgetSeconds;
    state.counters["x_realtime"] = kBudgetSeconds / per_grain;
}

void BM_SasGrain32Voices(benchmark::State& state) {
    setup_voices();
    const double start = paired::thread_seconds();
    for (auto _ : state) {
        set({kOut});
        hle_SasCore();
        benchmark::ClobberMemory();
    }
    report(state, start);
}
BENCHMARK(BM_SasGrain32Voices);

void BM_SasGrain32VoicesWithMix(benchmark::State& state) {
    setup_voices();
    const double start = paired::thread_seconds();
    for (auto _ : state) {
        set({kOut, 0, 0});
        hle_SasCoreWithMix();
        benchmark::ClobberMemory();
    }
    report(state, start);
}
BENCHMARK(BM_SasGrain32VoicesWithMix);

} // namespace
