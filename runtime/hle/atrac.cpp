#include "runtime/hle/atrac.h"

#include "runtime/guest.h"
#include "runtime/hle.h"
#include "runtime/log.h"
#include "runtime/memory.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---- decoder wrapper ---------------------------------------------------------

struct At3Decoder {
    AVCodecContext* ctx;
    AVPacket* packet;
    AVFrame* frame;
    int channels;
    int frame_samples;
    const At3Codec* codec;
};

namespace {

constexpr int kCodecAtrac3 = 86047;
constexpr int kCodecAtrac3Plus = 86055;

int ffmpeg_open(AVCodecContext* ctx, int codec_id) {
    const AVCodec* codec = avcodec_find_decoder((AVCodecID)codec_id);
    if (!codec) return -1;
    return avcodec_open2(ctx, codec, nullptr);
}

int ffmpeg_send(AVCodecContext* ctx, const AVPacket* packet) {
    return avcodec_send_packet(ctx, packet);
}

int ffmpeg_receive(AVCodecContext* ctx, AVFrame* frame) {
    return avcodec_receive_frame(ctx, frame);
}

void ffmpeg_flush(AVCodecContext* ctx) { avcodec_flush_buffers(ctx); }

const At3Codec* g_codec = &at3_ffmpeg_codec;

// FFmpeg would print to standard error on its own; its lines belong in the
// runtime log, which stays silent unless switched on.
thread_local int g_av_print_prefix = 1;

void at3_av_log(void* avcl, int level, const char* format, va_list args) {
    if (level > av_log_get_level() || !psp_log_enabled()) return;
    char line[1024];
    av_log_format_line2(avcl, level, format, args, line, sizeof line, &g_av_print_prefix);
    if (line[0]) psp_log("ffmpeg: %s", line);
}

void at3_route_av_log() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(at3_av_log); });
}

// The per-sample loops below branch only on their count, yet under coverage
// instrumentation every turn is a traced comparison, which made them most
// of the cost of a fuzzed decoding call. Coverage leaves them out; address
// and undefined-behaviour checks stay.
#if defined(__clang__)
#define AT3_SAMPLE_LOOP __attribute__((no_sanitize("coverage")))
#else
#define AT3_SAMPLE_LOOP
#endif

// Half away from zero, then clamped; written without branches so that the
// per-frame loop vectorises. NaN gives 0.
inline int16_t at3_float_to_s16(float v) {
    float x = v * 32768.0f;
    x += std::copysign(0.5f, x);
    x = std::max(x, -32768.0f);
    x = std::min(x, 32767.0f);
    x = x == x ? x : 0.0f;
    return (int16_t)(int32_t)x;
}

AT3_SAMPLE_LOOP void at3_convert_float(const float* in, int16_t* out, int k, int stride) {
    for (int i = 0; i < k; ++i) out[i * stride] = at3_float_to_s16(in[i]);
}

// Stereo is the common case and runs once per frame for the whole track, so
// it gets the four-wide path; same rule as at3_float_to_s16.
AT3_SAMPLE_LOOP void at3_convert_float_stereo(const float* l, const float* r, int16_t* out, int k) {
    int i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(32768.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 lo = _mm_set1_ps(-32768.0f);
    const __m128 hi = _mm_set1_ps(32767.0f);
    auto convert4 = [&](const float* in) {
        __m128 x = _mm_mul_ps(_mm_loadu_ps(in), scale);
        x = _mm_and_ps(x, _mm_cmpord_ps(x, x));
        x = _mm_add_ps(x, _mm_or_ps(half, _mm_and_ps(x, sign)));
        x = _mm_min_ps(_mm_max_ps(x, lo), hi);
        return _mm_cvttps_epi32(x);
    };
    for (; i + 4 <= k; i += 4) {
        const __m128i a = convert4(l + i);
        const __m128i b = convert4(r + i);
        const __m128i lr = _mm_packs_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), lr);
    }
