// One voice: the record reset, the level/pan split, voice note on and the
// per-grain refresh with the SAS calls a fake sees, the setters and queries,
// and the voice masks.
#include "seq_kit.h"
#include "guest/audio/sound/exports.h"

using namespace seq_kit;

namespace {

// Runs guest voice routines by address through checked_call and judges them by their return value,
// the guest memory they leave and the logged order of calls. Tests plant voice records and pool
// words first, then clear the log where only the routine's own calls should count. Records link
// the routines: setters write the level, pan and offset fields, while note on and the refresh turn
// these into SAS calls and keep applied copies, against which a later refresh detects changes.
// Queries combine record states with the pool words and the SAS end flags. Tests that run setup()
// again for note on or the refresh install their rate factor hook after it.
class Voices : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(setup());
        // The hook captures this and reads factor when the guest calls it, so a test may change
        // the member after SetUp.
        at(SEQ_RATE_FACTOR, 0, [this] { psp_cpu.gpr[PSP_V0] = factor; });
    }
    // With a pitch offset of 0 this value reaches SAS unchanged as the pitch; 4096 lies inside the
    // 1 to 16384 range that the note on rows expect.
    uint32_t factor = 4096;
};

constexpr uint32_t kOut = 0x00700000;

uint32_t split(uint32_t base, uint32_t level, uint32_t pan, uint32_t adj, uint32_t* right) {
    // Both output words start as 0xCDCDCDCD, so a side the routine fails to write cannot pass for
    // a level of 0.
    kit::fill(kOut, 8, 0xCD);
    checked_call(0x000D45C8, {base, level, pan, adj, kOut, kOut + 4});
    *right = psp_read32(kOut + 4);
    return psp_read32(kOut);
}

// A sounding voice record with the fields the refresh and note on read.
void plant_voice(uint32_t v) {
    const uint32_t rec = voice_at(v);
    // The index is the first byte and the state the second. SAS calls are expected to carry this
    // index, so it must match the record's position.
    kit::plant8(rec, {(uint8_t)v, VOICE_KEYED});
    kit::plant32(rec + VR_SOURCE, {0});
    kit::plant32(rec + VR_SAMPLE, {0x00810000});
    kit::plant32(rec + VR_SAMPLE_SIZE, {0x400});
    kit::plant32(rec + VR_RATE, {44100});
    kit::plant32(rec + VR_FIXED_PITCH, {0x1800});
    kit::plant32(rec + VR_DRY_BASE, {0x1000});
    kit::plant8(rec + VR_DRY_SOUND_PAN, {64});
    kit::plant32(rec + VR_FX_BASE, {0x800});
    kit::plant8(rec + VR_FX_SOUND_PAN, {32});
    kit::plant32(rec + VR_ADSR1, {0x11112222});
    kit::plant32(rec + VR_ADSR2, {0x33334444});
    kit::plant8(rec + VR_TUNE2, {0xCE}); // -50 cents
    kit::plant8(rec + VR_ROOT, {60});
    kit::plant8(rec + VR_TUNE1, {25});
    kit::plant8(rec + VR_NOTE, {72});
    // Four adjacent bytes from +0x60: dry level, dry pan, effect level, effect pan. At 127 and 64
    // the note adds no change of its own, so the split depends on the bases and the sound pans
    // alone.
    kit::plant8(rec + VR_DRY_LEVEL, {127, 64, 127, 64});
    kit::plant32(rec + VR_PITCH_OFFSET, {0});
}

} // namespace

