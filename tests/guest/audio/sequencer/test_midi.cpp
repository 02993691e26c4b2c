// Sequence records, the file reader and the event interpreter with its note,
// controller and bend handlers, against recording fakes of the library's
// public half.
#include "seq_kit.h"
#include "guest/audio/sound/exports.h"

using namespace seq_kit;

namespace {

class Midi : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(setup());
        // Note on starts voice 3 and 9 unless a test says otherwise.
        at(SEQ_NOTE_ON, 0, [this] { psp_cpu.gpr[PSP_V0] = started; });
        at(SEQ_CHANNEL_VOICES, 0, [this] { psp_cpu.gpr[PSP_V0] = sounding; });
        at(SEQ_BEND_OFFSET, 0, [] { psp_cpu.gpr[PSP_V0] = 0x100 + psp_cpu.gpr[PSP_A0]; });
    }
    // One step as the update step takes it: the event's delta, then the
    // event.
    void step() {
        ASSERT_EQ(checked_call(0x000D2358, {kRecord}), 0u);
        psp_write8(kRecord + SEQ_DELTA_PENDING, 0);
        ASSERT_EQ(checked_call(0x000D2054, {kRecord}), 0u);
    }
    uint32_t started = (1u << 3) | (1u << 9);
    uint32_t sounding = 0;
};

uint32_t owner(uint32_t n) { return 0xFF000000u | kHandle << 8 | n; }

} // namespace

TEST_F(Midi, RecordInitialisation) {
    // Division (+10) and track length (+24) are the header check's; channel
    // bytes +5..+7 are unused.
    const kit::Untouched u(kRecord, SEQUENCE_RECORD_SIZE);
    const std::vector<uint8_t> before = kit::bytes(kRecord, SEQUENCE_RECORD_SIZE);
    EXPECT_EQ(checked_call(0x000D1F8C, {kRecord, 5}), 0u);
    EXPECT_TRUE(u.only({{0, 10}, {12, 12}, {28, 28}, {56, 16 * 16}}));
    const std::vector<uint8_t> head = kit::bytes(kRecord, 10);
    EXPECT_EQ(head, (std::vector<uint8_t>{4, 0, 0xFF, 0x7F, 0x40, 0x7F, 0x40, 0xFF, 0xFF, 1}));
    EXPECT_EQ(field32(SEQ_TEMPO), 1000000u);
    EXPECT_EQ(field32(SEQ_CHANNEL_MASK), 0xFFFFFFFFu);
    for (uint32_t off : {SEQ_DATA, SEQ_TEMPO_OFFSET, SEQ_READ, SEQ_LOOP_START, SEQ_TIME, SEQ_REPEAT, SEQ_PLAYS_LEFT,
                         SEQ_DELTA})
        EXPECT_EQ(field32(off), 0u) << off;
    for (uint32_t n = 0; n < 16; ++n) {
        const uint32_t ch = channel_at(kRecord, n);
        EXPECT_EQ(kit::bytes(ch, 5), (std::vector<uint8_t>{0, 0x7F, 0x7F, 0x40, 0}));
        EXPECT_EQ(kit::bytes(ch + 5, 3), std::vector<uint8_t>(&before[56 + 16 * n + 5], &before[56 + 16 * n + 8]));
        EXPECT_EQ(psp_read32(ch + CH_OWNER), 0xFF000500u | n);
        EXPECT_EQ(psp_read32(ch + CH_BEND), 0x2000u);
    }
}

