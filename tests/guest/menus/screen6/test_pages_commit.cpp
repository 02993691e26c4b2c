// Settling a page: commit, read-back and write-back as one round trip into
// a progress record, the page switches, the row layout and the rebuild of
// the choice elements.
#include "pages_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/scenes/exports.h"
#include "guest/ui/layers/exports.h"

using namespace pk;

namespace {

// Adds twenty progress records, a board with known values and the record image that board must
// produce, so a test can compare a whole record at once.
class PagesCommit : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        bind_lines();
        // Argument 1 is the record index, so index 3 gives the base plus 228. No bounds are
        // checked here, so a bad index has to be refused before this call.
        g_fn[data_progress::PROGRESS_RECORD] = [](const rk::Call& c) {
            return data_progress::globals::PROGRESS_RECORDS + 76 * c.args[1];
        };
        // The pattern covers the twenty records and one byte beyond. Whatever a write-back leaves
        // alone still reads 0xEE.
        kit::fill(data_progress::globals::PROGRESS_RECORDS, 76 * 20 + 1, 0xEE);
    }
    // Row i's element belongs to an entry of the row's item with value
    // 100 + i (rows 1..17 alternate between items 3 and 4); the columns hold
    // entries of items 0 and 1 with values 500 and 501. Flag rows hold
    // elements that no action looks up.
    void plant_board() {
        psp_write16(kObj + multiplayer_view::record_board::ITEM_COUNT, 32);
        for (uint32_t i = 0; i < 32; ++i) {
            const uint32_t el = 0xD000 + i;
            wr(multiplayer_view::record_board::HANDLES + 4 * i, el);
            int item = -1;
            if (i == 0) item = 5;
            else if (i <= 17) item = i % 2 ? 3 : 4;
            else if (i >= 25 && i <= 30) item = 6;
            else if (i == 31) item = 2;
            // Slot and entry share the element, which is how the read-back gets from a slot to a
            // value: row 5 holds 0xD005, and the item 3 entry with that element carries 105.
            if (item >= 0) g_lists[item].push_back(plant_entry(i, 100 + i, el));
        }
        // The columns cross over: item 0 sits in slot 1 and item 1 in slot 0.
        wr(multiplayer_view::record_board::ROOTS + 4, 0xC001);
        g_lists[0].push_back(plant_entry(40, 500, 0xC001));
        wr(multiplayer_view::record_board::ROOTS, 0xC000);
        g_lists[1].push_back(plant_entry(41, 501, 0xC000));
        // Pages 3 and 4 share these seventeen lines, and line j shows row j + 1. Shown and
        // previous element start equal, which stands for "nothing browsed", so a commit has no old
        // element to destroy.
        for (uint32_t j = 0; j < 17; ++j) wr(line34(j) + RB_SHOWN, 0xD000 + j + 1), wr(line34(j) + RB_PREV, 0xD000 + j + 1);
        for (uint32_t j = 0; j < 6; ++j) wr(line6(j) + RB_SHOWN, 0xD000 + 25 + j), wr(line6(j) + RB_PREV, 0xD000 + 25 + j);
        wr(PG_BIND_P0 + RB_SHOWN, 0xC001);
        wr(PG_BIND_P1 + RB_SHOWN, 0xC000);
        wr(PG_BIND_P2 + RB_SHOWN, 0xD000 + 31);
        wr(PG_BIND_P5 + RB_SHOWN, 0xD000);
    }
    // The record image that the board above writes, with `over` replacing
    // the value at record offset `at`.
    static std::vector<uint8_t> image(uint32_t at = 0, uint32_t over = 0) {
        // Values are little-endian halfwords from byte 22 on; the 22 bytes before them must stay
        // 0xEE.
        std::vector<uint8_t> b(76, 0xEE);
        auto put = [&b](uint32_t off, uint32_t v) {
            b[off] = (uint8_t)v;
            b[off + 1] = (uint8_t)(v >> 8);
        };
        put(22, 100);
        for (uint32_t i = 1; i <= 17; ++i) put(24 + 2 * (i - 1), 100 + i);
        // Flag rows 18 to 24 have no place in the record, so row 25 follows row 17 directly: row
        // 17 lands at 24 + 2 * 16 = 56 and row 25 at 58.
        for (uint32_t i = 25; i <= 30; ++i) put(58 + 2 * (i - 25), 100 + i);
        put(70, 131);
        put(72, 500);
        put(74, 501);
        // Offset 0 can mean "no override" because no value is stored below byte 22.
        if (at) put(at, over);
        return b;
    }
};

