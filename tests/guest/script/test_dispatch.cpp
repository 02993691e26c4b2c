// The dispatcher and its case bodies: opcode to command through the
// module's table, the register contract of every handler, the return
// through each body's own resume entry, and opcodes outside 5-238.
#include "script_kit.h"

namespace {

using namespace sk;

struct CaseRow {
    uint32_t command, body, resume, handler;
};
// Both macros expand to the same row, so the last case lands in the array with the others. Rows
// must stay in command order, because CommandsReachTheirHandlers uses the command as the index.
const CaseRow k_cases[] = {
#define SC_CASE(i, body, resume, handler) {i, 0x##body, 0x##resume, 0x##handler},
#define SC_LAST_CASE(i, body, resume, handler) {i, 0x##body, 0x##resume, 0x##handler},
#include "guest/script/cases.def"
#undef SC_CASE
#undef SC_LAST_CASE
};

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        sk::setup();
        load_runner(std::vector<uint8_t>(64, 0));
        psp_write32(kThread + ST_INSN, code() + 16);
    }
    // Writes the opcode where ST_INSN already points and calls the dispatcher directly, so the run
    // loop takes no part in the result.
    uint32_t dispatch(uint32_t opcode) {
        psp_write16(code() + 16, opcode);
        return call(0x389EC, {kRunner, kThread});
    }
};

TEST_F(Dispatch, EveryCaseBodyCallsItsHandlerWithTheContractAndReturnsItsStatus) {
    ASSERT_EQ(std::size(k_cases), 234u);
    // The handlers are all faked before the first dispatch, each with its own status, so a body
    // that called the wrong one would show up as a wrong number.
    for (const CaseRow& c : k_cases) {
        const uint32_t cmd = c.command;
        answer(c.handler, [cmd](const Call&) { return 0x1000 + cmd; });
    }
    for (const CaseRow& c : k_cases) {
        SCOPED_TRACE(c.command);
        g_log.clear();
        const uint32_t sp = psp_cpu.gpr[PSP_SP];
        EXPECT_EQ(dispatch(c.command + 5), 0x1000 + c.command);
        ASSERT_EQ(g_log.size(), 1u);
        EXPECT_EQ(g_log[0].addr, c.handler);
        EXPECT_EQ(g_log[0].args[0], kRunner);
        EXPECT_EQ(g_log[0].args[1], kThread);
        EXPECT_EQ(g_log[0].args[2], kThread);
        // The body of command 233 is at 0x38A30 + 28 * 233 = 0x3A3AC, so the literal 0x3A3BC is
        // body + 16 as well.
        EXPECT_EQ(g_log[0].ra, c.command == 233 ? 0x3A3BCu : c.body + 16);
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp);
    }
}

// The handlers the commands are numbered by (a sample over the groups).
TEST_F(Dispatch, CommandsReachTheirHandlers) {
    const std::pair<uint32_t, uint32_t> rows[] = {
        {0, 0x2F744},  {1, 0x2F9B0},  {4, 0x2FBFC},  {16, 0x30278}, {17, 0x30320}, {34, 0x30ADC},
        {35, 0x30B80}, {54, 0x31298}, {55, 0x313C8}, {82, 0x3212C}, {83, 0x3216C}, {173, 0x362C0},
        {174, 0x362F8}, {232, 0x38540}, {233, 0x385BC},
    };
    for (auto [command, handler] : rows) {
        EXPECT_EQ(k_cases[command].handler, handler) << command;
        EXPECT_EQ(k_cases[command].body, 0x38A30 + 28 * command);
    }
    EXPECT_EQ(k_cases[233].resume, 0x3A3BCu);
}

TEST_F(Dispatch, OpcodesOutsideTheTableRunNothingAndGiveZero) {
    for (const CaseRow& c : k_cases)
        if (c.command != 0) recorder(c.handler, 9);
    // 4 and 239 sit just outside the two ends of the valid range, and 0 would become a huge index
    // if 5 were subtracted without a bounds check.
    for (uint32_t opcode : {0u, 4u, 239u, 0x100u, 0xFFFFu}) {
        g_log.clear();
        // With a stale 7 in the result register, a zero can only come from the dispatcher writing
        // it.
        psp_cpu.gpr[PSP_V0] = 7;
        const uint32_t sp = psp_cpu.gpr[PSP_SP];
        EXPECT_EQ(dispatch(opcode), 0u) << opcode;
        EXPECT_TRUE(g_log.empty()) << opcode;
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp);
    }
    g_log.clear();
    EXPECT_EQ(dispatch(5), 0u); // command 0 is the real one: nothing, status 0
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(dispatch(238), 9u);
    EXPECT_EQ(g_log.back().addr, 0x385BCu);
}

TEST_F(Dispatch, TheModuleTableDecidesWhichBodyAnOpcodeReaches) {
    recorder(0x30320, 2); // command 17
    recorder(0x385BC, 3); // command 233
    // Entry 0 now points at the body of command 17, so opcode 5 must end in 0x30320. A dispatcher
    // that computed the body from the opcode would reach command 0 instead.
    psp_write32(SC_DISPATCH_TABLE + 4 * 0, SC_CASE_BASE + 28 * 17);
    psp_write32(SC_DISPATCH_TABLE + 4 * 233, SC_CASE_BASE + 28 * 233);
    EXPECT_EQ(dispatch(5), 2u);
    EXPECT_EQ(dispatch(238), 3u);
    EXPECT_EQ(callees(), (std::vector<uint32_t>{0x30320, 0x385BC}));
}

} // namespace
