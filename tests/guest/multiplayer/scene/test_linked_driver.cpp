// The joined console's driver over a scripted link: a whole session from
// the handshake to the opened flow, the way out to scene 4, and the tables
// of its watchdog, buttons, menu actions and states.
#include "linked_drive_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/flow/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/adhoc/exports.h"
#include "guest/multiplayer/draw/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/script/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/windows/exports.h"

#include <algorithm>

using namespace lk;

namespace {

// Entry addresses of the driver's three menu actions. In free movement they lead to states 7, 6
// and 14 respectively.
constexpr uint32_t kExplain = 0x23EDC, kRecords = 0x23F2C, kLeave = 0x23F70;
// An address outside the driver's body. It has code behind it only in the test that registers a
// fake there.
constexpr uint32_t kForeign = 0x00777000;

// Adds the action table and an idle message window to the drive fixture, so that the local actor
// is updated by default and its answer selects an action.
struct LinkedDriverTest : LinkedDriveTest {
    void SetUp() override {
        LinkedDriveTest::SetUp();
        // Action codes count from 1, so code 3 picks the third entry, kLeave, and code 7 picks
        // kForeign. Codes past the seven entries have no action.
        kit::plant32(LK_JOINED_ACTIONS, {kExplain, kRecords, kLeave, kExplain, kRecords, kLeave, kForeign});
        // A window that reports itself closed lets the local actor be updated. With 0 the driver
        // only steps the actor's pose.
        result[ui_layers::WINDOW_CLOSED] = 1;
    }
    // Runs one frame and does not clear the log. A test that checks a single frame has to clear it
    // first, or calls from earlier frames count too.
    void frame() { rk::call(0x23D0C, {kScene}); }
    // The frame's drawn part: the view step's closing updates ran.
    static bool drawn() { return called(ui_layers::UPDATE); }
    // Type 3 is the position message; the other control types are left out of the count.
    static size_t positions() {
        size_t n = 0;
        for (uint32_t t : control_types()) n += t == 3;
        return n;
    }
};

} // namespace

