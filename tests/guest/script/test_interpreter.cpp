// Scripts of opcodes 5-21 assembled and run by the guest run loop and by
// the reference interpreter: variables, value stack, program counter, image
// and status agree; and the refusals that keep a script inside its stack,
// its argument buffer, its image and its copy.
#include "script_kit.h"

#include <random>

namespace {

using namespace sk;

class Interpreter : public ::testing::Test {
protected:
    void SetUp() override { sk::setup(); }
    // Runs one frame of the image on the guest and on the reference.
    void agree(const std::vector<uint8_t>& image, uint32_t status) {
        load_runner(image);
        Ref ref = ref_from_guest(image);
        const uint32_t want = ref.run();
        EXPECT_EQ(want, status);
        EXPECT_EQ(run(), want);
        EXPECT_EQ(rd(kRunner + SR_STATUS), want);
        expect_same(ref);
    }
};

// Operator codes of expressions and comparison codes, one row each.
struct ExprCase {
    int32_t a, b;
    uint32_t code, want;
};
const ExprCase k_expr[] = {
    {7, 5, 0, 12},
    {-1, 0x7FFFFFFF, 0, 0x7FFFFFFE},
    {7, 5, 1, 2},
    {5, 7, 1, (uint32_t)-2},
    {-3, 5, 2, (uint32_t)-15},
    {0x10000, 0x10000, 2, 0},
    {7, 2, 3, 3},
    {-7, 2, 3, (uint32_t)-3},
    {7, 0, 3, (uint32_t)-1},
    {-7, 0, 3, 1},
    {INT32_MIN, -1, 3, 0x80000000u},
    {-7, 2, 4, (uint32_t)-1},
    {7, 0, 4, 7},
    {INT32_MIN, -1, 4, 0},
    {0xF0F, 0x0FF, 5, 0x00F},
    {0xF00, 0x00F, 6, 0xF0F},
    {0xFF0, 0x0FF, 7, 0xF0F},
    {1, 1, 8, 0},
    {1, 2, 9, 0},
    {1, 2, 13, 0},
    {1, 2, 255, 0},
};

TEST_F(Interpreter, OperatorsByCodeAgreeWithTheReference) {
    for (const ExprCase& c : k_expr) {
        for (uint32_t width : {2u, 4u}) {
            SCOPED_TRACE(testing::Message() << c.a << " op" << c.code << " " << c.b << " w" << width);
            sk::setup();
            Asm a;
            a.entry(a.here());
            psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 9, (uint32_t)c.b);
            // a (constant, 32-bit tokens hold it whole) op global 9, into global 7
            if (width == 4) a.expr(4, glob(7), {imm((uint32_t)c.a), glob(9), op(c.code)});
            else a.expr(2, glob(7), {imm((uint32_t)c.a & 0xFFFF), glob(9), op(c.code)});
            a.cmd(4, {});
            const uint32_t left = width == 4 ? (uint32_t)c.a : (uint32_t)(int32_t)(int16_t)c.a;
            load_runner(a.b);
            EXPECT_EQ(run(), 4u);
            EXPECT_EQ(global(7), Ref::apply(c.code, left, (uint32_t)c.b));
            if (width == 4) { EXPECT_EQ(global(7), c.want); }
            EXPECT_EQ(depth(), 0u);
        }
    }
}

TEST_F(Interpreter, TokenWidthsSignExtendAndTheDestinationIsAByte) {
    Asm a;
    a.entry(a.here());
    a.expr(1, loc(4), {imm(0xFF)});
    a.expr(2, loc(5), {imm(0xFFFF)});
    a.expr(4, loc(6), {imm(0x89ABCDEF)});
    a.expr(1, glob(0x1FF & 0xFF), {imm(0x7F)}); // the destination byte: global 255
    a.expr(2, imm(3), {imm(9)});                 // an immediate destination: nothing stored
    a.cmd(4, {});
    agree(a.b, kEnd);
    EXPECT_EQ(local(4), 0xFFFFFFFFu);
    EXPECT_EQ(local(5), 0xFFFFFFFFu);
    EXPECT_EQ(local(6), 0x89ABCDEFu);
    EXPECT_EQ(global(255), 0x7Fu);
    // Globals 253 to 255 are the first 96 progress flags.
    EXPECT_EQ(rd(0x187A74 + 8), 0x7Fu);
}

