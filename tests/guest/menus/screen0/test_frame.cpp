// Frame scripts of the per-frame method over fakes: loading and the settle
// frames, the browse input filters, confirm, cancel and view switch, the
// actions, the deferred refreshes, the preview track and the exit states.
#include "screen0_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/flow/exports.h"
#include "guest/scenes/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

using namespace s0k;

// Drives the per-frame method one frame at a time. Guest memory persists between frames, so a test
// scripts a sequence by planting the pad words and the countdowns it cares about, then reading
// back fields and logged calls.
class Screen0Frame : public Screen0Test {
protected:
    void SetUp() override {
        Screen0Test::SetUp();
        // Clears both the hold counter and the fast-scroll cooldown, which sit side by side. They
        // are module data outside the screen object, so zeroing the screen does not reset them.
        kit::plant16(kHold, {0, 0});
        pad(0, 0, 0);
    }
    // Repeat drives the directions and shoulder buttons, pressed the face buttons and START, held
    // the fast scroll and the L+R block.
    static void pad(uint32_t repeat, uint32_t pressed, uint32_t held) {
        kit::plant32(sys::globals::PAD_REPEAT, {repeat});
        kit::plant32(sys::globals::PAD_PRESSED, {pressed});
        kit::plant32(sys::globals::PAD_HELD, {held});
    }
    static void frame() { call(0x53F30, {kScreen}); }
    // A browse frame with no preview due.
    static void browse(uint32_t repeat, uint32_t pressed = 0, uint32_t held = 0) {
        // State 2 is forced on each call, so a test can go on browsing after a frame that
        // confirmed or cancelled. The preview countdown is rearmed too, which is why the preview
        // test calls frame() directly.
        wr32(kScreen + ui_screens::menu_screen::STEP, 2);
        wr32(kScreen + SC0_PREVIEW_CD, 1000);
        pad(repeat, pressed, held);
        frame();
    }
    static uint32_t state() { return rd32(kScreen + ui_screens::menu_screen::STEP); }
    // True when one of the four sounds of an accepted action was played since the log was last
    // cleared; confirm, cancel and the busy cue are not among them.
    static bool acted() { return count(flow::PLAY_CUE_1004) + count(flow::PLAY_CUE_1003) + count(flow::PLAY_CUE_1005) + count(audio_sound::PLAY_SYSTEM_SOUND) != 0; }
};

// A null layer manager must end the frame before any call, in loading, settling, browsing and the
// confirm exit alike.
TEST_F(Screen0Frame, NoManagerNoWork) {
    wr32(kScreen + ui_screens::menu_screen::LAYERS, 0);
    for (uint32_t st : {0u, 1u, 2u, 3u}) {
        wr32(kScreen + ui_screens::menu_screen::STEP, st);
        frame();
    }
    EXPECT_TRUE(g_log.empty());
}

// Loading polls its sources in a fixed order and gives up the frame at the first one still busy.
// Once nothing holds, the lists are counted, the cursor is restored and the elements are built in
// one frame, and the settle frames follow.
TEST_F(Screen0Frame, LoadingWaitsInOrderThenSetsUpAndSettlesFourFrames) {
    // The record arrays step (0x52070) always answers 0: it never holds.
    const uint32_t order[] = {ui_layers::LOADING, ui_list_sources::SOURCE4_LOADING, data_tables::FINISH_PLAY_FILES,
                              scenes::GROUPED_BUILD, audio_sound::UPDATE_BANKS};
    wr32(kScreen + SC0_GROUP_OK, 1);
    // Index 3 is left out because the group build does not hold the frame with the answer 2 that
    // the loop gives it.
    for (size_t busy : {0u, 1u, 2u, 4u}) {
        g_log.clear();
        answer(order[busy], [](const Call&) { return 1u; });
        answer(scenes::GROUPED_BUILD, [](const Call&) { return 2u; }); // the two flat lists
        frame();
        // A busy source must be the last one polled: none of the later ones may be called in that
        // frame.
        EXPECT_EQ(callees(), std::vector<uint32_t>(order, order + busy + 1));
        EXPECT_EQ(state(), 0u);
        quiet(order[busy]);
    }
    // Everything ready: the set-up in the same frame.
    kit::plant16(kCatSet + scenes::item_list_set::COUNTS, {30, 31, 0xFFFF});
    answer(scenes::GROUPED_FIRST_COUNT, [](const Call& c) { return 100 + c.args[1]; });
    answer(scenes::GROUPED_SECOND_COUNT, [](const Call& c) { return 300 + c.args[1]; });
    // Adding 40 to the key makes the converted position differ from the key it came from.
    answer(scenes::ITEM_LIST_FIND_ID, [](const Call& c) { return c.args[2] + 40; });
    answer(ui_layers::CREATE_ATTACHED, [](const Call&) { return 0x0A000000u; });
    wr16(kScreen + SC0_CAT, 1);
    wr16(kScreen + SC0_CAT + 4 + 4, 9); // column 2's value, beside the current column's
    g_log.clear();
    frame();
    EXPECT_EQ(rd16(kScreen + SC0_CAT + 4 + 4), 9);
    // Both count arrays of the category list are filled from the same three scene counts, and
    // 0xFFFF is kept as -1. The group list gets a separate count for each array: 100 + 101 = 201
    // for tab 101 and 300 + 7 = 307 for tab 7.
    EXPECT_EQ(rd16(kScreen + SC0_CAT + LIST_COUNT_A + 0), 30);
    EXPECT_EQ(rd16(kScreen + SC0_CAT + LIST_COUNT_B + 2), 31);
    EXPECT_EQ(rd16(kScreen + SC0_CAT + LIST_COUNT_A + 4), -1);
    EXPECT_EQ(rd16(kScreen + SC0_GRP + LIST_COUNT_A + 2 * 101), 201);
    EXPECT_EQ(rd16(kScreen + SC0_GRP + LIST_COUNT_B + 2 * 7), 307);
    EXPECT_EQ(count(scenes::GROUPED_FIRST_COUNT), 102u);
    // The remembered key (0 here, so 1) turned into a position.
    EXPECT_EQ(args(nth(scenes::ITEM_LIST_FIND_ID, 0), 4), (std::vector<uint32_t>{kScene, 1, 1, 0}));
    // Key 1 plus 40. The cursor field holds a key until loading is done and a list position from
    // then on, and only the current tab is converted.
    EXPECT_EQ(rd16(kScreen + SC0_CAT + 4 + 2), 41);
    EXPECT_EQ(count(ui_layers::CREATE_IN_LAYER), 1u);
    EXPECT_EQ(state(), 1u);
    EXPECT_EQ(rd16(kScreen + ui_screens::menu_screen::SETTLE), 3);
    // The flow key is cleared while the state is still 1, then the state advances.
    std::vector<uint32_t> state_at_key;
    answer(ui_layers::SET_FLOW_KEY, [&state_at_key](const Call&) {
        state_at_key.push_back(state());
        return 0u;
    });
    // The settle count starts at 3 and the state moves on in the fourth frame, not in the one that
    // brings the count to 0.
    for (int f = 0; f < 4; ++f) {
        g_log.clear();
        frame();
        EXPECT_EQ(state(), f < 3 ? 1u : 2u) << f;
        EXPECT_EQ(count(ui_layers::SET_FLOW_KEY), f < 3 ? 0u : 1u);
    }
    EXPECT_EQ(state_at_key, (std::vector<uint32_t>{1}));
    EXPECT_EQ(rd16(kScreen + ui_screens::menu_screen::SETTLE), 0);
}

