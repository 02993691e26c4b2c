// The hosting console's driver: its states and buttons, the action arms
// reached through the module table, the ready rounds of states 8 to 10,
// the way out 16, 14, 15, 17, and the frame's tail of followers, scroll
// camera and updates, also entered at its pieces.
#include "linked_drive_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/data/savedata/exports.h"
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

#include <cmath>

using namespace lk;

namespace {

// Runs the driver at 0x259C8 against faked callees and checks one frame at a time: which calls it
// makes, which state it leaves and what it writes to actors and view. In a frame that runs to its
// end, the own actor and the state's work come first, then the follower moves, the camera and the
// closing updates; an action code returned by the own actor's update ends the frame before all of
// that. Tests steer the driver through scene words, link globals and planned results, and clear
// the shared call log before each frame they judge.
constexpr uint32_t kScript = 0x25AC4, kAsk = 0x25B04, kNothing = 0x25B4C, kFlow = 0x25B54, kLeave = 0x25B88;

// Starts each test as player 0 in a group of four with a window that reports itself closed. The
// base set-up has to run first, since this one writes over parts of what it prepares.
struct LinkedModeOneTest : LinkedDriveTest {
    void SetUp() override {
        LinkedDriveTest::SetUp();
        // The driver jumps through this guest table, which code 1 enters at its first word: 1
        // script, 2 question, 4 flow, 5 leave, while 3, 6 and 7 share the empty arm.
        kit::plant32(LK_HOST_ACTIONS, {kScript, kAsk, kNothing, kFlow, kLeave, kNothing, kNothing});
        result[ui_layers::WINDOW_CLOSED] = 1;
        set_slot(0);
        psp_write32(multiplayer_adhoc::globals::LINK_LOCAL_SLOT, 0);
        psp_write32(multiplayer_adhoc::globals::LINK_PEERS, 4);
        for (uint32_t i = 0; i < 4; ++i) psp_write8(roster(i), 0);
    }
    void frame() { rk::call(0x259C8, {kScene}); }
    // The update call stands for the closing part of the frame; it is missing when an action arm
    // ended the frame early.
    static bool tail() { return called(ui_layers::UPDATE); }
    // Counts the built messages whose sixth argument is 4 and passes over those of any other kind.
    static size_t casts() {
        size_t n = 0;
        for (const rk::Call& c : calls_to(multiplayer_adhoc::BUILD_MESSAGE)) n += c.args[5] == 4;
        return n;
    }
};

} // namespace

