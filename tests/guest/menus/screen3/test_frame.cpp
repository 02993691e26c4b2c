// Menu screen 3's per-frame method over scripted frames: loading, the intro
// wait, the choice input with its picks and the exits.
#include "screen3_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/flow/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

using namespace m3;

// Drives menu screen 3 from loading to its exits, one call of the per-frame method at a time. The
// frame helper plants the pad words and clears the log first, so calls and cues checked after it
// belong to that single frame. Tests of the choice input skip loading by way of to_choice(), and
// use settle_down() where a press must wait for the cursor to come to rest. This list gives the
// cue functions that cues() looks for; a cue missing from it would go unnoticed.
const std::vector<uint32_t> kCues = {flow::PLAY_CUE_1001, flow::PLAY_CUE_1002, flow::PLAY_CUE_1003, flow::PLAY_CUE_1004,
                                     flow::PLAY_CUE_1005, flow::PLAY_CUE_1013, flow::PLAY_CUE_1163};

class Screen3Frame : public ::testing::Test {
protected:
    void SetUp() override {
        setup();
        // Has to follow setup(), which clears the fakes and registers the real methods.
        answer(M3_LAYOUT_BUILD, [](const Call&) { return 0u; }); // its own tests build it
        make_screen();
        // Every threshold starts with the routine that leaves its entry open; a test that needs a
        // locked entry plants another one.
        for (uint32_t i = 0; i < 24; ++i) psp_write32(M3_THRESHOLD_TABLE + 4 * i, 0x5628C);
        for (uint32_t c = 0; c < 8; ++c) psp_write32(M3_MAP_TABLE + 4 * c, 0x55F58 + 16 * c);
        // Each record gets a name value of its own, so no two entries look alike.
        for (uint32_t i = 0; i < 100; ++i) psp_write32(db_record(i) + data_tables::table436_record::NAME, 0x700000 + i);
        // Each slot holds its offset plus 100, so element 142 in a call points to +42. The sixteen
        // column slots from +844 hold 300 to 315.
        psp_write16(kScreen + 42, 142);
        psp_write16(kScreen + 44, 144);
        psp_write16(kScreen + 48, 148);
        psp_write16(kScreen + 58, 158);
        psp_write16(kScreen + 60, 160);
        psp_write32(kScreen + 744, 0x0882E000);
        psp_write16(kScreen + 790, 190);
        psp_write16(kScreen + 792, 192);
        psp_write16(kScreen + 816, 216);
        psp_write16(kScreen + 818, 218);
        for (uint32_t i = 0; i < 16; ++i) psp_write16(kScreen + 844 + 2 * i, 300 + i);
    }
    // Load step 99 is what the build leaves behind, so this is the state after a finished load and
    // intro.
    void to_choice() {
        psp_write32(kScreen + ui_screens::menu_screen::STEP, 2);
        psp_write32(kScreen + M3S_LOAD_STEP, 99);
    }
    uint32_t state() { return w(kScreen + ui_screens::menu_screen::STEP); }
    int32_t col() { return (int16_t)h(kScreen + M3S_COLUMN); }
    int32_t row() { return (int16_t)h(kScreen + M3S_ROW_CURSOR); }
    // Read as signed, because a cursor at rest is stored as 0xFF, that is -1.
    int32_t settle() { return (int8_t)psp_read8(kScreen + M3S_SETTLE); }
    void frame(uint32_t repeat = 0, uint32_t pressed = 0) {
        psp_write32(sys::globals::PAD_REPEAT, repeat);
        psp_write32(sys::globals::PAD_PRESSED, pressed);
        g_log.clear();
        call(0x5738C, {kScreen});
    }
    std::vector<uint32_t> cues() {
        std::vector<uint32_t> out;
        for (const Call& c : g_log)
            for (uint32_t q : kCues)
                if (c.addr == q) out.push_back(q);
        return out;
    }
    // Idle frames until the settle countdown is back at -1.
    void settle_down() {
        // A Down move sets 8, which takes nine frames to reach -1; the limit of 12 covers that and
        // keeps a stuck countdown from looping forever.
        for (int i = 0; i < 12 && settle() != -1; ++i) frame();
        EXPECT_EQ(settle(), -1);
    }
};

