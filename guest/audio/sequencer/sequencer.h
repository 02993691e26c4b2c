// The inner half of the MIDI sequencer library: sequence records, the
// Standard MIDI File reader, the event interpreter with its note and
// controller handlers, and the voice pool with its SAS voices, at their
// guest addresses. One header of the records' offsets serves the library's
// public half too.
#pragma once

#include "runtime/guest.h"

#include <initializer_list>

#define SEQ_FUNC(a) void psp_func_##a();
#define SEQ_PIECE(a) void psp_func_##a();
#define SEQ_AT(a) void psp_at_##a();
#define SEQ_RESUME(a) void psp_at_##a();
#include "guest/audio/sequencer/sequencer_entries.def"
#undef SEQ_FUNC
#undef SEQ_PIECE
#undef SEQ_AT
#undef SEQ_RESUME

// ---- library globals (SoundDriverState) ----
constexpr uint32_t SEQ_LIBRARY_STATE = 0xF6B40; // -1 until the start-up succeeds
constexpr uint32_t SEQ_BANK_TABLE = 0xFBC24;    // BankTable: 128 x BankSlot address
constexpr uint32_t SEQ_VOICE_COUNT = 0xFBE24;
constexpr uint32_t SEQ_LIBRARY_MUTEX = 0xFBE28;
constexpr uint32_t SEQ_LIBRARY_MUTEX_NAME = 0xF1FA4; // module data
constexpr uint32_t SEQ_GRAIN = 0xFC048;              // 0 = the sequence layer is down
constexpr uint32_t SEQ_SLOTS = 128, SEQ_BANKS = 128, SEQ_LEVEL_VOICES = 32;
// Pitch tables in module data: 12 semitone steps, then 128 fine steps.
constexpr uint32_t SEQ_SEMITONE_TABLE = 0xF2B1C, SEQ_FINE_TABLE = 0xF2B34;
constexpr uint32_t SEQ_VOICE_VOLUMES = 0xFBE48; // 16 bytes per SAS voice: left, right, effect left, effect right
constexpr uint32_t SEQ_SEQUENCE_TABLE = 0xFC04C; // 128 x SequenceRecord address
constexpr uint32_t SEQ_VOICE_LEVELS = 0xFC24C;  // VoiceLevelTable: 32 x u8 velocity
// The voice volume record of SAS voice v at SEQ_VOICE_VOLUMES + 16 * v: the
// four levels last given to the firmware, stored by the public half.
enum : uint32_t { VOL_LEFT = 0, VOL_RIGHT = 4, VOL_FX_LEFT = 8, VOL_FX_RIGHT = 12, VOICE_VOLUME_SIZE = 16 };
inline uint32_t voice_volume_record(uint32_t v) { return SEQ_VOICE_VOLUMES + VOICE_VOLUME_SIZE * v; }

// ---- SequenceRecord (312 bytes) ----
constexpr uint32_t SEQUENCE_RECORD_SIZE = 0x138;
enum : uint32_t {
    SEQ_STATE = 0x00, SEQ_LOOP_ARMED = 0x01, SEQ_LOOP_COUNT = 0x02, SEQ_DRY_LEVEL = 0x03,
    SEQ_DRY_PAN = 0x04, SEQ_FX_LEVEL = 0x05, SEQ_FX_PAN = 0x06, SEQ_RUNNING = 0x07, SEQ_BANK = 0x08,
    SEQ_DELTA_PENDING = 0x09, SEQ_DIVISION = 0x0A, SEQ_DATA = 0x0C, SEQ_TEMPO = 0x10,
    SEQ_TEMPO_OFFSET = 0x14, SEQ_TRACK_LENGTH = 0x18, SEQ_READ = 0x1C, SEQ_LOOP_START = 0x20,
    SEQ_CHANNEL_MASK = 0x24, SEQ_TIME = 0x28, SEQ_REPEAT = 0x2C, SEQ_PLAYS_LEFT = 0x30,
    SEQ_DELTA = 0x34, SEQ_CHANNELS = 0x38,
};
// ChannelState, 16 bytes at SEQ_CHANNELS + 16 * channel.
enum : uint32_t {
    CH_PROGRAM = 0, CH_VOLUME = 1, CH_EXPRESSION = 2, CH_PAN = 3, CH_HOLD = 4, CH_OWNER = 8, CH_BEND = 12,
    CHANNEL_STATE_SIZE = 16,
};
inline uint32_t seq_channel(uint32_t record, uint32_t n) { return record + SEQ_CHANNELS + CHANNEL_STATE_SIZE * n; }
constexpr uint32_t SMF_TRACK_START = 22; // first delta time of the one track

