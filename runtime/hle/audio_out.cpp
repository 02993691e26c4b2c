/*
 * Sound leaves the emulated firmware here: each channel has a ring of stereo frames, and SDL's
 * callback mixes the rings into the device buffer. psp_audio_output opens the device on the first
 * block it is given, scales that block by its volumes and appends it to a ring, which starts
 * playing once it holds enough. psp_audio_callback runs on SDL's audio thread, drains the playing
 * rings and applies the master volume last. psp_audio_wait holds the producer back after each
 * block, by ring level while callbacks are arriving and by a time grid otherwise. g_lock guards
 * the rings on both sides, so it is never held across a sleep or while the device is being
 * unpaused or closed.
 */
#include "runtime/hle/audio_out.h"

#include "runtime/guest.h"
#include "runtime/hle/display.h"
#include "runtime/hle/misc.h"
#include "runtime/log.h"
#include "runtime/threadman.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Positions and queued count frames, not samples or bytes; frame p sits at samples[2 * p] and
// samples[2 * p + 1]. The producer advances write_pos and the callback read_pos, both under
// g_lock, and queued tells a full ring from an empty one when the two are equal.
struct AudioRing {
    int16_t* samples; // PSP_AUDIO_RING_FRAMES interleaved stereo frames
    uint32_t write_pos;
    uint32_t read_pos;
    uint32_t queued;
    // Set once the ring has prefilled; the callback skips rings without it.
    uint32_t playing;
    // Set on release while sound remains: the ring drains, then goes idle without counting an
    // underrun.
    uint32_t stopping;
    // Marks a starvation already counted, so one gap spanning several callbacks is one underrun.
    // The next queued block clears it.
    uint32_t underrun;
    // Level the producer is held to, in frames; 0 until a first block has been queued.
    uint32_t target;
    uint32_t last_block;
    // Extra frames the producer may queue above target before psp_audio_wait holds it.
    uint32_t key_trim;
    // Sum over queued frames of the frames ahead of each one; divided by lat_frames it is the mean
    // queueing delay reported by the trace.
    double lat_sum;
    uint64_t lat_frames;
    uint64_t last_block_us; // host monotonic
    uint64_t blocks;
    uint64_t underruns;
    uint64_t silence;
    uint64_t dropped;
    // Sum of the levels left after each callback, averaged over fill_samples in the report.
    uint64_t fill_sum;
    uint64_t fill_samples;
    int32_t fill_min = -1; // none yet
    uint32_t fill_max;
    uint32_t peak; // largest sample magnitude queued
};

// Ring starvation this close to the last block is an underrun; beyond it
// the producer has stopped and the ring must prefill again.
constexpr uint64_t kIdleAfterUs = 100001;
// A callback older than this means the device has stalled and the
// producer paces by the grid instead of the ring.
constexpr uint64_t kStalledAfterUs = 200000;
// A grid this far behind restarts at the present instead of letting the
// producer rush to catch up.
constexpr uint64_t kGridSlackUs = 100000;
// Capping the target at half the ring leaves room above it for the next block, which would
// otherwise be dropped whole.
constexpr uint32_t kMaxTarget = PSP_AUDIO_RING_FRAMES / 2;
// Blocks above this size are streamed music rather than short effects.
constexpr int kLargeBlock = 512;
// Blocks up to this many frames get the key trim.
constexpr int kKeyBlock = 256;

std::mutex g_lock; // the rings and the device state
AudioRing g_ring[PSP_AUDIO_RINGS];
// 0 before the first output, 1 while the device runs, -1 when opening failed. It is atomic because
// psp_audio_wait tests it without the lock.
std::atomic<int> g_dev_state{0};
bool g_audio_subsystem = false; // SDL's audio subsystem started by the open
SDL_AudioDeviceID g_dev;
int g_dev_samples = 1024; // written at the open, under g_lock
std::atomic<int> g_master_vol{100};
std::atomic<int> g_bgm_offset_ms{0};
std::atomic<int> g_key_trim_ms{0};
// Start time of the latest completed callback; 0 means none has run yet.
std::atomic<uint64_t> g_last_cb_us{0};
// Per ring, the host time up to which the grid has already scheduled blocks.
uint64_t g_due_us[PSP_AUDIO_RINGS];        // under g_lock
uint64_t g_underruns_other[PSP_AUDIO_RINGS]; // under g_lock