TEST_F(Voices, ResetDefaults) {
    const uint32_t rec = voice_at(2);
    kit::fill(rec, VOICE_RECORD_SIZE, 0xAB);
    // The neighbours' records stay as they are.
    const kit::Untouched u(rec, VOICE_RECORD_SIZE, {{0, VOICE_RECORD_SIZE}});
    checked_call(0x000D4004, {rec});
    EXPECT_TRUE(u.only({{0, VOICE_RECORD_SIZE}}));
    // Starts from the same fill as the record, so offsets not listed below must keep 0xAB. A reset
    // that cleared the whole record would fail here, for example at 0x51 to 0x53.
    std::vector<uint8_t> want(VOICE_RECORD_SIZE, 0xAB);
    auto w8 = [&](uint32_t off, uint8_t v) { want[off] = v; };
    auto w32 = [&](uint32_t off, uint32_t v) {
        // Guest words are little-endian, so the lowest byte goes to the lowest offset.
        for (int i = 0; i < 4; ++i) want[off + i] = (uint8_t)(v >> (8 * i));
    };
    // The levels at 0x60 and 0x62 reset to 0 and the pans at 0x61 and 0x63 to 64, which leaves a
    // voice silent but centred.
    w32(0x1C, 1); w8(0x5C, 255); w8(0x63, 64); w32(0x64, 0); w8(0x08, 0); w8(0x09, 64); w8(0x0A, 0);
    w8(0x0B, 64); w32(0x0C, 0); w32(0x10, 0xFFFFFFFF); w32(0x14, 0xFFFFFFFF); w32(0x20, 0); w32(0x24, 0);
    w8(0x28, 0); w32(0x2C, 0xFFFFFFFF); w32(0x34, 0); w8(0x38, 64); w32(0x3C, 0); w8(0x40, 64); w32(0x44, 0);
    w32(0x48, 0);
    for (uint32_t o = 0x4C; o <= 0x50; ++o) w8(o, 0);
    w32(0x54, 0xFFFFFFFF); w32(0x58, 0xFFFFFFFF); w8(0x5D, 0); w8(0x60, 0); w8(0x61, 64); w8(0x62, 0);
    EXPECT_EQ(kit::bytes(rec, VOICE_RECORD_SIZE), want);
}

TEST_F(Voices, LevelPanSplitRows) {
    struct Row {
        // The rows fit this sum: scale the base by level / 127, add the pans as pan + adj - 64 and
        // clamp to 0..127, then reduce one side. Below 64 the right side is scaled by pan / 64,
        // above 64 the left by (127 - pan) / 64. For 0x8000, 100, 32, 64: 32768 * 100 / 127 =
        // 25801 (0x64C9) on the left, and 25801 * 32 / 64 = 12900 (0x3264) on the right. At pan 65
        // the left gets 62 / 64, not 63 / 64.
        uint32_t base, level, pan, adj, left, right;
    } rows[] = {
        {0x1000, 127, 64, 64, 0x1000, 0x1000}, {0x1000, 0, 0, 64, 0, 0},
        {0x1000, 127, 0, 64, 0x1000, 0},        {0x1000, 127, 127, 64, 0, 0x1000},
        {0x1000, 127, 127, 127, 0, 0x1000},     {0x1000, 127, 0, 0, 0x1000, 0},
        {0x1000, 127, 63, 64, 0x1000, 0xFC0},   {0x1000, 127, 65, 64, 0xF80, 0x1000},
        {0x1000, 64, 64, 64, 0x810, 0x810},     {0x8000, 100, 32, 64, 0x64C9, 0x3264},
    };
    for (const Row& row : rows) {
        uint32_t right = 0;
        EXPECT_EQ(split(row.base, row.level, row.pan, row.adj, &right), row.left) << row.pan << "/" << row.adj;
        EXPECT_EQ(right, row.right) << row.pan << "/" << row.adj;
    }
}

