// The stream player's decode thread turn by turn against a scripted ATRAC
// decoder and a scripted song request: blocks written, compaction, refill
// threshold and pending refill, read errors and their recovery, decode
// errors, the end flag, pausing and the finish.
#include "stream_kit.h"
#include "guest/files/manager/exports.h"

#include <functional>

using namespace stream_kit;

namespace {

// Guest address of the thread's argument block, whose one word is the player's address.
constexpr uint32_t kArgs = 0x08580000;
// The entry at index 1 of the planted slots, matching the channel 1 the song is opened on. The
// neighbours differ, so a wrong index shows up in the recorded blocks.
constexpr uint32_t kHw = 0x21;

// One output call as the guest made it. first is the word at the start of the buffer, read at the
// time of the call because later decodes and compaction overwrite that memory.
struct Block {
    uint32_t hw, left, right, buffer, first, len;
};
// len keeps the last length the guest set, since the output call itself carries none. turns counts
// vertical blanks, one for each turn that reaches its wait.
struct Run {
    std::vector<Block> blocks;
    uint32_t len = 256;
    int turns = 0;
};
Run& run() {
    static Run r;
    return r;
}

// A loaded, started song whose request is ready, the channel's hardware
// slot planted, the output recorded.
void thread_setup() {
    ASSERT_NO_FATAL_FAILURE(setup_player());
    kit::plant_str(0x08500000, "disc0:/bgm/song1.at3");
    checked_call(0x15BA8, {SP, 0x08500000, 1});
    // begin() is enough because the open call above leaves a single request.
    files().reqs.begin()->second.status = 1;
    files().reqs.begin()->second.progress = 0;
    files().reqs.begin()->second.size = 0x9000;
    // The paused bit is set on purpose: the thread must drop it when it starts, or no turn would
    // decode.
    set_flags(STRB_OPENED | STRB_LOADED | STRB_STARTED | STRB_PAUSED);
    psp_write32(SP + STR_ATRAC, 2);
    psp_write32(SP + EFM_VOLUME, 0x6000);
    kit::plant32(PCM_SLOTS, {0x20, kHw, 0x22, 0x23});
    kit::plant32(kArgs, {SP});
    // The record is shared by all tests in the process, so it is emptied before the stubs start
    // filling it.
    run() = Run{};
    uint32_t* r = psp_cpu.gpr;
    nid(kNidMemcpy, 0, [r] {
        // Copies through a temporary, so the source and target may overlap. A length of 0 is
        // legal, as compaction makes the call even with nothing left to move.
        std::vector<uint8_t> tmp = kit::bytes(r[PSP_A1], r[PSP_A2]);
        if (!tmp.empty()) kit::plant(r[PSP_A0], tmp.data(), tmp.size());
        r[PSP_V0] = r[PSP_A0];
    });
    nid(kNidDataLen, 0, [r] { run().len = r[PSP_A1]; });
    nid(kNidPanned, 0, [r] {
        run().blocks.push_back({r[PSP_A0], r[PSP_A1], r[PSP_A2], r[PSP_A3],
                                r[PSP_A3] ? psp_read32(r[PSP_A3]) : 0xFFFFFFFFu, run().len});
        r[PSP_V0] = run().len;
    });
    log().clear();
}

// Runs the thread to its end; on_turn runs in each turn's vertical blank.
void run_thread(std::function<void(int)> on_turn = {}) {
    nid(kNidVblankCB, 0, [on_turn] {
        // t counts from 0, while run().turns already includes the current turn when on_turn is
        // called.
        const int t = run().turns++;
        if (on_turn) on_turn(t);
        // A stop for a thread that would never end: clearing the flags makes the loop finish, and
        // the turn counts in the tests then fail instead of hanging.
        if (run().turns > 200) set_flags(0);
    });
    EXPECT_EQ(checked_call(0x16040, {0x148, kArgs}), 0u);
}

// Scripts n good decodes of the same size, with the end flag on the last one only. A remaining
// count of -1 stands for a song wholly in memory, which needs no refill. The returned vector is
// always empty and callers ignore it.
std::vector<uint32_t> decodes(uint32_t samples, int n, int32_t remain = -1) {
    atrac().script.clear();
    for (int i = 0; i < n; ++i) atrac().script.push_back({0, samples, (uint32_t)(i == n - 1), remain});
    return {};
}

// The finish: one silent output, mode 6, exit status 0.
void expect_finish() {
    ASSERT_FALSE(run().blocks.empty());
    const Block last = run().blocks.back();
    EXPECT_EQ(last.hw, kHw);
    EXPECT_EQ(last.left, 0u);
    EXPECT_EQ(last.right, 0u);
    EXPECT_EQ(last.buffer, 0u);
    EXPECT_EQ(b(STR_MODE), 6u);
    ASSERT_EQ(calls_to(kNidExitThread).size(), 1u);
    EXPECT_EQ(calls_to(kNidExitThread)[0].args[0], 0u);
}

} // namespace

