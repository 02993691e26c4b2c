// The screen object, the current-item lookups, the cursor memory and the
// set-up and close.
#include "screen0_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/scenes/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace {

using namespace s0k;

// Runs the screen's routines by guest address on planted memory: constructor and destructor, the
// two item lookups, the cursor save and restore at 0x50D10, the set-up at 0x51178 and the close at
// 0x513A8. Calls they make to other modules land in g_log, where the tests read arguments and
// order. Row loops reuse the same guest memory, so a pass plants again what it depends on.
class Screen0Object : public Screen0Test {};

// The object is flooded with 0xA5 first, so a field that reads 0 or 0xFFFF afterwards was written
// by the constructor, and one still reading 0xA5 was not.
TEST_F(Screen0Object, ConstructorLeavesTheDescribedFieldsAndNoOthers) {
    kit::fill(kScreen, SC0_SIZE, 0xA5);
    EXPECT_EQ(call(0x50AF4, {kScreen}), kScreen);
    EXPECT_EQ(rd32(kScreen + ui_screens::menu_screen::VTABLE), 0xF7108u);
    for (uint32_t o : {4u, 8u, 12u, 16u, 20u, 24u, 36u, 108u, 112u, 188u, 192u, 196u, 200u, 1876u, 1884u, 1888u})
        EXPECT_EQ(rd32(kScreen + o), 0u) << o;
    for (uint32_t o : {0u, 28u, 204u, 206u, 208u, 2018u}) EXPECT_EQ(psp_read16(kScreen + o), 0u) << o;
    EXPECT_EQ(rd32(kScreen + SC0_STEP_CD), 0xFFFFFFFFu);
    EXPECT_EQ(psp_read16(kScreen + SC0_STOP_CD), 0xFFFFu);
    // The two 616-byte lists lie back to back, so one compare covers both. A list has the current
    // tab at +0, the tab count at +2, then halfword arrays of 102 entries with the cursors first,
    // at +4: 4 + 3 * 2 * 102 = 616.
    EXPECT_EQ(kit::bytes(kScreen + SC0_CAT, 2 * 616), std::vector<uint8_t>(2 * 616, 0));
    // Written later by the set-up and the element build.
    for (uint32_t o : {40u, 44u, 216u, 608u, 1844u, 1852u, 1892u}) EXPECT_EQ(psp_read8(kScreen + o), 0xA5u) << o;
}

TEST_F(Screen0Object, DestructorResetsTheClassAndFreesOnlyWithBitZero) {
    // A null object is ignored even with the free bit set in the second argument.
    call(0x50C1C, {0, 3});
    EXPECT_TRUE(g_log.empty());
    wr32(kScreen + ui_screens::menu_screen::VTABLE, 0xF7108);
    call(0x50C1C, {kScreen, 0});
    EXPECT_EQ(rd32(kScreen + ui_screens::menu_screen::VTABLE), 0xF78B0u);
    EXPECT_TRUE(g_log.empty());
    call(0x50C1C, {kScreen, 3});
    ASSERT_EQ(count(sys::HEAP_DELETE), 1u);
    EXPECT_EQ(args(nth(sys::HEAP_DELETE, 0), 2), (std::vector<uint32_t>{sys::globals::HEAP, kScreen}));
}

TEST_F(Screen0Object, EmptyRoutineChangesNothing) {
    const auto before = kit::bytes(kScreen, SC0_SIZE);
    // Each register from AT up to, but not including, S0 gets a value of its own, so a stray write
    // shows. A0 must hold the object in the snapshot because the call loads it there.
    for (int r = PSP_AT; r < PSP_S0; ++r) psp_cpu.gpr[r] = 0x1000u + (uint32_t)r;
    psp_cpu.gpr[PSP_A0] = kScreen;
    const auto regs = psp_cpu;
    call(0x51170, {kScreen});
    for (int r = PSP_AT; r < PSP_S0; ++r) EXPECT_EQ(psp_cpu.gpr[r], regs.gpr[r]) << r;
    EXPECT_EQ(kit::bytes(kScreen, SC0_SIZE), before);
}

