// Inner entries of the list pages entered directly, in a frame built by
// hand as the code before them leaves it: jump-table arms, loop heads and
// bottoms, the pieces and ends of a body, and the driver's state read and
// tail. Each runs the rest of its body and pops the frame.
#include "pages_kit.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/scenes/exports.h"
#include "guest/ui/layers/exports.h"

using namespace pk;

namespace {

// A body's frame: its size, the saved s-registers from +0 and ra's slot.
struct Frame {
    uint32_t size;
    int saved;
    uint32_t ra_at;
};
constexpr Frame kPlacement = {32, 3, 12}, kSelect = {32, 4, 16}, kCursor = {32, 4, 16};
constexpr Frame kCommit = {32, 4, 16}, kReadBack = {32, 2, 8}, kRebuild = {48, 4, 16}, kRowLayout = {32, 3, 12},
                kRelease = {64, 6, 24}, kDisplay = {64, 2, 8}, kDriver = {32, 4, 16};

uint32_t mark(int reg) { return 0x5A000000u + (uint32_t)reg; }

// Enters `at` with the frame pushed (the caller's s-registers marked in it,
// a host return in ra's slot) and the working registers set; checks that
// the rest of the body pops the frame and gives every register back.
uint32_t enter(uint32_t at, Frame fr, std::initializer_list<std::pair<int, uint32_t>> regs) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t sp0 = r[PSP_SP];
    const uint32_t sp = sp0 - fr.size;
    for (int i = 0; i < fr.saved; ++i) psp_write32(sp + 4u * (uint32_t)i, mark(PSP_S0 + i));
    psp_write32(sp + fr.ra_at, 0);
    for (int i = PSP_S0; i <= PSP_S7; ++i) r[i] = 0xBAD00000u + (uint32_t)i;
    for (int i = fr.saved; i <= 7; ++i) r[PSP_S0 + i] = mark(PSP_S0 + i);
    for (const auto& [reg, v] : regs) r[reg] = v;
    r[PSP_SP] = sp;
    r[PSP_RA] = 0;
    psp_call_from_host(at);
    EXPECT_EQ(r[PSP_SP], sp0) << std::hex << at;
    for (int i = PSP_S0; i <= PSP_S7; ++i) {
        EXPECT_EQ(r[i], mark(i)) << std::hex << at << " s" << i - PSP_S0;
    }
    EXPECT_EQ(r[PSP_RA], 0u);
    EXPECT_EQ(psp_cpu.unwind, 0u);
    return r[PSP_V0];
}

class PagesResume : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        bind_lines();
    }
    // The binding of page p's cursor line (cursor 2 on the list pages).
    uint32_t binding(uint32_t p) {
        wr(PG_CURSOR34, 2);
        wr(PG_CURSOR6, 2);
        return kObj + (p == 0   ? PG_BIND_P0
                       : p == 1 ? PG_BIND_P1
                       : p == 2 ? PG_BIND_P2
                       : p == 5 ? PG_BIND_P5
                       : p == 6 ? line6(2)
                                : line34(2));
    }
    uint32_t slot_of(uint32_t p, uint32_t R) {
        const uint32_t k = psp_read16(R + RB_SLOT);
        return p < 2 ? col_slot(k) : row_slot(k);
    }
};

// ---- jump-table arms: the arm, not the current page, decides ----------------

