// The page driver from the board's loading to its ready state, the node
// table and the ready-state refresh.
#include "pages_kit.h"
#include "guest/crt/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/scenes/exports.h"
#include "guest/ui/layers/exports.h"

using namespace pk;

namespace {

class PagesDriver : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        // The board loader walks states 1..4 and hands over with 5.
        g_fn[multiplayer_view::BOARD_LOAD_STEP] = [](const rk::Call& c) {
            const uint32_t s = psp_read32(c.args[0] + multiplayer_view::record_board::STEP);
            if (s >= 1 && s <= 4) psp_write32(c.args[0] + multiplayer_view::record_board::STEP, s + 1);
            return 0u;
        };
        g_fn[ui_layers::LAYER_LOADING] = [this](const rk::Call& c) -> uint32_t {
            auto it = busy.find((int32_t)c.args[1]);
            if (it == busy.end() || it->second == 0) return 0;
            --it->second;
            return 1;
        };
        psp_write16(kObj + multiplayer_view::record_board::FIRST_LAYER, 4);
        wr(multiplayer_view::record_board::STEP, 1);
    }
    // Layer slots still loading: how many more steps report busy.
    std::map<int32_t, uint32_t> busy;
    // Runs the driver until ready, at most `limit` calls; the number of calls.
    uint32_t run(uint32_t limit = 200) {
        for (uint32_t n = 1; n <= limit; ++n) {
            rk::call(0xADC98, {kObj});
            if (rd(multiplayer_view::record_board::STEP) == PG_READY) return n;
        }
        return 0;
    }
    void plant_pages(const std::vector<int32_t>& counts) {
        for (uint32_t p = 0; p < 7; ++p) {
            set_count(p, counts[p]);
            for (int32_t row = 0; row < counts[p]; ++row) g_lists[p].push_back(plant_entry(20 * p + (uint32_t)row, 10 * p + (uint32_t)row));
        }
    }
};

