// The job steps through the dispatch: one table of (step, result word,
// status word, question flag, button, size check) -> next state, dialogs,
// follow-up run and archive release, plus the waits, step 8's archive
// files and step 14's install outcomes.
#include "savedata_kit.h"
#include "guest/files/manager/exports.h"
#include "guest/ui/dialogs/exports.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace sk;
using Shown = std::vector<std::pair<uint32_t, uint32_t>>;

// Runs the guest's job-step dispatch from a prepared state and compares what it leaves behind.
// rows() lists the expectations, arrange() writes a row's inputs into guest memory and the fake
// services, and the table test dispatches once per row, then reads back the state, the dialogs,
// the follow-up run and the archive. Separate tests cover busy services, states past the last
// step, a replaced table entry, the shutdown poll, and steps 8 and 14, whose inputs do not fit a
// row. Each case begins with sk::setup(), because the cases share the kit's globals.
constexpr uint32_t NO_DATA = 0x80110327;
// Each pair is a dialog entry point and the argument expected with it, in the form shown()
// reports, so a row's dialogs can be compared in one go.
const std::pair<uint32_t, uint32_t> M2{ui_dialogs::NOTICE_BY_CODE,
                                       2}, M4{ui_dialogs::NOTICE_BY_CODE, 4}, M5{ui_dialogs::NOTICE_BY_KIND, 5},
    M6{ui_dialogs::NOTICE_BY_KIND, 6}, QA{ui_dialogs::QUESTION_BY_CHOICE, 0}, QB{ui_dialogs::QUESTION_BY_CHOICE, 1};
// The error dialog must carry the raw result word, so such rows name r twice: as the input and
// inside this pair.
std::pair<uint32_t, uint32_t> err(uint32_t r) { return {ui_dialogs::MSG_DIALOG_ERROR_CODE, r}; }

// One dispatch: the first six fields are planted by arrange(), the rest is what must come out. The
// defaults at the end mean that no run follows and the archive stays listed, so a row spells these
// out only when they differ.
struct Row {
    uint32_t step, r, w, flag, button, size_check;
    uint32_t next;
    Shown shown;
    std::optional<std::pair<uint32_t, uint32_t>> run = {}; // mode and +0x5F0 of a follow-up run
    // Compared for steps 9 to 13 only; on a row of another step it has no effect.
    bool released = false;
};

// Results that end steps 6, 9, 10, 12 and 13 in state 19 without a dialog. Steps 4 and 5 do not
// share this: there kSilent[1] shows the error dialog and leads to 17.
const uint32_t kSilent[4] = {0x80110306, 0x80110326, 0x80110386, 0x801103C6};

