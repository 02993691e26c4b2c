// Notes over a test tone bank: the bank lookups, the note-to-pitch
// conversion, the note parameters, the note starts with their group cut
// and the note on of a program, against a recording voice layer.
#include "lib_kit.h"
#include "guest/audio/sound/exports.h"

using namespace lib_kit;

namespace {

class SequencerNotes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(lib_kit::setup());
        plant_bank();
    }
};

constexpr uint32_t kOut = 0x00700000, kControls = 0x00710000, kNote = 0x00720000;

uint32_t lookup(uint32_t entry, uint32_t header, uint32_t index, uint32_t* out) {
    kit::plant32(kOut, {0xCDCDCDCD});
    const uint32_t v0 = checked_call(entry, {header, index, kOut});
    *out = psp_read32(kOut);
    return v0;
}

// Note parameters into the record at kNote; the ninth argument on the stack.
uint32_t note_params(uint32_t bank, uint32_t tone, uint32_t channel, uint32_t note, uint32_t pitch, uint32_t hold,
                     uint32_t owner) {
    psp_cpu.gpr[PSP_SP] = kit::kStackTop - 0x100;
    kit::plant32(psp_cpu.gpr[PSP_SP], {kNote});
    return checked_call(0x000D0708, {bank, tone, channel, note, pitch, hold, owner, kControls});
}

} // namespace

TEST_F(SequencerNotes, ChunkFinders) {
    struct Row {
        const char* name;
        uint32_t entry, header;
        std::function<void()> spoil;
        uint32_t want, out;
    } rows[] = {
        {"programs", 0x000D0F1C, kBank, {}, 0, kPrograms},
        {"tones", 0x000D0E8C, kBank, {}, 0, kTones},
        {"waves", 0x000D0DFC, kBank, {}, 0, kWaveChunk},
        {"header 0", 0x000D0E8C, 0, {}, 0xFFFFFFFF, 0xCDCDCDCD},
        {"tag in the other order", 0x000D0E8C, kBank, [] { tag(kBank, "DHPP"); }, 0xFFFFFFFF, 0xCDCDCDCD},
        {"no tone chunk", 0x000D0E8C, kBank, [] { kit::plant32(kBank + BANK_TONES, {0xFFFFFFFF}); }, 0xFFFFFFFF,
         0xCDCDCDCD},
        {"wrong chunk tag", 0x000D0DFC, kBank, [] { tag(kWaveChunk, "PPTN"); }, 0xFFFFFFFF, kWaveChunk},
        {"programs at the tones' place", 0x000D0F1C, kBank, [] { kit::plant32(kBank + BANK_PROGRAMS, {0x400}); },
         0xFFFFFFFF, kTones},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        plant_bank();
        if (row.spoil) row.spoil();
        kit::plant32(kOut, {0xCDCDCDCD});
        EXPECT_EQ(checked_call(row.entry, {row.header, kOut}), row.want);
        EXPECT_EQ(psp_read32(kOut), row.out);
    }
    // An out word of 0 fails before the chunk is looked at.
    EXPECT_EQ(checked_call(0x000D0E8C, {kBank, 0}), 0xFFFFFFFFu);
}

