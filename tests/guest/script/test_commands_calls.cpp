// The commands of opcodes 88 to 178 that make one call: their operands,
// kinds and narrowing against the callee's arguments; the waits (status 2
// until the awaited answer); the branches (a target read only when taken);
// and a runner without a page or window, whose commands do nothing.
#include "page_kit.h"
#include "guest/data/commands/exports.h"
#include "guest/flow/exports.h"
#include "guest/shell/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

using namespace pk;

using CommandsCalls = PageCommands;

TEST_F(CommandsCalls, OperandsReachTheCallee) {
    give_page();
    give_window();
    const uint32_t P = kPage, W = kWindow;
    const struct {
        uint32_t opcode, length;
        std::vector<F> fields;
        uint32_t callee;
        std::vector<uint32_t> args;
    } rows[] = {
        {89,
         20,
         {{8, 2, imm(3)}, {10, 2, imm(0xFFFF)}, {12, 1, imm(0xFF)}, {14, 2, glob(1)}, {16, 1, glob(4)}},
         ui_windows::START_CUE,
         {P, 3, kMinus1, kMinus1, 4464, kMinus1}},
        {89,
         20,
         {{8, 2, glob(2)}, {10, 2, imm(7)}, {12, 1, glob(5)}, {14, 2, imm(8)}, {16, 1, imm(0x7F)}},
         ui_windows::START_CUE,
         {P, kMinus1, 7, 0, 8, 0x7F}},
        {91, 12, {{8, 2, glob(2)}}, ui_screens::OPEN_SCREEN, {P, kMinus1}},
        {91, 12, {{8, 2, imm(12)}}, ui_screens::OPEN_SCREEN, {P, 12}},
        // 99 keeps the whole value, 107 its low 16 bits
        {99, 16, {{8, 2, imm(7)}, {12, 4, glob(1)}}, ui_windows::COUNTER_SET, {P, 7, 70000}},
        {99, 16, {{8, 2, imm(0xFFFF)}, {12, 4, imm(0x80000000)}}, ui_windows::COUNTER_SET, {P, kMinus1, 0x80000000}},
        {107, 16, {{8, 2, imm(1)}, {12, 4, glob(1)}}, ui_windows::COUNTER_CHANGE, {P, 1, 4464}},
        {107, 16, {{8, 2, imm(1)}, {12, 4, imm(0x1FFFF)}}, ui_windows::COUNTER_CHANGE, {P, 1, kMinus1}},
        {106, 12, {{8, 2, imm(2)}, {10, 2, imm(0xFF)}}, ui_windows::COUNTER_START, {P, 2, 0xFF}},
        {106, 12, {{8, 2, glob(5)}, {10, 2, glob(2)}}, ui_windows::COUNTER_START, {P, 0x100, kMinus1}},
        {108, 12, {{8, 2, glob(2)}}, ui_windows::COUNTER_FINISH, {P, kMinus1}},
        {111, 12, {{8, 2, imm(4)}, {10, 2, imm(60)}}, ui_screens::ITEM_TABLES, {P, 4, 60}},
        {112, 12, {{8, 2, imm(1)}, {10, 2, glob(2)}}, ui_screens::BIND_ANCHOR, {P, 1, kMinus1}},
        {113, 12, {{8, 2, imm(2)}, {10, 2, imm(0xFFFF)}}, ui_screens::ATTACH_ITEM, {P, 2, kMinus1}},
        {115,
         16,
         {{8, 2, imm(3)}, {10, 2, imm(5)}, {12, 4, imm(0xCAFEBABE)}},
         ui_screens::ITEM_TEXT_BY_KEY,
         {P, 3, 5, 0xCAFEBABE}},
        {115,
         16,
         {{8, 2, imm(3)}, {10, 2, glob(1)}, {12, 4, glob(3)}},
         ui_screens::ITEM_TEXT_BY_KEY,
         {P, 3, 4464, 0x12345678}},
        {116,
         20,
         {{8, 2, imm(1)}, {10, 2, imm(12)}, {12, 2, glob(1)}, {14, 2, imm(0x8000)}, {16, 2, glob(2)}},
         shell::SHOW_STATE_TEXT,
         {P, 0x5C417000, 1, 12, 4464, 0xFFFF8000, kMinus1}},
        {117, 8, {}, ui_list_sources::SOURCE0_CREATE, {P}},
        {123, 12, {{8, 2, glob(1)}}, ui_screens::SELECT_PICTURE, {P, 4464}},
        {124, 8, {}, SC_LIST_OPS[0][0], {P}},
        {131, 8, {}, SC_LIST_OPS[1][0], {P}},
        {138, 8, {}, SC_LIST_OPS[2][0], {P}},
        {145, 8, {}, SC_LIST_OPS[3][0], {P}},
        {126, 16, {{8, 2, imm(1)}, {10, 2, glob(1)}, {12, 2, glob(2)}}, SC_LIST_OPS[0][2], {P, 1, 4464, kMinus1}},
        {133, 12, {{8, 2, imm(9)}, {10, 2, glob(2)}}, SC_LIST_OPS[1][2], {P, 9, kMinus1}},
        {140, 12, {{8, 2, glob(1)}, {10, 2, imm(3)}}, SC_LIST_OPS[2][2], {P, 4464, 3}},
        {147, 12, {{8, 2, imm(17)}, {10, 2, imm(0x8001)}}, SC_LIST_OPS[3][2], {P, 17, 0xFFFF8001}},
        // 152 keeps the position whole
        {152, 12, {{8, 2, glob(3)}}, ui_list_sources::SOURCE4_SHOW_PRESETS, {P, 0x12345678}},
        {152, 12, {{8, 2, imm(0xFFFF)}}, ui_list_sources::SOURCE4_SHOW_PRESETS, {P, kMinus1}},
        {153,
         16,
         {{8, 2, glob(1)}, {10, 2, imm(0xFFFE)}, {12, 2, imm(3)}, {14, 2, glob(3)}},
         flow::SET_STAGE_PARAMS,
         {flow::globals::FLOW_CONTROLLER, 4464, 0xFFFFFFFE, 3, 0x5678}},
        {155,
         16,
         {{8, 2, imm(1)}, {10, 2, imm(2)}, {12, 2, glob(2)}},
         data_commands::SYNC_KEY_LAYOUTS,
         {flow::globals::FLOW_CONTROLLER, 2, 1, 2, kMinus1}},
        {155,
         16,
         {{8, 2, glob(1)}, {10, 2, imm(0)}, {12, 2, imm(2)}},
         data_commands::SYNC_KEY_LAYOUTS,
         {flow::globals::FLOW_CONTROLLER, 2, 4464, 0, 2}},
        {166, 8, {}, ui_layers::WINDOW_CLOSE, {W}},
        {176, 12, {{8, 2, glob(2)}}, ui_layers::FIGURE_A_LOOP, {W, 0xFFFF}},
        {176, 12, {{8, 2, imm(0)}}, ui_layers::FIGURE_A_LOOP, {W, 0}},
        {177, 12, {{8, 2, imm(9)}}, ui_layers::FIGURE_B_LOOP, {W, 9}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "opcode " << r.opcode << " first arg 0x" << std::hex
                                        << (r.args.size() > 1 ? r.args[1] : 0));
        EXPECT_EQ(run_op(r.opcode, r.length, r.fields), 0u);
        expect_calls({{r.callee, r.args}});
        EXPECT_EQ(pc(), next_pc(r.length));
    }
}