TEST_F(Interpreter, CallsReturnInLastInFirstOutOrderAcrossExpressions) {
    Asm a;
    const uint32_t start = a.here();
    a.entry(start);
    const uint32_t call1 = a.cmd(6, {imm(0)});      // call sub1
    a.expr(2, glob(1), {glob(1), imm(100), op(0)}); // after sub1
    a.cmd(4, {});                                   // the outermost return: end
    const uint32_t sub1 = a.here();
    a.expr(2, glob(1), {imm(1)});
    const uint32_t call2 = a.cmd(6, {imm(0)});      // call sub2
    a.expr(2, glob(1), {glob(1), imm(10), op(2)});
    a.cmd(4, {});
    const uint32_t sub2 = a.here();
    a.expr(4, glob(1), {glob(1), imm(2), op(0), imm(3), op(2)}); // (g1 + 2) * 3
    a.cmd(4, {});
    a.patch16(call1 + 8, sub1);
    a.patch16(call2 + 8, sub2);
    agree(a.b, kEnd);
    EXPECT_EQ(global(1), (1u + 2) * 3 * 10 + 100);
}

TEST_F(Interpreter, ConditionalJumpsAndCallsCompareSigned) {
    struct Row {
        uint32_t l, code, r;
        bool taken;
    };
    const Row rows[] = {
        {0xFFFF, 12, 1, true}, {0xFFFF, 10, 1, false}, {3, 8, 3, true},   {3, 9, 3, false},
        {4, 11, 4, true},      {5, 13, 4, false},      {4, 13, 4, true},  {2, 10, 1, true},
        {1, 7, 1, false},      {1, 14, 1, false},      {2, 11, 3, false}, {1, 9, 2, true},
        {3, 10, 3, false},     {3, 12, 3, false},      {0xFFFF, 8, 0xFFFFFFFF, true},
    };
    for (const Row& row : rows) {
        for (uint32_t command : {7u, 8u}) {
            SCOPED_TRACE(testing::Message() << row.l << " code " << row.code << " " << row.r << " cmd " << command);
            sk::setup();
            Asm a;
            a.entry(a.here());
            const uint32_t j = a.cmd(command, {imm(row.l), imm(row.code), glob(3), imm(0)});
            a.expr(2, glob(2), {imm(1)}); // the fall-through
            a.cmd(4, {});
            const uint32_t target = a.here();
            a.expr(2, glob(2), {imm(2)});
            a.cmd(4, {}); // a conditional call comes back to the fall-through
            a.patch16(j + 14, target);
            psp_write32(data_progress::globals::SCRIPT_VAR_0 + 12, row.r);
            agree(a.b, kEnd);
            EXPECT_EQ(global(2), row.taken ? (command == 8 ? 1u : 2u) : 1u);
        }
    }
}

TEST_F(Interpreter, ImageLoadsAndStoresAgreeWithTheReference) {
    Asm a;
    a.entry(a.here());
    const uint32_t table = 0x100;
    a.cmd(11, {imm(table), imm(0xABCD), imm(0), loc(7)});           // byte 0xFF: -1
    a.cmd(13, {imm(table), imm(0), imm(2), loc(8)});                // halfword 0x8000
    a.cmd(13, {imm(table + 6), imm(0), imm(0xFFFFFFFF), loc(9)});   // index -1: the halfword before
    a.cmd(15, {imm(table), imm(0), imm(2), loc(10)});               // word
    a.cmd(12, {imm(table), imm(0), imm(8), glob(20)});              // 0x1FF from a variable: 0xFF
    a.cmd(14, {imm(table), imm(0), imm(6), glob(21)});              // 0x12345: 0x2345
    a.cmd(16, {imm(table), imm(0), loc(11), imm(0x87654321)});      // index from a local
    a.cmd(11, {imm(table), imm(0), imm(8), loc(12)});               // the stored byte back: -1
    a.cmd(13, {imm(table), imm(0), imm(6), loc(13)});
    a.cmd(15, {imm(table), imm(0), loc(11), loc(14)});
    a.cmd(4, {});
    a.b.resize(table + 0x40, 0);
    a.put(table, 0xFF, 1);
    a.put(table + 4, 0x8000, 2);
    a.put(table + 8, 0x11223344, 4);
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 80, 0x1FF);
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 84, 0x12345);
    load_runner(a.b);
    psp_write32(rd(kThread + ST_LOCALS) + 44, 5);
    Ref ref = ref_from_guest(a.b);
    EXPECT_EQ(ref.run(), 4u);
    EXPECT_EQ(run(), 4u);
    expect_same(ref);
    EXPECT_EQ(local(7), 0xFFFFFFFFu);
    EXPECT_EQ(local(8), 0xFFFF8000u);
    EXPECT_EQ(local(9), 0xFFFF8000u);
    EXPECT_EQ(local(10), 0x11223344u);
    EXPECT_EQ(local(12), 0xFFFFFFFFu);
    EXPECT_EQ(local(13), 0x2345u);
    EXPECT_EQ(local(14), 0x87654321u);
}

