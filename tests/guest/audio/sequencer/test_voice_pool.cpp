// The voice pool: set-up, the mix entries, allocation, start, release, stop,
// hold, reservation and pause against a model of the four lists, and the
// list transfer and steal choice as tables.
#include "seq_kit.h"
#include "guest/audio/sound/exports.h"

#include <algorithm>
#include <random>

using namespace seq_kit;

namespace {

constexpr uint32_t kBlock = 0x00400000; // a voice parameter block
constexpr uint32_t kBuffer = 0x00500000;

// Gives each test a fresh machine but no voice pool; tests that need one call pool_up with their
// own voice count, and table tests repeat setup() for each row or entry so that no state carries
// over.
class Pool : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(setup()); }
};

// A parameter block with the owner tag, hold flag and priority given.
void plant_block(uint32_t hold, uint32_t priority, uint32_t owner = 0x1234) {
    kit::fill(kBlock, VOICE_BLOCK_SIZE, 0);
    kit::plant32(kBlock + 0x00, {owner});
    kit::plant32(kBlock + 0x08, {hold});
    kit::plant32(kBlock + 0x48, {priority});
    // Tests that expect a start to succeed overwrite this byte with 255, the fixed pitch, so that
    // no rate factor is needed.
    kit::plant8(kBlock + 0x4D, {60});
    kit::plant8(kBlock + 0x4C, {255}); // channel 255
}

// These four return voice numbers in list order, so comparing them checks the order as well as the
// membership. Order matters because transfers append at the end and the steal choice breaks ties
// towards the head.
std::vector<uint32_t> reserved() { return list(POOL_RESERVED_COUNT, POOL_RESERVED_LIST); }
std::vector<uint32_t> keyed() { return list(POOL_KEYED_COUNT, POOL_KEYED_LIST); }
std::vector<uint32_t> free_list() { return list(POOL_FREE_COUNT, POOL_FREE_LIST); }
std::vector<uint32_t> held() { return list(POOL_HELD_COUNT, POOL_HELD_LIST); }

} // namespace

TEST_F(Pool, SetUpRows) {
    // Valid counts are 1 to 32, so 0 and 33 are the nearest refused values on either side.
    for (uint32_t bad : {0u, 33u, 0xFFFFFFFFu}) {
        // Planted as up, so that the 0xFFFFFFFF read back below must have been written by the
        // refused call itself.
        kit::plant32(POOL_STATE, {0});
        EXPECT_EQ(checked_call(0x000D2C20, {bad}), 0x8045000Au);
        EXPECT_EQ(psp_read32(POOL_STATE), 0xFFFFFFFFu);
    }
    EXPECT_TRUE(calls_to(kNidCreate).empty());
    for (uint32_t count : {1u, 32u}) {
        // Whatever an earlier use of the pool left in the lists.
        kit::plant32(POOL_RESERVED_COUNT, {3, 7, 0, 9});
        // All 32 records get a pattern, which lets the count of 1 show that set-up stops at the
        // last voice it was asked for.
        kit::fill(POOL_RECORDS, 32 * VOICE_RECORD_SIZE, 0xAB);
        kit::plant32(POOL_TOUCHED, {0x55});
        log().clear();
        ASSERT_NO_FATAL_FAILURE(pool_up(count));
        std::vector<uint32_t> all(count);
        for (uint32_t v = 0; v < count; ++v) all[v] = v;
        EXPECT_EQ(free_list(), all);
        EXPECT_TRUE(reserved().empty() && keyed().empty() && held().empty());
        EXPECT_EQ(psp_read32(POOL_STATE), 0u);
        EXPECT_EQ(psp_read32(POOL_TOUCHED), 0u);
        for (uint32_t v = 0; v < count; ++v) {
            const uint32_t rec = voice_at(v);
            EXPECT_EQ(psp_read8(rec + VR_STATE), 5u);
            EXPECT_EQ(psp_read32(rec + VR_HOLD), 0u);
            EXPECT_EQ(psp_read32(rec + VR_HEIGHT), 0u);
            EXPECT_EQ(psp_read32(rec + VR_PRIORITY), 0xFFFFFFFFu); // reset ran
        }
        // Only meaningful for the small pool: with 32 voices, record 1 belongs to the pool and is
        // initialised like the rest.
        if (count == 1) {
            EXPECT_EQ(psp_read8(voice_at(1) + VR_STATE), 0xABu);
        }
        const auto create = calls_to(kNidCreate);
        ASSERT_EQ(create.size(), 1u);
        EXPECT_EQ(create[0].args[0], POOL_MUTEX);
        EXPECT_EQ(create[0].args[1], POOL_MUTEX_NAME);
        EXPECT_EQ(create[0].args[2], 0u);
        EXPECT_EQ(create[0].args[3], 0u);
        EXPECT_EQ(create[0].args[4], 0u);
    }
    // The mutex cannot be made: its code, the pool down, the lists filled.
    nid(kNidCreate, 0x80020190);
    EXPECT_EQ(checked_call(0x000D2C20, {4}), 0x80020190u);
    EXPECT_EQ(psp_read32(POOL_STATE), 0xFFFFFFFFu);
    // The voices are listed before the mutex is made, so a failed creation leaves four free voices
    // behind a pool whose state says down.
    EXPECT_EQ(free_list().size(), 4u);
}

