// Opcodes 22, 24, 25, 28-30, 38 and 39:
// random numbers from a scripted generator, decimal digits, the progress
// value, text slots through a resource-cache fake, fades and the wait for
// them, scenes 2 and 4 with the scene name kept inside its 16 bytes.
#include "commands_kit.h"
#include "guest/crt/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

#include <deque>

namespace {

using namespace ck;

using CommandsValues = Commands;

// Destination operand 0 (a byte at +8): global 6, local 4, or a constant.
const Opnd kDests[] = {glob(6), loc(4), imm(6)};
// Reads back what a command stored, by operand kind. A constant names no storage, so the fill word
// of clear_dests stands in for it and the callers expect exactly that word.
uint32_t dest_value(Opnd d) { return d.kind == 1 ? global(d.value) : d.kind == 2 ? local(d.value) : 0xD0D0D0D0; }
// Refills the two places that kDests can name, so a result left by an earlier row cannot pass for
// the current one. The locals are reached through the thread's pointer, so a thread must be set up
// first.
void clear_dests() {
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 6, 0xD0D0D0D0);
    psp_write32(rd(kThread + ST_LOCALS) + 4 * 4, 0xD0D0D0D0);
}

TEST_F(CommandsValues, RandomModuloTheBoundFromAScriptedGenerator) {
    std::deque<uint32_t> numbers;
    // The queue holds one number per run. Drawing twice would read an empty deque, so a command
    // must call RAND exactly once.
    answer(crt::RAND, [&](const Call&) {
        const uint32_t x = numbers.front();
        numbers.pop_front();
        return x;
    });
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 9, (uint32_t)-7);
    // The result is the number modulo the bound's absolute value: 100 with 7 or -7 gives 2, since
    // 100 = 14 * 7 + 2. Bound 0 skips the division. 0x80000000 has no positive signed counterpart;
    // taken as an unsigned size it exceeds 0x7FFFFFFE, which therefore comes back unchanged.
    const struct {
        uint32_t x;
        Opnd bound;
        uint32_t want;
    } rows[] = {
        {0x7FFFFFFF, imm(0), 0x7FFFFFFF}, // bound 0: the raw number
        {12345, imm(0), 12345},
        {100, imm(7), 2},
        {100, imm((uint32_t)-7), 2}, // a negative bound acts as its absolute value
        {100, glob(9), 2},
        {0x7FFFFFFF, imm(1), 0},
        {0x7FFFFFFE, imm(0x80000000), 0x7FFFFFFE},
    };
    for (const auto& r : rows)
        for (Opnd d : kDests) {
            SCOPED_TRACE(testing::Message() << r.x << " % " << (int32_t)r.bound.value << " kind " << d.kind);
            clear_dests();
            numbers = {r.x};
            EXPECT_EQ(run_op(22, 16, {{8, 1, d}, {12, 4, r.bound}}), 0u);
            EXPECT_EQ(dest_value(d), d.kind == 0 ? 0xD0D0D0D0 : r.want);
            expect_calls({{crt::RAND, {}}});
            EXPECT_TRUE(numbers.empty()) << "the generator advances also for a constant destination";
        }
}

TEST_F(CommandsValues, DigitAtAPositionClampedTo1To9) {
    // Only the low byte of a global counts as the position, so 0x103 asks for digit 3 and not for
    // a position clamped to 9.
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 11, 0x103); // low byte 3
    // Positions count from the right, starting at 1. The byte is signed, so 0xFF and 0x80 are
    // negative and clamp to 1, while 10 and 12 clamp to 9: for 1234567890 both give 2, and the
    // leading 1 is out of reach. A position past the number gives 0. The sign stays with the
    // digit: -123 at 2 is -12 % 10 = -2.
    const struct {
        uint32_t number;
        Opnd position;
        uint32_t want;
    } rows[] = {
        {12345, imm(1), 5},  {12345, imm(3), 3},     {12345, imm(5), 1},  {12345, imm(6), 0},
        {12345, imm(0), 5},  {12345, imm(0xFF), 5},  {12345, imm(0x80), 5}, {1234567890, imm(12), 2},
        {1234567890, imm(9), 2}, {1234567890, imm(10), 2}, {(uint32_t)-123, imm(2), (uint32_t)-2},
        {(uint32_t)-123, imm(1), (uint32_t)-3}, {12345, glob(11), 3}, {0x80000000, imm(9), (uint32_t)-1},
    };
    for (const auto& r : rows)
        for (Opnd d : {glob(6), imm(6)}) {
            SCOPED_TRACE(testing::Message() << (int32_t)r.number << " at " << r.position.value);
            clear_dests();
            EXPECT_EQ(run_op(29, 20, {{8, 1, d}, {12, 4, imm(r.number)}, {16, 1, r.position}}), 0u);
            EXPECT_EQ(dest_value(d), d.kind == 0 ? 0xD0D0D0D0 : r.want);
            // The digit is worked out without a call to any logged function, whichever kind the
            // destination is.
            EXPECT_TRUE(g_log.empty());
        }
}