// Voice note on: the SAS calls in order with their arguments, as rows.
TEST_F(Voices, NoteOnRows) {
    struct Row {
        const char* what;
        // A note of 255 selects the fixed pitch and skips the rate factor call. The offset is
        // signed: 0xFFFF0000 is -65536, so 4096 plus it falls below the range and is raised to 1.
        uint32_t source, note, fixed, offset, factor;
        // The first call depends on the source, sample or noise. A rate pitch is factor plus
        // offset, clamped to 1..16384, while a fixed pitch goes out as stored: 0 and 20000 pass
        // unclamped and the offset of 100 is ignored.
        uint32_t first, pitch;
    } rows[] = {
        {"sample, rate pitch", 0, 72, 0x1800, 0, 4096, audio_sound::SAS_SET_VOICE, 4096},
        {"plus offset", 0, 72, 0x1800, 100, 4096, audio_sound::SAS_SET_VOICE, 4196},
        {"clamped high", 0, 72, 0x1800, 0, 20000, audio_sound::SAS_SET_VOICE, 16384},
        {"clamped low", 0, 72, 0x1800, 0xFFFF0000, 4096, audio_sound::SAS_SET_VOICE, 1},
        {"fixed pitch sent as stored", 0, 255, 0x1800, 100, 4096, audio_sound::SAS_SET_VOICE, 0x1800},
        {"fixed pitch 0", 0, 255, 0, 0, 4096, audio_sound::SAS_SET_VOICE, 0},
        {"fixed pitch above range", 0, 255, 20000, 0, 4096, audio_sound::SAS_SET_VOICE, 20000},
        {"noise", 1, 72, 0x1800, 0, 4096, audio_sound::SAS_SET_NOISE, 4096},
    };
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(setup());
        // Copies the row's factor into the hook, and must follow setup() and SetUp's hook so that
        // this row's value is the one returned.
        at(SEQ_RATE_FACTOR, 0, [f = row.factor] { psp_cpu.gpr[PSP_V0] = f; });
        plant_voice(6);
        const uint32_t rec = voice_at(6);
        kit::plant32(rec + VR_SOURCE, {row.source});
        kit::plant8(rec + VR_NOISE_CLOCK, {9});
        kit::plant8(rec + VR_NOTE, {(uint8_t)row.note});
        kit::plant32(rec + VR_FIXED_PITCH, {row.fixed});
        kit::plant32(rec + VR_PITCH_OFFSET, {row.offset});
        log().clear();
        EXPECT_EQ(checked_call(0x000D412C, {rec}), 0u) << row.what;
        std::vector<uint32_t> want = {row.first};
        if (row.note != 255) want.push_back(SEQ_RATE_FACTOR);
        // Key on comes last, so the voice starts with its new pitch, volumes and envelope already
        // set.
        want.insert(want.end(),
                    {audio_sound::SAS_SET_PITCH, audio_sound::SAS_SET_VOLUME, audio_sound::SAS_SET_SIMPLE_ADSR, SEQ_STORE_VOLUMES, audio_sound::SAS_SET_KEY_ON});
        EXPECT_EQ(order(), want) << row.what;
        const Rec first = calls_to(row.first)[0];
        if (row.source == 0) {
            EXPECT_EQ(std::vector<uint32_t>(first.args.begin(), first.args.begin() + 4),
                      (std::vector<uint32_t>{6, 0x00810000, 0x400, 1}));
        } else {
            EXPECT_EQ(first.args[1], 9u);
        }
        if (row.note != 255) {
            const Rec f = calls_to(SEQ_RATE_FACTOR)[0];
            // 25 * 127 / 100 = 31; -50 * 127 / 100 = -63.
            EXPECT_EQ(std::vector<uint32_t>(f.args.begin(), f.args.begin() + 4),
                      (std::vector<uint32_t>{60, 31, 72, 0xFFFFFFC1}));
        }
        EXPECT_EQ(calls_to(audio_sound::SAS_SET_PITCH)[0].args[1], row.pitch) << row.what;
        const Rec vol = calls_to(audio_sound::SAS_SET_VOLUME)[0];
        // Dry 0x1000 centre at 127; effect 0x800 pan 32: left 0x800, right 32 * 0x800 >> 6 = 0x400.
        EXPECT_EQ(std::vector<uint32_t>(vol.args.begin(), vol.args.begin() + 5),
                  (std::vector<uint32_t>{6, 0x1000, 0x1000, 0x800, 0x400}));
        const Rec store = calls_to(SEQ_STORE_VOLUMES)[0];
        EXPECT_EQ(std::vector<uint32_t>(store.args.begin(), store.args.begin() + 5),
                  (std::vector<uint32_t>{6, 0x1000, 0x1000, 0x800, 0x400}));
        const Rec adsr = calls_to(audio_sound::SAS_SET_SIMPLE_ADSR)[0];
        EXPECT_EQ(adsr.args[1], 0x11112222u);
        EXPECT_EQ(adsr.args[2], 0x33334444u);
        // The applied copy holds the raw level and pan bytes, not the split volumes, because the
        // refresh compares it with the same four bytes at +0x60.
        EXPECT_EQ(kit::bytes(rec + VR_APPLIED, 4), (std::vector<uint8_t>{127, 64, 127, 64}));
        // Recorded for fixed pitches too, even though note on leaves the offset out of the pitch
        // it sends there.
        EXPECT_EQ(psp_read32(rec + VR_APPLIED_OFFSET), row.offset);
    }
    // A failed key on: -1, the applied copies written all the same.
    ASSERT_NO_FATAL_FAILURE(setup());
    at(SEQ_RATE_FACTOR, 0, [] { psp_cpu.gpr[PSP_V0] = 4096; });
    plant_voice(2);
    sas().key_on_result = 0x80420100;
    // The caller gets -1 rather than the SAS error code itself.
    EXPECT_EQ(checked_call(0x000D412C, {voice_at(2)}), 0xFFFFFFFFu);
    EXPECT_EQ(kit::bytes(voice_at(2) + VR_APPLIED, 4), (std::vector<uint8_t>{127, 64, 127, 64}));
    EXPECT_EQ(calls_to(SEQ_STORE_VOLUMES).size(), 1u);
}

