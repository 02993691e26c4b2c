// The sequence layer: slots, transport, settings and their error codes as
// one script, the owner-tag query, the levels carried into sounding
// voices, and the playback step over test files at a grain of 256.
#include "lib_kit.h"
#include "guest/audio/sound/exports.h"

using namespace lib_kit;

namespace {

constexpr uint32_t kRecA = 0x00300000, kRecB = 0x00301000, kOut = 0x00700000;
constexpr uint32_t kBadFile = 0x00210000;

class SequenceSlots : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(lib_kit::setup());
        ASSERT_NO_FATAL_FAILURE(library_up(8, 256));
        fake_pool();
        kit::fill(kRecA, SEQUENCE_RECORD_SIZE, 0xCD);
        kit::fill(kRecB, SEQUENCE_RECORD_SIZE, 0xCD);
    }
    void plant_file(const std::vector<uint8_t>& f, uint32_t at = kFile) { kit::plant(at, f.data(), f.size()); }
};

// Tempo 500,000, a note on, a note off 490 ticks later, the end of the
// track; division 480 (1041 microseconds a tick).
std::vector<uint8_t> one_note(bool loop_markers = false) {
    std::vector<uint8_t> t = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
    if (loop_markers) t.insert(t.end(), {0x00, 0xB0, 99, 0, 0x00, 0xB0, 6, 2});
    t.insert(t.end(), {0x00, 0x90, 0x3C, 0x64});
    vlq(t, 490);
    t.insert(t.end(), {0x80, 0x3C, 0x00});
    if (loop_markers) t.insert(t.end(), {0x00, 0xB0, 99, 1});
    t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
    return smf(t, 480);
}

} // namespace

