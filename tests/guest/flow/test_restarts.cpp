// The flow restarts, the stage advance, the scene-3 exit, the global-87
// check, the save flag bits and the settings step (options to volumes).
#include "flow_kit.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/scenes/exports.h"
#include "guest/shell/exports.h"

namespace {

using fk::fw;
using fk::gl;
using fk::kFc;
using fk::set_fw;
using fk::set_gl;

// Same pattern as the 0xCC fill, so a word that still reads this was not written.
constexpr uint32_t kKeep = 0xCCCCCCCC;

class FlowRestarts : public ::testing::Test {
protected:
    // Fills the flow block with 0xCC so that stray or missing writes show, then gives the flags
    // and the count real values, since the routines under test read them.
    void SetUp() override {
        fk::setup();
        kit::fill(kFc, 360, 0xCC);
        set_fw(FL_FLAGS, 0);
        set_fw(FL_COUNT, 2);
    }
};

// Checks the whole state stack after one step. FL_COUNT is the index of the top entry, not the
// number of entries, so three entries mean a count of 2, and an empty list must not be passed
// because n - 1 would wrap. The count recorded with the dispatch must already be the new one: the
// stack is changed first and dispatched after. Clear the log or run the set-up again before each
// step, or an earlier dispatch is still in it.
void expect_stack(std::vector<uint32_t> entries, const char* what) {
    const uint32_t n = (uint32_t)entries.size();
    EXPECT_EQ(fw(FL_COUNT), n - 1) << what;
    EXPECT_EQ(fk::stack_entries(n), entries) << what;
    const fk::Call& d = fk::only_dispatch();
    EXPECT_EQ(d.args[1], 0u) << what;
    EXPECT_EQ(d.count, n - 1) << what;
}

TEST_F(FlowRestarts, FlagWordPatternChoosesTheFirstStateAndClearsAMismatch) {
    struct Row {
        uint32_t lo, hi;
        bool match;
    };
    // With masks 0xFF00 and 0x0F00 the first row leaves 0x1200 and 0x0300, the expected pair. The
    // second leaves 0x0400 in the high word and the third 0x1300 in the low one; one wrong half is
    // enough for a mismatch.
    const Row rows[] = {
        {0xAB0012CD, 0xF000037F, true},
        {0xAB0012CD, 0xF000047F, false}, // low half alone matches
        {0xAB0013CD, 0xF000037F, false},
        {0, 0, false},
    };
    for (const Row& row : rows) {
        fk::setup();
        kit::plant32(FL_MASK_RESTART, {0x0000FF00, 0x00000F00});
        kit::plant32(FL_EXPECTED_RESTART, {0x00001200, 0x00000300});
        kit::plant32(data_progress::globals::MASK64, {row.lo, row.hi});
        fk::call(0x9885C, {kFc});
        if (row.match) {
            EXPECT_EQ(psp_read32(data_progress::globals::MASK64), row.lo);
            EXPECT_EQ(psp_read32(data_progress::globals::MASK64_HIGH), row.hi);
            expect_stack({FS_RESTART_MATCH}, "match");
        } else {
            // A mismatch clears the masked bits of both words, even when one of them was right,
            // and keeps the rest: 0xAB0013CD becomes 0xAB0000CD.
            EXPECT_EQ(psp_read32(data_progress::globals::MASK64), row.lo & ~0x0000FF00u) << std::hex << row.lo;
            EXPECT_EQ(psp_read32(data_progress::globals::MASK64_HIGH), row.hi & ~0x00000F00u) << std::hex << row.hi;
            expect_stack({FS_RESTART_OTHER}, "mismatch");
        }
    }
    // After a mismatch the next call matches exactly when the expected value is 0.
    fk::setup();
    // No expected value is planted here. The first call finds 0x5600 under the low mask and clears
    // it, so the second finds 0 there and compares equal.
    kit::plant32(FL_MASK_RESTART, {0x0000FF00, 0x00000F00});
    kit::plant32(data_progress::globals::MASK64, {0x12345678, 0x9ABCDEF0});
    fk::call(0x9885C, {kFc});
    fk::g_log.clear();
    fk::call(0x9885C, {kFc});
    EXPECT_EQ(fw(FL_STACK), 0xD45E255Bu);
}

TEST_F(FlowRestarts, RestartsSeedTheStack) {
    // The set-up is not run again between passes, so the second pass also shows that a chain of
    // four is replaced by one of two and not added to.
    for (uint32_t g49 : {1u, 0u, 2u}) {
        fk::g_log.clear();
        set_gl(49, g49);
        // Planted afresh in each pass, so the 0 or 1 read back later must come from this call.
        set_gl(88, kKeep);
        fk::call(0x98960, {kFc, 0});
        if (g49 == 1) {
            expect_stack({FS_TITLE, FS_COURSE_A, FS_COURSE_B, FS_COURSE_C}, "long chain");
            EXPECT_EQ(gl(88), 0u);
            EXPECT_EQ(fw(FL_STAGE_COUNT), 0u);
        } else {
            expect_stack({FS_SCENE3, FS_COURSE_C}, "short chain");
            EXPECT_EQ(gl(88), 1u);
            EXPECT_EQ(fw(FL_STAGE_COUNT), 3u);
        }
    }
    fk::g_log.clear();
    fk::call(0x98A8C, {kFc});
    expect_stack({FS_RESTART_RESULTS}, "results");
    fk::g_log.clear();
    fk::call(0x98AD8, {kFc});
    expect_stack({FS_SCENE3, FS_SECTION47, FS_NEXT_PLAY}, "next play");
    fk::g_log.clear();
    // Gives the reset a known background of five entries; without it the bytes it leaves alone
    // could not be told from those it clears.
    kit::fill(kFc + FL_STACK, 20, 0xCC);
    fk::call(0x98C7C, {kFc});
    expect_stack({0, FS_SCENE3}, "scene 3");
    EXPECT_EQ(fw(FL_STACK + 16), kKeep); // the reset's 15 bytes end inside entry 3
    // The 15 cleared bytes run from offset 4 to 18 of the flow block, so the top byte of entry 3
    // at offset 19 keeps its fill.
    EXPECT_EQ(psp_read8(kFc + 19), 0xCCu);
    EXPECT_EQ(psp_read8(kFc + 18), 0u);
    // Scene 3 sits at index 1, yet the entry below it is 0, and the query must answer that there
    // is no state to go back to.
    EXPECT_EQ(fk::call(data_commands::HAS_PREVIOUS_STATE, {kFc}), 0u);
}

TEST_F(FlowRestarts, StageAdvanceEndsTheRunOrRestartsForTheNextStage) {
    struct Row {
        uint32_t g88, stages;
        bool ended;
    };
    // The run ends once global 88 has reached the stage count: 3 of 3, 0 of 0 and 5 of 3 end it, 2
    // of 3 goes on. The last row shows that the test is not for equality.
    for (const Row& row : {Row{3, 3, true}, Row{2, 3, false}, Row{0, 0, true}, Row{5, 3, true}}) {
        fk::setup();
        set_fw(FL_COUNT, 1);
        // Two marked entries tell the outcomes apart: ending the run pushes on top of them, while
        // the next stage throws them away and starts a new stack.
        set_fw(FL_STACK, 0x10);
        set_fw(FL_STACK + 4, 0x20);
        set_gl(88, row.g88);
        set_fw(FL_STAGE_COUNT, row.stages);
        psp_write32(data_progress::globals::PLAY_RECORD, 7);
        fk::call(0x98CCC, {kFc});
        if (row.ended) {
            expect_stack({0x10, 0x20, FS_RUN_END}, "ended");
            EXPECT_EQ(gl(88), row.g88);
            EXPECT_EQ(psp_read32(data_progress::globals::PLAY_RECORD), 7u);
        } else {
            expect_stack({FS_STAGE}, "next stage");
            EXPECT_EQ(gl(88), row.g88 + 1);
            EXPECT_EQ(psp_read32(data_progress::globals::PLAY_RECORD), 8u);
        }
    }
}

TEST_F(FlowRestarts, SceneThreeExitRefreshesTheSummaryOnlyInLinkedPlay) {
    // The value 3 sets the two bits below the linked one, so a test for any non-zero flag word
    // would fail here.
    for (uint32_t flags : {(uint32_t)FL_BIT_LINKED, 0u, 3u}) {
        fk::setup();
        set_fw(FL_FLAGS, flags);
        set_fw(FL_COUNT, 0);
        set_fw(FL_STACK, 0x10);
        fk::call(0x98D50, {kFc});
        // The refresh has to come before the dispatch, so the order is compared and not just the
        // set of calls.
        const std::vector<uint32_t> want = flags & 4 ? std::vector<uint32_t>{data_progress::UPDATE_ITEM_VALUES, data_commands::DISPATCH_COMMAND}
                                                     : std::vector<uint32_t>{data_commands::DISPATCH_COMMAND};
        EXPECT_EQ(fk::order(), want) << flags;
        if (flags & 4) { EXPECT_EQ(fk::g_log[0].args[0], data_progress::globals::PROGRESS_MODEL); }
        expect_stack({0x10, FS_SCENE3}, "scene 3 exit");
    }
}

TEST_F(FlowRestarts, GlobalEightySevenCheckByTheChartRecord) {
    constexpr uint32_t kRec = 0x09300000;
    psp_write32(data_tables::globals::T132_CUR, kRec);
    psp_write32(data_tables::globals::SET_CHOSEN, kRec + 0x100);
    struct Row {
        uint32_t id, value, g87, want;
    };
    // Global 87 goes from 6 to 5 when the record's value is above 1000; exactly 1000 leaves it,
    // and so does a start of 5 or 7. The value is compared unsigned, so 0xFFFFFFFF counts as
    // large. The id is unsigned in the choice of record as well: 0xFFFFFFFF goes with 87 and up,
    // not with the ids below.
    const Row rows[] = {
        {86, 1001, 6, 5}, {86, 1000, 6, 6}, {86, 1001, 5, 5}, {86, 1001, 7, 7}, {86, 0xFFFFFFFF, 6, 5},
        {87, 1001, 6, 5}, {87, 1000, 6, 6}, {0xFFFFFFFF, 5000, 6, 5},
    };
    for (const Row& row : rows) {
        fk::g_log.clear();
        const bool local = row.id < 87;
        // The record that should not be read gets 0. Reading the wrong one, or the wrong offset
        // (+68 in the first, +56 in the second), would leave 6 where 5 is expected.
        psp_write32(kRec + 68, local ? row.value : 0);
        psp_write32(kRec + 0x100 + 56, local ? 0 : row.value);
        // A key that is not positive comes only from the saved selection.
        fk::set_mode((int32_t)row.id > 0 ? fk::kMode000 : fk::kMode031);
        fk::plant_step_key(row.id);
        set_gl(87, row.g87);
        fk::call(0x98BC4, {kFc});
        EXPECT_EQ(gl(87), row.want) << row.id << " " << row.value << " " << row.g87;
        EXPECT_EQ(fk::order(),
                  (std::vector<uint32_t>{data_commands::CURRENT_STEP_KEY, local ? data_tables::SELECT_TABLE132 : data_tables::SELECT_SECOND_RECORD}));
        EXPECT_EQ(fk::g_log[1].args[0], data_tables::globals::GAME_DATABASE);
        EXPECT_EQ(fk::g_log[1].args[1], 1u);
        EXPECT_EQ(fk::g_log[1].args[2], row.id);
    }
}

TEST_F(FlowRestarts, SaveFlagMaskBitsAreSetOnceAndTheRestKept) {
    // The mask is ORed in: 0x0F0F0F0F with 0x00F000F0 gives 0x0FFF0FFF. The second call must
    // change nothing, which rules out adding or toggling.
    kit::plant32(FL_MASK_SET, {0x00F000F0, 0x80000001});
    kit::plant32(data_progress::globals::MASK64, {0x0F0F0F0F, 0x00001000});
    fk::call(0x98B74, {kFc});
    EXPECT_EQ(psp_read32(data_progress::globals::MASK64), 0x0FFF0FFFu);
    EXPECT_EQ(psp_read32(data_progress::globals::MASK64_HIGH), 0x80001001u);
    fk::call(0x98B74, {kFc});
    EXPECT_EQ(psp_read32(data_progress::globals::MASK64), 0x0FFF0FFFu);
    EXPECT_EQ(psp_read32(data_progress::globals::MASK64_HIGH), 0x80001001u);
}

TEST_F(FlowRestarts, SettingsTurnOptionsIntoVolumeBytes) {
    struct Row {
        uint32_t option; // all three options
        uint8_t b0, b1, b2;
        uint32_t song;
    };
    // For option n the first and third bytes are 102 * (n + 1) / 4 and the second is 13 * (n + 1),
    // each cut to 8 bits. Option 3 gives 408 / 4 = 102 and 52. Option 10 gives 1122 / 4 = 280,
    // stored as 24: the values wrap and are not clamped. The song volume is 258 times the stored
    // byte, so 24 gives 6192.
    const Row rows[] = {
        {0, 25, 13, 25, 6450},   {1, 51, 26, 51, 13158}, {2, 76, 39, 76, 19608}, {3, 102, 52, 102, 26316},
        {4, 127, 65, 127, 32766}, {10, 24, 143, 24, 6192},
        {0xFFFFFFFF, 0, 0, 0, 0},  {0xFFFFFFFE, 0xE7, 0xF3, 0xE7, 258 * 0xE7}, // -2: -102 / 4 = -25, toward zero
    };
    for (const Row& row : rows) {
        for (uint32_t flag : {0u, 1u}) {
            fk::setup();
            kit::plant32(data_progress::globals::SCRIPT_VAR_134, {row.option, row.option, row.option});
            psp_write32(shell::globals::CURRENT_SCENE, 0x09400000);
            set_gl(49, 0);
            fk::plant_flag(0x88E, flag != 0);
            fk::call(0x98DAC, {kFc});
            EXPECT_EQ(kit::bytes(data_progress::globals::VOLUMES, 3), (std::vector<uint8_t>{row.b0, row.b1, row.b2}))
                << row.option;
            EXPECT_EQ(gl(49), 2u);
            std::vector<uint32_t> want = {data_progress::TEST_FLAG, shell::SET_SAVE_NAMES, audio_sound::SET_VOLUME};
            // With the flag set, the rebuild comes right after the flag test and before the save
            // names are set.
            if (flag) want.insert(want.begin() + 1, scenes::REBUILD_ITEM_LISTS);
            ASSERT_EQ(fk::order(), want);
            EXPECT_EQ(fk::g_log[0].args[0], data_progress::globals::PROGRESS_MODEL);
            EXPECT_EQ(fk::g_log[0].args[1], 0x88Eu);
            if (flag) {
                EXPECT_EQ(fk::g_log[1].args[0], 0x09400000u);
            }
            EXPECT_EQ(fk::calls_to(shell::SET_SAVE_NAMES)[0].args[0], shell::globals::GAME_APP);
            const fk::Call v = fk::calls_to(audio_sound::SET_VOLUME)[0];
            EXPECT_EQ(v.args[0], audio_sound::globals::STREAM_PLAYER);
            EXPECT_EQ(v.args[1], row.song) << row.option;
            EXPECT_EQ(v.args[2], 257u * row.b2);
        }
    }
    // The song follows the third byte, not the first.
    fk::setup();
    // The first byte becomes 127 and would give 32766; the third becomes 25 and gives the expected
    // 25 * 258 = 6450.
    kit::plant32(data_progress::globals::SCRIPT_VAR_134, {4, 0, 0});
    fk::call(0x98DAC, {kFc});
    EXPECT_EQ(fk::calls_to(audio_sound::SET_VOLUME)[0].args[1], 6450u);
}

} // namespace