// Walks one console through every stage in order. Each block relies on the state and memory the
// one before it left, so a failure early on makes the later expectations meaningless.
TEST_F(LinkedDriverTest, JoinedConsoleRunsFromHandshakeToTheFlow) {
    set_state(0);
    // Closes the gate that SetUp opened, so that the driver has to go through the handshake first.
    psp_write32(kScene + SC_LINK_WORD_A, 0);
    // The scene was filled with 0xEE, so both requests would otherwise look as if they had already
    // been made.
    psp_write32(kScene + SC_ROOM_REQUEST, 0);
    psp_write32(kScene + SC_EXTRA_REQUEST, 0);
    psp_write32(kScene + SC_BOARD_STATE, 6);
    psp_write32(kScene + SC_LINK_WORD_B, 0);
    psp_write32(kHostFlag, 0);
    g_peer = {2, 4, 0, 0};
    set_handshake(0);
    // Only slots 0 and 1 are present. The driver still builds all four actors further on, while
    // the player count comes out as 2.
    for (uint32_t i = 0; i < 4; ++i) psp_write8(roster(i), i < 2 ? scenes::link_roster_entry::PRESENT_SHOWN : 0);
    psp_write32(data_progress::globals::SCRIPT_VAR_63, 1);

    // Handshake: the request, then two frames of waiting until the host
    // answers; the gate opens on the frame after the answer.
    frame();
    EXPECT_EQ(control_types(), (std::vector<uint32_t>{102}));
    EXPECT_EQ(calls_to(multiplayer_adhoc::SEND_CONTROL)[0].args[1], 0u);
    frame();
    // The host's answer, planted before the third frame. That frame only sets the gate to 200; the
    // song change waits for the fourth.
    set_handshake(2);
    frame();
    EXPECT_EQ(psp_read32(kScene + SC_LINK_WORD_A), 200u);
    EXPECT_FALSE(called(audio_sound::BGM_CHANGE_SONG));
    // One count for each of the three frames spent so far; the counter began at 0 in SetUp.
    EXPECT_EQ(psp_read32(kScene + SC_LINK_FRAMES), 3u);

    // Field: song, sound banks, the four actors, then the wait for them.
    frame();
    EXPECT_EQ(state(), 1u);
    frame();
    EXPECT_EQ(state(), 2u);
    EXPECT_TRUE(called(LK_ROOM_SCRIPT_START));
    frame();
    ASSERT_EQ(state(), 3u);
    EXPECT_EQ(psp_read32(kScene + SC_ACTOR_COUNT), 4u);
    // Without this, calls from the loading frames would be mixed with those of the waiting frame,
    // which must not position the board.
    g_log.clear();
    frame();
    EXPECT_EQ(state(), 3u) << "the actors have not loaded yet";
    EXPECT_FALSE(called(multiplayer_view::BOARD_POSITION_ELEMENTS));
    // A reset actor has 0 in its first word, and the fake load never changes it. Writing 1 stands
    // for a finished load and lets state 3 end.
    for (uint32_t i = 0; i < 4; ++i) psp_write32(actor(i), 1);
    g_log.clear();
    frame();
    ASSERT_EQ(state(), 4u);
    ASSERT_EQ(calls_to(multiplayer_adhoc::LINK_SEND).size(), 1u);
    EXPECT_EQ(calls_to(multiplayer_adhoc::LINK_SEND)[0].args[3], 124u);
    EXPECT_EQ(calls_to(audio_sound::PLAY_SYSTEM_SOUND)[0].args[1], 1038u);
    EXPECT_EQ(calls_to(sys::FADE_IN).size(), 1u);
    // The roster still holds the 0xEE fill, so the 16-bit coordinate reads 0xEEEE and becomes
    // 61166.0. A signed read would give -4370. The comparison is on the bits of the float.
    EXPECT_EQ(psp_read32(actor(1) + multiplayer_draw::player_actor::POS_X), psp_f2u((float)0xEEEE))
        << "placed from the roster";

    // Free movement: a button, the periodic status and the position.
    g_log.clear();
    // The fraction shows how the position is sent: 12.9 goes out as 12, so it is truncated and not
    // rounded.
    psp_write_f32(actor(1) + multiplayer_draw::player_actor::POS_X, 12.9f);
    psp_write32(sys::globals::PAD_PRESSED, 0x2000);
    frame();
    ASSERT_EQ(calls_to(multiplayer_draw::ACTOR_SHOW_POSE_CODE).size(), 1u);
    EXPECT_EQ(calls_to(multiplayer_draw::ACTOR_SHOW_POSE_CODE)[0].args[0], actor(1));
    EXPECT_EQ(calls_to(multiplayer_draw::ACTOR_SHOW_POSE_CODE)[0].args[1], 31u);
    EXPECT_TRUE(called(multiplayer_adhoc::EVENT_SEND_STEP));
    ASSERT_EQ(control_types(), (std::vector<uint32_t>{3}));
    EXPECT_EQ(calls_to(multiplayer_adhoc::SEND_CONTROL)[0].args[3], 12u);
    EXPECT_TRUE(called(multiplayer_view::BOARD_POSITION_ELEMENTS));
    EXPECT_TRUE(drawn());
    // Releases the button, or the following frames would go on selecting a pose.
    psp_write32(sys::globals::PAD_PRESSED, 0);

    // The host prompts: prompt 10, accepted with answer 1, then prompt 11.
    psp_write32(status_word(1), 1);
    g_log.clear();
    frame();
    EXPECT_EQ(state(), 11u);
    EXPECT_EQ(calls_to(ui_layers::WINDOW_OPEN).size(), 1u);
    EXPECT_EQ(calls_to(ui_windows::WINDOW_SET_TEXTS)[0].args[2], kit::name_hash(kit::str(LK_PROMPT_TEXT_10)));
    // Answer 1 accepts. The driver resets the variable to 0 as it moves to state 12, so the same
    // answer is not taken a second time there.
    psp_write32(data_progress::globals::SCRIPT_VAR_184, 1);
    g_log.clear();
    frame();
    EXPECT_EQ(state(), 12u);
    EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_184), 0u);
    ASSERT_EQ(calls_to(multiplayer_adhoc::FLAG_READY_REQUEST).size(), 1u);
    EXPECT_EQ(calls_to(multiplayer_adhoc::FLAG_READY_REQUEST)[0].args[1], 1u);
    EXPECT_EQ(calls_to(ui_windows::WINDOW_SET_TEXTS)[0].args[2], kit::name_hash(kit::str(LK_PROMPT_TEXT_2)));

    // Ready: the host reports the whole group; then the flow opens.
    psp_write32(status_word(2), 0xFFFF);
    // The host's slot goes from 2 to 4, the value the local slot already had. Together with the
    // 0xFFFF status word this takes state 12 to 5.
    g_peer = {4, 4, 0, 0};
    g_log.clear();
    frame();
    EXPECT_EQ(state(), 5u);
    EXPECT_EQ(psp_read32(multiplayer_adhoc::globals::PLAYER_COUNT), 2u);
    EXPECT_EQ(psp_read32(status_word(2)), 0u);
    EXPECT_EQ(calls_to(ui_layers::WINDOW_CLOSE).size(), 1u);
    // Planted as a non-zero value, so that the 0 read back after the next frame shows that the
    // driver cleared it.
    psp_write32(multiplayer_adhoc::globals::RECEIVER_A, 0x23590);
    g_log.clear();
    frame();
    EXPECT_EQ(state(), 17u);
    EXPECT_EQ(psp_read32(multiplayer_adhoc::globals::RECEIVER_A), 0u);
    EXPECT_EQ(calls_to(multiplayer_adhoc::LINK_START)[0].args[1], 1u);
    ASSERT_EQ(calls_to(flow::START_RUN_43).size(), 1u);
    EXPECT_EQ(calls_to(flow::START_RUN_43)[0].args[4], 0xFFFFFFFFu);
    g_log.clear();
    // State 17 holds once the flow has been started: further frames send no control message but
    // are still drawn.
    frame();
    EXPECT_EQ(state(), 17u);
    EXPECT_TRUE(control_types().empty());
    EXPECT_TRUE(drawn());
}

