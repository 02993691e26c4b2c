// Opcodes 23, 26, 27 and 31-56: pacing, jumps on
// the scene and the flow state, scripts started and waited for by name,
// flow dispatches and hand-overs with their notes, scene 6, the named
// command and the saved-record reset; the name and record guards.
#include "commands_kit.h"
#include "guest/data/commands/exports.h"
#include "guest/flow/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

namespace {

using namespace ck;

using CommandsFlow = Commands;

// Each of the three opcodes is the bare 8-byte command. Only the returned status differs: no call
// is made and the position moves on to the next command.
TEST_F(CommandsFlow, PacingCommandsReturnTheirStatusAndTouchNothing) {
    const std::pair<uint32_t, uint32_t> rows[] = {{23, kYield}, {26, kNext}, {27, kNext}};
    for (auto [opcode, status] : rows) {
        EXPECT_EQ(run_op(opcode, 8, {}), status) << opcode;
        EXPECT_TRUE(g_log.empty());
        EXPECT_EQ(pc(), next_pc(8));
    }
}

// Scenes 19 and 22 are tried beside 20 and 21 to pin both ends of the skipped range. The target
// 0xFFFF must arrive as 0xFFFF, so it is not sign-extended.
TEST_F(CommandsFlow, SceneJumpSkipsScenes20And21) {
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 3, 0x2222);
    const struct {
        uint32_t scene;
        Opnd target;
        uint32_t pc;
    } rows[] = {
        {0x14, imm(0x40), next_pc(12)}, {0x15, glob(3), next_pc(12)},
        {0x13, imm(0xFFFF), 0xFFFF},    {0x16, glob(3), 0x2222}, {0, imm(0x40), 0x40},
    };
    for (const auto& r : rows) {
        psp_write32(shell::globals::CURRENT_SCENE_ID, r.scene);
        EXPECT_EQ(run_op(31, 12, {{8, 2, r.target}}), 0u) << r.scene;
        EXPECT_EQ(pc(), r.pc) << r.scene;
        EXPECT_TRUE(g_log.empty());
    }
}

// The jump is taken on an answer of 0, the reverse of a branch that jumps when its test says yes.
TEST_F(CommandsFlow, FlowStateJumpOnlyWithoutAState) {
    for (uint32_t state : {1u, 0u}) {
        recorder(data_commands::HAS_PREVIOUS_STATE, state);
        EXPECT_EQ(run_op(37, 12, {{8, 2, imm(0x1234)}}), 0u);
        EXPECT_EQ(pc(), state ? next_pc(12) : 0x1234u) << state;
        expect_calls({{data_commands::HAS_PREVIOUS_STATE, {flow::globals::FLOW_CONTROLLER}}});
    }
}

// Opcodes 32 and 33 start the named script (32 then ends this one); the
// name goes through a cleared heap block that is freed after the start.
TEST_F(CommandsFlow, StartNamedScript) {
    for (auto [opcode, status] : {std::pair{32u, kEnd}, std::pair{33u, kNext}}) {
        SCOPED_TRACE(opcode);
        g_names.clear();
        // The variable holds where the text was placed, so the same opcode is tried with a literal
        // name position and with one read from a global.
        psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 5, text("EVENT_02.SCR", 0x300));
        text("TITLE.SCR");
        text("junk", kStrings + 10); // after the name's NUL
        for (Opnd name : {imm(kStrings), glob(5)}) {
            // Read before the run, since this is the address the fake heap hands out next and the
            // expected calls must name it.
            const uint32_t block = g_heap_next;
            EXPECT_EQ(run_op(opcode, 12, {{8, 2, name}}), status);
            // The order matters: the block is cleared before the name is copied in, and it is
            // freed only after the start routine has read the name from it.
            expect_calls({{shell::OPERATOR_NEW, {0x400}},
                          {kMemsetNid, {block, 0, 0x400}},
                          {SC_SCRIPT_START, {SH_ADDR, block}},
                          {sys::HEAP_DELETE, {sys::globals::HEAP, block}}});
            EXPECT_EQ(pc(), next_pc(12));
        }
        // The names are recorded inside the start call, so they show what the block held at that
        // moment, with nothing after the NUL.
        EXPECT_EQ(g_names, (std::vector<std::string>{"TITLE.SCR", "EVENT_02.SCR"}));
    }
}