// Load steps run 0, 1, 2 and then 99: the fetch, an empty frame, then the count and the build
// together.
TEST_F(Screen3Frame, LoadingStepsThenTheIntroWait) {
    kit::plant_str(M3_LIST_FILE_NAME, "list3.bin");
    // One wait is raised at a time, so each of the three is shown to hold the fetch by itself.
    for (uint32_t* wait : {&g_loading, &g_source_busy, &g_banks_busy}) {
        *wait = 1;
        frame();
        EXPECT_EQ(w(kScreen + M3S_LOAD_STEP), 0u);
        EXPECT_TRUE(calls_to(ui_list_sources::SOURCE0_FETCH).empty());
        *wait = 0;
    }
    frame();
    ASSERT_EQ(calls_to(ui_list_sources::SOURCE0_FETCH).size(), 1u);
    EXPECT_EQ(calls_to(ui_list_sources::SOURCE0_FETCH)[0].args[0], kPage);
    EXPECT_EQ(calls_to(ui_list_sources::SOURCE0_FETCH)[0].args[2], kit::name_hash("list3.bin"));
    EXPECT_EQ(w(kScreen + M3S_LOAD_STEP), 1u);
    frame();
    EXPECT_EQ(w(kScreen + M3S_LOAD_STEP), 2u);
    EXPECT_TRUE(g_log.empty());
    // Step 2 reads the count and builds in the same frame.
    psp_write32(kScreen + M3S_PROGRESS, 86);
    psp_write32(kScreen + M3S_SELECTION, 2);
    psp_write32(data_tables::globals::T132_CUR, 0x08A10000);
    // The count is read at 72 + 4 * selection; selection 2 gives the offset 72 + 8.
    psp_write32(0x08A10000 + 72 + 8, 1234);
    kit::fill(data_progress::globals::PAIRS, 8, 0xAB);
    frame();
    EXPECT_EQ(w(kScreen + M3S_COUNT), 1234u);
    ASSERT_EQ(calls_to(data_tables::SELECT_TABLE132).size(), 1u);
    EXPECT_EQ(calls_to(data_tables::SELECT_TABLE132)[0].args[1], 1u);
    EXPECT_EQ(calls_to(data_tables::SELECT_TABLE132)[0].args[2], 86u);
    ASSERT_EQ(calls_to(M3_LAYOUT_BUILD).size(), 1u);
    EXPECT_EQ(calls_to(M3_LAYOUT_BUILD)[0].args[0], kScreen);
    // Both pairs start out as kind 2 with id 94, which stands for no entry.
    EXPECT_EQ(kit::bytes(data_progress::globals::PAIRS, 8), (std::vector<uint8_t>{2, 0, 94, 0, 2, 0, 94, 0}));
    EXPECT_EQ(state(), 1u);
    EXPECT_EQ(w(kScreen + M3S_LOAD_STEP), 99u);
    EXPECT_EQ(h(kScreen + ui_screens::menu_screen::SETTLE), 3u);
    // Four frames of intro: 2, 1, 0, then state 2.
    for (uint32_t left : {2u, 1u, 0u}) {
        // The count falls from 3 to 0 in three frames, and the fourth finds it at 0 and moves on.
        frame();
        EXPECT_EQ(state(), 1u);
        EXPECT_EQ(h(kScreen + ui_screens::menu_screen::SETTLE), left);
    }
    frame();
    EXPECT_EQ(state(), 2u);
    EXPECT_EQ(h(kScreen + ui_screens::menu_screen::SETTLE), 0u);
    ASSERT_EQ(calls_to(ui_layers::SET_FLOW_KEY).size(), 1u);
    EXPECT_EQ(calls_to(ui_layers::SET_FLOW_KEY)[0].args[0], kLm);
}

