// The screen object: construction, the deleting destructor, init with and
// without a scene package, the empty hook and the row refresh.
#include "screen5_kit.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

using namespace s5;

TEST_F(Screen5, ConstructionClearsTheStateAndTheListsAndLeavesTheRest) {
    // Zero and 0xFF are both values the constructor writes, so the object is filled with 0xC3 to
    // make a skipped byte stand out.
    kit::fill(kObj, MS5_SIZE, 0xC3);
    {
        // Only the fields the constructor names are written, at their widths.
        const kit::Untouched u(kObj, 0x640);
        EXPECT_EQ(rk::call(MS5_CTOR, {kObj}), kObj);
        // Pairs are offset and width. The runs {974, 540} and {1514, 36} touch, since 974 + 540 =
        // 1514, and end at 1550, where the 38 spare bytes begin.
        EXPECT_TRUE(u.only({{0, 2}, {4, 4}, {8, 16}, {24, 4}, {28, 2}, {32, 4}, {966, 1}, {967, 1}, {968, 2},
                            {970, 2}, {972, 1}, {973, 1}, {974, 540}, {1514, 36}, {1592, 4}, {1596, 2}, {1598, 2}}));
        g_log.clear();
    }
    // The second run starts from a cleared log and a fresh fill, so the memset list below belongs
    // to one construction and no value survives from the first.
    kit::fill(kObj, MS5_SIZE, 0xC3);
    EXPECT_EQ(rk::call(MS5_CTOR, {kObj}), kObj);
    EXPECT_EQ(w(kObj + ui_screens::menu_screen::VTABLE), 0xF7198u);
    EXPECT_EQ(h(kObj + ui_screens::menu_screen::ARENA), 0u);
    for (uint32_t at : {ui_screens::menu_screen::LAYERS, SCR5_STEPS, SCR5_STEPS + 4, SCR5_STEPS + 8, SCR5_STEPS + 12,
                        ui_screens::menu_screen::PAGE, SCR5_REDRAW_PENDING})
        EXPECT_EQ(w(kObj + at), 0u) << at;
    for (uint32_t at : {SCR5_COUNTDOWN, SCR5_CATEGORY_NOW, SCR5_CURSOR, SCR5_LIST_COUNT}) EXPECT_EQ(h(kObj + at), 0u) << at;
    for (uint32_t at : {SCR5_GROUP, SCR5_OVERLAY, SCR5_CATEGORY_BUSY}) EXPECT_EQ(b(kObj + at), 0u) << at;
    // Both timers start at -1 in their own widths, which is idle. A 0 would count as due at the
    // next end of frame.
    EXPECT_EQ(b(kObj + SCR5_REDRAW_TIMER), 0xFFu);
    EXPECT_EQ(h(kObj + SCR5_STEP_TIMER), 0xFFFFu);
    EXPECT_EQ(kit::bytes(kObj + SCR5_CANDIDATES, 576), std::vector<uint8_t>(576, 0));
    // Members the set-up fills, the spare bytes and leave_kind stay as they were.
    for (uint32_t at : {SCR5_BASE_PART, SCR5_FRAME_PART, SCR5_LEAVE_KIND}) EXPECT_EQ(w(kObj + at), 0xC3C3C3C3u) << at;
    EXPECT_EQ(kit::bytes(kObj + 1550, 38), std::vector<uint8_t>(38, 0xC3));
    EXPECT_EQ(h(kObj + SCR5_PICKED), 0xC3C3u);
    std::vector<std::pair<uint32_t, uint32_t>> fills;
    // The first argument becomes an offset into the object and the third is the length. Comparing
    // the pairs in sequence fixes the order of the fills as well as their extent.
    for (const Call& c : calls_to(kNidMemset)) fills.push_back({c.args[0] - kObj, c.args[2]});
    EXPECT_EQ(fills, (std::vector<std::pair<uint32_t, uint32_t>>{{8, 8}, {16, 8}, {974, 540}, {1514, 36}}));
}

TEST_F(Screen5, DestructorResetsTheBaseTableAndFreesOnlyWithBitZero) {
    struct Case {
        uint32_t obj, flags;
        bool freed;
    };
    // Flags 3 and 1 have bit 0 set and free the object, while 2 has only bit 1 and does not. The
    // null object comes with flags 3, so it is the null test and not the flags that stops the
    // delete.
    for (const Case& c : {Case{kObj, 3, true}, Case{kObj, 1, true}, Case{kObj, 2, false}, Case{0, 3, false}}) {
        g_log.clear();
        // Each pass puts the screen's own table back, because the pass before left the base table
        // there. The null case needs this to show that nothing was written.
        psp_write32(kObj + ui_screens::menu_screen::VTABLE, 0xF7198u);
        rk::call(MS5_DTOR, {c.obj, c.flags});
        EXPECT_EQ(w(kObj + ui_screens::menu_screen::VTABLE),
                  c.obj ? 0xF78B0u : 0xF7198u)
            << c.flags;
        ASSERT_EQ(calls_to(sys::HEAP_DELETE).size(), c.freed ? 1u : 0u) << c.flags;
        if (c.freed) {
            EXPECT_EQ(nth(sys::HEAP_DELETE, 0).args[0], sys::globals::HEAP);
            EXPECT_EQ(nth(sys::HEAP_DELETE, 0).args[1], kObj);
        }
    }
}

