// The frame objects as a table of rows (layer, element, priority, flags,
// pivot, position, transform), the variant cases of +48 and +76, the part
// selection of +60 and the layer-event fan-out.
#include "module_kit.h"
#include "guest/gfx/bundles/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/text/exports.h"

namespace {

using mk::kScene;

// Builds the frame's display objects by calling guest routines directly, then compares each
// object's fields and the logged display calls with tables of expected values. This helper gives
// every test the same start: a reset kit, the chosen variant, part selector 1 and three animation
// bytes. The element and part tables are filled with consecutive numbers, so a value found in an
// object tells which entry was read: element 33 is entry 3, part 0x70B is entry 11. Tests that
// need jump tables, locators or ready-made objects plant them after calling it.
void frame_scene(uint32_t variant) {
    mk::setup();
    kit::plant32(data_progress::globals::PLAY_REQUEST + RQ_VARIANT, {variant});
    kit::plant16(data_progress::globals::PLAY_REQUEST + RQ_PART_SELECTOR, {1});
    kit::plant8(data_progress::globals::PLAY_REQUEST + RQ_ANIM_BYTES, {2, 3, 4});
    for (uint32_t k = 0; k < 7; ++k) kit::plant8(MOD_VARIANT_ELEMENTS + k, {(uint8_t)(30 + k)});
    for (uint32_t k = 0; k < 12; ++k) kit::plant16(MOD_PART_IDS + 2 * k, {(uint16_t)(0x700 + k)});
    // Rounding toward zero gives -1 here, while rounding down, as an arithmetic shift does, would
    // give -2.
    mk::g_width[8] = -33; // +60: a pivot of -1, not -2
}

struct Row { uint32_t field, layer, element, priority, flags; int32_t px, py, x, y; bool transformed; };

TEST(ModuleSceneFrame, ObjectsOfTheFrame) {
    frame_scene(0);
    for (uint32_t f : {0x00029874u, 0x000298C4u, 0x000299D0u, 0x00029A9Cu}) rk::call(f, {kScene});
    const uint32_t frame = mk::sw(MS_FRAME);
    // Every coordinate is different, so an object placed by the wrong label shows up in its row:
    // 0x199 must reach MS_PART as 1, 2 and 0x18B must reach MS_BASELINE as 11, 12.
    const std::pair<uint32_t, std::pair<int16_t, int16_t>> locs[] = {
        {0x199, {1, 2}}, {0x19C, {3, 4}}, {0x19A, {5, 6}}, {0x19B, {7, 8}}, {0x197, {9, 10}}, {0x18B, {11, 12}}};
    for (const auto& l : locs) mk::g_locators[{frame, l.first}] = l.second;
    // The locator lookups of +60..+72 came before the locators existed: place them again.
    frame_scene(0);
    // Locators are keyed by the frame's address, which must be known before the frame is built.
    // Objects are handed out in order and the frame is the fourth, hence object 3; the assertion
    // after the calls confirms it.
    for (const auto& l : locs) mk::g_locators[{mk::object(3), l.first}] = l.second;
    for (uint32_t f : {0x00029874u, 0x000298C4u, 0x000299D0u, 0x00029A9Cu, 0x00029DC0u, 0x00029E7Cu, 0x00029F48u})
        rk::call(f, {kScene});
    ASSERT_EQ(mk::sw(MS_FRAME), mk::object(3));
    // This test does not plant MOD_FRAME_CASES, and MS_NOTE_FRAME gets element 13; VariantCases
    // plants it and gets 11 for the same variant 0. MS_FIXED alone has a place that is neither
    // zero nor taken from a locator.
    const Row rows[] = {
        {MS_PLAIN_A, 0, 15, 50, 0x000F, 0, 0, 0, 0, false},
        {MS_NOTE_FRAME, 0, 13, 50, 0x0005, 0, 0, 0, 0, true},
        {MS_PLAIN_B, 0, 2, 45, 0x0005, 0, 0, 0, 0, false},
        {MS_FRAME, 0, 14, 44, 0x0605, 0, 0, 0, 0, true},
        {MS_PART, 0, 8, 44, 0x4401, -1, 6, 1, 2, true},
        {MS_ANIM_A, 0, 6, 44, 0x4401, 10, 6, 3, 4, true},
        {MS_ANIM_B, 0, 9, 44, 0x4401, 10, 6, 5, 6, true},
        {MS_ANIM_C, 0, 7, 44, 0x4401, 10, 6, 7, 8, true},
        {MS_VARIANT_OBJ, 1, 30, 44, 0x000B, 10, 6, 9, 10, false},
        {MS_FIXED, 0, 18, 44, 0x0405, 10, 6, 239, 242, true},
        {MS_BASELINE, 0, 10, 48, 0x000F, 10, 6, 11, 12, false},
    };
    std::set<uint32_t> transformed;
    for (const rk::Call& c : mk::calls(gfx_display::UPDATE_OBJECT)) {
        EXPECT_EQ(c.args[0], mk::kBundles);
        transformed.insert(c.args[1]);
    }
    for (const Row& r : rows) {
        const uint32_t obj = mk::sw(r.field);
        ASSERT_NE(obj, 0u) << r.field;
        EXPECT_EQ(psp_read8(obj + gfx_display::display_object::LT_LAYER), r.layer) << r.field;
        EXPECT_EQ(mk::w(obj + 0x1F0), r.element) << r.field;
        EXPECT_EQ(psp_read16(obj + gfx_display::display_object::FLAGS), r.flags) << r.field;
        EXPECT_EQ((std::vector<int32_t>{mk::s16(obj + gfx_display::display_object::PIVOT),
                                        mk::s16(obj + gfx_display::display_object::PIVOT_Y),
                                        mk::s16(obj + gfx_display::display_object::PLACE),
                                        mk::s16(obj + gfx_display::display_object::PLACE_Y)}),
                  (std::vector<int32_t>{r.px, r.py, r.x, r.y}))
            << r.field;
        EXPECT_EQ(transformed.count(obj) == 1, r.transformed) << r.field;
        // No two rows share an element, so element and layer together find the row's own call. The
        // flag makes a row fail when no call matches, which the loop alone would let pass.
        bool placed = false;
        for (const rk::Call& c : mk::calls(gfx_bundles::LAYER_TABLE_MOVE)) {
            if (c.args[3] == r.element && c.args[2] == r.layer) {
                EXPECT_EQ(c.args[4], r.priority) << r.field;
                placed = true;
            }
        }
        EXPECT_TRUE(placed) << r.field;
    }
    // The animation bytes 2, 3 and 4 are stored shifted left by 7, so the first becomes 256.
    EXPECT_EQ(mk::w(mk::sw(MS_ANIM_A) + gfx_display::display_object::POS), 2u << 7);
    EXPECT_EQ(mk::w(mk::sw(MS_ANIM_B) + gfx_display::display_object::POS), 3u << 7);
    EXPECT_EQ(mk::w(mk::sw(MS_ANIM_C) + gfx_display::display_object::POS), 4u << 7);
    EXPECT_EQ(mk::w(mk::sw(MS_FIXED) + gfx_display::display_object::POS), 0u);
    const auto draw = mk::calls(gfx_display::SET_RECT_MODE);
    ASSERT_EQ(draw.size(), 2u);
    EXPECT_EQ((std::vector<uint32_t>{draw[0].args[1], draw[0].args[2], draw[1].args[1], draw[1].args[2]}),
              (std::vector<uint32_t>{mk::sw(MS_FIXED), 1, mk::sw(MS_BASELINE), 0}));
    for (const rk::Call& c : mk::calls(gfx_display::LABELLED_CHILD_POSITION)) {
        EXPECT_EQ(c.args[4], c.args[2] == 0x18B ? 0u : 1u) << std::hex << c.args[2];
    }
    const auto part = mk::calls(gfx_display::PLAY_LABELLED_PART);
    ASSERT_EQ(part.size(), 1u);
    EXPECT_EQ((std::vector<uint32_t>{part[0].args[1], part[0].args[2]}), (std::vector<uint32_t>{mk::sw(MS_PART), 0x701}));
}

TEST(ModuleSceneFrame, VariantCases) {
    // The seven entries reuse four addresses: variants 4, 5 and 6 repeat 0, 1 and 2. Variant 3 has
    // its own address but yields element 13, as variant 2 does.
    const uint32_t rows[7] = {0x00029908, 0x00029930, 0x00029958, 0x00029980, 0x00029908, 0x00029930, 0x00029958};
    struct Case { uint32_t variant, element, variant_element; };
    // Variants 7 and 0xFFFFFFFF lie past the tables: the frame falls back to element 13 and the
    // other object to entry 0, which is 30. The guard counts once, although two routines run.
    for (const Case& c : {Case{0, 11, 30}, Case{1, 12, 31}, Case{2, 13, 32}, Case{3, 13, 33}, Case{6, 13, 36},
                          Case{7, 13, 30}, Case{0xFFFFFFFF, 13, 30}}) {
        frame_scene(c.variant);
        for (uint32_t k = 0; k < 7; ++k) kit::plant32(MOD_FRAME_CASES + 4 * k, {rows[k]});
        rk::call(0x000298C4, {kScene});
        rk::call(0x00029DC0, {kScene});
        EXPECT_EQ(mk::w(mk::sw(MS_NOTE_FRAME) + 0x1F0), c.element) << c.variant;
        EXPECT_EQ(psp_read16(mk::sw(MS_NOTE_FRAME) + gfx_display::display_object::FLAGS), 5u);
        EXPECT_EQ(mk::w(mk::sw(MS_VARIANT_OBJ) + 0x1F0), c.variant_element) << c.variant;
        EXPECT_EQ(module_scene_guard_count(MOD_GUARD_VARIANT), c.variant < 7 ? 0u : 1u);
    }
}

TEST(ModuleSceneFrame, PartSelection) {
    struct Case { int32_t selector; uint32_t id; uint32_t guards; };
    // The selector wraps at 12 entries, so 13 reads entry 1. Both -1 and -13 leave a remainder of
    // -1, which lands on entry 11 and is counted by the guard.
    for (const Case& c : {Case{0, 0x700, 0}, Case{12, 0x700, 0}, Case{13, 0x701, 0}, Case{11, 0x70B, 0},
                          Case{-1, 0x70B, 1}, Case{-13, 0x70B, 1}}) {
        frame_scene(0);
        const uint32_t obj = mk::object(40);
        kit::fill(obj, 0x200, 0);
        // Bit 0x20 is set beforehand so that its removal can be seen: 0x4421 must become 0x4401
        // with the other bits kept.
        kit::plant16(obj + gfx_display::display_object::FLAGS, {0x4421});
        kit::plant32(kScene + MS_PART, {obj});
        rk::call(0x00029A20, {kScene, (uint32_t)c.selector});
        EXPECT_EQ(mk::calls(gfx_display::PLAY_LABELLED_PART)[0].args[2], c.id) << c.selector;
        EXPECT_EQ(psp_read16(obj + gfx_display::display_object::FLAGS), 0x4401u);
        EXPECT_EQ(module_scene_guard_count(MOD_GUARD_SELECTOR), c.guards) << c.selector;
    }
}

TEST(ModuleSceneFrame, EventFanOut) {
    for (uint32_t e : {0u, 4u, 5u, 7u}) {
        frame_scene(0);
        kit::plant32(kScene + TP_OBJECT, {MOD_TITLE_OBJECT});
        // The lookups have answers for every event, so only the event number can decide whether
        // the title is touched.
        mk::g_answer[ui_dialogs::CACHE_FIND_FONT] = 0x09C00000;
        mk::g_answer[ui_dialogs::FIND_TEXT_OBJECT] = 0x09C10000;
        rk::call(0x0002981C, {kScene, e});
        std::vector<uint32_t> want = {gfx_bundles::LAYER_TABLE_EVENT, play_scene::POOL_EVENT};
        if (e == 4) want.insert(want.end(),
                                {ui_dialogs::CACHE_FIND_FONT, ui_dialogs::FIND_TEXT_OBJECT, ui_text::SCROLL_CENTRED, ui_text::APPLY});
        // The whole call list is compared, so order counts and extra calls fail: the layer table
        // comes first, then the pool, and only event 4 adds the four text calls.
        EXPECT_EQ(rk::callees(), want) << e;
        EXPECT_EQ(mk::calls(gfx_bundles::LAYER_TABLE_EVENT)[0].args[0], gfx_bundles::globals::LAYER_TABLE);
        EXPECT_EQ(mk::calls(play_scene::POOL_EVENT)[0].args[0], kScene + MS_POOL);
        EXPECT_EQ(mk::calls(play_scene::POOL_EVENT)[0].args[1], e);
    }
}

} // namespace
