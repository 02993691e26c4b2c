// The sound layer's entries that the other directories call.
#pragma once

#include <cstdint>

namespace audio_sound {

// Stream player
constexpr uint32_t STREAM_PLAYER_DESTROY = 0x00015B2C;  // a0 = record or 0, a1 = flags (bit 0: free it)
constexpr uint32_t STREAM_SEEK = 0x00016308;        // a0 = StreamPlayer, a1 = sample position
constexpr uint32_t VOICE_PLAYER_DESTROY = 0x00016A98;  // a0 = voice player, a1 = flags

// Voice player: banks and voices (a0 = VoicePlayer where one is taken)
constexpr uint32_t LOAD_BANK = 0x00016B3C;          // a1 = name or 0, a2 = archive key or 0, a3 = member hash; v0 = bank key
constexpr uint32_t RELEASE_BANK = 0x00016D5C;       // a1 = bank key
constexpr uint32_t UPDATE_BANKS = 0x000170D8;       // v0 = 1 while a listed bank is still being read, else 0
constexpr uint32_t CLEAR_SOUND_RECORDS = 0x000171D8; // forgets the records of ids 0-999
constexpr uint32_t ANY_VOICE_SOUNDING = 0x00017214; // no argument; v0 = 0 once all 32 voices ended
constexpr uint32_t KEY_OFF_ALL = 0x00017250;        // no argument
constexpr uint32_t PLAY_SOUND = 0x00017288;         // a1 = sound id, a2 = volume scale (127 = full)

// Background song, a0 = SoundSystem
constexpr uint32_t SOUND_SYSTEM_INIT = 0x000177E8;  // a0 = sound system, a1 = arena id, a2 = arena size
constexpr uint32_t SOUND_SYSTEM_STEP = 0x000179DC;  // a0 = sound system: the per-frame step
constexpr uint32_t SONG_STOP = 0x00017B9C;
constexpr uint32_t SONG_AUTO_START_OFF = 0x00017C74; // also makes the player's virtual call at 56
constexpr uint32_t SONG_AUTO_START_ON = 0x00017CC8;
constexpr uint32_t SONG_STATE = 0x00017CDC;         // v0 = the player's state byte
constexpr uint32_t SONG_PAUSE = 0x00017CEC;
constexpr uint32_t SONG_RESUME = 0x00017D18;
constexpr uint32_t SONG_FADE_OUT_STOP = 0x00017D44; // a1 = fade length in frames
constexpr uint32_t STATIC_INIT = 0x00017D6C;  // the sound objects' static initialiser

// Event-flag object with its fader
constexpr uint32_t SET_VOLUME = 0x00017E98;         // a0 = object, a1 = volume, clamped to 0..0x8000

// Background-song and cue-bank controller, a0 = BgmController
constexpr uint32_t BGM_CONSTRUCT = 0x0009C164;      // v0 = a0
constexpr uint32_t BGM_STOP = 0x0009C1AC;           // a1 = fade length (unused by the stop)
constexpr uint32_t BGM_START = 0x0009C21C;          // a1 = file name, a2.. as the song start
constexpr uint32_t BGM_CHANGE_SONG = 0x0009C2A0;    // a1 = song id, 0 = stop; v0 = 1
constexpr uint32_t PLAY_SYSTEM_SOUND = 0x0009C380;  // a0 unused, a1 = sound id, at the saved volume
constexpr uint32_t BGM_OPEN_BANK_ARCHIVE = 0x0009C3B0; // a1 = heap arena id; v0 = archive key
constexpr uint32_t BGM_ARCHIVE_LOADING = 0x0009C3EC; // v0 = 1 while the archive is still read
constexpr uint32_t BGM_RELEASE_BANK_SLOTS = 0x0009C42C; // a1 = first slot 0-2
constexpr uint32_t BGM_REQUEST_BANK = 0x0009C4E4;   // a1 = request id; v0 = the slot's bank key or 0

// SAS wrappers on the game's SAS core
constexpr uint32_t SAS_CORE = 0x000CCB4C;           // a0 = output buffer
constexpr uint32_t SAS_CORE_WITH_MIX = 0x000CCBA4;  // a0 = buffer, a1 = left, a2 = right volume
constexpr uint32_t SAS_INIT = 0x000CCC08;           // a0 = grain
constexpr uint32_t SAS_SET_KEY_ON = 0x000CCD08;     // a0 = voice
constexpr uint32_t SAS_SET_KEY_OFF = 0x000CCD44;    // a0 = voice
constexpr uint32_t SAS_SET_PAUSE = 0x000CCD80;      // a0 = voice, a1 = on
constexpr uint32_t SAS_GET_PAUSE_FLAGS = 0x000CCE24; // v0 = mask of paused voices
constexpr uint32_t SAS_SET_VOLUME = 0x000CCE60;     // a0 = voice, a1/a2 = left/right, a3/t0 = effect left/right
constexpr uint32_t SAS_SET_PITCH = 0x000CCEC4;      // a0 = voice, a1 = pitch (0x1000 = own rate)
constexpr uint32_t SAS_SET_VOICE = 0x000CCF14;      // a0 = voice, a1 = data, a2 = size, a3 = loop
constexpr uint32_t SAS_SET_NOISE = 0x000CCFCC;      // a0 = voice, a1 = noise frequency
constexpr uint32_t SAS_SET_ADSR = 0x000CD018;       // a0 = voice, a1 = mask, a2..t1 = rates
constexpr uint32_t SAS_SET_SIMPLE_ADSR = 0x000CD13C; // a0 = voice, a1/a2 = envelope words
constexpr uint32_t SAS_GET_END_FLAGS = 0x000CD190;  // v0 = mask of ended voices
constexpr uint32_t SAS_GET_ALL_ENVELOPE_HEIGHTS = 0x000CD208; // a0 = 32 words

// ---- the records other directories read and write ----

namespace bgm_controller {
constexpr uint32_t BANK_SLOT_COUNT = 3;
constexpr uint32_t BANK_SLOTS = 12;
constexpr uint32_t CLASS = 0x55750;
constexpr uint32_t CLASS_TABLE = 0xF7520;
} // namespace bgm_controller

namespace globals {
constexpr uint32_t BGM = 0x187FB4;
constexpr uint32_t SOUND_SYSTEM = 0x188100;
constexpr uint32_t VOICE_PLAYER = 0x188948;
constexpr uint32_t STREAM_PLAYER = 0x196A80;
constexpr uint32_t STREAM_STATE = 0x196AA0; // u32
constexpr uint32_t STREAM_CLOCK_STEP = 0x196B90; // f32
} // namespace globals

namespace stream_player {
constexpr uint32_t STATE_CUED = 3;
constexpr uint32_t STATE_PLAYING = 4;
} // namespace stream_player

} // namespace audio_sound