// ---- the library's public half, reached by address ----
constexpr uint32_t SEQ_NOTE_ON = 0xCEAAC;
constexpr uint32_t SEQ_NOTE_OFF = 0xCEC58;
constexpr uint32_t SEQ_HOLD = 0xCED84;
constexpr uint32_t SEQ_CHANNEL_VOICES = 0xCF7C4;
constexpr uint32_t SEQ_BEND_OFFSET = 0xCE578;
constexpr uint32_t SEQ_SET_PITCH_OFFSET = 0xCFBCC;
constexpr uint32_t SEQ_SET_DRY_LEVEL = 0xCFC5C;
constexpr uint32_t SEQ_SET_DRY_PAN = 0xCFCEC;
constexpr uint32_t SEQ_SET_FX_LEVEL = 0xCFD7C;
constexpr uint32_t SEQ_SET_FX_PAN = 0xCFE0C;
constexpr uint32_t SEQ_STORE_VOLUMES = 0xCF37C;
constexpr uint32_t SEQ_RATE_FACTOR = 0xD0A2C;

// ---- VoicePool ----
constexpr uint32_t POOL_STATE = 0xF6B44;
constexpr uint32_t POOL_COUNT = 0xFC26C;
constexpr uint32_t POOL_RESERVED_COUNT = 0xFC270, POOL_KEYED_COUNT = 0xFC274;
constexpr uint32_t POOL_FREE_COUNT = 0xFC278, POOL_HELD_COUNT = 0xFC27C;
constexpr uint32_t POOL_RECORDS = 0xFC280;
constexpr uint32_t POOL_TOUCHED = 0xFCF80;
constexpr uint32_t POOL_MUTEX = 0xFCF84;
constexpr uint32_t POOL_MUTEX_NAME = 0xF1FB8; // module data
constexpr uint32_t POOL_RESERVED_LIST = 0xFCFA4, POOL_KEYED_LIST = 0xFD024;
constexpr uint32_t POOL_FREE_LIST = 0xFD0A4, POOL_HELD_LIST = 0xFD124;
constexpr uint32_t POOL_MAX_VOICES = 32;
constexpr uint32_t VOICE_RECORD_SIZE = 104;
inline uint32_t voice_record(uint32_t v) { return POOL_RECORDS + VOICE_RECORD_SIZE * v; }

enum : uint32_t { VOICE_RESERVED = 0, VOICE_KEYED = 3, VOICE_FREE = 5, VOICE_HELD = 7 };

// VoiceRecord (104 bytes); the voice parameter block is +0x10..+0x67.
enum : uint32_t {
    VR_NUMBER = 0x00, VR_STATE = 0x01, VR_HEIGHT = 0x04, VR_APPLIED = 0x08, VR_APPLIED_OFFSET = 0x0C,
    VR_BLOCK = 0x10, VR_OWNER = 0x10, VR_HOLD = 0x18, VR_SOURCE = 0x1C, VR_SAMPLE = 0x20,
    VR_SAMPLE_SIZE = 0x24, VR_NOISE_CLOCK = 0x28, VR_RATE = 0x2C, VR_FIXED_PITCH = 0x30,
    VR_DRY_BASE = 0x34, VR_DRY_SOUND_PAN = 0x38, VR_FX_BASE = 0x3C, VR_FX_SOUND_PAN = 0x40,
    VR_ADSR1 = 0x44, VR_ADSR2 = 0x48, VR_TUNE2 = 0x4C, VR_ROOT = 0x4D, VR_TUNE1 = 0x4E,
    VR_BEND_DOWN = 0x4F, VR_BEND_UP = 0x50, VR_GROUP = 0x54, VR_PRIORITY = 0x58, VR_CHANNEL = 0x5C,
    VR_NOTE = 0x5D, VR_DRY_LEVEL = 0x60, VR_DRY_PAN = 0x61, VR_FX_LEVEL = 0x62, VR_FX_PAN = 0x63,
    VR_PITCH_OFFSET = 0x64, VOICE_BLOCK_SIZE = 88,
};