// Status 2 for as long as the callee gives the answer that means "not yet".
TEST_F(CommandsCalls, WaitsHoldUntilTheAwaitedAnswer) {
    give_page();
    give_window();
    const struct {
        uint32_t opcode, callee, object;
        bool busy; // status 2 while v0 is not 0; else while it is 0
    } rows[] = {
        {118, ui_list_sources::SOURCE0_LOADING, kPage,
         true},      {122, ui_list_sources::SOURCE5_BUILD_STEP, kPage, true},
        {125, SC_LIST_OPS[0][1], kPage, true},     {132, SC_LIST_OPS[1][1], kPage, true},
        {139, SC_LIST_OPS[2][1], kPage, true},     {146, SC_LIST_OPS[3][1], kPage, true},
        {165, ui_layers::WINDOW_OPEN_DONE, kWindow, false},   {167, ui_layers::WINDOW_CLOSED, kWindow, false},
        {169, ui_layers::WINDOW_WAIT_DONE, kWindow, false}, {172, ui_layers::FIGURE_ENTERS_DONE, kWindow, false},
        {175, ui_layers::FIGURE_LEAVES_DONE, kWindow,
         false},        {178, ui_windows::PORTRAITS_SETTLED, kWindow, false},
    };
    for (const auto& r : rows) {
        for (uint32_t answer : {0u, 1u}) { // each of them answers 1 or 0
            SCOPED_TRACE(testing::Message() << "opcode " << r.opcode << " answer " << answer);
            recorder(r.callee, answer);
            const uint32_t want = (answer != 0) == r.busy ? kWait : kNext;
            EXPECT_EQ(run_op(r.opcode, 8, {}), want);
            expect_calls({{r.callee, {r.object}}});
        }
    }
}

