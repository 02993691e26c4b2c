// The element set-up: objects, states, screen elements, priorities and
// display flags, as the fields record them.
#include "screen9_kit.h"
#include "guest/scenes/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

#include <map>
#include <memory>
#include <tuple>

namespace s9 {
namespace {

// Records calls that act on whichever object is current, so that the element set-up can be checked
// object by object. The fixture plants the world, installs answers that store each such call with
// the current object, and runs the set-up once before each test. The tests then only read the
// results: the object fields, the recorded acts and the general call log. Expected values mostly
// refer to objects through the fields the set-up filled, and the first test ties those fields to
// their parts and parents.
struct OnCurrent {
    uint32_t addr, object;
    std::array<uint32_t, 8> args;
};
// Kept in call order and emptied for each test before the set-up runs.
std::vector<OnCurrent> g_acts;

struct Screen9Setup : Screen9 {
    void SetUp() override {
        Screen9::SetUp();
        g_acts.clear();
        // These calls get no object argument that the tests could compare; they work on g_current.
        // It has to be stored at the moment of the call, since later calls change it.
        for (uint32_t a : {ui_layers::BIND_ELEMENT, ui_layers::SET_CURRENT_PRIORITY, ui_layers::RESTART_CURRENT,
                           ui_layers::SET_CURRENT_SHOWN, ui_screens::BIND_ANCHOR, ui_list_sources::SOURCE4_BIND})
            answer(a, [a](const Call& c) {
                g_acts.push_back({a, g_current, c.args});
                return 0u;
            });
        // The directory must exist before the set-up runs, because the set-up draws the item page.
        directory_of(12);
        // The 0xC3 pattern makes a half that the set-up skips recognisable afterwards as 0xC3C3.
        kit::fill(kObj + PANEL_OBJ, 292 - 48, 0xC3);
        // The captions' resource names, as the module's data holds them.
        kit::plant_str(T_CAPTION_A, "capA");
        kit::plant_str(T_CAPTION_B, "capB");
        // Every byte keeps what the test world planted, so the check below
        // sees each byte the set-up writes.
        guard_ = std::make_unique<kit::Untouched>(kObj, SIZE, kit::Fields{{0, SIZE}});
        rk::call(F_SETUP, {kObj});
    }
    // Finds a created object by part name, id and instance together, because some parts are used
    // more than once. If there is no match the test is marked failed, but it carries on with 0.
    static uint32_t object(uint32_t name, uint32_t id, uint32_t instance) {
        for (const Object& o : g_objects)
            if (o.name == name && o.id == id && o.instance == instance) return o.addr;
        ADD_FAILURE() << std::hex << name << ' ' << id << ' ' << instance;
        return 0;
    }
    std::unique_ptr<kit::Untouched> guard_;
    // Filters by called function and keeps the call order, which the tests compare as well.
    static std::vector<OnCurrent> acts(uint32_t addr) {
        std::vector<OnCurrent> out;
        for (const OnCurrent& a : g_acts)
            if (a.addr == addr) out.push_back(a);
        return out;
    }
};

TEST_F(Screen9Setup, ObjectsComeFromTheirPartsUnderTheirParents) {
    const uint32_t options = object(P_OPTIONS, 0, 0), panel = object(P_PANEL, 0, 0);
    const uint32_t entry = object(P_ENTRY_VIEW, 30, 0);
    struct Row {
        uint32_t at, name, id, instance, parent;
    };
    // Each row gives the field that holds the object, then its part, id, instance and parent.
    // Parent 0 marks a top-level object, whose parent is not compared.
    std::vector<Row> rows = {
        {OPTIONS_OBJ, P_OPTIONS, 0, 0, 0},
        {OPTIONS_STATIC_OBJ, P_OPTIONS_STATIC, 20, 0, options},
        {PANEL_OBJ, P_PANEL, 0, 0, 0},
        {STATIC_OBJS, P_STATIC0, 20, 0, panel},
        {STATIC_OBJS + 4, P_STATIC1, 21, 0, panel},
        {ITEM_LEAVE_OBJ, P_LEAVE, 23, 0, panel},
        {LIST_LEAVE_OBJ, P_LEAVE, 22, 1, panel},
        {ENTRY_VIEW_OBJ, P_ENTRY_VIEW, 30, 0, panel},
        {CAPTION_A_OBJ, P_CAPTION_A, 31, 0, panel},
        {CAPTION_B_OBJ, P_CAPTION_B, 32, 0, panel},
        {LIST_PANEL_OBJ, P_LIST_PANEL, 33, 0, panel},
        {HEADER_OBJ, P_HEADER, 40, 0, panel},
        {MODE_OBJ, P_MODE, 1, 0, entry},
        {STOP_OBJ, P_STOP, 2, 0, entry},
        {PLAYBACK_OBJ, P_PLAYBACK, 3, 0, entry},
    };
    // Item rows sit 8 bytes apart in the object, all made from one part, with ids 50..57 and
    // instances 0..7.
    for (uint32_t i = 0; i < 8; ++i) rows.push_back({ITEM_ROW_OBJS + 8 * i, P_ITEM_ROW, 50 + i, i, panel});
    for (const Row& r : rows) {
        const uint32_t o = w(kObj + r.at);
        EXPECT_EQ(o, object(r.name, r.id, r.instance)) << r.at;
        for (const Object& x : g_objects)
            if (x.addr == o && r.parent != 0) {
                EXPECT_EQ(x.parent, r.parent) << r.at;
            }
    }
    // Fifteen listed objects and eight item rows make 23; an extra creation would fail here.
    EXPECT_EQ(g_objects.size(), rows.size());
    // The item leave object is made before the list leave object.
    EXPECT_LT(w(kObj + ITEM_LEAVE_OBJ), w(kObj + LIST_LEAVE_OBJ));
    // In each 8-byte row entry this half is never written, so the fill pattern is still there.
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(psp_read16(kObj + 96 + 8 * i), 0xC3C3u);
    EXPECT_EQ(nth(ui_layers::CREATE_IN_LAYER, 0).args[1], 0u);
    EXPECT_EQ(nth(ui_layers::CREATE_IN_LAYER, 0).args[4], 1u);
    EXPECT_EQ(nth(ui_layers::CREATE_IN_LAYER, 1).args[4], 1u);
}

// Besides the element fields, the item page's drawer that the set-up runs
// records the header item's id.
TEST_F(Screen9Setup, WritesOnlyTheElementFields) { EXPECT_TRUE(guard_->only({{48, 244}, {308, 4}})); }

TEST_F(Screen9Setup, StatesAreBoundToTheirObjects) {
    std::map<uint32_t, std::tuple<uint32_t, uint32_t, uint32_t>> want; // id -> object, variant, flag A
    // Describes a run of consecutive state ids on one object. For the playback group, first 15 and
    // variant 2 give state 17, stored in the third half of its field.
    auto group = [&](uint32_t first, uint32_t object_at, std::vector<uint32_t> flags, uint32_t field) {
        for (uint32_t v = 0; v < flags.size(); ++v) {
            want[first + v] = {w(kObj + object_at), v, flags[v]};
            EXPECT_EQ(sh(kObj + field + 2 * v), (int)(first + v));
        }
    };
    group(0, OPTIONS_OBJ, {1, 1, 1}, OPTION_CURSORS);
    group(3, PANEL_OBJ, {0, 1, 0, 0, 0, 1, 0}, PANEL_ELEMS);
    group(10, MODE_OBJ, {1, 1, 1}, MODE_ICONS);
    group(13, STOP_OBJ, {1, 0}, STOP_ELEMS);
    group(15, PLAYBACK_OBJ, {1, 1, 1}, PLAYBACK_ICONS);
    group(18, LIST_PANEL_OBJ, {1, 0}, LIST_PANEL_ELEMS);
    const auto binds = acts(ui_layers::BIND_ELEMENT);
    // The six groups hold 3 + 7 + 3 + 2 + 3 + 2 = 20 states. The loop below indexes all 20, so a
    // wrong count must stop the test first.
    ASSERT_EQ(binds.size(), 20u);
    for (uint32_t k = 0; k < 20; ++k) {
        EXPECT_EQ(binds[k].args[1], k);
        EXPECT_EQ(std::make_tuple(binds[k].object, binds[k].args[2], binds[k].args[3]), want[k]) << k;
        EXPECT_EQ(binds[k].args[4], 1u);
    }
    // Five groups start on their first state. The panel's first state, 3, is not restarted here;
    // it appears among the START_CUE arguments checked next.
    EXPECT_EQ(restarted(), (std::vector<uint32_t>{0, 10, 13, 15, 18}));
    const Call slot = nth(ui_windows::START_CUE, 0);
    EXPECT_EQ(std::vector<uint32_t>(slot.args.begin(), slot.args.begin() + 6),
              (std::vector<uint32_t>{kPage, 0, 3, 0, 4, 0}));
    const auto source = acts(ui_list_sources::SOURCE4_BIND);
    ASSERT_EQ(source.size(), 1u);
    EXPECT_EQ(source[0].object, w(kObj + ENTRY_VIEW_OBJ));
    EXPECT_EQ(source[0].args[1], 0u);
    EXPECT_EQ(source[0].args[2], 4u);
}

TEST_F(Screen9Setup, ScreenElementsAreAttachedAndNumbered) {
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> want; // element, object, offset
    for (uint32_t n = 0; n < 6; ++n) want.push_back({n, w(kObj + OPTIONS_OBJ), n});
    want.push_back({6, w(kObj + CAPTION_A_OBJ), 0});
    want.push_back({7, w(kObj + CAPTION_B_OBJ), 0});
    // In the list panel, names use offsets 0..10 and numbers 11..21. Row 2 therefore has element
    // 12 at offset 2 and element 13 at offset 13.
    for (uint32_t r = 0; r < 11; ++r) {
        want.push_back({8 + 2 * r, w(kObj + LIST_PANEL_OBJ), r});
        want.push_back({9 + 2 * r, w(kObj + LIST_PANEL_OBJ), 11 + r});
    }
    want.push_back({30, w(kObj + HEADER_OBJ), 0});
    for (uint32_t i = 0; i < 8; ++i) want.push_back({31 + i, w(kObj + ITEM_ROW_OBJS + 8 * i), 0});
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> got;
    for (const OnCurrent& a : acts(ui_screens::BIND_ANCHOR)) got.push_back({a.args[1], a.object, a.args[2]});
    EXPECT_EQ(got, want);
    std::vector<uint32_t> values;
    for (const Call& c : calls_to(ui_screens::ATTACH_ITEM)) {
        EXPECT_EQ(c.args[1], c.args[2]);
        values.push_back(c.args[1]);
    }
    // 6 labels, 2 captions, 22 list cells, the header and 8 item rows make 39.
    EXPECT_EQ(values.size(), 39u);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(sh(kObj + OPTION_LABELS_A + 2 * k), (int)k);
        EXPECT_EQ(sh(kObj + OPTION_LABELS_B + 2 * k), (int)(3 + k));
    }
    for (uint32_t r = 0; r < 11; ++r) {
        EXPECT_EQ(sh(kObj + LIST_NAME_ELEMS + 2 * r), (int)(8 + 2 * r));
        EXPECT_EQ(sh(kObj + LIST_NUMBER_ELEMS + 2 * r), (int)(9 + 2 * r));
    }
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(sh(kObj + ITEM_ROW_ELEMS + 8 * i), (int)(31 + i));
    EXPECT_EQ(sh(kObj + HEADER_ELEM), 30);
    EXPECT_EQ(sh(kObj + CAPTION_A_ELEM), 6);
    EXPECT_EQ(sh(kObj + CAPTION_B_ELEM), 7);
    // The captions' fixed texts, style 5; the labels blanked.
    std::vector<std::pair<uint32_t, uint32_t>> captions;
    // The item page also writes texts by key, so only the two caption elements are picked out.
    for (const Call& c : calls_to(ui_screens::ITEM_TEXT_BY_KEY))
        if (c.args[1] == 6 || c.args[1] == 7) {
            captions.push_back({c.args[1], c.args[3]});
            EXPECT_EQ(c.args[2], 5u);
        }
    EXPECT_EQ(captions, (std::vector<std::pair<uint32_t, uint32_t>>{{6, kit::name_hash("capA")},
                                                                   {7, kit::name_hash("capB")}}));
    std::vector<uint32_t> blanks;
    // The empty list rows are blanked by the same call on elements 8..29, so the labels are
    // selected by number.
    for (const Call& c : calls_to(ui_screens::ITEM_TEXT_BY_STRING))
        if (c.args[1] <= 5) blanks.push_back(c.args[1]);
    EXPECT_EQ(blanks, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(Screen9Setup, PrioritiesDisplayFlagsAndBothPagesDrawn) {
    // The two leave objects are absent from this list, so giving either of them a priority would
    // fail the comparison.
    std::vector<std::pair<uint32_t, uint32_t>> want = {
        {w(kObj + OPTIONS_OBJ), 10},        {w(kObj + OPTIONS_STATIC_OBJ), 9}, {w(kObj + PANEL_OBJ), 50},
        {w(kObj + STATIC_OBJS), 20},        {w(kObj + STATIC_OBJS + 4), 20},  {w(kObj + ENTRY_VIEW_OBJ), 30},
        {w(kObj + MODE_OBJ), 29},           {w(kObj + STOP_OBJ), 29},         {w(kObj + PLAYBACK_OBJ), 29},
        {w(kObj + CAPTION_A_OBJ), 30},      {w(kObj + CAPTION_B_OBJ), 30},    {w(kObj + LIST_PANEL_OBJ), 40},
        {w(kObj + HEADER_OBJ), 30},
    };
    for (uint32_t i = 0; i < 8; ++i) want.push_back({w(kObj + ITEM_ROW_OBJS + 8 * i), 35});
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (const OnCurrent& a : acts(ui_layers::SET_CURRENT_PRIORITY)) got.push_back({a.object, a.args[1]});
    EXPECT_EQ(got, want);
    // Packs the three arguments into one value on a base of 3. The entry view's 0x100B is 3 + 8 +
    // 0x1000, so its first and third arguments are set and the second is not.
    auto flags = [](const OnCurrent& a) { return 3 | (a.args[1] ? 8 : 0) | (a.args[2] ? 0x10 : 0) | (a.args[3] ? 0x1000 : 0); };
    std::vector<std::pair<uint32_t, uint32_t>> want_flags = {
        {w(kObj + OPTIONS_STATIC_OBJ), 0xB}, {w(kObj + STATIC_OBJS), 0x3}, {w(kObj + STATIC_OBJS + 4), 0xB},
        {w(kObj + ENTRY_VIEW_OBJ), 0x100B},  {w(kObj + CAPTION_A_OBJ), 0xB}, {w(kObj + CAPTION_B_OBJ), 0xB},
        {w(kObj + HEADER_OBJ), 0xB},
    };
    for (uint32_t i = 0; i < 8; ++i) want_flags.push_back({w(kObj + ITEM_ROW_OBJS + 8 * i), 0xB});
    std::vector<std::pair<uint32_t, uint32_t>> got_flags;
    for (const OnCurrent& a : acts(ui_layers::RESTART_CURRENT)) got_flags.push_back({a.object, (uint32_t)flags(a)});
    EXPECT_EQ(got_flags, want_flags);
    // The options panel closed: value 0 on it; options_open 0.
    const auto values = acts(ui_layers::SET_CURRENT_SHOWN);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].object, w(kObj + OPTIONS_OBJ));
    EXPECT_EQ(values[0].args[1], 0u);
    EXPECT_EQ(w(kObj + OPTIONS_OPEN), 0u);
    // Both pages drawn once: the list rows (11 rows of empties) then the item page.
    EXPECT_EQ(calls_to(scenes::ITEM_LIST_AT).size(), 9u);
    EXPECT_EQ(w(kObj + ITEM_RECORD_ID), 100u);
    const auto all = callees();
    // With an empty list, the list page ends on blank strings. A text by key as the last call
    // shows that the item page was drawn after it.
    EXPECT_EQ(all.back(), (uint32_t)ui_screens::ITEM_TEXT_BY_KEY);
}

} // namespace
} // namespace s9
