// Opcodes 233-236: the starts of the install, the save and the load with the
// marks they leave, and the wait for the end through its state table,
// against fakes of the holder, the dialog, the save-data driver and the flow.
#include "ext_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/data/savedata/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/flow/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

namespace {

using namespace xk;

using CommandsStorage = Ext;

// Reads the runner's flag word afresh, so it shows what the last opcode left there.
uint32_t flags() { return rd(kRunner + SR_FLAGS); }
void set_flags(uint32_t f) { psp_write32(kRunner + SR_FLAGS, f); }

// Opcode 233 first asks whether the storage script is running and keeps the answer. If the data
// directories are present, operand 0 ends at once with job state 0x15 and any other operand puts
// up the question. If they are absent, the install starts, after a second directory check when the
// operand is 0.
TEST_F(CommandsStorage, InstallStartByWhatIsPresentAndTheOperand) {
    // A variable is cut to 16 bits before the test against zero, so 0x10000 counts as 0 while
    // 0x100 in variable 3 does not.
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 1, 0x10000); // v = 0
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 2, 0x2);
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 3, 0x100); // v = 0x100: not 0, though its low byte is
    // Bits that have nothing to do with the storage commands; they are set in each row and must
    // survive.
    const uint32_t keep = SRF_ACTIVE | SRF_LOADED;
    const struct {
        F op;
        uint32_t present, running;
        std::vector<uint32_t> calls; // after the hash and the running test
        // In every row the load bit is gone afterwards. The question bit is set by asking, cleared
        // by starting the install, and left as it was when the data is present and the operand is
        // 0: it stays set in the first row and clear in the next two.
        uint32_t flags_before, flags_after, state;
    } rows[] = {
        {{8, 1, imm(0)}, 1, 0, {files_manager::CHECK_DIRECTORY_PAIR}, keep | SRF_LOAD | SRF_QUESTION,
         keep | SRF_QUESTION, 0x15},
        {{8, 2, imm(0x100)}, 1, 1, {files_manager::CHECK_DIRECTORY_PAIR}, keep, keep, 0x15}, // the signed byte at +8 alone
        {{8, 1, glob(1)}, 1, 0, {files_manager::CHECK_DIRECTORY_PAIR}, keep, keep, 0x15},
        {{8, 1, imm(1)}, 1, 1, {files_manager::CHECK_DIRECTORY_PAIR, ui_dialogs::QUESTION_E5970}, keep | SRF_LOAD,
         keep | SRF_QUESTION, 0},
        {{8, 1, glob(2)}, 1, 0, {files_manager::CHECK_DIRECTORY_PAIR, ui_dialogs::QUESTION_E5970}, keep,
         keep | SRF_QUESTION, 0},
        {{8, 1, glob(3)}, 1, 0, {files_manager::CHECK_DIRECTORY_PAIR, ui_dialogs::QUESTION_E5970}, keep,
         keep | SRF_QUESTION, 0},
        {{8, 1, imm(0)}, 0, 0,
         {files_manager::CHECK_DIRECTORY_PAIR, files_manager::CHECK_DIRECTORY_PAIR, data_savedata::START_INSTALL},
         keep | SRF_QUESTION, keep, 0},
        {{8, 1, imm(0xFF)}, 0, 1, {files_manager::CHECK_DIRECTORY_PAIR, data_savedata::START_INSTALL},
         keep | SRF_QUESTION | SRF_LOAD, keep, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "operand " << r.op.o.value << " present " << r.present);
        // A fixed answer, so both checks in the row that makes two of them report the directories
        // as absent.
        recorder(files_manager::CHECK_DIRECTORY_PAIR, r.present);
        recorder(SC_SCRIPT_RUNNING, r.running);
        set_flags(r.flags_before);
        psp_write32(data_progress::globals::SCRIPT_VAR_188, 0);
        // 7 is neither of the two possible answers, so a byte that was not written would be
        // noticed.
        psp_write8(kRunner + SR_STORAGE_RAN, 7);
        psp_write32(data_savedata::globals::INSTALL_JOB_STATE, 0);
        EXPECT_EQ(run_op(233, 10, {r.op}), 0u);
        std::vector<uint32_t> want = {sys::NAME_HASH, SC_SCRIPT_RUNNING};
        want.insert(want.end(), r.calls.begin(), r.calls.end());
        // Compares the full order of calls, so an extra dialog or a second start would fail too.
        EXPECT_EQ(callees(), want);
        EXPECT_EQ(g_log[0].args[0], SC_STORAGE_SCRIPT);
        EXPECT_EQ(g_log[1].args[0], SH_ADDR);
        for (const Call& c : calls_to(files_manager::CHECK_DIRECTORY_PAIR)) {
            EXPECT_EQ(c.args[1], SC_DATA_DIR_A);
            EXPECT_EQ(c.args[2], SC_DATA_DIR_B);
        }
        // Just the rows that ask have this call, so its argument is checked only where it was
        // made.
        if (!calls_to(ui_dialogs::QUESTION_E5970).empty()) {
            EXPECT_EQ(calls_to(ui_dialogs::QUESTION_E5970)[0].args[0], ui_dialogs::globals::MESSAGE_DIALOG);
        }
        if (!calls_to(data_savedata::START_INSTALL).empty()) {
            EXPECT_EQ(calls_to(data_savedata::START_INSTALL)[0].args[0], shell::globals::GAME_APP);
        }
        EXPECT_EQ(flags(), r.flags_after);
        EXPECT_EQ(rd(data_savedata::globals::INSTALL_JOB_STATE), r.state);
        EXPECT_EQ(rd(data_progress::globals::SCRIPT_VAR_188), 1u);
        // The byte keeps what the running test answered at the start. Opcode 236 reads it at the
        // end to decide whether to start the topic script.
        EXPECT_EQ(psp_read8(kRunner + SR_STORAGE_RAN), r.running);
    }
}