TEST_F(Screen0Frame, LoadingWithoutTheGroupListLeavesItsCountsAndUsesTheGroupFind) {
    // 408 bytes are two arrays of 102 halfwords, one count per group tab in each.
    kit::fill(kScreen + SC0_GRP + LIST_COUNT_A, 408, 0x66);
    frame();
    EXPECT_EQ(count(scenes::GROUPED_FIRST_COUNT), 0u);
    EXPECT_EQ(psp_read8(kScreen + SC0_GRP + LIST_COUNT_A), 0x66u);
    // The group list active: its remembered key kept when not 0.
    kit::retire_fakes();
    for (uint32_t a : callees_of_others()) quiet(a);
    // The first frame had nothing to wait for and moved on, so loading has to be started again by
    // hand.
    wr32(kScreen + ui_screens::menu_screen::STEP, 0);
    wr32(kScreen + SC0_GROUP_ON, 1);
    wr16(kScreen + SC0_GRP, 3);
    wr16(kScreen + SC0_GRP + 4 + 6, 0x8001);
    wr16(kScreen + SC0_VIEW, 6);
    answer(scenes::GROUPED_FIND_KEY, [](const Call&) { return 12u; });
    frame();
    // The stored halfword 0x8001 reaches the lookup sign-extended, and the view mode goes along as
    // the last argument. Unlike a 0, this key must not be replaced by 1.
    EXPECT_EQ(args(nth(scenes::GROUPED_FIND_KEY, 0), 5), (std::vector<uint32_t>{kScene, 3, 1, 0xFFFF8001, 6}));
    EXPECT_EQ(rd16(kScreen + SC0_GRP + 4 + 6), 12);
}

// An accepted input sets the limit to 10, and every frame counts it down by one. Input is dropped
// on the frame that takes it from 1 to 0 as well, so the eleventh frame is the first to listen
// again.
TEST_F(Screen0Frame, RateLimitDropsTenFramesAfterAcceptedInput) {
    wr16(kScreen + SC0_CAT + LIST_COUNT_A, 50);
    browse(BTN_DOWN);
    EXPECT_EQ(rd16(kScreen + SC0_CAT + 4), 1);
    EXPECT_EQ(rd32(kScreen + SC0_RATE), 10u);
    for (int f = 0; f < 10; ++f) {
        g_log.clear();
        browse(BTN_DOWN, BTN_TRIANGLE);
        EXPECT_FALSE(acted()) << f;
    }
    EXPECT_EQ(rd32(kScreen + SC0_RATE), 0u);
    // Held buttons alone do not restart it.
    browse(0, 0, BTN_CIRCLE);
    EXPECT_EQ(rd32(kScreen + SC0_RATE), 0u);
    g_log.clear();
    browse(BTN_DOWN);
    EXPECT_TRUE(acted());
    EXPECT_EQ(rd16(kScreen + SC0_CAT + 4), 2);
}

TEST_F(Screen0Frame, BusyPageDropsFaceButtonsAndRateLimitsItsCue) {
    wr32(kScreen + SC0_GROUP_OK, 1);
    wr32(kPage + ui_windows::menu_page::LOAD_DELAY, 1);
    answer(data_commands::HAS_PREVIOUS_STATE, [](const Call&) { return 1u; });
    for (int f = 0; f < 31; ++f) {
        g_log.clear();
        // Zeroed each frame so that the busy page is the only thing that can drop the buttons.
        wr32(kScreen + SC0_RATE, 0);
        browse(0, f % 2 ? BTN_CIRCLE : BTN_CROSS | BTN_TRIANGLE);
        EXPECT_EQ(state(), 2u);
        // The refusal cue sounds at once and then not again for 30 frames, although a face button
        // is pressed in every one of them.
        EXPECT_EQ(count(flow::PLAY_CUE_1013), f == 0 || f == 30 ? 1u : 0u) << f;
        EXPECT_EQ(count(flow::PLAY_CUE_1005), 0u);
    }
    // Without the group list the page's business does not matter.
    wr32(kScreen + SC0_GROUP_OK, 0);
    // The load delay on the page is still set here, so the confirm passes only because the group
    // list is off.
    wr32(kScreen + SC0_RATE, 0);
    g_log.clear();
    browse(0, BTN_CIRCLE);
    EXPECT_EQ(state(), 3u);
}

