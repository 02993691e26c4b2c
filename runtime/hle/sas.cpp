/*
 * Mixes up to PSP_SAS_VOICES voices of PS-ADPCM samples into 16-bit stereo in guest memory. The
 * guest's setter calls all pass through voice_function, which changes one voice under g_sas_lock.
 * Each Core call then renders one grain: for every playing voice, blocks are decoded on demand,
 * interpolated at the voice's pitch, scaled by envelope and volume, and summed in 64-bit
 * accumulators before the clamp to 16 bits. A voice needs its sample data set and a key-on before
 * it sounds, and it stops when its data or its release runs out. The lock guards the voices and
 * the settings from Init; the counters and the trace switch are atomics outside it.
 */
#include "runtime/hle/sas.h"

#include "runtime/guest.h"
#include "runtime/hle.h"
#include "runtime/memory.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Full envelope height, 2^30. render_voice shifts the height right by 18, so the top becomes
// 0x1000, which is unity in its 12-bit fixed point.
constexpr int32_t kEnvelopeTop = 0x40000000;
constexpr int32_t kDefaultReleaseRate = 0x400000;
constexpr uint32_t kUnityPitch = 0x1000;
constexpr int32_t kUnityVolume = 0x1000;
constexpr uint32_t kBlockBytes = 16;
// Compared with the whole flag byte, not tested as a bit: a block marked 7 ends the data and
// yields no samples, though it also contains the three bits below.
constexpr uint32_t kFlagsNoSample = 7;
constexpr uint32_t kFlagEnd = 1;
constexpr uint32_t kFlagLoop = 2;
constexpr uint32_t kFlagLoopStart = 4;
constexpr uint64_t kFaultLogLimit = 8;

// PS-ADPCM predictor pairs, in 1/64.
static const int32_t VAG_F0[5] = {0, 60, 115, 98, 122};
static const int32_t VAG_F1[5] = {0, 0, -52, -55, -60};

// Held for every access to g_voice, g_grain, g_max_voices and g_output_mode. It is not recursive,
// so a function that holds it must not call psp_sas_voice or voice_bits.
std::mutex g_sas_lock;
SasVoice g_voice[PSP_SAS_VOICES];
uint32_t g_grain = PSP_SAS_DEFAULT_GRAIN;
uint32_t g_max_voices = PSP_SAS_VOICES;
uint32_t g_output_mode;
// Goes up by one for each mixer call that has an output address, whatever the grain size.
std::atomic<uint64_t> g_frames_rendered;
std::atomic<uint64_t> g_samples_nonzero;
// Sample data or output ranges that left guest memory: the first few are
// logged, all are counted.
std::atomic<uint64_t> g_bad_ranges;

uint32_t& reg(int r) { return psp_cpu.gpr[r]; }

// Read once: -1 until read.
std::atomic<int> g_trace{-1};

// Threads that arrive together may each look the variable up; they store the same answer, so no
// lock is needed.
bool trace_on() {
    int on = g_trace.load(std::memory_order_relaxed);
    if (on < 0) {
        on = std::getenv("CORVANDEL_TRACE_SAS") != nullptr ? 1 : 0;
        g_trace.store(on, std::memory_order_relaxed);
    }
    return on != 0;
}

void note_bad_range(const char* what, uint32_t address, uint64_t length) {
    const uint64_t n = g_bad_ranges.fetch_add(1, std::memory_order_relaxed);
    if (n < kFaultLogLimit)
        psp_log("sas: %s 0x%08X+0x%llX is outside guest memory\n", what, address,
                (unsigned long long)length);
}

// Host view of [address, address + length), or nullptr when any of it lies
// outside guest memory. An address range that wraps past 4 GB is refused too,
// since it would silently land at the bottom of the address space.
const uint8_t* guest_range(uint32_t address, uint64_t length) {
    // The sum is made in 64 bits so that it cannot wrap. A range ending exactly at 4 GB passes
    // this test, and psp_mem_ptr then decides.
    if ((uint64_t)address + length > 0x100000000ull) return nullptr;
    return static_cast<const uint8_t*>(psp_mem_ptr(address, length));
}