TEST_F(PagesResume, CommitArmsSettleTheirPage) {
    const uint32_t arms[7] = {0xAD01C, 0xAD028, 0xAD034, 0xAD03C, 0xAD054, 0xAD06C, 0xAD074};
    for (uint32_t p = 0; p < 7; ++p) {
        setup();
        bind_lines();
        const uint32_t R = binding(p);
        g_lists[p] = {plant_entry(1, 10, 0xE1), plant_entry(2, 20, 0xF1)};
        psp_write32(R + RB_SHOWN, 0xE1);
        psp_write32(R + RB_PREV, 0xF1);
        wr(PG_PAGE, (p + 3) % 7);
        wr(PG_RESULTS + 4 * p, 77); // the entry's code before the arm wrote it
        enter(arms[p], kCommit, {{PSP_S0, kObj}});
        EXPECT_EQ(slot_of(p, R), 0xE1u) << p;
        EXPECT_EQ(psp_read32(R + RB_PREV), pg_list_page(p) ? 0xE1u : 0u) << p;
        EXPECT_EQ(psp_read32(entry(2) + 4), 0u) << p; // the replaced element's entry detached
        ASSERT_EQ(count(ui_layers::DESTROY_OBJECT), 1u) << p;
        EXPECT_EQ(calls(ui_layers::DESTROY_OBJECT)[0].args[1], 0xF1u);
        EXPECT_EQ(calls(scenes::CATALOG_FIND_ID)[0].args[1], p);
        EXPECT_EQ(rd(PG_RESULTS + 4 * p), 77u);
        EXPECT_EQ(count(scenes::CATALOG_ENTRY_AT_OR_NONE) + count(scenes::CATALOG_ENTRY_AT), 0u); // no page check
    }
}

TEST_F(PagesResume, DisplayArmsShowTheirPage) {
    const uint32_t arms[7] = {0xACA60, 0xACA6C, 0xACA78, 0xACA84, 0xACA9C, 0xACAB4, 0xACAC0};
    for (uint32_t p = 0; p < 7; ++p) {
        setup();
        bind_lines();
        const uint32_t R = binding(p);
        g_lists[p] = {plant_entry(1, 10, 0xE1)};
        wr(PG_PAGE, (p + 3) % 7);
        EXPECT_EQ(enter(arms[p], kDisplay, {{PSP_S0, kObj}}), 0xE1u) << p;
        EXPECT_EQ(psp_read32(R + RB_SHOWN), 0xE1u) << p;
        EXPECT_EQ(slot_of(p, R), 0xE1u) << p;
        const uint32_t lookup = p < 2 ? scenes::CATALOG_ENTRY_AT : scenes::CATALOG_ENTRY_AT_OR_NONE;
        ASSERT_EQ(count(lookup), 1u) << p; // no page check before it
        EXPECT_EQ(calls(lookup)[0].args[1], p);
    }
}

TEST_F(PagesResume, ReleaseArmsReleaseTheirPage) {
    const uint32_t arms[7] = {0xAC064, 0xAC070, 0xAC07C, 0xAC084, 0xAC09C, 0xAC0B4, 0xAC0BC};
    for (uint32_t p = 0; p < 7; ++p) {
        setup();
        bind_lines();
        const uint32_t R = binding(p);
        g_lists[p] = {plant_entry(1, 10, 0xE1)};
        psp_write32(R + RB_SHOWN, 0xE1);
        psp_write32(R + RB_PREV, 0xF1);
        wr(PG_PAGE, (p + 3) % 7);
        enter(arms[p], kRelease, {{PSP_S0, kObj}, {PSP_S1, 1}, {PSP_S2, 0}}); // release all
        EXPECT_EQ(psp_read32(R + RB_SHOWN), 0u) << p;
        EXPECT_EQ(psp_read32(R + RB_PREV), 0u) << p;
        EXPECT_EQ(slot_of(p, R), 0u) << p;
        EXPECT_EQ(psp_read32(entry(1) + 4), 0u) << p;
        ASSERT_EQ(count(ui_layers::DESTROY_OBJECT), 1u) << p;
        EXPECT_EQ(calls(ui_layers::DESTROY_OBJECT)[0].args[1], 0xE1u);
        EXPECT_EQ(calls(scenes::CATALOG_FIND_ID)[0].args[1], p);
    }
}

