// Play flow C: a synthetic play through the driver, the set-up events, the
// play step's quit and end tests, the input window and the release.
#include "judge_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/play/context/exports.h"
#include "guest/play/controller/exports.h"
#include "guest/play/draw/exports.h"
#include "guest/play/flow_a/exports.h"
#include "guest/play/lanes/exports.h"
#include "guest/play/params/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/play/timed/exports.h"
#include "guest/shell/exports.h"

using namespace jk;

namespace {

// Sends events to the driver at 0x8353C, then checks guest memory and the recorded calls. Events 0
// to 3 set a play up, 4 to 6 make one frame and 7 releases it. The driver takes its arm from a
// guest table holding these eight addresses, and also passes the event to the layer table, the
// sound member and the pool. Hooks in g_action act for called functions: they answer through V0 or
// change guest memory. State crosses from event to event in the control block, the play state
// record and the play context, so a test sending one event plants what earlier ones would leave.
constexpr uint32_t kArms[8] = {0x8349C, 0x834B0, 0x834C4, 0x834D8, 0x834EC, 0x83500, 0x83514, 0x83528};
// Guest memory for a guide object, of which these tests use the flag halfword at offset 124. SetUp
// only clears it; a test that wants the flow to find it must also store its address at JK_GUIDE.
constexpr uint32_t kGuide = 0x09180000;

class FlowCTest : public JudgeTest {
protected:
    void SetUp() override {
        JudgeTest::SetUp();
        // The driver reads its jump targets from guest memory, so the table has to be planted
        // before the first event is sent.
        for (uint32_t e = 0; e < 8; ++e) kit::plant32(JG_FLOW_C_TABLE + 4 * e, {kArms[e]});
        kit::fill(kGuide, 512, 0);
        kit::fill(kCursor, 64, 0);
        // The input window runs down by this amount in each input step, so an opening of 5760
        // reads 4760 after the step that opened it.
        kit::plant32(kProgress + 8, {1000});   // frame step
        // Answers with the note total less the first grade counter, never below 0. An answer of 0
        // ends a play in phase 3, which is why the quit tests plant a total of 5 and the play test
        // counts up to 40.
        g_action[play_lanes::NOTES_LEFT] = [] {
            const int32_t left = (int32_t)psp_read32(kPsr + play_context::play_state_record::NOTE_TOTAL) -
                (int16_t)psp_read16(kPsr + play_context::play_state_record::GRADE_COUNTS);
            psp_cpu.gpr[PSP_V0] = left < 0 ? 0u : (uint32_t)left;
        };
    }
    void event(uint32_t e) { call(0x8353C, {kCtrl, e}); }
    // The order matters: event 4 moves the count of the previous frame into place and tests for
    // the end, event 5 runs the input window and the walk, and event 6 runs the end step. What the
    // walk counts is therefore first seen by event 4 of the next frame.
    void frame() {
        event(4);
        event(5);
        event(6);
    }
};

} // namespace