// The refresh: only what changed is sent.
TEST_F(Voices, RefreshRows) {
    struct Row {
        const char* what;
        // Among the states used in these rows only the reserved one is passed over; free and held
        // voices still get their changes.
        uint8_t state;
        std::vector<uint8_t> bytes; // +0x60..+0x63
        // Unlike note on, the refresh adds the offset to a fixed pitch and clamps the sum: 0x100 +
        // 5 = 0x105, and 0x100 - 0x1000 is negative, so it becomes 1.
        uint32_t offset, note, fixed;
        std::vector<uint32_t> calls;
        // Compared only when the row produces a pitch call; the 0 in the other rows is a filler.
        uint32_t pitch;
    } rows[] = {
        {"nothing changed", VOICE_KEYED, {127, 64, 127, 64}, 0, 72, 0, {}, 0},
        {"level", VOICE_KEYED, {100, 64, 127, 64}, 0, 72, 0, {audio_sound::SAS_SET_VOLUME, SEQ_STORE_VOLUMES}, 0},
        {"effect pan", VOICE_FREE, {127, 64, 127, 65}, 0, 72, 0, {audio_sound::SAS_SET_VOLUME, SEQ_STORE_VOLUMES}, 0},
        {"offset", VOICE_HELD, {127, 64, 127, 64}, 5, 72, 0, {SEQ_RATE_FACTOR, audio_sound::SAS_SET_PITCH}, 4101},
        {"fixed plus offset", VOICE_KEYED, {127, 64, 127, 64}, 5, 255, 0x100, {audio_sound::SAS_SET_PITCH}, 0x105},
        {"fixed clamped", VOICE_KEYED, {127, 64, 127, 64}, 0xFFFFF000, 255, 0x100, {audio_sound::SAS_SET_PITCH}, 1},
        {"reserved", VOICE_RESERVED, {1, 2, 3, 4}, 5, 72, 0, {}, 0},
    };
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(setup());
        at(SEQ_RATE_FACTOR, 0, [] { psp_cpu.gpr[PSP_V0] = 4096; });
        kit::plant32(POOL_COUNT, {2});
        plant_voice(0);
        plant_voice(1);
        // Brings both voices into step with their applied copies. Only voice 1 is changed
        // afterwards, so a call made for voice 0 would show up as an extra entry in the order.
        for (uint32_t v = 0; v < 2; ++v) {
            kit::plant8(voice_at(v) + VR_APPLIED, {127, 64, 127, 64});
            kit::plant32(voice_at(v) + VR_APPLIED_OFFSET, {0});
        }
        const uint32_t rec = voice_at(1);
        kit::plant8(rec + VR_STATE, {row.state});
        kit::plant(rec + VR_DRY_LEVEL, row.bytes.data(), 4);
        kit::plant32(rec + VR_PITCH_OFFSET, {row.offset});
        kit::plant8(rec + VR_NOTE, {(uint8_t)row.note});
        kit::plant32(rec + VR_FIXED_PITCH, {row.fixed});
        log().clear();
        checked_call(0x000D4334, {});
        EXPECT_EQ(order(), row.calls) << row.what;
        if (!calls_to(audio_sound::SAS_SET_PITCH).empty()) {
            EXPECT_EQ(calls_to(audio_sound::SAS_SET_PITCH)[0].args[0], 1u);
            EXPECT_EQ(calls_to(audio_sound::SAS_SET_PITCH)[0].args[1], row.pitch) << row.what;
            // The copy takes the raw offset, not the clamped pitch. Otherwise a voice held at the
            // limit would look changed again on the next pass.
            EXPECT_EQ(psp_read32(rec + VR_APPLIED_OFFSET), row.offset);
        }
        if (!calls_to(audio_sound::SAS_SET_VOLUME).empty()) {
            EXPECT_EQ(calls_to(audio_sound::SAS_SET_VOLUME)[0].args[0], 1u);
            EXPECT_EQ(kit::bytes(rec + VR_APPLIED, 4), row.bytes);
        }
        if (row.state == VOICE_RESERVED) {
            // The skipped changes must not be marked as applied, or they would be lost to later
            // comparisons.
            EXPECT_EQ(kit::bytes(rec + VR_APPLIED, 4), (std::vector<uint8_t>{127, 64, 127, 64}));
        }
        // The second pass sends nothing.
        log().clear();
        // Sent changes now match their applied copies, and the reserved voice is passed over
        // again.
        checked_call(0x000D4334, {});
        EXPECT_TRUE(log().empty()) << row.what;
    }
    // A count of 0: at once.
    ASSERT_NO_FATAL_FAILURE(setup());
    plant_voice(0);
    kit::plant32(POOL_COUNT, {0});
    checked_call(0x000D4334, {});
    EXPECT_TRUE(log().empty());
}