TEST_F(PagesResume, ReadBackRowActionsLookUpTheirItem) {
    // Row 5's table arm is the item-3/4 action; the entered action decides.
    struct Case {
        uint32_t arm, item; // 7: no lookup
    };
    const Case cases[] = {{0xAD2A4, 5}, {0xAD2D8, 4}, {0xAD30C, 6}, {0xAD340, 2}, {0xAD370, 7}};
    for (const Case& c : cases) {
        setup();
        psp_write16(kObj + multiplayer_view::record_board::ITEM_COUNT, 6);
        wr(multiplayer_view::record_board::HANDLES + 4 * 5, 0xE5);
        for (uint32_t item : {2u, 4u, 5u, 6u}) g_lists[item] = {plant_entry(item, 300 + item, item == c.item ? 0xE5 : 0)};
        psp_write16(kObj + PG_ITEMS + 2 * 5, 0); // the loop head cleared it
        psp_write16(kObj + PG_ITEMS + 64, 0x4242);
        enter(c.arm, kReadBack, {{PSP_S0, kObj}, {PSP_S1, 5}});
        EXPECT_EQ(psp_read16(kObj + PG_ITEMS + 2 * 5), c.item == 7 ? 0u : 300 + c.item) << std::hex << c.arm;
        EXPECT_EQ(count(scenes::CATALOG_FIND_ID), c.item == 7 ? 0u : 1u);
        if (c.item != 7) {
            EXPECT_EQ(calls(scenes::CATALOG_FIND_ID)[0].args[1], c.item);
        }
        EXPECT_EQ(psp_read16(kObj + PG_ITEMS + 64), 0x4242u); // the columns were read before
    }
}

TEST_F(PagesResume, RebuildArmsFixItemAndRestart) {
    struct Case {
        uint32_t arm, value, item; // item 7: skipped
        int32_t anim;              // -1: the plain restart
    };
    const Case cases[] = {
        {0xAD714, 40, 5, -1}, {0xAD720, 137, 3, -1}, {0xAD720, 138, 4, -1}, {0xAD73C, 40, 6, 5},
        {0xAD748, 40, 6, 4},  {0xAD760, 40, 6, 3},   {0xAD778, 40, 6, 2},   {0xAD790, 40, 6, 1},
        {0xAD7A0, 40, 6, 0},  {0xAD7B0, 40, 2, -1},  {0xAD7BC, 40, 7, -1},
        // The shared tails of the item-6 arms: the animation the arm left in s3.
        {0xAD750, 40, 6, 3},  {0xAD768, 40, 6, 0},   {0xAD780, 40, 6, 5},   {0xAD798, 40, 6, 1},
        {0xAD7A8, 40, 6, 2},
        // The row body itself: the item and the animation as s2 and s3 hold them.
        {0xAD7C4, 40, 2, -1}, {0xAD7C4, 40, 2, 4},
    };
    for (const Case& c : cases) {
        setup();
        psp_write16(kObj + multiplayer_view::record_board::ITEM_COUNT, 21);
        psp_write16(kObj + multiplayer_view::record_board::RECORD + 2 * 20, c.value); // row 20: a flag row in the table
        wr(multiplayer_view::record_board::HANDLES + 4 * 20, 0x2020);
        for (uint32_t item : {2u, 3u, 4u, 5u, 6u}) g_lists[item] = {plant_entry(item, c.value)};
        enter(c.arm, kRebuild, {{PSP_S0, kObj}, {PSP_S1, 20}, {PSP_S2, 2}, {PSP_S3, (uint32_t)c.anim}});
        if (c.item == 7) {
            EXPECT_EQ(row_slot(20), 0x2020u);
            EXPECT_EQ(count(scenes::CATALOG_COLUMN_SEARCH), 0u);
            continue;
        }
        ASSERT_EQ(count(scenes::CATALOG_COLUMN_SEARCH), 1u) << std::hex << c.arm; // the columns were done before
        EXPECT_EQ(calls(scenes::CATALOG_COLUMN_SEARCH)[0].args[1], c.item) << std::hex << c.arm;
        EXPECT_EQ(row_slot(20), psp_read32(entry(c.item) + 4));
        EXPECT_NE(row_slot(20), 0u);
        EXPECT_EQ(psp_read16(kObj + PG_ITEMS + 2 * 20), c.value);
        if (c.anim < 0) {
            EXPECT_EQ(count(ui_layers::RESTART_CURRENT), 1u);
            EXPECT_EQ(count(ui_layers::RESTART_CURRENT_FRAME_GROUP), 0u);
        } else {
            EXPECT_EQ(count(ui_layers::RESTART_CURRENT), 0u);
            ASSERT_EQ(count(ui_layers::RESTART_CURRENT_FRAME_GROUP), 1u);
            EXPECT_EQ(calls(ui_layers::RESTART_CURRENT_FRAME_GROUP)[0].args[1], (uint32_t)c.anim);
        }
    }
}