// Drives 100 whole frames with one set of hooks, which hold frame_no by reference and so change
// their answers as the loop advances.
TEST_F(FlowCTest, SyntheticPlayRunsThroughItsPhases) {
    psp_write8(kPsr + play_context::play_state_record::SUB_STATE, 3);
    psp_write32(kPsr + play_context::play_state_record::NOTE_TOTAL, 40);
    // One segment above the mark: 17 ends the play with 1, while 16 ends it with -1, as the last
    // part of the quit test shows.
    psp_write32(res(0, PR_SEGMENTS), 17);
    int frame_no = 0;
    // Event 3 calls this set-up, and the hook has to move the flow out of phase 0, because the
    // play step neither draws nor advances there.
    g_action[play_controller::SCREEN_SETUP] = [] { psp_write32(kPsr + play_context::play_state_record::PHASE, 1); };
    // A nonzero answer means the banks are still busy. Together with the stream state below, which
    // turns to 2 at frame 9, this makes the two waits of phase 1 end at different frames.
    g_action[audio_sound::UPDATE_BANKS] = [&frame_no] { psp_cpu.gpr[PSP_V0] = frame_no < 6 ? 1u : 0u; };
    g_action[play_params::STREAM_STATE] = [&frame_no] { psp_cpu.gpr[PSP_V0] = frame_no < 9 ? 0u : 2u; };
    std::vector<uint32_t> seen;   // the pressed word the walk saw, per frame
    g_action[play_timed::FRAME_STEP] = [&frame_no, &seen] {
        seen.push_back(psp_read32(sys::globals::PAD_PRESSED));
        // Notes come due from frame 30 on; the walk counts them and judges one a frame.
        if (frame_no >= 30 && frame_no < 70) {
            // Marks objects as counted in this frame. Event 4 of the next frame moves this
            // halfword from 186 to 184, where the input step reads it, so a count in frame 30
            // opens the window in frame 31.
            psp_write16(kPc + 186, 1);
            psp_write16(kPsr + play_context::play_state_record::GRADE_COUNTS,
                        psp_read16(kPsr + play_context::play_state_record::GRADE_COUNTS) + 1);
        }
    };
    for (uint32_t e = 0; e < 4; ++e) event(e);
    EXPECT_EQ(psp_read32(kSetup + play_context::play_config_record::PLAY_ID), 2003u);
    EXPECT_EQ(psp_read8(kPsr + play_context::play_state_record::FLOW_C_STARTED), 1u);
    EXPECT_EQ(count(play_controller::SCREEN_SETUP), 1u);
    std::vector<int32_t> phases;
    std::vector<int32_t> results;
    for (frame_no = 0; frame_no < 100; ++frame_no) {
        // The value 2 holds the drawing back in frames 0 to 2, which leaves 97 draws out of 100
        // frames, while the labels still update each time.
        kit::plant32(sys::globals::FADER, {frame_no < 3 ? 2u : 0u});
        // Planted anew each frame so that the check after it tests this frame's restore. The word
        // includes bit 0x8, the quit button, which has no effect here as the test registers no
        // guide object.
        kit::plant32(sys::globals::PAD_PRESSED, {0xF0F9});
        kit::plant32(sys::globals::PAD_HELD, {0xF3F9});
        frame();
        phases.push_back((int32_t)psp_read32(kPsr + play_context::play_state_record::PHASE));
        results.push_back((int32_t)psp_read32(kCtrl + JK_RESULT));
        EXPECT_EQ(psp_read32(sys::globals::PAD_PRESSED), 0xF0F9u); // the input step gives the pad back
        EXPECT_EQ(psp_read32(sys::globals::PAD_HELD), 0xF3F9u);
    }
    event(7);
    // Phase 1 waits for the banks (frame 6) and the stream (frame 9); phase 2 lasts one frame.
    for (int f = 0; f < 100; ++f) {
        const int32_t want = f < 9 ? 1 : f == 9 ? 2 : 3;
        EXPECT_EQ(phases[(size_t)f], want) << f;
    }
    EXPECT_EQ(psp_read8(kPsr + play_context::play_state_record::RUN_STATE), 1u);
    EXPECT_EQ(psp_read16(kSetup + play_context::play_config_record::BAND_SPEED), 1u);
    // The notes end at frame 69 with 17 segments: result 1.
    EXPECT_EQ(results[68], 0);
    // The walk judges the 40th note in event 5 of frame 69, after that frame's end test has run
    // with one note left. Event 4 of frame 70 is the first to find none left.
    EXPECT_EQ(results[70], 1);
    // The release leaves the result word in place, so it can still be read after event 7.
    EXPECT_EQ(psp_read32(kCtrl + JK_RESULT), 1u);
    // Play updates from the frame that starts the play; draws in every frame past the fader.
    EXPECT_EQ(count(play_context::UPDATE), 90u);
    // The 90 updates above are frames 10 to 99, all in phase 3. Drawing starts earlier, in phase
    // 1, as soon as the fader word is 0.
    EXPECT_EQ(count(play_controller::DRAW_STEP), 97u);
    EXPECT_EQ(count(play_controller::LABELS_UPDATE), 100u);
    EXPECT_EQ(count(play_controller::END_STEP), 100u);
    // The buttons pass while the window is open: a frame after objects were counted
    // opens 5760 units in the next frame, which lasts five frames of 1000.
    ASSERT_EQ(seen.size(), 100u);
    // The mask leaves 0xF0F9 & 0x0C0E = 0x0008, so the quit button gets through even while the
    // window is closed.
    EXPECT_EQ(seen[30], 0xF0F9u & 0xFFFF0C0E);   // the walk counts in frame 30; the window opens in 31
    EXPECT_EQ(seen[31], 0xF0F9u);
    EXPECT_EQ(seen[70], 0xF0F9u);
    EXPECT_EQ(seen[74], 0xF0F9u);
    // The last count, in frame 69, opens the window in frame 70. The countdown then reads 4760,
    // 3760, 2760, 1760 and 760 in frames 70 to 74, and the next step takes it below zero, which
    // closes it.
    EXPECT_EQ(seen[75], 0xF0F9u & 0xFFFF0C0E);
    EXPECT_EQ(seen[99], 0xF0F9u & 0xFFFF0C0E);
    // Every event also reaches the layer table, the sound member and the pool.
    EXPECT_EQ(count(gfx_bundles::LAYER_TABLE_EVENT), 4u + 300u + 1u);
    EXPECT_EQ(count(play_params::SOUND_CONTROL_EVENT), 305u);
    EXPECT_EQ(count(play_scene::POOL_EVENT), 305u);
    EXPECT_EQ(psp_read8(kPsr + play_context::play_state_record::SUB_STATE), 0u); // the release
}