// Level statistics: one writer (the baton holder), read by the report.
std::atomic<uint64_t> g_mag_sum{0};
// Counts frames, not calls; it is the divisor for the mean level.
std::atomic<uint64_t> g_calls{0};
std::atomic<uint32_t> g_mag_max{0};
// Starts at the top of the range so that the first block's peak replaces it.
std::atomic<uint32_t> g_mag_min{32767};
std::atomic<uint64_t> g_audio_blocks{0};
// Holds the largest block peak, a sample magnitude rather than a number of blocks.
std::atomic<uint32_t> g_audio_maxblocks{0};

// Trace state, touched only by the callback.
uint32_t g_cb_n[PSP_AUDIO_RINGS];
// 0 stands for no callback measured yet.
uint32_t g_cb_min;
uint32_t g_cb_max;
uint64_t g_start_us;
uint64_t g_last_report_us;

// Settings read once: -1 until read.
std::atomic<int> g_trace{-1};
int64_t g_env_key_trim = -1; // baton holder only
int64_t g_ahead_us = -1;     // baton holder only

struct NamedSetting {
    const char* name;
    int ms;
};
// Matched exactly, case included; any other text is read as a number of milliseconds.
static const NamedSetting kBufferNames[] = {
    {"auto", 16},
    {"low", 16},
    {"normal", 32},
    {"high", 40},
};

// A decimal environment value clamped into int range; fallback when unset
// or empty.
int64_t env_number(const char* name, int64_t fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    // Text without leading digits gives 0, not the fallback, and "12ms" gives 12. The clamp to int
    // range keeps the later products with the sample rate within 64 bits.
    const long long n = std::strtoll(v, nullptr, 10);
    return std::clamp<long long>(n, INT_MIN, INT_MAX);
}

// Unset or empty gives 16, but a value that parses to zero or less, such as "abc" or "0", gives
// 32. The environment is read on every call, whereas the device keeps the buffer size chosen at
// its opening.
int buffer_setting() {
    const char* v = std::getenv("QUORVANTIL_AUDIO_BUF_MS");
    if (!v || !*v) return 16;
    for (const NamedSetting& s : kBufferNames) {
        if (std::strcmp(v, s.name) == 0) return s.ms;
    }
    const int64_t n = env_number("QUORVANTIL_AUDIO_BUF_MS", 0);
    return n <= 0 ? 32 : (int)n;
}

bool trace_on() {
    int t = g_trace.load(std::memory_order_relaxed);
    if (t < 0) {
        const char* v = std::getenv("QUORVANTIL_TRACE_AUDIO");
        // Only the first character counts: anything starting with 0 leaves tracing off.
        t = (v && *v && *v != '0') ? 1 : 0;
        g_trace.store(t, std::memory_order_relaxed);
    }
    return t == 1;
}

int16_t saturate(int32_t v) { return (int16_t)std::clamp(v, -32768, 32767); }

// Gives 0 when then is later than now. The callback reads the clock before taking g_lock, so a
// producer holding the lock can stamp a newer last_block_us; plain unsigned subtraction would wrap
// to a huge age and stop a ring that was just fed.
uint64_t elapsed(uint64_t now, uint64_t then) { return now > then ? now - then : 0; }

bool callback_recent(uint64_t now) {
    const uint64_t last = g_last_cb_us.load(std::memory_order_relaxed);
    return last != 0 && elapsed(now, last) < kStalledAfterUs;
}

void audio_callback(void* userdata, Uint8* stream, int len) {
    psp_audio_callback(userdata, stream, len);
}

