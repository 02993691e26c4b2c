// The frame update over scripted pad frames: loading and the build, the
// opening delay, browsing categories, lists and groups, the overlay, the
// end-of-frame timers, and the leaving states with exits 1, 2 and 3.
#include "screen5_kit.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/flow/exports.h"
#include "guest/inline/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

using namespace s5;

// One frame with the given directions (repeat word) and buttons (pressed word).
void frame(uint32_t dirs = 0, uint32_t buttons = 0) {
    psp_write32(sys::globals::PAD_REPEAT, dirs);
    psp_write32(sys::globals::PAD_PRESSED, buttons);
    g_log.clear();
    rk::call(MS5_UPDATE, {kObj});
}
uint32_t state() { return w(kObj + SCR5_STEPS); }
int32_t cursor() { return sh(kObj + SCR5_CURSOR); }
// List view redraws in this frame (each draws the detail slot's title once).
size_t views() {
    size_t n = 0;
    for (const Call& c : calls_to(ui_screens::ITEM_TEXT_BY_KEY))
        if (c.args[1] == 0 && c.args[2] == 9) ++n;
    return n;
}
// A record table whose lists are, for group 0 category 0, {37, 38, 40, 95};
// for group 1 category 1 {40, 49, 95}; otherwise {40, 95}.
void plant_records() {
    records(96);
    record(37, 1);
    record(38, 1);
    record(40, 0);
    record(49, 2);
    record(62, 3, 1); // flag 1174 clear: not listed
    record(95, 0);
    g_flags = {1112 + 37, 1112 + 38, 1112 + 40, 1112 + 49};
}

struct Screen5Update : Screen5 {
    void SetUp() override {
        Screen5::SetUp();
        plant_records();
        frame();                                // loading: the build
        for (int i = 0; i < 4; ++i) frame();    // opening
        ASSERT_EQ(state(), 2u);
        g_shown = [](uint32_t) { return 1u; };
    }
};

TEST_F(Screen5, LoadingWaitsForTheBundleThenBuildsAndOpens) {
    plant_records();
    g_loading = 1;
    frame();
    EXPECT_EQ(state(), 0u);
    EXPECT_EQ(callees(), (std::vector<uint32_t>{ui_layers::LOADING}));
    g_loading = 0;
    level(5, -3);
    frame();
    EXPECT_EQ(state(), 1u);
    EXPECT_EQ(nth(data_progress::SEED_UNLOCKED_ITEM_VALUES, 0).args[0], data_progress::globals::PROGRESS_MODEL);
    EXPECT_EQ(list_of(0, 0), (std::vector<uint16_t>{37, 38, 40, 95}));
    EXPECT_EQ(list_of(1, 1), (std::vector<uint16_t>{40, 49, 95}));
    EXPECT_EQ(list_of(2, 2), (std::vector<uint16_t>{40, 95}));
    EXPECT_EQ(g_binds.size(), 209u);
    EXPECT_EQ(sh(kObj + SCR5_COUNTDOWN), 3);
    const auto trace = calls_to(crt::PRINTF);
    ASSERT_EQ(trace.size(), 1u + 96u); // the set-up's line, then one per record level
    for (uint32_t i = 0; i < 96; ++i) {
        EXPECT_EQ(trace[1 + i].args[0], 0xEB18Cu);
        EXPECT_EQ(trace[1 + i].args[1], i);
        EXPECT_EQ(trace[1 + i].args[2], i == 5 ? 0xFFFFFFFDu : 0xFFFFFFFFu);
    }
    // Four frames of opening; the flow key on the fourth, input the frame after.
    for (int i = 0; i < 3; ++i) {
        frame(PAD_DOWN);
        EXPECT_EQ(state(), 1u);
        EXPECT_EQ(sh(kObj + SCR5_COUNTDOWN), 2 - i);
        EXPECT_TRUE(calls_to(ui_layers::SET_FLOW_KEY).empty());
    }
    frame(PAD_DOWN);
    EXPECT_EQ(state(), 2u);
    EXPECT_EQ(sh(kObj + SCR5_COUNTDOWN), 0);
    EXPECT_EQ(nth(ui_layers::SET_FLOW_KEY, 0).args[0], kUi);
    EXPECT_EQ(nth(ui_layers::SET_FLOW_KEY, 0).args[1], 0u);
    EXPECT_EQ(cursor(), 0);
    frame(PAD_DOWN);
    EXPECT_EQ(cursor(), 1);
}