TEST_F(FlowCTest, DriverPassesEveryEventOnInOrder) {
    // The table has eight entries, so these numbers must select no arm and still be passed on.
    // 0xFFFFFFFF also covers the sign: as -1 it would slip under a signed upper bound.
    for (uint32_t e : {8u, 100u, 0xFFFFFFFFu}) {
        clear_calls();
        event(e);
        // CLEAR_FLAG_BIT0 is called by event 0's arm. It is in the filter but not in the expected
        // list, which proves that no construct ran for these events.
        EXPECT_EQ(log_of({gfx_bundles::LAYER_TABLE_EVENT, play_params::SOUND_CONTROL_EVENT, play_scene::POOL_EVENT, play_context::CLEAR_FLAG_BIT0}),

                  (std::vector<uint32_t>{gfx_bundles::LAYER_TABLE_EVENT, play_params::SOUND_CONTROL_EVENT,
                                         play_scene::POOL_EVENT}));
        EXPECT_EQ(arg(gfx_bundles::LAYER_TABLE_EVENT, 0, 0), gfx_bundles::globals::LAYER_TABLE);
        EXPECT_EQ(arg(play_params::SOUND_CONTROL_EVENT, 0, 0), play_params::globals::SOUND_EVENTS);
        EXPECT_EQ(arg(play_scene::POOL_EVENT, 0, 0), kPool);
        EXPECT_EQ(arg(play_scene::POOL_EVENT, 0, 1), e);
    }
    clear_calls();
    event(0);
    // With a valid event the arm runs first and the passing on comes after, so the receivers see
    // the state the arm has left.
    EXPECT_EQ(log_of({play_context::CLEAR_FLAG_BIT0, gfx_bundles::LAYER_TABLE_EVENT, play_scene::POOL_EVENT}),
              (std::vector<uint32_t>{play_context::CLEAR_FLAG_BIT0, gfx_bundles::LAYER_TABLE_EVENT,
                                     play_scene::POOL_EVENT}));
    // The arm comes from the module's table: entry 1 pointed at event 0's arm runs construct.
    kit::plant32(JG_FLOW_C_TABLE + 4, {kArms[0]});
    clear_calls();
    event(1);
    EXPECT_EQ(count(play_context::CLEAR_FLAG_BIT0), 1u);
}

