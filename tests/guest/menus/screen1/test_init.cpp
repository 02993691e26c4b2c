// The initialisation: mode, second-list offer, restored choice, mode-1
// selection set, and the two entry lists with the remembered position.
#include "screen1_kit.h"
#include "guest/data/tables/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

using namespace s1;

namespace {
// Drives the screen's init routine at 0x48AF0 against planted guest memory and checks what it
// leaves behind: screen fields, two linked entry lists and the log of outgoing calls. The fixture
// plants script variables and table counts, a test overrides some of them, init() runs the
// routine, and node() and ids() then read the lists it built. Tests that go through several cases
// call SetUp again between them, because planted words, flags and logged calls would otherwise
// carry over. Overrides therefore belong after SetUp and before init().
struct MenuScreen1Init : ::testing::Test {
    void SetUp() override {
        s1::setup();
        // The 2000 planted here comes back in two places: in S1_SAVED_BALANCE and as the last
        // argument of the bundle load.
        kit::plant32(data_progress::globals::SCRIPT_VAR_73, {2000});
        kit::plant32(data_tables::globals::DB_SET_COUNT, {0});
        kit::plant32(data_progress::globals::SCRIPT_VAR_2, {0});
        // These three word pairs help settle the starting list. The first two act as masks on
        // MASK64 and the third is the reference the masked value is compared with. A planted 0x10
        // gives 0x10 under 0xF0, which differs from 0, but gives 0 under 0xF00, which matches.
        kit::plant32(0xE8170u, {0xF0, 0});
        kit::plant32(0xE8178u, {0xF00, 0});
        kit::plant32(0xE81B8u, {0, 0});
        kit::plant32(data_progress::globals::MASK64, {0, 0});
    }
    // Catalogue entries n listed (flag 384 + n), new (470 + n) or flagged (556 + n).
    void listed(std::initializer_list<int> ns) {
        for (int n : ns) g_flags.insert(384 + (uint32_t)n);
    }
    void init(uint32_t arena = 0xFFFF) { call(0x48AF0, {kScreen, arena, kLm, kPage}); }
    // Follows ME_NEXT k times from the head with no check for the list's end, so k must be below
    // the number of entries.
    uint32_t node(uint32_t list, size_t k) {
        uint32_t n = sw(list + EL_HEAD);
        while (k-- > 0) n = w(n + ME_NEXT);
        return n;
    }
    // Reads the four signed 16-bit ids of a node. A plain entry uses the first pair, such as 3 and
    // 1003; a merged one also fills the second pair, such as 80, 1080, 1, 1001.
    std::vector<int> ids(uint32_t n) {
        std::vector<int> out;
        for (uint32_t k = 0; k < 4; ++k) out.push_back((int16_t)psp_read16(n + ME_IDS + 2 * k));
        return out;
    }
};
} // namespace

