// The playlist: append, remove, clear, fill and undo as list states with
// the undo copy, and the option labels.
#include "screen9_kit.h"
#include "guest/scenes/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/screens/exports.h"

namespace s9 {
namespace {

// Exercises the edits of the 99-slot playlist as transitions between list states, each made of
// ids, count, cursor and first visible row. Append, remove and fill save the old list before
// changing it, clear does not, and undo restores that copy once and then marks it used. Fill saves
// once at its start and blocks the copies its own appends would take, so a single undo brings back
// the list from before the whole fill. Other tests check which bytes an edit may write, how
// out-of-range or incomplete input ends, and the option labels.
std::vector<int> seq(int first, int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(first + i);
    return v;
}
// The ids are written straight into their slots after set_list has placed the cursor and first
// row, and the count is then set to match.
void set_ids(const std::vector<int>& ids, int cursor, int top) {
    set_list({}, cursor, top);
    for (size_t i = 0; i < ids.size(); ++i) psp_write16(kObj + LIST_IDS + 2 * (uint32_t)i, (uint32_t)ids[i]);
    psp_write16(kObj + LIST_COUNT, (uint32_t)ids.size());
}

// One edit with the list before and after it. The ListState members run ids, count, cursor, first
// visible row.
struct EditCase {
    const char* name;
    std::vector<int> ids;
    int cursor, top;
    uint32_t fn;
    uint32_t arg;
    ListState after;
    bool copied; // the undo copy holds the list as it was before
};

TEST_F(Screen9, EditsGiveTheseListStates) {
    std::vector<int> full = seq(100, 99), full_less = seq(100, 98);
    std::vector<int> twenty_less = seq(100, 20);
    twenty_less.erase(twenty_less.begin() + 12);
    std::vector<int> fifteen_less = seq(100, 14);
    std::vector<int> twenty_less_at_14 = seq(100, 20);
    twenty_less_at_14.erase(twenty_less_at_14.begin() + 14);
    // An append puts the cursor on the new entry and the first row at count - 10, not below 0: 99
    // entries give 89. Ids are stored as halves, so 0x12345 becomes 0x2345. A removal moves a
    // first row above 0 up by one, even when the removed entry is below the cursor.
    const std::vector<EditCase> cases = {
        {"append to empty", {}, 0, 0, F_APPEND, 7, {{7}, 1, 0, 0}, true},
        {"append the tenth", seq(100, 9), 8, 0, F_APPEND, 7, {[] { auto v = seq(100, 9); v.push_back(7); return v; }(), 10, 9, 0}, true},
        {"append the 99th", seq(100, 98), 97, 88, F_APPEND, 0x12345, {[] { auto v = seq(100, 98); v.push_back(0x2345); return v; }(), 99, 98, 89}, true},
        {"append to full", full, 98, 89, F_APPEND, 7, {full, 99, 98, 89}, false},
        {"remove the only entry", {42}, 0, 0, F_REMOVE, 0, {{}, 0, -1, 0}, true},
        {"remove at 98 of full", full, 98, 89, F_REMOVE, 98, {full_less, 98, 97, 88}, true},
        {"remove in the window", seq(100, 20), 12, 5, F_REMOVE, 12, {twenty_less, 19, 12, 4}, true},
        {"remove the last row", seq(100, 10), 9, 0, F_REMOVE, 9, {seq(100, 9), 9, 8, 0}, true},
        {"remove below moves the top up", seq(100, 15), 5, 3, F_REMOVE, 14, {fifteen_less, 14, 5, 2}, true},
        // The top steps up, then back down to keep the cursor on the last visible row.
        {"remove on the last visible row", seq(100, 20), 14, 5, F_REMOVE, 14, {twenty_less_at_14, 19, 14, 5}, true},
        {"remove on empty", {}, 0, 0, F_REMOVE, 0, {{}, 0, 0, 0}, false},
        {"clear", seq(100, 30), 25, 20, F_CLEAR, 0, {{}, 0, 0, 0}, false},
    };
    for (const EditCase& k : cases) {
        SCOPED_TRACE(k.name);
        setup();
        // With the flag cleared first, a 1 after the call can only come from this edit.
        psp_write32(kObj + SAVED_VALID, 0);
        set_ids(k.ids, k.cursor, k.top);
        const ListState before = list_state();
        rk::call(k.fn, {kObj, k.arg});
        EXPECT_EQ(list_state(), k.after);
        EXPECT_EQ(w(kObj + SAVED_VALID), k.copied ? 1u : 0u);
        if (k.copied) {
            EXPECT_EQ(saved_state(), before);
            EXPECT_EQ(calls_to(kNidMemcpy).size(), 1u);
        } else {
            EXPECT_TRUE(calls_to(kNidMemcpy).empty());
        }
        // An edit that changes the list through append or remove redraws the entry view once. A
        // clear, a refused append and a removal from an empty list do not.
        EXPECT_EQ(shown_entries().size(), (k.fn == F_CLEAR || !k.copied) ? 0u : 1u);
    }
}

// The append writes the cursor, the count, the new entry and the undo copy;
// below ten ids the first visible row stays.
TEST_F(Screen9, AnAppendWritesOnlyTheListAndItsCopy) {
    set_list({1, 2, 3}, 0, 0);
    psp_write32(kObj + SNAPSHOT_OFF, 0);
    // The listed ranges keep the values planted by the test. The 198 bytes at 316 are the 99
    // two-byte ids, so the fourth id lands at 316 + 6 = 322.
    kit::Untouched u(kObj, SIZE, {{304, 4}, {312, 2}, {314, 2}, {316, 198}, {728, 4}});
    rk::call(F_APPEND, {kObj, 9});
    EXPECT_TRUE(u.only({{304, 4}, {314, 2}, {316 + 2 * 3, 2}, {520, 4}, {524, 198}, {722, 6}}));
    EXPECT_EQ(list_state(), (ListState{{1, 2, 3, 9}, 4, 3, 0}));
}

// Each edit writes the list fields its steps name and nothing else of the
// object.
TEST_F(Screen9, EditsWriteOnlyTheirFields) {
    struct Edit {
        const char* name;
        uint32_t fn, arg;
        kit::Fields changed;
    };
    const kit::Fields planted = {{304, 4}, {312, 2}, {314, 2}, {316, 198}, {520, 4}, {524, 198}, {722, 6}, {728, 4}};
    const Edit edits[] = {
        {"clear", F_CLEAR, 0, {{304, 4}, {312, 2}, {314, 2}, {316, 198}}},
        {"remove", F_REMOVE, 1, {{304, 4}, {312, 2}, {314, 2}, {316, 198}, {520, 4}, {524, 198}, {722, 6}}},
        {"undo", F_UNDO, 0, {{304, 4}, {312, 2}, {314, 2}, {316, 198}, {520, 4}}},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        setup();
        set_list({1, 2, 3}, 2, 0);
        // Gives the undo case a valid copy to restore; without one, undo leaves the list alone.
        rk::call(F_SNAPSHOT, {kObj});
        kit::Untouched u(kObj, SIZE, planted);
        rk::call(e.fn, {kObj, e.arg});
        EXPECT_TRUE(u.only(e.changed));
    }
}

// The removal leaves the cursor at -1, which has no slot, so the entry view falls back to the
// empty entry.
TEST_F(Screen9, RemovingTheOnlyEntryShowsTheEmptyEntry) {
    set_list({42}, 0, 0);
    rk::call(F_REMOVE, {kObj, 0});
    EXPECT_EQ(shown_entries(), std::vector<uint32_t>{5000u});
}

TEST_F(Screen9, AnAppendDuringAFillTakesNoCopy) {
    set_list({1, 2}, 1, 0);
    psp_write32(kObj + SAVED_VALID, 0);
    // A nonzero flag suppresses the copy but not the append. Id 2 is already in the list and is
    // added again, so duplicates are allowed.
    psp_write32(kObj + SNAPSHOT_OFF, 1);
    rk::call(F_APPEND, {kObj, 2});
    EXPECT_EQ(list_state(), (ListState{{1, 2, 2}, 3, 2, 0}));
    EXPECT_EQ(w(kObj + SAVED_VALID), 0u);
}

// The fill clears the list, then appends ids from the header's index onward. It stops at 99
// entries or when the first id comes round again, whichever is sooner.
TEST_F(Screen9, FillTakesTheDirectoryFromTheHeaderItemOn) {
    struct Case {
        const char* name;
        std::vector<uint32_t> dir;
        int32_t index;
        std::vector<int> ids;
    };
    std::vector<uint32_t> big;
    for (uint32_t i = 0; i < 120; ++i) big.push_back(200 + i);
    // In the third case the second 10 ends the fill, so 13 is never taken. In the last, index -1
    // of three items wraps to item 2, so 12 comes first.
    const std::vector<Case> cases = {
        {"wraps at the end", {10, 11, 12, 13, 14}, 3, {13, 14, 10, 11, 12}},
        {"stops at 99", big, 7, seq(207, 99)},
        {"ends where the first id recurs", {10, 11, 12, 10, 13}, 0, {10, 11, 12}},
        {"a negative index wraps too", {10, 11, 12}, -1, {12, 10, 11}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        setup();
        psp_write32(kScene + scenes::layered_scene::LISTS, kDir);
        for (size_t i = 0; i < k.dir.size(); ++i) {
            const uint32_t item = kItems + 16 * (uint32_t)i,
                           rec = kRecords + 0x1000 + scenes::list_record::SIZE * (uint32_t)i;
            // An id is reached in three steps: the directory's pointer at 348 + 4i, the item's
            // record pointer, then the record's id.
            psp_write32(kDir + 348 + 4 * (uint32_t)i, item);
            psp_write32(item + scenes::list_item::RECORD, rec);
            psp_write32(rec + scenes::list_record::ID, k.dir[i]);
        }
        psp_write16(kDir + scenes::item_list_set::KIND1_COUNT, (uint32_t)k.dir.size());
        set_list({5, 6}, 1, 0);
        psp_write32(kObj + ITEM_INDEX, (uint32_t)k.index);
        rk::call(F_FILL, {kObj});
        const int n = (int)k.ids.size();
        // The cursor ends on the last entry. With 99 ids the first row is 89; with 5 it stays 0.
        EXPECT_EQ(list_state(), (ListState{k.ids, n, n - 1, n >= 10 ? n - 10 : 0}));
        EXPECT_EQ((int32_t)w(kObj + ITEM_INDEX), k.index);
        // The copy switch must be back at 0 after the fill, or later edits would save nothing for
        // undo.
        EXPECT_EQ(w(kObj + SNAPSHOT_OFF), 0u);
        EXPECT_EQ(saved_state(), (ListState{{5, 6}, 2, 1, 0}));
        EXPECT_EQ(calls_to(kNidMemcpy).size(), 1u); // the fill's own copy only
        EXPECT_EQ(guard_count(G_NO_ITEM) + guard_count(G_NO_DIRECTORY), 0u);
        // The undo brings back the list from before the fill, once.
        rk::call(F_UNDO, {kObj});
        EXPECT_EQ(list_state(), (ListState{{5, 6}, 2, 1, 0}));
        rk::call(F_FILL, {kObj});
        rk::call(F_UNDO, {kObj});
        const ListState once = list_state();
        // The first undo used up the copy, so this second one must leave the list unchanged.
        rk::call(F_UNDO, {kObj});
        EXPECT_EQ(list_state(), once);
    }
}

// An absent directory and an empty one end alike: the old list is saved and cleared, the guard
// counts once, and no item is looked up.
TEST_F(Screen9, AFillWithoutSongItemsStopsAfterTheClear) {
    for (bool with_directory : {false, true}) {
        setup();
        if (with_directory) directory({});
        else
            psp_write32(kScene + scenes::layered_scene::LISTS, 0);
        set_list({5, 6}, 1, 0);
        psp_write32(kObj + ITEM_INDEX, 4);
        rk::call(F_FILL, {kObj});
        EXPECT_EQ(list_state(), (ListState{{}, 0, 0, 0}));
        EXPECT_EQ(saved_state(), (ListState{{5, 6}, 2, 1, 0}));
        EXPECT_EQ(w(kObj + ITEM_INDEX), 4u);
        EXPECT_EQ(w(kObj + SNAPSHOT_OFF), 0u);
        EXPECT_TRUE(calls_to(scenes::ITEM_LIST_AT).empty());
        EXPECT_EQ(guard_count(G_NO_DIRECTORY), 1u);
    }
    // The nearest case that fills: one song item.
    setup();
    directory({9});
    rk::call(F_FILL, {kObj});
    EXPECT_EQ(list_state(), (ListState{{9}, 1, 0, 0}));
    EXPECT_EQ(guard_count(G_NO_DIRECTORY), 0u);
}

TEST_F(Screen9, AFillOverAnItemWithoutARecordStops) {
    directory({10, 11, 12});
    // Item 0 has already been appended when item 1 turns out to have no record. The fill keeps
    // that entry and still switches the copies back on.
    psp_write32(kItems + 16 * 1 + scenes::list_item::RECORD, 0);
    rk::call(F_FILL, {kObj});
    EXPECT_EQ(list_state(), (ListState{{10}, 1, 0, 0}));
    EXPECT_EQ(guard_count(G_NO_ITEM), 1u);
    EXPECT_EQ(w(kObj + SNAPSHOT_OFF), 0u);
}

TEST_F(Screen9, UndoWithoutACopyAndClearKeepTheCopy) {
    set_list({1, 2, 3}, 2, 0);
    psp_write32(kObj + SAVED_VALID, 0);
    rk::call(F_UNDO, {kObj});
    EXPECT_EQ(list_state(), (ListState{{1, 2, 3}, 3, 2, 0}));
    // An undo with no copy returns without a single logged call, so nothing is redrawn either.
    EXPECT_TRUE(g_log.empty());
    rk::call(F_APPEND, {kObj, 4});
    // The clear takes no copy of its own, so the undo goes back past it to the three ids from
    // before the append.
    rk::call(F_CLEAR, {kObj});
    EXPECT_EQ(w(kObj + SAVED_VALID), 1u);
    psp_write32(kObj + LIST_CURSOR, 0x12345678u); // the undo writes the whole cursor word
    rk::call(F_UNDO, {kObj});
    EXPECT_EQ(list_state(), (ListState{{1, 2, 3}, 3, 2, 0}));
    EXPECT_EQ(w(kObj + SAVED_VALID), 0u);
    EXPECT_EQ(shown_entries().back(), 3u);
}

TEST_F(Screen9, UndoRestoresTheLowHalfOfTheCursorSignExtended) {
    set_list({1}, 0, 0);
    psp_write32(kObj + SAVED_VALID, 1);
    psp_write16(kObj + SAVED_COUNT, 0);
    // 0xFFFF has to come back as the word -1, not 65535, for the cursor to mean no entry.
    psp_write16(kObj + SAVED_CURSOR, 0xFFFF);
    psp_write16(kObj + SAVED_TOP, 0);
    for (uint32_t i = 0; i < LIST_SLOTS; ++i) psp_write16(kObj + SAVED_IDS + 2 * i, 0xFFFF);
    rk::call(F_UNDO, {kObj});
    EXPECT_EQ(list_state(), (ListState{{}, 0, -1, 0}));
    EXPECT_EQ(shown_entries(), std::vector<uint32_t>{5000u});
}

// Both positions drop the first id. The guard counts only for -1, whose store would go to 316 - 2
// = 314, the count.
TEST_F(Screen9, RemovalAtANegativePositionWritesNothingOutsideTheList) {
    // Position -1 would store over list_count; the nearest edge, position
    // 0, shifts the same ids.
    for (int p : {-1, 0}) {
        setup();
        set_list({1, 2, 3}, 0, 0);
        rk::call(F_REMOVE, {kObj, (uint32_t)p});
        EXPECT_EQ(list_state(), (ListState{{2, 3}, 2, 0, 0})) << p;
        EXPECT_EQ(guard_count(G_LIST_SLOT) != 0, p < 0);
    }
}

TEST_F(Screen9, ClearLoopResumesFromItsRegisters) {
    set_list({1, 2, 3, 4}, 3, 1);
    // Resumes at slot 2: the pointer is already 2 * 2 = 4 bytes on and must agree with the index.
    // The stored value comes from the third argument, so 0x7777 shows that the register is used.
    kit::call(F_CLEAR_LOOP, {kObj, kObj + 4, 0x7777, 2});
    std::vector<int> ids(LIST_SLOTS, 0x7777);
    ids[0] = 1;
    ids[1] = 2;
    // Once the slots are written, the loop's tail also zeroes the count, cursor and first row.
    EXPECT_EQ(list_state(), (ListState{ids, 0, 0, 0}));
}

TEST_F(Screen9, OptionLabelsShowNamesOnlyWhenOpenIsOne) {
    // The three labels' resource names, as the module's data holds them.
    kit::plant_str(LABEL_0, "optA");
    kit::plant_str(LABEL_1, "optB");
    kit::plant_str(LABEL_2, "optC");
    const uint32_t a = kit::name_hash("optA"), b = kit::name_hash("optB"), c = kit::name_hash("optC");
    // Value 2 is there to show that the labels need exactly 1, not just a nonzero value.
    for (uint32_t open : {1u, 0u, 2u}) {
        g_log.clear();
        rk::call(F_LABELS, {kObj, open});
        const std::vector<uint32_t> elements = {0, 1, 2, 3, 4, 5};
        if (open == 1) {
            // The three names are used twice, for elements 0..2 and again for 3..5, and are hashed
            // anew each time.
            EXPECT_EQ(arg_of(sys::NAME_HASH, 0),
                      (std::vector<uint32_t>{LABEL_0, LABEL_1, LABEL_2, LABEL_0, LABEL_1, LABEL_2}));
            EXPECT_EQ(arg_of(ui_screens::ITEM_TEXT_BY_KEY, 1), elements);
            EXPECT_EQ(arg_of(ui_screens::ITEM_TEXT_BY_KEY, 3),
                      (std::vector<uint32_t>{a, b, c, a, b, c}));
            EXPECT_EQ(arg_of(ui_screens::ITEM_TEXT_BY_KEY, 2), std::vector<uint32_t>(6, 5));
            EXPECT_TRUE(calls_to(ui_screens::ITEM_TEXT_BY_STRING).empty());
        } else {
            EXPECT_EQ(arg_of(ui_screens::ITEM_TEXT_BY_STRING, 1), elements);
            EXPECT_EQ(arg_of(ui_screens::ITEM_TEXT_BY_STRING, 3), std::vector<uint32_t>(6, 0xEB524u));
            EXPECT_EQ(arg_of(ui_screens::ITEM_TEXT_BY_STRING, 2), std::vector<uint32_t>(6, 5));
            EXPECT_TRUE(calls_to(ui_screens::ITEM_TEXT_BY_KEY).empty());
        }
    }
}

} // namespace
} // namespace s9