TEST_F(Midi, ChannelMaskAccessors) {
    kit::fill(kRecord, SEQUENCE_RECORD_SIZE, 0);
    kit::plant32(kRecord + SEQ_CHANNEL_MASK, {0xFFFFFFFF});
    kit::plant32(SEQ_SEQUENCE_TABLE + 4 * 7, {kRecord});
    EXPECT_EQ(checked_call(0x000D1F00, {7, 0x12340001}), 0u);
    EXPECT_EQ(field32(SEQ_CHANNEL_MASK), 0xFFFF0001u);
    kit::plant32(0x400000, {0xAAAAAAAA});
    EXPECT_EQ(checked_call(0x000D1F48, {7, 0x400000}), 0u);
    EXPECT_EQ(psp_read32(0x400000), 1u);
    for (uint32_t bad : {6u, 128u, 0xFFFFFFFFu}) {
        EXPECT_EQ(checked_call(0x000D1F00, {bad, 0}), 0x80450007u);
        EXPECT_EQ(checked_call(0x000D1F48, {bad, 0x400000}), 0x80450007u);
    }
    EXPECT_EQ(psp_read32(0x400000), 1u);
    EXPECT_EQ(field32(SEQ_CHANNEL_MASK), 0xFFFF0001u);
}

TEST_F(Midi, HeaderCheckRows) {
    struct Row {
        size_t at;
        uint8_t value;
        uint32_t want;
    } rows[] = {
        {0, 'X', 0x80450005u}, {3, 'x', 0x80450005u},  {9, 1, 0x80450005u},
        {8, 1, 0x80450005u},   {13, 0, 0x80450005u},   {14, 'm', 0x80450005u},
        {17, 'K', 0x80450005u}, {7, 7, 0},  // header length not read
        {10, 9, 0},                                // track count not read
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> f = smf({0, 0xFF, 0x2F, 0}, 96);
        f[row.at] = row.value;
        kit::plant(kFile, f.data(), f.size());
        // Division, data pointer, track length and read pointer on success;
        // nothing on a refusal.
        const kit::Untouched u(kRecord, SEQUENCE_RECORD_SIZE);
        EXPECT_EQ(checked_call(0x000D23A8, {kFile, kRecord}), row.want) << row.at;
        if (row.want != 0) {
            EXPECT_TRUE(u.only({})) << row.at;
        } else {
            EXPECT_TRUE(u.only({{0x0A, 6}, {0x18, 8}})) << row.at;
            EXPECT_EQ(read_offset(), 22u);
            EXPECT_EQ(psp_read16(kRecord + SEQ_DIVISION), 96u);
            EXPECT_EQ(field32(SEQ_TRACK_LENGTH), 4u);
            EXPECT_EQ(field32(SEQ_DATA), kFile);
        }
    }
}

TEST_F(Midi, DeltaTimes) {
    struct Row {
        std::vector<uint8_t> bytes;
        uint32_t value, used;
    } rows[] = {
        {{0x00}, 0, 1}, {{0x81, 0x00}, 128, 2}, {{0xFF, 0x7F}, 16383, 2}, {{0x7F}, 127, 1},
        {{0x81, 0x80, 0x80, 0x00}, 0x200000, 4},
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> track = row.bytes;
        track.insert(track.end(), {0xFF, 0x2F, 0x00});
        ASSERT_NO_FATAL_FAILURE(load(smf(track)));
        EXPECT_EQ(checked_call(0x000D2358, {kRecord}), 0u);
        EXPECT_EQ(field32(SEQ_DELTA), row.value);
        EXPECT_EQ(read_offset(), 22 + row.used);
    }
}