std::vector<Row> rows() {
    std::vector<Row> v;
    for (uint32_t s : {0u, 1u}) {
        // These results leave 20 here, not the 21 of other steps. Both count as done in
        // job_result(), but a starter that finds 20 passes 2 instead of 1, as test_param_block.cpp
        // checks.
        for (uint32_t r : {0u, 1u, 3u}) v.push_back({s, r, 0, 0, 0, 0, 20, {}});
        v.push_back({s, 2, 0, 0, 0, 0, 16, {M4}});
        v.push_back({s, NO_DATA, 0, 0, 0, 0, 17, {err(NO_DATA)}});
        v.push_back({s, 0xFFFFFFFF, 0, 0, 0, 0, 17, {err(0xFFFFFFFF)}});
    }
    for (uint32_t r : {0u, 1u}) v.push_back({2, r, 0, 0, 0, 0, 15, {M6}});
    v.push_back({2, 2, 0, 0, 0, 0, 16, {M4}});
    v.push_back({2, NO_DATA, 0, 0, 0, 0, 17, {err(NO_DATA)}});
    for (uint32_t r : {0u, 1u, 3u}) v.push_back({3, r, 0, 0, 0, 0, 21, {}});
    // Step 3 stays quiet on failure: 2 and NO_DATA, which step 2 answers with a dialog, both end
    // in 19 with nothing shown.
    for (uint32_t r : {2u, NO_DATA, kSilent[0]}) v.push_back({3, r, 0, 0, 0, 0, 19, {}});
    for (uint32_t s : {4u, 5u}) {
        for (uint32_t r : {0u, 1u}) v.push_back({s, r, 0, 0, 0, 0, 21, {}});
        v.push_back({s, 2, 0, 0, 0, 0, 16, {M4}});
        v.push_back({s, kSilent[1], 0, 0, 0, 0, 17, {err(kSilent[1])}});
    }
    // Step 6.
    v.push_back({6, NO_DATA, 0, 0, 0, 0, 7, {QA}});
    // Result 2 does not decide step 6 alone. With a status word of 0 or NO_DATA it asks QA just as
    // a NO_DATA result does; with 5 it gives notice M4, whether or not the question flag is set.
    v.push_back({6, 2, 0, 0, 0, 0, 7, {QA}});
    v.push_back({6, 2, NO_DATA, 0, 0, 0, 7, {QA}});
    v.push_back({6, 2, 5, 0, 0, 0, 16, {M4}});
    v.push_back({6, 2, 5, 1, 0, 0, 16, {M4}});
    for (uint32_t r : {0u, 1u}) v.push_back({6, r, 0, 0, 0, 0, 11, {QB}});
    // The flag skips question QB and goes straight to 12, the state that button 1 in step 11 also
    // reaches. No run starts here, while step 11 starts one.
    v.push_back({6, 0, 0, 1, 0, 0, 12, {}});
    for (uint32_t r : kSilent) v.push_back({6, r, 0, 0, 0, 0, 19, {}});
    // Values beside the known codes: NO_DATA + 1 is 0x80110328 and NO_DATA - 2 is 0x80110325.
    // NO_DATA - 1 would not do, since 0x80110326 is kSilent[1].
    for (uint32_t r : {NO_DATA + 1, NO_DATA - 2, 0x80000000u})
        v.push_back({6, r, 0, 0, 0, 0, 17, {err(r)}});
    // Step 7.
    v.push_back({7, 0, 0, 0, 1, 0, 8, {}});
    for (uint32_t b : {2u, 3u}) v.push_back({7, 0, 0, 0, b, 0, 16, {M4}});
    // A button value outside 1 to 3 ends the job in 21 with no notice, which job_result() reports
    // as 1.
    for (uint32_t b : {0u, 4u}) v.push_back({7, 0, 0, 0, b, 0, 21, {}});
    // Step 9.
    v.push_back({9, 0, 0, 0, 0, 0, 10, {}, {{13, 2}}});
    v.push_back({9, 2, 0, 0, 0, 0, 10, {}, {{13, 2}}});
    v.push_back({9, NO_DATA, 0, 0, 0, 0, 10, {}, {{13, 2}}});
    // The status word turns result 2 from a success into notice M4. The chain ends here, so the
    // archive has to go as well.
    v.push_back({9, 2, 1, 0, 0, 0, 16, {M4}, {}, true});
    for (uint32_t r : kSilent) v.push_back({9, r, 0, 0, 0, 0, 19, {}, {}, true});
    for (uint32_t r : {1u, 3u}) v.push_back({9, r, 0, 0, 0, 0, 17, {err(r)}, {}, true});
    // The result is 0 and the size word alone stops the chain, so a clean result must not hide a
    // failed size check.
    v.push_back({9, 0, 0, 0, 0, 1, 17, {M2}, {}, true});
    // Step 10.
    v.push_back({10, 0, 0, 0, 0, 0, 13, {}, {{17, 3}}});
    v.push_back({10, 2, 0, 0, 0, 0, 13, {}, {{17, 3}}});
    v.push_back({10, 2, 1, 0, 0, 0, 16, {M4}, {}, true});
    v.push_back({10, kSilent[2], 0, 0, 0, 0, 19, {}, {}, true});
    // NO_DATA is an error here and in step 13, although steps 9 and 12 go on with it.
    for (uint32_t r : {NO_DATA, 1u}) v.push_back({10, r, 0, 0, 0, 0, 17, {err(r)}, {}, true});
    // Step 11.
    v.push_back({11, 0, 0, 0, 1, 0, 12, {}, {{22, 2}}});
    for (uint32_t b : {2u, 3u}) v.push_back({11, 0, 0, 0, b, 0, 16, {M4}});
    v.push_back({11, 0, 0, 0, 0, 0, 21, {}});
    // Step 12 never touches the archive.
    v.push_back({12, 0, 0, 0, 0, 0, 13, {}, {{17, 3}}});
    v.push_back({12, NO_DATA, 0, 0, 0, 0, 13, {}, {{17, 3}}});
    v.push_back({12, 2, 0, 0, 0, 0, 13, {}, {{17, 3}}});
    v.push_back({12, 2, 1, 0, 0, 0, 16, {M4}});
    v.push_back({12, kSilent[3], 0, 0, 0, 0, 19, {}});
    v.push_back({12, 1, 0, 0, 0, 0, 17, {err(1)}});
    v.push_back({12, 0, 0, 0, 0, 7, 17, {M2}});
    // Step 13 always releases the archive.
    v.push_back({13, 0, 0, 0, 0, 0, 15, {M5}, {}, true});
    v.push_back({13, 2, 0, 0, 0, 0, 15, {M5}, {}, true});
    // With the flag set the closing notice M5 is dropped, so the job ends in 21 at once instead of
    // waiting in 15. The flag does not hide errors, as the last rows of this step show.
    v.push_back({13, 0, 0, 1, 0, 0, 21, {}, {}, true});
    v.push_back({13, 2, 1, 0, 0, 0, 16, {M4}, {}, true});
    v.push_back({13, kSilent[0], 0, 0, 0, 0, 19, {}, {}, true});
    for (uint32_t r : {NO_DATA, 1u}) v.push_back({13, r, 0, 1, 0, 0, 17, {err(r)}, {}, true});
    // Steps 15 to 17.
    v.push_back({15, 0, 0, 0, 0, 0, 21, {}});
    v.push_back({16, 0, 0, 0, 0, 0, 18, {}});
    v.push_back({17, 0, 0, 0, 0, 0, 19, {}});
    return v;
}

