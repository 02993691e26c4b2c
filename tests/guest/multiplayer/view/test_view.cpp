// The resource set-up, the view step's element build and the refresh of
// the active spots on a recording layer manager, and the positioning.
#include "view_kit.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/script/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"

using namespace vk;

namespace {

// Fixed guest addresses for the faked scene object, its class table and the archive query.
// kArchiveQuery holds no guest code here: calls to it are answered by the handler that plant_scene
// installs.
constexpr uint32_t kScene = 0x08E10000, kSceneClass = 0x08E10100, kArchiveQuery = 0x08E10200;
constexpr uint32_t kPartName = 0x08E10300; // the board class's root part names
constexpr uint32_t kClassTable = 0x08E10400;
constexpr uint32_t kDb60 = 0x08E20000;

// Gives each format and file name its own readable text, so a logged print or open call shows
// which string the code under test picked.
void plant_strings() {
    kit::plant_str(MV_FMT_BASE, "base%d");
    kit::plant_str(MV_FMT_FIRST, "small%d");
    kit::plant_str(MV_FMT_FIRST_LARGE, "large%d");
    kit::plant_str(MV_FMT_SECOND, "second%d");
    kit::plant_str(MV_FMT_THIRD0, "thirdA%d");
    kit::plant_str(MV_FMT_THIRD1, "thirdB%d");
    kit::plant_str(MV_FMT_THIRD2, "thirdC%d");
    for (uint32_t k = 0; k < 7; ++k) kit::plant_str(MV_SPOT_NAMES[k], "spot" + std::to_string(k));
    kit::plant_str(MV_FILE_GRID, "grid.bin");
    kit::plant_str(MV_FILE_FOOT, "foot.bin");
    kit::plant_str(MV_FILE_ITEMS, "items.bin");
}

// The scene's class table: entry 48 = {adjustment 8, 0, the archive query}.
void plant_scene(uint32_t archive_key) {
    psp_write32(shell::globals::CURRENT_SCENE, kScene);
    psp_write32(kScene + shell::scene::VTABLE, kSceneClass);
    // The entry is a 16-bit adjustment followed by the function address. The caller adds the
    // adjustment to the object pointer, which is why the query is expected to receive kScene + 8
    // and not kScene.
    kit::plant16(kSceneClass + shell::scene::VT_FILE_SOURCE, {8, 0});
    psp_write32(kSceneClass + shell::scene::VT_FILE_SOURCE + 4, kArchiveQuery);
    // The key is captured by value because the handler runs long after this function has returned.
    rk::answer(kArchiveQuery, [archive_key](const rk::Call&) { return archive_key; });
}

// Item id n has number 2n + 1 in DataTable60 (the fake leaves the matching
// record current).
void plant_numbers() {
    rk::answer(data_tables::SELECT_TABLE60, [](const rk::Call& c) {
        // The record holds one more than the number that gets printed: id 137 stores 276 and
        // prints 275. Every lookup overwrites the same record, so its number has to be read before
        // the next lookup.
        psp_write32(kDb60 + 8, 2 * c.args[2] + 2);
        psp_write32(data_tables::globals::T60_CURRENT, kDb60);
        return 0u;
    });
}

} // namespace