TEST_F(MenuScreen1Init, ModeFromTheScriptVariable) {
    // The variable is not copied straight into the mode: 1 and 2 change places, and the
    // out-of-range values 3 and -1 fall back to mode 0.
    const struct { int32_t v; int32_t mode; } rows[] = {{0, 0}, {1, 2}, {2, 1}, {3, 0}, {-1, 0}};
    for (const auto& r : rows) {
        SetUp();
        // A non-zero record count keeps the second list possible, so that S1_HAS_B below depends
        // on V alone.
        kit::plant32(data_tables::globals::DB_SET_COUNT, {4});
        kit::plant32(data_progress::globals::SCRIPT_VAR_2, {(uint32_t)r.v});
        init();
        EXPECT_EQ((int32_t)sw(S1_MODE), r.mode) << r.v;
        EXPECT_EQ(sw(S1_HAS_B), r.v == 0 ? 1u : 0u) << r.v; // the offer is made for V = 0 only
        EXPECT_EQ(sw(S1_SAVED_BALANCE), 2000u);
        EXPECT_EQ(sw(ui_screens::menu_screen::STEP), 0u);
        // Or-ing the three fields gives zero only if they are all zero, so one check covers them.
        EXPECT_EQ(sw(S1_LOCK) | sw(S1_SCROLL) | psp_read16(kScreen + ui_screens::menu_screen::SETTLE), 0u);
        EXPECT_EQ(psp_read16(kScreen + S1_PICKS_LEFT), 8u);
        EXPECT_EQ(psp_read16(kScreen + S1_PICKS_MAX), 8u);
        EXPECT_EQ(psp_read16(kScreen + ui_screens::menu_screen::ARENA), 0xFFFFu);
        EXPECT_EQ(sw(ui_screens::menu_screen::LAYERS), kLm);
        EXPECT_EQ(sw(ui_screens::menu_screen::PAGE), kPage);
    }
    // The page set-up, in order.
    std::vector<uint32_t> order;
    // The log holds the calls of the last row alone, since SetUp ran before it. That is why the
    // six callees are expected once and not five times.
    for (uint32_t a : callees())
        if (a == ui_windows::CREATE_DYNAMIC_CUES || a == ui_layers::LOAD_BUNDLE || a == ui_screens::ITEM_TABLES || a == ui_list_sources::SOURCE1_CREATE || a == ui_list_sources::SOURCE2_CREATE ||
            a == ui_list_sources::SOURCE3_CREATE)
            order.push_back(a);
    EXPECT_EQ(order,
              (std::vector<uint32_t>{ui_windows::CREATE_DYNAMIC_CUES, ui_layers::LOAD_BUNDLE, ui_screens::ITEM_TABLES, ui_list_sources::SOURCE1_CREATE, ui_list_sources::SOURCE2_CREATE,
                                            ui_list_sources::SOURCE3_CREATE}));
    EXPECT_EQ(of(ui_windows::CREATE_DYNAMIC_CUES)[0].args[1], 20u);
    const Call load = of(ui_layers::LOAD_BUNDLE)[0];
    EXPECT_EQ(load.args[1], 0u);
    EXPECT_EQ(load.args[2], 0xE81A4u);
    EXPECT_EQ(load.args[3], 2000u);
}

// The init keeps its caller's registers in its frame and gives them back,
// the return address whole.
TEST_F(MenuScreen1Init, ReturnsToItsCallerWithItsRegisters) {
    mrk::call_from_guest(0x48AF0, {kScreen, 0xFFFF, kLm, kPage});
    EXPECT_EQ(psp_cpu.gpr[PSP_RA], mrk::kCallerRa);
    // The fourth argument has reached its field, which shows that the routine did its work on this
    // call path and did not merely return.
    EXPECT_EQ(sw(ui_screens::menu_screen::PAGE), kPage);
}

TEST_F(MenuScreen1Init, BundleSourceFromTheScene) {
    // A non-zero scene source switches the load to LOAD_BUNDLE_FROM. The source takes args[1], so
    // the values that LOAD_BUNDLE gets in args[1] to args[3] move up one place, to args[2] to
    // args[4].
    g_scene_source = 0x4444;
    init();
    EXPECT_TRUE(of(ui_layers::LOAD_BUNDLE).empty());
    const auto load = of(ui_layers::LOAD_BUNDLE_FROM);
    ASSERT_EQ(load.size(), 1u);
    EXPECT_EQ(load[0].args[1], 0x4444u);
    EXPECT_EQ(load[0].args[2], 0u);
    EXPECT_EQ(load[0].args[3], 0xE81A4u);
    EXPECT_EQ(load[0].args[4], 2000u);
    EXPECT_EQ(of(kSceneQuery).size(), 2u);
}

