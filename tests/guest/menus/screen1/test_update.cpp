// The per-frame update over scripted pad frames: loading and settling, the
// input step's picks, steps, lock-out and redraws, and the two exits.
#include "screen1_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/flow/exports.h"
#include "guest/inline/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

using namespace s1;

namespace {
// Plays a menu screen's per-frame method against planted pad words, then reads back guest memory
// and the call log. SetUp leaves the screen in state 2 and mode 1, with ten entries, a balance of
// 2000 and eight picks left, and a test changes what it needs from there. An action starts a
// lock-out, so idle() goes between two presses that must both count. The log grows across frames
// until g_log.clear(), so a test clears it just before the frames whose calls it compares. Some
// tests call SetUp again to start a fresh case in the same body.
struct MenuScreen1Update : ::testing::Test {
    std::vector<uint32_t> nodes;
    void SetUp() override {
        s1::setup();
        kit::plant32(data_progress::globals::SCRIPT_VAR_73, {2000});
        // The saved balance starts equal to the live one, so a cancel after some picks has to
        // bring the live one back to this value.
        psp_write32(kScreen + S1_SAVED_BALANCE, 2000);
        psp_write16(kScreen + S1_PICKS_LEFT, 8);
        psp_write16(kScreen + S1_PICKS_MAX, 8);
        // A lock of 0 lets the first frame of a test act at once.
        psp_write32(kScreen + S1_LOCK, 0);
        psp_write32(kScreen + S1_RING, 4);
        psp_write32(kScreen + S1_ROOT, 0x0890AA00);
        psp_write32(kScreen + S1_PICK_MARK, 0x0890BB00);
        // The slot numbers all differ, so a number in a logged call tells which field it was read
        // from: 204 can only come from S1_STEP_SLOT0.
        const uint16_t slots[][2] = {{S1_SLOT0, 100}, {S1_SLOT3, 103}, {S1_SLOT4, 104}, {S1_SLOT5, 105},
                                     {S1_SLOT6, 106}, {S1_IND_B, 184}, {S1_IND_A, 186}, {S1_CURSOR_A, 196},
                                     {S1_STEP_SLOT0, 204}, {S1_STEP_SLOT1, 206}, {S1_STEP_SLOT2, 208},
                                     {S1_STEP_SLOT3, 210}, {S1_MULTI_A, 216}};
        for (const auto& s : slots) psp_write16(kScreen + s[0], s[1]);
        std::vector<Node> list;
        // The second number is the id plus 1000, so a mix-up of the two would show.
        for (int i = 0; i < 10; ++i) list.push_back({(int16_t)(i + 1), (int16_t)(i + 1001)});
        nodes = make_list(S1_LIST_A, list);
        // As the build's row redraw leaves it: the current entry resolved.
        psp_write32(kScreen + S1_LIST_A + EL_CURRENT, nodes[0]);
        // restarted() filters out this same 226; the two have to change together.
        psp_write16(kScreen + S1_TOP, 226);
        state(2);
        mode(1);
    }
    void state(uint32_t s) { psp_write32(kScreen + ui_screens::menu_screen::STEP, s); }
    void mode(int32_t m) { psp_write32(kScreen + S1_MODE, (uint32_t)m); }
    // All three pad words are rewritten on every call, so an omitted argument means no button and
    // no press leaks into the next frame.
    void frame(uint32_t repeat = 0, uint32_t pressed = 0, uint32_t held = 0) {
        kit::plant32(sys::globals::PAD_REPEAT, {repeat});
        kit::plant32(sys::globals::PAD_PRESSED, {pressed});
        kit::plant32(sys::globals::PAD_HELD, {held});
        call(0x4A1CC, {kScreen});
    }
    // The pad idle long enough for the lock-out to pass.
    void idle() {
        // The acting frame sets the lock to 10 and each later frame takes one off, so ten empty
        // frames bring it to 0 and the next press acts.
        for (int k = 0; k < 10; ++k) frame();
    }
    int32_t balance() { return (int32_t)w(data_progress::globals::SCRIPT_VAR_73); }
    std::vector<uint32_t> restarted() {
        // Packs element and second argument into one number, in log order: 2041 is element 204
        // restarted with 1, 1030 is element 103 with 0.
        std::vector<uint32_t> out;
        for (const Call& c : of(ui_layers::RESTART_ELEMENT))
            if (c.args[1] != 226) out.push_back(c.args[1] * 10 + c.args[2]); // not the redraw's top indicator
        return out;
    }
    size_t redraws() {
        return of(ui_list_sources::SOURCE2_SHOW).size(); // once per redraw of a list with entries
    }
    void step_right() {
        frame(PAD_RIGHT);
        idle();
    }
};
} // namespace

