// The PCM mixer thread, run for one buffer: the idle wait, mixing at full
// level, saturation, fades with their take-overs, stereo reads, and the
// exit path.
#include "sound_kit.h"

using namespace sound_kit;

namespace {

constexpr uint32_t kArgs = 0x08500000;
constexpr uint32_t kChannel = 3;

uint32_t rec(uint32_t n) { return PCM_CURRENT + 64 * n; }
uint32_t pend(uint32_t n) { return PCM_PENDING + 64 * n; }

int16_t out_left(uint32_t buffer, uint32_t frame) {
    // A buffer is 1792 bytes: 448 frames of four bytes, left sample first. The cast brings back
    // the sign of the 16-bit read.
    return (int16_t)psp_read16(PCM_OUTPUT + 1792 * buffer + 4 * frame);
}
int16_t out_right(uint32_t buffer, uint32_t frame) {
    return (int16_t)psp_read16(PCM_OUTPUT + 1792 * buffer + 4 * frame + 2);
}

// The thread is started with the stop request set by the first output.
void mixer_setup() {
    ASSERT_NO_FATAL_FAILURE(setup());
    psp_write32(PCM_DECODE_PTR, PCM_DECODE);
    psp_write32(PCM_STAGING_PTR, PCM_STAGING);
    psp_write32(PCM_IDLE_FLAG, 0x99);
    psp_write32(PCM_STOP, 0);
    // Zeroed records mean that the channels start idle; a test then turns on the ones it needs.
    kit::fill(PCM_CURRENT, 1024, 0);
    kit::fill(PCM_OUTPUT, 2 * 1792, 0xEE);
    kit::plant32(kArgs, {0, kChannel});
    // The first output raises the stop request, which the thread sees after that buffer. This
    // limits a run to one mixed buffer, and without it the mixing loop would have no reason to
    // end.
    nid(kNidOutput, 448, [] {
        psp_write32(PCM_STOP, 1);
        psp_cpu.gpr[PSP_V0] = 448;
    });
    nid(kNidWaitFlag);
    nid(kNidExitThread);
}

// The two arguments are those a PSP thread entry receives, the size of its argument block and its
// address. The block's second word is the hardware channel to play on.
void run() { EXPECT_EQ(checked_call(0xCC1F4, {8, kArgs}), 0u); }

// A channel that mixes the decode buffer as it stands (mono PCM, fetch
// nothing), at the given volumes.
void hold_channel(uint32_t n, uint32_t left, uint32_t right, uint32_t extra_flags = 0) {
    // Because nothing is fetched, each block of 28 frames mixes the same decode buffer again:
    // frame 28 repeats frame 0.
    psp_write32(rec(n) + MIX_FLAGS, MIXF_PCM | MIXF_HOLD | extra_flags);
    psp_write32(rec(n) + MIX_STATE, 1);
    psp_write32(rec(n) + MIX_LEFT, left);
    psp_write32(rec(n) + MIX_RIGHT, right);
}
// One frame's addition: sample x (volume x level / 127) / 4096, truncated.
int16_t mixed(int32_t sample, int32_t volume, int32_t level) { return (int16_t)(sample * (volume * level / 127) / 4096); }

void plant_decode(int16_t value) {
    // 56 samples fill all 112 bytes, enough for a stereo block as well as a mono one.
    for (uint32_t i = 0; i < 56; ++i) kit::plant16(PCM_DECODE + 2 * i, {(uint16_t)value});
}

} // namespace

TEST(PcmMixer, IdleBuffersWaitOnceAndAreSilent) {
    ASSERT_NO_FATAL_FAILURE(mixer_setup());
    run();
    // The wait does not skip the buffer: a silent one is still mixed and played afterwards. The
    // second output belongs to the exit, with volume 0 and no buffer.
    EXPECT_EQ(order(), (std::vector<uint32_t>{kNidWaitFlag, kNidOutput, kNidOutput, kNidExitThread}));
    const Rec wait = calls_to(kNidWaitFlag)[0];
    EXPECT_EQ(wait.args[0], 0x99u);
    EXPECT_EQ(wait.args[1], 1u);
    EXPECT_EQ(wait.args[2], 0x20u);
    const auto out = calls_to(kNidOutput);
    EXPECT_EQ(out[0].args[0], kChannel);
    EXPECT_EQ(out[0].args[1], 0x8000u);
    EXPECT_EQ(out[0].args[2], PCM_OUTPUT);
    EXPECT_EQ(out[1].args[0], kChannel);
    EXPECT_EQ(out[1].args[1], 0u) << "the exit's silent block";
    EXPECT_EQ(out[1].args[2], 0u);
    EXPECT_EQ(kit::bytes(PCM_OUTPUT, 1792), std::vector<uint8_t>(1792, 0));
    EXPECT_EQ(psp_read8(PCM_OUTPUT + 1792), 0xEEu) << "buffer 1 untouched";
}