// List record 0 stays busy throughout. With no vertical move pending everything is dropped, even
// DOWN; with flag 0x2 set UP gets through, while RIGHT is still ignored.
TEST_F(Screen0Frame, SlotLockAllowsOnlyVerticalInputAfterAVerticalMove) {
    answer(ui_windows::CUE_PENDING, [](const Call& c) { return c.args[1] == 0 ? 1u : 0u; });
    wr16(kScreen + SC0_CAT + 2, 3);
    browse(BTN_RIGHT | BTN_DOWN);
    EXPECT_FALSE(acted());
    // Flag 0x2 stands for a DOWN whose list refresh is still to come.
    wr32(kScreen + SC0_FLAGS, 0x2u);
    wr32(kScreen + SC0_RATE, 0);
    g_log.clear();
    browse(BTN_RIGHT);
    EXPECT_FALSE(acted());
    wr32(kScreen + SC0_RATE, 0);
    browse(BTN_UP);
    EXPECT_EQ(count(flow::PLAY_CUE_1004), 1u);
}

// The step is injected from the held word, so it works even while the rate limit swallows the
// repeat word. The first comes on frame 121 and the others follow five frames apart.
TEST_F(Screen0Frame, FastScrollInjectsAStepEveryFifthFrame) {
    kit::plant16(kFastCooldown, {0});
    wr16(kScreen + SC0_CAT + LIST_COUNT_A, 60);
    std::vector<int> stepped;
    for (int f = 1; f <= 140; ++f) {
        wr32(kScreen + SC0_RATE, 5); // the rate limit drops every repeat word
        // The cursor starts at 0 and wraps upwards to 59, so the test looks for a change and not
        // for a smaller value.
        const int16_t before = (int16_t)psp_read16(kScreen + SC0_CAT + 4);
        browse(0, 0, BTN_UP);
        if ((int16_t)psp_read16(kScreen + SC0_CAT + 4) != before) stepped.push_back(f);
    }
    EXPECT_EQ(stepped, (std::vector<int>{121, 126, 131, 136}));
    // After 140 held frames the counter reads 300, so it must not be taken for a plain count of
    // frames.
    EXPECT_EQ(psp_read16(kHold), 300u);
    // A shoulder button resets the hold counter; so does letting go.
    browse(0, 0, BTN_UP | BTN_L);
    EXPECT_EQ(psp_read16(kHold), 0u);
    // Gets the counter going again, so that the release in the next frame has something to reset.
    browse(0, 0, BTN_UP);
    browse(0, 0, 0);
    EXPECT_EQ(psp_read16(kHold), 0u);
}