// ---- loop heads and bottoms: the rows before the register's are done --------

TEST_F(PagesResume, LoopHeadsStartAtTheRowInTheirRegister) {
    // Read-back: head at row 3 and bottom after row 3, row count 6.
    for (uint32_t at : {0xAD274u, 0xAD374u}) {
        setup();
        psp_write16(kObj + multiplayer_view::record_board::ITEM_COUNT, 6);
        for (uint32_t i = 0; i < 6; ++i) {
            wr(multiplayer_view::record_board::HANDLES + 4 * i, 0xE0 + i);
            psp_write16(kObj + PG_ITEMS + 2 * i, 0x4040);
        }
        g_lists[3] = {plant_entry(1, 31, 0xE3), plant_entry(2, 32, 0xE4), plant_entry(3, 33, 0xE5)};
        psp_write16(kObj + PG_ITEMS + 64, 0x4242);
        enter(at, kReadBack, {{PSP_S0, kObj}, {PSP_S1, 3}});
        const uint32_t first = at == 0xAD274 ? 3 : 4;
        for (uint32_t i = 0; i < 6; ++i) {
            EXPECT_EQ(psp_read16(kObj + PG_ITEMS + 2 * i), i < first ? 0x4040u : 28 + i) << std::hex << at << " " << i;
        }
        EXPECT_EQ(psp_read16(kObj + PG_ITEMS + 64), 0x4242u); // the columns were read before
        EXPECT_EQ(count(scenes::CATALOG_FIND_ID), 6 - first);
    }
    // Rebuild: head at row 30 and the two loop ends after row 30.
    for (uint32_t at : {0xAD6ECu, 0xAD94Cu, 0xAD950u}) {
        setup();
        psp_write16(kObj + multiplayer_view::record_board::ITEM_COUNT, 32);
        for (uint32_t i = 0; i < 32; ++i) psp_write16(kObj + multiplayer_view::record_board::RECORD + 2 * i, 61);
        g_lists[2] = {plant_entry(2, 61)};
        g_lists[6] = {plant_entry(6, 61)};
        wr(multiplayer_view::record_board::HANDLES + 4 * 29, 0x2929);
        enter(at, kRebuild, {{PSP_S0, kObj}, {PSP_S1, 30}});
        const bool row30 = at != 0xAD94C; // the bottom moves on first
        EXPECT_EQ(row_slot(29), 0x2929u);
        EXPECT_EQ(row_slot(30) != 0, row30) << std::hex << at;
        EXPECT_EQ(row_slot(31), psp_read32(entry(2) + 4));
        EXPECT_EQ(count(scenes::CATALOG_COLUMN_SEARCH), row30 ? 2u : 1u);
        EXPECT_EQ(col_slot(0) | col_slot(1), 0u);
    }
    // Commit, pages 3 and 4 from line 5 and page 6 from line 4: earlier lines
    // keep the element, later ones lose it.
    struct Commit {
        uint32_t at, page, from;
    };
    for (const Commit c : {Commit{0xAD0FC, 3, 5}, Commit{0xAD0AC, 6, 4}}) {
        setup();
        bind_lines();
        const uint32_t R = binding(c.page);
        const uint32_t n = c.page == 6 ? 6 : 17;
        for (uint32_t j = 0; j < n; ++j) {
            const uint32_t line = kObj + (c.page == 6 ? line6(j) : line34(j));
            psp_write32(line + RB_SHOWN, 0xE1);
            wr(multiplayer_view::record_board::HANDLES + 4 * psp_read16(line + RB_SLOT), 0xE1);
        }
        psp_write32(R + RB_PREV, 0xE1);
        enter(c.at, kCommit, {{PSP_S0, kObj}, {PSP_S1, R}, {PSP_S2, c.page}, {PSP_S3, c.from}});
        for (uint32_t j = 0; j < n; ++j) {
            const uint32_t line = kObj + (c.page == 6 ? line6(j) : line34(j));
            const bool keeps = j < c.from || j == 2;
            EXPECT_EQ(psp_read32(line + RB_SHOWN), keeps ? 0xE1u : 0u) << c.page << " " << j;
            EXPECT_EQ(row_slot(psp_read16(line + RB_SLOT)), keeps ? 0xE1u : 0u) << c.page << " " << j;
        }
        EXPECT_EQ(psp_read32(R + RB_PREV), 0xE1u); // the swap ran
    }
    // Row layout: the row pass from row 20 hides rows 20.. (not the flag
    // rows), then the board is refilled from the record in s1.
    setup();
    psp_write16(kObj + multiplayer_view::record_board::ITEM_COUNT, 32);
    for (uint32_t i = 0; i < 32; ++i) wr(multiplayer_view::record_board::HANDLES + 4 * i, 0xE00 + i);
    wr(multiplayer_view::record_board::ROOTS, 0xC0);
    enter(0xADA14, kRowLayout, {{PSP_S0, kObj}, {PSP_S1, 7}, {PSP_S2, 20}});
    std::vector<uint32_t> hidden;
    for (const rk::Call& c : calls(ui_layers::FOCUS)) hidden.push_back(c.args[1]);
    std::vector<uint32_t> want;
    for (uint32_t i = 25; i < 32; ++i) want.push_back(0xE00 + i);
    EXPECT_EQ(std::vector<uint32_t>(hidden.begin(), hidden.begin() + 7), want);
    ASSERT_EQ(count(multiplayer_view::BOARD_FILL), 1u);
    EXPECT_EQ(calls(multiplayer_view::BOARD_FILL)[0].args[1], 7u);
}