TEST_F(MenuScreen1Init, SecondListOfferAndStart) {
    // count, P1..P4, W low word, offered, starts on B
    const struct { uint32_t count; bool p[4]; uint32_t w; uint32_t offered, on_b; } rows[] = {
        {0, {1, 0, 0, 0}, 0x10, 0, 0}, {3, {0, 0, 0, 1}, 0x10, 0, 0}, {3, {0, 0, 1, 0}, 0x10, 0, 0},
        {3, {0, 0, 0, 0}, 0x10, 1, 0}, {3, {1, 0, 0, 0}, 0x10, 1, 1}, {3, {1, 0, 0, 0}, 0x100, 1, 0},
        {3, {0, 1, 0, 0}, 0x100, 1, 1}, {3, {0, 1, 0, 0}, 0x10, 1, 0}, {0x10000, {1, 0, 0, 0}, 0x10, 1, 1}};
    // The offer needs a non-zero count with P3 and P4 both false. Starting on B needs, on top of
    // that, P1 with a bit of W under 0xF0 or P2 with a bit under 0xF00: P1 with 0x100 stays on A,
    // P2 with 0x100 goes to B. The 0x10000 row shows that the offer looks at the whole count word,
    // as its low half is zero.
    for (const auto& r : rows) {
        SetUp();
        kit::plant32(data_tables::globals::DB_SET_COUNT, {r.count});
        kit::plant32(data_progress::globals::MASK64, {r.w, 0});
        for (int k = 0; k < 4; ++k) g_pred[k] = r.p[k];
        init();
        EXPECT_EQ(sw(S1_HAS_B), r.offered) << r.count << " " << r.w;
        EXPECT_EQ(sw(S1_ON_B), r.on_b) << r.count << " " << r.w;
        // S1_ACTIVE holds the guest address of the list inside the screen object, not an index, so
        // it has to agree with S1_ON_B.
        EXPECT_EQ(sw(S1_ACTIVE), kScreen + (r.on_b ? S1_LIST_B : S1_LIST_A));
    }
}

TEST_F(MenuScreen1Init, CatalogueListPerMode) {
    listed({1, 3, 29, 30, 62, 85, 86});
    g_flags.insert(470 + 3);  // new
    g_flags.insert(556 + 3);  // flagged
    g_flags.insert(556 + 86);
    // mode 0, 2, 1: ids and markers
    const struct { uint32_t v; std::vector<int> ids; uint32_t marks3; } rows[] = {
        {0, {101, 102, 1, 3, 86}, MARK_NEW},
        {1, {101, 102, 1, 3, 29, 30, 85, 86}, MARK_NEW | MARK_FLAGGED},
        {2, {1, 3, 29, 30, 85, 86}, MARK_NEW}};
    // The same seven catalogue entries are listed for each row, so the differences come from the
    // mode. Mode 0 drops 29, 30, 62 and 85; modes 2 and 1 drop 62 alone. Entries 101 and 102 are
    // added in front in modes 0 and 2 without being listed, and mode 1 leaves them out.
    for (const auto& r : rows) {
        SetUp();
        listed({1, 3, 29, 30, 62, 85, 86});
        // 473 is 470 + 3 and 559 is 556 + 3, so entry 3 is both new and flagged. The flagged mark
        // is expected in mode 2 alone.
        g_flags.insert(473);
        g_flags.insert(559);
        kit::plant32(data_progress::globals::SCRIPT_VAR_2, {r.v});
        init();
        EXPECT_EQ(ids_of(S1_LIST_A), r.ids) << r.v;
        EXPECT_EQ(sw(S1_LIST_A + EL_COUNT), (uint32_t)r.ids.size());
        // Entry 3 sits at index 3 when 101 and 102 lead the list, but at index 1 in mode 1, so its
        // place is looked up.
        const size_t at3 = (size_t)(std::find(r.ids.begin(), r.ids.end(), 3) - r.ids.begin());
        const uint32_t n3 = node(S1_LIST_A, at3);
        EXPECT_EQ(w(n3 + ME_MARKS), r.marks3) << r.v;
        EXPECT_EQ(ids(n3)[1], 1003);
        EXPECT_EQ((int8_t)psp_read8(n3 + ME_VARIANTS), 2);
        EXPECT_EQ(psp_read8(n3 + ME_VARIANT), 0u);
        // Mode 1 has no 101 and 102 at the head, so there is nothing to check there.
        if (r.v != 2) {
            EXPECT_EQ(ids(node(S1_LIST_A, 0))[1], 1101);
            EXPECT_EQ(ids(node(S1_LIST_A, 1))[1], 1102);
        }
    }
    EXPECT_TRUE(of(sys::HEAP_DELETE).empty());
}

