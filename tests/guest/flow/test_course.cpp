// The course step and its back-ends, the run set-up back-ends of opcodes 41
// to 44 and the section entries, each against the stack it leaves for the
// named-command dispatcher (run for real, its call recorded with the stack).
#include "flow_kit.h"
#include "guest/fake_calls.h"
#include "guest/data/commands/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/script/exports.h"

namespace {

using fk::fw;
using fk::gl;
using fk::kFc;
using fk::set_fw;
using fk::set_gl;

// Four times the byte 0xCC that start_state fills the controller with, so an untouched controller
// word and an untouched marked global both compare equal to it.
constexpr uint32_t kKeep = 0xCCCCCCCC; // marker of a word nobody wrote
constexpr uint32_t kX = 0x1111, kY = 0x2222;

// A stack of count 1 (entries X, Y), the rest marked; counters at 10 and 20.
void start_state() {
    // The fill has to come first: it covers the whole controller, and the fields set below would
    // be lost under it.
    kit::fill(kFc, 360, 0xCC);
    set_fw(FL_FLAGS, 0);
    set_fw(FL_STACK, kX);
    set_fw(FL_STACK + 4, kY);
    // The count is the index of the top entry, not the number of entries: 1 here means that
    // entries 0 and 1 are in use.
    set_fw(FL_COUNT, 1);
    set_fw(FL_FOLLOW, 0x666DAAE8);
    // Two different non-zero starts, so that a step that counts shows as 11 or 21 and a mixed-up
    // or cleared counter cannot pass.
    psp_write32(data_progress::globals::STAGE_RUNS, 10);
    psp_write32(data_progress::globals::PLAY_RECORD, 20);
    psp_write32(data_progress::globals::ONE_STAGE, 0);
    // Global 53 is not marked here; the section test that looks at it marks it itself.
    for (uint32_t k : {49u, 50u, 51u, 52u, 55u, 57u, 88u}) set_gl(k, kKeep);
}

// What a back-end leaves behind. The entries run from the bottom to the top and must not be empty,
// since the expected count is their number less one.
struct Expect {
    std::vector<uint32_t> entries; // 0..count
    uint32_t follow;
    bool dispatched;
};

// Compares the stack, the follow word and the dispatch in one go. Entries {X, Y, Z}, for example,
// need a count of 2. It looks through the whole log, so a test that makes several calls has to
// clear the log between them, or older dispatches are counted too.
void expect_stack(const Expect& e, const char* what) {
    const uint32_t n = (uint32_t)e.entries.size();
    EXPECT_EQ(fw(FL_COUNT), n - 1) << what;
    EXPECT_EQ(fk::stack_entries(n), e.entries) << what;
    EXPECT_EQ(fw(FL_FOLLOW), e.follow) << what;
    const auto d = fk::calls_to(data_commands::DISPATCH_COMMAND);
    EXPECT_EQ(d.size(), e.dispatched ? 1u : 0u) << what;
    // The size check above does not stop the test, so this guard keeps d[0] from being read when
    // no dispatch was logged.
    if (d.size() == 1) {
        EXPECT_EQ(d[0].args[0], kFc) << what;
        // Name 0 asks for the command on top of the stack; a back-end that names its command
        // directly passes the hash here instead, as the map command does.
        EXPECT_EQ(d[0].args[1], 0u) << what;
        // The count as recorded at the moment of the call. Comparing the final count alone would
        // also accept a push made after the dispatch.
        EXPECT_EQ(d[0].count, n - 1) << what; // the stack is complete when it runs
    }
}

class FlowCourse : public ::testing::Test {
protected:
    // Covers the tests with a single case. Those that loop over rows call fk::setup again for each
    // row, because the log and the planted answers would otherwise carry over.
    void SetUp() override { fk::setup(); }
};

// Walks the course step through its branches: global 49 first, then 50, and below that 51 or 52
// with the stage count. Rows whose entries begin with X, Y expect a push on the old stack; the
// others expect the old stack to be replaced. The list of queried callees also pins down which
// conditions a branch may not ask about.
TEST_F(FlowCourse, CourseStepDecisionTable) {
    struct Row {
        const char* what;
        uint32_t g49, g50, g51, g52, g55, g88, stages, one_stage, flag, picks;
        Expect e;
        uint32_t runs, record, g88_after;
        std::vector<uint32_t> queried; // callees before the dispatch, in order
    };
    // K as an input stands for a global the branch should not depend on; F is the follow word from
    // start_state, expected where the branch leaves it alone.
    const uint32_t K = kKeep, F = 0x666DAAE8;
    // Two pairs show the stage limit. With 50 = 1, 52 = 1 and three stages, 88 = 3 pushes
    // FS_SCENE5 and counts nothing, while 88 = 2 becomes 3, leaves FS_STAGE alone on the stack and
    // raises both counters. With 50 = 2 the step from 2 to 3 raises only the play record, to 21,
    // and the run counter stays at 10.
    const Row rows[] = {
        {"49 wins over 50 = 1", 1, 1, 0, 1, 0, 0, 3, 0, 0, 0,
         {{FS_COURSE_A, FS_COURSE_B, FS_COURSE_C, FS_COURSE_D, FS_INTERLUDE}, FS_COURSE_END, true}, 10, 20, 0, {}},
        {"50 = 0, 51 = 3, 55 = 0x55", 0, 0, 3, K, 0x55, K, 0, 0, 0, 0, {{kX, kY, FS_SPECIAL}, F, true}, 10, 20, K, {}},
        {"50 = 0, 51 = 3", 0, 0, 3, K, 0x54, K, 0, 0, 0, 0, {{kX, kY, FS_SCENE3}, F, true}, 10, 20, K, {}},
        {"50 = 0, 51 = 2, flag set", 0, 0, 2, K, 0, K, 0, 0, 1, 0, {{0, FS_SCENE3}, F, true}, 10, 20, K,
         {data_progress::TEST_FLAG, data_commands::RESET_RUN_STATE}},
        {"50 = 0, 51 = 2, flag clear", 0, 0, 2, K, 0, K, 0, 0, 0, 0, {{kX, kY, FS_MENU}, F, true}, 10, 20, K,
         {data_progress::TEST_FLAG}},
        {"50 = 0, 51 = 1", 0, 0, 1, K, 0, K, 0, 0, 0, 0, {{kX, kY, FS_MENU}, F, true}, 10, 20, K, {}},
        {"50 = 1, 52 = 1, reached", 0, 1, K, 1, 0, 3, 3, 0, 0, 0, {{kX, kY, FS_SCENE5}, F, true}, 10, 20, 3,
         {data_commands::LAST_STAGE_REACHED}},
        {"50 = 1, 52 = 1, one below", 0, 1, K, 1, 0, 2, 3, 0, 0, 0, {{FS_STAGE}, F, true}, 11, 21, 3,
         {data_commands::LAST_STAGE_REACHED}},
        {"50 = 2, one stage", 2, 2, K, K, 0, 1, 3, 1, 0, 1, {{0, FS_INTERLUDE}, FS_SCENE3, true}, 10, 20, 1, {}},
        {"50 = 2, picks not done", 0, 2, K, K, 0, 1, 3, 0, 0, 0, {{0, FS_INTERLUDE}, FS_SCENE3, true}, 10, 20, 1,
         {data_commands::STEP_CLEARED}},
        {"50 = 2, reached", 0, 2, K, K, 0, 3, 3, 0, 0, 1, {{kX, kY, FS_INTERLUDE}, FS_RESULTS, true}, 10, 20, 3,
         {data_commands::STEP_CLEARED, data_commands::LAST_STAGE_REACHED}},
        {"50 = 2, one below", 0, 2, K, K, 0, 2, 3, 0, 0, 1, {{0, FS_INTERLUDE}, FS_COURSE_END, true}, 10, 21, 3,
         {data_commands::STEP_CLEARED, data_commands::LAST_STAGE_REACHED}},
    };
    for (const Row& row : rows) {
        fk::setup();
        start_state();
        set_gl(49, row.g49);
        set_gl(50, row.g50);
        set_gl(51, row.g51);
        set_gl(52, row.g52);
        set_gl(55, row.g55);
        set_gl(88, row.g88);
        set_fw(FL_STAGE_COUNT, row.stages);
        psp_write32(data_progress::globals::ONE_STAGE, row.one_stage);
        // Both answers are planted in every row, even where the branch should not ask; an unwanted
        // question then shows up in the queried list. Whether the last stage is reached gets no
        // planted answer: it follows from global 88 and the stage count.
        fk::plant_flag(0x890, row.flag != 0);
        fk::plant_step_cleared(row.picks != 0);
        fk::call(0x964C4, {kFc});
        expect_stack(row.e, row.what);
        EXPECT_EQ(psp_read32(data_progress::globals::STAGE_RUNS), row.runs) << row.what;
        EXPECT_EQ(psp_read32(data_progress::globals::PLAY_RECORD), row.record) << row.what;
        EXPECT_EQ(gl(88), row.g88_after) << row.what;
        std::vector<uint32_t> seen;
        // The dispatch is left out because expect_stack has already checked it; what remains are
        // the questions and the reset, in order.
        for (uint32_t a : fk::order())
            if (a != data_commands::DISPATCH_COMMAND) seen.push_back(a);
        EXPECT_EQ(seen, row.queried) << row.what;
        // Only the row with 51 = 2 and the flag set takes this path: the run state is reset and
        // global 57 goes to 0. In every other row 57 must still hold the marker.
        if (row.flag) {
            EXPECT_EQ(gl(57), 0u);
            ASSERT_EQ(fk::calls_to(data_progress::TEST_FLAG).size(), 1u) << row.what;
            EXPECT_EQ(fk::calls_to(data_progress::TEST_FLAG)[0].args[1], 0x890u);
            ASSERT_EQ(fk::calls_to(data_commands::RESET_RUN_STATE).size(), 1u) << row.what;
            EXPECT_EQ(fk::calls_to(data_commands::RESET_RUN_STATE)[0].args[0], kFc);
        } else {
            EXPECT_EQ(gl(57), kKeep) << row.what;
        }
    }
}

// Follows bit 0 of the flags word through a round trip: set when the entry is called outside scene
// 5, and cleared again when it is called in scene 5. The steps share one controller, so their
// order matters.
TEST_F(FlowCourse, SceneFiveEntryMarksLeavesAndReturns) {
    start_state();
    set_gl(50, 1);
    set_gl(52, 0);
    psp_write32(shell::globals::CURRENT_SCENE_ID, 5);
    fk::call(0x964C4, {kFc}); // 50 = 1, 52 = 0 in scene 5, bit clear: nothing
    expect_stack({{kX, kY}, 0x666DAAE8, false}, "scene 5, clear");
    EXPECT_TRUE(fk::g_log.empty());

    psp_write32(shell::globals::CURRENT_SCENE_ID, 3);
    fk::call(0x962C4, {kFc});
    // The mark is bit 0, and it outlives the dispatch, which clears only bit 1.
    EXPECT_EQ(fw(FL_FLAGS), 1u);
    expect_stack({{kX, kY, FS_SCENE5}, 0x666DAAE8, true}, "outside scene 5");

    // Without this the dispatch of the first call would be counted again and the check for exactly
    // one would fail.
    fk::g_log.clear();
    psp_write32(shell::globals::CURRENT_SCENE_ID, 5);
    // Any value but 1 would do: it makes the write of 1 to global 50 visible.
    set_gl(50, 7);
    fk::call(0x962C4, {kFc});
    EXPECT_EQ(fw(FL_FLAGS), 0u);
    EXPECT_EQ(gl(50), 1u);
    expect_stack({{FS_MAP}, 0x666DAAE8, true}, "back in scene 5");
}

// The command travels as the dispatcher's name argument and not as a stack entry, which is why
// expect_stack, with its name of 0, does not fit here. An empty stack is count 0 with a zero in
// entry 0.
TEST_F(FlowCourse, MapCommandIsNamedOnAnEmptyStack) {
    start_state();
    fk::call(0x96AA4, {kFc});
    EXPECT_EQ(fw(FL_COUNT), 0u);
    EXPECT_EQ(fw(FL_STACK), 0u);
    const auto d = fk::calls_to(data_commands::DISPATCH_COMMAND);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].args[1], 0x319C4155u);
}