TEST_F(CommandsFlow, WaitForNamedScriptWhileItRuns) {
    text("MAP.SCR");
    const uint32_t hash = kit::name_hash("MAP.SCR");
    for (uint32_t running : {1u, 2u, 0u}) { // any answer but 0 waits
        recorder(SC_SCRIPT_RUNNING, running);
        const uint32_t block = g_heap_next;
        // Status 2 keeps the script on this command, so it is run again until the answer is 0.
        EXPECT_EQ(run_op(34, 12, {{8, 2, imm(kStrings)}}), running ? 2u : 0u);
        // The block is freed whether or not the wait is over. Each retry therefore allocates and
        // hashes the name afresh and leaves no block behind.
        expect_calls({{shell::OPERATOR_NEW, {0x400}},
                      {kMemsetNid, {block, 0, 0x400}},
                      {sys::NAME_HASH, {block, 0xFFFFFFFF}},
                      {SC_SCRIPT_RUNNING, {SH_ADDR, hash}},
                      {sys::HEAP_DELETE, {sys::globals::HEAP, block}}});
    }
    // An empty name: the hash of the empty name is asked for.
    psp_write8(code() + 0x200, 0);
    run_op(34, 12, {{8, 2, imm(0x200)}});
    // An empty name is not treated as a missing one, since the running test is still called; at()
    // throws if it was not.
    EXPECT_EQ(calls_to(SC_SCRIPT_RUNNING).at(0).args[1], 0u);
}

// Opcode 55 waits for the module's own script name.
TEST_F(CommandsFlow, WaitForTheModulesScript) {
    // This name is hashed where it stands, so unlike opcode 34 the command needs no heap block and
    // frees none.
    kit::plant_str(SC_WAIT_NAME, "PARTY.SCR");
    for (uint32_t running : {1u, 0u}) {
        recorder(SC_SCRIPT_RUNNING, running);
        EXPECT_EQ(run_op(55, 8, {}), running ? 2u : 0u);
        expect_calls({{sys::NAME_HASH, {SC_WAIT_NAME, 0xFFFFFFFF}},
                      {SC_SCRIPT_RUNNING, {SH_ADDR, kit::name_hash("PARTY.SCR")}}});
    }
}

// A failed name-buffer allocation skips the call that needs the name and
// frees nothing; the status stays the command's.
TEST_F(CommandsFlow, NoRoomForTheNameSkipsItsUse) {
    text("TITLE.SCR");
    g_alloc_ok = [](uint32_t) { return false; };
    // Were the question asked, opcode 34 would get 1 and return 2. Its expected kNext therefore
    // shows that the wait is dropped when the name cannot be built.
    recorder(SC_SCRIPT_RUNNING, 1);
    const std::pair<uint32_t, uint32_t> rows[] = {{32, kEnd}, {33, kNext}, {34, kNext}};
    for (auto [opcode, status] : rows) {
        EXPECT_EQ(run_op(opcode, 12, {{8, 2, imm(kStrings)}}), status) << opcode;
        // The failed allocation is the only call: no clear, no start or query, and no free of a
        // null block.
        expect_calls({{shell::OPERATOR_NEW, {0x400}}});
    }
    EXPECT_EQ(sc_refusals(SC_REFUSE_NAME_ALLOC), 3u);
}

