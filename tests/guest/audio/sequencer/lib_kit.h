// What the library front's tests share: the sequencer kit's fakes with the
// library's own entries back in place, a started library, the pitch tables
// and a test tone bank, and a recording voice layer.
#pragma once

#include "seq_kit.h"
#include "guest/audio/sound/exports.h"

#include <map>

namespace lib_kit {

using namespace seq_kit;

constexpr uint32_t kNidSasInit = 0x42778A9F;

// Test pitch tables: semitone i = 0x8000 + 0x800 i, fine step j = 0x8000 +
// 0x40 j, so a note at its root with no fine tune gives factor 0x1000.
inline void plant_pitch_tables() {
    for (uint32_t i = 0; i < 12; ++i) psp_write16(SEQ_SEMITONE_TABLE + 2 * i, 0x8000 + 0x800 * i);
    for (uint32_t j = 0; j < 128; ++j) psp_write16(SEQ_FINE_TABLE + 2 * j, 0x8000 + 0x40 * j);
}

// The sequencer kit's set-up with the library's entries registered again
// over its fakes of them; lock calls counted per work area.
inline void setup() {
    seq_kit::setup();
    const GuestTable t = guest_audio_sequencer_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    plant_pitch_tables();
}
inline uint32_t lock_calls(uint32_t nid, uint32_t area = SEQ_LIBRARY_MUTEX) {
    uint32_t n = 0;
    for (const Rec& r : calls_to(nid))
        if (r.args[0] == area) ++n;
    return n;
}

// The library up with `count` voices, its start-up's SAS call faked.
inline void library_up(uint32_t count = 8, uint32_t grain = 256) {
    at(audio_sound::SAS_INIT, 0);
    ASSERT_EQ(checked_call(0x000CE820, {count, grain}), 0u);
    log().clear();
}

// ---- the test tone bank ----
constexpr uint32_t kSlot = 0x003F0000, kBank = 0x00400000, kWaves = 0x00500000;
constexpr uint32_t kPrograms = kBank + 0x100, kTones = kBank + 0x400, kWaveChunk = kBank + 0x1000;
constexpr uint32_t kBankNo = 3;

inline void tag(uint32_t a, const char* t) { kit::plant(a, t, 4); }
inline uint32_t tone_at(uint32_t index) { return kTones + CHUNK_RECORDS + (index - 10) * TONE_RECORD_SIZE; }
inline uint32_t program_at(uint32_t program) { return kBank + 0x320 + 0x30 * program; }

struct Tone {
    uint32_t index, wave, low, high, group, priority;
};

// Bank 3: programs 1 (tones 10, 11, 12, 9), 2 (no tones) and 4 (tones 10
// and 12, which overlap at keys 50..60); tones 10 (wave 0, keys 40..60),
// 11 (noise clock 5, keys 50..70), 12 (wave 1, keys 50..60, group 5) and
// 13 (empty); waves 0 (22050 Hz) and 1 (44100 Hz), and wave 2 empty.
inline void plant_bank() {
    kit::fill(kBank, 0x1100, 0xEE);
    kit::plant32(SEQ_BANK_TABLE + 4 * kBankNo, {kSlot});
    kit::plant32(kSlot, {kBank, kWaves});
    tag(kBank, "PPHD");
    kit::plant32(kBank + BANK_PROGRAMS, {0x100, 0x400, 0x1000});
    tag(kPrograms, "PPPG");
    for (uint32_t p = 0; p < 128; ++p) psp_write32(kPrograms + CHUNK_RECORDS + 4 * p, 0xFFFFFFFF);
    for (uint32_t p : {1u, 2u, 4u}) psp_write32(kPrograms + CHUNK_RECORDS + 4 * p, program_at(p) - kBank);
    kit::plant32(program_at(1), {4});
    kit::plant32(program_at(1) + PROGRAM_TONES, {10, 11, 12, 9});
    kit::plant32(program_at(2), {0});
    kit::plant32(program_at(4), {2});
    kit::plant32(program_at(4) + PROGRAM_TONES, {10, 12});
    tag(kTones, "PPTN");
    kit::plant32(kTones + CHUNK_FIRST, {10, 13});
    const Tone tones[] = {{10, 0, 40, 60, 0, 3}, {11, 0xFFFFFFFF, 50, 70, 0, 4}, {12, 1, 50, 60, 5, 6}};
    for (const Tone& t : tones) {
        const uint32_t rec = tone_at(t.index);
        kit::plant32(rec + TONE_WAVE, {t.wave, t.priority, t.group});
        kit::plant32(rec + TONE_NOISE_CLOCK, {t.wave == 0xFFFFFFFF ? 5u : 0u, t.low, t.high});
        kit::plant32(rec + TONE_VOLUME, {0x1000 + t.index, 0x20 + t.index, 0x800 + t.index, 0x30 + t.index});
        kit::plant32(rec + TONE_ROOT, {60, 0, 0, 0, 0x40 + t.index, 0x50 + t.index});
        kit::plant32(rec + TONE_ADSR1, {0xA0000000 + t.index, 0xB0000000 + t.index});
    }
    kit::plant32(tone_at(13) + TONE_WAVE, {0xFFFFFFFF});
    kit::plant32(tone_at(13) + TONE_NOISE_CLOCK, {0xFFFFFFFF});
    tag(kWaveChunk, "PPVA");
    kit::plant32(kWaveChunk + CHUNK_FIRST, {0, 2});
    kit::plant32(kWaveChunk + CHUNK_RECORDS, {0x100, 22050, 0x800, 0});
    kit::plant32(kWaveChunk + CHUNK_RECORDS + 16, {0x900, 44100, 0x400, 0});
    kit::plant32(kWaveChunk + CHUNK_RECORDS + 32, {0xFFFFFFFF, 0, 0, 0});
}

// ---- a recording voice layer ----
struct Pool {
    uint32_t next_voice = 0;          // what allocation answers, then counts up
    int32_t allocate_left = 32;       // allocations that succeed
    uint32_t group_mask = 0, note_mask = 0, owner_mask = 0, held_mask = 0, channel_mask = 0;
    std::map<uint32_t, uint32_t> refuse; // per-voice routine answer by voice
    std::vector<std::vector<uint8_t>> started; // NoteRecord of each start
    std::vector<uint32_t> started_voices;
};
inline Pool& pool() {
    static Pool p;
    return p;
}
inline void fake_pool() {
    pool() = Pool{};
    uint32_t* r = psp_cpu.gpr;
    at(POOL_GROUP_MASK, 0, [r] { r[PSP_V0] = pool().group_mask; });
    at(POOL_NOTE_MASK, 0, [r] { r[PSP_V0] = pool().note_mask; });
    at(POOL_OWNER_MASK, 0, [r] { r[PSP_V0] = pool().owner_mask; });
    at(POOL_HELD_MASK, 0, [r] { r[PSP_V0] = pool().held_mask; });
    at(POOL_CHANNEL_MASK, 0, [r] { r[PSP_V0] = pool().channel_mask; });
    for (uint32_t a : {POOL_KEY_OFF, POOL_HOLD})
        at(a, 0, [r] {
            auto it = pool().refuse.find(r[PSP_A0]);
            r[PSP_V0] = it == pool().refuse.end() ? 0 : it->second;
        });
    at(POOL_ALLOCATE, 0, [r] { r[PSP_V0] = pool().allocate_left-- > 0 ? pool().next_voice++ : 0x80450010; });
    at(POOL_START, 0, [r] {
        pool().started.push_back(kit::bytes(r[PSP_A2], NOTE_RECORD_SIZE));
        pool().started_voices.push_back(r[PSP_A0]);
        r[PSP_V0] = r[PSP_A1] != 0 ? 0x80450013u : 0;
    });
}

inline uint32_t word(const std::vector<uint8_t>& b, uint32_t off) {
    return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | (uint32_t)b[off + 3] << 24;
}

} // namespace lib_kit