TEST_F(MenuScreen1Init, MergedPairsAndSingleVariantRecords) {
    kit::plant32(data_progress::globals::SCRIPT_VAR_2, {1});
    // Three pairs are present: 1 with 80, 2 with 4, and 23 with 86. Each pair becomes one node, so
    // seven listed entries give four nodes behind 101 and 102.
    listed({1, 2, 4, 23, 80, 86, 40});
    g_flags.insert(470 + 80); // new flag of the second partner only
    g_db[40] = kRecords;
    // The word at +40 of an entry's record decides the variant count here: entry 40 ends up with
    // one variant. Entry 2 gets a value one higher, and its merged node still has the full four.
    kit::plant32(kRecords + 40, {0x0C2805EAu});
    g_db[2] = kRecords + 0x100;
    kit::plant32(kRecords + 0x100 + 40, {0x0C2805EB});
    init();
    EXPECT_EQ(ids_of(S1_LIST_A), (std::vector<int>{101, 102, 80, 4, 23, 40}));
    // Entry 80 leads the merged node, yet the node stands where 1 would have been, ahead of 4. A
    // merged node counts two variants for each partner, hence the 4 below.
    EXPECT_EQ(ids(node(S1_LIST_A, 2)), (std::vector<int>{80, 1080, 1, 1001}));
    EXPECT_EQ(ids(node(S1_LIST_A, 3)), (std::vector<int>{4, 1004, 2, 1002}));
    EXPECT_EQ(ids(node(S1_LIST_A, 4)), (std::vector<int>{23, 1023, 86, 1086}));
    for (size_t k : {2u, 3u, 4u}) EXPECT_EQ(psp_read8(node(S1_LIST_A, k) + ME_VARIANTS), 4u);
    EXPECT_EQ(w(node(S1_LIST_A, 2) + ME_MARKS), 1u);
    // The first partners' new flags are clear: not marked new.
    EXPECT_EQ(w(node(S1_LIST_A, 3) + ME_MARKS) & MARK_NEW, 0u);
    EXPECT_EQ(w(node(S1_LIST_A, 4) + ME_MARKS) & MARK_NEW, 0u);
    EXPECT_EQ(psp_read8(node(S1_LIST_A, 5) + ME_VARIANTS), 1u);
    // Partner absent: a node of its own.
    SetUp();
    // With 1 not listed, 80 keeps a node to itself and the usual two variants.
    listed({80});
    init();
    EXPECT_EQ(ids_of(S1_LIST_A), (std::vector<int>{101, 102, 80}));
    EXPECT_EQ(ids(node(S1_LIST_A, 2))[1], 1080);
    EXPECT_EQ(psp_read8(node(S1_LIST_A, 2) + ME_VARIANTS), 2u);
}