TEST_F(FlowCTest, ConstructClearsTheWordBlockAndSetsThePool) {
    // Fills seven words with a pattern, of which construct may clear only the first six. The
    // seventh holds the guide pointer, which has to survive a new start.
    kit::fill(kCtrl + JK_WINDOW_REQUEST, 28, 0x5A);
    // Two bytes more than the 24 that get cleared, so that a clear running too far would show.
    kit::fill(kPsr + play_context::play_state_record::ZEROED, 26, 0x5A);
    psp_write8(kPsr + play_context::play_state_record::PLAY_STATE, 2);
    event(0);
    EXPECT_EQ(kit::bytes(kCtrl + JK_WINDOW_REQUEST, 24), std::vector<uint8_t>(24, 0));
    EXPECT_EQ(psp_read32(kCtrl + JK_GUIDE), 0x5A5A5A5Au);
    EXPECT_EQ(
        kit::bytes(kPsr + play_context::play_state_record::ZEROED, 26),
        (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x5A, 0x5A}));
    EXPECT_EQ(psp_read8(kPsr + play_context::play_state_record::PLAY_STATE), 0u);
    EXPECT_EQ(arg(play_scene::POOL_SET_ELEMENT_COUNT, 0, 1), 300u);
    EXPECT_EQ(arg(play_scene::POOL_SET_GROUP_COUNT, 0, 1), 64u);
    EXPECT_EQ(arg(play_lanes::CLEAR, 0, 0), kLanes);
    EXPECT_EQ(psp_read8(kPsr + play_context::play_state_record::FLOW_C_STARTED), 1u);
    // Event 1 changes nothing of the flow.
    const std::vector<uint8_t> ctrl = kit::bytes(kCtrl, 3840), pc = kit::bytes(kPc, PLAY_CONTEXT_SIZE);
    // Event 1 still goes through the driver, so the snapshots cover the flow's own memory and not
    // the call record.
    event(1);
    EXPECT_EQ(kit::bytes(kCtrl, 3840), ctrl);
    EXPECT_EQ(kit::bytes(kPc, PLAY_CONTEXT_SIZE), pc);
}

TEST_F(FlowCTest, LoadPicksTheRecordKeyBySubState) {
    // Sub-states 1 to 5 give 2000 plus their number. 0, 6 and 255 lie outside that range and fall
    // back to 2001, the key of sub-state 1.
    const struct { uint8_t sub; uint32_t key; } rows[] = {{0, 2001}, {1, 2001}, {2, 2002}, {3, 2003}, {4, 2004}, {5, 2005}, {6, 2001}, {255, 2001}};
    for (auto row : rows) {
        psp_write8(kPsr + play_context::play_state_record::SUB_STATE, row.sub);
        // Nines are planted for every row, so the zeros checked below must come from this row's
        // load and not from an earlier one.
        kit::fill(kSetup + 44, 3, 9);
        event(2);
        EXPECT_EQ(psp_read32(kSetup + play_context::play_config_record::PLAY_ID), row.key) << (int)row.sub;
        EXPECT_EQ(psp_read32(kSetup + play_context::play_config_record::PLAY_STYLE), 2u);
        EXPECT_EQ(psp_read32(kSetup + play_context::play_config_record::PARAMETER_ROW), 0u);
        EXPECT_EQ(psp_read16(kSetup + play_context::play_config_record::BAND_SPEED), 1u);
        EXPECT_EQ(kit::bytes(kSetup + 44, 3), std::vector<uint8_t>(3, 0));
    }
    EXPECT_EQ(psp_read32(play_params::globals::SOUND_EVENTS + 16), 1u);
    // Eight rows with one call of each function make 16.
    EXPECT_EQ(log_of({play_flow_a::LOAD_SHARED_PARTS, play_flow_a::OPEN_CHART_FILE}).size(), 16u);
}