TEST_F(Voices, SetterRows) {
    // With four voices, index 3 is the last valid one and 4 the first that is refused.
    ASSERT_NO_FATAL_FAILURE(pool_up(4));
    struct Row {
        uint32_t routine, offset;
    } setters[] = {{0x000D3CD8, 0x60}, {0x000D3D40, 0x61}, {0x000D3DA8, 0x62}, {0x000D3E10, 0x63}};
    for (const Row& s : setters) {
        const uint32_t rec = voice_at(3);
        // The whole record and its neighbours bar the one byte; the refused
        // values store nothing.
        const kit::Untouched u(rec, VOICE_RECORD_SIZE, {{0, 2}});
        EXPECT_EQ(checked_call(s.routine, {3, 127}), 0u);
        EXPECT_EQ(checked_call(s.routine, {3, 128}), 0x8045000Au);
        // Both arguments are out of range here, and the voice error is expected, so the index is
        // checked before the value.
        EXPECT_EQ(checked_call(s.routine, {4, 200}), 0x80450011u);
        EXPECT_EQ(checked_call(s.routine, {0xFFFFFFFF, 1}), 0x80450011u);
        EXPECT_TRUE(u.only({{s.offset, 1}})) << std::hex << s.routine;
        EXPECT_EQ(psp_read8(rec + s.offset), 127u) << std::hex << s.routine;
    }
    {
        const kit::Untouched u(voice_at(2), VOICE_RECORD_SIZE, {{0, 2}});
        // The offset setter takes a full signed word, here -256, with no 127 limit; the range is
        // applied later, when the pitch is worked out.
        EXPECT_EQ(checked_call(0x000D3F54, {2, 0xFFFFFF00}), 0u);
        EXPECT_TRUE(u.only({{0x64, 4}}));
    }
    EXPECT_EQ(psp_read32(voice_at(2) + VR_PITCH_OFFSET), 0xFFFFFF00u);
    EXPECT_EQ(checked_call(0x000D3F54, {4, 1}), 0x80450011u);
    // A reserved voice can be set.
    ASSERT_EQ(checked_call(0x000D3730, {1, 0}), 0u);
    // The level is stored at once, although the refresh passes over a reserved voice.
    EXPECT_EQ(checked_call(0x000D3CD8, {1, 5}), 0u);
    // Down.
    kit::plant32(POOL_STATE, {0xFFFFFFFF});
    // 300 is out of range as well, so getting the pool error shows that the pool state is tested
    // before the value.
    for (const Row& s : setters) EXPECT_EQ(checked_call(s.routine, {0, 300}), 0x80450001u);
    EXPECT_EQ(checked_call(0x000D3F54, {0, 0}), 0x80450001u);
    EXPECT_EQ(checked_call(0x000D3E78, {0}), 0x80450001u);
}