TEST_F(SequencerNotes, RecordLookups) {
    struct Row {
        const char* name;
        uint32_t entry, index, want, out;
    } rows[] = {
        {"tone below first", 0x000D0CE0, 9, 0xFFFFFFFF, 0xCDCDCDCD},
        {"tone first", 0x000D0CE0, 10, 0, kTones + 32},
        {"noise tone", 0x000D0CE0, 11, 0, kTones + 32 + 96},
        {"tone 12", 0x000D0CE0, 12, 0, kTones + 32 + 192},
        {"empty tone", 0x000D0CE0, 13, 0xFFFFFFFF, kTones + 32 + 288},
        {"tone past last", 0x000D0CE0, 14, 0xFFFFFFFF, 0xCDCDCDCD},
        {"wave 0", 0x000D0C60, 0, 0, kWaveChunk + 32},
        {"wave 1", 0x000D0C60, 1, 0, kWaveChunk + 48},
        {"empty wave", 0x000D0C60, 2, 0xFFFFFFFF, kWaveChunk + 64},
        {"wave past last", 0x000D0C60, 3, 0xFFFFFFFF, 0xCDCDCDCD},
        {"program 1", 0x000D0D80, 1, 0, program_at(1)},
        {"missing program", 0x000D0D80, 3, 0xFFFFFFFF, 0xCDCDCDCD},
        {"program 128", 0x000D0D80, 128, 0xFFFFFFFF, 0xCDCDCDCD},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        uint32_t out = 0;
        EXPECT_EQ(lookup(row.entry, kBank, row.index, &out), row.want);
        EXPECT_EQ(out, row.out);
    }
    // A tone chunk of first 10, last 12 ends at 12.
    kit::plant32(kTones + CHUNK_LAST, {12});
    uint32_t out = 0;
    EXPECT_EQ(lookup(0x000D0CE0, kBank, 13, &out), 0xFFFFFFFFu);
    // A missing tone chunk fails the lookup with the out word untouched.
    kit::plant32(kBank + BANK_TONES, {0xFFFFFFFF});
    EXPECT_EQ(lookup(0x000D0CE0, kBank, 10, &out), 0xFFFFFFFFu);
    EXPECT_EQ(out, 0xCDCDCDCDu);
    // Program 128 fails the check before the bank is read: even a bank
    // with no header is not touched.
    EXPECT_EQ(checked_call(0x000D0FAC, {0, 128}), 0xFFFFFFFFu);
    EXPECT_EQ(checked_call(0x000D0FAC, {kBank, 127}), 0xFFFFFFFFu);
    EXPECT_EQ(checked_call(0x000D0FAC, {kBank, 4}), 0u);
}

// The conversion against the test tables: octaves up and down, semitones,
// the fine steps with their carries and borrows, and the top where only the
// semitone and fine parts act.
TEST_F(SequencerNotes, PitchConversionRows) {
    struct Row {
        uint32_t root, fine_a, note, fine_b, want;
    } rows[] = {
        {60, 0, 60, 0, 0x1000},        {60, 0, 72, 0, 0x2000},          {60, 0, 84, 0, 0x4000},
        {60, 0, 96, 0, 0x4000},        {60, 0, 48, 0, 0x800},           {60, 0, 36, 0, 0x400},
        {60, 0, 61, 0, 0x1100},        {60, 0, 59, 0, 0xD80},           {60, (uint32_t)-64, 60, 0, 0xF30},
        {60, 63, 60, (uint32_t)-63, 0x1000}, {60, 100, 60, 30, 0x1111}, {60, (uint32_t)-1, 59, 0, 0xF03A},
        {60, 0x10040, 60, 0, 0x1200},  {60, 0, 95, 0, 0x6C00},          {60, 0, 83, 0, 0x3600},
    };
    for (const Row& row : rows)
        EXPECT_EQ(checked_call(0x000D0A2C, {row.root, row.fine_a, row.note, row.fine_b}), row.want)
            << row.note << " " << (int32_t)row.fine_a << " " << (int32_t)row.fine_b;
}