// A whole file the test writes, event by event: the calls the public half
// sees, the channel states and the read pointer after each step.
TEST_F(Midi, FileThroughTheInterpreterStepByStep) {
    const std::vector<uint8_t> track = {
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,   // tempo 500000
        0x00, 0xC1, 0x05,                           // program 5 on channel 1
        0x00, 0xB1, 0x07, 0x64,                     // volume 100
        0x00, 0x0B, 0x7F,                           // running status: expression 127
        0x00, 0x0A, 0x20,                           // pan 32
        0x00, 0x40, 0x7F,                           // hold on
        0x00, 0x91, 0x3C, 0x7F,                     // note on 60, velocity 127
        0x10, 0x3C, 0x00,                           // running status: velocity 0 = note off
        0x00, 0xE1, 0x00, 0x50,                     // bend 0x2800
        0x00, 0xF0, 0x03, 0x01, 0x02, 0xF7,         // sysex, skipped
        0x00, 0xFF, 0x01, 0x02, 'h', 'i',           // text meta, skipped
        0x00, 0x81, 0x3C, 0x40,                     // note off
        0x00, 0xB1, 0x40, 0x10,                     // hold off
        0x00, 0xFF, 0x2F, 0x00,                     // end of track
    };
    ASSERT_NO_FATAL_FAILURE(load(smf(track)));
    const uint32_t ch1 = channel_at(kRecord, 1);
    sounding = 1u << 4;
    psp_write8(SEQ_VOICE_LEVELS + 4, 127); // as the library's start-up leaves it
    struct Expect {
        uint32_t read;     // read offset after the step
        uint32_t running;  // running status after it
        std::vector<uint32_t> calls;
    } steps[] = {
        {29, 0xFF, {}},
        {32, 0xC1, {}},
        {36, 0xB1, {SEQ_CHANNEL_VOICES, SEQ_SET_DRY_LEVEL, SEQ_SET_FX_LEVEL}},
        {39, 0xB1, {SEQ_CHANNEL_VOICES, SEQ_SET_DRY_LEVEL, SEQ_SET_FX_LEVEL}},
        {42, 0xB1, {SEQ_CHANNEL_VOICES, SEQ_SET_DRY_PAN, SEQ_SET_FX_PAN}},
        {45, 0xB1, {SEQ_HOLD}},
        {49, 0x91, {SEQ_NOTE_ON}},
        {52, 0x91, {SEQ_NOTE_OFF}},
        {56, 0xE1, {SEQ_CHANNEL_VOICES, SEQ_BEND_OFFSET, SEQ_SET_PITCH_OFFSET}},
        {62, 0xF0, {}},
        {68, 0xFF, {}},
        {72, 0x81, {SEQ_NOTE_OFF}},
        {76, 0xB1, {SEQ_HOLD}},
        {22, 0xFF, {}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        log().clear();
        ASSERT_NO_FATAL_FAILURE(step());
        std::vector<uint32_t> seen;
        for (uint32_t w : order())
            if (w != audio_sound::SAS_GET_END_FLAGS) seen.push_back(w);
        EXPECT_EQ(seen, steps[i].calls) << "step " << i;
        EXPECT_EQ(read_offset(), steps[i].read) << "step " << i;
        EXPECT_EQ(field8(SEQ_RUNNING), steps[i].running) << "step " << i;
        switch (i) {
        case 0: EXPECT_EQ(field32(SEQ_TEMPO), 500000u); break;
        case 1: EXPECT_EQ(psp_read8(ch1 + CH_PROGRAM), 5u); break;
        case 2: {
            EXPECT_EQ(psp_read8(ch1 + CH_VOLUME), 100u);
            // Level of voice 4 (velocity 127 from the start-up): 127 * 127 / 127 = 127, * 100 / 127 = 100.
            EXPECT_EQ(calls_to(SEQ_SET_DRY_LEVEL)[0].args[0], 4u);
            EXPECT_EQ(calls_to(SEQ_SET_DRY_LEVEL)[0].args[1], 100u);
            EXPECT_EQ(calls_to(SEQ_CHANNEL_VOICES)[0].args[1], owner(1));
            break;
        }
        case 4:
            EXPECT_EQ(psp_read8(ch1 + CH_PAN), 32u);
            EXPECT_EQ(calls_to(SEQ_SET_DRY_PAN)[0].args[1], 32u);
            break;
        case 5:
            EXPECT_EQ(psp_read8(ch1 + CH_HOLD), 1u);
            EXPECT_EQ(calls_to(SEQ_HOLD)[0].args[0], 1u);
            EXPECT_EQ(calls_to(SEQ_HOLD)[0].args[1], 1u);
            EXPECT_EQ(calls_to(SEQ_HOLD)[0].args[2], owner(1));
            break;
        case 6: {
            const Rec on = calls_to(SEQ_NOTE_ON)[0];
            EXPECT_EQ(on.args[0], 2u);  // bank
            EXPECT_EQ(on.args[1], 1u);  // channel
            EXPECT_EQ(on.args[2], 5u);  // program
            EXPECT_EQ(on.args[3], 60u); // note
            EXPECT_EQ(on.args[4], 1u);  // hold
            EXPECT_EQ(on.args[6], owner(1));
            // 127 * 100 / 127 = 100, * 127 / 127 = 100, * 127 / 127 = 100; pan 32 + 64 - 64.
            EXPECT_EQ(kit::bytes(on.args[5], 8), (std::vector<uint8_t>{100, 32, 100, 32, 0, 0, 0, 0}));
            EXPECT_EQ(psp_read8(SEQ_VOICE_LEVELS + 3), 127u);
            EXPECT_EQ(psp_read8(SEQ_VOICE_LEVELS + 9), 127u);
            break;
        }
        case 7:
            EXPECT_EQ(calls_to(SEQ_NOTE_OFF)[0].args[0], 1u);
            EXPECT_EQ(calls_to(SEQ_NOTE_OFF)[0].args[1], 60u);
            EXPECT_EQ(calls_to(SEQ_NOTE_OFF)[0].args[2], owner(1));
            EXPECT_EQ(field32(SEQ_DELTA), 0x10u);
            break;
        case 8:
            EXPECT_EQ(psp_read32(ch1 + CH_BEND), 0x2800u);
            EXPECT_EQ(calls_to(SEQ_BEND_OFFSET)[0].args[1], 0x2800u);
            EXPECT_EQ(calls_to(SEQ_SET_PITCH_OFFSET)[0].args[0], 4u);
            EXPECT_EQ(calls_to(SEQ_SET_PITCH_OFFSET)[0].args[1], 0x104u);
            break;
        case 12: EXPECT_EQ(psp_read8(ch1 + CH_HOLD), 0u); break;
        case 13:
            EXPECT_EQ(field8(SEQ_STATE), 0u);
            EXPECT_EQ(field32(SEQ_PLAYS_LEFT), 0u);
            EXPECT_EQ(field8(SEQ_DELTA_PENDING), 1u);
            break;
        default: break;
        }
    }
}

// The same kind of file from the test's own writer with a second repeat:
// the end of track rewinds and counts down, the next one stops.
TEST_F(Midi, EndOfTrackRewindsAndCountsRepeats) {
    ASSERT_NO_FATAL_FAILURE(load(smf({0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00}), 2));
    psp_write32(kRecord + SEQ_TIME, 1234);
    ASSERT_NO_FATAL_FAILURE(step());
    ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_EQ(field32(SEQ_PLAYS_LEFT), 1u);
    EXPECT_EQ(field8(SEQ_STATE), 1u);
    EXPECT_EQ(read_offset(), 22u);
    EXPECT_EQ(field32(SEQ_TIME), 0u);
    ASSERT_NO_FATAL_FAILURE(step());
    ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_EQ(field8(SEQ_STATE), 0u);
    EXPECT_EQ(read_offset(), 22u);
    // Endless: plays -1 is never counted.
    ASSERT_NO_FATAL_FAILURE(load(smf({0x00, 0xFF, 0x2F, 0x00}), -1));
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_EQ(field32(SEQ_PLAYS_LEFT), 0xFFFFFFFFu);
    EXPECT_EQ(field8(SEQ_STATE), 1u);
}

// Event rows: bytes after the delta, read offset after one event, running
// status after it, and the tempo.
TEST_F(Midi, EventLengthRows) {
    struct Row {
        std::vector<uint8_t> event;
        uint32_t read, running, tempo;
    } rows[] = {
        {{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, 29, 0xFF, 500000},
        {{0xFF, 0x51, 0x04, 0x07, 0xA1, 0x20, 0x00}, 29, 0xFF, 500000}, // only six bytes
        {{0xFF, 0x2F, 0x01, 0x00}, 27, 0xFF, 1000000},                  // not the end: skipped
        {{0xFF, 0x7F, 0x00}, 26, 0xFF, 1000000},
        {{0xF0, 0x05, 1, 2, 3, 4, 5}, 30, 0xF0, 1000000},
        {{0xA2, 0x10, 0x20}, 26, 0xA2, 1000000},
        {{0xD3, 0x10}, 25, 0xD3, 1000000},
        {{0xC4, 0x09}, 25, 0xC4, 1000000},
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> track = {0x00};
        track.insert(track.end(), row.event.begin(), row.event.end());
        track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
        ASSERT_NO_FATAL_FAILURE(load(smf(track)));
        ASSERT_NO_FATAL_FAILURE(step());
        EXPECT_EQ(read_offset(), row.read) << std::hex << (int)row.event[0];
        EXPECT_EQ(field8(SEQ_RUNNING), row.running);
        EXPECT_EQ(field32(SEQ_TEMPO), row.tempo);
    }
    // A long sysex length: F0 81 00 and 128 bytes.
    std::vector<uint8_t> track = {0x00, 0xF0, 0x81, 0x00};
    track.insert(track.end(), 128, 0x11);
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    ASSERT_NO_FATAL_FAILURE(load(smf(track)));
    ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_EQ(read_offset(), 23u + 131u);
    // After a meta event a data byte is read as a meta type.
    ASSERT_NO_FATAL_FAILURE(load(smf({0x00, 0xFF, 0x01, 0x00, 0x00, 0x2F, 0x00})));
    ASSERT_NO_FATAL_FAILURE(step());
    ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_EQ(field8(SEQ_STATE), 0u);
}

// A track without its end-of-track event stops at its stored length: the
// reads stay inside it and reaching it is the end of the track.
TEST_F(Midi, MissingEndStopsAtTheTrackLength) {
    // Beyond the track: an event that would be read if nothing stopped it.
    std::vector<uint8_t> f = smf({0x00, 0x90, 0x3C, 0x64});
    f.insert(f.end(), {0x00, 0x90, 0x40, 0x64, 0x00, 0xFF, 0x2F, 0x00});
    ASSERT_NO_FATAL_FAILURE(load(f, 2));
    ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_EQ(calls_to(SEQ_NOTE_ON).size(), 1u);
    EXPECT_EQ(read_offset(), 26u);
    log().clear();
    ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_TRUE(calls_to(SEQ_NOTE_ON).empty());
    EXPECT_EQ(read_offset(), 22u);
    EXPECT_EQ(field32(SEQ_PLAYS_LEFT), 1u);
    EXPECT_EQ(field8(SEQ_RUNNING), 0xFFu);
    EXPECT_GE(seq_refusals(SEQ_REFUSE_TRACK_END), 1u);
    // An event cut by the length: note on with one data byte inside.
    ASSERT_NO_FATAL_FAILURE(load(smf({0x00, 0x90, 0x3C, 0x64}, 96, 3)));
    log().clear();
    ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_TRUE(calls_to(SEQ_NOTE_ON).empty());
    EXPECT_EQ(field8(SEQ_STATE), 0u);
    EXPECT_EQ(read_offset(), 22u);
    // A sysex or meta event claiming more than the track holds.
    for (std::vector<uint8_t> t : {std::vector<uint8_t>{0x00, 0xF0, 0x7F, 1, 2}, {0x00, 0xFF, 0x01, 0x40, 1}}) {
        ASSERT_NO_FATAL_FAILURE(load(smf(t)));
        ASSERT_NO_FATAL_FAILURE(step());
        EXPECT_EQ(field8(SEQ_STATE), 0u);
        EXPECT_EQ(read_offset(), 22u);
    }
    // The nearest edge: an end-of-track event ending exactly at the length.
    ASSERT_NO_FATAL_FAILURE(load(smf({0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00})));
    const uint32_t before = seq_refusals(SEQ_REFUSE_TRACK_END);
    ASSERT_NO_FATAL_FAILURE(step());
    ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_EQ(field8(SEQ_STATE), 0u);
    EXPECT_EQ(seq_refusals(SEQ_REFUSE_TRACK_END), before);
}

TEST_F(Midi, LoopMarkers) {
    // 99=0, 6=3, note, 99=1, end: the note plays three times.
    const std::vector<uint8_t> track = {0x00, 0xB0, 0x63, 0x00, 0x00, 0xB0, 0x06, 0x03, 0x00, 0x90, 0x3C, 0x64,
                                        0x00, 0xB0, 0x63, 0x01, 0x00, 0xFF, 0x2F, 0x00};
    ASSERT_NO_FATAL_FAILURE(load(smf(track)));
    for (int i = 0; i < 40 && field8(SEQ_STATE) == 1; ++i) ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_EQ(calls_to(SEQ_NOTE_ON).size(), 3u);
    EXPECT_EQ(field8(SEQ_LOOP_COUNT), 0xFFu);
    EXPECT_EQ(field32(SEQ_LOOP_START), 0u);
    EXPECT_EQ(field8(SEQ_LOOP_ARMED), 0u);
    // Rows: the count, the loop end's jump and the fields afterwards.
    struct Row {
        uint8_t count;
        uint32_t start;
        uint32_t read_after, count_after, start_after;
    } rows[] = {
        {0x00, kFile + 30, 30, 0x00, kFile + 30},   // count 0: forever
        {0x02, kFile + 30, 30, 0x01, kFile + 30},   // one more pass
        {0x01, kFile + 30, 26, 0xFF, 0},            // last pass: released
        {0xFF, kFile + 30, 30, 0xFE, kFile + 30},   // no count: 255 in all
        {0x03, 0, 26, 0x03, 0},                     // no loop start: ignored
    };
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(load(smf({0x00, 0xB0, 0x63, 0x01, 0x00, 0xFF, 0x2F, 0x00})));
        psp_write8(kRecord + SEQ_LOOP_COUNT, row.count);
        psp_write32(kRecord + SEQ_LOOP_START, row.start);
        ASSERT_NO_FATAL_FAILURE(step());
        EXPECT_EQ(read_offset(), row.read_after) << (int)row.count;
        EXPECT_EQ(field8(SEQ_LOOP_COUNT), row.count_after) << (int)row.count;
        EXPECT_EQ(field32(SEQ_LOOP_START), row.start_after) << (int)row.count;
    }
    // Controller 6 without a loop start, and 99 with another value, change nothing.
    ASSERT_NO_FATAL_FAILURE(load(smf({0x00, 0xB0, 0x06, 0x05, 0x00, 0xB0, 0x63, 0x02, 0x00, 0xFF, 0x2F, 0x00})));
    ASSERT_NO_FATAL_FAILURE(step());
    ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_EQ(field8(SEQ_LOOP_COUNT), 0xFFu);
    EXPECT_EQ(field8(SEQ_LOOP_ARMED), 0u);
    EXPECT_EQ(field32(SEQ_LOOP_START), 0u);
}

// The note-on levels and pans, and the controllers' level updates, as rows.
TEST_F(Midi, NoteOnLevelRows) {
    struct Row {
        uint8_t seq_level, volume, expression, velocity, pan, seq_pan;
        uint8_t level, out_pan;
    } rows[] = {
        {127, 127, 127, 127, 64, 64, 127, 64}, {127, 127, 127, 64, 64, 64, 64, 64},
        {100, 100, 127, 127, 64, 64, 78, 64},  {6, 51, 65, 112, 64, 64, 0, 64},
        {127, 127, 127, 127, 0, 64, 127, 0},   {127, 127, 127, 127, 127, 127, 127, 127},
        {127, 127, 127, 127, 10, 20, 127, 0},
    };
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(load(smf({0x00, 0xFF, 0x2F, 0x00})));
        psp_write8(kRecord + SEQ_DRY_LEVEL, row.seq_level);
        psp_write8(kRecord + SEQ_DRY_PAN, row.seq_pan);
        psp_write8(kRecord + SEQ_FX_LEVEL, 127);
        psp_write8(kRecord + SEQ_FX_PAN, 64);
        const uint32_t ch = channel_at(kRecord, 2);
        psp_write8(ch + CH_VOLUME, row.volume);
        psp_write8(ch + CH_EXPRESSION, row.expression);
        psp_write8(ch + CH_PAN, row.pan);
        log().clear();
        EXPECT_EQ(checked_call(0x000D24A0, {0x92, 0x13C, 0x100u | row.velocity, kRecord}), 0u);
        ASSERT_EQ(calls_to(SEQ_NOTE_ON).size(), 1u);
        const Rec on = calls_to(SEQ_NOTE_ON)[0];
        EXPECT_EQ(on.args[3], 0x3Cu);
        EXPECT_EQ(psp_read8(on.args[5]), row.level) << (int)row.seq_level << " " << (int)row.velocity;
        EXPECT_EQ(psp_read8(on.args[5] + 1), row.out_pan) << (int)row.pan << " " << (int)row.seq_pan;
        EXPECT_EQ(psp_read8(on.args[5] + 3), std::min(127, std::max(0, row.pan + 0)));
    }
}

