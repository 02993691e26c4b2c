// The row refresh, the item column display, the item change and the toggle
// pair of the slot-6 screen.
#include "screen_kit.h"
#include "guest/crt/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

#include <string>

namespace {

using namespace s6;

constexpr uint32_t kLm2 = 0x08900000;

TEST(Screen6RowRefresh, TheModePicksTheAnchorAndItsVariant) {
    // One case of the refresh: which nodes exist, whether a placement is expected, and if so from
    // which node and with which variant.
    struct Row {
        uint32_t mode, root, node19;
        bool placed;
        uint32_t anchor, variant;
    };
    // Modes 0 and 1 need node 19 and use variant 1; modes 2 and 3 need the root and use variant 0.
    // The first four cases include ones where the other node is null, which must not matter. The
    // last three lack the needed node but have the other, which must not be used instead.
    const Row rows[] = {
        {0, 0, node(19), true, node(19), 1}, {1, node(0), node(19), true, node(19), 1},
        {2, node(0), node(19), true, node(0), 0}, {3, node(0), 0, true, node(0), 0},
        {1, node(0), 0, false, 0, 0}, {2, 0, node(19), false, 0, 0}, {3, 0, node(19), false, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        setup(r.mode);
        psp_write32(kScreen + S6_LM2, kLm2);
        psp_write32(kScreen + S6_ROOT, r.root);
        psp_write32(kScreen + S6_ANCHOR_NODE, r.node19);
        // A marker that is no plausible result: it must survive when nothing is placed.
        psp_write32(kScreen + S6_ANCHOR_X, 0x11111111);
        g_position[0] = -12;
        g_position[1] = 300;
        run(0x4B1D8);
        if (!r.placed) {
            EXPECT_TRUE(g_log.empty());
            EXPECT_EQ(w(kScreen + S6_ANCHOR_X), 0x11111111u);
            continue;
        }
        // The position is asked of the part that has the focus, so the focus must be set first,
        // and the pages can be placed only after the answer is stored.
        ASSERT_EQ(callees(), (std::vector<uint32_t>{ui_layers::FOCUS, ui_layers::PART_POSITION, MS6_PAGES_PLACE}));
        EXPECT_EQ(nth(ui_layers::FOCUS, 0).args[1], r.anchor);
        EXPECT_EQ(nth(ui_layers::PART_POSITION, 0).args[0], kLm);
        EXPECT_EQ(nth(ui_layers::PART_POSITION, 0).args[2], 0x800u);
        EXPECT_EQ(nth(ui_layers::PART_POSITION, 0).args[3], r.variant);
        EXPECT_EQ(psp_read_f32(kScreen + S6_ANCHOR_X), -12.0f);
        EXPECT_EQ(psp_read_f32(kScreen + S6_ANCHOR_Y), 300.0f);
        EXPECT_EQ(nth(MS6_PAGES_PLACE, 0).args[0], kScreen + 236);
        // The pages receive the address of the stored pair, not the coordinates, so X and Y must
        // be written before this call.
        EXPECT_EQ(nth(MS6_PAGES_PLACE, 0).args[1], kScreen + S6_ANCHOR_X);
    }
}

TEST(Screen6RowRefresh, NothingBeforeTheRecordView) {
    setup(1);
    // Node 19 would be enough for mode 1, but no second manager has been planted, and that alone
    // stops the refresh.
    psp_write32(kScreen + S6_ANCHOR_NODE, node(19));
    run(0x4B1D8);
    EXPECT_TRUE(g_log.empty());
}

// Slot 0 has a field of its own and slot k + 1 uses entry k of the array, so n nodes in the array
// give n + 1 slots.
void slot_nodes(uint32_t n) {
    psp_write32(kScreen + S6_SLOT0_NODE, node(7));
    for (uint32_t k = 0; k < n; ++k) psp_write32(kScreen + S6_SLOT_NODES + 4 * k, node(8 + k));
}

TEST(Screen6Column, ModeZeroShowsCopiesOfTheRingRecords) {
    setup(0);
    slot_nodes(8);
    // Value 17 lies near the end of the ring, so the slots have to wrap past record 18.
    psp_write16(kScreen + S6_VALUES, 17);
    psp_write16(kScreen + S6_ITEM, 3); // not used in this mode
    std::vector<std::pair<uint32_t, uint32_t>> shown; // (slot, record marker)
    answer(ui_screens::ITEM_TEXT_BY_STRING, [&shown](const Call& c) {
        EXPECT_EQ(c.args[2], 5u);
        // A ring record is filled with one repeated byte, 0x40 plus its index, so the first byte
        // tells which record was shown and the rest prove that it was copied whole.
        const uint8_t marker = psp_read8(c.args[3]);
        EXPECT_EQ(kit::bytes(c.args[3], data_progress::progress_record::SIZE),
                  std::vector<uint8_t>(data_progress::progress_record::SIZE, marker));
        EXPECT_NE(c.args[3], record_at(marker - 0x40)); // a copy, not the ring record
        shown.push_back({c.args[1], marker - 0x40u});
        return 0u;
    });
    run(0x4B2C4);
    // Slots 0 and 1 both show the current record and the following slots count on through 19
    // records: slot 2 shows 18, slot 3 shows 19 - 19 = 0, and slot 8 shows 24 - 19 = 5.
    const std::vector<std::pair<uint32_t, uint32_t>> want = {{0, 17}, {1, 17}, {2, 18}, {3, 0}, {4, 1},
                                                             {5, 2},  {6, 3},  {7, 4},  {8, 5}};
    EXPECT_EQ(shown, want);
    ASSERT_EQ(count(ui_layers::FOCUS), 9u);
    EXPECT_EQ(nth(ui_layers::FOCUS, 0).args[1], node(7));
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(nth(ui_layers::FOCUS, (int)k + 1).args[1], node(8 + k));
    for (const Call& c : calls_to(ui_layers::RESTART_CURRENT))
        EXPECT_EQ((std::vector<uint32_t>{c.args[1], c.args[2], c.args[3]}), (std::vector<uint32_t>{1, 0, 0}));
    ASSERT_EQ(count(MS6_PAGES_LAYOUT), 1u);
    // In mode 0 the pages are told the record through the layout call; the choice call belongs to
    // the other modes.
    EXPECT_EQ(nth(MS6_PAGES_LAYOUT, 0).args[1], 17u);
    EXPECT_EQ(count(MS6_PAGES_CHOICE), 0u);
}

// Slot texts as positions of the item's list; -1 the no-choice text, -2 the
// unavailable text.
std::vector<int> slot_texts(uint32_t item) {
    // Both special texts are hashed from strings in module data, so they are read at run time and
    // not fixed here.
    const uint32_t none = kit::name_hash(kit::str(0xE8464u));
    const uint32_t unavailable = kit::name_hash(kit::str(0xE8474u));
    std::vector<int> out;
    for (const Call& c : calls_to(ui_screens::ITEM_TEXT_BY_KEY)) {
        // The number of texts gathered so far doubles as the expected slot, which fails on a
        // skipped, repeated or reordered slot.
        EXPECT_EQ(c.args[1], out.size());
        EXPECT_EQ(c.args[2], 9u);
        if (c.args[3] == none) out.push_back(-1);
        else if (c.args[3] == unavailable) out.push_back(-2);
        else out.push_back((int)(c.args[3] - text_hash(item, 0)));
    }
    return out;
}

TEST(Screen6Column, ChoiceSlotsByModeAndItem) {
    struct Row {
        uint32_t mode, item, n;
        int16_t value;
        std::vector<int> texts;
        uint32_t available, none;
        int32_t moved_to;
    };
    // With three choices and value 2, modes 1 and 3 run 2, none, 0, 1, 2 because item 4 also
    // offers "no choice" at position 3, while mode 2 wraps straight from 2 to 0. Items 0 and 1
    // never show "no choice" in these modes. In the last case the value equals the count, so the
    // current slot is "no choice": available becomes 0 and none becomes 1.
    const Row rows[] = {
        {1, 4, 3, 2, {2, 2, -1, 0, 1, 2, -1, 0, 1}, 1, 0, 2},
        {3, 4, 3, 2, {2, 2, -1, 0, 1, 2}, 1, 0, 2},
        {2, 4, 3, 2, {2, 2, 0, 1, 2, 0}, 1, 0, 2},
        {1, 0, 2, 1, {1, 1, 0, 1, 0, 1, 0, 0, 0}, 1, 0, 1},
        {3, 1, 2, 1, {1, 1, 0, 1, 0, 1}, 1, 0, 1},
        {3, 5, 2, 2, {-1, -1, 0, 1, -1, 0}, 0, 1, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.mode << "/" << r.item);
        setup(r.mode);
        slot_nodes(8);
        std::vector<uint32_t> ids;
        for (uint32_t p = 0; p < r.n; ++p) ids.push_back(100 + p);
        choices(r.item, {});
        // The list is laid out by hand: a 16-bit count per item, then for each entry a pointer to
        // its definition, a word of 1, and the text hash at offset 56 of the definition.
        psp_write16(kChoices + scenes::item_catalog::LISTED + 2 * r.item, (uint16_t)r.n);
        for (uint32_t p = 0; p < r.n; ++p) {
            psp_write32(entry(r.item, p), definition(r.item, p));
            psp_write32(entry(r.item, p) + 8, 1);
            psp_write32(definition(r.item, p) + 56, text_hash(r.item, p));
        }
        psp_write16(kScreen + S6_ITEM, (uint16_t)r.item);
        psp_write16(kScreen + S6_VALUES + 2 * r.item, (uint16_t)r.value);
        psp_write16(kScreen + S6_COUNTS + 2 * r.item, (uint16_t)r.n);
        // 7 is neither of the expected results, so both words must really be written, also when
        // the answer is 0.
        psp_write32(kScreen + S6_SLOT_AVAILABLE, 7);
        psp_write32(kScreen + S6_SLOT_NONE, 7);
        run(0x4B2C4);
        EXPECT_EQ(slot_texts(r.item), r.texts);
        EXPECT_EQ(w(kScreen + S6_SLOT_AVAILABLE), r.available);
        EXPECT_EQ(w(kScreen + S6_SLOT_NONE), r.none);
        ASSERT_EQ(count(MS6_PAGES_CHOICE), 1u);
        EXPECT_EQ(nth(MS6_PAGES_CHOICE, 0).args[0], kScreen + 236);
        EXPECT_EQ((int32_t)nth(MS6_PAGES_CHOICE, 0).args[1], r.moved_to);
        const size_t shown = r.texts.size();
        // One focus per slot: nine in mode 1 and six in modes 2 and 3. The last one goes to array
        // entry shown - 2, since slot 0 is outside the array, so array nodes beyond the shown
        // slots are not focused.
        EXPECT_EQ(count(ui_layers::FOCUS), shown);
        EXPECT_EQ(nth(ui_layers::FOCUS, (int)shown - 1).args[1], node(8 + (uint32_t)shown - 2));
        EXPECT_EQ(count(MS6_PAGES_LAYOUT), 0u);
    }
}

TEST(Screen6Column, AnUnavailableChoiceSendsThePagesBackToTheStartValue) {
    setup(3);
    slot_nodes(5);
    choices(0, {10, 11, 12}, {true, false, true});
    // Value 1 is the unavailable choice and 2 the start value; they differ so that the page
    // argument shows which one was used.
    psp_write16(kScreen + S6_VALUES, 1);
    psp_write16(kScreen + S6_STARTS, 2);
    run(0x4B2C4);
    // The unavailable text appears wherever position 1 comes up: in slots 0 and 1, and again in
    // slot 4 after 2 and 0.
    EXPECT_EQ(slot_texts(0), (std::vector<int>{-2, -2, 2, 0, -2, 2}));
    EXPECT_EQ(w(kScreen + S6_SLOT_AVAILABLE), 0u);
    // An unavailable choice is not the same as no choice, so both words are 0 here.
    EXPECT_EQ(w(kScreen + S6_SLOT_NONE), 0u);
    EXPECT_EQ(nth(MS6_PAGES_CHOICE, 0).args[1], 2u);
}

TEST(Screen6Column, WithoutAChoiceTableEverySlotShowsNoChoice) {
    setup(1);
    slot_nodes(8);
    psp_write32(kScene + scenes::layered_scene::CATALOG, 0);
    psp_write16(kScreen + S6_ITEM, 2);
    psp_write16(kScreen + S6_COUNTS + 4, 6);
    run(0x4B2C4);
    EXPECT_EQ(slot_texts(2), std::vector<int>(9, -1));
    // The pages are sent to the item's count, 6, which is the position of "no choice".
    EXPECT_EQ(nth(MS6_PAGES_CHOICE, 0).args[1], 6u);
}

// The item change, with a number format (module data) that prints "No.<n>".
void formatter() { kit::plant_str(0xE82B8u, "No.%d"); }

TEST(Screen6ItemChange, StepsMoveByOneAndWrap) {
    struct Row {
        uint16_t from;
        uint32_t step;
        uint32_t asked;
        int32_t step_passed;
    };
    // The index moves by the sign of the low 16 bits, while the pages get those bits in full. Step
    // 5 from item 2 asks for item 3 and passes 5; 0x10001 counts as 1, 0xFFFF as -1 and 0x10000 as
    // 0. Over seven items, 6 wraps to 0 and 0 to 6.
    const Row rows[] = {{6, 1, 0, 1},      {0, 0xFFFFFFFF, 6, -1}, {2, 5, 3, 5},    {2, 0x10001, 3, 1},
                        {2, 0xFFFF, 1, -1}, {4, 0, 4, 0},          {3, 0x10000, 3, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.from << " " << r.step);
        setup(3);
        formatter();
        psp_write32(kScreen + S6_NUMBER_NODE, node(6));
        psp_write16(kScreen + S6_ITEM, r.from);
        g_results = {1, 2, 3, 4, 5, 6, 7};
        // Of the screen, the step writes only the item index, the seven values
        // (through the pages), the two slot words of the column refresh and the
        // number text.
        psp_write16(kScreen + 202, 0xA5A5); // the two bytes after the index
        // The snapshot has to follow the planted values, or they would count as writes of the
        // step.
        const kit::Untouched u(kScreen, MS6_SIZE, {{0, MS6_SIZE}});
        run(0x4B8F8, {kScreen, r.step});
        EXPECT_TRUE(u.only({{200, 2}, {108, 14}, {0x2E04, 8}, {0x2E0C, 32}}));
        ASSERT_EQ(count(MS6_PAGES_SELECT), 1u);
        EXPECT_EQ(nth(MS6_PAGES_SELECT, 0).args[0], kScreen + 236);
        EXPECT_EQ(nth(MS6_PAGES_SELECT, 0).args[1], r.asked);
        EXPECT_EQ((int32_t)nth(MS6_PAGES_SELECT, 0).args[2], r.step_passed);
        EXPECT_EQ(h(kScreen + S6_ITEM), r.asked);
        for (uint32_t k = 0; k < 7; ++k) EXPECT_EQ(sh(kScreen + S6_VALUES + 2 * k), (int32_t)k + 1);
        // The number shown starts from one, so index 0 prints "No.1".
        EXPECT_EQ(kit::str(kScreen + S6_NUMBER_TEXT), "No." + std::to_string(r.asked + 1));
    }
}

TEST(Screen6ItemChange, TheIndexFollowsThePagesAndTheRowsFollowTheIndex) {
    setup(2);
    formatter();
    psp_write32(kScreen + S6_NUMBER_NODE, node(6));
    psp_write32(kScreen + S6_NODE13, node(13));
    kit::fill(kScreen + S6_NUMBER_TEXT, 32, 0xEE);
    psp_write16(kScreen + S6_ITEM, 1);
    psp_write16(kScreen + S6_SECONDS + 6, 0xFFFE); // -2 for item 3
    psp_write16(kChoices + scenes::item_catalog::TOTAL + 6, 42);
    // The pages answer 3 although item 2 was asked for, so everything that follows must use the
    // answer and not the request.
    g_select = [](uint32_t, uint32_t) { return 3u; };
    run(0x4B8F8, {kScreen, 1});
    EXPECT_EQ(h(kScreen + S6_ITEM), 3u);
    // The values are fetched before the column refresh that reads them, and the text buffer is
    // cleared before printing. The two counter rows come last, when the new index is settled.
    EXPECT_EQ(only({MS6_PAGES_SELECT, MS6_PAGES_RESULTS, MS6_PAGES_CHOICE, kNidMemset, crt::SPRINTF,
                    ui_windows::COUNTER_SET}),
              (std::vector<uint32_t>{MS6_PAGES_SELECT, MS6_PAGES_RESULTS, MS6_PAGES_CHOICE, kNidMemset, crt::SPRINTF,
                                     ui_windows::COUNTER_SET, ui_windows::COUNTER_SET}));
    const Call results = nth(MS6_PAGES_RESULTS, 0);
    for (uint32_t k = 0; k < 7; ++k) EXPECT_EQ(results.args[1 + k], kScreen + 108 + 2 * k);
    // "No.4" and its terminator take 5 bytes; zeros in the other 27 prove that the whole 32-byte
    // buffer was cleared, as it was filled with 0xEE.
    EXPECT_EQ(kit::bytes(kScreen + S6_NUMBER_TEXT + 5, 27), std::vector<uint8_t>(27, 0)); // cleared first
    EXPECT_EQ(nth(crt::SPRINTF, 0).args[0], kScreen + 0x2E0C);
    EXPECT_EQ(nth(crt::SPRINTF, 0).args[1], 0xE82B8u);
    EXPECT_EQ(nth(crt::SPRINTF, 0).args[2], 4u);
    EXPECT_EQ(kit::str(kScreen + S6_NUMBER_TEXT), "No.4");
    // The last text call is the number; the column refresh has made its own text calls before it.
    const Call slot = nth(ui_screens::ITEM_TEXT_BY_KEY, -1);
    EXPECT_EQ((std::vector<uint32_t>{slot.args[0], slot.args[1], slot.args[2], slot.args[3]}),
              (std::vector<uint32_t>{kPage, 9, 2, kit::name_hash("No.4")}));
    EXPECT_EQ(nth(ui_windows::COUNTER_SET, 0).args[1], 0u);
    // Row 0 is signed, so 0xFFFE arrives as -2; row 1 takes the scene table's total for the same
    // item 3.
    EXPECT_EQ((int32_t)nth(ui_windows::COUNTER_SET, 0).args[2], -2);
    EXPECT_EQ(nth(ui_windows::COUNTER_SET, 1).args[1], 1u);
    EXPECT_EQ(nth(ui_windows::COUNTER_SET, 1).args[2], 42u);
}

TEST(Screen6ItemChange, NoNumberNodeNoChange) {
    setup(0);
    // The number node is tested before anything else: without it the index does not move and the
    // pages are not asked.
    psp_write16(kScreen + S6_ITEM, 2);
    run(0x4B8F8, {kScreen, 1});
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(h(kScreen + S6_ITEM), 2u);
}

TEST(Screen6ItemChange, RowsOnlyWithNodeThirteen) {
    setup(1);
    psp_write32(kScreen + S6_NUMBER_NODE, node(23));
    // A step of 0 redraws the current item. The number node is there but node 13 is not, so the
    // counter rows are skipped.
    run(0x4B8F8, {kScreen, 0});
    EXPECT_EQ(count(ui_windows::COUNTER_SET), 0u);
}

TEST(Screen6ItemChange, GuardsTheIndexAndTheMissingTable) {
    setup(3);
    psp_write32(kScreen + S6_NUMBER_NODE, node(6));
    psp_write32(kScreen + S6_NODE13, node(13));
    psp_write16(kScreen + S6_ITEM, 5);
    // 9 is outside the valid items 0 to 6, so the answer is dropped and counted by the guard, and
    // the rows are still updated for item 6.
    g_select = [](uint32_t, uint32_t) { return 9u; };
    run(0x4B8F8, {kScreen, 1});
    EXPECT_EQ(h(kScreen + S6_ITEM), 6u); // the index asked for stays
    EXPECT_EQ(ms6_guard_count(MS6_GUARD_ITEM), 1u);
    EXPECT_EQ(count(ui_windows::COUNTER_SET), 2u);
    // The nearest edge: the last item answered as such is kept.
    g_select = [](uint32_t, uint32_t) { return 6u; };
    // From item 4 the step asks for 5, so the 6 found afterwards can only come from the pages'
    // answer. The guard count stays at 1 because 6 is in range.
    psp_write16(kScreen + S6_ITEM, 4);
    run(0x4B8F8, {kScreen, 1});
    EXPECT_EQ(h(kScreen + S6_ITEM), 6u);
    EXPECT_EQ(ms6_guard_count(MS6_GUARD_ITEM), 1u);
    // Without the scene's table only row 1 is left out.
    g_log.clear();
    psp_write32(kScene + scenes::layered_scene::CATALOG, 0);
    run(0x4B8F8, {kScreen, 0});
    // Row 0 does not depend on the table, so it is still set; the skipped row 1 is counted by its
    // own guard.
    ASSERT_EQ(count(ui_windows::COUNTER_SET), 1u);
    EXPECT_EQ(nth(ui_windows::COUNTER_SET, 0).args[1], 0u);
    EXPECT_EQ(ms6_guard_count(MS6_GUARD_NO_CHOICES), 1u);
}

TEST(Screen6TogglePair, TheSelectedNodePlaysGroupOne) {
    // The value 5 shows that any non-zero toggle selects the second node, not just 1.
    for (uint16_t t : {0, 1, 5}) {
        SCOPED_TRACE(t);
        setup(0);
        psp_write32(kScreen + S6_TOGGLE_A, node(24));
        psp_write32(kScreen + S6_TOGGLE_B, node(25));
        psp_write16(kScreen + S6_TOGGLE, t);
        run(0x4B828);
        // The restart works on the current node, so each one must directly follow the focus on its
        // own node.
        ASSERT_EQ(callees(),
                  (std::vector<uint32_t>{ui_layers::FOCUS, ui_layers::RESTART_CURRENT_FRAME_GROUP, ui_layers::FOCUS,
                                                    ui_layers::RESTART_CURRENT_FRAME_GROUP}));
        EXPECT_EQ(nth(ui_layers::FOCUS, 0).args[1], node(24));
        EXPECT_EQ(nth(ui_layers::FOCUS, 1).args[1], node(25));
        // The two groups are complementary: toggle 0 gives 1 and 0, toggle 1 or 5 gives 0 and 1.
        const uint32_t first = t == 0 ? 1 : 0;
        for (int k = 0; k < 2; ++k) {
            const Call c = nth(ui_layers::RESTART_CURRENT_FRAME_GROUP, k);
            EXPECT_EQ((std::vector<uint32_t>{c.args[0], c.args[1], c.args[2], c.args[3], c.args[4]}),
                      (std::vector<uint32_t>{kLm, k == 0 ? first : 1 - first, 1, 0, 0}));
        }
    }
}

} // namespace