// Random straight-line expressions, image traffic and forward branches,
// with a fixed seed: the guest and the reference agree on everything.
TEST_F(Interpreter, RandomProgramsAgreeWithTheReference) {
    std::mt19937 rng(46);
    auto pick = [&](uint32_t n) { return (uint32_t)(rng() % n); };
    for (int program = 0; program < 60; ++program) {
        SCOPED_TRACE(program);
        sk::setup();
        Asm a;
        a.entry(a.here());
        auto operand = [&](bool wide) -> Opnd {
            switch (pick(3)) {
            case 0: return glob(pick(8));
            case 1: return loc(4 + pick(8));
            default: return imm(wide ? (uint32_t)rng() : pick(2) ? pick(7) : 0xFFFF);
            }
        };
        std::vector<uint32_t> jumps;
        for (int k = 0; k < 24; ++k) {
            const uint32_t which = pick(5);
            if (which <= 1) {
                const uint32_t width = pick(2) ? 4 : 2;
                std::vector<Opnd> t;
                uint32_t on_stack = 0;
                const uint32_t n = 1 + pick(6);
                for (uint32_t i = 0; i < n; ++i) {
                    if (on_stack >= 2 && pick(2)) {
                        t.push_back(op(pick(9)));
                        --on_stack;
                    } else {
                        Opnd o = operand(width == 4);
                        if (width == 2 && o.kind == 0) o.value &= 0xFFFF;
                        t.push_back(o);
                        ++on_stack;
                    }
                }
                while (on_stack > 1) {
                    t.push_back(op(pick(8)));
                    --on_stack;
                }
                a.expr(width, pick(2) ? glob(pick(8)) : loc(4 + pick(8)), t);
            } else if (which == 2) {
                const uint32_t command = 11 + pick(6);
                const bool store = command % 2 == 0;
                a.cmd(command, {imm(0x200), imm(0), imm(pick(64) - 8),
                                store ? operand(false) : (pick(2) ? glob(pick(8)) : loc(4 + pick(8)))});
            } else {
                jumps.push_back(a.cmd(7, {operand(false), imm(8 + pick(7)), operand(false), imm(0)}));
            }
        }
        const uint32_t end = a.here();
        a.cmd(4, {});
        a.b.resize(0x300, 0);
        for (uint32_t k = 0x200; k < 0x300; ++k) a.b[k] = (uint8_t)rng();
        for (uint32_t j : jumps) a.patch16(j + 14, pick(2) ? end : j + 16);
        for (uint32_t i = 0; i < 8; ++i) psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * i, (uint32_t)rng());
        load_runner(a.b);
        for (uint32_t i = 0; i < 31; ++i) psp_write32(rd(kThread + ST_LOCALS) + 4 * i, (uint32_t)rng());
        Ref ref = ref_from_guest(a.b);
        const uint32_t want = ref.run();
        EXPECT_EQ(run(), want);
        expect_same(ref);
    }
}

// ---- refusals ------------------------------------------------------------------------

TEST_F(Interpreter, ACallOnTheFullStackEndsTheScriptAndTheSixtyFourthFits) {
    for (uint32_t preset : {62u, 63u, 64u}) {
        SCOPED_TRACE(preset);
        sk::setup();
        Asm a;
        a.entry(a.here());
        const uint32_t c = a.cmd(6, {imm(0)});
        a.cmd(4, {});
        const uint32_t sub = a.here();
        const uint32_t load = a.cmd(15, {imm(0), imm(0), imm(0), glob(5)}); // no stack use
        a.cmd(4, {});
        a.patch16(c + 8, sub);
        const uint32_t data = a.here();
        a.b.resize(data + 4);
        a.put(data, 1, 4);
        a.patch16(load + 8, data);
        load_runner(a.b);
        psp_write32(kThread + ST_DEPTH, preset);
        const uint32_t status = run();
        if (preset < 64) {
            // The call is taken and its return comes back after it; the next
            // return pops a preset word, which is no offset in the copy.
            EXPECT_EQ(global(5), 1u);
            EXPECT_EQ(sc_refusals(SC_REFUSE_STACK_FULL), 0u);
            EXPECT_EQ(depth(), preset - 1);
        } else {
            EXPECT_EQ(status, 4u);
            EXPECT_EQ(global(5), 0u);
            EXPECT_EQ(depth(), 64u);
            EXPECT_EQ(sc_refusals(SC_REFUSE_STACK_FULL), 1u);
        }
    }
}

