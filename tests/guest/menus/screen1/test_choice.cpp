// Choice restore and store per mode and game-mode predicate, the new-entry
// flags, and the detail panel.
#include "screen1_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/flow/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/text/exports.h"

using namespace s1;

namespace {
// Plants recognisable values in the remembered words, and two 64-bit masks as low and high word:
// 0xF0 with 1, and 0xF00 with 2. Cases call 0x47F18 with 1 to restore a choice and with 0 to store
// it.
struct MenuScreen1Choice : ::testing::Test {
    void SetUp() override {
        s1::setup();
        kit::plant32(0xE8170u, {0x000000F0, 0x00000001});
        kit::plant32(0xE8178u, {0x00000F00, 0x00000002});
        for (uint32_t a : {data_progress::globals::SCRIPT_VAR_82, data_progress::globals::SCRIPT_VAR_191,
                           data_progress::globals::SCRIPT_VAR_190, data_progress::globals::SCRIPT_VAR_84,
                           data_progress::globals::SCRIPT_VAR_2})
            kit::plant32(a, {0xA5A51111}); // the stores write whole words over it
        kit::plant32(data_progress::globals::SCRIPT_VAR_189, {0x2222});
        kit::plant32(data_progress::globals::MASK64, {0x12345678, 0x9ABCDEF0});
    }
};
int which_predicate(int p) { return p; }
} // namespace

// A position of 99 means the restore left the list alone, as in mode 1 or when no predicate holds.
// In mode 0 the flag word is always rewritten, and it becomes 1 only for predicates 0 and 1 with a
// second list offered; modes 1 and 2 leave 0x2222 in it.
TEST_F(MenuScreen1Choice, RestorePerModeAndPredicate) {
    kit::plant32(data_progress::globals::SCRIPT_VAR_82, {41});
    kit::plant32(data_progress::globals::SCRIPT_VAR_191, {42});
    kit::plant32(data_progress::globals::SCRIPT_VAR_190, {43});
    kit::plant32(data_progress::globals::SCRIPT_VAR_84, {7});
    // mode, true predicate (-1 none), second list offered, position, 0x187974
    const struct { int32_t mode; int pred; uint32_t has_b; uint32_t pos; uint32_t from_b; } rows[] = {
        {0, 0, 0, 41, 0}, {0, 0, 1, 41, 1}, {0, 1, 1, 42, 1}, {0, 1, 0, 42, 0}, {0, 2, 1, 43, 0},
        {0, 3, 1, 43, 0}, {0, -1, 1, 99, 0}, {2, 0, 1, 7, 0x2222}, {1, 0, 1, 99, 0x2222}};
    for (const auto& r : rows) {
        // With -1 no index matches, so all four predicates answer false.
        for (int k = 0; k < 4; ++k) g_pred[k] = k == which_predicate(r.pred);
        // Planted again for each row, because a mode 0 restore overwrites it and a later row could
        // then pass or fail on an old value.
        kit::plant32(data_progress::globals::SCRIPT_VAR_189, {0x2222});
        psp_write32(kScreen + S1_MODE, (uint32_t)r.mode);
        psp_write32(kScreen + S1_HAS_B, r.has_b);
        psp_write32(kScreen + S1_LIST_A + EL_POS, 99);
        call(0x47F18, {kScreen, 1});
        EXPECT_EQ(sw(S1_LIST_A + EL_POS), r.pos) << r.mode << " " << r.pred;
        EXPECT_EQ(w(data_progress::globals::SCRIPT_VAR_189), r.from_b) << r.mode << " " << r.pred;
    }
}

