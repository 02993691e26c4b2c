// What the sequencer's tests share: fresh memory with the sequencer table,
// recording fakes for the library's public half, the SAS wrappers and the
// lightweight-mutex calls, a writer of Standard MIDI Files, and a pool
// brought up through its own set-up.
#pragma once

#include "guest/audio/sequencer/sequencer.h"
#include "guest/audio/audio_kit.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "runtime/hle.h"
#include "guest/audio/sound/exports.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <vector>

namespace seq_kit {

constexpr uint32_t kNidLock = 0xBEA46419, kNidUnlock = 0x15B6446B;
constexpr uint32_t kNidCreate = 0x19CFF145, kNidDelete = 0x60107536;

using namespace audio_kit;

// The voice layer's SequencerVoice v at 0xFC280 + 0x68 v; a sequence
// record's MidiChannelState c at +56 + 16 c.
inline uint32_t voice_at(uint32_t v) { return 0xFC280 + 0x68 * v; }
inline uint32_t channel_at(uint32_t record, uint32_t c) { return record + 56 + 16 * c; }

// What the SAS fakes answer.
struct Sas {
    uint32_t end_flags = 0;
    uint32_t pause_flags = 0;
    uint32_t core_result = 0;
    uint32_t key_on_result = 0;
    std::array<uint32_t, 32> heights{};
};
inline Sas& sas() {
    static Sas s;
    return s;
}

// Lock depth of the voice mutex, as the fakes see it.
inline int& mutex_depth() {
    static int d = 0;
    return d;
}

// Fresh memory and fakes: mutex calls, every SAS wrapper the pool uses and
// the public half's entries (which answer 0 unless a test says otherwise).
inline void setup() {
    kit::setup();
    kit::retire_fakes();
    log().clear();
    sas() = Sas{};
    mutex_depth() = 0;
    psp_hle_init();
    const GuestTable t = guest_audio_sequencer_table();
    ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    uint32_t* r = psp_cpu.gpr;
    nid(kNidCreate, 0);
    nid(kNidDelete, 0);
    nid(kNidLock, 0, [r] {
        ++mutex_depth();
        r[PSP_V0] = 0;
    });
    nid(kNidUnlock, 0, [r] {
        --mutex_depth();
        r[PSP_V0] = 0;
    });
    for (uint32_t a : {audio_sound::SAS_SET_KEY_OFF, audio_sound::SAS_SET_VOLUME, audio_sound::SAS_SET_PITCH,
                       audio_sound::SAS_SET_VOICE, audio_sound::SAS_SET_NOISE, audio_sound::SAS_SET_ADSR,
                       audio_sound::SAS_SET_SIMPLE_ADSR,
                       audio_sound::SAS_CORE_WITH_MIX, audio_sound::SAS_SET_PAUSE})
        at(a, 0);
    at(audio_sound::SAS_CORE, 0, [r] { r[PSP_V0] = sas().core_result; });
    at(audio_sound::SAS_CORE_WITH_MIX, 0, [r] { r[PSP_V0] = sas().core_result; });
    at(audio_sound::SAS_SET_KEY_ON, 0, [r] { r[PSP_V0] = sas().key_on_result; });
    at(audio_sound::SAS_GET_END_FLAGS, 0, [r] { r[PSP_V0] = sas().end_flags; });
    at(audio_sound::SAS_GET_PAUSE_FLAGS, 0, [r] { r[PSP_V0] = sas().pause_flags; });
    at(audio_sound::SAS_GET_ALL_ENVELOPE_HEIGHTS, 0, [r] {
        for (uint32_t v = 0; v < 32; ++v) psp_write32(r[PSP_A0] + 4 * v, sas().heights[v]);
        r[PSP_V0] = 0;
    });
    for (uint32_t a : {SEQ_NOTE_OFF, SEQ_HOLD, SEQ_SET_PITCH_OFFSET, SEQ_SET_DRY_LEVEL, SEQ_SET_DRY_PAN,
                       SEQ_SET_FX_LEVEL, SEQ_SET_FX_PAN, SEQ_STORE_VOLUMES})
        at(a, 0);
}

// ---- Standard MIDI Files ----

inline void vlq(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = v & 0x7F;
        v >>= 7;
    } while (v != 0);
    while (n-- > 0) out.push_back(groups[n] | (n > 0 ? 0x80 : 0));
}
// A format-0 file around the given track events; `length` overrides the
// stored track length.
inline std::vector<uint8_t> smf(const std::vector<uint8_t>& track, uint16_t division = 96, int64_t length = -1) {
    std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    f.push_back(division >> 8);
    f.push_back(division & 0xFF);
    for (char c : {'M', 'T', 'r', 'k'}) f.push_back((uint8_t)c);
    const uint32_t n = length < 0 ? (uint32_t)track.size() : (uint32_t)length;
    for (int s = 24; s >= 0; s -= 8) f.push_back((uint8_t)(n >> s));
    f.insert(f.end(), track.begin(), track.end());
    return f;
}

constexpr uint32_t kFile = 0x00200000;   // file data
constexpr uint32_t kRecord = 0x00300000; // SequenceRecord
constexpr uint32_t kHandle = 5;

// A loaded, playing sequence of the file: record initialised for handle 5,
// header checked, bank 2, state 1, plays as given.
inline void load(const std::vector<uint8_t>& file, int32_t plays = 1) {
    kit::fill(kFile, file.size() + 64, 0xEE);
    kit::plant(kFile, file.data(), file.size());
    kit::fill(kRecord, SEQUENCE_RECORD_SIZE, 0xCD);
    kit::plant32(SEQ_SEQUENCE_TABLE + 4 * kHandle, {kRecord});
    ASSERT_EQ(checked_call(0x000D1F8C, {kRecord, kHandle}), 0u);
    ASSERT_EQ(checked_call(0x000D23A8, {kFile, kRecord}), 0u);
    psp_write8(kRecord + SEQ_BANK, 2);
    psp_write8(kRecord + SEQ_STATE, 1);
    psp_write32(kRecord + SEQ_REPEAT, (uint32_t)plays);
    psp_write32(kRecord + SEQ_PLAYS_LEFT, (uint32_t)plays);
}
inline uint32_t field32(uint32_t off) { return psp_read32(kRecord + off); }
inline uint32_t field8(uint32_t off) { return psp_read8(kRecord + off); }
inline uint32_t read_offset() { return field32(SEQ_READ) - kFile; }

// ---- the pool ----

inline void pool_up(uint32_t count) { ASSERT_EQ(checked_call(0x000D2C20, {count}), 0u); }
inline std::vector<uint32_t> list(uint32_t count_at, uint32_t array) {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < psp_read32(count_at); ++i) v.push_back(psp_read8(psp_read32(array + 4 * i)));
    return v;
}
inline int32_t state(uint32_t v) { return (int8_t)psp_read8(voice_record(v) + VR_STATE); }

// Entries that only a computed jump could reach end the run with the
// dispatcher's report.
inline void expect_unresumable(std::initializer_list<uint32_t> entries) {
    audio_kit::expect_unresumable(entries, [](uint32_t e) {
        setup();
        kit::call(e, {});
    });
}

} // namespace seq_kit
