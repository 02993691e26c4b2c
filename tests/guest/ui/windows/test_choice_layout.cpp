// The choice layout: the preset, the texts placed on their boxes, the
// widening steps by overflow, the twelve decoration parts with their shift
// and stretch, a widening kept by a later question, and the steps skipped
// for a missing node, resource or text object.
#include "window_kit.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/text/exports.h"

using namespace win;

namespace {

// Runs the layout routine at 0x3E7D4 on a built message window and reads the outcome from guest
// memory and from the call log. Items 2 and 3 carry the two choice texts and belong to buttons 0
// and 1, so the per-line arrays are read at 4 * 2 = 8 and 4 * 3 = 12. A text wider than its
// 40-unit box widens its button, which moves the text and the button's six decoration parts. The
// window keeps what a layout stored, so a test that needs a fresh state calls SetUp again.
class ChoiceLayout : public ::testing::Test {
protected:
    Texts texts{};
    uint32_t node[2]{};
    void SetUp() override {
        setup();
        make_window();
        texts = plant_texts();
        build_window();
        psp_write32(W + ui_layers::message_window::STYLE, 1);
        // The nodes can be read only after build_window, since the part map is keyed by node and
        // part key.
        for (uint32_t i = 0; i < 2; ++i) {
            node[i] = w32(button_at(1, i) + ui_layers::choice_part::OBJECT);
            // Part coordinates are in sixteenths: 160 / 16 = 10, 320 / 16 = 20, and (800 - 160) /
            // 16 = 40 for the width.
            g_parts[{node[i], 0x802}] = plant_part({160, 320, 800, 480, 6, 1.0f, 1.0f, 0}); // 40 wide at (10, 20, 6)
            plant_decorations(node[i]);
        }
        // The call counts in the tests start here, so the calls made while building the window
        // stay out of them.
        g_log.clear();
    }
    void layout(uint32_t preset = 0) { call(0x3E7D4, {W, 0x555, 0x666, preset}); }
    // The builder's calls for button i: (id, add-x, stretched scale or 0).
    struct Deco {
        uint32_t id;
        uint32_t add_x;
        float stretch;
    };
    // Rebuilds the decoration steps from the order of the log: a part lookup names the part, the
    // offset call opens an entry, and a scale call belongs to the entry opened last. A scale
    // logged before the first offset would have no entry to go to.
    std::vector<Deco> decorations() {
        std::vector<Deco> out;
        uint32_t last_part_key = 0;
        for (size_t k = 0; k < g_log.size(); ++k) {
            const Call& c = g_log[k];
            // Key 0x802 is the box the text is placed on, not a decoration. The others are 0x200
            // plus the id, so 0x21E is reported as 0x1E.
            if (c.addr == ui_layers::FIND_PART_ENTRY && c.args[1] != 0x802) last_part_key = c.args[1];
            if (c.addr == ui_layers::ADD_CURRENT_OFFSET_X) out.push_back({last_part_key - 0x200, c.args[1], 0.0f});
            if (c.addr == ui_layers::SCALE_CURRENT_X) out.back().stretch = c.f12;
        }
        return out;
    }
};

TEST_F(ChoiceLayout, PresetPlacementAndChoiceMode) {
    // The second pass runs on the same window, so preset 7 also has to undo what preset 0
    // selected. Any nonzero preset is expected to pick the second choice.
    for (uint32_t preset : {0u, 7u}) {
        g_log.clear();
        // A nonzero start value, so that the 0 expected below must have been written by the
        // layout.
        psp_write32(data_progress::globals::SCRIPT_VAR_184, 9);
        layout(preset);
        const bool first = preset == 0;
        EXPECT_EQ(w32(W + ui_layers::message_window::ANSWER), first ? 1u : 2u);
        EXPECT_EQ(w32(button_at(1, 0) + ui_layers::choice_part::SELECTOR), first ? 1u : 0u);
        EXPECT_EQ(w32(button_at(1, 1) + ui_layers::choice_part::SELECTOR), first ? 0u : 1u);
        EXPECT_EQ(w32(W + ui_layers::message_window::FLAGS),
                  0x200u | 1u);
        EXPECT_EQ(w32(data_progress::globals::SCRIPT_VAR_184), 0u);
    }
    EXPECT_EQ(w32(item_at(2) + ui_layers::text_line::TEXT), 0x555u);
    EXPECT_EQ(w32(item_at(3) + ui_layers::text_line::TEXT), 0x666u);
    for (uint32_t k = 2; k < 4; ++k) {
        EXPECT_EQ(f32(item_at(k) + ui_layers::text_line::X + 0), 10.0f);
        EXPECT_EQ(f32(item_at(k) + ui_layers::text_line::X + 4), 20.0f);
        EXPECT_EQ(f32(item_at(k) + ui_layers::text_line::X + 8), 6.0f);
        EXPECT_EQ(w32(W + ui_layers::message_window::LINE_WORDS + 4 * k), (g_parts[{node[k - 2], 0x802}]));
    }
    EXPECT_EQ(w32(W + ui_layers::message_window::LINE_ENTRIES + 8), texts.first);
    EXPECT_EQ(w32(W + ui_layers::message_window::LINE_ENTRIES + 12), texts.second);
    EXPECT_EQ(f32(button_at(1, 0) + ui_layers::choice_part::WIDTH), 30.0f);
    EXPECT_EQ(f32(button_at(1, 1) + ui_layers::choice_part::WIDTH), 70.0f);
    // The slots found before are used again: no lookup the second time.
    EXPECT_EQ(count(ui_dialogs::CACHE_FIND_FONT), 0u);
    // The log was cleared at the start of the pass, so these are the two placements of the second
    // pass alone.
    EXPECT_EQ(count(ui_dialogs::PLACE_TEXT_BY_NAME), 2u);
    EXPECT_EQ(calls_to(ui_dialogs::PLACE_TEXT_BY_NAME)[0].args[0], ui_dialogs::globals::RESOURCE_CACHE);
    EXPECT_EQ(calls_to(ui_dialogs::PLACE_TEXT_BY_NAME)[1].args[1], item_at(3));
    // The last decoration part of button 1 is left focused: the UiObject of
    // the display object nested in it.
    const uint32_t last = g_parts[{node[1], 0x221}];
    ASSERT_NE(g_focused, 0u);
    EXPECT_EQ(w32(g_focused + 0x0C), w32(last + gfx_display::child_element::NESTED));
}

TEST_F(ChoiceLayout, WideningStepsByOverflow) {
    struct Row {
        float overflow, d;
        uint32_t plain, stretched;
    };
    // The rows sit on both sides of the steps: an exact fit does not widen, 0.5 already gives 21,
    // 41.9 still gives 21 and 42 gives 31. The offsets are compared as raw argument words, hence
    // the negative numbers cast to unsigned.
    for (Row row : {Row{0.0f, 0, 0, 0}, Row{-5.0f, 0, 0, 0}, Row{0.5f, 21, (uint32_t)-21, (uint32_t)-2},
                    Row{21.0f, 21, (uint32_t)-21, (uint32_t)-2}, Row{41.9f, 21, (uint32_t)-21, (uint32_t)-2},
                    Row{42.0f, 31, (uint32_t)-31, (uint32_t)-2}, Row{100.0f, 52, (uint32_t)-52, (uint32_t)-4}}) {
        // A widening outlives its layout, so without a fresh window each row would start from the
        // one before it.
        SetUp();
        psp_write_f32(texts.first + ui_text::text_object::MEASURED_W, 40.0f + row.overflow);
        layout();
        const uint32_t b = button_at(1, 0);
        const bool widened = row.d != 0;
        EXPECT_EQ(f32(b + ui_layers::choice_part::WIDENING), row.d) << row.overflow;
        EXPECT_EQ(f32(b + ui_layers::choice_part::SHIFT), widened ? -row.d : 0.0f);
        // The middle parts are 42 wide and must cover the widening on both sides: for d = 21 this
        // is (42 + 42) / 42 = 2.
        const float stretch = widened ? (2.0f * row.d + 42.0f) / 42.0f : 1.0f;
        EXPECT_EQ(f32(b + ui_layers::choice_part::STRETCH), stretch);
        const auto offsets = calls_to(ui_text::SET_OFFSET);
        ASSERT_EQ(offsets.size(), widened ? 2u : 1u) << row.overflow; // button 1's 70 always overflows
        if (widened) {
            EXPECT_EQ(offsets[0].args[0], texts.first);
            EXPECT_EQ(offsets[0].vec, (std::array<float, 3>{-row.d, 0.0f, 0.0f}));
        }
        EXPECT_EQ(count(ui_text::APPLY), 2u);
        const auto deco = decorations();
        // Six parts for each button; button 0, the one whose text varies, comes first and is the
        // one checked below.
        ASSERT_EQ(deco.size(), 12u);
        const uint32_t ids[6] = {0x1E, 0x1F, 0x22, 0x23, 0x20, 0x21};
        for (uint32_t j = 0; j < 6; ++j) {
            EXPECT_EQ(deco[j].id, ids[j]);
            const bool st = ids[j] == 0x22 || ids[j] == 0x23;
            EXPECT_EQ(deco[j].add_x, st ? row.stretched : row.plain) << row.overflow << " " << j;
            // A stretched part gets its scale call even when nothing is widened, with 1.0. The 0.0
            // of the other parts means that no scale call was logged.
            EXPECT_EQ(deco[j].stretch, st ? stretch : 0.0f);
        }
        // One offset for each of the twelve parts, but a scale just for the two stretched parts of
        // each button.
        EXPECT_EQ(count(ui_layers::SET_CURRENT_OFFSET), 12u);
        EXPECT_EQ(count(ui_layers::SET_CURRENT_SCALE), 4u);
        EXPECT_EQ(calls_to(ui_layers::SET_CURRENT_SCALE)[0].f12, 1.0f);
        EXPECT_EQ(calls_to(ui_layers::SET_CURRENT_SCALE)[0].f13, 1.0f);
    }
}

TEST_F(ChoiceLayout, ALaterFittingTextKeepsTheWidening) {
    psp_write_f32(texts.first + ui_text::text_object::MEASURED_W, 82.0f); // overflow 42: d = 31
    layout();
    psp_write_f32(texts.first + ui_text::text_object::MEASURED_W, 10.0f);
    // Drops the first layout's calls, so the offsets and decorations below come from the fitting
    // text.
    g_log.clear();
    layout();
    EXPECT_EQ(f32(button_at(1, 0) + ui_layers::choice_part::WIDENING), 31.0f);
    EXPECT_EQ(f32(button_at(1, 0) + ui_layers::choice_part::WIDTH), 10.0f);
    // The parts are shifted by the kept 31 although the new text is 30 units narrower than the
    // box.
    EXPECT_EQ(decorations()[0].add_x, (uint32_t)-31);
    EXPECT_EQ(count(ui_text::SET_OFFSET), 1u); // only button 1
}

TEST_F(ChoiceLayout, MissingNodeResourceOrTextObjectSkipsItsSteps) {
    // Choice 0 without a node: no part, no box, its decorations skipped;
    // choice 1 without a resource: its text-object slot stays 0.
    psp_write32(button_at(1, 0) + ui_layers::choice_part::OBJECT, 0);
    // With both text-object slots at 0 the layout has to look for them again, and with no
    // resources that search ends before FIND_TEXT_OBJECT.
    psp_write32(W + ui_layers::message_window::LINE_ENTRIES + 12, 0);
    g_resources.clear();
    psp_write32(W + ui_layers::message_window::LINE_ENTRIES + 8, 0);
    layout();
    EXPECT_EQ(w32(W + ui_layers::message_window::LINE_WORDS + 8), 0u);
    EXPECT_EQ(w32(W + ui_layers::message_window::LINE_ENTRIES + 8), 0u);
    EXPECT_EQ(w32(W + ui_layers::message_window::LINE_ENTRIES + 12), 0u);
    EXPECT_EQ(w32(W + ui_layers::message_window::LINE_WORDS + 12), (g_parts[{node[1], 0x802}]));
    // Choice 1 has a node, so its text is still placed on the box; what the missing text object
    // costs it is the measured width, which stays 0.
    EXPECT_EQ(f32(item_at(3) + ui_layers::text_line::X), 10.0f);
    EXPECT_EQ(f32(button_at(1, 1) + ui_layers::choice_part::WIDTH), 0.0f);
    EXPECT_EQ(count(ui_text::APPLY), 0u);
    EXPECT_EQ(count(ui_dialogs::FIND_TEXT_OBJECT), 0u);
    EXPECT_EQ(decorations().size(), 6u);
    // The answer and the choice mode do not depend on the parts: the window still takes a choice.
    EXPECT_EQ(w32(W + ui_layers::message_window::ANSWER), 1u);
    EXPECT_TRUE(w32(W + ui_layers::message_window::FLAGS) & ui_layers::message_window::FLAG_CHOICE);
    EXPECT_GE(ui_windows_guard_count(MW_GUARD_MISSING), 4u);
    // A resource without the text object: the slot stays 0 too.
    SetUp();
    // The resources exist again after SetUp, so this time both searches reach FIND_TEXT_OBJECT and
    // come back empty.
    g_entries.clear();
    psp_write32(W + ui_layers::message_window::LINE_ENTRIES + 8, 0);
    layout();
    EXPECT_EQ(w32(W + ui_layers::message_window::LINE_ENTRIES + 8), 0u);
    EXPECT_EQ(w32(W + ui_layers::message_window::LINE_ENTRIES + 12), 0u);
    EXPECT_EQ(count(ui_dialogs::FIND_TEXT_OBJECT), 2u);
    EXPECT_EQ(count(ui_text::APPLY), 0u);
    // Decoration parts without a display object: the result word still 0.
    SetUp();
    // Replants the parts of both nodes without their display objects, so the part lookup succeeds
    // but there is nothing to move.
    for (uint32_t n : node) plant_decorations(n, true);
    psp_write32(data_progress::globals::SCRIPT_VAR_184, 4);
    layout();
    EXPECT_EQ(w32(data_progress::globals::SCRIPT_VAR_184), 0u);
    EXPECT_EQ(count(ui_layers::SET_CURRENT_OFFSET), 0u);
}

} // namespace
