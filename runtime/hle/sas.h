// The SAS synthesiser: 32 voices that play VAG ADPCM sample data from guest
// memory at a pitch, through a linear ADSR envelope and a left/right volume,
// mixed one grain at a time into a guest buffer of 16-bit stereo frames.
// The sceSasCore firmware functions drive it.
#pragma once

#include <cstdint>

constexpr int PSP_SAS_VOICES = 32;
constexpr uint32_t PSP_SAS_MAX_GRAIN = 1024;
constexpr uint32_t PSP_SAS_DEFAULT_GRAIN = 256;
constexpr int PSP_SAS_BLOCK_SAMPLES = 28;
// Pitches above this one are mixed as this one: at most 16 source samples
// per output frame, so a wild pitch cannot make a grain take unbounded time.
constexpr uint32_t PSP_SAS_PITCH_MAX = 0x10000u;
// The answer of a voice function for a voice number above 31.
constexpr uint32_t PSP_SAS_ERROR_VOICE = 0x80020001u;

// Envelope phases.
enum : uint32_t {
    PSP_SAS_ENV_OFF = 0,
    PSP_SAS_ENV_ATTACK = 1,
    PSP_SAS_ENV_DECAY = 2,
    PSP_SAS_ENV_SUSTAIN = 3,
    PSP_SAS_ENV_RELEASE = 4,
};

struct SasVoice {
    uint32_t address;      // guest address of the sample data, 0 = none
    uint32_t size;         // bytes of sample data
    uint32_t loop;         // non-zero lets the data's loop flags loop
    uint32_t read_offset;  // next byte to read, from address
    uint32_t loop_offset;  // where a loop restarts
    uint32_t source_state; // 0 running, 1 data ended (block still plays), 2 no more samples
    uint32_t block_index;  // next sample of the decoded block (0-28)
    int32_t history1, history2;
    int16_t block[PSP_SAS_BLOCK_SAMPLES];
    uint32_t block_valid;
    uint32_t pitch;        // 0x1000 = the sample's own rate
    uint32_t pitch_phase;  // fraction between current and next sample
    int16_t current, next;
    uint32_t primed;       // current and next loaded
    int32_t volume_left, volume_right; // 0x1000 = unity
    uint32_t env_phase;
    int32_t env_height;    // 0..0x40000000
    int32_t attack_rate, decay_rate, sustain_rate, sustain_level, release_rate;
    uint32_t on;
    uint32_t ended;
    uint32_t paused;
};

// Start state: every voice silent with unity pitch and volume; grain 256,
// 32 voices, output mode 0.
void psp_sas_init();
// Adds the sceSasCore functions to the firmware call table.
void psp_sas_register();
// For tests only: the trace switch is read again on its next use.
void psp_sas_reset_switches_for_tests();

// A copy of one voice (0-31) taken under the voice lock, for diagnostics;
// a zeroed record for any other number.
SasVoice psp_sas_voice(uint32_t voice);

// Firmware handlers (a0 = the game's SAS core, ignored; arguments from a1;
// result in v0).
void hle_SasInit();
void hle_SasSetVoice();
void hle_SasSetPitch();
void hle_SasSetVolume();
void hle_SasSetADSR();
void hle_SasSetSimpleADSR();
void hle_SasSetKeyOn();
void hle_SasSetKeyOff();
void hle_SasCore();
void hle_SasCoreWithMix();
void hle_SasGetEndFlag();
void hle_SasSetPause();
void hle_SasGetPauseFlag();
void hle_SasGetEnvelopeHeight();
void hle_SasGetAllEnvelopeHeights();
void hle_SasGetOutputmode();
// Noise and reverb: accepted, v0 = 0, nothing else.
void hle_SasAccept();