TEST_F(Screen5, NoLayerManagerOrAnIdleStateDoesNothing) {
    psp_write32(kObj + ui_screens::menu_screen::LAYERS, 0);
    frame(PAD_DOWN, PAD_CIRCLE);
    EXPECT_TRUE(g_log.empty());
    psp_write32(kObj + ui_screens::menu_screen::LAYERS, kUi);
    for (uint32_t s : {5u, 6u, 7u, 8u, 9u, 0xFFFFFFFFu}) {
        psp_write32(kObj + SCR5_STEPS, s);
        const auto before = kit::bytes(kObj, MS5_SIZE);
        frame(PAD_DOWN, PAD_CIRCLE);
        EXPECT_TRUE(g_log.empty()) << s;
        EXPECT_EQ(kit::bytes(kObj, MS5_SIZE), before) << s;
    }
}

// One input per frame, in a fixed order: down, up, right, left, circle,
// cross, square, triangle.
TEST_F(Screen5Update, OneInputPerFrameInOrderOfPriority) {
    struct Case {
        uint32_t dirs, buttons, cue;
    };
    for (const Case& c : {Case{PAD_DOWN | PAD_UP | PAD_RIGHT | PAD_LEFT, PAD_CIRCLE, 1004u},
                          Case{PAD_UP | PAD_RIGHT, PAD_CIRCLE, 1004u},
                          Case{PAD_RIGHT | PAD_LEFT, PAD_CIRCLE, 1003u},
                          Case{PAD_LEFT, PAD_CIRCLE | PAD_CROSS, 1003u},
                          Case{0, PAD_CIRCLE | PAD_CROSS | PAD_SQUARE | PAD_TRIANGLE, 1001u},
                          Case{0, PAD_CROSS | PAD_SQUARE | PAD_TRIANGLE, 1002u},
                          Case{0, PAD_SQUARE | PAD_TRIANGLE, 1002u},
                          Case{0, PAD_TRIANGLE, 1007u}}) {
        setup();
        Screen5Update::SetUp();
        psp_write8(kObj + SCR5_GROUP, 1); // cross then steps back a group
        const int16_t category = (int16_t)sh(kObj + SCR5_CATEGORY_NOW);
        frame(c.dirs, c.buttons);
        EXPECT_EQ(cues(), (std::vector<uint32_t>{c.cue})) << c.dirs << " " << c.buttons;
        const bool down = c.dirs & PAD_DOWN, up = !down && (c.dirs & PAD_UP);
        const bool right = !down && !up && (c.dirs & PAD_RIGHT);
        EXPECT_EQ(cursor(), down ? 1 : up ? sh(ms5_count_at(kObj, 1, 0)) - 1 : 0);
        EXPECT_EQ(sh(kObj + SCR5_CATEGORY_NOW), right ? 1 : (c.dirs & PAD_LEFT) && !down && !up ? 5 : category);
        if (c.buttons == (PAD_SQUARE | PAD_TRIANGLE)) {
            EXPECT_EQ(w(kObj + SCR5_LEAVE_KIND), 1u);
        }
    }
}