TEST(StreamThread, FullDecodesWriteABlockEveryTurnAndCompactEveryThird) {
    ASSERT_NO_FATAL_FAILURE(thread_setup());
    decodes(2048, 6);
    run_thread();
    EXPECT_EQ(flags() & 0x08u, 0u) << "a pause set before the start is dropped";
    // Six blocks plus the silent one that ends the song.
    ASSERT_EQ(run().blocks.size(), 7u);
    uint32_t buffer = run().blocks[0].buffer;
    EXPECT_EQ(buffer % 64, 0u);
    for (int i = 0; i < 6; ++i) {
        const Block& blk = run().blocks[i];
        EXPECT_EQ(blk.len, 2048u);
        EXPECT_EQ(blk.first, 2048u * i) << "samples in order";
        EXPECT_EQ(blk.left, 0x6000u);
        EXPECT_EQ(blk.right, 0x6000u);
        EXPECT_EQ(blk.hw, kHw);
        // A sample takes 4 bytes, so blocks start at 0, 8192 and 16384. After the third, 6144
        // samples have been played and the buffer is compacted, so the fourth starts at 0 again.
        EXPECT_EQ(blk.buffer, buffer + 4 * 2048 * (i % 3)) << i;
    }
    const auto copies = calls_to(kNidMemcpy);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].args[0], buffer);
    EXPECT_EQ(copies[0].args[1], buffer + 4 * 6144);
    EXPECT_EQ(copies[0].args[2], 0u) << "nothing left to move";
    EXPECT_EQ(w(STR_DECODED), 6u * 2048);
    EXPECT_EQ(run().turns, 6);
    EXPECT_TRUE(calls_to(files_manager::RESTART_READ_WINDOW).empty()) << "a song wholly in memory never refills";
    expect_finish();
}

// Output needs 2048 waiting samples, so 1024 a turn gives a block on turns 1 and 3. The fifth
// decode leaves 1024 waiting when the end flag arrives, and they are never played.
TEST(StreamThread, HalfDecodesWriteEverySecondTurnAndCountTheTurnsDecode) {
    ASSERT_NO_FATAL_FAILURE(thread_setup());
    decodes(1024, 5);
    run_thread();
    ASSERT_EQ(run().blocks.size(), 3u) << "two blocks, then the silent one; the last 1024 are dropped";
    EXPECT_EQ(run().blocks[0].first, 0u);
    EXPECT_EQ(run().blocks[1].first, 2048u);
    EXPECT_EQ(w(STR_DECODED), 2u * 1024) << "the turn's decode, not the block";
    expect_finish();
}