// Covers both halves of leaving: the action itself, which ends its frame undrawn, and the wait in
// state 14 until the link word reads 0.
TEST_F(LinkedDriverTest, LeaveWaitsForTheNetworkThenRequestsSceneFour) {
    result[multiplayer_draw::ACTOR_UPDATE] = 3; // the table's third entry: leave
    frame();
    EXPECT_EQ(state(), 14u);
    // The state setter is the last recorded call, so nothing else was called after the action.
    EXPECT_EQ(rk::callees().back(), inlined::STEP5_SET);
    EXPECT_EQ(calls_to(sys::FADE_OUT)[0].args[0], sys::globals::FADER);
    EXPECT_EQ(calls_to(multiplayer_draw::ACTOR_SHOW_POSE_CODE)[0].args[1], 9u);
    EXPECT_EQ(calls_to(multiplayer_adhoc::LEAVE_GROUP).size(), 1u);
    EXPECT_FALSE(drawn());
    result[multiplayer_draw::ACTOR_UPDATE] = 0;
    // The link word is still 19, so the driver must stay in state 14 and keep drawing, without
    // shutting the network down.
    for (int i = 0; i < 3; ++i) {
        g_log.clear();
        frame();
        EXPECT_EQ(state(), 14u);
        EXPECT_FALSE(called(multiplayer_adhoc::NET_SHUTDOWN));
        EXPECT_TRUE(drawn());
    }
    psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, 0);
    g_log.clear();
    frame();
    EXPECT_EQ(state(), 17u);
    // The order matters here, not just the presence of the calls: the link stops before the
    // network shuts down, and the scene is requested last.
    const std::vector<uint32_t> order = {multiplayer_adhoc::LINK_STOP, multiplayer_adhoc::NET_SHUTDOWN,
                                         data_progress::SET_LINK_MODE, shell::REQUEST_SCENE};
    std::vector<uint32_t> seen;
    // Keeps only the four calls of interest, so others may come between them. Every occurrence is
    // kept, so a repeated call would also fail the comparison.
    for (uint32_t a : rk::callees())
        if (std::find(order.begin(), order.end(), a) != order.end()) seen.push_back(a);
    EXPECT_EQ(seen, order);
    EXPECT_EQ(calls_to(data_progress::SET_LINK_MODE)[0].args[1], 0u);
    EXPECT_EQ(calls_to(shell::REQUEST_SCENE)[0].args[0], shell::globals::SCENE_HOLDER);
    EXPECT_EQ(calls_to(shell::REQUEST_SCENE)[0].args[1], 4u);
    EXPECT_TRUE(control_types().empty());
}

