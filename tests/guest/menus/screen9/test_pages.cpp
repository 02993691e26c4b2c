// Page drawing: the item page over the scene's items, the entry view and
// the eleven list rows.
#include "screen9_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/scenes/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"

namespace s9 {
namespace {

// Runs the screen's drawing routines on a planted guest object and compares the logged calls,
// argument by argument, with what each screen element should receive. Each test plants the scene's
// directory or the list fields first, then draws, then reads the log, so draws that share a test
// need a fresh log. The item page covers nine directory items, the entry view one id, and the list
// page eleven rows of two cells. Redraw chooses between these by the page byte, and the last test
// enters the row loops partway with a frame built by hand.
TEST_F(Screen9, ItemPageShowsTheHeaderAndTheEightItemsAfterIt) {
    directory_of(12, 100);
    for (int32_t index : {0, 11, 5}) {
        g_log.clear();
        psp_write32(kObj + ITEM_INDEX, (uint32_t)index);
        rk::call(F_ITEM_PAGE, {kObj});
        EXPECT_EQ(w(kObj + ITEM_RECORD_ID), 100u + (uint32_t)index);
        std::vector<uint32_t> elements = {30}, keys = {name_key(100 + (uint32_t)index)}, styles = {9};
        for (uint32_t i = 0; i < 8; ++i) {
            elements.push_back(31 + i);
            // The rows wrap around the directory: with index 11 the first row takes (11 + 0 + 1) %
            // 12 = 0, so id 100 follows the header's 111.
            keys.push_back(name_key(100 + ((uint32_t)index + i + 1) % 12));
            styles.push_back(7);
        }
        EXPECT_EQ(arg_of(ui_screens::ITEM_TEXT_BY_KEY, 1), elements);
        EXPECT_EQ(arg_of(ui_screens::ITEM_TEXT_BY_KEY, 2), styles);
        EXPECT_EQ(arg_of(ui_screens::ITEM_TEXT_BY_KEY, 3), keys) << index;
        EXPECT_EQ(arg_of(scenes::ITEM_LIST_AT, 1), std::vector<uint32_t>(9, 1));
    }
}

// The guard counts nine times, once for the header and once for each of the eight rows. The header
// keeps style 9 even when its text is blank.
TEST_F(Screen9, ItemPageLeavesAnEntryWithoutAnItemBlank) {
    // No directory: every row blank, the header's id kept.
    psp_write32(kScene + scenes::layered_scene::LISTS, 0);
    psp_write32(kObj + ITEM_RECORD_ID, 77);
    rk::call(F_ITEM_PAGE, {kObj});
    EXPECT_TRUE(calls_to(ui_screens::ITEM_TEXT_BY_KEY).empty());
    EXPECT_EQ(arg_of(ui_screens::ITEM_TEXT_BY_STRING, 3), std::vector<uint32_t>(9, 0xEB524u));
    EXPECT_EQ(arg_of(ui_screens::ITEM_TEXT_BY_STRING, 2), (std::vector<uint32_t>{9, 7, 7, 7, 7, 7, 7, 7, 7}));
    EXPECT_EQ(w(kObj + ITEM_RECORD_ID), 77u);
    EXPECT_EQ(guard_count(G_NO_ITEM), 9u);
    // One item: every row shows it.
    setup();
    // With one item each row's index is taken modulo 1, so it comes back to item 0.
    directory({5});
    rk::call(F_ITEM_PAGE, {kObj});
    EXPECT_EQ(arg_of(ui_screens::ITEM_TEXT_BY_KEY, 3), std::vector<uint32_t>(9, name_key(5)));
    EXPECT_EQ(guard_count(G_NO_ITEM), 0u);
}

TEST_F(Screen9, EntryViewShowsTheCursorEntryOrTheEmptyEntry) {
    struct Case {
        int cursor;
        int id;
        uint32_t shown;
    };
    // An id of zero or below shows the empty entry, and so does a cursor outside 0..98. Slot 98 is
    // the last one and still shows its id.
    for (const Case& k : std::vector<Case>{{3, 44, 44}, {3, 0, EMPTY_ENTRY}, {3, -1, EMPTY_ENTRY},
                                           {-1, 0, EMPTY_ENTRY}, {99, 0, EMPTY_ENTRY}, {98, 7, 7}}) {
        setup();
        // Cursors -1 and 99 have no slot, so planting an id for them would overwrite bytes beside
        // the list.
        if (k.cursor >= 0 && k.cursor < 99) psp_write16(kObj + LIST_IDS + 2 * (uint32_t)k.cursor, (uint32_t)k.id);
        psp_write32(kObj + LIST_CURSOR, (uint32_t)k.cursor);
        const uint32_t sp = psp_cpu.gpr[PSP_SP];
        rk::call(F_ENTRY_VIEW, {kObj});
        EXPECT_EQ(shown_entries(), std::vector<uint32_t>{k.shown}) << k.cursor << ' ' << k.id;
        EXPECT_EQ(nth(ui_list_sources::SOURCE4_SHOW, 0).args[0], kPage);
        // The second argument must be an address below the caller's stack pointer, that is, inside
        // the view's own frame.
        EXPECT_LT(nth(ui_list_sources::SOURCE4_SHOW, 0).args[1], sp);
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp);
    }
}

TEST_F(Screen9, ListRowsShowNamesNumbersAndTheCursorColour) {
    set_list({11, 12, 13}, 1, 0);
    psp_write32(kObj + LIST_CURSOR, 1);
    rk::call(F_LIST_PAGE, {kObj});
    // Rows 0..2 filled, 3..10 empty in both cells.
    EXPECT_EQ(arg_of(data_tables::SELECT_TABLE132, 2), (std::vector<uint32_t>{11, 12, 13}));
    EXPECT_EQ(arg_of(ui_screens::ITEM_TEXT_BY_NUMBER, 3), (std::vector<uint32_t>{1, 2, 3}));
    // Row r owns element 8 + 2r for the name and 9 + 2r for the number, so row 2 uses 12 and 13.
    // The numbers shown count from 1.
    EXPECT_EQ(arg_of(ui_screens::ITEM_TEXT_BY_NUMBER, 1), (std::vector<uint32_t>{9, 11, 13}));
    EXPECT_EQ(arg_of(ui_screens::ITEM_TEXT_BY_NUMBER, 5), (std::vector<uint32_t>{2, 2, 2}));
    EXPECT_EQ(arg_of(ui_screens::ITEM_TEXT_BY_KEY, 1), (std::vector<uint32_t>{8, 10, 12}));
    // Row 1 is under the cursor, so its name takes style 11 where the others take 5.
    EXPECT_EQ(arg_of(ui_screens::ITEM_TEXT_BY_KEY, 2), (std::vector<uint32_t>{5, 11, 5}));
    EXPECT_EQ(arg_of(ui_screens::ITEM_TEXT_BY_KEY, 3),
              (std::vector<uint32_t>{name_key(11), name_key(12), name_key(13)}));
    EXPECT_EQ(arg_of(ui_screens::SET_ITEM_TINT, 2), (std::vector<uint32_t>{0xFFFFFFFF, 0xFF0080FF, 0xFFFFFFFF}));
    std::vector<uint32_t> empty_cells;
    // Eight empty rows of two cells give the 16 blank strings expected below.
    for (uint32_t r = 3; r < 11; ++r) {
        empty_cells.push_back(8 + 2 * r);
        empty_cells.push_back(9 + 2 * r);
    }
    EXPECT_EQ(arg_of(ui_screens::ITEM_TEXT_BY_STRING, 1), empty_cells);
    EXPECT_EQ(arg_of(ui_screens::ITEM_TEXT_BY_STRING, 3), std::vector<uint32_t>(16, 0xEB524u));
    // The cursor row colours first, then number, then name; other rows name first.
    std::vector<uint32_t> order;
    // Elements 10 and 11 are row 1's two cells, so this keeps just the cursor row's calls, in the
    // order they were made.
    for (const Call& c : g_log)
        if (c.args[1] == 10 || c.args[1] == 11) order.push_back(c.addr);
    EXPECT_EQ(order,
              (std::vector<uint32_t>{ui_screens::SET_ITEM_TINT, ui_screens::ITEM_TEXT_BY_NUMBER, ui_screens::ITEM_TEXT_BY_KEY}));
}

TEST_F(Screen9, ListRowsPastTheLastSlotAreEmptyAndTheCursorOnAnEmptyRowColoursNothing) {
    // From first row 89, ten rows cover slots 89..98. The eleventh would be slot 99, past the end,
    // so its cells 8 + 20 = 28 and 29 are blanked.
    set_list_of(99, 0, 89);
    psp_write32(kObj + LIST_CURSOR, 100);
    rk::call(F_LIST_PAGE, {kObj});
    EXPECT_EQ(calls_to(data_tables::SELECT_TABLE132).size(), 10u);
    EXPECT_EQ(arg_of(ui_screens::ITEM_TEXT_BY_STRING, 1), (std::vector<uint32_t>{28, 29}));
    EXPECT_EQ(arg_of(ui_screens::SET_ITEM_TINT, 2), std::vector<uint32_t>(10, 0xFFFFFFFF));
    EXPECT_EQ(arg_of(ui_screens::ITEM_TEXT_BY_NUMBER, 3).back(), 99u);
}

TEST_F(Screen9, RedrawPicksThePage) {
    directory_of(10);
    rk::call(F_REDRAW, {kObj});
    EXPECT_EQ(calls_to(ui_list_sources::SOURCE4_SHOW).size(), 0u);
    EXPECT_EQ(calls_to(scenes::ITEM_LIST_AT).size(), 9u);
    g_log.clear();
    // Page byte 1 selects the list page. The entry view comes before the rows, and an empty list
    // gives 11 * 2 = 22 blank cells.
    psp_write8(kObj + LIST_PAGE, 1);
    rk::call(F_REDRAW, {kObj});
    EXPECT_EQ(callees().front(), (uint32_t)ui_list_sources::SOURCE4_SHOW);
    EXPECT_EQ(calls_to(scenes::ITEM_LIST_AT).size(), 0u);
    EXPECT_EQ(calls_to(ui_screens::ITEM_TEXT_BY_STRING).size(), 22u);
}

// Both loops take the object in s0 and the row in s1, and finish by restoring s0, s1 and the stack
// pointer from the drawer's 16-byte frame.
TEST_F(Screen9, RowLoopsResumeFromTheirRegisters) {
    directory_of(12, 100);
    set_list({11, 12, 13}, 0, 0);
    for (uint32_t piece : {(uint32_t)F_ITEM_ROWS, (uint32_t)F_LIST_ROWS}) {
        g_log.clear();
        uint32_t* r = psp_cpu.gpr;
        const uint32_t sp = r[PSP_SP];
        // The drawer's frame with the caller's s0, s1 and ra.
        r[PSP_SP] = sp - 16;
        psp_write32(sp - 16, 0x51);
        psp_write32(sp - 12, 0x52);
        psp_write32(sp - 8, 0); // the host entry's return
        r[PSP_S0] = kObj;
        // From row 6 the item loop has elements 31 + 6 = 37 and 38 left. From row 9 the list loop
        // has rows 9 and 10, elements 26 to 29, blank because the list has three ids.
        r[PSP_S1] = piece == F_ITEM_ROWS ? 6 : 9;
        kit::call(piece);
        EXPECT_EQ(r[PSP_SP], sp);
        EXPECT_EQ(r[PSP_S0], 0x51u);
        EXPECT_EQ(r[PSP_S1], 0x52u);
        if (piece == F_ITEM_ROWS) {
            EXPECT_EQ(arg_of(ui_screens::ITEM_TEXT_BY_KEY, 1), (std::vector<uint32_t>{37, 38}));
        } else {
            EXPECT_EQ(arg_of(ui_screens::ITEM_TEXT_BY_STRING, 1), (std::vector<uint32_t>{26, 27, 28, 29}));
        }
    }
}

} // namespace
} // namespace s9
