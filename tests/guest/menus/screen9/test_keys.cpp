// Key handling by page and playback state: fields, sounds, animations and
// the save word the frame leaves.
#include "screen9_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/play/params/exports.h"
#include "guest/scenes/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace s9 {
namespace {

// Both pad words are written on each call, zeros included, so a key from an earlier frame can't
// leak into this one. F_UPDATE then runs exactly once, so the checks see the result of a single
// frame.
void frame(uint32_t repeat, uint32_t pressed) {
    psp_write32(sys::globals::PAD_REPEAT, repeat);
    psp_write32(sys::globals::PAD_PRESSED, pressed);
    rk::call(F_UPDATE, {kObj});
}
// Writes the page byte and the playback state straight into the object, without going through the
// Right key, so none of the page-change effects run. In the cases below playback 0 is stopped, 1
// is playing and 2 is paused.
void on_list(int playback = 0) {
    psp_write8(kObj + LIST_PAGE, 1);
    psp_write16(kObj + PLAYBACK, (uint32_t)playback);
}
// Takes arguments 1 to 5 of the first START_CUE call in the log and leaves out argument 0. The log
// has to be cleared before the frame, or a cue from the preparation would be picked up instead.
std::vector<uint32_t> slot_args() {
    const Call c = nth(ui_windows::START_CUE, 0);
    return {c.args[1], c.args[2], c.args[3], c.args[4], c.args[5]};
}
// Reads the halfword as signed, so a stored 0xFFFF compares as -1. The unsigned w() reads need
// 0xFFFFFFFF for the same meaning.
int16_t f16(uint32_t f) { return (int16_t)psp_read16(kObj + f); }
// The options panel's calls in order, each run of one callee counted once.
std::vector<uint32_t> options_order() {
    // A call is compared with the last one kept, not with the last one made, so calls outside the
    // five watched ones don't split a run. Label writes with a NAME_HASH call between them still
    // count as one entry.
    std::vector<uint32_t> out;
    for (uint32_t a : callees())
        if ((a == ui_layers::FOCUS || a == ui_layers::SET_CURRENT_SHOWN || a == ui_screens::ITEM_TEXT_BY_KEY ||
             a == ui_screens::ITEM_TEXT_BY_STRING || a == audio_sound::PLAY_SYSTEM_SOUND) &&
            (out.empty() || out.back() != a))
            out.push_back(a);
    return out;
}

// One row of the table: prepare changes the state after the common setup, repeat and pressed are
// the two pad words of the single frame, sounds is the exact ordered list of effects, and check
// looks at what the frame left behind.
struct KeyCase {
    const char* name;
    std::function<void()> prepare;
    uint32_t repeat, pressed;
    std::vector<uint32_t> sounds;
    std::function<void()> check;
    // Set to false where the frame ends before the countdown. It is only looked at when the item
    // page is showing after the frame, so it has no effect on a case that finishes on the list
    // page.
    bool after_input = true; // the preview timer of the item page counts down
};

// The cases share one body at the end of the test, which sets up afresh for each row. Rows
// therefore don't depend on each other and can be added or moved freely.
TEST_F(Screen9, KeysByPageAndPlaybackState) {
    const std::vector<KeyCase> cases = {
        {"item Down wraps to 0",
         [] { psp_write32(kObj + ITEM_INDEX, 11); },
         BTN_DOWN,
         0,
         {SFX_CURSOR},
         [] {
             // The directory holds 12 items, so index 11 is the last one and the step to 12
             // becomes 0.
             EXPECT_EQ(w(kObj + ITEM_INDEX), 0u);
             // STEP_COUNT is the length of whatever is being moved through: 12 directory items
             // here, 15 entries in the list case below.
             EXPECT_EQ(f16(STEP_COUNT), 12);
             EXPECT_EQ(f16(REPEAT_BLOCK), 20);
             EXPECT_EQ(f16(REDRAW_DELAY_A), 0); // 1, then counted down by the after-input step
             EXPECT_EQ(f16(REDRAW_DELAY_B), -1);
             // Down leaves 2 in the redraw flags and Up leaves 1. The third cue argument differs
             // in the same way, 0 for Down and 1 for Up.
             EXPECT_EQ(w(kObj + REDRAW_FLAGS), 2u);
             EXPECT_EQ(slot_args(), (std::vector<uint32_t>{1, 5, 0, 4, 0}));
         }},
        {"item Down while a step waits is deferred",
         [] {
             // With both flag bits set the key is heard but the index does not move: the frame
             // clears bit 0 and arms REDRAW_DELAY_B instead. Only bit 0 is checked afterwards.
             psp_write32(kObj + REDRAW_FLAGS, 3);
             psp_write32(kObj + ITEM_INDEX, 4);
         },
         BTN_DOWN,
         0,
         {SFX_CURSOR},
         [] {
             EXPECT_EQ(w(kObj + ITEM_INDEX), 4u);
             EXPECT_EQ(f16(REDRAW_DELAY_B), 0); // 1, then counted down by the after-input step
             EXPECT_EQ(w(kObj + REDRAW_FLAGS) & 1, 0u);
         }},
        {"item Up wraps to the last",
         [] { psp_write32(kObj + ITEM_INDEX, 0); },
         BTN_UP,
         0,
         {SFX_CURSOR},
         [] {
             EXPECT_EQ(w(kObj + ITEM_INDEX), 11u);
             EXPECT_EQ(w(kObj + REDRAW_FLAGS), 1u);
             EXPECT_EQ(slot_args(), (std::vector<uint32_t>{1, 5, 1, 4, 0}));
         }},
        {"item Up while a step waits redraws and moves",
         [] {
             // Flag 2 is what a Down leaves behind. Up does not wait for it as Down does in the
             // deferred case: it looks up nine items for the redraw and still moves from 4 to 3 in
             // the same frame.
             psp_write32(kObj + REDRAW_FLAGS, 2);
             psp_write32(kObj + ITEM_INDEX, 4);
         },
         BTN_UP,
         0,
         {SFX_CURSOR},
         [] {
             EXPECT_EQ(w(kObj + ITEM_INDEX), 3u);
             EXPECT_EQ(calls_to(scenes::ITEM_LIST_AT).size(), 9u);
         }},
        {"options Down stops at 2",
         [] {
             // The choice is clamped to 0..2 rather than wrapped, yet the sound plays and the
             // animation of the unchanged choice is restarted. In the three option moves the
             // restarted animation has the same number as the resulting choice.
             psp_write32(kObj + OPTIONS_OPEN, 1);
             psp_write16(kObj + OPTION_CHOICE, 2);
         },
         BTN_DOWN,
         0,
         {SFX_CURSOR},
         [] {
             EXPECT_EQ(f16(OPTION_CHOICE), 2);
             EXPECT_EQ(restarted(), std::vector<uint32_t>{2});
         }},
        {"options Up stops at 0",
         [] { psp_write32(kObj + OPTIONS_OPEN, 1); },
         BTN_UP,
         0,
         {SFX_CURSOR},
         [] {
             EXPECT_EQ(f16(OPTION_CHOICE), 0);
             EXPECT_EQ(restarted(), std::vector<uint32_t>{0});
         }},
        {"options Down moves",
         [] { psp_write32(kObj + OPTIONS_OPEN, 1); },
         BTN_DOWN,
         0,
         {SFX_CURSOR},
         [] {
             EXPECT_EQ(f16(OPTION_CHOICE), 1);
             EXPECT_EQ(restarted(), std::vector<uint32_t>{1});
         }},
        {"list Down at the last entry",
         [] {
             // Five entries with the cursor on index 4, the last. Unlike the item page the list
             // does not wrap, and unlike the options it stays silent at its end.
             on_list();
             set_list_of(5, 4, 0);
         },
         BTN_DOWN,
         0,
         {},
         [] { EXPECT_EQ(w(kObj + LIST_CURSOR), 4u); }},
        {"list Down moves the window",
         [] {
             on_list();
             // Arguments are length, cursor and first visible row. With the top at 0 and the
             // cursor at 9 the cursor is on the last of ten visible rows, so moving to 10 has to
             // push the top to 1.
             set_list_of(15, 9, 0);
         },
         BTN_DOWN,
         0,
         {SFX_CURSOR},
         [] {
             EXPECT_EQ(w(kObj + LIST_CURSOR), 10u);
             EXPECT_EQ(f16(LIST_TOP), 1);
             EXPECT_EQ(f16(STEP_COUNT), 15);
             EXPECT_EQ(w(kObj + REDRAW_FLAGS), 2u);
         }},
        {"list Down while playing",
         [] {
             // The cursor has room to move here, so only the playback state can be what stops it.
             on_list(1);
             set_list_of(15, 3, 0);
         },
         BTN_DOWN,
         0,
         {},
         [] { EXPECT_EQ(w(kObj + LIST_CURSOR), 3u); }},
        {"list Up makes the cursor the first row",
         [] {
             on_list();
             // Cursor and top are both 5, so the step to 4 leaves the window at its upper edge and
             // the top has to follow to 4.
             set_list_of(15, 5, 5);
         },
         BTN_UP,
         0,
         {SFX_CURSOR},
         [] {
             EXPECT_EQ(w(kObj + LIST_CURSOR), 4u);
             EXPECT_EQ(f16(LIST_TOP), 4);
             EXPECT_EQ(w(kObj + REDRAW_FLAGS), 1u);
         }},
        {"list Up at 0",
         [] {
             // At the first entry the key is ignored without a sound, where the item page would
             // wrap to its last item.
             on_list();
             set_list_of(5, 0, 0);
         },
         BTN_UP,
         0,
         {},
         [] { EXPECT_EQ(w(kObj + LIST_CURSOR), 0u); }},
        {"Right opens the list page",
         [] {},
         BTN_RIGHT,
         0,
         {SFX_PAGE},
         [] {
             // SCRIPT_VAR_189 follows what is on screen: 1 for the list page, 0 for the item page
             // and 3 while the options are open. Code that changes the page or the panel has to
             // keep it in step.
             EXPECT_EQ(b(kObj + LIST_PAGE), 1u);
             EXPECT_EQ(w(data_progress::globals::SCRIPT_VAR_189), 1u);
             EXPECT_EQ(slot_args(), (std::vector<uint32_t>{0, 7, 0, 8, 0}));
         },
         false},
        {"Right with the options open",
         [] { psp_write32(kObj + OPTIONS_OPEN, 1); },
         BTN_RIGHT,
         0,
         {},
         [] { EXPECT_EQ(b(kObj + LIST_PAGE), 0u); }},
        {"Left back to the item page",
         [] { on_list(); },
         BTN_LEFT,
         0,
         {SFX_PAGE},
         [] {
             // The second cue argument is 7 in both directions. The third tells them apart, 0
             // going to the list and 1 coming back.
             EXPECT_EQ(b(kObj + LIST_PAGE), 0u);
             EXPECT_EQ(w(data_progress::globals::SCRIPT_VAR_189), 0u);
             EXPECT_EQ(slot_args(), (std::vector<uint32_t>{0, 7, 1, 4, 0}));
         }},
        {"Left while playing", [] { on_list(2); }, BTN_LEFT, 0, {}, [] { EXPECT_EQ(b(kObj + LIST_PAGE), 1u); }},
        {"Left on the item page", [] {}, BTN_LEFT, 0, {}, [] { EXPECT_TRUE(calls_to(ui_windows::START_CUE).empty()); }},
        {"CIRCLE appends the header song",
         [] { psp_write32(kObj + ITEM_RECORD_ID, 0x10077); },
         0,
         BTN_CIRCLE,
         {SFX_CONFIRM},
         [] {
             // List slots are 16 bits wide, so only the low half of the record id is kept: 0x10077
             // is stored as 0x77.
             EXPECT_EQ(list_state(), (ListState{{0x77}, 1, 0, 0}));
             EXPECT_EQ(calls_to(ui_screens::ITEM_TEXT_BY_STRING).size(), 20u); // the list rows drawn
         }},
        {"list CIRCLE removes at the cursor",
         [] {
             on_list();
             // The cursor is on index 1, so entry 2 goes and the later entry moves down. The
             // cursor keeps its index and now points at 3.
             set_list({1, 2, 3}, 1, 0);
         },
         0,
         BTN_CIRCLE,
         {SFX_CANCEL},
         [] {
             EXPECT_EQ(list_state(), (ListState{{1, 3}, 2, 1, 0}));
         }},
        {"list CIRCLE while playing",
         [] {
             on_list(1);
             // The same list as in the removal case, so the unchanged length of 3 comes from the
             // playback state alone.
             set_list({1, 2, 3}, 1, 0);
         },
         0,
         BTN_CIRCLE,
         {},
         [] { EXPECT_EQ(sh(kObj + LIST_COUNT), 3); }},
        {"options CIRCLE 0 undoes",
         [] {
             psp_write32(kObj + OPTIONS_OPEN, 1);
             set_list({1}, 0, 0);
             // The second entry is added through F_APPEND rather than set_list, so that there is
             // an earlier state to undo to: the list {1} with length 1, cursor 0 and top 0.
             rk::call(F_APPEND, {kObj, 2});
             g_log.clear();
         },
         0,
         BTN_CIRCLE,
         {SFX_CONFIRM},
         [] {
             EXPECT_EQ(list_state(), (ListState{{1}, 1, 0, 0}));
         }},
        {"options CIRCLE 1 fills",
         [] {
             psp_write32(kObj + OPTIONS_OPEN, 1);
             psp_write16(kObj + OPTION_CHOICE, 1);
             // The fill starts at the selected item and goes once round the directory. With ids
             // 100 to 111 and index 10 it takes 110 and 111, then 100 to 109. The cursor ends on
             // entry 11 and the top on 2, which keeps the cursor on the last of ten rows.
             psp_write32(kObj + ITEM_INDEX, 10);
         },
         0,
         BTN_CIRCLE,
         {SFX_CONFIRM},
         [] {
             EXPECT_EQ(list_state(),
                       (ListState{{110, 111, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109}, 12, 11, 2}));
         }},
        {"options CIRCLE 2 clears and shows the empty entry",
         [] {
             psp_write32(kObj + OPTIONS_OPEN, 1);
             psp_write16(kObj + OPTION_CHOICE, 2);
             set_list({4, 5}, 1, 0);
         },
         0,
         BTN_CIRCLE,
         {SFX_CONFIRM},
         [] {
             EXPECT_EQ(list_state(), (ListState{{}, 0, 0, 0}));
             // Clearing also resets cursor and top, and the display is given the single entry 5000
             // in place of a song.
             EXPECT_EQ(shown_entries(), std::vector<uint32_t>{5000u});
         }},
        {"options CIRCLE 3 does nothing but draw",
         [] {
             psp_write32(kObj + OPTIONS_OPEN, 1);
             // A choice outside 0..2 matches none of the three actions. The confirm sound still
             // plays, but the list is kept and no entry is shown.
             psp_write16(kObj + OPTION_CHOICE, 3);
             set_list({4, 5}, 1, 0);
         },
         0,
         BTN_CIRCLE,
         {SFX_CONFIRM},
         [] {
             EXPECT_EQ(sh(kObj + LIST_COUNT), 2);
             EXPECT_TRUE(shown_entries().empty());
         }},
        {"list CROSS leaves",
         [] { on_list(); },
         0,
         BTN_CROSS,
         {SFX_CANCEL},
         [] {
             // Leaving from the list page focuses its own object and restarts animation 9. The
             // item page uses a different object and animation 6, but both set STEP to 4.
             EXPECT_EQ(nth(ui_layers::FOCUS, 0).args[1], w(kObj + LIST_LEAVE_OBJ));
             EXPECT_EQ(nth(ui_layers::SET_CURRENT_PRIORITY, 0).args[1], 20u);
             EXPECT_EQ(restarted(), std::vector<uint32_t>{9});
             EXPECT_EQ(f16(DELAY), 2);
             EXPECT_EQ(w(kObj + STEP), 4u);
         }},
        {"list CROSS while playing",
         [] { on_list(1); },
         0,
         BTN_CROSS,
         {},
         [] { EXPECT_EQ(w(kObj + STEP), 2u); }},
        {"item CROSS leaves",
         [] {},
         0,
         BTN_CROSS,
         {SFX_CANCEL},
         [] {
             EXPECT_EQ(nth(ui_layers::FOCUS, 0).args[1], w(kObj + ITEM_LEAVE_OBJ));
             EXPECT_EQ(restarted(), std::vector<uint32_t>{6});
             EXPECT_EQ(w(kObj + STEP), 4u);
             const Call d = nth(ui_layers::RESTART_CURRENT, 0);
             // The three arguments are joined with OR, so one comparison proves that each of them
             // is 0.
             EXPECT_EQ(d.args[1] | d.args[2] | d.args[3], 0u);
         }},
        {"options CROSS closes and ends the frame",
         [] {
             // With the panel open CROSS only closes it and does not leave the screen.
             // SCRIPT_VAR_189 starts at 3, the value for open options, and has to return to 0.
             psp_write32(kObj + OPTIONS_OPEN, 1);
             psp_write32(data_progress::globals::SCRIPT_VAR_189, 3);
         },
         0,
         BTN_CROSS,
         {SFX_CANCEL},
         [] {
             EXPECT_EQ(w(kObj + OPTIONS_OPEN), 0u);
             EXPECT_EQ(w(data_progress::globals::SCRIPT_VAR_189), 0u);
             // All six labels get the same string address, one text call for each label that
             // opening the panel writes.
             EXPECT_EQ(arg_of(ui_screens::ITEM_TEXT_BY_STRING, 3), std::vector<uint32_t>(6, 0xEB524u));
             EXPECT_EQ(nth(ui_layers::FOCUS, 0).args[1], w(kObj + OPTIONS_OBJ));
             EXPECT_EQ(nth(ui_layers::SET_CURRENT_SHOWN, 0).args[1], 0u);
         },
         false},
        {"SQUARE with the options open leaves",
         [] { psp_write32(kObj + OPTIONS_OPEN, 1); },
         0,
         BTN_SQUARE,
         {SFX_CANCEL},
         [] {
             // SQUARE is not caught by the open panel as CROSS is: it leaves the screen at once,
             // with the same animation 6 as CROSS on the item page.
             EXPECT_EQ(w(kObj + STEP), 4u);
             EXPECT_EQ(restarted(), std::vector<uint32_t>{6});
         }},
        {"list SQUARE stops an open stream",
         [] {
             on_list(1);
             // A playing stream can be stopped directly, so playback returns to 0 within the frame
             // and STREAM_STOP is called once. No cancel sound is expected on this path.
             g_stream = STREAM_PLAYING;
         },
         0,
         BTN_SQUARE,
         {},
         [] {
             EXPECT_EQ(f16(PLAYBACK), 0);
             EXPECT_EQ(slot_args(), (std::vector<uint32_t>{0, 14, 0, 13, 0}));
             EXPECT_EQ(restarted(), std::vector<uint32_t>{15});
             EXPECT_EQ(calls_to(play_params::STREAM_STOP).size(), 1u);
         }},
        {"list SQUARE on a stream being opened arms the time-out",
         [] {
             on_list(1);
             g_stream = STREAM_OPENING;
         },
         0,
         BTN_SQUARE,
         {},
         [] {
             // A stream that is still being opened is not stopped yet: playback stays 1 and the
             // time-out is left running.
             EXPECT_EQ(f16(STOP_TIMEOUT), 19);
             EXPECT_EQ(f16(PLAYBACK), 1);
         }},
        {"list SQUARE keeps a running time-out",
         [] {
             on_list(1);
             g_stream = STREAM_OPENING;
             // A second SQUARE must not start the wait again. The running value 5 just counts down
             // to 4, where a newly armed time-out would read 19.
             psp_write16(kObj + STOP_TIMEOUT, 5);
         },
         0,
         BTN_SQUARE,
         {},
         [] { EXPECT_EQ(f16(STOP_TIMEOUT), 4); }},
        {"list SQUARE without a stream",
         [] {
             on_list(1);
             // With no stream there is nothing to stop, so playback ends at once with the cancel
             // sound and without a STREAM_STOP call.
             g_stream = 0;
         },
         0,
         BTN_SQUARE,
         {SFX_CANCEL},
         [] {
             EXPECT_EQ(f16(PLAYBACK), 0);
             EXPECT_EQ(restarted(), std::vector<uint32_t>{15});
             EXPECT_TRUE(calls_to(play_params::STREAM_STOP).empty());
             // START_CUE has to be the last call but one of the frame. The index relies on at
             // least two logged calls, since the subtraction is unsigned.
             EXPECT_EQ(callees()[callees().size() - 2], (uint32_t)ui_windows::START_CUE);
         }},
        {"list SQUARE after the end",
         [] {
             on_list(1);
             // An ended stream is handled like a missing one: the cancel sound plays and no
             // time-out is needed.
             g_stream = STREAM_ENDED;
         },
         0,
         BTN_SQUARE,
         {SFX_CANCEL},
         [] { EXPECT_EQ(f16(PLAYBACK), 0); }},
        {"list TRIANGLE starts playback",
         [] {
             on_list();
             // Playback begins at the cursor, not at the top of the list: with the cursor on index
             // 1 of {5, 6} song 6 is started.
             set_list({5, 6}, 1, 0);
         },
         0,
         BTN_TRIANGLE,
         {},
         [] {
             EXPECT_EQ(f16(PLAYBACK), 1);
             EXPECT_EQ(songs_started(), std::vector<uint32_t>{6});
             EXPECT_EQ(restarted(), std::vector<uint32_t>{16});
         }},
        {"list TRIANGLE on an empty list",
         [] { on_list(); },
         0,
         BTN_TRIANGLE,
         {},
         [] {
             EXPECT_EQ(f16(PLAYBACK), 0);
             EXPECT_TRUE(songs_started().empty());
         }},
        {"list TRIANGLE with an empty first entry",
         [] {
             on_list();
             set_list({5, 6}, 1, 0);
             // Only the first slot is emptied, with 0xFFFF, while the cursor stays on the valid
             // song 6. That nothing starts shows that the first slot decides, whatever the cursor
             // points at.
             psp_write16(kObj + LIST_IDS, 0xFFFF);
         },
         0,
         BTN_TRIANGLE,
         {},
         [] {
             EXPECT_EQ(f16(PLAYBACK), 0);
             EXPECT_TRUE(songs_started().empty());
         }},
        {"list TRIANGLE pauses a playing stream",
         [] {
             on_list(1);
             set_list({5}, 0, 0);
             g_stream = STREAM_PLAYING;
         },
         0,
         BTN_TRIANGLE,
         {},
         [] {
             // Pausing moves playback from 1 to 2 and goes through MENU_STREAM_CUE, so the stream
             // is not stopped.
             EXPECT_EQ(f16(PLAYBACK), 2);
             EXPECT_EQ(restarted(), std::vector<uint32_t>{17});
             EXPECT_EQ(calls_to(play_params::MENU_STREAM_CUE).size(), 1u);
         }},
        {"list TRIANGLE does not pause a stream that is not playing",
         [] {
             on_list(1);
             set_list({5}, 0, 0);
             // Playback is 1 but the stream has not begun to play, so the key is dropped and the
             // state stays 1 instead of becoming 2.
             g_stream = STREAM_READY;
         },
         0,
         BTN_TRIANGLE,
         {},
         [] {
             EXPECT_EQ(f16(PLAYBACK), 1);
             EXPECT_TRUE(calls_to(play_params::MENU_STREAM_CUE).empty());
         }},
        {"list TRIANGLE resumes",
         [] {
             on_list(2);
             set_list({5}, 0, 0);
         },
         0,
         BTN_TRIANGLE,
         {},
         [] {
             EXPECT_EQ(f16(PLAYBACK), 1);
             // Resuming restarts animation 16, the same one as starting from a stop, but continues
             // the stream with STREAM_START_NOW.
             EXPECT_EQ(restarted(), std::vector<uint32_t>{16});
             EXPECT_EQ(calls_to(play_params::STREAM_START_NOW).size(), 1u);
         }},
        {"item Up with no items leaves the index at -1",
         [] {
             // Replaces the 12-item directory of the common setup with an empty one. Wrapping to
             // the last item then gives 0 - 1, which is read back as 0xFFFFFFFF.
             directory_of(0);
             psp_write32(kObj + ITEM_INDEX, 0);
         },
         BTN_UP,
         0,
         {SFX_CURSOR},
         [] { EXPECT_EQ(w(kObj + ITEM_INDEX), 0xFFFFFFFFu); }},
        {"item TRIANGLE opens the options",
         [] {},
         0,
         BTN_TRIANGLE,
         {SFX_OPTIONS},
         [] {
             EXPECT_EQ(w(kObj + OPTIONS_OPEN), 1u);
             EXPECT_EQ(w(data_progress::globals::SCRIPT_VAR_189), 3u);
             EXPECT_EQ(nth(ui_layers::SET_CURRENT_SHOWN, 0).args[1], 1u);
             // One name is hashed for each of the six labels.
             EXPECT_EQ(calls_to(sys::NAME_HASH).size(), 6u);
             // The panel is shown, then its labels written, then the sound.
             EXPECT_EQ(options_order(), (std::vector<uint32_t>{ui_layers::FOCUS, ui_layers::SET_CURRENT_SHOWN,
                                                               ui_screens::ITEM_TEXT_BY_KEY,
                                                               audio_sound::PLAY_SYSTEM_SOUND}));
         }},
        {"item TRIANGLE closes the options and ends the frame",
         [] { psp_write32(kObj + OPTIONS_OPEN, 1); },
         0,
         BTN_TRIANGLE,
         {SFX_PAGE},
         [] {
             // Closing with TRIANGLE leaves the same fields as closing with CROSS, but plays the
             // page sound instead of the cancel sound.
             EXPECT_EQ(w(kObj + OPTIONS_OPEN), 0u);
             EXPECT_EQ(w(data_progress::globals::SCRIPT_VAR_189), 0u);
             EXPECT_EQ(nth(ui_layers::SET_CURRENT_SHOWN, 0).args[1], 0u);
             // The labels are blanked before the panel is focused and hidden.
             EXPECT_EQ(options_order(), (std::vector<uint32_t>{ui_screens::ITEM_TEXT_BY_STRING, ui_layers::FOCUS,
                                                               ui_layers::SET_CURRENT_SHOWN,
                                                               audio_sound::PLAY_SYSTEM_SOUND}));
         },
         false},
        {"R wraps to mode 0",
         [] {
             on_list();
             psp_write16(kObj + PLAY_MODE, 2);
         },
         BTN_R,
         0,
         {SFX_PAGE},
         [] {
             // The animation is 10 plus the new mode, so the modes 0, 1 and 2 restart 10, 11 and
             // 12. The R and L cases together cover both wraps.
             EXPECT_EQ(f16(PLAY_MODE), 0);
             EXPECT_EQ(restarted(), std::vector<uint32_t>{10});
         }},
        {"R to mode 2",
         [] {
             on_list();
             psp_write16(kObj + PLAY_MODE, 1);
         },
         BTN_R,
         0,
         {SFX_PAGE},
         [] {
             EXPECT_EQ(f16(PLAY_MODE), 2);
             EXPECT_EQ(restarted(), std::vector<uint32_t>{12});
         }},
        {"L wraps to mode 2",
         [] { on_list(); },
         BTN_L,
         0,
         {SFX_PAGE},
         [] {
             EXPECT_EQ(f16(PLAY_MODE), 2);
             EXPECT_EQ(restarted(), std::vector<uint32_t>{12});
         }},
        {"L to mode 1",
         [] {
             on_list();
             psp_write16(kObj + PLAY_MODE, 2);
         },
         BTN_L,
         0,
         {SFX_PAGE},
         [] {
             EXPECT_EQ(f16(PLAY_MODE), 1);
             EXPECT_EQ(restarted(), std::vector<uint32_t>{11});
         }},
        {"R while playing", [] { on_list(1); }, BTN_R, 0, {}, [] { EXPECT_EQ(f16(PLAY_MODE), 0); }},
        {"L on the item page", [] {}, BTN_L, 0, {}, [] { EXPECT_EQ(f16(PLAY_MODE), 0); }},
        // One key a frame, in order.
        {"Down before Up",
         [] { psp_write32(kObj + ITEM_INDEX, 3); },
         BTN_DOWN | BTN_UP,
         0,
         {SFX_CURSOR},
         [] { EXPECT_EQ(w(kObj + ITEM_INDEX), 4u); }},
        {"Up before Right",
         [] { psp_write32(kObj + ITEM_INDEX, 3); },
         BTN_UP | BTN_RIGHT,
         0,
         {SFX_CURSOR},
         [] { EXPECT_EQ(b(kObj + LIST_PAGE), 0u); }},
        {"Left before CIRCLE",
         [] {
             on_list();
             // Left comes from the repeat word and CIRCLE from the pressed word, so the order
             // holds across both words. Had CIRCLE acted too, the length would be 0 after a
             // removal or 2 after an append.
             set_list({1}, 0, 0);
         },
         BTN_LEFT,
         BTN_CIRCLE,
         {SFX_PAGE},
         [] { EXPECT_EQ(sh(kObj + LIST_COUNT), 1); }},
        {"CIRCLE before CROSS",
         [] {},
         0,
         BTN_CIRCLE | BTN_CROSS,
         {SFX_CONFIRM},
         [] { EXPECT_EQ(w(kObj + STEP), 2u); }},
        {"CROSS before SQUARE",
         [] {
             on_list();
             // Both keys play the cancel sound here or none, so the animation is what settles it:
             // 9 belongs to leaving the list, 15 to stopping playback.
             g_stream = STREAM_PLAYING;
         },
         0,
         BTN_CROSS | BTN_SQUARE,
         {SFX_CANCEL},
         [] { EXPECT_EQ(restarted(), std::vector<uint32_t>{9}); }},
        {"SQUARE before TRIANGLE",
         [] {
             on_list();
             set_list({5}, 0, 0);
         },
         0,
         BTN_SQUARE | BTN_TRIANGLE,
         {SFX_CANCEL},
         [] { EXPECT_TRUE(songs_started().empty()); }},
        {"TRIANGLE before R",
         [] {
             on_list();
             set_list({5}, 0, 0);
         },
         BTN_R,
         BTN_TRIANGLE,
         {},
         [] {
             // R sits in the repeat word and would have moved the mode to 1. It stays 0 because
             // TRIANGLE used up the frame.
             EXPECT_EQ(f16(PLAY_MODE), 0);
             EXPECT_EQ(f16(PLAYBACK), 1);
         }},
        {"R before L", [] { on_list(); }, BTN_R | BTN_L, 0, {SFX_PAGE}, [] { EXPECT_EQ(f16(PLAY_MODE), 1); }},
        {"buttons act from the pressed word only",
         [] {},
         BTN_CIRCLE | BTN_TRIANGLE,
         0,
         {},
         [] {
             // CIRCLE would have appended an entry and TRIANGLE opened the options, so both fields
             // are checked.
             EXPECT_EQ(sh(kObj + LIST_COUNT), 0);
             EXPECT_EQ(w(kObj + OPTIONS_OPEN), 0u);
         }},
        {"directions act from the repeat word only",
         [] { psp_write32(kObj + ITEM_INDEX, 3); },
         0,
         BTN_DOWN | BTN_RIGHT,
         {},
         [] {
             EXPECT_EQ(w(kObj + ITEM_INDEX), 3u);
             EXPECT_EQ(b(kObj + LIST_PAGE), 0u);
         }},
    };
    // The order in the body matters: common state first, then the case's own changes, then empty
    // logs, then the frame.
    for (const KeyCase& k : cases) {
        SCOPED_TRACE(k.name);
        setup();
        // Twelve items with the ids 100 to 111, which the wrap and fill cases count on.
        directory_of(12, 100);
        // A value the screen does not write in these cases, so an expected 0, 1 or 3 proves that
        // the frame really stored it.
        psp_write32(data_progress::globals::SCRIPT_VAR_189, 0x99);
        psp_write32(kObj + PREVIEW_TIMER, 50);
        k.prepare();
        // Cleared after prepare, because a preparation may itself call into the screen, as the
        // undo case does with F_APPEND.
        g_log.clear();
        g_entries.clear();
        frame(k.repeat, k.pressed);
        // The whole list is compared, so a refused key with an empty list must also be silent.
        EXPECT_EQ(effects(), k.sounds);
        for (const Call& c : calls_to(audio_sound::PLAY_SYSTEM_SOUND))
            EXPECT_EQ(c.args[0], (uint32_t)audio_sound::globals::BGM);
        k.check();
        if (b(kObj + LIST_PAGE) == 0) {
            // The timer starts at 50. It reads 49 when the frame reached the step after the input,
            // and still 50 when closing the options ended the frame early.
            EXPECT_EQ(w(kObj + PREVIEW_TIMER), k.after_input ? 49u : 50u);
        }
    }
}

} // namespace
} // namespace s9