TEST_F(Interpreter, AConditionalCallOnTheFullStackEndsTheScript) {
    for (uint32_t preset : {63u, 64u}) {
        sk::setup();
        Asm a;
        a.entry(a.here());
        const uint32_t c = a.cmd(8, {imm(1), imm(8), imm(1), imm(0)});
        a.cmd(9, {});
        const uint32_t sub = a.here();
        a.cmd(4, {});
        a.patch16(c + 14, sub);
        load_runner(a.b);
        psp_write32(kThread + ST_DEPTH, preset);
        EXPECT_EQ(run(), 4u);
        // At 63 the call is taken and returned from; at 64 it ends at once.
        EXPECT_EQ(sc_refusals(SC_REFUSE_STACK_FULL), preset == 64 ? 1u : 0u);
        EXPECT_EQ(pc(), preset == 64 ? c + 16 : 0xA5A5A5A5u);
    }
}

TEST_F(Interpreter, ExpressionsStayInsideTheStackAndTheArgumentBuffer) {
    // An operator with nothing under it: the missing values read 0.
    Asm a;
    a.entry(a.here());
    a.expr(2, glob(1), {imm(5), op(1)}); // 0 - 5
    a.expr(2, glob(2), {});              // no token: the empty stack reads 0
    // 17 tokens: those past 15 are not in the buffer and read 0.
    std::vector<Opnd> many;
    for (int i = 0; i < 15; ++i) many.push_back(imm(1));
    many.push_back(imm(7));
    many.push_back(imm(7));
    a.expr(2, glob(3), many);
    a.cmd(4, {});
    load_runner(a.b);
    const uint32_t stack = rd(kThread + ST_STACK), args = rd(kThread + ST_ARGS);
    kit::fill(stack - 16, 16, 0xEE);
    kit::fill(stack + STACK_BYTES, 16, 0xEE);
    kit::fill(args + ARG_BYTES, 16, 0xEE);
    psp_write32(data_progress::globals::SCRIPT_VAR_2, 0x1234);
    Ref ref = ref_from_guest(a.b);
    EXPECT_EQ(ref.run(), 4u);
    EXPECT_EQ(run(), 4u);
    EXPECT_EQ(global(1), (uint32_t)-5);
    EXPECT_EQ(global(2), 0u);
    EXPECT_EQ(global(3), 0u); // the top of 17 pushes: token 17, past the buffer
    // The 16 values under it stay, as for any long expression; the closing
    // return takes one of them as its offset, which is no offset in the copy.
    EXPECT_EQ(depth(), 15u);
    EXPECT_EQ(kit::bytes(stack - 16, 16), std::vector<uint8_t>(16, 0xEE));
    EXPECT_EQ(kit::bytes(stack + STACK_BYTES, 16), std::vector<uint8_t>(16, 0xEE));
    EXPECT_EQ(kit::bytes(args + ARG_BYTES, 16), std::vector<uint8_t>(16, 0xEE));
    EXPECT_EQ(sc_refusals(SC_REFUSE_ARGS), 1u);
    EXPECT_GE(sc_refusals(SC_REFUSE_STACK_EMPTY), 2u);
    expect_same(ref);
}

TEST_F(Interpreter, PushesPastSixtyFourWordsAreDropped) {
    Asm a;
    a.entry(a.here());
    a.expr(4, glob(1), {imm(11), imm(22), op(0)});
    a.cmd(4, {});
    load_runner(a.b);
    const uint32_t stack = rd(kThread + ST_STACK);
    kit::fill(stack + STACK_BYTES, 8, 0xEE);
    psp_write32(kThread + ST_DEPTH, 63);
    run();
    // 11 goes to word 63; 22 finds the stack full; the operator pops 11 and 0
    // under it... whatever the top, nothing lies past the stack.
    EXPECT_EQ(kit::bytes(stack + STACK_BYTES, 8), std::vector<uint8_t>(8, 0xEE));
    EXPECT_EQ(sc_refusals(SC_REFUSE_STACK_FULL), 1u);
    EXPECT_LE(depth(), 64u);
}

