// Opcodes 66-87: each element or current-node command as
// one call into the UI layer manager with its operands narrowed, and the
// branches on the manager's tests with their targets read only when taken.
#include "commands_kit.h"
#include "guest/data/commands/exports.h"
#include "guest/ui/layers/exports.h"

namespace {

using namespace ck;

using CommandsElement = Commands;

// Variables the rows read: global 1 = 256 (low byte 0), global 2 = 257,
// global 3 = 0x12345, global 4 = 0x1FFFD (low 16 bits -3).
void plant_variables() {
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 1, 256);
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 2, 257);
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 3, 0x12345);
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 4, 0x1FFFD);
}

struct CallRow {
    uint32_t opcode, length;
    std::vector<F> fields;
    uint32_t callee;
    std::vector<uint32_t> args; // a1, a2, a3, t0
};

TEST_F(CommandsElement, EachCommandIsOneCallWithItsOperandsNarrowed) {
    give_manager();
    plant_variables();
    const uint32_t M1 = 0xFFFFFFFF;
    const F id7{8, 2, imm(7)};
    const CallRow rows[] = {
        // bindings: id, part/element (whole), loop switch, second flag
        {66, 20, {id7, {12, 4, imm(3)}, {16, 1, imm(0xFF)}}, ui_layers::BIND_ELEMENT, {7, 3, 1, 0}},
        {66, 20, {id7, {12, 4, imm(3)}, {16, 1, imm(0)}}, ui_layers::BIND_ELEMENT, {7, 3, 0, 0}},
        {66, 20, {{8, 2, glob(4)}, {12, 4, glob(3)}, {16, 1, glob(1)}}, ui_layers::BIND_ELEMENT,
         {(uint32_t)-3, 0x12345, 0, 0}},
        {66, 20, {id7, {12, 4, imm(3)}, {16, 1, glob(2)}}, ui_layers::BIND_ELEMENT, {7, 3, 1, 0}},
        {67, 20, {id7, {12, 4, imm(3)}, {16, 1, imm(0xFF)}}, ui_layers::BIND_ELEMENT, {7, 3, 1, 1}},
        {68, 20, {id7, {12, 4, imm(0x10002)}, {16, 1, imm(1)}}, ui_layers::BIND_ELEMENT_BY_INDEX, {7, 0x10002, 1, 0}},
        {69, 20, {{8, 2, imm(0xFFFF)}, {12, 4, imm(0x10002)}, {16, 1, imm(0)}}, ui_layers::BIND_ELEMENT_BY_INDEX,
         {M1, 0x10002, 0, 1}},
        {70, 16, {id7, {10, 2, imm(10)}, {12, 2, imm(5)}, {14, 1, imm(0x80)}}, ui_layers::BIND_ELEMENT_RANGE,
         {7, 10, 5, 1}},
        {70, 16, {id7, {10, 2, glob(4)}, {12, 2, imm(0xFFFD)}, {14, 1, glob(1)}}, ui_layers::BIND_ELEMENT_RANGE,
         {7, (uint32_t)-3, (uint32_t)-3, 0}},
        // element restart forwards and backwards, element show value
        {71, 12, {{8, 2, glob(4)}}, ui_layers::RESTART_ELEMENT, {(uint32_t)-3, 0}},
        {72, 12, {id7}, ui_layers::RESTART_ELEMENT, {7, 1}},
        {74, 12, {id7, {10, 1, imm(0)}}, ui_layers::SET_ELEMENT_SHOWN, {7, 0}},
        {74, 12, {id7, {10, 1, imm(0xFF)}}, ui_layers::SET_ELEMENT_SHOWN, {7, M1}},
        {74, 12, {id7, {10, 1, glob(2)}}, ui_layers::SET_ELEMENT_SHOWN, {7, 1}},
        // current-node restarts: loop (as s8), backwards, 0x1000
        {78, 12, {{8, 1, glob(1)}}, ui_layers::RESTART_CURRENT, {0, 0, 0}},
        {78, 12, {{8, 1, imm(0xFF)}}, ui_layers::RESTART_CURRENT, {M1, 0, 0}},
        {79, 12, {{8, 1, imm(1)}}, ui_layers::RESTART_CURRENT, {1, 0, 1}},
        {80, 12, {{8, 1, imm(0)}}, ui_layers::RESTART_CURRENT, {0, 1, 0}},
        {81, 12, {{8, 1, glob(2)}}, ui_layers::RESTART_CURRENT, {1, 1, 1}},
        // cell play, reset, draw layer, part mark, node show value
        {82, 12, {{8, 2, imm(2)}}, ui_layers::RESTART_CURRENT_FRAME_GROUP, {2, 1, 0, 0}},
        {82, 12, {{8, 2, imm(0xFFFF)}}, ui_layers::RESTART_CURRENT_FRAME_GROUP, {M1, 1, 0, 0}},
        {83, 8, {}, ui_layers::HIDE_AND_REWIND_CURRENT, {}},
        {85, 12, {{8, 2, glob(3)}}, ui_layers::SET_CURRENT_PRIORITY, {0x2345}},
        {85, 12, {{8, 2, imm(0xFFFF)}}, ui_layers::SET_CURRENT_PRIORITY, {0xFFFF}},
        {86, 16, {{8, 4, imm(5)}, {12, 1, imm(0xFF)}}, ui_layers::SET_ATTACH_ENTRY_SHOWN, {5, M1}},
        {86, 16, {{8, 4, glob(3)}, {12, 1, glob(1)}}, ui_layers::SET_ATTACH_ENTRY_SHOWN, {0x12345, 0}},
        {87, 12, {{8, 1, imm(0xFF)}}, ui_layers::SET_CURRENT_SHOWN, {M1}},
        {87, 12, {{8, 1, glob(2)}}, ui_layers::SET_CURRENT_SHOWN, {1}},
    };
    for (const CallRow& r : rows) {
        SCOPED_TRACE(testing::Message() << "opcode " << r.opcode << " row " << (&r - rows));
        EXPECT_EQ(run_op(r.opcode, r.length, r.fields), 0u);
        std::vector<uint32_t> args = {kManager};
        args.insert(args.end(), r.args.begin(), r.args.end());
        expect_calls({{r.callee, args}});
        EXPECT_EQ(pc(), next_pc(r.length));
    }
}

