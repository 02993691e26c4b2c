// The named-command dispatcher: every row of its table (selection byte,
// fade, procedure with the registers it finds, script or scene), keys not
// in the table, key 0 from the state stack, its own arms and the jumps
// into the flow controller's, and the frame that its epilogue pops.
#include "commands_kit.h"
#include "guest/script/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

namespace {

using ck::kFc;

// Row leaves the selection byte alone; -1 cannot be mistaken for a byte value.
constexpr int NO = -1;
// Not compared literally: where a row says F, the tests expect kFlags, the word with bit 1 gone.
constexpr uint32_t F = 0xFFFFFFFF; // a2: the flag word as the flag clear left it
// Values that some procedures find in a1. Both are also keys of rows in the table.
constexpr uint32_t K1 = 0x1067D82E, K2 = 0xAA455C87;
// Differs from the bytes the rows write (0, 2 and 3), so an untouched byte is told apart from a
// written 0.
constexpr uint32_t kOldSelection = 0xEE;
constexpr uint32_t kFlags = 0xFFFFFFFD; // every bit but 1, after the clear

// How a command ends: REQ in QUEUE_SCRIPT, START in START_SCRIPT, SCENE in REQUEST_SCENE, and
// FADED in REQUEST_SCENE after a FADE_OUT that runs first.
enum Act { REQ, START, SCENE, FADED };

// What one key must lead to. proc 0 means that no procedure is called, and a1 and a2 are then not
// checked.
struct Row {
    uint32_t key;
    int byte;
    uint32_t proc, a1, a2;
    Act act;
    // a1 of the closing call, next to the script or scene holder in a0.
    uint32_t arg;
    uint32_t arm; // 0: the dispatcher's own code
};

// Read a row like this: 0xF8005D85 leaves the byte alone, fades out, calls 0x921B4 and then
// requests scene 2, all in the dispatcher's own code. 0x2F690E3A jumps to the arm at 0x96030, with
// a1 = K1 and a2 = 1 already loaded for 0x95018.
const Row kRows[] = {
    {0x0F34ED35, 3, 0x93844, K1, 0, REQ, 0xEEC38, 0},
    {0x1067D82E, 0, 0, 0, 0, START, 0xEEF10, 0x96160},
    {0x12C11D80, NO, 0x921B4, K1, 1, SCENE, 2, 0},
    {0x14D6D503, 0, 0, 0, 0, REQ, 0xEEC78, 0},
    {0x1E539E71, 0, 0x93B24, K1, 1, REQ, 0xEEC48, 0},
    {0x1E584D39, 0, 0, 0, 0, REQ, 0xEEC8C, 0},
    {0x22DDEEFA, 0, 0, 0, 0, REQ, 0xEEB90, 0},
    {0x27F106EC, 0, 0, 0, 0, REQ, 0xEEB64, 0},
    {0x2F690E3A, 3, 0x95018, K1, 1, REQ, 0xEEE4C, 0x96030},
    {0x319C4155, NO, 0x93B24, 0, F, START, 0xEEC5C, 0},
    {0x34C5D3B2, 0, 0x94FBC, 0, F, REQ, 0xEED50, 0},
    {0x365AC168, 0, 0, 0, 0, START, 0xEEED4, 0x96120},
    {0x3A88C8AD, 0, 0x95228, 0, F, REQ, 0xEEE60, 0x9605C},
    {0x3A96E02E, 0, 0x95228, 0, F, REQ, 0xEEE78, 0x96088},
    {0x45F17FED, 0, 0, 0, 0, REQ, 0xEEB50, 0},
    {0x639E4479, 0, 0x941A0, 1, 0, REQ, 0xEED3C, 0},
    {0x666DAAE8, 0, 0, 0, 0, REQ, 0xEEB40, 0},
    {0x67497648, 0, 0x9552C, 1, F, START, 0xEEEA8, 0x960D4},
    {0x720A6DBA, NO, 0, 0, 0, START, 0xEEF24, 0x96180},
    {0x744105B7, 0, 0, 0, 0, REQ, 0xEED10, 0},
    {0x74808859, 2, 0, 0, 0, REQ, 0xEEE90, 0x960B4},
    {0x785BA131, 0, 0, 0, 0, REQ, 0xEEDB8, 0},
    {0x7F0F7D25, NO, 0, 0, 0, START, 0xEEF34, 0x9619C},
    {0x8C1BCB4A, 0, 0, 0, 0, START, 0xEEEE8, 0},
    {0x8C63046D, 2, 0, 0, 0, REQ, 0xEECE8, 0},
    {0x8F2AE30F, 0, 0, 0, 0, REQ, 0xEECA4, 0},
    {0x91AEB1CE, 0, 0, 0, 0, REQ, 0xEEDE8, 0},
    {0x9F31F884, 3, 0x92F28, K2, 0, REQ, 0xEEC08, 0},
    {0xA256C13A, 0, 0, 0, 0, REQ, 0xEECD4, 0},
    {0xAA455C87, 3, 0x932EC, K2, 0, REQ, 0xEEC20, 0},
    {0xAE62B0B4, 3, 0, 0, 0, REQ, 0xEEE10, 0},
    {0xB1200B41, 2, 0, 0, 0, REQ, 0xEED28, 0},
    {0xB4CA1B25, 0, 0, 0, 0, REQ, 0xEED64, 0},
    {0xB4D832A6, 0, 0, 0, 0, REQ, 0xEED80, 0},
    {0xB4E64A27, 0, 0, 0, 0, REQ, 0xEED9C, 0},
    {0xBD997FF8, 0, 0, 0, 0, START, 0xEEEFC, 0x96140},
    {0xC581DB6D, NO, 0x92974, K2, 1, START, 0xEEBCC, 0},
    {0xC58FF2EE, NO, 0x92974, 0, F, START, 0xEEBE0, 0},
    {0xC59E0A6F, NO, 0x92C80, 0, F, START, 0xEEBF4, 0},
    {0xC93FBEFC, 0, 0, 0, 0, START, 0xEEEBC, 0x96100},
    {0xCD069924, 0, 0, 0, 0, REQ, 0xEECFC, 0},
    {0xD45E255B, 0, 0x925AC, 0, F, REQ, 0xEEB2C, 0},
    {0xD4FDEADB, 0, 0, 0, 0, REQ, 0xEEBB8, 0},
    {0xD78B72F1, 0, 0, 0, 0, REQ, 0xEEE38, 0},
    {0xE201DC35, 0, 0, 0, 0, REQ, 0xEECBC, 0},
    {0xE3D4AAE5, 0, 0, 0, 0, REQ, 0xEEDD4, 0},
    {0xE61A1AEA, 3, 0, 0, 0, REQ, 0xEEB78, 0},
    {0xEED492D5, 3, 0x9276C, 1, F, REQ, 0xEEBA4, 0},
    {0xF1AF14AF, 0, 0x94FE4, 1, F, REQ, 0xEEDFC, 0},
    {0xF35763B1, 0, 0, 0, 0, REQ, 0xEEE24, 0},
    {0xF800070E, NO, 0, 0, 0, FADED, 5, 0},
    {0xF8005D85, NO, 0x921B4, 0, 0, FADED, 2, 0},
    {0xF80326F2, 0, 0, 0, 0, FADED, 7, 0},
    {0xF805926E, NO, 0, 0, 0, FADED, 3, 0},
    {0xF80684B9, NO, 0, 0, 0, FADED, 8, 0},
};

// Each procedure named in kRows, once. A row with a new procedure needs its address here too, or
// the real code runs and the call is missing from the log.
const uint32_t kProcs[] = {0x93844, 0x921B4, 0x93B24, 0x95018, 0x94FBC, 0x95228, 0x941A0, 0x9552C,
                           0x92F28, 0x932EC, 0x92974, 0x92C80, 0x925AC, 0x9276C, 0x94FE4};

// Runs the real dispatcher with its procedures replaced by recording fakes, so the log shows the
// order of the calls and the registers they were given.
class CommandDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ck::setup());
        // Must follow ck::setup, which clears the fakes.
        for (uint32_t p : kProcs) ck::answer(p);
    }
    // One dispatch with a fresh log, the flag word full and the selection
    // byte marked; the frame is checked by the kit's call.
    void dispatch(uint32_t key) {
        ck::g_log.clear();
        psp_write32(kFc + flow::flow_controller::FLAGS, 0xFFFFFFFF);
        psp_write8(kFc + flow::flow_controller::LAYER, kOldSelection);
        // Neither 7 is a value the dispatcher leaves, so the 1 and 0 expected afterwards prove
        // that both variables were written.
        ck::set_sgs({{188, 7}, {189, 7}});
        ck::call(0x955CC, {kFc, key});
    }
    // Holds for any key, even one that no row has: variable 188 becomes 1, 189 becomes 0, and the
    // flag word loses bit 1 alone (0xFFFFFFFF to 0xFFFFFFFD).
    void expect_prologue() {
        EXPECT_EQ(ck::sg(188), 1u);
        EXPECT_EQ(ck::sg(189), 0u);
        EXPECT_EQ(psp_read32(kFc + flow::flow_controller::FLAGS), kFlags);
    }
};

