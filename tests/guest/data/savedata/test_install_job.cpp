// The game-data install job: the state 1 handler's sorting of the
// firmware's result, the frames from start to outcome, the error message
// path and the job results.
#include "savedata_kit.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

#include <gtest/gtest.h>

namespace {

using namespace sk;

int32_t job_outcome() { return (int32_t)call(0x13828, {kJob}); }

TEST(InstallJob, StateOneSortsTheResult) {
    struct Case {
        uint32_t result, word588, state;
        bool message;
        int32_t outcome;
    };
    const Case cases[] = {
        {0, 0, 6, false, 1},          {3, 0, 6, false, 1},          {0x7FFFFFFF, 0, 6, false, 1},
        {0xFFFFFFFF, 0, 5, false, -2}, {0x80110301, 1, 5, false, -2}, {1, 1, 3, false, -1},
        {2, 0, 3, false, -1},          {2, 7, 2, true, 0},
    };
    for (const Case& c : cases) {
        sk::setup();
        psp_write32(kJob + IJ_STATE, 1);
        psp_write32(kJob + IJ_RESULT, c.result);
        psp_write32(kJob + IJ_WORD588, c.word588);
        EXPECT_EQ(call(0x13550, {kJob}), c.state) << std::hex << c.result;
        call(0x13668, {kJob});
        EXPECT_EQ(psp_read32(kJob + IJ_STATE), c.state) << std::hex << c.result;
        EXPECT_EQ(job_outcome(), c.outcome) << std::hex << c.result;
        const auto m = calls_to(ui_dialogs::MSG_DIALOG_ERROR_CODE);
        ASSERT_EQ(m.size(), c.message ? 2u : 0u) << std::hex << c.result; // once per handler run
        if (c.message) {
            EXPECT_EQ(m[0].args[1], 0x8011032Au);
        }
    }
}

// From the start to the outcome, frame by frame: the frame that shuts the
// dialog down still sees it busy; a result of 2 with the word set shows the
// message and ends once it has closed.
TEST(InstallJob, FramesFromStartToOutcome) {
    struct Case {
        uint32_t result, word588;
        int frames; // dispatches until the job leaves its running states
        int32_t outcome;
    };
    const Case cases[] = {{0, 0, 3, 1}, {0x80110340, 0, 3, -2}, {1, 0, 3, -1}, {2, 1, 6, -1}};
    for (const Case& c : cases) {
        sk::setup();
        g_install_result = c.result;
        g_install_word588 = c.word588;
        call(0x137E8, {kJob, kIm + IM_NAME, 0xE6C2C, 0xE6C64, 0xE6C84, 0xE6C84});
        EXPECT_EQ(psp_read32(kJob + IJ_STATE), 1u);
        int frames = 0;
        while (job_outcome() == 0 && frames < 20) {
            call(0x136C4, {kJob});
            end_frame();
            ++frames;
        }
        EXPECT_EQ(frames, c.frames) << c.result;
        EXPECT_EQ(job_outcome(), c.outcome) << c.result;
        EXPECT_EQ(call(0x13820, {kJob}), c.result);
        EXPECT_EQ(calls_to(kGiShutdown).size(), 1u);
        // Final states stay.
        call(0x136C4, {kJob});
        EXPECT_EQ(job_outcome(), c.outcome);
    }
}

TEST(InstallJob, ResetAndArenaRelease) {
    sk::setup();
    // Bytes +6, +7 and the vtable word stay.
    const kit::Untouched u(kJob, IJ_SIZE);
    call(0x13444, {kJob, 0x10042, 0x8000});
    EXPECT_TRUE(u.only({{0, 6}, {8, 0x598}}));
    EXPECT_EQ(psp_read32(kJob + IJ_STATE), 0u);
    EXPECT_EQ(psp_read16(kJob + IJ_ARENA), 0x42u);
    EXPECT_EQ(kit::bytes(kJob + IJ_BLOCK, 0x598u), std::vector<uint8_t>(0x598u, 0));
    EXPECT_EQ(job_outcome(), 1); // never started: installed
    ASSERT_EQ(calls_to(sys::HEAP_CREATE_POOL_ARENA).size(), 1u);
    EXPECT_EQ(calls_to(sys::HEAP_CREATE_POOL_ARENA)[0].args[1], 0x42u);
    EXPECT_EQ(calls_to(sys::HEAP_CREATE_POOL_ARENA)[0].args[2], 0x8000u);
    call(0x134B4, {kJob});
    ASSERT_EQ(calls_to(sys::HEAP_DELETE_POOL_ARENA).size(), 1u);
    EXPECT_EQ(calls_to(sys::HEAP_DELETE_POOL_ARENA)[0].args[1], 0x42u);
    g_log.clear();
    call(0x13444, {kJob, 0xFFFF, 0});
    call(0x134B4, {kJob});
    EXPECT_TRUE(calls_to(sys::HEAP_CREATE_POOL_ARENA).empty());
    EXPECT_TRUE(calls_to(sys::HEAP_DELETE_POOL_ARENA).empty());
}

// A second start fills the block again without clearing what the fill does
// not write.
TEST(InstallJob, SecondStartKeepsUnwrittenFields) {
    sk::setup();
    call(0x137E8, {kJob, kIm + IM_NAME, 0xE6C2C, 0xE6C64, 0xE6C84, 0xE6C84});
    psp_write32(kJob + IJ_BLOCK + 0x20, 0x5555);
    answer_nid(kGiInit, [](const Call&) { g_install.start(); return 0u; });
    call(0x137E8, {kJob, kIm + IM_NAME, 0xE6C2C, 0xE6C64, 0xE6C84, 0xE6C84});
    EXPECT_EQ(psp_read32(kJob + IJ_BLOCK + 0x20), 0x5555u);
}

} // namespace