// ---- run set-up -------------------------------------------------------------------

TEST_F(FlowCourse, RunSetUpBackEndsAsATable) {
    // Expected values after each back-end; the marker in a column means that the back-end must
    // leave that word alone. The args are those after the controller, which goes in a0.
    struct Row {
        const char* what;
        uint32_t fn;
        bool linked;
        std::vector<uint32_t> args; // a1..t0
        uint32_t g50, g51, g52, g88, stages, play_mode, return_kind, entry_kind;
        std::vector<uint32_t> entries;
        uint32_t setup_marker; // the callee that shows the set-up's mode
    };
    const uint32_t K = kKeep;
    const Row rows[] = {
        {"41", 0x97098, false, {0xFFFF}, 1, K, 0, 0, 0, 2, K, 0, {FS_RUN_ONE}, data_tables::QUERY_RECORD},
        {"42", 0x97150, false, {0xFFFFFFFF, 0, 0, 0}, 1, K, 1, 1, 4, 3, K, 0, {FS_RUN_FOUR}, data_tables::QUERY_RECORD},
        {"43", 0x9723C, false, {0xFFFF, 0, 0, 0}, K, K, K, 1, 3, 1, 6, K, {0, FS_SCENE7}, data_tables::SET_PLAYER_KEYS},
        {"43 linked", 0x9723C, true, {0xFFFF, 0, 0, 0}, K, K, K, 1, 0, 1, 6, K, {0, FS_SCENE7}, data_tables::SET_DEFAULT_CARD_TEXTS},
        {"44", 0x97370, false, {}, 0, 3, K, 0, 0, 2, 3, K, {0, FS_SCENE7}, data_tables::QUERY_RECORD},
    };
    for (const Row& row : rows) {
        fk::setup();
        start_state();
        set_fw(FL_FLAGS, row.linked ? (uint32_t)FL_BIT_LINKED : 0u);
        // With no link slots the linked row must end with a stage count of 0, where the same
        // opcode unlinked gives 3.
        psp_write32(data_progress::globals::LINK_SLOTS, 0);
        set_gl(51, 2);  // the opcode-44 handler's 2 is overwritten
        set_gl(55, 0x4D);
        set_gl(56, 1);
        std::vector<uint32_t> args = {kFc};
        args.insert(args.end(), row.args.begin(), row.args.end());
        // Rows that leave global 51 alone start from the marker, so that a stray write shows. The
        // opcode-44 row starts from 2 and must end at 3.
        set_gl(51, row.g51 == K ? K : 2);
        kit::set_args({});
        // The number of arguments differs from row to row, so the registers are loaded in a loop,
        // and the call below names no arguments itself.
        for (size_t i = 0; i < args.size(); ++i) psp_cpu.gpr[kit::kArgRegs[i]] = args[i];
        fk::call(row.fn);
        EXPECT_EQ(gl(50), row.g50) << row.what;
        EXPECT_EQ(gl(51), row.g51) << row.what;
        EXPECT_EQ(gl(52), row.g52) << row.what;
        EXPECT_EQ(gl(57), 0u) << row.what;
        EXPECT_EQ(gl(88), row.g88) << row.what;
        EXPECT_EQ(gl(55), 0x4Du) << row.what;
        EXPECT_EQ(fw(FL_STAGE_COUNT), row.stages) << row.what;
        EXPECT_EQ(fw(FL_PLAY_MODE), row.play_mode) << row.what;
        EXPECT_EQ(fw(FL_RETURN_KIND), row.return_kind) << row.what;
        EXPECT_EQ(fw(FL_ENTRY_KIND), row.entry_kind) << row.what;
        expect_stack({row.entries, 0x666DAAE8, true}, row.what);
        // The reset clears +4..+18 only.
        EXPECT_EQ(psp_read8(kFc + 19), 0xCCu) << row.what;
        // A second entry makes the word at +8 non-zero, so only the rows with a single entry can
        // show that the reset cleared it.
        if (row.entries.size() == 1) {
            EXPECT_EQ(psp_read32(kFc + 8) & 0xFFFFFF, 0u) << row.what;
        }
        const auto clear = fk::calls_to(data_progress::CLEAR_FLAG);
        ASSERT_EQ(clear.size(), 1u) << row.what;
        EXPECT_EQ(clear[0].args[0], data_progress::globals::PROGRESS_MODEL);
        // The same flag that the course step tests when 50 = 0 and 51 = 2, so a new run starts
        // with it cleared.
        EXPECT_EQ(clear[0].args[1], 0x890u);
        EXPECT_FALSE(fk::calls_to(row.setup_marker).empty()) << row.what;
        const auto order = fk::order();
        EXPECT_EQ(order.back(), data_commands::DISPATCH_COMMAND) << row.what;
        // order() leaves out the memset that the raw log holds, so both checks on the first call
        // can be true: memset first, then the flag, then the rest.
        EXPECT_EQ(order.front(), data_progress::CLEAR_FLAG) << row.what; // after the reset, before the set-up
        EXPECT_EQ(fk::g_log.front().addr, fk::kMemsetNid) << row.what;
    }
}