// ---- tone banks ----
// BankSlot: the header and the wave data of a bank.
enum : uint32_t { SLOT_HEADER = 0, SLOT_WAVES = 4 };
// ToneBankHeader chunk offsets, the chunks' first/last index and records.
enum : uint32_t {
    BANK_PROGRAMS = 16, BANK_TONES = 20, BANK_WAVES = 24,
    CHUNK_FIRST = 16, CHUNK_LAST = 20, CHUNK_RECORDS = 32,
    PROGRAM_TONE_COUNT = 0, PROGRAM_TONES = 16,
    TONE_RECORD_SIZE = 96, WAVE_RECORD_SIZE = 16,
};
constexpr uint32_t TAG_BANK = 0x50504844, TAG_PROGRAMS = 0x50505047; // "PPHD", "PPPG"
constexpr uint32_t TAG_TONES = 0x5050544E, TAG_WAVES = 0x50505641;   // "PPTN", "PPVA"
// ToneRecord and WaveRecord fields.
enum : uint32_t {
    TONE_WAVE = 0, TONE_PRIORITY = 4, TONE_GROUP = 8, TONE_NOISE_CLOCK = 12, TONE_LOW_KEY = 16,
    TONE_HIGH_KEY = 20, TONE_VOLUME = 32, TONE_PAN = 36, TONE_FX_VOLUME = 40, TONE_FX_PAN = 44,
    TONE_ROOT = 48, TONE_TUNE1 = 52, TONE_TUNE2 = 56, TONE_BEND_DOWN = 64, TONE_BEND_UP = 68,
    TONE_ADSR1 = 80, TONE_ADSR2 = 84,
    WAVE_OFFSET = 0, WAVE_RATE = 4, WAVE_SIZE = 8,
};
// NoteRecord (96 bytes): the voice's parameter block as a note start fills
// it; offset r lands at voice offset r + 0x10.
constexpr uint32_t NOTE_RECORD_SIZE = 96;
enum : uint32_t {
    NR_OWNER = 0x00, NR_BANK = 0x04, NR_HOLD = 0x08, NR_SOURCE = 0x0C, NR_SAMPLE = 0x10, NR_SAMPLE_SIZE = 0x14,
    NR_NOISE_CLOCK = 0x18, NR_RATE = 0x1C, NR_PITCH = 0x20, NR_VOLUME = 0x24, NR_PAN = 0x28,
    NR_FX_VOLUME = 0x2C, NR_FX_PAN = 0x30, NR_ADSR1 = 0x34, NR_ADSR2 = 0x38, NR_TUNE2 = 0x3C, NR_ROOT = 0x3D,
    NR_TUNE1 = 0x3E, NR_BEND_DOWN = 0x3F, NR_BEND_UP = 0x40, NR_GROUP = 0x44, NR_PRIORITY = 0x48,
    NR_CHANNEL = 0x4C, NR_NOTE = 0x4D, NR_LEVELS = 0x50, NR_PITCH_OFFSET = 0x54,
};
// VoiceControls (8 bytes): four level bytes and a pitch offset.
enum : uint32_t { VC_LEVELS = 0, VC_PITCH_OFFSET = 4 };

// ---- the library's own routines ----
constexpr uint32_t SEQ_NOTE_PARAMS = 0xD0708, SEQ_NOTE_START = 0xD0490;

// ---- the voice layer's routines, reached through the dispatcher ----
constexpr uint32_t POOL_SET_UP = 0xD2C20, POOL_ALLOCATE = 0xD2EDC, POOL_START = 0xD3030;
constexpr uint32_t POOL_KEY_OFF = 0xD32BC, POOL_HOLD = 0xD35E0, POOL_GROUP_MASK = 0xD3880;
constexpr uint32_t POOL_NOTE_MASK = 0xD3910, POOL_OWNER_MASK = 0xD39B8, POOL_HELD_MASK = 0xD3A3C;
constexpr uint32_t POOL_CHANNEL_MASK = 0xD3B3C, POOL_SET_DRY_LEVEL = 0xD3CD8, POOL_SET_DRY_PAN = 0xD3D40;
constexpr uint32_t POOL_SET_FX_LEVEL = 0xD3DA8, POOL_SET_FX_PAN = 0xD3E10, POOL_STATUS = 0xD3E78;
constexpr uint32_t POOL_SET_PITCH_OFFSET = 0xD3F54, POOL_TUNING = 0xD3FAC;
constexpr uint32_t SEQ_RECORD_INIT = 0xD1F8C, SEQ_HEADER_CHECK = 0xD23A8, SEQ_READ_DELTA = 0xD2358;
constexpr uint32_t SEQ_INTERPRET = 0xD2054;

