// SoundControl: static initialisation, derived levels, one-shot sounds,
// the event dispatch through the module's table, the per-frame permit and
// hold with the fade, and the stream clock.
#include "params_kit.h"
#include "guest/audio/sequencer/exports.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

namespace {

// Calls the module's routines by address on one record at kSc, with the neighbours they reach
// replaced by fakes. A test plants the record's bytes, sets the state the fakes answer with, calls
// a routine, and then checks its result, the bytes of the record and the calls the fakes took. The
// fakes from SetUp read the fixture's state and exit_flag when they are called, so a test steers
// them by assigning these members beforehand. A test that has to count calls makes its own fake at
// the same address and reads its list.
constexpr uint32_t kSc = PP_SOUND_CONTROL;

struct Sound : pk::Fixture {
    uint32_t state = 0, exit_flag = 0;
    kit::Fake* st = nullptr;
    void SetUp() override {
        pk::Fixture::SetUp();
        // The lambda reads state at each call, so assigning the member changes the next answer
        // without a new fake. The same holds for exit_flag below.
        st = &kit::fake(audio_sound::SONG_STATE, 0, [this] { psp_cpu.gpr[PSP_V0] = state; });
        kit::fake(shell::POWER_EVENT, 0, [this] { psp_cpu.gpr[PSP_V0] = exit_flag; });
        for (uint32_t a : {audio_sound::SONG_PAUSE, audio_sound::SONG_RESUME, audio_sound::SONG_STOP,
                           audio_sound::SONG_AUTO_START_ON,
                           audio_sound::SONG_AUTO_START_OFF, audio_sound::STREAM_SEEK, audio_sequencer::SET_DRY_LEVEL})
            kit::fake(a, 0x55);
    }
    // Calls fn on a patterned record whose `keep` fields hold what was planted, and
    // fails on any byte it changes outside `writes`.
    void writes_only(uint32_t fn, kit::Fields writes, kit::Fields keep = {},
                     std::source_location at = std::source_location::current()) {
        // The pattern has to be laid before the call, since rec compares against it afterwards. A
        // routine that branches on a field needs that field planted first and listed in keep, or
        // it would branch on pattern bytes.
        const kit::Untouched rec(kSc, SC_SIZE, keep);
        kit::call(fn, {kSc});
        // The default argument makes this the place where writes_only was called, so a failure
        // points at the test's row and not at this helper.
        rec.expect_only(writes, at);
    }
    static constexpr uint32_t SC_SIZE = SC_WORD120 + 4;
};

TEST_F(Sound, StaticInitialiserSetsLevelsAndTableAndRegistersTheDestructor) {
    kit::fill(kSc, 128, 0);
    auto& reg = kit::fake(crt::REGISTER_STATIC_DTOR);
    const kit::Fields constructed = {{SC_LEVELS, 8}, {SC_LEVEL_TABLE, 6}, {SC_WORD120, 4}};
    writes_only(0x8B1E0, constructed);
    writes_only(0x8A5B8, constructed);
    // The writes_only call on the initialiser has already registered once; without this the count
    // of 1 below would not hold.
    reg.calls.clear();
    kit::fill(kSc - 16, 128 + 32, 0);
    // No record is passed: the initialiser finds the address by itself.
    kit::call(0x8B1E0);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(pk::b(kSc + i), 127u) << i;
    const uint8_t table[6] = {0, 25, 50, 75, 100, 127};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(pk::b(kSc + 112 + i), table[i]) << i;
    for (uint32_t off = 8; off < 112; ++off) EXPECT_EQ(pk::b(kSc + off), 0u) << off;
    ASSERT_EQ(reg.calls.size(), 1u);
    EXPECT_EQ(reg.calls[0].args[0], 0xF4358u); // the destructor record
    // The constructor alone leaves everything but its fields.
    kit::fill(kSc, 128, 0xAB);
    EXPECT_EQ(kit::call(0x8A5B8, {kSc}), kSc);
    EXPECT_EQ(pk::w(kSc + 120), 0u);
    // Offsets 8 and 118 are the first bytes after the eight levels and after the six table bytes
    // at 112 to 117, where a loop running one too far would show.
    EXPECT_EQ(pk::b(kSc + 8), 0xABu);
    EXPECT_EQ(pk::b(kSc + 118), 0xABu);
}

// Each routine multiplies some of the five inputs, scales the product back to 0 to 127, stores the
// low byte at its own output and returns it. With 100 at inputs 0, 1 and 3, 0x8A99C gives 1000000
// / 16129 = 62; dividing by 127 after each product would give 78 and then 61. Inputs of 255 leave
// the range: 16581375 / 16129 = 1028, whose low byte is 4. Zeros mark inputs a routine ignores,
// such as 2 and 4 for 0x8A99C.
TEST_F(Sound, DerivedLevels) {
    struct Case {
        uint32_t fn;
        uint8_t l[5];
        uint32_t out_at, want;
    } cases[] = {
        {0x8A99C, {127, 127, 127, 127, 127}, 5, 127}, {0x8A9E4, {127, 127, 127, 127, 127}, 7, 127},
        {0x8AA2C, {127, 127, 127, 127, 127}, 6, 127}, {0x8A99C, {0, 127, 127, 127, 127}, 5, 0},
        {0x8A99C, {127, 64, 0, 127, 0}, 5, 64},      {0x8AA2C, {100, 0, 100, 0, 0}, 6, 78},
        {0x8A99C, {100, 100, 0, 100, 0}, 5, 62},     {0x8A99C, {255, 255, 0, 255, 0}, 5, 4},
        {0x8A9E4, {127, 0, 64, 0, 127}, 7, 64},      {0x8A9E4, {127, 127, 127, 127, 0}, 7, 0},
    };
    for (const Case& c : cases) {
        // None of the rows expects 0xEE, so an output byte that still holds it was not written.
        // The fill covers all eight bytes and so must come before the inputs.
        kit::fill(kSc, 8, 0xEE);
        kit::plant(kSc, c.l, 5);
        EXPECT_EQ(kit::call(c.fn, {kSc}), c.want) << std::hex << c.fn;
        EXPECT_EQ(pk::b(kSc + c.out_at), c.want) << std::hex << c.fn;
        for (uint32_t o = 5; o < 8; ++o) {
            if (o != c.out_at) { EXPECT_EQ(pk::b(kSc + o), 0xEEu); }
        }
    }
}

// The first routine cuts the sound id to 16 bits, so 0x10015 arrives as 0x15, and takes the first
// volume byte. The second passes the id whole and takes the second byte; the 100s it is called
// with do not become the volume.
TEST_F(Sound, OneShotSoundsTakeTheirVolumeByteAndPassTheResult) {
    auto& play = kit::fake(audio_sound::PLAY_SOUND, 0x77);
    kit::plant8(data_progress::globals::VOLUMES, {40, 90});
    EXPECT_EQ(kit::call(0x8AE24, {0, 0x10015}), 0x77u);
    EXPECT_EQ(kit::call(0x8AFA4, {0, 0x10015, 100, 100}), 0x77u);
    ASSERT_EQ(play.calls.size(), 2u);
    EXPECT_EQ(play.calls[0].args[0], audio_sound::globals::VOICE_PLAYER);
    EXPECT_EQ(play.calls[0].args[1], 0x15u);
    EXPECT_EQ(play.calls[0].args[2], 40u);
    EXPECT_EQ(play.calls[1].args[1], 0x10015u);
    EXPECT_EQ(play.calls[1].args[2], 90u);
}

// The second argument is a set of flags in which bit 0 asks for the free: 2 leaves the record
// alone and 3 frees it. A null record is not handed to the heap even with the bit set.
TEST_F(Sound, DestructorFreesOnlyWithBitZeroAndARecord) {
    auto& freed = kit::fake(sys::HEAP_DELETE);
    kit::call(0x8A610, {kSc, 0});
    kit::call(0x8A610, {0, 1});
    kit::call(0x8A610, {kSc, 2});
    EXPECT_TRUE(freed.calls.empty());
    kit::call(0x8A610, {kSc, 3});
    ASSERT_EQ(freed.calls.size(), 1u);
    EXPECT_EQ(freed.calls[0].args[0], sys::globals::HEAP);
    EXPECT_EQ(freed.calls[0].args[1], kSc);
}

TEST_F(Sound, PlaceholdersAnswerMinusOneAndTouchNothing) {
    // The fill is not 0, so a routine that cleared a field would fail the comparison.
    kit::fill(kSc, 128, 0x5A);
    const auto before = kit::bytes(kSc, 128);
    EXPECT_EQ(kit::call(0x8A69C, {kSc, 7}), 0xFFFFFFFFu);
    EXPECT_EQ(kit::call(0x8B008, {kSc, 7}), 0xFFFFFFFFu);
    kit::call(0x8AA5C, {kSc});
    kit::call(0x8A8D4, {kSc});
    EXPECT_EQ(kit::bytes(kSc, 128), before);
}

// Rows of the planted event table: each event reaches its arm's operation,
// a row to the return and codes from 8 up do nothing.
TEST_F(Sound, EventsGoThroughThePlantedTable) {
    const uint32_t sw = 0x8A8DC;
    // The row is the event code. Events 4 and 6 share arm 3, the per-frame update; 0 leads to the
    // cue, 1 to the reset and 2 to the clearing of the second handle.
    kit::plant32(PP_SOUND_EVENT_TABLE, {sw_arm(sw, 1), sw_arm(sw, 0), sw_arm(sw, 2), sw + SW_RETURN,
                                        sw_arm(sw, 3), sw_arm(sw, 4), sw_arm(sw, 3), sw + SW_RETURN});
    struct Case {
        uint32_t code;
        uint32_t active, reset_mark, h8, h12;
        size_t cues;
    };
    // Fresh record: active 1, handles 5/6, mark 0; state 3 lets the update permit.
    const Case cases[] = {
        {0, 1, 0, 0xFFFFFFFF, 0xFFFFFFFF, 1}, {1, 0, 1, 5, 6, 0}, {2, 1, 0, 5, 0xFFFFFFFF, 0},
        {3, 1, 0, 5, 6, 0}, {4, 1, 0, 5, 6, 0}, {5, 1, 0, 5, 6, 0}, {6, 1, 0, 5, 6, 0},
        {7, 1, 0, 5, 6, 0}, {8, 1, 0, 5, 6, 0},
        {0xFFFFFFFF, 1, 0, 5, 6, 0},
    };
    auto& cue = kit::fake(audio_sound::SONG_PAUSE);
    auto& permit = kit::fake(audio_sound::SONG_AUTO_START_ON);
    for (const Case& c : cases) {
        cue.calls.clear();
        permit.calls.clear();
        kit::fill(kSc, 128, 0);
        // Three words in a row: the two handles and the active word. The reset mark stays 0 from
        // the fill, so a 1 read afterwards was written by the arm.
        kit::plant32(kSc + SC_HANDLE, {5, 6, 1});
        state = 3;
        const auto keep = kit::preserved();
        kit::call(0x8A96C, {kSc, c.code});
        EXPECT_EQ(pk::w(kSc + SC_ACTIVE), c.active) << c.code;
        EXPECT_EQ(pk::w(kSc + SC_RESET_MARK), c.reset_mark) << c.code;
        EXPECT_EQ(pk::w(kSc + SC_HANDLE), c.h8) << c.code;
        EXPECT_EQ(pk::w(kSc + SC_HANDLE2), c.h12) << c.code;
        EXPECT_EQ(cue.calls.size(), c.cues) << c.code;
        // With state 3 and nothing blocking, the update permits once, so a permit marks the codes
        // that reached arm 3.
        EXPECT_EQ(permit.calls.size(), c.code == 4 || c.code == 6 ? 1u : 0u) << c.code;
        EXPECT_TRUE(kit::preserved() == keep) << c.code;
    }
}

// An active record is blocked when the progress model's first halfword has bit 2 or 0x8000 set, or
// when the exit flag is set; the value 1 does not block. Unblocked in state 3 the update permits,
// blocked in state 4 it holds, and the other pairs tried do neither. The exit flag is read only if
// the halfword has not blocked already: block 2 gives no read, block 0 or 1 gives one.
TEST_F(Sound, PerFrameUpdatePermitsOrHoldsByTheBlockTest) {
    struct Case {
        uint32_t active, block, exit_flag, state;
        bool permit, hold, exit_read;
    } cases[] = {
        {0, 0, 0, 3, false, false, false}, {0, 2, 0, 4, false, false, false},
        {1, 1, 0, 3, true, false, true},   {1, 0, 0, 4, false, false, true},
        {1, 2, 0, 3, false, false, false}, {1, 2, 0, 4, false, true, false},
        {1, 0, 1, 4, false, true, true},   {1, 0, 1, 3, false, false, true},
        {1, 0x8000, 0, 4, false, true, false}, {1, 0, 0, 5, false, false, true},
    };
    auto& permit = kit::fake(audio_sound::SONG_AUTO_START_ON);
    auto& hold = kit::fake(audio_sound::SONG_AUTO_START_OFF);
    // Answers the same as the fake from SetUp, but gives the test a call list to count the reads
    // of the flag.
    auto& exitf = kit::fake(shell::POWER_EVENT, 0, [this] { psp_cpu.gpr[PSP_V0] = exit_flag; });
    for (const auto& c : cases) {
        permit.calls.clear();
        hold.calls.clear();
        exitf.calls.clear();
        kit::fill(kSc, 128, 0);
        kit::plant32(kSc + SC_ACTIVE, {c.active});
        kit::plant16(data_progress::globals::PROGRESS_MODEL, {(uint16_t)c.block});
        exit_flag = c.exit_flag;
        state = c.state;
        kit::call(0x8A834, {kSc});
        EXPECT_EQ(permit.calls.size(), c.permit ? 1u : 0u) << c.active << c.block << c.state;
        EXPECT_EQ(hold.calls.size(), c.hold ? 1u : 0u) << c.active << c.block << c.state;
        EXPECT_EQ(exitf.calls.size(), c.exit_read ? 1u : 0u) << c.active << c.block << c.state;
        // EXPECT goes on after a wrong count, so the list is looked at again before its first
        // entry is read.
        if (c.permit && !permit.calls.empty()) {
            EXPECT_EQ(permit.calls[0].args[0], audio_sound::globals::SOUND_SYSTEM);
        }
        if (c.hold && !hold.calls.empty()) { EXPECT_EQ(hold.calls[0].args[0], audio_sound::globals::SOUND_SYSTEM); }
    }
}

TEST_F(Sound, FadeSendsEachLevelToTheListedHandles) {
    std::vector<std::pair<uint32_t, uint32_t>> sent;
    // The answer has its top bit set and is negative as a signed word, yet the fade goes on to the
    // next handle: three sends are still expected.
    kit::fake(audio_sequencer::SET_DRY_LEVEL, 0x80450011,
              [&] { sent.push_back({psp_cpu.gpr[PSP_A0], psp_cpu.gpr[PSP_A1]}); });
    kit::fill(kSc, 128, 0);
    // The handles are 16 bits wide and 0xFFFF, which is -1, ends the list. Handle 0 is a real one,
    // and the 4 behind the end mark gets nothing.
    kit::plant16(kSc + SC_FADE_HANDLES, {3, 0, 9, 0xFFFF, 4});
    // The first word is the level, the third the target and the fourth the signed step. From 100
    // in steps of -30 come 70, 40 and 10; the next would be -20, past the target 0, so the level
    // becomes 0 and the step is cleared.
    kit::plant32(kSc + SC_FADE_LEVEL, {100, 0, 0, (uint32_t)-30});
    std::vector<uint32_t> levels;
    for (int f = 0; f < 5; ++f) {
        sent.clear();
        // The active word is 0 here, so the update moves the fade on an inactive record too.
        kit::call(0x8A834, {kSc});
        levels.push_back(pk::w(kSc + SC_FADE_LEVEL));
        // The fourth frame still sends, as it takes the level from 10 to 0. By the fifth the step
        // is 0 and nothing goes out.
        if (f < 4) {
            ASSERT_EQ(sent.size(), 3u) << f;
            EXPECT_EQ(sent[0], std::make_pair(3u, levels.back()));
            EXPECT_EQ(sent[1], std::make_pair(0u, levels.back()));
            EXPECT_EQ(sent[2], std::make_pair(9u, levels.back()));
        } else {
            EXPECT_TRUE(sent.empty());
        }
    }
    EXPECT_EQ(levels, (std::vector<uint32_t>{70, 40, 10, 0, 0}));
    EXPECT_EQ(pk::w(kSc + SC_FADE_STEP), 0u);
    // Landing exactly on the target ends the fade there.
    kit::plant32(kSc + SC_FADE_LEVEL, {60, 0, 0, (uint32_t)-30});
    kit::call(0x8A7A0, {kSc});
    kit::call(0x8A7A0, {kSc});
    EXPECT_EQ(pk::w(kSc + SC_FADE_LEVEL), 0u);
    EXPECT_EQ(pk::w(kSc + SC_FADE_STEP), 0u);
    // A rising fade below its target reaches it at once.
    kit::plant32(kSc + SC_FADE_LEVEL, {0, 0, 100, 10});
    // 0 + 10 = 10 is short of 100, yet the level becomes 100: a fade goes on over several frames
    // only while the new level stays above the target.
    kit::call(0x8A7A0, {kSc});
    EXPECT_EQ(pk::w(kSc + SC_FADE_LEVEL), 100u);
    EXPECT_EQ(pk::w(kSc + SC_FADE_STEP), 0u);
    // All 32 handles when none is negative.
    for (uint32_t i = 0; i < 32; ++i) kit::plant16(kSc + SC_FADE_HANDLES + 2 * i, {(uint16_t)i});
    kit::plant32(kSc + SC_FADE_LEVEL, {50, 0, 0, (uint32_t)-1});
    // The direct calls since the loop have added to sent as well, so it is emptied before the
    // count.
    sent.clear();
    kit::call(0x8A7A0, {kSc});
    EXPECT_EQ(sent.size(), 32u);
}

// The clock makes 1920 units of 44100 samples: 60 calls of 735 are 1000 ms and 1920. For 441
// samples it is 10 ms, and 19.2 is cut to 19.
TEST_F(Sound, StreamClock) {
    struct Case {
        uint32_t per_call, calls;
        int32_t want;
    } cases[] = {{735, 60, 1920}, {1, 441, 19}, {44100, 1, 1920}, {0, 5, 0}};
    for (const auto& c : cases) {
        kit::fill(kSc, 128, 0);
        state = audio_sound::stream_player::STATE_PLAYING;
        for (uint32_t i = 0; i < c.calls; ++i) EXPECT_EQ(kit::call(0x8AD28, {kSc, 1, c.per_call}), 1u);
        EXPECT_EQ(pk::w(kSc + SC_CALLS), c.calls);
        EXPECT_EQ((int32_t)pk::w(kSc + SC_CLOCK), c.want) << c.per_call;
    }
    // p = calls x the latest count: a change of count rescales the whole.
    kit::fill(kSc, 128, 0);
    kit::call(0x8AD28, {kSc, 1, 1000});
    // Two calls at a latest count of 44100 make 88200 samples, 2000 ms and 3840. A running sum
    // would hold 45100 samples and a clock near 1963.
    kit::call(0x8AD28, {kSc, 1, 44100});
    EXPECT_EQ(pk::w(kSc + SC_CLOCK), 3840u);
    // Cued: stands still; any other state: back to 0.
    state = audio_sound::stream_player::STATE_CUED;
    kit::call(0x8AD28, {kSc, 1, 44100});
    EXPECT_EQ(pk::w(kSc + SC_CALLS), 2u);
    EXPECT_EQ(pk::w(kSc + SC_CLOCK), 3840u);
    state = 0;
    kit::call(0x8AD28, {kSc, 1, 44100});
    EXPECT_EQ(pk::w(kSc + SC_CALLS), 0u);
    EXPECT_EQ(pk::w(kSc + SC_CLOCK), 0u);
}

TEST_F(Sound, StreamClockOverflowsIn32Bits) {
    state = audio_sound::stream_player::STATE_PLAYING;
    // One call of p samples: m = p * 10 / 441 ms in single precision, then
    // the low 32 bits of m * 1920 divided as a signed word. m = 1118481 is
    // the last time whose product fits; from m = 1118482 the clock is
    // negative. The two largest counts round up in the float: 2^32 - 1
    // becomes 2^32 (m = 97391552), 2^31 + 1 becomes 2^31 (m = 48695776).
    struct Case {
        uint32_t per_call;
        int32_t clock;
    } cases[] = {{49325013, 2147483}, {49325057, -2147481}, {0xFFFFFFFF, -1986781}, {0x80000001, -993390}};
    for (const auto& c : cases) {
        kit::fill(kSc, 128, 0);
        // The record is fresh for each row, so the call count is 1 and p is the argument itself.
        // For 49325057, m * 1920 = 2147485440 reads as -2147481856 in a signed word, and dividing
        // by 1000 toward zero gives -2147481.
        kit::call(0x8AD28, {kSc, 1, c.per_call});
        EXPECT_EQ((int32_t)pk::w(kSc + SC_CLOCK), c.clock) << c.per_call;
    }
}

TEST_F(Sound, CueAndStreamRoutines) {
    // The result 0x99 must not end up in the record: both handles have to read -1 after the cue,
    // in each of the three states.
    auto& cue = kit::fake(audio_sound::SONG_PAUSE, 0x99);
    for (uint32_t s : {0u, 3u, 4u}) {
        state = s;
        kit::fill(kSc, 128, 0);
        kit::call(0x8A6F8, {kSc});
        EXPECT_EQ(pk::w(kSc + SC_HANDLE), 0xFFFFFFFFu);
        EXPECT_EQ(pk::w(kSc + SC_HANDLE2), 0xFFFFFFFFu);
    }
    EXPECT_EQ(cue.calls.size(), 3u);
    EXPECT_EQ(cue.calls[0].args[0], audio_sound::globals::SOUND_SYSTEM);
    EXPECT_EQ(kit::call(0x8A6A4, {kSc}), 0u);
    EXPECT_EQ(kit::call(0x8AAFC, {kSc}), 0u);
    state = 4;
    EXPECT_EQ(kit::call(0x8A67C, {kSc}), 4u);
    // Forwarders that put a fixed object in the first argument in place of the record they were
    // given. The seek at 0x8B04C also hands on its second argument.
    struct Thin {
        uint32_t fn, target, object;
    } thin[] = {{0x8B1A0, audio_sound::SONG_PAUSE, audio_sound::globals::SOUND_SYSTEM},
                {0x8B1C0, audio_sound::SONG_RESUME, audio_sound::globals::SOUND_SYSTEM},
                {0x8B02C, audio_sound::SONG_STOP, audio_sound::globals::SOUND_SYSTEM},
                {0x8A780, audio_sound::SONG_AUTO_START_ON, audio_sound::globals::SOUND_SYSTEM},
                {0x8A760, audio_sound::SONG_AUTO_START_OFF, audio_sound::globals::SOUND_SYSTEM},
                {0x8B04C, audio_sound::STREAM_SEEK, audio_sound::globals::STREAM_PLAYER}};
    for (const Thin& t : thin) {
        // The log is compared as a whole, so it must be empty here; that also catches a routine
        // that calls a second neighbour.
        kit::call_log().clear();
        kit::call(t.fn, {kSc, 12345});
        ASSERT_EQ(kit::call_log(), std::vector<uint32_t>{t.target}) << std::hex << t.fn;
        // The fake made last at the address is the one registered there.
        const auto& f = *std::find_if(kit::fakes().rbegin(), kit::fakes().rend(),
                                      [&](const kit::Fake& x) { return !x.retired && x.address == t.target; });
        ASSERT_FALSE(f.calls.empty());
        EXPECT_EQ(f.calls.back().args[0], t.object);
        if (t.fn == 0x8B04C) { EXPECT_EQ(f.calls.back().args[1], 12345u); }
    }
    kit::call_log().clear();
    kit::call(0x8A658, {kSc});
    kit::call(0x8A674, {kSc});
    EXPECT_TRUE(kit::call_log().empty());
}

// Each operation on the record writes the fields its row names and no other byte.
TEST_F(Sound, OperationsWriteOnlyTheirFields) {
    state = 3;
    writes_only(0x8A640, {{SC_ACTIVE, 4}, {SC_RESET_MARK, 4}});  // reset
    // Eight bytes from SC_HANDLE take in both handles, which lie side by side; the rows below with
    // 4 bytes allow just one of them to change.
    writes_only(0x8A6F8, {{SC_HANDLE, 8}});                       // cue
    writes_only(0x8A754, {{SC_HANDLE2, 4}});                      // handle clear
    writes_only(0x8A6C8, {{SC_HANDLE, 4}});                       // cue and clear
    writes_only(0x8AAFC, {{SC_HANDLE, 4}});                       // re-cue
    writes_only(0x8A8D4, {});
    // The per-frame update of an inactive record with no fade running.
    kit::plant32(kSc + SC_ACTIVE, {0});
    kit::plant32(kSc + SC_FADE_STEP, {0});
    writes_only(0x8A834, {}, {{SC_ACTIVE, 4}, {SC_FADE_STEP, 4}});
    // A fade step that stays above its target, and the one that lands on it.
    const kit::Fields fade = {{SC_FADE_LEVEL, 4}, {SC_FADE_TARGET, 4}, {SC_FADE_STEP, 4}};
    kit::plant32(kSc + SC_FADE_LEVEL, {100, 0, 50, (uint32_t)-10});
    // 100 - 10 = 90 is still above 50, so just the level may change and the step must survive for
    // the next frame.
    writes_only(0x8A7A0, {{SC_FADE_LEVEL, 4}}, fade);
    EXPECT_EQ(pk::w(kSc + SC_FADE_LEVEL), 90u);
    kit::plant32(kSc + SC_FADE_LEVEL, {55, 0, 50, (uint32_t)-10});
    // 55 - 10 = 45 passes the target 50, so the level is set to 50 and the step cleared, which is
    // why the step joins the allowed writes.
    writes_only(0x8A7A0, {{SC_FADE_LEVEL, 4}, {SC_FADE_STEP, 4}}, fade);
    EXPECT_EQ(pk::w(kSc + SC_FADE_LEVEL), 50u);
    EXPECT_EQ(pk::w(kSc + SC_FADE_STEP), 0u);
    // The stream clock while playing, cued and stopped.
    const kit::Fields clock = {{SC_CALLS, 8}};
    for (uint32_t s : {audio_sound::stream_player::STATE_PLAYING, audio_sound::stream_player::STATE_CUED, 0u}) {
        state = s;
        // The call count and the clock. Playing turns them into 4 and 7680 (4 x 44100 samples,
        // 4000 ms), state 0 clears them, and cued leaves 3 and 5.
        kit::plant32(kSc + SC_CALLS, {3, 5});
        const kit::Untouched rec(kSc, SC_SIZE, clock);
        EXPECT_EQ(kit::call(0x8AD28, {kSc, 1, 44100}), 1u);
        if (s == audio_sound::stream_player::STATE_CUED)
            rec.expect_only();
        else
            rec.expect_only(clock);
    }
}

} // namespace
