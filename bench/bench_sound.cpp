// One grain of the sound layer's guest work against the 5.805 ms that a
// grain of 256 frames lasts at 44100 Hz: the audio thread's two calls (the
// SAS mix of 30 sounding voices through the wrapper, the panned output
// through the channel library, its blocking wait left out), and the voice
// player's per-frame step with one sound play (a steal, once two instances
// sound).
#include "guest/register.h"
#include "runtime/guest.h"
#include "runtime/hle.h"
#include "runtime/hle/game_table.h"
#include "runtime/hle/sas.h"
#include "runtime/hle/services.h"
#include "runtime/memory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t kSoundSystem = 0x188100, kPlayer = 0x188948;
constexpr uint32_t kVag = 0x08A00000;
constexpr uint32_t kNidPanned = 0x13F592BC;

uint32_t call(uint32_t address, std::initializer_list<uint32_t> args) {
    static constexpr int regs[8] = {PSP_A0, PSP_A1, PSP_A2, PSP_A3, PSP_T0, PSP_T1, PSP_T2, PSP_T3};
    int i = 0;
    for (uint32_t a : args) psp_cpu.gpr[regs[i++]] = a;
    psp_cpu.gpr[PSP_RA] = 0;
    psp_call_from_host(address);
    return psp_cpu.gpr[PSP_V0];
}

void output_taken() { psp_cpu.gpr[PSP_V0] = 256; }

bool sound_ready() {
    static const bool ready = [] {
        setenv("SDL_AUDIODRIVER", "rivo2_no_such_driver", 1);
        if (psp_mem_init() != 0 || psp_mem_map_module(0, 0x3000000) != 0) return false;
        psp_cpu_reset();
        psp_cpu.gpr[PSP_SP] = 0x08F00000;
        psp_hle_init();
        rivo2_hle_register();
        psp_sas_init();
        psp_recomp_register();
        psp_hle_register(kNidPanned, "sceAudio", "sceAudioOutputPannedBlocking", output_taken);
        if (call(0xCB3F8, {}) != 0 || call(0xCCC08, {0x100}) != 0) return false;
        // A looping wave of 64 blocks on every voice, sounding on voices 0-29;
        // the plays take 30 and 31 and then steal the older of their two.
        std::vector<uint8_t> vag(48 + 16 * 64, 0);
        vag[16] = 0x00; vag[17] = 0x00; vag[18] = 0xAC; vag[19] = 0x44; // 44100 Hz, big-endian
        for (size_t b = 0; b < 64; ++b) {
            uint8_t* blk = vag.data() + 48 + 16 * b;
            blk[0] = 0x14;
            blk[1] = b == 0 ? 6 : b == 63 ? 3 : 2;
            for (int i = 2; i < 16; ++i) blk[i] = (uint8_t)(0x3C + 7 * i + b);
        }
        psp_mem_write_block(kVag, vag.data(), vag.size());
        for (uint32_t v = 0; v < 32; ++v) {
            call(0xCCF14, {v, kVag + 48, 16 * 64, 1});
            call(0xCCEC4, {v, 0x1000 + 64 * v});
            call(0xCCE60, {v, 0x400, 0x400, 0, 0});
            if (v < 30) call(0xCCD08, {v});
        }
        // The sound system's block addresses and one loaded one-wave sound.
        psp_write32(kSoundSystem + 16, kSoundSystem + 64);
        psp_write32(kSoundSystem + 20, kSoundSystem + 1088);
        const uint32_t rec = kPlayer + 24 + 28 * 5;
        psp_write32(rec, 0x01402050);
        psp_write32(rec + 4, kVag);
        psp_write32(rec + 12, 48 + 16 * 64);
        psp_write32(rec + 24, 0x1234);
        return true;
    }();
    return ready;
}

void BM_AudioThreadGrain(benchmark::State& state) {
    if (!sound_ready()) return state.SkipWithError("guest memory unavailable");
    uint32_t block = 0;
    for (auto _ : state) {
        const uint32_t at = psp_read32(kSoundSystem + 16 + 4 * block);
        benchmark::DoNotOptimize(call(0xCCB4C, {at}));
        benchmark::DoNotOptimize(call(0xCBF54, {1, 0x8000, 0x8000, at}));
        block ^= 1;
    }
    // Time per grain over the 5.805 ms that a grain lasts.
    state.counters["share_of_grain"] = benchmark::Counter((double)state.iterations() * 5.805e-3,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AudioThreadGrain)->Unit(benchmark::kMicrosecond);

void BM_VoiceStepAndPlay(benchmark::State& state) {
    if (!sound_ready()) return state.SkipWithError("guest memory unavailable");
    for (auto _ : state) {
        call(0x171FC, {kPlayer});
        benchmark::DoNotOptimize(call(0x17288, {kPlayer, 5, 127}));
    }
}
BENCHMARK(BM_VoiceStepAndPlay)->Unit(benchmark::kMicrosecond);

} // namespace
