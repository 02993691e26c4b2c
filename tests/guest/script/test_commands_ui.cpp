// Opcodes 57-65: the runner's UI layer manager made anew,
// bundles loaded by name with the scene's file source or taken from the
// scene, the jump while layers load, nodes from named parts, the flow key;
// and the guards: a manager that does not fit, a runner without one, a
// name buffer that does not fit, a bundle name past the buffer.
#include "commands_kit.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

namespace {

using namespace ck;

using CommandsUi = Commands;

// Opcode 57 runs twice on one runner, so the second pass has a manager to delete. The first pass
// takes constants 4 and 32. The second takes globals cut to 16 bits: 0x10005 gives 5, and
// 0xFFFFFFFF gives 0xFFFF, which is stored as that halfword but reaches ALLOC_TABLES sign-extended
// as -1.
TEST_F(CommandsUi, NewManagerReplacesTheRunnersOne) {
    psp_write32(kRunner + SR_KEY, 0x600DF00D);
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 3, 0x10005);
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 4, 0xFFFFFFFF);
    // Both start at values the checks reject, so a callback that does not run in the first pass
    // cannot look like a success.
    uint32_t key_at_tables = 0, ui_at_alloc = 0xFFFFFFFF;
    // The key is sampled inside the call because the order matters: the runner's SR_KEY must
    // already be in the new manager when its tables are allocated, not merely by the end of the
    // command.
    answer(ui_layers::ALLOC_TABLES, [&](const Call& c) {
        key_at_tables = rd(c.args[0] + ui_layers::ui_layer_manager::FLOW_HASH);
        return 0u;
    });
    // This answer samples the runner's manager field and still hands out a real block, since the
    // rest of the command works on the address returned here.
    answer(sys::HEAP_ALLOC, [&](const Call& c) {
        ui_at_alloc = rd(kRunner + SR_UI);
        return heap_alloc(c.args[1]);
    });
    const struct {
        Opnd layers, elements;
        uint32_t h84, h86;
    } rows[] = {{imm(4), imm(32), 4, 32}, {glob(3), glob(4), 5, 0xFFFF}};
    uint32_t old = 0;
    for (const auto& r : rows) {
        // The next heap address is read before the command runs, which gives the expected address
        // of the new manager for the call list and for the runner's field.
        const uint32_t block = g_heap_next;
        EXPECT_EQ(run_op(57, 12, {{8, 2, r.layers}, {10, 2, r.elements}}), 0u);
        std::vector<Want> want;
        // DESTROY is expected from the second pass on, with the block of the previous pass. The
        // runner starts without a manager, so the first pass begins with the allocation.
        if (old) want.push_back({ui_layers::DESTROY, {old, 3}});
        want.push_back({sys::HEAP_ALLOC, {sys::globals::HEAP, ui_layers::ui_layer_manager::SIZE, 0}});
        want.push_back({ui_layers::INIT, {block}});
        want.push_back({ui_layers::ALLOC_TABLES, {block, psp_s16(r.h84), psp_s16(r.h86)}});
        want.push_back({ui_layers::SET_FLOW_KEY, {block, 1}});
        expect_calls(want);
        EXPECT_EQ(ui_at_alloc, 0u) << "the old manager is gone before the new one is made";
        EXPECT_EQ(psp_read16(kRunner + SR_H84), r.h84);
        EXPECT_EQ(psp_read16(kRunner + SR_H86), r.h86);
        EXPECT_EQ(rd(kRunner + SR_UI), block);
        EXPECT_EQ(key_at_tables, 0x600DF00Du);
        old = block;
    }
}