// The limit lies between 86 and 87: up to 86 the count comes from the first table at +72, from 87
// on from the second at +60.
TEST_F(Screen3Frame, TheProgressValueChoosesTheCountTable) {
    psp_write32(data_tables::globals::T132_CUR, 0x08A10000);
    psp_write32(data_tables::globals::SET_CHOSEN, 0x08A20000);
    psp_write32(0x08A10000 + 72, 11);
    psp_write32(0x08A20000 + 60, 22);
    struct Row { int32_t v; uint32_t count; };
    // -5 takes the first table, so the value is compared as signed.
    for (const Row& r : {Row{87, 22}, Row{86, 11}, Row{-5, 11}, Row{200, 22}}) {
        SCOPED_TRACE(r.v);
        psp_write32(kScreen + ui_screens::menu_screen::STEP, 0);
        // The frame before left 99 here, so the load step has to be put back to 2 for the count to
        // be read again.
        psp_write32(kScreen + M3S_LOAD_STEP, 2);
        psp_write32(kScreen + M3S_PROGRESS, (uint32_t)r.v);
        psp_write32(kScreen + M3S_SELECTION, 0);
        frame();
        EXPECT_EQ(w(kScreen + M3S_COUNT), r.count);
    }
    // Step 99 in state 0, and no layer manager: nothing.
    psp_write32(kScreen + ui_screens::menu_screen::STEP, 0);
    frame();
    EXPECT_TRUE(g_log.empty());
    psp_write32(kScreen + M3S_LOAD_STEP, 0);
    psp_write32(kScreen + ui_screens::menu_screen::LAYERS, 0);
    frame();
    EXPECT_TRUE(g_log.empty());
}

// Column moves wrap over eight columns and put the row back to 0. A flag then blocks further moves
// until the redraw lowers it.
TEST_F(Screen3Frame, ColumnMovesWrapAndWaitForTheirAnimation) {
    to_choice();
    psp_write16(kScreen + M3S_COLUMN, 7);
    psp_write16(kScreen + M3S_ROW_CURSOR, 3);
    // The settle countdown is a byte: the two unused bytes after it stay.
    kit::Untouched unused(kScreen + 918, 2, {}, 0);
    frame(M3_PAD_RIGHT, M3_PAD_CIRCLE); // RIGHT wins over CIRCLE
    EXPECT_TRUE(unused.only({}));
    EXPECT_EQ(col(), 0);
    EXPECT_EQ(row(), 0);
    EXPECT_EQ(settle(), 7);
    EXPECT_EQ(psp_read8(kScreen + M3S_MOVED), 1u);
    ASSERT_EQ(calls_to(ui_windows::START_CUE).size(), 1u);
    Call t = calls_to(ui_windows::START_CUE)[0];
    // Each column has two slots of the sixteen. The last argument is the even slot of the column
    // reached: 300 for column 0, 314 for 7, 312 for 6. The other is the odd slot between the two
    // columns, here 315 on the way from 7 to 0.
    EXPECT_EQ(t.args[2], 315u); // (2 * 7 + 1) mod 16
    EXPECT_EQ(t.args[3], 0u);
    EXPECT_EQ(t.args[4], 300u); // (2 * 7 + 2) mod 16
    EXPECT_EQ(calls_to(ui_windows::START_DYNAMIC_CUE).size(), 13u);
    // Argument 3 is the direction: 0 for right, 1 for left.
    EXPECT_EQ(calls_to(ui_windows::START_DYNAMIC_CUE)[0].args[3], 0u);
    EXPECT_EQ(cues(), std::vector<uint32_t>{flow::PLAY_CUE_1004});
    EXPECT_EQ(state(), 2u);
    // Refused while the move flag is up: only the tail runs.
    frame(M3_PAD_LEFT);
    EXPECT_EQ(col(), 0);
    EXPECT_TRUE(cues().empty());
    EXPECT_EQ(settle(), 6);
    // The redraw lowers the flag; LEFT from 0 goes to 7.
    psp_write8(kScreen + M3S_MOVED, 0);
    frame(M3_PAD_LEFT);
    EXPECT_EQ(col(), 7);
    t = calls_to(ui_windows::START_CUE)[0];
    EXPECT_EQ(t.args[2], 315u);
    EXPECT_EQ(t.args[3], 1u);
    EXPECT_EQ(t.args[4], 314u);
    EXPECT_EQ(calls_to(ui_windows::START_DYNAMIC_CUE)[0].args[3], 1u);
    psp_write8(kScreen + M3S_MOVED, 0);
    frame(M3_PAD_LEFT);
    EXPECT_EQ(col(), 6);
    t = calls_to(ui_windows::START_CUE)[0];
    // Left from column c uses slots 2c - 1 and 2c - 2 modulo 16, so 13 and 12 from column 7.
    EXPECT_EQ(t.args[2], 313u);
    EXPECT_EQ(t.args[4], 312u);
}