// The 34 record words are chosen to reach each naming rule: an id of 0, the ids 137 and 138 on
// either side of the small and large formats, the fixed spot names for slots 18 to 24, and the
// later formats for slots 25 to 33.
TEST_F(ViewTest, SetupLoadsEverySlotsBundleThenOpensTheFiles) {
    plant_strings();
    plant_scene(0x4A4A);
    plant_numbers();
    psp_write32(shell::globals::CURRENT_SCENE_ID, 3);
    record_word(0, 0);       // id 0: number 0 without a lookup
    record_word(1, 137);
    record_word(2, 138);
    for (uint32_t k = 3; k < 18; ++k) record_word(k, 1);
    for (uint32_t k = 18; k < 25; ++k) record_word(k, 0);
    for (uint32_t k = 25; k < 34; ++k) record_word(k, (uint16_t)k);
    psp_write16(kBoard + RB_ARENA, 7);
    // The first layer is 10, so slot k must load into layer 10 + k and the last slot, 33, into
    // layer 43.
    rk::call(0xA86F8, {kBoard, 10, 0xFFFE});
    EXPECT_EQ(psp_read16(kBoard + RB_FIRST_LAYER), 10u);
    EXPECT_EQ(psp_read16(kBoard + RB_SECOND_ARG), 0xFFFEu);
    const auto query = calls_to(kArchiveQuery);
    ASSERT_EQ(query.size(), 1u);
    EXPECT_EQ(query[0].args[0], kScene + 8);
    // The query is asked for 3 in scene 3, whereas the scene 2 test below expects it to be asked
    // for 4.
    EXPECT_EQ(query[0].args[1], 3u);
    const auto loads = calls_to(ui_layers::LOAD_BUNDLE_FROM);
    ASSERT_EQ(loads.size(), 34u);
    std::vector<std::string> names;
    for (uint32_t k = 0; k < 34; ++k) {
        EXPECT_EQ(loads[k].args[0], kManager);
        EXPECT_EQ(loads[k].args[1], 0x4A4Au);
        EXPECT_EQ(loads[k].args[2], 10 + k);
        EXPECT_EQ(loads[k].args[4], 0u);
        EXPECT_EQ(loads[k].args[5], 0u);
    }
    // Names as each load saw them: the buffer is re-formatted per slot, so
    // the formatted ones are checked through the print calls.
    std::vector<std::string> printed;
    for (const rk::Call& c : calls_to(crt::SPRINTF)) printed.push_back(kit::str(c.args[1]) + "/" + std::to_string(c.args[2]));
    // Slots 0 to 17 and 25 to 33 are formatted, 18 + 9 = 27 prints; slots 18 to 24 use their names
    // as they are. Index 18 in this list is therefore slot 25, whose id 25 gives 2 * 25 + 1 = 51.
    ASSERT_EQ(printed.size(), 27u);
    EXPECT_EQ(printed[0], "base%d/0");
    EXPECT_EQ(printed[1], "small%d/275");
    EXPECT_EQ(printed[2], "large%d/277");
    EXPECT_EQ(printed[3], "small%d/3");
    EXPECT_EQ(printed[18], "second%d/51");
    EXPECT_EQ(printed[24], "thirdA%d/63");
    EXPECT_EQ(printed[25], "thirdB%d/65");
    EXPECT_EQ(printed[26], "thirdC%d/67");
    for (uint32_t k = 18; k < 25; ++k) EXPECT_EQ(loads[k].args[3], MV_SPOT_NAMES[k - 18]);
    EXPECT_EQ(loads[0].args[3], kBoard + RB_NAME_BUF);
    EXPECT_EQ(calls_to(data_tables::SELECT_TABLE60).size(), 26u); // every formatted slot whose id is not 0
    // Files: each open inside one enter and one leave of the board's arena,
    // by archive entry.
    std::vector<uint32_t> order;
    for (const rk::Call& c : log_of({sys::HEAP_ENTER_ARENA, sys::HEAP_LEAVE_ARENA, files_manager::OPEN_MEMBER,
                                     files_manager::OPEN_PATH, ui_layers::LOAD_BUNDLE_FROM}))
        if (c.addr != ui_layers::LOAD_BUNDLE_FROM) order.push_back(c.addr);
    EXPECT_EQ(order,
              (std::vector<uint32_t>{sys::HEAP_ENTER_ARENA, files_manager::OPEN_MEMBER, sys::HEAP_LEAVE_ARENA, sys::HEAP_ENTER_ARENA,
                                            files_manager::OPEN_MEMBER, sys::HEAP_LEAVE_ARENA, sys::HEAP_ENTER_ARENA,
                                            files_manager::OPEN_MEMBER, sys::HEAP_LEAVE_ARENA}));
    EXPECT_EQ(calls_to(sys::HEAP_ENTER_ARENA)[0].args[1], 7u);
    const auto opens = calls_to(files_manager::OPEN_MEMBER);
    EXPECT_EQ(opens[0].args[2], 0x4A4Au);
    EXPECT_EQ(opens[0].args[3], 0xFFFFu);
    // The board keeps hashes of the file names, not handles. The loader later looks its requests
    // up by these keys, in the order grid, footprints, items.
    EXPECT_EQ(psp_read32(kBoard + RB_FILE_KEYS), kit::name_hash("grid.bin"));
    EXPECT_EQ(psp_read32(kBoard + RB_FILE_KEYS + 4), kit::name_hash("foot.bin"));
    EXPECT_EQ(psp_read32(kBoard + RB_FILE_KEYS + 8), kit::name_hash("items.bin"));
    EXPECT_EQ(state0(), 1u);
    // Each arena that was entered has been left again. One left open would go on serving later
    // allocations.
    EXPECT_TRUE(rk::g_arenas.empty());
}

