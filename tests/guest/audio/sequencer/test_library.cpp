// The library front: start-up and its failures, every entry's answer while
// the library is down, the locked entries around one voice-layer routine,
// the voice-mask walks, the voice volume and level stores, and the
// pitch-bend offset.
#include "lib_kit.h"
#include "guest/audio/sound/exports.h"

using namespace lib_kit;

namespace {

// Calls guest routines by address through checked_call and compares their answers, guest memory
// and the log of faked calls. The fixture starts a test on fresh memory with the library's table
// registered, and several row loops repeat that set-up so that no row sees what the one before
// left. Where a running library is needed, library_up starts it and clears the log; fakes for
// voice-layer routines go in after that and stand in for the real ones. The table tests at the end
// enter routines part-way, on frames built by hand or in expectation of an abort.
class SequencerLibrary : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(lib_kit::setup()); }
};

// Planted in words a failing start-up should leave alone; it differs from the 0 and 0xFFFFFFFF
// that start-up stores as its state.
constexpr uint32_t kMarker = 0x5A5A5A5A;

} // namespace

// The rows fail one step later each time, which pins the order of the start-up: create the lock,
// start SAS, store the grain and empty the sequence slots, then check the voice count and fill the
// tables. A refused lock leaves the state word alone, while a later failure deletes the lock and
// leaves 0xFFFFFFFF there.
TEST_F(SequencerLibrary, StartUpAndItsFailures) {
    struct Row {
        const char* name;
        uint32_t create, sas, count, want, state;
        // grain_kept means the grain was stored and the sequence slots zeroed, which the rows with
        // 0 and 33 voices still reach. tables_set covers the bank table, the voice levels and both
        // voice counts, which need a start-up that succeeds.
        bool deleted, grain_kept, tables_set;
    } rows[] = {
        {"started", 0, 0, 8, 0, 0, false, true, true},
        {"32 voices", 0, 0, 32, 0, 0, false, true, true},
        {"lock refused", 0x80020190, 0, 8, 0x80020190, kMarker, false, false, false},
        {"SAS already up", 0, 0x80420101, 8, 0x80420101, 0xFFFFFFFF, true, false, false},
        {"no voices", 0, 0, 0, 0x8045000Au, 0xFFFFFFFF, true, true, false},
        {"33 voices", 0, 0, 33, 0x8045000Au, 0xFFFFFFFF, true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(lib_kit::setup());
        nid(kNidCreate, row.create);
        at(audio_sound::SAS_INIT, row.sas);
        kit::plant32(SEQ_LIBRARY_STATE, {kMarker});
        kit::fill(SEQ_BANK_TABLE, 4 * 128, 0xAB);
        // Zero here, unlike the 0xAB above, because a successful start-up writes 127 to the levels
        // and 0 to the bank table; both fills differ from the result they must be told from.
        kit::fill(SEQ_VOICE_LEVELS, 32, 0);
        // One fill covers the grain word and the 128 sequence slots that follow it.
        kit::fill(SEQ_GRAIN, 4 + 4 * 128, 0xCD);
        kit::plant32(SEQ_VOICE_COUNT, {kMarker});
        EXPECT_EQ(checked_call(0x000CE820, {row.count, 256}), row.want);
        EXPECT_EQ(psp_read32(SEQ_LIBRARY_STATE), row.state);
        const auto creates = calls_to(kNidCreate);
        ASSERT_GE(creates.size(), 1u);
        EXPECT_EQ(creates[0].args[0], SEQ_LIBRARY_MUTEX);
        EXPECT_EQ(creates[0].args[1], SEQ_LIBRARY_MUTEX_NAME);
        EXPECT_EQ((std::vector<uint32_t>{creates[0].args[2], creates[0].args[3], creates[0].args[4]}),
                  (std::vector<uint32_t>{0, 0, 0}));
        // A refused lock ends the start-up before SAS is asked.
        EXPECT_EQ(calls_to(audio_sound::SAS_INIT).size(), row.create == 0 ? 1u : 0u);
        if (row.create == 0) {
            EXPECT_EQ(calls_to(audio_sound::SAS_INIT)[0].args[0], 256u);
        }
        EXPECT_EQ(lock_calls(kNidDelete), row.deleted ? 1u : 0u);
        // 256 is the second argument of the start-up call; the other value is the fill pattern
        // read as a word.
        EXPECT_EQ(psp_read32(SEQ_GRAIN), row.grain_kept ? 256u : 0xCDCDCDCDu);
        EXPECT_EQ(kit::bytes(SEQ_SEQUENCE_TABLE, 4 * 128),
                  std::vector<uint8_t>(4 * 128, row.grain_kept ? 0 : 0xCD));
        EXPECT_EQ(kit::bytes(SEQ_BANK_TABLE, 4 * 128), std::vector<uint8_t>(4 * 128, row.tables_set ? 0 : 0xAB));
        EXPECT_EQ(kit::bytes(SEQ_VOICE_LEVELS, 32), std::vector<uint8_t>(32, row.tables_set ? 127 : 0));
        EXPECT_EQ(psp_read32(SEQ_VOICE_COUNT), row.tables_set ? row.count : kMarker);
        if (row.tables_set) {
            EXPECT_EQ(psp_read32(POOL_COUNT), row.count);
        }
    }
}

// A second start-up finds SAS started by the first and leaves the library
// down; so does one after the sound system started SAS.
TEST_F(SequencerLibrary, StartUpTwiceLeavesTheLibraryDown) {
    // library_up clears the log when it is done, so the one create and one delete counted below
    // belong to the second start-up alone.
    ASSERT_NO_FATAL_FAILURE(library_up());
    EXPECT_EQ(psp_read32(SEQ_LIBRARY_STATE), 0u);
    at(audio_sound::SAS_INIT, 0x80420101);
    EXPECT_EQ(checked_call(0x000CE820, {8, 256}), 0x80420101u);
    // The state was 0 a moment ago, so the failed second call also takes down the library that was
    // running.
    EXPECT_EQ(psp_read32(SEQ_LIBRARY_STATE), 0xFFFFFFFFu);
    EXPECT_EQ(lock_calls(kNidCreate), 1u);
    EXPECT_EQ(lock_calls(kNidDelete), 1u);
    // Voice 0 and level 1 are within range, so this error comes from the state word and not from
    // the arguments.
    EXPECT_EQ(checked_call(0x000CFC5C, {0, 1}), 0x80450001u);
}

TEST_F(SequencerLibrary, SequenceLayerStartUp) {
    kit::fill(SEQ_GRAIN, 4 + 4 * 128, 0xCD);
    // A grain of 0 is refused before anything is written, which the unbroken 0xCD pattern shows.
    EXPECT_EQ(checked_call(0x000D1CA0, {0}), 0xFFFFFFFFu);
    EXPECT_EQ(kit::bytes(SEQ_GRAIN, 4 + 4 * 128), std::vector<uint8_t>(4 + 4 * 128, 0xCD));
    EXPECT_EQ(checked_call(0x000D1CA0, {1024}), 0u);
    EXPECT_EQ(psp_read32(SEQ_GRAIN), 1024u);
    EXPECT_EQ(kit::bytes(SEQ_SEQUENCE_TABLE, 4 * 128), std::vector<uint8_t>(4 * 128, 0));
    // The second half alone empties the slots.
    kit::plant32(SEQ_SEQUENCE_TABLE + 4 * 127, {0x1234});
    // Slot 127 is the last of the table, so clearing it shows that the loop runs to the end.
    EXPECT_EQ(checked_call(0x000D1CBC), 0u);
    EXPECT_EQ(psp_read32(SEQ_SEQUENCE_TABLE + 4 * 127), 0u);
}

// Before the start-up every entry refuses without a lock, a voice-layer
// call or a write: the library's entries by its state word, the sequence
// layer's by its grain word (0), the slot operations by their empty slots.
TEST_F(SequencerLibrary, EveryEntryWhileTheLibraryIsDown) {
    // The wanted value depends on the kind of entry. Those that return a voice mask, such as note
    // off at 0x000CEC58, answer 0, the same as when no voice matched, while the setters answer
    // 0x80450001 and the slot operations 0x80450007.
    struct Row {
        uint32_t entry;
        std::vector<uint32_t> args;
        uint32_t want;
    } rows[] = {
        {0x000CF7C4, {0, 0}, 0},                       {0x000CFBCC, {0, 0}, 0x80450001u},
        {0x000CFC5C, {0, 0}, 0x80450001u},       {0x000CFCEC, {0, 0}, 0x80450001u},
        {0x000CFD7C, {0, 0}, 0x80450001u},       {0x000CFE0C, {0, 0}, 0x80450001u},
        {0x000D0410, {0}, 0x80450001u},          {0x000CEC58, {0, 60, 0}, 0},
        {0x000CED84, {0, 1, 0}, 0},                    {0x000CEEB0, {0}, 0},
        {0x000CEAAC, {kBankNo, 0, 1, 50, 0, 0x00710000, 0}, 0},
        {0x000D0490, {kBankNo, 10, 0, 50, 0, 0, 0, 0x00710000}, 0x80450001u},
        {0x000D05B4, {kBankNo, 0, 10, 0, 50, 0, 0, 0}, 0x80450011u},
        {0x000D1078, {0x00300000, 0x00200000}, 0x80450001u},
        {0x000D1144, {0}, 0x80450001u},          {0x000D100C, {0, 0, 0x00720000}, 0x80450001u},
        {0x000D131C, {0, 127, 64, 127, 64, 1}, 0x80450001u},
        {0x000D1440, {0}, 0x80450007u},         {0x000D1508, {0}, 0x80450007u},
        {0x000D1560, {0}, 0x80450007u},         {0x000D1CDC, {0, 1}, 0x80450007u},
        {0x000D1D04, {0, 5}, 0x80450007u},      {0x000D1C28, {0, 1}, 0x80450007u},
        {0x000D1EBC, {0}, 0x80450007u},         {0x000D1D44, {0}, 0x80450007u},
        {0x000D1D90, {0}, 0x80450007u},         {0x000D1E08, {0}, 0x80450007u},
        {0x000D1DCC, {0}, 0x80450007u},         {0x000D1E44, {0}, 0x80450007u},
        {0x000D1E80, {0}, 0x80450007u},         {0x000D1658, {0, 1}, 0x80450007u},
        {0x000D17FC, {0, 1}, 0x80450007u},      {0x000D19A0, {0, 1}, 0x80450007u},
        {0x000D1AE4, {0, 1}, 0x80450007u},      {0x000D1198, {}, 0},
    };
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(lib_kit::setup());
        fake_pool();
        // With a bank and voice-layer fakes in place, a refusal cannot be put down to a missing
        // bank, and a voice-layer call that slipped through would be logged.
        plant_bank();
        // This must be planted: 0 is the state of a started library, so zeroed memory would not
        // read as down.
        kit::plant32(SEQ_LIBRARY_STATE, {0xFFFFFFFF});
        kit::plant32(kit::kStackTop - 0x100, {0x00710000}); // a stack argument for the given-voice start
        // Patterns at the addresses that some rows pass as pointers, compared after the call to
        // catch a write.
        kit::fill(0x00720000, 4, 0x77);
        kit::fill(0x00300000, SEQUENCE_RECORD_SIZE, 0x66);
        // sp points at the word planted above, because the eight argument registers are full and a
        // ninth argument is read from the stack.
        psp_cpu.gpr[PSP_SP] = kit::kStackTop - 0x100;
        // checked_call takes a braced list whose length is fixed in the source, so shorter rows
        // are padded with zeros to eight arguments.
        uint32_t a[8] = {};
        for (size_t i = 0; i < row.args.size(); ++i) a[i] = row.args[i];
        EXPECT_EQ(checked_call(row.entry, {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]}), row.want)
            << std::hex << row.entry;
        EXPECT_TRUE(log().empty()) << std::hex << row.entry << " made " << log().size() << " calls";
        EXPECT_EQ(kit::bytes(0x00720000, 4), std::vector<uint8_t>(4, 0x77));
        EXPECT_EQ(kit::bytes(0x00300000, SEQUENCE_RECORD_SIZE), std::vector<uint8_t>(SEQUENCE_RECORD_SIZE, 0x66));
    }
}