TEST_F(PagesDriver, LoadsEveryPageThenTheButtonsThenReady) {
    plant_pages({2, 0, 12, 1, 1, 1, 1});
    busy[4 + 1] = 3;   // page 0's second row keeps its page waiting three steps
    busy[4 + 18] = 2;  // the first button bundle
    for (uint32_t i = 0; i < 7; ++i)
        psp_write16(kObj + multiplayer_view::record_board::SWITCHES + 2 * i, i == 3 ? 0 : 1);
    for (uint32_t i = 0; i < 7; ++i) kit::plant16(board_row(18 + i) + 8, {(uint16_t)(i == 0 ? 24 : 0), (uint16_t)(i == 0 ? 5 : 0)});
    psp_write16(kObj + multiplayer_view::record_board::ITEM_COUNT, 32);
    // The seven row-name formats are module data: page p's prints "f<p>-<n>".
    const uint32_t formats[7] = {0xF0560, 0xF0580, 0xF05A0, 0xF05C4, 0xF05EC, 0xF0614, 0xF0634};
    for (uint32_t p = 0; p < 7; ++p) kit::plant_str(formats[p], "f" + std::to_string(p) + "-%d");
    std::vector<std::string> loaded;
    g_fn[ui_layers::LOAD_BUNDLE_FROM] = [&loaded](const rk::Call& c) {
        loaded.push_back(kit::str(c.args[3]));
        return 0u;
    };
    const uint32_t calls_made = run();
    // Loader states 1..4 take three calls, then 7 pages of 4 calls plus the
    // waits, 4 button calls plus the waits, and the finishing call.
    EXPECT_EQ(calls_made, 3u + 28 + 3 + 4 + 2 + 1);
    // Row loads: in page and row order, consecutive slots from +34.
    std::vector<uint32_t> slots, names;
    for (const rk::Call& c : calls(ui_layers::LOAD_BUNDLE_FROM)) slots.push_back(c.args[2]), names.push_back(c.args[3]);
    ASSERT_EQ(slots.size(), 18u + 8);
    for (uint32_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i], 4 + i) << i;
    for (uint32_t i = 0; i < 18; ++i) EXPECT_EQ(names[i], kObj + multiplayer_view::record_board::NAME_BUF);
    const uint32_t bundles[8] = {0xF0658, 0xF0674, 0xF0694, 0xF06B4, 0xF06D4, 0xF06F8, 0xF0718, 0xF0738};
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(names[18 + k], bundles[k]);
    // Names: each page's format with its entry's number.
    const auto fmts = calls(crt::SPRINTF);
    ASSERT_EQ(fmts.size(), 18u);
    EXPECT_EQ(fmts[0].args[1], 0xF0560u);
    EXPECT_EQ(fmts[0].args[2], 1000u);
    EXPECT_EQ(fmts[2].args[1], 0xF05A0u);
    EXPECT_EQ(fmts[17].args[1], 0xF0634u);
    EXPECT_EQ(fmts[17].args[2], 1060u);
    // Each row bundle is loaded under the name just printed.
    std::vector<std::string> want = {"f0-1000", "f0-1001"};
    for (uint32_t n = 1020; n <= 1031; ++n) want.push_back("f2-" + std::to_string(n));
    for (uint32_t p = 3; p < 7; ++p) want.push_back("f" + std::to_string(p) + "-" + std::to_string(1000 + 10 * p));
    EXPECT_EQ(std::vector<std::string>(loaded.begin(), loaded.begin() + 18), want);
    EXPECT_EQ(psp_read16(g_lists[2][11] + scenes::catalog_entry::LAYER), 4u + 13);
    // Row elements cleared for the new bundles; the finishing rebuild then
    // attached item 0's column choice (the edit block holds no rows).
    for (uint32_t p = 0; p < 7; ++p)
        for (uint32_t e : g_lists[p])
            if (e != g_lists[0][0]) {
                EXPECT_EQ(psp_read32(e + 4), 0u);
            }
    EXPECT_EQ(rd(PG_PAGE_COUNTER), 7u);
    // Buttons: slots after the rows, elements for the available ones.
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(psp_read16(kObj + PG_BUTTON_SLOTS + 2 * i), 22u + i);
    EXPECT_EQ(psp_read16(kObj + PG_CURSOR_SLOT), 29u);
    EXPECT_EQ(rd(PG_BUTTONS + 12), 0u);
    EXPECT_NE(rd(PG_BUTTONS), 0u);
    EXPECT_EQ(rd(PG_BUTTONS), row_slot(18));
    EXPECT_NE(rd(PG_CURSOR), 0u);
    std::vector<uint32_t> creates;
    for (const rk::Call& c : calls(ui_layers::CREATE_IN_LAYER)) creates.push_back(c.args[2]);
    std::vector<uint32_t> want_parts;
    for (uint32_t i = 0; i < 7; ++i)
        if (i != 3) want_parts.push_back(board_row(18 + i) + multiplayer_view::board_item::NAME);
    want_parts.push_back(PG_MARKER_PART);
    want_parts.push_back(0xF051C);
    EXPECT_EQ(creates, want_parts);
    std::vector<uint32_t> keys;
    for (const rk::Call& c : calls(ui_layers::SET_CURRENT_PRIORITY)) keys.push_back(c.args[1]);
    ASSERT_GE(keys.size(), 7u);
    EXPECT_EQ(keys[0], 2995u);
    EXPECT_EQ(keys[1], 3384u);
    EXPECT_EQ(keys[6], 0u);
    // The handlers follow the module table (button 3 has none).
    EXPECT_EQ(count(multiplayer_view::BOARD_DRAW_ITEM18), 1u);
    EXPECT_EQ(count(multiplayer_view::BOARD_DRAW_ITEM19), 1u);
    EXPECT_EQ(count(multiplayer_view::BOARD_DRAW_ITEM20), 1u);
    EXPECT_EQ(count(multiplayer_view::BOARD_DRAW_ITEM21), 0u);
    EXPECT_EQ(count(multiplayer_view::BOARD_DRAW_ITEM22), 1u);
    EXPECT_EQ(count(multiplayer_view::BOARD_DRAW_ITEM24), 1u);
    std::vector<uint32_t> handlers;
    for (const rk::Call& c : rk::g_log) {
        for (uint32_t b : {multiplayer_view::BOARD_DRAW_ITEM18, multiplayer_view::BOARD_DRAW_ITEM19,
                           multiplayer_view::BOARD_DRAW_ITEM20, multiplayer_view::BOARD_DRAW_ITEM21,
                           multiplayer_view::BOARD_DRAW_ITEM22, multiplayer_view::BOARD_DRAW_ITEM24})
            if (c.addr == b) handlers.push_back(b);
        if (c.addr == ui_layers::RESTART_CURRENT && handlers.size() == 4) handlers.push_back(ui_layers::RESTART_CURRENT);
    }
    EXPECT_EQ(handlers,
              (std::vector<uint32_t>{multiplayer_view::BOARD_DRAW_ITEM18, multiplayer_view::BOARD_DRAW_ITEM19, multiplayer_view::BOARD_DRAW_ITEM20, multiplayer_view::BOARD_DRAW_ITEM22, ui_layers::RESTART_CURRENT, multiplayer_view::BOARD_DRAW_ITEM24}));
    for (const rk::Call& c : calls(multiplayer_view::BOARD_DRAW_ITEM19)) EXPECT_EQ(c.args[1], 0u);
    // The finishing step bound the node table, and the refresh ran on it.
    EXPECT_EQ(rd(PG_BIND_P2), board_row(31));
    EXPECT_EQ(psp_read16(kObj + line6(5) + RB_SLOT), 30u);
    EXPECT_EQ(calls(multiplayer_view::BOARD_LOAD_STEP).size(), calls_made);
}