TEST_F(SequencerNotes, NoteParameterChecksInOrder) {
    struct Row {
        const char* name;
        uint32_t state, bank, tone, note, hold, want;
        bool missing_wave = false;
    } rows[] = {
        {"down, whatever else", 0xFFFFFFFF, 200, 99, 300, 5, 0x80450001u},
        {"note 128", 0, 200, 10, 128, 0, 0x8045000Au},
        {"hold 2", 0, 200, 10, 60, 2, 0x8045000Au},
        {"bank 128", 0, 128, 10, 60, 0, 0x80450002u},
        {"empty bank", 0, 4, 10, 60, 0, 0x80450002u},
        {"missing tone", 0, kBankNo, 13, 60, 0, 0x80450005u},
        {"missing wave", 0, kBankNo, 12, 60, 0, 0x80450005u, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kit::plant32(SEQ_LIBRARY_STATE, {row.state});
        kit::fill(kNote, NOTE_RECORD_SIZE, 0xCD);
        kit::plant32(tone_at(12), {row.missing_wave ? 2u : 1u});
        EXPECT_EQ(note_params(row.bank, row.tone, 0, row.note, 0, row.hold, 0), row.want);
        EXPECT_EQ(kit::bytes(kNote, NOTE_RECORD_SIZE), std::vector<uint8_t>(NOTE_RECORD_SIZE, 0xCD));
    }
}

// A wave tone and a noise tone into a record filled with a marker: every
// field the record takes, and the bytes it leaves.
TEST_F(SequencerNotes, NoteRecordFromAToneAndItsWave) {
    kit::plant32(SEQ_LIBRARY_STATE, {0});
    kit::plant32(kControls, {0x40506070, 0x10});
    kit::fill(kNote, NOTE_RECORD_SIZE, 0xCD);
    // Nothing past the record's ends.
    const kit::Untouched u(kNote, NOTE_RECORD_SIZE, {{0, NOTE_RECORD_SIZE}});
    ASSERT_EQ(note_params(kBankNo, 10, 9, 72, 0x3333, 1, 0xFF000509), 0u);
    EXPECT_TRUE(u.only({{0, NOTE_RECORD_SIZE}}));
    std::vector<uint8_t> want(NOTE_RECORD_SIZE, 0xCD);
    auto w8 = [&](uint32_t off, uint8_t v) { want[off] = v; };
    auto w32 = [&](uint32_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i) want[off + i] = (uint8_t)(v >> (8 * i));
    };
    // Wave 0 at 22050 Hz, note 72 over root 60: factor 0x2000, pitch 0x1000,
    // plus the controls' offset 0x10.
    w32(NR_OWNER, 0xFF000509); w32(NR_BANK, kBankNo); w32(NR_HOLD, 1); w32(NR_SOURCE, 0);
    w32(NR_SAMPLE, kWaves + 0x100); w32(NR_SAMPLE_SIZE, 0x800); w32(NR_RATE, 22050); w32(NR_PITCH, 0x1010);
    w32(NR_VOLUME, 0x100A); w8(NR_PAN, 0x2A); w32(NR_FX_VOLUME, 0x80A); w8(NR_FX_PAN, 0x3A);
    w32(NR_ADSR1, 0xA000000A); w32(NR_ADSR2, 0xB000000A); w8(NR_TUNE2, 0); w8(NR_ROOT, 60); w8(NR_TUNE1, 0);
    w8(NR_BEND_DOWN, 0x4A); w8(NR_BEND_UP, 0x5A); w32(NR_GROUP, 0); w32(NR_PRIORITY, 3); w8(NR_CHANNEL, 9);
    w8(NR_NOTE, 72); w32(NR_LEVELS, 0x40506070); w32(NR_PITCH_OFFSET, 0x10);
    EXPECT_EQ(kit::bytes(kNote, NOTE_RECORD_SIZE), want);

    // The noise tone leaves the wave fields; its pitch still comes from the
    // rate word it finds there.
    kit::fill(kNote, NOTE_RECORD_SIZE, 0);
    kit::plant32(kNote + NR_RATE, {44100});
    ASSERT_EQ(note_params(kBankNo, 11, 1, 60, 0, 0, 7), 0u);
    EXPECT_EQ(psp_read32(kNote + NR_SOURCE), 1u);
    EXPECT_EQ(psp_read8(kNote + NR_NOISE_CLOCK), 5u);
    EXPECT_EQ(psp_read32(kNote + NR_SAMPLE), 0u);
    EXPECT_EQ(psp_read32(kNote + NR_PITCH), 0x1010u);
    EXPECT_EQ(psp_read32(kNote + NR_PRIORITY), 4u);
}