TEST_F(LinkedModeOneTest, StatesStepAsTheirTableSays) {
    struct Row {
        uint32_t state;
        // States 5 and 17 send no cast, nor do 0, 3 and -1, the last showing that the state is
        // compared as a signed number. State 40, beyond the known ones, still casts but does
        // nothing else.
        size_t casts;
        std::vector<uint32_t> calls; // the state's own callees, in order
    };
    const Row rows[] = {
        {0, 0, {}},  {3, 0, {}},  {0xFFFFFFFF, 0, {}}, {6, 1, {}}, {7, 1, {}}, {11, 1, {}}, {12, 1, {}},
        {13, 1, {}}, {18, 1, {}}, {40, 1, {}},       {17, 0, {}},
        {5, 0,
         {multiplayer_adhoc::FLAG_CLEAR, multiplayer_adhoc::SET_PEER, multiplayer_adhoc::PUBLISH_HELLO, multiplayer_adhoc::LINK_START, flow::START_RUN_43, inlined::STEP5_SET}},
        {10, 1, {multiplayer_adhoc::FLAG_AGREEMENT_STEP}},
    };
    // The list also holds calls that no row expects, such as the shutdown and the save, so that a
    // state straying into another's work fails the comparison.
    const std::vector<uint32_t> watched = {multiplayer_adhoc::FLAG_CLEAR, multiplayer_adhoc::SET_PEER,
                                           multiplayer_adhoc::PUBLISH_HELLO, multiplayer_adhoc::LINK_START,
                                           flow::START_RUN_43, inlined::STEP5_SET,
                                           multiplayer_adhoc::FLAG_AGREEMENT_STEP, multiplayer_adhoc::NET_SHUTDOWN,
                                           data_savedata::START_SAVE,
                                           data_savedata::DRIVE_REQUEST, ui_dialogs::MSG_DIALOG_STATUS,
                                           inlined::STORE_WORD, multiplayer_adhoc::EVENT_SEND_STEP};
    result[multiplayer_adhoc::FLAG_AGREEMENT_STEP] = 1;
    for (const Row& w : rows) {
        SCOPED_TRACE(w.state);
        set_state(w.state);
        psp_write32(kScene + SC_ROOM_REQUEST, 0x111); // states 0..3 wait in the set-up step
        // A marker that state 5 alone, among these rows, must clear; the others have to leave it
        // as planted.
        psp_write32(multiplayer_adhoc::globals::RECEIVER_A, 0x23590);
        g_log.clear();
        frame();
        std::vector<uint32_t> seen;
        // The frame's common calls are filtered out and the order of the remaining ones is kept,
        // so the comparison still catches swapped steps.
        for (uint32_t a : rk::callees())
            if (std::find(watched.begin(), watched.end(), a) != watched.end()) seen.push_back(a);
        EXPECT_EQ(seen, w.calls);
        EXPECT_EQ(casts(), w.casts);
        EXPECT_TRUE(tail());
        // State 5 does its work in a single frame: it clears the status words and the receiver,
        // sets up the peer link, starts the run and moves to 17, where nothing repeats it.
        if (w.state == 5) {
            EXPECT_EQ(state(), 17u);
            EXPECT_EQ(psp_read32(multiplayer_adhoc::globals::RECEIVER_A), 0u);
            EXPECT_EQ(calls_to(multiplayer_adhoc::FLAG_CLEAR)[0].args[1], 0xFFFFFFFFu);
            EXPECT_EQ(calls_to(multiplayer_adhoc::SET_PEER)[0].args[2], 4u);
            EXPECT_EQ(calls_to(multiplayer_adhoc::PUBLISH_HELLO)[0].args[0], 0x197A4Cu);
            EXPECT_EQ(calls_to(multiplayer_adhoc::LINK_START)[0].args[1], 1u);
            EXPECT_EQ(calls_to(flow::START_RUN_43)[0].args[0], flow::globals::FLOW_CONTROLLER);
            EXPECT_EQ(calls_to(flow::START_RUN_43)[0].args[4], 0xFFFFFFFFu);
        } else {
            EXPECT_EQ(state(), w.state);
            EXPECT_EQ(psp_read32(multiplayer_adhoc::globals::RECEIVER_A), 0x23590u);
        }
        if (w.state == 10) {
            // State 10 agrees on status word 2, whereas state 9 uses word 1; mixing them up would
            // let one round answer for the other.
            EXPECT_EQ(calls_to(multiplayer_adhoc::FLAG_AGREEMENT_STEP)[0].args[1], 2u);
        }
    }
}

TEST_F(LinkedModeOneTest, ButtonsCopyThePadWordsAndPickTheFirstMatch) {
    struct Row {
        // Where two buttons are down, the earlier test in the driver's chain wins: 0x8000 with
        // 0x100 gives 27, and 0x100 with 0x200 gives 25. A held bit within 0xF0 blocks the choice
        // altogether, but 0x4000 lies outside that mask and does not.
        uint32_t held, pressed, code;
    };
    const Row rows[] = {
        {0, 0x2000 | 0x8, 31}, {0, 0x1000 | 0x8000, 30}, {0, 0x8000 | 0x100, 27}, {0, 0x100 | 0x200, 25},
        {0, 0x200 | 0x8, 32},  {0, 0x8, 28},             {0, 0x4000 | 0x1, 0},    {0x10, 0x2000, 0},
        {0x80, 0x2000, 0},     {0x4000, 0x1000, 30},
    };
    for (const Row& w : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << w.held << " " << w.pressed);
        psp_write32(sys::globals::PAD_HELD, w.held);
        psp_write32(sys::globals::PAD_PRESSED, w.pressed);
        g_log.clear();
        frame();
        const auto stores = calls_to(inlined::STORE_WORD);
        // The held word is stored in every row. The pressed word follows only when no bit of 0xF0
        // is held, so 0x10 and 0x80 leave one store and 0x4000 leaves two.
        ASSERT_EQ(stores.size(), (w.held & 0xF0) ? 1u : 2u);
        EXPECT_EQ(stores[0].args[1], w.held);
        if (stores.size() == 2) {
            EXPECT_EQ(stores[1].args[1], w.pressed);
        }
        const auto sel = calls_to(multiplayer_draw::ACTOR_SHOW_POSE_CODE);
        if (w.code == 0) {
            EXPECT_TRUE(sel.empty());
        } else {
            ASSERT_EQ(sel.size(), 1u);
            EXPECT_EQ(sel[0].args[0], actor(0));
            EXPECT_EQ(sel[0].args[1], w.code);
            EXPECT_EQ(sel[0].args[2], 9u);
        }
        // Neither a held direction bit nor a chosen pose ends the frame: the event step, the cast
        // and the tail still run.
        EXPECT_EQ(calls_to(multiplayer_adhoc::EVENT_SEND_STEP).size(), 1u);
        EXPECT_EQ(casts(), 1u);
        EXPECT_TRUE(tail());
    }
}