TEST_F(Screen0Object, CategoryLookupMapsTabsToCategories) {
    struct Row { int16_t tab; uint32_t category; };
    // Tabs 0 to 2 are their own category; a tab outside that range, 3 or -1 here, falls back to
    // category 0.
    for (Row row : {Row{0, 0}, Row{1, 1}, Row{2, 2}, Row{3, 0}, Row{-1, 0}}) {
        g_log.clear();
        wr16(kScreen + SC0_CAT, (uint32_t)row.tab);
        // The cursor is read at the raw tab index, before the mapping: tab 3 reads +10, and tab -1
        // reads +2, the halfword that otherwise holds the tab count.
        wr16(kScreen + SC0_CAT + 4 + 2 * row.tab, 7);
        call(0x50C94, {kScreen});
        EXPECT_EQ(args(nth(scenes::ITEM_LIST_AT, 0), 3), (std::vector<uint32_t>{kScene, row.category, 7})) << row.tab;
    }
    // The group lookup passes the tab unmapped and adds the view mode as a fourth argument. Its
    // cursor is a signed halfword: tab 5 reads +4 + 2 * 5 = +14, and 0xFFFE arrives as -2.
    wr16(kScreen + SC0_GRP, 5);
    wr16(kScreen + SC0_GRP + 4 + 10, 0xFFFE);
    wr16(kScreen + SC0_VIEW, 6);
    call(0x50C58, {kScreen});
    EXPECT_EQ(args(nth(scenes::GROUPED_ITEM_AT, 0), 4), (std::vector<uint32_t>{kScene, 5, 0xFFFFFFFE, 6}));
}

// ---- cursor memory ----

struct SlotRow {
    // The three words choose the slot together. The last two rows of kSlots agree on the first
    // two, 5 and 3, and differ in the third: 1 gives the SCRIPT_VAR_196 slot, 0 the SCRIPT_VAR_198
    // slot.
    uint32_t mode1, mode0, mode2; // 0x187744, 0x187748, 0x187754
    uint32_t words;               // value word; tab word at +4
    // Guest address of a 64-bit mask, low word first. Its bits in MASK64 record that the group
    // list was open. The slot without a mask cannot record that, and save and restore return 0 for
    // it instead of 1.
    uint32_t mask;                // 0 for slot 0
};
// The array position is not the slot number: the row with mask 0, at index 1, is the one the tests
// call slot 0.
constexpr SlotRow kSlots[] = {
    {1, 7, 7, data_progress::globals::SCRIPT_VAR_192, kMask1},
    {0, 0, 1, data_progress::globals::SCRIPT_VAR_194, 0},
    {5, 3, 1, data_progress::globals::SCRIPT_VAR_196, kMask2},
    {5, 3, 0, data_progress::globals::SCRIPT_VAR_198, kMask3},
};

void plant_slot(const SlotRow& s) {
    kit::plant32(data_progress::globals::SCRIPT_VAR_49, {s.mode1});
    kit::plant32(data_progress::globals::SCRIPT_VAR_50, {s.mode0});
    kit::plant32(data_progress::globals::SCRIPT_VAR_53, {s.mode2});
    // The masks share no bits and have some in both halves, so using another slot's mask, or half
    // of the right one, changes the result.
    kit::plant32(kMask1, {0x000000F0, 0x1});
    kit::plant32(kMask2, {0x00000F00, 0x2});
    kit::plant32(kMask3, {0x0000F000, 0x4});
    kit::plant32(kMaskMatch, {0, 0});
}