// Each locked entry calls its routine with a0/a1 unchanged between one
// lock and one unlock of the library lock and answers the routine's v0.
TEST_F(SequencerLibrary, LockedEntriesWrapTheirRoutine) {
    // The answers mix zero, small values and error codes, so an entry that replaced its routine's
    // result would fail in some row.
    struct Row {
        uint32_t entry, routine, a0, a1, answer;
    } rows[] = {
        {0x000CF7C4, POOL_CHANNEL_MASK, 15, 0xFF000305, 0x00000105},
        {0x000CFBCC, POOL_SET_PITCH_OFFSET, 3, 0xFFFFF000, 0},
        {0x000CFC5C, POOL_SET_DRY_LEVEL, 7, 127, 0x8045000Au},
        {0x000CFCEC, POOL_SET_DRY_PAN, 8, 64, 0x80450011u},
        {0x000CFD7C, POOL_SET_FX_LEVEL, 1, 0, 0},
        {0x000CFE0C, POOL_SET_FX_PAN, 2, 100, 0x80450001},
        {0x000D0410, POOL_STATUS, 4, 0x99, 7},
    };
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(lib_kit::setup());
        ASSERT_NO_FATAL_FAILURE(library_up());
        // Set after library_up so that the start-up runs against the real voice layer and only the
        // call under test meets the fake.
        at(row.routine, row.answer);
        log().clear();
        EXPECT_EQ(checked_call(row.entry, {row.a0, row.a1}), row.answer) << std::hex << row.entry;
        // The whole log is compared, so an extra call or a second lock would fail as well.
        EXPECT_EQ(order(), (std::vector<uint32_t>{kNidLock, row.routine, kNidUnlock})) << std::hex << row.entry;
        const auto call = calls_to(row.routine);
        ASSERT_EQ(call.size(), 1u);
        EXPECT_EQ(call[0].args[0], row.a0);
        EXPECT_EQ(call[0].args[1], row.a1);
        EXPECT_EQ(calls_to(kNidLock)[0].args[0], SEQ_LIBRARY_MUTEX);
        EXPECT_EQ(calls_to(kNidLock)[0].args[1], 1u);
        EXPECT_EQ(calls_to(kNidUnlock)[0].args[1], 1u);
    }
    // The channel query's own check: channel 16 answers 0 without the lock.
    at(POOL_CHANNEL_MASK, 0xFFFF);
    log().clear();
    EXPECT_EQ(checked_call(0x000CF7C4, {16, 0}), 0u);
    EXPECT_TRUE(log().empty());
}