// Here the scene is 2, the archive query answers 0 and the board's arena is still 0xFFFF from
// construction. The files are then opened by path, with the same name hashes stored as keys.
TEST_F(ViewTest, SetupOutsideSceneThreeOpensPlainFilesWithoutArena) {
    plant_strings();
    plant_scene(0);
    plant_numbers();
    psp_write32(shell::globals::CURRENT_SCENE_ID, 2);
    rk::call(0xA86F8, {kBoard, 0, 0});
    EXPECT_EQ(calls_to(kArchiveQuery)[0].args[1], 4u);
    EXPECT_TRUE(calls_to(sys::HEAP_ENTER_ARENA).empty());
    const auto opens = calls_to(files_manager::OPEN_PATH);
    ASSERT_EQ(opens.size(), 3u);
    EXPECT_EQ(kit::str(opens[1].args[1]), "foot.bin");
    EXPECT_EQ(opens[1].args[2], 0xFFFFu);
    EXPECT_EQ(opens[1].args[3], 0u);
    EXPECT_EQ(calls_to(ui_layers::LOAD_BUNDLE_FROM)[5].args[1], 0u);
    EXPECT_EQ(psp_read32(kBoard + RB_FILE_KEYS), kit::name_hash("grid.bin"));
}

namespace {

// Thirteen code addresses, as many as there are items from 18 to 30, which are the items with
// special handling after creation. plant_build writes them out as the table the build step jumps
// through.
const uint32_t kArms[13] = {0xA91F4, 0xA91C0, 0xA9208, 0xA921C, 0xA9230, 0xA9304, 0xA91E0,
                            0xA9244, 0xA9264, 0xA9284, 0xA92A4, 0xA92C4, 0xA92E4};

// Prepares a board in step 5, from which the next view step builds the elements. Each of the 32
// items gets a name, kind 1, the present flag, a row inside the 24-row grid and a depth equal to
// its index; count decides how many of them are used.
void plant_build(uint16_t count) {
    psp_write32(kBoard + RB_CLASS, kClassTable);
    kit::plant16(kClassTable + RB_PART_NAME_SLOT, {0, 0});
    psp_write32(kClassTable + RB_PART_NAME_SLOT + 4, 0xA8E00);
    // The board asks its own class for the root part names. The answer is spaced by 16 bytes per
    // index, so root 0 must use kPartName and root 1 kPartName + 16.
    rk::answer(0xA8E00, [](const rk::Call& c) { return kPartName + 16 * c.args[1]; });
    for (uint32_t k = 0; k < 13; ++k) psp_write32(MV_ITEM_ARMS + 4 * k, kArms[k]);
    psp_write16(kBoard + RB_FIRST_LAYER, 40);
    psp_write16(kBoard + RB_ITEM_COUNT, count);
    psp_write_f32(kBoard + RB_SCALE_X, 2.0f);
    for (uint32_t i = 0; i < 32; ++i) {
        const uint32_t it = rb_item(kBoard, i);
        kit::plant_str(it + BI_NAME, "own" + std::to_string(i));
        psp_write8(it + BI_KIND, 1);
        psp_write16(it + BI_ROW, (uint16_t)(i % 24));
        psp_write16(it + BI_DEPTH, (uint16_t)i);
        psp_write16(rb_flags(kBoard, i), IF_PRESENT);
    }
    psp_write32(kBoard + RB_STEP, 5);
}

void view_step() { rk::call(0xA8E18, {kBoard}); }

struct Made { uint32_t layer; uint32_t name; uint32_t prio; };
// Pairs the k-th creation with the k-th priority call. This holds only while every created element
// gets exactly one priority, in creation order; an extra or missing priority call would shift all
// later pairs. A creation without a partner reports priority 0.
std::vector<Made> made() {
    std::vector<Made> out;
    const auto creates = calls_to(ui_layers::CREATE_IN_LAYER);
    const auto relinks = calls_to(ui_layers::SET_CURRENT_PRIORITY);
    for (size_t k = 0; k < creates.size(); ++k)
        out.push_back({creates[k].args[1], creates[k].args[2], k < relinks.size() ? relinks[k].args[1] : 0});
    return out;
}

} // namespace