TEST_F(FlowCTest, PrepareCopiesTheCrossedValuesAndTurnsTheCursorOff) {
    // Four different values make the crossing visible: the two middle ones change places, so 0x34,
    // 0x36, 0x38, 0x40 arrive as 0x34, 0x38, 0x36, 0x40, each a little-endian halfword.
    kit::plant16(kSetup + play_context::play_config_record::OPTION_SLOTS, {0x34, 0x36, 0x38, 0x40});
    psp_write8(kCursor + 24, 7);
    // All bits are set beforehand, to show that only bit 0 is cleared: 0xFF becomes 0xFE.
    psp_write8(kCursor + 28, 0xFF);
    event(3);
    EXPECT_EQ(kit::bytes(kPsr + play_context::play_state_record::GOAL_RESULTS, 8),
              (std::vector<uint8_t>{0x34, 0, 0x38, 0, 0x36, 0, 0x40, 0}));
    EXPECT_EQ(psp_read8(kCursor + 24), 0u);
    EXPECT_EQ(psp_read8(kCursor + 28), 0xFEu);
    EXPECT_EQ(log_of({play_controller::SCREEN_SETUP, play_lanes::KEY_GUIDE_SETUP}),
              (std::vector<uint32_t>{play_controller::SCREEN_SETUP, play_lanes::KEY_GUIDE_SETUP}));
}