// Opcode 41's back-end writes the flags word (the dispatch clears bit 1),
// the 15 reset bytes from +4, the count, +76, +80, +84 and the four step
// entries of the stage set-up, and no other byte of the controller.
TEST_F(FlowCourse, RunSetUpOneWritesOnlyItsFields) {
    start_state();
    set_gl(55, 0x4D);
    set_gl(56, 1);
    // The snapshot has to follow the set-up writes, or they would count as changes made by the
    // back-end.
    const kit::Untouched u(kFc, 360);
    fk::call(0x97098, {kFc, 0xFFFF});
    EXPECT_EQ(fw(FL_STACK), 0xC581DB6Du);
    EXPECT_EQ(fw(FL_COUNT), 0u);
    EXPECT_EQ(fw(76), 0u);
    EXPECT_EQ(fw(80), 2u);
    EXPECT_EQ(fw(84), 0u);
    // Pairs of offset and length: {4, 15} ends at +18, {76, 12} covers three words, and {88, 144}
    // is four step entries of 36 bytes.
    EXPECT_TRUE(u.only({{0, 4}, {4, 15}, {68, 4}, {76, 12}, {88, 144}}));
}

TEST_F(FlowCourse, LinkedRunTakesTheParticipantCountAndStageIdsTheirLowHalf) {
    start_state();
    set_fw(FL_FLAGS, FL_BIT_LINKED);
    // Two participants: the stage count becomes 2 instead of 3, and the player keys are set twice.
    psp_write32(data_progress::globals::LINK_SLOTS, 2);
    fk::call(0x9723C, {kFc, 0xFFFFFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    EXPECT_EQ(fw(FL_STAGE_COUNT), 2u);
    EXPECT_EQ(fk::calls_to(data_tables::SET_PLAYER_KEYS).size(), 2u);
    // Row ids: 0x10002 is row 2, 0x18000 (-32768) none.
    fk::setup();
    start_state();
    // Each word names its place in the table, 0x100 times the row plus the column, so a copied
    // value tells where it came from.
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t w = 0; w < 7; ++w) psp_write32(FL_STAGE_TABLE + 28 * r + 4 * w, 0x100 * r + w);
    // Only the low 16 bits count, taken as signed. 0x10002 gives row 2, so step 0 gets key 0x200;
    // 0x18000 and 0xFFFF are negative and leave steps 1 and 2 unwritten; 1 gives row 1, whose word
    // 6 is 0x106, for step 3.
    fk::call(0x97150, {kFc, 0x10002, 0x18000, 0xFFFF, 1});
    EXPECT_EQ(fw(FL_STEPS + ST_KEY), 0x200u);
    EXPECT_EQ(fw(FL_STEPS + 36 + ST_KEY), kKeep);
    EXPECT_EQ(fw(FL_STEPS + 72 + ST_PICK1), kKeep);
    EXPECT_EQ(fw(FL_STEPS + 108 + ST_PICK1), 0x106u);
}

// ---- sections ---------------------------------------------------------------------

TEST_F(FlowCourse, SectionEntriesInSceneSevenAndElsewhere) {
    // Each section entry either runs its section at once, when scene 7 is already up, or pushes
    // FS_SCENE7 and notes in the return kind which section was asked for. Scene 5 is tried as well
    // as 3 to show that it gets no treatment of its own here.
    struct Row {
        uint32_t fn, hash;
        uint32_t g50, g53, play_mode, return_kind; // outside scene 7
    };
    const uint32_t K = kKeep;
    const Row rows[] = {
        {0x9757C, FS_SECTION45, 0, K, K, 0},
        {0x97684, FS_SECTION47, K, 1, 5, 2},
        {0x9774C, FS_SECTION48, K, K, K, 4},
        {0x977FC, FS_SECTION49, K, K, K, 5},
    };
    for (const Row& row : rows) {
        for (uint32_t scene : {7u, 5u, 3u}) {
            fk::setup();
            start_state();
            set_gl(53, K);
            psp_write32(shell::globals::CURRENT_SCENE_ID, scene);
            fk::call(row.fn, {kFc});
            if (scene == 7) {
                // The old entries X and Y are gone: FS_SCENE3 lies at the bottom and the section
                // on top, where the dispatch picks it up. None of the words for a later return is
                // written.
                expect_stack({{FS_SCENE3, row.hash}, 0x666DAAE8, true}, "scene 7");
                EXPECT_EQ(fw(FL_RETURN_KIND), K);
                EXPECT_EQ(gl(50), K);
                EXPECT_EQ(gl(53), K);
                EXPECT_EQ(fw(FL_PLAY_MODE), K);
            } else {
                // The section's hash is not on the stack in this case; only the return kind tells
                // the sections apart, for example 2 for opcode 47 and 4 for opcode 48.
                expect_stack({{kX, kY, FS_SCENE7}, 0x666DAAE8, true}, "elsewhere");
                EXPECT_EQ(fw(FL_RETURN_KIND), row.return_kind) << std::hex << row.fn;
                EXPECT_EQ(gl(50), row.g50) << std::hex << row.fn;
                EXPECT_EQ(gl(53), row.g53) << std::hex << row.fn;
                EXPECT_EQ(fw(FL_PLAY_MODE), row.play_mode) << std::hex << row.fn;
            }
        }
    }
    // Opcode 46 pushes FS_SCENE7 even when scene 7 is current, so both scenes must give the same
    // result.
    for (uint32_t scene : {7u, 3u}) { // opcode 46: no scene test
        fk::setup();
        start_state();
        psp_write32(shell::globals::CURRENT_SCENE_ID, scene);
        fk::call(0x97634, {kFc});
        expect_stack({{kX, kY, FS_SCENE7}, 0x666DAAE8, true}, "46");
        EXPECT_EQ(gl(53), 0u);
        EXPECT_EQ(fw(FL_PLAY_MODE), 4u);
        EXPECT_EQ(fw(FL_RETURN_KIND), 1u);
    }
}

// The dispatch a section entry ends with runs the new top's command as the
// dispatcher has it: globals 188 and 189 set to 1 and 0, bit 1 of the
// controller's word cleared, the layer byte 0, then the section's script
// queued (scene 7) or the screen faded out and scene 7 requested.
TEST_F(FlowCourse, SectionEntryDispatchLeavesTheCommandsMarksAndAction) {
    for (uint32_t scene : {7u, 3u}) {
        fk::setup();
        start_state();
        // Bits 1 and 4 are set beforehand. The expected 0x10 shows that the dispatch clears bit 1
        // alone and does not zero the word.
        set_fw(FL_FLAGS, 0x12);
        set_gl(188, kKeep);
        set_gl(189, kKeep);
        psp_write32(shell::globals::CURRENT_SCENE_ID, scene);
        fk::call(0x9757C, {kFc});
        EXPECT_EQ(gl(188), 1u) << scene;
        EXPECT_EQ(gl(189), 0u) << scene;
        EXPECT_EQ(fw(FL_FLAGS), 0x10u) << scene;
        // The layer byte held 0xCC from the fill, so 0 here is a real write.
        EXPECT_EQ(psp_read8(kFc + 272), 0u) << scene;
        if (scene == 7) {
            // The two actions exclude each other: each branch checks its own call and that the
            // other one was not made.
            ASSERT_EQ(fake_calls::count(script::QUEUE_SCRIPT), 1u);
            EXPECT_EQ(fake_calls::arg(script::QUEUE_SCRIPT, 0, 0), 0x1328CCu);
            EXPECT_EQ(fake_calls::arg(script::QUEUE_SCRIPT, 0, 1), 0xEEC48u);
            EXPECT_EQ(fake_calls::count(shell::REQUEST_SCENE), 0u);
        } else {
            ASSERT_EQ(fake_calls::count(sys::FADE_OUT), 1u);
            EXPECT_EQ(fake_calls::arg(sys::FADE_OUT, 0, 0), 0x108ABCu);
            EXPECT_EQ(fake_calls::arg(sys::FADE_OUT, 0, 1), 0u);
            EXPECT_EQ(fake_calls::arg(sys::FADE_OUT, 0, 2), 0u);
            ASSERT_EQ(fake_calls::count(shell::REQUEST_SCENE), 1u);
            EXPECT_EQ(fake_calls::arg(shell::REQUEST_SCENE, 0, 0), 0x132890u);
            EXPECT_EQ(fake_calls::arg(shell::REQUEST_SCENE, 0, 1), 7u);
            EXPECT_EQ(fake_calls::count(script::QUEUE_SCRIPT), 0u);
        }
    }
}

// Scene 7 replaces the stack with the title and two course entries. Scene 5 and all other scenes
// push FS_SCENE7 but differ in the word they mark: entry kind 1 for scene 5, return kind 7
// otherwise. The row 0xFFFFFFFB is -5 and must count as neither.
TEST_F(FlowCourse, OpcodeFiftyHasThreeCasesInOrder) {
    struct Row {
        uint32_t scene;
        std::vector<uint32_t> entries;
        uint32_t return_kind, entry_kind;
    };
    const Row rows[] = {
        {7, {FS_TITLE, FS_COURSE_A, FS_COURSE_B}, kKeep, kKeep},
        {5, {kX, kY, FS_SCENE7}, kKeep, 1},
        {3, {kX, kY, FS_SCENE7}, 7, kKeep},
        {0xFFFFFFFB, {kX, kY, FS_SCENE7}, 7, kKeep},
    };
    for (const Row& row : rows) {
        fk::setup();
        start_state();
        psp_write32(shell::globals::CURRENT_SCENE_ID, row.scene);
        fk::call(0x97474, {kFc});
        expect_stack({row.entries, 0x666DAAE8, true}, "50");
        EXPECT_EQ(fw(FL_RETURN_KIND), row.return_kind) << row.scene;
        EXPECT_EQ(fw(FL_ENTRY_KIND), row.entry_kind) << row.scene;
        // This is global 50, which has nothing to do with the opcode's number; the back-end must
        // leave it alone.
        EXPECT_EQ(gl(50), kKeep);
    }
}

TEST_F(FlowCourse, RecordsScriptStartsOnlyWhenNotRunning) {
    start_state();
    fk::plant_running(FS_RECORDS, true);
    fk::call(0x978AC, {kFc});
    // The whole log is compared, so while the script runs the question is the only call made and
    // nothing is dispatched.
    EXPECT_EQ(fk::order(), (std::vector<uint32_t>{script::SCRIPT_RUNNING}));
    EXPECT_EQ(fk::g_log[0].args[0], shell::globals::SCRIPT_HOLDER);
    EXPECT_EQ(fk::g_log[0].args[1], 0x67497648u);
    fk::plant_running(FS_RECORDS, false);
    // Drops the first question, so that the log holds only the second call's work.
    fk::g_log.clear();
    fk::call(0x978AC, {kFc});
    const auto d = fk::calls_to(data_commands::DISPATCH_COMMAND);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].args[1], 0x67497648u);
    // The records command is passed by name, so the stack stays at X, Y with count 1.
    EXPECT_EQ(fk::stack_entries(2), (std::vector<uint32_t>{kX, kY}));
    EXPECT_EQ(fw(FL_COUNT), 1u);
}

TEST_F(FlowCourse, SceneTests) {
    // Each row gives the scene and the results of the test for 7 and the test for 5. 0xFFFFFFF9 is
    // -7 and must fail both.
    for (auto [id, seven, five] : {std::tuple{7u, 1u, 0u}, {5u, 0u, 1u}, {3u, 0u, 0u}, {0xFFFFFFF9u, 0u, 0u}}) {
        psp_write32(shell::globals::CURRENT_SCENE_ID, id);
        EXPECT_EQ(fk::call(0x97424), seven) << id;
        EXPECT_EQ(fk::call(0x9744C), five) << id;
    }
}

} // namespace