// Storing from list B sets the predicate's mask bits in MASK64 and storing from list A clears
// them. For mask 0xF0 with 1, low word 0x12345678 becomes 0x123456F8 or 0x12345608, and high word
// 0x9ABCDEF0 becomes 0x9ABCDEF1 or stays. Predicates 2 and 3 store the id but leave the mask, and
// with no predicate neither is written.
TEST_F(MenuScreen1Choice, SingleChoiceStoreWritesTheWordOfThePredicateAndItsMask) {
    // The current entry 12 shows variant 1 (1012).
    const struct { int pred; uint32_t on_b; uint32_t word; uint32_t lo, hi;
    } rows[] = {{0, 0, data_progress::globals::SCRIPT_VAR_82, 0x12345608, 0x9ABCDEF0},
                {0, 1, data_progress::globals::SCRIPT_VAR_82, 0x123456F8, 0x9ABCDEF1},
                {1, 1, data_progress::globals::SCRIPT_VAR_191, 0x12345F78, 0x9ABCDEF2},
                {1, 0, data_progress::globals::SCRIPT_VAR_191, 0x12345078, 0x9ABCDEF0},
                {2, 1, data_progress::globals::SCRIPT_VAR_190, 0x12345678, 0x9ABCDEF0},
                {3, 0, data_progress::globals::SCRIPT_VAR_190, 0x12345678, 0x9ABCDEF0},
                {-1, 1, 0, 0x12345678, 0x9ABCDEF0}};
    for (const auto& r : rows) {
        // The store changes MASK64 in place, so each row needs the planted value back, as well as
        // an empty call log.
        SetUp();
        const auto n = make_list(S1_LIST_A, {{5}, {12, 1012, 0, 0, 0, 2, 1}});
        // The second entry is made current, so a store that took the head would write 5 instead of
        // 12.
        psp_write32(kScreen + S1_LIST_A + EL_CURRENT, n[1]);
        for (int k = 0; k < 4; ++k) g_pred[k] = k == r.pred;
        psp_write32(kScreen + S1_MODE, 0);
        psp_write32(kScreen + S1_ON_B, r.on_b);
        call(0x47F18, {kScreen, 0});
        // The remembered word receives the entry's first id, 12, while the flow call below
        // receives the id of the variant shown, 1012. A word of 0 in the table matches none of
        // these addresses, so all three must be untouched.
        for (uint32_t a : {data_progress::globals::SCRIPT_VAR_82, data_progress::globals::SCRIPT_VAR_191,
                           data_progress::globals::SCRIPT_VAR_190})
            EXPECT_EQ(w(a), a == r.word ? 12u : 0xA5A51111u) << r.pred << " " << std::hex << a;
        EXPECT_EQ(w(data_progress::globals::MASK64), r.lo) << r.pred << " " << r.on_b;
        EXPECT_EQ(w(data_progress::globals::MASK64_HIGH), r.hi) << r.pred << " " << r.on_b;
        const auto flow = of(flow::SCREEN1_EXIT);
        // The exit call is made once in every row, even when no predicate holds and nothing is
        // remembered.
        ASSERT_EQ(flow.size(), 1u);
        EXPECT_EQ(flow[0].args[0], flow::globals::FLOW_CONTROLLER);
        EXPECT_EQ(flow[0].args[1], 1012u);
    }
}

TEST_F(MenuScreen1Choice, ScriptChoiceStoresTheEntryIdAndTheChosenId) {
    // Variant 3 selects the fourth id, so the two stored values differ: 23 is the entry's first id
    // and 1086 the chosen one.
    const auto n = make_list(S1_LIST_A, {{23, 1023, 86, 1086, 0, 4, 3}});
    psp_write32(kScreen + S1_MODE, 2);
    // Both words are written whole over what they held.
    kit::plant32(0x1877D0, {0xA5A5A5A5});
    kit::plant32(data_progress::globals::SCRIPT_VAR_2, {0xA5A5A5A5});
    call(0x47F18, {kScreen, 0});
    EXPECT_EQ(w(0x1877D0), 23u);
    EXPECT_EQ(w(data_progress::globals::SCRIPT_VAR_2), 1086u);
    // make_list leaves the current entry 0, so the store itself has to walk to position 0 and
    // record the entry it found.
    EXPECT_EQ(sw(S1_LIST_A + EL_CURRENT), n[0]);
    EXPECT_TRUE(of(flow::SCREEN1_EXIT).empty());
}

