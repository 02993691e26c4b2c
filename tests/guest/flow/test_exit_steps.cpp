// The screen-exit steps over the mode predicates and the stage counter, the
// stage parameters, and the step queries against a recording database fake.
#include "flow_kit.h"
#include "guest/data/commands/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/data/progress/exports.h"

namespace {

using fk::fw;
using fk::kFc;
using fk::set_gl;

// The fill byte 0xCC seen as a word; halfword checks use 0xCCCC. Finding it means that the step
// did not write there, which a zero could not tell apart from a stored 0.
constexpr uint32_t kKeep = 0xCCCCCCCC;

// Makes every place the steps may write recognisable. Tests that loop over modes call it again for
// each row, since the writes of one row would otherwise look like those of the next.
void plant_world() {
    kit::fill(kFc, 360, 0xCC);
    kit::fill(data_progress::globals::SAVE_SELECTED_ITEMS, 0x10, 0xCC);
    kit::fill(data_progress::globals::MODE3_KEY, 0x1E, 0xCC);
    kit::fill(data_progress::globals::PAIRS, 8, 0xCC);
    for (uint32_t k : {215u, 216u, 217u}) set_gl(k, kKeep);
}

// The play mode whose predicate is named (at most one holds in any mode).
void predicates(uint32_t a, uint32_t b, uint32_t three, uint32_t one = 0) {
    // The flags are alternatives, so two set at once is a mistake in the table. A failed ASSERT
    // leaves this helper only, with the mode unchanged, and the calling test goes on.
    ASSERT_LE(a + b + three + one, 1u);
    fk::set_mode(a ? fk::kMode000 : b ? fk::kMode001 : three ? fk::kMode031 : one ? fk::kMode1 : fk::kNoMode);
}

// Entries are 36 bytes apart: entry 2 starts at FL_STEPS + 72.
uint32_t step_word(uint32_t i, uint32_t off) { return fw(FL_STEPS + 36 * i + off); }

class FlowExitSteps : public ::testing::Test {
protected:
    void SetUp() override {
        fk::setup();
        // The fill comes after the setup so that it is what each test starts from.
        plant_world();
    }
};

// The step at 0x97900 takes the controller, a key and a level. It stores them in the saved block
// of the current mode and in the step entry chosen by the stage counter, progress word 88.
TEST_F(FlowExitSteps, MenuZeroStoresKeyAndLevelByMode) {
    struct Row {
        uint32_t a, b, three;
        uint32_t counter;
        std::vector<uint32_t> calls;
        // Which saved block must change: save0 the one at 0x133CC0, save3 the one at MODE3_KEY.
        // Neither is set when no mode matches.
        bool save0, save3;
        int entry; // -1: none written
    };
    // The entry is the counter minus 1, with 0 and negative counters using entry 0: counter 2
    // gives entry 1, 4 gives 3, and 0xFFFFFFFF gives 0. Counter 5 has no entry, yet the saved
    // block is still written. When the first predicate holds the second is not asked, but
    // MODE_IS_0_3_1 is asked in each row.
    const Row rows[] = {
        {1, 0, 0, 0, {data_commands::MODE_IS_0_0_0, data_commands::MODE_IS_0_3_1}, true, false, 0},
        {0, 1, 0, 2, {data_commands::MODE_IS_0_0_0, data_commands::MODE_IS_0_0_1, data_commands::MODE_IS_0_3_1}, true,
         false, 1},
        {0, 0, 1, 4, {data_commands::MODE_IS_0_0_0, data_commands::MODE_IS_0_0_1, data_commands::MODE_IS_0_3_1}, false,
         true, 3},
        {0, 0, 0, 0xFFFFFFFF,
         {data_commands::MODE_IS_0_0_0, data_commands::MODE_IS_0_0_1, data_commands::MODE_IS_0_3_1}, false, false, 0},
        // past the four entries
        {1, 0, 0, 5, {data_commands::MODE_IS_0_0_0, data_commands::MODE_IS_0_3_1}, true, false, -1},
    };
    for (const Row& row : rows) {
        plant_world();
        // The whole log is compared, so calls of the previous row must go first.
        fk::g_log.clear();
        predicates(row.a, row.b, row.three);
        set_gl(88, row.counter);
        // Both arguments are cut to halfwords: 0x12345 is stored as 0x2345, and level 0xFFFF stays
        // 0xFFFF.
        fk::call(0x97900, {kFc, 0x12345, 0xFFFF});
        EXPECT_EQ(fk::order(), row.calls) << row.counter;
        for (const fk::Call& c : fk::g_log) EXPECT_EQ(c.args[0], kFc);
        EXPECT_EQ(psp_read32(0x133CC0), row.save0 ? 0x2345u : kKeep) << row.counter;
        EXPECT_EQ(psp_read16(0x133CC6), row.save0 ? 0xFFFFu : 0xCCCCu);
        EXPECT_EQ(psp_read32(data_progress::globals::MODE3_KEY), row.save3 ? 0x2345u : kKeep);
        EXPECT_EQ(psp_read16(0x1342FE), row.save3 ? 0xFFFFu : 0xCCCCu);
        for (uint32_t i = 0; i < 4; ++i) {
            const bool at = (int)i == row.entry;
            EXPECT_EQ(step_word(i, ST_KEY), at ? 0x2345u : kKeep) << row.counter << " " << i;
            // The level is a halfword, so the upper half of the word read here is masked off.
            EXPECT_EQ(fw(FL_STEPS + 36 * i + ST_LEVEL) & 0xFFFF, at ? 0xFFFFu : 0xCCCCu);
            // Picks reset only for a counter above 0.
            const bool picks = at && (int32_t)row.counter > 0;
            // 94 stands for no pick and 2 is the variant that goes with it, as the menu 3 test
            // shows from the other side.
            EXPECT_EQ(step_word(i, ST_PICK0), picks ? 94u : kKeep);
            EXPECT_EQ(step_word(i, ST_PICK1), picks ? 94u : kKeep);
            EXPECT_EQ(step_word(i, ST_VARIANT0), picks ? 2u : kKeep);
            EXPECT_EQ(step_word(i, ST_VARIANT1), picks ? 2u : kKeep);
        }
        EXPECT_EQ(fw(FL_STAGE_KEYS), kKeep);
    }
    // Of the five rows only the one with counter 5 falls outside the entries, and the guard count
    // must match that single case.
    EXPECT_EQ(flow_guard_count(FL_GUARD_STEP), 1u);
}

// Sub-mode 3: the same key and level keep the stored picks; either changed
// resets them and the words beside them.
TEST_F(FlowExitSteps, SubModeThreePicksSurviveTheSameChoice) {
    // The mode stays the same through the whole test, because the stored key and level of one call
    // decide what the next one does.
    predicates(0, 0, 1);
    set_gl(88, 1);
    // The saved key still holds the fill pattern, so this first choice counts as changed and
    // everything is reset.
    fk::call(0x97900, {kFc, 40, 2});
    EXPECT_EQ(psp_read16(0x134308), 94u);
    EXPECT_EQ(psp_read16(0x13430A), 94u);
    EXPECT_EQ(psp_read16(0x13430C), 2u);
    EXPECT_EQ(psp_read16(0x13430E), 2u);
    EXPECT_EQ(psp_read32(0x134300), 1u);
    EXPECT_EQ(psp_read16(0x134304), 0u);
    EXPECT_EQ(psp_read16(0x134306), 0u);
    // The halfword right after the variants belongs to another step and must survive the reset.
    EXPECT_EQ(psp_read16(0x134310), 0xCCCCu);
    for (uint32_t k : {215u, 216u, 217u}) EXPECT_EQ(fk::gl(k), 0u);
    // Picks chosen on menu screen 3, then the same key and level again.
    fk::call(0x97A94, {kFc, 5, 6, 1, 1});
    // 7 here and 9 in word 216 differ from the reset values 1 and 0, so a reset that should not
    // happen would show.
    psp_write32(0x134300, 7);
    set_gl(216, 9);
    fk::call(0x97900, {kFc, 40, 2});
    EXPECT_EQ(psp_read16(0x134308), 5u);
    EXPECT_EQ(psp_read32(0x134300), 7u);
    EXPECT_EQ(fk::gl(216), 9u);
    // From key 40 and level 2, the first pair changes only the key and the second only the level.
    // Either change alone must reset the picks.
    for (auto [key, level] : {std::pair{41u, 2u}, {41u, 3u}}) {
        // Stores picks again before each pass; without it the second pass would find 94 already
        // there and prove nothing.
        fk::call(0x97A94, {kFc, 5, 6, 1, 1});
        fk::call(0x97900, {kFc, key, level});
        EXPECT_EQ(psp_read16(0x134308), 94u) << key << " " << level;
        EXPECT_EQ(fk::gl(216), 0u);
        EXPECT_EQ(psp_read32(data_progress::globals::MODE3_KEY), key);
        EXPECT_EQ(psp_read16(0x1342FE), level);
    }
}

// The step at 0x97A94 takes two picks, then two variants. The step entry is written in each mode,
// the pair table in mode 1 and the saved block in sub-mode 3.
TEST_F(FlowExitSteps, MenuThreeStoresPicksEverywhereItsModeSays) {
    struct Row {
        uint32_t one, three;
    };
    for (const Row& row : {Row{1, 0}, Row{0, 1}, Row{0, 0}}) {
        plant_world();
        fk::g_log.clear();
        predicates(0, 0, row.three, row.one);
        // Counter 3 selects entry 2.
        set_gl(88, 3);
        fk::call(0x97A94, {kFc, 94, 0x10005, 0, 0}); // pick 0 none: variant 2; pick 1 = 5 keeps 0
        // Both predicates are asked even when the first holds, unlike the pair of sub-mode 0
        // checks in the menu 0 step.
        EXPECT_EQ(fk::order(), (std::vector<uint32_t>{data_commands::MODE_IS_1, data_commands::MODE_IS_0_3_1}));
        // The pair table interleaves its fields, variant then pick for each pair, so picks 94 and
        // 5 with variants 2 and 0 read as 2, 94, 0, 5.
        const std::vector<uint16_t> pair = {(uint16_t)psp_read16(data_progress::globals::PAIRS),
                                            (uint16_t)psp_read16(data_progress::globals::PAIR0_ITEM),
                                            (uint16_t)psp_read16(data_progress::globals::PAIR1_VALUE),
                                            (uint16_t)psp_read16(data_progress::globals::PAIR1_ITEM)};
        EXPECT_EQ(pair, (row.one ? std::vector<uint16_t>{2, 94, 0, 5} : std::vector<uint16_t>(4, 0xCCCC)));
        // The saved block groups its fields instead, both picks before both variants, so the same
        // choice reads as 94, 5, 2, 0.
        const std::vector<uint16_t> save = {(uint16_t)psp_read16(0x134308), (uint16_t)psp_read16(0x13430A),
                                            (uint16_t)psp_read16(0x13430C), (uint16_t)psp_read16(0x13430E)};
        EXPECT_EQ(save, (row.three ? std::vector<uint16_t>{94, 5, 2, 0} : std::vector<uint16_t>(4, 0xCCCC)));
        EXPECT_EQ(step_word(2, ST_PICK0), 94u);
        EXPECT_EQ(step_word(2, ST_PICK1), 5u);
        EXPECT_EQ(step_word(2, ST_VARIANT0), 2u);
        EXPECT_EQ(step_word(2, ST_VARIANT1), 0u);
        // Picks must not disturb the key that the menu 0 step put in the same entry.
        EXPECT_EQ(step_word(2, ST_KEY), kKeep);
    }
    // Sign extension into the entry words; a counter past four writes none.
    set_gl(88, 0);
    // The picks are taken as signed halfwords: 0xFFFF widens to -1 and 0x8000 to 0xFFFF8000, while
    // 0x7FFF stays positive.
    fk::call(0x97A94, {kFc, 0xFFFF, 0x8000, 0x7FFF, 1});
    EXPECT_EQ(step_word(0, ST_PICK0), 0xFFFFFFFFu);
    EXPECT_EQ(step_word(0, ST_PICK1), 0xFFFF8000u);
    EXPECT_EQ(step_word(0, ST_VARIANT0), 0x7FFFu);
    // Entry 0 was just written, so the fill has to be restored before checking that counter 5
    // leaves all four entries alone.
    plant_world();
    set_gl(88, 5);
    fk::call(0x97A94, {kFc, 1, 2, 1, 1});
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(step_word(i, ST_PICK0), kKeep);
    EXPECT_EQ(fw(FL_STAGE_KEYS + 8), kKeep);
}

// Two steps with the same routing: either sub-mode 0 flag selects one saved block, sub-mode 3 the
// other, and no mode writes neither.
TEST_F(FlowExitSteps, MenuFiveAndMenuOneValues) {
    struct Row {
        uint32_t a, b, three;
    };
    for (const Row& row : {Row{1, 0, 0}, Row{0, 1, 0}, Row{0, 0, 1}, Row{0, 0, 0}}) {
        plant_world();
        predicates(row.a, row.b, row.three);
        const bool zero = row.a || row.b;
        fk::call(0x97A10, {kFc, 0x10001, 2, 3});
        // Bytes are read to pin width and order: 0x10001, 2 and 3 become three little-endian
        // halfwords, with the high bit of the first dropped.
        EXPECT_EQ(kit::bytes(data_progress::globals::SAVE_SELECTED_ITEMS, 6),
                  (zero ? std::vector<uint8_t>{1, 0, 2, 0, 3, 0} : std::vector<uint8_t>(6, 0xCC)));
        EXPECT_EQ(kit::bytes(0x134310, 6),
                  (row.three ? std::vector<uint8_t>{1, 0, 2, 0, 3, 0} : std::vector<uint8_t>(6, 0xCC)));
        fk::call(0x97B64, {kFc, 0x2AB});
        // The controller's own copy is written in each mode, even when no saved block is.
        EXPECT_EQ(psp_read16(kFc + FL_MENU1_VALUE), 0x2ABu);
        EXPECT_EQ(psp_read16(0x133CBE), zero ? 0x2ABu : 0xCCCCu);
        EXPECT_EQ(psp_read16(0x1342FC), row.three ? 0x2ABu : 0xCCCCu);
    }
    EXPECT_EQ(fw(FL_FLAGS), kKeep);
}

TEST_F(FlowExitSteps, StageParametersAreFourHalfwords) {
    fk::call(0x97DCC, {kFc, 0x10001, 0xFFFF, 3, 0x8004});
    // Ten bytes are read for eight written, so the two trailing 0xCC prove that nothing follows
    // the fourth halfword. 0x8004 appears as 4, 0x80.
    EXPECT_EQ(kit::bytes(kFc + FL_STAGE_PARAMS, 10),
              (std::vector<uint8_t>{1, 0, 0xFF, 0xFF, 3, 0, 4, 0x80, 0xCC, 0xCC}));
    EXPECT_TRUE(fk::g_log.empty());
}

// ---- queries ------------------------------------------------------------------------

constexpr uint32_t kRec = 0x09300000;

// The query at 0x97BC8 gets the current step key, picks one of two record finders by that key and
// returns the record's word for the level in progress word 87. Keys up to 86 use the first finder.
// The comparison is unsigned, so 0xFFFFFFFF goes to the second and not below 87 as -1.
TEST_F(FlowExitSteps, LevelWordQuerySwitchesTablesAtKey87Unsigned) {
    psp_write32(data_tables::globals::T132_CUR, kRec);
    psp_write32(data_tables::globals::SET_CHOSEN, kRec + 0x100);
    // The word arrays start at different offsets, 44 and 32, and hold different values, so a
    // result names both its table and its level: 0x1003 is the first table at level 3.
    for (uint32_t l = 0; l < 8; ++l) {
        psp_write32(kRec + 44 + 4 * l, 0x1000 + l);
        psp_write32(kRec + 0x100 + 32 + 4 * l, 0x2000 + l);
    }
    set_gl(87, 3);
    const uint32_t T132 = data_tables::SELECT_TABLE132, SECOND = data_tables::SELECT_SECOND_RECORD;
    // planted key, from the saved selection, the key the step query gives
    for (auto [planted, saved, key, finder, want] :
         {std::tuple{86u, false, 86u, T132, 0x1003u}, {0u, false, 1u, T132, 0x1003u},
          {0xFFFFFFFFu, false, 1u, T132, 0x1003u}, {87u, false, 87u, SECOND, 0x2003u},
          {0xFFFFFFFFu, true, 0xFFFFFFFFu, SECOND, 0x2003u}}) {
        fk::g_log.clear();
        // Outside the saved mode, planted keys 0 and 0xFFFFFFFF both come back as 1; in sub-mode 3
        // 0xFFFFFFFF passes unchanged.
        fk::set_mode(saved ? fk::kMode031 : fk::kMode000);
        fk::plant_step_key(planted);
        EXPECT_EQ(fk::call(0x97BC8, {kFc}), want) << planted;
        // The key has to be known before a finder can be chosen, so the order is part of the
        // check.
        EXPECT_EQ(fk::order(), (std::vector<uint32_t>{data_commands::CURRENT_STEP_KEY, finder}));
        EXPECT_EQ(fk::g_log[0].args[0], kFc);
        EXPECT_EQ(fk::g_log[1].args[0], data_tables::globals::GAME_DATABASE);
        EXPECT_EQ(fk::g_log[1].args[1], 1u);
        EXPECT_EQ(fk::g_log[1].args[2], key);
    }
}

// The query at 0x97C54 returns the record word at +76 unless the stored menu 1 value equals it;
// then it returns the one at +80. Mode 1 compares the controller's value, sub-mode 3 the saved
// one, and without a mode the first word is returned.
TEST_F(FlowExitSteps, ResourceKeyQuery) {
    struct Row {
        const char* what;
        uint32_t key, one, three;
        uint32_t menu1, saved;   // +120 and 0x1342FC
        uint32_t guard;          // record word +40
        uint32_t want;
        std::vector<uint32_t> calls;
    };
    const uint32_t L = data_tables::QUERY_RECORD, S = data_tables::QUERY_RECORD_SET,
    K = data_commands::CURRENT_STEP_KEY, M1 = data_commands::MODE_IS_1, M3 = data_commands::MODE_IS_0_3_1;
    // The guard word can veto the switch to 400, and the vetoing value depends on the lookup:
    // 0x0C2805EA for keys up to 86, 0 from key 87 on. Each value is also tried with the other
    // lookup, where it must not veto. MODE_IS_0_3_1 is asked only when mode 1 does not hold.
    const Row rows[] = {
        {"no mode", 5, 0, 0, 300, 300, 1, 300, {K, L, M1, M3}},
        {"mode 1, same value", 5, 1, 0, 300, 0, 1, 400, {K, L, M1}},
        {"mode 1, other value", 5, 1, 0, 301, 300, 1, 300, {K, L, M1}},
        {"mode 1, empty name", 86, 1, 0, 300, 0, 0x0C2805EA, 300, {K, L, M1}},
        {"mode 1, zero guard, first lookup", 86, 1, 0, 300, 0, 0, 400, {K, L, M1}},
        {"sub-mode 3, second lookup", 87, 0, 1, 0, 300, 1, 400, {K, S, M1, M3}},
        {"sub-mode 3, second lookup, zero", 0xFFFFFFFF, 0, 1, 0, 300, 0, 300, {K, S, M1, M3}},
        {"sub-mode 3, empty name of the other lookup", 90, 0, 1, 0, 300, 0x0C2805EA, 400, {K, S, M1, M3}},
    };
    for (const Row& row : rows) {
        fk::setup();
        plant_world();
        psp_write32(data_tables::globals::Q_REC88, kRec);
        // Two distinct results: a stored value of 300 matches and selects 400, while 301 stays
        // with 300.
        psp_write32(kRec + 76, 300);
        psp_write32(kRec + 80, 400);
        psp_write32(kRec + 40, row.guard);
        psp_write16(kFc + FL_MENU1_VALUE, (uint16_t)row.menu1);
        psp_write16(0x1342FC, (uint16_t)row.saved);
        predicates(0, 0, row.three, row.one);
        fk::plant_step_key(row.key);
        EXPECT_EQ(fk::call(0x97C54, {kFc}), row.want) << row.what;
        EXPECT_EQ(fk::order(), row.calls) << row.what;
        EXPECT_EQ(fk::g_log[1].args[1], 1u);
        EXPECT_EQ(fk::g_log[1].args[2], row.key);
    }
    // The shared return path from its frame.
    fk::setup();
    uint32_t* r = psp_cpu.gpr;
    const uint32_t top = r[PSP_SP];
    r[PSP_SP] = top - 16;
    // The frame is 16 bytes: s0, s1, s2, then ra, where 0 stands for the host caller.
    kit::plant32(top - 16, {0x50, 0x51, 0x52, 0});
    // The result travels in a2 up to this point and is moved to v0 on the way out.
    r[PSP_A2] = 0x1234;
    kit::call(0x97D60);
    EXPECT_EQ(r[PSP_V0], 0x1234u);
    EXPECT_EQ(r[PSP_SP], top);
    EXPECT_EQ(r[PSP_S0], 0x50u);
    EXPECT_EQ(r[PSP_S1], 0x51u);
    EXPECT_EQ(r[PSP_S2], 0x52u);
}

// The query turns the stage counter into an index, looks up that player's slot and returns the
// slot's halfword sign extended. Counter 4 gives index 3, slot 2 and 0xFFFE, so 0xFFFFFFFE;
// counters 0, 1 and 0xFFFFFFF0 all give index 0, slot 1 and the value 2.
TEST_F(FlowExitSteps, PlayerSlotQueryReadsTheSlotOfTheCurrentEntry) {
    kit::plant16(data_progress::globals::SLOT_VALUES, {1, 2, 0xFFFE, 4});
    fk::plant_link_slots({1, 0, 3, 2}); // player i in slot i ^ 1
    for (auto [counter, index, want] : {std::tuple{0u, 0u, 2u}, {1u, 0u, 2u}, {4u, 3u, 0xFFFFFFFEu},
                                        {0xFFFFFFF0u, 0u, 2u}}) {
        fk::g_log.clear();
        set_gl(88, counter);
        // The first argument is 0 rather than the controller: the answer has to come from the
        // progress data alone.
        EXPECT_EQ(fk::call(0x97D7C, {0}), want) << counter;
        EXPECT_EQ(fk::g_log.at(0).args[0], data_progress::globals::PROGRESS_MODEL);
        EXPECT_EQ(fk::g_log.at(0).args[1], index);
    }
}

} // namespace