TEST_F(ViewTest, ElementBuildWaitsForBundlesThenBuildsOnceAndRefreshes) {
    plant_build(0);
    // With a bundle still loading the step must leave the state at 5 and make nothing, so that the
    // build can be tried again on a later call.
    g_loading = 1;
    view_step();
    EXPECT_EQ(state0(), 5u);
    EXPECT_TRUE(calls_to(ui_layers::CREATE_IN_LAYER).empty());
    g_loading = 0;
    psp_write32(shell::globals::CURRENT_SCENE_ID, 3);
    view_step();
    EXPECT_EQ(state0(), 6u);
    const auto m = made();
    ASSERT_EQ(m.size(), 2u);
    // The roots lie above the 32 item layers: with a first layer of 40, root 0 takes 40 + 33 = 73
    // and root 1 takes 40 + 32 = 72.
    EXPECT_EQ(m[0].layer, 73u);
    EXPECT_EQ(m[0].name, kPartName);
    EXPECT_EQ(m[0].prio, 3200u);
    EXPECT_EQ(m[1].layer, 72u);
    EXPECT_EQ(m[1].name, kPartName + 16);
    EXPECT_EQ(m[1].prio, 3100u);
    EXPECT_EQ(psp_read32(kBoard + RB_ROOTS), kHandleBase);
    EXPECT_EQ(psp_read32(kBoard + RB_ROOTS + 4), kHandleBase + 0x100);
    EXPECT_EQ(calls_to(ui_layers::SET_CURRENT_SCALE)[0].fargs[0], 2.0f);
    EXPECT_EQ(calls_to(ui_layers::RESTART_CURRENT).size(), 2u);
    // A later step builds nothing again.
    g_log.clear();
    view_step();
    EXPECT_TRUE(calls_to(ui_layers::CREATE_IN_LAYER).empty());
    EXPECT_EQ(state0(), 6u);
}