TEST_F(LinkedModeOneTest, ActionCodesReachTheirArmsAndEndTheFrame) {
    struct Row {
        uint32_t code;
        std::vector<uint32_t> calls; // after the own actor's update
        // Only codes 2 and 5 change the state, to 8 and 14. Codes 8 and -1 lie outside the seven
        // table entries and must not be used as an index.
        uint32_t state;
    };
    const Row rows[] = {
        {1, {multiplayer_draw::ACTOR_SHOW_POSE_CODE, script::START_SCRIPT}, 4},
        {2,
         {multiplayer_draw::ACTOR_SHOW_POSE_CODE, ui_layers::WINDOW_OPEN, sys::NAME_HASH, ui_windows::WINDOW_SET_TEXTS, sys::NAME_HASH, sys::NAME_HASH,
             ui_windows::WINDOW_SET_CHOICES, inlined::STEP5_SET}, 8},
        {3, {}, 4},
        {4, {multiplayer_draw::ACTOR_SHOW_POSE_CODE, flow::RUN_RECORDS_COMMAND}, 4},
        {5, {sys::FADE_OUT, multiplayer_draw::ACTOR_SHOW_POSE_CODE, multiplayer_adhoc::LEAVE_GROUP, inlined::STEP5_SET},
         14},
        {7, {}, 4},
        {8, {}, 4},
        {0xFFFFFFFF, {}, 4},
    };
    for (const Row& w : rows) {
        SCOPED_TRACE(w.code);
        set_state(4);
        // Planted so that code 2 can be seen to clear it. A 1 left over from an earlier round
        // would be taken as the peer's answer as soon as state 9 is reached.
        psp_write32(multiplayer_adhoc::globals::EVENT_IN, 1);
        result[multiplayer_draw::ACTOR_UPDATE] = w.code;
        g_log.clear();
        frame();
        std::vector<uint32_t> want = {ui_layers::WINDOW_CLOSED, multiplayer_draw::ACTOR_UPDATE};
        want.insert(want.end(), w.calls.begin(), w.calls.end());
        // The whole log is compared, not a filtered one, which proves that no cast, follower
        // update or tail comes after the arm, even when the arm is empty.
        EXPECT_EQ(rk::callees(), want);
        EXPECT_EQ(state(), w.state);
        EXPECT_EQ(psp_read32(multiplayer_adhoc::globals::EVENT_IN), w.code == 2 ? 0u : 1u);
        if (w.code == 2) {
            EXPECT_EQ(calls_to(ui_windows::WINDOW_SET_TEXTS)[0].args[2], kit::name_hash(kit::str(LK_PROMPT_TEXT_1)));
        }
    }
    // Code 1 is run once more on a fresh log because the loop checks which calls are made but not
    // the arguments of this arm.
    set_state(4);
    result[multiplayer_draw::ACTOR_UPDATE] = 1;
    g_log.clear();
    frame();
    EXPECT_EQ(calls_to(multiplayer_draw::ACTOR_SHOW_POSE_CODE)[0].args[1], 9u);
    EXPECT_EQ(calls_to(multiplayer_draw::ACTOR_SHOW_POSE_CODE)[0].args[2], 9u);
    EXPECT_EQ(calls_to(script::START_SCRIPT)[0].args[0], script::globals::SCRIPT_HOLDER);
    EXPECT_EQ(calls_to(script::START_SCRIPT)[0].args[1], 0xE71DCu);
}