// The frame counter has to run with the gate open and closed alike, and posts a single disconnect.
// Free movement is checked at the end as a state where it does not run.
TEST_F(LinkedDriverTest, WatchdogPostsTheDisconnectOnceWhateverTheGateSays) {
    // 200 is an open gate and 150 a closed one. Both rounds begin with the counter at 0.
    for (uint32_t gate : {200u, 150u}) {
        SCOPED_TRACE(gate);
        set_state(2);
        psp_write32(kScene + SC_LINK_WORD_A, gate);
        psp_write32(kScene + SC_LINK_FRAMES, 0);
        alloc_ok = false; // state 2 stays where it is
        g_log.clear();
        size_t at = 0;
        // Frames 0 to 2400. The post comes in the last of them, when the counter already stands at
        // 2400, and that frame leaves it at 2401.
        for (uint32_t f = 0; f < 2401; ++f) {
            // Comparing the number of calls before and after each frame gives the exact frame of
            // the post; the log is not cleared inside the loop.
            const size_t before = calls_to(multiplayer_adhoc::LEAVE_GROUP).size();
            frame();
            if (calls_to(multiplayer_adhoc::LEAVE_GROUP).size() != before) at = f;
        }
        EXPECT_EQ(calls_to(multiplayer_adhoc::LEAVE_GROUP).size(), 1u);
        EXPECT_EQ(at, 2400u);
        EXPECT_EQ(psp_read32(kScene + SC_LINK_FRAMES), 2401u);
        // Shows that the two rounds really differ: state 2 does its work only with the gate open,
        // although the counter runs in both.
        EXPECT_EQ(called(ui_layers::ALLOC_TABLES), gate == 200);
    }
    set_state(4);
    // Already at the count that triggered the post above, yet in state 4 nothing is posted and the
    // counter does not move.
    psp_write32(kScene + SC_LINK_FRAMES, 2400);
    g_log.clear();
    frame();
    EXPECT_FALSE(called(multiplayer_adhoc::LEAVE_GROUP));
    EXPECT_EQ(psp_read32(kScene + SC_LINK_FRAMES), 2400u);
}

// The state is 4, where a frame would normally update the actor, send and draw. With the gate at
// 150 not one recorded call may happen.
TEST_F(LinkedDriverTest, ClosedGateEndsTheFrameAtOnce) {
    psp_write32(kScene + SC_LINK_WORD_A, 150);
    frame();
    EXPECT_TRUE(rk::callees().empty());
}

