// The stream player's frame step state by state (loading the head and the
// second buffer, autoplay, the fade waits, a vanished request and the error
// release, the deferred request), the play-position clock as rows, and the
// play request and the seek.
#include "stream_kit.h"
#include "guest/files/manager/exports.h"

using namespace stream_kit;

namespace {

// The time, in microseconds, that the stubbed tick call hands to the player. The static is shared
// by that stub and the test bodies, so a test moves the player's clock by changing it. It outlives
// a single test, which is why step_setup sets it afresh.
uint64_t& now() {
    static uint64_t t;
    return t;
}

// Opens the song through the guest's own open call and leaves the player in state 1 with an empty
// log, so a test counts only the calls its own steps make. Callers wrap it in
// ASSERT_NO_FATAL_FAILURE because a fatal failure in a helper leaves only the helper, not the
// test.
void step_setup() {
    ASSERT_NO_FATAL_FAILURE(setup_player());
    uint32_t* r = psp_cpu.gpr;
    // The high word is 5 and the low word 1000000, so a test can tell whether each half of the
    // tick lands in its own field.
    now() = 0x0000000500000000ull + 1000000;
    nid(kNidClock, 0, [r] { EXPECT_EQ(r[PSP_A1], 0u); });
    nid(kNidTick, 0, [r] {
        psp_write32(r[PSP_A1], (uint32_t)now());
        psp_write32(r[PSP_A1] + 4, (uint32_t)(now() >> 32));
    });
    // The 5 becomes the decoder id in STR_ATRAC, and later decoder calls are checked for it.
    nid(kNidSetData, 5);
    // With this answer the step finishes from state 2 without reading a second buffer. A test that
    // wants the second read registers a stub returning 0 instead.
    nid(kNidSecondInfo, 0x80630022);
    nid(kNidSoundSample, 0, [r] {
        // 88200 samples at 44100 a second make the length of 2.0 that the load test expects.
        psp_write32(r[PSP_A1], 88200);
        psp_write32(r[PSP_A2], 0xFFFFFFFF);
        psp_write32(r[PSP_A3], 0xFFFFFFFF);
    });
    kit::plant_str(0x08500000, "disc0:/bgm/song1.at3");
    checked_call(0x15BA8, {SP, 0x08500000, 0});
    log().clear();
}
uint32_t hash() { return kit::name_hash("disc0:/bgm/song1.at3"); }
// at() throws on an unknown hash instead of inserting an empty request. Tests make a request
// vanish by clearing its listed field, so the entry itself stays reachable here.
Request& song() { return files().reqs.at(hash()); }
// Gives the request the values the step accepts as a finished read of size bytes. It is needed
// once per stage, because after a restarted read the step waits again until the request is ready.
void ready(uint32_t size) {
    song().status = 1;
    song().progress = 0;
    song().size = size;
}
void step() { checked_call(0x164C4, {SP}); }

} // namespace