// The real voice layer behind the setters: a value of 127 is stored, 128
// refused and the byte kept, a voice at the count refused.
TEST_F(SequencerLibrary, SettersReachTheVoiceRecord) {
    ASSERT_NO_FATAL_FAILURE(library_up(8));
    EXPECT_EQ(checked_call(0x000CFC5C, {2, 127}), 0u);
    EXPECT_EQ(psp_read8(voice_at(2) + VR_DRY_LEVEL), 127u);
    EXPECT_EQ(checked_call(0x000CFC5C, {2, 128}), 0x8045000Au);
    EXPECT_EQ(psp_read8(voice_at(2) + VR_DRY_LEVEL), 127u);
    // Eight voices are numbered 0 to 7, so 8 is the first one refused.
    EXPECT_EQ(checked_call(0x000CFE0C, {8, 1}), 0x80450011u);
    // The offset is signed: 0xFFFFFF00 is -256 and must be stored whole.
    EXPECT_EQ(checked_call(0x000CFBCC, {7, 0xFFFFFF00}), 0u);
    EXPECT_EQ(psp_read32(voice_at(7) + VR_PITCH_OFFSET), 0xFFFFFF00u);
    // Two of the calls above were refused, so a depth of 0 also shows that refusals release the
    // lock.
    EXPECT_EQ(mutex_depth(), 0);
}