TEST_F(Screen5Update, InputIsDroppedWhileSlotRecordZeroOrListRowZeroIsActive) {
    for (int which = 0; which < 2; ++which) {
        setup();
        Screen5Update::SetUp();
        (which == 0 ? g_slot_active : g_row_active) = 1;
        frame(PAD_DOWN, PAD_CIRCLE);
        EXPECT_TRUE(cues().empty());
        EXPECT_EQ(cursor(), 0);
        EXPECT_EQ(b(kObj + SCR5_GROUP), 0u);
        const auto asked = calls_to(ui_windows::DYNAMIC_CUE_PENDING);
        EXPECT_EQ(asked.size(), which == 0 ? 0u : 1u); // the row is asked only when the slot is idle
        EXPECT_EQ(nth(ui_windows::CUE_PENDING, 0).args[0], kPage);
        EXPECT_EQ(nth(ui_windows::CUE_PENDING, 0).args[1], 0u);
    }
}

TEST_F(Screen5Update, UpAndDownWrapThroughTheList) {
    frame(0, 0);
    frame(PAD_UP);
    EXPECT_EQ(cursor(), 3); // count 4: the last entry
    EXPECT_EQ(sh(kObj + SCR5_REDRAW_TIMER) & 0xFF, 0);
    const Call up = nth(ui_windows::START_CUE, 0);
    EXPECT_EQ(std::vector<uint32_t>(up.args.begin(), up.args.begin() + 6),
              (std::vector<uint32_t>{kPage, 0, 5, 1, 4, 0}));
    EXPECT_EQ(views(), 0u); // no timers in the frame of a list step
    frame();                // the redraw timer fires at the next end of frame
    EXPECT_EQ(views(), 1u);
    EXPECT_EQ(h(kObj + SCR5_PICKED), 95u);
    EXPECT_EQ((int8_t)b(kObj + SCR5_REDRAW_TIMER), -1);
    frame(PAD_DOWN); // the redraw is done: the cursor steps at once
    EXPECT_EQ(cursor(), 0);
    EXPECT_EQ(sh(kObj + SCR5_LIST_COUNT), 4);
    EXPECT_EQ((int8_t)b(kObj + SCR5_REDRAW_TIMER), 8);
    EXPECT_EQ(sh(kObj + SCR5_STEP_TIMER), -1);
    const Call down = nth(ui_windows::START_CUE, 0);
    EXPECT_EQ(std::vector<uint32_t>(down.args.begin(), down.args.begin() + 6),
              (std::vector<uint32_t>{kPage, 0, 5, 0, 4, 0}));
    EXPECT_EQ(cues(), (std::vector<uint32_t>{1004u}));
    for (int i = 0; i < 8; ++i) {
        frame();
        EXPECT_EQ(views(), 0u) << i;
    }
    frame();
    EXPECT_EQ(views(), 1u);
}

// Down while the redraw timer still counts: the next end of frame redraws at
// the old position, then steps the cursor forward.
TEST_F(Screen5Update, DownWhileARedrawIsPendingStepsAfterTheRedraw) {
    frame(PAD_DOWN);
    EXPECT_EQ(cursor(), 1);
    frame(PAD_DOWN);
    EXPECT_EQ(cursor(), 1);
    EXPECT_EQ(sh(kObj + SCR5_STEP_TIMER), 0);
    EXPECT_EQ((int8_t)b(kObj + SCR5_REDRAW_TIMER), 8);
    frame();
    EXPECT_EQ(views(), 1u);
    EXPECT_EQ(h(kObj + SCR5_PICKED), 38u); // drawn at position 1
    EXPECT_EQ(cursor(), 2);
    EXPECT_EQ(sh(kObj + SCR5_STEP_TIMER), -1);
    EXPECT_EQ((int8_t)b(kObj + SCR5_REDRAW_TIMER), 7);
}

// A positive step timer counts down one a frame, the list count beside it
// untouched; at 0 the list is redrawn and the cursor steps.
TEST_F(Screen5Update, APositiveStepTimerCountsDownFirst) {
    psp_write16(kObj + SCR5_LIST_COUNT, 4); // as the last redraw left it
    psp_write16(kObj + SCR5_STEP_TIMER, 2);
    frame();
    EXPECT_EQ(sh(kObj + SCR5_STEP_TIMER), 1);
    EXPECT_EQ(sh(kObj + SCR5_LIST_COUNT), 4);
    EXPECT_EQ(views(), 0u);
    frame();
    EXPECT_EQ(sh(kObj + SCR5_STEP_TIMER), 0);
    EXPECT_EQ(sh(kObj + SCR5_LIST_COUNT), 4);
    EXPECT_EQ(cursor(), 0);
    frame();
    EXPECT_EQ(views(), 1u);
    EXPECT_EQ(sh(kObj + SCR5_STEP_TIMER), -1);
    EXPECT_EQ(cursor(), 1);
}