// When several buttons are pressed at once, CIRCLE wins over CROSS and CROSS over SQUARE. CROSS
// counts only if there is a previous state to return to; otherwise SQUARE gets its turn.
TEST_F(Screen0Frame, ConfirmCancelAndViewSwitchPriorities) {
    // Each halfword is planted with its own offset, so an id found in a logged call names the
    // field it was read from.
    kit::plant16(kScreen + 44, {44});
    kit::plant16(kScreen + 52, {52});
    kit::plant16(kScreen + 66, {66});
    kit::plant16(kScreen + 98, {98});
    kit::plant16(kScreen + 204, {204});
    kit::plant16(kScreen + 116, {116});
    kit::plant16(kScreen + 60, {60, 62, 64});
    kit::plant16(kScreen + 92, {92, 94, 96});
    wr32(kScreen + SC0_GROUP_OK, 1);
    struct Row { uint32_t pressed, has_prev, group_on, panel; uint32_t state; };
    // In order: CIRCLE beats the rest with the panel open; CROSS leaves from the group list; CROSS
    // has nowhere to go, so SQUARE switches the list; CIRCLE confirms from the group list.
    const Row rows[] = {
        {BTN_CIRCLE | BTN_CROSS | BTN_SQUARE, 1, 0, 1, 3}, {BTN_CROSS | BTN_SQUARE, 1, 1, 0, 4},
        {BTN_CROSS | BTN_SQUARE, 0, 0, 0, 2},              {BTN_CIRCLE, 0, 1, 0, 3},
    };
    for (const Row& row : rows) {
        g_log.clear();
        wr32(kScreen + SC0_RATE, 0);
        wr32(kScreen + SC0_GROUP_ON, row.group_on);
        wr32(kScreen + SC0_PANEL_OPEN, row.panel);
        wr32(kScreen + SC0_SWITCH, 0);
        answer(data_commands::HAS_PREVIOUS_STATE, [row](const Call&) { return row.has_prev; });
        browse(0, row.pressed);
        EXPECT_EQ(state(), row.state);
        // The closing element belongs to whichever list is active: the field at +98 for the group
        // list, +66 for the category list.
        const uint32_t last = row.group_on ? 98 : 66;
        if (row.state == 3) {
            const auto r = calls_to(ui_layers::RESTART_ELEMENT);
            ASSERT_GE(r.size(), 3u);
            EXPECT_EQ(args(r[0], 3), (std::vector<uint32_t>{kMgr, 52, 0}));
            EXPECT_EQ(args(r[1], 3), (std::vector<uint32_t>{kMgr, 204, 1}));
            EXPECT_EQ(args(r[2], 3), (std::vector<uint32_t>{kMgr, last, 0}));
            // An open panel adds one more restart to close it, and its flag is cleared below.
            EXPECT_EQ(r.size(), row.panel ? 4u : 3u);
            EXPECT_EQ(count(flow::PLAY_CUE_1163), 1u);
            EXPECT_EQ(rd32(kScreen + SC0_PANEL_OPEN), 0u);
        } else if (row.state == 4) {
            const auto r = calls_to(ui_layers::RESTART_ELEMENT);
            ASSERT_EQ(r.size(), 3u);
            EXPECT_EQ(args(r[0], 3), (std::vector<uint32_t>{kMgr, 44, 1}));
            EXPECT_EQ(args(r[2], 3), (std::vector<uint32_t>{kMgr, last, 0}));
            EXPECT_EQ(count(flow::PLAY_CUE_1002), 1u);
        } else {
            // The view switch: to the group list.
            EXPECT_EQ(rd32(kScreen + SC0_GROUP_ON), 1u);
            // Records 2 and 4 idle: the pending switch is refreshed in the same frame.
            EXPECT_EQ(rd32(kScreen + SC0_SWITCH), 0u);
            // At least one lookup for each of the ten entry records, now from the group list.
            EXPECT_GE(count(scenes::GROUPED_ITEM_AT), 10u);
            EXPECT_EQ(args(nth(ui_windows::START_CUE, 0), 6), (std::vector<uint32_t>{kPage, 2, 62, 1, 60, 0}));
            EXPECT_EQ(args(nth(ui_windows::START_CUE, 1), 6), (std::vector<uint32_t>{kPage, 4, 94, 0, 96, 0}));
            EXPECT_EQ(count(flow::PLAY_CUE_1003), 1u);
        }
        // A decision ends the frame: no end-of-frame work.
        if (row.state != 2) {
            EXPECT_EQ(count(ui_layers::ELEMENT_PAST_FIRST_FRAME) + count(audio_sound::SONG_STATE), 0u);
        }
    }
    // And back to the category list.
    g_log.clear();
    wr32(kScreen + SC0_RATE, 0);
    answer(ui_windows::CUE_PENDING, [](const Call&) { return 0u; });
    wr32(kScreen + SC0_SWITCH, 0);
    // All four flags are set beforehand. The page is idle, so the entry of the new list is shown
    // in the same frame and bit 0x8 ends up clear.
    wr32(kScreen + SC0_FLAGS, 0xF);
    browse(0, BTN_SQUARE);
    EXPECT_EQ(rd32(kScreen + SC0_GROUP_ON), 0u);
    EXPECT_EQ(args(nth(ui_windows::START_CUE, 0), 6), (std::vector<uint32_t>{kPage, 2, 62, 0, 64, 0}));
    EXPECT_EQ(args(nth(ui_windows::START_CUE, 1), 6), (std::vector<uint32_t>{kPage, 4, 94, 1, 92, 0}));
    EXPECT_EQ(rd32(kScreen + SC0_FLAGS) & 8u, 0u);
    // SQUARE without the group list does nothing, not even to the preview.
    wr32(kScreen + SC0_GROUP_OK, 0);
    wr32(kScreen + SC0_RATE, 0);
    g_log.clear();
    pad(BTN_SQUARE, BTN_SQUARE, 0);
    wr32(kScreen + ui_screens::menu_screen::STEP, 2);
    wr32(kScreen + SC0_PREVIEW_CD, 1000);
    frame();
    EXPECT_EQ(count(ui_windows::START_CUE) + count(audio_sound::SONG_STATE) + count(audio_sound::BGM_STOP), 0u);
}

TEST_F(Screen0Frame, DirectionsWrapAndShouldersStepTheViewMode) {
    // The two counts differ so that the wrap shows which array was used: view mode 0 wraps at 4,
    // while mode 6 uses the second array and wraps at 9.
    wr16(kScreen + SC0_CAT + LIST_COUNT_A, 4);
    wr16(kScreen + SC0_CAT + LIST_COUNT_B, 9);
    struct Row { uint32_t rep; int16_t view, cursor; int16_t cursor_after, view_after; };
    // DOWN wins when both directions arrive together: cursor 1 goes to 2. In mode 6 the cursor may
    // go from 4 to 5, past the first count, and UP from 0 lands on 8. The view mode itself runs
    // from 0 to 6 and wraps both ways.
    const Row rows[] = {
        {BTN_DOWN, 0, 3, 0, 0}, {BTN_UP, 0, 0, 3, 0}, {BTN_DOWN | BTN_UP, 0, 1, 2, 0},
        {BTN_DOWN, 6, 4, 5, 6}, {BTN_UP, 6, 0, 8, 6},
        {BTN_R, 5, 1, 1, 6},    {BTN_L, 0, 1, 1, 6}, {BTN_R, 6, 1, 1, 0},
    };
    for (const Row& row : rows) {
        g_log.clear();
        wr32(kScreen + SC0_RATE, 0);
        // A flag left over from the previous row would turn the immediate cursor step into a
        // delayed one.
        wr32(kScreen + SC0_FLAGS, 0);
        wr16(kScreen + SC0_VIEW, (uint32_t)row.view);
        wr16(kScreen + SC0_CAT + 4, (uint32_t)row.cursor);
        browse(row.rep);
        EXPECT_EQ(rd16(kScreen + SC0_CAT + 4), row.cursor_after) << std::hex << row.rep << " " << row.view;
        EXPECT_EQ(rd16(kScreen + SC0_VIEW), row.view_after) << std::hex << row.rep << " " << row.view;
    }
    // The group list allows mode 6 only for an entry whose word +56 is below 1000.
    wr32(kScreen + SC0_GROUP_ON, 1);
    // Offset 56 is 32 + 4 * 6, the word of mode 6 in the entry's per-mode array. With 1000 there,
    // L from mode 0 skips 6 and lands on 5. Confirming compares differently: it lowers the mode
    // only above 1000, so exactly 1000 is refused here but kept there.
    for (uint32_t w : {999u, 1000u}) {
        kit::plant32(data(0, 0) + 56, {w});
        wr32(kScreen + SC0_RATE, 0);
        wr16(kScreen + SC0_VIEW, 0);
        browse(BTN_L);
        EXPECT_EQ(rd16(kScreen + SC0_VIEW), w < 1000 ? 6 : 5);
    }
    // L and R held together block the shoulder and face actions.
    wr32(kScreen + SC0_RATE, 0);
    g_log.clear();
    browse(BTN_R, BTN_TRIANGLE | BTN_START, BTN_L | BTN_R);
    EXPECT_FALSE(acted());
}