TEST_F(Screen0Object, SaveAndRestoreRoundTripPerSlot) {
    for (const SlotRow& slot : kSlots) {
        for (bool group : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::hex << slot.words << " group " << group);
            plant_slot(slot);
            // The start value has bits inside and outside the masks. With kMask1, saving the group
            // list gives 0x5A5A5AFA and 0x80000001, saving the category list 0x5A5A5A0A and
            // 0x80000000; unrelated bits survive both ways.
            kit::plant32(data_progress::globals::MASK64, {0x5A5A5A5A, 0x80000000});
            kit::fill(slot.words, 8, 0xCC);
            kit::fill(kScreen + SC0_CAT, 2 * 616, 0);
            wr16(kScreen + SC0_VIEW, 4);
            wr32(kScreen + SC0_GROUP_ON, group ? 1 : 0);
            wr16(kScreen + (group ? SC0_GRP : SC0_CAT), 2);
            wr16(kScreen + (group ? SC0_GRP : SC0_CAT) + 4 + 4, 9);
            const bool remembers_group = group && slot.mask != 0;
            EXPECT_EQ(call(0x50D10, {kScreen, 0}), slot.mask ? 1u : 0u);
            EXPECT_EQ(rd32(data_progress::globals::SCRIPT_VAR_87), 4u);
            // Slot 0 always remembers the category list (here tab 0).
            EXPECT_EQ(rd32(slot.words + 4), group && !slot.mask ? 0u : 2u);
            if (slot.mask) {
                const uint32_t mlo = rd32(slot.mask), mhi = rd32(slot.mask + 4);
                EXPECT_EQ(rd32(data_progress::globals::MASK64), group ? (0x5A5A5A5Au | mlo) : (0x5A5A5A5Au & ~mlo));
                EXPECT_EQ(rd32(data_progress::globals::MASK64_HIGH),
                          group ? (0x80000000u | mhi) : (0x80000000u & ~mhi));
            } else {
                EXPECT_EQ(rd32(data_progress::globals::MASK64), 0x5A5A5A5Au);
                EXPECT_EQ(rd32(data_progress::globals::MASK64_HIGH), 0x80000000u);
            }
            // A fresh visit: the restore clears the lists and brings the
            // remembered list, tab and key back; it writes no save word.
            const auto saved = kit::bytes(0x187680, 0x530);
            kit::fill(kScreen + SC0_VIEW, 2 + 2 * 616, 0x77);
            wr32(kScreen + SC0_GROUP_ON, 0);
            EXPECT_EQ(call(0x50D10, {kScreen, 1}), slot.mask ? 1u : 0u);
            EXPECT_EQ(kit::bytes(0x187680, 0x530), saved);
            EXPECT_EQ(rd16(kScreen + SC0_VIEW), 4);
            EXPECT_EQ(rd32(kScreen + SC0_GROUP_ON), remembers_group ? 1u : 0u);
            // Slot 0 with the group list open is left out: its save took tab 0 of the zeroed
            // category list, so tab 2 and key(2, 9) do not apply.
            if (!group || slot.mask) {
                const uint32_t list = kScreen + (remembers_group ? SC0_GRP : SC0_CAT);
                EXPECT_EQ(rd16(list), 2);
                // The cursor field comes back holding the saved key, not position 9, so it is no
                // list position until the key has been looked up again.
                EXPECT_EQ(rd16(list + 4 + 4), (int32_t)key(2, 9));
            }
        }
    }
}

TEST_F(Screen0Object, KeysAreStoredSignExtended) {
    plant_slot(kSlots[1]);
    struct Row { uint32_t key, stored; };
    // The stored word is the low halfword of the item's key, sign-extended: 0x12345 becomes
    // 0x2345, 0x9000 has bit 15 set and becomes 0xFFFF9000, and 0x7FFF is the largest that stays
    // positive.
    for (Row row : {Row{0x12345, 0x2345}, Row{0x9000, 0xFFFF9000}, Row{0x7FFF, 0x7FFF}}) {
        kit::plant32(data(0, 3) + 4, {row.key});
        wr16(kScreen + SC0_CAT, 0);
        wr16(kScreen + SC0_CAT + 4, 3);
        call(0x50D10, {kScreen, 0});
        EXPECT_EQ(rd32(data_progress::globals::SCRIPT_VAR_194), row.stored) << std::hex << row.key;
        // The save also overwrites the position in the cursor field with the key's low halfword,
        // so the field changes meaning once a save has run.
        EXPECT_EQ(psp_read16(kScreen + SC0_CAT + 4), row.key & 0xFFFF);
    }
}