// All 32 items are built in one call, with a few altered beforehand so that each exception shows
// up beside its ordinary neighbours.
TEST_F(ViewTest, ElementBuildGivesEachItemItsPartPriorityArmAndVisibility) {
    plant_build(32);
    psp_write32(shell::globals::CURRENT_SCENE_ID, 2);
    record_word(0, 204);
    psp_write8(rb_item(kBoard, 3) + BI_NAME, 0);           // no part name: no element
    psp_write16(rb_flags(kBoard, 4), IF_LARGE);            // large, not present: hidden
    psp_write8(rb_item(kBoard, 5) + BI_KIND, 0);           // kind 0
    psp_write16(rb_flags(kBoard, 19), IF_PRESENT | IF_REVEAL_PENDING);
    // Item 3 gets a marker handle in advance. Finding it unchanged afterwards proves that the
    // skipped item's slot was not written at all, not even with 0.
    set_handle(3, 0xDDDD);
    view_step();
    EXPECT_EQ(state0(), 6u);
    const auto m = made();
    ASSERT_EQ(m.size(), 2u + 31u);
    EXPECT_EQ(m[0].prio, 230u);
    EXPECT_EQ(m[1].prio, 225u);
    EXPECT_EQ(psp_read32(rb_handle(kBoard, 3)), 0xDDDDu);
    // Items in order 0, 1, 2, 4, 5, ...
    auto at = [&](uint32_t i) { return m[2 + i - (i > 3 ? 1 : 0)]; };
    // Items 0 and 18 take the name in their own record. Item 1 gets a shared part name instead,
    // and item 4, flagged large, gets a different shared one.
    EXPECT_EQ(at(0).name, rb_item(kBoard, 0) + BI_NAME);
    EXPECT_EQ(at(18).name, rb_item(kBoard, 18) + BI_NAME);
    EXPECT_EQ(at(1).name, 0xF03B8u);
    EXPECT_EQ(at(4).name, 0xF03ACu);
    EXPECT_EQ(at(4).layer, 44u);
    // Items 2 and 31 come to 150 plus their depth, 152 and 181. Item 1 would be 151 by that sum
    // but gets 150 under base id 204, and item 5 gets 220 because its kind is 0.
    EXPECT_EQ(at(1).prio, 150u);
    EXPECT_EQ(at(2).prio, 152u);
    EXPECT_EQ(at(5).prio, 220u);
    EXPECT_EQ(at(31).prio, 181u);
    // Case arms: drawers 18..24 with variant 0 (19 pending: nothing), the
    // sequences for 25..30, a restart for the others and for 23.
    std::vector<uint32_t> focused;
    for (const rk::Call& c : calls_to(ui_layers::FOCUS)) focused.push_back(c.args[1]);
    std::vector<uint32_t> want;
    for (uint32_t i : {18u, 20u, 21u, 22u, 24u}) want.push_back(psp_read32(rb_handle(kBoard, i)));
    want.push_back(psp_read32(rb_handle(kBoard, 24))); // the refresh in the same call
    EXPECT_EQ(focused, want);
    std::vector<uint32_t> seq;
    for (const rk::Call& c : calls_to(ui_layers::RESTART_CURRENT_FRAME_GROUP)) seq.push_back(c.args[1]);
    EXPECT_EQ(seq, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    // Restarts: two roots and every item outside 18..30 (0..2, 4..17, 31) and 23.
    EXPECT_EQ(calls_to(ui_layers::RESTART_CURRENT).size(), 2u + 18u + 1u);
    const auto hides = calls_to(ui_layers::SET_CURRENT_SHOWN);
    // Only item 4 lacks the present flag among the items that were created, so it accounts for the
    // single hide call.
    ASSERT_EQ(hides.size(), 1u);
    EXPECT_EQ(hides[0].args[1], 0u);
}

TEST_F(ViewTest, SceneThreePrioritiesFollowTheRowAndTheListedBaseIds) {
    struct Row { uint16_t base; uint32_t item1; };
    // Away from the special base ids the priority is (24 - row) * 16 + 2000 - depth. Item 0 in row
    // 0 gives 2384, item 1 in row 1 with depth 1 gives 2367, and item 2 in row 23 gives 2016, so
    // higher rows on the grid get larger numbers. Base 204 fixes item 1 at 2000 and base 205 at
    // 4200.
    for (Row r : {Row{204, 2000}, Row{205, 4200}, Row{0, (24 - 1) * 16 + 2000 - 1}}) {
        // The previous round ended in state 6, where nothing is built any more, so the board is
        // reset for each base id. The reset also clears the manager pointer, which is why it is
        // stored again before the build.
        rk::call(0xA5DA4, {kBoard});
        psp_write32(kBoard + RB_MANAGER, kManager);
        plant_build(3);
        psp_write32(shell::globals::CURRENT_SCENE_ID, 3);
        record_word(0, r.base);
        psp_write16(rb_item(kBoard, 2) + BI_ROW, 23);
        psp_write16(rb_item(kBoard, 2) + BI_DEPTH, 0);
        psp_write16(rb_item(kBoard, 0) + BI_ROW, 0);
        psp_write16(rb_item(kBoard, 0) + BI_DEPTH, 0);
        g_log.clear();
        view_step();
        const auto m = made();
        ASSERT_EQ(m.size(), 5u);
        EXPECT_EQ(m[2].prio, 2384u);
        EXPECT_EQ(m[3].prio, r.item1) << r.base;
        EXPECT_EQ(m[4].prio, 2016u);
    }
    // Calls the base id test directly: the listed ids answer 1, while 0, the neighbours 198, 201
    // and 214, and the value -1 answer 0.
    for (uint32_t id : {199u, 200u, 204u, 208u, 209u, 213u}) EXPECT_EQ(rk::call(0xA8678, {0, id}), 1u);
    for (uint32_t id : {0u, 198u, 201u, 214u, 0xFFFFFFFFu}) EXPECT_EQ(rk::call(0xA8678, {0, id}), 0u);
}

TEST_F(ViewTest, ItemCountFromTheFileIsKeptToThirtyTwo) {
    plant_build(0);
    // The count is read as a signed 16-bit number, so 0xFFFF is negative and leaves just the two
    // roots. The build still completes and the refusal is counted.
    psp_write16(kBoard + RB_ITEM_COUNT, 0xFFFF); // -1
    view_step();
    EXPECT_EQ(made().size(), 2u);
    EXPECT_GT(mv_refusals(MV_REFUSE_ITEM_COUNT), 0u);
    // The refusal counter keeps adding up across board resets, so each later check compares
    // against a saved value and not against 0.
    const uint32_t after_negative = mv_refusals(MV_REFUSE_ITEM_COUNT);
    rk::call(0xA5DA4, {kBoard});
    psp_write32(kBoard + RB_MANAGER, kManager);
    plant_build(500);
    g_log.clear();
    view_step();
    EXPECT_EQ(made().size(), 2u + 32u);
    EXPECT_GT(mv_refusals(MV_REFUSE_ITEM_COUNT), after_negative);
    const uint32_t after_large = mv_refusals(MV_REFUSE_ITEM_COUNT);
    // 32 itself is no refusal.
    psp_write16(kBoard + RB_ITEM_COUNT, 32);
    // Positioning reads the item count as well. The position must differ from the stored 0, 0, or
    // the pass would return before it got to the count.
    kit::plant_f32(0x08E30000, {1.0f, 1.0f, 0.0f});
    rk::call(0xA6CA4, {kBoard, 0x08E30000});
    EXPECT_EQ(mv_refusals(MV_REFUSE_ITEM_COUNT), after_large);
}

// A failed creation returns no element to focus, so a call that acts on the current element would
// hit whichever one was focused before. The build must skip those calls, count the refusal and
// still finish in state 6.
TEST_F(ViewTest, AFailedElementCreationIsNeverDressedOrFocused) {
    plant_build(20);
    g_create_fails = true;
    view_step();
    EXPECT_EQ(state0(), 6u);
    EXPECT_TRUE(calls_to(ui_layers::SET_CURRENT_PRIORITY).empty());
    EXPECT_TRUE(calls_to(ui_layers::FOCUS).empty());
    EXPECT_TRUE(calls_to(ui_layers::SET_CURRENT_SHOWN).empty());
    EXPECT_GT(mv_refusals(MV_REFUSE_ZERO_HANDLE), 0u);
    // Item 19 playing its reveal without an element: not focused.
    psp_write16(rb_flags(kBoard, 19), IF_REVEAL_PLAYING);
    g_log.clear();
    view_step();
    EXPECT_TRUE(calls_to(ui_layers::FOCUS).empty());
    // The playing flag, 0x8, stays set: without an element the reveal is not taken as finished.
    EXPECT_EQ(flags(19), 0x8u);
}

namespace {

// A board that is already built, with handles for items 18 to 24 only. The handle is 0x7000 plus
// the item number, so 0x7012 is item 18, 0x7013 item 19 and 0x7018 item 24.
struct RefreshTest : ViewTest {
    void SetUp() override {
        ViewTest::SetUp();
        psp_write32(kBoard + RB_STEP, 6);
        for (uint32_t i = 18; i <= 24; ++i) set_handle(i, 0x7000 + i);
        kit::plant_str(MV_SCRIPT_NAME, "spotscript");
    }
    // The animation call names no element; it acts on the one focused last. Replaying both kinds
    // of call in log order recovers which element each part was started on, and a focus with no
    // start after it adds nothing.
    std::vector<std::pair<uint32_t, uint32_t>> shown() { // {focused element, part}
        std::vector<std::pair<uint32_t, uint32_t>> out;
        uint32_t focus = 0;
        for (const rk::Call& c : log_of({ui_layers::FOCUS, ui_layers::RESTART_CURRENT_ANIMATION_ID})) {
            if (c.addr == ui_layers::FOCUS) focus = c.args[1];
            else out.push_back({focus, c.args[1]});
        }
        return out;
    }
    // The log is cleared first, so shown() reports what this one step started and nothing older.
    void step() { g_log.clear(); rk::call(0xA8E18, {kBoard}); }
};

} // namespace

TEST_F(RefreshTest, ItemNineteenRevealsOnceItsFlagIsSet) {
    // Items 18 and 24 are refreshed in the same step. Without handles they cannot add entries to
    // the list.
    set_handle(18, 0); set_handle(24, 0);
    // Bit 0x100 has no part in the reveal. It is set to show that the flag changes leave other
    // bits alone.
    psp_write16(rb_flags(kBoard, 19), IF_REVEAL_PENDING | 0x100);
    step();
    EXPECT_TRUE(shown().empty());
    // Event flag 379 releases the reveal: pending turns into playing and part 0x201 starts. Once
    // the element has settled, part 0x200 starts and the playing bit is dropped, leaving 0x100.
    g_flags = {379};
    step();
    EXPECT_EQ(shown(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x7013, 0x201}}));
    EXPECT_EQ(flags(19), 0x8u | 0x100u);
    step(); // still playing
    EXPECT_TRUE(shown().empty());
    g_settled = {0x7013};
    step();
    EXPECT_EQ(shown(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x7013, 0x200}}));
    EXPECT_EQ(flags(19), 0x100u);
    // From now on: back to 0 after a one-shot, never while repeating.
    g_repeating = {0x7013};
    step();
    EXPECT_TRUE(shown().empty());
}