TEST(PcmMixer, FullLevelMixAndSaturation) {
    ASSERT_NO_FATAL_FAILURE(mixer_setup());
    plant_decode(1000);
    // 4096 is the unit volume: 1000 * 4096 / 4096 = 1000 on the left, and 2048 halves it to 500 on
    // the right.
    hold_channel(0, 4096, 2048);
    run();
    EXPECT_TRUE(calls_to(kNidWaitFlag).empty());
    // Frames 27 and 28 lie on either side of a block boundary, and 447 is the last frame of the
    // buffer.
    for (uint32_t f : {0u, 27u, 28u, 447u}) {
        EXPECT_EQ(out_left(0, f), 1000) << f;
        EXPECT_EQ(out_right(0, f), 500) << f;
    }
    EXPECT_EQ(psp_read32(rec(0) + MIX_LEVEL), 127u);

    for (int16_t v : {20000, -20000}) {
        ASSERT_NO_FATAL_FAILURE(mixer_setup());
        plant_decode(v);
        // Two channels of 20000 add up to 40000, beyond 16 bits. The result must stop at 32767, or
        // -32768 for the negative pair, and not wrap round.
        hold_channel(2, 4096, 4096);
        hold_channel(5, 4096, 4096);
        run();
        EXPECT_EQ(out_left(0, 100), v > 0 ? 32767 : -32768);
        EXPECT_EQ(out_right(0, 447), v > 0 ? 32767 : -32768);
    }
}

TEST(PcmMixer, StereoReadsFramePairs) {
    ASSERT_NO_FATAL_FAILURE(mixer_setup());
    // Left samples rise by 10 and right ones fall by 1, so swapped sides or a wrong step between
    // frames would show at once.
    for (uint32_t i = 0; i < 28; ++i) kit::plant16(PCM_DECODE + 4 * i, {(uint16_t)(10 * i), (uint16_t)(-(int)i)});
    hold_channel(1, 4096, 4096, MIXF_STEREO);
    run();
    EXPECT_EQ(out_left(0, 5), 50);
    EXPECT_EQ(out_right(0, 5), -5);
    // Frame 55 is frame 27 of the second block, which reads the held buffer again: 10 * 27 = 270.
    EXPECT_EQ(out_left(0, 28 + 27), 270);
}

TEST(PcmMixer, FadeLevelsAndTakeOvers) {
    struct Row {
        uint32_t take, length;
        std::vector<std::pair<int32_t, int32_t>> frames; // level and left volume of frames 0..n
        uint32_t state_after, left_after;
    };
    // With length 4 the level at frame f is 127 * (4 - f) / 4, cut to 127, 95, 63, 31, and full
    // again once the fade is over. At 95 the volume is 4096 * 95 / 127 = 3063, so a sample of 1270
    // gives 949.
    const std::vector<std::pair<int32_t, int32_t>> plain = {{127, 4096}, {95, 4096}, {63, 4096}, {31, 4096}, {127, 4096}};
    // The take-over comes before the last fading frame is mixed: with MIXF_TAKE_ALL, frame 3
    // already has the pending volume 2048 at level 31. The other two take flags bring in the state
    // but not the volume. Length 0 still costs one frame, at level 0.
    const Row rows[] = {
        {0, 4, plain, 1, 4096},
        {MIXF_TAKE_ALL, 4, {{127, 4096}, {95, 4096}, {63, 4096}, {31, 2048}, {127, 2048}}, 5, 2048},
        {MIXF_TAKE_PLAY, 4, plain, 5, 4096},
        {MIXF_TAKE_STATE, 4, plain, 5, 4096},
        {0, 0, {{0, 4096}, {127, 4096}}, 1, 4096},
    };
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(mixer_setup());
        plant_decode(1270);
        hold_channel(4, 4096, 4096, MIXF_FADE | row.take);
        psp_write32(rec(4) + MIX_FADE_LEN, row.length);
        // The pending state 5 and volume 2048 differ from the current 1 and 4096, so the checks
        // can tell which record a value came from.
        psp_write32(pend(4) + MIX_STATE, 5);
        psp_write32(pend(4) + MIX_LEFT, 2048);
        psp_write32(pend(4) + MIX_POS, 0);
        run();
        for (size_t f = 0; f < row.frames.size(); ++f)
            EXPECT_EQ(out_left(0, (uint32_t)f), mixed(1270, row.frames[f].second, row.frames[f].first))
                << std::hex << row.take << " frame " << f;
        // The finished fade must clear its own flag and the take flag and set its position to 0,
        // or it would run again in a later block.
        EXPECT_EQ(psp_read32(rec(4) + MIX_FLAGS) & (MIXF_FADE | row.take), 0u);
        EXPECT_EQ(psp_read32(rec(4) + MIX_FADE_POS), 0u);
        EXPECT_EQ(psp_read32(rec(4) + MIX_STATE), row.state_after) << std::hex << row.take;
        EXPECT_EQ(psp_read32(rec(4) + MIX_LEFT), row.left_after) << std::hex << row.take;
    }
}