TEST_F(PagesDriver, NegativeCountsAndSlotsPastTheLayersAreRefused) {
    plant_pages({1, 1, 1, 0, 1, 1, 1});
    set_count(3, -1);
    // 262 layers: the rows take 6 slots from 256, the buttons run out.
    psp_write16(kMgr + ui_layers::ui_layer_manager::LAYER_COUNT, 262);
    psp_write16(kObj + multiplayer_view::record_board::FIRST_LAYER, 256);
    for (uint32_t i = 0; i < 7; ++i) psp_write16(kObj + multiplayer_view::record_board::SWITCHES + 2 * i, 1);
    EXPECT_GT(run(), 0u);
    EXPECT_EQ(pages_guard_count(PG_GUARD_NEG_COUNT), 4u); // every call of page 3
    std::vector<uint32_t> slots;
    for (const rk::Call& c : calls(ui_layers::LOAD_BUNDLE_FROM)) slots.push_back(c.args[2]);
    EXPECT_EQ(slots, (std::vector<uint32_t>{256, 257, 258, 259, 260, 261}));
    EXPECT_EQ(pages_guard_count(PG_GUARD_LAYER_SLOT), 8u);
    for (const rk::Call& c : calls(ui_layers::LAYER_LOADING)) EXPECT_LT(c.args[1], 262u);
    for (const rk::Call& c : calls(ui_layers::CREATE_IN_LAYER)) EXPECT_TRUE(c.args[2] == 0xF051C || c.args[2] == 0xF0524);
    EXPECT_EQ(rd(PG_CURSOR), 0u);
    // The nearest edge: the last slot the manager has is loaded.
    EXPECT_EQ(slots.back(), 261u);
}