// The voice volume and level stores cover 32 voices; a store for voice 32
// is refused and counted, voice 31 reaches the last record.
TEST_F(SequencerLibrary, VolumeAndLevelStoresStayInTheirTables) {
    // Both fills run one entry past the 32 voices, and that extra entry must still hold 0xAB at
    // the end.
    kit::fill(SEQ_VOICE_VOLUMES, 16 * 33, 0xAB);
    kit::fill(SEQ_VOICE_LEVELS, 33, 0xAB);
    // Refusals are compared with this starting count, so earlier ones do not matter.
    const uint32_t before = seq_refusals(SEQ_REFUSE_VOICE_INDEX);
    // The store returns nothing of its own, so the value left in v0 must come through unchanged.
    psp_cpu.gpr[PSP_V0] = 0x4242;
    EXPECT_EQ(checked_call(0x000CF37C, {31, 1, 2, 3, 4}), 0x4242u);
    // Voice 31's record is the 16 bytes just below 0xFC048, so its first word lies at -16 and its
    // last at -4.
    EXPECT_EQ(psp_read32(0xFC048 - 16), 1u);
    EXPECT_EQ(psp_read32(0xFC048 - 4), 4u);
    EXPECT_EQ(seq_refusals(SEQ_REFUSE_VOICE_INDEX), before);
    checked_call(0x000CF37C, {32, 1, 2, 3, 4});
    EXPECT_EQ(seq_refusals(SEQ_REFUSE_VOICE_INDEX), before + 1);
    checked_call(0x000D1C8C, {31, 100});
    EXPECT_EQ(psp_read8(SEQ_VOICE_LEVELS + 31), 100u);
    checked_call(0x000D1C8C, {32, 100});
    EXPECT_EQ(psp_read8(SEQ_VOICE_LEVELS + 32), 0xABu);
    // The volume store and the level store count their refusals in the same counter, so the second
    // one brings it to two.
    EXPECT_EQ(seq_refusals(SEQ_REFUSE_VOICE_INDEX), before + 2);
    EXPECT_EQ(kit::bytes(SEQ_VOICE_VOLUMES + 16 * 32, 16), std::vector<uint8_t>(16, 0xAB));
}