TEST_F(LinkedModeOneTest, ReadyRoundStatesFollowTheAnswer) {
    struct Row {
        // flag is the incoming event word, answer the script variable the question writes, and
        // confirmed the outgoing event word. State 8 resets the answer to 0 once it has used it,
        // so state 9 waits for a new one; state 9 itself leaves the answer as it is.
        uint32_t state, flag, answer;
        uint32_t next, answer_after, confirmed, flag_after;
        std::vector<uint32_t> calls;
    };
    const Row rows[] = {
        {8, 0, 0, 8, 0, 0, 0, {}},
        {8, 0, 1, 9, 0, 0, 0, {multiplayer_adhoc::FLAG_SET, ui_windows::WINDOW_SET_TEXTS, inlined::STEP5_SET}},
        {8, 0, 2, 4, 0, 0, 0, {inlined::STEP5_SET}},
        {9, 1, 1, 4, 1, 1, 0, {ui_layers::WINDOW_CLOSE, inlined::STEP5_SET}}, // the peer's answer wins
        {9, 0, 0, 9, 0, 0, 0, {multiplayer_adhoc::FLAG_AGREEMENT_STEP}},
        {9, 0, 1, 4, 0, 1, 0, {inlined::STEP5_SET}},
        {9, 0, 3, 9, 3, 0, 0, {ui_windows::WINDOW_SET_TEXTS}},
        {9, 2, 3, 9, 3, 0, 2, {ui_windows::WINDOW_SET_TEXTS}},
    };
    const std::vector<uint32_t> watched = {multiplayer_adhoc::FLAG_SET, ui_windows::WINDOW_SET_TEXTS,
                                           inlined::STEP5_SET, ui_layers::WINDOW_CLOSE,
                                           multiplayer_adhoc::FLAG_AGREEMENT_STEP};
    // An agreement step that answers 1 does not end the round by itself: the row with no flag and
    // no answer stays in state 9.
    result[multiplayer_adhoc::FLAG_AGREEMENT_STEP] = 1;
    for (const Row& w : rows) {
        SCOPED_TRACE(testing::Message() << w.state << " " << w.flag << " " << w.answer);
        set_state(w.state);
        psp_write32(multiplayer_adhoc::globals::EVENT_IN, w.flag);
        psp_write32(data_progress::globals::SCRIPT_VAR_184, w.answer);
        psp_write32(multiplayer_adhoc::globals::EVENT_OUT, 0);
        g_log.clear();
        frame();
        EXPECT_EQ(state(), w.next);
        EXPECT_EQ(psp_read32(data_progress::globals::SCRIPT_VAR_184), w.answer_after);
        EXPECT_EQ(psp_read32(multiplayer_adhoc::globals::EVENT_OUT), w.confirmed);
        // The incoming word is used up only when it is 1. With 2 the row runs as if no event had
        // come, and the 2 stays in place.
        EXPECT_EQ(psp_read32(multiplayer_adhoc::globals::EVENT_IN), w.flag_after);
        std::vector<uint32_t> seen;
        for (uint32_t a : rk::callees())
            if (std::find(watched.begin(), watched.end(), a) != watched.end()) seen.push_back(a);
        EXPECT_EQ(seen, w.calls);
        // Unlike an action arm, a ready state that moves on to another state still finishes its
        // frame with the cast.
        EXPECT_EQ(casts(), 1u);
        if (!calls_to(ui_windows::WINDOW_SET_TEXTS).empty()) {
            EXPECT_EQ(calls_to(ui_windows::WINDOW_SET_TEXTS)[0].args[2], kit::name_hash(kit::str(LK_PROMPT_TEXT_2)));
        }
        if (!calls_to(multiplayer_adhoc::FLAG_AGREEMENT_STEP).empty()) {
            EXPECT_EQ(calls_to(multiplayer_adhoc::FLAG_AGREEMENT_STEP)[0].args[1], 1u);
        }
        if (!calls_to(multiplayer_adhoc::FLAG_SET).empty()) {
            EXPECT_EQ(calls_to(multiplayer_adhoc::FLAG_SET)[0].args[1], 1u);
        }
    }
}