TEST_F(MenuScreen1Init, MarkRecordPreselectsItsEntries) {
    kit::plant32(data_progress::globals::SCRIPT_VAR_2, {2});
    kit::plant32(flow::globals::FLOW_CHOSEN_ID, {0x77});
    kit::plant32(data_tables::globals::DB_T212_CURRENT, {kRecords});
    // The low half of this word, 3, becomes the number of picks; the 5 in the upper half does not
    // show in either pick field.
    kit::plant32(kRecords + 16, {0x00050003});
    // The count of 2 limits how much of the id array at +44 is used: 5 and 9 are preselected,
    // while 7 is in the array and in the catalogue but stays unmarked.
    kit::plant32(kRecords + 36, {2});
    kit::plant32(kRecords + 44, {5, 9, 7, 0, 0, 0, 0, 0, 0, 0}); // 7 lies past the count
    listed({5, 7, 9});
    // The slot words are built in the frame over whatever the stack held.
    kit::fill(kit::kStackTop - 0x400, 0x400, 0xC5);
    init();
    const Call sel = of(data_tables::SELECT_TABLE212)[0];
    EXPECT_EQ(sel.args[0], data_tables::globals::GAME_DATABASE);
    EXPECT_EQ(sel.args[1], 0u);
    EXPECT_EQ(sel.args[2], 0x77u);
    EXPECT_EQ(ids_of(S1_LIST_A), (std::vector<int>{5, 7, 9}));
    EXPECT_EQ(w(node(S1_LIST_A, 0) + ME_MARKS), 2u);
    EXPECT_EQ(w(node(S1_LIST_A, 1) + ME_MARKS), 0u);
    EXPECT_EQ(w(node(S1_LIST_A, 2) + ME_MARKS), 2u);
    // Both fields read 3 although two entries are already marked, so preselected entries do not
    // use up picks during init.
    EXPECT_EQ(psp_read16(kScreen + S1_PICKS_LEFT), 3u);
    EXPECT_EQ(psp_read16(kScreen + S1_PICKS_MAX), 3u);
}

TEST_F(MenuScreen1Init, SecondListFromTheRecordTable) {
    kit::plant32(data_tables::globals::DB_SET_COUNT, {3});
    kit::plant32(data_tables::globals::DB_SET_T88, {kRecords});
    // Columns are the id, the second id, the word at +40 and the word at +84. A non-zero third
    // column gives two variants, zero gives one.
    const uint32_t fields[3][4] = {{3001, 4001, 1, 0}, {3002, 4002, 0, 0x80}, {3003, 4003, 0, 0}};
    for (uint32_t j = 0; j < 3; ++j) {
        kit::plant32(kRecords + 88 * j + 76, {fields[j][0]});
        kit::plant32(kRecords + 88 * j + 80, {fields[j][1]});
        kit::plant32(kRecords + 88 * j + 40, {fields[j][2]});
        kit::plant32(kRecords + 88 * j + 84, {fields[j][3]});
    }
    kit::plant32(data_progress::globals::SCRIPT_VAR_190, {3003});
    g_pred[0] = true; // offered, starts on B (W & A differs from the reference)
    kit::plant32(data_progress::globals::MASK64, {0x10, 0});
    kit::plant32(data_progress::globals::SCRIPT_VAR_82, {3003});
    init();
    EXPECT_EQ(ids_of(S1_LIST_B), (std::vector<int>{3001, 3003})); // mode 0 skips bit 0x80
    EXPECT_EQ(psp_read8(node(S1_LIST_B, 0) + ME_VARIANTS), 2u);
    EXPECT_EQ(psp_read8(node(S1_LIST_B, 1) + ME_VARIANTS), 1u);
    EXPECT_EQ(ids(node(S1_LIST_B, 1))[1], 4003);
    EXPECT_EQ(w(node(S1_LIST_B, 0) + ME_MARKS), 0u);
    // Positions count the nodes built, not the table records: 3003 is record 2, but 3002 was
    // skipped.
    EXPECT_EQ(sw(S1_LIST_B + EL_POS), 1u); // id 3003 is at position 1
    EXPECT_EQ(w(data_progress::globals::SCRIPT_VAR_189), 1u);
}

