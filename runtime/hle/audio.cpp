#include "runtime/hle/audio.h"

#include "runtime/guest.h"
#include "runtime/hle/audio_out.h"
#include "runtime/memory.h"

#include <cstdlib>

namespace {

struct AudioChannel {
    uint32_t reserved;
    uint32_t samples; // frames per block; 0 = the default
    uint32_t format;  // kept, not used: every block is 16-bit stereo
};

AudioChannel g_audio[PSP_AUDIO_CHANNELS];

constexpr uint32_t kFrameBytes = 4;

// Looked up on every call, so the switch can be flipped while running.
bool trace_channels() { return std::getenv("CORVANDEL_TRACE_SAS") != nullptr; }

uint32_t arg(int reg) { return psp_cpu.gpr[reg]; }
void ret(uint32_t v) { psp_cpu.gpr[PSP_V0] = v; }

// Channels outside 0..7 are taken (they share the last ring) but are most
// likely a bad channel word in the game's data, so each is said once.
constexpr int kOutsideRemembered = 16;
uint32_t g_outside_seen[kOutsideRemembered];
int g_outside_count;

void note_outside_channel(uint32_t ch) {
    for (int i = 0; i < g_outside_count; ++i) {
        if (g_outside_seen[i] == ch) return;
    }
    if (g_outside_count == kOutsideRemembered) return;
    g_outside_seen[g_outside_count++] = ch;
    psp_log("audio: output on channel %u (0x%08X), outside 0..7: it shares ring 8%s\n", ch, ch,
            g_outside_count == kOutsideRemembered ? "; further channels are not listed" : "");
}

void output_blocking(uint32_t ch, uint32_t vol_left, uint32_t vol_right, uint32_t buffer) {
    if (ch >= (uint32_t)PSP_AUDIO_CHANNELS) note_outside_channel(ch);
    uint32_t n = PSP_AUDIO_DEFAULT_SAMPLES;
    if (ch < (uint32_t)PSP_AUDIO_CHANNELS && g_audio[ch].samples != 0) n = g_audio[ch].samples;
    // The size comes from the guest unchecked: the whole block must lie in
    // guest memory, measured in 64 bits so a huge count cannot wrap.
    const void* p = buffer ? psp_mem_ptr(buffer, (uint64_t)n * kFrameBytes) : nullptr;
    if (p) {
        // One region holds at most 64 MiB, so n fits an int here.
        psp_audio_output((int)ch, (int)vol_left, (int)vol_right, (const int16_t*)p, (int)n);
    }
    psp_audio_wait(ch, (uint64_t)n * 1000000 / PSP_AUDIO_RATE);
    ret(n);
}

} // namespace

void psp_audio_channels_reset() {
    for (AudioChannel& c : g_audio) c = AudioChannel{};
    g_outside_count = 0;
}

void hle_ChReserve() {
    const int32_t ch = (int32_t)arg(PSP_A0);
    const uint32_t samples = arg(PSP_A1), format = arg(PSP_A2);
    if (trace_channels()) psp_log("audio: ChReserve ch %d samples %u format %u\n", ch, samples, format);
    int use = ch;
    if (ch < 0) {
        use = -1;
        for (int i = 0; i < PSP_AUDIO_CHANNELS && use < 0; ++i) {
            if (g_audio[i].reserved == 0) use = i;
        }
        if (use < 0) return ret(PSP_AUDIO_ERR_NO_CHANNEL);
    } else if (ch >= PSP_AUDIO_CHANNELS) {
        return ret(PSP_AUDIO_ERR_NO_CHANNEL);
    }
    g_audio[use] = AudioChannel{1, samples, format};
    ret((uint32_t)use);
}

void hle_ChRelease() {
    const uint32_t ch = arg(PSP_A0);
    if (ch >= (uint32_t)PSP_AUDIO_CHANNELS) return ret(PSP_AUDIO_ERR_NO_CHANNEL);
    g_audio[ch].reserved = 0;
    psp_audio_channel_stop(ch);
    ret(0);
}

void hle_SetChannelDataLen() {
    const uint32_t ch = arg(PSP_A0), samples = arg(PSP_A1);
    if (ch >= (uint32_t)PSP_AUDIO_CHANNELS) return ret(PSP_AUDIO_ERR_BAD_CHANNEL);
    g_audio[ch].samples = samples;
    if (trace_channels()) psp_log("audio: SetChannelDataLen ch %u samples %u\n", ch, samples);
    ret(0);
}

void hle_OutputBlocking() { output_blocking(arg(PSP_A0), arg(PSP_A1), arg(PSP_A1), arg(PSP_A2)); }

void hle_OutputPannedBlocking() { output_blocking(arg(PSP_A0), arg(PSP_A1), arg(PSP_A2), arg(PSP_A3)); }

// The game is never told of sound still queued.
void hle_GetChannelRestLength() { ret(0); }
