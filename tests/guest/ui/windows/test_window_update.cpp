// The update's phases and display states beyond the scenario: phases that
// run nothing or only the layer rule, a message without its text object,
// the choice outcomes (confirm, cancel, the close command), the element ids
// of style 1, and the registers the update gives back.
#include "window_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/ui/layers/exports.h"

using namespace win;

namespace {

// Covers the update's less common paths on a window that is already built. Most tests open a
// style, run frames and compare the display state, the choice state and the logged calls;
// to_choosing brings a window to the point where a choice can be made. That helper writes the
// message entry, answer, selectors and choice flag directly into guest memory instead of calling
// the text and question routines, so the tests depend on the update alone.
class WindowUpdate : public ::testing::Test {
protected:
    Texts texts{};
    void SetUp() override {
        setup();
        make_window();
        texts = plant_texts();
        build_window();
    }
    // An open window in `style` with the message shown and buttons laid out.
    void to_choosing(uint32_t style, uint32_t preset) {
        open_window(style);
        // Without a message object the display would stay at 1 and the choice would never be
        // reached.
        psp_write32(W + ui_layers::message_window::LINE_ENTRY1, texts.message);
        psp_write32(W + ui_layers::message_window::ANSWER, preset);
        // The selectors must agree with the preset answer: preset 1 marks button 0, any other
        // value button 1.
        psp_write32(button_at(style, 0) + ui_layers::choice_part::SELECTOR, preset == 1 ? 1 : 0);
        psp_write32(button_at(style, 1) + ui_layers::choice_part::SELECTOR, preset == 1 ? 0 : 1);
        psp_write32(W + ui_layers::message_window::FLAGS,
                    w32(W + ui_layers::message_window::FLAGS) | ui_layers::message_window::FLAG_CHOICE);
        // Two frames bring the display to 3, CIRCLE starts the buttons, and the fourth frame finds
        // them settled and moves the choice state to 2.
        frame();
        frame();
        frame(PAD_CIRCLE);
        frame();
        ASSERT_EQ(choice_state(), 2u);
    }
};

TEST_F(WindowUpdate, PhasesThatRunNothingOrOnlyTheLayerRule) {
    struct Row {
        uint32_t phase;
        size_t updates;
    };
    for (Row row : {Row{0, 0}, Row{4, 1}, Row{0xFFFFFFFF, 1}}) {
        // Replaces the fixture's window with one in the wanted phase. The log size equals the
        // update count, so phases 4 and 0xFFFFFFFF make the layer update and no other call.
        make_window(row.phase);
        frame();
        EXPECT_EQ(count(ui_layers::UPDATE), row.updates) << row.phase;
        EXPECT_EQ(g_log.size(), row.updates) << row.phase;
        EXPECT_EQ(w32(W + ui_layers::message_window::FLAGS),
                  row.updates ? 0x200u : 0u);
        EXPECT_EQ(w32(W + ui_layers::message_window::LOAD_STEP), row.phase);
    }
}

// The missing text is checked before the frame element, so the settle query is never made and
// CIRCLE changes nothing. The layers are still updated.
TEST_F(WindowUpdate, WithoutAMessageTextTheDisplayStateWaits) {
    open_window(1);
    for (int i = 0; i < 3; ++i) frame(PAD_CIRCLE);
    EXPECT_EQ(display(), 1u);
    EXPECT_EQ(count(ui_layers::ELEMENT_SETTLED), 0u);
    EXPECT_EQ(count(ui_layers::UPDATE), 1u);
}

TEST_F(WindowUpdate, OpeningAnotherStyleHidesTheOldFrame) {
    psp_write32(W + ui_layers::message_window::LINE_ENTRY1, texts.message);
    open_window(0);
    frame();
    frame();
    open_window(2);
    // Opened over a shown window, style 2 is already on its second element, 2 * 0x0D + 1 = 0x1B.
    EXPECT_EQ(h16(W + ui_layers::message_window::FRAME_ELEMENT), 0x1Bu);
    frame();
    frame();
    EXPECT_EQ(display(), 3u);
    const auto focus = calls_to(ui_layers::FOCUS);
    const auto sw = calls_to(ui_layers::SET_CURRENT_SHOWN);
    ASSERT_GE(sw.size(), 1u);
    // The frame that reaches display 3 focuses the old frame and hides it before it focuses the
    // new one. PREVIOUS still names the old frame afterwards.
    EXPECT_EQ(sw[0].args[1], 0u);
    EXPECT_EQ(focus[1].args[1], w32(style_at(0) + ui_layers::frame_style::FRAME));
    EXPECT_EQ(focus[2].args[1], w32(style_at(2) + ui_layers::frame_style::FRAME));
    EXPECT_EQ(w32(W + ui_layers::message_window::PREVIOUS), w32(style_at(0) + ui_layers::frame_style::FRAME));
}

TEST_F(WindowUpdate, ChoiceOutcomes) {
    struct Row {
        uint32_t preset, pressed, choice, cue;
    };
    // Cancelling gives 3 whatever was preselected. CIRCLE and CROSS both take precedence over a
    // direction pressed with them: CIRCLE with LEFT on choice 2 confirms 2, not 1.
    for (Row row : {Row{1, PAD_CIRCLE, 1, MW_CUE_CONFIRM}, Row{2, PAD_CIRCLE, 2, MW_CUE_CONFIRM},
                    Row{1, PAD_CROSS, 3, MW_CUE_CANCEL}, Row{2, PAD_CROSS | PAD_LEFT, 3, MW_CUE_CANCEL},
                    Row{2, PAD_CIRCLE | PAD_LEFT, 2, MW_CUE_CONFIRM}}) {
        SetUp();
        to_choosing(0, row.preset);
        psp_write32(data_progress::globals::SCRIPT_VAR_184, 0);
        frame(row.pressed);
        ASSERT_EQ(count(audio_sound::PLAY_SYSTEM_SOUND), 1u);
        EXPECT_EQ(calls_to(audio_sound::PLAY_SYSTEM_SOUND)[0].args[1], row.cue);
        EXPECT_EQ(choice_state(), 3u);
        EXPECT_EQ(w32(W + ui_layers::message_window::ANSWER), row.choice);
        // The answer is fixed at the press, but the script sees it only a frame later, once the
        // buttons have settled.
        EXPECT_EQ(w32(data_progress::globals::SCRIPT_VAR_184), 0u);
        frame();
        EXPECT_EQ(w32(data_progress::globals::SCRIPT_VAR_184), row.choice);
        EXPECT_EQ(display(), 5u);
    }
}

// The close command skips the confirm state and its wait: the cancel value 3 is delivered and the
// choice state cleared in a single frame.
TEST_F(WindowUpdate, CloseCommandDuringAChoiceCancelsSilently) {
    to_choosing(0, 2);
    close_window();
    frame();
    EXPECT_EQ(count(audio_sound::PLAY_SYSTEM_SOUND), 0u);
    EXPECT_EQ(w32(data_progress::globals::SCRIPT_VAR_184), 3u);
    EXPECT_EQ(display(), 5u);
    EXPECT_EQ(choice_state(), 0u);
    // Both buttons hidden, their focus before each switch.
    const auto sw = calls_to(ui_layers::SET_CURRENT_SHOWN);
    EXPECT_EQ(sw[0].args[1], 0u);
    EXPECT_EQ(sw[1].args[1], 0u);
}

TEST_F(WindowUpdate, StyleOneElementIds) {
    to_choosing(1, 2);
    // Style 1's buttons start at 0x0D + 3 = 0x10 and 0x15. With choice 2 preset, the first shows
    // +1 and the second +2.
    EXPECT_EQ(h16(button_at(1, 0) + ui_layers::choice_part::SHOWN), 0x11u);
    EXPECT_EQ(h16(button_at(1, 1) + ui_layers::choice_part::SHOWN), 0x17u);
    frame(PAD_CIRCLE);
    EXPECT_EQ(h16(button_at(1, 0) + ui_layers::choice_part::SHOWN), 0x13u);
    EXPECT_EQ(h16(button_at(1, 1) + ui_layers::choice_part::SHOWN), 0x19u);
    // Holding the first button leaves a single settle query in the log, as the second is not asked
    // about until the first has settled.
    g_settled[0x13] = 0;
    frame();
    EXPECT_EQ(choice_state(), 3u); // the first button is asked first
    EXPECT_EQ(calls_to(ui_layers::ELEMENT_SETTLED).size(), 1u);
    g_settled[0x13] = 1;
    frame();
    EXPECT_EQ(h16(W + ui_layers::message_window::FRAME_ELEMENT), 0x0Du);
}

TEST_F(WindowUpdate, ChoiceStepsOutsideTheirStatesDoNothing) {
    to_choosing(2, 1);
    // The choice runs through states 0 to 3, so 4 matches no step and both presses are ignored.
    psp_write32(W + ui_layers::message_window::SUBSTATE, 4);
    frame(PAD_CIRCLE | PAD_RIGHT);
    EXPECT_EQ(count(audio_sound::PLAY_SYSTEM_SOUND), 0u);
    EXPECT_EQ(count(ui_layers::RESTART_ELEMENT), 0u);
    // A style outside 0..2 writes no button.
    psp_write32(W + ui_layers::message_window::SUBSTATE, 2);
    // With the choice state valid again, the style is the only value out of range. The byte
    // snapshot shows that the move writes nothing in the compared range, and the guard counts it
    // once.
    psp_write32(W + ui_layers::message_window::STYLE, 3);
    const auto before = kit::bytes(W + 0x3000, 0x3A4);
    frame(PAD_RIGHT);
    EXPECT_EQ(kit::bytes(W + 0x3000, 0x3A4), before);
    EXPECT_EQ(ui_windows_guard_count(MW_GUARD_STYLE), 1u);
}

} // namespace