TEST_F(Screen0Object, SlotZeroRestoreFromZeroWords) {
    plant_slot(kSlots[1]);
    kit::plant32(data_progress::globals::SCRIPT_VAR_194, {0, 0});
    // 0x33 is neither 0 nor 1, so it shows that a restore from slot 0 leaves the group switch as
    // it was.
    wr32(kScreen + SC0_GROUP_ON, 0x33);
    EXPECT_EQ(call(0x50D10, {kScreen, 1}), 0u);
    EXPECT_EQ(rd16(kScreen + SC0_CAT), 0);
    EXPECT_EQ(rd16(kScreen + SC0_CAT + 4), 0);
    EXPECT_EQ(rd32(kScreen + SC0_GROUP_ON), 0x33u);
}

TEST_F(Screen0Object, RememberedTabOutsideTheArraysRestoresAsTabZero) {
    struct Row { uint32_t tab; int16_t restored; uint32_t refused; };
    plant_slot(kSlots[0]);
    kit::plant32(data_progress::globals::MASK64, {0xF0, 0x1}); // group list remembered
    // The arrays have 102 entries, so 101 is the last tab accepted. The word is cut to a signed
    // halfword before the range test: 0xFFFFFFFF becomes -1 and is refused, 0x10005 becomes 5 and
    // is accepted. The refused column is a running total, since the guard counter is not reset
    // between rows.
    for (Row row : {Row{101, 101, 0}, Row{102, 0, 1}, Row{0xFFFFFFFF, 0, 2}, Row{0x10005, 5, 2}}) {
        kit::fill(kScreen + SC0_GRP, 616, 0x77);
        kit::plant32(data_progress::globals::SCRIPT_VAR_192, {0x1234, row.tab});
        call(0x50D10, {kScreen, 1});
        EXPECT_EQ(rd16(kScreen + SC0_GRP), row.restored) << row.tab;
        EXPECT_EQ(psp_read16(kScreen + SC0_GRP + 4 + 2 * (uint32_t)row.restored), 0x1234u) << row.tab;
        EXPECT_EQ(sc0_guard_count(SC0_GUARD_TAB), row.refused) << row.tab;
        // Nothing past the group list's arrays was written.
        EXPECT_EQ(rd16(kScreen + SC0_SORT), 0);
    }
}

TEST_F(Screen0Object, SaveWithNoItemStoresNothingForThatList) {
    plant_slot(kSlots[0]);
    kit::plant32(data_progress::globals::MASK64, {0, 0});
    kit::plant32(data_progress::globals::SCRIPT_VAR_192, {0xCCCC, 0xCCCC});
    wr32(kScreen + SC0_GROUP_ON, 1);
    wr16(kScreen + SC0_GRP, 1);
    wr16(kScreen + SC0_GRP + 4 + 2, 40);
    g_items = [](uint32_t, int32_t) { return 0u; };
    // The return value goes with the slot having a mask, not with a key being stored, so it is
    // still 1 here.
    EXPECT_EQ(call(0x50D10, {kScreen, 0}), 1u);
    EXPECT_EQ(rd32(data_progress::globals::SCRIPT_VAR_192), 0xCCCCu);
    EXPECT_EQ(rd32(data_progress::globals::SCRIPT_VAR_192 + 4), 0xCCCCu);
    EXPECT_EQ(rd16(kScreen + SC0_GRP + 4 + 2), 40);
    EXPECT_EQ(rd32(data_progress::globals::MASK64), 0u);
    EXPECT_EQ(sc0_guard_count(SC0_GUARD_NO_ITEM), 1u);
    // The nearest case with an item: its key is stored and remembered.
    g_items = planted_item;
    wr16(kScreen + SC0_GRP + 4 + 2, 0);
    call(0x50D10, {kScreen, 0});
    EXPECT_EQ(rd32(data_progress::globals::SCRIPT_VAR_192), key(1, 0));
    EXPECT_EQ(rd32(data_progress::globals::SCRIPT_VAR_192 + 4), 1u);
    EXPECT_EQ(sc0_guard_count(SC0_GUARD_NO_ITEM), 1u);
}

// ---- set-up and close ----

constexpr uint32_t kSceneVt = 0x00300000, kEntry6 = 0x00300100;

