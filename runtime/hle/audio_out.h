// The host side of the guest audio channels: nine rings of 44.1 kHz stereo
// frames mixed by an SDL audio device, and the pacing of the guest threads
// that fill them.
#pragma once

#include <cstdint>

// Rings 0-7 serve channels 0-7; ring 8 serves every higher channel number.
constexpr int PSP_AUDIO_RINGS = 9;
constexpr uint32_t PSP_AUDIO_RATE = 44100;
// Ring capacity in frames: one second.
constexpr uint32_t PSP_AUDIO_RING_FRAMES = 44100;
// Volume of unity gain.
constexpr int PSP_AUDIO_UNITY = 0x8000;

// Settings of the front-end's overlay; each takes effect with the next block.
void psp_audio_set_master_volume(int percent); // clamped to 0..100
int psp_audio_get_master_volume();
void psp_audio_set_bgm_offset_ms(int ms); // clamped to -150..150
int psp_audio_get_bgm_offset_ms();
void psp_audio_set_key_trim_ms(int ms); // clamped to 0..50

// Queues count stereo frames of signed 16-bit samples (left first), scaled by
// the two volumes. Opens the device at the first block; count <= 0 or no
// frames does nothing. `ch` is the guest's channel word: every number above
// 7, read unsigned, shares ring 8.
void psp_audio_output(int ch, int vol_left, int vol_right, const int16_t* frames, int count);

// Holds the calling guest thread (baton released) after a block of us
// microseconds of sound, until that sound is due.
void psp_audio_wait(uint32_t ch, uint64_t us);

// A released channel: what is queued still plays out, then the ring stops.
void psp_audio_channel_stop(uint32_t ch);

// The per-channel summary printed at shutdown.
void corvandel_audio_report();

// The device's mixing callback (SDL's audio thread): fills len bytes of
// 44.1 kHz stereo signed 16-bit frames from the playing rings.
void psp_audio_callback(void* userdata, uint8_t* stream, int len);

// For tests only: closes the device and SDL's audio subsystem and puts every
// ring, setting and statistic back as at program start, so the next block
// opens a device with the SDL driver the environment names then.
void psp_audio_reset_for_tests();

// A consistent copy of one ring and the device state, for diagnostics and
// tests.
struct PspAudioProbe {
    int dev_state;       // 0 not tried, -1 failed or opening, 1 running
    int dev_samples;     // device buffer in frames
    uint64_t last_cb_us; // host monotonic time of the last callback, 0 = none
    uint64_t due_us;     // grid pacing due time of the channel
    uint32_t allocated;
    uint32_t write_pos, read_pos, queued;
    uint32_t playing, stopping, underrun;
    uint32_t target, last_block, key_trim;
    uint64_t blocks, underruns, silence, dropped;
    uint64_t underruns_other;
    uint32_t peak; // largest sample magnitude queued on the ring, after its volumes
};
// 0, or -1 for a ring number outside 0..8 (out untouched).
int psp_audio_probe(int ring, PspAudioProbe* out);