TEST_F(Pool, MixEntries) {
    // The call below passes the same three arguments to both entries; args lists those that must
    // reach the core, which for the plain mix is the buffer alone.
    struct Entry {
        uint32_t address, core;
        std::vector<uint32_t> args;
    } entries[] = {{0x000D2D24, audio_sound::SAS_CORE, {kBuffer}},
                   {0x000D2DF0, audio_sound::SAS_CORE_WITH_MIX, {kBuffer, 0x1000, 0x2000}}};
    for (const Entry& e : entries) {
        ASSERT_NO_FATAL_FAILURE(setup());
        // Down: -1, no lock, no SAS.
        kit::plant32(POOL_STATE, {0xFFFFFFFF});
        EXPECT_EQ(checked_call(e.address, {kBuffer, 0x1000, 0x2000}), 0xFFFFFFFFu);
        EXPECT_TRUE(log().empty());
        ASSERT_NO_FATAL_FAILURE(pool_up(3));
        // Heights are supplied for all 32 SAS voices while the pool has 3, and record 3 carries a
        // marker, so a copy that ran past the voice count would replace 0xDEAD with 0x103.
        for (uint32_t v = 0; v < 32; ++v) sas().heights[v] = 0x100 + v;
        kit::plant32(voice_at(3) + VR_HEIGHT, {0xDEAD});
        // The core fails: touched cleared, mutex free, heights not copied.
        kit::plant32(POOL_TOUCHED, {0xF});
        sas().core_result = 0x80420100;
        log().clear();
        // The caller sees -1, not the core's own 0x80420100.
        EXPECT_EQ(checked_call(e.address, {kBuffer, 0x1000, 0x2000}), 0xFFFFFFFFu);
        EXPECT_EQ(psp_read32(POOL_TOUCHED), 0u);
        EXPECT_EQ(mutex_depth(), 0);
        EXPECT_EQ(psp_read32(voice_at(0) + VR_HEIGHT), 0u);
        EXPECT_EQ(order(), (std::vector<uint32_t>{kNidLock, e.core, kNidUnlock}));
        const Rec core = calls_to(e.core)[0];
        for (size_t i = 0; i < e.args.size(); ++i) EXPECT_EQ(core.args[i], e.args[i]);
        sas().core_result = 0;
        log().clear();
        EXPECT_EQ(checked_call(e.address, {kBuffer, 0x1000, 0x2000}), 0u);
        // The heights are fetched only after the mutex is released, and only when the core
        // succeeded; the failing run above ends at the unlock.
        EXPECT_EQ(order(),
                  (std::vector<uint32_t>{kNidLock, e.core, kNidUnlock, audio_sound::SAS_GET_ALL_ENVELOPE_HEIGHTS}));
        for (uint32_t v = 0; v < 3; ++v) EXPECT_EQ(psp_read32(voice_at(v) + VR_HEIGHT), 0x100 + v);
        EXPECT_EQ(psp_read32(voice_at(3) + VR_HEIGHT), 0xDEADu);
    }
}