// Rewinds the voice to the start of its data and forgets the decoder history. With primed at 0,
// render_voice fetches both interpolation samples afresh, and with loop_offset at 0, data without
// a loop-start mark loops to its beginning. Pitch phase and envelope are left alone, so SetVoice
// on a sounding voice swaps the data without restarting the envelope.
void clear_source(SasVoice& v) {
    v.read_offset = 0;
    v.loop_offset = 0;
    v.source_state = 0;
    v.block_index = 0;
    v.history1 = 0;
    v.history2 = 0;
    v.block_valid = 0;
    v.primed = 0;
}

void stop_voice(SasVoice& v) {
    v.on = 0;
    v.ended = 1;
}

// ---- VAG source -------------------------------------------------------------

bool decode_block(SasVoice& v) {
    if (v.source_state != 0) return false;
    // Only whole blocks are played: with size 40, the blocks at 0 and 16 are decoded, and the one
    // at 32 is refused because 48 is above 40.
    if ((uint64_t)v.read_offset + kBlockBytes > v.size) return false;
    const uint64_t at = (uint64_t)v.address + v.read_offset;
    const uint8_t* b = at <= 0xFFFFFFFFull ? guest_range((uint32_t)at, kBlockBytes) : nullptr;
    if (!b) {
        // Data that runs out of guest memory ends like data that runs out of
        // its size: the voice finishes instead of reading garbage.
        note_bad_range("sample data", (uint32_t)at, kBlockBytes);
        return false;
    }
    const uint32_t flags = b[1];
    if (flags == kFlagsNoSample) return false;
    // Noted before read_offset moves on, so that a loop returns to the marked block itself.
    if (flags & kFlagLoopStart) v.loop_offset = v.read_offset;
    // The high nibble of the first byte picks the predictor pair and the low one the shift.
    // Predictors from 5 up would index past the tables and become 0; shifts above 12 become 9.
    const uint32_t p = b[0] >= 0x50 ? 0 : b[0] >> 4;
    uint32_t shift = b[0] & 0xF;
    if (shift > 12) shift = 9;
    const int32_t f0 = VAG_F0[p], f1 = VAG_F1[p];
    int32_t h1 = v.history1, h2 = v.history2;
    for (int i = 0; i < PSP_SAS_BLOCK_SAMPLES; ++i) {
        // Two samples per byte, the low nibble first.
        const uint32_t nibble = (b[2 + i / 2] >> ((i & 1) * 4)) & 0xF;
        // The nibble is placed in the top four bits of a 16-bit value so that its sign comes
        // along: 0xF becomes 0xF000, which is -4096, and a shift of 4 makes it -256.
        const int32_t base = (int16_t)(uint16_t)(nibble << 12) >> shift;
        // The prediction adds 32 before the shift by 6 to round to nearest. The clamped value is
        // what goes into the history, so later samples are predicted from what was really output.
        const int32_t s = std::clamp(base + ((h1 * f0 + h2 * f1 + 32) >> 6), -32768, 32767);
        v.block[i] = (int16_t)s;
        h2 = h1;
        h1 = s;
    }
    // The history runs on into the next block, also across a loop, so blocks must be decoded in
    // playing order.
    v.history1 = h1;
    v.history2 = h2;
    v.read_offset += kBlockBytes;
    // The end flag takes effect after this block's samples. Looping needs both the flag in the
    // data and the voice's own loop setting; otherwise the source is finished.
    if (flags & kFlagEnd) {
        if ((flags & kFlagLoop) && v.loop) v.read_offset = v.loop_offset;
        else v.source_state = 1;
    }
    v.block_valid = 1;
    v.block_index = 0;
    return true;
}

// Hands out the next decoded sample, decoding a block when the current one is used up or none is
// valid yet. On false, *out keeps its old value, and the caller has to fill it.
bool next_sample(SasVoice& v, int16_t* out) {
    if (v.block_index >= PSP_SAS_BLOCK_SAMPLES || !v.block_valid) {
        if (!decode_block(v)) return false;
    }
    *out = v.block[v.block_index++];
    return true;
}

// ---- envelope ---------------------------------------------------------------