TEST_F(PagesDriver, ButtonHidingHidesEveryCreatedElement) {
    plant_pages({0, 0, 0, 0, 0, 0, 0});
    for (uint32_t i = 0; i < 7; ++i) psp_write16(kObj + multiplayer_view::record_board::SWITCHES + 2 * i, i != 2);
    for (uint32_t hiding : {0u, 1u}) {
        SCOPED_TRACE(hiding);
        rk::g_log.clear();
        wr(multiplayer_view::record_board::STEP, 1);
        wr(multiplayer_view::record_board::STEP_STATE1, 0);
        wr(multiplayer_view::record_board::STEP_STATE2, 0);
        wr(PG_PAGE_COUNTER, 0);
        wr(PG_VIEW_ONLY, hiding);
        ASSERT_GT(run(), 0u);
        // After each creation's handler, before the next creation: a hide.
        std::vector<int> hidden_after; // per creation: 1 when hidden
        for (const rk::Call& c : rk::g_log) {
            if (c.addr == ui_layers::CREATE_IN_LAYER) hidden_after.push_back(0);
            if (c.addr == ui_layers::SET_CURRENT_SHOWN && c.args[1] == 0 && !hidden_after.empty()) hidden_after.back() = 1;
        }
        ASSERT_EQ(hidden_after.size(), 7u); // six buttons and the marker
        for (size_t i = 0; i + 1 < hidden_after.size(); ++i) EXPECT_EQ(hidden_after[i], (int)hiding) << i;
        EXPECT_EQ(hidden_after.back(), 1); // the marker's cursor layout hides it anyway
    }
}

TEST_F(PagesDriver, StatesOutsideTheBuildOnlyRunTheLoader) {
    for (uint32_t s : {0u, 7u, 0xFFFFFFFFu}) {
        rk::g_log.clear();
        wr(multiplayer_view::record_board::STEP, s);
        rk::call(0xADC98, {kObj});
        EXPECT_EQ(order(), std::vector<uint32_t>{multiplayer_view::BOARD_LOAD_STEP}) << s;
    }
}

TEST_F(PagesDriver, WithoutChoiceTableThePagesLoadNothing) {
    kit::plant32(kScene + scenes::layered_scene::CATALOG, {0});
    EXPECT_GT(run(), 0u);
    EXPECT_EQ(count(ui_layers::LOAD_BUNDLE_FROM), 8u); // the buttons' bundles only
    EXPECT_EQ(count(crt::SPRINTF), 0u);
}

TEST_F(PagesDriver, ReadyRefreshShowsOrHidesRowOne) {
    struct Row {
        uint32_t e0, e1;
        int id; // -1: no entry holds e0; -2: entry without definition
        uint32_t answer;
        int want; // -1: no call; else the shown flag
    };
    const Row rows[] = {
        {0x10, 0x11, 204, 1, 1}, {0x10, 0x11, 201, 0, 0}, {0, 0x11, 201, 0, 1},
        {0x10, 0, 201, 0, -1},   {0x10, 0x11, -1, 0, 1},  {0x10, 0x11, -2, 0, 1},
    };
    for (const Row& r : rows) {
        rk::g_log.clear();
        for (auto& l : g_lists) l.clear();
        wr(multiplayer_view::record_board::STEP, PG_READY);
        wr(multiplayer_view::record_board::HANDLES, r.e0);
        wr(multiplayer_view::record_board::HANDLES + 4, r.e1);
        if (r.id >= 0) g_lists[5] = {plant_entry(0, (uint32_t)r.id, 0x10)};
        if (r.id == -2) {
            g_lists[5] = {plant_entry(0, 1, 0x10)};
            psp_write32(g_lists[5][0], 0);
        }
        g_v0[multiplayer_view::BOARD_ID_LISTED] = r.answer;
        rk::call(0xADC98, {kObj});
        if (r.want < 0) {
            EXPECT_EQ(count(ui_layers::SET_CURRENT_SHOWN), 0u);
            continue;
        }
        ASSERT_EQ(count(ui_layers::SET_CURRENT_SHOWN), 1u);
        EXPECT_EQ(calls(ui_layers::SET_CURRENT_SHOWN)[0].args[1], (uint32_t)r.want) << r.id;
        EXPECT_EQ(calls(ui_layers::FOCUS)[0].args[1], r.e1);
        if (r.id >= 0 && r.e0) {
            EXPECT_EQ(calls(multiplayer_view::BOARD_ID_LISTED)[0].args[1], (uint32_t)r.id);
        }
        if (r.e0 && r.e1) {
            EXPECT_EQ(calls(scenes::CATALOG_FIND_ID)[0].args[1], 5u);
        }
    }
}

