// The slot-6 screen's init with the item values of each mode, the
// record-view rebuild and the mode refresh.
#include "screen_kit.h"
#include "guest/data/progress/exports.h"
#include "guest/inline/exports.h"
#include "guest/multiplayer/view/exports.h"
#include "guest/scenes/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"

namespace {

using namespace s6;

// The arena id these tests use by default. The rebuild tests use 0xFFFF in the same field for a
// screen without an arena.
constexpr uint32_t kArena = 3;

// Runs the init routine on the kit's screen, layer manager and page. The arena argument carries an
// extra bit above its low half, 0x10003 for arena 3, so a test that reads 3 back from the screen's
// field also proves that only the low 16 bits are kept.
void init(uint32_t arena = kArena) { run(0x4BCF8, {kScreen, 0x10000 + arena, kLm, kPage}); }

// Arguments 1 to 7 of the first MS6_PAGES_PARAMS call, one per item, as 32-bit words so that sign
// extension shows. Argument 0 is the target address and is checked on its own in the binding test.
std::vector<uint32_t> params() {
    const Call c = nth(MS6_PAGES_PARAMS, 0);
    return {c.args[1], c.args[2], c.args[3], c.args[4], c.args[5], c.args[6], c.args[7]};
}

// Words 1, 2 and 3 become the mode of the same number. The last row tells a default from a kept
// value: word 9 with mode 1 already set still reads 1, so an unknown word leaves the field alone,
// and words 4, 7 and 0xFFFFFFFF read 0 only because the mode was 0 before.
TEST(Screen6Init, ScriptWordTwoDecodesTheMode) {
    struct Row {
        uint32_t word, before, mode, view_only, file_arg;
    };
    const Row rows[] = {{0, 0, 0, 0, 0}, {1, 0, 1, 0, 0}, {2, 0, 2, 1, 1}, {3, 0, 3, 0, 0},
                        {4, 0, 0, 0, 0}, {7, 0, 0, 0, 0}, {0xFFFFFFFF, 0, 0, 0, 0}, {9, 1, 1, 0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.word);
        setup(r.before);
        // With scene 7 the hub file start must be called exactly once. The binding test uses scene
        // 5 and expects no such call.
        psp_write32(shell::globals::CURRENT_SCENE_ID, 7);
        psp_write32(data_progress::globals::SCRIPT_VAR_2, r.word);
        // A filler that is neither 0 nor 1, so reading 0 in the modes other than 2 proves that
        // init writes the field in those modes too.
        psp_write32(kScreen + S6_VIEW_ONLY, 0xEEEEEEEE);
        init();
        EXPECT_EQ(w(kScreen + S6_MODE), r.mode);
        EXPECT_EQ(w(kScreen + S6_VIEW_ONLY), r.view_only);
        ASSERT_EQ(count(scenes::MENU_HUB_FILE_START), 1u);
        EXPECT_EQ(nth(scenes::MENU_HUB_FILE_START, 0).args[0], kScene);
        EXPECT_EQ(nth(scenes::MENU_HUB_FILE_START, 0).args[1], r.file_arg);
    }
}

// Runs init once without and once with a bundle source, because the source picks the loader. A
// zero source goes through LOAD_BUNDLE; a nonzero one goes through LOAD_BUNDLE_FROM, which takes
// the source as an extra second argument. The other loader must stay uncalled in either case.
TEST(Screen6Init, BindsThePageLoadsTheBundleAndResetsTheSteps) {
    for (uint32_t source : {0u, 0x08A00000u}) {
        SCOPED_TRACE(source);
        setup(0);
        psp_write32(kScreen + ui_screens::menu_screen::LAYERS, 0);
        psp_write32(kScreen + ui_screens::menu_screen::PAGE, 0);
        psp_write32(shell::globals::CURRENT_SCENE_ID, 5);
        psp_write32(data_progress::globals::SCRIPT_VAR_2, 1);
        // The counter, the exit argument and the state start nonzero, so the zeros expected after
        // init can only come from its reset.
        psp_write16(kScreen + S6_COUNTER, 9);
        psp_write16(kScreen + S6_EXIT_ARG, 9);
        psp_write32(kScreen + S6_STATE, 6);
        // Bit 0x10 is already set, so the expected 0x14 shows that init adds bit 0x04 and keeps
        // what was there.
        psp_write8(gfx_texture::globals::CLIP_SWITCH, 0x10);
        g_source = source;
        init();
        EXPECT_EQ(h(kScreen + ui_screens::menu_screen::ARENA), kArena);
        EXPECT_EQ(w(kScreen + ui_screens::menu_screen::LAYERS), kLm);
        EXPECT_EQ(w(kScreen + ui_screens::menu_screen::PAGE), kPage);
        EXPECT_EQ(psp_read8(gfx_texture::globals::CLIP_SWITCH), 0x14u);
        EXPECT_EQ(psp_read8(kLm + ui_layers::ui_layer_manager::LOAD_OPTION), 1u);
        EXPECT_EQ(count(scenes::MENU_HUB_FILE_START), 0u); // not the hub scene
        // The scene entry runs once when the source is zero and twice when it is not, so the count
        // changes with the branch taken.
        EXPECT_EQ(count(kSceneEntry6), source ? 2u : 1u);
        EXPECT_EQ(nth(kSceneEntry6, 0).args[0], kScene);
        EXPECT_EQ(nth(kSceneEntry6, 0).args[1], 0u);
        if (source) {
            const Call c = nth(ui_layers::LOAD_BUNDLE_FROM, 0);
            EXPECT_EQ((std::vector<uint32_t>{c.args[0], c.args[1], c.args[2], c.args[3], c.args[4], c.args[5]}),
                      (std::vector<uint32_t>{kLm, source, 0, 0xE82C8u, 2000, 0}));
            EXPECT_EQ(count(ui_layers::LOAD_BUNDLE), 0u);
        } else {
            const Call c = nth(ui_layers::LOAD_BUNDLE, 0);
            EXPECT_EQ((std::vector<uint32_t>{c.args[0], c.args[1], c.args[2], c.args[3], c.args[4]}),
                      (std::vector<uint32_t>{kLm, 0, 0xE82C8u, 2000, 0}));
            EXPECT_EQ(count(ui_layers::LOAD_BUNDLE_FROM), 0u);
        }
        const Call tables = nth(ui_screens::ITEM_TABLES, 0);
        EXPECT_EQ((std::vector<uint32_t>{tables.args[0], tables.args[1], tables.args[2]}),
                  (std::vector<uint32_t>{kPage, 10, 10}));
        EXPECT_EQ(h(kScreen + S6_COUNTER), 0u);
        EXPECT_EQ(h(kScreen + S6_EXIT_ARG), 0u);
        EXPECT_EQ(w(kScreen + S6_STATE), 0u);
        // The step reset has to be the last logged call, after the bundle, the item tables and the
        // page parameters.
        EXPECT_EQ(callees().back(), inlined::STEP2_SET);
        EXPECT_EQ(nth(MS6_PAGES_PARAMS, 0).args[0], kScreen + 236);
    }
}

// Mode 0 fills item 0 alone: its value and start come from the current record and its count is 19.
// The other values pass through untouched, which is why the 0x22 planted for item 1 turns up as
// the second page parameter. The selected item goes back to 0, and the seven script words are
// cleared.
TEST(Screen6Init, ModeZeroTakesTheCurrentRecordAndClearsTheScriptWords) {
    setup(0);
    psp_write32(data_progress::globals::SCRIPT_VAR_2, 0);
    // 0x105 does not fit in a byte, so a copy cut down to 8 bits would show as 5.
    g_record_current = 0x105; // only the low 16 bits count
    psp_write16(kScreen + S6_ITEM, 4);
    for (uint32_t i = 0; i < 7; ++i) psp_write32(data_progress::globals::SCRIPT_VAR_10 + 4 * i, 0x33);
    psp_write16(kScreen + S6_VALUES + 2, 0x22);
    init();
    EXPECT_EQ(h(kScreen + S6_VALUES), 0x105u);
    EXPECT_EQ(h(kScreen + S6_STARTS), 0x105u);
    EXPECT_EQ(h(kScreen + S6_COUNTS), 19u);
    EXPECT_EQ(h(kScreen + S6_ITEM), 0u);
    EXPECT_EQ(kit::bytes(data_progress::globals::SCRIPT_VAR_10, 28), std::vector<uint8_t>(28, 0));
    EXPECT_EQ(params(), (std::vector<uint32_t>{0x105, 0x22, 0, 0, 0, 0, 0}));
}

// Mode 1 copies the low half of each script word into both the value and the start of its item,
// and takes the counts from the catalog's LISTED half-words. Without a catalog the values still
// arrive, but every count is 0 and the guard fires once per item, seven times in all.
TEST(Screen6Init, ModeOneTakesTheScriptWords) {
    for (bool table : {true, false}) {
        SCOPED_TRACE(table);
        setup(0);
        psp_write32(data_progress::globals::SCRIPT_VAR_2, 1);
        // Two words probe the width. 0x00010003 must be stored as 3, and 0xFFFF is stored as it is
        // but reaches the page call sign-extended, as 0xFFFFFFFF.
        const uint32_t words[] = {0x00010003, 1, 2, 0xFFFF, 4, 5, 6};
        for (uint32_t i = 0; i < 7; ++i) {
            psp_write32(data_progress::globals::SCRIPT_VAR_10 + 4 * i, words[i]);
            psp_write16(kChoices + scenes::item_catalog::LISTED + 2 * i, (uint16_t)(10 + i));
        }
        psp_write16(kScreen + S6_ITEM, 5);
        // Only the scene's pointer is cleared; the LISTED numbers written above stay in memory.
        // Counts of 0 therefore prove that the lookup goes through the pointer.
        if (!table) psp_write32(kScene + scenes::layered_scene::CATALOG, 0);
        init();
        for (uint32_t i = 0; i < 7; ++i) {
            EXPECT_EQ(h(kScreen + S6_VALUES + 2 * i), words[i] & 0xFFFF);
            EXPECT_EQ(h(kScreen + S6_STARTS + 2 * i), words[i] & 0xFFFF);
            EXPECT_EQ(h(kScreen + S6_COUNTS + 2 * i), table ? 10 + i : 0u);
        }
        // Unlike mode 0, this mode keeps the selected item.
        EXPECT_EQ(h(kScreen + S6_ITEM), 5u);
        EXPECT_EQ(params(), (std::vector<uint32_t>{3, 1, 2, 0xFFFFFFFF, 4, 5, 6}));
        EXPECT_EQ(ms6_guard_count(MS6_GUARD_NO_CHOICES), table ? 0u : 7u);
    }
}

// Modes 2 and 3: the arms named by the module's table read their record
// fields; each value is found in its own item's list.
TEST(Screen6Init, RecordModesLookTheRecordFieldsUp) {
    // The arms in a shuffled order, with the field each reads.
    const uint32_t arms[7] = {0x4C064, 0x4BFD8, 0x4C02C, 0x4C048, 0x4C080, 0x4BFF4, 0x4C010};
    // Paired with arms by index, so item i must read the record field at offset fields[i]. Offset
    // 24 appears twice because two different arms read the same field. A change in the order of
    // one array needs the same change in the other.
    const uint32_t fields[7] = {22, 72, 24, 24, 58, 74, 70};
    for (uint32_t mode : {2u, 3u}) {
        for (bool table : {true, false}) {
            SCOPED_TRACE(testing::Message() << mode << " " << table);
            setup(0);
            psp_write32(data_progress::globals::SCRIPT_VAR_2, mode);
            g_record_current = 6;
            // Puts the shuffled arms into the module's table, one word per item. A routine that
            // assumed a fixed order instead of following the table would read the wrong fields.
            for (uint32_t i = 0; i < 7; ++i) psp_write32(0xE8480u + 4 * i, arms[i]);
            const uint32_t rec = record_at(6);
            // Each field holds its own offset plus 0x8000, so a value names the field it came
            // from: offset 22 gives 0x8016. The high bit also checks the widening, since the
            // search must receive 0x8016 and not 0xFFFF8016.
            for (uint32_t o : {22u, 24u, 58u, 70u, 72u, 74u}) psp_write16(rec + o, (uint16_t)(0x8000 + o));
            // Each item's list holds its field's value at position i % 3 (item 4: nowhere; item 5: an
            // empty list).
            for (uint32_t i = 0; i < 7; ++i) {
                std::vector<uint32_t> ids = {1, 2, 3};
                // Overwrites one of the three filler ids with the value to be found. Items 0, 1
                // and 2 get it at positions 0, 1 and 2, and items 3 and 6 at position 0 again.
                // Item 4 keeps 1, 2, 3 and so has no match.
                if (i != 4) ids[i % 3] = 0x8000 + fields[i];
                if (i == 5) {
                    choices(i, {});
                    // Item 5 skips the FLAGGED write below, so its entry in S6_SECONDS is expected
                    // to be 0 where the other items show 0x70 + i.
                    continue;
                }
                choices(i, {ids[0], ids[1], ids[2]});
                psp_write16(kChoices + scenes::item_catalog::FLAGGED + 2 * i, (uint16_t)(0x70 + i));
            }
            if (!table) psp_write32(kScene + scenes::layered_scene::CATALOG, 0);
            init();
            // The position found for each item. Items 4 and 5 find nothing and also read 0, so a
            // miss looks the same as a match at the first position.
            const int32_t want[7] = {0, 1, 2, 0, 0, 0, 0};
            for (uint32_t i = 0; i < 7; ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(sh(kScreen + S6_VALUES + 2 * i), table ? want[i] : 0);
                EXPECT_EQ(sh(kScreen + S6_STARTS + 2 * i), table ? want[i] : 0);
                EXPECT_EQ(h(kScreen + S6_COUNTS + 2 * i), table ? (i == 5 ? 0u : 3u) : 0u);
                EXPECT_EQ(h(kScreen + S6_SECONDS + 2 * i), table && i != 5 ? 0x70 + i : 0u);
            }
            // The seven searches and the seven record reads take place with or without the
            // catalog; only their results differ.
            ASSERT_EQ(count(scenes::CATALOG_COLUMN_SEARCH), 7u);
            for (uint32_t i = 0; i < 7; ++i) {
                const Call c = nth(scenes::CATALOG_COLUMN_SEARCH, (int)i);
                EXPECT_EQ((std::vector<uint32_t>{c.args[0], c.args[1], c.args[2], c.args[3]}),
                          (std::vector<uint32_t>{kScene, i, 1, 0x8000 + fields[i]}));
            }
            EXPECT_EQ(count(data_progress::PROGRESS_RECORD), 7u);
            EXPECT_EQ(nth(data_progress::PROGRESS_RECORD, 0).args[1], 6u);
            EXPECT_EQ(w(kScreen + S6_VIEW_ONLY), mode == 2 ? 1u : 0u);
            EXPECT_EQ(ms6_guard_count(MS6_GUARD_NO_CHOICES), table ? 0u : 7u);
        }
    }
}

// ---- record-view rebuild ----

TEST(Screen6Rebuild, MakesTheManagerInTheArenaAndFillsTheBoardForTheMode) {
    // Here scale and record are expected results: the board scale, and the record argument passed
    // to the board fill.
    struct Row {
        uint32_t mode, arena;
        uint32_t scale, record;
    };
    // Mode 0 fills the board from the selected item's value, 0x22, and mode 2 passes record 0.
    // Modes 1 and 3 pass the current record index, cut to 16 bits and sign-extended: 0x1FFFF
    // becomes 0xFFFF and then 0xFFFFFFFF. The mode 1 row also has no arena, which covers the path
    // without the enter and leave calls.
    const Row rows[] = {{0, kArena, MS6_SCALE_NARROW, 0x22}, {1, 0xFFFF, MS6_SCALE_NARROW, 0xFFFFFFFF},
                        {2, kArena, MS6_SCALE_WIDE, 0},      {3, kArena, MS6_SCALE_WIDE, 0xFFFFFFFF}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        setup(r.mode);
        psp_write16(kScreen + ui_screens::menu_screen::ARENA, (uint16_t)r.arena);
        // Item 2 is selected and its half-word lies at offset 4 of the values, so 0x22 is what
        // mode 0 must pick up.
        psp_write16(kScreen + S6_ITEM, 2);
        psp_write16(kScreen + S6_VALUES + 4, 0x22);
        g_record_current = 0x1FFFF;
        run(0x4BB2C);
        const uint32_t lm2 = kHeapBase;
        std::vector<uint32_t> want = {sys::HEAP_ALLOC, ui_layers::INIT, ui_layers::ALLOC_TABLES,
                                      ui_layers::SET_FLOW_KEY, multiplayer_view::BOARD_REBUILD};
        // With an arena the sequence becomes enter, allocate, init, leave, and then the tables.
        // The second insert position counts the enter call just added in front, so the two inserts
        // must stay in this order.
        if (r.arena != 0xFFFF) {
            want.insert(want.begin(), sys::HEAP_ENTER_ARENA);
            want.insert(want.begin() + 3, sys::HEAP_LEAVE_ARENA);
        }
        if (r.mode == 1 || r.mode == 3) want.push_back(data_progress::CURRENT_RECORD_INDEX);
        // The anchor does not exist yet: the closing row refresh stops there.
        want.insert(want.end(), {multiplayer_view::BOARD_FILL, MS6_PAGES_REQUESTS});
        EXPECT_EQ(callees(), want);
        EXPECT_EQ(w(kScreen + S6_LM2), lm2);
        EXPECT_EQ(g_alloc_arenas, std::vector<uint32_t>{r.arena});
        EXPECT_EQ(nth(sys::HEAP_ALLOC, 0).args[1], 0x301Cu);
        EXPECT_EQ(nth(sys::HEAP_ALLOC, 0).args[2], 0u);
        EXPECT_EQ(nth(ui_layers::INIT, 0).args[0], lm2);
        EXPECT_EQ((std::vector<uint32_t>{nth(ui_layers::ALLOC_TABLES, 0).args[0],
                                         nth(ui_layers::ALLOC_TABLES, 0).args[1],
                                         nth(ui_layers::ALLOC_TABLES, 0).args[2]}),
                  (std::vector<uint32_t>{lm2, 260, 800}));
        EXPECT_EQ(nth(ui_layers::SET_FLOW_KEY, 0).args[1], 1u);
        EXPECT_EQ(nth(multiplayer_view::BOARD_REBUILD, 0).args[0], kScreen + 236);
        EXPECT_EQ(nth(multiplayer_view::BOARD_REBUILD, 0).args[1], lm2);
        EXPECT_EQ(w(kScreen + S6_BOARD_SCALE_X), r.scale);
        EXPECT_EQ(w(kScreen + S6_BOARD_SCALE_Y), r.scale);
        EXPECT_EQ(nth(multiplayer_view::BOARD_FILL, 0).args[1], r.record);
        EXPECT_EQ(nth(MS6_PAGES_REQUESTS, 0).args[1], 0u);
        EXPECT_EQ(nth(MS6_PAGES_REQUESTS, 0).args[2], 0u);
    }
}

// The old board and manager must be gone before the new block is requested. Clearing the arena to
// 0xFFFF keeps the enter call out of the log, so the allocation is the third call.
TEST(Screen6Rebuild, ASecondRebuildReleasesTheFirstManager) {
    setup(2);
    psp_write16(kScreen + ui_screens::menu_screen::ARENA, 0xFFFF);
    psp_write32(kScreen + S6_LM2, 0x08A10000);
    run(0x4BB2C);
    const std::vector<uint32_t> got = callees();
    // Guards the slice below, which would run past the end of a shorter log.
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ((std::vector<uint32_t>(got.begin(), got.begin() + 3)),
              (std::vector<uint32_t>{multiplayer_view::BOARD_RELEASE, ui_layers::DESTROY, sys::HEAP_ALLOC}));
    EXPECT_EQ(nth(ui_layers::DESTROY, 0).args[0], 0x08A10000u);
    EXPECT_EQ(nth(ui_layers::DESTROY, 0).args[1], 3u);
    EXPECT_EQ(w(kScreen + S6_LM2), kHeapBase);
}

// When the allocation fails, the arena must still be left and nothing may be called on the missing
// manager. The old manager has already been destroyed by then, so the field has to end as 0 and
// not keep the stale 0x08A10000.
TEST(Screen6Rebuild, AFailedAllocationStopsTheRebuildAfterLeavingTheArena) {
    setup(1);
    psp_write16(kScreen + ui_screens::menu_screen::ARENA, kArena);
    psp_write32(kScreen + S6_LM2, 0x08A10000);
    g_alloc_ok = [](uint32_t) { return false; };
    run(0x4BB2C);
    EXPECT_EQ(callees(),
              (std::vector<uint32_t>{multiplayer_view::BOARD_RELEASE, ui_layers::DESTROY, sys::HEAP_ENTER_ARENA, sys::HEAP_ALLOC,
                                                sys::HEAP_LEAVE_ARENA}));
    // An empty list means that the enter call was matched by a leave.
    EXPECT_TRUE(g_arenas.empty());
    EXPECT_EQ(w(kScreen + S6_LM2), 0u);
    EXPECT_EQ(ms6_guard_count(MS6_GUARD_NO_MANAGER), 1u);
}

// Each mode's routines are recognised by the calls they leave in the log. Mode 4 has none, so a
// mode outside 0 to 3 must do nothing.
TEST(Screen6ModeRefresh, RunsTheRoutinesOfTheMode) {
    struct Row {
        uint32_t mode;
        std::vector<uint32_t> marks;
    };
    // The item column shows as its page call, the toggle pair as its group
    // calls, the item change as the page selection.
    const Row rows[] = {
        {0, {MS6_PAGES_LAYOUT, ui_layers::RESTART_CURRENT_FRAME_GROUP, ui_layers::RESTART_CURRENT_FRAME_GROUP}},
        {1, {MS6_PAGES_CHOICE, MS6_PAGES_SELECT, MS6_PAGES_CHOICE}},
        {2, {MS6_PAGES_CHOICE}},
        {3, {MS6_PAGES_CHOICE, MS6_PAGES_SELECT, MS6_PAGES_CHOICE}},
        {4, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        setup(r.mode);
        psp_write32(kScreen + S6_NUMBER_NODE, node(6));
        run(0x4BA7C);
        // Keeps just these four kinds of call, in log order; other calls may come between them
        // without failing the test.
        EXPECT_EQ(only({MS6_PAGES_LAYOUT, MS6_PAGES_CHOICE, ui_layers::RESTART_CURRENT_FRAME_GROUP, MS6_PAGES_SELECT}),
                  r.marks);
        if (r.mode == 1 || r.mode == 3) {
            // The selection runs with a step of 0, so the refresh applies the current item again
            // without moving. Left and right pass -1 and 1 in the same argument.
            EXPECT_EQ(nth(MS6_PAGES_SELECT, 0).args[2], 0u);
        }
    }
}

} // namespace
