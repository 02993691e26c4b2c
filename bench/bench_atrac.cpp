// What the ATRAC layers cost on top of libavcodec: one ATRAC3+ frame per
// iteration through raw send/receive, through the wrapper (plus the 16-bit
// conversion) and through the DecodeData handler (plus the slot's position
// logic and the copy into guest memory), all on the same packets.
#include "tests/byte_builder.h"
#include "runtime/guest.h"
#include "runtime/hle/atrac.h"
#include "runtime/memory.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Each benchmark decodes the same 560-byte packet over and over, so the times differ by the layers
// above the decoder. The raw and wrapper runs pass the packet from host memory, while the handler
// run first plants a whole file in guest memory and then passes its arguments in guest registers.
// All of them count 2048 samples per iteration, which makes their items per second comparable.
constexpr uint32_t kAlign = 0x230;
constexpr uint32_t kFrames = 64;
constexpr uint32_t kFileAt = 0x08800000;
constexpr uint32_t kOutAt = 0x08900000;
constexpr uint32_t kOutsAt = 0x08A00000;


// Silent stereo ATRAC3+ frames, the only ones there are to hand; real music
// costs the decoder more, so the ratios here are the upper bound.
std::vector<uint8_t> packet(uint32_t) {
    std::vector<uint8_t> p(kAlign, 0);
    p[0] = 0x60;
    return p;
}

// The whole track loops, so the handler never runs dry.
std::vector<uint8_t> track() {
    std::vector<uint8_t> b;
    put_tag(b, "RIFF");
    put32(b, 0);
    put_tag(b, "WAVE");
    put_tag(b, "fmt ");
    put32(b, 20);
    put16(b, 0xFFFE);
    put16(b, 2);
    put32(b, 44100);
    // Average bytes per second, rounded down: 44100 * 560 / 2048 = 12058.
    put32(b, 44100 * kAlign / 2048);
    put16(b, kAlign);
    put16(b, 0);
    put16(b, 2);
    put16(b, 0);
    put_tag(b, "smpl");
    put32(b, 60);
    // The smpl body is 15 words, the 60 bytes declared above: seven header words, the loop count,
    // one more header word and a single six-word loop entry.
    for (int i = 0; i < 7; ++i) put32(b, 0);
    put32(b, 1);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    // The loop end is inclusive: 64 * 2048 - 1 = 131071, the last sample of the track.
    put32(b, kFrames * 2048 - 1);
    put32(b, 0);
    put32(b, 0);
    put_tag(b, "data");
    put32(b, kFrames * kAlign);
    for (uint32_t f = 0; f < kFrames; ++f) {
        const std::vector<uint8_t> p = packet(f);
        b.insert(b.end(), p.begin(), p.end());
    }
    // The RIFF size leaves out its own 8-byte header and is known only once the chunks are in, so
    // the zero written at offset 4 is patched here: 35956 - 8 = 35948.
    const uint32_t size = (uint32_t)b.size() - 8;
    std::memcpy(b.data() + 4, &size, 4);
    return b;
}

void ensure_memory() {
    // The static initialiser maps guest memory once, however many times the benchmark library
    // enters the calling function.
    static bool ready = [] {
        if (psp_mem_init() != 0 || psp_mem_map_module(0, 0x3000000) != 0) std::abort();
        return true;
    }();
    (void)ready;
}

void BM_AtracRawLibavcodec(benchmark::State& state) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ATRAC3P);
    AVCodecContext* ctx = avcodec_alloc_context3(nullptr);
    ctx->sample_rate = 44100;
    ctx->block_align = kAlign;
    av_channel_layout_default(&ctx->ch_layout, 2);
    if (!codec || avcodec_open2(ctx, codec, nullptr) < 0) std::abort();
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const std::vector<uint8_t> p = packet(0);
    for (auto _ : state) {
        // The send takes its own reference to the packet's buffer, so each iteration allocates,
        // fills and drops a packet; that cost is part of the measured time.
        if (av_new_packet(pkt, kAlign) < 0) std::abort();
        std::memcpy(pkt->data, p.data(), kAlign);
        avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        if (avcodec_receive_frame(ctx, frame) < 0) std::abort();
        benchmark::DoNotOptimize(frame->extended_data[0][0]);
        av_frame_unref(frame);
    }
    state.SetItemsProcessed(state.iterations() * 2048);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
}
BENCHMARK(BM_AtracRawLibavcodec);

void BM_AtracWrapper(benchmark::State& state) {
    At3Decoder* dec = at3_open(1, 2, 44100, kAlign, nullptr, 0);
    if (!dec) std::abort();
    const std::vector<uint8_t> p = packet(0);
    static int16_t out[2048 * 2];
    for (auto _ : state) {
        // A short decode would make the sample count below wrong, so anything but a full frame
        // aborts.
        if (at3_decode(dec, p.data(), kAlign, out, 2048) != 2048) std::abort();
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetItemsProcessed(state.iterations() * 2048);
    at3_close(dec);
}
BENCHMARK(BM_AtracWrapper);

void BM_AtracDecodeDataHandler(benchmark::State& state) {
    ensure_memory();
    const std::vector<uint8_t> file = track();
    if (psp_mem_write_block(kFileAt, file.data(), file.size()) != 0) std::abort();
    psp_cpu.gpr[PSP_A0] = kFileAt;
    psp_cpu.gpr[PSP_A1] = (uint32_t)file.size();
    hle_AtracSetDataAndGetID();
    const uint32_t id = psp_cpu.gpr[PSP_V0];
    // The comparison is unsigned, so a negative error code is rejected as well.
    if (id >= 8) std::abort();
    psp_cpu.gpr[PSP_A0] = id;
    psp_cpu.gpr[PSP_A1] = 0xFFFFFFFFu;
    hle_AtracSetLoopNum();
    for (auto _ : state) {
        psp_cpu.gpr[PSP_A0] = id;
        psp_cpu.gpr[PSP_A1] = kOutAt;
        psp_cpu.gpr[PSP_A2] = kOutsAt;
        psp_cpu.gpr[PSP_A3] = kOutsAt + 4;
        psp_cpu.gpr[PSP_T0] = kOutsAt + 8;
        hle_AtracDecodeData();
        benchmark::DoNotOptimize(psp_read32(kOutsAt));
    }
    state.SetItemsProcessed(state.iterations() * 2048);
    // The library may run this function several times, and each run asks for a new ID.
    atrac_reset();
}
BENCHMARK(BM_AtracDecodeDataHandler);

} // namespace