TEST_F(LinkedModeOneTest, WayOutGoesThroughSixteenFourteenFifteenSeventeen) {
    set_state(16);
    // State 16 holds while the dialog reports 2 and moves on once it reports 0.
    result[ui_dialogs::MSG_DIALOG_STATUS] = 2;
    frame();
    EXPECT_EQ(state(), 16u);
    result[ui_dialogs::MSG_DIALOG_STATUS] = 0;
    frame();
    EXPECT_EQ(state(), 14u);
    // The link word is still set, so state 14 waits, and the network must not be shut down yet.
    for (int i = 0; i < 2; ++i) {
        g_log.clear();
        frame();
        EXPECT_EQ(state(), 14u);
        EXPECT_FALSE(called(multiplayer_adhoc::NET_SHUTDOWN));
        EXPECT_TRUE(tail());
    }
    // A cleared link word releases state 14. In that one frame it shuts the network down, starts
    // the save and enters 15, so neither call is repeated.
    psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, 0);
    g_log.clear();
    frame();
    EXPECT_EQ(state(), 15u);
    EXPECT_EQ(calls_to(multiplayer_adhoc::NET_SHUTDOWN).size(), 1u);
    ASSERT_EQ(calls_to(data_savedata::START_SAVE).size(), 1u);
    EXPECT_EQ(calls_to(data_savedata::START_SAVE)[0].args[0], shell::globals::GAME_APP);
    EXPECT_EQ(calls_to(data_savedata::START_SAVE)[0].args[1], 1u);
    // State 15 drives the save request once per frame and asks for no new scene until the request
    // reports that it is done.
    for (int i = 0; i < 2; ++i) {
        g_log.clear();
        frame();
        EXPECT_EQ(state(), 15u);
        EXPECT_EQ(calls_to(data_savedata::DRIVE_REQUEST).size(), 1u);
        EXPECT_FALSE(called(shell::REQUEST_SCENE));
    }
    result[data_savedata::DRIVE_REQUEST] = 1;
    g_log.clear();
    frame();
    EXPECT_EQ(state(), 17u);
    EXPECT_EQ(calls_to(data_savedata::DRIVE_REQUEST)[0].args[0], shell::globals::GAME_APP);
    EXPECT_EQ(calls_to(data_progress::SET_LINK_MODE)[0].args[0], data_progress::globals::PROGRESS_MODEL);
    EXPECT_EQ(calls_to(data_progress::SET_LINK_MODE)[0].args[1], 0u);
    EXPECT_EQ(calls_to(shell::REQUEST_SCENE)[0].args[0], shell::globals::SCENE_HOLDER);
    EXPECT_EQ(calls_to(shell::REQUEST_SCENE)[0].args[1], 4u);
    // State 17 is the end of the path: the save is no longer driven and no cast goes out, yet the
    // tail keeps the scene updated.
    g_log.clear();
    frame();
    EXPECT_EQ(state(), 17u);
    EXPECT_FALSE(called(data_savedata::DRIVE_REQUEST));
    EXPECT_EQ(casts(), 0u);
    EXPECT_TRUE(tail());
}

TEST_F(LinkedModeOneTest, LinkFailureInFreeMovementLeadsToTheWayOut) {
    // A cleared link word during play raises notice 1 and moves to state 16, the start of the way
    // out.
    psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, 0);
    frame();
    EXPECT_EQ(state(), 16u);
    EXPECT_EQ(calls_to(ui_dialogs::NOTICE_BY_NUMBER)[0].args[1], 1u);
    EXPECT_TRUE(called(multiplayer_view::BOARD_POSITION_ELEMENTS)) << "the row follows the watch that changed the state";
}