// A name of 1024 bytes or more is cut to 1023; one of 1023 is whole.
TEST_F(CommandsFlow, LongNamesAreCutToTheBuffer) {
    // The block has 1024 bytes including the NUL, so 1023 characters are the most that fit. 1024
    // is the first length to be cut, and 1500 is well past it.
    for (uint32_t n : {1023u, 1024u, 1500u}) {
        g_names.clear();
        const std::string name(n, 'A' + (char)(n % 7));
        text(name);
        const uint32_t block = g_heap_next;
        // Filled before the run so that a copy running past the block would overwrite some of
        // these 16 bytes.
        kit::fill(block + 0x400, 16, 0x5E); // the gap behind the block
        EXPECT_EQ(run_op(33, 12, {{8, 2, imm(kStrings)}}), 0u);
        ASSERT_EQ(g_names.size(), 1u);
        EXPECT_EQ(g_names[0], name.substr(0, 1023)) << n;
        // 0x3FF is the last byte of the block, where the NUL must stand for all three lengths.
        EXPECT_EQ(psp_read8(block + 0x3FF), 0u);
        EXPECT_EQ(kit::bytes(block + 0x400, 16), std::vector<uint8_t>(16, 0x5E)) << "nothing past the block";
    }
    // The 1024 and 1500 byte names are counted; the one of 1023 is not.
    EXPECT_EQ(sc_refusals(SC_REFUSE_LONG_STRING), 2u);
}

// Opcodes 35, 36, 51 and 52: the flow dispatch with exit codes 1 to 4.
TEST_F(CommandsFlow, FlowDispatchesEndTheScript) {
    // Opcode 35 takes a 16-bit signed operand: 0x12345 is cut to 0x2345, while a literal 0xFFFF
    // reaches the dispatcher as 0xFFFFFFFF. The other three opcodes pass 0.
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 8, 0x12345);
    const struct {
        uint32_t opcode, length;
        std::vector<F> fields;
        uint32_t code, a2;
    } rows[] = {
        {35, 12, {{8, 2, imm(0xFFFF)}}, 1, 0xFFFFFFFF}, {35, 12, {{8, 2, glob(8)}}, 1, 0x2345},
        {35, 12, {{8, 2, imm(7)}}, 1, 7},              {36, 8, {}, 2, 0},
        {51, 8, {}, 3, 0},                            {52, 8, {}, 4, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.opcode);
        EXPECT_EQ(run_op(r.opcode, r.length, r.fields), 4u);
        expect_calls({{flow::DISPATCH, {flow::globals::FLOW_CONTROLLER, r.code, r.a2}}});
    }
}