// Opcodes 73, 75-77 and 84: the test, then the target only when it says yes.
TEST_F(CommandsElement, BranchesJumpWhenTheTestSaysYes) {
    give_manager();
    plant_variables();
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 9, 0xABCDEF01);
    const struct {
        uint32_t opcode, test;
        bool element;
    } tests[] = {
        {73, ui_layers::ELEMENT_SETTLED,
         true}, {75, ui_layers::ELEMENT_SHOWN, true}, {76, ui_layers::ELEMENT_PAST_FIRST_FRAME, true},
        {77, ui_layers::ELEMENT_PAST_LAST_FRAME, true},   {84, ui_layers::CURRENT_SETTLED, false},
    };
    for (const auto& t : tests)
        for (uint32_t answer_v : {0u, 1u}) { // each test answers 1 or 0
            for (Opnd target : {imm(0xFFFF), glob(9)}) {
                SCOPED_TRACE(testing::Message() << t.opcode << " answer " << answer_v << " kind " << target.kind);
                recorder(t.test, answer_v);
                std::vector<F> f;
                if (t.element) f = {{8, 2, glob(4)}, {10, 2, target}};
                else f = {{8, 2, target}};
                EXPECT_EQ(run_op(t.opcode, 12, f), 0u);
                if (t.element) expect_calls({{t.test, {kManager, (uint32_t)-3}}});
                else expect_calls({{t.test, {kManager}}});
                const uint32_t jumped = target.kind ? 0xABCDEF01 : 0xFFFF;
                EXPECT_EQ(pc(), answer_v ? jumped : next_pc(12));
            }
        }
}

// A branch that is not taken reads no target: a local past the table as
// the target would be refused (and counted) if it were read.
TEST_F(CommandsElement, UntakenJumpsReadNoTarget) {
    give_manager();
    psp_write32(shell::globals::CURRENT_SCENE_ID, 0x15);
    recorder(data_commands::HAS_PREVIOUS_STATE, 1);
    const Opnd bad = loc(200);
    const struct {
        uint32_t opcode;
        std::vector<F> fields;
        int count;
    } rows[] = {
        {31, {{8, 2, bad}}, -1},
        {37, {{8, 2, bad}}, -1},
        {62, {{8, 2, bad}}, -1},
        {73, {{8, 2, imm(1)}, {10, 2, bad}}, -1},
        {75, {{8, 2, imm(1)}, {10, 2, bad}}, -1},
        {76, {{8, 2, imm(1)}, {10, 2, bad}}, -1},
        {77, {{8, 2, imm(1)}, {10, 2, bad}}, -1},
        {84, {{8, 2, bad}}, -1},
        {39, {{8, 2, bad}}, 0},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(run_op(r.opcode, 12, r.fields, r.count), 0u) << r.opcode;
        EXPECT_EQ(sc_refusals(SC_REFUSE_LOCAL), 0u) << r.opcode;
    }
    // The same target read when the jump is taken.
    recorder(ui_layers::CURRENT_SETTLED, 1);
    run_op(84, 12, {{8, 2, bad}});
    EXPECT_EQ(sc_refusals(SC_REFUSE_LOCAL), 1u);
    EXPECT_EQ(pc(), 0u);
}

} // namespace