// One frame's step. Returns false when the release has run out: the voice
// stops with level 0 for this frame.
bool envelope_step(SasVoice& v) {
    switch (v.env_phase) {
    case PSP_SAS_ENV_ATTACK:
        // A rate outside 1 to kEnvelopeTop - 1, which includes 0 and negative values from the
        // guest, jumps to the top in a single frame.
        if (v.attack_rate >= 1 && v.attack_rate < kEnvelopeTop) {
            v.env_height += v.attack_rate; // both below 2^30: no wrap
            if (v.env_height >= kEnvelopeTop) {
                v.env_height = kEnvelopeTop;
                v.env_phase = PSP_SAS_ENV_DECAY;
            }
        } else {
            v.env_height = kEnvelopeTop;
            v.env_phase = PSP_SAS_ENV_DECAY;
        }
        return true;
    case PSP_SAS_ENV_DECAY:
        if (v.decay_rate < 1) {
            v.env_height = v.sustain_level;
            v.env_phase = PSP_SAS_ENV_SUSTAIN;
            return true;
        }
        // The step may pass below the sustain level; the next test brings the height back to it
        // exactly.
        if (v.env_height > v.sustain_level) v.env_height -= v.decay_rate;
        if (v.env_height <= v.sustain_level) {
            v.env_height = v.sustain_level;
            v.env_phase = PSP_SAS_ENV_SUSTAIN;
        }
        return true;
    case PSP_SAS_ENV_SUSTAIN:
        // A height of 0 does not stop the voice here. It stays on and silent until its data ends
        // or a key-off lets the release phase stop it.
        if (v.sustain_rate > 0) v.env_height = std::max(v.env_height - v.sustain_rate, 0);
        return true;
    case PSP_SAS_ENV_RELEASE:
        // A height smaller than the rate, or a rate that is not positive, ends the voice at once
        // instead of going below 0.
        if (v.release_rate > 0 && v.env_height >= v.release_rate) {
            v.env_height -= v.release_rate;
            if (v.env_height != 0) return true;
        }
        v.env_phase = PSP_SAS_ENV_OFF;
        v.env_height = 0;
        stop_voice(v);
        return false;
    default:
        return true;
    }
}

// ---- mixer ------------------------------------------------------------------

// Adds one voice's n frames to the accumulators. The volume products and the
// sums are 64-bit: a volume far above unity would wrap a 32-bit product and
// turn a loud sample into a quiet or inverted one; the final clamp to 16 bits
// saturates instead.
void render_voice(SasVoice& v, int64_t* left, int64_t* right, uint32_t n) {
    // Interpolation needs two samples, so the first call after a key-on or SetVoice fetches both.
    // Data with no sample stops the voice; data with just one repeats it as v.next and is marked
    // as finished.
    if (!v.primed) {
        if (!next_sample(v, &v.current)) {
            stop_voice(v);
            return;
        }
        if (!next_sample(v, &v.next)) {
            v.next = v.current;
            v.source_state = 2;
        }
        v.primed = 1;
    }
    // Pitch is in 1/0x1000 source samples per output frame. At 0x1800 the phase goes 0, 0x1800,
    // which takes one sample and leaves 0x800, then 0x2000, which takes two and leaves 0: three
    // samples in two frames.
    const uint32_t pitch = std::min(v.pitch, PSP_SAS_PITCH_MAX);
    for (uint32_t j = 0; j < n; ++j) {
        // Linear interpolation by the phase: between 100 and 200 at phase 0x800 the result is 150.
        int32_t s = v.current;
        if (v.pitch_phase != 0)
            s += ((int32_t)v.next - (int32_t)v.current) * (int32_t)v.pitch_phase >> 12;
        // The envelope moves before the sample is scaled, so the frame in which the release runs
        // out adds nothing, and neither do the rest of the grain's frames.
        if (!envelope_step(v)) return;
        const int64_t a = (int64_t)((v.env_height >> 18) * s >> 12);
        left[j] += (int64_t)v.volume_left * a >> 12;
        right[j] += a * (int64_t)v.volume_right >> 12;
        v.pitch_phase += pitch; // at most 0xFFF + PSP_SAS_PITCH_MAX
        // Samples are skipped one at a time, because each decoded sample depends on the two before
        // it.
        while (v.pitch_phase > 0xFFF) {
            v.pitch_phase -= 0x1000;
            // v.current was the last sample and its step is over, so the voice ends here.
            if (v.source_state == 2) {
                stop_voice(v);
                return;
            }
            v.current = v.next;
            if (!next_sample(v, &v.next)) {
                // Nothing follows the sample now in v.current, so it is interpolated towards
                // silence for one more source step before the voice stops.
                v.next = 0;
                v.source_state = 2;
            }
        }
    }
}

int16_t clamp16(int64_t x) { return (int16_t)std::clamp<int64_t>(x, -32768, 32767); }