// Row 0 is a place of its own before the entries, so a column with n entries has rows 0 to n: Up
// from 0 reaches 18 in column 0 and 5 in column 7.
TEST_F(Screen3Frame, RowMovesWrapAtTheColumnsEnds) {
    to_choice();
    struct Row { int32_t column, from; uint32_t button; int32_t to; int32_t settle; };
    const Row rows[] = {
        {0, 0, M3_PAD_UP, 18, 0}, {7, 0, M3_PAD_UP, 5, 0}, {7, 5, M3_PAD_DOWN, 0, 8},
        {0, 17, M3_PAD_DOWN, 18, 8}, {3, 4, M3_PAD_UP, 3, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.column << " " << r.from);
        psp_write16(kScreen + M3S_COLUMN, (uint32_t)r.column);
        psp_write16(kScreen + M3S_ROW_CURSOR, (uint32_t)r.from);
        // Each row starts at rest; a countdown left by the row before would bring on the early
        // redraw tested below.
        psp_write8(kScreen + M3S_SETTLE, 0xFF);
        frame(r.button);
        EXPECT_EQ(row(), r.to);
        // Up leaves the countdown at 0, so the redraw is one frame away; Down leaves 8 and takes
        // longer.
        EXPECT_EQ(settle(), r.settle);
        const Call t = calls_to(ui_windows::START_CUE).at(0);
        EXPECT_EQ(t.args[2], 144u);
        EXPECT_EQ(t.args[3], r.button == M3_PAD_UP ? 1u : 0u);
        EXPECT_EQ(t.args[4], 142u);
        EXPECT_EQ(cues(), std::vector<uint32_t>{flow::PLAY_CUE_1004});
        // DOWN while settled does not redraw first.
        EXPECT_TRUE(calls_to(data_tables::ITEM_RECORD).empty());
    }
    // DOWN while still settling shows the slot and redraws first.
    psp_write8(kScreen + M3S_SETTLE, 3);
    frame(M3_PAD_DOWN);
    // A redraw asks for twelve item records, which is how these tests recognise one.
    EXPECT_EQ(calls_to(data_tables::ITEM_RECORD).size(), 12u);
}

// Either of the two busy words is enough to shut out both repeated and fresh presses.
TEST_F(Screen3Frame, NoButtonIsSeenWhileThePageIsBusy) {
    to_choice();
    for (uint32_t* word : {&g_busy, &g_row_word}) {
        *word = 1;
        frame(M3_PAD_RIGHT | M3_PAD_DOWN, M3_PAD_SQUARE);
        EXPECT_EQ(col(), 0);
        EXPECT_EQ(state(), 2u);
        EXPECT_TRUE(cues().empty());
        *word = 0;
    }
}

TEST_F(Screen3Frame, TwoPicksThenTheExitHandsThemOn) {
    to_choice();
    // The pairing table belongs to the first pick's record and is indexed by the second entry:
    // word 3 of record 1 allows 1 with 3.
    psp_write32(db_record(1) + data_tables::table436_record::PAIRING + 4 * 3, 1); // entry 3 goes with entry 1
    frame(M3_PAD_DOWN);
    EXPECT_EQ(row(), 1);
    // The countdown from the Down move is still running, so this press must neither pick nor play
    // a cue.
    frame(0, M3_PAD_CIRCLE); // still settling: ignored
    EXPECT_EQ(psp_read8(kScreen + M3S_PICK_STAGE), 0u);
    EXPECT_TRUE(cues().empty());
    settle_down();
    EXPECT_EQ(h(data_progress::globals::PAIR0_ITEM), 1u); // the slot shows the entry under the cursor
    frame(0, M3_PAD_CIRCLE);
    EXPECT_EQ(psp_read8(kScreen + M3S_PICK_STAGE), 1u);
    // The first pick puts its id at +920, its kind at +928 and its record at +796. Kind 2 is what
    // a pick gets with the toggle off.
    EXPECT_EQ(w(kScreen + 920), 1u);
    EXPECT_EQ(w(kScreen + 928), 2u);
    EXPECT_EQ(w(kScreen + 796), db_record(1));
    EXPECT_EQ(cues(), std::vector<uint32_t>{flow::PLAY_CUE_1001});
    std::vector<uint32_t> restarted;
    for (const Call& c : calls_to(ui_layers::RESTART_ELEMENT)) restarted.push_back(c.args[1]);
    // 192 and 218 are the slots at +792 and +818; cancelling the pick restarts their neighbours
    // 190 and 216 instead.
    EXPECT_NE(std::find(restarted.begin(), restarted.end(), 192u), restarted.end());
    EXPECT_NE(std::find(restarted.begin(), restarted.end(), 218u), restarted.end());
    // Entry 2 does not go with entry 1.
    frame(M3_PAD_DOWN);
    settle_down();
    frame(0, M3_PAD_CIRCLE);
    // A refused partner plays cue 1013 and leaves the first pick standing, so another entry can be
    // tried.
    EXPECT_EQ(cues(), std::vector<uint32_t>{flow::PLAY_CUE_1013});
    EXPECT_EQ(state(), 2u);
    frame(M3_PAD_DOWN);
    settle_down();
    // After the first pick, the cursor's entry is shown in the second pair.
    EXPECT_EQ(h(data_progress::globals::PAIR1_ITEM), 3u);
    frame(0, M3_PAD_CIRCLE);
    EXPECT_EQ(state(), 3u);
    EXPECT_EQ(w(kScreen + 924), 3u);
    EXPECT_EQ(w(kScreen + 932), 2u);
    EXPECT_EQ(cues(), std::vector<uint32_t>{flow::PLAY_CUE_1163});
    EXPECT_EQ(calls_to(ui_layers::SET_CURRENT_PRIORITY).at(0).args[1], 10u);
    EXPECT_EQ(calls_to(ui_layers::FOCUS).at(0).args[1], 0x0882E000u);
    // The exit: three counted frames, then code 1 with the picks.
    psp_write16(kScreen + ui_screens::menu_screen::SETTLE, 0);
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_EQ(calls_to(flow::SCREEN3_EXIT).size(), 1u);
    const Call f = calls_to(flow::SCREEN3_EXIT)[0];
    // Ids come before kinds in this call: 1 and 3, then 2 and 2.
    EXPECT_EQ(f.args[1], 1u);
    EXPECT_EQ(f.args[2], 3u);
    EXPECT_EQ(f.args[3], 2u);
    EXPECT_EQ(f.args[4], 2u);
    EXPECT_EQ(calls_to(ui_screens::SCREEN_EXIT).at(0).args[1], 1u);
}