TEST_F(Screen5Update, AnEmptyListLeavesTheCursorAsTheStepsSay) {
    psp_write16(ms5_count_at(kObj, 0, 0), 0);
    frame(PAD_UP);
    EXPECT_EQ(cursor(), -1);
    frame(); // the redraw over the empty list draws nothing and keeps the pick
    EXPECT_EQ(views(), 0u);
    EXPECT_EQ(h(kObj + SCR5_PICKED), 37u);
    frame(PAD_DOWN);
    EXPECT_EQ(cursor(), 0);
    EXPECT_GT(ms5_guard_count(MS5_GUARD_EMPTY_LIST), 0u);
}

TEST_F(Screen5Update, CategoriesStepThroughTheRingOfMarks) {
    // Left at category 0 goes to 5 with the pair (marks[11], marks[10]); the
    // candidate lists right after the redraw timer byte stay as they are.
    const std::vector<uint8_t> lists = kit::bytes(kObj + SCR5_CANDIDATES, 16);
    frame(PAD_LEFT);
    EXPECT_EQ(kit::bytes(kObj + SCR5_CANDIDATES, 16), lists);
    EXPECT_EQ(sh(kObj + SCR5_CATEGORY_NOW), 5);
    const Call left = nth(ui_windows::START_CUE, 0);
    EXPECT_EQ(std::vector<uint32_t>(left.args.begin(), left.args.begin() + 6),
              (std::vector<uint32_t>{kPage, 0, 44, 1, 43, 0}));
    const auto rows = calls_to(ui_windows::START_DYNAMIC_CUE);
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[0].args[3], 1u);
    EXPECT_EQ(b(kObj + SCR5_CATEGORY_BUSY), 1u);
    EXPECT_EQ(w(kObj + SCR5_REDRAW_PENDING), 1u);
    EXPECT_EQ((int8_t)b(kObj + SCR5_REDRAW_TIMER), 7);
    // A second step before the redraw timer fired is dropped; the timers run.
    frame(PAD_RIGHT);
    EXPECT_EQ(sh(kObj + SCR5_CATEGORY_NOW), 5);
    EXPECT_TRUE(cues().empty());
    EXPECT_EQ((int8_t)b(kObj + SCR5_REDRAW_TIMER), 6);
    // Busy: slot 0's element at its end redraws once; list row 0's element
    // at its end holds the timer.
    g_at_end = [](uint32_t e) { return e == 61 ? 1u : e == 46 ? 1u : 0u; };
    frame();
    EXPECT_EQ(views(), 1u);
    EXPECT_EQ(w(kObj + SCR5_REDRAW_PENDING), 0u);
    EXPECT_EQ((int8_t)b(kObj + SCR5_REDRAW_TIMER), 6);
    g_at_end = [](uint32_t e) { return e == 61 ? 1u : 0u; };
    for (int i = 0; i < 6; ++i) {
        frame();
        EXPECT_EQ(views(), 0u);
    }
    frame();
    EXPECT_EQ(views(), 1u);
    EXPECT_EQ(b(kObj + SCR5_CATEGORY_BUSY), 0u);
    // Right at category 5 goes to 0 with the pair (marks[11], marks[0]).
    frame(PAD_RIGHT);
    EXPECT_EQ(sh(kObj + SCR5_CATEGORY_NOW), 0);
    EXPECT_EQ(cursor(), 0);
    const Call right = nth(ui_windows::START_CUE, 0);
    EXPECT_EQ(std::vector<uint32_t>(right.args.begin(), right.args.begin() + 6),
              (std::vector<uint32_t>{kPage, 0, 44, 0, 33, 0}));
    EXPECT_EQ(calls_to(ui_windows::START_DYNAMIC_CUE)[0].args[3], 0u);
    EXPECT_EQ(cues(), (std::vector<uint32_t>{1003u}));
    frame(PAD_RIGHT); // busy again: dropped
    EXPECT_EQ(sh(kObj + SCR5_CATEGORY_NOW), 0);
    // The other steps from category 2: right (5, 6), left (3, 2).
    psp_write8(kObj + SCR5_CATEGORY_BUSY, 0);
    psp_write16(kObj + SCR5_CATEGORY_NOW, 2);
    frame(PAD_RIGHT);
    EXPECT_EQ(nth(ui_windows::START_CUE, 0).args[2], 38u);
    EXPECT_EQ(nth(ui_windows::START_CUE, 0).args[4], 39u);
    EXPECT_EQ(sh(kObj + SCR5_CATEGORY_NOW), 3);
    psp_write8(kObj + SCR5_CATEGORY_BUSY, 0);
    psp_write16(kObj + SCR5_CATEGORY_NOW, 2);
    frame(PAD_LEFT);
    EXPECT_EQ(nth(ui_windows::START_CUE, 0).args[2], 36u);
    EXPECT_EQ(nth(ui_windows::START_CUE, 0).args[4], 35u);
    EXPECT_EQ(sh(kObj + SCR5_CATEGORY_NOW), 1);
    // Left from category 1: the pair (marks[1], marks[0]), no wrap yet.
    psp_write8(kObj + SCR5_CATEGORY_BUSY, 0);
    frame(PAD_LEFT);
    EXPECT_EQ(nth(ui_windows::START_CUE, 0).args[2], 34u);
    EXPECT_EQ(nth(ui_windows::START_CUE, 0).args[4], 33u);
    EXPECT_EQ(sh(kObj + SCR5_CATEGORY_NOW), 0);
}