// The caller holds g_lock. The state is set to -1 first, so each early return leaves it there and
// later outputs do not try the device again.
void open_device_locked() {
    g_dev_state.store(-1, std::memory_order_relaxed);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        psp_log("corvandel: SDL_InitSubSystem(AUDIO) failed (%s)\n", SDL_GetError());
        return;
    }
    g_audio_subsystem = true;
    const int setting = buffer_setting();
    SDL_AudioSpec want{};
    SDL_AudioSpec got{};
    want.freq = (int)PSP_AUDIO_RATE;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    // Settings up to 16 ask for 256 frames, 17 to 32 for 512 and larger ones for 1024, so "normal"
    // gives 512 and "high" 1024.
    want.samples = setting < 17 ? 256 : setting < 33 ? 512 : 1024;
    want.callback = audio_callback;
    // With no changes allowed, SDL converts for the hardware itself, so the callback keeps
    // producing 16-bit stereo at the requested rate.
    g_dev = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (g_dev == 0) {
        psp_log("corvandel: SDL_OpenAudioDevice failed (%s)\n", SDL_GetError());
        return;
    }
    g_dev_samples = got.samples ? got.samples : want.samples;
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!driver) driver = "?";
    psp_report("audio: driver=%s asked %d Hz/%d frames, got %d Hz/%d frames fmt %d ch %d\n",
               driver, want.freq, want.samples, got.freq, got.samples, got.format, got.channels);
    psp_perf_note("audio: driver=%s asked %d Hz/%d frames, got %d Hz/%d frames (device buffer %.1f ms)\n",
                  driver, want.freq, want.samples, got.freq, g_dev_samples,
                  g_dev_samples * 1000.0 / PSP_AUDIO_RATE);
    // The device stays paused until g_lock is released: unpausing takes
    // SDL's mixer lock, which the callback holds while it waits for g_lock.
    g_dev_state.store(1, std::memory_order_relaxed);
}

// The setter's value is in milliseconds and wins when positive: 10 ms at 44100 Hz is 441 frames.
// The environment value is used as frames directly and is read once, then kept until the test
// reset.
uint32_t key_trim_for(int count) {
    if (count > kKeyBlock) return 0;
    const int ms = g_key_trim_ms.load(std::memory_order_relaxed);
    if (ms > 0) return (uint32_t)((int64_t)ms * PSP_AUDIO_RATE / 1000);
    if (g_env_key_trim < 0) g_env_key_trim = std::max<int64_t>(0, env_number("QUORVANTIL_KEY_TRIM", 0));
    return (uint32_t)g_env_key_trim;
}

// How many frames should be waiting in a ring fed with blocks of this size. With a 256-frame
// device and the default setting the base is 256 + 352 = 608. The result is never 0, which lets
// psp_audio_wait take a zero target as a ring that was never fed.
uint32_t prefill_target(int count) {
    int64_t base = g_dev_samples + (buffer_setting() < 20 ? 352 : 793);
    if (count > kLargeBlock) {
        // The BGM offset plus 9 ms, in frames; C++ division truncates toward
        // zero as the offset's sign requires.
        const int64_t q = ((int64_t)g_bgm_offset_ms.load(std::memory_order_relaxed) * PSP_AUDIO_RATE + 396900) / 1000;
        // For a 1024-frame block on a 256-frame device, offset 0 gives q = 396 and 1024 + 256 -
        // 396 = 884, which beats the base of 608. An offset of -50 ms gives q = -1808 and 3088
        // frames before the cap: negative offsets queue more, positive ones less, but never below
        // the base.
        base = std::max<int64_t>(base, count + g_dev_samples - q);
    }
    const int64_t latency_ms = env_number("QUORVANTIL_AUDIO_LATENCY_MS", 0);
    // The latency setting can only raise the target.
    if (latency_ms > 0) base = std::max<int64_t>(base, latency_ms * PSP_AUDIO_RATE / 1000);
    return (uint32_t)std::min<int64_t>(base, kMaxTarget);
}

struct BlockLevels {
    uint64_t mag_sum; // sum of the per-frame peaks
    uint32_t peak;
};

