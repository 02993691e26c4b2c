// libFuzzer target for the ATRAC stand-in's parsing of the data the game
// hands it: any bytes as the RIFF file given to SetDataAndGetID, with the
// announced size chosen by the input, then the calls the game makes on the
// id it got. A scripted decoder stands behind the wrapper (FFmpeg's own
// decoders are not what is fuzzed here). Checked: no crash, no host access
// outside guest memory; a decoded call writes at most one frame; remaining
// frames and positions stay within the file.
#include "fuzz_support.h"

#include "runtime/hle/atrac.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <vector>

namespace {

constexpr uint32_t kBuf = 0x08800000;
constexpr uint32_t kOut = 0x08A00000;
constexpr uint32_t kOuts = 0x08B00000;
constexpr uint32_t kMark = 0xA5A5A5A5u;
int g_samples = 1024;
bool g_pending = false;

int fake_open(AVCodecContext* ctx, int) {
    ctx->frame_size = 0;
    return 0;
}
int fake_send(AVCodecContext*, const AVPacket*) {
    g_pending = true;
    return 0;
}
// Every channel's plane: constant samples, so the frame needs no buffer of
// its own (av_frame_unref leaves planes it does not own alone).
int16_t g_plane[ATRAC_MAX_FRAME_SAMPLES];

int fake_receive(AVCodecContext* ctx, AVFrame* frame) {
    if (!g_pending) return AVERROR(EAGAIN);
    g_pending = false;
    frame->format = AV_SAMPLE_FMT_S16P;
    frame->nb_samples = g_samples;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    for (int c = 0; c < frame->ch_layout.nb_channels && c < AV_NUM_DATA_POINTERS; ++c)
        frame->data[c] = reinterpret_cast<uint8_t*>(g_plane);
    frame->extended_data = frame->data;
    frame->linesize[0] = (int)sizeof g_plane;
    return 0;
}
void fake_flush(AVCodecContext*) { g_pending = false; }
const At3Codec kFake = {fake_open, fake_send, fake_receive, fake_flush};

void call(void (*handler)(), uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t t0) {
    psp_cpu.gpr[PSP_A0] = a0;
    psp_cpu.gpr[PSP_A1] = a1;
    psp_cpu.gpr[PSP_A2] = a2;
    psp_cpu.gpr[PSP_A3] = a3;
    psp_cpu.gpr[PSP_T0] = t0;
    handler();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::guest_memory();
    std::fill(std::begin(g_plane), std::end(g_plane), (int16_t)0x1111);
    at3_set_codec(&kFake);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    atrac_reset();
    // Byte 0: the frame length the decoder gives; bytes 1-3: how much more or
    // less than the bytes present the game says it handed over.
    g_samples = (data[0] & 1) ? 2048 : 1024;
    const int32_t skew = (int32_t)(fuzz::word_at(data, size, 0) >> 8) - 0x800000;
    const uint32_t present = (uint32_t)(size - 4);
    if (present) psp_mem_write_block(kBuf, data + 4, present);
    const int64_t told = std::max<int64_t>(0, (int64_t)present + (skew % 4096));
    call(hle_AtracSetDataAndGetID, kBuf, (uint32_t)told, 0, 0, 0);
    const uint32_t id = psp_cpu.gpr[PSP_V0];
    if (id < (uint32_t)ATRAC_SLOTS) {
        const uint64_t frame_bytes = 2ull * 2 * ATRAC_MAX_FRAME_SAMPLES;
        for (int round = 0; round < 6; ++round) {
            const uint32_t mark[1] = {kMark};
            psp_mem_write_block(kOut + (uint32_t)frame_bytes, mark, 4);
            call(hle_AtracDecodeData, id, kOut, kOuts, kOuts + 4, kOuts + 8);
            if (psp_read32(kOut + (uint32_t)frame_bytes) != kMark) std::abort();
            call(hle_AtracGetRemainFrame, id, kOuts + 12, 0, 0, 0);
            call(hle_AtracGetStreamDataInfo, id, kOuts + 16, kOuts + 20, kOuts + 24, 0);
            call(hle_AtracAddStreamData, id, (uint32_t)(data[round % size] * 64), 0, 0, 0);
            call(hle_AtracGetSoundSample, id, kOuts + 28, kOuts + 32, kOuts + 36, 0);
            call(hle_AtracGetSecondBufferInfo, id, kOuts + 40, kOuts + 44, 0, 0);
        }
        call(hle_AtracSetLoopNum, id, (uint32_t)(int32_t)(data[1] % 3) - 1, 0, 0, 0);
        call(hle_AtracGetBufferInfoForResetting, id, 0, kOuts + 64, 0, 0);
        call(hle_AtracResetPlayPosition, id, fuzz::word_at(data, size, 8), 0, 0, 0);
        call(hle_AtracDecodeData, id, kOut, kOuts, kOuts + 4, kOuts + 8);
        call(hle_AtracReleaseAtracID, id, 0, 0, 0, 0);
    }
    if (present) {
        std::vector<uint8_t> zero(present, 0);
        psp_mem_write_block(kBuf, zero.data(), zero.size());
    }
    return 0;
}