// State 0 asks five loading checks in a fixed order and stops at the first that still holds; the
// build runs once, in the frame where all five pass.
TEST_F(MenuScreen1Update, LoadingWaitsForEveryCheckThenBuildsOnce) {
    state(0);
    for (int k = 0; k < 5; ++k) {
        for (uint32_t& l : g_loading) l = 0;
        // The flags before k read 0, so the method gets as far as check k and stays in state 0.
        g_loading[k] = 1;
        g_log.clear();
        frame();
        EXPECT_EQ(sw(ui_screens::menu_screen::STEP), 0u) << k;
        EXPECT_TRUE(of(ui_layers::CREATE_IN_LAYER).empty()) << k;
        // Checks after the one that holds are not made.
        const uint32_t loads[5] = {ui_layers::LOADING, ui_list_sources::SOURCE1_LOADING,
                                   ui_list_sources::SOURCE2_LOADING, ui_list_sources::SOURCE3_LOADING,
                                   audio_sound::UPDATE_BANKS};
        for (int j = k + 1; j < 5; ++j) EXPECT_TRUE(of(loads[j]).empty()) << k << " " << j;
    }
    // The last pass left flag 4 raised; with it down nothing holds the build back.
    g_loading[4] = 0;
    g_log.clear();
    frame();
    EXPECT_EQ(of(ui_layers::CREATE_IN_LAYER).size(), 1u);
    EXPECT_EQ(sw(ui_screens::menu_screen::STEP), 1u);
    EXPECT_EQ(psp_read16(kScreen + ui_screens::menu_screen::SETTLE), 3u);
    EXPECT_EQ(sw(S1_RING), 4u);
    g_log.clear();
    // The screen is in state 1 by now, so a second frame must not build again.
    frame();
    EXPECT_TRUE(of(ui_layers::CREATE_IN_LAYER).empty());
    // Without a layer manager nothing happens in any state.
    psp_write32(kScreen + ui_screens::menu_screen::LAYERS, 0);
    g_log.clear();
    for (uint32_t s : {0u, 1u, 2u, 3u, 4u}) {
        state(s);
        // Cross would cancel in state 2, so an empty log shows that the layer manager is tested
        // before any input is read.
        frame(0, PAD_CROSS);
    }
    EXPECT_TRUE(g_log.empty());
}

// The count of 3 reaches 0 over three frames; the fourth finds it at 0 with the key still 1 and
// writes 0 to the key.
TEST_F(MenuScreen1Update, SettleClearsAStuckFlowKeyOnTheFourthFrame) {
    state(1);
    psp_write16(kScreen + ui_screens::menu_screen::SETTLE, 3);
    psp_write32(kLm + ui_layers::ui_layer_manager::FLOW_KEY, 1);
    for (int k = 1; k <= 4; ++k) {
        g_log.clear();
        frame();
        EXPECT_EQ(of(ui_layers::SET_FLOW_KEY).size(), k == 4 ? 1u : 0u) << k;
    }
    EXPECT_EQ(of(ui_layers::SET_FLOW_KEY)[0].args[1], 0u);
    // The key is lowered by hand, which leaves g_busy[0] as the one thing that keeps the screen in
    // state 1.
    psp_write32(kLm + ui_layers::ui_layer_manager::FLOW_KEY, 0);
    g_busy[0] = 1;
    frame();
    EXPECT_EQ(sw(ui_screens::menu_screen::STEP), 1u);
    g_busy[0] = 0;
    g_part = 0;
    mode(0);
    g_log.clear();
    frame();
    EXPECT_EQ(sw(ui_screens::menu_screen::STEP), 2u);
    EXPECT_EQ(of(ui_screens::ITEM_TEXT_BY_KEY).size(), 1u); // the panel
}