// One script over the slot table: each step's answer and the state it
// leaves, errors changing nothing.
TEST_F(SequenceSlots, SlotScript) {
    plant_file(one_note());
    std::vector<uint8_t> bad = one_note();
    bad[9] = 1; // format 1
    plant_file(bad, kBadFile);
    kit::fill(kOut, 4, 0x77);
    struct Step {
        const char* name;
        uint32_t entry;
        std::vector<uint32_t> args;
        uint32_t want;
        uint32_t rec, state; // the record whose state byte follows, or 0
    } steps[] = {
        {"load", 0x000D1078, {kRecA, kFile}, 0, kRecA, 4},
        {"load without a record", 0x000D1078, {0, kFile}, 0x80450004u, 0, 0},
        {"load without file or record", 0x000D1078, {0, 0}, 0x80450003u, 0, 0},
        {"load without a file", 0x000D1078, {kRecB, 0}, 0x80450003u, kRecB, 0xCD},
        {"load of a bad file", 0x000D1078, {kRecB, kBadFile}, 0x80450005u, kRecB, 3},
        {"load into the slot the bad file left", 0x000D1078, {kRecB, kFile}, 1, kRecB, 4},
        {"loop count 0 while loaded", 0x000D131C, {1, 127, 64, 127, 64, 0}, 0x80450009u, kRecB, 4},
        {"start before a bank choice", 0x000D131C, {0, 127, 64, 127, 64, 1}, 0x80450009u, kRecA, 4},
        {"bank choice", 0x000D1CDC, {0, 0x102}, 0, kRecA, 0},
        {"start slot 128", 0x000D131C, {128, 127, 64, 127, 64, 1}, 0x80450007u, kRecA, 0},
        {"start an empty slot", 0x000D131C, {5, 127, 64, 127, 64, 1}, 0x80450007u, kRecA, 0},
        {"loop count 0 before levels", 0x000D131C, {0, 128, 128, 128, 128, 0}, 0x80450008u, kRecA, 0},
        {"volume 128", 0x000D131C, {0, 128, 64, 127, 64, 1}, 0x8045000Au, kRecA, 0},
        {"pan 128", 0x000D131C, {0, 127, 128, 127, 64, 1}, 0x8045000Au, kRecA, 0},
        {"effect volume 128", 0x000D131C, {0, 127, 64, 128, 64, 1}, 0x8045000Au, kRecA, 0},
        {"effect pan 128", 0x000D131C, {0, 127, 64, 127, 128, 1}, 0x8045000Au, kRecA, 0},
        {"resume while stopped", 0x000D1508, {0}, 0x8045000Cu, kRecA, 0},
        {"pause while stopped", 0x000D1440, {0}, 0x8045000Bu, kRecA, 0},
        {"stop while stopped", 0x000D1560, {0}, 0x8045000Du, kRecA, 0},
        {"start", 0x000D131C, {0, 127, 127, 127, 127, 0xFFFFFFFF}, 0, kRecA, 1},
        {"start while playing", 0x000D131C, {0, 1, 2, 3, 4, 1}, 0x80450009u, kRecA, 1},
        {"resume while playing", 0x000D1508, {0}, 0x8045000Cu, kRecA, 1},
        {"pause", 0x000D1440, {0}, 0, kRecA, 2},
        {"pause while paused", 0x000D1440, {0}, 0x8045000Bu, kRecA, 2},
        {"resume", 0x000D1508, {0}, 0, kRecA, 1},
        {"pause again", 0x000D1440, {0}, 0, kRecA, 2},
        {"stop while paused", 0x000D1560, {0}, 0, kRecA, 0},
        {"stop slot 128", 0x000D1560, {128}, 0x80450007u, kRecA, 0},
        {"pause an empty slot", 0x000D1440, {9}, 0x80450007u, kRecA, 0},
        {"mute channel 16", 0x000D1C28, {1, 16}, 0x8045000Au, kRecB, 4},
        {"mute channel 9", 0x000D1C28, {1, 9}, 0, kRecB, 4},
        {"tempo offset -1000000", 0x000D1D04, {1, (uint32_t)-1000000}, 0, kRecB, 4},
        {"effective tempo", 0x000D1D44, {1}, 0, kRecB, 4},
        {"tempo offset 100000", 0x000D1D04, {1, 100000}, 0, kRecB, 4},
        {"effective tempo", 0x000D1D44, {1}, 1100000, kRecB, 4},
        {"volume", 0x000D1D90, {0}, 127, kRecA, 0},
        {"pan", 0x000D1E08, {0}, 127, kRecA, 0},
        {"state", 0x000D1E80, {1}, 4, kRecB, 4},
        {"query slot 128", 0x000D1DCC, {128}, 0x80450007u, 0, 0},
        {"free slot 128", 0x000D1144, {128}, 0x80450007u, 0, 0},
        {"free", 0x000D1144, {0}, 0, kRecA, 0},
        {"free an empty slot", 0x000D1144, {0}, 0x80450007u, kRecA, 0},
        {"load takes slot 0 again", 0x000D1078, {kRecA, kFile}, 0, kRecA, 4},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        uint32_t a[6] = {};
        for (size_t i = 0; i < s.args.size(); ++i) a[i] = s.args[i];
        const std::string name = s.name;
        if (name == "start") {
            // Channel settings left by an earlier play, which the start resets.
            kit::plant8(channel_at(kRecA, 15), {9, 9, 9, 9, 9});
            kit::plant32(channel_at(kRecA, 15) + CH_BEND, {5});
        }
        if (name == "stop while paused") {
            kit::plant32(kRecA + SEQ_TIME, {1234, 0x2000, 0x2000, 55});
        }
        const std::vector<uint8_t> before = kit::bytes(kRecA, SEQUENCE_RECORD_SIZE);
        EXPECT_EQ(checked_call(s.entry, {a[0], a[1], a[2], a[3], a[4], a[5]}), s.want);
        if (s.rec != 0) {
            EXPECT_EQ(psp_read8(s.rec + SEQ_STATE), s.state);
        }
        if (s.want >= 0x80450000u && s.rec == kRecA && s.entry != 0x000D1078) {
            EXPECT_EQ(kit::bytes(kRecA, SEQUENCE_RECORD_SIZE), before);
        }
        if (name == "bank choice") {
            EXPECT_EQ(psp_read8(kRecA + SEQ_BANK), 2u);
        }
        if (name == "load of a bad file") {
            EXPECT_EQ(seq_slot_record(1), 0u);
        }
        if (name == "mute channel 9") {
            EXPECT_EQ(psp_read32(kRecB + SEQ_CHANNEL_MASK), 0xFFFFFDFFu);
        }
        if (name == "start") {
            EXPECT_EQ(kit::bytes(kRecA + SEQ_DRY_LEVEL, 4), (std::vector<uint8_t>{127, 127, 127, 127}));
            EXPECT_EQ(psp_read32(kRecA + SEQ_REPEAT), 0xFFFFFFFFu);
            EXPECT_EQ(psp_read32(kRecA + SEQ_PLAYS_LEFT), 0xFFFFFFFFu);
            EXPECT_EQ(psp_read32(channel_at(kRecA, 15) + CH_OWNER), 0xFF00000Fu);
            EXPECT_EQ(psp_read32(channel_at(kRecA, 15) + CH_BEND), 0x2000u);
            EXPECT_EQ(kit::bytes(channel_at(kRecA, 15), 5), (std::vector<uint8_t>{0, 127, 127, 64, 0}));
        }
        if (name == "stop while paused") {
            EXPECT_EQ(psp_read32(kRecA + SEQ_READ), kFile + SMF_TRACK_START);
            EXPECT_EQ(psp_read8(kRecA + SEQ_RUNNING), 0xFFu);
            EXPECT_EQ(psp_read8(kRecA + SEQ_DELTA_PENDING), 1u);
            EXPECT_EQ(psp_read32(kRecA + SEQ_TIME), 0u);
            EXPECT_EQ(psp_read32(kRecA + SEQ_DELTA), 0u);
            EXPECT_EQ(psp_read32(kRecA + SEQ_REPEAT), 0x2000u); // the loop words stay
            EXPECT_EQ(psp_read32(kRecA + SEQ_PLAYS_LEFT), 0x2000u);
        }
    }
    EXPECT_EQ(psp_read32(kRecB + SEQ_TEMPO), 1000000u); // the effective tempo read 1,000,000 + 100,000
    EXPECT_EQ(checked_call(0x000D1EBC, {1}), 0u);
    EXPECT_EQ(psp_read32(kRecB + SEQ_CHANNEL_MASK), 0xFFFFFFFFu);
}