TEST_F(PagesCommit, RoundTripPerPage) {
    struct Row {
        uint32_t page, cursor;
        uint32_t record_at; // where the page's value lands in the record
    };
    // The offset follows from the row behind the cursor line. Page 3 with cursor 4 is row 5, at 24
    // + 2 * 4 = 32; page 6 with cursor 5 is row 30, at 58 + 2 * 5 = 68.
    const Row rows[] = {{0, 0, 72}, {1, 0, 74}, {2, 0, 70}, {3, 4, 32}, {4, 16, 56},
                        {5, 0, 22}, {6, 0, 58}, {6, 5, 68}};
    for (const Row& r : rows) {
        // Every pass needs a new board, because the one before leaves an added entry, changed
        // slots and logged calls behind, and the destroy count below expects exactly one.
        SetUp();
        plant_board();
        // The player browsed a new choice of value 777 on the page.
        const uint32_t fresh = plant_entry(50, 777, 0xF777);
        g_lists[r.page].push_back(fresh);
        wr(PG_PAGE, r.page);
        wr(r.page == 6 ? PG_CURSOR6 : PG_CURSOR34, r.cursor);
        // The page number is also the item number, and the parameter is the index of the chosen
        // entry. Page 3 starts with nine entries, for the odd rows 1 to 17, so the new one has
        // index 9.
        wr(PG_PARAMS + 4 * r.page, (uint32_t)g_lists[r.page].size() - 1);
        const uint32_t R = pg_binding(kObj, r.page);
        const uint32_t old = psp_read32(R + RB_SHOWN);
        psp_write32(R + RB_PREV, old);
        psp_write32(R + RB_SHOWN, 0xF777);
        // Commits the page and then refreshes the item block. The write-back below copies only
        // that block, so 777 reaches the record only if the slot changes before the read-back.
        rk::call(0xAD3A4, {kObj});
        EXPECT_EQ(rd(PG_RESULTS + 4 * r.page), (uint32_t)g_lists[r.page].size() - 1);
        ASSERT_EQ(count(ui_layers::DESTROY_OBJECT), 1u) << r.page;
        EXPECT_EQ(calls(ui_layers::DESTROY_OBJECT)[0].args[1], old);
        // List pages take the shown element over as the previous one, so it counts as settled; the
        // other pages clear the previous element.
        EXPECT_EQ(psp_read32(R + RB_PREV), pg_list_page(r.page) ? 0xF777u : 0u);
        // Flag words hold junk that never reaches the record.
        for (uint32_t w = 18; w <= 24; ++w) psp_write16(kObj + PG_ITEMS + 2 * w, 0xABCD);
        psp_write8(data_progress::globals::RECORD_INDEX, 3);
        // Only the low 16 bits name the record, so 0x10003 selects record 3.
        rk::call(0xAD404, {kObj, 0x10003});
        EXPECT_EQ(kit::bytes(data_progress::globals::PROGRESS_RECORDS + 76 * 3, 76), image(r.record_at, 777)) << r.page;
        EXPECT_EQ(psp_read8(data_progress::globals::RECORD_INDEX), 3u);
        EXPECT_EQ(kit::bytes(data_progress::globals::PROGRESS_RECORDS + 76 * 2, 76), std::vector<uint8_t>(76, 0xEE));
    }
}