TEST_F(FlowCTest, QuitByStartAndStandbyResume) {
    // A quit needs a guide object, its flag 0x2000 still clear and the end word at 0. A result of
    // 1 or -1 that is already stored does not prevent it, and is replaced by -2.
    const struct { uint32_t guide; uint16_t flags; uint32_t end; int32_t result; uint32_t quits; } rows[] = {
        {kGuide, 0, 0, 0, 1}, {0, 0, 0, 0, 0}, {kGuide, 0x2000, 0, 0, 0}, {kGuide, 0, 1, 0, 0},
        {kGuide, 0, 0, 1, 1}, {kGuide, 0, 0, -1, 1},
    };
    for (auto row : rows) {
        // Starts each row from fresh memory and an empty call record; otherwise the end word and
        // the flag set by one quit would block the next.
        SetUp();
        psp_write32(kPsr + play_context::play_state_record::PHASE, 3);
        psp_write32(kPsr + play_context::play_state_record::NOTE_TOTAL, 5);
        psp_write32(kCtrl + JK_GUIDE, row.guide);
        // Bit 2 is planted along with the row's flags. After a quit the halfword must be exactly
        // 0x2000, so this bit has to be gone as well.
        psp_write16(kGuide + 124, row.flags | 2);
        psp_write32(kCtrl + JK_END, row.end);
        psp_write32(kCtrl + JK_RESULT, (uint32_t)row.result);
        kit::plant32(sys::globals::PAD_PRESSED, {0x8});
        event(4);
        // The recue of the stream happens once per quit, which makes its count the test for
        // whether the quit path ran.
        EXPECT_EQ(count(play_params::STREAM_RECUE), row.quits) << row.guide << " " << row.flags;
        if (row.quits) {
            EXPECT_EQ(psp_read32(kCtrl + JK_END), 1u);
            EXPECT_EQ(psp_read32(kPsr + play_context::play_state_record::PAUSE), 3u);
            EXPECT_EQ(psp_read32(kCtrl + JK_RESULT), (uint32_t)-2);
            EXPECT_EQ(psp_read16(kGuide + 124), 0x2000u);
            EXPECT_EQ(arg(play_params::STREAM_RECUE, 0, 1), 16u);
        } else {
            EXPECT_EQ((int32_t)psp_read32(kCtrl + JK_RESULT), row.result);
        }
    }
    // The guide object is marked while the play style byte is set.
    SetUp();
    psp_write32(kPsr + play_context::play_state_record::PHASE, 3);
    psp_write32(kPsr + play_context::play_state_record::NOTE_TOTAL, 5);
    psp_write32(kCtrl + JK_GUIDE, kGuide);
    // With this byte set, the step puts bit 2 into the guide's flags, which SetUp left at 0.
    psp_write8(kPc + 8, 1);
    event(4);
    EXPECT_EQ(psp_read16(kGuide + 124), 2u);
    // Standby resume: quits in phases 2 and 3, not in phase 1; step 2 becomes 4 before the draw.
    for (uint32_t phase : {1u, 2u, 3u}) {
        SetUp();
        psp_write32(kPsr + play_context::play_state_record::PHASE, phase);
        psp_write32(kPsr + play_context::play_state_record::NOTE_TOTAL, 5);
        psp_write8(kPsr + play_context::play_state_record::RUN_STATE, 1);
        // The answer 2 is what the flow takes as a resume from standby. No button is needed for
        // this quit, and no guide object is planted.
        g_answer[shell::POWER_EVENT] = 2;
        uint8_t step_at_draw = 0;
        // Reads the run state from inside the draw call, because a check after the event could not
        // tell whether the change came before or after drawing.
        g_action[play_controller::DRAW_STEP] = [&step_at_draw] {
            step_at_draw = (uint8_t)psp_read8(kPsr + play_context::play_state_record::RUN_STATE);
        };
        event(4);
        EXPECT_EQ(count(play_params::STREAM_RECUE), phase >= 2 ? 1u : 0u) << phase;
        // The resume itself puts step 1 to 4; in phases 2 and 3 the flow's step 2 also ends at 4.
        EXPECT_EQ(step_at_draw, 4u) << phase;
        EXPECT_EQ(psp_read32(kCtrl + JK_RESULT), phase >= 2 ? (uint32_t)-2 : 0u) << phase;
    }
    // Clear mark: 16 segments end with -1.
    SetUp();
    psp_write32(kPsr + play_context::play_state_record::PHASE, 3);
    // No notes are planted in this part, so NOTES_LEFT answers 0 and a single step reaches the end
    // test, with the segments at the highest value that still fails.
    psp_write32(res(0, PR_SEGMENTS), 16);
    event(4);
    EXPECT_EQ(psp_read32(kCtrl + JK_RESULT), (uint32_t)-1);
    EXPECT_EQ(arg(play_lanes::NOTES_LEFT, 0, 0), kOverlay);
}

TEST_F(FlowCTest, PhaseZeroAndFader) {
    // While the fader word is 2 the step must leave this count alone. Once it is 0 the 5 moves to
    // offset 184 and this halfword restarts at 0, even in phase 0.
    psp_write16(kPc + 186, 5);
    kit::plant32(sys::globals::FADER, {2});
    event(4);
    EXPECT_EQ(psp_read16(kPc + 186), 5u);
    EXPECT_EQ(count(play_controller::LABELS_UPDATE), 1u);
    kit::plant32(sys::globals::FADER, {0});
    event(4);
    EXPECT_EQ(psp_read16(kPc + 186), 0u);
    EXPECT_EQ(psp_read16(kPc + 184), 5u);
    // Both calls belong to the later phases: in phase 0 the step gets no further than the count,
    // with or without the fader.
    EXPECT_EQ(count(shell::POWER_EVENT) + count(play_controller::DRAW_STEP), 0u);
}

