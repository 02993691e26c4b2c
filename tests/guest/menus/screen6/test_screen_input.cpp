// The slot-6 screen's input step (button priority, cool-down, per-mode
// actions) and its value steps over frames.
#include "screen_kit.h"
#include "guest/flow/exports.h"
#include "guest/inline/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

using namespace s6;

// Sets the three pad words the input step reads. They are separate on purpose: the tests rely on
// up and down acting from the held word, circle, cross and square from the pressed word, and left,
// right, L and R from the repeat word.
void pads(uint32_t held, uint32_t pressed, uint32_t repeat) {
    psp_write32(sys::globals::PAD_HELD, held);
    psp_write32(sys::globals::PAD_PRESSED, pressed);
    psp_write32(sys::globals::PAD_REPEAT, repeat);
}
// One frame of the input step; with no arguments it is a frame without buttons. The call log keeps
// growing from frame to frame, so counts taken after several steps are totals unless the test
// clears g_log.
void step(uint32_t held = 0, uint32_t pressed = 0, uint32_t repeat = 0) {
    pads(held, pressed, repeat);
    run(0x4CCA8);
}

// A mode-m screen in the interactive state, with the page layout's element
// ids and the nodes the actions use.
void interactive(uint32_t mode) {
    setup(mode);
    psp_write32(kScreen + S6_STATE, 4);
    // These ids show up again in the expected restarts: 10 to 13 here and 14 to 16 in the next
    // loop. Confirm restarts 13 and in some modes 16, while cancel restarts 10 and 14.
    for (uint32_t k = 0; k < 4; ++k) psp_write16(kScreen + S6_EL0 + 2 * k, (uint16_t)(10 + k));
    for (uint32_t k = 0; k < 3; ++k) psp_write16(kScreen + S6_EL4 + 2 * k, (uint16_t)(14 + k));
    psp_write32(kScreen + S6_NUMBER_NODE, node(6));
    psp_write32(kScreen + S6_TOGGLE_A, node(24));
    psp_write32(kScreen + S6_TOGGLE_B, node(25));
    psp_write8(data_progress::globals::RECORD_INDEX, 3);
    // The script word and the exit argument start with fillers, so a row that expects 0xEEEEEEEE
    // states that the action left the word alone.
    psp_write32(data_progress::globals::SCRIPT_VAR_1, 0xEEEEEEEE);
    psp_write16(kScreen + S6_EXIT_ARG, 0x5555);
}

constexpr uint32_t kCircle = PAD_CIRCLE, kCross = PAD_CROSS, kSquare = PAD_SQUARE;

// What an action did: cues, restarts (id, flag), page calls, the toggle
// display and the item change, in order.
std::vector<uint32_t> actions() {
    // Each call of interest becomes one number, so a row can compare kind, arguments and order at
    // once. Calls without a case are dropped, which means a matching list says nothing about them.
    std::vector<uint32_t> out;
    for (const Call& c : g_log) {
        switch (c.addr) {
        case flow::PLAY_CUE_1001: out.push_back(1001); break;
        case flow::PLAY_CUE_1002: out.push_back(1002); break;
        case flow::PLAY_CUE_1004: out.push_back(1004); break;
        case flow::PLAY_CUE_1005: out.push_back(1005); break;
        case flow::PLAY_CUE_1008: out.push_back(1008); break;
        // Element id times 0x100 plus the flag: element 10 with flag 1 gives 0xA01, and element 13
        // with flag 0 gives 0xD00.
        case ui_layers::RESTART_ELEMENT: out.push_back(0x100 * c.args[1] + c.args[2]); break;
        case inlined::SET_FLAGS8: out.push_back(0xB0000 + c.args[2]); break;
        case MS6_PAGES_KEEP: case MS6_PAGES_PUT_BACK: case MS6_PAGES_SELECT: case ui_layers::RESTART_CURRENT_FRAME_GROUP:
            out.push_back(c.addr);
            break;
        // The record index is added to a fixed base, so record 3 reads as 0xAD4043.
        case MS6_PAGES_WRITE_BACK: out.push_back(0xAD4040 + c.args[1]); break;
        // The direction is cut to four bits, so -1 appears as 0xF, and the third argument is
        // shifted one digit up. L with that argument at 1 gives 0xACEC1F, and R with 0 gives
        // 0xACEC01.
        case MS6_PAGES_SCROLL: out.push_back(0xACEC00 + (c.args[1] & 0xF) + 0x10 * c.args[2]); break;
        default: break;
        }
    }
    return out;
}