TEST_F(SequencerNotes, NotePitchRows) {
    struct Row {
        const char* name;
        uint32_t note, pitch, rate;
        int8_t tune1, tune2;
        int32_t offset;
        uint32_t want;
    } rows[] = {
        {"fixed pitch", 255, 0x2000, 44100, 0, 0, 0x10, 0x2010},
        {"fixed pitch 0", 255, 0, 44100, 0, 0, 0, 1},
        {"fixed pitch above", 255, 0x5000, 44100, 0, 0, 0, 0x4000},
        {"root at 44100", 60, 0, 44100, 0, 0, 0, 0x1000},
        {"root, offset down past 1", 60, 0, 44100, 0, 0, -0x2000, 1},
        {"two octaves up at 44100", 84, 0, 44100, 0, 0, 0, 0x4000},
        {"fine tunes cancel", 60, 0, 44100, 50, -50, 0, 0x1000},
        {"fine -50: steps -63", 60, 0, 44100, -50, 0, 0, 0xF37},
        {"second fine +50: steps 63", 60, 0, 44100, 0, 50, 0, 0x11F8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kit::plant32(SEQ_LIBRARY_STATE, {0});
        kit::plant32(kControls, {0, (uint32_t)row.offset});
        kit::plant32(kWaveChunk + CHUNK_RECORDS + 16 + WAVE_RATE, {row.rate});
        kit::plant8(tone_at(12) + TONE_TUNE1, {(uint8_t)row.tune1});
        kit::plant8(tone_at(12) + TONE_TUNE2, {(uint8_t)row.tune2});
        ASSERT_EQ(note_params(kBankNo, 12, 0, row.note, row.pitch, 0, 0), 0u);
        EXPECT_EQ(psp_read32(kNote + NR_PITCH), row.want);
        EXPECT_EQ(psp_read32(kNote + NR_PITCH_OFFSET), (uint32_t)row.offset);
    }
}

// The note start on an allocated voice: the group cut with the paused
// bits, the allocation by the tone's priority and the start with the
// voice's paused bit and the record.
TEST_F(SequencerNotes, NoteStartOnAnAllocatedVoice) {
    ASSERT_NO_FATAL_FAILURE(library_up(8));
    plant_bank();
    fake_pool();
    struct Row {
        const char* name;
        uint32_t tone, group_mask, paused, next, alloc_left, want;
        std::vector<uint32_t> released;
        bool started;
    } rows[] = {
        {"no group: no cut", 10, 0xFF, 0, 4, 1, 4, {}, true},
        {"group 5 with two sounding", 12, 0b1010, 0b0010, 6, 1, 6, {1, 3}, true},
        {"no voice to be had", 12, 0b0100, 0, 0, 0, 0x80450010u, {2}, false},
        {"paused voice refused", 10, 0, 1u << 5, 5, 1, 0x80450013u, {}, true},
        {"missing tone: nothing happens", 13, 0b1, 0, 0, 1, 0x80450005u, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fake_pool();
        pool().group_mask = row.group_mask;
        pool().next_voice = row.next;
        pool().allocate_left = (int32_t)row.alloc_left;
        sas().pause_flags = row.paused;
        log().clear();
        EXPECT_EQ(checked_call(0x000D0490, {kBankNo, row.tone, 2, 55, 0, 0, 0xFF000302, kControls}), row.want);
        std::vector<uint32_t> held, offs;
        for (const Rec& c : calls_to(POOL_HOLD)) {
            held.push_back(c.args[0]);
            EXPECT_EQ(c.args[1], row.paused >> c.args[0] & 1);
            EXPECT_EQ(c.args[2], 0u);
        }
        for (const Rec& c : calls_to(POOL_KEY_OFF)) offs.push_back(c.args[0]);
        EXPECT_EQ(held, row.released);
        EXPECT_EQ(offs, row.released);
        const bool group = row.tone == 12;
        EXPECT_EQ(calls_to(POOL_GROUP_MASK).size(), group ? 1u : 0u);
        if (group) {
            EXPECT_EQ(calls_to(POOL_GROUP_MASK)[0].args[0], 5u);
        }
        if (group) {
            EXPECT_EQ(calls_to(POOL_GROUP_MASK)[0].args[1], 6u);
        }
        ASSERT_EQ(pool().started.size(), row.started ? 1u : 0u);
        if (!row.started) continue;
        EXPECT_EQ(pool().started_voices[0], row.next);
        EXPECT_EQ(calls_to(POOL_START)[0].args[1], row.paused >> row.next & 1);
        EXPECT_EQ(calls_to(POOL_ALLOCATE)[0].args[0], row.tone == 12 ? 6u : 3u);
        EXPECT_EQ(word(pool().started[0], NR_OWNER), 0xFF000302u);
        EXPECT_EQ(pool().started[0][NR_CHANNEL], 2u);
        EXPECT_EQ(pool().started[0][NR_NOTE], 55u);
    }
}

TEST_F(SequencerNotes, NoteStartOnAGivenVoice) {
    ASSERT_NO_FATAL_FAILURE(library_up(8));
    plant_bank();
    fake_pool();
    pool().group_mask = 0b1000'0001;
    auto start = [](uint32_t voice, uint32_t tone) {
        log().clear();
        pool().started.clear();
        psp_cpu.gpr[PSP_SP] = kit::kStackTop - 0x100;
        kit::plant32(psp_cpu.gpr[PSP_SP], {kControls});
        return checked_call(0x000D05B4, {kBankNo, voice, tone, 4, 58, 0, 1, 0xFF000404});
    };
    EXPECT_EQ(start(8, 12), 0x80450011u);
    EXPECT_TRUE(log().empty());
    // The given voice is cut with its group too, then started.
    EXPECT_EQ(start(7, 12), 7u);
    std::vector<uint32_t> offs;
    for (const Rec& c : calls_to(POOL_KEY_OFF)) offs.push_back(c.args[0]);
    EXPECT_EQ(offs, (std::vector<uint32_t>{0, 7}));
    EXPECT_TRUE(calls_to(POOL_ALLOCATE).empty());
    ASSERT_EQ(pool().started.size(), 1u);
    EXPECT_EQ(pool().started_voices[0], 7u);
    EXPECT_EQ(word(pool().started[0], NR_HOLD), 1u);
    EXPECT_EQ(word(pool().started[0], NR_OWNER), 0xFF000404u);
    EXPECT_EQ(pool().started[0][NR_NOTE], 58u);
    EXPECT_EQ(start(2, 13), 0x80450005u);
    EXPECT_TRUE(pool().started.empty());
}

// Note on for a program against the recording voice layer: which voices
// start with which records, the key ranges at their edges, tones that
// fail, and the refusals.
TEST_F(SequencerNotes, NoteOnForAProgram) {
    ASSERT_NO_FATAL_FAILURE(library_up(8));
    plant_bank();
    struct Row {
        const char* name;
        uint32_t bank, program, note;
        std::vector<uint32_t> tones; // tones started, in order
        uint32_t want;
        bool locked;
    } rows[] = {
        {"below every range", kBankNo, 1, 39, {}, 0, true},
        {"lowest key of tone 10", kBankNo, 1, 40, {10}, 0b1, true},
        {"three tones cover 55", kBankNo, 1, 55, {10, 11, 12}, 0b111, true},
        {"highest key of 10 and 12", kBankNo, 1, 60, {10, 11, 12}, 0b111, true},
        {"above 10 and 12", kBankNo, 1, 61, {11}, 0b1, true},
        {"highest key of 11", kBankNo, 1, 70, {11}, 0b1, true},
        {"above every range", kBankNo, 1, 71, {}, 0, true},
        {"program with no tones", kBankNo, 2, 55, {}, 0, true},
        {"missing program", kBankNo, 3, 55, {}, 0, true},
        {"bank 128", 128, 1, 55, {}, 0, false},
        {"empty bank slot", 4, 1, 55, {}, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fake_pool();
        kit::plant32(kControls, {0x7F407F40, 0});
        log().clear();
        EXPECT_EQ(checked_call(0x000CEAAC, {row.bank, 6, row.program, row.note, 1, kControls, 0xFF000106}),
                  row.want);
        EXPECT_EQ(lock_calls(kNidLock), row.locked ? 1u : 0u);
        EXPECT_EQ(lock_calls(kNidUnlock), row.locked ? 1u : 0u);
        ASSERT_EQ(pool().started.size(), row.tones.size());
        for (size_t i = 0; i < row.tones.size(); ++i) {
            const auto& rec = pool().started[i];
            const uint32_t t = row.tones[i];
            EXPECT_EQ(pool().started_voices[i], i);
            EXPECT_EQ(word(rec, NR_VOLUME), 0x1000 + t);
            EXPECT_EQ(word(rec, NR_SOURCE), t == 11 ? 1u : 0u);
            EXPECT_EQ(word(rec, NR_OWNER), 0xFF000106u);
            EXPECT_EQ(word(rec, NR_HOLD), 1u);
            EXPECT_EQ(word(rec, NR_LEVELS), 0x7F407F40u);
            EXPECT_EQ(rec[NR_CHANNEL], 6u);
            EXPECT_EQ(rec[NR_NOTE], row.note);
            if (t == 12) {
                EXPECT_EQ(word(rec, NR_SAMPLE), kWaves + 0x900);
            }
        }
    }
    // A tone whose start fails adds nothing; the walk goes on.
    fake_pool();
    sas().pause_flags = 0b10; // the second voice allocated is paused
    EXPECT_EQ(checked_call(0x000CEAAC, {kBankNo, 6, 1, 55, 0, kControls, 1}), 0b101u);
    EXPECT_EQ(pool().started.size(), 3u);
    sas().pause_flags = 0;
    // Two overlapping tones of program 4.
    fake_pool();
    EXPECT_EQ(checked_call(0x000CEAAC, {kBankNo, 0, 4, 50, 0, kControls, 1}), 0b11u);
    // The program is looked up under the library lock: a thread that held
    // the lock and pointed program 1 at program 4's record is seen.
    fake_pool();
    uint32_t* r = psp_cpu.gpr;
    nid(kNidLock, 0, [r] {
        ++mutex_depth();
        psp_write32(kPrograms + CHUNK_RECORDS + 4 * 1, program_at(4) - kBank);
        r[PSP_V0] = 0;
    });
    EXPECT_EQ(checked_call(0x000CEAAC, {kBankNo, 0, 1, 50, 0, kControls, 1}), 0b11u);
    EXPECT_EQ(pool().started.size(), 2u);
}

// The whole road with the real voice layer: a note on of program 1 keys
// three voices on with the tones' records, and the note off releases them.
TEST_F(SequencerNotes, NoteOnAndOffThroughTheVoiceLayer) {
    ASSERT_NO_FATAL_FAILURE(library_up(8));
    plant_bank();
    kit::plant32(kControls, {0x407F407F, 0});
    sas().end_flags = 0xFFFFFFFF; // no SAS voice is playing
    log().clear();
    EXPECT_EQ(checked_call(0x000CEAAC, {kBankNo, 6, 1, 55, 0, kControls, 0xFF000106}), 0b111u);
    std::vector<uint32_t> keyed;
    for (const Rec& c : calls_to(audio_sound::SAS_SET_KEY_ON)) keyed.push_back(c.args[0]);
    EXPECT_EQ(keyed, (std::vector<uint32_t>{0, 1, 2}));
    for (uint32_t v = 0; v < 3; ++v) {
        EXPECT_EQ(state(v), 3);
        EXPECT_EQ(psp_read32(voice_at(v) + VR_OWNER), 0xFF000106u);
        EXPECT_EQ(psp_read8(voice_at(v) + VR_CHANNEL), 6u);
        EXPECT_EQ(psp_read8(voice_at(v) + VR_NOTE), 55u);
        EXPECT_EQ(psp_read8(voice_at(v) + VR_DRY_LEVEL), 0x7Fu);
    }
    EXPECT_EQ(psp_read32(voice_at(0) + VR_SAMPLE), kWaves + 0x100);
    EXPECT_EQ(psp_read32(voice_at(1) + VR_SOURCE), 1u);
    EXPECT_EQ(psp_read32(voice_at(2) + VR_GROUP), 5u);
    // Wave 0 at 22050 Hz, five semitones under its root: factor 0xB80.
    ASSERT_FALSE(calls_to(audio_sound::SAS_SET_PITCH).empty());
    EXPECT_EQ(calls_to(audio_sound::SAS_SET_PITCH)[0].args[1], 0x5C0u);
    EXPECT_EQ(mutex_depth(), 0);
    log().clear();
    EXPECT_EQ(checked_call(0x000CEC58, {6, 55, 0xFF000106}), 0b111u);
    EXPECT_EQ(calls_to(audio_sound::SAS_SET_KEY_OFF).size(), 3u);
    for (uint32_t v = 0; v < 3; ++v) EXPECT_EQ(state(v), 5);
    EXPECT_EQ(checked_call(0x000CEC58, {6, 55, 0xFF000106}), 0u);
}