// Opcodes 234 and 235 turn their operand into 0 or 1 before passing it on: 0x80 becomes 1. The
// operand is cut to one byte first, so 0x100 from variable 1 becomes 0, unlike in opcode 233,
// where it counts as non-zero.
TEST_F(CommandsStorage, SaveAndLoadStartTheirFlowsWithTheFlag) {
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 1, 0x100);
    const uint32_t keep = SRF_ACTIVE | SRF_LOADED;
    const struct {
        uint32_t opcode;
        Opnd op;
        uint32_t flow, flag, flags_after;
    } rows[] = {
        {235, imm(1), data_savedata::START_LOAD, 1,
         keep | SRF_LOAD}, {234, glob(1), data_savedata::START_SAVE, 0, keep},
        {235, glob(1), data_savedata::START_LOAD, 0,
         keep | SRF_LOAD}, {234, imm(0x80), data_savedata::START_SAVE, 1, keep},
    };
    // Set once and not again for each row, so the rows work on each other's flags: a save that
    // follows a load must clear the load bit that the load has set.
    set_flags(keep | SRF_QUESTION);
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "opcode " << r.opcode);
        psp_write32(data_progress::globals::SCRIPT_VAR_188, 0);
        // The running test answers with the row's flag, so the stored byte is checked with both 0
        // and 1.
        recorder(SC_SCRIPT_RUNNING, r.flag);
        EXPECT_EQ(run_op(r.opcode, 10, {{8, 1, r.op}}), 0u);
        expect_calls({{sys::NAME_HASH, {SC_STORAGE_SCRIPT, 0xFFFFFFFF}},
                      {SC_SCRIPT_RUNNING, {SH_ADDR}},
                      {r.flow, {shell::globals::GAME_APP, r.flag}}});
        EXPECT_EQ(flags(), r.flags_after | 8u);
        EXPECT_EQ(rd(data_progress::globals::SCRIPT_VAR_188), 1u);
        EXPECT_EQ(psp_read8(kRunner + SR_STORAGE_RAN), r.flag);
    }
}