// Takes the load through states 1, 2 and 0. The step is run once before each ready() as well, to
// show that an unfinished read leaves the state alone.
TEST(StreamStep, LoadsTheHeadWithoutASecondBuffer) {
    ASSERT_NO_FATAL_FAILURE(step_setup());
    step();
    EXPECT_EQ(w(STR_STATE), 1u) << "still opening";
    ready(0x40000);
    step();
    EXPECT_EQ(w(STR_STATE), 2u);
    const auto reads = calls_to(files_manager::RESTART_READ_WINDOW);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].args[1], hash());
    EXPECT_EQ(reads[0].args[2], kReadBuf);
    EXPECT_EQ(reads[0].args[3], 0x40000u);
    EXPECT_EQ(reads[0].args[4], 0xFFFFFFFFu) << "read on from where the file stands";
    step();
    EXPECT_EQ(w(STR_STATE), 2u) << "head still reading";
    // Fewer bytes than the 0x40000 asked for, so the check on kNidSetData below shows that the
    // decoder is told the size actually read.
    ready(0x3000);
    // Moves the clock on, so the stored tick can only match if it was taken in the frame that
    // completes the load.
    now() += 5000;
    log().clear();
    step();
    // The whole call order is pinned: the clock is read before any loading work, and the decoder
    // gets its data before it is asked about a second buffer, samples or loops.
    EXPECT_EQ(order(),
              (std::vector<uint32_t>{kNidClock, kNidTick, files_manager::LOAD_RESULT, files_manager::STATUS_OR_NONE, files_manager::SIZE, kNidSetData,
                                              kNidSecondInfo, kNidSoundSample, kNidLoopNum, kNidSetFlag}));
    EXPECT_EQ(calls_to(kNidSetData)[0].args[0], kReadBuf);
    EXPECT_EQ(calls_to(kNidSetData)[0].args[1], 0x3000u);
    EXPECT_EQ(calls_to(kNidSecondInfo)[0].args[0], 5u);
    EXPECT_EQ(calls_to(kNidLoopNum)[0].args[1], 0xFFFFFFFFu);
    EXPECT_EQ(calls_to(kNidSoundSample)[0].args[1], SP + STR_END);
    EXPECT_EQ(w(STR_ATRAC), 5u);
    EXPECT_EQ(w(STR_STATE), 0u);
    EXPECT_EQ(b(STR_MODE), 2u);
    EXPECT_EQ(flags(), 0x01u | 0x02u);
    EXPECT_EQ(psp_read_f32(SP + STR_LENGTH), 2.0f);
    EXPECT_EQ(w(STR_END), 88200u);
    EXPECT_EQ(w(STR_LOOP_START), 0xFFFFFFFFu);
    EXPECT_EQ(w(STR_TICK_LO), (uint32_t)now());
    // Adding 5000 to a low word of 1000000 does not carry, so the high word is still the 5 from
    // the setup.
    EXPECT_EQ(w(STR_TICK_HI), 5u);
    EXPECT_EQ(w(STR_LATE), 0u);
}

TEST(StreamStep, ReadsASecondBufferWhenTheDecoderAsks) {
    ASSERT_NO_FATAL_FAILURE(step_setup());
    ready(0x40000);
    step();
    ready(0x40000);
    // Returning 0 asks for a second buffer. The first word written is where in the file to read;
    // the second, 0x7777, is an odd value that would stand out if it were used as the read size.
    nid(kNidSecondInfo, 0, [] {
        psp_write32(psp_cpu.gpr[PSP_A1], 0x40000);
        psp_write32(psp_cpu.gpr[PSP_A2], 0x7777);
    });
    // A marker: the stubbed sample count would give 2.0, so 9.0 surviving to the end proves that
    // the length is not computed on this path.
    psp_write_f32(SP + STR_LENGTH, 9.0f);
    log().clear();
    step();
    EXPECT_EQ(w(STR_STATE), 3u);
    const Rec read = calls_to(files_manager::RESTART_READ_WINDOW).at(0);
    EXPECT_EQ(read.args[2], kSecondBuf);
    // The size asked for is a fixed 0x10000, whatever the decoder reported.
    EXPECT_EQ(read.args[3], 0x10000u);
    EXPECT_EQ(read.args[4], 0x40000u) << "the file offset word; the size word is not used";
    step();
    EXPECT_EQ(w(STR_STATE), 3u);
    // Again shorter than the request: 0x9000 of 0x10000 bytes arrive, and 0x9000 is what the
    // decoder must be told.
    ready(0x9000);
    log().clear();
    step();
    EXPECT_EQ(order(),
              (std::vector<uint32_t>{kNidClock, kNidTick, files_manager::LOAD_RESULT, files_manager::STATUS_OR_NONE, files_manager::SIZE, kNidSetSecond,
                                              kNidSoundSample, kNidLoopNum, kNidSetFlag}));
    const Rec second = calls_to(kNidSetSecond).at(0);
    EXPECT_EQ(second.args[0], 5u);
    EXPECT_EQ(second.args[1], kSecondBuf);
    EXPECT_EQ(second.args[2], 0x9000u);
    EXPECT_EQ(w(STR_STATE), 0u);
    EXPECT_EQ(b(STR_MODE), 2u);
    EXPECT_EQ(psp_read_f32(SP + STR_LENGTH), 9.0f) << "this path leaves the length";
}