// No room for the manager: +64 stays 0, nothing is set up, and every UI
// command of the runner then does nothing (a branch does not jump).
TEST_F(CommandsUi, ManagerThatDoesNotFitLeavesTheRunnerWithout) {
    give_manager();
    // Refuses just the manager's own size, so the failure is tied to that one allocation.
    g_alloc_ok = [](uint32_t size) { return size != ui_layers::ui_layer_manager::SIZE; };
    EXPECT_EQ(run_op(57, 12, {{8, 2, imm(4)}, {10, 2, imm(8)}}), 0u);
    // The old manager is destroyed before the allocation is tried, so a failure does not bring it
    // back. The list ends at HEAP_ALLOC: no INIT, ALLOC_TABLES or SET_FLOW_KEY follows on a null
    // block.
    expect_calls({{ui_layers::DESTROY, {kManager, 3}},
                  {sys::HEAP_ALLOC, {sys::globals::HEAP, ui_layers::ui_layer_manager::SIZE, 0}}});
    EXPECT_EQ(rd(kRunner + SR_UI), 0u);
    // The layer count is stored even though the allocation failed, so SR_H84 being set does not
    // mean that a manager exists.
    EXPECT_EQ(psp_read16(kRunner + SR_H84), 4u);
    EXPECT_EQ(sc_refusals(SC_REFUSE_UI_ALLOC), 1u);
    // Without a manager: the deletion is skipped too.
    g_alloc_ok = nullptr;
    const uint32_t block = g_heap_next;
    EXPECT_EQ(run_op(57, 12, {{8, 2, imm(4)}, {10, 2, imm(8)}}), 0u);
    // The field was left at 0 by the failed attempt, so the log opens with the allocation and not
    // with a DESTROY of a stale address. The same runner recovers as soon as memory is there.
    EXPECT_EQ(g_log.front().addr, sys::HEAP_ALLOC);
    EXPECT_EQ(rd(kRunner + SR_UI), block);
}

TEST_F(CommandsUi, CommandsOfARunnerWithoutAManagerDoNothing) {
    text("LAYER.PKG");
    // The state queries would answer 1. For opcode 62 that answer means a jump, so a missing guard
    // would show up as a changed pc as well as a logged call.
    recorder(ui_layers::LOADING, 1);
    for (uint32_t s : {ui_layers::ELEMENT_SETTLED, ui_layers::ELEMENT_SHOWN, ui_layers::ELEMENT_PAST_FIRST_FRAME,
                       ui_layers::ELEMENT_PAST_LAST_FRAME, ui_layers::CURRENT_SETTLED})
        recorder(s, 1);
    const F id{8, 2, imm(1)}, target{10, 2, imm(0x300)};
    const struct {
        uint32_t opcode, length;
        std::vector<F> fields;
    } rows[] = {
        {58, 16, {{8, 2, imm(0)}, {10, 2, imm(kStrings)}, {12, 2, imm(0)}}},
        {59, 16, {{8, 2, imm(0)}, {10, 2, imm(kStrings)}, {12, 2, imm(0)}}},
        {60, 16, {{8, 2, imm(0)}, {10, 2, imm(1)}, {12, 2, imm(kStrings)}, {14, 2, imm(0)}}},
        {61, 12, {{8, 2, imm(0)}}},
        {62, 12, {{8, 2, imm(0x300)}}},
        {63, 16, {{8, 2, imm(0)}, {10, 2, imm(kStrings)}, {12, 2, imm(0)}}},
        {64, 16, {{8, 4, imm(1)}, {12, 2, imm(kStrings)}, {14, 2, imm(0)}}},
        {65, 8, {}},
        {66, 20, {id, {12, 4, imm(1)}, {16, 1, imm(1)}}},
        {67, 20, {id, {12, 4, imm(1)}, {16, 1, imm(1)}}},
        {68, 20, {id, {12, 4, imm(1)}, {16, 1, imm(1)}}},
        {69, 20, {id, {12, 4, imm(1)}, {16, 1, imm(1)}}},
        {70, 16, {id, {10, 2, imm(1)}, {12, 2, imm(1)}, {14, 1, imm(1)}}},
        {71, 12, {id}}, {72, 12, {id}}, {73, 12, {id, target}}, {74, 12, {id, {10, 1, imm(1)}}},
        {75, 12, {id, target}}, {76, 12, {id, target}}, {77, 12, {id, target}},
        {78, 12, {{8, 1, imm(1)}}}, {79, 12, {{8, 1, imm(1)}}}, {80, 12, {{8, 1, imm(1)}}},
        {81, 12, {{8, 1, imm(1)}}}, {82, 12, {id}}, {83, 8, {}}, {84, 12, {{8, 2, imm(0x300)}}},
        {85, 12, {id}}, {86, 16, {{8, 4, imm(1)}, {12, 1, imm(1)}}}, {87, 12, {{8, 1, imm(1)}}},
    };
    uint32_t n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.opcode);
        EXPECT_EQ(run_op(r.opcode, r.length, r.fields), 0u);
        EXPECT_TRUE(g_log.empty());
        EXPECT_EQ(pc(), next_pc(r.length));
        // The running count shows that one command adds exactly one refusal. Together with the pc
        // check, a refused command is stepped over by its own length and does not stall the
        // script.
        EXPECT_EQ(sc_refusals(SC_REFUSE_NO_UI), ++n);
    }
    // With a manager the same branch jumps.
    give_manager();
    // LOADING still answers 1 from the recorder above, so the manager is the one thing that
    // changed between the refused branch and this jump to 0x300.
    run_op(62, 12, {{8, 2, imm(0x300)}});
    EXPECT_EQ(pc(), 0x300u);
}