// Through the run loop: the wait stays on its instruction frame after frame,
// then the script runs on in the frame the answer comes.
TEST_F(CommandsCalls, WaitAcrossFramesThroughTheRunLoop) {
    Asm a;
    a.entry(a.here());
    const uint32_t wait = a.insn(125, 8, 0, 0);
    a.expr(2, glob(7), {imm(1)});
    a.cmd(4, {});
    load_runner(a.b);
    give_page();
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 7, 0);
    uint32_t frames = 3;
    answer(SC_LIST_OPS[0][1], [&](const Call&) -> uint32_t { return frames > 0 ? frames-- : 0; });
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(run(), 2u);
        EXPECT_EQ(pc(), wait);
        EXPECT_EQ(global(7), 0u);
    }
    EXPECT_EQ(run(), 4u);
    EXPECT_EQ(global(7), 1u);
}

// A branch jumps to its whole target when the test answers non-zero; an
// untaken one reads no target (a local past the table would be counted).
TEST_F(CommandsCalls, BranchesJumpOnANonZeroAnswer) {
    give_page();
    give_window();
    const struct {
        uint32_t opcode, length, callee;
        std::vector<F> lead; // operands before the target
        uint32_t target_at;
        std::vector<uint32_t> args;
        uint32_t high; // a non-zero answer the callee gives: the cue's pending word, else 1
    } rows[] = {
        {90, 12, ui_windows::CUE_PENDING, {{8, 2, glob(2)}}, 10, {kPage, kMinus1}, 5},
        {109, 12, ui_windows::COUNTER_SETTLED, {{8, 2, imm(19)}}, 10, {kPage, 19}, 1},
        {110, 12, ui_windows::COUNTERS_SETTLED, {}, 8, {kPage}, 1},
        {157, 12, ui_layers::WINDOW_LOADING, {}, 8, {kWindow}, 1},
        {168, 12, ui_layers::WINDOW_CLOSED, {}, 8, {kWindow}, 1},
    };
    for (const auto& r : rows) {
        const struct {
            uint32_t answer;
            Opnd target;
            uint32_t pc;
        } cases[] = {{0, loc(200), next_pc(r.length)}, {1, imm(0xFFFF), 0xFFFF}, {r.high, glob(3), 0x12345678}};
        for (const auto& k : cases) {
            SCOPED_TRACE(testing::Message() << "opcode " << r.opcode << " answer " << k.answer);
            recorder(r.callee, k.answer);
            std::vector<F> f = r.lead;
            f.push_back({r.target_at, 2, k.target});
            const uint32_t refusals = sc_refusals(SC_REFUSE_LOCAL);
            EXPECT_EQ(run_op(r.opcode, r.length, f), 0u);
            expect_calls({{r.callee, r.args}});
            EXPECT_EQ(pc(), k.pc);
            EXPECT_EQ(sc_refusals(SC_REFUSE_LOCAL), refusals);
        }
    }
}

// Every page command of a runner without a page, and every window command
// of one without a window, reads nothing, calls nothing and returns 0; a
// wait ends and a branch does not jump. The flow commands need neither.
TEST_F(CommandsCalls, CommandsWithoutAPageOrWindowDoNothing) {
    text("NAME");
    for (uint32_t a : page_callees()) recorder(a, 1);
    psp_write32(kPage + PAGE_SCREEN_CLOSED, 1);
    const std::vector<F> some = {{8, 2, imm(0x300)}, {10, 2, imm(0x300)}, {12, 2, imm(kStrings)},
                                 {14, 2, imm(kStrings)}, {16, 2, imm(kStrings)}, {18, 2, imm(kStrings)}};
    uint32_t pages = 0, windows = 0;
    for (uint32_t opcode = 89; opcode <= 178; ++opcode) {
        if (opcode >= 153 && opcode <= 155) continue;
        SCOPED_TRACE(opcode);
        const bool window = opcode >= 156;
        if (opcode == 156) continue; // makes the window
        EXPECT_EQ(run_op(opcode, 44, some), 0u);
        EXPECT_TRUE(g_log.empty());
        EXPECT_EQ(pc(), next_pc(44));
        EXPECT_EQ(sc_refusals(SC_REFUSE_NO_PAGE), window ? pages : ++pages);
        EXPECT_EQ(sc_refusals(SC_REFUSE_NO_WINDOW), window ? ++windows : windows);
    }
    // With them, the same branches jump and the same waits wait.
    give_page();
    give_window();
    run_op(92, 12, {{8, 2, imm(0x300)}});
    EXPECT_EQ(pc(), 0x300u);
    EXPECT_EQ(run_op(118, 8, {}), 2u);
    run_op(157, 12, {{8, 2, imm(0x300)}});
    EXPECT_EQ(pc(), 0x300u);
    recorder(ui_layers::WINDOW_WAIT_DONE, 0);
    EXPECT_EQ(run_op(169, 8, {}), 2u);
}

} // namespace