TEST(StreamThread, BlocksAreMultiplesOf64AndCarryTheRestOverCompaction) {
    ASSERT_NO_FATAL_FAILURE(thread_setup());
    // Sizes chosen so that no sum is a multiple of 64 and a different rest is carried each time.
    atrac().script = {{0, 1000}, {0, 1100}, {0, 2000}, {0, 2100}, {0, 100, 1}};
    run_thread();
    // filled 1000, 2100 -> block 2048 (rest 52), 4100 -> 2048 (rest 4), 6200 -> 2048
    // (rest 56, compacted: 56 carried), then 156 -> nothing.
    ASSERT_EQ(run().blocks.size(), 4u);
    EXPECT_EQ(run().blocks[0].len, 2048u);
    EXPECT_EQ(run().blocks[1].first, 2048u);
    EXPECT_EQ(run().blocks[2].first, 4096u);
    const auto copies = calls_to(kNidMemcpy);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].args[2], 4u * (6200 - 6144));
    // Only decodes from turns that wrote a block count, so the first 1000 and the last 100 are
    // missing from the sum.
    EXPECT_EQ(w(STR_DECODED), 1100u + 2000 + 2100);
    expect_finish();
}

TEST(StreamThread, RefillAtTheThresholdThenHandOverWhenRead) {
    struct Row {
        int32_t first_remain;
        uint32_t want_turn; // the turn whose remaining count first reaches the threshold
    };
    // Threshold = first / 2, at least 1; remaining counts go 9, 8, ... 1.
    for (Row row : {Row{10, 4}, Row{18, 0}, Row{1, 8}, Row{-1, 8}}) {
        // With a first count of 10 the threshold is 5. Turn i reports 9 - i remaining, so turn 4
        // is the first to reach 5. For 1 and -1 the half is below 1, so the threshold is 1 and
        // turn 8 reaches it.
        ASSERT_NO_FATAL_FAILURE(thread_setup());
        atrac().first_remain = row.first_remain;
        for (int i = 0; i < 9; ++i) atrac().script.push_back({0, 2048, 0, 9 - i});
        atrac().script.push_back({0, 2048, 1, -2});
        const uint32_t hash = w(STR_REQUEST);
        int refill_turn = -1;
        run_thread([&](int t) {
            // The vertical blank comes at the end of the turn, so the index recorded is that of
            // the turn that made the request.
            if (refill_turn < 0 && !calls_to(files_manager::RESTART_READ_WINDOW).empty()) refill_turn = t;
        });
        EXPECT_EQ(refill_turn, (int)row.want_turn) << row.first_remain;
        const auto reads = calls_to(files_manager::RESTART_READ_WINDOW);
        // The request is never made ready again here, so the turns after the refill find it
        // pending and must not ask twice.
        ASSERT_EQ(reads.size(), 1u) << "one read in flight: no second request while pending";
        EXPECT_EQ(reads[0].args[0], FM);
        EXPECT_EQ(reads[0].args[1], hash);
        EXPECT_EQ(reads[0].args[2], kReadBuf);
        EXPECT_EQ(reads[0].args[3], 0x8000u);
        EXPECT_EQ(reads[0].args[4], 0x1000u);
        EXPECT_EQ(calls_to(kNidStreamInfo)[0].args[0], 2u);
    }
}

TEST(StreamThread, PendingRefillWaitsForTheReadThenAddsItsBytes) {
    ASSERT_NO_FATAL_FAILURE(thread_setup());
    // A first count of 4 gives a threshold of 2, and each decode reports 2 remaining, so a refill
    // is due whenever none is pending.
    atrac().first_remain = 4;
    for (int i = 0; i < 6; ++i) atrac().script.push_back({0, 2048, i == 5 ? 1u : 0u, 2});
    const uint32_t hash = w(STR_REQUEST);
    run_thread([&](int t) {
        if (t == 2) { // the read finishes after three more turns
            files().reqs[hash].status = 1;
            files().reqs[hash].progress = 0;
            files().reqs[hash].size = 0x7000;
        }
    });
    // Turn 0 asks; turns 1 and 2 see it reading; turn 3 hands it over and asks again at once.
    const auto adds = calls_to(kNidAddData);
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0].args[0], 2u);
    EXPECT_EQ(adds[0].args[1], 0x7000u);
    // One from turn 0 and one from turn 3, right after the first read was handed over.
    EXPECT_EQ(calls_to(files_manager::RESTART_READ_WINDOW).size(), 2u);
    EXPECT_EQ(calls_to(files_manager::STATUS_OR_NONE).size(), 5u) << "turns 1-5 ask";
    EXPECT_EQ(run().blocks.size(), 7u);
    expect_finish();
}