// The part started is 0x200 plus the new variant. Variant 2 goes on to 1 when its animation
// settles, 1 waits for the countdown and goes on to 3, and 3 returns to 0 when settled.
TEST_F(RefreshTest, ItemTwentyFourRunsItsTimedSequence) {
    psp_write32(kBoard + RB_ITEM24_VARIANT, 2);
    step(); // variant 2 still playing
    EXPECT_TRUE(shown().empty());
    g_settled = {0x7018};
    step();
    EXPECT_EQ(shown(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x7018, 0x201}}));
    psp_write32(kBoard + RB_ITEM24_VARIANT, 1);
    // A countdown of 3 survives two steps, as 2 and then 1. The third step brings it to 0 and
    // starts variant 3. The element counts as settled all along, so variant 1 is ended by the
    // countdown and not by its animation.
    psp_write16(kBoard + RB_ITEM24_COUNTDOWN, 3);
    step();
    step();
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(psp_read16(kBoard + RB_ITEM24_COUNTDOWN), 1u);
    step();
    EXPECT_EQ(shown(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x7018, 0x203}}));
    EXPECT_EQ(psp_read32(kBoard + RB_ITEM24_VARIANT), 3u);
    step();
    EXPECT_EQ(shown(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x7018, 0x200}}));
    // Variant 1 with a countdown of 0 stays.
    psp_write32(kBoard + RB_ITEM24_VARIANT, 1);
    psp_write16(kBoard + RB_ITEM24_COUNTDOWN, 0);
    step();
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(psp_read16(kBoard + RB_ITEM24_COUNTDOWN), 0u);
}