// A pick costs 200, so eight of them take 2000 down to 2000 - 8 * 200 = 400 and use up the eight
// picks.
TEST_F(MenuScreen1Update, EightPicksFromTwoThousandLeaveFourHundred) {
    for (int k = 0; k < 8; ++k) {
        frame(0, PAD_CIRCLE);
        idle();
        // The step matters: a second Circle on the same entry would un-pick it and refund the 200.
        frame(PAD_RIGHT);
        idle();
    }
    EXPECT_EQ(balance(), 400);
    EXPECT_EQ(ss16(S1_PICKS_LEFT), 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(w(nodes[(size_t)i] + ME_MARKS), 4u) << i;
    // The ninth is refused; un-picking refunds and allows one more.
    g_log.clear();
    // The cursor is on index 8 now. The 400 left would pay for a pick, so it is the used-up pick
    // count that refuses it.
    frame(0, PAD_CIRCLE);
    EXPECT_EQ(cues(), (std::vector<uint32_t>{1002}));
    EXPECT_EQ(balance(), 400);
    idle();
    // Back to index 7, the eighth entry picked, where Circle now works as an un-pick.
    frame(PAD_LEFT);
    idle();
    g_log.clear();
    frame(0, PAD_CIRCLE);
    EXPECT_EQ(balance(), 600);
    EXPECT_EQ(ss16(S1_PICKS_LEFT), 1);
    EXPECT_EQ(w(nodes[7] + ME_MARKS), 0u);
    const auto sel = of(ui_windows::START_CUE);
    ASSERT_EQ(sel.size(), 1u);
    EXPECT_EQ(sel[0].args[1], 6u);
    // 105 and 104 are the planted S1_SLOT5 and S1_SLOT4.
    EXPECT_EQ(sel[0].args[2], 105u);
    EXPECT_EQ(sel[0].args[4], 104u);
    std::vector<uint32_t> rows;
    // Packs counter index and value, so 20600 is counter 2 changing to 600; counters 0 to 2 all
    // get the new balance.
    for (const Call& c : of(ui_windows::COUNTER_CHANGE)) rows.push_back(c.args[1] * 10000 + c.args[2]);
    EXPECT_EQ(rows, (std::vector<uint32_t>{600, 10600, 20600}));
    // Counter 3 gets the picks left, now 1.
    EXPECT_EQ(of(ui_windows::COUNTER_SET)[0].args[1], 3u);
    EXPECT_EQ(of(ui_windows::COUNTER_SET)[0].args[2], 1u);
    // The pick mark shows the new state, then cue 1001.
    const auto anim = of(ui_layers::RESTART_CURRENT_FRAME_GROUP);
    EXPECT_EQ(of(ui_layers::FOCUS).back().args[1], 0x0890BB00u);
    EXPECT_EQ(anim.back().args[1], 0u);
    EXPECT_EQ(cues(), (std::vector<uint32_t>{1001}));
}

// The price limit is inclusive: 200 buys a pick and leaves 0, while 199 is refused and stays as it
// was.
TEST_F(MenuScreen1Update, PickNeedsTwoHundredAndAPickableEntry) {
    const struct { int32_t balance; uint32_t marks; int32_t after; uint32_t cue; } rows[] = {
        {200, 0, 0, 1001}, {199, 0, 199, 1002}, {2000, MARK_LOCKED, 2000, 1002},
        {2000, MARK_LOCKED | MARK_PICKED, 2000, 1002}};
    for (const auto& r : rows) {
        SetUp();
        kit::plant32(data_progress::globals::SCRIPT_VAR_73, {(uint32_t)r.balance});
        psp_write32(nodes[0] + ME_MARKS, r.marks);
        psp_write32(kScreen + S1_LIST_A + EL_CURRENT, nodes[0]);
        frame(0, PAD_CIRCLE);
        EXPECT_EQ(balance(), r.after) << r.balance;
        EXPECT_EQ(cues(), (std::vector<uint32_t>{r.cue})) << r.balance;
    }
    SetUp();
    psp_write32(kScreen + S1_LIST_A + EL_CURRENT, nodes[0]);
    // Balance and entry would both allow a pick here; the count of 0 refuses it by itself.
    psp_write16(kScreen + S1_PICKS_LEFT, 0);
    frame(0, PAD_CIRCLE);
    EXPECT_EQ(balance(), 2000);
    EXPECT_EQ(cues(), (std::vector<uint32_t>{1002}));
}

TEST_F(MenuScreen1Update, HeldRightStepsOncePerElevenFrames) {
    // Five entries in place of ten, so that the position wraps within the six steps.
    make_list(S1_LIST_A, {{1}, {2}, {3}, {4}, {5}});
    std::vector<uint32_t> pos, ring;
    for (int f = 0; f < 66; ++f) {
        frame(PAD_RIGHT);
        // Steps fall on frames 0, 11, 22 and so on up to 55: one frame acts and ten count the lock
        // down.
        if (f % 11 == 0) {
            pos.push_back(sw(S1_LIST_A + EL_POS));
            ring.push_back(sw(S1_RING));
        }
    }
    // Position and ring move together but wrap on their own: the position starts at 0 and wraps
    // after 4, the ring starts at 4 and wraps after 9.
    EXPECT_EQ(pos, (std::vector<uint32_t>{1, 2, 3, 4, 0, 1}));
    EXPECT_EQ(ring, (std::vector<uint32_t>{5, 6, 7, 8, 9, 0}));
    EXPECT_EQ(of(ui_list_sources::SOURCE1_SHOW).size() > 0, true);
    const Call step = of(ui_windows::START_CUE)[0];
    EXPECT_EQ(step.args[1], 2u);
    // 208 and 206 are step slots 2 and 1. Argument 3 gives the direction: 0 for right here, 1 for
    // left in the next test.
    EXPECT_EQ(step.args[2], 208u);
    EXPECT_EQ(step.args[3], 0u);
    EXPECT_EQ(step.args[4], 206u);
}

// Both directions move the position in the frame of the press; they differ in when the row is
// drawn.
TEST_F(MenuScreen1Update, LeftRedrawsAtOnceWhileRightWaits) {
    mode(1);
    psp_write32(kScreen + S1_LIST_A + EL_POS, 0);
    g_log.clear();
    frame(PAD_LEFT);
    // From position 0 the step wraps to the last of the ten entries, while the ring just goes from
    // 4 to 3.
    EXPECT_EQ(sw(S1_LIST_A + EL_POS), 9u);
    EXPECT_EQ(sw(S1_RING), 3u);
    EXPECT_EQ(redraws(), 1u);
    EXPECT_EQ(sw(S1_REDRAW), 0u);
    EXPECT_EQ(of(ui_windows::START_CUE)[0].args[3], 1u);
    EXPECT_EQ(cues(), (std::vector<uint32_t>{1003}));
    idle();
    // Right: not while selection record 2 is busy, then one frame later.
    g_busy[2] = 1;
    g_log.clear();
    frame(PAD_RIGHT);
    // The step from 9 wraps to 0 at once even though record 2 is busy.
    EXPECT_EQ(sw(S1_LIST_A + EL_POS), 0u);
    EXPECT_EQ(redraws(), 0u);
    frame();
    EXPECT_EQ(redraws(), 0u);
    g_busy[2] = 0;
    // With the record free, this frame still draws nothing and leaves S1_REDRAW at 2; the next one
    // draws and returns it to 0. The frames come within ten of the press, so the lock-out does not
    // hold the redraw back.
    frame();
    EXPECT_EQ(redraws(), 0u);
    EXPECT_EQ(sw(S1_REDRAW), 2u);
    frame();
    EXPECT_EQ(redraws(), 1u);
    EXPECT_EQ(sw(S1_REDRAW), 0u);
    // Left from position 1 reaches 0 without wrapping; ring 0 wraps to 9.
    idle();
    psp_write32(kScreen + S1_LIST_A + EL_POS, 1);
    psp_write32(kScreen + S1_RING, 0);
    frame(PAD_LEFT);
    EXPECT_EQ(sw(S1_LIST_A + EL_POS), 0u);
    EXPECT_EQ(sw(S1_RING), 9u);
}

// Cross leaves state 2 for state 4 in all three modes, and the exit that follows carries code 2.
TEST_F(MenuScreen1Update, CrossCancelsAndRestoresTheBalance) {
    for (int32_t m : {0, 1, 2}) {
        SetUp();
        mode(m);
        kit::plant32(data_progress::globals::SCRIPT_VAR_84, {55});
        // Circle picks in mode 1 alone, so just this case spends: 2000 - 3 * 200 = 1400, which the
        // cancel must undo.
        if (m == 1) {
            for (int k = 0; k < 3; ++k) {
                frame(0, PAD_CIRCLE);
                idle();
                frame(PAD_RIGHT);
                idle();
            }
            EXPECT_EQ(balance(), 1400);
        }
        g_log.clear();
        frame(0, PAD_CROSS);
        EXPECT_EQ(sw(ui_screens::menu_screen::STEP), 4u);
        // Mode 1 restarts one element more, 216 from S1_MULTI_A. Every restart passes 1 here.
        EXPECT_EQ(restarted(), m == 1 ? (std::vector<uint32_t>{1001, 2041, 1961, 2161})
                                      : (std::vector<uint32_t>{1001, 2041, 1961}));
        EXPECT_EQ(cues(), (std::vector<uint32_t>{1002}));
        // The cue comes after every restart.
        std::vector<uint32_t> order;
        for (const Call& c : g_log)
            if (c.addr == ui_layers::RESTART_ELEMENT || c.addr == audio_sound::PLAY_SYSTEM_SOUND)
                order.push_back(c.addr);
        ASSERT_FALSE(order.empty());
        EXPECT_EQ(order.back(), (uint32_t)audio_sound::PLAY_SYSTEM_SOUND) << m;
        // The exit waits for the root node and the voices.
        g_done = 0;
        frame();
        g_done = 1;
        g_voices = 1;
        frame();
        EXPECT_TRUE(of(ui_screens::SCREEN_EXIT).empty());
        g_voices = 0;
        frame();
        const auto exits = of(ui_screens::SCREEN_EXIT);
        ASSERT_EQ(exits.size(), 1u);
        EXPECT_EQ(exits[0].args[0], kPage);
        EXPECT_EQ(exits[0].args[1], 2u);
        EXPECT_EQ(exits[0].args[2], 0u);
        EXPECT_EQ(sw(ui_screens::menu_screen::STEP), 8u);
        EXPECT_EQ(balance(), 2000) << m;
        // Leaving mode 2 also clears this variable; the other modes must keep the planted 55.
        EXPECT_EQ(w(data_progress::globals::SCRIPT_VAR_84), m == 2 ? 0u : 55u) << m;
        EXPECT_EQ(of(ui_layers::FOCUS).back().args[1], 0x0890AA00u);
        g_log.clear();
        // State 8 is past the exit, so a further frame does not leave a second time.
        frame();
        EXPECT_TRUE(of(ui_screens::SCREEN_EXIT).empty());
    }
}

// A confirm takes two frames here: the first stores the pick count and enters state 3, the second
// hands over the ids and exits with code 1.
TEST_F(MenuScreen1Update, ConfirmStoresThenClearsFlagsThenExits) {
    // Mode 1 confirms with Square and writes the number of picks.
    for (int k = 0; k < 3; ++k) {
        frame(0, PAD_CIRCLE);
        idle();
        frame(PAD_RIGHT);
        idle();
    }
    g_log.clear();
    // A redraw is left pending on purpose, to show that the confirm does not drop it.
    psp_write32(kScreen + S1_REDRAW, 1);
    frame(0, PAD_SQUARE);
    EXPECT_EQ(sw(ui_screens::menu_screen::STEP), 3u);
    EXPECT_EQ(psp_read16(flow::globals::FLOW_LIST_DELTA), 3u);
    EXPECT_EQ(cues(), (std::vector<uint32_t>{1007}));
    // Elements 103 and 210 restart with 0, the other two with 1, unlike the cancel, which uses 100
    // and 204 with 1.
    EXPECT_EQ(restarted(), (std::vector<uint32_t>{1030, 2100, 1961, 2161}));
    EXPECT_EQ(redraws(), 1u); // the delayed redraw still runs that frame
    g_log.clear();
    frame();
    std::vector<uint32_t> order;
    // Keeps three kinds of call to check their order: the memset comes first and the screen exit
    // last, with at least one more between them.
    for (uint32_t a : callees())
        if (a == data_progress::CLEAR_FLAG || a == ui_screens::SCREEN_EXIT || a == kNidMemset) order.push_back(a);
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order.front(), kNidMemset);
    EXPECT_EQ(order.back(), ui_screens::SCREEN_EXIT);
    EXPECT_EQ(of(ui_screens::SCREEN_EXIT)[0].args[1], 1u);
    std::vector<uint32_t> ids;
    for (uint32_t k = 0; k < 4; ++k) ids.push_back(psp_read16(data_progress::globals::PM_BLOCK_10 + 2 * k));
    // The ids of the picked entries stand in list order as halfwords, with a 0 after the third.
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 0}));
    // Unlike a cancel, the confirm keeps the 600 spent.
    EXPECT_EQ(balance(), 1400);
    // Outside mode 1 Circle confirms.
    SetUp();
    mode(0);
    frame(0, PAD_CIRCLE);
    EXPECT_EQ(sw(ui_screens::menu_screen::STEP), 3u);
    // Without mode 1 the multi element 216 is not restarted, as with the cancel.
    EXPECT_EQ(restarted(), (std::vector<uint32_t>{1030, 2100, 1961}));
    EXPECT_EQ(cues(), (std::vector<uint32_t>{1001}));
}

