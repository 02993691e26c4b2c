// The guest DEFLATE decoder, called through the dispatcher as the game calls
// it, against zlib's inflate and libdeflate on the same streams: text,
// random bytes, runs and gradients, raw and zlib-wrapped, 1 MiB each.
// Throughput is of decoded bytes.
#include "paired.h"
#include "guest/register.h"
#include "guest/files/cache/inflate_fixture.h"
#include "runtime/guest.h"
#include "runtime/memory.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include "zlib_encode.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

namespace fx = inflate_fixture;

constexpr uint32_t kIn = 0x08400000;
constexpr uint32_t kOut = 0x08800000;
constexpr size_t kSize = 1 << 20;

struct Stream {
    std::vector<uint8_t> data, packed;
};

// Level 6, zlib's default; raw (-15) or zlib-wrapped (15).
const Stream& stream(int kind, bool raw) {
    static Stream cache[4][2];
    Stream& s = cache[kind][raw];
    if (s.data.empty()) {
        s.data = fx::make_data((fx::Kind)kind, kSize, 17);
        s.packed = zlib_encode::compress(s.data, 6, raw ? -15 : 15);
    }
    return s;
}

bool guest_ready() {
    static const bool ready = [] {
        if (psp_mem_init() != 0 || psp_mem_map_module(0, 0x3000000) != 0) return false;
        psp_cpu_reset();
        psp_recomp_register();
        fx::plant_tables();
        return true;
    }();
    return ready;
}

void BM_Guest(benchmark::State& state) {
    const int kind = (int)state.range(0);
    const bool raw = state.range(1) != 0;
    if (!guest_ready()) {
        state.SkipWithError("no guest memory");
        return;
    }
    const Stream& s = stream(kind, raw);
    std::vector<uint8_t> padded = s.packed;
    padded.insert(padded.end(), 3, 0);
    psp_mem_write_block(kIn, padded.data(), padded.size());
    const uint32_t entry = raw ? 0xBE974 : 0xCB1D8;
    uint32_t v0 = 0;
    for (auto _ : state) {
        psp_cpu.gpr[PSP_SP] = 0x08F00000;
        psp_cpu.gpr[PSP_A0] = kOut;
        psp_cpu.gpr[PSP_A1] = (uint32_t)kSize;
        psp_cpu.gpr[PSP_A2] = kIn;
        psp_cpu.gpr[PSP_A3] = 0x08300000;
        psp_cpu.gpr[PSP_RA] = 0;
        psp_call_from_host(entry);
        v0 = psp_cpu.gpr[PSP_V0];
    }
    if (v0 != kSize || std::memcmp(psp_mem_ptr(kOut, kSize), s.data.data(), kSize) != 0)
        state.SkipWithError("guest decoder gave other bytes");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kSize);
}

void BM_Zlib(benchmark::State& state) {
    const Stream& s = stream((int)state.range(0), state.range(1) != 0);
    std::vector<uint8_t> out(kSize);
    for (auto _ : state) {
        z_stream z{};
        inflateInit2(&z, state.range(1) ? -15 : 15);
        z.next_in = const_cast<Bytef*>(s.packed.data());
        z.avail_in = (uInt)s.packed.size();
        z.next_out = out.data();
        z.avail_out = (uInt)out.size();
        if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("zlib failed");
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kSize);
}

void BM_Libdeflate(benchmark::State& state) {
    const Stream& s = stream((int)state.range(0), state.range(1) != 0);
    std::vector<uint8_t> out(kSize);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        size_t got = 0;
        const libdeflate_result r =
            state.range(1) ? libdeflate_deflate_decompress(d, s.packed.data(), s.packed.size(), out.data(), kSize, &got)
                           : libdeflate_zlib_decompress(d, s.packed.data(), s.packed.size(), out.data(), kSize, &got);
        if (r != LIBDEFLATE_SUCCESS || got != kSize) state.SkipWithError("libdeflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    libdeflate_free_decompressor(d);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kSize);
}

// Arguments: data kind (0 text, 1 random, 2 runs, 3 gradient), raw (1) or zlib (0).
void kinds(benchmark::internal::Benchmark* b) {
    b->ArgNames({"kind", "raw"});
    for (int raw : {1, 0})
        for (int k = 0; k < 4; ++k) b->Args({k, raw});
}

// Both decoders on one stream in one benchmark; ratio = guest time / zlib
// time (below 1: the guest decoder is the faster).
void BM_GuestVsZlib(benchmark::State& state) {
    const int kind = (int)state.range(0);
    const bool raw = state.range(1) != 0;
    if (!guest_ready()) {
        state.SkipWithError("no guest memory");
        return;
    }
    const Stream& s = stream(kind, raw);
    std::vector<uint8_t> padded = s.packed;
    padded.insert(padded.end(), 3, 0);
    psp_mem_write_block(kIn, padded.data(), padded.size());
    std::vector<uint8_t> out(kSize);
    bool ok = true;
    paired::run(
        state, (double)kSize,
        [&] {
            psp_cpu.gpr[PSP_SP] = 0x08F00000;
            psp_cpu.gpr[PSP_A0] = kOut;
            psp_cpu.gpr[PSP_A1] = (uint32_t)kSize;
            psp_cpu.gpr[PSP_A2] = kIn;
            psp_cpu.gpr[PSP_A3] = 0x08300000;
            psp_cpu.gpr[PSP_RA] = 0;
            psp_call_from_host(raw ? 0xBE974 : 0xCB1D8);
            ok = ok && psp_cpu.gpr[PSP_V0] == kSize;
        },
        [&] {
            z_stream z{};
            inflateInit2(&z, raw ? -15 : 15);
            z.next_in = const_cast<Bytef*>(s.packed.data());
            z.avail_in = (uInt)s.packed.size();
            z.next_out = out.data();
            z.avail_out = (uInt)out.size();
            ok = ok && inflate(&z, Z_FINISH) == Z_STREAM_END;
            inflateEnd(&z);
            benchmark::DoNotOptimize(out.data());
        });
    if (!ok || std::memcmp(psp_mem_ptr(kOut, kSize), s.data.data(), kSize) != 0)
        state.SkipWithError("the decoders disagree");
}

BENCHMARK(BM_Guest)->Apply(kinds);
BENCHMARK(BM_GuestVsZlib)->Apply(kinds);
BENCHMARK(BM_Zlib)->Apply(kinds);
BENCHMARK(BM_Libdeflate)->Apply(kinds);

} // namespace