TEST_F(Midi, NoteOnMaskBankAndBend) {
    ASSERT_NO_FATAL_FAILURE(load(smf({0x00, 0xFF, 0x2F, 0x00})));
    // Masked channel: dropped; velocity 0 still reaches note off.
    psp_write32(kRecord + SEQ_CHANNEL_MASK, 0xFFFFFFFBu);
    EXPECT_EQ(checked_call(0x000D24A0, {0x92, 60, 100, kRecord}), 0u);
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(checked_call(0x000D24A0, {0x92, 60, 0, kRecord}), 0u);
    EXPECT_EQ(order(), (std::vector<uint32_t>{SEQ_NOTE_OFF}));
    // Bank -1 is passed sign-extended; nothing started: nothing further.
    psp_write32(kRecord + SEQ_CHANNEL_MASK, 0xFFFFFFFFu);
    psp_write8(kRecord + SEQ_BANK, 0xFF);
    started = 0;
    log().clear();
    EXPECT_EQ(checked_call(0x000D24A0, {0x92, 60, 100, kRecord}), 0u);
    EXPECT_EQ(order(), (std::vector<uint32_t>{SEQ_NOTE_ON}));
    EXPECT_EQ(calls_to(SEQ_NOTE_ON)[0].args[0], 0xFFFFFFFFu);
    // Bend off centre: every started voice (bits 0 and 31 included) gets its offset.
    started = 0x80000001u;
    psp_write32(channel_at(kRecord, 2) + CH_BEND, 0x1000);
    log().clear();
    EXPECT_EQ(checked_call(0x000D24A0, {0x92, 60, 90, kRecord}), 0u);
    EXPECT_EQ(order(), (std::vector<uint32_t>{SEQ_NOTE_ON, SEQ_BEND_OFFSET, SEQ_SET_PITCH_OFFSET, SEQ_BEND_OFFSET,
                                              SEQ_SET_PITCH_OFFSET}));
    EXPECT_EQ(calls_to(SEQ_SET_PITCH_OFFSET)[1].args[0], 31u);
    EXPECT_EQ(calls_to(SEQ_SET_PITCH_OFFSET)[1].args[1], 0x100u + 31);
    EXPECT_EQ(psp_read8(SEQ_VOICE_LEVELS + 31), 90u);
    EXPECT_EQ(psp_read8(SEQ_VOICE_LEVELS + 0), 90u);
}