// ---- pieces and ends of a body ----------------------------------------------

TEST_F(PagesResume, PiecesAndEndsRunTheRestOfTheirBody) {
    // Commit: the common part (list loop, then the swap), the swap alone and
    // the common end.
    for (uint32_t at : {0xAD088u, 0xAD140u, 0xAD13Cu, 0xAD1D8u}) {
        setup();
        bind_lines();
        const uint32_t R = binding(4);
        psp_write32(R + RB_SHOWN, 0xE1);
        psp_write32(kObj + line34(9) + RB_SHOWN, 0xE1);
        enter(at, kCommit, {{PSP_S0, kObj}, {PSP_S1, R}, {PSP_S2, 4}, {PSP_S3, 0}});
        EXPECT_EQ(psp_read32(kObj + line34(9) + RB_SHOWN), at == 0xAD088 ? 0u : 0xE1u) << std::hex << at;
        EXPECT_EQ(row_slot(3), at == 0xAD1D8 ? 0u : 0xE1u) << std::hex << at;
    }
    // Display: the body with the page in s1, the common end with result 0.
    g_lists[5] = {plant_entry(1, 10, 0xE1)};
    EXPECT_EQ(enter(0xACAD4, kDisplay, {{PSP_S0, kObj}, {PSP_S1, 5}}), 0xE1u);
    EXPECT_EQ(row_slot(0), 0xE1u);
    psp_cpu.gpr[PSP_V0] = 0x77;
    EXPECT_EQ(enter(0xACB70, kDisplay, {{PSP_S0, kObj}, {PSP_S1, 5}}), 0u);
    // Release: the common part with the page in s3.
    wr(PG_BIND_P5 + RB_SHOWN, 0xE1);
    wr(PG_BIND_P5 + RB_PREV, 0xF1);
    enter(0xAC0D0, kRelease, {{PSP_S0, kObj}, {PSP_S1, 1}, {PSP_S2, 0}, {PSP_S3, 5}});
    EXPECT_EQ(rd(PG_BIND_P5 + RB_SHOWN), 0u);
    EXPECT_EQ(row_slot(0), 0u);
    // Row layout: the column pass from column 1, and the tail.
    rk::g_log.clear();
    wr(multiplayer_view::record_board::ROOTS, 0xC0);
    wr(multiplayer_view::record_board::ROOTS + 4, 0xC1);
    psp_write16(kObj + multiplayer_view::record_board::ITEM_COUNT, 0);
    enter(0xAD9BC, kRowLayout, {{PSP_S0, kObj}, {PSP_S1, 3}, {PSP_S2, 1}});
    ASSERT_EQ(count(ui_layers::FOCUS), 1u); // column 1 only
    EXPECT_EQ(calls(ui_layers::FOCUS)[0].args[1], 0xC1u);
    rk::g_log.clear();
    enter(0xADA74, kRowLayout, {{PSP_S0, kObj}, {PSP_S1, 3}, {PSP_S2, 0}});
    EXPECT_EQ(order().front(), multiplayer_view::BOARD_FILL);
    EXPECT_EQ(calls(multiplayer_view::BOARD_FILL)[0].args[1], 3u);
}

