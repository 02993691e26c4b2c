// The slot-6 screen's per-frame update driven over scripted frames from
// construction-state to each exit, with the drawing every frame and the
// save words written per mode as byte images.
#include "screen_kit.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/scenes/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"

namespace {

using namespace s6;

// The compared span is 0x48 (72) bytes. Measured from 0x18767C, the seven item words at 0x1876A8
// fill its last 28 bytes, so a stray write between the record byte and the items also shows in an
// image.
constexpr uint32_t kSaveFrom = data_progress::globals::RECORD_INDEX, kSaveSpan = 0x1876C4 - 0x18767C;

// What the exit fake saw. A frame of -1 means that no exit has come yet; frame() relies on this to
// decide whether to draw, and to_exit() to check that nothing left early.
struct Exit {
    int frame = -1;
    uint32_t code = 0, arg = 0;
};
Exit g_exit;
int g_frame = 0;

// The screen exit destroys the screen: its bytes become 0xDD.
void world(uint32_t mode) {
    setup(mode);
    g_exit = Exit{};
    g_frame = 0;
    answer(ui_screens::SCREEN_EXIT, [](const Call& c) {
        EXPECT_EQ(c.args[0], kPage);
        g_exit = {g_frame, c.args[1], c.args[2]};
        kit::fill(kScreen, MS6_SIZE, 0xDD);
        return 0u;
    });
    // Scene 7 is the one in which state 0 asks whether the hub's files are busy; with scene 3 the
    // query is not made at all.
    psp_write32(shell::globals::CURRENT_SCENE_ID, 7);
    // A filler that none of the expected values contain, so a byte the screen leaves alone can be
    // told from one it wrote as zero.
    kit::fill(kSaveFrom, kSaveSpan, 0xEE);
    psp_write16(data_progress::globals::SAVE_NUMBER_54, 0xEEEE);
    // Set beforehand so that to_interactive() can see the update clear it.
    psp_write8(gfx_texture::globals::CLIP_SWITCH, gfx_texture::globals::CLIP_SWITCH_BIT);
}

uint32_t state() { return w(kScreen + S6_STATE); }

// One frame: the pads, the update, the draw.
void frame(uint32_t pressed = 0, uint32_t repeat = 0) {
    // Counted before the update runs, so the first frame is 1 and the exit fake records the number
    // of the frame it is called in.
    ++g_frame;
    psp_write32(sys::globals::PAD_HELD, 0);
    psp_write32(sys::globals::PAD_PRESSED, pressed);
    psp_write32(sys::globals::PAD_REPEAT, repeat);
    run(0x4D444);
    // Once the exit has been recorded the screen holds only 0xDD bytes, so drawing it would read
    // garbage as fields.
    if (g_exit.frame < 0) run(0x4B1A8);
}

// From the first frame to the interactive state, checking each wait.
void to_interactive() {
    // Call this straight after world(): the draw count at the end is g_frame minus one, which
    // leaves out just this busy frame, the only one without a record view.
    g_scene_busy = 1;
    frame();
    EXPECT_EQ(state(), 0u);
    EXPECT_EQ(count(multiplayer_view::BOARD_REBUILD), 0u);
    g_scene_busy = 0;
    frame();
    EXPECT_EQ(state(), 1u);
    ASSERT_EQ(count(multiplayer_view::BOARD_REBUILD), 1u);
    const uint32_t lm2 = w(kScreen + S6_LM2);
    EXPECT_EQ(lm2, kHeapBase);
    // The waits of state 1 are raised one at a time, first manager, second manager, then page
    // count, so that each is shown to hold the state alone.
    g_loading = 1;
    frame();
    g_loading = 0;
    g_loading2 = 1;
    psp_write32(kScreen + S6_PAGES_LOADING, 6); // only the second manager holds the state
    frame();
    EXPECT_EQ(state(), 1u);
    EXPECT_EQ(nth(ui_layers::LOADING, -1).args[0], lm2);
    g_loading2 = 0;
    psp_write32(kScreen + S6_PAGES_LOADING, 5);
    frame();
    EXPECT_EQ(state(), 1u);
    EXPECT_EQ(w(kScreen + S6_ROOT), 0u);
    psp_write32(kScreen + S6_PAGES_LOADING, 6);
    frame();
    EXPECT_EQ(state(), 2u);
    EXPECT_EQ(w(kScreen + S6_ROOT), node(0));
    // State 2 is entered with the counter at 3, and it takes four more frames to leave: three that
    // stay and a fourth that moves on.
    EXPECT_EQ(h(kScreen + S6_COUNTER), 3u);
    for (int k = 0; k < 3; ++k) frame();
    EXPECT_EQ(state(), 2u);
    EXPECT_EQ(count(ui_layers::SET_FLOW_KEY), 1u); // the rebuild's key 1 only
    frame(); // the fourth settle frame: both flow keys to 0
    EXPECT_EQ(state(), 3u);
    ASSERT_EQ(count(ui_layers::SET_FLOW_KEY), 3u);
    // Call 0 was the rebuild's, so calls 1 and 2 are the settle pair, first manager before second.
    EXPECT_EQ(nth(ui_layers::SET_FLOW_KEY, 1).args[0], kLm);
    EXPECT_EQ(nth(ui_layers::SET_FLOW_KEY, 2).args[0], lm2);
    EXPECT_EQ(nth(ui_layers::SET_FLOW_KEY, 2).args[1], 0u);
    g_active = 1;
    frame();
    EXPECT_EQ(state(), 3u);
    g_active = 0;
    frame(); // state 3 and the first frame of state 4
    EXPECT_EQ(state(), 4u);
    // State 4 starts its counter at 5 and already runs in the frame that leaves state 3, hence 4
    // here. Five frames then bring it to -1 and a sixth leaves it there.
    EXPECT_EQ(h(kScreen + S6_COUNTER), 4u);
    EXPECT_EQ(psp_read8(gfx_texture::globals::CLIP_SWITCH), gfx_texture::globals::CLIP_SWITCH_BIT);
    for (int k = 0; k < 6; ++k) frame(); // counter down to -1, then the busy bit goes
    EXPECT_EQ(sh(kScreen + S6_COUNTER), -1);
    EXPECT_EQ(psp_read8(gfx_texture::globals::CLIP_SWITCH), 0u);
    // The record view is drawn on every frame from its rebuild on.
    EXPECT_EQ(count(ui_layers::DRAW), (size_t)g_frame - 1);
    for (const Call& c : calls_to(ui_layers::DRAW)) EXPECT_EQ(c.args[0], lm2);
}

// From the confirm or cancel to the exit: it comes on the fourth frame whose
// state query answers 1.
void to_exit(uint32_t closing_state) {
    EXPECT_EQ(state(), closing_state);
    // The answers run 0, 0, 1, 1, 0, 1, 1. The exit on the last shows that a 0 in between only
    // pauses the count of passing frames and does not restart it.
    g_state_query = 0;
    frame();
    frame();
    EXPECT_EQ(g_exit.frame, -1);
    g_state_query = 1;
    frame();
    frame();
    g_state_query = 0;
    frame();
    g_state_query = 1;
    frame();
    EXPECT_EQ(g_exit.frame, -1);
    frame();
    EXPECT_EQ(g_exit.frame, g_frame);
    EXPECT_EQ(kit::bytes(kScreen, MS6_SIZE), std::vector<uint8_t>(MS6_SIZE, 0xDD)); // untouched after the exit
}

// Builds the expected span: the record byte first, then the items as little-endian words from
// offset 0x2C, all else filler. A third item of 3 becomes 03 00 00 00 at offset 0x34. Pass at most
// seven items, since an eighth would write past the vector.
std::vector<uint8_t> save_image(uint8_t index, std::vector<uint32_t> items) {
    std::vector<uint8_t> out(kSaveSpan, 0xEE);
    out[0] = index;
    for (size_t i = 0; i < items.size(); ++i)
        for (int b = 0; b < 4; ++b) out[0x1876A8 - kSaveFrom + 4 * i + b] = (uint8_t)(items[i] >> (8 * b));
    return out;
}
// The record byte as the test set it and word 1 holding the same index.
std::vector<uint8_t> untouched_but(uint32_t word1) {
    std::vector<uint8_t> out(kSaveSpan, 0xEE);
    out[0] = (uint8_t)word1;
    for (int b = 0; b < 4; ++b) out[data_progress::globals::SCRIPT_VAR_1 - kSaveFrom + b] = (uint8_t)(word1 >> (8 * b));
    return out;
}

TEST(Screen6Update, ModeZeroConfirmWritesAfterTheExit) {
    struct Row {
        uint16_t value;
        bool toggle;
        uint8_t byte;
        uint32_t word;
    };
    // The second row pins the widths: the 16-bit 0xFFFF is cut to 0xFF for the record byte but
    // sign-extended to 0xFFFFFFFF for the item word.
    for (const Row& r : {Row{7, true, 7, 7}, Row{0xFFFF, false, 0xFF, 0xFFFFFFFF}}) {
        SCOPED_TRACE(r.value);
        world(0);
        psp_write16(kScreen + S6_VALUES, r.value);
        to_interactive();
        if (r.toggle) frame(0, PAD_RIGHT);
        for (int k = 0; k < 10; ++k) frame(); // the cool-down
        frame(PAD_CIRCLE);
        to_exit(5);
        EXPECT_EQ(g_exit.code, 1u);
        EXPECT_EQ(g_exit.arg, r.toggle ? 1u : 0u);
        std::vector<uint8_t> want = save_image(r.byte, {r.word, 0, 0, 0, 0, 0, 0});
        // The exit fake has overwritten the screen by now, so a correct image also proves that the
        // value was fetched before the exit call; a later read would give 0xDDDD.
        EXPECT_EQ(kit::bytes(kSaveFrom, kSaveSpan), want);
    }
}

TEST(Screen6Update, CancelExitsByModeAndWritesNothing) {
    for (uint32_t mode : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(mode);
        world(mode);
        // Non-zero results give the screen something to save, so an unchanged span means that
        // cancel really skipped the write.
        g_results = {1, 1, 1, 1, 1, 1, 1};
        to_interactive();
        frame(PAD_CROSS);
        to_exit(6);
        EXPECT_EQ(g_exit.code, mode == 0 ? 1u : 2u);
        EXPECT_EQ(g_exit.arg, mode == 0 ? 10u : 0u);
        EXPECT_EQ(kit::bytes(kSaveFrom, kSaveSpan), std::vector<uint8_t>(kSaveSpan, 0xEE));
        EXPECT_EQ(h(data_progress::globals::SAVE_NUMBER_54), 0xEEEEu);
    }
}

TEST(Screen6Update, SquareInModesOneAndThreeWritesTheItemsAndTheRecord) {
    for (uint32_t mode : {1u, 3u}) {
        SCOPED_TRACE(mode);
        world(mode);
        psp_write8(data_progress::globals::RECORD_INDEX, 4);
        g_results = {1, 2, 3, 0, 0, 0, 4};
        to_interactive();
        // The values are halfwords, so the seventh result sits at byte 12.
        EXPECT_EQ(sh(kScreen + S6_VALUES + 12), 4);
        psp_write16(kScreen + S6_VALUES + 2, 0xFFFF); // -1 written as 0xFFFFFFFF
        frame(PAD_SQUARE);
        ASSERT_EQ(count(MS6_PAGES_WRITE_BACK), 1u);
        EXPECT_EQ(nth(MS6_PAGES_WRITE_BACK, 0).args[1], 4u);
        to_exit(5);
        EXPECT_EQ(g_exit.code, 1u);
        EXPECT_EQ(g_exit.arg, 0u);
        std::vector<uint8_t> want = save_image(4, {1, 0xFFFFFFFF, 3, 0, 0, 0, 4});
        // save_image() places the index only as a byte, so the word copy is added here: 4 becomes
        // 04 00 00 00.
        for (int b = 0; b < 4; ++b) want[data_progress::globals::SCRIPT_VAR_1 - kSaveFrom + b] = b == 0 ? 4 : 0;
        EXPECT_EQ(kit::bytes(kSaveFrom, kSaveSpan), want);
    }
}

TEST(Screen6Update, ModeTwoConfirmWritesTheChoiceValue) {
    for (bool table : {true, false}) {
        SCOPED_TRACE(table);
        world(2);
        choices(0, {0x11, 0x12, 0x10033});
        psp_write8(data_progress::globals::RECORD_INDEX, 9);
        to_interactive();
        // In mode 2 the value is an index into the choices: 2 picks 0x10033, which is stored in 16
        // bits as 0x0033.
        psp_write16(kScreen + S6_VALUES, 2);
        // Cleared only once the screen is interactive, so just the confirm meets the absent
        // catalog. It then counts a guard hit and leaves the number alone, yet still writes the
        // index word and exits.
        if (!table) psp_write32(kScene + scenes::layered_scene::CATALOG, 0);
        frame(PAD_CIRCLE);
        to_exit(5);
        EXPECT_EQ(g_exit.code, 1u);
        EXPECT_EQ(g_exit.arg, 0u);
        EXPECT_EQ(h(data_progress::globals::SAVE_NUMBER_54), table ? 0x0033u : 0xEEEEu);
        EXPECT_EQ(ms6_guard_count(MS6_GUARD_NO_CHOICES) > 0, !table);
        EXPECT_EQ(kit::bytes(kSaveFrom, kSaveSpan), untouched_but(9));
    }
}

TEST(Screen6Update, NothingBeforeInitAndNoWaitOutsideTheHub) {
    setup(1);
    psp_write32(kScreen + ui_screens::menu_screen::LAYERS, 0);
    run(0x4D444);
    EXPECT_TRUE(g_log.empty());
    world(1);
    psp_write32(shell::globals::CURRENT_SCENE_ID, 3);
    g_scene_busy = 1;
    frame();
    EXPECT_EQ(count(scenes::MENU_HUB_FILE_BUSY), 0u);
    EXPECT_EQ(state(), 1u);
    EXPECT_EQ(nth(MS6_PAGES_DRIVE, 0).args[0], kScreen + 236);
}

TEST(Screen6Update, WithoutASecondManagerOnlyThePageIsWaitedFor) {
    world(2);
    // Starting in state 1 skips the board rebuild that creates the second manager. Neither its
    // loading answer nor a page count below 6 then holds the state, as they do in
    // to_interactive().
    psp_write32(kScreen + S6_STATE, 1);
    g_loading2 = 1;
    psp_write32(kScreen + S6_PAGES_LOADING, 0);
    frame();
    EXPECT_EQ(state(), 2u);
    for (int k = 0; k < 4; ++k) frame();
    EXPECT_EQ(state(), 3u);
    // One key against three in to_interactive(): no rebuild sent its own, and only one manager is
    // there to settle.
    EXPECT_EQ(count(ui_layers::SET_FLOW_KEY), 1u);
    EXPECT_EQ(count(ui_layers::UPDATE), 0u);
}

TEST(Screen6Update, AnEarlyConfirmExitsSooner) {
    world(1);
    g_results = {0, 0, 0, 0, 0, 0, 0};
    // State 3 falls through to state 4 within one frame, so the square is taken while the counter
    // is still at 4 instead of run down to -1. The exit then follows on the very next frame, not
    // on the fourth passing one.
    psp_write32(kScreen + S6_STATE, 3);
    psp_write16(kScreen + S6_EXIT_ARG, 0);
    psp_write32(kScreen + S6_LM2, 0);
    frame(PAD_SQUARE); // state 4 with the counter at 5 → 4
    EXPECT_EQ(state(), 5u);
    EXPECT_EQ(h(kScreen + S6_COUNTER), 4u);
    frame();
    EXPECT_EQ(g_exit.frame, 2);
}

} // namespace