TEST_F(LinkedModeOneTest, CameraKeepsTheOwnPlayerInTheBox) {
    struct Row {
        // sx, sy is the view before the frame, px, py the own player and wx, wy the view after it.
        // On screen the player sits at position plus view and must stay within 48 to 432 across
        // and 128 to 224 down. Otherwise the view becomes minus the overshoot, limited to 0 to 64
        // across and 0 to 112 down. Example: -30 + 470 = 440 is past 432, so u = 470 - 432 = 38
        // and the view becomes -38.
        float sx, sy, px, py, wx, wy;
    };
    const Row rows[] = {
        {-32, 0, 40, 150, -0.0f, 0},    // screen x 8: u = -8, clamped to 0
        {0, 0, 500, 150, -64, 0},       // u = 68, clamped to 64
        {0, 0, 200, 200, 0, 0},         // inside the box
        {-10, -20, 100, 150, -10, -20},
        {0, 0, 48, 128, 0, 0},          // the box's edges are inside
        {-40, -100, 472, 324, -40, -100},
        {-30, 0, 470, 150, -38, 0},
        {0, 0, 200, 300, 0, -76},
        {0, 0, 200, 400, 0, -112},
        {0, -100, 200, 60, 0, -0.0f},
    };
    for (const Row& w : rows) {
        SCOPED_TRACE(testing::Message() << w.px << " " << w.py);
        psp_write_f32(kScene + SC_VIEW, w.sx);
        psp_write_f32(kScene + SC_VIEW + 4, w.sy);
        psp_write_f32(kScene + SC_VIEW + 8, 2.5f);
        psp_write_f32(actor(0) + multiplayer_draw::player_actor::POS_X, w.px);
        psp_write_f32(actor(0) + multiplayer_draw::player_actor::POS_Y, w.py);
        g_log.clear();
        frame();
        const float x = psp_read_f32(kScene + SC_VIEW), y = psp_read_f32(kScene + SC_VIEW + 4);
        EXPECT_EQ(x, w.wx);
        // The plain comparison treats -0.0 and 0.0 as equal. The sign tells them apart: a clamp to
        // 0 that is then negated leaves -0.0, while a view that was not touched keeps its +0.0.
        EXPECT_EQ(std::signbit(x), std::signbit(w.wx));
        EXPECT_EQ(y, w.wy);
        EXPECT_EQ(std::signbit(y), std::signbit(w.wy));
        // The third view component is no part of the scroll and has to pass through unchanged.
        EXPECT_EQ(psp_read_f32(kScene + SC_VIEW + 8), 2.5f);
    }
    EXPECT_EQ(calls_to(multiplayer_view::BOARD_VIEW_STEP)[0].args[0], kScene + SC_BOARD);
}

TEST_F(LinkedModeOneTest, FollowersTakeTheirLinkPositions) {
    struct Case {
        // An own slot beyond the actor count is still updated, as with 2 actors and slot 3. A
        // count of 0 leaves the own actor as the only one.
        uint32_t count, own;
        std::vector<uint32_t> moved;
    };
    const Case cases[] = {{4, 0, {1, 2, 3}}, {3, 1, {0, 2}}, {2, 3, {0, 1}}, {0, 0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " " << c.own);
        set_slot(c.own);
        psp_write32(kScene + SC_ACTOR_COUNT, c.count);
        for (uint32_t i = 0; i < 4; ++i) {
            // The link coordinates are unsigned halfwords: 0xFFFF must arrive as 65535.0, not as
            // -1, which is also the marker planted in the destination.
            kit::plant16(placement(i) + PL_X, {(uint16_t)(0xFFFF - i), (uint16_t)(10 + i)});
            psp_write_f32(actor(i) + multiplayer_draw::player_actor::DEST_X, -1.0f);
            // This position lies inside the camera's box, so scrolling does not interfere with the
            // follower checks.
            psp_write_f32(actor(i) + multiplayer_draw::player_actor::POS_X, 200.0f);
            psp_write_f32(actor(i) + multiplayer_draw::player_actor::POS_Y, 150.0f);
        }
        psp_write_f32(kScene + SC_VIEW, 0.0f);
        g_log.clear();
        frame();
        std::vector<uint32_t> updated;
        for (const rk::Call& u : calls_to(multiplayer_draw::ACTOR_UPDATE)) {
            EXPECT_EQ(u.args[1], kScene + SC_VIEW);
            // The actors lie one after another, so the distance from the first one divided by the
            // record size gives the index.
            updated.push_back((u.args[0] - actor(0)) / multiplayer_draw::player_actor::SIZE);
        }
        // The own actor is updated before the followers, and the follower loop has to leave it
        // out, or it would appear twice.
        std::vector<uint32_t> want = {c.own};
        want.insert(want.end(), c.moved.begin(), c.moved.end());
        EXPECT_EQ(updated, want);
        for (uint32_t i : c.moved) {
            EXPECT_EQ(psp_read_f32(actor(i) + multiplayer_draw::player_actor::DEST_X), (float)(0xFFFF - i));
            EXPECT_EQ(psp_read_f32(actor(i) + multiplayer_draw::player_actor::DEST_Y), (float)(10 + i));
        }
        // The own actor's destination must not be taken from the link.
        EXPECT_EQ(psp_read_f32(actor(c.own) + multiplayer_draw::player_actor::DEST_X), -1.0f);
    }
}

