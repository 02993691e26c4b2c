// The stall check and bit, the beat flash, the lane sound and the accessors.
#include "context_kit.h"
#include "guest/play/params/exports.h"

namespace {

using namespace ck;

TEST(PlayClockSupport, StallCheck) {
    struct Case {
        const char* name;
        uint32_t total, seen;
        uint16_t holds;
        uint32_t exit;
        uint8_t flag;
        uint32_t seen_after;
    };
    // The flag is set when the sample total is nonzero, equals the total seen last time, and
    // nothing else holds the clock. Bit 0 of the hold bits is the stall's own mark and must not
    // count, or a stall would cancel itself at the next check. A total of 0 leaves the seen value
    // at 77.
    const Case cases[] = {
        {"no samples yet", 0, 77, 0, 0, 0, 77},
        {"the total moved", 500, 77, 0, 0, 0, 500},
        {"the total stood still", 500, 500, 0, 0, 1, 500},
        {"the stall bit itself holds nothing", 500, 500, 1, 0, 1, 500},
        {"another hold", 500, 500, 2, 0, 0, 500},
        {"the exit flag", 500, 500, 0, 1, 0, 500},
    };
    for (const Case& c : cases) {
        setup();
        kit::plant32(kPc + PC_SAMPLE_COPY, {c.total, c.seen});
        // 0xEE is neither result, so a check that leaves the flag unwritten cannot pass.
        kit::plant8(kPc + PC_STALL_FLAG, {0xEE});
        kit::plant16(data_progress::globals::PROGRESS_MODEL, {c.holds});
        g_exit = c.exit;
        call(0x00070C20);
        EXPECT_EQ(psp_read8(kPc + PC_STALL_FLAG), c.flag) << c.name;
        EXPECT_EQ(pcw(PC_STALL_SEEN), c.seen_after) << c.name;
    }
}

TEST(PlayClockSupport, TwoChecksInARow) {
    setup();
    // The seen value starts at all ones, so the first check finds a change and stores 900. The
    // second check then meets the same 900 and reports the stall.
    kit::plant32(kPc + PC_SAMPLE_COPY, {900, 0xFFFFFFFFu});
    call(0x00070C20);
    EXPECT_EQ(psp_read8(kPc + PC_STALL_FLAG), 0u);
    call(0x00070C20);
    EXPECT_EQ(psp_read8(kPc + PC_STALL_FLAG), 1u);
}

TEST(PlayClockSupport, StallBitFollowsTheFlagWhileRunning) {
    struct Case {
        uint8_t flag, gate;
        uint32_t pause;
        uint16_t before, after;
    };
    // Only bit 0 may change; the other bits of 0xA0A0 belong to other holds. The bit is set when
    // the flag is 1, the run state is 1 and the pause word allows it: 1 does, 3 does not. When the
    // run state is 0 a bit already set is cleared, even though the flag is still 1.
    const Case cases[] = {
        {1, 1, 0, 0xA0A0, 0xA0A1}, {0, 1, 0, 0xA0A1, 0xA0A0}, {1, 2, 0, 0xA0A0, 0xA0A0},
        {1, 0, 0, 0xA0A1, 0xA0A0}, {1, 1, 3, 0xA0A0, 0xA0A0}, {1, 1, 1, 0x0000, 0x0001},
    };
    for (const Case& c : cases) {
        setup();
        kit::plant8(kPc + PC_STALL_FLAG, {c.flag});
        kit::plant8(kPsr + PSR_RUN_STATE, {c.gate});
        kit::plant32(kPsr + PSR_PAUSE, {c.pause});
        kit::plant16(data_progress::globals::PROGRESS_MODEL, {c.before});
        call(0x00070CCC);
        EXPECT_EQ(psp_read16(data_progress::globals::PROGRESS_MODEL), c.after)
            << (int)c.flag << " " << (int)c.gate << " " << c.pause;
    }
}

TEST(PlayClockSupport, BeatFlashRunsDownToZero) {
    setup();
    kit::plant_f32(data_progress::globals::TIME_FACTOR, {1.0f});
    kit::plant32(kPc + PC_TEMPO, {150});
    kit::plant_f32(kPc + PC_BEAT_FLASH, {1.0f});
    // Each call takes off 20 divided by the tempo, 0.1333 at 150. The loop compares floats
    // exactly, so the grouping here and the repeated subtraction have to round just as the tested
    // code does. After seven steps about 0.0667 is left, and the eighth goes below zero and is
    // clamped.
    const float d = (1.0f / 150.0f) * 20.0f;
    float want = 1.0f;
    for (int i = 0; i < 9; ++i) {
        call(0x00070DD4);
        want = want - d;
        if (want < 0.0f) want = 0.0f;
        EXPECT_EQ(psp_read_f32(kPc + PC_BEAT_FLASH), want) << i;
    }
    EXPECT_NEAR(psp_read_f32(kPc + PC_BEAT_FLASH), 0.0f, 0.0f);
    call(0x00070DD4);
    EXPECT_EQ(psp_read_f32(kPc + PC_BEAT_FLASH), 0.0f);
    // The accessor answers in this register, so a 9 planted there must be replaced by the stored
    // 0.
    psp_cpu.fpr[0] = 9.0f;
    call(0x00070DC4);
    EXPECT_EQ(psp_cpu.fpr[0], 0.0f);
}

TEST(PlayClockSupport, BeatFlashFirstSteps) {
    setup();
    kit::plant_f32(data_progress::globals::TIME_FACTOR, {1.0f});
    kit::plant32(kPc + PC_TEMPO, {150});
    kit::plant_f32(kPc + PC_BEAT_FLASH, {1.0f});
    call(0x00070DD4);
    EXPECT_NEAR(psp_read_f32(kPc + PC_BEAT_FLASH), 0.8667f, 1e-4);
    call(0x00070DD4);
    EXPECT_NEAR(psp_read_f32(kPc + PC_BEAT_FLASH), 0.7333f, 1e-4);
    call(0x00070DC4);
    EXPECT_NEAR(psp_cpu.fpr[0], 0.7333f, 1e-4);
}

TEST(PlayClockSupport, LaneSoundPlaysPositiveIds) {
    struct Case {
        uint32_t id;
        bool plays;
    };
    // The id is a signed word: 0, 0xFFFFFFFF and 0x80000000 play nothing. 0x8000 must play, since
    // it is negative only when cut to a halfword.
    for (const Case& c : {Case{0xFFFFFFFFu, false}, Case{0, false}, Case{1, true}, Case{0x8000, true},
                          Case{0x80000000u, false}}) {
        setup();
        // Sound ids are one word per lane, so lane 7 reads the word 28 bytes in.
        kit::plant32(kPc + PC_SOUND_IDS + 4 * 7, {c.id});
        call(0x00070D60, {0, 7, 100, 100});
        ASSERT_EQ(calls(play_params::PLAY_EVENT_SOUND).size(), c.plays ? 1u : 0u) << c.id;
        if (c.plays) {
            const kit::FakeCall& k = calls(play_params::PLAY_EVENT_SOUND)[0];
            EXPECT_EQ(k.args[0], play_params::globals::SOUND_EVENTS);
            EXPECT_EQ(k.args[1], c.id);
            EXPECT_EQ(k.args[2], 100u);
            EXPECT_EQ(k.args[3], 100u);
        }
    }
}

TEST(PlayClockSupport, LastTimingBound) {
    setup();
    // Six bounds are stored in a row, and the accessor must return the sixth with its sign, not
    // the fifth or a neighbour.
    kit::plant32(kPc + PC_TIMING_BOUNDS, {1, 2, 3, 4, 5, (uint32_t)-150});
    EXPECT_EQ(call(0x00070DB4), (uint32_t)-150);
}

} // namespace