// Flag 382 unlocks item 18. Variant 1 then holds while the script runs, and what follows depends
// on the pending word and on flags 885 and 886.
TEST_F(RefreshTest, ItemEighteenWaitsForTheEventOrTheScript) {
    g_flags = {382};
    psp_write32(kBoard + RB_ITEM18_VARIANT, 1);
    psp_write32(kBoard + RB_PENDING, 1);
    // Marked as repeating so that the return to part 0x200, which applies to ended one-shots,
    // cannot get in the way of the variant checks.
    g_repeating = {0x7012};
    g_script_running = true;
    step();
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(calls_to(script::SCRIPT_RUNNING).at(0).args[1], kit::name_hash("spotscript"));
    EXPECT_EQ(calls_to(script::SCRIPT_RUNNING).at(0).args[0], script::globals::SCRIPT_HOLDER);
    g_script_running = false;
    step();
    EXPECT_EQ(shown(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x7012, 0x209}})); // pending record, 886 clear
    EXPECT_EQ(psp_read32(kBoard + RB_PENDING), 1u);
    psp_write32(kBoard + RB_ITEM18_VARIANT, 1);
    // With 885 and 886 set the item moves on although the script is running again. It starts part
    // 0x20B instead of 0x209, and this time the pending word is cleared.
    g_flags = {382, 885, 886};
    g_script_running = true;
    step();
    EXPECT_EQ(shown(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x7012, 0x20B}}));
    EXPECT_EQ(psp_read32(kBoard + RB_PENDING), 0u);
    // A one-shot that has ended returns to 0; a locked item is left alone.
    g_repeating.clear();
    g_settled = {0x7012};
    step();
    EXPECT_EQ(shown(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x7012, 0x200}}));
    // The element is still settled, but without flag 382 the item is locked and nothing is
    // started.
    g_flags.clear();
    step();
    EXPECT_TRUE(shown().empty());
}

TEST_F(RefreshTest, SpotsTwentyToTwentyTwoFollowTheirOwnFlags) {
    // All four elements count as settled, so in each round the event flag alone decides which item
    // restarts. Item 23 starts nothing even with its flag, 383, set.
    g_settled = {0x7014, 0x7015, 0x7016, 0x7017};
    for (auto [flag, item] : {std::pair<uint32_t, uint32_t>{381, 20}, {380, 21}, {384, 22}, {383, 23}}) {
        g_flags = {flag};
        step();
        if (item == 23) {
            EXPECT_TRUE(shown().empty());
        } else {
            EXPECT_EQ(shown(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x7000 + item, 0x200}})) << item;
        }
    }
    // Outside state 6 nothing is refreshed.
    g_flags = {381, 380, 384, 382, 379};
    for (uint32_t s : {0u, 1u, 7u}) {
        psp_write32(kBoard + RB_STEP, s);
        step();
        EXPECT_TRUE(shown().empty()) << s;
    }
}