TEST_F(Voices, TuningAndStatusQueries) {
    plant_voice(5);
    const uint32_t rec = voice_at(5);
    kit::plant8(rec + VR_BEND_DOWN, {2, 12});
    constexpr uint32_t kOutW = 0x00710000;
    // Covers seven output words. A routine that stored just a byte of one would leave 0xCD in the
    // rest and fail the comparison.
    kit::fill(kOutW, 28, 0xCD);
    checked_call(0x000D3FAC, {5, kOutW, kOutW + 4, kOutW + 8, kOutW + 12, kOutW + 16, kOutW + 20, kOutW + 24});
    std::vector<uint32_t> got;
    for (uint32_t i = 0; i < 7; ++i) got.push_back(psp_read32(kOutW + 4 * i));
    // The two bend bytes come out in reverse of their record order, 12 before 2, and the tuning
    // byte 0xCE is sign-extended to -50.
    EXPECT_EQ(got, (std::vector<uint32_t>{12, 2, 72, 0xFFFFFFCE, 60, 25, 44100}));
    // Status.
    ASSERT_NO_FATAL_FAILURE(setup());
    ASSERT_NO_FATAL_FAILURE(pool_up(4));
    ASSERT_EQ(checked_call(0x000D3730, {0, 0}), 0u);
    kit::plant8(voice_at(1) + VR_STATE, {VOICE_KEYED});
    kit::plant8(voice_at(2) + VR_STATE, {VOICE_HELD});
    sas().end_flags = 0xF;
    kit::plant32(POOL_TOUCHED, {1u << 1});
    struct Row {
        // The answers fit three bits. 1 means not reserved, 4 means SAS has not ended the voice,
        // and 2 means keyed or held and either not ended or touched. Voice 1 has ended but is
        // touched, giving 1 + 2 = 3; held voice 2 has ended untouched and gives 1, then 7 once its
        // end flag clears.
        uint32_t v, want;
    } rows[] = {{0, 0}, {1, 3}, {2, 1}, {3, 1}, {4, 0x80450011u}};
    for (const Row& row : rows) EXPECT_EQ(checked_call(0x000D3E78, {row.v}), row.want) << row.v;
    sas().end_flags = 0;
    EXPECT_EQ(checked_call(0x000D3E78, {2}), 7u);
    EXPECT_EQ(checked_call(0x000D3E78, {3}), 5u);
}