// Confirm group by group and step back, then exit 1 with the three choices.
TEST_F(Screen5Update, ConfirmAndStepBackThroughTheGroupsThenExitOne) {
    frame(PAD_DOWN); // group 0: position 1 = record 38
    frame();
    for (int i = 0; i < 8; ++i) frame();
    EXPECT_EQ(h(kObj + SCR5_PICKED), 38u);
    frame(0, PAD_CIRCLE);
    EXPECT_EQ(b(kObj + SCR5_GROUP), 1u);
    EXPECT_EQ(nth(ui_layers::RESTART_ELEMENT, 0).args[1], 11u); // group 0's mark of rank 0
    EXPECT_EQ(cursor(), 0);
    EXPECT_EQ(cues(), (std::vector<uint32_t>{1001u}));
    EXPECT_EQ(h(kObj + SCR5_TABS + TAB_SIZE + TAB_STATE), 0u);
    EXPECT_EQ(h(kObj + SCR5_TABS + TAB_STATE), 1u);
    // Cross in group 1: back to group 0, its panel hidden.
    frame(0, PAD_CROSS);
    EXPECT_EQ(b(kObj + SCR5_GROUP), 0u);
    EXPECT_EQ(nth(ui_layers::RESTART_ELEMENT, 0).args[1], 16u);
    EXPECT_EQ(nth(ui_screens::ITEM_TEXT_BY_STRING, 0).args[1], 19u);
    EXPECT_EQ(cues(), (std::vector<uint32_t>{1002u}));
    EXPECT_EQ(h(kObj + SCR5_TABS + TAB_STATE), 0u);
    EXPECT_EQ(h(kObj + SCR5_PICKED), 37u); // the view reset picked position 0
    frame(0, PAD_CIRCLE); // group 0 confirmed with 37
    frame(0, PAD_CIRCLE); // group 1 confirmed with 40
    EXPECT_EQ(b(kObj + SCR5_GROUP), 2u);
    // Cross in group 2 steps back to group 1; circle confirms it again.
    frame(0, PAD_CROSS);
    EXPECT_EQ(b(kObj + SCR5_GROUP), 1u);
    frame(0, PAD_CIRCLE);
    EXPECT_EQ(b(kObj + SCR5_GROUP), 2u);
    // Group 2 centred on the random entry: position 1 of {40, 95}.
    frame(PAD_DOWN);
    for (int i = 0; i < 9; ++i) frame();
    EXPECT_EQ(h(kObj + SCR5_PICKED + 4), 95u);
    g_random = {0};
    frame(0, PAD_CIRCLE);
    EXPECT_EQ(state(), 3u);
    EXPECT_EQ(h(kObj + SCR5_PICKED + 4), 40u); // the weighted pick over {40}
    EXPECT_EQ(sh(kObj + SCR5_COUNTDOWN), 2);
    EXPECT_EQ(restarted().back(), 7u);
    for (uint32_t t = 0; t < 3; ++t) EXPECT_EQ(h(kObj + SCR5_TABS + TAB_SIZE * t + TAB_STATE), 1u);
    EXPECT_EQ(cues(), (std::vector<uint32_t>{1001u}));
    // Frames whose base part test answers 0 do not count.
    kit::fill(data_progress::globals::EARLIER_ITEMS, 6, 0xEE);
    g_part_shown = 0;
    frame(0, PAD_CROSS);
    EXPECT_EQ(nth(ui_layers::FOCUS, 0).args[1], w(kObj + SCR5_BASE_PART));
    EXPECT_EQ(sh(kObj + SCR5_COUNTDOWN), 2);
    g_part_shown = 1;
    frame();
    frame();
    EXPECT_EQ(state(), 3u);
    EXPECT_TRUE(calls_to(ui_screens::SCREEN_EXIT).empty());
    g_on_exit = [] { kit::fill(kObj, MS5_SIZE, 0xDD); }; // the page frees the screen
    frame();
    EXPECT_EQ(h(data_progress::globals::EARLIER_ITEMS), 37u);
    EXPECT_EQ(h(data_progress::globals::EARLIER_ITEMS + 2), 40u);
    EXPECT_EQ(h(data_progress::globals::EARLIER_ITEMS + 4), 40u);
    EXPECT_EQ(callees(),
              (std::vector<uint32_t>{ui_layers::FOCUS, ui_layers::CURRENT_SETTLED, flow::SCREEN5_EXIT, inlined::STEP2_SET,
                                                ui_screens::SCREEN_EXIT}));
    const Call flow = nth(flow::SCREEN5_EXIT, 0);
    EXPECT_EQ((std::vector<uint32_t>{flow.args[0], flow.args[1], flow.args[2], flow.args[3]}),
              (std::vector<uint32_t>{flow::globals::FLOW_CONTROLLER, 37, 40, 40}));
    EXPECT_EQ(nth(inlined::STEP2_SET, 0).args[2], 8u);
    const Call exit = nth(ui_screens::SCREEN_EXIT, 0);
    EXPECT_EQ((std::vector<uint32_t>{exit.args[0], exit.args[1], exit.args[2]}),
              (std::vector<uint32_t>{kPage, 1, 0}));
    EXPECT_EQ(kit::bytes(kObj, MS5_SIZE), std::vector<uint8_t>(MS5_SIZE, 0xDD));
}