TEST_F(MenuScreen1Choice, MultipleChoiceStoresAtMostEightMarkedIds) {
    psp_write32(kScreen + S1_MODE, 1);
    // Marked at positions 2, 5 and 9 only.
    std::vector<Node> nodes;
    // Entry i has ids i + 1 and i + 1001. Only entry 5 shows variant 1, so the picks at 2, 5 and 9
    // must store 3, 1006 and 10.
    for (int i = 0; i < 12; ++i) nodes.push_back({(int16_t)(i + 1), (int16_t)(i + 1001), 0, 0,
                                                  (i == 2 || i == 5 || i == 9) ? MARK_PICKED : 0u, 2,
                                                  (int8_t)(i == 5 ? 1 : 0)});
    make_list(S1_LIST_A, nodes);
    // The table is eight 16-bit ids, 16 bytes; the four bytes after it stay 0xEE unless the store
    // runs past the end.
    kit::fill(data_progress::globals::PM_BLOCK_10, 20, 0xEE);
    // Module data at address 0 that reads as a picked node with id 0x777: a
    // walk one node past the list would store it.
    kit::plant32(ME_MARKS, {MARK_PICKED});
    kit::plant16(ME_IDS, {0x777, 0x777, 0x777, 0x777});
    call(0x47F18, {kScreen, 0});
    std::vector<uint32_t> ids;
    for (uint32_t k = 0; k < 8; ++k) ids.push_back(psp_read16(data_progress::globals::PM_BLOCK_10 + 2 * k));
    EXPECT_EQ(ids, (std::vector<uint32_t>{3, 1006, 10, 0, 0, 0, 0, 0}));
    // Eleven marked entries: eight ids, nothing past the table.
    for (auto& n : nodes) n.marks = MARK_PICKED | MARK_NEW;
    make_list(S1_LIST_A, nodes);
    call(0x47F18, {kScreen, 0});
    for (uint32_t k = 0; k < 8; ++k)
        EXPECT_EQ(psp_read16(data_progress::globals::PM_BLOCK_10 + 2 * k), (uint32_t)(k == 5 ? 1006 : k + 1));
    EXPECT_EQ(psp_read32(data_progress::globals::PM_BLOCK_10 + 16), 0xEEEEEEEEu);
    EXPECT_EQ(m1_guard_count(M1_GUARD_MARK_LIMIT), 4u);
    // No marked entry: all sixteen bytes 0; the restore does nothing.
    make_list(S1_LIST_A, {{1}, {2}});
    call(0x47F18, {kScreen, 0});
    EXPECT_EQ(kit::bytes(data_progress::globals::PM_BLOCK_10, 16), std::vector<uint8_t>(16, 0));
    psp_write32(kScreen + S1_LIST_A + EL_POS, 5);
    call(0x47F18, {kScreen, 1});
    EXPECT_EQ(sw(S1_LIST_A + EL_POS), 5u);
}

// Predicate 0 is true, so mode 0 does have a word and a mask to write; only the missing entry may
// stop the store. Both modes must also skip the flow call.
TEST_F(MenuScreen1Choice, StoreFromAnEmptyListLeavesTheRememberedWords) {
    make_list(S1_LIST_B, {});
    psp_write32(kScreen + S1_ACTIVE, kScreen + S1_LIST_B);
    g_pred[0] = true;
    for (int32_t mode : {0, 2}) {
        psp_write32(kScreen + S1_MODE, (uint32_t)mode);
        call(0x47F18, {kScreen, 0});
    }
    for (uint32_t a : {data_progress::globals::SCRIPT_VAR_82, data_progress::globals::SCRIPT_VAR_84,
                       data_progress::globals::SCRIPT_VAR_2})
        EXPECT_EQ(w(a), 0xA5A51111u);
    EXPECT_EQ(w(data_progress::globals::MASK64), 0x12345678u);
    EXPECT_TRUE(of(flow::SCREEN1_EXIT).empty());
    EXPECT_EQ(m1_guard_count(M1_GUARD_NO_ENTRY), 4u); // the walk and the store, per mode
}