TEST_F(LinkedModeOneTest, WatchAndRowOnlyInTheInteractiveStates) {
    psp_write32(multiplayer_adhoc::globals::ADHOC_LINK, 0);
    for (uint32_t s : {3u, 4u, 8u, 12u, 13u, 17u}) {
        SCOPED_TRACE(s);
        // The state is planted again on each pass because the watch, finding the link gone, moves
        // the live states on.
        set_state(s);
        psp_write32(kScene + SC_ROOM_REQUEST, 0x111);
        g_log.clear();
        frame();
        // The live range is 4 to 12 with both ends included; 3 and 13 probe just outside it.
        const bool live = s >= 4 && s <= 12;
        EXPECT_EQ(called(multiplayer_view::BOARD_POSITION_ELEMENTS), live);
        EXPECT_EQ(called(ui_dialogs::NOTICE_BY_NUMBER), live) << "the watch finds the link gone";
        EXPECT_TRUE(called(multiplayer_view::BOARD_VIEW_STEP));
        EXPECT_TRUE(tail());
        EXPECT_TRUE(called(ui_windows::WINDOW_UPDATE));
    }
    // With no window the driver must neither update it nor ask whether it is closed, and the own
    // actor still gets its pose step.
    psp_write32(kScene + SC_MESSAGE_WINDOW, 0);
    set_state(17);
    g_log.clear();
    frame();
    EXPECT_FALSE(called(ui_windows::WINDOW_UPDATE));
    EXPECT_FALSE(called(ui_layers::WINDOW_CLOSED));
    EXPECT_EQ(calls_to(multiplayer_draw::ACTOR_POSE_STEP).size(), 1u);
}