TEST_F(MenuScreen1Init, RememberedIdBecomesAPosition) {
    listed({3, 5});
    // In mode 0 the list is 101, 102, 3, 5, so a remembered 5 becomes position 3. In mode 2 entry
    // 3 is at position 2. The second id 1005 is not matched and, like the absent 44, gives
    // position 0.
    const struct { uint32_t v; uint32_t remembered; uint32_t pos; } rows[] = {
        {0, 5, 3}, {0, 101, 0}, {0, 1005, 0}, {0, 44, 0}, {1, 3, 2}, {2, 77, 77}};
    for (const auto& r : rows) {
        SetUp();
        listed({3, 5});
        kit::plant32(data_progress::globals::SCRIPT_VAR_2, {r.v});
        kit::plant32(data_progress::globals::SCRIPT_VAR_84, {r.remembered});
        kit::plant32(data_progress::globals::SCRIPT_VAR_190, {r.remembered});
        g_pred[3] = true;
        psp_write32(kScreen + S1_LIST_A + EL_POS, 77); // mode 1 leaves it as it was
        init();
        EXPECT_EQ(sw(S1_LIST_A + EL_POS), r.pos) << r.v << " " << r.remembered;
        // Init stores a position and no node address; the cursor walk turns it into a node on
        // first use.
        EXPECT_EQ(sw(S1_LIST_A + EL_CURRENT), 0u);
    }
    // An empty active list: position 0.
    SetUp();
    kit::plant32(data_tables::globals::DB_SET_COUNT, {1});
    kit::plant32(data_tables::globals::DB_SET_T88, {kRecords});
    // Bit 0x80 makes mode 0 skip the sole record. The raw count is still 1, so list B is offered
    // and started on while it has no entries.
    kit::plant32(kRecords + 84, {0x80});
    kit::plant32(data_progress::globals::MASK64, {0x10, 0});
    g_pred[0] = true;
    kit::plant32(data_progress::globals::SCRIPT_VAR_82, {9});
    init();
    EXPECT_EQ(sw(S1_ACTIVE), kScreen + S1_LIST_B);
    EXPECT_EQ(sw(S1_LIST_B + EL_COUNT), 0u);
    EXPECT_EQ(sw(S1_LIST_B + EL_POS), 0u);
}

TEST_F(MenuScreen1Init, NodesComeFromTheScreensArena) {
    listed({3});
    kit::plant32(data_tables::globals::DB_SET_COUNT, {1});
    kit::plant32(data_tables::globals::DB_SET_T88, {kRecords});
    init(7);
    // Four nodes are made: 101, 102 and 3 for list A, and one record for list B. The second list
    // is built even when the screen starts on the first.
    EXPECT_EQ(g_alloc_arenas, (std::vector<uint32_t>{7, 7, 7, 7}));
    // An empty arena stack means that what init entered, it also left.
    EXPECT_TRUE(g_arenas.empty());
    for (const Call& c : of(sys::HEAP_ALLOC)) {
        EXPECT_EQ(c.args[1], 32u);
        EXPECT_EQ(c.args[2], 0u);
    }
    SetUp();
    listed({3});
    // Arena 0xFFFF stands for no arena switch, so nodes are allocated without entering one.
    init(0xFFFF);
    EXPECT_TRUE(of(sys::HEAP_ENTER_ARENA).empty());
}