TEST_F(Screen5Update, ExitOneHandsOnNinetyFourAndSignedPicks) {
    psp_write8(kObj + SCR5_GROUP, 2);
    psp_write16(kObj + SCR5_PICKED, 94);
    psp_write16(kObj + SCR5_PICKED + 2, 0xFFFF);
    psp_write16(kObj + SCR5_PICKED + 4, 95);
    g_flags.clear(); // nothing can be picked for the random entry
    frame(0, PAD_CIRCLE);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(h(data_progress::globals::EARLIER_ITEMS), 94u);
    EXPECT_EQ(h(data_progress::globals::EARLIER_ITEMS + 2), 0xFFFFu);
    EXPECT_EQ(h(data_progress::globals::EARLIER_ITEMS + 4), 94u);
    const Call flow = nth(flow::SCREEN5_EXIT, 0);
    EXPECT_EQ((std::vector<uint32_t>{flow.args[1], flow.args[2], flow.args[3]}),
              (std::vector<uint32_t>{94, 0xFFFFFFFFu, 94}));
}

// Cross in group 0 gives exit 2 and runs no timers in its frame; square in
// any group gives exit 3 and runs them; neither writes the save block.
TEST_F(Screen5Update, CrossAndSquareLeaveWithExitsTwoAndThree) {
    struct Case {
        uint32_t button, group, kind, code;
    };
    for (const Case& c : {Case{PAD_CROSS, 0, 0, 2}, Case{PAD_SQUARE, 0, 1, 3}, Case{PAD_SQUARE, 2, 1, 3}}) {
        setup();
        Screen5Update::SetUp();
        psp_write8(kObj + SCR5_GROUP, c.group);
        psp_write8(kObj + SCR5_REDRAW_TIMER, 0); // a redraw due at this end of frame
        kit::fill(data_progress::globals::EARLIER_ITEMS, 6, 0xEE);
        frame(0, c.button);
        EXPECT_EQ(state(), 4u);
        EXPECT_EQ(w(kObj + SCR5_LEAVE_KIND), c.kind);
        EXPECT_EQ(sh(kObj + SCR5_COUNTDOWN), 2);
        EXPECT_EQ(views(), c.button == PAD_SQUARE ? 1u : 0u);
        EXPECT_EQ(nth(ui_layers::FOCUS, 0).args[1], w(kObj + SCR5_TOGGLE_C));
        EXPECT_EQ(nth(ui_layers::SET_CURRENT_PRIORITY, 0).args[1], 10u);
        const Call d = nth(ui_layers::RESTART_CURRENT, 0);
        EXPECT_EQ((std::vector<uint32_t>{d.args[1], d.args[2], d.args[3]}), (std::vector<uint32_t>{0, 0, 0}));
        EXPECT_EQ(restarted().front(), 7u);
        EXPECT_EQ(cues(), (std::vector<uint32_t>{1002u}));
        frame();
        frame();
        EXPECT_TRUE(calls_to(ui_screens::SCREEN_EXIT).empty());
        frame();
        const Call exit = nth(ui_screens::SCREEN_EXIT, 0);
        EXPECT_EQ((std::vector<uint32_t>{exit.args[0], exit.args[1], exit.args[2]}),
                  (std::vector<uint32_t>{kPage, c.code, 0}));
        EXPECT_EQ(state(), 8u);
        EXPECT_TRUE(calls_to(flow::SCREEN5_EXIT).empty());
        EXPECT_EQ(kit::bytes(data_progress::globals::EARLIER_ITEMS, 6), std::vector<uint8_t>(6, 0xEE));
    }
}

