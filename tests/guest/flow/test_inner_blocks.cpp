// The handler blocks inside the dispatcher's body, each state by exit code
// and progress words, driven through the dispatcher: stack, calls in order
// and the words they write.
#include "handler_rows.h"
#include "guest/data/commands/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"

namespace {

using namespace hk;

// Forward moves lead from kTitle to kCourseA, then kCourseB, then, with word 49 at 1, kCourseC.
// With word 49 at 0, kCourseB tests flag 657: clear, it pushes 0xD4FDEADB; set, it pushes kScene5
// if the 64-bit mask test answers 1 and kScene3 if it does not. Word 49 at 2 pushes 0x34C5D3B2,
// and 3 or -1 does nothing at all.
constexpr uint32_t kTitle = 0x666DAAE8, kCourseA = 0x45F17FED, kCourseB = 0x27F106EC;
// Forward from kCourseC depends on word 76. Values 0, 1 and 2 store their double in word 87, so 2
// gives 4, and 0 also clears word 88 and the stage count; 5 leaves word 87 alone. Value 2 goes on
// to kCourseEnd and the others tried go to kCourseD. The rows plant 77 in word 87 beforehand, so
// that a kept value and a stored 0 can be told apart.
constexpr uint32_t kCourseC = 0xE61A1AEA, kCourseD = 0x1E584D39, kCourseEnd = 0x22DDEEFA;
// Forward from kCourseEnd is decided in a fixed order: word 49 at 1, then word 50 at 0, then word
// 53 at 1, and kStage if none applies. Rows for an earlier test also set the condition of a later
// one, so swapping the tests would fail. With word 53 at 1 the scene matters too: scene 3 pushes
// kScene7 and sets the play mode and return kind, while scene 7 replaces the stack with kScene3
// and 0x3A88C8AD.
constexpr uint32_t kStage = 0xEED492D5, kScene3 = 0xF805926E, kScene5 = 0xF800070E, kScene7 = 0xF80326F2;
// The stack after an enter step. It replaces the old contents completely, so kLow and kMid are
// gone. kCourseC, kCourseEnd and kStage do this for code 3 when word 49 is 1; with word 49 at 0
// they drop their own entry instead.
const std::vector<uint32_t> kEntered = {kTitle, kCourseA, kCourseB};
// 0x291 is 657, the number in the name. Rows that need the flag set plant its bit through
// flag_word and flag_bit, so the real bit position is not repeated here.
const Ev kFlag657 = {data_progress::TEST_FLAG, {data_progress::globals::PROGRESS_MODEL, 0x291}};
// The last two arguments are the mask words 0x100 and 0x200, which
// EachStateByExitCodeAndProgressWords plants at FL_MASK_SCENE5. Change both places together.
const Ev kScene5Test = {data_progress::TEST_FLAG_WORD64, {data_progress::globals::PROGRESS_MODEL, 0, 0x100, 0x200}};

// Code 0 presents the state: song, focus, then voice if there is one, with the stack unchanged.
// Code 1 goes forward, and code 3 steps back, enters, or does nothing, depending on the state. In
// each row that expects a new stack the last call is run(), because the new top must be in place
// before it is run. Fields left out matter: a row without .stack starts with its key above kLow
// and kMid, progress words not listed count as 0, and the scene is 7 unless given.
const Row kRows[] = {
    // 0xD45E255B
    {.what = "restart match, present", .key = 0xD45E255B, .code = 0, .calls = {song(0), focus(9, 0, 0, 0)}},
    {.what = "restart match, 3", .key = 0xD45E255B, .code = 3},
    {.what = "restart match, forward sets the mask bits",
     .key = 0xD45E255B,
     .code = 1,
     .want_stack = {kLow, kMid, 0xD45E255B, kTitle},
     .calls = {run()},
     .want = {{data_progress::globals::MASK64, 0x13}, {data_progress::globals::MASK64_HIGH, 0x24}}},
    // 0x666DAAE8, 0x45F17FED
    {.what = "title, present", .key = kTitle, .code = 0, .calls = {song(0), focus(9, 0, 0, 0), voice(6)}},
    {.what = "title, 3", .key = kTitle, .code = 3},
    {.what = "title, 5", .key = kTitle, .code = 5, .want_stack = {kLow, kMid, kTitle, kCourseA}, .calls = {run()}},
    {.what = "course A, present", .key = kCourseA, .code = 0, .calls = {song(1), focus(1, 0, 0, 0), voice(6)}},
    {.what = "course A, 3", .key = kCourseA, .code = 3},
    {.what = "course A, 1",
     .key = kCourseA,
     .code = 1,
     .want_stack = {kLow, kMid, kCourseA, kCourseB},
     .calls = {run()}},
    // 0x27F106EC
    {.what = "course B, present",
     .key = kCourseB,
     .code = 0,
     .calls = {song(2), focus(1, 2, 0, 2002), voice(7), voice(1072)},
     .want = {{fcw(FL_PENDING_CUE), 1072}}},
    {.what = "course B, 3", .key = kCourseB, .code = 3, .globals = {{49, 1}}},
    {.what = "course B, w49 1",
     .key = kCourseB,
     .code = 1,
     .globals = {{49, 1}},
     .want_stack = {kLow, kMid, kCourseB, kCourseC},
     .calls = {run()}},
    {.what = "course B, w49 2",
     .key = kCourseB,
     .code = 1,
     .globals = {{49, 2}},
     .want_stack = {kLow, kMid, kCourseB, 0x34C5D3B2},
     .calls = {run()}},
    {.what = "course B, w49 3", .key = kCourseB, .code = 1, .globals = {{49, 3}}},
    {.what = "course B, w49 -1", .key = kCourseB, .code = 1, .globals = {{49, 0xFFFFFFFF}}},
    {.what = "course B, w49 0, flag clear",
     .key = kCourseB,
     .code = 1,
     .want_stack = {kLow, kMid, kCourseB, 0xD4FDEADB},
     .calls = {kFlag657, run()}},
    {.what = "course B, w49 0, flag set, no common bit",
     .key = kCourseB,
     .code = 1,
     .preset = {{fk::flag_word(0x291), fk::flag_bit(0x291)}},
     .want_stack = {kLow, kMid, kCourseB, kScene3},
     .calls = {kFlag657, kScene5Test, run()}},
    {.what = "course B, w49 0, flag set, common bit",
     .key = kCourseB,
     .code = 1,
     .answers = {{data_progress::TEST_FLAG_WORD64, 1}},
     .preset = {{fk::flag_word(0x291), fk::flag_bit(0x291)}},
     .want_stack = {kLow, kMid, kCourseB, kScene5},
     .calls = {kFlag657, kScene5Test, run()}},
    // 0xE61A1AEA
    {.what = "course C, present, w49 1",
     .key = kCourseC,
     .code = 0,
     .globals = {{49, 1}, {50, 0}},
     .calls = {song(2), focus(1, 2, 0, 2002), voice(7)}},
    {.what = "course C, present, w50 0",
     .key = kCourseC,
     .code = 0,
     .calls = {song(30), focus(2, 2, 0, 2002), voice(7)}},
    {.what = "course C, present, w50 1",
     .key = kCourseC,
     .code = 0,
     .globals = {{50, 1}},
     .calls = {song(2), focus(1, 2, 0, 2002), voice(7)}},
    {.what = "course C, 3, w49 1: enter",
     .key = kCourseC,
     .code = 3,
     .globals = {{49, 1}},
     .want_stack = kEntered,
     .calls = {run()}},
    {.what = "course C, 4, w49 0: back", .key = kCourseC, .code = 4, .want_stack = {kLow, kMid}, .calls = {run()}},
    {.what = "course C, forward, v 2, third course",
     .key = kCourseC,
     .code = 1,
     .globals = {{76, 2}, {50, 3}, {87, 77}, {88, 9}},
     .want_stack = {kLow, kMid, kCourseC, kCourseEnd},
     .calls = {run()},
     .want = {{glw(87), 4}, {glw(88), 9}}},
    {.what = "course C, forward, v 5",
     .key = kCourseC,
     .code = 1,
     .globals = {{76, 5}, {87, 77}},
     .want_stack = {kLow, kMid, kCourseC, kCourseD},
     .calls = {run()},
     .want = {{glw(87), 77}}},
    {.what = "course C, forward, v 0, first course",
     .key = kCourseC,
     .code = 1,
     .globals = {{76, 0}, {87, 77}, {49, 1}, {50, 3}, {88, 9}},
     .want_stack = {kLow, kMid, kCourseC, kCourseD},
     .calls = {run()},
     .want = {{glw(87), 0}, {glw(88), 0}, {fcw(FL_STAGE_COUNT), 0}}},
    {.what = "course C, forward, v 1",
     .key = kCourseC,
     .code = 1,
     .globals = {{76, 1}, {87, 77}, {50, 1}},
     .want_stack = {kLow, kMid, kCourseC, kCourseD},
     .calls = {run()},
     .want = {{glw(87), 2}}},
    // 0x22DDEEFA
    {.what = "course end, present, w49 1",
     .key = kCourseEnd,
     .code = 0,
     .globals = {{49, 1}, {50, 0}},
     .calls = {song(0), focus(6, 1, 0, 1920), voice(1070)},
     .want = {{fcw(FL_PENDING_CUE), 1070}}},
    {.what = "course end, present, w50 0",
     .key = kCourseEnd,
     .code = 0,
     .globals = {{53, 1}},
     .calls = {song(30), focus(7, 1, 0, 1920), voice(1070)}},
    {.what = "course end, present, w53 1",
     .key = kCourseEnd,
     .code = 0,
     .globals = {{50, 1}, {53, 1}},
     .calls = {song(0), focus(3, 1, 0, 1920), voice(1070)}},
    {.what = "course end, present, otherwise",
     .key = kCourseEnd,
     .code = 0,
     .globals = {{50, 1}},
     .calls = {song(0), focus(6, 1, 0, 1920), voice(1070)}},
    {.what = "course end, 3, w49 1",
     .key = kCourseEnd,
     .code = 3,
     .globals = {{49, 1}},
     .want_stack = kEntered,
     .calls = {run()}},
    {.what = "course end, 3, back", .key = kCourseEnd, .code = 3, .want_stack = {kLow, kMid}, .calls = {run()}},
    {.what = "course end, w49 1",
     .key = kCourseEnd,
     .code = 1,
     .globals = {{49, 1}, {50, 0}},
     .want_stack = {kLow, kMid, kCourseEnd, 0x91AEB1CE},
     .calls = {run()}},
    {.what = "course end, w50 0",
     .key = kCourseEnd,
     .code = 1,
     .globals = {{53, 1}},
     .want_stack = {kLow, kMid, kCourseEnd, 0xE3D4AAE5},
     .calls = {run()}},
    {.what = "course end, w53 1, scene 3",
     .key = kCourseEnd,
     .code = 1,
     .globals = {{50, 1}, {53, 1}},
     .scene = 3,
     .want_stack = {kLow, kMid, kCourseEnd, kScene7},
     .calls = {run()},
     .want = {{fcw(FL_PLAY_MODE), 5}, {fcw(FL_RETURN_KIND), 2}}},
    {.what = "course end, w53 1, scene 7",
     .key = kCourseEnd,
     .code = 1,
     .globals = {{50, 1}, {53, 1}},
     .want_stack = {kScene3, 0x3A88C8AD},
     .calls = {run()}},
    {.what = "course end, otherwise",
     .key = kCourseEnd,
     .code = 1,
     .globals = {{50, 1}},
     .want_stack = {kLow, kMid, kCourseEnd, kStage},
     .calls = {run()}},
    // 0xEED492D5
    {.what = "stage, present, w49 1",
     .key = kStage,
     .code = 0,
     .globals = {{49, 1}, {50, 3}, {53, 1}},
     .calls = {song(29), focus(1, 1, 0, 0)}},
    {.what = "stage, present, w50 3, w53 1",
     .key = kStage,
     .code = 0,
     .globals = {{50, 3}, {53, 1}},
     .calls = {song(29), focus(3, 1, 0, 0)}},
    {.what = "stage, present, w50 3",
     .key = kStage,
     .code = 0,
     .globals = {{50, 3}},
     .calls = {song(29), focus(1, 1, 0, 0)}},
    {.what = "stage, present, w50 1",
     .key = kStage,
     .code = 0,
     .globals = {{50, 1}, {51, 0}},
     .calls = {song(29), focus(2, 1, 0, 0)}},
    {.what = "stage, present, w51 3",
     .key = kStage,
     .code = 0,
     .globals = {{51, 3}},
     .calls = {song(29), focus(2, 1, 0, 0)}},
    {.what = "stage, present, otherwise", .key = kStage, .code = 0, .calls = {song(28), focus(2, 1, 0, 0)}},
    {.what = "stage, 3, w49 1",
     .key = kStage,
     .code = 3,
     .globals = {{49, 1}},
     .want_stack = kEntered,
     .calls = {run()}},
    {.what = "stage, 3, back", .key = kStage, .code = 3, .want_stack = {kLow, kMid}, .calls = {run()}},
    {.what = "stage, forward",
     .key = kStage,
     .code = 1,
     .want_stack = {kLow, kMid, kStage, 0xF8005D85},
     .calls = {at(data_commands::CURRENT_STEP_KEY), at(data_tables::SELECT_TABLE132), run()}},
    // 0xD4FDEADB
    {.what = "replace, present", .key = 0xD4FDEADB, .code = 0, .calls = {song(2), focus(5, 1, 1, 0)}},
    {.what = "replace, 3", .key = 0xD4FDEADB, .code = 3, .want_stack = {kLow, kMid}, .calls = {run()}},
    {.what = "replace, forward at count 3",
     .key = 0xD4FDEADB,
     .code = 1,
     .stack = {kLow, kMid, 0x33333333, 0xD4FDEADB},
     .want_stack = {kLow, kMid, 0x33333333, kScene3},
     .calls = {run()}},
    // 0xC581DB6D, 0xC58FF2EE
    {.what = "run one, 1",
     .key = FS_RUN_ONE,
     .code = 1,
     .want_stack = {kLow, kMid, FS_RUN_ONE, kScene7},
     .calls = {run()}},
    {.what = "run one, 0", .key = FS_RUN_ONE, .code = 0},
    {.what = "run four, 5", .key = FS_RUN_FOUR, .code = 5},
    {.what = "run four, 3", .key = FS_RUN_FOUR, .code = 3},
    {.what = "run four, 1",
     .key = FS_RUN_FOUR,
     .code = 1,
     .want_stack = {kLow, kMid, FS_RUN_FOUR, kScene7},
     .calls = {run()}},
    // 0x9F31F884
    {.what = "results, present, w49 1",
     .key = 0x9F31F884,
     .code = 0,
     .globals = {{49, 1}},
     .calls = {song(2), focus(1, 1, 1, 0)}},
    {.what = "results, present, w50 3",
     .key = 0x9F31F884,
     .code = 0,
     .globals = {{50, 3}},
     .calls = {song(2), focus(1, 1, 1, 0)}},
    {.what = "results, present, otherwise", .key = 0x9F31F884, .code = 0, .calls = {song(2), focus(2, 1, 1, 0)}},
    {.what = "results, 3", .key = 0x9F31F884, .code = 3},
    {.what = "results, argument 1: restart",
     .key = 0x9F31F884,
     .code = 1,
     .arg = 1,
     .want_stack = {kStage},
     .calls = {run()}},
    {.what = "results, argument 0: next play step",
     .key = 0x9F31F884,
     .code = 1,
     .want_stack = {kLow, kMid, 0x9F31F884, 0x0F34ED35},
     .calls = {run()}},
    // 0xAA455C87
    {.what = "results B, present", .key = 0xAA455C87, .code = 0, .calls = {song(2), focus(1, 1, 1, 0)}},
    {.what = "results B, 3", .key = 0xAA455C87, .code = 3},
    {.what = "results B, forward", .key = 0xAA455C87, .code = 1, .want_stack = {0, kScene3}, .calls = {run()}},
    // 0x0F34ED35
    {.what = "menu, present", .key = 0x0F34ED35, .code = 0, .calls = {song(2), focus(1, 0, 0, 0)}},
    {.what = "menu, 3", .key = 0x0F34ED35, .code = 3},
    {.what = "menu, forward, stages done",
     .key = 0x0F34ED35,
     .code = 1,
     .globals = {{88, 3}},
     .want_stack = {kLow, kMid, 0x0F34ED35, FS_RUN_END},
     .calls = {at(data_commands::LAST_STAGE_REACHED), run()}},
    {.what = "menu, forward, one more stage",
     .key = 0x0F34ED35,
     .code = 1,
     .globals = {{88, 3}},
     .preset = {{fcw(FL_STAGE_COUNT), 4}},
     .stack = {kLow, 0x0F34ED35},
     .want_stack = {kStage},
     .calls = {at(data_commands::LAST_STAGE_REACHED), run()},
     .want = {{glw(88), 4}, {data_progress::globals::PLAY_RECORD, 1}}},
    // 0x14D6D503
    {.what = "section 49, present", .key = FS_SECTION49, .code = 0, .calls = {song(6), focus(3, 2, 0, 2002), voice(8)}},
    {.what = "section 49, 3", .key = FS_SECTION49, .code = 3, .want_stack = {kLow, kMid}, .calls = {run()}},
    {.what = "section 49, argument 7", .key = FS_SECTION49, .code = 1, .arg = 7, .calls = {run()}},
    {.what = "section 49, argument -1", .key = FS_SECTION49, .code = 1, .arg = 0xFFFF, .calls = {run()}},
};

// Each row goes through the dispatcher rather than straight to its block, so the key lookup, the
// pre-step and the common end are exercised along with the block.
TEST(FlowInnerBlocks, EachStateByExitCodeAndProgressWords) {
    for (const Row& row : kRows) {
        // The masks are handed over as a callback, so they are planted for each row and not once
        // before the loop.
        check(row, [] {
            // Low word first. Forward from 0xD45E255B must bring these bits into MASK64 and
            // MASK64_HIGH, which is why its row expects 0x13 and 0x24.
            kit::plant32(FL_MASK_SET, {0x13, 0x24});
            // The same two values as in kScene5Test. The block must pass the words it reads from
            // here on to the test, not constants of its own.
            kit::plant32(FL_MASK_SCENE5, {0x100, 0x200});
        });
    }
}

// Kept apart from the table because presenting this state also resets memory: the scene name, the
// play words, progress word 211, some mask bits and one flag. Each of them is planted with a
// non-zero pattern first, so that a missed reset is visible.
TEST(FlowInnerBlocks, SectionFortyFivePresentsAndClearsThePlayChoice) {
    setup();
    psp_write32(shell::globals::CURRENT_SCENE_ID, 7);
    // The bits to remove, low word first. The two words differ so that mixing up the halves shows:
    // 0xFF without 0xF0 leaves 0x0F in the low word, and 0xFF without 0x0F leaves 0xF0 in the high
    // one.
    kit::plant32(FL_MASK_CLEAR, {0xF0, 0x0F});
    kit::plant32(data_progress::globals::MASK64, {0xFF, 0xFF});
    // 24 bytes starting 4 before the name: a guard word, the 16 bytes that must be cleared, and a
    // second guard word. The guards catch a clear that starts too early or runs too long.
    kit::fill(script::globals::SCENE_NAME - 4, 24, 0xEE);
    for (uint32_t off : {FL_PLAY_WORD0, FL_PLAY_WORD1, FL_PLAY_WORD2}) fk::set_fw(off, 0x99);
    fk::set_gl(211, 0x99);
    // Three bits are set and 0x3 is expected afterwards: bit 0x4 is cleared, while 0x1 and 0x2
    // belong to others and must stay.
    fk::set_fw(FL_FLAGS, 0x7);
    set_stack({kLow, FS_SECTION45});
    dispatch(0, 0);
    // The reset itself makes no logged call, so the events are those of an ordinary present.
    const std::vector<Ev> want = {song(30), focus(2, 1, 1, 0)};
    EXPECT_EQ(events(want), want);
    EXPECT_EQ(kit::bytes(script::globals::SCENE_NAME, 16), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(psp_read32(script::globals::SCENE_NAME - 4), 0xEEEEEEEEu);
    EXPECT_EQ(psp_read32(script::globals::SCENE_NAME + 16), 0xEEEEEEEEu);
    for (uint32_t off : {FL_PLAY_WORD0, FL_PLAY_WORD1, FL_PLAY_WORD2}) {
        EXPECT_EQ(fk::fw(off), 0u);
    }
    EXPECT_EQ(fk::gl(211), 0u);
    EXPECT_EQ(psp_read32(data_progress::globals::MASK64), 0x0Fu);
    EXPECT_EQ(psp_read32(data_progress::globals::MASK64_HIGH), 0xF0u);
    EXPECT_EQ(fk::fw(FL_FLAGS), 0x3u);
    // Presenting must not move the stack. The key is written as a number here, which also pins the
    // value behind FS_SECTION45.
    EXPECT_EQ(stack(), (std::vector<uint32_t>{kLow, 0x1E539E71}));

    // Code 3 drops the entry and runs the one below, with none of the resets above expected.
    const Row back = {.what = "section 45, 3", .key = FS_SECTION45, .code = 3, .want_stack = {kLow, kMid}, .calls = {run()}};
    check(back);
    // Forward: the play variant with the argument (mode 4 here).
    const Row forward = {.what = "section 45, forward",
                         .key = FS_SECTION45,
                         .code = 1,
                         .arg = 4,
                         .want_stack = {kLow, kMid, FS_SECTION45, kCourseC},
                         .calls = {{data_tables::SELECT_TABLE212_GROUP, {data_tables::globals::GAME_DATABASE}}, run()},
                         .want = {{shell::globals::HELD_PENDING, 1}}};
    // Argument 4 selects the table group, pushes kCourseC and runs it. HELD_PENDING must be 1
    // afterwards.
    check(forward);
}

// Forward from section 49 uses its argument as an index into a table of block addresses; the
// chosen block pushes one key. Arguments 7 and -1 are covered in kRows, where the stack stays the
// same and the run still happens.
TEST(FlowInnerBlocks, SectionFortyNinePushesThroughItsTable) {
    // The module's table, in an order of the test's own.
    const uint32_t blocks[7] = {0x9A454, 0x9A3C4, 0x9A43C, 0x9A3DC, 0x9A424, 0x9A3F4, 0x9A40C};
    // Parallel to blocks: pushed[i] is the key that blocks[i] puts on the stack. Argument 0 picks
    // 0x9A454, which pushes 0xB1200B41. Reordering one array means reordering the other.
    const uint32_t pushed[7] = {0xB1200B41, 0x8F2AE30F, 0x744105B7, 0x8C63046D,
                                0xCD069924, 0x74808859, 0xF35763B1};
    for (uint32_t a = 0; a < 7; ++a) {
        setup();
        // Planted after the setup of each pass. As the order is the test's own, a block that
        // ignored the table in memory and used a fixed order would push the wrong key.
        for (uint32_t i = 0; i < 7; ++i) kit::plant32(FL_PUSH_TABLE + 4 * i, {blocks[i]});
        set_stack({kLow, FS_SECTION49});
        const uint32_t sp0 = psp_cpu.gpr[PSP_SP];
        dispatch(1, a);
        // The section's own entry stays below the new one, so a later step back returns to it.
        EXPECT_EQ(stack(), (std::vector<uint32_t>{kLow, 0x14D6D503, pushed[a]})) << a;
        const std::vector<Ev> want = {run()};
        EXPECT_EQ(events(want), want) << a;
        // The table jump leaves the dispatcher's frame open, so each of the seven blocks has to
        // reach the common end for sp to balance.
        EXPECT_EQ(psp_cpu.gpr[PSP_SP], sp0);
    }
}

// The first seven addresses each lie 0x10 past a block of the previous test, the place where it
// continues once its key is pushed. Entering there skips the push, so a frame and the controller
// register must be supplied by hand.
TEST(FlowInnerBlocks, PushBlocksContinueWithTheRunAndTheCommonEnd) {
    // The continuation after a push: the run, then the common end.
    for (uint32_t entry : {0x9A3D4u, 0x9A3ECu, 0x9A404u, 0x9A41Cu, 0x9A434u, 0x9A44Cu, 0x9A464u, 0x9A470u}) {
        setup();
        uint32_t* r = psp_cpu.gpr;
        const uint32_t top = r[PSP_SP];
        // Imitates the dispatcher's open 48-byte frame; the common end will add the 48 back.
        r[PSP_SP] = top - 48;
        psp_write32(top - 32, kFc); // the caller's s0
        // The ra slot. 0 stands for the host, so the common end returns to the test.
        psp_write32(top - 12, 0);
        // The continuation finds the controller in s0, as a block does when the dispatcher enters
        // it.
        r[PSP_S0] = kFc;
        set_stack({kLow, kMid});
        kit::call(entry);
        EXPECT_EQ(r[PSP_SP], top) << std::hex << entry;
        // 0x9A470 already lies behind the run, so it goes straight to the common end and logs no
        // call; the other entries log exactly one.
        EXPECT_EQ(fk::order().size(), entry == 0x9A470 ? 0u : 1u) << std::hex << entry;
        // The push comes before these addresses, so the stack must be the one planted here.
        EXPECT_EQ(stack(), (std::vector<uint32_t>{kLow, kMid}));
    }
}

} // namespace