TEST_F(LinkedModeOneTest, PiecesResumeFromTheFrameAndRegisters) {
    // The tail entered as the driver's jumps enter it: scene in s4, own
    // index in s5, the camera's lower bounds in f20, f22 and f24.
    psp_write32(kScene + SC_ACTOR_COUNT, 3);
    psp_cpu.gpr[PSP_SP] -= HOST_FRAME;
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    // Each slot gets its own value, so a register restored from the wrong slot is noticed: s4 must
    // come back as 0x74 and f22 as 2.5.
    for (uint32_t k = 0; k < 8; ++k) psp_write32(sp + HOST_S0 + 4 * k, 0x70 + k);
    psp_write32(sp + HOST_FP, 0x7F);
    psp_write32(sp + HOST_RA, 0);
    for (uint32_t k = 0; k < 3; ++k) psp_write_f32(sp + HOST_F20 + 4 * k, 1.5f + (float)k);
    // Every entry starts from the same frame, which the epilogue only reads. The registers have to
    // be loaded again each time, since leaving the driver replaces them with the saved values.
    auto enter = [&](uint32_t entry, uint32_t s6) {
        psp_cpu.gpr[PSP_SP] = sp;
        psp_cpu.gpr[PSP_S4] = kScene;
        psp_cpu.gpr[PSP_S5] = 1;
        psp_cpu.gpr[PSP_S6] = s6;
        psp_cpu.fpr[20] = 48.0f;
        psp_cpu.fpr[22] = 128.0f;
        psp_cpu.fpr[24] = 0.0f;
        g_log.clear();
        kit::call(entry);
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp + 112);
        EXPECT_EQ(psp_cpu.gpr[PSP_S4], 0x74u);
        EXPECT_EQ(psp_cpu.gpr[PSP_FP], 0x7Fu);
        EXPECT_EQ(psp_cpu.fpr[22], 2.5f);
    };
    // This entry lands in the follower loop at index 2. With three actors, actor 2 is the last
    // one, so a single update follows.
    enter(0x26064, 2);
    ASSERT_EQ(calls_to(multiplayer_draw::ACTOR_UPDATE).size(), 1u);
    EXPECT_EQ(calls_to(multiplayer_draw::ACTOR_UPDATE)[0].args[0], actor(2));
    EXPECT_TRUE(tail());
    enter(0x2603C, 2);
    EXPECT_EQ(calls_to(multiplayer_draw::ACTOR_UPDATE).size(), 2u);
    psp_write_f32(actor(1) + multiplayer_draw::player_actor::POS_X, 500.0f);
    psp_write_f32(kScene + SC_VIEW, 0.0f);
    // This entry lies behind the follower loop and runs the camera for the index in s5. Player 1
    // at 500 gives 500 - 432 = 68, limited to 64, so the view becomes -64.
    enter(0x260B0, 0);
    EXPECT_TRUE(calls_to(multiplayer_draw::ACTOR_UPDATE).empty());
    EXPECT_EQ(psp_read_f32(kScene + SC_VIEW), -64.0f);
    // Only the epilogue is left here: nothing is called, and the checks inside the helper cover
    // the restored registers.
    enter(0x26230, 0);
    EXPECT_TRUE(g_log.empty());
    enter(0x25D08, 0);
    EXPECT_EQ(casts(), 0u) << "state 4 is below 5 for the state step: nothing, then the tail";
    EXPECT_TRUE(tail());
    enter(0x25BE4, 0);
    EXPECT_EQ(calls_to(multiplayer_adhoc::EVENT_SEND_STEP).size(), 1u);
}

TEST_F(LinkedModeOneTest, OwnIndexOutsideTheGroupSkipsTheOwnActorAndTheCamera) {
    // Slot 5 is outside the four-player group. The driver must then not form an actor address from
    // it, either for the pose and button code or for the camera.
    set_slot(5);
    psp_write32(kScene + SC_ACTOR_COUNT, 2);
    psp_write32(sys::globals::PAD_PRESSED, 0x2000);
    psp_write_f32(kScene + SC_VIEW, -7.0f);
    frame();
    EXPECT_FALSE(called(multiplayer_draw::ACTOR_POSE_STEP));
    EXPECT_FALSE(called(multiplayer_draw::ACTOR_SHOW_POSE_CODE));
    EXPECT_EQ(calls_to(multiplayer_draw::ACTOR_UPDATE).size(), 2u) << "both actors are followers";
    // The view keeps its planted value, since there is no own player to follow.
    EXPECT_EQ(psp_read_f32(kScene + SC_VIEW), -7.0f);
    EXPECT_TRUE(tail());
    EXPECT_GE(linked_refusals(R_SLOT), 1u);
    // At least one refusal is asked for, not an exact number, because a frame may look up the own
    // slot more than once.
    EXPECT_GE(linked_refusals(R_VIEW_SLOT), 1u);
}

TEST_F(LinkedModeOneTest, MissingWindowIsNotClosed) {
    set_state(9);
    // With no window, the peer's answer must still be confirmed and the state must still return to
    // 4; only the close is left out and recorded as a refusal.
    psp_write32(kScene + SC_MESSAGE_WINDOW, 0);
    psp_write32(multiplayer_adhoc::globals::EVENT_IN, 1);
    frame();
    EXPECT_EQ(state(), 4u);
    EXPECT_FALSE(called(ui_layers::WINDOW_CLOSE));
    EXPECT_EQ(psp_read32(multiplayer_adhoc::globals::EVENT_OUT), 1u);
    EXPECT_EQ(linked_refusals(R_NO_WINDOW), 1u);
}