TEST_F(FlowCTest, InputStepWindowAndSuppression) {
    constexpr uint32_t kAll = 0xF3F9;
    // Works out to 0x0008, the one bit of kAll that passes a closed window.
    constexpr uint32_t kMasked = kAll & 0xFFFF0C0E;
    std::vector<uint32_t> walk, lanes_seen, cursor;
    // Each hook notes what its stage sees during the step. That is the only way to observe the
    // masking, as the pad words are back to their old values when the event returns.
    g_action[play_timed::FRAME_STEP] = [&walk] { walk.push_back(psp_read32(sys::globals::PAD_PRESSED)); };
    g_action[play_lanes::FRAME_INPUT] = [&lanes_seen] {
        lanes_seen.push_back(psp_read32(sys::globals::PAD_STICK_PRESSED));
    };
    g_action[play_lanes::KEY_GUIDE_UPDATE] = [&cursor] { cursor.push_back(psp_read32(sys::globals::PAD_PRESSED)); };
    const struct { uint8_t sup; int16_t counted; uint32_t request; int32_t countdown; uint32_t end; uint32_t sw;
                   // A cursor of -1 means the key guide update must not be called. This happens
                   // when sup is nonzero and sw is 0; with sw set, the update runs and sees bit 0
                   // added, so a fully suppressed pad gives 1.
                   uint32_t walk; int32_t countdown_after; int cursor; } rows[] = {
        {0, 0, 0, 0, 0, 0, kMasked, 0, (int)kMasked},
        {0, 1, 0, 0, 0, 0, kAll, 4760, (int)kAll},
        {0, 0, 1, 0, 0, 0, kAll, 4760, (int)kAll},
        {0, 0, 0, 1000, 0, 0, kMasked, 0, (int)kMasked},
        {0, 0, 0, 1001, 0, 0, kAll, 1, (int)kAll},
        {0, 0, 0, 3000, 1, 0, kMasked, 2000, (int)kMasked},
        {0, 0, 0, -5, 0, 0, kMasked, 0, (int)kMasked},
        {1, 1, 0, 0, 0, 0, 0, 4760, -1},
        {2, 1, 0, 0, 0, 0, kAll, 4760, -1},
        {2, 0, 0, 0, 0, 1, kMasked, 0, (int)(kMasked | 1)},
        {1, 0, 0, 0, 0, 1, 0, 0, 1},
        {0, 0, 0, 0, 0, 1, kMasked, 0, (int)(kMasked | 1)},
    };
    for (auto row : rows) {
        walk.clear();
        lanes_seen.clear();
        cursor.clear();
        psp_write8(kSetup + play_context::play_config_record::CLEARED_BYTE, row.sup);
        // Stands for the count that event 4 would have moved here, so that event 5 can be tested
        // alone. Either this or the request word reloads the countdown with 5760.
        psp_write16(kPc + 184, (uint16_t)row.counted);
        psp_write32(kCtrl + JK_WINDOW_REQUEST, row.request);
        // The step is taken off before the test: 1000 becomes 0 and is closed, 1001 becomes 1 and
        // is open, and -5 is held at 0. A set end word closes the window but lets the countdown
        // run on, from 3000 to 2000.
        psp_write32(kCtrl + JK_WINDOW, (uint32_t)row.countdown);
        psp_write32(kCtrl + JK_END, row.end);
        psp_write32(kCtrl + JK_CURSOR_SWITCH, row.sw);
        kit::plant32(sys::globals::PAD_PRESSED, {kAll});
        kit::plant32(sys::globals::PAD_HELD, {kAll});
        kit::plant32(sys::globals::PAD_STICK_PRESSED, {kAll});
        kit::plant32(sys::globals::PAD_STICK_HELD, {kAll});
        event(5);
        ASSERT_EQ(walk.size(), 1u);
        EXPECT_EQ(walk[0], row.walk) << (int)row.sup << " " << row.countdown;
        EXPECT_EQ(lanes_seen[0], row.walk) << (int)row.sup << " " << row.countdown;
        EXPECT_EQ((int32_t)psp_read32(kCtrl + JK_WINDOW), row.countdown_after) << (int)row.sup << " " << row.countdown;
        if (row.cursor < 0) {
            EXPECT_TRUE(cursor.empty());
        } else {
            ASSERT_EQ(cursor.size(), 1u);
            EXPECT_EQ(cursor[0], (uint32_t)row.cursor) << (int)row.sup << " " << row.sw;
        }
        // All four words must come back whole, including in the rows where the walk was shown 0.
        for (uint32_t a : {sys::globals::PAD_PRESSED, sys::globals::PAD_HELD, sys::globals::PAD_STICK_PRESSED,
                           sys::globals::PAD_STICK_HELD})
            EXPECT_EQ(psp_read32(a), kAll);
    }
}