TEST_F(MenuScreen1Update, TwoListModeSwitchesWithSquareAndLocksFaceButtonsWhileBusy) {
    mode(0);
    psp_write32(kScreen + S1_HAS_B, 1);
    // The second list's node goes 0x1000 higher, so list A's nodes stay intact for the switch
    // back.
    make_list(S1_LIST_B, {{3001}}, kNodes + 0x1000);
    frame(0, PAD_SQUARE);
    // S1_ACTIVE holds the address of the list inside the screen, not an index.
    EXPECT_EQ(sw(S1_ACTIVE), kScreen + S1_LIST_B);
    EXPECT_EQ(sw(S1_ON_B), 1u);
    EXPECT_EQ(sw(ui_screens::menu_screen::STEP), 2u);
    // 1840 is S1_IND_B's element 184 restarted with 0; the way back restarts 186, from S1_IND_A.
    EXPECT_EQ(restarted(), (std::vector<uint32_t>{1840}));
    EXPECT_EQ(cues(), (std::vector<uint32_t>{1003}));
    idle();
    g_log.clear();
    frame(0, PAD_SQUARE);
    EXPECT_EQ(sw(S1_ACTIVE), kScreen + S1_LIST_A);
    EXPECT_EQ(restarted(), (std::vector<uint32_t>{1860}));
    idle();
    // Busy page: Circle plays the locked cue at most every ten frames and does nothing.
    psp_write32(kPage + ui_windows::menu_page::LOAD_DELAY, 1);
    g_log.clear();
    std::vector<int> cued;
    for (int f = 0; f < 12; ++f) {
        const size_t before = of(flow::PLAY_CUE_1013).size();
        frame(0, PAD_CIRCLE);
        if (of(flow::PLAY_CUE_1013).size() != before) cued.push_back(f);
    }
    EXPECT_EQ(cued, (std::vector<int>{0, 10})); // the cool-down of 10 counts down to 0 first
    EXPECT_EQ(sw(ui_screens::menu_screen::STEP), 2u);
    // A step while busy defers the redraw until the page is idle.
    frame(PAD_RIGHT);
    EXPECT_EQ(sw(S1_DEFERRED), 1u);
    EXPECT_EQ(w(kPage + ui_windows::menu_page::STOP_LOADING), 1u);
    psp_write32(kPage + ui_windows::menu_page::LOAD_DELAY, 0);
    // The first frame with the page idle drops the deferral and lets loading go on, with no new
    // press.
    frame();
    EXPECT_EQ(sw(S1_DEFERRED), 0u);
    EXPECT_EQ(w(kPage + ui_windows::menu_page::STOP_LOADING), 0u);
}

