// Text anchoring (position, depth, scale, colour per item, the skipped
// items), the portrait settle test, and text setting in the three frame
// styles with the remembered height and the skipped steps.
#include "window_kit.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/text/exports.h"

using namespace win;

namespace {

// Runs two text routines and one settle query on a built window and checks both the guest memory
// they leave and the kit calls they make. Text setting (0x40380) fills LINE_ENTRIES with text
// objects and LINE_WORDS with parts; anchoring (0x3EBF4) reads the same two arrays, which its
// tests plant by hand. Nodes, texts and window must exist before the build, and the log is cleared
// last so that the build's own calls are not counted. The three aliases share this fixture and
// only give the tests separate suite names.
class Texts_ : public ::testing::Test {
protected:
    Texts texts{};
    void SetUp() override {
        setup();
        make_window();
        texts = plant_texts();
        build_window();
        g_log.clear();
    }
};

using Anchoring = Texts_;

// Anchoring pairs LINE_ENTRIES[k] with LINE_WORDS[k] and handles an item only when both are set.
// Items 0 and 1 have both, so two positions, two scales, two colours and two applies are expected.
TEST_F(Anchoring, EachTextTakesItsPartsBox) {
    const uint32_t parts[4] = {plant_part({160, 320, 0, 0, 5, 0.5f, 2.0f, 0x80123456}),
                               plant_part({32, 48, 0, 0, -3, 1.0f, 1.0f, 0xFF000000}), 0,
                               plant_part({0, 0, 0, 0, 0, 1.0f, 1.0f, 0x11000000})};
    const uint32_t objs[4] = {texts.name, texts.message, texts.first, 0};
    for (uint32_t k = 0; k < 4; ++k) {
        psp_write32(W + ui_layers::message_window::LINE_ENTRIES + 4 * k, objs[k]);
        psp_write32(W + ui_layers::message_window::LINE_WORDS + 4 * k, parts[k]);
    }
    // The zero alpha here differs from the part's 0x80, so the expected 0x80ABCDEF shows which
    // side each byte came from.
    psp_write32(item_at(0) + ui_layers::text_line::COLOUR, 0x00ABCDEF);
    call(0x3EBF4, {W});
    EXPECT_EQ(calls_to(ui_layers::FOCUS)[0].args[1], w32(W + ui_layers::message_window::NAME_OBJECT));
    const auto pos = calls_to(ui_text::SET_POSITION), scale = calls_to(ui_text::SET_SCALE),
    col = calls_to(ui_text::SET_COLOUR);
    ASSERT_EQ(pos.size(), 2u); // item 2 has no part, item 3 no text object
    EXPECT_EQ(pos[0].args[0], texts.name);
    // Part coordinates are in sixteenths: 160 / 16 = 10 and 320 / 16 = 20. The depth 5 is negated
    // on its way to the text.
    EXPECT_EQ(pos[0].vec, (std::array<float, 3>{10.0f, 20.0f, -5.0f}));
    // A part depth of -3 gives -13, not 3; negating the low four bits gives the same number, as -3
    // & 15 is 13.
    EXPECT_EQ(pos[1].vec, (std::array<float, 3>{2.0f, 3.0f, -13.0f}));
    EXPECT_EQ(scale[0].vec[0], 0.5f);
    EXPECT_EQ(scale[0].vec[1], 2.0f);
    // Alpha from the part, the rest from the item's colour word.
    EXPECT_EQ(col[0].args[1], 0x80ABCDEFu);
    // Item 1 still has the colour word the build gave it, since the test rewrites only item 0's.
    EXPECT_EQ(col[1].args[1], 0xFFD6225Fu);
    EXPECT_EQ(count(ui_text::APPLY), 2u);
    EXPECT_EQ(callees().back(), ui_text::APPLY);
}

// The name has both its object and its part, but the message entry is empty. The routine gives up
// before its first focus call, so the log stays empty.
TEST_F(Anchoring, NothingWithoutTheMessageText) {
    psp_write32(W + ui_layers::message_window::LINE_ENTRIES, texts.name);
    psp_write32(W + ui_layers::message_window::LINE_WORDS, plant_part({}));
    call(0x3EBF4, {W});
    EXPECT_TRUE(g_log.empty());
}

using SettleTest = Texts_;

// The answer is 1 when there is nothing to wait for or both elements have settled. The second
// element is asked about only after the first has settled, which the number of logged calls shows.
TEST_F(SettleTest, BothPortraitsOrNothingToWaitFor) {
    struct Row {
        uint32_t phase, a, b, result;
        size_t asked;
    };
    psp_write16(W + ui_layers::message_window::SLOT_ELEMENT, 0x2B);
    psp_write16(W + ui_layers::message_window::SLOT_ELEMENT_B, 0x30);
    // Phases 0 and 0xFFFFFFFF answer 1 without asking, even though both elements are unsettled. In
    // phase 3 an unsettled first element ends the query after one call; a settled first and
    // unsettled second takes two calls and still gives 0.
    for (Row r : {Row{0, 0, 0, 1, 0}, Row{0xFFFFFFFF, 0, 0, 1, 0}, Row{3, 0, 1, 0, 1}, Row{3, 1, 0, 0, 2},
                  Row{1, 1, 1, 1, 2}}) {
        psp_write32(W + ui_layers::message_window::LOAD_STEP, r.phase);
        g_settled[0x2B] = r.a;
        g_settled[0x30] = r.b;
        g_log.clear();
        EXPECT_EQ(call(0x3E5E0, {W}), r.result);
        ASSERT_EQ(g_log.size(), r.asked);
        if (r.asked) {
            EXPECT_EQ(g_log[0].args[1], 0x2Bu);
        }
        if (r.asked > 1) {
            EXPECT_EQ(g_log[1].args[1], 0x30u);
        }
    }
}

using TextSetting = Texts_;

// In these two styles part 0x800 places the name and part 0x801 the message. The name is then
// centred and applied, while the message gets its reveal speed.
TEST_F(TextSetting, StylesZeroAndOnePlaceNameAndMessage) {
    for (uint32_t s : {0u, 1u}) {
        // A second setup gives style 1 a fresh window and an empty log; otherwise the indexed
        // calls below would still be those of style 0.
        SetUp();
        const uint32_t frame = w32(style_at(s) + ui_layers::frame_style::FRAME);
        const uint32_t name = plant_part({160, 320, 800, 480, 3, 1.0f, 1.0f, 0});
        const uint32_t msg = plant_part({160, 640, 3200, 1280, 4, 1.0f, 1.0f, 0});
        g_parts[{frame, 0x800}] = name;
        g_parts[{frame, 0x801}] = msg;
        psp_write32(W + ui_layers::message_window::STYLE, s);
        // Nonzero filler makes the clearing visible: words 2 and 3 have no part in these styles
        // and must come out as 0.
        for (uint32_t k = 0; k < 4; ++k) psp_write32(W + ui_layers::message_window::LINE_WORDS + 4 * k, 0x77);
        call(0x40380, {W, 0x111, 0x222});
        EXPECT_EQ(calls_to(ui_layers::FOCUS)[0].args[1], w32(W + ui_layers::message_window::NAME_OBJECT));
        EXPECT_EQ(calls_to(ui_layers::FOCUS)[1].args[1], frame);
        EXPECT_EQ(calls_to(ui_layers::FOCUS)[2].args[1], frame);
        EXPECT_EQ(calls_to(ui_dialogs::CACHE_FIND_FONT)[0].args[1], kResourceKey);
        EXPECT_EQ((std::vector<uint32_t>{w32(W + ui_layers::message_window::LINE_WORDS),
                                         w32(W + ui_layers::message_window::LINE_WORDS + 4),
                                         w32(W + ui_layers::message_window::LINE_WORDS + 8),
                                         w32(W + ui_layers::message_window::LINE_WORDS + 12)}),
                  (std::vector<uint32_t>{name, msg, 0, 0}));
        // Each row is x, y, depth, width, height. The part's third and fourth numbers are the far
        // edges in sixteenths, so the message is 3200 / 16 - 10 = 190 wide and 1280 / 16 - 40 = 40
        // high. The depth is stored here with its sign unchanged.
        const float want[2][5] = {{10, 20, 3, 40, 10}, {10, 40, 4, 190, 40}};
        for (uint32_t k = 0; k < 2; ++k) {
            EXPECT_EQ(f32(item_at(k) + ui_layers::text_line::X), want[k][0]);
            EXPECT_EQ(f32(item_at(k) + ui_layers::text_line::X + 4), want[k][1]);
            EXPECT_EQ(f32(item_at(k) + ui_layers::text_line::X + 8), want[k][2]);
            EXPECT_EQ(f32(item_at(k) + ui_layers::text_line::WIDTH), want[k][3]);
            EXPECT_EQ(f32(item_at(k) + ui_layers::text_line::HEIGHT), want[k][4]);
        }
        EXPECT_EQ(w32(W + ui_layers::message_window::LINE_ENTRIES), texts.name);
        EXPECT_EQ(w32(W + ui_layers::message_window::LINE_ENTRY1), texts.message);
        EXPECT_EQ(calls_to(ui_text::CENTRE_X)[0].args[0], texts.name);
        EXPECT_EQ(calls_to(ui_text::APPLY)[0].args[0], texts.name);
        ASSERT_EQ(count(ui_text::SET_REVEAL_SPEED), 1u);
        EXPECT_EQ(calls_to(ui_text::SET_REVEAL_SPEED)[0].args[0], texts.message);
        EXPECT_EQ(calls_to(ui_text::SET_REVEAL_SPEED)[0].args[1], 2u);
        // The window's name object is focused before the font lookup. Each line then goes through
        // focus, part lookup, placement, text placement and object lookup in turn, and the
        // centring and reveal speed wait until both lines are done.
        const std::vector<uint32_t> order = {ui_layers::FOCUS, ui_dialogs::CACHE_FIND_FONT, ui_layers::FOCUS,
                                             ui_layers::FIND_PART_ENTRY, ui_layers::PART_PLACEMENT,
                                             ui_dialogs::PLACE_TEXT_BY_NAME,
                                             ui_dialogs::FIND_TEXT_OBJECT, ui_layers::FOCUS, ui_layers::FIND_PART_ENTRY,
                                             ui_layers::PART_PLACEMENT, ui_dialogs::PLACE_TEXT_BY_NAME,
                                             ui_dialogs::FIND_TEXT_OBJECT, ui_text::CENTRE_X, ui_text::APPLY,
                                             ui_text::SET_REVEAL_SPEED};
        EXPECT_EQ(callees(), order);
    }
}

// Style 2 places the message alone. A part whose checked float is zero does not supply a height of
// its own, so the result depends on what earlier calls left behind, and the three calls must stay
// in this order.
TEST_F(TextSetting, StyleTwoRemembersTheMessageHeight) {
    const uint32_t frame = w32(style_at(2) + ui_layers::frame_style::FRAME);
    psp_write32(W + ui_layers::message_window::STYLE, 2);
    // A raw bit pattern, read back as a word, proves that the name's position is not written. Its
    // text word 0x999 is stored all the same.
    psp_write32(item_at(0) + ui_layers::text_line::X, 0x1234);
    // Straight after init a part with float +0x14 of 0.0 takes 34.0.
    g_parts[{frame, 0x801}] = plant_part({0, 0, 160, 1600, 0, 1.0f, 0.0f, 0});
    call(0x40380, {W, 0x999, 0x222});
    EXPECT_EQ(f32(item_at(1) + ui_layers::text_line::HEIGHT), 34.0f);
    EXPECT_EQ(w32(item_at(0) + ui_layers::text_line::TEXT), 0x999u);
    EXPECT_EQ(w32(item_at(0) + ui_layers::text_line::X), 0x1234u);
    EXPECT_EQ(w32(W + ui_layers::message_window::LINE_ENTRIES), 0u);
    EXPECT_EQ(w32(W + ui_layers::message_window::LINE_WORDS), 0u);
    EXPECT_EQ(w32(W + ui_layers::message_window::LINE_WORDS + 4), (g_parts[{frame, 0x801}]));
    EXPECT_EQ(count(ui_text::CENTRE_X), 0u);
    // A nonzero float lets the part set the height, 640 / 16 - 0 = 40, and that value is
    // remembered.
    g_parts[{frame, 0x801}] = plant_part({0, 0, 160, 640, 0, 1.0f, 1.0f, 0}); // height 40
    call(0x40380, {W, 0, 0x222});
    EXPECT_EQ(f32(item_at(1) + ui_layers::text_line::HEIGHT), 40.0f);
    EXPECT_EQ(f32(W + ui_layers::message_window::REMEMBERED_HEIGHT), 40.0f);
    // With the float at zero again the line takes the remembered 40, neither the initial 34 nor
    // the 1600 / 16 = 100 of the part's own box.
    g_parts[{frame, 0x801}] = plant_part({0, 0, 160, 1600, 0, 1.0f, 0.0f, 0});
    call(0x40380, {W, 0, 0x222});
    EXPECT_EQ(f32(item_at(1) + ui_layers::text_line::HEIGHT), 40.0f);
    EXPECT_EQ(w32(W + ui_layers::message_window::LINE_ENTRY1), texts.message);
}

// Styles outside 0 to 2 look up no part and no text object, yet the four part words are cleared
// and both the font lookup and the reveal speed call still happen.
TEST_F(TextSetting, OtherStylesOnlyClearAndSwitchTheMode) {
    for (uint32_t s : {3u, 0xFFFFFFFFu}) {
        psp_write32(W + ui_layers::message_window::STYLE, s);
        // The entry planted here survives the call, because no lookup replaces it, and so it is
        // the object that receives the reveal speed.
        psp_write32(W + ui_layers::message_window::LINE_ENTRY1, texts.second);
        for (uint32_t k = 0; k < 4; ++k) psp_write32(W + ui_layers::message_window::LINE_WORDS + 4 * k, 0x77);
        g_log.clear();
        call(0x40380, {W, 0x1, 0x2});
        EXPECT_EQ(callees(),
                  (std::vector<uint32_t>{ui_layers::FOCUS, ui_dialogs::CACHE_FIND_FONT, ui_text::SET_REVEAL_SPEED}));
        EXPECT_EQ(calls_to(ui_text::SET_REVEAL_SPEED)[0].args[0], texts.second);
        for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(w32(W + ui_layers::message_window::LINE_WORDS + 4 * k), 0u);
        EXPECT_EQ(w32(item_at(1) + ui_layers::text_line::TEXT), 0x2u);
    }
}

// Two gaps at once: the name has no part, and no resource can be found. The message keeps its
// part, which separates the effects of the two.
TEST_F(TextSetting, MissingResourceOrPartSkipsItsSteps) {
    const uint32_t frame = w32(style_at(0) + ui_layers::frame_style::FRAME);
    psp_write32(W + ui_layers::message_window::STYLE, 0);
    g_parts[{frame, 0x801}] = plant_part({160, 640, 3200, 1280, 4, 1.0f, 1.0f, 0});
    g_resources.clear();
    // Stale entries show that a failed lookup writes 0 over the old object instead of leaving it
    // in place.
    psp_write32(W + ui_layers::message_window::LINE_ENTRIES, texts.name);
    psp_write32(W + ui_layers::message_window::LINE_ENTRY1, texts.message);
    call(0x40380, {W, 0x111, 0x222});
    EXPECT_EQ(w32(W + ui_layers::message_window::LINE_ENTRIES), 0u);
    EXPECT_EQ(w32(W + ui_layers::message_window::LINE_ENTRY1), 0u);
    EXPECT_EQ(w32(W + ui_layers::message_window::LINE_WORDS), 0u);
    EXPECT_EQ(f32(item_at(0) + ui_layers::text_line::X), 0.0f); // no part: the name line keeps its place
    EXPECT_EQ(f32(item_at(1) + ui_layers::text_line::X + 4), 40.0f);
    // The message has its part, so it is the missing resource that stops the object lookup.
    // Placement by name is still called for both lines, while the part placement runs only for the
    // message.
    EXPECT_EQ(count(ui_dialogs::FIND_TEXT_OBJECT), 0u);
    EXPECT_EQ(count(ui_layers::PART_PLACEMENT), 1u);
    EXPECT_EQ(count(ui_dialogs::PLACE_TEXT_BY_NAME), 2u);
    // With both entries at 0 there is no object to centre, apply or give a speed to.
    EXPECT_EQ(count(ui_text::CENTRE_X) + count(ui_text::APPLY) + count(ui_text::SET_REVEAL_SPEED), 0u);
    EXPECT_GE(ui_windows_guard_count(MW_GUARD_MISSING), 4u);
}

} // namespace