TEST_F(FlowCTest, ReleaseClosesTheListedRequests) {
    // Only nonzero words among the requests are looked up, so these four handles cause four
    // lookups.
    kit::plant32(kCtrl, {0x11, 0, 0x33, 0x44, 0, 0, 0, 0, 0, 0, 0xBB});
    psp_write8(kPsr + play_context::play_state_record::SUB_STATE, 4);
    // Reports handle 0x44 as not listed. The release must then skip its close, which leaves three
    // closes for four lookups.
    g_action[files_manager::IS_LISTED] = [] { psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A1] == 0x44 ? 0u : 1u; };
    event(7);
    EXPECT_EQ(psp_read8(kPsr + play_context::play_state_record::SUB_STATE), 0u);
    ASSERT_EQ(count(files_manager::IS_LISTED), 4u);
    ASSERT_EQ(count(files_manager::CLOSE), 3u);
    EXPECT_EQ(arg(files_manager::CLOSE, 0, 1), 0x11u);
    EXPECT_EQ(arg(files_manager::CLOSE, 1, 1), 0x33u);
    EXPECT_EQ(arg(files_manager::CLOSE, 2, 1), 0xBBu);
    EXPECT_EQ(arg(files_manager::CLOSE, 0, 0), files_manager::globals::FILE_MANAGER);
    EXPECT_EQ(arg(audio_sound::RELEASE_BANK, 0, 1), 0x33u);
    EXPECT_EQ(arg(play_params::STREAM_STOP, 0, 1), 8u);
    // Eleven functions are named here. Ten run once and IS_LISTED runs four times, which gives 14.
    EXPECT_EQ(log_of({play_params::PLAY_HOOK, play_params::STREAM_STOP, play_context::TIMELINE_RELEASE,
                      audio_sound::KEY_OFF_ALL, audio_sound::RELEASE_BANK, audio_sound::BGM_RELEASE_BANK_SLOTS,
                      audio_sound::CLEAR_SOUND_RECORDS, files_manager::IS_LISTED, play_draw::RENDERER_RELEASE,
                      play_lanes::KEY_GUIDE_RELEASE, play_controller::OVERLAY_RELEASE}).size(), 14u);
    // The sound records have to be cleared before the first file request is looked up and before
    // the drawing parts are released.
    EXPECT_EQ(log_of({audio_sound::CLEAR_SOUND_RECORDS, files_manager::IS_LISTED, play_draw::RENDERER_RELEASE, play_lanes::KEY_GUIDE_RELEASE, play_controller::OVERLAY_RELEASE}).front(),
              audio_sound::CLEAR_SOUND_RECORDS);
    EXPECT_EQ(log_of({play_draw::RENDERER_RELEASE, play_lanes::KEY_GUIDE_RELEASE, play_controller::OVERLAY_RELEASE}),
              (std::vector<uint32_t>{play_draw::RENDERER_RELEASE, play_lanes::KEY_GUIDE_RELEASE,
                                     play_controller::OVERLAY_RELEASE}));
    // The end step belongs to event 6 alone, and that event still reaches it after a release.
    EXPECT_EQ(count(play_controller::END_STEP), 0u);
    event(6);
    EXPECT_EQ(arg(play_controller::END_STEP, 0, 0), kCtrl);
}
