// Voice playback: free voices first, two instances at most with the oldest
// stolen for a third, drops, the volume and pan laws, the pitch from the
// VAG header, the per-frame step and the small controls.
#include "sound_kit.h"

using namespace sound_kit;

namespace {

// Bit v set means voice v has ended. The end-flag fake reads this when it is called, so a test can
// change which voices sound between two plays.
uint32_t g_ended = 0xFFFFFFFF; // what SAS reports as ended

constexpr uint32_t kWave0 = 0x08A00000, kWave1 = 0x08A10000;

// Leaves a player that can play at once: state zeroed, every voice allowed by the mask and
// reported ended, next serial 100. A failed ASSERT returns only from this helper, so tests call it
// through ASSERT_NO_FATAL_FAILURE.
void voice_setup() {
    ASSERT_NO_FATAL_FAILURE(setup());
    sas_ready();
    g_ended = 0xFFFFFFFF;
    nid(kNidEndFlag, 0, [] { psp_cpu.gpr[PSP_V0] = g_ended; });
    for (uint32_t n : {kNidVoice, kNidPitch, kNidAdsr, kNidVolume, kNidKeyOn, kNidKeyOff}) nid(n, 0);
    kit::fill(P, 0xE138, 0);
    psp_write32(P + VP_MASK, 0xFFFFFFFF);
    psp_write32(P + VP_SERIAL, 100);
    // The header's sample rate is big-endian, so the value is swapped before it goes into
    // little-endian guest memory.
    kit::plant32(kWave0 + 16, {__builtin_bswap32(44100)});
    kit::plant32(kWave1 + 16, {__builtin_bswap32(22050)});
}

// Fills a whole 28-byte record: four bytes, then six words. Both wave addresses are planted even
// for a one-wave sound, so the count in the fourth byte alone decides whether kWave1 plays.
void plant_sound(uint32_t id, int8_t vol, int8_t pan, uint8_t waves) {
    const uint32_t r = record_of(id);
    kit::plant8(r, {(uint8_t)vol, (uint8_t)pan, 0x55, waves});
    kit::plant32(r + 4, {kWave0, kWave1, 0x400, 0x800, 1, 0x1234});
}

// The result is 1 when the sound starts on free voices and also when nothing is loaded; it is 0
// when a voice was stolen or the play was dropped.
uint32_t play(uint32_t id, uint32_t scale = 127) { return checked_call(0x17288, {P, id, scale}); }

std::vector<uint32_t> keyed_on() {
    std::vector<uint32_t> v;
    for (const Rec& r : calls_to(kNidKeyOn)) v.push_back(r.args[1]);
    return v;
}
// A slot is 8 bytes, with a 16-bit id at +0 and the 32-bit serial at +4. The voices of one play
// share a serial, and the lowest serial marks the oldest instance.
uint32_t slot_id(uint32_t v) { return psp_read16(P + VP_SLOTS + 8 * v); }
uint32_t slot_serial(uint32_t v) { return psp_read32(P + VP_SLOTS + 8 * v + 4); }

} // namespace

TEST(Voices, NothingLoadedPlaysNothing) {
    ASSERT_NO_FATAL_FAILURE(voice_setup());
    plant_sound(5, 127, 64, 1);
    psp_write32(record_of(5) + REC_KEY, 0);
    // Comparing 24 bytes from the serial on shows that a refused play leaves this state alone; the
    // empty log shows that it does not even ask SAS which voices ended.
    const auto before = kit::bytes(P + VP_SERIAL, 24);
    EXPECT_EQ(play(2048), 1u);
    EXPECT_EQ(play(5), 1u);
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(kit::bytes(P + VP_SERIAL, 24), before);
}

TEST(Voices, OneAndTwoWaveSoundsOnFreeVoices) {
    ASSERT_NO_FATAL_FAILURE(voice_setup());
    plant_sound(5, 127, 64, 1);
    plant_sound(6, 127, 64, 2);
    EXPECT_EQ(play(5), 1u);
    EXPECT_EQ(keyed_on(), std::vector<uint32_t>{0});
    const Rec set = calls_to(kNidVoice).at(0);
    EXPECT_EQ(set.args[1], 0u);
    // The sample data begins after the 48-byte VAG header; the name checked further down lies
    // inside that header, at +32.
    EXPECT_EQ(set.args[2], kWave0 + 48);
    EXPECT_EQ(set.args[3], 0x400u);
    EXPECT_EQ(set.args[4], 0u);
    const Rec env = calls_to(kNidAdsr).at(0);
    EXPECT_EQ((std::vector<uint32_t>(env.args.begin() + 2, env.args.begin() + 7)),
              (std::vector<uint32_t>{0xF, 0x40000000, 100, 100, 0x10000000}));
    // 44100 Hz is the base pitch 0x1000, so the 22050 Hz wave below gives 0x1000 * 22050 / 44100 =
    // 2048.
    EXPECT_EQ(calls_to(kNidPitch).at(0).args[2], 0x1000u);
    EXPECT_EQ(order(), (std::vector<uint32_t>{kNidEndFlag, kNidVoice, kNidPitch, kNidAdsr, kNidVolume, kNidKeyOn}));
    EXPECT_EQ(slot_id(0), 5u);
    EXPECT_EQ(slot_serial(0), 100u);
    EXPECT_EQ(psp_read32(P + VP_SERIAL), 101u);
    // Bit 0 is cleared because the fake still reports voice 0 as ended. Without the mask the next
    // play in the same frame would take that voice again.
    EXPECT_EQ(psp_read32(P + VP_MASK), 0xFFFFFFFEu);
    EXPECT_EQ(psp_read32(P + VP_LAST_NAME), kWave0 + 32);
    EXPECT_EQ(psp_read32(P + VP_BUSY), 1u);

    log().clear();
    EXPECT_EQ(play(6), 1u);
    EXPECT_EQ(keyed_on(), (std::vector<uint32_t>{1, 2})) << "voice 0 was keyed on this frame";
    EXPECT_EQ(slot_serial(1), 101u);
    EXPECT_EQ(slot_serial(2), 101u);
    EXPECT_EQ(calls_to(kNidPitch).at(1).args[2], 2048u) << "22050 Hz";
    EXPECT_EQ(psp_read32(P + VP_LAST_WAVES), 2u);
}