// Checks the priority among the pose buttons and that a held direction blocks them all. A frame
// without a pose must still send and draw.
TEST_F(LinkedDriverTest, ButtonsPickTheFirstMatchUnlessADirectionIsHeld) {
    struct Row {
        uint32_t held, pressed, code; // 0: nothing selected
    };
    // Each of the first five rows presses two neighbours in the priority order, so together they
    // fix the whole chain: 0x2000, 0x1000, 0x8000, 0x100, 0x200, 0x8. The last row holds 0x2000,
    // which is no direction, so pressing 0x1000 still gives 30.
    const Row rows[] = {
        {0, 0x2000 | 0x1000, 31}, {0, 0x1000 | 0x8000, 30}, {0, 0x8000 | 0x100, 27}, {0, 0x100 | 0x200, 25},
        {0, 0x200 | 0x8, 32},     {0, 0x8, 28},             {0, 0x4000 | 0x1, 0},    {0x10, 0x2000, 0},
        {0x20, 0x2000, 0},        {0x40, 0x2000, 0},        {0x80, 0x2000, 0},       {0x2000, 0x1000, 30},
    };
    for (const Row& w : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << w.held << " " << w.pressed);
        g_log.clear();
        psp_write32(sys::globals::PAD_HELD, w.held);
        psp_write32(sys::globals::PAD_PRESSED, w.pressed);
        // The state stays 4 in every row, so it need not be set again inside the loop.
        frame();
        const auto sel = calls_to(multiplayer_draw::ACTOR_SHOW_POSE_CODE);
        if (w.code == 0) {
            EXPECT_TRUE(sel.empty());
        } else {
            ASSERT_EQ(sel.size(), 1u);
            EXPECT_EQ(sel[0].args[0], actor(1));
            EXPECT_EQ(sel[0].args[1], w.code);
            EXPECT_EQ(sel[0].args[2], 9u);
        }
        EXPECT_EQ(calls_to(multiplayer_adhoc::EVENT_SEND_STEP).size(), 1u);
        EXPECT_EQ(positions(), 1u);
        EXPECT_TRUE(drawn());
    }
}

// The update needs a window that exists and is closed. In the other two cases only the actor's
// pose is stepped and the frame goes on to draw.
TEST_F(LinkedDriverTest, LocalActorIsUpdatedOnlyWithAnIdleWindow) {
    struct Row {
        uint32_t window, idle;
        bool update;
    };
    for (const Row& w : {Row{kWindow, 1, true}, Row{kWindow, 0, false}, Row{0, 1, false}}) {
        SCOPED_TRACE(testing::Message() << w.window << " " << w.idle);
        g_log.clear();
        psp_write32(kScene + SC_MESSAGE_WINDOW, w.window);
        result[ui_layers::WINDOW_CLOSED] = w.idle;
        // Code 8 lies past the table, so taking it ends the frame without an action. A drawn frame
        // therefore proves that the update was skipped.
        result[multiplayer_draw::ACTOR_UPDATE] = 8; // would end the frame if taken
        frame();
        // With no window at all, the driver must not ask whether it is closed.
        EXPECT_EQ(called(ui_layers::WINDOW_CLOSED), w.window != 0);
        const auto upd = calls_to(multiplayer_draw::ACTOR_UPDATE);
        const auto cur = calls_to(multiplayer_draw::ACTOR_POSE_STEP);
        if (w.update) {
            ASSERT_EQ(upd.size(), 1u);
            EXPECT_EQ(upd[0].args[1], kScene + SC_VIEW);
            EXPECT_TRUE(cur.empty());
            EXPECT_FALSE(drawn());
        } else {
            EXPECT_TRUE(upd.empty());
            ASSERT_EQ(cur.size(), 1u);
            EXPECT_EQ(cur[0].args[0], actor(1));
            EXPECT_TRUE(drawn());
        }
    }
}

