// The sceAudio firmware functions: eight PCM output channels that the game
// reserves, fills block by block and releases. The miscellaneous firmware
// module registers the handlers.
#pragma once

#include <cstdint>

constexpr int PSP_AUDIO_CHANNELS = 8;
// Frames per block of a channel reserved without a size.
constexpr uint32_t PSP_AUDIO_DEFAULT_SAMPLES = 256;
constexpr uint32_t PSP_AUDIO_ERR_NO_CHANNEL = 0x80000001u;
constexpr uint32_t PSP_AUDIO_ERR_BAD_CHANNEL = 0x80260003u;

// Clears the eight channel records (called at firmware start-up).
void psp_audio_channels_reset();

// Firmware handlers: arguments in a0-a3, result in v0.
void hle_ChReserve();            // a0 channel (negative: any free), a1 samples, a2 format
void hle_ChRelease();            // a0 channel
void hle_OutputBlocking();       // a0 channel, a1 volume, a2 buffer
void hle_OutputPannedBlocking(); // a0 channel, a1 left volume, a2 right volume, a3 buffer
void hle_GetChannelRestLength(); // a0 channel
void hle_SetChannelDataLen();    // a0 channel, a1 samples
