// The save requests end to end over the scripted firmware and dialogs: one
// run per request kind and path, frame by frame through the manager's step,
// the driver and the frame's end, with the dialogs that came up, the frames
// it took and what the driver answered.
#include "savedata_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

#include <gtest/gtest.h>

namespace {

using namespace sk;
using Shown = std::vector<std::pair<uint32_t, uint32_t>>;

// One code, three paths, depending on the run that gets it. In a load's mode 15 it leads to the
// error message, in a save's mode 12 to the new-save question and an extra mode 13 run, and in the
// mode 17 run to a retry.
constexpr uint32_t NO_DATA = 0x80110327;

// The frame count includes the frame in which the answer came.
struct Driven {
    int32_t answer = 0;
    int frames = 0;
};

// Frames until the driver answers something other than 0.
Driven drive(uint32_t interactive, int limit = 300) {
    // The frame counts in the scenarios depend on this order: the manager steps, the driver looks
    // at the result, and only then does the frame end. A driver that never answers stops at the
    // limit with answer 0, so the caller's comparison fails instead of hanging.
    Driven run;
    while (run.frames < limit) {
        call(0x15038, {kIm});
        run.answer = (int32_t)call(0x1CA1C, {kG, interactive});
        end_frame();
        ++run.frames;
        if (run.answer != 0) break;
    }
    return run;
}

// One row of the table. Outcomes are used up one per savedata run and buttons in the order the
// dialogs come up, so both lists must follow the path the row describes. The defaulted fields at
// the end let most rows leave out the install result and the stick.
struct Scenario {
    const char* name;
    uint32_t starter, a1, interactive;
    std::vector<Outcome> outcomes;
    std::vector<uint32_t> buttons;
    // 1 is done or go on, -1 a no from the player or the install worker, -2 a failure that brought
    // no question.
    int32_t answer;
    int frames;
    Shown shown;
    std::vector<uint32_t> modes; // modes of the savedata runs, in order
    uint32_t install_result = 0;
    bool stick_arrived = false;
};

// Each pair is a dialog's address and the choice passed to it. QA is the question for a new save,
// QB the one for a save that lies there already; M5 closes a save, M6 a load and M4 a declined
// save.
const std::pair<uint32_t, uint32_t> M4{ui_dialogs::NOTICE_BY_CODE,
                                       4}, M5{ui_dialogs::NOTICE_BY_KIND, 5}, M6{ui_dialogs::NOTICE_BY_KIND, 6},
    QA{ui_dialogs::QUESTION_BY_CHOICE, 0}, QB{ui_dialogs::QUESTION_BY_CHOICE, 1};
// The second half is the result code the message must carry, so a dialog shown with the wrong code
// fails the comparison too.
std::pair<uint32_t, uint32_t> err(uint32_t r) { return {ui_dialogs::MSG_DIALOG_ERROR_CODE, r}; }
std::pair<uint32_t, uint32_t> dlg(uint32_t a) { return {a, 0}; }

std::vector<Scenario> scenarios() {
    const uint32_t LOAD = 0x1BFF8, SAVE = 0x1BEB4, FRESH = 0x1BDCC, INSTALL = 0x1C128, DELETE = 0x1C1C4;
    std::vector<Scenario> v;
    v.push_back({"load", LOAD, 0, 1, {{0}}, {}, 1, 6, {M6}, {15}});
    // With a1 at 1 the load shows no closing message, which takes away three frames: 3 here
    // against 6 above.
    v.push_back({"load, second variant", LOAD, 1, 1, {{0}}, {}, 1, 3, {}, {15}});
    v.push_back({"load without a save, yes: go on", LOAD, 0, 1, {{NO_DATA}}, {1, 1}, 1, 9,
                 {err(NO_DATA), dlg(ui_dialogs::QUESTION_E5C80)}, {15}});
    // The three buttons go to the error message, the question and the closing message. The 2 is
    // the no, which starts a second mode 15 run, and that one takes the second outcome.
    v.push_back({"load without a save, no: load again", LOAD, 0, 1, {{NO_DATA}, {0}}, {1, 2, 1}, 1, 14,
                 {err(NO_DATA), dlg(ui_dialogs::QUESTION_E5C80), M6}, {15, 15}});
    v.push_back({"load without a save, not interactive", LOAD, 0, 0, {{NO_DATA}}, {}, -2, 6, {err(NO_DATA)}, {15}});
    // The retry puts a mode 7 run between two tries: the first 15 gets 0x80110383, 7 gets 0 and
    // the second 15 gets 0. The player sees no dialog.
    v.push_back({"load, retry code", LOAD, 1, 1, {{0x80110383}, {0}, {0}}, {}, 1, 7, {}, {15, 7, 15}});
    // The mode 22 run comes only after the yes; the declined save below ends with mode 12 alone.
    // With a1 at 1 the question, the mode 22 run and the closing message all drop out, leaving 12
    // and 17.
    v.push_back({"save over a save", SAVE, 0, 1, {{0}, {0}, {0}}, {1, 1}, 1, 13, {QB, M5}, {12, 22, 17}});
    v.push_back({"save over a save, no", SAVE, 0, 1, {{0}}, {2}, -1, 9, {QB, M4}, {12}});
    v.push_back({"save at once", SAVE, 1, 1, {{0}, {0}}, {}, 1, 6, {}, {12, 17}});
    v.push_back({"save, new save", SAVE, 0, 1, {{NO_DATA}, {0}, {0}, {0}}, {1, 1}, 1, 16, {QA, M5},
                 {12, 22, 13, 17}});
    // The mode 22 run itself ends with result 0; the 1 further on in its outcome is what makes the
    // room too small. Notice 2 and the save's error question follow, and mode 17 is never reached.
    v.push_back({"save, too little room", SAVE, 0, 1, {{0}, {0, 0, 1}}, {1, 1, 1}, 1, 14,
                 {QB, {ui_dialogs::NOTICE_BY_CODE, 2}, dlg(ui_dialogs::QUESTION_E5C4C)}, {12, 22}});
    v.push_back({"save, retry code 0x80110327 after the size query", SAVE, 1, 1,
                 {{0}, {NO_DATA}, {0}, {0}, {0}}, {1}, 1, 16, {err(NO_DATA)}, {12, 17, 7, 12, 17}});
    // The first mode 12 run asks to overwrite, and the yes runs the delete in mode 21. The save
    // then starts over from mode 12, which now gets 0 and so brings up QB. Four dialogs need four
    // buttons.
    v.push_back({"save, overwrite: delete, then a fresh save", SAVE, 0, 1,
                 {{0x80110306}, {0}, {0}, {0}, {0}}, {1, 1, 1, 1}, 1, 23,
                 {dlg(ui_dialogs::QUESTION_E5768), dlg(ui_dialogs::NOTICE_E5C28), QB, M5}, {12, 21, 12, 22, 17}});
    // The no to the overwrite leads to the error question, and the yes there gives 1 although
    // nothing was written.
    v.push_back({"save, overwrite declined", SAVE, 0, 1, {{0x80110386}}, {2, 1}, 1, 9,
                 {dlg(ui_dialogs::QUESTION_E5768), dlg(ui_dialogs::QUESTION_E5C4C)}, {12}});
    // A fresh save does not offer to overwrite: its code goes straight to the error question.
    v.push_back({"fresh save, overwrite code takes the error question", FRESH, 0, 1, {{0x801103C6}}, {1}, 1, 6,
                 {dlg(ui_dialogs::QUESTION_E5C4C)}, {12}});
    // An install makes no savedata run, so its result comes from the install queue and the list of
    // modes stays empty. Only the retry row below has one, the mode 7 run.
    v.push_back({"install", INSTALL, 0, 1, {}, {}, 1, 3, {}, {}, 0});
    v.push_back({"install declined by the worker", INSTALL, 0, 1, {}, {}, -1, 3, {}, {}, 1});
    v.push_back({"install failed, not interactive", INSTALL, 0, 0, {}, {}, -2, 3, {}, {}, 0x80110340});
    v.push_back({"install failed, retry code", INSTALL, 0, 1, {{0}}, {}, 1, 7, {}, {7}, 0x80111902});
    v.push_back({"delete", DELETE, 0, 1, {{0}}, {}, 1, 3, {}, {21}});
    // A failed delete answers -2 even for an interactive caller: the error message comes up, but
    // no question after it.
    v.push_back({"delete failed", DELETE, 0, 1, {{0xFFFFFFFF}}, {}, -2, 6, {err(0xFFFFFFFF)}, {21}});
    // The confirmation comes before any job. A yes adds its three frames to the plain run, 6
    // against 3, while a no ends with -1 after 4 frames without a single savedata run.
    v.push_back({"stick confirmation, yes", LOAD, 1, 1, {{0}}, {1}, 1, 6, {dlg(ui_dialogs::QUESTION_E5D50)}, {15}, 0, true});
    v.push_back({"stick confirmation, no", SAVE, 0, 1, {}, {2}, -1, 4, {dlg(ui_dialogs::QUESTION_E5CE0)}, {}, 0, true});
    v.push_back({"stick confirmation of a delete", DELETE, 0, 1, {{0}}, {1}, 1, 6, {dlg(ui_dialogs::QUESTION_E5E38)},
                 {21}, 0, true});
    v.push_back({"stick confirmation of an install", INSTALL, 0, 1, {}, {2}, -1, 4,
                 {dlg(ui_dialogs::QUESTION_E5DC0)}, {}, 0, true});
    return v;
}

// Reads only the outcomes, buttons, install result and stick flag of a row; starter, expected
// answer and the rest are left to the caller.
void arrange(const Scenario& s) {
    sk::setup();
    for (const Outcome& o : s.outcomes) g_outcomes.push_back(o);
    for (uint32_t b : s.buttons) g_buttons.push_back(b);
    g_install_results.push_back(s.install_result);
    if (s.stick_arrived) psp_write32(kIm + IM_ARRIVAL, 1);
    psp_write32(kIm + IM_ARCHIVE, 0);
    g_reqs[kit::name_hash(kArchive)] = Req{1, 0x08A00000, 0x40, true};
    for (const std::string& m : kMembers) g_reqs[kit::name_hash(m)] = Req{1, 0x08A10000, 0x20, true};
}

TEST(SaveDriver, EveryRequestKindEndToEnd) {
    for (const Scenario& s : scenarios()) {
        arrange(s);
        SCOPED_TRACE(s.name);
        call(s.starter, {kG, s.a1});
        const Driven run = drive(s.interactive);
        EXPECT_EQ(run.answer, s.answer);
        EXPECT_EQ(run.frames, s.frames);
        EXPECT_EQ(shown(), s.shown);
        EXPECT_EQ(g_modes, s.modes);
        // Every end but the yes to an error question leaves no request.
        const bool yes_to_error = !s.shown.empty() && s.answer == 1 &&
                                  (s.shown.back().first == ui_dialogs::QUESTION_E5C80 ||
                                   s.shown.back().first == ui_dialogs::QUESTION_E5C4C);
        // Kinds 0 to 4 are requests; 5 in the kind byte means that none is pending.
        EXPECT_EQ(req_byte(SR_KIND), yes_to_error ? req_byte(SR_KIND) : (int8_t)5);
        if (yes_to_error) {
            EXPECT_NE(req_byte(SR_KIND), 5);
            EXPECT_EQ(call(0x1CA1C, {kG, 1}), 1u); // and again on the next call
        }
        // Holds on both paths: with no request the driver answers 1 at once, and a kept yes gives
        // 1 each time it is asked.
        EXPECT_EQ(call(0x1CA1C, {kG, 1}), 1u);
    }
}

// A load that succeeds clears progress flag 0x283; other kinds leave it.
TEST(SaveDriver, LoadClearsTheProgressFlag) {
    for (uint32_t starter : {0x1BFF8u, 0x1BEB4u}) {
        // Two outcomes cover both starters: the load uses one for mode 15, the save at once two
        // for modes 12 and 17. The expected values are placeholders, as the test makes its own
        // checks.
        arrange({"", starter, 1, 1, {{0}, {0}}, {}, 1, 0, {}, {}});
        call(starter, {kG, 1});
        drive(1);
        const auto clears = calls_to(data_progress::CLEAR_FLAG);
        ASSERT_EQ(clears.size(), starter == 0x1BFF8 ? 1u : 0u);
        if (!clears.empty()) {
            EXPECT_EQ(clears[0].args[0], data_progress::globals::PROGRESS_MODEL);
            EXPECT_EQ(clears[0].args[1], 0x283u);
        }
    }
}

// The retry: the screen fades out before the mode-7 job and back in after.
TEST(SaveDriver, RetryFadesAroundTheSizeJob) {
    for (uint32_t code : {0x80110323u, 0x80110383u, 0x80111902u}) {
        // The code fails the first mode 12 run; the three zeros then serve modes 7, 12 and 17.
        arrange({"", 0, 0, 1, {{code}, {0}, {0}, {0}}, {1, 1}, 1, 0, {}, {}});
        call(0x1BEB4, {kG, 1});
        EXPECT_EQ(drive(1).answer, 1);
        const auto order = callees();
        // Gives the position of the first call, or the end of the list if there was none. A
        // missing fade-in would therefore still pass the order check, which is why the calls to it
        // are counted as well.
        const auto at = [&](uint32_t a) { return std::find(order.begin(), order.end(), a) - order.begin(); };
        EXPECT_LT(at(sys::FADE_OUT), at(sys::FADE_IN)) << std::hex << code;
        EXPECT_EQ(calls_to(sys::FADE_OUT).at(0).args[0], sys::globals::FADER);
        EXPECT_EQ(calls_to(sys::FADE_IN).size(), 1u);
    }
}

// The starters' request bytes, the names their jobs get, and the restart.
TEST(SaveDriver, StartersRecordTheRequest) {
    struct Case {
        uint32_t fn, a1;
        int8_t kind;
        uint8_t variant, notify;
        uint32_t job_state;
    };
    // Only the low byte of a1 counts: 0x107 records variant 7 and job state 3, while 0x100 records
    // variant 0 and job state 2 although the whole word is not zero. The delete keeps its low
    // byte, 2, as the notify byte. An expected 0x44 or 0x33 means the starter left that byte
    // alone.
    const Case cases[] = {{0x1BFF8, 0x107, 0, 7, 0x33, 3}, {0x1BFF8, 0x100, 0, 0, 0x33, 2},
                          {0x1BEB4, 9, 1, 9, 1, 6},       {0x1BDCC, 9, 2, 0x44, 1, 6},
                          {0x1C128, 9, 3, 0x44, 0x33, 14}, {0x1C1C4, 0x102, 4, 0x44, 2, 4}};
    for (const Case& c : cases) {
        sk::setup();
        // Values no starter writes here, so a byte that was left alone can be told from one that
        // was set.
        psp_write8(kG + SR_STATUS, 0x7F);
        psp_write8(kG + SR_VARIANT, 0x44);
        psp_write8(kG + SR_NOTIFY, 0x33);
        call(c.fn, {kG, c.a1});
        EXPECT_EQ(req_byte(SR_STATUS), 0) << std::hex << c.fn;
        EXPECT_EQ(req_byte(SR_KIND), c.kind);
        EXPECT_EQ(psp_read8(kG + SR_VARIANT), c.variant);
        EXPECT_EQ(psp_read8(kG + SR_NOTIFY), c.notify);
        EXPECT_EQ(state(), c.job_state);
        if (c.kind <= 2) {
            EXPECT_EQ(kit::str(kBlock + SB_FILE), kSaveFile);
            EXPECT_EQ(kit::str(kBlock + SB_SAVE), kSaveName);
            EXPECT_EQ(blk(SB_BUFFER), kG + shell::game_object::SAVE_BLOCK);
            EXPECT_EQ(blk(SB_BUFFER_SIZE), data_progress::save_block::SIZE);
            EXPECT_EQ(kit::str(kBlock + SB_TITLE), "The title");
            EXPECT_EQ(kit::str(kBlock + SB_DETAIL), "System data");
        } else if (c.kind == 4) {
            EXPECT_EQ(kit::str(kBlock + SB_SAVE), kSaveName);
            EXPECT_EQ(kit::str(kBlock + SB_FILE), "");
        } else {
            EXPECT_EQ(kit::str(kJob + IJ_BLOCK + 0x44), "DATA01");
            EXPECT_EQ(kit::str(kJob + IJ_BLOCK + 0x58), "Install title");
        }
        // The restart runs the same starter with the recorded bytes.
        g_log.clear();
        // 21 is the state with no job. The finished job is played by setting it, so the state
        // checked next can only come from the restart.
        psp_write32(kIm + IM_JOB_STATE, 21);
        call(0x1C25C, {kG});
        EXPECT_EQ(state(), c.job_state) << std::hex << c.fn;
    }
    // Kinds outside 0 to 4, a negative one included, neither restart a job nor bring up an error
    // question.
    for (int8_t k : {5, 6, -1}) {
        sk::setup();
        psp_write8(kG + SR_KIND, (uint8_t)k);
        call(0x1C25C, {kG});
        call(0x1C31C, {kG});
        EXPECT_TRUE(g_log.empty()) << (int)k;
    }
}

// Nothing pending answers 1 and touches nothing, whatever the status says.
TEST(SaveDriver, NoRequestAnswersOne) {
    sk::setup();
    psp_write8(kG + SR_KIND, 5);
    psp_write8(kG + SR_STATUS, 2);
    EXPECT_EQ(call(0x1CA1C, {kG, 1}), 1u);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(req_byte(SR_STATUS), 2);
    // The request is a real one here, but no arm handles these statuses, so the driver answers 0
    // and makes no call.
    for (int8_t status : {5, -4, 100}) {
        psp_write8(kG + SR_KIND, 0);
        psp_write8(kG + SR_STATUS, (uint8_t)status);
        EXPECT_EQ(call(0x1CA1C, {kG, 1}), 0u) << (int)status;
        EXPECT_TRUE(g_log.empty());
    }
}

// A fresh save while a suspend is under way probes the stick with a file:
// a failed open parks the request at -3 until the job ends, then restarts.
TEST(SaveDriver, FreshSaveProbeDuringSuspend) {
    sk::setup();
    g_outcomes = {{0}, {0}};
    g_buttons = {1, 1};
    call(0x1BDCC, {kG});
    // Set only after the starter ran, so the suspend meets a request whose job is already under
    // way.
    psp_write32(shell::globals::POWER_STATE, 1);
    g_open_result = -1;
    EXPECT_EQ(call(0x1CA1C, {kG, 1}), 0u);
    EXPECT_EQ(req_byte(SR_STATUS), -3);
    ASSERT_EQ(calls_to(kIoOpen).size(), 1u);
    EXPECT_EQ(kit::str(calls_to(kIoOpen)[0].args[0]), "ms0:/PSP/SAVEDATA/probe");
    EXPECT_EQ(calls_to(kIoOpen)[0].args[1], 1u);
    EXPECT_EQ(calls_to(kIoOpen)[0].args[2], 0x1FFu);
    EXPECT_EQ(call(0x1CA1C, {kG, 1}), 0u); // the job still runs
    EXPECT_EQ(req_byte(SR_STATUS), -3);
    psp_write32(kIm + IM_JOB_STATE, 21);
    EXPECT_EQ(call(0x1CA1C, {kG, 1}), 0u); // restarted
    EXPECT_EQ(req_byte(SR_STATUS), 0);
    EXPECT_EQ(state(), 6u);
    // A probe that opens must close its handle again, hence the check that 4 reaches the close.
    g_open_result = 4;
    g_log.clear();
    EXPECT_EQ(call(0x1CA1C, {kG, 1}), 0u);
    EXPECT_EQ(calls_to(kIoOpen).size(), 1u);
    ASSERT_EQ(calls_to(kIoClose).size(), 1u);
    EXPECT_EQ(calls_to(kIoClose)[0].args[0], 4u);
}

// Each kind's confirmation (from its starter) and error question.
TEST(SaveDriver, DialogsOfEachKind) {
    struct Case {
        uint32_t starter;
        int8_t kind;
        uint32_t confirm, error;
    };
    const Case cases[] = {{0x1BFF8, 0, ui_dialogs::QUESTION_E5D50, ui_dialogs::QUESTION_E5C80},
                          {0x1BEB4, 1, ui_dialogs::QUESTION_E5CE0, ui_dialogs::QUESTION_E5C4C},
                          {0x1BDCC, 2, ui_dialogs::QUESTION_E5CE0, ui_dialogs::QUESTION_E5C4C},
                          {0x1C128, 3, ui_dialogs::QUESTION_E5DC0, ui_dialogs::QUESTION_E5CB4},
                          {0x1C1C4, 4, ui_dialogs::QUESTION_E5E38, ui_dialogs::QUESTION_E5C4C}};
    for (const Case& c : cases) {
        sk::setup();
        psp_write32(kIm + IM_ARRIVAL, 1);
        call(c.starter, {kG, 0});
        EXPECT_EQ(req_byte(SR_STATUS), -2);
        EXPECT_EQ(state(), 21u); // no job started
        EXPECT_EQ(shown(), Shown{dlg(c.confirm)}) << (int)c.kind;
        EXPECT_EQ(calls_to(c.confirm).at(0).args[0], kD);
        g_log.clear();
        // Sets the kind by hand so that the error question depends on this byte alone. The fresh
        // save and the delete share the save's question.
        psp_write8(kG + SR_KIND, (uint8_t)c.kind);
        call(0x1C31C, {kG});
        EXPECT_EQ(shown(), Shown{dlg(c.error)}) << (int)c.kind;
        EXPECT_EQ(req_byte(SR_STATUS), -2);
    }
}

// Only a fresh save probes; a save during a suspend does not.
TEST(SaveDriver, OnlyTheFreshSaveProbes) {
    sk::setup();
    call(0x1BEB4, {kG, 0});
    psp_write32(shell::globals::POWER_STATE, 1);
    EXPECT_EQ(call(0x1CA1C, {kG, 1}), 0u);
    EXPECT_TRUE(calls_to(kIoOpen).empty());
    EXPECT_EQ(req_byte(SR_STATUS), 0);
}

// The confirmation needs the stick still there: pulled again, the starters
// start their jobs although the arrival flag stays up.
TEST(SaveDriver, PulledStickSkipsTheConfirmation) {
    for (uint32_t starter : {0x1BFF8u, 0x1BEB4u, 0x1BDCCu, 0x1C128u, 0x1C1C4u}) {
        sk::setup();
        psp_write32(kIm + IM_ARRIVAL, 1);
        psp_write32(kIm + IM_STICK, 0);
        call(starter, {kG, 0});
        EXPECT_EQ(req_byte(SR_STATUS), 0) << std::hex << starter;
        EXPECT_TRUE(shown().empty()) << std::hex << starter;
        EXPECT_NE(state(), 21u) << std::hex << starter;
        EXPECT_EQ(im(IM_ARRIVAL), 1u);
    }
}

// During a suspend the dialog arms show their dialog again or restart.
TEST(SaveDriver, SuspendDuringDialogs) {
    struct Case {
        int8_t status;
        uint32_t shows;   // the dialog shown again, or 0
        bool restarts;
    };
    // Statuses 3 and 4 belong to the overwrite question and the delete notice; they keep their
    // status and show the same dialog again. The other two start the save over, which puts the
    // status back to 0 and makes one new savedata call.
    const Case cases[] = {{-2, 0, true}, {2, 0, true}, {3, ui_dialogs::QUESTION_E5768, false},
                          {4, ui_dialogs::NOTICE_E5C28, false}};
    for (const Case& c : cases) {
        sk::setup();
        psp_write8(kG + SR_KIND, 1);
        psp_write8(kG + SR_STATUS, (uint8_t)c.status);
        psp_write32(shell::globals::POWER_STATE, 1);
        psp_write32(kButtonWord, 1); // a yes left from before: the suspend still wins
        EXPECT_EQ(call(0x1CA1C, {kG, 1}), 0u) << (int)c.status;
        EXPECT_EQ(shown(), c.shows ? Shown{dlg(c.shows)} : Shown{}) << (int)c.status;
        EXPECT_EQ(req_byte(SR_STATUS), c.restarts ? 0 : c.status);
        EXPECT_EQ(calls_to(kSdInit).size(), c.restarts ? 1u : 0u);
    }
}

// While the question or message is still up (any dialog status above 0,
// 1 while it starts), a suspend changes nothing: the arm waits for the
// dialog before it looks at the power event.
TEST(SaveDriver, SuspendWhileTheDialogIsUpKeepsWaiting) {
    for (uint32_t dialog : {1u, 2u}) {
        for (int8_t status : {-2, 2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << "dialog " << dialog << ", status " << (int)status);
            sk::setup();
            psp_write8(kG + SR_KIND, 1);
            psp_write8(kG + SR_STATUS, (uint8_t)status);
            psp_write32(shell::globals::POWER_STATE, 1);
            g_dialog.status = dialog;
            EXPECT_EQ(call(0x1CA1C, {kG, 1}), 0u);
            EXPECT_EQ(shown(), Shown{});
            EXPECT_EQ(req_byte(SR_STATUS), status);
            EXPECT_EQ(calls_to(kSdInit).size(), 0u);
        }
    }
}

// A dialog status below 0 aborts the dialog and keeps waiting; at the stick
// confirmation it restarts the operation.
TEST(SaveDriver, DialogErrorAbortsOrRestarts) {
    for (int8_t status : {-2, 2, 3, 4}) {
        sk::setup();
        psp_write8(kG + SR_KIND, 1);
        psp_write8(kG + SR_STATUS, (uint8_t)status);
        g_dialog_error = true;
        EXPECT_EQ(call(0x1CA1C, {kG, 1}), 0u);
        // The confirmation at -2 restarts without an abort; the other arms abort once and keep
        // their status, so a later call looks at the dialog again.
        EXPECT_EQ(calls_to(ui_dialogs::MSG_DIALOG_ABORT).size(), status == -2 ? 0u : 1u) << (int)status;
        EXPECT_EQ(req_byte(SR_STATUS), status == -2 ? 0 : status);
    }
}

// The three resume points store the status held in their register.
TEST(SaveDriver, StatusStoresOfTheJobArm) {
    // Enters the driver in the middle, past its prologue, so the test has to build the stack frame
    // that the epilogue will unwind.
    for (auto [entry, reg] : {std::pair{0x1CEB0u, PSP_S2}, {0x1CF3Cu, PSP_S5}, {0x1CF58u, PSP_FP}}) {
        sk::setup();
        uint32_t* r = psp_cpu.gpr;
        const uint32_t top = r[PSP_SP];
        r[PSP_SP] -= DRV_FRAME;
        // Each saved register gets its own value, so the third slot must come back as 0x702 in S2.
        // This also shows that the 0x66 placed in S2 for the first entry was replaced from the
        // frame after the store.
        for (uint32_t i = 0; i < 8; ++i) psp_write32(r[PSP_SP] + DRV_SAVED + 4 * i, 0x700 + i);
        psp_write32(r[PSP_SP] + DRV_FP, 0x7FF);
        psp_write32(r[PSP_SP] + DRV_RA, 0);
        // The store reaches the status byte through this base register, which the skipped part of
        // the driver would have set.
        r[PSP_S6] = kG + 0x50000;
        r[reg] = 0x66;
        kit::call(entry);
        EXPECT_EQ(req_byte(SR_STATUS), 0x66) << std::hex << entry;
        EXPECT_EQ(r[PSP_SP], top);
        EXPECT_EQ(r[PSP_S2], 0x702u);
        EXPECT_EQ(r[PSP_FP], 0x7FFu);
        EXPECT_EQ(r[PSP_V0], 0u);
    }
}

} // namespace