// Opcodes 58, 59 and 60: the name up to its NUL, the scene's file source
// for the kind (0 for 58 and 59), slot and arena narrowed, loader family.
TEST_F(CommandsUi, BundleLoadsByName) {
    give_manager();
    text("ICONS.PKG");
    // "ICONS.PKG" takes 9 bytes and its NUL the tenth, so "tail" starts right behind it. A copy
    // that ran past the NUL would pick up these letters.
    text("tail", kStrings + 10);
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 1, 0x18001);
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 2, 0x30002);
    const struct {
        uint32_t opcode;
        std::vector<F> fields;
        uint32_t kind, slot, arena, family, source;
    } rows[] = {
        {58, {{8, 2, imm(2)}, {10, 2, imm(kStrings)}, {12, 2, imm(0xFFFF)}}, 0, 2, 0xFFFF, 0, 0x5150},
        {59, {{8, 2, imm(2)}, {10, 2, imm(kStrings)}, {12, 2, imm(0xFFFF)}}, 0, 2, 0xFFFF, 1, 0x5150},
        {58, {{8, 2, glob(2)}, {10, 2, imm(kStrings)}, {12, 2, glob(1)}}, 0, 2, 0x8001, 0, 0},
        {60, {{8, 2, imm(3)}, {10, 2, imm(2)}, {12, 2, imm(kStrings)}, {14, 2, imm(0xFFFF)}}, 2, 3, 0xFFFF, 0, 0x5150},
        {60, {{8, 2, imm(0xFFFF)}, {10, 2, imm(0xFFFF)}, {12, 2, imm(kStrings)}, {14, 2, glob(1)}}, 0xFFFFFFFF,
         0xFFFFFFFF, 0x8001, 0, 0},
    };
    // Slot and kind are sign-extended from 16 bits while the arena is zero-extended: 0xFFFF
    // becomes 0xFFFFFFFF as a slot but stays 0xFFFF as an arena, and global 0x18001 gives arena
    // 0x8001. Opcode 60 has the slot at +8 and the kind at +10. Family is 1 for opcode 59 and 0
    // for the others. A source of 0 is passed on to the loader like any other.
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.opcode << " slot " << r.slot);
        recorder(kSource, r.source);
        g_names.clear();
        const uint32_t block = g_heap_next;
        EXPECT_EQ(run_op(r.opcode, 16, r.fields), 0u);
        // The name buffer is freed after the loader returns, because the loader is given its
        // address and not a copy. The source is asked for between clearing the buffer and loading.
        expect_calls({{shell::OPERATOR_NEW, {0x400}},
                      {kMemsetNid, {block, 0, 0x400}},
                      {kSource, {kScene + 0x400, r.kind}},
                      {ui_layers::LOAD_BUNDLE_FROM, {kManager, r.source, r.slot, block, r.arena, r.family}},
                      {sys::HEAP_DELETE, {sys::globals::HEAP, block}}});
        EXPECT_EQ(g_names, std::vector<std::string>{"ICONS.PKG"});
    }
}

TEST_F(CommandsUi, BundleNamesWithoutRoomOrPastTheBuffer) {
    give_manager();
    // With every allocation refused, opcode 58 still asks the scene for its source but does not
    // load, and opcode 63 stops right after the failed allocation. Neither clears or frees a null
    // buffer.
    g_alloc_ok = [](uint32_t) { return false; };
    text("ICONS.PKG");
    const std::vector<F> f53 = {{8, 2, imm(2)}, {10, 2, imm(kStrings)}, {12, 2, imm(0)}};
    EXPECT_EQ(run_op(58, 16, f53), 0u);
    expect_calls({{shell::OPERATOR_NEW, {0x400}}, {kSource, {kScene + 0x400, 0}}});
    const std::vector<F> f58 = {{8, 2, imm(2)}, {10, 2, imm(kStrings)}, {12, 2, imm(0)}};
    EXPECT_EQ(run_op(63, 16, f58), 0u);
    expect_calls({{shell::OPERATOR_NEW, {0x400}}});
    EXPECT_EQ(sc_refusals(SC_REFUSE_NAME_ALLOC), 2u);

    g_alloc_ok = nullptr;
    // 2000 letters meet a buffer of 0x400 = 1024 bytes: 1023 are kept and the last byte is the
    // NUL. The cut name is still loaded, and the cut is counted once.
    text(std::string(2000, 'L'));
    EXPECT_EQ(run_op(60, 16, {{8, 2, imm(0)}, {10, 2, imm(0)}, {12, 2, imm(kStrings)}, {14, 2, imm(0)}}), 0u);
    EXPECT_EQ(g_names, std::vector<std::string>{std::string(1023, 'L')});
    EXPECT_EQ(sc_refusals(SC_REFUSE_LONG_STRING), 1u);
}