// Routine checks and their order, as rows: voice count 4, voice 1 reserved.
TEST_F(Pool, CheckOrderRows) {
    // The other tests call these routines by bare address: 0x000D3030 starts a voice, 0x000D32BC
    // releases, 0x000D3414 stops, 0x000D35E0 sets the hold, 0x000D3730 reserves or gives back and
    // 0x000D356C pauses. Allocation is 0x000D2EDC.
    constexpr uint32_t kStart = 0x000D3030, kRelease = 0x000D32BC, kStop = 0x000D3414, kHold = 0x000D35E0;
    constexpr uint32_t kReserve = 0x000D3730, kPause = 0x000D356C;
    // Rows that break several rules at once fix the order of the checks: voice number, then
    // argument range, then reserved, then the paused flag. Hold on voice 1 with a1 = 1 and a2 = 2
    // breaks the last three and must answer 0x8045000A; with a2 = 0 the reserved code 0x80450012
    // comes first. For reserve, a1 is no paused flag: 0 takes the voice and 1 gives it back, and
    // asking for the state it is already in answers 0x8045000E.
    struct Row {
        uint32_t routine, v, a1, a2;
        uint32_t want;
    } rows[] = {
        {kStart, 4, 0, kBlock, 0x80450011u},    {kStart, 1, 1, kBlock, 0x80450012u},
        {kStart, 2, 1, kBlock, 0x80450013u},   {kRelease, 4, 0, 0, 0x80450011u},
        {kRelease, 1, 1, 0, 0x80450012u},    {kRelease, 2, 1, 0, 0}, // free: the flag is not asked
        {kStop, 9, 0, 0, 0x80450011u},          {kStop, 1, 1, 0, 0x80450012u},
        {kStop, 2, 1, 0, 0x80450013u},         {kHold, 4, 0, 2, 0x80450011u},
        {kHold, 2, 0, 2, 0x8045000Au},          {kHold, 1, 1, 2, 0x8045000Au},
        {kHold, 1, 1, 0, 0x80450012u},       {kHold, 2, 1, 1, 0x80450013u},
        {kReserve, 4, 0, 0, 0x80450011u},       {kReserve, 1, 0, 0, 0x8045000Eu},
        {kReserve, 2, 1, 0, 0x8045000Eu},       {kPause, 4, 1, 0, 0x80450011u},
        {kPause, 2, 2, 0, 0x8045000Au},         {kPause, 1, 1, 0, 0x80450012u},
        {kPause, 2, 1, 0, 0},
    };
    for (const Row& row : rows) {
        // A new pool for each row, since the rows that succeed change voice state.
        ASSERT_NO_FATAL_FAILURE(setup());
        ASSERT_NO_FATAL_FAILURE(pool_up(4));
        ASSERT_EQ(checked_call(kReserve, {1, 0}), 0u);
        plant_block(0, 0);
        EXPECT_EQ(checked_call(row.routine, {row.v, row.a1, row.a2}), row.want)
            << std::hex << row.routine << " v" << row.v << " " << row.a1 << " " << row.a2;
    }
    // The pool down: every routine but pause answers not set up.
    ASSERT_NO_FATAL_FAILURE(setup());
    ASSERT_NO_FATAL_FAILURE(pool_up(4));
    // Shuts the pool down, which deletes the mutex.
    ASSERT_EQ(checked_call(0x000D3F28, {}), 0u);
    EXPECT_EQ(calls_to(kNidDelete)[0].args[0], POOL_MUTEX);
    for (uint32_t routine : {kStart, kRelease, kStop, kHold, kReserve, 0x000D2EDCu})
        EXPECT_EQ(checked_call(routine, {0, 0, 0}), 0x80450001u) << std::hex << routine;
    log().clear();
    // Pause also skips the voice checks when the pool is down and hands both arguments straight to
    // SAS.
    EXPECT_EQ(checked_call(kPause, {3, 1}), 0u);
    EXPECT_EQ(calls_to(audio_sound::SAS_SET_PAUSE)[0].args[0], 3u);
    EXPECT_EQ(calls_to(audio_sound::SAS_SET_PAUSE)[0].args[1], 1u);
}