// Renders one grain of g_grain stereo frames to the guest address. With mix set, the voices are
// added to what the buffer already holds; otherwise they replace it.
void mix_to_guest(uint32_t output, bool mix) {
    // These arrays hold PSP_SAS_MAX_GRAIN frames, and the loops trust g_grain to stay within that;
    // hle_SasInit enforces it.
    int64_t left[PSP_SAS_MAX_GRAIN] = {};
    int64_t right[PSP_SAS_MAX_GRAIN] = {};
    uint32_t n;
    int playing = 0;
    {
        std::lock_guard<std::mutex> hold(g_sas_lock);
        // The grain is copied under the lock, since an Init on another thread could change it
        // while the output is written below.
        n = g_grain;
        for (uint32_t i = 0; i < g_max_voices; ++i) {
            // A skipped voice keeps its place in the data, its phase and its envelope, so a paused
            // voice later resumes where it was.
            if (!g_voice[i].on || g_voice[i].paused || !g_voice[i].address) continue;
            // A local copy keeps the voice's fields in registers across the
            // accumulator stores.
            SasVoice v = g_voice[i];
            render_voice(v, left, right, n);
            g_voice[i] = v;
        }
        for (const SasVoice& v : g_voice) playing += v.on ? 1 : 0;
    }
    const uint64_t bytes = 4ull * n;
    int16_t frames[2 * PSP_SAS_MAX_GRAIN];
    const uint8_t* existing = guest_range(output, bytes);
    uint64_t nonzero = 0;
    if (existing) {
        if (mix) std::memcpy(frames, existing, bytes);
        for (uint32_t j = 0; j < n; ++j) {
            int32_t l = clamp16(left[j]), r = clamp16(right[j]);
            if (mix) {
                // The voices are clamped once before the addition and the total once after. A
                // voice sum of 40000 over an existing -10000 therefore gives 32767 - 10000 =
                // 22767, not 30000.
                l = clamp16((int64_t)l + frames[2 * j]);
                r = clamp16((int64_t)r + frames[2 * j + 1]);
            }
            frames[2 * j] = (int16_t)l;
            frames[2 * j + 1] = (int16_t)r;
            nonzero += (l != 0 || r != 0) ? 1 : 0;
        }
        psp_mem_write_block(output, frames, bytes);
    } else {
        // The voices have moved on regardless: the grain's time has passed.
        note_bad_range("output", output, bytes);
    }
    const uint64_t call = g_frames_rendered.fetch_add(1, std::memory_order_relaxed) + 1;
    const uint64_t total = g_samples_nonzero.fetch_add(nonzero, std::memory_order_relaxed) + nonzero;
    // Logs the first 20 calls and then every 64th, to keep the trace readable.
    if (trace_on() && (call <= 20 || call % 64 == 0))
        psp_log("sas: Core #%llu out 0x%08X grain %u voices playing %d nonzero so far %llu\n",
                (unsigned long long)call, output, n, playing, (unsigned long long)total);
}

// ---- voice functions ----------------------------------------------------------

// SetSimpleADSR's 7-bit rate codes: four steps per halving of the rate.
int32_t simple_rate(uint32_t code) {
    if (code == 127) return 0;
    if (code == 0) return kEnvelopeTop;
    if (code > 119) return 1;
    // Code 4 gives 0x20000000 / 4 = 0x08000000 and code 8 gives 0x10000000 / 4 = 0x04000000, half
    // of it; the codes between divide by 5, 6 and 7. The result never falls to 0 here, since 0
    // would mean no movement in the sustain phase.
    const uint32_t top = 0x40000000u >> (code >> 2);
    const uint32_t div = (code & 3) | 4;
    return div <= top ? (int32_t)(top / div) : 1;
}

// a2, a3, t0, t1, t2 of a voice function.
struct VoiceArgs {
    uint32_t a[5];
};

void apply_set_voice(SasVoice& v, const VoiceArgs& x) {
    v.address = x.a[0];
    v.size = x.a[1];
    v.loop = x.a[2];
    clear_source(v);
}

void apply_set_pitch(SasVoice& v, const VoiceArgs& x) { v.pitch = x.a[0]; }

void apply_set_volume(SasVoice& v, const VoiceArgs& x) {
    v.volume_left = (int32_t)x.a[0];
    v.volume_right = (int32_t)x.a[1];
}