// Gives the scene a vtable whose entry 6 the set-up can call. Entries are 8 bytes, so entry 6 is
// at 48: a halfword to add to the object pointer, here 8, and the function address at +4. The
// answer depends on the second argument alone.
void plant_scene_entry6(std::function<uint32_t(uint32_t)> answer_for) {
    wr32(kScene + shell::scene::VTABLE, kSceneVt);
    kit::plant16(kSceneVt + 48, {8});
    kit::plant32(kSceneVt + 52, {kEntry6});
    answer(kEntry6, [answer_for](const Call& c) { return answer_for(c.args[1]); });
}

TEST_F(Screen0Object, SetUpDecidesTheGroupList) {
    // ok says whether the group list may be used, on whether it opens now. The first needs group
    // records and a slot with a mask; the second needs the remembered bits as well.
    struct Row { uint32_t db_count; bool slot_used; uint32_t remembered_group; uint32_t ok, on; };
    const Row rows[] = {
        {0, true, 1, 0, 0},  // no group records: the category list, whatever the memory says
        {4, true, 1, 1, 1},
        {4, true, 0, 1, 0},
        {4, false, 0, 0, 0}, // slot 0
    };
    for (const Row& row : rows) {
        g_log.clear();
        plant_scene_entry6([](uint32_t) { return 0u; });
        plant_slot(row.slot_used ? kSlots[0] : kSlots[1]);
        kit::plant32(data_progress::globals::MASK64, {row.remembered_group ? 0xF0u : 0u, row.remembered_group});
        kit::plant32(data_progress::globals::SCRIPT_VAR_192, {5, 1});
        kit::plant32(data_tables::globals::DB_SET_COUNT, {row.db_count});
        kit::plant32(data_progress::globals::SCRIPT_VAR_189, {0xCC});
        kit::fill(kScreen + 1844, 48, 0xEE);
        wr32(kScreen + ui_screens::menu_screen::LAYERS, 0xA5A5A5A5); // stored whole by the set-up
        wr32(kScreen + ui_screens::menu_screen::PAGE, 0xA5A5A5A5);
        call(0x51178, {kScreen, 0x12345, kMgr, kPage});
        EXPECT_EQ(rd32(kScreen + ui_screens::menu_screen::LAYERS), kMgr);
        EXPECT_EQ(rd32(kScreen + ui_screens::menu_screen::PAGE), kPage);
        EXPECT_EQ(rd32(kScreen + SC0_GROUP_OK), row.ok);
        EXPECT_EQ(rd32(kScreen + SC0_GROUP_ON), row.on);
        EXPECT_EQ(rd32(data_progress::globals::SCRIPT_VAR_189), row.ok);
        // The field is a halfword, so 0x12345 is kept as 0x2345.
        EXPECT_EQ(psp_read16(kScreen + ui_screens::menu_screen::ARENA), 0x2345u);
        EXPECT_EQ(rd32(kScreen + SC0_SORT), 1u);
        for (uint32_t o : {1848u, 1860u, 1864u, 1868u, 1872u, 1884u}) EXPECT_EQ(rd32(kScreen + o), 0u) << o;
        EXPECT_EQ(rd32(kScreen + SC0_PROFILES), 0x14C414u);
        // The table has 31 pointers, 5960 bytes apart, so word 30 points 178800 bytes past word 0.
        EXPECT_EQ(rd32(kScreen + SC0_PROFILES + 4), 0x14C414u + 5960);
        EXPECT_EQ(rd32(kScreen + SC0_PROFILES + 4 * 30), 0x14C414u + 30 * 5960);
        // Word 0 from the local profile, words 1 to 30 from the model's slots.
        EXPECT_EQ(count(data_tables::LOCAL_PROFILE), 1u);
        std::vector<uint32_t> slots;
        for (const Call& c : calls_to(data_progress::PROFILE)) slots.push_back(c.args[1]);
        std::vector<uint32_t> want;
        for (uint32_t i = 1; i <= 30; ++i) want.push_back(i);
        EXPECT_EQ(slots, want);
        EXPECT_EQ(rd32(kScreen + ui_screens::menu_screen::STEP), 0u);
    }
    EXPECT_EQ(callees().front(), (uint32_t)ui_windows::CREATE_DYNAMIC_CUES);
}