// The SAS calls and list moves of the transitions, in order.
TEST_F(Pool, TransitionsAndTheirSasCalls) {
    ASSERT_NO_FATAL_FAILURE(pool_up(4));
    plant_block(0, 0);
    // Drops the two internal entries from the log but keeps the mutex calls, which the expected
    // sequences below need.
    auto sas_calls = [] {
        std::vector<uint32_t> out;
        for (uint32_t w : order())
            if (w != SEQ_STORE_VOLUMES && w != SEQ_RATE_FACTOR) out.push_back(w);
        return out;
    };
    const std::vector<uint32_t> note_on = {audio_sound::SAS_SET_VOICE, audio_sound::SAS_SET_PITCH,
                                           audio_sound::SAS_SET_VOLUME, audio_sound::SAS_SET_SIMPLE_ADSR,
                                           audio_sound::SAS_SET_KEY_ON};
    auto with = [](std::vector<uint32_t> head, const std::vector<uint32_t>& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // Marking a voice in POOL_TOUCHED takes the mutex, so this pair is the trace a touch leaves in
    // the log.
    const std::vector<uint32_t> touch = {kNidLock, kNidUnlock};
    kit::plant8(kBlock + 0x4D, {255}); // fixed pitch: no rate factor needed
    log().clear();
    EXPECT_EQ(checked_call(0x000D3030, {2, 0, kBlock}), 0u);
    EXPECT_EQ(sas_calls(), with(note_on, touch));
    EXPECT_EQ(keyed(), (std::vector<uint32_t>{2}));
    EXPECT_EQ(free_list(), (std::vector<uint32_t>{0, 1, 3}));
    EXPECT_EQ(psp_read32(POOL_TOUCHED), 1u << 2);
    EXPECT_EQ(psp_read32(voice_at(2) + VR_OWNER), 0x1234u);
    // The keyed list is now 2, 0. Starting 2 again takes it out and appends it, which gives the 0,
    // 2 expected below.
    ASSERT_EQ(checked_call(0x000D3030, {0, 0, kBlock}), 0u);
    // Keyed again: key off, note on, to the end of the keyed list.
    log().clear();
    EXPECT_EQ(checked_call(0x000D3030, {2, 0, kBlock}), 0u);
    EXPECT_EQ(sas_calls(), with(with({audio_sound::SAS_SET_KEY_OFF}, note_on), touch));
    EXPECT_EQ(keyed(), (std::vector<uint32_t>{0, 2}));
    // Release with hold: held, no SAS call; hold 0 then keys it off.
    kit::plant32(voice_at(0) + VR_HOLD, {1});
    log().clear();
    // The hold flag defers the key off: the voice moves to the held list in state 7 and keeps
    // sounding until the hold is lifted.
    EXPECT_EQ(checked_call(0x000D32BC, {0, 0}), 0u);
    EXPECT_EQ(sas_calls(), touch);
    EXPECT_EQ(held(), (std::vector<uint32_t>{0}));
    EXPECT_EQ(state(0), 7);
    log().clear();
    EXPECT_EQ(checked_call(0x000D35E0, {0, 0, 0}), 0u);
    EXPECT_EQ(sas_calls(), with({audio_sound::SAS_SET_KEY_OFF}, touch));
    // The freed voice goes to the end: 1, 3 becomes 1, 3, 0.
    EXPECT_EQ(free_list(), (std::vector<uint32_t>{1, 3, 0}));
    // Release of a keyed voice without hold: key off, free.
    log().clear();
    EXPECT_EQ(checked_call(0x000D32BC, {2, 0}), 0u);
    EXPECT_EQ(sas_calls(), with({audio_sound::SAS_SET_KEY_OFF}, touch));
    // Stop of a free voice: only the release rate, not touched.
    kit::plant32(POOL_TOUCHED, {0});
    log().clear();
    EXPECT_EQ(checked_call(0x000D3414, {2, 0}), 0u);
    EXPECT_EQ(sas_calls(), (std::vector<uint32_t>{audio_sound::SAS_SET_ADSR}));
    EXPECT_EQ(psp_read32(POOL_TOUCHED), 0u);
    const Rec adsr = calls_to(audio_sound::SAS_SET_ADSR)[0];
    EXPECT_EQ(std::vector<uint32_t>(adsr.args.begin(), adsr.args.begin() + 6),
              (std::vector<uint32_t>{2, 8, 0, 0, 0, 0x20000000}));
    // Stop of a keyed voice: key off, touched, release rate; hold cleared.
    ASSERT_EQ(checked_call(0x000D3030, {1, 0, kBlock}), 0u);
    // Sets the hold first, to show that a stop overrides it: the voice ends free in state 5, where
    // a release would have parked it in the held list.
    ASSERT_EQ(checked_call(0x000D35E0, {1, 0, 1}), 0u);
    EXPECT_EQ(psp_read32(voice_at(1) + VR_HOLD), 1u);
    log().clear();
    EXPECT_EQ(checked_call(0x000D3414, {1, 0}), 0u);
    EXPECT_EQ(sas_calls(), with(with({audio_sound::SAS_SET_KEY_OFF}, touch), {audio_sound::SAS_SET_ADSR}));
    EXPECT_EQ(psp_read32(voice_at(1) + VR_HOLD), 0u);
    EXPECT_EQ(state(1), 5);
    // Taking a keyed voice leaves it sounding: no SAS call, no touch.
    ASSERT_EQ(checked_call(0x000D3030, {3, 0, kBlock}), 0u);
    log().clear();
    EXPECT_EQ(checked_call(0x000D3730, {3, 0}), 0u);
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(reserved(), (std::vector<uint32_t>{3}));
    // Giving the voice back always makes it free, even though it was keyed when it was taken.
    EXPECT_EQ(checked_call(0x000D3730, {3, 1}), 0u);
    EXPECT_EQ(free_list().back(), 3u);
    EXPECT_EQ(state(3), 5);
}

// A transfer that finds no voice leaves the record alone: lists out of
// step with a state byte cannot make a routine write through address 0.
TEST_F(Pool, TransferWithoutTheVoiceSkipsTheRecordWrites) {
    ASSERT_NO_FATAL_FAILURE(pool_up(3));
    plant_block(0, 0);
    kit::plant8(kBlock + 0x4D, {255});
    // The transfer returns 0 when it finds no voice. Using that as a record address would change
    // the pattern here, so the bytes are compared after each call.
    kit::fill(0, 0x200, 0x77); // what address 0 holds
    // Voice 1 says keyed, held and free in turn, but stays in the free list only.
    struct Row {
        uint32_t routine;
        uint8_t st;
        uint32_t a2;
    } rows[] = {{0x000D3030, VOICE_KEYED, kBlock}, {0x000D3030, VOICE_HELD, kBlock}, {0x000D32BC, VOICE_KEYED, 0},
                {0x000D3414, VOICE_HELD, 0},      {0x000D35E0, VOICE_HELD, 0},      {0x000D3730, VOICE_KEYED, 0}};
    for (const Row& row : rows) {
        kit::plant8(voice_at(1) + VR_STATE, {row.st});
        log().clear();
        // The counter runs on across the rows, so each row checks for one more refusal, not for an
        // absolute value.
        const uint32_t before = seq_refusals(SEQ_REFUSE_NO_RECORD);
        // The caller still gets 0, as for a completed call; the refusal counter is where the
        // skipped transfer shows up.
        EXPECT_EQ(checked_call(row.routine, {1, 0, row.a2}), 0u) << std::hex << row.routine;
        EXPECT_EQ(seq_refusals(SEQ_REFUSE_NO_RECORD), before + 1);
        EXPECT_EQ(kit::bytes(0, 0x200), std::vector<uint8_t>(0x200, 0x77));
        // The planted state byte must survive as well: the routine neither repairs it nor advances
        // it to the state it was heading for.
        EXPECT_EQ(state(1), (int32_t)row.st);
        EXPECT_TRUE(calls_to(audio_sound::SAS_SET_KEY_ON).empty() && calls_to(audio_sound::SAS_SET_KEY_OFF).empty());
        EXPECT_EQ(free_list(), (std::vector<uint32_t>{0, 1, 2}));
    }
    // The nearest edge: the same voice in its list moves and is written.
    kit::plant8(voice_at(1) + VR_STATE, {VOICE_FREE});
    EXPECT_EQ(checked_call(0x000D3030, {1, 0, kBlock}), 0u);
    EXPECT_EQ(state(1), 3);
    EXPECT_EQ(keyed(), (std::vector<uint32_t>{1}));
}

TEST_F(Pool, TransferRows) {
    // A full list takes 32 * 4 = 0x80 bytes, so the arrays at 0x100 spacing and the counts from
    // 0x200 on cannot overlap.
    constexpr uint32_t kA = 0x00600000, kB = 0x00600100; // list arrays; counts below
    constexpr uint32_t kCa = 0x00600200, kCb = 0x00600204;
    auto plant_list = [](uint32_t count_at, uint32_t array, const std::vector<uint32_t>& voices) {
        kit::plant32(count_at, {(uint32_t)voices.size()});
        for (size_t i = 0; i < voices.size(); ++i) psp_write32(array + 4 * (uint32_t)i, voice_at(voices[i]));
    };
    // No pool is set up here, so the voice number that set-up would store in each record's first
    // byte is planted by hand.
    for (uint32_t v = 0; v < 32; ++v) kit::plant8(voice_at(v), {(uint8_t)v});
    std::vector<uint32_t> full(32);
    for (uint32_t i = 0; i < 32; ++i) full[i] = i;
    // With same set, source and destination are one list and the move sends the voice to its end;
    // the b columns are then not checked. Removing 4 from 4, 5, 6 closes the gap to 5, 6, and
    // appending it to 9 gives 9, 4. A destination of 31 still takes a voice while one of 32
    // refuses it and leaves both lists as they were. A full list onto itself is accepted, because
    // its count does not grow.
    struct Row {
        std::vector<uint32_t> a, b;
        uint32_t v;
        bool same;
        std::vector<uint32_t> a_after, b_after;
        bool moved;
    } rows[] = {
        {{4, 5, 6}, {}, 6, false, {4, 5}, {6}, true},
        {{4, 5, 6}, {9}, 4, false, {5, 6}, {9, 4}, true},
        {full, {}, 0, false, std::vector<uint32_t>(full.begin() + 1, full.end()), {0}, true},
        {{4, 5, 6}, {}, 4, true, {5, 6, 4}, {}, true},
        {{4, 5, 6}, {1}, 7, false, {4, 5, 6}, {1}, false},
        {{}, {1}, 0, false, {}, {1}, false},
        {{7}, full, 7, false, {7}, full, false}, // destination full: refused
        {{7}, std::vector<uint32_t>(full.begin(), full.begin() + 31), 7, false, {},
         [&] { auto x = std::vector<uint32_t>(full.begin(), full.begin() + 31); x.push_back(7); return x; }(), true},
        {full, {}, 31, true, full, {}, true}, // a full list onto itself
    };
    for (const Row& row : rows) {
        plant_list(kCa, kA, row.a);
        plant_list(kCb, kB, row.b);
        const uint32_t dc = row.same ? kCa : kCb, da = row.same ? kA : kB;
        const uint32_t got = checked_call(0x000D4094, {kCa, kA, dc, da, row.v});
        // The result is the address of the moved record, or 0 when nothing moved; callers need it
        // to write the voice's new state.
        EXPECT_EQ(got, row.moved ? voice_at(row.v) : 0u) << row.v;
        EXPECT_EQ(list(kCa, kA), row.a_after) << row.v;
        if (!row.same) {
            EXPECT_EQ(list(kCb, kB), row.b_after) << row.v;
        }
    }
    // One refusal over all rows: neither a missing voice nor a full list moved onto itself counts
    // as a full destination.
    EXPECT_EQ(seq_refusals(SEQ_REFUSE_LIST_FULL), 1u);
}

TEST_F(Pool, StealChoiceRows) {
    constexpr uint32_t kA = 0x00600000;
    struct Voice {
        uint32_t v, priority, height;
    };
    // A voice is eligible when the asked priority is at least its own, compared unsigned, and the
    // lowest height among the eligible wins. Asked with 5, voice 1 (priority 5, height 10) is
    // chosen although voice 2 is quieter at 3, because voice 2 has priority 6. Without an eligible
    // voice the answer is 0xFFFFFFFF.
    struct Row {
        std::vector<Voice> list;
        uint32_t priority;
        uint32_t want;
    } rows[] = {
        {{}, 0xFFFFFFFF, 0xFFFFFFFF},
        {{{1, 5, 10}, {2, 6, 3}}, 4, 0xFFFFFFFF},                  // all above
        {{{1, 5, 10}, {2, 6, 3}}, 5, 1},                           // only 1 eligible
        {{{1, 5, 10}, {2, 6, 3}}, 0xFFFFFFFF, 2},                  // all: the quietest
        {{{1, 0, 7}, {2, 0, 3}, {3, 0, 3}}, 0, 2},                 // tie: nearer the head
        {{{1, 0, 7}, {2, 0xFFFFFFFF, 0}, {3, 0, 1}}, 0, 3},        // quieter but not eligible
        {{{1, 0, 7}, {2, 0, 0}}, 9, 2},                            // silent first
        {{{1, 0, 0xFFFFFFFF}}, 9, 1},                              // height at the top still chosen
    };
    for (const Row& row : rows) {
        for (size_t i = 0; i < row.list.size(); ++i) {
            const uint32_t rec = voice_at(row.list[i].v);
            kit::plant8(rec, {(uint8_t)row.list[i].v});
            kit::plant32(rec + VR_PRIORITY, {row.list[i].priority});
            kit::plant32(rec + VR_HEIGHT, {row.list[i].height});
            psp_write32(kA + 4 * (uint32_t)i, rec);
        }
        EXPECT_EQ(checked_call(0x000D452C, {kA, (uint32_t)row.list.size(), row.priority}), row.want);
    }
    // A count past the 32 the frame holds is taken as 32.
    for (uint32_t i = 0; i < 40; ++i) {
        const uint32_t rec = voice_at(i % 32);
        kit::plant8(rec, {(uint8_t)(i % 32)});
        kit::plant32(rec + VR_PRIORITY, {0});
        kit::plant32(rec + VR_HEIGHT, {100 - (i % 32)});
        psp_write32(kA + 4 * i, rec);
    }
    EXPECT_EQ(checked_call(0x000D452C, {kA, 40, 0}), 31u);
    EXPECT_EQ(seq_refusals(SEQ_REFUSE_CANDIDATES), 1u);
    EXPECT_EQ(checked_call(0x000D452C, {kA, 32, 0}), 31u);
    EXPECT_EQ(seq_refusals(SEQ_REFUSE_CANDIDATES), 1u);
}

TEST_F(Pool, AllocationRows) {
    ASSERT_NO_FATAL_FAILURE(pool_up(4));
    // Right after set-up all end flags are set: voice 0.
    sas().end_flags = 0xFFFFFFFF;
    EXPECT_EQ(checked_call(0x000D2EDC, {0}), 0u);
    plant_block(0, 5);
    kit::plant8(kBlock + 0x4D, {255});
    for (uint32_t v = 0; v < 4; ++v) ASSERT_EQ(checked_call(0x000D3030, {v, 0, kBlock}), 0u);
    // Started since the last mix: skipped although ended; all keyed, priority 5.
    EXPECT_EQ(checked_call(0x000D2EDC, {4}), 0x80450010u);
    // Heights become 50, 49, 48 and 47, which makes voice 3 the quietest.
    for (uint32_t v = 0; v < 4; ++v) kit::plant32(voice_at(v) + VR_HEIGHT, {50 - v});
    EXPECT_EQ(checked_call(0x000D2EDC, {5}), 3u); // steal the quietest keyed
    // A free voice in its release is taken before a quieter keyed one.
    ASSERT_EQ(checked_call(0x000D32BC, {0, 0}), 0u);
    // Voice 0 is free at height 50 and voice 3 is keyed at 47: the free list is searched first and
    // its candidate wins without comparing heights across lists.
    EXPECT_EQ(checked_call(0x000D2EDC, {5}), 0u);
    // Held before keyed.
    ASSERT_EQ(checked_call(0x000D3030, {0, 0, kBlock}), 0u);
    kit::plant32(voice_at(1) + VR_HOLD, {1});
    ASSERT_EQ(checked_call(0x000D32BC, {1, 0}), 0u);
    // Held voice 1 at 49 is likewise preferred to keyed voice 3 at 47.
    EXPECT_EQ(checked_call(0x000D2EDC, {5}), 1u);
    // Free before held, even when the held voice is quieter.
    ASSERT_EQ(checked_call(0x000D32BC, {2, 0}), 0u);
    kit::plant32(voice_at(2) + VR_HEIGHT, {40});
    kit::plant32(voice_at(1) + VR_HEIGHT, {1});
    EXPECT_EQ(checked_call(0x000D2EDC, {5}), 2u);
    ASSERT_EQ(checked_call(0x000D3030, {2, 0, kBlock}), 0u);
    // After a mix the touched mask is clear: an ended keyed voice is returned
    // by the scan and reset, staying keyed.
    ASSERT_EQ(checked_call(0x000D2D24, {kBuffer}), 0u);
    sas().end_flags = 1u << 2;
    // Priority 0 would not be enough to steal a voice of priority 5, so this result can only come
    // from the scan, which does not look at priorities.
    EXPECT_EQ(checked_call(0x000D2EDC, {0}), 2u);
    EXPECT_EQ(psp_read32(voice_at(2) + VR_PRIORITY), 0xFFFFFFFFu);
    EXPECT_EQ(state(2), 3);
    // A reserved voice is never returned.
    sas().end_flags = 1u << 3;
    ASSERT_EQ(checked_call(0x000D3730, {3, 0}), 0u);
    // The only ended voice is reserved, and stealing fails too: voices 0 and 1 have priority 5,
    // and voice 2 has had 0xFFFFFFFF since its reset.
    EXPECT_EQ(checked_call(0x000D2EDC, {0}), 0x80450010u);
}

// Random sequences of every voice routine against a model of the lists.
TEST_F(Pool, RandomSequencesKeepTheListsConsistent) {
    // Only the first count entries of the arrays are filled and read. Each voice is in exactly one
    // list, the one its state names, and the lists keep the guest's order because allocation
    // depends on it.
    struct Model {
        std::vector<uint32_t> lists[4]; // reserved, keyed, free, held
        int32_t st[32];
        uint32_t hold[32], priority[32], height[32];
        uint32_t touched = 0;
    };
    // Maps a state to its list and kState maps back, so both must follow the order reserved,
    // keyed, free, held.
    auto index_of = [](int32_t st) { return st == 0 ? 0 : st == 3 ? 1 : st == 5 ? 2 : 3; };
    const int32_t kState[4] = {0, 3, 5, 7};
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        ASSERT_NO_FATAL_FAILURE(setup());
        std::mt19937 rng(seed);
        const uint32_t count = 1 + rng() % 32;
        ASSERT_NO_FATAL_FAILURE(pool_up(count));
        Model m;
        for (uint32_t v = 0; v < count; ++v) {
            m.lists[2].push_back(v);
            m.st[v] = 5;
            m.hold[v] = 0;
            m.priority[v] = 0xFFFFFFFF;
            m.height[v] = 0;
        }
        // The source list is picked from the old state, so the state may change only after the
        // erase. The find relies on the voice being in that list. Moving a keyed voice to the
        // keyed list works too and puts it at the end.
        auto move = [&](uint32_t v, int to) {
            auto& from = m.lists[index_of(m.st[v])];
            from.erase(std::find(from.begin(), from.end(), v));
            m.lists[to].push_back(v);
            m.st[v] = kState[to];
        };
        for (int op = 0; op < 400; ++op) {
            const uint32_t v = rng() % (count + 1); // now and then one past the count
            const uint32_t paused = rng() % 8 == 0;
            // Kinds 7 and 8 both fall to the default, so allocation comes up twice as often as
            // each other operation.
            const uint32_t kind = rng() % 9;
            uint32_t want = 0;
            const bool bad = v >= count;
            const int32_t st = bad ? -1 : m.st[v];
            uint32_t got = 0;
            switch (kind) {
            case 0: { // start
                // Priorities 0 to 3 lie within the 0 to 4 that allocation asks with, so a started
                // voice is eligible in some draws and not in others.
                const uint32_t hold = rng() % 3 == 0, prio = rng() % 4;
                plant_block(hold, prio);
                kit::plant8(kBlock + 0x4D, {255});
                got = checked_call(0x000D3030, {v, paused, kBlock});
                want = bad ? 0x80450011u : st == 0 ? 0x80450012u : paused ? 0x80450013u : 0;
                if (want == 0) {
                    move(v, 1);
                    m.hold[v] = hold;
                    m.priority[v] = prio;
                    m.touched |= 1u << v;
                }
                break;
            }
            case 1: // release
                got = checked_call(0x000D32BC, {v, paused});
                // The paused flag only blocks a keyed voice. Releasing a free or held one succeeds
                // without a move but still marks it touched.
                want = bad ? 0x80450011u : st == 0 ? 0x80450012u : st == 3 && paused ? 0x80450013u : 0;
                if (want == 0) {
                    if (st == 3) move(v, m.hold[v] ? 3 : 2);
                    m.touched |= 1u << v;
                }
                break;
            case 2: // stop
                got = checked_call(0x000D3414, {v, paused});
                want = bad ? 0x80450011u : st == 0 ? 0x80450012u : paused ? 0x80450013u : 0;
                // Stopping a free voice succeeds and changes nothing the model tracks, not even
                // the touched mask.
                if (want == 0 && (st == 3 || st == 7)) {
                    move(v, 2);
                    m.hold[v] = 0;
                    m.touched |= 1u << v;
                }
                break;
            case 3: { // hold
                const uint32_t on = rng() % 5 == 0 ? 2 : rng() % 2;
                got = checked_call(0x000D35E0, {v, paused, on});
                want = bad ? 0x80450011u : on >= 2 ? 0x8045000Au : st == 0 ? 0x80450012u
                                                     : paused ? 0x80450013u : 0;
                if (want == 0) {
                    // Switching the hold on matters for a keyed voice only. Switching it off
                    // completes the deferred release of a held voice or clears the flag of a keyed
                    // one. Each accepted call marks the voice touched, even when nothing else
                    // changes.
                    if (on == 1 && st == 3) m.hold[v] = 1;
                    if (on == 0 && st == 7) {
                        move(v, 2);
                        m.hold[v] = 0;
                    }
                    if (on == 0 && st == 3) m.hold[v] = 0;
                    m.touched |= 1u << v;
                }
                break;
            }
            case 4: { // reserve: take or give back
                const uint32_t give = rng() % 2;
                got = checked_call(0x000D3730, {v, give});
                want = bad ? 0x80450011u : give ? (st != 0 ? 0x8045000Eu : 0) : (st == 0 ? 0x8045000Eu : 0);
                // Neither direction alters the hold flag or the touched mask, so a voice taken
                // with its hold set must still have it once it is given back.
                if (want == 0) move(v, give ? 2 : 0);
                break;
            }
            case 5: // pause
                got = checked_call(0x000D356C, {v, paused});
                want = bad ? 0x80450011u : st == 0 ? 0x80450012u : 0;
                break;
            case 6: { // mix with new heights and end flags
                // Four possible heights for up to 32 voices make ties frequent, which exercises
                // the rule that the voice nearer the head wins.
                for (uint32_t i = 0; i < 32; ++i) sas().heights[i] = rng() % 4;
                got = checked_call(0x000D2D24, {kBuffer});
                want = 0;
                for (uint32_t i = 0; i < count; ++i) m.height[i] = sas().heights[i];
                m.touched = 0;
                sas().end_flags = rng();
                break;
            }
            default: { // allocate
                const uint32_t prio = rng() % 5;
                got = checked_call(0x000D2EDC, {prio});
                want = 0x80450010u;
                // A voice qualifies only if its end flag is set and it has not been touched since
                // the last mix; a flag from before the touch would describe the earlier note.
                const uint32_t cand = sas().end_flags & ~m.touched;
                bool found = false;
                for (uint32_t i = 0; i < count && !found; ++i)
                    if (m.st[i] != 0 && (cand >> i & 1)) {
                        want = i;
                        m.priority[i] = 0xFFFFFFFF;
                        found = true;
                    }
                // Free, held, keyed: the first list with an eligible voice decides.
                for (int l : {2, 3, 1}) {
                    if (found) break;
                    // Two passes, minimum first and then the first voice that has it. Testing for
                    // equality lets a height of 0xFFFFFFFF still be chosen, and the eligibility
                    // test in both passes leaves best unset when no voice qualifies. Unlike the
                    // scan, a steal changes nothing in the model, not even the priority; the voice
                    // moves when it is started.
                    uint32_t best = 0xFFFFFFFF, min = 0xFFFFFFFF;
                    for (uint32_t i : m.lists[l])
                        if (prio >= m.priority[i] && m.height[i] < min) min = m.height[i];
                    for (uint32_t i : m.lists[l])
                        if (prio >= m.priority[i] && m.height[i] == min) {
                            best = i;
                            break;
                        }
                    if (best != 0xFFFFFFFF) {
                        want = best;
                        found = true;
                    }
                }
                break;
            }
            }
            ASSERT_EQ(got, want) << "seed " << seed << " op " << op << " kind " << kind << " v " << v;
            ASSERT_EQ(reserved(), m.lists[0]) << "seed " << seed << " op " << op;
            ASSERT_EQ(keyed(), m.lists[1]) << "seed " << seed << " op " << op;
            ASSERT_EQ(free_list(), m.lists[2]) << "seed " << seed << " op " << op;
            ASSERT_EQ(held(), m.lists[3]) << "seed " << seed << " op " << op;
            ASSERT_EQ(psp_read32(POOL_TOUCHED), m.touched) << "seed " << seed << " op " << op;
            // Whatever path the routine took, it must have given the mutex back.
            ASSERT_EQ(mutex_depth(), 0);
            // Priorities and heights are not compared here; a difference in them shows up when a
            // later allocation picks another voice. The hold flag of a reserved voice is left out
            // until the voice is given back.
            for (uint32_t i = 0; i < count; ++i) {
                ASSERT_EQ(state(i), m.st[i]) << i;
                if (m.st[i] != 0) {
                    ASSERT_EQ(psp_read32(voice_at(i) + VR_HOLD), m.hold[i]) << i;
                }
            }
        }
        // Lists that stay in step with the state bytes never trigger the guards for a missing
        // record or a full list.
        EXPECT_EQ(seq_refusals(SEQ_REFUSE_NO_RECORD), 0u);
        EXPECT_EQ(seq_refusals(SEQ_REFUSE_LIST_FULL), 0u);
    }
}