// The expected job_result() for a state, so each row checks that mapping too: 18 gives -1, 19
// gives -2, 20 and 21 give 1, and the steps still under way give 0.
int32_t result_for(uint32_t s) { return s == 18 ? -1 : s == 19 ? -2 : (s == 20 || s == 21) ? 1 : 0; }

const uint32_t kArchiveKey = kit::name_hash(kArchive);

void arrange(const Row& row) {
    sk::setup();
    psp_write32(kIm + IM_JOB_STATE, row.step);
    psp_write32(kBlock + SB_RESULT, row.r);
    psp_write32(kBlock + SB_STATUS, row.w);
    psp_write32(kIm + IM_QUESTION, row.flag);
    psp_write32(kButtonWord, row.button);
    psp_write32(kBlock + SB_SIZE_RECORD, kIm + IM_SIZE_RECORD);
    // A marker. The follow-up runs in the table store 2 or 3 here, so finding 0x99 afterwards
    // shows that the word was not written.
    psp_write32(kBlock + SB_MULTI_CALL, 0x99);
    psp_write32(kIm + IM_SIZE_RECORD + 0x24, row.size_check);
    kit::plant_str(kIm + IM_SIZE_TEXT, "ABCDEFGHIJ");
    psp_write32(kIm + IM_ARCHIVE, kArchiveKey);
    // The archive must be listed beforehand, or a release could not be told from an archive that
    // was never there.
    g_reqs[kArchiveKey] = Req{};
    g_outcomes.push_back({0x1111, 0, 0}); // what a follow-up run answers
}