TEST_F(MenuScreen1Init, AFailedAllocationEndsThatList) {
    listed({3, 5, 7});
    kit::plant32(data_tables::globals::DB_SET_COUNT, {3});
    kit::plant32(data_tables::globals::DB_SET_T88, {kRecords});
    // The counter goes on falling below zero, so once it has run out later requests fail too.
    int left = 2;
    g_alloc_ok = [&left](uint32_t) { return left-- > 0; };
    init(7);
    // The two nodes that succeeded are 3 and 5, without 101 and 102. Catalogue nodes are therefore
    // allocated first and the two leading entries are put in front afterwards.
    EXPECT_EQ(ids_of(S1_LIST_A), (std::vector<int>{3, 5}));
    EXPECT_EQ(ids_of(S1_LIST_B), (std::vector<int>{}));
    EXPECT_TRUE(g_arenas.empty());
    EXPECT_EQ(m1_guard_count(M1_GUARD_ALLOC), 1u);
    EXPECT_EQ(sw(ui_screens::menu_screen::STEP), 0u);
    // The second list stops at its own failure and keeps what it made.
    SetUp();
    listed({3});
    kit::plant32(data_tables::globals::DB_SET_COUNT, {3});
    kit::plant32(data_tables::globals::DB_SET_T88, {kRecords});
    // Three allocations complete list A and the fourth makes the first record node, so the failure
    // falls on the second of three records.
    left = 4;
    g_alloc_ok = [&left](uint32_t) { return left-- > 0; };
    init(7);
    EXPECT_EQ(ids_of(S1_LIST_A), (std::vector<int>{101, 102, 3}));
    EXPECT_EQ(sw(S1_LIST_B + EL_COUNT), 1u);
    EXPECT_TRUE(g_arenas.empty());
}

TEST_F(MenuScreen1Init, ANegativeRecordCountBuildsNoSecondList) {
    kit::plant32(data_tables::globals::DB_SET_T88, {kRecords});
    // The low half 0xFFFF is -1 as a signed 16-bit count. The offer test sees a non-zero word and
    // still sets S1_HAS_B, but the walk builds nothing and the count guard is hit once.
    kit::plant32(data_tables::globals::DB_SET_COUNT, {0xFFFF});
    init();
    EXPECT_EQ(sw(S1_HAS_B), 1u);
    EXPECT_EQ(sw(S1_LIST_B + EL_COUNT), 0u);
    EXPECT_EQ(m1_guard_count(M1_GUARD_COUNT), 1u);
    // The nearest edge: 0x7FFF records are walked (here the table holds one, then the heap runs out).
    SetUp();
    kit::plant32(data_tables::globals::DB_SET_T88, {kRecords});
    kit::plant32(data_tables::globals::DB_SET_COUNT, {0x7FFF});
    // With no catalogue entry listed, list A uses two allocations for 101 and 102, which leaves
    // one for list B.
    int left = 3;
    g_alloc_ok = [&left](uint32_t) { return left-- > 0; };
    init();
    EXPECT_EQ(sw(S1_LIST_B + EL_COUNT), 1u);
    EXPECT_EQ(m1_guard_count(M1_GUARD_COUNT), 0u);
}

TEST_F(MenuScreen1Init, ReleaseFreesEveryNodeTheInitMade) {
    listed({1, 3, 80});
    kit::plant32(data_tables::globals::DB_SET_COUNT, {2});
    kit::plant32(data_tables::globals::DB_SET_T88, {kRecords});
    init();
    std::vector<uint32_t> made;
    for (uint32_t list : {S1_LIST_A, S1_LIST_B}) {
        std::vector<uint32_t> nodes;
        for (uint32_t n = sw(list + EL_HEAD); n != 0; n = w(n + ME_NEXT)) nodes.push_back(n);
        // Nodes are collected in reverse because release frees from the tail, list A before list
        // B.
        made.insert(made.end(), nodes.rbegin(), nodes.rend());
    }
    ASSERT_EQ(made.size(), 6u); // 101, 102, (80, 1), 3 and two records
    // The heap pointer moves 48 bytes for a 32-byte node request, so six nodes account for the
    // whole distance.
    EXPECT_EQ(g_heap_next - kHeapBase, 6u * 48u); // no other block was taken
    // Clearing the log leaves the deletes made by release as the sole ones compared.
    g_log.clear();
    call(0x47D88, {kScreen});
    std::vector<uint32_t> freed;
    for (const Call& c : of(sys::HEAP_DELETE)) freed.push_back(c.args[1]);
    EXPECT_EQ(freed, made);
}