// The stop function's fade: the channel ends with its fade; the rest of
// that block is still mixed, and from the next block on it is skipped.
TEST(PcmMixer, StoppedChannelEndsWithItsFade) {
    ASSERT_NO_FATAL_FAILURE(mixer_setup());
    plant_decode(1270);
    hold_channel(6, 4096, 4096);
    psp_write32(rec(6) + MIX_FADE_LEN, 4);
    // Called on a playing channel, the stop function leaves a pending state of 0, which the mixer
    // takes over when the four-frame fade ends.
    ASSERT_EQ(checked_call(0xCBD94, {6}), 0u);
    run();
    EXPECT_EQ(out_left(0, 3), mixed(1270, 4096, 31));
    // After the take-over the level is back at 127, so frames 4 to 27 sound at full volume: the
    // state is looked at between blocks, not between frames.
    EXPECT_EQ(out_left(0, 4), 1270);
    EXPECT_EQ(out_left(0, 27), 1270);
    EXPECT_EQ(out_left(0, 28), 0) << "skipped from the next block on";
    EXPECT_EQ(psp_read32(rec(6) + MIX_STATE), 0u);
}

TEST(PcmMixer, AStopRequestBeforeTheFirstBuffer) {
    ASSERT_NO_FATAL_FAILURE(mixer_setup());
    // This must follow the set-up, which clears the request. The thread then neither waits nor
    // mixes, and makes just the exit's output.
    psp_write32(PCM_STOP, 1);
    run();
    EXPECT_EQ(order(), (std::vector<uint32_t>{kNidOutput, kNidExitThread}));
    EXPECT_EQ(calls_to(kNidOutput)[0].args[2], 0u);
}

TEST(PcmMixer, TheThreadFillsFromRecords) {
    ASSERT_NO_FATAL_FAILURE(mixer_setup());
    std::vector<int16_t> pcm(56);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = (int16_t)(100 + i);
    kit::plant(0x08B00000, pcm.data(), pcm.size() * 2);
    psp_write32(rec(0) + MIX_DATA, 0x08B00000);
    // 112 bytes are 56 mono samples, two blocks of 28. Without the hold flag the thread has to
    // fetch them itself, so frame 28 must be sample 28, 100 + 28 = 128, and not a repeat of frame
    // 0.
    psp_write32(rec(0) + MIX_LEN, 112);
    psp_write32(rec(0) + MIX_FLAGS, MIXF_PCM);
    psp_write32(rec(0) + MIX_STATE, 1);
    psp_write32(rec(0) + MIX_LEFT, 4096);
    psp_write32(rec(0) + MIX_RIGHT, 4096);
    run();
    EXPECT_EQ(out_left(0, 0), 100);
    EXPECT_EQ(out_left(0, 28), 128);
    EXPECT_EQ(out_left(0, 56), 0) << "the one-shot data ended after two blocks";
    EXPECT_EQ(psp_read32(rec(0) + MIX_STATE), 0u);
}