TEST_F(PagesResume, PagePastTheArmsRunsNoArm) {
    // A page register past the seven pages at the release's common part or
    // the display's body: nothing is touched; page 6 is served.
    for (uint32_t page : {7u, 6u}) {
        setup();
        bind_lines();
        const uint32_t R = binding(6);
        psp_write32(R + RB_PREV, 0xF1);
        psp_write32(R + RB_SHOWN, 0xF1);
        g_lists[6] = {plant_entry(1, 10, 0xE1)};
        enter(0xAC0D0, kRelease, {{PSP_S0, kObj}, {PSP_S1, 1}, {PSP_S2, 0}, {PSP_S3, page}});
        EXPECT_EQ(enter(0xACAD4, kDisplay, {{PSP_S0, kObj}, {PSP_S1, page}}), page == 6 ? 0xE1u : 0u);
        EXPECT_EQ(psp_read32(R + RB_SHOWN), page == 6 ? 0xE1u : 0xF1u);
        EXPECT_EQ(pages_guard_count(PG_GUARD_ARM), page == 6 ? 0u : 2u);
    }
}

TEST_F(PagesResume, ReleaseLoopsAndBookkeepingStartAtTheirRegisters) {
    // The page-6 propagation loop from line 3: lines 3..5 take the element,
    // lines 0..2 are left; nothing is deleted since it is still shown.
    const uint32_t R = binding(6);
    g_lists[6] = {plant_entry(1, 10, 0xE1)};
    for (uint32_t i = 25; i <= 30; ++i) psp_write16(kObj + PG_ITEMS + 2 * i, 10);
    psp_write32(R + RB_SHOWN, 0xE1);
    enter(0xAC130, kRelease, {{PSP_S0, kObj}, {PSP_S1, 0}, {PSP_S2, 0}, {PSP_S3, 6}, {PSP_S4, 3}, {PSP_S5, 0}});
    for (uint32_t j = 0; j < 6; ++j) {
        EXPECT_EQ(rd(line6(j) + RB_SHOWN), j >= 2 ? 0xE1u : 0u) << j;
        EXPECT_EQ(row_slot(25 + j), j >= 2 ? 0xE1u : 0u) << j;
    }
    EXPECT_EQ(count(ui_layers::DESTROY_OBJECT), 0u);
    // The duplicate checks from line 4 (page 6) and line 10 (pages 3, 4):
    // only a line from there on keeps the element from being deleted.
    struct Dup {
        uint32_t at, page, from, other;
        bool deleted;
    };
    const Dup dups[] = {
        {0xAC1A0, 6, 4, 1, true}, {0xAC1A0, 6, 4, 5, false},
        {0xAC264, 4, 10, 9, true}, {0xAC264, 3, 10, 12, false},
        {0xAC190, 6, 4, 1, false}, {0xAC254, 3, 10, 9, false}, // the checks' starts scan from line 0
    };
    for (const Dup& d : dups) {
        setup();
        bind_lines();
        const uint32_t B = binding(d.page);
        g_lists[d.page] = {plant_entry(1, 10, 0xE1)};
        psp_write32(B + RB_SHOWN, 0xE1);
        wr((d.page == 6 ? line6(d.other) : line34(d.other)) + RB_SHOWN, 0xE1);
        enter(d.at, kRelease, {{PSP_S0, kObj}, {PSP_S1, 1}, {PSP_S2, 0}, {PSP_S3, d.page}, {PSP_S4, d.from}, {PSP_S5, 0}});
        EXPECT_EQ(count(ui_layers::DESTROY_OBJECT), d.deleted ? 1u : 0u) << std::hex << d.at << " " << d.other;
        EXPECT_EQ(psp_read32(B + RB_SHOWN), 0u);
    }
    // The bookkeeping body takes the answer from s5.
    for (uint32_t kept : {0u, 1u}) {
        setup();
        bind_lines();
        g_lists[5] = {plant_entry(1, 10, 0xE1)};
        wr(PG_BIND_P5 + RB_SHOWN, 0xE1);
        enter(0xAC2A0, kRelease, {{PSP_S0, kObj}, {PSP_S1, 1}, {PSP_S2, 0}, {PSP_S3, 5}, {PSP_S4, 0}, {PSP_S5, kept}});
        EXPECT_EQ(count(ui_layers::DESTROY_OBJECT), kept ? 0u : 1u);
        EXPECT_EQ(rd(PG_BIND_P5 + RB_SHOWN), 0u);
    }
    // A list loop entered for another page runs nothing; its own page does.
    for (uint32_t page : {3u, 6u}) {
        setup();
        bind_lines();
        g_lists[page] = {plant_entry(1, 10, 0xE1)};
        psp_write32(binding(page) + RB_SHOWN, 0xE1);
        enter(0xAC190, kRelease, {{PSP_S0, kObj}, {PSP_S1, 1}, {PSP_S2, 0}, {PSP_S3, page}, {PSP_S4, 0}, {PSP_S5, 0}});
        EXPECT_EQ(count(ui_layers::DESTROY_OBJECT), page == 6 ? 1u : 0u);
        EXPECT_EQ(pages_guard_count(PG_GUARD_ARM), page == 6 ? 0u : 1u);
    }
}