#endif
    for (; i < k; ++i) {
        out[2 * i] = at3_float_to_s16(l[i]);
        out[2 * i + 1] = at3_float_to_s16(r[i]);
    }
}

AT3_SAMPLE_LOOP void at3_copy_s16(const int16_t* in, int16_t* out, int k, int stride) {
    for (int i = 0; i < k; ++i) out[i * stride] = in[i];
}

AT3_SAMPLE_LOOP void at3_silence(int16_t* out, int k, int stride) {
    for (int i = 0; i < k; ++i) out[i * stride] = 0;
}

} // namespace

const At3Codec at3_ffmpeg_codec = {ffmpeg_open, ffmpeg_send, ffmpeg_receive, ffmpeg_flush};

void at3_set_codec(const At3Codec* codec) { g_codec = codec ? codec : &at3_ffmpeg_codec; }

At3Decoder* at3_open(int plus, int channels, int rate, int block_align, const uint8_t* extra,
                     int extra_size) {
    if (channels < 1 || channels > 2) return nullptr;
    at3_route_av_log();
    At3Decoder* dec = static_cast<At3Decoder*>(std::calloc(1, sizeof(At3Decoder)));
    if (!dec) return nullptr;
    dec->channels = channels;
    dec->codec = g_codec;
    dec->ctx = avcodec_alloc_context3(nullptr);
    dec->packet = av_packet_alloc();
    dec->frame = av_frame_alloc();
    if (!dec->ctx || !dec->packet || !dec->frame) {
        at3_close(dec);
        return nullptr;
    }
    dec->ctx->sample_rate = rate;
    dec->ctx->block_align = block_align;
    av_channel_layout_default(&dec->ctx->ch_layout, channels);
    if (extra && extra_size > 0) {
        uint8_t* copy = static_cast<uint8_t*>(av_mallocz((size_t)extra_size + 64));
        if (!copy) {
            at3_close(dec);
            return nullptr;
        }
        std::memcpy(copy, extra, (size_t)extra_size);
        dec->ctx->extradata = copy; // the context frees it
        dec->ctx->extradata_size = extra_size;
    }
    if (dec->codec->open(dec->ctx, plus ? kCodecAtrac3Plus : kCodecAtrac3) < 0) {
        at3_close(dec);
        return nullptr;
    }
    const int announced = dec->ctx->frame_size;
    if (announced > 0 && announced <= ATRAC_MAX_FRAME_SAMPLES) dec->frame_samples = announced;
    else dec->frame_samples = plus ? 2048 : 1024;
    return dec;
}

int at3_frame_samples(const At3Decoder* dec) { return dec ? dec->frame_samples : 0; }

int at3_decode(At3Decoder* dec, const uint8_t* bytes, int len, int16_t* out, int max) {
    if (!dec || !bytes || len <= 0 || !out || max <= 0) return 0;
    if (av_new_packet(dec->packet, len) < 0) return 0;
    std::memcpy(dec->packet->data, bytes, (size_t)len);
    const int sent = dec->codec->send(dec->ctx, dec->packet);
    av_packet_unref(dec->packet);
    if (sent < 0) return 0;
    if (dec->codec->receive(dec->ctx, dec->frame) < 0) return 0;
    AVFrame* f = dec->frame;
    const int k = std::min(f->nb_samples, max);
    if (k <= 0) {
        av_frame_unref(f);
        return 0;
    }
    const int ch = dec->channels;
    // A frame with fewer planes than the stream has channels leaves the
    // missing channels silent rather than reading past the planes.
    const int planes = std::min(f->ch_layout.nb_channels, ch);
    if (ch == 2 && planes == 2 && f->format == AV_SAMPLE_FMT_FLTP && f->extended_data[0] &&
        f->extended_data[1]) {
        at3_convert_float_stereo(reinterpret_cast<const float*>(f->extended_data[0]),
                                 reinterpret_cast<const float*>(f->extended_data[1]), out, k);
        av_frame_unref(f);
        return k;
    }
    for (int c = 0; c < ch; ++c) {
        const bool have = c < planes && f->extended_data && f->extended_data[c];
        if (have && f->format == AV_SAMPLE_FMT_FLTP) {
            const float* in = reinterpret_cast<const float*>(f->extended_data[c]);
            at3_convert_float(in, out + c, k, ch);
        } else if (have && f->format == AV_SAMPLE_FMT_S16P) {
            at3_copy_s16(reinterpret_cast<const int16_t*>(f->extended_data[c]), out + c, k, ch);
        } else {
            at3_silence(out + c, k, ch);
        }
    }
    av_frame_unref(f);
    return k;
}