TEST(JobSteps, TableOfResultsAndAnswers) {
    for (const Row& row : rows()) {
        arrange(row);
        SCOPED_TRACE(::testing::Message() << "step " << row.step << " r=" << std::hex << row.r << " w=" << row.w
                                          << " flag=" << row.flag << " button=" << row.button
                                          << " size=" << row.size_check);
        call(0x14ED4, {kIm});
        EXPECT_EQ(state(), row.next);
        EXPECT_EQ(shown(), row.shown);
        EXPECT_EQ(job_result(), result_for(row.next));
        const auto starts = calls_to(kSdInit);
        if (row.run) {
            ASSERT_EQ(starts.size(), 1u);
            EXPECT_EQ(starts[0].args[0], kBlock);
            EXPECT_EQ(blk(SB_MODE), row.run->first);
            EXPECT_EQ(blk(SB_MULTI_CALL), row.run->second);
            // 0x1111 is the outcome queued by arrange(); finding it in the block shows that the
            // run was started and answered there.
            EXPECT_EQ(blk(SB_RESULT), 0x1111u);
        } else {
            EXPECT_TRUE(starts.empty());
            EXPECT_EQ(blk(SB_MULTI_CALL), 0x99u);
        }
        if (row.step >= 9 && row.step <= 13) {
            EXPECT_EQ(req(kArchiveKey) == nullptr, row.released);
        }
        if (row.shown == Shown{M2}) {
            // Seven of the ten characters planted by arrange() reach the notice.
            EXPECT_EQ(kit::str(calls_to(ui_dialogs::NOTICE_BY_CODE)[0].args[2]), "ABCDEFG");
        }
        if (row.step == 7 && row.next == 8) {
            EXPECT_EQ(im(IM_ARCHIVE), kit::name_hash(kArchive));
            const auto opens = calls_to(files_manager::OPEN_PLAIN);
            ASSERT_EQ(opens.size(), 1u);
            EXPECT_EQ(opens[0].args[0], kFm);
            EXPECT_EQ(kit::str(opens[0].args[1]), kArchive);
            EXPECT_EQ(opens[0].args[2], 0xFFFFu);
        } else {
            EXPECT_TRUE(calls_to(files_manager::OPEN_PLAIN).empty());
        }
    }
}

// A step whose utility or dialog is still busy answers its own state and
// shows nothing; the dialog steps ask the dialog, the others the utility.
TEST(JobSteps, BusyStepsWait) {
    for (uint32_t step = 0; step < 18; ++step) {
        // These two wait for an archive and an install job instead and have tests of their own.
        if (step == 8 || step == 14) continue;
        const bool dialog = step == 7 || step == 11 || step >= 15;
        for (uint32_t busy : {2u, 3u, 4u}) {
            // Result 2, status word 1 and button 1 would move a step on if it did not wait, for
            // example 7 to 8 or 9 to 16. The expected fields of this row are not read.
            arrange({step, 2, 1, 0, 1, 1, 0, {}});
            (dialog ? g_dialog : g_savedata).status = busy;
            call(0x14ED4, {kIm});
            EXPECT_EQ(state(), step) << step << " " << busy;
            EXPECT_TRUE(shown().empty()) << step;
            EXPECT_TRUE(calls_to(kSdInit).empty()) << step;
            EXPECT_EQ(req(kArchiveKey) != nullptr, true) << step;
        }
    }
}

TEST(JobSteps, FinalStatesAreNotDispatched) {
    // 18 is the first state past the steps. 0x80000000 is negative as a signed number and would
    // pass a signed "below 18" check, so the bound has to be unsigned.
    for (uint32_t s : {18u, 19u, 20u, 21u, 22u, 0x80000000u}) {
        sk::setup();
        psp_write32(kIm + IM_JOB_STATE, s);
        // A marker in the return register: it comes back only if the dispatch leaves v0 alone.
        psp_cpu.gpr[PSP_V0] = 0xC0FFEE;
        EXPECT_EQ(call(0x14ED4, {kIm}), 0xC0FFEEu);
        EXPECT_EQ(state(), s);
        EXPECT_EQ(g_log.size(), 0u);
    }
}

// The dispatch goes through the module's step table, so the table decides.
TEST(JobSteps, DispatchFollowsTheStepTable) {
    sk::setup();
    // The table holds one 4-byte address per state and the step entries lie 16 bytes apart, so
    // state 3 now leads to entry 0 + 240, which is step 15.
    kit::plant32(JOB_STEP_TABLE + 4 * 3, {JOB_STEP_ENTRY0 + 16 * 15});
    psp_write32(kIm + IM_JOB_STATE, 3);
    call(0x14ED4, {kIm});
    EXPECT_EQ(state(), 21u); // step 15 with no dialog open
}

TEST(JobSteps, ShutdownPollEndsOnlyAFinishedRun) {
    for (uint32_t status : {0u, 1u, 2u, 3u, 4u, 5u}) {
        sk::setup();
        g_savedata.status = status;
        call(0x13B7C, {kIm});
        EXPECT_EQ(calls_to(kSdShutdown).size(), status == 3 ? 1u : 0u) << status;
    }
}