TEST_F(PagesCommit, ReadBackRowActions) {
    plant_board();
    // Item-4 rows whose element belongs to item 3 read that entry's value;
    // flag rows read 0 although elements are attached; an empty slot 0.
    wr(multiplayer_view::record_board::HANDLES + 4 * 9, 0);
    wr(multiplayer_view::record_board::HANDLES + 4 * 18, 0xD000 + 31); // an item-2 element on a flag row
    // The read-back puts row i at byte 2 * i of the item block, the item 0 column at byte 64 and
    // the item 1 column at byte 66.
    rk::call(0xAD1FC, {kObj});
    for (uint32_t i = 0; i < 32; ++i) {
        uint32_t want = 100 + i;
        if ((i >= 18 && i <= 24) || i == 9) want = 0;
        EXPECT_EQ(psp_read16(kObj + PG_ITEMS + 2 * i), want) << i;
    }
    EXPECT_EQ(psp_read16(kObj + PG_ITEMS + 64), 500u);
    EXPECT_EQ(psp_read16(kObj + PG_ITEMS + 66), 501u);
    // An element that no entry holds reads 0; row count 0 leaves the rows.
    wr(multiplayer_view::record_board::ROOTS, 0x1234);
    // A count of 0 skips only the rows. The columns are still read, so byte 66 drops to 0 while
    // row 1 keeps the 101 of the first read.
    psp_write16(kObj + multiplayer_view::record_board::ITEM_COUNT, 0);
    rk::call(0xAD1FC, {kObj});
    EXPECT_EQ(psp_read16(kObj + PG_ITEMS + 66), 0u);
    EXPECT_EQ(psp_read16(kObj + PG_ITEMS + 2), 101u);
}

TEST_F(PagesCommit, ReadBackClampsTheRowCount) {
    plant_board();
    // The block has room for 32 rows. Rows 32 and 33 would land on the column values at bytes 64
    // and 66, and later ones behind the block. Row 31 must still be read, so the count is cut to
    // 32 and not treated as empty.
    psp_write16(kObj + multiplayer_view::record_board::ITEM_COUNT, 0xFFFF);
    rk::call(0xAD1FC, {kObj});
    EXPECT_EQ(psp_read16(kObj + PG_ITEMS + 64), 500u);
    EXPECT_EQ(psp_read16(kObj + PG_ITEMS + 66), 501u);
    EXPECT_EQ(rd(PG_VIEW_ONLY), 0u); // the word after the item block
    EXPECT_EQ(pages_guard_count(PG_GUARD_ROW_COUNT), 1u);
    EXPECT_EQ(psp_read16(kObj + PG_ITEMS + 62), 131u);
}

TEST_F(PagesCommit, WriteBackRefusesRecordsOutsideTheArray) {
    // Each item word holds its own index, so a value found in the record tells which word it came
    // from.
    for (uint32_t items = 0; items < 34; ++items) psp_write16(kObj + PG_ITEMS + 2 * items, items);
    psp_write8(data_progress::globals::RECORD_INDEX, 7);
    // 20 is the first index past the array; 0xFFFF and 0x7FFF are -1 and 32767 as signed 16-bit
    // numbers, so a one-sided signed check would let one of them through. The refusal comes before
    // the record lookup, hence the empty log and the unchanged index.
    for (uint32_t bad : {20u, 0xFFFFu, 0x7FFFu}) {
        rk::g_log.clear();
        rk::call(0xAD404, {kObj, bad});
        EXPECT_TRUE(rk::g_log.empty()) << bad;
        EXPECT_EQ(psp_read8(data_progress::globals::RECORD_INDEX), 7u);
    }
    EXPECT_EQ(kit::bytes(data_progress::globals::PROGRESS_RECORDS, 76 * 20), std::vector<uint8_t>(76 * 20, 0xEE));
    EXPECT_EQ(pages_guard_count(PG_GUARD_RECORD), 3u);
    // The last record is written, and the byte after the array.
    rk::call(0xAD404, {kObj, 19});
    EXPECT_EQ(psp_read16(data_progress::globals::PROGRESS_RECORDS + 76 * 19 + 22), 0u);
    EXPECT_EQ(psp_read16(data_progress::globals::PROGRESS_RECORDS + 76 * 19 + 74), 33u);
    EXPECT_EQ(psp_read16(data_progress::globals::PROGRESS_RECORDS + 76 * 19 + 58), 25u);
    EXPECT_EQ(psp_read8(data_progress::globals::PROGRESS_RECORDS + 76 * 19 + 21), 0xEEu);
    EXPECT_EQ(psp_read8(data_progress::globals::RECORD_INDEX), 19u);
    EXPECT_EQ(count(data_progress::PROGRESS_RECORD), 4u);
}