// Pause and stop switch hold off and release every channel's owner tag
// through the library's entries, channel 0 first.
TEST_F(SequenceSlots, PauseAndStopReleaseEveryChannel) {
    plant_file(one_note());
    ASSERT_EQ(checked_call(0x000D1078, {kRecA, kFile}), 0u);
    checked_call(0x000D1CDC, {0, 0});
    ASSERT_EQ(checked_call(0x000D131C, {0, 127, 64, 127, 64, 1}), 0u);
    pool().held_mask = pool().owner_mask = 0b100;
    for (uint32_t entry : {0x000D1440u, 0x000D1560u}) {
        log().clear();
        psp_write8(kRecA + SEQ_STATE, 1);
        psp_write32(kRecA + SEQ_READ, kFile + 40);
        EXPECT_EQ(checked_call(entry, {0}), 0u);
        const auto held = calls_to(POOL_HELD_MASK), owned = calls_to(POOL_OWNER_MASK);
        ASSERT_EQ(held.size(), 16u);
        ASSERT_EQ(owned.size(), 16u);
        for (uint32_t c = 0; c < 16; ++c) {
            EXPECT_EQ(held[c].args[0], c);
            EXPECT_EQ(held[c].args[1], 0xFF000000u | c);
            EXPECT_EQ(owned[c].args[0], 0xFF000000u | c);
        }
        for (const Rec& h : calls_to(POOL_HOLD)) EXPECT_EQ(h.args[2], 0u);
        EXPECT_EQ(calls_to(POOL_KEY_OFF).size(), 16u);
        EXPECT_EQ(psp_read32(kRecA + SEQ_READ), entry == 0x000D1440u ? kFile + 40 : kFile + SMF_TRACK_START);
    }
}