// Step 8 waits for the archive, then takes its four files without waiting
// for them, closes each, and starts the size query over the entry list.
TEST(JobSteps, Step8LoadsTheArchiveFiles) {
    sk::setup();
    psp_write32(kIm + IM_JOB_STATE, 8);
    psp_write32(kIm + IM_ARCHIVE, kArchiveKey);
    psp_write32(kIm + IM_ENTRY_COUNT, 1);
    g_reqs[kArchiveKey] = Req{0, 0, 0, true};
    // Member 2 has status 0, so its address must arrive as 0 and not as the planted 0x08A02000,
    // while its size 0x102 is still taken.
    for (int i = 0; i < 4; ++i)
        g_reqs[kit::name_hash(kMembers[i])] = Req{i == 2 ? 0u : 1u, 0x08A00000u + 0x1000u * (uint32_t)i,
                                                 0x100u + (uint32_t)i, true};
    call(0x14ED4, {kIm});
    EXPECT_EQ(state(), 8u);
    EXPECT_TRUE(calls_to(files_manager::OPEN_MEMBER).empty());
    g_reqs[kArchiveKey].status = 2; // anything but 0 goes on
    // Queued after the first dispatch, which only waits; the size query started by the second one
    // uses it.
    g_outcomes.push_back({0, 0, 0});
    call(0x14ED4, {kIm});
    EXPECT_EQ(state(), 9u);
    const auto opens = calls_to(files_manager::OPEN_MEMBER);
    ASSERT_EQ(opens.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(kit::str(opens[i].args[1]), kMembers[i]);
        EXPECT_EQ(opens[i].args[2], kArchiveKey);
        EXPECT_EQ(opens[i].args[3], 0xFFFFu);
        EXPECT_EQ(opens[i].args[4], 0u);
        const uint32_t rec = kBlock + SB_FILE1 + 16 * (uint32_t)i;
        EXPECT_EQ(psp_read32(rec), i == 2 ? 0u : 0x08A00000u + 0x1000u * (uint32_t)i);
        EXPECT_EQ(psp_read32(rec + 8), 0x100u + (uint32_t)i);
        EXPECT_EQ(req(kit::name_hash(kMembers[i])), nullptr);
    }
    // The new-data record repeats file 1 and points to the block's own title, the same result as
    // the first file setter gives without a second buffer.
    EXPECT_EQ(psp_read32(kIm + IM_NEW_DATA), 0x08A00000u);
    EXPECT_EQ(psp_read32(kIm + IM_NEW_DATA + 16), kBlock + SB_TITLE);
    EXPECT_NE(req(kArchiveKey), nullptr); // stays listed for the later steps
    EXPECT_EQ(blk(SB_MODE), 22u);
    EXPECT_EQ(blk(SB_MULTI_CALL), 2u);
    // The record points to the entry list and not to the single entry, so the query covers the
    // whole list.
    EXPECT_EQ(im(IM_SIZE_RECORD + 8), kIm + IM_SIZE_ENTRIES);
    EXPECT_EQ(calls_to(kSdInit).size(), 1u);
}

// Step 14: one frame of the install job per dispatch, and its outcome.
TEST(JobSteps, Step14FollowsTheInstallJob) {
    struct Case {
        uint32_t job_state, install_status, next;
    };
    // A running install and an open dialog keep the manager in 14, and so does job state 4. Job
    // states 0 and 6 end in 21, 3 in 18 and 5 in 19.
    const Case cases[] = {{1, 2, 14}, {2, 0, 14}, {0, 0, 21}, {6, 0, 21}, {3, 0, 18}, {5, 0, 19}, {4, 0, 14}};
    for (const Case& c : cases) {
        sk::setup();
        psp_write32(kIm + IM_JOB_STATE, 14);
        psp_write32(kJob + IJ_STATE, c.job_state);
        g_install.status = c.install_status;
        // Job state 2 is the case that waits on a dialog, so only there is one left open.
        g_dialog.status = c.job_state == 2 ? 2 : 0;
        call(0x14ED4, {kIm});
        EXPECT_EQ(state(), c.next) << c.job_state;
        // The tick is due on each dispatch, including the one that ends the job.
        EXPECT_EQ(calls_to(kPowerTick).size(), 1u);
        EXPECT_EQ(calls_to(kPowerTick)[0].args[0], 6u);
    }
}

} // namespace