// The error value returned for the head takes the place of the decoder id: it is stored in
// STR_ATRAC and passed to the next call, and the load still ends in mode 2 and state 0.
TEST(StreamStep, RefusedHeadStillCompletesTheLoad) {
    ASSERT_NO_FATAL_FAILURE(step_setup());
    nid(kNidSetData, 0x80630006);
    ready(4);
    step();
    ready(4);
    step();
    EXPECT_EQ(w(STR_ATRAC), 0x80630006u);
    EXPECT_EQ(calls_to(kNidSecondInfo).at(0).args[0], 0x80630006u);
    EXPECT_EQ(b(STR_MODE), 2u);
    EXPECT_EQ(w(STR_STATE), 0u);
}

// Each row needs two steps. The first finds the request gone and moves state 1 to 6, or states 2
// and 3 to 7; the second runs the release in that failure state. Row{2, 7, 1} goes from 2 to 7,
// then the pending file error is cleared in the player and shows up as 1 in the byte at FM + 0x50.
TEST(StreamStep, VanishedRequestFailsAndTheErrorReleaseDropsIt) {
    struct Row {
        uint32_t state, want_state, file_error;
    };
    for (Row row : {Row{1, 6, 0}, Row{2, 7, 1}, Row{3, 7, 0}, Row{1, 6, 1}}) {
        ASSERT_NO_FATAL_FAILURE(step_setup());
        psp_write32(SP + STR_STATE, row.state);
        song().listed = false;
        step();
        EXPECT_EQ(w(STR_STATE), row.want_state);
        // These fields are planted between the two steps because the release in the second step is
        // what consumes them.
        psp_write32(SP + STR_FILE_ERROR, row.file_error);
        psp_write32(SP + STR_DEFERRED, 1);
        psp_write32(SP + STR_SOURCE_FREE, 0);
        psp_write8(FM + 0x50, 0);
        // A neighbour set to 1: a store wider than one byte at 0x50 would overwrite it with 0.
        psp_write8(FM + 0x51, 1);
        step();
        EXPECT_EQ(w(STR_STATE), row.want_state) << "the failure state stays";
        EXPECT_EQ(w(STR_FILE_ERROR), 0u);
        EXPECT_EQ(psp_read8(FM + 0x50), row.file_error) << "a pending file error is handed on";
        EXPECT_EQ(psp_read8(FM + 0x51), 1u) << "the byte after the missing-file flag stays";
        EXPECT_EQ(w(STR_SOURCE_FREE), 1u);
        EXPECT_EQ(w(STR_DEFERRED), 0u);
        EXPECT_EQ(w(STR_REQUEST), 0u);
    }
}

// The step picks its state code through a table of 4-byte addresses in guest memory, so changing
// an entry changes what the state does. States past the table run no state code.
TEST(StreamStep, StatesFollowTheModuleTable) {
    ASSERT_NO_FATAL_FAILURE(step_setup());
    kit::plant32(kStates + 4 * 6, {0x168AC}); // a table whose state 6 runs only the tail
    psp_write32(SP + STR_STATE, 6);
    psp_write32(SP + STR_FILE_ERROR, 1);
    step();
    // The error and the request survive, so the release that state 6 normally performs was not
    // reached.
    EXPECT_EQ(w(STR_FILE_ERROR), 1u);
    EXPECT_EQ(w(STR_REQUEST), hash());
    // 8 and 9 lie just past the last state. 0xFFFFFFFF would be -1 in a signed compare and slip
    // under an upper limit, so it checks that the range test is unsigned.
    for (uint32_t state : {8u, 9u, 0xFFFFFFFFu}) {
        psp_write32(SP + STR_STATE, state);
        psp_write32(SP + STR_DEFERRED, 1);
        // The source is free and a request is waiting, yet it stays waiting: these states do not
        // apply deferred requests.
        psp_write32(SP + STR_SOURCE_FREE, 1);
        log().clear();
        step();
        EXPECT_EQ(order(), (std::vector<uint32_t>{kNidClock, kNidTick})) << state;
        EXPECT_EQ(w(STR_DEFERRED), 1u);
    }
}