// Library result codes.
constexpr uint32_t SEQ_ERR_NO_BANK = 0x80450002, SEQ_ERR_NO_FILE = 0x80450003, SEQ_ERR_NO_RECORD = 0x80450004;
constexpr uint32_t SEQ_ERR_NO_SLOT = 0x80450006, SEQ_ERR_LOOPS = 0x80450008, SEQ_ERR_NOT_STOPPED = 0x80450009;
constexpr uint32_t SEQ_ERR_NOT_PLAYING = 0x8045000B, SEQ_ERR_NOT_PAUSED = 0x8045000C;
constexpr uint32_t SEQ_ERR_NOT_RUNNING = 0x8045000D, SEQ_ERR_NO_TONE = 0x80450005;
constexpr uint32_t SEQ_ERR_NOT_READY = 0x80450001, SEQ_ERR_BAD_HEADER = 0x80450005;
constexpr uint32_t SEQ_ERR_BAD_HANDLE = 0x80450007, SEQ_ERR_RANGE = 0x8045000A;
constexpr uint32_t SEQ_ERR_STATE = 0x8045000E, SEQ_ERR_NO_VOICE = 0x80450010;
constexpr uint32_t SEQ_ERR_VOICE = 0x80450011, SEQ_ERR_RESERVED = 0x80450012, SEQ_ERR_PAUSED = 0x80450013;

// Refusals of steps that would run past their data or write outside their
// table; each kind is logged once ("sequencer: ...") and counted.
enum SeqRefusal {
    SEQ_REFUSE_TRACK_END,   // a read reached the stored track length: taken as the end of the track
    SEQ_REFUSE_LIST_FULL,   // a transfer to a list of 32 entries (or from a list counting more)
    SEQ_REFUSE_NO_RECORD,   // a transfer found no record: its record writes are skipped
    SEQ_REFUSE_CANDIDATES,  // a steal choice over more than 32 entries
    SEQ_REFUSE_VOICE_INDEX, // a voice level or volume record store for a voice of 32 or more
    SEQ_REFUSE_TIMELESS,    // a playback step ran 65536 events without time passing
    SEQ_REFUSE_EMPTY_SLOT,  // a bank choice for a slot that holds no sequence
    SEQ_REFUSE_KINDS,
};
void seq_refuse(SeqRefusal kind, uint32_t a, uint32_t b);
uint32_t seq_refusals(SeqRefusal kind);

// The first address past a record's track: data + 22 + the stored length.
uint32_t seq_track_end(uint32_t record);

// A frame as the library's routines lay it out: s0..s(saved-1) from
// +save_at, fp after them when kept, ra in the top word. Its exit piece
// returns the register `result` as v0.
struct SeqFrame {
    uint32_t size;
    int saved;
    uint32_t save_at;
    bool fp;
    int result;
};
inline void seq_frame_enter(const SeqFrame& f) {
    psp_frame_enter(f.size, f.saved, f.save_at, f.size - 4);
    if (f.fp) psp_write32(psp_cpu.gpr[PSP_SP] + f.save_at + 4u * (uint32_t)f.saved, psp_cpu.gpr[PSP_FP]);
}
inline void seq_frame_exit(const SeqFrame& f) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_V0] = r[f.result];
    if (f.fp) r[PSP_FP] = psp_read32(r[PSP_SP] + f.save_at + 4u * (uint32_t)f.saved);
    psp_frame_leave(f.size, f.saved, f.save_at, f.size - 4);
    psp_return();
}
inline bool seq_library_down() { return psp_read32(SEQ_LIBRARY_STATE) == 0xFFFFFFFFu; }
inline uint32_t seq_slot_record(uint32_t slot) { return psp_read32(SEQ_SEQUENCE_TABLE + 4 * slot); }
// The library lock, taken and released with count 1; results unexamined.
inline bool seq_lock(uint32_t ret) {
    return !psp_call_fn_ret(psp_import_sceKernelLockLwMutex, ret, {SEQ_LIBRARY_MUTEX, 1, 0});
}
inline bool seq_unlock(uint32_t ret) {
    return !psp_call_fn_ret(psp_import_sceKernelUnlockLwMutex, ret, {SEQ_LIBRARY_MUTEX, 1});
}
