// ATRAC decoding: the sceAtrac3plus handlers and the decoder wrapper over
// FFmpeg's ATRAC3 and ATRAC3+ decoders.
#pragma once

#include <cstdint>

struct AVCodecContext;
struct AVPacket;
struct AVFrame;

void hle_AtracSetDataAndGetID();
void hle_AtracReleaseAtracID();
void hle_AtracDecodeData();
void hle_AtracGetRemainFrame();
void hle_AtracGetStreamDataInfo();
void hle_AtracAddStreamData();
void hle_AtracGetSecondBufferInfo();
void hle_AtracGetSoundSample();
void hle_AtracSetLoopNum();
void hle_AtracGetBufferInfoForResetting();
void hle_AtracResetPlayPosition();

constexpr uint32_t ATRAC_ERROR_BAD_ID = 0x80630003u;
constexpr uint32_t ATRAC_ERROR_BAD_DATA = 0x80630006u;
constexpr uint32_t ATRAC_ERROR_NO_LOOP = 0x80630021u;
constexpr uint32_t ATRAC_ERROR_NO_SECOND_BUFFER = 0x80630022u;
constexpr int ATRAC_SLOTS = 8;
// The largest frame either codec produces, per channel.
constexpr int ATRAC_MAX_FRAME_SAMPLES = 2048;

// The libavcodec calls the wrapper makes on an allocated context. They are
// function pointers so that tests can put a scripted decoder behind the
// wrapper and check what it is fed and how its output is converted.
struct At3Codec {
    // Finds and opens the decoder for the FFmpeg codec id on the prepared
    // context; 0 on success. It may set the context's frame_size.
    int (*open)(AVCodecContext* ctx, int codec_id);
    int (*send)(AVCodecContext* ctx, const AVPacket* packet);
    int (*receive)(AVCodecContext* ctx, AVFrame* frame);
    void (*flush)(AVCodecContext* ctx);
};

// FFmpeg's own calls.
extern const At3Codec at3_ffmpeg_codec;
// Replaces the calls for decoders opened from now on; nullptr restores
// FFmpeg's.
void at3_set_codec(const At3Codec* codec);

struct At3Decoder;

At3Decoder* at3_open(int plus, int channels, int rate, int block_align, const uint8_t* extra,
                     int extra_size);
// Samples per channel in one frame: what the decoder announces, else the
// codec's frame length (1024 for ATRAC3, 2048 for ATRAC3+).
int at3_frame_samples(const At3Decoder* dec);
// Decodes one packet into interleaved 16-bit samples, at most max per
// channel; returns the samples per channel written, 0 on any failure.
int at3_decode(At3Decoder* dec, const uint8_t* bytes, int len, int16_t* out, int max);
void at3_flush(At3Decoder* dec);
void at3_close(At3Decoder* dec);

// Back to no ids in use (tests; decoders are closed).
void atrac_reset();
// For tests only: the trace switch is read again on its next use.
void atrac_reset_switches_for_tests();
