// One message window frame by frame: loading, the build with its frame
// styles, buttons, texts and portraits, an opened message paged on CIRCLE
// and CROSS, its close, then a two-choice question to its result word and
// the window closing itself.
#include "window_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"

using namespace win;

namespace {

// Plays one window through its whole life in a single test, using frame() to run updates and
// comparing guest memory and logged calls after each step. The load step goes up to 3, then the
// display state runs from 1 (opening) through 3 (text shown) and 4 (read to the end) to 5
// (closing) and back to 0; a question adds its own choice state while the display is at 3. Every
// section starts from the state the one before left, so an added or removed frame shifts all that
// follows. This helper picks three neighbouring call arguments, by default skipping the first.
std::array<uint32_t, 3> args3(const Call& c, size_t from = 1) {
    return {c.args[from], c.args[from + 1], c.args[from + 2]};
}

TEST(WindowScenario, LoadOpenPageQuestionClose) {
    setup();
    make_window();
    const Texts texts = plant_texts();

    // ---- loading: the update returns at once, without a layer update ----
    g_loading = 1;
    g_cache_busy = 1;
    frame();
    EXPECT_EQ(callees(), std::vector<uint32_t>{ui_layers::LOADING});
    frame();
    // LOADING appears once, not twice, because frame() starts with an empty log. The counts below
    // are therefore per frame.
    EXPECT_EQ(callees(), (std::vector<uint32_t>{ui_layers::LOADING, ui_dialogs::CACHE_LOADING}));
    EXPECT_EQ(w32(W + ui_layers::message_window::LOAD_STEP), 1u);

    // ---- the build ----
    frame();
    EXPECT_EQ(w32(W + ui_layers::message_window::LOAD_STEP), 2u);
    const auto in_layer = calls_to(ui_layers::CREATE_IN_LAYER);
    // One name object and 22 portraits.
    ASSERT_EQ(in_layer.size(), 23u);
    EXPECT_EQ(in_layer[0].args[1], 0u);
    EXPECT_EQ(in_layer[0].args[2], MW_NAME_BASE);
    EXPECT_EQ(in_layer[0].args[4], 1u);
    // Nodes are 0x40 apart in order of creation: the name object is 0, the frames 1 to 3, the
    // buttons 4 to 9 and the portraits 10 to 31. The expected addresses below rest on that order.
    EXPECT_EQ(w32(W + ui_layers::message_window::NAME_OBJECT), kNodes);
    const auto binds = calls_to(ui_layers::BIND_ELEMENT);
    // Six frame bindings, two for each of three styles, come first; then 3 styles x 2 buttons x 5
    // elements = 30.
    ASSERT_EQ(binds.size(), 6u + 30u);
    const std::array<uint32_t, 3> frame_binds[6] = {{0x00, 0x0B, 0}, {0x01, 0x0C, 1}, {0x0D, 0x0D, 0},
                                                    {0x0E, 0x0E, 1}, {0x1A, 0x0F, 0}, {0x1B, 0x10, 1}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(args3(binds[i]), frame_binds[i]) << i;
        EXPECT_EQ(binds[i].args[4], 1u);
    }
    const auto creates = calls_to(ui_layers::CREATE_ATTACHED);
    ASSERT_EQ(creates.size(), 9u);
    const uint32_t frame_names[3] = {MW_NAME_FRAME0, MW_NAME_FRAME1, MW_NAME_FRAME2};
    for (uint32_t k = 0; k < 3; ++k) {
        // Each style owns a block of 0x0D element ids, the first two of which belong to its frame.
        EXPECT_EQ(h16(style_at(k) + ui_layers::frame_style::ELEMENT), 0x0D * k);
        EXPECT_EQ(h16(style_at(k) + ui_layers::frame_style::ELEMENT2), 0x0D * k + 1);
        EXPECT_EQ(args3(creates[k]), (std::array<uint32_t, 3>{0x28 + k, frame_names[k], 0}));
        EXPECT_EQ(w32(style_at(k) + ui_layers::frame_style::FRAME), kNodes + 0x40 * (k + 1));
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(args3(creates[3 + 2 * k + i]), (std::array<uint32_t, 3>{0x14 + i, MW_NAME_BUTTON, 2 * k + i}));
            const uint32_t b = button_at(k, i);
            EXPECT_EQ(w32(b + ui_layers::choice_part::OBJECT), kNodes + 0x40 * (4 + 2 * k + i));
            EXPECT_EQ(w32(b + ui_layers::choice_part::SELECTOR), i == 0 ? 1u : 0u);
            // Button ids start 3 into the style's block, five per button. For style 1, button 1:
            // 0x03 + 0x0D + 5 = 0x15, giving 0x15 to 0x19. The first id fills two rows, so six
            // rows hold five elements.
            const uint32_t first = (0x03 + 0x0D * k) + 5 * i;
            const uint32_t want_ids[6] = {first, first, first + 1, first + 2, first + 3, first + 4};
            for (uint32_t j = 0; j < 6; ++j) EXPECT_EQ(h16(b + ui_layers::choice_part::ROWS + 2 * j), want_ids[j]);
            const std::array<uint32_t, 3> want_binds[5] = {
                {first, 1, 0}, {first + 1, 2, 1}, {first + 2, 3, 1}, {first + 3, 5, 0}, {first + 4, 4, 0}};
            for (uint32_t j = 0; j < 5; ++j) {
                // Skips the 6 frame bindings, then 10 per style and 5 per button.
                const Call& c = binds[6 + 10 * k + 5 * i + j];
                EXPECT_EQ(args3(c), want_binds[j]) << k << i << j;
                EXPECT_EQ(c.args[4], 0u);
            }
        }
    }
    const auto refresh = calls_to(ui_layers::RESTART_CURRENT);
    ASSERT_EQ(refresh.size(), 6u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(args3(refresh[k]), (std::array<uint32_t, 3>{1, 0, 1}));
        EXPECT_EQ(args3(refresh[3 + k]), (std::array<uint32_t, 3>{0, 0, 1}));
    }
    const uint32_t colours[4] = {0xFFFFFFFF, 0xFFD6225F, 0xFFA7D5D3, 0xFFA7D5D3};
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(w32(item_at(k) + ui_layers::text_line::RECORD), k == 1 ? kRecordB : kRecordA);
        EXPECT_EQ(w32(item_at(k) + ui_layers::text_line::CONTAINER), kResourceKey);
        EXPECT_EQ(w32(item_at(k) + ui_layers::text_line::ENTRY), kWindowKey + 0x0D + 2 * k);
        EXPECT_EQ(w32(item_at(k) + ui_layers::text_line::COLOUR), colours[k]);
    }
    const auto portraits = calls_to(ui_layers::BIND_ELEMENT_BY_INDEX);
    ASSERT_EQ(portraits.size(), 22u);
    for (uint32_t i = 0; i < 22; ++i) {
        EXPECT_EQ(in_layer[1 + i].args[1], 1u);
        EXPECT_EQ(in_layer[1 + i].args[2], MW_NAME_PORTRAITS + 16 * i);
        EXPECT_EQ(w32(W + ui_layers::message_window::FIGURES + 4 * i), kNodes + 0x40 * (10 + i));
        // Portrait elements follow directly after style 2's last button element, 0x26.
        EXPECT_EQ(portraits[i].args[1], 0x27 + i);
        EXPECT_EQ(args3(portraits[i], 2), (std::array<uint32_t, 3>{0, 1, 0}));
    }
    // The two portrait slots start on portraits 0 and 1, with elements 0x27 and 0x28.
    EXPECT_EQ(h16(W + ui_layers::message_window::SLOT_ELEMENT), 0x27u);
    EXPECT_EQ(h16(W + ui_layers::message_window::SLOT_ELEMENT_B), 0x28u);
    EXPECT_EQ(h16(W + ui_layers::message_window::SLOT_INDEX), 0u);
    EXPECT_EQ(h16(W + ui_layers::message_window::SLOT_INDEX_B), 1u);
    // The frame that completes the build updates the layers once, no more.
    EXPECT_EQ(count(ui_layers::UPDATE), 1u);
    // The offsets are not touched in the build frame; the next frame makes 22 such calls.
    EXPECT_EQ(count(ui_layers::SET_CURRENT_OFFSET), 0u);
    EXPECT_TRUE(w32(W + ui_layers::message_window::FLAGS) & ui_layers::message_window::FLAG_UPDATED);

    // ---- the flow frame, then idle frames without layer updates ----
    frame();
    EXPECT_EQ(w32(W + ui_layers::message_window::LOAD_STEP), 3u);
    ASSERT_EQ(count(ui_layers::SET_FLOW_KEY), 1u);
    EXPECT_EQ(calls_to(ui_layers::SET_FLOW_KEY)[0].args[1], 0u);
    EXPECT_EQ(count(ui_layers::SET_CURRENT_OFFSET), 22u);
    EXPECT_EQ(count(ui_layers::UPDATE), 0u);
    frame();
    EXPECT_EQ(count(ui_layers::UPDATE), 0u);

    // ---- a message in frame style 0 ----
    const uint32_t frame0 = w32(style_at(0) + ui_layers::frame_style::FRAME);
    // Both parts are keyed by style 0's frame node, so they can be planted only after the build
    // has created it.
    g_parts[{frame0, 0x800}] = plant_part({160, 320, 800, 480, 3, 1.0f, 1.0f, 0xFF0000FF});
    g_parts[{frame0, 0x801}] = plant_part({160, 640, 3200, 1280, 4, 1.0f, 1.0f, 0xFF0000FF});
    open_window(0);
    g_log.clear();
    call(0x40380, {W, 0x111, 0x222});
    EXPECT_EQ(w32(item_at(0) + ui_layers::text_line::TEXT), 0x111u);
    EXPECT_EQ(w32(item_at(1) + ui_layers::text_line::TEXT), 0x222u);
    EXPECT_EQ(w32(W + ui_layers::message_window::LINE_ENTRIES), texts.name);
    EXPECT_EQ(w32(W + ui_layers::message_window::LINE_ENTRY1), texts.message);
    EXPECT_EQ(f32(item_at(1) + ui_layers::text_line::X + 4), 40.0f);
    EXPECT_EQ(f32(item_at(1) + ui_layers::text_line::WIDTH), 190.0f);
    EXPECT_EQ(h16(texts.message + 0x6C), 2u);

    // Element 0x00 is the frame's first element. While it is unsettled the display stays at 1,
    // however many frames pass.
    g_settled[0x00] = 0;
    frame();
    EXPECT_EQ(display(), 1u);
    EXPECT_EQ(count(ui_layers::UPDATE), 1u); // open again: the layers move
    g_settled[0x00] = 1;
    frame();
    EXPECT_EQ(display(), 2u);
    // Once the frame has settled, bits 0 and 2 are set in the message text's flags, and the frame
    // moves on to its second element, 0x01.
    EXPECT_EQ(w32(texts.message + 8) & 5, 5u);
    EXPECT_EQ(h16(W + ui_layers::message_window::FRAME_ELEMENT), 0x01u);
    ASSERT_EQ(count(ui_layers::RESTART_ELEMENT), 1u);
    EXPECT_EQ(calls_to(ui_layers::RESTART_ELEMENT)[0].args[1], 0x01u);
    EXPECT_EQ(calls_to(ui_layers::RESTART_ELEMENT)[0].args[2], 1u);
    frame();
    EXPECT_EQ(display(), 3u);
    // This frame makes 22 such calls anyway; hiding an old frame would add another.
    EXPECT_EQ(count(ui_layers::SET_CURRENT_SHOWN) - 22, 0u); // no old frame to hide
    ASSERT_EQ(count(ui_layers::RESTART_CURRENT), 1u);

    // Paging: CIRCLE counts as a press, CROSS only through the auto-repeat.
    auto advanced = [&] {
        // Reads the advance bit and clears it, so that each check sees only what the latest frame
        // asked for.
        const bool a = (w32(texts.message + 8) & 2) != 0;
        psp_write32(texts.message + 8, w32(texts.message + 8) & ~2u);
        return a;
    };
    frame();
    // The first argument holds the pressed buttons, the second the auto-repeat. Each button sits
    // in the wrong one here, so the page must not advance.
    frame(PAD_CROSS, PAD_CIRCLE);
    EXPECT_FALSE(advanced());
    frame(PAD_CIRCLE);
    EXPECT_TRUE(advanced());
    EXPECT_EQ(display(), 3u);
    // On the last page with 0x6E still nonzero, a press is passed to the text and the window stays
    // at 3.
    psp_write8(texts.message + 0x6B, 1); // the last page, still typing
    psp_write16(texts.message + 0x6E, 4);
    frame(0, PAD_CROSS);
    EXPECT_TRUE(advanced());
    EXPECT_EQ(display(), 3u);
    // With 0x6E at 0 on the last page there is nothing left to advance, so the same press moves
    // the display to 4 instead.
    psp_write16(texts.message + 0x6E, 0);
    frame(0, PAD_CROSS);
    EXPECT_FALSE(advanced());
    EXPECT_EQ(display(), 4u);
    frame(PAD_CIRCLE);
    EXPECT_EQ(display(), 4u);

    // ---- close ----
    close_window();
    // Closing waits on the frame's first element, as opening did: the display is 5 until it
    // settles, then 0, after which the layer updates stop.
    g_settled[0x00] = 0;
    frame();
    EXPECT_EQ(display(), 5u);
    g_settled[0x00] = 1;
    frame();
    EXPECT_EQ(display(), 0u);
    frame();
    EXPECT_EQ(count(ui_layers::UPDATE), 0u);

    // ---- a two-choice question ----
    for (uint32_t i = 0; i < 2; ++i) {
        // Part 0x802 is looked up by button node. Its width is 640 / 16 = 40.
        const uint32_t node = w32(button_at(0, i) + ui_layers::choice_part::OBJECT);
        g_parts[{node, 0x802}] = plant_part({0, 0, 640, 160, 2, 1.0f, 1.0f, 0xFF0000FF}); // 40 wide
        plant_decorations(node);
    }
    // A nonzero start value shows that asking the question resets the result word to 0, which then
    // means no answer yet.
    psp_write32(data_progress::globals::SCRIPT_VAR_184, 5);
    open_window(0);
    call(0x40380, {W, 0x111, 0x333});
    psp_write16(texts.message + 0x6E, 9); // typing the question out
    psp_write8(texts.message + 0x6B, 0);
    psp_write8(texts.message + 0x6A, 1);
    g_log.clear();
    call(0x3E7D4, {W, 0x555, 0x666, 0});
    EXPECT_EQ(w32(data_progress::globals::SCRIPT_VAR_184), 0u);
    // The first choice is preselected.
    EXPECT_EQ(w32(W + ui_layers::message_window::ANSWER), 1u);
    EXPECT_TRUE(w32(W + ui_layers::message_window::FLAGS) & ui_layers::message_window::FLAG_CHOICE);
    EXPECT_EQ(f32(button_at(0, 1) + ui_layers::choice_part::WIDENING), 21.0f); // 70 in a box of 40
    EXPECT_EQ(f32(button_at(0, 0) + ui_layers::choice_part::WIDENING), 0.0f);

    frame();
    frame();
    // With the frame settled from the start, two frames reach display 3; the third shows that the
    // choice does not start by itself while text is being typed.
    frame();
    EXPECT_EQ(display(), 3u);
    EXPECT_EQ(choice_state(), 0u);
    frame(); // still typing, no CIRCLE
    EXPECT_EQ(choice_state(), 0u);
    EXPECT_EQ(count(ui_layers::RESTART_ELEMENT), 0u);
    // CIRCLE does two things in this frame: it asks the text to advance and starts both buttons on
    // their first elements, 0x03 and 0x08.
    frame(PAD_CIRCLE);
    EXPECT_EQ(choice_state(), 1u);
    EXPECT_TRUE(advanced());
    auto restarts = calls_to(ui_layers::RESTART_ELEMENT);
    ASSERT_EQ(restarts.size(), 2u);
    EXPECT_EQ(restarts[0].args[1], 0x03u);
    EXPECT_EQ(restarts[1].args[1], 0x08u);
    // One unsettled button is enough to hold the choice state at 1.
    g_settled[0x08] = 0;
    frame();
    EXPECT_EQ(choice_state(), 1u);
    g_settled[0x08] = 1;
    frame();
    EXPECT_EQ(choice_state(), 2u);
    // Counted from a button's first id, +1 is the unselected look and +2 the selected one: 0x03 +
    // 2 = 0x05 and 0x08 + 1 = 0x09.
    EXPECT_EQ(h16(button_at(0, 0) + ui_layers::choice_part::SHOWN), 0x05u);
    EXPECT_EQ(h16(button_at(0, 1) + ui_layers::choice_part::SHOWN), 0x09u);

    // The selection does not wrap, and a move that changes nothing makes no sound and restarts no
    // element.
    frame(PAD_LEFT); // already the first
    EXPECT_EQ(count(audio_sound::PLAY_SYSTEM_SOUND), 0u);
    EXPECT_EQ(count(ui_layers::RESTART_ELEMENT), 0u);
    frame(PAD_RIGHT);
    EXPECT_EQ(w32(W + ui_layers::message_window::ANSWER), 2u);
    ASSERT_EQ(count(audio_sound::PLAY_SYSTEM_SOUND), 1u);
    EXPECT_EQ(calls_to(audio_sound::PLAY_SYSTEM_SOUND)[0].args[0], audio_sound::globals::BGM);
    EXPECT_EQ(calls_to(audio_sound::PLAY_SYSTEM_SOUND)[0].args[1], 1003u);
    EXPECT_EQ(h16(button_at(0, 0) + ui_layers::choice_part::SHOWN), 0x04u);
    EXPECT_EQ(h16(button_at(0, 1) + ui_layers::choice_part::SHOWN), 0x0Au);
    // With both directions pressed on the second choice, the selection goes back to the first.
    frame(PAD_LEFT | PAD_RIGHT);
    EXPECT_EQ(w32(W + ui_layers::message_window::ANSWER), 1u);
    frame(PAD_RIGHT | 0x50); // UP and DOWN are not read
    EXPECT_EQ(w32(W + ui_layers::message_window::ANSWER), 2u);
    // CIRCLE wins over CROSS: the answer stays 2 rather than becoming the cancel value 3.
    frame(PAD_CIRCLE | PAD_CROSS);
    EXPECT_EQ(choice_state(), 3u);
    EXPECT_EQ(w32(W + ui_layers::message_window::ANSWER), 2u);
    ASSERT_EQ(count(audio_sound::PLAY_SYSTEM_SOUND), 1u);
    EXPECT_EQ(calls_to(audio_sound::PLAY_SYSTEM_SOUND)[0].args[1], 1001u);
    // After the confirm, +3 is shown on the button not chosen and +4 on the chosen one: 0x03 + 3 =
    // 0x06 and 0x08 + 4 = 0x0C.
    EXPECT_EQ(h16(button_at(0, 0) + ui_layers::choice_part::SHOWN), 0x06u);
    EXPECT_EQ(h16(button_at(0, 1) + ui_layers::choice_part::SHOWN), 0x0Cu);
    // The result word is held back until the buttons have settled, so a script polling it sees 0
    // until then.
    g_settled[0x0C] = 0;
    frame();
    EXPECT_EQ(w32(data_progress::globals::SCRIPT_VAR_184), 0u);
    g_settled[0x0C] = 1;
    frame();
    EXPECT_EQ(w32(data_progress::globals::SCRIPT_VAR_184), 2u);
    EXPECT_FALSE(w32(W + ui_layers::message_window::FLAGS) & ui_layers::message_window::FLAG_CHOICE);
    // The window goes to closing in the same frame that delivers the result, without a close
    // command.
    EXPECT_EQ(display(), 5u);
    EXPECT_EQ(choice_state(), 0u);
    EXPECT_EQ(h16(W + ui_layers::message_window::FRAME_ELEMENT), 0x00u);
    restarts = calls_to(ui_layers::RESTART_ELEMENT);
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(restarts[0].args[2], 1u);
    frame();
    EXPECT_EQ(display(), 0u);
    frame();
    EXPECT_EQ(count(ui_layers::UPDATE), 0u);
}

} // namespace