// The four queries and two masks as rows over one pool of 6 voices.
TEST_F(Voices, QueryAndMaskRows) {
    ASSERT_NO_FATAL_FAILURE(pool_up(6));
    struct V {
        uint8_t state;
        // Voices 0 to 3 differ in state alone, so a mask over them shows which states a query
        // accepts. Voice 4 differs by owner and group, voice 5 by channel and note.
        uint32_t owner, group;
        uint8_t channel, note;
    } voices[6] = {
        {VOICE_KEYED, 0xA, 3, 0, 60}, {VOICE_HELD, 0xA, 3, 0, 60},  {VOICE_FREE, 0xA, 3, 0, 60},
        {VOICE_RESERVED, 0xA, 3, 0, 60}, {VOICE_KEYED, 0xB, 4, 0, 60}, {VOICE_KEYED, 0xA, 3, 1, 61},
    };
    for (uint32_t v = 0; v < 6; ++v) {
        const uint32_t rec = voice_at(v);
        kit::plant8(rec + VR_STATE, {voices[v].state});
        kit::plant32(rec + VR_OWNER, {voices[v].owner});
        kit::plant32(rec + VR_GROUP, {voices[v].group});
        kit::plant8(rec + VR_CHANNEL, {voices[v].channel, voices[v].note});
    }
    constexpr uint32_t kKey = 0x00720000;
    // Channel then note, the same two-byte layout as in the record, passed to the query by
    // address.
    kit::plant8(kKey, {0, 60});
    // Voice 1 ended and untouched; voice 0 ended but touched; voice 2 ended.
    sas().end_flags = 0b000111;
    kit::plant32(POOL_TOUCHED, {0b000001});
    struct Row {
        // Each result has bit v set for voice v. The group, key and owner queries take keyed and
        // held voices whatever their end flags, so owner 0xA gives voices 0, 1 and 5. The two
        // channel masks drop voice 1, which has ended, but keep voice 0 because its touched bit
        // overrides the end flag.
        uint32_t routine, a0, a1, want;
    } rows[] = {
        {0x000D3880, 3, 0, 0b100011},     {0x000D3880, 0, 0, 0},          {0x000D3880, 128, 0, 0},
        {0x000D3880, 4, 0, 0b010000},     {0x000D3910, kKey, 0xA, 0b000011}, {0x000D3910, 0, 0xA, 0},
        {0x000D3910, kKey, 0xB, 0b010000}, {0x000D39B8, 0xA, 0, 0b100011}, {0x000D39B8, 0xC, 0, 0},
        {0x000D3A3C, 0, 0xA, 0b000001},   {0x000D3A3C, 16, 0xA, 0},       {0x000D3A3C, 1, 0xA, 0b100000},
        {0x000D3B3C, 0, 0xA, 0b000001},   {0x000D3B3C, 16, 0xA, 0},       {0x000D3B3C, 1, 0xA, 0b100000},
    };
    for (const Row& row : rows) {
        log().clear();
        EXPECT_EQ(checked_call(row.routine, {row.a0, row.a1}), row.want) << std::hex << row.routine << " " << row.a0;
        // The channel masks read the end flags once per call, not once per voice, and a channel of
        // 16 or more returns 0 before SAS is asked.
        const bool asks = (row.routine == 0x000D3A3C || row.routine == 0x000D3B3C) && row.a0 < 16;
        EXPECT_EQ(calls_to(audio_sound::SAS_GET_END_FLAGS).size(), asks ? 1u : 0u) << std::hex << row.routine;
    }
    // A free voice in its release counts for the sounding mask until SAS ends it.
    sas().end_flags = 0;
    EXPECT_EQ(checked_call(0x000D3B3C, {0, 0xA}), 0b000111u);
    EXPECT_EQ(checked_call(0x000D3A3C, {0, 0xA}), 0b000011u);
    // Paused mask: reserved voices cleared, bits beyond the count kept.
    sas().pause_flags = 0xFFFFFFFF;
    // Voice 3 is the reserved one, so bit 3 is cleared and 0xFFFFFFFF becomes 0xFFFFFFF7.
    EXPECT_EQ(checked_call(0x000D3C48, {}), 0xFFFFFFF7u);
    kit::plant32(POOL_COUNT, {0});
    // With no voices counted, the reserved state of voice 3 is not looked at and its bit stays
    // set.
    EXPECT_EQ(checked_call(0x000D3C48, {}), 0xFFFFFFFFu);
    for (uint32_t r : {0x000D3880u, 0x000D39B8u}) EXPECT_EQ(checked_call(r, {3, 0xA}), 0u);
    // Down: every query 0 without asking SAS.
    kit::plant32(POOL_COUNT, {6});
    kit::plant32(POOL_STATE, {0xFFFFFFFF});
    log().clear();
    for (const Row& row : rows) EXPECT_EQ(checked_call(row.routine, {row.a0, row.a1}), 0u);
    // The fake still has its pause flags all set, so 0 here means they were not passed through.
    EXPECT_EQ(checked_call(0x000D3C48, {}), 0u);
    EXPECT_TRUE(log().empty());
}