TEST_F(Interpreter, ElementsOutsideTheImageLoadZeroAndTakeNoStore) {
    struct Row {
        uint32_t command, offset, index;
        bool inside;
    };
    // The image is 0x40 bytes: the last word is at 0x3C.
    const Row rows[] = {
        {15, 0x3C, 0, true},  {15, 0x3D, 0, false}, {15, 0x38, 1, true},         {15, 0x40, 0xFFFFFFFF, true},
        {13, 0x3E, 0, true},  {13, 0x3F, 0, false}, {11, 0x3F, 0, true},         {11, 0x40, 0, false},
        {11, 0, 0xFFFFFFFF, false}, {16, 0x3C, 0, true}, {16, 0x3D, 0, false},   {14, 0x3F, 0, false},
        {12, 0x3F, 0, true},  {12, 0x40, 0, false}, {16, 0, 0x40000010, false}, {16, 4, 0x3FFFFFFF, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "cmd " << row.command << " off " << row.offset << " idx " << row.index);
        sk::setup();
        Asm a;
        a.entry(a.here());
        const bool store = row.command % 2 == 0;
        a.cmd(row.command, {imm(row.offset), imm(0), imm(row.index), store ? imm(0x5A) : glob(6)});
        a.cmd(4, {});
        a.b.resize(0x40, 0x77);
        std::vector<uint8_t> image = a.b;
        load_runner(image);
        kit::fill(code() + 0x40, 16, 0xEE);
        kit::fill(code() - 16, 16, 0xEE);
        psp_write32(data_progress::globals::SCRIPT_VAR_0 + 24, 0xCAFE);
        EXPECT_EQ(run(), 4u);
        EXPECT_EQ(kit::bytes(code() + 0x40, 16), std::vector<uint8_t>(16, 0xEE));
        EXPECT_EQ(kit::bytes(code() - 16, 16), std::vector<uint8_t>(16, 0xEE));
        EXPECT_EQ(sc_refusals(SC_REFUSE_ELEMENT), row.inside ? 0u : 1u);
        if (!store) EXPECT_EQ(global(6), row.inside ? (row.command == 15 ? 0x77777777u : row.command == 13 ? 0x7777u : 0x77u) : 0u);
        else EXPECT_EQ(kit::bytes(code(), 0x40) != image, row.inside);
    }
}

TEST_F(Interpreter, MalformedInstructionsEndTheScript) {
    struct Row {
        const char* what;
        uint32_t length, size, pc;
        bool runs;
    };
    // One nop (command 9) at 8; the copy's size and the program counter vary.
    const Row rows[] = {
        {"nop ending at the copy's end, then a header past it", 8, 16, 8, true},
        {"length below the header", 7, 24, 8, false},
        {"length 0", 0, 24, 8, false},
        {"length past the copy", 12, 16, 8, false},
        {"header past the copy", 8, 20, 16, false},
        {"counter past the copy", 8, 24, 100, false},
        {"counter at the copy's end", 8, 24, 24, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        sk::setup();
        Asm a;
        a.entry(8);
        a.insn(14, 8, 0, 0);
        a.b[8 + 2] = (uint8_t)row.length;
        a.b.resize(row.size, 0);
        load_runner(a.b);
        psp_write32(kThread + ST_PC, row.pc);
        EXPECT_EQ(run(), 4u);
        EXPECT_EQ(sc_refusals(SC_REFUSE_INSN), 1u);
        EXPECT_EQ(pc(), row.runs ? 16u : row.pc);
    }
}

TEST_F(Interpreter, AJumpOutOfTheCopyEndsTheScript) {
    for (uint32_t target : {0x14u, 0x1000u}) {
        sk::setup();
        Asm a;
        a.entry(a.here());
        a.cmd(5, {glob(4)});
        a.cmd(4, {});
        psp_write32(data_progress::globals::SCRIPT_VAR_0 + 16, target);
        load_runner(a.b);
        EXPECT_EQ(run(), 4u);
        // 0x14 is the return (in the copy); 0x1000 is not: both end, one refused.
        EXPECT_EQ(sc_refusals(SC_REFUSE_INSN), target == 0x14 ? 0u : 1u);
    }
}

} // namespace