// Opcodes 41-50 and 53: the notes each writes before its flow routine, the
// registers it sets, status 4.
TEST_F(CommandsFlow, HandOversNoteTheStateThenCallTheirRoutine) {
    const uint32_t M = 0xFFFFFFFF;
    // In each row, restore means the last room script name is copied back over the pending one,
    // and note means the current scene id is stored as the hand-over id. The last three fields are
    // the values globals 51, 55 and 56 must hold afterwards.
    const struct {
        uint32_t opcode, routine;
        std::vector<uint32_t> args; // a1.. as the routine gets them, where the command sets them
        bool restore, note;
        uint32_t w51, w55, w56;
    } rows[] = {
        {41, 0x97098, {M}, false, true, 0, 0, 0},
        {42, 0x97150, {M, 0, 0, 0}, false, true, 0, 0, 0},
        {43, 0x9723C, {M, 0, 0, 0}, true, true, 2, 0, 0},
        {44, 0x97370, {}, true, true, 0, 0xFFFF, 1},
        {45, 0x9757C, {}, false, false, 0, 0, 0},
        {46, 0x97634, {}, true, false, 0, 0, 0},
        {47, 0x97684, {}, true, false, 0, 0, 0},
        {48, 0x9774C, {}, false, false, 0, 0, 0},
        {49, 0x977FC, {}, false, false, 0, 0, 0},
        {50, 0x97474, {}, false, false, 0, 0, 0},
        {53, 0x964C4, {}, false, false, 0, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.opcode);
        // Sixteen bytes of 0x33 hold no NUL, so a row that restores nothing reads back as a full
        // 16-character string.
        kit::fill(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT, 16, 0x33);
        kit::plant_str(data_progress::globals::SAVE_LAST_ROOM_SCRIPT, "TOWN");
        // 0x99 differs from the scene id 0x0B, so an unwritten hand-over id can be told from a
        // noted one.
        psp_write32(data_progress::globals::SAVE_HANDOVER_ID, 0x99);
        psp_write32(shell::globals::CURRENT_SCENE_ID, 0x0B);
        for (uint32_t w : {51u, 55u, 56u}) psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * w, 0);
        // What the routine finds when it runs.
        std::string name_seen;
        uint32_t id_seen = 0;
        // The notes are sampled inside the faked routine, not after the command, so a note written
        // too late would fail here.
        answer(r.routine, [&](const Call&) {
            name_seen = kit::str(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT, 16);
            id_seen = psp_read32(data_progress::globals::SAVE_HANDOVER_ID);
            return 0u;
        });
        // Opcode 44 is the one row with an operand. Its 0xFFFF must reach global 55 as 0xFFFF, not
        // sign-extended.
        const std::vector<F> f = r.opcode == 44 ? std::vector<F>{{8, 2, imm(0xFFFF)}} : std::vector<F>{};
        EXPECT_EQ(run_op(r.opcode, 12, f), 4u);
        ASSERT_EQ(g_log.size(), 1u);
        EXPECT_EQ(g_log[0].addr, r.routine);
        EXPECT_EQ(g_log[0].args[0], flow::globals::FLOW_CONTROLLER);
        // Compares just the registers listed in the row; an empty list leaves them unchecked.
        for (size_t k = 0; k < r.args.size(); ++k) EXPECT_EQ(g_log[0].args[1 + k], r.args[k]) << "a" << k + 1;
        EXPECT_EQ(name_seen, r.restore ? "TOWN" : std::string(16, '\x33'));
        EXPECT_EQ(id_seen, r.note ? 0x0Bu : 0x99u);
        EXPECT_EQ(global(51), r.w51);
        EXPECT_EQ(global(55), r.w55);
        EXPECT_EQ(global(56), r.w56);
    }
}

// The saved name copied back is cut to 15 characters; 15 are whole.
TEST_F(CommandsFlow, RestoredSceneNameStaysInsideItsBuffer) {
    const std::string longest(15, 'N');
    // The three lengths are 15, which just fits with its NUL, 16, which loses one character, and
    // 0, which must still overwrite the old pending name.
    for (const std::string& saved : {longest, std::string(16, 'M'), std::string()}) {
        kit::fill(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT, 16, 0x33);
        kit::plant(data_progress::globals::SAVE_LAST_ROOM_SCRIPT, saved.data(), saved.size());
        psp_write8(data_progress::globals::SAVE_LAST_ROOM_SCRIPT + saved.size(), 0);
        if (saved.size() == 16)
            psp_write32(data_progress::globals::SAVE_HANDOVER_ID, 0x41414141); // no NUL before the id either
        EXPECT_EQ(run_op(46, 8, {}), 4u);
        EXPECT_EQ(kit::str(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT, 16), saved.substr(0, 15));
        // The NUL belongs right after the copied text: at index 15 for the two long names and at
        // index 0 for the empty one.
        EXPECT_EQ(psp_read8(data_progress::globals::SAVE_PENDING_ROOM_SCRIPT + std::min<size_t>(saved.size(), 15)), 0u);
        EXPECT_EQ(kit::bytes(data_progress::globals::SAVE_LAST_ROOM_SCRIPT, 1)[0],
                  saved.empty() ? 0 : (uint8_t)saved[0])
            << "source untouched";
    }
    // Only the 16-character name is counted as refused; the empty one is a normal restore.
    EXPECT_EQ(sc_refusals(SC_REFUSE_SCENE_NAME), 1u);
}