TEST_F(PagesCommit, CommitEdges) {
    plant_board();
    // A failing page check changes nothing.
    const uint32_t blocked = plant_entry(60, 9, 0xF999);
    // A zero in this word of the entry makes the page check fail. The check has to precede the
    // first store, since the result, the row slot and the previous element must all survive.
    psp_write32(blocked + 8, 0);
    g_lists[2] = {blocked};
    wr(PG_PAGE, 2);
    wr(PG_PARAMS + 8, 0);
    wr(PG_RESULTS + 8, 55);
    wr(PG_BIND_P2 + RB_SHOWN, 0xF999);
    wr(PG_BIND_P2 + RB_PREV, 0xD01F);
    rk::call(0xACFAC, {kObj});
    EXPECT_EQ(rd(PG_RESULTS + 8), 55u);
    EXPECT_EQ(row_slot(31), 0xD01Fu);
    EXPECT_EQ(rd(PG_BIND_P2 + RB_PREV), 0xD01Fu);
    // Page 6: another line showing the cursor line's element loses it.
    wr(PG_PAGE, 6);
    wr(PG_CURSOR6, 4);
    wr(line6(2) + RB_SHOWN, 0xD000 + 29);
    rk::call(0xACFAC, {kObj});
    EXPECT_EQ(rd(line6(2) + RB_SHOWN), 0u);
    EXPECT_EQ(row_slot(27), 0u);
    EXPECT_EQ(row_slot(29), 0xD000u + 29);
    EXPECT_EQ(count(ui_layers::DESTROY_OBJECT), 0u); // no browsing: nothing deleted
    // Page 0 writes only column slot 1.
    wr(PG_PAGE, 0);
    wr(PG_BIND_P0 + RB_SHOWN, 0xC0FF);
    const uint32_t row1 = row_slot(1);
    rk::call(0xACFAC, {kObj});
    EXPECT_EQ(col_slot(1), 0xC0FFu);
    EXPECT_EQ(row_slot(1), row1);
}

TEST_F(PagesCommit, PutBackReleasesBeforeTheReadBack) {
    plant_board();
    const uint32_t fresh = plant_entry(50, 777, 0xF777);
    g_lists[5].push_back(fresh);
    wr(PG_PAGE, 5);
    wr(PG_BIND_P5 + RB_PREV, 0xD000);
    wr(PG_BIND_P5 + RB_SHOWN, 0xF777);
    // Row slot 0 still holds 0xD000 at this point. A read-back that ran before the release would
    // find its entry and store 100 instead of 0.
    rk::call(0xAD3D0, {kObj});
    EXPECT_EQ(row_slot(0), 0u);
    EXPECT_EQ(psp_read16(kObj + PG_ITEMS), 0u);
    EXPECT_EQ(psp_read32(fresh + 4), 0u);
    EXPECT_EQ(calls(ui_layers::DESTROY_OBJECT).at(0).args[1], 0xF777u);
}