TEST(StreamThread, ReadSizeIsCappedAndARefusedInfoStartsNoRead) {
    // The cap is 0x10000. The rows stand on it, just above and just below; 0xFFFFFFFF would pass a
    // signed compare as -1 and so shows that the compare is unsigned.
    const std::pair<uint32_t, uint32_t> rows[] = {{0x10000, 0x10000}, {0x10001, 0x10000}, {0xFFFFFFFF, 0x10000},
                                                  {0xFFFF, 0xFFFF}};
    for (auto [bytes, want] : rows) {
        ASSERT_NO_FATAL_FAILURE(thread_setup());
        atrac().first_remain = 2;
        atrac().stream_bytes = bytes;
        atrac().script = {{0, 2048, 1, 1}};
        run_thread();
        ASSERT_EQ(calls_to(files_manager::RESTART_READ_WINDOW).size(), 1u);
        EXPECT_EQ(calls_to(files_manager::RESTART_READ_WINDOW)[0].args[3], want) << std::hex << bytes;
    }
    ASSERT_NO_FATAL_FAILURE(thread_setup());
    atrac().first_remain = 2;
    // The decoder refuses to say where to read. No read starts, but the refill is marked pending
    // all the same, so turn 1 finds the request still ready from the setup and hands its bytes
    // over.
    atrac().stream_v0 = 0x80630001;
    atrac().script = {{0, 2048, 0, 1}, {0, 2048, 1, 1}};
    run_thread();
    EXPECT_TRUE(calls_to(files_manager::RESTART_READ_WINDOW).empty());
    EXPECT_EQ(calls_to(files_manager::STATUS_OR_NONE).size(), 1u) << "still marked pending: the next turn asks";
    EXPECT_EQ(calls_to(kNidAddData).size(), 1u) << "and hands over what the request holds";
    // Turn 0 makes the refused query; turn 1 asks again after the hand-over, because the remaining
    // count is still at the threshold.
    EXPECT_EQ(calls_to(kNidStreamInfo).size(), 2u);
}

TEST(StreamThread, ReadErrorRaisesTheFlagAndItsEndTellsTheFileManager) {
    ASSERT_NO_FATAL_FAILURE(thread_setup());
    atrac().first_remain = 4;
    for (int i = 0; i < 6; ++i) atrac().script.push_back({0, 2048, i == 5 ? 1u : 0u, 2});
    const uint32_t hash = w(STR_REQUEST);
    psp_write8(FM + 0x50, 0);
    std::vector<uint32_t> flag_seen;
    run_thread([&](int t) {
        // Recorded before the request is changed, so a change made in turn t shows in the flag
        // from turn t + 1. The error set in turn 0 is seen in turns 1 and 2, and the recovery in
        // turn 2 clears the flag in turn 3.
        flag_seen.push_back(w(STR_FILE_ERROR));
        if (t == 0) files().reqs[hash].progress = (int32_t)0x80010005; // the read fails
        if (t == 2) {
            files().reqs[hash].status = 1;
            files().reqs[hash].progress = 0;
        }
    });
    EXPECT_EQ(flag_seen, (std::vector<uint32_t>{0, 1, 1, 0, 0, 0}));
    // Set when the flag is cleared, not when the error is raised.
    EXPECT_EQ(psp_read8(FM + 0x50), 1u);
    EXPECT_EQ(calls_to(kNidAddData).size(), 1u) << "decoding went on meanwhile";
    // All six decodes were played despite the error, plus the silent block.
    EXPECT_EQ(run().blocks.size(), 7u);
}