// Separate loads and stores are enough because there is a single writer; a second thread calling
// this would lose updates. It runs after g_lock has been released.
void note_levels(const BlockLevels& b, int count) {
    const auto add = [](auto& a, auto v) { a.store(a.load(std::memory_order_relaxed) + v, std::memory_order_relaxed); };
    add(g_mag_sum, b.mag_sum);
    add(g_calls, (uint64_t)count);
    add(g_audio_blocks, (uint64_t)1);
    if (b.peak > g_mag_max.load(std::memory_order_relaxed)) g_mag_max.store(b.peak, std::memory_order_relaxed);
    if (b.peak < g_mag_min.load(std::memory_order_relaxed)) g_mag_min.store(b.peak, std::memory_order_relaxed);
    if (b.peak > g_audio_maxblocks.load(std::memory_order_relaxed)) {
        g_audio_maxblocks.store(b.peak, std::memory_order_relaxed);
    }
}

// Scales and queues one block on a ring of the running device; false when
// the block was discarded or dropped.
bool queue_block_locked(int index, int32_t vl, int32_t vr, const uint8_t* in, int count, BlockLevels* levels) {
    AudioRing& r = g_ring[index];
    // Rings get their memory on their first block, so unused channels cost none. The buffer stays
    // allocated until the test reset.
    if (!r.samples) r.samples = (int16_t*)std::calloc(PSP_AUDIO_RING_FRAMES * 2, sizeof(int16_t));
    if (!r.samples) return false;
    // A block is queued whole or not at all. queued never exceeds the ring size, so the
    // subtraction cannot wrap.
    if ((uint32_t)count > PSP_AUDIO_RING_FRAMES - r.queued) {
        ++r.dropped;
        return false;
    }
    uint32_t w = r.write_pos;
    for (int i = 0; i < count; ++i) {
        // The frames may sit at any guest address, so samples are read bytewise.
        int16_t s[2];
        std::memcpy(s, in + (size_t)i * 4, sizeof s);
        // Volumes are fixed point with 15 fraction bits: 16384 halves a sample. Negative products
        // round downwards, not towards zero.
        const int32_t left = (s[0] * vl) >> 15;
        const int32_t right = (s[1] * vr) >> 15;
        r.samples[2 * w] = (int16_t)left;
        r.samples[2 * w + 1] = (int16_t)right;
        const uint32_t m = (uint32_t)std::max(std::abs(left), std::abs(right));
        levels->mag_sum += m;
        levels->peak = std::max(levels->peak, m);
        // The position wraps by comparison, so the ring length need not be a power of two.
        if (++w == PSP_AUDIO_RING_FRAMES) w = 0;
    }
    r.write_pos = w;
    r.peak = std::max(r.peak, levels->peak);
    // Frame i of the block has queued + i frames ahead of it, so the block adds count times the
    // mean of those. For 256 frames behind 512 the mean is 512 + 127.5 = 639.5. This must come
    // before queued grows.
    r.lat_sum += count * (r.queued + (count - 1) / 2.0);
    r.lat_frames += (uint64_t)count;
    r.queued += (uint32_t)count;
    r.last_block = (uint32_t)count;
    r.key_trim = key_trim_for(count);
    r.last_block_us = psp_host_mono_us();
    ++r.blocks;
    // Fresh sound ends the current starvation; a later one counts as a new underrun.
    r.underrun = 0;
    const uint32_t target = prefill_target(count);
    if (target != r.target) {
        r.target = target;
        psp_perf_note("audio: ch%d prefill target %u frames (%.1f ms): block=%u, device=%d frames\n", index,
                      target, target * 1000.0 / PSP_AUDIO_RATE, (uint32_t)count, g_dev_samples);
    }
    // Large blocks start as soon as one whole block is queued, while small ones wait for the
    // target. With a target of 608, blocks of 256 start the ring on the third, at 768 frames.
    const uint32_t threshold = count > kLargeBlock ? (uint32_t)count : target;
    // A stopping ring is left alone here: it is already playing and goes idle once drained.
    if (!r.playing && !r.stopping && r.queued >= threshold) r.playing = 1;
    return true;
}