// The per-frame method saves its caller's registers in its frame and gives
// them back whole, whichever way it leaves.
// UP after a DOWN that is still pending: the list is refreshed first, with
// bit 0x2 still set, and only then is 0x2 cleared and 0x1 and 0x4 set.
TEST_F(Screen0Frame, UpRefreshesAPendingMoveBeforeClearingItsBit) {
    wr16(kScreen + SC0_CAT + LIST_COUNT_A, 8);
    wr16(kScreen + SC0_CAT + 4, 3);
    wr32(kScreen + SC0_FLAGS, 0x2);
    // Notes the flags at each item lookup, which exposes the order of refresh and flag change
    // inside a single frame.
    std::vector<uint32_t> seen;
    answer(scenes::ITEM_LIST_AT, [&seen](const Call& c) {
        seen.push_back(rd32(kScreen + SC0_FLAGS));
        return g_items(c.args[1], (int32_t)c.args[2]);
    });
    browse(BTN_UP);
    ASSERT_FALSE(seen.empty());
    // The first lookup must still see 0x2 alone. If the flags were changed first, it would already
    // read 0x5.
    EXPECT_EQ(seen.front() & 0x7u, 0x2u);
    EXPECT_EQ(rd32(kScreen + SC0_FLAGS) & 0x7u, 0x5u);
    EXPECT_EQ(rd16(kScreen + SC0_CAT + 4), 2);
}

// Takes two ways out of the method: the early return without a layer manager and a full browse
// frame that acts on TRIANGLE.
TEST_F(Screen0Frame, ReturnsToItsCallerWithItsRegisters) {
    wr32(kScreen + ui_screens::menu_screen::LAYERS, 0);
    mrk::call_from_guest(0x53F30, {kScreen});
    EXPECT_EQ(psp_cpu.gpr[PSP_RA], mrk::kCallerRa);
    wr32(kScreen + ui_screens::menu_screen::LAYERS, kMgr);
    wr32(kScreen + ui_screens::menu_screen::STEP, 2);
    wr32(kScreen + SC0_PREVIEW_CD, 1000);
    pad(0, BTN_TRIANGLE, 0);
    mrk::call_from_guest(0x53F30, {kScreen});
    EXPECT_EQ(psp_cpu.gpr[PSP_RA], mrk::kCallerRa);
    EXPECT_EQ(count(flow::PLAY_CUE_1005), 1u);
}

TEST_F(Screen0Frame, TriangleAndStart) {
    wr32(kScreen + SC0_SORT, 1);
    browse(0, BTN_TRIANGLE);
    EXPECT_EQ(rd32(kScreen + SC0_SORT), 0u);
    EXPECT_EQ(count(flow::PLAY_CUE_1005), 1u);
    EXPECT_GE(count(scenes::ITEM_LIST_RESORT), 2u);
    // The values are recomputed for the new order before the rows are redrawn.
    size_t last_resort = 0, first_row = g_log.size();
    for (size_t i = 0; i < g_log.size(); ++i) {
        if (g_log[i].addr == scenes::ITEM_LIST_RESORT) last_resort = i;
        if (g_log[i].addr == scenes::ITEM_LIST_AT && first_row == g_log.size()) first_row = i;
    }
    EXPECT_LT(last_resort, first_row);
    wr32(kScreen + SC0_OBJ24, 0x2424);
    kit::plant16(kScreen + 116, {116, 118});
    // The first START opens the panel with a cue that leads from element 116 to 118, the second
    // closes it by restarting 116 with 1. Both focus the panel object first and play sound 1007.
    for (uint32_t open : {1u, 0u}) {
        g_log.clear();
        wr32(kScreen + SC0_RATE, 0);
        browse(0, BTN_START);
        EXPECT_EQ(rd32(kScreen + SC0_PANEL_OPEN), open);
        EXPECT_EQ(args(nth(ui_layers::FOCUS, 0), 2), (std::vector<uint32_t>{kMgr, 0x2424}));
        EXPECT_EQ(args(nth(audio_sound::PLAY_SYSTEM_SOUND, 0), 2),
                  (std::vector<uint32_t>{audio_sound::globals::BGM, 1007}));
        if (open) {
            EXPECT_EQ(args(nth(ui_windows::START_CUE, 0), 6), (std::vector<uint32_t>{kPage, 1, 116, 0, 118, 0}));
        } else {
            EXPECT_EQ(args(nth(ui_layers::RESTART_ELEMENT, 0), 3), (std::vector<uint32_t>{kMgr, 116, 1}));
        }
    }
}