TEST_F(Screen5Update, TriangleOpensAndClosesTheOverlay) {
    // Not shown: nothing opens, the timers still run.
    g_shown = [](uint32_t) { return 0u; };
    psp_write8(kObj + SCR5_REDRAW_TIMER, 0);
    frame(0, PAD_TRIANGLE);
    EXPECT_EQ(b(kObj + SCR5_OVERLAY), 0u);
    EXPECT_TRUE(cues().empty());
    EXPECT_EQ(views(), 1u);
    EXPECT_EQ(nth(ui_layers::ELEMENT_SETTLED, 0).args[1], 2u);
    g_shown = [](uint32_t e) { return e == 2 ? 1u : 0u; };
    frame(0, PAD_TRIANGLE);
    EXPECT_EQ(b(kObj + SCR5_OVERLAY), 1u);
    const Call open = nth(ui_windows::START_CUE, 0);
    EXPECT_EQ(std::vector<uint32_t>(open.args.begin(), open.args.begin() + 6),
              (std::vector<uint32_t>{kPage, 0, 0, 0, 1, 0}));
    EXPECT_EQ(cues(), (std::vector<uint32_t>{1007u}));
    // While open: no other input, no timers; while slot record 0 is active
    // not even triangle.
    psp_write8(kObj + SCR5_REDRAW_TIMER, 0);
    frame(PAD_DOWN, PAD_CIRCLE | PAD_CROSS | PAD_SQUARE);
    EXPECT_TRUE(cues().empty());
    EXPECT_EQ(views(), 0u);
    EXPECT_EQ(cursor(), 0);
    EXPECT_EQ((int8_t)b(kObj + SCR5_REDRAW_TIMER), 0);
    g_slot_active = 1;
    frame(0, PAD_TRIANGLE);
    EXPECT_EQ(b(kObj + SCR5_OVERLAY), 1u);
    EXPECT_TRUE(cues().empty());
    g_slot_active = 0;
    frame(0, PAD_TRIANGLE);
    EXPECT_EQ(b(kObj + SCR5_OVERLAY), 0u);
    const Call close = nth(ui_windows::START_CUE, 0);
    EXPECT_EQ(std::vector<uint32_t>(close.args.begin(), close.args.begin() + 6),
              (std::vector<uint32_t>{kPage, 0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0}));
    EXPECT_EQ(restarted(), (std::vector<uint32_t>{2}));
    EXPECT_EQ(cues(), (std::vector<uint32_t>{1007u}));
    // Slot record 0 is let go, then the element restarts, then the cue.
    std::vector<uint32_t> order;
    for (const Call& c : g_log)
        if (c.addr == ui_windows::START_CUE || c.addr == ui_layers::RESTART_ELEMENT ||
            c.addr == audio_sound::PLAY_SYSTEM_SOUND)
            order.push_back(c.addr);
    EXPECT_EQ(order, (std::vector<uint32_t>{ui_windows::START_CUE, ui_layers::RESTART_ELEMENT,
                                            audio_sound::PLAY_SYSTEM_SOUND}));
    EXPECT_EQ(views(), 0u);
    frame();
    EXPECT_EQ(views(), 1u); // the timers run again
}