TEST_F(CommandsUi, SceneBundleHoldsBackTheDrawing) {
    give_manager();
    // The low half of 0x2FFFF is 0xFFFF, which the command sign-extends to slot 0xFFFFFFFF.
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 2, 0x2FFFF);
    for (auto [slot, want] : {std::pair{imm(5), 5u}, std::pair{glob(2), 0xFFFFFFFFu}}) {
        EXPECT_EQ(run_op(61, 12, {{8, 2, slot}}), 0u);
        // Opcode 61 loads nothing by name: it takes the source of kind 1, asks the scene for its
        // bundle and puts that in the layer. The flow key is set to 1 after the bundle is in
        // place; opcode 65 sets it back to 0.
        expect_calls({{kSource, {kScene + 0x400, 1}}, {kBundleQ, {kScene + 0x400}},
                      {ui_layers::SET_LAYER_BUNDLE,
                       {kManager, want, 0xB0B0}}, {ui_layers::SET_FLOW_KEY, {kManager, 1}}});
    }
}

TEST_F(CommandsUi, JumpWhileLayersLoad) {
    give_manager();
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 9, 0x12345678);
    const struct {
        uint32_t loading;
        Opnd target;
        uint32_t pc;
    } rows[] = {{1, imm(0xFFFF), 0xFFFF}, {1, glob(9), 0x12345678}, {0, imm(0x40), next_pc(12)}};
    // A constant target is zero-extended, so 0xFFFF is not a jump to -1, and a global target is
    // used with all 32 bits. When LOADING answers 0, the target is ignored and the script goes on
    // behind the 12-byte command.
    for (const auto& r : rows) {
        recorder(ui_layers::LOADING, r.loading);
        EXPECT_EQ(run_op(62, 12, {{8, 2, r.target}}), 0u);
        expect_calls({{ui_layers::LOADING, {kManager}}});
        EXPECT_EQ(pc(), r.pc);
    }
}

TEST_F(CommandsUi, NodesFromNamedParts) {
    give_manager();
    text("BUTTON");
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 6, 0x1FFFE);
    for (Opnd arg : {imm(0xFFFF), glob(6)}) {
        // The argument is the signed low half: constant 0xFFFF becomes -1, and global 0x1FFFE
        // becomes 0xFFFE and so -2.
        const uint32_t want_arg = arg.kind ? 0xFFFFFFFE : 0xFFFFFFFF;
        uint32_t block = g_heap_next;
        // Opcode 63 names a layer by a 16-bit field and passes a closing argument of 1. Opcode 64
        // below has a 4-byte field at +8 that arrives uncut as 0x12345, and it has no such closing
        // argument.
        EXPECT_EQ(run_op(63, 16, {{8, 2, imm(2)}, {10, 2, imm(kStrings)}, {12, 2, arg}}), 0u);
        expect_calls({{shell::OPERATOR_NEW, {0x400}},
                      {kMemsetNid, {block, 0, 0x400}},
                      {ui_layers::CREATE_IN_LAYER, {kManager, 2, block, want_arg, 1}},
                      {sys::HEAP_DELETE, {sys::globals::HEAP, block}}});
        block = g_heap_next;
        EXPECT_EQ(run_op(64, 16, {{8, 4, imm(0x12345)}, {12, 2, imm(kStrings)}, {14, 2, arg}}), 0u);
        expect_calls({{shell::OPERATOR_NEW, {0x400}},
                      {kMemsetNid, {block, 0, 0x400}},
                      {ui_layers::CREATE_ATTACHED, {kManager, 0x12345, block, want_arg}},
                      {sys::HEAP_DELETE, {sys::globals::HEAP, block}}});
    }
    // Two opcodes for two arguments give four names, all read from the buffer while it was still
    // allocated.
    EXPECT_EQ(g_names, std::vector<std::string>(4, "BUTTON"));
}

TEST_F(CommandsUi, LetDrawSetsTheFlowKeyTo0) {
    give_manager();
    EXPECT_EQ(run_op(65, 8, {}), 0u);
    expect_calls({{ui_layers::SET_FLOW_KEY, {kManager, 0}}});
}

} // namespace