// Each row presses buttons on a fresh interactive screen. State 4 in a row means that the screen
// stays interactive, 5 that it was confirmed and 6 that it was cancelled. Rows with two buttons
// check the priority: circle beats cross, and cross beats square.
TEST(Screen6Input, ButtonsByModeAndPriority) {
    constexpr uint32_t kBusy = 0xB0001;
    // Modes 0, 1 and 7 restart both elements on confirm; modes 2 and 3 restart only the first.
    constexpr uint32_t kConfirmRestarts[] = {13 * 0x100 + 0, 16 * 0x100 + 0};
    struct Row {
        const char* what;
        uint32_t mode, pressed, repeat;
        uint16_t toggle, value;
        // Chooses between the two accept calls, KEEP for 0 and PUT_BACK for 1, and is also what
        // the scroll passes as its last argument.
        uint32_t slot_none;
        std::vector<uint32_t> did;
        uint32_t state;
        uint32_t word1;
    };
    const uint32_t keep = MS6_PAGES_KEEP, back = MS6_PAGES_PUT_BACK, sel = MS6_PAGES_SELECT,
                   grp = ui_layers::RESTART_CURRENT_FRAME_GROUP;
    // Circle accepts the value in modes 1 and 3 and stays on the screen; in modes 0, 2 and 7 it
    // confirms. The one refusal is mode 0 with the toggle on and a value of 0: the same toggle
    // with value 7 confirms, and so does mode 7 with value 0. Square acts in modes 1 and 3 only,
    // and the same holds for L and R.
    const Row rows[] = {
        {"accept", 1, kCircle | kCross, 0, 0, 2, 0, {1001, keep}, 4, 0xEEEEEEEE},
        {"accept back", 3, kCircle, 0, 0, 2, 1, {1001, back}, 4, 0xEEEEEEEE},
        {"refused", 0, kCircle, 0, 1, 0, 0, {1002}, 4, 0xEEEEEEEE},
        {"confirm 0", 0, kCircle, 0, 0, 0, 0, {kBusy, 1001, kConfirmRestarts[0], kConfirmRestarts[1]}, 5, 0xEEEEEEEE},
        {"confirm 0 t1", 0, kCircle, 0, 1, 7, 0, {kBusy, 1001, kConfirmRestarts[0], kConfirmRestarts[1]}, 5,
         0xEEEEEEEE},
        {"confirm 2", 2, kCircle, 0, 0, 0, 0, {kBusy, 1001, kConfirmRestarts[0]}, 5, 3},
        {"confirm 7", 7, kCircle, 0, 1, 0, 0, {kBusy, 1001, kConfirmRestarts[0], kConfirmRestarts[1]}, 5, 0xEEEEEEEE},
        {"cancel 0", 0, kCross | kSquare, 0, 0, 0, 0, {kBusy, 1002, 10 * 0x100 + 1, 14 * 0x100 + 1}, 6, 0xEEEEEEEE},
        {"cancel 3", 3, kCross, 0, 0, 0, 0, {kBusy, 1002, 10 * 0x100 + 1, 14 * 0x100 + 1}, 6, 0xEEEEEEEE},
        {"square 3", 3, kSquare, PAD_RIGHT, 0, 0, 0, {kBusy, 1001, kConfirmRestarts[0], 0xAD4043}, 5, 3},
        {"square 1", 1, kSquare, 0, 0, 0, 0, {kBusy, 1001, kConfirmRestarts[0], kConfirmRestarts[1], 0xAD4043}, 5, 3},
        {"square 0", 0, kSquare, 0, 0, 0, 0, {}, 4, 0xEEEEEEEE},
        {"square 2", 2, kSquare, 0, 0, 0, 0, {}, 4, 0xEEEEEEEE},
        {"right 0", 0, 0, PAD_RIGHT | PAD_LEFT, 5, 0, 0, {1005, grp, grp}, 4, 0xEEEEEEEE},
        {"right 1", 1, 0, PAD_RIGHT, 0, 0, 0, {1005, sel}, 4, 0xEEEEEEEE},
        {"left 2", 2, 0, PAD_LEFT | PAD_L, 0, 0, 0, {1005, sel}, 4, 0xEEEEEEEE},
        {"L 1", 1, 0, PAD_L | PAD_R, 0, 0, 1, {1008, 0xACEC0F + 0x10}, 4, 0xEEEEEEEE},
        {"R 3", 3, 0, PAD_R, 0, 0, 0, {1008, 0xACEC01}, 4, 0xEEEEEEEE},
        {"L 2", 2, 0, PAD_L, 0, 0, 0, {}, 4, 0xEEEEEEEE},
        {"R 0", 0, 0, PAD_R, 0, 0, 0, {}, 4, 0xEEEEEEEE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        interactive(r.mode);
        psp_write16(kScreen + S6_TOGGLE, r.toggle);
        // Item 2 is selected, so its value and start are the half-words at offset 4.
        psp_write16(kScreen + S6_ITEM, 2);
        psp_write16(kScreen + S6_VALUES + 4, r.value);
        psp_write16(kScreen + S6_STARTS + 4, 0x7777);
        psp_write32(kScreen + S6_SLOT_NONE, r.slot_none);
        psp_write8(gfx_texture::globals::CLIP_SWITCH, 0x10);
        step(0, r.pressed, r.repeat);
        EXPECT_EQ(actions(), r.did);
        EXPECT_EQ(w(kScreen + S6_STATE), r.state);
        EXPECT_EQ(w(data_progress::globals::SCRIPT_VAR_1), r.word1);
        // Leaving state 4 must add bit 0x04 to the switch and keep 0x10; actions that stay on the
        // screen must not touch it.
        EXPECT_EQ(psp_read8(gfx_texture::globals::CLIP_SWITCH), r.state == 4 ? 0x10u : 0x14u);
        // An accept makes the current value the new start. In the other rows the 0x7777 written
        // above has to survive.
        const bool accepted = (r.mode == 1 || r.mode == 3) && (r.pressed & kCircle);
        EXPECT_EQ(h(kScreen + S6_STARTS + 4), accepted ? r.value : 0x7777u);
        if (r.state == 5 && r.mode != 0 && r.mode != 7) {
            EXPECT_EQ(h(kScreen + S6_EXIT_ARG), 0u);
        }
        // Any press with the cool-down at 0 sets it to 10; no action touches it.
        EXPECT_EQ(h(kScreen + 0x2E2E), 10u);
        if (std::string(r.what) == "right 0") {
            // The row starts from 5, so 0 shows that right stores a fixed value and does not count
            // down.
            EXPECT_EQ(h(kScreen + S6_TOGGLE), 0u);
        }
        if (std::string(r.what) == "left 2") {
            EXPECT_EQ((int32_t)nth(MS6_PAGES_SELECT, 0).args[2], -1);
        }
        if (std::string(r.what) == "right 1") {
            EXPECT_EQ(nth(MS6_PAGES_SELECT, 0).args[2], 1u);
        }
        // Row refresh after the accept and the scroll; circle and cross skip the tail.
        if (r.pressed & (kCircle | kCross)) {
            EXPECT_EQ(count(ui_windows::CUE_PENDING), 1u);
        }
    }
}

// One action per frame, in the fixed order square, down, up, right, left,
// L, R: each row offers one button with every later one.
TEST(Screen6Input, TheFirstButtonInOrderActs) {
    struct Row {
        uint32_t held, pressed, repeat;
        std::vector<uint32_t> did;
    };
    const uint32_t all_repeat = PAD_RIGHT | PAD_LEFT | PAD_L | PAD_R;
    const Row rows[] = {
        {PAD_DOWN | PAD_UP, kSquare, all_repeat, {0xB0001, 1001, 13 * 0x100, 0xAD4043}},
        {PAD_DOWN | PAD_UP, 0, all_repeat, {1004}},
        {PAD_UP, 0, all_repeat, {1004}},
        {0, 0, all_repeat, {1005, MS6_PAGES_SELECT}},
        {0, 0, PAD_LEFT | PAD_L | PAD_R, {1005, MS6_PAGES_SELECT}},
        {0, 0, PAD_L | PAD_R, {1008, 0xACEC0F}},
    };
    int k = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(k++);
        // Mode 3 is used because square, L and R all act in it, which lets every button in the
        // order compete.
        interactive(3);
        // Value 2 of 5 leaves room on both sides, so down gives 3 and up gives 1 without a wrap.
        psp_write16(kScreen + S6_COUNTS, 5);
        psp_write16(kScreen + S6_VALUES, 2);
        step(r.held, r.pressed, r.repeat);
        EXPECT_EQ(actions(), r.did);
        // Only the rows with cue 1004 change the value. Down wins when both are held, so the test
        // for PAD_DOWN is enough to tell the direction.
        const int16_t want = r.did == std::vector<uint32_t>{1004} ? (r.held & PAD_DOWN ? 3 : 1) : 2;
        EXPECT_EQ(sh(kScreen + S6_VALUES), want);
        if (r.did.back() == MS6_PAGES_SELECT) {
            EXPECT_EQ((int32_t)nth(MS6_PAGES_SELECT, 0).args[2], (r.repeat & PAD_RIGHT) ? 1 : -1);
        }
    }
}

