// The guest DEFLATE decoder, called through the dispatcher as the game calls
// it, against zlib's inflate and libdeflate on the same streams: text,
// random bytes, runs and gradients, raw and zlib-wrapped, 1 MiB each.
// Throughput is of decoded bytes; BM_GuestVsZlib and BM_GuestVsLibdeflate
// pair the guest with one peer and give their ratio.
//
// The guest's zlib front end reads the two-byte header and never checks the
// Adler-32 trailer, so against a zlib-wrapped stream the peers inflate its
// body raw (header skipped, trailer left unread); otherwise the ratio would
// mostly weigh the checksum. The peers' rows with adler32:1 decode the
// wrapped stream with its checksum, to show what that costs; no guest row
// stands against them.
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
#include <span>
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

// The deflate body of a stream: all of a raw one, a zlib one past its
// header. A raw decoder stops at the body's last block, before the trailer.
std::span<const uint8_t> body(const Stream& s, bool raw) {
    return std::span<const uint8_t>(s.packed).subspan(raw ? 0 : 2);
}

// zlib's inflate in one call: of the body raw, or of the whole zlib stream
// with its Adler-32 checked.
bool zlib_inflate(const Stream& s, bool raw, bool adler32, uint8_t* out) {
    const std::span<const uint8_t> in = adler32 ? std::span<const uint8_t>(s.packed) : body(s, raw);
    z_stream z{};
    if (inflateInit2(&z, adler32 ? 15 : -15) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = (uInt)in.size();
    z.next_out = out;
    z.avail_out = (uInt)kSize;
    const bool ok = inflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out == kSize;
    inflateEnd(&z);
    return ok;
}

bool libdeflate_inflate(libdeflate_decompressor* d, const Stream& s, bool raw, bool adler32, uint8_t* out) {
    const libdeflate_result r =
        adler32 ? libdeflate_zlib_decompress(d, s.packed.data(), s.packed.size(), out, kSize, nullptr)
                : libdeflate_deflate_decompress(d, body(s, raw).data(), body(s, raw).size(), out, kSize, nullptr);
    return r == LIBDEFLATE_SUCCESS;
}

const char* peer_label(bool raw, bool adler32) {
    return adler32 ? "zlib_wrapped_with_adler32" : raw ? "raw" : "zlib_body_raw_no_adler32";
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

// Arguments: kind, raw, adler32 (see peer_kinds).
void BM_Zlib(benchmark::State& state) {
    const bool raw = state.range(1) != 0, adler32 = state.range(2) != 0;
    const Stream& s = stream((int)state.range(0), raw);
    std::vector<uint8_t> out(kSize);
    bool ok = true;
    for (auto _ : state) {
        ok = zlib_inflate(s, raw, adler32, out.data()) && ok;
        benchmark::DoNotOptimize(out.data());
    }
    if (!ok || out != s.data) state.SkipWithError("zlib failed");
    state.SetLabel(peer_label(raw, adler32));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kSize);
}

void BM_Libdeflate(benchmark::State& state) {
    const bool raw = state.range(1) != 0, adler32 = state.range(2) != 0;
    const Stream& s = stream((int)state.range(0), raw);
    std::vector<uint8_t> out(kSize);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    bool ok = true;
    for (auto _ : state) {
        ok = libdeflate_inflate(d, s, raw, adler32, out.data()) && ok;
        benchmark::DoNotOptimize(out.data());
    }
    libdeflate_free_decompressor(d);
    if (!ok || out != s.data) state.SkipWithError("libdeflate failed");
    state.SetLabel(peer_label(raw, adler32));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kSize);
}

// Arguments: data kind (0 text, 1 random, 2 runs, 3 gradient), raw (1) or zlib (0).
void kinds(benchmark::internal::Benchmark* b) {
    b->ArgNames({"kind", "raw"});
    for (int raw : {1, 0})
        for (int k = 0; k < 4; ++k) b->Args({k, raw});
}

// The peers' rows: those of the guest without the checksum, then the
// zlib-wrapped streams again with their Adler-32 checked.
void peer_kinds(benchmark::internal::Benchmark* b) {
    b->ArgNames({"kind", "raw", "adler32"});
    for (int raw : {1, 0})
        for (int k = 0; k < 4; ++k) b->Args({k, raw, 0});
    for (int k = 0; k < 4; ++k) b->Args({k, 0, 1});
}

bool zlib_peer(const Stream& s, bool raw, uint8_t* out) { return zlib_inflate(s, raw, false, out); }
bool libdeflate_peer(const Stream& s, bool raw, uint8_t* out) {
    static libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    return libdeflate_inflate(d, s, raw, false, out);
}

// The guest decoder and a peer on one stream in one benchmark, the peer
// without the checksum; ratio = guest time / peer time (below 1: the guest
// decoder is the faster).
void guest_vs(benchmark::State& state, bool (*peer)(const Stream&, bool, uint8_t*)) {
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
            ok = peer(s, raw, out.data()) && ok;
            benchmark::DoNotOptimize(out.data());
        });
    if (!ok || out != s.data || std::memcmp(psp_mem_ptr(kOut, kSize), s.data.data(), kSize) != 0)
        state.SkipWithError("the decoders disagree");
    state.SetLabel(peer_label(raw, false));
}
void BM_GuestVsZlib(benchmark::State& state) { guest_vs(state, zlib_peer); }
void BM_GuestVsLibdeflate(benchmark::State& state) { guest_vs(state, libdeflate_peer); }

BENCHMARK(BM_Guest)->Apply(kinds);
BENCHMARK(BM_GuestVsZlib)->Apply(kinds);
BENCHMARK(BM_GuestVsLibdeflate)->Apply(kinds);
BENCHMARK(BM_Zlib)->Apply(peer_kinds);
BENCHMARK(BM_Libdeflate)->Apply(peer_kinds);

} // namespace