TEST_F(CommandDispatch, EveryRowOfTheTable) {
    ASSERT_EQ(std::size(kRows), 55u);
    const uint32_t sp = kit::kStackTop;
    for (const Row& row : kRows) {
        SCOPED_TRACE(::testing::Message() << std::hex << row.key);
        dispatch(row.key);
        expect_prologue();
        const uint32_t want_byte = row.byte == NO ? kOldSelection : (uint32_t)row.byte;
        // The arms are fakes that do not write the byte, so for those rows the old value must
        // still be there after the call.
        EXPECT_EQ(psp_read8(kFc + flow::flow_controller::LAYER), row.arm != 0 ? kOldSelection : want_byte);
        if (row.arm != 0) {
            // The flow controller's arm: entered in the frame with s0 = the
            // flow controller; it writes the byte itself.
            ASSERT_EQ(ck::order(), std::vector<uint32_t>{row.arm});
            const ck::Call& c = ck::g_log[0];
            EXPECT_EQ(c.selection, kOldSelection);
            EXPECT_EQ(c.s0, kFc);
            EXPECT_EQ(c.sp, sp - 16);
            // ck::call loads s0 with 0x5A000000 plus its register number; finding that in the
            // first word of the 16-byte frame shows that the caller's s0 was saved there.
            EXPECT_EQ(psp_read32(c.sp + 0), 0x5A000000u + PSP_S0);
            EXPECT_EQ(c.args[0], row.arm == 0x96030 ? 3u : 0x130000u);
            EXPECT_EQ(c.args[5], 2u); // t1
            // The arm, not the dispatcher, calls the procedure here, so the registers are checked
            // at the jump. t0 still holds the key.
            if (row.proc != 0) {
                EXPECT_EQ(c.args[1], row.a1);
                EXPECT_EQ(c.args[2], row.a2 == F ? kFlags : row.a2);
                EXPECT_EQ(c.args[4], row.key);
            }
            continue;
        }
        // The expected order is fade, procedure, then script or scene. A procedure that ran after
        // the closing call would fail the comparison.
        std::vector<uint32_t> want;
        if (row.act == FADED) want.push_back(sys::FADE_OUT);
        if (row.proc != 0) want.push_back(row.proc);
        const uint32_t final = row.act == REQ ? script::QUEUE_SCRIPT : row.act == START ? script::START_SCRIPT : shell::REQUEST_SCENE;
        want.push_back(final);
        if (row.proc == 0x94FE4) want = {0x94FE4, script::QUEUE_SCRIPT};
        ASSERT_EQ(ck::order(), want);
        for (const ck::Call& c : ck::g_log) {
            EXPECT_EQ(c.selection, want_byte) << std::hex << c.addr; // written before anything runs
            EXPECT_NE(c.sp, sp) << "runs inside the frame";
        }
        if (row.act == FADED) {
            const ck::Call& fade = ck::g_log[0];
            EXPECT_EQ(fade.args[0], sys::globals::FADER);
            EXPECT_EQ(fade.args[1], 0u);
            EXPECT_EQ(fade.args[2], 0u);
        }
        if (row.proc != 0) {
            const ck::Call p = ck::calls_to(row.proc)[0];
            EXPECT_EQ(p.args[0], kFc);
            if (row.act == FADED) {
                // The fake fade overwrites the registers a call may change with 0xDEAD0000 plus
                // the register number. That a1 and t1 still hold this shows the dispatcher does
                // not load them again, while a0 is set anew.
                EXPECT_EQ(p.args[1], 0xDEAD0000u + PSP_A1); // as the fade left it
                EXPECT_EQ(p.args[5], 0xDEAD0000u + PSP_T1);
            } else {
                EXPECT_EQ(p.args[1], row.a1);
                EXPECT_EQ(p.args[2], row.a2 == F ? kFlags : row.a2);
                EXPECT_EQ(p.args[3], 0u);
                // t0 is the key on entry to the procedures, except 0x941A0, which finds 0.
                EXPECT_EQ(p.args[4], row.proc == 0x941A0 ? 0u : row.key);
                EXPECT_EQ(p.args[5], 2u);
                // t2 holds this constant whichever key was dispatched; it is the key of the first
                // fading row.
                EXPECT_EQ(p.args[6], 0xF800070Eu);
            }
        }
        const ck::Call& last = ck::g_log.back();
        // The first argument has to match the kind of ending: the scene holder for a scene
        // request, the script holder for both script calls.
        EXPECT_EQ(last.args[0],
                  final == shell::REQUEST_SCENE ? shell::globals::SCENE_HOLDER : script::globals::SCRIPT_HOLDER);
        EXPECT_EQ(last.args[1], row.arg);
    }
}