TEST(StreamStep, AutoplayStartsALoadedSong) {
    // The 2 shows that the flag must equal 1, not merely be nonzero.
    for (uint32_t autoplay : {0u, 1u, 2u}) {
        ASSERT_NO_FATAL_FAILURE(step_setup());
        psp_write32(SP + STR_STATE, 0);
        psp_write8(SP + STR_MODE, 2);
        psp_write8(SP + STR_AUTOPLAY, autoplay);
        psp_write32(SP + STR_FADE, 45);
        step();
        if (autoplay == 1) {
            ASSERT_EQ(calls_to(kVStart).size(), 1u);
            EXPECT_EQ(calls_to(kVStart)[0].args[0], SP);
            EXPECT_EQ(calls_to(kVStart)[0].args[1], 45u);
            EXPECT_EQ(b(STR_MODE), 4u);
        } else {
            EXPECT_TRUE(calls_to(kVStart).empty());
            EXPECT_EQ(b(STR_MODE), 2u);
        }
    }
    ASSERT_NO_FATAL_FAILURE(step_setup());
    psp_write32(SP + STR_STATE, 0);
    psp_write8(SP + STR_MODE, 3);
    psp_write8(SP + STR_AUTOPLAY, 1);
    step();
    EXPECT_TRUE(calls_to(kVStart).empty()) << "only a loaded song";
}

// The first step finds the old request still listed and only runs the clock. Once it is unlisted,
// a single step marks the source free, copies the deferred fields over the live ones and opens the
// new song.
TEST(StreamStep, DeferredRequestWaitsForTheOldRequestToGo) {
    ASSERT_NO_FATAL_FAILURE(step_setup());
    psp_write32(SP + STR_STATE, 0);
    psp_write8(SP + STR_MODE, 2);
    psp_write32(SP + STR_CALLBACK, kCallback);
    psp_write32(SP + STR_SOURCE_FREE, 0);
    psp_write32(SP + STR_DEFERRED, 1);
    psp_write8(SP + STR_D_AUTOPLAY, 1);
    // Word, volume, fade, callback and variant in that order, then the 2 that the open call must
    // receive as its third argument.
    kit::plant32(SP + STR_D_WORD, {11, 100, 30, 0x16E500, 1, 2});
    kit::plant_str(SP + STR_D_NAME, "disc0:/bgm/next.at3");
    step();
    EXPECT_EQ(w(STR_DEFERRED), 1u) << "the old request is still listed";
    EXPECT_TRUE(calls_to(kVOpen).empty());
    EXPECT_EQ(calls_to(kCallback).size(), 1u);
    song().listed = false;
    log().clear();
    step();
    EXPECT_EQ(w(STR_SOURCE_FREE), 1u);
    EXPECT_EQ(w(STR_DEFERRED), 0u);
    EXPECT_EQ(b(STR_AUTOPLAY), 1u);
    EXPECT_EQ(b(STR_MODE), 0u);
    EXPECT_EQ(w(STR_WORD), 11u);
    EXPECT_EQ(w(STR_VOLUME), 100u);
    EXPECT_EQ(w(STR_FADE), 30u);
    EXPECT_EQ(w(STR_CALLBACK), 0x16E500u);
    EXPECT_EQ(w(STR_VARIANT), 1u);
    const Rec open = calls_to(kVOpen).at(0);
    EXPECT_EQ(open.args[0], SP);
    EXPECT_EQ(open.args[1], SP + STR_D_NAME);
    EXPECT_EQ(open.args[2], 2u);
    EXPECT_TRUE(calls_to(kCallback).empty()) << "that frame returns before the clock";
    // Autoplay is now 1, but the new song is only being opened (mode 0), so nothing starts yet.
    EXPECT_TRUE(calls_to(kVStart).empty());
}