// A copy of one ring's figures taken under g_lock, so the periodic report can be written after the
// lock is released.
struct TraceLine {
    int ring;
    uint32_t queued, target, n;
    uint64_t underruns;
    double lat;
};

// Full scale 32767 is 0 dB and half of it about -6 dB. Silence has no finite level, so it yields
// minus infinity instead of reaching the logarithm.
double to_dbfs(double x) {
    return x <= 0 ? -INFINITY : 20.0 * std::log10(x / 32767.0);
}

} // namespace

void psp_audio_set_master_volume(int percent) {
    g_master_vol.store(std::clamp(percent, 0, 100), std::memory_order_relaxed);
}
int psp_audio_get_master_volume() { return g_master_vol.load(std::memory_order_relaxed); }
void psp_audio_set_bgm_offset_ms(int ms) {
    g_bgm_offset_ms.store(std::clamp(ms, -150, 150), std::memory_order_relaxed);
}
int psp_audio_get_bgm_offset_ms() { return g_bgm_offset_ms.load(std::memory_order_relaxed); }
void psp_audio_set_key_trim_ms(int ms) {
    g_key_trim_ms.store(std::clamp(ms, 0, 50), std::memory_order_relaxed);
}

// Returns without waiting for the block to play; psp_audio_wait does the pacing. An empty or null
// block returns before anything else, so it does not open the device.
void psp_audio_output(int ch, int vol_left, int vol_right, const int16_t* frames, int count) {
    if (count <= 0 || !frames) return;
    // The channel word is the guest's, unsigned: every number above 7 (one
    // with its top bit set too) plays on the last ring, the ring its
    // blocking wait is paced by.
    const int index = (int)std::min((uint32_t)ch, (uint32_t)PSP_AUDIO_RINGS - 1);
    const int32_t vl = std::clamp(vol_left, 0, PSP_AUDIO_UNITY);
    const int32_t vr = std::clamp(vol_right, 0, PSP_AUDIO_UNITY);
    BlockLevels levels{};
    bool opened = false, queued = false;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (g_dev_state.load(std::memory_order_relaxed) == 0) {
            open_device_locked();
            opened = g_dev_state.load(std::memory_order_relaxed) == 1;
        }
        if (g_dev_state.load(std::memory_order_relaxed) == 1) {
            queued = queue_block_locked(index, vl, vr, (const uint8_t*)frames, count, &levels);
        }
    }
    // Only the call that opened the device unpauses it, after the lock's scope has ended.
    if (opened) SDL_PauseAudioDevice(g_dev, 0);
    if (queued) note_levels(levels, count);
}

// Puts everything back as at start-up. The callback's own trace counters can be cleared here
// because the device is already closed and no callback can still be running.
void psp_audio_reset_for_tests() {
    // Closing waits for a callback in progress, which may be waiting for
    // g_lock: the device goes before the lock is taken.
    SDL_AudioDeviceID dev = 0;
    bool subsystem = false;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        dev = g_dev_state.load(std::memory_order_relaxed) == 1 ? g_dev : 0;
        subsystem = g_audio_subsystem;
    }
    if (dev) SDL_CloseAudioDevice(dev);
    // The subsystem has its own flag because it may have started even though the device then
    // failed to open.
    if (subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::lock_guard<std::mutex> lock(g_lock);
    g_audio_subsystem = false;
    g_dev = 0;
    g_dev_samples = 1024;
    for (AudioRing& r : g_ring) {
        std::free(r.samples);
        r = AudioRing{};
    }
    std::memset(g_due_us, 0, sizeof g_due_us);
    std::memset(g_underruns_other, 0, sizeof g_underruns_other);
    g_master_vol.store(100, std::memory_order_relaxed);
    g_bgm_offset_ms.store(0, std::memory_order_relaxed);
    g_key_trim_ms.store(0, std::memory_order_relaxed);
    g_last_cb_us.store(0, std::memory_order_relaxed);
    g_mag_sum.store(0, std::memory_order_relaxed);
    g_calls.store(0, std::memory_order_relaxed);
    g_mag_max.store(0, std::memory_order_relaxed);
    g_mag_min.store(32767, std::memory_order_relaxed);
    g_audio_blocks.store(0, std::memory_order_relaxed);
    g_audio_maxblocks.store(0, std::memory_order_relaxed);
    std::memset(g_cb_n, 0, sizeof g_cb_n);
    g_cb_min = g_cb_max = 0;
    g_start_us = g_last_report_us = 0;
    g_trace.store(-1, std::memory_order_relaxed);
    g_env_key_trim = -1;
    g_ahead_us = -1;
    // Returning to 0 makes the next output open a device again.
    g_dev_state.store(0, std::memory_order_relaxed);
}