// The low four flag bits choose which rates are replaced; the others keep their values. The
// sustain level is not touched.
void apply_set_adsr(SasVoice& v, const VoiceArgs& x) {
    const uint32_t flags = x.a[0];
    if (flags & 1) v.attack_rate = (int32_t)x.a[1];
    if (flags & 2) v.decay_rate = (int32_t)x.a[2];
    if (flags & 4) v.sustain_rate = (int32_t)x.a[3];
    if (flags & 8) v.release_rate = (int32_t)x.a[4];
}

// The exponential and direction bits are ignored: every segment is linear.
void apply_set_simple_adsr(SasVoice& v, const VoiceArgs& x) {
    const uint32_t w1 = x.a[0], w2 = x.a[1];
    v.attack_rate = simple_rate((w1 >> 8) & 0x7F);
    const uint32_t k = (w1 >> 4) & 0xF;
    // A field of 0 becomes rate 0, which envelope_step takes as a jump straight to the sustain
    // level.
    v.decay_rate = k == 0 ? 0 : (int32_t)(0x10000000u >> k);
    v.sustain_level = (int32_t)(((w1 & 0xF) + 1) << 26);
    v.sustain_rate = simple_rate((w2 >> 6) & 0x7F);
    const uint32_t s = w2 & 0x1F;
    // Fields 29 to 31 would shift the rate down to 0, and a key-off would replace that with the
    // much faster default, so they are held at 1, the slowest release.
    v.release_rate = s == 0 ? kEnvelopeTop : s <= 28 ? (int32_t)(0x10000000u >> s) : 1;
}

// Restarts the data, the phase and the envelope, and lifts a pause. Address, pitch, volumes and
// rates stay as set, so they may be set before the key-on.
void apply_key_on(SasVoice& v, const VoiceArgs&) {
    v.on = 1;
    v.ended = 0;
    v.paused = 0;
    clear_source(v);
    v.pitch_phase = 0;
    v.env_phase = PSP_SAS_ENV_ATTACK;
    v.env_height = 0;
    if (v.attack_rate == 0) v.attack_rate = kEnvelopeTop;
}

// Only starts the release: the voice stays on until envelope_step has brought it down, which does
// not happen while it is paused. The default rate takes 256 frames from full height, as 2^30 /
// 2^22 = 256.
void apply_key_off(SasVoice& v, const VoiceArgs&) {
    v.env_phase = PSP_SAS_ENV_RELEASE;
    if (v.release_rate == 0) v.release_rate = kDefaultReleaseRate;
}

// Describes one setter for voice_function, which does the register reading, tracing, voice check
// and locking for all of them. apply runs with g_sas_lock held and a valid voice, so it must not
// take the lock itself.
struct VoiceSetter {
    // printf format; the voice and then a2, a3, t0, t1, t2 are passed, and
    // the format takes as many of them as the function has arguments.
    const char* trace;
    void (*apply)(SasVoice&, const VoiceArgs&);
};

static const VoiceSetter kSetVoice = {"sas: SetVoice v%u vag 0x%08X size 0x%X loop %u\n",
                                      apply_set_voice};
static const VoiceSetter kSetPitch = {"sas: SetPitch v%u 0x%X\n", apply_set_pitch};
static const VoiceSetter kSetVolume = {"sas: SetVolume v%u l %d r %d\n", apply_set_volume};
static const VoiceSetter kSetADSR = {"sas: SetADSR v%u flags=0x%X a=0x%X d=0x%X s=0x%X r=0x%X\n",
                                     apply_set_adsr};
static const VoiceSetter kSetSimpleADSR = {"sas: SetSimpleADSR v%u 0x%X 0x%X\n",
                                           apply_set_simple_adsr};
static const VoiceSetter kKeyOn = {"sas: KeyOn v%u\n", apply_key_on};
static const VoiceSetter kKeyOff = {"sas: KeyOff v%u\n", apply_key_off};

void trace_setter(const VoiceSetter& f, uint32_t voice, const VoiceArgs& x) {
    psp_log(f.trace, voice, x.a[0], x.a[1], x.a[2], x.a[3], x.a[4]);
}

void voice_function(const VoiceSetter& f) {
    const uint32_t voice = reg(PSP_A1);
    const VoiceArgs x = {{reg(PSP_A2), reg(PSP_A3), reg(PSP_T0), reg(PSP_T1), reg(PSP_T2)}};
    // Traced before the voice number is checked, so that refused calls show up in the log too.
    if (trace_on()) trace_setter(f, voice, x);
    if (voice >= (uint32_t)PSP_SAS_VOICES) {
        reg(PSP_V0) = PSP_SAS_ERROR_VOICE;
        return;
    }
    {
        std::lock_guard<std::mutex> hold(g_sas_lock);
        f.apply(g_voice[voice], x);
    }
    reg(PSP_V0) = 0;
}