// Compares the complete call list of the frame, so an extra call after an action, such as a
// position send or a draw, would fail as well.
TEST_F(LinkedDriverTest, MenuActionsGoThroughTheModuleTable) {
    struct Row {
        uint32_t code, state;
        std::vector<uint32_t> calls; // besides the local actor's update
    };
    // The last two rows lie outside the table's seven entries: no action runs, the state stays 4
    // and the frame still ends at once.
    const Row rows[] = {
        {1, 7, {multiplayer_draw::ACTOR_SHOW_POSE_CODE, script::START_SCRIPT, inlined::STEP5_SET}},
        {2, 6, {multiplayer_draw::ACTOR_SHOW_POSE_CODE, multiplayer_adhoc::SEND_REQUEST, inlined::STEP5_SET}},
        {3, 14,
         {sys::FADE_OUT, multiplayer_draw::ACTOR_SHOW_POSE_CODE, multiplayer_adhoc::LEAVE_GROUP, inlined::STEP5_SET}},
        {8, 4, {}},
        {0xFFFFFFFF, 4, {}},
    };
    for (const Row& w : rows) {
        SCOPED_TRACE(w.code);
        set_state(4);
        g_log.clear();
        result[multiplayer_draw::ACTOR_UPDATE] = w.code;
        frame();
        // These three calls come before the choice of action and are therefore the same in every
        // row; the row's own calls are appended to them.
        std::vector<uint32_t> want = {ui_layers::WINDOW_CLOSED, multiplayer_draw::ACTOR_UPDATE,
                                      multiplayer_adhoc::FLAG_STATE};
        want.insert(want.end(), w.calls.begin(), w.calls.end());
        EXPECT_EQ(rk::callees(), want);
        EXPECT_EQ(state(), w.state);
    }
    set_state(4);
    g_log.clear();
    result[multiplayer_draw::ACTOR_UPDATE] = 1;
    frame();
    EXPECT_EQ(calls_to(script::START_SCRIPT)[0].args[0], script::globals::SCRIPT_HOLDER);
    EXPECT_EQ(calls_to(script::START_SCRIPT)[0].args[1], 0xE7150u);
    set_state(4);
    g_log.clear();
    result[multiplayer_draw::ACTOR_UPDATE] = 2;
    frame();
    EXPECT_EQ(calls_to(multiplayer_adhoc::SEND_REQUEST)[0].args[1], 7u);
}

// Code 7 picks the table's seventh entry, which is not one of the driver's own actions, so the
// driver has to reach it through the dispatcher.
TEST_F(LinkedDriverTest, ActionOutsideTheBodyIsDispatched) {
    // Code of the same function elsewhere: here it ends the frame the way
    // the driver's own actions do.
    kit::fake(kForeign, 0, [] {
        rk::record(kForeign);
        // Continues at the driver's own end of an action, which returns from the frame the driver
        // set up.
        psp_dispatch(0x24610);
    });
    result[multiplayer_draw::ACTOR_UPDATE] = 7;
    frame();
    EXPECT_EQ(rk::callees().back(), kForeign);
    EXPECT_FALSE(drawn());
}

// For each state, checks whether the position goes out and whether the ready flag is queried. The
// frame is drawn in every one of them.
TEST_F(LinkedDriverTest, StatesSendAndCheckAsTheirArmsSay) {
    struct Row {
        uint32_t state;
        size_t positions;
        bool ready_check;
    };
    // State 7 is the odd one: it sends the position but does not make the ready check. 0xFFFFFFFF
    // stands for a value no state uses and behaves like 8, 9 and 10.
    const Row rows[] = {
        {0, 0, false}, {3, 0, false},  {5, 0, false},  {6, 0, false},  {7, 1, false},  {8, 1, true},
        {9, 1, true},  {10, 1, true},  {13, 1, true},  {14, 0, false}, {15, 1, true},  {16, 0, false},
        {17, 0, false}, {18, 1, true}, {0xFFFFFFFF, 1, true},
    };
    // These three answers keep states 6, 7 and 16 waiting, so each row sees the state's own frame
    // and not a transition.
    result[multiplayer_adhoc::REPLY_WAIT_STEP] = 1;
    result[script::SCRIPT_RUNNING] = 1;
    result[ui_dialogs::MSG_DIALOG_STATUS] = 2;
    for (const Row& w : rows) {
        SCOPED_TRACE(w.state);
        set_state(w.state);
        // Written again for every row: state 14 moves on as soon as this word reads 0.
        psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, 19);
        psp_write32(kScene + SC_LINK_FRAMES, 0);
        g_log.clear();
        frame();
        EXPECT_EQ(positions(), w.positions);
        // Only the last query counts, and only if it asks for flag 2. When there was no query at
        // all, the left side is false and back() is not reached on an empty list.
        EXPECT_EQ(called(multiplayer_adhoc::FLAG_STATE) && calls_to(multiplayer_adhoc::FLAG_STATE).back().args[1] == 2,

                  w.ready_check);
        EXPECT_TRUE(drawn());
    }
}