TEST_F(SequenceSlots, LoadIntoAFullTable) {
    plant_file(one_note());
    for (uint32_t s = 0; s < 128; ++s) kit::plant32(SEQ_SEQUENCE_TABLE + 4 * s, {0x00800000 + 0x200 * s});
    const std::vector<uint8_t> before = kit::bytes(SEQ_SEQUENCE_TABLE, 512);
    EXPECT_EQ(checked_call(0x000D1078, {kRecA, kFile}), 0x80450006u);
    EXPECT_EQ(kit::bytes(SEQ_SEQUENCE_TABLE, 512), before);
    kit::plant32(SEQ_SEQUENCE_TABLE + 4 * 127, {0});
    EXPECT_EQ(checked_call(0x000D1078, {kRecA, kFile}), 127u);
    EXPECT_EQ(psp_read32(kRecA + SEQ_CHANNELS + CH_OWNER), 0xFF007F00u);
}

// The owner tag of a channel; an empty slot answers as a slot past the
// table, 0 in the out word.
TEST_F(SequenceSlots, ChannelOwnerTag) {
    kit::fill(kRecA, SEQUENCE_RECORD_SIZE, 0);
    checked_call(0x000D1F8C, {kRecA, 5});
    kit::plant32(SEQ_SEQUENCE_TABLE + 4 * 5, {kRecA});
    kit::fill(0, 0x200, 0x99); // what an empty slot would have read
    struct Row {
        uint32_t slot, channel, want, out;
    } rows[] = {
        {5, 3, 0, 0xFF000503},          {5, 15, 0, 0xFF00050F},           {200, 3, 0x80450007u, 0},
        {128, 0, 0x80450007u, 0}, {5, 16, 0x8045000Au, 0x77777777}, {6, 3, 0x80450007u, 0},
        {200, 16, 0x80450007u, 0}, {6, 16, 0x80450007u, 0},
    };
    for (const Row& row : rows) {
        kit::fill(kOut, 4, 0x77);
        EXPECT_EQ(checked_call(0x000D100C, {row.slot, row.channel, kOut}), row.want) << row.slot << " " << row.channel;
        EXPECT_EQ(psp_read32(kOut), row.out) << row.slot << " " << row.channel;
    }
    kit::plant32(SEQ_GRAIN, {0});
    kit::fill(kOut, 4, 0x77);
    EXPECT_EQ(checked_call(0x000D100C, {5, 3, kOut}), 0x80450001u);
    EXPECT_EQ(psp_read32(kOut), 0x77777777u);
}

// The bank choice checks nothing of the record; a slot that holds none is
// refused rather than written through address 0.
TEST_F(SequenceSlots, BankChoiceOfAnEmptySlotIsRefused) {
    const uint32_t before = seq_refusals(SEQ_REFUSE_EMPTY_SLOT);
    kit::fill(0, 16, 0x99);
    EXPECT_EQ(checked_call(0x000D1CDC, {4, 2}), 0x80450007u);
    EXPECT_EQ(kit::bytes(0, 16), std::vector<uint8_t>(16, 0x99));
    EXPECT_EQ(seq_refusals(SEQ_REFUSE_EMPTY_SLOT), before + 1);
    // A playing sequence goes back to ready, in place.
    kit::fill(kRecA, SEQUENCE_RECORD_SIZE, 0);
    kit::plant32(SEQ_SEQUENCE_TABLE + 4 * 4, {kRecA});
    kit::plant8(kRecA, {1});
    kit::plant32(kRecA + SEQ_READ, {0x1234});
    EXPECT_EQ(checked_call(0x000D1CDC, {4, 0xFF}), 0u);
    EXPECT_EQ(psp_read8(kRecA + SEQ_STATE), 0u);
    EXPECT_EQ(psp_read8(kRecA + SEQ_BANK), 0xFFu);
    EXPECT_EQ(psp_read32(kRecA + SEQ_READ), 0x1234u);
    EXPECT_EQ(seq_refusals(SEQ_REFUSE_EMPTY_SLOT), before + 1);
}