// Fills len bytes of interleaved stereo. The buffer is cleared first, so whatever the rings do not
// cover plays as silence.
void psp_audio_callback(void* userdata, uint8_t* stream, int len) {
    if (!stream || len <= 0) return;
    std::memset(stream, 0, (size_t)len);
    const uint32_t frames = (uint32_t)len / 4;
    const uint64_t now = psp_host_mono_us();
    const bool trace = trace_on();
    const uint32_t scene = trace ? psp_scene_now() : 0;
    if (trace && g_start_us == 0) {
        g_start_us = now;
        g_last_report_us = now;
    }
    const bool report_due = trace && elapsed(now, g_last_report_us) >= 1000000;
    TraceLine lines[PSP_AUDIO_RINGS];
    int line_count = 0;
    int16_t* out = (int16_t*)stream;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        for (int i = 0; i < PSP_AUDIO_RINGS; ++i) {
            AudioRing& r = g_ring[i];
            if (!r.playing) continue;
            // A short ring contributes what it has: with 100 frames queued and 256 wanted, 100 are
            // mixed and the other 156 get nothing from this ring.
            const uint32_t take = std::min(frames, r.queued);
            uint32_t rp = r.read_pos;
            for (uint32_t f = 0; f < take; ++f) {
                // The sum is clamped after each ring, so 30000 + 10000 becomes 32767 instead of
                // wrapping to a negative sample.
                out[2 * f] = saturate(out[2 * f] + r.samples[2 * rp]);
                out[2 * f + 1] = saturate(out[2 * f + 1] + r.samples[2 * rp + 1]);
                if (++rp == PSP_AUDIO_RING_FRAMES) rp = 0;
            }
            r.read_pos = rp;
            r.queued -= take;
            if (take < frames) {
                // A released or long-idle ring stops and must prefill before it plays again.
                // Otherwise the producer is merely late: the ring keeps playing, so its next block
                // is heard without a new prefill. A ring drained to exactly 0 gets here on the
                // following callback, when take is 0.
                if (r.stopping || elapsed(now, r.last_block_us) >= kIdleAfterUs) {
                    r.playing = 0;
                    r.stopping = 0;
                    r.underrun = 0;
                } else {
                    r.silence += frames - take;
                    if (!r.underrun) {
                        r.underrun = 1;
                        ++r.underruns;
                        ++g_underruns_other[i];
                        if (trace) {
                            psp_log("audio: underrun ch%d vblank=%llu scene=%u level=%u target=%u\n", i,
                                    (unsigned long long)psp_display_vblanks(), scene, r.queued, r.target);
                        }
                    }
                }
            }
            // Every ring that played in this pass, including one that just
            // stopped, contributes its level.
            if (r.fill_min < 0 || r.queued < (uint32_t)r.fill_min) r.fill_min = (int32_t)r.queued;
            r.fill_max = std::max(r.fill_max, r.queued);
            r.fill_sum += r.queued;
            ++r.fill_samples;
            if (trace) {
                ++g_cb_n[i];
                g_cb_min = g_cb_min == 0 ? frames : std::min(g_cb_min, frames);
                g_cb_max = std::max(g_cb_max, frames);
            }
        }
        if (report_due) {
            for (int i = 0; i < PSP_AUDIO_RINGS; ++i) {
                AudioRing& r = g_ring[i];
                // Rings that did not play since the last report are left out. Latency sums and
                // callback counts restart with each report, but the underrun count keeps growing.
                if (g_cb_n[i] == 0) continue;
                lines[line_count++] = TraceLine{i, r.queued, r.target, g_cb_n[i], r.underruns,
                                                r.lat_frames ? r.lat_sum / (double)r.lat_frames : 0.0};
                r.lat_sum = 0;
                r.lat_frames = 0;
                g_cb_n[i] = 0;
            }
        }
    }
    const int vol = g_master_vol.load(std::memory_order_relaxed);
    if (vol != 100) {
        // The product is formed in int, so it cannot overflow, and the division rounds towards
        // zero.
        for (uint32_t i = 0; i < frames * 2; ++i) out[i] = (int16_t)(out[i] * vol / 100);
    }
    // This is the sign of life callback_recent looks for; without it producers fall back to the
    // time grid.
    g_last_cb_us.store(now, std::memory_order_relaxed);
    if (report_due) {
        g_last_report_us = now;
        const unsigned long long secs = (now - g_start_us) / 1000000;
        for (int k = 0; k < line_count; ++k) {
            const TraceLine& t = lines[k];
            psp_log("audio[%llus] ch%d level=%u/%u cb=%u/%u n=%u underruns=%llu scene=%u lat=%.1f\n", secs,
                    t.ring, t.queued, t.target, g_cb_min, g_cb_max, t.n, (unsigned long long)t.underruns, scene,
                    t.lat);
        }
    }
}