// One bit per voice for which the test holds.
uint32_t voice_bits(bool (*test)(const SasVoice&)) {
    std::lock_guard<std::mutex> hold(g_sas_lock);
    uint32_t bits = 0;
    for (int i = 0; i < PSP_SAS_VOICES; ++i)
        if (test(g_voice[i])) bits |= 1u << i;
    return bits;
}

struct SasFunction {
    uint32_t nid;
    const char* name;
    PspHleHandler handler;
};

static const SasFunction kFunctions[] = {
    {0x42778A9F, "__sceSasInit", hle_SasInit},
    {0x99944089, "__sceSasSetVoice", hle_SasSetVoice},
    {0xAD84D37F, "__sceSasSetPitch", hle_SasSetPitch},
    {0x440CA7D8, "__sceSasSetVolume", hle_SasSetVolume},
    {0x019B25EB, "__sceSasSetADSR", hle_SasSetADSR},
    {0xCBCD4F79, "__sceSasSetSimpleADSR", hle_SasSetSimpleADSR},
    {0x76F01ACA, "__sceSasSetKeyOn", hle_SasSetKeyOn},
    {0xA0CF2FA4, "__sceSasSetKeyOff", hle_SasSetKeyOff},
    {0xA3589D81, "__sceSasCore", hle_SasCore},
    {0x50A14DFC, "__sceSasCoreWithMix", hle_SasCoreWithMix},
    {0x68A46B95, "__sceSasGetEndFlag", hle_SasGetEndFlag},
    {0x787D04D5, "__sceSasSetPause", hle_SasSetPause},
    {0x2C8E6AB3, "__sceSasGetPauseFlag", hle_SasGetPauseFlag},
    {0x74AE582A, "__sceSasGetEnvelopeHeight", hle_SasGetEnvelopeHeight},
    {0x07F58C24, "__sceSasGetAllEnvelopeHeights", hle_SasGetAllEnvelopeHeights},
    {0xE175EF66, "__sceSasGetOutputmode", hle_SasGetOutputmode},
    {0xB7660A23, "__sceSasSetNoise", hle_SasAccept},
    {0x33D4AB37, "__sceSasRevType", hle_SasAccept},
    {0x267A6DD2, "__sceSasRevParam", hle_SasAccept},
    {0xD5A229C9, "__sceSasRevEVOL", hle_SasAccept},
    {0xF983B186, "__sceSasRevVON", hle_SasAccept},
};

} // namespace

// An attack rate and a sustain level at the top bring a keyed voice to full height in its first
// frame and keep it there through the decay phase, until the guest sets an envelope of its own.
void psp_sas_init() {
    std::lock_guard<std::mutex> hold(g_sas_lock);
    for (SasVoice& v : g_voice) {
        v = SasVoice{};
        v.pitch = kUnityPitch;
        v.volume_left = kUnityVolume;
        v.volume_right = kUnityVolume;
        v.attack_rate = kEnvelopeTop;
        v.sustain_level = kEnvelopeTop;
        v.release_rate = kDefaultReleaseRate;
    }
    g_grain = PSP_SAS_DEFAULT_GRAIN;
    g_max_voices = PSP_SAS_VOICES;
    g_output_mode = 0;
    g_frames_rendered.store(0, std::memory_order_relaxed);
    g_samples_nonzero.store(0, std::memory_order_relaxed);
    g_bad_ranges.store(0, std::memory_order_relaxed);
}

void psp_sas_reset_switches_for_tests() { g_trace.store(-1, std::memory_order_relaxed); }

void psp_sas_register() {
    for (const SasFunction& f : kFunctions) psp_hle_register(f.nid, "sceSasCore", f.name, f.handler);
}

// Returns a copy made under the lock, so the fields belong together even while another thread
// mixes. A number out of range gives a default voice.
SasVoice psp_sas_voice(uint32_t voice) {
    if (voice >= (uint32_t)PSP_SAS_VOICES) return SasVoice{};
    std::lock_guard<std::mutex> hold(g_sas_lock);
    return g_voice[voice];
}