// Each wait is tried with an answer that keeps it and one that ends it, followed by closer checks
// of states 6 and 7.
TEST_F(LinkedDriverTest, WaitingStatesMoveOnWhenTheirWaitEnds) {
    struct Row {
        uint32_t state, address, value, next;
    };
    const Row rows[] = {
        {6, multiplayer_adhoc::REPLY_WAIT_STEP, 1,
         6},      {6, multiplayer_adhoc::REPLY_WAIT_STEP, 0, 7},   {16, ui_dialogs::MSG_DIALOG_STATUS, 2, 16},
        {16, ui_dialogs::MSG_DIALOG_STATUS, 0,
         14}, {7, script::SCRIPT_RUNNING, 1, 7}, {7, script::SCRIPT_RUNNING, 0, 4},
    };
    for (const Row& w : rows) {
        SCOPED_TRACE(testing::Message() << w.state << " " << w.value);
        set_state(w.state);
        result[w.address] = w.value;
        g_log.clear();
        frame();
        EXPECT_EQ(state(), w.next);
        // Puts the answer back to 0, so that one row's wait cannot affect the next.
        result.erase(w.address);
    }
    // State 6 over: the reply wait cleared and the named command run.
    set_state(6);
    g_log.clear();
    frame();
    EXPECT_EQ(calls_to(multiplayer_adhoc::REPLY_WAIT_CLEAR).size(), 1u);
    EXPECT_EQ(calls_to(flow::RUN_RECORDS_COMMAND)[0].args[0], flow::globals::FLOW_CONTROLLER);
    // State 7 asks for both scripts; one running keeps it.
    set_state(7);
    g_log.clear();
    // Replaces the table lookup for the rest of this test: only the second script counts as
    // running, so the driver has to ask about both to stay in state 7.
    rk::answer(script::SCRIPT_RUNNING, [](const rk::Call& c) { return c.args[1] == 0x67497648 ? 1u : 0u; });
    frame();
    EXPECT_EQ(state(), 7u);
    const auto runs = calls_to(script::SCRIPT_RUNNING);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].args[1], kit::name_hash(kit::str(LK_EXPLAIN_SCRIPT)));
    EXPECT_EQ(runs[1].args[1], 0x67497648u);
    // The answer flag in state 7 clears the status words.
    psp_write32(status_word(3), 5);
    psp_write32(multiplayer_adhoc::globals::EVENT_IN, 1);
    frame();
    EXPECT_EQ(psp_read32(status_word(3)), 0u);
}

// The flag is looked at before the answer in both prompt states, and it is cleared whatever the
// outcome.
TEST_F(LinkedDriverTest, PromptStatesFollowTheFlagAndTheAnswer) {
    // The first three fields are what the frame starts from, the rest what it must leave: next
    // state, remaining answer, outgoing event, window closed, ready request made, prompt shown.
    struct Row {
        uint32_t state, flag, answer;
        uint32_t next, answer_after, reported;
        bool closed, accepted;
        uint32_t prompt; // 0: none shown
    };
    // An answer that is acted on is not always used up. In state 11, answer 1 is reset to 0, but
    // answer 2 stays 2 while the state returns to 4 and an event is reported.
    const Row rows[] = {
        {11, 1, 1, 4, 1, 0, true, false, 0},   // the flag wins, the answer waits
        {11, 0, 0, 11, 0, 0, false, false, 0},
        {11, 0, 1, 12, 0, 0, false, true, 11},
        {11, 0, 2, 4, 2, 1, false, false, 0},
        {12, 1, 2, 4, 2, 0, true, false, 0},
        {12, 0, 0, 12, 0, 0, false, false, 0},
        {12, 0, 1, 4, 0, 1, false, false, 0},
        {12, 0, 2, 12, 2, 0, false, false, 11},
    };
    for (const Row& w : rows) {
        SCOPED_TRACE(testing::Message() << w.state << " " << w.flag << " " << w.answer);
        set_state(w.state);
        psp_write32(multiplayer_adhoc::globals::EVENT_IN, w.flag);
        psp_write32(data_progress::globals::SCRIPT_VAR_184, w.answer);
        // Cleared for each row, so that a 1 read afterwards was written by this frame.
        psp_write32(multiplayer_adhoc::globals::EVENT_OUT, 0);
        // A marker: it must be gone when the driver returns to free movement and intact while it
        // stays in a prompt state.
        psp_write32(status_word(5), 7);
        g_log.clear();
        frame();
        EXPECT_EQ(state(), w.next);
        EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_184), w.answer_after);
        EXPECT_EQ(psp_read32(multiplayer_adhoc::globals::EVENT_IN), 0u);
        EXPECT_EQ(psp_read32(multiplayer_adhoc::globals::EVENT_OUT), w.reported);
        EXPECT_EQ(called(ui_layers::WINDOW_CLOSE), w.closed);
        EXPECT_EQ(called(multiplayer_adhoc::FLAG_READY_REQUEST), w.accepted);
        EXPECT_EQ(psp_read32(status_word(5)), w.next == 4 ? 0u : 7u);
        // Only whether a text was set is checked. The prompt number in the row is used as yes or
        // no, not compared.
        EXPECT_EQ(calls_to(ui_windows::WINDOW_SET_TEXTS).size(), w.prompt ? 1u : 0u);
        EXPECT_EQ(positions(), 1u);
    }
}