// Holds the calling thread back after it has queued a block. us is the block's playing time; it is
// used under the virtual clock and by the grid, while pacing by the ring looks only at the queue
// level.
void psp_audio_wait(uint32_t ch, uint64_t us) {
    if (psp_threadman_clock_virtual()) {
        psp_threadman_sleep_real(us);
        return;
    }
    // Every channel above 7 plays on the last ring, so it is paced by that
    // ring too: a blocking output that did not block would let its thread
    // produce sound as fast as it can and never hand the CPU on.
    ch = std::min(ch, (uint32_t)PSP_AUDIO_RINGS - 1);
    if (g_dev_state.load(std::memory_order_relaxed) == 1 && callback_recent(psp_host_mono_us())) {
        // The level is read again after each sleep, since the callback drains in whole device
        // buffers and may not have run yet. The device is checked again too, so a stall cannot
        // hold the thread here for good.
        for (;;) {
            uint32_t queued, limit, target;
            {
                std::lock_guard<std::mutex> lock(g_lock);
                const AudioRing& r = g_ring[ch];
                queued = r.queued;
                target = r.target;
                limit = r.target + r.key_trim;
            }
            // A target of 0 means nothing was ever queued on this ring, so there is nothing to
            // wait for. The limit is never below the target, so a ring that is still prefilling
            // does not hold its producer.
            if (target == 0 || queued <= limit) return;
            if (g_dev_state.load(std::memory_order_relaxed) != 1 || !callback_recent(psp_host_mono_us())) return;
            // Sleeps for the time the excess takes to play: 140 frames over the limit at 44100 Hz
            // is about 3.2 ms. The lock is already released, so the callback can drain meanwhile.
            psp_threadman_sleep_real((uint64_t)(queued - limit) * 1000000 / PSP_AUDIO_RATE);
        }
    }
    // Lets the producer run this far ahead of the grid; read once and kept in microseconds.
    if (g_ahead_us < 0) g_ahead_us = std::max<int64_t>(0, env_number("QUORVANTIL_AUDIO_AHEAD_MS", 0)) * 1000;
    const uint64_t now = psp_host_mono_us();
    uint64_t due;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        due = g_due_us[ch];
        // A lag of up to 100 ms is kept, so a slightly late producer skips sleeps until it has
        // caught up. A first use, with due at 0, also starts from now.
        if (due + kGridSlackUs < now) due = now;
        due += us;
        g_due_us[ch] = due;
    }
    const uint64_t ready = now + (uint64_t)g_ahead_us;
    // Blocks of 256 frames advance due by about 5.8 ms each, so a producer that is on time sleeps
    // that long less the time it spent working.
    if (due > ready) psp_threadman_sleep_real(due - ready);
}