TEST_F(Screen0Frame, DeferredRefreshesAndTheDelayedStep) {
    wr16(kScreen + SC0_CAT + LIST_COUNT_A, 8);
    wr16(kScreen + SC0_CAT + 4, 7);
    // DOWN after an earlier vertical move leaves the step to the tail.
    wr32(kScreen + SC0_FLAGS, 0x1u);
    browse(BTN_DOWN);
    EXPECT_EQ(rd16(kScreen + SC0_CAT + 4), 7);
    EXPECT_EQ(rd32(kScreen + SC0_FLAGS) & 7u, 0x2u);
    EXPECT_EQ(rd32(kScreen + SC0_STEP_CD), 0u); // 1, counted down in the same frame
    // Next frame: the delayed step wraps the last value to 0.
    g_log.clear();
    browse(0);
    // There are 8 entries, so 7 + 1 wraps to 0. A countdown of 0xFFFFFFFF means idle, for the step
    // and the refresh alike.
    EXPECT_EQ(rd16(kScreen + SC0_CAT + 4), 0);
    EXPECT_EQ(rd32(kScreen + SC0_STEP_CD), 0xFFFFFFFFu);
    // The refresh countdown ran out on the same frame: refreshed and armed off.
    EXPECT_EQ(rd32(kScreen + SC0_REFRESH_CD), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(kScreen + SC0_FLAGS) & 0x2u, 0u);
    EXPECT_EQ(rd32(kScreen + SC0_SHOW), 1u);
    // A move on a busy page defers the selection display until it is idle.
    wr32(kScreen + SC0_GROUP_OK, 1);
    wr32(kPage + ui_windows::menu_page::LOAD_BUSY, 1);
    wr32(kScreen + SC0_RATE, 0);
    wr32(kScreen + SC0_SHOW, 0);
    browse(BTN_UP);
    EXPECT_EQ(rd32(kScreen + SC0_DEFER), 1u);
    // The move also asks the page to stop loading. The request is withdrawn on the frame that
    // finally shows the entry.
    EXPECT_EQ(rd32(kPage + ui_windows::menu_page::STOP_LOADING), 1u);
    wr32(kPage + ui_windows::menu_page::LOAD_BUSY, 0);
    wr32(kScreen + SC0_SHOW, 0);
    g_log.clear();
    browse(0);
    EXPECT_EQ(rd32(kScreen + SC0_DEFER), 0u);
    EXPECT_EQ(rd32(kPage + ui_windows::menu_page::STOP_LOADING), 0u);
    EXPECT_GE(count(ui_list_sources::SOURCE4_SHOW), 1u);
}

// Bit 0x1 with the refresh countdown idle: bit 0x4 is cleared on the first
// frame list record 0 of the page is not busy.
TEST_F(Screen0Frame, AnIdleRefreshCountdownClearsBitFourOnceRecordZeroIsIdle) {
    uint32_t busy = 1;
    // Captured by reference, so setting busy to 0 later changes the answer without planting a new
    // fake.
    answer(ui_windows::CUE_PENDING, [&busy](const Call& c) { return c.args[1] == 0 ? busy : 0u; });
    wr32(kScreen + SC0_FLAGS, 0x1 | 0x4);
    wr32(kScreen + SC0_REFRESH_CD, 0xFFFFFFFFu);
    browse(0);
    EXPECT_EQ(rd32(kScreen + SC0_FLAGS) & 0x5u, 0x5u);
    busy = 0;
    browse(0);
    EXPECT_EQ(rd32(kScreen + SC0_FLAGS) & 0x5u, 0x1u);
    EXPECT_EQ(rd32(kScreen + SC0_REFRESH_CD), 0xFFFFFFFFu);
    // The countdown at 0: the refresh, then the countdown idle (-1, the whole
    // word) and bit 0x1 cleared.
    wr32(kScreen + SC0_REFRESH_CD, 0);
    g_log.clear();
    browse(0);
    EXPECT_GE(count(scenes::ITEM_LIST_AT), 10u);
    EXPECT_EQ(rd32(kScreen + SC0_REFRESH_CD), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(kScreen + SC0_FLAGS) & 0x1u, 0u);
}

// A pending switch is held back while either record 2 or record 4 is busy. Once both are idle the
// rows are refreshed and the switch is cleared, but showing the entry waits separately for the
// page.
TEST_F(Screen0Frame, ViewSwitchWaitsForPageRecordsTwoAndFour) {
    wr32(kScreen + SC0_GROUP_OK, 1);
    wr32(kScreen + SC0_SWITCH, 1);
    wr32(kPage + ui_windows::menu_page::LOAD_BUSY, 1);
    uint32_t busy_record = 2;
    answer(ui_windows::CUE_PENDING, [&busy_record](const Call& c) { return c.args[1] == busy_record ? 1u : 0u; });
    for (uint32_t rec : {2u, 4u}) {
        busy_record = rec;
        browse(0);
        EXPECT_EQ(rd32(kScreen + SC0_SWITCH), 1u) << rec;
    }
    // No list record has this number, so the fake now reports each of them idle.
    busy_record = 99;
    g_log.clear();
    browse(0);
    EXPECT_EQ(rd32(kScreen + SC0_SWITCH), 0u);
    EXPECT_GE(count(scenes::ITEM_LIST_AT), 10u);
    // The page is still loading, so bit 0x8 remembers that the new entry has yet to be shown.
    EXPECT_EQ(rd32(kScreen + SC0_FLAGS) & 0x8u, 0x8u);
    // The entry is shown on the first frame the page is idle.
    wr32(kPage + ui_windows::menu_page::LOAD_BUSY, 0);
    wr32(kScreen + SC0_SHOW, 0);
    g_log.clear();
    browse(0);
    EXPECT_EQ(rd32(kScreen + SC0_FLAGS) & 0x8u, 0u);
    EXPECT_EQ(count(ui_list_sources::SOURCE4_SHOW), 1u);
}