TEST_F(CommandDispatch, KeysOutsideTheTableAndTheStateStack) {
    struct Case {
        uint32_t a1, count, word; // a1 0: the stack's top word (count), planted at +4 + 4 count
        std::vector<uint32_t> calls;
    };
    const Case cases[] = {
        {0, 0, 0, {}},                                  // key 0, empty stack: the word at +4
        {0x12345678, 0, 0, {}},                         // a key no row has
        {0xF800070F, 0, 0, {}},                         // next to a row's key
        {0, 0, 0xE61A1AEA, {script::QUEUE_SCRIPT}},        // empty stack, a key left at +4
        {0, 2, 0x8C1BCB4A, {script::START_SCRIPT}},          // the second state: +0xC
        {0, 1, 0x22DDEEFA, {script::QUEUE_SCRIPT}},
    };
    for (const Case& c : cases) {
        // Clears the keys of the case before. The count and the word are written after the fill,
        // so that it cannot wipe them.
        kit::fill(kFc + 4, 0x40, 0);
        psp_write32(kFc + flow::flow_controller::COUNT, c.count);
        // The top word lies at 4 + 4 * count: +4 for an empty stack, +8 for one state, +0xC for
        // two.
        psp_write32(kFc + 4 + 4 * c.count, c.word);
        dispatch(c.a1);
        expect_prologue();
        EXPECT_EQ(ck::order(), c.calls) << std::hex << c.word;
        // A key without a row makes no call and leaves the selection byte, though the prologue has
        // still run.
        if (c.calls.empty()) { EXPECT_EQ(psp_read8(kFc + flow::flow_controller::LAYER), kOldSelection); }
    }
    // Two states: the top one is dispatched, not the one beneath.
    psp_write32(kFc + flow::flow_controller::COUNT, 2);
    psp_write32(kFc + 8, 0x22DDEEFA);
    psp_write32(kFc + 0xC, 0x8C1BCB4A);
    dispatch(0);
    // 0xEEEE8 belongs to the key at +0xC. Had the dispatcher taken the word at +8, a script would
    // have been queued and none started.
    EXPECT_EQ(ck::calls_to(script::START_SCRIPT).at(0).args[1], 0xEEEE8u);
}