void hle_SasInit() {
    const int32_t grain = (int32_t)reg(PSP_A1), voices = (int32_t)reg(PSP_A2);
    if (trace_on())
        psp_log("sas: Init grain %u voices %u mode %u rate %u\n", reg(PSP_A1), reg(PSP_A2),
                reg(PSP_A3), reg(PSP_T0));
    {
        std::lock_guard<std::mutex> hold(g_sas_lock);
        // Values out of range fall back to the defaults instead of being cut to the limit, and the
        // call still answers 0. Read as signed, 0xFFFFFFFF is -1 and gets the default as well. The
        // voices themselves are not reset.
        g_grain = grain <= 0 || grain > (int32_t)PSP_SAS_MAX_GRAIN ? PSP_SAS_DEFAULT_GRAIN
                                                                  : (uint32_t)grain;
        g_max_voices = voices <= 0 || voices > PSP_SAS_VOICES ? PSP_SAS_VOICES : (uint32_t)voices;
        g_output_mode = reg(PSP_A3);
    }
    reg(PSP_V0) = 0;
}

void hle_SasSetVoice() { voice_function(kSetVoice); }
void hle_SasSetPitch() { voice_function(kSetPitch); }
void hle_SasSetVolume() { voice_function(kSetVolume); }
void hle_SasSetADSR() { voice_function(kSetADSR); }
void hle_SasSetSimpleADSR() { voice_function(kSetSimpleADSR); }
void hle_SasSetKeyOn() { voice_function(kKeyOn); }
void hle_SasSetKeyOff() { voice_function(kKeyOff); }

void hle_SasCore() {
    // With output address 0 nothing is rendered and the voices stand still, unlike an address
    // outside guest memory, where they move on.
    if (reg(PSP_A1) != 0) mix_to_guest(reg(PSP_A1), false);
    reg(PSP_V0) = 0;
}

void hle_SasCoreWithMix() {
    if (reg(PSP_A1) != 0) mix_to_guest(reg(PSP_A1), true);
    reg(PSP_V0) = 0;
}

void hle_SasGetEndFlag() {
    // Tests on, so a voice that was never keyed counts as ended, while one in its release does
    // not.
    reg(PSP_V0) = voice_bits([](const SasVoice& v) { return v.on == 0; });
}

void hle_SasSetPause() {
    const uint32_t bits = reg(PSP_A1), value = reg(PSP_A2);
    {
        std::lock_guard<std::mutex> hold(g_sas_lock);
        // A nonzero value pauses the chosen voices and 0 resumes them; voices whose bit is clear
        // keep their state.
        for (int i = 0; i < PSP_SAS_VOICES; ++i)
            if (bits & (1u << i)) g_voice[i].paused = value;
    }
    reg(PSP_V0) = 0;
}

void hle_SasGetPauseFlag() {
    reg(PSP_V0) = voice_bits([](const SasVoice& v) { return v.paused != 0; });
}

void hle_SasGetEnvelopeHeight() {
    const uint32_t voice = reg(PSP_A1);
    reg(PSP_V0) = voice < (uint32_t)PSP_SAS_VOICES ? (uint32_t)psp_sas_voice(voice).env_height : 0;
}

void hle_SasGetAllEnvelopeHeights() {
    const uint32_t buffer = reg(PSP_A1);
    if (buffer != 0) {
        uint32_t words[PSP_SAS_VOICES];
        {
            std::lock_guard<std::mutex> hold(g_sas_lock);
            // Heights are scaled down by 16 bits here, so full height reads 0x4000, while
            // hle_SasGetEnvelopeHeight returns the unscaled 0x40000000.
            for (int i = 0; i < PSP_SAS_VOICES; ++i) words[i] = (uint32_t)g_voice[i].env_height >> 16;
        }
        if (!guest_range(buffer, sizeof words)) note_bad_range("envelope buffer", buffer, sizeof words);
        else psp_mem_write_block(buffer, words, sizeof words);
    }
    reg(PSP_V0) = 0;
}

// Returns the mode word that Init stored. The mixer does not read it and writes stereo frames in
// any mode.
void hle_SasGetOutputmode() {
    std::lock_guard<std::mutex> hold(g_sas_lock);
    reg(PSP_V0) = g_output_mode;
}

// Answers success for the noise and reverb functions and leaves the voices as they are.
void hle_SasAccept() { reg(PSP_V0) = 0; }
