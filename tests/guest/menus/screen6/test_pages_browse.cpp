// Browsing a page: page selection, the choice refresh and list cursor, the
// release of a page's elements and the display of the browsed choice.
#include "pages_kit.h"
#include "guest/ui/layers/exports.h"

using namespace pk;

namespace {

// Checks how the browsed choice moves between a page's binding, the board's element slots and the
// cursor. Selecting a page first releases the page being left; a choice refresh or a scroll moves
// the list cursor and lays it out; release settles which element a binding and its slot keep;
// display makes or reuses the chosen entry's element. Pages 3 and 4 share one set of 17 lines and
// page 6 has its own 6, while the other pages have a single binding. The tests plant entries in
// g_lists and rewrite bindings and cursors row by row, since one object serves a whole table.
class PagesBrowse : public PagesTest {
protected:
    // The layout routine returns without a call when PG_CURSOR is 0, so the tests below that count
    // offset calls depend on this non-zero handle.
    void SetUp() override {
        PagesTest::SetUp();
        bind_lines();
        wr(PG_CURSOR, 0xCC); // the cursor element, so layouts are visible
    }
};

// ---- page selection ---------------------------------------------------------------
TEST_F(PagesBrowse, SelectPageSkipsEmptyItemsWhenViewOnly) {
    struct Row {
        uint32_t view, a2, page;
        std::vector<int> empty; // items without choices
        uint32_t want;
    };
    // The second argument is a signed 16-bit step. From 5 with 5 and 6 empty, step 1 goes 6, then
    // wraps to 0; 0xFFFF is -1 and takes 0 to 6. Step 0 stays even on an empty page. With all
    // seven empty the search still ends, four places on modulo 7: 2 + 4 = 6 forward and 2 - 4 =
    // -2, that is 5, backward.
    const Row rows[] = {
        {0, 1, 4, {4}, 4},
        {1, 1, 5, {5, 6}, 0},
        {1, 0xFFFF, 0, {0}, 6},
        {1, 0, 3, {3}, 3},
        {1, 0x10000, 3, {3}, 3}, // only the low 16 bits count
        {1, 1, 2, {0, 1, 2, 3, 4, 5, 6}, 6},
        {1, 0xFFFF, 2, {0, 1, 2, 3, 4, 5, 6}, 5},
        {1, 1, 2, {}, 2},
    };
    for (const Row& r : rows) {
        rk::g_log.clear();
        // Counts are restored for all seven items before the row's empty ones are cleared, so
        // emptiness does not leak from one row to the next.
        for (uint32_t i = 0; i < 7; ++i) set_count(i, 3);
        for (int i : r.empty) set_count((uint32_t)i, 0);
        wr(PG_VIEW_ONLY, r.view);
        wr(PG_PAGE, 1); // page being left: its binding shows E
        wr(PG_BIND_P1 + RB_SHOWN, 0x77);
        EXPECT_EQ(rk::call(0xAC5F0, {kObj, r.page, r.a2}), r.want) << r.page;
        EXPECT_EQ(rd(PG_PAGE), r.want);
        // The release ran on the old page: column slot 0 took its element.
        EXPECT_EQ(col_slot(0), 0x77u);
        const auto pos = calls(ui_layers::SET_CURRENT_OFFSET);
        // Page 1 has no previous element here, so its release moves nothing and the one offset
        // call is the cursor being parked.
        ASSERT_EQ(pos.size(), 1u);
        EXPECT_EQ(pos[0].args[1], 1000u); // the cursor layout with mode -1
        EXPECT_EQ(rd(PG_CURSOR_SHOWN), 0u);
    }
}

// With a null table there are no counts to judge emptiness by, so the asked page is returned
// unchanged in spite of view-only mode and step 1, and the guard records one refusal.
TEST_F(PagesBrowse, SelectPageWithoutChoiceTableDoesNotSkip) {
    kit::plant32(kScene + scenes::layered_scene::CATALOG, {0});
    wr(PG_VIEW_ONLY, 1);
    EXPECT_EQ(rk::call(0xAC5F0, {kObj, 3, 1}), 3u);
    EXPECT_EQ(pages_guard_count(PG_GUARD_NO_CHOICES), 1u);
}

// ---- cursor placement and scrolling ----------------------------------------------------
TEST_F(PagesBrowse, ChoiceRefreshPutsTheCursorOnTheLineShowingIt) {
    const uint32_t e = plant_entry(0, 40, 0xE40);
    const uint32_t bare = plant_entry(1, 41);
    struct Row {
        uint32_t page, param;
        std::vector<uint32_t> filled; // row slots that hold some element
        uint32_t at_row;              // row slot holding e's element (0: none)
        uint32_t view;
        uint32_t want;
    };
    const Row rows[] = {
        {4, 0, {}, 9, 0, 8},
        {4, 1, {1, 2, 3, 4}, 0, 0, 4}, // no element yet: the first empty line
        {4, 0, {1, 2, 3, 4}, 0, 0, 4},
        {3, 0, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, 0, 0, 1},
        {4, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, 0, 0, 0},
        {6, 2, {}, 0, 0, 0},  // position n: no choice, the initial cursor
        {3, 2, {}, 0, 0, 1},
        {6, 0, {}, 28, 0, 3},
        {6, 0, {}, 28, 1, 0}, // view-only: 0 without layout
    };
    for (const Row& r : rows) {
        rk::g_log.clear();
        for (uint32_t i = 0; i < 32; ++i) wr(multiplayer_view::record_board::HANDLES + 4 * i, 0);
        // Lines show what their slots hold, so the release keeps the slots.
        for (uint32_t j = 0; j < 17; ++j) wr(line34(j) + RB_SHOWN, 0), wr(line34(j) + RB_PREV, 0);
        for (uint32_t j = 0; j < 6; ++j) wr(line6(j) + RB_SHOWN, 0), wr(line6(j) + RB_PREV, 0);
        // Writes a slot and the line that mirrors it together. Slots 1 to 17 belong to the 17
        // shared lines and 25 to 30 to page 6; other slots have no line here.
        auto fill_slot = [&](uint32_t i, uint32_t el) {
            wr(multiplayer_view::record_board::HANDLES + 4 * i, el);
            if (i >= 1 && i <= 17) wr(line34(i - 1) + RB_SHOWN, el);
            if (i >= 25 && i <= 30) wr(line6(i - 25) + RB_SHOWN, el);
        };
        for (uint32_t i : r.filled) fill_slot(i, 0xF00 + i);
        if (r.at_row) fill_slot(r.at_row, 0xE40);
        g_lists[r.page] = {e, bare};
        wr(PG_VIEW_ONLY, r.view);
        wr(PG_PAGE, r.page);
        // Both cursors start at 5, a value that no row expects, so an unwritten cursor cannot
        // pass.
        wr(PG_CURSOR34, 5);
        wr(PG_CURSOR6, 5);
        rk::call(0xACE68, {kObj, r.param});
        EXPECT_EQ(rd(PG_PARAMS + 4 * r.page), r.param);
        EXPECT_EQ(rd(r.page == 6 ? PG_CURSOR6 : PG_CURSOR34), r.want) << r.page << " " << r.param;
        const auto layouts = calls(ui_layers::RESTART_CURRENT_ANIMATION_ID);
        // The animation restart is the layout's mark in the log: one per refresh, and none in
        // view-only mode, where the cursor is just set to 0.
        EXPECT_EQ(layouts.size(), r.view ? 0u : 1u);
        if (!r.view) {
            EXPECT_EQ(rd(PG_CURSOR_SHOWN), 1u);
        }
        g_lists[r.page].clear();
    }
}

TEST_F(PagesBrowse, ScrollWrapsToTheOtherEnd) {
    struct Row {
        uint32_t page, from;
        int32_t step;
        uint32_t want;
    };
    const Row rows[] = {
        {3, 1, -1, 16}, {3, 16, 1, 1}, {4, 0, -1, 16}, {4, 16, 1, 0},
        {6, 0, -1, 5},  {6, 5, 1, 0},  {4, 14, 5, 0},  {6, 2, 1, 3},
    };
    for (const Row& r : rows) {
        rk::g_log.clear();
        wr(PG_PAGE, r.page);
        wr(r.page == 6 ? PG_CURSOR6 : PG_CURSOR34, r.from);
        rk::call(0xACEC0, {kObj, (uint32_t)r.step, 99});
        EXPECT_EQ(rd(r.page == 6 ? PG_CURSOR6 : PG_CURSOR34), r.want) << r.page << " " << r.from;
        // Layout with the list mode and the new cursor (the page check passes).
        const auto pos = calls(ui_layers::SET_CURRENT_OFFSET);
        ASSERT_FALSE(pos.empty());
        EXPECT_EQ(rd(PG_CURSOR_SHOWN), 1u);
    }
    // These pages have no line cursor, so scrolling must leave both the log and PG_CURSOR34 alone.
    for (uint32_t page : {0u, 1u, 2u, 5u}) {
        rk::g_log.clear();
        wr(PG_PAGE, page);
        wr(PG_CURSOR34, 3);
        rk::call(0xACEC0, {kObj, 1, 0});
        EXPECT_TRUE(rk::g_log.empty()) << page;
        EXPECT_EQ(rd(PG_CURSOR34), 3u);
    }
}

// Only a list page whose choice is available shows the cursor. A blocked choice, or a page without
// lines, is still laid out, but hidden and on board row 1, whatever the cursors hold.
TEST_F(PagesBrowse, LayoutDispatchByPage) {
    const uint32_t blocked = plant_entry(0, 5);
    psp_write32(blocked + 8, 0);
    struct Row {
        uint32_t page, available;
        uint32_t shown;
        uint16_t row; // the board row the cursor was laid on
    };
    for (const Row& r : {Row{3, 1, 1, 1 + 7}, Row{4, 0, 0, 1}, Row{6, 1, 1, 25 + 2}, Row{6, 0, 0, 1},
                         Row{0, 1, 0, 1}, Row{2, 1, 0, 1}, Row{5, 1, 0, 1}}) {
        rk::g_log.clear();
        g_lists[r.page] = {r.available ? plant_entry(1, 6) : blocked};
        wr(PG_PAGE, r.page);
        wr(PG_CURSOR34, 7);
        wr(PG_CURSOR6, 2);
        // Each board row gets its own index as column, so x tells which row was used: row 8 gives
        // 16 * 8 - 8 = 120 in mode 1, and row 27 gives 16 * 27 + 16 = 448 in mode 2.
        for (uint32_t i = 0; i < 32; ++i) kit::plant16(board_row(i) + 6, {(uint16_t)i, 0});
        rk::call(0xAC6F8, {kObj});
        EXPECT_EQ(rd(PG_CURSOR_SHOWN), r.shown) << r.page;
        // Mode 1 lays the cursor 8 left of the row's cell, mode 2 at its frame.
        const int16_t x = (int16_t)psp_read16(kObj + PG_CURSOR_X);
        if (r.page == 6 && r.shown) {
            EXPECT_EQ(x, 16 * r.row + 16);
        } else {
            EXPECT_EQ(x, 16 * r.row - 8) << r.page;
        }
        // The sum accepts either routine, but a list page must make exactly one such call and the
        // other pages none.
        EXPECT_EQ(count(0x2D0B8) + count(0x2CFC0), pg_list_page(r.page) ? 1u : 0u) << r.page;
        g_lists[r.page].clear();
    }
}

// ---- release ------------------------------------------------------------------------------
// Elements: P previous, S shown (attached to entry eS whose choice value is
// 20), O another element.
constexpr uint32_t P = 0xA10, S = 0xA20;

// One release: the binding and its surroundings before the call, then what must remain. The
// deleted and detached flags are separate because an element can lose its entry while another line
// still shows it.
struct ReleaseCase {
    const char* what;
    uint32_t page, all, scroll;
    uint32_t prev, shown;
    uint32_t item_word;    // item block word of the slot's row (20 = equal)
    int other_line;        // a line other than the cursor showing S (-1 none)
    uint32_t available;    // availability of the chosen entry (page check)
    // expected
    uint32_t want_shown, want_prev, want_slot;
    bool deleted, detached;
    // Elements moved to x 1000, in call order; an element appears twice when it is moved twice.
    std::vector<uint32_t> hidden;
};

TEST_F(PagesBrowse, ReleaseMatrix) {
    // A previous element goes back into binding and slot, and S is destroyed unless another line
    // shows it. Without one, S stays if its row's item word equals its value 20, and goes if the
    // word is 99. Scrolling a list drops S even when equal, and a failed page check keeps it even
    // when different. The two cases with S on another line differ: the scroll on page 3 detaches
    // the entry, the differing value on page 4 does not.
    const ReleaseCase cases[] = {
        {"page 0, no previous", 0, 1, 1, 0, S, 0, -1, 1, S, 0, S, false, false, {}},
        {"page 2 puts the previous back", 2, 0, 0, P, S, 20, -1, 1, P, 0, P, true, true, {P, S, S}},
        {"page 4 scroll with the same element", 4, 0, 1, S, S, 20, -1, 1, S, 0, 0, false, false, {S, S}},
        {"page 6 propagation keeps S", 6, 0, 0, 0, S, 20, -1, 1, S, 0, S, false, false, {}},
        {"page 4, S on another line", 4, 0, 0, P, S, 99, 3, 1, P, 0, P, false, false, {P}},
        {"page 5 release-all", 5, 1, 0, P, S, 20, -1, 1, 0, 0, 0, true, true, {P, S, S}},
        {"list line showing nothing", 3, 0, 0, P, 0, 0, -1, 1, P, 0, P, false, false, {P}},
        {"page 3 scroll, equal value", 3, 0, 1, 0, S, 20, -1, 1, 0, 0, 0, true, true, {S}},
        {"page 2, value differs", 2, 0, 0, 0, S, 99, -1, 1, 0, 0, 0, true, true, {S}},
        {"page 2, equal, no scroll", 2, 0, 0, 0, S, 20, -1, 1, S, 0, S, false, false, {}},
        {"page 2, page check fails", 2, 0, 0, 0, S, 99, -1, 0, S, 0, S, false, false, {}},
        {"page 4, value differs, S on another line", 4, 0, 0, 0, S, 99, 3, 1, 0, 0, 0, false, false, {}},
        {"page 3 scroll, equal, S elsewhere", 3, 0, 1, 0, S, 20, 5, 1, 0, 0, 0, false, true, {}},
        {"page 4 scroll puts the previous back", 4, 0, 1, P, S, 20, -1, 1, P, 0, P, true, true, {P, S, S}},
        {"page 1 with a previous element", 1, 0, 0, P, S, 20, -1, 1, P, 0, P, true, true, {P, S, S}},
    };
    for (const ReleaseCase& c : cases) {
        rk::g_log.clear();
        // Clears the two column slots, 8 bytes, and the 32 row slots, 128 bytes, so want_slot is
        // not met by an earlier case.
        kit::fill(kObj + multiplayer_view::record_board::ROOTS, 8 + 128, 0);
        for (uint32_t j = 0; j < 17; ++j) {
            // Every line shows a different filler, so no line looks empty or shares S unless the
            // case asks for it.
            wr(line34(j) + RB_SHOWN, 0xB00 + j);
            wr(line34(j) + RB_PREV, 0);
        }
        for (uint32_t j = 0; j < 6; ++j) {
            wr(line6(j) + RB_SHOWN, 0xB00 + j);
            wr(line6(j) + RB_PREV, 0);
        }
        for (uint32_t w = 0; w < 34; ++w) psp_write16(kObj + PG_ITEMS + 2 * w, 0);
        const uint32_t eS = plant_entry(0, 20, S);
        // The parameter is 0, so the page check looks at this entry, while S belongs to the entry
        // at position 1. Availability can thus change without touching S.
        const uint32_t chosen = plant_entry(1, 21);
        psp_write32(chosen + 8, c.available);
        g_lists[c.page] = {chosen, eS};
        wr(PG_PAGE, c.page);
        wr(PG_CURSOR34, 2);
        wr(PG_CURSOR6, 2);
        wr(PG_PARAMS + 4 * c.page, 0);
        const uint32_t R = pg_binding(kObj, c.page) - kObj;
        wr(R + RB_PREV, c.prev);
        wr(R + RB_SHOWN, c.shown);
        const uint32_t k = psp_read16(kObj + R + RB_SLOT);
        // Ties the slot's row to a choice value: 20 matches the entry of S, anything else makes
        // the row differ.
        psp_write16(kObj + PG_ITEMS + 2 * k, c.item_word);
        if (c.other_line >= 0) {
            wr((c.page == 6 ? line6((uint32_t)c.other_line) : line34((uint32_t)c.other_line)) + RB_SHOWN, S);
        }
        rk::call(0xABFFC, {kObj, c.all, c.scroll});
        EXPECT_EQ(rd(R + RB_SHOWN), c.want_shown) << c.what;
        EXPECT_EQ(rd(R + RB_PREV), c.want_prev) << c.what;
        EXPECT_EQ(pg_column_page(c.page) ? col_slot(k) : row_slot(k), c.want_slot) << c.what;
        EXPECT_EQ(count(ui_layers::DESTROY_OBJECT), c.deleted ? 1u : 0u) << c.what;
        if (c.deleted) {
            EXPECT_EQ(calls(ui_layers::DESTROY_OBJECT)[0].args[1], S) << c.what;
        }
        // Offset 4 of an entry holds its element, so a detached entry reads 0 there and a later
        // display has to make a new one.
        EXPECT_EQ(psp_read32(eS + 4), c.detached ? 0u : S) << c.what;
        std::vector<uint32_t> hidden;
        uint32_t current = 0;
        // Offset calls do not name their element, so it is taken from the last focus call. Just x
        // is compared with 1000.
        for (const rk::Call& call : rk::g_log) {
            if (call.addr == ui_layers::FOCUS) current = call.args[1];
            if (call.addr == ui_layers::SET_CURRENT_OFFSET && call.args[1] == 1000) hidden.push_back(current);
        }
        EXPECT_EQ(hidden, c.hidden) << c.what;
        g_lists[c.page].clear();
    }
}

TEST_F(PagesBrowse, ReleasePropagatesToLinesWithTheSameValue) {
    const uint32_t eS = plant_entry(0, 20, S);
    g_lists[6] = {eS};
    wr(PG_PAGE, 6);
    wr(PG_CURSOR6, 0);
    wr(line6(0) + RB_SHOWN, S);
    psp_write16(kObj + PG_ITEMS + 2 * 28, 20); // line 3's row
    psp_write16(kObj + PG_ITEMS + 2 * 25, 20); // the cursor line's own row
    rk::call(0xABFFC, {kObj, 0, 0});
    EXPECT_EQ(rd(line6(3) + RB_SHOWN), S);
    EXPECT_EQ(row_slot(28), S);
    EXPECT_EQ(row_slot(25), S);
    EXPECT_EQ(rd(line6(1) + RB_SHOWN), 0u);
    // S is now shared by two lines, so destroying it would leave both with a dead handle.
    EXPECT_EQ(count(ui_layers::DESTROY_OBJECT), 0u);
}

TEST_F(PagesBrowse, PageArmsFollowTheModuleTables) {
    // A page past the tables runs no arm: nothing released, nothing shown.
    wr(PG_PAGE, 7);
    // A marker in column slot 0, which page 1's binding writes to; it has to survive both calls
    // with page 7 and the redirected release further down.
    wr(multiplayer_view::record_board::ROOTS, 0x42);
    rk::call(0xABFFC, {kObj, 1, 0});
    EXPECT_EQ(rk::call(0xAC9D8, {kObj}), 0u);
    EXPECT_EQ(col_slot(0), 0x42u);
    // One refusal from the release and one from the display, since each looks up its arm
    // separately.
    EXPECT_EQ(pages_guard_count(PG_GUARD_ARM), 2u);
    // Page 1 served by page 0's arm works on page 0's binding.
    kit::plant32(0xF0760u + 4, {0xAC064});
    wr(PG_PAGE, 1);
    wr(PG_BIND_P0 + RB_SHOWN, 0x99);
    rk::call(0xABFFC, {kObj, 0, 0});
    // Page 0's binding uses column slot 1 and page 1's uses slot 0, so 0x99 here and the marker in
    // slot 0 show which binding was worked on.
    EXPECT_EQ(col_slot(1), 0x99u);
    EXPECT_EQ(col_slot(0), 0x42u);
}

// ---- display -------------------------------------------------------------------------------
TEST_F(PagesBrowse, DisplayShowsTheChosenElement) {
    struct Row {
        const char* what;
        uint32_t page, param, view, old;
        bool has_element;
        uint32_t want_shown; // 0: nothing shown; 1: the entry's element
        uint32_t want_x;     // position given to the element
        uint32_t anim;       // 99: the plain restart
    };
    constexpr uint32_t E = 0xE50;
    // Position 2 of two entries means "nothing" on page 2 but wraps to 0 on page 0, and on page 5
    // in view-only mode. An element already shown keeps its 321 on page 1, while list page 4 sends
    // it to 1000. Page 6 picks a frame group by cursor, 4 for cursor 2 and 5 for cursor 5; 100
    // marks cursor 6, where neither kind of restart is made.
    const Row rows[] = {
        {"page 2, position n", 2, 2, 0, 0x0A000111, true, 0, 0, 0}, // the old element word cleared whole
        {"page 0 wraps position n", 0, 2, 0, 0, true, 1, 1000, 99},
        {"view-only page 5 wraps", 5, 2, 1, 0, true, 1, 1000, 99},
        {"new element made", 3, 0, 0, 0, false, 1, 1000, 99},
        {"page 1 keeps the same element's place", 1, 0, 0, E, true, 1, 321, 99},
        {"list page 4 moves the same element off", 4, 0, 0, E, true, 1, 1000, 99},
        {"page 6 cursor 2", 6, 0, 0, 0, true, 1, 1000, 4},
        {"page 6 cursor 5", 6, 0, 0, 0, true, 1, 1000, 5},
        {"page 6 cursor 6", 6, 0, 0, 0, true, 1, 1000, 100},
    };
    for (const Row& r : rows) {
        rk::g_log.clear();
        const uint32_t e = plant_entry(0, 30, r.has_element ? E : 0, 9);
        g_lists[r.page] = {e, plant_entry(1, 31, 0xE51)};
        wr(PG_PAGE, r.page);
        wr(PG_VIEW_ONLY, r.view);
        wr(PG_PARAMS + 4 * r.page, r.param);
        wr(PG_CURSOR34, 4);
        const uint32_t cursor6 = r.anim == 4 ? 2 : r.anim == 5 ? 5 : 6;
        wr(PG_CURSOR6, cursor6);
        const uint32_t R = pg_binding(kObj, r.page) - kObj;
        wr(R + RB_SHOWN, r.old);
        // A marker for the previous element. Display moves the old shown element here, and if
        // there was none the marker must stay as it is.
        wr(R + RB_PREV, 0x999);
        // Reports a place different from the parked 1000, so a kept position can be told from a
        // fresh one.
        g_fn[ui_layers::CURRENT_POSITION] = [](const rk::Call& c) {
            psp_write16(c.args[1], 321);
            psp_write16(c.args[1] + 2, 654);
            return 0u;
        };
        const uint32_t k = psp_read16(kObj + R + RB_SLOT);
        const uint32_t v0 = rk::call(0xAC9D8, {kObj});
        const uint32_t want = r.want_shown ? (r.has_element ? E : kElem + 0x100) : 0;
        EXPECT_EQ(v0, want) << r.what;
        EXPECT_EQ(rd(R + RB_SHOWN), want) << r.what;
        EXPECT_EQ(pg_column_page(r.page) ? col_slot(k) : row_slot(k), want) << r.what;
        EXPECT_EQ(rd(R + RB_PREV), r.old ? r.old : (r.want_shown ? 0x999u : 0u)) << r.what;
        if (!r.has_element) {
            ASSERT_EQ(count(ui_layers::CREATE_IN_LAYER), 1u);
            const rk::Call c = calls(ui_layers::CREATE_IN_LAYER)[0];
            // The new element goes into the layer given by the entry, planted as 9 above.
            EXPECT_EQ(c.args[1], 9u);
            EXPECT_EQ(c.args[2], 0xF0534u); // item 3's part name
            EXPECT_EQ(c.args[3], 0u);
            EXPECT_EQ(c.args[4], 1u);
            // The entry remembers the element it was given, which lets a later display reuse it
            // instead of creating a second.
            EXPECT_EQ(psp_read32(e + 4), kElem + 0x100);
        } else {
            EXPECT_EQ(count(ui_layers::CREATE_IN_LAYER), 0u) << r.what;
        }
        if (r.want_shown) {
            const auto pos = calls(ui_layers::SET_CURRENT_OFFSET);
            // The last offset call is the one that counts, because the old element may have been
            // moved earlier in the same display.
            EXPECT_EQ(pos.back().args[1], r.want_x) << r.what;
            EXPECT_EQ(calls(ui_layers::SET_CURRENT_SCALE).size(), 1u);
            EXPECT_EQ(count(ui_layers::RESTART_CURRENT), r.anim == 99 ? 1u : 0u) << r.what;
            EXPECT_EQ(count(ui_layers::RESTART_CURRENT_FRAME_GROUP), r.anim < 99 ? 1u : 0u) << r.what;
            if (r.anim < 99) {
                EXPECT_EQ(calls(ui_layers::RESTART_CURRENT_FRAME_GROUP)[0].args[1], r.anim);
            }
        } else if (r.old) {
            // The old element is focused by its full word; a handle cut to 16 bits would arrive as
            // 0x0111.
            EXPECT_EQ(calls(ui_layers::FOCUS)[0].args[1], r.old);
        }
        g_lists[r.page].clear();
    }
}

// An unplaced row gets 4000 and column page 0 gets 3000. A placed row gets 3384 - 16 * grid -
// order: grid 2 and order 5 give 3384 - 32 - 5 = 3347, and grid 24 gives 3000. There is no lower
// limit, so grid 300 gives -1416, which reads as 64120 in 16 bits.
TEST_F(PagesBrowse, DisplayPriorityByRow) {
    struct Row {
        uint32_t page;
        uint8_t placed;
        int16_t grid;
        uint16_t order;
        uint32_t want;
    };
    for (const Row& r : {Row{2, 0, 2, 5, 4000}, Row{0, 1, 9, 9, 3000}, Row{2, 1, 2, 5, 3347},
                         Row{5, 1, 0, 0, 3384}, Row{5, 1, 24, 0, 3000}, Row{5, 1, 300, 0, 64120}}) {
        rk::g_log.clear();
        g_lists[r.page] = {plant_entry(0, 1, 0xE60)};
        wr(PG_PAGE, r.page);
        // The slot number in the page's binding also selects the board row, so the fields are
        // planted in the row that the display will read.
        const uint32_t k = psp_read16(pg_binding(kObj, r.page) + RB_SLOT);
        psp_write8(board_row(k) + 4, r.placed);
        psp_write16(board_row(k) + 8, (uint32_t)r.grid);
        psp_write16(board_row(k) + 10, r.order);
        rk::call(0xAC9D8, {kObj});
        ASSERT_EQ(count(ui_layers::SET_CURRENT_PRIORITY), 1u);
        EXPECT_EQ(calls(ui_layers::SET_CURRENT_PRIORITY)[0].args[1] & 0xFFFF, r.want) << r.page << " " << r.grid;
        g_lists[r.page].clear();
    }
}

TEST_F(PagesBrowse, DisplayRefusesAFailedCreation) {
    const uint32_t e = plant_entry(0, 1);
    g_lists[2] = {e};
    wr(PG_PAGE, 2);
    wr(PG_BIND_P2 + RB_SHOWN, 0x123);
    g_v0[ui_layers::CREATE_IN_LAYER] = 0;
    // The kit's function for creation is removed so that the plain answer 0 planted above is what
    // the display receives.
    g_fn.erase(ui_layers::CREATE_IN_LAYER);
    EXPECT_EQ(rk::call(0xAC9D8, {kObj}), 0u);
    EXPECT_EQ(psp_read32(e + 4), 0u);
    // A failed creation must leave the binding as it was: 0x123 stays shown, and neither the entry
    // nor the row slot receives a handle. Display returns 0 and stops before scaling.
    EXPECT_EQ(rd(PG_BIND_P2 + RB_SHOWN), 0x123u);
    EXPECT_EQ(row_slot(31), 0u);
    EXPECT_EQ(count(ui_layers::SET_CURRENT_SCALE), 0u);
    EXPECT_EQ(pages_guard_count(PG_GUARD_NO_ELEMENT), 1u);
}

} // namespace