TEST_F(Screen0Object, SetUpLoadsTheBundleFromTheSceneSourceWhenThereIsOne) {
    for (uint32_t has_source : {0u, 1u}) {
        g_log.clear();
        uint32_t package_flag = 0;
        // A non-zero argument asks whether the scene has a source; 0 asks for the source itself,
        // answered with 0x777.
        plant_scene_entry6([has_source](uint32_t a1) { return a1 ? has_source : 0x777u; });
        kit::fill(kMgr + ui_layers::ui_layer_manager::LOAD_OPTION, 1, 0);
        // The option byte is sampled inside the handler because it has to be 1 while the load
        // runs; reading it after the set-up would not show that.
        answer(ui_layers::LOAD_BUNDLE, [&package_flag](const Call&) {
            package_flag = psp_read8(kMgr + ui_layers::ui_layer_manager::LOAD_OPTION);
            return 0u;
        });
        answer(ui_layers::LOAD_BUNDLE_FROM, [&package_flag](const Call&) {
            package_flag = psp_read8(kMgr + ui_layers::ui_layer_manager::LOAD_OPTION);
            return 0u;
        });
        call(0x51178, {kScreen, 1, kMgr, kPage});
        const auto e6 = calls_to(kEntry6);
        ASSERT_EQ(e6.size(), has_source ? 2u : 1u);
        EXPECT_EQ(e6[0].args[0], kScene + 8);
        EXPECT_EQ(e6[0].args[1], 1u);
        if (has_source) {
            EXPECT_EQ(e6[1].args[1], 0u);
            EXPECT_EQ(args(nth(ui_layers::LOAD_BUNDLE_FROM, 0), 6),
                      (std::vector<uint32_t>{kMgr, 0x777, 0, 0xE8678u, 2000, 0}));
            EXPECT_EQ(count(ui_layers::LOAD_BUNDLE), 0u);
        } else {
            EXPECT_EQ(args(nth(ui_layers::LOAD_BUNDLE, 0), 5), (std::vector<uint32_t>{kMgr, 0, 0xE8678u, 2000, 0}));
        }
        EXPECT_EQ(package_flag, 1u);
        std::vector<uint32_t> order;
        // Picks four calls out of the log and checks their relative order, so other calls may come
        // between them.
        for (uint32_t a : callees())
            if (a == ui_windows::CREATE_DYNAMIC_CUES || a == ui_screens::ITEM_TABLES || a == ui_list_sources::SOURCE4_CREATE || a == data_tables::OPEN_PLAY_FILES) order.push_back(a);
        EXPECT_EQ(order,
                  (std::vector<uint32_t>{ui_windows::CREATE_DYNAMIC_CUES, ui_screens::ITEM_TABLES, ui_list_sources::SOURCE4_CREATE, data_tables::OPEN_PLAY_FILES}));
        EXPECT_EQ(args(nth(ui_screens::ITEM_TABLES, 0), 3), (std::vector<uint32_t>{kPage, 21, 21}));
        EXPECT_EQ(args(nth(ui_windows::CREATE_DYNAMIC_CUES, 0), 2), (std::vector<uint32_t>{kPage, 20}));
    }
}

// The availability word decides, not which list is open. When set, the group set is released
// before the play files; the play files are released in both cases.
TEST_F(Screen0Object, CloseReleasesTheGroupSetOnlyWhenAvailable) {
    for (uint32_t ok : {0u, 1u}) {
        g_log.clear();
        wr32(kScreen + SC0_GROUP_OK, ok);
        call(0x513A8, {kScreen});
        if (ok) {
            EXPECT_EQ(callees(), (std::vector<uint32_t>{scenes::GROUPED_RELEASE, data_tables::RELEASE_PLAY_FILES}));
            EXPECT_EQ(nth(scenes::GROUPED_RELEASE, 0).args[0], kScene);
        } else {
            EXPECT_EQ(callees(), (std::vector<uint32_t>{data_tables::RELEASE_PLAY_FILES}));
        }
        EXPECT_EQ(nth(data_tables::RELEASE_PLAY_FILES, 0).args[0], (uint32_t)data_tables::globals::GAME_DATABASE);
    }
}

} // namespace