TEST(Voices, AThirdInstanceStealsTheOldest) {
    ASSERT_NO_FATAL_FAILURE(voice_setup());
    plant_sound(5, 127, 64, 1);
    EXPECT_EQ(play(5), 1u);
    EXPECT_EQ(play(5), 1u);
    log().clear();
    // The first two plays hold voices 0 and 1 with serials 100 and 101. The third takes voice 0,
    // gives it serial 102 and returns 0, although 30 voices are still free.
    EXPECT_EQ(play(5), 0u);
    EXPECT_EQ(calls_to(kNidKeyOff).at(0).args[1], 0u);
    EXPECT_EQ(keyed_on(), std::vector<uint32_t>{0});
    EXPECT_EQ(psp_read32(P + VP_LAST_STOLE), 1u);
    EXPECT_EQ(slot_serial(0), 102u);
    EXPECT_EQ(psp_read32(P + VP_SERIAL), 103u);
}

// The two plays hold voices 0 and 1 with serial 100, then 2 and 3 with serial 101, so the steal
// must match the shared serial to find both victims.
TEST(Voices, ATwoWaveStealTakesBothVoicesOfTheOldestInstance) {
    ASSERT_NO_FATAL_FAILURE(voice_setup());
    plant_sound(6, 127, 64, 2);
    play(6);
    play(6);
    log().clear();
    EXPECT_EQ(play(6), 0u);
    const auto off = calls_to(kNidKeyOff);
    ASSERT_EQ(off.size(), 2u);
    EXPECT_EQ(off[0].args[1], 0u);
    EXPECT_EQ(off[1].args[1], 1u);
    EXPECT_EQ(keyed_on(), (std::vector<uint32_t>{0, 1}));
}

// When one voice of the oldest instance has ended, the steal has no second
// voice: the second wave is not played and nothing is indexed with -1.
TEST(Voices, AStealWithoutASecondVictimPlaysOneWave) {
    ASSERT_NO_FATAL_FAILURE(voice_setup());
    plant_sound(6, 127, 64, 2);
    play(6);
    play(6);
    // Opening the mask again leaves the end flag alone to decide what sounds. Voice 1 is then the
    // only one left with serial 100.
    psp_write32(P + VP_MASK, 0xFFFFFFFF);
    g_ended = ~0xEu; // voices 1, 2, 3 sound; voice 0 (oldest, wave 0) ended
    log().clear();
    EXPECT_EQ(play(6), 0u);
    EXPECT_EQ(calls_to(kNidKeyOff).size(), 1u);
    EXPECT_EQ(calls_to(kNidKeyOff)[0].args[1], 1u);
    EXPECT_EQ(keyed_on(), std::vector<uint32_t>{1});
    EXPECT_EQ(sound_refusals(SOUND_REFUSE_NO_VICTIM), 1u);
    // The single wave still counts as a full play: its voice gets serial 102 and the next serial
    // moves on once.
    EXPECT_EQ(slot_serial(1), 102u);
    EXPECT_EQ(psp_read32(P + VP_SERIAL), 103u);
}

TEST(Voices, TooFewFreeVoicesDropsThePlay) {
    ASSERT_NO_FATAL_FAILURE(voice_setup());
    plant_sound(6, 127, 64, 2);
    // Only voice 31 is free and the sound needs two, so neither wave starts. The drop counter
    // grows by 2 for this two-wave sound, from 3 to 5, and no serial is used up.
    g_ended = 1u << 31;
    psp_write32(P + VP_DROPPED, 3);
    EXPECT_EQ(play(6), 0u);
    EXPECT_TRUE(keyed_on().empty());
    EXPECT_EQ(psp_read32(P + VP_DROPPED), 5u);
    EXPECT_EQ(psp_read32(P + VP_SERIAL), 100u);
    EXPECT_EQ(psp_read32(P + VP_BUSY), 31u);
    // Before the first step the mask is 0: every play is dropped.
    psp_write32(P + VP_MASK, 0);
    g_ended = 0xFFFFFFFF;
    plant_sound(5, 127, 64, 1);
    EXPECT_EQ(play(5), 0u);
    // The per-frame step opens the mask for all 32 voices and clears the drop counter, after which
    // the same play succeeds.
    checked_call(0x171FC, {P});
    EXPECT_EQ(psp_read32(P + VP_MASK), 0xFFFFFFFFu);
    EXPECT_EQ(psp_read32(P + VP_DROPPED), 0u);
    EXPECT_EQ(play(5), 1u);
}