TEST_F(Midi, ControllerRows) {
    ASSERT_NO_FATAL_FAILURE(load(smf({0x00, 0xFF, 0x2F, 0x00})));
    sounding = 1u << 6;
    // Level update: sequence level 6, volume 51, expression 65, velocity 112 gives 1.
    psp_write8(kRecord + SEQ_DRY_LEVEL, 6);
    psp_write8(kRecord + SEQ_FX_LEVEL, 127);
    psp_write8(SEQ_VOICE_LEVELS + 6, 112);
    const uint32_t ch = channel_at(kRecord, 3);
    psp_write8(ch + CH_EXPRESSION, 65);
    EXPECT_EQ(checked_call(0x000D26E8, {0xB3, 7, 51, kRecord}), 0u);
    EXPECT_EQ(calls_to(SEQ_SET_DRY_LEVEL)[0].args[1], 1u);
    // 127 * 112 / 127 = 112, * 51 / 127 = 44, * 65 / 127 = 22.
    EXPECT_EQ(calls_to(SEQ_SET_FX_LEVEL)[0].args[1], 22u);
    struct Row {
        uint32_t k, x;
        uint32_t hold;
        std::vector<uint32_t> calls;
    } rows[] = {
        {64, 127, 1, {SEQ_HOLD}}, {64, 100, 0, {SEQ_HOLD}}, {64, 0, 0, {SEQ_HOLD}},
        {1, 50, 0, {}}, {0x107, 0, 0, {SEQ_CHANNEL_VOICES, SEQ_SET_DRY_LEVEL, SEQ_SET_FX_LEVEL}},
    };
    for (const Row& row : rows) {
        log().clear();
        EXPECT_EQ(checked_call(0x000D26E8, {0x1B3, row.k, row.x, kRecord}), 0u);
        EXPECT_EQ(order(), row.calls) << row.k;
        EXPECT_EQ(psp_read8(ch + CH_HOLD), row.hold) << row.k << " " << row.x;
        if (row.k == 64) {
            EXPECT_EQ(calls_to(SEQ_HOLD)[0].args[1], row.hold);
        }
    }
    EXPECT_EQ(calls_to(SEQ_SET_DRY_LEVEL)[0].args[1], 0u); // volume 0
    // Pan without sounding voices: only stored.
    sounding = 0;
    log().clear();
    EXPECT_EQ(checked_call(0x000D26E8, {0xB3, 10, 99, kRecord}), 0u);
    EXPECT_EQ(order(), (std::vector<uint32_t>{SEQ_CHANNEL_VOICES}));
    EXPECT_EQ(psp_read8(ch + CH_PAN), 99u);
}

TEST_F(Midi, PitchBendRows) {
    ASSERT_NO_FATAL_FAILURE(load(smf({0x00, 0xFF, 0x2F, 0x00})));
    sounding = 1u << 2;
    struct Row {
        uint32_t lo, hi, bend;
    } rows[] = {{0x00, 0x40, 0x2000}, {0x7F, 0x7F, 0x3FFF}, {0x00, 0x80, 0x3FFF}, {0x01, 0x00, 0x0001}};
    for (const Row& row : rows) {
        log().clear();
        EXPECT_EQ(checked_call(0x000D2B70, {0xE7, row.lo, row.hi, kRecord}), 0u);
        EXPECT_EQ(psp_read32(channel_at(kRecord, 7) + CH_BEND), row.bend);
        // Sent for the centre too.
        ASSERT_EQ(calls_to(SEQ_BEND_OFFSET).size(), 1u);
        EXPECT_EQ(calls_to(SEQ_BEND_OFFSET)[0].args[1], row.bend);
        EXPECT_EQ(calls_to(SEQ_SET_PITCH_OFFSET)[0].args[1], 0x102u);
    }
}