void at3_flush(At3Decoder* dec) {
    if (dec) dec->codec->flush(dec->ctx);
}

void at3_close(At3Decoder* dec) {
    if (!dec) return;
    avcodec_free_context(&dec->ctx);
    av_packet_free(&dec->packet);
    av_frame_free(&dec->frame);
    std::free(dec);
}

// ---- slots ---------------------------------------------------------------------

namespace {

constexpr uint32_t kTagAtrac3 = 0x270;
// ATRAC3+ encoders count their delay from a point this far before the
// first frame, depending on how many words their fact chunk carries.
constexpr uint32_t kShiftTwoWords = 368;
constexpr uint32_t kShiftThreeWords = 184;

struct AtracSlot {
    uint32_t used;
    uint32_t buffer_address;
    uint32_t buffer_size;
    // The file copy holds the first file_held bytes of the file in an
    // allocation of file_capacity bytes that grows as the game adds data;
    // bytes beyond file_held read as zeros. A header may announce up to
    // 4 GB while the game hands over a little at a time, so the copy is
    // never reserved, let alone zeroed, at the announced size.
    uint8_t* file;
    uint32_t file_held;
    uint32_t file_capacity;
    uint32_t file_size;
    uint32_t bytes_present;
    uint32_t data_offset;
    uint32_t data_size;
    uint32_t block_align;
    uint32_t channels;
    uint32_t frames;
    uint32_t total_samples;
    uint32_t delay;
    uint32_t end_sample;
    uint32_t has_loop;
    uint32_t loop_start;
    uint32_t loop_end;
    uint32_t position;
    uint32_t ended;
    int32_t loop_count;
    At3Decoder* decoder;
    int32_t next_frame;
    int32_t cached_frame;
    uint32_t cached_samples;
    uint32_t frame_samples;
    int16_t pcm[ATRAC_MAX_FRAME_SAMPLES * 2];
};

AtracSlot g_atrac[ATRAC_SLOTS];

uint32_t& reg(int r) { return psp_cpu.gpr[r]; }

// Read once: -1 until read.
std::atomic<int> g_trace{-1};

bool atrac_trace() {
    int on = g_trace.load(std::memory_order_relaxed);
    if (on < 0) {
        const char* v = std::getenv("RIVO2_TRACE_ATRAC");
        on = v && v[0] && std::strcmp(v, "0") != 0 ? 1 : 0;
        g_trace.store(on, std::memory_order_relaxed);
    }
    return on != 0;
}

void put32(uint32_t address, uint32_t value) {
    if (address) psp_write32(address, value);
}

AtracSlot* atrac_slot(uint32_t id) {
    if (id >= (uint32_t)ATRAC_SLOTS || !g_atrac[id].used) return nullptr;
    return &g_atrac[id];
}

// Host view of a guest range; a range that wraps past 4 GB is refused, as
// it would land at the bottom of the address space.
uint8_t* guest_range(uint32_t address, uint64_t length) {
    if ((uint64_t)address + length > 0x100000000ull) return nullptr;
    return static_cast<uint8_t*>(psp_mem_ptr(address, length));
}

uint32_t le16(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
uint32_t le32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void atrac_free(AtracSlot* s) {
    at3_close(s->decoder);
    std::free(s->file);
    std::memset(s, 0, sizeof *s);
}

// Writes len bytes at offset at of the file copy, growing it to hold them;
// a gap between what it held and at is zero-filled. Growth at least
// doubles, up to the file size, so streaming a file in small pieces copies
// it a bounded number of times. False when the memory is not there.
bool file_store(AtracSlot* s, uint32_t at, const uint8_t* src, uint32_t len) {
    const uint64_t need = (uint64_t)at + len;
    if (need > s->file_size) return false;
    if (need > s->file_capacity) {
        const uint64_t grown = std::min<uint64_t>(2ull * s->file_capacity, s->file_size);
        const uint64_t capacity = std::max(need, grown);
        uint8_t* file = static_cast<uint8_t*>(std::realloc(s->file, (size_t)capacity));
        if (!file) return false;
        s->file = file;
        s->file_capacity = (uint32_t)capacity;
    }
    if (at > s->file_held) std::memset(s->file + s->file_held, 0, at - s->file_held);
    if (len) std::memcpy(s->file + at, src, len);
    s->file_held = std::max(s->file_held, (uint32_t)need);
    return true;
}

// The block_align bytes of frame f: in the copy itself when it holds them,
// else in a scratch buffer with the part not held as zeros (the bytes a
// reset takes as present without their being copied).
const uint8_t* frame_bytes(const AtracSlot* s, uint32_t f) {
    const uint64_t at = s->data_offset + (uint64_t)f * s->block_align;
    if (at + s->block_align <= s->file_held) return s->file + at;
    thread_local std::vector<uint8_t> scratch;
    scratch.assign(s->block_align, 0);
    if (at < s->file_held) std::memcpy(scratch.data(), s->file + at, (size_t)(s->file_held - at));
    return scratch.data();
}

uint32_t frames_present(const AtracSlot* s) {
    if (s->bytes_present <= s->data_offset) return 0;
    const uint32_t whole = (s->bytes_present - s->data_offset) / s->block_align;
    return std::min(whole, s->frames);
}

int32_t remaining_frames(const AtracSlot* s) {
    if (s->bytes_present >= s->file_size) return -1;
    const int64_t left = (int64_t)frames_present(s) - s->position / s->frame_samples;
    return (int32_t)std::max<int64_t>(0, left);
}

bool loop_active(const AtracSlot* s) { return s->has_loop && s->loop_count != 0; }

uint32_t play_limit(const AtracSlot* s) { return loop_active(s) ? s->loop_end : s->end_sample; }

// What the header walk found before the "data" chunk.
struct RiffInfo {
    uint32_t format_tag;
    uint32_t channels;
    uint32_t sample_rate;
    uint32_t block_align;
    const uint8_t* extra;
    uint32_t extra_size;
    uint32_t fact_words;
    uint32_t fact[3];
    uint32_t has_loop;
    uint32_t smpl_start;
    uint32_t smpl_end;
    uint64_t data_offset;
    uint64_t data_chunk_size;
};

// Walks the chunks of the first `size` bytes. Every offset is 64-bit, so a
// chunk size near 4 GB cannot wrap the walk back into the buffer. Returns
// false when no "data" chunk header lies inside the bytes.
bool riff_walk(const uint8_t* b, uint64_t size, RiffInfo* info) {
    uint64_t at = 12;
    while (at + 8 <= size) {
        const uint8_t* h = b + at;
        const uint64_t chunk = le32(h + 4);
        const uint64_t payload = at + 8;
        const uint8_t* p = h + 8;
        if (std::memcmp(h, "fmt ", 4) == 0 && at + 26 <= size) {
            info->format_tag = le16(p + 0);
            info->channels = le16(p + 2);
            info->sample_rate = le32(p + 4);
            info->block_align = le16(p + 12);
            if (chunk > 17) {
                const uint32_t extra = le16(p + 16);
                if (extra && payload + 18 + extra <= size) {
                    info->extra = p + 18;
                    info->extra_size = extra;
                }
            }
        } else if (std::memcmp(h, "fact", 4) == 0 && at + 12 <= size && chunk >= 4) {
            const uint32_t words = (uint32_t)std::min<uint64_t>(chunk / 4, 3);
            info->fact_words = words;
            for (uint32_t i = 0; i < words; ++i)
                if (payload + 4 * i + 4 <= size) info->fact[i] = le32(p + 4 * i);
        } else if (std::memcmp(h, "smpl", 4) == 0 && at + 44 <= size && chunk >= 36) {
            if (at + 68 <= size && le32(p + 28) != 0 && chunk >= 60) {
                info->has_loop = 1;
                info->smpl_start = le32(p + 44);
                info->smpl_end = le32(p + 48);
            }
        } else if (std::memcmp(h, "data", 4) == 0) {
            info->data_offset = payload;
            info->data_chunk_size = chunk;
            return true;
        }
        at = payload + chunk + (chunk & 1);
    }
    return false;
}

// Decodes frame f into the slot's PCM buffer, first re-priming the decoder
// with up to two frames before f when it does not expect f next: the codecs
// overlap frames, so a cold start on f alone would be wrong.
void decode_frame(AtracSlot* s, uint32_t f) {
    const int fs = (int)s->frame_samples;
    if ((int32_t)f != s->next_frame) {
        at3_flush(s->decoder);
        for (uint32_t g = f >= 2 ? f - 2 : 0; g < f; ++g)
            at3_decode(s->decoder, frame_bytes(s, g), (int)s->block_align, s->pcm, fs);
    }
    const int got = at3_decode(s->decoder, frame_bytes(s, f), (int)s->block_align, s->pcm, fs);
    if (got < 1) {
        // Nothing kept, so the next call decodes this frame again afresh.
        s->cached_frame = -1;
        s->next_frame = -1;
        s->cached_samples = 0;
        return;
    }
    s->cached_frame = (int32_t)f;
    s->cached_samples = (uint32_t)got;
    s->next_frame = (int32_t)f + 1;
}

enum WrapResult { kWrapContinue, kWrapEnded, kWrapStop };

// The position has passed the limit e: end the track or go round the loop.
// A loop that went round without yielding a sample would go round forever
// within this call, so that ends the call instead.
WrapResult wrap(AtracSlot* s, uint32_t id, uint32_t e, uint32_t n, bool mid, uint32_t* n_at_wrap) {
    if (!loop_active(s)) {
        s->ended = 1;
        return kWrapEnded;
    }
    if (*n_at_wrap == n) return kWrapStop;
    *n_at_wrap = n;
    if (s->loop_count > 0) --s->loop_count;
    if (atrac_trace()) {
        if (mid)
            psp_log("atrac: DecodeData LOOP id=%u wrap %u -> %u (mid-block n=%d)\n", id, e,
                    s->loop_start, (int)n);
        else
            psp_log("atrac: DecodeData LOOP id=%u wrap %u -> %u\n", id, e, s->loop_start);
    }
    s->position = s->loop_start;
    return kWrapContinue;
}

} // namespace

void atrac_reset() {
    for (AtracSlot& s : g_atrac) atrac_free(&s);
}

void atrac_reset_switches_for_tests() { g_trace.store(-1, std::memory_order_relaxed); }

void hle_AtracSetDataAndGetID() {
    const uint32_t address = reg(PSP_A0);
    const uint32_t size = reg(PSP_A1);
    const uint8_t* b = size >= 12 ? guest_range(address, size) : nullptr;
    if (!b || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) {
        reg(PSP_V0) = ATRAC_ERROR_BAD_DATA;
        return;
    }
    int id = -1;
    for (int i = 0; i < ATRAC_SLOTS && id < 0; ++i)
        if (!g_atrac[i].used) id = i;
    if (id < 0) {
        reg(PSP_V0) = ATRAC_ERROR_BAD_ID;
        return;
    }
    AtracSlot* s = &g_atrac[id];
    atrac_free(s);
    const uint64_t file_size = (uint64_t)le32(b + 4) + 8;
    RiffInfo info{};
    info.channels = 2;
    if (size < 20 || !riff_walk(b, size, &info) || file_size > UINT32_MAX) {
        reg(PSP_V0) = ATRAC_ERROR_BAD_DATA;
        return;
    }
    const uint64_t data_size =
        std::min(info.data_chunk_size, file_size > info.data_offset ? file_size - info.data_offset : 0);
    if (info.block_align == 0 || info.data_offset == 0) {
        reg(PSP_V0) = ATRAC_ERROR_BAD_DATA;
        return;
    }
    // The decoder is opened before the positions are laid out, since it
    // decides how many samples a frame holds.
    At3Decoder* dec = at3_open(info.format_tag != kTagAtrac3, (int)info.channels,
                               (int)info.sample_rate, (int)info.block_align, info.extra,
                               (int)info.extra_size);
    if (!dec) {
        psp_log("rivo2: cannot open ATRAC decoder (tag 0x%X)\n", info.format_tag);
        reg(PSP_V0) = ATRAC_ERROR_BAD_DATA;
        return;
    }
    const uint64_t fs = (uint64_t)at3_frame_samples(dec);
    const uint64_t frames = data_size / info.block_align;
    const uint64_t span = frames * fs;
    // Positions are 32-bit, so a track whose samples do not fit is refused.
    if (span == 0 || span > UINT32_MAX) {
        at3_close(dec);
        reg(PSP_V0) = ATRAC_ERROR_BAD_DATA;
        return;
    }
    const uint64_t total = info.fact_words >= 1 && info.fact[0] ? info.fact[0] : span;
    uint64_t delay = 0, shift = 0;
    if (info.format_tag == kTagAtrac3) {
        if (info.fact_words >= 2) delay = info.fact[1];
    } else if (info.fact_words == 2) {
        delay = (uint64_t)info.fact[1] + kShiftTwoWords;
        shift = kShiftTwoWords;
    } else if (info.fact_words == 3) {
        delay = (uint64_t)info.fact[2] + kShiftThreeWords;
        shift = kShiftThreeWords;
    }
    if (delay >= span) delay = 0;
    const uint64_t end_sample = std::min(total + delay - 1, span - 1);
    uint64_t loop_start = 0, loop_end = 0;
    uint32_t has_loop = info.has_loop;
    if (has_loop) {
        loop_start = shift + info.smpl_start;
        loop_end = std::min<uint64_t>(shift + info.smpl_end, span - 1);
        if (loop_end < loop_start) has_loop = 0;
    }
    if (!has_loop) loop_start = loop_end = 0;
    // The copy starts with what the game handed over; it grows as the game
    // adds the rest.
    const uint32_t copied = (uint32_t)std::min<uint64_t>(size, file_size);
    s->file_size = (uint32_t)file_size;
    if (!file_store(s, 0, b, copied)) {
        atrac_free(s);
        at3_close(dec);
        reg(PSP_V0) = ATRAC_ERROR_BAD_DATA;
        return;
    }
    s->used = 1;
    s->buffer_address = address;
    s->buffer_size = size;
    s->bytes_present = copied;
    s->data_offset = (uint32_t)info.data_offset;
    s->data_size = (uint32_t)data_size;
    s->block_align = info.block_align;
    s->channels = info.channels;
    s->frames = (uint32_t)frames;
    s->total_samples = (uint32_t)std::min<uint64_t>(total, UINT32_MAX);
    s->delay = (uint32_t)delay;
    s->end_sample = (uint32_t)end_sample;
    s->has_loop = has_loop;
    s->loop_start = (uint32_t)loop_start;
    s->loop_end = (uint32_t)loop_end;
    s->position = (uint32_t)delay;
    s->ended = 0;
    s->loop_count = 0;
    s->decoder = dec;
    s->next_frame = 0;
    s->cached_frame = -1;
    s->cached_samples = 0;
    s->frame_samples = (uint32_t)fs;
    if (atrac_trace())
        psp_log("atrac: SetDataAndGetID id=%d frames=%u samples=%u raw=[%u..%u] has_loop=%d "
                "loop=[%u..%u] shift=%u\n",
                id, s->frames, s->total_samples, s->delay, s->end_sample, (int)s->has_loop,
                s->loop_start, s->loop_end, (uint32_t)shift);
    reg(PSP_V0) = (uint32_t)id;
}

void hle_AtracReleaseAtracID() {
    if (AtracSlot* s = atrac_slot(reg(PSP_A0))) atrac_free(s);
    reg(PSP_V0) = 0;
}

void hle_AtracDecodeData() {
    const uint32_t id = reg(PSP_A0);
    const uint32_t out_address = reg(PSP_A1);
    AtracSlot* s = atrac_slot(id);
    if (!s) {
        reg(PSP_V0) = ATRAC_ERROR_BAD_ID;
        return;
    }
    // One call yields at most one frame's worth, so a buffer sized for the
    // codec's frame is never overrun.
    const uint32_t per_call = s->frame_samples;
    const uint32_t ch = s->channels;
    const uint64_t out_bytes = (uint64_t)ch * per_call * 2;
    uint8_t* out = out_address ? guest_range(out_address, out_bytes) : nullptr;
    uint32_t n = 0;
    uint32_t end = 0;
    int16_t pcm[ATRAC_MAX_FRAME_SAMPLES * 2];
    uint32_t n_at_wrap = UINT32_MAX;
    if (s->ended) {
        end = 1;
    } else if (out) {
        while (n < per_call) {
            const uint32_t e = play_limit(s);
            if (s->position > e) {
                const WrapResult w = wrap(s, id, e, n, false, &n_at_wrap);
                if (w == kWrapEnded) end = 1;
                if (w != kWrapContinue) break;
                continue;
            }
            const uint32_t f = s->position / s->frame_samples;
            if (f >= s->frames || f >= frames_present(s)) break;
            if ((int32_t)f != s->cached_frame) decode_frame(s, f);
            if (s->cached_samples < 1) break;
            const uint32_t o = s->position % s->frame_samples;
            if (o >= s->cached_samples) {
                s->position = (f + 1) * s->frame_samples;
                continue;
            }
            const uint64_t k = std::min<uint64_t>(
                {s->cached_samples - o, per_call - n, (uint64_t)e - s->position + 1});
            std::memcpy(pcm + (size_t)n * ch, s->pcm + (size_t)o * ch, (size_t)k * ch * 2);
            n += (uint32_t)k;
            s->position += (uint32_t)k;
            if (s->position > e) {
                const WrapResult w = wrap(s, id, e, n, true, &n_at_wrap);
                if (w == kWrapEnded) end = 1;
                if (w != kWrapContinue) break;
            }
        }
    }
    if (s->ended && atrac_trace())
        psp_log("atrac: DecodeData END id=%u cur=%u/%u n=%d has_loop=%d loop_num=%d\n", id,
                s->position, s->end_sample, (int)n, (int)s->has_loop, s->loop_count);
    if (out) {
        std::memset(pcm + (size_t)n * ch, 0, (size_t)(per_call - n) * ch * 2);
        std::memcpy(out, pcm, (size_t)out_bytes);
        psp_mem_note_write(out_address, out_bytes);
    }
    put32(reg(PSP_A2), n);
    put32(reg(PSP_A3), end);
    put32(reg(PSP_T0), (uint32_t)remaining_frames(s));
    reg(PSP_V0) = 0;
}

void hle_AtracGetRemainFrame() {
    const uint32_t out = reg(PSP_A1);
    if (out) {
        const AtracSlot* s = atrac_slot(reg(PSP_A0));
        put32(out, s ? (uint32_t)remaining_frames(s) : 0xFFFFFFFFu);
    }
    reg(PSP_V0) = 0;
}

void hle_AtracGetStreamDataInfo() {
    const AtracSlot* s = atrac_slot(reg(PSP_A0));
    if (s) {
        put32(reg(PSP_A1), s->buffer_address);
        put32(reg(PSP_A2), std::min(s->file_size - s->bytes_present, s->buffer_size));
        put32(reg(PSP_A3), s->bytes_present);
    } else {
        put32(reg(PSP_A1), 0);
        put32(reg(PSP_A2), 0);
        put32(reg(PSP_A3), 0);
    }
    reg(PSP_V0) = 0;
}

void hle_AtracAddStreamData() {
    AtracSlot* s = atrac_slot(reg(PSP_A0));
    if (!s) {
        reg(PSP_V0) = ATRAC_ERROR_BAD_ID;
        return;
    }
    const uint32_t len =
        std::min({reg(PSP_A1), s->file_size - s->bytes_present, s->buffer_size});
    const uint8_t* src = len ? guest_range(s->buffer_address, len) : nullptr;
    if (src) {
        if (file_store(s, s->bytes_present, src, len)) s->bytes_present += len;
        else psp_log("rivo2: no memory for %u more bytes of ATRAC id %u\n", len, reg(PSP_A0));
    }
    reg(PSP_V0) = 0;
}

void hle_AtracGetSecondBufferInfo() {
    put32(reg(PSP_A1), 0);
    put32(reg(PSP_A2), 0);
    reg(PSP_V0) = ATRAC_ERROR_NO_SECOND_BUFFER;
}

void hle_AtracGetSoundSample() {
    const AtracSlot* s = atrac_slot(reg(PSP_A0));
    put32(reg(PSP_A1), s ? s->total_samples : 0);
    if (s && s->has_loop) {
        put32(reg(PSP_A2), s->loop_start > s->delay ? s->loop_start - s->delay : 0);
        put32(reg(PSP_A3), s->loop_end > s->delay ? s->loop_end - s->delay : 0);
    } else {
        put32(reg(PSP_A2), 0xFFFFFFFFu);
        put32(reg(PSP_A3), 0xFFFFFFFFu);
    }
    reg(PSP_V0) = 0;
}

void hle_AtracSetLoopNum() {
    const uint32_t id = reg(PSP_A0);
    const int32_t count = (int32_t)reg(PSP_A1);
    AtracSlot* s = atrac_slot(id);
    if (!s) {
        reg(PSP_V0) = ATRAC_ERROR_BAD_ID;
        return;
    }
    if (s->has_loop) {
        s->loop_count = count;
        if (atrac_trace())
            psp_log("atrac: SetLoopNum id=%u req=%d -> OK (loop=[%u..%u])\n", id, count,
                    s->loop_start, s->loop_end);
        reg(PSP_V0) = 0;
        return;
    }
    s->loop_count = 0;
    if (atrac_trace())
        psp_log("atrac: SetLoopNum id=%u req=%d -> 0x80630021 (no smpl loop)\n", id, count);
    reg(PSP_V0) = ATRAC_ERROR_NO_LOOP;
}

void hle_AtracGetBufferInfoForResetting() {
    const uint32_t info = reg(PSP_A2);
    uint8_t* p = info ? guest_range(info, 32) : nullptr;
    if (p) {
        std::memset(p, 0, 32);
        psp_mem_note_write(info, 32);
    }
    reg(PSP_V0) = 0;
}

void hle_AtracResetPlayPosition() {
    AtracSlot* s = atrac_slot(reg(PSP_A0));
    if (s) {
        const uint64_t p = (uint64_t)reg(PSP_A1) + s->delay;
        if (p > s->end_sample) {
            s->position = s->end_sample + 1;
            s->ended = 1;
        } else {
            s->position = (uint32_t)p;
            s->ended = 0;
        }
        const uint64_t upto = std::min<uint64_t>(
            (uint64_t)s->data_offset + ((uint64_t)(s->position / s->frame_samples) + 1) * s->block_align,
            s->file_size);
        s->bytes_present = (uint32_t)std::max<uint64_t>(s->bytes_present, upto);
        s->next_frame = -1;
        s->cached_frame = -1;
    }
    reg(PSP_V0) = 0;
}