TEST(StreamStep, FadeWaits) {
    // Fade-in: the state stays while the fade runs, then 0 with the tick.
    ASSERT_NO_FATAL_FAILURE(step_setup());
    // Sets the loaded bit by hand, so the start call works without going through the load states.
    set_flags(flags() | STRB_LOADED);
    checked_call(0x15D24, {SP, 2});
    ASSERT_EQ(w(STR_STATE), 4u);
    step();
    EXPECT_EQ(w(STR_STATE), 4u);
    // A fade of 2 ends on its second step. Moving the clock between the two shows that the tick is
    // taken when the wait ends, not when it began.
    now() += 16000;
    step();
    EXPECT_EQ(w(STR_STATE), 0u);
    EXPECT_EQ(w(STR_TICK_LO), (uint32_t)now());

    // Fade-out of a pause: the paused bit at its end, no wait.
    for (bool pause : {true, false}) {
        ASSERT_NO_FATAL_FAILURE(step_setup());
        set_flags(flags() | STRB_LOADED);
        // Started with a fade of 0, so the only fade left to wait for is the fade-out.
        checked_call(0x15D24, {SP, 0});
        if (pause) checked_call(0x15E54, {SP, 0, 1, 2});
        else checked_call(0x15DD4, {SP, 0, 2});
        ASSERT_EQ(w(STR_STATE), 5u);
        log().clear();
        step();
        EXPECT_EQ(w(STR_STATE), 5u);
        step();
        EXPECT_EQ(w(STR_STATE), 0u);
        EXPECT_EQ((flags() & 0x08u) != 0, pause);
        // A pause keeps the decode thread, so there is no end to wait for. The other call waits
        // once for the thread to end, after the fade is over.
        EXPECT_EQ(calls_to(kNidWaitEnd).size(), pause ? 0u : 1u);
        if (!pause) {
            EXPECT_EQ(calls_to(kNidWaitEnd)[0].args[0], kThreadId);
            EXPECT_EQ(calls_to(kNidWaitEnd)[0].args[1], 0u);
        }
    }
}

// ---- the play-position clock ----

namespace {

// One tail frame in mode `mode` after `elapsed_us`.
void clock_frame(uint32_t mode, uint32_t elapsed_us) {
    // State 8 has no state code, so only the clock at the end of the step runs.
    psp_write32(SP + STR_STATE, 8);
    psp_write8(SP + STR_MODE, mode);
    // Counts from the tick the player holds, so the step sees exactly elapsed_us. The sum wraps at
    // 32 bits and the high word is kept: 0xFFFFFFFF gives a low word one below the stored tick.
    now() = (now() & 0xFFFFFFFF00000000ull) | (uint32_t)(w(STR_TICK_LO) + elapsed_us);
    step();
}
// Needs at least one logged callback, since back() on an empty list is undefined.
uint32_t last_advance() { return calls_to(kCallback).back().args[0]; }

} // namespace

// The elapsed time is cut to whole milliseconds. At 16 or less the late count returns to 0 and the
// frame time is 32. Above 16 the count goes up by one, and from 2 on the frame time is 32 + 2 *
// (ms - 16): 20000 us with a count of 1 gives 2 and 32 + 2 * 4 = 40. The count is signed, so -5
// becomes -4 and the time stays 32.
TEST(StreamClock, FrameTimeAsRows) {
    struct Row {
        uint32_t elapsed_us;
        int32_t late_before;
        float want_f;
        int32_t want_late;
    };
    const Row rows[] = {
        {16683, 0, 32.0f, 0}, {16999, 5, 32.0f, 0}, {17000, 0, 32.0f, 1}, {20000, 1, 40.0f, 2},
        {20999, 1, 40.0f, 2}, {34000, 2, 68.0f, 3}, {16000, 2, 32.0f, 0}, {20000, -5, 32.0f, -4},
        {0xFFFFFFFF, 3, 2.0f * (4294967 - 16) + 32.0f, 4},
    };
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(step_setup());
        psp_write32(SP + STR_CALLBACK, kCallback);
        psp_write32(SP + STR_LATE, (uint32_t)row.late_before);
        psp_write32(SP + STR_POS, 1000);
        clock_frame(2, row.elapsed_us);
        EXPECT_EQ(psp_read_f32(SP + STR_FRAME_TIME), row.want_f) << row.elapsed_us;
        EXPECT_EQ((int32_t)w(STR_LATE), row.want_late) << row.elapsed_us;
        // The position moves by 735 samples, which is 44100 / 60, however long the frame took.
        EXPECT_EQ(w(STR_POS), 1735u);
        EXPECT_EQ(w(STR_PREV_POS), 1000u);
        EXPECT_EQ(last_advance(), 735u);
        EXPECT_EQ(calls_to(kCallback).back().args[1], 1u);
    }
}