// The four level setters: the level and pan combinations through the voice
// setters, dry or effect as each names, and the checks.
TEST_F(SequenceSlots, SequenceLevels) {
    kit::fill(kRecA, SEQUENCE_RECORD_SIZE, 0);
    checked_call(0x000D1F8C, {kRecA, 2});
    kit::plant32(SEQ_SEQUENCE_TABLE + 4 * 2, {kRecA});
    struct Row {
        uint32_t entry, routine, value, velocity, volume, expression, pan, field, want;
    } rows[] = {
        {0x000D1658, POOL_SET_DRY_LEVEL, 127, 127, 127, 127, 64, SEQ_DRY_LEVEL, 127},
        {0x000D1658, POOL_SET_DRY_LEVEL, 64, 127, 100, 127, 64, SEQ_DRY_LEVEL, 50},
        {0x000D1658, POOL_SET_DRY_LEVEL, 127, 100, 127, 64, 64, SEQ_DRY_LEVEL, 50},
        {0x000D1658, POOL_SET_DRY_LEVEL, 1, 126, 126, 126, 64, SEQ_DRY_LEVEL, 0},
        {0x000D17FC, POOL_SET_FX_LEVEL, 64, 127, 100, 127, 64, SEQ_FX_LEVEL, 50},
        {0x000D19A0, POOL_SET_DRY_PAN, 0, 1, 1, 1, 64, SEQ_DRY_PAN, 0},
        {0x000D19A0, POOL_SET_DRY_PAN, 127, 1, 1, 1, 127, SEQ_DRY_PAN, 127},
        {0x000D19A0, POOL_SET_DRY_PAN, 64, 1, 1, 1, 10, SEQ_DRY_PAN, 10},
        {0x000D1AE4, POOL_SET_FX_PAN, 100, 1, 1, 1, 30, SEQ_FX_PAN, 66},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.entry << " " << std::dec << row.value);
        // Voices 1 and 6 sound on channel 3.
        at(POOL_CHANNEL_MASK, 0, [] { psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A0] == 3 ? 0b1000010u : 0u; });
        for (uint32_t a : {POOL_SET_DRY_LEVEL, POOL_SET_FX_LEVEL, POOL_SET_DRY_PAN, POOL_SET_FX_PAN}) at(a, 0);
        kit::plant8(SEQ_VOICE_LEVELS + 1, {(uint8_t)row.velocity});
        kit::plant8(SEQ_VOICE_LEVELS + 6, {(uint8_t)row.velocity});
        kit::plant8(channel_at(kRecA, 3) + CH_VOLUME, {(uint8_t)row.volume, (uint8_t)row.expression,
                                                        (uint8_t)row.pan});
        log().clear();
        EXPECT_EQ(checked_call(row.entry, {2, row.value}), 0u);
        EXPECT_EQ(psp_read8(kRecA + row.field), row.value);
        EXPECT_EQ(calls_to(POOL_CHANNEL_MASK).size(), 16u);
        const auto set = calls_to(row.routine);
        ASSERT_EQ(set.size(), 2u);
        EXPECT_EQ(set[0].args[0], 1u);
        EXPECT_EQ(set[1].args[0], 6u);
        EXPECT_EQ(set[0].args[1], row.want);
        EXPECT_EQ(calls_to(POOL_CHANNEL_MASK)[3].args[1], 0xFF000203u);
        size_t setters = 0;
        for (uint32_t a : {POOL_SET_DRY_LEVEL, POOL_SET_FX_LEVEL, POOL_SET_DRY_PAN, POOL_SET_FX_PAN})
            setters += calls_to(a).size();
        EXPECT_EQ(setters, 2u);
    }
    // The checks, each before anything is written.
    psp_write8(kRecA + SEQ_DRY_LEVEL, 99);
    log().clear();
    EXPECT_EQ(checked_call(0x000D1658, {128, 1}), 0x80450007u);
    EXPECT_EQ(checked_call(0x000D1658, {3, 1}), 0x80450007u);
    EXPECT_EQ(checked_call(0x000D1658, {2, 128}), 0x8045000Au);
    EXPECT_EQ(psp_read8(kRecA + SEQ_DRY_LEVEL), 99u);
    EXPECT_TRUE(log().empty());
}