// Mode 2 steps an entry's variant with R and L; the second half shows that scrolling has rules of
// its own beside the lock-out.
TEST_F(MenuScreen1Update, VariantsTextBoxAndScroll) {
    mode(2);
    // The last number is the variant count: three for the first entry, one for the second.
    auto n = make_list(S1_LIST_A, {{1, 1001, 0, 0, 0, 3}, {2, 0, 0, 0, 0, 1}});
    psp_write32(kScreen + S1_LIST_A + EL_CURRENT, n[0]);
    std::vector<uint32_t> v;
    for (int k = 0; k < 4; ++k) {
        frame(PAD_R);
        idle();
        v.push_back(psp_read8(n[0] + ME_VARIANT));
    }
    // The variant wraps after 2, so four presses of R give 1, 2, 0, 1. Two of L then go from 1 to
    // 0 and on to 2.
    EXPECT_EQ(v, (std::vector<uint32_t>{1, 2, 0, 1}));
    frame(PAD_L);
    idle();
    frame(PAD_L);
    idle();
    EXPECT_EQ(psp_read8(n[0] + ME_VARIANT), 2u);
    // An entry with a single variant has nothing to change to, so R neither writes it nor plays a
    // cue.
    psp_write32(kScreen + S1_LIST_A + EL_CURRENT, n[1]);
    g_log.clear();
    frame(PAD_R);
    EXPECT_EQ(psp_read8(n[1] + ME_VARIANT), 0u);
    EXPECT_TRUE(cues().empty());
    idle();
    // Up or Down pressed only plays cue 1004; held scrolls even during the lock-out.
    psp_write32(kScreen + S1_BOX_H, 100);
    psp_write32(kScreen + S1_TEXT_H, 230);
    psp_write32(kScreen + S1_TEXT, kText);
    psp_write32(kScreen + S1_SCROLL, 0);
    g_log.clear();
    // Right is down in the same frame, but the Down press takes precedence and the position stays
    // at 0.
    frame(PAD_RIGHT, PAD_DOWN, PAD_DOWN | PAD_UP);
    EXPECT_EQ(cues(), (std::vector<uint32_t>{1004}));
    EXPECT_EQ(sw(S1_LIST_A + EL_POS), 0u);
    EXPECT_EQ((int32_t)sw(S1_SCROLL), -5); // down wins
    // Scrolling moves by 5 a frame: from -5 to -10, -15 and back to -10. These three frames also
    // take the lock from 10 to 7.
    frame(0, 0, PAD_DOWN);
    frame(0, 0, PAD_DOWN);
    frame(0, 0, PAD_UP);
    EXPECT_EQ(sw(S1_LOCK), 7u);
    EXPECT_EQ((int32_t)sw(S1_SCROLL), -10);
    // Text box layout while selection record 3 is busy and part 4 exists.
    g_busy[3] = 1;
    g_part = kPart4;
    psp_write32(kScreen + S1_TEXT, kText);
    frame();
    // The planted height of 100 is replaced by 61, so the size is taken over anew while the record
    // is busy.
    EXPECT_EQ(sw(S1_BOX_W), 51u);
    EXPECT_EQ(sw(S1_BOX_H), 61u);
    EXPECT_EQ(psp_read_f32(kScreen + S1_BASE_POS), 0.75f);
    EXPECT_EQ(psp_read_f32(kScreen + S1_PAIR2 + 4), 9.75f);
}