namespace {

constexpr uint32_t kScroll = 0x08E30000;

// Stores a scroll position in guest memory and runs the positioning once, with the log cleared so
// that only this pass is seen.
void position(float x, float y, float z = 0.0f) {
    kit::plant_f32(kScroll, {x, y, z});
    g_log.clear();
    rk::call(0xA6CA4, {kBoard, kScroll});
}
// Offsets are logged as unsigned words. The casts bring back the sign, so that -32 does not read
// as 4294967264.
std::vector<std::pair<int32_t, int32_t>> positions() {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const rk::Call& c : calls_to(ui_layers::SET_CURRENT_OFFSET)) out.push_back({(int32_t)c.args[1], (int32_t)c.args[2]});
    return out;
}

} // namespace

// The four items cover columns 12 and 13 on either side of the mirroring limit, the large form,
// and kind 0, which simply takes the scroll position as the roots do.
TEST_F(ViewTest, PositioningPlacesRootsAndItemsByKindFormAndColumn) {
    psp_write32(kBoard + RB_STEP, 6);
    psp_write32(kBoard + RB_ROOTS, 0x500);
    psp_write32(kBoard + RB_ROOTS + 4, 0x501);
    psp_write16(kBoard + RB_ITEM_COUNT, 4);
    auto item = [](uint32_t i, uint8_t kind, uint8_t foot, int16_t col, int16_t row, bool large) {
        const uint32_t it = rb_item(kBoard, i);
        psp_write8(it + BI_KIND, kind);
        psp_write8(it + BI_FOOT, foot);
        psp_write16(it + BI_COLUMN, (uint16_t)col);
        psp_write16(it + BI_ROW, (uint16_t)row);
        psp_write16(rb_flags(kBoard, i), large ? IF_LARGE : 0);
        set_handle(i, 0x600 + i);
    };
    item(0, 1, 0, 12, 5, false);
    item(1, 1, 0, 13, 5, false);
    item(2, 1, 0, 2, 10, true);
    item(3, 0, 0, 2, 10, false);
    position(-32.0f, 0.0f);
    // A cell is 16 units wide. Item 0 lies at -32 + 12 * 16 = 160 and is moved by 44 to 204; item
    // 1 lies at 176 and is moved by -8 to 168. Both sit 16 above row 5, at 80 - 16 = 64. The large
    // item 2 ends at 52, 128.
    EXPECT_EQ(positions(), (std::vector<std::pair<int32_t, int32_t>>{{-32, 0}, {-32, 0}, {204, 64}, {168, 64},
                                                                     {-32 + 32 - 16 + 68, 160 - 32}, {-32, 0}}));
    const auto scales = calls_to(ui_layers::SET_CURRENT_SCALE);
    // Only the three items of kind 1 are scaled. Columns 12 and 2 are mirrored with -1 and column
    // 13 keeps 1.
    ASSERT_EQ(scales.size(), 3u);
    EXPECT_EQ(scales[0].fargs[0], -1.0f);
    EXPECT_EQ(scales[1].fargs[0], 1.0f);
    EXPECT_EQ(scales[2].fargs[0], -1.0f);
    EXPECT_EQ(psp_read_f32(kBoard + RB_PLACED), -32.0f);
    // Unchanged x and y: nothing moves, z not stored.
    position(-32.0f, 0.0f, 9.0f);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(psp_read_f32(kBoard + RB_PLACED + 8), 0.0f);
    // Truncation to screen coordinates; a footprint index keeps the scroll position.
    psp_write8(rb_item(kBoard, 0) + BI_FOOT, 1);
    psp_write16(kBoard + RB_ITEM_COUNT, 1);
    // The fractions are cut toward zero, -32.5 to -32 and 7.9 to 7, while the stored position
    // keeps them. That stored value is what the next call compares against.
    position(-32.5f, 7.9f);
    EXPECT_EQ(positions(), (std::vector<std::pair<int32_t, int32_t>>{{-32, 7}, {-32, 7}, {-32, 7}}));
    // Not built yet: nothing moves, the position is kept.
    psp_write32(kBoard + RB_STEP, 5);
    // The position differs from the stored one, so state 5 alone stops the pass. As it is not
    // stored either, the same position still counts as new once the elements exist.
    position(100.0f, 100.0f);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(psp_read_f32(kBoard + RB_PLACED), -32.5f);
}