// First shows that 0xFFFF does not keep a menu action from running, then that a real prompt wins
// over the same action.
TEST_F(LinkedDriverTest, HostPromptInFreeMovementTakesPrecedence) {
    psp_write32(status_word(1), 0xFFFF); // all players: not a prompt
    result[multiplayer_draw::ACTOR_UPDATE] = 3;
    frame();
    EXPECT_EQ(state(), 14u);
    set_state(4);
    // The actor's answer is still 3, the leave action. The prompt must take the frame before that
    // action is reached, so no LEAVE_GROUP call may appear.
    psp_write32(status_word(1), 3);
    // An event pending at the same moment is consumed and does not stop the prompt from opening.
    psp_write32(multiplayer_adhoc::globals::EVENT_IN, 1);
    g_log.clear();
    frame();
    EXPECT_EQ(state(), 11u);
    EXPECT_EQ(psp_read32(multiplayer_adhoc::globals::EVENT_IN), 0u);
    EXPECT_FALSE(called(multiplayer_adhoc::LEAVE_GROUP));
    EXPECT_FALSE(called(multiplayer_adhoc::EVENT_SEND_STEP));
    EXPECT_EQ(positions(), 1u);
    EXPECT_TRUE(drawn());
}

// Valid slots are 0 to 3. With 4 the driver must not touch an actor past the group, but the rest
// of the frame goes on.
TEST_F(LinkedDriverTest, OwnSlotOutsideTheGroupSkipsTheLocalActor) {
    set_slot(4);
    psp_write32(sys::globals::PAD_PRESSED, 0x2000);
    frame();
    EXPECT_FALSE(called(multiplayer_draw::ACTOR_UPDATE));
    EXPECT_FALSE(called(multiplayer_draw::ACTOR_POSE_STEP));
    EXPECT_FALSE(called(multiplayer_draw::ACTOR_SHOW_POSE_CODE));
    EXPECT_TRUE(called(multiplayer_adhoc::EVENT_SEND_STEP));
    EXPECT_TRUE(drawn());
    // Only a lower bound, so the test does not depend on how many times a frame checks the slot.
    EXPECT_GE(linked_refusals(R_SLOT), 1u);
    // The last slot of the group is still a slot.
    set_slot(3);
    g_log.clear();
    frame();
    // The button is still pressed from the first half, so the pose now goes to actor 3.
    ASSERT_EQ(calls_to(multiplayer_draw::ACTOR_SHOW_POSE_CODE).size(), 1u);
    EXPECT_EQ(calls_to(multiplayer_draw::ACTOR_SHOW_POSE_CODE)[0].args[0], actor(3));
    EXPECT_EQ(calls_to(multiplayer_draw::ACTOR_UPDATE)[0].args[0], actor(3));
}