// The counterpart of the "right 0" row above: left stores 1 and right stores 0.
TEST(Screen6Input, LeftInModeZeroTurnsTheToggleOn) {
    interactive(0);
    step(0, 0, PAD_LEFT);
    EXPECT_EQ(h(kScreen + S6_TOGGLE), 1u);
    EXPECT_EQ(nth(ui_layers::RESTART_CURRENT_FRAME_GROUP, 0).args[1], 0u); // the second node is now the selected one
}

// The cool-down masks the pressed buttons while held ones go on working. Cross comes before down
// in priority, so without the mask the second frame would cancel and end in state 6; instead the
// value moves from 0 to 1 and the counter drops from 3 to 2.
TEST(Screen6Input, CoolDownIgnoresPressesButNotHeldButtons) {
    interactive(2);
    psp_write16(kScreen + S6_COUNTS, 5);
    step(0, PAD_RIGHT, 0); // a press that does nothing still starts the cool-down
    EXPECT_EQ(h(kScreen + S6_COOLDOWN), 10u);
    g_log.clear();
    psp_write16(kScreen + S6_COOLDOWN, 3);
    step(PAD_DOWN, kCross, PAD_RIGHT);
    EXPECT_EQ(h(kScreen + S6_COOLDOWN), 2u);
    EXPECT_EQ(actions(), std::vector<uint32_t>{1004});
    EXPECT_EQ(w(kScreen + S6_STATE), 4u);
    EXPECT_EQ(h(kScreen + S6_VALUES), 1u);
    g_log.clear();
    psp_write16(kScreen + S6_COOLDOWN, 0);
    step(PAD_DOWN, 0, 0); // held alone does not start it
    EXPECT_EQ(h(kScreen + S6_COOLDOWN), 0u);
}