// Row 0 holds no entry, so one Circle there goes straight to state 3 with both ids 94 and both
// kinds 0, without a first pick.
TEST_F(Screen3Frame, CircleOnRowZeroLeavesWithNoPicks) {
    to_choice();
    frame(0, M3_PAD_CIRCLE);
    EXPECT_EQ(state(), 3u);
    for (uint32_t off : {920u, 924u}) EXPECT_EQ(w(kScreen + off), 94u);
    for (uint32_t off : {928u, 932u}) EXPECT_EQ(w(kScreen + off), 0u);
    for (int i = 0; i < 3; ++i) frame();
    // Kind 0 tells this result from the starting pairs, which hold kind 2 with the same id 94.
    EXPECT_EQ(kit::bytes(data_progress::globals::PAIRS, 8), (std::vector<uint8_t>{0, 0, 94, 0, 0, 0, 94, 0}));
    const Call f = calls_to(flow::SCREEN3_EXIT).at(0);
    EXPECT_EQ(f.args[1], 94u);
    EXPECT_EQ(f.args[2], 94u);
    EXPECT_EQ(f.args[3], 0u);
    EXPECT_EQ(f.args[4], 0u);
}

// Cross works in two stages: with a first pick made it takes back the pick and stays, without one
// it leaves the screen.
TEST_F(Screen3Frame, LockedEntriesCancelBackOutAndSquare) {
    to_choice();
    psp_write32(M3_THRESHOLD_TABLE, 0x56458); // entry 1 never opens
    frame(M3_PAD_DOWN);
    settle_down();
    frame(0, M3_PAD_CIRCLE);
    EXPECT_EQ(cues(), std::vector<uint32_t>{flow::PLAY_CUE_1013});
    EXPECT_EQ(psp_read8(kScreen + M3S_PICK_STAGE), 0u);
    // A first pick, then CROSS cancels it only.
    psp_write32(M3_THRESHOLD_TABLE, 0x5628C);
    // The cursor has not moved since the refusal, so the changed threshold alone makes the same
    // press succeed.
    frame(0, M3_PAD_CIRCLE);
    EXPECT_EQ(psp_read8(kScreen + M3S_PICK_STAGE), 1u);
    settle_down();
    frame(0, M3_PAD_CROSS);
    EXPECT_EQ(psp_read8(kScreen + M3S_PICK_STAGE), 0u);
    EXPECT_EQ(state(), 2u);
    EXPECT_EQ(cues(), std::vector<uint32_t>{flow::PLAY_CUE_1002});
    std::vector<uint32_t> restarted;
    for (const Call& c : calls_to(ui_layers::RESTART_ELEMENT)) restarted.push_back(c.args[1]);
    EXPECT_NE(std::find(restarted.begin(), restarted.end(), 190u), restarted.end());
    EXPECT_NE(std::find(restarted.begin(), restarted.end(), 216u), restarted.end());
    // A second CROSS backs out with state 4 and the pairs reset.
    frame(0, M3_PAD_CROSS);
    EXPECT_EQ(state(), 4u);
    // Backing out returns the pairs to their starting values, so nothing picked or shown survives
    // the exit.
    EXPECT_EQ(kit::bytes(data_progress::globals::PAIRS, 8), (std::vector<uint8_t>{2, 0, 94, 0, 2, 0, 94, 0}));
    EXPECT_EQ(calls_to(ui_layers::RESTART_ELEMENT).at(0).args[1], 148u);
    for (int i = 0; i < 3; ++i) frame();
    // The log holds the third frame alone, so finding the exit here also fixes when it happens.
    EXPECT_EQ(calls_to(ui_screens::SCREEN_EXIT).at(0).args[1], 2u);
    // SQUARE: state 5, then code 3.
    SetUp();
    to_choice();
    frame(0, M3_PAD_SQUARE);
    EXPECT_EQ(state(), 5u);
    EXPECT_EQ(cues(), std::vector<uint32_t>{flow::PLAY_CUE_1003});
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(calls_to(ui_screens::SCREEN_EXIT).at(0).args[1], 3u);
}