// Note off, hold and owner release: selection and paused masks in their
// order, the per-voice routine for each selected voice with its paused
// bit, the result only where it answered 0, and the walk's early end.
TEST_F(SequencerLibrary, VoiceMaskWalks) {
    // select is the routine that answers the mask of matching voices and each is the one run per
    // voice. With 0b0110 selected and 0b0100 paused, voice 1 is called with paused bit 0 and voice
    // 2 with 1; if voice 2 is refused, the result is 0b0010.
    struct Row {
        const char* name;
        uint32_t entry;
        std::vector<uint32_t> args;
        uint32_t select, each, selected, paused, count;
        std::map<uint32_t, uint32_t> refuse;
        // Note off and owner release read the pause flags before selecting voices; hold selects
        // first.
        bool pause_first;
        std::vector<std::array<uint32_t, 3>> calls; // voice, paused bit, third
        uint32_t want;
    };
    const Row rows[] = {
        {"note off", 0x000CEC58, {2, 60, 0xFF000102}, POOL_NOTE_MASK, POOL_KEY_OFF, 0b1011, 0b0010, 8,
         {}, true, {{0, 0, 0}, {1, 1, 0}, {3, 0, 0}}, 0b1011},
        {"note off, a paused voice refused", 0x000CEC58, {15, 127, 7}, POOL_NOTE_MASK, POOL_KEY_OFF, 0b0110,
         0b0100, 8, {{2, 0x80450013u}}, true, {{1, 0, 0}, {2, 1, 0}}, 0b0010},
        {"hold on", 0x000CED84, {3, 1, 0xFF000103}, POOL_HELD_MASK, POOL_HOLD, 0b10001, 0, 8, {}, false,
         {{0, 0, 1}, {4, 0, 1}}, 0b10001},
        {"hold off", 0x000CED84, {3, 0, 9}, POOL_HELD_MASK, POOL_HOLD, 0b1, 0b1, 8, {{0, 0x80450013u}}, false,
         {{0, 1, 0}}, 0},
        {"owner release", 0x000CEEB0, {0xFF000105}, POOL_OWNER_MASK, POOL_KEY_OFF, 0x80, 0x40, 8,
         {}, true, {{7, 0, 0}}, 0x80},
        {"only voice 0", 0x000CEEB0, {1}, POOL_OWNER_MASK, POOL_KEY_OFF, 1, 0, 32, {}, true, {{0, 0, 0}}, 1},
        {"bits past the count", 0x000CEEB0, {1}, POOL_OWNER_MASK, POOL_KEY_OFF, 0x30, 0, 4, {}, true, {}, 0},
        {"no voices", 0x000CEEB0, {1}, POOL_OWNER_MASK, POOL_KEY_OFF, 1, 0, 0, {}, true, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(lib_kit::setup());
        ASSERT_NO_FATAL_FAILURE(library_up(8));
        fake_pool();
        std::vector<uint8_t> key;
        at(POOL_NOTE_MASK, 0, [&] {
            // The selection routine gets a pointer to the channel and key bytes, so they are
            // copied while the call is still running.
            key = kit::bytes(psp_cpu.gpr[PSP_A0], 2);
            psp_cpu.gpr[PSP_V0] = pool().note_mask;
        });
        // The three masks share one value; the order check below tells which of them the entry
        // asked for.
        pool().note_mask = pool().held_mask = pool().owner_mask = row.selected;
        pool().refuse = row.refuse;
        sas().pause_flags = row.paused;
        // Planted directly, because the start-up refuses a count of 0. With 4 voices the mask 0x30
        // names voices 4 and 5, so nothing is called and the result is 0.
        kit::plant32(SEQ_VOICE_COUNT, {row.count});
        log().clear();
        uint32_t a[3] = {};
        for (size_t i = 0; i < row.args.size(); ++i) a[i] = row.args[i];
        EXPECT_EQ(checked_call(row.entry, {a[0], a[1], a[2]}), row.want);
        const std::vector<uint32_t> head = {kNidLock, row.pause_first ? audio_sound::SAS_GET_PAUSE_FLAGS : row.select,
                                            row.pause_first ? row.select : audio_sound::SAS_GET_PAUSE_FLAGS};
        const auto seen = order();
        // Lock, two queries and unlock are the least a walk makes, even with no voice selected;
        // this also guards the slice of three below.
        ASSERT_GE(seen.size(), 4u);
        EXPECT_EQ(std::vector<uint32_t>(seen.begin(), seen.begin() + 3), head);
        EXPECT_EQ(seen.back(), kNidUnlock);
        std::vector<std::array<uint32_t, 3>> calls;
        for (const Rec& c : calls_to(row.each)) calls.push_back({c.args[0], c.args[1], c.args[2]});
        // Key off is checked on voice and paused bit alone, so whatever a2 held is cleared to
        // match the 0 in the rows. For hold the third value is the on or off switch.
        if (row.each == POOL_KEY_OFF)
            for (auto& c : calls) c[2] = 0;
        EXPECT_EQ(calls, row.calls);
        const auto sel = calls_to(row.select);
        if (row.entry == 0x000CEC58) {
            EXPECT_EQ(key, (std::vector<uint8_t>{(uint8_t)a[0], (uint8_t)a[1]}));
            // The entry's third argument moves up to a1, since the channel and key travel together
            // behind the pointer in a0.
            EXPECT_EQ(sel[0].args[1], a[2]);
        } else if (row.entry == 0x000CED84) {
            EXPECT_EQ(sel[0].args[0], a[0]);
            EXPECT_EQ(sel[0].args[1], a[2]);
        } else {
            EXPECT_EQ(sel[0].args[0], a[0]);
        }
    }
}

TEST_F(SequencerLibrary, VoiceMaskWalksRefuseBadArgumentsWithoutTheLock) {
    ASSERT_NO_FATAL_FAILURE(library_up(8));
    fake_pool();
    // Voice 0 would match in either walk, so an entry that skipped its range check would answer 1
    // and leave calls in the log.
    pool().note_mask = pool().held_mask = 1;
    struct Row {
        // The rows sit just past the limits: channels end at 15, keys at 127, and the hold switch
        // takes 0 or 1.
        uint32_t entry, a0, a1;
    } rows[] = {{0x000CEC58, 16, 60}, {0x000CEC58, 0, 128}, {0x000CED84, 16, 0}, {0x000CED84, 0, 2}};
    for (const Row& row : rows) {
        log().clear();
        EXPECT_EQ(checked_call(row.entry, {row.a0, row.a1, 0}), 0u);
        EXPECT_TRUE(log().empty()) << std::hex << row.entry << " " << row.a0 << " " << row.a1;
    }
}

// The bend offset against the test pitch tables: up and down ranges and
// directions, fine tunes, a slower wave and bends past the top.
TEST_F(SequencerLibrary, BendOffsetRows) {
    struct Row {
        uint32_t up, down, note;
        int32_t tune2;
        uint32_t root;
        int32_t tune1;
        uint32_t rate, bend, want;
    } rows[] = {
        {2, 2, 60, 0, 60, 0, 44100, 0x2000, 0},          {2, 2, 60, 0, 60, 0, 44100, 0x3FFF, 0x200},
        {2, 2, 60, 0, 60, 0, 44100, 0, 0xFFFFFD00},      {1, 1, 60, 0, 60, 0, 44100, 0x2001, 0},
        {0, 2, 60, 0, 60, 0, 44100, 0x3000, 0},          {0, 2, 60, 0, 60, 0, 44100, 0x1000, 0xFFFFFD80},
        {2, 0, 60, 0, 60, 0, 44100, 0x1000, 0},          {2, 2, 60, 0, 60, 0, 22050, 0x3FFF, 0x100},
        {2, 2, 60, 50, 60, 0, 44100, 0x3FFF, 0x23F},     {2, 2, 60, -50, 60, 0, 44100, 0, 0xFFFFFEDF},
        {2, 2, 72, 0, 60, 25, 32000, 0x2800, 0x2E7},     {12, 12, 60, 0, 60, 0, 44100, 0x3FFF, 0x1000},
        {2, 2, 60, 0, 60, 0, 44100, 0x5FFF, 0x400},
    };
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(lib_kit::setup());
        // The tuning routine hands back seven values through pointers in a1 to a3 and t0 to t3;
        // the fake writes the row's values there, so no voice has to be playing.
        at(POOL_TUNING, 0, [row] {
            const uint32_t* r = psp_cpu.gpr;
            psp_write32(r[PSP_A1], row.up);
            psp_write32(r[PSP_A2], row.down);
            psp_write32(r[PSP_A3], row.note);
            psp_write32(r[PSP_T0], (uint32_t)row.tune2);
            psp_write32(r[PSP_T1], row.root);
            psp_write32(r[PSP_T2], (uint32_t)row.tune1);
            psp_write32(r[PSP_T3], row.rate);
        });
        EXPECT_EQ(checked_call(0x000CE578, {5, row.bend}), row.want) << std::hex << row.bend << " " << row.up;
        // The log is empty after the set-up, so these three calls are everything the entry made.
        EXPECT_EQ(order(), (std::vector<uint32_t>{kNidLock, POOL_TUNING, kNidUnlock}));
        EXPECT_EQ(calls_to(POOL_TUNING)[0].args[0], 5u);
    }
}