TEST_F(Screen5Update, PadWordsAreCopiedIntoTheFrameFirst) {
    frame(PAD_DOWN, PAD_CIRCLE);
    const auto stores = calls_to(inlined::STORE_WORD);
    ASSERT_EQ(stores.size(), 2u);
    EXPECT_EQ(stores[0].args[1], PAD_DOWN);
    EXPECT_EQ(stores[1].args[1], PAD_CIRCLE);
    EXPECT_EQ(stores[1].args[0], stores[0].args[0] + 4);
    EXPECT_EQ(g_log.front().addr, inlined::STORE_WORD);
}

} // namespace

namespace {

using namespace s5;

// The trace loop entered at its head with s0 the object and s1 the next
// line, in the update's frame (s0..s3 at sp+8, ra at sp+24).
TEST_F(Screen5, TheTraceLoopResumesFromItsRegistersAndFrame) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp = r[PSP_SP];
    r[PSP_SP] = sp - 32;
    for (uint32_t i = 0; i < 4; ++i) psp_write32(sp - 32 + 8 + 4 * i, 0x5A000010u + i);
    psp_write32(sp - 32 + 24, 0);
    psp_write32(kObj + SCR5_STEPS, MS5_LOADING);
    r[PSP_S0] = kObj;
    r[PSP_S1] = 94;
    kit::call(MS5_TRACE_LOOP, {0xDEAD});
    const auto trace = calls_to(crt::PRINTF);
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].args[1], 94u);
    EXPECT_EQ(trace[1].args[1], 95u);
    EXPECT_EQ(w(kObj + SCR5_STEPS), 1u);
    EXPECT_EQ(r[PSP_SP], sp);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(r[PSP_S0 + i], 0x5A000010u + i);
}

} // namespace