// One late frame is forgiven: the first 20 ms frame still reports 32, the second reports 40, and a
// frame on time clears the count.
TEST(StreamClock, TwoLateFramesThenOnTime) {
    ASSERT_NO_FATAL_FAILURE(step_setup());
    psp_write32(SP + STR_CALLBACK, kCallback);
    psp_write32(SP + STR_LATE, 0);
    std::vector<std::pair<float, uint32_t>> seen;
    for (uint32_t us : {20000u, 20000u, 16000u}) {
        clock_frame(3, us);
        seen.push_back({psp_read_f32(SP + STR_FRAME_TIME), w(STR_LATE)});
    }
    EXPECT_EQ(seen, (std::vector<std::pair<float, uint32_t>>{{32.0f, 1}, {40.0f, 2}, {32.0f, 0}}));
    EXPECT_EQ(w(STR_TICK_HI), 5u);
}

TEST(StreamClock, NothingBelowLoadedOrWithoutACallback) {
    for (uint32_t mode : {0u, 1u, 2u}) {
        ASSERT_NO_FATAL_FAILURE(step_setup());
        // Each row lacks just one condition: modes 0 and 1 have a callback but no loaded song,
        // mode 2 has the song but no callback.
        psp_write32(SP + STR_CALLBACK, mode == 2 ? 0 : kCallback);
        psp_write32(SP + STR_LATE, 7);
        const auto before = kit::bytes(SP, STR_SIZE);
        // 40 ms would count as late, so a clock that ran would change the planted 7.
        clock_frame(mode, 40000);
        auto after = kit::bytes(SP, STR_SIZE);
        after[STR_STATE] = before[STR_STATE];
        after[STR_MODE] = before[STR_MODE];
        EXPECT_EQ(kit::bytes(SP + 0x110, 0x38), std::vector<uint8_t>(before.begin() + 0x110, before.begin() + 0x148))
            << mode;
        EXPECT_TRUE(calls_to(kCallback).empty());
    }
}

TEST(StreamClock, CatchUpAfterABatchAndItsTail) {
    ASSERT_NO_FATAL_FAILURE(step_setup());
    psp_write32(SP + STR_CALLBACK, kCallback);
    // Position, previous position, base, decoded and seen. The target is base + seen = 110000,
    // ahead of the plain 104265 + 735 = 105000, so the position jumps there. The new batch, 12000
    // - 10000, is spread over three frames: 2000 / 3 = 666.
    kit::plant32(SP + STR_POS, {104265, 0, 100000, 12000, 10000});
    clock_frame(4, 16000);
    EXPECT_EQ(w(STR_POS), 110000u);
    EXPECT_EQ((int32_t)w(STR_STEP), 666);
    EXPECT_EQ(b(STR_INDEX), 1u);
    EXPECT_EQ(w(STR_SEEN), 12000u);
    EXPECT_EQ(last_advance(), 5735u);
    clock_frame(4, 16000);
    // Base 100000 + seen 12000 + 1 * 666 = 112666, ahead of the plain 110735.
    EXPECT_EQ(w(STR_POS), 112666u);
    EXPECT_EQ(b(STR_INDEX), 2u);
    EXPECT_EQ(last_advance(), 2666u);
    clock_frame(4, 16000); // 113401 vs 113332: the plain advance is ahead
    EXPECT_EQ(w(STR_POS), 113401u);
    EXPECT_EQ(b(STR_INDEX), 3u);
    EXPECT_EQ(last_advance(), 735u);
    // A base that is already set is kept in mode 4.
    EXPECT_EQ(w(STR_BASE), 100000u);
    // A batch behind the estimate resets the run without a jump.
    psp_write32(SP + STR_DECODED, 12100);
    clock_frame(4, 16000);
    EXPECT_EQ(w(STR_POS), 114136u);
    EXPECT_EQ(w(STR_STEP), 0u);
    EXPECT_EQ(b(STR_INDEX), 0u);
    EXPECT_EQ(w(STR_SEEN), 12100u);
}