// The wait's states: each row gives the answers of the holder, the dialog,
// the power event, the button, the flow step and the result, the marks, and
// what the frame does.
TEST_F(CommandsStorage, WaitForTheEndThroughItsStates) {
    const uint32_t keep = SRF_ACTIVE | SRF_LOADED;
    struct Row {
        const char* state;
        // `ran` is the byte left by the starting opcode: when it is 1, the end of the wait also
        // starts the topic script. `count` is handed to run_op as its last argument and is 0 in
        // the row without an operand.
        uint32_t running, dialog, power, button, step, result, flags, ran, count;
        uint32_t status;
        // A successful load with an operand asks for the job result twice, once for the value to
        // store and once to decide on the progress flag. Without an operand the first of these is
        // left out, and so is the store.
        std::vector<uint32_t> calls; // after the hash and the running test
        uint32_t stored, flags_after;
    };
    // `none` fills the destination before each run and is the expected value where nothing may be
    // stored. The two negative numbers stand for failed jobs, and both must be reported as 1.
    const uint32_t none = 0xD0D0D0D0, minus1 = 0xFFFFFFFF, minus2 = 0xFFFFFFFE;
    const Row rows[] = {
        {"script running", 1, 0, 0, 1, 1, 0, keep | SRF_QUESTION, 0, 1, kWait, {}, none, keep | SRF_QUESTION},
        {"question up", 0, 3, 0, 0, 1, 0, keep | SRF_QUESTION, 0, 1, kWait, {ui_dialogs::MSG_DIALOG_STATUS}, none,
         keep | SRF_QUESTION},
        {"suspended", 0, 0, 1, 0, 1, 0, keep | SRF_QUESTION, 0, 1, kWait,
         {ui_dialogs::MSG_DIALOG_STATUS, shell::POWER_EVENT, ui_dialogs::QUESTION_E5970}, none, keep | SRF_QUESTION},
        {"yes", 0, 0, 2, 1, 1, 0, keep | SRF_QUESTION, 1, 1, kWait,
         {ui_dialogs::MSG_DIALOG_STATUS, shell::POWER_EVENT, ui_dialogs::MSG_DIALOG_BUTTON,
          data_savedata::START_INSTALL}, none, keep},
        {"declined", 0, 0, 0, 0, 1, 0, keep | SRF_QUESTION | SRF_LOAD, 1, 0, kNext,
         {ui_dialogs::MSG_DIALOG_STATUS, shell::POWER_EVENT, ui_dialogs::MSG_DIALOG_BUTTON,
          flow::START_TOPIC_SCRIPT}, 2, keep | SRF_LOAD},
        {"declined, no next", 0, 0, 0, 2, 1, 0, keep | SRF_QUESTION, 0, 1, kNext,
         {ui_dialogs::MSG_DIALOG_STATUS, shell::POWER_EVENT, ui_dialogs::MSG_DIALOG_BUTTON}, 2, keep},
        {"flow running", 0, 0, 0, 0, 0, 0, keep | SRF_LOAD, 1, 1, kWait, {data_savedata::DRIVE_REQUEST}, none,
         keep | SRF_LOAD},
        {"saved", 0, 0, 0, 0, 1, 1, keep, 0, 1, kNext, {data_savedata::DRIVE_REQUEST, data_savedata::JOB_RESULT}, 0,
         keep},
        {"failed save", 0, 0, 0, 0, 1, minus2, keep, 1, 1, kNext,
         {data_savedata::DRIVE_REQUEST, data_savedata::JOB_RESULT, flow::START_TOPIC_SCRIPT}, 1, keep},
        {"loaded", 0, 0, 0, 0, 1, 0, keep | SRF_LOAD, 0, 1, kNext,
         {data_savedata::DRIVE_REQUEST, data_savedata::JOB_RESULT, data_savedata::JOB_RESULT,
          data_progress::SET_FLAG}, 0, keep | SRF_LOAD},
        {"failed load", 0, 0, 0, 0, 1, minus1, keep | SRF_LOAD, 0, 1, kNext,
         {data_savedata::DRIVE_REQUEST, data_savedata::JOB_RESULT, data_savedata::JOB_RESULT}, 1, keep | SRF_LOAD},
        {"loaded, no operand", 0, 0, 0, 0, 1, 1, keep | SRF_LOAD, 1, 0, kNext,
         {data_savedata::DRIVE_REQUEST, data_savedata::JOB_RESULT, data_progress::SET_FLAG,
          flow::START_TOPIC_SCRIPT}, none, keep | SRF_LOAD},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.state);
        recorder(SC_SCRIPT_RUNNING, r.running);
        recorder(ui_dialogs::MSG_DIALOG_STATUS, r.dialog);
        recorder(shell::POWER_EVENT, r.power);
        recorder(ui_dialogs::MSG_DIALOG_BUTTON, r.button);
        recorder(data_savedata::DRIVE_REQUEST, r.step);
        recorder(data_savedata::JOB_RESULT, r.result);
        set_flags(r.flags);
        psp_write8(kRunner + SR_STORAGE_RAN, r.ran);
        // Cleared so the check below shows the rule for this variable: it becomes 1 while the
        // script is running and stays 0 in the other states.
        psp_write32(data_progress::globals::SCRIPT_VAR_188, 0);
        psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 20, none);
        // The row's status tells whether the script stays on this command for another frame or
        // goes on to the next.
        EXPECT_EQ(run_op(236, 10, {{8, 1, glob(20)}}, r.count), r.status);
        std::vector<uint32_t> want = {sys::NAME_HASH, SC_SCRIPT_RUNNING};
        want.insert(want.end(), r.calls.begin(), r.calls.end());
        EXPECT_EQ(callees(), want);
        EXPECT_EQ(global(20), r.stored);
        EXPECT_EQ(flags(), r.flags_after);
        EXPECT_EQ(rd(data_progress::globals::SCRIPT_VAR_188), r.running);
        for (const Call& c : g_log) {
            // Each callee expects its own object as first argument. Calls without a rule here fall
            // through to their own argument and so pass the comparison unchecked.
            const uint32_t a0 = c.addr == data_savedata::DRIVE_REQUEST || c.addr == data_savedata::START_INSTALL
                ? shell::globals::GAME_APP
                : c.addr == data_savedata::JOB_RESULT ? data_savedata::globals::INSTALL_MANAGER
                : c.addr == data_progress::SET_FLAG   ? data_progress::globals::PROGRESS_MODEL
                : c.addr == flow::START_TOPIC_SCRIPT  ? flow::globals::FLOW_CONTROLLER
                : c.addr == ui_dialogs::MSG_DIALOG_STATUS || c.addr == ui_dialogs::QUESTION_E5970 ||
                    c.addr == ui_dialogs::MSG_DIALOG_BUTTON
                ? ui_dialogs::globals::MESSAGE_DIALOG
                : c.args[0];
            EXPECT_EQ(c.args[0], a0) << std::hex << c.addr;
            if (c.addr == data_progress::SET_FLAG) {
                // The flag number is fixed in the handler and does not come from the script's
                // operand.
                EXPECT_EQ(c.args[1], 0x88Eu);
            }
            if (c.addr == data_savedata::DRIVE_REQUEST) {
                EXPECT_EQ(c.args[1], 1u);
            }
        }
    }
}

