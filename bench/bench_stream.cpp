// The stream player's decode thread against a scripted ATRAC decoder that
// hands out 2048 samples a decode: with the real blocking PCM output it is
// paced by the channel, and the samples it writes per second should match
// the 44,100 the song plays at; with an output that returns at once it
// shows the guest work of one turn.
#include "guest/register.h"
#include "runtime/guest.h"
#include "runtime/hle.h"
#include "runtime/hle/audio.h"
#include "runtime/hle/game_table.h"
#include "runtime/hle/services.h"
#include "runtime/memory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>

namespace {

constexpr uint32_t kPlayer = 0x196A80, kArgs = 0x08580000;
constexpr uint32_t kSamples = 2048;

constexpr uint32_t kNidCreateFlag = 0x55C20A00, kNidSetFlag = 0x1FB15A32, kNidClearFlag = 0x812346E4;
constexpr uint32_t kNidPollFlag = 0x30FD48F0, kNidCreateMutex = 0xB7D098C6, kNidExitThread = 0xAA73C935;
constexpr uint32_t kNidVblankCB = 0x46F186C3, kNidRemain = 0x9AE849A7, kNidDecode = 0x6A8C3CD5;
constexpr uint32_t kNidPanned = 0x13F592BC;

// One word stands in for every event flag the thread uses; the stubs ignore the flag id in a0.
uint32_t g_flag;
int g_turns, g_turn_limit;

uint32_t& gpr(int r) { return psp_cpu.gpr[r]; }
void create_flag() { g_flag = 0, gpr(PSP_V0) = 1; }
void set_flag() { g_flag |= gpr(PSP_A1), gpr(PSP_V0) = 0; }
// The argument is the mask of bits to keep, not of bits to drop: with 0x05 set, a mask of
// 0xFFFFFFFE leaves 0x04.
void clear_flag() { g_flag &= gpr(PSP_A1), gpr(PSP_V0) = 0; }
// One matching bit is enough for success, whatever wait mode the caller passes.
void poll_flag() { gpr(PSP_V0) = (g_flag & gpr(PSP_A1)) ? 0 : 0x800201AF; }
void zero() { gpr(PSP_V0) = 0; }
void remain() {
    psp_write32(gpr(PSP_A1), 0xFFFFFFFF);
    gpr(PSP_V0) = 0;
}
void decode() {
    const uint32_t out = gpr(PSP_A1);
    // Multiplying by 0x00010001 puts the same 16-bit value in both halves, so left and right carry
    // one ramp: sample 2047 becomes 0x07FF07FF. The output buffer must hold 2048 * 4 = 8192 bytes.
    for (uint32_t i = 0; i < kSamples; ++i) psp_write32(out + 4 * i, i * 0x00010001u);
    psp_write32(gpr(PSP_A2), kSamples);
    psp_write32(gpr(PSP_A3), 0);
    psp_write32(gpr(PSP_T0), 0xFFFFFFFF);
    gpr(PSP_V0) = 0;
}
// Ends the run: on the call that reaches the limit every flag bit is dropped, the started bit
// included, so the thread's next poll fails.
void vblank() {
    if (++g_turns >= g_turn_limit) g_flag = 0;
    gpr(PSP_V0) = 0;
}
void output_taken() { gpr(PSP_V0) = kSamples; }

// Takes at most four arguments, one for each register in the table; registers beyond those passed
// keep their old values.
uint32_t call(uint32_t address, std::initializer_list<uint32_t> args) {
    static constexpr int regs[4] = {PSP_A0, PSP_A1, PSP_A2, PSP_A3};
    int i = 0;
    for (uint32_t a : args) gpr(regs[i++]) = a;
    gpr(PSP_RA) = 0;
    psp_call_from_host(address);
    return gpr(PSP_V0);
}

bool stream_ready() {
    static const bool ready = [] {
        // SDL finds no driver of this name, so no sound device is opened. It has to be set before
        // the audio code first starts SDL.
        setenv("SDL_AUDIODRIVER", "rivo2_no_such_driver", 1);
        if (psp_mem_init() != 0 || psp_mem_map_module(0, 0x3000000) != 0) return false;
        psp_cpu_reset();
        psp_cpu.gpr[PSP_SP] = 0x08F00000;
        psp_hle_init();
        rivo2_hle_register();
        psp_recomp_register();
        // Registered after the regular handlers so that these stubs take their place.
        psp_hle_register(kNidCreateFlag, "bench", "flag", create_flag);
        psp_hle_register(kNidSetFlag, "bench", "flag", set_flag);
        psp_hle_register(kNidClearFlag, "bench", "flag", clear_flag);
        psp_hle_register(kNidPollFlag, "bench", "flag", poll_flag);
        psp_hle_register(kNidCreateMutex, "bench", "mutex", zero);
        psp_hle_register(kNidExitThread, "bench", "exit", zero);
        psp_hle_register(kNidVblankCB, "bench", "vblank", vblank);
        psp_hle_register(kNidRemain, "bench", "atrac", remain);
        psp_hle_register(kNidDecode, "bench", "atrac", decode);
        if (call(0xCB3F8, {}) != 0) return false; // the channel helper's start-up
        // Runs before the level and channel are written, so nothing it sets in the player can undo
        // them.
        call(0x159CC, {kPlayer});
        psp_write32(kPlayer + 0x10, 0x8000); // level
        psp_write32(kPlayer + 0x18, 0);      // channel 0
        // The thread gets its player indirectly: run_thread passes kArgs, and this word there
        // holds the player's address.
        psp_write32(kArgs, kPlayer);
        return true;
    }();
    return ready;
}

// One run of the thread for `turns` turns; the samples it wrote.
uint32_t run_thread(int turns) {
    // The turn count and the started bit are set anew for each run, since the previous one ended
    // by using up its turns and clearing the flag. Zeroing the count at 0x124 makes the result
    // cover this run alone.
    g_turns = 0;
    g_turn_limit = turns;
    g_flag = 0x04; // started
    psp_write32(kPlayer + 0x124, 0);
    call(0x16040, {0x148, kArgs});
    return psp_read32(kPlayer + 0x124);
}

void BM_DecodeThreadPacedByTheOutput(benchmark::State& state) {
    if (!stream_ready()) return state.SkipWithError("guest memory unavailable");
    // Both benchmarks bind the output themselves, so neither depends on which of them ran before.
    psp_hle_register(kNidPanned, "sceAudio", "sceAudioOutputPannedBlocking", hle_OutputPannedBlocking);
    double samples = 0;
    // A run of 44 turns yields 44 * 2048 = 90,112 samples, about 2.04 s of sound.
    for (auto _ : state) samples += run_thread(44);
    state.counters["samples_per_second"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
}
// Wall time is needed because waiting on the channel uses hardly any CPU time, which would make
// the rate far too high. The fixed three iterations keep the benchmark to about six seconds.
BENCHMARK(BM_DecodeThreadPacedByTheOutput)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DecodeTurnGuestWork(benchmark::State& state) {
    if (!stream_ready()) return state.SkipWithError("guest memory unavailable");
    psp_hle_register(kNidPanned, "sceAudio", "sceAudioOutputPannedBlocking", output_taken);
    // Several turns per run spread the cost of starting and leaving the thread.
    constexpr int kTurns = 64;
    for (auto _ : state) benchmark::DoNotOptimize(run_thread(kTurns));
    state.SetItemsProcessed(state.iterations() * kTurns);
    // Guest time per turn over the 46.4 ms that its 2048 samples play.
    state.counters["share_of_playing_time"] = benchmark::Counter(
        (double)state.iterations() * kTurns * kSamples / 44100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DecodeTurnGuestWork)->Unit(benchmark::kMicrosecond);

} // namespace