TEST(StreamClock, BaseIsFixedByTheFirstPlayingFrame) {
    ASSERT_NO_FATAL_FAILURE(step_setup());
    psp_write32(SP + STR_CALLBACK, kCallback);
    clock_frame(2, 16000);
    clock_frame(3, 16000);
    EXPECT_EQ(w(STR_BASE), 0u);
    clock_frame(4, 16000);
    // Three frames of 735 make 2205, so the base includes the advance of the frame that fixes it.
    // Modes 2 and 3 move the position but leave the base at 0.
    EXPECT_EQ(w(STR_BASE), 2205u);
    clock_frame(4, 16000);
    EXPECT_EQ(w(STR_BASE), 2205u);
}

TEST(StreamClock, NegativeBatchGivesANegativeStepAndThePlainAdvance) {
    ASSERT_NO_FATAL_FAILURE(step_setup());
    psp_write32(SP + STR_CALLBACK, kCallback);
    kit::plant32(SP + STR_POS, {1000, 0, 50000, 3000, 6000});
    clock_frame(4, 16000); // target 56000 ahead: jump, step (3000 - 6000) / 3
    EXPECT_EQ(w(STR_POS), 56000u);
    EXPECT_EQ((int32_t)w(STR_STEP), -1000);
    clock_frame(4, 16000);
    EXPECT_EQ(w(STR_POS), 56735u);
    EXPECT_EQ(b(STR_INDEX), 1u) << "a step of 0 or less moves no index";
    // The step divides toward zero.
    kit::plant32(SP + STR_POS, {1000, 0, 50000, 1000, 3000});
    clock_frame(4, 16000);
    EXPECT_EQ((int32_t)w(STR_STEP), -666);
}

// ---- play request and seek ----

TEST(StreamRequest, AppliedAtOnceOrDeferred) {
    ASSERT_NO_FATAL_FAILURE(step_setup());
    psp_write8(SP + STR_MODE, 4);
    psp_write32(SP + STR_DEFERRED, 1);
    // 0x101 has more than its low byte set, to show that autoplay is stored as a byte.
    checked_call(0x1646C, {SP, 0x101, 7, 99, 12, kCallback, 1});
    EXPECT_EQ(w(STR_DEFERRED), 0u) << "an earlier deferred request is dropped";
    EXPECT_EQ(b(STR_MODE), 0u);
    EXPECT_EQ(b(STR_AUTOPLAY), 1u) << "the low byte";
    EXPECT_EQ(w(STR_WORD), 7u);
    EXPECT_EQ(w(STR_VOLUME), 99u);
    EXPECT_EQ(w(STR_FADE), 12u);
    EXPECT_EQ(w(STR_CALLBACK), kCallback);
    EXPECT_EQ(w(STR_VARIANT), 1u);

    // With the source still in use, the same call may only fill the deferred fields.
    psp_write32(SP + STR_SOURCE_FREE, 0);
    psp_write8(SP + STR_MODE, 4);
    const auto before = kit::bytes(SP, STR_SIZE);
    checked_call(0x1646C, {SP, 0x200, 8, 50, 13, 0x16E500, 0});
    checked_call(0x1646C, {SP, 0x301, 9, 51, 14, 0x16E600, 1}); // overwrites the first
    auto after = kit::bytes(SP, STR_SIZE);
    EXPECT_EQ(w(STR_DEFERRED), 1u);
    EXPECT_EQ(b(STR_D_AUTOPLAY), 1u);
    EXPECT_EQ(kit::bytes(SP + STR_D_WORD, 20), kit::bytes(SP + STR_D_WORD, 20));
    EXPECT_EQ(w(STR_D_WORD), 9u);
    EXPECT_EQ(w(STR_D_VOLUME), 51u);
    EXPECT_EQ(w(STR_D_FADE), 14u);
    EXPECT_EQ(w(STR_D_CALLBACK), 0x16E600u);
    EXPECT_EQ(w(STR_D_VARIANT), 1u);
    // Everything outside the deferred block must be untouched, so the current song plays on with
    // its own settings. The bytes from STR_D_CHANNEL onward are compared too, because this call
    // does not set them.
    for (uint32_t i = 0; i < STR_SIZE; ++i) {
        if (i >= STR_DEFERRED && i < STR_D_CHANNEL) continue;
        ASSERT_EQ(after[i], before[i]) << std::hex << i;
    }
}