TEST_F(CommandsValues, ProgressValueOfTheCurrentGroup) {
    recorder(data_commands::STEP_BEST_VALUE, 0x4242);
    for (Opnd d : kDests) {
        clear_dests();
        EXPECT_EQ(run_op(30, 12, {{8, 1, d}}), 0u);
        EXPECT_EQ(dest_value(d), d.kind == 0 ? 0xD0D0D0D0 : 0x4242u);
        // The value is asked for even when the destination is a constant and has nowhere to keep
        // it, so the call list is the same for all three kinds.
        expect_calls({{data_commands::STEP_BEST_VALUE, {flow::globals::FLOW_CONTROLLER, 0xFFFFFFFF}}});
    }
}

// Opcode 28: the record {layout key, resource key, hash of the name, slot}
// goes to the resource cache's text-slot set by address.
TEST_F(CommandsValues, TextSlotRecordReachesTheResourceCache) {
    psp_write32(shell::globals::BOOT_HANDLES, 0x11112222);
    psp_write32(shell::globals::BOOT_GROUP, 0x33334444);
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 2, 0x1FFFE); // slot: low 16 bits, signed = -2
    text("PART_A");
    const uint32_t hash = kit::name_hash("PART_A");
    const struct {
        Opnd slot;
        uint32_t want;
    } rows[] = {{imm(3), 3}, {imm(0xFFFF), 0xFFFFFFFF}, {glob(2), 0xFFFFFFFE}};
    for (const auto& r : rows) {
        // The captured blocks are cleared per row, so that the single block checked below belongs
        // to this run.
        g_blocks.clear();
        const uint32_t block = g_heap_next, sp = psp_cpu.gpr[PSP_SP];
        EXPECT_EQ(run_op(28, 12, {{8, 2, r.slot}, {10, 2, imm(kStrings)}}), 0u);
        // The name buffer must live until it is hashed, and it is freed after the bind. The
        // expected bind call lists just the cache; its second argument, the address of the record,
        // is checked separately below.
        expect_calls({{shell::OPERATOR_NEW, {0x400}},
                      {kMemsetNid, {block, 0, 0x400}},
                      {sys::NAME_HASH, {block, 0xFFFFFFFF}},
                      {ui_dialogs::BIND_TEXT_SLOT_BY_NAME, {ui_dialogs::globals::RESOURCE_CACHE}},
                      {sys::HEAP_DELETE, {sys::globals::HEAP, block}}});
        ASSERT_EQ(g_blocks.size(), 1u);
        // The expected record is built byte by byte in little-endian order, so 0x11112222 becomes
        // 22 22 11 11. The slot is the last word, at byte 12, already sign-extended: 0xFFFF is
        // stored as FF FF FF FF.
        std::vector<uint8_t> want(16);
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t w[4] = {0x11112222, 0x33334444, hash, r.want};
            for (uint32_t b = 0; b < 4; ++b) want[4 * k + b] = (uint8_t)(w[k] >> (8 * b));
        }
        EXPECT_EQ(g_blocks[0], want);
        // The record lies in the command's own frame, below the caller's sp.
        const uint32_t record = calls_to(ui_dialogs::BIND_TEXT_SLOT_BY_NAME)[0].args[1];
        EXPECT_LT(record, sp);
        EXPECT_GE(record, sp - 64);
        // The command must give back the stack it took for the record, or the caller's frame would
        // shift with each text slot set.
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp);
    }
}

TEST_F(CommandsValues, TextSlotWithoutRoomForTheNameSetsNothing) {
    text("PART_A");
    g_alloc_ok = [](uint32_t) { return false; };
    const uint32_t sp = psp_cpu.gpr[PSP_SP];
    EXPECT_EQ(run_op(28, 12, {{8, 2, imm(1)}, {10, 2, imm(kStrings)}}), 0u);
    // Without the name there is no hash, so the record is not bound, and there is no buffer to
    // free. The stack pointer must come back on this early way out too.
    expect_calls({{shell::OPERATOR_NEW, {0x400}}});
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp);
    EXPECT_EQ(sc_refusals(SC_REFUSE_NAME_ALLOC), 1u);
}

TEST_F(CommandsValues, FadeModes) {
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 1, 0x100); // low byte 0: mode 0
    // Bit 0 of the mode picks the direction (0 in, 1 out) and bit 1 becomes the flag: mode 3 is
    // FADE_OUT with flag 1. Modes 4 and 0xFF start no fade, yet the command still returns
    // normally. The word at +12, here 5, is handed to the fader as it is.
    const struct {
        Opnd mode;
        uint32_t callee, flag; // callee 0: no fade
    } rows[] = {
        {imm(0), sys::FADE_IN, 0}, {imm(1), sys::FADE_OUT, 0}, {imm(2), sys::FADE_IN, 1},
        {imm(3), sys::FADE_OUT, 1}, {imm(4), 0, 0},          {imm(0xFF), 0, 0},
        {glob(1), sys::FADE_IN, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.mode.value);
        EXPECT_EQ(run_op(24, 16, {{8, 1, r.mode}, {12, 4, imm(5)}}), 0u);
        if (r.callee)
            expect_calls({{r.callee, {sys::globals::FADER, 5, r.flag}}});
        else EXPECT_TRUE(g_log.empty());
    }
}

