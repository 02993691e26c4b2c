// The per-frame update: loading, the intro and leaving frame counts, the
// page lock, the after-input step and the end-of-song check, and the
// pieces entered with their registers.
#include "screen9_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/inline/exports.h"
#include "guest/play/params/exports.h"
#include "guest/scenes/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"

namespace s9 {
namespace {

// Both pad words are rewritten on each call, so frame() without arguments is a frame with no key
// down or repeating. A key given to one frame therefore can't leak into the next.
void frame(uint32_t repeat = 0, uint32_t pressed = 0) {
    psp_write32(sys::globals::PAD_REPEAT, repeat);
    psp_write32(sys::globals::PAD_PRESSED, pressed);
    rk::call(F_UPDATE, {kObj});
}
// Sign-extends the halfword, because the 16-bit countdowns use -1 (stored as 0xFFFF) for "nothing
// waiting", which an unsigned read would show as 65535.
int16_t f16(uint32_t f) { return (int16_t)psp_read16(kObj + f); }

// The step is set to loading so that an update which went on would ask a loader and leave a call
// in the log. The stack pointer is compared because the early return must still give back what it
// took.
TEST_F(Screen9, NoLayerManagerNoUpdate) {
    psp_write32(kObj + ui_screens::menu_screen::LAYERS, 0);
    psp_write32(kObj + STEP, ST_LOADING);
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    frame();
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp);
}

// The loaders are asked in a fixed order and the first busy one ends the frame, so each row
// expects the calls up to and including its own loader. The step must stay 0 or the screen would
// be built from unfinished data.
TEST_F(Screen9, LoadingWaitsForEachLoaderThenBuildsTheScreen) {
    directory_of(12);
    psp_write32(kObj + STEP, ST_LOADING);
    struct Wait {
        uint32_t* var;
        uint32_t value;
        std::vector<uint32_t> calls;
    };
    const std::vector<Wait> waits = {
        {&g_layers_loading, 1, {ui_layers::LOADING}},
        {&g_source_loading, 2, {ui_layers::LOADING, ui_list_sources::SOURCE4_LOADING}},
        {&g_db_loading, 1, {ui_layers::LOADING, ui_list_sources::SOURCE4_LOADING, data_tables::FINISH_PLAY_FILES}},
    };
    for (const Wait& k : waits) {
        // All three answers are cleared before one is set through the row's pointer, so a single
        // loader is responsible for each wait.
        g_layers_loading = g_source_loading = g_db_loading = 0;
        *k.var = k.value;
        g_log.clear();
        frame();
        EXPECT_EQ(callees(), k.calls);
        EXPECT_EQ(w(kObj + STEP), 0u);
    }
    // A database answer other than 1 counts as ready.
    g_layers_loading = g_source_loading = 0;
    g_db_loading = 2;
    // A non-empty list is planted so that the clearing checked further down is visible.
    set_list({4, 5}, 1, 0);
    g_log.clear();
    frame();
    const auto all = callees();
    ASSERT_GE(all.size(), 5u);
    EXPECT_EQ(std::vector<uint32_t>(all.begin(), all.begin() + 6),
              (std::vector<uint32_t>{ui_layers::LOADING, ui_list_sources::SOURCE4_LOADING,
                                     data_tables::FINISH_PLAY_FILES, audio_sound::BGM_CHANGE_SONG,
                                     scenes::ITEM_LIST_RESORT, ui_layers::CREATE_IN_LAYER}));
    EXPECT_EQ(nth(audio_sound::BGM_CHANGE_SONG, 0).args[1], 0u);
    const Call items = nth(scenes::ITEM_LIST_RESORT, 0);
    EXPECT_EQ(std::vector<uint32_t>(items.args.begin(), items.args.begin() + 5),
              (std::vector<uint32_t>{kScene, 1, 0, 0, 0}));
    EXPECT_EQ(list_state(), (ListState{{}, 0, 0, 0})); // cleared before the set-up
    // Just the opening calls and the last two are pinned; those between them depend on how the
    // page is filled.
    EXPECT_EQ(all[all.size() - 2], (uint32_t)ui_list_sources::SOURCE4_SHOW);
    EXPECT_EQ(all.back(), (uint32_t)inlined::STEP2_ADVANCE);
    EXPECT_EQ(w(kObj + STEP), 1u);
    // This 3 is the count that the intro state then runs down.
    EXPECT_EQ(f16(DELAY), 3);
    // The building frame ends without reaching the end-of-song check.
    EXPECT_TRUE(calls_to(play_params::STREAM_STATE).empty());
}

// The count is tested before it is lowered: 3, 2 and 1 give three counting frames that end on 2, 1
// and 0, and the fourth frame finds 0 and advances. A starting value of n thus lasts n + 1 frames.
TEST_F(Screen9, IntroLastsFourFrames) {
    psp_write32(kObj + STEP, ST_INTRO);
    psp_write16(kObj + DELAY, 3);
    // The end-of-song check runs on the counting frames only.
    psp_write8(kObj + LIST_PAGE, 1);
    psp_write16(kObj + PLAYBACK, 1);
    for (int i = 0; i < 3; ++i) {
        g_log.clear();
        frame();
        EXPECT_EQ(f16(DELAY), 2 - i);
        EXPECT_EQ(w(kObj + STEP), 1u);
        EXPECT_EQ(callees(), std::vector<uint32_t>{play_params::STREAM_STATE});
    }
    g_log.clear();
    frame();
    EXPECT_EQ(callees(), (std::vector<uint32_t>{ui_layers::SET_FLOW_KEY, inlined::STEP2_ADVANCE}));
    EXPECT_EQ(nth(ui_layers::SET_FLOW_KEY, 0).args[0], kManager);
    EXPECT_EQ(nth(ui_layers::SET_FLOW_KEY, 0).args[1], 0u);
    EXPECT_EQ(f16(DELAY), 0);
    EXPECT_EQ(w(kObj + PREVIEW_TIMER), 60u);
    EXPECT_EQ(w(kObj + STEP), 2u);
}

// DELAY falls only on frames whose animation is done. With answers 0, 1, 0, 1, 1 it goes 2, 1, 1,
// 0, and the fifth frame finds 0 and exits. A frame that is not done pauses the count without
// resetting it.
TEST_F(Screen9, LeavingExitsOnTheThirdFrameAfterTheAnimationEnds) {
    for (uint32_t state : {(uint32_t)ST_LEAVE2, (uint32_t)ST_LEAVE1}) {
        SCOPED_TRACE(state);
        setup();
        psp_write32(kObj + STEP, state);
        psp_write16(kObj + DELAY, 2);
        const std::vector<uint32_t> done = {0, 1, 0, 1, 1};
        for (size_t i = 0; i < done.size(); ++i) {
            g_anim_done = done[i];
            g_log.clear();
            frame();
            // The panel gets the focus before the settled question is asked, on waiting frames as
            // well as on the last one.
            EXPECT_EQ(nth(ui_layers::FOCUS, 0).args[1], w(kObj + PANEL_OBJ));
            if (i + 1 < done.size()) {
                EXPECT_TRUE(calls_to(ui_screens::SCREEN_EXIT).empty()) << i;
            }
        }
        // The log is cleared before each frame, so this is the exit frame alone. The play files
        // are released before the screen exit is requested.
        EXPECT_EQ(callees(),
                  (std::vector<uint32_t>{ui_layers::FOCUS, ui_layers::CURRENT_SETTLED, data_tables::RELEASE_PLAY_FILES, ui_screens::SCREEN_EXIT}));
        const Call exit = nth(ui_screens::SCREEN_EXIT, 0);
        EXPECT_EQ(exit.args[0], kPage);
        EXPECT_EQ(exit.args[1], state == ST_LEAVE2 ? 2u : 1u);
        EXPECT_EQ(exit.args[2], 0u);
    }
}

TEST_F(Screen9, OtherStatesOnlyCheckTheSong) {
    // 9 matches none of the states handled in these tests, so the frame falls through to the song
    // check.
    psp_write32(kObj + STEP, 9);
    psp_write8(kObj + LIST_PAGE, 1);
    psp_write16(kObj + PLAYBACK, 1);
    frame();
    EXPECT_EQ(callees(), std::vector<uint32_t>{play_params::STREAM_STATE});
}

// Down would move the item index and Triangle would open the options, so both staying 0 shows the
// input was dropped. The busy page also cuts a long preview wait: 300 becomes 60 and the same
// frame counts it to 59. A stream that is still opening can't be stopped yet, so the stop is put
// off with a timeout of 20 and the timer merely counts to 299.
TEST_F(Screen9, APageStillAnimatingIgnoresKeys) {
    struct Case {
        uint32_t slot0, row0, stream;
        bool faded;
    };
    for (const Case& k : std::vector<Case>{{1, 0, 0, true}, {0, 5, 4, true}, {1, 0, STREAM_OPENING, false}}) {
        setup();
        directory_of(12);
        g_slot_busy = [k](uint32_t s) { return s == 0 ? k.slot0 : 0u; };
        g_row_busy = k.row0;
        g_stream = k.stream;
        psp_write32(kObj + PREVIEW_TIMER, 300);
        frame(BTN_DOWN, BTN_TRIANGLE);
        EXPECT_EQ(w(kObj + ITEM_INDEX), 0u);
        EXPECT_EQ(w(kObj + OPTIONS_OPEN), 0u);
        EXPECT_TRUE(effects().empty());
        if (k.faded) {
            EXPECT_EQ(w(kObj + PREVIEW_TIMER), 59u);
            EXPECT_EQ(nth(audio_sound::BGM_STOP, 0).args[1], 10u);
            EXPECT_EQ(f16(STOP_TIMEOUT), -1);
        } else {
            EXPECT_EQ(w(kObj + PREVIEW_TIMER), 299u);
            EXPECT_TRUE(calls_to(audio_sound::BGM_STOP).empty());
            EXPECT_EQ(f16(STOP_TIMEOUT), 20);
        }
    }
}

// Starting at 8 the count falls to 7, the value at which Down is dropped, so the index stays 3.
// Starting at 9 Down still gets through: the index becomes 4 and the count ends at 20 instead of
// 8.
TEST_F(Screen9, RepeatBlockRemovesUpAndDownOnItsSeventhFrame) {
    directory_of(12);
    for (int start : {8, 9}) {
        psp_write16(kObj + REPEAT_BLOCK, (uint32_t)start);
        psp_write32(kObj + ITEM_INDEX, 3);
        g_log.clear();
        frame(BTN_DOWN, 0);
        EXPECT_EQ(f16(REPEAT_BLOCK), start == 8 ? 7 : 20);
        EXPECT_EQ(w(kObj + ITEM_INDEX), start == 8 ? 3u : 4u);
    }
}

TEST_F(Screen9, ADeferredStepIsAppliedOnTheFollowingFrame) {
    directory_of(12);
    psp_write32(kObj + ITEM_INDEX, 11);
    psp_write32(kObj + REDRAW_FLAGS, 1); // an upward step waits
    frame(BTN_DOWN, 0);
    EXPECT_EQ(w(kObj + ITEM_INDEX), 11u);
    // 0 marks the step as due on the next frame, while -1 means none is waiting.
    EXPECT_EQ(f16(REDRAW_DELAY_B), 0);
    g_log.clear();
    // No key is given here, so the move can only come from the stored step.
    frame();
    EXPECT_EQ(w(kObj + ITEM_INDEX), 0u); // wrapped at step_count
    EXPECT_EQ(f16(REDRAW_DELAY_B), -1);
    EXPECT_EQ(calls_to(scenes::ITEM_LIST_AT).size(), 18u); // two redraws: the step's and the pending one
    EXPECT_EQ(w(kObj + REDRAW_FLAGS), 0u);
    // On the list page the step stops at step_count - 1.
    setup();
    psp_write8(kObj + LIST_PAGE, 1);
    set_list_of(12, 11, 2);
    psp_write16(kObj + STEP_COUNT, 12);
    // Flag 2 is the downward direction and delay B at 0 makes its step due at once. The cursor is
    // already on 11, the last of 12, so it must stay there instead of wrapping to 0 as on the
    // other page. Delay A still counts from 5 to 4 in the same frame.
    psp_write32(kObj + REDRAW_FLAGS, 2);
    psp_write16(kObj + REDRAW_DELAY_B, 0);
    psp_write16(kObj + REDRAW_DELAY_A, 5);
    frame();
    EXPECT_EQ(w(kObj + LIST_CURSOR), 11u);
    EXPECT_EQ(f16(LIST_TOP), 2);
    EXPECT_EQ(f16(REDRAW_DELAY_A), 4);
}

TEST_F(Screen9, APendingRedrawWaitsWhileSlotOneIsBusy) {
    psp_write8(kObj + LIST_PAGE, 1);
    psp_write32(kObj + REDRAW_FLAGS, 2);
    // 0xFFFF is -1, so no step is due, and delay A at 0 leaves the redraw as the one thing
    // waiting.
    psp_write16(kObj + REDRAW_DELAY_B, 0xFFFF);
    psp_write16(kObj + REDRAW_DELAY_A, 0);
    g_slot_busy = [](uint32_t s) { return s == 1 ? 1u : 0u; };
    frame();
    EXPECT_EQ(w(kObj + REDRAW_FLAGS), 2u);
    EXPECT_TRUE(shown_entries().empty());
    // Only the slot's answer changes between the two frames, so the redraw must have been kept in
    // the flags. Clearing them while the slot was busy would lose it.
    g_slot_busy = nullptr;
    frame();
    EXPECT_EQ(w(kObj + REDRAW_FLAGS), 0u);
    EXPECT_EQ(shown_entries().size(), 1u);
}

// The timer is tested before it is lowered: the frame that takes it from 1 to 0 starts nothing,
// and the next one finds 0, asks for record 105 and reloads 660.
TEST_F(Screen9, PreviewStartsWhenItsTimerRunsOut) {
    directory_of(12);
    psp_write32(kObj + ITEM_RECORD_ID, 105);
    psp_write32(kObj + PREVIEW_TIMER, 1);
    frame();
    EXPECT_TRUE(calls_to(data_tables::QUERY_RECORD).empty());
    EXPECT_EQ(w(kObj + PREVIEW_TIMER), 0u);
    frame();
    EXPECT_EQ(nth(data_tables::QUERY_RECORD, 0).args[2], 105u);
    EXPECT_EQ(w(kObj + PREVIEW_TIMER), 660u);
    // Also while the database is still loading, the wait starts over.
    setup();
    g_db_loading = 1;
    psp_write32(kObj + PREVIEW_TIMER, 0);
    frame();
    EXPECT_TRUE(calls_to(audio_sound::BGM_START).empty());
    EXPECT_EQ(w(kObj + PREVIEW_TIMER), 660u);
    // A negative timer does nothing.
    setup();
    // FINISH_PLAY_FILES is the database question that precedes a preview, so its absence shows
    // that the expired path was not entered at all.
    psp_write32(kObj + PREVIEW_TIMER, 0xFFFFFFFF);
    frame();
    EXPECT_TRUE(calls_to(data_tables::FINISH_PLAY_FILES).empty());
}

// While the stream is opening the timeout only counts, here from 20 to 15 in five frames, and
// playback stays 1. Once the stream is ready the next frame stops it and sets the timeout to -1,
// so the stop can't happen twice.
TEST_F(Screen9, StopTimeoutStopsOnceTheStreamIsOpenOrAtTheLatestWhenItRunsOut) {
    psp_write8(kObj + LIST_PAGE, 1);
    psp_write16(kObj + PLAYBACK, 1);
    psp_write16(kObj + STOP_TIMEOUT, 20);
    g_stream = STREAM_OPENING;
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(f16(STOP_TIMEOUT), 15);
    EXPECT_EQ(f16(PLAYBACK), 1);
    g_stream = STREAM_READY;
    g_log.clear();
    frame();
    EXPECT_EQ(f16(PLAYBACK), 0);
    EXPECT_EQ(f16(STOP_TIMEOUT), -1);
    EXPECT_EQ(restarted(), std::vector<uint32_t>{15});
    EXPECT_EQ(calls_to(play_params::STREAM_STOP).size(), 1u);
    // Only an open stream (2, 3 or 4) stops it before the time runs out.
    for (uint32_t stream : {0u, 1u, 2u, 3u, 4u, 5u}) {
        setup();
        psp_write8(kObj + LIST_PAGE, 1);
        psp_write16(kObj + PLAYBACK, 1);
        psp_write16(kObj + STOP_TIMEOUT, 20);
        g_stream = stream;
        frame();
        EXPECT_EQ(f16(PLAYBACK), stream >= 2 && stream <= 4 ? 0 : 1) << stream;
    }
    // Run out: the state at 0 stops whatever the stream reports.
    setup();
    psp_write8(kObj + LIST_PAGE, 1);
    psp_write16(kObj + PLAYBACK, 1);
    psp_write16(kObj + STOP_TIMEOUT, 1);
    // The stream stays in its opening state for both frames, so time alone causes the stop. The
    // first frame takes 1 to 0 and the second acts on the 0.
    g_stream = STREAM_OPENING;
    frame();
    EXPECT_EQ(f16(PLAYBACK), 1);
    EXPECT_EQ(f16(STOP_TIMEOUT), 0);
    frame();
    EXPECT_EQ(f16(PLAYBACK), 0);
    EXPECT_EQ(f16(STOP_TIMEOUT), -1);
}

// The first row meets all the conditions and each other row breaks exactly one: the stream, the
// playback value or the page.
TEST_F(Screen9, EndOfSongAdvancesOnlyWhilePlayingOnTheListPage) {
    struct Case {
        uint32_t page;
        int playback;
        uint32_t stream;
        bool next;
    };
    for (const Case& k : std::vector<Case>{{1, 1, STREAM_ENDED, true}, {1, 1, STREAM_PLAYING, false},
                                           {1, 2, STREAM_ENDED, false}, {0, 1, STREAM_ENDED, false}}) {
        setup();
        psp_write8(kObj + LIST_PAGE, k.page);
        set_list_of(3, 0, 0);
        psp_write16(kObj + PLAY_MODE, 2);
        // The song is started first, then playback is forced to the row's value and the log is
        // cleared. What is left in the log was started by the update, and 101 is the entry after
        // the first.
        rk::call(F_PLAY, {kObj});
        psp_write16(kObj + PLAYBACK, (uint32_t)k.playback);
        g_stream = k.stream;
        g_log.clear();
        frame();
        EXPECT_EQ(songs_started(), k.next ? std::vector<uint32_t>{101} : std::vector<uint32_t>{});
    }
}

// The pieces entered with their registers in the update's frame.
struct Screen9Piece : Screen9 {
    // The stack pointer before push(), which popped() expects back.
    uint32_t sp = 0;
    // Builds the stack frame that the update would have open when it reaches a piece, since the
    // piece's own return restores registers from it. Call it before each piece, because popped()
    // checks that the frame was given back.
    void push() {
        uint32_t* r = psp_cpu.gpr;
        sp = r[PSP_SP];
        r[PSP_SP] = sp - UF_SIZE;
        // The saved slots get 0x5100 to 0x5105, values unlike the live registers set below, so a
        // register that was never restored can't pass.
        for (uint32_t k = 0; k < 6; ++k) psp_write32(sp - UF_SIZE + UF_SAVE + 4 * k, 0x5100 + k);
        // A return address of 0 hands control back to the host.
        psp_write32(sp - UF_SIZE + UF_RA, 0);
        r[PSP_S0] = kObj;
        r[PSP_S1] = 1;
        r[PSP_S2] = 2;
    }
    // s0 held the object during the piece, so finding 0x5100 there proves it was reloaded from the
    // frame.
    void popped() {
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(psp_cpu.gpr[PSP_S0 + k], 0x5100u + (uint32_t)k);
    }
};

TEST_F(Screen9Piece, AfterInputStepUsesTheFlagsInA0) {
    // The flags in memory are 0 while a0 carries 2, so a piece that read them again would leave
    // delay B at 3.
    psp_write32(kObj + REDRAW_FLAGS, 0);
    psp_write16(kObj + REDRAW_DELAY_B, 3);
    psp_write32(kObj + PREVIEW_TIMER, 7);
    push();
    kit::call(F_AFTER_INPUT, {2});
    popped();
    EXPECT_EQ(f16(REDRAW_DELAY_B), 2); // the downward part ran on a0 alone
    // The piece runs on into the preview countdown after the step.
    EXPECT_EQ(w(kObj + PREVIEW_TIMER), 6u);
}

TEST_F(Screen9Piece, LeavingPieceTakesTheStateFromA1) {
    // A count already at 0 lets the exit happen on this one call.
    psp_write16(kObj + DELAY, 0);
    push();
    kit::call(F_LEAVING, {0, ST_LEAVE1, ST_LEAVE2});
    popped();
    EXPECT_EQ(nth(ui_screens::SCREEN_EXIT, 0).args[1], 1u);
    setup();
    psp_write8(kObj + LIST_PAGE, 1);
    psp_write16(kObj + PLAYBACK, 1);
    push();
    // With a state in a1 that is not a leaving one, the piece goes on to the song check, even
    // though DELAY and a2 could suggest leaving.
    kit::call(F_LEAVING, {0, ST_INTRO, ST_LEAVE2});
    popped();
    EXPECT_EQ(callees(), std::vector<uint32_t>{play_params::STREAM_STATE});
}

// Memory says page 0 and a0 says 1. The first entry trusts a0 and asks for the stream state; the
// second reads the page from the object itself, so the same a0 has no effect and nothing is
// called.
TEST_F(Screen9Piece, SongCheckTakesThePageFromA0) {
    psp_write8(kObj + LIST_PAGE, 0);
    psp_write16(kObj + PLAYBACK, 1);
    push();
    kit::call(F_SONG_CHECK_AT, {1});
    popped();
    EXPECT_EQ(callees(), std::vector<uint32_t>{play_params::STREAM_STATE});
    g_log.clear();
    push();
    kit::call(F_SONG_CHECK, {1});
    popped();
    EXPECT_TRUE(g_log.empty());
}

} // namespace
} // namespace s9