// The check returns the request's status, or -1 when it is not listed. A progress of -2 means
// still reading and leaves the flag alone; another negative progress on a listed request raises
// it. A finished or vanished request clears the flag, and the file manager's byte becomes 1 only
// if the flag had been set.
TEST(StreamThread, CheckCasesAsRows) {
    // progress, status, file-error flag before -> v0, flag after, file manager byte
    struct Row {
        int32_t progress;
        bool listed;
        uint32_t status, flag_before;
        uint32_t want_v0, want_flag, want_byte;
    };
    const Row rows[] = {
        {-2, true, 0, 0, 0, 0, 0},       {-2, true, 0, 1, 0, 1, 0},
        {0, true, 1, 0, 1, 0, 0},        {0, true, 1, 1, 1, 0, 1},
        {-1, false, 0, 1, 0xFFFFFFFF, 0, 1}, {(int32_t)0x80010005, true, 0, 0, 0, 1, 0},
        {0, true, 7, 0, 7, 0, 0},
    };
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(thread_setup());
        const uint32_t hash = w(STR_REQUEST);
        files().reqs[hash] = Request{row.listed, row.status, row.progress, 0};
        psp_write32(SP + STR_FILE_ERROR, row.flag_before);
        psp_write8(FM + 0x50, 0);
        EXPECT_EQ(checked_call(0x15F44, {SP, hash}), row.want_v0) << row.progress;
        EXPECT_EQ(w(STR_FILE_ERROR), row.want_flag) << row.progress << " " << row.flag_before;
        EXPECT_EQ(psp_read8(FM + 0x50), row.want_byte) << row.progress << " " << row.flag_before;
    }
}

TEST(StreamThread, VanishedOrOddRequestEndsThePendingRefill) {
    for (uint32_t status : {0xFFFFFFFFu, 2u}) {
        ASSERT_NO_FATAL_FAILURE(thread_setup());
        atrac().first_remain = 4;
        // No decode carries the end flag, so only the check on the pending refill can end the
        // thread.
        for (int i = 0; i < 6; ++i) atrac().script.push_back({0, 2048, 0, 2});
        const uint32_t hash = w(STR_REQUEST);
        run_thread([&](int t) {
            if (t == 1) {
                // Progress stays at -2, the value of a read under way, so it is the status of 2
                // alone that ends the thread.
                if (status == 2) files().reqs[hash].status = 2, files().reqs[hash].progress = -2;
                else files().reqs[hash].listed = false;
            }
        });
        // Turn 0 asks and turn 1 still sees the read under way. The change made in turn 1's blank
        // is found at the next check, before a third decode.
        EXPECT_EQ(run().turns, 2) << status;
        EXPECT_EQ(calls_to(kNidDecode).size(), 2u);
        expect_finish();
    }
}

TEST(StreamThread, DecodeErrorEndsTheThreadButNoMoreDataDoesNot) {
    ASSERT_NO_FATAL_FAILURE(thread_setup());
    atrac().script = {{0, 2048}, {0x80630002, 0}};
    run_thread();
    // The good first decode reaches its vertical blank; the failing one leaves the loop before it.
    EXPECT_EQ(run().turns, 1) << "no wait after the error";
    ASSERT_EQ(calls_to(kNidErrorInfo).size(), 1u);
    EXPECT_EQ(calls_to(kNidErrorInfo)[0].args[0], 2u);
    expect_finish();

    ASSERT_NO_FATAL_FAILURE(thread_setup());
    // 0x80630023 is the one error value the loop lets pass: the samples that come with it are
    // still played, giving two blocks and the silent one.
    atrac().script = {{0x80630023, 2048}, {0x80630023, 2048, 1}};
    run_thread();
    EXPECT_TRUE(calls_to(kNidErrorInfo).empty());
    EXPECT_EQ(run().blocks.size(), 3u);
}