// ---- row layout and rebuild ------------------------------------------------------------
TEST_F(PagesCommit, RowLayoutHidesAndRefills) {
    plant_board();
    g_fn[multiplayer_view::BOARD_FILL] = [](const rk::Call&) { return 0u; };
    // The argument is cut to 16 bits and sign-extended: 0x1FFFF becomes 0xFFFF, which the fill
    // receives as -1.
    rk::call(0xAD994, {kObj, 0x1FFFF});
    std::vector<uint32_t> hidden;
    uint32_t current = 0;
    for (const rk::Call& c : rk::g_log) {
        if (c.addr == multiplayer_view::BOARD_FILL) break;
        // The offset call names no element and acts on the one focused last, so the focus has to
        // be tracked to know what was moved.
        if (c.addr == ui_layers::FOCUS) current = c.args[1];
        if (c.addr == ui_layers::SET_CURRENT_OFFSET && c.args[1] == 1000 && c.args[2] == 1000) hidden.push_back(current);
    }
    std::vector<uint32_t> want = {0xC000, 0xC001};
    for (uint32_t i = 0; i < 32; ++i)
        if (i < 18 || i >= 25) want.push_back(0xD000 + i);
    EXPECT_EQ(hidden, want);
    ASSERT_EQ(count(multiplayer_view::BOARD_FILL), 1u);
    EXPECT_EQ(calls(multiplayer_view::BOARD_FILL)[0].args[1], 0xFFFFFFFFu);
    // The rebuild runs after the fill: the two columns (the rows' values are 0).
    EXPECT_EQ(order().back(), ui_layers::RESTART_CURRENT);
    EXPECT_EQ(count(scenes::CATALOG_COLUMN_SEARCH), 2u);
    size_t fill_at = 0, search_at = 0;
    for (size_t i = 0; i < rk::g_log.size(); ++i) {
        if (rk::g_log[i].addr == multiplayer_view::BOARD_FILL) fill_at = i;
        if (rk::g_log[i].addr == scenes::CATALOG_COLUMN_SEARCH && search_at == 0) search_at = i;
    }
    EXPECT_LT(fill_at, search_at);
}