// Covers the preview from start to stop: a start when the countdown runs out, a retry while the
// files are not ready, and the different ways in which navigation ends the track.
TEST_F(Screen0Frame, PreviewTrackTiming) {
    wr32(kScreen + ui_screens::menu_screen::STEP, 2);
    wr32(kScreen + SC0_PREVIEW_CD, 1);
    uint32_t started = 1;
    answer(audio_sound::BGM_START, [](const Call&) { return 0u; });
    answer(data_tables::FINISH_PLAY_FILES, [&started](const Call&) { return started ? 0u : 1u; });
    std::vector<int> starts;
    for (int f = 0; f < 6; ++f) {
        g_log.clear();
        // Frame 0 counts 1 down to 0, frame 1 finds the files unfinished, and frame 2 starts the
        // track and sets the countdown to 660.
        started = f != 1; // the database still loading: no start, tried next frame
        frame();
        if (count(audio_sound::BGM_START)) starts.push_back(f);
    }
    EXPECT_EQ(starts, (std::vector<int>{2}));
    EXPECT_EQ(rd32(kScreen + SC0_PREVIEW_CD), 657u); // 660, counted down on frames 3 to 5
    // Navigation while the stream plays asks for a stop after 20 frames.
    answer(audio_sound::SONG_STATE, [](const Call&) { return 1u; });
    wr32(kScreen + SC0_RATE, 0);
    pad(BTN_LEFT, 0, 0);
    wr16(kScreen + SC0_CAT + 2, 2);
    frame();
    EXPECT_EQ(rd16(kScreen + SC0_STOP_CD), 20);
    EXPECT_EQ(count(audio_sound::BGM_STOP), 0u);
    // The stream player reports done: the stop, and the next start waits 60
    // frames. A request of 0 stops at once; -1 never stops.
    struct Row { int16_t request; uint32_t stream; bool stops; };
    // With a positive request only stream states 2, 3 and 4 bring the stop; 0, 1 and 5 leave it
    // waiting, and the request keeps its value. A request of 0 stops even in state 1.
    for (Row row : {Row{20, 1, false}, Row{20, 5, false}, Row{20, 0, false}, Row{20, 2, true}, Row{7, 3, true},
                    Row{1, 4, true}, Row{0, 1, true}, Row{-1, 2, false}}) {
        g_log.clear();
        wr16(kScreen + SC0_STOP_CD, (uint32_t)row.request);
        wr32(kScreen + SC0_PREVIEW_CD, 500);
        answer(audio_sound::SONG_STATE, [row](const Call&) { return row.stream; });
        pad(0, 0, 0);
        frame();
        EXPECT_EQ(count(audio_sound::BGM_STOP), row.stops ? 1u : 0u) << row.request << " " << row.stream;
        EXPECT_EQ(rd16(kScreen + SC0_STOP_CD), row.stops ? -1 : row.request);
        // The stop comes after this frame's countdown, so 60 is still whole. Without a stop 500
        // has gone down to 499.
        EXPECT_EQ(rd32(kScreen + SC0_PREVIEW_CD), row.stops ? 60u : 499u);
        if (row.stops) {
            EXPECT_EQ(args(nth(audio_sound::BGM_STOP, 0), 2), (std::vector<uint32_t>{audio_sound::globals::BGM, 0}));
        }
    }
    // Navigation while no stream plays stops the track at once with a fade.
    answer(audio_sound::SONG_STATE, [](const Call&) { return 0u; });
    g_log.clear();
    wr32(kScreen + SC0_RATE, 0);
    pad(BTN_R, 0, 0);
    frame();
    EXPECT_EQ(args(nth(audio_sound::BGM_STOP, 0), 2), (std::vector<uint32_t>{audio_sound::globals::BGM, 10}));
    // Here the input sets 60 before the countdown runs in the same frame, which leaves 59. The
    // stop's second argument is 10 instead of 0.
    EXPECT_EQ(rd32(kScreen + SC0_PREVIEW_CD), 59u);
}