TEST(StreamThread, PauseHoldsAndAStopEndsAtTheNextTurn) {
    ASSERT_NO_FATAL_FAILURE(thread_setup());
    atrac().first_remain = 4;
    for (int i = 0; i < 10; ++i) atrac().script.push_back({0, 2048, 0, 2});
    std::vector<size_t> decoded;
    run_thread([&](int t) {
        // Sampled in the vertical blank, after the turn's decode. The pause set in turn 0 keeps
        // the count at 1 until turn 3 lifts it, and turn 4 decodes again.
        decoded.push_back(calls_to(kNidDecode).size());
        if (t == 0) set_flags(flags() | STRB_PAUSED);
        if (t == 3) set_flags(flags() & ~STRB_PAUSED);
        // The loop runs while any of these three bits is set, so all of them have to go to end it.
        if (t == 5) set_flags(flags() & ~(STRB_STARTED | STRB_FADING_IN | STRB_FADING_OUT));
    });
    EXPECT_EQ(decoded, (std::vector<size_t>{1, 1, 1, 1, 2, 3}));
    // The refill is asked for in turn 0, and only turns 4 and 5 look at it.
    EXPECT_EQ(calls_to(files_manager::STATUS_OR_NONE).size(), 2u) << "the pending refill is asked about only while playing";
    EXPECT_EQ(run().turns, 6);
    expect_finish();

    // A fade alone keeps the thread running.
    ASSERT_NO_FATAL_FAILURE(thread_setup());
    // STRB_STARTED is left out, so the fading bit alone has to carry all three decodes to the end
    // flag.
    set_flags(STRB_LOADED | STRB_FADING_OUT);
    decodes(2048, 3);
    run_thread();
    EXPECT_EQ(run().turns, 3);
}

// The loop head resumes from its registers and frame: s0 = player, s1/s2
// = filled/played, s3 = buffer, s4 = refill pending, s5 = threshold, s6/s7/fp
// the loop's constants; the saved registers at +0x10 of the 0x99F0 frame.
TEST(StreamThread, LoopHeadResumesFromItsRegisters) {
    ASSERT_NO_FATAL_FAILURE(thread_setup());
    atrac().script = {{0, 1024, 1, -1}};
    const uint32_t top = psp_cpu.gpr[PSP_SP];
    uint32_t* r = psp_cpu.gpr;
    r[PSP_SP] = top - 0x99F0;
    const uint32_t sp = r[PSP_SP];
    kit::fill(sp, 0x99F0, 0);
    // Marker values for the saved registers, s0 first, so the checks after the call show that each
    // one is restored from its own place.
    for (int i = 0; i < 10; ++i) psp_write32(sp + 0x10 + 4 * i, 0x5B000000u + (uint32_t)i);
    psp_write32(sp + 0x34, 0); // ra: back to the host
    psp_write32(sp, FM);
    r[PSP_S0] = SP;
    r[PSP_S1] = 1100;
    r[PSP_S2] = 0;
    // The buffer address is rounded down to a multiple of 64, the alignment the first test checks.
    r[PSP_S3] = (sp + 0x19F4) & ~63u;
    r[PSP_S4] = 0;
    r[PSP_S5] = 1;
    r[PSP_S6] = 0xFFFFFFFE;
    r[PSP_S7] = 0xFFFFFFFF;
    r[PSP_FP] = 0x80630023;
    set_flags(STRB_STARTED);
    // run_thread enters at the top of the thread, so this entry needs its own turn counter and
    // stop.
    nid(kNidVblankCB, 0, [] {
        if (++run().turns > 20) set_flags(0);
    });
    r[PSP_RA] = 0;
    // Enters in the middle of the thread, so everything the code before this point would have
    // prepared has to be in place by now.
    psp_call_from_host(0x160E8);
    EXPECT_EQ(r[PSP_SP], top);
    EXPECT_EQ(r[PSP_S0], 0x5B000000u);
    EXPECT_EQ(r[PSP_FP], 0x5B000008u);
    ASSERT_EQ(run().blocks.size(), 2u);
    // 1100 + 1024 = 2124, and 33 * 64 = 2112, so 12 samples stay behind. A block may therefore be
    // longer than 2048.
    EXPECT_EQ(run().blocks[0].len, 2112u) << "1100 carried + 1024, cut to a multiple of 64";
    EXPECT_EQ(run().blocks[0].buffer, (sp + 0x19F4) & ~63u);
    EXPECT_EQ(b(STR_MODE), 6u);
}