// While the record is active, up and down are ignored, but cross in the next frame still cancels.
TEST(Screen6Input, AnActiveRecordMasksUpAndDownOnly) {
    interactive(2);
    psp_write16(kScreen + S6_COUNTS, 5);
    g_active = 1;
    step(PAD_DOWN | PAD_UP, 0, 0);
    EXPECT_EQ(actions(), std::vector<uint32_t>{});
    EXPECT_EQ(h(kScreen + S6_VALUES), 0u);
    step(PAD_DOWN, kCross, 0);
    EXPECT_EQ(w(kScreen + S6_STATE), 6u);
}

TEST(Screen6Input, SquareWritesOnlyRecordsUpToNineteen) {
    // 19 is the last index that is written back and 20 the first that is refused. 0xFF checks that
    // the byte is read as 255: taken as -1 it would pass an upper bound check.
    for (uint32_t index : {19u, 20u, 0xFFu}) {
        SCOPED_TRACE(index);
        interactive(3);
        psp_write8(data_progress::globals::RECORD_INDEX, (uint8_t)index);
        step(0, kSquare, 0);
        EXPECT_EQ(count(MS6_PAGES_WRITE_BACK), index <= 19 ? 1u : 0u);
        if (index <= 19) {
            EXPECT_EQ(nth(MS6_PAGES_WRITE_BACK, 0).args[0], kScreen + 236);
            EXPECT_EQ(nth(MS6_PAGES_WRITE_BACK, 0).args[1], index);
        }
        // A refused index counts one guard hit and skips only the write. The script word still
        // receives the index, and the confirm still reaches state 5.
        EXPECT_EQ(ms6_guard_count(MS6_GUARD_RECORD_INDEX), index <= 19 ? 0u : 1u);
        EXPECT_EQ(w(data_progress::globals::SCRIPT_VAR_1), index);
        EXPECT_EQ(w(kScreen + S6_STATE), 5u); // the confirm goes on
    }
}