// Leaving needs the screen settled and the voices silent, and then three frames in a row of the
// settle count. State 3 exits with code 1 and state 4 with code 2.
TEST_F(Screen0Frame, ExitStatesWaitThenLeaveWithTheirCodes) {
    wr32(kScreen + SC0_ROOT, 0x4040);
    uint32_t shown = 0, voices = 1;
    answer(ui_layers::CURRENT_SETTLED, [&shown](const Call&) { return shown; });
    answer(audio_sound::ANY_VOICE_SOUNDING, [&voices](const Call&) { return voices; });
    for (uint32_t st : {4u, 3u}) {
        wr32(kScreen + ui_screens::menu_screen::STEP, st);
        wr16(kScreen + ui_screens::menu_screen::SETTLE, 0);
        shown = 0;
        voices = 1;
        g_log.clear();
        frame();
        // Settled, but a voice is still sounding: the settle count must not begin.
        shown = 1;
        frame();
        EXPECT_EQ(rd16(kScreen + ui_screens::menu_screen::SETTLE), 0);
        voices = 0;
        for (int f = 0; f < 3; ++f) {
            EXPECT_EQ(count(ui_screens::SCREEN_EXIT), 0u);
            frame();
        }
        EXPECT_EQ(args(nth(ui_layers::FOCUS, 0), 2), (std::vector<uint32_t>{kMgr, 0x4040}));
        ASSERT_EQ(count(ui_screens::SCREEN_EXIT), 1u);
        EXPECT_EQ(args(nth(ui_screens::SCREEN_EXIT, 0), 3), (std::vector<uint32_t>{kPage, st == 3 ? 1u : 2u, 0}));
        // Only the confirm passes the chosen entry on to the flow and clears its marks; cancel
        // does neither. Entry 0 of tab 0 has the key 1000.
        if (st == 4) {
            EXPECT_EQ(count(flow::SCREEN0_EXIT), 0u);
        } else {
            EXPECT_EQ(args(nth(flow::SCREEN0_EXIT, 0), 3),
                      (std::vector<uint32_t>{flow::globals::FLOW_CONTROLLER, key(0, 0), 0}));
            EXPECT_EQ(args(nth(scenes::CLEAR_ITEM_MARKS, 0), 2), (std::vector<uint32_t>{kScene, key(0, 0)}));
        }
    }
    // Other states do nothing.
    g_log.clear();
    wr32(kScreen + ui_screens::menu_screen::STEP, 5);
    frame();
    EXPECT_TRUE(g_log.empty());
}

// Only mode 6 is ever lowered, and only when its word is above 1000: 1001 gives mode 5 and 1000
// stays at 6. Modes 5 and 4 keep their value even with far larger words.
TEST_F(Screen0Frame, ConfirmedGroupEntryClampsTheModeAboveTheLimit) {
    answer(ui_layers::CURRENT_SETTLED, [](const Call&) { return 1u; });
    wr32(kScreen + SC0_GROUP_ON, 1);
    wr16(kScreen + SC0_GRP, 1);
    struct Row { int16_t view; uint32_t word; uint32_t recorded; };
    for (Row row : {Row{6, 1001, 5}, Row{6, 1000, 6}, Row{5, 5000, 5}, Row{4, 0xFFFFFFFF, 4}}) {
        g_log.clear();
        wr16(kScreen + SC0_GRP + 4 + 2, 3); // the save leaves the key there
        wr32(kScreen + ui_screens::menu_screen::STEP, 3);
        // Two settle frames are already counted, so this one frame carries out the whole exit.
        wr16(kScreen + ui_screens::menu_screen::SETTLE, 2);
        wr16(kScreen + SC0_VIEW, (uint32_t)row.view);
        kit::plant32(data(1, 3) + 32 + 4 * (uint32_t)row.view, {row.word});
        frame();
        // key(1, 3) is 1000 + 100 + 3 = 1103. The lowered mode has to show up in the flow call,
        // the view field and the script variable alike.
        EXPECT_EQ(args(nth(flow::SCREEN0_EXIT, 0), 3),
                  (std::vector<uint32_t>{flow::globals::FLOW_CONTROLLER, key(1, 3), row.recorded}));
        EXPECT_EQ(rd16(kScreen + SC0_VIEW), (int32_t)row.recorded) << row.view << " " << row.word;
        // The scene update takes the category list's entry.
        EXPECT_EQ(nth(scenes::CLEAR_ITEM_MARKS, 0).args[1], key(0, 0));
        EXPECT_EQ(rd32(data_progress::globals::SCRIPT_VAR_87), row.recorded);
    }
}

} // namespace

namespace {

using namespace s0k;

// The group arrays hold tabs 0 to 101. Tab 102 would put its cursor at +4 + 2 * 102, just past the
// array and on top of the sort word.
TEST_F(Screen0Frame, CursorStepOutsideTheTabArraysIsRefused) {
    wr32(kScreen + SC0_GROUP_ON, 1);
    wr32(kScreen + SC0_GROUP_OK, 1);
    for (int16_t tab : {101, 102}) {
        wr32(kScreen + SC0_RATE, 0);
        wr32(kScreen + SC0_FLAGS, 0);
        wr16(kScreen + SC0_GRP, (uint32_t)tab);
        wr16(kScreen + SC0_GRP + LIST_COUNT_A + 2 * 101, 9);
        wr16(kScreen + SC0_GRP + 4 + 2 * 101, 4);
        // If the step were written for tab 102, this pattern would change.
        wr32(kScreen + SC0_SORT, 0x5A5A5A5A); // where tab 102's cursor would lie
        pad(BTN_DOWN, 0, 0);
        wr32(kScreen + ui_screens::menu_screen::STEP, 2);
        wr32(kScreen + SC0_PREVIEW_CD, 1000);
        call(0x53F30, {kScreen});
        // Tab 101 steps from 4 to 5, while tab 102 leaves its neighbour's cursor at the freshly
        // planted 4.
        EXPECT_EQ(rd16(kScreen + SC0_GRP + 4 + 2 * 101), tab == 101 ? 5 : 4);
        EXPECT_EQ(rd32(kScreen + SC0_SORT), 0x5A5A5A5Au);
        // The refused step is counted by the guard, so the count must still be 0 after the valid
        // tab.
        EXPECT_EQ(sc0_guard_count(SC0_GUARD_TAB) != 0, tab == 102);
        // The log is not cleared between the two rounds, so the second cue brings the total to 2.
        EXPECT_EQ(count(flow::PLAY_CUE_1004), tab == 101 ? 1u : 2u); // the move itself still happens
    }
}

} // namespace