// The refill check's and the refill request's pieces resume from their
// frames.
TEST(StreamThread, CheckPiecesResumeFromTheirFrame) {
    struct Row {
        uint32_t entry, v0_in, flag_before;
        uint32_t want_flag, want_byte;
    };
    // At 0x15F64 v0 still holds the progress value, so its three rows take the three branches:
    // still reading, failed, finished. The later entries start inside a branch: 0x15F90 raises the
    // flag, 0x15F98 hands the error on and clears it, 0x15FA8 only clears it, and the last three
    // leave the flag as it was.
    const Row rows[] = {
        {0x15F64, 0xFFFFFFFE, 1, 1, 0}, {0x15F64, 0x80010005, 0, 1, 0}, {0x15F64, 0, 1, 0, 1},
        {0x15F90, 0, 0, 1, 0},          {0x15F98, 0, 1, 0, 1},          {0x15FA8, 0, 1, 0, 0},
        {0x15FB8, 0, 1, 1, 0},          {0x15FBC, 0, 1, 1, 0},          {0x15FC0, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(thread_setup());
        const uint32_t hash = w(STR_REQUEST);
        files().reqs[hash].status = 1;
        uint32_t* r = psp_cpu.gpr;
        const uint32_t top = r[PSP_SP];
        r[PSP_SP] = top - 16;
        // The 16-byte frame: file manager, request hash, player and a return address of 0, which
        // leads back to the host.
        kit::plant32(r[PSP_SP], {FM, hash, SP, 0});
        psp_write32(SP + STR_FILE_ERROR, row.flag_before);
        psp_write8(FM + 0x50, 0);
        r[PSP_V0] = row.v0_in;
        r[PSP_RA] = 0;
        psp_call_from_host(row.entry);
        EXPECT_EQ(r[PSP_SP], top) << std::hex << row.entry;
        // Every entry ends by fetching the request's status, which was set to 1 above.
        EXPECT_EQ(r[PSP_V0], 1u) << std::hex << row.entry;
        EXPECT_EQ(w(STR_FILE_ERROR), row.want_flag) << std::hex << row.entry << " " << row.v0_in;
        EXPECT_EQ(psp_read8(FM + 0x50), row.want_byte) << std::hex << row.entry << " " << row.v0_in;
    }
    // The refill request after its info call: s0 = player, the words in the frame.
    ASSERT_NO_FATAL_FAILURE(thread_setup());
    uint32_t* r = psp_cpu.gpr;
    const uint32_t top = r[PSP_SP];
    r[PSP_SP] = top - 32;
    // Read address, size, file offset, the saved s0 and a return address of 0. The size of 0x20000
    // is over the cap, so the read below must ask for 0x10000.
    kit::plant32(r[PSP_SP], {kReadBuf + 64, 0x20000, 0x3000, 0x5C5C5C5C, 0});
    r[PSP_S0] = SP;
    // 0 stands for an info call that succeeded; an error here would start no read.
    r[PSP_V0] = 0;
    r[PSP_RA] = 0;
    files().reqs.begin()->second.status = 1;
    psp_call_from_host(0x15FF8);
    EXPECT_EQ(r[PSP_SP], top);
    EXPECT_EQ(r[PSP_S0], 0x5C5C5C5Cu);
    const Rec read = calls_to(files_manager::RESTART_READ_WINDOW).at(0);
    EXPECT_EQ(read.args[2], kReadBuf + 64);
    EXPECT_EQ(read.args[3], 0x10000u);
    EXPECT_EQ(read.args[4], 0x3000u);
}