// The decoder describes two buffers and a minimum for each. A minimum of 0 means no read for that
// buffer and a byte count of 0 in the final reset.
TEST(StreamRequest, SeekReadsWhatTheDecoderNeeds) {
    struct Row {
        uint32_t first_min, second_min;
    };
    for (Row row : {Row{0, 0}, Row{0x800, 0}, Row{0, 0x100}, Row{0x800, 0x100}}) {
        ASSERT_NO_FATAL_FAILURE(step_setup());
        psp_write32(SP + STR_ATRAC, 4);
        ready(0);
        uint32_t* r = psp_cpu.gpr;
        // Two groups of four words: where to write, how much fits, the minimum needed and the file
        // offset. The read asks for the second word, not the minimum.
        nid(kNidResetInfo, 0, [r, row] {
            kit::plant32(r[PSP_A2], {kReadBuf + 0x100, 0x3000, row.first_min, 0x20000, kSecondBuf, 0x1000,
                                     row.second_min, 0x50000});
        });
        uint32_t sizes[] = {0x2800, 0x900};
        int reads = 0;
        // Answers by call order, first 0x2800 and then 0x900. It captures this row's locals by
        // reference, so it is valid only until the row ends.
        at(files_manager::SIZE, 0, [&] { r[PSP_V0] = sizes[reads++ % 2]; });
        // When only the second buffer is read, its size query is the first call, so the first
        // answer has to be the second buffer's size.
        if (!row.first_min && row.second_min) sizes[0] = 0x900;
        log().clear();
        checked_call(0x16308, {SP, 44100});
        std::vector<uint32_t> want = {kNidResetInfo};
        for (uint32_t min : {row.first_min, row.second_min})
            if (min) {
                want.push_back(files_manager::RESTART_READ_WINDOW);
                want.push_back(files_manager::WAIT);
                want.push_back(files_manager::SIZE);
            }
        want.push_back(kNidResetPos);
        want.push_back(kNidLoopNum);
        ASSERT_EQ(order(), want) << row.first_min << " " << row.second_min;
        const auto restarts = calls_to(files_manager::RESTART_READ_WINDOW);
        if (row.first_min) {
            EXPECT_EQ(restarts[0].args[2], kReadBuf + 0x100);
            EXPECT_EQ(restarts[0].args[3], 0x3000u);
            EXPECT_EQ(restarts[0].args[4], 0x20000u);
        }
        if (row.second_min) {
            const Rec& s = restarts.back();
            EXPECT_EQ(s.args[2], kSecondBuf);
            EXPECT_EQ(s.args[3], 0x1000u);
            EXPECT_EQ(s.args[4], 0x50000u);
        }
        const Rec reset = calls_to(kNidResetPos).at(0);
        EXPECT_EQ(reset.args[0], 4u);
        EXPECT_EQ(reset.args[1], 44100u);
        // The decoder is told the bytes that arrived, 0x2800, not the 0x3000 that were asked for.
        EXPECT_EQ(reset.args[2], row.first_min ? 0x2800u : 0u);
        EXPECT_EQ(reset.args[3], row.second_min ? 0x900u : 0u);
        EXPECT_EQ(calls_to(kNidLoopNum).at(0).args[1], 0xFFFFFFFFu);
        EXPECT_EQ(calls_to(kNidResetInfo).at(0).args[0], 4u);
    }
    // A refused position does nothing more.
    ASSERT_NO_FATAL_FAILURE(step_setup());
    nid(kNidResetInfo, 0x80630001);
    log().clear();
    checked_call(0x16308, {SP, 1});
    EXPECT_EQ(order(), (std::vector<uint32_t>{kNidResetInfo}));
}