// The flag number is 470 plus the chosen id, with 1000 taken off ids of the second range: 101
// gives 571, 1023 gives 23 + 470 = 493, 7 gives 477 and 1002 gives 472. The order is that of the
// list.
TEST_F(MenuScreen1Choice, NewFlagsAreClearedByChosenIdOfListA) {
    make_list(S1_LIST_A, {{101, 1101}, {23, 1023, 86, 1086, 0, 4, 1}, {7, 1007, 0, 0, 0, 2, 0},
                          {4, 1004, 2, 1002, 0, 4, 3}});
    // List B is active but its id 300 must clear nothing. Its nodes need their own base address,
    // or they would overwrite those of list A.
    make_list(S1_LIST_B, {{300}}, kNodes + 0x1000);
    psp_write32(kScreen + S1_ACTIVE, kScreen + S1_LIST_B);
    call(0x4822C, {kScreen});
    std::vector<uint32_t> cleared;
    for (const Call& c : of(data_progress::CLEAR_FLAG)) {
        EXPECT_EQ(c.args[0], data_progress::globals::PROGRESS_MODEL);
        cleared.push_back(c.args[1]);
    }
    EXPECT_EQ(cleared, (std::vector<uint32_t>{571, 493, 477, 472}));
    g_log.clear();
    make_list(S1_LIST_A, {});
    call(0x4822C, {kScreen});
    EXPECT_TRUE(of(data_progress::CLEAR_FLAG).empty());
}

// The planted formats print their own address, so the hashed name shows both the format chosen and
// the number printed. Ids above 1000 lose 1000 first: 1007 prints 7 and 3000 prints 2000. From
// 3001 on the text comes from a database record, with column 0x13 up to 4000 and 0x14 from 4001.
TEST_F(MenuScreen1Choice, PanelLabelByIdRange) {
    g_db[3500] = kRecords;
    g_db[4001] = kRecords + 0x100;
    g_db[3001] = kRecords + 0x200;
    kit::plant32(kRecords + 4, {0x55});
    kit::plant32(kRecords + 0x104, {0x66});
    kit::plant32(kRecords + 0x204, {0x77});
    // id, hashed name or 0, column, text key
    const struct { int16_t id; const char* name; uint32_t column; uint32_t key; } rows[] = {
        {7, "E818C:7", 0, 0}, {99, "E818C:99", 0, 0}, {100, "E8198:100", 0, 0}, {123, "E8198:123", 0, 0},
        {1007, "E818C:7", 0, 0}, {1028, "E8180:28", 0, 0}, {1054, "E8180:54", 0, 0}, {28, "E818C:28", 0, 0},
        {54, "E818C:54", 0, 0}, {3000, "E8198:2000", 0, 0}, {-5, "E818C:-5", 0, 0},
        {3001, nullptr, 0x13, 0x77}, {3500, nullptr, 0x13, 0x55}, {4000, nullptr, 0x13, 0}, {4001, nullptr, 0x14, 0x66}};
    for (const auto& r : rows) {
        g_log.clear();
        // A new list also resets the current entry and the position, so the panel has to look up
        // this row's id afresh.
        make_list(S1_LIST_A, {{r.id}});
        call(0x482DC, {kScreen});
        const auto by_hash = of(ui_screens::ITEM_TEXT_BY_KEY), by_text = of(ui_screens::ITEM_TEXT_BY_STRING);
        if (r.name) {
            ASSERT_EQ(by_hash.size(), 1u) << r.id;
            EXPECT_EQ(by_hash[0].args[0], kPage);
            EXPECT_EQ(by_hash[0].args[2], 5u);
            EXPECT_EQ(by_hash[0].args[3], kit::name_hash(r.name)) << r.id;
            EXPECT_TRUE(by_text.empty());
        } else {
            const auto q = of(data_tables::QUERY_RECORD_SET);
            ASSERT_EQ(q.size(), 1u) << r.id;
            EXPECT_EQ(q[0].args[0], data_tables::globals::GAME_DATABASE);
            EXPECT_EQ(q[0].args[1], r.column) << r.id;
            EXPECT_EQ(q[0].args[2], (uint32_t)r.id);
            // Id 4000 has no planted record, so the query fake answers with a null record. The
            // panel must then set no text, and this one row accounts for the guard count at the
            // end.
            ASSERT_EQ(by_text.size(), r.key ? 1u : 0u) << r.id;
            if (r.key) {
                // The ENTRY_TEXT fake returns 0x7000 plus the key, so this value shows that the
                // key was read at offset 4 of the record.
                EXPECT_EQ(by_text[0].args[3], 0x7000u + r.key) << r.id;
            }
            EXPECT_TRUE(by_hash.empty());
        }
    }
    EXPECT_EQ(m1_guard_count(M1_GUARD_NO_RECORD), 1u);
}