// With no entries each of the four presses must end without a cue, a payment, a step or a confirm.
TEST_F(MenuScreen1Update, AnEmptyListIgnoresCircleAndSteps) {
    make_list(S1_LIST_A, {});
    const uint32_t before = balance();
    frame(0, PAD_CIRCLE);
    // The wait keeps a lock-out from being the reason that the next press does nothing.
    idle();
    frame(PAD_RIGHT);
    idle();
    // Outside mode 1 Circle would confirm, so this also covers the confirm path.
    mode(0);
    frame(PAD_L);
    idle();
    frame(0, PAD_CIRCLE); // no confirmation either
    EXPECT_EQ((uint32_t)balance(), before);
    EXPECT_TRUE(cues().empty());
    EXPECT_EQ(sw(S1_LIST_A + EL_POS), 0u);
    EXPECT_EQ(sw(ui_screens::menu_screen::STEP), 2u);
    EXPECT_TRUE(of(inlined::SET_FLAGS32).empty());
    // One count at least for each of the four presses: Circle, Right, L and Circle again.
    EXPECT_GE(m1_guard_count(M1_GUARD_NO_ENTRY), 4u);
}

// State 8 is where the exits end; pressing buttons in it or in 5 and 9 makes no call at all.
TEST_F(MenuScreen1Update, OtherStatesDoNothing) {
    for (uint32_t s : {5u, 8u, 9u}) {
        state(s);
        frame(PAD_RIGHT, PAD_CIRCLE | PAD_CROSS);
    }
    EXPECT_TRUE(g_log.empty());
}