// Releases a ring without cutting its sound: queued frames still play, and the callback clears
// both flags once they run out. An empty ring goes idle at once.
void psp_audio_channel_stop(uint32_t ch) {
    if (ch >= (uint32_t)PSP_AUDIO_RINGS) return;
    std::lock_guard<std::mutex> lock(g_lock);
    AudioRing& r = g_ring[ch];
    r.stopping = 1;
    if (r.queued == 0) {
        r.playing = 0;
        r.stopping = 0;
    } else if (!r.playing) {
        // A ring still prefilling would never start again once stopping, and
        // its producer would wait on it for ever: let it play out instead.
        r.playing = 1;
    }
}

// Logs totals since start-up, skipping rings that never accepted a block. samples/block is the
// size of the latest block, not an average.
void corvandel_audio_report() {
    std::lock_guard<std::mutex> lock(g_lock);
    for (int i = 0; i < PSP_AUDIO_RINGS; ++i) {
        const AudioRing& r = g_ring[i];
        if (r.blocks == 0) continue;
        const double avg = r.fill_samples ? (double)r.fill_sum / (double)r.fill_samples : 0.0;
        psp_log("corvandel_audio_report: ch%d blocks=%llu samples/block=%u underruns=%llu (play=%llu other=%llu) "
                "silence=%llu dropped=%llu ring_min=%u ring_avg=%.0f ring_max=%u avg_ms=%.1f\n",
                i, (unsigned long long)r.blocks, r.last_block, (unsigned long long)r.underruns, 0ull,
                (unsigned long long)g_underruns_other[i], (unsigned long long)r.silence,
                (unsigned long long)r.dropped, r.fill_min < 0 ? 0u : (uint32_t)r.fill_min, avg, r.fill_max,
                avg * 1000.0 / PSP_AUDIO_RATE);
    }
    const uint64_t calls = g_calls.load(std::memory_order_relaxed);
    // The mean of each frame's louder channel over all queued frames, taken before mixing and
    // master volume.
    const double mean = calls ? (double)g_mag_sum.load(std::memory_order_relaxed) / (double)calls : 0.0;
    psp_log("corvandel_audio_report: blocks=%llu maxblocks=%llu frames=%llu mean_dBFS=%.1f max_dBFS=%.1f "
            "min_dBFS=%.1f\n",
            (unsigned long long)g_audio_blocks.load(std::memory_order_relaxed),
            (unsigned long long)g_audio_maxblocks.load(std::memory_order_relaxed), (unsigned long long)calls,
            to_dbfs(mean), to_dbfs(g_mag_max.load(std::memory_order_relaxed)),
            to_dbfs(g_mag_min.load(std::memory_order_relaxed)));
}

// Copies one ring's state under g_lock, so positions, level and flags belong to the same moment.
// Returns -1 and leaves out untouched for a ring number out of range.
int psp_audio_probe(int ring, PspAudioProbe* out) {
    if (ring < 0 || ring >= PSP_AUDIO_RINGS || !out) return -1;
    std::lock_guard<std::mutex> lock(g_lock);
    const AudioRing& r = g_ring[ring];
    *out = PspAudioProbe{g_dev_state.load(std::memory_order_relaxed),
                         g_dev_samples,
                         g_last_cb_us.load(std::memory_order_relaxed),
                         g_due_us[ring],
                         r.samples ? 1u : 0u,
                         r.write_pos,
                         r.read_pos,
                         r.queued,
                         r.playing,
                         r.stopping,
                         r.underrun,
                         r.target,
                         r.last_block,
                         r.key_trim,
                         r.blocks,
                         r.underruns,
                         r.silence,
                         r.dropped,
                         g_underruns_other[ring],
                         r.peak};
    return 0;
}