TEST_F(MenuScreen1Choice, PanelMeasuresTheBoxAndTheText) {
    // A nonzero answer for the part lets the panel go on from the label to the measuring.
    g_part = kPart4;
    psp_write_f32(kText + 132, 200.9f);
    psp_write_f32(kText + 136, 230.5f);
    psp_write32(kScreen + S1_SCROLL, 0xFFFFFF00u);
    make_list(S1_LIST_A, {{7}, {8}});
    psp_write32(kScreen + S1_LIST_A + EL_POS, 1);
    call(0x482DC, {kScreen});
    EXPECT_NE(sw(S1_LIST_A + EL_CURRENT), 0u);
    EXPECT_EQ(of(ui_screens::ITEM_TEXT_BY_KEY)[0].args[3], kit::name_hash("E818C:8"));
    // The placement fake writes 1.5 + 10 * w into word w, so word 5 holds 51.5 and word 6 holds
    // 61.5; both are cut to whole numbers.
    EXPECT_EQ(sw(S1_BOX_W), 51u); // float +20 of the record, 51.5 truncated
    EXPECT_EQ(sw(S1_BOX_H), 61u);
    EXPECT_EQ(sw(S1_TEXT), kText);
    EXPECT_EQ(sw(S1_TEXT_W), 200u);
    EXPECT_EQ(sw(S1_TEXT_H), 230u);
    const struct { uint32_t at; float v; } fl[] = {{460, 0.75f}, {464, 1.75f}, {468, 2.75f}, {444, 6.75f},
                                                   {448, 7.75f}, {452, 8.75f}, {456, 9.75f}};
    // The text object holds k + 0.75 in word k of its box. Words 0 to 2 must land at 460 to 468
    // and words 6 to 9 at 444 to 456, so the fraction and number show where each value came from.
    for (const auto& f : fl) EXPECT_EQ(psp_read_f32(kScreen + f.at), f.v) << f.at;
    EXPECT_EQ(sw(S1_SCROLL), 0u);
    EXPECT_EQ(of(ui_text::READ_BOX).size(), 3u);
    // Without part 4 the label is still set and the measures stay.
    g_part = 0;
    g_log.clear();
    psp_write32(kScreen + S1_SCROLL, 0xFFFFFF00u);
    psp_write32(kScreen + S1_BOX_W, 5);
    call(0x482DC, {kScreen});
    EXPECT_EQ(of(ui_screens::ITEM_TEXT_BY_KEY).size(), 1u);
    EXPECT_EQ(sw(S1_BOX_W), 5u);
    EXPECT_EQ(sw(S1_SCROLL), 0xFFFFFF00u);
}

// The log must be empty, not just free of text calls, so neither case may reach any fake. Mode 1
// returns before it looks for an entry, which is why only the empty list adds to the guard count.
TEST_F(MenuScreen1Choice, PanelShowsNothingInModeOneOrForAnEmptyList) {
    make_list(S1_LIST_A, {{7}});
    g_part = kPart4;
    psp_write32(kScreen + S1_MODE, 1);
    call(0x482DC, {kScreen});
    EXPECT_TRUE(g_log.empty());
    psp_write32(kScreen + S1_MODE, 0);
    make_list(S1_LIST_A, {});
    call(0x482DC, {kScreen});
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(m1_guard_count(M1_GUARD_NO_ENTRY), 1u);
}