// ---- placement, page selection and cursor placement ------------------------------

TEST_F(PagesResume, PlacementLoopsStartAtTheirRegister) {
    constexpr uint32_t kOrigin = 0x08870000;
    struct Case {
        uint32_t at, from;
        std::vector<uint32_t> placed; // the elements made current, in order
        bool origin;
    };
    const Case cases[] = {
        {0xABBE4, 1, {0xC1, 0xE0, 0xE1, 0xE2, 0xE3}, true}, {0xABCF0, 2, {0xE2, 0xE3}, true},
        {0xABEE4, 0, {}, true}, {0xABEFC, 0, {}, false},
    };
    for (const Case& c : cases) {
        setup();
        psp_write_f32(kOrigin, 10.0f);
        psp_write_f32(kOrigin + 4, 20.0f);
        psp_write_f32(kOrigin + 8, 30.0f);
        wr(multiplayer_view::record_board::STEP, 6);
        wr(multiplayer_view::record_board::ROOTS, 0xC0);
        wr(multiplayer_view::record_board::ROOTS + 4, 0xC1);
        psp_write16(kObj + multiplayer_view::record_board::ITEM_COUNT, 4);
        for (uint32_t i = 0; i < 4; ++i) wr(multiplayer_view::record_board::HANDLES + 4 * i, 0xE0 + i);
        enter(c.at, kPlacement, {{PSP_S0, kObj}, {PSP_S1, kOrigin}, {PSP_S2, c.from}});
        std::vector<uint32_t> placed;
        for (const rk::Call& call : calls(ui_layers::FOCUS)) placed.push_back(call.args[1]);
        EXPECT_EQ(placed, c.placed) << std::hex << c.at;
        EXPECT_EQ(calls(ui_layers::SET_CURRENT_OFFSET).size(), c.placed.size());
        for (const rk::Call& call : calls(ui_layers::SET_CURRENT_OFFSET)) {
            EXPECT_EQ(call.args[1], 10u);
            EXPECT_EQ(call.args[2], 20u);
        }
        EXPECT_EQ(psp_read_f32(kObj + multiplayer_view::record_board::PLACED + 8), c.origin ? 30.0f : 0.0f)
            << std::hex << c.at;
    }
}

