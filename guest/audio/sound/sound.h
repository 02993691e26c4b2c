// The game's sound layer: the sound system with its audio thread, the song
// interface, the event-flag base class with its fader, the voice player's
// banks and voices, the sound cues, the PCM channel library with its mixer,
// and the SAS wrappers, at their guest addresses.
#pragma once

#include "runtime/guest.h"
#include "guest/data/progress/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/system/exports.h"

#include <initializer_list>

#define SND_FUNC(a) void psp_func_##a();
#define SND_AT(a) void psp_at_##a();
#include "guest/audio/sound/sound_entries.def"
#undef SND_FUNC
#undef SND_AT

// ---- objects at fixed guest addresses ----
constexpr uint32_t SOUND_SYSTEM = 0x188100;
constexpr uint32_t SOUND_VOICE_PLAYER = 0x188948;  // SoundSystem + 0x848
constexpr uint32_t SOUND_STREAM_PLAYER = 0x196A80; // SoundSystem + 0xE980
constexpr uint32_t SOUND_BGM = 0x187FB4;
constexpr uint32_t SOUND_SAS_CORE = 0x20B3C0;
constexpr uint32_t SOUND_SAS_READY = 0xFBC20;

// ---- VoicePlayer layout ----
enum : uint32_t {
    VP_ARENA = 0,        // u16
    VP_LIST = 4,         // LinkedList: head, tail, cache, count
    VP_MASK = 20,
    VP_RECORDS = 24,     // 2048 x SoundRecord
    VP_SLOTS = 0xE018,   // 32 x VoiceSlot
    VP_SERIAL = 0xE118,
    VP_BUSY = 0xE11C,
    VP_DROPPED = 0xE120,
    VP_LAST_WAVES = 0xE124,
    VP_LAST_NAME = 0xE128,
    VP_LAST_STOLE = 0xE12C,
    VP_LOAD_ERROR = 0xE130,
};
constexpr uint32_t SOUND_IDS = 2048;
constexpr uint32_t SOUND_RECORD_SIZE = 28;
enum : uint32_t {
    REC_VOLUME = 0, REC_PAN = 1, REC_PARAM2 = 2, REC_WAVES = 3,
    REC_WAVE = 4, REC_SIZE = 12, REC_BANKS = 20, REC_KEY = 24,
};
enum : uint32_t { BANK_KEY = 0, BANK_NEXT = 4, BANK_FINISHED = 12, BANK_USES = 16, BANK_ENTRY_SIZE = 20 };
inline uint32_t sound_record(uint32_t player, uint32_t id) { return player + VP_RECORDS + SOUND_RECORD_SIZE * id; }

// ---- PCM channel library globals ----
constexpr uint32_t PCM_READY = 0xFA974;
constexpr uint32_t PCM_STOP = 0xFA978;
constexpr uint32_t PCM_DECODE = 0xFA97C;
constexpr uint32_t PCM_STAGING = 0xFA9EC;
constexpr uint32_t PCM_OUTPUT = 0xFA9FC;
constexpr uint32_t PCM_CURRENT = 0xFB7FC;
constexpr uint32_t PCM_PENDING = 0xFB9FC;
constexpr uint32_t PCM_MIXER_CHANNEL = 0xFBC00;
constexpr uint32_t PCM_STAGING_PTR = 0xFBC08;
constexpr uint32_t PCM_DECODE_PTR = 0xFBC0C;
constexpr uint32_t PCM_IDLE_FLAG = 0xFBC10;
constexpr uint32_t PCM_SLOTS = 0xFBC14;
constexpr uint32_t PCM_FILTERS = 0xF2B10; // module data: first coefficients, second at +5
enum : uint32_t {
    MIX_DATA = 0, MIX_LEN = 4, MIX_LEFT = 8, MIX_RIGHT = 12, MIX_LOOP_START = 16, MIX_LOOP_END = 20,
    MIX_FLAGS = 24, MIX_STATE = 28, MIX_POS = 32, MIX_W40 = 40, MIX_W44 = 44, MIX_HIST1 = 48,
    MIX_HIST2 = 50, MIX_LEVEL = 52, MIX_FADE_LEN = 56, MIX_FADE_POS = 60, MIX_RECORD = 64,
};
enum : uint32_t {
    MIXF_PCM = 0x100, MIXF_STEREO = 0x200, MIXF_HOLD = 0x400, MIXF_TAKE_ALL = 0x10000,
    MIXF_TAKE_PLAY = 0x20000, MIXF_TAKE_STATE = 0x40000, MIXF_FADE = 0x100000,
};

// Refusals of steps that would write outside their record or table; each
// kind is logged once ("sound: ...") and counted.
enum SoundRefusal {
    SOUND_REFUSE_TABLE_ENTRY,  // a sound-table entry with an id >= 2048 or more than two waves
    SOUND_REFUSE_BANK_ALLOC,   // no memory for a bank entry: the bank is not listed
    SOUND_REFUSE_NO_VICTIM,    // a steal found no voice for the second wave
    SOUND_REFUSE_SONG_ID,      // a song id past the song name table
    SOUND_REFUSE_BANK_NAME,    // a key number past the bank name table
    SOUND_REFUSE_PCM_POSITION, // a PCM/ADPCM record whose position lies outside its data
    SOUND_REFUSE_KINDS,
};
void sound_refuse(SoundRefusal kind, uint32_t a, uint32_t b);
uint32_t sound_refusals(SoundRefusal kind);
// Test fixtures start every test from no refusals.
void sound_refusals_reset();

// EventFlagMutex layout.
enum : uint32_t {
    EFM_FLAG = 0, EFM_MUTEX = 4, EFM_FADE_LEN = 8, EFM_FADE_STEP = 12, EFM_VOLUME = 16,
    EFM_LEVEL = 20, EFM_SLOT = 24, EFM_VTABLE = 28,
};

// The mixer thread's walk and frame loop, resumable at every entry whose
// registers the walk defines; the block fill is one step of it (fill
// returns false when a call unwound past the thread).
void psp_body_000CC548(uint32_t entry);
bool pcm_fill(uint32_t record);