TEST_F(PagesDriver, NodeTableBindsRowsByCount) {
    for (uint32_t n = 0; n < 32; ++n) wr(multiplayer_view::record_board::HANDLES + 4 * n, 0xE00 + n);
    wr(multiplayer_view::record_board::ROOTS, 0xC0);
    wr(multiplayer_view::record_board::ROOTS + 4, 0xC1);
    kit::fill(kObj + PG_BIND_P0, PG_PAGE - PG_BIND_P0, 0x33);
    rk::call(0xADB20, {kObj});
    EXPECT_EQ(rd(PG_BIND_P0 + RB_SHOWN), 0x33333333u);
    EXPECT_EQ(rd(PG_BIND_P0), 0u);
    EXPECT_EQ(psp_read16(kObj + PG_BIND_P0 + RB_SLOT), 1u);
    EXPECT_EQ(rd(PG_BIND_P5), board_row(0));
    EXPECT_EQ(rd(line34(16)), board_row(17));
    EXPECT_EQ(psp_read16(kObj + line34(16) + RB_SLOT), 17u);
    EXPECT_EQ(rd(line6(0)), board_row(25));
    struct Row {
        uint32_t count;
        uint32_t p5, line16, p2, extra0;
    };
    for (const Row& r : {Row{0, 0x33333333, 0x33333333, 0x33333333, 0x33333333},
                         Row{20, 0xE00, 0xE11, 0x33333333, 0x33333333}, Row{40, 0xE00, 0xE11, 0xE1F, 0xE19}}) {
        kit::fill(kObj + PG_BIND_P0, PG_PAGE - PG_BIND_P0, 0x33);
        psp_write16(kObj + multiplayer_view::record_board::ITEM_COUNT, r.count);
        rk::call(0xADBC4, {kObj});
        EXPECT_EQ(rd(PG_BIND_P0 + RB_SHOWN), 0xC1u);
        EXPECT_EQ(rd(PG_BIND_P1 + RB_SHOWN), 0xC0u);
        EXPECT_EQ(rd(PG_BIND_P1 + RB_PREV), 0u);
        EXPECT_EQ(rd(PG_BIND_P5 + RB_SHOWN), r.p5) << r.count;
        EXPECT_EQ(rd(line34(16) + RB_SHOWN), r.line16) << r.count;
        EXPECT_EQ(rd(PG_BIND_P2 + RB_SHOWN), r.p2) << r.count;
        EXPECT_EQ(rd(line6(0) + RB_SHOWN), r.extra0) << r.count;
    }
    // A row table that gives row 31 the extra-node arm: the six lines are
    // full, so nothing is bound past them.
    kit::plant32(0xF08E0u + 4 * 31, {0xADC4C});
    psp_write16(kObj + multiplayer_view::record_board::ITEM_COUNT, 32);
    const uint32_t past = line6(5) + RB_SIZE;
    const kit::Untouched u(kObj + past, RB_SIZE, {{0, RB_SIZE}}, 0);
    rk::call(0xADBC4, {kObj});
    EXPECT_TRUE(u.only({}));
    EXPECT_EQ(pages_guard_count(PG_GUARD_ARM), 1u);
}

} // namespace