// The record planted at +720 decides: FORM 0 leaves the toggle and the cues alone, FORM 1 flips
// the toggle and plays cue 1005.
TEST_F(Screen3Frame, TriangleTogglesOnlyEntriesWithAToggledForm) {
    to_choice();
    psp_write32(kScreen + 720, db_record(40));
    psp_write32(db_record(40) + data_tables::table436_record::FORM, 0);
    frame(0, M3_PAD_TRIANGLE);
    EXPECT_EQ(psp_read8(kScreen + M3S_TOGGLE), 0u);
    EXPECT_TRUE(cues().empty());
    psp_write32(kScreen + 720, db_record(40));
    psp_write32(db_record(40) + data_tables::table436_record::FORM, 1);
    frame(0, M3_PAD_TRIANGLE);
    EXPECT_EQ(psp_read8(kScreen + M3S_TOGGLE), 1u);
    EXPECT_EQ(cues(), std::vector<uint32_t>{flow::PLAY_CUE_1005});
    // The first pick's kind follows the toggle: on gives 0.
    psp_write16(kScreen + M3S_ROW_CURSOR, 1);
    psp_write32(kScreen + 720, db_record(1)); // the entry under the cursor has a toggled form
    psp_write32(db_record(1) + data_tables::table436_record::FORM, 1);
    frame(0, M3_PAD_CIRCLE);
    // The same pick with the toggle off gives 2, as in the test with two picks.
    EXPECT_EQ(w(kScreen + 928), 0u);
}

TEST_F(Screen3Frame, TheTailWaitsForRowZeroThenCountsDown) {
    to_choice();
    psp_write8(kScreen + M3S_SETTLE, 2);
    // 158 is the element planted at +58. While it is past its first frame the countdown stands
    // still at 2.
    g_ended_elements = {158};
    frame();
    EXPECT_EQ(settle(), 2);
    g_ended_elements.clear();
    frame();
    EXPECT_EQ(settle(), 1);
    frame();
    EXPECT_EQ(settle(), 0);
    frame();
    // The redraw comes in the frame that goes from 0 to -1. Once at -1 the tail rests, so the next
    // idle frame asks for no records.
    EXPECT_EQ(settle(), -1);
    EXPECT_EQ(calls_to(data_tables::ITEM_RECORD).size(), 12u); // the redraw
    frame();
    EXPECT_TRUE(calls_to(data_tables::ITEM_RECORD).empty());
    // With the move flag up, an ended third element redraws.
    psp_write8(kScreen + M3S_MOVED, 1);
    // 160 is the element at +60. Here the countdown is already at -1, so the redraw comes from the
    // flag and this element together.
    g_ended_elements = {160};
    frame();
    EXPECT_EQ(calls_to(data_tables::ITEM_RECORD).size(), 12u);
}

} // namespace