// ---- value steps ----

// Redraws of the item column so far (each one moves the list pages).
size_t redraws() { return count(MS6_PAGES_CHOICE); }

// A forward step changes the value at once, here from 4 to 0 with a count of 5, and leaves the
// redraw to the next frame. That redraw clears the flag, so a further frame must not draw again.
TEST(Screen6ValueStep, ForwardWrapsAndRedrawsOnTheNextFrame) {
    interactive(2);
    psp_write16(kScreen + S6_COUNTS, 5);
    psp_write16(kScreen + S6_VALUES, 4);
    step(PAD_DOWN);
    EXPECT_EQ(h(kScreen + S6_VALUES), 0u);
    EXPECT_EQ(w(kScreen + S6_FLAGS), 8u); // a forward step is shown
    EXPECT_EQ(w(kScreen + S6_REDRAW_WAIT), 0u);
    EXPECT_EQ(redraws(), 0u);
    const Call rec = nth(ui_windows::START_CUE, 0);
    // The fourth argument is the direction, 1 for forward and 0 in the backward test. 12 and 11
    // are the ids that interactive() stored as the third and second of the S6_EL0 group.
    EXPECT_EQ((std::vector<uint32_t>{rec.args[0], rec.args[1], rec.args[2], rec.args[3], rec.args[4], rec.args[5]}),
              (std::vector<uint32_t>{kPage, 0, 12, 1, 11, 0}));
    g_active = 1; // the record's transition does not hold a forward redraw
    step();
    EXPECT_EQ(redraws(), 1u);
    EXPECT_EQ(w(kScreen + S6_FLAGS), 0u);
    step();
    EXPECT_EQ(redraws(), 1u);
}

// A backward step also changes the value at once, from 0 to 4, but its redraw is held for as long
// as the record is active. The two frames with g_active at 1 draw nothing, and the first idle
// frame after them draws once.
TEST(Screen6ValueStep, BackwardWaitsForTheRecordAndOneMoreFrame) {
    interactive(2);
    psp_write16(kScreen + S6_COUNTS, 5);
    g_active = 0;
    step(PAD_UP);
    EXPECT_EQ(h(kScreen + S6_VALUES), 4u);
    EXPECT_EQ(w(kScreen + S6_BACK_BOUND), 5u);
    // -1 marks a change that has been applied. In the deferred test below the same field reads 0
    // while the value is still waiting.
    EXPECT_EQ((int32_t)w(kScreen + S6_BACK_STATE), -1);
    EXPECT_EQ(nth(ui_windows::START_CUE, 0).args[3], 0u);
    EXPECT_EQ(w(kScreen + S6_REDRAW_WAIT), 0u); // record idle at once: counted down in the same tail
    g_active = 1;
    step();
    step();
    EXPECT_EQ(redraws(), 0u);
    g_active = 0;
    step();
    EXPECT_EQ(redraws(), 1u);
    EXPECT_EQ(w(kScreen + S6_FLAGS), 0u);
}