// ---- the playback step ----

namespace {

struct Heard {
    std::vector<uint32_t> on, off; // the steps in which each note on and off came
};

} // namespace

class SequencePlayback : public SequenceSlots {
protected:
    void SetUp() override {
        SequenceSlots::SetUp();
        at(SEQ_NOTE_ON, 0, [this] { heard.on.push_back(step); });
        at(SEQ_NOTE_OFF, 0, [this] { heard.off.push_back(step); });
    }
    // Loads the file into slot 0 and starts it with the loop count.
    void start(const std::vector<uint8_t>& file, uint32_t loops) {
        plant_file(file);
        ASSERT_EQ(checked_call(0x000D1078, {kRecA, kFile}), 0u);
        checked_call(0x000D1CDC, {0, 1});
        ASSERT_EQ(checked_call(0x000D131C, {0, 127, 64, 127, 64, loops}), 0u);
    }
    void run(uint32_t steps) {
        for (uint32_t i = 0; i < steps; ++i, ++step) ASSERT_EQ(checked_call(0x000D1198), 0u);
    }
    Heard heard;
    uint32_t step = 0;
};

// A note 490 ticks long: key-off 87 steps after key-on (510,090
// microseconds at 5804 a step). A second play starts from a time account
// the end of the track put back to 0; a loop inside the track carries the
// remainder over, so its second key-off comes a step later.
TEST_F(SequencePlayback, KeyOnAndOffAtTheirGrains) {
    struct Row {
        const char* name;
        bool loop_markers;
        uint32_t loops;
        std::vector<uint32_t> on, off;
    } rows[] = {
        {"one play", false, 1, {0}, {87}},
        {"two plays", false, 2, {0, 87}, {87, 174}},
        {"a loop of two passes", true, 1, {0, 87}, {87, 175}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(SetUp());
        heard = {};
        step = 0;
        ASSERT_NO_FATAL_FAILURE(start(one_note(row.loop_markers), row.loops));
        run(200);
        EXPECT_EQ(heard.on, row.on);
        EXPECT_EQ(heard.off, row.off);
        EXPECT_EQ(psp_read8(kRecA + SEQ_STATE), 0u);
        EXPECT_EQ(psp_read32(kRecA + SEQ_TEMPO), 500000u);
    }
}

TEST_F(SequencePlayback, EndlessPlaysAndSkippedStates) {
    start(one_note(), 0xFFFFFFFF);
    run(87 * 3 + 1);
    EXPECT_EQ(heard.on, (std::vector<uint32_t>{0, 87, 174, 261}));
    EXPECT_EQ(psp_read8(kRecA + SEQ_STATE), 1u);
    // Paused and loaded sequences keep their time account.
    const uint32_t time = psp_read32(kRecA + SEQ_TIME);
    for (uint32_t state : {2u, 4u}) {
        psp_write8(kRecA + SEQ_STATE, state);
        run(5);
        EXPECT_EQ(psp_read32(kRecA + SEQ_TIME), time);
    }
    EXPECT_EQ(heard.on.size(), 4u);
    // 480 ticks at 1041 microseconds run
    // 86 steps after the event before them.
    heard = {};
    psp_write8(kRecA + SEQ_STATE, 1);
    psp_write8(kRecA + SEQ_DELTA_PENDING, 0);
    psp_write32(kRecA + SEQ_TIME, 480 * 1041);
    const uint32_t from = step;
    run(90);
    ASSERT_FALSE(heard.off.empty());
    EXPECT_EQ(heard.off[0] - from, 86u);
    // A time account of exactly one grain waits for the next step.
    heard = {};
    psp_write8(kRecA + SEQ_DELTA_PENDING, 0);
    psp_write32(kRecA + SEQ_TIME, 5804);
    const uint32_t edge = step;
    run(2);
    EXPECT_EQ(heard.off, (std::vector<uint32_t>{edge + 1}));
}

// A track of nothing but its end, played for ever, takes no time: the step
// gives up on it after 65536 events and comes back at the next step. Three
// plays of the same track end within one step.
TEST_F(SequencePlayback, ATrackOfNoTimeDoesNotHoldTheStep) {
    const std::vector<uint8_t> empty = smf({0x00, 0xFF, 0x2F, 0x00}, 480);
    const uint32_t before = seq_refusals(SEQ_REFUSE_TIMELESS);
    start(empty, 3);
    run(1);
    EXPECT_EQ(psp_read8(kRecA + SEQ_STATE), 0u);
    EXPECT_EQ(seq_refusals(SEQ_REFUSE_TIMELESS), before);
    ASSERT_EQ(checked_call(0x000D131C, {0, 127, 64, 127, 64, 0xFFFFFFFF}), 0u);
    run(2);
    EXPECT_EQ(seq_refusals(SEQ_REFUSE_TIMELESS), before + 2);
    EXPECT_EQ(psp_read8(kRecA + SEQ_STATE), 1u);
}

// A file played through the whole library and the real voice layer: the
// note of program 1 keys its three tones on in the first step and releases
// them 87 steps later; the velocity reaches the voice level table.
TEST(SequencePlaybackThroughTheLibrary, NotesReachTheVoices) {
    ASSERT_NO_FATAL_FAILURE(lib_kit::setup());
    ASSERT_NO_FATAL_FAILURE(library_up(8, 256));
    plant_bank();
    sas().end_flags = 0xFFFFFFFF;
    std::vector<uint8_t> t = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xC2, 0x01, 0x00, 0x92, 55, 100};
    vlq(t, 490);
    t.insert(t.end(), {0x82, 55, 0x00, 0x00, 0xFF, 0x2F, 0x00});
    const std::vector<uint8_t> file = smf(t, 480);
    kit::plant(kFile, file.data(), file.size());
    kit::fill(kRecA, SEQUENCE_RECORD_SIZE, 0);
    ASSERT_EQ(checked_call(0x000D1078, {kRecA, kFile}), 0u);
    checked_call(0x000D1CDC, {0, kBankNo});
    ASSERT_EQ(checked_call(0x000D131C, {0, 127, 64, 127, 64, 1}), 0u);
    log().clear();
    ASSERT_EQ(checked_call(0x000D1198), 0u);
    EXPECT_EQ(calls_to(audio_sound::SAS_SET_KEY_ON).size(), 3u);
    for (uint32_t v = 0; v < 3; ++v) {
        EXPECT_EQ(state(v), 3);
        EXPECT_EQ(psp_read32(voice_at(v) + VR_OWNER), 0xFF000002u);
        EXPECT_EQ(psp_read8(SEQ_VOICE_LEVELS + v), 100u);
    }
    EXPECT_EQ(psp_read8(SEQ_VOICE_LEVELS + 3), 127u);
    for (uint32_t step = 1; step < 87; ++step) ASSERT_EQ(checked_call(0x000D1198), 0u);
    EXPECT_TRUE(calls_to(audio_sound::SAS_SET_KEY_OFF).empty());
    ASSERT_EQ(checked_call(0x000D1198), 0u);
    EXPECT_EQ(calls_to(audio_sound::SAS_SET_KEY_OFF).size(), 3u);
    for (uint32_t v = 0; v < 3; ++v) EXPECT_EQ(state(v), 5);
    EXPECT_EQ(psp_read8(kRecA + SEQ_STATE), 0u);
    EXPECT_EQ(mutex_depth(), 0);
}