TEST_F(CommandsValues, FadeWaitWhileTheFaderRuns) {
    // Bit 1 alone decides: 2 and 0xFFFFFFFF wait, while 0xFFFFFFFD, which has all the other bits
    // set, lets the script go on. The flags are read straight from memory, so no call is logged.
    const std::pair<uint32_t, uint32_t> rows[] = {{2, kWait}, {0xFFFFFFFF, kWait}, {0, kNext}, {0xFFFFFFFD, kNext}};
    for (auto [flags, status] : rows) {
        psp_write32(sys::globals::FADER, flags);
        EXPECT_EQ(run_op(25, 8, {}), status) << flags;
        EXPECT_TRUE(g_log.empty());
    }
}

TEST_F(CommandsValues, Scene2AndScene4FadeOutFirst) {
    EXPECT_EQ(run_op(38, 8, {}), 0u);
    expect_calls(
        {{sys::FADE_OUT, {sys::globals::FADER, 0, 0}}, {shell::REQUEST_SCENE, {shell::globals::SCENE_HOLDER, 2}}});

    // Opcode 39 with a name: the buffer holds it when scene 4 is asked for.
    std::string seen;
    // The name is sampled inside the request, which shows that it is written before scene 4 is
    // asked for and not just by the end of the command.
    answer(shell::REQUEST_SCENE, [&](const Call&) {
        seen = kit::str(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT, 16);
        return 0u;
    });
    // The added 0x10000 must be dropped: a string operand is a 16-bit offset into the script, even
    // when it comes from a 32-bit global.
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 7, 0x10000 + text("HARBOR", 0x240));
    text("VILLAGE");
    for (Opnd name : {imm(kStrings), glob(7)}) {
        kit::fill(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT, 16, 0x33);
        EXPECT_EQ(run_op(39, 12, {{8, 2, name}}), 0u);
        EXPECT_EQ(seen, name.kind ? "HARBOR" : "VILLAGE");
        EXPECT_EQ(g_log.front().addr, sys::FADE_OUT);
        EXPECT_EQ(g_log.back().args[1], 4u);
    }
    // No operand (count 0): an empty name, and the field is not read.
    kit::fill(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT, 16, 0x33);
    // The last argument sets the operand count to 0. Global 7 still points at a valid name, so
    // reading the field anyway would leave "HARBOR" in the buffer.
    EXPECT_EQ(run_op(39, 12, {{8, 2, glob(7)}}, 0), 0u);
    EXPECT_EQ(psp_read8(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT), 0u);
    // An empty name writes its NUL and nothing more; the fill byte behind it shows that the rest
    // of the buffer is not cleared.
    EXPECT_EQ(psp_read8(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT + 1), 0x33u);
    expect_calls(
        {{sys::FADE_OUT, {sys::globals::FADER, 0, 0}}, {shell::REQUEST_SCENE, {shell::globals::SCENE_HOLDER, 4}}});
}

// A scene name of 16 bytes or more is cut to 15 and its NUL; 15 are whole.
TEST_F(CommandsValues, Scene4NameStaysInsideItsBuffer) {
    // A marker in the neighbouring save field, which would change if a long name ran over the end
    // of the 16 bytes.
    psp_write32(data_progress::globals::SAVE_LAST_ROOM_SCRIPT, 0x5A5A5A5A);
    // 15 letters and the NUL fill the 16 bytes exactly. 16 is the first length that has to be cut,
    // and 40 would run well past the end.
    for (size_t n : {15u, 16u, 40u}) {
        SCOPED_TRACE(n);
        const std::string name(n, 'S');
        text(name);
        kit::fill(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT, 16, 0x33);
        EXPECT_EQ(run_op(39, 12, {{8, 2, imm(kStrings)}}), 0u);
        EXPECT_EQ(kit::str(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT, 16), std::string(15, 'S'));
        EXPECT_EQ(psp_read8(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT + 15), 0u);
        EXPECT_EQ(rd(data_progress::globals::SAVE_LAST_ROOM_SCRIPT), 0x5A5A5A5Au) << "nothing written past the buffer";
    }
    // The two refusals come from lengths 16 and 40; a name of 15 fits and is not counted. A cut
    // name still goes through with its first 15 letters.
    EXPECT_EQ(sc_refusals(SC_REFUSE_SCENE_NAME), 2u);
}

} // namespace