TEST_F(CommandsFlow, PartyMapStoresTheStartBytesAndRequestsScene6) {
    // The operand is one byte wide, so 0x105 is stored as 0x05.
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 2, 0x105);
    // Covers one byte before and one after the three start bytes, to show that the command writes
    // nothing beside them.
    kit::fill(data_progress::globals::RESUME_MAP - 1, 5, 0x77);
    std::vector<uint8_t> at_request;
    // The bytes are copied during the scene request, which proves they are stored before the
    // request and not merely by the end of the command.
    answer(shell::REQUEST_SCENE, [&](const Call&) {
        at_request = kit::bytes(data_progress::globals::RESUME_MAP, 3);
        return 0u;
    });
    EXPECT_EQ(run_op(40, 12, {{8, 1, imm(0xFF)}, {9, 1, glob(2)}, {10, 1, imm(0)}}), 0u);
    // The fade-out must come before the scene request.
    expect_calls(
        {{sys::FADE_OUT, {sys::globals::FADER, 0, 0}}, {shell::REQUEST_SCENE, {shell::globals::SCENE_HOLDER, 6}}});
    EXPECT_EQ(at_request, (std::vector<uint8_t>{0xFF, 0x05, 0x00}));
    EXPECT_EQ(kit::bytes(data_progress::globals::RESUME_MAP - 1, 5),
              (std::vector<uint8_t>{0x77, 0xFF, 0x05, 0x00, 0x77}));
    EXPECT_EQ(pc(), next_pc(12));
}

TEST_F(CommandsFlow, NamedCommandGoesOn) {
    EXPECT_EQ(run_op(54, 8, {}), 0u);
    expect_calls({{flow::RUN_RECORDS_COMMAND, {flow::globals::FLOW_CONTROLLER}}});
}

// Opcode 56 clears bytes 0-71 of record (number - 1) and leaves its flag
// word with bit 1 set and bit 0 clear; other numbers reset nothing.
TEST_F(CommandsFlow, RecordResetAndItsNumberGuard) {
    // Records are 76 bytes: 72 that are cleared and a flag word at +72. Valid numbers run from 1
    // to 19.
    const uint32_t table_bytes = data_progress::progress_model::LINKED_PLAYER_SIZE *
        data_progress::progress_model::LINKED_PLAYERS_COUNT;
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 4, 0x113); // low byte 0x13 = 19
    const struct {
        Opnd number;
        int record; // -1: none
    } rows[] = {{imm(1), 0}, {imm(19), 18}, {glob(4), 18}, {imm(7), 6},
                {imm(0), -1}, {imm(20), -1}, {imm(0xFF), -1}, {imm(0x80), -1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.number.value);
        // Sixteen extra bytes on each side of the table catch a write through a bad number, such
        // as number 0 reaching below the first record.
        kit::fill(data_progress::globals::LINKED_PLAYERS - 16, table_bytes + 32, 0x5C);
        for (uint32_t k = 0; k < data_progress::progress_model::LINKED_PLAYERS_COUNT; ++k)
            psp_write32(data_progress::globals::LINKED_PLAYERS + 76 * k + 72, 0xFFFFFFFF);
        // The expected image starts as a copy of the table before the run and is then edited for
        // one record, so the comparison also covers every other record and the margins.
        std::vector<uint8_t> want = kit::bytes(data_progress::globals::LINKED_PLAYERS - 16, table_bytes + 32);
        if (r.record >= 0) {
            // The 16 skips the leading margin: record 18 starts at 16 + 76 * 18 = 1384 in the
            // image.
            const uint32_t at = 16 + 76 * (uint32_t)r.record;
            std::fill(want.begin() + at, want.begin() + at + 72, 0);
            // The flag word was all ones and the low byte is stored first, so clearing bit 0
            // changes 0xFF to 0xFE. Bit 1 was already set.
            want[at + 72] = 0xFE;
        }
        EXPECT_EQ(run_op(56, 12, {{8, 1, r.number}}), 0u);
        EXPECT_EQ(kit::bytes(data_progress::globals::LINKED_PLAYERS - 16, table_bytes + 32), want);
        if (r.record >= 0) {
            const uint32_t rec = data_progress::globals::LINKED_PLAYERS + 76 * (uint32_t)r.record;
            // The three clears cover bytes 0-13, 14-63 and 66-71. Bytes 64 and 65 are in none of
            // them, yet they must be zero too, which the image comparison checks.
            expect_calls({{kMemsetNid, {rec, 0, 14}}, {kMemsetNid, {rec + 14, 0, 50}}, {kMemsetNid, {rec + 66, 0, 6}}});
        } else {
            EXPECT_TRUE(g_log.empty());
        }
    }
    // The refused numbers are 0, 20, 0xFF and 0x80; the last two are out of range whether the byte
    // is taken as signed or unsigned.
    EXPECT_EQ(sc_refusals(SC_REFUSE_RECORD), 4u);
    // Flag bits past bit 1 are kept; bit 0 goes, bit 1 comes.
    psp_write32(data_progress::globals::LINKED_PLAYERS + 72, 0x80000001);
    run_op(56, 12, {{8, 1, imm(1)}});
    EXPECT_EQ(rd(data_progress::globals::LINKED_PLAYERS + 72), 0x80000002u);
}