// The wrap point is either the count or one past it. With a count of 5, mode 3 item 4 and mode 1
// item 2 run from 0 to 5, so 4 steps forward to 5 and only 5 wraps to 0. The other rows stop at 4,
// or at 18 for the 19 of mode 0.
TEST(Screen6ValueStep, WrapBoundsByModeAndItem) {
    struct Row {
        uint32_t mode, item;
        int16_t n, from;
        bool forward;
        int16_t to;
    };
    const Row rows[] = {
        {2, 0, 5, 0, false, 4}, {3, 4, 5, 0, false, 5}, {3, 4, 5, 5, true, 0}, {3, 4, 5, 4, true, 5},
        {1, 1, 5, 4, true, 0},  {1, 0, 5, 0, false, 4}, {1, 2, 5, 0, false, 5}, {0, 0, 19, 18, true, 0},
        {0, 0, 19, 0, false, 18}, {2, 6, 5, 4, true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.mode << "/" << r.item << " from " << r.from);
        interactive(r.mode);
        psp_write16(kScreen + S6_ITEM, (uint16_t)r.item);
        psp_write16(kScreen + S6_COUNTS + 2 * r.item, (uint16_t)r.n);
        psp_write16(kScreen + S6_VALUES + 2 * r.item, (uint16_t)r.from);
        step(r.forward ? PAD_DOWN : PAD_UP);
        EXPECT_EQ(sh(kScreen + S6_VALUES + 2 * r.item), r.to);
    }
}

// Covers an up step that arrives while a down step is still being shown. The value goes from 2 to
// 3 and stays at 3 until the forward redraw is done; only then does it return to 2, with a last
// redraw in the following frame.
TEST(Screen6ValueStep, ABackwardStepDuringAShownStepIsDeferred) {
    interactive(2);
    psp_write16(kScreen + S6_COUNTS, 5);
    psp_write16(kScreen + S6_VALUES, 2);
    // Record 0's answers in order: idle for the two steps, then running
    // (the step restarted it) until the last frame.
    std::vector<uint32_t> answers = {0, 0, 1, 1, 1, 0, 0};
    // Hands out the answers one per question, whichever part of the frame asks, and says idle once
    // the list is empty. Asking more or fewer times in a frame would shift all later answers, so
    // the list depends on the number of questions.
    answer(ui_windows::CUE_PENDING, [&answers](const Call&) {
        const uint32_t a = answers.empty() ? 0 : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        return a;
    });
    step(PAD_DOWN); // value 3, forward shown
    EXPECT_EQ(h(kScreen + S6_VALUES), 3u);
    step(PAD_UP); // a step is being shown: the change waits
    EXPECT_EQ(h(kScreen + S6_VALUES), 3u);
    EXPECT_EQ(w(kScreen + S6_BACK_STATE), 0u); // set to 1, counted down by this frame's tail
    // Bit 8 is the forward step still to be drawn and bit 4 the backward step waiting behind it.
    EXPECT_EQ(w(kScreen + S6_FLAGS), 4u | 8u);
    EXPECT_EQ(w(kScreen + S6_BACK_BOUND), 5u);
    EXPECT_EQ(redraws(), 0u);
    step(PAD_UP); // masked; the tail redraws twice (forward, then the old value) and applies the change
    EXPECT_EQ(redraws(), 2u);
    EXPECT_EQ(h(kScreen + S6_VALUES), 2u);
    EXPECT_EQ((int32_t)w(kScreen + S6_BACK_STATE), -1);
    EXPECT_EQ(w(kScreen + S6_FLAGS), 4u); // a backward step is shown
    step();
    EXPECT_EQ(redraws(), 3u);
    EXPECT_EQ(w(kScreen + S6_FLAGS), 0u);
    EXPECT_EQ(h(kScreen + S6_VALUES), 2u);
}

// The baseline for the value-step tests: a frame with no button and no pending step asks about the
// record once and draws nothing.
TEST(Screen6ValueStep, TheTailWithNoFlagAsksNothing) {
    interactive(2);
    step();
    EXPECT_EQ(count(ui_windows::CUE_PENDING), 1u); // the input step's own question only
    EXPECT_EQ(redraws(), 0u);
}

} // namespace