TEST_F(CommandDispatch, OwnArmsRunInTheFrameAndEndInTheEpilogue) {
    // One arm of the dispatcher entered at its own address; name is the a1 it must pass to
    // QUEUE_SCRIPT, and proc tells whether 0x94FE4 runs first.
    struct Arm {
        uint32_t at, name;
        bool proc;
    };
    const Arm arms[] = {{0x95F64, 0xEEDB8, false}, {0x95F84, 0xEEDD4, false}, {0x95FA4, 0xEEDE8, false},
                        {0x95FC4, 0xEEDFC, true},  {0x95FF0, 0xEEE24, false}, {0x96010, 0xEEE38, false}};
    for (const Arm& a : arms) {
        SCOPED_TRACE(::testing::Message() << std::hex << a.at);
        // Entered as the dispatcher leaves it: the frame, s0, a0 = 0x130000.
        ck::g_log.clear();
        psp_write8(kFc + flow::flow_controller::LAYER, kOldSelection);
        uint32_t* r = psp_cpu.gpr;
        const uint32_t sp = kit::kStackTop;
        // Builds by hand the frame the epilogue will pop: 16 bytes, with the saved s0 in the first
        // word. 0x1111 must come back in s0 and sp must rise by 16.
        r[PSP_SP] = sp - 16;
        psp_write32(sp - 16, 0x1111);
        psp_write32(sp - 12, 0);
        r[PSP_S0] = kFc;
        r[PSP_A1] = 1;
        // kit::call and not ck::call, which requires sp and s0 to come back unchanged; here the
        // arm pops a frame it did not push.
        kit::call(a.at, {0x130000});
        EXPECT_EQ(r[PSP_SP], sp);
        EXPECT_EQ(r[PSP_S0], 0x1111u);
        EXPECT_EQ(psp_read8(kFc + flow::flow_controller::LAYER), 0u);
        const std::vector<uint32_t> want = a.proc ? std::vector<uint32_t>{0x94FE4, script::QUEUE_SCRIPT}
                                                  : std::vector<uint32_t>{script::QUEUE_SCRIPT};
        ASSERT_EQ(ck::order(), want);
        if (a.proc) {
            EXPECT_EQ(ck::g_log[0].args[0], kFc);
        }
        EXPECT_EQ(ck::g_log.back().args[0], script::globals::SCRIPT_HOLDER);
        EXPECT_EQ(ck::g_log.back().args[1], a.name);
        EXPECT_EQ(ck::g_log.back().selection, 0u);
    }
    // Reached through the dispatcher they see the row's registers.
    dispatch(0xF1AF14AF);
    // The same arm as 0x95FC4 above, now entered by key: a1 is 1, a2 the cleared flag word and t0
    // the key, as the row states.
    const ck::Call p = ck::calls_to(0x94FE4).at(0);
    EXPECT_EQ(p.args[1], 1u);
    EXPECT_EQ(p.args[2], kFlags);
    EXPECT_EQ(p.args[4], 0xF1AF14AFu);
}

TEST_F(CommandDispatch, RealProceduresLeaveTheStackBalanced) {
    // The real procedures behind every row, with the dispatcher's frame
    // around them: the kit's call checks sp, s0..s7, fp and ra.
    ASSERT_NO_FATAL_FAILURE(ck::setup());
    // Procedures that turn item numbers into names need this format, and the fresh memory does not
    // hold it.
    kit::plant_str(CM_ITEM_FORMAT, "%d");
    for (const Row& row : kRows) {
        SCOPED_TRACE(::testing::Message() << std::hex << row.key);
        ck::g_log.clear();
        ck::call(0x955CC, {kFc, row.key});
        // Only the last call is compared, since the real procedures may log calls of their own
        // before it.
        const uint32_t last = row.arm != 0 ? row.arm
                              : row.act == REQ ? script::QUEUE_SCRIPT
                              : row.act == START ? script::START_SCRIPT : shell::REQUEST_SCENE;
        ASSERT_FALSE(ck::g_log.empty());
        EXPECT_EQ(ck::g_log.back().addr, last);
    }
}

} // namespace