// A declined question stores its 2 first and then lets the flow controller
// start the next script, which sets global 185 to 50 on its way.
TEST_F(CommandsStorage, DeclinedStoresItsResultBeforeTheNextScriptStarts) {
    const uint32_t keep = SRF_ACTIVE | SRF_LOADED;
    recorder(SC_SCRIPT_RUNNING, 0);
    recorder(ui_dialogs::MSG_DIALOG_STATUS, 0);
    recorder(shell::POWER_EVENT, 0);
    recorder(ui_dialogs::MSG_DIALOG_BUTTON, 0);
    // Takes the place of the next script's start by writing the very variable that the wait uses
    // as its destination.
    answer(flow::START_TOPIC_SCRIPT, [](const Call&) {
        psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 185, 50);
        return 1u;
    });
    set_flags(keep | SRF_QUESTION);
    psp_write8(kRunner + SR_STORAGE_RAN, 1);
    EXPECT_EQ(run_op(236, 10, {{8, 1, glob(185)}}, 1), kNext);
    // Both writes hit variable 185, so the last one wins: 50 means that the 2 was stored before
    // the start. In the opposite order the variable would read 2.
    EXPECT_EQ(global(185), 50u);
}

// The completion piece runs in the handler's 32-byte frame (s0-s5 from
// sp + 0, ra at +24) and leaves through the common exit, which pops it.
TEST_F(CommandsStorage, CompletionPiecesShareTheHandlersFrame) {
    recorder(data_savedata::JOB_RESULT, 0);
    const uint32_t sp = psp_cpu.gpr[PSP_SP], frame = sp - 32;
    // Six recognisable words in the slots for s0 to s5. The exit has to load them back into the
    // registers.
    for (uint32_t i = 0; i < 6; ++i) psp_write32(frame + 4 * i, 0x5E000000u + i);
    psp_write32(frame + 24, 0);
    psp_write32(frame + 28, 0xF0F0F0F0);
    // The stack pointer is lowered as the handler would have done it, so that the exit's release
    // of 32 bytes brings it back to `sp`.
    psp_cpu.gpr[PSP_SP] = frame;
    // The inputs the piece takes over from the handler: the runner in s1, the application in s2
    // and the flag word in a0, here with the load bit so that the load branch is taken.
    psp_cpu.gpr[PSP_S1] = kRunner;
    psp_cpu.gpr[PSP_S2] = shell::globals::GAME_APP;
    psp_cpu.gpr[PSP_A0] = SRF_LOAD;
    psp_cpu.gpr[PSP_RA] = 0;
    psp_write8(kRunner + SR_STORAGE_RAN, 1);
    psp_call_from_host(0x384E0);
    EXPECT_EQ(psp_cpu.gpr[PSP_V0], 0u);
    EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp);
    // s1 and s2 held other values at the call, so finding the pattern in them shows that they were
    // restored from the frame and not merely left alone.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(psp_cpu.gpr[PSP_S0 + i], 0x5E000000u + (uint32_t)i);
    // The job result is asked for once here. Its 0 counts as success, so the progress flag is set,
    // and the byte planted as 1 makes the topic script start last.
    EXPECT_EQ(callees(),
              (std::vector<uint32_t>{data_savedata::JOB_RESULT, data_progress::SET_FLAG, flow::START_TOPIC_SCRIPT}));
}

} // namespace