TEST_F(PagesCommit, RebuildAttachesByRowArm) {
    psp_write16(kObj + multiplayer_view::record_board::ITEM_COUNT, 32);
    // One entry per item and value; first entries are the fallbacks.
    g_lists[0] = {plant_entry(0, 1, 0, 3), plant_entry(1, 2, 0, 3)};
    g_lists[1] = {plant_entry(2, 11, 0xC1)};
    g_lists[2] = {plant_entry(3, 21)};
    g_lists[3] = {plant_entry(4, 137)};
    g_lists[4] = {plant_entry(5, 138)};
    g_lists[5] = {plant_entry(6, 51)};
    g_lists[6] = {plant_entry(7, 61)};
    // Value 2 belongs to the second entry, so the search must go past the first. Value 99 belongs
    // to none, so the first entry of item 1 is attached.
    psp_write16(kObj + multiplayer_view::record_board::RECORD + 64, 2); // item 0
    psp_write16(kObj + multiplayer_view::record_board::RECORD + 66, 99); // item 1: no entry carries it
    psp_write16(kObj + multiplayer_view::record_board::RECORD, 51);
    psp_write16(kObj + multiplayer_view::record_board::RECORD + 2, 137);
    psp_write16(kObj + multiplayer_view::record_board::RECORD + 4, 138);
    psp_write16(kObj + multiplayer_view::record_board::RECORD + 6, 0);
    for (uint32_t i = 25; i <= 30; ++i) psp_write16(kObj + multiplayer_view::record_board::RECORD + 2 * i, 61);
    psp_write16(kObj + multiplayer_view::record_board::RECORD + 62, 21);
    // Flag rows skip the search: the value is copied as it is to byte 2 * 20 = 40 of the item
    // block and the slot stays alone.
    psp_write16(kObj + multiplayer_view::record_board::RECORD + 40, 0x4444); // a flag row
    wr(multiplayer_view::record_board::HANDLES + 4 * 20, 0x2020); // keeps its element
    wr(multiplayer_view::record_board::HANDLES + 4 * 3, 0x3030); // emptied by a value of 0
    // The priority of these rows depends on the halfword pair at offset 8: 7 and 7 must give 3000,
    // 0 and 0 must give 3384, and 24 and 0 again 3000. Rows without this setup are expected at
    // 4000.
    kit::plant8(board_row(1) + 4, {1});
    kit::plant16(board_row(1) + 8, {7, 7});
    kit::plant8(board_row(2) + 4, {1});
    kit::plant16(board_row(2) + 8, {0, 0});
    kit::plant8(board_row(31) + 4, {1});
    kit::plant16(board_row(31) + 8, {24, 0});
    rk::call(0xAD4C0, {kObj});
    EXPECT_EQ(col_slot(1), psp_read32(g_lists[0][1] + 4));
    EXPECT_EQ(col_slot(0), 0xC1u);
    EXPECT_EQ(psp_read16(kObj + PG_ITEMS + 64), 2u);
    EXPECT_EQ(psp_read16(kObj + PG_ITEMS + 66), 11u); // the fallback's value
    EXPECT_EQ(row_slot(3), 0u);
    EXPECT_EQ(psp_read16(kObj + PG_ITEMS + 6), 0u);
    EXPECT_EQ(row_slot(20), 0x2020u);
    EXPECT_EQ(psp_read16(kObj + PG_ITEMS + 40), 0x4444u);
    EXPECT_EQ(row_slot(1), psp_read32(g_lists[3][0] + 4));
    EXPECT_EQ(row_slot(2), psp_read32(g_lists[4][0] + 4));
    EXPECT_EQ(row_slot(0), psp_read32(g_lists[5][0] + 4));
    EXPECT_EQ(row_slot(31), psp_read32(g_lists[2][0] + 4));
    // Creations: part names by item, in the entry's layer; once per entry.
    std::vector<uint32_t> names;
    for (const rk::Call& c : calls(ui_layers::CREATE_IN_LAYER)) names.push_back(c.args[2]);
    // The order is item 0, item 1, then the rows upwards. Item 1 creates nothing because its entry
    // already has 0xC1, and item 6 appears once although six rows use its entry.
    EXPECT_EQ(names, (std::vector<uint32_t>{0xF051C, 0xF054C, 0xF0534, 0xF0540, 0xF0554, 0xF052C}));
    EXPECT_EQ(calls(ui_layers::CREATE_IN_LAYER)[0].args[1], 3u);
    // Priorities: columns 4200/4300; row 1 3000; row 2 3384; row 31 3000; others 4000.
    std::vector<uint32_t> prio;
    for (const rk::Call& c : calls(ui_layers::SET_CURRENT_PRIORITY)) prio.push_back(c.args[1]);
    EXPECT_EQ(prio, (std::vector<uint32_t>{4200, 4300, 4000, 3000, 3384, 4000, 4000, 4000, 4000, 4000, 4000, 3000}));
    // Rows 25..30 restart on their table's animations.
    std::vector<uint32_t> anims;
    for (const rk::Call& c : calls(ui_layers::RESTART_CURRENT_FRAME_GROUP)) anims.push_back(c.args[1]);
    EXPECT_EQ(anims, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    // Twelve elements are attached. Rows 25 to 30 restart by frame group, which leaves the two
    // columns and rows 0, 1, 2 and 31.
    EXPECT_EQ(count(ui_layers::RESTART_CURRENT), 6u);
    for (const rk::Call& c : calls(ui_layers::RESTART_CURRENT))
        EXPECT_EQ((std::vector<uint32_t>{c.args[0], c.args[1], c.args[2], c.args[3]}),
                  (std::vector<uint32_t>{kMgr, 1, 0, 0}));
    for (const rk::Call& c : calls(ui_layers::RESTART_CURRENT_FRAME_GROUP))
        EXPECT_EQ((std::vector<uint32_t>{c.args[0], c.args[2], c.args[3], c.args[4]}),
                  (std::vector<uint32_t>{kMgr, 1, 0, 0}));
    // A second rebuild makes nothing new.
    rk::g_log.clear();
    // The first pass stored each new element in its entry, so this one finds and reuses them.
    rk::call(0xAD4C0, {kObj});
    EXPECT_EQ(count(ui_layers::CREATE_IN_LAYER), 0u);
}

TEST_F(PagesCommit, RowLayoutAndRebuildClampTheRowCount) {
    plant_board();
    // As a signed number this count is negative. It has to be taken as large and cut to 32, or no
    // row would be handled at all.
    psp_write16(kObj + multiplayer_view::record_board::ITEM_COUNT, 0x8000);
    for (uint32_t i = 0; i < 32; ++i) psp_write16(kObj + multiplayer_view::record_board::RECORD + 2 * i, 0);
    // One row too many would focus this word in the layout, or zero it in the rebuild, because the
    // record values are 0.
    wr(multiplayer_view::record_board::FILE_KEYS + 148, 0xBAD); // the loaded-data word after the row slots
    rk::call(0xAD994, {kObj, 2});
    for (const rk::Call& c : calls(ui_layers::FOCUS)) EXPECT_NE(c.args[1], 0xBADu);
    // Two columns plus 32 rows less the seven flag rows.
    EXPECT_EQ(count(ui_layers::SET_CURRENT_OFFSET), 2u + 25);
    EXPECT_EQ(rd(multiplayer_view::record_board::FILE_KEYS + 148), 0xBADu);
    EXPECT_EQ(row_slot(31), 0u); // the rebuild still emptied the last row
    EXPECT_GE(pages_guard_count(PG_GUARD_ROW_COUNT), 2u);
}

TEST_F(PagesCommit, RebuildStoresNothingForAFailedCreation) {
    g_lists[0] = {plant_entry(0, 1)};
    g_lists[5] = {plant_entry(1, 51)};
    psp_write16(kObj + multiplayer_view::record_board::ITEM_COUNT, 1);
    psp_write16(kObj + multiplayer_view::record_board::RECORD, 51);
    psp_write16(kObj + multiplayer_view::record_board::RECORD + 64, 1);
    wr(multiplayer_view::record_board::ROOTS + 4, 0x55);
    // The installed function is removed so that the fixed result 0 applies and creation fails.
    g_fn.erase(ui_layers::CREATE_IN_LAYER);
    g_v0[ui_layers::CREATE_IN_LAYER] = 0;
    rk::call(0xAD4C0, {kObj});
    // After a failed creation the column keeps its old element, the entry still has none, and no
    // scale, priority or restart call may follow, as those would act on whatever element is
    // current.
    EXPECT_EQ(col_slot(1), 0x55u);
    EXPECT_EQ(row_slot(0), 0u);
    EXPECT_EQ(psp_read32(g_lists[5][0] + 4), 0u);
    EXPECT_EQ(count(ui_layers::SET_CURRENT_SCALE) + count(ui_layers::SET_CURRENT_PRIORITY) + count(ui_layers::RESTART_CURRENT),
              0u);
    EXPECT_EQ(pages_guard_count(PG_GUARD_NO_ELEMENT), 2u);
}

TEST_F(PagesCommit, UnknownRowActionReadsNothing) {
    plant_board();
    // This table holds one action word per row, and only row 5 gets an unknown one. Row 6 must
    // still read 106, so the loop carries on after the bad row.
    kit::plant32(0xF07C0u + 4 * 5, {0x12345678});
    rk::call(0xAD1FC, {kObj});
    EXPECT_EQ(psp_read16(kObj + PG_ITEMS + 10), 0u);
    EXPECT_EQ(psp_read16(kObj + PG_ITEMS + 12), 106u);
    EXPECT_EQ(pages_guard_count(PG_GUARD_ARM), 1u);
}

TEST_F(PagesCommit, RebuildWithoutChoicesAttachesNothing) {
    // With no catalog there is nothing to search. The column keeps 0x77 and row 0 stays empty, yet
    // the record value 5 is still copied into the item block, so that copy does not depend on
    // finding an entry.
    kit::plant32(kScene + scenes::layered_scene::CATALOG, {0});
    psp_write16(kObj + multiplayer_view::record_board::ITEM_COUNT, 2);
    psp_write16(kObj + multiplayer_view::record_board::RECORD, 5);
    wr(multiplayer_view::record_board::ROOTS, 0x77);
    rk::call(0xAD4C0, {kObj});
    EXPECT_EQ(count(ui_layers::CREATE_IN_LAYER), 0u);
    EXPECT_EQ(count(ui_layers::SET_CURRENT_SCALE), 0u);
    EXPECT_EQ(col_slot(0), 0x77u);
    EXPECT_EQ(row_slot(0), 0u);
    EXPECT_EQ(psp_read16(kObj + PG_ITEMS), 5u);
    EXPECT_GE(pages_guard_count(PG_GUARD_NO_CHOICES), 1u);
}

} // namespace