// Through the run loop: start a script, wait for it frame by frame, then
// one frame's pause before the rest.
TEST_F(CommandsFlow, StartWaitAndPauseAcrossFrames) {
    Asm a;
    a.entry(a.here());
    // Opcodes 33, 34 and 23 are written as a sum with 5. The name operands are 0 for now, since
    // the name's position is known only once the commands before it are laid out.
    const uint32_t start = a.insn(28 + 5, 12, 1, 0, {{8, 2}}, {0});
    const uint32_t wait = a.insn(29 + 5, 12, 1, 0, {{8, 2}}, {0});
    a.expr(2, glob(7), {imm(1)});
    a.insn(18 + 5, 8, 0, 0);
    a.expr(2, glob(8), {imm(2)});
    a.cmd(4, {});
    // The name goes after the ending command, so the run loop never reaches it as code.
    const uint32_t name = a.here();
    for (char ch : std::string("CHILD.SCR")) a.b.push_back((uint8_t)ch);
    a.b.push_back(0);
    // Both commands keep their 16-bit name operand at +8, so each is patched with the same
    // position.
    a.patch16(start + 8, name);
    a.patch16(wait + 8, name);
    load_runner(a.b);
    // Two answers of 1 and then 0: the wait holds for two frames and passes in the third.
    uint32_t frames_running = 2;
    answer(SC_SCRIPT_RUNNING, [&](const Call&) -> uint32_t {
        if (frames_running == 0) return 0;
        --frames_running;
        return 1;
    });
    answer(SC_SCRIPT_START, [](const Call& c) {
        g_names.push_back(kit::str(c.args[1]));
        return 0u;
    });
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 7, 0);
    psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 8, 0);
    // The first frame starts the child and stops at the wait. The position stays on the wait
    // command itself, so the next frame asks again without starting the child twice.
    EXPECT_EQ(run(), 2u);
    EXPECT_EQ(pc(), wait);
    EXPECT_EQ(run(), 2u);
    // The third frame gets past the wait, sets global 7 and stops at the pause with status 1,
    // before global 8 is written.
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(global(7), 1u);
    EXPECT_EQ(global(8), 0u);
    // The frame after the pause goes on from the next command, sets global 8 and ends the script
    // with status 4.
    EXPECT_EQ(run(), 4u);
    EXPECT_EQ(global(8), 2u);
    EXPECT_EQ(g_names, std::vector<std::string>{"CHILD.SCR"});
    // One query for each frame that reached the wait: two that held and one that passed.
    EXPECT_EQ(calls_to(SC_SCRIPT_RUNNING).size(), 3u);
}

} // namespace