// The front's exits resume from the frames its routines lay out and the
// register they name; the return points whose state nothing records end
// the run with the dispatcher's report.
TEST(SequencerLibraryTable, ExitsResumeFromTheirFrame) {
    // Each row describes the frame its exit expects: size in bytes, how many s registers are saved
    // and from which offset, whether fp follows them, and which register holds the answer at that
    // point.
    struct Row {
        uint32_t entry, size;
        int saved;
        uint32_t save_at;
        bool fp;
        int result;
        uint32_t want;
    } rows[] = {
        {0x000CE8E4, 32, 4, 0, false, PSP_A0, 0x11234},   {0x000CE5EC, 64, 4, 32, false, PSP_S0, 0x11234},
        {0x000CE5F8, 64, 4, 32, false, PSP_S0, 0x11234},  {0x000CF818, 16, 1, 0, false, PSP_S0, 0x11234},
        {0x000D04C4, 0x90, 4, 0x70, false, PSP_V1, 0x11234}, {0x000D0628, 0x90, 4, 0x70, false, PSP_V1, 0x11234},
        {0x000D08A8, 48, 8, 0, false, PSP_T4, 0x11234},   {0x000D0A00, 32, 2, 16, false, PSP_A0, 0x11234},
        {0x000D0B1C, 0, 0, 0, false, PSP_V0, 0x1234},     {0x000D0FA4, 0, 0, 0, false, PSP_V1, 0x11234},
        {0x000D0F14, 0, 0, 0, false, PSP_V1, 0x11234},    {0x000D0E84, 0, 0, 0, false, PSP_V1, 0x11234},
        {0x000D0CC8, 16, 0, 0, false, PSP_V1, 0x11234},   {0x000D0FF8, 16, 0, 0, false, PSP_V1, 0x11234},
        {0x000D0DE0, 16, 0, 0, false, PSP_V1, 0x11234},   {0x000D0D54, 16, 0, 0, false, PSP_V1, 0x11234},
        {0x000D10F0, 16, 3, 0, false, PSP_A2, 0x11234},   {0x000D1190, 0, 0, 0, false, PSP_A1, 0x11234},
        {0x000D1068, 0, 0, 0, false, PSP_A3, 0x11234},    {0x000D1070, 0, 0, 0, false, PSP_A3, 0x11234},
        {0x000D1234, 48, 8, 0, true, PSP_V0, 0},          {0x000D1438, 0, 0, 0, false, PSP_T2, 0x11234},
        {0x000D14EC, 16, 2, 0, false, PSP_A1, 0x11234},   {0x000D163C, 16, 2, 0, false, PSP_A2, 0x11234},
        {0x000D1558, 0, 0, 0, false, PSP_V0, 0x11234},    {0x000D1D3C, 0, 0, 0, false, PSP_V0, 0x11234},
        {0x000D1EB4, 0, 0, 0, false, PSP_V0, 0x11234},    {0x000D1748, 32, 5, 0, false, PSP_V1, 0x11234},
        {0x000D18EC, 32, 5, 0, false, PSP_V1, 0x11234},   {0x000D1A84, 32, 5, 0, false, PSP_V1, 0x11234},
        {0x000D1BC8, 32, 5, 0, false, PSP_V1, 0x11234},
    };
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(lib_kit::setup());
        // The exit must give back size bytes, so sp has to end at top again.
        const uint32_t top = psp_cpu.gpr[PSP_SP], sp = top - row.size;
        for (int i = 0; i < row.saved; ++i)
            kit::plant32(sp + row.save_at + 4 * (uint32_t)i, {0x5A000010u + (uint32_t)i});
        // fp is saved right after the last s register: with eight saved from offset 0 it lies at
        // 32.
        if (row.fp) kit::plant32(sp + row.save_at + 4 * (uint32_t)row.saved, {0x5AFF0001});
        // The saved return address is the top word of the frame, at sp + 28 for 32 bytes. Entries
        // without a frame return through ra, which is set to 0 as well.
        if (row.size != 0) kit::plant32(sp + row.size - 4, {0});
        kit::fill(0x00700000, 4, 0x77);
        psp_cpu.gpr[PSP_SP] = sp;
        // Junk that differs from the planted saves: registers the exit restores must lose it, and
        // those outside its frame must keep it.
        for (int i = 0; i < 8; ++i) psp_cpu.gpr[PSP_S0 + i] = 0xBAD0 + (uint32_t)i;
        psp_cpu.gpr[PSP_FP] = 0xBADF;
        psp_cpu.gpr[PSP_A2] = 0x00700000;
        psp_cpu.gpr[PSP_V0] = 0x9999;
        // Set after the other registers because the result may sit in s0, a2 or v0, which were
        // just filled. 0x000D0B1C drops the high bits of its result, so 0xABC11234 comes back as
        // 0x1234, while 0x11234 would show such a cut in the other rows.
        psp_cpu.gpr[row.result] = row.entry == 0x000D0B1C ? 0xABC11234u : 0x11234u;
        psp_cpu.gpr[PSP_RA] = 0;
        psp_call_from_host(row.entry);
        EXPECT_EQ(psp_cpu.gpr[PSP_V0], row.want) << std::hex << row.entry;
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], top) << std::hex << row.entry;
        for (int i = 0; i < row.saved; ++i) EXPECT_EQ(psp_cpu.gpr[PSP_S0 + i], 0x5A000010u + (uint32_t)i);
        for (int i = row.saved; i < 8; ++i) {
            if (row.result != PSP_S0 + i) {
                EXPECT_EQ(psp_cpu.gpr[PSP_S0 + i], 0xBAD0 + (uint32_t)i);
            }
        }
        EXPECT_EQ(psp_cpu.gpr[PSP_FP], row.fp ? 0x5AFF0001u : 0xBADFu) << std::hex << row.entry;
        // This exit also clears the word that a2 points to, which held 0x77 bytes.
        if (row.entry == 0x000D1070) {
            EXPECT_EQ(psp_read32(0x00700000), 0u);
        }
        // This entry lies before the unlock, so resuming there must still release the library lock
        // once.
        if (row.entry == 0x000CE5EC) {
            ASSERT_EQ(calls_to(kNidUnlock).size(), 1u);
            EXPECT_EQ(calls_to(kNidUnlock)[0].args[0], SEQ_LIBRARY_MUTEX);
            EXPECT_EQ(calls_to(kNidUnlock)[0].args[1], 1u);
        }
    }
}

// The helper runs each address in a child process after seq_kit's own set-up, and matches the
// address in the report, so an abort for another reason would not pass.
TEST(SequencerLibraryTableDeathTest, ReturnPointsAndPiecesAbort) {
    expect_unresumable({0x000CE864, 0x000CE8A0, 0x000CEB34, 0x000CED2C, 0x000D0580, 0x000D0D6C, 0x000D1264,
                        0x000D177C, 0x000CFCB0});
}