TEST_F(Screen5, InitLoadsTheBundleWithOrWithoutTheScenesPackage) {
    // The first answer decides the loader. With 0 init asks once and uses the plain load; with
    // 0x5500 it asks a second time and loads from that package.
    for (uint32_t first : {0u, 0x5500u}) {
        make_screen();
        // The two answers differ so that the check on the loader's arguments can tell which one
        // was handed on: it is the second, 0x6600.
        g_scene_answers = {first, 0x6600};
        // Non-zero values are planted so that the zeros found after init prove a write.
        psp_write32(kObj + SCR5_LEAVE_KIND, 7);
        psp_write32(kObj + SCR5_STEPS, 5);
        // Init writes the header words, the steps and leave_kind, nothing else.
        const kit::Untouched u(kObj, 0x640, {{0, 0x640}});
        // The arena argument carries a bit above the low half. Init stores 16 bits, so 0x10003 is
        // kept as 3.
        rk::call(MS5_INIT, {kObj, 0x10003, kUi, kPage});
        EXPECT_TRUE(u.only({{0, 2}, {4, 4}, {8, 16}, {24, 4}, {1588, 4}}));
        EXPECT_EQ(w(kObj + SCR5_LEAVE_KIND), 0u);
        EXPECT_EQ(w(kObj + SCR5_STEPS), 0u);
        EXPECT_EQ(h(kObj + ui_screens::menu_screen::ARENA), 3u);
        EXPECT_EQ(w(kObj + ui_screens::menu_screen::LAYERS), kUi);
        EXPECT_EQ(w(kObj + ui_screens::menu_screen::PAGE), kPage);
        EXPECT_EQ(nth(ui_windows::CREATE_DYNAMIC_CUES, 0).args[0], kPage);
        EXPECT_EQ(nth(ui_windows::CREATE_DYNAMIC_CUES, 0).args[1], 20u);
        const auto asks = calls_to(kScenePackage);
        ASSERT_EQ(asks.size(), first ? 2u : 1u);
        for (const Call& c : asks) {
            EXPECT_EQ(c.args[0], kScene + 8);
            EXPECT_EQ(c.args[1], 0u);
        }
        if (first == 0) {
            ASSERT_EQ(calls_to(ui_layers::LOAD_BUNDLE).size(), 1u);
            EXPECT_TRUE(calls_to(ui_layers::LOAD_BUNDLE_FROM).empty());
            const Call c = nth(ui_layers::LOAD_BUNDLE, 0);
            EXPECT_EQ(std::vector<uint32_t>(c.args.begin(), c.args.begin() + 5),
                      (std::vector<uint32_t>{kUi, 0, 0xEB178u, 2000, 0}));
        } else {
            ASSERT_EQ(calls_to(ui_layers::LOAD_BUNDLE_FROM).size(), 1u);
            EXPECT_TRUE(calls_to(ui_layers::LOAD_BUNDLE).empty());
            const Call c = nth(ui_layers::LOAD_BUNDLE_FROM, 0);
            // The package is inserted as the second argument; the others match the plain load in
            // value and order.
            EXPECT_EQ(std::vector<uint32_t>(c.args.begin(), c.args.begin() + 6),
                      (std::vector<uint32_t>{kUi, 0x6600, 0, 0xEB178u, 2000, 0}));
        }
        const Call items = nth(ui_screens::ITEM_TABLES, 0);
        EXPECT_EQ(items.args[0], kPage);
        EXPECT_EQ(items.args[1], 20u);
        EXPECT_EQ(items.args[2], 20u);
        EXPECT_EQ(w(kObj + SCR5_LEAVE_KIND), 0u);
        EXPECT_EQ(w(kObj + SCR5_STEPS), 0u);
        EXPECT_EQ(nth(inlined::STEP2_SET, 0).args[0], kObj + SCR5_STEPS);
    }
}

TEST_F(Screen5, TheEmptyHookTakesTheObjectAloneAndChangesNothing) {
    const auto before = kit::bytes(kObj, MS5_SIZE);
    rk::call(MS5_EMPTY, {kObj});
    EXPECT_EQ(kit::bytes(kObj, MS5_SIZE), before);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(Screen5, RowRefreshAppliesRowZeroFromTheDetailSlotThenTheRows) {
    for (uint32_t k = 0; k <= 10; ++k) {
        // Value and element get separate number ranges, so a swapped field or a wrong slot shows
        // in the failing number.
        psp_write16(ms5_slot(kObj, k) + SLOT_ROW_VALUE, 100 + k);
        psp_write16(ms5_slot(kObj, k) + SLOT_ROW_ELEMENT, 200 + k);
    }
    psp_write16(ms5_slot(kObj, 3) + SLOT_ROW_ELEMENT, 0xFFFE); // passed on signed
    // The 1 is passed through to every row as its fourth argument.
    rk::call(MS5_ROW_REFRESH, {kObj, 1});
    const auto rows = calls_to(ui_windows::START_DYNAMIC_CUE);
    ASSERT_EQ(rows.size(), 11u);
    for (uint32_t row = 0; row <= 10; ++row) {
        // Slot 10 feeds row 0 and the other slots shift up by one: row 1 reads slot 0 and row 10
        // reads slot 9.
        const uint32_t k = row == 0 ? 10 : row - 1;
        const Call& c = rows[row];
        EXPECT_EQ(c.args[0], kPage);
        EXPECT_EQ(c.args[1], row);
        // Row 4 reads slot 3, whose 0xFFFE is -2 as a signed half and so arrives widened to
        // 0xFFFFFFFE.
        EXPECT_EQ(c.args[2], k == 3 ? 0xFFFFFFFEu : 200 + k) << row;
        EXPECT_EQ(c.args[3], 1u);
        EXPECT_EQ(c.args[4], 100 + k) << row;
        EXPECT_EQ(c.args[5], 0u);
    }
}

} // namespace