TEST(Voices, VolumeAndPanLaws) {
    struct Row {
        int8_t vol, pan;
        uint8_t waves;
        uint32_t scale;
        std::vector<std::pair<uint32_t, uint32_t>> lr;
    };
    // With one wave, pan raises one side above 4096: pan 127 gives 127 * 64 = 8128, pan 0 gives
    // 128 * 64 = 8192. With two waves each feeds one side and pan lowers one of them: pan 96 gives
    // (128 - 96) * 64 = 2048. Volume and scale each count in 127ths, so 4096 * 64/127 * 64/127 is
    // 1040. Volume -1 plays as full.
    const Row rows[] = {
        {127, 64, 1, 127, {{4096, 4096}}},
        {127, 0, 1, 127, {{4096, 8192}}},
        {127, 127, 1, 127, {{8128, 4096}}},
        {-1, 64, 1, 127, {{4096, 4096}}},
        {64, 64, 1, 64, {{1040, 1040}}},
        {127, 64, 2, 127, {{4096, 0}, {0, 4096}}},
        {127, 0, 2, 127, {{4096, 0}, {0, 0}}},
        {127, 96, 2, 127, {{2048, 0}, {0, 4096}}},
        {127, 32, 2, 127, {{4096, 0}, {0, 2048}}},
    };
    for (const Row& row : rows) {
        // Each row starts afresh, because a third play of id 5 on the same state would steal a
        // voice.
        ASSERT_NO_FATAL_FAILURE(voice_setup());
        plant_sound(5, row.vol, row.pan, row.waves);
        play(5, row.scale);
        const auto vols = calls_to(kNidVolume);
        ASSERT_EQ(vols.size(), row.lr.size());
        for (size_t j = 0; j < vols.size(); ++j) {
            EXPECT_EQ(vols[j].args[2], row.lr[j].first) << (int)row.vol << " pan " << (int)row.pan << " wave " << j;
            EXPECT_EQ(vols[j].args[3], row.lr[j].second) << (int)row.vol << " pan " << (int)row.pan << " wave " << j;
            EXPECT_EQ(vols[j].args[4], 0u);
            EXPECT_EQ(vols[j].args[5], 0u);
        }
    }
}

TEST(Voices, ControlsKeyOffQueryAndForget) {
    ASSERT_NO_FATAL_FAILURE(voice_setup());
    checked_call(0x17250, {P});
    const auto off = calls_to(kNidKeyOff);
    ASSERT_EQ(off.size(), 32u);
    // Every voice is keyed off in order, even though the fake reports them all as ended.
    for (uint32_t v = 0; v < 32; ++v) EXPECT_EQ(off[v].args[1], v);
    g_ended = 0xFFFFFFFF;
    EXPECT_EQ(checked_call(0x17214), 0u);
    // Only voice 31 sounds here, so the query has to look at the top bit too.
    g_ended = 0x7FFFFFFF;
    EXPECT_EQ(checked_call(0x17214), 1u);
    sas_ready(false);
    EXPECT_EQ(checked_call(0x17214), 1u) << "SAS not initialised counts as sounding";

    // These are the first and last records that the clearing covers, and the first one past it,
    // which must keep its values.
    for (uint32_t id : {0u, 999u, 1000u}) {
        psp_write32(record_of(id) + REC_BANKS, 2);
        psp_write32(record_of(id) + REC_KEY, 9);
        psp_write32(record_of(id) + REC_WAVE, 7);
    }
    checked_call(0x171D8, {P});
    EXPECT_EQ(psp_read32(record_of(999) + REC_KEY), 0u);
    EXPECT_EQ(psp_read32(record_of(0) + REC_BANKS), 0u);
    // The clearing zeroes the bank and key words only; the wave word keeps its old value.
    EXPECT_EQ(psp_read32(record_of(0) + REC_WAVE), 7u);
    EXPECT_EQ(psp_read32(record_of(1000) + REC_KEY), 9u);
    // The clearing loop entered at id 999.
    psp_write32(record_of(999) + REC_KEY, 9);
    psp_write32(record_of(998) + REC_KEY, 9);
    // The arguments stand for the loop's own state, a record pointer and its index, so only the
    // last pass runs and record 998 is untouched.
    checked_call(0x171DC, {P + 28 * 999, 999});
    EXPECT_EQ(psp_read32(record_of(999) + REC_KEY), 0u);
    EXPECT_EQ(psp_read32(record_of(998) + REC_KEY), 9u);
}