TEST_F(PagesResume, SkipLoopCountsOnFromItsRegister) {
    struct Case {
        uint32_t at, page, direction, moves, want;
    };
    const Case cases[] = {
        {0xAC664, 2, 1, 0, 4},           // past page 3 to page 4
        {0xAC664, 2, 1, 10, 3},          // the eleventh move ends the loop on page 3
        {0xAC664, 0, 0xFFFFFFFFu, 0, 6}, // backward wraps to page 6
        {0xAC6C8, 3, 1, 0, 3},           // the common end skips nothing
        {0xAC6CC, 3, 1, 0, 3},
    };
    for (const Case& c : cases) {
        setup();
        wr(PG_VIEW_ONLY, 1);
        for (uint32_t p = 0; p < 7; ++p) set_count(p, p == 3 || p == 0 ? 0 : 1);
        wr(PG_PAGE, c.page);
        EXPECT_EQ(enter(c.at, kSelect, {{PSP_S0, kObj}, {PSP_S1, 5}, {PSP_S2, c.direction}, {PSP_S3, c.moves}}),
                  c.want)
            << std::hex << c.at << " " << c.page;
        EXPECT_EQ(rd(PG_PAGE), c.want);
        EXPECT_EQ(count(scenes::CATALOG_FIND_ID), 0u); // the release ran before
    }
}

TEST_F(PagesResume, CursorScanAndEndStartAtTheirRegisters) {
    struct Case {
        uint32_t at, line, empty, want;
    };
    const Case cases[] = {
        {0xAC928, 3, 0xFFFFFFFFu, 5}, // line 1 shows it too, but the scan starts at 3
        {0xAC928, 6, 0xFFFFFFFFu, 9}, // no line from 6 shows it: the first empty one
        {0xAC928, 10, 2, 2},          // an empty line found before stays the answer
        {0xAC988, 7, 0, 7},           // the end stores the cursor in s1
    };
    for (const Case& c : cases) {
        setup();
        bind_lines();
        wr(PG_PAGE, 4);
        for (uint32_t j = 0; j < 17; ++j) wr(multiplayer_view::record_board::HANDLES + 4 * (j + 1), 0x700 + j);
        wr(multiplayer_view::record_board::HANDLES + 4 * 2, 0xE1);
        wr(multiplayer_view::record_board::HANDLES + 4 * 6, 0xE1);
        wr(multiplayer_view::record_board::HANDLES + 4 * 10, 0);
        wr(PG_CURSOR34, 12);
        EXPECT_EQ(enter(c.at, kCursor, {{PSP_S0, kObj}, {PSP_S1, c.line}, {PSP_S2, 0xE1}, {PSP_S3, c.empty}}), 1u);
        EXPECT_EQ(rd(PG_CURSOR34), c.want) << std::hex << c.at << " " << c.line;
    }
}

// ---- the driver's state read and tail --------------------------------------------

TEST_F(PagesResume, DriverTailRefreshesOnlyInTheReadyState) {
    struct Case {
        uint32_t at, a0, level0;
        bool refresh;
    };
    const Case cases[] = {
        {0xAE558, 0, 6, true}, {0xAE558, 6, 5, false}, // the state word decides
        {0xAE55C, 6, 3, true}, {0xAE55C, 5, 6, false}, // a0 decides
    };
    for (const Case& c : cases) {
        setup();
        wr(multiplayer_view::record_board::STEP, c.level0);
        wr(multiplayer_view::record_board::HANDLES + 4, 0xE1);
        enter(c.at, kDriver, {{PSP_S0, kObj}, {PSP_A0, c.a0}});
        EXPECT_EQ(count(multiplayer_view::BOARD_LOAD_STEP), 0u);
        if (c.refresh) {
            EXPECT_EQ(order(),
                      (std::vector<uint32_t>{ui_layers::FOCUS, ui_layers::SET_CURRENT_SHOWN})) << std::hex << c.at;
            EXPECT_EQ(calls(ui_layers::FOCUS)[0].args[1], 0xE1u);
            EXPECT_EQ(calls(ui_layers::SET_CURRENT_SHOWN)[0].args[1], 1u);
        } else {
            EXPECT_TRUE(order().empty()) << std::hex << c.at;
        }
    }
}

} // namespace
